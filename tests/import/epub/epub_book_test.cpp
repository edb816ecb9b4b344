/*
 * Checks how EpubBook turns an archive into chapters, a table of contents, chapter HTML and
 * resources, and what it does when parts are missing, broken or refused. Most tests write a small
 * archive with the fixture helpers, parse it and compare the result as "path=title" strings. Path
 * normalisation and body extraction are also tested directly, without an archive. The tests of
 * error texts switch the language of the shared L10nService, so they set it before they compare.
 * The zip and pandoc programs must be installed for the tests that build books with them.
 */
#include "services/backup/device_backup_zip.h"
#include "services/import/epub_book.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include "epub_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zelvora;
using zelvora::test::epubContainer;
using zelvora::test::epubPackage;
using zelvora::test::epubPage;
using zelvora::test::zipEpubFiles;

namespace {

// Joins path and title into one string per chapter, so a single list comparison covers order, path
// and title.
QStringList epubTitles(const QList<EpubChapter>& list) {
    QStringList out;
    for (const EpubChapter& c : list) out << c.path + QLatin1Char('=') + c.title;
    return out;
}

// Returns the message of the StateError, or an empty string when parsing succeeds. Other
// exceptions are not caught and fail the calling test.
QString epubParseError(const QString& path) {
    try {
        (void)EpubBook::parse(path);
    } catch (const StateError& e) {
        return e.message();
    }
    return {};
}

// Leaves navMap and ncx open; whoever uses it appends the navPoints and both end tags.
const QByteArray kEpubNcxHead = "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\"><navMap>";

} // namespace

