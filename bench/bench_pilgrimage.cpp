// The pilgrimage journal's waits: a rebuild after a visit toggle, the first paint and a scroll of
// a place with many entries, the visit stamp and the text export.
#include "bench_support.h"
#include "paint_count.h"
#include "wheel_steps.h"

#include "services/records/pilgrimage_store.h"
#include "services/settings/l10n_service.h"
#include "ui/pilgrimage/holy_place_screen.h"
#include "ui/pilgrimage/pilgrimage_journal_screen.h"
#include "ui/pilgrimage/stamp.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBoundaryFinder>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

using namespace zelvora;

namespace {

using Json = nlohmann::ordered_json;

struct PilBenchData {
    QList<HolyPlace> builtIn, custom;
    QList<JEntry> entries;
};

PilBenchData& pilData() {
    static PilBenchData d;
    return d;
}

HolyPlace pilBenchPlace(int i, bool custom) {
    static const char* regions[] = {"akka", "haifa", "london", "cat:Asia"};
    Json j = {{"id", (custom ? "my_" : "b") + std::to_string(i)},
              {"name_en", "Holy place " + std::to_string(i)},
              {"name_ko", "성지 " + std::to_string(i)},
              {"city", "Haifa"},
              {"region", regions[i % 4]},
              {"category", custom ? "related_site" : "shrine"}};
    if (custom) j["custom"] = true;
    return HolyPlace(j);
}

JEntry pilBenchEntry(const QString& place, int i) {
    JEntry e;
    e.id = QString::number(i, 36);
    e.placeId = place;
    e.kind = i % 3 ? QStringLiteral("note") : QStringLiteral("audio");
    e.text = QStringLiteral("오늘 이곳에서 기도했습니다 %1").arg(i);
    e.time = 1700000000000LL + qint64(i) * 3600000;
    e.when = i % 5 ? QStringLiteral("2024-%1-%2").arg(1 + i % 12).arg(1 + i % 28) : QString();
    e.period = i % 7 ? QString() : QStringLiteral("first pilgrimage");
    return e;
}

void fillPilStore() {
    PilgrimageStore& s = PilgrimageStore::instance();
    s.builtIn = pilData().builtIn;
    s.custom = pilData().custom;
    s.entries = pilData().entries;
    s.visited.clear();
    for (int i = 0; i < 500; i += 3) s.visited.insert(i < 300 ? QStringLiteral("b%1").arg(i) : QStringLiteral("my_%1").arg(i - 300), 1700000000000LL);
}

void preparePilgrimage() {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    for (int i = 0; i < 300; ++i) pilData().builtIn << pilBenchPlace(i, false);
    for (int i = 0; i < 200; ++i) pilData().custom << pilBenchPlace(i, true);
    for (int i = 0; i < 5000; ++i) pilData().entries << pilBenchEntry(QStringLiteral("b%1").arg(i % 300), i);
    // The store loads once, with the first journal; what it read is replaced by the bench's places.
    PilgrimageJournalScreen first;
    if (!QTest::qWaitFor([&] { return !first.loading(); }, 60000)) qFatal("the journal did not load");
    fillPilStore();
}

void BM_JournalRebuildAfterVisit(benchmark::State& state) {
    fillPilStore();
    PilgrimageJournalScreen screen;
    screen.resize(420, 800);
    screen.show();
    if (!QTest::qWaitFor([&] { return !screen.loading(); }, 60000)) state.SkipWithError("the journal did not load");
    PilgrimageStore& s = PilgrimageStore::instance();
    QCoreApplication::processEvents();
    bench::PaintCount painted(screen, bench::PaintCount::Of::window);
    // A visit marked and taken back in turns; each ends with the journal painted again: the
    // rebuild, the old rows' deletion (asked for: the rebuild runs from here, not from an event),
    // and the event loop turned until the paint.
    for (auto _ : state) {
        painted.frameBegins();
        if (s.visited.contains(QStringLiteral("b1")))
            s.visited.remove(QStringLiteral("b1"));
        else
            s.visited.insert(QStringLiteral("b1"), 1);
        screen._rebuild();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        painted.turnUntilPainted();
        painted.frameEnds();
    }
    if (!painted.everyFramePainted()) state.SkipWithError("a rebuild did not paint the journal");
    bench::setTimeTarget(state, 16, "300 + 200 places, 5,000 entries");
}
BENCHMARK(BM_JournalRebuildAfterVisit)->Unit(benchmark::kMillisecond)->UseRealTime();

// A place with `entries` entries; its screen built and painted once.
void holyPlaceFirstPaint(benchmark::State& state, int entries) {
    PilgrimageStore& s = PilgrimageStore::instance();
    s.entries.clear();
    for (int i = 0; i < entries; ++i) s.entries << pilBenchEntry(QStringLiteral("b0"), i);
    const HolyPlace place = pilData().builtIn.first();
    QImage canvas(420, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        HolyPlaceScreen screen(place);
        screen.resize(420, 800);
        screen.render(&canvas);
    }
    s.entries = pilData().entries;
}

void BM_HolyPlaceVisibleCardsOnly(benchmark::State& state) {
    holyPlaceFirstPaint(state, 8);
    bench::setFloor(state, "BM_HolyPlaceVisibleCardsOnly", "the eight cards that fit the first screen");
}
BENCHMARK(BM_HolyPlaceVisibleCardsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HolyPlaceFirstPaint(benchmark::State& state) {
    holyPlaceFirstPaint(state, 1000);
    bench::setTarget(state, "BM_HolyPlaceVisibleCardsOnly", 2.0, 0, "1,000 entries");
}
BENCHMARK(BM_HolyPlaceFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of a quick scroll down the shown place: two notches of the mouse wheel delivered (some
// 120 px), one turn of the event loop (the header's new height laid out, the cards the scroll
// brings in) and the paint the step asked for.
void BM_HolyPlaceScrollFrame(benchmark::State& state) {
    PilgrimageStore& s = PilgrimageStore::instance();
    s.entries.clear();
    for (int i = 0; i < 1000; ++i) s.entries << pilBenchEntry(QStringLiteral("b0"), i);
    HolyPlaceScreen screen(pilData().builtIn.first());
    screen.resize(420, 800);
    screen.show();
    if (!QTest::qWaitForWindowExposed(&screen)) state.SkipWithError("the place did not show");
    QCoreApplication::processEvents();
    auto* scroll = screen.findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    QScrollBar* bar = scroll->verticalScrollBar();
    {
        bench::WheelSteps wheel(*scroll->viewport(), scroll->widget());
        for (auto _ : bench::frames(state)) {
            if (bar->value() >= bar->maximum()) bar->setValue(0);
            wheel.notchesDown(2);
        }
        if (!wheel.everyStepPainted()) state.SkipWithError("a step did not paint");
    }
    s.entries = pilData().entries;
    bench::setTimeTarget(state, 16, "one frame of 1,000 entries");
}
// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_HolyPlaceScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);

const QString kPilStampLabel = QStringLiteral("Shrine of the Gate \u2022 Haifa");

void BM_StampBareLoop(benchmark::State& state) {
    QImage canvas(240, 240, QImage::Format_ARGB32_Premultiplied);
    const double r = 120;
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        for (const auto& ring : {std::pair{0.97, 0.055}, std::pair{0.66, 0.045}, std::pair{0.44, 0.035}}) {
            p.setPen(QPen(QColor(0xE0, 0x60, 0x7A, 209), ring.second * r));
            p.drawEllipse(QPointF(r, r), ring.first * r, ring.first * r);
        }
        QFont f;
        f.setPixelSize(int(0.17 * r));
        f.setWeight(QFont::ExtraBold);
        p.setFont(f);
        const QFontMetricsF fm(f);
        const QString text = kPilStampLabel.toUpper() + QStringLiteral("  \u2022  ");
        const double R = 0.815 * r;
        double a = -M_PI / 2 - fm.horizontalAdvance(text) / (2 * R);
        for (QChar ch : text) {
            const double cw = fm.horizontalAdvance(ch);
            const double mid = a + cw / 2 / R;
            p.save();
            p.translate(r + R * std::cos(mid), r + R * std::sin(mid));
            p.rotate((mid + M_PI / 2) * 180 / M_PI);
            p.drawText(QPointF(-cw / 2, fm.ascent() - fm.height() / 2), QString(ch));
            p.restore();
            a += cw / R;
        }
        p.drawText(QRectF(0, r - 0.62 * r, 2 * r, 0.3 * r), Qt::AlignHCenter, QStringLiteral("\u2766"));
        p.drawText(QRectF(0, r - 0.24 * r, 2 * r, 0.45 * r), Qt::AlignHCenter, QStringLiteral("9"));
        p.drawText(QRectF(0, r + 0.2 * r, 2 * r, 0.15 * r), Qt::AlignHCenter, QStringLiteral("MAY"));
    }
    bench::setFloor(state, "BM_StampBareLoop", "the same circles and glyphs along the arc");
}
BENCHMARK(BM_StampBareLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StampPainter(benchmark::State& state) {
    QImage canvas(240, 240, QImage::Format_ARGB32_Premultiplied);
    const StampPainter stamp(QDateTime(QDate(2024, 5, 17), QTime(9, 0)), kPilStampLabel);
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        stamp.paint(p, canvas.size());
    }
    bench::setTarget(state, "BM_StampBareLoop", 1.5);
}
BENCHMARK(BM_StampPainter)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: the same text made bare: entries grouped by place, each place's sorted by its date
// (the user's text read as numbers, else the local date of its time), the same lines joined.
void BM_ExportBareConcat(benchmark::State& state) {
    fillPilStore();
    const PilgrimageStore& s = PilgrimageStore::instance();
    const QList<HolyPlace> places = s.all();
    for (auto _ : state) {
        QHash<QString, QList<const JEntry*>> byPlace;
        for (const JEntry& e : s.entries) byPlace[e.placeId] << &e;
        QString out = QStringLiteral("나의 순례 및 방문\n\n");
        for (const HolyPlace& place : places) {
            const QList<const JEntry*> entries = byPlace.value(place.id);
            const bool seen = s.visited.contains(place.id);
            if (entries.isEmpty() && !seen) continue;
            QList<std::tuple<qint64, qint64, QString, const JEntry*>> rows;
            for (const JEntry* e : entries) {
                QString shown = e->when;
                qint64 key = 0;
                if (shown.isEmpty()) {
                    const QDate d = QDateTime::fromMSecsSinceEpoch(e->time).toLocalTime().date();
                    shown = d.toString(Qt::ISODate);
                    key = d.year() * 10000 + d.month() * 100 + d.day();
                } else {
                    const QList<QStringView> parts = QStringView(shown).split(u'-');
                    for (int i = 0; i < 3; ++i) key = key * 100 + (i < parts.size() ? parts[i].toInt() : 0);
                }
                rows.push_back({key, e->time, shown, e});
            }
            std::stable_sort(rows.begin(), rows.end(),
                             [](const auto& a, const auto& b) { return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b)); });
            out += QStringLiteral("\u25A0 ") + place.nameKo + (seen ? QStringLiteral(" \u2713\n") : QStringLiteral("\n"));
            for (const auto& [key, time, shown, e] : rows) {
                out += QStringLiteral("  ") + shown;
                if (!e->period.isEmpty()) out += QStringLiteral(" \u00B7 ") + e->period;
                out += QStringLiteral("  ");
                if (e->kind == QLatin1String("audio")) out += QStringLiteral("[녹음] ");
                out += e->text + QLatin1Char('\n');
            }
            out += QLatin1Char('\n');
        }
        benchmark::DoNotOptimize(out);
    }
    bench::setFloor(state, "BM_ExportBareConcat", "5,000 entries grouped, sorted and joined");
}
BENCHMARK(BM_ExportBareConcat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportText(benchmark::State& state) {
    fillPilStore();
    for (auto _ : state) benchmark::DoNotOptimize(PilgrimageStore::instance().exportText());
    bench::setTarget(state, "BM_ExportBareConcat", 3.0, 0, "5,000 entries");
}
BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, preparePilgrimage);
}
