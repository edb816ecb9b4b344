/*
 * Starts this program again under dbus-run-session with a gnome-keyring of its own, so that one
 * disabled test meets a real secrets service. A shell script inside unlocks the daemon, waits for
 * its bus name and then becomes the test program. The result tells apart a missing tool, a run
 * that did not finish, a failed setup and a failed test.
 */
#include "support/private_keyring.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

namespace zelvora::test {

PrivateKeyringRun runInPrivateKeyring(const char* innerFilter) {
    PrivateKeyringRun run;
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    const QString busRunner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (daemon.isEmpty()) run.skipReason = QStringLiteral("gnome-keyring-daemon is not installed; no real keyring to test against");
    else if (busRunner.isEmpty()) run.skipReason = QStringLiteral("dbus-run-session is not installed; cannot start a private session bus");
    else if (QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty()
             || QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty())
        run.skipReason = QStringLiteral("secret-tool or dbus-send is not installed");
    if (!run.skipReason.isEmpty()) return run;

    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // After the script, "sh" becomes $0, the daemon $1, this program $2 and the filter $3. The
    // wait for the name is 1200 pauses of 0.05 s, at least 60 s, within the 120 s allowed below.
    // exec gives the shell's place to the test program, so its exit code is passed on in place of
    // the script's.
    p.start(busRunner,
            {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
             // The unlocked daemon may not own the secrets name yet when --unlock returns; a request
             // made before it does has the bus start a second, locked daemon. Wait for the name.
             QStringLiteral("printf pw | \"$1\" --unlock --components=secrets >/dev/null || exit 90; "
                            "n=0; until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                            "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; "
                            "do n=$((n+1)); [ $n -gt 1200 ] && exit 91; sleep 0.05; done; "
                            "exec \"$2\" --gtest_also_run_disabled_tests --gtest_filter=\"$3\""),
             QStringLiteral("sh"), daemon, QCoreApplication::applicationFilePath(), QString::fromLatin1(innerFilter)});
    if (!p.waitForStarted(10000)) {
        run.output = p.errorString();
        return run;
    }
    run.finished = p.waitForFinished(120000);
    run.output = QString::fromUtf8(p.readAll());
    if (!run.finished) {
        p.kill();
        p.waitForFinished(5000);
        return run;
    }
    // A crash of the bus runner gives -1; 90 and 91 are the script's own codes for a failed unlock
    // and a name that never appeared.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (run.exitCode == 90) run.output.prepend(QStringLiteral("gnome-keyring-daemon did not start\n"));
    if (run.exitCode == 91) run.output.prepend(QStringLiteral("gnome-keyring-daemon never took the secrets name\n"));
    // A filter that matched nothing also exits 0: the inner test must have run and passed.
    run.innerPassed = run.output.contains(QStringLiteral("[       OK ] %1").arg(QString::fromLatin1(innerFilter)));
    return run;
}

} // namespace zelvora::test
