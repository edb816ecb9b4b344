/*
 * Drives the lexicon editor by clicking its real widgets, then checks both the messages it shows
 * and the rows it stored. The fixture builds one database with a live entry and a deleted one and
 * has the hub list it; a test then opens a page on that path, sets the fake file dialog's answer
 * and the page's ask callback, and clicks a button found by object name. Results come back through
 * the toasted signal, while the stored data is read by a separate sqlite3 process. The UI language
 * and the selected lexicon language live in process-wide singletons, so tests that change them put
 * them back.
 */
#include "support/animations_settled.h"
#include "glossary/lexicon/lexicon_fixture.h"

#include "services/glossary/lexicon/lexicon_db.h"
#include "services/glossary/lexicon/lexicon_editor_data.h"
#include "services/glossary/lexicon/lexicon_writer.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "support/desk_frame.h"
#include "support/fake_file_dialogs.h"
#include "ui/desk/desk_navigator.h"
#include "ui/glossary/domain_glossary_dialog.h"
#include "ui/glossary/lexicon_editor_detail.h"
#include "ui/glossary/lexicon_editor_export.h"
#include "ui/glossary/lexicon_editor_host.h"
#include "util/locale_table.h"
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include "ui/glossary/lexicon_editor_lang.h"
#include "ui/glossary/lexicon_editor_page.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <sqlite3.h>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

using namespace zelvora;
using namespace zelvora::lextest;

namespace {

// Grabs the widget as it is drawn now into a PNG under the build directory. The pictures are for
// looking at: no test compares them or uses the returned path.
QString actionShot(QWidget* w, const QString& name) {
    const QString dir = test::buildDir() + QStringLiteral("/lexicon_editor_shots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    w->grab().save(path);
    return path;
}

// Runs the sqlite3 command-line tool on the file, so the test reads through a process of its own
// and sees committed data only. Just standard output is returned, so a statement that fails gives
// an empty string; trimming drops the line end, turning "3000\n" into "3000". Several statements
// may be passed at once, which the tests use to create tables and fill them.
QString actionSql(const QString& path, const QString& statement) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {path, statement});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Rows written by Python's csv module, as a spreadsheet export would be.
void pythonCsv(const QString& path, const QString& rowsJson, const QString& encoding, const QString& delimiter = QStringLiteral(",")) {
    QProcess p;
    // Path, rows, encoding and delimiter travel as sys.argv[1] to [4] instead of being pasted into
    // the script, so quotes and commas in the rows need no extra escaping. Opening with newline=''
    // leaves the csv writer's own line ends untouched.
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import csv,json,sys\n"
                            "rows=json.loads(sys.argv[2])\n"
                            "with open(sys.argv[1],'w',newline='',encoding=sys.argv[3]) as f:\n"
                            "    csv.writer(f,delimiter=sys.argv[4]).writerows(rows)\n"),
             path, rowsJson, encoding, delimiter});
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Reads the narrow bar's menu as the actions' data keys in menu order, so the result does not
// depend on the UI language. The list is empty when the page has no such button or the button has
// no menu.
QStringList menuKeys(LexiconEditorPage& page) {
    QStringList keys;
    auto* more = page.findChild<QToolButton*>(QStringLiteral("lexNarrowMore"));
    if (!more || !more->menu()) return keys;
    for (QAction* a : more->menu()->actions()) keys << a->data().toString();
    return keys;
}

// Gives each test a page-ready database in a folder named after the test, so what one test writes
// there is not seen by the next.
class LexActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The expected messages are literal English text, so the language is fixed before a page
        // is built.
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        LexiconDb::instance().resetSelLang();
        _dialogs = &test::FakeFileDialogs::install();
        _base = home() + QStringLiteral("/actions_") +
                QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        _path = hubDir(_base) + QStringLiteral("/T_Glossary_KR.qrvl");
        // Two entries in glossary G: "Old" is live, and the trailing 1 makes "Gone" a deleted one.
        // Both count as loaded rows, which is why later totals start from 2, and neither brings a
        // history row along.
        makeLex(_path, ident(QStringLiteral("uuid-t"), QStringLiteral("202401011200"), QStringLiteral("glossary"), QStringLiteral("ko")),
                {{QStringLiteral("G"), QStringLiteral("Old"), QStringLiteral("옛")},
                 {QStringLiteral("G"), QStringLiteral("Gone"), QStringLiteral("간"), 1}});
        // Must follow makeLex: the hub has to find the file on disk to list it, and backup and
        // restore look databases up in that list.
        initHub(_base);
    }
    // The next message the page shows after `spy` was made or last taken.
    static QString nextMessage(QSignalSpy& spy) {
        // A message may already have come during the click, and wait() looks only for a further
        // one, so the spy is checked first. After 20 seconds without a message the result is a
        // null string, which then fails the caller's comparison.
        if (spy.isEmpty() && !spy.wait(20000)) return QString();
        return spy.takeFirst().at(0).toString();
    }
    // Only builds a path in a folder apart from the hub's, so files there are not listed as in-app
    // databases. It creates nothing.
    QString outside(const QString& name) const { return home() + QStringLiteral("/outside_files/") + name; }

    // A member initializer, so the assets exist before SetUp runs and last until the fixture is
    // destroyed. The template list is empty: these tests make their databases themselves.
    std::unique_ptr<LexAssets> _assets = std::make_unique<LexAssets>(std::vector<Template>{});
    test::FakeFileDialogs* _dialogs = nullptr;
    QString _base, _path;
};

