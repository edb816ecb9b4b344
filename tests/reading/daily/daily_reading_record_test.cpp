/*
 * Pins down the stored form of a daily reading and the service state built from it. An event's
 * note is decoded into a reading, readings become id and number keys, and those keys answer
 * isScheduled; a refresh replaces them only when the whole calendar read succeeds. Read marks take
 * a separate path, written as lines of text to both the preferences and the synced store and
 * parsed again on load. Change signals are counted throughout, because writes to the synced store
 * echo back as reloads that must stay quiet when nothing differs.
 */
#include "support/fake_openers.h"
#include "daily_fixture.h"

#include <QSignalSpy>
#include <stdexcept>
#include <QDateTime>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace zelvora;
using zelvora::test::DailyFixture;

namespace {

// The id and date are fixed, so a decoding result depends on the note and title alone. Passing
// nullopt gives an event with no note, which is not the same as an empty one.
CommunityEvent withNote(std::optional<QString> note, const QString& title = QStringLiteral("t")) {
    CommunityEvent e;
    e.id = QStringLiteral("ev-1");
    e.date = QDateTime(QDate(2026, 3, 5), QTime(0, 0));
    e.title = title;
    e.note = std::move(note);
    return e;
}

QStringList keysOf(const InsertionOrderedMap<QString>& m) {
    return m.keys();
}

// Preferences that cannot be read or written, as a broken file store would behave.
class BrokenPreferences : public MemoryPreferences {
  public:
    Type typeOf(const QString& key) const override {
        if (fail) throw std::runtime_error("preferences unreadable");
        return MemoryPreferences::typeOf(key);
    }
    // The throw comes before the base call, so a failed write leaves nothing behind. The last
    // check of the corrupt-store test relies on that.
    void setRaw(const QString& key, const QVariant& value, Type type) override {
        if (fail) throw std::runtime_error("preferences unwritable");
        MemoryPreferences::setRaw(key, value, type);
    }
    // Broken from construction on; a test clears it when it wants to look inside the store.
    bool fail = true;
};

} // namespace

TEST(DailyReadingOf, DecodesTheNoteOrRefusesIt) {
    // When reading is false the remaining fields are placeholders, since the loop skips them.
    struct Case {
        const char* name;
        std::optional<QString> note;
        bool reading;
        QString code;
        qint64 id;
        QString number;
        QString text;
    };
    // The head runs to the first line break and is split at bars. "[DR1]HP|12| 3 |x|y" gives HP,
    // 12 and " 3 " with its spaces, and drops x and y. An id that is not plain decimal becomes 0
    // and does not refuse the note, so "0x1F" gives 0, not 31. The text is trimmed at its ends,
    // while inner line breaks stay.
    const QList<Case> cases{
        {"no note", std::nullopt, false, {}, 0, {}, {}},
        {"marker only", QStringLiteral("[DR1]"), false, {}, 0, {}, {}},
        {"empty first piece", QStringLiteral("[DR1]|12|3\ntext"), false, {}, 0, {}, {}},
        {"other marker", QStringLiteral("[DR2]HP|12|3\ntext"), false, {}, 0, {}, {}},
        {"code alone", QStringLiteral("[DR1]HP"), true, QStringLiteral("HP"), 0, {}, {}},
        {"full", QStringLiteral("[DR1]HP|12|3\n  The text.  "), true, QStringLiteral("HP"), 12, QStringLiteral("3"),
         QStringLiteral("The text.")},
        {"extra pieces ignored, bar in text kept", QStringLiteral("[DR1]HP|12| 3 |x|y\na|b"), true, QStringLiteral("HP"),
         12, QStringLiteral(" 3 "), QStringLiteral("a|b")},
        {"id not a number", QStringLiteral("[DR1]HP|twelve|3\nt"), true, QStringLiteral("HP"), 0, QStringLiteral("3"),
         QStringLiteral("t")},
        {"id hex is not decimal", QStringLiteral("[DR1]HP|0x1F|3"), true, QStringLiteral("HP"), 0, QStringLiteral("3"),
         {}},
        {"everything after the first break", QStringLiteral("[DR1]HP|4|\nline one\nline two\n"), true,
         QStringLiteral("HP"), 4, {}, QStringLiteral("line one\nline two")},
    };
    for (const Case& c : cases) {
        const auto r = DailyReading::of(withNote(c.note));
        // This has to be an assert: with a wrong has_value the comparisons below would dereference
        // an empty optional.
        ASSERT_EQ(r.has_value(), c.reading) << c.name;
        if (!r) continue;
        EXPECT_EQ(r->bookCode, c.code) << c.name;
        EXPECT_EQ(r->paraId, c.id) << c.name;
        EXPECT_EQ(r->paraNumber, c.number) << c.name;
        EXPECT_EQ(r->text, c.text) << c.name;
    }
}

