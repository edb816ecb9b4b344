/*
 * Checks that the nodes of the mind map look and act the same whether they are painted from
 * pictures or shown as live widgets, and when those pictures may be painted on the UI thread. The
 * map tests open category "t" of a small map, let the pending pictures come in, and then send it
 * mouse, key and accessibility input. The picture tests drive the store of card pictures alone,
 * with a card that counts its paintings on the UI thread. Looks are compared by drawing at a
 * scale, laying the result on white and counting the pixels that differ. Results that come later
 * from the event loop or a worker are waited for before they are read.
 */
#include "mm_fixture.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/mind_map/mind_map_year_pick.h"
#include "ui/research/mind_map/mm_node.h"
#include "ui/research/mind_map/mm_node_item.h"
#include "ui/research/mind_map/rs_card_pictures.h"
#include "ui/research/mind_map/rs_mind_map.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Pixels that differ by more than `tolerance` in any channel; images of two sizes differ wholly.
int mmDiffering(const QImage& a, const QImage& b, int tolerance) {
    // One more than the pixels of `a`, so the result is above zero even for an empty image: 120 by
    // 80 gives 9601.
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    // One common unpremultiplied format, so that the channels of both images mean the same.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            // The comparison is strict and a pixel counts once: with a tolerance of 2, a red of
            // 200 against 202 passes, while 203 counts, however many other channels differ too.
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
                ++n;
        }
    return n;
}

// A drawing at a scale on a clear ground, laid on white.
QImage mmOnWhite(QSize px, const std::function<void(QPainter&)>& draw, double scale) {
    QImage clear(px, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    clear.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is read as the source of the second
        // drawing.
        QPainter p(&clear);
        p.scale(scale, scale);
        draw(p);
    }
    QImage out(px, QImage::Format_ARGB32_Premultiplied);
    // On white, half-transparent edges become plain colours, and wholly clear pixels compare as
    // equal.
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, clear);
    return out;
}

// Puts the language, the cache and the topic back to a known state before each test, since these
// are reached through shared accessors and a value left by one test would show in the next.
class MmNodeItems : public ::testing::Test {
  protected:
    void SetUp() override {
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        rsMindCache().clear();
        rsMindTopic().setText(QString());
    }

    // Two categories; "a" is of grade 2 with a person and a place, "b" has no grade.
    static RsEventList events() {
        auto a = mmEvent(QStringLiteral("a"), QStringLiteral("t"), {QStringLiteral("Anna")}, {QStringLiteral("Akka")});
        a->extra["importance"] = 2;
        a->title = QStringLiteral("A long title of the first event that runs on over more lines than the card holds");
        // "b" names Anna again, so one person belongs to both events of "t". "c" is alone in the
        // second category and has neither person nor place.
        return {a, mmEvent(QStringLiteral("b"), QStringLiteral("t"), {QStringLiteral("Anna"), QStringLiteral("Badi")}),
                mmEvent(QStringLiteral("c"), QStringLiteral("u"))};
    }

    // The map with "t" open, its people and places too, shown and at rest.
    static void open(RsMindMap& map) {
        map.resize(1100, 750);
        map.show();
        // A failing ASSERT returns from this helper alone; the test that called it goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
        // The tests count on the outcome of these steps: "t" is in focus and its event facet "e"
        // is open.
        map.state()._tree = {QStringLiteral("t")};
        map._tap(QStringLiteral("c:t"));
        // These two facets bring in the nodes "p:Anna" and "l:Akka", which the tests look up by
        // key after the build.
        map.state()._toggleFacet(QStringLiteral("t"), QStringLiteral("p"));
        map.state()._toggleFacet(QStringLiteral("t"), QStringLiteral("l"));
        map.build();
        // The grab forces a paint, so that the pictures this view needs have been asked for before
        // the two helpers let them come in.
        map.plane()->viewport()->grab();
        mmPicturesIn(*map.plane());
        mmCardPicturesIn(*map.cardPictures());
    }

    // Where the node is on the plane's viewport, brought into sight.
    static QPoint onView(RsMindMap& map, const QString& key) {
        const QPointF at = map.node(key)->sceneBoundingRect().center();
        // Centring scrolls the view and so changes the mapping from scene to viewport. The point
        // is mapped afterwards, and one taken from an earlier call no longer fits once another
        // node is centred.
        map.plane()->centreOn(at);
        return map.plane()->mapFromScene(at);
    }