// Five data rows cover each outcome: "New" and the quoted term are added, "Old" already has the
// same value, "Gone" comes back from deletion with a new value, and the row without a term is
// skipped. That gives 4 rows asked about, then added 2, updated 1, same 1.
TEST_F(LexActionsTest, CsvImportConfirmsWritesAndASecondRunIsAllSame) {
    const QString csv = outside(QStringLiteral("terms.csv"));
    QDir().mkpath(QFileInfo(csv).absolutePath());
    // The utf-8-sig encoding puts a byte order mark before "Term", so the header is recognised
    // only if the reader drops the mark. The quoted term and "a, b" make the writer use CSV
    // quoting.
    pythonCsv(csv,
              QStringLiteral(R"([["Term","Value","Note"],["New","새","why"],["Old","옛",""],["Gone","다시",""],)"
                             R"(["Quote \"x\"","a, b",""],["","lonely",""]])"),
              QStringLiteral("utf-8-sig"));
    LexiconEditorPage page(_path, std::nullopt, [] {});
    page.resize(1280, 800);
    page.show();
    QString question, title;
    // Stands in for the modal question, which would otherwise block the test; returning true
    // accepts it.
    page.ask = [&](QWidget*, const QString& t, const QString& text, const QString&) {
        title = t;
        question = text;
        return true;
    };
    // Created before the click, since a spy records only what is emitted after it exists.
    QSignalSpy said(&page, &LexiconEditorPage::toasted);
    _dialogs->openAnswer = {csv};
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("lexImportCsv")), Qt::LeftButton);
    const QString first = nextMessage(said);
    EXPECT_EQ(_dialogs->openExtensions, (QStringList{QStringLiteral("csv"), QStringLiteral("tsv"), QStringLiteral("txt")}));
    EXPECT_EQ(title, QStringLiteral("Import CSV"));
    // The file has no glossary column, so the rows go to the default glossary, here G, the only
    // one in the database.
    EXPECT_EQ(question, QStringLiteral("4 rows into the in-app DB (add new · update changed · skip same).\nSkipped (empty): 1\nDefault glossary: G"));
    EXPECT_EQ(first, QStringLiteral("Added 2 · updated 1 · same 1"));
    EXPECT_EQ(actionSql(_path, QStringLiteral("SELECT value || '|' || note || '|' || source FROM lx_entry WHERE term='New';")), QStringLiteral("새|why|CSV"));
    EXPECT_EQ(actionSql(_path, QStringLiteral("SELECT value FROM lx_entry WHERE term='Quote \"x\"';")), QStringLiteral("a, b"));
    // Joins the entry to its history row and glues the columns together: deleted is 0 again, the
    // operation is "restore", and the values run from the stored one to the one in the file. One
    // line of output also shows there is a single history row.
    EXPECT_EQ(actionSql(_path, QStringLiteral("SELECT deleted || op || old_value || '>' || new_value FROM lx_entry JOIN lx_history ON entry_id=id WHERE lx_entry.term='Gone';")),
              QStringLiteral("0restore간>다시"));
    EXPECT_EQ(actionSql(_path, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
    // The two entries from SetUp plus the two added; restoring "Gone" reuses its row.
    EXPECT_EQ(page.loaded().rows.size(), 4);

    page.ask = [](QWidget*, const QString&, const QString&, const QString&) { return true; };
    // Counted so the second run can show that rows with unchanged values write no history. "Gone"
    // is live with the file's value by now, so all four rows count as the same.
    const int before = actionSql(_path, QStringLiteral("SELECT count(*) FROM lx_history;")).toInt();
    _dialogs->openAnswer = {csv};
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("lexImportCsv")), Qt::LeftButton);
    EXPECT_EQ(nextMessage(said), QStringLiteral("Added 0 · updated 0 · same 4"));
    EXPECT_EQ(actionSql(_path, QStringLiteral("SELECT count(*) FROM lx_history;")).toInt(), before);
    EXPECT_EQ(actionSql(_path, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
}

// Goes through the ways an import can end without writing, then shows that the same file is taken
// once the question is accepted.
TEST_F(LexActionsTest, CsvImportRefusalsLeaveTheDbAsItWas) {
    LexiconEditorPage page(_path, std::nullopt, [] {});
    page.resize(1280, 800);
    page.show();
    int asked = 0;
    bool answer = false;
    page.ask = [&](QWidget*, const QString&, const QString&, const QString&) {
        ++asked;
        return answer;
    };
    // The hash covers the whole file, so a write that left the entries alone, such as a new
    // version stamp, would show too.
    const QByteArray before = sha(_path);
    QSignalSpy said(&page, &LexiconEditorPage::toasted);
    QSignalSpy ended(&page, &LexiconEditorPage::importEnded);
    // The file is read on a worker; the end of the import says whether a message came.
    auto run = [&](const QString& file) {
        // Both spies are emptied first, so a signal of an earlier run cannot pass for one of this
        // run.
        said.clear();
        ended.clear();
        _dialogs->openAnswer = file.isEmpty() ? QStringList() : QStringList{file};
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("lexImportCsv")), Qt::LeftButton);
        // The end may already have come within the click, for instance when the dialog is
        // cancelled, so the spy is waited on only while it is empty.
        if (ended.isEmpty()) {
            EXPECT_TRUE(ended.wait(20000)) << file.toStdString();
        }
        // Silence is a valid outcome here: a null string means the import ended without a message,
        // and it compares equal to the empty message in the cases.
        return said.isEmpty() ? QString() : said.takeFirst().at(0).toString();
    };
    const QString binary = outside(QStringLiteral("photo.csv"));
    // The length is given because the data holds NUL bytes; taken as a plain C string it would
    // stop at the first one.
    writeBytes(binary, QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", 16));
    const QString blank = outside(QStringLiteral("blank.txt"));
    writeBytes(blank, "\r\n   \n\t\n");
    const QString unbalanced = outside(QStringLiteral("quotes.csv"));
    // The quote is never closed, so the comma and the line end after it belong to the field. The
    // row is left with a term and no value, hence "Nothing to import".
    writeBytes(unbalanced, "term,value\n\"open,1\n");
    struct Case {
        QString file;
        QString message;
    };
    // Cancelling, a file of blanks and a missing file end silently; only binary data and a table
    // without usable rows are reported.
    const std::vector<Case> cases = {
        {QString(), QString()},  // cancelled
        {binary, QStringLiteral("Not a text table: the file holds binary data")},
        {blank, QString()},
        {outside(QStringLiteral("missing.csv")), QString()},
        {unbalanced, QStringLiteral("Nothing to import")},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.file), c.message) << c.file.toStdString();
    // None of these files may get as far as the question.
    EXPECT_EQ(asked, 0);
    // Declined at the question.
    const QString fine = outside(QStringLiteral("fine.tsv"));
    // In Latin-1 the é is a single byte that is not valid UTF-8 before a tab, so the reader has to
    // fall back to another encoding. The file is also tab-separated and has no header: its one row
    // is data.
    pythonCsv(fine, QStringLiteral(R"([["Caf\u00e9","1"]])"), QStringLiteral("latin-1"), QStringLiteral("\t"));
    EXPECT_EQ(run(fine), QString());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(sha(_path), before);
    // The same Latin-1 file, accepted.
    answer = true;
    // Called without run(), so the spy has to be cleared by hand before the next message is
    // awaited.
    said.clear();
    _dialogs->openAnswer = {fine};
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("lexImportCsv")), Qt::LeftButton);
    EXPECT_EQ(nextMessage(said), QStringLiteral("Added 1 · updated 0 · same 0"));
    EXPECT_EQ(actionSql(_path, QStringLiteral("SELECT value FROM lx_entry WHERE term='Café';")), QStringLiteral("1"));

    // A database without entries or a default glossary and a file without a glossary column.
    const QString empty = makeLex(hubDir(_base) + QStringLiteral("/E_Glossary.qrvl"), ident(QStringLiteral("uuid-e"), QStringLiteral("1")));
    // The page opens this file by its path alone; it was made after the hub was set up and initHub
    // is not called again. With no entries there is no glossary to fall back on, and the import
    // has to say so.
    LexiconEditorPage bare(empty, std::nullopt, [] {});
    bare.resize(1280, 800);
    bare.show();
    QSignalSpy bareSaid(&bare, &LexiconEditorPage::toasted);
    _dialogs->openAnswer = {fine};
    QTest::mouseClick(bare.findChild<QPushButton*>(QStringLiteral("lexImportCsv")), Qt::LeftButton);
    EXPECT_EQ(nextMessage(bareSaid), QStringLiteral("No glossary name — add a glossary column"));
}

