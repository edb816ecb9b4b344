/*
 * Builds guide PDFs from hand-made snapshots and checks the result with independent readers: the
 * poppler command line tools and PdfDocument. baseSnapshot gives the fixed fields and addNode the
 * folders; GuidePdf::build then lays them out with the real fonts and writes the bytes to a
 * temporary file. The reading helpers work on the file of the latest build, so a build must come
 * before them. Further tests cover the builder's static helpers, its refusal of malformed
 * snapshots, and a full update through the service.
 */
#include "doc_location_fixture.h"

#include "services/library/guide_builder.h"
#include "services/pdf/pdf_document.h"
#include "util/state_error.h"

#include <QRegularExpression>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vector>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// One word as pdftotext reports it; the text is not unescaped, so markup characters stay as
// entities.
struct Word {
    QRectF box;
    QString text;
};

// pdftotext guesses word gaps from glyph positions and misses some; text checks through it
// compare without white space.
QString squeezed(QString s) {
    // Expected texts must be squeezed as well: "내 서재" is found as "내서재".
    s.remove(QRegularExpression(QStringLiteral("\\s+")));
    return s;
}

struct Fonts {
    QByteArray regular, bold;
    QList<QByteArray> fallbacks;
};

// The local static loads the font files once, at the first call, and later tests share them.
const Fonts& fonts() {
    static const Fonts f{DocLocationService::guideFont(QStringLiteral("NotoSansKR-Regular.ttf")),
                         DocLocationService::guideFont(QStringLiteral("NotoSansKR-Bold.ttf")),
                         {DocLocationService::guideFont(QStringLiteral("NotoSans.ttf")),
                          DocLocationService::guideFont(QStringLiteral("NotoSansArabic.ttf"))}};
    return f;
}

// Describes a library without folders, which already builds as it stands. Date and stamp are
// constants, so the tests can look for them in the page text. The label table L holds three
// entries; other texts the tests expect, such as the contents heading, come from the builder.
Json baseSnapshot(bool ko) {
    Json s = Json::object();
    s["ver"] = 2;
    s["date"] = ko ? "2026년 3월 5일" : "5 March 2026";
    s["stamp"] = "2026-03-05 14:07";
    s["db"] = "";
    s["dbId"] = "ws";
    s["app"] = "Zelvora";
    s["roots"] = Json::array();
    s["scope"] = "";
    s["ko"] = ko;
    s["nodes"] = Json::object();
    s["paths"] = Json::object();
    s["L"] = Json::object({{"locTitle", ko ? "문서 위치 안내" : "Document location guide"},
                           {"locKind_pdf", "PDF"},
                           {"locKind_doc", ko ? "문서" : "Docs"}});
    return s;
}

// Stores a folder as title t, child ids c and rows l of book id, title and placement id, for
// example [1, "첫째 책", "link-1"]. Children are named by id alone, so each needs its own addNode
// call. The file of a book is not part of the row: it stands in "paths" under the book id written
// as text. Adding the same id again replaces the folder.
void addNode(Json& s, const std::string& id, const std::string& title, const QStringList& children,
             const std::vector<std::tuple<qint64, std::string, std::string>>& links) {
    Json c = Json::array();
    for (const QString& child : children) c.push_back(child.toStdString());
    Json l = Json::array();
    for (const auto& [book, t, placement] : links) l.push_back(Json::array({book, t, placement}));
    s["nodes"][id] = Json::object({{"t", title}, {"c", c}, {"l", l}});
}