    // A widget stands in a graphics scene through a proxy, so the visible proxies tell how many
    // nodes are live widgets at the moment. A hidden proxy is not counted.
    static int widgetsInScene(RsMindMap& map) {
        int n = 0;
        for (QGraphicsItem* item : map.plane()->scene()->items())
            if (dynamic_cast<QGraphicsProxyWidget*>(item) && item->isVisible()) ++n;
        return n;
    }
};

// For each node and scale three images are compared: the real widget, a picture painted at the
// first draw, and a picture a worker made beforehand.
TEST_F(MmNodeItems, APaintedNodeShowsWhatItsWidgetShowsAtEveryScale) {
    RsMindMap map(mmParams(events()));
    open(map);
    // The hub says how to show all while a category is in focus.
    ASSERT_TRUE(map.state()._focus.has_value());
    // The widgets read the same state as the map's own nodes, so focus and open facets agree. The
    // host holds it by address; the map is declared first and outlives the host.
    auto host = std::make_shared<MmNodeHost>();
    host->state = &map.state();
    const char* keys[] = {"y", "c:t", "c:u", "p:Anna", "l:Akka", "e:a", "e:b"};
    for (const char* k : keys) {
        const QString key = QString::fromLatin1(k);
        MmNodeItem* item = map.node(key);
        ASSERT_TRUE(item) << k;
        _MmNode widget(host, key);
        // Shown, as in the scene, so that its badge takes its own size.
        widget.show();
        // The painted look must claim the very size the widget takes, since the images below are
        // measured from the look alone.
        ASSERT_EQ(QSizeF(widget.size()), item->look().size) << k;
        for (const double scale : {1.0, 1.5, 0.6}) {
            SCOPED_TRACE(std::string(k) + " at " + std::to_string(scale));
            // Rounded up so that a partly covered last row or column is kept: a width of 191 at
            // 1.5 gives 286.5 and so 287 pixels.
            const QSize px(int(std::ceil(item->look().size.width() * scale)), int(std::ceil(item->look().size.height() * scale)));
            // DrawChildren without DrawWindowBackground leaves out the window's own ground, which
            // a painted node does not have.
            const QImage drawn = mmOnWhite(px, [&](QPainter& p) { widget.render(&p, QPoint(), QRegion(), QWidget::DrawChildren); }, scale);
            // Made on the UI thread at its first frame, and by a worker ahead of one.
            RsCardPictures first, ahead;
            const QImage madeHere = mmOnWhite(px, [&](QPainter& p) { first.draw(p, item->card()); }, scale);
            EXPECT_EQ(first.paintedHere(), 1);
            // The picture is asked for at the same scale it is drawn at below; at another scale
            // the store would have only a scaled one to show.
            ahead.prepare({item->card()}, scale);
            mmCardPicturesIn(ahead);
            const QImage madeAhead = mmOnWhite(px, [&](QPainter& p) { ahead.draw(p, item->card()); }, scale);
            EXPECT_EQ(ahead.paintedHere(), 0) << "the worker's picture was not used";
            // Up to 2 of 255 in a channel is let pass, as rounding in blending can cause that
            // much.
            EXPECT_EQ(mmDiffering(madeHere, drawn, 2), 0);
            EXPECT_EQ(mmDiffering(madeAhead, drawn, 2), 0);
        }
    }
}