// Keeps an import waiting on a lock held by the test, so the progress dialog, the running UI
// thread and the cancel button can be checked without racing a fast import.
TEST_F(LexActionsTest, CsvImportRunsOnAWorkerWithProgressAndCancel) {
    const QString csv = outside(QStringLiteral("many.csv"));
    QByteArray rows = "term,value\n";
    // Terms T0 to T2999 are all different and new, so the full run must report exactly 3000 added.
    for (int i = 0; i < 3000; ++i) rows += "T" + QByteArray::number(i) + ",v" + QByteArray::number(i) + "\n";
    writeBytes(csv, rows);
    LexiconEditorPage page(_path, std::nullopt, [] {});
    page.resize(1280, 800);
    page.show();
    QSignalSpy said(&page, &LexiconEditorPage::toasted);
    // Another writer holds the file, so the import is surely still running while the page is looked at.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(_path.toUtf8().constData(), &other), SQLITE_OK);
    // The release's commit waits for a reader the import may still have, as the program's own
    // connections wait.
    sqlite3_busy_timeout(other, 60000);
    // BEGIN IMMEDIATE takes the write lock at once instead of at the first write, so the import's
    // own write has to wait.
    auto hold = [&] { ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK); };
    // The hold starts at the question, just before the write, so the file reading before it never eats
    // into the write's own wait for the lock.
    page.ask = [&](QWidget*, const QString&, const QString&, const QString&) {
        // Each accepted question opens one transaction on the other connection, so each needs one
        // release() before the next import; a second BEGIN inside an open transaction would fail.
        hold();
        return true;
    };
    // The transaction changed nothing, so committing frees the lock and leaves the file's bytes
    // alone. The hash comparison after the cancelled import relies on that.
    auto release = [&] { ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK); };
    int ticks = 0;
    QTimer ui;
    ui.setInterval(5);
    // The timer fires only while the UI thread runs its event loop, so a growing count shows that
    // the thread is not blocked.
    QObject::connect(&ui, &QTimer::timeout, [&ticks] { ++ticks; });
    ui.start();
    auto progress = [&page]() -> QProgressDialog* {
        // A dialog that exists but is hidden counts as none, so the checks follow what the user
        // sees and not when the object is deleted.
        auto* d = page.findChild<QProgressDialog*>(QStringLiteral("lexImportProgress"));
        return d && d->isVisible() ? d : nullptr;
    };

    // Starts an import that cannot finish yet; the UI thread's timer keeps firing meanwhile.
    auto startHeld = [&] {
        _dialogs->openAnswer = {csv};
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("lexImportCsv")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return progress() != nullptr; }, 20000));
        // More than seen + 2 means at least three further ticks after the dialog appeared, so one
        // timeout already queued is not enough. No message may have come yet, as the write is
        // still waiting.
        const int seen = ticks;
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > seen + 2; }, 20000));
        EXPECT_TRUE(said.isEmpty());
    };

    const QByteArray before = sha(_path);
    startHeld();
    // An ASSERT inside the lambda leaves only the lambda, so the test itself has to stop here.
    if (::testing::Test::HasFatalFailure()) return;
    // Held once: a dialog that went meanwhile fails the test instead of crashing it.
    const QPointer<QProgressDialog> shown = progress();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->labelText().endsWith(QStringLiteral(" of 3000"))) << shown->labelText().toStdString();
    // Cancel while the write waits: the one transaction never commits.
    ASSERT_TRUE(shown);
    auto* cancel = shown->findChild<QPushButton*>();
    ASSERT_TRUE(cancel);
    // Cancel comes before release(): with the lock freed first, the import could commit before the
    // click arrived.
    QTest::mouseClick(cancel, Qt::LeftButton);
    release();
    EXPECT_EQ(nextMessage(said), QStringLiteral("Import cancelled — nothing was changed"));
    EXPECT_EQ(sha(_path), before);
    EXPECT_EQ(progress(), nullptr);

    // The same page and file again: the cancelled run must leave neither a lock nor a state that
    // stops a new import.
    startHeld();
    if (::testing::Test::HasFatalFailure()) return;
    release();
    EXPECT_EQ(nextMessage(said), QStringLiteral("Added 3000 · updated 0 · same 0"));
    // One history row for each added entry, and none left from the cancelled run.
    EXPECT_EQ(actionSql(_path, QStringLiteral("SELECT count(*) FROM lx_history;")), QStringLiteral("3000"));
    // The 3000 added rows plus the fixture's "Old" and the deleted "Gone".
    EXPECT_EQ(page.loaded().rows.size(), 3002);
    sqlite3_close(other);
}

