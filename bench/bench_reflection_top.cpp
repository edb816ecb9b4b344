// The reflection dashboard's upper half: a period switch that recomputes every figure and card
// beside the same widgets built over records that need no computing, the eleven figures beside one
// bare pass over the same lists, and the activity chart and prayer strip beside a bare QPainter
// loop over the same rectangles.
#include "bench_support.h"

#include "services/records/activity_log.h"
#include "services/records/json_list_store.h"
#include "services/records/reflection/reflection_figures.h"
#include "services/records/reflection/reflection_load.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "ui/records/reflection/spiritual_reflection_screen.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <unordered_set>

using namespace zelvora;

namespace {

using TopJson = nlohmann::ordered_json;

struct TopBench {
    QTemporaryDir dir;
    ReflectionData big;
    ReflectionData small;
};

TopBench& topBench() {
    static TopBench b;
    return b;
}

ReflectionItem topItem(const char* kind, int i, const std::optional<QDateTime>& at) {
    ReflectionItem item;
    item.kind = QString::fromLatin1(kind);
    item.key = item.kind + QStringLiteral(":") + QString::number(i);
    item.title = QStringLiteral("Record %1").arg(i);
    item.text = QStringLiteral("O Son of Spirit! My first counsel is this: possess a pure, kindly and radiant heart.");
    item.at = at;
    item.eventId = QStringLiteral("ev%1").arg(i);
    return item;
}

// A used profile: three years of records of every kind; `rows` of each list.
ReflectionData topData(int rows) {
    ReflectionData d;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < rows; ++i) {
        const QDateTime at = now.addSecs(-qint64(i) * 86400 * 1100 / std::max(rows, 1));
        d.readings << topItem("dr", i, at);
        d.gems << topItem("gem", i, at);
        d.writings << topItem("w", i, at);
        d.bookmarks << topItem("bm", i, std::nullopt);
        d.finRows << ContributionRow{qint64(100 + i), QStringLiteral("cat%1").arg(i % 6), at};
        d.journalDates << at;
        d.prayDone.insert(ReflectionFigures::prayMark(at.date(), i % 2 ? QStringLiteral("morning") : QStringLiteral("evening")));
        if (i < 25) d.visits << PlaceVisit{at, HolyPlace(TopJson{{"id", QStringLiteral("p%1").arg(i).toStdString()}, {"name_en", "Place"}})};
    }
    d.placeCount = 25;
    d.journalCount = rows;
    d.hlCount = rows;
    d.hlByColor = {{QStringLiteral("y"), rows / 2}, {QStringLiteral("g"), rows - rows / 2}};
    for (int b = 0; b < 6; ++b)
        d.marksByBook.insert(QStringLiteral("Book %1").arg(b), rows / (b + 1));
    return d;
}

void prepareTop() {
    TopBench& b = topBench();
    bench::openEmptyWorkspace(b.dir);
    b.big = topData(5000);
    // As many rows as the cards show, so the same widgets are built with nothing to compute.
    b.small = topData(5);
    TopJson days = TopJson::object();
    const QDate today = QDate::currentDate();
    for (int i = 0; i < 1100; ++i)
        days[ymd(today.addDays(-i)).toStdString()] =
            TopJson{{"ch", TopJson::array({"e" + std::to_string(i % 90)})}, {"bk", TopJson::array({i % 7})}, {"sec", 300 + i}};
    ListDbSyncService::instance().put(ActivityLog::kKey, JsonText::dump(days));
    activityLog().load();
    std::vector<TopJson> meets;
    for (int i = 0; i < 500; ++i)
        meets.push_back(TopJson{{"id", "m" + std::to_string(i)}, {"title", "met"}, {"date", isoTime(QDateTime::currentDateTime().addDays(-i * 2), 3).toStdString()}});
    studyMeets().items() = meets;
    studyMeets().save();
    std::vector<TopJson> acts;
    for (int i = 0; i < 6; ++i)
        acts.push_back(TopJson{{"id", "s" + std::to_string(i)}, {"title", "Teacher"}, {"active", i % 2 == 0}, {"start", "2025-01-01T00:00:00.000"}});
    serviceActs().items() = acts;
    serviceActs().save();
}

// A screen showing `data`, loaded and laid out.
std::unique_ptr<SpiritualReflectionScreen> topScreen(const ReflectionData& data) {
    ReflectionLoad::setSourceForTests([data]() -> QCoro::Task<ReflectionData> {
        ReflectionData copy = data;
        co_return copy;
    });
    auto screen = std::make_unique<SpiritualReflectionScreen>();
    screen->resize(1200, 2400);
    screen->show();
    while (screen->_loading || screen->_loadBusy())
        QCoreApplication::processEvents();
    // The page built at the load's end is built again once the list's width settles, a turn of the
    // loop later: that is still the opening, and left pending it fell into the first switch, at a
    // short run the whole figure.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return screen;
}

