#include "platform/preferences.h"

#include "platform/standard_folders.h"
#include "util/debug_log.h"
#include "util/kill_point.h"
#include "util/capped_read.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <nlohmann/json.hpp>

namespace zelvora {

namespace {
std::unique_ptr<Preferences>& preferencesSlot() {
    static std::unique_ptr<Preferences> p;
    return p;
}

template <class T>
std::optional<T> typed(const Preferences& p, const QString& key, Preferences::Type want) {
    if (p.typeOf(key) != want) return std::nullopt;
    auto v = p.raw(key);
    if (!v) return std::nullopt;
    return v->value<T>();
}
} // namespace

std::optional<QString> Preferences::getString(const QString& key) const {
    return typed<QString>(*this, key, Type::String);
}
std::optional<bool> Preferences::getBool(const QString& key) const { return typed<bool>(*this, key, Type::Bool); }
std::optional<qint64> Preferences::getInt(const QString& key) const {
    return typed<qint64>(*this, key, Type::Int);
}
std::optional<double> Preferences::getDouble(const QString& key) const {
    // An integer stored where a double is read is still a number the user meant.
    if (typeOf(key) == Type::Int) return double(raw(key)->toLongLong());
    return typed<double>(*this, key, Type::Double);
}
std::optional<QStringList> Preferences::getStringList(const QString& key) const {
    return typed<QStringList>(*this, key, Type::StringList);
}

Preferences& Preferences::instance() {
    auto& p = preferencesSlot();
    if (!p) {
        p = std::make_unique<JsonFilePreferences>(
            QDir(StandardFolders::applicationSupport()).filePath(QStringLiteral("shared_preferences.json")));
    }
    return *p;
}

void Preferences::setInstance(std::unique_ptr<Preferences> prefs) { preferencesSlot() = std::move(prefs); }

// --- JSON file ------------------------------------------------------------------------------------

namespace {
// A save killed between linking its new copy and renaming it over the file leaves that copy
// ("<name>.XXXXXX") behind; the file itself is whole, so the copy is only clutter.
void removeKilledSaveCopies(const QString& path) {
    const QFileInfo file(path);
    const QDir folder = file.absoluteDir();
    static const QRegularExpression copy(QStringLiteral("^.+\\.[A-Za-z0-9]{6}$"));
    for (const QFileInfo& entry : folder.entryInfoList({file.fileName() + QStringLiteral(".??????")},
                                                       QDir::Files | QDir::Hidden | QDir::System)) {
        const QString suffix = entry.fileName().right(6);
        // An all-lowercase word such as ".backup" is more likely the user's own copy.
        if (entry.isSymLink() || !copy.match(entry.fileName()).hasMatch() || suffix == suffix.toLower()) continue;
        QFile::remove(entry.absoluteFilePath());
    }
}
} // namespace

JsonFilePreferences::JsonFilePreferences(QString filePath) : _path(std::move(filePath)) {
    removeKilledSaveCopies(_path);
    reload();
}

void JsonFilePreferences::_keepAside(const QString& why, bool move) {
    if (_keptAside) return;
    debugLog("PREF", QStringLiteral("%1 preferences file kept aside: %2").arg(why, _path));
    const QString aside = _path + QStringLiteral(".bad");
    QFile::remove(aside);
    // Moved when not read: a huge file is not read again, now or at the next start.
    if (!move || !QFile::rename(_path, aside)) QFile::copy(_path, aside);
    _keptAside = aside;
}

void JsonFilePreferences::keepAsideWrongType(const QString& key) {
    if (!_values.contains(key)) return;
    _keepAside(QStringLiteral("wrongly typed \"%1\" in the").arg(key), false);
    remove(key);
}

void JsonFilePreferences::reload() {
    _values.clear();
    QByteArray bytes;
    {
        QFile f(_path);
        if (!f.open(QIODevice::ReadOnly)) return;
        // Bounded read: the size on the disk is not trusted (a pipe or a growing file has none).
        if (f.size() <= maxFileBytes) bytes = readCapped(f, maxFileBytes);
        if (f.size() > maxFileBytes || bytes.size() > maxFileBytes) {
            f.close();
            _keepAside(QStringLiteral("oversized"), true);
            return;
        }
    }
    nlohmann::json j = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!j.is_object()) {
        _keepAside(QStringLiteral("unreadable"), true);
        return;
    }
    bool unfit = false;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        const auto& v = it.value();
        if (v.is_boolean()) {
            _values.insert(key, {Type::Bool, v.get<bool>()});
        } else if (v.is_number_integer()) {
            _values.insert(key, {Type::Int, QVariant::fromValue<qint64>(v.get<qint64>())});
        } else if (v.is_number_float()) {
            _values.insert(key, {Type::Double, v.get<double>()});
        } else if (v.is_string()) {
            _values.insert(key, {Type::String, QString::fromStdString(v.get<std::string>())});
        } else if (v.is_array()) {
            QStringList list;
            bool ok = true;
            for (const auto& e : v) {
                if (!e.is_string()) {
                    ok = false;
                    break;
                }
                list << QString::fromStdString(e.get<std::string>());
            }
            if (ok) _values.insert(key, {Type::StringList, list});
            unfit = unfit || !ok;
        } else {
            unfit = true;
        }
    }
    // A member no setting can hold is dropped at the next write: the file as it was stays aside.
    if (unfit) _keepAside(QStringLiteral("wrongly typed member in the"), false);
}

