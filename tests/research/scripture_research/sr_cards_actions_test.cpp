/*
 * Clicks the card controls of the research page as a user would and checks what follows: the
 * message bar, the marks in the row, the dialogs, the menus and the stored state. The fixture
 * joins two library paragraphs to a cards file and points the AI provider at a local server, so a
 * test scripts the answers and counts the requests. The refresh tests share one path: open the
 * page, wait for the button, click, wait for refreshEnded, then read the card's state and the bar.
 * Card states, glossary fixes, settings and preferences are shared by the whole process, so they
 * must be set before the page opens and cleared between tests.
 */
#include "sr_fixture.h"

#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "research/cards/cards_db_file.h"
#include "services/ai/deep_seek_service.h"
#include "services/analysis/paragraph_suggestion_store.h"
#include "services/analysis/rev_engine.h"
#include "services/analysis/rev_engine_call.h"
#include "services/research/cards/sr_card_engine.h"
#include "services/research/cards/sr_card_refresh.h"
#include "services/research/grid/sr_overlay.h"
#include "services/settings/app_settings.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "support/qtry.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/research/scripture/scripture_research_page.h"
#include "ui/research/scripture/sr_card_widgets.h"
#include "ui/research/scripture/sr_cards.h"
#include "ui/settings/ai_settings_dialog.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidgetAction>

using namespace zelvora;
using namespace zelvora::test::sr;