// Moves the pointer from node to node and checks that a single live widget follows it, also where
// an event's board card makes that widget larger than its node.
TEST_F(MmNodeItems, OnlyTheNodeUnderThePointerIsAWidgetAndItCoversThePaintedOne) {
    RsMindMapParams p = mmParams(events());
    p.cardOf = [](const std::shared_ptr<ResearchEvent>& e) -> QWidget* {
        // Taller than the node.
        auto* card = new QLabel(QStringList(8, QStringLiteral("Board card of ") + e->id).join(u'\n'));
        card->setObjectName(QStringLiteral("mmBoardCard_") + e->id);
        return card;
    };
    RsMindMap map(std::move(p));
    open(map);
    EXPECT_EQ(widgetsInScene(map), 0) << "a node is a widget before the pointer came";
    QWidget* vp = map.plane()->viewport();
    for (const char* k : {"c:t", "e:a", "p:Anna"}) {
        SCOPED_TRACE(k);
        const QString key = QString::fromLatin1(k);
        // onView() scrolls the node into sight while the arguments are worked out, so the move
        // lands on its centre.
        QTest::mouseMove(vp, onView(map, key));
        ASSERT_TRUE(map.node(key)->widget());
        EXPECT_TRUE(map.node(key)->hoverBar()->isVisibleTo(map.node(key)->widget()));
        // This holds after the second and third move too: the node left behind gives up its widget
        // as the next one gets its own.
        EXPECT_EQ(widgetsInScene(map), 1);
        // The widget stands over the node it shows, and above every other node.
        const QRectF widgetAt = map.node(key)->widget()->graphicsProxyWidget()->sceneBoundingRect();
        // Containment is checked rather than equal rectangles, because the widget of an event may
        // reach past the node with its card.
        EXPECT_TRUE(widgetAt.contains(map.node(key)->sceneBoundingRect().center()));
        for (MmNodeItem* other : map.nodesInOrder())
            if (other != map.node(key)) {
                EXPECT_GT(map.node(key)->zValue(), other->zValue());
            }
    }
    // The pointer rests on "p:Anna" after the loop, so the event visited before it is painted
    // again.
    EXPECT_TRUE(map.node(QStringLiteral("e:a"))->widget() == nullptr);
    // An event's widget shows its board card while the pointer is on it, even where the card
    // reaches past the node.
    QTest::mouseMove(vp, onView(map, QStringLiteral("e:a")));
    ASSERT_TRUE(map.node(QStringLiteral("e:a"))->boardCard());
    const QRectF card = map.node(QStringLiteral("e:a"))->widget()->graphicsProxyWidget()->sceneBoundingRect();
    const QRectF node = map.node(QStringLiteral("e:a"))->sceneBoundingRect();
    // The next move needs a strip of card below the node; without it the pointer would still be on
    // the node and the check would prove nothing.
    ASSERT_GT(card.bottom(), node.bottom() + 10);
    // Halfway between the two lower edges: with the node ending at 100 and the card at 160 this is
    // 130, on the card but 30 below the node.
    QTest::mouseMove(vp, map.plane()->mapFromScene(QPointF(node.center().x(), (node.bottom() + card.bottom()) / 2)));
    EXPECT_TRUE(map.node(QStringLiteral("e:a"))->boardCard()) << "leaving the node for its own card ended the hover";
    // Empty space: no node is a widget.
    QTest::mouseMove(vp, map.plane()->mapFromScene(QPointF(20, 20)));
    EXPECT_EQ(widgetsInScene(map), 0);
    EXPECT_FALSE(map.state()._hover.has_value());
}

// The same press and release is a drag or a tap depending on how far the pointer moved between
// them.
TEST_F(MmNodeItems, APressOnAPaintedNodeTapsItOrDragsItsBranch) {
    RsMindMap map(mmParams(events()));
    open(map);
    QWidget* vp = map.plane()->viewport();
    // A drag of four pixels or more moves the branch: the category and its events.
    const QPointF cat = map.state()._pos.value(QStringLiteral("c:t"));
    const QPointF ev = map.state()._pos.value(QStringLiteral("e:b"));
    const QPoint at = onView(map, QStringLiteral("c:t"));
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(vp, at + QPoint(30, 20));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, at + QPoint(30, 20));
    // Lets work posted during the release run before the new positions are read.
    QApplication::processEvents();
    // The pointer moves in viewport pixels and the nodes in scene units, hence the division: at a
    // scale of 0.5 the 30 pixels are 60 units.
    const double s = map.state()._scale();
    EXPECT_NEAR(map.state()._pos.value(QStringLiteral("c:t")).x(), cat.x() + 30 / s, 1e-6);
    EXPECT_NEAR(map.state()._pos.value(QStringLiteral("e:b")).y(), ev.y() + 20 / s, 1e-6);
    // The item's origin lies 95 left of and 27 above the position in the state, so a state
    // position of (500, 300) puts the item at (405, 273).
    EXPECT_EQ(map.node(QStringLiteral("c:t"))->pos(), map.state()._pos.value(QStringLiteral("c:t")) - QPointF(95, 27));
    EXPECT_TRUE(map.state().isFacetOpen(QStringLiteral("t"), QStringLiteral("e"))) << "the drag also tapped";
    // A press and release in place taps it, once the event is over: the facet closes.
    const QPoint again = onView(map, QStringLiteral("c:t"));
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, again);
    // A move of (2, 1) stays under the four pixels that start a drag, so a slightly shaky click is
    // still a tap.
    QTest::mouseMove(vp, again + QPoint(2, 1));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, again + QPoint(2, 1));
    QTRY_VERIFY_WITH_TIMEOUT(!map.state().isFacetOpen(QStringLiteral("t"), QStringLiteral("e")), 15000);
}

