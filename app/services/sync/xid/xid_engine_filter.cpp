#include "models/app_database.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/xid/xid_engine.h"
#include "util/crypto/crypto.h"
#include "util/json_text.h"

#include <algorithm>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kShareSteps = 300;

// The tables of the library tree, in the order XidTree::update takes their changes.
const std::array<QString, 3>& treeTables() {
    static const std::array<QString, 3> tables = {QStringLiteral("kqz_folders"), QStringLiteral("kqz_books"),
                                                  QStringLiteral("kqz_files")};
    return tables;
}

bool hasText(const Json& row, const char* key) {
    const Json* v = JsonText::member(row, key);
    return v && v->is_string();
}

bool isLibraryItem(const QString& table) {
    return table == u"kqz_books" || table == u"kqz_files";
}
bool isRecord(const QString& table) {
    return table == u"community_events" || table == u"agenda_docs";
}
bool isText(const QString& table) {
    return table == u"kqz_paras" || table == u"kqz_suggestions";
}

// False for a journal entry that cannot go to the partner whatever its row holds: a library item
// or record is placed by its key, which is its row's uid or id, and goes only from its owner; a
// text needs its row's book and author.
bool mayGoByKey(const XidCtx& ctx, const QString& table, const QString& rid) {
    std::optional<QString> x;
    if (table == u"kqz_folders")
        x = ctx.shareOfFolder(rid);
    else if (table == u"kqz_books")
        x = ctx.shareOfBook(rid);
    else if (table == u"kqz_files")
        x = ctx.shareOfFile(rid);
    else if (isRecord(table))
        x = Xid::recordKey(table, rid);
    else
        return true;
    return x && ctx.shares.value(*x);
}

} // namespace

std::optional<QString> XidCtx::shareOfFolder(const QString& uid) const {
    QString at = uid;
    for (int step = 0; step < kShareSteps && !at.isEmpty(); ++step) {
        if (shares.contains(at)) return at;
        const auto parent = tree.folderParent.constFind(at);
        if (parent == tree.folderParent.constEnd()) return std::nullopt;
        at = *parent;
    }
    return std::nullopt;
}

std::optional<QString> XidCtx::shareOfBook(const QString& uid) const {
    if (shares.contains(uid)) return uid;
    const auto folder = tree.bookFolder.constFind(uid);
    if (folder == tree.bookFolder.constEnd()) return std::nullopt;
    return shareOfFolder(*folder);
}

std::optional<QString> XidCtx::shareOfFile(const QString& uid) const {
    if (shares.contains(uid)) return uid;
    const auto folder = tree.fileFolder.constFind(uid);
    if (folder == tree.fileFolder.constEnd()) return std::nullopt;
    return shareOfFolder(*folder);
}

const QStringList& XidEngine::_xTables() {
    static const QStringList tables = {QStringLiteral("kqz_folders"), QStringLiteral("kqz_books"),
                                       QStringLiteral("kqz_paras"),   QStringLiteral("kqz_suggestions"),
                                       QStringLiteral("kqz_files"),   QStringLiteral("community_events"),
                                       QStringLiteral("agenda_docs")};
    return tables;
}

XidTree XidEngine::_tree() {
    Database& sql = _db->sql();
    // The database's lock guards the held tree too. A lock of its own would be taken in the other
    // order by a request made inside a transaction, which holds the database's lock already.
    std::lock_guard lock(sql.mutex());
    std::array<Database::RowChanges, 3> changes;
    try {
        // Taken before the rows are read: a row written after is told at the next request.
        for (size_t i = 0; i < changes.size(); ++i)
            changes[i] = sql.changedRows(treeTables()[i], _heldTreeMarks[i]);
    } catch (const SqlError&) {
        // No watch left on this connection: nothing tells a held tree is stale, so none is held.
        _heldTree.reset();
        return XidTree::load(*_db);
    }
    if (!_heldTree) {
        for (Database::RowChanges& c : changes)
            c.all = true;
        _heldTree.emplace();
    }
    try {
        _heldTree->update(*_db, changes[0], changes[1], changes[2]);
    } catch (...) {
        // A part may be half read: none is held.
        _heldTree.reset();
        throw;
    }
    for (size_t i = 0; i < changes.size(); ++i)
        _heldTreeMarks[i] = changes[i].mark;
    // The tables share their data with the held copy; nothing writes through a context.
    return *_heldTree;
}

