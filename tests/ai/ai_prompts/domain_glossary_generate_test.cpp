/*
 * Checks how a glossary is generated by a chat model, using a local server in place of the real
 * service. A test queues a reply or sets a fallback, calls run(), and compares both the request
 * that was sent and the text that came back. The reply must be in place before the call. Line
 * cleaning is also tested directly, and the last test walks through failures whose settings carry
 * over from one step to the next.
 */
#include "prompts_fixture.h"
#include "services/ai/token_mask.h"

namespace zelvora::test {
namespace {

class GlossaryGenerate : public PromptsTest {
  protected:
    // Flattens the result into one string, "ok:" plus the glossary or "error:" plus the message,
    // so success and failure can be compared in the same way.
    QString run(const QString& topic, int count) { return outcome(DeepSeekService::instance().generateDomainGlossary(topic, count)); }
};

// The count is held between 5 and 100: asking for 3 sends 5, and asking for 500 sends 100. The
// topic goes out untrimmed, which is why its extra spaces appear in the expected user message.
TEST_F(GlossaryGenerate, ThePromptNamesTheLanguageAndTheClampedCount) {
    server.queue(LocalAiServer::chat(QStringLiteral("a = b")));
    L10nService::instance().setLocaleByCode(QStringLiteral("ja"));
    EXPECT_EQ(run(QStringLiteral("  cardiology "), 3), QStringLiteral("ok:a = b"));
    EXPECT_EQ(system(),
              QStringLiteral("You are a bilingual terminology expert. Produce a glossary of the most important, commonly-used "
                             "technical terms for the given field. Respond with ONLY plain lines in the exact format "
                             "\"TERM = TRANSLATION\", one per line, no numbering, no markdown, no headings, no extra text. TERM "
                             "is the canonical term in Japanese; TRANSLATION is its standard English equivalent. If Japanese is "
                             "English, give the English term on both sides or a concise definition after \"=\"."));
    EXPECT_EQ(user(), QStringLiteral("Field/topic:   cardiology \nProduce exactly 5 distinct, non-overlapping glossary entries "
                                     "in Japanese, most essential first. Format strictly: \"Japanese term = English term\" per line."));
    EXPECT_DOUBLE_EQ(temperature(), 0.3);
    // Changing the locale between two calls on the same service shows that the language name is
    // looked up for each request.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    server.queue(LocalAiServer::chat(QStringLiteral("a = b")));
    run(QStringLiteral("law"), 500);
    EXPECT_TRUE(user().contains(QStringLiteral("exactly 100 distinct")));
    EXPECT_TRUE(system().contains(QStringLiteral("canonical term in English; TRANSLATION")));
}

TEST_F(GlossaryGenerate, AnswersAreCleanedLineByLine) {
    // Numbering, bullets, headings and code fences go, and spacing around "=" is evened out. "k =
    // v = w" survives with its second "=", while a line with an empty side or no "=" is dropped.
    // "1 . a = b" stays whole because the dot must follow the digits directly. Ideographic spaces
    // (U+3000) are trimmed like ordinary ones.
    const struct {
        const char* answer;
        const char* kept;
    } cases[] = {
        {"1. 심장 = heart\n2) 혈관=vessel\n12.  맥박 =  pulse ", "심장 = heart\n혈관 = vessel\n맥박 = pulse"},
        {"- a = b\n* c = d\n• e = f", "a = b\nc = d\ne = f"},
        {"# Heading\n```\nx = y\n```text\n\n\n", "x = y"},
        {"k = v = w\n = lonely\nterm =\nno equals", "k = v = w"},
        {"1 . a = b", "1 . a = b"},
        {"\u3000•\u3000전각 = full width", "전각 = full width"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeepSeekService::_cleanGlossaryLines(QString::fromUtf8(c.answer)), QString::fromUtf8(c.kept)) << c.answer;
    server.queue(LocalAiServer::chat(QStringLiteral("# Only a heading\n\nno entries")));
    EXPECT_EQ(run(QStringLiteral("t"), 10), QStringLiteral("ok:")) << "nothing usable is an empty glossary";
}

// One leaked mask token rejects the whole answer, including its good first line.
TEST_F(GlossaryGenerate, FailuresReachTheCallerWithTheirMessage) {
    server.queue(LocalAiServer::chat(QStringLiteral("용어 = term\n\u27E6T1\u27E7 = leaked")));
    const QString leaked = run(QStringLiteral("t"), 10);
    EXPECT_TRUE(leaked.startsWith(QStringLiteral("error:"))) << leaked.toStdString();
    // The expected message is built from the leaking line alone, since the good line adds neither
    // to the count nor to the samples.
    EXPECT_EQ(leaked, QStringLiteral("error:") + TokenLeakException(TokenMask::tokenLeakCount(QStringLiteral("\u27E6T1\u27E7 = leaked")),
                                                                   TokenMask::tokenLeakSamples(QStringLiteral("\u27E6T1\u27E7 = leaked")))
                                                    .message());

    // A fallback, unlike a single queued reply, gives the same answer if the request is repeated.
    server.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::status(401, R"({"error":"bad key"})"); };
    const QString refused = run(QStringLiteral("t"), 10);
    EXPECT_TRUE(refused.startsWith(QStringLiteral("error:")) && refused.contains(QStringLiteral("401"))) << refused.toStdString();

    using std::chrono::milliseconds;
    // The reply is held back for 3000 ms, far beyond these shortened timings, so the call has to
    // give up by itself and the late text must not surface.
    DeepSeekService::instance().setRetryTimingForTests({milliseconds(300), milliseconds(10), milliseconds(10)});
    server.fallback = [](const LocalAiServer::Request&) {
        LocalAiServer::Reply r = LocalAiServer::chat(QStringLiteral("late = too late"));
        r.delayMs = 3000;
        return r;
    };
    const QString hung = run(QStringLiteral("t"), 10);
    EXPECT_TRUE(hung.startsWith(QStringLiteral("error:"))) << hung.toStdString();
    EXPECT_FALSE(hung.contains(QStringLiteral("too late")));

    // Consent is withdrawn last because it blocks the calls that follow.
    Preferences::instance().setBool(AiConsent::kPrefKey, false);
    // Earlier steps have already filled the request log, so the check is that it does not grow,
    // not that it is empty.
    const qsizetype before = server.requests().size();
    EXPECT_EQ(run(QStringLiteral("t"), 10), QStringLiteral("error:") + AiConsent::blockedMessage());
    EXPECT_EQ(server.requests().size(), before) << "nothing leaves without consent";
}

} // namespace
} // namespace zelvora::test
