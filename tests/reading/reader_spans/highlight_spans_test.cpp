/*
 * Checks how a paragraph's text is cut into coloured and plain spans, and how names in it receive
 * ruby. Most cases are rows of a table that a loop feeds to build or focusRange and compares with
 * hand-worked offsets. A focus becomes one range from its quote to the end of the sentence, and
 * build lays the stored highlights over it. The ruby tests share a fixture because the dictionary
 * they read is set through static calls. Offsets count UTF-16 units, so an emoji takes two.
 */
#include "ui/reader/highlight_spans.h"

#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

using HS = HighlightSpans;

// The leading 0x66 is the alpha byte, since fromRgba reads 0xAARRGGBB. Highlight colours are
// translucent while the two focus colours below are opaque, and a comparison fails if the alpha
// alone differs.
const QColor kYellow = QColor::fromRgba(0x66FFEB3B);
const QColor kGreen = QColor::fromRgba(0x6669F0AE);
const QColor kBlue = QColor::fromRgba(0x6680D8FF);
const QColor kPink = QColor::fromRgba(0x66FF80AB);
// Expected when the focus anchor key starts with "xref:"; any other key in these tests yields
// kOtherFocus.
const QColor kXrefFocus = QColor::fromRgba(0xFFA5D6A7);
const QColor kOtherFocus = QColor::fromRgba(0xFFB7D3EE);

// The quote is a QString because it may hold Hangul or a lone surrogate. The colour key and the
// language pass through fromLatin1, so keep those two ASCII.
WqmHighlight hl(const QString& q, const char* c = "y", const char* l = "ko") {
    return WqmHighlight::make(q, QString::fromLatin1(c), QString::fromLatin1(l));
}

// Offsets are half-open: plain(0, 2) covers units 0 and 1, and the next span starts at 2. A
// missing background is nullopt, which is not equal to a span with a transparent colour.
TextSpan plain(qsizetype a, qsizetype b) {
    return {a, b, std::nullopt};
}
TextSpan coloured(qsizetype a, qsizetype b, const QColor& c) {
    return {a, b, c};
}

// Readable failure output: "[0,2) #66ffeb3b".
std::string show(const QList<TextSpan>& spans) {
    std::string out;
    for (const TextSpan& s : spans)
        out += "[" + std::to_string(s.start) + "," + std::to_string(s.end) + ") " +
               (s.background ? s.background->name(QColor::HexArgb).toStdString() : "-") + "  ";
    return out;
}

// Both an unlisted key and a null string end in yellow, so a highlight with a damaged key is still
// visible.
TEST(HighlightColours, KeysAndUnknownKeyFallsBackToYellow) {
    EXPECT_EQ(HS::highlightColour(QStringLiteral("y")), kYellow);
    EXPECT_EQ(HS::highlightColour(QStringLiteral("g")), kGreen);
    EXPECT_EQ(HS::highlightColour(QStringLiteral("b")), kBlue);
    EXPECT_EQ(HS::highlightColour(QStringLiteral("p")), kPink);
    EXPECT_EQ(HS::highlightColour(QStringLiteral("red")), kYellow);
    EXPECT_EQ(HS::highlightColour(QString()), kYellow);
}

