/*
 * Turns the lines, groups and totals of a finished finance report into text. Line cells come in
 * two forms: display text, with a dash for what is missing, and raw text, with plain digits and
 * blanks. A cell asked for by id is mapped to an enum value and then answered from the line's own
 * key, its single entry, or the distinct values of its entries. Opening and closing lines branch
 * off early to a formatter of their own, and totals have a separate path without a raw form.
 * Translated labels are kept in a cache that hangs on the report and is checked against the UI
 * language for each ordinary cell.
 */
#include "services/finance/frp_cells.h"

#include "services/calendar/tavir_era.h"
#include "services/finance/biz_format.h"
#include "services/finance/biz_sum.h"
#include "services/finance/frp_periods.h"
#include "services/settings/l10n_service.h"

#include <QHash>
#include <QSet>

namespace zelvora {

// Labels by their key; a change of the UI language starts them afresh.
struct FrpCellTexts {
    // The language the labels below were made in; frpTexts compares it with the current one to
    // decide whether they still hold.
    QString language;
    // Filled one label at a time as cells ask for them, while the income and expense labels are
    // set as soon as the cache is created.
    QHash<QString, QString> categories, funds, periods, sources;
    QString income, expense;
};

namespace {

const QString kFrpDash = QStringLiteral("—");

QString frpTr(const char* key) {
    return l10n().tr(QString::fromLatin1(key));
}

// Raw output is plain QString::number digits, so 1234567 stays "1234567"; otherwise bizNum decides
// the look.
QString frpNumber(qint64 v, bool raw) {
    return raw ? QString::number(v) : bizNum(v);
}

// Stands for "no value". Raw output leaves the cell empty, so that no dash turns up where a number
// or text is expected.
QString frpPlaceholder(bool raw) {
    return raw ? QString() : kFrpDash;
}

// A number the table hides when it is 0.
QString frpNonZero(qint64 v, bool raw) {
    // Only the display form hides the zero: 0 gives a dash, but "0" when raw.
    return v == 0 && !raw ? kFrpDash : frpNumber(v, raw);
}

// Here only a missing value gives the placeholder. A value that is present and 0 is still printed,
// unlike in frpNonZero.
QString frpMaybe(const std::optional<qint64>& v, bool raw) {
    return v ? frpNumber(*v, raw) : frpPlaceholder(raw);
}

// None, one label, or "n" of them.
template <class Label>
QString frpMany(const QStringList& distinct, Label label, const char* key, bool raw) {
    // A line without entries has nothing to name. One value is shown by its own label, and three
    // different ones give the text under `key` with n = 3.
    if (distinct.isEmpty()) return frpPlaceholder(raw);
    if (distinct.size() == 1) return label(distinct.first());
    return l10n().t(QString::fromLatin1(key), {{QStringLiteral("n"), QString::number(distinct.size())}});
}

// Collects the different values `of` gives over the actual, forecast and planned entries, in order
// of first appearance: A, B, A gives A, B. An empty string counts as a value like any other.
template <class Of>
QStringList frpDistinct(const FrpLine& line, Of of) {
    QStringList out;
    // Most lines hold a few entries: a hash only pays for the long ones.
    const bool many = line.entryCount() > 16;
    QSet<QString> seen;
    for (const FrpEntries* list : {&line.actual, &line.fc, &line.plan})
        for (const FinanceEntry* e : *list) {
            // `of` runs once per entry, even for repeats. Up to 16 entries the result list itself
            // is searched; from 17 on the set answers, and it must be fed together with the list.
            const QString v = of(*e);
            if (many ? seen.contains(v) : out.contains(v)) continue;
            if (many) seen.insert(v);
            out.append(v);
        }
    return out;
}

// Returns the report's label cache, building a new one on first use or after a language change. It
// writes through a const report, so formatting is not a read-only act: two threads must not format
// the same report without a lock. The reference holds until the cache is next replaced.
FrpCellTexts& frpTexts(const FrpReport& r) {
    const QString& language = l10n().uiLanguage();
    if (!r.cellTexts || r.cellTexts->language != language) {
        r.cellTexts = std::make_shared<FrpCellTexts>();
        r.cellTexts->language = language;
        r.cellTexts->income = frpTr("finIncome");
        r.cellTexts->expense = frpTr("finExpense");
    }
    return *r.cellTexts;
}

// Calls `label` only on the first request for a key. The result is stored under the key alone, so
// the label may depend on nothing else.
template <class Label>
QString frpCached(QHash<QString, QString>& cache, const QString& key, Label label) {
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) it = cache.insert(key, label(key));
    return *it;
}

// A date that can't be parsed gives an empty key. In a grouped line such entries count as a period
// of their own, so one of them among dated entries makes the shared period vanish.
QString frpEntryPeriod(const FinanceEntry& e, bool byYear) {
    const QDate d = frpParseDay(e.date);
    return d.isValid() ? tePeriodKey(d, byYear) : QString();
}

// The one value all the line's entries share, or nothing.
template <class Of>
std::optional<QString> frpShared(const FrpLine& line, Of of) {
    const QStringList distinct = frpDistinct(line, of);
    // Both no entries and two or more different values end up as nothing; callers show the
    // placeholder for either.
    if (distinct.size() != 1) return std::nullopt;
    return distinct.first();
}

// True just for the grand total of a report that has gross sums and covers both kinds. Group
// totals are not affected.
bool frpGrossGrandHidden(const FrpReport& report, bool grand) {
    return grand && report.grossSums && report.options.kind == QLatin1String("both");
}

// The user's column order decides which one this is. The result is empty when every chosen column
// is a number column, and opening and closing lines then show no label.
QString frpFirstTextColumn(const FrpReport& report) {
    for (const QString& c : report.options.columns)
        if (!frpIsNumberColumn(c)) return c;
    return {};
}

// Fills a cell of an opening or closing line. The label takes the first text column, and that test
// comes first: if the date column leads, it shows the label and not the date. Columns other than
// label, balance and date stay blank.
QString frpEdgeCell(const FrpReport& report, const FrpLine& line, const QString& id, bool raw) {
    if (id == frpFirstTextColumn(report)) return frpEdgeLabel(line);
    if (id == QLatin1String("balance")) return frpNumber(line.balance.value_or(0), raw);
    if (id == QLatin1String("date")) {
        if (line.dim == QLatin1String("opening")) return report.from;
        // `to` is the first day after the range, so the closing line shows the day before it: a
        // `to` on the first of a month gives the last day of the previous month.
        const QDate to = frpParseDay(report.to);
        return to.isValid() ? bizDate(to.addDays(-1)) : QString();
    }
    return {};
}

QString frpReceiptsCell(const FrpLine& line, bool raw) {
    if (line.dim == QLatin1String("entry") && line.entry) {
        const FinanceEntry& e = *line.entry;
        const qsizetype n = e.receipts.size();
        // An actual expense shows its count even when it is 0, which makes a missing receipt
        // visible. For income and forecasts, having none is shown as the placeholder.
        if (!frpIsIncome(e) && !e.isForecast()) return QString::number(n);
        return n == 0 ? frpPlaceholder(raw) : QString::number(n);
    }
    const int expenses = line.expenseCount();
    if (expenses == 0) return frpPlaceholder(raw);
    // Expenses with receipts over all expenses of the line, such as "2/5".
    return QString::number(line.receiptsWith()) + QLatin1Char('/') + QString::number(expenses);
}

} // namespace

