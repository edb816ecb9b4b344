/*
 * Checks the glossaries kept per language, their on and off toggles, and the notifications that
 * changes send. Ten languages have preference keys of their own, other codes share one JSON map
 * per kind, and a language pair may override the text of its target. Most tests write through a
 * setter or straight into the store, then load and compare memory with the stored keys. The last
 * two count signals, which matters because other code listens to the glossary revision.
 */
#include "glossary_fixture.h"
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// One row per language: its code and the two preference keys under which its texts are stored.
struct FixedKeyCase {
    const char* lang;
    const char* tavirKey;
    const char* refineKey;
};

// Korean has the keys without a suffix; the other nine add the language to the name. These are
// keys of existing stores, so a changed spelling would leave a user's text unread.
const FixedKeyCase kFixedKeys[] = {
    {"ko", "tavirGlossary", "refineGlossary"},
    {"en", "tavirGlossaryEn", "refineGlossaryEn"},
    {"ja", "tavirGlossaryJa", "refineGlossaryJa"},
    {"zh", "tavirGlossaryZh", "refineGlossaryZh"},
    {"zh_TW", "tavirGlossaryZhTw", "refineGlossaryZhTw"},
    {"zh_HK", "tavirGlossaryZhHk", "refineGlossaryZhHk"},
    {"th", "tavirGlossaryTh", "refineGlossaryTh"},
    {"mn", "tavirGlossaryMn", "refineGlossaryMn"},
    {"fa", "tavirGlossaryFa", "refineGlossaryFa"},
    {"ar", "tavirGlossaryAr", "refineGlossaryAr"},
};

} // namespace

TEST_F(GlossaryTest, EachFixedLanguageWritesItsOwnKeysAndReadsThemBack) {
    for (const auto& c : kFixedKeys) {
        const QString lang = QString::fromLatin1(c.lang);
        // The language code is part of the text, so two languages sharing a key by mistake would
        // show as a wrong value.
        settings->setTavirGlossaryFor(lang, QStringLiteral("T ") + lang);
        settings->setRefineGlossaryFor(lang, QStringLiteral("R ") + lang);
        EXPECT_EQ(stored(QString::fromLatin1(c.tavirKey)), QStringLiteral("T ") + lang) << c.lang;
        EXPECT_EQ(stored(QString::fromLatin1(c.refineKey)), QStringLiteral("R ") + lang) << c.lang;
    }
    // None of the ten may fall through to the shared map, which is for codes without a key of
    // their own.
    EXPECT_FALSE(prefs().contains(QStringLiteral("tavirGlossaryByCode")));
    AppSettings reloaded;
    reloaded.load();
    for (const auto& c : kFixedKeys) {
        const QString lang = QString::fromLatin1(c.lang);
        EXPECT_EQ(reloaded.tavirGlossaryFor(lang), QStringLiteral("T ") + lang) << c.lang;
        EXPECT_EQ(reloaded.refineGlossaryFor(lang), QStringLiteral("R ") + lang) << c.lang;
    }
}

TEST_F(GlossaryTest, LanguageCodesAreComparedExactly) {
    // Neither code matches a fixed one exactly: "zh-TW" has a hyphen where "zh_TW" has an
    // underscore, and "KO" is in upper case. Both therefore go to the shared maps as separate
    // languages.
    settings->setTavirGlossaryFor(QStringLiteral("zh-TW"), QStringLiteral("hyphen"));
    settings->setRefineGlossaryFor(QStringLiteral("KO"), QStringLiteral("upper"));
    EXPECT_EQ(settings->tavirGlossaryFor(QStringLiteral("zh_TW")), QString());
    EXPECT_EQ(settings->tavirGlossaryFor(QStringLiteral("zh-TW")), QStringLiteral("hyphen"));
    EXPECT_EQ(settings->refineGlossaryFor(QStringLiteral("ko")), QString());
    EXPECT_FALSE(prefs().contains(QStringLiteral("tavirGlossaryZhTw")));
    EXPECT_EQ(storedJson(QStringLiteral("tavirGlossaryByCode")),
              nlohmann::ordered_json({{"zh-TW", "hyphen"}}));
    EXPECT_EQ(storedJson(QStringLiteral("refineGlossaryByCode")), nlohmann::ordered_json({{"KO", "upper"}}));

    AppSettings reloaded;
    reloaded.load();
    EXPECT_EQ(reloaded.tavirGlossaryFor(QStringLiteral("zh-TW")), QStringLiteral("hyphen"));
    EXPECT_EQ(reloaded.refineGlossaryFor(QStringLiteral("KO")), QStringLiteral("upper"));
    // A code that has no entry gives an empty text.
    EXPECT_EQ(reloaded.tavirGlossaryFor(QStringLiteral("pt_BR")), QString());
}

