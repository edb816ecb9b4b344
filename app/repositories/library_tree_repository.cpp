/*
 * Keeps the library tree of folders, book placements and plain files as lists in memory that
 * mirror library_nodes, library_book_links and library_files. ensureInitialized creates the
 * tables, puts the fixed folders in place and loads the lists, and the lookups then work on these
 * lists without a query. A change is checked against the loaded state, written inside
 * _writeTransaction and followed by reload(), which re-reads all three tables and emits changed().
 * Steps that must see their own writes before the commit call _loadLists, and a rollback puts the
 * earlier lists back.
 */
#include "repositories/library_tree_repository.h"

#include "db/database.h"
#include "models/app_database.h"
#include "models/workspace_schema.h"
#include "util/iso_time.h"
#include "util/path_util.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace zelvora {

// These ids are stored as row ids and in parent_id, node_id and folder_node_id, so with a changed
// string the existing rows would still point at the old folder while the next start creates a new
// one.
const QString LibraryTreeRepository::rootId = QStringLiteral("root");
const QString LibraryTreeRepository::inboxId = QStringLiteral("library-inbox");
const QString LibraryTreeRepository::projectId = QStringLiteral("library-project");
const QString LibraryTreeRepository::defaultId = QStringLiteral("library-default");
const QString LibraryTreeRepository::mindmapsId = QStringLiteral("library-mindmaps");
const QString LibraryTreeRepository::trashId = QStringLiteral("library-trash");
const QString LibraryTreeRepository::mediaId = QStringLiteral("library-media");
const QString LibraryTreeRepository::researchId = QStringLiteral("library-research");

namespace {
// ensureTables repeats this value as the column default in its SQL text, so the two have to change
// together.
constexpr qint64 kDefaultColor = 0xFF1E3A5F;
// Bounds the parent walks of repairTreeCycles, _moveFolderIn and canDropFolder, which could
// otherwise circle forever in a loop of stored parents.
constexpr int kMaxRepairSteps = 300;
// Same purpose for isPlainFolder and isWithinResearch, which answer false when the bound is
// reached.
constexpr int kMaxWalkSteps = 200;
// Sorts the trash behind its siblings. The SQL in _normalizeProtectedFolderOrder and the call in
// _ensureDefaultStructure write the same number as a literal.
constexpr qint64 kTrashOrder = 9999;

// A static inside a function is built on first use, so a setter may run before other globals are
// ready. An empty function means the real clock in newId.
std::function<qint64()>& idClock() {
    static std::function<qint64()> clock;
    return clock;
}

std::function<QString()>& myLibraryTitleSource() {
    static std::function<QString()> source;
    return source;
}

// Asked at each upkeep of the fixed folders, so a changed title reaches the default folder's row
// with the next initialisation.
QString myLibraryTitle() {
    const auto& source = myLibraryTitleSource();
    return source ? source() : QStringLiteral("My Books");
}

std::function<QString(const QString&)>& textSource() {
    static std::function<QString(const QString&)> source;
    return source;
}

// Named like the localisation service's own calls, so the key check of the tests finds the keys.
namespace texts {
// Without a source the key itself is the text, so an error is still identifiable, as in
// "locFolderGone".
QString tr(const QString& key) {
    const auto& source = textSource();
    return source ? source(key) : key;
}
// Fills named gaps: with the pair ("path", "/a/b.pdf") each "{path}" in the text becomes /a/b.pdf.
// The pairs are applied one after the other to the whole text.
QString t(const QString& key, const QList<std::pair<QString, QString>>& values) {
    QString text = tr(key);
    for (const auto& [name, value] : values)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return text;
}
} // namespace texts

// The workspace folder is the parent of the "db" folder that holds the database file; an in-memory
// or otherwise placed database has none.
QString workspaceFolderOf(const Database& db) {
    // For /w/db/x.sqlite the result is /w; for /w/x.sqlite it is empty, because the folder is not
    // called "db".
    const QString path = db.path();
    if (path.isEmpty()) return {};
    QDir dbFolder = QFileInfo(path).absoluteDir();
    // cdUp moves dbFolder itself to the parent, so the name has to be tested before it.
    if (dbFolder.dirName() != QLatin1String("db") || !dbFolder.cdUp()) return {};
    return dbFolder.absolutePath();
}

// An empty result means there is no file store: _copyIntoStore then throws, and
// _deleteUnusedStoredFiles leaves the disk alone.
QString libraryFilesFolderOf(const Database& db) {
    const QString workspace = workspaceFolderOf(db);
    return workspace.isEmpty() ? QString() : QDir(workspace).filePath(QStringLiteral("libraryFiles"));
}
} // namespace

void LibraryTreeRepository::setTextSource(std::function<QString(const QString& key)> source) {
    textSource() = std::move(source);
}

void LibraryTreeRepository::setMyLibraryTitleSource(std::function<QString()> source) {
    myLibraryTitleSource() = std::move(source);
}

LibraryTreeRepository& LibraryTreeRepository::instance() {
    static LibraryTreeRepository s;
    return s;
}

LibraryTreeRepository& libraryTreeRepository() {
    return LibraryTreeRepository::instance();
}

// Prepares the repository for an opened database. The tables have to exist before the fixed
// folders are written, and reload comes last so that the lists hold the result.
void LibraryTreeRepository::ensureInitialized() {
    AppDatabase& app = database();
    Database& db = app.sql();
    ensureTables(db);
    // Only a hold still waiting defers the touches. A second initialisation before the release
    // finds the state at deferring and writes its times at once.
    const bool defer = _touchHold == TouchHold::waiting;
    _deferTouch = defer;
    try {
        // One commit for the fixed folders' upkeep at every open, not one for each of its writes.
        db.transaction([&] { _ensureDefaultStructure(db); });
    } catch (...) {
        // The hold stays for the next initialisation; a rolled-back upkeep owes no touch.
        _deferTouch = false;
        if (defer) _heldTouch.clear();
        throw;
    }
    _deferTouch = false;
    if (defer) {
        _touchHold = TouchHold::deferring;
        // The held ids belong to this connection, and the release hands them back to it and not to
        // a database opened later.
        _heldTouchDb = app.connection();
    }
    reload();
}

