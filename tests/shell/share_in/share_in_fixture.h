#pragma once

#include "support/fake_openers.h"
#include "shell/home/home_fixture.h"
#include "packages/packages/zip_maker.h"

#include "platform/standard_folders.h"
#include "repositories/library_tree_repository.h"
#include "services/packages/book_package_service.h"
#include "services/shell/first_run_seed_service.h"
#include "ui/common/timed_snack_bar.h"
#include <QDir>
#include <QWidget>
#include <optional>

namespace zelvora {

// Reaches the home page's share-in members.
struct HomeShareInProbe {
    static HomeState& state(MobileHomePage* h) { return h->_s; }
    static void shared(MobileHomePage* h, const QStringList& p) { h->_onSharedFiles(p); }
    static QCoro::Task<> toLibrary(MobileHomePage* h, const QStringList& p) { return h->_sharedToLibrary(p); }
    static QCoro::Task<> copyTo(MobileHomePage* h, const QStringList& p, const QString& folder) {
        return h->_sharedCopyTo(p, folder, QStringLiteral("label"));
    }
    static QCoro::Task<> drop(MobileHomePage* h, const QStringList& p, const QString& folder) {
        return h->_dropIntoLibrary(p, folder);
    }
    static QCoro::Task<> importBook(MobileHomePage* h, const QString& folder) { return h->_importBook(folder); }
    static QCoro::Task<> importFiles(MobileHomePage* h, const QString& folder) { return h->_importFiles(folder); }
    static QCoro::Task<> dbs(MobileHomePage* h, const QStringList& p) { return h->_importSharedDbs(p); }
    // The first-run step the page's bootstrap runs, with the page's rebuild as its hook.
    static QCoro::Task<> englishWritings(MobileHomePage* h) {
        const QPointer<MobileHomePage> page(h);
        co_await FirstRunSeedService::instance().ensureEnglishWritings([page] {
            if (page) page->_rebuild();
        });
    }
    static QString extOf(const QString& p) { return MobileHomePage::_extOf(p); }
    static bool isPkgExt(const QString& p) { return MobileHomePage::_isPkgExt(p); }
    static bool isPkgOrZip(const QString& p) { return MobileHomePage::_isPkgOrZip(p); }
    static bool isBoxFile(const QString& p) { return MobileHomePage::_isBoxFile(p); }
    static bool isBookPackage(const QString& p) { return MobileHomePage::_isBookPackage(p); }
};

namespace test {

using Probe = HomeShareInProbe;

class ShareInFixture : public HomeFixture {
  protected:
    void SetUp() override {
        HomeFixture::SetUp();
        _pick = MobileHomePage::pickFilesHook();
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
    void ready() { Probe::state(home).shareInReady = true; }

  private:
    MobileHomePage::PickFiles _pick;
};

} // namespace test
} // namespace zelvora
