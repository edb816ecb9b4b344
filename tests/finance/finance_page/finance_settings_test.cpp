/*
 * Drives the finance page's goal dialog and settings tab through their real widgets, then checks
 * both the stored settings and what the page shows afterwards. Each test seeds the store, builds a
 * page or a bare settings tab, types or clicks, and waits for a sign that the work is done: a
 * higher rebuild count, a finished overlay or a fresh snack bar. The tables of cases run in order
 * against one store, so a row often starts from what the row before it left behind. Widgets are
 * looked up again after a save, because the page rebuilds its views from the stored values.
 */
#include "finance/biz_store_fixture.h"

#include "services/calendar/tavir_era.h"
#include "services/finance/biz_format.h"
#include "support/temp_home.h"
#include "ui/biz/biz_fields.h"
#include "ui/biz/biz_ui.h"
#include "ui/biz/finance_page.h"
#include "ui/biz/finance_settings.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace zelvora::test {
namespace {

class FinSettingsTab : public BizStoreFixture {
  protected:
    void SetUp() override {
        BizStoreFixture::SetUp();
        // Goals are stored per era year, so the tests build their keys from the era year that
        // holds today's date.
        year = teYearOf(QDate::currentDate());
    }
    // The open, unfinished modal box of that name over `w`'s window.
    static QWidget* fsOpenBox(QWidget* w, const char* name) {
        // Stays null when no such box shows up within 15 seconds. The failed expectation does not
        // stop the test, so callers check the result before using it.
        QWidget* box = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Searches from the window, not from `w`, because the overlay covers the whole
                // window. A box that was answered earlier can still be in the tree under the same
                // name, so finished ones are passed over.
                for (QWidget* b : w->window()->findChildren<QWidget*>(QString::fromLatin1(name)))
                    if (b->isVisible() && !ModalOverlay::of(b)->isFinished()) box = b;
                return box != nullptr;
            },
            15000));
        return box;
    }
    // Looked up on each call instead of being kept, so a card from before a rebuild is not used by
    // mistake.
    static BizKpi* goalCard(FinancePage& page) {
        return page.dashboardView()->findChild<BizKpi*>(QStringLiteral("fin-goal"));
    }
    static void tapGoal(FinancePage& page) {
        BizKpi* card = goalCard(page);
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    }
    int year = 0;
};

// The rows build on each other. "1,500" stores 1500, and the cancelled "abc" must leave that
// alone. " 2,000 " shows that blanks and the comma are dropped, and "0" clears the goal. The
// second "1500" is there to give the empty text something to clear. "12a" and "-5" then start from
// no goal and must not store 12 or 5.
TEST_F(FinSettingsTab, TheGoalDialogStoresWholeNumbersAndClearsOnAnythingElse) {
    store().saveEntry([&] {
        FinanceEntry e = entry({}, teMonthStart(year, 2).addDays(1).toString(QStringLiteral("yyyy-MM-dd")), 300);
        e.kind = QStringLiteral("expense");
        e.category = QStringLiteral("rent");
        return e;
    }());
    FinancePage page({});
    page.resize(900, 700);
    page.show();
    // The same key the card's value is read through, so the test can compare the raw stored text
    // with the formatted amount.
    const QString key = QStringLiteral("contrib_goal_") + QString::number(year);
    const QString money1500 = bizMoney(1500, QStringLiteral("USD"));
    const struct {
        const char* typed;
        const char* how; // "save", "enter", "cancel"
        const char* stored;
        QString value;
    } cases[] = {
        {"1,500", "save", "1500", money1500},
        {"abc", "cancel", "1500", money1500},
        {" 2,000 ", "enter", "2000", bizMoney(2000, QStringLiteral("USD"))},
        {"0", "save", "", QStringLiteral("—")},
        {"1500", "save", "1500", money1500},
        {"", "save", "", QStringLiteral("—")},
        {"12a", "save", "", QStringLiteral("—")},
        {"-5", "save", "", QStringLiteral("—")},
    };
    for (const auto& c : cases) {
        // Read before the dialog opens, since the field must start from the goal in force. It is
        // filled with plain digits, 1500 and not 1,500, and stays empty when the goal is below 1.
        const qint64 before = finGoalOf(year);
        tapGoal(page);
        QWidget* box = fsOpenBox(&page, "fin-goal-dialog");
        ASSERT_NE(box, nullptr) << c.typed;
        auto* field = box->findChild<QLineEdit*>(QStringLiteral("fin-goal-field"));
        EXPECT_EQ(field->text(), before >= 1 ? QString::number(before) : QString()) << c.typed;
        field->setText(QString::fromLatin1(c.typed));
        // Taken before the key or click, because the rebuild may come before the wait starts. A
        // count read afterwards could already include it, and the wait would then run out.
        const int rebuilds = page.rebuildCount();
        if (QLatin1String(c.how) == QLatin1String("enter")) QTest::keyClick(field, Qt::Key_Return);
        else QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("fin-goal-") + QLatin1String(c.how)), Qt::LeftButton);
        // Cancelling stores nothing, so there is no rebuild to wait for. The closing of the
        // overlay is the sign used instead, and the next row needs it closed before it opens its
        // own box.
        if (QLatin1String(c.how) != QLatin1String("cancel"))
            ASSERT_TRUE(QTest::qWaitFor([&] { return page.rebuildCount() > rebuilds; }, 15000)) << c.typed;
        else
            ASSERT_TRUE(QTest::qWaitFor([&] { return ModalOverlay::of(box) == nullptr || ModalOverlay::of(box)->isFinished(); }, 15000));
        // A cleared goal reads back as an empty string, not as "0".
        EXPECT_EQ(store().setting(key), QString::fromLatin1(c.stored)) << c.typed;
        BizKpi* card = goalCard(page);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->value(), c.value) << c.typed;
        EXPECT_EQ(card->label(), QStringLiteral("Goal · ") + teYearLabel(year));
    }
}

