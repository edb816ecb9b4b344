/*
 * Drives the finance entry form inside a real page backed by a real store, and checks both ends:
 * what the form shows or holds in its state, and what the store holds after a save. A test opens
 * the page at a ledger width, fills the form by typing, choosing or loading an entry, saves
 * through the fixture, then reads the result back. The form's dropdowns are named after its
 * current revision, so they are looked up again after a rebuild rather than kept. Failures are
 * provoked with database triggers, and the phone layout, the date filter and the mouse wheel are
 * covered too.
 */
#include "finance/ledger/ledger_fixture.h"

#include "services/finance/biz_format.h"
#include "support/form_wheel.h"
#include "ui/common/form_wheel_guard.h"
#include "ui/common/feedback/timed_snack_bar.h"

namespace zelvora::test {
namespace {

class EntryForm : public LedgerTest {};

// The point in "12.5" is dropped like other non-digits, so 125 is saved. The twenty-digit row is
// shown in full but refused, because it exceeds the largest qint64, 9223372036854775807.
TEST_F(EntryForm, TypedAmountsSaveOnlyAsWholeNumbersAboveZero) {
    open(1200);
    // The field keeps digits only; what it shows is what is saved, or refused.
    const struct {
        const char* typed;
        const char* shown;
        qint64 saved; // 0: refused
    } cases[] = {{"1,000", "1,000", 1000}, {"0", "0", 0},     {"", "", 0},       {"abc", "", 0},
                 {"-5", "5", 5},           {"12.5", "125", 125}, {"12345678901234567890", "12345678901234567890", 0},
                 {"7", "7", 7}};
    // All rows share one page and one store, so entries pile up and each row compares the count
    // with its own starting value.
    for (const auto& c : cases) {
        const qsizetype before = store().entries().size();
        QLineEdit* edit = form()->amountField()->edit();
        // A refused row leaves its text in the field, so the next row has to start by emptying it.
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        settle();
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown)) << c.typed;
        save();
        if (c.saved == 0) {
            EXPECT_EQ(store().entries().size(), before) << c.typed;
            EXPECT_EQ(formMessage(), QStringLiteral("Enter an amount above 0.")) << c.typed;
            // Red marks a refusal; the green in the other branch marks a successful save.
            EXPECT_EQ(formMessageColour(), QColor(0xB9, 0x1C, 0x1C)) << c.typed;
            EXPECT_EQ(form()->amountField()->edit()->text(), QString::fromLatin1(c.shown)) << "the form keeps its values";
        } else {
            // Fatal, because the next line reads the first entry. That read also relies on the
            // store listing the latest save ahead of the earlier ones.
            ASSERT_EQ(store().entries().size(), before + 1) << c.typed;
            EXPECT_EQ(store().entries().first().amount, c.saved);
            EXPECT_EQ(formMessageColour(), QColor(0x15, 0x80, 0x3D));
        }
    }
}

