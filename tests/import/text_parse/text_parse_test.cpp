/*
 * Checks heading detection, paragraph reflow, sentence and unit splitting and chapter parsing
 * against results that a JavaScript oracle worked out beforehand. The table tests take their named
 * table from parse_expected.json through table(), run the matching import function on each case
 * and compare. Titles that depend on the language are stored as markers and translated by
 * localisedTitle() at run time, so the fixture sets the locale first. The last test runs the
 * oracle again and compares its output with the stored file.
 */
#include "services/import/text_import_service.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The expectations that parse_oracle.js computed with ECMAScript's regular expressions.
QJsonObject oracle() {
    // A file that cannot be opened or parsed ends as an empty object; the size check in table()
    // then fails as well, so broken data does not pass for success.
    QFile f(sourceDir() + QStringLiteral("/tests/import/text_parse/parse_expected.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return QJsonDocument::fromJson(f.readAll()).object();
}

// One table of the oracle; never empty, or a loop over it would check nothing.
QJsonArray table(const char* name) {
    const QJsonArray cases = oracle().value(QString::fromLatin1(name)).toArray();
    // EXPECT and not ASSERT, since GoogleTest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_GE(cases.size(), 5) << name;
    return cases;
}

QStringList strings(const QJsonValue& v) {
    QStringList out;
    for (const QJsonValue& s : v.toArray()) out << s.toString();
    return out;
}

ImportSplitMode modeNamed(const QString& name) {
    if (name == QLatin1String("line")) return ImportSplitMode::line;
    if (name == QLatin1String("sentence")) return ImportSplitMode::sentence;
    if (name == QLatin1String("longSentence")) return ImportSplitMode::longSentence;
    // Reached by "page" and by any name not listed above.
    return ImportSplitMode::page;
}

// The oracle leaves the localised titles as markers.
QString localisedTitle(const QString& marker) {
    auto& l10n = L10nService::instance();
    if (marker == QLatin1String("<default>")) return l10n.tr(QStringLiteral("textImportDefaultChapter"));
    // "<nth:" is five characters long, so "<nth:2>" becomes "2>" and, without its last character,
    // "2".
    if (marker.startsWith(QLatin1String("<nth:")))
        return l10n.t(QStringLiteral("textImportNthChapter"), {{QStringLiteral("n"), marker.mid(5).chopped(1)}});
    return marker;
}

class TextParse : public ::testing::Test {
  protected:
    // The locale lives in a singleton and the chapter test ends in Korean, so it is set back to
    // English before each test here.
    void SetUp() override {
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    }
};

TEST_F(TextParse, HeadingLinesMatchAsECMAScriptReadsThePatterns) {
    for (const QJsonValue& c : table("headings")) {
        const QString line = c[QStringLiteral("line")].toString();
        EXPECT_EQ(TextImportService::_isHeaderLine(line), c[QStringLiteral("heading")].toBool()) << line.toStdString();
    }
}

TEST_F(TextParse, ReflowRebuildsTheParagraphsTheOracleDoes) {
    for (const QJsonValue& c : table("reflow")) {
        const QString text = c[QStringLiteral("text")].toString();
        EXPECT_EQ(TextImportService::_reflowToParagraphs(text), strings(c[QStringLiteral("paragraphs")])) << text.toStdString();
    }
}

TEST_F(TextParse, SentencesSplitWhereTheOracleSplitsThem) {
    for (const QJsonValue& c : table("sentences")) {
        const QString text = c[QStringLiteral("text")].toString();
        EXPECT_EQ(TextImportService::_splitSentences(text), strings(c[QStringLiteral("sentences")])) << text.toStdString();
    }
}

TEST_F(TextParse, UnitsOfEveryModeAndTheirCitations) {
    for (const QJsonValue& c : table("units")) {
        const QString text = c[QStringLiteral("text")].toString();
        const QString mode = c[QStringLiteral("mode")].toString();
        EXPECT_EQ(TextImportService::_splitUnits(text, modeNamed(mode)), strings(c[QStringLiteral("units")]))
            << mode.toStdString() << ": " << text.toStdString();
    }
}

TEST_F(TextParse, ChaptersBeginAtChapterHeadingsWithTheirTitles) {
    for (const QJsonValue& c : table("parse")) {
        const QString text = c[QStringLiteral("text")].toString();
        const QList<ChapterDraft> got = TextImportService::instance().parseText(
            text, c[QStringLiteral("detect")].toBool(), modeNamed(c[QStringLiteral("mode")].toString()));
        const QJsonArray want = c[QStringLiteral("chapters")].toArray();
        // Fatal on purpose: the loop below indexes want by the positions of got, so both must have
        // the same length.
        ASSERT_EQ(got.size(), want.size()) << text.toStdString();
        for (qsizetype i = 0; i < got.size(); ++i) {
            const QJsonObject w = want[i].toObject();
            EXPECT_EQ(got[i].code, w[QStringLiteral("code")].toString());
            EXPECT_EQ(got[i].titleEn, w[QStringLiteral("titleEn")].toString()) << text.toStdString();
            EXPECT_EQ(got[i].titleKo, localisedTitle(w[QStringLiteral("titleKo")].toString())) << text.toStdString();
            QStringList paragraphs, wanted;
            // Number and both bodies are joined into one string per paragraph, so a single list
            // comparison also catches a missing or misplaced paragraph.
            for (const ParagraphDraft& p : got[i].paragraphs) paragraphs << p.number + QLatin1Char('|') + p.bodyEn + QLatin1Char('|') + p.bodyKo;
            for (const QJsonValue& p : w[QStringLiteral("paragraphs")].toArray())
                wanted << p[QStringLiteral("number")].toString() + QLatin1Char('|') + p[QStringLiteral("bodyEn")].toString() +
                              QLatin1Char('|') + p[QStringLiteral("bodyKo")].toString();
            EXPECT_EQ(paragraphs, wanted) << text.toStdString();
        }
    }
    // The localised titles are real texts, not their keys.
    const QList<ChapterDraft> numbered =
        TextImportService::instance().parseText(QStringLiteral("Text.\n\nCHAPTER 2\nMore."), true, ImportSplitMode::page);
    // The text before the first heading forms a chapter of its own, so CHAPTER 2 is the second
    // entry. Its titleKo reads "Chapter 2" because that field follows the current locale, as the
    // Korean check below shows.
    ASSERT_EQ(numbered.size(), 2);
    EXPECT_EQ(numbered[1].titleKo, QStringLiteral("Chapter 2"));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(TextImportService::instance().parseText(QStringLiteral("Text."), true, ImportSplitMode::page)[0].titleKo,
              QStringLiteral("제1장"));
}

TEST_F(TextParse, TheCommittedExpectationsAreTheOraclesOwn) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    // Node is needed only to repeat the oracle's work; the other tests read the stored results and
    // run without it.
    if (node.isEmpty()) GTEST_SKIP() << "node is not installed";
    QProcess p;
    p.start(node, {sourceDir() + QStringLiteral("/tests/import/text_parse/parse_oracle.js")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Parsed objects are compared, not bytes, so white space and the order of keys in the file
    // make no difference.
    EXPECT_EQ(QJsonDocument::fromJson(p.readAllStandardOutput()).object(), oracle())
        << "run node parse_oracle.js > parse_expected.json after changing parse_cases.json";
}

} // namespace
} // namespace zelvora::test
