#pragma once

#include <QLocale>
#include <QString>
#include <optional>

namespace zelvora {

// A decimal number as an exact integer mantissa over a power of ten: value = mantissa × 10^−scale.
// Money never passes through binary floating point here.
struct FxDecimal {
    __int128 mantissa = 0;
    int scale = 0;
    bool operator==(const FxDecimal&) const = default;
};

// A typed amount or rate: "," removed, trimmed, digits with at most one "." (an optional leading
// "-"); none for anything else or more than 30 significant digits.
std::optional<FxDecimal> fxParseDecimal(const QString& text);
// amount ÷ from × to, computed exactly and rounded once, half to even, to `digits` fraction digits;
// none when `from` is not above 0 or the result leaves the 128-bit range.
std::optional<FxDecimal> fxConvert(const FxDecimal& amount, const FxDecimal& from, const FxDecimal& to, int digits);
// The value with exactly its scale's fraction digits, grouped in the locale's manner.
QString fxDecimalText(const FxDecimal& value, const QLocale& locale = QLocale());

} // namespace zelvora