TEST(HighlightSpansBuild, HighlightsAloneInTheirLanguage) {
    struct Case {
        const char* name;
        QString text;
        QList<WqmHighlight> highlights;
        // Expected spans are in text order and meet without gaps from 0 to the text's length,
        // plain stretches included. Only the empty text expects an empty list.
        QList<TextSpan> want;
    };
    const QString abc = QStringLiteral("abcdefghij");
    // In the first row "cdef" sits at 2 to 6 and "efgh" at 4 to 8. The later one starts inside the
    // earlier, so it is dropped entirely and 6 to 10 stays plain instead of turning green.
    // Touching is not overlapping: "ab" ends at 2 where "cd" starts, and both are kept.
    const Case cases[] = {
        {"overlap: earlier start keeps the shared text, the other is dropped whole",
         abc,
         {hl("cdef"), hl("efgh", "g")},
         {plain(0, 2), coloured(2, 6, kYellow), plain(6, 10)}},
        {"overlap decided by start, not by stored order",
         abc,
         {hl("efgh", "g"), hl("cdef", "b")},
         {plain(0, 2), coloured(2, 6, kBlue), plain(6, 10)}},
        {"nested highlight inside an earlier one is dropped",
         abc,
         {hl("abcdef", "p"), hl("cd", "g")},
         {coloured(0, 6, kPink), plain(6, 10)}},
        {"touching highlights both stay",
         abc,
         {hl("ab"), hl("cd", "g")},
         {coloured(0, 2, kYellow), coloured(2, 4, kGreen), plain(4, 10)}},
        {"quote occurring twice marks the first only",
         QStringLiteral("one two one"),
         {hl("one")},
         {coloured(0, 3, kYellow), plain(3, 11)}},
        {"quote not in the text marks nothing", abc, {hl("xyz")}, {plain(0, 10)}},
        {"case matters", abc, {hl("ABC")}, {plain(0, 10)}},
        {"highlight of the other language does not show", abc, {hl("abc", "y", "en")}, {plain(0, 10)}},
        {"whole text", abc, {hl("abcdefghij", "g")}, {coloured(0, 10, kGreen)}},
        {"empty text gives no span", QString(), {hl("abc")}, {}},
        {"Hangul syllables cut where they are",
         QStringLiteral("안녕하세요"),
         {hl("녕하")},
         {plain(0, 1), coloured(1, 3, kYellow), plain(3, 5)}},
        // "a😀b": the emoji takes units 1 and 2; a quote ending on its high half widens to it.
        {"surrogate pair never split",
         QStringLiteral("a\U0001F600b"),
         {hl(QStringLiteral("a") + QChar(0xD83D))},
         {coloured(0, 3, kYellow), plain(3, 4)}},
        {"quote starting on the low half widens back",
         QStringLiteral("a\U0001F600b"),
         {hl(QString(QChar(0xDE00)) + QStringLiteral("b"))},
         {plain(0, 1), coloured(1, 4, kYellow)}},
        // Decomposed 가 (U+1100 U+1161) then 나: the lead consonant alone widens to the syllable.
        {"conjoining jamo kept together",
         QString::fromUtf16(u"\u1100\u1161\uB098"),
         {hl(QString(QChar(0x1100)))},
         {coloured(0, 2, kYellow), plain(2, 3)}},
    };
    // EXPECT_EQ lets the remaining rows run after a failure, and the row's name with both span
    // lists identifies the one that broke.
    for (const Case& c : cases) {
        const auto got = HS::build(1, c.text, QStringLiteral("ko"), c.highlights, std::nullopt);
        EXPECT_EQ(got, c.want) << c.name << "\n got " << show(got) << "\nwant " << show(c.want);
    }
}

struct FocusCase {
    const char* name;
    QString text;
    QString lang;
    SpanFocus focus;
    // Half-open like the spans. Nothing here means focusRange must return no value at all, not an
    // empty range.
    std::optional<std::pair<qsizetype, qsizetype>> want; // range, or nothing marked
};

// The 7 is a paragraph id; focusRange is given no paragraph to compare it with, so it plays no
// part in these cases. It does matter to build, which applies a focus just to its own paragraph.
// The text is looked for first and textEn second.
SpanFocus focus(const char* anchor, const QString& text, const QString& textEn = QString()) {
    return {7, QString::fromLatin1(anchor), text, textEn};
}

