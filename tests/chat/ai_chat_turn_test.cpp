/*
 * Runs whole chat turns against a local HTTP server and checks what is sent, what ends up in the
 * session's last message and what is stored. A test queues replies, sends a question with ask or
 * sendMessage, and reads the answer together with the recorded requests and rows. When a test
 * needs to act in the middle of a turn, it makes the server hold the request or keep the stream
 * open, waits until that state is reached, and then stops, deletes or switches. With nothing
 * queued the server replies "fallback answer", so an unexpected extra request shows up in the
 * content. Failures arrive as answers marked isError, not as exceptions.
 */
#include "chat/chat_fixture.h"
#include "services/ai/usage/usage_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QSignalSpy>

namespace zelvora::test {
namespace {

using Step = LocalAiServer::Reply::Step;

// Builds the closing event of a stream that was asked for usage: an empty choices array beside the
// token counts. The blank line at the end completes the event.
QByteArray usageEvent(int prompt, int completion) {
    return "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":" + QByteArray::number(prompt) +
           ",\"completion_tokens\":" + QByteArray::number(completion) + "}}\n\n";
}

TEST_F(ChatTest, StreamedAnswerSurvivesHostileFramingAndIsStored) {
    const QByteArray hangul = LocalAiServer::deltaEvent(QStringLiteral("안녕"));
    // The syllable is three bytes long, EC 95 88, and the cut falls after the first. Decoding each
    // network chunk alone would break it, so the bytes have to be joined before decoding.
    const qsizetype split = hangul.indexOf("\xEC\x95\x88") + 1; // inside the first syllable
    // The usage log is shared by the whole process, so the test compares against the count before
    // the turn instead of assuming zero.
    const int usageBefore = UsageLog::instance().changeCount();
    // The valid deltas add up to "안녕", " world" and "!". Around them stand a comment, other
    // fields, a data line without a space, CRLF endings, broken JSON and members of the wrong
    // type, which must be skipped without ending the turn. One chunk ends in a carriage return
    // whose line feed opens the next chunk. Text after [DONE] must not be added.
    server.queue(LocalAiServer::stream({
        {0, ": keep-alive comment\n\nevent: message\nid: 7\n"},
        {30, hangul.left(split)},
        {60, hangul.mid(split)},
        {0, "data:{\"choices\":[{\"delta\":{\"content\":\" world\"}}]}\r\n\r\n"},
        {0, "data: not json\n\ndata: {\"choices\":{}}\n\ndata: {\"choices\":[5]}\n\n"},
        {0, "data: {\"choices\":[{\"delta\":{\"content\":7}}]}\n\ndata: {\"choices\":[{\"delta\":\"x\"}]}\n\n"},
        {0, "data: [1,2]\n\ndata: {\"choices\":[{\"delta\":{\"content\":\"!\"}}]}\r"},
        {40, "\n" + usageEvent(12, 3)},
        {0, "data: [DONE]\n\ndata: {\"choices\":[{\"delta\":{\"content\":\"after done\"}}]}\n\n"},
    }));
    const auto s = newSession();
    QSignalSpy changed(&service(), &AiChatService::changed);
    const auto answer = ask(QStringLiteral("  Hello there  "));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->content, QStringLiteral("안녕 world!"));
    EXPECT_FALSE(answer->isError);
    EXPECT_FALSE(service().isGenerating());
    // Two notifications come before the request and one at the end; how many come between them
    // depends on timing, so only the minimum is fixed.
    EXPECT_GE(changed.count(), 3);
    EXPECT_EQ(UsageLog::instance().changeCount(), usageBefore + 1);