// Starts the cycle none, waiting, deferring, none. Ids and connection from an earlier hold are
// dropped, so old touches cannot reach the next database.
void LibraryTreeRepository::holdFixedFolderTouch() {
    _touchHold = TouchHold::waiting;
    _heldTouch.clear();
    _heldTouchDb.reset();
}

// Ends the hold in any state and returns the owed time updates as a job. With nothing owed the
// function is empty, and since calling an empty std::function throws, the caller has to test it
// first.
std::function<void()> LibraryTreeRepository::releaseFixedFolderTouch() {
    const bool owed = _touchHold == TouchHold::deferring && !_heldTouch.isEmpty();
    _touchHold = TouchHold::none;
    // Exchanging empties the members at once, so a second release has nothing left to hand out.
    QStringList ids = std::exchange(_heldTouch, {});
    std::weak_ptr<Database> owner = std::exchange(_heldTouchDb, {});
    if (!owed) return {};
    // The job carries its own ids and a weak reference to the connection, so it neither reads this
    // repository nor keeps the database alive. If the database was closed meanwhile, it does
    // nothing.
    return [owner = std::move(owner), ids = std::move(ids)] {
        const std::shared_ptr<Database> db = owner.lock();
        if (!db || db->isClosed()) return;
        db->transaction([&] { _touchFolders(*db, ids); });
    };
}

void LibraryTreeRepository::_touchFolders(Database& db, const QStringList& ids) {
    for (const QString& id : ids)
        db.exec(QStringLiteral("UPDATE library_nodes SET updated_at = CURRENT_TIMESTAMP WHERE id = ?"), {id});
}

// Each statement can be repeated without harm, as it runs at every initialisation. The tables
// declare no foreign keys, so nothing cascades here: _deleteFolderRecursive has to clear files and
// links itself.
void LibraryTreeRepository::ensureTables(Database& db) {
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS library_nodes (id TEXT PRIMARY KEY, parent_id TEXT, "
                           "title_ko TEXT NOT NULL, "
                           "title_en TEXT NOT NULL, color INTEGER NOT NULL DEFAULT 0xFF1E3A5F, order_index "
                           "INTEGER NOT NULL DEFAULT 0, "
                           "kind TEXT NOT NULL DEFAULT 'library', created_at TEXT DEFAULT CURRENT_TIMESTAMP, "
                           "updated_at TEXT DEFAULT "
                           "CURRENT_TIMESTAMP)"));
    // Files made before folders had a kind.
    db.addColumnIfMissing(QStringLiteral("library_nodes"), QStringLiteral("kind"),
                          QStringLiteral("TEXT NOT NULL DEFAULT 'library'"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS library_files (id TEXT PRIMARY KEY, node_id TEXT NOT "
                           "NULL, path TEXT NOT NULL, "
                           "name TEXT NOT NULL, bytes INTEGER NOT NULL DEFAULT 0, order_index INTEGER NOT "
                           "NULL DEFAULT 0, created_at TEXT "
                           "DEFAULT CURRENT_TIMESTAMP)"));
    // A book may lie in several folders but once in each. The methods that place books check this
    // beforehand, because a breach of the UNIQUE rule would surface as a database error.
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS library_book_links (id TEXT PRIMARY KEY, node_id TEXT NOT NULL, book_id "
        "INTEGER "
        "NOT NULL, alias_title TEXT, order_index INTEGER NOT NULL DEFAULT 0, created_at TEXT DEFAULT "
        "CURRENT_TIMESTAMP, UNIQUE(node_id, book_id))"));
    // Holds the flag root_manual_order, which _writeSiblingOrder sets and
    // _normalizeProtectedFolderOrder reads.
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS library_meta (k TEXT PRIMARY KEY, v TEXT NOT NULL)"));
    db.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_library_nodes_parent ON library_nodes(parent_id, order_index)"));
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_library_book_links_node ON "
                           "library_book_links(node_id, order_index)"));
    db.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_library_files_node ON library_files(node_id, order_index)"));
}

// Inserts a missing fixed folder, notes it for a later touch when it is unchanged and touches are
// deferred, or otherwise rewrites it. The order counts for a new row alone.
void LibraryTreeRepository::_ensureTopLevelFolder(Database& db, const QString& id, const QString& titleKo,
                                                  const QString& titleEn, qint64 color, int order) {
    const auto row = db.queryOne(
        QStringLiteral("SELECT parent_id, title_ko, title_en, color FROM library_nodes WHERE id = ? LIMIT 1"), {id});
    if (!row) {
        db.exec(QStringLiteral(
                    "INSERT INTO library_nodes (id, parent_id, title_ko, title_en, color, order_index, "
                    "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP, "
                    "CURRENT_TIMESTAMP)"),
                {id, rootId, titleKo, titleEn, color, order});
        return;
    }
    if (_deferTouch) {
        // Equality of QVariant can hold between different number types, so the type is compared as
        // well. A NULL or a cell of another type counts as different and is put right by the
        // UPDATE below.
        const auto holds = [&row](const char* column, const QVariant& wanted) {
            const QVariant v = row->value(QLatin1String(column));
            return !v.isNull() && v.typeId() == wanted.typeId() && v == wanted;
        };
        // In place: nothing to write now but the time, which waits for the holder's job.
        if (holds("parent_id", rootId) && holds("title_ko", titleKo) && holds("title_en", titleEn) &&
            holds("color", QVariant::fromValue<qint64>(color))) {
            _heldTouch.append(id);
            return;
        }
    }
    // A fixed folder goes back under the root with its own titles and colour; its place among the
    // siblings is the user's.
    db.exec(QStringLiteral("UPDATE library_nodes SET parent_id = ?, title_ko = ?, title_en = ?, color = ?, "
                           "updated_at = CURRENT_TIMESTAMP WHERE id = ?"),
            {rootId, titleKo, titleEn, color, id});
}

