/*
 * Tests editing, ticking and importing on a memo list, and checks the items as well as the JSON
 * kept in the preferences. Removing and importing notify through `changed` and schedule a delayed
 * save; `_save()` is called by hand to write at once and leave nothing pending. `toggleDone`
 * writes without that delay. The fixture works on the `findReplace()` list, while the last test
 * uses `instance()`, the list that is mirrored to the table.
 */
#include "models/app_database.h"
#include "platform/preferences.h"
#include "util/json_text.h"
#include "services/sync/adapters/memo_strip_db_sync_service.h"
#include "services/writing/memo_strip_service.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <utility>
#include <memory>

using namespace zelvora;
using Json = nlohmann::ordered_json;

namespace {
class MemoStripEditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        // The list is a singleton and may still hold memos of an earlier test. Loading from the
        // new preferences, emptying it and saving leave a known state without a pending save.
        list().load();
        list().replaceAllFromJson(QStringLiteral("[]"));
        list()._save();
    }
    static Preferences& prefs() { return Preferences::instance(); }
    static MemoStripService& list() { return MemoStripService::findReplace(); }
    static QStringList texts(const MemoStripService& l) {
        QStringList out;
        for (const MemoStrip& m : l.items())
            out << m.text;
        return out;
    }
    static void fill(const QStringList& memos) {
        // `add` puts a memo at the front, so walking backwards keeps the order of `memos`: adding
        // c, b, a gives a, b, c.
        for (auto it = memos.rbegin(); it != memos.rend(); ++it)
            list().add(*it);
        list()._save();
    }
};
} // namespace

TEST_F(MemoStripEditTest, RemoveAtIgnoresPositionsOutsideTheList) {
    fill({"a", "b", "c"});
    QSignalSpy spy(&list(), &MemoStripService::changed);
    // With three memos the valid positions are 0 to 2, so -1 and 3 just miss on either side;
    // neither may notify.
    list().removeAt(-1);
    list().removeAt(3);
    EXPECT_EQ(spy.count(), 0);
    list().removeAt(1);
    EXPECT_EQ(texts(list()), (QStringList{"a", "c"}));
    EXPECT_EQ(spy.count(), 1);
    list()._save();
    EXPECT_EQ(JsonText::parse(*prefs().getString(list().storageName())).size(), 2u);
}

TEST_F(MemoStripEditTest, RemoveManyTakesOnlyPositionsWithinTheList) {
    struct Case {
        QList<int> positions;
        QStringList left;
    };
    // Positions refer to the list before the call, in whatever order they come: taking 0 and then
    // 2 one after the other would remove a and d, not a and c. In {-1, 3, 3, 9} only 3 lies within
    // the four memos, and naming it twice must not cost a second memo.
    const QList<Case> cases{{{0, 2}, {"b", "d"}},
                            {{2, 0}, {"b", "d"}},
                            {{7}, {"a", "b", "c", "d"}},
                            {{-1, 3, 3, 9}, {"a", "b", "c"}},
                            {{0, 1, 2, 3}, {}}};
    bool first = true;
    for (const Case& c : cases) {
        list().replaceAllFromJson(QStringLiteral("[]"));
        fill({"a", "b", "c", "d"});
        QSignalSpy spy(&list(), &MemoStripService::changed);
        // No save would write this text, so its disappearance shows that one has taken place.
        prefs().setString(list().storageName(), QStringLiteral("marker"));
        list().removeMany(c.positions);
        EXPECT_EQ(texts(list()), c.left);
        // Even a set that removes nothing notifies and schedules the save.
        EXPECT_EQ(spy.count(), 1);
        EXPECT_TRUE(list().savePending());
        // The first case waits for the delayed save; the others write as its timer would.
        if (!std::exchange(first, false)) list()._save();
        EXPECT_TRUE(QTest::qWaitFor([&] { return prefs().getString(list().storageName()) != QStringLiteral("marker"); }, 15000));
    }
}

TEST_F(MemoStripEditTest, ToggleDoneWritesThePreferenceAtOnceAndTellsTheMirror) {
    fill({"a", "b"});
    // Goes to the front and is not saved yet, so the list is now pending, a, b while the
    // preferences still hold a and b.
    list().add(QStringLiteral("pending"));
    QSignalSpy changed(&list(), &MemoStripService::changed);
    QSignalSpy toggled(&list(), &MemoStripService::doneToggled);
    // The list has three memos, so both positions lie outside and must emit nothing.
    list().toggleDone(5);
    list().toggleDone(-1);
    EXPECT_EQ(toggled.count(), 0);

    list().toggleDone(2);
    EXPECT_TRUE(list().items()[2].done);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(toggled.count(), 1);
    // Written now, with the memo added just before it.
    const Json stored = JsonText::parse(*prefs().getString(list().storageName()));
    // Three elements, so ticking b at position 2 also wrote the memo that was still waiting for
    // its save.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0]["t"], "pending");
    EXPECT_EQ(stored[2]["d"], true);
    list().toggleDone(2);
    EXPECT_FALSE(list().items()[2].done);
}