// A ".." removes the segment before it, stays at the front of a relative path and is dropped at
// the root. So in "a/../../b" the first ".." cancels "a", the second has nothing left to cancel,
// and the result is "../b". An empty path becomes ".", a backslash counts as a separator, and case
// is kept.
TEST(EpubNorm, PosixRules) {
    const QList<QPair<QString, QString>> cases = {
        {"a/./b", "a/b"},       {"a//b/", "a/b"},      {"a/x/../b", "a/b"}, {"../a", "../a"},
        {"a/../../b", "../b"},  {"", "."},             {".", "."},          {"a\\b\\c.png", "a/b/c.png"},
        {"/a/../b", "/b"},      {"/../a", "/a"},       {"A/B", "A/B"},      {"a/..", "."},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(EpubBook::_norm(in), out) << in.toStdString();
}

TEST(EpubBody, EqualsTheLazyPatternWithoutItsBacktracking) {
    // The reference for what counts as the body: from the first start tag that is closed by ">" to
    // the nearest end tag after it.
    const QRegularExpression lazy(QStringLiteral("<body[^>]*>([\\s\\S]*?)</body>"),
                                  QRegularExpression::CaseInsensitiveOption);
    // The odd inputs pin down the pattern's side effects. "<bodyx>" counts as a start tag, because
    // anything but ">" may follow "<body". In "<body</body>" the only ">" closes the start tag, so
    // no end tag is left and nothing matches. With two start tags the content begins after the
    // first, giving a line break and "<body>inner".
    const QStringList cases = {
        "<html><body><p>a</p></body></html>",
        "<BODY class=\"x\" id='y'>A</Body><body>B</body>",
        "<body>no end",
        "<body",
        "<body</body>",
        "text only",
        "<body>one</body> tail </body>",
        "<bodyx>odd</body>",
        "<body>\n<body>inner</body>",
        "",
    };
    for (const QString& html : cases) {
        const auto m = lazy.match(html);
        const auto ours = EpubBook::bodyContent(html);
        // Stops here on a mismatch, because the next check reads the optional's value.
        ASSERT_EQ(m.hasMatch(), ours.has_value()) << html.toStdString();
        if (m.hasMatch()) {
            EXPECT_EQ(*ours, m.captured(1)) << html.toStdString();
        }
    }
    // 100,000 start tags without an end: one pass, no match.
    QString hostile;
    // The lazy pattern is not run on this input: it would search on to the end of 600,000
    // characters from each of the 100,000 start tags.
    for (int i = 0; i < 100'000; ++i) hostile += QStringLiteral("<body>");
    EXPECT_FALSE(EpubBook::bodyContent(hostile).has_value());
}

TEST(EpubParse, ContainerPackageAndNavigation) {
    QTemporaryDir dir;
    // The B label is broken by a line feed, spaces and U+FEFF, which must collapse into one space,
    // while U+0085 must stay. The link to missing.xhtml has no file and must vanish. The landmarks
    // list counts as navigation too and supplies the title "Land".
    const QByteArray nav = "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body><nav>"
                           "<ol><li><a href=\"Text/c1.xhtml#s1\">A</a></li><li><a href=\"Text/c1.xhtml#s2\">B\n"
                           " \uFEFF spread\u0085over</a></li><li><a href=\"Text/missing.xhtml\">M</a></li></ol></nav>"
                           "<nav epub:type=\"landmarks\"><ol><li><a href=\"Text/Chapter%201.xhtml\">Land</a></li></ol>"
                           "</nav></body></html>";
    // Hrefs are relative to the package's folder and percent-encoded, so "Text/Chapter%201.xhtml"
    // must find the entry "OEBPS/Text/Chapter 1.xhtml". One picture lies beside the text folder
    // and the other at the archive root, for the resource lookups below.
    const QString path = zipEpubFiles(
        dir, {{"mimetype", "application/epub+zip"},
              {"META-INF/container.xml", epubContainer("OEBPS/content.opf")},
              {"OEBPS/content.opf",
               epubPackage({{"c1", "Text/c1.xhtml"}, {"gone", "Text/gone.xhtml"}, {"c2", "Text/Chapter%201.xhtml"},
                            {"nav", "nav.xhtml", "properties=\"nav\""}},
                           {"c1", "gone", "c2"})},
              {"OEBPS/nav.xhtml", nav},
              {"OEBPS/Text/c1.xhtml", epubPage("<p>one</p><img src=\"../Images/a.png#x\"/>")},
              {"OEBPS/Text/Chapter 1.xhtml", epubPage("<p>two</p>")},
              {"OEBPS/Images/a.png", "PNGA"},
              {"Images/b.png", "PNGB"}});
    ASSERT_FALSE(path.isEmpty());
    const EpubBook book = EpubBook::parse(path);
    // The missing spine entry leaves no gap; a later label for the same file names the chapter.
    EXPECT_EQ(epubTitles(book.chapters()),
              (QStringList{"OEBPS/Text/c1.xhtml=B spread\u0085over", "OEBPS/Text/Chapter 1.xhtml=Land"}));
    // The contents keep one line per link, so c1.xhtml appears twice, while the chapters hold each
    // spine file once. The fragments #s1 and #s2 are gone from the paths.
    EXPECT_EQ(epubTitles(book.toc()), (QStringList{"OEBPS/Text/c1.xhtml=A", "OEBPS/Text/c1.xhtml=B spread\u0085over",
                                                   "OEBPS/Text/Chapter 1.xhtml=Land"}));
    // Chapter HTML is the inside of the body, with image references left as written. An unknown
    // path gives an empty string and does not throw.
    EXPECT_EQ(book.chapterHtml("OEBPS/Text/c1.xhtml"), "<p>one</p><img src=\"../Images/a.png#x\"/>");
    EXPECT_EQ(book.chapterHtml("nope.xhtml"), QString());
    // A reference is resolved from the chapter's folder with its fragment cut off, so
    // "../Images/a.png#x" leads to "OEBPS/Images/a.png". "Images/b.png" is not found there but is
    // still found from the archive root. References with a scheme, a bad escape or more ".." than
    // there are folders give no value.
    const QList<std::tuple<QString, std::optional<QByteArray>>> resources = {
        {"../Images/a.png#x", QByteArray("PNGA")},
        {"Images/b.png", QByteArray("PNGB")},
        {"data:image/png;base64,AAAA", std::nullopt},
        {"http://example.invalid/a.png", std::nullopt},
        {"../Images/%zz.png", std::nullopt},
        {"../../../../Images/b.png", std::nullopt},
    };
    for (const auto& [src, bytes] : resources)
        EXPECT_EQ(book.resource("OEBPS/Text/c1.xhtml", src), bytes) << src.toStdString();
}

TEST(EpubParse, FallbacksForMissingOrBrokenDocuments) {
    struct Case {
        const char* name;
        QList<QPair<QString, QByteArray>> files;
        QStringList chapters;
        QStringList toc;
    };
    // Entity b would expand to 80 characters. The archive also holds b.html, which the spine does
    // not name, so finding only c.xhtml shows that the package was used and not the fallback to
    // all pages.
    const QByteArray entities = "<?xml version=\"1.0\"?><!DOCTYPE package [<!ENTITY a \"aaaaaaaaaa\">"
                                "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><package><manifest>"
                                "<item id=\"c\" href=\"c.xhtml\"/></manifest><spine><itemref idref=\"c\"/></spine>"
                                "<x>&b;</x></package>";
    // Chapters without a label are titled by position, from 1. When the package cannot be used,
    // the pages are taken by name in code-unit order, so ch10 comes before ch2, and UP.XHTML is
    // not among them. One bad escape in the manifest is enough for that: z.xhtml appears although
    // the spine names only c. A nav that parses but leads to no existing file gives way to the
    // NCX, whereas a nav that does not parse leaves the chapter numbered and the NCX label "N"
    // unused.
    const QList<Case> cases = {
        {"no container, upper-case .OPF found",
         {{"OEBPS/Content.OPF", epubPackage({{"c", "c1.xhtml"}}, {"c"})}, {"OEBPS/c1.xhtml", epubPage("x")}},
         {"OEBPS/c1.xhtml=1"}, {"OEBPS/c1.xhtml=1"}},
        {"package in the root takes hrefs as written",
         {{"META-INF/container.xml", epubContainer("content.opf")},
          {"content.opf", epubPackage({{"c", "./Text/c1.xhtml"}}, {"c"})}, {"Text/c1.xhtml", epubPage("x")}},
         {"Text/c1.xhtml=1"}, {"Text/c1.xhtml=1"}},
        {"broken package: pages in code-unit order",
         {{"content.opf", "<package><manifest>"}, {"OEBPS/ch2.xhtml", "2"}, {"OEBPS/ch10.xhtml", "10"},
          {"OEBPS/UP.XHTML", "u"}, {"OEBPS/p.htm", "p"}},
         {"OEBPS/ch10.xhtml=1", "OEBPS/ch2.xhtml=2", "OEBPS/p.htm=3"},
         {"OEBPS/ch10.xhtml=1", "OEBPS/ch2.xhtml=2", "OEBPS/p.htm=3"}},
        {"entity declarations passed over: the package's own spine",
         {{"content.opf", entities}, {"c.xhtml", "c"}, {"b.html", "b"}}, {"c.xhtml=1"}, {"c.xhtml=1"}},
        {"bad escape in the manifest ends the step",
         {{"content.opf", epubPackage({{"c", "c.xhtml"}, {"d", "d%zz.xhtml"}}, {"c"})}, {"c.xhtml", "c"},
          {"z.xhtml", "z"}},
         {"c.xhtml=1", "z.xhtml=2"}, {"c.xhtml=1", "z.xhtml=2"}},
        {"empty nav lets the NCX in, whose label keeps its line break",
         {{"content.opf", epubPackage({{"c", "c.xhtml"}, {"n", "nav.xhtml", "properties=\"nav\""},
                                       {"x", "toc.ncx", "media-type=\"application/x-dtbncx+xml\""}},
                                      {"c"})},
          {"nav.xhtml", "<html><body><nav><a href=\"gone.xhtml\">G</a></nav></body></html>"},
          {"toc.ncx", kEpubNcxHead + "<navPoint><navLabel><text>  </text><text> Line\none </text></navLabel>"
                                     "<content src=\"c.xhtml#p\"/></navPoint></navMap></ncx>"},
          {"c.xhtml", "c"}},
         {"c.xhtml=Line\none"}, {"c.xhtml=Line\none"}},
        {"broken nav keeps the NCX out",
         {{"content.opf", epubPackage({{"c", "c.xhtml"}, {"n", "nav.xhtml", "properties=\"nav\""},
                                       {"x", "toc.ncx", "media-type=\"application/x-dtbncx+xml\""}},
                                      {"c"})},
          {"nav.xhtml", "<html><body><nav>"},
          {"toc.ncx", kEpubNcxHead + "<navPoint><navLabel><text>N</text></navLabel><content src=\"c.xhtml\"/>"
                                     "</navPoint></navMap></ncx>"},
          {"c.xhtml", "c"}},
         {"c.xhtml=1"}, {"c.xhtml=1"}},
        {"no chapter at all", {{"readme.txt", "x"}}, {}, {}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = zipEpubFiles(dir, c.files);
        ASSERT_FALSE(path.isEmpty()) << c.name;
        // Must not throw for any case: an archive without a single page still parses and gives two
        // empty lists.
        const EpubBook book = EpubBook::parse(path);
        EXPECT_EQ(epubTitles(book.chapters()), c.chapters) << c.name;
        EXPECT_EQ(epubTitles(book.toc()), c.toc) << c.name;
    }
}

TEST(EpubParse, NamesThatNormaliseAlikeKeepOnePlace) {
    QTemporaryDir dir;
    const QString path = dir.filePath("dup.epub");
    {
        // Written with ZipWriter because these names cannot come from a folder on disk, where
        // "a//c.xhtml" and "a/./c.xhtml" are the same file.
        ZipWriter w(path);
        const QDateTime t = QDateTime::currentDateTime();
        w.addBytes("a//c.xhtml", "first", 6, t);
        w.addBytes("b.xhtml", "b", 6, t);
        w.addBytes("a/./c.xhtml", "second", 6, t);
        w.addBytes("x\\y.xhtml", "back", 6, t);
        w.addBytes("../up.xhtml", "up", 6, t);
        w.addBytes("/abs.xhtml", "abs", 6, t);
        w.close();
    }
    const EpubBook book = EpubBook::parse(path);
    // Six entries give five files. "a//c.xhtml" and "a/./c.xhtml" both become "a/c.xhtml", which
    // keeps the first one's place in the order but the last one's bytes.
    EXPECT_EQ(book.files(), (QStringList{"a/c.xhtml", "b.xhtml", "x/y.xhtml", "../up.xhtml", "/abs.xhtml"}));
    EXPECT_EQ(book.chapterHtml("a/c.xhtml"), "second");
    EXPECT_EQ(book.chapterHtml("x/y.xhtml"), "back");
}

TEST(EpubParse, BadFilesFailWithALocalisedText) {
    // The messages are compared as English text, and the locale is shared by the whole process.
    // The test sets it back to English after its Korean check.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    QTemporaryDir dir;
    const QString good = zipEpubFiles(dir, {{"c.xhtml", epubPage("x")}});
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray zipBytes = in.readAll();
    // The file is closed when f goes out of scope, so the bytes are on disk before the returned
    // path is used.
    const auto write = [&dir](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    const QString notZip = write("plain.epub", "just some text, not an archive");
    // A zip keeps its directory of entries at the end, so the first half still starts like an
    // archive but cannot be opened as one.
    const QString truncated = write("cut.epub", zipBytes.left(zipBytes.size() / 2));
    const QString empty = write("empty.epub", {});
    EXPECT_TRUE(epubParseError(dir.filePath("missing.epub")).startsWith("The book cannot be read"));
    for (const QString& p : {notZip, truncated, empty})
        EXPECT_TRUE(epubParseError(p).startsWith("The file is not an EPUB book")) << p.toStdString();

    // Over the whole-file cap: refused before it is read, with its own text.
    const QString big = dir.filePath("big.epub");
    {
        // resize sets the length without writing any data, one byte past the cap. The content is
        // no archive either, so getting the size message shows that the size is checked first.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(ZipLimits::document().maxTotalBytes + 1));
    }
    EXPECT_EQ(epubParseError(big), "The book is larger than 256 MiB and cannot be opened");
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(epubParseError(big), QString::fromUtf8("책이 256MiB를 넘어 열 수 없습니다"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

TEST(EpubParse, RefusedEntriesCountAsMissing) {
    QTemporaryDir dir;
    // An encrypted book: the archive opens, its entries do not.
    const QString locked = zipEpubFiles(
        dir, {{"content.opf", epubPackage({{"c", "c.xhtml"}}, {"c"})}, {"c.xhtml", epubPage("secret")}},
        {"-P", "pw"});
    ASSERT_FALSE(locked.isEmpty());
    const EpubBook book = EpubBook::parse(locked);
    ASSERT_EQ(book.chapters().size(), 1);   // the fallback finds the name
    EXPECT_EQ(book.chapterHtml("c.xhtml"), QString());

    // A bomb: an entry that inflates past the per-entry cap is not in the book.
    QTemporaryDir bombDir;
    // One byte over the limit for a single entry. Zeros pack down to very little, so the archive
    // itself stays small and only the unpacked size can give it away.
    const QByteArray zeros(int(ZipLimits::document().maxEntryBytes + 1), '\0');
    const QString bomb = zipEpubFiles(bombDir, {{"a.xhtml", epubPage("a")}, {"big.xhtml", zeros}}, {"-9"});
    ASSERT_FALSE(bomb.isEmpty());
    const EpubBook bombed = EpubBook::parse(bomb);
    // Unlike the encrypted page above, the oversized one is not even listed as a chapter.
    EXPECT_EQ(epubTitles(bombed.chapters()), QStringList{"a.xhtml=1"});
    EXPECT_FALSE(bombed.resource("a.xhtml", "big.xhtml").has_value());
}

TEST(EpubParse, KeepsItsBytesWhenTheFileIsReplaced) {
    QTemporaryDir dir;
    const QString path = zipEpubFiles(dir, {{"c.xhtml", epubPage("<p>old</p>")}});
    const EpubBook book = EpubBook::parse(path);
    // A second folder is needed because zipEpubFiles names its result "book.epub" each time.
    QTemporaryDir other;
    const QString next = zipEpubFiles(other, {{"c.xhtml", epubPage("<p>new</p>")}});
    // QFile::copy does not overwrite, so the old archive has to go first. The book parsed before
    // must still answer from what it read then.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::copy(next, path));
    EXPECT_EQ(book.chapterHtml("c.xhtml"), "<p>old</p>");
}

TEST(EpubParse, PandocBooks) {
    for (const QString& format : {QStringLiteral("epub3"), QStringLiteral("epub2")}) {
        QTemporaryDir dir;
        // The unusual size serves as the picture's mark: it is checked again once the bytes have
        // come back out of the book.
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(dir.filePath("pic.png")));
        const QString path = zelvora::test::pandocEpub(
            dir, "# First part\n\nAlpha text.\n\n![pic](pic.png)\n\n# 둘째 장\n\nBeta text.\n", format);
        ASSERT_FALSE(path.isEmpty()) << format.toStdString();
        const EpubBook book = EpubBook::parse(path);
        QStringList titles;
        for (const EpubChapter& c : book.chapters()) titles << c.title;
        EXPECT_TRUE(titles.contains("First part")) << titles.join('|').toStdString();
        EXPECT_TRUE(titles.contains(QString::fromUtf8("둘째 장"))) << titles.join('|').toStdString();
        // Searched by title, because pandoc chooses the file names and may put pages of its own
        // before the first chapter.
        const auto first = std::find_if(book.chapters().begin(), book.chapters().end(),
                                        [](const EpubChapter& c) { return c.title == "First part"; });
        ASSERT_NE(first, book.chapters().end());
        const QString html = book.chapterHtml(first->path);
        EXPECT_TRUE(html.contains("Alpha text.")) << format.toStdString();
        EXPECT_FALSE(html.contains("<head")) << format.toStdString();
        // Takes the image path from the chapter itself, since pandoc decides where the picture
        // goes. Resolving it against the chapter's path is what the reader of a real book needs.
        const QRegularExpression src(QStringLiteral("<img[^>]*src=\"([^\"]+)\""));
        const auto m = src.match(html);
        ASSERT_TRUE(m.hasMatch()) << html.toStdString();
        const auto bytes = book.resource(first->path, m.captured(1));
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(QImage::fromData(*bytes).size(), QSize(40, 20));
    }
}

TEST(EpubChapter, DeclaredAndUnknownEntitiesLeaveNothingAndHtmlOnesStay) {
    QTemporaryDir dir;
    // lol9 would expand to "lollol" and x names a file outside the book; both are declared here
    // and must leave nothing, as must the undeclared zzz. So "a&lol9;b&x;c" becomes "abc". The
    // HTML names and the numeric reference are not decoded but stay as written.
    const QByteArray chapter =
        "<?xml version=\"1.0\"?><!DOCTYPE html [<!ENTITY lol \"lol\"><!ENTITY lol9 \"&lol;&lol;\">"
        "<!ENTITY x SYSTEM \"file:///etc/passwd\">]><html><body><p>a&lol9;b&x;c&nbsp;d&amp;e&#65;&mdash;f&zzz;</p>"
        "</body></html>";
    const QString path = zipEpubFiles(dir, {{"META-INF/container.xml", epubContainer("c.opf")},
                                            {"c.opf", epubPackage({{"c", "c.xhtml"}}, {"c"})},
                                            {"c.xhtml", chapter}});
    ASSERT_FALSE(path.isEmpty());
    const EpubBook book = EpubBook::parse(path);
    EXPECT_EQ(book.chapterHtml("c.xhtml"), "<p>abc&nbsp;d&amp;e&#65;&mdash;f</p>");
}
