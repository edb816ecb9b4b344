/*
 * Keeps the icons chosen for books and folders in memory, mirrors them as one JSON text in the
 * preferences, and makes the small JPEG copies that choices can point to. of() answers from memory
 * and queues load() for a later turn if needed; set() and reset() load first, change the active
 * workspace's entries, then let _save() rewrite the whole text and emit changed(). pickImage()
 * only produces a file, so its path counts once it is passed on through set(). The scope is asked
 * for at each call, so one key can give different choices after a workspace switch.
 */
#include "services/library/book_icon_service.h"

#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/workspace/database_workspace_service.h"
#include "services/settings/l10n_service.h"
#include "util/debug_log.h"
#include "util/state_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QStandardPaths>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

const QString kScopePrefix = QStringLiteral("db:");

// A file that is already gone needs no work, and a failed removal is only logged, so the caller
// goes on to save.
void removeQuietly(const QString& path) {
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
        debugLog(QStringLiteral("[BIC] keep: file=") + path);
}

// A member name of a workspace object: a bare book id counts as that book's key.
QString iconKeyOf(const QString& name) {
    bool number = false;
    (void)name.toLongLong(&number);
    // "42" becomes "b42", the same key that keyBook(42) builds; "b42" or "f7" is no number and
    // passes unchanged.
    return number ? QStringLiteral("b") + name : name;
}

} // namespace

std::optional<BookIconChoice> BookIconChoice::fromJson(const QJsonObject& json) {
    BookIconChoice c;
    const QJsonValue i = json.value(QStringLiteral("i"));
    const QJsonValue col = json.value(QStringLiteral("c"));
    const QJsonValue p = json.value(QStringLiteral("p"));
    // Absent and null both leave a field unset, while any other type rejects the whole object,
    // including its well-formed fields.
    if (i.isString()) c.glyph = i.toString();
    else if (!i.isUndefined() && !i.isNull()) return std::nullopt;
    // The cut goes towards zero: 3.9 gives 3 and -3.9 gives -3.
    if (col.isDouble()) c.colour = int(std::trunc(col.toDouble()));
    else if (!col.isUndefined() && !col.isNull()) return std::nullopt;
    if (p.isString()) c.picture = p.toString();
    else if (!p.isUndefined() && !p.isNull()) return std::nullopt;
    return c;
}

QJsonObject BookIconChoice::toJson() const {
    QJsonObject o;
    if (glyph) o.insert(QStringLiteral("i"), *glyph);
    if (colour) o.insert(QStringLiteral("c"), *colour);
    if (picture) o.insert(QStringLiteral("p"), *picture);
    return o;
}

BookIconService& BookIconService::instance() {
    static BookIconService service;
    return service;
}

BookIconService& bookIconService() { return BookIconService::instance(); }

QString BookIconService::activeScope() {
    return kScopePrefix + DatabaseWorkspaceService::instance().activeWorkspaceId().value_or(QString());
}

// Gives null for a scope with no entries yet. The pointer holds only until _scopes grows or is
// cleared, because growth can move the elements.
BookIconService::Entries* BookIconService::_entries(const QString& scope) {
    for (auto& [name, entries] : _scopes)
        if (name == scope) return &entries;
    return nullptr;
}

const BookIconService::Entries* BookIconService::_entries(const QString& scope) const {
    for (const auto& [name, entries] : _scopes)
        if (name == scope) return &entries;
    return nullptr;
}

std::optional<BookIconChoice> BookIconService::of(const QString& key) {
    // The queued flag keeps many lookups before the load from starting a timer each. Deferring
    // also means that changed() is not emitted from inside the caller's lookup.
    if (!_loaded && !_loadQueued) {
        _loadQueued = true;
        QTimer::singleShot(0, this, [this] { load(); });
    }
    return of(activeScope(), key);
}

std::optional<BookIconChoice> BookIconService::of(const QString& scope, const QString& key) const {
    if (const Entries* entries = _entries(scope))
        for (const auto& [k, choice] : *entries)
            if (k == key) return choice;
    return std::nullopt;
}

void BookIconService::load() {
    if (_loaded) return;
    // Set before reading, so a failed read is not repeated and a slot that calls load() during
    // changed() returns at once.
    _loaded = true;
    try {
        const QString text = Preferences::instance().getString(kPrefKey).value_or(QString());
        if (!text.isEmpty()) {
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
            if (doc.isObject()) {
                const QJsonObject top = doc.object();
                for (auto it = top.begin(); it != top.end(); ++it) {
                    // Members without the "db:" prefix are kept whatever their type, for _save()
                    // to write back.
                    if (!it.key().startsWith(kScopePrefix)) {
                        _unscoped.insert(it.key(), it.value());
                        continue;
                    }
                    if (!it.value().isObject()) continue;
                    Entries entries;
                    const QJsonObject members = it.value().toObject();
                    for (auto m = members.begin(); m != members.end(); ++m) {
                        if (!m.value().isObject()) continue;
                        // A member of the wrong shape is skipped; the others still load.
                        if (auto choice = BookIconChoice::fromJson(m.value().toObject()))
                            entries.emplace_back(iconKeyOf(m.key()), *choice);
                    }
                    _scopes.emplace_back(it.key(), std::move(entries));
                }
            }
        }
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("book icons"), e);
    }
    Q_EMIT changed();
}

// One `"name":value` member as compact JSON text.
static QString jsonMember(const QString& name, const QString& valueText) {
    // Wrapping the name in a one-element array leaves the quoting and escaping to Qt. For the name
    // a the text is ["a"], and cutting the first and last character leaves "a" with its quotes.
    const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact));
    return quoted.mid(1, quoted.size() - 2) + QLatin1Char(':') + valueText;
}