TEST(DailyReadingOf, TitleIsCutAtTheFirstMiddleDotOnly) {
    const QString note = QStringLiteral("[DR1]HP|1|1\nx");
    // Without a middle dot the title is taken whole, outer spaces included.
    EXPECT_EQ(DailyReading::of(withNote(note, QStringLiteral(" No dot here ")))->title, QStringLiteral(" No dot here "));
    // Only the part before the first dot goes, together with the space after it; the second dot
    // belongs to the title.
    EXPECT_EQ(DailyReading::of(withNote(note, QStringLiteral("오늘의 말씀 · 숨은 진주 · 2장 3")))->title,
              QStringLiteral("숨은 진주 · 2장 3"));
}

TEST(DailyReadingKeys, IdKeyAlwaysNumberKeyOnlyWithATrimmedNumber) {
    const auto a = DailyReading::of(withNote(QStringLiteral("[DR1]HP|12| 3 \nx")));
    const auto b = DailyReading::of(withNote(QStringLiteral("[DR1]HP|40|  \nx")));
    const auto c = DailyReading::of(withNote(QStringLiteral("[DR1]KA")));
    // The first note gives "HP|12" and "HP|#3", its number trimmed for the key. The second has a
    // blank number and so gives "HP|40" alone. The third has no id and falls back to 0, which
    // still makes a key.
    const QSet<QString> keys = DailyReadingService::drKeys({*a, *b, *c});
    EXPECT_EQ(keys, (QSet<QString>{QStringLiteral("HP|12"), QStringLiteral("HP|#3"), QStringLiteral("HP|40"),
                                   QStringLiteral("KA|0")}));
}

TEST(DailyReadingNote, WhiteSpaceIsFoldedAndLongTextsCut) {
    // Folding covers the no-break space and the ideographic space as well as tabs and line breaks,
    // and the ends are trimmed.
    EXPECT_EQ(DailyReadingService::noteText(QStringLiteral(" a\t\tb\r\n c\u00A0\u3000d ")), QStringLiteral("a b c d"));
    // The limit is 220 characters: a text of exactly 220 stays untouched, while 221 become the
    // first 220 plus an ellipsis, so a cut result is 221 long.
    const QString exact(220, QLatin1Char('x'));
    EXPECT_EQ(DailyReadingService::noteText(exact), exact);
    const QString longer = QString(220, QLatin1Char('y')) + QLatin1Char('z');
    EXPECT_EQ(DailyReadingService::noteText(longer), QString(220, QLatin1Char('y')) + QChar(0x2026));
    // Folding happens before the cut: 300 spaces between words count as one.
    EXPECT_EQ(DailyReadingService::noteText(QStringLiteral("a") + QString(300, QLatin1Char(' ')) + QStringLiteral("b")),
              QStringLiteral("a b"));

    const QString note = DailyReadingService::noteOf(QStringLiteral("HP"), 12, QStringLiteral(" 3 "),
                                                     QStringLiteral("line\none"));
    // Writing is stricter than reading: noteOf trims the number, while DailyReading::of returns it
    // as found. Folding the text also removes its own line break, so the one left is the
    // separator.
    EXPECT_EQ(note, QStringLiteral("[DR1]HP|12|3\nline one"));
    const auto back = DailyReading::of(withNote(note));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->paraId, 12);
    EXPECT_EQ(back->paraNumber, QStringLiteral("3"));
    EXPECT_EQ(back->text, QStringLiteral("line one"));
}

