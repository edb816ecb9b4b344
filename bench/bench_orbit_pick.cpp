// The orbit's column pick and its event ticker, each beside its bare form in the same run:
// picking 12,000 cards against a loop that applies the same four tests with QSet lookups and
// then builds the de-duplication keys; and a ticker frame of 6,000 rows (and of 60) against a
// bare QPainter loop drawing the same visible rows.
#include "bench_support.h"

#include "services/research/board/research_columns.h"
#include "services/research/board/research_dedupe.h"
#include "services/research/board/research_tracks.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/orbit/orbit_pick.h"
#include "ui/research/orbit/orbit_ticker_panel.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <algorithm>

using namespace zelvora;

namespace {

constexpr int kPickCards = 12000;
constexpr int kPickDuplicates = 2000;
const char* const kPickKinds[] = {"event", "story", "insight", "photo"};

std::shared_ptr<RsEventList> s_pickCards;

void prepare() {
    QRandomGenerator rng(28111);
    QStringList cols;
    for (int i = 0; i < 10; ++i) cols.append(QStringLiteral("칸 %1").arg(i));
    rsUserTracks() = cols;
    s_pickCards = std::make_shared<RsEventList>();
    for (int i = 0; i < kPickCards - kPickDuplicates; ++i) {
        // Two of twelve tracks are nobody's column.
        const int c = int(rng.bounded(12));
        auto e = std::make_shared<ResearchEvent>(QStringLiteral("p%1").arg(i), QString(),
                                                 c < 10 ? cols[c] : QStringLiteral("숨은 칸 %1").arg(c));
        e->title = bench::hangulSyllables(rng, 6) + QStringLiteral(" (%1)").arg(i);
        e->year = QString::number(1844 + i % 180);
        e->mon = QString::number(1 + i % 12);
        if (i % 4) e->extra["kind"] = kPickKinds[i % 4];
        if (i % 3 == 0) e->places = {bench::hangulSyllables(rng, 3)};
        else if (i % 3 == 1) e->places = {QStringLiteral("  ")};
        s_pickCards->append(e);
    }
    for (int i = 0; i < kPickDuplicates; ++i) {
        auto e = std::make_shared<ResearchEvent>(*s_pickCards->at(rng.bounded(kPickCards - kPickDuplicates)));
        e->id = QStringLiteral("d%1").arg(i);
        e->title = e->title.toUpper() + QStringLiteral("!");
        s_pickCards->insert(rng.bounded(s_pickCards->size() + 1), e);
    }
    rsView().kindOn = {QStringLiteral("event"), QStringLiteral("story"), QStringLiteral("photo")};
    orbPickLoaded() = true;
}

void BM_PickEvents(benchmark::State& state) {
    RsOrbitViewParams p;
    p.events = s_pickCards;
    p.pickable = true;
    _RsOrbitViewState s(p);
    _OrbitPickUi pick{s};
    pick._pickInit();
    orbPickOff()->clear();
    orbPickOff()->insert(QStringLiteral("칸 3"));
    orbPickPlace() = true;
    qsizetype kept = 0;
    for (auto _ : state) {
        // A new pick each round: the cache would hand back the last list otherwise.
        ++orbPickRev();
        const auto out = pick._pickEvents();
        kept = out->size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["kept"] = double(kept);
    // The same list once more without a change: the very same object.
    if (pick._pickEvents().get() != pick._pickEvents().get()) state.SkipWithError("an unchanged key recomputed");
    if (kept == 0 || kept >= kPickCards) state.SkipWithError("the pick kept nothing or everything");
    bench::setTarget(state, "BM_PickFloor", 1.5);
}
BENCHMARK(BM_PickEvents)->Unit(benchmark::kMillisecond);

void BM_PickFloor(benchmark::State& state) {
    const QStringList vis = kRsVisibleCols();
    const QSet<QString> V(vis.cbegin(), vis.cend());
    const QSet<QString> off = {QStringLiteral("칸 3")};
    const QSet<QString> kinds = {QStringLiteral("event"), QStringLiteral("story"), QStringLiteral("photo")};
    // Each track's column looked up once, as the pick does.
    QHash<QString, QString> colOf;
    for (const auto& e : *s_pickCards)
        if (!colOf.contains(e->track)) colOf.insert(e->track, _rsColOf(e->track));
    for (auto _ : state) {
        RsEventList kept;
        kept.reserve(s_pickCards->size());
        for (const auto& e : *s_pickCards) {
            const QString& col = colOf[e->track];
            if (!V.contains(col) || off.contains(col) || !kinds.contains(rsKindOf(*e))) continue;
            bool place = false;
            for (const QString& pl : e->places) place = place || !pl.trimmed().isEmpty();
            if (place) kept.append(e);
        }
        QHash<QString, qsizetype> keys;
        for (qsizetype i = 0; i < kept.size(); ++i) keys.insert(_orbDdKey(*kept[i]), i);
        benchmark::DoNotOptimize(keys);
    }
}
BENCHMARK(BM_PickFloor)->Unit(benchmark::kMillisecond);

constexpr int kTkW = 320, kTkH = 228;

std::unique_ptr<_OrbTick> tickerOf(int rows) {
    auto k = std::make_unique<_OrbTick>();
    QList<QPair<_TkItem, double>> batch;
    QRandomGenerator rng(28110);
    for (int i = 0; i < rows; ++i) {
        _TkItem it;
        it.event = std::make_shared<ResearchEvent>(QStringLiteral("t%1").arg(i), QString(), QStringLiteral("T"));
        it.event->year = QString::number(1800 + i % 200);
        it.event->mon = QString::number(1 + i % 12);
        it.event->title = bench::hangulSyllables(rng, 4 + i % 20);
        it.color = QColor::fromRgba(0xFF000000 | (0x40A0E0u + 0x1337u * quint32(i % 7)));
        batch.append({it, 0.1 * i});
    }
    k->flyAdd(batch, {}, 0);
    k->layout(1, k->items, k->times);
    return k;
}

// The clock stands in the middle of the list, between two rows.
_TkClock tickerClock(const _OrbTick& k) { return {k.times[k.times.size() / 2] + 0.04, true}; }

void BM_TickerFrame(benchmark::State& state) {
    const auto k = tickerOf(int(state.range(0)));
    const _TkStyle style;
    QHash<QString, QString> elided;
    QImage img(kTkW, kTkH, QImage::Format_ARGB32_Premultiplied);
    int painted = 0;
    for (auto _ : bench::frames(state)) {
        img.fill(Qt::transparent);
        QPainter p(&img);
        _TkListPainter lp(*k, tickerClock(*k), style, &elided);
        lp._tkList(p, QSizeF(kTkW, kTkH));
        painted = lp.endPainted - lp.firstPainted;
    }
    state.counters["rows"] = painted;
    bench::setTarget(state, state.range(0) == 60 ? "BM_TickerBareRows/60" : "BM_TickerBareRows/6000", 1.5);
}
// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_TickerFrame)->Arg(60)->Arg(6000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);

// The rows the frame shows, with their places, opacities and texts worked out before the loop.
struct BareRow {
    double y;
    double a;
    double g;
    QColor dot;
    QString date;
    QString title;
};

void BM_TickerBareRows(benchmark::State& state) {
    auto k = tickerOf(int(state.range(0)));
    const _TkStyle style;
    const _TkClock clock = tickerClock(*k);
    QImage img(kTkW, kTkH, QImage::Format_ARGB32_Premultiplied);
    // One frame to find the rows it paints.
    _TkListPainter probe(*k, clock, style);
    QPainter scratch(&img);
    probe._tkList(scratch, QSizeF(kTkW, kTkH));
    scratch.end();
    const double v = probe.viewPos(), y0 = 0.42 * kTkH;
    std::vector<BareRow> rows;
    for (int i = probe.firstPainted; i < probe.endPainted; ++i) {
        const ResearchEvent& e = *k->shown[i].event;
        const double title = kTkW - 8 - 16 - 4 - style.dateW - 6 - 4;
        rows.push_back({(k->rows[size_t(i)] - v) * 19 + y0, 0.8, std::clamp(1 - std::abs(v - k->rows[size_t(i)]), 0.0, 1.0),
                        k->shown[i].color, rsLabel(e.year, e.mon, e.day),
                        QFontMetrics(style.title).elidedText(e.titleShown(), Qt::ElideRight, int(title))});
    }
    for (auto _ : bench::frames(state)) {
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath band;
        band.addRoundedRect(QRectF(3, y0 - 10.5, kTkW - 6, 21), 5, 5);
        p.fillPath(band, QColor(154, 163, 178, 40));
        for (const BareRow& r : rows) {
            const QRectF strip(4, r.y - 9.5, kTkW - 8, 19);
            if (r.g > 0) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(255, 255, 255, int(25 * r.g)));
                p.drawRoundedRect(strip, 5, 5);
            }
            QColor dot = r.dot;
            dot.setAlphaF(float(0.9 * r.a));
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            p.drawEllipse(QPointF(strip.left() + 8, r.y), 3.5, 3.5);
            p.setFont(style.date);
            p.setPen(QColor(154, 163, 178, 230));
            p.drawText(QRectF(strip.left() + 20, strip.top(), style.dateW, 19), Qt::AlignLeft | Qt::AlignVCenter, r.date);
            p.setFont(style.title);
            p.setPen(QColor(255, 255, 255, 240));
            p.drawText(QRectF(strip.left() + 26 + style.dateW, strip.top(), kTkW, 19), Qt::AlignLeft | Qt::AlignVCenter, r.title);
        }
    }
    state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_TickerBareRows)->Arg(60)->Arg(6000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);

} // namespace

int main(int argc, char** argv) { return zelvora::bench::runBenchmarks(argc, argv, prepare); }
