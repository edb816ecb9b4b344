#include "chat/chat_fixture.h"
#include "support/threaded_flood.h"
#include "services/ai/ai_http.h"
#include "ui/chat/ai_chat_page.h"
#include "ui/chat/chat_message_view.h"
#include "ui/chat/chat_transcript.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTextDocument>
#include <thread>

namespace zelvora::test {
namespace {

using Reply = LocalAiServer::Reply;

// A server that never stops sending `piece`.
Reply endlessStream(const QByteArray& piece) {
    Reply reply = LocalAiServer::stream({{0, piece}});
    reply.endless = true;
    return reply;
}

TEST_F(ChatTest, StopDuringAnEndlessStreamEndsItAtOnce) {
    const auto s = newSession();
    server.queue(endlessStream(LocalAiServer::deltaEvent(QStringLiteral("word ")).repeated(200)));
    auto turn = service().sendMessage(QStringLiteral("talk forever"));
    // Enough text that the stream is well under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->messages.last()->content.size() > 20000; }, 60000));
    service().stopGeneration();
    // The stop waits for no more data and no limit: the turn ends within the next few turns of
    // the event loop, however much the server is still sending.
    for (int turn = 0; turn < 5 && service().isGenerating(); ++turn) QCoreApplication::processEvents();
    EXPECT_FALSE(service().isGenerating());
    awaitTask(std::move(turn), 10000);
    const auto answer = s->messages.last();
    EXPECT_FALSE(answer->isError);
    EXPECT_TRUE(answer->content.endsWith(QStringLiteral("word ⏹"))) << answer->content.right(40).toStdString();
    // What was received before the stop is kept whole, not only what the last notice showed.
    EXPECT_GT(answer->content.size(), 20000);
    EXPECT_EQ(rows(s->id).last().value("content").toString(), answer->content);
}

// Lines that keep a connection busy without answering anything; none of them is an answer.
TEST_F(ChatTest, CommentsAndEmptyEventsAloneHitTheSilenceLimit) {
    AiChatService::setFirstDataLimitForTests(std::chrono::milliseconds(400));
    const QList<std::pair<const char*, QByteArray>> cases = {
        {"comments", ": keep-alive\n\n"},
        {"blank lines", "\n\n\r\n"},
        {"events without text", "data: {\"choices\":[{\"delta\":{}}]}\n\ndata: {\"choices\":[]}\n\n"},
        {"empty content", "data: {\"choices\":[{\"delta\":{\"content\":\"\"}}]}\n\n"},
        {"all of them", ": ping\n\nevent: x\n\ndata: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n\n\n"},
    };
    for (const auto& [name, piece] : cases) {
        SCOPED_TRACE(name);
        const auto s = newSession();
        server.queue(endlessStream(piece));
        const auto answer = ask(QStringLiteral("q"), 60000);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->isError);
        EXPECT_TRUE(answer->content.contains(QStringLiteral("sent no answer for 60 seconds"))) << answer->content.toStdString();
        EXPECT_FALSE(service().isGenerating());
    }
}

TEST_F(ChatTest, AnEndlessStreamOfCommentsStopsAtTheCap) {
    // No silence limit in reach: only the cap can end it.
    AiChatService::setFirstDataLimitForTests(std::chrono::minutes(10));
    const auto s = newSession();
    server.queue(endlessStream(QByteArray(": ") + QByteArray(4000, 'x') + "\n\n"));
    const auto answer = ask(QStringLiteral("q"), 240000);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isError);
    EXPECT_TRUE(answer->content.contains(L10nService::instance().tr(QStringLiteral("aiAnswerTooLarge")))) << answer->content.toStdString();
}