TEST(DailyReadingDow, KoreanOrEnglishMondayFirst) {
    // 2 March 2026 is a Monday, so adding 6 days reaches Sunday and adding 5 reaches Saturday,
    // which tests both ends of the week.
    const QDate monday(2026, 3, 2);
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(DailyReadingService::dow(monday), QStringLiteral("월"));
    EXPECT_EQ(DailyReadingService::dow(monday.addDays(6)), QStringLiteral("일"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(DailyReadingService::dow(monday), QStringLiteral("Mon"));
    EXPECT_EQ(DailyReadingService::dow(monday.addDays(5)), QStringLiteral("Sat"));
    // The locale belongs to a shared instance, so it goes back to Korean for the tests that run
    // later.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
}

TEST_F(DailyFixture, EventsAreStoredAsLocalIsoTextAndComeBackInDateOrder) {
    store(event(QStringLiteral("ev-b"), QDate(2026, 5, 1), QStringLiteral("[DR1]HP|2|2\nb")));
    // Stored second but dated earlier, so the order checked below can come only from the date, not
    // from insertion.
    store(event(QStringLiteral("ev-a"), QDate(2025, 3, 21), QStringLiteral("[DR1]HP|1|1\na")));
    // Reading the column directly fixes the text form: local time, milliseconds and no zone
    // suffix.
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT date FROM community_events WHERE id = 'ev-a'")).toString(),
              QStringLiteral("2025-03-21T00:00:00.000"));
    const QList<CommunityEvent> all = tavirCalendarRepository().allEvents();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].id, QStringLiteral("ev-a"));
    EXPECT_EQ(all[0].date, QDateTime(QDate(2025, 3, 21), QTime(0, 0)));
    EXPECT_EQ(all[1].id, QStringLiteral("ev-b"));

    // Moving keeps the id: one row, on its new day.
    tavirCalendarRepository().upsertEvent(all[0].copyWith(QDateTime(QDate(2027, 1, 2), QTime(0, 0))));
    const QList<CommunityEvent> moved = tavirCalendarRepository().allEvents();
    ASSERT_EQ(moved.size(), 2);
    // Moved to January 2027, "ev-a" now follows "ev-b" of May 2026, so its index goes from 0 to 1.
    EXPECT_EQ(moved[1].id, QStringLiteral("ev-a"));
    EXPECT_EQ(moved[1].createdAt, all[0].createdAt);
    tavirCalendarRepository().ensureTables(); // a second run over existing columns changes nothing
    EXPECT_EQ(tavirCalendarRepository().allEvents(), moved);
}

TEST_F(DailyFixture, RefreshBuildsKeysFromReadingsOnlyAndKeepsThemOnFailure) {
    store(event(QStringLiteral("ev-1"), QDate(2026, 1, 5), QStringLiteral("[DR1]HP|12|3\nx")));
    store(event(QStringLiteral("ev-2"), QDate(2026, 1, 6), QStringLiteral("a plain calendar note")));
    store(event(QStringLiteral("ev-3"), QDate(2026, 1, 7), QStringLiteral("[DR1]KA|7|\ny")));
    QSignalSpy spy(&service(), &DailyReadingService::scheduledChanged);
    service().refreshDrScheduled();
    // The plain note adds nothing, and "ev-3" has an empty number and so adds only its id key.
    const QSet<QString> expected{QStringLiteral("HP|12"), QStringLiteral("HP|#3"), QStringLiteral("KA|7")};
    EXPECT_EQ(service().drScheduled(), expected);
    EXPECT_EQ(spy.count(), 1);
    service().refreshDrScheduled();
    EXPECT_EQ(spy.count(), 1) << "the same keys again are no change";

    // A row whose date cannot be read fails the whole read: the keys stay as they were.
    db->sql().exec(QStringLiteral("INSERT INTO community_events (id, date, title, note, created_at) "
                                  "VALUES ('bad', 'not a date', 't', '[DR1]ZZ|1|1', 'x')"));
    // The bad row has a well-formed note, yet neither "ZZ|1" nor "ZZ|#1" appears, and the old keys
    // are not cleared. No signal is sent, as the set did not change.
    service().refreshDrScheduled();
    EXPECT_EQ(service().drScheduled(), expected);
    EXPECT_EQ(spy.count(), 1);
}