// Reads the map as a screen reader would, through the children of its accessible interface, then
// acts on nodes by the tool's press and by Enter.
TEST_F(MmNodeItems, AssistiveToolsReadEveryNodeAndTheKeyboardTapsTheFocusedOne) {
    RsMindMapParams p = mmParams(events());
    QStringList opened;
    p.onOpen = [&opened](const std::shared_ptr<ResearchEvent>& e) { opened.append(e->id); };
    RsMindMap map(std::move(p));
    open(map);
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&map);
    ASSERT_TRUE(root);
    QHash<QString, QAccessibleInterface*> byName;
    // Keyed by name, so two nodes of one name would leave a single entry; a child that returns no
    // interface is skipped.
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* c = root->child(i)) byName.insert(c->text(QAccessible::Name), c);
    // Every node, by what it shows.
    for (MmNodeItem* node : map.nodesInOrder()) EXPECT_TRUE(byName.contains(node->name())) << node->key().toStdString();
    ASSERT_TRUE(byName.contains(QStringLiteral("Title of b")));
    QAccessibleInterface* b = byName.value(QStringLiteral("Title of b"));
    EXPECT_EQ(b->text(QAccessible::Description), QStringLiteral("1844"));
    EXPECT_EQ(b->rect(), map.node(QStringLiteral("e:b"))->onScreen());
    // A tool finds its way by index and by screen point, and both must lead back to the very same
    // interface object.
    EXPECT_EQ(root->child(root->indexOfChild(b)), b);
    EXPECT_EQ(root->childAt(b->rect().center().x(), b->rect().center().y()), b);
    // A press from the tool opens the event, as a tap does.
    auto* action = b->actionInterface();
    ASSERT_TRUE(action);
    action->doAction(QAccessibleActionInterface::pressAction());
    // The opening comes after the press has returned, so the list is polled rather than read at
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(opened, QStringList{QStringLiteral("b")}, 15000);
    // The keyboard: the focused node says so, and Enter taps it.
    map.activateWindow();
    // A scene item has the focus only while its window is active and the view is focused, so the
    // order is window, view, item.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&map));
    map.plane()->setFocus();
    map.plane()->scene()->setFocusItem(map.node(QStringLiteral("e:a")));
    ASSERT_TRUE(map.node(QStringLiteral("e:a"))->hasFocus());
    EXPECT_TRUE(byName.value(map.node(QStringLiteral("e:a"))->name())->state().focused);
    EXPECT_FALSE(b->state().focused);
    // The key goes to the view, which hands it to the scene's focused item.
    QTest::keyClick(map.plane(), Qt::Key_Return);
    // The whole list is compared, so a second opening of either event would fail here.
    QTRY_COMPARE_WITH_TIMEOUT(opened, (QStringList{QStringLiteral("b"), QStringLiteral("a")}), 15000);
    // A rebuild makes new items; the interface of a node that stays answers for the new one.
    map.build();
    EXPECT_TRUE(b->isValid());
    // The item is looked up again by key, as a pointer from before the build would mean the old
    // one.
    EXPECT_EQ(b->rect(), map.node(QStringLiteral("e:b"))->onScreen());
}