// The last year has text that is no number and the next year has no key at all, and both must show
// the dash. Going back to the first year at the end shows that its 800 returns and that no dash is
// carried over from the years between.
TEST_F(FinSettingsTab, TheGoalBelongsToItsFaithYear) {
    store().setSetting(QStringLiteral("contrib_goal_") + QString::number(year), QStringLiteral("800"));
    store().setSetting(QStringLiteral("contrib_goal_") + QString::number(year - 1), QStringLiteral("not a number"));
    FinancePage page({});
    const struct {
        int y;
        QString value;
    } years[] = {{year, bizMoney(800, QStringLiteral("USD"))}, {year - 1, QStringLiteral("—")}, {year + 1, QStringLiteral("—")},
                 {year, bizMoney(800, QStringLiteral("USD"))}};
    for (const auto& y : years) {
        page.setYear(y.y);
        EXPECT_EQ(goalCard(page)->value(), y.value) << y.y;
    }
}

// Start years count from 1901 on: 1900 and 1899 leave the 2030 of the first row in place, 1901
// replaces it, and "two" then leaves 1901. The opening balance has no such fallback, so "abc", ""
// and "9x" all store 0. A row without a currency expects the one chosen before it, KRW in the
// second row and EUR in the fourth.
TEST_F(FinSettingsTab, SavingWritesTheFieldsAndSkipsAStartYearUpTo1900) {
    FinancePage page({});
    page.resize(900, 900);
    page.show();
    const struct {
        const char* currency; // the dropdown's choice, or nullptr
        const char* open;
        const char* start;
        const char* wantCurrency;
        const char* wantOpen;
        const char* wantStart;
    } cases[] = {
        {"KRW", "12,345", "2030", "KRW", "12345", "2030"},
        {nullptr, "abc", "1900", "KRW", "0", "2030"},
        {"EUR", "", "1899", "EUR", "0", "2030"},
        {nullptr, "1,000,000", "1901", "EUR", "1000000", "1901"},
        {"USD", "9x", "two", "USD", "0", "1901"},
    };
    for (const auto& c : cases) {
        // Fetched again for each row, because the tab starts over after a save and the earlier
        // pointer may belong to a view that is gone.
        _FinanceSettings* tab = page.settingsView();
        ASSERT_NE(tab, nullptr);
        if (c.currency) {
            QComboBox* combo = tab->currency()->combo();
            // The index is only right for the list built from the tab's current code, since a code
            // outside the fixed list adds an entry.
            const int at = finCurrencyChoices(tab->curCode()).indexOf(QString::fromLatin1(c.currency));
            combo->setCurrentIndex(at);
            // Qt sends activated for a user's choice but not for setCurrentIndex, so the test
            // sends it by hand. Without it the tab would not learn of the new currency.
            emit combo->activated(at);
        }
        tab->openField()->setText(QString::fromLatin1(c.open));
        tab->startField()->setText(QString::fromLatin1(c.start));
        // Bars from the row before also say "Saved". Removing them first means the one found below
        // belongs to this click. findChildren returns its own list, so deleting while looping over
        // it is fine.
        for (TimedSnackBar* old : page.window()->findChildren<TimedSnackBar*>()) delete old;
        QTest::mouseClick(tab->saveButton(), Qt::LeftButton);
        // In the third row "0" is already stored from the second, so this wait passes at once
        // there. The new "Saved" bar is what shows that the click was carried out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return store().setting(QStringLiteral("opening_balance")) == QLatin1String(c.wantOpen); }, 15000))
            << c.open;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (TimedSnackBar* bar : page.window()->findChildren<TimedSnackBar*>())
                    if (bar->message() == QLatin1String("Saved")) return true;
                return false;
            },
            15000));
        EXPECT_EQ(store().setting(QStringLiteral("currency")), QString::fromLatin1(c.wantCurrency)) << c.open;
        EXPECT_EQ(store().revenueStartYear(), QString::fromLatin1(c.wantStart).toInt()) << c.start;
        // The tab starts again from the stored values.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.settingsView() && page.settingsView()->curCode() == QLatin1String(c.wantCurrency); }, 15000));
        // The field's text is parsed back to a number, so the check does not depend on how the
        // field groups digits.
        EXPECT_EQ(bizInt(page.settingsView()->openField()->text()), QString::fromLatin1(c.wantOpen).toLongLong());
        EXPECT_EQ(page.settingsView()->startField()->text(), QString::fromLatin1(c.wantStart));
    }
}