namespace {

// An upper limit in milliseconds, not a delay: the waiting macros and QSignalSpy::wait return as
// soon as their condition holds. It equals the 30 seconds SetUp gives the engine as its timeout.
constexpr int kActWait = 30000;

// The compiler joins the neighbouring raw strings into one JSON object. The fixture sends it as
// the chat answer unless a test puts another function into server.fallback.
const char* kActFitAnswer = R"({"keywords_ko":["언약","모세"],"keywords_detail":[{"en":"covenant","ko":"언약"}],)"
                            R"("meaning_ko":"새 뜻","people":[{"en":"Moses","ko":"모세"}],"note":"고침"})";

// The cards research book on the real hub, its first two cards joined to library paragraphs, the
// primary provider on the AI stand-in as the card engine.
class SrCardsActions : public ScriptureFixture {
  protected:
    // The order matters. Memory preferences come first, so the steps after them do not write to
    // real ones. The consent and the key are stored before the settings load, and the server's
    // address and model are put on the settings after it. The page is not opened here: a test may
    // still change states, engine or glossary before it calls open().
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        ScriptureFixture::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        // Relies on the base fixture having installed the fake store: the cast gives null for any
        // other kind, and the result is used at once.
        dynamic_cast<test::FakeCredentialStore*>(&CredentialStore::instance())
            ->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-test"));
        // Takes this key away, so an engine that depends on it has none. The chip test needs at
        // least one listed engine that is not ready.
        CredentialStore::instance().remove(RevEngine::kAnthropicKey);
        appSettings().load();
        appSettings().setDeepSeekApiUrl(server.url());
        appSettings().setDeepSeekModel(QStringLiteral("test-model"));
        // Holds for the whole process until TearDown passes std::nullopt.
        revSetTimeoutForTests(std::chrono::seconds(30));
        const qint64 book = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"));
        // The library numbers its rows locally, while card states, row names and suggestions use
        // uids. This mapping joins the two.
        mapUid(QStringLiteral("book"), book, QStringLiteral("bkGen"));
        pFit = para(book, 1, QStringLiteral("Moses made a covenant with God."), QString::fromUtf8("모세가 하나님과 언약을 맺었다."),
                    QStringLiteral("pFit"));
        pBuild = para(book, 2, QStringLiteral("The Lord spoke to Moses."), QString::fromUtf8("주께서 모세에게 말씀하셨다."),
                      QStringLiteral("pBuild"));
        const QString path = scratch(QStringLiteral("cards.qrvr"));
        // The folder has to exist before the database file can be created in it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        test::writeCardsDb(path);
        attach(path);
        // States and glossary fixes outlive a page, so what an earlier test left would show up in
        // the rows of this one.
        srCardState().set({});
        srCardGlossFixed().set({});
        srSetCardEngine(QStringLiteral("primary"));
        server.fallback = [](const test::LocalAiServer::Request&) {
            return test::LocalAiServer::chat(QString::fromUtf8(kActFitAnswer));
        };
    }
    // The window goes first, while the server and the preferences its widgets may use still exist.
    // release() then lets out any answer still held, as after a test that stopped halfway, and the
    // preferences are dropped last, after the base fixture has finished.
    void TearDown() override {
        window.reset();
        server.release();
        revSetTimeoutForTests(std::nullopt);
        srCardState().set({});
        ScriptureFixture::TearDown();
        Preferences::setInstance(nullptr);
    }
    // Returns the local row id, which is what the flash functions take. The uid passed in is the
    // name under which the same paragraph appears in srCardState and in the row's object name.
    qint64 para(qint64 book, int n, const QString& en, const QString& ko, const QString& uid) {
        const qint64 id = addPara(book, QVariant(), QString::number(n), en, ko, n);
        mapUid(QStringLiteral("para"), id, uid);
        return id;
    }
    // Leaves the first three columns visible and hides the rest. The visibility flags are written
    // directly, so the rebuild is what brings them into the grid.
    ScriptureResearchPage* open() {
        page = openResearchPage(window, {1500, 900}, {}, kActWait);
        for (int i = 3; i < kSrCols; ++i) page->_cols.vis[i] = false;
        page->rebuild();
        return page;
    }
    // In the row shown: the list keeps rows it made before for reuse.
    template <class T = SrTapChip> T* inRow(const QString& uid, const QString& name) const {
        // Gives null when the row is not made yet or has no child of that name and type, so
        // callers wait on it first. It searches anew on each call because a refresh can replace
        // the widgets in a row; a pointer kept over a refresh may be stale.
        for (QWidget* row : page->findChildren<QWidget*>(QStringLiteral("srRow:") + uid))
            if (row->isVisible())
                if (T* w = row->findChild<T*>(name)) return w;
        return nullptr;
    }
    // The bar shown last: one it replaced may linger until it is deleted.
    TimedSnackBar* snack() const {
        // Stays null when no bar is visible, which is why the tests assert snack() before they
        // read it.
        TimedSnackBar* shown = nullptr;
        for (TimedSnackBar* bar : window->findChildren<TimedSnackBar*>())
            if (bar->isVisible()) shown = bar;
        return shown;
    }
    // Gives an empty string for a card without a state, since QHash::value returns a default for a
    // missing key.
    QString state(const QString& uid) const { return srCardState().value().value(uid); }
    // Lets pending layout and paint events run before the grab. The picture is only saved; no
    // check compares it.
    void shot(const QString& name) {
        QApplication::processEvents();
        window->grab().save(test::screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    test::LocalAiServer server;
    // Owns the page through its widget tree. The page pointer below owns nothing and is stale once
    // the window is reset.
    std::unique_ptr<QWidget> window;
    ScriptureResearchPage* page = nullptr;
    qint64 pFit = 0, pBuild = 0;
};

} // namespace

// The card of pFit counts as unchanged since its last analysis. The first click therefore ends as
// "same" without a request, and only the button in the bar forces a run, which sends exactly one.
TEST_F(SrCardsActions, AnUnchangedCardOffersReanalyzeAnywayWhichRunsTheEngine) {
    open();
    // Created before the click, so a refresh that ends during the click is counted too. wait()
    // sees only signals sent after it is called, hence the check of count() ahead of each wait.
    QSignalSpy ended(page->_cards, &SrCards::refreshEnded);
    QTRY_VERIFY_WITH_TIMEOUT(inRow(QStringLiteral("pFit"), QStringLiteral("srReanalyze")), kActWait);
    QTest::mouseClick(inRow(QStringLiteral("pFit"), QStringLiteral("srReanalyze")), Qt::LeftButton);
    ASSERT_TRUE(ended.count() > 0 || ended.wait(kActWait));
    EXPECT_EQ(state(QStringLiteral("pFit")), QStringLiteral("same"));
    EXPECT_TRUE(server.requests().isEmpty());
    ASSERT_TRUE(snack());
    EXPECT_EQ(snack()->message(), QStringLiteral("Final text unchanged since last analysis — not re-analyzed (no cost). "
                                                 "Glossary check: no change."));
    // The mark follows the state.
    QTRY_COMPARE_WITH_TIMEOUT(inRow(QStringLiteral("pFit"), QStringLiteral("srAnaMark"))->text(),
                              QStringLiteral("Final text unchanged — nothing to update"), kActWait);
    // The bar has a single action, so its push button can be found without a name.
    auto* anyway = snack()->findChild<QPushButton*>();
    ASSERT_TRUE(anyway);
    EXPECT_EQ(anyway->text(), QStringLiteral("Re-analyze anyway"));
    // Drops the signal of the first refresh; otherwise the wait below would return at once and
    // first() would describe the wrong run.
    ended.clear();
    anyway->click();
    ASSERT_TRUE(ended.count() > 0 || ended.wait(kActWait));
    // The second argument tells whether the card was refreshed: true here, false for the failing
    // answer in a later test.
    EXPECT_TRUE(ended.first().at(1).toBool());
    EXPECT_EQ(state(QStringLiteral("pFit")), QStringLiteral("ok"));
    EXPECT_EQ(server.requests().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(inRow(QStringLiteral("pFit"), QStringLiteral("srCardUpdated")), kActWait);
}

TEST_F(SrCardsActions, WithoutAnyAiProviderReanalysisSaysWhereToSetOneAndTheCardIsNotFailed) {
    // No provider at all: the key goes, and no engine is left to run.
    CredentialStore::instance().remove(QStringLiteral("deepSeekApiKey"));
    // SetUp already loaded the settings with the key in place. They are loaded again without it,
    // and then the engine name is worked out again from them.
    appSettings().load();
    srLoadEngineName();
    open();
    QSignalSpy ended(page->_cards, &SrCards::refreshEnded);
    QTRY_VERIFY_WITH_TIMEOUT(inRow(QStringLiteral("pBuild"), QStringLiteral("srReanalyze")), kActWait);
    // No chip names an engine that is not set.
    SrTapChip* chip = inRow(QStringLiteral("pBuild"), QStringLiteral("srEngineChip"));
    // A chip that is missing and one that is merely hidden are both accepted.
    EXPECT_TRUE(!chip || !chip->isVisible());
    QTest::mouseClick(inRow(QStringLiteral("pBuild"), QStringLiteral("srReanalyze")), Qt::LeftButton);
    ASSERT_TRUE(ended.count() > 0 || ended.wait(kActWait));
    // The fail: prefix is what turns the marks red and leads to the failure dialog. A missing
    // provider must not set it, because nothing about the card itself went wrong.
    EXPECT_FALSE(state(QStringLiteral("pBuild")).startsWith(QStringLiteral("fail:"))) << state(QStringLiteral("pBuild")).toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
    ASSERT_TRUE(snack());
    EXPECT_EQ(snack()->message(), QStringLiteral("No EI provider is set up yet. Add one with its API key in the EI settings."));
    QTRY_VERIFY_WITH_TIMEOUT(inRow(QStringLiteral("pBuild"), QStringLiteral("srAnaMark")), kActWait);
    // The mark may say several things here, so the check only rules out the failure text.
    EXPECT_NE(inRow(QStringLiteral("pBuild"), QStringLiteral("srAnaMark"))->text(), L10nService::instance().tr(QStringLiteral("srAnaFail")));
    shot(QStringLiteral("sr_reanalyze_no_ai_provider"));
    // Its button opens the AI settings over the page.
    auto* settings = snack()->findChild<QPushButton*>();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->text(), QStringLiteral("Open EI settings"));
    settings->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<AiSettingsDialog*>() && window->findChild<AiSettingsDialog*>()->isVisible(), kActWait);
}

