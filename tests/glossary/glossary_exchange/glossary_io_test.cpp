/*
 * Checks that the glossaries of all languages survive writing and reading as JSON, Markdown, CSV
 * and Word files, that older layouts can still be read, and that damaged or oversized input is
 * refused with one kind of error. A payload maps language codes, in a fixed order, to a name and
 * two texts. Tests build it with payloadOf, send it through _encode and _decode or through a
 * single format's functions, and flatten the result with langsOf so that content and order are
 * compared together. Some tests hand the written files to outside tools and are skipped where
 * those are not installed.
 */
#include "services/backup/device_backup_zip.h"
#include "services/glossary/glossary_io_service.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"
#include "util/state_error.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zelvora;

namespace {

QString ioU8(const char* s) { return QString::fromUtf8(s); }
QString fixedNow() { return QStringLiteral("2026-01-02T03:04:05.678Z"); }

class GlossaryIo : public ::testing::Test {
  protected:
    void SetUp() override {
        // The export time is written into the files, so whole-file comparisons need a fixed clock.
        GlossaryIoService::utcNow = &fixedNow;
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    }
};

// The languages go in as listed, and that order counts: the JSON test expects "ko" first because
// the sample starts with it.
GlossaryPayload payloadOf(std::initializer_list<std::pair<QString, GlossarySlots>> langs) {
    GlossaryPayload p;
    for (const auto& [code, texts] : langs)
        p.languages.insert(code, texts);
    return p;
}

// A vector of pairs makes a changed language order fail the comparison as well as a changed text.
std::vector<std::pair<QString, GlossarySlots>> langsOf(const GlossaryPayload& p) {
    std::vector<std::pair<QString, GlossarySlots>> out;
    for (const QString& code : p.languages.keys())
        out.emplace_back(code, p.languages.value(code));
    return out;
}

// Each text holds something a format could damage: line breaks, quotes, a tab, Hangul and Chinese
// letters, and a literal "&lt;" that must not be turned into "<". Two of the six texts are empty,
// to show that these survive too.
const GlossaryPayload& sample() {
    static const GlossaryPayload p = payloadOf(
        {{QStringLiteral("ko"), GlossarySlots{ioU8("한국어"), ioU8("[1. 역할]\nSolvard = 솔바르\n\"q\" = &lt; 'x'"), ioU8("영적 → 정신적")}},
         {QStringLiteral("zh_TW"), GlossarySlots{ioU8("繁體中文"), ioU8("a\tb = c"), QString()}},
         {QStringLiteral("en"), GlossarySlots{QStringLiteral("English"), QString(), QStringLiteral("x = y")}}});
    return p;
}

// Refusal means a StateError whose message starts with the general sentence; another type of
// exception is not caught here and fails the test. Only the first 60 bytes are printed, as some
// inputs are larger than the file limit.
void expectFails(const QByteArray& bytes, GlossaryFormat format) {
    try {
        GlossaryIoService::_decode(bytes, format);
        ADD_FAILURE() << "no error for " << bytes.left(60).toStdString();
    } catch (const StateError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("The glossary file could not be read"))) << e.message().toStdString();
    }
}

TEST_F(GlossaryIo, JsonAndCsvRoundTripEveryTextUnchanged) {
    for (GlossaryFormat f : {GlossaryFormat::json, GlossaryFormat::csv}) {
        const GlossaryPayload back = GlossaryIoService::_decode(GlossaryIoService::_encode(sample(), f), f);
        // The name is the one thing CSV may lose, so for that format each expected name is
        // replaced by its code.
        auto expected = langsOf(sample());
        if (f == GlossaryFormat::csv)
            for (auto& [code, s] : expected)
                s.name = code;  // CSV carries no display name
        EXPECT_EQ(langsOf(back), expected);
    }
}