// The fixed list holds 36 codes. "XAU" is not among them, so it becomes the 37th at index 36.
// "krw" is matched in capitals and adds nothing, and "BWP" is the last of the fixed codes, so it
// must not be added a second time.
TEST_F(FinSettingsTab, AStoredCurrencyOutsideTheListIsLastAndStaysChosen) {
    const struct {
        const char* stored;
        const char* shown;
        bool appended;
    } cases[] = {{"XAU", "XAU", true}, {"krw", "KRW", false}, {"BWP", "BWP", false}};
    for (const auto& c : cases) {
        store().setSetting(QStringLiteral("currency"), QString::fromLatin1(c.stored));
        // Built without a page and after the setting is stored, so it starts from this row's code.
        _FinanceSettings tab;
        const QStringList choices = finCurrencyChoices(tab.curCode());
        EXPECT_EQ(choices.size(), c.appended ? 37 : 36) << c.stored;
        EXPECT_EQ(tab.curCode(), QString::fromLatin1(c.shown));
        EXPECT_EQ(tab.currency()->shown(), std::optional<QVariant>(QString::fromLatin1(c.shown))) << c.stored;
        EXPECT_EQ(tab.currency()->combo()->count(), choices.size());
        if (c.appended) {
            EXPECT_EQ(tab.currency()->combo()->currentIndex(), 36);
        }
        // Saving with no new choice keeps the code.
        QCoro::Task<> saved = tab.save();
        // Read straight after the call, with no turn of the event loop, so save() has to store the
        // currency before it first waits for anything. The "krw" row also shows that the code goes
        // back in capitals.
        EXPECT_EQ(store().setting(QStringLiteral("currency")), QString::fromLatin1(c.shown));
    }
    EXPECT_EQ(finCurrencyChoices(QStringLiteral("USD")).first(), QStringLiteral("USD"));
    EXPECT_EQ(finCurrencyChoices(QStringLiteral("USD")).last(), QStringLiteral("BWP"));
}

