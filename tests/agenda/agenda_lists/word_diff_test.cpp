/*
 * Tests the word diff and the HTML line that displays it. A diff splits both texts into words and
 * blank runs and returns two token lists, in which tokens missing from the other side are marked
 * as changed. WordDiff has two ways to the same result, a full table and a bounded walk; fixed
 * cases run through both, and random texts compare one with the other. The last tests feed token
 * lists to DiffLine::html and check colours, escaping and strike-through.
 */
#include "services/agenda/word_diff.h"
#include "support/qstring_print.h"
#include "ui/agenda/diff_line.h"

#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <random>

namespace zelvora::test {
namespace {

// "~" marks a changed token.
QString wordDiffSide(const QList<DiffToken>& tokens) {
    // The brackets make token borders visible, so a run of two blanks reads differently from two
    // single ones.
    QString out;
    for (const DiffToken& t : tokens) out += (t.changed ? QStringLiteral("~") : QString()) + QLatin1Char('[') + t.text + QLatin1Char(']');
    return out;
}

struct WordDiffCase {
    const char* what;
    const char* before;
    const char* after;
    const char* beforeSide;
    const char* afterSide;
};

TEST(WordDiffCompute, EdgeCases) {
    // In the swapped case x and y differ, and dropping either still leaves one token in common.
    // The tie drops from the before side first: x goes, then the blank, then y meets y, and the
    // blank and x that remain count as added. In the dropped word case the first blank matches, so
    // the changed blank is the one after "two".
    const WordDiffCase cases[] = {
        {"two empty texts", "", "", "", ""},
        {"identical", "a b", "a b", "[a][ ][b]", "[a][ ][b]"},
        {"one word swapped", "the cat sat", "the dog sat", "[the][ ]~[cat][ ][sat]", "[the][ ]~[dog][ ][sat]"},
        {"order swapped: ties remove first", "x y", "y x", "~[x]~[ ][y]", "[y]~[ ]~[x]"},
        {"blank runs of other lengths", "a  b", "a b", "[a]~[  ][b]", "[a]~[ ][b]"},
        {"a word dropped", "one two three", "one three", "[one][ ]~[two]~[ ][three]", "[one][ ][three]"},
        {"outer white space ignored", "  a b \n", "\ta b", "[a][ ][b]", "[a][ ][b]"},
        {"one side empty", "a b", "", "~[a]~[ ]~[b]", ""},
        {"case counts", "Word", "word", "~[Word]", "~[word]"},
    };
    for (const WordDiffCase& c : cases) {
        // Both ways must meet the same expected text, ties included, and the message names the one
        // that failed.
        for (const bool bounded : {true, false}) {
            const QString before = QString::fromUtf8(c.before), after = QString::fromUtf8(c.after);
            const WordDiff d = bounded ? WordDiff::compute(before, after) : WordDiff::computeByFullTable(before, after);
            EXPECT_EQ(wordDiffSide(d.before), QString::fromUtf8(c.beforeSide)) << c.what << (bounded ? " bounded" : " table");
            EXPECT_EQ(wordDiffSide(d.after), QString::fromUtf8(c.afterSide)) << c.what << (bounded ? " bounded" : " table");
        }
    }
}

TEST(WordDiffTokenize, SplitsOnJavaScriptWhiteSpace) {
    // An empty text has no tokens, not one empty token.
    EXPECT_TRUE(WordDiff::_tokenize(QString()).isEmpty());
    // U+FEFF and U+3000 are white space to JavaScript; U+0085 is not, unlike QChar::isSpace.
    const QString text = QStringLiteral("a\uFEFFb\u0085c\u3000 d");
    // Neighbouring white space forms one token even when the characters differ, as with U+3000 and
    // the space after it.
    const QList<QString> expected{u"a"_qs, u"\uFEFF"_qs, u"b\u0085c"_qs, u"\u3000 "_qs, u"d"_qs};
    EXPECT_EQ(WordDiff::_tokenize(text), expected);
}

// The bounded walk gives the table's walk token for token, on texts of few words so that ties
// and repeats are common, at sizes that cross the checkpoint blocks and the 64-bit words.
TEST(WordDiffCompute, EqualsTheFullTableOnRandomTexts) {
    // The fixed seed gives the same texts on each run, so the n and round in a failure message
    // lead back to the pair.
    std::mt19937 rng(20261220);
    const char* words[] = {"a", "b", "c", "dd", "a", " ", "  ", "\n", "e"};
    const int sizes[] = {1, 2, 3, 63, 64, 65, 127, 200, 700, 2000};
    for (const int n : sizes) {
        // The table grows with the product of the two lengths, so large sizes get two rounds.
        // These still cover both kinds of pair: round 0 is independent, round 1 an edit.
        for (int round = 0; round < (n > 500 ? 2 : 12); ++round) {
            const auto text = [&](int count) {
                QString t;
                for (int k = 0; k < count; ++k) t += QString::fromLatin1(words[rng() % 9]) + (rng() % 3 ? QStringLiteral(" ") : QString());
                return t;
            };
            const QString a = text(n / 2 + 1);
            // Often a close edit of the first text, sometimes a text of its own.
            QString b = a;
            if (round % 3 == 0) b = text(int(rng() % (n + 1)) / 2 + 1);
            else
                for (int e = 0; e < 1 + n / 20; ++e) {
                    // The added one allows an insert at the very end and keeps the divisor above
                    // zero when b has become empty.
                    const int at = int(rng() % (b.size() + 1));
                    if (rng() % 2) b.insert(at, QString::fromLatin1(words[rng() % 9]));
                    else b.remove(at, int(rng() % 4));
                }
            const WordDiff fast = WordDiff::compute(a, b);
            const WordDiff plain = WordDiff::computeByFullTable(a, b);
            ASSERT_EQ(fast.before, plain.before) << "n=" << n << " round=" << round;
            ASSERT_EQ(fast.after, plain.after) << "n=" << n << " round=" << round;
        }
    }
}

TEST(WordDiffCompute, TwoTextsOfAHundredThousandTokensFinish) {
    // 50000 words with a blank after each; trimming removes the last blank, which leaves 50000 +
    // 49999 = 99999 tokens. A full table would need about ten billion cells, so only compute()
    // runs here.
    QString a, b;
    for (int k = 0; k < 50000; ++k) {
        a += QStringLiteral("w%1 ").arg(k % 977);
        b += QStringLiteral("w%1 ").arg((k * 7) % 991);
    }
    const WordDiff d = WordDiff::compute(a, b);
    QString back;
    for (const DiffToken& t : d.before) back += t.text;
    // Joining the tokens must give back the trimmed text, which shows that none is lost, repeated
    // or moved.
    EXPECT_EQ(back, a.trimmed());
    EXPECT_EQ(d.before.size(), 99999);
    EXPECT_EQ(d.after.size(), 99999);
}

TEST(DiffLineText, MarksOnlyChangedWordsAndEscapes) {
    // The changed word needs escaping, so these checks also show that text from a document cannot
    // turn into markup.
    const QList<DiffToken> tokens{{u"<b>"_qs, true}, {u"  "_qs, true}, {u"same"_qs, false}};
    const QString before = DiffLine::html(u"Before"_qs, tokens, true, 12.5);
    EXPECT_TRUE(before.contains(u"color:#C62828; text-decoration:line-through;\">&lt;b&gt;"_qs)) << before.toStdString();
    EXPECT_TRUE(before.contains(u"color:#666666;\">  </span>"_qs)) << "a changed blank run stays grey";
    EXPECT_TRUE(before.contains(u"color:#666666;\">same"_qs));
    EXPECT_TRUE(before.contains(u"color:#444444;\">Before&nbsp;&nbsp;"_qs));
    const QString after = DiffLine::html(u"After"_qs, tokens, false, 12.5);
    EXPECT_TRUE(after.contains(u"color:#1565C0; font-weight:bold;\">&lt;b&gt;"_qs)) << after.toStdString();
}

// What a diff line shows, read back from its text as the label's document holds it: every token
// in order, each character in the colour and strike-through of its own token, whatever spans
// the tokens share.
TEST(DiffLineText, EveryTokenShowsInItsOwnStyle) {
    // Plain neighbours, changed blanks next to a changed word, and characters that need escaping
    // put the borders between styles in different places.
    const QList<DiffToken> tokens{{u"a<"_qs, false}, {u" "_qs, false}, {u"&b"_qs, false}, {u" "_qs, true},  {u"cut"_qs, true},
                                  {u"  "_qs, true},  {u"kept"_qs, false}, {u" "_qs, false}, {u"new"_qs, true}, {u"end"_qs, false}};
    for (const bool beforeSide : {true, false}) {
        QTextDocument doc;
        doc.setHtml(DiffLine::html(u"L"_qs, tokens, beforeSide, 12.5));
        QString expected = u"L\u00A0\u00A0"_qs;
        for (const DiffToken& t : tokens) expected += t.text;
        // toRawText keeps the no-break spaces after the label, which toPlainText would turn into
        // ordinary ones.
        ASSERT_EQ(doc.toRawText(), expected);
        // Skips the label: "L" and two no-break spaces.
        qsizetype at = 3;
        for (const DiffToken& t : tokens) {
            // A changed blank run is drawn like unchanged text, so in this list only "cut" and
            // "new" are marked.
            const bool marked = t.changed && !t.text.trimmed().isEmpty();
            const QColor colour = marked ? QColor(beforeSide ? u"#C62828"_qs : u"#1565C0"_qs) : QColor(u"#666666"_qs);
            for (qsizetype k = 0; k < t.text.size(); ++k, ++at) {
                QTextCursor c(&doc);
                c.setPosition(int(at));
                // charFormat() describes the character before the cursor, so the cursor must end
                // one past the character being checked.
                c.setPosition(int(at + 1), QTextCursor::KeepAnchor);
                const QTextCharFormat f = c.charFormat();
                EXPECT_EQ(f.foreground().color(), colour) << t.text.toStdString() << " side " << beforeSide;
                EXPECT_EQ(f.fontStrikeOut(), marked && beforeSide) << t.text.toStdString();
                EXPECT_EQ(f.fontWeight() == QFont::Bold, marked && !beforeSide) << t.text.toStdString();
            }
        }
    }
}

} // namespace
} // namespace zelvora::test