TEST_F(MemoStripEditTest, ImportTextByLines) {
    struct Case {
        const char* name;
        QString text;
        int added;
        QStringList after;
    };
    // Lines are trimmed, and blank or already known ones are dropped. The first case has the lines
    // a, blank, b and a again, so 2 are added. They go behind the existing memo, unlike with
    // `add`. A single JSON object is not read as a memo but kept as a line of text.
    const QList<Case> cases{
        {"four lines", QStringLiteral("  a \n   \n b \n a  "), 2, {"old", "a", "b"}},
        {"blank and known", QStringLiteral("old\n \n\t\n"), 0, {"old"}},
        {"object as lines", QStringLiteral("{\"t\":\"x\"}"), 1, {"old", "{\"t\":\"x\"}"}},
        {"crlf", QStringLiteral("one\r\ntwo\r\n"), 2, {"old", "one", "two"}},
        {"empty", QString(), 0, {"old"}},
    };
    for (const Case& c : cases) {
        list().replaceAllFromJson(QStringLiteral(R"([{"t":"old"}])"));
        // Clears the pending save of the replacement above, so that savePending() below tells
        // about the import alone.
        list()._save();
        const QString before = *prefs().getString(list().storageName());
        QSignalSpy spy(&list(), &MemoStripService::changed);
        EXPECT_EQ(list().importText(c.text), c.added) << c.name;
        EXPECT_EQ(texts(list()), c.after) << c.name;
        EXPECT_EQ(spy.count(), c.added > 0 ? 1 : 0) << c.name;
        // Starts at 1 to pass over "old", which was there before the import.
        for (int i = 1; i < list().items().size(); ++i)
            EXPECT_FALSE(list().items()[i].done) << c.name;
        if (c.added == 0) {
            EXPECT_FALSE(list().savePending()) << c.name << ": nothing to write";
            EXPECT_EQ(*prefs().getString(list().storageName()), before) << c.name;
        } else {
            EXPECT_TRUE(list().savePending()) << c.name;
        }
    }
}

TEST_F(MemoStripEditTest, ImportJsonKeepsEachMemoAndAddsNothingTheSecondTime) {
    const QString json = QStringLiteral(
        R"([{"t":"하나","a":"2023-01-02T03:04:05.000000","d":true,"p":4,"sr":"src","x":"ex"},7,)"
        R"({"t":"둘","a":"2023-02-03T04:05:06.000000"}])");
    // The array has three elements, but the bare 7 is no memo and is passed over.
    EXPECT_EQ(list().importText(json), 2);
    ASSERT_EQ(list().items().size(), 2);
    const MemoStrip& first = list().items()[0];
    EXPECT_TRUE(first.done);
    // The stored time names no zone and is read as local time, which this QDateTime constructor
    // uses too.
    EXPECT_EQ(first.addedAt, QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(first.paragraph, 4);
    EXPECT_EQ(first.source, QStringLiteral("src"));
    EXPECT_EQ(first.extra, QStringLiteral("ex"));
    EXPECT_EQ(list().items()[1].addedAt, QDateTime(QDate(2023, 2, 3), QTime(4, 5, 6)));
    // Both memos are known by now, so importing the same text again adds none.
    EXPECT_EQ(list().importText(json), 0);
    EXPECT_EQ(list().items().size(), 2);
}

TEST_F(MemoStripEditTest, ImportOfAnUnreadableElementKeepsWhatCameBeforeAndReadsLines) {
    // An object whose "t" is a number ends the reading as JSON, unlike the bare number in the test
    // above. The text is then read line by line, on top of what was already taken.
    const QString json = QStringLiteral("[{\"t\":\"kept\"},\n{\"t\":5}]");
    const int added = list().importText(json);
    // "kept", then the two lines of the text itself.
    EXPECT_EQ(texts(list()), (QStringList{"kept", "[{\"t\":\"kept\"},", "{\"t\":5}]"}));
    EXPECT_EQ(added, 3);
}

TEST_F(MemoStripEditTest, ImportOfBinaryOrDeeplyNestedTextNeverThrows) {
    QByteArray bytes;
    // 37 is odd, so the products run through all 256 byte values, 16 times over in 4096 steps.
    // Many of these bytes are not valid UTF-8, and fromUtf8 puts replacement characters in their
    // place.
    for (int i = 0; i < 4096; ++i)
        bytes.append(char((i * 37) & 0xff));
    const QString binary = QString::fromUtf8(bytes);
    const QString nested = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
    // No import returns -1, so the check below also shows that the call gave a count.
    int added = -1;
    EXPECT_NO_THROW(added = list().importText(binary));
    EXPECT_GE(added, 1);
    list().replaceAllFromJson(QStringLiteral("[]"));
    EXPECT_NO_THROW(added = list().importText(nested));
    // Too deep to be read as JSON: the one line comes in as a memo.
    EXPECT_EQ(added, 1);
}

TEST(MemoStripMirror, DoneToggleWritesTheTableAtOnce) {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    AppDatabase db(Database::openInMemory());
    auto& memos = MemoStripService::instance();
    // Loads from the new, empty preferences, so the memo added next is the one at position 0.
    memos.load();
    memos.add(QStringLiteral("tick me"));
    MemoStripDbSyncService::instance().bind(db);
    // Writes out whatever may be pending, so that a write seen after the toggle comes from the
    // toggle.
    MemoStripDbSyncService::instance().save();
    ASSERT_FALSE(MemoStripDbSyncService::instance().hasPendingWrite());
    memos.toggleDone(0);
    EXPECT_FALSE(MemoStripDbSyncService::instance().hasPendingWrite());
    const auto row = db.sql().queryOne(QStringLiteral("SELECT json FROM memo_strip WHERE id = 1"));
    ASSERT_TRUE(row);
    const Json stored = JsonText::parse(row->value(QStringLiteral("json")).toString());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["d"], true);
    // The toggle has to reach both places, the table row and the preference.
    EXPECT_EQ(JsonText::parse(*Preferences::instance().getString(memos.storageName()))[0]["d"], true);
}
