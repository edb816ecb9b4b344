#pragma once

#include "support/temp_home.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <functional>
#include <memory>

namespace zelvora::test {

// The account both copies of a pair test sign in with.
inline const QString kPairId = QStringLiteral("ann.lee");
inline const QString kPairPassword = QStringLiteral("seven blue hills");

// One running copy of the sync peer program (its own HOME and workspace), driven line by line.
class PeerProcess {
  public:
    // `environment`: added to the test's own for this copy alone.
    explicit PeerProcess(QStringList arguments, const QProcessEnvironment& environment = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The copy's temporary home lies inside the test's, which goes with it even when the
        // copy was killed and could not remove its own.
        env.insert(QStringLiteral("TMPDIR"), TempHome::current()->path());
        env.insert(environment);
        _process.setProcessEnvironment(env);
        _process.setProgram(QDir(buildDir()).filePath(QStringLiteral("tests/sync_peer")));
        _process.setArguments(arguments);
        _process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] { _read(); });
        _process.start();
    }
    ~PeerProcess() {
        if (_process.state() != QProcess::NotRunning) {
            _process.write("quit\n");
            if (!_process.waitForFinished(5000)) {
                _process.kill();
                _process.waitForFinished(5000);
            }
        }
    }

    // SIGKILL, as a crash or a power cut leaves the copy; true once it is gone.
    bool kill() {
        _process.kill();
        return _process.state() == QProcess::NotRunning || _process.waitForFinished(30000);
    }
    // Whether the copy is gone by a signal rather than its own exit.
    bool crashed() const {
        return _process.state() == QProcess::NotRunning && _process.exitStatus() == QProcess::CrashExit;
    }

    bool started() { return _process.waitForStarted(10000) && waitAnswer(30000) == u"ready"; }

    // The next answer, or "(none)" when none came within `ms`.
    QString waitAnswer(int ms = 30000) {
        (void)QTest::qWaitFor([&] { return !_answers.isEmpty() || _process.state() == QProcess::NotRunning; }, ms);
        if (_answers.isEmpty()) return QStringLiteral("(none)");
        return _answers.takeFirst();
    }
    // A command whose answer is not waited for; it comes before the next command's.
    void send(const QString& command) { _process.write((command + u'\n').toUtf8()); }
    QString ask(const QString& command, int ms = 60000) {
        send(command);
        return waitAnswer(ms);
    }
    // Asks again until the answer satisfies `good`; the last answer. A question is asked again
    // after 50 ms; "cloud" runs a relay round of its own each time, and asking it again at once only
    // piles rounds up, so it waits 300 ms.
    QString askUntil(const QString& command, const std::function<bool(const QString&)>& good, int ms = 60000) {
        QDeadlineTimer deadline(ms);
        const int pause = command == u"cloud" ? 300 : 50;
        QString last;
        while (!deadline.hasExpired()) {
            last = ask(command, int(std::max<qint64>(1000, deadline.remainingTime())));
            if (good(last)) return last;
            QTest::qWait(pause);
        }
        return last;
    }
    QString askUntilEqual(const QString& command, const QString& wanted, int ms = 60000) {
        return askUntil(command, [&wanted](const QString& a) { return a == wanted; }, ms);
    }
    // Rounds only when asked for ("cloud"), through the relay at `endpoint` proved by the
    // certificate in `pem`; true when the copy took all three.
    bool useRelayOnly(const QString& endpoint, const QString& pem) {
        return ask(QStringLiteral("edit 0")) == u"ok" && ask(QStringLiteral("all 0")) == u"ok" &&
               ask(QStringLiteral("relay ") + endpoint + u' ' + pem) == u"ok";
    }
    // The program's own output so far, for a failure's message.
    QString log() const { return _log.right(6000); }

  private:
    void _read() {
        _buffer += QString::fromUtf8(_process.readAllStandardOutput());
        qsizetype nl;
        while ((nl = _buffer.indexOf(u'\n')) >= 0) {
            const QString line = _buffer.left(nl);
            _buffer.remove(0, nl + 1);
            if (line.startsWith(QStringLiteral("@@ ")))
                _answers.append(line.mid(3));
            else
                _log += line + u'\n';
        }
    }

    QProcess _process;
    QString _buffer;
    QStringList _answers;
    QString _log;
};

} // namespace zelvora::test