TEST_F(GlossaryIo, JsonLayout) {
    // The full text is compared, so key order, two-space indent and the empty "languages" object
    // are all fixed by this test.
    EXPECT_EQ(GlossaryIoService::_toJson(payloadOf({})),
              QStringLiteral("{\n  \"_meta\": {\n    \"app\": \"Zelvora\",\n    \"format_version\": 2,\n"
                             "    \"exported_at\": \"2026-01-02T03:04:05.678Z\",\n    \"language_count\": 0,\n"
                             "    \"slot_count\": 0\n  },\n  \"languages\": {}\n}"));
    // An ordered_json keeps the keys as written; the plain type sorts them, and begin() would then
    // no longer show which language came first.
    const auto j = nlohmann::ordered_json::parse(GlossaryIoService::_toJson(sample()).toStdString());
    // Two texts for each of three languages; empty texts are counted too.
    EXPECT_EQ(j["_meta"]["slot_count"], 6);
    EXPECT_EQ(j["languages"].begin().key(), "ko");
    EXPECT_EQ(j["languages"]["en"], nlohmann::ordered_json({{"name", "English"}, {"tavir", ""}, {"refine", "x = y"}}));
}

TEST_F(GlossaryIo, JsonReadsTheOlderLayoutAndRefusesWrongKinds) {
    // Without a "languages" object, or without a format_version, the texts are read from the top
    // level into a single language. The first case names none and becomes "ko"; the second names
    // "ja" in _meta, and its "languages" object is ignored. A higher version number is still read.
    // A null name or a missing text becomes an empty string.
    const std::vector<std::pair<QString, std::vector<std::pair<QString, GlossarySlots>>>> readable = {
        {QStringLiteral("{\"_meta\":{\"format_version\":2},\"tavir_glossary\":\"t\"}"),
         {{QStringLiteral("ko"), GlossarySlots{QStringLiteral("ko"), QStringLiteral("t"), QString()}}}},
        {QStringLiteral("{\"_meta\":{\"language\":\"ja\",\"language_name\":\"日本語\"},\"refine_glossary\":\"r\","
                        "\"languages\":{\"en\":{}}}"),
         {{QStringLiteral("ja"), GlossarySlots{ioU8("日本語"), QString(), QStringLiteral("r")}}}},
        {QStringLiteral("{\"_meta\":{\"format_version\":3},\"languages\":{\"fa\":{\"name\":null,\"tavir\":\"t\"}}}"),
         {{QStringLiteral("fa"), GlossarySlots{QString(), QStringLiteral("t"), QString()}}}},
    };
    for (const auto& [text, langs] : readable) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(langsOf(GlossaryIoService::_decode(text.toUtf8(), GlossaryFormat::json)), langs);
    }
    // Wrong kinds are refused instead of converted: an array as root or _meta, a version written
    // as 2.0 or as a string, a language that is no object, a number as text. Cut-off and empty
    // input fail with the same error.
    for (const char* bad : {"[]", "{\"_meta\":[]}", "{\"_meta\":{\"format_version\":2.0}}", "{\"_meta\":{\"format_version\":\"2\"}}",
                            "{\"_meta\":{\"format_version\":2},\"languages\":{\"ko\":\"x\"}}",
                            "{\"_meta\":{\"format_version\":2},\"languages\":{\"ko\":{\"tavir\":5}}}", "{\"a\":", ""}) {
        SCOPED_TRACE(bad);
        expectFails(QByteArray(bad), GlossaryFormat::json);
    }
}

TEST_F(GlossaryIo, TextReadersRefuseInvalidUtf8AndOversizeFiles) {
    for (GlossaryFormat f : {GlossaryFormat::json, GlossaryFormat::markdown, GlossaryFormat::csv}) {
        // The byte C3 needs a continuation byte after it, and 28 is none. Replacing it with a
        // substitute character would change a text without notice, so all three text formats
        // refuse the file.
        expectFails(QByteArray("{\"languages\":\"\xC3\x28\"}"), f);
        // ED A0 80 is the encoding of a lone surrogate, which UTF-8 forbids.
        expectFails(QByteArray("ok \xED\xA0\x80 surrogate"), f);
    }
    // One byte above the limit is enough, and the limit holds for the Word format too.
    for (GlossaryFormat f : {GlossaryFormat::json, GlossaryFormat::markdown, GlossaryFormat::csv, GlossaryFormat::docx})
        expectFails(QByteArray(GlossaryIoService::kMaxFileBytes + 1, ' '), f);
}

