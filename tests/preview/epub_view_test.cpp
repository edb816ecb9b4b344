/*
 * Drives the EPUB view without its page: small books are zipped on the fly, opened against a bare
 * reader chrome, and moved through by seeking, buttons, swipes and direct calls. Parsing and
 * chapter preparation run on workers and report back through the event loop, so a test has to wait
 * for a signal or a state before it reads the text or the scroll range. The view and the tests
 * meet in two shared places, the chrome's hooks and progress, and the preferences, where the
 * position is kept under the book's file name. Further tests cover the chapter document alone:
 * picture decoding, layout limits and the plain text fallback.
 */
#include "platform/preferences.h"
#include "services/reading/viewer_prefs.h"
#include "services/settings/l10n_service.h"
#include "ui/common/text/batched_plain_text.h"
#include "ui/preview/epub_chapter_view.h"
#include "ui/preview/mobile_epub_view.h"
#include "ui/reader/wqm_reader_chrome.h"

#include "../import/epub/epub_fixture.h"
#include "support/qtry.h"
#include "support/temp_home.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QThreadPool>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;
using zelvora::test::epubContainer;
using zelvora::test::epubPackage;
using zelvora::test::epubPage;
using zelvora::test::zipEpubFiles;

namespace {

// A book of `n` chapters, each `paragraphs` long; the first chapter may carry extra body.
QString epubViewBook(const QTemporaryDir& dir, int n, int paragraphs, const QString& firstExtra = {},
                     QList<QPair<QString, QByteArray>> more = {}) {
    // Ids, spine entries and file names are all counted from 1, while the view counts chapters
    // from 0: c3.xhtml is chapter index 2.
    QList<QStringList> items;
    QStringList spine;
    QList<QPair<QString, QByteArray>> files{{"META-INF/container.xml", epubContainer("OEBPS/content.opf")}};
    for (int i = 1; i <= n; ++i) {
        items << QStringList{QStringLiteral("c%1").arg(i), QStringLiteral("Text/c%1.xhtml").arg(i)};
        spine << QStringLiteral("c%1").arg(i);
        QString body = i == 1 ? firstExtra : QString();
        for (int p = 0; p < paragraphs; ++p) body += QStringLiteral("<p>Chapter %1, paragraph %2.</p>").arg(i).arg(p);
        files << QPair<QString, QByteArray>{QStringLiteral("OEBPS/Text/c%1.xhtml").arg(i), epubPage(body)};
    }
    files << QPair<QString, QByteArray>{"OEBPS/content.opf", epubPackage(items, spine)};
    // Extra files go last and may repeat a generated name. The test for oversized chapters passes
    // a second Text/c2.xhtml this way and expects its text to be the one shown.
    files += more;
    return zipEpubFiles(dir, files);
}

QByteArray epubViewPng(const QImage& image) {
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    return png;
}

// Gives each test empty in-memory preferences, English texts and scroll flow. The views a test
// creates are its locals, so they are destroyed before the chrome they point to, which belongs to
// the fixture.
class EpubView : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        ViewerPrefs::i().set({.bg2 = QStringLiteral("default"), .flow2 = QStringLiteral("scroll")});
    }
    // Returns a view that has finished loading, whether it shows a book or failed. When there are
    // chapters it also waits for the current one to be laid out, so the caller can read text and
    // scroll range at once.
    std::unique_ptr<MobileEpubView> open(const QString& path) {
        auto view = std::make_unique<MobileEpubView>(path, &chrome);
        QSignalSpy loaded(view.get(), &MobileEpubView::loaded);
        view->resize(390, 700);
        view->show();
        // The count is looked at first because wait() returns true only for a signal that arrives
        // during the wait.
        EXPECT_TRUE(loaded.count() > 0 || loaded.wait(15000));
        if (view->state() == MobileEpubView::State::showing && !view->book()->chapters().isEmpty()) {
            EXPECT_TRUE(ready(*view));
        }
        return view;
    }
    // The current chapter is prepared on its worker and shown.
    static bool ready(const MobileEpubView& view) {
        return QTest::qWaitFor([&view] { return view.chapterReady(); }, 15000);
    }
    WqmReaderChrome chrome;
};

} // namespace

