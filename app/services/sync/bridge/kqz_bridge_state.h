#pragma once

// What the library bridge's scan and reconcile pass share: item signatures, the remembered state
// of kqz_lstate and the snapshot of the library read at the start of a run.

#include "db/database.h"
#include "services/sync/bridge/kqz_bridge_files.h"
#include "util/insertion_ordered_map.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <optional>

namespace zelvora::kqz {

inline const QString kTrash = QStringLiteral("library-trash");
inline const QString kGone = QStringLiteral("~gone");

inline qint64 integer(const QVariant& v) {
    return v.isNull() ? 0 : v.toLongLong();
}

// A signature joins its parts with "|". A "\" or "|" inside a part is escaped, so "A|B" + "C" and
// "A" + "B|C" stay two signatures; parts without either character read as before.
inline QString sigOf(const QStringList& parts) {
    QStringList escaped;
    escaped.reserve(parts.size());
    for (const QString& part : parts) {
        if (!part.contains(u'\\') && !part.contains(u'|')) {
            escaped.append(part);
            continue;
        }
        QString e;
        e.reserve(part.size() + 4);
        for (const QChar c : part) {
            if (c == u'\\' || c == u'|') e += u'\\';
            e += c;
        }
        escaped.append(e);
    }
    return escaped.join(u'|');
}

inline QStringList folderSigParts(const QVariantMap& row) {
    return {text(row.value(QStringLiteral("parent_uid"))), text(row.value(QStringLiteral("title_ko"))),
            text(row.value(QStringLiteral("title_en")))};
}

inline QStringList bookSigParts(const QVariantMap& row) {
    return {text(row.value(QStringLiteral("folder_uid"))), text(row.value(QStringLiteral("title_ko"))),
            text(row.value(QStringLiteral("title_en")))};
}

inline QStringList fileSigParts(const QVariantMap& row) {
    return {text(row.value(QStringLiteral("folder_uid"))), text(row.value(QStringLiteral("name")))};
}

// Remembered per paragraph uid at adoption: the hash of the text the package brought.
inline QString packageTextKey(const QString& paraUid) {
    return QStringLiteral("pt:") + paraUid;
}

inline bool tableExists(Database& db, const QString& name) {
    return db.queryOne(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {name})
        .has_value();
}

// Rows of a kqz table by uid; the table name comes from code.
inline InsertionOrderedMap<QVariantMap> rowsByUid(Database& db, const QString& table) {
    InsertionOrderedMap<QVariantMap> rows;
    for (const QVariantMap& row : db.query(QStringLiteral("SELECT * FROM ") + table))
        rows.insert(text(row.value(QStringLiteral("uid"))), row);
    return rows;
}

// The remembered state of kqz_lstate, read once and written through.
class RememberedState {
  public:
    explicit RememberedState(Database& db) : _db(db) {
        db.forEach(QStringLiteral("SELECT k, v FROM kqz_lstate"), {},
                   [&](const SqlCursor& c) { _map.insert(c.text(0), c.text(1)); });
    }
    bool has(const QString& key) const { return _map.contains(key); }
    QString raw(const QString& key) const { return _map.value(key); }
    // "~gone" counts as nothing remembered.
    std::optional<QString> remembered(const QString& key) const {
        if (!_map.contains(key)) return std::nullopt;
        const QString v = _map.value(key);
        if (v == kGone) return std::nullopt;
        return v;
    }
    void set(const QString& key, const QString& value) {
        if (_map.contains(key) && _map.value(key) == value) return;
        _db.exec(QStringLiteral("INSERT OR REPLACE INTO kqz_lstate (k, v) VALUES (?, ?)"), {key, value});
        _map.insert(key, value);
    }
    void gone(const QString& key) {
        if (_map.value(key) != kGone) set(key, kGone);
    }
    QStringList keys() const { return _map.keys(); }

  private:
    Database& _db;
    InsertionOrderedMap<QString> _map;
};

// The library as a run sees it, read once at its start.
struct LibrarySnap {
    struct Node {
        QString parentId;
        QString titleKo;
        QString titleEn;
        qint64 order = 0;
    };
    QHash<QString, Node> nodes;
    InsertionOrderedMap<QString> folderUid;   // folder id -> uid
    InsertionOrderedMap<QString> folderLocal; // uid -> folder id
    QHash<QString, QString> bookUid;          // book id text -> uid
    QHash<QString, QString> bookLocal;        // uid -> book id text
    InsertionOrderedMap<QStringList> links;   // book id text -> folder ids
    QHash<QString, std::pair<QString, QString>> titles;
    QHash<QString, qint64> deleted; // folder uid -> deleted code
    QHash<QString, QString> places;