    ASSERT_EQ(server.requests().size(), 1);
    const auto& request = server.requests().first();
    EXPECT_EQ(request.headers.value("authorization"), QByteArrayLiteral("Bearer sk-chat"));
    EXPECT_TRUE(request.headers.value("content-type").startsWith("application/json"));
    // The members in their fixed order.
    const QByteArray body = request.body;
    // Order is checked on the raw bytes because QJsonObject sorts its keys, so the parsed object
    // could not show it.
    EXPECT_LT(body.indexOf("\"model\""), body.indexOf("\"temperature\""));
    EXPECT_LT(body.indexOf("\"temperature\""), body.indexOf("\"stream\""));
    EXPECT_LT(body.indexOf("\"stream_options\""), body.indexOf("\"messages\""));
    const QJsonObject json = request.json();
    EXPECT_EQ(json.value("model").toString(), QStringLiteral("chat-model"));
    EXPECT_EQ(json.value("stream_options").toObject().value("include_usage").toBool(), true);
    const QJsonArray messages = json.value("messages").toArray();
    // The system prompt and the question, and nothing else: the empty answer that already sits in
    // the session during a turn must not be sent.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("content").toString(),
              QStringLiteral("You are a helpful assistant. Answer in the same language as the user."));
    EXPECT_EQ(messages[1].toObject().value("content").toString(), QStringLiteral("Hello there"));

    const auto stored = rows(s->id);
    ASSERT_EQ(stored.size(), 2);
    // The trimmed text is what is both stored and sent.
    EXPECT_EQ(stored[0].value("content").toString(), QStringLiteral("Hello there"));
    EXPECT_EQ(stored[1].value("content").toString(), QStringLiteral("안녕 world!"));
    EXPECT_EQ(stored[1].value("is_error").toInt(), 0);
}

TEST_F(ChatTest, TitleTakesThirtyUnitsOfTheFirstMessageOnly) {
    struct Case {
        QString text;
        QString title;
    };
    // 31 units are cut to 30 plus an ellipsis, while exactly 30 stay whole with no ellipsis.
    // Together the two cases fix the limit on both sides.
    const QList<Case> cases{{QString(31, u'가'), QString(30, u'가') + QStringLiteral("…")},
                            {QString(30, u'b'), QString(30, u'b')}};
    for (const Case& c : cases) {
        const auto s = newSession();
        server.queue(LocalAiServer::chat(QStringLiteral("ok")));
        ask(c.text);
        EXPECT_EQ(s->title, c.title);
        EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT title FROM ai_chats WHERE id = ?"), {s->id}).toString(), c.title);
        // A second question in the same chat must leave the title alone, in contrast to a cleared
        // chat.
        server.queue(LocalAiServer::chat(QStringLiteral("ok")));
        ask(QStringLiteral("later"));
        EXPECT_EQ(s->title, c.title);
    }
}

TEST_F(ChatTest, HistoryGoesWithEveryTurn) {
    newSession();
    server.queue(LocalAiServer::chat(QStringLiteral("one")));
    ask(QStringLiteral("first"));
    server.queue(LocalAiServer::chat(QStringLiteral("two")));
    ask(QStringLiteral("second"));
    const QJsonArray messages = server.requests().last().json().value("messages").toArray();
    // System prompt, first question, first answer and second question make four.
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[2].toObject().value("role").toString(), QStringLiteral("assistant"));
    EXPECT_EQ(messages[2].toObject().value("content").toString(), QStringLiteral("one"));
    EXPECT_EQ(messages[3].toObject().value("content").toString(), QStringLiteral("second"));
}

TEST_F(ChatTest, SendingWhileGeneratingIsIgnored) {
    const auto s = newSession();
    server.setHolding(true);
    auto turn = service().sendMessage(QStringLiteral("first"));
    // Waiting for the held request makes sure that the turn is really under way; without it the
    // second send could run before the state it is meant to meet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.held() == 1; }, 15000));
    EXPECT_TRUE(service().isGenerating());
    awaitTask(service().sendMessage(QStringLiteral("second")));
    // The first question and its still empty answer. The second text must add no message here, no
    // request and no row.
    EXPECT_EQ(s->messages.size(), 2);
    server.release();
    awaitTask(std::move(turn));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(rows(s->id).size(), 2);
    // Blank text and no active session do nothing either.
    awaitTask(service().sendMessage(QStringLiteral(" \n ")));
    // Selecting an unknown id leaves no active session, so the text has nowhere to go and is
    // dropped.
    service().selectSession(QStringLiteral("none"));
    awaitTask(service().sendMessage(QStringLiteral("lost")));
    EXPECT_EQ(rows(s->id).size(), 2);
}

