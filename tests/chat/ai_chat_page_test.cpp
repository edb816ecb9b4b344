/*
 * Tests the chat page, its transcript and the service behind them against a local server whose
 * replies each test scripts. Tests of the whole page queue a reply, put text in the input, await
 * the send and let the pending redraw finish before they read any widget. Tests of drawing alone
 * build a transcript or message view and hand it a session made by hand, then compare it with a
 * fresh view or with the number of bubbles rendered. The settings, the language and the chat
 * service are reached through global accessors, so a test that changes the language or the
 * snippets puts them back.
 */
#include "support/animations_settled.h"
#include "chat/chat_fixture.h"
#include "services/ai/ai_targets.h"
#include "support/temp_home.h"
#include "ui/chat/ai_chat_page.h"
#include "ui/chat/chat_input_area.h"
#include "ui/chat/chat_message_view.h"
#include "ui/chat/chat_session_list.h"
#include "ui/chat/chat_snippets.h"
#include "ui/chat/chat_transcript.h"
#include "ui/common/gestures/resize_handle.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/settings/ai_settings_dialog.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QTextDocument>
#include <QToolButton>

namespace zelvora::test {
namespace {

// Questions and answers taking turns, "message 0" first.
std::shared_ptr<AiChatSession> alternatingSession(const QString& id, int count) {
    auto session = std::make_shared<AiChatSession>();
    session->id = id;
    // Even numbers are questions and odd ones answers, so an even count ends with an answer: 12
    // messages end with "message 11" from the assistant.
    for (int i = 0; i < count; ++i)
        session->messages.append(std::make_shared<AiChatMessage>(
            AiChatMessage{i % 2 ? QStringLiteral("assistant") : QStringLiteral("user"), QStringLiteral("message %1").arg(i), {}, false}));
    return session;
}

// Owns one page and replaces the confirmation dialog with a scripted one, so tests of deleting and
// clearing run without a person. Tests read what was asked from one list and put the replies in
// another.
class ChatPageTest : public ChatTest {
  protected:
    void SetUp() override {
        ChatTest::SetUp();
        // Later checks rely on these starting values: the pinch test works out its sizes from 13.
        appSettings().setAiChatFontSize(13);
        appSettings().setAiChatSessionsWidth(200);
        answers.clear();
        // Notes the question before replying. With no reply scripted it says yes, so a test that
        // wants a refusal has to put false into answers first.
        AiChatPage::setConfirmForTests([this](QWidget*, QString title, QString text, QString, bool) -> QCoro::Task<bool> {
            asked.append(title + QLatin1Char('|') + text);
            co_return answers.isEmpty() ? true : answers.takeFirst();
        });
    }
    void TearDown() override {
        // The page goes first, while the settings and service of the base fixture still stand. The
        // confirmation hook is cleared next because it holds a pointer to this fixture, which is
        // about to go.
        page.reset();
        AiChatPage::setConfirmForTests({});
        ChatTest::TearDown();
    }
    // Builds the page and returns once the service has an active session and the first drawing is
    // done. A second call would replace the earlier page and leave references to it dangling.
    AiChatPage& open() {
        page = std::make_unique<AiChatPage>([this] { ++closed; });
        page->resize(1000, 700);
        page->show();
        // An EXPECT, because the ASSERT macros return without a value and so cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(QTest::qWaitFor([] { return aiChatService().activeSession() != nullptr; }, 15000));
        settle();
        return *page;
    }
    // Saves a picture of the whole page under the given name with "chat_" before it, so "empty"
    // becomes chat_empty.png. Waits for redraws and animations first, or the picture could catch a
    // state halfway.
    void shot(const QString& name) {
        settle();
        EXPECT_TRUE(waitAnimationsSettled(page.get()));
        page->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("chat_") + name + QStringLiteral(".png")));
    }
    // The page redraws at most once a frame: waits until no redraw is pending.
    void settle() {
        // The first pass delivers queued signals, which may be what starts the frame timer;
        // without it the timer could look idle too early. The pass at the end delivers whatever
        // the redraw posted.
        QCoreApplication::processEvents();
        if (!page) return;
        QTimer* frame = page->findChild<QTimer*>(QStringLiteral("chatFrameTimer"));
        // A failed ASSERT leaves this helper and not the calling test, which runs on with the
        // failure recorded.
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->isActive(); }, 15000));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<AiChatPage> page;
    // Each entry is the title and the text joined by "|", so a test can check how a question ends
    // without knowing its title.
    QStringList asked;
    // Used from the front, one for each question.
    QList<bool> answers;
    // Counts how often the page ran the close callback it was given.
    int closed = 0;
};

TEST_F(ChatPageTest, OpensOnANewSessionAndSendsThroughTheInput) {
    AiChatPage& p = open();
    EXPECT_EQ(aiChatService().sessions().size(), 1);
    EXPECT_TRUE(p.messageView()->showsEmptyHint());
    shot(QStringLiteral("empty"));
    // The Markdown comes in two pieces, with the list and the code fence in the second, so the
    // finished answer has to be joined from both.
    server.queue(LocalAiServer::stream({{0, LocalAiServer::deltaEvent(QStringLiteral("# Title\n\nSome **bold** text and `code`.\n\n"))},
                                        {80, LocalAiServer::deltaEvent(QStringLiteral("- one\n- two\n\n```\nblock\n```"))}}));
    QTest::keyClicks(p.input()->edit(), QStringLiteral("What is the Charter?"));
    QTest::keyClick(p.input()->edit(), Qt::Key_Return);
    // The field is emptied as soon as the question is sent, not when the answer has come.
    EXPECT_TRUE(p.input()->text().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([] { return aiChatService().isGenerating(); }, 15000));
    EXPECT_TRUE(p.messageView()->showsTypingRow());
    EXPECT_FALSE(p.input()->edit()->isEnabled());
    shot(QStringLiteral("typing"));
    ASSERT_TRUE(QTest::qWaitFor([] { return !aiChatService().isGenerating(); }, 15000));
    // The service stops generating before the page has redrawn, so the widgets may not be read
    // yet.
    settle();
    EXPECT_FALSE(p.messageView()->showsTypingRow());
    EXPECT_TRUE(p.input()->edit()->isEnabled());
    // The question and the answer; the typing row is gone and does not count as a bubble.
    EXPECT_EQ(p.messageView()->transcript()->bubbleCount(), 2);
    const QString shown = p.messageView()->transcript()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("What is the Charter?")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Some bold text"))); // Markdown rendered, marks gone
    EXPECT_FALSE(shown.contains(QStringLiteral("**")));
    shot(QStringLiteral("markdown_answer"));
    // Blank input sends nothing and stays as it is.
    p.input()->setTextAtEnd(QStringLiteral("  \n "));
    // Awaits the send itself, so the check below comes after it has decided to do nothing.
    awaitTask(p._send());
    EXPECT_EQ(p.input()->text(), QStringLiteral("  \n "));
}

