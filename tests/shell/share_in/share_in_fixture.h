#pragma once

#include "support/fake_openers.h"
#include "shell/home/home_fixture.h"
#include "packages/packages/zip_maker.h"

#include "platform/standard_folders.h"
#include "repositories/library_tree_repository.h"
#include "services/packages/book_package_service.h"
#include "services/research/hub/research_db_hub.h"
#include "services/shell/first_run_seed_service.h"
#include "services/shell/share_in_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include <QDir>
#include <QTest>
#include <QWidget>
#include <functional>
#include <optional>

namespace zelvora {

// Reaches the home page's state and import members, and the share-in service behind the page.
struct HomeShareInProbe {
    static HomeState& state(MobileHomePage* h) { return h->_s; }
    static void shared(MobileHomePage*, const QStringList& p) { shareInService().receive(p); }
    static QStringList queued() { return shareInService().queued(); }
    static QCoro::Task<> toLibrary(MobileHomePage*, const QStringList& p) { return shareInService().toLibrary(p); }
    static QCoro::Task<> copyTo(MobileHomePage*, const QStringList& p, const QString& folder) {
        return shareInService().copyTo(p, folder, QStringLiteral("label"));
    }
    static QCoro::Task<> drop(MobileHomePage* h, const QStringList& p, const QString& folder) {
        return h->_dropIntoLibrary(p, folder);
    }
    static QCoro::Task<> importBook(MobileHomePage* h, const QString& folder) { return h->_importBook(folder); }
    static QCoro::Task<> importFiles(MobileHomePage* h, const QString& folder) { return h->_importFiles(folder); }
    static QCoro::Task<> dbs(MobileHomePage*, const QStringList& p) { return shareInService().attachDatabases(p); }
    // The first-run step the page's bootstrap runs, with the page's rebuild as its hook.
    static QCoro::Task<> englishWritings(MobileHomePage* h) {
        const QPointer<MobileHomePage> page(h);
        // Named, not a temporary of the co_await: g++ 12 destroys such a lambda twice, and its
        // QPointer's second release frees the page's guard under every other pointer to the page.
        std::function<void()> rebuild = [page] {
            if (page) page->_rebuild();
        };
        auto import = FirstRunSeedService::instance().ensureEnglishWritings(rebuild);
        co_await import;
    }
    static QString extOf(const QString& p) { return ShareInService::extOf(p); }
    static bool isPkgExt(const QString& p) { return ShareInService::isPkgExt(p); }
    static bool isPkgOrZip(const QString& p) { return ShareInService::isPkgOrZip(p); }
    static bool isBoxFile(const QString& p) { return ShareInService::isBoxFile(p); }
    static bool isBookPackage(const QString& p) { return ShareInService::isBookPackage(p); }
};

namespace test {

using Probe = HomeShareInProbe;

class ShareInFixture : public HomeFixture {
  protected:
    void SetUp() override {
        HomeFixture::SetUp();
        _pick = MobileHomePage::pickFilesHook();
        // What earlier cases shared or attached (the seed's research samples, an album's picture)
        // stays in the process's one documents folder and hub: each case starts with none.
        ResearchDbHub::instance().resetForTests();
        for (const char* landing : {"research_db", "PhotoAlbums", "Documents"})
            ASSERT_TRUE(QDir(docs(QString::fromLatin1(landing))).removeRecursively());
    }
    void TearDown() override {
        MobileHomePage::pickFilesHook() = _pick;
        HomeFixture::TearDown();
    }

    QString file(const QString& rel) const { return QDir(base()).filePath(rel); }
    QString wsFolder() const { return QDir(base()).filePath(QStringLiteral("main")); }
    static QString docs(const QString& rel) { return QDir(StandardFolders::documents()).filePath(rel); }

    QString write(const QString& rel, const QByteArray& bytes) {
        const QString p = file(rel);
        writeFileBytes(p, bytes);
        return p;
    }
    QString package(const QString& rel, const QString& code, const QString& titleKo) {
        const QString p = file(rel);
        writeZip(p, {{QStringLiteral("book_package.json"), sampleManifest(code, titleKo)}});
        return p;
    }

    static qint64 books() { return database().sql().scalar(QStringLiteral("SELECT COUNT(*) FROM books")).toLongLong(); }
    static std::optional<Book> bookByCode(const QString& code) {
        for (const Book& b : ScriptureRepository::instance().getAllBooks())
            if (b.code == code) return b;
        return std::nullopt;
    }
    static std::optional<Book> bookByTitle(const QString& ko) {
        for (const Book& b : ScriptureRepository::instance().getAllBooks())
            if (b.titleKo == ko) return b;
        return std::nullopt;
    }
    static bool linkedIn(const QString& folder, qint64 bookId) {
        for (const LibraryBookLink& l : LibraryTreeRepository::instance().linksOf(folder))
            if (l.bookId == bookId) return true;
        return false;
    }
    // The texts of the message bars shown now.
    QStringList messages() const {
        QStringList out;
        for (TimedSnackBar* bar : root->findChildren<TimedSnackBar*>()) out << bar->message();
        return out;
    }
    bool anyMessageContains(const QString& text) const {
        for (const QString& m : messages())
            if (m.contains(text)) return true;
        return false;
    }
    void pickReturns(QStringList paths) {
        MobileHomePage::pickFilesHook() = [paths](QWidget*, const QStringList&) { return paths; };
    }
    // The page's first-run seeding is through: the workspace takes shared files.
    void ready() { shareInService().setWorkspaceReady(true); }
    // Waits for the page's first-run seeding, then stands for a workspace not ready yet.
    void notReadyYet() {
        ASSERT_TRUE(QTest::qWaitFor([] { return shareInService().workspaceReady(); }, 15000));
        shareInService().setWorkspaceReady(false);
    }

  private:
    MobileHomePage::PickFiles _pick;
};

} // namespace test
} // namespace zelvora
