#include "platform/preferences.h"

#include "platform/preferences_journal.h"
#include "platform/standard_folders.h"
#include "util/debug_log.h"
#include "util/kill_point.h"
#include "util/capped_read.h"
#include "util/json_writer.h"
#include "util/whole_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
        // The file others read is made whole while the application still runs.
        static bool foldsAtQuit = false;
        if (auto* app = QCoreApplication::instance(); app && !foldsAtQuit) {
            foldsAtQuit = true;
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
                if (auto& store = preferencesSlot()) store->flush();
            });
        }
    }
    return *p;
}

void Preferences::setInstance(std::unique_ptr<Preferences> prefs) { preferencesSlot() = std::move(prefs); }

// --- JSON file ------------------------------------------------------------------------------------


namespace {
using TypedValue = std::pair<Preferences::Type, QVariant>;

// A member of the file or a journal's value as the type of setting it holds; nothing for a
// member no setting can hold.
std::optional<TypedValue> entryFromJson(const nlohmann::json& v) {
    using Type = Preferences::Type;
    if (v.is_boolean()) return TypedValue{Type::Bool, v.get<bool>()};
    if (v.is_number_integer()) return TypedValue{Type::Int, QVariant::fromValue<qint64>(v.get<qint64>())};
    if (v.is_number_float()) return TypedValue{Type::Double, v.get<double>()};
    if (v.is_string()) return TypedValue{Type::String, QString::fromStdString(v.get<std::string>())};
    if (!v.is_array()) return std::nullopt;
    QStringList list;
    for (const auto& e : v) {
        if (!e.is_string()) return std::nullopt;
        list << QString::fromStdString(e.get<std::string>());
    }
    return TypedValue{Type::StringList, list};
}

template <class Json>
Json jsonOf(Preferences::Type type, const QVariant& value) {
    using Type = Preferences::Type;
    switch (type) {
    case Type::Bool: return value.toBool();
    case Type::Int: return value.toLongLong();
    case Type::Double: return value.toDouble();
    case Type::String: return value.toString().toStdString();
    case Type::StringList: {
        Json arr = Json::array();
        for (const QString& s : value.toStringList()) arr.push_back(s.toStdString());
        return arr;
    }
    case Type::None: break;
    }
    return nullptr;
}

// One member as the file holds it, indented one step as `dump(1)` writes an object: ` "key": value`,
// a list's items each on a line of their own. `valueAt` is where the value's text starts; a value
// other than a list is there in its compact form, as a journal line takes it. The file is "{\n",
// its members parted by ",\n", then "\n}" ("{}" when empty), so `{` and `}` take two bytes and each
// member its text and two more.
std::string memberText(const QString& key, Preferences::Type type, const QVariant& value, std::size_t& valueAt) {
    std::string text = " ";
    JsonWriter::appendString(text, key);
    text += ": ";
    valueAt = text.size();
    if (type == Preferences::Type::String) {
        // A long text (a whole stored tree) is written from its UTF-16 at once, not copied first.
        JsonWriter::appendString(text, value.toString());
        return text;
    }
    if (type != Preferences::Type::StringList) {
        JsonWriter::appendCompact(text, jsonOf<nlohmann::ordered_json>(type, value));
        return text;
    }
    const QStringList list = value.toStringList();
    if (list.isEmpty()) return text + "[]";
    text += '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        text += i ? ",\n  " : "\n  ";
        JsonWriter::appendCompact(text, nlohmann::ordered_json(list[i].toStdString()));
    }
    return text + "\n ]";
}

constexpr qint64 kEmptyFileBytes = 2; // "{}"

// The digest of the file as it is on the disk; nothing when it is there but cannot be read whole.
std::optional<QByteArray> digestOnDisk(const QString& path) {
    QFile f(path);
    if (!f.exists()) return PreferencesJournal::digestOf({});
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = readCapped(f, JsonFilePreferences::maxFileBytes);
    if (bytes.size() > JsonFilePreferences::maxFileBytes) return std::nullopt;
    return PreferencesJournal::digestOf(bytes);
}
} // namespace

JsonFilePreferences::JsonFilePreferences(QString filePath)
    : _path(std::move(filePath)),
      _journal(std::make_unique<PreferencesJournal>(_path + QStringLiteral(".journal"))) {
    removeKilledWriteCopies(_path);
    reload();
}

JsonFilePreferences::~JsonFilePreferences() { flush(); }

QString JsonFilePreferences::journalPath() const { return _journal->path(); }

