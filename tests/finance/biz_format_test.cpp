/*
 * Runs the finance text helpers against tables of inputs and exact expected strings or numbers:
 * figures, percentages, typed amounts, clamped sums and translated labels. Each test builds a
 * local array and walks it in one loop, so a new case is one more row. The fixture fixes the
 * default locale before the shared set-up, since grouping and decimal signs depend on it. The
 * label test also needs the store, because the label of a user-made fund account is looked up by
 * its id.
 */
#include "finance/biz_store_fixture.h"

#include "services/finance/biz_format.h"
#include "services/finance/biz_sum.h"

#include <QLocale>
#include <limits>

namespace zelvora::test {
namespace {

constexpr qint64 kBizMax = std::numeric_limits<qint64>::max();
// Its magnitude, 9,223,372,036,854,775,808, is one more than a qint64 can hold, so it cannot be
// negated in that type. The money and change tables both include it.
constexpr qint64 kBizMin = std::numeric_limits<qint64>::min();

class BizFormat : public BizStoreFixture {
  protected:
    void SetUp() override {
        // The number format is made on its first use, in the locale of that moment.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        BizStoreFixture::SetUp();
    }
};

TEST_F(BizFormat, NumbersAndMoney) {
    // The minus signs differ on purpose of the comparison: bizNum gives the ASCII hyphen, while
    // bizMoney gives U+2212 and puts it before the currency code. Decimals are cut to three
    // places, so 1234.5678 reads 1,234.568, and the code is printed in the case it was given.
    const struct {
        QString got, want;
    } cases[] = {
        {bizNum(qint64(1234567)), QStringLiteral("1,234,567")},
        {bizNum(qint64(-1234)), QStringLiteral("-1,234")},
        {bizNum(qint64(0)), QStringLiteral("0")},
        {bizNum(1.5), QStringLiteral("1.5")},
        {bizNum(2.0), QStringLiteral("2")},
        {bizNum(1234.5678), QStringLiteral("1,234.568")},
        {bizMoney(-1500, QStringLiteral("USD")), QStringLiteral("−USD 1,500")},
        {bizMoney(0, QStringLiteral("KRW")), QStringLiteral("KRW 0")},
        {bizMoney(-1, QStringLiteral("USD")), QStringLiteral("−USD 1")},
        {bizMoney(kBizMin, QStringLiteral("USD")), QStringLiteral("−USD 9,223,372,036,854,775,808")},
        {bizMoney(kBizMax, QStringLiteral("eur")), QStringLiteral("eur 9,223,372,036,854,775,807")},
        {bizDate(QDate(2025, 3, 5)), QStringLiteral("2025-03-05")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(BizFormat, SharesAndChanges) {
    // A zero base has no percentage and gives a dash. A change is divided by the size of the base
    // without its sign: from -100 to -50 is +50 over 100, hence +50.0%. In the last row the
    // difference is 2^64 - 1, too large for qint64, and over 2^63 it rounds to +200.0%.
    const struct {
        QString got, want;
    } cases[] = {
        {bizPct(1, 3), QStringLiteral("33.3%")},
        {bizPct(-5, 10), QStringLiteral("-50.0%")},
        {bizPct(0, 5), QStringLiteral("0.0%")},
        {bizPct(5, 0), QStringLiteral("—")},
        {bizDelta(150, 100), QStringLiteral("+50.0%")},
        {bizDelta(50, 100), QStringLiteral("−50.0%")},
        {bizDelta(-50, -100), QStringLiteral("+50.0%")},
        {bizDelta(100, 100), QStringLiteral("+0.0%")},
        {bizDelta(5, 10), QStringLiteral("−50.0%")},
        {bizDelta(5, 0), QStringLiteral("—")},
        {bizDelta(kBizMax, kBizMin), QStringLiteral("+200.0%")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(BizFormat, CompactFigures) {
    // One decimal is shown while the scaled figure is below 10, none from there on. Unit and
    // decimals are chosen before rounding: 9999 is 9.999 thousand and becomes 10.0K, and 999999
    // stays in thousands as 1000K. The sign is dropped.
    const struct {
        double x;
        const char* want;
    } cases[] = {{1500, "1.5K"}, {25000, "25K"},   {9999, "10.0K"},  {999999, "1000K"}, {999, "999"},
                 {-2500, "2.5K"}, {0, "0"},        {1e9, "1.0B"},    {3.2e6, "3.2M"},   {12.6e9, "13B"},
                 {999.4, "999"},  {-0.4, "0"},     {1000, "1.0K"}};
    for (const auto& c : cases) EXPECT_EQ(bizCompact(c.x), QString::fromLatin1(c.want)) << c.x;
}

TEST_F(BizFormat, TypedAmountsReadAsWholeNumbers) {
    // Commas and outer spaces are ignored; what is left must be a whole number within qint64, or
    // the result is 0. A caller therefore cannot tell a typed 0 from text that was refused.
    const struct {
        const char* text;
        qint64 want;
    } cases[] = {{"1,234", 1234},          {" 12 ", 12}, {"12a", 0}, {"", 0}, {"-5", -5}, {"1.5", 0},
                 {"9,223,372,036,854,775,807", kBizMax}, {"9223372036854775808", 0}, {",,,", 0}};
    for (const auto& c : cases) EXPECT_EQ(bizInt(QString::fromLatin1(c.text)), c.want) << c.text;
}

TEST_F(BizFormat, SumsStopAtTheLimitsInsteadOfWrapping) {
    // A sum past either end stays at that end, and an empty list gives 0. The two extremes
    // together are within range and give exactly -1.
    const struct {
        QList<qint64> amounts;
        qint64 want;
    } cases[] = {{{5, -3}, 2}, {{kBizMax, 1}, kBizMax}, {{kBizMin, -5}, kBizMin}, {{kBizMax, kBizMax}, kBizMax},
                 {{}, 0},      {{kBizMin, kBizMax}, -1}};
    for (const auto& c : cases) EXPECT_EQ(bizSum(c.amounts), c.want);
}

TEST_F(BizFormat, LabelsInBothLanguages) {
    const QString visa = store().addFundAccount(QStringLiteral("Visa"), QStringLiteral("card"));
    const QString odd = store().addFundAccount(QStringLiteral("Jar"), QStringLiteral("jar"));
    // These helpers return a function instead of a text, because the label has to be worked out
    // after the case's language is set. Called while the table is built, every label would be in
    // one language.
    const auto cat = [](const char* id) { return [id] { return finCatLabel(QString::fromLatin1(id)); }; };
    const auto type = [](const char* t) { return [t] { return finAcctTypeLabel(QString::fromLatin1(t)); }; };
    const auto acct = [](const QString& id) { return [id] { return finAcctLabel(id); }; };
    const struct {
        const char* lang;
        std::function<QString()> label;
        QString want;
    } cases[] = {
        {"en", cat("fundraising"), QStringLiteral("Fundraising")},
        {"en", cat("Book sales"), QStringLiteral("Book sales")},
        {"en", cat("__add_cat__"), QStringLiteral("+ Add category")},
        {"en", type("cash"), QStringLiteral("Cash")},
        {"en", type("jar"), QStringLiteral("jar")},
        {"en", acct(QString()), QStringLiteral("No fund account")},
        {"en", acct(QStringLiteral("bank")), QStringLiteral("Bank account")},
        {"en", acct(QStringLiteral("__add_acct__")), QStringLiteral("+ Add fund account")},
        {"en", acct(QStringLiteral("facc-gone")), QStringLiteral("facc-gone")},
        {"en", acct(visa), QStringLiteral("Visa · Card")},
        {"en", acct(odd), QStringLiteral("Jar · jar")},
        {"ko", cat("huququllah"), QStringLiteral("후꾸꿀라")},
        {"ko", cat("__add_cat__"), QStringLiteral("+ 분류 추가")},
        {"ko", acct(QStringLiteral("card")), QStringLiteral("카드")},
        {"ko", acct(visa), QStringLiteral("Visa · 카드")},
        {"ko", acct(QString()), QStringLiteral("자금 계정 없음")},
    };
    for (const auto& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        EXPECT_EQ(c.label(), c.want) << c.lang;
    }
}

} // namespace
} // namespace zelvora::test
