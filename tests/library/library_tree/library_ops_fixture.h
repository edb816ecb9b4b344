/*
 * Gives the file and folder tests a fresh tree on disk together with helpers to fill and inspect
 * it. Some helpers go through the repository, others use SQL directly; what the latter write shows
 * up in the repository's lists after reload(). The repository, the translations and the
 * preferences are shared by the whole process, so SetUp() points them at this test's data before
 * use.
 */
#pragma once

#include "db/database.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace zelvora::test {

// An initialised tree over a workspace-shaped folder ("<ws>/db/tavir_scripture.sqlite"), so the
// stored copies of file items go to "<ws>/libraryFiles".
class LibraryOps : public ::testing::Test {
  protected:
    using Repo = LibraryTreeRepository;

    // The order matters: preferences are replaced before the translations load, and both the
    // session database and the text source are in place before ensureInitialized() builds the
    // tree.
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        ws = QDir(_dir.path()).filePath(QStringLiteral("ws"));
        db = AppDatabase::openForPath(QDir(ws).filePath(QStringLiteral("db/tavir_scripture.sqlite")));
        setSessionDatabase(db);
        Repo::setTextSource([](const QString& key) { return L10nService::instance().tr(key); });
        repo().ensureInitialized();
    }
    // The text source is static and would outlive the test, so it is taken back here.
    void TearDown() override { Repo::setTextSource(nullptr); }

    static Repo& repo() { return Repo::instance(); }
    Database& sql() { return db->sql(); }
    QString store() const { return QDir(ws).filePath(QStringLiteral("libraryFiles")); }
    QString outsideDir() const { return QDir(_dir.path()).filePath(QStringLiteral("outside")); }

    // The parameter hides the method of the same name, hence this->sql().
    qint64 count(const QString& sql, const QVariantList& params = {}) {
        return this->sql().scalar(sql, params).toLongLong();
    }

    qint64 addBook(const QString& code) {
        return sql().insert(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, 0)"),
            {code, code, code});
    }
    bool bookExists(qint64 id) { return count(QStringLiteral("SELECT COUNT(*) FROM books WHERE id = ?"), {id}) == 1; }

    // A new folder made through the repository; returns its id.
    QString folder(const QString& parent, const QString& title) {
        repo().createFolder(parent, title, title);
        // Finds the new folder by its title, so titles must differ among the children of one
        // parent; otherwise an older folder's id could come back.
        for (const LibraryNode& n : repo().childrenOf(parent))
            if (n.titleKo == title) return n.id;
        // A helper that returns a value cannot use ASSERT, so the test is marked as failed and
        // goes on with an empty id.
        ADD_FAILURE() << "folder not created: " << title.toStdString();
        return {};
    }

    QString linkOf(qint64 bookId, const QString& nodeId) const {
        for (const LibraryBookLink& l : repo().bookLinks())
            if (l.bookId == bookId && l.nodeId == nodeId) return l.id;
        return {};
    }
    QStringList foldersOf(qint64 bookId) const {
        QStringList out;
        for (const LibraryBookLink& l : repo().bookLinks())
            if (l.bookId == bookId) out.append(l.nodeId);
        // Sorted by folder id, so comparisons do not depend on the order of placement.
        out.sort();
        return out;
    }

    static bool writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return false;
        return f.write(bytes) == bytes.size();
    }
    // A source file outside the workspace.
    QString source(const QString& name, const QByteArray& bytes = "data") {
        // Calling this twice with one name overwrites the file and returns the same path.
        const QString p = QDir(_dir.path()).filePath(QStringLiteral("src/") + name);
        EXPECT_TRUE(writeFile(p, bytes));
        return p;
    }
    // A file item row written directly, as a peer or an edited database might hold it.
    void insertFileRow(const QString& id, const QString& nodeId, const QString& path) {
        sql().exec(QStringLiteral("INSERT INTO library_files (id, node_id, path, name) VALUES (?, ?, ?, ?)"),
                   {id, nodeId, path, QFileInfo(path).fileName()});
    }

    std::optional<QString> originRow(const QString& kind, const QString& id) {
        // Asking a table that does not exist would throw, and trash_origin is absent until
        // something moves into the trash. No table and no row give the same empty answer.
        if (!sql().tableExists(QStringLiteral("trash_origin"))) return std::nullopt;
        const auto row =
            sql().queryOne(QStringLiteral("SELECT origin FROM trash_origin WHERE kind = ? AND id = ?"), {kind, id});
        if (!row) return std::nullopt;
        return row->value(QStringLiteral("origin")).toString();
    }

    static QString text(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

    // The message of the StateError that `f` throws, or a marker when it throws none.
    template <class F> static QString errorOf(F&& f) {
        // Exceptions of other types pass through and fail the test.
        try {
            f();
        } catch (const StateError& e) {
            return e.message();
        }
        return QStringLiteral("<no StateError>");
    }

    // Declared first and so destroyed last: the fixture releases its database before the folder is
    // removed.
    QTemporaryDir _dir;
    QString ws;
    std::shared_ptr<AppDatabase> db;
};

} // namespace zelvora::test