    static LibrarySnap load(Database& db) {
        LibrarySnap s;
        db.forEach(QStringLiteral("SELECT id, parent_id, title_ko, title_en, order_index FROM library_nodes"), {},
                   [&](const SqlCursor& c) {
                       s.nodes.insert(c.text(0), Node{c.isNull(1) ? QString() : c.text(1), c.text(2), c.text(3),
                                                      c.isNull(4) ? 0 : c.int64(4)});
                   });
        db.forEach(QStringLiteral("SELECT kind, local, uid FROM kqz_ids WHERE kind IN ('folder', 'book')"), {},
                   [&](const SqlCursor& c) {
                       if (c.text(0) == u"folder") {
                           s.folderUid.insert(c.text(1), c.text(2));
                           s.folderLocal.insert(c.text(2), c.text(1));
                       } else {
                           s.bookUid.insert(c.text(1), c.text(2));
                           s.bookLocal.insert(c.text(2), c.text(1));
                       }
                   });
        QHash<QString, QStringList> links;
        QStringList order;
        db.forEach(QStringLiteral("SELECT book_id, node_id FROM library_book_links"), {}, [&](const SqlCursor& c) {
            const QString book = c.text(0);
            auto it = links.find(book);
            if (it == links.end()) {
                order.append(book);
                it = links.insert(book, {});
            }
            it->append(c.text(1));
        });
        for (const QString& book : order)
            s.links.insert(book, links.value(book));
        db.forEach(QStringLiteral("SELECT id, title_ko, title_en FROM books"), {}, [&](const SqlCursor& c) {
            s.titles.insert(c.text(0), {c.isNull(1) ? QString() : c.text(1), c.isNull(2) ? QString() : c.text(2)});
        });
        db.forEach(QStringLiteral("SELECT uid, deleted FROM kqz_folders"), {},
                   [&](const SqlCursor& c) { s.deleted.insert(c.text(0), c.int64(1)); });
        try {
            db.forEach(QStringLiteral("SELECT uid, node FROM kqz_place"), {},
                       [&](const SqlCursor& c) { s.places.insert(c.text(0), c.text(1)); });
        } catch (const SqlError&) {
            s.places.clear();
        }
        return s;
    }

    bool underTrash(const QString& id) const {
        QString current = id;
        for (int step = 0; step < 300; ++step) {
            if (current == kTrash) return true;
            const auto it = nodes.constFind(current);
            if (it == nodes.constEnd()) return false;
            const QString parent = it->parentId;
            if (parent.isEmpty() || parent == u"root") return false;
            current = parent;
        }
        return false;
    }

    // Parent uid ('' at the top or in its remembered place) and titles; none for a folder that is
    // missing, in the trash, or under an unsynced folder that is not its place.
    std::optional<QStringList> folderSig(const QString& id) const {
        const auto it = nodes.constFind(id);
        if (it == nodes.constEnd() || underTrash(id)) return std::nullopt;
        const QString parent = it->parentId;
        QString parentPart;
        if (!parent.isEmpty() && parent != u"root") {
            if (folderUid.contains(parent)) {
                parentPart = folderUid.value(parent);
            } else {
                const QString own = folderUid.value(id);
                if (own.isEmpty() || !places.contains(own) || places.value(own) != parent) return std::nullopt;
            }
        }
        return QStringList{parentPart, it->titleKo, it->titleEn};
    }

    // Folder id -> uid of every live synced folder that has a local signature.
    InsertionOrderedMap<QString> alive() const {
        InsertionOrderedMap<QString> out;
        for (const QString& uid : folderLocal.keys()) {
            if (!deleted.contains(uid) || deleted.value(uid) != 0) continue;
            const QString local = folderLocal.value(uid);
            if (folderSig(local)) out.insert(local, uid);
        }
        return out;
    }

    std::optional<QStringList> bookSig(const QString& bookId, const InsertionOrderedMap<QString>& live,
                                       const std::optional<QString>& prefer) const {
        if (!titles.contains(bookId)) return std::nullopt;
        QStringList uids;
        for (const QString& folder : links.value(bookId))
            if (live.contains(folder)) uids.append(live.value(folder));
        if (uids.isEmpty()) return std::nullopt;
        const QString folder = prefer && uids.contains(*prefer) ? *prefer : uids.first();
        const auto& t = titles.value(bookId);
        return QStringList{folder, t.first, t.second};
    }

    std::optional<QStringList> looseSig(const QString& bookId) const {
        if (!titles.contains(bookId)) return std::nullopt;
        const QStringList placements = links.value(bookId);
        if (placements.isEmpty()) return std::nullopt;
        if (std::all_of(placements.begin(), placements.end(), [this](const QString& f) { return underTrash(f); }))
            return std::nullopt;
        const auto& t = titles.value(bookId);
        return QStringList{kLoose, t.first, t.second};
    }
};

} // namespace zelvora::kqz
