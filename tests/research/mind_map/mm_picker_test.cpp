/*
 * Checks how the year picker reads years from events, folds them by era, filters and selects them,
 * and how a choice is stored and read back. The picker is used as a plain value made by open(), so
 * a typed filter, a submitted text or a toggled era needs no window. _mmApply() writes the choice
 * to the page's year or era filter, and a later open() given both filters restores it. These
 * filters outlive a test and are therefore cleared before each one.
 */
#include "mm_fixture.h"
#include "services/research/board/research_periods.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/mind_map/mind_map_year_pick.h"

#include <gtest/gtest.h>
#include <limits>

namespace zelvora::test {
namespace {

// One event for each year from `from` on: mmYears(1840, 61) covers 1840 to 1900. A count of zero
// gives an empty list.
RsEventList mmYears(int from, int count) {
    RsEventList out;
    for (int y = from; y < from + count; ++y) out.append(mmEvent(QStringLiteral("y%1").arg(y), QStringLiteral("t"), {}, {}, QString::number(y)));
    return out;
}

// Clears the stored year, era and subject before each test, since a choice left by another test
// would otherwise still be set.
class MmPicker : public ::testing::Test {
  protected:
    void SetUp() override {
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        TavirResearchPageState::rsMvMindYear().reset();
        TavirResearchPageState::rsMvMindEra().reset();
        rsMindSubject() = {};
    }
    const QSet<QString> kinds{QStringLiteral("event")};
};

TEST_F(MmPicker, MoreThanSixtyYearsFoldEveryEraButTheCurrentOne) {
    // The limit is tested from both sides: 61 years fold, exactly 60 do not.
    for (const auto& [count, folded] : {std::pair{61, true}, std::pair{60, false}}) {
        const _MmPick d = _MmPick::open(mmYears(1840, count), kinds, 1850, std::nullopt);
        // With a single era there would be nothing to fold, and both cases would expect 0.
        ASSERT_GT(d.shown.size(), 1);
        EXPECT_EQ(d.current, rsPhaseForYmd(QStringLiteral("1850"), {}, {}));
        EXPECT_EQ(d.collapsed.size(), folded ? d.shown.size() - 1 : 0) << count;
        EXPECT_FALSE(d.collapsed.contains(d.current));
    }
}

TEST_F(MmPicker, ATypedPrefixKeepsItsYearsAndOpensTheirEras) {
    // 200 years are past the folding limit, so the eras found open below are open because of the
    // filter.
    _MmPick d = _MmPick::open(mmYears(1840, 200), kinds, std::nullopt, std::nullopt);
    d.filter = QStringLiteral("19");
    for (const QString& era : d.sections()) {
        EXPECT_TRUE(d.isOpen(era));
        for (int y : d.yearsOf(era)) EXPECT_TRUE(QString::number(y).startsWith(QStringLiteral("19")));
    }
    int n = 0;
    for (const QString& era : d.sections()) n += int(d.yearsOf(era).size());
    // The years run from 1840 to 2039, and 1900 to 1999 are the 100 that start with "19"; the sum
    // also shows that no year is listed under two eras.
    EXPECT_EQ(n, 100);
    EXPECT_FALSE(d.sections().contains(kRsPhases().first())) << "the era before 1844 has no year of 19..";
}

TEST_F(MmPicker, YearTextsThatAreNoPlainYearAreNotOffered) {
    RsEventList evs;
    for (const QString& y : {QStringLiteral("１９４４"), QStringLiteral(" 1844 "), QStringLiteral("1844.5"), QString(30, QLatin1Char('9')),
                             QStringLiteral("abc"), QString()})
        evs.append(mmEvent(QStringLiteral("x") + y, QStringLiteral("t"), {}, {}, y));
    const _MmPick d = _MmPick::open(evs, kinds, std::nullopt, std::nullopt);
    // Of the six texts just " 1844 " counts, after trimming. Full-width digits, a fraction, thirty
    // nines, letters and an empty text add no entry at all.
    EXPECT_EQ(d.counts.keys(), QList<int>{1844});
    EXPECT_EQ(d.counts.value(1844), 1);
}

TEST_F(MmPicker, AYearIsAnOptionallySignedRunOfAsciiDigitsWithinAnInt) {
    const std::optional<int> none;
    // The longest text taken here has 12 characters, the sign included: eleven zeros and a 1 pass,
    // one zero more does not, and a plus sign costs one zero. "/" and ":" stand right beside "0"
    // and "9" in ASCII and test the edges of the digit range. Wide and no-break spaces are
    // trimmed, but digits of other scripts are refused.
    const std::pair<QString, std::optional<int>> cases[] = {
        {QStringLiteral("1844"), 1844},
        {QStringLiteral("0"), 0},
        {QStringLiteral("-0"), 0},
        {QStringLiteral("+1844"), 1844},
        {QStringLiteral("-500"), -500},
        {QStringLiteral("0001844"), 1844},
        {QStringLiteral(" \t1844\n "), 1844},
        {QStringLiteral("\u30001844\u00A0"), 1844},
        {QStringLiteral("2147483647"), 2147483647},
        {QStringLiteral("-2147483648"), std::numeric_limits<int>::min()},
        {QStringLiteral("2147483648"), none},
        {QStringLiteral("-2147483649"), none},
        {QStringLiteral("000000000001"), 1},
        {QStringLiteral("0000000000001"), none},
        {QStringLiteral("+00000000001"), 1},
        {QStringLiteral("+000000000001"), none},
        {QString(), none},
        {QStringLiteral("   "), none},
        {QStringLiteral("-"), none},
        {QStringLiteral("+"), none},
        {QStringLiteral("--1"), none},
        {QStringLiteral("+-1"), none},
        {QStringLiteral("1844-"), none},
        {QStringLiteral("18 44"), none},
        {QStringLiteral("- 1844"), none},
        {QStringLiteral("1844.0"), none},
        {QStringLiteral("1e3"), none},
        {QStringLiteral("0x10"), none},
        {QStringLiteral("\uFF11\uFF18\uFF14\uFF14"), none},
        {QStringLiteral("\u0661\u0668\u0664\u0664"), none},
        {QStringLiteral("18\u00B344"), none},
        {QStringLiteral("/"), none},
        {QStringLiteral(":"), none},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(_mmYearOf(text), want) << text.toStdString();
}

TEST_F(MmPicker, YearsFarFromTheUsualOnesAreCountedAndSortedWithThem) {
    RsEventList evs;
    // Years are given out of order and two of them twice; the ids come from the list's size, so
    // events of the same year still differ.
    for (const QString& y : {QStringLiteral("100000"), QStringLiteral("1844"), QStringLiteral("-3"), QStringLiteral("0"),
                             QStringLiteral("1844"), QStringLiteral("-2147483648"), QStringLiteral("100000"), QStringLiteral("4095"),
                             QStringLiteral("4096"), QStringLiteral("-1")})
        evs.append(mmEvent(QStringLiteral("x%1").arg(evs.size()), QStringLiteral("t"), {}, {}, y));
    const _MmPick d = _MmPick::open(evs, kinds, std::nullopt, std::nullopt);
    // Sorted as numbers and not as text, with negative years first and the smallest int among
    // them.
    EXPECT_EQ(d.counts.keys(), (QList<int>{std::numeric_limits<int>::min(), -3, -1, 0, 1844, 4095, 4096, 100000}));
    EXPECT_EQ(d.counts.values(), (QList<int>{1, 1, 1, 1, 2, 1, 1, 2}));
}

TEST_F(MmPicker, LabelsOfFiveAndFourYearsAndOneYearInMultiSelect) {
    // The count names all the years, but just the four lowest are listed, in ascending order; the
    // dots appear from the fifth on.
    EXPECT_EQ(_mmSetLabel({1900, 1844, 1850, 1863, 1870}), QStringLiteral("5 selected years (1844·1850·1863·1870…)"));
    EXPECT_EQ(_mmSetLabel({1863, 1844, 1850, 1870}), QStringLiteral("4 selected years (1844·1850·1863·1870)"));
    // A list of one year is stored as a plain year, with no era set.
    _mmApply(QVariant(QVariantList{1863}));
    EXPECT_EQ(TavirResearchPageState::rsMvMindYear(), 1863);
    EXPECT_FALSE(TavirResearchPageState::rsMvMindEra());
    // Several years go into the era filter as a label, and the year filter is emptied, so one of
    // the two is set at a time.
    _mmApply(QVariant(QVariantList{1850, 1844, 1863}));
    EXPECT_FALSE(TavirResearchPageState::rsMvMindYear());
    ASSERT_TRUE(TavirResearchPageState::rsMvMindEra());
    // The label leads back to its set of years; a label that was not made this way gives none.
    EXPECT_EQ(rsMmYearsFor(TavirResearchPageState::rsMvMindEra()), (QSet<int>{1844, 1850, 1863}));
    EXPECT_FALSE(rsMmYearsFor(QStringLiteral("another label")));
    // Reopening selects the same years again.
    const _MmPick d = _MmPick::open(mmYears(1840, 30), kinds, TavirResearchPageState::rsMvMindYear(),
                                    TavirResearchPageState::rsMvMindEra());
    EXPECT_EQ(d.selection, (QSet<int>{1844, 1850, 1863}));
    _mmApply(std::nullopt);
    EXPECT_TRUE(TavirResearchPageState::rsMvMindEra()) << "a dismissed picker changes nothing";
}

TEST_F(MmPicker, SubmittingAYearClosesWithItOrTogglesItAndAYearWithoutEventsDoesNothing) {
    _MmPick d = _MmPick::open(mmYears(1840, 10), kinds, std::nullopt, std::nullopt);
    // Without multi-select the result is the year to close with, and an empty result keeps the
    // picker open. 1999 lies outside 1840 to 1849 and so gives nothing.
    EXPECT_EQ(d.submit(QStringLiteral(" 1844 "), false), 1844);
    EXPECT_FALSE(d.submit(QStringLiteral("1999"), false));
    // With multi-select the year is toggled in the selection and nothing is returned, so a second
    // submit takes it out again.
    EXPECT_FALSE(d.submit(QStringLiteral("1844"), true));
    EXPECT_EQ(d.selection, QSet<int>{1844});
    d.submit(QStringLiteral("1844"), true);
    EXPECT_TRUE(d.selection.isEmpty());
    const QString era = d.sections().first();
    d.toggleEra(era);
    // The check has three states: 0 for no year of the era selected, 1 for some and 2 for all.
    EXPECT_EQ(d.eraCheck(era), 2);
    // The era needs at least two years here, or taking one out would leave 0 and not the mixed
    // state.
    d.selection.remove(d.yearsOf(era).first());
    EXPECT_EQ(d.eraCheck(era), 1);
    d.toggleEra(era);
    EXPECT_EQ(d.eraCheck(era), 2) << "a mixed era fills up";
    d.toggleEra(era);
    EXPECT_EQ(d.eraCheck(era), 0);
}

} // namespace
} // namespace zelvora::test