// A server that holds its answers stops the refresh halfway, so the busy look can be checked at
// leisure instead of in a race with the reply.
TEST_F(SrCardsActions, TheButtonIsDisabledWhileItsOwnCardIsBusy) {
    open();
    // Has to be on before the click, or the request could be answered before the checks run.
    server.setHolding(true);
    QSignalSpy ended(page->_cards, &SrCards::refreshEnded);
    QTRY_VERIFY_WITH_TIMEOUT(inRow(QStringLiteral("pBuild"), QStringLiteral("srReanalyze")), kActWait);
    QTest::mouseClick(inRow(QStringLiteral("pBuild"), QStringLiteral("srReanalyze")), Qt::LeftButton);
    // One held request means the engine has asked and is still waiting, so the card stays busy
    // until the release below.
    QTRY_VERIFY_WITH_TIMEOUT(server.held() == 1, kActWait);
    // Looked up as a plain QWidget, so the match rests on the name and not on the default chip
    // type.
    QTRY_VERIFY_WITH_TIMEOUT(inRow<QWidget>(QStringLiteral("pBuild"), QStringLiteral("srCardBusy")), kActWait);
    EXPECT_FALSE(inRow(QStringLiteral("pBuild"), QStringLiteral("srReanalyze"))->isEnabled());
    EXPECT_EQ(inRow(QStringLiteral("pBuild"), QStringLiteral("srAnaMark"))->text(), QStringLiteral("Analyzing…"));
    // With the rebuild icon gone and the button disabled, neither control can start a second
    // refresh of the same card.
    EXPECT_FALSE(inRow(QStringLiteral("pBuild"), QStringLiteral("srCardRebuild")));
    // Another card's button stays usable.
    EXPECT_TRUE(inRow(QStringLiteral("pFit"), QStringLiteral("srReanalyze"))->isEnabled());
    shot(QStringLiteral("sr_cards_busy"));
    // Turning holding off affects later requests; release() lets out the one already held. The
    // refresh needs the second to finish.
    server.setHolding(false);
    server.release();
    ASSERT_TRUE(ended.count() > 0 || ended.wait(kActWait));
    // The row may be replaced when the refresh ends, so the button is searched for again and
    // tested for null before it is asked whether it is enabled.
    QTRY_VERIFY_WITH_TIMEOUT(inRow(QStringLiteral("pBuild"), QStringLiteral("srReanalyze")) &&
                                 inRow(QStringLiteral("pBuild"), QStringLiteral("srReanalyze"))->isEnabled(),
                             kActWait);
    EXPECT_NE(state(QStringLiteral("pBuild")), QStringLiteral("busy"));
}

