/*
 * Takes the minutes backup sheet through backing up, restoring, stopping a restore, picking a
 * file, exporting and sharing. Each fixture test starts with an empty backup folder and one
 * minutes document, while fakes stand in for the file dialogs and the share sheet: a test sets the
 * dialog's answer beforehand and reads the recorded share requests afterwards. The work may still
 * be running when a button press returns, so the tests wait for the snack bar message before they
 * look at the list, the backups or the files.
 */
#include "agenda_list_fixture.h"

#include "platform/plugin_registry.h"
#include "services/backup/minutes_backup.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_plugins.h"
#include "support/held_pool.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>

namespace zelvora::test {
namespace {

// The minutes list over an empty minutes backup folder, with a recording share sheet and
// scripted file dialogs.
class MinutesBackupSheet : public AgendaListFixture {
  protected:
    // The folder is emptied because backups left by an earlier test would show up as recent ones.
    // Storing the present time as that of the last automatic copy keeps a new one from being due.
    void SetUp() override {
        AgendaListFixture::SetUp();
        QDir(MinutesBackup::dir()).removeRecursively();
        dialogs = &FakeFileDialogs::install();
        PluginRegistry::instance().registerPlugin(shares = new RecordingShareSheet);
        // The daily copy is not what these tests look at.
        Preferences::instance().setString(MinutesBackup::kLastAutoKey, QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
        put(u8("minutes"), u8("Minutes_a"), u8("2026-03-01T10:00:00.000"));
        ms().set(u8("d-Minutes_a"), Json{{"at", "2026-03-01T19:30:00"}});
    }
    void TearDown() override {
        // Drops the recording share sheet, so later tests do not share into it; shares is not to
        // be used after this.
        PluginRegistry::instance().clear();
        AgendaListFixture::TearDown();
    }
    // Opens the sheet from the list's button and waits for it.
    void openSheet() {
        click(QStringLiteral("minutes-backup"));
        // A timeout ends only this helper; the calling test carries on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return inSheet(u8("minutesBackupNow")) != nullptr; }, 5000));
    }
    void press(const QString& name) {
        auto* b = inSheet<QAbstractButton>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Returns the whole message of a visible snack bar that begins with the given text, or an
    // empty string after 10 seconds. Callers pass only the opening words, such as "Backed up", so
    // that a message with wrong counts fails the comparison at once and is printed, instead of
    // running into the timeout.
    QString waitSnack(const QString& startsWith) {
        QString seen;
        (void)QTest::qWaitFor(
            [&] {
                for (TimedSnackBar* b : window->findChildren<TimedSnackBar*>())
                    if (b->isVisible() && b->message().startsWith(startsWith)) seen = b->message();
                return !seen.isEmpty();
            },
            10000);
        // An empty result fails the comparison that follows.
        return seen;
    }

    // The minutes list after a backup of its one document, which is then gone for good.
    void backedUpThenGone() {
        openList(u8("minutes"));
        // The backup has to come first, while the document still exists. remove followed by purge
        // then leaves the backup as its only copy, and _load brings the open list up to date.
        MinutesBackup::saveNow();
        repo().remove(u8("d-Minutes_a"));
        repo().purge(u8("d-Minutes_a"));
        list->_load();
    }

    FakeFileDialogs* dialogs = nullptr;
    RecordingShareSheet* shares = nullptr;
};

TEST_F(MinutesBackupSheet, OnlyTheMinutesListHasTheButtonAndWithoutBackupsNoRecentPart) {
    openList(u8("memo"));
    // The button exists on the memo list too but is hidden, hence the check on visibility and not
    // on null.
    EXPECT_FALSE(child<QWidget>(u8("minutes-backup"))->isVisible());
    nav->pop();
    openList(u8("minutes"));
    EXPECT_TRUE(child<QWidget>(u8("minutes-backup"))->isVisible());
    EXPECT_EQ(child<QWidget>(u8("minutes-backup"))->toolTip(), u8("Minutes Backup"));
    openSheet();
    for (const char* row : {"minutesBackupNow", "minutesBackupExport", "minutesBackupPick"}) EXPECT_NE(inSheet(u8(row)), nullptr) << row;
    EXPECT_EQ(inSheet(u8("minutesBackupRecent")), nullptr);
    EXPECT_EQ(inSheet(u8("minutesBackupRow:0")), nullptr);
    sheet()->finish();
}

TEST_F(MinutesBackupSheet, BackUpNowWritesAFileThatTheNextSheetListsAndRestoresUnchanged) {
    openList(u8("minutes"));
    openSheet();
    press(u8("minutesBackupNow"));
    EXPECT_EQ(waitSnack(u8("Backed up")), u8("Backed up 1 minutes"));
    ASSERT_EQ(MinutesBackup::list().size(), 1);

    openSheet();
    ASSERT_NE(inSheet(u8("minutesBackupRow:0")), nullptr);
    EXPECT_NE(inSheet(u8("minutesBackupRecent")), nullptr);
    press(u8("minutesBackupRestore"));
    // Nothing has changed since the backup was made, so its one document counts as unchanged.
    EXPECT_EQ(waitSnack(u8("Restored")), u8("Restored — new 0 · updated 0 · unchanged 1"));
    EXPECT_EQ(shownIds(), QStringList{u8("d-Minutes_a")});
}

TEST_F(MinutesBackupSheet, ARestoreRunsBehindItsProgressAndItsStopKeepsWhatIsHere) {
    backedUpThenGone();
    openSheet();
    // Becomes null when the dialog is deleted, which is what the wait near the end relies on.
    QPointer<QProgressDialog> progress;
    {
        // Keeps the pool's workers busy until the end of this block, so the restore cannot finish
        // before Stop is pressed. Without it the progress might be gone before the test finds it.
        HeldPool held;
        press(u8("minutesBackupRestore"));
        // Queued calls only: a paint would draw on the pool being held. The box waits for a
        // worker while the screen shows the progress, which can stop it.
        QDeadlineTimer limit(10000);
        while (!(progress = window->findChild<QProgressDialog*>(u8("minutesRestoreProgress"))) && !limit.hasExpired())
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        ASSERT_FALSE(progress.isNull());
        EXPECT_TRUE(progress->isVisible());
        auto* stop = progress->findChild<QPushButton*>();
        ASSERT_NE(stop, nullptr);
        EXPECT_EQ(stop->text(), u8("Stop"));
        QTest::mouseClick(stop, Qt::LeftButton);
    }
    // All three counts are 0 because the stop came before any document was restored.
    EXPECT_EQ(waitSnack(u8("Restore stopped")), u8("Restore stopped — new 0 · updated 0 · unchanged 0"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress.isNull(); }, 10000));
    EXPECT_TRUE(list->docs().isEmpty());
}

TEST_F(MinutesBackupSheet, ARestoredBackupBringsBackADeletedMinutesDocument) {
    backedUpThenGone();
    // Shows that the document is really gone, so that finding its id later proves the restore.
    ASSERT_TRUE(list->docs().isEmpty());
    openSheet();
    press(u8("minutesBackupRestore"));
    EXPECT_EQ(waitSnack(u8("Restored")), u8("Restored — new 1 · updated 0 · unchanged 0"));
    EXPECT_EQ(shownIds(), QStringList{u8("d-Minutes_a")}) << "the list reloaded";
}

TEST_F(MinutesBackupSheet, PickingSomethingThatIsNoMinutesBackupSaysSo) {
    // Lies inside the backup folder, so the next SetUp clears it away as well.
    const QString folder = QDir(MinutesBackup::dir()).filePath(u8("picked"));
    QDir().mkpath(folder);
    QFile text(folder + u8("/notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just text");
    text.close();
    openList(u8("minutes"));
    // The first path exists but holds plain text, and the second has no file behind it; both must
    // give the same message.
    for (const QString& path : {text.fileName(), folder + u8("/missing.zeqmin")}) {
        dialogs->openAnswer = {path};
        openSheet();
        press(u8("minutesBackupPick"));
        EXPECT_EQ(waitSnack(u8("Not")), u8("Not a minutes backup file")) << path.toStdString();
        // A bar still showing from the first round would satisfy the wait of the second one at
        // once.
        for (TimedSnackBar* b : window->findChildren<TimedSnackBar*>()) b->hide();
    }
    // A dismissed dialog does nothing.
    dialogs->openAnswer = {};
    openSheet();
    press(u8("minutesBackupPick"));
    QCoreApplication::processEvents();
    EXPECT_EQ(list->docs().size(), 1);
}

TEST_F(MinutesBackupSheet, ExportAndShareGoThroughTheShareSheet) {
    openList(u8("minutes"));
    openSheet();
    press(u8("minutesBackupExport"));
    EXPECT_EQ(waitSnack(u8("Exported")), u8("Exported 1 minutes"));
    ASSERT_EQ(shares->requests.size(), 1);
    const ShareRequest exported = shares->requests.first();
    ASSERT_EQ(exported.paths.size(), 1);
    EXPECT_TRUE(QFileInfo(exported.paths.first()).fileName().startsWith(u8("Minutes_Analysis_")));
    EXPECT_EQ(exported.mimeTypes.value(0), u8("application/zip"));
    EXPECT_EQ(exported.subject, QFileInfo(exported.paths.first()).fileName());
    QFile zip(exported.paths.first());
    ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
    // Zip files begin with the bytes PK.
    EXPECT_TRUE(zip.read(2) == "PK");

    // Sharing works on a saved backup, so one is made before the sheet opens. The request must
    // carry the path of that very file.
    MinutesBackup::saveNow();
    openSheet();
    press(u8("minutesBackupShare"));
    // The export's request is still recorded, so the share is the second one.
    QTRY_COMPARE_WITH_TIMEOUT(shares->requests.size(), 2, 5000);
    EXPECT_EQ(shares->requests[1].paths, QStringList{MinutesBackup::list().first().file});
}

TEST(MinutesBackupNames, TheAnalysisExportIsNamedByDateAndMinute) {
    // Seconds are dropped, not rounded: 9:30:59 gives 0930, with the hour padded to two digits.
    EXPECT_EQ(AgendaListScreen::_analysisName(QDateTime(QDate(2025, 3, 14), QTime(9, 30, 59))), u8("Minutes_Analysis_20250314_0930.zip"));
    EXPECT_EQ(AgendaListScreen::_analysisName(QDateTime(QDate(2026, 12, 1), QTime(23, 5))), u8("Minutes_Analysis_20261201_2305.zip"));
}

} // namespace
} // namespace zelvora::test
