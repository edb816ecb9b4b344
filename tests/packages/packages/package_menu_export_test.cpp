/*
 * Runs overflow menu entries of an opened book and checks what reaches the share sheet and the
 * snack bar. The fixture puts a recording share plugin into the process-wide registry, and that
 * plugin fills the list the tests look at. Exports finish some time after the menu action returns,
 * so the tests poll the list and the snack text instead of reading them straight away.
 */
#include "shell/home/home_fixture.h"
#include "support/fake_plugins.h"

#include "packages/packages/zip_maker.h"
#include "platform/plugin_registry.h"
#include "platform/share_sheet_plugin.h"
#include "services/packages/book_package_service.h"
#include "services/backup/device_backup_zip.h"
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {


class MenuExport : public HomeFixture {
  protected:
    void SetUp() override {
        HomeFixture::SetUp();
        // Cleared after the base set-up, so that nothing registered up to here stays beside the
        // recorder.
        PluginRegistry::instance().clear();
        PluginRegistry::instance().registerPlugin(new RecordingShareSheet(&shared, QStringLiteral("files")));
    }
    void TearDown() override {
        HomeFixture::TearDown();
        // The registry outlives the fixture, while the recorder holds a pointer to its list; left
        // registered, it would point at a destroyed member.
        PluginRegistry::instance().clear();
    }
    void openBook(qint64 id) {
        home->offerOpenBooks();
        awaitTask(ShellOpener::openBook(id));
        settle();
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(home->state().openBook);
    }
    void run(const char* value) {
        bool found = false;
        for (const auto& e : face()->overflowEntries())
            if (e.value == QLatin1String(value)) {
                found = true;
                e.action();
            }
        ASSERT_TRUE(found) << value;
    }
    QList<ShareRequest> shared;
};

TEST_F(MenuExport, ExportAsPackageWritesThePackageAndOffersIt) {
    const qint64 book = addBook(QStringLiteral("menu"), QStringLiteral("Menu"), QStringLiteral("메뉴 책"));
    addPara(book, std::nullopt, QStringLiteral("1"), QStringLiteral("One"), 0);
    addPara(book, std::nullopt, QStringLiteral("2"), QStringLiteral("Two"), 1);
    showHome();
    openBook(book);
    run("export_pkg");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shared.isEmpty(); }, 20000));
    ASSERT_EQ(shared.first().paths.size(), 1);
    const QString path = shared.first().paths.first();
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("메뉴 책_pkg.qrvpkg"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), workspace.rootPath() + QStringLiteral("/exports"));
    EXPECT_TRUE(zipFileEntryNames(path).contains(QStringLiteral("book_package.json")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snackText().isEmpty(); }, 15000));
    EXPECT_EQ(snackText(), L10nService::instance().t(QStringLiteral("pkgExportDone"),
                                                     {{QStringLiteral("path"), QStringLiteral("메뉴 책_pkg.qrvpkg")}}));

    // Without an original file, sharing the book sends its package.
    shared.clear();
    // The list had to be emptied first, or the wait below would end at once on the first export's
    // request.
    run("share");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shared.isEmpty(); }, 20000));
    // The first package still lies in the exports folder, so the second gets a number instead of
    // replacing it.
    EXPECT_EQ(QFileInfo(shared.first().paths.first()).fileName(), QStringLiteral("메뉴 책_pkg(2).qrvpkg"));
}

TEST_F(MenuExport, AFailedExportSaysWhy) {
    const qint64 book = addBook(QStringLiteral("gone"), QStringLiteral("Gone"), QStringLiteral("사라짐"));
    showHome();
    openBook(book);
    // The exports folder cannot be made: a file stands in its place.
    writeFileBytes(workspace.rootPath() + QStringLiteral("/exports"), "in the way");
    run("export_pkg");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snackText().isEmpty(); }, 20000));
    // With an empty error the text is just the message's lead, which works as a prefix because the
    // reason comes last.
    EXPECT_TRUE(snackText().startsWith(L10nService::instance().t(QStringLiteral("pkgExportFail"), {{QStringLiteral("error"), QString()}})))
        << snackText().toStdString();
    EXPECT_TRUE(shared.isEmpty());
}

} // namespace
} // namespace zelvora::test