class GuidePdf : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(_dir.isValid()); }

    GuideBuilder::Output build(const Json& s, const QString& name) {
        GuideBuilder::Output out = GuideBuilder(s, fonts().regular, fonts().bold, fonts().fallbacks).build();
        // From here on info, text, words, links and pages read this file; a second build in a test
        // redirects them all.
        path = _dir.filePath(name);
        QFile f(path);
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(out.pdf);
        // Closing writes out the buffer, so that the tools started next see the whole file.
        f.close();
        return out;
    }
    // Makes a file of an exact size, for the size the guide prints: 2048 bytes should read "2 KB".
    QString file(const QString& name, qint64 size) {
        const QString p = _dir.filePath(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'z'));
        return p;
    }

    static QString run(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        // Gives the tool a minute. On failure the empty result lets the test go on, and its later
        // text checks fail as well.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            ADD_FAILURE() << program.toStdString() << ": " << p.readAllStandardError().toStdString();
            return {};
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    QString info() const { return run(QStringLiteral("pdfinfo"), {path}); }
    // Page 0 means the whole document; otherwise the page, counted from 1, is both the first and
    // the last one read. The closing "-" sends the text to standard output.
    QString text(int page = 0) const {
        QStringList args;
        if (page > 0) args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
        return run(QStringLiteral("pdftotext"), args << QStringLiteral("-enc") << QStringLiteral("UTF-8") << path << QStringLiteral("-"));
    }
    // The words of one page (1-based) with their boxes in points from the top left.
    QList<Word> words(int page) const {
        // Pages count from 1 here but from 0 in links(), so the first page is words(1) and
        // links(0). With -bbox the tool prints one word element per word, and the pattern relies
        // on the order of its attributes.
        const QString xhtml = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                                                QStringLiteral("-l"), QString::number(page), path, QStringLiteral("-")});
        static const QRegularExpression re(QStringLiteral(
            "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
        QList<Word> out;
        auto it = re.globalMatch(xhtml);
        while (it.hasNext()) {
            const auto m = it.next();
            // Built from two corners, since the tool gives maximum coordinates and not a width and
            // height.
            out.append({QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                               QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                        m.captured(5)});
        }
        return out;
    }
    // The link annotations of one page (0-based) as the viewer reads them.
    QList<PdfLinkArea> links(int page) const {
        // Opened anew on each call, so it reads what the latest build wrote. A file that does not
        // open fails the test and gives no links.
        const std::unique_ptr<PdfDocument> doc = PdfDocument::open(path);
        EXPECT_TRUE(doc);
        return doc ? doc->links(page) : QList<PdfLinkArea>();
    }
    int pages() const {
        // Without a "Pages:" line the capture is empty and toInt gives 0, so loops over the pages
        // then do nothing.
        static const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
        return re.match(info()).captured(1).toInt();
    }

    QString path;

  private:
    QTemporaryDir _dir;
};

// A page's text read line by line from the words the viewer gets: words whose boxes share a
// height form a line, left to right, with a space where the file gives one or leaves a gap.
QString pageText(const QString& path, int page) {
    const std::unique_ptr<PdfDocument> doc = PdfDocument::open(path);
    EXPECT_TRUE(doc);
    if (!doc) return {};
    QList<PdfWord> words = doc->words(page);
    // Sorting by vertical centre brings the words of a line together; the order within the line is
    // settled later, by left edge.
    std::stable_sort(words.begin(), words.end(),
                     [](const PdfWord& a, const PdfWord& b) { return a.box.center().y() < b.box.center().y(); });
    QList<QList<PdfWord>> lines;
    for (const PdfWord& w : words) {
        if (!lines.isEmpty()) {
            const QRectF& first = lines.last().first().box;
            // The overlap is tested against the first word of the line, so a line cannot creep
            // down the page from word to word. With a first box from 100 to 112, a word from 104
            // to 110 joins, while one from 112 to 124 starts a new line.
            if (w.box.top() < first.bottom() && w.box.bottom() > first.top()) {
                lines.last().append(w);
                continue;
            }
        }
        lines.append({w});
    }
    QStringList out;
    for (QList<PdfWord>& line : lines) {
        std::stable_sort(line.begin(), line.end(), [](const PdfWord& a, const PdfWord& b) { return a.box.left() < b.box.left(); });
        QString text = line.first().text;
        for (qsizetype i = 1; i < line.size(); ++i) {
            // A gap of up to 0.5 counts as ordinary glyph spacing: after a word ending at 50, one
            // starting at 50.4 is joined on and one at 50.6 gets a space.
            if (line[i - 1].spaceAfter || line[i].box.left() > line[i - 1].box.right() + 0.5) text += QLatin1Char(' ');
            text += line[i].text;
        }
        out << text;
    }
    return out.join(QLatin1Char('\n'));
}