TEST_F(GlossaryTest, BlankOrAbsentTextsLoadTheirDefaults) {
    // One load from a store with a single key. An empty optional means that the key is not written
    // at all, as distinct from a stored blank text. The expected value is a function, called when
    // the row is checked.
    struct Case {
        const char* key;
        std::optional<QString> stored;
        const char* lang;
        bool tavir;
        std::function<QString()> expected;
    };
    // Some rows capture this by reference, so it has to outlive the table.
    const QString builtinKo = AppSettings::defaultTavirGlossaryKo();
    const std::vector<Case> cases = {
        {"tavirGlossary", QStringLiteral(""), "ko", true, [&] { return builtinKo; }},
        {"tavirGlossary", std::nullopt, "ko", true, [&] { return builtinKo; }},
        {"refineGlossary", QStringLiteral(" \n "), "ko", false, [] { return QString(); }},
        {"tavirGlossaryEn", QStringLiteral("\t"), "en", true, [] { return QString(); }},
        {"refineGlossaryJa", QStringLiteral("  "), "ja", false,
         [] { return AppSettings::defaultRefineGlossaryFor(QStringLiteral("ja")); }},
        {"refineGlossaryZhHk", std::nullopt, "zh_HK", false,
         [] { return AppSettings::defaultRefineGlossaryFor(QStringLiteral("zh_HK")); }},
        {"tavirGlossaryZh", QStringLiteral(" "), "zh", true, [] { return QString(); }},
        // The four without a built-in text keep a blank text as it was stored.
        {"tavirGlossaryTh", QStringLiteral("  "), "th", true, [] { return QStringLiteral("  "); }},
        {"refineGlossaryAr", std::nullopt, "ar", false, [] { return QString(); }},
        // A stored text is taken untrimmed.
        {"tavirGlossary", QStringLiteral(" 솔바르 = Solvard \n"), "ko", true,
         [] { return QStringLiteral(" 솔바르 = Solvard \n"); }},
    };
    for (const auto& c : cases) {
        // A new store for each row keeps the key of an earlier row from being read. It replaces
        // the fixture's store, so prefs() must not be used from here on.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        if (c.stored) Preferences::instance().setString(QString::fromLatin1(c.key), *c.stored);
        AppSettings s;
        s.load();
        const QString lang = QString::fromLatin1(c.lang);
        EXPECT_EQ(c.tavir ? s.tavirGlossaryFor(lang) : s.refineGlossaryFor(lang), c.expected()) << c.key;
    }
}

