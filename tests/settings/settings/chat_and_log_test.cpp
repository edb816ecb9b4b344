/*
 * Covers two kinds of stored JSON: the log under transBookLog, which load() decodes and merges by
 * book, and the chat snippets with their favourites, which are kept per language. Log tests store
 * a text, load, and compare the resulting objects; the log then stays readable until
 * clearLegacyTransLog() empties it in memory and in the store. Snippet tests mainly go through the
 * add, toggle and remove calls and compare the exact JSON written. Favourites depend on the
 * snippets, since removing a snippet also removes its favourite mark.
 */
#include "settings_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zelvora;
using zelvora::test::SettingsTest;

namespace {

const QString kLogKey = QStringLiteral("transBookLog");

// QJsonDocument gives an empty object for text that does not parse, so a typo in an expected
// literal appears as a mismatch against {} and not as a parse error.
QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Takes the whole path from stored text to merged list. Each call replaces the stored log, so one
// settings object can serve many cases.
QList<QJsonObject> loadLog(AppSettings& s, Preferences& p, const char* stored) {
    p.setString(kLogKey, QString::fromUtf8(stored));
    s.load();
    return s.legacyTransLog();
}

} // namespace

TEST_F(SettingsTest, LogEntriesOfOneBookAreMerged) {
    // The two entries with id 5 merge at the place of the first, although id 9 stands between
    // them. The first title wins, "d" takes the later date and "s" the earlier one, counts add up
    // (3 + 4 gives 7 for "pa"), and "cx" is true if either entry says so. The extra field "x" is
    // lost in the merge.
    const auto log =
        loadLog(*settings, *prefs,
                R"([{"id":5,"t":"Alpha","d":"2024-01-02","s":"2023-05-01","pa":3,"ch":1.9,"cx":false,"x":1},
                    {"id":9,"t":"Other"},
                    {"id":5,"t":"Alpha 2","d":"2024-03-01","s":"2023-01-01","pa":4,"ch":"7","w":2,"cx":true}])");
    ASSERT_EQ(log.size(), 2);
    const QJsonObject& m = log[0];
    EXPECT_EQ(m.value("id").toInt(), 5);
    EXPECT_EQ(m.value("t").toString(), QStringLiteral("Alpha"));
    EXPECT_EQ(m.value("d").toString(), QStringLiteral("2024-03-01"));
    EXPECT_EQ(m.value("s").toString(), QStringLiteral("2023-01-01"));
    EXPECT_EQ(m.value("pa").toInteger(), 7);
    EXPECT_EQ(m.value("ch").toInteger(), 1); // 1.9 by its whole part, the text "7" as nothing
    EXPECT_EQ(m.value("w").toInteger(), 2);
    EXPECT_TRUE(m.value("cx").toBool());
    // A merged entry carries exactly the thirteen fields.
    QStringList keys = m.keys();
    QStringList want = {"id", "t", "d", "ch", "w", "st", "pa", "it", "ot", "s", "ms", "cx", "fl"};
    keys.sort();
    want.sort();
    EXPECT_EQ(keys, want);
    // The single entry is kept whole, extra fields and all.
    EXPECT_EQ(log[1], obj(R"({"id":9,"t":"Other"})"));
}

TEST_F(SettingsTest, LogMergeTable) {
    struct Case {
        const char* name;
        const char* stored;
        int entries;
        const char* firstEntry; // the expected merged entry
    };
    // Rows that merge list every field, because merging fills the gaps with null, 0 or false; a
    // lone entry such as {"id":4} is not filled in. In "three_way" each number is cut towards zero
    // before adding: 1 + 2 + 0 gives 3 for "fl", where rounding -0.5 down would give 2. In
    // "missing_fields" an empty start counts as missing, otherwise it would sort before "2020" and
    // win.
    const Case cases[] = {
        {"by_title_without_id", R"([{"t":"A","pa":1},{"t":"A","pa":2}])", 1,
         R"({"id":null,"t":"A","d":null,"s":null,"ch":0,"w":0,"st":0,"pa":3,"it":0,"ot":0,"ms":0,"cx":false,"fl":0})"},
        // An entry with an id and one without are never merged, whatever their titles.
        {"id_and_title_apart", R"([{"id":1,"t":"A"},{"t":"A"}])", 2, R"({"id":1,"t":"A"})"},
        // Equal ids in number and text form are one book.
        {"id_text_and_number", R"([{"id":3,"d":"b"},{"id":"3","t":"T","d":"a"}])", 1,
         R"({"id":3,"t":"T","d":"b","s":null,"ch":0,"w":0,"st":0,"pa":0,"it":0,"ot":0,"ms":0,"cx":false,"fl":0})"},
        // Missing titles give "?"; a missing start takes the other's; missing "d" compares as empty.
        {"missing_fields", R"([{"id":2,"s":""},{"id":2,"s":"2020","d":"x"}])", 1,
         R"({"id":2,"t":"?","d":"x","s":"2020","ch":0,"w":0,"st":0,"pa":0,"it":0,"ot":0,"ms":0,"cx":false,"fl":0})"},
        // The earlier start and the later end win, wherever each sits.
        {"first_started_earlier", R"([{"id":6,"s":"2020","d":"2021"},{"id":6,"s":"2022","d":"2020"}])", 1,
         R"({"id":6,"t":"?","d":"2021","s":"2020","ch":0,"w":0,"st":0,"pa":0,"it":0,"ot":0,"ms":0,"cx":false,"fl":0})"},
        {"non_objects_skipped", R"([1,"x",null,{"id":4}])", 1, R"({"id":4})"},
        {"three_way", R"([{"id":1,"fl":1},{"id":1,"fl":2},{"id":1,"fl":-0.5,"ms":2.7}])", 1,
         R"({"id":1,"t":"?","d":null,"s":null,"ch":0,"w":0,"st":0,"pa":0,"it":0,"ot":0,"ms":2,"cx":false,"fl":3})"},
    };
    for (const Case& c : cases) {
        const auto log = loadLog(*settings, *prefs, c.stored);
        // Stops the test here if the count is wrong, since the next line reads the first entry.
        ASSERT_EQ(log.size(), c.entries) << c.name;
        EXPECT_EQ(log[0], obj(c.firstEntry))
            << c.name << ": " << QJsonDocument(log[0]).toJson(QJsonDocument::Compact).toStdString();
    }
}

