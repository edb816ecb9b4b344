#include "analysis_fixture.h"

#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/analysis/rev_engine_call.h"

#include <QJsonArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace zelvora::test {
namespace {

using EngineCall = AnalysisFixture;

LocalAiServer::Reply finish(const QString& content, const QString& reason) {
    const QJsonObject message{{QStringLiteral("content"), content}};
    const QJsonObject choice{{QStringLiteral("message"), message}, {QStringLiteral("finish_reason"), reason}};
    return {200, QJsonDocument(QJsonObject{{QStringLiteral("choices"), QJsonArray{choice}}}).toJson(QJsonDocument::Compact)};
}

nlohmann::ordered_json oneMessage() {
    return nlohmann::ordered_json::array({{{"role", "user"}, {"content", "hi"}}});
}

struct Outcome {
    QString text;
    bool done = false;
};

QCoro::Task<> run(RevTarget target, RevCallOptions options, std::shared_ptr<Outcome> out) {
    try {
        RevPlan plan;
        plan.rules = revisionRules().ensure();
        plan.system = QStringLiteral("sys");
        QCoro::Task<QString> answer = revCallEngine(target, plan, oneMessage(), QStringLiteral("talk 1"), options);
        out->text = co_await answer;
    } catch (const std::exception& e) {
        out->text = QString::fromUtf8(e.what());
    }
    out->done = true;
}

// The answer, or the failure's text.
QString call(const RevTarget& target, RevCallOptions options = {}) {
    auto out = std::make_shared<Outcome>();
    auto task = run(target, options, out);
    EXPECT_TRUE(QTest::qWaitFor([&] { return out->done; }, 15000));
    return out->text;
}

int maxTokensOf(const LocalAiServer::Request& r, const char* field = "max_tokens") {
    return QJsonDocument::fromJson(r.body).object().value(QString::fromLatin1(field)).toInt();
}

TEST_F(EngineCall, ACutAnswerIsAskedOnceMoreWithMoreTokens) {
    const RevTarget target{server.url(), QStringLiteral("k"), QStringLiteral("m"), false};
    server.queue(finish(QStringLiteral("part"), QStringLiteral("length")));
    server.queue(finish(QStringLiteral("part"), QStringLiteral("length")));
    EXPECT_EQ(call(target), QStringLiteral("finish_reason length (64000)"));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(maxTokensOf(server.requests()[0]), 16000);
    EXPECT_EQ(maxTokensOf(server.requests()[1]), 64000);

    RevCallOptions explicitMax;
    explicitMax.maxTokens = 8000;
    server.queue(finish(QStringLiteral("part"), QStringLiteral("length")));
    EXPECT_EQ(call(target, explicitMax), QStringLiteral("finish_reason length (8000)"));
    explicitMax.retryOnLength = true;
    server.queue(finish(QStringLiteral("part"), QStringLiteral("length")));
    server.queue(finish(QStringLiteral("whole"), QStringLiteral("stop")));
    EXPECT_EQ(call(target, explicitMax), QStringLiteral("whole"));
    EXPECT_EQ(maxTokensOf(server.requests().last()), 16000);
}

TEST_F(EngineCall, AnUnsupportedParameterIsRenamedOnceThenReported) {
    const RevTarget target{server.url(), QStringLiteral("k"), QStringLiteral("m"), false};
    const QByteArray refusal =
        "{\"error\":{\"message\":\"Unsupported parameter: 'max_tokens' is not supported with this model. Use "
        "'max_completion_tokens' instead.\"}}";
    server.queue({400, refusal});
    server.queue(finish(QStringLiteral("done"), QStringLiteral("stop")));
    EXPECT_EQ(call(target), QStringLiteral("done"));
    ASSERT_EQ(server.requests().size(), 2);
    const QJsonObject second = QJsonDocument::fromJson(server.requests()[1].body).object();
    EXPECT_FALSE(second.contains(QStringLiteral("max_tokens")));
    EXPECT_EQ(second.value(QStringLiteral("max_completion_tokens")).toInt(), 16000);
    // The renamed field goes where the old one was dropped: after the model, before the messages.
    const QByteArray raw = server.requests()[1].body;
    EXPECT_GT(raw.indexOf("\"max_completion_tokens\""), raw.indexOf("\"model\""));
    EXPECT_LT(raw.indexOf("\"max_completion_tokens\""), raw.indexOf("\"messages\""));

    server.queue({400, refusal});
    server.queue({400, refusal});
    EXPECT_TRUE(call(target).startsWith(QStringLiteral("HTTP 400: ")));
    EXPECT_EQ(server.requests().size(), 4);
}

TEST_F(EngineCall, RefusedKeysAndOtherStatusesGiveShortMessages) {
    l10n().setLocaleByCode(QStringLiteral("en"));
    const RevTarget target{server.url(), QStringLiteral("k"), QStringLiteral("m"), false};
    server.queue({401, QByteArrayLiteral("no")});
    EXPECT_EQ(call(target), QStringLiteral("Authentication failed (401) — missing key or not a key for this provider "
                                           "(Settings › EI)"));
    server.queue({403, QByteArrayLiteral("no")});
    EXPECT_EQ(call(RevTarget{server.url(), QStringLiteral("sk-ant-123"), QStringLiteral("m"), false}),
              QStringLiteral("Authentication failed (403) — a Anthropic key was sent to 127.0.0.1. Fix the URL or key in "
                             "Settings › EI"));
    EXPECT_EQ(revKeyMismatch(QStringLiteral("https://api.anthropic.com/v1/messages"), QStringLiteral("sk-ant-1")),
              std::nullopt);
    EXPECT_EQ(revKeyMismatch(QStringLiteral("https://api.openai.com/v1"), QStringLiteral("sk-plain")), std::nullopt);
    EXPECT_EQ(revKeyMismatch(QStringLiteral("https://api.openai.com/v1"), QStringLiteral(" AIzaXY")), QStringLiteral("Google"));
    server.queue({503, QByteArray(300, 'x')});
    EXPECT_EQ(call(target), QStringLiteral("HTTP 503: ") + QString(200, u'x'));
    // A key never goes to a plain-http host other than this computer.
    const QString refused = call(RevTarget{QStringLiteral("http://example.org/v1"), QStringLiteral("k"), QStringLiteral("m")});
    EXPECT_FALSE(refused.isEmpty());
    EXPECT_EQ(server.requests().size(), 3);
}

TEST_F(EngineCall, TheAnthropicFormatSendsTheKeyHeaderAndJoinsTheTextBlocks) {
    const QString url = server.url().replace(QStringLiteral("/v1/chat/completions"), QStringLiteral("/v1/messages"));
    const RevTarget target{url, QStringLiteral("sk-ant"), QStringLiteral("claude-sonnet"), true};
    const QJsonObject answer{
        {QStringLiteral("content"),
         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), QStringLiteral("가")}},
                    QJsonObject{{QStringLiteral("type"), QStringLiteral("tool_use")}},
                    QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), QStringLiteral("나")}}}},
        {QStringLiteral("stop_reason"), QStringLiteral("end_turn")},
        {QStringLiteral("usage"), QJsonObject{{QStringLiteral("input_tokens"), 1000000}, {QStringLiteral("output_tokens"), 0}}}};
    server.queue({200, QJsonDocument(answer).toJson(QJsonDocument::Compact)});
    EXPECT_EQ(call(target), QStringLiteral("가나"));
    const LocalAiServer::Request& r = server.requests().first();
    EXPECT_EQ(r.headers.value("x-api-key"), QByteArrayLiteral("sk-ant"));
    EXPECT_EQ(r.headers.value("anthropic-version"), QByteArrayLiteral("2023-06-01"));
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    EXPECT_EQ(body.value(QStringLiteral("system")).toArray().first().toObject().value(QStringLiteral("text")).toString(),
              QStringLiteral("sys"));
    EXPECT_FALSE(body.contains(QStringLiteral("output_config")));
    // Sonnet input costs 2 US$ per million tokens; the log gets its line.
    EXPECT_DOUBLE_EQ(revUsage().usd, 2.0);
    QFile log(revDataDir() + QStringLiteral("/revision_usage.csv"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("time,model,cell,")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",claude-sonnet,\"talk 1\",1000000,0,0,0,end_turn,2.0000"))) << lines[1].toStdString();
}

} // namespace
} // namespace zelvora::test
