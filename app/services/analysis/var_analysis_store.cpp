#include "services/analysis/var_analysis_store.h"

#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "util/json_text.h"
#include "util/debug_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QTimer>
#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace zelvora {

namespace {
const QString kKeyPrefix = QStringLiteral("varAnalysis_h");
}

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
    std::lock_guard lock(_mutex);
    _loaded = true;
    _file = QDir(folder).filePath(QStringLiteral("var_analysis.json"));
    try {
        QFile f(_file);
        if (f.exists()) {
            if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot open the cache file");
            const auto j = JsonText::parse(QString::fromUtf8(f.readAll()));
            if (j.is_object())
                for (auto it = j.begin(); it != j.end(); ++it)
                    _map.insert(JsonText::qstr(it.key()), JsonText::of(it.value()));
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
    for (const QString& key : prefs.keys()) {
        if (!key.startsWith(kKeyPrefix)) continue;
        const auto raw = prefs.raw(key);
        if (!_map.contains(key)) _map.insert(key, raw ? raw->toString() : QString());
        taken << key;
    }
    if (taken.isEmpty()) return;
    _writeNow();
    std::sort(taken.begin(), taken.end());
    for (const QString& key : taken)
        prefs.remove(key);
    debugLog("VAS", QStringLiteral("moved from preferences: keys=%1").arg(taken.size()));
}

void VarAnalysisStore::setValue(const QString& key, const QString& value) {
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
    std::lock_guard lock(_mutex);
    if (!_dirty) return;
    _writeNow();
    _dirty = false;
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
            timer->setInterval(1500);
            QObject::connect(timer, &QTimer::timeout, [] {
                try {
                    VarAnalysisStore::instance().flush();
                } catch (const std::exception& e) {
                    logStepFailure(QStringLiteral("VarAnalysisStore.save"), e);
                }
            });
        }
        timer->start();
    };
    if (QThread::currentThread() == app->thread())
        restart();
    else
        QMetaObject::invokeMethod(app, restart, Qt::QueuedConnection);
}

void VarAnalysisStore::_writeNow() {
    std::lock_guard lock(_mutex);
    if (_file.isEmpty()) return;
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    QStringList keys = _map.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& k : keys)
        j[k.toStdString()] = JsonText::str(_map.value(k));
    QDir().mkpath(QFileInfo(_file).absolutePath());
    // Written beside the file and renamed over it, so a failed write leaves the old file intact.
    QSaveFile out(_file);
    if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the cache file");
    const QByteArray bytes = JsonText::dump(j).toUtf8();
    if (out.write(bytes) != bytes.size() || !out.commit())
        throw std::runtime_error("cannot write the cache file");
}

std::optional<QString> vaGet(const QString& key) {
    return VarAnalysisStore::instance().value(key);
}

bool vaSet(const QString& key, const QString& value) {
    VarAnalysisStore::instance().setValue(key, value);
    return true;
}

} // namespace zelvora
