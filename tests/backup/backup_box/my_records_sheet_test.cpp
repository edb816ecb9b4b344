/*
 * Drives the My Records backup sheet through a real window: tests write files into the temporary
 * backups folder, open the sheet, click its buttons or rows, and read back the list, the snack bar
 * and the agenda table. The fixture swaps in memory preferences, a fresh session database and fake
 * file dialogs, so each answer a user would give is set beforehand. The sheet works
 * asynchronously, so a test waits for a visible result with qWaitFor before it checks anything.
 * openSheet() must come before the helpers that read the sheet, and TearDown closes the overlays
 * before the window and the database go.
 */
#include "models/app_database.h"
#include "packages/packages/zip_maker.h"
#include "platform/plugin_registry.h"
#include "platform/preferences.h"
#include "repositories/agenda_doc_repository.h"
#include "services/records/my_records.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/await_task.h"
#include "support/desk_frame.h"
#include "support/fake_file_dialogs.h"
#include "support/session_workspace.h"
#include "support/temp_home.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/records/my_records_sheet.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

// Holds the state one test needs: the database, the fake dialogs, the window with its host widget
// and the task of the opened sheet. Lookups go through the window each time instead of keeping
// pointers, because sheets and dialogs come and go during a test.
class MyRecordsSheetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // The temporary home outlasts a single test, so the documents folder is emptied first. The
        // backups folder lies inside it, and a file left there would show up as an extra row.
        QDir(TempHome::current()->documents()).removeRecursively();
        QDir().mkpath(TempHome::current()->documents());
        db = openFreshSessionDatabase();
        ListDbSyncService::instance().ensureTableAndReload(*db);
        // The raw pointer is kept so that a test can set openAnswer and saveAnswer, and read
        // saveSuggested and saveAsked after a click.
        dialogs = new FakeFileDialogs();
        PluginRegistry::instance().registerPlugin(dialogs);
    }
    void TearDown() override {
        // The overlays are finished while the window still exists, then the window goes, and only
        // then the plugins and the session database that the sheet may still use.
        closeSheet();
        window.reset();
        PluginRegistry::instance().clear();
        setSessionDatabase(nullptr);
    }

    // Builds the window on the first call and reuses it afterwards, so a test can close the sheet
    // and open it again at another size. It returns void because the ASSERT macros need that.
    void openSheet(QSize size = QSize(480, 820)) {
        if (!window) {
            host = new QWidget;
            window = showWindowed(host, size, true);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
        window->resize(size);
        // The task is kept rather than awaited: it stays open as long as the sheet does, and a
        // test can later ask isReady() to see that the opener has completed.
        opening = std::make_unique<QCoro::Task<>>(showMyRecordsBackup(host));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() && sheet()->isVisible(); }, 15000));
        QCoreApplication::processEvents();
    }
    // Finishes every overlay in the window, so an open confirmation goes along with the sheet.
    // Without a window it does nothing, which lets TearDown call it for tests that never open the
    // sheet.
    void closeSheet() {
        if (!window) return;
        for (auto* o : window->findChildren<ModalOverlay*>()) o->finish();
        QCoreApplication::processEvents();
    }
    MyRecordsSheet* sheet() const { return window ? window->findChild<MyRecordsSheet*>() : nullptr; }
    // The confirmation is searched in the whole window, not inside the sheet. The result is null
    // while no dialog is up, and tests use that to prove that nothing was asked.
    QWidget* confirm() const { return window ? window->findChild<QWidget*>(QStringLiteral("myRecordsConfirm")) : nullptr; }
    template <typename T = QPushButton>
    T* find(QWidget* in, const char* name) const {
        // A null parent gives null instead of a crash, so find(confirm(), ...) can be called when
        // the dialog may be missing. Without a template argument it looks for a QPushButton.
        return in ? in->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    QString snack() const {
        SnackBarHost* h = SnackBarHost::of(host);
        // No host and no current bar both read as an empty string.
        return h && h->current() ? h->current()->message() : QString();
    }
    bool waitSnack(const QString& text) const {
        return QTest::qWaitFor([&] { return snack() == text; }, 15000);
    }
    TimedSnackBar* currentBar() const {
        SnackBarHost* h = SnackBarHost::of(host);
        return h ? h->current() : nullptr;
    }
    // A bar other than `before`, saying `text`.
    bool waitNewSnack(const TimedSnackBar* before, const QString& text) const {
        // The text alone can't tell a new message from the one before it: three cases in a row
        // expect the same refusal. Comparing the bar's address as well makes sure that the latest
        // click caused it.
        return QTest::qWaitFor([&] { return currentBar() && currentBar() != before && snack() == text; }, 15000);
    }
    static QString backups() { return QDir(TempHome::current()->documents()).filePath(QStringLiteral("QRV_Backups")); }
    static QString writeBackup(const QString& name, const QByteArray& bytes, const QDateTime& at = {}) {
        QDir().mkpath(backups());
        const QString p = QDir(backups()).filePath(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        // The time is set through a second handle after the first one is closed, so that writing
        // the bytes can't move it again. Without a valid time the file keeps the moment it was
        // written.
        if (at.isValid()) {
            QFile g(p);
            g.open(QIODevice::ReadWrite);
            g.setFileTime(at, QFileDevice::FileModificationTime);
        }
        return p;
    }
    QStringList rowNames() const {
        QStringList out;
        // The cast relies on the list being filled through a QStandardItemModel, and the sheet
        // must be open, since sheet() is used unchecked.
        auto* model = qobject_cast<QStandardItemModel*>(sheet()->list()->model());
        for (int r = 0; r < model->rowCount(); ++r) out << model->item(r)->text();
        return out;
    }
    // The row's two labels are not child widgets but areas the delegate computes from the row's
    // rectangle. The click therefore goes to the list's viewport, at the centre of the restore
    // area or of the share area.
    void clickRow(int row, bool restoreLabel) {
        QListView* list = sheet()->list();
        const QRect r = list->visualRect(list->model()->index(row, 0));
        const QRect target = restoreLabel ? MyRecordsRowDelegate::restoreRect(r) : MyRecordsRowDelegate::shareRect(r);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, target.center());
    }
    void shot(QWidget* w, const QString& name) const {
        const QString folder = screenshotFolder();
        QDir().mkpath(folder);
        // A picture that can't be saved fails the test but doesn't stop it.
        EXPECT_TRUE(w->grab().save(QDir(folder).filePath(name)));
    }
    static void addMemo(const QString& id) {
        // The tables are ensured before the insert because the session database is new for each
        // test. The id serves for both remaining arguments, so one word is enough to make a memo.
        agendaDocRepository().ensureTables();
        agendaDocRepository().upsert(AgendaDoc::make(QStringLiteral("memo"), id, id));
    }

    std::shared_ptr<AppDatabase> db;
    FakeFileDialogs* dialogs = nullptr;
    // Null until the first openSheet(). The sheet is opened on this widget, and the snack bar host
    // is looked up from it.
    QWidget* host = nullptr;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<QCoro::Task<>> opening;
};

