#pragma once

#include "platform/preferences.h"
#include "support/recording_preferences.h"
#include "services/settings/app_settings.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// Each test gets a fresh recording store and its own settings object.
class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto store = std::make_unique<RecordingPreferences>();
        prefs = store.get();
        Preferences::setInstance(std::move(store));
        settings = std::make_unique<AppSettings>();
        spy = std::make_unique<QSignalSpy>(settings.get(), &AppSettings::changed);
    }
    void TearDown() override {
        spy.reset();
        settings.reset();
        Preferences::setInstance(nullptr);
    }
    // Forget what set-up code wrote, so the test sees only the writes of the step under test.
    void resetRecord() {
        prefs->writes.clear();
        prefs->removals.clear();
        spy->clear();
    }
    QString stored(const QString& key) const {
        return prefs->getString(key).value_or(QStringLiteral("<none>"));
    }

    RecordingPreferences* prefs = nullptr;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<QSignalSpy> spy;
};

} // namespace zelvora::test