// Builds or repairs the fixed part of the tree. The root has to come first and the order is
// settled after all fixed folders exist. ensureImportedBookInInbox calls this without an outer
// transaction, so the steps cannot count on one.
void LibraryTreeRepository::_ensureDefaultStructure(Database& db) {
    // The root is inserted once and not rewritten later. Its parent stays NULL, and the walks
    // through the tree take its id as their end.
    if (!db.queryOne(QStringLiteral("SELECT id FROM library_nodes WHERE id = ? LIMIT 1"), {rootId})) {
        db.exec(QStringLiteral(
                    "INSERT INTO library_nodes (id, parent_id, title_ko, title_en, color, order_index, "
                    "created_at, updated_at) VALUES (?, NULL, ?, ?, ?, 0, CURRENT_TIMESTAMP, "
                    "CURRENT_TIMESTAMP)"),
                {rootId, QStringLiteral("ROOT"), QStringLiteral("ROOT"), kDefaultColor});
    }
    // The orders passed here may tie, as Projects and My Books both give 1; without a manual order
    // _normalizeProtectedFolderOrder numbers the siblings afterwards.
    _ensureTopLevelFolder(db, inboxId, QStringLiteral("Inbox"), QStringLiteral("Inbox"), 0xFF607D8B, 0);
    _ensureTopLevelFolder(db, projectId, QStringLiteral("프로젝트"), QStringLiteral("Projects"),
                          kDefaultColor, 1);
    _ensureTopLevelFolder(db, defaultId, myLibraryTitle(), QStringLiteral("My Books"), kDefaultColor, 1);
    _ensureTopLevelFolder(db, mindmapsId, QStringLiteral("사유의 지도"), QStringLiteral("Thought Maps"),
                          0xFF00897B, 2);
    // The mind-map table belongs to the workspace schema; a file without it has no maps to place.
    if (db.tableExists(QStringLiteral("mindmaps")) &&
        db.columnNames(QStringLiteral("mindmaps")).contains(QStringLiteral("folder_node_id"))) {
        // Only maps without a folder are placed; one the user has filed elsewhere keeps its
        // folder.
        db.exec(QStringLiteral("UPDATE mindmaps SET folder_node_id = ? WHERE folder_node_id IS NULL"),
                {mindmapsId});
    }
    _ensureTopLevelFolder(db, trashId, QStringLiteral("Trash"), QStringLiteral("Trash"), 0xFF9E9E9E, 9999);
    _ensureTopLevelFolder(db, mediaId, QStringLiteral("My Media"), QStringLiteral("My Media"), 0xFF00695C, 2);
    _ensureTopLevelFolder(db, researchId, QStringLiteral("Research"), QStringLiteral("Research"), 0xFF5E35B1,
                          3);
    _normalizeProtectedFolderOrder(db);

    // First run: every book goes into the default folder, in the books' own order.
    const qint64 linkCount =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM library_book_links")).toLongLong();
    // The sign of a first run is an empty link table, not a stored flag, so books are also placed
    // again when all links have gone. Any single link, even one in the trash, prevents it.
    if (linkCount == 0 && db.tableExists(QStringLiteral("books"))) {
        QList<qint64> bookIds;
        db.forEach(QStringLiteral("SELECT id FROM books ORDER BY order_index ASC"), {},
                   [&](const SqlCursor& c) { bookIds.append(c.int64(0)); });
        if (!bookIds.isEmpty()) {
            // All or none: a placement that fails undoes the others, and the next start retries.
            db.transaction([&] {
                // The position in the list becomes the order: three books get order_index 0, 1 and
                // 2.
                for (int i = 0; i < bookIds.size(); ++i)
                    insertBookLink(db, defaultId, bookIds[i], i);
            });
        }
    }
}

// Settles the order below the root. Once the user has sorted it by hand, only the trash is held at
// 9999. Until then the listed fixed folders come first and the others follow in their present
// order: A, mindmaps, inbox becomes inbox 0, mindmaps 1, A 2.
void LibraryTreeRepository::_normalizeProtectedFolderOrder(Database& db) {
    const QVariant manual = db.scalar(QStringLiteral("SELECT v FROM library_meta WHERE k = ? LIMIT 1"),
                                      {QStringLiteral("root_manual_order")});
    if (manual.isValid() && manual.toString() == QLatin1String("1")) {
        db.exec(QStringLiteral("UPDATE library_nodes SET order_index = 9999 WHERE id = ? AND order_index IS NOT 9999"),
                {trashId});
        return;
    }
    QStringList children;
    db.forEach(
        QStringLiteral("SELECT id FROM library_nodes WHERE parent_id = ? ORDER BY order_index, created_at"),
        {rootId}, [&](const SqlCursor& c) { children.append(c.text(0)); });
    QStringList order;
    for (const QString& id : {inboxId, projectId, defaultId, mindmapsId, researchId})
        if (children.contains(id)) order.append(id);
    for (const QString& id : std::as_const(children))
        if (!order.contains(id)) order.append(id);
    // Only the orders that move: rewriting one in place still rewrites its index entry, and a
    // start that finds the order as it was then commits nothing.
    for (int i = 0; i < order.size(); ++i)
        db.exec(QStringLiteral("UPDATE library_nodes SET order_index = ? WHERE id = ? AND order_index IS NOT ?"),
                {i, order[i], i});
}

// The signal comes after the lists are replaced, so listeners read the new state. Pointers from
// _loadedNode and _loadedLink are invalid from here on.
void LibraryTreeRepository::reload() {
    _loadLists(database().sql());
    _loaded = true;
    emit changed();
}

// Fills local lists first and swaps them in at the end, so a query that throws leaves the members
// as they were. It emits nothing and can therefore run inside a transaction whose outcome is still
// open.
void LibraryTreeRepository::_loadLists(Database& db) {
    QList<LibraryNode> nodes;
    QList<LibraryBookLink> links;
    QList<LibraryFileItem> files;
    const auto selectAll = [](const char* columns, const char* table) {
        return QStringLiteral("SELECT %1 FROM %2 ORDER BY order_index, created_at")
            .arg(QLatin1String(columns), QLatin1String(table));
    };
    db.forEach(selectAll(LibraryNode::selectColumns(), "library_nodes"), {},
               [&](const SqlCursor& c) { nodes.append(LibraryNode::fromCursor(c)); });
    db.forEach(selectAll(LibraryBookLink::selectColumns(), "library_book_links"), {},
               [&](const SqlCursor& c) { links.append(LibraryBookLink::fromCursor(c)); });
    db.forEach(selectAll(LibraryFileItem::selectColumns(), "library_files"), {},
               [&](const SqlCursor& c) { files.append(LibraryFileItem::fromCursor(c)); });
    // Maps an id to its position in _nodes. Positions instead of pointers stay right when
    // _writeTransaction copies the list, but list and index have to be replaced together.
    QHash<QString, qsizetype> index;
    index.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i)
        index.insert(nodes[i].id, i); // ids are the primary key: no repeats
    _nodes = std::move(nodes);
    _nodeIndex = std::move(index);
    _links = std::move(links);
    _files = std::move(files);
}

