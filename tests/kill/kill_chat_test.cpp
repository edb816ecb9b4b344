/*
 * Runs a chat session with two questions under the kill harness and checks the stored rows.
 * `prepare` makes the workspace, a marker chat and the consent preference, `write` creates a
 * session and sends the turns to a local server, and `verify` relates the row counts to the steps
 * reported. Each step is reported only after its call has been awaited, so a reported step is a
 * promise that its rows are stored.
 */
#include "support/kill_harness.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/ai/deep_seek_service.h"
#include "services/chat/ai_chat_service.h"
#include "services/settings/app_settings.h"
#include "services/workspace/database_workspace_service.h"
#include "support/await_task.h"
#include "support/local_ai_server.h"

#include <QDir>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

QString chatWorkspaceFolder() {
    return QDir(StandardFolders::documents()).filePath(QStringLiteral("chat"));
}

qint64 chatCount(const QString& sql) {
    return database().sql().scalar(sql).toLongLong();
}

// A session and two turns against a stand-in in the same process: each reported step's rows are
// there, and every row there is whole.
TEST(KilledWrite, ChatTurns) {
    Scenario s;
    s.name = QStringLiteral("chat");
    s.prepare = [] {
        startApp();
        auto& ws = DatabaseWorkspaceService::instance();
        QDir().mkpath(chatWorkspaceFolder());
        ws.openWorkspace(ws.createWorkspace(QStringLiteral("chat"), chatWorkspaceFolder(), false).id());
        // The tables must exist before the marker row can be inserted by plain SQL.
        awaitTask(aiChatService().ensureTables());
        database().sql().exec(QStringLiteral("INSERT INTO ai_chats (id, title) VALUES ('1', 'marker')"));
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("chat"));
        LocalAiServer server;
        // One fixed answer to requests lets `verify` recognise a whole answer by comparing its
        // content.
        server.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::chat(QStringLiteral("kill answer")); };
        // The address comes from the running server, so it is set in each write phase after the
        // server is built and before the first message.
        appSettings().setDeepSeekApiUrl(server.url());
        appSettings().setDeepSeekApiKey(QStringLiteral("sk-kill"));
        awaitTask(aiChatService().createNewSession());
        reportStep(QStringLiteral("session"));
        for (int i = 1; i <= 2; ++i) {
            awaitTask(aiChatService().sendMessage(QStringLiteral("question %1").arg(i)), 20000);
            reportStep(QStringLiteral("turn%1").arg(i));
        }
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("chat"));
        EXPECT_EQ(chatCount(QStringLiteral("SELECT COUNT(*) FROM ai_chats WHERE id = '1' AND title = 'marker'")), 1);
        // The marker chat plus the new session make two; without the reported step the new one may
        // or may not be there.
        const qint64 chats = chatCount(QStringLiteral("SELECT COUNT(*) FROM ai_chats"));
        if (o.reported(QStringLiteral("session"))) {
            EXPECT_EQ(chats, 2);
        }
        EXPECT_LE(chats, 2);
        const qint64 questions = chatCount(QStringLiteral("SELECT COUNT(*) FROM ai_chat_messages WHERE role = 'user'"));
        const qint64 answers = chatCount(QStringLiteral("SELECT COUNT(*) FROM ai_chat_messages WHERE role = 'assistant' "
                                                        "AND content = 'kill answer' AND is_error = 0"));
        // A message with another role, a cut answer or an error flag falls into neither count and
        // breaks this sum.
        EXPECT_EQ(chatCount(QStringLiteral("SELECT COUNT(*) FROM ai_chat_messages")), questions + answers);
        // `done` ends as the highest reported turn. With only turn1 reported it is 1: at least one
        // answer must be stored, and at most two questions, since the second turn may have been
        // under way.
        int done = 0;
        for (int i = 1; i <= 2; ++i)
            if (o.reported(QStringLiteral("turn%1").arg(i))) done = i;
        EXPECT_GE(answers, done);
        EXPECT_LE(questions, done + 1);
        // A question may wait without its answer, but an answer without its question is not
        // allowed.
        EXPECT_LE(answers, questions);
        if (o.completed) {
            EXPECT_EQ(questions, 2);
            EXPECT_EQ(answers, 2);
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
