#include "analysis_fixture.h"

#include "services/ai/revision_rules/revision_rules_store.h"

#include "services/analysis/rev_plan.h"
#include "support/qstring_print.h"
#include "util/json_text.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;
using Plan = AnalysisFixture;

// A small pack; `entry` is the language entry, put under `code`.
RevRules packOf(const Json& entry, const QString& code = QStringLiteral("ko"), const Json& top = Json::object()) {
    Json doc = {{"format", "qrv_revision_rules"}, {"schema", 1}, {"version", "1"},
                {"types", Json::array({{{"id", 1}, {"name", {{"ko", "오역"}, {"en", "Mistranslation"}}}},
                                       {{"id", 3}, {"name", {{"ko", "용어집"}, {"en", "Glossary"}}}}})},
                {"output_contract", {{"json", "{\"text\":\"\"}"}}}};
    for (const auto& [k, v] : top.items())
        doc[k] = v;
    doc["langs"] = {{code.toStdString(), entry}};
    return RevRules(doc, QStringLiteral("external"), QStringLiteral("test"));
}

// The user's options of the rules store, as the rules panel stores them.
void setUserOptions(const char* json) {
    Preferences::instance().setString(QStringLiteral("rev_user_opts_v1"), QString::fromUtf8(json));
    revisionRules().load();
}

TEST_F(Plan, TheSystemTextIsFilledInTheLanguageOfTheEntry) {
    setUserOptions(R"({"rationale_detail": "full", "articles_on": false})");
    const Json entry = {{"system_template", "{source_lang_name}>{target_lang_name} [{type_list}] {fixed_terms} "
                                            "{spelling_all} {glossary_hits} {Lang} {quote_register}"},
                        {"user_template", "u"},
                        {"quote_register", "in {target_lang_name}"},
                        {"fixed_terms", Json::array({{{"source", "A|B"}, {"target", "C"}, {"banned", {"D", "E"}}},
                                                     "not an object", {{"source", "F"}, {"target", "G"}}})}};
    const RevPlan ko = revPlanOf(packOf(entry), {});
    EXPECT_EQ(ko.promptLang, QStringLiteral("ko"));
    EXPECT_EQ(ko.system, QStringLiteral("영어>한국어 [1 오역 · 3 용어집] A / B=C(금지: D, E) · F=G (없음) {glossary_hits} "
                                        "{Lang} in 한국어"));

    const RevPlan en = revPlanOf(packOf(entry, QStringLiteral("_default")), {});
    EXPECT_EQ(en.promptLang, QStringLiteral("en"));
    EXPECT_EQ(en.system, QStringLiteral("English>Korean [1 Mistranslation · 3 Glossary] A / B=C(not: D, E) · F=G (none) "
                                        "{glossary_hits} {Lang} in Korean"));
    EXPECT_EQ(en.withSystem(QStringLiteral("x")).system, QStringLiteral("x"));

    setUserOptions(R"({"rationale_detail": "brief", "articles_on": true})");
    EXPECT_TRUE(revPlanOf(packOf(entry), {}).system.endsWith(QStringLiteral("\n\n근거(rationale)의 reason 은 한 문장으로 짧게 쓴다.")));
    EXPECT_TRUE(revPlanOf(packOf(entry, QStringLiteral("_default")), {})
                    .system.endsWith(QStringLiteral("\n\nKeep each rationale reason to one short sentence.")));
    const Json withArticles = {{"system_template", "[{articles}]"}, {"user_template", "u"}, {"articles", {"제1조", "제2조"}}};
    EXPECT_EQ(revPlanOf(packOf(withArticles), {}).system.section(u']', 0, 0), QStringLiteral("[제1조\n제2조"));
    setUserOptions(R"({"articles_on": false, "rationale_detail": "full"})");
    EXPECT_EQ(revPlanOf(packOf(withArticles), {}).system, QStringLiteral("[]"));
    EXPECT_EQ(en.authorName(), QStringLiteral("QRV Intelligence"));
    EXPECT_EQ(en.authorId(), QStringLiteral("qrv-intelligence"));
}

TEST_F(Plan, AValueOfTheWrongKindIsALocalisedPlanError) {
    l10n().setLocaleByCode(QStringLiteral("en"));
    const Json bad = {{"system_template", "s"}, {"user_template", "u"}, {"fixed_terms", {{"a", 1}}}};
    try {
        revPlanOf(packOf(bad), {});
        FAIL() << "no error";
    } catch (const RevPlanError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("fixed_terms"))) << e.message().toStdString();
    }
    const Json ok = {{"system_template", "s"}, {"user_template", "u"}};
    EXPECT_THROW(revPlanOf(packOf(ok, QStringLiteral("ko"), {{"types", {{"id", 1}}}}), {}), RevPlanError);
    EXPECT_THROW(revPlanOf(packOf(ok, QStringLiteral("ko"), {{"author", "me"}}), {}), RevPlanError);
}

