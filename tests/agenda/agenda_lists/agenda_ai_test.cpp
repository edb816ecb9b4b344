#include "agenda/agenda_editor_fixture.h"

#include "services/agenda/agenda_ai_service.h"
#include "services/ai/deep_seek_service.h"
#include "services/ai/green_lang.h"
#include "services/settings/app_settings.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "support/temp_home.h"
#include "util/state_error.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/settings/ai_settings_dialog.h"

#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWidgetAction>

namespace zelvora::test {
namespace {

using Call = AgendaAiRoute::Call;

// The editor over a fresh workspace, its AI requests going to a stand-in on loopback with a key.
class AgendaAi : public AgendaEditorFixture {
  protected:
    void SetUp() override {
        AgendaEditorFixture::SetUp();
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance())->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-agenda"));
        appSettings().load();
        appSettings().setDeepSeekApiUrl(server.url());
        appSettings().setDeepSeekModel(QStringLiteral("agenda-model"));
        using std::chrono::milliseconds;
        DeepSeekService::instance().setRetryTimingForTests({milliseconds(10000), milliseconds(20), milliseconds(40)});
    }
    void TearDown() override {
        // A call left running past the limit still holds its request: it ends before the server goes.
        EXPECT_TRUE(QTest::qWaitFor([] { return AgendaAiService::callsStillRunning() == 0; }, 60000));
        DeepSeekService::instance().setRetryTimingForTests({});
        AgendaAiService::setLimitForTests(std::chrono::milliseconds(0));
        AgendaEditorFixture::TearDown();
    }

    // Runs the action as the menu does and waits for its end: whether it was applied.
    bool run(const QString& action) {
        QSignalSpy ended(screen, &AgendaEditorScreen::aiEnded);
        (void)screen->_runAi(action);
        if (ended.isEmpty()) {
            EXPECT_TRUE(ended.wait(20000)) << action.toStdString();
        }
        return !ended.isEmpty() && ended.last().at(1).toBool();
    }
    QString system(int i = -1) const { return LocalAiServer::messageContent(req(i), 0); }
    QString user(int i = -1) const { return LocalAiServer::messageContent(req(i), 1); }
    const LocalAiServer::Request& req(int i) const {
        const auto& all = server.requests();
        return all[i < 0 ? all.size() + i : i];
    }
    QString snack() const {
        TimedSnackBar* last = nullptr;
        for (TimedSnackBar* b : window->findChildren<TimedSnackBar*>())
            if (b->isVisible()) last = b;
        return last ? last->message() : QString();
    }
    bool progressOpen() const { return screen->aiProgress() && !screen->aiProgress()->isFinished(); }
    QString plain(const QString& delta) const { return AgendaEditorScreen::_plainOf(delta).trimmed(); }

