/*
 * Drives the exchange rate panel as a user would, by typing, clicking and resizing, and compares
 * what it shows with what the store holds. The base fixture redirects the process-wide service
 * settings, opens the panel and waits until its opening fetch has ended; a derived fixture answers
 * that fetch from loopback servers. Stored codes, rates and queued replies have to be in place
 * before the panel opens. The later tests also save pictures of the layouts in two languages.
 */
#include "finance/biz_store_fixture.h"

#include "services/finance/fx_service.h"
#include "support/await_task.h"
#include "support/local_ai_server.h"
#include "support/qtry.h"
#include "support/relay_stand_in.h"
#include "support/temp_home.h"
#include "ui/biz/biz_fields.h"
#include "ui/biz/finance_page.h"
#include "ui/biz/finance_settings.h"
#include "ui/biz/fx_panel.h"
#include <QScrollArea>
#include <QTabWidget>
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace zelvora::test {
namespace {

// The panel on a fresh book; the rate services point at a closed loopback port unless a test
// starts the stand-in, so no test reaches the network.
class FxPanelTest : public BizStoreFixture {
  protected:
    // The base fixture comes first because the tests write to its store before they open the
    // panel. The service settings are copied before they are changed, so that TearDown can put
    // them back for later tests in the same process.
    void SetUp() override {
        BizStoreFixture::SetUp();
        saved = FxServices::current();
        FxServices::current().firstBase = QStringLiteral("https://127.0.0.1:9");
        FxServices::current().secondBase = QStringLiteral("https://127.0.0.1:9");
        // Bounds the wait for a rate service, so a fetch that gets no answer ends well inside the
        // 15 seconds open() allows.
        FxServices::current().limit = std::chrono::milliseconds(1500);
        // Amounts are written with the default locale; fixing it makes expected texts such as
        // "152,174" hold on any machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // The panel goes first, while the store, the service settings and the locale it was opened
    // with are still in place.
    void TearDown() override {
        panel.reset();
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            // processEvents() alone does not run deleteLater() requests made outside an event
            // loop, so they are sent by hand. Several rounds are run because one deletion can post
            // further events.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        FxServices::current() = saved;
        QLocale::setDefault(QLocale::c());
        BizStoreFixture::TearDown();
    }
    // The returned reference is good until the panel is reset or opened again. The checks in here
    // are EXPECT, since an ASSERT can only be used in a function that returns void.
    FxPanel& open(int width = 900) {
        panel = std::make_unique<FxPanel>();
        panel->resize(width, 900);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        settle();
        // The silent fetch of the opening has ended (refused, or answered by a stand-in).
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->fetching(); }, 15000));
        settle();
        return *panel;
    }
    // Lets queued layout work and deferred deletions finish, so that the next look at the widgets
    // finds the current ones.
    static void settle() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Gives the amounts in row order as "CODE=text"; an empty field leaves nothing after the sign,
    // as in "EUR=".
    QStringList amounts() const {
        QStringList out;
        for (const QString& c : panel->_codes()) out.append(c + QLatin1Char('=') + panel->amountField(c)->text());
        return out;
    }
    // Returns an empty string when no message bar is visible, which a test can use to check that
    // nothing was announced.
    QString snack() const {
        for (auto* s : panel->window()->findChildren<TimedSnackBar*>())
            if (s->isVisible()) return s->message();
        return {};
    }
    // Searches from the window, not the panel, so that dialogs laid over the page are found too.
    // Hidden widgets of the same name are passed over, and null means that none is visible; this
    // is how a test checks that a button is absent.
    template <class T = QWidget> T* shown(const QString& name) const {
        settle();
        for (T* w : panel->window()->findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }

    // The service settings as they were before the test.
    FxServices saved;
    std::unique_ptr<FxPanel> panel;
};

// From 100 up a rate keeps two decimals, below that four, and then the zeros after the point go.
// 0.123456 becomes 0.1235, and 99.99999 rounds to 100.0000 and reads "100". Zeros before the point
// stay, so 1400 is not shortened.
TEST_F(FxPanelTest, RateTextsDropTrailingZeros) {
    const struct {
        double rate;
        const char* text;
    } cases[] = {{1400, "1400"}, {0.92, "0.92"}, {7.2, "7.2"}, {1234.5678, "1234.57"}, {0.123456, "0.1235"}, {100, "100"}, {99.99999, "100"}};
    for (const auto& c : cases) EXPECT_EQ(FxPanel::_plain(c.rate), QString::fromLatin1(c.text)) << c.rate;
}

TEST_F(FxPanelTest, OpeningListsUsdAndTheHomeCurrencyWithOneDollarInEach) {
    // Stored in lower case on purpose: the panel has to report its base as KRW.
    store().setSetting(QStringLiteral("currency"), QStringLiteral("krw"));
    open();
    EXPECT_EQ(panel->_codes(), (QStringList{"USD", "AUD", "KRW", "CNY", "EUR", "JPY"}));
    EXPECT_EQ(panel->_base(), QStringLiteral("KRW"));
    const QMap<QString, double> manual = store().fxManual();
    for (const QString& c : panel->_codes()) {
        // The expected amount is worked out from the rate's text, not from the double, so it
        // follows the same decimal path. For KRW that is 1 / 1 × 1400 at zero digits, shown as
        // "1,400"; for AUD 1.5 at two digits, "1.50".
        const auto v = fxConvert({1, 0}, {1, 0}, *fxParseDecimal(FxPanel::_plain(manual.value(c, 1))), fxDigits(c));
        ASSERT_TRUE(v) << c.toStdString();
        EXPECT_EQ(panel->amountField(c)->text(), fxDecimalText(*v)) << c.toStdString();
    }
    // Rates are units per one US dollar, so the dollar's own rate is fixed and cannot be edited.
    EXPECT_FALSE(panel->rateField(QStringLiteral("USD"))->isEnabled());
    EXPECT_NE(shown(QStringLiteral("fx-lock-USD")), nullptr);
    EXPECT_NE(shown(QStringLiteral("fx-lock-KRW")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("fx-add")), nullptr) << "six listed: no add";
    EXPECT_FALSE(shown<QWidget>(QStringLiteral("fx-remove-KRW")));

    // The panel is closed before the store changes, so the second half checks a new opening and
    // not an update of the open one.
    panel.reset();
    store().setSetting(QStringLiteral("currency"), QStringLiteral("GBP"));
    // Six codes fill the list, which leaves no room to add the home currency GBP on opening.
    store().saveFx({"USD", "AUD", "KRW", "CNY", "EUR", "JPY"}, {});
    open();
    EXPECT_FALSE(panel->_codes().contains(QStringLiteral("GBP"))) << "no seventh code";
}

TEST_F(FxPanelTest, TheConverterWorksInDecimalsOnEitherBasis) {
    store().saveFx({"USD", "EUR", "KRW"}, {{QStringLiteral("EUR"), 0.92}, {QStringLiteral("KRW"), 1400}});
    open();
    QLineEdit* eur = panel->amountField(QStringLiteral("EUR"));
    eur->setFocus();
    // With the old amount selected, the typed digits replace it instead of being added to it.
    eur->selectAll();
    QTest::keyClicks(eur, QStringLiteral("100"));
    EXPECT_EQ(panel->source(), QStringLiteral("EUR"));
    // 100 / 0.92 × 1400 is 152173.913…, and the won has no decimals, so it rounds up to 152174.
    EXPECT_EQ(panel->amountField(QStringLiteral("KRW"))->text(), QStringLiteral("152,174"));
    // 100 / 0.92 is 108.695…, rounded to the dollar's two digits.
    EXPECT_EQ(panel->amountField(QStringLiteral("USD"))->text(), QStringLiteral("108.70"));
    EXPECT_EQ(eur->text(), QStringLiteral("100")) << "the typed text stays while focused";
    // A tap selects the whole amount.
    QLineEdit* krw = panel->amountField(QStringLiteral("KRW"));
    QTest::mouseClick(krw, Qt::LeftButton);
    // The selection can arrive after the click has been handled, so it is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(krw->selectedText(), krw->text(), 5000);
    eur->setFocus();
    // Letters, several points or only commas give 0.
    eur->setText(QString());
    // The keys arrive one at a time and the first ones still form a number; what counts is the
    // amount after the last key, when the text no longer parses.
    QTest::keyClicks(eur, QStringLiteral("1.2.3"));
    EXPECT_EQ(panel->amountField(QStringLiteral("KRW"))->text(), QStringLiteral("0"));
    eur->setText(QString());
    QTest::keyClicks(eur, QStringLiteral(",,"));
    EXPECT_EQ(panel->amountField(QStringLiteral("KRW"))->text(), QStringLiteral("0"));

    // A live basis before any live rate: empty, except USD as the source.
    panel->amountField(QStringLiteral("USD"))->setFocus();
    panel->_typed(QStringLiteral("USD"), QStringLiteral("1"));
    // A focused field keeps the text as typed. Without focus the "1" is written out in full, which
    // is why "USD=1.00" is expected below.
    panel->amountField(QStringLiteral("USD"))->clearFocus();
    panel->setLiveBasis(true);
    settle();
    // The opening fetch was refused and the fresh book holds no live rates, so there is nothing to
    // convert with. The source keeps its amount because it needs no rate.
    EXPECT_EQ(amounts(), (QStringList{"USD=1.00", "EUR=", "KRW="}));

    // Removing the source makes USD the source.
    panel->setLiveBasis(false);
    // EUR has to be the source before its row is removed, or the change of source would not be
    // tested.
    panel->_typed(QStringLiteral("EUR"), QStringLiteral("5"));
    panel->_remove(QStringLiteral("EUR"));
    EXPECT_EQ(panel->source(), QStringLiteral("USD"));
    EXPECT_TRUE(panel->unsaved());
    EXPECT_EQ(panel->_codes(), (QStringList{"USD", "KRW"}));
}

TEST_F(FxPanelTest, SaveNeedsARateAboveZeroForEachCode) {
    store().saveFx({"USD", "EUR", "KRW"}, {{QStringLiteral("EUR"), 0.92}, {QStringLiteral("KRW"), 1400}});
    // The stored text itself is kept for comparison, so even a rewrite with other rates would
    // show.
    const QString before = store().setting(QStringLiteral("fx_manual"));
    open();
    // Empty, zero, not a number, and two points: each has to stop the save and name the currency.
    for (const char* bad : {"", "0", "abc", "1.2.3"}) {
        panel->rateField(QStringLiteral("EUR"))->setText(QString::fromLatin1(bad));
        panel->_save();
        EXPECT_EQ(snack(), QStringLiteral("Enter a rate above 0 for EUR.")) << bad;
        EXPECT_EQ(store().setting(QStringLiteral("fx_manual")), before) << bad;
    }
    panel->rateField(QStringLiteral("EUR"))->setText(QStringLiteral("0.95"));
    // The new row goes to the end of the list and gets its own rate before the save, because one
    // code without a rate would refuse the whole save.
    panel->_add();
    EXPECT_EQ(panel->_codes().last(), QStringLiteral("AUD"));
    panel->rateField(QStringLiteral("AUD"))->setText(QStringLiteral("1.5"));
    panel->_save();
    EXPECT_EQ(snack(), QStringLiteral("Exchange rates saved"));
    EXPECT_FALSE(panel->unsaved());
    // The codes are stored in row order, with the added one last.
    EXPECT_EQ(store().fxCodes(), (QStringList{"USD", "EUR", "KRW", "AUD"}));
    EXPECT_EQ(store().fxManual().value(QStringLiteral("EUR")), 0.95);
}

TEST_F(FxPanelTest, TheCustomCodeAndThePicker) {
    store().saveFx({"USD", "EUR", "KRW"}, {{QStringLiteral("EUR"), 0.92}, {QStringLiteral("KRW"), 1400}});
    open();
    auto* picker = shown<BizDropdown>(QStringLiteral("fx-pick-EUR"));
    ASSERT_NE(picker, nullptr);
    QStringList offered;
    // An entry reads as the name, two spaces and the code. A row offers its own code but not one
    // that another row holds, which keeps the codes unique.
    for (int i = 0; i < picker->combo()->count(); ++i) offered.append(picker->combo()->itemText(i));
    EXPECT_FALSE(offered.contains(fxName(QStringLiteral("KRW")) + QStringLiteral("  KRW"))) << "another row's code";
    EXPECT_TRUE(offered.contains(fxName(QStringLiteral("EUR")) + QStringLiteral("  EUR")));
    EXPECT_EQ(offered.last(), QStringLiteral("Custom code"));

    const auto custom = [&](const QString& typed) {
        // The task is held, not awaited at once: it stays suspended until the dialog is answered,
        // and the answer comes from the lines below. Awaiting it here would wait for a click that
        // never happens.
        QCoro::Task<> picking = panel->_pickCode(QStringLiteral("EUR"), QStringLiteral("__custom"));
        QLineEdit* field = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (field = shown<QLineEdit>(QStringLiteral("fx-custom-field"))) != nullptr; }, 5000));
        if (!field) return;
        QTest::keyClicks(field, typed);
        shown<QPushButton>(QStringLiteral("fx-custom-ok"))->click();
        awaitTask(std::move(picking));
    };
    custom(QStringLiteral("gb"));
    EXPECT_TRUE(panel->_codes().contains(QStringLiteral("EUR"))) << "two letters are refused";
    custom(QStringLiteral("g1b"));
    EXPECT_TRUE(panel->_codes().contains(QStringLiteral("EUR"))) << "digits do not pass";
    custom(QStringLiteral("gbp"));
    // The typed code is put in upper case and takes the place of EUR in the same row, so the order
    // of the others does not change.
    EXPECT_EQ(panel->_codes(), (QStringList{"USD", "GBP", "KRW"}));
    EXPECT_TRUE(panel->unsaved());
    // A code another row has is not taken.
    awaitTask(panel->_pickCode(QStringLiteral("GBP"), QStringLiteral("KRW")));
    EXPECT_EQ(panel->_codes(), (QStringList{"USD", "GBP", "KRW"}));

    // A stored code outside the 36, from another device: its row offers it and its name is the code.
    panel.reset();
    store().saveFx({"USD", "XAU", "KRW"}, {{QStringLiteral("XAU"), 0.0005}, {QStringLiteral("KRW"), 1400}});
    open();
    auto* gold = shown<BizDropdown>(QStringLiteral("fx-pick-XAU"));
    ASSERT_NE(gold, nullptr);
    EXPECT_EQ(gold->combo()->currentText(), QStringLiteral("XAU  XAU"));
    // Four decimals are just enough for this rate; with two it would read as 0, which the save
    // refuses.
    EXPECT_EQ(panel->rateField(QStringLiteral("XAU"))->text(), QStringLiteral("0.0005"));
    EXPECT_FALSE(panel->amountField(QStringLiteral("XAU"))->text().isEmpty());
}

