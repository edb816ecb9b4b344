#include "platform/preferences_journal.h"

#include "util/capped_read.h"
#include "util/debug_log.h"
#include "util/crypto/crypto.h"
#include "util/json_writer.h"
#include "util/kill_point.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zelvora {

namespace {
const QByteArray kMagic = QByteArrayLiteral("ZPJ1 ");
constexpr int kDigestHex = 64;
constexpr int kCheckHex = 16;

QByteArray checkOf(const QByteArray& payload) { return crypto::sha256(payload).toHex().left(kCheckHex); }

bool syncToDisk(QFile& f) {
#ifdef Q_OS_WIN
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(f.handle())));
#else
    return ::fdatasync(f.handle()) == 0;
#endif
}

// One line's change, or nothing when the line is not one the store wrote whole.
std::optional<PreferencesJournal::Change> changeFrom(const char* begin, const char* end) {
    if (end - begin < kCheckHex + 1 || begin[kCheckHex] != ' ') return std::nullopt;
    const QByteArray payload(begin + kCheckHex + 1, qsizetype(end - begin - kCheckHex - 1));
    if (checkOf(payload) != QByteArray(begin, kCheckHex)) return std::nullopt;
    nlohmann::json j = nlohmann::json::parse(payload.constData(), payload.constData() + payload.size(), nullptr, false);
    if (!j.is_object()) return std::nullopt;
    const auto key = j.find("k");
    if (key == j.end() || !key->is_string()) return std::nullopt;
    PreferencesJournal::Change c{QString::fromStdString(key->get<std::string>()), std::nullopt};
    if (const auto v = j.find("v"); v != j.end()) c.value = std::move(*v);
    return c;
}
} // namespace

QByteArray PreferencesJournal::digestOf(const QByteArray& fileBytes) { return crypto::sha256(fileBytes).toHex(); }

QByteArray PreferencesJournal::line(const Change& change) {
    nlohmann::json j = nlohmann::json::object();
    j["k"] = change.key.toStdString();
    if (change.value) j["v"] = *change.value;
    // Control characters are escaped in the text, so a change never spans two lines.
    const std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const QByteArray payload(text.data(), qsizetype(text.size()));
    return checkOf(payload) + ' ' + payload + '\n';
}

QByteArray PreferencesJournal::line(const QString& key, std::string_view compactValue) {
    // The members in the order the serialiser keeps them: "k", then "v".
    std::string text = "{\"k\":";
    JsonWriter::appendCompact(text, nlohmann::ordered_json(key.toStdString()));
    text += ",\"v\":";
    QByteArray payload;
    payload.reserve(qsizetype(text.size() + compactValue.size() + 1));
    payload.append(text.data(), qsizetype(text.size()));
    payload.append(compactValue.data(), qsizetype(compactValue.size()));
    payload.append('}');
    QByteArray out = checkOf(payload);
    out.reserve(out.size() + payload.size() + 2);
    out += ' ';
    out += payload;
    out += '\n';
    return out;
}

PreferencesJournal::Replay PreferencesJournal::parse(const QByteArray& journal, const QByteArray& fileDigest) {
    Replay r;
    const qsizetype headerEnd = journal.indexOf('\n');
    if (headerEnd != kMagic.size() + kDigestHex || !journal.startsWith(kMagic) ||
        journal.mid(kMagic.size(), kDigestHex) != fileDigest)
        return r;
    r.matchesFile = true;
    qsizetype pos = headerEnd + 1;
    r.wholeBytes = pos;
    const char* data = journal.constData();
    while (pos < journal.size()) {
        const qsizetype end = journal.indexOf('\n', pos);
        // A last line without its end was cut short while it was written.
        if (end < 0) break;
        auto change = changeFrom(data + pos, data + end);
        if (!change) break;
        r.changes.push_back(std::move(*change));
        pos = end + 1;
        r.wholeBytes = pos;
    }
    return r;
}

PreferencesJournal::PreferencesJournal(QString path) : _path(std::move(path)) {}

bool PreferencesJournal::exists() const {
    std::error_code error;
    return std::filesystem::symlink_status(_path.toStdU16String(), error).type() !=
           std::filesystem::file_type::not_found;
}

bool PreferencesJournal::setAsideUnlessPlain() {
    namespace fs = std::filesystem;
    const fs::path path(_path.toStdU16String());
    std::error_code error;
    // Not followed: the link itself is what is judged and moved.
    const fs::file_type type = fs::symlink_status(path, error).type();
    if (type == fs::file_type::not_found || type == fs::file_type::regular) return true;
    _file.close();
    _size = 0;
    fs::path aside = path;
    aside += u".bad";
    fs::remove(aside, error); // an older one; a folder with things in it stays, and so does this
    fs::rename(path, aside, error);
    debugLog("PREF", QStringLiteral("journal kept aside unread: not a plain file: %1").arg(_path));
    return !error;
}

QByteArray PreferencesJournal::readAll() const {
    QFile f(_path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return readCapped(f, maxBytes).left(maxBytes);
}

bool PreferencesJournal::_openForAppend() {
    if (_file.isOpen()) return true;
    // Opening writes through a link: one put there since the start is moved aside first.
    if (!setAsideUnlessPlain()) return false;
    QDir().mkpath(QFileInfo(_path).absolutePath());
    _file.setFileName(_path);
    // A journal not begun (or one naming an older file) is started again from its first line.
    const QIODevice::OpenMode mode = _size == 0 ? QIODevice::Truncate : QIODevice::Append;
    return _file.open(QIODevice::WriteOnly | QIODevice::Unbuffered | mode);
}

bool PreferencesJournal::append(const QByteArray& fileDigest, const QByteArray& changeLine) {
    const QByteArray bytes = _size == 0 ? kMagic + fileDigest + '\n' + changeLine : changeLine;
    if (_size + bytes.size() > maxBytes) return false;
    if (_size == 0) _file.close();
    if (!_openForAppend()) return false;
    if (_file.write(bytes) != bytes.size() || !syncToDisk(_file)) {
        // A change half on the disk would hide every later one from the reader.
        _file.close();
        if (_size == 0) QFile::remove(_path);
        else truncate(_size);
        return false;
    }
    _size += bytes.size();
    killPoint("prefs.journal");
    return true;
}

bool PreferencesJournal::truncate(qint64 bytes) {
    _file.close();
    if (!QFile::resize(_path, bytes)) return false;
    _size = bytes;
    return true;
}

bool PreferencesJournal::remove() {
    _file.close();
    // Even when it stays, the next change starts it afresh: its first line names the older file.
    _size = 0;
    return !exists() || QFile::remove(_path);
}

} // namespace zelvora