// The view starts with the newest kWindow bubbles and adds earlier ones whenever the top is
// reached, until all 100 are there in their right order.
TEST_F(ChatPageTest, LongSessionBuildsTheNewestBubblesAndMoreOnTheWayUp) {
    auto session = alternatingSession(QStringLiteral("long"), 100);
    ChatTranscript view;
    view.resize(600, 400);
    view.show();
    view.showSession(session, 13);
    EXPECT_EQ(view.bubbleCount(), ChatTranscript::kWindow);
    EXPECT_FALSE(view.toPlainText().contains(QStringLiteral("message 0\n")));
    // The limit on rounds and the wait in each make a view that stops loading fail the test
    // instead of looping for ever.
    for (int round = 0; round < 10 && view.firstShownIndex() > 0; ++round) {
        const int before = view.firstShownIndex();
        // A scroll bar signals only when its value changes. At the minimum already, setting the
        // minimum again would say nothing, so the bar is moved off by one first.
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->minimum() + 1);
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->minimum());
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.firstShownIndex() < before; }, 15000)) << "the top loads earlier messages";
    }
    EXPECT_EQ(view.firstShownIndex(), 0);
    EXPECT_EQ(view.bubbleCount(), 100);
    const QString text = view.toPlainText();
    // Finds the first match, so "message 1" is met at that message and not in "message 10" as long
    // as the order holds. The next line does the same in the middle of the session, where a batch
    // put in at the wrong place would show.
    EXPECT_LT(text.indexOf(QStringLiteral("message 0")), text.indexOf(QStringLiteral("message 1")));
    EXPECT_LT(text.indexOf(QStringLiteral("message 59")), text.indexOf(QStringLiteral("message 60")));
    // A streamed change still reaches only the last bubble.
    session->messages.last()->content = QStringLiteral("changed");
    view.showSession(session, 13);
    // The same session object is passed in again, so the view has to notice the changed content
    // and not a changed pointer. It renders one bubble of the 100.
    EXPECT_EQ(view.lastRenderCount(), 1);
}

TEST_F(ChatPageTest, TheTypingBubbleIsTheListsLastItemAndScrollsWithIt) {
    auto session = alternatingSession(QStringLiteral("typing"), 12);
    ChatMessageView view;
    // Low enough that twelve messages do not fit, since the steps below need room to scroll.
    view.resize(600, 300);
    view.show();
    view.showSession(session, false, 13);
    ChatTranscript* t = view.transcript();
    QAbstractTextDocumentLayout* layout = t->document()->documentLayout();
    // The height without the typing row, kept to measure how much room the row adds.
    const double plainHeight = layout->documentSize().height();
    EXPECT_FALSE(view.showsTypingRow());

    view.showSession(session, true, 13);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.showsTypingRow(); }, 15000));
    QWidget* bubble = view.typingBubble();
    // The bubble is a widget lying on the viewport, not text in the document. Its position is in
    // viewport coordinates, while block positions are in document coordinates and need the scroll
    // value taken off before the two can be compared.
    EXPECT_EQ(bubble->parentWidget(), t->viewport());
    EXPECT_TRUE(bubble->isVisible());
    // The document has to grow by the bubble's height, or the bubble would cover the last message.
    // The 1 allows for a bubble's whole pixels against the layout's fractions.
    EXPECT_GT(layout->documentSize().height(), plainHeight + bubble->height() - 1);
    // While the row is shown, the last block is the empty room for the bubble, so the last message
    // is the block before it. Worked out anew at each call, because a new message moves that
    // block.
    const auto lastMessageBottom = [&] {
        return layout->blockBoundingRect(t->document()->lastBlock().previous()).bottom() - t->verticalScrollBar()->value();
    };
    t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum());
    EXPECT_GE(bubble->y(), lastMessageBottom());
    EXPECT_LE(bubble->geometry().bottom(), t->viewport()->height());
    const int atEnd = bubble->y();
    t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum() - 50);
    // Scrolling up by 50 moves the content down by 50, so a bubble at 240 has to be at 290. There
    // is no wait between, so it must follow within the scroll itself.
    EXPECT_EQ(bubble->y(), atEnd + 50);
    // A new message goes above it; the room it leaves behind is given back.
    session->messages.append(std::make_shared<AiChatMessage>(AiChatMessage{QStringLiteral("assistant"), QStringLiteral("new"), {}, false}));
    view.showSession(session, true, 13);
    t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum());
    EXPECT_GE(bubble->y(), lastMessageBottom());
    const double withNew = layout->documentSize().height();

    view.showSession(session, false, 13);
    EXPECT_FALSE(view.showsTypingRow());
    EXPECT_FALSE(bubble->isVisible());
    // Hiding the bubble is not enough: its room has to leave the document too, or an empty gap
    // would stay at the end. The 1 again allows for rounding.
    EXPECT_LT(layout->documentSize().height(), withNew - bubble->height() + 1);
}