// Besides marking numbers, this decides which column can carry the opening and closing label, so a
// new number column must be added here.
bool frpIsNumberColumn(const QString& id) {
    static const QSet<QString> ids = {
        QStringLiteral("count"),    QStringLiteral("income"),    QStringLiteral("expense"),  QStringLiteral("net"),
        QStringLiteral("amount"),   QStringLiteral("lastYear"),  QStringLiteral("change"),   QStringLiteral("forecast"),
        QStringLiteral("recurring"), QStringLiteral("expected"), QStringLiteral("share"),    QStringLiteral("changePct"),
        QStringLiteral("balance"),  QStringLiteral("receipts")};
    return ids.contains(id);
}

// A subset of the number columns: count, share, changePct and receipts are left out because they
// carry no currency.
bool frpIsMoneyColumn(const QString& id) {
    static const QSet<QString> ids = {QStringLiteral("income"),   QStringLiteral("expense"),   QStringLiteral("net"),
                                      QStringLiteral("amount"),   QStringLiteral("lastYear"),  QStringLiteral("change"),
                                      QStringLiteral("forecast"), QStringLiteral("recurring"), QStringLiteral("expected"),
                                      QStringLiteral("balance")};
    return ids.contains(id);
}

QString frpColumnLabel(const QString& id, const QString& currency) {
    const QString key = QStringLiteral("frp_col_") + id;
    const QString label = l10n().tr(key);
    return frpIsMoneyColumn(id) ? label + QStringLiteral(" (") + currency + QLatin1Char(')') : label;
}