// The row a word belongs to is covered by one link of the expected target.
void expectWordLinked(const QList<Word>& words, const QList<PdfLinkArea>& areas, const QString& word, const QUrl& target) {
    // Takes the first word on the page with exactly this text, so callers must choose one whose
    // first occurrence is in the row they mean.
    const auto w = std::find_if(words.begin(), words.end(), [&](const Word& x) { return x.text == word; });
    ASSERT_NE(w, words.end()) << word.toStdString();
    int covering = 0;
    for (const PdfLinkArea& a : areas)
        if (a.rect.contains(w->box.center())) {
            ++covering;
            EXPECT_EQ(a.target.url, target) << word.toStdString();
            // The whole row, not the glyphs of its title.
            EXPECT_NEAR(a.rect.left(), 40, 0.5);
            EXPECT_NEAR(a.rect.width(), 515, 0.5);
        }
    // Zero would mean a row without a link, and two would mean overlapping links, where the target
    // of a tap is unclear.
    EXPECT_EQ(covering, 1) << word.toStdString();
}

TEST_F(GuidePdf, KoreanGuideCarriesItsRowsFontsLinksAndAuthor) {
    Json s = baseSnapshot(true);
    const QString pdf = file(QStringLiteral("원본.pdf"), 2048);
    // Three roots: r1 with s1 below it and s2 below that, r2 with nothing in it, and r3 with one
    // book. Book 1 stands in both r1 and s1, under separate placement ids.
    s["roots"] = Json::array({"r1", "r2", "r3"});
    addNode(s, "r1", "연구 자료", {"s1"}, {{1, "첫째 책", "link-1"}});
    addNode(s, "s1", "하위 모음", {"s2"}, {{1, "같은 책 둘째 자리", "link-2"}, {2, "파일 없는 책", "link-3"}});
    addNode(s, "s2", "더 깊은 곳", {}, {});
    addNode(s, "r2", "빈 폴더", {}, {});
    // A title made of jamo is composed before it is laid out.
    addNode(s, "r3", "\u1112\u1161\u11AB 글", {}, {{3, "옛 책", "link-4"}});
    // Three cases of a book's file: a real one of 2048 bytes, no path, and a path where no file
    // exists. The size and date in the facts line can come from the first alone.
    s["paths"] = Json::object({{"1", pdf.toStdString()}, {"2", ""}, {"3", "/no/such/file.docx"}});

    const GuideBuilder::Output out = build(s, QStringLiteral("ko.pdf"));
    // Documents are counted by placement: link-1 to link-4 give 4, although there are three books.
    // The five folders are r1, s1, s2, r2 and r3, the empty ones included.
    EXPECT_EQ(out.documents, 4);
    EXPECT_EQ(out.folders, 5);

    const QString meta = info();
    EXPECT_TRUE(meta.contains(QRegularExpression(QStringLiteral("Author:\\s+Zelvora\\n")))) << meta.toStdString();
    EXPECT_TRUE(meta.contains(QRegularExpression(QStringLiteral("Title:\\s+문서 위치 안내\\n")))) << meta.toStdString();
    EXPECT_EQ(pages(), 1);

    const QString fontTable = run(QStringLiteral("pdffonts"), {path});
    // pdffonts prints two heading lines before its rows; mid(2) drops them.
    const QStringList rows = fontTable.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(rows.isEmpty());
    bool korean = false;
    for (const QString& row : rows) {
        // name, type..., emb sub uni, object id: "emb" is the fourth column from the end.
        const QStringList cols = row.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(cols.size(), 6);
        // Counted from the right, because the type column may itself contain a space, as in "CID
        // TrueType". The object id prints as two numbers, so a row ending in "yes yes yes 12 0"
        // has its emb value at size - 5.
        EXPECT_EQ(cols.at(cols.size() - 5), QStringLiteral("yes")) << row.toStdString();
        EXPECT_TRUE(row.contains(QStringLiteral("TrueType"))) << row.toStdString();
        korean = korean || row.contains(QStringLiteral("CJK"));
    }
    EXPECT_TRUE(korean) << fontTable.toStdString();

    const QString all = squeezed(text());
    // r1 shows 3 documents and 2 subfolders because everything below it counts: link-1 to link-3,
    // and s1 with s2. r3 carries the number 2, not 3, since the empty r2 is listed apart and takes
    // no number.
    for (const QString& expected :
         {QStringLiteral("서재 도서 리스트 · 2026년 3월 5일 기준"), QStringLiteral("내 서재"), QStringLiteral("목차"),
          QStringLiteral("문서 3 · 하위 폴더 2"), QStringLiteral("비어 있는 폴더"), QStringLiteral("빈 폴더"),
          QStringLiteral("하위 폴더"), QStringLiteral("첫째 책"), QStringLiteral("같은 책 둘째 자리"),
          QStringLiteral("2 KB"), QStringLiteral("하위 모음"), QStringLiteral("한 글"), QStringLiteral("2 한 글"),
          QStringLiteral("PDF  1"), QStringLiteral("Zelvora · 2026-03-05 14:07"), QStringLiteral("1 / 1")})
        EXPECT_TRUE(all.contains(squeezed(expected))) << expected.toStdString() << "\n" << all.toStdString();
    // One page: no page header line of its own; a book without a file has no facts line and the
    // missing file gives no chip of its kind.
    EXPECT_EQ(all.count(QStringLiteral("서재도서리스트")), 1);
    // The text as a reader gets it, spaces included.
    const QString read = pageText(path, 0);
    // The facts line carries the file's own date, which is the day the test made it.
    const QString facts = QStringLiteral("2 KB · ") + QFileInfo(pdf).lastModified().toString(QStringLiteral("yyyy-MM-dd"));
    // s2 holds no documents, so its subfolder row ends in 0.
    for (const QString& expected : {QStringLiteral("1 / 1"), QStringLiteral("2 한 글 문서 1"), QStringLiteral("PDF 1"), facts,
                                    QStringLiteral("› 더 깊은 곳 0")})
        EXPECT_TRUE(read.contains(expected)) << expected.toStdString() << "\n" << read.toStdString();
    // The book without a file has no facts line beyond its sub-path.
    EXPECT_TRUE(read.contains(QRegularExpression(QStringLiteral("3 파일 없는 책\\s+하위 모음\\s+2 한 글"))))
        << read.toStdString();

    // Rows are numbered afresh in each section.
    EXPECT_TRUE(read.contains(QRegularExpression(QStringLiteral("문서 1\\s+1 옛 책")))) << read.toStdString();

    const QList<Word> ws = words(1);
    // Subfolder rows step in by 12 points a level from 8 points.
    QList<double> markers;
    for (const Word& w : ws)
        if (w.text.startsWith(QStringLiteral("›"))) markers.append(w.box.left());
    // One marker each for s1 and s2: s1 is one level down at 40 + 8 = 48, s2 two levels down at
    // 60.
    ASSERT_EQ(markers.size(), 2);
    EXPECT_NEAR(markers.at(0), 40 + 8, 0.8);
    EXPECT_NEAR(markers.at(1), 40 + 8 + 12, 0.8);
    // Ten links are expected: a contents row and a band for each of r1 and r3, one row each for s1
    // and s2, and one for each of the four placements. The empty r2 has none.
    const QList<PdfLinkArea> areas = links(0);
    // Contents rows and bands of two listed roots, three subfolder rows, four document rows.
    EXPECT_EQ(areas.size(), 2 + 2 + 2 + 4);
    expectWordLinked(ws, areas, QStringLiteral("첫째"), QUrl(DocLocationService::guideDocUri(QStringLiteral("r1"), QStringLiteral("link-1"))));
    // The same book as in the row before, but the link must name its second placement and the
    // folder s1: a link stands for a place in the tree, not for a book.
    expectWordLinked(ws, areas, QStringLiteral("둘째"), QUrl(DocLocationService::guideDocUri(QStringLiteral("s1"), QStringLiteral("link-2"))));
    expectWordLinked(ws, areas, QStringLiteral("깊은"), QUrl(DocLocationService::guideFolderUri(QStringLiteral("s2"))));
    expectWordLinked(ws, areas, QStringLiteral("옛"), QUrl(DocLocationService::guideDocUri(QStringLiteral("r3"), QStringLiteral("link-4"))));

    // A look at the first page.
    const QString shot = screenshotFolder() + QStringLiteral("/doc_location_guide_ko");
    QDir().mkpath(screenshotFolder());
    // With -singlefile the tool adds no page number, so the picture is named exactly shot plus
    // ".png".
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-f"),
                                     QStringLiteral("1"), QStringLiteral("-singlefile"), path, shot});
    EXPECT_TRUE(QFileInfo::exists(shot + QStringLiteral(".png")));
    // QFile::copy does not overwrite, so the copy of an earlier run has to go first.
    QFile::remove(shot + QStringLiteral(".pdf"));
    QFile::copy(path, shot + QStringLiteral(".pdf"));
}

