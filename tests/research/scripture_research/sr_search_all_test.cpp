/*
 * Checks the search over attached research databases, the filter within one book and the resolving
 * of cross-reference targets. The search tests write small SQLite files with the sqlite3 program,
 * attach them and compare the card ids from searchAll with SQL run by that program or with lists
 * written by hand, so the order of hits counts too. The filter test needs no database and passes
 * SrCell values straight to srShownIndexes. The target tests add books and paragraphs to the
 * library, give uids to some and resolve JSON targets against them.
 */
#include "sr_fixture.h"

#include "services/research/grid/sr_search.h"

using namespace zelvora;
using namespace zelvora::test::sr;

namespace {

// Nothing ties a card to a book row, so a test may insert a card whose book is absent or leave
// most columns NULL.
const char* kSearchSchema =
    "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
    "CREATE TABLE sr_book (book_uid TEXT, code TEXT, title_en TEXT, title_ko TEXT);"
    "CREATE TABLE sr_cell (para_uid TEXT, book_uid TEXT, ch TEXT, num TEXT, pos INTEGER, keywords_en TEXT,"
    " keywords_ko TEXT, meaning_en TEXT, meaning_ko TEXT, people_json TEXT, events_json TEXT,"
    " keywords_detail_json TEXT, themes_en TEXT, themes_ko TEXT, crossrefs_json TEXT);";

// A scripture research file of `uuid` built by the sqlite3 program from the schema and `rows`.
QString searchDb(const QString& uuid, const QString& rows, const QString& schema = QString::fromLatin1(kSearchSchema)) {
    // The uuid also names the file, so databases attached in one test need different uuids, or the
    // second would be written to the path of the first.
    const QString path = scratch(uuid + QStringLiteral(".qrvr"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The schema runs first because the db_info insert needs its table. arg() applies to the
    // insert text alone, before `rows` is joined on, so a percent sign in a card such as '50%' is
    // never taken for a place marker.
    sqliteCli(path, schema + QStringLiteral("INSERT INTO db_info VALUES ('kind','scripture'),('uuid','%1');").arg(uuid) + rows);
    return path;
}

QStringList hitUids(const QList<SrHit>& hits) {
    QStringList out;
    for (const SrHit& h : hits) out << h.paraUid;
    return out;
}

// The cards of a small Genesis and Exodus, chosen so each query below separates them.
const char* kRows =
    "INSERT INTO sr_book VALUES ('bkGen','gen','Genesis','창세기'),('bkExo','exo','Exodus',NULL);"
    "INSERT INTO sr_cell (para_uid,book_uid,ch,num,pos,keywords_en,keywords_ko,meaning_en,meaning_ko,people_json,"
    " keywords_detail_json,themes_en,themes_ko,crossrefs_json) VALUES"
    " ('g1','bkGen','1','1',1,'[\"light\",\"day\",\"k3\",\"k4\",\"k5\",\"k6\",\"k7\"]','[\"빛\"]','Light is made','빛이 생기다',"
    "  '[{\"en\":\"God\",\"role_en\":\"maker\"}]',NULL,'[\"origin\"]',NULL,NULL),"
    " ('g2','bkGen','1','2',2,'[\"water\"]',NULL,'a_b and 50%',NULL,NULL,'[{\"en\":\"deep\",\"note_en\":\"sea\"}]',NULL,NULL,NULL),"
    " ('g3','bkGen','2','3',1,NULL,NULL,'axb and 500 and c:\\path',NULL,NULL,NULL,NULL,'[\"창조\"]',"
    "  '[{\"work_en\":\"Psalms\",\"ref\":\"104\"}]'),"
    " ('x1','bkExo','1','10',1,'[\"exit\",\"LIGHT\"]',NULL,NULL,'출애굽 빛',NULL,NULL,NULL,NULL,NULL),"
    " ('x2','bkNo','1','11',1,'[\"orphan\"]',NULL,'no title',NULL,NULL,NULL,NULL,NULL,NULL);";

class SrSearchAll : public ScriptureFixture {};

TEST_F(SrSearchAll, HitsMatchTheSqliteProgramForEachQuery) {
    attach(searchDb(QStringLiteral("sA"), QString::fromUtf8(kRows)));
    const QString file = sr().files().first().path;
    // The oracle: each term in some column, written out by hand for the program.
    struct Case {
        QString query;
        QString where;
    };
    const auto any = [](const QString& pattern) {
        QStringList ors;
        for (const char* c : {"keywords_en", "keywords_ko", "meaning_en", "meaning_ko", "people_json", "themes_en",
                              "themes_ko", "keywords_detail_json", "crossrefs_json", "num"})
            ors << QStringLiteral("c.%1 LIKE '%2' ESCAPE '\\'").arg(QLatin1String(c), pattern);
        return QLatin1Char('(') + ors.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    };
    // Blanks split a query into terms that must all match. The query 1 shows how wide a term
    // reaches: g1, x1 and x2 match by their numbers 1, 10 and 11, and g3 by the 104 in its
    // cross-reference.
    const QList<Case> cases = {
        {QStringLiteral("light"), any(QStringLiteral("%light%"))},
        {QStringLiteral("  light   day "), any(QStringLiteral("%light%")) + " AND " + any(QStringLiteral("%day%"))},
        {QStringLiteral("빛"), any(QStringLiteral("%빛%"))},
        {QStringLiteral("a_b"), any(QStringLiteral("%a\\_b%"))},
        {QStringLiteral("50%"), any(QStringLiteral("%50\\%%"))},
        {QStringLiteral("c:\\path"), any(QStringLiteral("%c:\\\\path%"))},
        {QStringLiteral("role_en"), any(QStringLiteral("%role\\_en%"))},
        {QStringLiteral("sea deep"), any(QStringLiteral("%sea%")) + " AND " + any(QStringLiteral("%deep%"))},
        {QStringLiteral("1"), any(QStringLiteral("%1%"))},
    };
    for (const Case& c : cases) {
        // The LEFT JOIN keeps x2, whose book has no row; its title is NULL, which SQLite sorts
        // before text. arg() doesn't scan what it inserts, so the %1% of the final case isn't read
        // as a place marker.
        const QString out = sqliteCli(file, QStringLiteral("SELECT c.para_uid FROM sr_cell c LEFT JOIN sr_book b ON "
                                                           "b.book_uid = c.book_uid WHERE %1 ORDER BY b.title_en, c.ch, "
                                                           "c.pos LIMIT 400;")
                                                .arg(c.where));
        EXPECT_EQ(hitUids(sr().searchAll(c.query)), out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            << c.query.toStdString();
    }
}

TEST_F(SrSearchAll, LiteralPatternsTermsAndFieldsAsTheCardsHoldThem) {
    attach(searchDb(QStringLiteral("sA"), QString::fromUtf8(kRows)));
    // 'water light' finds nothing because water is on g2 while light is on g1 and x1. For 'LiGhT'
    // x1 precedes g1, as Exodus sorts before Genesis. 'Exodus' itself stands only in a book title,
    // which isn't among the searched columns.
    const QList<std::pair<QString, QStringList>> cases = {
        {QStringLiteral("a_b"), {QStringLiteral("g2")}},
        {QStringLiteral("50%"), {QStringLiteral("g2")}},
        {QStringLiteral("c:\\path"), {QStringLiteral("g3")}},
        {QStringLiteral("light day"), {QStringLiteral("g1")}},
        // Two terms, each in another column of the same card.
        {QStringLiteral("water deep"), {QStringLiteral("g2")}},
        {QStringLiteral("water light"), {}},
        {QStringLiteral("   "), {}},
        {QString(), {}},
        // ASCII letters regardless of case; the untitled book sorts first.
        {QStringLiteral("LiGhT"), {QStringLiteral("x1"), QStringLiteral("g1")}},
        {QStringLiteral("psalms"), {QStringLiteral("g3")}},
        {QStringLiteral("창조"), {QStringLiteral("g3")}},
        {QStringLiteral("Exodus"), {}},
    };
    for (const auto& [query, uids] : cases) EXPECT_EQ(hitUids(sr().searchAll(query)), uids) << query.toStdString();

    const QList<SrHit> hits = sr().searchAll(QStringLiteral("light is"));
    ASSERT_EQ(hits.size(), 1);
    // Compares the whole record. g1 has seven English keywords and the hit lists the first six, so
    // k7 is gone; the JSON array has become text joined by commas.
    EXPECT_EQ(hits[0], (SrHit{QStringLiteral("bkGen"), QStringLiteral("Genesis"), QStringLiteral("창세기"), QStringLiteral("g1"),
                              QStringLiteral("1"), QStringLiteral("Light is made"), QStringLiteral("빛이 생기다"),
                              QStringLiteral("light, day, k3, k4, k5, k6"), QStringLiteral("빛")}));
    const QList<SrHit> orphan = sr().searchAll(QStringLiteral("orphan"));
    ASSERT_EQ(orphan.size(), 1);
    EXPECT_EQ(orphan[0].titleEn, QString());
    EXPECT_EQ(orphan[0].kwKo, QString());
}

TEST_F(SrSearchAll, DatabasesWithoutColumnsOrTablesAreSkippedOrSearchedOnWhatTheyHave) {
    // No themes: still searched. No meaning_en, a selected column: no hits. No sr_cell: none.
    attach(searchDb(QStringLiteral("s1"),
                    QStringLiteral("CREATE TABLE sr_cell (para_uid, book_uid, ch, num, pos, keywords_en, keywords_ko,"
                                   " meaning_en, meaning_ko); INSERT INTO sr_cell VALUES ('a1','b','1','1',1,'[\"zeal\"]',"
                                   "NULL,NULL,NULL); CREATE TABLE sr_book (book_uid, code, title_en, title_ko);"),
                    QStringLiteral("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);")));
    attach(searchDb(QStringLiteral("s2"),
                    QStringLiteral("CREATE TABLE sr_cell (para_uid, book_uid, ch, num, pos, keywords_en, keywords_ko,"
                                   " meaning_ko); INSERT INTO sr_cell VALUES ('b1','b','1','1',1,'[\"zeal\"]',NULL,NULL);"
                                   "CREATE TABLE sr_book (book_uid, code, title_en, title_ko);"),
                    QStringLiteral("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);")));
    attach(searchDb(QStringLiteral("s3"), {}, QStringLiteral("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);")));
    attach(searchDb(QStringLiteral("s4"), QString::fromUtf8(kRows)));
    ASSERT_EQ(sr().files().size(), 4);
    // s2 holds a zeal card as well; b1 is absent because its table has no meaning_en.
    EXPECT_EQ(hitUids(sr().searchAll(QStringLiteral("zeal"))), QStringList{QStringLiteral("a1")});
    // s4 was attached last, so finding x1 shows that a database that can't be queried doesn't end
    // the search for those after it.
    EXPECT_EQ(hitUids(sr().searchAll(QStringLiteral("exit"))), QStringList{QStringLiteral("x1")});
}

TEST_F(SrSearchAll, FourHundredHitsInAllTakenFromTheFirstDatabasesFirst) {
    const auto many = [](const QString& prefix, int n) {
        QString rows = QStringLiteral("INSERT INTO sr_book VALUES ('bk','bk','Book',NULL);");
        for (int i = 0; i < n; ++i)
            rows += QStringLiteral("INSERT INTO sr_cell (para_uid,book_uid,ch,num,pos,meaning_en) VALUES "
                                   "('%1%2','bk','1','%2',%2,'common word');")
                        .arg(prefix)
                        .arg(i);
        return rows;
    };
    attach(searchDb(QStringLiteral("m1"), QStringLiteral("BEGIN;") + many(QStringLiteral("a"), 250) + QStringLiteral("COMMIT;")));
    attach(searchDb(QStringLiteral("m2"), QStringLiteral("BEGIN;") + many(QStringLiteral("b"), 300) + QStringLiteral("COMMIT;")));
    attach(searchDb(QStringLiteral("m3"), QStringLiteral("BEGIN;") + many(QStringLiteral("c"), 10) + QStringLiteral("COMMIT;")));
    const QList<SrHit> hits = sr().searchAll(QStringLiteral("common"));
    ASSERT_EQ(hits.size(), 400);
    EXPECT_EQ(std::count_if(hits.cbegin(), hits.cend(), [](const SrHit& h) { return h.paraUid.startsWith('a'); }), 250);
    // The three files match 250, 300 and 10 cards. The first takes 250 of the 400 places, the
    // second gets the 150 left and the third none, so which cards appear depends on the order of
    // the files.
    EXPECT_EQ(std::count_if(hits.cbegin(), hits.cend(), [](const SrHit& h) { return h.paraUid.startsWith('b'); }), 150);
}

TEST_F(SrSearchAll, AQueryOfThousandsOfWordsEndsWithTheHitsSoFar) {
    attach(searchDb(QStringLiteral("sA"), QString::fromUtf8(kRows)));
    attach(searchDb(QStringLiteral("sB"), QStringLiteral("INSERT INTO sr_cell (para_uid,book_uid,meaning_en) VALUES ('z','b','light');")));
    QStringList words;
    for (int i = 0; i < 5000; ++i) words << QStringLiteral("light");
    // Past SQLite's bound-parameter limit each statement fails: nothing, and no crash.
    EXPECT_EQ(sr().searchAll(words.join(QLatin1Char(' '))), QList<SrHit>{});
    // An ordinary search straight after still finds g1 and x1 in the first file and z in the
    // second, so the failed statements left both databases usable.
    EXPECT_EQ(hitUids(sr().searchAll(QStringLiteral("light"))).size(), 3);
}

TEST_F(SrSearchAll, TheMemoAnswersFromMemoryUntilTheDatabasesChange) {
    attach(searchDb(QStringLiteral("sA"), QString::fromUtf8(kRows)));
    const QString file = sr().files().first().path;
    SrSearchMemo memo;
    // Asked here with blanks around the word and below without them: both must get the same
    // remembered answer.
    EXPECT_EQ(hitUids(memo.hits(QStringLiteral(" water "))), QStringList{QStringLiteral("g2")});
    // Written by the sqlite3 program, not through the service, so no change signal is sent; a
    // fresh search would now find g1 as well.
    sqliteCli(file, QStringLiteral("UPDATE sr_cell SET keywords_en = '[\"water\"]' WHERE para_uid = 'g1';"));
    EXPECT_EQ(hitUids(memo.hits(QStringLiteral("water"))), QStringList{QStringLiteral("g2")});
    EXPECT_FALSE(memo.cell(QStringLiteral("nowhere")).has_value());
    // The signal is what makes the memo drop its answers, so code that alters the databases has to
    // emit it or old hits stay.
    emit hub().changed();
    EXPECT_EQ(hitUids(memo.hits(QStringLiteral("water"))), (QStringList{QStringLiteral("g1"), QStringLiteral("g2")}));
}

// ---- The in-book filter ----

TEST(SrInBookFilter, SearchesTheListedFieldsOnlyAndAcrossTheirJoins) {
    // Nearly every field gets a word of its own, so a query that matches tells which field was
    // searched.
    SrCell c;
    c.paraUid = QStringLiteral("u1");
    c.ch = QStringLiteral("1");
    c.num = QStringLiteral("12");
    c.en = QStringLiteral("In the Beginning");
    c.ko = QStringLiteral("태초에");
    c.meaningEn = QStringLiteral("made");
    c.termMap = QStringLiteral("light=빛");
    c.keywordsKo = {QStringLiteral("하늘")};
    c.themesEn = {QStringLiteral("origin")};
    c.people = {{QStringLiteral("Adam"), QStringLiteral("아담"), QStringLiteral("first man"), {}}};
    c.terms = {{QStringLiteral("termword"), {}, QStringLiteral("termnote"), {}}};
    c.events = {{QStringLiteral("e1"), QStringLiteral("Flood"), {}, {}}};
    SrRef ref;
    ref.workEn = QStringLiteral("Psalms");
    ref.noteEn = QStringLiteral("refnote");
    c.crossrefs = {ref};
    SrCell other = c;
    other.paraUid = QStringLiteral("u2");
    other.ch = QStringLiteral("2");
    const QList<SrCell> cells{c, other};
    const QList<int> both{0, 1}, none{};
    // The wanted values are positions in `cells`. The query is trimmed and compared without case,
    // as one piece, with the joined fields: '12 in' spans the number and the English text,
    // 'beginning 태초' the English and the Korean. 'beginning made' fails because the Korean text
    // stands between those two. A blank query keeps both cards, whereas searchAll answers it with
    // nothing.
    const QList<std::pair<QString, QList<int>>> cases = {
        {QStringLiteral("beginning"), both},
        {QStringLiteral("  BEGINNING "), both},
        {QStringLiteral("beginning 태초"), both},
        {QStringLiteral("12 in"), both},
        {QStringLiteral("light=빛"), both},
        {QStringLiteral("하늘"), both},
        {QStringLiteral("origin"), both},
        {QStringLiteral("psalms"), both},
        {QStringLiteral("adam 아담"), both},
        {QStringLiteral("first man"), none},
        {QStringLiteral("termword"), none},
        {QStringLiteral("termnote"), none},
        {QStringLiteral("flood"), none},
        {QStringLiteral("refnote"), none},
        // Words of the query must stand together as the fields do.
        {QStringLiteral("beginning made"), none},
        {QStringLiteral("    "), both},
    };
    for (const auto& [query, want] : cases)
        EXPECT_EQ(srShownIndexes(cells, std::nullopt, query), want) << query.toStdString();
    EXPECT_EQ(srShownIndexes(cells, QStringLiteral("2"), QStringLiteral("   ")), QList<int>{1});
    EXPECT_EQ(srShownIndexes(cells, QStringLiteral("2"), QStringLiteral("adam")), QList<int>{1});
    EXPECT_EQ(srShownIndexes(cells, QStringLiteral("3"), {}), none);

    // The user's own notes and links come through callbacks asked by paragraph uid. Each answers
    // for one card only, so a match shows whose text was read.
    srUserTexts().researchOf = [](const QString& uid) { return uid == QLatin1String("u2") ? QStringLiteral("My Note") : QString(); };
    srUserTexts().linksOf = [](const QString& uid) {
        return uid == QLatin1String("u1") ? QList<std::pair<QString, QString>>{{QStringLiteral("Site"), QStringLiteral("https://x.org")}}
                                          : QList<std::pair<QString, QString>>{};
    };
    EXPECT_EQ(srShownIndexes(cells, std::nullopt, QStringLiteral("my note")), QList<int>{1});
    EXPECT_EQ(srShownIndexes(cells, std::nullopt, QStringLiteral("site https://x")), QList<int>{0});
    // The callbacks are shared state, so they are cleared again lest later tests search these
    // texts.
    srUserTexts() = {};
}

// ---- Cross-reference targets ----

class SrTargets : public ScriptureFixture {
  protected:
    void SetUp() override {
        ScriptureFixture::SetUp();
        sr().clearBookMemo();
        gen = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"));
        exo = addBook(QStringLiteral("exo"), QStringLiteral("The Exodus"));
        // The number is stored with blanks around it, yet a target with num 1 must find it.
        g1 = addPara(gen, QVariant(), QStringLiteral(" 1 "), QStringLiteral("a"), QVariant(), 1);
        g2 = addPara(gen, QVariant(), QStringLiteral("2"), QStringLiteral("b"), QVariant(), 2);
        e7 = addPara(exo, QVariant(), QStringLiteral("7"), QStringLiteral("c"), QVariant(), 1);
        mapUid(QStringLiteral("para"), g2, QStringLiteral("uG2"));
        mapUid(QStringLiteral("book"), exo, QStringLiteral("bExo"));
    }
    std::optional<std::pair<qint64, QString>> resolve(const char* json) {
        return zelvora::test::awaitTask(sr().resolveTarget(nlohmann::ordered_json::parse(json)));
    }
    qint64 gen = 0, exo = 0, g1 = 0, g2 = 0, e7 = 0;
};

TEST_F(SrTargets, ResolveByUidBookUidCodeOrTitleAndNumber) {
    using R = std::optional<std::pair<qint64, QString>>;
    // A result pairs the paragraph's id with its book's code. An unknown paraUid falls back to the
    // book and number, and fails if the number is missing. The number may be a JSON number or
    // padded text, gen_dup1a still leads to gen, and titles match without regard to case. Values
    // of the wrong JSON type give no result and don't throw.
    const QList<std::pair<const char*, R>> cases = {
        {R"({"paraUid":"uG2"})", R{{g2, "gen"}}},
        {R"({"paraUid":"unknown","code":"gen","num":"1"})", R{{g1, "gen"}}},
        {R"({"paraUid":"unknown","code":"gen"})", R{}},
        {R"({"bookUid":"bExo","num":7})", R{{e7, "exo"}}},
        {R"({"code":"gen_dup1a","num":" 2 "})", R{{g2, "gen"}}},
        {R"({"title":"the exodus","num":"7"})", R{{e7, "exo"}}},
        {R"({"code":"lev","title":"Leviticus","num":"1"})", R{}},
        {R"({"code":"gen","num":"99"})", R{}},
        {R"({"num":"1"})", R{}},
        {R"({"paraUid":42,"code":["x"],"num":{"a":1}})", R{}},
    };
    for (const auto& [json, want] : cases) EXPECT_EQ(resolve(json), want) << json;
}

TEST_F(SrTargets, TargetsWithoutABookUidAreNotHandedTheFirstOnesBook) {
    EXPECT_EQ(resolve(R"({"code":"gen","num":"2"})"), (std::pair<qint64, QString>{g2, "gen"}));
    // Neither target has a bookUid. Were the book remembered under the missing uid, this call
    // would get Genesis from the one before and find no paragraph 7 there.
    EXPECT_EQ(resolve(R"({"code":"exo","num":"7"})"), (std::pair<qint64, QString>{e7, "exo"}));
}

TEST_F(SrTargets, NoWorkspaceGivesNone) {
    setSessionDatabase(nullptr);
    EXPECT_EQ(resolve(R"({"code":"gen","num":"2"})"), std::nullopt);
}

} // namespace
