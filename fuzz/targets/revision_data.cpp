// The revision check's files from outside: the usage log ("revision_usage.csv"), an engine
// answer's JSON object and a variant-analysis record. Nothing may throw out of them, and what they
// give must hold together.
#include "support/fuzz_support.h"

#include "services/analysis/rev_plan.h"
#include "services/analysis/rev_usage_stats.h"
#include "services/analysis/var_analysis_store.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const RevCostStats stats = revCostStatsOf(bytes);
    for (const auto& [model, stat] : stats)
        if (stat.cells < 1) __builtin_trap();
    // The same log read twice gives the same statistics.
    if (revCostStatsOf(bytes) != stats) __builtin_trap();

    const QString text = QString::fromUtf8(bytes);
    if (const auto object = _parseJson(text); object && !object->is_object()) __builtin_trap();

    ParagraphHistory row;
    row.changedAt = 5;
    row.oldValue = QStringLiteral("빛");
    row.newValue = QStringLiteral("광명");
    for (const VarItem& item : varAnalysisItemsFor(row, text))
        if (!varAnalysisItemBelongs(row.oldValue, row.newValue, item)) __builtin_trap();
    return 0;
}
