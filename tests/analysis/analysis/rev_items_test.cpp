#include "analysis_fixture.h"

#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/analysis/rev_items.h"
#include "services/analysis/revision_overlay.h"
#include "support/await_task.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;
using Items = AnalysisFixture;

TEST_F(Items, TypesReadFromNumbersAndTextsOnly) {
    struct Case {
        Json item;
        int type;
    };
    const Case cases[] = {{{{"type", 3}}, 3},       {{{"type", 3.9}}, 3},         {{{"type", " 3 "}}, 3},
                          {{{"type", "x"}}, 0},     {{{"type", {3}}}, 0},         {Json::object(), 0},
                          {{{"type", nullptr}}, 0}, {{{"type", 1e300}}, 0},       {Json("not an item"), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(revItemType(c.item), c.type) << c.item.dump();
}

TEST_F(Items, LabelsColoursAndBoxesComeFromTheTableUnlessThePackNamesTheType) {
    l10n().setLocaleByCode(QStringLiteral("ko"));
    revisionRules().load();
    const std::optional<RevRules>& rules = revisionRules().rules();
    struct Case {
        int type;
        const char* box;
    };
    for (const Case& c : {Case{1, "⑥"}, Case{2, "④"}, Case{3, "③"}, Case{4, "③"}, Case{5, "⑦"}, Case{6, "⑤"},
                          Case{7, "✍"}, Case{9, "✍"}})
        EXPECT_EQ(revTypeBox(c.type), QString::fromUtf8(c.box)) << c.type;
    if (!rules || !rules->typeOf(QStringLiteral("9"))) {
        EXPECT_EQ(revTypeLabel(9), QStringLiteral("근거"));
        EXPECT_EQ(revTypeColor(9).name(), QStringLiteral("#6a1b9a"));
    }
    if (rules && rules->typeOf(QStringLiteral("1"))) {
        EXPECT_EQ(revTypeLabel(1), rules->typeName(QStringLiteral("1"), QStringLiteral("ko")));
        EXPECT_EQ(revTypeColor(1), rules->typeColor(QStringLiteral("1")));
    }
}

TEST_F(Items, DisplayTextsCleanNotesAndTheEngineAuthor) {
    EXPECT_EQ(revDisp(QStringLiteral("Vesk 판단: 유지")), QStringLiteral("번역가 판단: 유지"));
    EXPECT_EQ(revDisp(QString()), QString());
    EXPECT_EQ(revCleanNote(QStringLiteral("검토 요약 [QRV Intelligence · model] ·")), QStringLiteral("검토 요약"));
    EXPECT_EQ(revCleanNote(QStringLiteral("[EI]")), QString());
    EXPECT_EQ(revCleanNote(QStringLiteral("[EIX] 그대로")), QStringLiteral("[EIX] 그대로"));
    EXPECT_TRUE(revIsEi(QStringLiteral("qrv-intelligence")));
    EXPECT_FALSE(revIsEi(QStringLiteral("someone")));
}

TEST_F(Items, BrokenItemsReadAsNoneAndAReloadAskedDuringOneRunsAgain) {
    addRow(p1, QStringLiteral("bad"), QStringLiteral("open"), QStringLiteral("가"), QStringLiteral("2025-01-01"),
           QStringLiteral("요약\n\u27E6R\u27E7[1, {\"type\": [3]}, \"x\""));
    addRow(p2, QStringLiteral("list"), QStringLiteral("open"), QStringLiteral("나"), QStringLiteral("2025-01-01"),
           QStringLiteral("요약\n\u27E6R\u27E7[1, {\"type\": [3]}, \"x\"]"));
    auto first = revisionOverlay().reload();
    addRow(p3, QStringLiteral("late"), QStringLiteral("open"), QStringLiteral("다"), QStringLiteral("2025-01-02"));
    awaitTask(revisionOverlay().reload());
    awaitTask(std::move(first), 10000);
    EXPECT_FALSE(revisionOverlay().loading());
    // The reload asked while the first ran saw the row added in between.
    ASSERT_TRUE(revisionOverlay().openOf(p3));
    EXPECT_TRUE(revisionOverlay().openOf(p1)->items.isEmpty());
    const QList<Json> items = revisionOverlay().openOf(p2)->items;
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(revItemType(items.first()), 0);
}

} // namespace
} // namespace zelvora::test
