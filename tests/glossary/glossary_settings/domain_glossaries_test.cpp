/*
 * Checks how domain glossaries are named, stored, switched on and joined into text for a feature,
 * using the fixture's settings object and its recorded preferences. Changes made through settings
 * show up as JSON or plain text under preference keys, and load() reads those keys back, so tests
 * check both the getters and the stored text. A glossary's name carries rules of its own: its
 * leading word gives default features, and for styles an @ suffix gives the target language. Later
 * tests build fresh AppSettings objects over the same preferences to show that the first reading
 * or change after a load already sees the stored state.
 */
#include "glossary_fixture.h"
#include <gtest/gtest.h>

#include <functional>

using namespace zelvora;
using namespace zelvora::test;

namespace {
QStringList names(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* s : list)
        out.append(u(s));
    return out;
}
} // namespace

// None of these names is stored first, so the answers come from the name alone. The word before
// the underscore decides: a known word gives one feature, the style word gives none even when it
// stands alone, and an unknown word gives all three. The leading space makes " 번역" an unknown
// word, which is why that row expects the full list.
TEST_F(GlossaryTest, TheLeadingWordOfANameGivesItsDefaultFeatures) {
    struct Case {
        const char* name;
        QStringList features;
    };
    const Case cases[] = {
        {"번역_용어", {u("translate")}},
        {"윤문_맞춤법", {u("refine")}},
        {"채팅_인사", {u("chat")}},
        {"특별_번역_형용사_영한", {u("chat"), u("refine"), u("translate")}},
        {"스타일_간결명료", {}},
        {"스타일", {}},
        {"용어집", {u("chat"), u("refine"), u("translate")}},
        {" 번역_앞공백", {u("chat"), u("refine"), u("translate")}}, // not trimmed when asked
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings->domainGlossaryFeatures(u(c.name)), c.features) << c.name;
        // The single-feature question must agree with the list for each of the three features,
        // including those the list lacks.
        for (const QString& f : {u("translate"), u("refine"), u("chat")})
            EXPECT_EQ(settings->domainGlossaryHasFeature(u(c.name), f), c.features.contains(f)) << c.name;
    }
}

// A stored pair wins over the suffix: "스타일_간결명료@ja" with " ja > en " gives ja to en, with the
// spaces trimmed. Without a pair the source is en, and the target is what follows the last @, so
// "스타일_a@b@zh_TW" gives zh_TW. An empty suffix falls back to ko.
TEST_F(GlossaryTest, LanguagePairsComeFromTheStoredPairOrTheStyleSuffix) {
    struct Case {
        const char* name;
        const char* pair; // nullptr: none stored
        const char* src;
        const char* tgt;
    };
    const Case cases[] = {
        {"스타일_설득@pt_BR", nullptr, "en", "pt_BR"},
        {"스타일_설득@", nullptr, "en", "ko"},
        {"스타일_간결명료@ja", " ja > en ", "ja", "en"},
        {"번역_용어@fr", nullptr, "en", "ko"}, // only style entries take the suffix
        {"스타일_a@b@zh_TW", nullptr, "en", "zh_TW"},
        {"번역_셋", "de>fr>it", "de", "fr"},
        {"번역_없음", nullptr, "en", "ko"},
    };
    for (const auto& c : cases) {
        // The glossary has to exist before its pair is set, since languages for an unknown name
        // are ignored.
        settings->setDomainGlossary(u(c.name), QString());
        if (c.pair) {
            const QString pair = u(c.pair);
            // This splits at the first ">", so "de>fr>it" is passed as source "de" and target
            // "fr>it". The expected target is still "fr", because reading takes only the part up
            // to the next ">".
            const qsizetype gt = pair.indexOf(QLatin1Char('>'));
            settings->setDomainGlossaryLangs(u(c.name), pair.left(gt), pair.mid(gt + 1));
        }
        EXPECT_EQ(settings->domainGlossarySrc(u(c.name)), u(c.src)) << c.name;
        EXPECT_EQ(settings->domainGlossaryTgt(u(c.name)), u(c.tgt)) << c.name;
    }
    // Loading keeps only pairs that hold ">".
    prefs().setString(QStringLiteral("domainGlossaryLangs"), u(R"({"번역_없음":"en-ja","번역_셋":"ko>ja"})"));
    // The load replaces the pair set in the loop: "번역_셋" goes from de>fr to ko>ja.
    settings->load();
    EXPECT_EQ(settings->domainGlossaryTgt(u("번역_셋")), QStringLiteral("ja"));
    // "en-ja" has no ">", so the entry is dropped and the name counts as having no stored
    // languages.
    EXPECT_FALSE(settings->domainGlossaryHasLangs(u("번역_없음")));
}

