#include "library/library_ui/forget_workspaces.h"
#include "library/library_ui/library_ui_fixture.h"
#include "services/workspace/database_workspace_service.h"
#include "shell/ui_common/await_helpers.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

// Two workspaces of the browser's process: "Intact" opens, the database of "Broken" is garbage.
class BrowserOpenFailure : public LibraryUi {
  protected:
    void SetUp() override {
        LibraryUi::SetUp();
        resetBrowser();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        workspaces().initialize();
        const QString base =
            QDir(TempHome::current()->path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/intact")) && QDir().mkpath(base + QStringLiteral("/broken")));
        intact = workspaces().createWorkspace(QStringLiteral("Intact"), base + QStringLiteral("/intact"), false);
        broken = workspaces().createWorkspace(QStringLiteral("Broken"), base + QStringLiteral("/broken"), false);
        ASSERT_TRUE(writeFile(broken.databaseFilePath(), garbage));
    }
    void TearDown() override {
        browser.reset();
        drainEvents();
        // Later tests of this program start as the program does: no failed open to report (a
        // good open of "Broken" forgets its failure) and no workspace open.
        if (!broken.id().isEmpty()) {
            QFile::remove(broken.databaseFilePath());
            workspaces().openWorkspace(broken.id());
        }
        forgetWorkspaces({intact, broken});
        EXPECT_FALSE(workspaces().activeWorkspace().has_value());
        EXPECT_FALSE(workspaces().lastOpenFailure().has_value());
        LibraryUi::TearDown();
    }

    static DatabaseWorkspaceService& workspaces() { return DatabaseWorkspaceService::instance(); }

    // Whatever an earlier test of this program opened: a workspace whose folder is gone is active
    // no more, as at a start before any workspace opened.
    void leaveNoWorkspaceActive() {
        workspaces().openWorkspace(intact.id());
        ASSERT_TRUE(QDir(intact.rootPath()).removeRecursively());
        workspaces().reloadRegistry();
        ASSERT_FALSE(workspaces().activeWorkspace().has_value());
    }
    void showAt(QSize size) {
        browser = std::make_unique<BookBrowser>(BookBrowserOps{});
        browser->resize(size);
        browser->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
        drainEvents();
    }
    // The damaged workspace is asked for, as the first start asks for the seed workspace.
    void openBroken() {
        EXPECT_THROW(workspaces().openWorkspace(broken.id()), StateError);
        drainEvents();
    }
    template <class T = QWidget> T* visible(const QString& name) const {
        drainEvents();
        for (T* w : browser->findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    QString failureText() const {
        return L10nService::instance().t(QStringLiteral("svcNoticeDatabaseNotOpened"),
                                         {{QStringLiteral("title"), QStringLiteral("Broken")},
                                          {QStringLiteral("path"), broken.databaseFilePath()}});
    }
    QByteArray brokenBytes() const {
        QFile f(broken.databaseFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    const QByteArray garbage = QByteArray(4096, '\x5a');
    DatabaseWorkspace intact, broken;
    std::unique_ptr<BookBrowser> browser;
};

TEST_F(BrowserOpenFailure, TheHeaderSaysWhichDatabaseCouldNotBeOpenedInsteadOfCountingNothing) {
    leaveNoWorkspaceActive();
    showAt(QSize(900, 600));
    openBroken();

    auto* said = visible<QLabel>(QStringLiteral("libOpenFailure"));
    auto* count = visible<QLabel>(QStringLiteral("libCount"));
    ASSERT_TRUE(said) << "the header still reads: " << (count ? count->text() : QString()).toStdString();
    EXPECT_EQ(said->text(), failureText());
    EXPECT_TRUE(said->text().contains(broken.databaseFilePath()));
    EXPECT_FALSE(visible(QStringLiteral("libCount"))) << "no count of a library that did not open";
    EXPECT_EQ(brokenBytes(), garbage) << "the file stays as it was";
    // The whole text fits the header, path included.
    EXPECT_GE(said->height(), said->heightForWidth(said->width()));
    ASSERT_TRUE(browser->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("library_database_not_opened.png"))));

    // A narrow window has no count in its menu either, and still says it.
    browser->resize(480, 600);
    drainEvents();
    ASSERT_TRUE(visible<QLabel>(QStringLiteral("libOpenFailure")));
    ASSERT_TRUE(browser->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("library_database_not_opened_narrow.png"))));
    auto* more = visible<QToolButton>(QStringLiteral("libMore"));
    ASSERT_TRUE(more && more->menu());
    QStringList entries;
    for (QAction* a : more->menu()->actions())
        entries << a->data().toString();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("tile"), QStringLiteral("file"), QStringLiteral("book")}));

    // Worded in the language in use.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    drainEvents();
    ASSERT_TRUE(visible<QLabel>(QStringLiteral("libOpenFailure")));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("libOpenFailure"))->text(), failureText());

    // Once the file can be used the count comes back.
    ASSERT_TRUE(QFile::remove(broken.databaseFilePath()));
    workspaces().openWorkspace(broken.id());
    browser->resize(900, 600);
    drainEvents();
    EXPECT_FALSE(visible(QStringLiteral("libOpenFailure")));
    EXPECT_TRUE(visible(QStringLiteral("libCount")));
}

TEST_F(BrowserOpenFailure, AnotherWorkspaceThatStaysActiveKeepsItsCount) {
    workspaces().openWorkspace(intact.id());
    showAt(QSize(900, 600));
    openBroken();
    EXPECT_EQ(workspaces().activeWorkspaceId(), intact.id());
    EXPECT_FALSE(visible(QStringLiteral("libOpenFailure")));
    ASSERT_TRUE(visible<QLabel>(QStringLiteral("libCount")));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("libCount"))->text(),
              text("wqmNBooks").replace(QStringLiteral("{n}"), QString::number(browser->headerCount())));
}

} // namespace
} // namespace zelvora::test