void JsonFilePreferences::flush() {
    if (_behind || _journal->size() > 0) _fold();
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
    _journal->close();
    _values.clear();
    _behind = false;
    _fileBytes = 0;
    _foldBytes = kEmptyFileBytes;
    QByteArray bytes;
    // The digest of the bytes read, taken only for a journal to check (or when it costs nothing):
    // without one, the first change takes it.
    QByteArray readDigest;
    // A journal that is not a plain file is never read, even where it cannot be moved aside.
    const bool journalled = _journal->setAsideUnlessPlain() && _journal->exists();
    auto finish = [&](bool fileStays) {
        _fileDigest = fileStays ? readDigest : PreferencesJournal::digestOf({});
        if (journalled) _replayJournal(readDigest);
    };
    {
        QFile f(_path);
        if (!f.open(QIODevice::ReadOnly)) {
            readDigest = PreferencesJournal::digestOf({});
            return finish(true);
        }
        // Bounded read: the size on the disk is not trusted (a pipe or a growing file has none).
        if (f.size() <= maxFileBytes) bytes = readCapped(f, maxFileBytes);
        if (f.size() > maxFileBytes || bytes.size() > maxFileBytes) {
            f.close();
            _keepAside(QStringLiteral("oversized"), true);
            // Never read, so nothing can be said of its bytes: the next change writes the file.
            _behind = true;
            return finish(false);
        }
    }
    if (journalled) readDigest = PreferencesJournal::digestOf(bytes);
    nlohmann::json j = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!j.is_object()) {
        _keepAside(QStringLiteral("unreadable"), true);
        return finish(QFileInfo::exists(_path));
    }
    bool unfit = false;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const auto entry = entryFromJson(it.value());
        if (entry) _values.insert(QString::fromStdString(it.key()), {entry->first, entry->second});
        unfit = unfit || !entry;
    }
    _fileBytes = bytes.size();
    _foldBytes = bytes.size();
    // A member no setting can hold is dropped at the next write: the file as it was stays aside.
    if (unfit) _keepAside(QStringLiteral("wrongly typed member in the"), false);
    finish(true);
}

void JsonFilePreferences::_replayJournal(const QByteArray& readDigest) {
    const QByteArray bytes = _journal->readAll();
    const PreferencesJournal::Replay replay = PreferencesJournal::parse(bytes, readDigest);
    qint64 applied = 0;
    if (replay.matchesFile) {
        for (const PreferencesJournal::Change& c : replay.changes) {
            if (!c.value) {
                _values.remove(c.key);
            } else if (const auto entry = entryFromJson(*c.value)) {
                _values.insert(c.key, {entry->first, entry->second});
            } else {
                break; // not a value the store writes: the journal is damaged from here on
            }
            ++applied;
        }
    }
    const bool whole = replay.matchesFile && applied == qint64(replay.changes.size()) &&
                       replay.wholeBytes == bytes.size();
    const bool applies = replay.matchesFile && readDigest == _fileDigest;
    if (applies && whole && replay.changes.empty()) {
        _journal->setKnownSize(bytes.size());
        return;
    }
    debugLog("PREF", QStringLiteral("journal at start: changes=%1 matches=%2 whole=%3")
                         .arg(applied)
                         .arg(replay.matchesFile)
                         .arg(whole));
    const bool behind = _behind;
    if (_fold()) return;
    // The file could not be written: go on from what the file and the journal's whole changes hold.
    if (applies && whole) {
        _behind = behind;
        _journal->setKnownSize(bytes.size());
    } else if (applies && applied == qint64(replay.changes.size())) {
        _behind = behind || !_journal->truncate(replay.wholeBytes);
    } else if (!replay.matchesFile) {
        _behind = behind;
        _journal->remove();
    } else {
        // Its changes are in memory only; the journal stays for whoever looks at it by hand.
        _behind = true;
    }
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
    std::optional<Entry> before;
    if (auto it = _values.find(key); it != _values.end()) {
        // Screens store what they show at every turn; the same value again changes nothing on disk.
        if (it->type == type && it->value == value) return;
        before = std::move(*it);
        *it = {type, value};
    } else {
        _values.insert(key, {type, value});
    }
    _persist(key, std::move(before));
}

void JsonFilePreferences::remove(const QString& key) {
    auto it = _values.find(key);
    if (it == _values.end()) return;
    Entry before = std::move(*it);
    _values.erase(it);
    _persist(key, std::move(before));
    // A removed value leaves the disk at once (a key moved out to the credential store is one):
    // the file's member, or the journal's older line, would keep it until the next fold.
    if (_journal->size() > 0) _fold();
}

QStringList JsonFilePreferences::keys() const { return _values.keys(); }

const std::string& JsonFilePreferences::_memberText(const QString& key, Entry& e) {
    if (!e.written) {
        e.member = memberText(key, e.type, e.value, e.valueAt);
        e.written = true;
    }
    return e.member;
}