// Another chat opened while an answer is still coming. Clearing the old transcript shrinks the
// document, which hides the scroll bar and widens the view: nothing that reaches may use the old
// answer's table or the old typing room's block, both gone by then (the first crashed, the second
// left a layout behind in the freed block, which the checked build reports as a leak).
TEST_F(ChatPageTest, TheTypingBubbleFollowsToAnotherChatOpenedWhileAnswering) {
    ChatMessageView view;
    view.resize(600, 300);
    view.show();
    view.showSession(alternatingSession(QStringLiteral("long"), 40), true, 13);
    ChatTranscript* t = view.transcript();
    // The last of the 40 messages is an answer, so with streaming on it is the live one.
    ASSERT_TRUE(t->liveAnswer());
    // The scroll bar has to be visible before the switch, since its disappearance is what sets off
    // the resize in the middle of the clearing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.showsTypingRow() && t->verticalScrollBar()->isVisible(); }, 15000));
    // Four messages replace 40 in one call, with streaming on both before and after, so the live
    // answer and the typing room both have to move to new places in the document.
    view.showSession(alternatingSession(QStringLiteral("short"), 4), true, 13);
    EXPECT_TRUE(view.showsTypingRow());
    QWidget* bubble = view.typingBubble();
    EXPECT_TRUE(bubble->isVisible());
    QAbstractTextDocumentLayout* layout = t->document()->documentLayout();
    t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum());
    const double room = layout->blockBoundingRect(t->document()->lastBlock()).top() - t->verticalScrollBar()->value();
    // The bubble sits 4 below the top of its room, the fraction cut off: a top at 120.6 puts it at
    // 124. A position left over from the longer chat would not match.
    EXPECT_EQ(bubble->y(), int(room) + 4);
}

TEST_F(ChatPageTest, ErrorBubbleIsPlainRedText) {
    AiChatPage& p = open();
    // The body holds both HTML and Markdown marks, so the check below notices if either is
    // interpreted.
    server.queue(LocalAiServer::status(500, "<b>**busy**</b>", "text/html"));
    p.input()->setTextAtEnd(QStringLiteral("q"));
    awaitTask(p._send());
    settle();
    // Tags and asterisks are still there as typed: an error's text is not rendered as an answer
    // is.
    EXPECT_TRUE(p.messageView()->transcript()->toPlainText().contains(QStringLiteral("Error: The EI server answered with an error (HTTP 500): <b>**busy**</b>")));
    shot(QStringLiteral("error_bubble"));
}

TEST_F(ChatPageTest, AnUntouchedChatIsNamedInTheLanguageOfTheUi) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    AiChatPage& p = open();
    const QModelIndex first = p.sessionList()->model()->index(0, 0);
    // The label comes from the list's model, in Korean, while the title kept in the session stays
    // the constant checked below.
    EXPECT_EQ(first.data(Qt::DisplayRole).toString(), QStringLiteral("새 대화"));
    // Stored as before, whatever the language: only the list shows it in the UI's.
    EXPECT_EQ(aiChatService().activeSession()->title, AiChatService::kNewChatTitle);
    // A first message called "New chat" is the user's own title.
    server.queue(LocalAiServer::chat(QStringLiteral("ok")));
    p.input()->setTextAtEnd(QStringLiteral("New chat"));
    awaitTask(p._send());
    // The title is now the same text as the stored default, and the interface is still Korean. So
    // the list cannot tell an untouched chat by its title alone, or it would translate this one as
    // well.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return p.sessionList()->model()->index(0, 0).data(Qt::DisplayRole).toString() == QStringLiteral("New chat"); }, 15000));
    // The language belongs to one instance for the whole process, so it is put back for the tests
    // that follow.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

TEST_F(ChatPageTest, WithoutAProviderTheAnswerSaysSoAndOffersTheSettings) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // Takes away the key and then loads the settings again, so that they no longer hold it by the
    // time the page opens.
    creds()->remove(QStringLiteral("deepSeekApiKey"));
    appSettings().load();
    AiChatPage& p = open();
    QPushButton* settings = p.messageView()->settingsButton();
    // The button exists from the start and is merely hidden, so the pointer stays good for the
    // whole test.
    EXPECT_FALSE(settings->isVisible());
    p.input()->setTextAtEnd(QStringLiteral("안녕"));
    awaitTask(p._send());
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings->isVisible(); }, 15000));
    const QString shown = p.messageView()->transcript()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("오류: 아직 설정된 EI 제공자가 없습니다."))) << shown.toStdString();
    // Neither the name of the exception nor the English directions may show through in the Korean
    // message.
    EXPECT_FALSE(shown.contains(QStringLiteral("Exception")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Settings →")));
    EXPECT_EQ(settings->text(), QStringLiteral("EI 설정 열기"));
    shot(QStringLiteral("no_provider"));

    QTest::mouseClick(settings, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->window()->findChild<AiSettingsDialog*>() != nullptr; }, 15000));
    // Closes the dialog's overlay before the chat goes on. The list of overlays is made before the
    // loop, so ending one does not disturb it.
    for (auto* o : page->window()->findChildren<ModalOverlay*>()) o->finish();

    // A later answer that came is no matter of the settings: the button goes.
    creds()->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-chat"));
    appSettings().load();
    server.queue(LocalAiServer::chat(QStringLiteral("네")));
    p.input()->setTextAtEnd(QStringLiteral("다시"));
    awaitTask(p._send());
    // The button belongs to the latest answer: the earlier failure is still in the chat, but a
    // good answer after it hides the button.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !settings->isVisible(); }, 15000));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

