/*
 * Runs the box import from the file dialog to the message the user sees. A fake dialog hands over
 * chosen paths, wqmImportBox reads them as a coroutine, and the tests check two results: the snack
 * text and how often the reload callback ran. The fixture registers the fake before each test, so
 * a test sets openAnswer first and starts the import afterwards. Tests that care about timing hold
 * the worker pool, which stops the import midway until the pool is released.
 */
#include "shell/share_in/share_in_fixture.h"

#include "services/packages/wqm_box_service.h"
#include "support/fake_file_dialogs.h"
#include "support/held_pool.h"
#include "ui/shell/wqm_share.h"

#include <QProcess>
#include <QToolButton>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class WqmImportBox : public ShareInFixture {
  protected:
    void SetUp() override {
        ShareInFixture::SetUp();
        dialogs = new FakeFileDialogs();
        PluginRegistry::instance().registerPlugin(dialogs);
        showHome();
    }
    void TearDown() override {
        // Undoes SetUp in reverse, so the next test registers its fake into an empty registry.
        PluginRegistry::instance().clear();
        ShareInFixture::TearDown();
    }
    // A plain archive written by the zip tool: no box head in it.
    QString plainZip(const QString& name) {
        const QString inside = write(QStringLiteral("readme.txt"), "just a file");
        const QString out = file(name);
        QProcess zip;
        zip.setWorkingDirectory(base());
        // The zip tool runs inside base() and gets the bare file name, so the entry is stored as
        // readme.txt with no folders in front.
        zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), out, QFileInfo(inside).fileName()});
        // EXPECT, not ASSERT: a fatal gtest assertion cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(zip.waitForFinished(30000));
        EXPECT_EQ(zip.exitCode(), 0);
        return out;
    }
    // Adds to the caller's counter instead of setting it, so a count of 1 proves a single reload.
    // Events are drained after the task ends, so that queued UI work is done before the caller
    // checks.
    void importAll(int* reloads) {
        awaitTask(wqmImportBox(home, [reloads] { ++*reloads; }), 20000);
        drainEvents();
    }
    FakeFileDialogs* dialogs = nullptr;
};

TEST_F(WqmImportBox, TwoBoxesAndAPlainZipGiveOneSummaryAndOneReload) {
    const qint64 book = addBook(QStringLiteral("code-a"), QStringLiteral("A"), QStringLiteral("가"));
    QList<qint64> paras;
    // Numbers run from "1" to "5" while the list index runs from 0. The written box names 1 to 3
    // and the exported one takes paras[3] and paras[4], numbers 4 and 5, so no bookmark comes in
    // twice.
    for (int i = 0; i < 5; ++i)
        paras << addPara(book, std::nullopt, QString::number(i + 1), QStringLiteral("p%1").arg(i), i);
    const QString first = file(QStringLiteral("three.zip"));
    writeZip(first, {{QStringLiteral("wqm_box.json"), R"({"sections":{
        "bookmarks":[{"book":"code-a","num":"1"},{"book":"code-a","num":"2"},{"book":"code-a","num":"3"}],
        "events":[{"date":"2026-04-01T00:00:00","title":"Walk"}]}})"}});
    const QString second = awaitTask(WqmBoxService::instance().exportBox(QStringLiteral("two"), {.bookmarkParagraphIds = {paras[3], paras[4]}}), 20000);
    ASSERT_TRUE(second.endsWith(QLatin1String(".qrvpkg"))) << second.toStdString();
    // Two boxes, an empty path and a plain archive. Only the plain archive is counted as refused;
    // the empty path leaves no trace in the summary.
    dialogs->openAnswer = {first, QString(), plainZip(QStringLiteral("plain.zip")), second};

    int reloads = 0;
    importAll(&reloads);
    EXPECT_EQ(dialogs->openExtensions, WqmBoxService::fileEndings());
    // Spelled out by hand, because the comparison above would still pass if an ending vanished
    // from fileEndings() itself.
    for (const char* written : {"qrvpkg", "qrvcpkg", "qrvtpkg", "qrvmpkg"})
        EXPECT_TRUE(dialogs->openExtensions.contains(QLatin1String(written))) << "a box the export writes: " << written;
    EXPECT_TRUE(dialogs->openMultiple);
    // Bookmarks are summed over both boxes, 3 + 2 = 5, beside the one event and the one refused
    // file.
    const QString expected = tr("wqmBookmarks") + QStringLiteral(" 5 \u00B7 ") + tr("wqmEvent") + QStringLiteral(" 1  (") +
                             tr("wqmNotAPackage") + QStringLiteral(" 1)");
    EXPECT_EQ(snackText(), expected);
    EXPECT_EQ(reloads, 1);
}

