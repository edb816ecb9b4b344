/*
 * Tests how a proofreading PDF becomes a book: positioned characters turn into numbered paragraphs
 * with an English and a Korean side, grouped into chapters by part number. The ProofreadingPages
 * tests build PdfRawText by hand, so positions are exact, and give it straight to the chapter
 * builder. The ProofreadingPdf tests draw real files and go through tryProofreadingPdf and
 * importDocAsBook, which brings in the marker phrases, the header count and the file extension.
 * describe() turns the chapters of both roads into one text to compare.
 */
#include "import/pdf_import/pdf_fixture.h"

#include "services/import/document_import.h"
#include "support/qstring_print.h"
#include "util/state_error.h"

namespace zelvora::test {
namespace {

using ProofreadingPdf = PdfFixture;

// A page of lines, each character 6 points wide and `height` high; `top` is measured from the
// top of an 842-point page.
struct RawLine {
    double x;
    double top;
    QString text;
    double height = 10;
};

// Text and boxes run in step: entry i of boxes belongs to character i of text, and a line feed
// takes an empty box to keep the count. Box heights grow from the bottom of the page, so a line at
// x 60 and top 40 has its third character at left 72, right 78, top 802, bottom 792.
PdfRawText rawPage(const QList<RawLine>& lines) {
    PdfRawText raw;
    raw.pageHeight = 842;
    for (const RawLine& l : lines) {
        for (qsizetype i = 0; i < l.text.size(); ++i) {
            const double left = l.x + 6 * i;
            raw.text += l.text.at(i);
            raw.boxes << PdfBox{left, 842 - l.top, left + 6, 842 - l.top - l.height};
        }
        raw.text += QLatin1Char('\n');
        raw.boxes << PdfBox{};
    }
    return raw;
}

std::optional<QList<ChapterDraft>> chaptersOf(const QList<PdfRawText>& pages) {
    return TextImportService::_proofreadingChapters(int(pages.size()), [&pages](int i) { return pages.at(i); });
}

QString describe(const QList<ChapterDraft>& chapters) {
    QStringList out;
    for (const ChapterDraft& c : chapters) {
        out << c.code + QLatin1Char('|') + c.titleEn + QLatin1Char('|') + c.titleKo;
        for (const ParagraphDraft& p : c.paragraphs) out << QStringLiteral("  ") + p.number + QLatin1Char('|') + p.bodyEn + QLatin1Char('|') + p.bodyKo;
    }
    return out.join(QLatin1Char('\n'));
}

TEST(ProofreadingPages, PairLinesUnderTheirHeadersAndGroupThemByPart) {
    // Position decides what a line is. A § at x 30 opens a paragraph, while the one at x 50 on the
    // last page is body text and joins the English line before it with a space. The note at x 20,
    // the footer at top 800 and the lone dashes reach no paragraph. The mixed line goes to the
    // Korean side because it holds Hangul.
    const QList<PdfRawText> pages{
        rawPage({{60, 40, QStringLiteral("Body before any header is dropped")},
                 {30, 60, QStringLiteral("§ABC 12.3")},
                 {60, 80, QStringLiteral("English line one")},
                 {60, 100, QStringLiteral("한국어 줄")},
                 {60, 120, QStringLiteral("—")},
                 {20, 130, QStringLiteral("left margin note")},
                 {30, 140, QStringLiteral("§12")},
                 {60, 160, QStringLiteral("Twelve")},
                 {60, 180, QStringLiteral("Mixed 영어 line")}}),
        rawPage({{30, 40, QStringLiteral("§ABC 3.1")},
                 {60, 60, QStringLiteral("Three")},
                 {60, 800, QStringLiteral("Footer line")},
                 {30, 100, QStringLiteral("§XY 012.9")},
                 {60, 120, QStringLiteral("More")},
                 {60, 140, QStringLiteral("–")}}),
        PdfRawText{},
        rawPage({{30, 40, QStringLiteral("§ Late")},
                 {60, 60, QStringLiteral("Late en")},
                 {50, 80, QStringLiteral("§in body")}}),
    };
    const std::optional<QList<ChapterDraft>> chapters = chaptersOf(pages);
    ASSERT_TRUE(chapters);
    // Front matter leads although a part header comes before it in the text; the parts keep the
    // order of their first appearance, so 12 stands before 3. Part numbers compare as whole
    // numbers: 012.9 gives 12 and joins ABC 12.3 in one chapter.
    EXPECT_EQ(describe(*chapters), QStringLiteral("ch1|Front matter|Front matter\n"
                                                  "  12|Twelve|Mixed 영어 line\n"
                                                  "  Late|Late en §in body|\n"
                                                  "ch2|Part 12|Part 12\n"
                                                  "  ABC 12.3|English line one|한국어 줄\n"
                                                  "  XY 012.9|More|\n"
                                                  "ch3|Part 3|Part 3\n"
                                                  "  ABC 3.1|Three|"));
}

TEST(ProofreadingPages, NeedThreeParagraphsAndReadableParts) {
    const PdfRawText two = rawPage({{30, 40, QStringLiteral("§1")}, {60, 60, QStringLiteral("a")},
                                    {30, 80, QStringLiteral("§2")}, {60, 100, QStringLiteral("b")}});
    EXPECT_FALSE(chaptersOf({two}));
    // Only part paragraphs: no front matter chapter, the first part is "ch1".
    const std::optional<QList<ChapterDraft>> parts = chaptersOf({rawPage(
        {{30, 40, QStringLiteral("§A 1.1")}, {30, 60, QStringLiteral("§A 1.2")}, {30, 80, QStringLiteral("§B 2.")}})});
    ASSERT_TRUE(parts);
    // A header without body lines still counts as a paragraph, with both sides empty, and "2."
    // needs no digits after its full stop to name part 2.
    EXPECT_EQ(describe(*parts), QStringLiteral("ch1|Part 1|Part 1\n  A 1.1||\n  A 1.2||\nch2|Part 2|Part 2\n  B 2.||"));
    // The digits are far beyond a 64-bit integer. Two more headers bring the page to three, so the
    // minimum cannot be what decides the outcome.
    EXPECT_ANY_THROW(chaptersOf({rawPage({{30, 40, QStringLiteral("§A 99999999999999999999999.1")},
                                          {30, 60, QStringLiteral("§2")}, {30, 80, QStringLiteral("§3")}})}));
    // Pages that add up to more text than a text file may hold are refused, whatever they hold.
    const PdfRawText blank{842, QString(40'000'000, QLatin1Char('\n')), {}};
    EXPECT_THROW(TextImportService::_proofreadingChapters(2, [&blank](int) { return blank; }), StateError);
    // Lower-case letters or no full stop make no part number.
    const std::optional<QList<ChapterDraft>> front = chaptersOf({rawPage(
        {{30, 40, QStringLiteral("§abc 1.1")}, {30, 60, QStringLiteral("§ABC 7")}, {30, 80, QStringLiteral("§AB1 7.")}})});
    // The three headers are still paragraphs and meet the minimum, but share one chapter. The
    // third names no part because of the digit among its letters.
    ASSERT_TRUE(front);
    ASSERT_EQ(front->size(), 1);
    EXPECT_EQ(front->first().titleEn, QStringLiteral("Front matter"));
}

TEST(ProofreadingPages, AGapWiderThanASliverOfTheHeightIsASpace) {
    // Three characters 10 points high: 2 points apart, then 1.5 points apart.
    PdfRawText raw;
    raw.pageHeight = 842;
    raw.text = QStringLiteral("§1\nabc\n§2\n§3\n");
    auto box = [](double left, double right) { return PdfBox{left, 700, right, 690}; };
    // Thirteen entries for thirteen characters, with an empty box at each line feed. In abc the
    // gap from 66 to 68 is 2 points and gives a space; the gap from 74 to 75.5 is 1.5 points and
    // gives none.
    raw.boxes = {box(30, 36), box(36, 42), PdfBox{}, box(60, 66), box(68, 74), box(75.5, 81.5), PdfBox{},
                 box(30, 36), box(36, 42), PdfBox{}, box(30, 36), box(36, 42), PdfBox{}};
    const std::optional<QList<ChapterDraft>> chapters = chaptersOf({raw});
    ASSERT_TRUE(chapters);
    EXPECT_EQ(chapters->first().paragraphs.first().bodyEn, QStringLiteral("a bc"));
    // Text past the end of the boxes has none: such a line stands nowhere on the page and is passed over.
    PdfRawText tail = rawPage({{30, 40, QStringLiteral("§1")}, {30, 60, QStringLiteral("§2")}});
    // Three characters are added without boxes, so only two headers can be placed and the minimum
    // of three is missed. The box appended further down falls on the third § and puts it at x 30.
    tail.text += QStringLiteral("§3\n");
    EXPECT_FALSE(chaptersOf({tail}));
    tail.boxes << PdfBox{30, 700, 36, 690};
    EXPECT_TRUE(chaptersOf({tail})) << "one box is enough to place the line";
}

TEST(ProofreadingTitle, DropsTheLeadAndMarksTheLanguage) {
    auto& l10n = L10nService::instance();
    l10n.ensureLoaded();
    // Columns are path, Korean title, English title. The lead goes once, in either case, and only
    // before an underscore or a space. Just the last extension is cut: _a_b_.tar.pdf leaves
    // _a_b_.tar, whose underscores become spaces and whose ends are trimmed, giving "a b .tar".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/x/Proofreading_My_Book.pdf", "My Book (교정본)", "My Book (proofread)"},
        {"/x/proofreading my book.pdf", "my book (교정본)", "my book (proofread)"},
        {"/x/Proofreading_Proofreading_A.pdf", "Proofreading A (교정본)", "Proofreading A (proofread)"},
        {"/x/ProofreadingX.pdf", "ProofreadingX (교정본)", "ProofreadingX (proofread)"},
        {"/x/_a_b_.tar.pdf", "a b .tar (교정본)", "a b .tar (proofread)"},
    };
    for (const auto& [path, ko, en] : cases) {
        l10n.setLocaleByCode(QStringLiteral("ko"));
        EXPECT_EQ(TextImportService::proofreadingBookTitle(QString::fromUtf8(path)), QString::fromUtf8(ko)) << path;
        l10n.setLocaleByCode(QStringLiteral("en"));
        EXPECT_EQ(TextImportService::proofreadingBookTitle(QString::fromUtf8(path)), QString::fromUtf8(en)) << path;
    }
}

// A proofreading PDF drawn at the reader's x positions: headers at 30, bodies at 60, the marker
// phrase in the left margin of each of the first three pages.
QList<DrawnPage> proofreadingPages(int headersOnFirstPages, bool markersOnFourthOnly = false) {
    // headersOnFirstPages says how many of the four headers go on the first three pages; the rest
    // go on the fourth. With markersOnFourthOnly the phrase stands three times on the fourth page,
    // so the number of markers stays three and only their place differs.
    const QString ko = QStringLiteral("Noto Sans CJK KR");
    QList<DrawnPage> pages(4);
    for (int p = 0; p < 4; ++p)
        if (markersOnFourthOnly ? p == 3 : p < 3)
            for (int m = 0; m < (markersOnFourthOnly ? 3 : 1); ++m)
                pages[p] << DrawnLine{10, 20.0 + 12 * m, QStringLiteral("문단 수정 기록"), 8, ko};
    const char* nums[] = {"PRF 1.1", "PRF 1.2", "Intro", "PRF 2.1"};
    // Qt's writer maps the CJK font's digits to no text, so numbers go in the Latin font.
    const char* counts[] = {"하나", "둘", "셋", "넷"};
    // i / 3 divides whole numbers: headers 0 to 2 sit at top 100, header 3 at 200. With an
    // argument of 2, headers 2 and 3 share the last page at different heights.
    for (int i = 0; i < 4; ++i) {
        const int page = i < headersOnFirstPages ? i % 3 : 3;
        const double top = 100 + 100 * (i / 3);
        pages[page] << DrawnLine{30, top, QStringLiteral("§") + QString::fromLatin1(nums[i])}
                    << DrawnLine{60, top + 20, QStringLiteral("English words %1").arg(i + 1)}
                    << DrawnLine{60, top + 40, QStringLiteral("한국어 문장 ") + QString::fromUtf8(counts[i]), 10, ko};
    }
    pages[0] << DrawnLine{60, 810, QStringLiteral("Page footer 1")};
    return pages;
}

TEST_F(ProofreadingPdf, ADrawnProofreadingPdfBecomesAPairedBook) {
    const QString path = pdf(QStringLiteral("in/Proofreading_Field_Notes.pdf"), proofreadingPages(3));
    const std::optional<QList<ChapterDraft>> chapters = TextImportService::instance().tryProofreadingPdf(path);
    ASSERT_TRUE(chapters);
    // Intro is drawn on the third page yet leads, because a header without a part number belongs
    // to the front matter.
    EXPECT_EQ(describe(*chapters), QStringLiteral("ch1|Front matter|Front matter\n"
                                                  "  Intro|English words 3|한국어 문장 셋\n"
                                                  "ch2|Part 1|Part 1\n"
                                                  "  PRF 1.1|English words 1|한국어 문장 하나\n"
                                                  "  PRF 1.2|English words 2|한국어 문장 둘\n"
                                                  "ch3|Part 2|Part 2\n"
                                                  "  PRF 2.1|English words 4|한국어 문장 넷"));

    // Must come before the import, which makes the title in the current locale; the Korean suffix
    // then lands in both title fields.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    const std::optional<qint64> id = awaitTask(importDocAsBook(path, LibraryTreeRepository::inboxId), 20000);
    ASSERT_TRUE(id);
    const std::optional<Book> book = ScriptureRepository::instance().getBook(*id);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->titleKo, QStringLiteral("Field Notes (교정본)"));
    EXPECT_EQ(book->titleEn, QStringLiteral("Field Notes (교정본)"));
    QStringList titles;
    for (const Chapter& c : ScriptureRepository::instance().getChapters(*id)) titles << c.titleEn;
    EXPECT_EQ(titles, (QStringList{"Front matter", "Part 1", "Part 2"}));
    const QList<Paragraph> paras = ScriptureRepository::instance().getParagraphsByBook(*id);
    ASSERT_EQ(paras.size(), 4);
    EXPECT_EQ(paras[0].bodyKo, QStringLiteral("한국어 문장 셋"));
    ASSERT_TRUE(book->pdfPath);
    EXPECT_TRUE(QFileInfo(*book->pdfPath).isFile());
    // The proofreading road reads no layout, and none stays behind.
    EXPECT_TRUE(TextImportService::instance().layoutOf(path).isEmpty());
}

