/*
 * Checks the topic map of the reflection screen, first as plain geometry and then as live widgets.
 * The geometry tests call the layout, lamp and line width functions directly and need no screen.
 * The ReflectMap tests store topics and links through reflectTags() first, then open the screen
 * and look its widgets up by object name. Clicks, dialogs and reloads finish through the event
 * loop, so their results are awaited with a timeout before they are compared. The documents that a
 * tap leads to are read from the fixture's opened list and from agendaDocRepository().
 */
#include "records/reflection/reflection_fixture.h"
#include "services/records/reflection_tag_service.h"
#include "support/qtry.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/records/reflection/spiritual_reflection_screen.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <QScrollArea>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Compares each axis on its own with a tolerance of 0.01, since the points come from floating
// point circle arithmetic. The text in what tells which point failed.
void expectNear(const QPointF& got, const QPointF& want, const char* what) {
    EXPECT_NEAR(got.x(), want.x(), 0.01) << what;
    EXPECT_NEAR(got.y(), want.y(), 0.01) << what;
}

TEST(ReflectMapLayout, HeightRadiusAndNodesOnTheCircle) {
    struct Case {
        int width;
        int height;
        double radius;
    };
    // The widths 699 and 700 sit on either side of the switch from height 360 to 440. The radius
    // is 46 less than half the height: 180 - 46 = 134 and 220 - 46 = 174. At width 100 it is held
    // at 60, although half the width is only 50.
    const Case cases[] = {{500, 360, 134}, {800, 440, 174}, {699, 360, 134}, {700, 440, 174}, {100, 360, 60}};
    for (const Case& c : cases) {
        const ReflectMapLayout l = ReflectMapLayout::of(c.width, 4);
        EXPECT_EQ(l.height, c.height) << c.width;
        EXPECT_DOUBLE_EQ(l.radius, c.radius) << c.width;
        // Stops the test here on a wrong count, because the lines below index the nodes directly.
        ASSERT_EQ(l.nodes.size(), 4);
        const QPointF C = l.centre;
        const double R = l.radius;
        expectNear(l.nodes[0], C + QPointF(0, -R), "top");
        expectNear(l.nodes[1], C + QPointF(R, 0), "right");
        expectNear(l.nodes[2], C + QPointF(0, R), "bottom");
        expectNear(l.nodes[3], C + QPointF(-R, 0), "left");
    }
    // The centre is (250, 180) at this width, so a single node lands at y 46, the same spot as the
    // first of four.
    const ReflectMapLayout one = ReflectMapLayout::of(500, 1);
    expectNear(one.nodes[0], QPointF(250, 180 - 134), "one topic straight above");
}

// Screen coordinates grow downwards, so a negative y offset means above the hub. The line between
// opposite topics runs through the centre, where the hub would cover the lamp, so the lamp is
// expected 78 to the side.
TEST(ReflectMapLamp, OppositeTopicsMoveTheLampBesideTheHubAndNeighboursTowardsIt) {
    const ReflectMapLayout l = ReflectMapLayout::of(500, 4);
    const QPointF C = l.centre;
    const auto& n = l.nodes;
    expectNear(_lampAt(n[0], n[2], C), C + QPointF(-78, 0), "top and bottom: 78 left");
    expectNear(_lampAt(n[1], n[3], C), C + QPointF(0, -78), "right and left: 78 above");
    // The midpoint of top and right is (67, -67) from the centre, about 94.8 away. Pulling it 18%
    // inwards gives about (54.9, -54.9), still about 77.7 from the centre.
    const QPointF m = (n[0] + n[1]) / 2;
    expectNear(_lampAt(n[0], n[1], C), m + 0.18 * (C - m), "neighbours at R 134");
    // A small circle: the neighbours' chord passes within 60 of the centre.
    const QPointF c2(0, 0);
    // With radius 80 the midpoint is (40, -40), about 56.6 from the centre and so under 60. The
    // lamp is then expected at distance 78 instead of being pulled further in.
    const double r = 80;
    const QPointF top(0, -r), right(r, 0);
    const QPointF lamp = _lampAt(top, right, c2);
    EXPECT_NEAR(std::hypot(lamp.x(), lamp.y()), 78, 0.01);
    // Two equal points give no direction to move the lamp along, so the centre itself has to come
    // back rather than a result of dividing by zero.
    expectNear(_lampAt(c2, c2, c2), c2, "a chord of length 0 leaves the lamp on the centre");
}

