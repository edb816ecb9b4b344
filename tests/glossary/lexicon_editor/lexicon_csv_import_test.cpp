/*
 * Checks how table text becomes import rows: a line is split into cells, raw bytes are decoded to
 * text, and a plan gathers the rows, the header flag, the skipped count and a stop reason. The
 * later tests cover candidate rows: flattening of their JSON cells, confidence labels and list
 * order. Several tests walk a table of cases and print the case's text or name on failure. One
 * goes through a real database file, filled by lexedtest::freshLex and the SQLite C API and then
 * read back by lexed::load.
 */
#include "services/glossary/lexicon/lexicon_csv_import.h"
#include "services/glossary/lexicon/lexicon_editor_data.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"

#include <QFile>
#include <QJsonDocument>
#include <sqlite3.h>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

TEST(LexCsvSplit, CellsQuotesAndTrimming) {
    struct Case {
        QString line;
        QChar sep;
        QStringList cells;
    };
    const QChar comma(QLatin1Char(',')), tab(QLatin1Char('\t'));
    // Inside quoting a doubled quote stands for one quote; outside it, each quote just toggles
    // quoting. So """b""" opens, yields a quote, b and a quote, then closes, giving "b" with its
    // quotes, while ""b"" opens and closes twice around a bare b. Trimming comes after the quotes
    // are resolved, so " y " loses its inner spaces too. An empty line is one empty cell, not zero
    // cells.
    const std::vector<Case> cases = {
        {QStringLiteral("a,b"), comma, {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("\"\"\"b\"\"\""), comma, {QStringLiteral("\"b\"")}},
        {QStringLiteral("\"\"b\"\""), comma, {QStringLiteral("b")}},
        {QStringLiteral("\"a,b\",c"), comma, {QStringLiteral("a,b"), QStringLiteral("c")}},
        {QStringLiteral("  x  ,\" y \""), comma, {QStringLiteral("x"), QStringLiteral("y")}},
        // A quote opens quoting anywhere in a cell.
        {QStringLiteral("a\"b,c\"d,e"), comma, {QStringLiteral("ab,cd"), QStringLiteral("e")}},
        // An unbalanced quote keeps the rest of the line in one cell.
        {QStringLiteral("\"open,x,y"), comma, {QStringLiteral("open,x,y")}},
        {QString(), comma, {QString()}},
        {QStringLiteral("a,"), comma, {QStringLiteral("a"), QString()}},
        {QStringLiteral("a\tb,c"), tab, {QStringLiteral("a"), QStringLiteral("b,c")}},
        {QStringLiteral("\"t\tx\"\tv"), tab, {QStringLiteral("t\tx"), QStringLiteral("v")}},
        // Plain cells around a quoted one, each cut at its own separator.
        {QStringLiteral(",,"), comma, {QString(), QString(), QString()}},
        {QStringLiteral("x, \"a\"\"b\" ,y"), comma, {QStringLiteral("x"), QStringLiteral("a\"b"), QStringLiteral("y")}},
        {QStringLiteral("\"a\"b\"c,d\",e"), comma, {QStringLiteral("abc,d"), QStringLiteral("e")}},
        // Two quotes outside quoting open and close it at once.
        {QStringLiteral("a\"\"b,c"), comma, {QStringLiteral("ab"), QStringLiteral("c")}},
        {QStringLiteral("\"a\" ,"), comma, {QStringLiteral("a"), QString()}},
        // A doubled quote at the line's end inside quoting is a quote of the cell.
        {QStringLiteral("k,\"a\"\""), comma, {QStringLiteral("k"), QStringLiteral("a\"")}},
    };
    for (const Case& c : cases) EXPECT_EQ(LexCsvImport::_csvSplit(c.line, c.sep), c.cells) << c.line.toStdString();
}

// One input for LexCsvImport::plan, with the default glossary, and the whole plan expected from
// it. skipped counts data lines that lack a term or a value; blank lines do not count.
struct PlanCase {
    const char* name;
    QString text;
    QString defaultGlossary;
    LexCsvPlan::Stop stop;
    bool header;
    QList<LexImportRow> rows;
    int skipped;
};

bool sameRows(const QList<LexImportRow>& a, const QList<LexImportRow>& b) {
    // The loop indexes b by a's length, so unequal sizes must return first. Rows are compared in
    // order, so the same rows in another order do not match.
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].glossary != b[i].glossary || a[i].term != b[i].term || a[i].value != b[i].value || a[i].note != b[i].note) return false;
    return true;
}