    LocalAiServer server;
};

TEST(AgendaAiLang, TheGuessCountsHangulLatinAndOtherCodePoints) {
    struct Case {
        const char* text;
        const char* guess;
    } cases[] = {
        {"가나다 abc", "ko"},        // a Hangul share of 0.5
        {"abcdefg 가", "en"},        // 0.125 Hangul, 0.875 Latin
        {"123 !?, ...", "en"},       // nothing counted
        {"", "en"},
        {"Привет мир", "other"},
        {"ab가", "ko"},              // 1 of 3 is above 0.3
        {"abc\u4E00\u4E00", "other"}, // 0.6 Latin is not above 0.6
        {"\U0001F600abcd", "en"},    // one code point for the pair: 0.8 Latin
        {"\u3131\u1100xyz", "ko"},   // the jamo blocks count as Hangul
    };
    for (const Case& c : cases) EXPECT_EQ(AgendaAiService::detectLang(QString::fromUtf8(c.text)), QString::fromLatin1(c.guess)) << c.text;
}

TEST(AgendaAiLang, ActionsRouteByInterfaceLanguageAndGuess) {
    struct Case {
        const char* action;
        const char* kind;
        const char* ui;
        const char* source;
        Call call;
        const char* target;
        const char* text;
        bool toSource;
    } cases[] = {
        {"toEn", "memo", "en", "회의 #교도 성력 182", Call::koreanToEnglish, "", "회의 #교도 T.E. 182", false},
        {"toEn", "minutes", "en", "회의 #교도 성력 182", Call::koreanToEnglish, "", "회의 #Believers T.E. 182", false},
        {"toEn", "minutes", "en", "Привет мир #교도", Call::toLanguage, "English", "Привет мир #교도", false},
        {"toKo", "memo", "ko", "Hello there", Call::englishToTarget, "ko", "Hello there", false},
        {"toKo", "memo", "ko", "안녕하세요 성력", Call::toLanguage, "Korean", "안녕하세요 성력", false},
        {"toKo", "memo", "ko", "Привет", Call::toLanguage, "Korean", "Привет", false},
        {"toKo", "memo", "ja", "안녕 성력", Call::toLanguage, "Japanese", "안녕 T.E.", false},
        {"toOther", "memo", "en", "성력 hi", Call::toLanguage, "Japanese", "T.E. hi", false},
        {"proofEn", "memo", "ko", "teh cat 성력", Call::refineInLanguage, "English", "teh cat 성력", true},
        {"refineKo", "memo", "ko", "문장", Call::refineKorean, "", "문장", true},
        {"refineKo", "memo", "ja", "文章", Call::refineInLanguage, "Japanese", "文章", true},
    };
    for (const Case& c : cases) {
        const AgendaAiRoute r = AgendaAiService::route(
            {QString::fromLatin1(c.action), QString::fromLatin1(c.kind), QString::fromUtf8(c.source), QString::fromLatin1(c.ui), QStringLiteral("xx")});
        const std::string what = std::string(c.action) + " " + c.ui + " " + c.source;
        EXPECT_EQ(r.call, c.call) << what;
        EXPECT_EQ(r.target, QString::fromUtf8(c.target)) << what;
        EXPECT_EQ(r.text, QString::fromUtf8(c.text)) << what;
        EXPECT_EQ(r.toSource, c.toSource) << what;
    }
    EXPECT_EQ(AgendaAiService::route({u8("refineKo"), u8("memo"), u8("x"), u8("ja"), {}}).code, u8("ja"));
    EXPECT_EQ(AgendaAiService::route({u8("proofEn"), u8("memo"), u8("x"), u8("ja"), {}}).code, u8("en"));
    EXPECT_THROW(AgendaAiService::route({u8("toMars"), u8("memo"), u8("x"), u8("en"), {}}), StateError);
}

TEST(AgendaAiLang, TheLoggedEndpointKeepsNoUserInfoOrQuery) {
    struct Case {
        const char* url;
        const char* logged;
    } cases[] = {
        {"https://user:sk-secret@api.example.com:8443/v1/chat?key=sk-secret#frag", "https://api.example.com:8443/v1/chat"},
        {"http://127.0.0.1:5000/v1/chat/completions", "http://127.0.0.1:5000/v1/chat/completions"},
        {"https://api.example.com", "https://api.example.com"},
        {"", "-"},
        {"not a url at all sk-123", "-"},
    };
    for (const Case& c : cases) {
        const QString logged = AgendaAiService::logUrl(QString::fromLatin1(c.url));
        EXPECT_EQ(logged, QString::fromLatin1(c.logged)) << c.url;
        EXPECT_FALSE(logged.contains(u8("sk-"))) << c.url;
    }
}

TEST_F(AgendaAi, ATranslationFillsTheTranslationSideShowsBothAndUndoRestoresBoth) {
    open(stored(u8("memo"), u8("Memo_a"), agendaDelta(u8("안녕하세요")), agendaDelta(u8("old translation"))));
    server.queue(LocalAiServer::chat(u8("  Hello  ")));
    ASSERT_FALSE(screen->isDual());
    EXPECT_TRUE(run(u8("toEn")));
    EXPECT_EQ(user(), u8("안녕하세요"));
    EXPECT_TRUE(system().contains(u8("Korean text to natural, fluent English")));
    EXPECT_TRUE(screen->isDual());
    EXPECT_EQ(plain(screen->doc().deltaEn), u8("Hello"));
    EXPECT_EQ(row(screen->doc().id)->deltaEn, screen->doc().deltaEn) << "saved";
    EXPECT_EQ(screen->transEdit()->toPlainText(), u8("Hello"));
    EXPECT_EQ(snack(), u8("EI result applied"));
    EXPECT_FALSE(progressOpen());
    EXPECT_TRUE(screen->actionButton(u8("agendaMore"))->isVisible());

    awaitTask(screen->_undoAi());
    EXPECT_EQ(plain(screen->doc().deltaEn), u8("old translation"));
    EXPECT_EQ(plain(screen->doc().deltaKo), u8("안녕하세요"));
    EXPECT_EQ(plain(row(screen->doc().id)->deltaEn), u8("old translation"));
    EXPECT_TRUE(screen->isDual()) << "undo leaves the view";
    EXPECT_FALSE(screen->aiUndo());
    EXPECT_FALSE(screen->actionButton(u8("agendaMore"))->isVisible());
}

TEST_F(AgendaAi, AnHtmlAnswerIsKeptAsPlainTextWithoutFormatting) {
    open(stored(u8("memo"), u8("Memo_a"), agendaDelta(u8("hello"))));
    server.queue(LocalAiServer::chat(u8("<b>Bold</b> &amp; <script>x()</script>")));
    ASSERT_TRUE(run(u8("toEn")));
    EXPECT_EQ(plain(screen->doc().deltaEn), u8("<b>Bold</b> &amp; <script>x()</script>"));
    EXPECT_FALSE(screen->doc().deltaEn.contains(u8("\"attributes\""))) << screen->doc().deltaEn.toStdString();
}

TEST_F(AgendaAi, AnAnswerFarLongerThanItsSourceIsRefusedAndTheDocumentKept) {
    struct Case {
        qsizetype source;
        qsizetype answer;
        bool applied;
    } cases[] = {
        {5, 10 * 1024 * 1024, false},                                             // 10 MB for a word
        {5, AgendaAiService::kAnswerFloor, true},                                 // the floor itself
        {10000, 10000 * AgendaAiService::kAnswerGrowth + 1, false},               // one past the growth
        {10000, 10000 * AgendaAiService::kAnswerGrowth, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const AgendaDoc doc = stored(u8("memo"), u8("Memo_big"), agendaDelta(QString(c.source, QLatin1Char('s'))), agendaDelta(u8("keep")));
        open(doc);
        // Lines of a normal length, so an applied answer lays out at once.
        QString answer;
        while (answer.size() < c.answer) answer += QString(79, QLatin1Char('a')) + QLatin1Char('\n');
        answer.truncate(c.answer - 1);
        answer += QLatin1Char('z');
        server.queue(LocalAiServer::chat(answer));
        EXPECT_EQ(run(u8("toEn")), c.applied);
        if (c.applied) {
            EXPECT_EQ(plain(row(doc.id)->deltaEn).size(), c.answer);
        } else {
            EXPECT_TRUE(snack().contains(u8("far longer than the source"))) << snack().left(200).toStdString();
            EXPECT_EQ(plain(row(doc.id)->deltaEn), u8("keep"));
        }
        EXPECT_EQ(plain(row(doc.id)->deltaKo).size(), c.source);
        close();
    }
}

TEST_F(AgendaAi, OnlyTheSecondOfTwoRunsCanBeUndone) {
    open(stored(u8("memo"), u8("Memo_a"), agendaDelta(u8("teh cat")), agendaDelta(u8("v0"))));
    server.queue(LocalAiServer::chat(u8("v1")));
    server.queue(LocalAiServer::chat(u8("The cat.")));
    ASSERT_TRUE(run(u8("toOther")));
    ASSERT_TRUE(run(u8("proofEn")));
    EXPECT_EQ(plain(screen->doc().deltaKo), u8("The cat."));
    // The proofreading's review compares the trimmed texts.
    ASSERT_NE(screen->reviewPanel(), nullptr);
    awaitTask(screen->_undoAi());
    EXPECT_EQ(plain(screen->doc().deltaKo), u8("teh cat"));
    EXPECT_EQ(plain(screen->doc().deltaEn), u8("v1")) << "the first run stays";
    EXPECT_EQ(screen->reviewPanel(), nullptr);
    awaitTask(screen->_undoAi());
    EXPECT_EQ(plain(screen->doc().deltaEn), u8("v1")) << "one level only";
}

TEST_F(AgendaAi, FailuresLeaveTheDocumentAndTheUndoPoint) {
    AgendaAiService::setLimitForTests(std::chrono::milliseconds(300));
    struct Case {
        const char* name;
        std::function<void(LocalAiServer&)> script;
        const char* message; // part of the message
        bool sends;
    } cases[] = {
        {"blank source", [](LocalAiServer&) {}, "EI failed: Exception: The source text is empty", false},
        // The request service refuses a blank answer itself, before this check would.
        {"blank answer", [](LocalAiServer& s) { s.queue(LocalAiServer::chat(u8("  \n "))); }, "EI failed: ", true},
        {"http 500", [](LocalAiServer& s) { s.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::status(500, "{}"); }; }, "EI failed: ", true},
        {"late", [](LocalAiServer& s) { auto r = LocalAiServer::chat(u8("late")); r.delayMs = 1500; s.queue(r); }, "EI failed: EI did not answer within 75 seconds", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool blank = QLatin1String(c.name) == QLatin1String("blank source");
        AgendaDoc doc = stored(u8("memo"), u8("Memo_") + u8(c.name), agendaDelta(blank ? u8("  \n\t ") : u8("text")), agendaDelta(u8("keep")));
        open(doc);
        server.fallback = nullptr;
        c.script(server);
        const qsizetype before = server.requests().size();
        EXPECT_FALSE(run(u8("toEn")));
        EXPECT_TRUE(snack().startsWith(u8(c.message))) << snack().toStdString();
        EXPECT_EQ(server.requests().size() > before, c.sends);
        EXPECT_EQ(plain(row(doc.id)->deltaEn), u8("keep"));
        EXPECT_FALSE(screen->aiUndo());
        EXPECT_FALSE(screen->isDual());
        EXPECT_FALSE(progressOpen());
        close();
    }
}

TEST_F(AgendaAi, WithoutAProviderItSaysWhereToSetOneRatherThanAskingForConsent) {
    CredentialStore::instance().remove(QStringLiteral("deepSeekApiKey"));
    appSettings().load();
    Preferences::instance().remove(AiConsent::kPrefKey);
    const struct {
        const char* ui;
        const char* message;
        const char* button;
    } cases[] = {
        {"en", "No EI provider is set up yet. Add one with its API key in the EI settings.", "Open EI settings"},
        {"ko", "아직 설정된 EI 제공자가 없습니다. EI 설정에서 제공자와 API 키를 추가하세요.", "EI 설정 열기"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ui);
        L10nService::instance().setLocaleByCode(u8(c.ui));
        const AgendaDoc doc = stored(u8("memo"), u8("Memo_") + u8(c.ui), agendaDelta(u8("text")), agendaDelta(u8("keep")));
        open(doc);
        EXPECT_FALSE(run(u8("toEn")));
        EXPECT_EQ(snack(), u8(c.message));
        EXPECT_TRUE(server.requests().isEmpty());
        EXPECT_FALSE(progressOpen());
        TimedSnackBar* bar = nullptr;
        for (TimedSnackBar* b : window->findChildren<TimedSnackBar*>())
            if (b->isVisible()) bar = b;
        ASSERT_TRUE(bar);
        QPushButton* settings = bar->findChild<QPushButton*>();
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->text(), u8(c.button));
        if (QLatin1String(c.ui) == QLatin1String("en")) {
            settings->click();
            EXPECT_TRUE(QTest::qWaitFor([&] {
                auto* dialog = window->findChild<AiSettingsDialog*>();
                return dialog && dialog->isVisible();
            }, 20000));
        }
        close();
    }
}

TEST_F(AgendaAi, ALeakedMaskingTokenFailsTheEnglishSourceToKorean) {
    l10n().setLocaleByCode(u8("ko"));
    open(stored(u8("memo"), u8("메모_a"), agendaDelta(u8("The Blessed Beauty spoke.")), agendaDelta(u8("keep"))));
    server.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::chat(u8("⟦T0⟧ 말씀하셨다 ⟦Q9⟧ ⟦N7⟧")); };
    EXPECT_FALSE(run(u8("toKo")));
    EXPECT_TRUE(snack().startsWith(u8("EI 실패: "))) << snack().toStdString();
    EXPECT_TRUE(snack().contains(u8("⟦T0⟧"))) << "the translation prompt's own token check";
    EXPECT_EQ(plain(row(screen->doc().id)->deltaEn), u8("keep"));
}