namespace {

struct FrpColumnName {
    FrpColumn column;
    QString id;
};

// The single link between column ids and enum values, searched in both directions. A column
// without a row here comes out blank in ordinary lines when asked for by id.
const QList<FrpColumnName>& frpColumnNames() {
    static const QList<FrpColumnName> names = {
        {FrpColumn::date, QStringLiteral("date")},         {FrpColumn::period, QStringLiteral("period")},
        {FrpColumn::kind, QStringLiteral("kind")},         {FrpColumn::category, QStringLiteral("category")},
        {FrpColumn::fundAccount, QStringLiteral("fundAccount")}, {FrpColumn::memo, QStringLiteral("memo")},
        {FrpColumn::source, QStringLiteral("source")},     {FrpColumn::count, QStringLiteral("count")},
        {FrpColumn::income, QStringLiteral("income")},     {FrpColumn::expense, QStringLiteral("expense")},
        {FrpColumn::net, QStringLiteral("net")},           {FrpColumn::amount, QStringLiteral("amount")},
        {FrpColumn::share, QStringLiteral("share")},       {FrpColumn::lastYear, QStringLiteral("lastYear")},
        {FrpColumn::change, QStringLiteral("change")},     {FrpColumn::changePct, QStringLiteral("changePct")},
        {FrpColumn::forecast, QStringLiteral("forecast")}, {FrpColumn::recurring, QStringLiteral("recurring")},
        {FrpColumn::expected, QStringLiteral("expected")}, {FrpColumn::balance, QStringLiteral("balance")},
        {FrpColumn::receipts, QStringLiteral("receipts")}};
    return names;
}

} // namespace

FrpColumn frpColumnOf(const QString& id) {
    for (const FrpColumnName& n : frpColumnNames())
        if (n.id == id) return n.column;
    return FrpColumn::none;
}

QString frpCell(const FrpReport& report, const FrpGroup& group, const FrpLine& line, const QString& id, bool raw) {
    // Tested before the id is mapped, since the edge formatter compares ids with the report's
    // column list and needs no enum value.
    if (line.isEdge()) return frpEdgeCell(report, line, id, raw);
    return frpCell(report, group, line, frpColumnOf(id), raw);
}

