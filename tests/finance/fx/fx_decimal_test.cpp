/*
 * Checks the decimal arithmetic behind currency conversion: reading a text into a mantissa and a
 * scale, converting between two rates, and writing the result for a locale. A value is mantissa /
 * 10^scale, so 140050 at scale 2 is 1400.50. The tests walk tables of independent rows, and the
 * conversion rows build their inputs with the same parser the first test checks.
 */
#include "services/finance/fx_decimal.h"
#include "services/finance/fx_service.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

FxDecimal fxD(const char* text) {
    // value() throws on a refused text, so a mistyped table entry fails the test instead of
    // passing as some number.
    return fxParseDecimal(QString::fromLatin1(text)).value();
}

TEST(FxDecimalParse, ReadsDecimalTextsAndRefusesTheRest) {
    const struct {
        const char* text;
        // An empty optional means the text must be refused. Leading zeros do not count toward the
        // digit limit: the row that starts with three of them has 30 significant digits and is
        // read, while 31 are refused.
        std::optional<FxDecimal> want;
    } cases[] = {
        {"1400", FxDecimal{1400, 0}},
        {"1,400.50", FxDecimal{140050, 2}},
        {" 0.92 ", FxDecimal{92, 2}},
        {".5", FxDecimal{5, 1}},
        {"7.", FxDecimal{7, 0}},
        {"-3.25", FxDecimal{-325, 2}},
        {"000123456789012345678901234567890", FxDecimal{(__int128(123456789012345678LL) * 1000000000000LL) + 901234567890LL, 0}},
        {"1234567890123456789012345678901", std::nullopt}, // 31 significant digits
        {"", std::nullopt},
        {",,,", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {"12a", std::nullopt},
        {"1e5", std::nullopt},
        {"--1", std::nullopt},
        {"+1", std::nullopt},
        {"１２", std::nullopt}, // full-width digits
        {"inf", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(fxParseDecimal(QString::fromUtf8(c.text)), c.want) << c.text;
}

TEST(FxDecimalConvert, DividesThenMultipliesExactlyAndRoundsOnceHalfToEven) {
    // The result is amount / from × to, rounded at the end: 100 / 1400 × 1 is 0.07142…, which
    // gives 7 at two digits and 714 at four. A from rate of zero or below has no result.
    const struct {
        const char* amount;
        const char* from;
        const char* to;
        int digits;
        std::optional<FxDecimal> want;
    } cases[] = {
        {"1", "1", "1400", 0, FxDecimal{1400, 0}},
        {"100", "1400", "1", 2, FxDecimal{7, 2}},               // 0.0714285…
        {"100", "1400", "1", 4, FxDecimal{714, 4}},
        {"1", "3", "3", 2, FxDecimal{100, 2}},                  // exact: no 0.99 from a third
        {"0.1", "1", "3", 1, FxDecimal{3, 1}},                  // 0.1 × 3 is 0.3, not 0.30000000000000004
        {"2.5", "1", "1", 0, FxDecimal{2, 0}},                  // half to even, down
        {"3.5", "1", "1", 0, FxDecimal{4, 0}},                  // half to even, up
        {"-2.5", "1", "1", 0, FxDecimal{-2, 0}},
        {"-2.51", "1", "1", 0, FxDecimal{-3, 0}},
        {"0.125", "1", "1", 2, FxDecimal{12, 2}},
        {"0.135", "1", "1", 2, FxDecimal{14, 2}},
        {"12345678901234567.89", "1", "1", 2, FxDecimal{(__int128(123456789012345678LL) * 10) + 9, 2}},
        {"1", "0", "1", 2, std::nullopt},
        {"1", "-2", "1", 2, std::nullopt},
        {"999999999999999999999999999999", "0.000000000000000000000000000001", "999999999999999999999999999999", 2,
         std::nullopt}, // beyond 128 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(fxConvert(fxD(c.amount), fxD(c.from), fxD(c.to), c.digits), c.want) << c.amount << " " << c.from << " " << c.to;
    // The currency's own digits: yen and won carry none, the dinar three.
    EXPECT_EQ(fxConvert(fxD("10"), fxD("1"), fxD("149.555"), fxDigits(QStringLiteral("JPY")))->scale, 0);
    // 10 × 0.3071 is 3.071, which three digits hold whole; two would leave 307.
    EXPECT_EQ(fxConvert(fxD("10"), fxD("1"), fxD("0.3071"), fxDigits(QStringLiteral("KWD")))->mantissa, 3071);
}

TEST(FxDecimalText, ShowsExactlyTheScaleGroupedInTheLocale) {
    const struct {
        FxDecimal value;
        QLocale::Language language;
        QString want;
    } cases[] = {
        {{123456789, 2}, QLocale::English, QStringLiteral("1,234,567.89")},
        {{5, 3}, QLocale::English, QStringLiteral("0.005")},
        {{-100000, 0}, QLocale::English, QStringLiteral("-100,000")},
        {{0, 2}, QLocale::English, QStringLiteral("0.00")},
        {{123456789, 2}, QLocale::German, QStringLiteral("1.234.567,89")},
        {{1400, 0}, QLocale::Korean, QStringLiteral("1,400")},
    };
    // The locale is passed in, so these texts do not depend on the default one.
    for (const auto& c : cases) EXPECT_EQ(fxDecimalText(c.value, QLocale(c.language)), c.want) << c.want.toStdString();
}

} // namespace
} // namespace zelvora::test