TEST_F(AgendaAi, ACancelledTranslationIsSavedForTheNextOpeningWhenNothingWasTypedMeanwhile) {
    AgendaDoc doc = stored(u8("memo"), u8("Memo_a"), agendaDelta(u8("안녕")), agendaDelta(u8("before")));
    open(doc);
    server.setHolding(true);
    QSignalSpy ended(screen, &AgendaEditorScreen::aiEnded);
    (void)screen->_runAi(u8("toEn"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 10000));
    ASSERT_NE(screen->aiProgress(), nullptr);
    QTest::mouseClick(screen->aiProgress()->findChild<QPushButton*>(u8("agendaAiCancel")), Qt::LeftButton);
    EXPECT_FALSE(progressOpen()) << "closed at once";
    server.queue(LocalAiServer::chat(u8("Hi")));
    server.release();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_FALSE(screen->isDual()) << "the view stays";
    EXPECT_EQ(screen->mainEdit()->toPlainText().trimmed(), u8("안녕"));
    EXPECT_FALSE(screen->aiUndo());
    EXPECT_EQ(plain(row(doc.id)->deltaEn), u8("Hi"));
    EXPECT_NE(snack(), u8("EI result applied"));
    close();
    open(*row(doc.id));
    screen->_setView(u8("en"));
    EXPECT_EQ(screen->mainEdit()->toPlainText().trimmed(), u8("Hi"));
}

