/*
 * Checks the PDF export of minutes from the outside and at its building blocks. Most tests build a
 * real file in a temporary home and examine it with pdfinfo, pdftotext and pdffonts, which must be
 * on the PATH. Others call the helpers for the file name, the English title and the block list
 * directly, without writing a file. One test replaces the font source to provoke a failure, and
 * the fixture restores it afterwards.
 */
#include "agenda/agenda_fixture.h"

#include "platform/font_asset.h"
#include "platform/standard_folders.h"
#include "services/agenda/minutes_pdf.h"
#include "services/export/pdf_font_set.h"
#include "support/await_task.h"
#include "support/temp_home.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace zelvora::test {
namespace {

// Returns what the tool prints. A tool that cannot start, runs longer than a minute or exits with
// an error gives "(pdfinfo failed)" or the like, so the check that uses the text fails with the
// reason in its message.
QString minutesPdfTool(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QStringLiteral("(%1 failed)").arg(tool);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class MinutesPdf : public AgendaFixture {
  protected:
    void TearDown() override {
        // Runs after a failed test too, so a replaced font source cannot leak into the next one.
        setFontFileSourceForTests(nullptr);
        AgendaFixture::TearDown();
    }
    // Passes the fields on in the order en, ko, number, title, titleEn, date, mode. The tests fill
    // MinutesPdfInput by position in that order, so a change to it must be made in the calls as
    // well.
    static QString build(const MinutesPdfInput& in) {
        return awaitTask(buildMinutesPdf(in.en, in.ko, in.number, in.title, in.titleEn, in.date, in.mode), 120000);
    }
    static QString text(const QString& path) { return minutesPdfTool(u8("pdftotext"), {u8("-layout"), path, u8("-")}); }
    // Gives -1 when pdfinfo fails or prints no page count, a value no page check accepts.
    static int pages(const QString& path) {
        const QRegularExpressionMatch m = QRegularExpression(u8("Pages:\\s+(\\d+)")).match(minutesPdfTool(u8("pdfinfo"), {path}));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    // Text extraction in layout mode pads and splits lines by position, so texts are compared with
    // their white space removed on both sides.
    static QString squeezed(QString t) { return t.remove(QRegularExpression(u8("\\s+"))); }
    // Short family names that let a test tell regular from bold in the block list without loading
    // a font.
    static PdfFontSet families() { return PdfFontSet{u8("R"), u8("B"), {}}; }

    // Documents of this test alone.
    TempHome home;
};

TEST_F(MinutesPdf, EachModePrintsItsPartsOnA4WithTheFontsEmbedded) {
    struct Case {
        const char* mode;
        const char* name;
        QStringList shown;
        QStringList absent;
    };
    // The file keeps the given title even in English mode and differs by suffix alone. The heading
    // inside the page does change: with no English title given, it is derived from the Korean one.
    const Case cases[] = {
        {"ko", "회의록_성력-182-03_KO.pdf", {u8("회의록_성력-182-03"), u8("결정사항성력-182-03-01:"), u8("2025-03-25 10:30"), u8("성력_182-LSA_03")},
         {u8("Minutes_T.E.-182-03"), u8("English")}},
        {"en", "회의록_성력-182-03_EN.pdf", {u8("Minutes_T.E.-182-03"), u8("DecisionT.E.-182-03-01:")}, {u8("회의록_성력-182-03"), u8("결정사항")}},
        {"both", "회의록_성력-182-03_BOTH.pdf",
         {u8("회의록_성력-182-03"), u8("결정사항성력-182-03-01:"), u8("English"), u8("Minutes_T.E.-182-03"), u8("DecisionT.E.-182-03-01:")},
         {}},
    };
    for (const Case& c : cases) {
        const MinutesPdfInput in{u8("Opening\nDecision T.E.-182-03-01: #Fund\nAgreed"), u8("개회\n결정사항 성력-182-03-01: #헌금\n동의"),
                                 u8("성력_182-LSA_03"), u8("회의록_성력-182-03"), {}, u8("2025-03-25 10:30"), QString::fromLatin1(c.mode)};
        const QString path = build(in);
        EXPECT_EQ(path, QDir(StandardFolders::documents()).filePath(u8("Exports/") + QString::fromUtf8(c.name)));
        const QString info = minutesPdfTool(u8("pdfinfo"), {path});
        EXPECT_TRUE(info.contains(u8("595.28 x 841.89 pts (A4)"))) << info.toStdString();
        EXPECT_EQ(pages(path), 1) << c.mode << ": both parts in one flow";
        const QString t = squeezed(text(path));
        for (const QString& s : c.shown) EXPECT_TRUE(t.contains(squeezed(s))) << c.mode << " lacks " << s.toStdString();
        for (const QString& s : c.absent) EXPECT_FALSE(t.contains(squeezed(s))) << c.mode << " has " << s.toStdString();
        EXPECT_TRUE(t.contains(u8("1/1")));
        const QString fonts = minutesPdfTool(u8("pdffonts"), {path});
        // Korean glyphs may come from either of two font families, depending on which is
        // available.
        EXPECT_TRUE(fonts.contains(u8("NotoSansKR")) || fonts.contains(u8("NotoSansCJK"))) << fonts.toStdString();
        // The first two lines of pdffonts are the column heads and their underline. The pattern
        // needs three yes/no columns before the object number, the first of them yes, which is the
        // embedded column. A row with "no yes yes 12" fails, because just two columns follow from
        // the first yes.
        for (const QString& line : fonts.split(u8("\n")).mid(2))
            if (!line.isEmpty()) { EXPECT_TRUE(line.contains(QRegularExpression(u8("\\byes\\s+(yes|no)\\s+(yes|no)\\s+\\d+"))))
                << "not embedded: " << line.toStdString();
            }
    }
}

TEST_F(MinutesPdf, AnEmptyKoreanTextPrintsTheTitleAndTheDetailsLineOnly) {
    const QString path = build({u8("English body"), {}, u8("7"), u8("Spring"), {}, u8("2025-03-25 10:30"), u8("ko")});
    // Compares the whole page text, so an English body slipping into Korean mode would show. What
    // remains is the title, the date joined to the number, and the footer.
    EXPECT_EQ(squeezed(text(path)), squeezed(u8("Spring 2025-03-25 10:30   ·   7 1 / 1")));
}

TEST_F(MinutesPdf, ALongTextFlowsOverPagesWithTheTotalInEveryFooterAndALongLineGoesOn) {
    QStringList lines;
    for (int i = 0; i < 60; ++i) lines << QStringLiteral("Paragraph %1 of the meeting").arg(i);
    QString longLine;
    // Seven hundred numbered words form a single paragraph taller than a page; the numbering lets
    // the checks below find its beginning and its end.
    for (int i = 0; i < 700; ++i) longLine += QStringLiteral("w%1 ").arg(i);
    lines << longLine << u8("The last line");
    const QString path = build({QString(), lines.join(u8("\n")), {}, u8("Long"), {}, {}, u8("ko")});
    const int n = pages(path);
    ASSERT_GE(n, 3);
    const QString t = text(path);
    // In reading order: the layout mode closes the narrow gaps around the slash.
    const QString raw = minutesPdfTool(u8("pdftotext"), {u8("-raw"), path, u8("-")});
    for (int p = 1; p <= n; ++p) EXPECT_TRUE(raw.contains(QStringLiteral("%1 / %2\n").arg(p).arg(n))) << p;
    EXPECT_TRUE(squeezed(t).contains(u8("w0w1w2"))) << "the line that is taller than a page is printed";
    EXPECT_TRUE(squeezed(t).contains(u8("w698w699"))) << "to its end";
    EXPECT_TRUE(t.contains(u8("The last line")));
}

TEST_F(MinutesPdf, PrintingAgainReplacesTheFile) {
    const QString first = build({{}, u8("first text"), {}, u8("Again"), {}, {}, u8("ko")});
    const QString second = build({{}, u8("second text"), {}, u8("Again"), {}, {}, u8("ko")});
    EXPECT_EQ(first, second);
    EXPECT_TRUE(text(second).contains(u8("second text")));
    // The home is new for each test, so a second name in the folder could come from nothing but
    // these two builds.
    EXPECT_EQ(QDir(QFileInfo(second).path()).entryList(QDir::Files), QStringList{u8("Again_KO.pdf")}) << "no copy left behind";
}

TEST_F(MinutesPdf, FileNamesAreSafeAndShortEnough) {
    struct Case {
        QString title;
        const char* mode;
        QString name;
    };
    const QString korean1000 = QString(1000, QChar(0xD55C));
    // Forbidden characters and control characters each become one underscore. The title part is
    // cut to at most 180 UTF-8 bytes, not characters: 180 of x, but 60 Hangul syllables at 3 bytes
    // each. After one "a", 44 emoji of 4 bytes make 177 bytes and a further one would make 181, so
    // the cut falls before it and no character is split.
    const Case cases[] = {
        {u8("a:b/c\\d*e?f\"g<h>i|j"), "ko", u8("a_b_c_d_e_f_g_h_i_j_KO.pdf")},
        {u8("tab\there\nnew\x7f"), "en", u8("tab_here_new__EN.pdf")},
        {QString(1000, u8("x").at(0)), "both", QString(180, QLatin1Char('x')) + u8("_BOTH.pdf")},
        {korean1000, "ko", QString(60, QChar(0xD55C)) + u8("_KO.pdf")},
        {u8("a") + QString::fromUcs4(U"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"), "ko",
         u8("a") + QString::fromUcs4(U"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀") + u8("_KO.pdf")},
    };
    for (const Case& c : cases) {
        const QString name = minutesPdfFileName(c.title, QString::fromLatin1(c.mode));
        EXPECT_EQ(name, c.name) << c.title.left(20).toStdString();
        // Drops the last underscore and the mode after it, since the limit covers the title part
        // alone.
        EXPECT_LE(name.section(u8("_"), 0, -2).toUtf8().size(), 180);
    }
    // A thousand-character title with a slash is written, not refused.
    const QString path = build({{}, u8("body"), {}, QString(500, QChar(0xD55C)) + u8("/") + QString(499, QLatin1Char('x')), {}, {}, u8("ko")});
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(MinutesPdf, TheEnglishTitleIsGivenOrMadeFromTheTitle) {
    // An English title that is given wins unchanged. Otherwise the known Korean words are replaced
    // wherever they occur, twice for the same word in the second check, and the rest of the title
    // stays.
    EXPECT_EQ(minutesPdfEnglishTitle(u8("회의록_성력-182-03"), {}), u8("Minutes_T.E.-182-03"));
    EXPECT_EQ(minutesPdfEnglishTitle(u8("성력 회의록_성력-1"), {}), u8("T.E. Minutes_T.E.-1"));
    EXPECT_EQ(minutesPdfEnglishTitle(u8("회의록_성력-182-03"), u8("Feast minutes")), u8("Feast minutes"));
}

TEST_F(MinutesPdf, BodyLinesBecomeRulesParagraphsAndDecisionLines) {
    const QList<PdfBlock> blocks = minutesPdfBlocks({{}, u8("  indented  \n --- \n\ndecision 1: x\n 결정 사항 2\nDecisions are\nno Decision"), {}, u8("T"), {}, {}, u8("ko")},
                                                    families());
    QList<PdfBlock> body;
    // Leaving out the gaps makes the index follow the source: the title is 0 and body line n is n.
    // There is no details line, as number and date are empty.
    for (const PdfBlock& b : blocks)
        if (b.kind != PdfBlock::Kind::gap) body.append(b);
    ASSERT_EQ(body.size(), 8);
    EXPECT_EQ(body[1].text, u8("  indented")) << "leading blanks kept, trailing ones gone";
    EXPECT_EQ(body[2].kind, PdfBlock::Kind::rule);
    EXPECT_EQ(body[3].text, u8(" ")) << "an empty line keeps its height";
    struct Expect {
        int at;
        bool decision;
    };
    // A decision line is recognised by how it begins, ignoring case, leading blanks and a blank
    // inside the Korean word. "Decisions are" counts as well, since no word end is required, while
    // "no Decision" does not.
    for (const Expect e : {Expect{1, false}, Expect{4, true}, Expect{5, true}, Expect{6, true}, Expect{7, false}}) {
        EXPECT_EQ(body[e.at].style.italic, e.decision) << body[e.at].text.toStdString();
        EXPECT_EQ(body[e.at].style.family, e.decision ? u8("B") : u8("R")) << body[e.at].text.toStdString();
        EXPECT_DOUBLE_EQ(body[e.at].style.size, 11.5);
        EXPECT_DOUBLE_EQ(body[e.at].style.lineSpacing, 3);
    }
    EXPECT_TRUE(body[0].centred);
    EXPECT_DOUBLE_EQ(body[0].style.size, 17);
}

TEST_F(MinutesPdf, WithoutAnyKoreanFontNothingIsWritten) {
    // Answers each request for a font file with nothing, as if no font were installed.
    setFontFileSourceForTests([](const QString&) { return std::optional<QByteArray>(); });
    try {
        build({{}, u8("body"), {}, u8("NoFont"), {}, {}, u8("ko")});
        // Reached when build() does not throw, which would otherwise let the test pass without
        // checking the message.
        ADD_FAILURE() << "no error";
    } catch (const StateError& e) {
        EXPECT_TRUE(e.message().contains(u8("NotoSansKR-Regular.ttf"))) << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(QDir(StandardFolders::documents()).filePath(u8("Exports/NoFont_KO.pdf"))));
}

} // namespace
} // namespace zelvora::test
