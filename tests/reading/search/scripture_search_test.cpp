/*
 * Checks scripture search from the typed text to what the reader sees. Most tests store books,
 * chapters, paragraphs and user notes in the session database, run a query and compare the
 * numbers, ids or cells that come back. The query yields rows, which are then turned into hits for
 * one interface language. That language and the user notes are reached through shared service
 * instances, so a test that changes either must search again to see the effect. The tests named
 * for terms, hits and detail need no database and call the static text functions directly.
 */
#include "search_fixture.h"

#include "models/app_database.h"
#include "repositories/scripture_repository.h"
#include "services/reading/scripture_search.h"
#include <QHash>
#include <gtest/gtest.h>
#include <vector>

namespace zelvora::test {
namespace {

using Hit = ScriptureSearch::Hit;

class Search : public SearchFixture {
  protected:
    // Runs the two steps of a search together. With `any` true a paragraph needs one of the terms,
    // with false it needs each of them; for a single term the flag makes no difference. The
    // language is read at call time, so a hit list taken before a locale change keeps its old
    // titles.
    QList<Hit> run(const QStringList& terms, bool any) {
        return ScriptureSearch::hitsOf(ScriptureSearch::query(sessionDatabase()->sql(), terms, any),
                                       L10nService::instance().uiLanguage());
    }
    static QStringList numbers(const QList<Hit>& hits) {
        QStringList out;
        for (const Hit& h : hits) out << h.num;
        return out;
    }
    // The order also makes the chapter's code, so order 0 gives "ch0". Within one book each call
    // needs its own order to keep the codes distinct. Without a Korean title the English one is
    // stored for both languages.
    static qint64 chapter(qint64 bookId, qint64 order, const QString& en, const QString& ko = QString()) {
        return ScriptureRepository::instance().addChapter(bookId, QStringLiteral("ch%1").arg(order), order, en,
                                                          ko.isEmpty() ? en : ko);
    }
    // Two chapters of `perChapter` matching paragraphs each, the later chapter made first so that
    // neither ids nor paragraph positions give the reading order; numbered "<chapter>.<verse>".
    void twoChaptersOf(qint64 bookId, int perChapter) {
        sessionDatabase()->sql().transaction([&] {
            const qint64 second = chapter(bookId, 1, QStringLiteral("Second"));
            const qint64 first = chapter(bookId, 0, QStringLiteral("First"));
            // Both chapters use the same positions 0 to perChapter - 1, and the rows are inserted
            // as 2.1, 1.1, 2.2, 1.2 and so on. Sorting by id or by position alone would therefore
            // mix the chapters, and only a sort that puts chapter order first gives 1.1, 1.2, ...,
            // 2.1.
            for (int i = 0; i < perChapter; ++i) {
                para(bookId, QStringLiteral("2.%1").arg(i + 1), QStringLiteral("light two"), QStringLiteral("빛"), i,
                     second);
                para(bookId, QStringLiteral("1.%1").arg(i + 1), QStringLiteral("light one"), QStringLiteral("빛"), i,
                     first);
            }
        });
    }
};

TEST(SearchTerms, FollowTheFieldAndTheMode) {
    struct Case {
        const char* text;
        bool word;
        QStringList terms;
    };
    // Word mode splits on runs of spaces and drops empty pieces, so blank input gives no terms at
    // all. Phrase mode trims the ends but keeps the two inner spaces, because they are part of
    // what must match.
    const std::vector<Case> cases = {
        {"   ", true, {}},
        {"  light  river ", true, {QStringLiteral("light"), QStringLiteral("river")}},
        {"  light  river ", false, {QStringLiteral("light  river")}},
        // A no-break space separates words as it does in the field's own rules.
        {"빛\u00A0강", true, {QStringLiteral("빛"), QStringLiteral("강")}},
    };
    for (const Case& c : cases) EXPECT_EQ(ScriptureSearch::terms(QString::fromUtf8(c.text), c.word), c.terms) << c.text;
}

TEST_F(Search, WordsMustAllOccurInAnyOfTheThreeTexts) {
    const qint64 b = book(QStringLiteral("okeb"), QStringLiteral("Okeb"));
    para(b, QStringLiteral("1"), QStringLiteral("The Light by the river"), QStringLiteral("강가의 빛"), 0);
    para(b, QStringLiteral("2"), QStringLiteral("light only"), QStringLiteral("빛"), 1);
    // Neither body of this paragraph holds a search word, so it can be found through its user note
    // alone.
    const qint64 noted = para(b, QStringLiteral("3"), QStringLiteral("nothing here"), QStringLiteral("없음"), 2);
    ParagraphExtrasService::instance().setUserNote(noted, QStringLiteral("river of light in my words"));
    EXPECT_EQ(numbers(run({QStringLiteral("LIGHT"), QStringLiteral("river")}, false)),
              (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    EXPECT_EQ(numbers(run({QStringLiteral("light"), QStringLiteral("river")}, true)),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // A phrase is one term, inner spaces kept.
    EXPECT_EQ(numbers(run({QStringLiteral("by the river")}, true)), QStringList{QStringLiteral("1")});
    // The stored text has one space between the words and the term has two. Spaces inside a phrase
    // are not collapsed, so nothing matches.
    EXPECT_TRUE(run({QStringLiteral("the  river")}, true).isEmpty());
}

TEST_F(Search, KoreanMatchesExactlyAndLikeWildcardsKeepTheirMeaning) {
    const qint64 b = book(QStringLiteral("okeb"), QStringLiteral("Okeb"));
    para(b, QStringLiteral("1"), QStringLiteral("50% of the seekers"), QStringLiteral("구도자의 절반"), 0);
    para(b, QStringLiteral("2"), QStringLiteral("5 rivers"), QStringLiteral("다섯 강"), 1);
    para(b, QStringLiteral("3"), QStringLiteral("cat"), QStringLiteral("고양이"), 2);
    EXPECT_EQ(numbers(run({QStringLiteral("구도자")}, true)), QStringList{QStringLiteral("1")});
    // The stored word has no space inside, and a space in the term has to be matched like any
    // other character.
    EXPECT_TRUE(run({QStringLiteral("구도 자")}, true).isEmpty());
    // The percent sign stays a wildcard: the pattern becomes "%5%%", which is met by any text with
    // a 5 in it, so "5 rivers" is found beside "50% of the seekers". In the next check the
    // underscore stands for exactly one character, so "c_t" finds "cat".
    EXPECT_EQ(numbers(run({QStringLiteral("5%")}, true)), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(numbers(run({QStringLiteral("c_t")}, true)), QStringList{QStringLiteral("3")});
}

TEST_F(Search, CurlyAndFullWidthQuotesMatchStraightOnesBothWays) {
    const qint64 b = book(QStringLiteral("okeb"), QStringLiteral("Okeb"));
    para(b, QStringLiteral("1"), QStringLiteral("I don\u2019t know"), QStringLiteral("없음"), 0);
    para(b, QStringLiteral("2"), QStringLiteral("I don't see"), QStringLiteral("없음"), 1);
    para(b, QStringLiteral("3"), QStringLiteral("the \u201Clight\u201D"), QStringLiteral("그는 \u2018빛\u2019이라"), 2);
    para(b, QStringLiteral("4"), QStringLiteral("a \uFF02light\uFF02 and won\uFF07t"), QStringLiteral("없음"), 3);
    // Holds the word without a quote and with a double quote. It must stay out of the results for
    // "don't", which shows that quotes are folded to a common form and not dropped.
    para(b, QStringLiteral("5"), QStringLiteral("dont, don\"t"), QStringLiteral("없음"), 4);
    const qint64 noted = para(b, QStringLiteral("6"), QStringLiteral("nothing"), QStringLiteral("없음"), 5);
    ParagraphExtrasService::instance().setUserNote(noted, QStringLiteral("내 \u201C번역\u201D"));
    struct Case {
        const char* term;
        QStringList found;
    };
    // The direction of a quote does not count, so a term with its curly quotes reversed finds the
    // same paragraphs as a straight one. The folding has to reach the English body, the Korean
    // body (paragraph 3) and the user note (paragraph 6). The last case finds nothing because
    // "light" is stored here between double quotes only.
    const std::vector<Case> cases = {
        {"don't", {QStringLiteral("1"), QStringLiteral("2")}},
        {"don\u2019t", {QStringLiteral("1"), QStringLiteral("2")}},
        {"don\u2018t", {QStringLiteral("1"), QStringLiteral("2")}},
        {"don\uFF07t", {QStringLiteral("1"), QStringLiteral("2")}},
        {"won't", {QStringLiteral("4")}},
        {"\"light\"", {QStringLiteral("3"), QStringLiteral("4")}},
        {"\u201Dlight\u201C", {QStringLiteral("3"), QStringLiteral("4")}},
        {"'빛'", {QStringLiteral("3")}},
        {"\"번역\"", {QStringLiteral("6")}},
        // Single and double quotes stay apart.
        {"don\"t", {QStringLiteral("5")}},
        {"'light'", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numbers(run({QString::fromUtf8(c.term)}, true)), c.found) << c.term;
}

// The engine finds matching translations once instead of per paragraph; it must find exactly the
// paragraphs that the plain clause, one key lookup per paragraph, finds.
TEST_F(Search, FindsWhatTheClausePerParagraphFinds) {
    Database& sql = sessionDatabase()->sql();
    const qint64 b = book(QStringLiteral("okeb"), QStringLiteral("Okeb"));
    // The same word as decomposed Hangul. It looks identical but consists of other code points, so
    // the composed and the decomposed term are searched as separate cases below and each must
    // agree with the reference.
    const QString nfd = QString(QStringLiteral("생수")).normalized(QString::NormalizationForm_D);
    struct Row {
        const char* en;
        QString ko;
    };
    const std::vector<Row> rows = {
        {"Living Water flows", QStringLiteral("생수가 흐른다")},
        {"living water", QString()},
        {"LIVING WATERS", QStringLiteral("생수")},
        {"100% pure_water", QStringLiteral("백 퍼센트")},
        {"nothing", nfd},
        {"\u00C4pfel and more", QStringLiteral("사과")},
        {"nothing", QStringLiteral("없음")},
        {"nothing", QStringLiteral("없음")},
    };
    QList<qint64> ids;
    for (const Row& r : rows)
        ids << para(b, QString::number(ids.size() + 1), QString::fromUtf8(r.en), r.ko, ids.size());
    // Takes an index into `ids`, not a paragraph id, and gives the stored id as text for building
    // keys.
    const auto id = [&](int i) { return QString::number(ids[i]); };
    // Keys that name a paragraph, and keys that only look as if they did.
    const QList<std::pair<QString, QString>> extras = {
        {QStringLiteral("userNote:") + id(6), QStringLiteral("my living water 생수")},
        {QStringLiteral("userNote:0") + id(4), QStringLiteral("living water")},
        {QStringLiteral("USERNOTE:") + id(5), QStringLiteral("living water")},
        {QStringLiteral("userNote:+") + id(1), QStringLiteral("50% apples")},
        {QStringLiteral("userNote:") + id(3) + QLatin1Char(' '), QStringLiteral("my words")},
        {QStringLiteral("userNote: ") + id(2), QStringLiteral("my words")},
        {QStringLiteral("userNote:") + id(2) + QStringLiteral("x"), QStringLiteral("living water")},
        {QStringLiteral("other:") + id(7), QStringLiteral("living water")},
        {QStringLiteral("userNote:") + id(7), nfd + QStringLiteral(" \u00E4pfel")},
        {QStringLiteral("userNote:"), QStringLiteral("living water")},
        {QStringLiteral("userNote:99999999999999999999"), QStringLiteral("living water")},
    };
    // Written straight into the table, because the note service takes a numeric paragraph id and
    // so offers no way to ask for a malformed key. An engine that reads the id out of the key must
    // reject forms that a lenient number parser accepts, such as a leading zero, a plus sign or a
    // surrounding space, and must cope with digits too large for 64 bits.
    for (const auto& [k, v] : extras)
        sql.exec(QStringLiteral("INSERT OR REPLACE INTO para_extras (k, v) VALUES (?, ?)"), {k, v});

    // Builds one bracketed clause per term and joins them, so with AND the terms may be met by
    // different texts of the same paragraph. `terms` must not be empty, or the WHERE would have no
    // condition. Terms go into the patterns unescaped, which keeps % and _ as wildcards here too.
    const auto reference = [&](const QStringList& terms, bool any) {
        QStringList clauses;
        QVariantList params;
        for (const QString& t : terms) {
            // The LIKE on the key is only a prefix filter, and by SQLite's default it ignores
            // ASCII case, so "USERNOTE:" can pass it. The equality after it decides: it compares
            // with the id written in plain decimal, so an added zero, sign, space or letter makes
            // the key fail.
            clauses << QStringLiteral("(p.body_en LIKE ? OR p.body_ko LIKE ? OR EXISTS(SELECT 1 FROM para_extras x "
                                      "WHERE x.k LIKE ? AND x.k = 'userNote:' || p.id AND x.v LIKE ?))");
            const QString pattern = QLatin1Char('%') + t + QLatin1Char('%');
            // The four values must follow the order of the question marks in the clause: English,
            // Korean, key prefix, note.
            params << pattern << pattern << QStringLiteral("userNote:%") << pattern;
        }
        QList<qint64> out;
        // Ordering by position is enough to match the reading order here, since the paragraphs
        // share one book, have no chapter and stand at distinct positions.
        sql.forEach(QStringLiteral("SELECT p.id FROM paragraphs p WHERE ") +
                        clauses.join(any ? QStringLiteral(" OR ") : QStringLiteral(" AND ")) +
                        QStringLiteral(" ORDER BY p.order_index"),
                    params, [&](const SqlCursor& c) { out << c.int64(0); });
        return out;
    };
    struct Case {
        QStringList terms;
        bool any;
    };
    const std::vector<Case> cases = {
        {{QStringLiteral("living water")}, true},
        {{QStringLiteral("LIVING")}, true},
        {{QStringLiteral("생수")}, true},
        {{nfd}, true},
        {{QStringLiteral("%")}, true},
        {{QStringLiteral("_")}, true},
        {{QStringLiteral("water%")}, true},
        {{QStringLiteral("w_ter")}, true},
        {{QStringLiteral("100%")}, true},
        {{QStringLiteral("50%")}, true},
        {{QStringLiteral("my")}, true},
        {{QStringLiteral("words")}, true},
        {{QStringLiteral("\u00E4pfel")}, true},
        {{QStringLiteral("\u00C4PFEL")}, true},
        {{QStringLiteral("living"), QStringLiteral("생수")}, false},
        {{QStringLiteral("living"), QStringLiteral("생수")}, true},
        {{QStringLiteral("my"), QStringLiteral("water")}, false},
    };
    for (const Case& c : cases) {
        QList<qint64> found;
        // The ids are kept in the order of the hits, so the comparison below fails on a wrong
        // order as well as on a missing or extra paragraph.
        for (const Hit& h : run(c.terms, c.any)) found << h.pid;
        EXPECT_EQ(found, reference(c.terms, c.any)) << c.terms.join(QLatin1Char('|')).toStdString() << " any=" << c.any;
    }
    // Not every case is empty, and the look-alike keys were the ones to leave out.
    EXPECT_EQ(reference({QStringLiteral("my")}, true), (QList<qint64>{ids[6]}));
}

TEST_F(Search, ProofreadingBooksAreNeverSearchedAndRowsStopAtFiveHundred) {
    // Made first and holding a matching paragraph, so it would show up among the hits if its book
    // were not left out. The word stands in capitals in the middle of the title.
    const qint64 proof = book(QStringLiteral("x"), QStringLiteral("Draft PROOFREADING copy"));
    para(proof, QStringLiteral("1"), QStringLiteral("light"), QStringLiteral("빛"));
    const qint64 a = book(QStringLiteral("a"), QStringLiteral("A"));
    const qint64 b = book(QStringLiteral("b"), QStringLiteral("B"));
    auto db = sessionDatabase();
    db->sql().transaction([&] {
        for (int i = 0; i < 350; ++i) {
            para(b, QString::number(i), QStringLiteral("light b"), QStringLiteral("빛"), i);
            // Book a gets falling positions: i = 0 lies at 1000 and i = 349 at 651. Its last
            // inserted paragraph is thus the first to be read, which is why the first hit must be
            // number 349.
            para(a, QString::number(i), QStringLiteral("light a"), QStringLiteral("빛"), 1000 - i);
        }
    });
    const QList<Hit> hits = run({QStringLiteral("light")}, true);
    ASSERT_EQ(hits.size(), 500);
    EXPECT_EQ(hits.first().bid, a);
    // Within a book in paragraph order.
    EXPECT_EQ(hits.first().num, QStringLiteral("349"));
    // Of 700 matches 500 are listed: the 350 of book a fill indexes 0 to 349, and book b gets the
    // remaining 150 from index 350 on.
    EXPECT_EQ(hits[349].bid, a);
    EXPECT_EQ(hits[350].bid, b);
    for (const Hit& h : hits) ASSERT_NE(h.bid, proof);
}

TEST_F(Search, HitsComeInReadingOrderAndTheCutFollowsIt) {
    const qint64 b = book(QStringLiteral("okeb"), QStringLiteral("Okeb"));
    twoChaptersOf(b, 3);
    EXPECT_EQ(numbers(run({QStringLiteral("light")}, true)),
              (QStringList{QStringLiteral("1.1"), QStringLiteral("1.2"), QStringLiteral("1.3"), QStringLiteral("2.1"),
                           QStringLiteral("2.2"), QStringLiteral("2.3")}));

    // Past the cap, what is cut is the end of the reading order.
    const qint64 big = book(QStringLiteral("big"), QStringLiteral("Big"));
    twoChaptersOf(big, 300);
    const QList<Hit> hits = run({QStringLiteral("light")}, true);
    ASSERT_EQ(hits.size(), ScriptureSearch::kRowLimit);
    // The first book holds indexes 0 to 5, although "big" comes before "okeb" in the alphabet, so
    // books are not sorted by code or title. The big book's first chapter then fills 6 to 305 and
    // its second starts at 306. Index 499 is the last one listed, which is verse 499 - 306 + 1 =
    // 194.
    EXPECT_EQ(hits[5].num, QStringLiteral("2.3"));
    EXPECT_EQ(hits[6].num, QStringLiteral("1.1"));
    EXPECT_EQ(hits[305].num, QStringLiteral("1.300"));
    EXPECT_EQ(hits[306].num, QStringLiteral("2.1"));
    EXPECT_EQ(hits.last().num, QStringLiteral("2.194"));
}

TEST_F(Search, TheResultCountsEveryMatchBesidesTheListedHits) {
    const qint64 b = book(QStringLiteral("okeb"), QStringLiteral("Okeb"));
    twoChaptersOf(b, 350);
    para(b, QStringLiteral("x"), QStringLiteral("dark"), QStringLiteral("어둠"), 0);
    // Both the hits and the total are derived from one query's rows, so the total has to survive
    // the cut at the row limit: 2 × 350 = 700 matches against 500 hits. An empty result must give
    // a total of 0.
    const auto result = [](const QStringList& terms) {
        return ScriptureSearch::resultOf(ScriptureSearch::query(sessionDatabase()->sql(), terms, true),
                                         L10nService::instance().uiLanguage());
    };
    const ScriptureSearch::Result capped = result({QStringLiteral("light")});
    EXPECT_EQ(capped.hits.size(), ScriptureSearch::kRowLimit);
    EXPECT_EQ(capped.total, 700);
    const ScriptureSearch::Result one = result({QStringLiteral("dark")});
    EXPECT_EQ(one.hits.size(), 1);
    EXPECT_EQ(one.total, 1);
    const ScriptureSearch::Result none = result({QStringLiteral("absent")});
    EXPECT_TRUE(none.hits.isEmpty());
    EXPECT_EQ(none.total, 0);
}

// Each row carries its paragraph's stored texts and numbers whole, whatever the text: Korean, a
// long paragraph that is decoded apart from short ones, quotes and search operators kept as
// stored, a paragraph without number or chapter.
TEST_F(Search, RowsCarryTheStoredCellsAsTheyAre) {
    const qint64 b = book(QStringLiteral("okeb"), QStringLiteral("The Okeb"), QStringLiteral("오케브"));
    const qint64 hill = chapter(b, 0, QStringLiteral("The Hill"), QStringLiteral("언덕"));
    chapter(b, 1, QStringLiteral("The Vale"), QStringLiteral("골짜기"));
    const QString korean = QStringLiteral("생명의 물이 흐르는 강가에서");
    const QString quoted = QStringLiteral("He said \u201Clight\u201D AND NOT dark* OR (water) NEAR/2 -river");
    QString longKo;
    // The remainder keeps each value within the 11172 Hangul syllables that start at U+AC00. As 37
    // shares no factor with 11172, the 1500 syllables all differ, so a shifted or cut copy would
    // not compare equal. Each takes three bytes in UTF-8, 4500 in total, which passes the size
    // asserted below.
    for (int i = 0; i < 1500; ++i) longKo += QChar(0xAC00 + (i * 37) % 11172);
    const QString longEn = QString(2500, QLatin1Char('a')) + QStringLiteral(" lantern ") + QString(2500, QLatin1Char('z'));
    ASSERT_GT(longKo.toUtf8().size(), 4096);
    const qint64 pKorean = para(b, QStringLiteral("1"), QStringLiteral("river bank"), korean, 0, hill);
    const qint64 pQuoted = para(b, QStringLiteral("2"), quoted, QStringLiteral("따옴표"), 1, hill);
    const qint64 pLong = para(b, QStringLiteral("3"), longEn, longKo, 2, hill);
    const qint64 pLoose = para(b, QString(), QStringLiteral("a loose ember"), QStringLiteral("불씨"), 3);

    struct Case {
        const char* term;
        qint64 pid;
        QString en;
        QString ko;
        QString num;
        std::optional<qint64> cid;
        const char* chapterEn;
        const char* chapterKo;
        // Counts from 1, so the chapter stored with order 0 is number 1. A paragraph without a
        // chapter gets 0 for both number and count, even though its book has two chapters.
        int chapterNumber;
        int chapterCount;
    };
    // The second term has straight quotes while the stored text has curly ones. It must match, yet
    // the row must give back the curly quotes: folding serves the comparison and does not alter
    // the returned cell. Its AND, NOT, OR, star and brackets are matched as plain characters.
    const std::vector<Case> cases = {
        {"물이 흐르는", pKorean, QStringLiteral("river bank"), korean, QStringLiteral("1"), hill, "The Hill", "언덕", 1, 2},
        {"\"light\" AND NOT dark* OR (water)", pQuoted, quoted, QStringLiteral("따옴표"), QStringLiteral("2"), hill,
         "The Hill", "언덕", 1, 2},
        {"lantern", pLong, longEn, longKo, QStringLiteral("3"), hill, "The Hill", "언덕", 1, 2},
        {"ember", pLoose, QStringLiteral("a loose ember"), QStringLiteral("불씨"), QString(), std::nullopt, "", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        const QList<ScriptureSearch::Row> rows =
            ScriptureSearch::query(sessionDatabase()->sql(), {QString::fromUtf8(c.term)}, true);
        // Has to stop the test on failure, because first() may not be called on an empty list.
        ASSERT_EQ(rows.size(), 1);
        const ScriptureSearch::Row& r = rows.first();
        EXPECT_EQ(r.pid, c.pid);
        EXPECT_EQ(r.bid, b);
        EXPECT_EQ(r.cid, c.cid);
        EXPECT_EQ(r.num, c.num);
        EXPECT_EQ(r.en, c.en);
        EXPECT_EQ(r.ko, c.ko);
        EXPECT_EQ(r.bookTitleEn, QStringLiteral("The Okeb"));
        EXPECT_EQ(r.bookTitleKo, QStringLiteral("오케브"));
        EXPECT_EQ(r.chapterTitleEn, QString::fromUtf8(c.chapterEn));
        EXPECT_EQ(r.chapterTitleKo, QString::fromUtf8(c.chapterKo));
        EXPECT_EQ(r.chapterNumber, c.chapterNumber);
        EXPECT_EQ(r.chapterCount, c.chapterCount);
        EXPECT_EQ(ScriptureSearch::totalOf(rows), 1);
    }
    // The long paragraph's hit is shown as excerpts marked where the term stands in the whole text.
    const Hit hit = ScriptureSearch::hitOf(
        ScriptureSearch::query(sessionDatabase()->sql(), {QStringLiteral("lantern")}, true).value(0), QStringLiteral("ko"));
    // No user note exists for this paragraph, so in Korean the hit shows the stored text, at full
    // length.
    EXPECT_EQ(hit.ko, longKo);
    EXPECT_EQ(ScriptureSearch::highlightRanges(hit.en, {QStringLiteral("lantern")}),
              (QList<std::pair<int, int>>{{2501, 7}}));
    // The term starts at 2500 + 1 = 2501. The excerpt begins 160 before that, at 2341, and ends
    // 200 after it, at 2701, which makes 360 characters. Text is left out on both sides, hence the
    // two ellipses.
    EXPECT_EQ(ScriptureSearch::detailText(hit.en, {QStringLiteral("lantern")}, false),
              QStringLiteral("… ") + longEn.mid(2341, 360) + QStringLiteral(" …"));

    // Read as operators, the OR or the star could widen this search. Taken as plain text the term
    // occurs nowhere, so there are no rows, and totalOf must accept the empty list.
    const QList<ScriptureSearch::Row> none =
        ScriptureSearch::query(sessionDatabase()->sql(), {QStringLiteral("\"absent\" OR *")}, true);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(ScriptureSearch::totalOf(none), 0);
}

TEST_F(Search, EachHitNamesItsChapterAndWhetherTheBookHasMore) {
    const qint64 many = book(QStringLiteral("many"), QStringLiteral("Many"));
    // The orders 5 and 2 leave gaps on purpose of the check: the expected number 2 is the
    // chapter's rank in the book, neither its stored order nor its place by id.
    const qint64 later = chapter(many, 5, QStringLiteral("The Vale"), QStringLiteral("골짜기"));
    chapter(many, 2, QStringLiteral("The Hill"), QStringLiteral("언덕"));
    para(many, QStringLiteral("4"), QStringLiteral("light in the vale"), QStringLiteral("빛"), 0, later);
    const qint64 lone = book(QStringLiteral("lone"), QStringLiteral("Lone"));
    para(lone, QStringLiteral("1"), QStringLiteral("light alone"), QStringLiteral("빛"), 0,
         chapter(lone, 0, QStringLiteral("Only"), QStringLiteral("하나")));
    const qint64 loose = book(QStringLiteral("loose"), QStringLiteral("Loose"));
    para(loose, QStringLiteral("1"), QStringLiteral("light unbound"), QStringLiteral("빛"), 0);

    struct Expected {
        qint64 bid;
        const char* title;
        int number;
        bool many;
    };
    // Runs a new search on each call, so the same data can be checked again after the locale
    // changes. Hits are expected in the order in which the three books were made.
    const auto check = [&](const std::vector<Expected>& expected) {
        const QList<Hit> hits = run({QStringLiteral("light")}, true);
        // Guards the indexing below. On failure it leaves the lambda only, so the test goes on to
        // the next check.
        ASSERT_EQ(hits.size(), qsizetype(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].title);
            EXPECT_EQ(hits[i].bid, expected[i].bid);
            EXPECT_EQ(hits[i].chapterTitle, QString::fromUtf8(expected[i].title));
            EXPECT_EQ(hits[i].chapterNumber, expected[i].number);
            EXPECT_EQ(hits[i].bookHasManyChapters, expected[i].many);
        }
    };
    // The vale is the second chapter by its place, though made first.
    check({{many, "골짜기", 2, true}, {lone, "하나", 1, false}, {loose, "", 0, false}});
    // Only the language changes, not the data. Titles must switch to English while numbers and
    // flags stay as they were.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    check({{many, "The Vale", 2, true}, {lone, "Only", 1, false}, {loose, "", 0, false}});
}

TEST_F(Search, TheSecondTextFollowsTheUiLanguage) {
    const qint64 b = book(QStringLiteral("okeb"), QStringLiteral("The_Okeb"), QStringLiteral("오케브"));
    const qint64 p = para(b, QStringLiteral("1"), QStringLiteral("light"), QStringLiteral("저장된 빛"));
    ParagraphExtrasService::instance().setUserNote(p, QStringLiteral("  나의 빛  "));
    // value(0) yields a default hit when nothing is found, so a failed search shows up as failed
    // comparisons and not as an invalid access.
    Hit hit = run({QStringLiteral("light")}, true).value(0);
    // In Korean the user's note takes the place of the stored Korean text, with its outer spaces
    // removed. In English the second text is empty, even though both a note and a stored Korean
    // text exist. The title follows the language too, and its underscore is shown as a space.
    EXPECT_EQ(hit.ko, QStringLiteral("나의 빛"));
    EXPECT_EQ(hit.title, QStringLiteral("오케브"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    hit = run({QStringLiteral("light")}, true).value(0);
    EXPECT_TRUE(hit.ko.isEmpty());
    EXPECT_EQ(hit.title, QStringLiteral("The Okeb"));
}

TEST(SearchHits, KeysAndGroups) {
    const auto hit = [](qint64 pid, qint64 bid, const QString& title, const QString& num) {
        Hit h;
        h.pid = pid;
        h.bid = bid;
        h.title = title;
        h.num = num;
        return h;
    };
    const Hit a = hit(1, 7, QStringLiteral("A"), QStringLiteral("12"));
    const Hit b = hit(2, 7, QStringLiteral("A"), QString());
    const Hit c = hit(3, 9, QStringLiteral("C"), QStringLiteral("1"));
    const QHash<qint64, QString> codes{{7, QStringLiteral("okeb")}};
    // The readable key needs both a book code and a paragraph number. If either is missing, both
    // parts fall back to ids: b has a code but no number and gives "7|2", c has a number but no
    // code and gives "9|3".
    EXPECT_EQ(ScriptureSearch::keyOf(a, codes), QStringLiteral("cell:okeb|12"));
    EXPECT_EQ(ScriptureSearch::keyOf(b, codes), QStringLiteral("cell:7|2"));
    EXPECT_EQ(ScriptureSearch::keyOf(c, codes), QStringLiteral("cell:9|3"));
    // The hits of book 7 are split by one of book 9. They must still form one group of two, and
    // groups stand in the order in which their books first appear.
    const auto groups = ScriptureSearch::groups({a, c, b});
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].bid, 7);
    EXPECT_EQ(groups[0].count, 2);
    EXPECT_EQ(groups[1].count, 1);
}

TEST(SearchDetail, ExcerptsAroundTheTerms) {
    const QString at1400(1400, QLatin1Char('x'));
    // Exactly 1400 characters still count as short, so the text comes back whole although the term
    // is absent.
    EXPECT_EQ(ScriptureSearch::detailText(at1400, {QStringLiteral("y")}, false), at1400);
    // The finds start at 600 and 600 + 5 + 95 = 700, and the whole is 1406 characters, just over
    // the length that is shown uncut.
    const QString longText = QString(600, QLatin1Char('x')) + QStringLiteral("Light") + QString(95, QLatin1Char('x')) +
                             QStringLiteral("light") + QString(701, QLatin1Char('x'));
    ASSERT_GT(longText.size(), 1400);
    const QString excerpt = ScriptureSearch::detailText(longText, {QStringLiteral("LIGHT")}, false);
    // Two finds 100 apart give one window, from 160 before the first to 200 after it.
    EXPECT_EQ(excerpt, QStringLiteral("… ") + longText.mid(440, 360) + QStringLiteral(" …"));
    // With no find to centre on, the start of the text is shown, so there is an ellipsis at the
    // end only.
    EXPECT_EQ(ScriptureSearch::detailText(longText, {QStringLiteral("absent")}, false),
              longText.left(1400) + QStringLiteral(" …"));
    // The last argument asks for the full text and overrides the shortening.
    EXPECT_EQ(ScriptureSearch::detailText(longText, {QStringLiteral("light")}, true), longText);
}

TEST(SearchDetail, HighlightsIgnoreCaseAndTakeTermsLiterally) {
    using Ranges = QList<std::pair<int, int>>;
    // Each pair is a start and a length, not a start and an end.
    EXPECT_EQ(ScriptureSearch::highlightRanges(QStringLiteral("the light, the LIGHT"), {QStringLiteral("Light")}),
              (Ranges{{4, 5}, {15, 5}}));
    // Read as a regular expression, "(b)" would also mark the b in "ab" and would leave out the
    // brackets.
    EXPECT_EQ(ScriptureSearch::highlightRanges(QStringLiteral("a (b) ab"), {QStringLiteral("(b)")}), (Ranges{{2, 3}}));
    EXPECT_TRUE(ScriptureSearch::highlightRanges(QStringLiteral("abc"), {}).isEmpty());
}

TEST(SearchDetail, QuotesOfEitherFormAreMarkedWhereTheyStand) {
    using Ranges = QList<std::pair<int, int>>;
    struct Case {
        const char* text;
        const char* term;
        Ranges ranges;
    };
    // Ranges refer to the text as given, so folding a quote must not shift positions. The opening
    // and closing quote of one word may even differ in form, as in the third case. In the fourth,
    // the first character takes two UTF-16 units and the space one, so the match starts at 3.
    const std::vector<Case> cases = {
        {"I don\u2019t, DON'T", "don't", {{2, 5}, {9, 5}}},
        {"I don't", "don\u2019t", {{2, 5}}},
        {"say \u201Clight\uFF02 \"light\"", "\"light\"", {{4, 7}, {12, 7}}},
        // A character outside the basic plane keeps the positions in UTF-16 units.
        {"\U0001D11E \uFF07a\u2018", "'a'", {{3, 3}}},
        {"don\"t", "don't", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptureSearch::highlightRanges(QString::fromUtf8(c.text), {QString::fromUtf8(c.term)}), c.ranges)
            << c.text;
}

TEST(SearchDetail, ExcerptsFindTermsWhateverTheirQuotes) {
    const QString longText =
        QString(900, QLatin1Char('x')) + QStringLiteral("don\u2019t") + QString(900, QLatin1Char('x'));
    // The find at 900 gives a window from 740 to 1100. If the curly quote were not matched, the
    // result would be the first 1400 characters instead.
    EXPECT_EQ(ScriptureSearch::detailText(longText, {QStringLiteral("don't")}, false),
              QStringLiteral("… ") + longText.mid(740, 360) + QStringLiteral(" …"));
}

} // namespace
} // namespace zelvora::test