TEST_F(AgendaAi, ACancelledProofreadingNeverOverwritesWhatWasTypedAfterTheCancel) {
    AgendaDoc doc = stored(u8("memo"), u8("Memo_a"), agendaDelta(u8("teh text")), {});
    open(doc);
    server.setHolding(true);
    QSignalSpy ended(screen, &AgendaEditorScreen::aiEnded);
    (void)screen->_runAi(u8("proofEn"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 10000));
    QTest::mouseClick(screen->aiProgress()->findChild<QPushButton*>(u8("agendaAiCancel")), Qt::LeftButton);
    QTextCursor c(screen->mainDoc());
    c.movePosition(QTextCursor::End);
    c.insertText(u8(" and more typed"));
    server.queue(LocalAiServer::chat(u8("The text.")));
    server.release();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_TRUE(plain(screen->doc().deltaKo).endsWith(u8("and more typed")));
    close();
    EXPECT_TRUE(plain(row(doc.id)->deltaKo).endsWith(u8("and more typed"))) << "the typing was kept, the answer dropped";
}

TEST_F(AgendaAi, ALateAnswerAfterTheEditorClosedStillReachesAnUnchangedSide) {
    AgendaDoc doc = stored(u8("memo"), u8("Memo_a"), agendaDelta(u8("안녕")), agendaDelta(u8("before")));
    open(doc);
    server.setHolding(true);
    (void)screen->_runAi(u8("toEn"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 10000));
    QTest::mouseClick(screen->aiProgress()->findChild<QPushButton*>(u8("agendaAiCancel")), Qt::LeftButton);
    close();
    server.queue(LocalAiServer::chat(u8("Hi")));
    server.release();
    QTRY_COMPARE_WITH_TIMEOUT(plain(row(doc.id)->deltaEn), u8("Hi"), 10000);
}