// Checks which actions the page offers, depending on its width and on whether its third
// constructor argument is a callback: with one it has a Close button, without one a back arrow.
TEST_F(LexActionsTest, BarsAndTheirMenuFollowTheFormAndTheHost) {
    LexiconEditorPage embedded(_path, std::nullopt, [] {});
    embedded.resize(1280, 800);
    embedded.show();
    for (const char* name : {"lexImportCsv", "lexBackupExt", "lexRestoreExt", "lexExportGlossary", "lexNewTerm"})
        EXPECT_TRUE(embedded.findChild<QPushButton*>(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(embedded.findChild<QToolButton*>(QStringLiteral("lexEditorClose")));
    EXPECT_FALSE(embedded.findChild<QToolButton*>(QStringLiteral("lexEditorBack")));
    EXPECT_FALSE(embedded.findChild<QPushButton*>(QStringLiteral("lexSweep")));
    embedded.resize(600, 800);
    // Lets the layout work queued by the resize run before the bars are inspected.
    QCoreApplication::processEvents();
    ASSERT_FALSE(embedded.isWide());
    EXPECT_EQ(menuKeys(embedded), (QStringList{QStringLiteral("csv"), QStringLiteral("backup"), QStringLiteral("restore"), QStringLiteral("close")}));
    // findChild also finds hidden children, so this shows that the wide button is gone and not
    // just hidden.
    EXPECT_FALSE(embedded.findChild<QPushButton*>(QStringLiteral("lexImportCsv")));
    EXPECT_TRUE(embedded.findChild<QWidget*>(QStringLiteral("lexNarrowStrip"))->isVisible());

    // A route of its own: a back arrow and no Close. A Korean lexicon of a glossary file sweeps.
    LexiconDb::instance().setSelLang(QStringLiteral("ko"));
    // The selected language is set before this page is built, and the empty callback makes it a
    // route of its own. Its menu therefore has "sweep" last and no "close".
    LexiconEditorPage route(_path, std::nullopt, {});
    route.resize(600, 800);
    route.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(route.sweepCondition());
    EXPECT_EQ(menuKeys(route), (QStringList{QStringLiteral("csv"), QStringLiteral("backup"), QStringLiteral("restore"), QStringLiteral("sweep")}));
    EXPECT_TRUE(route.findChild<QToolButton*>(QStringLiteral("lexEditorBack")));
    auto* more = route.findChild<QToolButton*>(QStringLiteral("lexNarrowMore"));
    // popup() returns at once, while exec() would block until the menu closed and leave no chance
    // to take the pictures.
    more->menu()->popup(more->mapToGlobal(QPoint(0, more->height())));
    QCoreApplication::processEvents();
    actionShot(&route, QStringLiteral("narrow_bar"));
    actionShot(more->menu(), QStringLiteral("narrow_more_menu"));
    more->menu()->hide();
    route.resize(1280, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(route.findChild<QPushButton*>(QStringLiteral("lexSweep")));
    // The selection is shared by the whole process, so it is put back once the sweep checks are
    // done.
    LexiconDb::instance().resetSelLang();

    // The tooltip waits before it shows.
    route.resize(600, 800);
    QCoreApplication::processEvents();
    auto* exp = route.findChild<QToolButton*>(QStringLiteral("lexNarrowExport"));
    ASSERT_TRUE(exp);
    // Clears a tooltip still on screen, which would make the check for "not visible yet" fail.
    QToolTip::hideText();
    // The help event is sent straight to the button, as no real pointer rests on it. Right after
    // it nothing may be visible; the tooltip comes later, from the event loop.
    QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), exp->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(exp, &help);
    EXPECT_FALSE(QToolTip::isVisible());
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 15000));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Export → apply to glossary"));
    QToolTip::hideText();
}

// A file that is not a database must still open as a page. The editing buttons exist but are
// disabled, in the wide bar and in the narrow one, while the language chip stays usable.
TEST_F(LexActionsTest, UnreadableFileKeepsOnlyClosingAndTheChip) {
    const QString junk = hubDir(_base) + QStringLiteral("/junk_Glossary.qrvl");
    // 4096 bytes of the same letter do not begin with the header an SQLite file has, so opening it
    // as a database fails.
    writeBytes(junk, QByteArray(4096, 'j'));
    LexiconEditorPage page(junk, std::nullopt, [] {});
    page.resize(1280, 800);
    page.show();
    for (const char* name : {"lexImportCsv", "lexBackupExt", "lexRestoreExt", "lexExportGlossary", "lexNewTerm"})
        EXPECT_FALSE(page.findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(page.findChild<QToolButton*>(QStringLiteral("lexEditorClose"))->isEnabled());
    page.resize(600, 800);
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.findChild<QToolButton*>(QStringLiteral("lexNarrowMore"))->isEnabled());
    EXPECT_FALSE(page.findChild<QToolButton*>(QStringLiteral("lexNarrowExport"))->isEnabled());
    EXPECT_FALSE(page.findChild<QToolButton*>(QStringLiteral("lexNarrowNew"))->isEnabled());
    EXPECT_TRUE(page.findChild<QPushButton*>(QStringLiteral("lexLangChip"))->isEnabled());
}

// The database to replace is found by the uuid inside the chosen file, not by the file's name or
// by the page that is open. The steps cover the page's own database, another listed one and an
// unknown one.
TEST_F(LexActionsTest, RestoreAsksNamingTheReplacedDbAndReportsThePageVersion) {
    const QString other = hubDir(_base) + QStringLiteral("/O_Glossary.qrvl");
    makeLex(other, ident(QStringLiteral("uuid-o"), QStringLiteral("202402020000")), {{QStringLiteral("H"), QStringLiteral("a"), QStringLiteral("b")}});
    // The hub is set up a second time so that it also lists the database just added.
    initHub(_base);
    // Shares uuid-t with the page's database but has a later version and a single other row, so a
    // successful restore can be told by either.
    const QString mine = makeLex(outside(QStringLiteral("mine.qrvl")), ident(QStringLiteral("uuid-t"), QStringLiteral("202501010000")),
                                 {{QStringLiteral("G"), QStringLiteral("Back"), QStringLiteral("돌")}});
    const QString theirs = makeLex(outside(QStringLiteral("theirs.bak")), ident(QStringLiteral("uuid-o"), QStringLiteral("202503030000")));
    LexiconEditorPage page(_path, std::nullopt, [] {});
    page.resize(1280, 800);
    page.show();
    QString question;
    bool answer = false;
    page.ask = [&](QWidget*, const QString&, const QString& text, const QString&) {
        question = text;
        return answer;
    };
    QSignalSpy said(&page, &LexiconEditorPage::toasted);
    _dialogs->openAnswer = {mine};
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("lexRestoreExt")), Qt::LeftButton);
    // Declining gives no message to wait for, so the test waits for the question itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !question.isEmpty(); }, 10000));
    EXPECT_EQ(_dialogs->openExtensions, (QStringList{QStringLiteral("qrvl"), QStringLiteral("bak")}));
    EXPECT_TRUE(question.startsWith(QStringLiteral("Replace the in-app DB (ver 202401011200) with this file.\n"
                                                   "The current one is kept in lexicon_db/_bak_restore.\n\nmine.qrvl\n")))
        << question.toStdString();
    EXPECT_FALSE(question.contains(QStringLiteral("another DB")));
    EXPECT_TRUE(said.isEmpty());  // declined: nothing said, nothing changed
    EXPECT_EQ(page.loaded().rows.size(), 2);

    answer = true;
    // Emptied so that the text checked after the later restores cannot be one left from this step.
    question.clear();
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("lexRestoreExt")), Qt::LeftButton);
    EXPECT_EQ(nextMessage(said), QStringLiteral("Restored — ver 202501010000"));
    // The page has loaded the replaced file: the one row of mine.qrvl stands where "Old" and
    // "Gone" were.
    ASSERT_EQ(page.loaded().rows.size(), 1);
    EXPECT_EQ(page.loaded().rows.first().term, QStringLiteral("Back"));

    // Another database's file replaces that one; the page keeps and reports its own.
    _dialogs->openAnswer = {theirs};
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("lexRestoreExt")), Qt::LeftButton);
    const QString second = nextMessage(said);
    EXPECT_TRUE(question.startsWith(QStringLiteral("Replace the in-app DB (ver 202402020000)"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("(another DB than the one shown here)")));
    EXPECT_EQ(second, QStringLiteral("Restored — ver 202501010000"));
    // The message named the page's version, so the other database is read directly to show that it
    // was the one replaced.
    EXPECT_EQ(actionSql(other, QStringLiteral("SELECT v FROM db_info WHERE k='version';")), QStringLiteral("202503030000"));

    // A file whose uuid no in-app database has is reported before any question.
    const QString stranger = makeLex(outside(QStringLiteral("stranger.qrvl")), ident(QStringLiteral("uuid-s"), QStringLiteral("1")));
    question.clear();
    _dialogs->openAnswer = {stranger};
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("lexRestoreExt")), Qt::LeftButton);
    // answer is still true here, so the empty question shows that the user was not asked at all,
    // not that the question was declined.
    EXPECT_EQ(nextMessage(said), QStringLiteral("Restore failed: No matching in-app DB (uuid-s)"));
    EXPECT_TRUE(question.isEmpty());
}

