/*
 * Drives the translation buttons of the inline event editor against a local AI server and checks
 * the requests, the text fields, the buttons' enabled state and the failure message. The fixture
 * points the AI settings at that server, puts a single event on the board and builds its editor
 * through _eventDialog. A translation test sets the server's reply, clicks a button and then
 * polls, because the answer arrives through the event loop. Answers may change the text fields
 * only; the stored card stays as it was until Save is clicked.
 */
#include "event_editor_fixture.h"

#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "services/ai/deep_seek_service.h"
#include "services/ai/usage/usage_log.h"
#include "services/settings/app_settings.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/research/event_editor/event_editor.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora::test {
namespace {

// The inline editor of one event with the primary provider on the AI stand-in.
class EventTranslateTest : public EventEditorTest {
  protected:
    void SetUp() override {
        // The temporary home exists before the base fixture starts and is removed after it ends,
        // so the base's set-up and clean-up both run inside it.
        _home = std::make_unique<TempHome>();
        EventEditorTest::SetUp();
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        // The key and the consent flag are in place before load(), so settings that read them
        // there find them. The server's address and the model follow after load(), which therefore
        // cannot overwrite them. The cast gives null unless the fake credential store is the
        // installed one.
        dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance())
            ->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-test"));
        appSettings().load();
        appSettings().setDeepSeekApiUrl(server.url());
        appSettings().setDeepSeekModel(QStringLiteral("test-model"));
    }
    void TearDown() override {
        // The window takes the editor with it, and has to go while the view and the editor globals
        // are still as the editor left them.
        window.reset();
        EventEditorTest::TearDown();
        _home.reset();
    }
    // Puts the event alone on a new board and returns its editor, shown in a window of its own.
    // The window owns the editor, so the returned pointer ends with window.reset() or with the
    // next call.
    RsEventEditor* openInline(std::shared_ptr<ResearchEvent> e) {
        window = std::make_unique<QWidget>();
        window->resize(700, 1400);
        auto* layout = new QVBoxLayout(window.get());
        auto* page = new QWidget;
        layout->addWidget(page);
        state = new TavirResearchPageState(page);
        board({e});
        std::function<QWidget*()> builder;
        RsEventDialogArgs args;
        args.edit = e;
        // The editor is not returned by _eventDialog: a builder for it is handed to this callback,
        // kept in the local variable and called below to make the widget. The capture is by
        // reference, so the hand-over has to happen during the _eventDialog call.
        args.inline_ = [&builder](std::function<QWidget*()> made) { builder = std::move(made); };
        (void)_eventDialog(state, std::move(args));
        auto* editor = static_cast<RsEventEditor*>(builder());
        layout->addWidget(editor, 1);
        window->show();
        return editor;
    }
    // Hidden bars are skipped, and no visible bar gives an empty string, so callers can poll this
    // until a message appears.
    QString snackText() const {
        for (TimedSnackBar* bar : window->findChildren<TimedSnackBar*>())
            if (bar->isVisible()) return bar->message();
        return {};
    }
    // Returns the content of the last message in the latest request. At least one request must
    // have arrived, since last() needs a list that is not empty; a request without messages gives
    // an empty string.
    static QString lastUser(const LocalAiServer& s) {
        const auto& r = s.requests().last();
        const auto messages = r.json().value(u"messages"_qs).toArray();
        return messages.isEmpty() ? QString() : messages.last().toObject().value(u"content"_qs).toString();
    }

    LocalAiServer server;
    std::unique_ptr<QWidget> window;
    // Replaced by each openInline() call; null until the first one.
    TavirResearchPageState* state = nullptr;

  private:
    std::unique_ptr<TempHome> _home;
};