TEST(FocusRange, SentenceBoundariesAndLanguages) {
    // "Second" is at 11 and "Third" at 33, so the expected end third - 1 is 32: just after the
    // full stop, with the blank left out.
    const QString three = QStringLiteral("First one. Second sentence here. Third.");
    const qsizetype second = three.indexOf(u"Second");
    const qsizetype third = three.indexOf(u"Third");
    // The opening quote is at 8 and the closing one at 17, giving 8 to 18. Straight quotes in the
    // focus text match curly ones, one blank matches two, and the closing quote after the full
    // stop still belongs to the sentence.
    const QString quoted = QStringLiteral("He said \u201CGo  now.\u201D Then left.");
    // "v1" is at 8. The dot at 10 is followed by a digit, so the range runs on to the dot at 19
    // and ends at 20, before the blank.
    const QString version = QStringLiteral("Version v1.2 is out. Next.");
    // The length is 6 + 1000 + 1 = 1007, far beyond the limit for a gem. "alpha" ends on unit 4,
    // and 400 more units reach 404, so the exclusive end is 405. A focus without that limit
    // reaches 1007.
    const QString longSentence =
        QStringLiteral("alpha ") + QString(1000, QLatin1Char('x')) + QStringLiteral(".");

    const FocusCase cases[] = {
        {"cross-reference marks the English sentence", three, "en",
         focus("xref:a", QStringLiteral("second sentence")), std::pair{second, third - 1}},
        {"cross-reference marks nothing in the final text", three, "ko",
         focus("xref:a", QStringLiteral("second sentence")), std::nullopt},
        {"cell focus marks nothing in the final text", three, "ko",
         focus("cell:1", QStringLiteral("second sentence")), std::nullopt},
        {"gem marks the final text too", three, "ko", focus("gem:1", QStringLiteral("second")),
         std::pair{second, third - 1}},
        {"bookmark marks the final text too", three, "ko", focus("bm:1", QStringLiteral("third")),
         std::pair{third, three.size()}},
        {"quote already ending the sentence stops there", QStringLiteral("Stop. Go on."), "en",
         focus("x", QStringLiteral("stop.")), std::pair{qsizetype(0), qsizetype(5)}},
        {"typographic quotes, blank runs and closers", quoted, "en",
         focus("x", QStringLiteral("\"go now.\"")),
         std::pair{quoted.indexOf(QChar(0x201C)), quoted.indexOf(QChar(0x201D)) + 1}},
        {"a dot inside a word ends no sentence", version, "en", focus("x", QStringLiteral("v1")),
         std::pair{version.indexOf(u"v1"), version.indexOf(u" Next")}},
        {"no sentence end: the quote alone", QStringLiteral("no end here"), "en",
         focus("x", QStringLiteral("end")), std::pair{qsizetype(3), qsizetype(6)}},
        {"gem in a long sentence stops 400 past the quote", longSentence, "ko",
         focus("gem:1", QStringLiteral("alpha")), std::pair{qsizetype(0), qsizetype(4 + 401)}},
        {"other focus runs to the sentence end", longSentence, "en", focus("x", QStringLiteral("alpha")),
         std::pair{qsizetype(0), longSentence.size()}},
        {"blank focus text falls to the English text", three, "en",
         focus("x", QStringLiteral("   "), QStringLiteral("Third")), std::pair{third, three.size()}},
        {"first candidate found wins", three, "en",
         focus("x", QStringLiteral("first"), QStringLiteral("third")),
         std::pair{qsizetype(0), three.indexOf(u'.') + 1}},
        {"neither candidate occurs", three, "en", focus("x", QStringLiteral("fourth")), std::nullopt},
    };
    for (const FocusCase& c : cases) {
        const auto got = HS::focusRange(c.text, c.lang, c.focus);
        // ASSERT stops the whole test here, because the lines below dereference both optionals and
        // need them to agree on having a value.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(std::pair(got->start, got->end), *c.want) << c.name;
        EXPECT_EQ(got->colour, QString(c.focus.anchorKey).startsWith(u"xref:") ? kXrefFocus : kOtherFocus)
            << c.name;
    }
}

