#include "finance/biz_store_fixture.h"

#include "services/calendar/tavir_era.h"
#include "services/finance/biz_format.h"
#include "support/temp_home.h"
#include "ui/biz/biz_charts.h"
#include "ui/biz/biz_tables.h"
#include "ui/biz/biz_ui.h"
#include "ui/biz/finance_page.h"
#include "ui/common/feedback/timed_snack_bar.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace zelvora::test {
namespace {

class FinPage : public BizStoreFixture {
  protected:
    void SetUp() override {
        BizStoreFixture::SetUp();
        year = teYearOf(QDate::currentDate());
    }
    // A date in faith month `month` of faith year `y`.
    static QString dayIn(int y, int month) {
        return teMonthStart(y, month).addDays(2).toString(QStringLiteral("yyyy-MM-dd"));
    }
    static FinanceEntry finEntry(const QString& date, const char* kind, qint64 amount, const char* category,
                                 const char* fund = "") {
        FinanceEntry e = entry({}, date, amount);
        e.kind = QString::fromLatin1(kind);
        e.category = QString::fromLatin1(category);
        e.fundAccount = QString::fromLatin1(fund);
        return e;
    }
    void fill() {
        store().setSetting(QStringLiteral("opening_balance"), QStringLiteral("1000"));
        store().saveEntry(finEntry(dayIn(year - 1, 1), "income", 500, "donation"));
        store().saveEntry(finEntry(dayIn(year - 1, 2), "expense", 200, "old"));
        store().saveEntry(finEntry(dayIn(year, 1), "income", 3000, "donation", "bank"));
        store().saveEntry(finEntry(dayIn(year, 2), "expense", 1200, "rent", "facc-gone"));
        store().saveEntry(finEntry(dayIn(year, 3), "expense", 5000, "travel"));
        store().saveEntry(finEntry(QStringLiteral("not a date"), "income", 999, "donation"));
        store().saveEntry(finEntry(QStringLiteral("1700-01-01"), "income", 777, "donation"));
    }
    static RfTable* table(FinancePage& page, const char* name) {
        return page.dashboardView()->findChild<RfTable*>(QString::fromLatin1(name));
    }
    static QHash<QString, QString> kpis(FinancePage& page) {
        QHash<QString, QString> out;
        for (BizKpi* k : page.dashboardView()->findChildren<BizKpi*>()) out.insert(k->label(), k->value());
        return out;
    }
    static QStringList row(const BizTableData& d, int i) { return i < 0 ? *d.total : d.rows.at(i); }