TEST_F(MyRecordsSheetTest, SubtitleIsTimeAndRoundedUpKilobytes) {
    struct Case {
        qsizetype bytes;
        const char* text;
    };
    const QDateTime at(QDate(2025, 3, 7), QTime(9, 5, 59));
    for (const Case& c : {Case{3000, "2025-03-07 09:05 \u00B7 3KB"}, Case{1024, "2025-03-07 09:05 \u00B7 1KB"},
                          Case{1025, "2025-03-07 09:05 \u00B7 2KB"}, Case{0, "2025-03-07 09:05 \u00B7 0KB"}}) {
        // The same name is used in every round; writeBackup truncates, so the size is that of the
        // current case only.
        const QString p = writeBackup(QStringLiteral("MyRecords_x.zeqrec"), QByteArray(c.bytes, 'x'), at);
        EXPECT_EQ(MyRecordsSheet::fmt(QFileInfo(p)), QString::fromUtf8(c.text)) << c.bytes;
    }
}

TEST_F(MyRecordsSheetTest, EmptyListThenBackUpNowPutsTheNewFileFirst) {
    writeBackup(QStringLiteral("MyRecords_20200101_0000.zeqrec"), "{}", QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    // Writing a file and removing it leaves the backups folder in place but empty, so the empty
    // text is tested with a folder that exists.
    QFile::remove(QDir(backups()).filePath(QStringLiteral("MyRecords_20200101_0000.zeqrec")));
    openSheet();
    auto* empty = find<QLabel>(sheet(), "myRecordsEmpty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("No backups yet"));
    shot(window.get(), QStringLiteral("my_records_sheet_empty_en.png"));

    // An older dated file, then a backup made now.
    writeBackup(QStringLiteral("MyRecords_20240101_0000.zeqrec"), "{}", QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    addMemo(QStringLiteral("m1"));
    QPushButton* now = find(sheet(), "myRecordsBackUpNow");
    ASSERT_TRUE(now && now->isEnabled());
    QTest::mouseClick(now, Qt::LeftButton);
    // Two files means the dated one and the new one. The dated file was written while the sheet
    // was already open, so the count also shows that the folder was read again after the backup.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet()->files().size() == 2; }, 15000));
    // The other file is dated 2024, so newest first puts the backup just made at the front. Its
    // exact name depends on the clock and is only checked by its prefix.
    const QString made = sheet()->files().first().fileName();
    EXPECT_TRUE(made.startsWith(QLatin1String("MyRecords_")) && made != QLatin1String("MyRecords_20240101_0000.zeqrec")) << made.toStdString();
    EXPECT_EQ(rowNames().first(), made);
    EXPECT_TRUE(waitSnack(QStringLiteral("Saved: ") + made));
    EXPECT_FALSE(empty->isVisible());
}

TEST_F(MyRecordsSheetTest, EscAndTheCloseButtonLeaveTheSheet) {
    // The second round opens a new sheet in the same window, which also shows that leaving by Esc
    // doesn't block a later opening.
    for (const bool byEsc : {true, false}) {
        openSheet();
        // The guarded pointer turns null if the sheet is deleted, so the wait below accepts both a
        // deleted and a merely hidden sheet without touching freed memory.
        QPointer<MyRecordsSheet> open = sheet();
        if (byEsc) {
            QTest::keyClick(open.data(), Qt::Key_Escape);
        } else {
            auto* close = find<QToolButton>(open.data(), "myRecordsClose");
            ASSERT_NE(close, nullptr);
            EXPECT_EQ(close->toolTip(), QStringLiteral("Close"));
            QTest::mouseClick(close, Qt::LeftButton);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull() || !open->isVisible(); }, 15000)) << byEsc;
        ASSERT_TRUE(QTest::qWaitFor([&] { return opening->isReady(); }, 15000)) << "the opener completes when the sheet closes";
    }
}

TEST_F(MyRecordsSheetTest, TheAutomaticCopyIsMarked) {
    writeBackup(QStringLiteral("MyRecords_20250307_0905.zeqrec"), "{}", QDateTime(QDate(2025, 3, 7), QTime(9, 5)));
    writeBackup(QString::fromLatin1(kMyRecordsAutoName), "{}", QDateTime(QDate(2025, 3, 8), QTime(9, 5)));
    openSheet();
    auto* model = qobject_cast<QStandardItemModel*>(sheet()->list()->model());
    ASSERT_EQ(model->rowCount(), 2);
    // The expected mark is worked out from each row's name, so the check holds whatever order the
    // two rows have.
    for (int r = 0; r < 2; ++r) {
        const bool automatic = model->item(r)->text() == QLatin1String(kMyRecordsAutoName);
        EXPECT_EQ(model->item(r)->data(MyRecordsSheet::kAutoRole).toBool(), automatic) << r;
    }
    // Qt reads a single ampersand in a button's text as a shortcut mark and draws a doubled one as
    // a plain character. The pairs are folded before comparing, and the next check makes sure that
    // the doubling is there.
    EXPECT_EQ(find(sheet(), "myRecordsBackUpExport")->text().replace(QStringLiteral("&&"), QStringLiteral("&")),
              QStringLiteral("Back up & export"));
    EXPECT_TRUE(find(sheet(), "myRecordsBackUpExport")->text().contains(QLatin1String("&&"))) << "shown with its ampersand";
    shot(window.get(), QStringLiteral("my_records_sheet_files_en.png"));
}

// Runs six picks through the restore button in a fixed order. The cancelled case must come while
// the memo table is still empty, the merge then brings the memo back, and the last case finds
// nothing left to add.
TEST_F(MyRecordsSheetTest, RestoreFlowsByFile) {
    addMemo(QStringLiteral("kept"));
    const QString full = awaitTask(saveMyRecords(false), 15000);
    // The memo is saved first and then deleted by SQL, so the backup holds one document that the
    // database lacks.
    db->sql().exec(QStringLiteral("DELETE FROM agenda_docs"));
    const QString same = QDir(backups()).filePath(QStringLiteral("MyRecords_same.zeqrec"));
    // The copy has the same content under another name, so restoring it after the first merge adds
    // 0 documents.
    QFile::copy(full, same);
    const QString minutes = QDir(backups()).filePath(QStringLiteral("Minutes_20250307_0905.zeqmin"));
    // A well-formed archive of another kind: it must be refused for what it contains, not because
    // it can't be read.
    writeZip(minutes, {{QStringLiteral("minutes.json"), R"({"kind":"zeq-minutes"})"}});
    const QString device = QDir(backups()).filePath(QStringLiteral("QRV_Backup_20250307_0905.qrvbak"));
    writeZip(device, {{QStringLiteral("manifest.json"), "{}"}});
    const QString broken = writeBackup(QStringLiteral("broken.zeqrec"), "{\"kind\":");
    openSheet();
    const QString wrong = QStringLiteral("Not a My Records backup file");
    struct Case {
        const char* what;
        QString path;
        bool accept;
        QString message;   // empty: none at all
    };
    const Case cases[] = {
        {"a minutes box", minutes, false, wrong},
        {"a device backup", device, false, wrong},
        {"broken JSON", broken, false, wrong},
        {"cancelled", full, false, QString()},
        {"merged", full, true, QStringLiteral("Restored — added 0 items · 1 documents")},
        {"nothing new", same, true, QStringLiteral("Restored — added 0 items · 0 documents")},
    };
    for (const Case& c : cases) {
        // Remembered before the click. If this bar is deleted in the meantime the pointer becomes
        // null, which still matches an empty host in the cancelled case.
        const QPointer<TimedSnackBar> before = currentBar();
        dialogs->openAnswer = {c.path};
        QTest::mouseClick(find(sheet(), "myRecordsRestoreFile"), Qt::LeftButton);
        // A refused file ends its round here: a new bar appears and no confirmation may be open.
        // The other files get the confirmation first, and a message only after it is accepted.
        if (c.message == wrong) {
            EXPECT_TRUE(waitNewSnack(before, wrong)) << c.what;
            EXPECT_EQ(confirm(), nullptr) << c.what << ": no dialog before the file is known";
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return confirm() && confirm()->isVisible(); }, 15000)) << c.what;
        // The dialog counts what the file holds, not what will be added: the last case also says 1
        // documents, though its result reports 0. The number of lists is taken from
        // inspectMyRecords() so that the test doesn't depend on it.
        EXPECT_EQ(find<QLabel>(confirm(), "myRecordsConfirmText")->text(),
                  QStringLiteral("Merge %1 lists · 1 documents into your records.\nOnly missing items are added; nothing is overwritten.")
                      .arg(inspectMyRecords(c.path)->lists));
        QTest::mouseClick(find(confirm(), c.accept ? "myRecordsConfirmRestore" : "myRecordsConfirmCancel"), Qt::LeftButton);
        if (c.message.isEmpty()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return confirm() == nullptr || !confirm()->isVisible(); }, 15000));
            // Gives a message that was posted late the chance to appear before the test claims
            // that there is none.
            QCoreApplication::processEvents();
            EXPECT_EQ(currentBar(), before.data()) << c.what << ": no message";
            EXPECT_TRUE(agendaDocRepository().byKind(QStringLiteral("memo")).isEmpty()) << "cancelling merges nothing";
        } else {
            EXPECT_TRUE(waitNewSnack(before, c.message)) << c.what << ": " << snack().toStdString();
        }
    }
    // Still one memo after two accepted restores: the second merge recognised it and made no
    // duplicate.
    EXPECT_EQ(agendaDocRepository().byKind(QStringLiteral("memo")).size(), 1);
}

