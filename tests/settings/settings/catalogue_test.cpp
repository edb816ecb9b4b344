/*
 * Exercises the setters of AppSettings one by one: how each normalises its argument, what text or
 * number reaches the store, and whether an unchanged value is written again. The tests call
 * resetRecord() before a step they want to measure, then read the write list and the signal count.
 * The setters differ on purpose: theme and user id skip a value equal to the current one, while
 * batch count and book kind write and notify regardless.
 */
#include "settings_fixture.h"
#include <gtest/gtest.h>

using namespace zelvora;
using zelvora::test::SettingsTest;

TEST_F(SettingsTest, ThemeModeKeepsFiveNamesExactlyAndSkipsTheCurrentOne) {
    struct Case {
        const char* given;
        const char* want;
        bool written;
    };
    // Starting from the default "light".
    const Case cases[] = {
        {"dark", "dark", true},   {"dark", "dark", false},    {"Dark", "system", true},
        {"eink", "eink", true},   {"sepia", "sepia", true},   {"", "system", true},
        {"light", "light", true}, {"purple", "system", true}, {"system", "system", false},
    };
    // The rows run on one object, so each depends on the theme left by the row before and they
    // cannot be reordered freely. The comparison with the current theme uses the normalised name:
    // "purple" has already become "system", so the "system" after it writes nothing. Matching is
    // case-sensitive, which is why "Dark" is unknown.
    for (const Case& c : cases) {
        resetRecord();
        settings->setThemeMode(QString::fromUtf8(c.given));
        EXPECT_EQ(settings->themeMode(), QString::fromUtf8(c.want)) << c.given;
        EXPECT_EQ(stored(QStringLiteral("themeMode")), QString::fromUtf8(c.want)) << c.given;
        EXPECT_EQ(prefs->writes.size(), c.written ? 1 : 0) << c.given;
        EXPECT_EQ(spy->count(), c.written ? 1 : 0) << c.given;
    }
}

TEST_F(SettingsTest, UserIdIsTrimmedStrippedOfLeadingAtSignsAndLowerCased) {
    struct Case {
        QString given;
        QString want;
    };
    // Trimming happens on both sides of the "@" removal: "@ Ann@Home " loses its outer space, then
    // the "@", then the space that was behind it, and is lower-cased to "ann@home". An "@" inside
    // the id stays.
    const Case cases[] = {
        {QStringLiteral("  @@MixedCase  "), QStringLiteral("mixedcase")},
        {QStringLiteral("@"), QString()},
        {QStringLiteral("@ Ann@Home "), QStringLiteral("ann@home")},
        // JavaScript's trim takes the byte-order mark and no-break space, but not U+0085.
        {QStringLiteral("\uFEFF\u00A0Eve\u3000"), QStringLiteral("eve")},
        {QStringLiteral("\u0085Bo"), QStringLiteral("\u0085bo")},
    };
    for (const Case& c : cases) {
        // Gives every row a different id to start from. The setter ignores an id equal to the
        // current one, so without this a row giving an empty id could raise no signal, depending
        // on its place in the table.
        settings->setUserId(QStringLiteral("someone-else"));
        resetRecord();
        settings->setUserId(c.given);
        EXPECT_EQ(settings->userId(), c.want) << c.given.toStdString();
        EXPECT_EQ(stored(QStringLiteral("userId")), c.want) << c.given.toStdString();
        EXPECT_EQ(spy->count(), 1);
    }
    // The stored id given again changes nothing.
    resetRecord();
    settings->setUserId(settings->userId());
    EXPECT_EQ(spy->count(), 0);
    EXPECT_TRUE(prefs->writes.isEmpty());
}

TEST_F(SettingsTest, BatchCellCountIsOneOrThreeAndAlwaysWritten) {
    // Only 3 is kept; any other number here becomes 1, so 2 is not rounded up. The repeated {3, 3}
    // shows that an unchanged count is still written and signalled.
    const std::pair<int, int> cases[] = {{3, 3}, {3, 3}, {2, 1}, {0, 1}, {-3, 1}, {1, 1}};
    for (const auto& [given, want] : cases) {
        resetRecord();
        settings->setAiBatchCellCount(given);
        EXPECT_EQ(settings->aiBatchCellCount(), want) << given;
        EXPECT_EQ(prefs->getInt(QStringLiteral("aiBatchCellCount")), want) << given;
        EXPECT_EQ(spy->count(), 1) << given;
    }
}

