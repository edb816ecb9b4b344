/*
 * Drives a real orbit view through synthetic pointer moves and direct state changes, and saves a
 * picture of each resulting look. The 2D and 3D hover tests search for a dot that the hit test
 * gives back at its own position, send a move there and wait for the card's fade to end before
 * grabbing. The other two tests write the selection or the immersive side into the view's state
 * and then rebuild or wait for the slide. The asserts guard that the wanted state was reached; how
 * the pictures look is not compared.
 */
#include "bars_fixture.h"
#include "support/qtry.h"
#include "support/temp_home.h"

#include "ui/research/orbit/orbit_bars.h"
#include "ui/research/orbit/orbit_float_cards.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_hit.h"
#include "ui/research/orbit/orbit_hover_card.h"
#include "ui/research/orbit/orbit_immersive.h"
#include "ui/research/orbit/orbit_related.h"
#include "ui/research/orbit/orbit_view3d.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <cmath>
#include <numbers>

namespace zelvora::test {
namespace {

using OrbitPointerShots = OrbitTest;

// Spreads 40 events over the years 1818 to 2013. The people repeat every 6 events and the places
// every 4, so a person is held by at most 7 events and a place by 10, which gives the nodes
// neighbours.
RsEventList shotEvents() {
    RsEventList evs;
    const char* tracks[] = {"오케브 생애", "Research notes", "세계 타비르 역사"};
    for (int i = 0; i < 40; ++i) {
        const QByteArray id = "s" + QByteArray::number(i);
        auto e = orbEv(id.constData(), tracks[i % 3], QByteArray::number(1818 + i * 5).constData(),
                       QStringLiteral("Event %1 of the orbit").arg(i).toUtf8().constData());
        e->people = {QStringLiteral("Person %1").arg(i % 6)};
        e->places = {QStringLiteral("Place %1").arg(i % 4)};
        evs.push_back(e);
    }
    return evs;
}

// A picture that cannot be written fails the test, but the steps after it still run.
void shotSave(QWidget* w, const char* name) {
    EXPECT_TRUE(w->grab().save(QDir(screenshotFolder()).filePath(QString::fromLatin1(name))));
}

// The event is delivered before the call returns and does not depend on where the real cursor is.
void shotMove(QWidget* w, QPointF at) {
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Waits until the hover card stands fully shown.
bool shotCardIn(RsOrbitView& v) {
    return QTest::qWaitFor(
        [&] { return v.hoverLayer()->current() && _OrbHovFade::opacityOf(v.hoverLayer()->current()) >= 1; }, 5000);
}

TEST_F(OrbitPointerShots, HoverCardsInTwoAndThreeD) {
    ui("en");
    auto view = barsShownView(shotEvents(), QSize(1100, 760));
    view->show();
    _RsOrbitViewState& s = view->state();
    const QSizeF z = view->canvas()->size();
    QPointF at;
    for (int i = 0; i < s.seq.size(); ++i) {
        const auto& n = s.seq[i];
        const QPointF C(z.width() / 2, z.height() / 2);
        at = _orbFlatAt2(C, C, n->angle, n->radius, n->dep(), std::min(z.width(), z.height()) / 2 * 0.92, 1, 0, 1);
        // Dots can overlap, and the hit test may then return another node. Only a node that is hit
        // at its own centre is a usable target.
        if (_hit(s, at, z) == n) break;
    }
    shotMove(view->canvas(), at);
    ASSERT_TRUE(shotCardIn(*view));
    shotSave(view.get(), "orbit_hover_2d.png");

    // The flat hover ends before the mode changes, because the wait further down accepts whatever
    // card is current, not a card of a given node.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view->canvas(), &leave);
    _setMode(s, _OrbMode::universe);
    const auto data = _OrbitUi{s}._o3Data();
    for (int i = 0; i < data->items.size(); ++i) {
        const _O3& o = data->items[i];
        at = _orb3dCam(s, view->view3d()->size()).project(o.x, o.y, o.z).point;
        if (_hit3(s, at, view->view3d()->size()) == i) break;
    }
    shotMove(view->view3d(), at);
    ASSERT_TRUE(shotCardIn(*view));
    shotSave(view.get(), "orbit_hover_3d.png");
}

TEST_F(OrbitPointerShots, FloatingCardsOfANodeNearTheRightEdge) {
    ui("en");
    auto view = barsShownView(shotEvents(), QSize(1200, 800));
    view->show();
    _RsOrbitViewState& s = view->state();
    _setMode(s, _OrbMode::galaxy);
    const auto data = _OrbitUi{s}._o3Data();
    const QSizeF z = view->view3d()->size();
    // The shown node farthest to the right with neighbours.
    int best = -1;
    double bx = -1;
    for (int i = 0; i < data->items.size(); ++i) {
        const _O3& o = data->items[i];
        const double x = _orb3dCam(s, z).project(o.x, o.y, o.z).point.x();
        // The 20 px margin keeps the chosen dot inside the picture. Nodes without neighbours are
        // passed over, since the cards asserted below need links.
        if (x > bx && x < z.width() - 20 && !_nbrOf(s, i).isEmpty()) bx = x, best = i;
    }
    ASSERT_GE(best, 0);
    s.sel3 = best;
    view->build();
    ASSERT_FALSE(view->floatCards()->cards().isEmpty());
    shotSave(view.get(), "orbit_float_cards_right.png");
}

TEST_F(OrbitPointerShots, ImmersiveWithNoGroupAndWithTheRightGroup) {
    ui("en");
    auto view = barsShownView(shotEvents(), QSize(1100, 760));
    view->show();
    _RsOrbitViewState& s = view->state();
    _OrbImmUi{s}._immToggle(true);
    // A slide of 1 means the group is fully out of the picture and 0 that it stands in place, so
    // the grab has to wait for the end value.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->immGroup(1)->slide() == 1 && view->immGroup(-1)->slide() == 1; }, 5000));
    shotSave(view.get(), "orbit_immersive_none.png");
    _OrbImmUi{s}._immSetSide(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->immGroup(1)->slide() == 0; }, 5000));
    shotSave(view.get(), "orbit_immersive_right.png");
}

} // namespace
} // namespace zelvora::test
