/*
 * Gives each package test a fresh workspace in its own folder, and the shortcuts to build a
 * package, import it and look at the result. SetUp opens the workspace, package writes a zip
 * beside it, and importAll runs the import to its end and returns the number of books. The helpers
 * reach the open library through the singletons, so they follow a test that opens another
 * workspace.
 */
#pragma once

#include "packages/packages/zip_maker.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "services/settings/app_settings.h"
#include "services/packages/book_package_service.h"
#include "services/workspace/database_workspace_service.h"
#include "services/settings/l10n_service.h"
#include "support/fake_openers.h"
#include "support/await_task.h"
#include "support/temp_home.h"

#include <QDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace zelvora::test {

// An open workspace of its own for each test, with the same-book question unset.
class PackageFixture : public ::testing::Test {
  protected:
    // The in-memory preferences have to be in place before the settings load from them. The locale
    // is fixed to Korean because tests compare summaries and messages in that language.
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        appSettings().load();
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        // The random part keeps the files of one test out of the next one's way.
        _base = QDir(TempHome::current()->path())
                    .filePath(QStringLiteral("pkg-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        ASSERT_TRUE(QDir().mkpath(_base + QStringLiteral("/ws")));
        auto& ws = DatabaseWorkspaceService::instance();
        ws.initialize();
        const DatabaseWorkspace w = ws.createWorkspace(QStringLiteral("main"), _base + QStringLiteral("/ws"), false);
        ws.openWorkspace(w.id());
        wsFolder = _base + QStringLiteral("/ws");
    }

    QString file(const QString& name) const { return QDir(_base).filePath(name); }

    // A package file with the manifest first, then the further entries.
    QString package(const QString& name, const QByteArray& manifest, const ZipEntries& more = {}) {
        ZipEntries entries{{QStringLiteral("book_package.json"), manifest}};
        entries += more;
        const QString path = file(name);
        writeZip(path, entries);
        return path;
    }

    // An SQL result without a value counts as 0.
    static qint64 count(const QString& sql, const QVariantList& params = {}) {
        return database().sql().scalar(sql, params).toLongLong();
    }
    static qint64 books() { return count(QStringLiteral("SELECT COUNT(*) FROM books")); }

    // Hidden files are listed too, so a leftover temporary file can't go unnoticed. A missing
    // folder gives an empty list.
    QStringList sourcesFiles() const {
        return QDir(wsFolder + QStringLiteral("/sources")).entryList(QDir::Files | QDir::Hidden);
    }

    // Creates a folder with the same title in both languages and finds its id by that title, so
    // titles should be unique under one parent.
    static QString folder(const QString& parent, const QString& title) {
        auto& tree = LibraryTreeRepository::instance();
        tree.createFolder(parent, title, title);
        for (const LibraryNode& n : tree.childrenOf(parent))
            if (n.titleKo == title) return n.id;
        ADD_FAILURE() << "no folder " << title.toStdString();
        return {};
    }

    // Without a folder the import chooses the place itself.
    static int importAll(const QString& path, std::optional<QString> folder = std::nullopt) {
        return awaitTask(BookPackageService::instance().importPackages(path, std::move(folder)), 20000);
    }

    // The folder of the first workspace, even after a test opens another.
    QString wsFolder;

  private:
    QString _base;
};

} // namespace zelvora::test
