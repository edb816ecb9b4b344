#include "services/analysis/var_analysis_store.h"

#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/workspace/database_workspace_service.h"
#include "util/debug_log.h"
#include "util/json_text.h"
#include "util/kill_point.h"
#include "util/whole_file.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstring>
#include <vector>

namespace zelvora {

namespace {

const QString kKeyPrefix = QStringLiteral("varAnalysis_h");

// The text as a JSON string. Escaping runs over the UTF-8 bytes: every character that needs it is
// ASCII, and no byte of a longer UTF-8 sequence is below 0x80.
void vaAppendJsonString(QByteArray& out, const QString& text) {
    static const char* hex = "0123456789abcdef";
    const QByteArray bytes = text.toUtf8();
    // Room for the worst case, written through a pointer: many small appends cost more than the text.
    const qsizetype at = out.size();
    out.resize(at + bytes.size() * 6 + 2);
    char* w = out.data() + at;
    *w++ = '"';
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != '"' && c != '\\') {
            *w++ = ch;
        } else if (c < 0x20) {
            *w++ = '\\';
            *w++ = 'u';
            *w++ = '0';
            *w++ = '0';
            *w++ = hex[c >> 4];
            *w++ = hex[c & 15];
        } else {
            *w++ = '\\';
            *w++ = ch;
        }
    }
    *w++ = '"';
    out.resize(w - out.constData());
}

int vaHexDigit(char c) {
    return c <= '9' ? c - '0' : c - 'a' + 10;
}

// Back from `vaAppendJsonString`'s form, the only one the members hold.
QString vaReadJsonString(QByteArrayView json) {
    const QByteArrayView body = json.sliced(1, json.size() - 2);
    if (body.indexOf('\\') < 0) return QString::fromUtf8(body);
    QByteArray bytes;
    bytes.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c == '\\' && i + 1 < body.size()) {
            c = body[++i];
            if (c == 'u' && i + 4 < body.size()) {
                c = char(vaHexDigit(body[i + 3]) * 16 + vaHexDigit(body[i + 4]));
                i += 4;
            }
        }
        bytes += c;
    }
    return QString::fromUtf8(bytes);
}

// Replaced through a file beside it, so a failed write leaves the old file intact.
void vaWriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the cache file");
    if (out.write(bytes) != bytes.size()) throw std::runtime_error("cannot write the cache file");
    killPoint("var_analysis.commit");
    if (!out.commit()) throw std::runtime_error("cannot write the cache file");
}

QString vaTrimmed(const VarItem& item, const char* key) {
    return item.value(QString::fromLatin1(key)).trimmed();
}

} // namespace

VarAnalysisStore::Member VarAnalysisStore::_member(const QString& key, const QString& value) {
    Member m;
    vaAppendJsonString(m.json, key);
    m.json += ':';
    m.valueAt = m.json.size();
    vaAppendJsonString(m.json, value);
    // The escaping reserved room for the worst case; a map of 100,000 must not keep it.
    m.json.squeeze();
    return m;
}

std::optional<VarAnalysisStore::Members> VarAnalysisStore::_readFile(const QString& path) {
    QFile f(path);
    if (f.size() > VarAnalysisStore::kMaxFileBytes || !f.open(QIODevice::ReadOnly)) return std::nullopt;
    const nlohmann::ordered_json j = JsonText::parse(QString::fromUtf8(f.readAll()));
    if (!j.is_object()) return std::nullopt;
    Members out;
    out.reserve(qsizetype(j.size()));
    for (auto it = j.begin(); it != j.end(); ++it) {
        const QString key = JsonText::qstr(it.key());
        out.insert(key, _member(key, JsonText::of(it.value())));
    }
    return out;
}