TEST_F(AgendaAi, TheMenuFollowsTheInterfaceLanguage) {
    struct Case {
        const char* ui;
        QStringList values;
        const char* toKo;
    } cases[] = {
        {"ko", {u8("toEn"), u8("toKo"), u8("toOther"), u8("refineKo"), u8("proofEn")}, "한국어로 번역"},
        {"ja", {u8("toEn"), u8("toKo"), u8("toOther"), u8("refineKo"), u8("proofEn")}, nullptr},
        {"en", {u8("toEn"), u8("toOther"), u8("proofEn")}, nullptr},
    };
    open(stored(u8("memo"), u8("Memo_a"), agendaDelta(u8("x"))));
    for (const Case& c : cases) {
        l10n().setLocaleByCode(QString::fromLatin1(c.ui));
        std::unique_ptr<QMenu> menu(screen->_aiMenu());
        QStringList values;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) values << a->data().toString();
        EXPECT_EQ(values, c.values) << c.ui;
        if (c.toKo) {
            EXPECT_EQ(menu->findChild<QAction*>(u8("agendaAi_toKo"))->text(), u8(c.toKo));
        }
        if (QLatin1String(c.ui) == QLatin1String("ja")) {
            EXPECT_EQ(screen->_uiToLabel(), u8("Translate to 日本語"));
            EXPECT_EQ(menu->findChild<QAction*>(u8("agendaAi_toKo"))->text(), screen->_uiToLabel());
        }
    }
}