TEST_F(GlossaryTest, SettingAGlossaryTrimsTheNameAndKeepsInsertionOrder) {
    settings->setDomainGlossary(u("  윤문_b "), u("B"));
    settings->setDomainGlossary(u("번역_a"), u("A"));
    // This trims to the same name as the first call, so the text is overwritten in place and the
    // entry stays first in insertion order.
    settings->setDomainGlossary(u("윤문_b"), u("B2"));
    // A name that is blank after trimming adds no entry, so "lost" appears in neither list nor in
    // the stored text.
    settings->setDomainGlossary(u("   "), u("lost"));
    EXPECT_EQ(settings->domainGlossaryNamesInOrder(), names({"윤문_b", "번역_a"}));
    // This list is sorted by name, unlike the one above, so "번역_a" comes first although it was
    // added second.
    EXPECT_EQ(settings->domainGlossaryNames(), names({"번역_a", "윤문_b"}));
    EXPECT_EQ(stored(QStringLiteral("domainGlossaries")), u(R"({"윤문_b":"B2","번역_a":"A"})"));
    // Only existing names take settings.
    settings->setDomainGlossaryLangs(u("없음"), u("en"), u("ja"));
    settings->setDomainGlossaryFeature(u("없음"), u("chat"), true);
    settings->setDomainActive(u("없음"), true);
    // The keys must be absent altogether: a refused change doesn't even write an empty map.
    EXPECT_FALSE(prefs().contains(QStringLiteral("domainGlossaryLangs")));
    EXPECT_FALSE(prefs().contains(QStringLiteral("domainGlossaryFeatures")));
    EXPECT_FALSE(prefs().contains(QStringLiteral("activeDomainGlossariesSet")));
}

TEST_F(GlossaryTest, TurningAFeatureOnActivatesTheGlossary) {
    settings->setDomainGlossary(u("번역_b"), u("b"));
    settings->setDomainGlossary(u("번역_a"), u("a"));
    settings->setDomainGlossaryFeature(u("번역_b"), u("chat"), true);
    // Turning on chat adds to the defaults of the name instead of replacing them, so translate
    // stays and the sorted result is stored as a whole.
    EXPECT_EQ(settings->domainGlossaryFeatures(u("번역_b")), names({"chat", "translate"}));
    EXPECT_EQ(stored(QStringLiteral("domainGlossaryFeatures")), u(R"({"번역_b":["chat","translate"]})"));
    EXPECT_TRUE(settings->isDomainActive(u("번역_b")));
    EXPECT_EQ(stored(QStringLiteral("activeDomainGlossary")), u("번역_b"));

    settings->setDomainActive(u("번역_a"), true);
    // The primary is the first active name in ascending order.
    EXPECT_EQ(settings->activeDomainGlossary(), u("번역_a"));
    // The active list keeps the order of activation, so b stays ahead of a here even though a is
    // now the primary.
    EXPECT_EQ(settings->activeDomainGlossaries(), names({"번역_b", "번역_a"}));

    // Turning a feature off leaves the active flag alone.
    settings->setDomainGlossaryFeature(u("번역_a"), u("translate"), false);
    EXPECT_TRUE(settings->isDomainActive(u("번역_a")));
    // An empty stored list is an answer in itself. If it were treated as no entry, the default
    // translate would come back.
    EXPECT_EQ(settings->domainGlossaryFeatures(u("번역_a")), QStringList());
}

