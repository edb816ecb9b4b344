#pragma once

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/prctl.h>

namespace zelvora::test {

// A sound server of the test's own: a PulseAudio daemon on a socket in a temporary folder, with
// no system configuration and a 440 Hz tone as its only (so default) source, or no source at all.
// The tone source hands its sound over two seconds at a time whatever a client asks; with
// `askedBlocks` the tone plays into a silent sink instead, whose monitor is the source and hands
// over blocks of the size a client asks for, as a microphone does. While it runs, PULSE_SERVER
// points at it.
class PrivatePulseDaemon {
  public:
    explicit PrivatePulseDaemon(bool withSource = true, bool askedBlocks = false) {
        const QString dir = _dir.path();
        _socket = dir + QStringLiteral("/native");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The daemon keeps its cookie and state here, not in the user's folders.
        env.insert(QStringLiteral("HOME"), dir);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir);
        env.remove(QStringLiteral("PULSE_SERVER"));
        _process.setProcessEnvironment(env);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.setStandardOutputFile(dir + QStringLiteral("/daemon.log"));
        // A killed test takes its daemon with it.
        _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QStringList args{QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--use-pid-file=no"),
                         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                         QStringLiteral("--log-target=stderr")};
        // Modules load in order: with the source first, a socket that exists has a source behind it
        // (a busy machine let clients in before the tone was there).
        if (withSource && askedBlocks)
            args << QStringLiteral("--load=module-null-sink sink_name=tone rate=44100")
                 << QStringLiteral("--load=module-sine sink=tone frequency=440");
        else if (withSource) args << QStringLiteral("--load=module-sine-source rate=44100 frequency=440");
        args << QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + _socket;
        _process.start(QStringLiteral("pulseaudio"), args);
        if (!_process.waitForStarted(20000)) return;
        (void)QTest::qWaitFor([this] { return QFileInfo::exists(_socket) || _process.state() != QProcess::Running; }, 20000);
        if (running()) qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(_socket));
    }
    ~PrivatePulseDaemon() { stop(); }

    bool running() const { return _process.state() == QProcess::Running && QFileInfo::exists(_socket); }
    // Ends the daemon, as a sound server that goes away.
    void stop() {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(20000);
        }
        qunsetenv("PULSE_SERVER");
    }
    QString log() const {
        QFile f(_dir.path() + QStringLiteral("/daemon.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

  private:
    QTemporaryDir _dir;
    QString _socket;
    QProcess _process;
};

} // namespace zelvora::test
