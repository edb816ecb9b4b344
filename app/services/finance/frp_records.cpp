/*
 * Works out the figures of report rows, totals and whole reports from lists of entry pointers.
 * FrpLine::place first sorts entries into the actual, forecast and planned lists, the row's
 * figures are summed from those lists at each call, and FrpTotals::add then folds finished rows
 * into running sums. Money is added with bizAdd and negated with frpNeg throughout, so rows and
 * totals follow the same arithmetic. The rows hold plain pointers, so the lists that own the
 * entries must outlive them.
 */
#include "services/finance/frp_records.h"

#include "services/finance/biz_sum.h"

namespace zelvora {

qint64 _signed(const FinanceEntry& e) {
    return frpIsIncome(e) ? e.amount : frpNeg(e.amount);
}

// Sums each side first and combines them last; the sign comes from the kind, not from the stored
// amount. Income of 500 and an expense of 200 give 700 for "gross" and 300 for "net"; an empty
// list gives 0.
qint64 frpMeasure(const FrpEntries& entries, const QString& measure) {
    qint64 in = 0, out = 0;
    for (const FinanceEntry* e : entries) {
        if (frpIsIncome(*e)) in = bizAdd(in, e->amount);
        else out = bizAdd(out, e->amount);
    }
    if (measure == QLatin1String("gross")) return bizAdd(in, out);
    if (measure == QLatin1String("income")) return in;
    if (measure == QLatin1String("expense")) return out;
    return bizAdd(in, frpNeg(out));
}

// The line keeps the address of e, so e must not be a temporary. The measure stays "net", so an
// actual expense of 200 has an amount() of −200.
FrpLine FrpLine::ofEntry(const FinanceEntry& e, const QString& group) {
    FrpLine line;
    line.key = e.id;
    line.dim = QStringLiteral("entry");
    line.group = group;
    line.entry = &e;
    line.place(&e);
    return line;
}

void FrpLine::place(const FinanceEntry* e) {
    // The source is tested first, so a forecast entry that is also a recurring plan lands in fc
    // alone and is counted once.
    if (e->source == QLatin1String("forecast")) fc.append(e);
    else if (e->isRecurPlan()) plan.append(e);
    else actual.append(e);
}

qint64 FrpLine::income() const {
    return frpMeasure(actual, QStringLiteral("income"));
}

qint64 FrpLine::expense() const {
    return frpMeasure(actual, QStringLiteral("expense"));
}

qint64 FrpLine::net() const {
    return frpMeasure(actual, QStringLiteral("net"));
}

qint64 FrpLine::gross() const {
    return frpMeasure(actual, QStringLiteral("gross"));
}

namespace {
qint64 frpSignedSum(const FrpEntries& entries) {
    qint64 total = 0;
    for (const FinanceEntry* e : entries) total = bizAdd(total, _signed(*e));
    return total;
}
} // namespace

qint64 FrpLine::forecast() const {
    return frpSignedSum(fc);
}

qint64 FrpLine::recurring() const {
    return frpSignedSum(plan);
}

qint64 FrpLine::expected() const {
    // Forecast and recurring sums already carry their sign, so only the expense is negated: 500
    // income, 200 expense, −100 forecast and −50 recurring give 150.
    return bizAdd(bizAdd(bizAdd(income(), forecast()), recurring()), frpNeg(expense()));
}

std::optional<qint64> FrpLine::change() const {
    if (!lastYear) return std::nullopt;
    return bizAdd(amount(), frpNeg(*lastYear));
}

FrpEntries FrpLine::all() const {
    FrpEntries out;
    out.reserve(entryCount());
    out << actual << fc << plan;
    return out;
}

// The latest date in the three lists, found by comparing text, which is date order for yyyy-MM-dd;
// empty for a row without entries.
QString FrpLine::date() const {
    QString best;
    for (const FrpEntries* list : {&actual, &fc, &plan})
        for (const FinanceEntry* e : *list)
            if (e->date > best) best = e->date;
    return best;
}

bool FrpLine::isZero() const {
    if (isEdge()) return false;
    // Income and expense are tested apart, so a row with 300 in and 300 out, whose net is 0, does
    // not count as zero.
    return income() == 0 && expense() == 0 && forecast() == 0 && recurring() == 0 && lastYear.value_or(0) == 0;
}

int FrpLine::receiptsWith() const {
    int n = 0;
    for (const FinanceEntry* e : actual)
        if (!frpIsIncome(*e) && !e->receipts.isEmpty()) ++n;
    return n;
}

int FrpLine::expenseCount() const {
    int n = 0;
    for (const FinanceEntry* e : actual)
        if (!frpIsIncome(*e)) ++n;
    return n;
}

void FrpTotals::add(const FrpLine& line) {
    lines += 1;
    // Opening and closing rows raise only the line count; their figures stay out of the sums.
    if (line.isEdge()) return;
    count += line.entryCount();
    income = bizAdd(income, line.income());
    expense = bizAdd(expense, line.expense());
    forecast = bizAdd(forecast, line.forecast());
    recurring = bizAdd(recurring, line.recurring());
    amount = bizAdd(amount, line.amount());
    receiptsWith += line.receiptsWith();
    expenseCount += line.expenseCount();
    if (line.lastYear) {
        lastYear = bizAdd(lastYear, *line.lastYear);
        // Tells a last-year sum of 0 from having no last-year figure, for which valueOf gives
        // none.
        hasLastYear = true;
    }
}

qint64 FrpTotals::expected() const {
    return bizAdd(bizAdd(bizAdd(income, forecast), recurring), frpNeg(expense));
}

std::optional<qint64> FrpTotals::valueOf(const QString& column) const {
    if (column == QLatin1String("count")) return count;
    if (column == QLatin1String("income")) return income;
    if (column == QLatin1String("expense")) return expense;
    if (column == QLatin1String("net")) return bizAdd(income, frpNeg(expense));
    if (column == QLatin1String("amount")) return amount;
    if (column == QLatin1String("lastYear")) return hasLastYear ? std::optional<qint64>(lastYear) : std::nullopt;
    if (column == QLatin1String("change"))
        return hasLastYear ? std::optional<qint64>(bizAdd(amount, frpNeg(lastYear))) : std::nullopt;
    if (column == QLatin1String("forecast")) return forecast;
    if (column == QLatin1String("recurring")) return recurring;
    if (column == QLatin1String("expected")) return expected();
    return std::nullopt;
}

// With a closing balance of 900 and expenses of 600 over 3 months, the average is 200 and the
// result 4.5. A closing balance of 0 or below gives 0, not none.
std::optional<double> FrpReport::runway() const {
    const double average = months > 0 ? double(expense) / double(months) : 0.0;
    if (!(average > 0)) return std::nullopt;
    return closing > 0 ? double(closing) / average : 0.0;
}

qint64 FrpReport::receiptFiles() const {
    qint64 n = 0;
    for (const FinanceEntry* e : entries) n += e->receipts.size();
    return n;
}

// A linear search; the pointer it returns is valid only as long as storeEntries keeps the list
// alive.
const FinanceEntry* FrpReport::storeEntry(const QString& id) const {
    if (!storeEntries) return nullptr;
    for (const FinanceEntry& e : *storeEntries)
        if (e.id == id) return &e;
    return nullptr;
}

} // namespace zelvora
