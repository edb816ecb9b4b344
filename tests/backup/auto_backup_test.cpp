/*
 * Checks when the automatic device backup falls due, which of its two slot files it writes, and
 * what stays untouched when it is off, busy or failing. The tests move the fixture's clock _now,
 * call runAuto(), then compare the slot files on disk with the slot times kept in the devbak_slots
 * preference. File and preference have to agree: the stored time equals the creation time in the
 * archive's manifest. An empty or unreadable slot is filled first, otherwise the older one is
 * replaced.
 */
#include "backup_fixture.h"

#include <QSignalSpy>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

using AutoBackup = BackupFixture;

// As a qint64 it keeps products such as 10 * kDayMs = 864'000'000 in the 64-bit type that addMSecs
// takes.
constexpr qint64 kDayMs = 86'400'000;

QString createdOf(const QString& archive) {
    return BackupFixture::entryJson(archive, QStringLiteral("manifest.json")).value(QStringLiteral("created")).toString();
}

// Three backups over twenty days: day 0 fills slot 1, day 10 fills slot 2, day 20 replaces slot 1,
// whose time is the older by then. The clock is set from saved instants, so the expected times are
// exact to the last digit.
TEST_F(AutoBackup, FillsTheEmptySlotFirstThenTheOlderEveryTenDays) {
    write(QStringLiteral("Documents/a.txt"), "a");
    const QDateTime start = _now;
    QSignalSpy spy(&service(), &DeviceBackupService::changed);

    runAuto();
    ASSERT_TRUE(QFileInfo::exists(autoSlot("1"))) << service().status().toStdString();
    EXPECT_FALSE(QFileInfo::exists(autoSlot("2")));
    EXPECT_EQ(slotsPref(), (QJsonObject{{QStringLiteral("1"), isoTime(start, 6)}}));
    EXPECT_EQ(createdOf(autoSlot("1")), isoTime(start, 6));
    EXPECT_EQ(entryJson(autoSlot("1"), QStringLiteral("manifest.json")).value(QStringLiteral("device")).toString(),
              QString());
    EXPECT_GT(spy.count(), 0);

    // Not due a moment before ten days: nothing is written, nothing notified.
    _now = start.addMSecs(10 * kDayMs - 1);
    // Drops the signals of the first backup, so the zero expected below speaks for this run alone.
    spy.clear();
    runAuto();
    EXPECT_FALSE(QFileInfo::exists(autoSlot("2")));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(slotsPref().size(), 1);

    // The limit is inclusive: one millisecond earlier was too soon, exactly ten days is due.
    const QDateTime second = start.addMSecs(10 * kDayMs);
    _now = second;
    runAuto();
    ASSERT_TRUE(QFileInfo::exists(autoSlot("2"))) << service().status().toStdString();
    EXPECT_EQ(createdOf(autoSlot("1")), isoTime(start, 6));
    EXPECT_EQ(slotsPref(),
              (QJsonObject{{QStringLiteral("1"), isoTime(start, 6)}, {QStringLiteral("2"), isoTime(second, 6)}}));

    // The third goes over the older slot.
    const QDateTime third = second.addMSecs(10 * kDayMs);
    _now = third;
    runAuto();
    EXPECT_EQ(createdOf(autoSlot("1")), isoTime(third, 6));
    EXPECT_EQ(createdOf(autoSlot("2")), isoTime(second, 6));
    EXPECT_EQ(slotsPref(),
              (QJsonObject{{QStringLiteral("1"), isoTime(third, 6)}, {QStringLiteral("2"), isoTime(second, 6)}}));
    EXPECT_TRUE(leftovers().isEmpty());
}

// One row of the table below. A null slot leaves its key out of the preference, which is a
// different input from a key with unreadable text.
struct DueCase {
    const char* label;
    const char* slot1;   // ISO text, or nullptr for absent
    const char* slot2;
    qint64 nowOffsetMs;  // from 2026-03-05T00:00:00 local
    bool due;
    const char* slot;    // the slot written, or nullptr when none
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is reported by its label
// and not as the raw bytes of the struct.
void PrintTo(const DueCase& c, std::ostream* os) { *os << c.label; }

class AutoDue : public BackupFixture, public ::testing::WithParamInterface<DueCase> {};

TEST_P(AutoDue, DecidesFromTheNewestValidSlot) {
    const DueCase& c = GetParam();
    QJsonObject times;
    if (c.slot1) times.insert(QStringLiteral("1"), QString::fromLatin1(c.slot1));
    if (c.slot2) times.insert(QStringLiteral("2"), QString::fromLatin1(c.slot2));
    setSlotsPref(times);
    _now = QDateTime(QDate(2026, 3, 5), QTime(0, 0)).addMSecs(c.nowOffsetMs);
    write(QStringLiteral("Documents/a.txt"), "a");

    // The preference and the clock are set before load(), and autoDue() is asked before runAuto(),
    // because a finished backup stores a new slot time and so changes the answer.
    service().load();
    EXPECT_EQ(service().autoDue(), c.due);
    runAuto();
    for (const char* s : {"1", "2"}) {
        // Wrapped in QLatin1String because == on two char pointers would compare addresses, not
        // text.
        const bool expected = c.slot && QLatin1String(c.slot) == QLatin1String(s);
        EXPECT_EQ(QFileInfo::exists(autoSlot(s)), expected) << "slot " << s;
    }
    if (c.slot)
        EXPECT_EQ(slotsPref().value(QString::fromLatin1(c.slot)).toString(), isoTime(_now, 6));
    else
        EXPECT_EQ(slotsPref(), times);
}

// The base time is midnight of 5 March, so 23 February is exactly ten days back and an offset of
// -3'600'000 ms falls one hour short. In "newest counts" slot 1 is 63 days old, yet slot 2 is only
// 4 days old and nothing is due.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoDue,
    ::testing::Values(
        DueCase{"never made", nullptr, nullptr, 0, true, "1"},
        DueCase{"exactly ten days", "2026-02-23T00:00:00.000000", nullptr, 0, true, "2"},
        DueCase{"nine days 23 hours", "2026-02-23T00:00:00.000000", nullptr, -3'600'000, false, nullptr},
        DueCase{"newest counts", "2026-01-01T00:00:00.000000", "2026-03-01T00:00:00.000000", 0, false, nullptr},
        DueCase{"older slot is overwritten", "2026-02-01T00:00:00.000000", "2026-01-01T00:00:00.000000", 0, true, "2"},
        DueCase{"equal times take slot 2", "2026-01-01T00:00:00.000000", "2026-01-01T00:00:00.000000", 0, true, "2"},
        DueCase{"unreadable time is an empty slot", "someday", "2026-01-01T00:00:00.000000", 0, true, "1"}));