// The readings are those of every stored event that reads as one, in the same order: notes that
// start with the mark, or nearly, or carry it further in, or none.
TEST_F(DailyFixture, TheReadingsAreThoseOfEveryEventThatIsOne) {
    // The days are out of step with the rows, so the result has to be sorted by date: r2 on day 1,
    // r1 on day 9, r3 on day 10. Near misses such as a lower-case mark, a leading space or a
    // missing code must drop out. The "x" in r3 is no number, but that only makes its id 0.
    const struct {
        const char* id;
        int day;
        std::optional<QString> note;
    } rows[] = {{"r1", 9, QStringLiteral("[DR1]HP|12|3\nx")},
                {"plain", 3, QStringLiteral("a plain calendar note")},
                {"r2", 1, QStringLiteral("[DR1]KA|7|\n 숨은 진주 ")},
                {"lower", 4, QStringLiteral("[dr1]HP|1|1\nx")},
                {"inside", 5, QStringLiteral("note [DR1]HP|2|2\nx")},
                {"spaced", 6, QStringLiteral(" [DR1]HP|3|3")},
                {"bare", 7, QStringLiteral("[DR1]")},
                {"nocode", 8, QStringLiteral("[DR1]|4|4\nx")},
                {"none", 2, std::nullopt},
                {"r3", 10, QStringLiteral("[DR1]%7C%20code|x|\n")}};
    for (const auto& r : rows) {
        CommunityEvent e = event(QString::fromLatin1(r.id), QDate(2026, 2, r.day), QString());
        // Set afterwards so that nullopt reaches the store as a missing note and not as an empty
        // string.
        e.note = r.note;
        store(e);
    }
    QList<DailyReading> expected;
    for (const CommunityEvent& e : tavirCalendarRepository().allEvents())
        if (auto r = DailyReading::of(e)) expected << *r;
    // Guards the comparison below, which two empty lists would also pass.
    ASSERT_EQ(expected.size(), 3);
    const QList<DailyReading> readings = DailyReadingService::allReadings();
    EXPECT_TRUE(readings == expected);
    QStringList got;
    for (const DailyReading& r : readings) got << r.event.id;
    EXPECT_EQ(got, (QStringList{"r2", "r1", "r3"}));
}

TEST_F(DailyFixture, RefreshWithoutASessionDatabaseKeepsTheKeys) {
    service().setDrScheduled({QStringLiteral("HP|1")});
    // With no database there is nothing to read, and that must count as a failure, not as an empty
    // calendar that would wipe the keys.
    setSessionDatabase(nullptr);
    service().refreshDrScheduled();
    EXPECT_EQ(service().drScheduled(), QSet<QString>{QStringLiteral("HP|1")});
}

TEST_F(DailyFixture, IsScheduledMatchesByIdKeyOrByNumberKeyOfTheSameBook) {
    // One reading's two keys: the id follows the bar directly, the printed number follows "#". For
    // "HP|99" with " 3 " the id key misses, then the book and the trimmed number give "HP|#3",
    // which matches.
    service().setDrScheduled({QStringLiteral("HP|12"), QStringLiteral("HP|#3")});
    struct Case {
        QString key;
        QString number;
        bool scheduled;
    };
    const QList<Case> cases{
        {QStringLiteral("HP|12"), QString(), true},
        {QStringLiteral("HP|99"), QStringLiteral(" 3 "), true}, // another id, same trimmed number
        {QStringLiteral("HP|99"), QStringLiteral("4"), false},
        {QStringLiteral("HP|99"), QString(), false},
        {QStringLiteral("KA|99"), QStringLiteral("3"), false}, // the number of another book
    };
    for (const Case& c : cases)
        EXPECT_EQ(service().isScheduled(c.key, c.number), c.scheduled) << c.key.toStdString() << " " << c.number.toStdString();
}

