/*
 * Checks the adapter that presents the glossaries of AppSettings as keyed texts and as JSON
 * records. Texts travel under keys such as "domain:name" or "tavir:ko" through readAll() and
 * write(), while languages, features and the active state travel through domainMeta() and
 * writeDomainMeta(). The last test joins both halves by copying one settings object into another.
 */
#include "glossary_fixture.h"
#include "services/settings/app_settings_glossary_store.h"
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

using namespace zelvora;
using namespace zelvora::test;

namespace {
using Json = nlohmann::ordered_json;

// Compares the serialized text, so the order of the fields and their JSON types are fixed along
// with the values.
std::string metaText(const AppSettingsGlossaryStore& store, const char* name) {
    return store.domainMetaFor(u(name)).dump();
}
} // namespace

TEST_F(GlossaryTest, ReadAllListsDomainsByNameThenTheTenLanguages) {
    AppSettingsGlossaryStore store(*settings);
    settings->setDomainGlossary(u("윤문_b"), u("B"));
    settings->setDomainGlossary(u("번역_a"), QString());
    settings->setTavirGlossaryFor(u("th"), u("  \n"));
    settings->setTavirGlossaryFor(u("ar"), u(" Solvard "));
    settings->setRefineGlossaryFor(u("ko"), u("refine ko"));
    settings->setTavirGlossaryFor(u("ko"), u("tavir ko"));
    settings->setTavirGlossaryFor(u("pt_BR"), u("not synced"));
    // The domains come sorted although they were set in reverse, and an empty one is still listed.
    // For languages the blank "th" text is left out, " Solvard " keeps its spaces, "tavir"
    // precedes "refine" within a language, and "pt_BR" is not among the ten.
    const QList<QPair<QString, QString>> expected = {
        {u("domain:번역_a"), QString()},  {u("domain:윤문_b"), u("B")},    {u("tavir:ko"), u("tavir ko")},
        {u("refine:ko"), u("refine ko")}, {u("tavir:ar"), u(" Solvard ")},
    };
    EXPECT_EQ(store.readAll(), expected);
}

TEST_F(GlossaryTest, WriteRoutesKeysToTheirSetters) {
    AppSettingsGlossaryStore store(*settings);
    struct Case {
        const char* key;
        bool changes;
    };
    // The key is split at its first colon, so "domain:번역_x:y" names the glossary "번역_x:y". A key
    // without a colon, with an empty or unknown type, or with a blank domain name is ignored.
    const Case cases[] = {
        {"tavir:ko", true}, {"refine:zh_TW", true}, {"domain:번역_x:y", true}, {"tavirko", false},
        {":ko", false},     {"honor:ko", false},    {"domain:  ", false},
    };
    for (const auto& c : cases) {
        // Taken anew for each case because the settings carry over. The check asks for a rise and
        // not for an exact step.
        const int before = settings->glossaryRevision();
        store.write(u(c.key), u("text"));
        EXPECT_EQ(settings->glossaryRevision() > before, c.changes) << c.key;
    }
    EXPECT_EQ(settings->tavirGlossaryFor(u("ko")), u("text"));
    EXPECT_EQ(stored(QStringLiteral("tavirGlossary")), u("text"));
    EXPECT_EQ(settings->refineGlossaryFor(u("zh_TW")), u("text"));
    EXPECT_EQ(settings->domainGlossaryContent(u("번역_x:y")), u("text"));
    EXPECT_EQ(settings->domainGlossaryNames(), QStringList{u("번역_x:y")});
}

TEST_F(GlossaryTest, MetaRecordsHaveTheirFieldsInOrder) {
    AppSettingsGlossaryStore store(*settings);
    settings->setDomainGlossary(u("번역_a"), u("a"));
    settings->setDomainGlossary(u("스타일_설득@ja"), u("s"));
    settings->setDomainGlossaryLangs(u("번역_a"), u(" ja "), u("en"));
    settings->setDomainGlossaryFeature(u("번역_a"), u("chat"), true);
    // The languages come back trimmed. "translate" is there without having been set, as the
    // default for this name, and "chat" is added after it; turning a feature on also made the
    // glossary active.
    EXPECT_EQ(metaText(store, "번역_a"),
              R"({"src":"ja","tgt":"en","hasLangs":true,"features":["translate","chat"],"active":true})");
    // With no pair set, the target comes from the part after "@" in the name and the source is
    // "en". hasLangs stays false, which keeps a derived pair apart from a stored one.
    EXPECT_EQ(metaText(store, "스타일_설득@ja"),
              R"({"src":"en","tgt":"ja","hasLangs":false,"features":[],"active":false})");
    const auto all = store.domainMeta();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].first, u("번역_a"));
}

