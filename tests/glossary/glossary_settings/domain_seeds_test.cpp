/*
 * Checks how AppSettings::load brings the domain glossaries of an empty, an older and an already
 * seeded store up to date. Each test puts a starting state into the recording preferences, calls
 * load(), and then looks at both the settings object and the stored keys, since a step counts as
 * done once its flag is stored. The write record kept by prefs() shows the order of saves and
 * which keys a load left alone. A repeated load, or a second AppSettings on the same store, stands
 * for the next start.
 */
#include "glossary_fixture.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zelvora;
using namespace zelvora::test;

namespace {
// The same nine flags that skipDomainSeeds() sets in the fixture. A new one-time step needs its
// flag in both lists: without it here the step goes unchecked, and without it there the tests that
// skip the seeds would run it.
const char* const kSeedFlags[] = {"wordlistSeedV1",
                                  "glren03",
                                  "wordlistSeedTavirRulesV2",
                                  "wordlistSeedTavirRulesV3b",
                                  "wordlistSeedTavirRulesV3c",
                                  "koGrammarSeedV1",
                                  "styleRenameJondV1",
                                  "krRulesSeedV1",
                                  "tobakRenameV1"};
} // namespace

TEST_F(GlossaryTest, AFreshLoadSeedsTheBuiltInGlossariesAndSetsEveryFlag) {
    settings->load();
    for (const char* flag : kSeedFlags)
        EXPECT_EQ(prefs().getBool(QString::fromLatin1(flag)), true) << flag;
    for (const char* name :
         {"특별 번역_존칭어_영한", "번역_하느님2인칭_영한", "스타일_경전체_어체판정", "스타일_기도체",
          "스타일_존중체", "번역_조사_받침교정", "윤문_문장부호_규범", "번역_한국어 맞춤법(제30항)_사이시옷",
          "특수_어린이책_어린이말", "특별_번역_토박이말_영한"})
        EXPECT_FALSE(settings->domainGlossaryContent(u(name)).trimmed().isEmpty()) << name;
    // The tone styles of general use are never seeded by the load.
    EXPECT_FALSE(settings->hasDomainGlossary(u("스타일_간결명료")));
    // Seeds that already exist keep the text they had.
    EXPECT_TRUE(settings->domainGlossaryContent(u("특별_번역_초기풀이말_영한")).contains(u("abdicate")));

    // Being seeded does not mean being active: after the same load two of these glossaries are on
    // and two are off.
    EXPECT_TRUE(settings->isDomainActive(u("번역_조사_받침교정")));
    EXPECT_TRUE(settings->isDomainActive(u("윤문_바른말_일본식한자어_문맥")));
    EXPECT_FALSE(settings->isDomainActive(u("윤문_띄어쓰기")));
    EXPECT_FALSE(settings->isDomainActive(u("특수_어린이책_어린이말")));
    // The spacing glossary comes with a language pair of its own, while the prayer style has none,
    // so hasLangs tells a seeded pair from an absent one.
    EXPECT_EQ(settings->domainGlossaryTgt(u("윤문_띄어쓰기")), u("ko"));
    EXPECT_TRUE(settings->domainGlossaryHasLangs(u("윤문_띄어쓰기")));
    EXPECT_FALSE(settings->domainGlossaryHasLangs(u("스타일_기도체")));
    EXPECT_EQ(stored(QStringLiteral("activeDomainGlossary")), settings->activeDomainGlossary());
    EXPECT_FALSE(settings->activeDomainGlossary().isEmpty());

    // Everything seeded is in the store, so the next start sees the same glossaries.
    AppSettings next;
    // This object starts empty and reads the same preferences instance, so whatever the first load
    // kept only in memory would be missing here. The names are compared as ordered lists, so a
    // changed order fails too.
    next.load();
    EXPECT_EQ(next.domainGlossaryNamesInOrder(), settings->domainGlossaryNamesInOrder());
    EXPECT_EQ(next.activeDomainGlossaries(), settings->activeDomainGlossaries());
}