TEST_F(GlossaryIo, MarkdownLayoutAndRoundTrip) {
    // Even without languages the title and the export line are written.
    const QString md = GlossaryIoService::_toMarkdown(payloadOf({}));
    EXPECT_EQ(md, ioU8("# Glossary — All languages\n\n> Zelvora · exported 2026-01-02T03:04:05.678Z\n\n"));
    // Markdown carries the display names, so unlike CSV the round trip needs no adjusted
    // expectation.
    const GlossaryPayload back = GlossaryIoService::_fromMarkdown(GlossaryIoService::_toMarkdown(sample()));
    EXPECT_EQ(langsOf(back), langsOf(sample()));
}

struct MdCase {
    const char* name;
    QString text;
    std::vector<std::pair<QString, GlossarySlots>> langs;
};
// gtest finds this by argument type and prints the short case name instead of the whole value.
void PrintTo(const MdCase& c, std::ostream* os) { *os << c.name; }

// Joins the fixture, for its SetUp, with the parameter interface; TestWithParam alone would leave
// the fixture's SetUp out.
class MarkdownReader : public GlossaryIo, public ::testing::WithParamInterface<MdCase> {};

TEST_P(MarkdownReader, ReadsBlocksByTheirHeadings) {
    EXPECT_EQ(langsOf(GlossaryIoService::_fromMarkdown(GetParam().text)), GetParam().langs);
}

// Headings may lack the space after "##", use a tab and end in blanks. A missing name falls back
// to the code, and a text without its heading is empty. A second block for a language replaces the
// first entirely but keeps its place: "ko" ends as B with "two" and still comes before "en". In
// the older layout the title names the language and the section headings have level two, so a
// level-three "[TAVIR]" line there is ordinary text.
INSTANTIATE_TEST_SUITE_P(
    Files, MarkdownReader,
    ::testing::Values(
        MdCase{"NoHeadingsGiveEmptyKorean", QStringLiteral("just text\n"), {{QStringLiteral("ko"), GlossarySlots{QStringLiteral("ko"), {}, {}}}}},
        MdCase{"TextsTrimmedAndEmptyRefine",
               QStringLiteral("##[LANG:en]   \n### [TAVIR]  \n\n  a = b  \n\n###\t[REFINE]\n\n\n"),
               {{QStringLiteral("en"), GlossarySlots{QStringLiteral("en"), QStringLiteral("a = b"), QString()}}}},
        MdCase{"MissingTavirHeading", QStringLiteral("## [LANG:ja] 日本語\n### [REFINE]\nr\n"),
               {{QStringLiteral("ja"), GlossarySlots{ioU8("日本語"), QString(), QStringLiteral("r")}}}},
        MdCase{"LaterBlockReplacesEarlier",
               QStringLiteral("## [LANG:ko] A\n### [TAVIR]\none\n## [LANG:en] E\n## [LANG:ko] B\n### [TAVIR]\ntwo\n"),
               {{QStringLiteral("ko"), GlossarySlots{QStringLiteral("B"), QStringLiteral("two"), QString()}},
                {QStringLiteral("en"), GlossarySlots{QStringLiteral("E"), QString(), QString()}}}},
        MdCase{"CrLfFile", QStringLiteral("## [LANG:fa] F\r\n### [TAVIR]\r\nt = 1\r\n### [REFINE]\r\nr\r\n"),
               {{QStringLiteral("fa"), GlossarySlots{QStringLiteral("F"), QStringLiteral("t = 1"), QStringLiteral("r")}}}},
        MdCase{"OlderSingleLanguage",
               ioU8("# Glossary — 日本語 (ja)\n## [TAVIR]\nt\n### [TAVIR]\nstill tavir\n## [REFINE]\nr"),
               {{QStringLiteral("ja"), GlossarySlots{ioU8("日本語"), ioU8("t\n### [TAVIR]\nstill tavir"), QStringLiteral("r")}}}},
        MdCase{"OlderWithHyphenTitle", QStringLiteral("# Glossary - English (en)\n"),
               {{QStringLiteral("en"), GlossarySlots{QStringLiteral("English"), QString(), QString()}}}}));

