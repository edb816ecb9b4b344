/*
 * Runs the translate and proofread buttons of the compose window against a local server that plays
 * the AI provider. The fixture points the settings at that server, and a test queues a reply,
 * clicks a button, waits for the answer dialog and picks one of its buttons. The checks then look
 * at the request that was sent, the body, its undo history and the busy state. A reply has to be
 * queued before the click that asks for it, and idle() has to succeed before the next click,
 * because the button is gone while a request runs.
 */
#include "mail/compose/compose_signatures_fixture.h"

#include "platform/credential_store.h"
#include "services/ai/deep_seek_service.h"
#include "services/settings/app_settings.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "support/qtry.h"
#include "ui/mail/compose/mail_translation_language_drop.h"

#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace zelvora::test {
namespace {

// The compose against a stand-in provider, with consent given and short retry waits.
class ComposeAi : public ComposeFixture {
  protected:
    void SetUp() override {
        ComposeFixture::SetUp();
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        // The cast to a reference throws std::bad_cast if the store in place is not the fake one,
        // so the test key cannot end up in another kind of store.
        dynamic_cast<FakeCredentialStore&>(CredentialStore::instance()).seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-test"));
        appSettings().load();
        // Address and model are set after load(), so loaded values cannot take their place.
        appSettings().setDeepSeekApiUrl(server.url());
        appSettings().setDeepSeekModel(QStringLiteral("stand-in"));
        timing(std::chrono::milliseconds(5000));
    }
    // The service is a single instance that outlives the fixture, so the short timings are put
    // back to a default-constructed value before the next test.
    void TearDown() override {
        DeepSeekService::instance().setRetryTimingForTests({});
        ComposeFixture::TearDown();
    }
    // Sets the request limit together with waits of 20 and 40 ms, which keep tests with repeated
    // failures quick.
    static void timing(std::chrono::milliseconds limit) {
        using std::chrono::milliseconds;
        DeepSeekService::instance().setRetryTimingForTests({limit, milliseconds(20), milliseconds(40)});
    }
    // Opens the window and a compose in it, or gives null when no compose came up. setPlainText()
    // also clears the undo history, so a later undo cannot go back past this text.
    MailComposeDialog* withBody(const QString& text, int width = 1280) {
        openWindow(width, 800);
        MailComposeDialog* c = open();
        if (!c) return nullptr;
        c->state()._body->setPlainText(text);
        drainEvents();
        return c;
    }
    // Looks the button up by object name and gives null when the strip has none. The tests use
    // that null as a sign too: mtr-go is missing while a request runs.
    static QToolButton* button(MailComposeDialog* c, const char* name) {
        return c->aiStrip()->findChild<QToolButton*>(QString::fromLatin1(name));
    }
    // The answer dialog once it shows.
    static QDialog* resultOf(MailComposeDialog* c) {
        (void)QTest::qWaitFor([&] { return c->aiResultDialog() && c->aiResultDialog()->isVisible(); }, 15000);
        // The result of the wait is dropped, so after 15 s without an answer this is null or a
        // dialog that is not visible yet. Callers assert on it before they use it.
        return c->aiResultDialog();
    }
    // The button name is "mtr-" plus the value, as in mtr-replace. The button must exist, since
    // the result of the search is used unchecked; a proofreading dialog, for one, has no
    // mtr-append.
    static void answer(QDialog* d, const char* value) { d->findChild<QPushButton*>(QStringLiteral("mtr-") + QLatin1String(value))->click(); }
    // Waits for both signs of the end: the busy flag is down and the translate button is back in
    // the strip. The wait runs the event loop, which lets the compose finish its work after an
    // answer.
    static bool idle(MailComposeDialog* c) {
        return QTest::qWaitFor([&] { return !c->state()._aiBusy && button(c, "mtr-go"); }, 15000);
    }
    // Message 0 of a request holds the instructions, message 1 the text of the mail.
    static QString systemOf(const LocalAiServer::Request& r) { return LocalAiServer::messageContent(r, 0); }