TEST_F(DailyFixture, MarkingReadWritesBothStoresInOrderAndKeepsFirstPosition) {
    QDateTime now(QDate(2026, 3, 5), QTime(7, 8, 9, 250));
    service().setClockForTests([&] { return now; });
    QSignalSpy spy(&service(), &DailyReadingService::readChanged);
    service().setDrRead(QStringLiteral("ev-1"), true);
    service().setDrRead(QStringLiteral("ev-2"), true);
    now = now.addSecs(60);
    // Marking again renews the time, 07:08:09.250 plus 60 seconds, but "ev-1" keeps its first
    // place ahead of "ev-2".
    service().setDrRead(QStringLiteral("ev-1"), true);
    EXPECT_EQ(keysOf(service().drRead()), (QStringList{QStringLiteral("ev-1"), QStringLiteral("ev-2")}));
    EXPECT_EQ(service().drRead().value(QStringLiteral("ev-1")), QStringLiteral("2026-03-05T07:09:09.250"));
    const QString text = QStringLiteral("ev-1|2026-03-05T07:09:09.250\nev-2|2026-03-05T07:08:09.250");
    EXPECT_EQ(Preferences::instance().getString(DailyReadingService::kReadKey), text);
    EXPECT_EQ(ListDbSyncService::instance().get(DailyReadingService::kReadKey), text);
    // Three calls give three signals. Each one also writes to the synced store, whose change
    // triggers a reload; that reload finds equal marks and adds no fourth.
    EXPECT_EQ(spy.count(), 3) << "the store's echo of each write stays quiet";

    service().setDrRead(QStringLiteral("ev-1"), false);
    // Unmarking an entry that is no longer read is allowed and leaves the other marks alone.
    service().setDrRead(QStringLiteral("ev-1"), false);
    EXPECT_EQ(keysOf(service().drRead()), QStringList{QStringLiteral("ev-2")});
    EXPECT_EQ(ListDbSyncService::instance().get(DailyReadingService::kReadKey),
              QStringLiteral("ev-2|2026-03-05T07:08:09.250"));
    service().setDrRead(QStringLiteral("ev-2"), false);
    // Comparing the optional with a string also requires a value to be present: an emptied list is
    // stored as empty text, not removed.
    EXPECT_EQ(ListDbSyncService::instance().get(DailyReadingService::kReadKey), QString());
    EXPECT_EQ(Preferences::instance().getString(DailyReadingService::kReadKey), QString());
}

TEST_F(DailyFixture, LoadingParsesLinesLeniently) {
    // Blank lines and lines without a bar are skipped. Each other line is cut at its first bar, so
    // "ev-2|a|b" keeps "a|b" as its value, and "|empty key" is accepted with an empty key.
    ListDbSyncService::instance().put(DailyReadingService::kReadKey,
                                      QStringLiteral("ev-1|t1\n\nno bar here\n|empty key\nev-2|a|b\nev-1|t3"));
    service().loadDrRead();
    const auto& marks = service().drRead();
    EXPECT_EQ(marks.keys(), (QStringList{QStringLiteral("ev-1"), QString(), QStringLiteral("ev-2")}));
    EXPECT_EQ(marks.value(QStringLiteral("ev-1")), QStringLiteral("t3")) << "a later line wins, first place kept";
    EXPECT_EQ(marks.value(QString()), QStringLiteral("empty key"));
    EXPECT_EQ(marks.value(QStringLiteral("ev-2")), QStringLiteral("a|b"));
}