qint64 residentKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// While the UI thread is busy, what the network side takes in must not pile up past the cap: the
// program's memory grows by about the cap, not by what a fast server writes in the meantime.
TEST_F(ChatTest, AFloodWhileTheUiThreadIsBusyStopsAtTheCap) {
    AiChatService::setFirstDataLimitForTests(std::chrono::minutes(10));
    ThreadedFlood flood;
    appSettings().setDeepSeekApiUrl(flood.url());
    const auto s = newSession();
    QCoreApplication::processEvents();
    [[maybe_unused]] const qint64 idleKb = residentKb("VmRSS:");
    {
        // A new peak of the resident set from here.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        ASSERT_TRUE(clear.open(QIODevice::WriteOnly));
        clear.write("5");
    }
    auto turn = service().sendMessage(QStringLiteral("talk forever"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return flood.sent > 1024 * 1024; }, 60000));
    // Hold the UI thread, as a long step of the program would, while the server keeps writing.
    // A reader that takes in all that comes sees eight caps arrive; one that stops at the cap
    // stops the server soon after, and the hold ends on its bound.
    QElapsedTimer held;
    held.start();
    while (flood.sent < 8 * AiHttp::kMaxBodyBytes && held.elapsed() < 3000)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Unread, the answer waits in the kernel, whose buffers are far below eight caps: the server
    // was stopped, not taken in.
    const qint64 sentWhileHeld = flood.sent;
    EXPECT_LT(sentWhileHeld, 8 * AiHttp::kMaxBodyBytes);
    awaitTask(std::move(turn), 240000);
    const auto answer = s->messages.last();
    EXPECT_TRUE(answer->isError);
    EXPECT_TRUE(answer->content.contains(L10nService::instance().tr(QStringLiteral("aiAnswerTooLarge")))) << answer->content.left(200).toStdString();
#if !defined(__SANITIZE_ADDRESS__)
    // The cap once, what was read of it, and the program's own working room. (A checked build
    // keeps freed blocks aside, so its resident memory says nothing of what was held.)
    const qint64 grownMb = (residentKb("VmHWM:") - idleKb) / 1024;
    EXPECT_LE(grownMb, 3 * AiHttp::kMaxBodyBytes / 1048576) << "the server wrote " << flood.sent / 1048576 << " MB";
#endif
}

TEST_F(ChatTest, ManyPiecesAtOnceAreOneNoticeAndAllTheirText) {
    const auto s = newSession();
    QByteArray burst;
    QString expected;
    for (int i = 0; i < 3000; ++i) {
        burst += LocalAiServer::deltaEvent(QString::number(i % 10));
        expected += QString::number(i % 10);
    }
    server.queue(LocalAiServer::stream({{0, burst}, {0, "data: [DONE]\n\n"}}));
    QSignalSpy changed(&service(), &AiChatService::changed);
    const auto answer = ask(QStringLiteral("q"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->content, expected);
    // Generating, the placeholder, one for the burst (however it was split) and the end.
    EXPECT_LE(changed.count(), 3 + 3000 / 64);
}

TEST_F(ChatTest, AHugeErrorPageIsStoredAsOneShortPlainLine) {
    const auto s = newSession();
    QByteArray page = "<html>\n<body>\n<h1>Internal Server Error</h1>";
    while (page.size() < 5 * 1024 * 1024) page += "<p>filler line of the error page</p>\n";
    server.queue(LocalAiServer::status(500, page, "text/html"));
    const auto answer = ask(QStringLiteral("q"), 60000);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isError);
    const QString start = QStringLiteral("Error: The EI server answered with an error (HTTP 500): <html> <body> <h1>Internal Server Error</h1>");
    EXPECT_TRUE(answer->content.startsWith(start)) << answer->content.left(200).toStdString();
    EXPECT_LE(answer->content.size(), start.size() + AiHttp::kErrorBodyChars);
    EXPECT_EQ(rows(s->id).last().value("content").toString(), answer->content);
}

class ChatPageFrames : public ChatTest {
  protected:
    void TearDown() override {
        page.reset();
        ChatTest::TearDown();
    }
    std::unique_ptr<AiChatPage> page;
};