TEST_F(EpubView, ParsesOffTheUiThreadAndShowsTheSavedChapter) {
    QTemporaryDir dir;
    const QString path = epubViewBook(dir, 5, 3);
    struct Case {
        std::optional<QVariant> saved;
        int expected;
    };
    // The book has the indices 0 to 4. A saved 4 is used, while 5 and -1 fall back to the first
    // chapter instead of being clamped to the nearest one. Only a stored integer counts: the
    // string "3" and the double 2.0 are ignored although both could be converted.
    const QList<Case> cases = {{std::nullopt, 0}, {7, 0}, {-1, 0}, {5, 0}, {4, 4}, {QString("3"), 0}, {2.0, 0}};
    for (const Case& c : cases) {
        Preferences::instance().remove("wqm_epub_pos:book.epub");
        if (c.saved) {
            const QVariant v = *c.saved;
            // Each value goes through the setter of its own type, so that the view meets a real
            // string or double in the preferences and not an integer.
            if (v.typeId() == QMetaType::QString) Preferences::instance().setString("wqm_epub_pos:book.epub", v.toString());
            else if (v.typeId() == QMetaType::Double) Preferences::instance().setDouble("wqm_epub_pos:book.epub", v.toDouble());
            else Preferences::instance().setInt("wqm_epub_pos:book.epub", v.toInt());
        }
        auto view = std::make_unique<MobileEpubView>(path, &chrome);
        // The parse has not run on this thread: the view is still loading.
        EXPECT_EQ(view->state(), MobileEpubView::State::loading);
        // The view is built here by hand, since open() would return only after loading. The spy
        // can still be attached at this point because the event loop has not turned since the
        // constructor.
        QSignalSpy loaded(view.get(), &MobileEpubView::loaded);
        ASSERT_TRUE(loaded.wait(15000));
        EXPECT_EQ(view->state(), MobileEpubView::State::showing);
        EXPECT_EQ(view->chapterIndex(), c.expected) << (c.saved ? c.saved->toString().toStdString() : "none");
    }
}

TEST_F(EpubView, SeekProgressAndLabel) {
    QTemporaryDir dir;
    auto view = open(epubViewBook(dir, 4, 200));
    QScrollBar* bar = view->chapterView()->verticalScrollBar();
    // 1.0 * 4 chapters gives 4, one past the end, so the end of the range has to land on index 3,
    // scrolled to its bottom.
    view->_seek(1.0);
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), bar->maximum(), 15000);
    EXPECT_EQ(view->chapterIndex(), 3);
    EXPECT_GT(bar->maximum(), 0);
    // 0.5 * 4 is exactly 2.0: chapter index 2 with nothing left over, hence the top of that
    // chapter. The index changes at once, but the scroll bar follows only when the chapter has
    // been prepared.
    view->_seek(0.5);
    EXPECT_EQ(view->chapterIndex(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 0, 15000);
    EXPECT_EQ(Preferences::instance().getInt("wqm_epub_pos:book.epub"), 2);

    view->_go(1);
    ASSERT_TRUE(ready(*view));
    // Progress is the chapter index plus the scrolled share, over the count: (1 + 0.5) / 4 =
    // 0.375. The tolerance covers the integer halving of the scroll range, which is valid only
    // once the chapter is ready.
    bar->setValue(bar->maximum() / 2);
    EXPECT_NEAR(chrome.progress(), 0.375, 0.003);
    EXPECT_EQ(view->positionLabel(), "2 / 4");
    ASSERT_TRUE(chrome.labelBuilder());
    EXPECT_EQ(chrome.labelBuilder()(), "2 / 4");

    QTemporaryDir twelve;
    // This view is attached to the same chrome while the first one is still alive, and from here
    // on the chrome's progress is expected to be that of the newer view.
    auto other = open(epubViewBook(twelve, 12, 1));
    other->_go(2);
    EXPECT_EQ(other->positionLabel(), "3 / 12");
    // A chapter shorter than the screen: its index over the count.
    QTRY_COMPARE_WITH_TIMEOUT(chrome.progress(), 2.0 / 12, 15000);
}