// Puts a folder directly under the root when its parents do not lead there: a loop, a missing or
// null parent, or too long a chain. If A and B are each other's parent and C lies in A, all three
// move to the root. Returns the number moved.
int LibraryTreeRepository::repairTreeCycles() {
    if (_nodes.isEmpty()) return 0;
    // The pointers lead into _nodes and hold until reload() at the end, after their last use.
    QHash<QString, const LibraryNode*> byId;
    for (const LibraryNode& n : std::as_const(_nodes))
        byId.insert(n.id, &n);

    QStringList broken;
    for (const LibraryNode& n : std::as_const(_nodes)) {
        if (n.id == rootId) continue;
        // The folder itself counts as visited from the start, so one that is its own parent is
        // caught at the first step.
        QSet<QString> visited{n.id};
        std::optional<QString> cur = n.parentId;
        int steps = 0;
        bool sound = false;
        for (;;) {
            if (!cur || steps >= kMaxRepairSteps) break;
            if (*cur == rootId) {
                sound = true;
                break;
            }
            const auto it = byId.constFind(*cur);
            if (visited.contains(*cur) || it == byId.cend()) break;
            visited.insert(*cur);
            cur = it.value()->parentId;
            ++steps;
        }
        if (!sound) broken.append(n.id);
    }
    if (broken.isEmpty()) return 0;

    Database& db = database().sql();
    db.transaction([&] {
        for (const QString& id : std::as_const(broken))
            db.exec(
                QStringLiteral(
                    "UPDATE library_nodes SET parent_id = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?"),
                {rootId, id});
    });
    reload();
    return int(broken.size());
}

// Returns a copy, which stays usable after a reload, unlike the pointer from _loadedNode.
std::optional<LibraryNode> LibraryTreeRepository::nodeById(const QString& id) const {
    if (const LibraryNode* n = _loadedNode(id)) return *n;
    return std::nullopt;
}

std::optional<LibraryFileItem> LibraryTreeRepository::fileById(const QString& id) const {
    for (const LibraryFileItem& f : _files)
        if (f.id == id) return f;
    return std::nullopt;
}

// Equal orders fall back to titleKo without regard to case, and the stable sort leaves full ties
// in load order. A folder with a null parent is nobody's child, so the root does not appear here.
QList<LibraryNode> LibraryTreeRepository::childrenOf(const QString& parentId) const {
    QList<LibraryNode> out;
    for (const LibraryNode& n : _nodes)
        if (n.parentId && *n.parentId == parentId) out.append(n);
    std::stable_sort(out.begin(), out.end(), [](const LibraryNode& a, const LibraryNode& b) {
        if (a.orderIndex != b.orderIndex) return a.orderIndex < b.orderIndex;
        return a.titleKo.toLower() < b.titleKo.toLower();
    });
    return out;
}

// The size of this list also serves the writers as the order_index of a link added at the end.
QList<LibraryBookLink> LibraryTreeRepository::linksOf(const QString& nodeId) const {
    QList<LibraryBookLink> out;
    for (const LibraryBookLink& l : _links)
        if (l.nodeId == nodeId) out.append(l);
    std::stable_sort(out.begin(), out.end(), [](const LibraryBookLink& a, const LibraryBookLink& b) {
        return a.orderIndex < b.orderIndex;
    });
    return out;
}

QList<LibraryFileItem> LibraryTreeRepository::filesOf(const QString& nodeId) const {
    QList<LibraryFileItem> out;
    for (const LibraryFileItem& f : _files)
        if (f.nodeId == nodeId) out.append(f);
    std::stable_sort(out.begin(), out.end(), [](const LibraryFileItem& a, const LibraryFileItem& b) {
        return a.orderIndex < b.orderIndex;
    });
    return out;
}

// Gives null for an unknown id. The pointer leads into _nodes, so it must not be kept across
// _loadLists or reload.
const LibraryNode* LibraryTreeRepository::_loadedNode(const QString& id) const {
    const auto it = _nodeIndex.constFind(id);
    return it == _nodeIndex.cend() ? nullptr : &_nodes[*it];
}

// A folder is plain when it or a folder above it has the kind "plain", so a subfolder stored as
// "library" inside a plain one is plain too. The root, an unknown id and a broken chain give
// false.
bool LibraryTreeRepository::isPlainFolder(const QString& id) const {
    std::optional<QString> cur = id;
    for (int examined = 0; examined < kMaxWalkSteps; ++examined) {
        if (!cur || *cur == rootId) return false;
        const LibraryNode* n = _loadedNode(*cur);
        if (!n) return false;
        if (n->kind == QLatin1String("plain")) return true;
        cur = n->parentId;
    }
    return false;
}

// These folders may not change their parent, though canDropFolder still lets them be reordered
// among siblings. The root is not in the list, so callers test it on their own.
bool LibraryTreeRepository::isProtectedFolder(const QString& id) {
    return id == projectId || id == defaultId || id == inboxId || id == trashId || id == mindmapsId ||
           id == researchId;
}

// True for the Research folder itself and for what lies below it in the loaded tree.
bool LibraryTreeRepository::isWithinResearch(const QString& id) const {
    std::optional<QString> cur = id;
    for (int step = 0; step < kMaxWalkSteps; ++step) {
        if (!cur) return false;
        if (*cur == researchId) return true;
        const LibraryNode* n = _loadedNode(*cur);
        if (!n) return false;
        cur = n->parentId;
    }
    return false;
}

// Goes by the highest order and not by the number of children, so gaps do no harm: 0, 2 and 5 give
// 6, and an empty folder gives 0.
qint64 LibraryTreeRepository::nextChildOrder(const QString& parentId) const {
    std::optional<qint64> highest;
    for (const LibraryNode& n : _nodes) {
        // Counting the trash at 9999 would give the next folder 10000 and put it behind the trash.
        if (!n.parentId || *n.parentId != parentId || n.id == trashId || n.orderIndex >= kTrashOrder)
            continue;
        highest = std::max(highest.value_or(n.orderIndex), n.orderIndex);
    }
    return highest ? *highest + 1 : 0;
}