TEST_F(SettingsTest, UnusableLogTextGivesAnEmptyLog) {
    // Valid JSON is not enough: the object {"id":1} parses, but the log must be an array.
    for (const char* stored : {"", "not json", R"({"id":1})", "[", "   "}) {
        settings->load(); // clears an earlier run's log only through the stored text
        EXPECT_TRUE(loadLog(*settings, *prefs, stored).isEmpty()) << stored;
    }
}

// The workspace switch reads the log, hands it over, and clears it only when that succeeded.
TEST_F(SettingsTest, LegacyLogSurvivesUntilItIsClearedAfterTheHandOver) {
    const char* text = R"([{"id":1,"t":"A","pa":2},{"id":2,"t":"B"}])";
    prefs->setString(kLogKey, QString::fromUtf8(text));
    settings->load();
    resetRecord();

    // Reading is no take: a failed hand-over leaves everything for the next switch.
    const auto first = settings->legacyTransLog();
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(settings->legacyTransLog(), first);
    EXPECT_TRUE(prefs->writes.isEmpty());
    EXPECT_EQ(stored(kLogKey), QString::fromUtf8(text));
    // The list is rebuilt from the untouched stored text, so a restart between two attempts loses
    // nothing either.
    settings->load();
    EXPECT_EQ(settings->legacyTransLog(), first);

    settings->clearLegacyTransLog();
    EXPECT_TRUE(settings->legacyTransLog().isEmpty());
    EXPECT_EQ(stored(kLogKey), QString());
    // Loading again must not bring the log back, which it would if only the copy in memory had
    // been cleared.
    settings->load();
    EXPECT_TRUE(settings->legacyTransLog().isEmpty());
}

TEST_F(SettingsTest, SnippetsAreTrimmedUniqueAndKeptPerLanguage) {
    // Five calls but three changes: the second text equals the first once trimmed, and the third
    // is blank after trimming, so neither is stored or signalled.
    settings->addAiChatSnippetFor(QStringLiteral("ko"), QStringLiteral("  요약해 줘 \n"));
    settings->addAiChatSnippetFor(QStringLiteral("ko"), QStringLiteral("요약해 줘"));
    settings->addAiChatSnippetFor(QStringLiteral("ko"), QStringLiteral(" \t "));
    settings->addAiChatSnippetFor(QStringLiteral("en"), QStringLiteral("Translate"));
    settings->addAiChatSnippetFor(QStringLiteral("ko"), QStringLiteral("번역"));
    EXPECT_EQ(settings->aiChatSnippetsFor(QStringLiteral("ko")),
              (QStringList{QStringLiteral("요약해 줘"), QStringLiteral("번역")}));
    EXPECT_EQ(settings->aiChatSnippetsFor(QStringLiteral("ja")), QStringList());
    // Languages appear in the order they were first used, "ko" before "en", not sorted by key.
    EXPECT_EQ(stored(QStringLiteral("aiChatSnippets")),
              QStringLiteral(R"({"ko":["요약해 줘","번역"],"en":["Translate"]})"));
    EXPECT_EQ(spy->count(), 3);
}