// Saves through the dialog's answer, then tries the same button on a file that lies outside the
// hub.
TEST_F(LexActionsTest, BackupSavesTheCopyWithOneExtension) {
    LexiconEditorPage page(_path, std::nullopt, [] {});
    page.resize(1280, 800);
    page.show();
    QDir().mkpath(outside(QString()));
    // The name ends in the extension twice, in different case. One is dropped, so the copy is
    // expected as copy.QRVL.
    _dialogs->saveAnswer = outside(QStringLiteral("copy.QRVL.qrvl"));
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("lexBackupExt")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(outside(QStringLiteral("copy.QRVL"))); }, 10000));
    // The uuid shows that the copy came from this page's database.
    EXPECT_EQ(actionSql(outside(QStringLiteral("copy.QRVL")), QStringLiteral("SELECT v FROM db_info WHERE k='uuid';")), QStringLiteral("uuid-t"));
    // A page on a file the hub does not list says so.
    const QString loose = makeLex(outside(QStringLiteral("loose.qrvl")), ident(QStringLiteral("uuid-l"), QStringLiteral("1")));
    LexiconEditorPage other(loose, std::nullopt, [] {});
    other.resize(1280, 800);
    other.show();
    QSignalSpy said(&other, &LexiconEditorPage::toasted);
    QTest::mouseClick(other.findChild<QPushButton*>(QStringLiteral("lexBackupExt")), Qt::LeftButton);
    EXPECT_EQ(nextMessage(said), QStringLiteral("Not in the in-app DB list"));
}

// Tests the language search alone, without a page: what a query matches, and when Enter picks a
// language.
TEST(LexLangPanelSearch, NamesCodesAndEnter) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    LexLangPanel panel(lexLangChoice(QStringLiteral("en")), QStringLiteral("en"), QStringLiteral("zh_TW"));
    struct Case {
        QString query;
        QString code;
        bool listed;
    };
    // A query matches names as well as codes, whatever the case and punctuation. "Zh (TW)" and
    // "zh_tw" both fold to "zhtw", but "TW" folds to "tw", which is inside that code and not at
    // its start, so it does not list it. Blanks fold to nothing, and that does not narrow the
    // list.
    const std::vector<Case> cases = {
        {QStringLiteral("Zh (TW)"), QStringLiteral("zh_TW"), true},
        {QStringLiteral("zh_tw"), QStringLiteral("zh_TW"), true},
        {QStringLiteral("한국"), QStringLiteral("ko"), true},
        {QStringLiteral("korean"), QStringLiteral("ko"), true},
        {QStringLiteral("TW"), QStringLiteral("zh_TW"), false},
        {QStringLiteral("  "), QStringLiteral("ko"), true},
    };
    for (const Case& c : cases) {
        panel.setSearch(c.query);
        EXPECT_EQ(panel.listedCodes().contains(c.code), c.listed) << c.query.toStdString();
    }
    // Folding lowers the case and drops blanks, hyphens, brackets, the middle dot and underscores,
    // so differently written codes become equal.
    EXPECT_EQ(LexLangPanel::_norm(QStringLiteral(" Zh-(TW)·_x ")), QStringLiteral("zhtwx"));
    QStringList picked;
    QObject::connect(&panel, &LexLangPanel::picked, [&picked](const QString& code) { picked << code; });
    panel.setSearch(QStringLiteral("한국"));
    // submit() picks only when a single language is left. With two or more listed it does nothing,
    // which is why the count of picks stays at 1 below.
    ASSERT_EQ(panel.listedCodes().size(), 1);
    panel.submit();
    EXPECT_EQ(picked, QStringList{QStringLiteral("ko")});
    panel.setSearch(QStringLiteral("zh"));
    ASSERT_GE(panel.listedCodes().size(), 2);
    panel.submit();
    EXPECT_EQ(picked.size(), 1);
    panel.setSearch(QStringLiteral("qqqq"));
    EXPECT_TRUE(panel.listedCodes().isEmpty());
    // isVisible() is false for a child of a window that is not shown, so the panel has to be shown
    // before the label can be checked.
    panel.show();
    EXPECT_TRUE(panel.findChild<QLabel*>(QStringLiteral("lexLangNone"))->isVisible());
    panel.setSearch(QString());
    actionShot(&panel, QStringLiteral("language_panel"));
}

} // namespace

