/*
 * Checks how read and unread marks from two copies become one, first through mergeMarks alone and
 * then through the service, which keeps marks in memory, in the preferences and in the synced list
 * store. A put into that store makes the service reload and merge without a further call, so the
 * fixture tests write a competing copy, then compare drRead with the stored text. An injected
 * clock fixes the times on which each result depends. The bar tests follow a book code that
 * contains the separator through noteOf, DailyReading::of and the schedule keys.
 */
#include "daily_fixture.h"

#include <QSignalSpy>
#include <QDateTime>
#include <gtest/gtest.h>

using namespace zelvora;
using zelvora::test::DailyFixture;

namespace {

InsertionOrderedMap<QString> marks(std::initializer_list<std::pair<const char*, const char*>> entries) {
    InsertionOrderedMap<QString> m;
    for (const auto& [k, v] : entries)
        m.insert(QString::fromLatin1(k), QString::fromLatin1(v));
    return m;
}

// The placeholder keeps a key that was never written apart from one that holds an empty text.
QString synced(const QString& key) {
    return ListDbSyncService::instance().get(key).value_or(QStringLiteral("<none>"));
}

} // namespace

TEST(DailyReadingMerge, LaterOfReadAndUnreadWinsPerEntry) {
    using M = DailyReadingService::Marks;
    struct Case {
        const char* name;
        M first, second;
        QStringList read;
        QStringList unread;
    };
    // Follow the third row: "a" is read at t1 and unread at t2, so it leaves read and lands in
    // unread. With t2 on both sides neither is later, and read wins. A key ends up in one of the
    // two lists, not both.
    const Case cases[] = {
        {"disjoint reads are both kept", M{marks({{"a", "t1"}}), {}}, M{marks({{"b", "t2"}}), {}}, {"a", "b"}, {}},
        {"the newer read time is kept", M{marks({{"a", "t1"}}), {}}, M{marks({{"a", "t3"}}), {}}, {"a"}, {}},
        {"a later unmark beats an earlier read", M{marks({{"a", "t1"}}), {}}, M{{}, marks({{"a", "t2"}})}, {}, {"a"}},
        {"a later read beats an earlier unmark", M{{}, marks({{"a", "t2"}})}, M{marks({{"a", "t5"}}), {}}, {"a"}, {}},
        {"a tie stays read", M{marks({{"a", "t2"}}), {}}, M{{}, marks({{"a", "t2"}})}, {"a"}, {}},
    };
    for (const Case& c : cases) {
        const M merged = DailyReadingService::mergeMarks(c.first, c.second);
        EXPECT_EQ(merged.read.keys(), c.read) << c.name;
        EXPECT_EQ(merged.unread.keys(), c.unread) << c.name;
    }
    // The table compares keys alone, so the surviving time needs its own check: t1 against t3 must
    // leave t3.
    const M kept = DailyReadingService::mergeMarks(M{marks({{"a", "t1"}}), {}}, M{marks({{"a", "t3"}}), {}});
    EXPECT_EQ(kept.read.value(QStringLiteral("a")), QStringLiteral("t3"));
}

TEST_F(DailyFixture, AnotherDevicesCopyArrivingKeepsTheMarksMadeHere) {
    QDateTime now(QDate(2026, 3, 5), QTime(7, 0));
    // The lambda holds now by reference, so assigning now further down moves the service's clock
    // as well.
    service().setClockForTests([&] { return now; });
    service().setDrRead(QStringLiteral("ev-here"), true);

    // The other device's whole list replaces the synced value, as the store's sync applies it.
    ListDbSyncService::instance().put(DailyReadingService::kReadKey, QStringLiteral("ev-there|2026-03-05T06:00:00.000"));
    // The arriving text has no "ev-here", yet its 07:00 mark survives next to the 06:00 one. The
    // order of the keys matters, since the stored text is written in it.
    EXPECT_EQ(service().drRead().keys(), (QStringList{QStringLiteral("ev-there"), QStringLiteral("ev-here")}));
    // The merge goes back into the synced store, so it travels on to the other device.
    EXPECT_EQ(synced(DailyReadingService::kReadKey),
              QStringLiteral("ev-there|2026-03-05T06:00:00.000\nev-here|2026-03-05T07:00:00.000"));

    // The other device unmarks "ev-here" later: it stays unread here, not brought back.
    ListDbSyncService::instance().put(DailyReadingService::kUnreadKey, QStringLiteral("ev-here|2026-03-05T08:00:00.000"));
    // This copy lacks "ev-here" just as the first one did. This time the 07:00 read mark does not
    // return, because the 08:00 unmark is later.
    ListDbSyncService::instance().put(DailyReadingService::kReadKey, QStringLiteral("ev-there|2026-03-05T06:00:00.000"));
    EXPECT_EQ(service().drRead().keys(), QStringList{QStringLiteral("ev-there")});
    EXPECT_EQ(synced(DailyReadingService::kReadKey), QStringLiteral("ev-there|2026-03-05T06:00:00.000"));

    // Marked again here after that: read again, on both sides.
    now = QDateTime(QDate(2026, 3, 5), QTime(9, 0));
    service().setDrRead(QStringLiteral("ev-here"), true);
    EXPECT_TRUE(synced(DailyReadingService::kReadKey).contains(QStringLiteral("ev-here|2026-03-05T09:00:00.000")));
    // The 09:00 read beats the 08:00 unmark and must also remove it from the unread text, or both
    // lists would claim the entry.
    EXPECT_FALSE(synced(DailyReadingService::kUnreadKey).contains(QStringLiteral("ev-here")));
}