TEST_F(SettingsTest, RemovingASnippetDropsItFromTheFavouritesToo) {
    for (const char* s : {"a", "b", "c"})
        settings->addAiChatSnippetFor(QStringLiteral("en"), QString::fromUtf8(s));
    settings->toggleAiChatSnippetFavoriteFor(QStringLiteral("en"), QStringLiteral("b"));
    settings->toggleAiChatSnippetFavoriteFor(QStringLiteral("en"), QStringLiteral("c"));
    resetRecord();

    // With three snippets the valid positions are 0 to 2, so 3 checks the position just past the
    // end and -1 the one before the start.
    for (int index : {5, 3, -1})
        settings->removeAiChatSnippetAtFor(QStringLiteral("en"), index);
    EXPECT_EQ(spy->count(), 0);
    EXPECT_TRUE(prefs->writes.isEmpty());

    // Position 1 is "b", a favourite, so both lists change, yet the caller sees a single signal.
    settings->removeAiChatSnippetAtFor(QStringLiteral("en"), 1);
    EXPECT_EQ(settings->aiChatSnippetsFor(QStringLiteral("en")), (QStringList{"a", "c"}));
    EXPECT_EQ(settings->aiChatSnippetFavoritesFor(QStringLiteral("en")), QStringList{"c"});
    EXPECT_EQ(stored(QStringLiteral("aiChatSnippetFavorites")), QStringLiteral(R"({"en":["c"]})"));
    EXPECT_EQ(spy->count(), 1);

    // A snippet that is no favourite leaves the favourites unwritten.
    resetRecord();
    settings->removeAiChatSnippetAtFor(QStringLiteral("en"), 0);
    EXPECT_EQ(prefs->writes, QStringList{QStringLiteral("aiChatSnippets")});

    // A second toggle takes the mark away. The language stays in the map with an empty list,
    // unlike a book kind, whose entry disappears.
    settings->toggleAiChatSnippetFavoriteFor(QStringLiteral("en"), QStringLiteral("c"));
    EXPECT_EQ(settings->aiChatSnippetFavoritesFor(QStringLiteral("en")), QStringList());
    EXPECT_EQ(stored(QStringLiteral("aiChatSnippetFavorites")), QStringLiteral(R"({"en":[]})"));
}

TEST_F(SettingsTest, OlderSingleLanguageSnippetsBecomeKoreanAndAreRewritten) {
    // A bare array names no language, so its texts are filed under "ko" and the doubled favourite
    // is reduced to one. The load writes the map form back, which is why the next load finds
    // nothing to convert and leaves both keys alone.
    prefs->setString(QStringLiteral("aiChatSnippets"), QStringLiteral(R"(["하나","둘"])"));
    prefs->setString(QStringLiteral("aiChatSnippetFavorites"), QStringLiteral(R"(["둘","둘"])"));
    settings->load();
    EXPECT_EQ(settings->aiChatSnippetsFor(QStringLiteral("ko")), (QStringList{"하나", "둘"}));
    EXPECT_EQ(settings->aiChatSnippetFavoritesFor(QStringLiteral("ko")), QStringList{"둘"});
    EXPECT_EQ(stored(QStringLiteral("aiChatSnippets")), QStringLiteral(R"({"ko":["하나","둘"]})"));
    EXPECT_EQ(stored(QStringLiteral("aiChatSnippetFavorites")), QStringLiteral(R"({"ko":["둘"]})"));
    resetRecord();
    settings->load();
    EXPECT_FALSE(prefs->writes.contains(QStringLiteral("aiChatSnippets")));
    EXPECT_FALSE(prefs->writes.contains(QStringLiteral("aiChatSnippetFavorites")));
    EXPECT_EQ(settings->aiChatSnippetsFor(QStringLiteral("ko")), (QStringList{"하나", "둘"}));
}

TEST_F(SettingsTest, SnippetTextsThatDoNotDecodeEmptyTheMapButAbsentOnesKeepIt) {
    settings->addAiChatSnippetFor(QStringLiteral("en"), QStringLiteral("keep"));
    // A missing key is not the same as an empty map: the snippets already in memory stay.
    prefs->remove(QStringLiteral("aiChatSnippets"));
    settings->load();
    EXPECT_EQ(settings->aiChatSnippetsFor(QStringLiteral("en")), QStringList{"keep"});

    // The three texts fail in different ways: broken JSON, a language whose value is not a list,
    // and valid JSON that is no map. Each load empties the map, so "keep" has to be added again at
    // the start of every round.
    for (const char* stored : {"{nope", R"({"en":"not a list"})", "42"}) {
        settings->addAiChatSnippetFor(QStringLiteral("en"), QStringLiteral("keep"));
        prefs->setString(QStringLiteral("aiChatSnippets"), QString::fromUtf8(stored));
        settings->load();
        EXPECT_TRUE(settings->aiChatSnippetsFor(QStringLiteral("en")).isEmpty()) << stored;
    }
}