XidCtx XidEngine::_ctx(const QString& partner) {
    XidCtx ctx;
    ctx.partner = _norm(partner);
    for (const XidShare& s : Xid::shares(*_db, ctx.partner))
        if (Xid::isActive(s)) ctx.shares.insert(s.folderUid, s.mine);
    ctx.tree = _tree();
    if (!ctx.shares.isEmpty()) {
        QStringList uids = ctx.shares.keys();
        // Character codes, the same order on both sides whatever the locale.
        std::sort(uids.begin(), uids.end());
        ctx.shareHash = QString::fromLatin1(crypto::sha1(uids.join(u'|').toUtf8()).toHex().left(12));
    }
    return ctx;
}

std::optional<QString> XidEngine::_sendShare(const XidCtx& ctx, const QString& table, const Json& row) const {
    return _sendShareAs(_myId, ctx, table, row);
}

std::optional<QString> XidEngine::_sendShareAs(const QString& myId, const XidCtx& ctx, const QString& table,
                                               const Json& row) {
    std::optional<QString> x;
    if (table == u"kqz_folders")
        x = ctx.shareOfFolder(XidEngine::_str(row, "uid"));
    else if (table == u"kqz_books")
        x = ctx.shareOfBook(XidEngine::_str(row, "uid"));
    else if (table == u"kqz_files")
        x = ctx.shareOfFile(XidEngine::_str(row, "uid"));
    else if (isText(table))
        x = ctx.shareOfBook(XidEngine::_str(row, "book_uid"));
    else if (isRecord(table)) {
        const std::optional<QString> key = Xid::recordKey(table, XidEngine::_str(row, "id"));
        if (key && ctx.shares.contains(*key)) x = key;
    }
    if (!x) return std::nullopt;
    const QString author = SyncCrypto::normalizeId(XidEngine::_str(row, "author"));
    if (ctx.shares.value(*x)) {
        // The owner sends the structure and content, never the partner's own texts back, and the
        // partner's suggestions only once decided.
        if (author != ctx.partner) return x;
        if (table == u"kqz_paras") return std::nullopt;
        if (table == u"kqz_suggestions") {
            const QString status =
                hasText(row, "status") ? XidEngine::_str(row, "status") : QStringLiteral("open");
            if (status == u"open") return std::nullopt;
        }
        return x;
    }
    // A receiver only gives back what this user wrote on the shared books.
    if (isText(table) && author == myId) return x;
    return std::nullopt;
}

XidChangePage XidEngine::_changes(const XidCtx& ctx, qint64 since, int limit) {
    return _changesOf(*_store, _myId, ctx, since, limit);
}

XidChangePage XidEngine::_changesOf(SyncStore& store, const QString& myId, const XidCtx& ctx, qint64 since,
                                    int limit) {
    SyncPageOptions o;
    o.limit = limit;
    o.onlyTables = _xTables();
    o.skipDeletes = true;
    // Most of a library lies outside the shares: those entries are left before their rows are read.
    o.acceptKey = [&](const QString& table, const QString& rid) { return mayGoByKey(ctx, table, rid); };
    o.accept = [&](const QString& table, const Json& row) { return _sendShareAs(myId, ctx, table, row).has_value(); };
    SyncPage page = store.changesSince(since, o);
    XidChangePage out;
    out.upto = page.upto;
    out.more = page.more;
    for (SyncChange& c : page.changes) {
        if (!c.row) continue;
        const std::optional<QString> x = _sendShareAs(myId, ctx, c.table, *c.row);
        if (!x) continue;
        Json j = std::move(c).toJson();
        j["x"] = x->toStdString();
        out.changes.push_back(std::move(j));
    }
    return out;
}

std::optional<QString> XidEngine::_localValue(const QString& table, const QString& keyColumn, const QString& rid,
                                              const QString& column) {
    // Table and columns come from the fixed list above, never from the change. A pull asks this
    // for every paragraph it receives: one column read, not the whole row as a map, and the
    // table's presence looked up only when the read fails.
    for (const HeldRows& held : _heldRows) {
        if (held.table != table || held.keyColumn != keyColumn || !held.asked.contains(rid)) continue;
        const qsizetype at = held.columns.indexOf(column);
        if (at < 0) break;
        const auto row = held.rows.constFind(rid);
        if (row == held.rows.cend()) return std::nullopt;
        return row->at(at);
    }
    std::optional<QString> value;
    try {
        _db->sql().forEach(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? LIMIT 1").arg(column, table, keyColumn),
                           {rid}, [&](const SqlCursor& row) { value = row.isNull(0) ? QString() : row.text(0); });
    } catch (const SqlError&) {
        if (!_db->sql().tableExists(table)) return std::nullopt;
        throw;
    }
    return value;
}

std::optional<SyncChange> XidEngine::_acceptIncoming(const XidCtx& ctx, const Json& object) {
    return _acceptIncoming(ctx, Json(object));
}