TEST_F(GlossaryTest, BuiltInTextsHaveTheirShape) {
    const QStringList ko = AppSettings::defaultTavirGlossaryKo().split(QLatin1Char('\n'));
    // Guards the two index accesses below, which need at least two lines.
    ASSERT_GE(ko.size(), 2);
    EXPECT_EQ(ko[0], QStringLiteral("[1. 역할]"));
    EXPECT_EQ(ko[1], QStringLiteral("영→한 번역이다. 아래 규칙과 용어집을 지켜라."));
    // The text was split into a list, so contains() asks for a whole line equal to the heading and
    // not for a part of one.
    for (const char* heading : {"[2. 어법 규칙]", "[하느님 2인칭 — 번역 단계 강제]", "[하느님 1인칭·지칭]"})
        EXPECT_TRUE(ko.contains(QString::fromUtf8(heading))) << heading;

    const QString tw = AppSettings::defaultRefineGlossaryFor(QStringLiteral("zh_TW"));
    const QString hk = AppSettings::defaultRefineGlossaryFor(QStringLiteral("zh_HK"));
    // Seven line breaks make eight lines, with no break to spare for a trailing empty one unless a
    // line is lost.
    EXPECT_EQ(tw.count(QLatin1Char('\n')), 7);
    // The two Traditional Chinese texts each use their own region's word for the internet, 網路 or
    // 網絡, so swapped texts would fail.
    EXPECT_TRUE(tw.contains(QStringLiteral("台灣用語")) && tw.contains(QStringLiteral("網路用語")));
    EXPECT_TRUE(hk.contains(QStringLiteral("香港用語")) && hk.contains(QStringLiteral("網絡用語")));
    // The quotation rule keeps its trailing space.
    EXPECT_TRUE(
        AppSettings::defaultRefineGlossaryFor(QStringLiteral("zh")).endsWith(QStringLiteral("而非\"\" ")));
    EXPECT_EQ(AppSettings::defaultRefineGlossaryFor(QStringLiteral("ja")).count(QLatin1Char('\n')), 6);
    // English has no built-in refine text, so its default is empty.
    EXPECT_EQ(AppSettings::defaultRefineGlossaryFor(QStringLiteral("en")), QString());
}

TEST_F(GlossaryTest, PairGlossaryFallsBackToTheTargetAndLosesMarkers) {
    // Line by line: the marker goes together with the blanks around it at the line's end, a line
    // holding just the marker stays as an empty line, and the indent of the third line is kept.
    settings->setTavirGlossaryFor(QStringLiteral("ko"),
                                  QStringLiteral("솔바르 = Solvard ※ \n※\n  오케브 = Okeb※\t"));
    EXPECT_EQ(settings->tavirGlossaryForPair(QStringLiteral("en"), QStringLiteral("ko")),
              QStringLiteral("솔바르 = Solvard\n\n  오케브 = Okeb"));
    // The getter itself keeps the markers.
    EXPECT_TRUE(settings->tavirGlossaryFor(QStringLiteral("ko")).contains(QStringLiteral("※")));

    // Without any marker the text comes back unchanged, trailing spaces included.
    settings->setTavirGlossaryFor(QStringLiteral("ja"), QStringLiteral("メロネル = Meronel  "));
    EXPECT_EQ(settings->tavirGlossaryForPair(QStringLiteral("en"), QStringLiteral("ja")),
              QStringLiteral("メロネル = Meronel  "));

    // Pair texts are written straight to the store under "source>target" keys, so they take effect
    // with the load below.
    prefs().setString(QStringLiteral("tavirGlossaryPairs"),
                      QStringLiteral(R"({"en>ko":"단노르 = Dannor ※","ko>ja":"  "})"));
    settings->load();
    // The pair's own text now hides the Korean one set above, and it loses its marker in the same
    // way.
    EXPECT_EQ(settings->tavirGlossaryForPair(QStringLiteral("en"), QStringLiteral("ko")),
              QStringLiteral("단노르 = Dannor"));
    // A blank pair entry does not hide the target's own glossary.
    EXPECT_EQ(settings->tavirGlossaryForPair(QStringLiteral("ko"), QStringLiteral("ja")),
              QStringLiteral("メロネル = Meronel  "));
}

TEST_F(GlossaryTest, TogglesDefaultToOnAndPersist) {
    EXPECT_TRUE(settings->tavirGlossaryEnabledFor(QStringLiteral("ja")));
    settings->setGlossaryTypeEnabledFor(QStringLiteral("tavir"), QStringLiteral("ja"), false);
    // Turning on what is on by default still stores an entry, so the saved map holds an explicit
    // true next to the false.
    settings->setGlossaryTypeEnabledFor(QStringLiteral("domain"), QStringLiteral("en"), true);
    EXPECT_FALSE(settings->tavirGlossaryEnabledFor(QStringLiteral("ja")));
    EXPECT_TRUE(settings->refineGlossaryEnabledFor(QStringLiteral("ja")));
    EXPECT_TRUE(settings->domainGlossaryEnabledFor(QStringLiteral("en")));
    // Toggles share one map under "type:language" keys. Both "tavir" and "domain" live there, and
    // "refine" for Japanese, never set, stays on without an entry.
    EXPECT_EQ(storedJson(QStringLiteral("glossaryTogglesV1")),
              nlohmann::ordered_json({{"tavir:ja", false}, {"domain:en", true}}));

    AppSettings reloaded;
    reloaded.load();
    EXPECT_FALSE(reloaded.tavirGlossaryEnabledFor(QStringLiteral("ja")));
}

