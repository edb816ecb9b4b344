/*
 * Drives DeepSeekService::translateToLanguage against a LocalAiServer that replays scripted HTTP
 * replies, then checks both what was sent and what came back. A test queues replies, calls
 * translate() or errorOf(), and afterwards reads the server's recorded requests. An answer comes
 * back as the returned string and a failure as a StateError, whose message is the text compared.
 * Settings, locale, consent and retry timing belong to shared singletons, so a test sets the ones
 * it depends on before it sends anything.
 */
#include "ui_translation_fixture.h"

#include "services/ai/usage/usage_log.h"
#include "support/await_task.h"
#include "support/refused_port.h"
#include "util/state_error.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using Reply = LocalAiServer::Reply;
using std::chrono::milliseconds;

const QString kPassage = QStringLiteral("Light and peace");

class DeepSeekServiceTest : public UiTranslationTest {
  protected:
    // Blocks until the task ends. A StateError from the service passes through to the caller, so a
    // test that expects a failure catches it or goes through errorOf().
    QString translate(const QString& text = kPassage, const QString& language = QStringLiteral("Japanese")) {
        return awaitTask(DeepSeekService::instance().translateToLanguage(text, language), 15000);
    }
    // The error's message, or "<no error>" when the request succeeded.
    QString errorOf(const QString& text = kPassage) {
        // Only StateError becomes text; another exception type escapes and fails the test.
        try {
            translate(text);
        } catch (const StateError& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    }
};

// Plain text lets the body appear unchanged in the error message, as in "(HTTP 503): busy two".
Reply reply(int status, const char* body) {
    return Reply{status, QByteArray(body), QByteArrayLiteral("text/plain")};
}

TEST_F(DeepSeekServiceTest, SendsTheTranslationPromptAsAnOrderedBodyWithTheTrimmedKey) {
    // The blanks and line feed around the answer must be gone from the returned text.
    server.queue(LocalAiServer::chat(QStringLiteral("  光と平和\n")));
    EXPECT_EQ(translate(), QStringLiteral("光と平和"));

    ASSERT_EQ(server.requests().size(), 1);
    const LocalAiServer::Request& r = server.requests().first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/v1/chat/completions");
    // An exact match, so white space left around the key would fail here.
    EXPECT_EQ(r.headers.value("authorization"), "Bearer sk-test");
    EXPECT_EQ(r.headers.value("content-type"), "application/json");
    // Member order and the prompt texts are fixed.
    const QByteArray want =
        R"({"model":"test-model","temperature":0.2,"messages":[{"role":"system","content":"You are a )"
        R"(professional translator.\n\nTask: Translate the passage into natural, accurate Japanese, )"
        R"(preserving the original tone and style. Output ONLY the result in Japanese — do NOT include )"
        R"(explanations, source text, or notes."},{"role":"user","content":"Light and peace"}]})";
    // Compares the text instead of parsed JSON, because parsing would hide the member order.
    // QJsonObject keeps its keys sorted, so a body built from one would start with "messages" and
    // not with "model".
    EXPECT_EQ(QString::fromUtf8(r.body), QString::fromUtf8(want));
}

