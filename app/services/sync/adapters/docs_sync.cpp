/*
 * Compares the files of two folders with a saved record of what was last published, announces the
 * differences in a shared item map, and carries out what other devices announced there. Going out,
 * a timer leads from kick() to scan(), which lists on a worker and hands the result to
 * _takeListing(). Coming in, the registered applier runs apply(), which hashes local copies on a
 * worker before _applyItems() deletes files or queues fetches. Both directions share _pub,
 * _applied, _pending and _pendingHash, kept in a state file between runs. Until start() has run,
 * scan() and apply() return at once.
 */
#include "services/sync/adapters/docs_sync.h"

#include "services/sync/adapters/item_sync.h"
#include "util/json_text.h"
#include "services/library/media_file_kinds.h"
#include "util/debug_log.h"
#include "util/path_util.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace zelvora {

namespace {

using json = nlohmann::ordered_json;

const QString kindDocs = QStringLiteral("docs");
const QString kindPilgrim = QStringLiteral("pilgrim");

// Kept outside the instance so that setTiming() can run before the instance exists. start() copies
// it once, so a later change does not reach timers that are already running.
DocsSync::Timing& pendingTiming() {
    static DocsSync::Timing t;
    return t;
}

// Fractions are cut toward zero: 12.9 gives 12. A string, 1e30 or NaN gives the fallback, NaN
// because it fails both range comparisons.
qint64 wholeNumber(const json& v, qint64 fallback) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Out-of-range doubles would be undefined as integers.
        if (d >= -9.2e18 && d <= 9.2e18) return qint64(d);
    }
    return fallback;
}

// Qt returns an empty path when the entry does not exist, so callers must treat empty as "not
// resolved" and not compare it as a folder.
QString canonicalOrEmpty(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

// True when `path` (which need not exist yet) cannot lead out of `folder` through a symbolic
// link: its nearest existing ancestor is the folder or lies inside it, and an existing entry at
// the path is not itself a link.
bool staysInside(const QString& path, const QString& folder) {
    const QFileInfo folderInfo(folder);
    if (!folderInfo.exists()) return true; // the names are checked already; no link can be in the way
    const QFileInfo target(path);
    // Asked before exists(), which follows links: a link whose target is gone would count as not
    // existing and be judged by its parent folder alone.
    if (target.isSymLink()) return false;
    if (target.exists()) return isInsideFolder(path, folder);
    const QString root = canonicalOrEmpty(folder);
    if (root.isEmpty()) return false;
    QDir dir = target.dir();
    for (int guard = 0; guard < 512; ++guard) {
        if (dir.exists()) {
            // A file directly below the folder has the folder itself as its parent, hence the
            // comparison with the root beside the inside test.
            const QString canonical = canonicalOrEmpty(dir.path());
            return canonical == root || isInsideFolder(dir.path(), folder);
        }
        if (!dir.cdUp()) return false;
    }
    return false;
}

// SHA-256 of a file's content in hex; empty when it cannot be read.
QString fileSha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A read that fails midway gives an empty result too, so the hash of a mere beginning is not
    // taken for the hash of the file.
    if (!hash.addData(&f)) return {};
    return QString::fromLatin1(hash.result().toHex());
}

// The "h" of an item's value; empty when it has none.
QString announcedHash(const json& item) {
    const auto v = item.find("v");
    if (v == item.end() || !v->is_object()) return {};
    const auto h = v->find("h");
    return h != v->end() && h->is_string() ? JsonText::qstr(h->get<std::string>()) : QString();
}

} // namespace

DocsSync& DocsSync::instance() {
    static DocsSync s;
    return s;
}

DocsSync::DocsSync() {
    _debounce.setSingleShot(true);
    connect(&_debounce, &QTimer::timeout, this, [this] { scan(); });
    // The period goes through the debounce as well: with the default timing a tick at 30000 ms
    // leads to a scan at about 30800 ms, or later if another kick() comes in between.
    connect(&_period, &QTimer::timeout, this, [this] { kick(); });
}

void DocsSync::setTiming(Timing timing) {
    pendingTiming() = timing;
}