void LibraryTreeRepository::setIdClock(std::function<qint64()> clock) {
    idClock() = std::move(clock);
}

// Joins prefix, time in microseconds and a counter. The counter first rises to at least the number
// of loaded folders and links: with 8 folders, 5 links and a count of 0 the id ends in 14, the
// next in 15. It keeps ids apart that are made within the same microsecond.
QString LibraryTreeRepository::newId(const QString& prefix) const {
    _idCount = std::max<qint64>(_idCount, _nodes.size() + _links.size()) + 1;
    const auto& clock = idClock();
    return QStringLiteral("%1-%2-%3").arg(prefix).arg(clock ? clock() : nowMicros()).arg(_idCount);
}

// Neither checks for an existing placement nor reloads. The caller makes sure that the folder does
// not hold the book yet and updates the lists afterwards.
QString LibraryTreeRepository::insertBookLink(Database& db, const QString& nodeId, qint64 bookId,
                                              qint64 orderIndex) {
    const QString id = newId(QStringLiteral("link"));
    db.exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id, order_index, created_at) "
                           "VALUES (?, ?, ?, ?, CURRENT_TIMESTAMP)"),
            {id, nodeId, bookId, orderIndex});
    return id;
}

// --- writes ---------------------------------------------------------------------------------------

void LibraryTreeRepository::_writeTransaction(Database& db, const std::function<void()>& body) {
    // Steps inside may re-read the lists to see their own writes; a rollback must not leave
    // those reads behind.
    const QList<LibraryNode> nodes = _nodes;
    // The index belongs to exactly this node list, so both are saved and restored as a pair. Qt
    // containers share their data until one side changes, which keeps these copies cheap.
    const QHash<QString, qsizetype> index = _nodeIndex;
    const QList<LibraryBookLink> links = _links;
    const QList<LibraryFileItem> files = _files;
    try {
        db.transaction(body);
    } catch (...) {
        // The database is back at its old rows, so the lists return to the same state. Rethrowing
        // makes the calling method skip its reload.
        _nodes = nodes;
        _nodeIndex = index;
        _links = links;
        _files = files;
        throw;
    }
}

// The pointer leads into _links and ends with the next load, so callers copy what they need before
// they write.
const LibraryBookLink* LibraryTreeRepository::_loadedLink(const QString& id) const {
    for (const LibraryBookLink& l : _links)
        if (l.id == id) return &l;
    return nullptr;
}

// --- folders --------------------------------------------------------------------------------------

void LibraryTreeRepository::createFolder(const QString& parentId, const QString& titleEn,
                                         const QString& titleKo) {
    // A parent deleted meanwhile (by sync, say) would leave the new folder nowhere to be seen.
    if (parentId != rootId && !nodeById(parentId)) throw StateError(texts::tr(QStringLiteral("locFolderGone")));
    Database& db = database().sql();
    const qint64 order = nextChildOrder(parentId);
    // A folder made inside a plain one is stored as plain itself, so it keeps refusing books even
    // after it is moved elsewhere.
    const bool plain = isPlainFolder(parentId);
    const QString id = newId(QStringLiteral("node"));
    QString english = titleEn.trimmed();
    // A blank titleEn takes over titleKo, so the folder has a name in both columns.
    if (english.isEmpty()) english = titleKo;
    _writeTransaction(db, [&] {
        db.exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en, color, "
                               "order_index, kind, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, "
                               "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)"),
                {id, parentId, titleKo, english, kDefaultColor, order,
                 plain ? QStringLiteral("plain") : QStringLiteral("library")});
    });
    reload();
}

// An unknown id changes no row. New titles or colours on a fixed folder last until the next
// initialisation, when _ensureTopLevelFolder writes its own values again.
void LibraryTreeRepository::updateFolder(const QString& id, qint64 color, const QString& titleEn,
                                         const QString& titleKo) {
    Database& db = database().sql();
    _writeTransaction(db, [&] {
        db.exec(QStringLiteral("UPDATE library_nodes SET title_ko = ?, title_en = ?, color = ?, "
                               "updated_at = CURRENT_TIMESTAMP WHERE id = ?"),
                {titleKo, titleEn, color, id});
    });
    reload();
}

// A refused move gives false without a write or a signal. After a successful one the lists are
// already fresh, but reload is still needed to emit changed().
bool LibraryTreeRepository::moveFolder(const QString& id, const QString& targetId) {
    Database& db = database().sql();
    bool moved = false;
    _writeTransaction(db, [&] { moved = _moveFolderIn(db, id, targetId); });
    if (moved) reload();
    return moved;
}

// Checks and carries out a move within the caller's transaction. It reloads the lists without a
// signal, so that placeFolder and restoreFromTrash can build on the new position.
bool LibraryTreeRepository::_moveFolderIn(Database& db, const QString& id, const QString& targetId) {
    // The root would end up below one of its own descendants.
    if (id == targetId || id == rootId || isProtectedFolder(id)) return false;
    const LibraryNode* node = _loadedNode(id);
    if (!node) return false;
    // A folder under a parent that does not exist would drop out of the tree.
    if (targetId != rootId && !_loadedNode(targetId)) return false;
    // Walks from the target up to the root and refuses when it meets the moved folder. With A
    // holding B and B holding C, moving A into C visits C, B, A and stops, since A would otherwise
    // lie inside itself.
    std::optional<QString> cur = targetId;
    for (int step = 0; step < kMaxRepairSteps && cur; ++step) {
        if (*cur == id) return false;
        if (*cur == rootId) break;
        const LibraryNode* up = _loadedNode(*cur);
        if (!up) break;
        // A folder without a parent is taken as lying under the root, which ends the walk in the
        // next round.
        cur = up->parentId.value_or(rootId);
    }
    const QString present = node->parentId.value_or(rootId);
    // A folder already directly in the trash keeps its earlier origin; recording again would make
    // the trash its own origin.
    if (targetId == trashId && present != trashId)
        _trashOriginSet(db, QStringLiteral("folder"), id, present);
    db.exec(QStringLiteral("UPDATE library_nodes SET parent_id = ?, order_index = ?, updated_at = "
                           "CURRENT_TIMESTAMP WHERE id = ?"),
            {targetId, nextChildOrder(targetId), id});
    // The lists are replaced here, so node is invalid from this point on.
    _loadLists(db);
    return true;
}

