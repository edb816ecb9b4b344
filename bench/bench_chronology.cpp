// The chronology's waits: merging its sources, filtering after a keystroke, a keyboard step to the
// painted selection, a scroll of the timeline with thumbnails and a width step of the window drag.
// Every screen benchmark starts from a settled screen: what earlier ones left posted runs first.
#include "bench_support.h"

#include "platform/asset_bundle.h"
#include "services/records/chronology_docs.h"
#include "services/records/chronology_events.h"
#include "services/records/chronology_filter.h"
#include "ui/chronology/chrono_image_loader.h"
#include "ui/chronology/chrono_timeline_view.h"
#include "ui/chronology/tavir_chronology_screen.h"
#include "util/json_text.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QListView>
#include <QPointer>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

using Json = nlohmann::ordered_json;

struct ChronoBenchData {
    QString builtIn, research, user;
    QList<QByteArray> journeys;
    std::unique_ptr<QTemporaryDir> assets;
    std::unique_ptr<TavirChronologyScreen> screen;
};

ChronoBenchData& chronoData() {
    static ChronoBenchData d;
    return d;
}

Json chronoBenchEvent(QRandomGenerator& rng, const QString& id, bool image) {
    const QStringList& tracks = ChronologyDocs::tracks();
    Json e = Json::object();
    e["id"] = id.toStdString();
    e["track"] = tracks[int(rng.bounded(tracks.size()))].toStdString();
    e["year"] = std::to_string(1800 + rng.bounded(240));
    e["mon"] = std::to_string(rng.bounded(13));
    e["day"] = std::to_string(rng.bounded(29));
    e["title"] = bench::hangulSyllables(rng, 10).toStdString();
    e["titleEn"] = ("Event " + id).toStdString();
    e["note"] = bench::hangulSyllables(rng, 60).toStdString();
    e["people"] = Json::array({bench::hangulSyllables(rng, 3).toStdString()});
    e["places"] = Json::array({bench::hangulSyllables(rng, 2).toStdString()});
    e["sources"] = Json::array({"출처 " + std::to_string(rng.bounded(100))});
    e["images"] = image ? Json::array({"assets/bench/p" + std::to_string(rng.bounded(8)) + ".png"}) : Json::array();
    return e;
}

QString chronoDoc(QRandomGenerator& rng, int count, const char* prefix, int firstShared, bool images) {
    Json events = Json::array();
    for (int i = 0; i < count; ++i) {
        // Half of the research ids are the built-in ones, so that research replaces them.
        const QString id = i < firstShared ? QStringLiteral("b%1").arg(i) : QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i);
        Json e = chronoBenchEvent(rng, id, images && i % 3 == 0);
        if (firstShared > 0 && i % 50 == 0) e["mergedIds"] = Json::array({("b" + std::to_string(count - 1 - i)).c_str()});
        events.push_back(std::move(e));
    }
    return JsonText::dump(Json{{"events", events}});
}

void prepareChronology() {
    ChronoBenchData& d = chronoData();
    QRandomGenerator rng(17);
    d.builtIn = chronoDoc(rng, 5000, "b", 0, false);
    d.research = chronoDoc(rng, 5000, "r", 2500, false);
    Json user = Json::array();
    for (int i = 0; i < 500; ++i) {
        Json e = chronoBenchEvent(rng, i % 2 ? QStringLiteral("cu_%1").arg(i) : QStringLiteral("b%1").arg(i * 7), false);
        e["_ts"] = 1700000000000LL + i;
        if (i % 25 == 0) e["del"] = true;
        user.push_back(std::move(e));
    }
    d.user = JsonText::dump(user);
    for (int j = 0; j < 9; ++j) {
        Json stops = Json::array();
        for (int s = 0; s < 24; ++s)
            stops.push_back(Json{{"id", "s" + std::to_string(s)},
                                 {"date_from", std::to_string(1850 + s) + "-0" + std::to_string(1 + s % 9) + "-1" + std::to_string(s % 9)},
                                 {"lat", 30.0 + s},
                                 {"lng", 50.0 + s},
                                 {"name_ko", bench::hangulSyllables(rng, 6).toStdString()},
                                 {"event_ko", bench::hangulSyllables(rng, 30).toStdString()},
                                 {"refs", Json::array({Json{{"title", "책"}, {"locator", "p. 3"}, {"url", "https://example.org/x"}}})}});
        d.journeys << QByteArray::fromStdString(
            Json{{"id", "j" + std::to_string(j)}, {"title_ko", "여정 " + std::to_string(j)}, {"stops", stops}}.dump());
    }

    // The screen's asset root: ten thousand built-in events, a third with pictures.
    d.assets = std::make_unique<QTemporaryDir>();
    const QString root = d.assets->path();
    QDir().mkpath(root + QStringLiteral("/assets/chronology"));
    QDir().mkpath(root + QStringLiteral("/assets/bench"));
    for (int i = 0; i < 8; ++i) {
        QImage img(1600, 1100, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 40, 120, 200));
        img.save(root + QStringLiteral("/assets/bench/p%1.png").arg(i));
    }
    QFile doc(root + QStringLiteral("/assets/chronology/tavir_chronology.json"));
    doc.open(QIODevice::WriteOnly);
    doc.write(chronoDoc(rng, 10000, "s", 0, true).toUtf8());
    doc.close();
    AssetBundle::setRootFolderForTests(root);
    d.screen = std::make_unique<TavirChronologyScreen>();
    d.screen->resize(1000, 760);
    d.screen->show();
    // A screen still loading would be measured as one: the run stops instead.
    if (!QTest::qWaitFor([&] { return !d.screen->loading(); }, 60000)) {
        std::fprintf(stderr, "the chronology did not finish loading\n");
        std::exit(1);
    }
}