// The rate services over https from the loopback stand-in.
class FxPanelLive : public FxPanelTest {
  protected:
    // The certificate is made once for the suite and shared by its tests. If that fails, the
    // reason is kept and the tests are skipped with it instead of failing.
    static void SetUpTestSuite() {
        tlsDir = new QTemporaryDir;
        QString why;
        tls = makeLoopbackTls(tlsDir->path(), &why);
        tlsError = why;
    }
    static void TearDownTestSuite() {
        tls.reset();
        delete tlsDir;
        tlsDir = nullptr;
    }
    void SetUp() override {
        // The base SetUp has to run first: it saves the service settings and points them at the
        // closed port, and the lines below then override that.
        FxPanelTest::SetUp();
        if (!tls) GTEST_SKIP() << tlsError.toStdString();
        first = std::make_unique<LocalAiServer>(tls->server);
        second = std::make_unique<LocalAiServer>(tls->server);
        FxServices& s = FxServices::current();
        s.firstBase = first->url(QString());
        s.secondBase = second->url(QString());
        // The client has to be told to trust the loopback certificate, or the https connections to
        // these servers would be refused.
        s.caCertificates = tls->trust;
    }
    void TearDown() override {
        // The base TearDown closes the panel and restores the service settings before the servers
        // it talked to go away.
        FxPanelTest::TearDown();
        first.reset();
        second.reset();
    }
    static inline QTemporaryDir* tlsDir = nullptr;
    static inline std::optional<LoopbackTls> tls;
    static inline QString tlsError;
    std::unique_ptr<LocalAiServer> first, second;
};