// Deletes a folder for good, with its subfolders, its file items and its book links, without a
// stop in the trash. A book whose last placement disappears this way is deleted as well.
void LibraryTreeRepository::deleteFolder(const QString& id) {
    if (id == rootId || id == defaultId || id == inboxId || id == mindmapsId)
        throw StateError(texts::tr(QStringLiteral("treeDefaultFolderNoDelete")));
    Database& db = database().sql();
    // Both lists are filled during the transaction and used after its commit, for the work that a
    // rollback could not undo.
    QStringList storedPaths;
    QList<qint64> deletedBooks;
    _writeTransaction(db, [&] {
        QSet<QString> visited;
        _deleteFolderRecursive(db, id, visited, storedPaths, deletedBooks);
    });
    if (!deletedBooks.isEmpty())
        db.notifyTablesChanged(WorkspaceSchema::tablesTouchedByDelete(QStringLiteral("books")));
    // Files go only after the rows are gone for good: a rollback must find its files in place.
    _deleteUnusedStoredFiles(db, storedPaths);
    reload();
}

// Works on the tables and not on the loaded lists, from the deepest folder upwards, so a folder's
// own row goes last. It collects file paths and deleted book ids for deleteFolder instead of
// acting on them.
void LibraryTreeRepository::_deleteFolderRecursive(Database& db, const QString& id, QSet<QString>& visited,
                                                   QStringList& storedPaths, QList<qint64>& deletedBooks) {
    // Stored data may hold a loop; each folder is taken once.
    if (visited.contains(id)) return;
    visited.insert(id);
    QStringList children;
    db.forEach(QStringLiteral("SELECT id FROM library_nodes WHERE parent_id = ?"), {id},
               [&](const SqlCursor& c) { children.append(c.text(0)); });
    // The child ids were read completely before, so no query is open on library_nodes while the
    // recursion deletes from it.
    for (const QString& child : std::as_const(children))
        _deleteFolderRecursive(db, child, visited, storedPaths, deletedBooks);

    db.forEach(QStringLiteral("SELECT path FROM library_files WHERE node_id = ?"), {id},
               [&](const SqlCursor& c) { storedPaths.append(c.text(0)); });
    db.exec(QStringLiteral("DELETE FROM library_files WHERE node_id = ?"), {id});

    QList<qint64> books;
    db.forEach(QStringLiteral("SELECT book_id FROM library_book_links WHERE node_id = ?"), {id},
               [&](const SqlCursor& c) { books.append(c.int64(0)); });
    db.exec(QStringLiteral("DELETE FROM library_book_links WHERE node_id = ?"), {id});
    // The folder's own links are already gone, so a link found now is another placement. If book 7
    // lies in A and B and both are being deleted, the pass over A still finds B's link and keeps
    // the book; the pass over B finds none and deletes it.
    for (const qint64 book : std::as_const(books)) {
        if (db.queryOne(QStringLiteral("SELECT id FROM library_book_links WHERE book_id = ? LIMIT 1"), {book}))
            continue;
        db.exec(QStringLiteral("DELETE FROM books WHERE id = ?"), {book});
        deletedBooks.append(book);
    }
    db.exec(QStringLiteral("DELETE FROM library_nodes WHERE id = ?"), {id});
}

// Removes copies from the file store that no item names any more. It has to run after the rows are
// deleted, otherwise the deleted item itself would still count as a user of its copy.
void LibraryTreeRepository::_deleteUnusedStoredFiles(Database& db, const QStringList& paths) {
    if (paths.isEmpty()) return;
    const QString store = libraryFilesFolderOf(db);
    if (store.isEmpty()) return;
    try {
        // An item that still names the copy, in any spelling of its path, keeps it.
        QSet<QString> used;
        // The canonical path resolves links and ".." parts, so two spellings of one file compare
        // equal. It is empty for a file that does not exist.
        db.forEach(QStringLiteral("SELECT path FROM library_files"), {}, [&](const SqlCursor& c) {
            const QString canonical = QFileInfo(c.text(0)).canonicalFilePath();
            if (!canonical.isEmpty()) used.insert(canonical);
        });
        for (const QString& path : paths) {
            const QFileInfo info(path);
            const QString canonical = info.canonicalFilePath();
            // Gone already, or still in use.
            if (canonical.isEmpty() || used.contains(canonical)) continue;
            // Only copies inside the store: a stored path from elsewhere (a package, a peer, an
            // edited row) must never reach the user's other files.
            if (!info.isFile() || !isInsideFolder(path, store)) continue;
            QFile::remove(canonical);
        }
    } catch (const std::exception&) {
        // A copy left behind costs space, not data; the rows are already gone.
    }
}

// Lists folders depth first in display order, with 0 for children of the root, 1 for their
// children and so on. The excluded folder is left out but its subfolders are still listed; moving
// it into one of them is refused by _moveFolderIn.
QList<LibraryFolderChoice> LibraryTreeRepository::folderChoicesForMoveDialog(
    const std::optional<QString>& excludeNodeId) const {
    QList<LibraryFolderChoice> out;
    QSet<QString> seen{rootId};
    // A lambda cannot call itself by name, so it is held in a std::function that it captures by
    // reference.
    const std::function<void(const QString&, int)> walk = [&](const QString& parent, int depth) {
        for (const LibraryNode& n : childrenOf(parent)) {
            // Skipping before the recursion hides everything below the mind-map folder too, and
            // the set of seen ids ends a loop in the stored parents.
            if (n.id == mindmapsId || seen.contains(n.id)) continue;
            seen.insert(n.id);
            if (!excludeNodeId || n.id != *excludeNodeId) out.append({n, depth});
            walk(n.id, depth + 1);
        }
    };
    walk(rootId, 0);
    return out;
}

// --- drag-reorder ---------------------------------------------------------------------------------