void JsonFilePreferences::_persist(const QString& key, std::optional<Entry> before) {
    const auto now = _values.find(key);
    // The old value's kept text gives its size; a copy of it would cost as much as the change.
    if (before) _foldBytes -= _entryBytes(key, *before);
    const qint64 nowBytes = now != _values.end() ? _entryBytes(key, *now) : 0;
    _foldBytes += nowBytes;
    if (_foldBytes > maxFileBytes) {
        // The next start would refuse the file and lose every value: what is on the disk stays.
        debugLog("PREF", QStringLiteral("not written, %1 bytes is over the cap: %2").arg(_foldBytes).arg(_path));
        _behind = true;
        return;
    }
    if (_behind) {
        _fold();
        return;
    }
    // A value of more than about half the file (the tray's text) would make the journal outgrow the
    // file by the next such change, so every other change would pay a journal line and its digest
    // besides the whole write: it is written whole at once. Its digest waits for a journal line
    // that needs it, which a run of such changes never does.
    if (2 * nowBytes > std::max(minFoldBytes, _fileBytes)) {
        _fold(Digest::whenJournalled);
        return;
    }
    if (_fileDigest.isEmpty()) {
        const std::optional<QByteArray> digest = digestOnDisk(_path);
        if (!digest) {
            _fold();
            return;
        }
        _fileDigest = *digest;
    }
    // A change about as large as the file would make the journal outgrow it at once and be folded
    // right after: writing the file alone stores it with one write instead of two.
    if (_journal->size() + nowBytes > std::max(minFoldBytes, _fileBytes)) {
        _fold();
        return;
    }
    QByteArray line;
    if (now == _values.end()) {
        line = PreferencesJournal::line({key, std::nullopt});
    } else if (now->type == Type::StringList) {
        line = PreferencesJournal::line(key, JsonWriter::compact(jsonOf<nlohmann::ordered_json>(now->type, now->value)));
    } else {
        line = PreferencesJournal::line(key, std::string_view(now->member).substr(now->valueAt));
    }
    if (!_journal->append(_fileDigest, line)) {
        debugLog("PREF", QStringLiteral("cannot append to %1").arg(_journal->path()));
        _fold();
        return;
    }
    // Folded once the journal outgrows the file: a start never reads more than twice the map.
    if (_journal->size() > std::max(minFoldBytes, _fileBytes)) _fold();
}

std::string JsonFilePreferences::_fileText() {
    QStringList ks = _values.keys();
    ks.sort();
    std::string text;
    qsizetype size = 2;
    for (const QString& k : ks) {
        Entry& e = *_values.find(k);
        if (e.type == Type::None) continue;
        // Two keys that name the same UTF-8 key are one member of the file: the serialiser decides
        // which value stays.
        if (QString::fromStdString(k.toStdString()) != k) return _fileTextWhole(ks);
        size += qsizetype(_memberText(k, e).size()) + 2;
    }
    text.reserve(size_t(size));
    for (const QString& k : ks) {
        const Entry& e = *_values.constFind(k);
        if (e.type == Type::None) continue;
        text += text.empty() ? "{\n" : ",\n";
        text += e.member;
    }
    text += text.empty() ? "{}" : "\n}";
    return text;
}

std::string JsonFilePreferences::_fileTextWhole(const QStringList& sortedKeys) const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const QString& k : sortedKeys) {
        const Entry& e = *_values.constFind(k);
        if (e.type != Type::None) j[k.toStdString()] = jsonOf<nlohmann::ordered_json>(e.type, e.value);
    }
    return j.dump(1);
}

bool JsonFilePreferences::_fold(Digest digest) {
    const std::string text = _fileText();
    _foldBytes = qint64(text.size());
    _behind = true;
    if (qint64(text.size()) > maxFileBytes) {
        // The next start would refuse it and lose every value: the last file that fits stays.
        debugLog("PREF", QStringLiteral("not written, %1 bytes is over the cap: %2").arg(text.size()).arg(_path));
        return false;
    }
    QDir().mkpath(QFileInfo(_path).absolutePath());
    QSaveFile f(_path);
    if (!f.open(QIODevice::WriteOnly)) {
        debugLog("PREF", QStringLiteral("cannot write %1").arg(_path));
        return false;
    }
    f.write(text.data(), qint64(text.size()));
    killPoint("prefs.save");
    if (!f.commit()) {
        debugLog("PREF", QStringLiteral("cannot commit %1").arg(_path));
        return false;
    }
    if (digest == Digest::now)
        _fileDigest = PreferencesJournal::digestOf(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    else
        _fileDigest.clear();
    _fileBytes = qint64(text.size());
    _behind = false;
    // The journal now names the older file: a start that still finds it does not replay it.
    killPoint("prefs.folded");
    if (!_journal->remove()) debugLog("PREF", QStringLiteral("cannot remove %1").arg(_journal->path()));
    return true;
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