QString show(const QList<LexImportRow>& rows) {
    QStringList out;
    for (const LexImportRow& r : rows) out << r.glossary + QLatin1Char('|') + r.term + QLatin1Char('|') + r.value + QLatin1Char('|') + r.note;
    return out.join(QStringLiteral(" / "));
}

TEST(LexCsvPlan, HeaderNamesWidthRuleAndDefaults) {
    const QString G = QStringLiteral("G");
    using S = LexCsvPlan::Stop;
    // Without a header the width decides. Two or three cells are term and value, with a third one
    // ignored; from four on they are glossary, term, value and note, so K,A,1,n,extra drops its
    // last cell. With a header the names decide, and the first column of a repeated meaning wins:
    // key before 원어, 값 before value. The default glossary also fills an empty glossary cell, as in
    // row B of the Korean case. Stop::empty means just blank lines, while Stop::nothing means a
    // header was found but no usable row.
    const std::vector<PlanCase> cases = {
        {"header any case", QStringLiteral("Term,VALUE\nA,1\n"), G, S::none, true, {{G, "A", "1", ""}}, 0},
        {"translation and memo", QStringLiteral("term,translation,memo\nA,1,why\n"), G, S::none, true, {{G, "A", "1", "why"}}, 0},
        {"korean names in a tsv", QStringLiteral("용어\t값\t용어집\nA\t1\tK\nB\t2\t\n"), G, S::none, true,
         {{"K", "A", "1", ""}, {G, "B", "2", ""}}, 0},
        {"first of repeated names", QStringLiteral("key,원어,값,value\nA,X,1,2\n"), G, S::none, true, {{G, "A", "1", ""}}, 0},
        // A term name without a value name is data, read by the width rule.
        {"term name only", QStringLiteral("term,foo\nA,B\n"), G, S::none, false, {{G, "term", "foo", ""}, {G, "A", "B", ""}}, 0},
        {"four columns", QStringLiteral("K,A,1,n,extra\n"), QString(), S::none, false, {{"K", "A", "1", "n"}}, 0},
        {"three columns", QStringLiteral("A,1,n\n"), G, S::none, false, {{G, "A", "1", ""}}, 0},
        {"no glossary anywhere", QStringLiteral("A,1\n"), QString(), S::noGlossary, false, {}, 0},
        // A glossary column exists: an empty cell stays empty when there is no default.
        {"empty glossary cell", QStringLiteral("glossary,term,value\n,A,1\n"), QString(), S::none, true, {{"", "A", "1", ""}}, 0},
        {"blank lines and crlf", QStringLiteral("\r\n  \nterm,value\r\n\r\nA,1\r\n \t\nB,2"), G, S::none, true,
         {{G, "A", "1", ""}, {G, "B", "2", ""}}, 0},
        {"skipped lines", QStringLiteral("term,value\nA,\n,1\nB,2\nC\n"), G, S::none, true, {{G, "B", "2", ""}}, 3},
        {"nothing left", QStringLiteral("term,value\nA,\n"), G, S::nothing, true, {}, 1},
        {"blank only", QStringLiteral("\n \r\n\t\n"), G, S::empty, false, {}, 0},
        {"header only", QStringLiteral("term,value\n"), G, S::nothing, true, {}, 0},
    };
    for (const PlanCase& c : cases) {
        const LexCsvPlan p = LexCsvImport::plan(c.text, c.defaultGlossary);
        EXPECT_EQ(p.stop, c.stop) << c.name;
        EXPECT_EQ(p.header, c.header) << c.name;
        // EXPECT_TRUE alone would report only false, so show adds the rows that the plan really
        // produced.
        EXPECT_TRUE(sameRows(p.rows, c.rows)) << c.name << ": " << show(p.rows).toStdString();
        EXPECT_EQ(p.skipped, c.skipped) << c.name;
    }
}

TEST(LexCsvDecode, ByteOrderMarkLatin1AndBinary) {
    // The refusal text compared below is a localized message, so the language has to be fixed
    // before decode runs.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const QByteArray plain = "term,value\nCaf\xc3\xa9,1\n";
    const QString expected = QStringLiteral("term,value\nCafé,1\n");
    // A failed decode turns into an empty string here, which shows up as an ordinary mismatch with
    // the expected text.
    EXPECT_EQ(LexCsvImport::decode(plain).value_or(QString()), expected);
    EXPECT_EQ(LexCsvImport::decode("\xef\xbb\xbf" + plain).value_or(QString()), expected);
    // Not UTF-8: read as Latin-1.
    EXPECT_EQ(LexCsvImport::decode("term,value\nCaf\xe9,1\n").value_or(QString()), expected);
    QString why;
    // The length is given because the bytes contain zeros: without it the array would end after
    // the four bytes before the first zero. Two letters, two control bytes, two zeros and junk
    // make 10.
    EXPECT_FALSE(LexCsvImport::decode(QByteArray("PK\x03\x04\x00\x00junk", 10), &why));
    EXPECT_EQ(why, QStringLiteral("Not a text table: the file holds binary data"));
}