// A refine heading alone is accepted, but one that comes before the other heading is an error in
// the current and in the older layout.
TEST_F(GlossaryIo, MarkdownRefineBeforeTavirFails) {
    expectFails(QByteArray("## [LANG:ko] K\n### [REFINE]\nr\n### [TAVIR]\nt\n"), GlossaryFormat::markdown);
    expectFails(QByteArray("## [REFINE]\nr\n## [TAVIR]\nt\n"), GlossaryFormat::markdown);
}

TEST(CsvRow, ParsesQuotesAndRowEnds) {
    // Each call returns the fields and the position after the row, where the next call starts. In
    // the first row the quoted comma and line break belong to the second field and a doubled quote
    // gives one, so the result is a, b,"c" with d on a new line, and e.
    const QString text = QStringLiteral("a,\"b,\"\"c\"\"\nd\",e\r\n\nx\"y\"z,\n\"open");
    auto [f1, n1] = GlossaryIoService::_parseCsvRow(text, 0);
    EXPECT_EQ(f1, (QStringList{QStringLiteral("a"), QStringLiteral("b,\"c\"\nd"), QStringLiteral("e")}));
    auto [f2, n2] = GlossaryIoService::_parseCsvRow(text, n1);
    EXPECT_EQ(f2, QStringList{QString()});  // a blank line is one empty field
    auto [f3, n3] = GlossaryIoService::_parseCsvRow(text, n2);
    // Quotes in the middle of a field are dropped and their content is kept, so x"y"z becomes xyz.
    // The comma before the line end opens one more, empty field.
    EXPECT_EQ(f3, (QStringList{QStringLiteral("xyz"), QString()}));
    auto [f4, n4] = GlossaryIoService::_parseCsvRow(text, n3);
    // A quote that is never closed runs to the end of the text without an error.
    EXPECT_EQ(f4, QStringList{QStringLiteral("open")});
    EXPECT_EQ(n4, text.size());
    // No fields at all marks the end of the text; a blank line gives one empty field, so the two
    // can be told apart.
    EXPECT_TRUE(GlossaryIoService::_parseCsvRow(text, text.size()).first.isEmpty());
}