TEST_F(ChatPageTest, StreamingRendersOnlyTheGrowingBubble) {
    // The silence limit is not what this is about: a busy machine may take long for the first line.
    AiChatService::setFirstDataLimitForTests(std::chrono::seconds(30));
    AiChatPage& p = open();
    // A finished first turn puts two bubbles in the transcript that the second turn has no reason
    // to render again.
    server.queue(LocalAiServer::chat(QStringLiteral("first")));
    p.input()->setTextAtEnd(QStringLiteral("one"));
    awaitTask(p._send());
    LocalAiServer::Reply reply = LocalAiServer::stream({{0, LocalAiServer::deltaEvent(QStringLiteral("growing"))}});
    // The stream does not end after its text, so the answer is still live while the checks run.
    reply.keepOpen = true;
    // Every request gets the stream: Qt may send one again on a fresh connection when the first
    // answer's connection was closing as it reused it.
    server.fallback = [reply](const LocalAiServer::Request&) { return reply; };
    p.input()->setTextAtEnd(QStringLiteral("two"));
    // Kept and not awaited: with the stream left open the send would not return.
    auto turn = p._send();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Null until the answer starts to stream, so it is tested before its text is read.
        const QTextDocument* live = p.messageView()->transcript()->liveAnswer();
        return live && live->toPlainText().contains(QStringLiteral("growing"));
    }, 15000));
    // One redraw may bring both the new question and the first text of its answer, which makes 2.
    // Anything above that means one of the two older bubbles was rendered again.
    EXPECT_LE(p.messageView()->transcript()->lastRenderCount(), 2);
    // Ends the open stream, which lets the send finish. It is awaited here so that no coroutine is
    // left running when the page is destroyed.
    aiChatService().stopGeneration();
    awaitTask(std::move(turn));
}

// A streamed answer replaces only the blocks from the first one that changed; whatever the steps,
// the bubble ends exactly as a fresh rendering of the final text.
TEST_F(ChatPageTest, AStreamedAnswerEndsAsAFreshRenderingOfItsText) {
    // Each step is the whole text so far, not the piece that was added.
    struct Case {
        const char* name;
        QStringList steps;
    };
    // Most steps change how text that is already drawn has to look. "Title" is a paragraph until
    // "===" turns it into a heading, an open fence takes in the lines that follow until it is
    // closed, and a new row belongs to the table above it. The last two cases go the other way:
    // "def" becomes "DEF" while "ghi" vanishes, and then a whole answer becomes empty. Blocks left
    // over from the step before would show there.
    const QList<Case> cases{
        {"paragraphs", {QStringLiteral("Hel"), QStringLiteral("Hello world."), QStringLiteral("Hello world.\n\nSecond"),
                        QStringLiteral("Hello world.\n\nSecond para *it")}},
        {"numbered list", {QStringLiteral("Intro\n\n1. a"), QStringLiteral("Intro\n\n1. a\n2. b"),
                           QStringLiteral("Intro\n\n1. a\n2. b\n3. c\n\nafter")}},
        {"nested lists", {QStringLiteral("x\n\n- a\n  - b"), QStringLiteral("x\n\n- a\n  - b\n- c"),
                          QStringLiteral("x\n\n- a\n  - b\n- c\n  1. d\n  2. e\n\nend")}},
        {"fence opened then closed", {QStringLiteral("Code:\n\n```py\nx = 1"), QStringLiteral("Code:\n\n```py\nx = 1\ny = 2"),
                                      QStringLiteral("Code:\n\n```py\nx = 1\ny = 2\n```\n\ntext")}},
        {"setext heading", {QStringLiteral("a\n\nTitle"), QStringLiteral("a\n\nTitle\n==="),
                            QStringLiteral("a\n\nTitle\n===\n\nbody **bo"), QStringLiteral("a\n\nTitle\n===\n\nbody **bold**")}},
        {"table", {QStringLiteral("Rows:\n\n| a | b |\n|---|---|\n| 1 | 2 |"),
                   QStringLiteral("Rows:\n\n| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |"),
                   QStringLiteral("Rows:\n\n| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n\nend")}},
        {"middle replaced and shortened", {QStringLiteral("# H\n\nabc\n\ndef\n\nghi"), QStringLiteral("# H\n\nabc\n\nDEF")}},
        {"emptied", {QStringLiteral("one\n\ntwo"), QString()}},
    };
    for (const Case& c : cases) {
        auto session = std::make_shared<AiChatSession>();
        session->id = QStringLiteral("stream");
        session->messages.append(std::make_shared<AiChatMessage>(AiChatMessage{QStringLiteral("user"), QStringLiteral("q"), {}, false}));
        auto answer = std::make_shared<AiChatMessage>(AiChatMessage{QStringLiteral("assistant"), QString(), {}, false});
        session->messages.append(answer);
        ChatTranscript streamed;
        streamed.resize(600, 400);
        // Shown once with an empty answer, so even the first step is a change to a live bubble and
        // not a first drawing.
        streamed.showSession(session, 13, true);
        for (const QString& step : c.steps) {
            answer->content = step;
            streamed.showSession(session, 13, true);
            // The question above stays as it is; the growing answer is the one bubble rendered.
            EXPECT_EQ(streamed.lastRenderCount(), 1) << c.name;
            // What streams in shows as the same text rendered whole would.
            ASSERT_TRUE(streamed.liveAnswer()) << c.name;
            // The same text rendered in one go, to measure against. Its font is copied from the
            // streamed view because toHtml writes the default font out, and another one would make
            // equal texts differ.
            QTextDocument whole;
            whole.setDocumentMargin(0);
            whole.setDefaultFont(streamed.document()->defaultFont());
            ChatTranscript::renderAnswer(whole, step, 13);
            EXPECT_EQ(streamed.liveAnswer()->toHtml(), whole.toHtml()) << c.name << " at " << step.toStdString();
        }
        // The answer is complete: it goes into its cell.
        streamed.showSession(session, 13);
        EXPECT_FALSE(streamed.liveAnswer()) << c.name;
        // A view that never streamed. The HTML is compared as well as the plain text, because it
        // also shows formats left behind by an earlier step, such as a paragraph that kept a
        // heading's style.
        ChatTranscript fresh;
        fresh.resize(600, 400);
        fresh.showSession(session, 13);
        EXPECT_EQ(streamed.document()->toHtml(), fresh.document()->toHtml()) << c.name;
        EXPECT_EQ(streamed.toPlainText(), fresh.toPlainText()) << c.name;
    }
}