void BM_ChronoLoadFloor(benchmark::State& state) {
    const ChronoBenchData& d = chronoData();
    for (auto _ : state) {
        std::vector<std::tuple<long, long, long>> dates;
        for (const QString* text : {&d.builtIn, &d.research}) {
            const Json doc = Json::parse(text->toStdString());
            for (const Json& e : doc["events"])
                dates.emplace_back(std::stol(e["year"].get<std::string>()), std::stol(e["mon"].get<std::string>()),
                                   std::stol(e["day"].get<std::string>()));
        }
        benchmark::DoNotOptimize(Json::parse(d.user.toStdString()));
        for (const QByteArray& j : d.journeys)
            benchmark::DoNotOptimize(Json::parse(j.toStdString()));
        std::sort(dates.begin(), dates.end());
        benchmark::DoNotOptimize(dates.data());
    }
    bench::setFloor(state, "BM_ChronoLoadFloor", "nlohmann parse of the same texts and one sort");
}
BENCHMARK(BM_ChronoLoadFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChronoLoad(benchmark::State& state) {
    const ChronoBenchData& d = chronoData();
    for (auto _ : state) {
        ChronologyDocs::alias().clear();
        ChronoDocExtras extras;
        ChronoMerge m(false);
        m.addDoc(d.builtIn, true, extras);
        m.addDoc(d.research, false, extras);
        m.removeAbsorbed();
        m.applyUserEntries(ChronoListKeys::fromTexts(std::nullopt, std::nullopt, d.user).userEntries);
        benchmark::DoNotOptimize(m.finish());
        QList<JourneyData> journeys;
        for (const QByteArray& j : d.journeys)
            journeys << *JourneyData::fromText(j);
        QHash<QString, QString> labels;
        QHash<QString, QColor> colors;
        benchmark::DoNotOptimize(chronoJourneyEvents(journeys, labels, colors));
    }
    bench::setTarget(state, "BM_ChronoLoadFloor", 1.5);
}
BENCHMARK(BM_ChronoLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs what is posted (resizes, layouts, deletions, results of workers) until the screen rests.
void settleScreen() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ChronoTimelineView* t = chronoData().screen->timeline();
    if (!QTest::qWaitFor([t] { return t->settled(); }, 60000)) std::fprintf(stderr, "the timeline did not settle\n");
    QCoreApplication::processEvents();
}

void BM_ChronoShownAfterKeystroke(benchmark::State& state) {
    TavirChronologyScreen& s = *chronoData().screen;
    settleScreen();
    ChronologyFilter& f = s.filter();
    const QStringList keys = f._groupKeys();
    int i = 0;
    // Two queries in turn have no length of their own: a gesture is sixty keystrokes.
    for (auto _ : bench::frames(state)) {
        s.choices().query = (++i % 2) ? QStringLiteral("event s1") : QStringLiteral("event s12");
        benchmark::DoNotOptimize(f._shown(s.choices()));
        for (const QString& k : keys)
            benchmark::DoNotOptimize(f._chipCnt(k));
    }
    s.choices().query.clear();
    bench::setTimeTarget(state, 16, "10,000 events");
}
// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_ChronoShownAfterKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);

// Counts the frames a widget paints.
class FrameCount : public QObject {
  public:
    explicit FrameCount(QWidget* w) : _widget(w) { w->installEventFilter(this); }
    ~FrameCount() override {
        if (_widget) _widget->removeEventFilter(this);
    }
    int frames = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++frames;
        return false;
    }

  private:
    QPointer<QWidget> _widget;
};

// Runs what is posted, as the event loop would, until the widget has painted a frame after the
// `before`th; false when none comes.
bool runUntilPainted(const FrameCount& count, int before) {
    for (int spin = 0; spin < 1000 && count.frames == before; ++spin)
        QCoreApplication::processEvents();
    return count.frames > before;
}

