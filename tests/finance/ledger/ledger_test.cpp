/*
 * Checks the finance ledger from stored rows to what the user sees. A test saves entries in the
 * store, opens the page at a chosen width, works the filters, sums, rows or phone sheet, and reads
 * back the shown rows, key figures and form state. Filters written straight into page->filters()
 * take effect through page->_changed(), while clicks and typing go through the widgets and are
 * followed by settle() or a timed wait. A filter change can replace the widgets in the sections,
 * so tests look them up again instead of keeping pointers.
 */
#include "finance/ledger/ledger_fixture.h"

#include "services/finance/biz_format.h"
#include "ui/biz/biz_charts.h"
#include "ui/biz/finance_report_page.h"
#include "ui/biz/receipt_viewer.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/desk/desk_navigator.h"

#include <QScrollArea>

namespace zelvora::test {
namespace {

// Seeds entries through the store and reads the figures back from the widgets. Seeding comes
// before open() in these tests, so the page starts with the rows in place.
class Ledger : public LedgerTest {
  protected:
    // Income 3000 and expenses 1200 + 500 in this year, one entry the year before, one weekly
    // origin whose plans run into the coming year.
    void fill() {
        // The shown year gets income 3000 and expenses 1200 + 500 = 1700, so the net is 1300. The
        // 99 of the year before must stay out of every sum. Only the income has an account, and
        // the 500 has no memo, which the account and search tests rely on.
        const int Y = thisYear();
        FinanceEntry a = finEntry(dayIn(Y, 1), "income", 3000, "fundraising", QStringLiteral("Feast gift"));
        a.fundAccount = QStringLiteral("bank");
        store().saveEntry(a);
        store().saveEntry(finEntry(dayIn(Y, 2), "expense", 1200, "huququllah", QStringLiteral("Dues")));
        store().saveEntry(finEntry(dayIn(Y, 1, 4), "expense", 500, "feast_contribution"));
        store().saveEntry(finEntry(dayIn(Y - 1, 3), "income", 99, "fundraising", QStringLiteral("last year")));
    }
    // The origin is dated yesterday, so its next occurrence falls six days from now and is still a
    // plan. The id given by the store is put into the returned copy, because tests compare it with
    // the form's editing id.
    FinanceEntry weekly(qint64 amount = 20) {
        FinanceEntry o = finEntry(QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd")), "expense", amount,
                                  "huququllah", QStringLiteral("Weekly hall"));
        o.repeat = QStringLiteral("weekly");
        o.id = store().saveEntry(o);
        return o;
    }
    // A snapshot of label to value, so it has to be taken again after a filter changes. If two
    // figures shared a label, the later one found would win.
    QHash<QString, QString> kpis() const {
        QHash<QString, QString> out;
        for (BizKpi* k : ledger()->sections()->findChildren<BizKpi*>()) out.insert(k->label(), k->value());
        return out;
    }
    QString subtitleCount() const {
        return QString::number(rows()->rowCount());
    }
    // A missing label reads as an empty text, so the comparison fails instead of the test
    // crashing.
    QString totals() const {
        auto* l = in<QLabel>(ledger()->sections(), QStringLiteral("fin-ledger-totals"));
        return l ? l->text() : QString();
    }
    static QString dayOf(const FinanceEntry& e) { return e.date; }
};

TEST_F(Ledger, TheLayoutTurnsAt860AndTheLedgerIsTheSecondTab) {
    // 859 is the widest phone layout: there is no split pane, the form is hidden and the bars have
    // their phone names.
    open(859);
    EXPECT_EQ(page->tabs()->tabText(1), QStringLiteral("Ledger"));
    EXPECT_EQ(page->tabs()->tabText(2), QStringLiteral("Settings"));
    EXPECT_TRUE(ledger()->phone());
    EXPECT_EQ(ledger()->split(), nullptr);
    EXPECT_NE(find(QStringLiteral("fin-mob-ledger")), nullptr);
    EXPECT_NE(find(QStringLiteral("fin-mob-filter-bar")), nullptr);
    EXPECT_NE(find(QStringLiteral("fin-mob-new")), nullptr);
    EXPECT_FALSE(form()->isVisible());
    // One pixel more on the same open page has to swap the layouts, so the phone controls must be
    // gone and not merely joined by the wide ones.
    setLedgerWidth(860);
    EXPECT_FALSE(ledger()->phone());
    ASSERT_NE(ledger()->split(), nullptr);
    EXPECT_EQ(ledger()->split()->leftWidth(), BizSplitPane::clampedLeft(380, 860));
    EXPECT_TRUE(form()->isVisible());
    EXPECT_NE(find(QStringLiteral("fin-filter-bar")), nullptr);
    EXPECT_EQ(find(QStringLiteral("fin-mob-new")), nullptr);
    EXPECT_EQ(find(QStringLiteral("fin-mob-filter-bar")), nullptr);
}

TEST_F(Ledger, SumsSectionsAndKeyFiguresCountRealEntriesOnly) {
    fill();
    weekly(20);
    open(1200);
    const QList<FinanceEntry>& shown = rows()->entries();
    ASSERT_GE(shown.size(), 4);
    QStringList real;
    // Days are compared as text, which follows the calendar for year-month-day keys. "9999" sorts
    // after any such key of a four-digit year below it, so the first stored entry passes, and the
    // empty plan day sorts before them all.
    QString lastRealDay = QStringLiteral("9999");
    int plans = 0;
    QString lastPlanDay;
    // The list has two runs: stored entries from the newest down, then plans from the earliest up.
    // Once lastPlanDay is set, a stored entry further down breaks the order.
    for (const FinanceEntry& e : shown) {
        if (e.isRecurPlan()) {
            ++plans;
            EXPECT_GE(e.date, lastPlanDay) << "plans from the earliest on";
            lastPlanDay = e.date;
            EXPECT_TRUE(e.id.startsWith(QStringLiteral("rp-")));
        } else {
            EXPECT_TRUE(lastPlanDay.isEmpty()) << "plans come after the stored entries";
            EXPECT_LE(e.date, lastRealDay) << "stored entries newest first";
            lastRealDay = e.date;
            real.append(e.memo);
        }
    }
    EXPECT_FALSE(real.contains(QStringLiteral("last year")));
    const auto k = kpis();
    EXPECT_EQ(k.value(QStringLiteral("Income")), QStringLiteral("USD 3,000"));
    // The weekly origin's own row and its posted occurrences are real; its plans are not.
    qint64 expense = 1700;
    // Starts from the 1200 + 500 of fill(). With the origin as the only weekly row that counts,
    // the expense is 1700 + 20 = 1720 and the net 3000 - 1720 = 1280.
    for (const FinanceEntry& e : shown)
        if (!e.isForecast() && e.memo == QLatin1String("Weekly hall")) expense += e.amount;
    EXPECT_EQ(k.value(QStringLiteral("Expense")), bizMoney(expense, QStringLiteral("USD")));
    EXPECT_EQ(k.value(QStringLiteral("Entries")), bizNum(qint64(real.size())));
    EXPECT_EQ(totals(), QStringLiteral("Income USD 3,000   ·   Expense %1   ·   Net %2")
                            .arg(bizMoney(expense, QStringLiteral("USD")), bizMoney(3000 - expense, QStringLiteral("USD"))));
    // The section's caption and the "Entries" figure count differently. With four stored rows and
    // five plans the caption says 9 and the figure 4.
    auto* ledgerSection = in<BizSection>(ledger()->sections(), QStringLiteral("fin-ledger-section"));
    ASSERT_NE(ledgerSection, nullptr);
    bool counted = false;
    for (auto* l : ledgerSection->findChildren<QLabel*>())
        counted = counted || l->text().startsWith(QString::number(shown.size()) + QStringLiteral(" entries · Click"));
    EXPECT_TRUE(counted) << "the count holds the plans";
    auto* chart = in<BizBarChart>(ledger()->sections(), QStringLiteral("fin-ledger-chart"));
    ASSERT_NE(chart, nullptr);
    // The third series exists only if the shown year still holds a plan, so both counts are
    // allowed for.
    ASSERT_EQ(chart->series().size(), plans > 0 ? 3 : 2);
    // The first series is the income and its first slot the first month, where fill() puts the
    // 3000.
    EXPECT_EQ(chart->series().at(0).at(0), 3000);
    EXPECT_EQ(in<QWidget>(ledger()->sections(), QStringLiteral("fin-ledger-cats-row")) != nullptr, true) << "side by side above 760";
    RfTable* fund = ledger()->sections()->findChild<RfTable*>(QStringLiteral("fin-fund-table"));
    ASSERT_NE(fund, nullptr);
    EXPECT_EQ(fund->data().total->last(), QString::number(real.size())) << "the fund table counts real entries";

    // Without plans: the forecast series goes.
    auto* chip = find<QPushButton>(QStringLiteral("fin-show-forecast"));
    ASSERT_NE(chip, nullptr);
    chip->click();
    settle();
    for (const FinanceEntry& e : rows()->entries()) EXPECT_FALSE(e.isRecurPlan());
    // The chart is looked up anew, since the sections may have been rebuilt by the click. Dropping
    // the plans must leave the expense as it was, because they were never part of it.
    EXPECT_EQ(in<BizBarChart>(ledger()->sections(), QStringLiteral("fin-ledger-chart"))->series().size(), 2);
    EXPECT_EQ(kpis().value(QStringLiteral("Expense")), bizMoney(expense, QStringLiteral("USD")));
}

TEST_F(Ledger, AMonthFilterOrNothingShownDropsTheirSections) {
    fill();
    open(1200);
    // Writing the field alone does not refresh the page; _changed() does. A single month leaves no
    // use for the monthly chart, but the fund table stays.
    page->filters().month = 2;
    page->_changed();
    EXPECT_EQ(in<QWidget>(ledger()->sections(), QStringLiteral("fin-ledger-monthly")), nullptr);
    EXPECT_EQ(shownMemos(), QStringList{QStringLiteral("Dues")});
    EXPECT_NE(in<QWidget>(ledger()->sections(), QStringLiteral("fin-ledger-fund")), nullptr);
    // A year this far ahead holds none of the seeded rows, and setYear() refreshes the page by
    // itself.
    page->setYear(thisYear() + 30);
    EXPECT_EQ(rows()->rowCount(), 0);
    for (const char* gone : {"fin-ledger-monthly", "fin-ledger-fund", "fin-ledger-income-cat", "fin-ledger-expense-cat"})
        EXPECT_EQ(in<QWidget>(ledger()->sections(), QString::fromLatin1(gone)), nullptr) << gone;
    auto* empty = in<QLabel>(ledger()->sections(), QStringLiteral("fin-ledger-empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("No entries match."));
    // With no income, the net figure has no foot.
    const auto netFoot = [&] {
        // The lambda returns "none" when no visible "Net" figure is found, so a missing figure
        // cannot pass for one with an empty foot.
        for (BizKpi* k : ledger()->sections()->findChildren<BizKpi*>())
            if (k->label() == QLatin1String("Net") && k->isVisibleTo(ledger())) return k->sub();
        return QStringLiteral("none");
    };
    EXPECT_EQ(netFoot(), QString());
    page->setYear(thisYear());
    page->filters().month = 0;
    page->_changed();
    settle();
    // The margin is net over income, here 1300 of 3000 or about 43 percent. With an income of zero
    // there is nothing to divide by, which is why the foot was empty above.
    EXPECT_EQ(netFoot(), QStringLiteral("Margin ") + bizPct(double(3000 - 1700), 3000.0));
}

TEST_F(Ledger, FiltersNarrowTheListAndTheirEdgeCases) {
    fill();
    // The text is no date at all, yet the store keeps the entry, so it must still be reachable
    // under some year.
    FinanceEntry noDate = finEntry(QStringLiteral("someday"), "income", 5, "fundraising", QStringLiteral("undated"));
    store().saveEntry(noDate);
    FinanceEntry odd = finEntry(dayIn(thisYear(), 4), "refund", 7, "huququllah", QStringLiteral("odd kind"));
    store().saveEntry(odd);
    open(1200);
    // A reference to the page's own filters, so later reads see what the dropdowns and the clear
    // button have changed.
    auto& f = page->filters();
    const auto apply = [&] { page->_changed(); };
    EXPECT_FALSE(shownMemos().contains(QStringLiteral("undated")));
    page->setYear(0);
    EXPECT_EQ(shownMemos(), QStringList{QStringLiteral("undated")}) << "an unparsable date is of year 0";
    page->setYear(thisYear());

    // The search finds the shown category label as well as the memo.
    f.search = finCatLabel(QStringLiteral("huququllah")).left(4).toUpper();
    apply();
    // The entry in month 4 comes before the one in month 2, as the newest goes first. Its unknown
    // kind does not keep it out of the search.
    EXPECT_EQ(shownMemos(), (QStringList{QStringLiteral("odd kind"), QStringLiteral("Dues")}));
    f.search = QStringLiteral("  feast GIFT ");
    apply();
    // Blanks around the search text are dropped and case is ignored.
    EXPECT_EQ(shownMemos(), QStringList{QStringLiteral("Feast gift")});
    f.search = finAcctLabel(QString()).toLower();
    apply();
    EXPECT_FALSE(shownMemos().contains(QStringLiteral("Feast gift"))) << "the label of no account finds entries without one";
    EXPECT_TRUE(shownMemos().contains(QStringLiteral("Dues")));
    f.search.clear();

    // Kind against category.
    f.category = QStringLiteral("huququllah");
    apply();
    choose(find<BizDropdown>(QStringLiteral("fin-flt-kind")), QStringLiteral("income"));
    settle();
    EXPECT_EQ(f.category, QString()) << "an expense category leaves with the kind income";
    f.category = QStringLiteral("fundraising");
    // The category was written straight into the filters and fits the kind income, so picking that
    // kind must keep it and raise the revision by exactly one.
    const int revision = f.revision;
    choose(find<BizDropdown>(QStringLiteral("fin-flt-kind")), QStringLiteral("income"));
    settle();
    EXPECT_EQ(f.category, QStringLiteral("fundraising"));
    EXPECT_EQ(f.revision, revision + 1);
    EXPECT_EQ(shownMemos(), QStringList{QStringLiteral("Feast gift")});
    // The category dropdown carries the kind and the revision in its object name, so a new
    // revision means a new name to look up.
    EXPECT_NE(find(QStringLiteral("fincat-income-%1").arg(f.revision)), nullptr);

    // Clearing keeps the year and the plans switch; the count of the badge leaves out the search.
    f.month = 1;
    f.fundAccount = QStringLiteral("bank");
    f.search = QStringLiteral("x");
    f.showForecast = false;
    apply();
    // Month, account, kind and category make 4; the kind income and its category are still set
    // from above. Neither the search nor the hidden plans add to the count.
    EXPECT_EQ(page->_activeFilterCount(), 4);
    EXPECT_TRUE(page->_hasFilters());
    find<QPushButton>(QStringLiteral("fin-clear-filters"))->click();
    settle();
    EXPECT_FALSE(page->_hasFilters());
    EXPECT_EQ(page->_activeFilterCount(), 0);
    EXPECT_EQ(page->year(), thisYear());
    // The plans switch was turned off before clearing and has to stay off.
    EXPECT_FALSE(f.showForecast);
    EXPECT_EQ(find(QStringLiteral("fin-clear-filters")), nullptr);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("fin-search"))->text(), QString());
}

// The shown year runs from its first day to the eve of the next one's, a day placed as the entry
// reads its own date whatever the key's shape; the search reads the memo and the labels as one
// text in any case.
TEST_F(Ledger, TheYearHoldsItsEdgeDaysAndTheSearchReadsAcrossMemoAndLabels) {
    // The year's bounds come from the calendar's month starts: the first day counts as inside, the
    // first day of the next year as outside.
    const int Y = thisYear();
    const QDate first = teMonthStart(Y, 1), next = teMonthStart(Y + 1, 1);
    ASSERT_TRUE(first.isValid() && next.isValid());
    const auto key = [](const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); };
    const auto readsAs = [Y](const QString& date) {
        FinanceEntry e;
        e.date = date;
        return e.year() == Y;
    };
    // A digit of another script where the month's first one stands, in a key of the plain length.
    const QString otherDigit = key(first).left(5) + QChar(0x0660) + key(first).mid(6);
    // Each memo names its case, so a failure shows which date went wrong. Where the outcome
    // depends on how an entry parses its date, readsAs() asks the entry itself, and the filter
    // must agree. The 29th of February is such a case, as it exists only in leap years. The
    // other-script key swaps just its sixth character and so keeps the plain length of ten.
    const struct {
        QString date;
        const char* memo;
        bool shown;
    } days[] = {
        {key(first.addDays(-1)), "eve", false},
        {key(first), "first", true},
        {key(next.addDays(-1)), "last", true},
        {key(next), "next", false},
        {first.toString(QStringLiteral("yyyy/MM/dd")), "slashed", readsAs(first.toString(QStringLiteral("yyyy/MM/dd")))},
        {key(first) + QStringLiteral("T08:00"), "timed", readsAs(key(first) + QStringLiteral("T08:00"))},
        {QStringLiteral("%1-02-30").arg(next.year()), "no such day", false},
        {QStringLiteral("%1-02-29").arg(next.year()), "leap day", readsAs(QStringLiteral("%1-02-29").arg(next.year()))},
        {QStringLiteral("%1-3-21").arg(next.year()), "short", false},
        {otherDigit, "other digit", readsAs(otherDigit)},
    };
    QStringList expected;
    for (const auto& d : days) {
        store().saveEntry(finEntry(d.date, "income", 1, "fundraising", QString::fromUtf8(d.memo)));
        if (d.shown) expected.append(QString::fromUtf8(d.memo));
    }
    FinanceEntry gift = finEntry(key(first.addDays(3)), "expense", 5, "huququllah", QStringLiteral("Feast GIFT"));
    store().saveEntry(gift);
    expected.append(gift.memo);
    open(1200);
    QStringList shown = shownMemos();
    // Only membership matters here, so both lists are sorted before they are compared.
    shown.sort();
    expected.sort();
    EXPECT_EQ(shown, expected);