TEST_F(MmNodeItems, AZoomDrawsNoNodeOnTheUiThreadAndTheWorkersSharpenThemOnceItRests) {
    RsMindMap map(mmParams(events()));
    open(map);
    RsCardPictures& pictures = *map.cardPictures();
    QWidget* vp = map.plane()->viewport();
    const QPointF mid(vp->width() / 2.0, vp->height() / 2.0);
    // Opening the map may have painted some cards here already, so the checks below compare with
    // this count and not with zero.
    const int before = pictures.paintedHere();
    for (int step = 0; step < 5; ++step) {
        // Three steps in and two steps out leave the map at 1.18 times its first scale, unless a
        // limit steps in, so the pictures made at the first scale no longer fit.
        map.zoomAt(mid, step % 2 ? 1 / 1.18 : 1.18);
        // Without the grab no frame would be painted between the steps and the count could not
        // rise.
        vp->grab();
    }
    EXPECT_EQ(pictures.paintedHere(), before) << "a zoom step painted a node";
    const QImage standIns = vp->grab().toImage();
    mmCardPicturesIn(pictures);
    mmPicturesIn(*map.plane());
    const double scale = map.plane()->scale();
    // Just the part of the scene in the viewport is looked at; nodes out of sight need no picture
    // at this scale.
    const QRectF shown = map.plane()->mapToScene(vp->rect()).boundingRect();
    int inSight = 0;
    for (MmNodeItem* node : map.nodesInOrder())
        if (node->sceneBoundingRect().intersects(shown)) {
            ++inSight;
            EXPECT_TRUE(pictures.has(node->card()->key, scale)) << node->key().toStdString() << " has no picture at the scale shown";
        }
    // Keeps the loop from passing without having checked a node.
    EXPECT_GE(inSight, 3);
    EXPECT_NE(vp->grab().toImage(), standIns) << "the stand-ins stayed";
    // Read after the last grab, which shows that the sharp frame too was drawn from the workers'
    // pictures.
    EXPECT_EQ(pictures.paintedHere(), before);
}

// A card that paints a ring and counts the paintings on the UI thread.
RsCardPictures::CardPtr ringCard(size_t key, std::shared_ptr<std::atomic<int>> uiPaints) {
    auto card = std::make_shared<RsCardPictures::Card>();
    // The store knows a card by this key, so cards with the same key must draw the same.
    card->key = key;
    card->size = QSizeF(60, 40);
    const auto ground = [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(200, 40, 90), 3));
        p.setBrush(QColor(40, 160, 220, 160));
        p.drawEllipse(QRectF(4, 4, 52, 32));
    };
    // The paint function runs on workers too, hence the atomic count; holding the shared pointer
    // keeps the count alive as long as a card does.
    card->paint = [uiPaints, ground](QPainter& p) {
        if (QThread::currentThread() == qApp->thread()) ++*uiPaints;
        ground(p);
        // The diagonal line is what tells the whole card from its ground alone.
        p.drawLine(QPointF(4, 36), QPointF(56, 4));
    };
    card->ground = ground;
    return card;
}