void BM_ChronoKeyStep(benchmark::State& state) {
    TavirChronologyScreen& s = *chronoData().screen;
    settleScreen();
    ChronoTimelineView* t = s.timeline();
    const FrameCount painted(t->viewport());
    // With nothing selected the first press opens the first event, which is an opening, not a
    // step: it is made before the steps.
    if (!s.selected()) {
        QKeyEvent first(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        s._onKey(&first);
        settleScreen();
    }
    int steps = 0;
    // A gesture: forty steps down and forty back up, to the row it began at, so that no step
    // runs into the top. The pause below leaves the library's clock out of the scroll between
    // two presses: the step times itself.
    bench::GestureFrames frames(80);
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        const int direction = (steps++ / 40) % 2 == 0 ? Qt::Key_Down : Qt::Key_Up;
        QKeyEvent key(QEvent::KeyPress, direction, Qt::NoModifier);
        const int before = painted.frames;
        s._onKey(&key);
        // The step's frame: the window paints the new selection and the panel's next event in one.
        if (!runUntilPainted(painted, before)) {
            state.SkipWithError("a step painted no frame");
            break;
        }
        frames.add(double(clock.nsecsElapsed()) / 1e6);
        // The scroll to the selection runs out before the next press, as between two presses of a
        // user; its frames are a scroll's, measured by the scroll frame, not the step's wait.
        state.PauseTiming();
        if (!t->rowRect(s.selected()).intersects(t->viewport()->rect())) {
            state.SkipWithError("the step's frame does not show the selection");
            break;
        }
        bool scrolled = false;
        for (auto* scroll : t->verticalScrollBar()->findChildren<QVariantAnimation*>(QStringLiteral("chronoScrollAnimation"))) {
            scrolled = scrolled || scroll->state() == QAbstractAnimation::Running;
            scroll->setCurrentTime(scroll->duration());
            delete scroll; // ended: it would only wait for a deferred deletion
        }
        if (scrolled) runUntilPainted(painted, painted.frames);
        state.ResumeTiming();
    }
    frames.report(state);
    bench::setTimeTarget(state, 16, "step to the painted selection, 10,000 events");
}
BENCHMARK(BM_ChronoKeyStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 80);

void BM_ChronoScrollFrame(benchmark::State& state) {
    settleScreen();
    ChronoTimelineView* t = chronoData().screen->timeline();
    int y = 0;
    for (auto _ : bench::frames(state)) {
        y = (y + 90) % std::max(1, t->maxOffset());
        t->setOffset(y);
        t->viewport()->repaint();
        QCoreApplication::processEvents(); // decoded thumbnails arrive from the worker
    }
    bench::setTimeTarget(state, 16, "one frame, thumbnails decoding on the worker");
}
BENCHMARK(BM_ChronoScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);

// A window dragged narrower and wider in steps of 6 px, between 940 and 1000 px: each step
// resizes the screen, its timeline with it, and paints the window.
int dragWidth(int step) {
    const int phase = step % 20;
    return 1000 - 6 * (phase < 10 ? phase : 20 - phase);
}

void BM_ChronoResizeFrameFloor(benchmark::State& state) {
    QStringList rows;
    for (int i = 0; i < 10000; ++i)
        rows << QStringLiteral("Event %1").arg(i);
    QStringListModel model(rows);
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(1000, 760);
    view.show();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    view.repaint();
    QCoreApplication::processEvents();
    int step = 0;
    // A gesture: the drag's twenty steps, as the screen's.
    for (auto _ : bench::frames(state, 20)) {
        view.resize(dragWidth(++step), 760);
        view.repaint();
        QCoreApplication::processEvents();
    }
    bench::setFloor(state, "BM_ChronoResizeFrameFloor", "a bare QListView of 10,000 uniform rows resized and painted");
}
BENCHMARK(BM_ChronoResizeFrameFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 20);

void BM_ChronoResizeFrame(benchmark::State& state) {
    TavirChronologyScreen& s = *chronoData().screen;
    const QSize before = s.size();
    settleScreen();
    int step = 0;
    // A gesture: ten steps narrower and ten wider.
    for (auto _ : bench::frames(state, 20)) {
        s.resize(dragWidth(++step), 760);
        s.repaint();
        QCoreApplication::processEvents(); // what the step posted, before the next frame
    }
    s.resize(before);
    settleScreen();
    bench::setTarget(state, "BM_ChronoResizeFrameFloor", 0, 16, "a width step of the window, 10,000 events");
}
BENCHMARK(BM_ChronoResizeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 20);

} // namespace

int main(int argc, char** argv) {
    zelvora::bench::atFinish([] { chronoData().screen.reset(); });
    return zelvora::bench::runBenchmarks(argc, argv, prepareChronology);
}
