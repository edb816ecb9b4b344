/*
 * Runs batches of scripted operations against the live library and sync service, driven by files
 * in a private folder named by an environment variable. install() writes a fresh token there and
 * registers a poll; poll() takes the command file, checks its token, runs the operations in order
 * and writes a state file with a log, extra results and a snapshot of the library. _run() hands an
 * operation to one group of handlers after another until one claims it. Handlers leave their
 * results in the shared _extra object, which poll() empties per batch. Without a successful
 * install() the token is empty and poll() does nothing.
 */
#include "services/sync/dev_harness/dev_harness.h"

#include "models/app_database.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "platform/standard_folders.h"
#include "services/packages/book_opkg_service.h"
#include "services/packages/book_package_service.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/store/sync_store.h"
#include "services/sync/sync_service.h"
#include "services/sync/win_tier.h"
#include "services/sync/xid/xid.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/kill_point.h"
#include "util/state_error.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <unordered_map>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvora {

namespace {

using Json = DevHarness::Json;

// The tier's suffix goes between stem and extension, so builds with different suffixes can share a
// folder without reading each other's files.
QString harnessFile(const QString& dir, const char* stem, const char* ext) {
    return QDir(dir).filePath(QString::fromLatin1(stem) + winTierFileSuffix() + QString::fromLatin1(ext));
}

QString qs(const Json& j) {
    // Anything that is not a string gives an empty text instead of the exception get() would
    // throw.
    return j.is_string() ? QString::fromStdString(j.get<std::string>()) : QString();
}

// An absolute path as given; a relative one inside the documents folder, else none.
std::optional<QString> packagePath(const QString& given) {
    if (given.startsWith(QLatin1Char('/'))) return given;
    // The documents folder is resolved as well, because the prefix test below compares resolved
    // paths and a link in the folder's own path would make it fail.
    const QString docs = QFileInfo(StandardFolders::documents()).canonicalFilePath();
    if (docs.isEmpty() || given.isEmpty()) return std::nullopt;
    // Resolving removes ".." steps and follows links before the test, so "../x" is judged by where
    // it really leads. A file that does not exist resolves to an empty path and gives none.
    const QString canonical = QFileInfo(QDir(docs).filePath(given)).canonicalFilePath();
    // The added slash keeps a sibling out: with the folder /home/docs, the path /home/docs2/a
    // would pass a bare prefix test.
    if (canonical.isEmpty() || !canonical.startsWith(docs + QLatin1Char('/'))) return std::nullopt;
    return canonical;
}

QString stepTitle(const QString& path) {
    return path.split(QLatin1Char('/')).last();
}

// "A/B/C" gives "A/B", and a path of one step gives an empty text. _folder() finds nothing for an
// empty path, so callers check for a slash first.
QString parentPath(const QString& path) {
    QStringList steps = path.split(QLatin1Char('/'));
    steps.removeLast();
    return steps.join(QLatin1Char('/'));
}

} // namespace

// --- files ---

std::optional<QString> DevHarness::_dir() {
    const QString named = qEnvironmentVariable(kFolderVariable);
    if (named.isEmpty()) return std::nullopt;
    struct stat st {};
    const QByteArray native = QFile::encodeName(named);
    // lstat: a link could point the harness anywhere.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    // The folder must belong to the effective user and have exactly mode 0700; the mask includes
    // the setuid, setgid and sticky bits, so those must be clear too.
    if (st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) return std::nullopt;
    return QFileInfo(named).absoluteFilePath();
}

QString DevHarness::commandPath(const QString& dir) {
    return harnessFile(dir, "QRV_DEVCMD", ".json");
}
QString DevHarness::progressPath(const QString& dir) {
    return harnessFile(dir, "QRV_DEVPROGRESS", ".json");
}
QString DevHarness::statePath(const QString& dir) {
    return harnessFile(dir, "QRV_DEVSTATE", ".json");
}
QString DevHarness::tokenPath(const QString& dir) {
    return harnessFile(dir, "QRV_DEVTOKEN", ".txt");
}

// Writes to a neighbouring ".part" file and renames it over the target. The rename replaces the
// name in one step, so a reader polling the target sees the old content or the new one, not a
// half-written file. Throws StateError on failure.
void DevHarness::_writePrivate(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".part";
    // O_NOFOLLOW refuses a link planted under the temporary name. The mode given here applies only
    // when open() creates the file, which is why fchmod sets it again for one that was already
    // there.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw StateError(QStringLiteral("cannot write ") + path);
    qsizetype written = 0;
    while (written < bytes.size()) {
        // write() may take fewer bytes than offered, so the loop continues from what was written:
        // of 10 bytes with 4 taken, the next call offers the remaining 6.
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.constData());
            throw StateError(QStringLiteral("cannot write ") + path);
        }
        written += n;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    // Stopping the process here leaves a complete ".part" file and an untouched target, the
    // leftover install() removes.
    killPoint("harness.file");
    if (::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        throw StateError(QStringLiteral("cannot write ") + path);
    }
}