TEST_F(EventTranslateTest, InsightButtonsTranslateBetweenTheInterfaceLanguageAndEnglish) {
    struct Case {
        const char* lang;
        const char* button;
        const char* from;   // field read
        const char* to;     // field written
        const char* source; // text in the source field
        const char* answer;
    };
    // The local side is rsInsightKo in Korean but rsInsightLoc in Japanese, while the English side
    // is rsInsightEn in both. Both directions run for each language: the first row reads
    // rsInsightKo and expects "The start of an age" in rsInsightEn.
    const Case cases[] = {
        {"ko", "rsInsightToEn", "rsInsightKo", "rsInsightEn", "새 시대의 시작", "The start of an age"},
        {"ko", "rsInsightFromEn", "rsInsightEn", "rsInsightKo", "A new age", "새 시대"},
        {"ja", "rsInsightToEn", "rsInsightLoc", "rsInsightEn", "新しい時代", "A new era"},
        {"ja", "rsInsightFromEn", "rsInsightEn", "rsInsightLoc", "A new era", "新時代"},
    };
    for (const Case& k : cases) {
        ui(k.lang);
        RsEventEditor* e = openInline(ev("t1", "1863", "정원"));
        auto* from = e->findChild<QPlainTextEdit*>(QString::fromLatin1(k.from));
        auto* to = e->findChild<QPlainTextEdit*>(QString::fromLatin1(k.to));
        ASSERT_TRUE(from && to) << k.lang << k.button;
        from->setPlainText(QString::fromUtf8(k.source));
        const auto before = server.requests().size();
        // Holding the answer back keeps the request running while the buttons are checked. Without
        // it a quick reply could enable them again before the test looks.
        server.setHolding(true);
        // The answer is sent with two spaces before it and a line break after it, yet the field is
        // compared with the bare text. The padding must therefore be trimmed: "  새 시대" plus the
        // line break has to end as "새 시대".
        server.fallback = [answer = QString::fromUtf8(k.answer)](const LocalAiServer::Request&) {
            return LocalAiServer::chat(u"  "_qs + answer + u"\n"_qs);
        };
        auto* button = e->findChild<QPushButton*>(QString::fromLatin1(k.button));
        button->click();
        QTRY_COMPARE_WITH_TIMEOUT(server.held(), 1, 15000);
        // Both buttons wait while one runs.
        for (auto* b : {"rsInsightToEn", "rsInsightFromEn"})
            EXPECT_FALSE(e->findChild<QPushButton*>(QString::fromLatin1(b))->isEnabled()) << k.lang << b;
        server.setHolding(false);
        server.release();
        QTRY_COMPARE_WITH_TIMEOUT(to->toPlainText(), QString::fromUtf8(k.answer), 15000);
        EXPECT_TRUE(button->isEnabled());
        // One click may cost one request only, so a repeated or doubled call fails here.
        ASSERT_EQ(server.requests().size(), before + 1);
        EXPECT_TRUE(lastUser(server).contains(QString::fromUtf8(k.source))) << k.lang << k.button;
        window.reset();
    }
}

TEST_F(EventTranslateTest, TheEnglishInterfaceHasNoInsightButtons) {
    // When the interface language is English itself there is no second language to translate from
    // or to, so the English field stands alone.
    ui("en");
    RsEventEditor* e = openInline(ev("t1", "1863", "정원"));
    EXPECT_FALSE(e->findChild<QPushButton*>(u"rsInsightToEn"_qs));
    EXPECT_FALSE(e->findChild<QPushButton*>(u"rsInsightFromEn"_qs));
    EXPECT_FALSE(e->findChild<QPlainTextEdit*>(u"rsInsightKo"_qs));
    EXPECT_TRUE(e->findChild<QPlainTextEdit*>(u"rsInsightEn"_qs));
}

TEST_F(EventTranslateTest, TheNoteTranslationIsAppendedAfterABlankLine) {
    struct Case {
        const char* note;
        const char* expect;
    };
    // Trailing white space of the old note is cut before the blank line and the translation are
    // added, so two spaces and two line breaks after "원래 글" shrink to exactly two line breaks. A
    // note of white space only counts as empty, and the translation then stands without a blank
    // line before it.
    const Case cases[] = {{"원래 글  \n\n", "원래 글\n\n번역된 글"}, {"  \n", "번역된 글"}};
    for (const Case& k : cases) {
        ui("ko");
        auto event = ev("n1", "1863", "정원");
        event->note = QString::fromUtf8(k.note);
        RsEventEditor* e = openInline(event);
        server.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::chat(u"번역된 글"_qs); };
        e->findChild<QPlainTextEdit*>(u"rsNoteEn"_qs)->setPlainText(u"Translated text"_qs);
        auto* button = e->findChild<QPushButton*>(u"rsNoteTranslate"_qs);
        button->click();
        auto* note = e->findChild<QPlainTextEdit*>(u"rsNoteKo"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(note->toPlainText(), QString::fromUtf8(k.expect), 15000);
        EXPECT_TRUE(button->isEnabled());
        // Nothing is stored before Save.
        EXPECT_EQ(event->note, QString::fromUtf8(k.note));
        window.reset();
    }
}

