/*
 * Checks how a single MemoStrip is read from and written to JSON, and how the lists of
 * MemoStripService load, replace, add and store their memos. A list holds its memos in memory,
 * emits changed and writes itself to the preferences under its own name. The preferences are new
 * for each test, but the lists are singletons. A test that expects a first load therefore needs a
 * list that nothing in the process has loaded or replaced before.
 */
#include "platform/preferences.h"
#include "util/json_text.h"
#include "services/writing/memo_strip_service.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <QDateTime>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

using namespace zelvora;
using Json = nlohmann::ordered_json;

namespace {
class MemoStripTest : public ::testing::Test {
  protected:
    // Only the stored values are renewed here; memos already held by a list stay in it.
    void SetUp() override { Preferences::setInstance(std::make_unique<MemoryPreferences>()); }
    static Preferences& prefs() { return Preferences::instance(); }
};

// Gives nothing when the memo as a whole is refused, which differs from a memo with a missing
// member.
std::optional<MemoStrip> read(const char* json) {
    return MemoStrip::fromJson(JsonText::parse(QString::fromUtf8(json)));
}
} // namespace

TEST_F(MemoStripTest, ListsHaveTheirStorageNames) {
    // The names are the keys of saved data; with a changed name, memos saved earlier would no
    // longer be found.
    EXPECT_EQ(MemoStripService::findReplace().storageName(),
              QStringLiteral("sv546_memo_strip_findreplace_v1"));
    EXPECT_EQ(MemoStripService::josaVariants().storageName(), QStringLiteral("sv754_josa_variant_list_v1"));
    EXPECT_EQ(MemoStripService::instance().storageName(), QStringLiteral("wv405_memo_strip_v1"));
    EXPECT_EQ(&MemoStripService::findReplace(), &MemoStripService::findReplace());
    EXPECT_NE(&MemoStripService::findReplace(), &MemoStripService::josaVariants());
}

TEST_F(MemoStripTest, ReadsMembersByTheirRules) {
    const auto m =
        read(R"({"t":"메모","a":"2024-03-05T14:07:09.123456","d":true,"p":12.7,"sr":"","x":"둘째 줄"})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text, QStringLiteral("메모"));
    // QTime counts in milliseconds, so .123456 becomes 123.
    EXPECT_EQ(m->addedAt, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123)));
    EXPECT_TRUE(m->done);
    EXPECT_EQ(m->paragraph, 12);
    // An empty source is present and empty, unlike the absent one of the next memo.
    EXPECT_EQ(m->source, QString());
    EXPECT_EQ(m->extra, QStringLiteral("둘째 줄"));

    // Wrong values are tolerated here: the string "true" does not count as done, "12" is no
    // paragraph number, and an unreadable time becomes the current one, checked with five seconds
    // of slack.
    const auto loose = read(R"({"t":"x","a":"not a time","d":"true","p":"12"})");
    ASSERT_TRUE(loose);
    EXPECT_FALSE(loose->done);
    EXPECT_FALSE(loose->paragraph);
    EXPECT_FALSE(loose->source);
    EXPECT_LE(qAbs(loose->addedAt.secsTo(QDateTime::currentDateTime())), 5);

    // These refuse the whole memo: a missing text, or a text, time, source or extra of the wrong
    // JSON type. A time that is a string but unreadable is forgiven, while a number is not.
    for (const char* bad : {R"({"a":"2024-01-01T00:00:00"})", R"({"t":5})", R"({"t":"x","a":5})",
                            R"({"t":"x","sr":1})", R"({"t":"x","x":[]})"})
        EXPECT_FALSE(read(bad)) << bad;
}

TEST_F(MemoStripTest, WritesMembersInOrderAndLeavesOutEmptyExtras) {
    // Source and extra are both empty, yet only the source is written, as "sr":"". The comparison
    // is made on the dumped text, so the order of the members counts too.
    MemoStrip m{
        QStringLiteral("t1"), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), false, 42, QString(), QString()};
    EXPECT_EQ(JsonText::dump(m.toJson()),
              QStringLiteral(R"({"t":"t1","a":"2024-03-05T14:07:09.000000","d":false,"p":42,"sr":""})"));
    m.extra = QStringLiteral("x");
    m.source.reset();
    m.paragraph.reset();
    EXPECT_EQ(JsonText::dump(m.toJson()),
              QStringLiteral(R"({"t":"t1","a":"2024-03-05T14:07:09.000000","d":false,"x":"x"})"));
}