namespace {

// Checks the list's labels through static functions of the model, so neither a database nor a
// widget is needed.
TEST(LexEntryRows, PillsAndSoundLine) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    auto rule = [](QString src, QString method, QString cls, QString sound = {}) {
        LexRule r;
        r.src = std::move(src);
        r.method = std::move(method);
        r.cls = std::move(cls);
        r.soundValue = std::move(sound);
        return std::optional<LexRule>(r);
    };
    struct Case {
        std::optional<LexRule> rule;
        QString source;
        bool forceNew;
        QStringList pills;
    };
    // Pills come in a fixed order: new, idiom, guide. "new" comes from the rule's src, from a
    // source text such as "New 확인 저장", or from the force flag; method "idiom" gives the second and
    // class "P" the third. Method "rule" and src "old" add nothing.
    const std::vector<Case> cases = {
        {std::nullopt, QString(), false, {}},
        {std::nullopt, QStringLiteral("New 확인 저장"), false, {QStringLiteral("new")}},
        {std::nullopt, QStringLiteral("CSV"), true, {QStringLiteral("new")}},
        {rule(QStringLiteral("new"), QStringLiteral("idiom"), QStringLiteral("P")), QString(), false,
         {QStringLiteral("new"), QStringLiteral("idiom"), QStringLiteral("guide")}},
        {rule(QString(), QStringLiteral("rule"), QStringLiteral("P")), QString(), false, {QStringLiteral("guide")}},
        {rule(QStringLiteral("old"), QStringLiteral("idiom"), QString()), QString(), false, {QStringLiteral("idiom")}},
    };
    for (const Case& c : cases) EXPECT_EQ(LexRowListModel::badges(c.rule, c.source, c.forceNew), c.pills);

    // The value has blanks around it on purpose: a sound equal to the trimmed value must give no
    // line, while one that differs by a syllable is shown in brackets.
    LexEntryRow row{QStringLiteral("E"), QStringLiteral("G"), QStringLiteral("T"), QStringLiteral(" 톱바린 "), {}, {}, {}, false};
    EXPECT_EQ(LexRowListModel::soundLine(rule({}, {}, {}, QStringLiteral("톱버린")), row), QStringLiteral("[ 톱버린 ]"));
    EXPECT_EQ(LexRowListModel::soundLine(rule({}, {}, {}, QStringLiteral("톱바린")), row), QString());
    EXPECT_EQ(LexRowListModel::soundLine(rule({}, {}, {}), row), QString());
    // A deleted entry shows no sound line even when its sound differs from its value.
    row.deleted = true;
    EXPECT_EQ(LexRowListModel::soundLine(rule({}, {}, {}, QStringLiteral("톱버린")), row), QString());
}

TEST_F(LexActionsTest, WidePageShowsPillsSoundAndDeletedRows) {
    // The rule table is made by hand before the page is built, so the first load already finds it.
    // Only "Old" gets a rule, one that brings all three pills and a sound differing from its
    // value.
    actionSql(_path, QStringLiteral(
        "CREATE TABLE lx_rule (glossary TEXT, term TEXT, src TEXT, rule_value TEXT, idiom_value TEXT, alt_value TEXT, method TEXT,"
        " cls TEXT, explain TEXT, sound_value TEXT, sound_note TEXT, sound_explain TEXT, decided_at TEXT, decided_by TEXT);"
        "INSERT INTO lx_rule (glossary, term, src, method, cls, sound_value) VALUES ('G', 'Old', 'new', 'idiom', 'P', '옏');"
        "UPDATE lx_entry SET updated_at = '2024-05-01T10:00:00';"));
    LexiconEditorPage page(_path, std::nullopt, [] {});
    page.resize(1280, 700);
    page.show();
    // Without this the deleted "Gone" would be left out of the view, and the checks below need
    // both rows.
    page.setShowDeleted(true);
    ASSERT_EQ(page.view().size(), 2);
    page.openRow(page.loaded().rows.first().id);
    QCoreApplication::processEvents();
    auto* list = page.findChild<QListView*>(QStringLiteral("lexEntryList"));
    auto* model = static_cast<LexRowListModel*>(list->model());
    // The row is looked up by its term, so the test does not depend on how the list is sorted.
    int old = -1;
    for (int i = 0; i < model->rowCount(); ++i)
        if (model->rowAt(i)->term == QStringLiteral("Old")) old = i;
    ASSERT_GE(old, 0);
    EXPECT_TRUE(model->isSelected(old));
    // The sound line and the glossary line make the row taller than the deleted one.
    EXPECT_GT(list->sizeHintForIndex(model->index(old)).height(), list->sizeHintForIndex(model->index(1 - old)).height());
    // A picture taken while something still moves would differ from run to run.
    ASSERT_TRUE(test::waitAnimationsSettled(&page));
    actionShot(&page, QStringLiteral("wide_pills_sound_deleted"));
}

} // namespace