// The next question can come before a frame showed the last answer complete: that answer leaves
// its live state then, and only the new one streams.
TEST(ChatTranscriptStream, AnAnswerOvertakenByTheNextQuestionIsCompleteAndOnlyTheNewOneStreams) {
    auto message = [](const char* role, const char* text) {
        return std::make_shared<AiChatMessage>(AiChatMessage{QLatin1String(role), QString::fromUtf8(text), {}, false});
    };
    auto session = std::make_shared<AiChatSession>();
    session->id = QStringLiteral("overtaken");
    session->messages = {message("user", "one"), message("assistant", "first")};
    ChatTranscript view;
    view.resize(600, 400);
    view.showSession(session, 13, true);
    ASSERT_TRUE(view.liveAnswer());
    // Both messages are added between two drawings that have streaming on, so the view is never
    // told on its own that "first" is complete.
    session->messages.append(message("user", "two"));
    session->messages.append(message("assistant", "growing"));
    view.showSession(session, 13, true);
    ASSERT_TRUE(view.liveAnswer());
    // The live document holds the new answer alone; "first" has gone into the transcript as
    // finished text.
    EXPECT_EQ(view.liveAnswer()->toPlainText(), QStringLiteral("growing"));
    view.showSession(session, 13);
    EXPECT_FALSE(view.liveAnswer());
    ChatTranscript fresh;
    fresh.resize(600, 400);
    fresh.showSession(session, 13);
    // Nothing may be lost or doubled on the way out of the live state, for either answer.
    EXPECT_EQ(view.toPlainText(), fresh.toPlainText());
}

// Ticks and search are separate: a tick survives when a search hides its row. The labels and the
// deletion are checked with some of the ticks out of sight.
TEST_F(ChatPageTest, SessionsSearchTickAndDelete) {
    AiChatPage& p = open();
    // Serves however many requests come, so the three sends below need no replies queued one by
    // one.
    server.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::chat(QStringLiteral("answer")); };
    const QStringList titles{QStringLiteral("Covenant questions"), QStringLiteral("Prayer times"), QStringLiteral("Covenant history")};
    // The first message of a chat becomes its title, so each round makes one session with a known
    // name.
    for (const QString& t : titles) {
        awaitTask(p._newChat());
        p.input()->setTextAtEnd(t);
        awaitTask(p._send());
    }
    const auto all = aiChatService().sessions();
    // The three chats made here and the untouched one the page opened with. The newest comes
    // first: all[0] is "Covenant history", all[2] "Covenant questions" and all[3] the untouched
    // one.
    ASSERT_EQ(all.size(), 4);
    p.toggleTick(all[0]->id, true);   // Covenant history
    p.toggleTick(all[1]->id, true);   // Prayer times
    p.searchField()->setText(QStringLiteral("covenant"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.searchHits().has_value(); }, 15000));
    // The list follows the hits on the page's next layout; wait for it, not for a time.
    const QStringList hits{all[0]->id, all[2]->id};
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.listedIds() == hits; }, 15000));
    // Repeats the condition of the wait as a comparison, so a failure prints both lists.
    EXPECT_EQ(p.listedIds(), hits);
    EXPECT_EQ(p.sessionHeader()->text(), L10nService::instance().tr(QStringLiteral("aiChatSearchResults")) + QStringLiteral(" (2)"));
    // Counts only the listed ticks.
    EXPECT_EQ(p.deleteSelectedButton()->text(), L10nService::instance().t(QStringLiteral("aiChatDeleteSelectedN"), {{QStringLiteral("n"), 1}}));
    // One of the two listed rows is ticked, so the button still offers to select the rest.
    EXPECT_EQ(p.selectAllButton()->text(), L10nService::instance().tr(QStringLiteral("aiChatSelectAll")));
    shot(QStringLiteral("sessions_searched_ticked"));
    // The confirmation counts every tick, listed or not.
    answers = {false};
    awaitTask(p._deleteSelectedSessions());
    // Two, where the button above says 1: the hidden tick on all[1] would be deleted too, and the
    // question has to say so.
    EXPECT_TRUE(asked.last().endsWith(L10nService::instance().t(QStringLiteral("aiChatConfirmDeleteN"), {{QStringLiteral("n"), 2}})));
    // The scripted reply was no, so nothing has gone.
    EXPECT_EQ(aiChatService().sessions().size(), 4);
    // Spaces only: every session, the plain header.
    p.searchField()->setText(QStringLiteral("   "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.searchHits().has_value(); }, 15000));
    EXPECT_EQ(p.listedIds().size(), 4);
    EXPECT_EQ(p.sessionHeader()->text(), L10nService::instance().tr(QStringLiteral("aiChatSessions")));
    // A search matching nothing disables select-all.
    p.searchField()->setText(QStringLiteral("zzz"));
    // A search without matches has a value, an empty list; no search has no value at all. The page
    // treats them differently: the first lists nothing, the second lists every session.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.searchHits().has_value(); }, 15000));
    EXPECT_FALSE(p.selectAllButton()->isEnabled());
    p.searchField()->clear();
    // The ticking below takes the listed rows, so the full list has to be back first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.searchHits().has_value(); }, 15000));
    // Tick everything, delete: one new empty session remains, no ticks.
    p._toggleSelectAll(p.listedIds());
    EXPECT_EQ(p.selectAllButton()->text(), L10nService::instance().tr(QStringLiteral("aiChatDeselectAll")));
    // The one scripted reply has been used, so the confirmation now says yes.
    awaitTask(p._deleteSelectedSessions());
    ASSERT_EQ(aiChatService().sessions().size(), 1);
    EXPECT_EQ(aiChatService().activeSession()->title, QStringLiteral("New chat"));
    EXPECT_TRUE(p.selectedIds().isEmpty());
    // Deleting the only session by its cross leaves a new one.
    const QString only = aiChatService().sessions().first()->id;
    awaitTask(p._deleteSession(only));
    ASSERT_EQ(aiChatService().sessions().size(), 1);
    // The count is 1 before and after, so the id is what shows that the old session was replaced
    // and not just emptied.
    EXPECT_NE(aiChatService().sessions().first()->id, only);
}

