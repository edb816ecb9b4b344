/*
 * Holds process-wide reader state. The last place and the restore flag are references to
 * function-local statics that callers read and write directly, while the column split sits in one
 * shared object. Loading passes the stored split through that object's setter, and saving writes
 * back what the object holds.
 */
#include "ui/reader/reader_place.h"

#include "platform/preferences.h"
#include "util/debug_log.h"

#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {
const QString kColSplitKey = QStringLiteral("wqm_col_split");
constexpr double kMinSplit = 0.2;
constexpr double kMaxSplit = 0.8;
bool colSplitLoaded = false;
} // namespace

std::optional<ReaderPlace>& readerLastPlace() {
    static std::optional<ReaderPlace> place;
    return place;
}

bool& readerRestorePending() {
    static bool pending = false;
    return pending;
}

WqmColSplit& WqmColSplit::instance() {
    static WqmColSplit* split = new WqmColSplit;
    return *split;
}

// The finite check must come first: a NaN passes through clamp and differs from everything, so it
// would be stored and signalled. 0.95 becomes 0.8, and a second 0.95 then emits nothing.
void WqmColSplit::setValue(double value) {
    if (!std::isfinite(value)) return;
    value = std::clamp(value, kMinSplit, kMaxSplit);
    if (value == _value) return;
    _value = value;
    emit changed(_value);
}

void wqmLoadColSplit() {
    if (colSplitLoaded) return;
    colSplitLoaded = true; // set before the read, so a failing store is not asked again
    try {
        const std::optional<double> stored = Preferences::instance().getDouble(kColSplitKey);
        // With nothing stored 0.5 is set, which signals nothing while the split is still at its
        // initial value.
        WqmColSplit::instance().setValue(std::clamp(stored.value_or(0.5), kMinSplit, kMaxSplit));
    } catch (const std::exception& e) {
        debugLog("WQM", QStringLiteral("col split load failed: ") + QString::fromUtf8(e.what()));
    }
}

void wqmForgetColSplitLoadForTests() {
    colSplitLoaded = false;
}

void wqmSaveColSplit() {
    try {
        Preferences::instance().setDouble(kColSplitKey, WqmColSplit::instance().value());
    } catch (const std::exception& e) {
        debugLog("WQM", QStringLiteral("col split save failed: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace zelvora