// Follows one entry through both paths of a save. A new entry leaves the form ready for the next
// one with the same date and kind, while an update sends the form back to the default date.
TEST_F(EntryForm, ARunOfNewEntriesKeepsItsDateAndAnEditReturnsToTheDefault) {
    open(1200);
    const QString date = dayIn(thisYear(), 2);
    form()->_setDate(date);
    form()->_switchKind(QStringLiteral("income"));
    form()->amountField()->edit()->setText(QStringLiteral("250"));
    // The outer spaces are there to be trimmed: the store must hold "Offering" alone.
    form()->memoField()->edit()->setText(QStringLiteral("  Offering  "));
    save();
    ASSERT_EQ(store().entries().size(), 1);
    // A copy, not a reference, because the later update changes the store's list while this value
    // is still needed for loading the form.
    const FinanceEntry saved = store().entries().first();
    EXPECT_EQ(saved.date, date);
    EXPECT_EQ(saved.memo, QStringLiteral("Offering"));
    EXPECT_EQ(saved.kind, QStringLiteral("income"));
    // No category was chosen; this one came with the switch to income.
    EXPECT_EQ(saved.category, QStringLiteral("fundraising"));
    EXPECT_TRUE(saved.id.startsWith(QStringLiteral("fin-")));
    const auto& s = form()->state();
    // No editing id means the form stands for a new entry, so a further save would add one instead
    // of updating this one.
    EXPECT_FALSE(s.editingId);
    EXPECT_EQ(s.date, date) << "a run of new entries keeps its date";
    EXPECT_EQ(s.kind, QStringLiteral("income"));
    EXPECT_EQ(form()->amountField()->text(), QString());
    EXPECT_EQ(form()->memoField()->text(), QString());
    EXPECT_EQ(formMessage(), QStringLiteral("Saved"));
    EXPECT_TRUE(form()->amountField()->edit()->hasFocus() || QApplication::focusWidget() == form()->amountField()->edit());

    form()->_loadForm(saved);
    // The field may group digits with commas, so they are removed before comparing.
    EXPECT_EQ(form()->amountField()->edit()->text().remove(QLatin1Char(',')), QStringLiteral("250"));
    EXPECT_NE(in<QPushButton>(form(), QStringLiteral("fin-form-delete")), nullptr);
    EXPECT_EQ(in<QPushButton>(form(), QStringLiteral("fin-form-save"))->text(), QStringLiteral("Update"));
    form()->amountField()->edit()->setText(QStringLiteral("300"));
    save();
    EXPECT_EQ(store().entries().first().amount, 300);
    // The count stays at one: saving a loaded entry replaces it under its id.
    EXPECT_EQ(store().entries().size(), 1);
    EXPECT_FALSE(form()->state().editingId);
    // Unlike after a new entry, the date of the edited entry is not carried over, so the next new
    // entry does not inherit an old date.
    EXPECT_EQ(form()->state().date, form()->_defaultDate());
    EXPECT_EQ(formMessage(), QStringLiteral("Updated"));
}

