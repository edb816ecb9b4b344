#pragma once

#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/ai/deep_seek_service.h"
#include "services/chat/ai_chat_service.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"

#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// A fresh workspace database, consent given, an English UI, the primary target on a stand-in with a
// key, no chat glossary, a short first-data limit and a chat service without sessions.
class ChatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        CredentialStore::instance().remove(QStringLiteral("aiExtraProviders"));
        CredentialStore::instance().remove(QStringLiteral("secondaryApiKey"));
        creds()->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-chat"));
        appSettings().load();
        appSettings().setDeepSeekApiUrl(server.url());
        appSettings().setDeepSeekModel(QStringLiteral("chat-model"));
        for (const QString& name : appSettings().activeDomainGlossaries())
            appSettings().setDomainActive(name, false);
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        db = openFreshSessionDatabase();
        service().resetForTests();
        // The program's own limit: a busy machine may take long for the first line. Tests of the
        // limit set a short one themselves.
        AiChatService::setFirstDataLimitForTests(std::nullopt);
    }
    void TearDown() override {
        service().stopGeneration();
        (void)QTest::qWaitFor([&] { return !service().isGenerating(); }, 15000);
        service().resetForTests();
        AiChatService::setFirstDataLimitForTests(std::nullopt);
        setSessionDatabase(nullptr);
        Preferences::setInstance(nullptr);
    }

    static FakeCredentialStore* creds() { return dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance()); }
    static AiChatService& service() { return AiChatService::instance(); }

    // A chat glossary of its own, the only one active.
    static void useChatGlossary(const QString& text) {
        const QString name = QStringLiteral("채팅 test");
        appSettings().setDomainGlossary(name, text);
        appSettings().setDomainActive(name, true);
    }

    std::shared_ptr<AiChatSession> newSession() { return awaitTask(service().createNewSession()); }

    // One turn to its end; the answer message.
    std::shared_ptr<AiChatMessage> ask(const QString& text, int ms = 10000) {
        awaitTask(service().sendMessage(text), ms);
        const auto session = service().activeSession();
        return session && !session->messages.isEmpty() ? session->messages.last() : nullptr;
    }

    QList<QVariantMap> rows(const QString& chatId) {
        return db->sql().query(QStringLiteral("SELECT role, content, is_error, created_at FROM ai_chat_messages WHERE "
                                              "chat_id = ? ORDER BY id"),
                               {chatId});
    }

    LocalAiServer server;
    std::shared_ptr<AppDatabase> db;
};

} // namespace zelvora::test
