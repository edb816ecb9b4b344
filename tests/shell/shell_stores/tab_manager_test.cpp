/*
 * Exercises a list of tabs: opening, activating and closing them, and how a single tab is copied
 * and printed. Each manager test builds its own TabManager, through openTab or from ready-made
 * tabs, and checks ids, lifecycles and times along with the number of changed signals. When
 * activity moves, the tab that gains it becomes active and the others end up frozen.
 */
#include "services/shell/tab_manager.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <QDateTime>

namespace zelvora {
namespace {

// Gives the lifecycle names in tab order, so one comparison covers both the length of the list and
// the state of each tab.
QStringList lifecycles(const TabManager& m) {
    QStringList out;
    for (const TabItem& t : m.tabs())
        out << tabLifecycleName(t.lifecycle);
    return out;
}

TEST(TabManager, OpeningAgainReturnsTheOpenResearchTabUnchanged) {
    TabManager m;
    QSignalSpy spy(&m, &TabManager::changed);
    const TabItem first = m.openTab(QStringLiteral("Deep Research"));
    const TabItem again = m.openTab(QStringLiteral("Other title"));
    EXPECT_EQ(first.id, QStringLiteral("research#1"));
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.title, QStringLiteral("Deep Research"));
    EXPECT_EQ(again.kind, QStringLiteral("research"));
    EXPECT_TRUE(again.params.isEmpty());
    EXPECT_FALSE(again.pinned);
    EXPECT_EQ(m.tabs().size(), 1);
    // Reuse notifies as well: one signal for the tab that was made and one for the second call,
    // although the list keeps its single entry.
    EXPECT_EQ(spy.count(), 2);
    ASSERT_TRUE(m.activeTab());
    EXPECT_EQ(m.activeTab()->id, first.id);
}

TEST(TabManager, IdsAreNeverReused) {
    TabManager m;
    const TabItem a = m.openTab(QStringLiteral("A"));
    m.close(a.id);
    // The number in the id moves on even though the list is empty again, so an old research#1 held
    // elsewhere cannot point at the new tab.
    const TabItem b = m.openTab(QStringLiteral("B"));
    EXPECT_EQ(b.id, QStringLiteral("research#2"));
    EXPECT_EQ(m.indexOfId(a.id), -1);
    EXPECT_EQ(m.indexOfId(b.id), 0);
}

// Setting lastActiveAt back by whole minutes means that a touch by the manager gives a clearly
// later time.
TabItem makeTab(const QString& id, TabLifecycle lifecycle, int minutesAgo) {
    TabItem t;
    t.id = id;
    t.kind = QStringLiteral("research");
    t.title = id;
    t.lifecycle = lifecycle;
    t.lastActiveAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    return t;
}

// A, B, C with the given one active and the others frozen.
void layOutThree(TabManager& m, const QString& active) {
    QList<TabItem> tabs;
    // Ages count down, so A was last active three minutes ago, B two and C one, whichever tab is
    // the active one.
    int age = 3;
    for (const QString& id : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
        tabs << makeTab(id, id == active ? TabLifecycle::active : TabLifecycle::frozen, age--);
    // The active id is passed separately from the lifecycles, so both are derived from the same
    // argument to keep them in agreement.
    m.setTabsForTests(tabs, active);
}

TEST(TabManager, ClosingMovesActivityToTheRightHandNeighbourOrTheNewLast) {
    struct Case {
        QString active;
        QString closed;
        QString wantActive;
        QStringList wantLifecycles;
    };
    const QString act = QStringLiteral("active"), fro = QStringLiteral("frozen");
    // The successor is the tab that slides into the closed position. Closing active A at index 0
    // brings B there. Closing active C at index 2 leaves that index empty, so the new last tab, B,
    // takes over. Closing A while C is active moves no activity.
    const Case cases[] = {
        {QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("B"), {fro, act}},
        {QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("C"), {fro, act}},
        {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B"), {act, fro}},
        {QStringLiteral("B"), QStringLiteral("B"), QStringLiteral("C"), {fro, act}},
    };
    for (const Case& c : cases) {
        TabManager m;
        layOutThree(m, c.active);
        QSignalSpy spy(&m, &TabManager::changed);
        m.close(c.closed);
        const QString label = c.active + QStringLiteral(" active, close ") + c.closed;
        // Stops the test when no tab is active, since the next line dereferences the result.
        ASSERT_TRUE(m.activeTab()) << label.toStdString();
        EXPECT_EQ(m.activeTab()->id, c.wantActive) << label.toStdString();
        EXPECT_EQ(lifecycles(m), c.wantLifecycles) << label.toStdString();
        EXPECT_EQ(m.indexOfId(c.closed), -1);
        // Removing the tab and handing over its activity are announced as one change, not two.
        EXPECT_EQ(spy.count(), 1);
    }
}

TEST(TabManager, ClosingTheActiveTabTouchesItsSuccessor) {
    TabManager m;
    layOutThree(m, QStringLiteral("A"));
    // B's time lies two minutes back, so the strict comparison below holds without a pause.
    const QDateTime before = m.tabs().at(1).lastActiveAt;
    m.close(QStringLiteral("A"));
    EXPECT_GT(m.activeTab()->lastActiveAt, before);
}

TEST(TabManager, ActivateFreezesEveryOtherTab) {
    TabManager m;
    // B starts warm to show that activating A freezes a tab that was neither active nor frozen
    // before.
    QList<TabItem> tabs{makeTab(QStringLiteral("A"), TabLifecycle::frozen, 3),
                        makeTab(QStringLiteral("B"), TabLifecycle::warm, 2),
                        makeTab(QStringLiteral("C"), TabLifecycle::active, 1)};
    m.setTabsForTests(tabs, QStringLiteral("C"));
    QSignalSpy spy(&m, &TabManager::changed);
    m.activate(QStringLiteral("A"));
    EXPECT_EQ(lifecycles(m),
              (QStringList{QStringLiteral("active"), QStringLiteral("frozen"), QStringLiteral("frozen")}));
    EXPECT_EQ(m.activeTab()->id, QStringLiteral("A"));
    EXPECT_EQ(spy.count(), 1);
    // The rule keeps the times of the tabs it freezes.
    EXPECT_EQ(m.tabs().at(2).lastActiveAt, tabs.at(2).lastActiveAt);
}

TEST(TabManager, OpeningWithOtherTabsOpenReusesTheFirstResearchTab) {
    TabManager m;
    layOutThree(m, QStringLiteral("C"));
    // All three tabs are of kind research, so the first one, A, is picked over C and becomes
    // active, although C was active until now.
    const TabItem shown = m.openTab(QStringLiteral("New"));
    EXPECT_EQ(shown.id, QStringLiteral("A"));
    EXPECT_EQ(m.tabs().size(), 3);
    EXPECT_EQ(lifecycles(m),
              (QStringList{QStringLiteral("active"), QStringLiteral("frozen"), QStringLiteral("frozen")}));
}

TEST(TabManager, ClosingTheOnlyTabLeavesNoActiveTab) {
    TabManager m;
    const TabItem a = m.openTab(QStringLiteral("A"));
    // The spy is attached after the tab is opened, so it counts the close alone.
    QSignalSpy spy(&m, &TabManager::changed);
    m.close(a.id);
    EXPECT_TRUE(m.tabs().isEmpty());
    EXPECT_FALSE(m.activeTab());
    EXPECT_FALSE(m.activeId());
    EXPECT_EQ(spy.count(), 1);
}

TEST(TabManager, UnknownIdsChangeNothingAndDoNotNotify) {
    TabManager m;
    const TabItem a = m.openTab(QStringLiteral("A"));
    QSignalSpy spy(&m, &TabManager::changed);
    m.activate(QStringLiteral("research#9"));
    m.close(QStringLiteral("research#9"));
    // An empty id is handled like an unknown one: no tab is closed and no signal goes out.
    m.close(QString());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(m.tabs().size(), 1);
    EXPECT_EQ(m.activeTab()->id, a.id);
}

TEST(TabManager, ActivateTouchesTheTab) {
    TabManager m;
    const TabItem a = m.openTab(QStringLiteral("A"));
    // The times are compared strictly and QDateTime counts in milliseconds, so without a pause
    // both could be equal.
    QTest::qWait(5);
    m.activate(a.id);
    EXPECT_GT(m.activeTab()->lastActiveAt, a.lastActiveAt);
    EXPECT_EQ(lifecycles(m), QStringList{QStringLiteral("active")});
}

TEST(TabItem, CopyWithKeepsIdentityAndChangesLifecycleAndTime) {
    TabItem t;
    t.id = QStringLiteral("research#4");
    t.kind = QStringLiteral("research");
    t.title = QStringLiteral("T");
    t.lastActiveAt = QDateTime(QDate(2025, 3, 7), QTime(9, 5));
    // Without a time argument the copy keeps lastActiveAt; the last check passes one and sees it
    // replaced.
    const TabItem frozen = t.copyWith(TabLifecycle::frozen);
    EXPECT_EQ(frozen.lifecycle, TabLifecycle::frozen);
    EXPECT_EQ(frozen.lastActiveAt, t.lastActiveAt);
    EXPECT_EQ(frozen.id, t.id);
    EXPECT_EQ(frozen.title, t.title);
    const QDateTime later = t.lastActiveAt.addSecs(60);
    EXPECT_EQ(t.copyWith(TabLifecycle::warm, later).lastActiveAt, later);
}

TEST(TabItem, JsonAndTextForms) {
    TabItem t;
    t.id = QStringLiteral("research#2");
    t.kind = QStringLiteral("research");
    t.title = QStringLiteral("심층 연구");
    t.lifecycle = TabLifecycle::frozen;
    t.lastActiveAt = QDateTime(QDate(2025, 3, 7), QTime(9, 5, 1, 250));
    EXPECT_EQ(t.toJson().dump(),
              "{\"id\":\"research#2\",\"kind\":\"research\",\"title\":\"\xEC\x8B\xAC\xEC\xB8\xB5 "
              "\xEC\x97\xB0\xEA\xB5\xAC\",\"params\":{},\"pinned\":false,\"lifecycle\":\"frozen\","
              "\"lastActiveAt\":\"2025-03-07T09:05:01.250000\"}");
    // The text form is shorter than the JSON: it leaves out params, pinned and the time.
    EXPECT_EQ(t.toString(),
              QStringLiteral("TabItem(research#2, kind=research, \"심층 연구\", TabLifecycle.frozen)"));
}

} // namespace
} // namespace zelvora