TEST_F(EpubView, ChevronsAndPageFlowSwipes) {
    QTemporaryDir dir;
    auto view = open(epubViewBook(dir, 3, 2));
    // Built without a parent, so the test owns the row and has to delete it.
    std::unique_ptr<QWidget> leading(view->_leading(nullptr));
    auto* prev = leading->findChild<QToolButton*>("epubPrev");
    auto* next = leading->findChild<QToolButton*>("epubNext");
    ASSERT_TRUE(prev && next);
    EXPECT_FALSE(prev->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    // The clicks follow each other with no wait between them. The index must move on each click
    // without the chapter being ready, and the buttons must follow the index.
    next->click();
    next->click();
    EXPECT_EQ(view->chapterIndex(), 2);
    EXPECT_TRUE(prev->isEnabled());
    EXPECT_FALSE(next->isEnabled());

    struct Swipe {
        const char* flow;
        std::optional<double> velocity;
        int from;
        int to;
    };
    // A negative velocity, to the left, goes forward and a positive one goes back. 150 and 199 are
    // too slow and 250 is enough. A drag without a velocity does nothing, the last chapter stays
    // where it is, and scroll flow ignores swipes altogether.
    const QList<Swipe> swipes = {
        {"page", -250, 1, 2}, {"page", 250, 1, 0}, {"page", -150, 1, 1}, {"page", 199, 1, 1},
        {"page", std::nullopt, 1, 1}, {"page", -900, 2, 2}, {"scroll", -900, 1, 1},
    };
    for (const Swipe& s : swipes) {
        ViewerPrefs::i().set({.flow2 = QString::fromLatin1(s.flow)});
        view->_go(s.from);
        view->_dragEnded(s.velocity);
        EXPECT_EQ(view->chapterIndex(), s.to) << s.flow << " " << s.velocity.value_or(0);
    }

    // A real drag, timed by a stepped clock: 120 px in 50 ms to the left.
    ViewerPrefs::i().set({.flow2 = QStringLiteral("page")});
    view->_go(0);
    ASSERT_TRUE(ready(*view));
    // The view reads its time from this variable, so the speed does not depend on how fast the
    // machine is: 120 px in 0.05 s is 2400 px per second, far above the slow swipes in the table.
    qint64 now = 1000;
    view->setClock([&now] { return now; });
    QWidget* port = view->chapterView()->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(300, 300));
    now += 50;
    QTest::mouseMove(port, QPoint(180, 302));
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(180, 302));
    QTRY_COMPARE_WITH_TIMEOUT(view->chapterIndex(), 1, 15000);

    QTemporaryDir one;
    auto single = open(epubViewBook(one, 1, 1));
    std::unique_ptr<QWidget> row(single->_leading(nullptr));
    EXPECT_FALSE(row->findChild<QToolButton*>("epubPrev")->isEnabled());
    EXPECT_FALSE(row->findChild<QToolButton*>("epubNext")->isEnabled());
}

TEST_F(EpubView, SameNameInTwoFoldersSharesThePosition) {
    QTemporaryDir a;
    QTemporaryDir b;
    const QString first = epubViewBook(a, 4, 1);
    const QString second = epubViewBook(b, 4, 1);
    {
        auto view = open(first);
        // The position must be stored by the time this view is gone, because the next one reads it
        // while it opens.
        view->_go(3);
    }
    // Both books are called book.epub, and the folder is not part of the key, so the second opens
    // on index 3 without ever having been read.
    auto other = open(second);
    EXPECT_EQ(other->chapterIndex(), 3);
}

