/*
 * Parses, converts and prints decimal numbers held as 128-bit integers with a decimal scale. Typed
 * text becomes a mantissa and scale, fxConvert combines three such values in one integer division,
 * and fxDecimalText turns the result into locale text. Steps that could overflow during a
 * conversion are checked and end in an empty result.
 */
#include "services/finance/fx_decimal.h"

namespace zelvora {

namespace {

using FxI128 = __int128;

bool fxMul(FxI128 a, FxI128 b, FxI128* out) {
    return !__builtin_mul_overflow(a, b, out);
}

bool fxPow10(int n, FxI128* out) {
    FxI128 v = 1;
    for (int i = 0; i < n; ++i)
        if (!fxMul(v, 10, &v)) return false;
    *out = v;
    return true;
}

} // namespace

std::optional<FxDecimal> fxParseDecimal(const QString& text) {
    QString t = text;
    t.remove(QLatin1Char(','));
    t = t.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-'))) {
        negative = true;
        t.remove(0, 1);
    }
    FxDecimal out;
    bool point = false, digit = false;
    int significant = 0;
    for (QChar c : t) {
        if (c == QLatin1Char('.')) {
            if (point) return std::nullopt;
            point = true;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        digit = true;
        // Leading zeros are not counted: 0.005 has one significant digit and scale 3. The limit of
        // 30 keeps the mantissa well inside 128 bits.
        if (out.mantissa != 0 || c != QLatin1Char('0')) ++significant;
        if (significant > 30) return std::nullopt;
        out.mantissa = out.mantissa * 10 + (c.unicode() - '0');
        if (point) ++out.scale;
    }
    if (!digit) return std::nullopt;
    if (negative) out.mantissa = -out.mantissa;
    return out;
}

std::optional<FxDecimal> fxConvert(const FxDecimal& amount, const FxDecimal& from, const FxDecimal& to, int digits) {
    if (from.mantissa <= 0 || digits < 0) return std::nullopt;
    // result × 10^digits = (a·t·10^(digits + sf)) / (f·10^(sa + st)), one integer division.
    FxI128 num = 0, den = from.mantissa, scaleUp = 0, scaleDown = 0;
    if (!fxMul(amount.mantissa, to.mantissa, &num)) return std::nullopt;
    // Only the difference of the two powers is applied, which keeps the numbers small. For 100 ÷ 8
    // × 1.5 to 2 digits, num is 1500, up is 2 and down is 1, so 15000 / 8 gives 1875, which is
    // 18.75.
    const int up = digits + from.scale, down = amount.scale + to.scale;
    if (up >= down) {
        if (!fxPow10(up - down, &scaleUp) || !fxMul(num, scaleUp, &num)) return std::nullopt;
    } else if (!fxPow10(down - up, &scaleDown) || !fxMul(den, scaleDown, &den)) {
        return std::nullopt;
    }
    FxI128 q = num / den, r = num % den;
    if (r != 0) {
        // |r| against den − |r|, so no doubling can overflow.
        const FxI128 rest = r < 0 ? -r : r, other = den - rest;
        // On a tie an odd q moves away from zero: 3 ÷ 8 to 2 digits is 37 rest 4, so 0.38, while 1
        // ÷ 8 is 12 rest 4 and stays 0.12. The sign comes from num because q may be 0.
        if (rest > other || (rest == other && q % 2 != 0)) q += num < 0 ? -1 : 1;
    }
    return FxDecimal{q, digits};
}

QString fxDecimalText(const FxDecimal& value, const QLocale& locale) {
    FxI128 v = value.mantissa;
    const bool negative = v < 0;
    QString digits;
    // The sign is dropped digit by digit, so the mantissa itself is never negated; the loop runs
    // once even for 0.
    do {
        const int d = int(v % 10);
        digits.prepend(QChar(u'0' + (d < 0 ? -d : d)));
        v /= 10;
    } while (v != 0);
    while (digits.size() <= value.scale) digits.prepend(QLatin1Char('0'));
    // The padding leaves at least one whole digit: 5 at scale 2 becomes 005, split into 0 and 05.
    const QString whole = digits.left(digits.size() - value.scale), fraction = digits.right(value.scale);
    QString grouped;
    const QString sep = locale.groupSeparator();
    for (int i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += sep;
        grouped += whole.at(i);
    }
    QString out = (negative ? locale.negativeSign() : QString()) + grouped;
    if (value.scale > 0) out += locale.decimalPoint() + fraction;
    return out;
}

} // namespace zelvora
