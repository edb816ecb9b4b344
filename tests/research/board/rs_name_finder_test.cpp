/*
 * Checks the name finder against plain substring search. The finder is built once from a list of
 * names and, for each text, returns one flag per name, in the order of the list. The first test
 * states its expected names by hand and also derives them with QString::contains; the second
 * compares the flags with contains over generated names.
 */
#include "services/research/board/rs_name_finder.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Slot i of the flags belongs to name i, so the result keeps the order of the list and a name
// listed twice comes out twice.
QStringList foundIn(const RsNameFinder& finder, const QString& text) {
    const std::vector<bool> in = finder.contained(text);
    QStringList out;
    for (qsizetype i = 0; i < finder.names().size(); ++i)
        if (in[std::size_t(i)]) out << finder.names().at(i);
    return out;
}

TEST(RsNameFinder, FindsWhatContainsFindsAndNothingShorterThanTwoUnits) {
    // Names sharing their first two units, one inside another, at the text's ends, astral
    // letters, a repeat, a case twin and names of one unit, which are never found.
    const QStringList names{QStringLiteral("바하"),     QStringLiteral("바하올라"), QStringLiteral("바하이"), QStringLiteral("올라"),
                            QStringLiteral("Acre"),     QStringLiteral("acre"),     QStringLiteral("😀😀"),   QStringLiteral("가"),
                            QStringLiteral("a"),        QStringLiteral("바하"),     QStringLiteral("끝말"),   QString()};
    const RsNameFinder finder(names);
    struct Case {
        const char* text;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {}},
        {"바", {}},
        {"가 a", {}},
        {"바하", {QStringLiteral("바하"), QStringLiteral("바하")}},
        {"바하올라의 말", {QStringLiteral("바하"), QStringLiteral("바하올라"), QStringLiteral("올라"), QStringLiteral("바하")}},
        {"바하이 공동체", {QStringLiteral("바하"), QStringLiteral("바하이"), QStringLiteral("바하")}},
        {"in Acre, not ACRE", {QStringLiteral("Acre")}},
        {"바하올", {QStringLiteral("바하"), QStringLiteral("바하")}},
        {"웃음 😀😀 끝말", {QStringLiteral("😀😀"), QStringLiteral("끝말")}},
        {"😀 😀", {}},
    };
    // The size check in the loop below is needed because contains is true for an empty name and
    // for any one-unit name in the text, while the finder reports neither. In "바하올" the name "바하"
    // counts twice, as it is listed twice, and "바하올라" fails for want of its last letter.
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(foundIn(finder, text), c.expected);
        QStringList byContains;
        for (const QString& n : names)
            if (n.size() >= 2 && text.contains(n)) byContains << n;
        EXPECT_EQ(foundIn(finder, text), byContains);
    }
}

TEST(RsNameFinder, AgreesWithContainsOverManyNamesAndALongText) {
    // A fixed seed gives the same names and text on each run, so a failure can be repeated.
    QRandomGenerator rng(7);
    // Few letters, so that names overlap and share starts often.
    const auto word = [&rng](int n) {
        QString w;
        for (int i = 0; i < n; ++i)
            w += QChar(char16_t(0xAC00 + rng.bounded(12)));
        return w;
    };
    QStringList names;
    // Lengths run from 2 to 6 units, so no name falls under the finder's minimum and contains can
    // be compared without a size check.
    for (int i = 0; i < 3000; ++i)
        names << word(2 + int(rng.bounded(5)));
    QString text;
    while (text.size() < 20000)
        text += word(1 + int(rng.bounded(8))) + QLatin1Char(' ');
    const RsNameFinder finder(names);
    const std::vector<bool> in = finder.contained(text);
    qsizetype hits = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        ASSERT_EQ(in[std::size_t(i)], text.contains(names.at(i))) << names.at(i).toStdString();
        hits += in[std::size_t(i)];
    }
    // Both outcomes must occur, or the comparison above would prove little. With 12 letters there
    // are only 144 two-letter names, which a text this long mostly holds, but nearly three million
    // six-letter ones, which it mostly lacks.
    EXPECT_GT(hits, 0);
    EXPECT_LT(hits, names.size()) << "some names are missing from the text";
}

} // namespace
} // namespace zelvora::test