TEST_F(FinSettingsTab, OnlyCustomCategoriesAndAccountsCarryADeleteMark) {
    store().addCustomCategory(QStringLiteral("expense"), QStringLiteral("Books"));
    const QString acct = store().addFundAccount(QStringLiteral("Youth fund"), QStringLiteral("cash"));
    FinancePage page({});
    page.resize(900, 900);
    page.show();
    page.tabs()->setCurrentIndex(2);
    // Returns the labels in the order of the child widgets. Whether a chip can be removed is read
    // from the presence of its delete button, and the container is found anew on each call so that
    // the answer is right after a rebuild.
    auto chips = [&](const char* box, const char* chip) {
        QStringList out; // label, "×" when removable
        QWidget* b = page.settingsView()->findChild<QWidget*>(QString::fromLatin1(box));
        for (QWidget* c : b->findChildren<QWidget*>(QString::fromLatin1(chip), Qt::FindDirectChildrenOnly)) {
            const QString label = c->findChild<QLabel*>()->text();
            out.append(c->findChild<QToolButton*>(QStringLiteral("fin-chip-delete")) ? label + QStringLiteral(" ×") : label);
        }
        return out;
    };
    // Nothing custom was added for income, so no label here carries the mark. In the two lists
    // below the added item comes last and is the one with the mark.
    EXPECT_EQ(chips("fin-cats-income", "fin-cat-chip"),
              (QStringList{finCatLabel("fundraising"), finCatLabel("charity_event"), finCatLabel("contribution_saving")}));
    EXPECT_EQ(chips("fin-cats-expense", "fin-cat-chip"),
              (QStringList{finCatLabel("feast_contribution"), finCatLabel("huququllah"), QStringLiteral("Books ×")}));
    EXPECT_EQ(chips("fin-funds", "fin-fund-chip"),
              (QStringList{finAcctLabel("card"), finAcctLabel("loan"), finAcctLabel("bank"), finAcctLabel(acct) + QStringLiteral(" ×")}));

    // Each list is answered with cancel first and OK second. The chip has to survive the first
    // answer, or the second pass would find no delete button.
    const struct {
        const char* box;
        const char* chip;
        const char* answer;
        int removableLeft;
    } deletes[] = {{"fin-cats-expense", "fin-cat-chip", "biz-confirm-cancel", 1},
                   {"fin-cats-expense", "fin-cat-chip", "biz-confirm-ok", 0},
                   {"fin-funds", "fin-fund-chip", "biz-confirm-cancel", 1},
                   {"fin-funds", "fin-fund-chip", "biz-confirm-ok", 0}};
    for (const auto& d : deletes) {
        QWidget* b = page.settingsView()->findChild<QWidget*>(QString::fromLatin1(d.box));
        // Each list has a single custom item, so the first delete button found is the right one.
        QToolButton* del = b->findChild<QToolButton*>(QStringLiteral("fin-chip-delete"));
        ASSERT_NE(del, nullptr) << d.box;
        QTest::mouseClick(del, Qt::LeftButton);
        QWidget* confirm = fsOpenBox(&page, "biz-confirm");
        ASSERT_NE(confirm, nullptr);
        const int rebuilds = page.rebuildCount();
        QTest::mouseClick(confirm->findChild<QPushButton*>(QString::fromLatin1(d.answer)), Qt::LeftButton);
        // Only the confirmed delete changes the store and leads to a rebuild. After a cancel the
        // test waits for the box to close.
        if (d.removableLeft == 0) ASSERT_TRUE(QTest::qWaitFor([&] { return page.rebuildCount() > rebuilds; }, 15000));
        else ASSERT_TRUE(QTest::qWaitFor([&] { return ModalOverlay::of(confirm) == nullptr || ModalOverlay::of(confirm)->isFinished(); }, 15000));
        const QStringList now = chips(d.box, d.chip);
        EXPECT_EQ(now.filter(QStringLiteral(" ×")).size(), d.removableLeft) << d.box << d.answer;
    }
    // The chips could vanish while the data stays, so the store is asked as well. The three
    // built-in accounts must still be there.
    EXPECT_TRUE(store().customCategories(QStringLiteral("expense")).isEmpty());
    EXPECT_TRUE(store().customFundAccounts().isEmpty());
    EXPECT_EQ(store().fundAccounts().size(), 3);
}

