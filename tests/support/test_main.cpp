#include "support/fake_credential_store.h"
#include "support/temp_home.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

// Every test process runs with an offscreen application, a private HOME and an in-memory
// credential store, so no test reaches the user's keychain unless it makes a store of its own.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    zelvora::test::TempHome home;
    QApplication app(argc, argv);
    zelvora::CredentialStore::setInstance(std::make_unique<zelvora::test::FakeCredentialStore>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
