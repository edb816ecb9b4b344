/*
 * Exercises the side dock as an ordered list of slot and key pairs, then the talk panel that
 * registers itself there. The dock test reads the order and counts change signals; the panel test
 * goes from showRevTalk through the stored builder to a real panel whose close button empties the
 * dock again. The width test drives the sheet width through the preferences.
 */
#include "analysis_fixture.h"

#include "ui/reader/rev_dock_ctl.h"
#include "ui/reader/rev_talk_panel.h"

#include <QAbstractButton>

namespace zelvora::test {
namespace {

using Dock = AnalysisFixture;

QStringList docked(const RevDockCtl& dock) {
    QStringList out;
    for (const RevDockCtl::Item& item : dock.items())
        out << item.slot + u'=' + item.key;
    return out;
}

TEST_F(Dock, TheTalkStaysLastAndOneSlotHoldsOnePanel) {
    RevDockCtl dock;
    QSignalSpy changed(&dock, &RevDockCtl::changed);
    // The builder may return null here because this test never builds a panel.
    const auto none = [] { return static_cast<QWidget*>(nullptr); };
    dock.open(QStringLiteral("hist"), QStringLiteral("h1"), none);
    dock.open(QStringLiteral("talk"), QStringLiteral("t1"), none);
    dock.open(QStringLiteral("hist"), QStringLiteral("h2"), none);
    EXPECT_EQ(docked(dock), (QStringList{"hist=h2", "talk=t1"}));
    dock.open(QStringLiteral("talk"), QStringLiteral("t1"), none);
    EXPECT_EQ(docked(dock), (QStringList{"hist=h2", "talk=t1"}));
    // Four opens give four signals: replacing h1 by h2 and reopening t1 both count, while closing
    // the empty slot below adds none.
    EXPECT_EQ(changed.count(), 4);
    dock.close(QStringLiteral("notes"));
    EXPECT_EQ(changed.count(), 4);
    dock.close(QStringLiteral("hist"));
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(docked(dock), (QStringList{"talk=t1"}));
}

TEST_F(Dock, ShowRevTalkDocksUnderItsRoomKeyAndItsCloseButtonUndocks) {
    RevDockCtl dock;
    QWidget page;
    RevTalkOptions options;
    options.dock = &dock;
    auto task = showRevTalk(&page, p1, options);
    ASSERT_EQ(dock.items().size(), 1);
    EXPECT_EQ(dock.items().first().key, QStringLiteral("talk:%1:cell:-1").arg(p1));
    options.initial = QStringLiteral("q");
    // The initial text is part of the key, so the same paragraph with a prefilled question gets
    // another key.
    EXPECT_NE(RevTalkPanel::keyOf(p1, options), dock.items().first().key);
    std::unique_ptr<QWidget> panel(dock.items().first().build());
    auto* talk = qobject_cast<RevTalkPanel*>(panel.get());
    ASSERT_TRUE(talk);
    QTest::mouseClick(talk->findChild<QAbstractButton*>(QStringLiteral("talkClose")), Qt::LeftButton);
    EXPECT_TRUE(dock.items().isEmpty());
}

TEST_F(Dock, TheSheetWidthFollowsTheStoredWidthWithinItsBounds) {
    EXPECT_EQ(RevTalkPanel::sheetWidth(1600), 520);
    Preferences::instance().setDouble(RevTalkPanel::kWidthPref, 2000);
    // 2000 is cut to 1560, which is 40 less than the given 1600; 100 is raised to 320.
    EXPECT_EQ(RevTalkPanel::sheetWidth(1600), 1560);
    Preferences::instance().setDouble(RevTalkPanel::kWidthPref, 100);
    EXPECT_EQ(RevTalkPanel::sheetWidth(1600), 320);
}

} // namespace
} // namespace zelvora::test
