/*
 * Checks the lexicon editor's data functions without a window: filtering and sorting, reading
 * confidences, JSON and explanation text, looking up rules and loading a database. The earlier
 * tests call them on rows and texts built in memory, often as tables of cases. The later ones
 * write a small SQLite file with freshLex or cli, hand its path to lexed::load and examine the
 * LexEditorLoad that comes back. A view is a list of indexes into the caller's rows, so tests turn
 * it back into ids before comparing.
 */
#include "lexicon_cli.h"

#include "services/glossary/lexicon/lexicon_editor_data.h"
#include "support/qstring_print.h"

#include <QFileInfo>
#include <QPdfWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::lexedtest;

namespace {

// Literals go through fromUtf8 because the values hold Korean text, which a Latin-1 conversion
// would garble.
LexEntryRow row(const char* id, const char* g, const char* term, const char* value, const char* at = "", bool del = false) {
    return LexEntryRow{QString::fromUtf8(id),    QString::fromUtf8(g), QString::fromUtf8(term), QString::fromUtf8(value),
                  QString::fromUtf8(at),    QString(),            QString(),               del};
}

// Keeps the order of the view, so one comparison covers both which rows are in it and how they are
// sorted. The view must have been computed from these same rows, or the indexes point at the wrong
// ones.
QStringList ids(const QList<LexEntryRow>& rows, const QList<int>& view) {
    QStringList out;
    for (int i : view) out << rows[i].id;
    return out;
}

// By term the order is Alpha, beta, delta, gamma, which is ids 2, 1, 4, 3. By time, newest first,
// it is 3, 4, 1, and then 2, which has no time.
const QList<LexEntryRow> kRows = {
    row("1", "A", "beta", "Bee", "2024-01-02T10:00:00"),
    row("2", "A", "Alpha", "알파", ""),
    row("3", "B", "gamma", "감마", "2024-03-01T09:00:00"),
    row("4", "B", "delta", "델타", "2024-02-01T09:00:00", true),
};

struct FilterCase {
    const char* name;
    LexFilter filter;
    QStringList view;
    QMap<QString, int> counts;
};

TEST(LexEditorFilter, FiltersCountsAndSorts) {
    // live leaves out the deleted row 4, so B has 1; all includes it, so B has 2.
    const QMap<QString, int> live{{QStringLiteral("A"), 2}, {QStringLiteral("B"), 1}};
    const QMap<QString, int> all{{QStringLiteral("A"), 2}, {QStringLiteral("B"), 2}};
    // The filter's members are, in order, the glossary, the search text, whether deleted rows show
    // and whether the newest come first. Counts follow the deleted switch alone: choosing B or
    // searching narrows the view to one row, yet A still counts 2. The search text is trimmed and
    // compared without regard to case, so " BEE " finds the value Bee.
    const std::vector<FilterCase> cases = {
        {"by term, deleted hidden", {}, {"2", "1", "3"}, live},
        {"deleted shown and counted", {std::nullopt, {}, true, false}, {"2", "1", "4", "3"}, all},
        {"glossary filter keeps counts", {QStringLiteral("B"), {}, false, false}, {"3"}, live},
        {"upper-case search finds lower-case value", {std::nullopt, QStringLiteral(" BEE "), false, false}, {"1"}, live},
        {"search inside the value", {std::nullopt, QStringLiteral("감"), false, false}, {"3"}, live},
        {"recent first, no time last", {std::nullopt, {}, true, true}, {"3", "4", "1", "2"}, all},
    };
    for (const FilterCase& c : cases) {
        const LexFiltered out = lexed::recompute(kRows, c.filter);
        EXPECT_EQ(ids(kRows, out.view), c.view) << c.name;
        EXPECT_EQ(out.counts, c.counts) << c.name;
    }
}

// With its one row deleted, G is absent from counts instead of standing there with a zero.
// glossaries still lists it, because it takes names from deleted rows too.
TEST(LexEditorFilter, AllDeletedCountsZeroButKeepsGlossaryNames) {
    const QList<LexEntryRow> rows = {row("1", "G", "a", "b", "", true)};
    EXPECT_TRUE(lexed::recompute(rows, {}).view.isEmpty());
    EXPECT_TRUE(lexed::recompute(rows, {}).counts.isEmpty());
    EXPECT_EQ(lexed::glossaries(rows, {}), QStringList{QStringLiteral("G")});
    EXPECT_EQ(lexed::liveCount(rows), 0);
}

// With no rows the default_glossary entry supplies the single name. An empty default gives an
// empty list, not a list with a blank name.
TEST(LexEditorFilter, GlossaryNamesFromRowsOrDefault) {
    EXPECT_EQ(lexed::glossaries(kRows, {}), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    const QMap<QString, QString> info{{QStringLiteral("default_glossary"), QStringLiteral("타비르 음차 규칙")}};
    EXPECT_EQ(lexed::glossaries({}, info), QStringList{QStringLiteral("타비르 음차 규칙")});
    EXPECT_TRUE(lexed::glossaries({}, {{QStringLiteral("default_glossary"), QString()}}).isEmpty());
    // The default only stands in for an empty file.
    EXPECT_EQ(lexed::glossaries(kRows, info).size(), 2);
}

TEST(LexEditorFilter, Title) {
    const QMap<QString, QString> both{{QStringLiteral("name_ko"), QStringLiteral("용어")},
                                      {QStringLiteral("name_en"), QStringLiteral("Terms")}};
    // The flag picks the Korean name when true and the English one when false.
    EXPECT_EQ(lexed::title(both, QStringLiteral("/x/a.qrvl"), true), QStringLiteral("용어"));
    EXPECT_EQ(lexed::title(both, QStringLiteral("/x/a.qrvl"), false), QStringLiteral("Terms"));
    // The English name is wanted but absent, and the Korean one is used ahead of the file name.
    EXPECT_EQ(lexed::title({{QStringLiteral("name_ko"), QStringLiteral("용어")}}, QStringLiteral("/x/a"), false),
              QStringLiteral("용어"));
    // Without names the title is the last part of the path, extension included. A backslash has to
    // count as a separator on every platform, though Qt treats it as one just on Windows.
    EXPECT_EQ(lexed::title({}, QStringLiteral("C:\\dir\\Glossary_ko.qrvl"), false), QStringLiteral("Glossary_ko.qrvl"));
    EXPECT_EQ(lexed::title({}, QStringLiteral("/a/b/c.qrvl"), true), QStringLiteral("c.qrvl"));
}

TEST(LexEditorNew, ParseConf) {
    struct Case {
        QVariant in;
        std::optional<double> conf;
        QString label;
    };
    const std::vector<Case> cases = {
        {QVariant(85), 0.85, {}},
        {QVariant(0.5), 0.5, {}},
        {QVariant(1), 1.0, {}},
        {QVariant(1.5), 0.015, {}},
        {QVariant(QStringLiteral(" 85 ")), 0.85, {}},
        {QVariant(QStringLiteral("medium")), 0.6, QStringLiteral("medium")},
        {QVariant(QStringLiteral("HIGH")), 0.9, QStringLiteral("HIGH")},
        {QVariant(QStringLiteral("낮음")), 0.3, QStringLiteral("낮음")},
        {QVariant(QStringLiteral("unsure")), std::nullopt, QStringLiteral("unsure")},
        {QVariant(), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto [conf, label] = lexed::parseConf(c.in);
        // Both sides must agree on whether there is a score before either is dereferenced, so a
        // mismatch ends the test here.
        ASSERT_EQ(conf.has_value(), c.conf.has_value()) << c.in.toString().toStdString();
        if (conf) {
            EXPECT_NEAR(*conf, *c.conf, 1e-9) << c.in.toString().toStdString();
        }
        EXPECT_EQ(label, c.label);
    }
    // The label wins over the number: with neither the text is a dash, with 0.85 alone it is 85%,
    // and once a label is set the percentage no longer shows.
    LexNewRow r;
    EXPECT_EQ(r.confText(), QStringLiteral("-"));
    r.confidence = 0.85;
    EXPECT_EQ(r.confText(), QStringLiteral("85%"));
    r.confLabel = QStringLiteral("medium");
    EXPECT_EQ(r.confText(), QStringLiteral("medium"));
}

TEST(LexEditorNew, JsonFlatAndExamples) {
    // An object keeps a key whose value is empty, so web appears with nothing after the colon.
    EXPECT_EQ(lexed::flat(lexed::jsonOr(QStringLiteral(R"({"book":"3:2","web":""})"))), QStringLiteral("book: 3:2, web: "));
    // In a list the empty string is dropped and the inner list is unrolled, so no doubled commas
    // appear.
    EXPECT_EQ(lexed::flat(lexed::jsonOr(QStringLiteral(R"(["a", "", ["b", "c"]])"))), QStringLiteral("a, b, c"));
    EXPECT_EQ(lexed::flat(lexed::jsonOr(QStringLiteral("  plain, text "))), QStringLiteral("plain, text"));
    // Blank text gives an invalid QVariant, not an empty string, so a caller can tell that nothing
    // was there.
    EXPECT_FALSE(lexed::jsonOr(QStringLiteral("   ")).isValid());
    // An example may be an object with en and ko, an object without ko, or a bare string. Each
    // becomes a pair of source and translation, with the second half empty where no translation
    // was given.
    const auto list = lexed::parseExamples(QStringLiteral(R"([{"en":"Vell came","ko":"벨이 왔다"},{"en":"x"},"bare"])"));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0], qMakePair(QStringLiteral("Vell came"), QStringLiteral("벨이 왔다")));
    EXPECT_EQ(list[1], qMakePair(QStringLiteral("x"), QString()));
    EXPECT_EQ(list[2], qMakePair(QStringLiteral("bare"), QString()));
    // Text that is not JSON becomes one example holding the whole sentence.
    const auto plain = lexed::parseExamples(QStringLiteral("just a sentence"));
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain[0], qMakePair(QStringLiteral("just a sentence"), QString()));
    EXPECT_TRUE(lexed::parseExamples(QVariant()).isEmpty());
}

