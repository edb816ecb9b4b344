/*
 * Builds a fresh session database and empty package and file folders for each test, then offers
 * two sets of writers around one pass. The library helpers write local tables directly, and the
 * row helpers write the kqz_* tables as received data. reconcile() carries the second into the
 * first, sending packages through importStandIn, which logs its calls in `imported`. Tests may
 * change `options` between passes, since each call reads it afresh.
 */
#pragma once

#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "support/session_workspace.h"
#include "support/temp_home.h"
#include "sync/bridge/kqz_service_callbacks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace zelvora::test {

// A workspace as device "devB" sees it, with helpers to write the rows other devices sent and to
// run the reconcile pass. Packages here are stand-ins "uid|title ko|title en" read by a stand-in
// importer, so the pass is tested apart from the package format; the convergence test uses real
// packages.
class KqzReconcileFixture : public ::testing::Test {
  protected:
    // The order matters: in-memory preferences are installed before the settings load from them,
    // and the database is opened before the services and the bridge that work on it.
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        appSettings().load();
        L10nService::instance().ensureLoaded();
        db = openFreshSessionDatabase();
        LibraryTreeRepository::instance().ensureInitialized();
        KqzBridge::install(*db);
        ParagraphExtrasService::instance().ensureTableAndReload(*db);
        KqzBridge::setIdentity(*db, QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("devB"));
        // The serial number gives each test its own folder, docs-1, then docs-2, so files left by
        // one test can't satisfy a row in the next.
        docs = QDir(TempHome::current()->path()).filePath(QStringLiteral("docs-") + QString::number(++serial));
        options.pkgDir = docs + QStringLiteral("/KqzPackages");
        options.filesDir = docs + QStringLiteral("/KqzFiles");
        // No pause between imports, so tests with several books don't wait.
        options.importGap = std::chrono::milliseconds(0);
        QDir().mkpath(options.pkgDir);
        QDir().mkpath(options.filesDir);
        // The deferred flag is not tied to a database, so one raised by an earlier test could
        // still be set. Reading it clears it.
        KqzBridge::takeImportsDeferred();
    }
    void TearDown() override { setSessionDatabase(nullptr); }

    Database& sql() { return db->sql(); }

    // Runs one whole pass and waits for it, with a limit, then returns the number of changes. The
    // importer captures this fixture, which is fine because the pass ends before the call returns.
    int reconcile() {
        KqzBridge::PackageImporter importer = [this](QString path, QString folder) { return importStandIn(path, folder); };
        return awaitTask(KqzBridge::reconcile(db, extrasNoteReader(), importer, extrasNoteWriter(), options), 20000);
    }
    // Returns the number of local changes found. It is not limited to deletions: the retitle test
    // gets 1 after editing only a title.
    int scan() { return KqzBridge::purgeDeletedLocally(*db); }

    // The arguments are taken by value so that the coroutine owns them. An exception thrown inside
    // reaches the pass when it awaits the task.
    QCoro::Task<std::optional<qint64>> importStandIn(QString path, QString folder) {
        // Recorded before anything can fail, so failed attempts are counted too.
        imported.append(QFileInfo(path).fileName() + QStringLiteral(" > ") + folder);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("unreadable");
        // For example, "bgo|Go ko|Go" gives the uid, the Korean title and the English title.
        // value() returns an empty string for a missing part, so the single word "bad" is handled
        // without an index error.
        const QStringList parts = QString::fromUtf8(f.readAll()).split(u'|');
        if (parts.value(0) == u"bad") throw std::runtime_error("not a package");
        // The book code is numbered by the length of `imported`, so clearing that list starts
        // again at c1.
        const qint64 id = sql().insert(
            QStringLiteral("INSERT INTO books (code, title_ko, title_en, order_index) VALUES (?, ?, ?, 0)"),
            {QStringLiteral("c") + QString::number(imported.size()), parts.value(1), parts.value(2)});
        link(id, folder);
        // The mapping is what lets the pass find the book by uid afterwards. Skipping it for
        // "noid" imitates an import that yields a book but no known uid.
        if (parts.value(0) != u"noid") KqzBridge::ensureUid(*db, QStringLiteral("book"), QString::number(id), parts.value(0));
        co_return id;
    }

    // --- library ---
    void folder(const QString& id, const QString& parent, const QString& en, int order = 0) {
        sql().exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en, order_index, kind) "
                                  "VALUES (?, ?, ?, ?, ?, 'library')"),
                   {id, parent, en + QStringLiteral(" ko"), en, order});
    }
    // Adds a book without a uid mapping, so the bridge sees it as local. An empty node leaves it
    // without a link.
    qint64 book(const QString& en, const QString& node) {
        const qint64 id = sql().insert(
            QStringLiteral("INSERT INTO books (code, title_ko, title_en, order_index) VALUES (?, ?, ?, 0)"),
            {en, en + QStringLiteral(" ko"), en});
        if (!node.isEmpty()) link(id, node);
        return id;
    }
    void link(qint64 bookId, const QString& node) {
        // The link id is built from both parts, such as "l5-mine", so one book can be linked to
        // several nodes.
        sql().exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id, order_index) VALUES (?, ?, ?, 0)"),
                   {QStringLiteral("l%1-%2").arg(bookId).arg(node), node, bookId});
    }
    // "<missing>" tells an absent node apart from one whose parent is empty.
    QString parentOf(const QString& id) {
        const auto r = sql().queryOne(QStringLiteral("SELECT parent_id FROM library_nodes WHERE id = ?"), {id});
        return r ? r->value("parent_id").toString() : QStringLiteral("<missing>");
    }
    // Sorted by node id, so tests can compare whole lists whatever the order of insertion.
    QStringList linksOf(qint64 bookId) {
        QStringList out;
        for (const auto& r : sql().query(
                 QStringLiteral("SELECT node_id FROM library_book_links WHERE book_id = ? ORDER BY node_id"), {bookId}))
            out.append(r.value("node_id").toString());
        return out;
    }
    std::optional<QString> local(const QString& kind, const QString& uid) { return KqzBridge::localOf(*db, kind, uid); }
    std::optional<QString> lstate(const QString& key) {
        const auto r = sql().queryOne(QStringLiteral("SELECT v FROM kqz_lstate WHERE k = ?"), {key});
        return r ? std::optional<QString>(r->value("v").toString()) : std::nullopt;
    }

    // --- rows of other devices ---
    void folderRow(const QString& uid, const QString& parentUid, const QString& en, int ord = 0, int deleted = 0,
                   const QString& ko = {}) {
        // A second call with the same uid replaces the row, which is how tests send an update. The
        // root is the folder itself or its direct parent, which holds for folders at most one
        // level below a root. Passing an empty but non-null `ko` stores an empty Korean title;
        // only a null one gets the default.
        sql().exec(QStringLiteral("INSERT OR REPLACE INTO kqz_folders (uid, parent_uid, root_uid, title_ko, title_en, "
                                  "ord, deleted, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, '2026-01-01T00:00:00Z')"),
                   {uid, parentUid, parentUid.isEmpty() ? uid : parentUid, ko.isNull() ? en + QStringLiteral(" ko") : ko,
                    en, ord, deleted});
    }
    // A book row with its stand-in package in the packages folder (unless `pkg` names another value).
    void bookRow(const QString& uid, const QString& folderUid, const QString& en, int deleted = 0,
                 std::optional<QString> pkg = std::nullopt, const QString& at = QStringLiteral("2026-01-01T00:00:00Z"),
                 const QByteArray& content = {}) {
        // A given `pkg` is stored as it is and no file is written. Otherwise the file is written
        // anew on each call, which also brings back a package that the pass deleted.
        if (!pkg) {
            pkg = options.pkgDir + u'/' + uid + QStringLiteral(".qrvpkg");
            QFile f(*pkg);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content.isEmpty() ? (uid + u'|' + en + QStringLiteral(" ko|") + en).toUtf8() : content);
        }
        // Replaces any earlier row for the uid, so `deleted` returns to 0 unless it is passed
        // again.
        sql().exec(QStringLiteral("INSERT OR REPLACE INTO kqz_books (uid, folder_uid, code, title_ko, title_en, pkg, "
                                  "deleted, updated_at) VALUES (?, ?, '', ?, ?, ?, ?, ?)"),
                   {uid, folderUid, en + QStringLiteral(" ko"), en, *pkg, deleted, at});
    }
    QString fileCopy(const QString& name) {
        const QString path = options.filesDir + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // These are 9 bytes, matching the size that fileRow stores.
        f.write("file body");
        return path;
    }
    // Writes only the row, never the file, so a caller can name a path that has no copy yet.
    // `deleted` takes any number, not just 0 and 1.
    void fileRow(const QString& uid, const QString& folderUid, const QString& name, const QString& file,
                 int deleted = 0) {
        sql().exec(QStringLiteral("INSERT OR REPLACE INTO kqz_files (uid, folder_uid, name, bytes, file, deleted, "
                                  "updated_at) VALUES (?, ?, ?, 9, ?, ?, '2026-01-01T00:00:00Z')"),
                   {uid, folderUid, name, file, deleted});
    }

    std::shared_ptr<AppDatabase> db;
    KqzBridge::ReconcileOptions options;
    QString docs;
    // One entry per import attempt, as "file name > folder".
    QStringList imported;
    static inline int serial = 0;
};

} // namespace zelvora::test
