#include "bars_fixture.h"
#include "support/qtry.h"
#include "support/temp_home.h"

#include "ui/research/board/cards/rs_hover_tools.h"
#include "ui/research/event_editor/event_working_copy.h"
#include "ui/research/mind_map/mind_plane.h"
#include "ui/research/orbit/orbit_bars.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_mind_view.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QGraphicsItem>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>
#include <cmath>

namespace zelvora::test {
namespace {

class OrbitMindView : public OrbitTest {
  protected:
    void TearDown() override {
        rsEditorGlobals()._rsDockEventHook.reset();
        OrbitTest::TearDown();
    }
};

// A hub event sharing one person with each of `ring` events; each of those shares one place with
// each of `kids` events of its own. Years rise with the index, the hub's earliest.
RsEventList mindEvents(int ring, int kids) {
    RsEventList evs;
    auto hub = orbEv("hub", "오케브 생애", "1820", "The hub event");
    hub->note = QStringLiteral("A note that the centre card shows under its title.");
    evs.push_back(hub);
    int y = 1821;
    for (int i = 0; i < ring; ++i) {
        const QByteArray id = "r" + QByteArray::number(i);
        auto e = orbEv(id.constData(), "Research notes", QByteArray::number(y++).constData());
        e->people = {QStringLiteral("Person %1").arg(i)};
        hub->people.append(QStringLiteral("Person %1").arg(i));
        evs.push_back(e);
        for (int k = 0; k < kids; ++k) {
            const QByteArray kid = id + "k" + QByteArray::number(k);
            auto c = orbEv(kid.constData(), "오케브 생애", QByteArray::number(y++).constData());
            const QString place = QStringLiteral("Place %1-%2").arg(i).arg(k);
            e->places.append(place);
            c->places = {place};
            evs.push_back(c);
        }
    }
    return evs;
}

std::unique_ptr<RsOrbitView> mindShownView(RsEventList evs, QSize size = QSize(1100, 760)) {
    auto view = barsShownView(std::move(evs), size);
    view->show();
    view->modeBar()->chip(_OrbMode::mindmap)->click();
    return view;
}

int mindIndexOf(RsOrbitView& view, const char* id) {
    const auto data = _OrbitUi{view.state()}._o3Data();
    for (int i = 0; i < data->items.size(); ++i)
        if (data->items[i].node->event->id == QString::fromUtf8(id)) return i;
    return -1;
}

QPoint mindCardPoint(_OrbMindView* mind, int index) {
    return mind->plane()->mapFromScene(mind->card(index)->sceneBoundingRect().center());
}

void mindMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void mindWheel(RsMindPlane* plane, int dy) {
    const QPointF at(plane->viewport()->width() / 2.0, plane->viewport()->height() / 2.0);
    QWheelEvent e(at, plane->viewport()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(plane->viewport(), &e);
}

TEST_F(OrbitMindView, TheModeBarsChipOpensTheMapAroundTheBestConnectedEvent) {
    auto view = mindShownView(mindEvents(4, 2));
    _RsOrbitViewState& s = view->state();
    EXPECT_EQ(s.mode, _OrbMode::mindmap);
    _OrbMindView* mind = view->mindView();
    ASSERT_TRUE(mind);
    EXPECT_TRUE(mind->isVisible());
    EXPECT_FALSE(view->canvas()->isVisible());
    EXPECT_EQ(mind->geometry(), view->rect());
    const int hub = mindIndexOf(*view, "hub");
    EXPECT_EQ(mind->layout().centre, hub);
    EXPECT_EQ(s.mindCentreId, QStringLiteral("hub"));
    EXPECT_EQ(mind->layout().ring1.size(), 4);
    EXPECT_EQ(mind->layout().ring2().size(), 8);
    EXPECT_TRUE(mind->card(hub));
    EXPECT_EQ(mind->card(hub)->level(), 0);
    // The bars stay above the map.
    EXPECT_TRUE(view->modeBar()->isVisible());
    EXPECT_FALSE(_bbDarkUi(s));
    // Another mode hides it and brings the flat picture back.
    view->modeBar()->chip(_OrbMode::flat)->click();
    EXPECT_FALSE(mind->isVisible());
    EXPECT_TRUE(view->canvas()->isVisible());
}

TEST_F(OrbitMindView, CardsShowTheirLevelsLines) {
    ui("en");
    auto view = mindShownView(mindEvents(2, 1));
    _OrbMindView* mind = view->mindView();
    const auto lines = [&](const char* id) { return mind->card(mindIndexOf(*view, id))->lines(); };
    const QStringList hub = lines("hub");
    ASSERT_GE(hub.size(), 3);
    EXPECT_TRUE(hub[0].startsWith(QStringLiteral("1820"))) << hub[0].toStdString();
    EXPECT_TRUE(hub[0].contains(QStringLiteral(" · "))) << hub[0].toStdString();
    EXPECT_EQ(hub[1], QStringLiteral("The hub event"));
    EXPECT_TRUE(hub.join(u' ').contains(QStringLiteral("A note that the centre card"))) << hub.join(u'|').toStdString();
    const QStringList ring = lines("r0");
    EXPECT_TRUE(ring[0].contains(QStringLiteral(" · ")));
    EXPECT_EQ(ring.last(), QStringLiteral("Person Person 0"));
    // The second ring names neither the track nor the reason.
    const QStringList kid = lines("r0k0");
    EXPECT_EQ(kid.size(), 2);
    EXPECT_FALSE(kid[0].contains(QStringLiteral(" · ")));
    // A long title stops at its lines with an ellipsis.
    RsEventList evs = mindEvents(1, 0);
    evs[1]->title = QString(400, u'가');
    view = mindShownView(std::move(evs));
    const QStringList cut = view->mindView()->card(mindIndexOf(*view, "r0"))->lines();
    ASSERT_EQ(cut.size(), 1 + 2 + 1);
    EXPECT_TRUE(cut[2].endsWith(QStringLiteral("…")));
}

TEST_F(OrbitMindView, NoEventsAndALoneEventSayWhy) {
    struct Case {
        const char* lang;
        int events;
        const char* empty;
        const char* lone;
    } cases[] = {{"ko", 0, "사건이 없습니다", ""},
                 {"en", 0, "No events", ""},
                 {"ko", 1, "", "이 사건과 같은 인물·장소로 이어진 사건이 없습니다"},
                 {"en", 1, "", "No events share a person or place with this one"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + std::to_string(c.events));
        ui(c.lang);
        RsEventList evs;
        if (c.events) evs.push_back(orbEv("alone", "Research notes", "1850"));
        auto view = mindShownView(std::move(evs));
        _OrbMindView* mind = view->mindView();
        EXPECT_EQ(mind->emptyText()->isVisible(), c.events == 0);
        EXPECT_EQ(mind->plane()->isVisible(), c.events != 0);
        if (c.events == 0) {
            EXPECT_EQ(mind->emptyText()->text(), QString::fromUtf8(c.empty));
            continue;
        }
        EXPECT_EQ(mind->loneText(), QString::fromUtf8(c.lone));
        EXPECT_TRUE(mind->card(0));
        EXPECT_TRUE(mind->layout().edges.isEmpty());
    }
}

TEST_F(OrbitMindView, ATapOpensTheEventAndADoubleTapRecentresAndClearsTheDrags) {
    auto view = mindShownView(mindEvents(3, 2));
    _RsOrbitViewState& s = view->state();
    _OrbMindView* mind = view->mindView();
    QStringList opened;
    auto hook = std::make_shared<std::function<void(std::shared_ptr<ResearchEvent>)>>(
        [&opened](std::shared_ptr<ResearchEvent> e) { opened.append(e->id); });
    rsEditorGlobals()._rsDockEventHook = hook;

    const int r1 = mindIndexOf(*view, "r1");
    QTest::mouseClick(mind->plane()->viewport(), Qt::LeftButton, {}, mindCardPoint(mind, r1));
    QTRY_COMPARE_WITH_TIMEOUT(opened, QStringList{QStringLiteral("r1")}, 15000);

    _MindUi{s}.dragBy(mindIndexOf(*view, "hub"), QPointF(30, 10), view->size());
    ASSERT_FALSE(s.mindDrag.isEmpty());
    const int builds = mind->cardBuilds();
    QTest::mouseDClick(mind->plane()->viewport(), Qt::LeftButton, {}, mindCardPoint(mind, r1));
    QTRY_COMPARE_WITH_TIMEOUT(mind->layout().centre, r1, 15000);
    EXPECT_EQ(s.sel3, r1);
    EXPECT_EQ(s.mindCentreId, QStringLiteral("r1"));
    EXPECT_TRUE(s.mindDrag.isEmpty());
    EXPECT_GT(mind->cardBuilds(), builds);
    // The double tap opened nothing more.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(QApplication::doubleClickInterval() * 2);
    EXPECT_EQ(opened.size(), 1);
    // Leaving the mode and coming back starts again at the best-connected event.
    view->modeBar()->chip(_OrbMode::universe)->click();
    view->modeBar()->chip(_OrbMode::mindmap)->click();
    EXPECT_EQ(view->mindView()->layout().centre, mindIndexOf(*view, "hub"));
}

// Each card reads as a button named by its title, where it stands on screen, the centre selected;
// an assistive press opens its event at once, as a tap does, and leaves the map as it was.
TEST_F(OrbitMindView, AssistiveToolsReadEachCardAndPressItAsATap) {
    auto view = mindShownView(mindEvents(3, 1));
    _OrbMindView* mind = view->mindView();
    QStringList opened;
    auto hook = std::make_shared<std::function<void(std::shared_ptr<ResearchEvent>)>>(
        [&opened](std::shared_ptr<ResearchEvent> e) { opened.append(e->id); });
    rsEditorGlobals()._rsDockEventHook = hook;

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(mind);
    ASSERT_TRUE(a);
    QHash<QString, QAccessibleInterface*> byName;
    for (int i = 0; i < a->childCount(); ++i) {
        QAccessibleInterface* c = a->child(i);
        ASSERT_TRUE(c);
        EXPECT_EQ(a->indexOfChild(c), i);
        if (c->role() != QAccessible::Button) continue;
        SCOPED_TRACE(c->text(QAccessible::Name).toStdString());
        EXPECT_EQ(c->parent(), a);
        // The card under the middle of the interface's box is the one it names.
        const QPoint middle = mind->plane()->viewport()->mapFromGlobal(c->rect().center());
        auto* under = dynamic_cast<_MindCard*>(mind->plane()->itemAt(middle));
        ASSERT_TRUE(under);
        EXPECT_EQ(under->event()->titleShown(), c->text(QAccessible::Name));
        EXPECT_EQ(c->rect().size(), mind->plane()->mapFromScene(under->sceneBoundingRect()).boundingRect().size());
        EXPECT_EQ(c->state().selected, under->level() == 0);
        EXPECT_EQ(a->childAt(c->rect().center().x(), c->rect().center().y()), c);
        byName.insert(c->text(QAccessible::Name), c);
    }
    ASSERT_EQ(byName.size(), 1 + 3 + 3);

    QAccessibleInterface* r1 = byName.value(QStringLiteral("r1"));
    ASSERT_TRUE(r1 && r1->actionInterface());
    EXPECT_EQ(r1->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    const int centre = mind->layout().centre;
    r1->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(opened, QStringList{QStringLiteral("r1")});
    EXPECT_EQ(mind->layout().centre, centre);

    // A map without the card leaves its interface invalid; pressing it does nothing.
    view->modeBar()->chip(_OrbMode::flat)->click();
    EXPECT_FALSE(r1->isValid());
    r1->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(OrbitMindView, DraggingAFirstRingCardCarriesItsChildrenAndOthersMoveAlone) {
    auto view = mindShownView(mindEvents(3, 2));
    _RsOrbitViewState& s = view->state();
    _OrbMindView* mind = view->mindView();
    struct Case {
        const char* card;
        QStringList moved;
    } cases[] = {{"r1", {QStringLiteral("r1"), QStringLiteral("r1k0"), QStringLiteral("r1k1")}},
                 {"r2k1", {QStringLiteral("r2k1")}},
                 {"hub", {QStringLiteral("hub")}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        s.mindDrag.clear();
        view->build();
        const int builds = mind->cardBuilds();
        QHash<QString, QPointF> before;
        for (const int i : mind->layout().at.keys()) before.insert(view->state().seq[i]->event->id, mind->layout().at[i]);
        const QPoint from = mindCardPoint(mind, mindIndexOf(*view, c.card));
        QWidget* vp = mind->plane()->viewport();
        mindMouse(vp, QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int k = 1; k <= 4; ++k)
            mindMouse(vp, QEvent::MouseMove, from + QPoint(10 * k, 6 * k), Qt::LeftButton);
        mindMouse(vp, QEvent::MouseButtonRelease, from + QPoint(40, 24), Qt::NoButton);
        const double k = mind->plane()->scale();
        for (const int i : mind->layout().at.keys()) {
            const QString id = view->state().seq[i]->event->id;
            const QPointF moved = mind->layout().at[i] - before[id];
            if (c.moved.contains(id)) {
                EXPECT_NEAR(moved.x(), 40 / k, 1.01) << id.toStdString();
                EXPECT_NEAR(moved.y(), 24 / k, 1.01) << id.toStdString();
            } else {
                EXPECT_EQ(moved, QPointF()) << id.toStdString();
            }
        }
        // The cards were moved, not made again; the centre's edges still start at the layout's point.
        EXPECT_EQ(mind->cardBuilds(), builds);
        EXPECT_EQ(mind->layout().edges.first().from, mind->layout().c);
        const _MindCardSize z = _mindCardSize(mind->card(mindIndexOf(*view, c.card))->level());
        EXPECT_NEAR(mind->card(mindIndexOf(*view, c.card))->pos().x() + z.width / 2 + _MindCard::kPad,
                    mind->layout().at[mindIndexOf(*view, c.card)].x(), 1e-9);
    }
}

TEST_F(OrbitMindView, RestingOnACardShowsItsBoardCard) {
    RsOrbitViewParams p = orbParams(mindEvents(2, 1));
    QStringList asked;
    p.cardOf = [&asked](const std::shared_ptr<ResearchEvent>& e) -> QWidget* {
        asked.append(e->id);
        auto* l = new QLabel(QStringLiteral("board card ") + e->id);
        l->setObjectName(QStringLiteral("mindPeekBody"));
        return l;
    };
    rsOrbitRevG()[QStringLiteral("1817|true")] = std::make_shared<QSet<int>>(QSet<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    RsOrbitView view(p);
    view.resize(1100, 760);
    view.state().after = true;
    view.state().layoutKey = -1;
    view.state()._setSpin(false);
    view.show();
    view.modeBar()->chip(_OrbMode::mindmap)->click();
    _OrbMindView* mind = view.mindView();
    const int r1 = mindIndexOf(view, "r1");
    _MindCard* card = mind->card(r1);
    ASSERT_TRUE(card);
    QWidget* vp = mind->plane()->viewport();
    // The pointer comes to rest on the card.
    mindMouse(vp, QEvent::MouseMove, mindCardPoint(mind, r1), Qt::NoButton);
    QTRY_VERIFY_WITH_TIMEOUT(card->preview() != nullptr, 15000);
    EXPECT_EQ(asked, QStringList{QStringLiteral("r1")});
    EXPECT_TRUE(card->preview()->findChild<QLabel*>(QStringLiteral("mindPeekBody")));
    // A press on the card takes the preview away.
    mindMouse(vp, QEvent::MouseButtonPress, mindCardPoint(mind, r1), Qt::LeftButton);
    EXPECT_FALSE(card->preview());
    mindMouse(vp, QEvent::MouseButtonRelease, mindCardPoint(mind, r1), Qt::NoButton);
    // Coming back shows it again, and leaving takes it away.
    mindMouse(vp, QEvent::MouseMove, QPoint(2, 2), Qt::NoButton);
    mindMouse(vp, QEvent::MouseMove, mindCardPoint(mind, r1), Qt::NoButton);
    QTRY_VERIFY_WITH_TIMEOUT(card->preview() != nullptr, 15000);
    mindMouse(vp, QEvent::MouseMove, QPoint(2, 2), Qt::NoButton);
    EXPECT_FALSE(card->preview());
    EXPECT_EQ(asked.size(), 2);
}

TEST_F(OrbitMindView, HugeDragsKeepCardsWithinThePlanesReach) {
    auto view = mindShownView(mindEvents(3, 2));
    _RsOrbitViewState& s = view->state();
    _OrbMindView* mind = view->mindView();
    const int r0 = mindIndexOf(*view, "r0");
    const QPointF drags[] = {{1e9, 1e9}, {-1e9, -1e9}, {1e9, -1e9}, {qQNaN(), 5}, {qInf(), 0}};
    for (const QPointF d : drags) {
        _MindUi{s}.dragBy(r0, d, view->size());
        const double e = 1e-6;
        const QRectF reach = QRectF(QPointF(), mind->layout().canvas).adjusted(-600 - e, -600 - e, 600 + e, 600 + e);
        for (const int i : {r0, mindIndexOf(*view, "r0k0"), mindIndexOf(*view, "r0k1")}) {
            const QPointF at = mind->layout().at[i];
            EXPECT_TRUE(std::isfinite(at.x()) && std::isfinite(at.y()));
            EXPECT_TRUE(reach.contains(at)) << at.x() << "," << at.y();
        }
        const QImage frame = view->grab().toImage();
        EXPECT_FALSE(frame.isNull());
    }
    // Back from the far corner by a normal drag: the card follows at once.
    const QPointF far = mind->layout().at[r0];
    _MindUi{s}.dragBy(r0, QPointF(-100, 0), view->size());
    EXPECT_NEAR(mind->layout().at[r0].x(), far.x() - 100, 1e-9);
    // A drag of a node that is not on the map, or past the nodes, changes nothing.
    const auto drag = s.mindDrag;
    _MindUi{s}.dragBy(-1, QPointF(5, 5), view->size());
    _MindUi{s}.dragBy(99999, QPointF(5, 5), view->size());
    EXPECT_EQ(s.mindDrag, drag);
}

TEST_F(OrbitMindView, AViewResizedToNothingDuringADragKeepsItsCards) {
    auto view = mindShownView(mindEvents(3, 2));
    _OrbMindView* mind = view->mindView();
    const int r2 = mindIndexOf(*view, "r2");
    QWidget* vp = mind->plane()->viewport();
    const QPoint from = mindCardPoint(mind, r2);
    mindMouse(vp, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mindMouse(vp, QEvent::MouseMove, from + QPoint(20, 0), Qt::LeftButton);
    view->resize(0, 0);
    mindMouse(vp, QEvent::MouseMove, from + QPoint(40, 0), Qt::LeftButton);
    mindMouse(vp, QEvent::MouseMove, from + QPoint(60, 30), Qt::LeftButton);
    mindMouse(vp, QEvent::MouseButtonRelease, from + QPoint(60, 30), Qt::NoButton);
    EXPECT_EQ(mind->layout().canvas, QSizeF(1400, 1000));
    for (const QPointF& d : view->state().mindDrag) EXPECT_TRUE(std::isfinite(d.x()) && std::isfinite(d.y()));
    view->resize(1100, 760);
    EXPECT_TRUE(mind->card(r2));
    EXPECT_FALSE(view->grab().toImage().isNull());
}

TEST_F(OrbitMindView, TheWheelAndZoomKeepThePlaneWithinItsScale) {
    auto view = mindShownView(mindEvents(3, 2), QSize(600, 400));
    RsMindPlane* plane = view->mindView()->plane();
    EXPECT_GE(plane->canvas().width(), 1400);
    EXPECT_GE(plane->canvas().height(), 1000);
    struct Case {
        const char* name;
        int dy;
        int times;
        double scale;
    } cases[] = {{"out, far", 10000, 3, 0.25}, {"in, far", -10000, 3, 3.0}, {"out to the floor", 120, 40, 0.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.times; ++i) mindWheel(plane, c.dy);
        EXPECT_DOUBLE_EQ(plane->scale(), c.scale);
    }
    // A wheel without a delta does nothing; a tiny step moves a tiny bit; bad factors nothing.
    plane->setScale(1);
    mindWheel(plane, 0);
    EXPECT_DOUBLE_EQ(plane->scale(), 1);
    plane->zoomAt(QPointF(300, 200), RsMindPlane::wheelFactor(0.001));
    EXPECT_LT(plane->scale(), 1);
    EXPECT_GT(plane->scale(), 0.9999);
    for (const double f : {0.0, -2.0, qQNaN(), qInf()}) {
        const double before = plane->scale();
        plane->zoomAt(QPointF(300, 200), f);
        EXPECT_EQ(plane->scale(), before);
    }
    EXPECT_DOUBLE_EQ(RsMindPlane::wheelFactor(1e9), RsMindPlane::wheelFactor(600));
    // The map point under the pointer stays there while the margin allows.
    plane->setScale(1);
    plane->centreOn(QPointF(700, 500));
    const QPoint at(200, 150);
    const QPointF under = plane->mapToScene(at);
    plane->zoomAt(at, 1.5);
    EXPECT_LT(QLineF(plane->mapFromScene(under), at).length(), 1.5);
}

// Lets every picture asked of a worker come in: the workers finish, then their answers are taken,
// which may ask for one more.
void mindPicturesIn() {
    do {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
    } while (QThreadPool::globalInstance()->activeThreadCount() > 0);
}

// While a zoom glides the frame shows the map's picture scaled; once a worker has drawn it at the
// scale shown, the frame is what a view opened at that scale draws.
TEST_F(OrbitMindView, CardsAreDrawnSharpOnceAZoomRests) {
    auto view = mindShownView(mindEvents(3, 2));
    RsMindPlane* plane = view->mindView()->plane();
    _MindCard* card = view->mindView()->card(mindIndexOf(*view, "hub"));
    ASSERT_TRUE(card);
    // The map as it stood before the pinch, and its picture.
    plane->viewport()->grab();
    mindPicturesIn();
    const QPointF hub = card->sceneBoundingRect().center();
    for (int i = 0; i < 6; ++i) plane->zoomAt(plane->mapFromScene(hub), 1.09);
    const QRect box = plane->mapFromScene(card->sceneBoundingRect()).boundingRect() & plane->viewport()->rect();
    ASSERT_FALSE(box.isEmpty());
    const QImage gliding = plane->viewport()->grab(box).toImage();
    mindPicturesIn();
    const QImage rested = plane->viewport()->grab(box).toImage();

    // The same card drawn at once at that scale.
    auto fresh = mindShownView(mindEvents(3, 2));
    RsMindPlane* other = fresh->mindView()->plane();
    other->setTransform(plane->transform());
    other->horizontalScrollBar()->setValue(plane->horizontalScrollBar()->value());
    other->verticalScrollBar()->setValue(plane->verticalScrollBar()->value());
    const QImage sharp = other->viewport()->grab(box).toImage();
    const auto differing = [](const QImage& x, const QImage& y) {
        int n = 0;
        for (int j = 0; j < std::min(x.height(), y.height()); ++j)
            for (int i = 0; i < std::min(x.width(), y.width()); ++i) {
                const QColor a = x.pixelColor(i, j), b = y.pixelColor(i, j);
                if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60) ++n;
            }
        return n;
    };
    const int glideOff = differing(gliding, sharp), restOff = differing(rested, sharp);
    EXPECT_GT(glideOff, 50) << "the glide's picture is the scaled one";
    EXPECT_LT(restOff, glideOff / 10 + 1) << restOff << " of " << glideOff;
}

// The map's picture follows its cards: a dragged card is drawn where it lies now, the centre too,
// whose move changes no link.
TEST_F(OrbitMindView, ADraggedCardIsDrawnWhereItLiesNow) {
    auto view = mindShownView(mindEvents(3, 2));
    _OrbMindView* mind = view->mindView();
    RsMindPlane* plane = mind->plane();
    plane->setScale(0.5);
    plane->centreOn(mind->layout().c);
    struct Case {
        const char* card;
        QRgb fill;
    } cases[] = {{"hub", 0xFFFFF8E1}, {"r1k0", 0xFFFFFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        const int i = mindIndexOf(*view, c.card);
        // The picture the map keeps before the move.
        plane->viewport()->grab();
        _MindCard* card = mind->card(i);
        ASSERT_TRUE(card);
        // Just above the bottom of the box, below its lines.
        const QPointF inBox(card->size().width() / 2.0, card->size().height() - _MindCard::kPad - 4);
        const QPoint was = plane->mapFromScene(card->mapToScene(inBox));
        _MindUi{view->state()}.dragBy(i, QPointF(card->size().width() + 40, 0), view->size());
        const QPoint now = plane->mapFromScene(mind->card(i)->mapToScene(inBox));
        ASSERT_TRUE(plane->viewport()->rect().contains(now));
        const QImage frame = plane->viewport()->grab().toImage();
        const auto off = [&frame](QPoint p, QColor want) {
            int best = 1000;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const QColor px = frame.pixelColor(p + QPoint(dx, dy));
                    best = std::min(best, std::abs(px.red() - want.red()) + std::abs(px.green() - want.green()) +
                                              std::abs(px.blue() - want.blue()));
                }
            return best;
        };
        EXPECT_LT(off(now, QColor::fromRgba(c.fill)), 12) << "the card is not drawn where it lies";
        EXPECT_GT(off(was, QColor::fromRgba(c.fill)), 60) << "the card is still drawn where it was";
    }
}

TEST_F(OrbitMindView, DraggingEmptySpacePansWithinTheMargin) {
    auto view = mindShownView(mindEvents(3, 2));
    RsMindPlane* plane = view->mindView()->plane();
    QWidget* vp = plane->viewport();
    const QPointF before = plane->centre();
    // A point of the sky away from every card and edge: the top-left corner of the view.
    const QPoint from(20, vp->height() - 20);
    mindMouse(vp, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int k = 1; k <= 5; ++k) mindMouse(vp, QEvent::MouseMove, from + QPoint(20 * k, -10 * k), Qt::LeftButton);
    mindMouse(vp, QEvent::MouseButtonRelease, from + QPoint(100, -50), Qt::NoButton);
    EXPECT_NEAR(plane->centre().x(), before.x() - 100, 1.5);
    EXPECT_NEAR(plane->centre().y(), before.y() + 50, 1.5);
    EXPECT_TRUE(view->state().mindDrag.isEmpty());
    // Far beyond: the view stops at the margin.
    plane->centreOn(QPointF(-1e6, -1e6));
    const QPointF topLeft = plane->mapToScene(QPoint(0, 0));
    EXPECT_NEAR(topLeft.x(), -600, 1.5);
    EXPECT_NEAR(topLeft.y(), -600, 1.5);
}

TEST_F(OrbitMindView, TheFrameShowsTheCardsAndTheirLinks) {
    auto view = mindShownView(mindEvents(4, 2));
    _OrbMindView* mind = view->mindView();
    const QImage frame = view->grab().toImage();
    // The sky, a first-ring link's middle in its colour, and the centre card's amber fill.
    const _MindCurve& link = mind->layout().edges.first();
    const QPointF mid = _MindPainter::curve(link.from, link.to).pointAtPercent(0.5);
    const QPoint midPx = mind->plane()->mapFromScene(mid);
    auto near = [&frame](QPoint p, QColor want) {
        int best = 1000;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QColor c = frame.pixelColor(p + QPoint(dx, dy));
                best = std::min(best, std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
                                          std::abs(c.blue() - want.blue()));
            }
        return best;
    };
    const QColor sky(0xFF0B0E22);
    QColor seen = link.colour;
    const double a = 0.75;
    seen = QColor(int(link.colour.red() * a + sky.red() * (1 - a)), int(link.colour.green() * a + sky.green() * (1 - a)),
                  int(link.colour.blue() * a + sky.blue() * (1 - a)));
    EXPECT_LT(near(midPx, seen), 40);
    EXPECT_LT(near(QPoint(3, view->height() / 2), sky), 6);
    const QPoint centre = mind->plane()->mapFromScene(mind->layout().c + QPointF(120, -45));
    EXPECT_LT(near(centre, QColor(0xFFFFF8E1)), 12);
}

TEST_F(OrbitMindView, ShotsInKoreanAndEnglish) {
    for (const char* lang : {"ko", "en"}) {
        ui(lang);
        RsEventList evs = mindEvents(6, 3);
        evs[1]->title = QStringLiteral("오케브가 솔바르 성을 처음 찾은 날");
        evs[2]->title = QStringLiteral("A long title of a first-ring event that runs over two lines and more");
        auto view = mindShownView(std::move(evs), QSize(1200, 820));
        view->mindView()->plane()->setScale(0.72);
        view->mindView()->plane()->centreOn(view->mindView()->layout().c);
        const QString name = QStringLiteral("mind_mode_%1.png").arg(QString::fromLatin1(lang));
        EXPECT_TRUE(view->grab().save(QDir(screenshotFolder()).filePath(name)));
    }
}

} // namespace
} // namespace zelvora::test