// A file of 2048 bytes modified at 5000 ms gives "2048:5000". The hash is no part of it, so a
// changed size or time is what marks a file as changed.
QString DocsSync::signatureOf(const FileStat& stat) {
    return QStringLiteral("%1:%2").arg(stat.size).arg(stat.modifiedMs);
}

void DocsSync::start() {
    DocsSync& s = instance();
    if (s._started) return;
    s._started = true;
    // Without a documents folder _docs stays unset; _load(), _save() and scan() then do nothing
    // and _pathOf() finds no path.
    const QString docs = MediaSync::docsDir();
    if (!docs.isEmpty()) s._docs = docs;
    // Loaded before the applier is registered, so that the first apply() already knows the stamps
    // handled in earlier runs and does not repeat their deletions and fetches.
    s._load();
    ItemSync::registerApplier(kindDocs, []() -> QCoro::Task<> { co_await DocsSync::instance().apply(); });
    connect(&MediaSync::arrived(), &MediaArrivals::changed, &s, [&s] { s.kick(); });
    s._timing = pendingTiming();
    s._debounce.setInterval(s._timing.debounceMs);
    s._period.setInterval(s._timing.periodMs);
    s._period.start();
    s.kick();
}

void DocsSync::kick() {
    // Restarting the timer merges a burst into one scan: with 800 ms, kicks at 0, 300 and 600 ms
    // give a single scan at about 1400 ms.
    _debounce.start(_timing.debounceMs);
}

QString DocsSync::_stateFile() const {
    return _docs ? *_docs + QDir::separator() + stateFileName : QString();
}

// A missing or unreadable state leaves the maps empty. Files found by the next scan then count as
// new, unless an apply has recorded them first.
void DocsSync::_load() {
    const QString path = _stateFile();
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return;
    const json state = JsonText::parse(QString::fromUtf8(file.readAll()));
    if (!state.is_object()) {
        debugLog("DSY", QStringLiteral("state unreadable: file=%1").arg(path));
        return;
    }
    if (const auto it = state.find("pub"); it != state.end() && it->is_object())
        for (const auto& [id, sig] : it->items())
            _pub.insert(JsonText::qstr(id), sig.is_string() ? JsonText::qstr(sig.get<std::string>())
                                                            : JsonText::of(sig));
    const auto readNumbers = [&state](const char* member, InsertionOrderedMap<qint64>& into) {
        const auto it = state.find(member);
        if (it == state.end() || !it->is_object()) return;
        for (const auto& [id, value] : it->items())
            if (value.is_number()) into.insert(JsonText::qstr(id), wholeNumber(value, 0));
    };
    readNumbers("applied", _applied);
    readNumbers("pending", _pending);
    if (const auto it = state.find("pendingH"); it != state.end() && it->is_object())
        for (const auto& [id, h] : it->items())
            if (h.is_string()) _pendingHash.insert(JsonText::qstr(id), JsonText::qstr(h.get<std::string>()));
}

void DocsSync::_save() {
    const QString path = _stateFile();
    if (path.isEmpty()) return;
    json pub = json::object(), applied = json::object(), pending = json::object();
    for (const QString& id : _pub.keys()) pub[id.toStdString()] = _pub.value(id).toStdString();
    for (const QString& id : _applied.keys()) applied[id.toStdString()] = _applied.value(id);
    for (const QString& id : _pending.keys()) pending[id.toStdString()] = _pending.value(id);
    json state = json::object();
    state["pub"] = std::move(pub);
    state["applied"] = std::move(applied);
    state["pending"] = std::move(pending);
    if (!_pendingHash.keys().isEmpty()) {
        json pendingH = json::object();
        for (const QString& id : _pendingHash.keys()) pendingH[id.toStdString()] = _pendingHash.value(id).toStdString();
        state["pendingH"] = std::move(pendingH);
    }
    // QSaveFile writes to a temporary file and renames it at commit(), so a write that is cut
    // short leaves the previous state in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(JsonText::dump(state).toUtf8());
    if (!file.commit()) debugLog("DSY", QStringLiteral("state not saved: file=%1").arg(path));
}