TEST_F(GlossaryTest, ASecondLoadRepeatsNoSeedAndTakesUpStoredChanges) {
    settings->load();
    // Three changes between the loads: a removal, an edited text, and a language map written
    // straight to the store. The last one bypasses the setters, so memory can learn of it only
    // through load().
    settings->removeDomainGlossary(u("번역_조사_받침교정"));
    settings->setDomainGlossary(u("번역_하느님2인칭_영한"), u("Thou = 주님"));
    prefs().setString(QStringLiteral("domainGlossaryLangs"), u(R"({"번역_하느님2인칭_영한":"en>ja"})"));
    // Forgets the writes of the first load, which set all the flags; otherwise the checks below
    // would find those.
    prefs().writes.clear();
    settings->load();
    // The flag of the seeding step is already set, so a glossary the user removed does not come
    // back.
    EXPECT_FALSE(settings->hasDomainGlossary(u("번역_조사_받침교정")));
    EXPECT_EQ(settings->domainGlossaryContent(u("번역_하느님2인칭_영한")), u("Thou = 주님"));
    // The stored pair "en>ja" is split at the sign, and the part after it is the target.
    EXPECT_EQ(settings->domainGlossaryTgt(u("번역_하느님2인칭_영한")), u("ja"));
    // Pairs of names the stored map no longer holds stay in memory.
    EXPECT_TRUE(settings->domainGlossaryHasLangs(u("윤문_띄어쓰기")));
    for (const char* flag : kSeedFlags)
        EXPECT_FALSE(prefs().writes.contains(QString::fromLatin1(flag))) << flag;
    // With no step due, the load has no reason to save the text map again.
    EXPECT_FALSE(prefs().writes.contains(QStringLiteral("domainGlossaries")));
}

TEST_F(GlossaryTest, RenameStepsMoveOldGlossariesAndSaveBeforeTheirFlag) {
    // An older store: the word-list and style seeds ran, the renames did not.
    for (const char* flag : {"wordlistSeedV1", "wordlistSeedTavirRulesV2", "wordlistSeedTavirRulesV3b",
                             "wordlistSeedTavirRulesV3c", "koGrammarSeedV1", "krRulesSeedV1"})
        prefs().setBool(QString::fromLatin1(flag), true);
    // The two literals join into one JSON object. Its last two entries hold both the old and the
    // new name of one rename, which sets up the conflict checked below.
    prefs().setString(
        QStringLiteral("domainGlossaries"),
        u(R"({"번역_형용사_영한":"adj","스타일_수호자체":"guardian","번역_토박이말_영한":"native",)"
          R"("번역_영어구_접사변환":"old","특별_번역_영어구_접사변환":"new"})"));
    // The names stand in another order than the rename steps run, which makes the order of the
    // result below meaningful.
    prefs().setString(QStringLiteral("activeDomainGlossariesSet"),
                      u(R"(["스타일_수호자체","번역_토박이말_영한","번역_형용사_영한"])"));
    prefs().setString(QStringLiteral("domainGlossaryLangs"), u(R"({"스타일_수호자체":"en>ja"})"));
    prefs().setString(QStringLiteral("domainGlossaryFeatures"), u(R"({"스타일_수호자체":["refine"]})"));
    settings->load();

    EXPECT_EQ(settings->domainGlossaryContent(u("특별_번역_형용사_영한")), u("adj"));
    EXPECT_FALSE(settings->hasDomainGlossary(u("번역_형용사_영한")));
    // A rename whose new name is taken leaves both as they were.
    EXPECT_EQ(settings->domainGlossaryContent(u("번역_영어구_접사변환")), u("old"));
    // Overwriting here would lose one of two texts, so the step gives up the rename instead of
    // choosing between them.
    EXPECT_EQ(settings->domainGlossaryContent(u("특별_번역_영어구_접사변환")), u("new"));

    // The rename has to carry the text, the language pair, the features and the active state
    // together. A map left out would keep its entry under the old name, and the renamed glossary
    // would fall back to defaults.
    EXPECT_EQ(settings->domainGlossaryContent(u("스타일_존중체")), u("guardian"));
    EXPECT_EQ(settings->domainGlossaryTgt(u("스타일_존중체")), u("ja"));
    EXPECT_EQ(settings->domainGlossaryFeatures(u("스타일_존중체")), QStringList{u("refine")});
    EXPECT_TRUE(settings->isDomainActive(u("스타일_존중체")));
    EXPECT_FALSE(settings->hasDomainGlossary(u("스타일_수호자체")));

    EXPECT_EQ(settings->domainGlossaryContent(u("특별_번역_토박이말_영한")), u("native"));
    // No features were stored for this glossary, yet after its rename it has "translate", and the
    // store check further down finds that list written out.
    EXPECT_EQ(settings->domainGlossaryFeatures(u("특별_번역_토박이말_영한")), QStringList{u("translate")});
    EXPECT_TRUE(settings->isDomainActive(u("특별_번역_토박이말_영한")));
    EXPECT_FALSE(settings->hasDomainGlossary(u("번역_토박이말_영한")));

    // The store holds the renamed state, written before each flag.
    const auto texts = storedJson(QStringLiteral("domainGlossaries"));
    EXPECT_TRUE(texts.contains("스타일_존중체") && texts.contains("특별_번역_토박이말_영한"));
    EXPECT_FALSE(texts.contains("스타일_수호자체") || texts.contains("번역_토박이말_영한"));
    const auto active = storedJson(QStringLiteral("activeDomainGlossariesSet"));
    // The order follows the steps, not the old set. Taking out each old name and appending its new
    // one turns (guardian, native, adj) into (guardian, native, adj'), then (native, adj',
    // guardian'), then (adj', guardian', native').
    EXPECT_EQ(active,
              nlohmann::ordered_json({"특별_번역_형용사_영한", "스타일_존중체", "특별_번역_토박이말_영한"}));
    EXPECT_EQ(storedJson(QStringLiteral("domainGlossaryFeatures"))["특별_번역_토박이말_영한"],
              nlohmann::ordered_json({"translate"}));
    // Each rename step wrote its maps after the step before it and before its own flag.
    const QStringList& w = prefs().writes;
    // Each pair names a flag and the one written before it, so the two rows together cover the
    // chain of three rename steps.
    const std::pair<const char*, const char*> steps[] = {{"glren03", "styleRenameJondV1"},
                                                         {"styleRenameJondV1", "tobakRenameV1"}};
    for (const auto& [previous, flag] : steps) {
        const qsizetype previousAt = w.indexOf(QString::fromLatin1(previous));
        const qsizetype flagAt = w.indexOf(QString::fromLatin1(flag));
        // These must stop the test, not just report. An absent flag gives -1, and lastIndexOf with
        // a start of -1 searches from the end of the list, so the check below could pass for the
        // wrong reason.
        ASSERT_GE(previousAt, 0) << previous;
        ASSERT_GT(flagAt, previousAt) << flag;
        // Searches backwards from the flag for the latest save of the map, which must lie after
        // the previous flag. With flags at 5 and 9, a save at 7 passes; a save at 10 is not seen,
        // and an older one at 3 fails. Saving the maps first matters because a stop between the
        // two writes then repeats the step instead of skipping it with the rename lost.
        for (const char* key : {"domainGlossaries", "activeDomainGlossariesSet"})
            EXPECT_GT(w.lastIndexOf(QString::fromLatin1(key), flagAt), previousAt)
                << key << " before " << flag;
    }
}