TEST_F(SettingsTest, PanelSectionsDefaultOpenAndStoreTheWholeMapInOrder) {
    EXPECT_TRUE(settings->aiPanelSecOpen(QStringLiteral("gloss")));
    // Setting "style" first fixes its place in the stored map, and the later change to false
    // updates it there, ahead of "gloss". Opening a section that was open by default still counts
    // as one of the three signals.
    settings->setAiPanelSecOpen(QStringLiteral("style"), true);
    settings->setAiPanelSecOpen(QStringLiteral("gloss"), false);
    settings->setAiPanelSecOpen(QStringLiteral("style"), false);
    EXPECT_FALSE(settings->aiPanelSecOpen(QStringLiteral("gloss")));
    EXPECT_TRUE(settings->aiPanelSecOpen(QStringLiteral("polish")));
    EXPECT_EQ(stored(QStringLiteral("aiPanelSectionOpen")),
              QStringLiteral(R"({"style":false,"gloss":false})"));
    EXPECT_EQ(spy->count(), 3);
}

TEST_F(SettingsTest, BookKindsKeepOnlyOtherMarks) {
    settings->setBookKind(QStringLiteral("GEN"), QStringLiteral("other"));
    EXPECT_EQ(stored(QStringLiteral("bookKinds")), QStringLiteral(R"({"GEN":"other"})"));
    EXPECT_EQ(settings->bookKind(QStringLiteral("GEN")), QStringLiteral("other"));
    // A kind other than "other" removes the entry instead of storing its name, so the map shrinks
    // to "{}" and the lookup gives an empty string.
    settings->setBookKind(QStringLiteral("GEN"), QStringLiteral("tavir"));
    EXPECT_EQ(stored(QStringLiteral("bookKinds")), QStringLiteral("{}"));
    EXPECT_EQ(settings->bookKind(QStringLiteral("GEN")), QString());
    // Unchanged still writes and notifies; an empty code does nothing at all.
    resetRecord();
    settings->setBookKind(QStringLiteral("GEN"), QStringLiteral("tavir"));
    EXPECT_EQ(spy->count(), 1);
    resetRecord();
    settings->setBookKind(QString(), QStringLiteral("other"));
    EXPECT_EQ(spy->count(), 0);
    EXPECT_TRUE(prefs->writes.isEmpty());
}

TEST_F(SettingsTest, SidebarVisibleIsWrittenAndNotified) {
    settings->setSidebarVisible(false);
    EXPECT_EQ(prefs->getBool(QStringLiteral("sidebarVisible")), false);
    EXPECT_EQ(spy->count(), 1);
    // Load never reads it back into anything.
    prefs->setBool(QStringLiteral("sidebarVisible"), true);
    settings->load();
    // The true written behind the object's back survives, so load() does not put the earlier false
    // back.
    EXPECT_EQ(prefs->getBool(QStringLiteral("sidebarVisible")), true);
}

TEST_F(SettingsTest, WorkspaceGlossaryDefaultsAreKeptPerWorkspaceKindAndLanguage) {
    const QString ws = QStringLiteral("ws-1");
    const QString tavir = QStringLiteral("tavir");
    const QString refine = QStringLiteral("refine");
    const QString en = QStringLiteral("en");
    EXPECT_EQ(settings->customDefaultForWorkspace(ws, tavir, en), std::nullopt);
    EXPECT_FALSE(settings->hasCustomDefaultForWorkspace(ws, tavir, en));

    settings->saveCustomDefaultForWorkspace(ws, tavir, en, QString());
    // Equality with a string holds only if the optional has a value, so this also proves that a
    // saved empty text differs from nothing saved, which gave std::nullopt above.
    EXPECT_EQ(settings->customDefaultForWorkspace(ws, tavir, en), QString());
    EXPECT_TRUE(settings->hasCustomDefaultForWorkspace(ws, tavir, en));
    EXPECT_EQ(stored(QStringLiteral("glossaryDefault_ws-1_tavir_en")), QString());

    settings->saveCustomDefaultForWorkspace(ws, refine, en, QStringLiteral("교정"));
    EXPECT_FALSE(settings->hasCustomDefaultForWorkspace(QStringLiteral("ws-2"), refine, en));
    EXPECT_EQ(settings->customDefaultForWorkspace(ws, refine, en), QStringLiteral("교정"));

    // Clearing removes the one key built from workspace, kind and language; the "refine" entry of
    // the same workspace stays.
    settings->clearCustomDefaultForWorkspace(ws, tavir, en);
    EXPECT_FALSE(settings->hasCustomDefaultForWorkspace(ws, tavir, en));
    EXPECT_TRUE(settings->hasCustomDefaultForWorkspace(ws, refine, en));
    EXPECT_EQ(prefs->removals, QStringList{QStringLiteral("glossaryDefault_ws-1_tavir_en")});
    // Two saves and one clear; the lookups in between raise no signal.
    EXPECT_EQ(spy->count(), 3);
}