Preferences::Type JsonFilePreferences::typeOf(const QString& key) const {
    auto it = _values.constFind(key);
    return it == _values.cend() ? Type::None : it->type;
}

std::optional<QVariant> JsonFilePreferences::raw(const QString& key) const {
    auto it = _values.constFind(key);
    if (it == _values.cend()) return std::nullopt;
    return it->value;
}

void JsonFilePreferences::setRaw(const QString& key, const QVariant& value, Type type) {
    _values.insert(key, {type, value});
    _save();
}

void JsonFilePreferences::remove(const QString& key) {
    if (_values.remove(key)) _save();
}

QStringList JsonFilePreferences::keys() const { return _values.keys(); }

void JsonFilePreferences::_save() {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    QStringList ks = _values.keys();
    ks.sort();
    for (const QString& k : ks) {
        const Entry& e = _values[k];
        const std::string key = k.toStdString();
        switch (e.type) {
        case Type::Bool: j[key] = e.value.toBool(); break;
        case Type::Int: j[key] = e.value.toLongLong(); break;
        case Type::Double: j[key] = e.value.toDouble(); break;
        case Type::String: j[key] = e.value.toString().toStdString(); break;
        case Type::StringList: {
            auto arr = nlohmann::ordered_json::array();
            for (const QString& s : e.value.toStringList()) arr.push_back(s.toStdString());
            j[key] = arr;
            break;
        }
        case Type::None: break;
        }
    }
    const std::string text = j.dump(1);
    if (qint64(text.size()) > maxFileBytes) {
        // The next start would refuse it and lose every value: the last file that fits stays.
        debugLog("PREF", QStringLiteral("not written, %1 bytes is over the cap: %2").arg(text.size()).arg(_path));
        return;
    }
    QDir().mkpath(QFileInfo(_path).absolutePath());
    QSaveFile f(_path);
    if (!f.open(QIODevice::WriteOnly)) {
        debugLog("PREF", QStringLiteral("cannot write %1").arg(_path));
        return;
    }
    f.write(text.data(), qint64(text.size()));
    killPoint("prefs.save");
    if (!f.commit()) debugLog("PREF", QStringLiteral("cannot commit %1").arg(_path));
}

// --- memory ---------------------------------------------------------------------------------------

Preferences::Type MemoryPreferences::typeOf(const QString& key) const {
    auto it = _values.constFind(key);
    return it == _values.cend() ? Type::None : it->first;
}
std::optional<QVariant> MemoryPreferences::raw(const QString& key) const {
    auto it = _values.constFind(key);
    if (it == _values.cend()) return std::nullopt;
    return it->second;
}
void MemoryPreferences::setRaw(const QString& key, const QVariant& value, Type type) {
    _values.insert(key, {type, value});
}
void MemoryPreferences::remove(const QString& key) { _values.remove(key); }
QStringList MemoryPreferences::keys() const { return _values.keys(); }

} // namespace zelvora
