/*
 * Checks the texts that report cells, sum rows, column headers and group labels give.
 * frpCellsReport turns a few entries into a real report over all dates; where a label or ratio is
 * enough, a test fills the report, group or line by hand. frpCell takes report, group, line and
 * column id, and a final true asks for the raw form, such as 1450 for 1,450. Many expected words
 * come from the localisation service, so those checks show which text is chosen, not how it is
 * worded.
 */
#include "finance/finance_report/frp_test_env.h"
#include "services/finance/biz_format.h"
#include "services/finance/frp_builder.h"
#include "services/finance/frp_cells.h"

namespace zelvora::test {
namespace {

using FrpCells = FrpEnglish;

// The window is fitted to the entries: a single one on 2025-04-08 gives that day up to, but not
// including, 2025-04-09. Tests that expect an edge date depend on this.
FrpReport frpCellsReport(const QString& type, const QList<FinanceEntry>& entries, const QString& kind = QStringLiteral("both")) {
    FrpSource src;
    src.entries = entries;
    FrpOptions o;
    o.setType(type);
    o.range = QStringLiteral("all");
    o.kind = kind;
    return buildFinanceReport(src, o, QDateTime(QDate(2026, 1, 15), QTime(9, 0)));
}

TEST_F(FrpCells, PlaceholdersAndRawForms) {
    const FinanceEntry rent = frpEntry("r", "2025-04-08", "expense", 1450, "rent");
    const FrpReport r = frpCellsReport(QStringLiteral("category"), {rent});
    // One entry makes one group with one line, so that line is the whole report and its share is
    // 100%.
    ASSERT_EQ(r.groups.size(), 1);
    const FrpGroup& g = r.groups[0];
    const FrpLine& line = g.lines[0];
    // A zero income, forecast or recurring sum shows as a dash but stays 0 in raw form, while last
    // year's 0 is shown as 0. A value that does not exist, like a change with no last year, is
    // empty when raw. Receipts read 0/1, none for one expense, and an unknown column id gives an
    // empty text.
    const struct {
        const char* id;
        const char *display, *raw;
    } cases[] = {
        {"income", "—", "0"},      {"expense", "1,450", "1450"}, {"net", "-1,450", "-1450"},
        {"forecast", "—", "0"},    {"recurring", "—", "0"},       {"expected", "-1,450", "-1450"},
        {"share", "100.0%", "100.0"}, {"lastYear", "0", "0"},      {"changePct", "—", ""},
        {"balance", "—", ""},      {"memo", "", ""},              {"receipts", "0/1", "0/1"},
        {"bogus", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frpCell(r, g, line, QString::fromLatin1(c.id)), QString::fromUtf8(c.display)) << c.id;
        EXPECT_EQ(frpCell(r, g, line, QString::fromLatin1(c.id), true), QString::fromUtf8(c.raw)) << c.id;
    }
    // A line without entries shows its net as a formatted 0.
    FrpLine none;
    // Made by hand without entries, so kind and date have nothing to read from; code behind these
    // cells must not assume a first entry.
    none.dim = QStringLiteral("category");
    EXPECT_EQ(frpCell(r, g, none, QStringLiteral("net")), QStringLiteral("0"));
    EXPECT_EQ(frpCell(r, g, none, QStringLiteral("count")), QStringLiteral("0"));
    EXPECT_EQ(frpCell(r, g, none, QStringLiteral("kind")), QStringLiteral("—"));
    EXPECT_EQ(frpCell(r, g, none, QStringLiteral("date"), true), QString());
}

TEST_F(FrpCells, CountingTextsOverALinesEntries) {
    FinanceEntry a = frpEntry("a", "2025-04-08", "expense", 1, "rent");
    FinanceEntry b = frpEntry("b", "2025-04-09", "income", 1, "food");
    FinanceEntry c = frpEntry("c", "2025-04-10", "expense", 1, "huququllah");
    a.fundAccount = QStringLiteral("bank");
    b.fundAccount = QStringLiteral("card");
    // The three dates lie in month 0182-02, so they share one line, which has to sum up differing
    // values in a single cell.
    const FrpReport r = frpCellsReport(QStringLiteral("period"), {c, b, a});
    const FrpGroup& g = r.groups[0];
    const FrpLine& month = g.lines[0];
    ASSERT_EQ(month.entryCount(), 3);
    EXPECT_EQ(frpCell(r, g, month, QStringLiteral("category")), l10n().t(QStringLiteral("frp_nCats"), {{QStringLiteral("n"), 3}}));
    // Guards the comparison above, which would still hold if the text were missing and both sides
    // gave back the key.
    EXPECT_NE(frpCell(r, g, month, QStringLiteral("category")), QStringLiteral("frp_nCats"));
    EXPECT_EQ(frpCell(r, g, month, QStringLiteral("fundAccount")),
              l10n().t(QStringLiteral("frp_nFunds"), {{QStringLiteral("n"), 3}}))
        << "bank, card and none";
    // The line mixes expenses with an income, so no one kind fits. The source is the same for all
    // three entries and can be named.
    EXPECT_EQ(frpCell(r, g, month, QStringLiteral("kind")), QStringLiteral("—"));
    EXPECT_EQ(frpCell(r, g, month, QStringLiteral("source")), tr("frp_src_manual"));

    // A category line whose entries lie in two faith months has no one period.
    const FinanceEntry early = frpEntry("e", "2025-04-07", "expense", 1, "rent");
    const FinanceEntry late = frpEntry("l", "2025-04-08", "expense", 1, "rent");
    const FrpReport cats = frpCellsReport(QStringLiteral("category"), {late, early});
    const FrpGroup& cg = cats.groups[0];
    EXPECT_EQ(frpCell(cats, cg, cg.lines[0], QStringLiteral("period")), QStringLiteral("—"));
    EXPECT_EQ(frpCell(cats, cg, cg.lines[0], QStringLiteral("kind")), tr("finExpense"));
    // Of the two entry dates the later one is shown.
    EXPECT_EQ(frpCell(cats, cg, cg.lines[0], QStringLiteral("date")), QStringLiteral("2025-04-08"));
    const FrpReport one = frpCellsReport(QStringLiteral("category"), {late});
    EXPECT_EQ(frpCell(one, one.groups[0], one.groups[0].lines[0], QStringLiteral("period")), QStringLiteral("T.E. 182 · Jalál"));
}

// Opening and closing lines need a label somewhere, and it takes the place of the first text
// column in the order of options.columns.
TEST_F(FrpCells, EdgeLinesCarryTheirLabelInTheFirstTextColumn) {
    const FinanceEntry in = frpEntry("i", "2025-04-08", "income", 100, "salary");
    FrpReport r = frpCellsReport(QStringLiteral("cashflow"), {in});
    // Opening, incoming money and closing; without an expense there is no outgoing group.
    ASSERT_EQ(r.groups.size(), 3);
    const FrpGroup& opening = r.groups.first();
    const FrpGroup& closing = r.groups.last();
    // count stands first but is a number column, so date gets the label and memo stays empty. The
    // changes to r below touch only options and to, so the references into its groups stay valid.
    r.options.columns = QStringList{QStringLiteral("count"), QStringLiteral("date"), QStringLiteral("memo"), QStringLiteral("balance")};
    EXPECT_EQ(frpCell(r, opening, opening.lines[0], QStringLiteral("date")), tr("finOpening")) << "the label comes first";
    EXPECT_EQ(frpCell(r, opening, opening.lines[0], QStringLiteral("memo")), QString());
    EXPECT_EQ(frpCell(r, closing, closing.lines[0], QStringLiteral("balance")), QStringLiteral("100"));
    EXPECT_EQ(frpCell(r, closing, closing.lines[0], QStringLiteral("count")), QString());
    // With category in front the label moves there, and date shows a real day: the window's first
    // for opening, and for closing the day before r.to, which is 2025-04-09.
    r.options.columns = QStringList{QStringLiteral("category"), QStringLiteral("date")};
    EXPECT_EQ(frpCell(r, opening, opening.lines[0], QStringLiteral("date")), QStringLiteral("2025-04-08"));
    EXPECT_EQ(frpCell(r, closing, closing.lines[0], QStringLiteral("date")), QStringLiteral("2025-04-08"))
        << "the window's last day";
    // An end that is no date has no day before it, so the cell stays empty.
    r.to = QStringLiteral("never");
    EXPECT_EQ(frpCell(r, closing, closing.lines[0], QStringLiteral("date")), QString());
    r.options.columns = QStringList{QStringLiteral("count")};
    EXPECT_EQ(frpCell(r, closing, closing.lines[0], QStringLiteral("count")), QString()) << "no text column at all";
}

// plan and fc are incomes but show the plan and forecast badges: for these two sources the badge
// wins over the entry's kind.
TEST_F(FrpCells, EntryLinesKindsSourcesAndReceipts) {
    FinanceEntry origin = frpEntry("o", "2025-04-08", "expense", 5, "rent");
    origin.repeat = QStringLiteral("fortnightly");
    FinanceEntry posted = frpEntry("p", "2025-04-09", "expense", 5, "rent", "recur");
    posted.seriesId = QStringLiteral("o");
    FinanceEntry plan = frpEntry("pl", "2025-04-10", "income", 5, "rent", "recur_plan");
    FinanceEntry fc = frpEntry("fc", "2025-04-10", "income", 5, "rent", "forecast");
    // An attached receipt is counted even on an income, giving raw 1. Without one, an expense
    // gives 0 and an income an empty text.
    fc.receipts = QStringList{QStringLiteral("x")};
    FinanceEntry gotIn = frpEntry("in", "2025-04-10", "income", 5, "rent", "mkt");
    const struct {
        // Points at the entries above, which must outlive the table.
        const FinanceEntry* e;
        QString kind, source, receiptsRaw;
    } cases[] = {
        {&origin, tr("finExpense"), l10n().t(QStringLiteral("frp_src_origin"), {{QStringLiteral("r"), QStringLiteral("fortnightly")}}), "0"},
        {&posted, tr("finExpense"), tr("frp_src_recur"), "0"},
        {&plan, tr("finRecurPlanBadge"), tr("frp_src_recur_plan"), ""},
        {&fc, tr("finForecastBadge"), tr("frp_src_forecast"), "1"},
        {&gotIn, tr("finIncome"), tr("frp_src_mkt"), ""},
    };
    // An empty report has no total to divide by, which is why each share below is a dash.
    FrpReport r;
    FrpGroup g;
    for (const auto& c : cases) {
        const FrpLine line = FrpLine::ofEntry(*c.e, QString());
        EXPECT_EQ(frpEntryKind(*c.e), c.kind) << c.e->id.toStdString();
        EXPECT_EQ(frpCell(r, g, line, QStringLiteral("source")), c.source) << c.e->id.toStdString();
        EXPECT_EQ(frpCell(r, g, line, QStringLiteral("receipts"), true), c.receiptsRaw) << c.e->id.toStdString();
        EXPECT_EQ(frpCell(r, g, line, QStringLiteral("share")), QStringLiteral("—"));
    }
    EXPECT_EQ(frpRepeatLabel(QStringLiteral("fortnightly")), QStringLiteral("fortnightly")) << "a rule without a text";
}

TEST_F(FrpCells, ChangePercentagesAndShares) {
    // The difference is divided by the size of the old value, without its sign: from -100 to -50
    // is (-50 + 100) / 100 = +50%. An old value of 0 has no percentage. The display form carries a
    // plus or a typographic minus; the raw form has a plain hyphen, no plus and no percent sign.
    const struct {
        qint64 a, b;
        const char *display, *raw;
    } cases[] = {{150, 100, "+50.0%", "50.0"}, {50, 0, "—", ""}, {-50, -100, "+50.0%", "50.0"},
                 {-150, -100, "−50.0%", "-50.0"}, {0, 3, "−100.0%", "-100.0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(frpChangePct(c.a, c.b), QString::fromUtf8(c.display)) << c.a << " " << c.b;
        EXPECT_EQ(frpChangePct(c.a, c.b, true), QString::fromUtf8(c.raw)) << c.a << " " << c.b;
    }
    EXPECT_EQ(_pct(12.345), QStringLiteral("12.3%"));
    EXPECT_EQ(_pct(12.355, true), QStringLiteral("12.4"));
    // The base is income plus expense, not the net, which would be 0 here: 20 of 100 + 100 is 10%.
    // With shareInGroup the base is the group's 30 + 10, so 20 makes 50%. A base of 0 gives no
    // value instead of a division by zero.
    FrpReport r;
    FrpTotals group;
    group.income = 30;
    group.expense = 10;
    r.totals.income = 100;
    r.totals.expense = 100;
    EXPECT_EQ(frpShare(r, 20, group), 10.0);
    r.shareInGroup = true;
    EXPECT_EQ(frpShare(r, 20, group), 50.0);
    EXPECT_EQ(frpShare(r, 20, FrpTotals{}), std::nullopt);
}

TEST_F(FrpCells, SumRowsNegativesAndHeaders) {
    const FinanceEntry in = frpEntry("i", "2025-04-08", "income", 100, "salary");
    const FinanceEntry out = frpEntry("o", "2025-04-09", "expense", 300, "rent");
    // 100 - 300 leaves -200, so balance, net and expected are negative. The expense total is held
    // as a positive 300 and is therefore not marked, although it is money going out.
    const FrpReport detail = frpCellsReport(QStringLiteral("detail"), {out, in});
    EXPECT_EQ(detail.endBalance, -200);
    EXPECT_TRUE(frpSumNegative(detail, QStringLiteral("balance"), detail.totals, true, nullptr));
    EXPECT_TRUE(frpSumNegative(detail, QStringLiteral("net"), detail.totals, true, nullptr));
    EXPECT_TRUE(frpSumNegative(detail, QStringLiteral("expected"), detail.totals, true, nullptr));
    EXPECT_FALSE(frpSumNegative(detail, QStringLiteral("change"), detail.totals, true, nullptr)) << "no last year";
    EXPECT_FALSE(frpSumNegative(detail, QStringLiteral("expense"), detail.totals, true, nullptr));
    EXPECT_EQ(frpSumCell(detail, QStringLiteral("share"), detail.totals, true, nullptr), QStringLiteral("100.0%"));
    // Without figures for last year the sum row stays blank here, unlike the 0 that a category
    // line shows.
    EXPECT_EQ(frpSumCell(detail, QStringLiteral("lastYear"), detail.totals, true, nullptr), QString());
    // Only the expense counts: out has no receipt, giving 0/1, and the income is not part of the
    // 1. With no expense at all the cell is empty.
    EXPECT_EQ(frpSumCell(detail, QStringLiteral("receipts"), detail.totals, true, nullptr), QStringLiteral("0/1"));
    EXPECT_EQ(frpSumCell(detail, QStringLiteral("memo"), detail.totals, true, nullptr), QString());
    const FrpReport incomeOnly = frpCellsReport(QStringLiteral("detail"), {in});
    EXPECT_EQ(frpSumCell(incomeOnly, QStringLiteral("receipts"), incomeOnly.totals, true, nullptr), QString());
    const FrpReport empty = frpCellsReport(QStringLiteral("fund"), {});
    EXPECT_EQ(frpSumCell(empty, QStringLiteral("share"), empty.totals, true, nullptr), QString()) << "no base";

    // Money columns name the currency in their header; count is a number but no money and goes
    // without.
    EXPECT_EQ(frpColumnLabel(QStringLiteral("net"), QStringLiteral("KRW")), tr("frp_col_net") + QStringLiteral(" (KRW)"));
    EXPECT_EQ(frpColumnLabel(QStringLiteral("count"), QStringLiteral("KRW")), tr("frp_col_count"));
    int money = 0, numbers = 0;
    for (const QString& id : frpColumnIds()) {
        // A bool adds as 0 or 1. A new money or number column changes these counts, so the
        // expected pair after the loop has to change with it.
        money += frpIsMoneyColumn(id);
        numbers += frpIsNumberColumn(id);
        // A column without a header text would show its bare key, which this comparison detects.
        EXPECT_NE(tr(("frp_col_" + id.toStdString()).c_str()), QStringLiteral("frp_col_") + id) << id.toStdString();
    }
    EXPECT_EQ(std::pair(money, numbers), std::pair(10, 14));
}

TEST_F(FrpCells, GroupLabelsAndMeta) {
    FrpReport r;
    FrpGroup g;
    // The same key field is read by report type: "0182" is a year for period and loses its leading
    // zero, "gift" is a kind for category and counts as expense. For yoy the basis decides, so
    // "0009" is a year and "income" a kind.
    const struct {
        const char *type, *basis, *key;
        QString want;
    } cases[] = {
        {"period", "period", "0182", QStringLiteral("T.E. 182")},  {"forecast", "period", "", QString()},
        {"yoy", "period", "0009", QStringLiteral("T.E. 9")},       {"yoy", "category", "income", tr("finIncome")},
        {"category", "period", "gift", tr("finExpense")},          {"cashflow", "period", "in", tr("frp_cfIn")},
        {"cashflow", "period", "out", tr("frp_cfOut")},            {"cashflow", "period", "closing", tr("finClosing")},
        {"fund", "period", "", tr("finNoFundAccount")},            {"fund", "period", "cash", QStringLiteral("Cash")},
        {"receipts", "period", "missing", tr("frp_rcptMissing")}, {"receipts", "period", "with", tr("frp_rcptWith")},
        {"recurring", "period", "fin-x", tr("frp_seriesDeleted")}, {"detail", "period", "", QString()},
    };
    for (const auto& c : cases) {
        // One report and one group serve all rows. The report holds no entries, so the series
        // fin-x has no origin to name it and is labelled as deleted.
        r.options.type = QString::fromLatin1(c.type);
        r.options.yoyBy = QString::fromLatin1(c.basis);
        g.key = QString::fromLatin1(c.key);
        EXPECT_EQ(frpGroupLabel(r, g), c.want) << c.type << " " << c.key;
    }
    g.totals.count = 12345;
    EXPECT_EQ(frpGroupMeta(g), l10n().t(QStringLiteral("frp_groupMeta"), {{QStringLiteral("n"), QStringLiteral("12,345")}}));
    // A default line is not marked as opening, so closing is the fallback label.
    EXPECT_EQ(frpEdgeLabel(FrpLine{}), tr("finClosing"));
}

TEST_F(FrpCells, EmptyTextsSortLast) {
    QStringList names = {QString(), QStringLiteral("beta"), QStringLiteral("Alpha"), QString(), QStringLiteral("alpha2")};
    // The comparison must not rank one empty text below another, because std::stable_sort requires
    // a strict weak order.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return _cmpTextEmptyLast(a, b) < 0; });
    // Qt treats a null string as equal to an empty one, so "" matches the QString() entries.
    EXPECT_EQ(names, (QStringList{"Alpha", "alpha2", "beta", "", ""}));
    // Texts that differ only in case count as equal, so a stable sort leaves them in their input
    // order.
    EXPECT_EQ(_cmpTextEmptyLast(QStringLiteral("ABC"), QStringLiteral("abc")), 0);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// The report is built once, in English, and not rebuilt after the switch, so cells must look up
// their words when asked for instead of keeping them from the build.
TEST_F(FrpCells, KeptLabelsFollowALanguageSwitch) {
    const FinanceEntry out = frpEntry("o", "2025-04-08", "expense", 5, "huququllah");
    const FrpReport r = frpCellsReport(QStringLiteral("detail"), {out});
    const FrpGroup& g = r.groups[0];
    const QString englishKind = frpCell(r, g, g.lines[0], QStringLiteral("kind"));
    const QString englishCat = frpCell(r, g, g.lines[0], QStringLiteral("category"));
    EXPECT_EQ(englishKind, tr("finExpense"));
    // Changes the shared service instance, so lookups through it from here on are Korean, for the
    // cells and the expected texts alike.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(frpCell(r, g, g.lines[0], QStringLiteral("kind")), l10n().tr(QStringLiteral("finExpense")));
    // Without this check the equality above would also pass if the switch had no effect.
    EXPECT_NE(frpCell(r, g, g.lines[0], QStringLiteral("kind")), englishKind);
    EXPECT_EQ(frpCell(r, g, g.lines[0], QStringLiteral("category")), finCatLabel(QStringLiteral("huququllah")));
    EXPECT_NE(frpCell(r, g, g.lines[0], QStringLiteral("category")), englishCat);
}

} // namespace
} // namespace zelvora::test
