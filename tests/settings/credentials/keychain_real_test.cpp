#include "store_contract.h"
#include "support/private_keyring.h"
#include "support/temp_home.h"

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
    const test::PrivateKeyringRun run = test::runInPrivateKeyring(kInner);
    if (!run.skipReason.isEmpty()) GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_TRUE(run.finished) << "keyring test did not finish\n" << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.innerPassed) << run.output.toStdString();
}