TEST_F(ChatTest, StopBeforeAnyTextStoresTheStoppedText) {
    const auto s = newSession();
    server.setHolding(true);
    auto turn = service().sendMessage(QStringLiteral("q"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.held() == 1; }, 15000));
    service().stopGeneration();
    awaitTask(std::move(turn));
    // With no text received, the marker is followed by a translated phrase, so the stored answer
    // is not blank.
    EXPECT_EQ(s->messages.last()->content, QStringLiteral("⏹ ") + L10nService::instance().tr(QStringLiteral("aiChatStoppedByUser")));
    // A stop is the user's choice, so neither the message nor its row counts as an error.
    EXPECT_FALSE(s->messages.last()->isError);
    const auto stored = rows(s->id);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].value("is_error").toInt(), 0);
    EXPECT_FALSE(service().isGenerating());
}

TEST_F(ChatTest, StopAfterSomeTextKeepsItWithTheMarker) {
    const auto s = newSession();
    LocalAiServer::Reply reply = LocalAiServer::stream({{0, LocalAiServer::deltaEvent(QStringLiteral("Partial answer  "))}});
    // The stream stays open after its one delta, so the turn can end only through the stop and not
    // because the reply is complete.
    reply.keepOpen = true;
    server.queue(reply);
    auto turn = service().sendMessage(QStringLiteral("q"));
    // Stopping before the delta has arrived would lead to the other case, where the answer is
    // empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->messages.last()->content.isEmpty(); }, 15000));
    service().stopGeneration();
    awaitTask(std::move(turn));
    // The two trailing spaces received are trimmed and a single one is put before the marker.
    EXPECT_EQ(s->messages.last()->content, QStringLiteral("Partial answer ⏹"));
    EXPECT_EQ(rows(s->id).last().value("content").toString(), QStringLiteral("Partial answer ⏹"));
}

TEST_F(ChatTest, SilencePastTheLimitFailsWithTheSilenceMessage) {
    // Shortens the wait so that the test runs quickly. The expected text still says 60 seconds,
    // because its wording does not follow this value.
    AiChatService::setFirstDataLimitForTests(std::chrono::milliseconds(400));
    const auto s = newSession();
    // A comment line is traffic but not a data line, so it must not count as the first data that
    // ends the wait.
    LocalAiServer::Reply reply = LocalAiServer::stream({{0, ": still thinking\n\n"}});
    reply.keepOpen = true;
    server.queue(reply);
    const auto answer = ask(QStringLiteral("q"));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isError);
    EXPECT_TRUE(answer->content.startsWith(QStringLiteral("Error: The EI server (chat-model) sent no answer for 60 seconds.")))
        << answer->content.toStdString();
    EXPECT_EQ(rows(s->id).last().value("is_error").toInt(), 1);
}

TEST_F(ChatTest, PauseAfterTheFirstDataLineDoesNotStopTheAnswer) {
    // A pause well past the limit, a limit well past a busy machine's first line.
    AiChatService::setFirstDataLimitForTests(std::chrono::milliseconds(1500));
    newSession();
    // The first delta comes at once and ends the wait for data. The second follows 3000 ms later,
    // twice the limit, and must still be added.
    server.queue(LocalAiServer::stream({{0, LocalAiServer::deltaEvent(QStringLiteral("slow"))},
                                        {3000, LocalAiServer::deltaEvent(QStringLiteral(" but whole"))}}));
    EXPECT_EQ(ask(QStringLiteral("q"))->content, QStringLiteral("slow but whole"));
}

