/*
 * Checks the cards that float over the orbit: those beside a selection and its neighbours in the
 * 3D picture, and the one that follows a resting pointer. Most tests build a small hub-and-friends
 * view, work out where a node lies on screen from the live view state, and send mouse events
 * there. Selection cards are compared with the placement function _floatCardAt and the camera's
 * projection. Hover cards appear only after a delay and then fade, so those tests wait on the
 * hover layer's key, current card and card list.
 */
#include "bars_fixture.h"
#include "support/qtry.h"

#include "ui/research/board/cards/rs_hover_tools.h"
#include "ui/research/orbit/orbit_bars.h"
#include "ui/research/orbit/orbit_float_cards.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_hit.h"
#include "ui/research/orbit/orbit_hover_card.h"
#include "ui/research/orbit/orbit_related.h"
#include "ui/research/orbit/orbit_view3d.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <numbers>

namespace zelvora::test {
namespace {

using OrbitHoverCards = OrbitTest;

// A hub sharing one person with each of `n` events.
RsEventList hovHub(int n) {
    RsEventList evs;
    auto hub = orbEv("hub", "오케브 생애", "1820", "The hub");
    evs.push_back(hub);
    for (int i = 0; i < n; ++i) {
        const QByteArray id = "h" + QByteArray::number(i);
        auto e = orbEv(id.constData(), "Research notes", QByteArray::number(1821 + i).constData());
        const QString who = QStringLiteral("Friend %1").arg(i);
        e->people = {who};
        // The list already holds the hub, but as a pointer, so names added now are seen there too.
        // Each friend is shared with the hub alone, which makes the hub the only link between the
        // events.
        hub->people.append(who);
        evs.push_back(e);
    }
    return evs;
}

QPointF hovFlatAt(RsOrbitView& v, int i) {
    // The point follows from the pan, zoom, expansion and rotation of this moment, so it has to be
    // asked for again after any of them changes. The radius is 0.92 of half the shorter side times
    // the zoom: a 900 by 700 canvas at zoom 1 gives 322. rotPhase counts whole turns and is
    // converted to radians.
    _RsOrbitViewState& s = v.state();
    const QSizeF z = v.canvas()->size();
    const QPointF C(z.width() / 2, z.height() / 2);
    const auto& n = s.seq[i];
    return _orbFlatAt2(C, C + s.pan, n->angle, n->radius, n->dep(), std::min(z.width(), z.height()) / 2 * 0.92 * s.zoom,
                       s.expansion(), s.rotPhase * 2 * std::numbers::pi, s.zoom);
}

void hovMove(QWidget* w, QPointF at) {
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Two seq indices whose dots stand apart from every other dot.
QList<int> hovLoneDots(RsOrbitView& v, int want) {
    QList<int> out;
    _RsOrbitViewState& s = v.state();
    // A dot qualifies when a hit test at its own centre finds that very dot and not one lying over
    // it. Fewer than `want` may come back, so callers check the size.
    for (int i = 0; i < s.seq.size() && out.size() < want; ++i)
        if (_hit(s, hovFlatAt(v, i), v.canvas()->size()) == s.seq[i]) out.append(i);
    return out;
}

TEST_F(OrbitHoverCards, CardPlacementFlipsLeftInTheRightPartAndStaysInside) {
    // A card is 210 wide and stands 14 from the point, so to the left it starts at x - 224 and to
    // the right at x + 14. Its top is 18 above the point, kept between 4 and the height less 80: y
    // = 10 gives 4, and y = 900 gives 520 here.
    const QSizeF size(1000, 600);
    struct Case {
        QPointF at;
        QPointF left;
    } cases[] = {
        {{800, 300}, {800 - 224, 282}}, // 80 % of the width: to the left
        {{620, 300}, {620 - 224, 282}}, // exactly 62 %
        {{619, 300}, {633, 282}},
        {{500, 10}, {514, 4}},
        {{2, 900}, {16, 520}},
        {{1200, 300}, {1000 - 210 - 4, 282}},
        {{-50, -50}, {4, 4}},
    };
    for (const Case& c : cases) EXPECT_EQ(_floatCardAt(c.at, size), c.left) << c.at.x() << "," << c.at.y();
    // A picture narrower than a card keeps it at the left margin.
    EXPECT_EQ(_floatCardAt(QPointF(50, 50), QSizeF(100, 60)), QPointF(4, 4));
}

TEST_F(OrbitHoverCards, ASelectionShowsItsCardAndThirtyNeighboursWithTheirReasons) {
    // The reasons are compared as English text further down.
    ui("en");
    auto view = barsShownView(hovHub(35));
    view->show();
    _RsOrbitViewState& s = view->state();
    _setMode(s, _OrbMode::universe);
    int hub = -1;
    for (int i = 0; i < s.seq.size(); ++i)
        if (s.seq[i]->event->id == u"hub") hub = i;
    ASSERT_GE(hub, 0);
    // There must be more neighbours than the thirty that get cards, or the limit would not be
    // tested.
    ASSERT_EQ(_nbrOf(s, hub).size(), 35);
    s.sel3 = hub;
    view->build();
    const auto cards = view->floatCards()->cards();
    const QList<int> want = _floatCardNodes(s);
    ASSERT_EQ(want.size(), 31);
    EXPECT_EQ(want.first(), hub);
    // The cards follow the order of _nbrOf, so which neighbours miss out depends on that order.
    EXPECT_EQ(want.mid(1), _nbrOf(s, hub).first(30));
    EXPECT_EQ(cards.size(), 31);
    const auto data = _OrbitUi{s}._o3Data();
    const _O3Cam cam = _orb3dCam(s, view->view3d()->size());
    const double W = view->view3d()->width();
    for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
        auto* peek = qobject_cast<RsHoverPeek*>(it.value());
        ASSERT_TRUE(peek) << it.key();
        const bool sel = it.key() == hub;
        auto* body = peek->child();
        EXPECT_EQ(body->objectName(), sel ? QStringLiteral("orbFloatCardSel") : QStringLiteral("orbFloatCard"));
        auto* why = body->findChild<QLabel*>(QStringLiteral("orbFloatWhy"));
        if (sel) {
            EXPECT_FALSE(why);
        } else {
            ASSERT_TRUE(why);
            EXPECT_EQ(why->text(), rsWhy(*s.seq[hub]->event, *s.seq[it.key()]->event));
            EXPECT_TRUE(why->text().startsWith(u"Person Friend "));
        }
        EXPECT_EQ(body->findChild<QLabel*>(QStringLiteral("orbFloatTitle"))->text(), s.seq[it.key()]->event->titleShown());
        EXPECT_EQ(peek->width(), kFloatCardW);
        // Placed beside its node: to the left of it in the right part of the picture.
        const _O3& o = data->items[it.key()];
        const QPointF p = cam.project(o.x, o.y, o.z).point;
        EXPECT_EQ(QPointF(peek->pos()), _floatCardAt(p, view->view3d()->size()).toPoint());
        // The second condition leaves out cards pushed back to the left margin, which may cover
        // their node. The extra half pixel below allows for rounding the position to whole pixels.
        if (p.x() >= 0.62 * W && p.x() - 224 >= 4) {
            EXPECT_LE(peek->x() + kFloatCardW, p.x() - 14 + 0.5);
        }
    }
    // Neighbour 31 and on have no card.
    for (const int i : _nbrOf(s, hub).mid(30)) EXPECT_FALSE(cards.contains(i));
}

TEST_F(OrbitHoverCards, ASelectedNodeNearTheRightEdgeHasItsCardsToTheLeft) {
    auto view = barsShownView(hovHub(3));
    view->show();
    _RsOrbitViewState& s = view->state();
    _setMode(s, _OrbMode::universe);
    s.sel3 = 0;
    // Pan the camera so that the selection stands at 80 % of the width.
    const auto data = _OrbitUi{s}._o3Data();
    const QSizeF size = view->view3d()->size();
    s.zoom = 3;
    // Each pass projects the node with the camera of the current pan and shifts the pan by the
    // remaining error, turned from pixels into camera units. It stops within half a pixel; if
    // sixty passes do not get there, the assertion below ends the test.
    for (int i = 0; i < 60; ++i) {
        const _O3& o = data->items[0];
        const QPointF p = _orb3dCam(s, size).project(o.x, o.y, o.z).point;
        const double err = p.x() - 0.8 * size.width();
        if (std::abs(err) < 0.5) break;
        s.pan3.rx() += err / (_orb3dCam(s, size).R() * 1.2);
    }
    const _O3& o = data->items[0];
    const QPointF p = _orb3dCam(s, size).project(o.x, o.y, o.z).point;
    ASSERT_NEAR(p.x(), 0.8 * size.width(), 1);
    view->build();
    QWidget* card = view->floatCards()->cards().value(0);
    ASSERT_TRUE(card);
    // 80 % lies past the 62 % limit, so the card goes left: a node at x = 800 has its card at 576,
    // ending at 786.
    EXPECT_EQ(card->x(), int(std::lround(p.x() - 224)));
    EXPECT_LT(card->geometry().right(), p.x());
}

TEST_F(OrbitHoverCards, RestingOnADotShowsItsCardWhichCrossFadesToTheNext) {
    auto view = barsShownView(hovHub(6));
    view->show();
    _RsOrbitViewState& s = view->state();
    const QList<int> dots = hovLoneDots(*view, 2);
    ASSERT_EQ(dots.size(), 2);
    _OrbHovFade* layer = view->hoverLayer();
    EXPECT_EQ(layer->key(), QStringLiteral("orb-hv-none"));
    hovMove(view->canvas(), hovFlatAt(*view, dots[0]));
    // The move alone shows nothing yet; the card comes once the pointer has rested, so the event
    // loop has to run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return layer->current() != nullptr; }, 5000));
    EXPECT_EQ(layer->key(), s.seq[dots[0]]->event->id);
    EXPECT_EQ(view->canvas()->cursor().shape(), Qt::PointingHandCursor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return _OrbHovFade::opacityOf(layer->current()) >= 1; }, 5000));
    // Kept to tell this very widget from a new one: a move over the same dot must not build a
    // second card.
    QWidget* first = layer->current();
    // The card stands beside the pointer, inside the view.
    EXPECT_TRUE(view->rect().contains(first->geometry()));
    // A move over the same dot only moves its card.
    hovMove(view->canvas(), hovFlatAt(*view, dots[0]) + QPointF(1, 0));
    EXPECT_EQ(layer->key(), s.seq[dots[0]]->event->id);
    EXPECT_EQ(layer->current(), first);
    EXPECT_EQ(layer->cards().size(), 1);
    hovMove(view->canvas(), hovFlatAt(*view, dots[1]));
    ASSERT_TRUE(QTest::qWaitFor([&] { return layer->key() == s.seq[dots[1]]->event->id; }, 5000));
    // Both stacked while one fades out and the next in.
    EXPECT_EQ(layer->cards().size(), 2);
    // The older card comes first in the list, and it is the one that goes when the fade ends.
    EXPECT_EQ(layer->cards().first(), first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return layer->cards().size() == 1; }, 5000));
    // Leaving the picture fades to the empty box.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view->canvas(), &leave);
    // Leaving takes effect at once in the state, the timer and the layer's key. Only the card
    // being faded out stays in cards() for a while.
    EXPECT_FALSE(s.hovNode);
    EXPECT_FALSE(s.anim.hovTimer);
    EXPECT_EQ(layer->key(), QStringLiteral("orb-hv-none"));
    EXPECT_FALSE(layer->current());
    ASSERT_TRUE(QTest::qWaitFor([&] { return layer->cards().isEmpty(); }, 5000));
    EXPECT_EQ(view->canvas()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(OrbitHoverCards, TheHoverCardIsTheBoardsCardInThreeDToo) {
    auto view = barsShownView(hovHub(4));
    _RsOrbitViewState& s = view->state();
    // Replaces the card builder before any hovering, so the object name set here proves which
    // builder made the card.
    s.params.cardOf = [](const std::shared_ptr<ResearchEvent>& e) -> QWidget* {
        auto* l = new QLabel(QStringLiteral("board card ") + e->id);
        l->setObjectName(QStringLiteral("boardCard"));
        return l;
    };
    view->show();
    _setMode(s, _OrbMode::universe);
    const auto data = _OrbitUi{s}._o3Data();
    int target = -1;
    QPointF at;
    // In the projection one node can cover another, so this looks for the first node that a hit
    // test at its own point really finds. The loop ends as soon as there is one, leaving `at` at
    // that node's position.
    for (int i = 0; i < data->items.size() && target < 0; ++i) {
        const _O3& o = data->items[i];
        at = _orb3dCam(s, view->view3d()->size()).project(o.x, o.y, o.z).point;
        if (_hit3(s, at, view->view3d()->size()) == i) target = i;
    }
    ASSERT_GE(target, 0);
    hovMove(view->view3d(), at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hoverLayer()->current() != nullptr; }, 5000));
    EXPECT_EQ(s.hov3, target);
    EXPECT_EQ(view->hoverLayer()->current()->objectName(), QStringLiteral("boardCard"));
    EXPECT_EQ(view->view3d()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(OrbitHoverCards, AThousandMovesKeepOneTimerAndNoFlicker) {
    auto view = barsShownView(hovHub(6));
    view->show();
    _RsOrbitViewState& s = view->state();
    const QList<int> dots = hovLoneDots(*view, 2);
    ASSERT_EQ(dots.size(), 2);
    // Events are sent directly and the loop never returns to the event loop, so no timer gets to
    // fire between the moves. The dots alternate, and the shift of 0 to 2 pixels also varies the
    // position over each dot.
    for (int i = 0; i < 1000; ++i) hovMove(view->canvas(), hovFlatAt(*view, dots[i % 2]) + QPointF(i % 3, 0));
    // The pending timer is reused: a thousand moves must not leave a thousand timers under the
    // state object.
    EXPECT_EQ(s.findChildren<QTimer*>(QStringLiteral("orbHovTimer")).size(), 1);
    // Each move saw a new candidate: nothing committed.
    EXPECT_FALSE(s.hovNode);
    EXPECT_EQ(view->hoverLayer()->key(), QStringLiteral("orb-hv-none"));
}

} // namespace
} // namespace zelvora::test