    // The words run on from the memo into the category's label.
    page->filters().search = QStringLiteral("gift ") + finCatLabel(QStringLiteral("huququllah")).left(3).toUpper();
    page->_changed();
    // This can match only if memo and label are joined by a blank: "gift " ends the memo's part
    // and the next three letters begin the label.
    EXPECT_EQ(shownMemos(), QStringList{gift.memo});
    page->filters().search = QStringLiteral("FEAST");
    page->_changed();
    EXPECT_EQ(shownMemos(), QStringList{gift.memo});
}

// Typing brings the clear button at the end of the bar with the first letter and takes it with
// the last backspace; the controls before it are the same ones throughout.
TEST_F(Ledger, TheSearchBringsAndTakesTheClearButtonAlone) {
    fill();
    open(1200);
    auto* search = find<QLineEdit>(QStringLiteral("fin-search"));
    ASSERT_NE(search, nullptr);
    // A QPointer turns null when its widget is destroyed, which is how the end of the test can
    // tell whether the bar was rebuilt while typing.
    QPointer<QWidget> month = find(QStringLiteral("fin-flt-month"));
    ASSERT_TRUE(month);
    QWidget* bar = search->parentWidget();
    const auto lastInBar = [bar] {
        QWidget* last = nullptr;
        // Spacers in the layout have no widget and are passed over, so this names the last real
        // control.
        for (int i = 0; i < bar->layout()->count(); ++i)
            if (QWidget* w = bar->layout()->itemAt(i)->widget()) last = w;
        return last ? last->objectName() : QString();
    };
    const QString before = lastInBar();
    QTest::keyClicks(search, QStringLiteral("gif"));
    settle();
    auto* clear = find<QPushButton>(QStringLiteral("fin-clear-filters"));
    ASSERT_NE(clear, nullptr);
    QTRY_VERIFY(clear->isVisible());
    EXPECT_EQ(lastInBar(), QStringLiteral("fin-clear-filters"));
    EXPECT_EQ(shownMemos(), QStringList{QStringLiteral("Feast gift")});
    // One backspace for each of the three typed letters empties the field again.
    for (int i = 0; i < 3; ++i) QTest::keyClick(search, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(find(QStringLiteral("fin-clear-filters")), nullptr);
    EXPECT_EQ(lastInBar(), before);
    // The three entries of this year are back; the one from last year stays out.
    EXPECT_EQ(shownMemos().size(), 3);
    EXPECT_TRUE(month) << "a keystroke makes no control again";
    // Once more, and the button clears what was typed.
    QTest::keyClicks(search, QStringLiteral("du"));
    settle();
    QTRY_VERIFY(find<QPushButton>(QStringLiteral("fin-clear-filters")) && find<QPushButton>(QStringLiteral("fin-clear-filters"))->isVisible());
    find<QPushButton>(QStringLiteral("fin-clear-filters"))->click();
    settle();
    // The same line edit is read as at the start, so the button emptied the field without
    // replacing it.
    EXPECT_EQ(search->text(), QString());
    EXPECT_EQ(find(QStringLiteral("fin-clear-filters")), nullptr);
    EXPECT_EQ(shownMemos().size(), 3);
}

TEST_F(Ledger, TappingSumsTogglesTheirFilters) {
    fill();
    open(1200);
    auto& f = page->filters();
    auto* list = ledger()->sections()->findChild<RfBarList*>();
    ASSERT_NE(list, nullptr);
    // The id is copied before the tap, because the list that holds it may be replaced by the
    // filter change.
    const QString first = list->rows().first().id;
    const int before = f.revision;
    // The bar list's tap runs its action with the row's id.
    QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(0).center());
    QTRY_COMPARE_WITH_TIMEOUT(f.category, first, 5000);
    EXPECT_EQ(f.revision, before + 1);
    // The sections are looked up again after the first tap. With the category filter on, the top
    // row is that same category, so a second tap on it takes the filter off.
    list = ledger()->sections()->findChild<RfBarList*>();
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(0).center());
    QTRY_COMPARE_WITH_TIMEOUT(f.category, QString(), 5000);