TEST(LexCsvPlan, HundredThousandLines) {
    QString text = QStringLiteral("term,value\n");
    for (int i = 0; i < 100000; ++i) text += QStringLiteral("T%1,V%1\n").arg(i);
    const LexCsvPlan p = LexCsvImport::plan(text, QStringLiteral("G"));
    ASSERT_EQ(p.rows.size(), 100000);
    EXPECT_EQ(p.rows.last().term, QStringLiteral("T99999"));
}

TEST(LexNewFlatten, StopsAtAFixedDepth) {
    // 40 nested lists around one word: the flattening gives up at its depth and shows JSON text.
    QString deep = QStringLiteral("\"w\"");
    for (int i = 0; i < 40; ++i) deep = QLatin1Char('[') + deep + QLatin1Char(']');
    // jsonOr turns the text into a JSON value where it parses, and flat joins the parts into one
    // readable line. In the shallow case below, list items are joined by a comma, an object entry
    // becomes "k: b", and the empty string beside b disappears.
    const QString flat = lexed::flat(lexed::jsonOr(deep));
    EXPECT_TRUE(flat.startsWith(QLatin1Char('['))) << flat.toStdString();
    EXPECT_TRUE(flat.contains(QStringLiteral("\"w\"")));
    // Shallow ones flatten whole.
    EXPECT_EQ(lexed::flat(lexed::jsonOr(QStringLiteral("[[\"a\"],{\"k\":[\"b\",\"\"]}]"))), QStringLiteral("a, k: b"));
    // Far deeper than any parser allows: no crash, the text stays as it was given.
    QString hostile(200000, QLatin1Char('['));
    // 200000 opening brackets with none closed are not valid JSON, so the input has to come back
    // unchanged, character for character.
    EXPECT_EQ(lexed::flat(lexed::jsonOr(hostile)), hostile);
    const QString maps = QStringLiteral("{\"a\":").repeated(5000) + QStringLiteral("1") + QStringLiteral("}").repeated(5000);
    // This text is balanced, but nested 5000 objects deep. The check asks only for some output and
    // leaves its form open.
    EXPECT_FALSE(lexed::flat(lexed::jsonOr(maps)).isEmpty());
}

} // namespace

#include "lexicon_cli.h"

