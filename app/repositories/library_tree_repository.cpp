#include "repositories/library_tree_repository.h"

#include "db/database.h"
#include "models/app_database.h"
#include "util/iso_time.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace zelvora {

const QString LibraryTreeRepository::rootId = QStringLiteral("root");
const QString LibraryTreeRepository::inboxId = QStringLiteral("library-inbox");
const QString LibraryTreeRepository::projectId = QStringLiteral("library-project");
const QString LibraryTreeRepository::defaultId = QStringLiteral("library-default");
const QString LibraryTreeRepository::mindmapsId = QStringLiteral("library-mindmaps");
const QString LibraryTreeRepository::trashId = QStringLiteral("library-trash");
const QString LibraryTreeRepository::mediaId = QStringLiteral("library-media");
const QString LibraryTreeRepository::researchId = QStringLiteral("library-research");

namespace {
constexpr qint64 kDefaultColor = 0xFF1E3A5F;
constexpr int kMaxRepairSteps = 300;
constexpr int kMaxWalkSteps = 200;
constexpr qint64 kTrashOrder = 9999;

std::function<qint64()>& idClock() {
    static std::function<qint64()> clock;
    return clock;
}

std::function<QString()>& myLibraryTitleSource() {
    static std::function<QString()> source;
    return source;
}

QString myLibraryTitle() {
    const auto& source = myLibraryTitleSource();
    return source ? source() : QStringLiteral("My Books");
}
} // namespace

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

void LibraryTreeRepository::ensureInitialized() {
    Database& db = database().sql();
    ensureTables(db);
    _ensureDefaultStructure(db);
    reload();
}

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
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS library_book_links (id TEXT PRIMARY KEY, node_id TEXT NOT NULL, book_id "
        "INTEGER "
        "NOT NULL, alias_title TEXT, order_index INTEGER NOT NULL DEFAULT 0, created_at TEXT DEFAULT "
        "CURRENT_TIMESTAMP, UNIQUE(node_id, book_id))"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS library_meta (k TEXT PRIMARY KEY, v TEXT NOT NULL)"));
    db.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_library_nodes_parent ON library_nodes(parent_id, order_index)"));
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_library_book_links_node ON "
                           "library_book_links(node_id, order_index)"));
    db.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_library_files_node ON library_files(node_id, order_index)"));
}

void LibraryTreeRepository::_ensureTopLevelFolder(Database& db, const QString& id, const QString& titleKo,
                                                  const QString& titleEn, qint64 color, int order) {
    const bool exists =
        db.queryOne(QStringLiteral("SELECT id FROM library_nodes WHERE id = ? LIMIT 1"), {id}).has_value();
    if (!exists) {
        db.exec(QStringLiteral(
                    "INSERT INTO library_nodes (id, parent_id, title_ko, title_en, color, order_index, "
                    "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP, "
                    "CURRENT_TIMESTAMP)"),
                {id, rootId, titleKo, titleEn, color, order});
        return;
    }
    // A fixed folder goes back under the root with its own titles and colour; its place among the
    // siblings is the user's.
    db.exec(QStringLiteral("UPDATE library_nodes SET parent_id = ?, title_ko = ?, title_en = ?, color = ?, "
                           "updated_at = CURRENT_TIMESTAMP WHERE id = ?"),
            {rootId, titleKo, titleEn, color, id});
}