TEST_F(GuidePdf, EnglishGuideOverManyPagesHasHeadersAndPageCounts) {
    Json s = baseSnapshot(false);
    s["roots"] = Json::array({"big"});
    std::vector<std::tuple<qint64, std::string, std::string>> many;
    // Enough rows to overflow one page. None of these books has an entry in "paths", which the
    // builder must accept.
    for (int i = 1; i <= 90; ++i) many.push_back({i, "Book " + std::to_string(i), "link-" + std::to_string(i)});
    addNode(s, "big", "Shelf", {}, many);
    const GuideBuilder::Output out = build(s, QStringLiteral("en.pdf"));
    EXPECT_EQ(out.documents, 90);
    EXPECT_EQ(out.folders, 1);
    const int count = pages();
    // Any count from two up will do, so the row height can change without breaking the test; the
    // page labels below are checked against the real count.
    ASSERT_GE(count, 2);

    const QString first = squeezed(text(1));
    EXPECT_TRUE(first.contains(squeezed(QStringLiteral("Library book list · as of 5 March 2026"))));
    EXPECT_TRUE(first.contains(squeezed(QStringLiteral("My library"))));
    EXPECT_TRUE(first.contains(QStringLiteral("Contents")));
    EXPECT_TRUE(first.contains(squeezed(QStringLiteral("90 docs · 0 subfolders"))));
    EXPECT_TRUE(first.contains(QStringLiteral("1/%1").arg(count)));
    // The first page has no page header: its only "Library book list" is the card's.
    EXPECT_EQ(first.count(QStringLiteral("Librarybooklist")), 1);
    const QString second = squeezed(text(2));
    // The header must be the first text of the page, in contrast to page one, where these words
    // occur once, on the card.
    EXPECT_TRUE(second.startsWith(QStringLiteral("Librarybooklist"))) << second.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("5March2026")));
    EXPECT_TRUE(second.contains(QStringLiteral("2/%1").arg(count)));
    EXPECT_TRUE(squeezed(text()).contains(QStringLiteral("Book90")));
    QDir().mkpath(screenshotFolder());
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-f"),
                                     QStringLiteral("2"), QStringLiteral("-singlefile"), path,
                                     screenshotFolder() + QStringLiteral("/doc_location_guide_en_page2")});

    // Every document row of every page has its own link; none is lost across pages.
    int docLinks = 0;
    // Contents rows and bands link to folders, so guideDocFromUri leaves them out of the count;
    // what remains must be one link per book.
    for (int p = 0; p < count; ++p)
        for (const PdfLinkArea& a : links(p))
            if (DocLocationService::guideDocFromUri(a.target.url)) ++docLinks;
    EXPECT_EQ(docLinks, 90);
}

