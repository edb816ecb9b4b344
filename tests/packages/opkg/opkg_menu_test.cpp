/*
 * Drives the export from the home screen's overflow menu to the share sheet and checks the file
 * that comes out. A stub book exporter supplies a minimal package and a recording share sheet
 * catches the request, so the test covers the path between them: menu action, package service,
 * exports folder, share request and message. The action finishes asynchronously, so the test waits
 * for its effects instead of for a return value.
 */
#include "shell/home/home_fixture.h"
#include "support/fake_plugins.h"

#include "packages/packages/zip_maker.h"
#include "platform/plugin_registry.h"
#include "platform/share_sheet_plugin.h"
#include "services/packages/book_opkg_service.h"
#include "services/sync/bridge/kqz_bridge.h"

#include <QFuture>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {


// Replaces the two ends of the export, the book exporter and the share sheet, and takes both out
// again before the home fixture goes.
class OpkgMenu : public HomeFixture {
  protected:
    void SetUp() override {
        HomeFixture::SetUp();
        PluginRegistry::instance().clear();
        // The plugin writes into requests through a pointer, so the registry is cleared in
        // TearDown while that list still exists.
        PluginRegistry::instance().registerPlugin(new RecordingShareSheet(&requests, QStringLiteral("files")));
        // A small book package stands in for the book package writer.
        bookOpkgService().setBookExporter([this](qint64 id) -> QCoro::Task<QString> {
            // Written outside the exports folder under a name built from the book id, so the test
            // can later check that this very file was removed.
            const QString path = QDir(base()).filePath(QStringLiteral("book_%1.qrvpkg").arg(id));
            writeZip(path, {{QStringLiteral("book_package.json"),
                             QByteArray(R"({"format":1,"book":{"code":"gen","titleEn":"Genesis","titleKo":"창세기"},)"
                                        R"("paragraphs":[],"sync":{"v":1}})")}});
            co_return path;
        });
    }
    void TearDown() override {
        // The callback uses this fixture and its base folder, so it goes before the base class is
        // torn down.
        bookOpkgService().setBookExporter({});
        PluginRegistry::instance().clear();
        HomeFixture::TearDown();
    }
    // Filled by the recording share sheet; it stays empty until the export reaches the share step.
    QList<ShareRequest> requests;
};

TEST_F(OpkgMenu, TheOverflowEntryWritesTheOpenBooksPackageAndSharesIt) {
    const qint64 gen = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
    addPara(gen, std::nullopt, QStringLiteral("1"), QStringLiteral("One"), 0);
    showHome();
    // The book has to be open before the menu is used, because the export entry works on the open
    // book.
    home->offerOpenBooks();
    awaitTask(ShellOpener::openBook(gen));
    settle();
    ASSERT_TRUE(home->state().openBook);

    // The entry is found by its value, which does not change with the language as a label would.
    // The action is copied out, and stays empty if the menu has no such entry.
    std::function<void()> run;
    for (const auto& e : face()->overflowEntries())
        if (e.value == QLatin1String("export_opkg")) run = e.action;
    ASSERT_TRUE(run);
    run();
    // The action returns before the package is written, so the test waits up to ten seconds for
    // the share request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requests.isEmpty(); }, 10000));
    ASSERT_EQ(requests.first().paths.size(), 1);
    const QString path = requests.first().paths.first();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(workspace.rootPath()).filePath(QStringLiteral("exports")));
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("창세기_")));
    const auto manifest = BookOpkgService::readManifest(path);
    ASSERT_TRUE(manifest.has_value());
    EXPECT_EQ((*manifest)["opkg"]["kind"], "book");
    // The stub's sync block has no book id, so the id found here must have been added during the
    // export.
    EXPECT_EQ((*manifest)["sync"]["book"].get<std::string>(),
              KqzBridge::uidOf(database(), QStringLiteral("book"), gen).value_or(QString()).toStdString());
    EXPECT_FALSE(QFileInfo::exists(QDir(base()).filePath(QStringLiteral("book_%1.qrvpkg").arg(gen))))
        << "the temporary book package is gone";
    // The message may come after the share request, hence a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snackText().isEmpty(); }, 15000));
    EXPECT_EQ(snackText(), L10nService::instance().t(QStringLiteral("opkgExported"),
                                                     {{QStringLiteral("name"), QFileInfo(path).fileName()}}));
}

} // namespace
} // namespace zelvora::test