TEST_F(MyRecordsSheetTest, RowsExportAndRestoreAndTheSecondButtonSavesACopy) {
    addMemo(QStringLiteral("m"));
    const QString saved = awaitTask(saveMyRecords(false), 15000);
    openSheet();
    const QString target = QDir(TempHome::current()->path()).filePath(QStringLiteral("copy.zeqrec"));
    // SetUp clears only the documents folder, and this target lies in the home itself. A copy left
    // there would satisfy the wait below at once.
    QFile::remove(target);
    dialogs->saveAnswer = target;
    clickRow(0, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(target); }, 15000));
    // The save dialog is offered the backup's own file name.
    EXPECT_EQ(dialogs->saveSuggested, QFileInfo(saved).fileName());

    clickRow(0, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm() && confirm()->isVisible(); }, 15000)) << "the row's restore asks first";
    shot(window.get(), QStringLiteral("my_records_confirm_en.png"));
    QTest::mouseClick(find(confirm(), "myRecordsConfirmCancel"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm() == nullptr || !confirm()->isVisible(); }, 15000));

    // A cancelled dialog leaves no file to wait for, so the rise of this counter by one shows that
    // the sheet got as far as asking.
    const int asked = dialogs->saveAsked;
    dialogs->saveAnswer.clear();   // the user cancels the save dialog: the new file stays listed
    QTest::mouseClick(find(sheet(), "myRecordsBackUpExport"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs->saveAsked == asked + 1; }, 15000));
    // Saved within the same minute, the new file takes the stamp of the first.
    EXPECT_EQ(dialogs->saveSuggested, sheet()->files().first().fileName());
    EXPECT_EQ(dialogs->saveSuggested, QFileInfo(saved).fileName());
}