// One object of the members in the map's order: sorting 100,000 of them, or building a tree of
// them, would cost several times the write itself.
QByteArray VarAnalysisStore::_join(const Members& map) {
    std::vector<QByteArrayView> parts;
    parts.reserve(size_t(map.size()));
    qsizetype size = 2;
    for (const Member& m : map) {
        parts.emplace_back(m.json);
        size += m.json.size() + 1;
    }
    QByteArray out(size, Qt::Uninitialized);
    char* w = out.data();
    *w++ = '{';
    // The members lie scattered over the heap: the copy waits on memory unless the next ones
    // are asked for ahead of it.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i + kAhead < parts.size()) {
            const char* next = parts[i + kAhead].data();
            for (qsizetype at = 0; at < parts[i + kAhead].size(); at += 64)
                __builtin_prefetch(next + at);
        }
        if (i) *w++ = ',';
        std::memcpy(w, parts[i].data(), size_t(parts[i].size()));
        w += parts[i].size();
    }
    *w++ = '}';
    out.truncate(w - out.constData());
    return out;
}

void VarAnalysisStore::_fold() {
    for (auto it = _changes.begin(); it != _changes.end(); ++it) {
        if (*it)
            _map.insert(it.key(), std::move(**it));
        else
            _map.remove(it.key());
    }
    _changes.clear();
}

const VarAnalysisStore::Member* VarAnalysisStore::_find(const QString& key) const {
    const auto changed = _changes.constFind(key);
    if (changed != _changes.cend()) return *changed ? &**changed : nullptr;
    const auto it = _map.constFind(key);
    return it == _map.cend() ? nullptr : &*it;
}

VarAnalysisStore& VarAnalysisStore::instance() {
    static VarAnalysisStore s;
    return s;
}

VarAnalysisStore& varAnalysisStore() {
    return VarAnalysisStore::instance();
}

std::optional<QString> VarAnalysisStore::value(const QString& key) const {
    const_cast<VarAnalysisStore*>(this)->readPending();
    std::lock_guard lock(_mutex);
    const Member* m = _find(key);
    if (!m) return std::nullopt;
    return vaReadJsonString(QByteArrayView(m->json).sliced(m->valueAt));
}

void VarAnalysisStore::load() {
    if (_loaded) return;
    try {
        std::lock_guard lock(_mutex);
        _loaded = true;
        _file = QDir(StandardFolders::applicationSupport()).filePath(QStringLiteral("var_analysis.json"));
        _readWanted = true;
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("VarAnalysisStore.load"), e);
    }
}

void VarAnalysisStore::loadFrom(const QString& folder) {
    {
        // Records of the folder read before must not be written into this one.
        std::lock_guard lock(_mutex);
        _loaded = true;
        _file = QDir(folder).filePath(QStringLiteral("var_analysis.json"));
        _map.clear();
        _changes.clear();
        _dirty = false;
        _readWanted = true;
    }
    readPending();
}

void VarAnalysisStore::readPending() {
    std::unique_lock lock(_mutex);
    if (!_readWanted) return;
    _readWanted = false;
    try {
        removeKilledWriteCopies(_file);
        if (QFileInfo::exists(_file)) {
            // Whoever asks first waits for the cache; the decoding still keeps off this thread's stack.
            std::optional<Members> read = QtConcurrent::run(&VarAnalysisStore::_readFile, _file).result();
            if (read) {
                // A change made before the read is newer than the file's record: it stays in `_changes`.
                for (auto it = read->begin(); it != read->end(); ++it)
                    _map.insert(it.key(), std::move(it.value()));
            } else {
                // The next write replaces a file this cannot read; a copy keeps what it held.
                const QString aside = _file + QStringLiteral(".unreadable");
                QFile::remove(aside);
                QFile::copy(_file, aside);
                debugLog("VAS", QStringLiteral("unreadable cache file copied to ") + aside);
            }
        }
    } catch (const std::exception& e) {
        debugLog("VAS", QStringLiteral("load failed: %1").arg(QString::fromUtf8(e.what())));
    }
    lock.unlock();
    // The preferences belong to the application's thread.
    QCoreApplication* app = QCoreApplication::instance();
    auto migrate = [this] {
        try {
            _migrateFromPreferences();
        } catch (const std::exception& e) {
            debugLog("VAS", QStringLiteral("load failed: %1").arg(QString::fromUtf8(e.what())));
        }
    };
    if (!app || QThread::currentThread() == app->thread())
        migrate();
    else
        QMetaObject::invokeMethod(app, migrate, Qt::QueuedConnection);
}

