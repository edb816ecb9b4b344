/*
 * Keeps a tree of research nodes in memory, stores it as one JSON array in the preferences and the
 * synced list store, and ties nodes to files in the research folder. load() reads the stores once
 * until _reset(), while save() signals listeners and then writes both. A stored path may come from
 * another device, so deletion goes through localFile(), which builds on localPath() to map it into
 * the folder or give nothing. The rest makes ids, carries panel requests and gives cards their
 * labels, colours and search text.
 */
#include "services/research/tree/my_research_store.h"

#include "platform/preferences.h"
#include "services/research/hub/research_db_file.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/writing/my_writings_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_text.h"
#include "util/json_writer.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <stdexcept>

namespace zelvora {

using Json = nlohmann::ordered_json;

MrNode::MrNode(QString id_, QString title_, QString kind_, std::optional<QString> path_, QList<std::shared_ptr<MrNode>> children_)
    : id(std::move(id_)), title(std::move(title_)), kind(std::move(kind_)), path(std::move(path_)), children(std::move(children_)) {}

// Throws on a node, path or children of the wrong type, and one bad descendant fails the whole
// tree. Children may be missing or null; a path may be missing but not null.
MrNodePtr MrNode::fromJson(const Json& object) {
    if (!object.is_object()) throw std::invalid_argument("node is not an object");
    const auto idIt = object.find("id");
    // Ids of any JSON type are taken in their text form; a missing one reads as "null".
    const QString id = idIt == object.end() ? QStringLiteral("null") : JsonText::of(*idIt);
    std::optional<QString> path;
    if (const auto p = object.find("path"); p != object.end()) {
        if (!p->is_string()) throw std::invalid_argument("path is not text");
        path = JsonText::qstr(p->get_ref<const std::string&>());
    }
    auto node = std::make_shared<MrNode>(id, JsonText::field(object, "title"),
                                         JsonText::field(object, "kind", QStringLiteral("group")), path);
    if (const auto c = object.find("children"); c != object.end() && !c->is_null()) {
        if (!c->is_array()) throw std::invalid_argument("children is not an array");
        node->children.reserve(qsizetype(c->size()));
        for (const Json& child : *c)
            node->children.append(fromJson(child));
    }
    return node;
}

Json MrNode::toJson() const {
    Json o = Json::object();
    o["id"] = JsonText::str(id);
    o["title"] = JsonText::str(title);
    o["kind"] = JsonText::str(kind);
    // Left out when unset, because fromJson() would throw on a null path.
    if (path) o["path"] = JsonText::str(*path);
    Json list = Json::array();
    for (const MrNodePtr& c : children)
        list.push_back(c->toJson());
    o["children"] = std::move(list);
    return o;
}

MyResearchStore& MyResearchStore::instance() {
    static MyResearchStore* store = new MyResearchStore();
    return *store;
}

namespace {
// The same text as dumping toJson, written straight out: a save of thousands of nodes builds no
// JSON tree first.
void appendNodes(std::string& out, const QList<MrNodePtr>& list) {
    out += '[';
    bool first = true;
    for (const MrNodePtr& n : list) {
        if (!first) out += ',';
        first = false;
        // The keys must keep the order in which toJson() inserts them, since ordered_json dumps
        // them that way.
        out += "{\"id\":";
        JsonWriter::appendString(out, n->id);
        out += ",\"title\":";
        JsonWriter::appendString(out, n->title);
        out += ",\"kind\":";
        JsonWriter::appendString(out, n->kind);
        if (n->path) {
            out += ",\"path\":";
            JsonWriter::appendString(out, *n->path);
        }
        out += ",\"children\":";
        appendNodes(out, n->children);
        out += '}';
    }
    out += ']';
}
} // namespace

QString MyResearchStore::encode(const QList<MrNodePtr>& list) {
    std::string out;
    appendNodes(out, list);
    return JsonText::qstr(out);
}

QList<MrNodePtr> MyResearchStore::decode(const QString& text) {
    const Json all = JsonText::parse(text);
    if (!all.is_array()) throw std::invalid_argument("tree is not an array");
    QList<MrNodePtr> out;
    out.reserve(qsizetype(all.size()));
    for (const Json& e : all)
        out.append(MrNode::fromJson(e));
    return out;
}

QCoro::Task<> MyResearchStore::load() {
    if (loaded) co_return;
    // Set before reading, so a failed read or an unreadable text also counts as loaded and is not
    // tried again until _reset().
    loaded = true;
    std::optional<QString> text;
    try {
        text = Preferences::instance().getString(storeKey);
        // An empty text in the preferences counts as present: the synced copy is not read.
        if (!text) text = ListDbSyncService::instance().get(storeKey);
    } catch (const std::exception& e) {
        debugLog("MRT", QStringLiteral("read failed: error=%1").arg(QString::fromUtf8(e.what())));
        co_return;
    }
    if (!text || text->isEmpty()) co_return;
    // A missing or empty text has returned above and left the roots alone. From here on, a failed
    // decode leaves them empty.
    roots.clear();
    try {
        roots = decode(*text);
    } catch (const std::exception& e) {
        // The next save writes the (empty) tree over it; the text the user had is kept aside.
        debugLog("MRT", QStringLiteral("stored tree unreadable: error=%1 bytes=%2 kept=%3")
                            .arg(QString::fromUtf8(e.what()))
                            .arg(text->size())
                            .arg(badCopyKey));
        try {
            Preferences::instance().setString(badCopyKey, *text);
        } catch (const std::exception& w) {
            debugLog("MRT", QStringLiteral("bad copy not kept: error=%1").arg(QString::fromUtf8(w.what())));
        }
        co_return;
    }
    if (!roots.isEmpty() && !selectedRootId) selectedRootId = roots.first()->id;
    Q_EMIT changed();
}

QCoro::Task<> MyResearchStore::save() {
    // Emitted before encoding, so changes that a directly connected slot makes to the roots are
    // still written.
    Q_EMIT changed();
    const QString text = encode(roots);
    try {
        Preferences::instance().setString(storeKey, text);
    } catch (const std::exception& e) {
        debugLog("MRT", QStringLiteral("preferences write failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    // Tried on its own, so a failed preferences write does not stop the synced one. Failures are
    // only logged and the caller is not told.
    try {
        ListDbSyncService::instance().put(storeKey, text);
    } catch (const std::exception& e) {
        debugLog("MRT", QStringLiteral("synced write failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    co_return;
}

namespace {
// Depth first, without recursion, so that no tree shape runs out of stack.
template <typename F> bool walk(const QList<MrNodePtr>& roots, F&& visit) {
    // Each entry pairs a node with the list holding it, so visit must not change the tree. Pushing
    // last to first keeps document order: roots A and B, with C under A, are visited as A, C, B. A
    // true result from visit ends the walk.
    QList<std::pair<MrNodePtr, const QList<MrNodePtr>*>> stack;
    for (auto it = roots.crbegin(); it != roots.crend(); ++it)
        stack.append({*it, &roots});
    while (!stack.isEmpty()) {
        auto [node, siblings] = stack.takeLast();
        if (visit(node, *siblings)) return true;
        for (auto it = node->children.crbegin(); it != node->children.crend(); ++it)
            stack.append({*it, &node->children});
    }
    return false;
}
} // namespace

// Compares addresses, not ids. The result is null both for a root and for a node outside the tree.
MrNodePtr MyResearchStore::parentOf(const MrNode* node) const {
    MrNodePtr found;
    walk(roots, [&](const MrNodePtr& n, const QList<MrNodePtr>&) {
        for (const MrNodePtr& c : n->children)
            if (c.get() == node) {
                found = n;
                return true;
            }
        return false;
    });
    return found;
}

bool MyResearchStore::contains(const MrNode* node) const {
    return node && walk(roots, [&](const MrNodePtr& n, const QList<MrNodePtr>&) { return n.get() == node; });
}

// Removes the node with its subtree, without saving or signalling. The list's shared pointer is
// dropped, so a caller that still needs the node must hold its own.
bool MyResearchStore::detach(const MrNode* node) {
    for (qsizetype i = 0; i < roots.size(); ++i)
        if (roots[i].get() == node) {
            roots.removeAt(i);
            return true;
        }
    const MrNodePtr parent = parentOf(node);
    if (!parent) return false;
    for (qsizetype i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == node) {
            parent->children.removeAt(i);
            return true;
        }
    return false;
}

// Touches memory only; the stored text stays and the next load() reads it again.
void MyResearchStore::_reset() {
    roots.clear();
    selectedRootId.reset();
    loaded = false;
}

std::optional<QString> MyResearchStore::localPath(const MrNode& node, const QString& researchDir) {
    if (!node.path || node.path->isEmpty()) return std::nullopt;
    const QString folder = QFileInfo(researchDir).canonicalFilePath();
    if (folder.isEmpty()) return std::nullopt;
    const QFileInfo stored(*node.path);
    if (stored.isAbsolute()) {
        const QString canon = stored.canonicalFilePath();
        // Only a file directly in the folder passes. With folder /r, /r/a.txt is returned, while
        // /r/sub/a.txt goes on to the lookup by name below.
        if (!canon.isEmpty() && QFileInfo(canon).absolutePath() == folder) return canon;
    }
    // Another device's path (or one that left the folder): the file of that name here, where the
    // writings sync puts it.
    const QString name = rdbLastComponent(*node.path);
    if (!rdbSafeComponent(name)) return std::nullopt;
    const QString here = QDir(folder).filePath(name);
    const QFileInfo info(here);
    // A link is followed and accepted only if its target also lies directly in the folder. A plain
    // name is returned even when no such file exists; localFile() adds that test.
    if (info.isSymLink()) {
        const QString canon = info.canonicalFilePath();
        if (canon.isEmpty() || QFileInfo(canon).absolutePath() != folder) return std::nullopt;
        return canon;
    }
    return here;
}

std::optional<QString> MyResearchStore::localFile(const MrNode& node, const QString& researchDir) {
    std::optional<QString> path = localPath(node, researchDir);
    if (!path) return std::nullopt;
    const QFileInfo info(*path);
    // isFile() is also true for a link to a file, so links are refused separately.
    if (!info.isFile() || info.isSymLink()) return std::nullopt;
    return path;
}

// createFolder() is not given the wanted name, so callers must use the returned path.
QString _ensureDir(const QString& parent, const QString& wanted) {
    for (const MyWritingsEntry& e : MyWritingsService::list(parent))
        if (e.isDir && e.path == wanted) return wanted;
    return MyWritingsService::createFolder(parent);
}

QString _researchDir() {
    const QString root = MyWritingsService::root();
    const QDir dir(root);
    const QString wanted = dir.filePath(MyWritingsService::researchName());
    // Something else bearing the name makes the folder take a numbered name; that folder is the
    // research folder from then on rather than a new one at every call.
    for (int n = 1;; ++n) {
        // The first round tries the plain name, the second the name with (1). A real directory is
        // taken, a free name leads to creation, and a file or link moves on to the next number.
        const QFileInfo at(n == 1 ? wanted : dir.filePath(QStringLiteral("%1 (%2)").arg(MyWritingsService::researchName()).arg(n - 1)));
        if (at.isDir() && !at.isSymLink()) return _ensureDir(root, at.filePath());
        // exists() follows links and is false for a dangling one; the link test keeps that name
        // counted as taken.
        if (!at.exists() && !at.isSymLink()) return _ensureDir(root, wanted);
    }
}

// Removes the files of the node and its descendants but leaves the nodes in the tree, so detaching
// and saving are up to the caller. One file that can't be removed does not stop the others.
void _deleteTree(const MrNode& node) {
    QString folder;
    try {
        folder = _researchDir();
    } catch (const std::exception& e) {
        debugLog("MRT", QStringLiteral("delete: no research folder: error=%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    QList<const MrNode*> stack{&node};
    while (!stack.isEmpty()) {
        const MrNode* n = stack.takeLast();
        if (const std::optional<QString> file = MyResearchStore::localFile(*n, folder)) {
            try {
                MyWritingsService::remove(*file);
            } catch (const std::exception& e) {
                debugLog("MRT", QStringLiteral("delete: file kept: error=%1").arg(QString::fromUtf8(e.what())));
            }
        }
        for (auto it = n->children.crbegin(); it != n->children.crend(); ++it)
            stack.append(it->get());
    }
}

// The time in base 36, forced to rise within one run: after 1000, a clock reading of 998 or 1000
// gives 1001, written as "rt".
QString mrNewId() {
    static qint64 last = 0;
    qint64 now = nowMicros();
    if (now <= last) now = last + 1;
    last = now;
    return QString::number(now, 36);
}

MyResearchGo& MyResearchGo::instance() {
    static MyResearchGo* bus = new MyResearchGo();
    return *bus;
}

void MyResearchGo::request(const QString& panel) {
    // State is set before the signal, so a slot can call take() at once. A second request before
    // take() replaces the panel, and the tick rises even for the same panel.
    _pending = true;
    _panel = panel;
    ++_tick;
    Q_EMIT tickChanged(_tick);
}

// Hands out a request once: true on the first call after request(), then false. The panel name is
// not cleared.
bool MyResearchGo::take() {
    const bool was = _pending;
    _pending = false;
    return was;
}

namespace {
struct KindRow {
    const char* kind;
    const char* ko;
    const char* en;
    // Has no alpha byte; QColor(QRgb) ignores alpha and makes the colour opaque.
    QRgb colour;
};
// The first row also supplies the colour for an unknown kind, so moving it changes that fallback.
// An unknown kind's label is the kind itself.
const KindRow kKinds[] = {
    {"event", "사건", "Events", 0x5B6CC9}, {"story", "글", "Writings", 0x2E8B7A},   {"insight", "통찰", "Insights", 0xC98A12},
    {"person", "인물", "People", 0xC2547A}, {"photo", "사진", "Photos", 0x4E9A52},
};
} // namespace

QString mrText(const QString& ko, const QString& en) {
    const L10nService& l10n = L10nService::instance();
    return l10n.uiLanguage() == QLatin1String("ko") ? ko : l10n.tE(en);
}

QString MrCard::kindLabelOf(const QString& kind) {
    for (const KindRow& r : kKinds)
        if (kind == QLatin1String(r.kind)) return mrText(QString::fromUtf8(r.ko), QString::fromLatin1(r.en));
    return kind;
}

QColor MrCard::kindColorOf(const QString& kind) {
    for (const KindRow& r : kKinds)
        if (kind == QLatin1String(r.kind)) return QColor(r.colour);
    return QColor(kKinds[0].colour);
}

// Built on the first call and then kept, so later changes to the fields are not found. The text is
// lower case, and a search term must be too.
const QString& MrCard::hay() const {
    if (!_hay)
        _hay = QStringList{title, note, dateTrack, kindLabel, people.join(QLatin1Char(' ')), places.join(QLatin1Char(' '))}
                   .join(QLatin1Char(' '))
                   .toLower();
    return *_hay;
}

} // namespace zelvora