LexNewRow cand(const char* id, const char* term, const char* value, std::optional<double> conf, qint64 n,
               const char* cat = "name") {
    LexNewRow r;
    r.id = QString::fromUtf8(id);
    r.term = QString::fromUtf8(term);
    r.value = QString::fromUtf8(value);
    r.confidence = conf;
    r.n = n;
    r.category = QString::fromUtf8(cat);
    return r;
}

TEST(LexEditorNew, ViewFiltersAndOrder) {
    // b and e share the score 0.5, so n decides and e with 7 comes before b with 3. d has the
    // largest n but no score, which shows that a missing score sorts last whatever n is.
    const QList<LexNewRow> rows = {cand("a", "Orm", "오름", 0.85, 1),  cand("b", "Vell", "벨", 0.5, 3, "place"),
                                   cand("c", "Sarn", "사른", 0.6, 2), cand("d", "Tul", "툴", std::nullopt, 9),
                                   cand("e", "Kel", "켈", 0.5, 7, "place")};
    // edits maps a row's id to the value typed for it.
    auto show = [&rows](const LexNewFilter& f, const QMap<QString, QString>& edits = {}) {
        QStringList out;
        for (int i : lexed::newView(rows, f, edits)) out << rows[i].id;
        return out;
    };
    struct Case {
        const char* name;
        LexNewFilter filter;
        QStringList expect;
    };
    // The minimum is inclusive, so 0.5 keeps b and e. It also drops d, which has no score, while
    // the default filter lets d through.
    const std::vector<Case> cases = {
        {"confidence desc, n desc, none last", {}, {"a", "c", "e", "b", "d"}},
        {"high", {std::nullopt, 0.8, {}}, {"a"}},
        {"mid", {std::nullopt, 0.5, {}}, {"a", "c", "e", "b"}},
        {"category", {QStringLiteral("place"), 0, {}}, {"e", "b"}},
        {"query on term", {std::nullopt, 0, QStringLiteral(" VEL")}, {"b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.filter), c.expect) << c.name;
    // The search sees the typed value, not the proposal.
    EXPECT_EQ(show({std::nullopt, 0, QStringLiteral("뷀")}, {{QStringLiteral("d"), QStringLiteral("뷀")}}),
              QStringList{QStringLiteral("d")});
}

TEST(LexEditorNew, PreviewStopsAtTenLines) {
    QList<LexNewRow> rows;
    for (int i = 0; i < 12; ++i)
        rows << cand(QByteArray::number(i).constData(), QByteArray("T" + QByteArray::number(i)).constData(), " v ", 0.5, 1);
    // The edit for id 0 replaces that row's value. Typed and proposed values are both trimmed, so
    // " v " is shown as v.
    const QString text = lexed::previewLines(rows, {{QStringLiteral("0"), QStringLiteral(" typed ")}});
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 12);  // 11 lines and the empty rest after the last "\n"
    EXPECT_EQ(lines[0], QStringLiteral("T0 = typed"));
    EXPECT_EQ(lines[9], QStringLiteral("T9 = v"));
    EXPECT_EQ(lines[10], QStringLiteral("… +2"));
    // Exactly ten rows give ten newlines: at the limit there is no extra line with a remainder.
    EXPECT_EQ(lexed::previewLines(rows.mid(0, 10), {}).count(QLatin1Char('\n')), 10);
}

// A rule is looked up by glossary and term, and a glossary without its own rule gets the first one
// added for the term. With 벨1 added for G1 and then 벨2 for G2, a lookup for G3 gives 벨1. An
// unknown term gives nothing, so callers must test the result before they dereference it.
TEST(LexEditorRules, RuleForPrefersGlossaryThenFirstOfTerm) {
    LexEditorLoad load;
    LexRule first, second;
    first.ruleValue = QStringLiteral("벨1");
    second.ruleValue = QStringLiteral("벨2");
    lexed::addRule(load, QStringLiteral("G1"), QStringLiteral("Vell"), first);
    lexed::addRule(load, QStringLiteral("G2"), QStringLiteral("Vell"), second);
    EXPECT_EQ(lexed::ruleFor(load, QStringLiteral("G2"), QStringLiteral("Vell"))->ruleValue, QStringLiteral("벨2"));
    EXPECT_EQ(lexed::ruleFor(load, QStringLiteral("G1"), QStringLiteral("Vell"))->ruleValue, QStringLiteral("벨1"));
    EXPECT_EQ(lexed::ruleFor(load, QStringLiteral("G3"), QStringLiteral("Vell"))->ruleValue, QStringLiteral("벨1"));
    EXPECT_FALSE(lexed::ruleFor(load, QStringLiteral("G1"), QStringLiteral("Orm")));
    // A later row of the same glossary and term stands for it there; the term's first stays for the rest.
    LexRule third;
    third.ruleValue = QStringLiteral("벨3");
    lexed::addRule(load, QStringLiteral("G1"), QStringLiteral("Vell"), third);
    EXPECT_EQ(lexed::ruleFor(load, QStringLiteral("G1"), QStringLiteral("Vell"))->ruleValue, QStringLiteral("벨3"));
    // Replacing the G1 rule must leave the fallback alone, or G3 would change to 벨3.
    EXPECT_EQ(lexed::ruleFor(load, QStringLiteral("G3"), QStringLiteral("Vell"))->ruleValue, QStringLiteral("벨1"));
    // A candidate without a glossary looks in the transliteration glossary.
    lexed::addRule(load, lexed::kTranslitGlossary, QStringLiteral("Orm"), second);
    // second carries 벨2 and now sits under the transliteration glossary, so that value proves
    // where newRule looked.
    LexNewRow c = cand("x", "Orm", "오름", 0.5, 1);
    c.glossary.clear();
    EXPECT_EQ(lexed::newRule(load, c)->ruleValue, QStringLiteral("벨2"));
}

// The placeholder (받침) is replaced by the Korean consonant that the end of the source gives: ab
// gives ㅂ. A consonant named inside the brackets wins, so aḳ with (받침 ㄹ) gives ㄹ and not ㄱ. The
// target comes back unchanged if it has no placeholder, if the source is empty or ends in a vowel,
// or if the named part is not a Korean consonant.
TEST(LexEditorRules, BatchimText) {
    struct Case {
        const char* src;
        const char* target;
        const char* expect;
    };
    // Two letters can form one final sound: agh gives ㄱ and ang gives ㅇ. Spaces around the
    // placeholder and a wide space inside it are accepted.
    const std::vector<Case> cases = {
        {"ab", "(받침)", "ㅂ"},          {"ang", "(받침)", "ㅇ"},         {"agh", "(받침)", "ㄱ"},
        {"aḳ", "(받침 ㄹ)", "ㄹ"},       {"aḳ", "(받침)", "ㄱ"},          {"Ra'm", " (받침) ", "ㅁ"},
        {"aṭ", "(받침)", "ㅅ"},          {"ra", "(받침)", "(받침)"},      {"", "(받침)", "(받침)"},
        {"ab", "브", "브"},              {"ab", "(받침\u3000ㄴ)", "ㄴ"},  {"ab", "(받침 x)", "(받침 x)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lexed::batchimText(QString::fromUtf8(c.src), QString::fromUtf8(c.target)), QString::fromUtf8(c.expect))
            << c.src << " " << c.target;
}

TEST(LexEditorRules, CleanExplain) {
    // The bracketed marks ending in 확정 go together with the space before them, and the middle line
    // goes whole, leaving no empty line behind. The second mark follows a non-breaking space,
    // which has to match like a plain one.
    const QString in = QStringLiteral("첫 줄  (Vesk 3-14 확정)\n룰(r개정) 값과 같습니다 — 끝\n둘째\u00A0(Vesk 12-1 확정) 뒤");
    EXPECT_EQ(lexed::cleanExplain(in), QStringLiteral("첫 줄\n둘째 뒤"));
}

TEST(LexEditorRules, ExplainPasses) {
    // The line 소리별 근거: opens the sound rows, and the first line with neither indent nor bullet
    // closes them. Rows may use non-breaking or wide spaces. The indented line 틀린 모양 lacks the
    // shape of a row and ends up in neither result, as does the line that begins with 적용한 규칙.
    const QString text = QStringLiteral(
        "■ 표기\n"
        "적용한 규칙: 숨김\n"
        "소리별 근거:\n"
        " · ab → (받침)  (규칙 7)\n"
        "\u00A0·\u00A0ang → (받침)\u3000\u3000(규칙 8)\n"
        "· aḳ → (받침 ㄹ)  (규칙 9)\n"
        "· ra → 라  (규칙 1)\n"
        "   틀린 모양\n"
        "끝난 뒤 본문\n"
        "소제목:\n"
        "  들여쓴 줄\n");
    const ExplainModel m = lexed::explainModel(text);
    // A pair holds the rule first and the sound second, in the order of the text and not by rule
    // number. Placeholders are already filled in as batchimText would do it: ab → (받침) reads ab →
    // ㅂ.
    const QList<QPair<QString, QString>> table = {
        {QStringLiteral("규칙 7"), QStringLiteral("ab → ㅂ")},
        {QStringLiteral("규칙 8"), QStringLiteral("ang → ㅇ")},
        {QStringLiteral("규칙 9"), QStringLiteral("aḳ → ㄹ")},
        {QStringLiteral("규칙 1"), QStringLiteral("ra → 라")},
    };
    EXPECT_EQ(m.table, table);
    // ■ makes a heading and a colon at the end makes a subheading, and neither sign stays in the
    // text. The flag records that a body line was indented, since its leading spaces are cut. The
    // newline that ends the text leaves an empty last line, which becomes the Gap.
    const QList<ExplainLine> lines = {
        {ExplainLine::Heading, QStringLiteral("표기"), false},
        {ExplainLine::Body, QStringLiteral("끝난 뒤 본문"), false},
        {ExplainLine::SubHeading, QStringLiteral("소제목"), false},
        {ExplainLine::Body, QStringLiteral("들여쓴 줄"), true},
        {ExplainLine::Gap, QString(), false},
    };
    EXPECT_EQ(m.lines, lines);
}

TEST(LexEditorRules, ExplainOfAnyShapeRendersAsBody) {
    for (const QString& t : {QString(), QStringLiteral("·"), QStringLiteral("소리별 근거:"), QStringLiteral("(((")}) {
        const ExplainModel m = lexed::explainModel(t);
        for (const ExplainLine& l : m.lines) EXPECT_TRUE(l.kind == ExplainLine::Body || l.kind == ExplainLine::Gap || l.kind == ExplainLine::SubHeading);
    }
    // The loop above would also pass on a model without lines, so this checks that a lone bullet
    // outside the sound rows is kept as text.
    EXPECT_EQ(lexed::explainModel(QStringLiteral("·")).lines.front().text, QStringLiteral("·"));
}

TEST(LexEditorRules, SoundExplain) {
    // The part after 소리별: is split at the dots. The empty piece between two dots is skipped, and
    // ra has no arrow, so the second half of its pair is empty.
    const SoundExplainModel m =
        lexed::soundExplainModel(QStringLiteral("■ 제목\n소리별: ab → (받침) ·  · ra\n  둘째 줄 \n\n"));
    EXPECT_EQ(m.table, (QList<QPair<QString, QString>>{{QStringLiteral("ab"), QStringLiteral("ㅂ")},
                                                       {QStringLiteral("ra"), QString()}}));
    EXPECT_EQ(m.bullets, QStringList{QStringLiteral("둘째 줄")});
    // -1 stands for the table and 0 is the index of the first bullet, in the order their lines
    // came.
    EXPECT_EQ(m.order, (QList<int>{-1, 0}));
}

// --- reading a file ---

const QString kNewTable = QStringLiteral(
    "CREATE TABLE lx_new (id TEXT, glossary TEXT, term TEXT, value TEXT, category TEXT, confidence, n, srcs TEXT,"
    " observed_ko TEXT, examples TEXT, note TEXT, variant_of TEXT, status TEXT);");

TEST(LexEditorLoad, ReadsEntriesRulesAndCandidates) {
    // confidence and n have no declared type, so SQLite keeps what was inserted: 85 as an integer,
    // 1.5 as a real, 'medium' as text. The rule table has just five columns, fewer than the page
    // tests use, and must still load.
    const QString path = freshLex(
        QStringLiteral("full"),
        QStringLiteral(
            "INSERT INTO db_info VALUES ('name_en', 'Terms');"
            "INSERT INTO lx_entry VALUES ('L1', 'G1', 'Vell', '벨', 0, '2024-01-01T10:00:00', 'me', NULL, 'CSV', 'v');"
            "INSERT INTO lx_entry VALUES ('L2', 'G2', 'Vell', '벨르', 1, NULL, NULL, 'n', NULL, NULL);"
            "CREATE TABLE lx_rule (glossary TEXT, term TEXT, rule_value TEXT, method TEXT, sound_value TEXT);"
            "INSERT INTO lx_rule VALUES ('G1', 'Vell', ' 벨 ', 'rule', '벨');"
            "INSERT INTO lx_rule VALUES ('G2', 'Vell', '벨르', 'idiom', NULL);") +
            kNewTable +
            QStringLiteral(
                "INSERT INTO lx_new VALUES ('n1', 'G1', 'A', '에이', 'name', 85, 3, '{\"book\":\"1:2\"}', '[\"에이\",\"애이\"]',"
                " '[{\"en\":\"A came\",\"ko\":\"에이가 왔다\"}]', NULL, NULL, 'new');"
                "INSERT INTO lx_new VALUES ('n2', '', 'B', '비', 'name', 0.5, NULL, 'web', NULL, 'plain', NULL, 'A', 'new');"
                "INSERT INTO lx_new VALUES ('n3', '', 'C', '씨', 'name', 'medium', 1, NULL, NULL, NULL, NULL, NULL, 'new');"
                "INSERT INTO lx_new VALUES ('n4', '', 'D', '디', 'name', 1.5, 1, NULL, NULL, NULL, NULL, NULL, 'new');"
                "INSERT INTO lx_new VALUES ('n5', '', 'E', '이', 'name', NULL, 1, NULL, NULL, NULL, NULL, NULL, 'new');"
                "INSERT INTO lx_new VALUES ('n6', '', 'F', '에프', 'noise', 90, 1, NULL, NULL, NULL, NULL, NULL, 'new');"
                "INSERT INTO lx_new VALUES ('n7', '', 'G', '지', 'name', 90, 1, NULL, NULL, NULL, NULL, NULL, 'confirmed');"));
    const LexEditorLoad load = lexed::load(path);
    ASSERT_FALSE(load.error) << load.error->toStdString();
    ASSERT_EQ(load.rows.size(), 2);
    EXPECT_EQ(load.rows[0].source, QStringLiteral("CSV"));
    EXPECT_FALSE(load.rows[0].deleted);
    EXPECT_TRUE(load.rows[1].deleted);
    // The NULL time reads as an empty string. QString treats null and empty as equal, so this
    // check does not tell them apart.
    EXPECT_EQ(load.rows[1].updatedAt, QString());
    EXPECT_EQ(load.info.value(QStringLiteral("name_en")), QStringLiteral("Terms"));
    // The stored value has a space on either side and is trimmed on loading.
    EXPECT_EQ(lexed::ruleFor(load, QStringLiteral("G1"), QStringLiteral("Vell"))->ruleValue, QStringLiteral("벨"));
    EXPECT_EQ(lexed::ruleFor(load, QStringLiteral("G2"), QStringLiteral("Vell"))->method, QStringLiteral("idiom"));
    EXPECT_TRUE(load.hasNewTable);
    ASSERT_EQ(load.newRows.size(), 5);  // no noise, no decided row
    QMap<QString, LexNewRow> byId;
    // Lookup by id keeps the checks independent of the order in which the candidates were read.
    for (const LexNewRow& r : load.newRows) byId.insert(r.id, r);
    EXPECT_EQ(byId[QStringLiteral("n1")].confText(), QStringLiteral("85%"));
    EXPECT_EQ(byId[QStringLiteral("n1")].srcs, QStringLiteral("book: 1:2"));
    EXPECT_EQ(byId[QStringLiteral("n1")].observedKo, QStringLiteral("에이, 애이"));
    // value(0) gives a default pair on an empty list, so a missing example fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(byId[QStringLiteral("n1")].examples.value(0).second, QStringLiteral("에이가 왔다"));
    EXPECT_EQ(byId[QStringLiteral("n2")].n, 0);
    EXPECT_EQ(byId[QStringLiteral("n2")].examples.value(0), qMakePair(QStringLiteral("plain"), QString()));
    EXPECT_EQ(byId[QStringLiteral("n3")].confText(), QStringLiteral("medium"));
    EXPECT_NEAR(*byId[QStringLiteral("n4")].confidence, 0.015, 1e-9);
    EXPECT_EQ(byId[QStringLiteral("n5")].confText(), QStringLiteral("-"));
}

// One count that is text empties the whole list: row a has the valid count 2 and is gone as well.
// The load still reports no error, and hasNewTable says that the table exists, not that its rows
// could be read.
TEST(LexEditorLoad, CountHeldAsTextLeavesNoCandidates) {
    const QString path = freshLex(QStringLiteral("badn"),
                                  kNewTable + QStringLiteral(
                                                  "INSERT INTO lx_new (id, term, value, n, status) VALUES ('a', 'A', 'x', 2, 'new');"
                                                  "INSERT INTO lx_new (id, term, value, n, status) VALUES ('b', 'B', 'y', 'many', 'new');"));
    const LexEditorLoad load = lexed::load(path);
    EXPECT_FALSE(load.error);
    EXPECT_TRUE(load.hasNewTable);
    EXPECT_TRUE(load.newRows.isEmpty());
}

TEST(LexEditorLoad, BadFilesGiveTheLoadError) {
    const QString dir = test::TempHome::current()->path() + QStringLiteral("/lexed");
    QDir().mkpath(dir);
    const QString noEntry = dir + QStringLiteral("/noentry.qrvl");
    // A file left by an earlier run has to go first, because CREATE TABLE fails on a table that
    // already exists.
    QFile::remove(noEntry);
    cli(noEntry, QStringLiteral("CREATE TABLE db_info (k TEXT, v TEXT);"));
    const QString noInfo = dir + QStringLiteral("/noinfo.qrvl");
    QFile::remove(noInfo);
    cli(noInfo, QStringLiteral("CREATE TABLE lx_entry (id TEXT);"));
    const QString junk = dir + QStringLiteral("/junk.qrvl");
    {
        // f closes at the end of this block, so the bytes are on disk before load opens the file.
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(4096, 'x'));
    }
    for (const QString& p : {noEntry, noInfo, junk, dir + QStringLiteral("/missing.qrvl")}) {
        const LexEditorLoad load = lexed::load(p);
        EXPECT_TRUE(load.error) << p.toStdString();
        EXPECT_TRUE(load.rows.isEmpty());
    }
    // SQLite by default creates a database that does not exist, so a load has to open the file in
    // a way that leaves nothing behind.
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/missing.qrvl")));
}

// Produces PDF bytes without a sample file. The inner block sets the order: the painter is
// destroyed first, then the writer, which completes the file, and after that it is read. The bytes
// are in memory before the temporary folder is removed.
QByteArray realPdf() {
    QTemporaryDir d;
    const QString p = d.filePath(QStringLiteral("r.pdf"));
    {
        QPdfWriter w(p);
        QPainter painter(&w);
        painter.drawText(100, 100, QStringLiteral("Rule book"));
    }
    QFile f(p);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

TEST(LexEditorLoad, RulePdfOnlyAsPdfUnderItsBareName) {
    const QByteArray pdf = realPdf();
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    // Rows 1 and 2 are both of kind rule, and row 2 is later in both id and added_at; it becomes
    // ruleDoc. Rows 2, 3 and 5 hold the same PDF bytes under a path, a foreign extension and a
    // NULL name. Hex literals carry the binary data through SQL text.
    const QString path = freshLex(QStringLiteral("docs"),
                                  QStringLiteral("CREATE TABLE lx_doc (id INTEGER PRIMARY KEY, name TEXT, note TEXT, kind TEXT,"
                                                 " added_at TEXT, data BLOB);"
                                                 "INSERT INTO lx_doc VALUES (1, 'old.pdf', 'old', 'rule', '2020', X'00');"
                                                 "INSERT INTO lx_doc VALUES (2, '../../etc/rules/Book.pdf', 'r9 + x', 'rule', '2024', X'") +
                                      QString::fromLatin1(pdf.toHex()) +
                                      QStringLiteral("');"
                                                     "INSERT INTO lx_doc VALUES (3, 'x.desktop', NULL, 'x', '', X'") +
                                      QString::fromLatin1(pdf.toHex()) +
                                      QStringLiteral("');"
                                                     "INSERT INTO lx_doc VALUES (4, 'x.sh', NULL, 'x', '', X'23212F62696E2F7368');"
                                                     "INSERT INTO lx_doc VALUES (5, NULL, NULL, 'x', '', X'") +
                                      QString::fromLatin1(pdf.toHex()) + QStringLiteral("');"));
    const LexEditorLoad load = lexed::load(path);
    ASSERT_TRUE(load.ruleDoc.id);
    EXPECT_EQ(*load.ruleDoc.id, QStringLiteral("2"));
    EXPECT_EQ(*load.ruleDoc.note, QStringLiteral("r9 + x"));
    QTemporaryDir tmp;
    // Changes just the id of the loaded record, so the name and bytes that come out are the ones
    // writeRulePdf finds for that id.
    auto docOf = [&](const char* id) {
        LexRuleDoc d = load.ruleDoc;
        d.id = QString::fromLatin1(id);
        return lexed::writeRulePdf(d, tmp.path());
    };
    const auto written = docOf("2");
    ASSERT_TRUE(written);
    // The folders in the stored name are dropped, so ../../etc/rules/Book.pdf is written as
    // Book.pdf directly in the given folder.
    EXPECT_EQ(*written, QDir(tmp.path()).filePath(QStringLiteral("Book.pdf")));
    QFile f(*written);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), pdf);
    // A hostile name gets ".pdf" forced; a program never gets written.
    EXPECT_EQ(docOf("3").value_or(QString()), QDir(tmp.path()).filePath(QStringLiteral("x.desktop.pdf")));
    EXPECT_FALSE(docOf("4"));
    // The refusal has to come before the target is created, or an empty file would stay behind.
    EXPECT_FALSE(QFileInfo::exists(QDir(tmp.path()).filePath(QStringLiteral("x.sh"))));
    // A NULL name falls back to rule.pdf. value_or turns a refusal into an empty string, which
    // fails the comparison instead of reading an empty optional.
    EXPECT_EQ(docOf("5").value_or(QString()), QDir(tmp.path()).filePath(QStringLiteral("rule.pdf")));
    EXPECT_FALSE(docOf("1"));  // not a PDF
    EXPECT_FALSE(docOf("99"));
}

} // namespace