TEST_F(FxPanelLive, TheSilentFetchFillsTheTilesAndCopyLiveFillsTheRates) {
    store().saveFx({"USD", "EUR", "KRW"}, {{QStringLiteral("EUR"), 0.92}, {QStringLiteral("KRW"), 1400}});
    // Queued before the panel opens, because the fetch on opening is the request that takes this
    // reply.
    first->queue(LocalAiServer::status(200, R"({"result":"success","time_last_update_utc":"now","rates":{"USD":1,"EUR":0.9,"KRW":1350.5}})"));
    open();
    QTRY_VERIFY_WITH_TIMEOUT(panel->live().has_value() && !panel->fetching(), 10000);
    EXPECT_EQ(panel->live()->rates.value(QStringLiteral("KRW")), 1350.5);
    EXPECT_FALSE(store().fxLive().isEmpty()) << "live rates are stored at once";
    auto* tile = shown<QLabel>(QStringLiteral("fx-tile-KRW"));
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->text().startsWith(QStringLiteral("USD 1 = KRW ") + fxRateText(1350.5)));
    auto* gap = shown<QLabel>(QStringLiteral("fx-live-EUR"));
    ASSERT_NE(gap, nullptr);
    // The manual 0.92 is 0.02 above the live 0.9, about 2.2 percent; the plus sign means that the
    // manual rate is the higher one.
    EXPECT_TRUE(gap->text().endsWith(QStringLiteral("+2.2%"))) << gap->text().toStdString();
    QDir().mkpath(screenshotFolder());
    settle();
    EXPECT_TRUE(panel->grab().toImage().save(QDir(screenshotFolder()).filePath(QStringLiteral("fb3-fx-panel-live-en.png"))));
    panel->setLiveBasis(true);
    // 1350.5 lies midway between 1350 and 1351, and the even one is taken.
    EXPECT_EQ(panel->amountField(QStringLiteral("KRW"))->text(), QStringLiteral("1,350")) << "1350.5 rounds half to even";

    // Copying waits for a confirmation, so the task is kept while the button is found and clicked,
    // and awaited afterwards.
    QCoro::Task<> copying = panel->_copyLive();
    QPushButton* ok = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (ok = shown<QPushButton>(QStringLiteral("fx-copy-ok"))) != nullptr; }, 5000));
    EXPECT_EQ(ok->text(), QStringLiteral("Copy live rates"));
    ok->click();
    awaitTask(std::move(copying));
    // The field takes the plain text without grouping, unlike the tile, which shows the same rate
    // as "1,350.50".
    EXPECT_EQ(panel->rateField(QStringLiteral("KRW"))->text(), QStringLiteral("1350.5"));
    EXPECT_EQ(panel->rateField(QStringLiteral("EUR"))->text(), QStringLiteral("0.9"));
    EXPECT_TRUE(panel->unsaved());
    EXPECT_EQ(store().fxManual().value(QStringLiteral("KRW")), 1400) << "nothing stored before Save";
}

