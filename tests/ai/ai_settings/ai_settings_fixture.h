/*
 * Gives a test its own preferences and credential store, installed as process-wide instances, and
 * an AppSettings object with a spy on its changed signal. The raw pointers reach doubles that the
 * singletons now own, so they hold only until TearDown().
 */
#pragma once

#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "support/recording_preferences.h"
#include "services/settings/app_settings.h"
#include "support/fake_credential_store.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// Fresh preferences, a fake credential store and a settings object of its own per test.
class AiSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto p = std::make_unique<RecordingPreferences>();
        prefs = p.get();
        Preferences::setInstance(std::move(p));
        auto c = std::make_unique<FakeCredentialStore>();
        creds = c.get();
        CredentialStore::setInstance(std::move(c));
        makeSettings();
    }
    void TearDown() override {
        // The spy watches the settings object, so it goes first, and the stores go last.
        spy.reset();
        settings.reset();
        CredentialStore::setInstance(nullptr);
        Preferences::setInstance(nullptr);
    }
    // Tests also call this midway as a restart: a new object over the same stores, with nothing
    // loaded until load() runs.
    void makeSettings() {
        spy.reset();
        settings = std::make_unique<AppSettings>();
        spy = std::make_unique<QSignalSpy>(settings.get(), &AppSettings::changed);
    }
    void resetRecord() {
        prefs->writes.clear();
        prefs->removals.clear();
        spy->clear();
    }
    QString stored(const QString& key) const {
        return prefs->getString(key).value_or(QStringLiteral("<none>"));
    }

    RecordingPreferences* prefs = nullptr;
    FakeCredentialStore* creds = nullptr;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<QSignalSpy> spy;
};

} // namespace zelvora::test