TEST_F(GuidePdf, HostileIdsComeBackFromTheLinksUnchanged) {
    // The ids hold characters with a meaning in PDF strings, such as parentheses and backslashes,
    // and in URLs. An id written without escaping would end its string early or come back changed.
    const std::vector<std::string> ids = {"a) >> /S /Launch /F (calc", "폴더 하나", "x/y?z&f=w#h%41", "(((", "\\)\\", "'\"<>"};
    Json s = baseSnapshot(true);
    Json roots = Json::array();
    for (size_t i = 0; i < ids.size(); ++i) {
        roots.push_back(ids[i]);
        // Each folder holds one book whose placement id is the next id in the list, and the last
        // of the six wraps round to the first. So every id serves once as a folder and once as a
        // placement, and a mix-up of the two within a link would show.
        addNode(s, ids[i], "폴더 " + std::to_string(i), {}, {{qint64(i + 1), "책", ids[(i + 1) % ids.size()]}});
    }
    s["roots"] = roots;
    build(s, QStringLiteral("hostile.pdf"));
    EXPECT_TRUE(info().contains(QStringLiteral("Author:")));

    QSet<QString> folders, placements;
    for (int p = 0; p < pages(); ++p)
        for (const PdfLinkArea& a : links(p)) {
            // Nothing here may read as another kind of action.
            EXPECT_EQ(a.target.page, -1);
            // The document form is tried first, then the folder form; a link that fits neither
            // fails the test.
            if (const auto doc = DocLocationService::guideDocFromUri(a.target.url)) {
                placements.insert(doc->placementId);
                folders.insert(doc->folderId);
            } else if (const auto folder = DocLocationService::guideFolderIdFromUri(a.target.url)) {
                folders.insert(*folder);
            } else {
                ADD_FAILURE() << "foreign link " << a.target.url.toString().toStdString();
            }
        }
    QSet<QString> expected;
    for (const std::string& id : ids) expected.insert(QString::fromStdString(id));
    // Equal sets show that no id was lost, added or altered. For example, "%41" in the third id
    // must come back as these three characters and not as "A".
    EXPECT_EQ(folders, expected);
    EXPECT_EQ(placements, expected);
    EXPECT_FALSE(run(QStringLiteral("pdfinfo"), {path}).contains(QStringLiteral("Launch")));
}

