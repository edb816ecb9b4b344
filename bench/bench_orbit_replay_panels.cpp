// The replay's control bar and legend on every tick of the replay: both refreshed and drawn at
// 1280 × 800 with 40 chips shown, pouring and with every category listed (2 ms together, so RP1's
// frame budget of 16 ms holds with the panels up: its worst frame is bench_orbit_replay's
// BM_ReplayFrame). And the legend's counting by binary search, 200 tracks over 2,000 dots, beside
// the same counts through std::upper_bound.
#include "bench_support.h"
#include "services/research/board/research_store.h"
#include "ui/research/replay/replay_bar_panel.h"
#include "ui/research/replay/replay_controller.h"
#include "ui/research/replay/replay_legend_count.h"
#include "ui/research/replay/replay_legend_panel.h"
#include "ui/research/replay/replay_panel_layout.h"
#include "ui/research/replay/orbit_anim_ui.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

std::shared_ptr<RsEventList> rpPanelEvents(int tracks, int before, int after) {
    auto evs = std::make_shared<RsEventList>();
    auto add = [&](const QString& id, int i, qint64 year) {
        auto e = std::make_shared<ResearchEvent>(id, QString(), QStringLiteral("Category %1").arg(i % tracks));
        e->year = QString::number(year);
        e->title = id;
        e->setTitleEn(QStringLiteral("Event %1 of the replay").arg(id));
        evs->append(e);
    };
    for (int i = 0; i < before; ++i) add(QStringLiteral("pre%1").arg(i), i, 1817 - (i * 7) % 900);
    for (int i = 0; i < after; ++i) add(QStringLiteral("post%1").arg(i), i, 1818 + (i * 3) % 200);
    return evs;
}

QColor rpPanelColour(const QString& track) { return QColor::fromHsv(int(qHash(track) % 360), 160, 220); }

struct RpPanels {
    std::unique_ptr<RsOrbitView> view;
};

RpPanels& rpPanels() {
    // The view goes with the application object, not after it.
    static RpPanels p = [] {
        qAddPostRoutine([] { rpPanels().view.reset(); });
        _bbPanelsForget();
        _bbBarLoaded = _bbLegLoaded = true;
        RsOrbitViewParams params;
        params.events = rpPanelEvents(40, 600, 400);
        researchStore().events = params.events;
        params.colorOf = rpPanelColour;
        RpPanels out{std::make_unique<RsOrbitView>(params)};
        out.view->resize(1280, 800);
        out.view->show();
        _OrbitAnimUi{out.view->state()}._bbToggle();
        out.view->state().anim.bbCtrl->stop();
        QCoreApplication::processEvents();
        return out;
    }();
    return p;
}

// One tick: the controller moves, both panels follow in place and are drawn.
void BM_ReplayPanelsTick(benchmark::State& state) {
    RpPanels& p = rpPanels();
    _RsOrbitViewState& s = p.view->state();
    const double from = state.range(0) / 100.0;
    QImage bar(p.view->replayBar()->size(), QImage::Format_ARGB32_Premultiplied);
    QImage leg(p.view->replayLegend()->size(), QImage::Format_ARGB32_Premultiplied);
    // Each round starts at its place with the chips settled. A jump there from where the round
    // before left off redraws every chip blended for a quarter of a second, on the real clock: a
    // seek's cost, which would fall into the first rounds or not as their lengths happen to be.
    s.anim.bbCtrl->setValue(from);
    QCoreApplication::sendPostedEvents();
    (void)QTest::qWaitFor([&] { return !p.view->replayLegend()->body()->flow()->animating(); }, 5000);
    int k = 0;
    // A gesture: the 40 ticks of the script.
    for (auto _ : bench::frames(state, 40)) {
        s.anim.bbCtrl->setValue(from + 0.0005 * (k++ % 40));
        // The layouts settle as in a frame of the event loop (the window's repaint is not ours).
        // The rest of the queue is delivered too, as a turn of the loop would: events of one type
        // alone leave their places in the queue, which then grows with every tick.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::removePostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents();
        if (bar.size() != p.view->replayBar()->size()) bar = QImage(p.view->replayBar()->size(), bar.format());
        if (leg.size() != p.view->replayLegend()->size()) leg = QImage(p.view->replayLegend()->size(), leg.format());
        if (!state.range(1)) continue;
        bar.fill(Qt::transparent);
        leg.fill(Qt::transparent);
        p.view->replayBar()->render(&bar);
        p.view->replayLegend()->render(&leg);
        benchmark::DoNotOptimize(bar.constBits());
    }
    state.counters["chips"] = double(p.view->replayLegend()->body()->flow()->chips().size());
    state.counters["scrolls"] = p.view->replayLegend()->body()->scroll()->verticalScrollBar()->isVisible();
    bench::setTimeTarget(state, 2, "RP1 worst frame beside it: bench_orbit_replay BM_ReplayFrame");
}

struct RpCountScene {
    std::unique_ptr<_RsOrbitViewState> s;
    QStringList tracks;
};

RpCountScene& rpCountScene() {
    static RpCountScene c = [] {
        qAddPostRoutine([] { rpCountScene().s.reset(); });
        RsOrbitViewParams params;
        params.events = rpPanelEvents(200, 1000, 1000);
        researchStore().events = params.events;
        params.colorOf = rpPanelColour;
        RpCountScene out{std::make_unique<_RsOrbitViewState>(params), {}};
        _OrbitAnimUi{*out.s}._bbEnsure();
        out.tracks = out.s->anim.bbLegTracks;
        return out;
    }();
    return c;
}

// One frame's counts: events reached, the pivot year's, and every track's chip state.
void BM_LegCountState(benchmark::State& state) {
    RpCountScene& c = rpCountScene();
    _OrbitAnimUi ui{*c.s};
    int k = 0;
    for (auto _ : state) {
        const double t = (k++ % 1000) / 1000.0;
        int sum = ui._bbLegCount(t).first;
        for (const QString& track : std::as_const(c.tracks)) sum += ui._bbLegState(track, t);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["tracks"] = double(c.tracks.size());
    state.counters["dots"] = double(c.s->anim.bbPre.size() + c.s->anim.bbPost.size());
    bench::setTarget(state, "BM_LegCountFloor", 1.5, 0.1);
}

// The same searches through std::upper_bound, with the hash lookups of the tracks.
void BM_LegCountFloor(benchmark::State& state) {
    RpCountScene& c = rpCountScene();
    const _OrbAnim& a = c.s->anim;
    int k = 0;
    for (auto _ : state) {
        const double t = (k++ % 1000) / 1000.0;
        int sum = int(std::upper_bound(a.bbPreT.begin(), a.bbPreT.end(), t) - a.bbPreT.begin()) +
                  int(std::upper_bound(a.bbPostT.begin(), a.bbPostT.end(), t) - a.bbPostT.begin()) +
                  int(std::upper_bound(a.bbPivotIdx.begin(), a.bbPivotIdx.end(), k % 50) - a.bbPivotIdx.begin());
        for (const QString& track : std::as_const(c.tracks)) {
            const std::vector<double>& st = *a.bbTrackStart.constFind(track);
            sum += int(std::upper_bound(st.begin(), st.end(), t) - st.begin());
            sum += a.bbTrackEnd.constFind(track)->back() <= t;
        }
        benchmark::DoNotOptimize(sum);
    }
    bench::setFloor(state, "BM_LegCountFloor");
}

} // namespace

// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_ReplayPanelsTick)->Args({80, 1})->Args({96, 1})->Args({80, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 40);
BENCHMARK(BM_LegCountState)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LegCountFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