TEST_F(AgendaAi, ARegionalEnglishCountsAsEnglish) {
    open(stored(u8("memo"), u8("Memo_a"), agendaDelta(u8("x"))));
    for (const char* code : {"en-GB", "en_US", "en"}) EXPECT_EQ(AgendaAiService::primaryOf(QString::fromLatin1(code)), u8("en")) << code;
    EXPECT_EQ(AgendaAiService::primaryOf(u8("zh_TW")), u8("zh"));
}

TEST_F(AgendaAi, AnUnknownOtherLanguageIsJapaneseAndThePickerStoresTheChoice) {
    Preferences::instance().setString(AgendaEditorScreen::kOtherLangKey, u8("tlh"));
    open(stored(u8("memo"), u8("Memo_a"), agendaDelta(u8("hello world"))));
    EXPECT_EQ(screen->otherLang(), u8("tlh"));
    std::unique_ptr<QMenu> menu(screen->_aiMenu());
    EXPECT_EQ(menu->findChild<QToolButton*>(u8("agendaAiOtherChip"))->text(), u8("日本語 \u25BE"));
    server.queue(LocalAiServer::chat(u8("こんにちは")));
    ASSERT_TRUE(run(u8("toOther")));
    EXPECT_TRUE(system().contains(u8("accurate Japanese"))) << system().toStdString();

    auto picking = screen->_pickOtherLang();
    ModalOverlay* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = window->findChild<ModalOverlay*>()) && sheet->isVisible(); }, 5000));
    EXPECT_EQ(sheet->findChild<QPushButton*>(u8("agendaOtherLang:ko")), nullptr);
    EXPECT_EQ(sheet->findChild<QPushButton*>(u8("agendaOtherLang:en")), nullptr);
    EXPECT_TRUE(sheet->findChild<QPushButton*>(u8("agendaOtherLang:ja"))->isChecked());
    EXPECT_TRUE(sheet->findChild<QPushButton*>(u8("agendaOtherLang:te"))->text().endsWith(u8(" (via Chinese)")));
    int rows = 0;
    for (QPushButton* b : sheet->findChildren<QPushButton*>())
        if (b->objectName().startsWith(u8("agendaOtherLang:"))) ++rows;
    EXPECT_EQ(rows, int(greenLangs().size()) - 2);
    QTest::mouseClick(sheet->findChild<QPushButton*>(u8("agendaOtherLang:fr")), Qt::LeftButton);
    awaitTask(std::move(picking));
    EXPECT_EQ(screen->otherLang(), u8("fr"));
    EXPECT_EQ(Preferences::instance().getString(AgendaEditorScreen::kOtherLangKey).value_or(QString()), u8("fr"));
}

