/*
 * Gives each test of the location guide a workspace of its own in a new folder under the temporary
 * home. SetUp installs in-memory preferences, loads the Korean texts, hooks the library tree to
 * them and then creates the workspace. The helpers fill the database and the tree, run the guide
 * update to its end and read back its files. The services and the repository are process-wide
 * singletons, so TearDown clears what a test may have set on them.
 */
#pragma once

#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "services/workspace/database_workspace_service.h"
#include "services/library/doc_location_service.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/temp_home.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <memory>
#include <optional>

namespace zelvora::test {

// The guide writes and lays out real PDFs with the system fonts; a build takes a few seconds.
constexpr int kUpdateMs = 120000;

// An opened workspace with an initialised library tree; the guide service with its start values.
class DocLocationFixture : public ::testing::Test {
  protected:
    using Repo = LibraryTreeRepository;
    using Json = nlohmann::ordered_json;

    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        Repo::setTextSource([](const QString& key) { return L10nService::instance().tr(key); });
        // The random UUID keeps the cases apart even when they share one temporary home.
        base = QDir(TempHome::current()->path())
                   .filePath(QStringLiteral("case-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        // A failure here ends SetUp; gtest then skips the test body but still runs TearDown.
        ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/ws")));
        ws = workspaces().createWorkspace(QStringLiteral("Study"), base + QStringLiteral("/ws"), true);
    }
    // These settings outlive the fixture object: a font source, scope or exclusion left behind
    // would reach the next test. Preferences and locale need no reset, since the next SetUp sets
    // both again.
    void TearDown() override {
        DocLocationService::setFontSourceForTests(nullptr);
        service().scopeFolderId = std::nullopt;
        service().excludedRootIds.clear();
        service().folderTitleFn = nullptr;
        Repo::setTextSource(nullptr);
    }

    static DocLocationService& service() { return DocLocationService::instance(); }
    static DatabaseWorkspaceService& workspaces() { return DatabaseWorkspaceService::instance(); }
    static Repo& repo() { return Repo::instance(); }
    static Database& sql() { return database().sql(); }

    // Writes the row straight to the table. Codes run c1, c2 and so on within one test, as gtest
    // builds a new fixture object for each. Without a path the column gets NULL, not an empty
    // text.
    qint64 addBook(const QString& titleKo, const QString& titleEn, const std::optional<QString>& pdfPath = std::nullopt) {
        return sql().insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, pdf_path, order_index) "
                                           "VALUES (?, ?, ?, ?, 0)"),
                            {QStringLiteral("c%1").arg(++_codes), titleEn, titleKo,
                             pdfPath ? QVariant(*pdfPath) : QVariant()});
    }
    // A new folder made through the tree; returns its id.
    static QString folder(const QString& parent, const QString& title) {
        // The id is looked up by title among the children, so titles must differ under one parent
        // for the right id to come back.
        repo().createFolder(parent, title, title);
        for (const LibraryNode& n : repo().childrenOf(parent))
            if (n.titleKo == title) return n.id;
        ADD_FAILURE() << "folder not created: " << title.toStdString();
        return {};
    }
    static QString place(qint64 bookId, const QString& nodeId) {
        repo().linkBookToNode(bookId, nodeId);
        for (const LibraryBookLink& l : repo().linksOf(nodeId))
            if (l.bookId == bookId) return l.id;
        ADD_FAILURE() << "not placed";
        return {};
    }

    QString wsFile(const QString& rel) const { return QDir(ws.rootPath()).filePath(rel); }
    // Returns void because ASSERT_TRUE needs it; a failed open ends this helper, not the calling
    // test.
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray readFile(const QString& path) {
        // A missing file and an empty one both give empty bytes.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }

    static DocLocationResult runUpdate() { return awaitTask(service().update(), kUpdateMs); }
    // The localised message of the update's failure, or a marker when it does not fail.
    static QString updateError() {
        // Other exception types pass through to the caller.
        try {
            runUpdate();
        } catch (const StateError& e) {
            return e.message();
        }
        return QStringLiteral("<no failure>");
    }
    Json snapshot() {
        // Parsing empty bytes throws, so the snapshot must have been written before this call.
        const QByteArray bytes = readFile(service().snapshotPath());
        return Json::parse(bytes.constBegin(), bytes.constEnd());
    }

    // Runs a poppler tool; its standard output, or a failure naming its error output.
    static QString tool(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        // Also false when the program could not be started. The failure is non-fatal: the test
        // goes on with an empty text.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
            return {};
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QString base;
    DatabaseWorkspace ws;

  private:
    int _codes = 0;
};

} // namespace zelvora::test