TEST_F(EventTranslateTest, EmptyAnswersAndErrorsLeaveTheFieldsAsTheyWere) {
    ui("ko");
    // A server error is asked again after the client's waits; their length is the client's matter.
    using std::chrono::milliseconds;
    DeepSeekService::instance().setRetryTimingForTests({milliseconds(150000), milliseconds(1), milliseconds(1)});
    // A shared_ptr made with a deleter runs it even for a null pointer. The service is shared
    // between tests, so this puts its timing back on every way out, including a failed assertion
    // that returns early.
    const std::shared_ptr<void> untimed(nullptr, [](void*) { DeepSeekService::instance().setRetryTimingForTests({}); });
    struct Case {
        const char* name;
        LocalAiServer::Reply reply;
        bool failure;
    };
    // Three spaces trim down to nothing, which counts as a failure, as does status 500. The bytes
    // 0xFF and 0xFE occur in no valid UTF-8, but that reply has status 200 and readable JSON
    // around them, so it is taken as an answer and replaces "Kept".
    const QList<Case> cases = {
        {"empty", LocalAiServer::chat(u"   "_qs), true},
        {"http error", LocalAiServer::status(500, R"({"error":{"message":"down"}})"), true},
        {"invalid utf-8", LocalAiServer::status(200, QByteArray("{\"choices\":[{\"message\":{\"content\":\"\xff\xfe\"}}]}")), false},
    };
    for (const Case& k : cases) {
        RsEventEditor* e = openInline(ev("f1", "1863", "정원"));
        auto* en = e->findChild<QPlainTextEdit*>(u"rsInsightEn"_qs);
        en->setPlainText(u"Kept"_qs);
        e->findChild<QPlainTextEdit*>(u"rsInsightKo"_qs)->setPlainText(u"통찰"_qs);
        // The reply is copied into the lambda because the server keeps the fallback after this
        // pass of the loop, when `k` no longer exists.
        server.fallback = [reply = k.reply](const LocalAiServer::Request&) { return reply; };
        const auto before = server.requests().size();
        auto* button = e->findChild<QPushButton*>(u"rsInsightToEn"_qs);
        button->click();
        // An enabled button alone proves nothing, as it was enabled before the click too. The
        // grown request count shows that the work began, and the button that it ended.
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() > before && button->isEnabled(), 30000);
        if (k.failure) {
            QTRY_VERIFY_WITH_TIMEOUT(snackText().startsWith(u"EI 번역 실패: "_qs), 15000);
            EXPECT_EQ(en->toPlainText(), u"Kept"_qs) << k.name;
        } else {
            // Bytes that are no UTF-8 arrive as replacement marks, never as a crash; the card
            // itself changes only at Save.
            EXPECT_TRUE(en->toPlainText().contains(QChar(0xFFFD))) << k.name;
            EXPECT_TRUE(storedById(u"f1"_qs)->insightEn().isEmpty()) << k.name;
        }
        window.reset();
    }
    // An empty source sends nothing.
    RsEventEditor* e = openInline(ev("f2", "1863", "정원"));
    const auto before = server.requests().size();
    e->findChild<QPushButton*>(u"rsInsightToEn"_qs)->click();
    e->findChild<QPushButton*>(u"rsNoteTranslate"_qs)->click();
    // A turn of the event loop lets queued work run, so a request sent late would have a chance to
    // show up in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(EventTranslateTest, ATenMegabyteAnswerFillsTheFieldAndIsStoredOnlyAtSave) {
    ui("ko");
    RsEventEditor* e = openInline(ev("big", "1863", "정원"));
    e->findChild<QPlainTextEdit*>(u"rsInsightKo"_qs)->setPlainText(u"통찰"_qs);
    // The line has 35 characters, so the loop stops after 299594 of them, at 10485790 characters,
    // the first length not below 10485760. The text ends in a space, so the trimmed size compared
    // below is 10485789.
    QString answer;
    answer.reserve(10 * 1024 * 1024);
    const QString line = u"The garden was a place of meeting. "_qs;
    while (answer.size() < 10 * 1024 * 1024) answer += line;
    server.fallback = [answer](const LocalAiServer::Request&) { return LocalAiServer::chat(answer); };
    auto* en = e->findChild<QPlainTextEdit*>(u"rsInsightEn"_qs);
    auto* button = e->findChild<QPushButton*>(u"rsInsightToEn"_qs);
    button->click();
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 60000);
    EXPECT_EQ(en->toPlainText().size(), answer.trimmed().size());
    EXPECT_TRUE(storedById(u"big"_qs)->insightEn().isEmpty()) << "nothing is stored before Save";
    e->findChild<QPushButton*>(u"rsSave"_qs)->click();
    // The card is looked up again on each poll, so the check also holds if saving puts a new
    // object in the list.
    QTRY_COMPARE_WITH_TIMEOUT(storedById(u"big"_qs)->insightEn().size(), answer.trimmed().size(), 60000);
    // The sentence has no character that JSON escapes, so two copies in a row can be searched for
    // directly in the stored text.
    EXPECT_TRUE(storedList("research_board_v1").value_or(QString()).contains(line + line)) << "the list store holds it";
}