TEST_F(DeepSeekServiceTest, RetriesOnlyRateLimitsAndServerErrors) {
    // `result` holds either the answer or the error message, since both end up in `got`;
    // `requests` counts attempts, the first one included.
    struct Case {
        const char* name;
        QList<Reply> replies;
        int requests;
        QString result;
    };
    // Three attempts are the limit: 429, 503, 503 uses them up and the last body, "busy two", is
    // reported. 499 is the status just below the retried 5xx range.
    const Case cases[] = {
        {"429 then two 503: the last error",
         {reply(429, "slow down"), reply(503, "busy one"), reply(503, "busy two")},
         3,
         QStringLiteral("The EI server answered with an error (HTTP 503): busy two")},
        {"503 then an answer", {reply(503, "busy"), LocalAiServer::chat(QStringLiteral("ok"))}, 2, QStringLiteral("ok")},
        {"two 500 then an answer",
         {reply(500, "x"), reply(502, "y"), LocalAiServer::chat(QStringLiteral("third time"))},
         3,
         QStringLiteral("third time")},
        {"404 is not retried", {reply(404, "not here")}, 1, QStringLiteral("The EI server answered with an error (HTTP 404): not here")},
        {"401 is not retried", {reply(401, "bad key")}, 1, QStringLiteral("The EI server answered with an error (HTTP 401): bad key")},
        {"499 is not retried", {reply(499, "odd")}, 1, QStringLiteral("The EI server answered with an error (HTTP 499): odd")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server, so its request count starts at zero and no reply is left
        // over from the case before. The URL has to be set again because the port differs.
        LocalAiServer local;
        appSettings().setDeepSeekApiUrl(local.url());
        for (const Reply& r : c.replies)
            local.queue(r);
        // Reached only when more attempts are made than replies were queued. A retry after 404,
        // for example, would succeed with this text and fail the comparison with the expected
        // error.
        local.fallback = [](const LocalAiServer::Request&) { return reply(200, "unexpected extra attempt"); };
        QString got;
        try {
            got = translate();
        } catch (const StateError& e) {
            got = e.message();
        }
        EXPECT_EQ(got, c.result);
        EXPECT_EQ(local.requests().size(), c.requests);
    }
}

TEST_F(DeepSeekServiceTest, WaitsLongerBeforeTheThirdAttempt) {
    // The first value is the time limit of one attempt, the other two are the waits before the
    // second and third attempts. Ten seconds keeps the limit out of play here.
    DeepSeekService::instance().setRetryTimingForTests({milliseconds(10000), milliseconds(150), milliseconds(450)});
    server.queue(reply(503, "a"));
    server.queue(reply(503, "b"));
    server.queue(LocalAiServer::chat(QStringLiteral("done")));
    EXPECT_EQ(translate(), QStringLiteral("done"));
    ASSERT_EQ(server.requests().size(), 3);
    // Only lower bounds, each 10 ms under the configured wait of 150 or 450, to allow for timer
    // and clock rounding. A slow machine makes the gaps longer and cannot fail them.
    EXPECT_GE(server.requests()[1].arrivedMs - server.requests()[0].arrivedMs, 140);
    EXPECT_GE(server.requests()[2].arrivedMs - server.requests()[1].arrivedMs, 440);
}

TEST_F(DeepSeekServiceTest, AnAttemptWithoutAnswerInTimeIsRetriedAndEndsWithTheTimeLimitError) {
    // The error text follows the UI language, so the locale is fixed before comparing.
    l10n().setLocaleByCode(QStringLiteral("en"));
    DeepSeekService::instance().setRetryTimingForTests({milliseconds(300), milliseconds(20), milliseconds(20)});
    // Requests are recorded but never answered, so only the 300 ms limit ends an attempt. Three
    // attempts and two waits of 20 ms take about 940 ms.
    server.setHolding(true);
    EXPECT_EQ(errorOf(), QStringLiteral("The AI request got no answer in time."));
    EXPECT_EQ(server.requests().size(), 3);
}

TEST_F(DeepSeekServiceTest, ATransportErrorIsRetriedAndReportedAsItIs) {
    // Stays in scope until the request has failed, as the port is taken from it.
    const RefusedPort refused;
    const quint16 port = refused.port();
    ASSERT_NE(port, 0);
    appSettings().setDeepSeekApiUrl(QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(port));
    const QString error = errorOf();
    // Matches one word in any case, because the rest of the message comes from the network layer.
    EXPECT_TRUE(error.contains(QStringLiteral("refused"), Qt::CaseInsensitive)) << error.toStdString();
    EXPECT_FALSE(error.startsWith(QStringLiteral("DeepSeek request failed"))) << error.toStdString();
}

TEST_F(DeepSeekServiceTest, ErrorBodiesAreDecodedByTheDeclaredCharacterSet) {
    // Byte E9 is é in ISO-8859-1 but is not valid UTF-8 by itself, so this passes only when the
    // declared charset is used.
    server.queue(Reply{404, QByteArray("caf\xe9"), QByteArrayLiteral("text/plain; charset=ISO-8859-1")});
    EXPECT_EQ(errorOf(), QStringLiteral("The EI server answered with an error (HTTP 404): caf\u00e9"));
    // Without a charset the body is read as UTF-8, where C3 A9 is a single é; Latin-1 would turn
    // it into two characters.
    server.queue(Reply{404, QByteArray("caf\xc3\xa9"), QByteArrayLiteral("text/plain")});
    EXPECT_EQ(errorOf(), QStringLiteral("The EI server answered with an error (HTTP 404): caf\u00e9"));
}

TEST_F(DeepSeekServiceTest, ReadsTheAnswerOrFailsWithTheFormatError) {
    l10n().setLocaleByCode(QStringLiteral("en"));
    struct Case {
        const char* name;
        const char* body;
        QString result;
        // True when only the start of the message is compared, because the parser's own detail
        // follows it.
        bool prefix = false;
    };
    // In the first case the parts are joined by line feeds, the missing text counting as empty,
    // and only the whole is trimmed: "  first", "" and "third  " give "first\n\nthird". The other
    // rows tell apart an absent or empty list, a wrong choice or message type, and unusable
    // content.
    const Case cases[] = {
        {"content parts: a part without text gives an empty line",
         R"({"choices":[{"message":{"content":[{"type":"text","text":"  first"},{"type":"image"},{"type":"text","text":"third  "}]}}]})",
         QStringLiteral("first\n\nthird")},
        {"text content is trimmed", R"({"choices":[{"message":{"content":"\n  answer \t"}}]})", QStringLiteral("answer")},
        {"no choices", R"({"id":"x"})", QStringLiteral("DeepSeek response is empty.")},
        {"empty choices", R"({"choices":[]})", QStringLiteral("DeepSeek response is empty.")},
        {"choices not a list", R"({"choices":{"0":1}})", QStringLiteral("DeepSeek response is empty.")},
        {"message not an object", R"({"choices":[{"message":"hi"}]})",
         QStringLiteral("DeepSeek response format is invalid.")},
        {"blank content", R"({"choices":[{"message":{"content":"  \n "}}]})",
         QStringLiteral("Could not read DeepSeek response body.")},
        {"content neither text nor list", R"({"choices":[{"message":{"content":42}}]})",
         QStringLiteral("Could not read DeepSeek response body.")},
        {"choice not an object", R"({"choices":[3]})", QStringLiteral("DeepSeek response choice is not an object.")},
        {"body not JSON", "<html>oops</html>", QStringLiteral("DeepSeek response is not JSON: "), true},
        {"JSON not an object", "[1,2]", QStringLiteral("DeepSeek response is not a JSON object.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One reply per case: a retry would find the queue empty and get the server's fallback
        // instead of this body.
        server.queue(Reply{200, QByteArray(c.body)});
        QString got;
        try {
            got = translate();
        } catch (const StateError& e) {
            got = e.message();
        }
        if (c.prefix)
            EXPECT_TRUE(got.startsWith(c.result)) << got.toStdString();
        else
            EXPECT_EQ(got, c.result);
    }
}

TEST_F(DeepSeekServiceTest, RecordsUsageWithTheCacheHitRule) {
    struct Case {
        const char* name;
        const char* usage; // the "usage" member, or nothing
        // `reportedPrompt` repeats the prompt tokens only when the answer carried a cache figure:
        // 50 prompt tokens with no such figure give 0. Fractions are cut off, so 100.7 counts as
        // 100.
        qint64 prompt, completion, cached, reportedPrompt;
    };
    const Case cases[] = {
        {"cached tokens from the details", R"({"prompt_tokens":100.7,"completion_tokens":20,"prompt_tokens_details":{"cached_tokens":12}})",
         100, 20, 12, 100},
        {"the cache-hit member wins", R"({"prompt_tokens":50,"completion_tokens":5,"prompt_cache_hit_tokens":7,"prompt_tokens_details":{"cached_tokens":12}})",
         50, 5, 7, 50},
        {"no cache figure", R"({"prompt_tokens":50,"completion_tokens":5})", 50, 5, 0, 0},
        {"usage not an object", R"("lots")", 0, 0, 0, 0},
        {"no usage", nullptr, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray body = R"({"choices":[{"message":{"content":"平和"}}])";
        // The text is spliced in as raw JSON, which lets a row supply a string where an object is
        // expected; null leaves the member out.
        if (c.usage) body += QByteArray(R"(,"usage":)") + c.usage;
        body += "}";
        server.queue(Reply{200, body});
        // The log adds up over all calls in the process, so each case checks the growth between
        // two readings.
        const UsageLog::Bucket before = UsageLog::instance().totalQuick();
        EXPECT_EQ(translate(), QStringLiteral("平和"));
        UsageLog::Bucket after = UsageLog::instance().totalQuick();
        UsageLog::Bucket was = before;
        // The first reading may be shorter than a full bucket; zeros make every index valid for
        // the subtraction below.
        while (was.size() < UsageLog::kBucketSize)
            was.append(0);
        ASSERT_EQ(after.size(), UsageLog::kBucketSize);
        // The third and fourth counters are text lengths: 15 for the passage and 2 for 平和. The 1
        // stands for the single call made per case.
        const UsageLog::Bucket want{c.prompt, c.completion, kPassage.size(), 2, 1, c.cached, c.reportedPrompt};
        for (int i = 0; i < UsageLog::kBucketSize; ++i)
            EXPECT_EQ(after[i] - was[i], want[i]) << "counter " << i;
    }
}

TEST_F(DeepSeekServiceTest, RefusesWithoutConsentOrKeyAndSendsNothing) {
    struct Case {
        const char* name;
        const char* ui;
        bool consent;
        const char* key;
        QString error;
    };
    const Case cases[] = {
        {"no consent, Korean UI", "ko", false, "sk-test",
         QStringLiteral("EI 사용 동의가 필요합니다 — 설정 › EI 설정에서 [저장]을 누르면 동의 창이 나옵니다.")},
        {"no consent, English UI", "en", false, "sk-test",
         QStringLiteral("EI consent is needed — open Settings › EI Settings and press [Save] to see the consent prompt.")},
        {"no key", "en", true, "", QStringLiteral("No EI provider is set up yet. Add one with its API key in the EI settings.")},
        // Nothing to consent to yet: what is missing is said first.
        {"no key, no consent", "ko", false, "", QStringLiteral("아직 설정된 EI 제공자가 없습니다. EI 설정에서 제공자와 API 키를 추가하세요.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        l10n().setLocaleByCode(QString::fromLatin1(c.ui));
        // Consent persists from row to row, so both branches set it explicitly; the third row
        // would otherwise inherit the removal done by the second.
        if (c.consent)
            Preferences::instance().setBool(AiConsent::kPrefKey, true);
        else
            Preferences::instance().remove(AiConsent::kPrefKey);
        appSettings().setDeepSeekApiKey(QString::fromLatin1(c.key));
        EXPECT_EQ(errorOf(), c.error);
        // The server is shared by all rows, so its list must stay empty through the whole loop.
        EXPECT_TRUE(server.requests().isEmpty());
    }
}

TEST_F(DeepSeekServiceTest, ABlankStoredKeyCountsAsNoKey) {
    l10n().setLocaleByCode(QStringLiteral("en"));
    // Puts the blank key in the credential store and reads it through load(), the path a stored
    // key takes, instead of using the setter. The URL is set after load() so that it is the one in
    // force.
    creds()->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral(" \t "));
    appSettings().load();
    appSettings().setDeepSeekApiUrl(server.url());
    EXPECT_EQ(errorOf(), QStringLiteral("No EI provider is set up yet. Add one with its API key in the EI settings."));
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
} // namespace zelvora::test