TEST_F(MemoStripTest, ReplaceAllTakesTheObjectsOfAList) {
    auto& list = MemoStripService::findReplace();
    QSignalSpy spy(&list, &MemoStripService::changed);
    // The number and the string are passed over, and the two objects around them are kept in
    // order.
    list.replaceAllFromJson(QStringLiteral(R"([{"t":"a","d":true}, 3, "text", {"t":"b"}])"));
    ASSERT_EQ(list.items().size(), 2);
    EXPECT_EQ(list.items()[0].text, QStringLiteral("a"));
    EXPECT_TRUE(list.items()[0].done);
    EXPECT_EQ(list.items()[1].text, QStringLiteral("b"));
    EXPECT_EQ(spy.count(), 1);

    // Not JSON, not a list, or a list with an unreadable memo: nothing changes, nobody is told.
    for (const QString& bad : {QStringLiteral("{oops"), QStringLiteral(R"({"t":"c"})"), QString(),
                               QStringLiteral(R"([{"t":"c"},{"t":1}])")}) {
        list.replaceAllFromJson(bad);
        EXPECT_EQ(list.items().size(), 2) << bad.toStdString();
    }
    EXPECT_EQ(spy.count(), 1);

    // An empty list is a valid replacement, unlike the empty string above, so it clears the memos
    // and is announced.
    list.replaceAllFromJson(QStringLiteral("[]"));
    EXPECT_TRUE(list.items().isEmpty());
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(MemoStripTest, ReplacementReachesThePreferenceAfterTheDelay) {
    auto& list = MemoStripService::josaVariants();
    list.replaceAllFromJson(QStringLiteral(R"([{"t":"을/를"}])"));
    EXPECT_FALSE(prefs().contains(list.storageName()));
    // The wait keeps the event loop running, which the delayed write depends on. The 15000
    // milliseconds are an upper limit; the wait ends as soon as the key appears.
    EXPECT_TRUE(QTest::qWaitFor([&] { return prefs().contains(list.storageName()); }, 15000));
    const auto stored = prefs().getString(list.storageName());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, list.exportJson());
    // Hangul is stored as it is and not as escape sequences.
    EXPECT_TRUE(stored->contains(QStringLiteral("을/를")));
}

TEST_F(MemoStripTest, LoadReadsThePreferenceOnceAndNeverOverAReplacement) {
    prefs().setString(QStringLiteral("wv405_memo_strip_v1"), QStringLiteral(R"([{"t":"저장된 메모"}])"));
    auto& list = MemoStripService::instance();
    QSignalSpy spy(&list, &MemoStripService::changed);
    list.load();
    ASSERT_EQ(list.items().size(), 1);
    EXPECT_EQ(list.items()[0].text, QStringLiteral("저장된 메모"));
    EXPECT_EQ(spy.count(), 1);

    prefs().setString(QStringLiteral("wv405_memo_strip_v1"), QStringLiteral(R"([{"t":"a"},{"t":"b"}])"));
    // The preference now holds two memos, but the list was loaded before and keeps its one.
    list.load();
    EXPECT_EQ(list.items().size(), 1);

    auto& other = MemoStripService::findReplace();
    prefs().setString(other.storageName(), QStringLiteral(R"([{"t":"older"}])"));
    // A replacement counts as loading, so the load() after it must not bring the older memo back.
    other.replaceAllFromJson(QStringLiteral(R"([{"t":"newer"}])"));
    other.load();
    ASSERT_EQ(other.items().size(), 1);
    EXPECT_EQ(other.items()[0].text, QStringLiteral("newer"));
}

TEST_F(MemoStripTest, LoadOfAnUnreadablePreferenceKeepsTheListAndStillNotifies) {
    // Unlike a replacement, a stored list holding a non-object is unreadable as a whole.
    prefs().setString(QStringLiteral("sv754_josa_variant_list_v1"), QStringLiteral(R"([{"t":"a"}, 1])"));
    auto& list = MemoStripService::josaVariants();
    QSignalSpy spy(&list, &MemoStripService::changed);
    list.load();
    // The list counts as loaded although nothing could be read.
    EXPECT_TRUE(list.isLoaded());
    EXPECT_TRUE(list.items().isEmpty());
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(MemoStripTest, AddPutsTheTrimmedTextOnTopAndKeepsTheSavedMemos) {
    prefs().setString(QStringLiteral("sv546_memo_strip_findreplace_v1"), QStringLiteral(R"([{"t":"saved"}])"));
    MemoStripService& list = MemoStripService::findReplace();
    QSignalSpy spy(&list, &MemoStripService::changed);
    // Nothing has called load() here. add() has to bring in the saved memo itself, or the next
    // write would lose it.
    list.add(QStringLiteral("  first  "), QStringLiteral("HP §3"));
    list.add(QStringLiteral(" \t "));
    // add() does not look for duplicates, so the same text makes a second memo, this time without
    // a source.
    list.add(QStringLiteral("first"));
    ASSERT_EQ(list.items().size(), 3);
    EXPECT_EQ(list.items()[0].text, QStringLiteral("first"));
    EXPECT_EQ(list.items()[0].source, std::nullopt);
    EXPECT_EQ(list.items()[1].text, QStringLiteral("first"));
    EXPECT_EQ(list.items()[1].source, QStringLiteral("HP §3"));
    EXPECT_FALSE(list.items()[1].done);
    EXPECT_EQ(list.items()[2].text, QStringLiteral("saved"));
    // Two memos were added; the loading may announce itself as well, so this is only a lower
    // bound.
    EXPECT_GE(spy.count(), 2);
    // Writes at once, which spares the test the wait for the delayed write.
    list._save();
    const Json stored = JsonText::parse(*prefs().getString(QStringLiteral("sv546_memo_strip_findreplace_v1")));
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2]["t"], "saved");
}