// Each kind keeps its own last choice. The test picks the last income category, then the last
// expense category, and expects each back when its kind returns.
TEST_F(EntryForm, KindSwitchesRememberTheCategoryOfEachKind) {
    open(1200);
    // A reference, so the checks below see the state change as kinds are switched and entries
    // loaded.
    auto& s = form()->state();
    EXPECT_EQ(s.category, QStringLiteral("feast_contribution"));
    form()->_switchKind(QStringLiteral("income"));
    EXPECT_EQ(s.category, QStringLiteral("fundraising"));
    const QStringList incomes = store().categoriesFor(QStringLiteral("income"));
    // With two or more categories the last one differs from the first, so a remembered choice can
    // be told apart from a fallback to the top of the list.
    ASSERT_GE(incomes.size(), 2);
    // The dropdown's name is made from the kind and the current revision, so the revision is read
    // at the moment of the lookup.
    choose(in<BizDropdown>(form(), QStringLiteral("fcat-income-%1").arg(s.revision)), incomes.last());
    settle();
    EXPECT_EQ(s.category, incomes.last());
    const QStringList expenses = store().categoriesFor(QStringLiteral("expense"));
    form()->_switchKind(QStringLiteral("expense"));
    EXPECT_EQ(s.category, QStringLiteral("feast_contribution"));
    choose(in<BizDropdown>(form(), QStringLiteral("fcat-expense-%1").arg(s.revision)), expenses.last());
    settle();
    form()->_switchKind(QStringLiteral("income"));
    EXPECT_EQ(s.category, incomes.last());
    form()->_switchKind(QStringLiteral("expense"));
    EXPECT_EQ(s.category, expenses.last());

    // A loaded entry of a removed category shows and saves the first of its kind; the switch note.
    FinanceEntry gone = finEntry(dayIn(thisYear(), 1), "expense", 40, "no-such-category", QStringLiteral("x"));
    // The id returned by the store is put back into the local copy, so that loading it edits the
    // stored entry and does not start a new one.
    gone.id = store().saveEntry(gone);
    form()->_loadForm(gone);
    EXPECT_EQ(s.category, expenses.first());
    // The stored entry is an expense while the form now says income; that difference is what
    // brings up the note.
    form()->_switchKind(QStringLiteral("income"));
    auto* note = in<QLabel>(form(), QStringLiteral("fin-kind-note"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Kind changes from Expense to Income when you save."));
}

// Covers the three places a rule can matter: the entry that carries it, the occurrences posted
// from it, and a new entry whose rule is taken back before saving.
TEST_F(EntryForm, RepetitionRulesOccurrencesAndTheirOrigin) {
    open(1200);
    // Dated last year, so that many weekly dates have already passed and the store has occurrences
    // to post.
    FinanceEntry origin = finEntry(dayIn(thisYear() - 1, 3), "expense", 10, "rent", QStringLiteral("weekly rent"));
    origin.repeat = QStringLiteral("weekly");
    origin.id = store().saveEntry(origin);
    const FinanceEntry* occurrence = nullptr;
    // An occurrence points to its origin by series id. The loop ends with the last match, and any
    // of them would serve.
    for (const FinanceEntry& e : store().entries())
        if (e.seriesId == origin.id) occurrence = &e;
    ASSERT_NE(occurrence, nullptr) << "the store posts the weeks gone by";
    // Copied out of the list because the pointer could dangle once a later save changes the
    // store's entries.
    const FinanceEntry occ = *occurrence;
    form()->_loadForm(occ);
    EXPECT_NE(in<QWidget>(form(), QStringLiteral("fin-repeat-auto")), nullptr);
    // The name ends with the current rule, which is empty here. A plain child search also finds
    // hidden widgets, so null means the dropdown was not built, not merely hidden.
    EXPECT_EQ(form()->findChild<BizDropdown*>(QStringLiteral("frep-%1-").arg(form()->state().revision)), nullptr);
    in<QPushButton>(form(), QStringLiteral("fin-repeat-open-origin"))->click();
    // The origin may load a few event turns after the click, so this polls. An absent id reads as
    // an empty string and simply fails to match until then.
    QTRY_COMPARE_WITH_TIMEOUT(form()->state().editingId.value_or(QString()), origin.id, 5000);
    EXPECT_EQ(form()->state().repeat, QStringLiteral("weekly"));

    // Saving an occurrence never gives it a rule.
    form()->_loadForm(occ);
    form()->amountField()->edit()->setText(QStringLiteral("11"));
    save();
    for (const FinanceEntry& e : store().entries())
        if (e.id == occ.id) {
            EXPECT_EQ(e.repeat, QString());
            EXPECT_EQ(e.repeatUntil, QString());
            // The edited amount stays with this occurrence, and its link to the series survives
            // the save.
            EXPECT_EQ(e.seriesId, origin.id);
            EXPECT_EQ(e.amount, 11);
        }

    // A rule with an end; choosing none drops the end on save.
    form()->_newForm();
    // A new form has no rule, so the name ends in a bare dash. After the choice the same dropdown
    // is found under the ending "-monthly".
    choose(in<BizDropdown>(form(), QStringLiteral("frep-%1-").arg(form()->state().revision)), QStringLiteral("monthly"));
    settle();
    EXPECT_NE(in<QWidget>(form(), QStringLiteral("fin-repeat-until")), nullptr);
    EXPECT_NE(in<QWidget>(form(), QStringLiteral("fin-repeat-hint")), nullptr);
    const QString until = dayIn(thisYear() + 1, 5);
    auto* untilField = in<BizDateField>(form(), QStringLiteral("fin-repeat-until"));
    ASSERT_NE(untilField, nullptr);
    // The dash stands for a rule without an end date.
    EXPECT_EQ(untilField->shownText(), QStringLiteral("—"));
    // As the picker would: through the state.
    const_cast<FinanceEntryForm::State&>(form()->state()).repeatUntil = until;
    // Writing to the state does not redraw anything, so the rebuild is needed before the button
    // that clears the end date can be found.
    form()->_rebuild();
    EXPECT_NE(in<QWidget>(form(), QStringLiteral("fin-repeat-clear")), nullptr);
    // The empty item means no rule. The end date set above is still in the state at this point,
    // which is what the save has to drop.
    choose(in<BizDropdown>(form(), QStringLiteral("frep-%1-monthly").arg(form()->state().revision)), QString());
    settle();
    // An amount is needed only to get past the refusal of empty amounts; the memo is the mark by
    // which the saved entry is found again.
    form()->amountField()->edit()->setText(QStringLiteral("5"));
    form()->memoField()->edit()->setText(QStringLiteral("no rule"));
    save();
    for (const FinanceEntry& e : store().entries())
        if (e.memo == QLatin1String("no rule")) {
            EXPECT_EQ(e.repeat, QString());
            EXPECT_EQ(e.repeatUntil, QString()) << "no end without a rule";
        }
}

// The default is today while the filter covers today, and otherwise the first day of the filtered
// month or year. Month 0 means no month filter.
TEST_F(EntryForm, TheDefaultDateFollowsTheYearAndMonthFilter) {
    open(1200);
    const QDate now = QDate::currentDate();
    const int Y = teYearOf(now), M = teMonthOf(now);
    // Picks a month that is never the current one: 5 in most months, and 6 when the current month
    // is 5.
    const int other = M == 5 ? 6 : 5;
    const struct {
        int year, month;
        QString want;
    } cases[] = {
        {Y, 0, bizDate(now)},
        {Y, M, bizDate(now)},
        {Y, other, bizDate(teMonthStart(Y, other))},
        {Y - 2, 0, bizDate(teYearStart(Y - 2))},
        {Y - 2, M, bizDate(teMonthStart(Y - 2, M))},
    };
    for (const auto& c : cases) {
        page->setYear(c.year);
        page->filters().month = c.month;
        EXPECT_EQ(form()->_defaultDate(), c.want) << c.year << "/" << c.month;
        // With no entry loaded this copies the default into the form's state; the check after the
        // loop shows that it does nothing for a loaded entry.
        form()->_resetDateIfNew();
        EXPECT_EQ(form()->state().date, c.want);
    }
    // A loaded entry keeps its date when the month filter moves.
    FinanceEntry e = finEntry(dayIn(Y, 3), "expense", 9, "rent", QStringLiteral("kept"));
    e.id = store().saveEntry(e);
    // The last row left the filter two years back, so a reset would visibly move this entry's
    // date.
    form()->_loadForm(e);
    form()->_resetDateIfNew();
    EXPECT_EQ(form()->state().date, e.date);
}

// Campaign and channel survive a save while the category is marketing and are cleared once the
// entry moves to another category.
TEST_F(EntryForm, TheCampaignBelongsToMarketingOnly) {
    Database& db = database().sql();
    db.exec(QStringLiteral("INSERT INTO mkt_campaigns (id, name) VALUES ('cmp-1', 'Spring drive')"));
    store().addCustomCategory(QStringLiteral("expense"), QStringLiteral("marketing"));
    // The campaign was written straight to its table, past the store, so the store reads its data
    // again before the page is opened.
    store().reload();
    open(1200);
    const int rev = form()->state().revision;
    // The form starts on a category other than marketing, so the campaign dropdown must not exist
    // at all.
    EXPECT_EQ(form()->findChild<BizDropdown*>(QStringLiteral("fcmp-%1").arg(rev)), nullptr);
    FinanceEntry m = finEntry(dayIn(thisYear(), 2), "expense", 70, "marketing", QStringLiteral("ads"));
    m.campaignId = QStringLiteral("cmp-1");
    m.channelId = QStringLiteral("ch-1");
    m.source = QStringLiteral("mkt");
    m.id = store().saveEntry(m);
    form()->_loadForm(m);
    auto* campaign = in<BizDropdown>(form(), QStringLiteral("fcmp-%1").arg(form()->state().revision));
    ASSERT_NE(campaign, nullptr);
    EXPECT_EQ(campaign->combo()->currentText(), QStringLiteral("Spring drive"));
    EXPECT_NE(in<QLabel>(form(), QStringLiteral("fin-mkt-note")), nullptr);
    // Nothing was edited before this save. It shows that the form carries campaign, channel and
    // source through instead of writing them back empty.
    save();
    EXPECT_EQ(store().entries().first().campaignId, QStringLiteral("cmp-1"));
    EXPECT_EQ(store().entries().first().channelId, QStringLiteral("ch-1"));
    EXPECT_EQ(store().entries().first().source, QStringLiteral("mkt"));
    // The save returned the form to a new entry, so the stored one has to be loaded again before
    // its category can be changed.
    form()->_loadForm(store().entries().first());
    choose(in<BizDropdown>(form(), QStringLiteral("fcat-expense-%1").arg(form()->state().revision)), QStringLiteral("huququllah"));
    settle();
    EXPECT_EQ(form()->findChild<BizDropdown*>(QStringLiteral("fcmp-%1").arg(form()->state().revision)), nullptr);
    save();
    EXPECT_EQ(store().entries().first().campaignId, QString());
    EXPECT_EQ(store().entries().first().channelId, QString());
}

// Makes the database itself refuse, first an insert and then a delete, and checks that the reason
// reaches the message line and that neither the typed values nor the stored row are lost.
TEST_F(EntryForm, AFailedSaveOrDeleteIsShownAndTheFormKeepsItsValues) {
    open(1200);
    FinanceEntry e = finEntry(dayIn(thisYear(), 2), "expense", 70, "rent", QStringLiteral("stored"));
    e.id = store().saveEntry(e);
    Database& db = database().sql();
    // SQLite aborts the statement and reports the given text as the error. The triggers come after
    // the entry is stored, because the first one would block that insert as well.
    db.exec(QStringLiteral("CREATE TRIGGER fb3_no_insert BEFORE INSERT ON finance_entries BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
    db.exec(QStringLiteral("CREATE TRIGGER fb3_no_delete BEFORE DELETE ON finance_entries BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
    form()->amountField()->edit()->setText(QStringLiteral("55"));
    form()->memoField()->edit()->setText(QStringLiteral("typed"));
    save();
    EXPECT_TRUE(formMessage().contains(QStringLiteral("disk says no"))) << formMessage().toStdString();
    EXPECT_EQ(formMessageColour(), QColor(0xB9, 0x1C, 0x1C));
    EXPECT_EQ(form()->memoField()->text(), QStringLiteral("typed"));
    EXPECT_EQ(form()->amountField()->text().remove(QLatin1Char(',')), QStringLiteral("55"));
    EXPECT_EQ(store().entries().size(), 1);

    form()->_loadForm(store().entries().first());
    // The task starts running at once and stops at its confirmation. It is held here, not awaited,
    // because nobody has pressed the button yet.
    QCoro::Task<> deleting = form()->_delete();
    QPushButton* ok = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The confirmation is not looked up by name, so the visible button labelled OK is searched
        // for among all widgets of the application.
        for (auto* b : QApplication::allWidgets())
            if (auto* p = qobject_cast<QPushButton*>(b); p && p->isVisible() && p->text() == QLatin1String("OK")) ok = p;
        return ok != nullptr;
    }, 5000));
    ok->click();
    // Awaited only after the click; before it, the wait would depend on an answer that had not
    // been given.
    awaitTask(std::move(deleting));
    EXPECT_TRUE(formMessage().contains(QStringLiteral("disk says no")));
    EXPECT_EQ(form()->state().editingId.value_or(QString()), e.id) << "still loaded";
    EXPECT_EQ(store().entries().size(), 1);
}

// Below the phone width the form lives in a sheet. The test closes that sheet in four ways: by its
// button, by saving an edit, by widening the ledger and by a direct call.
TEST_F(EntryForm, TheSheetOfThePhoneLayoutAndItsClosings) {
    FinanceEntry e = finEntry(dayIn(thisYear(), 2), "expense", 70, "rent", QStringLiteral("in sheet"));
    e.id = store().saveEntry(e);
    open(600);
    EXPECT_FALSE(form()->isVisible());
    EXPECT_NE(find(QStringLiteral("fin-mob-new")), nullptr);
    // A tap on a row loads its entry into the form and opens the sheet around it.
    ledger()->_rowTap(store().entries().first());
    QTRY_VERIFY_WITH_TIMEOUT(form()->isVisible() && form()->inSheet(), 5000);
    auto* sheet = find(QStringLiteral("fin-form-sheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(in<QWidget>(sheet, QStringLiteral("fin-form-sheet-list")), nullptr);
    EXPECT_EQ(in<QWidget>(form(), QStringLiteral("fin-form-tip")), nullptr) << "no tip in the sheet";
    EXPECT_NE(in<QWidget>(form(), QStringLiteral("fin-sheet-close")), nullptr);
    form()->memoField()->edit()->setText(QStringLiteral("unsaved"));
    // Closed by hand: the edit is dropped.
    in<QToolButton>(form(), QStringLiteral("fin-sheet-close"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form()->sheetOpen(), 5000);
    EXPECT_FALSE(form()->state().editingId);
    EXPECT_EQ(form()->memoField()->text(), QString());
    EXPECT_EQ(store().entries().first().memo, QStringLiteral("in sheet"));

    // An edit saved in the sheet closes it and says so in a message bar.
    ledger()->_rowTap(store().entries().first());
    QTRY_VERIFY_WITH_TIMEOUT(form()->sheetOpen(), 5000);
    form()->amountField()->edit()->setText(QStringLiteral("80"));
    save();
    QTRY_VERIFY_WITH_TIMEOUT(!form()->sheetOpen(), 5000);
    EXPECT_EQ(store().entries().first().amount, 80);
    bool said = false;
    // The form's own message line goes away with the sheet, so the text is looked for in the
    // labels of the window's snack bars.
    for (auto* bar : page->window()->findChildren<TimedSnackBar*>())
        for (auto* l : bar->findChildren<QLabel*>()) said = said || l->text() == QLatin1String("Updated");
    EXPECT_TRUE(said);

    // Widening while the sheet is open keeps the loaded entry and shows it in the pane.
    ledger()->_rowTap(store().entries().first());
    QTRY_VERIFY_WITH_TIMEOUT(form()->sheetOpen(), 5000);
    // 1000 is above the 860 limit of the phone layout, so the same form moves from the sheet into
    // the left box of the split.
    setLedgerWidth(1000);
    QTRY_VERIFY_WITH_TIMEOUT(!form()->sheetOpen() && form()->isVisible() && !form()->inSheet(), 5000);
    EXPECT_EQ(form()->state().editingId.value_or(QString()), e.id);
    EXPECT_TRUE(ledger()->split()->leftBox()->isAncestorOf(form()));
    EXPECT_NE(in<QWidget>(form(), QStringLiteral("fin-form-tip")), nullptr);

    // The floating button starts a new entry in the sheet.
    setLedgerWidth(700);
    find<QPushButton>(QStringLiteral("fin-mob-new"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(form()->sheetOpen(), 5000);
    EXPECT_FALSE(form()->state().editingId);
    form()->_closeSheet();
    QTRY_VERIFY_WITH_TIMEOUT(!form()->sheetOpen(), 5000);
}

// The wheel may change a dropdown only when it has the focus; otherwise the turn goes to the
// scroll area around it.
TEST_F(EntryForm, AWheelOverAClosedDropdownScrollsTheFormAndLeavesTheValue) {
    installFormWheelGuard();
    // The low height makes the form taller than its pane, which gives the wheel something to
    // scroll.
    open(1200, 420);
    form()->_newForm();
    choose(in<BizDropdown>(form(), QStringLiteral("frep-%1-").arg(form()->state().revision)), QStringLiteral("monthly"));
    settle();
    // Both dropdowns are fetched after the rule was chosen, since that choice rebuilds the form
    // and gives them new names.
    auto* repeat = in<BizDropdown>(form(), QStringLiteral("frep-%1-monthly").arg(form()->state().revision));
    auto* category = in<BizDropdown>(form(), QStringLiteral("fcat-expense-%1").arg(form()->state().revision));
    ASSERT_NE(repeat, nullptr);
    ASSERT_NE(category, nullptr);
    QAbstractScrollArea* scroll = scrollingFormOf(repeat);
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(0);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the form is taller than its pane";
    // WheelFocus is a set of several bits that includes those of StrongFocus, so the masked value
    // is compared with the whole set and not with zero.
    EXPECT_NE(repeat->combo()->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus) << "a turn must not take the focus";

    const QString categoryBefore = form()->state().category;
    turnWheelOver(repeat->combo(), 1);
    EXPECT_EQ(form()->state().repeat, QStringLiteral("monthly"));
    EXPECT_EQ(repeat->shown(), QVariant(QStringLiteral("monthly")));
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0) << "the form scrolled instead";
    // Two notches over the category used to reach "+ Add category" and open its prompt.
    turnWheelOver(category->combo(), 1);
    turnWheelOver(category->combo(), 1);
    settle();
    EXPECT_EQ(form()->state().category, categoryBefore);
    EXPECT_EQ(page->window()->findChild<QWidget*>(QStringLiteral("fin-prompt-category")), nullptr);

    // With the focus the control is the user's: the wheel changes it.
    repeat->combo()->setFocus();
    turnWheelOver(repeat->combo(), 1);
    settle();
    // One notch moves from monthly to the next item. The state is read, not the dropdown, because
    // the change may have rebuilt the form and deleted the widget.
    EXPECT_EQ(form()->state().repeat, QStringLiteral("yearly"));
}

} // namespace
} // namespace zelvora::test