std::optional<SyncChange> XidEngine::_acceptIncoming(const XidCtx& ctx, Json&& object) {
    // Read before the row moves into the change.
    const QString x = XidEngine::_str(object, "x");
    SyncChange c;
    try {
        c = SyncChange::fromJson(std::move(object));
    } catch (const SyncDecodeError&) {
        return std::nullopt;
    }
    const auto own = ctx.shares.constFind(x);
    if (x.isEmpty() || own == ctx.shares.constEnd()) return std::nullopt;
    if (c.op != u"u" || !c.row || !c.row->is_object() || !_xTables().contains(c.table)) return std::nullopt;
    c.seq = 0;
    return *own ? _acceptOwned(ctx, x, std::move(c)) : _acceptReceived(ctx, x, std::move(c));
}

std::optional<SyncChange> XidEngine::_acceptReceived(const XidCtx& ctx, const QString& x, SyncChange&& c) {
    const Json& row = *c.row;
    if (c.table == u"kqz_folders") {
        const QString uid = XidEngine::_str(row, "uid");
        if (uid != c.rid) return std::nullopt;
        if (ctx.knowsFolder(uid) && ctx.shareOfFolder(uid) != x) return std::nullopt;
        if (uid != x) {
            // Only the shared folder itself may stand at the top; anything else must hang below
            // a folder of the same share, or it would plant folders in the user's own.
            const QString parent = XidEngine::_str(row, "parent_uid");
            if (parent.isEmpty()) return std::nullopt;
            if (ctx.knowsFolder(parent) && ctx.shareOfFolder(parent) != x) return std::nullopt;
        }
        return std::move(c);
    }
    if (isLibraryItem(c.table)) {
        const bool book = c.table == u"kqz_books";
        const QString uid = XidEngine::_str(row, "uid");
        if (uid != c.rid) return std::nullopt;
        const bool known = book ? ctx.knowsBook(uid) : ctx.knowsFile(uid);
        if (known && (book ? ctx.shareOfBook(uid) : ctx.shareOfFile(uid)) != x) return std::nullopt;
        const QString folder = XidEngine::_str(row, "folder_uid");
        if (uid != x) {
            // Inside a shared folder only: loose, it would land in the user's inbox.
            if (folder.isEmpty() || folder == u"~") return std::nullopt;
            if (ctx.knowsFolder(folder) && ctx.shareOfFolder(folder) != x) return std::nullopt;
            return std::move(c);
        }
        // Shared by itself: it keeps its folder only when that folder is shared and alive here.
        if (folder == u"~" || (ctx.shareOfFolder(folder) && _folderAliveHere(folder))) return std::move(c);
        Json placed = row;
        placed["folder_uid"] = "~";
        c.row = std::move(placed);
        return std::move(c);
    }
    if (isRecord(c.table)) {
        const QString id = XidEngine::_str(row, "id");
        if (id != c.rid || Xid::recordKey(c.table, id) != x) return std::nullopt;
        return std::move(c);
    }
    // Paragraph texts and suggestions of the shared books.
    const bool para = c.table == u"kqz_paras";
    const char* keyColumn = para ? "id" : "sid";
    if (XidEngine::_str(row, keyColumn) != c.rid) return std::nullopt;
    const QString bookUid = XidEngine::_str(row, "book_uid");
    if (ctx.knowsBook(bookUid) && ctx.shareOfBook(bookUid) != x) return std::nullopt;
    if (const auto local = _localValue(c.table, QString::fromLatin1(keyColumn), c.rid, QStringLiteral("book_uid"));
        local && *local != bookUid)
        return std::nullopt;
    return std::move(c);
}

std::optional<SyncChange> XidEngine::_acceptOwned(const XidCtx& ctx, const QString& x, SyncChange&& c) {
    // The partner only adds its own texts and suggestions to the shared books.
    if (!isText(c.table)) return std::nullopt;
    const Json& row = *c.row;
    if (ctx.shareOfBook(XidEngine::_str(row, "book_uid")) != x) return std::nullopt;
    if (SyncCrypto::normalizeId(XidEngine::_str(row, "author")) != ctx.partner) return std::nullopt;
    if (c.table == u"kqz_suggestions") {
        if (XidEngine::_str(row, "sid") != c.rid) return std::nullopt;
        // Deciding is the owner's: a suggestion arrives open once and is never changed again.
        if (_localValue(c.table, QStringLiteral("sid"), c.rid, QStringLiteral("sid"))) return std::nullopt;
        Json open = row;
        open["status"] = "open";
        for (const char* field : {"decided_by", "decided_name", "decided_at", "note"})
            if (open.contains(field)) open[field] = "";
        c.row = std::move(open);
        return std::move(c);
    }
    if (XidEngine::_str(row, "id") != c.rid) return std::nullopt;
    const std::optional<QString> author = _localValue(c.table, QStringLiteral("id"), c.rid, QStringLiteral("author"));
    if (author && SyncCrypto::normalizeId(*author) != ctx.partner)
        return std::nullopt;
    return std::move(c);
}

