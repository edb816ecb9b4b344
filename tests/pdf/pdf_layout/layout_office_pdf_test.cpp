// The layout map and its DOCX export on a PDF that an office suite made: a Markdown text turned
// into a Word document by pandoc and printed to PDF by LibreOffice, read back by LibreOffice.

#include "services/pdf/pdf_layout_export_service.h"
#include "services/pdf/pdf_layout_map_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvora;
using zelvora::test::awaitTask;

namespace {

const QString kHeading = QStringLiteral("경전 연구 안내");
const QString kKorean = QStringLiteral("이 문서는 경전의 가르침에 대해 설명하며 공동체의 삶과 기도에 관한 여러 가지 이야기를 "
                                       "담고 있습니다.");
const QString kEnglish = QStringLiteral("The teaching of the scriptures is explained in this paragraph, with notes on "
                                        "prayer and the life of the community.");

// The heading and seven paragraphs of three lines or so, Korean and English in turn. Word's
// rules for Korean, which LibreOffice keeps for a DOCX, break some lines inside a word.
QStringList officeParagraphs() {
    // Entry 0 is the heading, then i = 0, 2, 4 and 6 give Korean and 1, 3 and 5 English. The same
    // list is the source of the document and the expected result, so a change here moves both
    // together.
    QStringList out{kHeading};
    for (int i = 0; i < 7; ++i) {
        const QString one = i % 2 == 0 ? kKorean : kEnglish;
        out << QStringList{one, one, one}.join(QLatin1Char(' '));
    }
    return out;
}

// Runs the program inside the given folder, so relative names in args are looked up there. It
// gives the program five minutes. After a timeout the second wait lets the killed process end
// before its QProcess is destroyed. The exit status is tested along with the code because the code
// means nothing after a crash.
bool officeRun(const QString& program, const QStringList& args, const QString& folder) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Gives an empty string when the program is not on the search path, which is how the fixture
// notices that a tool is absent.
QString officeTool(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// LibreOffice's own profile inside the test's folder, so that runs never share one.
QStringList officeConvert(const QTemporaryDir& dir, const char* to, const QString& file) {
    // The result lands in the test's folder under the base name of the input file. The target may
    // carry a filter and an encoding after the extension, as the plain text conversion below does.
    return {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
            QStringLiteral("--headless"), QStringLiteral("--convert-to"), QString::fromLatin1(to),
            QStringLiteral("--outdir"), dir.path(), file};
}

// Builds the PDF once for the whole suite, since the conversions are slow. A step that fails
// leaves pdf empty and SetUp then skips the tests. The tests share this one file, so a test that
// needs a map beside it works on a copy.
class OfficeMadePdf : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (officeTool("pandoc").isEmpty() || officeTool("soffice").isEmpty()) return;
        dir = new QTemporaryDir;
        QFile md(dir->filePath(QStringLiteral("guide.md")));
        if (!md.open(QIODevice::WriteOnly)) return;
        // A copy of the paragraphs, so that the heading mark goes into the Markdown and not into
        // the expected text. Joining with an empty line makes each entry a paragraph of its own.
        QStringList text = officeParagraphs();
        text[0] = QStringLiteral("# ") + text[0];
        md.write(text.join(QStringLiteral("\n\n")).toUtf8() + '\n');
        // Closing flushes the text to disk, which has to happen before pandoc opens the file.
        md.close();
        if (!officeRun(officeTool("pandoc"), {QStringLiteral("guide.md"), QStringLiteral("-o"), QStringLiteral("guide.docx")},
                       dir->path()))
            return;
        if (officeRun(officeTool("soffice"), officeConvert(*dir, "pdf", QStringLiteral("guide.docx")), dir->path()))
            pdf = dir->filePath(QStringLiteral("guide.pdf"));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        // The file is looked for as well, because pdf is set from the exit code alone.
        if (pdf.isEmpty() || !QFile::exists(pdf)) GTEST_SKIP() << "pandoc or LibreOffice is not installed or failed";
    }

    static QStringList blockTexts(const PdfLayoutJson& page) {
        QStringList out;
        for (const auto& b : page["blocks"]) out << QString::fromStdString(b["t"].get<std::string>());
        return out;
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString pdf;
};

TEST_F(OfficeMadePdf, EveryParagraphIsABlockAndKoreanWordsStayWhole) {
    const PdfLayoutJson map = PdfLayoutMapService::_build(pdf, {});
    ASSERT_GE(map["pages"].size(), 1u);
    // Takes the blocks of the first page, so the heading and all seven paragraphs have to fit
    // there for the comparison at the end to hold.
    const QStringList blocks = blockTexts(map["pages"][0]);
    // Some lines did break inside a Korean word, or this would show nothing.
    QProcess text;
    // The dash sends the text to standard output, where the line breaks of the page can be read.
    text.start(officeTool("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\n'));
    const QStringList koreanWords = kKorean.split(QLatin1Char(' '));
    int insideWord = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Splitting an empty line still gives one empty string, so last() and first() have an
        // element to return.
        const QStringList before = lines[i - 1].trimmed().split(QLatin1Char(' '));
        const QStringList after = lines[i].trimmed().split(QLatin1Char(' '));
        if (!koreanWords.contains(before.last()) && koreanWords.contains(before.last() + after.first())) ++insideWord;
    }
    EXPECT_GT(insideWord, 0);
    EXPECT_EQ(blocks, officeParagraphs());
}

TEST_F(OfficeMadePdf, TheDocxExportIsBodyParagraphsAWordProcessorReads) {
    // The map of the PDF, each block translated into its own text in capitals.
    PdfLayoutJson map = PdfLayoutMapService::_build(pdf, {});
    for (auto& page : map["pages"])
        for (auto& b : page["blocks"]) {
            // Capitals tell the translation from the source text. Korean has no capitals, so it is
            // the English paragraphs that show tr was used and not t.
            b["tr"] = QString::fromStdString(b["t"].get<std::string>()).toUpper().toStdString();
            b["trLang"] = "en";
        }
    const QString copy = dir->filePath(QStringLiteral("docx_export.pdf"));
    // The map is stored under a name made from the PDF's, so the copy gets a map of its own and
    // the suite's PDF stays as it was. The map must be on disk before the export is started with
    // the copy's path.
    ASSERT_TRUE(QFile::copy(pdf, copy));
    ASSERT_TRUE(PdfLayoutMapService::writeFile(PdfLayoutMapService::mapPathFor(copy), PdfLayoutMapService::serialise(map)));

    PdfLayoutExportOptions options;
    options.lang = QStringLiteral("en");
    options.toPage = 0;
    const QString written = awaitTask(PdfLayoutExportService::instance().exportDocxAsSeen(copy, options), 60000);
    ASSERT_TRUE(officeRun(officeTool("soffice"), officeConvert(*dir, "txt:Text (encoded):UTF8", written), dir->path()));
    // Looks beside the exported file, which works while the export lands in the folder that
    // officeConvert names as its output folder.
    QFile txt(QFileInfo(written).path() + QLatin1Char('/') + QFileInfo(written).completeBaseName() + QStringLiteral(".txt"));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    QStringList read;
    // Removes a byte order mark, which would otherwise cling to the heading, and drops empty
    // lines, so what remains is one entry for each paragraph.
    for (const QString& line : QString::fromUtf8(txt.readAll()).remove(QChar(0xFEFF)).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) read << line.trimmed();
    QStringList expected;
    for (const QString& p : officeParagraphs()) expected << p.toUpper();
    EXPECT_EQ(read, expected);
}

} // namespace