    // Each test gets a new fixture and with it a new server, so requests().first() is the first
    // request of that very test.
    LocalAiServer server;
};

TEST_F(ComposeAi, TranslateWithAutoSendsNoSourceAndReplaceIsOneUndoStep) {
    MailComposeDialog* c = withBody(QStringLiteral("  안녕하세요\n감사합니다  "));
    ASSERT_TRUE(c);
    server.queue(LocalAiServer::chat(QStringLiteral("Hello\nThank you")));
    button(c, "mtr-go")->click();
    // Checked straight after the click, with no event loop in between: the busy state has to begin
    // inside the click itself, or a second click could slip in.
    EXPECT_TRUE(c->state()._aiBusy);
    EXPECT_TRUE(c->aiStrip()->findChild<QProgressBar*>(QStringLiteral("mtr-busy")));
    EXPECT_FALSE(button(c, "mtr-go")) << "a second request cannot start";
    QDialog* d = resultOf(c);
    ASSERT_TRUE(d);
    ASSERT_EQ(server.requests().size(), 1);
    const QString system = systemOf(server.requests().first());
    EXPECT_TRUE(system.contains(QStringLiteral("detect it automatically"))) << system.toStdString();
    EXPECT_FALSE(system.contains(QStringLiteral("from Korean")));
    EXPECT_TRUE(system.contains(QStringLiteral("into English")));
    // The two blanks at either end are gone, while the line feed between the two lines stays.
    EXPECT_EQ(LocalAiServer::messageContent(server.requests().first(), 1), QStringLiteral("안녕하세요\n감사합니다")) << "sent trimmed";
    // Typed while the dialog stood: the replace takes the body as it is now, and undo brings it back.
    c->state()._body->appendPlainText(QStringLiteral("P.S."));
    const QString before = c->state()._body->toPlainText();
    answer(d, "replace");
    ASSERT_TRUE(idle(c));
    EXPECT_EQ(c->state()._body->toPlainText(), QStringLiteral("Hello\nThank you"));
    // A single undo has to bring back the whole earlier body, outer blanks and the P.S. line
    // included.
    c->state()._body->undo();
    EXPECT_EQ(c->state()._body->toPlainText(), before);
}

TEST_F(ComposeAi, AppendGoesBelowTheBodyAsItIsWhenTheUserAnswers) {
    MailComposeDialog* c = withBody(QStringLiteral("line one\nline two"));
    ASSERT_TRUE(c);
    server.queue(LocalAiServer::chat(QStringLiteral("번역")));
    button(c, "mtr-go")->click();
    QDialog* d = resultOf(c);
    ASSERT_TRUE(d);
    answer(d, "append");
    ASSERT_TRUE(idle(c));
    // The answer goes under a blank line and a line of three dashes, and the one undo below takes
    // separator and answer away together.
    EXPECT_EQ(c->state()._body->toPlainText(), QStringLiteral("line one\nline two\n\n---\n번역"));
    c->state()._body->undo();
    EXPECT_EQ(c->state()._body->toPlainText(), QStringLiteral("line one\nline two"));
}

TEST_F(ComposeAi, CancelOrDismissLeavesTheBodyAndEndsTheBusyState) {
    MailComposeDialog* c = withBody(QStringLiteral("keep"));
    ASSERT_TRUE(c);
    // Both ways out run on the same compose, so the second round also shows that the first left it
    // ready for another request. reject() stands for closing the dialog without any of its
    // buttons.
    for (const bool dismiss : {false, true}) {
        server.queue(LocalAiServer::chat(QStringLiteral("other")));
        button(c, "mtr-go")->click();
        QDialog* d = resultOf(c);
        ASSERT_TRUE(d);
        if (dismiss) d->reject();
        else answer(d, "cancel");
        ASSERT_TRUE(idle(c));
        EXPECT_EQ(c->state()._body->toPlainText(), QStringLiteral("keep"));
    }
}

TEST_F(ComposeAi, AChosenSourceIsNamedAndTheChoiceIsStored) {
    MailComposeDialog* c = withBody(QStringLiteral("本文"));
    ASSERT_TRUE(c);
    auto* src = c->aiStrip()->findChild<MailTrLangDrop*>(QStringLiteral("mtr-src"));
    ASSERT_TRUE(src);
    // Emitting activated with the row of the code acts like a pick from the list without opening
    // the popup.
    emit src->activated(src->findData(QStringLiteral("ja")));
    auto* tgt = c->aiStrip()->findChild<MailTrLangDrop*>(QStringLiteral("mtr-tgt"));
    ASSERT_TRUE(tgt);
    emit tgt->activated(tgt->findData(QStringLiteral("zh")));
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("mail_tr_src")), QStringLiteral("ja"));
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("mail_tr_tgt")), QStringLiteral("zh"));
    server.queue(LocalAiServer::chat(QStringLiteral("正文")));
    button(c, "mtr-go")->click();
    QDialog* d = resultOf(c);
    ASSERT_TRUE(d);
    const QString system = systemOf(server.requests().first());
    // The stored codes ja and zh have to reach the instructions as language names.
    EXPECT_TRUE(system.contains(QStringLiteral("from Japanese into Simplified Chinese"))) << system.toStdString();
    answer(d, "cancel");
    ASSERT_TRUE(idle(c));
}