TEST_F(EpubView, ErrorsAndEmptyBooks) {
    QTemporaryDir dir;
    QFile f(dir.filePath("plain.epub"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a zip");
    f.close();
    // The reason is compared in English, which works because SetUp has chosen that locale.
    auto broken = open(f.fileName());
    EXPECT_EQ(broken->state(), MobileEpubView::State::failed);
    EXPECT_TRUE(broken->messageLabel()->text().startsWith("Error: The file is not an EPUB book")) <<
        broken->messageLabel()->text().toStdString();
    // Inert chrome: no book, no label, seeking does nothing.
    EXPECT_EQ(chrome.labelBuilder()(), QString());
    chrome.onSeek()(0.5);
    EXPECT_EQ(broken->chapterIndex(), 0);

    QTemporaryDir emptyDir;
    // A readable zip without a container is told apart from a broken file: its message has no
    // error label in front.
    auto empty = open(zipEpubFiles(emptyDir, {{"readme.txt", "x"}}));
    EXPECT_EQ(empty->messageLabel()->text(), "No content");
}

TEST_F(EpubView, HooksGoWithTheViewUnlessReplaced) {
    QTemporaryDir dir;
    const QString path = epubViewBook(dir, 2, 1);
    auto view = open(path);
    ASSERT_TRUE(chrome.onSeek());
    // The hooks point into the view, so its destructor has to take them out of the chrome. Left
    // behind, the next seek would call into a deleted object.
    view.reset();
    EXPECT_FALSE(chrome.onSeek());
    EXPECT_FALSE(chrome.leadingBuilder());
    EXPECT_FALSE(chrome.labelBuilder());

    auto again = open(path);
    bool seeked = false;
    // Stands for another owner that took over the seek hook in the meantime. The dying view may
    // clear only what it set itself, so this hook must still be there and still work.
    chrome.setOnSeek([&seeked](double) { seeked = true; });
    again.reset();
    ASSERT_TRUE(chrome.onSeek());
    chrome.onSeek()(0.2);
    EXPECT_TRUE(seeked);
}

TEST(EpubViewImages, DecodedUnderACap) {
    QImage small(30, 10, QImage::Format_RGB32);
    small.fill(Qt::blue);
    const QByteArray png = epubViewPng(small);
    // A PNG header claiming 30,000 by 30,000 pixels with nothing behind it.
    QByteArray huge = png.left(16);
    // PNG stores its numbers with the highest byte first: 30000 is 0x7530 and becomes the bytes 00
    // 00 75 30.
    const auto be32 = [](quint32 v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    // The first 16 bytes of a PNG are the signature and the length and type of its header chunk.
    // Width and height follow in bytes 16 to 23, so these two numbers replace them and the rest is
    // copied from byte 24 on.
    huge += be32(30000) + be32(30000) + png.mid(24, 9) + png.mid(33);
    // Just over 40 megapixels, a real, small file of one colour.
    QImage wide(8000, 5001, QImage::Format_Mono);
    // 8000 * 5001 is 40,008,000 pixels. At one bit each the image takes about 5 MB here, so the
    // test can build it cheaply.
    wide.fill(0);
    const QByteArray widePng = epubViewPng(wide);
    const QList<std::tuple<const char*, QByteArray, bool>> cases = {
        {"small", png, true}, {"garbage", "not a picture", false}, {"30,000 px header", huge, false},
        {"over 40 MP", widePng, false}, {"empty", {}, false}};
    for (const auto& [name, bytes, shown] : cases)
        EXPECT_EQ(!EpubChapterDocument::decodeImage(bytes).isNull(), shown) << name;
}

TEST_F(EpubView, PicturesComeOnlyFromTheBook) {
    QImage big(1200, 300, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    const QByteArray png = epubViewPng(big);
    // A picture beside the book that a relative path would reach on disk.
    QTemporaryDir dir;
    big.save(dir.filePath("outside.png"));
    auto view = open(epubViewBook(dir, 1, 1,
                                  "<p><img src=\"../Images/a.png\"/></p><p><img src=\"missing.png\"/></p>"
                                  "<p><img src=\"http://127.0.0.1:9/x.png\"/></p><p><img src=\"../../outside.png\"/></p>"
                                  "<p><img src=\"data:image/png;base64,AAAA\"/></p><a href=\"http://x.invalid\">link</a>",
                                  {{"OEBPS/Images/a.png", png}}));
    EpubChapterDocument* doc = view->chapterDocument();
    // Inline pictures are fragments of a text block that carry an image format, so walking all
    // blocks and fragments finds whatever survived the import.
    QList<QTextImageFormat> images;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) images << it.fragment().charFormat().toImageFormat();
    // Only the book's picture is left, scaled to the text width with its space above and below.
    ASSERT_EQ(images.size(), 1);
    // The text width is the viewport less a margin on either side. The 1200 by 300 picture shrinks
    // in proportion: at a width of 340 it would be 85 high, plus the space above and below, which
    // is counted in the format's height.
    const int width = view->chapterView()->viewport()->width() - 2 * MobileEpubView::kSideMargin;
    EXPECT_EQ(int(images[0].width()), width);
    EXPECT_EQ(int(images[0].height()), qRound(300.0 * width / 1200) + 2 * EpubChapterDocument::kImageSpace);
    // Asked directly, the document must also give nothing for the file on disk or for a style
    // sheet, not just leave them out of the text.
    EXPECT_FALSE(doc->resource(QTextDocument::ImageResource, QUrl("../../outside.png")).isValid());
    EXPECT_FALSE(doc->resource(QTextDocument::StyleSheetResource, QUrl("../Styles/a.css")).isValid());
}

TEST_F(EpubView, RemovedWhileLoadingTouchesNothing) {
    QTemporaryDir dir;
    const QString path = epubViewBook(dir, 3, 1);
    Preferences::instance().setInt("wqm_epub_pos:book.epub", 2);
    auto view = std::make_unique<MobileEpubView>(path, &chrome);
    // No event has been processed since the constructor, so the view goes away before any result
    // of its parse could reach it.
    view.reset();
    // The parse ends on its worker after the view is gone; its result goes nowhere.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(15000));
    // The order matters: once the worker has ended, whatever it posted is delivered here, and only
    // then do the checks mean anything. A result that got through would restore chapter index 2 of
    // 3 and move the progress off 0.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(chrome.onSeek());
    EXPECT_FALSE(chrome.labelBuilder());
    EXPECT_EQ(chrome.progress(), 0);
}

// Both limits are inclusive: nesting at the limit is laid out and one level more is not. The plain
// text keeps one line per block, folds a line break with its indent into a single space, reads
// &#x21; as an exclamation mark, and leaves an entity it does not know, such as &lol;, as written.
TEST(EpubChapterLimits, WhatIsLaidOutAndWhatIsShownAsText) {
    auto nested = [](const QString& open, const QString& close, int n) {
        return open.repeated(n) + QStringLiteral("x") + close.repeated(n);
    };
    struct Case {
        const char* name;
        QString html;
        bool laidOut;
    };
    // The last case fills the paragraph with exactly the permitted number of characters. The tags
    // count too, so the seven characters of the p tags push it over.
    const QList<Case> cases = {
        {"plain prose", QStringLiteral("<p>a</p>").repeated(1000), true},
        {"divs at the depth limit", nested("<div>", "</div>", EpubChapterDocument::kMaxLaidOutDepth), true},
        {"divs past the depth limit", nested("<div>", "</div>", EpubChapterDocument::kMaxLaidOutDepth + 1), false},
        {"tables at their limit", nested("<table><tr><td>", "</td></tr></table>", EpubChapterDocument::kMaxLaidOutTableDepth), true},
        {"tables past their limit", nested("<table><tr><td>", "</td></tr></table>", EpubChapterDocument::kMaxLaidOutTableDepth + 1), false},
        // Void and self-closed elements open nothing; closed siblings do not add up.
        {"void elements", QStringLiteral("<br><img src=\"a\"><p/>").repeated(500), true},
        {"many closed tables", QStringLiteral("<table><tr><td>a</td></tr></table>").repeated(500), true},
        {"over the size", QStringLiteral("<p>%1</p>").arg(QString(EpubChapterDocument::kMaxLaidOutChars, QLatin1Char('a'))), false},
    };
    for (const Case& c : cases) EXPECT_EQ(EpubChapterDocument::laysOut(c.html), c.laidOut) << c.name;

    // The text of a chapter: a line per block, entities read, scripts and styles left out, long
    // lines broken at a space.
    EXPECT_EQ(EpubChapterDocument::plainTextOf(QStringLiteral("<h1>Title</h1><p>A &amp; B&#x21;\n  <b>bold</b></p>"
                                                               "<style>p{}</style><script>x()</script><!-- c --><div>&lol; end</div>")),
              QStringLiteral("Title\nA & B! bold\n&lol; end"));
    // 3000 times "word " makes 15,000 characters in a single block, so the line breaks can only
    // come from the length limit.
    const QString words = EpubChapterDocument::plainTextOf(QStringLiteral("<p>%1</p>").arg(QStringLiteral("word ").repeated(3000)));
    const QStringList lines = words.split(QLatin1Char('\n'));
    EXPECT_GT(lines.size(), 1);
    // A line may run over the limit by the word and space in progress, which is five characters
    // here.
    for (const QString& line : lines) EXPECT_LE(line.size(), EpubChapterDocument::kPlainLineChars + 5);
    // Still 3000 words after splitting at white space, so no break cuts a word or loses one.
    EXPECT_EQ(words.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size(), 3000);
}

TEST_F(EpubView, AChapterTooDeepOrTooLargeShowsItsTextWhileTheScreenTurns) {
    QTemporaryDir dir;
    const int depth = 2000;
    // Short in characters but 2000 tables deep, so this chapter is refused for its nesting, while
    // the one below is flat and refused for its size.
    const QString tables = QStringLiteral("<table><tr><td>").repeated(depth) + QStringLiteral("deep words") +
                           QStringLiteral("</td></tr></table>").repeated(depth);
    QString large;
    while (large.size() <= EpubChapterDocument::kMaxLaidOutChars) large += QStringLiteral("<p>large chapter prose goes on</p>");
    const QString path = epubViewBook(dir, 3, 1, {},
                                      {{"OEBPS/Text/c2.xhtml", epubPage(tables)}, {"OEBPS/Text/c3.xhtml", epubPage(large)}});
    auto view = open(path);
    ASSERT_TRUE(view->chapterDocument());
    EXPECT_TRUE(view->chapterView()->toPlainText().contains("Chapter 1"));

    for (int index : {1, 2}) {
        // The chapter is prepared on a worker: the loop keeps turning until it is shown.
        int turns = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
        // A timer with no interval fires whenever the event loop comes round, so its count shows
        // whether the interface thread stayed free during the preparation.
        ticker.start(0);
        QSignalSpy shown(view.get(), &MobileEpubView::chapterShown);
        view->_go(index);
        // Right after the call the new chapter is still being prepared, and the view must not
        // report the previous one as ready.
        EXPECT_FALSE(view->chapterReady());
        ASSERT_TRUE(shown.wait(30000));
        // Copied now, because the waits further down turn the loop as well and would keep raising
        // the count.
        const int turnsWhilePrepared = turns;
        EXPECT_GT(turnsWhilePrepared, 0) << index;
        // Without a layout there is no chapter document, so callers have to expect null here. The
        // plain view and its notice take over.
        EXPECT_EQ(view->chapterDocument(), nullptr) << index;
        EXPECT_TRUE(view->plainNotice()->isVisible()) << index;
        EXPECT_EQ(view->plainNotice()->text(), L10nService::instance().tr(QStringLiteral("epubChapterTooLarge")));
        // The text is added in batches after the chapter is shown. The batching object exists
        // until the last one is in, and reading earlier could miss the words looked for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !BatchedPlainText::of(view->plainView()); }, 30000));
        const QString text = view->plainView()->toPlainText();
        EXPECT_TRUE(text.contains(index == 1 ? "deep words" : "large chapter prose goes on")) << index;
        EXPECT_FALSE(text.contains(QLatin1Char('<'))) << index;
    }
    // Back to a chapter within the limits: laid out again.
    QSignalSpy shown(view.get(), &MobileEpubView::chapterShown);
    // The way back matters too: the document must exist again and the laid out view must replace
    // the plain one.
    view->_go(0);
    ASSERT_TRUE(shown.wait(30000));
    ASSERT_TRUE(view->chapterDocument());
    EXPECT_TRUE(view->chapterView()->isVisible());
    EXPECT_TRUE(view->chapterView()->toPlainText().contains("Chapter 1"));
}

TEST_F(EpubView, OnlyTheNewestChapterAskedForIsShown) {
    QTemporaryDir dir;
    auto view = open(epubViewBook(dir, 4, 300));
    // Attached after open() has waited for the first chapter, so that showing is not counted.
    QSignalSpy shown(view.get(), &MobileEpubView::chapterShown);
    // Three requests with no event loop turn between them, so none can be shown before the next
    // one is made.
    view->_go(1);
    view->_go(2);
    view->_go(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->chapterReady(); }, 15000));
    // The older preparations end too, but none of them shows.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(15000));
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.count(), 1);
    // The signal carries the index, counted from 0, while the book's own text counts from 1: index
    // 3 is Chapter 4.
    EXPECT_EQ(shown.at(0).at(0).toInt(), 3);
    EXPECT_TRUE(view->chapterView()->toPlainText().contains("Chapter 4, paragraph 0"));
}