    RfTable* fund = ledger()->sections()->findChild<RfTable*>(QStringLiteral("fin-fund-table"));
    ASSERT_NE(fund, nullptr);
    ASSERT_TRUE(fund->data().onRow);
    // Remembered unfiltered, to prove later that the toggle brought every row back.
    const int rowsBefore = int(fund->data().rows.size());
    // The first row is the bank account of the seeded income. Calling the row action directly
    // spares working out where the row is drawn.
    fund->data().onRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(f.fundAccount, QStringLiteral("bank"), 5000);
    fund = ledger()->sections()->findChild<RfTable*>(QStringLiteral("fin-fund-table"));
    fund->data().onRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(f.fundAccount, QString(), 5000);
    fund = ledger()->sections()->findChild<RfTable*>(QStringLiteral("fin-fund-table"));
    ASSERT_EQ(int(fund->data().rows.size()), rowsBefore);
    fund->data().onRow(rowsBefore - 1); // the row of entries without an account
    settle();
    // An empty account is also the value for no filter, so tapping this row cannot narrow the list
    // and must leave the filter as it is.
    EXPECT_EQ(f.fundAccount, QString());
}

TEST_F(Ledger, RowTapsLoadEntriesOpenOriginsAndSayForecasts) {
    fill();
    const FinanceEntry origin = weekly();
    // Unlike a plan, this forecast is a stored row of its own, marked by its source. The three
    // taps below therefore cover three different kinds of row.
    FinanceEntry forecast = finEntry(dayIn(thisYear(), 6), "expense", 40, "huququllah", QStringLiteral("forecast row"));
    forecast.source = QStringLiteral("forecast");
    store().saveEntry(forecast);
    open(1200);
    const FinanceEntry* plan = nullptr;
    const FinanceEntry* stored = nullptr;
    const FinanceEntry* fc = nullptr;
    for (const FinanceEntry& e : rows()->entries()) {
        if (e.isRecurPlan() && !plan) plan = &e;
        if (e.memo == QLatin1String("Dues")) stored = &e;
        if (e.memo == QLatin1String("forecast row")) fc = &e;
    }
    ASSERT_TRUE(plan && stored && fc);
    auto* view = ledger()->list();
    // The row is found by value, so a copy of the entry will do. It is scrolled into view first,
    // as a click outside the viewport would hit nothing.
    const auto tap = [&](const FinanceEntry* e) {
        const int row = int(rows()->entries().indexOf(*e));
        ASSERT_GE(row, 0);
        view->scrollTo(rows()->index(row));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(rows()->index(row)).center());
        settle();
    };
    // Copies are taken because the pointers lead into the model's list, which may be refilled once
    // a tap has been handled.
    const FinanceEntry planCopy = *plan, storedCopy = *stored, fcCopy = *fc;
    // A plan has no stored row of its own to edit, so the form loads the origin of its series.
    tap(&planCopy);
    QTRY_COMPARE_WITH_TIMEOUT(form()->state().editingId.value_or(QString()), origin.id, 5000);
    tap(&storedCopy);
    QTRY_COMPARE_WITH_TIMEOUT(form()->state().editingId.value_or(QString()), storedCopy.id, 5000);
    EXPECT_EQ(form()->memoField()->text(), QStringLiteral("Dues"));
    tap(&fcCopy);
    bool said = false;
    // The text is searched for repeatedly and remembered once seen, because the bar goes away by
    // itself.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (auto* bar : page->window()->findChildren<TimedSnackBar*>())
            for (auto* l : bar->findChildren<QLabel*>()) said = said || l->text() == QLatin1String("Forecast rows are edited in the report.");
        return said;
    }, 5000));
    EXPECT_EQ(form()->state().editingId.value_or(QString()), storedCopy.id) << "a forecast row loads nothing";
}