// Returns false, with no poll registered, when the folder is absent or unsuitable or the token
// cannot be written.
bool DevHarness::install() {
    const std::optional<QString> dir = _dir();
    if (!dir) return false;
    // A write that a killed run left half made.
    for (const QString& path : {commandPath(*dir), progressPath(*dir), statePath(*dir), tokenPath(*dir)}) QFile::remove(path + QStringLiteral(".part"));
    // 24 random bytes are filled as six 32-bit words and become 48 hex digits. The buffer size has
    // to stay a multiple of four for the fill to cover it.
    QByteArray raw(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
    _token = QString::fromLatin1(raw.toHex());
    try {
        _writePrivate(tokenPath(*dir), _token.toLatin1());
    } catch (const std::exception& e) {
        debugLog("DEVH", QStringLiteral("no token: ") + QString::fromUtf8(e.what()));
        // An empty token is the off switch that poll() tests, so a token that could not be handed
        // over must not stay set.
        _token.clear();
        return false;
    }
    SyncService::setHarnessPoll([] {
        SyncService& sync = syncService();
        // Answers none on success and "off" when there is no session database, no package folder,
        // or the service refuses; the answer ends up as the operation's error text.
        Designate designate = [](QString folderId, QString title) -> QCoro::Task<std::optional<QString>> {
            Q_UNUSED(title);
            const QString off = QString::fromLatin1("off");
            SyncService& service = syncService();
            if (!hasSessionDatabase() || !service.kqzPkgDir()) co_return off;
            bool refused = false;
            try {
                co_await service.folderDesignate(QStringList() << folderId);
            } catch (const StateError&) {
                refused = true;
            }
            if (refused) co_return off;
            co_return std::nullopt;
        };
        Bump bump = [&sync] { sync.bumpLibrarySync(); };
        Sync once = []() -> QCoro::Task<> {
            SyncService& service = syncService();
            // Gives a running round up to 40 waits of 500 ms, about 20 seconds, to finish. After
            // that the refresh is asked for whether or not the round has ended.
            for (int i = 0; i < 40 && (service.syncing() || !service.roundKind().isEmpty()); ++i)
                co_await sleepFor(std::chrono::milliseconds(500));
            co_await syncService().refreshOnce();
        };
        // The callbacks are passed as parameters and not captured, so they live in the coroutine
        // frame for as long as the batch runs. An exception leaving poll() ends the batch and is
        // logged here, since the task is not awaited.
        auto task = [](Designate d, Bump b, Sync s) -> QCoro::Task<> {
            try {
                co_await DevHarness::poll(std::move(d), std::move(b), std::move(s));
            } catch (const std::exception& e) {
                debugLog("DEVH", QStringLiteral("batch ended: ") + QString::fromUtf8(e.what()));
            }
        }(std::move(designate), std::move(bump), std::move(once));
        Q_UNUSED(task);
    });
    debugLog("DEVH", QStringLiteral("ready: dir=") + *dir);
    return true;
}

// --- queries and addressing ---

QList<QVariantMap> DevHarness::_q(const QString& sql, const QVariantList& args) {
    return database().sql().query(sql, args);
}

void DevHarness::_x(const QString& sql, const QVariantList& args) {
    database().sql().exec(sql, args);
}

// Walks from the library root one title at a time, so "A/B" looks for A under the root and then
// for B under A. Either language's title matches. Among siblings with the same title the first in
// display order wins, and a missing step gives none.
std::optional<QString> DevHarness::_folder(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    QString current = LibraryTreeRepository::rootId;
    for (const QString& step : path.split(QLatin1Char('/'))) {
        const auto rows = _q(QStringLiteral("SELECT id FROM library_nodes WHERE parent_id = ? AND (title_ko = ? OR title_en = ?) "
                                            "ORDER BY order_index, rowid LIMIT 1"),
                             {current, step, step});
        if (rows.isEmpty()) return std::nullopt;
        current = rows.first().value(QStringLiteral("id")).toString();
    }
    return current;
}

// For operations that cannot go on without the folder: the StateError carries the path and becomes
// that operation's error in the log.
QString DevHarness::_need(const QString& path) {
    if (std::optional<QString> id = _folder(path)) return *id;
    throw StateError(QStringLiteral("no folder ") + path);
}

std::optional<qint64> DevHarness::_bookId(const QString& title) {
    // Titles need not be unique; the highest id wins, so a book just added by a batch is found
    // before an older one of the same title.
    const auto rows = _q(QStringLiteral("SELECT id FROM books WHERE title_ko = ? OR title_en = ? ORDER BY id DESC LIMIT 1"), {title, title});
    if (rows.isEmpty()) return std::nullopt;
    return rows.first().value(QStringLiteral("id")).toLongLong();
}

// A missing folder throws, while a missing file in an existing folder gives none and leaves the
// message to the caller.
std::optional<QString> DevHarness::_fileId(const QString& folderPath, const QString& name) {
    const QString folder = _need(folderPath);
    const auto rows = _q(QStringLiteral("SELECT id FROM library_files WHERE node_id = ? AND name = ? ORDER BY order_index, rowid LIMIT 1"),
                         {folder, name});
    if (rows.isEmpty()) return std::nullopt;
    return rows.first().value(QStringLiteral("id")).toString();
}

// A reference is either a place, written "#3", or a paragraph number compared as text. Throws when
// the book is missing or nothing matches.
qint64 DevHarness::_paraId(const QString& book, const QString& ref) {
    const std::optional<qint64> bookId = _bookId(book);
    if (!bookId) throw StateError(QStringLiteral("no book ") + book);
    const auto rows = _q(QStringLiteral("SELECT id, number FROM paragraphs WHERE book_id = ? ORDER BY chapter_id, order_index, id"), {*bookId});
    if (ref.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const qint64 place = ref.mid(1).trimmed().toLongLong(&ok);
        if (!ok) throw std::invalid_argument(("FormatException: invalid number " + ref.mid(1)).toStdString());
        // Places count from 1, so "#3" is index 2. Zero and negative places are raised to 1 and
        // mean the first paragraph; a place past the end falls through to the error below.
        const qint64 index = std::max<qint64>(place, 1) - 1;
        if (index < rows.size()) return rows.at(index).value(QStringLiteral("id")).toLongLong();
    } else {
        // Both sides are trimmed and compared as text. When a number occurs more than once, the
        // first in chapter order is taken.
        const QString wanted = ref.trimmed();
        for (const QVariantMap& row : rows)
            if (row.value(QStringLiteral("number")).toString().trimmed() == wanted) return row.value(QStringLiteral("id")).toLongLong();
    }
    throw StateError(QStringLiteral("no paragraph ") + ref);
}

QString DevHarness::_bodyKo(qint64 paragraphId) {
    const auto rows = _q(QStringLiteral("SELECT body_ko FROM paragraphs WHERE id = ?"), {paragraphId});
    return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("body_ko")).toString();
}

