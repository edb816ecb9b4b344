// Typed amounts and rates of the exchange-rate converter: a text that parses prints back to the
// same decimal, and a conversion keeps the digits it was asked for. Nothing may throw.
#include "support/fuzz_support.h"

#include "services/finance/fx_decimal.h"

#include <QLocale>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const std::optional<FxDecimal> value = fxParseDecimal(text);
    if (!value) return 0;
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const std::optional<FxDecimal> again = fxParseDecimal(fxDecimalText(*value, english));
    if (!again || !(*again == *value)) __builtin_trap();
    for (const int digits : {0, 2, 3}) {
        const std::optional<FxDecimal> converted = fxConvert(*value, FxDecimal{92, 2}, FxDecimal{14005, 1}, digits);
        if (converted && converted->scale != digits) __builtin_trap();
        if (fxConvert(*value, FxDecimal{0, 0}, FxDecimal{1, 0}, digits)) __builtin_trap();
        if (value->mantissa > 0) (void)fxConvert(FxDecimal{1, 0}, *value, *value, digits);
    }
    return 0;
}
