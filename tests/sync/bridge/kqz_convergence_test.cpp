// Three devices of one user in one process: each a workspace with its own documents folder; rows
// travel by the real journal's change pages, files named as missing are copied from the sender's
// folder, packages are real ones of the book package service. Seeded random edits, then rounds of
// scan, exchange and reconcile until nothing changes.

#include "support/qstring_print.h"
#include "sync/bridge/kqz_service_callbacks.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "services/packages/book_package_service.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/store/sync_store.h"
#include "services/workspace/database_workspace_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QUuid>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

// One simulated machine. Its database lies in folder, its packages and files under docs; the
// devices share no folder, so what reaches another one has gone through exchange.
struct Device {
    QString devId;
    QString wsId;
    QString folder;
    QString docs;
    // A connection of the test's own for the journal; the workspace service opens and closes its
    // own at every switch.
    std::shared_ptr<AppDatabase> journalDb;
    std::shared_ptr<SyncStore> store;
    // For each sender's devId, the journal position up to which its changes were taken. A sender
    // not met before reads as 0, the start.
    QHash<QString, qint64> cursorFrom;
    QString pkgDir() const { return docs + QStringLiteral("/KqzPackages"); }
    QString filesDir() const { return docs + QStringLiteral("/KqzFiles"); }
    QString dbPath() const { return folder + QStringLiteral("/db/tavir_scripture.sqlite"); }
    // Maps a kind of synced row to the folder of its files. Other kinds give nullopt, and exchange
    // then skips the copy.
    std::optional<QString> folderFor(const QString& kind) const {
        if (kind == u"kqz_pkgs") return pkgDir();
        if (kind == u"kqz_files") return filesDir();
        return std::nullopt;
    }
};