TEST(ReflectMapPainter, LineWidthGrowsUpToFourSharedItems) {
    // The width is 1.5 plus one for each shared item, and the count stops mattering at four: 4 and
    // 9 both give 5.5.
    const std::pair<int, double> cases[] = {{0, 1.5}, {1, 2.5}, {3, 4.5}, {4, 5.5}, {9, 5.5}};
    for (const auto& [shared, width] : cases)
        EXPECT_DOUBLE_EQ(MapPainter::lineWidth(shared), width) << shared;
}

class ReflectMap : public ReflectionScreenFixture {
  protected:
    // Collects the lamps that show within the screen. Hidden ones can still be children of it, so
    // a bare findChildren would count too many.
    QList<QToolButton*> lamps() const {
        QList<QToolButton*> out;
        for (auto* b : screen->findChildren<QToolButton*>(QStringLiteral("reflectLamp")))
            if (b->isVisibleTo(screen)) out << b;
        return out;
    }
    // True when at least one widget of that name shows within the screen; several widgets may
    // share a name.
    bool has(const QString& name) const {
        for (QWidget* w : screen->findChildren<QWidget*>(name))
            if (w->isVisibleTo(screen)) return true;
        return false;
    }
    // Returns the id of the new topic, which is what setTags, setPair and pairKey take, not its
    // name.
    QString add(const char* name) { return reflectTags().add(QString::fromUtf8(name)).id; }

};

TEST_F(ReflectMap, FewTopicsDrawNodesAndOnlyLinkedPairsGetALamp) {
    struct Case {
        int topics;
        bool linkFirstTwo;
        bool connect;
        int nodes;
        int lampCount;
    };
    // Two topics without a shared item get the connect button but no lamp; one shared item adds
    // the lamp and keeps the button. With fewer than two topics there is no pair, so neither is
    // expected.
    const Case cases[] = {
        {0, false, false, 0, 0},
        {1, false, false, 1, 0},
        {2, false, true, 2, 0},
        {2, true, true, 2, 1},
    };
    for (const Case& c : cases) {
        clearTopics();
        QStringList ids;
        for (int i = 0; i < c.topics; ++i)
            ids << add(i == 0 ? "first" : "second");
        if (c.linkFirstTwo) reflectTags().setTags(QStringLiteral("gem:x"), ids);
        open(532);
        EXPECT_EQ(has(QStringLiteral("reflectMapEmpty")), c.topics == 0) << c.topics;
        EXPECT_EQ(has(QStringLiteral("reflectMapConnect")), c.connect) << c.topics;
        int nodes = 0;
        for (QWidget* w : screen->findChildren<QWidget*>(QStringLiteral("reflectMapNode")))
            nodes += w->isVisibleTo(screen);
        EXPECT_EQ(nodes, c.nodes) << c.topics;
        EXPECT_EQ(lamps().size(), c.lampCount) << c.topics;
        // Each case needs a screen built from its own topics. The pointer is cleared so that
        // nothing reaches the deleted screen through it before the next open().
        delete screen;
        screen = nullptr;
    }
}

TEST_F(ReflectMap, TheLampOfTwoOppositeTopicsSitsLeftOfTheHub) {
    const QString a = add("a");
    const QString b = add("b");
    reflectTags().setTags(QStringLiteral("gem:x"), {a, b});
    open(532);
    QWidget* area = nullptr;
    // The positions below mean something only after the layout has given the area its final size,
    // so the wait compares it with the content width of the list's viewport and the height 360.
    QTRY_VERIFY_WITH_TIMEOUT((area = screen->findChild<QWidget*>(QStringLiteral("reflectMapArea"))) &&
                                 area->size() == QSize(SpiritualReflectionScreen::contentWidth(
                                                           screen->findChild<QScrollArea*>(QStringLiteral("reflectionList"))->viewport()->width()), 360),
                             10000);
    const int w = area->width();
    ASSERT_EQ(lamps().size(), 1);
    // The layout speaks of the lamp's middle while geometry() gives its top left corner, hence the
    // 16 added on both axes.
    const QPointF lamp = QPointF(lamps()[0]->geometry().topLeft()) + QPointF(16, 16);
    EXPECT_NEAR(lamp.x(), w / 2.0 - 78, 0.5);
    EXPECT_NEAR(lamp.y(), 180, 0.5);
    auto* hub = screen->findChild<QWidget*>(QStringLiteral("reflectMapHub"));
    ASSERT_TRUE(hub);
    // The hub is a square of 88 around (w / 2, 180). The cast cuts off the half pixel of an odd
    // width: 501 gives 206.5 and so 206.
    EXPECT_EQ(hub->geometry(), QRect(int(w / 2.0 - 44), 180 - 44, 88, 88));
}

