#include "ai_road_fixture.h"

#include "services/ai/usage/usage_log.h"
#include "support/relay_stand_in.h"
#include "support/refused_port.h"

#include <QTemporaryDir>

namespace zelvora::test {
namespace {

using Reply = LocalAiServer::Reply;

class RequestCoreTest : public AiRoadTest {
  protected:
    DeepSeekService& ai() { return DeepSeekService::instance(); }
    QString systemOf(int i) const { return LocalAiServer::messageContent(server.requests().at(i), 0); }
};

TEST_F(RequestCoreTest, RateLimitThenServerErrorsAreTriedThreeTimesWithGrowingWaits) {
    server.queue({LocalAiServer::rateLimited(1), LocalAiServer::status(503, "busy one"), LocalAiServer::status(503, "busy two")});
    EXPECT_EQ(outcome(ai()._chat(QStringLiteral("s"), QStringLiteral("u"))),
              QStringLiteral("The EI server answered with an error (HTTP 503): busy two"));
    ASSERT_EQ(server.requests().size(), 3);
    const qint64 firstGap = server.requests()[1].arrivedMs - server.requests()[0].arrivedMs;
    const qint64 secondGap = server.requests()[2].arrivedMs - server.requests()[1].arrivedMs;
    // The shortened waits are 40 ms and 80 ms; the stand-in records when each attempt arrived.
    EXPECT_GE(firstGap, 40);
    EXPECT_GE(secondGap, 80);
}

TEST_F(RequestCoreTest, OtherStatusesAreNotRetriedAndBodiesAreCut) {
    struct Case {
        Reply reply;
        QString message;
    };
    const Case cases[] = {
        {LocalAiServer::status(404, "no such model"), QStringLiteral("The EI server answered with an error (HTTP 404): no such model")},
        {LocalAiServer::status(401, QByteArray(300, 'a')), QStringLiteral("The EI server answered with an error (HTTP 401): ") + QString(300, u'a')},
        {LocalAiServer::status(400, QByteArray(301, 'b')), QStringLiteral("The EI server answered with an error (HTTP 400): ") + QString(300, u'b') + QChar(0x2026)},
    };
    for (const Case& c : cases) {
        const qsizetype before = server.requests().size();
        server.queue(c.reply);
        EXPECT_EQ(outcome(ai()._chat(QStringLiteral("s"), QStringLiteral("u"))), c.message);
        EXPECT_EQ(server.requests().size() - before, 1);
    }
}

TEST_F(RequestCoreTest, BrokenAnswersFailClearlyAndAreRetriedOnlyWhenTransportFailed) {
    struct Case {
        Reply reply;
        int attempts;
        const char* starts;
    };
    Reply late = LocalAiServer::chat(QStringLiteral("late"));
    late.delayMs = 3000;
    Reply cut = LocalAiServer::chat(QStringLiteral("cut off answer"));
    cut.cutAfter = 10;
    Reply closed;
    closed.closeWithoutAnswer = true;
    Reply huge = LocalAiServer::status(200, QByteArray(AiHttp::kMaxBodyBytes + 10, ' '));
    const Case cases[] = {
        {LocalAiServer::status(200, "not json"), 1, "DeepSeek response is not JSON"},
        {LocalAiServer::status(200, R"({"choices":[]})"), 1, "DeepSeek response is empty."},
        {LocalAiServer::status(200, R"({"choices":"x"})"), 1, "DeepSeek response is empty."},
        {LocalAiServer::status(200, R"({"choices":[{"message":"x"}]})"), 1, "DeepSeek response format is invalid."},
        {LocalAiServer::status(200, R"({"choices":[{"message":{"content":{"a":1}}}]})"), 1, "Could not read DeepSeek response body."},
        {cut, 3, ""},
        {closed, 3, ""},
        {huge, 3, nullptr},
    };
    for (const Case& c : cases) {
        const qsizetype before = server.requests().size();
        // Every attempt gets the same broken answer.
        server.fallback = [reply = c.reply](const LocalAiServer::Request&) { return reply; };
        const QString got = outcome(ai()._chat(QStringLiteral("s"), QStringLiteral("u")));
        EXPECT_FALSE(got.startsWith(QLatin1String("ok:"))) << got.toStdString();
        if (c.starts)
            EXPECT_TRUE(got.startsWith(QString::fromUtf8(c.starts))) << got.toStdString();
        else
            EXPECT_EQ(got, l10n().tr(QStringLiteral("aiAnswerTooLarge")));
        // Qt itself sends a request again once when the peer closed before answering.
        if (c.attempts == 1)
            EXPECT_EQ(server.requests().size() - before, 1) << got.toStdString();
        else
            EXPECT_GE(server.requests().size() - before, c.attempts) << got.toStdString();
    }
    server.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::chat(QStringLiteral("fallback answer")); };
    DeepSeekService::instance().setRetryTimingForTests({std::chrono::milliseconds(200), std::chrono::milliseconds(10),
                                                         std::chrono::milliseconds(10)});
    const qsizetype before = server.requests().size();
    server.queue({late, late, late});
    EXPECT_EQ(outcome(ai()._chat(QStringLiteral("s"), QStringLiteral("u"))),
              l10n().tE(QStringLiteral("The AI request got no answer in time.")));
    EXPECT_EQ(server.requests().size() - before, 3);
}

TEST_F(RequestCoreTest, ARedirectToAnotherOriginIsRefusedOnceAndNotRetried) {
    LocalAiServer other;
    server.fallback = [&other](const LocalAiServer::Request&) { return LocalAiServer::redirectTo(other.url()); };
    const QString got = outcome(ai()._chat(QStringLiteral("s"), QStringLiteral("u")));
    EXPECT_FALSE(got.startsWith(QLatin1String("ok:"))) << got.toStdString();
    EXPECT_EQ(server.requests().size(), 1) << "asking again changes nothing: " << got.toStdString();
    EXPECT_TRUE(other.requests().isEmpty()) << "the key never follows to another origin";
}

TEST_F(RequestCoreTest, AHugeErrorPageBecomesOneShortPlainLine) {
    QByteArray page = "<html>\n<head><title>500</title></head>\n<body>\t<h1>Internal\r\nError</h1>";
    while (page.size() < 5 * 1024 * 1024) page += "<p>filler line of the error page</p>\n";
    server.fallback = [page](const LocalAiServer::Request&) { return LocalAiServer::status(500, page, "text/html"); };
    const QString got = outcome(ai()._chat(QStringLiteral("s"), QStringLiteral("u")));
    const QString start = QStringLiteral("The EI server answered with an error (HTTP 500): <html> <head><title>500</title></head> <body> <h1>Internal Error</h1>");
    EXPECT_TRUE(got.startsWith(start)) << got.left(200).toStdString();
    EXPECT_LE(got.size(), start.size() + AiHttp::kErrorBodyChars);
    EXPECT_TRUE(got.endsWith(QChar(0x2026)));
}

TEST_F(RequestCoreTest, ContentPartsAndCacheFormsAreRead) {
    const QJsonArray parts{QJsonObject{{QStringLiteral("text"), QStringLiteral(" one")}}, QJsonObject{},
                           QJsonObject{{QStringLiteral("text"), QStringLiteral("three ")}}};
    server.queue(LocalAiServer::chat(parts, QStringLiteral("stop"),
                                     QJsonObject{{QStringLiteral("prompt_tokens"), 40}, {QStringLiteral("completion_tokens"), 7},
                                                 {QStringLiteral("prompt_tokens_details"), QJsonObject{{QStringLiteral("cached_tokens"), 12}}}}));
    const UsageLog::Bucket before = UsageLog::instance().totalQuick();
    EXPECT_EQ(outcome(ai()._chat(QStringLiteral("s"), QStringLiteral("user"))), QStringLiteral("ok:one\n\nthree"));
    const UsageLog::Bucket after = UsageLog::instance().totalQuick();
    EXPECT_EQ(after[0] - before[0], 40);
    EXPECT_EQ(after[1] - before[1], 7);
    ASSERT_GE(after.size(), 6);
    EXPECT_EQ(after[5] - before.value(5), 12);
}

TEST_F(RequestCoreTest, CharsetOfTheAnswerIsHonouredInErrors) {
    Reply latin = LocalAiServer::status(404, QByteArray("caf\xe9"), "text/plain; charset=ISO-8859-1");
    server.queue(latin);
    EXPECT_EQ(outcome(ai()._chat(QStringLiteral("s"), QStringLiteral("u"))), QStringLiteral("The EI server answered with an error (HTTP 404): café"));
}

TEST_F(RequestCoreTest, BlankKeyAndForbiddenEndpointSendNothing) {
    appSettings().setDeepSeekApiKey(QStringLiteral("   "));
    EXPECT_EQ(outcome(ai()._chat(QStringLiteral("s"), QStringLiteral("u"))),
              l10n().tr(QStringLiteral("aiChatNoProvider")));
    Preferences::instance().setString(QStringLiteral("deepSeekApiUrl"), QStringLiteral("http://example.com/v1"));
    creds()->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-x"));
    appSettings().load();
    EXPECT_EQ(outcome(ai()._chat(QStringLiteral("s"), QStringLiteral("u"))), l10n().tr(QStringLiteral("aiEndpointNotAllowed")));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(RequestCoreTest, OverrideAnswersWithoutAPrimaryKey) {
    appSettings().setDeepSeekApiKey(QString());
    creds()->seed(RevisionRulesStore::kAnthropicKeyName, QStringLiteral("sk-ant-rev"));
    useEngine(QStringLiteral("anthropic"));
    server.queue(LocalAiServer::messages({QStringLiteral("번역")}));
    EXPECT_EQ(outcome(ai().translateToLanguage(QStringLiteral("Light"), QStringLiteral("Korean"))), QStringLiteral("ok:번역"));
    EXPECT_EQ(server.requests().first().path, "/v1/messages");
}

TEST_F(RequestCoreTest, FixedPromptOperationsSendTheirTexts) {
    AppSettings& s = appSettings();
    struct Case {
        std::function<QCoro::Task<QString>()> run;
        QString system;
    };
    const QList<Case> cases{
        {[this] { return ai().refineKoreanText(QStringLiteral("글")); },
         QStringLiteral("Rewrite in the most refined, proper Korean word order.")},
        {[this] { return ai().translateMail(QStringLiteral("Hi"), std::nullopt, QStringLiteral("Korean")); },
         QStringLiteral("You are a professional translator of e-mail. Translate the user text from the source language "
                        "(detect it automatically) into Korean. Keep the greeting, line breaks, lists, names, e-mail "
                        "addresses, numbers and signatures in place. Output ONLY the translation — no explanation, no "
                        "quotes, no preamble.")},
        {[this] { return ai().translateMail(QStringLiteral("Hi"), QStringLiteral("English"), QStringLiteral("Korean")); },
         QStringLiteral("You are a professional translator of e-mail. Translate the user text from English into Korean. "
                        "Keep the greeting, line breaks, lists, names, e-mail addresses, numbers and signatures in place. "
                        "Output ONLY the translation — no explanation, no quotes, no preamble.")},
        {[this] { return ai().proofreadAuto(QStringLiteral("teh")); },
         QStringLiteral("Detect the language of the user text and proofread it IN THAT SAME LANGUAGE: fix spelling, spacing, "
                        "grammar and awkward phrasing while keeping the meaning, tone, line breaks, names and signatures. "
                        "Never translate. Output ONLY the corrected text — no explanation, no commentary.")},
        {[this] { return ai().translateKoreanToEnglish(QStringLiteral("빛")); },
         QStringLiteral("You are a professional translator. Translate the following Korean text to natural, fluent English. "
                        "Output only the English translation — no explanations, no quotes, no preamble.")},
    };
    for (int i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(outcome(cases[i].run()), QStringLiteral("ok:fallback answer"));
        EXPECT_EQ(systemOf(i), cases[i].system);
        EXPECT_EQ(jsonOf(server.requests().at(i))["temperature"], 0.2);
    }
    s.setDomainGlossary(QStringLiteral("kg"), QStringLiteral("빛 = Light"));
    s.setDomainGlossaryLangs(QStringLiteral("kg"), QStringLiteral("ko"), QStringLiteral("en"));
    s.setDomainGlossaryFeature(QStringLiteral("kg"), QStringLiteral("translate"), true);
    const QString glossary = s.domainGlossaryForFeature(QStringLiteral("translate"), QStringLiteral("ko"), QStringLiteral("en")).trimmed();
    ASSERT_FALSE(glossary.isEmpty());
    EXPECT_EQ(outcome(ai().translateKoreanToEnglish(QStringLiteral("빛"))), QStringLiteral("ok:fallback answer"));
    EXPECT_EQ(systemOf(int(cases.size())),
              cases.last().system +
                  QStringLiteral("\n\n[Glossary — render each listed Korean term exactly as the specified English; do not deviate]\n") +
                  glossary);
}

TEST_F(RequestCoreTest, CurrentLanguageAndBatchSnapshot) {
    l10n().setLocaleByCode(QStringLiteral("ja"));
    EXPECT_EQ(DeepSeekService::_currentLang(), QStringLiteral("ja"));
    ai().setBatchSnapshot(QStringLiteral("a\nb\n"), QStringLiteral("ja"));
    EXPECT_EQ(ai().batchSnapshot().targetLang, std::optional(QStringLiteral("ja")));
    ai().clearBatchSnapshot();
    EXPECT_FALSE(ai().batchSnapshot().texts.has_value());
    EXPECT_FALSE(ai().batchSnapshot().targetLang.has_value());
}

TEST_F(RequestCoreTest, HttpsProviderAnswersOnlyWithATrustedCertificate) {
    QTemporaryDir dir;
    QString why;
    const std::optional<LoopbackTls> tls = makeLoopbackTls(dir.path(), &why);
    if (!tls) GTEST_SKIP() << why.toStdString();
    LocalAiServer secure(tls->server);
    appSettings().setDeepSeekApiUrl(secure.url());
    ASSERT_TRUE(secure.url().startsWith(QLatin1String("https://")));
    secure.queue(LocalAiServer::chat(QStringLiteral("secret answer")));
    AiHttp::setExtraTrustForTests(tls->trust);
    EXPECT_EQ(outcome(ai()._chat(QStringLiteral("s"), QStringLiteral("u"))), QStringLiteral("ok:secret answer"));
    AiHttp::setExtraTrustForTests({});
    // Unknown to the system: every attempt fails with the TLS error, and no answer is read.
    const QString refused = outcome(ai()._chat(QStringLiteral("s"), QStringLiteral("u")));
    EXPECT_FALSE(refused.startsWith(QLatin1String("ok:")));
    EXPECT_TRUE(refused.contains(QLatin1String("SSL"), Qt::CaseInsensitive) ||
                refused.contains(QLatin1String("certificate"), Qt::CaseInsensitive))
        << refused.toStdString();
    EXPECT_EQ(secure.requests().size(), 1);
}

TEST_F(RequestCoreTest, TransportFailuresAreToldInTheUserLanguageWithQtsWordsAsDetail) {
    DeepSeekService::instance().setRetryTimingForTests({std::chrono::milliseconds(1000), std::chrono::milliseconds(1),
                                                         std::chrono::milliseconds(1)});
    const RefusedPort refused;
    const quint16 freePort = refused.port();
    ASSERT_NE(freePort, 0);
    appSettings().setDeepSeekApiUrl(QStringLiteral("http://127.0.0.1:%1").arg(freePort));
    for (const char* lang : {"ko", "en"}) {
        l10n().setLocaleByCode(QString::fromLatin1(lang));
        const QString got = outcome(ai()._chat(QStringLiteral("s"), QStringLiteral("u")));
        const QString expected = l10n().tr(QStringLiteral("netErrRefused"));
        const QString lead = expected.left(expected.indexOf(u'{'));
        EXPECT_TRUE(got.startsWith(lead)) << lang << ": " << got.toStdString();
        EXPECT_TRUE(got.contains(QLatin1String("refused"), Qt::CaseInsensitive)) << got.toStdString();
    }
    EXPECT_NE(l10n().trFor(QStringLiteral("ko"), QStringLiteral("netErrRefused")),
              l10n().trFor(QStringLiteral("en"), QStringLiteral("netErrRefused")));
}

} // namespace
} // namespace zelvora::test