TEST_F(ChatTest, RefusedParametersAreDroppedInOrderAtMostTwice) {
    newSession();
    // The first refusal names both parameters, yet temperature alone is dropped. The second names
    // stream_options, which goes next, and the third request succeeds.
    server.queue({LocalAiServer::status(400, "both temperature and stream_options are unsupported"),
                  LocalAiServer::status(400, "stream_options: unknown field"), LocalAiServer::chat(QStringLiteral("done"))});
    EXPECT_EQ(ask(QStringLiteral("q"))->content, QStringLiteral("done"));
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_TRUE(server.requests()[0].json().contains("temperature"));
    EXPECT_FALSE(server.requests()[1].json().contains("temperature"));
    EXPECT_TRUE(server.requests()[1].json().contains("stream_options"));
    EXPECT_FALSE(server.requests()[2].json().contains("stream_options"));

    // Only stream_options named: temperature stays.
    server.queue({LocalAiServer::status(400, "stream_options not allowed"), LocalAiServer::chat(QStringLiteral("ok"))});
    ask(QStringLiteral("again"));
    // The new turn sends temperature again, so what an earlier turn dropped is not carried over.
    EXPECT_TRUE(server.requests().last().json().contains("temperature"));
    EXPECT_FALSE(server.requests().last().json().contains("stream_options"));

    // A third 400 is a failure; a 400 naming neither fails at once.
    const int before = server.requests().size();
    // Two refusals use up both retries. The third names both parameters again, but it ends the
    // turn, and its body is shown unchanged in the error text.
    server.queue({LocalAiServer::status(400, "temperature"), LocalAiServer::status(400, "stream_options"),
                  LocalAiServer::status(400, "<html>temperature stream_options</html>", "text/html")});
    const auto failed = ask(QStringLiteral("third"));
    EXPECT_EQ(server.requests().size(), before + 3);
    EXPECT_EQ(failed->content, QStringLiteral("Error: The EI server answered with an error (HTTP 400): <html>temperature stream_options</html>"));
    // A status other than 400 is not retried; a retry would find the queue empty and bring
    // "fallback answer" instead of this error.
    server.queue(LocalAiServer::status(500, "<html>busy</html>", "text/html"));
    EXPECT_EQ(ask(QStringLiteral("fourth"))->content, QStringLiteral("Error: The EI server answered with an error (HTTP 500): <html>busy</html>"));
}

TEST_F(ChatTest, PlainAnswersAndEmptyStreams) {
    newSession();
    QSignalSpy changed(&service(), &AiChatService::changed);
    // The server may ignore the request to stream and send one plain JSON answer; its text is
    // trimmed before it is kept.
    server.queue(LocalAiServer::chat(QStringLiteral("  not streamed  ")));
    EXPECT_EQ(ask(QStringLiteral("a"))->content, QStringLiteral("not streamed"));
    // A stream that ends properly but brought no text counts as a failure, not as an empty answer.
    server.queue(LocalAiServer::stream({{0, "data: [DONE]\n\n"}}));
    EXPECT_EQ(ask(QStringLiteral("b"))->content, QStringLiteral("Error: No response from EI."));
    server.queue(LocalAiServer::status(200, "{\"choices\":[{\"nomessage\":1}]}"));
    EXPECT_TRUE(ask(QStringLiteral("c"))->isError);
    // Here the error member is a string instead of an object. It must not trip the parser, and the
    // answer is treated as having no text.
    server.queue(LocalAiServer::status(200, "{\"error\":\"none\"}"));
    EXPECT_EQ(ask(QStringLiteral("d"))->content, QStringLiteral("Error: No response from EI."));
    // Status 200 does not make the body usable: a page that is not JSON gets its own translated
    // message, different from the one for a missing answer.
    server.queue(LocalAiServer::status(200, "<html>not json</html>", "text/html"));
    EXPECT_EQ(ask(QStringLiteral("e"))->content, QStringLiteral("Error: ") + L10nService::instance().tr(QStringLiteral("aiChatBadJson")));
}