namespace {

// Starts from a hub without a matching file: the host shows a notice with a create button, and
// after the click the editor page takes the notice's place in the same host.
TEST(LexHostCreate, EmptyStateCreatesAndShowsThePageInPlace) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // The only template is for Korean while French is selected below, so creating cannot simply
    // take a template of the same language. Declared before the window, the assets are destroyed
    // after it.
    LexAssets assets({Template{QStringLiteral("QRV_Tavir_Translit_KR.qrvl"), QStringLiteral("202401010000"), QStringLiteral("tavir-translit-ko"),
                               QStringLiteral("translit"), QStringLiteral("ko"),
                               {{QStringLiteral("타비르 음차 규칙"), QStringLiteral("Orm"), QStringLiteral("오름")}}}});
    const QString base = home() + QStringLiteral("/host_create");
    initHub(base);
    LexiconDb::instance().setSelLang(QStringLiteral("fr"));
    auto* host = new LexiconEditorHost(QStringLiteral("translit"), std::nullopt, [] {});
    auto window = test::showWindowed(host, QSize(1100, 700), true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* missing = host->findChild<QLabel*>(QStringLiteral("lexHostMissing"));
    ASSERT_TRUE(missing);
    // The notice names the language in its own spelling, taken from the same locale table.
    EXPECT_EQ(missing->text(), QStringLiteral("No ") + localeNativeName(QStringLiteral("fr")) + QStringLiteral(" transliteration DB yet"));
    actionShot(window.get(), QStringLiteral("host_empty_state"));
    QTest::mouseClick(host->findChild<QPushButton*>(QStringLiteral("lexHostCreate")), Qt::LeftButton);
    // The click only starts the creation; the host is watched until its current widget is an
    // editor page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<LexiconEditorPage*>(host->current()) != nullptr; }, 20000));
    auto* page = qobject_cast<LexiconEditorPage*>(host->current());
    EXPECT_FALSE(page->loadError());
    // The new file must also be known to the hub, not just be open in the host.
    EXPECT_TRUE(LexiconDb::instance().fileFor(QStringLiteral("translit"), QStringLiteral("fr")));
    LexiconDb::instance().resetSelLang();
}

// On a narrow page a candidate term opens as a page pushed on the navigator, and a value typed
// there must survive going back.
TEST_F(LexActionsTest, NarrowCandidateOpensOnItsOwnPage) {
    // One candidate with the id n1; its sources and examples are stored as JSON text. The table
    // has to exist before the page loads the file.
    actionSql(_path, QStringLiteral(
        "CREATE TABLE lx_new (id TEXT, glossary TEXT, term TEXT, value TEXT, category TEXT, confidence, n INTEGER, srcs TEXT,"
        " observed_ko TEXT, examples TEXT, note TEXT, variant_of TEXT, status TEXT);"
        "INSERT INTO lx_new (id, term, value, category, confidence, n, srcs, examples, status) VALUES"
        " ('n1', 'Tobberin', '톱바린', 'name', 'High', 3, '{\"book\": [\"1:2\", \"3:4\"]}', '[{\"en\": \"Tobberin came\", \"ko\": \"톱바린이 왔다\"}]', 'new');"));
    auto* page = new LexiconEditorPage(_path, std::nullopt, {});
    DeskNavigator nav(page);
    nav.resize(600, 900);
    nav.show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(page->isWide());
    page->enterNewMode();
    auto* list = page->findChild<QListWidget*>(QStringLiteral("lexNewList"));
    ASSERT_TRUE(list && list->count() == 1);
    // List items are not widgets, so the click goes to the viewport at the centre of the item's
    // rectangle.
    const QRect r = list->visualItemRect(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return nav.depth() == 1; }, 15000));
    auto* detail = nav.top()->findChild<LexNewDetail*>();
    ASSERT_TRUE(detail);
    detail->setValue(QStringLiteral("토베린"));
    ASSERT_TRUE(test::waitAnimationsSettled(&nav)) << "the page's slide-in ends";
    actionShot(&nav, QStringLiteral("new_term_detail_narrow"));
    nav.pop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return nav.depth() == 0; }, 15000));
    // The detail page has been popped, so the typed value is now read from the page, which keeps
    // edits by candidate id.
    EXPECT_EQ(page->newEdits().value(QStringLiteral("n1")), QStringLiteral("토베린"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->item(0)->text().contains(QStringLiteral("토베린")); }, 15000))
        << list->item(0)->text().toStdString();
}

// Builds the confirmation directly and shows it without exec(), so nothing waits for an answer and
// the dialog can be measured and pictured. The caller owns it, hence the unique_ptr.
TEST(LexQuestion, ImportConfirmationLooksAsAsked) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    std::unique_ptr<QDialog> d(LexiconEditorPage::question(nullptr, QStringLiteral("Import CSV"),
                                                           QStringLiteral("4 rows into the in-app DB (add new · update changed · skip same).\n"
                                                                          "Skipped (empty): 1\nDefault glossary: G"),
                                                           QStringLiteral("Import")));
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    EXPECT_EQ(d->findChildren<QPushButton*>().size(), 2);
    actionShot(d.get(), QStringLiteral("import_confirmation"));
}

} // namespace

namespace {

// Makes an edit and then a deletion through the writer, and checks that the detail view lists the
// deletion first.
TEST_F(LexActionsTest, HistoryListsEveryChangeNewestFirst) {
    const QList<LexEntryRow> rows = lexed::load(_path).rows;
    LexEntryRow old;
    for (const LexEntryRow& r : rows)
        if (r.term == QStringLiteral("Old")) old = r;
    // Still empty if the loop found no entry "Old"; going on would write to an entry that does not
    // exist.
    ASSERT_FALSE(old.id.isEmpty());
    ASSERT_EQ(LexWriter::edit(_path, old, QStringLiteral("옛옛"), {}, {}, QStringLiteral("Ann"), QStringLiteral("typo")), std::nullopt);
    // The copy in hand is brought up to the stored value, so the deletion is given the entry as
    // the file now holds it.
    old.value = QStringLiteral("옛옛");
    ASSERT_EQ(LexWriter::setDeleted(_path, old, true, QStringLiteral("Ann"), {}), std::nullopt);
    LexEntryDetail detail(_path, old, std::nullopt, {QStringLiteral("G")}, QStringLiteral("G"), {});
    detail.resize(700, 900);
    detail.show();
    auto* list = detail.findChild<QListView*>(QStringLiteral("lexDetailHistoryList"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->model()->rowCount(), 2);
    // A delete keeps the value on both sides and shows it once; an edit shows old → new.
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("옛옛"));
    EXPECT_EQ(list->model()->index(1, 0).data().toString(), QStringLiteral("옛 → 옛옛"));
    // At least 40 pixels for each of the two rows, so the list has room for both without
    // scrolling.
    EXPECT_GE(list->height(), 2 * 40);
    // The preview shows the value field as it is typed.
    detail.findChild<QPlainTextEdit*>(QStringLiteral("lexDetailValue"))->setPlainText(QStringLiteral("  "));
    // A value of blanks only counts as empty, and the preview shows a dash for it.
    EXPECT_EQ(detail.findChild<QLabel*>(QStringLiteral("lexDetailPreview"))->text(), QStringLiteral("—"));
    actionShot(&detail, QStringLiteral("entry_detail_history"));
}

} // namespace