TEST_F(GlossaryTest, StageResetRemovesOnlyNonKoreanStageTogglesThatAreOffAndRunsOnce) {
    // The map mixes entries the reset must remove with near misses: Korean, other types, a toggle
    // that is on, a key with three parts and a value that is not a boolean.
    prefs().setString(QStringLiteral("glossaryTogglesV1"),
                      QStringLiteral(R"({"refine:en":false,"refine:ko":false,"termmap:ja":false,)"
                                     R"("analysis:zh_TW":false,"translate:en":false,"tavir:en":false,)"
                                     R"("refine:fa":true,"refine:en:x":false,"refine:th":"no"})"));
    settings->load();
    struct Case {
        const char* type;
        const char* lang;
        bool on;
    };
    // The reset covers "refine", "termmap" and "analysis" for languages other than Korean.
    // "translate" and "tavir" entries stay off, since they are not stage toggles.
    const Case cases[] = {
        {"refine", "en", true},      {"refine", "ko", false},    {"termmap", "ja", true},
        {"analysis", "zh_TW", true}, {"translate", "en", false}, {"tavir", "en", false},
        {"refine", "fa", true},      {"refine", "en:x", false}, // three parts: not a stage toggle
        {"refine", "th", true}, // a non-boolean value counts as off, so it is reset too
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings->glossaryTypeEnabledFor(QString::fromLatin1(c.type), QString::fromLatin1(c.lang)),
                  c.on)
            << c.type << ":" << c.lang;
    // This flag makes the reset a one-time step; without it a user's later choice would be undone
    // at each start.
    EXPECT_EQ(prefs().getBool(QStringLiteral("wv712_nonko_stage_reset")), true);
    // Removed entries are gone from the store and not rewritten as true; the default of on does
    // the rest.
    const auto saved = storedJson(QStringLiteral("glossaryTogglesV1"));
    EXPECT_FALSE(saved.contains("refine:en"));
    EXPECT_TRUE(saved.contains("refine:ko"));

    // Switched off again after the reset, the toggle stays off at the next load.
    settings->setGlossaryTypeEnabledFor(QStringLiteral("refine"), QStringLiteral("en"), false);
    // Clears the record so that the last check sees only what the second load writes.
    prefs().writes.clear();
    AppSettings reloaded;
    reloaded.load();
    EXPECT_FALSE(reloaded.refineGlossaryEnabledFor(QStringLiteral("en")));
    EXPECT_FALSE(prefs().writes.contains(QStringLiteral("glossaryTogglesV1")));
}

TEST_F(GlossaryTest, BrokenMapKeysKeepWhatWasLoadedBefore) {
    // The entry "n" holds a number, which is read as the text "3" instead of spoiling the whole
    // map.
    prefs().setString(QStringLiteral("tavirGlossaryByCode"), QStringLiteral(R"({"pt_BR":"Solvard","n":3})"));
    prefs().setString(QStringLiteral("glossaryTogglesV1"), QStringLiteral(R"({"tavir:pt_BR":false})"));
    settings->load();
    EXPECT_EQ(settings->tavirGlossaryFor(QStringLiteral("n")), QStringLiteral("3"));
    // An array, broken JSON, a blank text and a JSON string: none of them is an object, so none
    // can serve as a map.
    for (const char* bad : {"[1,2]", "{not json", "   ", "\"text\""}) {
        prefs().setString(QStringLiteral("tavirGlossaryByCode"), QString::fromLatin1(bad));
        prefs().setString(QStringLiteral("glossaryTogglesV1"), QString::fromLatin1(bad));
        // The same object is loaded again on purpose. A new one would have no earlier values to
        // keep, and the test would see defaults.
        settings->load();
        EXPECT_EQ(settings->tavirGlossaryFor(QStringLiteral("pt_BR")), QStringLiteral("Solvard")) << bad;
        EXPECT_FALSE(settings->tavirGlossaryEnabledFor(QStringLiteral("pt_BR"))) << bad;
    }
}

