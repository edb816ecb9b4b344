/*
 * Keeps PNG pictures as files in one folder and a JSON index of them in the preferences. The index
 * is read once into `_items`; adding, removing and clearing change the files and that list, then
 * `_save()` writes the whole list back. A path from the index has to pass `isOwnFile()` before its
 * entry is listed or its file deleted. Because saving replaces the stored index with whatever the
 * list holds, the index must be loaded before the list is changed.
 */
#include "services/records/mind_image_box.h"

#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/settings/l10n_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_text.h"
#include "util/kill_point.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zelvora {

using Json = nlohmann::ordered_json;

namespace {
// A missing member or one that is not a number gives 0. The clamp keeps the cast to int from
// wrapping: 3000000000 becomes 2147483647.
int intOf(const Json& object, const char* key) {
    const Json* v = JsonText::member(object, key);
    if (!v) return 0;
    const std::optional<qint64> n = v->is_number() ? JsonText::saturatedInt(*v) : std::nullopt;
    if (!n) return 0;
    return int(std::clamp<qint64>(*n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// `addPng()` writes under this name and `isOwnFile()` demands it, so with a changed pattern the
// pictures already stored would drop out at the next load.
QString fileNameFor(const QString& id) {
    return QStringLiteral("mind_") + id + QStringLiteral(".png");
}
} // namespace

Json MindImageItem::toJson() const {
    Json o = Json::object();
    o["id"] = JsonText::str(id);
    o["title"] = JsonText::str(title);
    o["path"] = JsonText::str(path);
    o["w"] = w;
    o["h"] = h;
    o["at"] = JsonText::str(isoTime(at.toLocalTime()));
    return o;
}

MindImageItem MindImageItem::fromJson(const Json& object) {
    MindImageItem item;
    item.id = JsonText::field(object, "id");
    item.title = JsonText::field(object, "title");
    item.path = JsonText::field(object, "path");
    item.w = intOf(object, "w");
    item.h = intOf(object, "h");
    if (const Json* at = JsonText::member(object, "at"); at && at->is_string()) {
        const QDateTime t = parseIsoTime(JsonText::of(*at));
        if (t.isValid()) item.at = t;
    }
    return item;
}

MindImageBox& MindImageBox::instance() {
    static MindImageBox* box = new MindImageBox();
    return *box;
}

QString MindImageBox::folder() {
    return QDir(QDir(StandardFolders::applicationSupport()).filePath(QStringLiteral("Morwen_Desktop")))
        .filePath(QStringLiteral("MindMapImages"));
}

bool MindImageBox::isOwnFile(const MindImageItem& item) {
    if (item.id.isEmpty() || item.path.isEmpty()) return false;
    // Links are resolved on both sides of the comparison. The result is empty while the folder
    // does not exist, and then no file is the box's own.
    const QString own = QFileInfo(folder()).canonicalFilePath();
    if (own.isEmpty()) return false;
    const QFileInfo info(item.path);
    if (!info.isAbsolute() || info.isSymLink() || !info.isFile()) return false;
    const QString canon = info.canonicalFilePath();
    return !canon.isEmpty() && QFileInfo(canon).absolutePath() == own && QFileInfo(canon).fileName() == fileNameFor(item.id);
}

void MindImageBox::load() {
    if (_loaded) return;
    _loaded = true;
    std::optional<QString> text;
    try {
        text = Preferences::instance().getString(storeKey);
    } catch (const std::exception& e) {
        debugLog("MIB", QStringLiteral("index unreadable: error=%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    if (!text || text->isEmpty()) return;
    _items.clear();
    const Json all = JsonText::parse(*text);
    if (!all.is_array()) {
        debugLog("MIB", QStringLiteral("index is not a list: bytes=%1").arg(text->size()));
        return;
    }
    // Filled aside first: one entry of the wrong type leaves the list empty instead of half read.
    QList<MindImageItem> read;
    for (const Json& e : all) {
        if (!e.is_object()) {
            debugLog("MIB", QStringLiteral("index entry is not an object"));
            return;
        }
        read.append(MindImageItem::fromJson(e));
    }
    for (const MindImageItem& item : read)
        if (isOwnFile(item)) _items.append(item);
    Q_EMIT changed();
}

MindImageItem MindImageBox::addPng(const QByteArray& png, const QString& title, int width, int height) {
    // Brings in the stored items first; otherwise the save below would replace the index with this
    // picture alone.
    load();
    const QString dir = folder();
    const auto failed = [&](const QString& path) {
        return StateError(L10nService::instance().t(QStringLiteral("mindBoxWriteFailed"),
                                                    {{QStringLiteral("name"), QFileInfo(path).fileName()}}));
    };
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir()) throw failed(dir);
    // Two pictures in one microsecond must not share a file: the id steps past any name in use.
    qint64 micros = _clock ? _clock() : nowMicros();
    QString id;
    QString path;
    for (;; ++micros) {
        // In base 36, so a clock at 46655 gives "zzz"; if mind_zzz.png exists, the next turn tries
        // 46656, mind_1000.png.
        id = QString::number(micros, 36);
        path = QDir(dir).filePath(fileNameFor(id));
        const QFileInfo at(path);
        // `exists()` follows links and is false for a dangling one, hence the second test.
        if (!at.exists() && !at.isSymLink()) break;
    }
    QSaveFile file(path);
    // Without the fallback, opening fails where no temporary file can be made, and the picture is
    // never written piecemeal under its final name.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) throw failed(path);
    if (file.write(png) != png.size()) {
        file.cancelWriting();
        throw failed(path);
    }
    killPoint("mindbox.write");
    if (!file.commit()) throw failed(path);
    // Only a committed file gets an entry, so a throw above leaves the list as it was.
    MindImageItem item;
    item.id = id;
    item.title = title;
    item.path = path;
    item.w = width;
    item.h = height;
    item.at = QDateTime::currentDateTime();
    _items.prepend(item);
    _save();
    return item;
}

void MindImageBox::remove(const QString& id) {
    for (qsizetype i = 0; i < _items.size(); ++i) {
        if (_items[i].id != id) continue;
        const MindImageItem item = _items.takeAt(i);
        // The entry goes even when its file cannot be deleted; the file then stays in the folder.
        if (isOwnFile(item) && !QFile::remove(item.path))
            debugLog("MIB", QStringLiteral("picture not deleted: id=%1").arg(id));
        _save();
        return;
    }
}

void MindImageBox::clear() {
    for (const MindImageItem& item : std::as_const(_items))
        if (isOwnFile(item) && !QFile::remove(item.path))
            debugLog("MIB", QStringLiteral("picture not deleted: id=%1").arg(item.id));
    _items.clear();
    _save();
}

void MindImageBox::_save() {
    // Sent before the write, so listeners learn of the new list even when the preferences refuse
    // it.
    Q_EMIT changed();
    Json all = Json::array();
    for (const MindImageItem& item : std::as_const(_items))
        all.push_back(item.toJson());
    try {
        Preferences::instance().setString(storeKey, JsonText::dump(all));
    } catch (const std::exception& e) {
        debugLog("MIB", QStringLiteral("index not written: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

void MindImageBox::_reset() {
    _items.clear();
    _loaded = false;
}

} // namespace zelvora
