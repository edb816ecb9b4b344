#pragma once

#include "db/outside_database.h"
#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "services/ai/ai_http.h"
#include "services/ai/usage/ai_price.h"
#include "services/ai/deep_seek_service.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/ai/tr_engine.h"
#include "services/ai/usage/translation_usage_log.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "support/qstring_print.h"
#include "util/iso_time.h"
#include "util/json_text.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// Fresh preferences with consent given, an English UI, the primary provider on a stand-in with a
// key, short waits, no engine override and a rules store loaded from the built-in pack.
class AiRoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        for (const QString& name : {RevisionRulesStore::kAnthropicKeyName, QStringLiteral("aiExtraProviders"),
                                    QStringLiteral("secondaryApiKey")})
            CredentialStore::instance().remove(name);
        creds()->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-primary"));
        appSettings().load();
        appSettings().setDeepSeekApiUrl(server.url());
        appSettings().setDeepSeekModel(QStringLiteral("primary-model"));
        using std::chrono::milliseconds;
        DeepSeekService::instance().setRetryTimingForTests({milliseconds(5000), milliseconds(40), milliseconds(80)});
        setTrEngineTimeoutForTests(milliseconds(5000));
        AiEndpoints::setAnthropicMessagesForTests(server.url(QStringLiteral("/v1/messages")));
        l10n().setLocaleByCode(QStringLiteral("en"));
        trEngine() = TrEngineState();
        DeepSeekService::instance().clearBatchSnapshot();
        QDir(revisionRules().dataDir() + QStringLiteral("/revision_rules")).removeRecursively();
        QFile::remove(TranslationUsageLog::path());
        revisionRules().load();
    }
    void TearDown() override {
        DeepSeekService::instance().setRetryTimingForTests({});
        setTrEngineTimeoutForTests(std::nullopt);
        AiEndpoints::setAnthropicMessagesForTests(QString());
        setAiClockForTests({});
        Preferences::setInstance(nullptr);
    }

    static FakeCredentialStore* creds() { return dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance()); }

    // Runs a request to its end; its error message, or the answer prefixed with "ok:".
    template <typename T> static QString outcome(QCoro::Task<T>&& task) {
        try {
            return QStringLiteral("ok:") + awaitTask(std::move(task), 20000);
        } catch (const StateError& e) {
            return e.message();
        }
    }

    // Chooses the first-pass engine.
    static void useEngine(const QString& engine, const QString& model = QString()) {
        Preferences::instance().setString(QStringLiteral("tr_engine"), engine);
        Preferences::instance().setString(QStringLiteral("tr_engine_model"), model);
        trEngine() = TrEngineState();
    }

    // Writes a user profile list as the profile editor would leave it.
    static void setUserProfiles(const QString& json) {
        Preferences::instance().setString(RevisionRulesStore::kUserProfilesPref, json);
        revisionRules().load();
    }

    static nlohmann::ordered_json jsonOf(const LocalAiServer::Request& r) { return JsonText::parse(QString::fromUtf8(r.body)); }

    static QStringList usageLines() {
        QFile f(TranslationUsageLog::path());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    LocalAiServer server;
};

} // namespace zelvora::test
