/*
 * Puts the process-wide services into a known state before each test and puts part of that back
 * afterwards. The preferences, credential store, app settings, AI service and locale are
 * singletons, so a value left behind would reach the next test, while the local server is a member
 * and lives exactly as long as one test.
 */
#pragma once

#include "support/local_ai_server.h"

#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/settings/app_settings.h"
#include "services/ai/deep_seek_service.h"
#include "services/settings/l10n_service.h"
#include "support/fake_credential_store.h"

#include <QDir>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <functional>

namespace zelvora::test {

// Fresh preferences with consent given, the primary provider pointed at a local server with a
// key, and a Japanese UI.
class UiTranslationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        // The stored key has a leading space and a trailing tab, so tests run with a padded key
        // rather than a tidy one.
        creds()->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral(" sk-test\t"));
        appSettings().load();
        // These setters follow load(), so the local address and model are what stand when the test
        // body starts.
        appSettings().setDeepSeekApiUrl(server.url());
        appSettings().setDeepSeekModel(QStringLiteral("test-model"));
        using std::chrono::milliseconds;
        DeepSeekService::instance().setRetryTimingForTests({milliseconds(10000), milliseconds(50), milliseconds(50)});
        l10n().setLocaleByCode(QStringLiteral("ja"));
        // This folder is on disk and would outlast the in-memory preferences, so it is emptied
        // before each test.
        QDir(cacheRoot()).removeRecursively();
    }
    void TearDown() override {
        DeepSeekService::instance().setRetryTimingForTests({});
        Preferences::setInstance(nullptr);
    }

    // Gives null unless the fake store is the installed one, so that store must be in place before
    // SetUp seeds the key.
    static FakeCredentialStore* creds() { return dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance()); }
    static QString cacheRoot() { return StandardFolders::applicationSupport() + QStringLiteral("/scripture_ui_tr"); }
    // Keeps the event loop running while it polls, and returns false if the condition still fails
    // after ms milliseconds.
    static bool waitFor(const std::function<bool()>& done, int ms = 8000) { return QTest::qWaitFor(done, ms); }

    LocalAiServer server;
};

} // namespace zelvora::test
