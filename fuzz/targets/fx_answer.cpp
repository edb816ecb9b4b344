// Exchange-rate service answers and stored rate objects synced from other devices: nothing but
// the second reader's own error may leave them, and every rate they give is a finite number.
#include "support/fuzz_support.h"

#include "repositories/biz_repository.h"
#include "services/finance/fx_service.h"
#include "util/state_error.h"

#include <cmath>

using namespace zelvora;

namespace {
void checkFinite(const QMap<QString, double>& rates) {
    for (double v : rates)
        if (!std::isfinite(v)) __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body = fuzz::bytesOf(data, size);
    if (const auto first = fxReadFirstAnswer(body)) {
        if (first->rates.isEmpty()) __builtin_trap();
        checkFinite(first->rates);
    }
    try {
        const FxLive second = fxReadSecondAnswer(body);
        if (!second.rates.contains(QStringLiteral("USD"))) __builtin_trap();
        checkFinite(second.rates);
    } catch (const StateError&) {
    }
    checkFinite(BizRepository::_jsonRates(QString::fromUtf8(body)));
    return 0;
}