TEST_F(ChatTest, InvalidUtf8AndCutStreamsEndAsErrors) {
    const auto s = newSession();
    // The bytes FF and FE cannot occur in UTF-8. The turn must fail with its own message instead
    // of storing replacement characters.
    server.queue(LocalAiServer::stream({{0, "data: {\"choices\":[{\"delta\":{\"content\":\"\xff\xfe\"}}]}\n\n"}}));
    EXPECT_EQ(ask(QStringLiteral("a"))->content, QStringLiteral("Error: ") + L10nService::instance().tr(QStringLiteral("aiChatBadUtf8")));
    LocalAiServer::Reply cut = LocalAiServer::stream({{0, LocalAiServer::deltaEvent(QStringLiteral("half"))}});
    // The connection breaks off after the first delta, without [DONE].
    cut.cutStream = true;
    server.queue(cut);
    const auto answer = ask(QStringLiteral("b"));
    // Qt mostly reports the drop, and the turn fails; now and then it ends the reply as if
    // complete, and the turn keeps what came. Never anything else.
    if (answer->isError)
        EXPECT_TRUE(answer->content.startsWith(QStringLiteral("Error: "))) << answer->content.toStdString();
    else
        EXPECT_EQ(answer->content, QStringLiteral("half"));
    // Two questions and two answers: whichever way the cut stream ends, its turn stores exactly
    // one answer.
    EXPECT_EQ(rows(s->id).size(), 4);
}

TEST_F(ChatTest, AgentEndpointsGetOneRequestWithPresets) {
    newSession();
    // The mixed case checks that the endpoint is recognised regardless of case, while the path is
    // requested exactly as it was entered.
    appSettings().setDeepSeekApiUrl(server.url(QStringLiteral("/V1/Responses")));
    appSettings().setDeepSeekModel(QStringLiteral("sonar-pro"));
    // Items without message content are passed over, and the text parts are joined with no
    // separator: "Agent ", an empty part and "answer" give "Agent answer".
    server.queue(LocalAiServer::status(200, R"({"output":[{"type":"reasoning"},{"type":"message","content":[{"text":"Agent "},{"text":""},{"text":"answer"}]}]})"));
    EXPECT_EQ(ask(QStringLiteral("only question"))->content, QStringLiteral("Agent answer"));
    const auto& first = server.requests().last();
    EXPECT_EQ(first.path, QByteArrayLiteral("/V1/Responses"));
    // Compares the whole body, so member order counts and no streaming or temperature member may
    // slip in. A lone question is sent bare, the system prompt goes into instructions, and this
    // model name becomes the preset "low".
    EXPECT_EQ(QString::fromUtf8(first.body),
              QStringLiteral(R"({"preset":"low","input":"only question","instructions":"You are a helpful assistant. Answer in the same language as the user."})"));

    // This name is itself a preset and passes through unchanged.
    appSettings().setDeepSeekModel(QStringLiteral("medium"));
    server.queue(LocalAiServer::status(200, R"({"output_text":"second"})"));
    ask(QStringLiteral("follow up"));
    const QJsonObject second = server.requests().last().json();
    EXPECT_EQ(second.value("preset").toString(), QStringLiteral("medium"));
    // With earlier messages the input turns into a transcript: each message gets its speaker's
    // label, and blank lines separate them.
    EXPECT_EQ(second.value("input").toString(), QStringLiteral("User: only question\n\nAssistant: Agent answer\n\nUser: follow up"));

    appSettings().setDeepSeekModel(QStringLiteral("my-model"));
    // A name that is not mapped to a preset is sent as model instead. Output made up of spaces
    // counts as no answer.
    server.queue(LocalAiServer::status(200, R"({"output_text":"  "})"));
    EXPECT_EQ(ask(QStringLiteral("x"))->content, QStringLiteral("Error: No response from EI."));
    EXPECT_EQ(server.requests().last().json().value("model").toString(), QStringLiteral("my-model"));
}