TEST(MmCardPictures, AScaleWithoutAPictureShowsTheNearestUntilAWorkersIsIn) {
    auto uiPaints = std::make_shared<std::atomic<int>>(0);
    const RsCardPictures::CardPtr card = ringCard(7, uiPaints);
    // Room for the 60 by 40 card at each scale used here; at 1.7 it takes 102 by 68.
    const QSize px(120, 80);
    // This paints through the counted function, so each picture made to compare adds one to the
    // count.
    const auto direct = [&](double scale) { return mmOnWhite(px, [&](QPainter& p) { card->paint(p); }, scale); };
    RsCardPictures pictures;
    const auto drawn = [&](double scale) { return mmOnWhite(px, [&](QPainter& p) { pictures.draw(p, card); }, scale); };
    // The first frame paints the card here.
    EXPECT_EQ(mmDiffering(drawn(1.0), direct(1.0), 2), 0);
    EXPECT_EQ(*uiPaints, 2) << "the card's first frame and the picture to compare";
    // A new scale: the picture at 1 stands in, scaled, and a worker makes this one.
    const QImage standIn = drawn(1.7);
    EXPECT_GT(mmDiffering(standIn, direct(1.7), 2), 0);
    // Drawing at the new scale was enough to ask for the picture; no prepare() was needed.
    EXPECT_TRUE(pictures.pending());
    QSet<size_t> ready;
    QObject::connect(&pictures, &RsCardPictures::ready, [&ready](const QSet<size_t>& keys) { ready |= keys; });
    // Read after the comparison above, which has itself added a painting.
    const int painted = *uiPaints;
    mmCardPicturesIn(pictures);
    EXPECT_EQ(ready, QSet<size_t>{7}) << "no repaint was asked for the card that showed a stand-in";
    EXPECT_EQ(mmDiffering(drawn(1.7), direct(1.7), 2), 0);
    EXPECT_EQ(*uiPaints, painted + 1) << "only the picture to compare was painted here";
    // Another card drawing the same shares the pictures.
    const RsCardPictures::CardPtr same = ringCard(7, uiPaints);
    const int sharedBefore = *uiPaints;
    // Sharing goes by key and not by object: the new card finds the picture that the first frame
    // made at scale 1.
    mmOnWhite(px, [&](QPainter& p) { pictures.draw(p, same); }, 1.0);
    EXPECT_EQ(*uiPaints, sharedBefore);
    // Pictures asked for ahead are made on a worker and then only copied.
    const RsCardPictures::CardPtr other = ringCard(8, uiPaints);
    pictures.prepare({other}, 0.5);
    mmCardPicturesIn(pictures);
    // A picture belongs to a key and a scale together, so both are asked for.
    EXPECT_TRUE(pictures.has(8, 0.5));
    const int aheadBefore = *uiPaints;
    mmOnWhite(px, [&](QPainter& p) { pictures.draw(p, other); }, 0.5);
    EXPECT_EQ(*uiPaints, aheadBefore);
}

// While a gesture runs, a card with no picture at any scale draws its cheap ground, and the full
// painting is left to a worker.
TEST(MmCardPictures, DuringAGestureACardWithoutAPictureShowsItsGroundUntilAWorkersIsIn) {
    auto uiPaints = std::make_shared<std::atomic<int>>(0);
    const QSize px(120, 80);
    RsCardPictures pictures;
    const auto drawn = [&](const RsCardPictures::CardPtr& card, double scale) {
        return mmOnWhite(px, [&](QPainter& p) { pictures.draw(p, card); }, scale);
    };
    // Two keys, so that the second card still has no picture at all when the gesture ends.
    const RsCardPictures::CardPtr moving = ringCard(1, uiPaints), resting = ringCard(2, uiPaints);
    // Both images to compare are made before the count is read, because the whole one adds to it.
    const QImage ground = mmOnWhite(px, [&](QPainter& p) { moving->ground(p); }, 1.2);
    const QImage whole = mmOnWhite(px, [&](QPainter& p) { moving->paint(p); }, 1.2);
    const int before = *uiPaints;
    pictures.setGesture(true);
    QSet<size_t> ready;
    QObject::connect(&pictures, &RsCardPictures::ready, [&ready](const QSet<size_t>& keys) { ready |= keys; });
    // No tolerance here: the ground is drawn by the same calls as the image it is compared with.
    EXPECT_EQ(mmDiffering(drawn(moving, 1.2), ground, 0), 0) << "not its ground";
    EXPECT_EQ(*uiPaints, before) << "the card was painted during the gesture";
    EXPECT_EQ(pictures.paintedHere(), 0);
    mmCardPicturesIn(pictures);
    EXPECT_TRUE(ready.contains(1));
    // The gesture is still on, so it keeps cards from being painted here but not a worker's
    // picture from being shown.
    EXPECT_EQ(mmDiffering(drawn(moving, 1.2), whole, 2), 0);
    // At rest, a new card's first frame is painted whole at once.
    pictures.setGesture(false);
    // The image made from the other card serves here, since ringCard() draws the same whatever the
    // key.
    EXPECT_EQ(mmDiffering(drawn(resting, 1.2), whole, 2), 0);
    EXPECT_EQ(pictures.paintedHere(), 1);
}

