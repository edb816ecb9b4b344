// Report options read back from the preferences of another device or a broken file: whatever the
// text holds, the options come out whole, survive their own stored form, and build a report.
#include "support/fuzz_support.h"

#include "services/finance/frp_builder.h"
#include "services/finance/frp_options.h"

#include <QSet>

using namespace zelvora;

namespace {

// Reads the input as JSON, turns it into report options, checks them and builds a report from one
// fixed entry. checkOptions runs first, so the builder only meets options that passed it.
bool frpFuzzOneOf(const QString& v, std::initializer_list<const char*> allowed) {
    for (const char* a : allowed)
        if (v == QLatin1String(a)) return true;
    return false;
}

// The set drops duplicates, so the sizes differ as soon as one repeats: a, a, b gives 2 against 3.
// An empty list passes.
bool frpFuzzNoRepeats(const QStringList& list) {
    return QSet<QString>(list.cbegin(), list.cend()).size() == list.size();
}

void checkOptions(const FrpOptions& o) {
    if (!frpTypeIds().contains(o.type)) __builtin_trap();
    if (!frpFuzzOneOf(o.yoyBy, {"period", "category"})) __builtin_trap();
    if (!frpFuzzOneOf(o.range, {"all", "thisYear", "lastYear", "last12m", "custom"})) __builtin_trap();
    if (!frpFuzzOneOf(o.gran, {"month", "year"})) __builtin_trap();
    if (!frpFuzzOneOf(o.kind, {"both", "income", "expense"})) __builtin_trap();
    if (!o.from.isEmpty() && !frpParseDay(o.from).isValid()) __builtin_trap();
    if (!o.to.isEmpty() && !frpParseDay(o.to).isValid()) __builtin_trap();
    if (o.columns.isEmpty()) __builtin_trap();
    // Columns must follow the order of frpColumnIds. Starting at -1 also traps an unknown column,
    // whose index is -1; a repeat gives an equal index, and positions 0, 2, 1 trap at the 1.
    qsizetype last = -1;
    for (const QString& c : o.columns) {
        const qsizetype at = frpColumnIds().indexOf(c);
        if (at <= last) __builtin_trap();
        last = at;
    }
    if (!frpFuzzNoRepeats(o.categories) || !frpFuzzNoRepeats(o.funds) || !frpFuzzNoRepeats(o.accounts))
        __builtin_trap();
    if (!(FrpOptions::fromJson(nlohmann::json::parse(o.toJson().dump())) == o)) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    // With exceptions turned off, malformed text comes back as a discarded value instead of
    // throwing.
    const nlohmann::json stored =
        nlohmann::json::parse(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, nullptr,
                              false);
    if (stored.is_discarded()) return 0;
    const FrpOptions options = FrpOptions::fromJson(stored);
    checkOptions(options);
    static const FrpSource source = [] {
        FrpSource s;
        FinanceEntry e;
        e.id = QStringLiteral("e1");
        e.date = QStringLiteral("2025-04-08");
        e.kind = QStringLiteral("income");
        e.amount = 10;
        s.entries = {e};
        return s;
    }();
    // The fixed time keeps the report the same for the same input, whatever day it is run.
    const FrpReport report = buildFinanceReport(source, options, QDateTime(QDate(2026, 1, 15), QTime(9, 0)));
    if (report.buckets.size() > 30 || report.months < 1) __builtin_trap();
    return 0;
}