TEST_F(EventTranslateTest, AStalledAnswerEndsWithTheFailureMessageWhenTheConnectionGoes) {
    ui("ko");
    // The head and a first part of the body, then nothing until the test drops the connection.
    LocalAiServer::Reply stalled = LocalAiServer::stream({{0, QByteArray(R"({"choices":[{"message":{"content":"The gar)")}});
    // The reply is built with stream() but labelled as plain JSON, so the client gets one JSON
    // body that breaks off inside a string and cannot be parsed as it stands.
    stalled.contentType = QByteArrayLiteral("application/json");
    stalled.keepOpen = true;
    // The client asks again once a connection drops; those tries find the provider gone, at once.
    using std::chrono::milliseconds;
    DeepSeekService::instance().setRetryTimingForTests({milliseconds(150000), milliseconds(1), milliseconds(1)});
    const std::shared_ptr<void> untimed(nullptr, [](void*) { DeepSeekService::instance().setRetryTimingForTests({}); });
    server.fallback = [](const LocalAiServer::Request&) {
        LocalAiServer::Reply gone;
        gone.closeWithoutAnswer = true;
        return gone;
    };
    for (const char* button : {"rsInsightToEn", "rsNoteTranslate"}) {
        SCOPED_TRACE(button);
        RsEventEditor* e = openInline(ev("s1", "1863", "정원"));
        auto* en = e->findChild<QPlainTextEdit*>(u"rsInsightEn"_qs);
        auto* noteKo = e->findChild<QPlainTextEdit*>(u"rsNoteKo"_qs);
        // Both targets start with text that must survive the failure, and both sources are filled
        // below, so either button has something to send.
        en->setPlainText(u"Kept"_qs);
        noteKo->setPlainText(u"메모"_qs);
        e->findChild<QPlainTextEdit*>(u"rsInsightKo"_qs)->setPlainText(u"통찰"_qs);
        e->findChild<QPlainTextEdit*>(u"rsNoteEn"_qs)->setPlainText(u"A note"_qs);
        // The stalled reply is queued for the first try only; the tries that follow the drop get
        // the fallback, which closes without an answer.
        server.queue(stalled);
        const auto before = server.requests().size();
        auto* b = e->findChild<QPushButton*>(QString::fromLatin1(button));
        b->click();
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() > before, 15000);
        // The button is checked after a turn of the event loop, so an early end of the request
        // would already have enabled it.
        QCoreApplication::processEvents();
        EXPECT_FALSE(b->isEnabled()) << "running while the answer stalls";
        server.dropOpen();
        QTRY_VERIFY_WITH_TIMEOUT(b->isEnabled(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(snackText().startsWith(u"EI 번역 실패: "_qs), 15000);
        EXPECT_GT(snackText().size(), QStringLiteral("EI 번역 실패: ").size()) << "the reason is said";
        EXPECT_EQ(en->toPlainText(), u"Kept"_qs);
        EXPECT_EQ(noteKo->toPlainText(), u"메모"_qs);
        EXPECT_TRUE(storedById(u"s1"_qs)->insightEn().isEmpty());
        window.reset();
    }
    // The editor closed while its request stalls: the late end reaches nothing.
    RsEventEditor* e = openInline(ev("s2", "1863", "정원"));
    e->findChild<QPlainTextEdit*>(u"rsInsightKo"_qs)->setPlainText(u"통찰"_qs);
    server.queue(stalled);
    const auto before = server.requests().size();
    e->findChild<QPushButton*>(u"rsInsightToEn"_qs)->click();
    QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() > before, 15000);
    // Taken while the request is still open, so a higher count later on shows that a request has
    // ended since.
    const int answered = UsageLog::instance().changeCount();
    // The editor is destroyed before the connection drops, so whatever the request brings back
    // arrives when its fields and button are gone.
    window.reset();
    server.dropOpen();
    // The fallback changes from closing the connection to a real answer, so the next try can
    // succeed. It is still in time here, because no turn of the event loop lies between the drop
    // and this line.
    server.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::chat(u"after"_qs); };
    // The client notices the drop on a later turn and asks again; the answer to that ends the
    // closed editor's request, which must not be left waiting when the test ends.
    QTRY_VERIFY_WITH_TIMEOUT(UsageLog::instance().changeCount() > answered, 15000);
    // A request of its own that ends proves the dropped one had its turn.
    RsEventEditor* next = openInline(ev("s3", "1863", "정원"));
    next->findChild<QPlainTextEdit*>(u"rsInsightKo"_qs)->setPlainText(u"통찰"_qs);
    next->findChild<QPushButton*>(u"rsInsightToEn"_qs)->click();
    // The answer shows up in the new editor's field, while its card stays empty because Save is
    // not clicked.
    QTRY_COMPARE_WITH_TIMEOUT(next->findChild<QPlainTextEdit*>(u"rsInsightEn"_qs)->toPlainText(), u"after"_qs, 15000);
    EXPECT_TRUE(storedById(u"s3"_qs)->insightEn().isEmpty());
}

} // namespace
} // namespace zelvora::test