TEST_F(GlossaryTest, WriteDomainMetaCreatesAndAppliesFeaturesBeforeTheActiveFlag) {
    AppSettingsGlossaryStore store(*settings);
    // The order inside the write is the point: if the active flag were applied first, turning on
    // "chat" would switch the glossary back on.
    store.writeDomainMeta(u("윤문_new"),
                          Json{{"hasLangs", false}, {"features", {"chat"}}, {"active", false}});
    EXPECT_TRUE(settings->hasDomainGlossary(u("윤문_new")));
    EXPECT_EQ(settings->domainGlossaryContent(u("윤문_new")), QString());
    EXPECT_FALSE(settings->domainGlossaryHasLangs(u("윤문_new")));
    EXPECT_EQ(settings->domainGlossaryFeatures(u("윤문_new")), QStringList{u("chat")});
    // Turning "chat" on activated it; the record's flag then turned it off again.
    EXPECT_FALSE(settings->isDomainActive(u("윤문_new")));

    // The whole part after "@" is the language, region included, and the record creates the
    // glossary without naming any pair.
    store.writeDomainMeta(u("스타일_설득@pt_BR"), Json{{"features", Json::array()}});
    EXPECT_EQ(settings->domainGlossaryTgt(u("스타일_설득@pt_BR")), u("pt_BR"));

    // A missing source becomes "en" and the number 5 becomes the text "5". The missing "features"
    // field counts as an empty list, so this name loses the default "translate".
    store.writeDomainMeta(u("번역_p"), Json{{"hasLangs", true}, {"tgt", 5}, {"active", true}});
    EXPECT_EQ(settings->domainGlossarySrc(u("번역_p")), u("en"));
    EXPECT_EQ(settings->domainGlossaryTgt(u("번역_p")), u("5"));
    EXPECT_EQ(settings->domainGlossaryFeatures(u("번역_p")), QStringList());
    EXPECT_TRUE(settings->isDomainActive(u("번역_p")));

    const QStringList before = settings->domainGlossaryNames();
    // A blank name and a record that is not an object are both dropped before anything is created.
    store.writeDomainMeta(u("   "), Json{{"active", true}});
    store.writeDomainMeta(u("번역_q"), Json::array());
    EXPECT_EQ(settings->domainGlossaryNames(), before);
}

TEST_F(GlossaryTest, UnderTheEditionARecordWithoutChatChangesOnlyTheStoredSet) {
    AppSettingsGlossaryStore store(*settings);
    settings->setDomainGlossary(u("번역_a"), u("a"));
    LifeEdition::setOn(true);
    // "refine" is asked for but not stored, because the edition already answers yes to it. The
    // write compares each feature with the effective answer, and not with the stored set.
    store.writeDomainMeta(u("번역_a"), Json{{"features", {"translate", "refine"}}, {"active", true}});
    // Only "chat" differed from the edition's answer; the stored set loses it.
    EXPECT_EQ(settings->domainGlossaryFeatures(u("번역_a")), QStringList{u("translate")});
    // The edition's answer wins over the stored set, so the record read back still lists "chat"
    // although the write left it out.
    EXPECT_TRUE(settings->domainGlossaryHasFeature(u("번역_a"), u("chat")));
    EXPECT_EQ(store.domainMetaFor(u("번역_a"))["features"], Json({"translate", "refine", "chat"}));
}

TEST_F(GlossaryTest, TextsAndMetaRecordsSurviveATripToAnotherStore) {
    AppSettingsGlossaryStore source(*settings);
    settings->setDomainGlossary(u("번역_a"), u("솔바르 = Solvard"));
    settings->setDomainGlossary(u("스타일_계시체"), u("계시"));
    settings->setDomainGlossary(u("특별_b"), u("b"));
    settings->setDomainGlossaryLangs(u("번역_a"), u("en"), u("ja"));
    // The settings include states switched off as well as on, so a copy that merely fell back to
    // defaults would show up in the comparison.
    settings->setDomainGlossaryFeature(u("특별_b"), u("chat"), false);
    settings->setDomainActive(u("스타일_계시체"), true);
    settings->setDomainActive(u("특별_b"), false);
    settings->setTavirGlossaryFor(u("ko"), u("오케브 = Okeb"));
    settings->setRefineGlossaryFor(u("zh_HK"), u("潤色"));
    // Both lists are copied out before the store is replaced, so what follows no longer depends on
    // the source.
    const auto texts = source.readAll();
    const auto metas = source.domainMeta();

    // From here the saves of the second object go to an empty store. It replaces the recording
    // one, so prefs() must not be used in the rest of this test.
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    AppSettings other;
    AppSettingsGlossaryStore target(other);
    // Texts go first and records second, so the features and active flags of the records have the
    // last word over whatever creating a glossary sets.
    for (const auto& [key, text] : texts)
        target.write(key, text);
    for (const auto& [name, meta] : metas)
        target.writeDomainMeta(name, meta);
    EXPECT_EQ(target.readAll(), texts);
    // Stops the test on a difference in size, since the loop indexes both lists by the same
    // position.
    ASSERT_EQ(target.domainMeta().size(), metas.size());
    for (qsizetype i = 0; i < metas.size(); ++i) {
        EXPECT_EQ(target.domainMeta()[i].first, metas[i].first);
        EXPECT_EQ(target.domainMeta()[i].second.dump(), metas[i].second.dump())
            << metas[i].first.toStdString();
    }
}