TEST_F(Ledger, AMovedOrDeletedOccurrenceDoesNotComeBack) {
    // Starting 22 days back, the weekly occurrences fall 15, 8 and 1 days ago, so there are past
    // ones to move and to delete.
    FinanceEntry o = finEntry(QDate::currentDate().addDays(-22).toString(QStringLiteral("yyyy-MM-dd")), "expense", 15, "huququllah",
                              QStringLiteral("Hall"));
    o.repeat = QStringLiteral("weekly");
    o.id = store().saveEntry(o);
    open(1200);
    QList<FinanceEntry> posted;
    for (const FinanceEntry& e : store().entries())
        if (e.seriesId == o.id) posted.append(e);
    ASSERT_GE(posted.size(), 2);
    // Sorted by day, so the first two are the earliest: the one from 15 days ago is moved by a
    // day, the one from 8 days ago deleted.
    std::sort(posted.begin(), posted.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    const FinanceEntry moved = posted.at(0), removed = posted.at(1);
    form()->_loadForm(moved);
    const QString newDay = QDate::fromString(moved.date, QStringLiteral("yyyy-MM-dd")).addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    form()->_setDate(newDay);
    save();
    store().deleteEntry(removed.id);
    // Only after a reload can it be seen whether the series fills the two gaps again. The old day
    // and the deleted day must stay empty while the new day is kept.
    store().reload();
    QStringList dates;
    for (const FinanceEntry& e : store().entries())
        if (e.seriesId == o.id) dates.append(e.date);
    EXPECT_FALSE(dates.contains(moved.date)) << "the old day of a moved occurrence is skipped";
    EXPECT_TRUE(dates.contains(newDay));
    EXPECT_FALSE(dates.contains(removed.date));
}

TEST_F(Ledger, ThePhoneBarsChipsAndSheet) {
    fill();
    open(600);
    auto* filters = page->ledgerFilters();
    auto& f = page->filters();
    // A search only: no badge, and the strip holds only the clear button.
    QTest::keyClicks(filters->phoneSearch(), QStringLiteral("dues"));
    settle();
    EXPECT_EQ(f.search, QStringLiteral("dues"));
    EXPECT_EQ(shownMemos(), QStringList{QStringLiteral("Dues")});
    EXPECT_EQ(filters->filterButton()->property("badge").toInt(), 0);
    EXPECT_EQ(filters->filterButton()->text(), QStringLiteral("Filters"));
    QStringList strip;
    // The open and delete buttons inside a chip share its name prefix and are left out, so the
    // list names whole chips and the clear button only.
    for (auto* w : filters->chipStrip()->findChildren<QWidget*>())
        if (w->isVisibleTo(filters->chipStrip()) && (w->objectName().startsWith(QStringLiteral("fin-chip-")) ||
                                                     w->objectName() == QLatin1String("fin-clear-filters")))
            if (!w->objectName().startsWith(QStringLiteral("fin-chip-open")) && !w->objectName().startsWith(QStringLiteral("fin-chip-delete")))
                strip.append(w->objectName());
    EXPECT_EQ(strip, QStringList{QStringLiteral("fin-clear-filters")});

    f.search.clear();
    f.month = 1;
    f.kind = QStringLiteral("expense");
    f.category = QStringLiteral("feast_contribution");
    page->_changed();
    settle();
    // Month, kind and category count 3.
    EXPECT_EQ(filters->filterButton()->property("badge").toInt(), 3);
    auto* catChip = in<QWidget>(filters->chipStrip(), QStringLiteral("fin-chip-cat"));
    ASSERT_NE(catChip, nullptr);
    const int revision = f.revision;
    catChip->findChild<QToolButton*>(QStringLiteral("fin-chip-delete"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.category, QString(), 5000);
    EXPECT_EQ(f.revision, revision + 1);
    // The strip is searched again, since removing the first chip may have rebuilt it.
    in<QWidget>(filters->chipStrip(), QStringLiteral("fin-chip-month"))->findChild<QToolButton*>(QStringLiteral("fin-chip-delete"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.month, 0, 5000);
    // With the month filter gone, the untouched form must be back on its default day.
    EXPECT_EQ(form()->state().date, form()->_defaultDate());

    // The sheet follows the filters at once and counts what they let through.
    filters->filterButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(filters->sheetOpen() && find(QStringLiteral("fin-filter-sheet")), 5000);
    auto* sheet = find(QStringLiteral("fin-filter-sheet"));
    // Looked up on each call, so the text is read from the button the sheet holds at that moment.
    auto done = [&] { return in<QPushButton>(sheet, QStringLiteral("fin-filter-done")); };
    ASSERT_NE(done(), nullptr);
    EXPECT_EQ(done()->text(), QStringLiteral("OK · %1 entries").arg(page->_ledgerList().size()));
    // The empty value stands for all kinds. Only the kind filter was left, so the count goes from
    // the two expenses to all three entries of the year.
    choose(in<BizDropdown>(sheet, QStringLiteral("fin-flt-kind")), QString());
    QTRY_COMPARE_WITH_TIMEOUT(done()->text(), QStringLiteral("OK · %1 entries").arg(page->_ledgerList().size()), 5000);
    EXPECT_EQ(page->_ledgerList().size(), 3);
    done()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!filters->sheetOpen(), 5000);
    EXPECT_EQ(f.kind, QString()) << "closing leaves the filters as they are";
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

class LedgerPeers : public LedgerTest {};

// Rows as another device may send them: dates that do not parse, unknown kinds, a series whose
// origin is gone, receipt lists of the wrong shape. The ledger shows them and stores nothing new.
TEST_F(LedgerPeers, RowsOfWrongShapesAreShownAndLeftAsTheyAre) {
    // The rows go in by plain SQL and not through saveEntry(), so their odd values reach the table
    // untouched. The table has to exist before that.
    Database& db = database().sql();
    BizRepository::ensureTables(db);
    const QString day = dayIn(thisYear(), 3);
    // The first date does not parse and so belongs to year 0. The other three share a day and are
    // worth 10 each; "gift", "expense" and the empty kind all count as expense, which makes 30
    // against an income of 0.
    const struct {
        const char* id;
        QString date;
        const char* kind;
        const char* series;
        const char* receipts;
    } rowsIn[] = {
        {"p-1", QStringLiteral("31/02/2026"), "income", "", "[1, {\"a\": 2}, null]"},
        {"p-2", day, "gift", "", "{\"not\": \"a list\"}"},
        {"p-3", day, "expense", "fin-gone-origin", "\"text\""},
        {"p-4", day, "", "", "[\"../../etc/passwd\", \"C:\\\\ws\\\\receipts\\\\rcpt_1_scan.pdf\"]"},
    };
    for (const auto& r : rowsIn)
        db.exec(QStringLiteral("INSERT INTO finance_entries (id, date, kind, category, amount, receipts_json, series_id) "
                               "VALUES (?, ?, ?, 'huququllah', 10, ?, ?)"),
                {QString::fromLatin1(r.id), r.date, QString::fromLatin1(r.kind), QString::fromLatin1(r.receipts),
                 QString::fromLatin1(r.series)});
    store().reload();
    // Taken once the store has loaded, this snapshot is compared at the end, after the page, the
    // form and the viewers have worked on the rows.
    const auto before = db.query(QStringLiteral("SELECT * FROM finance_entries ORDER BY id"));
    open(1200);
    QStringList ids;
    for (const FinanceEntry& e : rows()->entries()) ids.append(e.id);
    EXPECT_EQ(ids, (QStringList{"p-4", "p-3", "p-2"})) << "the same day: the later row first";
    // An unknown kind counts as an expense.
    EXPECT_EQ(in<QLabel>(ledger()->sections(), QStringLiteral("fin-ledger-totals"))->text(),
              QStringLiteral("Income USD 0   ·   Expense USD 30   ·   Net −USD 30"));
    page->setYear(0);
    ASSERT_EQ(rows()->rowCount(), 1);
    const FinanceEntry odd = rows()->entries().first();
    // Elements that are not strings become their compact JSON text, so the blank inside the object
    // is gone and null turns into a word.
    EXPECT_EQ(odd.receipts, (QStringList{"1", "{\"a\":2}", "null"}));
    ledger()->_rowTap(odd);
    EXPECT_EQ(form()->state().editingId.value_or(QString()), QStringLiteral("p-1"));
    // Its receipts name nothing here: the viewer says so, the thumbnails show the type icon.
    ReceiptViewer viewer(odd.receipts, QString(), 0, false);
    EXPECT_EQ(viewer.bodyKind(), QStringLiteral("missing"));
    for (auto* t : form()->receiptsSection()->findChildren<ReceiptThumb*>()) EXPECT_EQ(t->face(), QStringLiteral("file"));
    page->setYear(thisYear());
    for (const FinanceEntry& e : rows()->entries())
        if (e.id == QLatin1String("p-4")) {
            ReceiptViewer v(e.receipts, QString(), 0, false);
            EXPECT_EQ(v.bodyKind(), QStringLiteral("missing")) << "a path out of the workspace is not handed out";
            // The second receipt is a full path with backslashes. It opens nothing either, but its
            // name is still cut down for display: folders and the "rcpt_1_" prefix go, "scan.pdf"
            // stays.
            v._go(1);
            EXPECT_EQ(v.bodyKind(), QStringLiteral("missing"));
            EXPECT_EQ(v.shownName(), QStringLiteral("scan.pdf"));
        }
    // A plan of a series whose origin is gone opens nothing.
    form()->_newForm();
    form()->_openSeries(QStringLiteral("fin-gone-origin"));
    EXPECT_FALSE(form()->state().editingId);
    EXPECT_EQ(db.query(QStringLiteral("SELECT * FROM finance_entries ORDER BY id")), before) << "nothing written";
}

TEST_F(Ledger, AnEntryOpenedFromTheReportComesBackToTheLedgerFormInItsYear) {
    // The entry lies outside the year the page starts with, so the page must change its year to
    // show it.
    FinanceEntry old = finEntry(dayIn(thisYear() - 1, 3), "income", 70, "huququllah", QStringLiteral("from the report"));
    old.id = store().saveEntry(old);
    auto* finance = new FinancePage(std::function<void()>{});
    DeskNavigator nav(finance);
    nav.resize(1240, 900);
    nav.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&nav));
    // The entry is in month 3, so this filter would hide it. Opening it from the report has to
    // reset the month to 0.
    finance->filters().month = 2;

    auto* button = finance->findChild<QToolButton*>(QStringLiteral("fin-report-btn"));
    ASSERT_NE(button, nullptr);
    button->click();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<FinanceReportPage*>(nav.top()) != nullptr, 5000);
    qobject_cast<FinanceReportPage*>(nav.top())->_openEntry(old);

    // The ledger page is the navigator's base, so depth 0 means that nothing lies above it any
    // more.
    EXPECT_EQ(nav.depth(), 0) << "the report closes";
    EXPECT_EQ(finance->year(), thisYear() - 1);
    EXPECT_EQ(finance->filters().month, 0);
    EXPECT_EQ(finance->tabs()->currentWidget(), finance->ledgerView());
    // The form may be filled a little after the report closes, so the id is waited for before the
    // memo is read.
    QTRY_COMPARE_WITH_TIMEOUT(finance->form()->state().editingId.value_or(QString()), old.id, 5000);
    EXPECT_EQ(finance->form()->memoField()->text(), QStringLiteral("from the report"));
}

} // namespace
} // namespace zelvora::test