TEST_F(FxPanelLive, AFailedFetchKeepsTheShownRatesAndSaysWhy) {
    // Live rates from an earlier fetch, stored before opening, so there is something a failed
    // fetch could wrongly clear.
    store().saveFxLive({{QStringLiteral("EUR"), 0.91}}, QStringLiteral("earlier"), QStringLiteral("stored"));
    first->queue(LocalAiServer::status(503, "down"));
    // Status 200 is not enough: a body that is not JSON fails the second service too, and with it
    // the fetch.
    second->queue(LocalAiServer::status(200, "<html>not json</html>"));
    open();
    QTRY_VERIFY_WITH_TIMEOUT(!panel->fetching() && !panel->lastError().isEmpty(), 10000);
    EXPECT_EQ(panel->live()->rates.value(QStringLiteral("EUR")), 0.91) << "the shown rates stay";
    auto* status = shown<QLabel>(QStringLiteral("fx-live-status"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Fetching rates failed: "))) << status->text().toStdString();
    EXPECT_EQ(snack(), QString()) << "the silent fetch says it only in section two";
    EXPECT_EQ(store().fxLive().value(QStringLiteral("EUR")), 0.91);
    // The source is checked along with the rate, so a failed fetch cannot relabel old rates as new
    // ones.
    EXPECT_EQ(store().fxLiveSource(), QStringLiteral("stored"));

    // Asked for, a failure also shows a message bar.
    first->queue(LocalAiServer::status(503, "down"));
    second->queue(LocalAiServer::status(503, "down"));
    // The false argument marks a fetch the user asked for. Both servers got another reply above
    // because this fetch asks them again.
    awaitTask(panel->_fetch(false), 20000);
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Fetching rates failed: "))) << snack().toStdString();
}

TEST_F(FxPanelTest, RowsBecomeCardsAndTheSwitchMovesOnNarrowPanels) {
    open(900);
    EXPECT_FALSE(panel->cards());
    EXPECT_NE(shown(QStringLiteral("fx-basis")), nullptr);
    panel->resize(500, 900);
    // The layout follows the resize after a moment, so the change is waited for. Cards are used
    // below a width of 640.
    QTRY_VERIFY_WITH_TIMEOUT(panel->cards(), 5000);
    settle();
    EXPECT_NE(shown(QStringLiteral("fx-basis")), nullptr);
    for (const char* lang : {"en", "ko"}) {
        // The language is set before the panel is built, so its texts are made in that language
        // from the start.
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        for (int w : {900, 500}) {
            panel = std::make_unique<FxPanel>();
            panel->resize(w, 1000);
            panel->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
            QTRY_VERIFY_WITH_TIMEOUT(!panel->fetching() && panel->cards() == (w < 640), 10000);
            settle();
            QDir().mkpath(screenshotFolder());
            EXPECT_TRUE(panel->grab().toImage().save(QDir(screenshotFolder()).filePath(
                QStringLiteral("fb3-fx-panel-%1-%2.png").arg(w < 640 ? QStringLiteral("cards") : QStringLiteral("rows"), QString::fromLatin1(lang)))));
        }
    }
    // The language service is shared by the whole process, so English is put back for the tests
    // that follow.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

TEST_F(FxPanelTest, TheSettingsTabHoldsThePanelUnderTheGeneralSection) {
    for (const char* lang : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        for (int w : {900, 520}) {
            // A new page for each language and width, so no picture carries over layout or scroll
            // position from the one before.
            FinancePage page({});
            page.resize(w, 1400);
            page.show();
            page.tabs()->setCurrentIndex(2);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
            FxPanel* fx = page.settingsView()->fxPanel();
            ASSERT_NE(fx, nullptr);
            // Both services are on the closed port, so an error has to appear. Waiting for it
            // keeps the picture from being taken halfway through the fetch.
            QTRY_VERIFY_WITH_TIMEOUT(fx->isVisible() && !fx->fetching() && !fx->lastError().isEmpty(), 15000);
            // The panel's own width decides between rows and cards, not the page's, since the page
            // may give it less than its full width.
            QTRY_COMPARE_WITH_TIMEOUT(fx->cards(), fx->width() < 640, 5000);
            settle();
            auto* scroll = page.findChild<QScrollArea*>(QStringLiteral("fin-settings-tab"));
            ASSERT_NE(scroll, nullptr);
            // A grab holds what the scroll area currently shows, so the panel is scrolled into
            // view first.
            scroll->ensureWidgetVisible(fx, 0, 0);
            settle();
            QDir().mkpath(screenshotFolder());
            EXPECT_TRUE(page.grab().toImage().save(QDir(screenshotFolder()).filePath(
                QStringLiteral("fb3-settings-fx-%1-%2.png").arg(w).arg(QString::fromLatin1(lang)))));
        }
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

} // namespace
} // namespace zelvora::test
