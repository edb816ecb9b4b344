/*
 * Checks the text folding, the work lookup and the link building that the replay mesh rests on.
 * Folded titles yield a work key, and dots whose titles share a key are joined by work links. The
 * mesh comes back as one flat list of integers, three to a link, which a helper turns into
 * comparable records. Expected links name dots by their place in the input list, so the order in
 * which a test adds its dots is part of what it checks.
 */
#include "replay_fixture.h"
#include "ui/research/replay/replay_mesh.h"

#include <QSet>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

TEST(BbFold, LowerCasesAndMakesAccentsPlain) {
    struct Row {
        const char16_t* in;
        const char16_t* want;
    };
    // The Hangul row matters because Unicode decomposition, a common way to strip accents, also
    // splits Korean syllables into single letters; they must come back whole.
    const Row rows[] = {
        {u"Kitáb-i-Íqán", u"kitab-i-iqan"},
        {u"ÀÉÎÕÜ çñ", u"aeiou cn"},
        {u"‘Abdu’l", u"'abdu'l"},
        {u"확신의 서", u"확신의 서"},
        // A character outside the basic plane stays whole.
        {u"a😀É", u"a😀e"},
        {u"", u""},
    };
    for (const Row& r : rows) EXPECT_EQ(_bbFold(QString::fromUtf16(r.in)), QString::fromUtf16(r.want));
}

// Either title can supply the alias, and case and accents don't count: "Kitáb-i-Íqán" gives "iqan"
// and "HIDDEN" gives "hidden".
TEST(BbWorkKey, TheFirstRowWithAnAliasInTheTitlesDecides) {
    struct Row {
        const char16_t* title;
        const char16_t* en;
        const char* want;
    };
    const Row rows[] = {
        {u"x", u"Kitáb-i-Íqán", "iqan"},
        {u"숨겨진 말씀 계시", u"", "hidden"},
        {u"x", u"The HIDDEN Words", "hidden"},
        {u"일곱 계곡", u"", "valleys"},
        // Both rows occur: the earlier row of the table wins.
        {u"x", u"Aqdas and Gleanings", "gleanings"},
        {u"x", u"Tablets of Solvard", "tablets"},
        {u"x", u"A letter", nullptr},
        {u"", u"", nullptr},
    };
    for (const Row& r : rows) {
        ResearchEvent e(QStringLiteral("id"), QString(), kRpWrit);
        e.title = QString::fromUtf16(r.title);
        e.setTitleEn(QString::fromUtf16(r.en));
        const auto key = _bbWorkKey(e);
        // The fallback text makes a missing key fail as a plain mismatch, without reading an empty
        // optional.
        if (r.want) EXPECT_EQ(key.value_or(QStringLiteral("none")), QString::fromLatin1(r.want)) << QString::fromUtf16(r.en).toStdString();
        else EXPECT_FALSE(key.has_value()) << QString::fromUtf16(r.en).toStdString();
    }
}

// Arabic glyph dots (latin -1) and Latin ones, with English titles.
_BbDot rpDot(const QString& id, bool latin, const QString& titleEn = QString()) {
    _BbDot d;
    d.event = rpEv(id, latin ? kRpDannor : kRpWrit, 1900, titleEn);
    d.arabic = 3;
    // A Latin dot keeps its Arabic glyph as well, so only a latin value of 0 or more tells the two
    // sorts apart.
    d.latin = latin ? 5 : -1;
    return d;
}

// Kinds: 0 same work, 1 spread, 2 hashed cross link, 3 Arabic chain, 4 Latin chain. In kinds 0 to
// 2, i is the Arabic dot and j the Latin one.
struct RpLink {
    int i, j, kind;
    friend bool operator==(const RpLink&, const RpLink&) = default;
};
std::vector<RpLink> rpLinks(const std::vector<qint32>& m) {
    std::vector<RpLink> out;
    for (size_t n = 0; n + 2 < m.size(); n += 3) out.push_back({m[n], m[n + 1], m[n + 2]});
    return out;
}

TEST(BbMesh, FewerThanTwoGlyphDotsGiveNothingAndTwoArabicDotsOneChainLink) {
    _BbDot plain;
    plain.event = rpEv(QStringLiteral("p"), kRpLife, 1900);
    EXPECT_TRUE(_bbMesh({}).empty());
    EXPECT_TRUE(_bbMesh({rpDot(QStringLiteral("a"), false)}).empty());
    EXPECT_TRUE(_bbMesh({plain, rpDot(QStringLiteral("a"), false), plain}).empty());
    const auto two = rpLinks(_bbMesh({plain, rpDot(QStringLiteral("a"), false), rpDot(QStringLiteral("b"), false)}));
    ASSERT_EQ(two.size(), 1u);
    // The plain dot gets no link but still takes up index 0, so the two glyph dots are 1 and 2.
    EXPECT_EQ(two[0], (RpLink{1, 2, 3}));
}