TEST_F(DailyFixture, LoadingFallsBackToThePreferencesOnlyWhenTheSyncedCopyIsEmpty) {
    Preferences::instance().setString(DailyReadingService::kReadKey, QStringLiteral("local|1"));
    service().loadDrRead();
    EXPECT_EQ(service().drRead().keys(), QStringList{QStringLiteral("local")});

    // The outcome is the synced mark alone: in this setup the preferences copy stands in for an
    // empty synced copy and is not merged into a filled one.
    ListDbSyncService::instance().put(DailyReadingService::kReadKey, QStringLiteral("synced|2"));
    // The put moves the store's counter, which reloads the marks by itself.
    EXPECT_EQ(service().drRead().keys(), QStringList{QStringLiteral("synced")});

    // An empty text counts as no copy. That "local" comes back also shows that the reload before
    // this did not overwrite the preferences.
    ListDbSyncService::instance().put(DailyReadingService::kReadKey, QString());
    EXPECT_EQ(service().drRead().keys(), QStringList{QStringLiteral("local")});
}

TEST_F(DailyFixture, LoadingTheSameMarksAgainIsQuiet) {
    ListDbSyncService::instance().put(DailyReadingService::kReadKey, QStringLiteral("a|1\nb|2"));
    service().loadDrRead();
    QSignalSpy spy(&service(), &DailyReadingService::readChanged);
    service().loadDrRead();
    EXPECT_EQ(spy.count(), 0);
    // The keys are the same and only b's time moves from 2 to 3, so the comparison must include
    // values.
    ListDbSyncService::instance().put(DailyReadingService::kReadKey, QStringLiteral("a|1\nb|3"));
    EXPECT_EQ(spy.count(), 1) << "a changed value is a change";
}

TEST_F(DailyFixture, CorruptOrUnreadableStoresReadAsNoMarks) {
    // A value of another type under the key is no value.
    Preferences::instance().setInt(DailyReadingService::kReadKey, 42);
    service().loadDrRead();
    EXPECT_TRUE(service().drRead().isEmpty());

    auto broken = std::make_unique<BrokenPreferences>();
    // Ownership moves to Preferences in the next line; this pointer stays usable while that
    // instance is installed.
    BrokenPreferences* prefs = broken.get();
    Preferences::setInstance(std::move(broken));
    service().loadDrRead();
    EXPECT_TRUE(service().drRead().isEmpty());

    // Marking still works from memory and reaches the synced store despite the broken file.
    service().setDrRead(QStringLiteral("ev-9"), true);
    EXPECT_EQ(service().drRead().keys(), QStringList{QStringLiteral("ev-9")});
    EXPECT_TRUE(ListDbSyncService::instance().get(DailyReadingService::kReadKey)->startsWith(QStringLiteral("ev-9|")));
    prefs->fail = false;
    // The mark lives in memory and in the synced store only, since the failed write left no
    // partial value here.
    EXPECT_FALSE(prefs->contains(DailyReadingService::kReadKey));
}

TEST_F(DailyFixture, OpeningGoesThroughTheHookWithTheStoredAddress) {
    const auto reading = DailyReading::of(event(QStringLiteral("ev-1"), QDate(2026, 1, 1), QStringLiteral("[DR1]HP|12| 3\nx")));
    ASSERT_TRUE(reading);
    // Without a hook nothing happens and nothing fails.
    std::optional<test::FakeShellOpener> shell;
    EXPECT_NO_THROW(zelvora::test::awaitTask(reading->open()));

    QStringList calls;
    // Constructing the fake is what puts a hook in place; nothing else differs between the two
    // open calls. Only the paragraph route is enabled.
    shell.emplace(std::initializer_list<ShellReach>{ShellReach::para});
    shell->onPara = [&](const QString& code, qint64 id, const QString& number) -> QCoro::Task<> {
        calls << QStringLiteral("%1/%2/%3").arg(code).arg(id).arg(number);
        co_return;
    };
    zelvora::test::awaitTask(reading->open());
    // The number is passed on with its leading space, exactly as the note holds it.
    EXPECT_EQ(calls, QStringList{QStringLiteral("HP/12/ 3")});
}
