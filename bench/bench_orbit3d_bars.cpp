// The orbit's playback at ×12 over 2,000 events in a 3D mode: one tick, its rebuild of the view
// and the 3D frame, beside a bare QPainter drawing 2,000 discs into the same image; and the
// related-events window's first paint with 40 neighbours, beside a bare widget column of 41
// labelled frames painted the same way.
#include "bench_support.h"
#include "services/research/board/research_store.h"
#include "ui/research/orbit/orbit_bars.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_related.h"
#include "ui/research/orbit/orbit_view3d.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

constexpr int kW = 1100, kH = 760;

RsOrbitViewParams o3bParams(int n, bool linked) {
    RsOrbitViewParams p;
    p.events = std::make_shared<RsEventList>();
    const char* tracks[] = {"오케브 생애", "솔바르 생애", "Notes A", "Notes B"};
    for (int i = 0; i < n; ++i) {
        auto e = std::make_shared<ResearchEvent>(QStringLiteral("ev%1").arg(i), QString(), QString::fromUtf8(tracks[i % 4]));
        e->year = QString::number(1818 + (i * 7) % 200);
        e->title = QStringLiteral("Event %1").arg(i);
        e->note = QStringLiteral("A note of event %1 that runs over a line or two.").arg(i);
        // Linked: event 0 shares one person with each of 40 others through 40 names of two events.
        if (linked && i > 0 && i <= 40) e->people = {QStringLiteral("Person %1").arg(i)};
        if (linked && i == 0)
            for (int k = 1; k <= 40; ++k) e->people.append(QStringLiteral("Person %1").arg(k));
        p.events->push_back(e);
    }
    researchStore().events = p.events;
    p.colorOf = [](const QString& t) { return QColor::fromHsv(int(qHash(t) % 360), 180, 200); };
    return p;
}

std::unique_ptr<RsOrbitView> o3bView(int n, bool linked) {
    rsOrbitRevG()[QStringLiteral("1817|true")] =
        std::make_shared<QSet<int>>(QSet<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    auto view = std::make_unique<RsOrbitView>(o3bParams(n, linked));
    view->resize(kW, kH);
    view->state().after = true;
    view->state().layoutKey = -1;
    view->state()._setSpin(false);
    _setMode(view->state(), _OrbMode::universe);
    return view;
}

void BM_OrbitPlaybackTick2000(benchmark::State& st) {
    auto view = o3bView(2000, false);
    _RsOrbitViewState& s = view->state();
    s.playSpeed = 12;
    s.repeat = true;
    _togglePlay(s);
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    qint64 e = 1;
    _orbPlayTick(s, e);
    // A gesture is a second of the playback's ticks.
    for (auto _ : bench::frames(st)) {
        e += 16'667;
        _orbPlayTick(s, e); // rebuilds the view
        QPainter p(&img);
        view->view3d()->render(&p);
    }
    _stopPlay(s);
}

void BM_OrbitPlaybackTick2000Floor(benchmark::State& st) {
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : bench::frames(st)) {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(img.rect(), QColor(0xFF05070D));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF9AA3B2));
        for (int i = 0; i < 2000; ++i) p.drawEllipse(QPointF((i * 37) % kW, (i * 53) % kH), 3, 3);
    }
}

void BM_OrbitRelatedFirstPaint40(benchmark::State& st) {
    auto view = o3bView(60, true);
    _RsOrbitViewState& s = view->state();
    int sel = -1;
    for (int i = 0; i < s.seq.size(); ++i)
        if (s.seq[i]->event->id == u"ev0") sel = i;
    QImage img(360, 560, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        st.PauseTiming();
        s.sel3 = -1;
        view->build();
        st.ResumeTiming();
        s.sel3 = sel;
        view->build();
        QPainter p(&img);
        view->relWindow()->render(&p);
    }
    st.counters["neighbours"] = double(_nbrOf(s, sel).size());
}

void BM_OrbitRelatedFirstPaint40Floor(benchmark::State& st) {
    QImage img(360, 560, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        QWidget w;
        w.resize(360, 560);
        auto* col = new QVBoxLayout(&w);
        for (int i = 0; i < 41; ++i) {
            auto* f = new QFrame;
            f->setStyleSheet(QStringLiteral("background: white; border: 1px solid #FFB300; border-radius: 10px;"));
            auto* l = new QVBoxLayout(f);
            l->addWidget(new QLabel(QStringLiteral("1820 · Notes")));
            l->addWidget(new QLabel(QStringLiteral("Event %1").arg(i)));
            col->addWidget(f);
        }
        QPainter p(&img);
        w.render(&p);
    }
}

} // namespace

// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_OrbitPlaybackTick2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_OrbitPlaybackTick2000Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_OrbitRelatedFirstPaint40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrbitRelatedFirstPaint40Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return zelvora::bench::runBenchmarks(argc, argv); }