TEST_F(GuidePdf, EmptyGuidesAndTheirCounts) {
    Json none = baseSnapshot(true);
    GuideBuilder::Output out = build(none, QStringLiteral("none.pdf"));
    EXPECT_EQ(out.documents, 0);
    EXPECT_EQ(out.folders, 0);
    QString t = squeezed(text());
    EXPECT_TRUE(t.contains(QStringLiteral("목차")));
    // With no roots at all the contents heading stays, but the section for empty folders is left
    // out.
    EXPECT_FALSE(t.contains(QStringLiteral("비어 있는 폴더")));
    EXPECT_TRUE(links(0).isEmpty());

    Json onlyEmpty = baseSnapshot(true);
    // "missing" has no entry in "nodes", yet the build does not fail and counts it as a folder,
    // hence 2 below. With nothing but empty folders the section for them appears, and no row is a
    // link.
    onlyEmpty["roots"] = Json::array({"e1", "missing"});
    addNode(onlyEmpty, "e1", "첫 빈 곳", {}, {});
    out = build(onlyEmpty, QStringLiteral("empty.pdf"));
    EXPECT_EQ(out.folders, 2);
    t = squeezed(text());
    EXPECT_TRUE(t.contains(QStringLiteral("비어있는폴더")));
    EXPECT_TRUE(t.contains(QStringLiteral("첫빈곳")));
    EXPECT_TRUE(t.contains(QStringLiteral("0")));
    EXPECT_TRUE(links(0).isEmpty());
}