// Static and given copies, because it runs on a worker while the UI thread may change the
// instance's maps.
DocsSync::Listing DocsSync::_list(const QString& documentsFolder, const QHash<QString, QString>& published) {
    Listing result;
    for (const QString& kind : {kindDocs, kindPilgrim}) {
        const QString root = documentsFolder + QDir::separator() + MediaSync::folderName(kind);
        if (!QFileInfo(root).isDir()) continue;
        Listing found;
        // Relative folder paths, "/"-separated; hidden folders and links are never entered.
        QStringList toVisit{QString()};
        while (!toVisit.isEmpty()) {
            const QString rel = toVisit.takeLast();
            const QDir dir(rel.isEmpty() ? root : root + QLatin1Char('/') + rel);
            if (!dir.exists()) break; // gone while listing: what was found so far stands
            const QFileInfoList entries = dir.entryInfoList(
                QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
            for (const QFileInfo& entry : entries) {
                const QString name = entry.fileName();
                // A backslash inside a name would read as a folder break on the other side.
                if (name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('\\'))) continue;
                const QString childRel = rel.isEmpty() ? name : rel + QLatin1Char('/') + name;
                if (entry.isDir()) {
                    toVisit.append(childRel);
                    continue;
                }
                if (!entry.isFile() || childRel.endsWith(QLatin1String(".part"))) continue;
                const std::optional<QString> itemName = MediaSync::nameOfRel(childRel);
                if (!itemName) continue;
                const qint64 size = entry.size();
                if (size > maxFileBytes) continue;
                const QString id = kind + QLatin1Char(':') + *itemName;
                FileStat stat{size, entry.lastModified().toMSecsSinceEpoch()};
                // Reading the content is the costly part, so a file whose signature is still the
                // published one is not hashed. An id that was never published has no signature to
                // match and gets its hash here.
                if (published.value(id) != signatureOf(stat)) stat.sha256 = fileSha256(entry.absoluteFilePath());
                found.emplace_back(id, std::move(stat));
            }
        }
        // Folders are visited last in, first out, so the order found is not the order of ids.
        // Sorting within each kind makes the listing the same for the same files.
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        result.insert(result.end(), found.begin(), found.end());
    }
    return result;
}

// Splits at the first colon: "docs:Sub|a.pdf" gives the kind "docs" and the name "Sub|a.pdf". An
// id without a colon, with nothing before it or with another kind has no path here.
std::optional<QString> DocsSync::_pathOf(const QString& id) const {
    const qsizetype colon = id.indexOf(QLatin1Char(':'));
    if (colon <= 0 || !_docs) return std::nullopt;
    const QString kind = id.left(colon);
    if (kind != kindDocs && kind != kindPilgrim) return std::nullopt;
    const QString folder = *_docs + QDir::separator() + MediaSync::folderName(kind);
    return MediaSync::pathIn(folder, kind, id.mid(colon + 1));
}

QCoro::Task<> DocsSync::scan() {
    // A request that comes while a scan is running is dropped, not queued; the period timer brings
    // the next one.
    if (!_started || _busy || !_docs || !ItemSync::ready()) co_return;
    _busy = true;
    // Taken before the wait, during which the UI thread goes on and apply() may run. If it is 4
    // here and 5 after the listing, the listing is thrown away and a new scan is asked for.
    const quint64 generation = _applyGeneration;
    Listing listing;
    try {
        QHash<QString, QString> published;
        for (const QString& id : _pub.keys()) published.insert(id, _pub.value(id));
        QFuture<Listing> future = QtConcurrent::run(&DocsSync::_list, *_docs, published);
        listing = co_await future;
    } catch (const std::exception& e) {
        debugLog("DSY", QStringLiteral("listing failed: error=%1").arg(QString::fromUtf8(e.what())));
        _busy = false;
        co_return;
    }
    if (generation != _applyGeneration) {
        // Files were fetched or deleted meanwhile; a listing from before could undo that.
        _busy = false;
        kick();
        co_return;
    }
    _takeListing(listing);
    _busy = false;
}