// One name is used for all three prompts. Categories are kept per kind, so the same name is
// accepted for income and for expense.
TEST_F(FinSettingsTab, TheAddChipsPromptAndTheNewChipShowsAtOnce) {
    FinancePage page({});
    page.resize(900, 900);
    page.show();
    const struct {
        const char* add;
        const char* prompt;
        const char* fixedKind; // the kind the category prompt shows fixed, or nullptr for accounts
        const char* list;
        const char* chip;
    } cases[] = {{"fin-add-category-income", "fin-prompt-category", "Income", "fin-cats-income", "fin-cat-chip"},
                 {"fin-add-category-expense", "fin-prompt-category", "Expense", "fin-cats-expense", "fin-cat-chip"},
                 {"fin-add-fund", "fin-prompt-fund", nullptr, "fin-funds", "fin-fund-chip"}};
    for (const auto& c : cases) {
        QTest::mouseClick(page.settingsView()->findChild<QPushButton*>(QString::fromLatin1(c.add)), Qt::LeftButton);
        QWidget* box = fsOpenBox(&page, c.prompt);
        ASSERT_NE(box, nullptr) << c.add;
        // The add chip already settles the kind of a category, so the prompt shows it as fixed
        // text. The account prompt has no kind to show.
        if (c.fixedKind) {
            EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("fin-prompt-kind-fixed"))->text(), QString::fromLatin1(c.fixedKind));
        }
        box->findChild<QLineEdit*>(QStringLiteral("biz-prompt-name"))->setText(QStringLiteral("Pilgrim fund"));
        const int rebuilds = page.rebuildCount();
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("biz-prompt-ok")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.rebuildCount() > rebuilds; }, 15000)) << c.add;
        QStringList labels;
        QWidget* list = page.settingsView()->findChild<QWidget*>(QString::fromLatin1(c.list));
        // Chips with a delete button are the custom ones, so the built-in labels drop out and the
        // list must hold just the new item.
        for (QWidget* chip : list->findChildren<QWidget*>(QString::fromLatin1(c.chip), Qt::FindDirectChildrenOnly))
            if (chip->findChild<QToolButton*>(QStringLiteral("fin-chip-delete"))) labels.append(chip->findChild<QLabel*>()->text());
        // The store makes the account's id, so the expected label is worked out from it. value(0)
        // gives an empty account if none was added, and the comparison then fails without a crash.
        const QString want = c.fixedKind ? QStringLiteral("Pilgrim fund") : finAcctLabel(store().customFundAccounts().value(0).id);
        EXPECT_EQ(labels, QStringList{want}) << c.add;
    }
    EXPECT_EQ(store().customCategories(QStringLiteral("income")), QStringList{QStringLiteral("Pilgrim fund")});
    EXPECT_EQ(store().customCategories(QStringLiteral("expense")), QStringList{QStringLiteral("Pilgrim fund")});
    EXPECT_EQ(store().customFundAccounts().size(), 1);
}

TEST_F(FinSettingsTab, ShotsOfTheTabAndTheGoalDialogInBothLanguages) {
    store().addCustomCategory(QStringLiteral("income"), QStringLiteral("Gifts"));
    store().setSetting(QStringLiteral("contrib_goal_") + QString::number(year), QStringLiteral("5000"));
    for (const char* lang : {"en", "ko"}) {
        // Set before the pages are built, so that they are made in this language.
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        for (int w : {900, 480}) {
            FinancePage page({});
            page.resize(w, 1100);
            page.show();
            page.tabs()->setCurrentIndex(2);
            // Index 2 is the settings tab. The wait keeps the picture from being taken while
            // another tab is still in front.
            ASSERT_TRUE(QTest::qWaitFor([&] { return page.settingsView()->isVisible(); }, 15000));
            EXPECT_TRUE(page.grab().toImage().save(
                QDir(screenshotFolder()).filePath(QStringLiteral("fb2b_settings_%1_%2.png").arg(QLatin1String(lang)).arg(w))));
        }
        FinancePage page({});
        page.resize(900, 700);
        page.show();
        tapGoal(page);
        QWidget* box = fsOpenBox(&page, "fin-goal-dialog");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->findChild<QLineEdit*>(QStringLiteral("fin-goal-field"))->text(), QStringLiteral("5000"));
        EXPECT_TRUE(page.grab().toImage().save(
            QDir(screenshotFolder()).filePath(QStringLiteral("fb2b_goal_dialog_%1.png").arg(QLatin1String(lang)))));
        // Cancelled, so that the stored 5000 is unchanged when the second language opens the same
        // dialog.
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("fin-goal-cancel")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ModalOverlay::of(box) == nullptr || ModalOverlay::of(box)->isFinished(); }, 15000));
    }
    // The locale sits in a singleton that outlives this test, so English is put back for the tests
    // after it.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

} // namespace
} // namespace zelvora::test
