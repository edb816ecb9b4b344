#pragma once

#include "services/research/grid/scripture_research.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace zelvora {

struct BtFolder {
    QString id;
    QString name;
    // As stored: may name no folder, the folder itself or a member of a cycle.
    QString parent;
    qint64 order = 0;

    nlohmann::ordered_json toJson() const;
};

struct BtPlace {
    // Empty: unsorted. May name a folder that does not exist (yet).
    QString folder;
    qint64 order = 0;
};

struct BtTag {
    QString type;
    QString value;
    bool operator==(const BtTag&) const = default;
};

// Tag type -> accepted values; an entry with no values is ignored.
using BtFilter = QHash<QString, QSet<QString>>;

// A map by book uid that keeps the order its keys were first inserted, as the stored document
// does; lookups go through an index so that queries over hundreds of books stay linear.
template <typename V> class BtOrderedMap {
  public:
    using Entry = std::pair<QString, V>;

    const V* find(const QString& key) const {
        const auto it = _index.constFind(key);
        return it == _index.cend() ? nullptr : &_entries[std::size_t(*it)].second;
    }
    V* find(const QString& key) {
        const auto it = _index.constFind(key);
        return it == _index.cend() ? nullptr : &_entries[std::size_t(*it)].second;
    }
    bool contains(const QString& key) const { return _index.contains(key); }
    // The entry for `key`, appended with a default value when missing.
    V& operator[](const QString& key) {
        if (V* v = find(key)) return *v;
        _index.insert(key, qsizetype(_entries.size()));
        _entries.emplace_back(key, V{});
        return _entries.back().second;
    }
    bool remove(const QString& key) {
        const auto it = _index.constFind(key);
        if (it == _index.cend()) return false;
        _entries.erase(_entries.begin() + *it);
        _index.clear();
        for (std::size_t i = 0; i < _entries.size(); ++i)
            _index.insert(_entries[i].first, qsizetype(i));
        return true;
    }
    void clear() {
        _entries.clear();
        _index.clear();
    }
    void reserve(std::size_t n) {
        _entries.reserve(n);
        _index.reserve(qsizetype(n));
    }
    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    auto begin() const { return _entries.cbegin(); }
    auto end() const { return _entries.cend(); }
    auto begin() { return _entries.begin(); }
    auto end() { return _entries.end(); }

  private:
    std::vector<Entry> _entries;
    QHash<QString, qsizetype> _index;
};

// The research books' organisation: folders, a place per book, typed tags, tag types and title
// overrides, held in memory and stored as one JSON document in the preferences and in the synced
// list store. Local changes win: while a change is unsaved or being written, nothing stored is
// applied, and the change is then written over whatever arrived.
class BookTreeStore : public QObject {
    Q_OBJECT
  public:
    using Json = nlohmann::ordered_json;
    static inline const QString storeKey = QStringLiteral("sr_book_tree_v1");
    static inline const QString badCopyKey = QStringLiteral("sr_book_tree_v1_bad");
    static constexpr int kWriteDelayMs = 600;

    static BookTreeStore& instance();
    static QStringList builtInTypes();

    // Reads the stored document and applies it when it changed; the first call starts following
    // the synced list store.
    QCoro::Task<> load();
    // Writes pending changes now.
    QCoro::Task<> flush();

    // Queries: linear scans of the collections, nothing kept between calls.
    std::pair<QString, QString> titlePair(const SrBook& book) const;
    bool hasTitle(const QString& uid) const { return _titles.contains(uid); }
    const QList<BtTag>& tagsOf(const QString& uid) const;
    bool matches(const QString& uid, const BtFilter& filter) const;
    QList<SrBook> booksIn(const QString& folderId, const QList<SrBook>& books) const;
    QString folderOf(const QString& uid) const;
    // booksIn of every folder at once (the empty id: unsorted), in one pass over the books.
    QHash<QString, QList<SrBook>> booksByFolder(const QList<SrBook>& books) const;
    QStringList allTypes() const;
    int countIn(const QString& folderId, const QList<SrBook>& books, const BtFilter& filter = {},
                int depth = 0) const;
    QList<BtFolder> childFolders(const QString& parentId) const;
    QString parentOf(const QString& folderId) const { return _parents.value(folderId); }
    bool typeInUse(const QString& type) const;
    bool isAncestor(const QString& ancestorId, const QString& folderId) const;
    bool hasDataFor(const QList<SrBook>& books) const;
    const BtFolder* folder(const QString& id) const;

    // Mutations.
    QString addFolder(const QString& name, const QString& parentId);
    void renameFolder(const QString& id, const QString& name);
    void deleteFolder(const QString& id);
    bool moveFolder(const QString& id, const QString& newParentId);
    void moveFolderBy(const QString& id, int step);
    void moveBook(const QString& uid, const QString& folderId, const QList<SrBook>& books,
                  const std::optional<QString>& before = std::nullopt);
    void moveBookBy(const QString& uid, int step, const QList<SrBook>& books);
    void setTitle(const QString& uid, const QString& ko, const QString& en);
    void addTag(const QString& uid, const QString& type, const QString& value);
    void removeTag(const QString& uid, const BtTag& tag);
    bool addType(const QString& name);
    bool renameType(const QString& oldType, const QString& newName);
    bool deleteType(const QString& type);

    // State, read-only for callers.
    const QList<BtFolder>& folders() const { return _folders; }
    const BtOrderedMap<BtPlace>& places() const { return _places; }
    const BtOrderedMap<QList<BtTag>>& tags() const { return _tags; }
    const QStringList& tagTypes() const { return _tagTypes; }
    const BtOrderedMap<std::pair<QString, QString>>& titles() const { return _titles; }
    const Json& extra() const { return _extra; }
    // Folders collapsed in the picker; memory only.
    QSet<QString>& collapsed() { return _collapsed; }
    bool dirty() const { return _dirty; }
    bool writePending() const { return _debounce.isActive(); }
    const std::optional<QString>& lastText() const { return _lastText; }

    // The document step by step; public for the fuzz target and the benchmarks.
    void _decode(const std::optional<QString>& text);
    // The same through the document's JSON tree, the reading every document is held to.
    void _decodeThroughTree(const std::optional<QString>& text);
    QString _encode() const;
    void _fix();
    static QString _newFolderId();

  Q_SIGNALS:
    void changed();
    // After each write of the document to the stores.
    void written();

  private:
    BookTreeStore();
    std::optional<QString> _read() const;
    void _write(const QString& text);
    void _onRev();
    void _changed();
    bool _isFolder(const QString& id) const { return _parents.contains(id); }
    int _folderIndex(const QString& id) const;
    void _placeAll(const QString& folderId, const QStringList& uids);
    void _sortByPlace(QList<SrBook>& books) const;

    QList<BtFolder> _folders;
    BtOrderedMap<BtPlace> _places;
    BtOrderedMap<QList<BtTag>> _tags;
    QStringList _tagTypes;
    BtOrderedMap<std::pair<QString, QString>> _titles;
    Json _extra = Json::object();
    QSet<QString> _collapsed;
    QHash<QString, QString> _parents;
    bool _hooked = false;
    bool _loaded = false;
    bool _dirty = false;
    bool _writing = false;
    bool _reading = false;
    bool _again = false;
    std::optional<QString> _lastText;
    QTimer _debounce;
};

} // namespace zelvora
