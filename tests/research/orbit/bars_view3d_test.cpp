#include "bars_fixture.h"

#include "ui/research/orbit/orbit_bars.h"
#include "ui/research/orbit/orbit_filter.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_related.h"
#include "ui/research/orbit/orbit_view3d.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <numbers>

namespace zelvora::test {
namespace {

using OrbitBarsView3d = OrbitTest;

// Twelve events, the even ones on a life track; pairs share a person.
std::unique_ptr<RsOrbitView> v3View() {
    RsEventList evs;
    for (int i = 0; i < 12; ++i) {
        const QByteArray id = "v" + QByteArray::number(i);
        auto e = orbEv(id.constData(), i % 2 ? "Research notes" : "오케브 생애",
                       QByteArray::number(1820 + i * 3).constData());
        e->people = {QStringLiteral("Pair %1").arg(i / 2)};
        evs.push_back(e);
    }
    return barsShownView(std::move(evs), QSize(900, 700));
}

TEST_F(OrbitBarsView3d, PainterInputFollowsPlaybackSelectionAndCamera) {
    auto view = v3View();
    _RsOrbitViewState& s = view->state();
    ASSERT_EQ(s.seq.size(), 12);
    _setMode(s, _OrbMode::galaxy);
    ASSERT_TRUE(view->view3d());
    s.yaw = 0.2;
    s.links = false;
    s.hov3 = 4;
    _Orbit3DPainter p = view->view3d()->painter();
    EXPECT_EQ(p.reveal, 1e9);
    EXPECT_EQ(p.shown, 12);
    EXPECT_EQ(p.mode, _OrbMode::galaxy);
    EXPECT_FALSE(p.links);
    EXPECT_EQ(p.hover3, 4);
    EXPECT_EQ(p.pivot, 1817);
    EXPECT_TRUE(p.after);
    EXPECT_EQ(p.data.get(), s.o3.get());
    EXPECT_EQ(p.cam.pitch, 1.1);
    EXPECT_DOUBLE_EQ(p.cam.yaw, 0.2);
    // Spinning adds the rotation to the yaw.
    s.spin = true;
    s.rotPhase = 0.25;
    EXPECT_DOUBLE_EQ(view->view3d()->painter().cam.yaw, 0.2 + 0.25 * 8 * std::numbers::pi);
    s.spin = false;

    // A selection with its neighbour; beyond the shown count there is none.
    s.sel3 = 2;
    p = view->view3d()->painter();
    EXPECT_EQ(p.selected, 2);
    EXPECT_EQ(p.neighbours, QSet<int>{3});
    s.progress = 0.2; // 3 of 12 shown: 3's partner not yet
    p = view->view3d()->painter();
    EXPECT_DOUBLE_EQ(p.reveal, 0.2 * 12);
    EXPECT_EQ(p.shown, 3);
    EXPECT_EQ(p.selected, 2);
    EXPECT_TRUE(p.neighbours.isEmpty());
    s.sel3 = 7;
    p = view->view3d()->painter();
    EXPECT_EQ(p.selected, -1);
    EXPECT_TRUE(p.neighbours.isEmpty());
    // A position that is not a number shows everything.
    s.progress = std::nan("");
    EXPECT_EQ(view->view3d()->painter().shown, 12);
}

TEST_F(OrbitBarsView3d, ModeBarChipsAndTogglesInBothStyles) {
    ui("en");
    auto view = v3View();
    _RsOrbitViewState& s = view->state();
    _OrbModeBar* light = view->modeBar();
    ASSERT_FALSE(light->dark());
    EXPECT_TRUE(light->chip(_OrbMode::flat)->isChecked());
    s.pitch = 0.9;
    light->chip(_OrbMode::network)->click();
    EXPECT_EQ(s.mode, _OrbMode::network);
    EXPECT_EQ(s.pitch, 0.55);
    // The bar is made again in the dark style.
    QCoreApplication::processEvents();
    _OrbModeBar* dark = view->modeBar();
    ASSERT_TRUE(dark->dark());
    auto* pill = qobject_cast<_DkPill*>(dark->chip(_OrbMode::network));
    ASSERT_TRUE(pill);
    EXPECT_TRUE(pill->on());
    EXPECT_EQ(pill->fillColour(), 0x734A148C);
    auto* links = qobject_cast<_DkPill*>(dark->linksToggle());
    ASSERT_TRUE(links && links->gold() && links->on());
    EXPECT_EQ(links->textColour(), 0xFF9AA3B2);
    links->click();
    EXPECT_FALSE(s.links);
    EXPECT_FALSE(links->on());
    EXPECT_EQ(links->textColour(), 0xA6FFFFFF);
    EXPECT_EQ(links->fillColour(), 0x0AFFFFFF);
    // Major events only: the life-track half stays, and the selection goes with the old sequence.
    s.sel3 = 1;
    dark->majorToggle()->click();
    EXPECT_TRUE(s.majorOnly);
    EXPECT_EQ(s.seq.size(), 6);
    EXPECT_EQ(s.sel3, -1);
    for (const auto& n : s.seq) EXPECT_EQ(n->event->track, QStringLiteral("오케브 생애"));
    EXPECT_EQ(view->progressBar()->countLabel()->text(), QStringLiteral("6 / 6"));
    // Back to the rings: light again, the 3D picture hidden and the canvas back.
    dark->chip(_OrbMode::flat)->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->modeBar()->dark());
    EXPECT_FALSE(view->view3d()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->canvas()->isVisibleTo(view.get()));
}

TEST_F(OrbitBarsView3d, PlayBarButtonsFollowTheState) {
    ui("en");
    auto view = v3View();
    _RsOrbitViewState& s = view->state();
    _OrbPlayBar* bar = view->playBar();
    EXPECT_EQ(bar->playButton()->toolTip(), QStringLiteral("Play events in order"));
    bar->playButton()->click();
    EXPECT_TRUE(s.playing);
    EXPECT_EQ(bar->playButton()->toolTip(), QStringLiteral("Pause"));
    bar->playButton()->click();
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(bar->repeatButton()->toolTip(), QStringLiteral("Repeat"));
    bar->repeatButton()->click();
    EXPECT_TRUE(s.repeat);
    EXPECT_EQ(bar->repeatButton()->toolTip(), QStringLiteral("Repeat on"));
    bar->spinButton()->click();
    EXPECT_TRUE(s.spin);
    EXPECT_TRUE(bar->spinButton()->text().endsWith(QStringLiteral("Stop rotating")));
    bar->spinButton()->click();
    EXPECT_FALSE(s.spin);
    // 45 s over 12 events at ×1, then the speed slider's ends.
    EXPECT_EQ(bar->perEvent()->text(), QStringLiteral("≈3.8 s per event"));
    bar->speedSlider()->setValue(bar->speedSlider()->maximum());
    EXPECT_NEAR(s.playSpeed, 12, 0.01);
    EXPECT_LE(s.playSpeed, 12);
    bar->speedSlider()->setValue(bar->speedSlider()->minimum());
    EXPECT_NEAR(s.playSpeed, 0.001, 1e-5);
    EXPECT_GE(s.playSpeed, 0.001);
    bar->speedLabel()->click();
    EXPECT_EQ(s.playSpeed, 1.0);

    // With a full-screen action the bar ends with its button.
    int fullScreens = 0;
    s.params.onFullScreen = [&] { ++fullScreens; };
    view->build();
    auto* fs = view->playBar()->findChild<QToolButton*>(QStringLiteral("orbFullScreen"));
    ASSERT_TRUE(fs);
    EXPECT_EQ(fs->toolTip(), QStringLiteral("Orbit only, full screen"));
    fs->click();
    EXPECT_EQ(fullScreens, 1);
}

// What a widget paints of itself, without its background or children.
QImage ownPaint(QWidget* w) {
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
    return img;
}

// Whether the column at x holds any painted pixel.
bool paintedColumn(const QImage& img, int x) {
    for (int y = 0; y < img.height(); ++y)
        if (qAlpha(img.pixel(x, y))) return true;
    return false;
}

TEST_F(OrbitBarsView3d, FloatingSurfacesAreDrawnOncePerLookAndNeverShownStale) {
    ui("en");
    auto view = v3View();
    auto fresh = v3View();
    _OrbFiltPanel* panel = view->filterPanel();
    ASSERT_TRUE(panel && fresh->filterPanel());
    const QImage light = ownPaint(panel);
    EXPECT_EQ(ownPaint(panel), light);
    EXPECT_EQ(panel->surfaceDrawings(), 1);
    // Into a dark mode: the panel stays and must take the dark surface a fresh one shows.
    _setMode(view->state(), _OrbMode::universe);
    _setMode(fresh->state(), _OrbMode::universe);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->filterPanel(), panel);
    const QImage dark = ownPaint(panel);
    EXPECT_NE(dark, light);
    ASSERT_EQ(fresh->filterPanel()->size(), panel->size());
    EXPECT_EQ(dark, ownPaint(fresh->filterPanel()));
    // Widened, its border reaches the new right edge.
    panel->resize(panel->width() + 40, panel->height());
    EXPECT_TRUE(paintedColumn(ownPaint(panel), panel->width() - 1));