TEST_F(ChatTest, AgentUrlChoice) {
    struct Case {
        QString url;
        std::optional<QString> agent;
    };
    // Spaces around the URL are dropped and its case is kept. The third entry is a chat
    // completions URL that is moved to the agent path of its host; the last is an ordinary
    // endpoint, for which the empty optional means the normal chat request.
    const QList<Case> cases{
        {QStringLiteral(" https://x.example/V1/AGENT "), QStringLiteral("https://x.example/V1/AGENT")},
        {QStringLiteral("https://x.example/v1/responses"), QStringLiteral("https://x.example/v1/responses")},
        {QStringLiteral("https://api.perplexity.ai/chat/completions"), QStringLiteral("https://api.perplexity.ai/v1/agent")},
        {QStringLiteral("https://x.example/v1/chat/completions"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AiChatService::_agentUrl(c.url), c.agent) << c.url.toStdString();
}

TEST_F(ChatTest, KeyGoesOnlyToAllowedEndpointsAndNeverAcrossARedirect) {
    newSession();
    // As an older version could have stored it: the setter itself refuses such a URL.
    Preferences::instance().setString(QStringLiteral("deepSeekApiUrl"), QStringLiteral("http://example.com/v1/chat/completions"));
    // The value was written past the setter, so the settings must be read again before the turn
    // can see it.
    appSettings().load();
    EXPECT_EQ(ask(QStringLiteral("a"))->content,
              QStringLiteral("Error: ") + L10nService::instance().tr(QStringLiteral("aiEndpointNotAllowed")));
    EXPECT_TRUE(server.requests().isEmpty());

    LocalAiServer second;
    appSettings().setDeepSeekApiUrl(server.url());
    // Status 307 asks the client to repeat the same request elsewhere, which would carry the key
    // along. The turn has to report the status as an error instead of following it.
    server.queue(LocalAiServer::redirectTo(second.url()));
    const auto answer = ask(QStringLiteral("b"));
    EXPECT_TRUE(answer->content.startsWith(QStringLiteral("Error: The EI server answered with an error (HTTP 307)"))) << answer->content.toStdString();
    // Leaves the event loop time to deliver a late request to the second server before checking
    // that none came.
    QTest::qWait(50);
    EXPECT_TRUE(second.requests().isEmpty());
}

TEST_F(ChatTest, MissingKeyOrConsentFailsBeforeAnythingIsSent) {
    // Each in the UI's language alone, with no exception's wording, and marked for the settings.
    const QList<std::pair<QString, QString>> languages = {
        {QStringLiteral("en"), QStringLiteral("Error: No EI provider is set up yet. Add one with its API key in the EI settings.")},
        {QStringLiteral("ko"), QStringLiteral("오류: 아직 설정된 EI 제공자가 없습니다. EI 설정에서 제공자와 API 키를 추가하세요.")},
    };
    for (const auto& [language, expected] : languages) {
        SCOPED_TRACE(language.toStdString());
        // The language is set before the turn because the error text is fixed and stored when the
        // turn fails.
        L10nService::instance().setLocaleByCode(language);
        const auto s = newSession();
        // The key must be gone from the credential store and the settings reloaded, or the turn
        // would go on with the value read earlier.
        creds()->remove(QStringLiteral("deepSeekApiKey"));
        appSettings().load();
        const auto answer = ask(QStringLiteral("a"));
        EXPECT_EQ(answer->content, expected);
        EXPECT_FALSE(answer->content.contains(QStringLiteral("Exception")));
        EXPECT_TRUE(answer->isError);
        EXPECT_TRUE(answer->needsSettings);
        EXPECT_EQ(rows(s->id).last().value("is_error").toInt(), 1);
    }
    // Language, key and consent live outside the loop's sessions. Language and key are put back
    // here so that the missing consent is the single reason for the next failure.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    creds()->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-chat"));
    Preferences::instance().setBool(AiConsent::kPrefKey, false);
    appSettings().load();
    const auto consent = ask(QStringLiteral("b"));
    EXPECT_EQ(consent->content, QStringLiteral("Error: ") + AiConsent::blockedMessage());
    EXPECT_TRUE(consent->needsSettings);
    // Covers all the failures so far: neither the missing key nor the missing consent led to a
    // request.
    EXPECT_TRUE(server.requests().isEmpty());

    // A failure of the provider itself is no matter of the settings.
    Preferences::instance().setBool(AiConsent::kPrefKey, true);
    server.queue(LocalAiServer::status(500, "down"));
    const auto failed = ask(QStringLiteral("c"));
    EXPECT_TRUE(failed->isError);
    EXPECT_FALSE(failed->needsSettings);
}

TEST_F(ChatTest, GlossaryMessageAndTermFixFooter) {
    // The first line is a heading, and the others pair a term with its required translation.
    useChatGlossary(QStringLiteral("# Chat terms\nCharter = 헌장\nCouncil = 협의회"));
    const auto s = newSession();
    // The answer renders Charter as 규약 where the glossary demands 헌장. The term in brackets shows
    // which word is the wrong rendering.
    server.queue(LocalAiServer::chat(QStringLiteral("규약(Charter)은 오래되었다.")));
    const auto answer = ask(QStringLiteral("Tell me about the Charter"));
    const QString footer = QStringLiteral("\n\n---\n🏷 ") +
                           L10nService::instance().t(QStringLiteral("aiChatTermFixed"), {{QStringLiteral("n"), QStringLiteral("1")}}) +
                           QStringLiteral(" 규약 → 헌장");
    // The correction and the footer listing it belong to the content itself, so the row below must
    // hold both as well.
    EXPECT_EQ(answer->content, QStringLiteral("헌장(Charter)은 오래되었다.") + footer);
    EXPECT_EQ(rows(s->id).last().value("content").toString(), answer->content);
    // The glossary goes out as a message of its own, right after the system prompt at index 0.
    const QString system = LocalAiServer::messageContent(server.requests().last(), 1);
    EXPECT_TRUE(system.startsWith(QStringLiteral("### TERMINOLOGY RULE (MANDATORY)\n")));
    // The question mentions Charter but not Council, so the Council entry is left out, while the
    // heading line is kept.
    EXPECT_TRUE(system.endsWith(QStringLiteral("[Domain glossary]\n# Chat terms\nCharter = 헌장"))) << system.toStdString();

    // Nothing fixed: stored exactly as received.
    server.queue(LocalAiServer::chat(QStringLiteral("헌장(Charter)과 규약이")));
    // Here 규약 stands without the term in brackets, so nothing marks it as a wrong rendering and it
    // must stay.
    EXPECT_EQ(ask(QStringLiteral("more"))->content, QStringLiteral("헌장(Charter)과 규약이"));
    // A failure is not fixed.
    server.queue(LocalAiServer::status(500, "규약(Charter)"));
    // The same wrong word that was replaced above must survive in an error, so that the server's
    // own text is shown unaltered.
    EXPECT_EQ(ask(QStringLiteral("err"))->content, QStringLiteral("Error: The EI server answered with an error (HTTP 500): 규약(Charter)"));
}

TEST_F(ChatTest, FooterListsTwelveFixesAndCountsAll) {
    QString glossary;
    QString reply;
    for (int i = 0; i < 13; ++i) {
        // A step of 28 * 21 code points moves to the next initial consonant in the Hangul block,
        // so the 13 words differ in their first syllable: 가말 for 0, 나말 for 2.
        const QString wrong = QString(QChar(0xAC00 + i * 28 * 21)) + QStringLiteral("말");
        glossary += wrong + QStringLiteral(" = 정답\n");
        reply += wrong + QStringLiteral(" ");
    }
    useChatGlossary(glossary);
    newSession();
    server.queue(LocalAiServer::chat(reply));
    const QString content = ask(QStringLiteral("q"))->content;
    // Cuts off the corrected answer so that the checks below see just the footer.
    const QString footer = content.mid(content.indexOf(QStringLiteral("🏷")));
    EXPECT_TRUE(footer.contains(L10nService::instance().t(QStringLiteral("aiChatTermFixed"), {{QStringLiteral("n"), QStringLiteral("13")}})));
    // The number reports all 13 fixes, but the list of pairs stops at 12.
    EXPECT_EQ(footer.count(QStringLiteral(" → ")), 12);
}

TEST_F(ChatTest, WorkspaceSwitchMidTurnStillEndsTheTurn) {
    const auto s = newSession();
    // Keeps the old database at hand after db is replaced, so that its rows can still be counted.
    const auto first = db;
    server.setHolding(true);
    auto turn = service().sendMessage(QStringLiteral("q"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.held() == 1; }, 15000));
    db = openFreshSessionDatabase(); // the new workspace has no chat tables yet
    server.release();
    awaitTask(std::move(turn));
    EXPECT_FALSE(service().isGenerating());
    EXPECT_EQ(s->messages.last()->content, QStringLiteral("fallback answer"));
    // The old workspace holds the question alone, since the answer arrived after the switch. The
    // turn must still end and keep the answer in memory.
    EXPECT_EQ(first->sql().scalar(QStringLiteral("SELECT count(*) FROM ai_chat_messages")).toInt(), 1);
    // The chat can go on in the new workspace once its tables exist.
    awaitTask(service().ensureTables());
    server.setHolding(false);
    EXPECT_EQ(ask(QStringLiteral("again"))->content, QStringLiteral("fallback answer"));
    // The rows now come from the new database and belong to the second turn only; the first turn's
    // messages are not copied over.
    EXPECT_EQ(rows(s->id).size(), 2);
}

TEST_F(ChatTest, DeletedChatStillReceivesItsAnswer) {
    const auto s = newSession();
    server.setHolding(true);
    auto turn = service().sendMessage(QStringLiteral("q"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.held() == 1; }, 15000));
    // The deletion takes the chat and its question row while the request is still held. The test's
    // own pointer keeps the session object readable afterwards.
    awaitTask(service().deleteSession(s->id));
    server.release();
    awaitTask(std::move(turn));
    EXPECT_EQ(s->messages.last()->content, QStringLiteral("fallback answer"));
    EXPECT_EQ(rows(s->id).size(), 1); // the answer's orphan row
}

TEST_F(ChatTest, FloodOfTinyDeltasNotifiesAtMostEvery80Ms) {
    newSession();
    QList<Step> steps;
    QString expected;
    for (int i = 0; i < 400; ++i) {
        // A 5 ms pause before every fiftieth delta makes eight bursts, so the whole flood takes
        // little time while it carries 400 changes.
        steps.append({i % 50 == 0 ? 5 : 0, LocalAiServer::deltaEvent(QStringLiteral("x"))});
        expected += u'x';
    }
    server.queue(LocalAiServer::stream(steps));
    QSignalSpy changed(&service(), &AiChatService::changed);
    QElapsedTimer clock;
    clock.start();
    const auto answer = ask(QStringLiteral("q"));
    EXPECT_EQ(answer->content, expected);
    // Two notifications before the request, one at the end, and the throttled ones between.
    EXPECT_LE(changed.count(), 3 + 1 + clock.elapsed() / 80 + 1);
}

} // namespace
} // namespace zelvora::test