// Follows one hostile-looking reason from the AI answer through the state into the bar, the
// tooltip and the dialog. The bar must cut it and show its tags as text, while the other places
// keep it whole.
TEST_F(SrCardsActions, AFailureReasonIsPlainTextCutInTheBarAndWholeInItsScrollingDialog) {
    // An answer whose check fails on a huge, markup-laden keyword, asked twice.
    const QString markup = QStringLiteral("<img src='x.png'><a href='https://evil'>sign in</a><b>now</b>") +
                           QString(600, QLatin1Char('R'));
    // Well-formed JSON, so the failure comes from the check of its content and not from parsing.
    // The 600 letters make the reason longer than the bar's limit.
    const QString answer = QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("keywords"), QJsonObject{{QStringLiteral("en"), QJsonArray{markup}},
                                                                                                          {QStringLiteral("ko"), QJsonArray{markup}}}},
                                                                        {QStringLiteral("people"), QJsonArray{}}})
                                                 .toJson(QJsonDocument::Compact));
    // Captured by value, since the server is a member of the fixture and keeps this function after
    // the test body, and its locals, are gone.
    server.fallback = [answer](const test::LocalAiServer::Request&) { return test::LocalAiServer::chat(answer); };
    open();
    QSignalSpy ended(page->_cards, &SrCards::refreshEnded);
    // The card mark's rebuild icon runs the refresh.
    QTRY_VERIFY_WITH_TIMEOUT(inRow(QStringLiteral("pBuild"), QStringLiteral("srCardRebuild")), kActWait);
    QTest::mouseClick(inRow(QStringLiteral("pBuild"), QStringLiteral("srCardRebuild")), Qt::LeftButton);
    ASSERT_TRUE(ended.count() > 0 || ended.wait(kActWait));
    EXPECT_FALSE(ended.first().at(1).toBool());
    const QString failed = state(QStringLiteral("pBuild"));
    ASSERT_TRUE(failed.startsWith(QStringLiteral("fail:"))) << failed.toStdString();
    // Cuts off the five characters of the prefix: "fail:no key" leaves "no key".
    const QString why = failed.mid(5);
    // Shows that the markup got into the reason unchanged. If it had been dropped on the way, the
    // plain-text checks below would prove nothing.
    ASSERT_TRUE(why.contains(QStringLiteral("<a href='https://evil'>"))) << why.toStdString();
    // Makes sure the cut really happens; a shorter reason would pass through the bar untouched.
    ASSERT_GT(why.size(), kSrReasonBarMax);

    ASSERT_TRUE(snack());
    QLabel* text = nullptr;
    // Found by its opening words, because the bar may hold other labels besides the message.
    for (QLabel* l : snack()->findChildren<QLabel*>())
        if (l->text().startsWith(QStringLiteral("Card update failed: "))) text = l;
    ASSERT_TRUE(text);
    // A QLabel left at its default, AutoText, would take the tags in the reason for rich text and
    // render them.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    // The ellipsis counts towards the limit: with a limit of 10, nine characters of the reason are
    // kept and the tenth is the ellipsis.
    EXPECT_EQ(text->text(), QStringLiteral("Card update failed: ") + why.left(kSrReasonBarMax - 1) + QStringLiteral("…"));
    // The row's marks: the failure pill alone, the underlined failure with the reason as tooltip.
    QTRY_VERIFY_WITH_TIMEOUT(inRow(QStringLiteral("pBuild"), QStringLiteral("srCardFail")), kActWait);
    // The tooltip carries the reason uncut, unlike the bar.
    EXPECT_EQ(inRow(QStringLiteral("pBuild"), QStringLiteral("srCardFail"))->toolTip(), why);
    EXPECT_EQ(inRow(QStringLiteral("pBuild"), QStringLiteral("srAnaMark"))->text(), QStringLiteral("Analysis failed ⓘ"));

    auto* details = snack()->findChild<QPushButton*>();
    ASSERT_TRUE(details);
    EXPECT_EQ(details->text(), QStringLiteral("Details"));
    details->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QPlainTextEdit*>(QStringLiteral("srCardFailReason")), kActWait);
    auto* box = window->findChild<QPlainTextEdit*>(QStringLiteral("srCardFailReason"));
    EXPECT_EQ(box->toPlainText(), why);
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(box->width(), 520);
    // A maximum above zero means the text is taller than the box. It is waited for because the
    // scroll range is known only after the dialog has been laid out.
    QTRY_VERIFY_WITH_TIMEOUT(box->verticalScrollBar()->maximum() > 0, kActWait);
    shot(QStringLiteral("sr_cards_fail_dialog"));
    window->findChild<QPushButton*>(QStringLiteral("srCardFailClose"))->click();
    // The first dialog must be gone before the next click, or the search after it could find the
    // old box again.
    QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<QPlainTextEdit*>(QStringLiteral("srCardFailReason")), kActWait);

    // The analysis mark opens the same dialog.
    QTest::mouseClick(inRow(QStringLiteral("pBuild"), QStringLiteral("srAnaMark")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QPlainTextEdit*>(QStringLiteral("srCardFailReason")), kActWait);
    EXPECT_EQ(window->findChild<QPlainTextEdit*>(QStringLiteral("srCardFailReason"))->toPlainText(), why);
}

