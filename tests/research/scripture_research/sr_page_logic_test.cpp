#include "services/research/grid/sr_page_data.h"
#include "ui/research/scripture/sr_columns.h"
#include "ui/research/scripture/sr_text.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

SrCell card(const QString& ch, qint64 pos, const QString& uid = {}) {
    SrCell c;
    c.ch = ch;
    c.pos = pos;
    c.paraUid = uid.isEmpty() ? ch + QLatin1Char('#') + QString::number(pos) : uid;
    return c;
}

QStringList chsOf(const QList<SrCell>& cells) {
    QStringList out;
    for (const SrCell& c : cells) out << c.ch;
    return out;
}

// The rule written out: pad every digit run to 5 and compare the texts.
QString padded(const QString& s) {
    static const QRegularExpression runs(QStringLiteral("[0-9]+"));
    QString out;
    qsizetype last = 0;
    for (auto it = runs.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        out += s.mid(last, m.capturedStart() - last);
        out += m.captured().rightJustified(5, QLatin1Char('0'));
        last = m.capturedEnd();
    }
    return out + s.mid(last);
}

} // namespace

TEST(SrCardOrder, ChaptersWithoutLibraryOrderGoByGroupThenNaturalCode) {
    QList<SrCell> cells{card("app_1", 1), card("intro", 1), card("ch_10", 1), card("apndx_a", 1), card("ch_2", 1)};
    srSortCards(cells, {});
    EXPECT_EQ(chsOf(cells), (QStringList{"ch_2", "ch_10", "intro", "apndx_a", "app_1"}));
}

TEST(SrCardOrder, LibraryOrderFirstThenPosition) {
    struct Case {
        const char* name;
        QHash<QString, qint64> order;
        QList<SrCell> cells;
        QStringList uids;
    };
    const QList<Case> cases{
        {"equal orders sort by pos whatever the codes", {{"zz", 3}, {"aa", 3}},
         {card("aa", 5, "a5"), card("zz", 1, "z1"), card("aa", 2, "a2")}, {"z1", "a2", "a5"}},
        {"smaller order first", {{"b", 1}, {"a", 2}}, {card("a", 1, "a1"), card("b", 9, "b9")}, {"b9", "a1"}},
        {"one side without order falls back to groups", {{"ch_9", 0}},
         {card("intro", 1, "i"), card("ch_9", 5, "c")}, {"c", "i"}},
        {"same natural code by pos", {}, {card("ch_01", 3, "x3"), card("ch_1", 1, "x1")}, {"x1", "x3"}},
    };
    for (const Case& c : cases) {
        QList<SrCell> cells = c.cells;
        srSortCards(cells, c.order);
        QStringList uids;
        for (const SrCell& s : cells) uids << s.paraUid;
        EXPECT_EQ(uids, c.uids) << c.name;
    }
}

TEST(SrCardOrder, NaturalCompareMatchesThePaddedTexts) {
    QRandomGenerator rng(7);
    const QString alphabet = QStringLiteral("0123456789a_.-Z");
    QStringList codes;
    for (int i = 0; i < 400; ++i) {
        QString s;
        const int len = int(rng.bounded(12));
        for (int k = 0; k < len; ++k) s += alphabet.at(int(rng.bounded(alphabet.size())));
        codes << s;
    }
    codes << "" << "0" << "00000" << "000000" << "123456" << "12345" << "1a" << "00001a";
    for (const QString& a : codes)
        for (const QString& b : codes.mid(0, 60)) {
            const int want = padded(a) < padded(b) ? -1 : padded(a) == padded(b) ? 0 : 1;
            ASSERT_EQ(srNaturalCompare(a, b), want) << a.toStdString() << " vs " << b.toStdString();
        }
}

TEST(SrCardOrder, HugeDigitRunsCompareInPlace) {
    const QString big = QStringLiteral("ch_") + QString(2'000'000, QLatin1Char('9'));
    const QString bigger = QStringLiteral("ch_1") + QString(2'000'000, QLatin1Char('0'));
    EXPECT_EQ(srNaturalCompare(QStringLiteral("ch_2"), big), -1);
    // Code units of the texts as they stand: the longer run is not read as the larger value.
    EXPECT_EQ(srNaturalCompare(bigger, big), padded(QStringLiteral("ch_10")) < padded(QStringLiteral("ch_99")) ? -1 : 1);
    EXPECT_EQ(srNaturalCompare(big, big), 0);
}