namespace {

// The load reads candidate cells as JSON values directly; it must say what the variant readers say.
TEST(LexNewFlatten, LoadAgreesWithTheValueReaders) {
    const QStringList cells = {
        QStringLiteral("plain text"), QStringLiteral("  padded  "), QStringLiteral("[\"a\", \"\", [\"b\", null]]"),
        QStringLiteral("{\"z\": 1, \"a\": [true, 2.5]}"), QStringLiteral("\"quoted\""), QStringLiteral("42"),
        QStringLiteral("-3.25"), QStringLiteral("null"), QStringLiteral("[broken"), QStringLiteral("{\"k\":"),
        QStringLiteral("[{\"en\": \"x\", \"ko\": \"y\"}, {\"en\": 5}, \"s\", 7, null]"), QStringLiteral("{\"en\": \"only\"}"),
        QStringLiteral("true"), QStringLiteral("1e20"), QStringLiteral("[[[[[[[[[[[[[[[[[[[[\"deep\"]]]]]]]]]]]]]]]]]]]]"),
        // Lists and objects as stored, padded, mismatched or escaped: the stored bytes and the text agree.
        QStringLiteral("[\"에이\", \"애이\"]"), QStringLiteral("{\"책\": \"1:2\"}"), QStringLiteral("[]"), QStringLiteral("{}"),
        QStringLiteral("[1] "), QStringLiteral(" [1]"), QStringLiteral("[\"x\"]\u3000"), QStringLiteral("\u00a0{\"a\": 1}"),
        QStringLiteral("{\"a\": 1}]"), QStringLiteral("[\"a\"}"), QStringLiteral("[\"\\u00e9\\n\"]"), QStringLiteral("[\"\U0001F600\"]"),
        QStringLiteral("[\"\", null, [], \"a\", [\"\"], {\"k\": null}]"),
    };
    QString inserts;
    for (int i = 0; i < cells.size(); ++i) {
        QString q = cells[i];
        // A single quote would end the SQL literal early, so it is doubled as SQL requires.
        q.replace(QLatin1Char('\''), QStringLiteral("''"));
        // The index is filled in before the cell, so a percent sign with a digit inside a cell
        // cannot be mistaken for a placeholder. The same cell goes into srcs, observed_ko and
        // examples, which lets one row exercise the readers of all three columns.
        inserts += QStringLiteral("INSERT INTO lx_new (id, term, value, category, n, srcs, observed_ko, examples, status) "
                                  "VALUES ('c%1', 'T%1', 'v', 'name', 1, '%2', '%2', '%2', 'new');")
                       .arg(i)
                       .arg(q);
    }
    // The base schema has no lx_new table, so the extra SQL creates it ahead of the inserts that
    // fill it.
    const QString path = lexedtest::freshLex(QStringLiteral("flat_agree"),
                                             QStringLiteral("CREATE TABLE lx_new (id TEXT, glossary TEXT, term TEXT, value TEXT, category TEXT,"
                                                            " confidence, n INTEGER, srcs TEXT, observed_ko TEXT, examples TEXT, note TEXT,"
                                                            " variant_of TEXT, status TEXT);") + inserts);
    // A list whose stored bytes are no UTF-8 reads as the text they decode to.
    const QByteArray badUtf8("[\"\xff\xfe\", {\"en\": \"\xc3\"}]");
    {
        // This row is bound through the C API because cli takes a QString, which cannot carry
        // bytes that are invalid as UTF-8.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO lx_new (id, term, value, category, n, srcs, observed_ko, examples, status)"
                                         " VALUES ('bad', 'B', 'v', 'name', 1, ?1, ?1, ?1, 'new')", -1, &st, nullptr), SQLITE_OK);
        // SQLITE_STATIC means SQLite keeps the pointer and makes no copy, so badUtf8 must outlive
        // the step; it is declared outside this block. One bind serves all three uses of ?1.
        sqlite3_bind_text(st, 1, badUtf8.constData(), int(badUtf8.size()), SQLITE_STATIC);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        // The statement is finalized first, because sqlite3_close refuses to close a connection
        // that still has one open.
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    const LexEditorLoad load = lexed::load(path);
    ASSERT_FALSE(load.error);
    // One row for each cell plus the one with the bad bytes.
    ASSERT_EQ(load.newRows.size(), cells.size() + 1);
    for (const LexNewRow& r : load.newRows) {
        // Row c12 maps back to cells[12]. The bad row has to be picked out first: its id would
        // leave "ad", which toInt reads as 0, and it would be compared with the first cell.
        const QString cell = r.id == QLatin1String("bad") ? QString::fromUtf8(badUtf8) : cells[r.id.mid(1).toInt()];
        EXPECT_EQ(r.srcs, lexed::flat(lexed::jsonOr(cell))) << cell.toStdString();
        EXPECT_EQ(r.observedKo, r.srcs);
        EXPECT_EQ(r.examples, lexed::parseExamples(cell)) << cell.toStdString();
    }
}

} // namespace

namespace {

TEST(LexNewConfidence, LabelsAndOrder) {
    struct Case {
        QVariant stored;
        QString label;
    };
    // A stored 85 is taken as a percentage and 0.855 as a fraction, which rounds to 86%. Words
    // keep their own text as the label whether or not they map to a number, and a null value shows
    // a dash.
    const std::vector<Case> cases = {
        {QVariant(85), QStringLiteral("85%")},
        {QVariant(0.855), QStringLiteral("86%")},
        {QVariant(QStringLiteral("High")), QStringLiteral("High")},
        {QVariant(QStringLiteral("maybe")), QStringLiteral("maybe")},
        {QVariant(), QStringLiteral("-")},
    };
    QList<LexNewRow> rows;
    for (int i = 0; i < int(cases.size()); ++i) {
        LexNewRow r;
        r.id = QString::number(i);
        r.term = QStringLiteral("T%1").arg(i);
        const auto [conf, label] = lexed::parseConf(cases[i].stored);
        r.confidence = conf;
        r.confLabel = label;
        // n is the sighting count that breaks ties: rows 4 and 3 both lack a usable number, so row
        // 4 with n of 4 comes before row 3 with n of 3.
        r.n = i;
        EXPECT_EQ(r.confText(), cases[i].label) << i;
        rows << r;
    }
    // High reads as 0.9 and goes first; maybe and nothing count as below every number, more sightings first.
    QStringList order;
    // newView yields positions in rows rather than the rows themselves. With both other arguments
    // empty all five come back, ordered 0.9, 0.855, 0.85 and then the two without a number.
    for (int i : lexed::newView(rows, {}, {})) order << rows[i].id;
    EXPECT_EQ(order, (QStringList{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("4"), QStringLiteral("3")}));
}

} // namespace