TEST(FocusRange, WhiteSpaceIsJavaScriptsClass) {
    // U+0085 is no white space there: it neither folds into a blank nor ends a sentence, while the
    // byte-order mark does both.
    EXPECT_FALSE(HS::focusRange(QStringLiteral("a\u0085b c."), "en", focus("x", QStringLiteral("a b"))));
    const QString bomText = QStringLiteral("a\uFEFFb c.");
    const auto bom = HS::focusRange(bomText, "en", focus("x", QStringLiteral("a b")));
    ASSERT_TRUE(bom);
    EXPECT_EQ(std::pair(bom->start, bom->end), std::pair(qsizetype(0), bomText.size()));

    // The full stop at 4 is followed by U+0085, which does not close the sentence, so the range
    // goes on to the stop after "on" and ends at 12. With U+FEFF in the same place it ends at 5.
    const QString nel = QStringLiteral("Stop.\u0085Go on. Next.");
    const auto past = HS::focusRange(nel, "en", focus("x", QStringLiteral("stop")));
    ASSERT_TRUE(past);
    EXPECT_EQ(std::pair(past->start, past->end), std::pair(qsizetype(0), nel.indexOf(u" Next")));
    const QString feff = QStringLiteral("Stop.\uFEFFGo on. Next.");
    const auto stop = HS::focusRange(feff, "en", focus("x", QStringLiteral("stop")));
    ASSERT_TRUE(stop);
    EXPECT_EQ(std::pair(stop->start, stop->end), std::pair(qsizetype(0), qsizetype(5)));
}

// A stored highlight wins over the focus colour where they meet, and the focus resumes behind it.
TEST(HighlightSpansBuild, HighlightInsideFocusSentenceSplitsIt) {
    const QString text = QStringLiteral("Intro. The focused sentence is here. Tail.");
    const qsizetype s = text.indexOf(u"focused");
    const qsizetype e = text.indexOf(u" Tail");
    const qsizetype h = text.indexOf(u"sentence");
    // The id 3 equals the paragraph id given to build below; without that match the focus would
    // leave no mark.
    const SpanFocus f{3, QStringLiteral("xref:9"), QStringLiteral("focused"), QString()};
    const auto got = HS::build(3, text, QStringLiteral("en"), {hl("sentence", "b", "en")}, f);
    // With s = 11, h = 19 and e = 36 the cuts are 0, 11, 19, 27, 36 and 42. The focus starts at
    // its quote "focused", not at "The", which opens the sentence.
    const QList<TextSpan> want{plain(0, s), coloured(s, h, kXrefFocus), coloured(h, h + 8, kBlue),
                               coloured(h + 8, e, kXrefFocus), plain(e, text.size())};
    EXPECT_EQ(got, want) << show(got);

    // The same focus aimed at another paragraph leaves only the highlight.
    const SpanFocus elsewhere{4, f.anchorKey, f.text, f.textEn};
    const auto other = HS::build(3, text, QStringLiteral("en"), {hl("sentence", "b", "en")}, elsewhere);
    EXPECT_EQ(other, (QList<TextSpan>{plain(0, h), coloured(h, h + 8, kBlue), plain(h + 8, text.size())}));
}

TEST(HighlightSpansBuild, FormatRangesCarryOnlyBackgrounds) {
    // Plain spans produce no format range, so three spans give one. Start stays a text offset, but
    // the end turns into a length: 5 - 2 = 3.
    const auto ranges = HS::formatRanges({plain(0, 2), coloured(2, 5, kGreen), plain(5, 9)});
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(ranges[0].start, 2);
    EXPECT_EQ(ranges[0].length, 3);
    EXPECT_EQ(ranges[0].format.background().color(), kGreen);
}