TEST(SrCardOrder, MixedOrderedAndUnorderedChaptersNeverLoseACard) {
    QRandomGenerator rng(11);
    QList<SrCell> cells;
    QHash<QString, qint64> order;
    for (int i = 0; i < 3000; ++i) {
        const QString ch = QStringLiteral("c%1").arg(rng.bounded(60));
        if (rng.bounded(2) == 0) order.insert(ch, rng.bounded(5));
        cells << card(rng.bounded(3) == 0 ? QStringLiteral("ch_") + ch : ch, rng.bounded(10), QString::number(i));
    }
    QList<SrCell> sorted = cells;
    srSortCards(sorted, order);
    QStringList a, b;
    for (const SrCell& c : cells) a << c.paraUid;
    for (const SrCell& c : sorted) b << c.paraUid;
    a.sort();
    b.sort();
    EXPECT_EQ(a, b);
}

TEST(SrOfferedBooks, LibraryUidsFilterTheBooks) {
    const QList<SrBook> books{{"b1", "", "One", "", ""}, {"b2", "", "Two", "", ""}};
    EXPECT_EQ(srOfferedBooks(books, std::nullopt), books) << "a failed query offers all";
    EXPECT_EQ(srOfferedBooks(books, QSet<QString>{}), books) << "no library uids offers all";
    EXPECT_EQ(srOfferedBooks(books, QSet<QString>{"b2", "x"}), (QList<SrBook>{books[1]}));
    EXPECT_TRUE(srOfferedBooks(books, QSet<QString>{"x"}).isEmpty());
}

TEST(SrColumns, FitShrinksByOneFactorButByHalfAtMostAndNoColumnUnderItsFloor) {
    SrColLayout l;
    const double total = l.wAll();
    EXPECT_EQ(total, 4528 - 460) << "the verification column starts hidden";
    struct Case {
        const char* name;
        bool fitWin;
        double avail;
        double scale;
    };
    for (const Case& c : {Case{"narrow", true, total / 2, 0.5}, Case{"wide", true, total * 2, 1.0},
                          Case{"fit off", false, total / 2, 1.0}, Case{"three quarters", true, total * 0.75, 0.75},
                          Case{"a window of 1400: half at most", true, 1100, 0.5}}) {
        l.fitWin = c.fitWin;
        l.fit(c.avail);
        for (int i = 0; i < kSrCols; ++i) {
            const double own = kSrColDefaultW[i];
            EXPECT_EQ(l.wFit[i], i == 14 ? 0.0 : std::max(own * c.scale, std::min(own, 160.0))) << c.name << " col " << i;
        }
    }
    l.fitWin = true;
    l.fit(400);
    EXPECT_EQ(l.wFit[0], 78) << "a column narrower than the floor keeps its own width";
    EXPECT_EQ(l.wFit[1], 260);
    EXPECT_EQ(l.wFit[4], 150) << "150 × 0.5 is under the floor: its own width";
    double sum = 0;
    for (double w : l.wFit) sum += w;
    EXPECT_GT(sum, 400) << "the grid then scrolls sideways";
    // A column the user made narrow stays as narrow as that.
    l.w[3] = 60;
    l.fit(400);
    EXPECT_EQ(l.wFit[3], 60);
}

TEST(SrColumns, ResizeFollowsThePointerAndStaysInBounds) {
    SrColLayout l;
    l.fit(l.wAll() / 2);
    l.resize(1, 10);
    EXPECT_DOUBLE_EQ(l.w[1], 540) << "at half scale the stored width moves twice the pointer";
    l.resize(1, -5000);
    EXPECT_EQ(l.w[1], 56);
    l.resize(1, 1e6);
    EXPECT_EQ(l.w[1], 1600);
    l.wFit[3] = 0;
    l.resize(3, 7);
    EXPECT_EQ(l.w[3], 197) << "no effective width: factor 1";
    l.resetWidth(1);
    EXPECT_EQ(l.w[1], 520);
    EXPECT_EQ(l.w[3], 197) << "a reset touches that column only";
}

TEST(SrColumns, MoveColLandsInFrontOfTheTarget) {
    auto ordered = [] {
        SrColLayout l;
        for (int i = 0; i < kSrCols; ++i) l.order[i] = i;
        return l;
    };
    SrColLayout l = ordered();
    l.moveCol(3, 7);
    EXPECT_EQ(l.order.mid(0, 8), (QList<int>{0, 1, 2, 4, 5, 6, 3, 7}));
    l = ordered();
    l.moveCol(7, 3);
    EXPECT_EQ(l.order.mid(0, 6), (QList<int>{0, 1, 2, 7, 3, 4}));
    l = ordered();
    l.moveCol(2, 99);
    EXPECT_EQ(l.order.last(), 2);
    EXPECT_EQ(l.order.size(), kSrCols);
}

