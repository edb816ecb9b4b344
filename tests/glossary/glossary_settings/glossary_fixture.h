/*
 * Gives each glossary test a new recording preferences store and a new AppSettings on top of it.
 * The settings object is not loaded here, so a test can first store an old state and then call
 * load() itself. The helpers read the raw stored values, which lets a test compare memory with the
 * store.
 */
#pragma once

#include "platform/preferences.h"
#include "support/recording_preferences.h"
#include "services/settings/app_settings.h"
#include "services/records/life_edition.h"

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include "support/qstring_print.h"

QT_BEGIN_NAMESPACE
QT_END_NAMESPACE

namespace zelvora::test {

class GlossaryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto prefs = std::make_unique<RecordingPreferences>();
        _prefs = prefs.get();
        Preferences::setInstance(std::move(prefs));
        // The edition switch is global, so it is reset on both sides of a test and one that turns
        // it on cannot affect the next.
        LifeEdition::setOn(false);
        settings = std::make_unique<AppSettings>();
    }
    void TearDown() override { LifeEdition::setOn(false); }

    RecordingPreferences& prefs() { return *_prefs; }
    // The marker tells a missing key from a stored empty text. It is not valid JSON, so
    // storedJson() gives a discarded value for a missing key instead of throwing.
    QString stored(const QString& key) { return prefs().getString(key).value_or(QStringLiteral("<absent>")); }
    nlohmann::ordered_json storedJson(const QString& key) {
        return nlohmann::ordered_json::parse(stored(key).toStdString(), nullptr, false);
    }
    // Marks every one-time domain step as done, so a load reads only what the test stored.
    void skipDomainSeeds() {
        for (const char* flag : {"wordlistSeedV1", "glren03", "wordlistSeedTavirRulesV2",
                                 "wordlistSeedTavirRulesV3b", "wordlistSeedTavirRulesV3c", "koGrammarSeedV1",
                                 "styleRenameJondV1", "krRulesSeedV1", "tobakRenameV1"})
            prefs().setBool(QString::fromLatin1(flag), true);
    }

    std::unique_ptr<AppSettings> settings;

  private:
    // Not owned: the store belongs to Preferences once installed. A test that installs another
    // store must not use prefs() afterwards.
    RecordingPreferences* _prefs = nullptr;
};

// Korean literals in tests are UTF-8.
inline QString u(const char* s) { return QString::fromUtf8(s); }

} // namespace zelvora::test