    int year = 0;
};

TEST_F(FinPage, TheDashboardSumsTheYearAgainstTheYearBefore) {
    fill();
    FinancePage page({});
    ASSERT_EQ(page.year(), year);
    const auto k = kpis(page);
    EXPECT_EQ(k.value(QStringLiteral("Income")), bizMoney(3000, QStringLiteral("USD")));
    EXPECT_EQ(k.value(QStringLiteral("Expense")), bizMoney(6200, QStringLiteral("USD")));
    EXPECT_EQ(k.value(QStringLiteral("Net")), QStringLiteral("−USD 3,200"));
    // Opening 1000 + the prior year's 300; the unparsable and the pre-era entries count nowhere.
    EXPECT_EQ(FinancePage::_openingOf(year), 1300);
    EXPECT_EQ(k.value(QStringLiteral("Closing balance")), QStringLiteral("−USD 1,900"));
    EXPECT_EQ(FinancePage::_openingOf(year + 1), -1900);

    const BizTableData monthly = table(page, "fin-monthly-table")->data();
    ASSERT_EQ(monthly.rows.size(), 19);
    const struct {
        int row;
        QStringList cells;
    } months[] = {
        {0, {teMonthName(1), "3,000", "0", "3,000", "4,300", "500", "+500.0%"}},
        {1, {teMonthName(2), "0", "1,200", "-1,200", "3,100", "-200", "−500.0%"}},
        {2, {teMonthName(3), "0", "5,000", "-5,000", "-1,900", "0", "—"}},
        {18, {teMonthName(19), "0", "0", "0", "-1,900", "0", "—"}},
        {-1, {"Total", "3,000", "6,200", "-3,200", "-1,900", "300", bizDelta(-3200, 300)}},
    };
    for (const auto& m : months) EXPECT_EQ(row(monthly, m.row), m.cells) << m.row;

    const BizTableData yearly = table(page, "fin-yearly-table")->data();
    ASSERT_EQ(yearly.rows.size(), 5);
    EXPECT_EQ(row(yearly, 3), (QStringList{QString::number(year - 1), "500", "200", "300", "60.0%", "—"}));
    EXPECT_EQ(row(yearly, 4), (QStringList{QString::number(year), "3,000", "6,200", "-3,200", "-106.7%", "+500.0%"}));
    EXPECT_FALSE(yearly.total.has_value());

    const BizTableData sheet = table(page, "fin-balance-table")->data();
    EXPECT_EQ(row(sheet, 0), (QStringList{"Opening balance", "1,300", "1,000"}));
    EXPECT_EQ(row(sheet, 3), (QStringList{"= Net", "-3,200", "300"}));
    EXPECT_EQ(row(sheet, -1), (QStringList{"Closing balance", "-1,900", "1,300"}));

    const BizTableData cats = table(page, "fin-expense-cat-table")->data();
    ASSERT_EQ(cats.rows.size(), 3);
    EXPECT_EQ(row(cats, 0), (QStringList{finCatLabel("travel"), "5,000", "80.6%", "0", "—"}));
    EXPECT_EQ(row(cats, 1), (QStringList{finCatLabel("rent"), "1,200", "19.4%", "0", "—"}));
    EXPECT_EQ(row(cats, 2), (QStringList{finCatLabel("old"), "0", "0.0%", "200", "−100.0%"}));
    EXPECT_EQ(row(cats, -1), (QStringList{"Total", "6,200", "100%", "200", "+3000.0%"}));

    const BizTableData funds = table(page, "fin-fund-table")->data();
    ASSERT_EQ(funds.rows.size(), 3);
    EXPECT_EQ(row(funds, 0), (QStringList{finAcctLabel("bank"), finAcctTypeLabel(store().fundAccountById("bank")->type),
                                          "3,000", "0", "3,000", "1"}));
    EXPECT_EQ(row(funds, 1), (QStringList{finAcctLabel("facc-gone"), finAcctTypeLabel("other"), "0", "1,200", "-1,200", "1"}));
    EXPECT_EQ(row(funds, 2), (QStringList{finAcctLabel(""), "—", "0", "5,000", "-5,000", "1"}));
    EXPECT_EQ(row(funds, -1), (QStringList{"Total", "", "3,000", "6,200", "-3,200", "3"}));
    EXPECT_EQ(page.dashboardView()->findChild<QWidget*>(QStringLiteral("fin-empty")), nullptr);
    EXPECT_EQ(page.dashboardView()->findChild<QLabel*>(QStringLiteral("fin-note"))->text(),
              QStringLiteral("All amounts are in USD."));
}

TEST_F(FinPage, EmptyYearsAndYearZeroShowTheirOwnEntriesOnly) {
    fill();
    FinancePage page({});
    const struct {
        int year;
        bool empty;
        const char* income;
    } cases[] = {{year + 10, true, "USD 0"}, {0, false, "USD 999"}, {year + 1, false, "USD 0"}};
    for (const auto& c : cases) {
        page.setYear(c.year);
        EXPECT_EQ(page.dashboardView()->findChild<QWidget*>(QStringLiteral("fin-empty")) != nullptr, c.empty) << c.year;
        EXPECT_EQ(kpis(page).value(QStringLiteral("Income")), QString::fromLatin1(c.income)) << c.year;
        const BizTableData monthly = table(page, "fin-monthly-table")->data();
        for (const QStringList& r : monthly.rows) EXPECT_EQ(r.at(1), QStringLiteral("0")) << c.year;
        if (c.empty) {
            for (const char* name : {"fin-expense-cat-table", "fin-income-cat-table"}) {
                const BizTableData cats = table(page, name)->data();
                EXPECT_TRUE(cats.rows.isEmpty());
                EXPECT_EQ(*cats.total, (QStringList{"Total", "0", "100%", "0", "—"}));
            }
        }
        // The fund-account section stands only for a year with entries.
        EXPECT_EQ(table(page, "fin-fund-table") != nullptr, c.year == 0) << c.year;
    }
}

TEST_F(FinPage, TheStepperAndStoreChangesRebuildAndCountTheRebuilds) {
    FinancePage page({});
    page.resize(1400, 900);
    page.show();
    QSignalSpy spy(&page, &FinancePage::rebuilt);
    const int before = page.rebuildCount();
    auto* stepper = page.header()->findChild<BizYearStepper*>();
    ASSERT_NE(stepper, nullptr);
    EXPECT_EQ(stepper->yearLabel()->text(), QStringLiteral("T.E. <b>%1</b>").arg(year));
    QList<QToolButton*> chevrons = stepper->findChildren<QToolButton*>();
    ASSERT_EQ(chevrons.size(), 2);
    QTest::mouseClick(chevrons.first(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(page.year(), year - 1, 5000);
    EXPECT_EQ(page.rebuildCount(), before + 1);
    EXPECT_EQ(page.header()->findChild<BizYearStepper*>()->yearLabel()->text(), QStringLiteral("T.E. <b>%1</b>").arg(year - 1));

    store().saveEntry(finEntry(dayIn(year - 1, 4), "income", 250, "donation"));
    EXPECT_GT(page.rebuildCount(), before + 1);
    EXPECT_EQ(kpis(page).value(QStringLiteral("Income")), QStringLiteral("USD 250"));
    EXPECT_EQ(spy.count(), page.rebuildCount() - before);
}

TEST_F(FinPage, FilterDescriptionsJoinTheSetFilters) {
    FinancePage page({});
    page.setYear(182);
    const struct {
        int month;
        const char* kind;
        const char* category;
        const char* fund;
        const char* search;
        QString want;
    } cases[] = {
        {0, "", "", "", "", teYearLabel(182)},
        {3, "", "", "", "  ", teYearLabel(182) + " · " + teMonthName(3)},
        {0, "income", "", "", "", teYearLabel(182) + " · Income"},
        {0, "other", "rent", "", "", teYearLabel(182) + " · Expense · " + finCatLabel("rent")},
        {19, "", "", "bank", " rice ", teYearLabel(182) + " · " + teMonthName(19) + " · " + finAcctLabel("bank") + " · “rice”"},
    };
    for (const auto& c : cases) {
        page.filters() = {c.month, c.kind, c.category, c.fund, c.search};
        EXPECT_EQ(page._filterDesc(), c.want);
    }
}

TEST_F(FinPage, FundAccountRowsTapTheirIds) {
    QList<FinanceEntry> entries{finEntry("2025-01-01", "expense", 5, "x", "facc-b"), finEntry("2025-01-01", "income", 7, "x"),
                                finEntry("2025-01-01", "income", 9, "x", "card"), finEntry("2025-01-01", "expense", 1, "x", "facc-a"),
                                finEntry("2025-01-01", "expense", 2, "x", "facc-b")};
    QStringList tapped;
    std::unique_ptr<RfTable> t(finFundAccountTable(entries, [&tapped](const QString& id) { tapped.append(id); }));
    ASSERT_EQ(t->data().rows.size(), 4);
    for (int i = 0; i < 4; ++i) t->data().onRow(i);
    EXPECT_EQ(tapped, (QStringList{"card", "facc-b", "facc-a", ""}));
    EXPECT_EQ(t->data().rows.at(1).at(5), QStringLiteral("2"));
    std::unique_ptr<RfTable> plain(finFundAccountTable(entries));
    EXPECT_FALSE(bool(plain->data().onRow));
}

TEST_F(FinPage, PdfButtonEscapeAndShots) {
    int backs = 0;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* page = new FinancePage([&backs] { ++backs; });
    column->addWidget(page);
    window.resize(1400, 900);
    window.show();
    QApplication::processEvents();
    QTest::mouseClick(page->header()->findChild<QToolButton*>(QStringLiteral("fin-pdf-btn")), Qt::LeftButton);
    auto* bar = window.findChild<TimedSnackBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->message(), QStringLiteral("The finance PDF export is coming soon"));
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(backs, 1);

    fill();
    for (const int w : {1400, 800, 400}) {
        window.resize(w, 2400);
        QApplication::processEvents();
        auto* monthly = table(*page, "fin-monthly-table");
        EXPECT_EQ(monthly->isFrozen(), w < 700) << w;
        // Laid out at its rows' height inside its section, not squeezed away.
        EXPECT_GE(monthly->height(), 32 + 19 * 34 + 34) << w;
        EXPECT_TRUE(window.grab().toImage().save(QDir(screenshotFolder()).filePath(QStringLiteral("fb2_dashboard_%1.png").arg(w))));
    }
    page->setYear(year + 10);
    QApplication::processEvents();
    EXPECT_TRUE(window.grab().toImage().save(QDir(screenshotFolder()).filePath(QStringLiteral("fb2_dashboard_empty_400.png"))));
}

} // namespace
} // namespace zelvora::test
