#pragma once

#include "library/library_tree/library_ops_fixture.h"
#include "services/library/book_icon_service.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/library/book_browser.h"

#include <QFile>
#include <QTest>

namespace zelvora::test {

// The library screens over the library of LibraryOps, with English texts.
class LibraryUi : public LibraryOps {
  protected:
    void SetUp() override {
        LibraryOps::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    }

    // A and B at the top of the tree, A1 inside A.
    void addFolders() {
        a = folder(Repo::rootId, QStringLiteral("A"));
        b = folder(Repo::rootId, QStringLiteral("B"));
        a1 = folder(a, QStringLiteral("A1"));
    }
    // The folders, with Alpha in A, Beta in A > A1 and Gamma in B.
    void addSmallLibrary() {
        addFolders();
        alpha = addBook(QStringLiteral("Alpha"));
        beta = addBook(QStringLiteral("Beta"));
        gamma = addBook(QStringLiteral("Gamma"));
        repo().linkBookToNode(alpha, a);
        repo().linkBookToNode(beta, a1);
        repo().linkBookToNode(gamma, b);
    }
    // The browser's process-wide state as a fresh start leaves it: no folder opened, rows rather
    // than tiles, no book icons remembered.
    static void resetBrowser() {
        BookBrowser::stack().clear();
        BookBrowser::tiles() = false;
        BookIconService::instance().resetForTests();
    }

    // The research hub lives for the process: files a test attached would show their buttons and
    // badges in every later test. They are detached and the hub's copies deleted, since a rescan
    // would relink a vanished file to a copy of the same uuid.
    static void forgetResearch() {
        ResearchDbHub& hub = ResearchDbHub::instance();
        const QList<RdbFile> attached = hub.openFiles();
        for (const RdbFile& f : attached) {
            const bool copy = hub.isAppCopy(f);
            hub.detach(f.uuid());
            if (copy) QFile::remove(f.path);
        }
        const QStringList missing = hub.missing();
        for (const QString& path : missing)
            hub.forgetMissing(path);
        ScriptureResearch::instance().refreshBookIds();
        EXPECT_TRUE(hub.openFiles().isEmpty());
        EXPECT_TRUE(hub.attached().isEmpty());
        EXPECT_TRUE(ScriptureResearch::instance().localBookIds().isEmpty());
    }

    // A browser without callbacks that shows its own snack bars, shown at 700 × 760; the test
    // deletes it.
    static BookBrowser* shownBrowser() {
        auto* browser = new BookBrowser(BookBrowserOps{});
        SnackBarHost::install(browser);
        browser->resize(700, 760);
        browser->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(browser));
        return browser;
    }
    // The message of the snack bar `host` shows; empty when it shows none.
    static QString snackText(QWidget* host) {
        TimedSnackBar* bar = SnackBarHost::of(host)->current();
        return bar ? bar->message() : QString();
    }

    QString a, b, a1;
    qint64 alpha = 0, beta = 0, gamma = 0;
};

} // namespace zelvora::test