TEST_F(ComposeAi, StoredCodesOutsideTheTableFallBack) {
    struct Case {
        const char* src;
        const char* tgt;
        const char* wantSrc;
        const char* wantTgt;
    };
    // An unknown code falls back by itself: xx becomes auto and fa becomes en. A missing value
    // gives the same defaults. The code auto is valid as a source but not as a target, so the pair
    // auto/auto ends as auto/en.
    const Case cases[] = {{"xx", "fa", "auto", "en"}, {"ja", "ko", "ja", "ko"}, {nullptr, nullptr, "auto", "en"}, {"auto", "auto", "auto", "en"}};
    for (const Case& k : cases) {
        if (k.src) Preferences::instance().setString(QStringLiteral("mail_tr_src"), QString::fromLatin1(k.src));
        else Preferences::instance().remove(QStringLiteral("mail_tr_src"));
        if (k.tgt) Preferences::instance().setString(QStringLiteral("mail_tr_tgt"), QString::fromLatin1(k.tgt));
        else Preferences::instance().remove(QStringLiteral("mail_tr_tgt"));
        MailComposeDialog* c = withBody(QString());
        ASSERT_TRUE(c);
        drainEvents();
        EXPECT_EQ(c->state()._trSrc, QString::fromLatin1(k.wantSrc)) << k.src;
        EXPECT_EQ(c->state()._trTgt, QString::fromLatin1(k.wantTgt)) << k.tgt;
        auto* tgt = c->aiStrip()->findChild<MailTrLangDrop*>(QStringLiteral("mtr-tgt"));
        ASSERT_TRUE(tgt);
        // The closed drop-down shows the code in capitals, for example EN for en.
        EXPECT_EQ(tgt->faceText(), QString::fromLatin1(k.wantTgt).toUpper());
        c->_finish(false);
        ASSERT_TRUE(closedWith(false));
        // The compose is closed and its window dropped, so the next case opens a new one that
        // reads the preferences stored for it.
        window.reset();
        drainEvents();
    }
}