// The sources are installed through static functions and would stay in force for later tests, so
// TearDown clears both and resets again.
class RubySpans : public ::testing::Test {
  protected:
    void SetUp() override {
        TranslitRubyDict::reset();
        TranslitRubyDict::setLanguageSource([] { return QStringLiteral("ko"); });
        TranslitRubyDict::setGlossarySource([] {
            // A glossary text holds one pair per line, with the Latin name left of the equals sign
            // and the Korean form right of it. The Korean form is what gets matched in the text,
            // and the Latin name becomes the ruby.
            return QList<TranslitGlossary>{{QStringLiteral("Names translit"), QStringLiteral("ko"),
                                            QStringLiteral("Koral=코랄라\nHavana=하바나스")}};
        });
    }
    void TearDown() override {
        TranslitRubyDict::setLanguageSource(nullptr);
        TranslitRubyDict::setGlossarySource(nullptr);
        TranslitRubyDict::reset();
    }
};

TEST_F(RubySpans, RubyInsideAHighlightKeepsBoth) {
    const QString text = QStringLiteral("그때 코랄라는 하바나스와 말했다");
    // The highlight covers 3 to 10 and so ends in the middle of the second name, which spans 8 to
    // 12. Ruby is matched on the whole text, not per coloured span, so that name keeps its full
    // range. The last argument switches ruby on.
    const auto styled = HS::styled(1, text, QStringLiteral("ko"), {hl("코랄라는 하바")}, std::nullopt, true);
    const qsizetype k = text.indexOf(u"코랄라");
    const qsizetype h = text.indexOf(u"하바나스");
    EXPECT_EQ(styled.spans,
              (QList<TextSpan>{plain(0, k), coloured(k, h + 2, kYellow), plain(h + 2, text.size())}));
    EXPECT_EQ(styled.ruby,
              (QList<RubyMatch>{{k, k + 3, QStringLiteral("Koral")}, {h, h + 4, QStringLiteral("Havana")}}));

    const auto without = HS::styled(1, text, QStringLiteral("ko"), {}, std::nullopt, false);
    EXPECT_TRUE(without.ruby.isEmpty());
    EXPECT_EQ(without.spans, (QList<TextSpan>{plain(0, text.size())}));
}

TEST_F(RubySpans, CacheEmptiesOnlyBeyondItsLimit) {
    RubySpanCache cache;
    const QString text = QStringLiteral("코랄라는");
    // The keys differ just in their first part, so each pass adds a new entry and the loop ends
    // with exactly kLimit of them.
    for (int i = 0; i < RubySpanCache::kLimit; ++i)
        cache.spans(RubySpanCache::key(i, 15, QStringLiteral("Sans"), std::nullopt, 1.5), text);
    ASSERT_EQ(cache.size(), 600);
    cache.spans(RubySpanCache::key(600, 15, QStringLiteral("Sans"), std::nullopt, 1.5), text);
    EXPECT_EQ(cache.size(), 601) << "with 600 entries a new key is simply added";
    const auto& fresh =
        cache.spans(RubySpanCache::key(601, 15, QStringLiteral("Sans"), std::nullopt, 1.5), text);
    EXPECT_EQ(cache.size(), 1) << "with 601 entries the next new key empties the cache first";
    EXPECT_EQ(fresh, (QList<RubyMatch>{{0, 3, QStringLiteral("Koral")}}));

    // A cached key answers from the cache even for another text.
    const QString key = RubySpanCache::key(601, 15, QStringLiteral("Sans"), std::nullopt, 1.5);
    EXPECT_EQ(cache.spans(key, QStringLiteral("다른 글")).size(), 1);
}

TEST(RubySpanCacheKey, JoinsStyleParts) {
    // The colour is written as a decimal number: 0xFF112233 is 4279312947. Without a colour its
    // field stays empty but keeps its bars, so the parts hold their positions, and whole numbers
    // print without a decimal point.
    EXPECT_EQ(RubySpanCache::key(12, 15.5, QStringLiteral("Noto"), 0xFF112233u, 1.6),
              QStringLiteral("12|15.5|Noto|4279312947|1.6"));
    EXPECT_EQ(RubySpanCache::key(12, 15, QStringLiteral("Noto"), std::nullopt, 1),
              QStringLiteral("12|15|Noto||1"));
}

} // namespace
} // namespace zelvora::test