bool LibraryTreeRepository::canDropFolder(const QString& draggedId, const QString& targetId, bool inside) const {
    // The trash keeps its place at the end, so it cannot be dragged and nothing can be dropped
    // beside it. Dropping into it is allowed.
    if (draggedId == targetId || draggedId == rootId || draggedId == trashId) return false;
    if (!inside && targetId == trashId) return false;
    const LibraryNode* dragged = _loadedNode(draggedId);
    const LibraryNode* target = _loadedNode(targetId);
    if (!dragged || !target) return false;
    // A drop inside makes the target the new parent, a drop beside it makes the target's parent
    // the new one.
    const QString destination = inside ? targetId : target->parentId.value_or(rootId);
    // With the same parent a drop beside is a mere reorder, allowed for fixed folders as well,
    // while a drop inside would change nothing. The check for protected folders has to follow this
    // line, or they could not be sorted.
    if (destination == dragged->parentId.value_or(rootId)) return !inside;
    if (isProtectedFolder(draggedId)) return false;
    // Climbs from the destination as _moveFolderIn does, so the view refuses the same drops into a
    // folder's own branch that the write would refuse.
    std::optional<QString> cur = destination;
    for (int step = 0; step < kMaxRepairSteps && cur; ++step) {
        if (*cur == draggedId) return false;
        if (*cur == rootId) break;
        const LibraryNode* up = _loadedNode(*cur);
        if (!up) break;
        cur = up->parentId.value_or(rootId);
    }
    return true;
}

// Puts a folder directly before or after another, changing its parent first when the two lie in
// different folders. Returns whether the new order was written.
bool LibraryTreeRepository::placeFolder(const QString& draggedId, const QString& targetId, bool after) {
    if (!canDropFolder(draggedId, targetId, false)) return false;
    // Copies the parent's id, because the node pointer does not survive the reload in
    // _moveFolderIn.
    const QString parent = _loadedNode(targetId)->parentId.value_or(rootId);
    Database& db = database().sql();
    bool moved = false;
    bool placed = false;
    _writeTransaction(db, [&] {
        const LibraryNode* dragged = _loadedNode(draggedId);
        if (!dragged) return;
        if (dragged->parentId.value_or(rootId) != parent) {
            if (!_moveFolderIn(db, draggedId, parent)) return;
            moved = true;
        }
        QStringList order;
        // After a change of parent the dragged folder is already among these children, so it is
        // left out here and inserted at its new place below.
        for (const LibraryNode& n : childrenOf(parent))
            if (n.id != draggedId) order.append(n.id);
        const qsizetype at = order.indexOf(targetId);
        if (at < 0) return;
        // With siblings A, B, C and C dragged onto A, the remaining list is A, B and the position
        // is 0: before A gives C, A, B and after A gives A, C, B.
        order.insert(after ? at + 1 : at, draggedId);
        _writeSiblingOrder(db, parent, order);
        placed = true;
    });
    // A move that went through is committed even if the order could not be written, so the lists
    // still need a refresh and listeners a signal.
    if (placed || moved) reload();
    return placed;
}

// Numbers the siblings by position and holds the trash at the end: X, trash, Y becomes X 0, Y 1,
// trash 9999.
void LibraryTreeRepository::_writeSiblingOrder(Database& db, const QString& parentId, QStringList ordered) {
    if (ordered.removeAll(trashId) > 0) ordered.append(trashId);
    db.transaction([&] {
        for (qsizetype i = 0; i < ordered.size(); ++i)
            db.exec(QStringLiteral("UPDATE library_nodes SET order_index = ? WHERE id = ?"),
                    {ordered[i] == trashId ? kTrashOrder : qint64(i), ordered[i]});
        // From now on _normalizeProtectedFolderOrder leaves the user's order below the root as it
        // is.
        if (parentId == rootId)
            db.exec(QStringLiteral("INSERT OR REPLACE INTO library_meta (k, v) VALUES (?, ?)"),
                    {QStringLiteral("root_manual_order"), QStringLiteral("1")});
    });
}

// --- book placements ------------------------------------------------------------------------------

void LibraryTreeRepository::linkBookToNode(qint64 bookId, const QString& nodeId) {
    if (isPlainFolder(nodeId)) throw StateError(texts::tr(QStringLiteral("plainNoBooks")));
    Database& db = database().sql();
    // The table is asked and not the loaded list, so a placement that has not been loaded yet also
    // leads to the readable message and not to a broken UNIQUE rule.
    if (db.queryOne(QStringLiteral("SELECT id FROM library_book_links WHERE node_id = ? AND book_id = ? LIMIT 1"),
                    {nodeId, bookId}))
        throw StateError(texts::tr(QStringLiteral("treeAlreadyInFolder")));
    const qint64 order = linksOf(nodeId).size();
    _writeTransaction(db, [&] { insertBookLink(db, nodeId, bookId, order); });
    reload();
}

// Can be repeated for the same book: if the inbox already holds it, nothing is written. Placements
// in other folders make no difference.
void LibraryTreeRepository::ensureImportedBookInInbox(qint64 bookId) {
    Database& db = database().sql();
    // An import may come before the lists are loaded or while the inbox is missing; the fixed
    // folders are then put in place first, so the new link has a folder to belong to.
    if (!_loadedNode(inboxId)) {
        ensureTables(db);
        _ensureDefaultStructure(db);
        reload();
    }
    if (db.queryOne(QStringLiteral("SELECT id FROM library_book_links WHERE node_id = ? AND book_id = ? LIMIT 1"),
                    {inboxId, bookId}))
        return;
    const qint64 order = linksOf(inboxId).size();
    _writeTransaction(db, [&] { insertBookLink(db, inboxId, bookId, order); });
    reload();
}

// Moves one placement and leaves the book's other placements alone. All refusals come before the
// transaction, so a refused move writes nothing.
void LibraryTreeRepository::moveBookLink(const QString& linkId, const QString& targetId) {
    const LibraryBookLink* found = _loadedLink(linkId);
    if (!found) throw StateError(texts::tr(QStringLiteral("treeLinkNotFound")));
    // A copy, since found leads into _links and the reload replaces that list.
    const LibraryBookLink link = *found;
    if (link.nodeId == targetId) return;
    if (isPlainFolder(targetId)) throw StateError(texts::tr(QStringLiteral("plainNoBooks")));
    // A book may move within Research but not out of it, and the trash counts as outside.
    if (isWithinResearch(link.nodeId) && !isWithinResearch(targetId))
        throw StateError(texts::tr(QStringLiteral("researchNoMove")));
    // The UNIQUE rule would refuse a second link in the target as well; this check turns that into
    // a message for the user.
    for (const LibraryBookLink& other : std::as_const(_links))
        if (other.id != link.id && other.bookId == link.bookId && other.nodeId == targetId)
            throw StateError(texts::tr(QStringLiteral("treeDuplicateInTarget")));
    Database& db = database().sql();
    const qint64 order = linksOf(targetId).size();
    _writeTransaction(db, [&] {
        if (targetId == trashId)
            _trashOriginSet(db, QStringLiteral("book"), QString::number(link.bookId), link.nodeId);
        db.exec(QStringLiteral("UPDATE library_book_links SET node_id = ?, order_index = ? WHERE id = ?"),
                {targetId, order, link.id});
    });
    reload();
}