TEST_F(ComposeAi, ABlankBodyIsReportedAndNothingIsSent) {
    MailComposeDialog* c = withBody(QStringLiteral("   \n  "));
    ASSERT_TRUE(c);
    // Blanks and line feeds count as empty for both buttons. The message and the idle state are
    // checked right after the click, before any event runs.
    for (const char* b : {"mtr-go", "mtr-proof"}) {
        button(c, b)->click();
        EXPECT_EQ(message(), tr("mailAiEmptyBody"));
        EXPECT_FALSE(c->state()._aiBusy);
    }
    // Gives a request that was merely queued the chance to reach the server before the list is
    // checked.
    drainEvents();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ComposeAi, FailuresSayWhatFailedAndLeaveTheBody) {
    struct Case {
        const char* name;
        std::function<void(LocalAiServer&)> script;
        const char* button;
        const char* key;
    };
    const Case cases[] = {
        {"error", [](LocalAiServer& s) { for (int i = 0; i < 3; ++i) s.queue(LocalAiServer::status(500, R"({"error":{"message":"boom"}})")); },
         "mtr-go", "mailAiTranslateFail"},
        {"cut", [](LocalAiServer& s) {
             // Three replies of the same kind, so that a retry meets the same failure and not an
             // empty queue.
             for (int i = 0; i < 3; ++i) {
                 LocalAiServer::Reply r = LocalAiServer::chat(QStringLiteral("a long answer that is cut"));
                 r.cutAfter = 10;
                 s.queue(r);
             }
         }, "mtr-proof", "mailAiProofreadFail"},
        {"empty answer", [](LocalAiServer& s) { for (int i = 0; i < 3; ++i) s.queue(LocalAiServer::chat(QString())); }, "mtr-go",
         "mailAiTranslateFail"},
        {"silence", [](LocalAiServer& s) { s.setHolding(true); }, "mtr-go", "mailAiTranslateFail"},
    };
    for (const Case& k : cases) {
        // Each case starts from a server that answers again, whatever the case before it did.
        server.setHolding(false);
        server.release();
        // A held request ends just by its time limit. With the usual 5000 ms a few attempts would
        // use up the 15 s idle() waits, so this case takes 300 ms.
        if (QLatin1String(k.name) == QLatin1String("silence")) timing(std::chrono::milliseconds(300));
        k.script(server);
        MailComposeDialog* c = withBody(QStringLiteral("the body"));
        ASSERT_TRUE(c);
        button(c, k.button)->click();
        ASSERT_TRUE(idle(c)) << k.name;
        EXPECT_TRUE(message().startsWith(tr(k.key) + QStringLiteral(": "))) << k.name << " " << message().toStdString();
        // The 2 stands for the colon and the blank, so at least one character of the reason must
        // come after them.
        EXPECT_GT(message().size(), tr(k.key).size() + 2) << "the failure text follows";
        EXPECT_EQ(c->state()._body->toPlainText(), QStringLiteral("the body")) << k.name;
        EXPECT_FALSE(c->aiResultDialog()) << k.name;
        c->_finish(false);
        ASSERT_TRUE(closedWith(false));
        window.reset();
        drainEvents();
    }
}

TEST_F(ComposeAi, ASlowAnswerKeepsTheBodyEditableAndProofreadReplaces) {
    MailComposeDialog* c = withBody(QStringLiteral("teh text"));
    ASSERT_TRUE(c);
    LocalAiServer::Reply slow = LocalAiServer::chat(QStringLiteral("the text"));
    // The delay leaves time to type into the body between the click and the answer.
    slow.delayMs = 400;
    server.queue(slow);
    button(c, "mtr-proof")->click();
    EXPECT_FALSE(c->state()._body->isReadOnly());
    c->state()._body->appendPlainText(QStringLiteral("typed meanwhile"));
    QDialog* d = resultOf(c);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->objectName(), QStringLiteral("mtr-proofResult"));
    EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("mtr-append"))) << "proofreading only replaces";
    // The request holds the body as it was at the click, without the line typed afterwards.
    EXPECT_EQ(LocalAiServer::messageContent(server.requests().first(), 1), QStringLiteral("teh text"));
    answer(d, "replace");
    ASSERT_TRUE(idle(c));
    EXPECT_EQ(c->state()._body->toPlainText(), QStringLiteral("the text"));
    c->state()._body->undo();
    // Replacing drops the line typed during the wait, and the undo has to bring it back with the
    // old text.
    EXPECT_EQ(c->state()._body->toPlainText(), QStringLiteral("teh text\ntyped meanwhile"));
}

TEST_F(ComposeAi, ALongHtmlAnswerIsShownAsPlainText) {
    MailComposeDialog* c = withBody(QStringLiteral("body"));
    ASSERT_TRUE(c);
    QString html = QStringLiteral("<b>bold</b>\n");
    while (html.size() < 1024 * 1024) html += QString(79, QLatin1Char('x')) + QLatin1Char('\n');
    // The text starts with a 12-character line and grows by lines of 80 until it passes 1 MB, so
    // size is tested here with many short lines, unlike the single line of the next test.
    server.queue(LocalAiServer::chat(html));
    button(c, "mtr-go")->click();
    QDialog* d = resultOf(c);
    ASSERT_TRUE(d);
    auto* shown = d->findChild<QPlainTextEdit*>(QStringLiteral("mtr-answer"));
    ASSERT_TRUE(shown);
    // The tags have to appear as typed characters; a view that read them as HTML would show just
    // the word bold.
    EXPECT_TRUE(shown->toPlainText().startsWith(QStringLiteral("<b>bold</b>")));
    answer(d, "replace");
    ASSERT_TRUE(idle(c));
    // The answer is trimmed before it goes in, which takes off the line feed at its very end.
    EXPECT_EQ(c->state()._body->toPlainText(), html.trimmed());
}

