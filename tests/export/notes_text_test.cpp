/*
 * Checks how notes are turned into export names and export text, by calling the service's static
 * helpers directly and comparing whole results. Format and margin tables come first, then the file
 * name rules, then the text that buildText yields for each textual format, then the RTF and XML
 * character filters beneath such output. Most tests walk a table of input and expected pairs with
 * non-fatal checks, so one wrong row does not hide the rest. The plain text and JSON tests share
 * one pair of notes, whose second heading is empty. Only the error message test needs setup: the
 * localisation service must be loaded first.
 */
#include "export_fixture.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "util/state_error.h"

#include <QRegularExpression>
#include <nlohmann/json.hpp>
#include <tuple>
#include <vector>

namespace zelvora::test {
namespace {

using Svc = NotesExportService;

TEST(NoteExportFormats, ExtensionsAndLabels) {
    // Labels are spelt out rather than derived by upper-casing the extension, because the mp3
    // label carries a symbol as well.
    const std::vector<std::tuple<NoteExportFormat, QString, QString>> cases = {
        {NoteExportFormat::docx, "docx", "DOCX"}, {NoteExportFormat::rtf, "rtf", "RTF"},
        {NoteExportFormat::txt, "txt", "TXT"},    {NoteExportFormat::pdf, "pdf", "PDF"},
        {NoteExportFormat::json, "json", "JSON"}, {NoteExportFormat::md, "md", "MD"},
        {NoteExportFormat::mp3, "mp3", QStringLiteral("MP3 \U0001F5E3")}, {NoteExportFormat::csv, "csv", "CSV"},
    };
    for (const auto& [format, ext, label] : cases) {
        EXPECT_EQ(NoteExportFormatX::extension(format), ext);
        EXPECT_EQ(NoteExportFormatX::label(format), label);
    }
}

TEST(NoteExportLayoutMargins, TwipsAndPointsByPresetAndMillimetres) {
    // Holds one margin setup with the result in both units; an empty mm means that the preset
    // decides.
    struct Case {
        NoteExportMargin preset;
        std::optional<double> mm;
        int twips;
        double points;
    };
    // Preset points are values of their own, not converted twips: 720 twips would be 36 points,
    // yet narrow expects 28. Millimetres do convert: 20 / 25.4 * 1440 = 1133.86, rounded to 1134
    // twips, and 20 / 25.4 * 72 = 56.6929 points. The last row shows that an explicit 0.0 still
    // overrides the wide preset, so zero must not be treated as unset.
    const std::vector<Case> cases = {
        {NoteExportMargin::narrow, std::nullopt, 720, 28},
        {NoteExportMargin::normal, std::nullopt, 1440, 40},
        {NoteExportMargin::wide, std::nullopt, 2160, 64},
        {NoteExportMargin::narrow, 20.0, 1134, 56.6929},
        {NoteExportMargin::wide, 0.0, 0, 0},
    };
    for (const Case& c : cases) {
        NoteExportLayout layout;
        layout.margin = c.preset;
        layout.marginMm = c.mm;
        EXPECT_EQ(layout.marginTwips(), c.twips);
        EXPECT_NEAR(layout.marginPt(), c.points, 0.001);
    }
    // A fresh layout has to start out as portrait.
    NoteExportLayout layout;
    EXPECT_FALSE(layout.isLandscape());
    layout.orientation = NoteExportOrientation::landscape;
    EXPECT_TRUE(layout.isLandscape());
}

TEST(NotesExportNames, NfdBytesCountsHangulDecomposedAndCodePoints) {
    // A Hangul syllable counts as its conjoining letters at 3 UTF-8 bytes each, so three letters
    // give 9 and two give 6. Other characters count as they stand: U+00E9 is 2, the size of the
    // single code point, not of a letter plus accent.
    const std::vector<std::pair<QString, int>> cases = {
        {QString(), 0},
        {QStringLiteral("a"), 1},
        {QStringLiteral("\u00E9"), 2},
        {QStringLiteral("\u20AC"), 3},
        {QStringLiteral("\uD55C"), 9},          // 한: a final consonant
        {QStringLiteral("\uAC00"), 6},          // 가: none
        {QStringLiteral("\uD7A3"), 9},          // the last syllable
        {QStringLiteral("\u1100"), 3},          // a conjoining letter is no syllable
        {QStringLiteral("\U0001F600"), 4},      // one code point from a pair
        {QString(QChar(0xD83D)), 3},            // a lone surrogate
        {QStringLiteral("\uD55C\uAD6Dx.pdf"), 9 + 9 + 5},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(Svc::_nfdBytes(text), bytes) << text.toStdString();
}

TEST(NotesExportNames, SafeFileNameReplacesForbiddenRunsAndCutsTheStem) {
    const QString han100 = repeated(QStringLiteral("\uD55C"), 100);
    // The limit is 235 counted bytes, extension included. 231 letters plus ".pdf" just fit, and a
    // 232nd is cut from the stem while the extension survives. For Hangul, 25 * 9 + 4 = 229 fits
    // but 26 syllables would need 238. A run of forbidden characters becomes a single underscore,
    // and a leading dot does not start an extension.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("Notes: why?.txt"), QStringLiteral("Notes_ why_.txt")},
        {QStringLiteral("a\\/:*?\"<>|b"), QStringLiteral("a_b")},
        {QStringLiteral("a/b\\c"), QStringLiteral("a_b_c")},
        {QStringLiteral(".hidden"), QStringLiteral(".hidden")},
        {QString(), QString()},
        {repeated("a", 231) + ".pdf", repeated("a", 231) + ".pdf"},
        {repeated("a", 232) + ".pdf", repeated("a", 231) + ".pdf"},
        {han100 + ".pdf", repeated(QStringLiteral("\uD55C"), 25) + ".pdf"},
        // No dot after the first character: everything is stem.
        {"." + repeated("b", 240), "." + repeated("b", 234)},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(Svc::_safeFileName(name), safe) << name.toStdString();
    // The cut never leaves a name longer than the limit, pairs counted as one letter.
    const QString emoji = repeated(QStringLiteral("\U0001F600"), 80) + ".md";
    // 80 pairs take 320 bytes plus 3 for ".md", so this name must be cut.
    EXPECT_LE(Svc::_nfdBytes(Svc::_safeFileName(emoji)), 235);
}

TEST(NotesExportNames, SuggestedNameCountsTheExtension) {
    const QString han100 = repeated(QStringLiteral("\uD55C"), 100);
    // The result matches cutting the stem with ".pdf" already attached; adding the extension after
    // the cut could exceed the limit.
    EXPECT_EQ(suggestedExportName(han100, NoteExportFormat::pdf), repeated(QStringLiteral("\uD55C"), 25) + ".pdf");
    EXPECT_EQ(suggestedExportName(QStringLiteral("Notes: why?"), NoteExportFormat::txt), QStringLiteral("Notes_ why_.txt"));
    // A dot within the title is not taken for an extension, so ".md" is appended, not swapped in
    // for ".2".
    EXPECT_EQ(suggestedExportName(QStringLiteral("v1.2"), NoteExportFormat::md), QStringLiteral("v1.2.md"));
}

// The empty heading shows whether a format keeps the heading's place; the Hangul body shows that
// non-ASCII text passes through.
const QList<NoteExportEntry> kTwoNotes = {
    {QStringLiteral("First"), QStringLiteral("Line one\nLine two")},
    {QString(), QStringLiteral("\uD55C\uAD6D\uC5B4 body")},
};

TEST(NotesExportText, PlainTextLayout) {
    // With no entries the title block is still written.
    EXPECT_EQ(Svc::buildText({}, NoteExportFormat::txt, QStringLiteral("T")), "T\n" + QString(40, '=') + "\n\n");
    const QString txt = Svc::buildText(kTwoNotes, NoteExportFormat::txt, QStringLiteral("Title"));
    // The lone "\n" before the second rule is the empty heading's own line, which is kept rather
    // than skipped.
    EXPECT_EQ(txt, "Title\n" + QString(40, '=') + "\n\n" + "First\n" + QString(20, '-') + "\nLine one\nLine two\n\n\n" + "\n" +
                       QString(20, '-') + QStringLiteral("\n\uD55C\uAD6D\uC5B4 body\n\n\n"));
}

TEST(NotesExportText, MarkdownLayoutEscapesNothing) {
    const QString md = Svc::buildText({{QStringLiteral("*a*"), QStringLiteral("# b")}}, NoteExportFormat::md, QStringLiteral("T_1"));
    EXPECT_EQ(md, QStringLiteral("# T_1\n\n## *a*\n\n# b\n\n"));
}

TEST(NotesExportText, CsvIsRfc4180) {
    const QList<NoteExportEntry> entries = {
        {QStringLiteral("He said \"hi\""), QStringLiteral("a,b\nc")},
        {QString(), QString()},
    };
    // Every field is quoted, inner quotes are doubled, and records end in CRLF while a line feed
    // inside a body stays as it is. The title does not appear.
    EXPECT_EQ(Svc::buildText(entries, NoteExportFormat::csv, QStringLiteral("ignored")),
              QStringLiteral("\"heading\",\"body\"\r\n\"He said \"\"hi\"\"\",\"a,b\nc\"\r\n\"\",\"\"\r\n"));
    EXPECT_EQ(Svc::buildText({}, NoteExportFormat::csv, QStringLiteral("T")), QStringLiteral("\"heading\",\"body\"\r\n"));
}

TEST(NotesExportText, JsonKeepsItsKeyOrder) {
    const QString text = Svc::buildText(kTwoNotes, NoteExportFormat::json, QStringLiteral("\uD55C \"q\""));
    // ordered_json keeps the keys as they stand in the text; the plain json type would sort them
    // and make the order check below meaningless.
    const auto doc = nlohmann::ordered_json::parse(text.toStdString());
    std::vector<std::string> keys;
    for (const auto& [k, v] : doc.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"title", "exportedAt", "entries"}));
    EXPECT_EQ(doc["title"], "\xED\x95\x9C \"q\"");
    const QString at = QString::fromStdString(doc["exportedAt"].get<std::string>());
    // The timestamp has exactly three millisecond digits and no zone suffix.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")).match(at).hasMatch()) << at.toStdString();
    // Fatal on purpose: the indexing below on a const document is undefined if an entry is absent.
    ASSERT_EQ(doc["entries"].size(), 2u);
    std::vector<std::string> entryKeys;
    for (const auto& [k, v] : doc["entries"][0].items()) entryKeys.push_back(k);
    EXPECT_EQ(entryKeys, (std::vector<std::string>{"heading", "body"}));
    EXPECT_EQ(doc["entries"][0]["body"], "Line one\nLine two");
    EXPECT_EQ(doc["entries"][1]["heading"], "");
    EXPECT_TRUE(text.contains(QStringLiteral("\n  \"title\"")));      // two spaces per level
    EXPECT_TRUE(text.contains(QStringLiteral("\n      \"heading\"")));
}

TEST(NotesExportText, BinaryFormatsAndSpeechAreNoText) {
    auto& l10n = L10nService::instance();
    // Must come before the exports, so that the expected messages are looked up in loaded texts.
    l10n.ensureLoaded();
    for (const NoteExportFormat f : {NoteExportFormat::docx, NoteExportFormat::pdf}) {
        try {
            Svc::buildText(kTwoNotes, f, QStringLiteral("T"));
            // Reached only when buildText returns without throwing.
            ADD_FAILURE() << "no error";
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), l10n.tr(QStringLiteral("notesBinaryUseBytes")));
        }
    }
    try {
        Svc::buildText(kTwoNotes, NoteExportFormat::mp3, QStringLiteral("T"));
        ADD_FAILURE() << "no error";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), l10n.tr(QStringLiteral("notesExportNoSpeech")));
        // The comparison above would also hold if both sides fell back to the bare key, so that
        // case is ruled out here.
        EXPECT_NE(e.message(), QStringLiteral("notesExportNoSpeech"));
    }
}