TEST_F(MyRecordsSheetTest, KoreanAndNarrowShots) {
    // Set before the sheet opens, so that its texts are built in Korean. SetUp puts English back
    // for the next test.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    openSheet(QSize(330, 760));
    EXPECT_EQ(find<QLabel>(sheet(), "myRecordsEmpty")->text(), QStringLiteral("아직 백업이 없습니다"));
    QWidget* now = find(sheet(), "myRecordsBackUpNow");
    QWidget* pick = find(sheet(), "myRecordsRestoreFile");
    // At a width of 330 the file button no longer fits beside the backup button, so its top must
    // lie lower.
    EXPECT_GT(pick->y(), now->y()) << "the buttons wrap on a narrow sheet";
    shot(window.get(), QStringLiteral("my_records_sheet_narrow_ko.png"));
    // The first sheet has to go before the wide one opens: sheet() returns the first match in the
    // window, which could otherwise still be the narrow one.
    closeSheet();
    writeBackup(QString::fromLatin1(kMyRecordsAutoName), "{}", QDateTime(QDate(2025, 3, 8), QTime(9, 5)));
    addMemo(QStringLiteral("m"));
    const QString saved = awaitTask(saveMyRecords(false), 15000);
    openSheet(QSize(480, 820));
    shot(window.get(), QStringLiteral("my_records_sheet_files_ko.png"));
    // Calls restore() directly instead of clicking a row. The task stays pending while the
    // confirmation is open, so it is held here and awaited only after the cancel click.
    QCoro::Task<> restoring = sheet()->restore(saved);
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm() && confirm()->isVisible(); }, 15000));
    EXPECT_EQ(find(confirm(), "myRecordsConfirmRestore")->text(), QStringLiteral("불러오기"));
    shot(window.get(), QStringLiteral("my_records_confirm_ko.png"));
    QTest::mouseClick(find(confirm(), "myRecordsConfirmCancel"), Qt::LeftButton);
    // Lets the coroutine run to its end before TearDown takes the sheet away.
    awaitTask(std::move(restoring), 15000);
}

} // namespace
} // namespace zelvora::test