TEST(SrColumns, StoredWidthsMigrateOrAreRefused) {
    auto list = [](int n, double v = 100) {
        QStringList p;
        for (int i = 0; i < n; ++i) p << QString::number(v);
        return QLatin1Char('[') + p.join(QLatin1Char(',')) + QLatin1Char(']');
    };
    const auto eleven = srParseWidths(list(11));
    ASSERT_TRUE(eleven);
    EXPECT_EQ(eleven->mid(11), (QList<double>{380, 280, 560, 460}));
    EXPECT_EQ(srParseWidths(list(14))->last(), 460);
    EXPECT_EQ(srParseWidths(list(15))->first(), 100);
    for (const QString& bad : {list(10), list(16), QString("[1,2,\"x\",4,5,6,7,8,9,10,11,12,13,14,15]"), QString("{}"),
                               QString("not json"), QString(""), QString("[1e999,2,3,4,5,6,7,8,9,10,11,12,13,14,15]"),
                               QString("[null,2,3,4,5,6,7,8,9,10,11,12,13,14,15]")})
        EXPECT_FALSE(srParseWidths(bad)) << bad.toStdString();
    EXPECT_EQ(srWidthsJson({78, 0.5}), QStringLiteral("[78.0,0.5]"));
}

TEST(SrColumns, StoredOrdersMigrateOrAreRefused) {
    struct Case {
        const char* name;
        QString stored;
        std::optional<QList<int>> want;
    };
    using L = QList<int>;
    const QList<Case> cases{
        {"14 without 14: 14 after 10", "[0,1,12,10,13,11,2,3,4,5,6,7,8,9]", L{0, 1, 12, 10, 14, 13, 11, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"13 without 13: 13 then 14 after 10", "[0,1,12,10,11,2,3,4,5,6,7,8,9]",
         L{0, 1, 12, 10, 14, 13, 11, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"13 without 12: 12 after 1, then 14", "[0,1,10,11,2,3,4,5,6,7,8,9,13]",
         L{0, 1, 12, 10, 14, 11, 2, 3, 4, 5, 6, 7, 8, 9, 13}},
        {"12 without 11: 11, 13 and 14 after 10", "[0,1,10,2,3,4,5,6,7,8,9,12]",
         L{0, 1, 10, 14, 13, 11, 2, 3, 4, 5, 6, 7, 8, 9, 12}},
        {"11 without 10: every later step", "[0,1,2,3,4,5,6,7,8,9,12]", L{0, 1, 10, 14, 13, 11, 2, 3, 4, 5, 6, 7, 8, 9, 12}},
        {"11 without 10, x absent: at the front", "[0,2,3,4,5,6,7,8,9,11,12]", std::nullopt},
        {"a step whose condition fails stops short", "[0,1,10,11,2,3,4,5,6,7,8,9,14]", std::nullopt},
        {"10 entries", "[0,1,2,3,4,5,6,7,8,9]", std::nullopt},
        {"a repeated value", "[0,1,1,3,4,5,6,7,8,9,10,11,12,13,14]", std::nullopt},
        {"out of range", "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,15]", std::nullopt},
        {"negative", "[-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14]", std::nullopt},
        {"a fraction", "[0.5,1,2,3,4,5,6,7,8,9,10,11,12,13,14]", std::nullopt},
        {"16 entries", "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,0]", std::nullopt},
        {"texts", "[\"0\",1,2,3,4,5,6,7,8,9,10,11,12,13,14]", std::nullopt},
        {"not an array", "7", std::nullopt},
        {"not JSON", "[0,1,", std::nullopt},
        {"15 distinct", "[14,13,12,11,10,9,8,7,6,5,4,3,2,1,0]", L{14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(srParseOrder(c.stored), c.want) << c.name;
}

TEST(SrColumns, StoredVisibilityMigratesAndHidesTheLastColumn) {
    const auto full = srParseVis("[true,true,true,true,true,true,true,true,true,true,true,true,true,true,true]");
    ASSERT_TRUE(full);
    EXPECT_FALSE(full->at(14));
    const auto twelve = srParseVis("[false,true,1,\"true\",true,true,true,true,true,true,true,true]");
    ASSERT_TRUE(twelve);
    EXPECT_EQ(twelve->mid(0, 4), (QList<bool>{false, true, false, false})) << "only the JSON value true";
    EXPECT_EQ(twelve->mid(12), (QList<bool>{true, true, false}));
    for (const char* bad : {"[true,true,true,true,true,true,true,true,true,true]", "{\"a\":1}", "",
                            "[true,true,true,true,true,true,true,true,true,true,true,true,true,true,true,true]"})
        EXPECT_FALSE(srParseVis(QString::fromLatin1(bad))) << bad;
}

TEST(SrGoNum, NumbersByNormalFormThenBySuffix) {
    const QList<QString> nums{"3.12", "1.7", "17", "II 7", "012", "0", "2-8"};
    struct Case {
        const char* typed;
        int want;
    };
    for (const Case& c : {Case{"§12", 4}, Case{"12", 4}, Case{"0012", 4}, Case{"7", 1}, Case{"§007", 1},
                          Case{"0", 5}, Case{"00", 5}, Case{"8", 6}, Case{"9", -1}, Case{" §17 ", 2}}) {
        EXPECT_EQ(srFindNum(nums, srNumQuery(QString::fromUtf8(c.typed))), c.want) << c.typed;
    }
    EXPECT_EQ(srFindNum({"3.12"}, QStringLiteral("12")), 0) << "the suffix pass when no exact number";
    EXPECT_TRUE(srNumQuery(QStringLiteral(" § §  ")).isEmpty());
    EXPECT_EQ(srNormNum(QStringLiteral("§007")), QStringLiteral("7"));
    EXPECT_EQ(srNormNum(QStringLiteral("0")), QStringLiteral("0"));
}

TEST(SrText, HighlightsAndFlashJoinIntoRuns) {
    const QColor flash = QColor::fromRgba(0xAAFFEB3B);
    const QColor yellow = QColor::fromRgba(0x66FFEB3B), green = QColor::fromRgba(0x6669F0AE);
    auto run = [](int start, int len, QColor c) {
        QTextLayout::FormatRange r;
        r.start = start;
        r.length = len;
        r.format.setBackground(c);
        return r;
    };
    struct Case {
        const char* name;
        QString text;
        QList<WqmHighlight> hl;
        QSet<QString> flash;
        QList<QTextLayout::FormatRange> want;
    };
    auto h = [](const char* q, const char* c) {
        WqmHighlight x;
        x.q = QString::fromUtf8(q);
        x.c = QString::fromUtf8(c);
        return x;
    };
    const QList<Case> cases{
        {"every occurrence, no overlap", "aa aa", {h("aa", "g")}, {}, {run(0, 2, green), run(3, 2, green)}},
        {"later highlight overwrites", "abcdef", {h("abcd", "y"), h("cd", "g")}, {},
         {run(0, 2, yellow), run(2, 2, green)}},
        {"flash keeps its colour", "light and day", {h("light and", "x")}, {"light"},
         {run(0, 5, flash), run(5, 4, yellow)}},
        {"short flash terms are skipped", "a b", {}, {" a ", "b"}, {}},
        {"adjacent highlights of one colour join", "abcd", {h("ab", "y"), h("cd", "y")}, {}, {run(0, 4, yellow)}},
        {"empty quote skipped", "abc", {h("", "g")}, {}, {}},
    };
    for (const Case& c : cases) {
        const auto got = srHighlightRanges(c.text, c.hl, c.flash, flash);
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].start, c.want[i].start) << c.name;
            EXPECT_EQ(got[i].length, c.want[i].length) << c.name;
            EXPECT_EQ(got[i].format.background().color().rgba(), c.want[i].format.background().color().rgba()) << c.name;
        }
    }
}

TEST(SrText, RubyCacheIsEmptiedPast800) {
    SrRubyCache cache;
    const QFont f = srKoFont(14);
    for (int i = 0; i <= SrRubyCache::kLimit; ++i) cache.matches(QString::number(i), f, Qt::black);
    EXPECT_EQ(cache.size(), 801);
    cache.matches(QStringLiteral("0"), f, Qt::black);
    EXPECT_EQ(cache.size(), 801) << "a hit adds nothing";
    cache.matches(QStringLiteral("new"), f, Qt::black);
    EXPECT_EQ(cache.size(), 1);
    cache.matches(QStringLiteral("new"), srKoFont(15), Qt::black);
    EXPECT_EQ(cache.size(), 2) << "the size is part of the key";
}