// Takes a book out of one folder but refuses for the last link, because the book would then stand
// in no folder at all. A link in the trash counts as a placement.
void LibraryTreeRepository::removeBookLink(const QString& linkId) {
    const LibraryBookLink* found = _loadedLink(linkId);
    if (!found) throw StateError(texts::tr(QStringLiteral("treeLinkNotFound")));
    const qint64 bookId = found->bookId;
    const auto placements =
        std::count_if(_links.cbegin(), _links.cend(), [&](const LibraryBookLink& l) { return l.bookId == bookId; });
    if (placements <= 1) throw StateError(texts::tr(QStringLiteral("treeLastPlacement")));
    Database& db = database().sql();
    _writeTransaction(db, [&] { db.exec(QStringLiteral("DELETE FROM library_book_links WHERE id = ?"), {linkId}); });
    reload();
}

// Unlike removeBookLink this also takes the last placement, including one in the trash. The row in
// books stays.
void LibraryTreeRepository::removeAllLinksForBook(qint64 bookId) {
    Database& db = database().sql();
    _writeTransaction(db, [&] {
        db.exec(QStringLiteral("DELETE FROM library_book_links WHERE book_id = ?"), {bookId});
    });
    reload();
}

// --- plain files ----------------------------------------------------------------------------------

std::optional<LibraryFileItem> LibraryTreeRepository::addFileToNode(const QString& nodeId,
                                                                    const QString& sourcePath) {
    const QFileInfo source(sourcePath);
    // A missing path or a folder gives nullopt and no exception, unlike a failed copy.
    if (sourcePath.isEmpty() || !source.isFile()) return std::nullopt;
    Database& db = database().sql();
    // The file is copied before the row is written, so no committed row names a copy that was
    // never made.
    const QString stored = _copyIntoStore(db, sourcePath);
    const QFileInfo copy(stored);
    const qint64 bytes = copy.exists() ? copy.size() : 0;
    const QString id = newId(QStringLiteral("file"));
    const qint64 order = filesOf(nodeId).size();
    try {
        _writeTransaction(db, [&] {
            db.exec(QStringLiteral("INSERT INTO library_files (id, node_id, path, name, bytes, order_index, "
                                   "created_at) VALUES (?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP)"),
                    {id, nodeId, stored, source.fileName(), bytes, order});
        });
    } catch (...) {
        // No row names the copy: it would only take up room.
        QFile::remove(stored);
        throw;
    }
    reload();
    // Read back after the reload, so the caller gets the item as it was stored.
    return fileById(id);
}

// Copies a file into the workspace's store under a free name and returns the new path. It throws
// when the database has no workspace folder, when the store cannot be created and when the copy
// fails.
QString LibraryTreeRepository::_copyIntoStore(Database& db, const QString& sourcePath) {
    const QString store = libraryFilesFolderOf(db);
    if (store.isEmpty()) throw StateError(texts::tr(QStringLiteral("svcNoOpenDb")));
    const QString name = QFileInfo(sourcePath).fileName();
    const auto failed = [&] {
        return StateError(texts::t(QStringLiteral("treeFileCopyFailed"), {{QStringLiteral("path"), sourcePath}}));
    };
    if (!QDir().mkpath(store)) throw failed();
    // Only the last dot splits the name: "report.tar.gz" becomes "report.tar" and ".gz", so its
    // next copy is called "report.tar_1.gz".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // ".notes" is a name, not an extension.
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    // The first try is the plain name, then follow _1, _2 and so on up to _9999.
    for (int n = 0; n <= 9999; ++n) {
        const QString candidate =
            QDir(store).filePath(n == 0 ? name : QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(extension));
        const QFileInfo info(candidate);
        // A dangling link counts as taken: copying onto it would write wherever it points.
        if (info.exists() || info.isSymLink()) continue;
        // QFile::copy does not overwrite, so a name taken since the check ends in the error and
        // not in a lost file.
        if (!QFile::copy(sourcePath, candidate)) throw failed();
        return candidate;
    }
    // Every numbered name is taken; overwriting one would destroy a copy an item still uses.
    throw failed();
}

// Changes the folder of the item alone: the stored copy stays where it is on disk and order_index
// keeps its value. An item already in the trash keeps the origin it has.
void LibraryTreeRepository::moveFileToNode(const QString& itemId, const QString& targetId) {
    const std::optional<LibraryFileItem> item = fileById(itemId);
    Database& db = database().sql();
    _writeTransaction(db, [&] {
        if (targetId == trashId && item && item->nodeId != trashId)
            _trashOriginSet(db, QStringLiteral("file"), itemId, item->nodeId);
        db.exec(QStringLiteral("UPDATE library_files SET node_id = ? WHERE id = ?"), {targetId, itemId});
    });
    reload();
}

// Renames the item as shown, not the stored copy, whose path must go on matching the file on disk.
// A blank name is ignored without a write or a signal.
void LibraryTreeRepository::renameFileItem(const QString& itemId, const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return;
    Database& db = database().sql();
    _writeTransaction(db, [&] {
        db.exec(QStringLiteral("UPDATE library_files SET name = ? WHERE id = ?"), {trimmed, itemId});
    });
    reload();
}

void LibraryTreeRepository::removeFileItem(const QString& itemId) {
    // Read before the delete, because the path is needed once the row is gone. For an unknown id
    // there is no path, and no file is touched.
    const std::optional<LibraryFileItem> item = fileById(itemId);
    Database& db = database().sql();
    _writeTransaction(db, [&] { db.exec(QStringLiteral("DELETE FROM library_files WHERE id = ?"), {itemId}); });
    // Runs after the commit, so a failed delete leaves the copy in place. A copy that another item
    // still names is kept.
    if (item) _deleteUnusedStoredFiles(db, {item->path});
    reload();
}

} // namespace zelvora