TEST_F(WqmImportBox, NothingThatCameInSaysNotABoxWithoutANumberAndDoesNotReload) {
    // A box head that lists nothing placeable, a plain archive and a damaged one.
    const QString empty = file(QStringLiteral("empty.xrpkg"));
    // The head is readable, but its only bookmark names a book that was not added, so nothing can
    // be placed and the count stays 0.
    writeZip(empty, {{QStringLiteral("wqm_box.json"), R"({"sections":{"bookmarks":[{"book":"nowhere","num":"1"}]}})"}});
    // The length of 16 covers the four-byte zip signature, eleven characters of text and the
    // literal's closing null.
    const QString damaged = write(QStringLiteral("broken.zip"), QByteArray("PK\x03\x04 not really", 16));
    const QString misnamed = file(QStringLiteral("box.txt"));
    writeZip(misnamed, {{QStringLiteral("wqm_box.json"), R"({"sections":{}})"}});
    struct Case {
        const char* name;
        QStringList chosen;
    };
    const QList<Case> cases = {
        {"only non-boxes", {plainZip(QStringLiteral("a.zip")), damaged, misnamed}},
        {"a box of zero counts", {empty}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->openAnswer = c.chosen;
        int reloads = 0;
        importAll(&reloads);
        // Three refused files give the same bare text as one empty box; a number appears only when
        // something else came in.
        EXPECT_EQ(snackText(), tr("wqmNotAPackage"));
        EXPECT_EQ(reloads, 0);
    }
}

TEST_F(WqmImportBox, ACancelledDialogOrAGoneScreenShowsNothing) {
    dialogs->openAnswer = {};
    int reloads = 0;
    importAll(&reloads);
    EXPECT_EQ(snackText(), QString());

    // The screen goes while the import runs: neither message nor reload.
    const qint64 book = addBook(QStringLiteral("code-b"), QStringLiteral("B"), QStringLiteral("나"));
    addPara(book, std::nullopt, QStringLiteral("1"), QStringLiteral("one"), 0);
    const QString box = file(QStringLiteral("b.zip"));
    writeZip(box, {{QStringLiteral("wqm_box.json"), R"({"sections":{"bookmarks":[{"book":"code-b","num":"1"}]}})"}});
    dialogs->openAnswer = {box};
    // A child of home, so it can be deleted alone while home stays to show whether a message
    // appeared.
    auto* page = new QWidget(home);
    page->show();
    // Must be held before the import starts, or the box check could finish before the page is
    // deleted.
    std::optional<HeldPool> held(std::in_place);
    QCoro::Task<> task = wqmImportBox(page, [&reloads] { ++reloads; });
    delete page;
    // Released only after the delete, so the import resumes with its page gone, and before the
    // await, which would otherwise wait on a blocked pool.
    held.reset();
    awaitTask(std::move(task), 20000);
    drainEvents();
    // The counter is shared with the cancelled import above and not reset between them, so 0
    // covers both runs.
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(snackText(), QString());
}

// Reading an archive to see whether it is a box is work for a worker, not the UI thread.
TEST_F(WqmImportBox, TheBoxCheckRunsOffTheUiThread) {
    dialogs->openAnswer = {plainZip(QStringLiteral("d.zip"))};
    std::optional<HeldPool> held(std::in_place);
    QCoro::Task<> task = wqmImportBox(home, [] {});
    // Gives the UI thread its chance: a check done there would complete now and leave the task
    // ready.
    drainEvents();
    EXPECT_FALSE(task.isReady()) << "the check finished with every worker held";
    EXPECT_EQ(snackText(), QString());
    held.reset();
    awaitTask(std::move(task), 20000);
    drainEvents();
    EXPECT_EQ(snackText(), tr("wqmNotAPackage"));
}

TEST_F(WqmImportBox, AFailingDialogReachesTheCaller) {
    class Broken final : public FileDialogPlugin {
      public:
        QStringList pickOpenFiles(const QStringList&, bool, const QString&) override {
            throw std::runtime_error("no dialog");
        }
        QString pickSaveFile(const QString&, const QString&, const QString&) override { return {}; }
    };
    // The fake from SetUp has to go first, so that the throwing dialog is the one the import
    // finds.
    PluginRegistry::instance().clear();
    PluginRegistry::instance().registerPlugin(new Broken());
    // The exception must pass through the coroutine and come out of the await with its type
    // intact.
    EXPECT_THROW(awaitTask(wqmImportBox(home, [] {}), 20000), std::runtime_error);
}

TEST_F(WqmImportBox, TheButtonRunsTheImport) {
    QToolButton* button = wqmImportBoxButton(home, [] {});
    EXPECT_EQ(button->toolTip(), tr("wqmImportBox"));
    EXPECT_EQ(button->iconSize(), QSize(22, 22));
    dialogs->openAnswer = {plainZip(QStringLiteral("c.zip"))};
    button->click();
    // A click hands back no task to await, so the test polls for the message instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return snackText() == tr("wqmNotAPackage"); }, 20000));
}

} // namespace
} // namespace zelvora::test
