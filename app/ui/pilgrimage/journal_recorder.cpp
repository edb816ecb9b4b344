#include "ui/pilgrimage/journal_recorder.h"

#include "services/shell/signal_wait.h"
#include "util/kill_point.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <chrono>
#include <csignal>
#include <sys/prctl.h>

namespace zelvora {

namespace {

// Parts of recordings under way in this process: a sweep leaves them alone.
QSet<QString>& jrActiveParts() {
    static QSet<QString> s;
    return s;
}

} // namespace

JournalRecorder::JournalRecorder(QObject* parent) : QObject(parent) {}

JournalRecorder::~JournalRecorder() {
    drop();
}

QString JournalRecorder::partFolder(const QString& journalDir) {
    return QDir(journalDir).filePath(QStringLiteral(".recording"));
}

QStringList& JournalRecorder::inputArgs() {
    static QStringList args{QStringLiteral("-f"), QStringLiteral("pulse"), QStringLiteral("-sample_rate"),
                            QStringLiteral("44100"), QStringLiteral("-channels"), QStringLiteral("2"),
                            QStringLiteral("-i"), QStringLiteral("default")};
    return args;
}

QString& JournalRecorder::program() {
    static QString p = QStringLiteral("ffmpeg");
    return p;
}

void JournalRecorder::_sweep(const QString& folder) {
    // What a killed run left is no recording anyone can finish.
    const QFileInfoList left = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& f : left)
        if (!jrActiveParts().contains(f.absoluteFilePath())) QFile::remove(f.absoluteFilePath());
}

QCoro::Task<bool> JournalRecorder::start(QString target) {
    if (_process) co_return false;
    QPointer<JournalRecorder> self(this);
    const QFileInfo t(target);
    const QString folder = partFolder(t.absolutePath());
    if (!QDir().mkpath(folder)) co_return false;
    _sweep(folder);
    _target = target;
    _part = QDir(folder).filePath(t.fileName());
    jrActiveParts().insert(_part);
    auto* p = new QProcess(this);
    _process = p;
    p->setProgram(program());
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-loglevel"),
                     QStringLiteral("info")};
    args << inputArgs();
    args << QStringLiteral("-vn") << QStringLiteral("-ac") << QStringLiteral("2") << QStringLiteral("-ar")
         << QStringLiteral("44100") << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-profile:a")
         << QStringLiteral("aac_low") << QStringLiteral("-b:a") << QStringLiteral("128k") << QStringLiteral("-f")
         << QStringLiteral("mp4") << QStringLiteral("-y") << _part;
    p->setArguments(args);
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->setStandardOutputFile(QProcess::nullDevice());
    // The encoder never outlives the program, however it ends.
    p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    _opened = false;
    connect(p, &QProcess::readyReadStandardError, this, [this, p] {
        _log += p->readAllStandardError();
        if (!_opened && _log.contains("Output #0")) {
            _opened = true;
            Q_EMIT started();
        }
    });
    p->start();
    SignalWait wait(std::chrono::seconds(15));
    wait.endOn(this, &JournalRecorder::started);
    wait.endOn(p, &QProcess::finished);
    wait.endOn(p, &QProcess::errorOccurred);
    wait.endWhenGone(this);
    co_await wait;
    if (!self) co_return false;
    if (_process) disconnect(_process, &QProcess::readyReadStandardError, this, nullptr);
    _log.clear();
    if (!_opened || !_process || _process->state() != QProcess::Running) {
        drop();
        co_return false;
    }
    // Later log lines are read and thrown away, so the pipe never fills.
    connect(_process, &QProcess::readyReadStandardError, _process, [p] { (void)p->readAllStandardError(); });
    co_return true;
}

QCoro::Task<std::optional<QString>> JournalRecorder::stop() {
    if (!_process) co_return std::nullopt;
    QPointer<JournalRecorder> self(this);
    QPointer<QProcess> p = _process;
    if (p->state() == QProcess::Running) {
        // "q" ends ffmpeg's recording the way it closes the file whole.
        p->write("q");
        p->closeWriteChannel();
        SignalWait wait(std::chrono::seconds(20));
        wait.endOn(p.data(), &QProcess::finished);
        wait.endWhenGone(this);
        co_await wait;
        if (!self) co_return std::nullopt;
    }
    const bool ok = p && p->state() == QProcess::NotRunning && p->exitStatus() == QProcess::NormalExit &&
                    p->exitCode() == 0 && QFileInfo(_part).size() > 0;
    if (!ok) {
        drop();
        co_return std::nullopt;
    }
    p->deleteLater();
    _process = nullptr;
    const QString part = _part, target = _target;
    jrActiveParts().remove(part);
    _part.clear();
    // Never over a file of the same name: that one stays, the recording is given up.
    if (QFileInfo::exists(target) || !QFile::rename(part, target)) {
        QFile::remove(part);
        co_return std::nullopt;
    }
    killPoint("pil.recording.named");
    co_return target;
}

void JournalRecorder::drop() {
    if (_process) {
        QProcess* p = _process;
        _process = nullptr;
        p->disconnect(this);
        p->kill();
        p->waitForFinished(2000);
        p->deleteLater();
    }
    if (!_part.isEmpty()) {
        QFile::remove(_part);
        jrActiveParts().remove(_part);
        _part.clear();
    }
}

} // namespace zelvora