TEST_F(DailyFixture, TheReadFormatStaysOneLinePerMarkForOtherReaders) {
    QDateTime now(QDate(2026, 3, 5), QTime(7, 0));
    service().setClockForTests([&] { return now; });
    service().setDrRead(QStringLiteral("ev-1"), true);
    service().setDrRead(QStringLiteral("ev-2"), true);
    // The clock stands still, so this unmark has the same 07:00 as the read before it. A tie would
    // go to read in a merge, so unmarking has to take the read line out, not merely add an unread
    // one.
    service().setDrRead(QStringLiteral("ev-1"), false);
    EXPECT_EQ(synced(DailyReadingService::kReadKey), QStringLiteral("ev-2|2026-03-05T07:00:00.000"));
    EXPECT_EQ(synced(DailyReadingService::kUnreadKey), QStringLiteral("ev-1|2026-03-05T07:00:00.000"));
}

TEST_F(DailyFixture, AnotherWorkspacesLocalCopyIsNotMergedIn) {
    Preferences::instance().setString(DailyReadingService::kReadKey, QStringLiteral("elsewhere|1"));
    // A local copy counts only for the workspace named here. With another path, "elsewhere" stays
    // out of the marks and is not written to the synced text either.
    Preferences::instance().setString(DailyReadingService::kLocalOwnerKey, QStringLiteral("/other/workspace.sqlite"));
    ListDbSyncService::instance().put(DailyReadingService::kReadKey, QStringLiteral("here|2"));
    service().loadDrRead();
    EXPECT_EQ(service().drRead().keys(), QStringList{QStringLiteral("here")});
    EXPECT_EQ(synced(DailyReadingService::kReadKey), QStringLiteral("here|2"));
}

TEST_F(DailyFixture, MergingTheSameCopiesIsQuiet) {
    service().setDrRead(QStringLiteral("ev-1"), true);
    QSignalSpy spy(&service(), &DailyReadingService::readChanged);
    service().loadDrRead();
    // A put under an unrelated key must not signal either: whatever reload it causes ends in the
    // marks already held.
    ListDbSyncService::instance().put(QStringLiteral("other_list"), QStringLiteral("x"));
    EXPECT_EQ(spy.count(), 0);
}

TEST(DailyReadingBars, ACodeWithBarsKeepsItsNoteAndKeys) {
    // The code holds a raw bar and also the percent form of one, and both must come back exactly
    // as written. The number loses its outer spaces but keeps its bar.
    const QString note = DailyReadingService::noteOf(QStringLiteral("A|B%7C"), 12, QStringLiteral(" 3|a "),
                                                     QStringLiteral("text | with bar"));
    // The single line break divides the head from the text, so the bar in the text needs no
    // escaping.
    EXPECT_EQ(note.count(QLatin1Char('\n')), 1);
    CommunityEvent e = CommunityEvent::make(QDateTime(QDate(2026, 1, 2), QTime(0, 0)), QStringLiteral("t"), note);
    const auto r = DailyReading::of(e);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->bookCode, QStringLiteral("A|B%7C"));
    EXPECT_EQ(r->paraId, 12);
    EXPECT_EQ(r->paraNumber, QStringLiteral("3|a"));
    EXPECT_EQ(r->text, QStringLiteral("text | with bar"));

    // A plain code is stored as it always was.
    EXPECT_TRUE(DailyReadingService::noteOf(QStringLiteral("HP"), 5, QStringLiteral("7"), QStringLiteral("x"))
                    .startsWith(QStringLiteral("[DR1]HP|5|7\n")));

    // A code "a|#5" with id 12 and a code "a" with number "5|12" are different readings.
    EXPECT_NE(DailyReadingService::idKey(QStringLiteral("a|#5"), 12),
              DailyReadingService::numberKey(QStringLiteral("a"), QStringLiteral("5|12")));
}

TEST_F(DailyFixture, AChipOfABookWhoseCodeHoldsABarFindsItsReading) {
    DailyReading r;
    r.bookCode = QStringLiteral("K|V");
    r.paraId = 12;
    r.paraNumber = QStringLiteral("3");
    service().setDrScheduled(DailyReadingService::drKeys({r}));
    // The reader's key is the plain code, a bar and the id.
    EXPECT_TRUE(service().isScheduled(QStringLiteral("K|V|12"), QString()));
    // Id 99 is not scheduled, but number 3 of the same book is. The book is what precedes the last
    // bar, "K|V"; cutting at the first bar would look under "K".
    EXPECT_TRUE(service().isScheduled(QStringLiteral("K|V|99"), QStringLiteral("3")));
    EXPECT_FALSE(service().isScheduled(QStringLiteral("K|12"), QString()));
    EXPECT_FALSE(service().isScheduled(QStringLiteral("V|99"), QStringLiteral("3")));
    EXPECT_FALSE(service().isScheduled(QStringLiteral("K|V|99"), QStringLiteral("4")));
}