// A missing or null member gives an empty text, and a value that is not a string gives its JSON
// form: 5 becomes "5" and true becomes "true".
QString DevHarness::argText(const Json& op, const char* key) {
    const auto it = op.find(key);
    if (it == op.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// --- snapshot ---

namespace {

// The rows of one statement on the connection's own handle, each column as UTF-8 (null as none):
// the snapshot reads tens of thousands of rows and keeps them as the JSON texts they become.
void eachSnapshotRow(Database& sql, const char* query, const std::function<void(sqlite3_stmt*)>& row) {
    // Held until the statement is finalized, so row callbacks run under the connection's lock and
    // should do no more than read their statement.
    std::unique_lock lock(sql.mutex());
    sqlite3* handle = sql.rawHandle();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(handle, query, -1, &st, nullptr) != SQLITE_OK) {
        // The message is copied before the finalize call, since a later call on the handle may
        // replace it.
        const QString message = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_finalize(st);
        throw StateError(message);
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw StateError(QString::fromUtf8(sqlite3_errmsg(handle)));
}

// Through the column's value: each sqlite3_column_* call takes the connection's lock again, and
// the snapshot reads some 40,000 cells.
std::string columnText(sqlite3_stmt* st, int i) {
    sqlite3_value* value = sqlite3_column_value(st, i);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    // The length comes from SQLite and not from a search for the terminator, so a text with an
    // embedded zero byte keeps its full length. A null cell gives an empty text.
    return text ? std::string(text, size_t(sqlite3_value_bytes(value))) : std::string();
}

// Every id the snapshot meets (a folder's, a parent's, the node a book or file is linked to, a
// synced root's) has one place, found by hashing the id once per row; the tree is then walked by
// index. A place's lists are built as the JSON they become and moved into the only node that lists
// them; a folder listed twice (a root inside another root, a cycle) copies them for all but its last.
struct SnapshotPlace {
    // Set once a library_nodes row with this id has been read. A place known only as someone's
    // parent or link target keeps it false and is shown with a null name.
    bool folder = false;
    std::string title;
    std::optional<std::string> parent;
    Json books;
    Json files;
    std::vector<int> children;
    // Showings still to come. snapshot() counts them up before building anything, and show()
    // counts them down.
    int listings = 0;
};

class SnapshotPlaces {
  public:
    int at(std::string id) {
        // The size before insertion is the index a new id would get; for a known id that number is
        // dropped and the stored index returned.
        const auto [it, added] = _index.try_emplace(std::move(id), int(_places.size()));
        if (added) _places.emplace_back();
        return it->second;
    }
    int at(sqlite3_stmt* st, int column) { return at(columnText(st, column)); }
    // The reference holds until at() adds a place, which may move the whole vector. Keep indices
    // across calls to at() and not references.
    SnapshotPlace& operator[](int i) { return _places[size_t(i)]; }
    // The place's books and files as one showing of it has them: arrays even when nothing was linked.
    std::pair<Json, Json> show(int i) {
        SnapshotPlace& place = _places[size_t(i)];
        // Must run once per counted listing. With a count of 2, the first call copies the lists
        // and the second moves them out, leaving nothing for a further one.
        const bool last = --place.listings <= 0;
        const auto list = [last](Json& held) {
            if (held.is_null()) return Json::array();
            // Parentheses matter: braces around a JSON value can build an array holding it instead
            // of a copy.
            return last ? std::move(held) : Json(held);
        };
        return {list(place.books), list(place.files)};
    }

  private:
    std::unordered_map<std::string, int> _index;
    std::vector<SnapshotPlace> _places;
};

// Deep enough for any real tree; a cycle written straight into the table must not recurse for ever.
constexpr int kSnapshotDepth = 256;

} // namespace

// Reads the tables first, then counts how often each place will be shown, and only then builds the
// tree. The counting depends on complete child lists, and the building depends on the counts.
Json DevHarness::snapshot(AppDatabase& db) {
    // Comes before the queries on the kqz_ tables, because eachSnapshotRow() throws for a
    // statement that does not compile.
    KqzBridge::install(db);
    Database& sql = db.sql();
    SnapshotPlaces places;
    std::vector<int> roots;
    // A root is a folder row with an empty parent that is not deleted. The inner join leaves out a
    // row without a local id.
    eachSnapshotRow(sql,
                    "SELECT i.local FROM kqz_folders f JOIN kqz_ids i ON i.kind = 'folder' AND i.uid = f.uid "
                    "WHERE f.parent_uid = '' AND f.deleted = 0 ORDER BY f.ord, f.rowid",
                    [&](sqlite3_stmt* st) { roots.push_back(places.at(st, 0)); });
    // Sorting by title fixes the order of every child list, so it does not depend on the order the
    // rows were stored in.
    eachSnapshotRow(sql, "SELECT id, title_ko, parent_id FROM library_nodes ORDER BY title_ko", [&](sqlite3_stmt* st) {
        const int id = places.at(st, 0);
        // The first row of an id names the folder; a key left null can have more rows, each a child.
        const bool first = !places[id].folder;
        if (first) {
            places[id].folder = true;
            places[id].title = columnText(st, 1);
        }
        if (sqlite3_column_type(st, 2) != SQLITE_NULL) {
            std::string parent = columnText(st, 2);
            // A child can sort before its parent. Asking for the parent's place creates it if
            // needed, and its own row fills in the title later.
            const int above = places.at(parent);
            if (first) places[id].parent = std::move(parent);
            places[above].children.push_back(id);
        }
    });
    const auto listInto = [&](Json SnapshotPlace::*list, sqlite3_stmt* st) {
        const int at = places.at(st, 0);
        (places[at].*list).push_back(columnText(st, 1));
    };
    eachSnapshotRow(sql, "SELECT l.node_id, b.title_ko FROM library_book_links l JOIN books b ON b.id = l.book_id ORDER BY b.title_ko",
                    [&](sqlite3_stmt* st) { listInto(&SnapshotPlace::books, st); });
    eachSnapshotRow(sql, "SELECT node_id, name FROM library_files ORDER BY name", [&](sqlite3_stmt* st) { listInto(&SnapshotPlace::files, st); });
    // Taken even when no row mentions the trash, so the output has its section in any case.
    const int trash = places.at(LibraryTreeRepository::trashId.toStdString());

    // How often each place's lists are shown, so that the last showing can take them.
    std::function<void(int, int)> count = [&](int i, int depth) {
        ++places[i].listings;
        // The walk has to match the one in tree() exactly, with the same start, children and depth
        // limit. Counting too few would empty a list before its last showing.
        if (depth < kSnapshotDepth)
            for (const int child : places[i].children) count(child, depth + 1);
    };
    for (const int root : roots) count(root, 0);
    // The trash section shows these lists once more, apart from any showing inside the tree.
    ++places[trash].listings;

    std::function<Json(int, int)> tree = [&](int i, int depth) -> Json {
        Json node = Json::object();
        // Room for the five members first: a growing ordered map copies what it holds, lists and
        // subtrees included, since its keys are const.
        node.get_ref<Json::object_t&>().reserve(5);
        // Holding a reference is fine during the walk, because no new place is added while the
        // tree is built.
        const SnapshotPlace& place = places[i];
        node["name"] = place.folder ? Json(place.title) : Json(nullptr);
        node["parent"] = place.parent ? Json(*place.parent) : Json(nullptr);
        auto [books, files] = places.show(i);
        node["books"] = std::move(books);
        node["files"] = std::move(files);
        Json kids = Json::array();
        // A folder at the depth limit is still shown with its books and files, but with an empty
        // folder list.
        if (depth < kSnapshotDepth) {
            kids.get_ref<Json::array_t&>().reserve(place.children.size());
            for (const int child : place.children) kids.push_back(tree(child, depth + 1));
        }
        node["folders"] = std::move(kids);
        return node;
    };
    Json out = Json::object();
    // As for a node: without the room, adding "trash" and "rows" would copy the whole tree twice.
    out.get_ref<Json::object_t&>().reserve(3);
    Json rootList = Json::array();
    rootList.get_ref<Json::array_t&>().reserve(roots.size());
    for (const int root : roots) rootList.push_back(tree(root, 0));
    out["roots"] = std::move(rootList);
    Json trashFolders = Json::array();
    // Trashed folders appear by title alone; their contents are not walked.
    for (const int id : places[trash].children) trashFolders.push_back(places[id].title);
    auto [trashBooks, trashFiles] = places.show(trash);
    out["trash"] = Json{{"books", std::move(trashBooks)}, {"files", std::move(trashFiles)}, {"folders", std::move(trashFolders)}};
    // Expects two columns, the group and its count. The key decides how the group is read: "kind"
    // as text, anything else as the integer "deleted" flag.
    auto counts = [&](const char* query, const char* key) {
        Json list = Json::array();
        const bool byKind = std::string(key) == "kind";
        eachSnapshotRow(sql, query, [&](sqlite3_stmt* st) {
            Json entry = Json::object();
            if (byKind) entry["kind"] = columnText(st, 0);
            else entry["deleted"] = sqlite3_column_int64(st, 0);
            entry["n"] = sqlite3_column_int64(st, 1);
            list.push_back(std::move(entry));
        });
        return list;
    };
    Json rows = Json::object();
    rows["folders"] = counts("SELECT deleted, COUNT(*) FROM kqz_folders GROUP BY deleted ORDER BY deleted", "deleted");
    rows["books"] = counts("SELECT deleted, COUNT(*) FROM kqz_books GROUP BY deleted ORDER BY deleted", "deleted");
    rows["files"] = counts("SELECT deleted, COUNT(*) FROM kqz_files GROUP BY deleted ORDER BY deleted", "deleted");
    // The table may not exist yet; then the list is empty instead of the query failing.
    rows["missing"] = sql.tableExists(QStringLiteral("sync_files_missing"))
                          ? counts("SELECT kind, COUNT(*) FROM sync_files_missing GROUP BY kind ORDER BY kind", "kind")
                          : Json::array();
    out["rows"] = std::move(rows);
    return out;
}

// --- the batch ---

QCoro::Task<> DevHarness::poll(Designate onDesignate, Bump onBump, Sync onSync) {
    // A batch suspends at its awaits, so the poll can fire again in the meantime; the second call
    // leaves at once. Nothing between this test and setting the flag suspends.
    if (_busy) co_return;
    const std::optional<QString> dir = _dir();
    if (!dir || _token.isEmpty()) co_return;
    const QString commandFile = commandPath(*dir);
    if (!QFileInfo::exists(commandFile)) co_return;
    _busy = true;
    struct Release {
        // Clears the flag however the coroutine ends, by an early return or an exception.
        // Otherwise one failed batch would block the later ones.
        ~Release() { DevHarness::_busy = false; }
    } release;
    QByteArray bytes;
    {
        QFile file(commandFile);
        // At most 4 MiB: a command never needs more, and a huge file must not fill the memory.
        if (file.open(QIODevice::ReadOnly)) bytes = file.read(4 * 1024 * 1024);
    }
    // The last argument turns off parse exceptions. Broken or cut-off JSON is marked as discarded
    // and replaced by an empty object, which then fails the check for the magic text.
    Json command = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (command.is_discarded() || !command.is_object()) command = Json::object();
    // Removed before anything runs, so the same command is not picked up again by the next poll.
    // If it cannot be removed, the batch does not start.
    if (!QFile::remove(commandFile)) throw StateError(QStringLiteral("cannot delete ") + commandFile);
    const auto magic = command.find("magic");
    const auto token = command.find("token");
    if (magic == command.end() || !magic->is_string() || qs(*magic) != kMagic) co_return;
    // The token is drawn anew by install(), so a command written for an earlier run does not
    // match. A rejected command leaves no state file.
    if (token == command.end() || !token->is_string() || qs(*token) != _token) co_return;
    const Json id = command.contains("id") ? command["id"] : Json(nullptr);
    // Missing or null operations count as an empty list, and such a command still produces a state
    // file with the snapshot.
    Json ops = command.contains("ops") && command["ops"].is_array() ? command["ops"] : Json::array();
    if (command.contains("ops") && !command["ops"].is_null() && !command["ops"].is_array())
        throw StateError(QStringLiteral("ops is not a list"));
    // Emptied here so that results of an earlier batch do not show up in this one's state.
    _extra = Json::object();
    Json log = Json::array();
    int done = 0;
    for (const Json& op : ops) {
        if (!op.is_object()) throw StateError(QStringLiteral("operation is not an object"));
        QElapsedTimer watch;
        watch.start();
        const Json opName = op.contains("op") ? op["op"] : Json(nullptr);
        // Progress is a convenience for whoever watches the batch, so failing to write it does not
        // stop the operation.
        try {
            Json progress{{"id", id}, {"op", opName}, {"at", isoLocalNow().toStdString()}, {"done", done}};
            _writePrivate(progressPath(*dir), QByteArray::fromStdString(progress.dump()));
        } catch (const std::exception&) {
        }
        std::optional<QString> error;
        try {
            // An error is kept as text and logged with its operation, and the batch goes on with
            // the next one. A StateError gets a "Bad state: " prefix, while an error returned by a
            // handler is logged as it stands.
            error = co_await _run(op, onDesignate, onSync);
        } catch (const StateError& e) {
            error = QStringLiteral("Bad state: ") + e.message();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        // Several operations change the tables by direct SQL, behind the repository's back, so it
        // is reloaded after each operation, failed ones included.
        LibraryTreeRepository::instance().reload();
        if (onBump) onBump();
        Json entry{{"op", opName}, {"ok", !error.has_value()}};
        if (error) entry["err"] = error->toStdString();
        // Measured from before the progress file was written, so it also covers the reload and the
        // bump.
        entry["ms"] = watch.elapsed();
        log.push_back(std::move(entry));
        ++done;
    }
    // The state file is written after the last operation, so its new content marks the end of the
    // batch; the id copied from the command tells which batch it was. The snapshot shows the
    // library as all operations left it.
    Json state{{"id", id}, {"at", isoLocalNow().toStdString()}, {"log", std::move(log)}, {"extra", _extra},
               {"state", snapshot(database())}};
    _writePrivate(statePath(*dir), QByteArray::fromStdString(state.dump(1)));
}

// The operation is taken by value because the coroutine suspends, and its own copy lasts until it
// ends. The result is none for success or the error text. A handler group reports through the
// handled flag whether the name was its own.
QCoro::Task<std::optional<QString>> DevHarness::_run(Json op, Designate onDesignate, Sync onSync) {
    const QString name = argText(op, "op");
    bool handled = false;
    std::optional<QString> result = co_await _runLibrary(name, op, onDesignate, handled);
    if (handled) co_return result;
    result = _runParagraph(name, op, handled);
    if (handled) co_return result;
    result = co_await _runServices(name, op, &handled);
    if (handled) co_return result;
    SyncService& sync = syncService();
    if (name == QLatin1String("sync")) {
        if (onSync) co_await onSync();
        co_return std::nullopt;
    }
    if (name == QLatin1String("wait")) {
        qint64 ms = 1000;
        const auto it = op.find("ms");
        if (it != op.end() && !it->is_null()) {
            if (!it->is_number()) co_return QStringLiteral("wait: ms is not a number");
            // A fraction is cut off, so 1500.7 waits 1500 ms. The clamp below turns negative
            // values into no wait and limits the rest to one hour.
            ms = it->is_number_float() ? qint64(it->get<double>()) : it->get<qint64>();
        }
        co_await sleepFor(std::chrono::milliseconds(std::clamp<qint64>(ms, 0, 3600000)));
        co_return std::nullopt;
    }
    if (name == QLatin1String("setId")) {
        appSettings().setUserId(argText(op, "id"));
        co_return std::nullopt;
    }
    if (name == QLatin1String("syncCreate")) {
        co_await sync.createGroup(argText(op, "pass"));
        co_return std::nullopt;
    }
    if (name == QLatin1String("syncJoin")) {
        co_await sync.joinGroup(argText(op, "pass"));
        co_return std::nullopt;
    }
    if (name == QLatin1String("syncLeave")) {
        co_await sync.leave();
        co_return std::nullopt;
    }
    if (name == QLatin1String("syncApproveAll")) {
        // Works on its own list, so approving a device cannot disturb the loop by changing what
        // the service holds as pending.
        const QList<SyncPending> waiting = sync.pending();
        for (const SyncPending& p : waiting) co_await sync.approve(p.deviceId);
        co_return std::nullopt;
    }
    if (name == QLatin1String("syncInfo")) {
        Json pending = Json::array(), members = Json::array();
        for (const SyncPending& p : sync.pending()) pending.push_back((p.name + QLatin1Char('|') + p.deviceId).toStdString());
        for (const SyncMember& m : sync.members())
            members.push_back((m.name + QLatin1Char('|') + m.platform + QLatin1Char('|') + m.status).toStdString());
        _extra["sync"] = Json{{"userId", appSettings().userId().toStdString()}, {"device", sync.deviceName().toStdString()},
                              {"role", sync.role().toStdString()}, {"configured", sync.configured()},
                              {"paused", sync.paused()}, {"pending", pending}, {"members", members}};
        co_return std::nullopt;
    }
    if (name == QLatin1String("xidRequest")) {
        const std::optional<QString> answer = co_await sync.xidRequest(argText(op, "partner"));
        // None is written as a JSON null, so a reader can tell it from an empty answer.
        _extra["xidRequest"] = answer ? Json(answer->toStdString()) : Json(nullptr);
        co_return std::nullopt;
    }
    if (name == QLatin1String("xidAccept")) {
        co_await sync.xidAccept(argText(op, "partner"));
        co_return std::nullopt;
    }
    if (name == QLatin1String("xidOffer")) {
        const QString path = argText(op, "path");
        // Looked up before the offer is sent, so an unknown path ends the operation without
        // contacting the partner.
        const QString folder = _need(path);
        const std::optional<QString> answer = co_await sync.xidOfferFolder(folder, stepTitle(path), argText(op, "partner"));
        _extra["xidOffer"] = answer ? Json(answer->toStdString()) : Json(nullptr);
        co_return std::nullopt;
    }
    if (name == QLatin1String("xidAnswerAll")) {
        const QString partner = argText(op, "partner");
        // The offers are copied out first, as for the pending devices, and each one is answered
        // with a yes.
        const QList<XidShare> offers = sync.xidPendingOffers(partner);
        for (const XidShare& offer : offers) co_await sync.xidAnswer(partner, offer.folderUid, true);
        co_return std::nullopt;
    }
    if (name == QLatin1String("xidSync")) {
        co_await sync.xidSyncNow();
        co_return std::nullopt;
    }
    if (name == QLatin1String("xidInfo")) {
        Json partners = Json::array(), shares = Json::array();
        for (const XidPartner& p : Xid::partners(database())) partners.push_back((p.pid + QLatin1Char('|') + p.status).toStdString());
        for (const XidShare& x : Xid::shares(database()))
            shares.push_back((x.partner + QLatin1Char('|') + x.folderUid + QLatin1Char('|') + x.title + QStringLiteral("|mine=") +
                              (x.mine ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|') + x.ownerState +
                              QLatin1Char('|') + x.recvState)
                                 .toStdString());
        _extra["xid"] = Json{{"partners", std::move(partners)}, {"shares", std::move(shares)}};
        co_return std::nullopt;
    }
    if (name == QLatin1String("glSyncOn")) {
        const auto on = op.find("on");
        // Only a literal false switches it off; a missing member or a value of another type
        // switches it on. The state read back goes into the extra results.
        if (!(on != op.end() && on->is_boolean() && !on->get<bool>())) sync.setGlossarySyncOn(true);
        else sync.setGlossarySyncOn(false);
        _extra["glSyncOn"] = sync.glossarySyncOn();
        co_return std::nullopt;
    }
    if (name == QLatin1String("uiLang")) {
        L10nService::instance().setLocaleByCode(argText(op, "code"));
        _extra["uiLang"] = L10nService::instance().currentCode().toStdString();
        co_return std::nullopt;
    }
    if (name == QLatin1String("pkgImport")) {
        // Relative paths are confined to the documents folder and must exist there; absolute ones
        // are passed on as given.
        const std::optional<QString> path = packagePath(argText(op, "path"));
        if (!path) co_return QStringLiteral("pkgImport: path outside the documents folder");
        BookPackageService& packages = BookPackageService::instance();
        const qint64 bookId = co_await packages.importPackage(*path);
        _extra["pkgImport"] = Json{{"bookId", bookId}, {"summary", packages.summary().toStdString()}};
        co_return std::nullopt;
    }
    if (name == QLatin1String("pkgExport")) {
        const QString title = argText(op, "book");
        const std::optional<qint64> book = _bookId(title);
        if (!book) throw StateError(QStringLiteral("no book ") + title);
        const QString file = co_await BookPackageService::instance().exportBook(*book);
        _extra["pkgExport"] = Json{{"path", file.toStdString()}, {"bytes", QFileInfo(file).size()}};
        co_return std::nullopt;
    }
    if (name == QLatin1String("opkgExport")) {
        const QString title = argText(op, "book");
        const std::optional<qint64> book = _bookId(title);
        if (!book) throw StateError(QStringLiteral("no book ") + title);
        BookOpkgService& opkg = BookOpkgService::instance();
        QString file;
        // Any kind other than "updates", a missing one included, exports the round trip.
        if (argText(op, "kind") == QLatin1String("updates")) file = co_await opkg.exportUpdates(*book);
        else file = co_await opkg.exportRoundTrip(*book);
        _extra["opkgPath"] = file.toStdString();
        co_return std::nullopt;
    }
    if (name == QLatin1String("opkgImport")) {
        const OpkgResult r = co_await BookOpkgService::instance().importOpkg(argText(op, "path"));
        _extra["opkgResult"] = Json{{"bookId", r.bookId},   {"newBook", r.newBook},           {"newSug", r.newSug},
                                    {"decided", r.decided}, {"hist", r.hist},                 {"unmatched", r.unmatched},
                                    {"from", r.from.toStdString()}, {"kind", r.kind.toStdString()}, {"title", r.title.toStdString()}};
        co_return std::nullopt;
    }
    if (name == QLatin1String("sql")) {
        const QString query = argText(op, "q").trimmed();
        // A quick test of the first word that also turns away queries starting with WITH. The
        // checks on the compiled statement follow in readOnlyQuery().
        if (!query.left(6).toUpper().startsWith(QLatin1String("SELECT"))) throw StateError(QStringLiteral("SELECT only"));
        Json result = readOnlyQuery(database().path(), query);
        // Unlike the other results, which a repeated operation overwrites, queries are collected,
        // so a batch can ask several and get the answers in order.
        if (!_extra.contains("sql")) _extra["sql"] = Json::array();
        _extra["sql"].push_back(Json{{"q", query.toStdString()}, {"rows", std::move(result)}});
        co_return std::nullopt;
    }
    // Needs no work of its own, since poll() writes the snapshot after any batch.
    if (name == QLatin1String("state")) co_return std::nullopt;
    co_return QStringLiteral("unknown op");
}

// Opens a second connection to the database file, so a query cannot write through the session's
// handle. That connection sees committed data, not a transaction still open elsewhere.
Json DevHarness::readOnlyQuery(const QString& dbPath, const QString& query) {
    // SQLite would open a new temporary database for an empty name, and the query would run
    // against nothing.
    if (dbPath.isEmpty()) throw StateError(QStringLiteral("SELECT only"));
    sqlite3* handle = nullptr;
    const QByteArray path = QFile::encodeName(dbPath);
    if (sqlite3_open_v2(path.constData(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("cannot open");
        // SQLite can hand out a handle even when opening fails, and it still has to be closed;
        // closing a null one does nothing.
        sqlite3_close(handle);
        throw StateError(message);
    }
    // Declared before the finalizer so that it is destroyed after it: sqlite3_close() refuses a
    // connection that still has a statement open.
    struct Closer {
        sqlite3* h;
        ~Closer() { sqlite3_close(h); }
    } closer{handle};
    // Waits up to five seconds for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(handle, 5000);
    sqlite3_exec(handle, "PRAGMA query_only = ON", nullptr, nullptr, nullptr);
    const QByteArray text = query.toUtf8();
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &st, &tail) != SQLITE_OK)
        throw StateError(QString::fromUtf8(sqlite3_errmsg(handle)));
    struct Finalizer {
        sqlite3_stmt* s;
        ~Finalizer() { sqlite3_finalize(s); }
    } finalizer{st};
    // A second statement after the first, or a first that writes, is refused whole.
    const QByteArray rest = tail ? QByteArray(tail).trimmed() : QByteArray();
    // Text with nothing but a comment compiles to no statement at all, hence the null test. The
    // first semicolon belongs to the statement, so "SELECT 1;;" leaves ";" and passes, while
    // "SELECT 1; SELECT 2" is refused.
    if (!st || !sqlite3_stmt_readonly(st) || !(rest.isEmpty() || rest == ";")) throw StateError(QStringLiteral("SELECT only"));
    Json rows = Json::array();
    const int columns = sqlite3_column_count(st);
    int rc = SQLITE_ROW;
    // The size is tested first, so reaching the row cap stops without another step. The code then
    // still says a row was read, which is why the check after the loop accepts that as well as a
    // finished query.
    while (rows.size() < size_t(kSqlRowCap) && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        Json row = Json::object();
        for (int i = 0; i < columns; ++i) {
            // Columns become members by name, so of two columns with the same name the later value
            // remains; an alias keeps both.
            const std::string column = sqlite3_column_name(st, i);
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER: row[column] = sqlite3_column_int64(st, i); break;
            case SQLITE_FLOAT: row[column] = sqlite3_column_double(st, i); break;
            case SQLITE_NULL: row[column] = nullptr; break;
            case SQLITE_BLOB: {
                const QByteArray blob(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
                // JSON has no binary type, and raw bytes need not be valid UTF-8, so a blob is
                // given as Base64 text.
                row[column] = blob.toBase64().toStdString();
                break;
            }
            default:
                row[column] = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i))
                                  .toStdString();
            }
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw StateError(QString::fromUtf8(sqlite3_errmsg(handle)));
    return rows;
}

// --- library tree ---

QCoro::Task<std::optional<QString>> DevHarness::_runLibrary(const QString& name, const Json& op, Designate& onDesignate, bool& handled) {
    // Assumed handled from the start, so the branches can return directly; the flag is taken back
    // only at the end, when no name matched.
    handled = true;
    LibraryTreeRepository& tree = LibraryTreeRepository::instance();
    const QString trash = LibraryTreeRepository::trashId;
    if (name == QLatin1String("addFolder")) {
        const QString path = argText(op, "path");
        const QString title = stepTitle(path);
        // A path without a slash puts the folder directly under the root. Otherwise the parent
        // must exist already, as missing steps are not created.
        const QString parent = path.contains(QLatin1Char('/')) ? _need(parentPath(path)) : LibraryTreeRepository::rootId;
        tree.createFolder(parent, title, title);
        co_return std::nullopt;
    }
    if (name == QLatin1String("renameFolder")) {
        const QString to = argText(op, "to");
        _x(QStringLiteral("UPDATE library_nodes SET title_ko = ?, title_en = ? WHERE id = ?"), {to, to, _need(argText(op, "path"))});
        co_return std::nullopt;
    }
    if (name == QLatin1String("moveFolder")) {
        // Both folders are resolved before the update, so an unknown path throws without changing
        // a row.
        const QString into = _need(argText(op, "into"));
        _x(QStringLiteral("UPDATE library_nodes SET parent_id = ? WHERE id = ?"), {into, _need(argText(op, "path"))});
        co_return std::nullopt;
    }
    if (name == QLatin1String("trashFolder")) {
        // Trashing changes the parent alone, so what the folder contains stays linked to it and
        // moves along.
        _x(QStringLiteral("UPDATE library_nodes SET parent_id = ? WHERE id = ?"), {trash, _need(argText(op, "path"))});
        co_return std::nullopt;
    }
    if (name == QLatin1String("designate")) {
        const QString path = argText(op, "path");
        const QString folder = _need(path);
        if (!onDesignate) co_return QStringLiteral("off");
        co_return co_await onDesignate(folder, stepTitle(path));
    }
    if (name == QLatin1String("addFile")) {
        const QString folder = _need(argText(op, "folder"));
        const QString fileName = argText(op, "name");
        // One plain name: a path here would write outside the private folder.
        if (!syncSafeFileName(fileName)) co_return QStringLiteral("addFile failed");
        // Removed with its content when the operation returns, so the source file exists just long
        // enough to be added.
        QTemporaryDir temp;
        if (!temp.isValid()) co_return QStringLiteral("addFile failed");
        const QString source = temp.filePath(fileName);
        // A given text is used even when it is empty. Without one the content carries the current
        // time, so files added at different moments differ.
        const auto it = op.find("text");
        const QString content = it != op.end() && !it->is_null()
                                    ? argText(op, "text")
                                    : QStringLiteral("dev ") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz000"));
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(content.toUtf8()) < 0) co_return QStringLiteral("addFile failed");
        // Closed first so that buffered bytes are on disk before the repository reads the file by
        // its path.
        file.close();
        const std::optional<LibraryFileItem> item = tree.addFileToNode(folder, source);
        if (!item) co_return QStringLiteral("addFile failed");
        co_return std::nullopt;
    }
    if (name == QLatin1String("renameFile") || name == QLatin1String("moveFile") || name == QLatin1String("trashFile")) {
        const QString fileName = argText(op, "name");
        // The three operations share this lookup: a rename changes the name, and the other two
        // change the node, to the named folder or to the trash.
        const std::optional<QString> file = _fileId(argText(op, "folder"), fileName);
        if (!file) throw StateError(QStringLiteral("no file ") + fileName);
        if (name == QLatin1String("renameFile"))
            _x(QStringLiteral("UPDATE library_files SET name = ? WHERE id = ?"), {argText(op, "to"), *file});
        else
            _x(QStringLiteral("UPDATE library_files SET node_id = ? WHERE id = ?"),
               {name == QLatin1String("moveFile") ? _need(argText(op, "into")) : trash, *file});
        co_return std::nullopt;
    }
    if (name == QLatin1String("addBook")) {
        const QString title = argText(op, "title");
        ScriptureRepository& books = ScriptureRepository::instance();
        const qint64 bookId = books.addBook(QStringLiteral("dev_") + QString::number(QDateTime::currentMSecsSinceEpoch()),
                                            QStringLiteral("user-tree"), title, title);
        // One paragraph with number 1 and order 0 gives the new book something to address, both as
        // "1" and as "#1".
        _x(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_ko, body_en, order_index) VALUES (?, '1', ?, ?, 0)"),
           {bookId, QStringLiteral("시험 문단"), QStringLiteral("test paragraph")});
        tree.linkBookToNode(bookId, _need(argText(op, "folder")));
        co_return std::nullopt;
    }
    if (name == QLatin1String("renameBook") || name == QLatin1String("moveBook") || name == QLatin1String("trashBook") ||
        name == QLatin1String("deleteBookForever")) {
        // The permanent delete names its book under "book", the other three under "title".
        const QString title = argText(op, name == QLatin1String("deleteBookForever") ? "book" : "title");
        const std::optional<qint64> book = _bookId(title);
        // Returned and not thrown, so the log shows the text without the prefix given to a
        // StateError.
        if (!book) co_return QStringLiteral("no book ") + title;
        if (name == QLatin1String("renameBook")) {
            const QString to = argText(op, "to");
            _x(QStringLiteral("UPDATE books SET title_ko = ?, title_en = ? WHERE id = ?"), {to, to, *book});
        } else if (name == QLatin1String("deleteBookForever")) {
            ScriptureRepository::instance().deleteBook(*book);
        } else {
            const QString into = name == QLatin1String("moveBook") ? _need(argText(op, "into")) : trash;
            // The update goes by book and not by link, so a book linked in several folders has all
            // its links pointed at the one target.
            _x(QStringLiteral("UPDATE library_book_links SET node_id = ? WHERE book_id = ?"), {into, *book});
        }
        co_return std::nullopt;
    }
    handled = false;
    co_return std::nullopt;
}

} // namespace zelvora