// Among the styles here, "스타일_설득" and "스타일_계시체" exclude each other, while the other two are
// add-ons that may stand beside either. The add-on rule also holds for a name with an @ suffix,
// and glossaries that aren't styles are untouched.
TEST_F(GlossaryTest, AnExclusiveStyleTakesOtherExclusiveStylesOutButNotAddOns) {
    for (const char* n :
         {"스타일_설득", "스타일_소유격_생략", "스타일_하느님_지칭@ja", "스타일_계시체", "번역_a"})
        settings->setDomainGlossary(u(n), QString());
    for (const char* n : {"스타일_설득", "스타일_소유격_생략", "스타일_하느님_지칭@ja", "번역_a"})
        settings->setDomainActive(u(n), true);
    settings->setDomainActive(u("스타일_계시체"), true);
    EXPECT_FALSE(settings->isDomainActive(u("스타일_설득")));
    EXPECT_TRUE(settings->isDomainActive(u("스타일_소유격_생략")));
    EXPECT_TRUE(settings->isDomainActive(u("스타일_하느님_지칭@ja")));
    EXPECT_TRUE(settings->isDomainActive(u("번역_a")));
    EXPECT_TRUE(settings->isDomainActive(u("스타일_계시체")));

    // A call that changes nothing writes nothing.
    prefs().writes.clear();
    settings->setDomainActive(u("스타일_계시체"), true);
    // This style was already switched off when "스타일_계시체" came on, so the call has nothing to
    // change.
    settings->setDomainActive(u("스타일_설득"), false);
    EXPECT_TRUE(prefs().writes.isEmpty()) << prefs().writes.join(',').toStdString();
}

// A rename has to carry the text, languages, features and active flag together, since they are
// kept under separate keys by name.
TEST_F(GlossaryTest, RenameMovesEverythingAndRefusesCollisions) {
    settings->setDomainGlossary(u("번역_old"), u("text"));
    settings->setDomainGlossary(u("윤문_other"), u("o"));
    settings->setDomainGlossaryLangs(u("번역_old"), u("en"), u("ja"));
    settings->setDomainGlossaryFeature(u("번역_old"), u("chat"), true);

    // Clears the writes made by the setup, so that the check below counts only the refused
    // renames.
    prefs().writes.clear();
    // The three refused targets are a name already in use, a blank one and the glossary's own
    // name.
    for (const char* bad : {"윤문_other", "  ", "번역_old"})
        settings->renameDomainGlossary(u("번역_old"), u(bad));
    settings->renameDomainGlossary(u("없음"), u("번역_new"));
    EXPECT_TRUE(prefs().writes.isEmpty()) << prefs().writes.join(',').toStdString();

    settings->renameDomainGlossary(u("번역_old"), u(" 번역_new "));
    // The new name is trimmed and goes to the end of the insertion order: "번역_old" was first,
    // "번역_new" is last.
    EXPECT_EQ(settings->domainGlossaryNamesInOrder(), names({"윤문_other", "번역_new"}));
    EXPECT_EQ(settings->domainGlossaryContent(u("번역_new")), u("text"));
    EXPECT_EQ(settings->domainGlossaryTgt(u("번역_new")), u("ja"));
    // The default for this leading word is translate alone, so chat can only be here if the stored
    // feature list moved along.
    EXPECT_EQ(settings->domainGlossaryFeatures(u("번역_new")), names({"chat", "translate"}));
    EXPECT_TRUE(settings->isDomainActive(u("번역_new")));
    EXPECT_FALSE(settings->isDomainActive(u("번역_old")));
    EXPECT_EQ(stored(QStringLiteral("domainGlossaryLangs")), u(R"({"번역_new":"en>ja"})"));
    EXPECT_EQ(stored(QStringLiteral("activeDomainGlossariesSet")), u(R"(["번역_new"])"));
}

// Removal has to clean up the other keys too. They remain present with empty values: an empty
// primary, "[]" for the active set and "{}" for the maps.
TEST_F(GlossaryTest, RemovingTheLastActiveGlossaryClearsThePrimary) {
    settings->setDomainGlossary(u("번역_a"), u("a"));
    settings->setDomainGlossaryLangs(u("번역_a"), u("en"), u("ja"));
    settings->setDomainActive(u("번역_a"), true);
    EXPECT_EQ(stored(QStringLiteral("activeDomainGlossary")), u("번역_a"));
    settings->removeDomainGlossary(u("번역_a"));
    EXPECT_EQ(stored(QStringLiteral("activeDomainGlossary")), QString());
    EXPECT_EQ(stored(QStringLiteral("activeDomainGlossariesSet")), QStringLiteral("[]"));
    EXPECT_EQ(stored(QStringLiteral("domainGlossaryLangs")), QStringLiteral("{}"));
    EXPECT_EQ(stored(QStringLiteral("domainGlossaries")), QStringLiteral("{}"));
    EXPECT_FALSE(settings->hasDomainGlossary(u("번역_a")));
}