// Kept out of the coroutine: the compiler mishandles brace-initialised temporaries inside one.
void DocsSync::_takeListing(const Listing& listing) {
    // Asked again because scan() was suspended since its own check.
    if (!ItemSync::ready()) return;
    try {
        ItemSync::Changes changes;
        // What "pub" held for each change, to put back when the publication fails.
        std::vector<std::optional<QString>> before;
        bool stateChanged = false;
        QSet<QString> listed;
        for (const auto& [id, stat] : listing) {
            listed.insert(id);
            const QString sig = signatureOf(stat);
            if (_pub.contains(id) && _pub.value(id) == sig) continue;
            // A fetch is expected for this id, so what lies on the disk may still be the old copy
            // and must not be announced as a local change. With 2000 bytes pending, a listed size
            // of 1500 is passed over; 2000 with a fitting hash ends the wait and is recorded as
            // published without a new announcement.
            if (_pending.contains(id)) {
                const bool hashFits = !_pendingHash.contains(id) || _pendingHash.value(id) == stat.sha256;
                if (_pending.value(id) == stat.size && hashFits) {
                    _pub.insert(id, sig);
                    _pending.remove(id);
                    _pendingHash.remove(id);
                    stateChanged = true;
                }
                continue;
            }
            // Filled in step with `changes`, one entry for each, since the rollback below pairs
            // them by index.
            before.push_back(_pub.contains(id) ? std::optional<QString>(_pub.value(id)) : std::nullopt);
            json value = json{{"s", stat.size}};
            if (!stat.sha256.isEmpty()) value["h"] = stat.sha256.toStdString();
            changes.emplace_back(id, json{{"v", std::move(value)}});
            _pub.insert(id, sig);
        }
        // A copy of the keys, because the loop removes entries from the map it goes through.
        const QStringList known = _pub.keys();
        for (const QString& id : known) {
            // A file that is being replaced by a fetch may be missing for a moment.
            if (listed.contains(id) || _pending.contains(id)) continue;
            before.push_back(_pub.value(id));
            changes.emplace_back(id, std::nullopt);
            _pub.remove(id);
        }

        if (!changes.empty()) {
            const qint64 stamp = ItemSync::publish(mapKey, changes);
            // A stamp below 1 means the publication failed. _pub was already changed above as if
            // it had worked, so it must be turned back or the next scan would see nothing left to
            // announce.
            if (stamp < 1) {
                for (size_t i = 0; i < changes.size(); ++i) {
                    const QString& id = changes[i].first;
                    if (changes[i].second) _pub.remove(id);           // published again next time
                    else if (before[i]) _pub.insert(id, *before[i]);  // deleted again next time
                }
            } else {
                // Recording the stamp of this device's own publication makes _applyItems() skip
                // these items when they come back through the map.
                for (const auto& change : changes) _applied.insert(change.first, stamp);
                debugLog("DSY", QStringLiteral("published: items=%1 stamp=%2").arg(changes.size()).arg(stamp));
            }
            // Saved after a failed publication too, as fetches that ended in this pass have
            // changed the maps as well.
            _save();
        } else if (stateChanged) {
            _save();
        }
    } catch (const std::exception& e) {
        debugLog("DSY", QStringLiteral("scan failed: error=%1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        debugLog("DSY", QStringLiteral("scan failed"));
    }
}

QCoro::Task<> DocsSync::apply() {
    if (!_started || !ItemSync::ready()) co_return;
    // Local copies of an announced size are compared by content; the hashing runs on a worker.
    QStringList toHash;
    const json items = ItemSync::read(mapKey);
    for (const auto& [key, item] : items.items()) {
        if (announcedHash(item).isEmpty()) continue;
        const std::optional<QString> path = _pathOf(JsonText::qstr(key));
        if (path && QFileInfo(*path).isFile() && !QFileInfo(*path).isSymLink()) toHash << *path;
    }
    QHash<QString, QString> hashes;
    if (!toHash.isEmpty()) {
        // Named first: g++ 12 destroys a lambda temporary inside co_await twice, and this one owns a list.
        QFuture<QHash<QString, QString>> hashing = QtConcurrent::run([toHash] {
            QHash<QString, QString> out;
            for (const QString& path : toHash) out.insert(path, fileSha256(path));
            return out;
        });
        hashes = co_await hashing;
    }
    // The items are read afresh in there, since the map may have changed during the hashing. A
    // path missing from `hashes` does not match an announced hash and is queued for fetching.
    _applyItems(hashes);
}

void DocsSync::_applyItems(const QHash<QString, QString>& hashes) {
    if (!_started || !ItemSync::ready()) return;
    const json items = ItemSync::read(mapKey);
    bool stateChanged = false;
    for (const auto& [key, item] : items.items()) {
        const QString id = JsonText::qstr(key);
        const auto tsIt = item.find("ts");
        const qint64 stamp = tsIt == item.end() ? 0 : wholeNumber(*tsIt, 0);
        // Only a newer stamp is acted on: with 100 applied, an item at 100 is skipped and one at
        // 101 is taken. An id not seen before is taken even when it has no stamp and counts as 0.
        if (_applied.contains(id) && _applied.value(id) >= stamp) continue;
        const std::optional<QString> path = _pathOf(id);
        // Recorded before the checks below, so an item that is refused is not looked at again
        // until a newer stamp arrives.
        _applied.insert(id, stamp);
        stateChanged = true;
        if (!path) continue;

        const qsizetype colon = id.indexOf(QLatin1Char(':'));
        const QString kind = id.left(colon);
        const QString name = id.mid(colon + 1);
        const QString folder = *_docs + QDir::separator() + MediaSync::folderName(kind);
        // Checked ahead of both branches, because the path is used for deleting as well as for
        // fetching.
        if (!staysInside(*path, folder)) {
            debugLog("DSY", QStringLiteral("refused: id=%1").arg(id));
            continue;
        }
        const QFileInfo local(*path);

        const auto del = item.find("del");
        if (del != item.end() && del->is_boolean() && del->get<bool>()) {
            // Only the copy this device published goes: one changed here since is kept, and with
            // its id out of "pub" the next scan publishes it again.
            const bool asPublished = local.isFile() && _pub.contains(id) &&
                                     _pub.value(id) == signatureOf({local.size(), local.lastModified().toMSecsSinceEpoch()});
            // A pending entry left behind would make _takeListing() pass over a file that is kept,
            // and an id left in _pub would make it announce the deletion once more.
            _pending.remove(id);
            _pendingHash.remove(id);
            _pub.remove(id);
            if (asPublished && !QFile::remove(*path))
                debugLog("DSY", QStringLiteral("delete failed: id=%1").arg(id));
            else if (!asPublished && local.isFile())
                debugLog("DSY", QStringLiteral("kept, changed here: id=%1").arg(id));
            continue;
        }

        // -1 stands for "no usable size"; an announced -7 becomes -1 as well. No local file has
        // that size, so such an item goes to the fetch branch.
        qint64 expected = -1;
        if (const auto v = item.find("v"); v != item.end() && v->is_object())
            if (const auto s = v->find("s"); s != v->end()) expected = std::max<qint64>(-1, wholeNumber(*s, -1));
        // A peer never lists files over the limit; an announcement of one is not fetched.
        if (expected > maxFileBytes) {
            debugLog("DSY", QStringLiteral("refused: id=%1 size=%2").arg(id).arg(expected));
            continue;
        }
        const QString wantedHash = announcedHash(item);
        // Without an announced hash the size alone decides. With one, a local file of equal size
        // but other content is fetched again.
        const bool sameContent = wantedHash.isEmpty() || hashes.value(*path) == wantedHash;
        if (local.isFile() && local.size() == expected && sameContent) {
            // The copy is already here. Storing its signature with the local modification time
            // keeps the next scan from announcing it back as a change.
            _pub.insert(id, signatureOf({local.size(), local.lastModified().toMSecsSinceEpoch()}));
            _pending.remove(id);
            _pendingHash.remove(id);
        } else {
            // Noted before the fetch is queued; from here on scans neither publish the old copy as
            // new nor report the file as deleted while it is being replaced.
            _pending.insert(id, expected);
            if (wantedHash.isEmpty())
                _pendingHash.remove(id);
            else
                _pendingHash.insert(id, wantedHash);
            if (const auto queue = MediaSync::store()) queue->addMissingFile(kind, name);
        }
    }
    if (stateChanged) {
        // Tells a scan that is waiting for its listing that the listing is out of date.
        ++_applyGeneration;
        _save();
    }
}

} // namespace zelvora