TEST(CsvRow, FieldsPastTheCapAreReadOverNotKept) {
    // A quoted separator or line break past the cap still belongs to its field; the row ends where it did.
    const QString wide = QStringLiteral("en,tavir,A = a") + QString(200000, QLatin1Char(',')) + QStringLiteral("\"x\ny\",z\nko,refine,r\n");
    struct Case {
        QString text;
        qsizetype max;
        QStringList fields;
    };
    const std::vector<Case> cases = {
        {wide, 3, {QStringLiteral("en"), QStringLiteral("tavir"), QStringLiteral("A = a")}},
        {QStringLiteral("a,b\n"), 3, {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("a,\"b\nc\",d,e\n"), 2, {QStringLiteral("a"), QStringLiteral("b\nc")}},
        {QStringLiteral(",,,,"), 3, {QString(), QString(), QString()}},
    };
    for (const Case& c : cases) {
        // The uncapped call serves as the measure: the cap may shorten the list of fields but must
        // not move the position of the next row.
        const auto [capped, next] = GlossaryIoService::_parseCsvRow(c.text, 0, c.max);
        const auto [whole, wholeNext] = GlossaryIoService::_parseCsvRow(c.text, 0);
        EXPECT_EQ(capped, c.fields) << c.text.left(40).toStdString();
        EXPECT_EQ(next, wholeNext) << c.text.left(40).toStdString();
        EXPECT_EQ(capped, whole.mid(0, c.max)) << c.text.left(40).toStdString();
    }
    // Through the full reader only the first three columns of the wide row count, and the row
    // after it is still found.
    const GlossaryPayload p = GlossaryIoService::_fromCsv(wide);
    EXPECT_EQ(p.languages.keys(), (QStringList{QStringLiteral("en"), QStringLiteral("ko")}));
    EXPECT_EQ(p.languages.value(QStringLiteral("en")).tavir, QStringLiteral("A = a"));
    EXPECT_EQ(p.languages.value(QStringLiteral("ko")).refine, QStringLiteral("r"));
}

TEST(CsvRead, StopsWhenItsControlSaysSo) {
    GlossaryReadControl control;
    // Set before the reading starts, so the reader has to notice it even for a single short row.
    // Any exception counts as stopping; its type is left open.
    control.cancel = true;
    bool stopped = false;
    try {
        (void)GlossaryIoService::_fromCsv(QStringLiteral("en,tavir,A\n"), &control);
    } catch (...) {
        stopped = true;
    }
    EXPECT_TRUE(stopped);
    GlossaryReadControl follow;
    QString text;
    // Each row has a code of its own, so 2000 rows must give 2000 languages and none are merged.
    for (int i = 0; i < 2000; ++i) text += QStringLiteral("l%1,tavir,t\n").arg(i);
    EXPECT_EQ(GlossaryIoService::_fromCsv(text, &follow).languages.size(), 2000);
    // Progress is reported in thousandths. It has to be near the end once reading is done, but
    // reaching 1000 is not required.
    EXPECT_GT(follow.permille.load(), 900);
}

struct CsvCase {
    const char* name;
    QString text;
    std::vector<std::pair<QString, GlossarySlots>> langs;
};
void PrintTo(const CsvCase& c, std::ostream* os) { *os << c.name; }
class CsvReader : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvReader, ChoosesItsLayoutByTheFirstRow) {
    EXPECT_EQ(langsOf(GlossaryIoService::_fromCsv(GetParam().text)), GetParam().langs);
}

// The first row picks between three columns and the older two, which belong to Korean. A blank
// first row counts as two columns, so "ko" in the next row is taken for an unknown section and
// nothing is read. Without a header the first row is already data. Codes and texts are trimmed,
// sections ignore case, and a repeated section keeps its last text: "t" and then "u" leaves "u".
// An unknown section still creates its language in the three-column layout, and rows with too few
// fields are passed over.
INSTANTIATE_TEST_SUITE_P(
    Files, CsvReader,
    ::testing::Values(
        CsvCase{"HeaderOnly", QStringLiteral("language,section,content\n"), {}},
        CsvCase{"BlankFirstRowMeansTwoColumns", QStringLiteral("\nko,tavir,t\n"), {}},
        CsvCase{"OtherSectionCreatesLanguage", QStringLiteral("Lang,Section,Content\n ja ,notes,x\nja,TAVIR, t \nja,tavir,u"),
                {{QStringLiteral("ja"), GlossarySlots{QStringLiteral("ja"), QStringLiteral("u"), QString()}}}},
        CsvCase{"ShortRowsIgnored", QStringLiteral("ko,tavir,t\nen,refine\n"),
                {{QStringLiteral("ko"), GlossarySlots{QStringLiteral("ko"), QStringLiteral("t"), QString()}}}},
        CsvCase{"TwoColumnLayoutIsKorean", QStringLiteral("section,content\nrefine,r1\nTavir,t\nrefine,r2\nother,x"),
                {{QStringLiteral("ko"), GlossarySlots{QStringLiteral("ko"), QStringLiteral("t"), QStringLiteral("r2")}}}}));