void LibraryTreeRepository::_ensureDefaultStructure(Database& db) {
    if (!db.queryOne(QStringLiteral("SELECT id FROM library_nodes WHERE id = ? LIMIT 1"), {rootId})) {
        db.exec(QStringLiteral(
                    "INSERT INTO library_nodes (id, parent_id, title_ko, title_en, color, order_index, "
                    "created_at, updated_at) VALUES (?, NULL, ?, ?, ?, 0, CURRENT_TIMESTAMP, "
                    "CURRENT_TIMESTAMP)"),
                {rootId, QStringLiteral("ROOT"), QStringLiteral("ROOT"), kDefaultColor});
    }
    _ensureTopLevelFolder(db, inboxId, QStringLiteral("Inbox"), QStringLiteral("Inbox"), 0xFF607D8B, 0);
    _ensureTopLevelFolder(db, projectId, QStringLiteral("프로젝트"), QStringLiteral("Projects"),
                          kDefaultColor, 1);
    _ensureTopLevelFolder(db, defaultId, myLibraryTitle(), QStringLiteral("My Books"), kDefaultColor, 1);
    _ensureTopLevelFolder(db, mindmapsId, QStringLiteral("사유의 지도"), QStringLiteral("Thought Maps"),
                          0xFF00897B, 2);
    // The mind-map table belongs to the workspace schema; a file without it has no maps to place.
    if (db.tableExists(QStringLiteral("mindmaps")) &&
        db.columnNames(QStringLiteral("mindmaps")).contains(QStringLiteral("folder_node_id"))) {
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
    if (linkCount == 0 && db.tableExists(QStringLiteral("books"))) {
        QList<qint64> bookIds;
        db.forEach(QStringLiteral("SELECT id FROM books ORDER BY order_index ASC"), {},
                   [&](const SqlCursor& c) { bookIds.append(c.int64(0)); });
        if (!bookIds.isEmpty()) {
            // All or none: a placement that fails undoes the others, and the next start retries.
            db.transaction([&] {
                for (int i = 0; i < bookIds.size(); ++i)
                    insertBookLink(db, defaultId, bookIds[i], i);
            });
        }
    }
}

void LibraryTreeRepository::_normalizeProtectedFolderOrder(Database& db) {
    const QVariant manual = db.scalar(QStringLiteral("SELECT v FROM library_meta WHERE k = ? LIMIT 1"),
                                      {QStringLiteral("root_manual_order")});
    if (manual.isValid() && manual.toString() == QLatin1String("1")) {
        db.exec(QStringLiteral("UPDATE library_nodes SET order_index = 9999 WHERE id = ?"), {trashId});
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
    for (int i = 0; i < order.size(); ++i)
        db.exec(QStringLiteral("UPDATE library_nodes SET order_index = ? WHERE id = ?"), {i, order[i]});
}

void LibraryTreeRepository::reload() {
    Database& db = database().sql();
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
    QHash<QString, qsizetype> index;
    index.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i)
        index.insert(nodes[i].id, i); // ids are the primary key: no repeats
    _nodes = std::move(nodes);
    _nodeIndex = std::move(index);
    _links = std::move(links);
    _files = std::move(files);
    _loaded = true;
    emit changed();
}

int LibraryTreeRepository::repairTreeCycles() {
    if (_nodes.isEmpty()) return 0;
    QHash<QString, const LibraryNode*> byId;
    for (const LibraryNode& n : std::as_const(_nodes))
        byId.insert(n.id, &n);

    QStringList broken;
    for (const LibraryNode& n : std::as_const(_nodes)) {
        if (n.id == rootId) continue;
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

std::optional<LibraryNode> LibraryTreeRepository::nodeById(const QString& id) const {
    if (const LibraryNode* n = _loadedNode(id)) return *n;
    return std::nullopt;
}

std::optional<LibraryFileItem> LibraryTreeRepository::fileById(const QString& id) const {
    for (const LibraryFileItem& f : _files)
        if (f.id == id) return f;
    return std::nullopt;
}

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

const LibraryNode* LibraryTreeRepository::_loadedNode(const QString& id) const {
    const auto it = _nodeIndex.constFind(id);
    return it == _nodeIndex.cend() ? nullptr : &_nodes[*it];
}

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

bool LibraryTreeRepository::isProtectedFolder(const QString& id) {
    return id == projectId || id == defaultId || id == inboxId || id == trashId || id == mindmapsId ||
           id == researchId;
}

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

qint64 LibraryTreeRepository::nextChildOrder(const QString& parentId) const {
    std::optional<qint64> highest;
    for (const LibraryNode& n : _nodes) {
        if (!n.parentId || *n.parentId != parentId || n.id == trashId || n.orderIndex >= kTrashOrder)
            continue;
        highest = std::max(highest.value_or(n.orderIndex), n.orderIndex);
    }
    return highest ? *highest + 1 : 0;
}

void LibraryTreeRepository::setIdClock(std::function<qint64()> clock) {
    idClock() = std::move(clock);
}

QString LibraryTreeRepository::newId(const QString& prefix) const {
    _idCount = std::max<qint64>(_idCount, _nodes.size() + _links.size()) + 1;
    const auto& clock = idClock();
    return QStringLiteral("%1-%2-%3").arg(prefix).arg(clock ? clock() : nowMicros()).arg(_idCount);
}

QString LibraryTreeRepository::insertBookLink(Database& db, const QString& nodeId, qint64 bookId,
                                              qint64 orderIndex) {
    const QString id = newId(QStringLiteral("link"));
    db.exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id, order_index, created_at) "
                           "VALUES (?, ?, ?, ?, CURRENT_TIMESTAMP)"),
            {id, nodeId, bookId, orderIndex});
    return id;
}

} // namespace zelvora