void VarAnalysisStore::_migrateFromPreferences() {
    // Earlier versions kept the records as plain preference keys. They are taken out through the
    // store itself, never by rewriting its file behind its back.
    Preferences& prefs = Preferences::instance();
    QStringList taken;
    {
        std::lock_guard lock(_mutex);
        for (const QString& key : prefs.keys()) {
            if (!key.startsWith(kKeyPrefix)) continue;
            const auto raw = prefs.raw(key);
            if (!_find(key)) _changes.insert(key, _member(key, raw ? raw->toString() : QString()));
            taken << key;
        }
    }
    if (taken.isEmpty()) return;
    _dirty = true;
    flush();
    std::sort(taken.begin(), taken.end());
    for (const QString& key : taken)
        prefs.remove(key);
    debugLog("VAS", QStringLiteral("moved from preferences: keys=%1").arg(taken.size()));
}

void VarAnalysisStore::set(const QString& key, const QString& value) {
    // Needs no read: a change is newer than whatever the file holds.
    {
        std::lock_guard lock(_mutex);
        _changes.insert(key, _member(key, value));
        _dirty = true;
    }
    _scheduleSave();
}

void VarAnalysisStore::remove(const QString& key) {
    readPending();
    {
        std::lock_guard lock(_mutex);
        if (!_find(key)) return;
        _changes.insert(key, std::nullopt);
        _dirty = true;
    }
    _scheduleSave();
}

void VarAnalysisStore::flush() {
    readPending();
    QByteArray bytes;
    QString path;
    {
        std::lock_guard lock(_mutex);
        if (!_dirty || _file.isEmpty()) return;
        _fold();
        bytes = _join(_map);
        path = _file;
        _dirty = false;
    }
    try {
        vaWriteFile(path, bytes);
    } catch (...) {
        std::lock_guard lock(_mutex);
        _dirty = true;
        throw;
    }
}

QCoro::Task<> VarAnalysisStore::write() {
    readPending();
    if (_file.isEmpty()) co_return;
    if (_flushRunning) {
        _flushAgain = true;
        co_return;
    }
    _flushRunning = true;
    try {
        do {
            _flushAgain = false;
            const QString path = _file;
            Members snapshot;
            {
                std::lock_guard lock(_mutex);
                _fold();
                snapshot = _map;
                _dirty = false;
            }
            // The copy is let go on the worker, before the next pass folds into the map again.
            QFuture<void> job = QtConcurrent::run(
                [path](Members members) { vaWriteFile(path, _join(members)); }, std::move(snapshot));
            co_await job;
            // QFuture keeps a worker's exception; result-less futures rethrow it here.
            job.waitForFinished();
        } while (_flushAgain);
    } catch (...) {
        _flushRunning = false;
        std::lock_guard lock(_mutex);
        _dirty = true;
        throw;
    }
    _flushRunning = false;
}

void VarAnalysisStore::_scheduleSave() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // One timer on the application's thread, restarted by every change.
    static QTimer* timer = nullptr;
    auto restart = [] {
        if (!timer) {
            timer = new QTimer(QCoreApplication::instance());
            timer->setObjectName(QStringLiteral("varAnalysisSaveTimer")); // tests read the pending save
            timer->setSingleShot(true);
            timer->setInterval(kDelayMs);
            QObject::connect(timer, &QTimer::timeout, [] {
                // The write reports its own failure; the map keeps the change for the next try.
                [](VarAnalysisStore& store) -> QCoro::Task<> {
                    try {
                        QCoro::Task<> writing = store.write();
                        co_await writing;
                    } catch (const std::exception& e) {
                        logStepFailure(QStringLiteral("VarAnalysisStore.save"), e);
                    }
                }(VarAnalysisStore::instance());
            });
        }
        timer->start();
    };
    if (QThread::currentThread() == app->thread())
        restart();
    else
        QMetaObject::invokeMethod(app, restart, Qt::QueuedConnection);
}