TEST(GuideBuilderParts, SizesAndKinds) {
    // Values on both sides of each change of unit. KB is rounded to a whole number, so 1048575
    // bytes print as "1024 KB", and the unit changes at 1048576. MB keeps one decimal: 2516582 /
    // 1048576 is just under 2.4 and prints as "2.4 MB".
    const std::vector<std::pair<qint64, QString>> sizes = {
        {0, "0 B"}, {1023, "1023 B"}, {1024, "1 KB"}, {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {2516582, "2.4 MB"}};
    for (const auto& [n, expected] : sizes) EXPECT_EQ(GuideBuilder::sizeText(n), expected) << n;
    // Case does not matter, and only the last part of the path counts: in "dir.pdf/file" the dot
    // belongs to the folder, so the kind is "other".
    const std::vector<std::pair<QString, QString>> kinds = {
        {"/a/b.PDF", "pdf"},    {"x.jpeg", "image"}, {"x.hwpx", "doc"}, {"x.numbers", "sheet"}, {"x.key", "slide"},
        {"x.mkv", "media"},     {"x.zip", "other"},  {"noext", "other"}, {"dir.pdf/file", "other"}, {"C:\\d\\e.md", "doc"}};
    for (const auto& [p, expected] : kinds) EXPECT_EQ(GuideBuilder::kindOfExtension(p), expected) << p.toStdString();
}

TEST(GuideBuilderParts, SnapshotsOfTheWrongShapeFail) {
    // Starts from a valid snapshot with one folder and one book, applies a single change, and
    // reports whether building threw. The change is thus the one possible cause of a failure.
    auto fails = [](const std::function<void(Json&)>& change) {
        Json s = baseSnapshot(true);
        s["roots"] = Json::array({"r"});
        addNode(s, "r", "r", {}, {{1, "t", "p"}});
        change(s);
        try {
            GuideBuilder(s, fonts().regular, fonts().bold, {}).build();
        } catch (const std::exception&) {
            return true;
        }
        return false;
    };
    // The unchanged snapshot must build; without this check the ones below could pass for an
    // unrelated reason.
    EXPECT_FALSE(fails([](Json&) {}));
    EXPECT_TRUE(fails([](Json& s) { s.erase("roots"); }));
    EXPECT_TRUE(fails([](Json& s) { s.erase("nodes"); }));
    EXPECT_TRUE(fails([](Json& s) { s.erase("L"); }));
    EXPECT_TRUE(fails([](Json& s) { s["roots"] = "r"; }));
    // A book id given as text is refused, not converted; the same holds for a number as a title or
    // as a child id below.
    EXPECT_TRUE(fails([](Json& s) { s["nodes"]["r"]["l"][0][0] = "1"; }));
    EXPECT_TRUE(fails([](Json& s) { s["nodes"]["r"]["t"] = 5; }));
    EXPECT_TRUE(fails([](Json& s) { s["nodes"]["r"]["c"] = Json::array({7}); }));
}

// The update end to end: what the service writes is a guide the poppler tools read.
class GuideUpdate : public DocLocationFixture {};

// Goes the whole way from database rows to the written file, which is then read back by both
// pdftotext and PdfDocument.
TEST_F(GuideUpdate, WrittenGuideListsTheLibrary) {
    const qint64 book = addBook(QStringLiteral("경전 읽기"), QStringLiteral("Reading"));
    const QString shelf = folder(Repo::rootId, QStringLiteral("책장"));
    const QString link = place(book, shelf);
    const DocLocationResult result = runUpdate();
    EXPECT_EQ(result.documents, 1);
    QString t = tool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), result.path, QStringLiteral("-")});
    t.remove(QRegularExpression(QStringLiteral("\\s+")));
    EXPECT_TRUE(t.contains(QStringLiteral("경전읽기"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("책장")));
    // "Study" is the name the fixture gave the workspace, so the guide names the library it was
    // made from.
    EXPECT_TRUE(t.contains(QStringLiteral("Study")));
    const std::unique_ptr<PdfDocument> doc = PdfDocument::open(result.path);
    ASSERT_TRUE(doc);
    bool found = false;
    // Reading the first page is enough for a library of one book. The ids come from the tree
    // itself, so a match shows that the service carried the real folder and placement into the
    // link.
    for (const PdfLinkArea& a : doc->links(0))
        if (const auto ref = DocLocationService::guideDocFromUri(a.target.url))
            found = found || (ref->placementId == link && ref->folderId == shelf);
    EXPECT_TRUE(found);
}

} // namespace
} // namespace zelvora::test
