#include "analysis_fixture.h"

#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/analysis/rev_engine_call.h"
#include "support/await_task.h"
#include "support/qstring_print.h"

#include <QFile>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;
using EngineRetry = AnalysisFixture;

RevPlan planWithCall(const Json& call) {
    RevPlan plan;
    Json doc = {{"format", "qrv_revision_rules"}, {"call", call}};
    plan.rules = RevRules(doc, QStringLiteral("external"), QStringLiteral("test"));
    plan.system = QStringLiteral("sys");
    return plan;
}

QString ask(const RevTarget& target, const RevPlan& plan, RevCallOptions options = {}) {
    const Json messages = Json::array({{{"role", "user"}, {"content", "q"}}});
    try {
        return awaitTask(revCallEngine(target, plan, messages, QStringLiteral("talk 1"), options), 15000);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

qint64 maxTokens(const LocalAiServer::Request& r) {
    return r.json().value(QStringLiteral("max_tokens")).toInteger();
}

RevTarget anthropicTarget(const LocalAiServer& server) {
    return {server.url(QStringLiteral("/v1/messages")), QStringLiteral("sk-ant-x"), QStringLiteral("claude-sonnet"), true};
}

TEST_F(EngineRetry, AnAnthropicCutIsRepeatedOnlyWithALargerLimit) {
    struct Case {
        const char* name;
        Json call;
        std::optional<int> maxArg;
        bool retryOnLength;
        QList<qint64> sent;
        const char* failure;
    };
    const QList<Case> cases = {
        {"no limit given: doubled once", Json::object(), std::nullopt, false, {16000, 32000}, "stop_reason max_tokens (32000)"},
        {"pack limit at the cap: never the same request again", {{"max_tokens", 64000}}, std::nullopt, false, {64000},
         "stop_reason max_tokens (64000)"},
        {"given, no retry asked", Json::object(), 8000, false, {8000}, "stop_reason max_tokens (8000)"},
        {"given, retry asked", Json::object(), 40000, true, {40000, 64000}, "stop_reason max_tokens (64000)"},
    };
    for (const Case& c : cases) {
        server.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::messages({QStringLiteral("cut")}, QStringLiteral("max_tokens")); };
        const qsizetype before = server.requests().size();
        RevCallOptions options;
        options.maxTokens = c.maxArg;
        options.retryOnLength = c.retryOnLength;
        EXPECT_EQ(ask(anthropicTarget(server), planWithCall(c.call), options), QString::fromUtf8(c.failure)) << c.name;
        QList<qint64> sent;
        for (qsizetype i = before; i < server.requests().size(); ++i)
            sent << maxTokens(server.requests()[i]);
        EXPECT_EQ(sent, c.sent) << c.name;
    }
}

TEST_F(EngineRetry, ARefusedEffortIsDroppedOnceAndOtherAnswersGiveShortMessages) {
    l10n().setLocaleByCode(QStringLiteral("en"));
    RevCallOptions effort;
    effort.effort = QStringLiteral("high");
    server.queue(LocalAiServer::effortRefused());
    server.queue(LocalAiServer::messages({QStringLiteral("fine")}));
    EXPECT_EQ(ask(anthropicTarget(server), planWithCall({}), effort), QStringLiteral("fine"));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].json().value(QStringLiteral("output_config")).toObject().value(QStringLiteral("effort")).toString(),
              QStringLiteral("high"));
    EXPECT_FALSE(server.requests()[1].json().contains(QStringLiteral("output_config")));
    server.queue(LocalAiServer::effortRefused());
    server.queue(LocalAiServer::effortRefused());
    EXPECT_TRUE(ask(anthropicTarget(server), planWithCall({}), effort).startsWith(QStringLiteral("HTTP 400: ")));

    struct Case {
        LocalAiServer::Reply reply;
        QString expected;
    };
    const QList<Case> cases = {
        {LocalAiServer::messages({QStringLiteral("no")}, QStringLiteral("refusal")), QStringLiteral("stop_reason refusal")},
        {LocalAiServer::messages({QStringLiteral("  ")}, QStringLiteral("end_turn")),
         QStringLiteral("빈 응답(text 블록 없음 · stop_reason end_turn)")},
        {{200, QByteArrayLiteral("<html>busy</html>"), QByteArrayLiteral("text/html")}, QStringLiteral("the answer is not readable JSON")},
        {{200, QByteArrayLiteral("{\"content\": [")}, QStringLiteral("the answer is not readable JSON")},
    };
    for (const Case& c : cases) {
        server.queue(c.reply);
        EXPECT_EQ(ask(anthropicTarget(server), planWithCall({})), c.expected);
    }
    // Nothing is counted for an answer that could not be read.
    EXPECT_EQ(revUsage().calls, 0);
}

TEST_F(EngineRetry, WithoutConsentNothingIsSent) {
    Preferences::instance().setBool(AiConsent::kPrefKey, false);
    EXPECT_EQ(ask(anthropicTarget(server), planWithCall({})), AiConsent::blockedMessage());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(EngineRetry, AHangEndsAtTheLimitAndARedirectNeverCarriesTheKeyElsewhere) {
    revSetTimeoutForTests(std::chrono::seconds(1));
    LocalAiServer::Reply late = LocalAiServer::messages({QStringLiteral("late")});
    late.delayMs = 4000;
    server.queue(late);
    EXPECT_EQ(ask(anthropicTarget(server), planWithCall({})), QStringLiteral("timeout 1s"));
    revSetTimeoutForTests(std::chrono::seconds(10));

    LocalAiServer other;
    server.queue(LocalAiServer::redirectTo(other.url(QStringLiteral("/v1/messages"))));
    EXPECT_NE(ask(anthropicTarget(server), planWithCall({})), QStringLiteral("fine"));
    EXPECT_TRUE(other.requests().isEmpty());
    // A key with a control character is refused before anything leaves.
    const qsizetype before = server.requests().size();
    RevTarget bad = anthropicTarget(server);
    bad.key = QStringLiteral("sk\r\nX-Evil: 1");
    EXPECT_FALSE(ask(bad, planWithCall({})).isEmpty());
    EXPECT_EQ(server.requests().size(), before);
}

} // namespace
} // namespace zelvora::test