TEST_F(GlossaryTest, FullGlossarySwitchDefaultsOnAndIsStored) {
    settings->load();
    EXPECT_TRUE(settings->fullGlossaryCache());
    settings->setFullGlossaryCache(false);
    // The stored value is checked as well as the reloaded one, so a default that happened to be
    // off could not hide a missing save.
    EXPECT_EQ(prefs().getBool(QStringLiteral("fullGlossaryCache")), false);
    AppSettings reloaded;
    reloaded.load();
    EXPECT_FALSE(reloaded.fullGlossaryCache());
}

TEST_F(GlossaryTest, EveryGlossaryChangeRaisesTheRevisionByOne) {
    // Two separate signals are counted: the notifier's for glossary texts and the general one of
    // the settings.
    QSignalSpy revisions(&settings->glossaryRevisionNotifier(), &GlossaryRevision::changed);
    QSignalSpy changes(settings.get(), &AppSettings::changed);
    const int start = settings->glossaryRevision();
    settings->setTavirGlossaryFor(QStringLiteral("ko"), QStringLiteral("a"));
    // The same text a second time still counts as a change: the setters do not compare with the
    // old value. Together with the "refine" call that makes three.
    settings->setTavirGlossaryFor(QStringLiteral("ko"), QStringLiteral("a"));
    settings->setRefineGlossaryFor(QStringLiteral("xx"), QStringLiteral("b"));
    EXPECT_EQ(settings->glossaryRevision(), start + 3);
    EXPECT_EQ(revisions.count(), 3);
    EXPECT_EQ(changes.count(), 3);

    // Toggles and switches notify without touching the revision.
    settings->setGlossaryTypeEnabledFor(QStringLiteral("tavir"), QStringLiteral("en"), false);
    settings->setFullGlossaryCache(false);
    EXPECT_EQ(settings->glossaryRevision(), start + 3);
    // Three text changes plus the two switches give five general notifications, while the revision
    // stays at start + 3.
    EXPECT_EQ(changes.count(), 5);

    // One raise per saved domain map.
    settings->setDomainGlossary(QStringLiteral("번역_x"), QStringLiteral("t"));
    EXPECT_EQ(settings->glossaryRevision(), start + 4);
    // Turning on "chat" also activates the glossary, so two maps are saved and the revision goes
    // from start + 4 to start + 6.
    settings->setDomainGlossaryFeature(QStringLiteral("번역_x"), QStringLiteral("chat"), true);
    EXPECT_EQ(settings->glossaryRevision(), start + 6); // features, then the active set
}

TEST_F(GlossaryTest, LoadNotifiesOnceEvenWhenItsSeedsRenameGlossaries) {
    // Marks the first word-list seed as done but leaves the rename steps due, so this load has
    // glossaries to move.
    prefs().setBool(QStringLiteral("wordlistSeedV1"), true);
    prefs().setString(QStringLiteral("domainGlossaries"),
                      QStringLiteral(R"({"번역_형용사_영한":"abnormal = 비정상"})"));
    QSignalSpy changes(settings.get(), &AppSettings::changed);
    settings->load();
    // The steps inside the load change several maps, yet listeners hear one notification. The
    // check after it shows that a rename really took place, so the count is not one for lack of
    // work.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(settings->hasDomainGlossary(QStringLiteral("특별_번역_형용사_영한")));
    // Setters notify again once the load is over.
    settings->setDomainGlossary(QStringLiteral("번역_y"), QString());
    // A new glossary with an empty text is still a change. If the load left notifications held
    // back, the count would stay at one.
    EXPECT_EQ(changes.count(), 2);
}
