/*
 * Checks the search over a book's paragraphs and the panel that shows its results. A query is
 * matched against the start of a paragraph's number and against any place in the body of the
 * chosen language; search returns positions in the paragraph list, which idsOf turns into ids. The
 * panel tests then type into the query field, read the rows and follow a pick to the chosen
 * signal. They build widgets, which Qt allows only once a QApplication exists.
 */
#include "ui/reader/paragraph_finder.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <QHash>
#include <optional>

namespace zelvora::test {
namespace {

// An absent number is nullopt, which differs from a blank one in the data although both get the
// same row label.
Paragraph para(qint64 id, std::optional<QString> number, const QString& en, const QString& ko = QString()) {
    Paragraph p;
    p.id = id;
    p.bookId = 1;
    p.number = std::move(number);
    p.bodyEn = en;
    p.bodyKo = ko;
    return p;
}

// Takes positions, not ids: in a numbered() book position 0 is paragraph 1.
QList<qint64> idsOf(const ParagraphFinder& finder, const QList<int>& found) {
    QList<qint64> ids;
    for (int i : found)
        ids << finder.paragraphs().at(i).id;
    return ids;
}

// Numbers 1 to 200 with plain bodies, except two whose text holds "12".
ParagraphFinder numbered() {
    QList<Paragraph> ps;
    for (int n = 1; n <= 200; ++n) {
        // The number is written as a run of n letters x, so the body holds no digits and a digit
        // query can hit it through the number field alone.
        QString en = QStringLiteral("Plain words of paragraph number %1").arg(QString(n, QLatin1Char('x')));
        if (n == 5) en = QStringLiteral("The twelve tribes, 12 in all");
        if (n == 130) en = QStringLiteral("Written in 1912");
        ps << para(n, QString::number(n), en);
    }
    return ParagraphFinder(ps, {});
}

TEST(ParagraphFinderSearch, NumberAndTextMatchesInBookOrder) {
    const ParagraphFinder finder = numbered();
    // Paragraph 5 and 130 match by text, 12 and 120 to 129 by number. 112 is absent because "12"
    // must open the number. Results keep book order, with number hits not moved ahead of text
    // hits.
    QList<qint64> want{5, 12};
    for (int n = 120; n <= 130; ++n)
        want << n;
    struct Case {
        const char* query;
        QList<qint64> want;
    };
    // A blank query is no filter: it lists the book from its start, up to the default limit of 80.
    QList<qint64> first80;
    for (int n = 1; n <= 80; ++n)
        first80 << n;
    const Case cases[] = {
        {"12", want},   {"  12 ", want}, {"", first80},   {"   ", first80},
        {"200", {200}}, {"TWELVE", {5}}, {"nowhere", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(finder, finder.search(QString::fromUtf8(c.query), QStringLiteral("en"))), c.want)
            << '"' << c.query << '"';
}

TEST(ParagraphFinderSearch, AtMostEightyResults) {
    const ParagraphFinder finder = numbered();
    EXPECT_EQ(finder.search(QStringLiteral("plain"), QStringLiteral("en")).size(), 80);
    // The third argument replaces the default limit. The result is the first three positions,
    // which belong to the ids 1, 2 and 3.
    EXPECT_EQ(finder.search(QStringLiteral("plain"), QStringLiteral("en"), 3), (QList<int>{0, 1, 2}));
}

TEST(ParagraphFinderSearch, NumberKeepsCaseTextIgnoresIt) {
    // The stored number is trimmed before matching, so "A3" finds " A3 ". "b" finds the third
    // paragraph by its number "b1", as none of the bodies contains that letter.
    const ParagraphFinder finder({para(1, QStringLiteral(" A3 "), QStringLiteral("Light upon Light")),
                                  para(2, std::nullopt, QStringLiteral("the LIGHT of day")),
                                  para(3, QStringLiteral("b1"), QStringLiteral("darkness"))},
                                 {});
    struct Case {
        const char* query;
        QList<qint64> want;
    };
    const Case cases[] = {
        {"A3", {1}}, {"b", {3}}, {"a3", {}}, {"light", {1, 2}}, {"LiGhT", {1, 2}}, {"b1", {3}}, {"B1", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(finder, finder.search(QString::fromUtf8(c.query), QStringLiteral("en"))), c.want)
            << c.query;
}

TEST(ParagraphFinderSearch, KoreanSideUsesTheUserTranslationWhereThereIsOne) {
    // The finder's callback captures this hash by reference, so it has to be declared before the
    // finder and outlive it. Id 3 has no entry, and the null string that value() returns falls
    // back to the stored body just as a blank note does.
    const QHash<qint64, QString> notes{{1, QStringLiteral("  사용자의 번역 빛  ")},
                                       {2, QStringLiteral(" \n ")}};
    const ParagraphFinder finder(
        {para(1, QStringLiteral("1"), QStringLiteral("Light"), QStringLiteral("저장된 본문")),
         para(2, QStringLiteral("2"), QStringLiteral("Dark"), QStringLiteral("  저장된 빛  ")),
         para(3, QStringLiteral("3"), QStringLiteral("light"), QStringLiteral("어둠"))},
        [&](qint64 id) { return notes.value(id); });
    EXPECT_EQ(finder.bodyOf(0, QStringLiteral("ko")), QStringLiteral("사용자의 번역 빛"));
    EXPECT_EQ(finder.bodyOf(1, QStringLiteral("ko")), QStringLiteral("저장된 빛"))
        << "a blank note falls back";
    EXPECT_EQ(finder.bodyOf(2, QStringLiteral("en")), QStringLiteral("light"));
    // A position past the last paragraph gives an empty string instead of failing.
    EXPECT_EQ(finder.bodyOf(9, QStringLiteral("en")), QString());

    EXPECT_EQ(idsOf(finder, finder.search(QStringLiteral("빛"), QStringLiteral("ko"))),
              (QList<qint64>{1, 2}));
    EXPECT_EQ(idsOf(finder, finder.search(QStringLiteral("저장된"), QStringLiteral("ko"))),
              (QList<qint64>{2}))
        << "a stored text replaced by the user's translation is not searched";
    EXPECT_EQ(idsOf(finder, finder.search(QStringLiteral("빛"), QStringLiteral("en"))), QList<qint64>{});
    EXPECT_EQ(idsOf(finder, finder.search(QStringLiteral("light"), QStringLiteral("en"))),
              (QList<qint64>{1, 3}));
    EXPECT_EQ(idsOf(finder, finder.search(QStringLiteral("light"), QStringLiteral("ko"))), QList<qint64>{});
}

TEST(ParagraphFinderSearch, TextMatchesAtEveryPlaceOfTheBody) {
    // The empty braces leave the numbers unset, so these hits can come from the bodies alone. The
    // fourth Korean body differs from 빛 just in its final consonant and must not match it.
    const ParagraphFinder finder({para(1, {}, QStringLiteral("abc"), QStringLiteral("하나님의 빛")),
                                  para(2, {}, QStringLiteral("xxabcx"), QStringLiteral("빛과 어둠")),
                                  para(3, {}, QStringLiteral("ab"), QStringLiteral("어둠 속의 빛")),
                                  para(4, {}, QStringLiteral("aab abd bc"), QStringLiteral("빗"))},
                                 {});
    struct Case {
        const char* query;
        const char* lang;
        QList<qint64> want;
    };
    // A query with a blank is one string, not two words: "b ab" is found inside "aab abd bc",
    // while "bc a" is not, although both of its pieces occur there.
    const Case cases[] = {
        {"abc", "en", {1, 2}},  {"b", "en", {1, 2, 3, 4}},  {"abcd", "en", {}},      {"ab a", "en", {4}},
        {"bc a", "en", {}},     {"b ab", "en", {4}},        {"빛", "ko", {1, 2, 3}}, {"의 빛", "ko", {1, 3}},
        {"어둠 속", "ko", {3}}, {"빛과 어둠 속", "ko", {}}, {"님", "ko", {1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(finder, finder.search(QString::fromUtf8(c.query), QString::fromLatin1(c.lang))),
                  c.want)
            << c.query;
}

TEST(ParagraphFinderSearch, EmptyBookFindsNothing) {
    const ParagraphFinder finder({}, {});
    EXPECT_TRUE(finder.search(QString(), QStringLiteral("en")).isEmpty());
}

TEST(ParagraphFinderRows, LabelAndTitle) {
    EXPECT_EQ(ParagraphFinder::rowLabel(para(1, QStringLiteral(" 7 "), {})), QStringLiteral("§7"));
    EXPECT_EQ(ParagraphFinder::rowLabel(para(1, QStringLiteral("  "), {})), QStringLiteral("§·"));
    EXPECT_EQ(ParagraphFinder::rowLabel(para(1, std::nullopt, {})), QStringLiteral("§·"));
    // Ninety characters is the longest title kept whole. At 91 the first ninety stay and the
    // ellipsis is added, so a cut title is 91 long.
    const QString ninety(90, QChar(0xD55C));
    EXPECT_EQ(ParagraphFinder::rowTitle(ninety), ninety);
    EXPECT_EQ(ParagraphFinder::rowTitle(ninety + QStringLiteral("x")), ninety + QStringLiteral("…"));
}

TEST(ParagraphFinderPanelTest, EnglishUiShowsOnlyTheEnglishSideAndYieldsTheRow) {
    ParagraphFinderPanel panel(numbered(), QStringLiteral("en"));
    EXPECT_EQ(panel.searchLanguage(), QStringLiteral("en"));
    // With the English UI there is one language button, and that absence of a Korean one is why
    // the later request for "ko" changes nothing.
    EXPECT_EQ(panel.findChildren<QPushButton*>().size(), 1);
    EXPECT_EQ(panel.resultList()->count(), 80);

    QTest::keyClicks(panel.queryField(), QStringLiteral("12"));
    // Thirteen rows are 5, 12 and 120 to 130. ASSERT guards the item() calls below, which return
    // null for a missing row.
    ASSERT_EQ(panel.resultList()->count(), 13);
    EXPECT_TRUE(panel.resultList()->item(1)->text().startsWith(QStringLiteral("§12 ")));

    // A Korean request is refused without the Korean chip.
    panel.setSearchLanguage(QStringLiteral("ko"));
    EXPECT_EQ(panel.searchLanguage(), QStringLiteral("en"));

    QSignalSpy spy(&panel, &ParagraphFinderPanel::chosen);
    QListWidget* list = panel.resultList();
    // Emits the list's own signals directly, as a click followed by an activation of the same row
    // would. Row 2 is paragraph 120, and the second signal must not emit chosen again.
    list->itemClicked(list->item(2));
    list->itemActivated(list->item(2));
    ASSERT_EQ(spy.size(), 1) << "one pick only";
    EXPECT_EQ(spy.at(0).at(0).value<Paragraph>().id, 120);
}

TEST(ParagraphFinderPanelTest, KoreanUiStartsOnTheKoreanSide) {
    ParagraphFinderPanel panel(
        ParagraphFinder({para(1, QStringLiteral("1"), QStringLiteral("Light"), QStringLiteral("빛")),
                         para(2, QStringLiteral("2"), QStringLiteral("Dark"), QStringLiteral("어둠"))},
                        {}),
        QStringLiteral("ko"));
    EXPECT_EQ(panel.searchLanguage(), QStringLiteral("ko"));
    EXPECT_EQ(panel.findChildren<QPushButton*>().size(), 2);
    panel.queryField()->setText(QStringLiteral("빛"));
    ASSERT_EQ(panel.resultList()->count(), 1);
    EXPECT_EQ(panel.resultList()->item(0)->text(), QStringLiteral("§1  빛"));
    // Switching the language runs the present query again without any typing: 빛 is still in the
    // field, and no English body contains it, so the list empties.
    panel.setSearchLanguage(QStringLiteral("en"));
    EXPECT_EQ(panel.resultList()->count(), 0);
    panel.queryField()->setText(QStringLiteral("dark"));
    ASSERT_EQ(panel.resultList()->count(), 1);
    EXPECT_EQ(panel.resultList()->item(0)->text(), QStringLiteral("§2  Dark"));
}

} // namespace
} // namespace zelvora::test