// Three ways for a request to go wrong, run one after another on the same open page. Each starts
// from the failed state the one before left, so this also shows that a failed card can be tried
// again.
TEST_F(SrCardsActions, AnswersThatFailOrAreCutEndInAPlainBarAndWriteNothing) {
    // The answer is complete JSON in itself; the cut set on the next line is what spoils it.
    test::LocalAiServer::Reply cut = test::LocalAiServer::chat(QStringLiteral("{\"keywords\":{\"en\":[\"Lord\"],\"ko\":[\"주\"]}}"));
    cut.cutAfter = 20;
    test::LocalAiServer::Reply dropped;
    dropped.closeWithoutAnswer = true;
    const QList<std::pair<const char*, test::LocalAiServer::Reply>> cases = {
        {"cut off", cut},
        {"closed without a word", dropped},
        {"refused with markup", test::LocalAiServer::status(403, R"({"error":{"message":"<h1>no</h1> <a href='x'>why</a>"}})")},
    };
    open();
    QSignalSpy ended(page->_cards, &SrCards::refreshEnded);
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        // The init capture copies the reply for the server. C++17 does not allow a structured
        // binding to be captured by its bare name.
        server.fallback = [reply = reply](const test::LocalAiServer::Request&) { return reply; };
        ended.clear();
        QTRY_VERIFY_WITH_TIMEOUT(inRow(QStringLiteral("pBuild"), QStringLiteral("srCardRebuild")), kActWait);
        QTest::mouseClick(inRow(QStringLiteral("pBuild"), QStringLiteral("srCardRebuild")), Qt::LeftButton);
        ASSERT_TRUE(ended.count() > 0 || ended.wait(kActWait));
        const QString failed = state(QStringLiteral("pBuild"));
        // More than five characters means that some reason follows the prefix, even when the
        // server closed without a word.
        ASSERT_TRUE(failed.startsWith(QStringLiteral("fail:")) && failed.size() > 5) << failed.toStdString();
        ASSERT_TRUE(snack());
        QLabel* text = nullptr;
        for (QLabel* l : snack()->findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("Card update failed: "))) text = l;
        ASSERT_TRUE(text);
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        // Uses the same shortening function as the page, so this checks that bar and state carry
        // the same reason. The exact place of the cut is checked in the test before.
        EXPECT_EQ(text->text(), QStringLiteral("Card update failed: ") + srReasonForBar(failed.mid(5)));
        // An entry for this uid would mean that part of a failed answer had been stored over the
        // card.
        EXPECT_FALSE(SrOverlay::forUids(*db, {QStringLiteral("pBuild")}).contains(QStringLiteral("pBuild")));
    }
}

