#include "ui/pilgrimage/journal_recorder.h"

#include "platform/audio_recorder_plugin.h"
#include "platform/plugin_registry.h"
#include "util/kill_point.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

namespace zelvora {

namespace {

// Parts of recordings under way in this process: a sweep leaves them alone.
QSet<QString>& jrActiveParts() {
    static QSet<QString> s;
    return s;
}

AudioRecorderPlugin* jrPlugin() {
    return PluginRegistry::instance().get<AudioRecorderPlugin>(PluginId::AudioRecorder);
}

} // namespace

JournalRecorder::JournalRecorder(QObject* parent) : QObject(parent) {}

JournalRecorder::~JournalRecorder() {
    drop();
}

QString JournalRecorder::partFolder(const QString& journalDir) {
    return QDir(journalDir).filePath(QStringLiteral(".recording"));
}

void JournalRecorder::_sweep(const QString& folder) {
    // What a killed run left is no recording anyone can finish.
    const QFileInfoList left = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& f : left)
        if (!jrActiveParts().contains(f.absoluteFilePath())) QFile::remove(f.absoluteFilePath());
}

QCoro::Task<bool> JournalRecorder::start(QString target) {
    if (_active || !_part.isEmpty()) co_return false;
    AudioRecorderPlugin* plugin = jrPlugin();
    if (!plugin) co_return false;
    QPointer<JournalRecorder> self(this);
    const QFileInfo t(target);
    const QString folder = partFolder(t.absolutePath());
    if (!QDir().mkpath(folder)) co_return false;
    _sweep(folder);
    const int generation = ++_generation;
    const bool allowed = co_await plugin->hasPermission();
    if (!self || !allowed || generation != _generation || plugin != jrPlugin()) co_return false;
    _target = target;
    _part = QDir(folder).filePath(t.fileName());
    jrActiveParts().insert(_part);
    _plugin = plugin;
    const bool opened = co_await plugin->start(_part);
    // A drop while the source opened has cancelled it and cleared the part.
    if (!self) co_return false;
    if (!opened || _plugin != plugin || generation != _generation) {
        drop();
        co_return false;
    }
    _active = true;
    Q_EMIT started();
    co_return true;
}

QCoro::Task<std::optional<QString>> JournalRecorder::stop() {
    if (!_active || !_plugin) co_return std::nullopt;
    QPointer<JournalRecorder> self(this);
    AudioRecorderPlugin* plugin = _plugin;
    const bool whole = co_await plugin->stop();
    if (!self || _plugin != plugin) co_return std::nullopt;
    _active = false;
    _plugin = nullptr;
    const QString part = _part, target = _target;
    jrActiveParts().remove(part);
    _part.clear();
    // Never over a file of the same name: that one stays, the recording is given up.
    if (!whole || QFileInfo(part).size() <= 0 || QFileInfo::exists(target) || !QFile::rename(part, target)) {
        QFile::remove(part);
        co_return std::nullopt;
    }
    killPoint("pil.recording.named");
    co_return target;
}

void JournalRecorder::drop() {
    ++_generation;
    if (_plugin) {
        AudioRecorderPlugin* plugin = _plugin;
        _plugin = nullptr;
        // The registry may have let the recorder go first when the program ends.
        if (plugin == jrPlugin()) plugin->cancel();
    }
    _active = false;
    if (!_part.isEmpty()) {
        QFile::remove(_part);
        jrActiveParts().remove(_part);
        _part.clear();
    }
}

} // namespace zelvora