TEST_F(ChatPageTest, SessionRowsTickSelectAndDeleteByPress) {
    AiChatPage& p = open();
    awaitTask(p._newChat());
    // A copy, so the ids of both rows can still be compared after one is deleted.
    const auto sessions = aiChatService().sessions();
    ASSERT_EQ(sessions.size(), 2);
    settle();
    QListView* list = p.sessionList();
    // Looks up the row's rectangle at each press, since rows move when one is deleted. The click
    // goes to the viewport, which is the widget that takes an item view's mouse events.
    auto press = [&](int row, auto where) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where(r));
        settle();
    };
    press(1, [](const QRect& r) { return ChatSessionDelegate::tickRect(r).center(); });
    EXPECT_EQ(p.selectedIds(), (QSet<QString>{sessions[1]->id}));
    // Row 0 is the newer chat and was made active when it was created.
    EXPECT_EQ(aiChatService().activeSessionId(), sessions[0]->id); // a tick selects nothing
    press(1, [](const QRect& r) { return r.center(); });
    EXPECT_EQ(aiChatService().activeSessionId(), sessions[1]->id);
    answers = {true};
    // The cross of row 0 deletes a chat that is not the active one, so the chat selected a moment
    // ago has to stay.
    press(0, [](const QRect& r) { return ChatSessionDelegate::crossRect(r).center(); });
    // The press starts a deletion that first goes through the confirmation, so the result is
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([] { return aiChatService().sessions().size() == 1; }, 15000));
    EXPECT_EQ(aiChatService().sessions().first()->id, sessions[1]->id);
    EXPECT_EQ(list->model()->rowCount(), 1);
}

TEST_F(ChatPageTest, OnlyTheNewestSearchIsShown) {
    AiChatPage& p = open();
    // The statement below writes to the ai_chats table directly, past the service, so the table
    // has to exist by then.
    awaitTask(aiChatService().ensureTables());
    db->sql().exec(QStringLiteral("UPDATE ai_chats SET title = 'alpha' WHERE id = ?"), {aiChatService().sessions().first()->id});
    p.searchField()->setText(QStringLiteral("alp"));
    // Typed with no turn of the event loop between, so the second search starts before the first
    // can have been shown.
    p.searchField()->setText(QStringLiteral("nothing-matches"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.searchHits().has_value(); }, 15000));
    settle();
    // Empty but present: the answer to the second text. A late result for "alp" would have to be
    // dropped, not put in its place.
    EXPECT_TRUE(p.searchHits()->isEmpty());
    EXPECT_TRUE(p.listedIds().isEmpty());
}

TEST_F(ChatPageTest, ClearAsksOnlyWhenThereIsSomethingToClear) {
    AiChatPage& p = open();
    // The chat is still empty, so this returns without a question.
    awaitTask(p._clearActive());
    EXPECT_TRUE(asked.isEmpty());
    p.input()->setTextAtEnd(QStringLiteral("q"));
    awaitTask(p._send());
    awaitTask(p._clearActive());
    // One question from two calls, and with no reply scripted it was answered with yes, so the
    // messages are gone.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(aiChatService().activeSession()->messages.isEmpty());
}

TEST_F(ChatPageTest, FontSizeButtonsPinchAndColumnWidth) {
    AiChatPage& p = open();
    // The page follows the settings through their change signals; each check waits for that, not for a time.
    auto buttonShows = [&](const QString& size) {
        return QTest::qWaitFor([&] { return p.fontSizeButton()->text() == size; }, 15000);
    };
    auto columnIs = [&](int width) {
        return QTest::qWaitFor([&] { return p.sessionColumn()->width() == width; }, 15000);
    };
    EXPECT_EQ(p.fontSizeButton()->text(), QStringLiteral("13"));
    appSettings().setAiChatFontSize(28);
    EXPECT_TRUE(buttonShows(QStringLiteral("28"))) << p.fontSizeButton()->text().toStdString();
    appSettings().setAiChatFontSize(13);
    ASSERT_TRUE(buttonShows(QStringLiteral("13"))) << p.fontSizeButton()->text().toStdString();
    QWidget* target = p.messageView();
    const QPointingDevice* device = QPointingDevice::primaryPointingDevice();
    // Sends the gesture straight to the message view. sendEvent returns after the event was
    // handled, so the size can be read on the next line.
    auto gesture = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent e(type, device, 2, QPointF(50, 50), QPointF(50, 50), QPointF(50, 50), value, QPointF());
        QApplication::sendEvent(target, &e);
    };
    gesture(Qt::BeginNativeGesture, 0);
    // The size at the start of the pinch is kept as its base; a zoom is worked out from it.
    EXPECT_EQ(p.messageView()->pinchBaseFont(), 13.0);
    gesture(Qt::ZoomNativeGesture, 0.5);
    // 13 × (1 + 0.5) = 19.5; the setting keeps the fraction.
    EXPECT_DOUBLE_EQ(appSettings().aiChatFontSize(), 19.5);
    gesture(Qt::ZoomNativeGesture, 1.0);
    // The second step builds on the first: 13 × (1 + 1.0) alone would give 26. Together they pass
    // 28, where the size stops.
    EXPECT_DOUBLE_EQ(appSettings().aiChatFontSize(), 28);
    gesture(Qt::EndNativeGesture, 0);
    // The base goes with the end of the gesture, so the next pinch starts from the size of that
    // moment.
    EXPECT_FALSE(p.messageView()->pinchBaseFont().has_value());
    EXPECT_TRUE(buttonShows(QStringLiteral("28"))) << p.fontSizeButton()->text().toStdString();
    appSettings().setAiChatFontSize(19.5);
    // The label cuts the fraction off, where rounding would show 20.
    EXPECT_TRUE(buttonShows(QStringLiteral("19"))) << p.fontSizeButton()->text().toStdString();

    appSettings().setAiChatSessionsWidth(1000);
    // The stored width may be anything, but the column keeps within limits: on this page of 1000,
    // a setting of 1000 gives 400 and one of 10 gives 80.
    EXPECT_TRUE(columnIs(400)) << p.sessionColumn()->width();
    appSettings().setAiChatSessionsWidth(10);
    EXPECT_TRUE(columnIs(80)) << p.sessionColumn()->width();
}