TEST_F(ReflectMap, APairMemoIsMadeOnceAndAnEmptyMemoHidesTheNote) {
    const QString a = add("Hope");
    const QString b = add("Joy");
    // The memo starts as text kept with the pair, with no document behind it. The last argument
    // marks the link as made by hand, which gives the pair a lamp without any shared item.
    reflectTags().setPair(a, b, QStringLiteral("old note"), std::nullopt, true);
    open(532);
    EXPECT_EQ(screen->_pairText(a, b), QStringLiteral("old note"));
    ASSERT_EQ(lamps().size(), 1);
    EXPECT_TRUE(lamps()[0]->property("hasText").toBool());
    EXPECT_TRUE(has(QStringLiteral("reflectMemoRow")));

    // Holding the editor lets the second click come while the first opening is still unfinished,
    // the moment at which a second document could be made by mistake.
    holdEditor = true;
    QTest::mouseClick(lamps()[0], Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 10000);
    ASSERT_EQ(lamps().size(), 1);
    QTest::mouseClick(lamps()[0], Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 2, 10000);
    EXPECT_EQ(opened[0].id, opened[1].id);
    EXPECT_EQ(agendaDocRepository().byKind(QStringLiteral("writing")).size(), 1);
    EXPECT_EQ(opened[0].title, QStringLiteral("Lamp · Hope ↔ Joy"));
    // Both sides are parsed, so spacing does not matter, but the newline that closes the insert
    // does.
    EXPECT_EQ(Json::parse(opened[0].deltaKo.toStdString()), Json::parse(R"([{"insert":"old note\n"}])"));
    const QStringList both = reflectTags().tagsOf(QStringLiteral("w:") + opened[0].id);
    EXPECT_EQ(both, (QStringList{a, b}));
    holdEditor = false;
    Q_EMIT editorGate.changed();
    Q_EMIT editorGate.changed();
    QTRY_VERIFY_WITH_TIMEOUT(screen->_data.writingDocs.contains(opened[0].id) && !screen->_loadBusy(), 10000);
    // The memo's text now comes from its document.
    EXPECT_EQ(screen->_pairText(a, b), QStringLiteral("old note"));

    // The document stays and only its text goes. An empty document must win over the text once
    // stored with the pair, or "old note" would come back.
    AgendaDoc emptied = opened[0];
    emptied.deltaKo = QString();
    agendaDocRepository().upsert(emptied);
    (void)screen->_load(true);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->_loadBusy() && screen->_pairText(a, b).isEmpty(), 10000);
    EXPECT_FALSE(has(QStringLiteral("reflectMemoRow")));
    ASSERT_EQ(lamps().size(), 1); // manual, and sharing the memo
    EXPECT_FALSE(lamps()[0]->property("hasText").toBool());
}

TEST_F(ReflectMap, OnlyAHandMadeLinkIsCutAndOnlyAfterYes) {
    const QString a = add("a");
    const QString b = add("b");
    const QString c = add("c");
    reflectTags().setTags(QStringLiteral("gem:x"), {a, b});
    reflectTags().setPair(a, c, std::nullopt, std::nullopt, true);
    open(532);
    // Shared items only: nothing to ask.
    bool done = false;
    // No event loop runs between this call and the check of done, so the cut of a pair with only
    // shared items has to end at once, without waiting for an answer.
    QCoro::connect(screen->_pairCut(a, b), screen, [&done] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(screen->findChild<QDialog*>(QStringLiteral("reflectAskCut")), nullptr);

    // The refusal comes first because it leaves the pair in place for the second pass, which then
    // cuts it.
    for (const bool yes : {false, true}) {
        done = false;
        QCoro::connect(screen->_pairCut(a, c), screen, [&done] { done = true; });
        QDialog* d = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // A dialog answered in the first pass may still be a child of the screen, so just
                // a visible one counts.
                for (QDialog* x : screen->findChildren<QDialog*>(QStringLiteral("reflectAskCut")))
                    if (x->isVisible()) d = x;
                return d != nullptr;
            },
            10000));
        if (yes)
            d->accept();
        else
            d->reject();
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        EXPECT_EQ(reflectTags().pairs().contains(ReflectionTagService::pairKey(a, c)), !yes);
    }
}