TEST_F(ComposeAi, AnAnswerOfOneHugeLineIsShownUnwrappedRatherThanFrozen) {
    MailComposeDialog* c = withBody(QStringLiteral("body"));
    ASSERT_TRUE(c);
    // 1,048,576 characters without a place to break, the costly case for a layout that wraps.
    const QString line = QString(1024 * 1024, QLatin1Char('y'));
    server.queue(LocalAiServer::chat(line));
    button(c, "mtr-go")->click();
    QDialog* d = resultOf(c);
    ASSERT_TRUE(d);
    auto* shown = d->findChild<QPlainTextEdit*>(QStringLiteral("mtr-answer"));
    EXPECT_EQ(shown->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(shown->toPlainText(), line);
    answer(d, "replace");
    ASSERT_TRUE(idle(c));
    EXPECT_EQ(c->state()._body->toPlainText(), line);
    // The body now holds the same long line, so it has to stop wrapping as well as the answer
    // view.
    EXPECT_EQ(c->state()._body->lineWrapMode(), QPlainTextEdit::NoWrap);
    c->state()._body->undo();
    EXPECT_EQ(c->state()._body->toPlainText(), QStringLiteral("body"));
}

TEST_F(ComposeAi, TheRowScrollsSidewaysBelowItsSpanWidth) {
    for (const int width : {600, 700}) {
        openWindow(1280, 800);
        MailComposeDialog* c = mccInlineCompose(window.get(), account(), width, 700);
        drainEvents();
        QScrollArea* strip = c->aiStrip();
        ASSERT_TRUE(strip->isVisible());
        const bool scrolls = strip->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        // The limit of 640 is compared with the strip's own width and not with the 600 or 700
        // given to the compose, since the two may differ.
        EXPECT_EQ(scrolls, strip->width() < 640) << width;
        // From 640 up the row fills the viewport exactly. Below that it must not shrink under its
        // size hint, which is what makes scrolling necessary.
        if (strip->width() >= 640) EXPECT_EQ(strip->widget()->width(), strip->viewport()->width()) << "spans the width";
        else EXPECT_GE(strip->widget()->width(), strip->widget()->sizeHint().width()) << "keeps its natural width";
        // The compose goes first and the window after it, so the next width starts with neither.
        delete c;
        window.reset();
        drainEvents();
    }
}

TEST_F(ComposeAi, PicturesOfTheToolbarWideAndNarrowAndBothAnswers) {
    for (const char* lang : {"en", "ko"}) {
        setLanguage(lang);
        // Language and width go into the picture names, as in ai-toolbar-600-en, so no round
        // overwrites the picture of another.
        const QString suffix = QStringLiteral("-") + QString::fromLatin1(lang);
        for (const int width : {600, 760}) {
            openWindow(1280, 800);
            MailComposeDialog* c = mccInlineCompose(window.get(), account(), width, 640);
            c->state()._body->setPlainText(QStringLiteral("안녕하세요,\n회의는 목요일 10시입니다.\n감사합니다."));
            drainEvents();
            EXPECT_TRUE(mccShot(c, QStringLiteral("ai-toolbar-") + QString::number(width) + suffix));
            // The answer dialogs are taken at one width per language; the narrow round shows just
            // the toolbar.
            if (width == 760) {
                server.queue(LocalAiServer::chat(QStringLiteral("Hello,\nThe meeting is on Thursday at 10.\nThank you.")));
                button(c, "mtr-go")->click();
                QDialog* d = resultOf(c);
                ASSERT_TRUE(d);
                EXPECT_TRUE(mccShot(d, QStringLiteral("ai-translation") + suffix));
                answer(d, "cancel");
                ASSERT_TRUE(idle(c));
                server.queue(LocalAiServer::chat(QStringLiteral("안녕하세요.\n회의는 목요일 10시입니다.\n감사합니다.")));
                button(c, "mtr-proof")->click();
                d = resultOf(c);
                ASSERT_TRUE(d);
                EXPECT_TRUE(mccShot(d, QStringLiteral("ai-proofread") + suffix));
                answer(d, "cancel");
                ASSERT_TRUE(idle(c));
            }
            delete c;
            window.reset();
            drainEvents();
        }
    }
}

} // namespace
} // namespace zelvora::test