QString frpCell(const FrpReport& report, const FrpGroup& group, const FrpLine& line, FrpColumn column, bool raw) {
    if (column == FrpColumn::none) return {};
    if (line.isEdge()) {
        // The edge formatter works on ids, so the enum value is turned back into its id first.
        for (const FrpColumnName& n : frpColumnNames())
            if (n.column == column) return frpEdgeCell(report, line, n.id, raw);
    }
    // Set only for lines that stand for one entry. Below, a null `entry` means the cell has to be
    // summed up from the line's lists.
    const FinanceEntry* entry = line.dim == QLatin1String("entry") ? line.entry : nullptr;
    FrpCellTexts& texts = frpTexts(report);
    const auto catLabel = [&texts](const QString& c) { return frpCached(texts.categories, c, finCatLabel); };
    const auto fundLabel = [&texts](const QString& f) { return frpCached(texts.funds, f, finAcctLabel); };
    const auto periodLabel = [&texts](const QString& k) { return frpCached(texts.periods, k, ivrPeriodLabel); };
    const auto kindLabel = [&texts](const FinanceEntry& e) { return frpIsIncome(e) ? texts.income : texts.expense; };
    switch (column) {
    case FrpColumn::date: {
        const QString d = entry ? entry->date : line.date();
        return d.isEmpty() ? frpPlaceholder(raw) : d;
    }
    case FrpColumn::period: {
        // A line grouped by period already has its key. Otherwise the period comes from the
        // entry's date, or from all entries if they agree, at the granularity the report was asked
        // for.
        if (line.dim == QLatin1String("period")) return periodLabel(line.key);
        const bool byYear = report.options.gran == QLatin1String("year");
        if (entry) return periodLabel(frpEntryPeriod(*entry, byYear));
        const auto one = frpShared(line, [byYear](const FinanceEntry& e) { return frpEntryPeriod(e, byYear); });
        return one ? periodLabel(*one) : frpPlaceholder(raw);
    }
    case FrpColumn::kind: {
        if (entry) {
            // A single forecast entry shows its badge. In a grouped line forecasts count as plain
            // income or expense, so they can agree with actual entries.
            if (entry->isForecast()) return frpEntryKind(*entry);
            return kindLabel(*entry);
        }
        const auto one = frpShared(line, [&kindLabel](const FinanceEntry& e) { return kindLabel(e); });
        return one ? *one : frpPlaceholder(raw);
    }
    case FrpColumn::category:
        if (line.dim == QLatin1String("category")) return catLabel(line.key);
        if (entry) return catLabel(entry->category);
        return frpMany(frpDistinct(line, [](const FinanceEntry& e) { return e.category; }), catLabel, "frp_nCats", raw);
    case FrpColumn::fundAccount:
        if (line.dim == QLatin1String("fund")) return fundLabel(line.key);
        if (entry) return entry->fundAccount.isEmpty() ? frpPlaceholder(raw) : fundLabel(entry->fundAccount);
        return frpMany(frpDistinct(line, [](const FinanceEntry& e) { return e.fundAccount; }), fundLabel, "frp_nFunds", raw);
    case FrpColumn::memo: return entry ? entry->memo.trimmed() : QString();
    case FrpColumn::source: {
        const auto sourceLabel = [&texts](const FinanceEntry& e) {
            // The origin's label names its rule; every other one hangs on the source alone.
            if (!e.repeat.isEmpty() && e.seriesId.isEmpty() && !e.isForecast()) return frpSourceLabel(e);
            // The cache key is the source alone. If frpSourceLabel starts to depend on another
            // field, those entries must bypass the cache, or the first label made would be shown
            // for all entries of that source.
            return frpCached(texts.sources, e.source, [&e](const QString&) { return frpSourceLabel(e); });
        };
        if (entry) return sourceLabel(*entry);
        const auto one = frpShared(line, sourceLabel);
        return one ? *one : frpPlaceholder(raw);
    }
    case FrpColumn::count: return frpNumber(line.entryCount(), raw);
    case FrpColumn::income: return frpNonZero(line.income(), raw);
    case FrpColumn::expense: return frpNonZero(line.expense(), raw);
    case FrpColumn::net: return frpNumber(line.net(), raw);
    case FrpColumn::amount: return frpNumber(line.amount(), raw);
    case FrpColumn::share: {
        if (entry) return frpPlaceholder(raw);
        const auto share = frpShare(report, line.gross(), group.totals);
        return share ? _pct(*share, raw) : frpPlaceholder(raw);
    }
    case FrpColumn::lastYear: return frpMaybe(line.lastYear, raw);
    case FrpColumn::change: return frpMaybe(line.change(), raw);
    // A last year of 0 also ends in the placeholder, through frpChangePct.
    case FrpColumn::changePct: return line.lastYear ? frpChangePct(line.amount(), *line.lastYear, raw) : frpPlaceholder(raw);
    case FrpColumn::forecast: return frpNonZero(line.forecast(), raw);
    case FrpColumn::recurring: return frpNonZero(line.recurring(), raw);
    case FrpColumn::expected: return frpNumber(line.expected(), raw);
    case FrpColumn::balance: return frpMaybe(line.balance, raw);
    case FrpColumn::receipts: return frpReceiptsCell(line, raw);
    case FrpColumn::none: break;
    }
    return {};
}

