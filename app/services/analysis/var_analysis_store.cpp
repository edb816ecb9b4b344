#include "services/analysis/var_analysis_store.h"

#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/workspace/database_workspace_service.h"
#include "util/debug_log.h"
#include "util/json_text.h"
#include "util/kill_point.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>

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

// One object of text members, written straight as text in the map's order: a tree of 100,000
// members, or sorting them, would cost several times the write itself.
QByteArray vaEncodeMap(const QHash<QString, QString>& map) {
    QByteArray out;
    out.reserve(qsizetype(map.size()) * 160);
    out += '{';
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!first) out += ',';
        first = false;
        vaAppendJsonString(out, it.key());
        out += ':';
        vaAppendJsonString(out, it.value());
    }
    out += '}';
    return out;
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

std::optional<QHash<QString, QString>> vaDecodeFile(const QString& path) {
    QFile f(path);
    if (f.size() > VarAnalysisStore::kMaxFileBytes || !f.open(QIODevice::ReadOnly)) return std::nullopt;
    const nlohmann::ordered_json j = JsonText::parse(QString::fromUtf8(f.readAll()));
    if (!j.is_object()) return std::nullopt;
    QHash<QString, QString> out;
    out.reserve(qsizetype(j.size()));
    for (auto it = j.begin(); it != j.end(); ++it)
        out.insert(JsonText::qstr(it.key()), JsonText::of(it.value()));
    return out;
}

QString vaTrimmed(const VarItem& item, const char* key) {
    return item.value(QString::fromLatin1(key)).trimmed();
}

} // namespace

VarAnalysisStore& VarAnalysisStore::instance() {
    static VarAnalysisStore s;
    return s;
}

VarAnalysisStore& varAnalysisStore() {
    return VarAnalysisStore::instance();
}

std::optional<QString> VarAnalysisStore::value(const QString& key) const {
    std::lock_guard lock(_mutex);
    auto it = _map.constFind(key);
    return it == _map.cend() ? std::nullopt : std::optional<QString>(*it);
}

void VarAnalysisStore::load() {
    if (_loaded) return;
    _loaded = true;
    try {
        loadFrom(StandardFolders::applicationSupport());
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("VarAnalysisStore.load"), e);
    }
}

void VarAnalysisStore::loadFrom(const QString& folder) {
    _loaded = true;
    _file = QDir(folder).filePath(QStringLiteral("var_analysis.json"));
    try {
        if (QFileInfo::exists(_file)) {
            // Start-up waits for the cache; the decoding still keeps off this thread's stack.
            const QString path = _file;
            std::optional<QHash<QString, QString>> read = QtConcurrent::run(vaDecodeFile, path).result();
            if (read) {
                std::lock_guard lock(_mutex);
                for (auto it = read->cbegin(); it != read->cend(); ++it)
                    _map.insert(it.key(), it.value());
            } else {
                // The next write replaces a file this cannot read; a copy keeps what it held.
                const QString aside = _file + QStringLiteral(".unreadable");
                QFile::remove(aside);
                QFile::copy(_file, aside);
                debugLog("VAS", QStringLiteral("unreadable cache file copied to ") + aside);
            }
        }
        _migrateFromPreferences();
    } catch (const std::exception& e) {
        debugLog("VAS", QStringLiteral("load failed: %1").arg(QString::fromUtf8(e.what())));
    }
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
            if (!_map.contains(key)) _map.insert(key, raw ? raw->toString() : QString());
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
    {
        std::lock_guard lock(_mutex);
        _map.insert(key, value);
        _dirty = true;
    }
    _scheduleSave();
}

void VarAnalysisStore::remove(const QString& key) {
    {
        std::lock_guard lock(_mutex);
        if (!_map.remove(key)) return;
        _dirty = true;
    }
    _scheduleSave();
}

void VarAnalysisStore::flush() {
    QHash<QString, QString> copy;
    QString path;
    {
        std::lock_guard lock(_mutex);
        if (!_dirty || _file.isEmpty()) return;
        copy = _map;
        path = _file;
        _dirty = false;
    }
    try {
        vaWriteFile(path, vaEncodeMap(copy));
    } catch (...) {
        std::lock_guard lock(_mutex);
        _dirty = true;
        throw;
    }
}

QCoro::Task<> VarAnalysisStore::write() {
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
            // The worker encodes the live map under the lock: a copy taken here would be
            // duplicated in full on this thread by the next change.
            QFuture<void> job = QtConcurrent::run([this, path] {
                QByteArray bytes;
                {
                    std::lock_guard lock(_mutex);
                    bytes = vaEncodeMap(_map);
                    _dirty = false;
                }
                vaWriteFile(path, bytes);
            });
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