TEST_F(GlossaryIo, DocxHoldsExactlyThreePartsOutsideToolsAccept) {
    const QByteArray docx = GlossaryIoService::_toDocx(sample());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g.docx"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(docx);
    f.close();
    // Checked with our own reader before the tools are looked for, so the names and order of the
    // parts are covered even where the rest is skipped.
    EXPECT_EQ(zipFileEntryNames(path),
              (QStringList{QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"), QStringLiteral("word/document.xml")}));
    // Returns the exit code with both output streams joined. A tool that doesn't start or takes
    // over a minute gives -1, which no check accepts.
    auto run = [](const QString& tool, const QStringList& args) {
        QProcess p;
        p.start(tool, args);
        if (!p.waitForFinished(60000)) return std::make_pair(-1, QByteArray());
        return std::make_pair(p.exitCode(), p.readAllStandardOutput() + p.readAllStandardError());
    };
    for (const char* tool : {"unzip", "zipinfo", "xmllint"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    // The -t option unpacks every entry in memory and compares its checksum.
    EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-t"), path}).first, 0);
    const auto listed = run(QStringLiteral("zipinfo"), {QStringLiteral("-1"), path});
    // The -1 option prints bare names, one to a line, in the order of the archive.
    EXPECT_EQ(listed.second, QByteArray("[Content_Types].xml\n_rels/.rels\nword/document.xml\n"));
    const QString out = dir.filePath(QStringLiteral("x"));
    ASSERT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-q"), path, QStringLiteral("-d"), out}).first, 0);
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "word/document.xml"}) {
        // With --noout nothing but errors is printed; the exit code tells whether the part is
        // well-formed XML.
        const auto lint = run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), out + QLatin1Char('/') + QString::fromLatin1(part)});
        EXPECT_EQ(lint.first, 0) << part << lint.second.toStdString();
    }
}

TEST_F(GlossaryIo, DocxRoundTripDropsBlankLinesAndTabs) {
    // The Word round trip is lossy, and this text shows where. The tab, the blank line, the
    // control character and the lone surrogate go, outer blanks of each line are trimmed, and CR
    // LF becomes a plain line break. The literal "&lt;" and the emoji, a valid surrogate pair,
    // come back unchanged. An empty name returns as the code "en".
    const GlossaryPayload p = payloadOf(
        {{QStringLiteral("ko"), GlossarySlots{ioU8("한국어"), ioU8("  a\tb = &lt; \n\n\u0001x") + QChar(0xD800) + ioU8("y 😀\r\nz"), QString()}},
         {QStringLiteral("en"), GlossarySlots{QString(), QString(), QStringLiteral("r")}}});
    const GlossaryPayload back = GlossaryIoService::_fromDocx(GlossaryIoService::_toDocx(p));
    EXPECT_EQ(langsOf(back), (std::vector<std::pair<QString, GlossarySlots>>{
                                 {QStringLiteral("ko"), GlossarySlots{ioU8("한국어"), ioU8("ab = &lt;\nxy 😀\nz"), QString()}},
                                 {QStringLiteral("en"), GlossarySlots{QStringLiteral("en"), QString(), QStringLiteral("r")}}}));
    const QString xml = GlossaryIoService::_buildDocumentXml(payloadOf({}));
    // The closing bracket in the search text keeps <w:pPr> from being counted.
    EXPECT_EQ(xml.count(QStringLiteral("<w:p>")), 3);
    EXPECT_TRUE(xml.contains(QStringLiteral("<w:pgSz w:w=\"12240\" w:h=\"15840\"/>")));
}

TEST(DocxParts, ParagraphRunsAndEscapes) {
    // Level 2 sets the heading style, bold type and a larger size. A tab splits the text inside
    // one run, while a line break starts a new run that repeats the formatting. CR LF makes one
    // break, not two.
    EXPECT_EQ(GlossaryIoService::_para(QStringLiteral("a\tb\r\nc"), 2),
              QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr><w:r><w:rPr><w:b/><w:sz w:val=\"26\"/></w:rPr>"
                             "<w:t xml:space=\"preserve\">a</w:t><w:tab/><w:t xml:space=\"preserve\">b</w:t></w:r>"
                             "<w:r><w:rPr><w:b/><w:sz w:val=\"26\"/></w:rPr><w:br/><w:t xml:space=\"preserve\">c</w:t></w:r></w:p>"));
    // An empty text still gives a paragraph, with a run that holds only its formatting.
    EXPECT_EQ(GlossaryIoService::_para(QString()), QStringLiteral("<w:p><w:r><w:rPr><w:sz w:val=\"22\"/></w:rPr></w:r></w:p>"));
    EXPECT_EQ(GlossaryIoService::_xmlEscape(QStringLiteral("&<>\"'")), QStringLiteral("&amp;&lt;&gt;&quot;&apos;"));
    // Entities are replaced in one pass: "&amp;lt;" becomes "&lt;" and is not resolved again to
    // "<". Numeric, unknown and unfinished entities stay as they are.
    EXPECT_EQ(GlossaryIoService::_xmlUnescape(QStringLiteral("&amp;lt; &lt;&#65;&bogus; &apos")), QStringLiteral("&lt; <&#65;&bogus; &apos"));
    // XML 1.0 forbids most control characters, FFFE, FFFF and lone surrogates, and one of them
    // would make the document unreadable. Tab, line feed, carriage return, the paired surrogates
    // of the emoji and E000 are allowed and stay.
    EXPECT_EQ(GlossaryIoService::_stripInvalidXmlChars(QStringLiteral("\u0001\t\n\r \uFFFE\uFFFF") + QChar(0xD800) +
                                                       QStringLiteral("x") + QChar(0xDC00) + QStringLiteral("😀\uE000")),
              QStringLiteral("\t\n\r x😀\uE000"));
}