TEST_F(ReflectMap, TheConnectSheetKeepsTheLastTwoPicksAndConnectsByHand) {
    const QString a = add("a");
    const QString b = add("b");
    const QString c = add("c");
    open(532);
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("reflectMapConnect")), Qt::LeftButton);
    QWidget* sheet = nullptr;
    // The sheet is searched from the window, not from the screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = screen->window()->findChild<QWidget*>(QStringLiteral("reflectConnectSheet"))) != nullptr; }, 10000));
    auto pick = [&](const QString& id) {
        for (QPushButton* p : sheet->findChildren<QPushButton*>(QStringLiteral("reflectPick")))
            if (p->property("tagId").toString() == id) QTest::mouseClick(p, Qt::LeftButton);
    };
    auto picked = [&] {
        QStringList out;
        for (QPushButton* p : sheet->findChildren<QPushButton*>(QStringLiteral("reflectPick")))
            if (p->property("picked").toBool()) out << p->property("tagId").toString();
        return out;
    };
    auto* ok = sheet->findChild<QPushButton*>(QStringLiteral("reflectConnectOk"));
    ASSERT_TRUE(ok);
    pick(a);
    EXPECT_FALSE(ok->isEnabled());
    pick(b);
    EXPECT_TRUE(ok->isEnabled());
    pick(c); // drops a
    EXPECT_EQ(picked(), (QStringList{b, c}));
    // The picks go a, then a and b, then b and c, then c alone, and the next line makes them c and
    // a. The title below follows that order, although topic a was created first.
    pick(b); // unpicks
    EXPECT_FALSE(ok->isEnabled());
    pick(a);
    EXPECT_TRUE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 10000);
    const auto pair = reflectTags().pairs().value(ReflectionTagService::pairKey(c, a));
    EXPECT_EQ(pair.value("manual", false), true);
    // Titled in pick order.
    EXPECT_EQ(opened[0].title, QStringLiteral("Lamp · c ↔ a"));
}

// jq reads what the dashboard stores and every delta it makes.
TEST_F(ReflectMap, JqAcceptsTheStoredTopicsAndTheDeltasMade) {
    if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty()) GTEST_SKIP() << "no jq on this machine";
    // The names and the memo carry what JSON text must escape or pass through intact: quotes, a
    // line break, a backslash, a tab, Korean letters and the line separator U+2028.
    const QString a = add("a \"quoted\" & <b>");
    const QString b = add("줄\n바꿈");
    reflectTags().setPair(a, b, QStringLiteral("memo \u2028 with \\ and \t"), std::nullopt, true);
    open();
    QTest::mouseClick(lamps().value(0), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->_loadBusy(), 10000);
    QStringList texts{shared().get(QStringLiteral("reflect_tags_v1")).value_or(QString())};
    for (const AgendaDoc& d : agendaDocRepository().byKind(QStringLiteral("writing")))
        if (!d.deltaKo.isEmpty()) texts << d.deltaKo;
    // One text is the stored topic list, the other the memo document made by the click. A missing
    // delta would otherwise leave the loop with less to check and still pass.
    ASSERT_EQ(texts.size(), 2);
    for (const QString& t : texts) {
        QProcess jq;
        // With -e, jq also reports failure when it prints nothing or the last value is null or
        // false, so an empty text does not pass.
        jq.start(QStringLiteral("jq"), {QStringLiteral("-e"), QStringLiteral(".")});
        ASSERT_TRUE(jq.waitForStarted(10000));
        jq.write(t.toUtf8());
        // jq reads until its input ends. Without closing the channel it would keep waiting and
        // waitForFinished would run into its timeout.
        jq.closeWriteChannel();
        ASSERT_TRUE(jq.waitForFinished(30000));
        EXPECT_EQ(jq.exitCode(), 0) << t.toStdString() << jq.readAllStandardError().toStdString();
    }
}

} // namespace
} // namespace zelvora::test