// The join takes active glossaries that have the feature and fit the language pair, sorts them by
// name, trims each text, skips blank ones and puts a newline between the rest.
TEST_F(GlossaryTest, FeatureJoinSortsFiltersTrimsAndStripsMarkers) {
    settings->setDomainGlossary(u("번역_b"), u("\n오케브 = Okeb ※\n"));
    settings->setDomainGlossary(u("번역_a"), u("  솔바르 = Solvard  "));
    settings->setDomainGlossary(u("번역_empty"), u("   "));
    settings->setDomainGlossary(u("윤문_r"), u("refine only"));
    settings->setDomainGlossary(u("번역_inactive"), u("never"));
    settings->setDomainGlossary(u("번역_ja"), u("日本"));
    settings->setDomainGlossary(u("타비르 음차 규칙"), u("Solvard → 솔바르"));
    settings->setDomainGlossary(u("스타일_소유격_생략"), u("style text"));
    settings->setDomainGlossaryLangs(u("번역_ja"), u("en"), u("ja"));
    for (const char* n :
         {"번역_b", "번역_a", "번역_empty", "윤문_r", "번역_ja", "타비르 음차 규칙", "스타일_소유격_생략"})
        settings->setDomainActive(u(n), true);
    // Style names have no default features, so translate must be turned on before this one can
    // join at all. Even then its text stays out of the glossary join below.
    settings->setDomainGlossaryFeature(u("스타일_소유격_생략"), u("translate"), true);

    // "번역_a" comes before "번역_b" although it was added later, and the ※ is gone from b's text.
    // "타비르 음차 규칙" has no known leading word, so it counts for translate and sorts last. The ja
    // glossary fails the pair check.
    EXPECT_EQ(settings->domainGlossaryForFeature(u("translate"), u("en"), u("ko")),
              u("솔바르 = Solvard\n오케브 = Okeb\nSolvard → 솔바르"));
    // Same join for translate, but without the entry "타비르 음차 규칙".
    EXPECT_EQ(settings->domainGlossaryForFeatureExcluding(u("en"), u("ko")),
              u("솔바르 = Solvard\n오케브 = Okeb"));
    // An empty source matches any source, so only the target filters here, and the en>ja glossary
    // is the one that fits.
    EXPECT_EQ(settings->domainGlossaryForFeature(u("translate"), QString(), u("ja")), u("日本"));
    EXPECT_EQ(settings->domainGlossaryForFeature(u("translate"), u("fr")), QString());
    // With no languages given there is no pair filter, and the two active glossaries with the
    // refine feature join.
    EXPECT_EQ(settings->domainGlossaryForFeature(u("refine")), u("refine only\nSolvard → 솔바르"));
    EXPECT_TRUE(settings->domainAppliesTo());

    // Styles join on their own, by target, markers kept.
    settings->setDomainGlossary(u("스타일_소유격_생략"), u(" 소유격 생략 ※ "));
    // The style has no suffix, so its target is ko. Its text is trimmed like a glossary's, but the
    // ※ stays.
    EXPECT_EQ(settings->domainStyleForFeature(u("translate"), u("ko")), u("소유격 생략 ※"));
    EXPECT_EQ(settings->domainStyleForFeature(u("translate"), u("ja")), QString());
    // Only translate was turned on for this style, so it gives nothing for refine even though it
    // is active and the target fits.
    EXPECT_EQ(settings->styleContentForFeature(u("refine"), u("ko")), QString());
}