// Runs scan, exchange and reconcile over three devices. One workspace is active at a time and
// sql() always means that one, so scan, reconcile and the edit helpers activate their device first
// and leave it active when they return.
class KqzConvergence : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        appSettings().load();
        L10nService::instance().ensureLoaded();
        // A fresh folder name for each test, so databases and packages of an earlier one cannot be
        // picked up.
        base = QDir(TempHome::current()->path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        auto& ws = DatabaseWorkspaceService::instance();
        ws.initialize();
        for (const char* name : {"devA", "devB", "devC"}) {
            Device d;
            d.devId = QString::fromLatin1(name);
            d.folder = base + u'/' + d.devId;
            d.docs = base + QStringLiteral("/docs-") + d.devId;
            QDir().mkpath(d.folder);
            // These folders must exist before the first exchange or edit, since QFile creates
            // files but no folders.
            QDir().mkpath(d.pkgDir());
            QDir().mkpath(d.filesDir());
            QDir().mkpath(d.docs + QStringLiteral("/store"));
            d.wsId = ws.createWorkspace(d.devId, d.folder, false).id();
            devices.append(d);
        }
        for (int i = 0; i < devices.size(); ++i) {
            activate(i);
            Device& d = devices[i];
            KqzBridge::install(database());
            // User id and name are the same everywhere; only the device id tells the origins
            // apart.
            KqzBridge::setIdentity(database(), QStringLiteral("ann"), QStringLiteral("Ann"), d.devId);
            d.journalDb = AppDatabase::openForPath(d.dbPath());
            KqzBridge::install(*d.journalDb);
            // Captured by value, so the callback does not hang on the loop's reference. The copy
            // is taken while d.store is still null; taken later, it would make the store own
            // itself through its callback and never be freed.
            const Device copy = d;
            d.store = std::make_shared<SyncStore>(d.journalDb->connection(),
                                                  [copy](const QString& kind) { return copy.folderFor(kind); });
            d.store->install(d.devId);
        }
    }
    void TearDown() override {
        // The workspace service does not know these connections, so they are closed here. The
        // check covers a set-up that stopped half way.
        for (Device& d : devices)
            if (d.journalDb) d.journalDb->close();
    }

    void activate(int i) {
        DatabaseWorkspaceService::instance().activateWorkspace(devices[i].wsId);
        // Guards against edits landing in another device's database. Canonical paths are compared
        // because a temporary folder may be reached through a symlink.
        ASSERT_EQ(QFileInfo(database().path()).canonicalFilePath(), QFileInfo(devices[i].dbPath()).canonicalFilePath());
        // Needed at each switch, as the workspace service has opened a new connection by then.
        KqzBridge::install(database());
    }
    Database& sql() { return database().sql(); }

    // ---- the three moving parts

    int scan(int i) {
        // Records local edits of the library as shared rows and returns how many changes it found;
        // 0 means the rows already describe the library. The exporter writes into a folder of this
        // device's own.
        activate(i);
        const Device& d = devices[i];
        const QString exports = base + QStringLiteral("/exports-") + d.devId;
        QDir().mkpath(exports);
        auto db = sessionDatabase();
        KqzBridge::PackageExporter exporter = [db, exports](qint64 bookId) {
            return BookPackageService::exportBookBlocking(*db, bookId, exports);
        };
        return db->sql().transaction([&] {
            // Purge and both rescans share one transaction and are committed together. The second
            // rescan adds its count, so whatever it still finds after the first one has written
            // keeps settle going for another round.
            const int purged = KqzBridge::purgeDeletedLocally(*db);
            const int first = KqzBridge::rescanMaster(*db, exporter, d.filesDir(), d.devId, d.pkgDir());
            return purged + first + KqzBridge::rescanMaster(*db, exporter, d.filesDir(), d.devId, d.pkgDir());
        });
    }

    // One direction only: b takes what a has recorded since b's cursor for it. It works on the
    // journal connections, so neither device has to be the active one.
    int exchange(int from, int to) {
        Device& a = devices[from];
        Device& b = devices[to];
        // The limit is far above what a test produces, so one page holds the whole difference.
        // Changes that began on b are left out, so b is not sent its own edits.
        SyncPageOptions o;
        o.limit = 100000;
        o.exceptOrigin = b.devId;
        const SyncPage page = a.store->changesSince(b.cursorFrom.value(a.devId), o);
        const SyncApplyResult result = b.store->applyNow(page.changes);
        // Moves to the end of the page even if nothing was applied, so the same changes are not
        // read again.
        b.cursorFrom.insert(a.devId, page.upto);
        // The LAN fetch, as a copy from the sender's folder.
        for (const auto& [kind, name] : b.store->missingFiles()) {
            // A file the sender lacks stays on the missing list, so a later exchange with the
            // other device can still bring it.
            const auto src = a.folderFor(kind);
            const auto dst = b.folderFor(kind);
            if (!src || !dst || !QFile::exists(*src + u'/' + name)) continue;
            // QFile::copy refuses to overwrite, so a leftover of the same name has to go first.
            // The entry leaves the missing list only after a copy that worked.
            QFile::remove(*dst + u'/' + name);
            if (QFile::copy(*src + u'/' + name, *dst + u'/' + name)) b.store->dropMissingFile(kind, name);
        }
        return result.applied;
    }

    // Carries the received rows into the local library, the reverse of scan, and returns how many
    // changes that took.
    int reconcile(int i) {
        activate(i);
        const Device& d = devices[i];
        KqzBridge::ReconcileOptions options;
        options.pkgDir = d.pkgDir();
        options.filesDir = d.filesDir();
        // No pause between package imports; waiting would only lengthen the test.
        options.importGap = std::chrono::milliseconds(0);
        const KqzBridge::PackageImporter importer = packageServiceImporter();
        const KqzBridge::NoteReader noteOf = extrasNoteReader();
        const KqzBridge::NoteWriter setNote = extrasNoteWriter();
        int total = 0;
        // A pass may put imports off. It is repeated until none are left over, so the total covers
        // them all and 0 means at rest.
        do {
            total += awaitTask(KqzBridge::reconcile(sessionDatabase(), noteOf, importer, setNote, options), 60000);
        } while (KqzBridge::takeImportsDeferred());
        // Whatever the passes did, no row may be left in kqz_quiet once they are over.
        EXPECT_EQ(sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_quiet")).toInt(), 0);
        return total;
    }

    // Until a whole round changes nothing. Returns the rounds it took.
    int settle(const QList<std::pair<int, int>>& order) {
        // All devices scan before the first exchange and reconcile after the last, so the steps
        // never mix within a round. The pairs run in the given order: with 0 to 1 ahead of 1 to 2,
        // a row can travel from device 0 to device 2 within one round.
        for (int round = 1; round <= 12; ++round) {
            int changed = 0;
            for (int i = 0; i < 3; ++i)
                changed += scan(i);
            for (const auto& [from, to] : order)
                changed += exchange(from, to);
            for (int i = 0; i < 3; ++i)
                changed += reconcile(i);
            // The quiet round is counted too, so a library already at rest gives 1.
            if (changed == 0) return round;
        }
        // Not fatal, so the checks that follow still run and show where the devices differ.
        ADD_FAILURE() << "no rest after 12 rounds";
        return 12;
    }

    // ---- the library, on the active device

    QString rid() { return QUuid::createUuid().toString(QUuid::Id128).left(10); }
    // The pipe, the backslash and the Hangul are there to catch text that breaks on its way
    // through the rows. The bound 7 must match the number of words; the number behind it is 0 to
    // 99, so titles can repeat.
    QString title() {
        static const char* const words[] = {"Psalms", "Hymns", "Notes|Draft", "새 책", "Letters", "A\\B", "Days"};
        return QString::fromUtf8(words[rng.bounded(7)]) + u' ' + QString::number(rng.bounded(100));
    }
    // Live synced folders of the active device, not in the trash.
    QStringList syncedFolders() {
        // A folder counts only with an id mapping, a shared row that is not deleted and a local
        // node. The fixed order makes the draw in pick depend on the list and not on how SQLite
        // returns it.
        QStringList out;
        for (const auto& r : sql().query(QStringLiteral(
                 "SELECT i.local AS id FROM kqz_ids i JOIN kqz_folders f ON f.uid = i.uid JOIN library_nodes n ON n.id "
                 "= i.local WHERE i.kind = 'folder' AND f.deleted = 0 ORDER BY i.local")))
            if (!KqzBridge::_underTrash(database(), r.value("id").toString())) out.append(r.value("id").toString());
        return out;
    }
    // The list must not be empty, so callers check first.
    QString pick(const QStringList& list) { return list.at(rng.bounded(int(list.size()))); }
    // Climbs from folder through its parents; a folder counts as inside itself. The limit of 300
    // steps ends the climb should the parents form a loop.
    bool inside(const QString& folder, const QString& ancestor) {
        QString cur = folder;
        for (int i = 0; i < 300 && !cur.isEmpty() && cur != u"root"; ++i) {
            if (cur == ancestor) return true;
            cur = sql().scalar(QStringLiteral("SELECT parent_id FROM library_nodes WHERE id = ?"), {cur}).toString();
        }
        return false;
    }
    // Writes only the plain library tables, so the book has no shared id until the bridge looks at
    // it. The book goes in first because paragraphs and link need its id. Code and link id are
    // random, so books made on different devices don't collide.
    qint64 addBook(const QString& folder) {
        const QString t = title();
        const qint64 id = sql().insert(
            QStringLiteral("INSERT INTO books (code, title_ko, title_en, order_index) VALUES (?, ?, ?, 0)"),
            {QStringLiteral("c") + rid(), t + QStringLiteral(" ko"), t});
        for (int p = 0; p < 3; ++p)
            sql().exec(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_ko, body_en, order_index) VALUES "
                                      "(?, ?, ?, ?, ?)"),
                       {id, QString::number(p + 1), QStringLiteral("본문 %1").arg(p), QStringLiteral("body %1").arg(p), p});
        sql().exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id, order_index) VALUES (?, ?, ?, 0)"),
                   {QStringLiteral("l") + rid(), folder, id});
        return id;
    }
    // Books placed in a live synced folder here.
    QList<qint64> syncedBooks() {
        // DISTINCT applies to pairs of book and folder, so a book placed in two synced folders
        // comes twice from the query. It is listed once, or it would be drawn more often than
        // others.
        QList<qint64> out;
        const QStringList folders = syncedFolders();
        for (const auto& r : sql().query(QStringLiteral("SELECT DISTINCT book_id, node_id FROM library_book_links ORDER BY book_id")))
            if (folders.contains(r.value("node_id").toString()) && !out.contains(r.value("book_id").toLongLong()))
                out.append(r.value("book_id").toLongLong());
        return out;
    }

    // Makes one edit straight in the local tables without telling the bridge, so the next scan has
    // to find it. A draw may also do nothing, for example a book edit while there is no synced
    // book.
    void randomEdit(int device) {
        activate(device);
        const QStringList folders = syncedFolders();
        if (folders.isEmpty()) return;
        // Of the numbers 0 to 10, 9 and 10 fall to default, so a translation has 2 chances in 11,
        // as has a new book through cases 4 and 5.
        const int op = rng.bounded(11);
        const QString f = pick(folders);
        switch (op) {
        case 0: { // new folder
            sql().exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en, order_index, kind) "
                                      "VALUES (?, ?, ?, ?, ?, 'library')"),
                       {QStringLiteral("n") + rid(), f, title(), title(), rng.bounded(5)});
            break;
        }
        case 1: // rename
            sql().exec(QStringLiteral("UPDATE library_nodes SET title_en = ? WHERE id = ?"), {title(), f});
            break;
        case 2: { // move under another synced folder, never into itself
            const QString to = pick(folders);
            const QString parent = sql().scalar(QStringLiteral("SELECT parent_id FROM library_nodes WHERE id = ?"), {f}).toString();
            // The target must be neither the folder itself nor one of its descendants, or the
            // branch would become a loop cut off from the tree. A folder directly under root stays
            // where it is, which keeps the designated one in place.
            if (to != f && !inside(to, f) && parent != u"root")
                sql().exec(QStringLiteral("UPDATE library_nodes SET parent_id = ? WHERE id = ?"), {to, f});
            break;
        }
        case 3: { // trash a sub-folder, or take one back out
            const auto trashed = sql().query(QStringLiteral("SELECT id FROM library_nodes WHERE parent_id = 'library-trash' ORDER BY id"));
            if (!trashed.isEmpty() && rng.bounded(2) == 0) {
                // No loop can arise: f comes from syncedFolders, which leaves out what is under
                // the trash, so f can't lie below the folder taken out.
                sql().exec(QStringLiteral("UPDATE library_nodes SET parent_id = ? WHERE id = ?"),
                           {f, trashed.at(rng.bounded(int(trashed.size()))).value("id")});
            } else if (sql().scalar(QStringLiteral("SELECT parent_id FROM library_nodes WHERE id = ?"), {f}).toString() != u"root") {
                // Folders directly under root are spared, so later edits still find the designated
                // folder to work in.
                sql().exec(QStringLiteral("UPDATE library_nodes SET parent_id = 'library-trash' WHERE id = ?"), {f});
            }
            break;
        }
        case 4:
        case 5:
            addBook(f);
            break;
        case 6: { // retitle, move or trash a book
            const QList<qint64> books = syncedBooks();
            if (books.isEmpty()) break;
            const qint64 b = books.at(rng.bounded(int(books.size())));
            // 0 gives a new title, 1 moves the book to f and 2 puts it in the trash. Both moves
            // change the existing link, so the book and its paragraphs stay.
            const int what = rng.bounded(3);
            if (what == 0)
                sql().exec(QStringLiteral("UPDATE books SET title_en = ? WHERE id = ?"), {title(), b});
            else
                sql().exec(QStringLiteral("UPDATE library_book_links SET node_id = ? WHERE book_id = ?"),
                           {what == 1 ? f : QStringLiteral("library-trash"), b});
            break;
        }
        case 7: { // a file
            // Written to store and not to filesDir, so it is an ordinary local file until a scan
            // picks it up. It is closed before its size is read for the bytes column.
            const QString path = devices[device].docs + QStringLiteral("/store/") + rid() + QStringLiteral(".txt");
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) file.write(rid().toUtf8());
            file.close();
            sql().exec(QStringLiteral("INSERT INTO library_files (id, node_id, path, name, bytes, order_index, created_at) "
                                      "VALUES (?, ?, ?, ?, ?, 0, CURRENT_TIMESTAMP)"),
                       {QStringLiteral("file-") + rid(), f, path, title() + QStringLiteral(".txt"), QFileInfo(path).size()});
            break;
        }
        case 8: { // rename a file
            // Draws from all files of this device, wherever they are placed. Only the name in the
            // table changes; the path on disk stays.
            const auto files = sql().query(QStringLiteral("SELECT id FROM library_files ORDER BY id"));
            if (!files.isEmpty())
                sql().exec(QStringLiteral("UPDATE library_files SET name = ? WHERE id = ?"),
                           {title() + QStringLiteral(".md"), files.at(rng.bounded(int(files.size()))).value("id")});
            break;
        }
        default:
            editTranslation(device, std::nullopt);
        }
    }

    // A translation of a synced paragraph; gives the paragraph uid.
    std::optional<QString> editTranslation(int device, std::optional<QString> paraUid) {
        // With a uid it edits that very paragraph on this device, without one it draws a
        // paragraph. nullopt means no edit was made, for instance because the paragraph has not
        // arrived here.
        activate(device);
        qint64 para = 0;
        if (paraUid) {
            const auto local = KqzBridge::localOf(database(), QStringLiteral("para"), *paraUid);
            if (!local) return std::nullopt;
            para = local->toLongLong();
        } else {
            const QList<qint64> books = syncedBooks();
            if (books.isEmpty()) return std::nullopt;
            const qint64 b = books.at(rng.bounded(int(books.size())));
            // kqz_ids holds local ids as text, hence the cast. The join leaves out paragraphs
            // without a shared id, which no other device could know.
            const auto rows = sql().query(QStringLiteral("SELECT p.id FROM paragraphs p JOIN kqz_ids i ON i.kind = 'para' "
                                                         "AND i.local = CAST(p.id AS TEXT) WHERE p.book_id = ? ORDER BY p.id"),
                                          {b});
            if (rows.isEmpty()) return std::nullopt;
            para = rows.at(rng.bounded(int(rows.size()))).value("id").toLongLong();
        }
        // The random part makes each text unique, so checkAll can follow it through notes and
        // suggestions.
        ParagraphExtrasService::instance().setUserNote(para, QStringLiteral("tr %1 by %2").arg(rid(), devices[device].devId));
        return KqzBridge::uidOf(database(), QStringLiteral("para"), para);
    }

    // ---- what must hold afterwards

    QList<QStringList> syncedRows(int i, const QString& table) {
        // Gives a table as sorted rows of name=value texts, so two devices compare equal whatever
        // the order of their rows.
        activate(i);
        QList<QStringList> out;
        for (const auto& r : sql().query(QStringLiteral("SELECT * FROM ") + table)) {
            QStringList row;
            for (auto it = r.begin(); it != r.end(); ++it) {
                QString v = it.value().toString();
                // A stored path may name a folder that differs between devices, so only its last
                // part counts: docs-devA/KqzFiles/x.txt gives x.txt. A name without a separator
                // stays whole, because -1 + 1 is 0.
                if (it.key() == u"pkg" || it.key() == u"file") v = v.mid(std::max(v.lastIndexOf(u'/'), v.lastIndexOf(u'\\')) + 1);
                row.append(it.key() + u'=' + v);
            }
            out.append(row);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Folders by uid with parent uid and titles, and the order of synced siblings; books by uid
    // with their folder and titles; files by uid with folder and name.
    QStringList syncedTree(int i) {
        // Describes the local library and not just the shared tables, but names things by uid,
        // since local ids may differ between devices. Equal lists show that reconcile has built
        // the same library.
        activate(i);
        QStringList out;
        const auto folders = sql().query(QStringLiteral(
            "SELECT f.uid, i.local, n.parent_id, n.title_ko, n.title_en, n.order_index FROM kqz_folders f JOIN kqz_ids "
            "i ON i.kind = 'folder' AND i.uid = f.uid JOIN library_nodes n ON n.id = i.local WHERE f.deleted = 0 ORDER BY "
            "n.parent_id, n.order_index, f.uid"));
        QHash<QString, QStringList> siblings;
        for (const auto& r : folders) {
            const QString parent = r.value("parent_id").toString();
            // The root becomes an empty text, and a parent without a shared id becomes "?", so no
            // local id gets into the comparison.
            const QString parentUid = KqzBridge::uidOf(database(), QStringLiteral("folder"), parent).value_or(parent == u"root" ? QString() : QStringLiteral("?"));
            const bool trashed = KqzBridge::_underTrash(database(), r.value("local").toString());
            out.append(QStringLiteral("F %1 < %2 %3|%4%5").arg(r.value("uid").toString(), parentUid, r.value("title_ko").toString(),
                                                                r.value("title_en").toString(), trashed ? QStringLiteral(" T") : QString()));
            siblings[parentUid].append(r.value("uid").toString());
        }
        // The order directly under root is left out, because each device may have other folders of
        // its own there.
        for (auto it = siblings.begin(); it != siblings.end(); ++it)
            if (!it.key().isEmpty()) out.append(QStringLiteral("O ") + it.key() + u' ' + it.value().join(u','));
        for (const auto& r : sql().query(QStringLiteral(
                 "SELECT k.uid, k.folder_uid, b.title_ko, b.title_en, b.id FROM kqz_books k JOIN kqz_ids i ON i.kind = "
                 "'book' AND i.uid = k.uid JOIN books b ON b.id = CAST(i.local AS INTEGER) WHERE k.deleted = 0"))) {
            const QString folderLocal = KqzBridge::localOf(database(), QStringLiteral("folder"), r.value("folder_uid").toString()).value_or(QString());
            // A book whose shared row names a folder but which has no link to it here is listed as
            // missing, so a failure names the book.
            const bool placed = sql().queryOne(QStringLiteral("SELECT 1 FROM library_book_links WHERE book_id = ? AND node_id = ?"),
                                               {r.value("id"), folderLocal}).has_value();
            out.append(QStringLiteral("B %1 in %2 %3 %4|%5").arg(r.value("uid").toString(), r.value("folder_uid").toString(),
                                                                 placed ? QStringLiteral("placed") : QStringLiteral("missing"),
                                                                 r.value("title_ko").toString(), r.value("title_en").toString()));
        }
        for (const auto& r : sql().query(QStringLiteral(
                 "SELECT k.uid, k.folder_uid, l.name, l.node_id FROM kqz_files k JOIN kqz_ids i ON i.kind = 'file' AND "
                 "i.uid = k.uid JOIN library_files l ON l.id = i.local WHERE k.deleted = 0")))
            out.append(QStringLiteral("X %1 in %2 %3").arg(r.value("uid").toString(), r.value("folder_uid").toString(),
                                                           r.value("name").toString()));
        // Neither the hash nor the queries without ORDER BY give a stable order.
        std::sort(out.begin(), out.end());
        return out;
    }

    void checkAll(const QString& context) {
        SCOPED_TRACE(context.toStdString());
        // Device 0 is the yardstick: when the two others equal it, all three agree.
        for (const char* table : {"kqz_folders", "kqz_books", "kqz_files", "kqz_paras", "kqz_suggestions"}) {
            const auto first = syncedRows(0, QString::fromLatin1(table));
            for (int i = 1; i < 3; ++i)
                EXPECT_EQ(syncedRows(i, QString::fromLatin1(table)), first) << table << " differs on " << i;
        }
        const QStringList tree = syncedTree(0);
        for (int i = 1; i < 3; ++i)
            EXPECT_EQ(syncedTree(i), tree) << "library differs on " << i;

        // Translations: one of the edited texts, the others open as suggestions; nothing lost.
        activate(0);
        // A paragraph can have several rows, each with a text and the base it was edited from. A
        // text that is the base of another edit has been replaced knowingly and needs no trace.
        // Reading device 0 is enough, as the tables were compared above. The separator \x1f keeps
        // uid and text apart in the joined key.
        QHash<QString, QStringList> texts;
        QSet<QString> bases;
        for (const auto& r : sql().query(QStringLiteral("SELECT uid, text, base FROM kqz_paras"))) {
            texts[r.value("uid").toString()].append(r.value("text").toString());
            bases.insert(r.value("uid").toString() + u'\x1f' + r.value("base").toString());
        }
        for (int i = 0; i < 3; ++i) {
            activate(i);
            for (auto it = texts.begin(); it != texts.end(); ++it) {
                const auto local = KqzBridge::localOf(database(), QStringLiteral("para"), it.key());
                // The paragraph has no local counterpart on this device, so there is no note to
                // compare.
                if (!local) continue;
                const QString cur = ParagraphExtrasService::instance().userNoteOf(local->toLongLong());
                // Say P and Q were both edited from X. If P is shown, Q has to be an open
                // suggestion, while X is passed over as a base.
                for (const QString& t : it.value()) {
                    if (t == cur || bases.contains(it.key() + u'\x1f' + t)) continue;
                    EXPECT_TRUE(sql().queryOne(QStringLiteral("SELECT 1 FROM kqz_suggestions WHERE uid = ? AND text = ? "
                                                              "AND status = 'open'"), {it.key(), t}))
                        << "device " << i << " lost " << t.toStdString();
                }
            }
            // What reconcile wrote must not look like a local edit, or the devices would answer
            // each other's changes without end.
            EXPECT_EQ(scan(i), 0) << "a scan right after the pass finds nothing on " << i;
        }

        for (const Device& d : devices) {
            // Looks at the files from outside, so the sqlite3 and unzip tools have to be
            // installed. foreign_key_check prints a line for each violation and nothing otherwise,
            // so the expected output is just the "ok" of integrity_check.
            QProcess p;
            p.start(QStringLiteral("sqlite3"), {d.dbPath(), QStringLiteral("PRAGMA integrity_check; PRAGMA foreign_key_check;")});
            ASSERT_TRUE(p.waitForFinished(30000));
            EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("ok")) << d.devId.toStdString();
            for (const QString& pkg : QDir(d.pkgDir()).entryList(QDir::Files)) {
                QProcess unzip;
                // The option t tests the archive's contents without unpacking them; exit code 0
                // means neither error nor warning.
                unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tqq"), d.pkgDir() + u'/' + pkg});
                ASSERT_TRUE(unzip.waitForFinished(30000));
                EXPECT_EQ(unzip.exitCode(), 0) << pkg.toStdString();
            }
        }
    }

    QString base;
    QList<Device> devices;
    // Starts from Qt's fixed default seed; the random test sets its own seed before the first
    // draw.
    QRandomGenerator rng;
};