TEST_F(ChatPageTest, TargetMenuMarksTheCurrentTargetAndDisablesUnready) {
    AiChatPage& p = open();
    // Filled by hand, so the entries can be read before the menu has been opened.
    p._fillTargetMenu();
    QMenu* menu = p.targetPicker()->menu();
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_EQ(actions[0]->data().toString(), QStringLiteral("primary"));
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled()); // the secondary has no key
    // popup returns at once, where exec would hold the test until the menu closes.
    menu->popup(p.targetPicker()->mapToGlobal(QPoint(0, p.targetPicker()->height())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 15000));
    ASSERT_TRUE(waitAnimationsSettled(menu));
    menu->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("chat_target_menu.png")));
    menu->hide();
    // A chosen target that is not ready falls back to the first.
    aiChatService().setTarget(QStringLiteral("secondary"));
    settle();
    // Compares the start of the text, so anything the button shows after the label does not
    // matter.
    EXPECT_TRUE(p.targetPicker()->text().startsWith(aiChatTargets().first().label));
}

TEST_F(ChatPageTest, DroppedFilesBecomePiecesInTheInput) {
    AiChatPage& p = open();
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("note.txt"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("dropped text");
    f.close();
    const QString image = dir.filePath(QStringLiteral("pic.png"));
    // An empty file is enough, since an image goes in by its name and its content does not appear.
    QFile(image).open(QIODevice::WriteOnly);
    p.input()->setTextAtEnd(QStringLiteral("Question"));
    // The events below hold a pointer to this data and do not own it, so it has to outlive them
    // all.
    QMimeData mime;
    // One of each kind: a text file, an image and a web address.
    mime.setUrls({QUrl::fromLocalFile(text), QUrl::fromLocalFile(image), QUrl(QStringLiteral("https://example.com/x.txt"))});
    ChatInputArea* area = p.input();
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &enter);
    EXPECT_TRUE(area->dragOver());
    EXPECT_EQ(area->edit()->placeholderText(), L10nService::instance().tr(QStringLiteral("aiChatDropToAttach")));
    shot(QStringLiteral("drop_highlight"));
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &drop);
    EXPECT_FALSE(area->dragOver());
    // The parts are set apart by blank lines after what was already typed: the text file gives its
    // name and content, the image its name alone, and the web address nothing.
    EXPECT_EQ(p.input()->text(), QStringLiteral("Question\n\n[📎 note.txt]\n\ndropped text\n\n[📎 pic.png]"));
    // While an answer is generated the input is disabled but still takes drops.
    server.setHolding(true);
    p.input()->setTextAtEnd(QStringLiteral("ask"));
    // Left unfinished while the server holds back its reply, which keeps the page in the
    // generating state for the second drop.
    auto turn = p._send();
    ASSERT_TRUE(QTest::qWaitFor([] { return aiChatService().isGenerating(); }, 15000));
    settle();
    QDragEnterEvent enterAgain(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &enterAgain);
    QDropEvent again(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &again);
    // The send emptied the field, so the dropped file now comes first, with no question before it.
    EXPECT_TRUE(p.input()->text().startsWith(QStringLiteral("[📎 note.txt]"))) << p.input()->text().toStdString();
    // The request may still be on its way to the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.held() == 1; }, 15000));
    server.release();
    // The turn has to end before the page does, and it can do so now that the reply is released.
    awaitTask(std::move(turn));
}

TEST_F(ChatPageTest, SelectionMenuSendsTrimmedTextToTheInput) {
    AiChatPage& p = open();
    server.queue(LocalAiServer::chat(QStringLiteral("Alpha beta gamma")));
    p.input()->setTextAtEnd(QStringLiteral("q"));
    awaitTask(p._send());
    settle();
    ChatTranscript* t = p.messageView()->transcript();
    const QString sendLabel = L10nService::instance().tr(QStringLiteral("aiChatSendToChat"));
    // Builds a new menu at each call, because the items depend on the selection of that moment.
    auto hasSend = [&] {
        const std::unique_ptr<QMenu> menu = t->buildChatSelMenu(QPoint(5, 5));
        for (QAction* a : menu->actions())
            if (a->text() == sendLabel) return true;
        return false;
    };
    // find returns a cursor with the match selected, so setting it on the view selects the word.
    // It is null when nothing matches.
    QTextCursor c = t->document()->find(QStringLiteral("beta"));
    ASSERT_FALSE(c.isNull());
    t->setTextCursor(c);
    EXPECT_TRUE(hasSend());
    p.input()->setTextAtEnd(QStringLiteral("old  "));
    {
        const std::unique_ptr<QMenu> menu = t->buildChatSelMenu(QPoint(5, 5));
        EXPECT_GT(menu->actions().size(), 1); // the widget's own items come first
        // The send item is the last one, after those of the widget.
        menu->actions().last()->trigger();
    }
    // What was in the field stays untouched, its two trailing spaces included, and the selection
    // follows after a blank line.
    EXPECT_EQ(p.input()->text(), QStringLiteral("old  \n\nbeta"));
    // White space only: no extra item.
    QTextCursor space = t->document()->find(QStringLiteral(" "));
    t->setTextCursor(space);
    // The selection is one space, which is empty once trimmed, so there is nothing to send.
    EXPECT_FALSE(hasSend());
}

TEST_F(ChatPageTest, HostileMarkdownLoadsNothingAndLinksGoThroughTheOpener) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("secret.png"));
    // A real image that could be loaded, so a null resource below means it was refused and not
    // that it was missing.
    QImage(4, 4, QImage::Format_RGB32).save(png);
    const QUrl fileUrl = QUrl::fromLocalFile(png);
    QList<QUrl> opened;
    // Takes the place of the system's browser and notes each address. It refers to the local list,
    // so it has to be removed before the test ends.
    ExternalLinkOpener::instance().setOpener([&opened](const QUrl& u) {
        opened.append(u);
        return true;
    });
    AiChatPage& p = open();
    // arg fills both places marked %1, so the same file is named once as a Markdown image and once
    // in an HTML tag.
    server.queue(LocalAiServer::chat(QStringLiteral("![x](%1) <img src=\"%1\"> [site](https://example.com/a)").arg(fileUrl.toString())));
    p.input()->setTextAtEnd(QStringLiteral("q"));
    awaitTask(p._send());
    settle();
    ChatTranscript* t = p.messageView()->transcript();
    // Draws the view, which is when a document asks for its images. Without it the resource could
    // be null simply because nothing had asked yet.
    t->grab();
    EXPECT_TRUE(t->document()->resource(QTextDocument::ImageResource, fileUrl).isNull());
    emit t->anchorClicked(QUrl(QStringLiteral("https://example.com/a")));
    emit t->anchorClicked(fileUrl);
    // Two links were clicked and one came through: the web address is opened, the local file is
    // not.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://example.com/a")));
    ExternalLinkOpener::instance().setOpener({});
    ExternalLinkOpener::instance().setAsker({});
}