TEST_F(ProofreadingPdf, MarkersAndHeadersMustStandOnTheFirstThreePages) {
    auto& svc = TextImportService::instance();
    // Three markers, but only two headers on the first three pages.
    EXPECT_FALSE(svc.tryProofreadingPdf(pdf(QStringLiteral("two.pdf"), proofreadingPages(2))));
    EXPECT_FALSE(svc.tryProofreadingPdf(pdf(QStringLiteral("late.pdf"), proofreadingPages(3, true))));
    // The same file under another extension is not looked at.
    const QString renamed = file(QStringLiteral("real.pdf.bak"));
    // The inner pdf() call draws real.pdf before it is copied. That the original is accepted next
    // shows that only the name makes the copy fail.
    ASSERT_TRUE(QFile::copy(pdf(QStringLiteral("real.pdf"), proofreadingPages(3)), renamed));
    EXPECT_TRUE(svc.tryProofreadingPdf(file(QStringLiteral("real.pdf"))));
    EXPECT_FALSE(svc.tryProofreadingPdf(renamed));
    // An ordinary import of the two-header file: plain text, one chapter.
    const std::optional<qint64> id = awaitTask(importDocAsBook(file(QStringLiteral("two.pdf")), LibraryTreeRepository::inboxId), 20000);
    ASSERT_TRUE(id);
    const QList<Chapter> chapters = ScriptureRepository::instance().getChapters(*id);
    ASSERT_EQ(chapters.size(), 1);
    EXPECT_EQ(chapters[0].titleEn, QStringLiteral("Chapter 1"));
    EXPECT_EQ(ScriptureRepository::instance().getBook(*id)->titleEn, QStringLiteral("two"));
}

} // namespace
} // namespace zelvora::test