TEST(NotesExportRtf, EscapeByCodeUnits) {
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("plain ~text"), QStringLiteral("plain ~text")},
        {QStringLiteral("a\\b"), QStringLiteral("a\\\\b")},
        {QStringLiteral("{x}"), QStringLiteral("\\{x\\}")},
        {QStringLiteral("a\nb"), QStringLiteral("a\\par\nb")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a\\par\nb")},
        {QStringLiteral("\uD55C"), QStringLiteral("\\u-10916?")},
        {QStringLiteral("\t"), QStringLiteral("\\u9?")},
        {QStringLiteral("\f"), QStringLiteral("\\u12?")},
        {QStringLiteral("\u00E9"), QStringLiteral("\\u233?")},
        {QStringLiteral("\x7F"), QStringLiteral("\x7F")},
        {QStringLiteral("\U0001F600"), QStringLiteral("\\u-10179?\\u-8704?")},
        {QString(QChar(0xFFFE)), QStringLiteral("\\u-2?")},
    };
    for (const auto& [text, rtf] : cases) EXPECT_EQ(Svc::_rtfEscape(text), rtf) << text.toStdString();
}

TEST(NotesExportRtf, NotesFileLayout) {
    const QString rtf = Svc::buildText({{QStringLiteral("H{1}"), QStringLiteral("b\tc\nd")}, {QString(), QString()}},
                                       NoteExportFormat::rtf, QStringLiteral("T"));
    // Sizes are in half-points, so the title is set at 14 pt and the text returns to 11 pt.
    // Headings and bodies are both escaped, and an empty note still gets its bold pair and
    // paragraph marks.
    EXPECT_EQ(rtf, QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Malgun Gothic;}}\\f0\\fs22 "
                                  "\\b\\fs28 T\\b0\\fs22\\par\\par\n"
                                  "\\b H\\{1\\}\\b0\\par\nb\\u9?c\\par\nd\\par\\par\n"
                                  "\\b \\b0\\par\n\\par\\par\n}"));
    // Everything beyond ASCII has to leave as an escape, which keeps the output independent of the
    // declared code page.
    for (const QChar c : rtf) EXPECT_LT(c.unicode(), 0x80);
}

TEST(NotesExportXml, StripInvalidCharactersByCodePoints) {
    // Tab, line feed and carriage return are the only control characters below U+0020 that XML 1.0
    // allows. Surrogates survive only as a high unit directly followed by a low one; split or
    // reversed halves are dropped. The literal before "b" is closed early because \x1F would
    // otherwise absorb the b as another hex digit.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("a\tb\nc\rd"), QStringLiteral("a\tb\nc\rd")},
        {QStringLiteral("a\x01\x0C\x1F" "b"), QStringLiteral("ab")},
        {QStringLiteral("x\uFFFE\uFFFFy"), QStringLiteral("xy")},
        {QStringLiteral("\uFFFD\uE000\uD7FF"), QStringLiteral("\uFFFD\uE000\uD7FF")},
        {QStringLiteral("\U0001F600"), QStringLiteral("\U0001F600")},
        {QString(QChar(0xD83D)) + "a" + QString(QChar(0xDE00)), QStringLiteral("a")},
        {QString(QChar(0xDE00)) + QString(QChar(0xD83D)), QString()},
    };
    for (const auto& [text, kept] : cases) EXPECT_EQ(Svc::_stripInvalidXmlChars(text), kept) << text.toStdString();
}

} // namespace
} // namespace zelvora::test