// Gives any single value as JSON text by the same array step: 5 is written as [5] and comes back
// as 5.
static QString jsonText(const QJsonValue& v) {
    const QString wrapped = QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
    return wrapped.mid(1, wrapped.size() - 2);
}

// The choice's members in the order "i", "c", "p".
static QString choiceText(const BookIconChoice& choice) {
    QStringList parts;
    if (choice.glyph) parts << jsonMember(QStringLiteral("i"), jsonText(*choice.glyph));
    if (choice.colour) parts << jsonMember(QStringLiteral("c"), QString::number(*choice.colour));
    if (choice.picture) parts << jsonMember(QStringLiteral("p"), jsonText(*choice.picture));
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Rebuilds the entire stored text from _unscoped and _scopes, so load() must have run before;
// otherwise the stored choices not yet in memory would be overwritten.
void BookIconService::_save() {
    // QJsonObject sorts its members; the stored text keeps the map's own order.
    QStringList members;
    for (auto it = _unscoped.begin(); it != _unscoped.end(); ++it)
        members << jsonMember(it.key(), jsonText(it.value()));
    for (const auto& [scope, entries] : _scopes) {
        QStringList inner;
        for (const auto& [key, choice] : entries)
            inner << jsonMember(key, choiceText(choice));
        members << jsonMember(scope, QLatin1Char('{') + inner.join(QLatin1Char(',')) + QLatin1Char('}'));
    }
    Preferences::instance().setString(kPrefKey, QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}'));
    // Comes after the write, so listeners are not notified when the store throws.
    Q_EMIT changed();
}

void BookIconService::set(const QString& key, const BookIconChoice& choice) {
    load();
    const QString scope = activeScope();
    Entries* entries = _entries(scope);
    if (!entries) {
        _scopes.emplace_back(scope, Entries{});
        // Taken after the insertion, since emplace_back may relocate the existing elements.
        entries = &_scopes.back().second;
    }
    auto it = std::find_if(entries->begin(), entries->end(), [&](const auto& e) { return e.first == key; });
    if (it != entries->end()) {
        // The old file goes only when the new choice names another picture or none. Changing just
        // the colour while picture stays a.jpg keeps a.jpg.
        if (it->second.picture && it->second.picture != choice.picture) removeQuietly(*it->second.picture);
        it->second = choice;
    } else {
        entries->emplace_back(key, choice);
    }
    _save();
}

// With no entry under the key, the text is still rewritten and changed() still fires. A scope that
// loses its last entry stays as an empty object.
void BookIconService::reset(const QString& key) {
    load();
    if (Entries* entries = _entries(activeScope())) {
        auto it = std::find_if(entries->begin(), entries->end(), [&](const auto& e) { return e.first == key; });
        if (it != entries->end()) {
            if (it->second.picture) removeQuietly(*it->second.picture);
            entries->erase(it);
        }
    }
    _save();
}

QString BookIconService::pictureFolder() { return StandardFolders::documents() + QStringLiteral("/book_icons"); }

BookIconService::ImagePicker& BookIconService::imagePicker() {
    static ImagePicker picker = []() -> std::optional<QString> {
        const QString path = QFileDialog::getOpenFileName(
            nullptr, QString(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
            QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic)"));
        // Qt gives an empty path when the dialog is cancelled; callers see that as none.
        if (path.isEmpty()) return std::nullopt;
        return path;
    };
    return picker;
}

std::optional<QString> BookIconService::pickImage(const QString& key) {
    // An empty picker function counts as a cancelled choice.
    const std::optional<QString> picked = imagePicker() ? imagePicker()() : std::nullopt;
    if (!picked) return std::nullopt;
    auto& l10n = L10nService::instance();
    QImageReader reader(*picked);
    // Applies the orientation noted in the image file while reading. Only pixels are drawn into
    // the copy, so a photo stored sideways would otherwise stay sideways.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) throw StateError(l10n.tr(QStringLiteral("bookIconBadPicture")));
    // The longer side is brought down to the limit and the ratio kept: 1024 by 512 becomes 256 by
    // 128. Smaller pictures are not enlarged.
    if (image.width() > kPictureMaxPx || image.height() > kPictureMaxPx)
        image = image.scaled(kPictureMaxPx, kPictureMaxPx, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString folder = pictureFolder();
    if (!QDir().mkpath(folder)) throw StateError(l10n.tr(QStringLiteral("bookIconNoFolder")));
    // The time in the name gives a later pick for the same key its own path. The picture in use is
    // therefore not overwritten before the new choice is stored, and set() sees a different path
    // and deletes the old file.
    const QString target =
        folder + QLatin1Char('/') + key + QLatin1Char('_') + QString::number(QDateTime::currentMSecsSinceEpoch()) +
        QStringLiteral(".jpg");
    // JPEG has no alpha: transparent parts become white rather than black.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before save()
        // reads it.
        QPainter p(&flat);
        p.drawImage(0, 0, image);
    }
    if (!flat.save(target, "JPG", kPictureQuality)) throw StateError(l10n.tr(QStringLiteral("bookIconNoFolder")));
    return target;
}

// Clears memory only: the stored text and the picture files stay, and changed() is not emitted. A
// load already queued on the timer can still run afterwards.
void BookIconService::resetForTests() {
    _loaded = false;
    _loadQueued = false;
    _scopes.clear();
    _unscoped = QJsonObject();
}

} // namespace zelvora