void switchOnce(SpiritualReflectionScreen& screen, bool& flip) {
    screen._setPeriod(flip ? ReflectionPeriod::d30 : ReflectionPeriod::all);
    flip = !flip;
    screen.repaint();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_ReflectionPeriodSwitch(benchmark::State& st) {
    auto screen = topScreen(topBench().big);
    bool flip = true;
    for (auto _ : st)
        switchOnce(*screen, flip);
    bench::setTarget(st, "BM_FloorSameWidgetsPrecomputed", 2.0);
}

void BM_FloorSameWidgetsPrecomputed(benchmark::State& st) {
    auto screen = topScreen(topBench().small);
    bool flip = true;
    for (auto _ : st)
        switchOnce(*screen, flip);
}

void BM_ReflectionElevenFigures(benchmark::State& st) {
    const ReflectionData& d = topBench().big;
    const QDateTime now = QDateTime::currentDateTime();
    const ReflectionFigures::InPeriod in = ReflectionLoad::filter(ReflectionPeriod::year, now);
    for (auto _ : st) {
        const auto k = ReflectionFigures::kpis(d, in, ReflectionLoad::dayFilter(ReflectionPeriod::year, now), InsertionOrderedMap<QString>(), studyMeets().items(), serviceActs().items(),
                                               activityLog());
        benchmark::DoNotOptimize(k.gems + k.prayDays + k.contribution);
    }
    bench::setTarget(st, "BM_FloorCountByDate", 1.5);
}

// One pass over the same lists and log days, counting what falls after the period's start, with
// the distinct sets the figures count: prayer days (two marks of one day are one day) and the
// chronology entries of the period's log days (an entry seen on many days is one).
void BM_FloorCountByDate(benchmark::State& st) {
    const ReflectionData& d = topBench().big;
    const QDateTime from(QDate(QDate::currentDate().year(), 1, 1), QTime(0, 0));
    const std::string fromKey = ymd(from.date()).toStdString();
    // A local time compares by its fields, as the figures compare it; any other by its instant.
    const auto fromFields = std::make_pair(from.date(), from.time());
    const auto atOrAfter = [&](const ReflectionAt& at) {
        if (!at) return false;
        if (at.isLocal()) return std::make_pair(at.date(), at.time()) >= fromFields;
        return *at.dateTime() >= from;
    };
    for (auto _ : st) {
        qint64 n = 0;
        QSet<QDate> prayDays;
        for (const QString& m : d.prayDone) {
            int v[3] = {0, 0, 0};
            int part = 0;
            for (const QChar c : m) {
                if (c == u'|') break;
                if (c == u'-') ++part;
                else if (part < 3) v[part] = v[part] * 10 + (c.unicode() - u'0');
            }
            prayDays.insert(QDate(v[0], v[1], v[2]));
        }
        for (const QDate& day : prayDays)
            n += day >= from.date();
        for (const auto* list : {&d.readings, &d.gems, &d.writings})
            for (const ReflectionItem& r : *list)
                n += atOrAfter(r.at);
        for (const PlaceVisit& v : d.visits)
            n += v.at >= from;
        for (const ContributionRow& r : d.finRows)
            if (atOrAfter(r.d)) n += r.amount;
        for (const TopJson& m : studyMeets().items())
            n += parseIsoTime(JsonText::field(m, "date")) >= from;
        std::unordered_set<std::string> chrono;
        const TopJson& days = activityLog().days();
        for (auto it = days.begin(); it != days.end(); ++it) {
            if (it.key() < fromKey) continue;
            n += it.value().value("sec", 0);
            for (const TopJson& id : it.value().at("ch"))
                chrono.insert(id.get_ref<const std::string&>());
        }
        n += qint64(chrono.size());
        benchmark::DoNotOptimize(n);
    }
}

// The chart and the strip as the dashboard lays them out, painted into one image.
struct TopCharts {
    std::unique_ptr<SpiritualReflectionScreen> screen;
    QList<ReflectBlocks*> charts;
};

TopCharts& topCharts() {
    static TopCharts c = [] {
        TopCharts t;
        t.screen = topScreen(topBench().big);
        for (const char* name : {"reflectActivityChart", "reflectPrayerStrip"})
            t.charts << t.screen->findChild<ReflectBlocks*>(QString::fromLatin1(name));
        bench::atFinish([] { c.screen.reset(); });
        return t;
    }();
    return c;
}

void BM_ReflectionChartsPaint(benchmark::State& st) {
    TopCharts& c = topCharts();
    if (c.charts.contains(nullptr)) st.SkipWithError("a chart is missing");
    QImage image(600, 200, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        for (ReflectBlocks* chart : c.charts) {
            image.fill(Qt::white);
            chart->place(chart->width());
            QPainter p(&image);
            chart->paintOn(p);
        }
    }
    bench::setTarget(st, "BM_FloorBareRectangles", 1.5);
}

void BM_FloorBareRectangles(benchmark::State& st) {
    TopCharts& c = topCharts();
    if (c.charts.contains(nullptr)) st.SkipWithError("a chart is missing");
    QList<QList<ReflectBlocks::Block>> rects;
    for (ReflectBlocks* chart : c.charts) {
        chart->place(chart->width());
        rects << chart->blocks();
    }
    QImage image(600, 200, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        for (const auto& list : rects) {
            image.fill(Qt::white);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            for (const ReflectBlocks::Block& b : list) {
                p.setBrush(b.c);
                p.drawRoundedRect(b.r, b.radius, b.radius);
            }
        }
    }
}

} // namespace

BENCHMARK(BM_ReflectionPeriodSwitch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorSameWidgetsPrecomputed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReflectionElevenFigures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorCountByDate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReflectionChartsPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorBareRectangles)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, prepareTop);
}