bool XidEngine::_folderAliveHere(const QString& uid) {
    Database& sql = _db->sql();
    const std::optional<QVariantMap> row =
        sql.queryOne(QStringLiteral("SELECT deleted FROM kqz_folders WHERE uid = ? LIMIT 1"), {uid});
    if (!row) return true;
    if (row->value(QStringLiteral("deleted")).toLongLong() != 0) return false;
    if (!sql.tableExists(QStringLiteral("kqz_ids"))) return true;
    const std::optional<QVariantMap> id = sql.queryOne(
        QStringLiteral("SELECT local FROM kqz_ids WHERE kind = 'folder' AND uid = ? LIMIT 1"), {uid});
    if (!id) return true;
    if (!sql.tableExists(QStringLiteral("library_nodes"))) return false;
    return sql
        .queryOne(QStringLiteral("SELECT 1 FROM library_nodes WHERE id = ?"),
                  {id->value(QStringLiteral("local"))})
        .has_value();
}

void XidEngine::_holdTextRows(const Json& objects) {
    _heldRows.clear();
    struct Plan {
        QString table, keyColumn;
        QStringList columns;
    };
    // What the checks of texts read: a paragraph's book and author, a suggestion's presence and book.
    const Plan plans[] = {
        {QStringLiteral("kqz_paras"), QStringLiteral("id"), {QStringLiteral("book_uid"), QStringLiteral("author")}},
        {QStringLiteral("kqz_suggestions"), QStringLiteral("sid"), {QStringLiteral("sid"), QStringLiteral("book_uid")}},
    };
    for (const Plan& plan : plans) {
        QStringList rids;
        for (const Json& o : objects) {
            const Json* r = JsonText::member(o, "r");
            if (r && r->is_string() && _str(o, "t") == plan.table) rids << JsonText::qstr(r->get_ref<const std::string&>());
        }
        if (rids.isEmpty()) continue;
        Json list = Json::array();
        for (const QString& rid : rids) list.push_back(rid.toStdString());
        HeldRows held{plan.table, plan.keyColumn, plan.columns, QSet<QString>(rids.cbegin(), rids.cend()), {}};
        QStringList picked;
        for (const QString& c : plan.columns) picked << QStringLiteral("t.") + c;
        // Each id is compared as a bound text is: json_each's values carry no affinity of their own.
        try {
            _db->sql().forEach(
                QStringLiteral("SELECT j.key, %1 FROM json_each(?) AS j JOIN %2 AS t ON t.%3 = j.value")
                    .arg(picked.join(QStringLiteral(", ")), plan.table, plan.keyColumn),
                {JsonText::dump(list)}, [&](const SqlCursor& row) {
                    const qsizetype at = qsizetype(row.int64(0));
                    if (at < 0 || at >= rids.size() || held.rows.contains(rids[at])) return;
                    QStringList values;
                    for (int i = 0; i < plan.columns.size(); ++i)
                        values << (row.isNull(i + 1) ? QString() : row.text(i + 1));
                    held.rows.insert(rids[at], values);
                });
        } catch (const SqlError&) {
            // A table without these columns: the checks read row by row and meet the error there.
            continue;
        }
        _heldRows.push_back(std::move(held));
    }
}

QCoro::Task<int> XidEngine::_applyIncoming(XidCtx ctx, Json objects, std::optional<SyncCursorStep> cursor) {
    QList<SyncChange> kept;
    if (objects.is_array()) {
        _holdTextRows(objects);
        struct Release {
            std::vector<HeldRows>& rows;
            ~Release() { rows.clear(); }
        } release{_heldRows};
        for (Json& o : objects)
            if (std::optional<SyncChange> c = _acceptIncoming(ctx, std::move(o))) kept.append(std::move(*c));
    }
    if (kept.isEmpty()) {
        if (cursor) _store->setCursor(cursor->peer, cursor->seq);
        co_return 0;
    }
    // Partner changes carry no secrets of the own group.
    auto applying = cursor ? _store->apply(kept, false, std::move(*cursor)) : _store->apply(kept, false);
    const SyncApplyResult r = co_await applying;
    if (!r.tables.isEmpty() && onApplied) onApplied(r.tables);
    co_return r.applied;
}

} // namespace zelvora