TEST_F(AgendaAi, MinutesSendTheirHashtagsInEnglishAndTheRetranslateButtonRepeatsTheLastTranslation) {
    open(stored(u8("minutes"), u8("Minutes_a"), agendaDelta(u8("결정 #교도 성력 182년"))));
    server.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::chat(u8("Decision 성력")); };
    ASSERT_TRUE(run(u8("toEn")));
    EXPECT_EQ(user(), u8("결정 #Believers T.E. 182년"));
    EXPECT_EQ(plain(screen->doc().deltaEn), u8("Decision T.E.")) << "the answer's era too";
    ASSERT_TRUE(run(u8("toOther")));
    EXPECT_EQ(screen->lastTranslateAction(), u8("toOther"));
    ASSERT_TRUE(run(u8("proofEn")));
    EXPECT_EQ(screen->lastTranslateAction(), u8("toOther")) << "proofreading is no translation";
    QSignalSpy ended(screen, &AgendaEditorScreen::aiEnded);
    QTest::mouseClick(screen->actionButton(u8("agendaRetranslate")), Qt::LeftButton);
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_TRUE(system().contains(u8("accurate Japanese")));
}

TEST_F(AgendaAi, TheEditorsUndoButtonFallsBackToTheAiUndo) {
    open(stored(u8("memo"), u8("Memo_a"), agendaDelta(u8("hello")), agendaDelta(u8("old"))));
    server.queue(LocalAiServer::chat(u8("new")));
    ASSERT_TRUE(run(u8("toEn")));
    ASSERT_TRUE(screen->aiUndo());
    // The reloaded panes have no history of their own, so the button takes the AI step back.
    QTest::mouseClick(screen->actionButton(u8("agendaUndo")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->aiUndo(), 5000);
    EXPECT_EQ(plain(screen->doc().deltaEn), u8("old"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// Pictures for a look: the EI menu, the language picker, the progress dialog and the review
// panel after a proofreading, in Korean and English.
class AgendaAiShots : public AgendaAi {
  protected:
    void shot(QWidget* what, const QString& name) {
        QCoreApplication::processEvents();
        const QString folder = screenshotFolder();
        QDir().mkpath(folder);
        const QImage image = what->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("agenda_ai_") + name + QStringLiteral(".png"))));
    }
};

TEST_F(AgendaAiShots, MenuPickerProgressAndReview) {
    for (const char* lang : {"ko", "en"}) {
        l10n().setLocaleByCode(QString::fromLatin1(lang));
        const QString l = QString::fromLatin1(lang) + QLatin1Char('_');
        for (TimedSnackBar* b : window->findChildren<TimedSnackBar*>()) b->hide();
        open(stored(u8("memo"), u8("Memo_shot"), agendaDelta(u8("The cat sat on teh mat, and the dog barked at it."))));
        {
            std::unique_ptr<QMenu> menu(screen->_aiMenu());
            menu->popup(screen->mapToGlobal(QPoint(300, 80)));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
            shot(menu.get(), l + u8("menu"));
            menu->close();
        }
        auto picking = screen->_pickOtherLang();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<QWidget*>(u8("agendaOtherLangSheet")) != nullptr; }, 5000));
        shot(window.get(), l + u8("picker"));
        for (ModalOverlay* o : window->findChildren<ModalOverlay*>()) o->finish();
        awaitTask(std::move(picking));

        server.setHolding(true);
        const qsizetype before = server.requests().size();
        QSignalSpy ended(screen, &AgendaEditorScreen::aiEnded);
        (void)screen->_runAi(u8("proofEn"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() > before; }, 10000));
        shot(window.get(), l + u8("progress"));
        server.queue(LocalAiServer::chat(u8("The cat sat on the mat, and the dog barked.")));
        server.release();
        server.setHolding(false);
        ASSERT_TRUE(ended.wait(10000));
        ASSERT_NE(screen->reviewPanel(), nullptr);
        shot(window.get(), l + u8("review"));
        close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace zelvora::test