TEST_F(GlossaryTest, EditionRulesOverrideStoredFeaturesAndActiveSet) {
    // Each glossary gets its own name as its text, so a joined result shows directly which
    // glossaries went into it.
    for (const char* n : {"번역_a", "특수_어린이", "특수 공백", "스타일_간결명료@ja", "스타일_설득",
                          "스타일_소유격_생략", "스타일_계시체", "윤문_b"})
        settings->setDomainGlossary(u(n), u(n));
    settings->setDomainActive(u("스타일_설득"), true);
    settings->setDomainActive(u("특수_어린이"), true);
    settings->setDomainGlossaryFeature(u("스타일_소유격_생략"), u("translate"), true); // also activates it
    settings->setDomainGlossaryFeature(u("스타일_설득"), u("refine"), true);

    // The switch lies outside the settings object, so the same object answers differently from
    // here on without a reload.
    LifeEdition::setOn(true);
    struct Case {
        const char* name;
        bool active;
        QStringList features;
    };
    // The rules go against the stored state both ways: "번역_a" was never activated yet counts as
    // active with all three features, while "특수_어린이" and "스타일_설득" are stored as active yet drop
    // out.
    const Case cases[] = {
        {"번역_a", true, {u("chat"), u("refine"), u("translate")}},
        {"윤문_b", true, {u("chat"), u("refine"), u("translate")}},
        {"특수_어린이", false, {}},
        {"특수 공백", false, {}},
        {"스타일_간결명료@ja", true, {u("refine")}},
        {"스타일_설득", false, {}},
        {"스타일_계시체", false, {}},
        {"스타일_소유격_생략", true, {u("translate")}},
    };
    const QStringList active = settings->activeDomainGlossaries();
    for (const auto& c : cases) {
        EXPECT_EQ(active.contains(u(c.name)), c.active) << c.name;
        for (const QString& f : {u("chat"), u("refine"), u("translate")})
            EXPECT_EQ(settings->domainGlossaryHasFeature(u(c.name), f), c.features.contains(f)) << c.name;
    }
    // The stored answers stay as they were.
    EXPECT_TRUE(settings->isDomainActive(u("스타일_설득")));
    // isDomainActive keeps giving the stored flag while activeDomainGlossaries applies the edition
    // rules, so the two may disagree about one name.
    EXPECT_TRUE(settings->isDomainActive(u("특수_어린이")));
    EXPECT_EQ(settings->domainGlossaryForFeature(u("chat")), u("번역_a\n윤문_b"));
    EXPECT_EQ(settings->styleContentForFeature(u("refine"), u("ja")), u("스타일_간결명료@ja"));

    LifeEdition::setOn(false);
    // With the edition off, the stored flags count again. "번역_a" and "윤문_b" were never activated,
    // and "특수_어린이" has all three features by default because its leading word is unknown.
    EXPECT_EQ(settings->domainGlossaryForFeature(u("chat")), u("특수_어린이"));
    EXPECT_TRUE(settings->activeDomainGlossaries().contains(u("스타일_설득")));
}

TEST_F(GlossaryTest, StoredDomainStateLoadsWithItsFallbacks) {
    skipDomainSeeds();
    prefs().setString(QStringLiteral("domainGlossaries"), u(R"({"번역_a":"A","번역_b":7,"번역_c":null})"));
    prefs().setString(QStringLiteral("activeDomainGlossariesSet"), u(R"(["번역_a","",5,"번역_b"])"));
    prefs().setString(QStringLiteral("domainGlossaryFeatures"),
                      u(R"({"번역_a":["chat",3],"번역_b":"chat"})"));
    settings->load();
    // A value that isn't a string is kept as its text instead of being dropped: 7 becomes "7" and
    // null becomes "null".
    EXPECT_EQ(settings->domainGlossaryContent(u("번역_b")), u("7"));
    EXPECT_EQ(settings->domainGlossaryContent(u("번역_c")), u("null"));
    // Reading the set stops at the first bad element.
    EXPECT_EQ(settings->activeDomainGlossaries(), names({"번역_a"}));
    // The number 3 is left out of the list. For "번역_b" the stored value is a bare string and not a
    // list, so the name's default applies.
    EXPECT_EQ(settings->domainGlossaryFeatures(u("번역_a")), names({"chat"}));
    EXPECT_EQ(settings->domainGlossaryFeatures(u("번역_b")), names({"translate"}));

    // Without a stored set the primary name stands in.
    prefs().remove(QStringLiteral("activeDomainGlossariesSet"));
    prefs().setString(QStringLiteral("activeDomainGlossary"), u("번역_c"));
    settings->load();
    // The active name from the earlier load is gone: the list is rebuilt from the primary and not
    // added to.
    EXPECT_EQ(settings->activeDomainGlossaries(), names({"번역_c"}));

    // A broken text map keeps the glossaries read before.
    prefs().setString(QStringLiteral("domainGlossaries"), u("{broken"));
    settings->load();
    EXPECT_EQ(settings->domainGlossaryContent(u("번역_a")), u("A"));
}