TEST_F(MmNodeItems, AFocusFromTheKeyboardIsRingedAndOneFromThePointerIsNot) {
    RsMindMap map(mmParams(events()));
    open(map);
    map.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&map));
    MmNodeItem* node = map.node(QStringLiteral("c:u"));
    // Called for its scrolling alone; the returned point is not needed.
    onView(map, QStringLiteral("c:u"));
    map.plane()->setFocus();
    QWidget* vp = map.plane()->viewport();
    // Grabs just the node's rectangle, so that changes elsewhere on the plane do not count as a
    // ring.
    const auto shot = [&] {
        return vp->grab(map.plane()->mapFromScene(node->sceneBoundingRect()).boundingRect()).toImage();
    };
    const QImage plain = shot();
    struct Case {
        Qt::FocusReason reason;
        bool ringed;
    };
    for (const Case& c : {Case{Qt::TabFocusReason, true}, Case{Qt::MouseFocusReason, false}, Case{Qt::BacktabFocusReason, true}}) {
        SCOPED_TRACE(int(c.reason));
        map.plane()->scene()->setFocusItem(node, c.reason);
        ASSERT_TRUE(node->hasFocus());
        EXPECT_EQ(shot() != plain, c.ringed);
        // Each case must start without focus, as focusing an item that already has it would change
        // nothing.
        map.plane()->scene()->setFocusItem(nullptr);
        EXPECT_EQ(shot(), plain) << "the ring stayed once the focus went";
    }
}

TEST_F(MmNodeItems, ANewThemeRedrawsTheNodesOnItsGround) {
    RsMindMap map(mmParams(events()));
    open(map);
    const QPalette before = QApplication::palette();
    // The palette belongs to the whole application. The guard puts it back even when an ASSERT
    // leaves the test early.
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
    QPalette dark = before;
    dark.setColor(QPalette::Base, QColor(0x20, 0x24, 0x30));
    dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    // If the colours were equal from the start, the wait below would end before the theme had
    // changed anything.
    ASSERT_NE(map.node(QStringLiteral("e:b"))->look().base, dark.color(QPalette::Base));
    QApplication::setPalette(dark);
    // The node is looked up at each poll and may be null, since the change of theme can replace
    // the items.
    QTRY_VERIFY_WITH_TIMEOUT(map.node(QStringLiteral("e:b")) && map.node(QStringLiteral("e:b"))->look().base == dark.color(QPalette::Base), 15000);
    EXPECT_EQ(map.node(QStringLiteral("e:b"))->look().text, dark.color(QPalette::Text));
    // Its picture is the new one: the card's middle, below its texts, shows the new ground.
    MmNodeItem* node = map.node(QStringLiteral("e:b"));
    const QImage shown = mmOnWhite(node->look().size.toSize(), [&](QPainter& p) { map.cardPictures()->draw(p, node->card()); }, 1.0);
    // The sample lies 20 from the right edge and 12 from the lower one: on a node of 190 by 60
    // that is (170, 48).
    EXPECT_EQ(shown.pixelColor(int(node->look().size.width()) - 20, int(node->look().size.height()) - 12), dark.color(QPalette::Base));
}

TEST_F(MmNodeItems, APanIsAGestureUntilItRestsAndABuildIsNot) {
    RsMindMap map(mmParams(events()));
    open(map);
    RsCardPictures& pictures = *map.cardPictures();
    // Opening the map may count as a gesture itself, so the test starts once that has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!pictures.gesture(), 15000);
    // The plane comes back from the orbit at the size the map took meanwhile.
    map.state()._orbit = true;
    map.build();
    map.resize(1000, 700);
    map.state()._orbit = false;
    map.build();
    EXPECT_FALSE(pictures.gesture()) << "the build's own placing of the view";
    QScrollBar* bar = map.plane()->horizontalScrollBar();
    // A scroll bar clamps its value and reports nothing when it stays the same, so there must be
    // room left to scroll.
    bar->setValue(bar->value() + 40);
    EXPECT_TRUE(pictures.gesture());
    QTRY_VERIFY_WITH_TIMEOUT(!pictures.gesture(), 15000);
    // A zoom is one too.
    map.zoomAt(QPointF(200, 200), 1.18);
    EXPECT_TRUE(pictures.gesture());
    QTRY_VERIFY_WITH_TIMEOUT(!pictures.gesture(), 15000);
}

} // namespace
} // namespace zelvora::test