// Formats one cell of a group's total row or, with `grand`, of the report's. `group` may be null;
// balance and in-group share are then blank for a row that is not the grand total.
QString frpSumCell(const FrpReport& report, const QString& id, const FrpTotals& totals, bool grand,
                   const FrpGroup* group) {
    const bool hidden = frpGrossGrandHidden(report, grand);
    if (id == QLatin1String("amount") || id == QLatin1String("lastYear") || id == QLatin1String("change")) {
        if (hidden) return {};
        const auto v = totals.valueOf(id);
        return v ? bizNum(*v) : QString();
    }
    if (id == QLatin1String("changePct")) {
        if (hidden || !totals.hasLastYear) return {};
        return frpChangePct(totals.amount, totals.lastYear);
    }
    if (id == QLatin1String("balance")) {
        // A balance is a standing at a point in time and not a sum, so it is read from the report
        // or group and not from `totals`.
        const std::optional<qint64> v = grand ? report.endBalance : (group ? group->balance : std::nullopt);
        return v ? bizNum(*v) : QString();
    }
    if (id == QLatin1String("share")) {
        // When shares are measured within the group, the group is its own whole, hence the fixed
        // text. Across groups there is no common whole, so the grand total stays blank.
        if (report.shareInGroup) return !grand && group && !group->isEdge() ? QStringLiteral("100.0%") : QString();
        const auto share = frpShare(report, bizAdd(totals.income, totals.expense), report.totals);
        return share ? _pct(*share) : QString();
    }
    if (id == QLatin1String("receipts")) {
        if (totals.expenseCount == 0) return {};
        return QString::number(totals.receiptsWith) + QLatin1Char('/') + QString::number(totals.expenseCount);
    }
    const auto v = totals.valueOf(id);
    return v ? bizNum(*v) : QString();
}

// Tells whether a total is below zero. The balance is picked exactly as in frpSumCell, and the two
// must stay in step so that the answer fits the number shown. Columns not named here, changePct
// among them, give false.
bool frpSumNegative(const FrpReport& report, const QString& id, const FrpTotals& totals, bool grand,
                    const FrpGroup* group) {
    if (id == QLatin1String("balance")) {
        const std::optional<qint64> v = grand ? report.endBalance : (group ? group->balance : std::nullopt);
        return v && *v < 0;
    }
    if (id == QLatin1String("net") || id == QLatin1String("change") || id == QLatin1String("expected")) {
        const auto v = totals.valueOf(id);
        return v && *v < 0;
    }
    return false;
}

// The whole is income plus expense, not their difference: with income 300 and expense 100, an
// amount of 100 is 25 percent. A whole of 0 gives nothing, which avoids a division by zero.
std::optional<double> frpShare(const FrpReport& report, qint64 amount, const FrpTotals& groupTotals) {
    const FrpTotals& base = report.shareInGroup ? groupTotals : report.totals;
    const qint64 whole = bizAdd(base.income, base.expense);
    if (whole == 0) return std::nullopt;
    return double(amount) * 100.0 / double(whole);
}

QString frpChangePct(qint64 a, qint64 b, bool raw) {
    if (b == 0) return frpPlaceholder(raw);
    if (!raw) return bizDelta(a, b);
    // Dividing by the size of `b` keeps the sign tied to the direction of change: from -100 to 50
    // gives 150.0, and from 200 to 150 gives -25.0. The negation is done on the double, where the
    // smallest qint64 can't overflow.
    const double magnitude = b < 0 ? -double(b) : double(b);
    return QString::number((double(a) - double(b)) * 100.0 / magnitude, 'f', 1);
}

QString _pct(double x, bool raw) {
    const QString text = QString::number(x, 'f', 1);
    return raw ? text : text + QLatin1Char('%');
}

QString frpEdgeLabel(const FrpLine& line) {
    return frpTr(line.dim == QLatin1String("opening") ? "finOpening" : "finClosing");
}

QString frpEntryKind(const FinanceEntry& entry) {
    if (entry.isRecurPlan()) return frpTr("finRecurPlanBadge");
    if (entry.source == QLatin1String("forecast")) return frpTr("finForecastBadge");
    return frpTr(frpIsIncome(entry) ? "finIncome" : "finExpense");
}

// The order of the tests sets the priority. An entry with a repeat rule and no series id is named
// as an origin even if its source is "mkt" or "recur"; what matches no test is labelled manual.
QString frpSourceLabel(const FinanceEntry& entry) {
    if (entry.isRecurPlan()) return frpTr("frp_src_recur_plan");
    if (entry.source == QLatin1String("forecast")) return frpTr("frp_src_forecast");
    if (!entry.repeat.isEmpty() && entry.seriesId.isEmpty())
        return l10n().t(QStringLiteral("frp_src_origin"), {{QStringLiteral("r"), frpRepeatLabel(entry.repeat)}});
    if (entry.source == QLatin1String("mkt")) return frpTr("frp_src_mkt");
    if (entry.source == QLatin1String("recur")) return frpTr("frp_src_recur");
    return frpTr("frp_src_manual");
}