TEST_F(GlossaryTest, StyleStepsFillOrReplaceOnlyTheirNames) {
    // Step 5 replaces a user's text of the respectful style once; steps 3 and 4 never replace.
    for (const char* flag : {"wordlistSeedV1", "glren03", "koGrammarSeedV1", "krRulesSeedV1"})
        prefs().setBool(QString::fromLatin1(flag), true);
    // Both texts are the user's own, under names that the remaining steps also provide, so the
    // test can tell replacing from filling in.
    prefs().setString(QStringLiteral("domainGlossaries"),
                      u(R"({"스타일_존중체":"mine","스타일_기도체":"my prayer"})"));
    settings->load();
    EXPECT_NE(settings->domainGlossaryContent(u("스타일_존중체")), u("mine"));
    EXPECT_TRUE(settings->domainGlossaryContent(u("스타일_존중체")).startsWith(u("[존중체")));
    EXPECT_EQ(settings->domainGlossaryContent(u("스타일_기도체")), u("my prayer"));
    EXPECT_TRUE(settings->domainGlossaryContent(u("스타일_소유격_생략")).startsWith(u("[")));
    // This glossary was not in the store and the flag of the first word-list seed is set, so a
    // step that was still due has filled it in.
    EXPECT_TRUE(settings->domainGlossaryContent(u("번역_하느님2인칭_영한")).contains(u("Thou = 주님께서")));

    // The replacing step set its flag in the load above, so a text written afterwards is the
    // user's to keep.
    settings->setDomainGlossary(u("스타일_존중체"), u("mine again"));
    settings->load();
    EXPECT_EQ(settings->domainGlossaryContent(u("스타일_존중체")), u("mine again"));
}