namespace {
// Stored domain glossaries of a start whose one-time steps have all run.
void storeDomainGlossaries(RecordingPreferences& p) {
    // The stored values differ from the fallbacks: "윤문_b" has chat where its name would give
    // refine, and "번역_a" targets ja instead of ko. A reading that missed the stored state would
    // therefore give another answer.
    p.setString(QStringLiteral("domainGlossaries"), u(R"({"번역_a":"A","윤문_b":"B"})"));
    p.setString(QStringLiteral("activeDomainGlossariesSet"), u(R"(["번역_a"])"));
    p.setString(QStringLiteral("activeDomainGlossary"), u("번역_a"));
    p.setString(QStringLiteral("domainGlossaryFeatures"), u(R"({"윤문_b":["chat"]})"));
    p.setString(QStringLiteral("domainGlossaryLangs"), u(R"({"번역_a":"en>ja"})"));
    p.setString(QStringLiteral("tavirGlossaryPairs"), u(R"({"en>ja":"pair text"})"));
}
} // namespace

// Covers the case where a getter is the very first call after load(), with no earlier reading that
// could have prepared the state for it.
TEST_F(GlossaryTest, EveryReadingIsTheStoredStateWhenItIsTheFirstAfterTheLoad) {
    skipDomainSeeds();
    storeDomainGlossaries(prefs());
    struct Case {
        const char* what;
        std::function<QString(const AppSettings&)> read;
        QString expected;
    };
    // Some of the lambdas hold this by reference, so it must outlive the loop that calls them.
    const QString comma = QStringLiteral(",");
    const Case cases[] = {
        {"names", [&](const AppSettings& s) { return s.domainGlossaryNames().join(comma); }, u("번역_a,윤문_b")},
        {"names in order", [&](const AppSettings& s) { return s.domainGlossaryNamesInOrder().join(comma); },
         u("번역_a,윤문_b")},
        {"has", [](const AppSettings& s) { return QString::number(s.hasDomainGlossary(u("윤문_b"))); }, u("1")},
        {"content", [](const AppSettings& s) { return s.domainGlossaryContent(u("윤문_b")); }, u("B")},
        {"source", [](const AppSettings& s) { return s.domainGlossarySrc(u("번역_a")); }, u("en")},
        {"target", [](const AppSettings& s) { return s.domainGlossaryTgt(u("번역_a")); }, u("ja")},
        {"has langs", [](const AppSettings& s) { return QString::number(s.domainGlossaryHasLangs(u("번역_a"))); },
         u("1")},
        {"features", [&](const AppSettings& s) { return s.domainGlossaryFeatures(u("윤문_b")).join(comma); },
         u("chat")},
        {"has feature",
         [](const AppSettings& s) { return QString::number(s.domainGlossaryHasFeature(u("윤문_b"), u("chat"))); },
         u("1")},
        {"active", [](const AppSettings& s) { return QString::number(s.isDomainActive(u("번역_a"))); }, u("1")},
        {"active list", [&](const AppSettings& s) { return s.activeDomainGlossaries().join(comma); }, u("번역_a")},
        {"primary", [](const AppSettings& s) { return s.activeDomainGlossary(); }, u("번역_a")},
        {"applies", [](const AppSettings& s) { return QString::number(s.domainAppliesTo()); }, u("1")},
        {"feature text", [](const AppSettings& s) { return s.domainGlossaryForFeature(u("translate")); }, u("A")},
        {"feature text without rules",
         [](const AppSettings& s) { return s.domainGlossaryForFeatureExcluding(u("en"), u("ja")); }, u("A")},
        {"pair glossary", [](const AppSettings& s) { return s.tavirGlossaryForPair(u("en"), u("ja")); },
         u("pair text")},
    };
    for (const Case& c : cases) {
        // A new object for each case keeps one reading from helping the next.
        AppSettings fresh;
        fresh.load();
        EXPECT_EQ(c.read(fresh), c.expected) << c.what;
    }
}