QString frpRepeatLabel(const QString& rule) {
    const QString key = QStringLiteral("finRepeat_") + rule;
    const QString text = l10n().tr(key);
    // A lookup that hands back the key itself means there is no text for this rule, so the rule is
    // shown as stored.
    return text == key ? rule : text;
}

QString frpGroupMeta(const FrpGroup& group) {
    return l10n().t(QStringLiteral("frp_groupMeta"), {{QStringLiteral("n"), bizNum(group.totals.count)}});
}

// What a group key means depends on the report type: a year, a kind, a flow direction, an account
// type, a receipt state or the id of a recurring entry. An unknown type gives an empty label.
QString frpGroupLabel(const FrpReport& report, const FrpGroup& group) {
    const QString& type = report.options.type;
    const QString& key = group.key;
    const bool yoyCat = type == QLatin1String("yoy") && report.options.yoyBy == QLatin1String("category");
    if (type == QLatin1String("period") || type == QLatin1String("forecast") || (type == QLatin1String("yoy") && !yoyCat)) {
        if (key.isEmpty()) return {};
        bool ok = false;
        const int year = key.toInt(&ok, 10);
        // A key that is not a number is passed on as year 0.
        return teYearLabel(ok ? year : 0);
    }
    if (type == QLatin1String("category") || yoyCat) return frpTr(key == QLatin1String("income") ? "finIncome" : "finExpense");
    if (type == QLatin1String("cashflow")) {
        if (key == QLatin1String("opening")) return frpTr("finOpening");
        if (key == QLatin1String("closing")) return frpTr("finClosing");
        return frpTr(key == QLatin1String("in") ? "frp_cfIn" : "frp_cfOut");
    }
    if (type == QLatin1String("fund")) return key.isEmpty() ? frpTr("finNoFundAccount") : finAcctTypeLabel(key);
    if (type == QLatin1String("receipts")) return frpTr(key == QLatin1String("missing") ? "frp_rcptMissing" : "frp_rcptWith");
    if (type == QLatin1String("recurring")) {
        const FinanceEntry* origin = report.storeEntry(key);
        // The key names an entry in the store; when it is not found there, the group still gets a
        // heading.
        if (!origin) return frpTr("frp_seriesDeleted");
        const QString memo = origin->memo.trimmed();
        const QString until = origin->repeatUntil.isEmpty() ? frpTr("finRepeatNoEnd") : QStringLiteral("~ ") + origin->repeatUntil;
        // Memo, or the category if the memo is blank, then the rule and the end, joined by dots.
        return (memo.isEmpty() ? finCatLabel(origin->category) : memo) + QStringLiteral(" · ") +
               frpRepeatLabel(origin->repeat) + QStringLiteral(" · ") + until;
    }
    return {};
}

// Three-way comparison that ignores case and puts empty text after all other text: "" against "a"
// gives 1, and two empty strings give 0. Reversing the sign for a descending sort would bring the
// empty ones to the front.
int _cmpTextEmptyLast(const QString& a, const QString& b) {
    if (a.isEmpty() != b.isEmpty()) return a.isEmpty() ? 1 : -1;
    return a.toLower().compare(b.toLower());
}

// Lists each skipped entry in one note, joined by semicolons, or returns nothing when none was
// skipped, so that a caller can tell "no note" from an empty text.
std::optional<QString> frpSkippedNote(const FrpReport& r, const QString& currency) {
    if (r.skipped.isEmpty()) return std::nullopt;
    QStringList items;
    for (const FinanceEntry* e : r.skipped) {
        const QString memo = e->memo.trimmed();
        const QString what = memo.isEmpty() ? finCatLabel(e->category) : memo;
        // The date as stored, so the user can find the row; amounts with their direction.
        items.append(QStringLiteral("“") + e->date + QStringLiteral("” ") + what + QLatin1Char(' ') +
                     bizMoney(_signed(*e), currency));
    }
    return l10n().t(QStringLiteral("frp_noteSkipped"),
                    {{QStringLiteral("n"), int(r.skipped.size())}, {QStringLiteral("list"), items.join(QStringLiteral("; "))}});
}

} // namespace zelvora