TEST_P(KqzConvergence, ThreeDevicesAgreeAfterRandomEdits) {
    // The parameters 0, 1 and 2 give the seeds 17, 7936 and 15855. The seed is printed and traced,
    // so a failure tells which run it was.
    const quint32 seed = quint32(GetParam()) * 7919u + 17u;
    rng.seed(seed);
    std::cout << "[CONVERGE] seed=" << seed << std::endl;
    SCOPED_TRACE(seed);

    // Device A designates a folder with a sub-folder, a book with paragraphs and a file.
    activate(0);
    // 'shared' lies directly under root and is the folder that gets designated. The book goes into
    // its child 'sub', so the designation has to cover more than the folder's own content.
    sql().exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en, order_index, kind) VALUES "
                              "('shared', 'root', '공유', 'Shared|One', 1, 'library'), ('sub', 'shared', '하위', 'Sub', 0, "
                              "'library')"));
    addBook(QStringLiteral("sub"));
    {
        // The block ends the local hold on the session database before settle switches workspaces.
        auto db = sessionDatabase();
        const QString exports = base + QStringLiteral("/exports-devA");
        QDir().mkpath(exports);
        KqzBridge::designateFolder(*db, QStringLiteral("shared"),
                                   [db, exports](qint64 id) { return BookPackageService::exportBookBlocking(*db, id, exports); },
                                   devices[0].filesDir(), QStringLiteral("devA"), devices[0].pkgDir());
    }
    // All six directions between three devices, so each one also receives straight from both
    // others.
    QList<std::pair<int, int>> pairs = {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {0, 2}, {2, 0}};
    settle(pairs);
    checkAll(QStringLiteral("after the first designation"));

    for (int step = 0; step < 4; ++step) {
        // No exchange happens between these edits, so renames, moves and removals of the same
        // folder on different devices first meet in settle.
        for (int e = 0; e < 6; ++e)
            randomEdit(rng.bounded(3));
        // The same paragraph edited on two devices before they meet.
        if (const auto uid = editTranslation(rng.bounded(3), std::nullopt)) editTranslation(rng.bounded(3), uid);
        // Exchanges in an order of their own each time.
        std::shuffle(pairs.begin(), pairs.end(), std::mt19937(seed + step));
        // The checks need a state in which nothing moves any more, so they come after the exchange
        // has settled and not after a fixed number of rounds.
        settle(pairs);
        checkAll(QStringLiteral("after step %1").arg(step));
    }
    // checkAll leaves the last device active, so device 0 is chosen again before counting.
    activate(0);
    const auto n = [&](const char* q) { return sql().scalar(QString::fromLatin1(q)).toInt(); };
    std::cout << "[CONVERGE] seed=" << seed << " folders=" << n("SELECT COUNT(*) FROM kqz_folders WHERE deleted = 0")
              << " removed=" << n("SELECT COUNT(*) FROM kqz_folders WHERE deleted <> 0")
              << " books=" << n("SELECT COUNT(*) FROM kqz_books WHERE deleted = 0")
              << " files=" << n("SELECT COUNT(*) FROM kqz_files WHERE deleted = 0")
              << " translations=" << n("SELECT COUNT(*) FROM kqz_paras")
              << " suggestions=" << n("SELECT COUNT(*) FROM kqz_suggestions WHERE status = 'open'") << std::endl;
    // The set-up made a single book, so more than one live row proves that books added by random
    // edits were recorded as well.
    EXPECT_GT(n("SELECT COUNT(*) FROM kqz_books WHERE deleted = 0"), 1) << "the edits reached the other devices";
}