TEST_F(Plan, WholeWordHitsFoldAccentsAndTakePluralAndPossessive) {
    struct Case {
        const char* text;
        const char* term;
        bool plural;
        bool possessive;
        bool hit;
    };
    const Case cases[] = {
        {"the covenant's light", "covenant", true, true, true},
        {"two covenants", "covenant", true, true, true},
        {"covenant", "covenant", true, true, true},
        {"covenanted", "covenant", true, true, false},
        {"the covenant's light", "covenant", true, false, true}, // the apostrophe is a boundary
        {"two covenants", "covenant", false, true, false},
        {"a gladness", "gladness", true, true, true},
        {"a gladnesss", "gladness", true, true, false}, // a term ending in s takes no plural s
        {"xcovenant", "covenant", true, true, false},
        {"신의 covenant와", "covenant", true, true, true}, // Hangul is a boundary
        {"covenantx covenant", "covenant", true, true, true}, // a later occurrence counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(_wordHit(revFold(QString::fromUtf8(c.text)), QString::fromUtf8(c.term), c.plural, c.possessive), c.hit)
            << c.text << " / " << c.term;
    EXPECT_EQ(revFold(QStringLiteral("ṬARĀZ’s Ḥusayn")), QStringLiteral("taraz's husayn"));
}

TEST_F(Plan, GlossaryHitsAreLongestFirstWithoutRepeatsUpToTheLimit) {
    const Json entry = {{"system_template", "s"}, {"user_template", "u"}};
    RevPlan plan = revPlanOf(packOf(entry), {{QStringLiteral("G"), QStringLiteral("taraz"), QStringLiteral("타라즈")},
                                             {QStringLiteral("G"), QStringLiteral("Covenant"), QStringLiteral("성약")},
                                             {QStringLiteral("G"), QStringLiteral("taraz"), QStringLiteral("타라즈")},
                                             {QStringLiteral("G"), QStringLiteral("a"), QStringLiteral("x")},
                                             {QStringLiteral("G"), QStringLiteral("absent"), QStringLiteral("y")}});
    EXPECT_EQ(revGlossaryHits(plan, QStringLiteral("The COVENANTS of Ṭarāz, a tablet")),
              QStringLiteral("G | Covenant = 성약\nG | taraz = 타라즈"));
    EXPECT_EQ(revGlossaryHits(plan, QStringLiteral("nothing here")), QStringLiteral("(없음)"));

    QList<LexRow> many;
    QString source;
    for (int i = 0; i < 200; ++i) {
        const QString term = QStringLiteral("t") + QString(i % 50 + 1, u'x') + QString::number(i);
        many.append({QStringLiteral("G"), term, QStringLiteral("v")});
        source += term + u' ';
    }
    plan = revPlanOf(packOf(entry), many);
    const QStringList lines = revGlossaryHits(plan, source).split(u'\n');
    ASSERT_EQ(lines.size(), 120);
    EXPECT_TRUE(lines.first().contains(QString(50, u'x')));
    plan = revPlanOf(packOf(entry, QStringLiteral("ko"), {{"glossary_match", {{"max_lines", 3}}}}), many);
    EXPECT_EQ(revGlossaryHits(plan, source).split(u'\n').size(), 3);
}

TEST_F(Plan, BannedWordsSkipTheirExceptionPhrases) {
    const Json entry = {{"system_template", "s"},
                        {"user_template", "u"},
                        {"banned_words", {"하느님"}},
                        {"fixed_terms", Json::array({{{"source", "x"}, {"target", "y"}, {"banned", {"성도"}}}})},
                        {"banned_exceptions", {{"하느님", {"하느님의 나라"}}}}};
    const RevPlan plan = revPlanOf(packOf(entry), {});
    EXPECT_FALSE(_hasBanned(plan, QStringLiteral("하느님의 나라가 온다")));
    EXPECT_TRUE(_hasBanned(plan, QStringLiteral("하느님의 나라와 하느님")));
    EXPECT_TRUE(_hasBanned(plan, QStringLiteral("성도들")));
    EXPECT_FALSE(_hasBanned(plan, QStringLiteral("빛")));
}

TEST_F(Plan, TheObjectOfAnAnswerIsBetweenTheOutermostBraces) {
    EXPECT_EQ(_parseJson(QStringLiteral("Here: {\"a\": {\"b\": 1}} done")), Json({{"a", {{"b", 1}}}}));
    EXPECT_EQ(_parseJson(QStringLiteral("} then {")), std::nullopt);
    EXPECT_EQ(_parseJson(QStringLiteral("{[1, 2]}")), std::nullopt);
    EXPECT_EQ(_parseJson(QStringLiteral("{not json}")), std::nullopt);
    EXPECT_EQ(_parseJson(QString()), std::nullopt);
}

TEST_F(Plan, TemplatesFillOnlyKnownLowerCaseNames) {
    const QHash<QString, QString> vars{{QStringLiteral("a_b"), QStringLiteral("X")}};
    EXPECT_EQ(_fill(QStringLiteral("{a_b}{A_b}{c}{a_b{a_b}}{"), vars), QStringLiteral("X{A_b}{c}{a_bX}{"));
    EXPECT_EQ(revLangName(QStringLiteral("fa"), QStringLiteral("ko")), QStringLiteral("페르시아어"));
    EXPECT_EQ(revLangName(QStringLiteral("he"), QStringLiteral("en")), QStringLiteral("Hebrew"));
}

} // namespace
} // namespace zelvora::test