// Each change rewrites a whole preference value, so it must start from the loaded entries. If
// "set" began from an empty map, it would store only "윤문_c" and lose the two glossaries already
// there.
TEST_F(GlossaryTest, AChangeBeforeAnyReadingKeepsTheStoredGlossaries) {
    skipDomainSeeds();
    storeDomainGlossaries(prefs());
    struct Case {
        const char* what;
        std::function<void(AppSettings&)> change;
        const char* key;
        const char* expected;
    };
    // New entries go to the end of the stored text. In the feature case "번역_a" had no stored list,
    // so its default translate is combined with chat and placed after "윤문_b".
    const Case cases[] = {
        {"set", [](AppSettings& s) { s.setDomainGlossary(u("윤문_c"), u("C")); }, "domainGlossaries",
         R"({"번역_a":"A","윤문_b":"B","윤문_c":"C"})"},
        {"remove", [](AppSettings& s) { s.removeDomainGlossary(u("윤문_b")); }, "domainGlossaries",
         R"({"번역_a":"A"})"},
        {"rename", [](AppSettings& s) { s.renameDomainGlossary(u("윤문_b"), u("윤문_d")); }, "domainGlossaries",
         R"({"번역_a":"A","윤문_d":"B"})"},
        {"activate", [](AppSettings& s) { s.setDomainActive(u("윤문_b"), true); }, "activeDomainGlossariesSet",
         R"(["번역_a","윤문_b"])"},
        {"feature", [](AppSettings& s) { s.setDomainGlossaryFeature(u("번역_a"), u("chat"), true); },
         "domainGlossaryFeatures", R"({"윤문_b":["chat"],"번역_a":["chat","translate"]})"},
        {"langs", [](AppSettings& s) { s.setDomainGlossaryLangs(u("윤문_b"), u("en"), u("fr")); },
         "domainGlossaryLangs", R"({"번역_a":"en>ja","윤문_b":"en>fr"})"},
    };
    for (const Case& c : cases) {
        // The previous case has written its change to the shared preferences, so the starting
        // state is put back before each load.
        storeDomainGlossaries(prefs());
        AppSettings fresh;
        fresh.load();
        c.change(fresh);
        EXPECT_EQ(stored(QString::fromLatin1(c.key)), u(c.expected)) << c.what;
    }
}

// The first load's glossaries must survive a second load with broken text even though no getter
// ran in between to read them.
TEST_F(GlossaryTest, ABrokenStoredTextIsReadAsBeforeWhenTheLoadsWereNotReadBetween) {
    skipDomainSeeds();
    storeDomainGlossaries(prefs());
    settings->load();
    // The next load finds the text map broken before anything read the first one.
    prefs().setString(QStringLiteral("domainGlossaries"), u("{broken"));
    prefs().setString(QStringLiteral("domainGlossaryFeatures"), u(R"({"번역_a":["refine"]})"));
    prefs().writes.clear();
    settings->load();
    EXPECT_EQ(settings->domainGlossaryNamesInOrder(), names({"번역_a", "윤문_b"}));
    EXPECT_EQ(settings->domainGlossaryFeatures(u("번역_a")), names({"refine"}));
    // The second load's feature map names only "번역_a". The chat entry of "윤문_b" remains from the
    // first load, since its default would have been refine.
    EXPECT_EQ(settings->domainGlossaryFeatures(u("윤문_b")), names({"chat"}));
    // Reading writes nothing: the broken text stays as the user's file has it.
    EXPECT_TRUE(prefs().writes.isEmpty());
    EXPECT_EQ(stored(QStringLiteral("domainGlossaries")), u("{broken"));

    // A start with the broken text alone has no domain glossaries and loses none of its text.
    AppSettings fresh;
    fresh.load();
    EXPECT_TRUE(fresh.domainGlossaryNames().isEmpty());
    // The active set is read independently of the text map, so a name can be active while no
    // glossary of that name exists.
    EXPECT_TRUE(fresh.isDomainActive(u("번역_a")));
    EXPECT_EQ(stored(QStringLiteral("domainGlossaries")), u("{broken"));
}