    _OrbModeBar* bar = fresh->modeBar();
    ASSERT_TRUE(bar->dark());
    const QImage shown = ownPaint(bar);
    EXPECT_EQ(ownPaint(bar), shown);
    const int drawn = bar->surfaceDrawings();
    EXPECT_GE(drawn, 1);
    ownPaint(bar);
    EXPECT_EQ(bar->surfaceDrawings(), drawn);
    bar->resize(bar->width() + 40, bar->height());
    EXPECT_TRUE(paintedColumn(ownPaint(bar), bar->width() - 3));

    // A pill's ground follows its state and is kept for both.
    std::unique_ptr<_DkPill> off(dkPill(false, true, QStringLiteral("Links"), {}));
    std::unique_ptr<_DkPill> on(dkPill(true, true, QStringLiteral("Links"), {}));
    off->resize(on->sizeHint());
    on->resize(on->sizeHint());
    const QImage offShown = ownPaint(off.get());
    off->setOn(true);
    const QImage onShown = ownPaint(off.get());
    EXPECT_NE(onShown, offShown);
    EXPECT_EQ(onShown, ownPaint(on.get()));
    off->setOn(false);
    EXPECT_EQ(ownPaint(off.get()), offShown);
    EXPECT_EQ(off->groundDrawings(), 2);

    // The legend's card grows with a longer line and its ground with it.
    QWidget* legend = view->summaryLegend();
    ASSERT_TRUE(legend);
    const QImage before = ownPaint(legend);
    EXPECT_TRUE(paintedColumn(before, legend->width() / 2));
    legend->resize(legend->width() + 40, legend->height());
    EXPECT_TRUE(paintedColumn(ownPaint(legend), legend->width() - 4));
}

} // namespace
} // namespace zelvora::test