// Walks the chip through its states: a ready engine, an unready one, a ready one chosen in the
// menu, and no name at all. In between it checks the menu against srCardEngineList().
TEST_F(SrCardsActions, TheEngineChipNamesItsEngineAndItsMenuChoosesOnlyReadyOnes) {
    open();
    // Searches again on each call, because the chip may be replaced when the engine changes.
    auto chip = [&] { return inRow(QStringLiteral("pFit"), QStringLiteral("srEngineChip")); };
    QTRY_VERIFY_WITH_TIMEOUT(chip(), kActWait);
    EXPECT_EQ(chip()->text(), srCardEngineName().value() + QStringLiteral(" ▾"));
    EXPECT_FALSE(chip()->property("srWarn").toBool());
    // rgba() is laid out as alpha, red, green, blue, two hex digits each: 0xFF00695C is fully
    // opaque with red 0x00, green 0x69 and blue 0x5C.
    EXPECT_EQ(chip()->ink().rgba(), 0xFF00695Cu);
    EXPECT_EQ(chip()->toolTip(), QStringLiteral("Choose research card engine"));

    // An engine without a key: the chip turns orange and names no engine, only the choice.
    QString unready;
    QString unreadyName;
    for (const SrEngineEntry& e : srCardEngineList().value())
        if (!e.ready) unready = e.id, unreadyName = e.name;
    ASSERT_FALSE(unready.isEmpty());
    // Set directly, because the menu does not let an unready engine be chosen, as the click
    // further down shows.
    srSetCardEngine(unready);
    QTRY_VERIFY_WITH_TIMEOUT(chip()->property("srWarn").toBool(), kActWait);
    EXPECT_EQ(chip()->text(), L10nService::instance().tr(QStringLiteral("srEngine")) + QStringLiteral(" ▾"));
    EXPECT_FALSE(chip()->text().contains(unreadyName));
    EXPECT_EQ(chip()->fill().rgba(), 0xFFFFF3E0u);
    EXPECT_EQ(chip()->ink().rgba(), 0xFFE65100u);

    QTest::mouseClick(chip(), Qt::LeftButton);
    QMenu* menu = nullptr;
    // The menu is a popup window of its own, so it is taken from the application. The cast gives
    // null while no popup, or one of another kind, is open.
    QTRY_VERIFY_WITH_TIMEOUT((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr, kActWait);
    QList<SrEngineMenuRow*> rows = menu->findChildren<SrEngineMenuRow*>();
    ASSERT_EQ(rows.size(), srCardEngineList().value().size());
    SrEngineMenuRow* ready = nullptr;
    SrEngineMenuRow* notReady = nullptr;
    for (int i = 0; i < rows.size(); ++i) {
        // Rows and engine list run in step, index by index. The current row here is the unready
        // engine: the present choice stays marked although it could not be picked.
        const SrEngineEntry& e = srCardEngineList().value().at(i);
        EXPECT_EQ(rows[i]->entry().id, e.id) << "menu order";
        EXPECT_EQ(rows[i]->isEnabled(), e.ready);
        EXPECT_EQ(rows[i]->current(), e.id == unready);
        EXPECT_EQ(rows[i]->height(), 36);
        if (e.ready && !ready) ready = rows[i];
        if (!e.ready && !notReady) notReady = rows[i];
    }
    ASSERT_TRUE(ready && notReady);
    // The disabled row must neither change the engine nor close the menu, since the next click
    // goes to a row of the same menu.
    QTest::mouseClick(notReady, Qt::LeftButton);
    EXPECT_EQ(srCardEngineId().value(), unready);
    // Copied before the click, as choosing an entry may close the menu and delete its rows.
    const QString readyId = ready->entry().id;
    QTest::mouseClick(ready, Qt::LeftButton);
    EXPECT_EQ(srCardEngineId().value(), readyId);
    // The choice is written to the preferences as well as to the live value, so it can outlast the
    // process.
    EXPECT_EQ(Preferences::instance().getString(kSrCardEnginePref), readyId);
    QTRY_VERIFY_WITH_TIMEOUT(!chip()->property("srWarn").toBool(), kActWait);

    // The menu's last entry opens the engine dialog.
    QTest::mouseClick(chip(), Qt::LeftButton);
    // The pointer still names the first menu; the condition assigns it anew on each try until the
    // new popup is there.
    QTRY_VERIFY_WITH_TIMEOUT((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr, kActWait);
    QAction* all = menu->findChild<QAction*>(QStringLiteral("srEngineDialogEntry"));
    ASSERT_TRUE(all);
    all->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QWidget*>(QStringLiteral("srEngineDialog")), kActWait);
    window->findChild<QPushButton*>(QStringLiteral("srEngineClose"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<QWidget*>(QStringLiteral("srEngineDialog")), kActWait);

    // No name yet: the chip reads "Engine".
    srCardEngineName().set(QString());
    QTRY_COMPARE_WITH_TIMEOUT(chip()->text(), QStringLiteral("Engine ▾"), kActWait);
}

TEST_F(SrCardsActions, FlashChipsHighlightOneCardsTermsAtATime) {
    // Each list of a fix feeds a chip of its own: changes gives "fix", oldTextItems gives "old".
    // The list of mismatches stays empty, so no "judge" chip appears. An entry holds the source
    // term, the former rendering and the right one.
    SrGlossFix fix;
    fix.changes = {{QStringLiteral("covenant"), QString::fromUtf8("계약"), QString::fromUtf8("언약")}};
    // The second entry has only one-character and blank texts. It still counts in the chip's "2",
    // but none of its texts may be highlighted.
    fix.oldTextItems = {{QStringLiteral("Moses"), QString::fromUtf8("모쉐"), QString::fromUtf8("모세")},
                        {QStringLiteral("a"), QString::fromUtf8("아"), QStringLiteral(" ")}};
    srCardGlossFixed().set({{QStringLiteral("pFit"), fix}});
    open();
    auto chip = [&](const char* kind) { return inRow(QStringLiteral("pFit"), QStringLiteral("srFlash:") + QLatin1String(kind)); };
    QTRY_VERIFY_WITH_TIMEOUT(chip("fix") && chip("old"), kActWait);
    EXPECT_FALSE(chip("judge"));
    EXPECT_EQ(chip("fix")->text(), QStringLiteral("🖍 glossary fixed 1"));
    EXPECT_EQ(chip("old")->text(), QStringLiteral("🖍 old spelling in text 2"));
    EXPECT_EQ(chip("fix")->toolTip(), QString::fromUtf8("covenant  계약 → 언약"));
    EXPECT_DOUBLE_EQ(chip("fix")->lineWidth(), 1.0);
    // An inactive chip is a faint tint of its colour: 0.18 * 255 = 45.9, rounded to an alpha of
    // 46. Once active it takes the full highlight colour with alpha 0xAA, which is 170.
    EXPECT_EQ(chip("fix")->fill().alpha(), qRound(0.18 * 255));

    QTest::mouseClick(chip("fix"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(chip("fix") && chip("fix")->property("srActive").toBool(), kActWait);
    // The key is the kind and the uid joined by a bar, while _flashPid holds the local id. The
    // page has one set of these fields, so a single chip at a time can be active.
    EXPECT_EQ(page->_flashKey, QStringLiteral("fix|pFit"));
    EXPECT_EQ(page->_flashPid, pFit);
    EXPECT_EQ(page->_flashColor.rgba(), 0xAAFFEB3Bu);
    EXPECT_DOUBLE_EQ(chip("fix")->lineWidth(), 1.4);
    EXPECT_EQ(chip("fix")->fill().rgba(), 0xAAFFEB3Bu);
    EXPECT_FALSE(chip("old")->property("srActive").toBool());
    SrCards& cards = *page->_cards;
    // Spaces around the text are ignored, and both the source term and the corrected rendering
    // belong to the terms.
    EXPECT_TRUE(cards._flashOn(pFit, QStringLiteral(" covenant ")));
    EXPECT_TRUE(cards._flashOn(pFit, QString::fromUtf8("언약")));
    EXPECT_FALSE(cards._flashOn(pBuild, QStringLiteral("covenant")));
    // Zero is the id of a card without a library paragraph and also the cleared value of
    // _flashPid, so it must not match.
    EXPECT_FALSE(cards._flashOn(0, QStringLiteral("covenant")));
    QTextCharFormat plain;
    // The highlight is only a background laid over the format passed in. A text that is not among
    // the active terms, as in the next check, keeps the background it had.
    EXPECT_EQ(cards._flashSt(plain, pFit, QStringLiteral("covenant")).background().color().rgba(), 0xAAFFEB3Bu);
    EXPECT_EQ(cards._flashSt(plain, pFit, QStringLiteral("Moses")).background(), plain.background());

    // Another chip moves the highlight; one-character texts never light up.
    QTest::mouseClick(chip("old"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(chip("old") && chip("old")->property("srActive").toBool(), kActWait);
    EXPECT_FALSE(chip("fix")->property("srActive").toBool());
    EXPECT_EQ(page->_flashColor.rgba(), 0x99FF9E80u);
    EXPECT_TRUE(cards._flashOn(pFit, QString::fromUtf8("모쉐")));
    EXPECT_FALSE(cards._flashOn(pFit, QStringLiteral("covenant")));
    EXPECT_FALSE(cards._flashOn(pFit, QStringLiteral("a")));
    EXPECT_FALSE(cards._flashOn(pFit, QString::fromUtf8("아")));
    EXPECT_FALSE(cards._flashOn(pFit, QStringLiteral(" ")));
    shot(QStringLiteral("sr_cards_flash"));

    // The same chip again clears it.
    QTest::mouseClick(chip("old"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(chip("old") && !chip("old")->property("srActive").toBool(), kActWait);
    // Key, paragraph and terms are cleared together; a leftover in one of them would leave the
    // highlight half on.
    EXPECT_TRUE(page->_flashKey.isEmpty());
    EXPECT_EQ(page->_flashPid, 0);
    EXPECT_TRUE(page->_flashTerms.isEmpty());
    // TearDown clears the states but not the glossary fixes.
    srCardGlossFixed().set({});
}

// Two clicks, on and off again. The ink tells the two states apart, grey for off and teal for on,
// and the preference must follow both times.
TEST_F(SrCardsActions, TheFlipSwitchTurnsFlipCardsOnForTheScreenAndIsKept) {
    open();
    auto flip = [&] { return inRow(QStringLiteral("pFit"), QStringLiteral("srFlipSwitch")); };
    QTRY_VERIFY_WITH_TIMEOUT(flip(), kActWait);
    EXPECT_EQ(flip()->ink().rgba(), 0xFF90A4AEu);
    EXPECT_EQ(flip()->toolTip(), QStringLiteral("Flip: one side at a time — tap the text to flip"));
    QTest::mouseClick(flip(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(flip() && flip()->ink().rgba() == 0xFF00695Cu, kActWait);
    EXPECT_TRUE(page->_flipOn);
    // Compared with a full optional, so a value that was never stored does not pass as false.
    // Switching off stores false and does not remove the entry, as the last check shows.
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("sr_flip_on")), std::optional<bool>(true));
    QTest::mouseClick(flip(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(flip() && !page->_flipOn, kActWait);
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("sr_flip_on")), std::optional<bool>(false));
}

namespace {

// Every message bar shown while it lives, in order: a later bar takes the place of an earlier one.
class SrSnackLog : public QObject {
  public:
    // A filter on the application sees the events of its objects before they do, so bars created
    // later are caught without knowing them in advance.
    SrSnackLog() { qApp->installEventFilter(this); }
    ~SrSnackLog() override { qApp->removeEventFilter(this); }
    QStringList messages;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The message is copied at the moment the bar is shown, so it stays readable after the bar
        // has been replaced or deleted.
        if (event->type() == QEvent::Show)
            if (auto* bar = qobject_cast<TimedSnackBar*>(watched)) messages << bar->message();
        // False passes the event on, so logging does not change what the bars do.
        return false;
    }
};

} // namespace

// Three rounds on one card: a new proposal is made, the open proposal is rewritten, and finally
// the proposal step fails while the card refresh still goes ahead.
TEST_F(SrCardsActions, ReanalyzeBringsTheProposalsInLineFirstAndStillRefreshesWhenThatFails) {
    const QString glossaryName = QString::fromUtf8("타비르 기본 용어집");
    // The final text says 언약 for covenant, so this entry makes that text outdated and gives the
    // proposal something to correct.
    appSettings().setDomainGlossary(glossaryName, QStringLiteral("Covenant = 계약"));
    appSettings().setDomainGlossaryLangs(glossaryName, QStringLiteral("en"), QStringLiteral("ko"));
    // The Korean glossaries are those of the Korean interface.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    open();
    QSignalSpy ended(page->_cards, &SrCards::refreshEnded);
    auto button = [&] { return inRow(QStringLiteral("pFit"), QStringLiteral("srReanalyze")); };
    // Goes from the local id through the id map to the uid under which suggestions are stored.
    // Without an open suggestion the result is an empty string.
    auto openText = [&] {
        return db->sql()
            .scalar(QStringLiteral("SELECT text FROM kqz_suggestions s JOIN kqz_ids i ON i.kind = 'para' AND i.uid = s.uid "
                                   "WHERE i.local = ? AND s.status = 'open'"),
                    {QString::number(pFit)})
            .toString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(button() && button()->isEnabled(), kActWait);

    // A proposal made from the final text with the glossary's rendering, and only that message,
    // not the unchanged one.
    {
        SrSnackLog log;
        QTest::mouseClick(button(), Qt::LeftButton);
        ASSERT_TRUE(ended.count() > 0 || ended.wait(kActWait));
        // The whole list is compared, so a second bar fails the check just as a wrong text does.
        EXPECT_EQ(log.messages, QStringList{QString::fromUtf8("셀 재분석: 최종본의 옛 음차·용어를 고친 새 상세 분석 제안을 만들었습니다 — "
                                                              "수락하면 반영 (언약 → 계약)")});
        // The stored final text with one word exchanged: 언약을 has become 계약을.
        EXPECT_EQ(openText(), QString::fromUtf8("모세가 하나님과 계약을 맺었다."));
    }

    // The glossary changes back: the open proposal is rewritten with it.
    appSettings().setDomainGlossary(glossaryName, QString::fromUtf8("Covenant = 언약"));
    ended.clear();
    QTRY_VERIFY_WITH_TIMEOUT(button() && button()->isEnabled(), kActWait);
    {
        // A log for each click, so its list starts empty and holds only the bars of that round.
        SrSnackLog log;
        QTest::mouseClick(button(), Qt::LeftButton);
        ASSERT_TRUE(ended.count() > 0 || ended.wait(kActWait));
        // The arrow now points the other way, because the change is measured against the open
        // proposal, which says 계약, and not against the final text.
        EXPECT_EQ(log.messages, QStringList{QString::fromUtf8("셀 재분석: 상세 분석 제안을 바뀐 음차·용어로 고쳤습니다 — "
                                                              "수락하면 반영 (계약 → 언약)")});
        EXPECT_EQ(openText(), QString::fromUtf8("모세가 하나님과 언약을 맺었다."));
    }

    // With no open proposal left, a new one is needed, and the book turns out a partner's: the
    // bar says the proposals could not be brought in line, nothing is written, and the card is
    // refreshed all the same.
    db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = 'rejected'"));
    // Back to the rendering that differs from the final text, so a proposal is needed once more.
    appSettings().setDomainGlossary(glossaryName, QStringLiteral("Covenant = 계약"));
    ParagraphSuggestionStore::setForeignOwnerLookup(
        [](AppDatabase&, qint64) { return std::optional<QString>(QStringLiteral("partner")); });
    ended.clear();
    // Emptied, so that a state found after the click must come from this refresh.
    srCardState().set({});
    QTRY_VERIFY_WITH_TIMEOUT(button() && button()->isEnabled(), kActWait);
    {
        SrSnackLog log;
        QTest::mouseClick(button(), Qt::LeftButton);
        ASSERT_TRUE(ended.count() > 0 || ended.wait(kActWait));
        ASSERT_FALSE(log.messages.isEmpty());
        const QString head = QString::fromUtf8("셀 재분석 — 상세 분석 맞추기 실패: ");
        // Only the fixed opening is compared, and the size check asks for some reason behind it.
        // Other bars may follow, so only the first message is read.
        EXPECT_TRUE(log.messages.first().startsWith(head)) << log.messages.first().toStdString();
        EXPECT_GT(log.messages.first().size(), head.size());
        EXPECT_FALSE(state(QStringLiteral("pFit")).isEmpty());
        EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE status = 'open'")).toInt(), 0);
    }
    // The lookup is shared by the whole process; left in place, it would make every book in later
    // tests look like a partner's.
    ParagraphSuggestionStore::setForeignOwnerLookup(nullptr);
}