std::optional<QString> vaGet(const QString& key) {
    return VarAnalysisStore::instance().value(key);
}

bool vaSet(const QString& key, const QString& value) {
    VarAnalysisStore::instance().set(key, value);
    return true;
}

QString varAnalysisKeyIn(const QString& workspaceId, qint64 historyId) {
    if (workspaceId.isEmpty()) return kKeyPrefix + QString::number(historyId);
    return QStringLiteral("varAnalysis_") + workspaceId + QStringLiteral("_h") + QString::number(historyId);
}

QString varAnalysisKey(qint64 historyId) {
    return varAnalysisKeyIn(DatabaseWorkspaceService::instance().activeWorkspaceId().value_or(QString()), historyId);
}

std::optional<QString> varAnalysisRecordIn(const QString& workspaceId, qint64 historyId) {
    if (std::optional<QString> own = vaGet(varAnalysisKeyIn(workspaceId, historyId))) return own;
    return vaGet(kKeyPrefix + QString::number(historyId));
}

std::optional<QString> varAnalysisRecordOf(qint64 historyId) {
    return varAnalysisRecordIn(DatabaseWorkspaceService::instance().activeWorkspaceId().value_or(QString()), historyId);
}

QString varAnalysisSigOf(const ParagraphHistory& row) {
    return QString::number(row.changedAt) + u':' + QString::number(row.oldValue.size()) + u':' +
           QString::number(row.newValue.size());
}

QString encodeVarAnalysis(const ParagraphHistory& row, const QList<VarItem>& items) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const VarItem& item : items) {
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        for (const char* key : {"before", "after", "box", "reason"})
            o[key] = item.value(QString::fromLatin1(key)).toStdString();
        for (auto it = item.cbegin(); it != item.cend(); ++it)
            if (!o.contains(it.key().toStdString())) o[it.key().toStdString()] = it.value().toStdString();
        list.push_back(std::move(o));
    }
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    record["sig"] = varAnalysisSigOf(row).toStdString();
    record["items"] = std::move(list);
    return JsonText::dump(record);
}

QList<VarItem> varAnalysisItemsFor(const ParagraphHistory& row, const std::optional<QString>& stored) {
    QList<VarItem> out;
    if (!stored || stored->isEmpty()) return out;
    const nlohmann::ordered_json doc = JsonText::parse(*stored);
    const nlohmann::ordered_json* sig = JsonText::member(doc, "sig");
    const nlohmann::ordered_json* items = JsonText::member(doc, "items");
    if (!sig || JsonText::of(*sig) != varAnalysisSigOf(row) || !items || !items->is_array()) return out;
    for (const nlohmann::ordered_json& e : *items) {
        if (!e.is_object()) continue;
        VarItem item;
        for (auto it = e.begin(); it != e.end(); ++it)
            item.insert(JsonText::qstr(it.key()), JsonText::of(it.value()));
        if (varAnalysisItemBelongs(row.oldValue, row.newValue, item)) out.append(item);
    }
    return out;
}

bool varAnalysisItemBelongs(const QString& oldValue, const QString& newValue, const VarItem& item) {
    if (item.value(QStringLiteral("box")) == u"✔") return true;
    const QString before = vaTrimmed(item, "before");
    const QString after = vaTrimmed(item, "after");
    if (before.isEmpty() && after.isEmpty()) return false;
    if (!after.isEmpty() && newValue.contains(after)) return true;
    if (!before.isEmpty()) return oldValue.contains(before);
    return false;
}

VarAnalysisReloadBus& VarAnalysisReloadBus::instance() {
    static VarAnalysisReloadBus bus;
    return bus;
}

VarAnalysisReloadBus& varAnalysisReloadBus() {
    return VarAnalysisReloadBus::instance();
}

} // namespace zelvora