TEST_F(ChatPageTest, SnippetsBarMenuChipsAndDialog) {
    // Snippets are kept by language, so the test works on the list of the language now shown.
    const QString lang = L10nService::instance().uiLanguage();
    AiChatPage& p = open();
    EXPECT_TRUE(p.snippetsBar()->showsPinHint());
    // Without snippets the menu holds just the entry for managing them.
    ASSERT_EQ(p.snippetsBar()->menuButton()->menu()->actions().size(), 1);
    appSettings().addAiChatSnippetFor(lang, QStringLiteral("  Summarise the passage  "));
    appSettings().addAiChatSnippetFor(lang, QStringLiteral("Nineteen characters"));
    appSettings().addAiChatSnippetFor(lang, QStringLiteral("Summarise the passage"));
    appSettings().addAiChatSnippetFor(QStringLiteral("ko"), QStringLiteral("요약"));
    // Four were added and two are in this list: spaces at the ends are trimmed, which makes the
    // third a duplicate of the first, and the Korean one belongs to its own list.
    EXPECT_EQ(appSettings().aiChatSnippetsFor(lang), (QStringList{QStringLiteral("Summarise the passage"), QStringLiteral("Nineteen characters")}));
    appSettings().toggleAiChatSnippetFavoriteFor(lang, QStringLiteral("Nineteen characters"));
    // The bar rebuilds on a later turn of the loop, which a busy machine may take a while to reach.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.snippetsBar()->chips().size() == 1; }, 15000))
        << p.snippetsBar()->chips().size();
    // The text has 19 characters; the chip shows the first 18 and an ellipsis.
    EXPECT_EQ(static_cast<QPushButton*>(p.snippetsBar()->chips().first())->text(), QStringLiteral("Nineteen character…"));
    EXPECT_EQ(p.snippetsBar()->menuButton()->menu()->actions().size(), 4); // two, divider, manage
    shot(QStringLiteral("snippet_bar"));
    // A menu entry replaces the selected word.
    p.input()->setTextAtEnd(QStringLiteral("please WORD now"));
    QTextCursor c = p.input()->edit()->textCursor();
    // "please " takes up positions 0 to 6, so WORD lies between 7 and 11. textCursor gives a copy,
    // so the selection counts only after it is set back on the field.
    c.setPosition(7);
    c.setPosition(11, QTextCursor::KeepAnchor);
    p.input()->edit()->setTextCursor(c);
    // The first entry is the first snippet stored; being a favourite did not move the other one
    // ahead of it.
    p.snippetsBar()->menuButton()->menu()->actions().first()->trigger();
    EXPECT_EQ(p.input()->text(), QStringLiteral("please Summarise the passage now"));
    // A chip discards the half-written question and sends its whole snippet.
    server.queue(LocalAiServer::chat(QStringLiteral("ok")));
    awaitTask(p._sendImmediately(QStringLiteral("Nineteen characters")));
    // The whole snippet was sent, not the shortened label. It is the first message, because the
    // text put in by the menu was never sent.
    EXPECT_EQ(aiChatService().activeSession()->messages.first()->content, QStringLiteral("Nineteen characters"));
    EXPECT_TRUE(p.input()->text().isEmpty());

    AiSnippetsDialog dialog(page.get());
    dialog.show();
    EXPECT_EQ(dialog.rowCount(), 2);
    dialog.field()->setPlainText(QStringLiteral("   "));
    dialog.add();
    // White space alone is not added.
    EXPECT_EQ(appSettings().aiChatSnippetsFor(lang).size(), 2);
    dialog.field()->setPlainText(QStringLiteral(" Third one "));
    dialog.add();
    settle();
    EXPECT_EQ(dialog.rowCount(), 3);
    // The field is emptied after a snippet was added, ready for the next one.
    EXPECT_TRUE(dialog.field()->toPlainText().isEmpty());
    dialog.grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("chat_snippet_dialog.png")));
    // Deleting the favourite removes its chip.
    appSettings().removeAiChatSnippetAtFor(lang, 1);
    settle();
    // The dialog follows the settings when they change from outside it. Index 1 was "Nineteen
    // characters", whose mark as a favourite goes with it.
    EXPECT_EQ(dialog.rowCount(), 2);
    EXPECT_TRUE(p.snippetsBar()->chips().isEmpty());
    dialog.choose(QStringLiteral("Third one"));
    // Found without the spaces it was typed with, since adding trimmed it.
    EXPECT_EQ(dialog.chosen(), QStringLiteral("Third one"));
    // Removes the first entry until none is left, since the others move up each time. The Korean
    // list is separate and held one entry.
    while (!appSettings().aiChatSnippetsFor(lang).isEmpty())
        appSettings().removeAiChatSnippetAtFor(lang, 0);
    appSettings().removeAiChatSnippetAtFor(QStringLiteral("ko"), 0);
}

TEST_F(ChatPageTest, BackAndCloseRunOnClose) {
    AiChatPage& p = open();
    for (QToolButton* b : p.findChildren<QToolButton*>())
        if (b->toolTip() == L10nService::instance().tr(QStringLiteral("commonClose")) ||
            b->toolTip() == L10nService::instance().tr(QStringLiteral("mailBackToLibrary")))
            b->click();
    // The close and the back button each ran the callback once. It merely counts here, so the page
    // outlives the first click and the loop can go on.
    EXPECT_EQ(closed, 2);
}

} // namespace
} // namespace zelvora::test