namespace {

// Typing the term of a deleted entry offers to restore that entry. Accepting brings back the
// stored value, note and source and drops what was typed.
TEST_F(LexActionsTest, AddingADeletedNamesakeRestoresItAsStored) {
    // Gives the deleted entry a note and a source of its own, so the check can tell stored fields
    // from typed or default ones.
    actionSql(_path, QStringLiteral("UPDATE lx_entry SET note='stored note', source='Book 3' WHERE term='Gone';"));
    LexiconEditorPage page(_path, QStringLiteral("G"), [] {});
    page.resize(1280, 800);
    page.show();
    page.startNewTerm();
    QCoreApplication::processEvents();
    auto* detail = page.findChild<LexEntryDetail*>();
    ASSERT_TRUE(detail);
    QString asked;
    detail->ask = [&asked](QWidget*, const QString& text) {
        asked = text;
        return true;
    };
    detail->findChild<QLineEdit*>(QStringLiteral("lexDetailTermField"))->setText(QStringLiteral("Gone"));
    detail->findChild<QPlainTextEdit*>(QStringLiteral("lexDetailValue"))->setPlainText(QStringLiteral("typed"));
    detail->save();
    EXPECT_EQ(asked, QStringLiteral("A deleted entry with this term exists. Restore it?"));
    // A selected row shows that the save has come through, so the file is read only after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.selectedId().has_value(); }, 10000));
    EXPECT_EQ(actionSql(_path, QStringLiteral("SELECT deleted || '|' || value || '|' || note || '|' || source FROM lx_entry WHERE term='Gone';")),
              QStringLiteral("0|간|stored note|Book 3"));
    // The restore changes no value, so its history row has the same one on both sides.
    EXPECT_EQ(actionSql(_path, QStringLiteral("SELECT op || '|' || old_value || '|' || new_value FROM lx_history WHERE term='Gone';")),
              QStringLiteral("restore|간|간"));
    // No second entry was added next to the restored one.
    EXPECT_EQ(actionSql(_path, QStringLiteral("SELECT count(*) FROM lx_entry WHERE term='Gone';")), QStringLiteral("1"));
    EXPECT_EQ(actionSql(_path, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
}

} // namespace

namespace {

// Repeats the import and the restore in Korean, checking titles, button labels and reports along
// with the questions.
TEST_F(LexActionsTest, KoreanQuestionsAndReports) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    const QString csv = outside(QStringLiteral("ko.csv"));
    // No header, so the first line is data already. "A" and "B" are added and the line without a
    // term is skipped: 2 rows, 1 skipped.
    writeBytes(csv, "A,1\n,2\nB,2\n");
    const QString mine = makeLex(outside(QStringLiteral("mine.qrvl")), ident(QStringLiteral("uuid-t"), QStringLiteral("202501010000")));
    LexiconEditorPage page(_path, std::nullopt, [] {});
    page.resize(1280, 800);
    page.show();
    QStringList titles, texts, oks;
    // Collects the parts of both questions in order, so index 0 is the import and index 1 the
    // restore.
    page.ask = [&](QWidget*, const QString& t, const QString& text, const QString& ok) {
        titles << t;
        texts << text;
        oks << ok;
        return true;
    };
    QSignalSpy said(&page, &LexiconEditorPage::toasted);
    _dialogs->openAnswer = {csv};
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("lexImportCsv")), Qt::LeftButton);
    EXPECT_EQ(nextMessage(said), QStringLiteral("추가 2 · 수정 0 · 같음 0"));
    _dialogs->openAnswer = {mine};
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("lexRestoreExt")), Qt::LeftButton);
    EXPECT_EQ(nextMessage(said), QStringLiteral("외장 백업으로 복원했습니다 — 판 202501010000"));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("CSV 가져오기"), QStringLiteral("외장 백업에서 복원")}));
    EXPECT_EQ(oks, (QStringList{QStringLiteral("가져오기"), QStringLiteral("복원")}));
    EXPECT_EQ(texts[0], QStringLiteral("2줄을 앱 안 DB 에 넣습니다(없으면 추가 · 값이 다르면 수정 · 같으면 건너뜀).\n건너뛴 줄(용어·값 비어 있음): 1\n기본 용어집: G"));
    // The text is checked on both sides of the version number, and the number itself is left open,
    // as the import has written to this database before.
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("지금 앱 안 DB(판 ")));
    EXPECT_TRUE(texts[1].contains(QStringLiteral(")를 이 파일로 바꿉니다.\n지금 것은 lexicon_db/_bak_restore 에 남습니다.\n\nmine.qrvl\n")));
    // A file without a glossary column on a database without glossaries.
    const QString empty = makeLex(hubDir(_base) + QStringLiteral("/K_Glossary.qrvl"), ident(QStringLiteral("uuid-k"), QStringLiteral("1")));
    LexiconEditorPage bare(empty, std::nullopt, [] {});
    bare.resize(1280, 800);
    bare.show();
    QSignalSpy bareSaid(&bare, &LexiconEditorPage::toasted);
    _dialogs->openAnswer = {csv};
    QTest::mouseClick(bare.findChild<QPushButton*>(QStringLiteral("lexImportCsv")), Qt::LeftButton);
    EXPECT_EQ(nextMessage(bareSaid), QStringLiteral("용어집 이름이 없습니다 — CSV 에 glossary 열을 넣어 주세요"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

} // namespace

// Holds the file locked while the page reloads: the UI must keep running with the old rows in
// place, and the new row must appear once the lock is gone.
TEST_F(LexActionsTest, AReloadReadsOnAWorkerWhileTheScreenTurns) {
    LexiconEditorPage page(_path, std::nullopt, [] {});
    page.resize(1280, 800);
    page.show();
    const qsizetype before = page.loaded().rows.size();
    // Another writer holds the file: the reload's read waits for it.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(_path.toUtf8().constData(), &other), SQLITE_OK);
    // EXCLUSIVE keeps readers out as well, where IMMEDIATE would hold back writers only. The
    // inserted row stays invisible to other connections until the COMMIT below.
    ASSERT_EQ(sqlite3_exec(other,
                           "BEGIN EXCLUSIVE; INSERT INTO lx_entry (id, glossary, term, value, deleted, updated_at) "
                           "VALUES ('held', 'G', 'Held', '잡힘', 0, '2024-01-01T00:00:00');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    int ticks = 0;
    QTimer ui;
    ui.setInterval(5);
    QObject::connect(&ui, &QTimer::timeout, [&ticks] { ++ticks; });
    ui.start();
    // Starts the reload as if an edit had just been made; the call returns while the read is still
    // waiting for the lock.
    page._afterChange(std::nullopt);
    const int seen = ticks;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > seen + 2; }, 20000)) << "the UI thread turns while the read waits";
    // What was shown stays until the read is done.
    EXPECT_EQ(page.loaded().rows.size(), before);
    EXPECT_FALSE(page.loadError());
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // The two rows from SetUp and the one just committed make 3. The wait is needed because the
    // worker's result reaches the page through the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.loaded().rows.size() == before + 1; }, 20000));
    EXPECT_FALSE(page.loadError());
    const auto& rows = page.loaded().rows;
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const LexEntryRow& r) { return r.term == QStringLiteral("Held"); }));
    // The hub's own read of the file waited for the writer too, on a worker: had it given up while
    // the screen stood still, the hub would leave the file out of every list.
    const QList<LexFile>& listed = LexiconDb::instance().files();
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                            [&](const LexFile& f) { return QFileInfo(f.path).fileName() == QFileInfo(_path).fileName(); }))
        << "the file the other writer held is still listed";
}
