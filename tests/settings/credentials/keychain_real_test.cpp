#include "store_contract.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {
const char* kInner = "RealKeyring.DISABLED_ContractInsideRunningKeyring";
}

// Runs only inside a private bus with an unlocked keyring (see the wrapper test below).
TEST(RealKeyring, DISABLED_ContractInsideRunningKeyring) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    KeychainCredentialStore store(QStringLiteral("Zelvora"), 10000);
    test::checkStoreContract(store);

    // A second store object has no session memory: what it reads comes from the keyring.
    const QString secret = QStringLiteral("sk-real-keyring-51c0e2");
    ASSERT_EQ(store.write(QStringLiteral("papagoClientSecret"), secret).status, CredentialStatus::Ok);
    KeychainCredentialStore fresh(QStringLiteral("Zelvora"), 10000);
    const auto r = fresh.read(QStringLiteral("papagoClientSecret"));
    EXPECT_EQ(r.status, CredentialStatus::Ok);
    EXPECT_EQ(r.value, secret);
    // The keyring files live under this HOME; the value must not be readable in them.
    EXPECT_TRUE(test::filesContaining(test::TempHome::current()->path(), secret).isEmpty());
    EXPECT_EQ(fresh.remove(QStringLiteral("papagoClientSecret")).status, CredentialStatus::Ok);
    EXPECT_EQ(store.read(QStringLiteral("papagoClientSecret")).status, CredentialStatus::NotFound);
}

TEST(RealKeyring, WriteReadAndDeleteThroughGnomeKeyring) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    const QString busRunner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (daemon.isEmpty())
        GTEST_SKIP() << "gnome-keyring-daemon is not installed; no real keyring to test against";
    if (busRunner.isEmpty())
        GTEST_SKIP() << "dbus-run-session is not installed; cannot start a private session bus";

    // The daemon keeps its keyring under HOME, which is this test's private folder.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(busRunner,
            {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
             // The unlocked daemon may not own the secrets name yet when --unlock returns; a request
             // made before it does has the bus start a second, locked daemon. Wait for the name.
             QStringLiteral("printf pw | \"$1\" --unlock --components=secrets >/dev/null || exit 90; "
                            "n=0; until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                            "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; "
                            "do n=$((n+1)); [ $n -gt 1200 ] && exit 91; sleep 0.05; done; "
                            "exec \"$2\" --gtest_also_run_disabled_tests --gtest_filter=\"$3\""),
             QStringLiteral("sh"), daemon, QCoreApplication::applicationFilePath(),
             QString::fromLatin1(kInner)});
    ASSERT_TRUE(p.waitForStarted(10000)) << p.errorString().toStdString();
    const bool finished = p.waitForFinished(120000);
    const QString out = QString::fromUtf8(p.readAll());
    if (!finished) p.kill();
    ASSERT_TRUE(finished) << "keyring test did not finish\n" << out.toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_NE(p.exitCode(), 90) << "gnome-keyring-daemon did not start\n" << out.toStdString();
    EXPECT_NE(p.exitCode(), 91) << "gnome-keyring-daemon never took the secrets name\n" << out.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    // A filter that matched nothing would also exit 0: the inner test must have run and passed.
    EXPECT_TRUE(out.contains(QStringLiteral("[       OK ] %1").arg(QString::fromLatin1(kInner))))
        << out.toStdString();
}