TEST_F(ChatPageFrames, ABurstOfChangesIsDrawnOnceAFrame) {
    page = std::make_unique<AiChatPage>([] {});
    page->resize(900, 600);
    page->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return aiChatService().activeSession() != nullptr; }, 15000));
    // Let a frame pass so that the next change is drawn at once.
    const int quiet = page->refreshCount();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        emit service().changed();
        return page->refreshCount() > quiet;
    }, 5000));
    const auto session = service().activeSession();
    auto answer = std::make_shared<AiChatMessage>(AiChatMessage{QStringLiteral("assistant"), QString(), {}, false});
    session->messages.append(answer);

    const int before = page->refreshCount();
    QElapsedTimer spent;
    spent.start();
    for (int i = 0; i < 500; ++i) {
        answer->content += QStringLiteral("piece %1 ").arg(i);
        emit service().changed();
    }
    // At most one drawing per frame that passed: on a busy machine the burst itself may
    // take more than one frame.
    const auto frames = [&spent] { return int(spent.elapsed() / AiChatPage::kFrameMs); };
    EXPECT_LE(page->refreshCount() - before, 1 + frames());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->messageView()->transcript()->toPlainText().contains(QStringLiteral("piece 499")); }, 5000));
    EXPECT_LE(page->refreshCount() - before, 2 + frames());
}

TEST(ChatTranscriptLive, ALongStreamingAnswerShowsItsEndAndTheFinishedOneAll) {
    auto session = std::make_shared<AiChatSession>();
    session->id = QStringLiteral("live");
    session->messages.append(std::make_shared<AiChatMessage>(AiChatMessage{QStringLiteral("user"), QStringLiteral("q"), {}, false}));
    auto answer = std::make_shared<AiChatMessage>(AiChatMessage{QStringLiteral("assistant"), QString(), {}, false});
    session->messages.append(answer);
    ChatTranscript view;
    view.resize(700, 500);
    view.showSession(session, 13, true);
    for (int i = 0; answer->content.size() < 20 * ChatTranscript::kLiveChars; ++i)
        answer->content += QStringLiteral("Line %1 of the **answer**.\n\n").arg(i);
    answer->content += QStringLiteral("The last line.");
    view.showSession(session, 13, true);
    const QTextDocument* live = view.liveAnswer();
    ASSERT_NE(live, nullptr);
    const QString shown = live->toPlainText();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("The last line."))) << shown.right(40).toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Line 0 of"))) << "the start of a long answer waits for its end";
    EXPECT_LE(shown.size(), ChatTranscript::kLiveChars + 8);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("…")));
    // Whole lines only: the window starts at a line of its own.
    EXPECT_TRUE(shown.section(QLatin1Char('\n'), 1, 1).startsWith(QStringLiteral("Line "))) << shown.left(60).toStdString();

    view.showSession(session, 13, false);
    const QString whole = view.toPlainText();
    EXPECT_TRUE(whole.contains(QStringLiteral("Line 0 of the answer.")));
    EXPECT_TRUE(whole.contains(QStringLiteral("The last line.")));
}

// The page draws at most once a frame, so a new answer and its first text can come in one drawing.
TEST(ChatTranscriptLive, AnAnswerThatArrivesWithItsFirstTextIsLiveAtOnce) {
    auto session = std::make_shared<AiChatSession>();
    session->id = QStringLiteral("together");
    session->messages.append(std::make_shared<AiChatMessage>(AiChatMessage{QStringLiteral("user"), QStringLiteral("q"), {}, false}));
    ChatTranscript view;
    view.resize(700, 500);
    view.showSession(session, 13, true);
    session->messages.append(std::make_shared<AiChatMessage>(AiChatMessage{QStringLiteral("assistant"), QStringLiteral("first **words**"), {}, false}));
    view.showSession(session, 13, true);
    const QTextDocument* live = view.liveAnswer();
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->toPlainText(), QStringLiteral("first words"));
    session->messages.last()->content += QStringLiteral(" and more");
    view.showSession(session, 13, true);
    ASSERT_NE(view.liveAnswer(), nullptr);
    EXPECT_EQ(view.liveAnswer()->toPlainText(), QStringLiteral("first words and more"));
}

} // namespace
} // namespace zelvora::test