TEST_F(AutoBackup, SlotsThatAreNotAnObjectOfTextsStartEmpty) {
    // The number under "1" spoils the whole object: the readable time of slot 2 is dropped with
    // it, which is why the final preference holds slot 1 alone.
    prefs().setString(QStringLiteral("devbak_slots"), QStringLiteral("{\"1\": 5, \"2\": \"2026-03-04T00:00:00\"}"));
    write(QStringLiteral("Documents/a.txt"), "a");
    runAuto();
    EXPECT_TRUE(QFileInfo::exists(autoSlot("1")));
    EXPECT_EQ(slotsPref(), (QJsonObject{{QStringLiteral("1"), isoTime(_now, 6)}}));
}

TEST_F(AutoBackup, OffWritesNothingEvenWhenNeverMade) {
    prefs().setBool(QStringLiteral("devbak_auto"), false);
    write(QStringLiteral("Documents/a.txt"), "a");
    QSignalSpy spy(&service(), &DeviceBackupService::changed);
    runAuto();
    EXPECT_FALSE(service().autoEnabled());
    // Being due and being enabled are separate answers; the switch stops the run without changing
    // the due state.
    EXPECT_TRUE(service().autoDue());
    EXPECT_FALSE(QFileInfo::exists(autoSlot("1")));
    EXPECT_FALSE(QFileInfo::exists(autoSlot("2")));
    EXPECT_FALSE(prefs().contains(QStringLiteral("devbak_slots")));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(AutoBackup, DoesNotStartWhileABackupIsUnderWay) {
    write(QStringLiteral("Documents/a.txt"), "a");
    // The task is held without being awaited, so the service is already busy while runAuto() is
    // called in between.
    QCoro::Task<std::optional<QString>> manual = service().create();
    ASSERT_TRUE(service().busy());
    runAuto();
    EXPECT_FALSE(QFileInfo::exists(autoSlot("1")));
    EXPECT_TRUE(service().slotTimes().isEmpty());
    ASSERT_TRUE(awaitTask(std::move(manual), 30000));
    EXPECT_FALSE(QFileInfo::exists(autoSlot("1")));
    EXPECT_FALSE(prefs().contains(QStringLiteral("devbak_slots")));
    // Once it is done the automatic backup runs.
    runAuto();
    EXPECT_TRUE(QFileInfo::exists(autoSlot("1")));
}

TEST_F(AutoBackup, FailedBackupKeepsTheOldSlotFileAndTheSlotTimes) {
    // Slot 1 has the older time, so it is the one the failing run would replace.
    const QJsonObject times{{QStringLiteral("1"), QStringLiteral("2026-01-01T00:00:00.000000")},
                            {QStringLiteral("2"), QStringLiteral("2026-01-20T00:00:00.000000")}};
    setSlotsPref(times);
    writeAt(autoSlot("1"), "old slot one");
    // These bytes lack the header of an SQLite database, which makes the backup fail after it was
    // found due.
    write(QStringLiteral("research_db/broken.sqlite"), QByteArray(4096, 'z'));
    runAuto();
    EXPECT_FALSE(service().status().isEmpty());
    EXPECT_NE(service().status(), QStringLiteral("ok"));
    EXPECT_EQ(read(autoSlot("1")), QByteArray("old slot one"));
    EXPECT_FALSE(QFileInfo::exists(autoSlot("2")));
    EXPECT_EQ(slotsPref(), times);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();

    // Repaired, the next call tries the same slot again.
    QFile::remove(docPath(QStringLiteral("research_db/broken.sqlite")));
    runAuto();
    EXPECT_EQ(createdOf(autoSlot("1")), isoTime(_now, 6));
}

TEST_F(AutoBackup, UnwritableBackupFolderChangesNoSlot) {
    const QJsonObject times{{QStringLiteral("1"), QStringLiteral("2026-01-01T00:00:00.000000")}};
    setSlotsPref(times);
    // A plain file takes the place of the backup folder, so the folder can't be made. Unlike the
    // broken database above, this surfaces as an exception and not as a status text.
    write(QStringLiteral("QRV_Backups"), "in the way");
    EXPECT_THROW(runAuto(), StateError);
    EXPECT_EQ(slotsPref(), times);
    // The busy state has to be cleared on the exception path too, or later backups would be
    // refused.
    EXPECT_FALSE(service().busy());
    EXPECT_EQ(read(backups()), QByteArray("in the way"));
}

} // namespace
} // namespace zelvora::test