TEST(BbMesh, ALatinDotGetsWorkLinksToTheFirstFourArabicDotsOfItsWork) {
    BbDots dots;
    for (int i = 0; i < 5; ++i) dots.push_back(rpDot(QStringLiteral("w%1").arg(i), false, QStringLiteral("Kitáb-i-Íqán")));
    dots.push_back(rpDot(QStringLiteral("other"), false, QStringLiteral("Gleanings")));
    dots.push_back(rpDot(QStringLiteral("L"), true, QStringLiteral("On the Iqan")));
    const auto m = rpLinks(_bbMesh(dots));
    // Stops the test here if links are missing, since the loop below indexes the first four.
    ASSERT_GE(m.size(), 4u);
    for (int a = 0; a < 4; ++a) EXPECT_EQ(m[size_t(a)], (RpLink{a, 6, 0})) << a;
    for (const RpLink& l : m) EXPECT_FALSE(l.kind == 0 && l.i == 4) << "the fifth of the work";
    // The spread places the single Latin dot on the middle of the six Arabic ones: 2.5 rounds away
    // from zero to 3, then tries 4, 2 and 5; 3 and 2 already hold work links.
    std::vector<RpLink> spread;
    for (const RpLink& l : m)
        if (l.kind == 1) spread.push_back(l);
    EXPECT_EQ(spread, (std::vector<RpLink>{{4, 6, 1}, {5, 6, 1}}));
}

TEST(BbMesh, NoPairTwiceAndTheChainsAndCrossLinksFollowTheirRules) {
    BbDots dots;
    for (int i = 0; i < 30; ++i) dots.push_back(rpDot(QStringLiteral("ar%1").arg(i), false, QStringLiteral("Aqdas")));
    for (int i = 0; i < 12; ++i) dots.push_back(rpDot(QStringLiteral("la%1").arg(i), true, QStringLiteral("Aqdas notes")));
    const auto m = rpLinks(_bbMesh(dots));
    QSet<QPair<int, int>> pairs;
    int chainA = 0, chainB = 0, cross = 0;
    for (const RpLink& l : m) {
        // Ordering the ends makes i-j and j-i the same pair, so a link repeated in reverse is
        // caught too.
        const QPair<int, int> key(std::min(l.i, l.j), std::max(l.i, l.j));
        EXPECT_FALSE(pairs.contains(key)) << l.i << "-" << l.j;
        pairs.insert(key);
        EXPECT_NE(l.i, l.j);
        if (l.kind == 3) {
            ++chainA;
            EXPECT_LT(l.i, 30);
            EXPECT_LT(l.j, 30);
            // A link five apart depends on the hash of its earlier dot alone.
            EXPECT_TRUE(l.j - l.i == 1 || l.j - l.i == 2 || (l.j - l.i == 5 && _hash01(dots[size_t(l.i)].event->id, 83) < 0.3));
        }
        if (l.kind == 4) ++chainB;
        if (l.kind == 2) {
            ++cross;
            const QString& id = dots[size_t(l.j)].event->id;
            EXPECT_LT(_hash01(id, 89), 0.5);
            // The hash scales to an Arabic index: 0.42 gives 12.6, so dot 12. The clamp keeps a
            // hash of 1 at 29.
            EXPECT_EQ(l.i, std::clamp(int(std::floor(_hash01(id, 97) * 30)), 0, 29));
        }
    }
    // Every Latin dot has its four work links first, in order of making.
    for (int b = 0; b < 12; ++b)
        for (int a = 0; a < 4; ++a) EXPECT_EQ(m[size_t(b * 4 + a)], (RpLink{a, 30 + b, 0}));
    // 29 + 28 neighbour links, plus the hashed ones five apart.
    int five = 0;
    // Only dots 0 to 24 have a partner five places on.
    for (int j = 0; j + 5 < 30; ++j) five += _hash01(dots[size_t(j)].event->id, 83) < 0.3;
    EXPECT_EQ(chainA, 29 + 28 + five);
    EXPECT_GT(chainB, 0);
    // Cross links made by a work link are not made again: fewer than the hashes chose.
    int chosen = 0;
    for (int b = 0; b < 12; ++b) chosen += _hash01(dots[size_t(30 + b)].event->id, 89) < 0.5;
    // A chosen dot whose target is among Arabic dots 0 to 3 already has that pair as a work link.
    EXPECT_LE(cross, chosen);
}

TEST(BbMesh, StopsAtFifteenHundredLinks) {
    BbDots dots;
    // Every third dot is Latin, 400 in all; at four work links each they would make 1600, so work
    // links alone pass the limit.
    for (int i = 0; i < 1200; ++i) dots.push_back(rpDot(QStringLiteral("m%1").arg(i), i % 3 == 0, QStringLiteral("Aqdas")));
    const auto m = _bbMesh(dots);
    EXPECT_EQ(m.size(), size_t(1500 * 3));
}

} // namespace
} // namespace zelvora::test