// The late importer: A goes X -> Y -> W before C imports the package written at X.
using KqzLateImporter = KqzConvergence;

// The note says X when the folder is designated and changes twice before device 2 hears of it. An
// import must not bring X back over W. X and Y must not turn into suggestions either, since each
// was replaced in turn on the same device. The fixture's parameter is not read, so the test can be
// a plain TEST_F and runs once.
TEST_F(KqzLateImporter, ShowsTheNewestTextNotTheOldPackage) {
    activate(0);
    sql().exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en, order_index, kind) VALUES "
                              "('shared', 'root', '공유', 'Shared', 1, 'library')"));
    const qint64 b = addBook(QStringLiteral("shared"));
    const qint64 para = sql().scalar(QStringLiteral("SELECT MIN(id) FROM paragraphs WHERE book_id = ?"), {b}).toLongLong();
    // Gives the paragraph its shared id before the first note is set, so X, Y and W are all
    // written to a paragraph that has a uid.
    KqzBridge::ensureBookIds(database(), b);
    ParagraphExtrasService::instance().setUserNote(para, QStringLiteral("X"));
    {
        auto db = sessionDatabase();
        const QString exports = base + QStringLiteral("/exports-devA");
        QDir().mkpath(exports);
        KqzBridge::designateFolder(*db, QStringLiteral("shared"),
                                   [db, exports](qint64 id) { return BookPackageService::exportBookBlocking(*db, id, exports); },
                                   std::nullopt, QStringLiteral("devA"), devices[0].pkgDir());
    }
    const QString uid = *KqzBridge::uidOf(database(), QStringLiteral("para"), para);
    ParagraphExtrasService::instance().setUserNote(para, QStringLiteral("Y"));
    ParagraphExtrasService::instance().setUserNote(para, QStringLiteral("W"));
    // Only devices 0 and 2 exchange. Device 1 scans and reconciles but receives nothing, so
    // checkAll, which compares all three, would not fit here.
    settle({{0, 2}, {2, 0}});
    activate(2);
    const auto local = KqzBridge::localOf(database(), QStringLiteral("para"), uid);
    // Without a local paragraph the book never arrived, and the checks below would have nothing to
    // look at.
    ASSERT_TRUE(local);
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(local->toLongLong()), QStringLiteral("W"));
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE uid = ? AND status = 'open'"), {uid}).toInt(), 0);
}

// Runs the random test once for each value.
INSTANTIATE_TEST_SUITE_P(Seeds, KqzConvergence, ::testing::Values(0, 1, 2));

} // namespace
} // namespace zelvora::test