TEST(DocxParagraphs, LinearScanTakesOnlyWpAndWt) {
    // The names w:pPr, w:tbl and w:tc begin like w:p and w:t, so a match on the beginning alone
    // would go wrong. A self-closing paragraph counts as an empty one, text outside a paragraph is
    // ignored, and the last paragraph is dropped because it is never closed. The double escape
    // "&amp;amp;" is resolved once.
    const QString xml = QStringLiteral(
        "<w:body><w:pPr/><w:p w:rsid=\"1\"><w:r><w:t>a</w:t><w:tab/><w:t xml:space=\"preserve\">b&amp;amp;</w:t>"
        "<w:tbl/><w:t/></w:r></w:p><w:p/><w:t>outside</w:t><w:p><w:r><w:tc>no</w:tc><w:t>c</w:t></w:r></w:p><w:p><w:t>cut");
    EXPECT_EQ(GlossaryIoService::_docxParagraphs(xml), (QStringList{QStringLiteral("ab&amp;"), QString(), QStringLiteral("c")}));
}

TEST_F(GlossaryIo, DocxReaderRefusesWhatIsNoPackage) {
    // The right signature at the start is not enough; the archive structure behind it must be
    // readable too.
    expectFails(QByteArray("PK\x03\x04 not really"), GlossaryFormat::docx);
    expectFails(QByteArray("plain text"), GlossaryFormat::docx);
    // A package without the document part is an empty payload.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("e.zip"));
    {
        ZipWriter w(path);
        w.addBytes(QStringLiteral("other.xml"), QByteArray("<x/>"), 6, QDateTime::currentDateTime());
        w.close();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A readable archive that lacks word/document.xml gives no languages instead of an error.
    EXPECT_TRUE(GlossaryIoService::_decode(f.readAll(), GlossaryFormat::docx).languages.isEmpty());
}

TEST_F(GlossaryIo, DocxBombIsRefusedWhileInflating) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bomb.docx"));
    {
        ZipWriter w(path);
        // One repeated byte, just above the limit for the unpacked part, shrinks to a small
        // archive.
        w.addBytes(QStringLiteral("word/document.xml"), QByteArray(GlossaryIoService::kMaxDocumentXmlBytes + 1024, 'a'), 9,
                   QDateTime::currentDateTime());
        w.close();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Makes sure that the limit on the file size can't be what refuses the input, so the error has
    // to come from the size of the unpacked data.
    ASSERT_LT(bytes.size(), GlossaryIoService::kMaxFileBytes);
    expectFails(bytes, GlossaryFormat::docx);
}

// The fixture is a Word document from another writer, so the reader must find the headings without
// relying on the exact markup that _toDocx writes. An ampersand and curly quotes are among the
// texts.
TEST_F(GlossaryIo, PandocDocxReadsBackToItsLanguages) {
    QFile f(test::fixturePath(QStringLiteral("glossary/glossary_pandoc.docx")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const GlossaryPayload p = GlossaryIoService::_decode(f.readAll(), GlossaryFormat::docx);
    EXPECT_EQ(langsOf(p), (std::vector<std::pair<QString, GlossarySlots>>{
                              {QStringLiteral("ko"), GlossarySlots{ioU8("한국어"), ioU8("Solvard = 솔바르\nMount Carmel = 카멜산 & 성지"),
                                                                   ioU8("“영적” → 정신적")}},
                              {QStringLiteral("en"), GlossarySlots{QStringLiteral("English"), ioU8("솔바르 = Solvard"), QString()}}}));
}

TEST_F(GlossaryIo, OlderDocxHeadingsOpenKorean) {
    const GlossaryPayload p = payloadOf({});
    // These titles carry no language code, so both sections go to "ko" with the code as name.
    // Their case is ignored, the text of " r " is trimmed, and a paragraph without a run around
    // its text is read too.
    QString xml = QStringLiteral("<w:p><w:t>Tavá Glossary</w:t></w:p><w:p><w:t>t = 1</w:t></w:p>"
                                 "<w:p><w:t>Refinement GLOSSARY</w:t></w:p><w:p><w:t> r </w:t></w:p>");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.docx"));
    {
        ZipWriter w(path);
        w.addBytes(QStringLiteral("word/document.xml"), xml.toUtf8(), 6, QDateTime::currentDateTime());
        w.close();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(langsOf(GlossaryIoService::_fromDocx(f.readAll())),
              (std::vector<std::pair<QString, GlossarySlots>>{
                  {QStringLiteral("ko"), GlossarySlots{QStringLiteral("ko"), QStringLiteral("t = 1"), QStringLiteral("r")}}}));
}

TEST_F(GlossaryIo, PythonReadsOurJsonAndCsvBackToTheSameTexts) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
    QTemporaryDir dir;
    const QString json = dir.filePath(QStringLiteral("g.json")), csv = dir.filePath(QStringLiteral("g.csv"));
    for (const auto& [path, format] : {std::make_pair(json, GlossaryFormat::json), std::make_pair(csv, GlossaryFormat::csv)}) {
        // The file object ends with each pass of the loop, which closes the file and writes out
        // its data before Python opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(GlossaryIoService::_encode(sample(), format));
    }
    QProcess p;
    // For JSON the script loads the file, writes it again with the same indent and compares the
    // two texts character by character. For CSV it opens the file with newline='' so that line
    // breaks inside quoted fields reach the parser unchanged. Both results come back as one JSON
    // object on standard output.
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import json,csv,sys\n"
                                    "raw=open(sys.argv[1],encoding='utf-8').read()\n"
                                    "same=json.dumps(json.loads(raw),ensure_ascii=False,indent=2)==raw\n"
                                    "rows=list(csv.reader(open(sys.argv[2],encoding='utf-8',newline='')))\n"
                                    "sys.stdout.write(json.dumps({'same':same,'rows':rows},ensure_ascii=False))"),
                     json, csv});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const auto out = nlohmann::json::parse(p.readAllStandardOutput().toStdString());
    EXPECT_TRUE(out["same"].get<bool>());
    // The header and then two rows for each language, empty texts included: seven rows for the
    // sample.
    nlohmann::json rows = nlohmann::json::array({{"language", "section", "content"}});
    for (const auto& [code, s] : langsOf(sample())) {
        rows.push_back({code.toStdString(), "tavir", s.tavir.toStdString()});
        rows.push_back({code.toStdString(), "refine", s.refine.toStdString()});
    }
    EXPECT_EQ(out["rows"], rows);
}

TEST(GlossaryFileName, StampWithoutFractionOrColons) {
    // An example that fits is glossary_all_2026-01-02T03-04-05.md. Hyphens stand in for the
    // colons, which Windows does not allow in file names. This test sets no clock of its own, so
    // only the shape is checked.
    const QString name = GlossaryIoService::defaultFileName(GlossaryFormat::markdown);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^glossary_all_\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d\\.md$"))
                    .match(name)
                    .hasMatch())
        << name.toStdString();
}

} // namespace
