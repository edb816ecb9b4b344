#include "analysis_fixture.h"

#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/analysis/paragraph_suggestion_store.h"
#include "ui/reader/revision/rev_dock_ctl.h"
#include "ui/reader/revision/rev_dock_host.h"
#include "ui/reader/revision/rev_talk_panel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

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
    const auto none = [] { return static_cast<QWidget*>(nullptr); };
    dock.open(QStringLiteral("hist"), QStringLiteral("h1"), none);
    dock.open(QStringLiteral("talk"), QStringLiteral("t1"), none);
    dock.open(QStringLiteral("hist"), QStringLiteral("h2"), none);
    EXPECT_EQ(docked(dock), (QStringList{"hist=h2", "talk=t1"}));
    dock.open(QStringLiteral("talk"), QStringLiteral("t1"), none);
    EXPECT_EQ(docked(dock), (QStringList{"hist=h2", "talk=t1"}));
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
    EXPECT_NE(RevTalkPanel::keyOf(p1, options), dock.items().first().key);
    // The host builds the docked talk; its close button undocks it.
    RevDockHost host(&dock, new QWidget());
    ASSERT_EQ(host.panels().size(), 1);
    auto* talk = host.panels().first()->findChild<RevTalkPanel*>();
    ASSERT_TRUE(talk);
    QTest::mouseClick(talk->findChild<QAbstractButton*>(QStringLiteral("talkClose")), Qt::LeftButton);
    EXPECT_TRUE(dock.items().isEmpty());
}

TEST_F(Dock, TheSheetWidthFollowsTheStoredWidthWithinItsBounds) {
    EXPECT_EQ(RevTalkPanel::sheetWidth(1600), 520);
    Preferences::instance().setDouble(RevTalkPanel::kWidthPref, 2000);
    EXPECT_EQ(RevTalkPanel::sheetWidth(1600), 1560);
    Preferences::instance().setDouble(RevTalkPanel::kWidthPref, 100);
    EXPECT_EQ(RevTalkPanel::sheetWidth(1600), 320);
}

TEST_F(Dock, AnItemRoomTellsTheEngineItsItemAndTheOthers) {
    // Type names come from the rules pack once it is loaded, as any talk panel does; load it here
    // so the names do not depend on which tests ran before.
    revisionRules().load();
    ASSERT_TRUE(revisionRules().rules());
    addRow(p1, QStringLiteral("s1"), QStringLiteral("accepted"), QStringLiteral("빛이 빛난다."),
           QStringLiteral("2024-01-01T00:00:00Z"),
           QStringLiteral("요약\n\u27E6R\u27E7[{\"type\":1,\"old\":\"비친다\",\"new\":\"빛난다\",\"reason\":\"Vesk 판단\","
                          "\"en\":\"shines\"},{\"type\":6,\"old\":\"a\",\"new\":\"b\"}]"));
    const ParagraphSuggestion row = ParagraphSuggestionStore::shownAnalysisRows(*db, book.id).value(p1);
    const QString context = RevTalkPanel::cellContext(p1, row, 1);
    EXPECT_TRUE(context.startsWith(QStringLiteral("[셀 자료]\n[셀] 숨은 진주 \u00B7 셀 1\n[영어 원문]\nThe light shines.\n\n"
                                                  "[지금 최종본(한국어)]\n빛이 비친다.\n\n[상세 분석 제안 문장 — 상태: accepted]\n"
                                                  "빛이 빛난다.\n[이 근거 항목]\n종류: 문장 흐름\n원래(old): a\n제안(new): b\n")))
        << context.toStdString();
    EXPECT_TRUE(context.contains(QStringLiteral("[같은 제안의 다른 근거]\n- [오역] 비친다 \u2192 빛난다 \u2014 번역가 판단\n\n")));

    RevTalkOptions options;
    options.row = row;
    options.index = 5; // beyond the items: an empty item, the room stays the item's
    RevTalkPanel panel(p1, options);
    EXPECT_FALSE(panel.whole());
    EXPECT_EQ(panel.session()->room().sid, QStringLiteral("s1"));
    EXPECT_EQ(panel.session()->room().idx, 5);
    EXPECT_EQ(panel.session()->room().itemOld, QString());
    EXPECT_TRUE(panel.findChild<QLabel*>(QStringLiteral("talkTitle"))->text().contains(QStringLiteral("근거")));
    EXPECT_EQ(RevTalkPanel::keyOf(p1, options), QStringLiteral("talk:%1:s1:5").arg(p1));
}

} // namespace
} // namespace zelvora::test
