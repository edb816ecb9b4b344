/*
 * Covers the format viewer from its block rules up to its exports, with no AI server behind it.
 * The plain tests call static functions or use bare panes and dialogs. The fixture's tests write a
 * PDF and often a JSON map to a temporary home, push the page onto a navigator in a window and
 * wait for map and image before they check. Many set the page's fields directly or call its
 * coroutines, and some hold the thread pool to fix the order of a render and the user's steps. The
 * language service is shared by the process, so tests that compare wording set English first.
 */
#include "pdf_fixture.h"
#include "pdf_outline_tree.h"
#include "services/pdf/pdf_document.h"
#include "services/pdf/pdf_format_translate_job.h"
#include "services/pdf/pdf_layout_map_service.h"
#include "services/settings/l10n_service.h"
#include "services/writing/memo_strip_service.h"
#include "support/desk_frame.h"
#include "support/fake_file_dialogs.h"
#include "support/held_pool.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/desk/desk_navigator.h"
#include "ui/pdf/pdf_as_seen_export_dialog.h"
#include "ui/pdf/pdf_compare_export_dialog.h"
#include "ui/pdf/pdf_format_block_pane.h"
#include "ui/pdf/pdf_format_tray.h"
#include "ui/pdf/pdf_format_tune_dialog.h"
#include "ui/pdf/pdf_format_viewer_page.h"
#include "ui/settings/ai_settings_dropdown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QThreadPool>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::pdftest;
using namespace zelvora::test;

namespace {

// Milliseconds, reached only by work that hangs or by a failing test.
constexpr int kFvWait = 20000;
using Json = PdfLayoutJson;

// Coordinates are in the page's own units, points for a PDF. The indent starts at 0 and there are
// no translation keys, so the block counts as source text until a test adds them.
Json fvBlock(double x, double y, double w, double h, double fs, const std::string& t) {
    Json b = Json::object();
    b["x"] = x;
    b["y"] = y;
    b["w"] = w;
    b["h"] = h;
    b["fs"] = fs;
    b["ind"] = 0.0;
    b["t"] = t;
    return b;
}

// Takes the block by value, so the caller's stays as it was and one plain block can give a
// translated, a refused and an empty variant.
Json fvTranslated(Json b, const std::string& tr, const std::string& lang) {
    b["tr"] = tr;
    b["trLang"] = lang;
    return b;
}

// Every page is 400 by 500; a test that needs another shape overwrites w and h afterwards. An
// empty inner list gives a page without blocks, an empty outer list a map without pages.
Json fvMap(const QList<QList<Json>>& pages) {
    Json m = Json::object();
    m["v"] = 7;
    m["src"] = "x.pdf";
    m["pages"] = Json::array();
    for (const auto& blocks : pages) {
        Json p = Json::object();
        p["w"] = 400.0;
        p["h"] = 500.0;
        p["blocks"] = Json::array();
        for (const Json& b : blocks) p["blocks"].push_back(b);
        m["pages"].push_back(p);
    }
    return m;
}

class FormatViewerTest : public ::testing::Test {
  protected:
    // English is fixed because the tests compare messages, the order of the language menu and file
    // names such as seen_fmt_en.html.
    void SetUp() override {
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    }
    // The page is deleted here, while the temporary home with its PDF still exists, as home is a
    // member and goes only after TearDown.
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A PDF of `pages` pages and, when given, its map written beside it.
    QString pdfWithMap(const QString& name, int pages, const std::optional<Json>& map) {
        OutlinePdf pdf;
        pdf.pages = pages;
        const QString path = home.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(pdf.write(path));
        // Without a map the page builds one from the PDF. The file is closed when f leaves this
        // block, so the whole map is on disk before any page reads it.
        if (map) {
            QFile f(PdfLayoutMapService::mapPathFor(path));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::fromStdString(map->dump()));
        }
        return path;
    }

    // `beforeShown` is called with the new page before the event loop turns again.
    PdfFormatViewerPage* open(const QString& path, QSize size = QSize(1300, 760),
                              const std::function<void(PdfFormatViewerPage*)>& beforeShown = {}) {
        // The window before goes first, with its posted deletions, so one test may open two pages
        // in turn and never have both alive.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* homePage = new QWidget;
        nav = new DeskNavigator(homePage);
        window = showWindowed(nav, size, true);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        page = new PdfFormatViewerPage(path, QStringLiteral("Guide"));
        // Runs before the push, so that a connection made here also catches what the page reports
        // while it is being pushed.
        if (beforeShown) beforeShown(page);
        (void)nav->push(page);
        return page;
    }
    // Three things must hold: the map is in, the image belongs to the page now wanted, and no
    // render runs. It gives false when time runs out, as it would for a broken file, which never
    // gets an image.
    bool loaded() {
        return QTest::qWaitFor([&] { return !page->_loading && page->_imagePage == page->_page && !page->_rendering; }, kFvWait);
    }
    template <class T>
    T* child(const char* name) const {
        return page->findChild<T*>(QString::fromLatin1(name));
    }
    template <class T>
    T* overlayContent() const {
        return window->findChild<T*>();
    }

    TempHome home;
    std::unique_ptr<QWidget> window;
    DeskNavigator* nav = nullptr;
    PdfFormatViewerPage* page = nullptr;
};

} // namespace

TEST(FormatBlockRules, JunkIndentTextColourAndType) {
    // Sets the edges of the rule: a size below 6 and a text shorter than 12 characters. At 5.9, 11
    // digits are junk and 12 are not; at 6 even two digits are kept.
    const struct {
        double fs;
        std::string t;
        bool junk;
    } junk[] = {{5.9, "12", true}, {5.9, "  12  ", true}, {6, "12", false}, {5.9, "123456789012", false}, {5.9, "12345678901", true}};
    for (const auto& c : junk) EXPECT_EQ(PdfFormatBlockPane::_isJunk(fvBlock(0, 0, 10, 10, c.fs, c.t)), c.junk) << c.fs << c.t;

    // The counts fit one blank for each 0.3 of the font size, rounded: at size 10 an indent of 30
    // gives 30 / 3 = 10, and 4.5 gives 1.5, so 2. An indent below 2 gives none, 12 is the most,
    // and a font size of 0 gives none instead of a division by zero.
    const struct {
        double ind;
        double fs;
        int blanks;
    } pads[] = {{1.9, 10, 0}, {2, 10, 1}, {30, 10, 10}, {100, 10, 12}, {4.5, 10, 2}, {30, 0, 0}};
    for (const auto& c : pads) {
        Json b = fvBlock(0, 0, 10, 10, c.fs, "x");
        b["ind"] = c.ind;
        EXPECT_EQ(PdfFormatBlockPane::_indentPad(b), QString(c.blanks, QLatin1Char(' '))) << c.ind << " at " << c.fs;
    }

    // A refused block still shows its translation text, only in the refused colour. An empty
    // translation falls back to the source and its colour, and asking for the original wins over
    // both. A missing text reads as empty, and a number as its digits.
    Json plain = fvBlock(0, 0, 10, 10, 10, "Source");
    Json done = fvTranslated(plain, "번역", "ko");
    Json refused = fvTranslated(plain, "(no)", "ko");
    refused["trErr"] = 1;
    Json emptyTr = fvTranslated(plain, "", "ko");
    Json noText = Json::object();
    Json numeric = fvBlock(0, 0, 10, 10, 10, "");
    numeric["t"] = 42;
    const struct {
        Json block;
        bool original;
        QString text;
        QRgb color;
    } cells[] = {
        {plain, false, "Source", PdfFormatBlockPane::kSource},     {done, false, "번역", PdfFormatBlockPane::kTranslated},
        {done, true, "Source", PdfFormatBlockPane::kSource},       {refused, false, "(no)", PdfFormatBlockPane::kRefused},
        {refused, true, "Source", PdfFormatBlockPane::kSource},    {emptyTr, false, "Source", PdfFormatBlockPane::kSource},
        {noText, false, "", PdfFormatBlockPane::kSource},          {numeric, false, "42", PdfFormatBlockPane::kSource},
    };
    for (const auto& c : cells) {
        EXPECT_EQ(PdfFormatBlockPane::_cellText(c.block, c.original), c.text) << c.block.dump();
        EXPECT_EQ(PdfFormatBlockPane::cellColor(c.block, c.original).rgba(), c.color) << c.block.dump();
    }

    // Size, page scale and text scale are multiplied with 0.78: 10 x 1 x 1 gives 7.8. The result
    // is kept between 3 and 96: 10 x 0.3 would give 2.34, and 10 x 10 x 3 would give 234.
    EXPECT_NEAR(PdfFormatBlockPane::fontPx(plain, 1, 1), 7.8, 1e-9);
    EXPECT_EQ(PdfFormatBlockPane::fontPx(plain, 0.3, 1), 3);
    EXPECT_EQ(PdfFormatBlockPane::fontPx(plain, 10, 3), 96);
    EXPECT_NEAR(PdfFormatBlockPane::fontPx(noText, 1, 1), 7.8, 1e-9) << "a missing size counts 10";
    // The smaller of the two ratios counts, after a margin: 416 less 16 leaves 400 for a page 400
    // wide, so 1, and the spare height does not raise it. A pane smaller than its margin, or a
    // page without width, gets the least scale of 0.05.
    EXPECT_EQ(PdfFormatBlockPane::pageScale(QSizeF(10, 10), QSizeF(400, 500)), 0.05);
    EXPECT_NEAR(PdfFormatBlockPane::pageScale(QSizeF(416, 1016), QSizeF(400, 500)), 1.0, 1e-9);
    EXPECT_EQ(PdfFormatBlockPane::pageScale(QSizeF(400, 400), QSizeF(0, 500)), 0.05);
}

// The pane keeps its ground, the page's shadow and the white page from one frame to the next: after
// a resize, or on a page of another shape, it must look as a pane made for them does.
TEST(FormatBlockPanePicture, AResizedPaneOrAPageOfAnotherShapeLooksAsAFreshPane) {
    // The second page is wide where the first is tall, so a shadow or white page kept from the
    // first would show.
    Json map = fvMap({{fvBlock(20, 20, 200, 14, 10, "First page")}, {fvBlock(20, 20, 200, 14, 10, "Second page")}});
    map["pages"][1]["w"] = 600.0;
    map["pages"][1]["h"] = 300.0;
    const PdfLayoutMap shared = std::make_shared<Json>(map);
    // The red ground makes a spot that the pane leaves unpainted differ from a painted one.
    // Rendering into an image also works for a pane that was never shown.
    const auto shot = [](PdfFormatBlockPane& pane) {
        QImage picture(pane.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::red);
        QPainter painter(&picture);
        pane.render(&painter);
        return picture;
    };
    const struct {
        const char* what;
        QSize size;
        int page;
    } cases[] = {{"resized", {300, 420}, 0}, {"another page's shape", {420, 520}, 1}};
    for (const auto& c : cases) {
        // This pane is painted once in the old state, which fills what it keeps between frames.
        // Without that first picture there would be nothing stale for the second to reveal.
        PdfFormatBlockPane kept;
        kept.resize(420, 520);
        kept.setSource(shared, 0, false, 1.0);
        (void)shot(kept);
        kept.resize(c.size);
        kept.setSource(shared, c.page, false, 1.0);
        PdfFormatBlockPane fresh;
        fresh.resize(c.size);
        fresh.setSource(shared, c.page, false, 1.0);
        EXPECT_TRUE(shot(kept) == shot(fresh)) << c.what;
    }
}

// A pane laid out and then only resized, shown or not yet shown, draws as a pane made at the new
// size: the resize alone lays its blocks out again for the new scale.
TEST(FormatBlockPanePicture, AResizeAloneLaysThePageOutForTheNewSize) {
    const PdfLayoutMap map = std::make_shared<Json>(fvMap({{fvBlock(20, 20, 200, 14, 10, "Resized page"), fvBlock(20, 60, 120, 30, 14, "Second block")}}));
    const auto shot = [](PdfFormatBlockPane& pane) {
        QImage picture(pane.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::red);
        QPainter painter(&picture);
        pane.render(&painter);
        return picture;
    };
    // Qt puts off the resize event of a widget that is not shown, so the two rounds reach the new
    // layout by different ways.
    for (const bool shown : {false, true}) {
        PdfFormatBlockPane kept;
        kept.resize(420, 520);
        kept.setSource(map, 0, false, 1.0);
        if (shown) kept.show();
        (void)shot(kept);
        kept.resize(300, 380);
        PdfFormatBlockPane fresh;
        fresh.resize(300, 380);
        fresh.setSource(map, 0, false, 1.0);
        // The kept pane is drawn before its scale is read, because a hidden one may take in its
        // new size only when it is drawn.
        const QImage keptShot = shot(kept);
        EXPECT_EQ(kept.scale(), fresh.scale()) << shown;
        EXPECT_TRUE(keptShot == shot(fresh)) << shown;
    }
}

// Each block is set in the size its own font size gives, where blocks of one size and of others
// stand side by side on a page.
TEST(FormatBlockPane, EachBlockTakesTheTypeSizeOfItsOwnFontSize) {
    // Sizes come back after others (6.5, 12, 6.5), so a font carried over from the block before,
    // or kept under the wrong size, would be caught.
    const double sizes[] = {6.5, 12, 6.5, 20, 12};
    QList<Json> blocks;
    for (int i = 0; i < 5; ++i) blocks << fvBlock(20, 20 + i * 40, 200, 30, sizes[i], "Block " + std::to_string(i));
    PdfFormatBlockPane pane;
    pane.resize(420, 520);
    pane.setSource(std::make_shared<Json>(fvMap({blocks})), 0, false, 1.0);
    ASSERT_EQ(pane.cells().size(), 5);
    for (const PdfFormatBlockPane::Cell& c : pane.cells()) {
        // The block is looked up by the index its cell carries, not by the cell's place in the
        // list.
        const double px = PdfFormatBlockPane::fontPx(blocks[c.index], pane.scale(), 1.0);
        EXPECT_NEAR(c.px, px, 1e-9) << c.index;
        ASSERT_TRUE(c.layout) << c.index;
        // The layout's font is set in points, so pixels are converted by the pane's resolution: at
        // 96 dots per inch, 7.8 pixels are 5.85 points.
        EXPECT_NEAR(c.layout->font().pointSizeF(), px * 72.0 / pane.logicalDpiY(), 1e-6) << c.index;
    }
}

TEST(FormatViewerLanguages, FallbacksOrderAndTheMapsLanguage) {
    L10nService::instance().ensureLoaded();
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // A code that the catalogue lacks gives Korean, so a caller always gets an entry.
    EXPECT_EQ(PdfFormatViewerPage::_findLang(QStringLiteral("no-such")).code, QStringLiteral("ko"));
    EXPECT_EQ(PdfFormatViewerPage::_findLang(QStringLiteral("ja")).code, QStringLiteral("ja"));
    const QList<const GreenLang*> list = PdfFormatViewerPage::languageList();
    ASSERT_EQ(list.size(), greenLangs().size());
    EXPECT_EQ(list.first()->code, QStringLiteral("en"));
    // The UI language stands first, outside the order, so the comparison begins with entries 1 and
    // 2. Names are compared without regard to case.
    for (int i = 2; i < list.size(); ++i) EXPECT_LE(list[i - 1]->name.toLower(), list[i]->name.toLower()) << i;

    const auto blocks = [](int ja, int zh, int ko) {
        QList<Json> out;
        for (int i = 0; i < ja; ++i) out << fvTranslated(fvBlock(0, 0, 1, 1, 10, "x"), "訳", "ja");
        for (int i = 0; i < zh; ++i) out << fvTranslated(fvBlock(0, 0, 1, 1, 10, "x"), "译", "zh");
        for (int i = 0; i < ko; ++i) out << fvTranslated(fvBlock(0, 0, 1, 1, 10, "x"), "번역", "ko");
        return out;
    };
    QList<Json> unknown;
    for (int i = 0; i < 3; ++i) unknown << fvTranslated(fvBlock(0, 0, 1, 1, 10, "x"), "?", "xx");
    QList<Json> blank = {fvTranslated(fvBlock(0, 0, 1, 1, 10, "x"), "   ", "ja")};
    // The language with the most translated blocks is taken, unless the present target has one
    // itself: 30 Japanese blocks do not displace Korean when one is Korean. At 40 to 40 Japanese
    // wins; the case with 41 Chinese blocks needs all 81 counted, since the first 80 are a tie.
    // Unknown codes, blank translations and an empty map leave the target alone.
    const struct {
        QList<QList<Json>> pages;
        QString start;
        QString adopted;
    } cases[] = {
        {{blocks(40, 0, 0), blocks(0, 40, 0)}, "ko", "ja"},
        {{blocks(40, 0, 0), blocks(0, 41, 0)}, "ko", "zh"},
        {{blocks(0, 0, 5)}, "ko", "ko"},
        {{blocks(30, 0, 1)}, "ko", "ko"},
        {{unknown}, "ko", "ko"},
        {{blank}, "ko", "ko"},
        {{}, "ko", "ko"},
    };
    // The page is never shown and its file does not exist: map and target are set by hand for each
    // case, and only the choice of language is tried.
    TempHome home;
    PdfFormatViewerPage page(home.path() + QStringLiteral("/none.pdf"), QStringLiteral("T"));
    for (const auto& c : cases) {
        page._map = std::make_shared<Json>(fvMap(c.pages));
        page._tgt = &PdfFormatViewerPage::_findLang(c.start);
        page._adoptMapLang();
        EXPECT_EQ(page._tgt->code, c.adopted) << page._map->dump().substr(0, 80);
        // The target is a plain pointer, so it must point at the catalogue's lasting entry. A
        // pointer to a copy with the same code would pass the check above but not this one.
        EXPECT_EQ(page._tgt, &PdfFormatViewerPage::_findLang(c.adopted)) << "an entry of the catalogue itself";
    }
}

TEST(FormatViewerEstimate, CountsTheTranslatableBlocksOnly) {
    // At normal sizes a text needs two letters, so "1." and "a" are left out. Below size 6 it also
    // needs 12 characters: "Chapter" has 7 and is skipped, "Introduction" has 12 and counts.
    const struct {
        double fs;
        std::string t;
        bool counts;
    } cases[] = {{12, "OK", true}, {12, "1.", false}, {5, "Chapter", false}, {5, "Introduction", true}, {10, "聖典", true},
                 {10, "a", false},  {6, "ab", true}};
    for (const auto& c : cases) {
        const auto e = PdfFormatViewerPage::_estimate(fvMap({{fvBlock(0, 0, 1, 1, c.fs, c.t)}}));
        EXPECT_EQ(e.cells, c.counts ? 1 : 0) << c.t;
        // Characters are counted as QString units, not UTF-8 bytes: the two Chinese characters
        // count 2, though they take 6 bytes.
        EXPECT_EQ(e.chars, c.counts ? QString::fromStdString(c.t).size() : 0) << c.t;
    }
    Json noFs = fvBlock(0, 0, 1, 1, 10, " Hello ");
    // A block without a font size still counts as translatable.
    noFs.erase("fs");
    const auto e = PdfFormatViewerPage::_estimate(fvMap({{noFs, fvBlock(0, 0, 1, 1, 10, "World")}, {}}));
    EXPECT_EQ(e.cells, 2);
    EXPECT_EQ(e.text, QStringLiteral(" Hello \nWorld\n")) << "texts go in untrimmed";
    // The 7 characters of " Hello " with its blanks and the 5 of "World". The line ends put
    // between the texts are not counted.
    EXPECT_EQ(e.chars, 12);
}

TEST_F(FormatViewerTest, LoadsTheMapRendersAndPagesWithOneCatchUpRender) {
    // The map is shorter than the PDF and its second page is empty, which gives both a page the
    // map does not know and one it knows to have no blocks.
    const Json map = fvMap({{fvBlock(40, 40, 300, 30, 12, "First page text"), fvBlock(40, 100, 300, 30, 12, "Second block")},
                            {},
                            {fvBlock(40, 40, 200, 20, 10, "Third")}});
    open(pdfWithMap(QStringLiteral("guide.pdf"), 5, map));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(page->_pageCount, 5);
    EXPECT_EQ(child<QToolButton>("pfvPageIndicator")->text(), QStringLiteral("1 / 5"));
    EXPECT_EQ(page->blockPane()->cells().size(), 2);
    EXPECT_EQ(page->_pageImage.size(), QSize(800, 1000)) << "two pixels per point";

    // Three steps while page 2 renders: one further render, of page 4. (No events run meanwhile:
    // the painter's smooth scaling would wait for the held pool.)
    const int before = page->_renders;
    {
        // With the pool held, the render begun by the first step cannot finish. The next two steps
        // only move the page number, so the count has gone up by one and the image is not yet that
        // of index 3.
        HeldPool held;
        for (int i = 0; i < 3; ++i) page->_go(1);
        EXPECT_EQ(page->_page, 3);
        EXPECT_EQ(page->_renders, before + 1);
        EXPECT_NE(page->_imagePage, 3);
    }
    ASSERT_TRUE(loaded());
    EXPECT_EQ(page->_imagePage, 3);
    // Once the pool is free, the outdated render is followed by a single one for the page now
    // wanted. Index 2, which was only passed through, is never drawn.
    EXPECT_EQ(page->_renders, before + 2);
    EXPECT_FALSE(page->blockPane()->hasPage()) << "the map has three pages, the PDF five";

    // From index 3 back to index 1, the page whose block list is empty. The pane has a page there,
    // unlike at index 3, but no cells.
    page->_go(-2);
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(page->blockPane()->hasPage());
    EXPECT_TRUE(page->blockPane()->cells().isEmpty()) << "a page without blocks is an empty white page";
    // Steps past either end stop at it: 1 - 10 gives the first page, and 99 further on gives index
    // 4 of five pages.
    page->_go(-10);
    EXPECT_EQ(page->_page, 0);
    QTest::mouseClick(child<QToolButton>("pfvNextPage"), Qt::LeftButton);
    EXPECT_EQ(page->_page, 1);
    QTest::mouseClick(child<QToolButton>("pfvPrevPage"), Qt::LeftButton);
    EXPECT_EQ(page->_page, 0);
    page->_go(99);
    EXPECT_EQ(page->_page, 4);

    // Typed numbers count from 1 and are held to the pages there are, so "0" gives index 0 and
    // "99" index 4. Text that is no number returns false and leaves the page where the row before
    // put it, so the last two rows rely on " 3 ".
    const struct {
        const char* typed;
        bool number;
        int page;
    } jumps[] = {{"0", true, 0}, {"99", true, 4}, {" 3 ", true, 2}, {"abc", false, 2}, {"", false, 2}};
    for (const auto& j : jumps) {
        EXPECT_EQ(page->_goToTyped(QString::fromLatin1(j.typed)), j.number) << j.typed;
        EXPECT_EQ(page->_page, j.page) << j.typed;
    }
    // Through the dialog: the field starts on the current page.
    QTest::mouseClick(child<QToolButton>("pfvPageIndicator"), Qt::LeftButton);
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("pfvJumpField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("3"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("1 ~ 5"));
    field->setText(QStringLiteral("2"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->_page == 1; }, kFvWait));
}

TEST_F(FormatViewerTest, TextScaleButtonsAndPinchStayWithinTheirBounds) {
    open(pdfWithMap(QStringLiteral("scale.pdf"), 1, fvMap({{fvBlock(40, 40, 300, 30, 10, "Scaled text here")}})));
    ASSERT_TRUE(loaded());
    auto* plus = child<QToolButton>("pfvZoomIn");
    auto* reset = child<QToolButton>("pfvZoomReset");
    EXPECT_EQ(reset->text(), QStringLiteral("100%"));
    const double px = page->blockPane()->cells().first().px;
    // More clicks than the way to the limit needs, so the surplus ones show that the scale stops
    // there. The limit is met exactly, hence the comparison without a tolerance.
    for (int i = 0; i < 30; ++i) plus->click();
    EXPECT_EQ(page->_textScale, 3.0);
    EXPECT_EQ(reset->text(), QStringLiteral("300%"));
    // Three times the size holds only while the type stays within the pane's own limits of 3 and
    // 96 pixels.
    EXPECT_NEAR(page->blockPane()->cells().first().px, px * 3, 1e-6);
    reset->click();
    EXPECT_EQ(page->_textScale, 1.0);
    for (int i = 0; i < 12; ++i) child<QToolButton>("pfvZoomOut")->click();
    EXPECT_EQ(page->_textScale, 0.5);
    EXPECT_EQ(reset->text(), QStringLiteral("50%"));

    // The factor applies to the scale at which the pinch began, so pinchStarted is sent first. 2.0
    // x 2.0 would be 4 and stops at 3; 1.0 x 0.25 stops at 0.5; 1.5 is within bounds and kept.
    const struct {
        double start;
        double factor;
        double end;
    } pinches[] = {{2.0, 2.0, 3.0}, {1.0, 0.25, 0.5}, {1.0, 1.5, 1.5}};
    for (const auto& p : pinches) {
        page->setTextScale(p.start);
        emit page->blockPane()->pinchStarted();
        emit page->blockPane()->pinchScaled(p.factor);
        EXPECT_NEAR(page->_textScale, p.end, 1e-9) << p.start << " x" << p.factor;
    }
}

TEST_F(FormatViewerTest, ATapOpensTheTrayAndMemosNameThePageShown) {
    // The source has two blanks at each end, to show that the tray keeps them while a memo of the
    // whole text loses them.
    const Json map = fvMap({{fvBlock(40, 40, 300, 40, 12, "  A source sentence.  "),
                             fvTranslated(fvBlock(40, 120, 300, 40, 12, "Done here"), "번역된 문장", "ko")},
                            {fvBlock(40, 40, 300, 40, 12, "Page two")}});
    open(pdfWithMap(QStringLiteral("tray.pdf"), 2, map));
    ASSERT_TRUE(loaded());
    PdfFormatBlockPane* pane = page->blockPane();
    ASSERT_EQ(pane->cells().size(), 2);
    EXPECT_FALSE(page->tray()->isVisible());
    // The box's empty part opens it too.
    QTest::mouseClick(pane, Qt::LeftButton, {}, (pane->cells()[0].box.bottomRight() - QPointF(3, 3)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->tray()->isVisible(); }, kFvWait));
    EXPECT_EQ(page->_trayPara, -1);
    EXPECT_EQ(page->tray()->sourceField()->text(), QStringLiteral("  A source sentence.  "));
    // A dash stands for a missing translation.
    EXPECT_EQ(page->tray()->translationField()->text(), QStringLiteral("—"));
    EXPECT_TRUE(window->grab().save(screenshotFolder() + QStringLiteral("/pdf_format_tray.png")));

    // Two separate lists, one for each menu action. A new memo goes to the front, so the checks
    // read the first item.
    MemoStripService& editor = MemoStripService::instance();
    MemoStripService& fix = MemoStripService::findReplace();
    editor.load();
    fix.load();
    // Lists only actions with an object name, which leaves out separators and any entry without
    // one.
    const auto entries = [](QMenu* m) {
        QStringList names;
        for (QAction* a : m->actions())
            if (!a->objectName().isEmpty()) names << a->objectName();
        return names;
    };
    // The translation field without text still offers both actions.
    QMenu* trMenu = page->tray()->fieldMenu(page->tray()->translationField());
    EXPECT_EQ(entries(trMenu), (QStringList{"ctxMemoEditor", "ctxMemoFix"}));
    delete trMenu;
    // No selection, or blanks only: the whole text, trimmed.
    for (int sel : {0, 1}) {
        // Selects just the two leading blanks, which must count as no selection. Both rounds
        // expect the same memo.
        if (sel) page->tray()->sourceField()->setSelection(0, 2);
        QMenu* m = page->tray()->fieldMenu(page->tray()->sourceField());
        m->findChild<QAction*>(QStringLiteral("ctxMemoEditor"))->trigger();
        delete m;
        ASSERT_FALSE(editor.items().isEmpty());
        EXPECT_EQ(editor.items().first().text, QStringLiteral("A source sentence.")) << sel;
        EXPECT_EQ(editor.items().first().source, QStringLiteral("Guide p.1"));
    }
    // The tray stays on its block; the memo source follows the page shown.
    page->_go(1);
    ASSERT_TRUE(page->tray()->isVisible());
    // Past the two blanks, 8 characters give "A source". A selection with text in it is taken as
    // it stands, not widened to the whole field.
    page->tray()->sourceField()->setSelection(2, 8);
    QMenu* m = page->tray()->fieldMenu(page->tray()->sourceField());
    m->findChild<QAction*>(QStringLiteral("ctxMemoFix"))->trigger();
    delete m;
    EXPECT_EQ(fix.items().first().text, QStringLiteral("A source"));
    EXPECT_EQ(fix.items().first().source, QStringLiteral("Guide p.2"));

    // Another block replaces the one shown; the cross closes the tray.
    page->_go(-1);
    QTest::mouseClick(pane, Qt::LeftButton, {}, pane->cells()[1].box.center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->tray()->sourceText() == QStringLiteral("Done here"); }, kFvWait));
    EXPECT_EQ(page->tray()->translationField()->text(), QStringLiteral("번역된 문장"));
    page->tray()->findChild<QToolButton*>(QStringLiteral("pfvTrayClose"))->click();
    EXPECT_FALSE(page->tray()->isVisible());
    // Closing also forgets the block, not only hides the tray.
    EXPECT_FALSE(page->_trayBlock);
}

TEST_F(FormatViewerTest, ThePanesSelectionMenuOffersMemosOnlyForText) {
    open(pdfWithMap(QStringLiteral("select.pdf"), 1,
                    fvMap({{fvBlock(40, 40, 300, 40, 12, "Alpha words"), fvBlock(40, 120, 300, 40, 12, "Beta words")}})));
    ASSERT_TRUE(loaded());
    PdfFormatBlockPane* pane = page->blockPane();
    // Sends the event straight to the pane and finds the menu by its name. The name is then
    // cleared, because a closed menu may still wait for its deletion and the next call would find
    // it instead of the new one.
    const auto menuEntries = [&] {
        QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), pane->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(pane, &ev);
        QMenu* menu = pane->findChild<QMenu*>(QStringLiteral("pdfFormatPaneMenu"));
        QStringList names;
        if (!menu) return names;
        for (QAction* a : menu->actions())
            if (!a->objectName().isEmpty()) names << a->objectName();
        menu->setObjectName(QString());
        menu->close();
        return names;
    };
    EXPECT_EQ(menuEntries(), (QStringList{"copy", "selectAll"}));
    // A drag from inside the first block into the second selects across both.
    const QRectF a = pane->cells()[0].box, b = pane->cells()[1].box;
    // Starts close to the left edge of the first text, so the selection takes in its first letter.
    // The move between press and release is what makes this a drag; otherwise the tray would open.
    QTest::mousePress(pane, Qt::LeftButton, {}, (a.topLeft() + QPointF(1, 3)).toPoint());
    QTest::mouseMove(pane, (b.center()).toPoint());
    QTest::mouseRelease(pane, Qt::LeftButton, {}, (b.bottomRight() - QPointF(2, 2)).toPoint());
    EXPECT_TRUE(page->_selectedText.startsWith(QStringLiteral("Alpha words\nBeta"))) << page->_selectedText.toStdString();
    EXPECT_FALSE(page->tray()->isVisible()) << "a drag is no tap";
    EXPECT_EQ(menuEntries(), (QStringList{"copy", "selectAll", "ctxMemoEditor", "ctxMemoFix"}));
}

TEST_F(FormatViewerTest, AJobNoteRedrawsOnlyTheBlockThatChanged) {
    QList<Json> blocks;
    // Blocks 12 high, set 15 apart, fill y 10 to 457 of the 500 on the page, so a full new layout
    // would count 30 and not 1.
    for (int i = 0; i < 30; ++i) blocks << fvBlock(20, 10 + i * 15, 360, 12, 10, "Block number " + std::to_string(i));
    open(pdfWithMap(QStringLiteral("job.pdf"), 1, fvMap({blocks})));
    ASSERT_TRUE(loaded());
    PdfFormatBlockPane* pane = page->blockPane();
    // A reference into the map the page shares, written in place as a running job does. The signal
    // is then sent by hand, and the pane is up to date when emit returns.
    Json& shared = (*page->_map)["pages"][0]["blocks"][7];
    shared["tr"] = "일곱";
    shared["trLang"] = "ko";
    emit PdfFormatTranslateJobService::instance().changed();
    EXPECT_EQ(pane->cells()[7].text, QStringLiteral("일곱"));
    EXPECT_EQ(pane->cells()[7].color.rgba(), PdfFormatBlockPane::kTranslated);
    // Only the block with a new text is laid out again; the other 29 keep their layouts.
    EXPECT_EQ(pane->lastLayouts(), 1);
    shared["trErr"] = 1;
    emit PdfFormatTranslateJobService::instance().changed();
    EXPECT_EQ(pane->cells()[7].color.rgba(), PdfFormatBlockPane::kRefused);
    EXPECT_EQ(pane->lastLayouts(), 0) << "a colour change lays out nothing";
    // The second entry of the options menu switches to the source view. It is taken by position,
    // so this line depends on the order of that menu.
    child<QToolButton>("pfvOptions")->menu()->actions()[1]->trigger();
    EXPECT_TRUE(page->_showOriginal);
    EXPECT_EQ(pane->cells()[7].text, QStringLiteral("Block number 7"));
    EXPECT_EQ(pane->cells()[7].color.rgba(), PdfFormatBlockPane::kSource);
}

TEST_F(FormatViewerTest, TheTuneDialogChangesThePageAtOnce) {
    open(pdfWithMap(QStringLiteral("tune.pdf"), 1, fvMap({{fvBlock(40, 40, 300, 40, 12, "Tune me")}})));
    ASSERT_TRUE(loaded());
    // The chip's menu: the UI language first, starred; an entry becomes the target and opens the
    // tune dialog.
    QMenu* langs = child<QToolButton>("pfvLangChip")->menu();
    // Sent by hand, because the menu is never popped up here and its entries are read right after.
    emit langs->aboutToShow();
    ASSERT_EQ(langs->actions().size(), greenLangs().size());
    EXPECT_EQ(langs->actions().first()->text(), QStringLiteral("★ English (en)"));
    EXPECT_TRUE(langs->actions().first()->font().bold());
    QAction* de = nullptr;
    for (QAction* a : langs->actions())
        if (a->text().endsWith(QStringLiteral("(de)"))) de = a;
    ASSERT_TRUE(de);
    de->trigger();
    EXPECT_EQ(page->_tgt->code, QStringLiteral("de"));
    PdfFormatTuneDialog* opened = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (opened = window->findChild<PdfFormatTuneDialog*>()) != nullptr; }, kFvWait));
    EXPECT_EQ(opened->panelKey(), QStringLiteral("pfvTune:de"));
    opened->mainButton()->click();
    // The closed dialog must be deleted, not just hidden, or the search by type in the loop below
    // would find it again.
    ASSERT_TRUE(QTest::qWaitFor([&] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                                      return !window->findChild<PdfFormatTuneDialog*>(); }, kFvWait));
    for (bool confirm : {false, true}) {
        // The coroutine starts when it is called and runs up to its open dialog, so its task can
        // be kept here and awaited only after the dialog is closed.
        auto task = page->_showTuneDialog(confirm);
        PdfFormatTuneDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = window->findChild<PdfFormatTuneDialog*>()) != nullptr; }, kFvWait));
        EXPECT_EQ(dialog->mainButton()->text(), L10nService::instance().tr(confirm ? QStringLiteral("pfvTuneStart") : QStringLiteral("commonOk")));
        const QList<const GreenLang*> list = PdfFormatViewerPage::languageList();
        const int ja = int(std::find_if(list.begin(), list.end(), [](const GreenLang* l) { return l->code == QLatin1String("ja"); }) -
                           list.begin());
        // Uses the position in languageList, as the box lists the languages in the same order. The
        // page follows at once, without waiting for the dialog to be accepted.
        dialog->languages()->setCurrentIndex(ja);
        EXPECT_EQ(page->_tgt->code, QStringLiteral("ja"));
        EXPECT_EQ(dialog->panelKey(), QStringLiteral("pfvTune:ja"));
        EXPECT_EQ(child<QToolButton>("pfvLangChip")->text(), QStringLiteral("→ ") + page->_tgt->nativeName);
        dialog->glossarySwitch()->click();
        EXPECT_FALSE(page->_glossary);
        if (!confirm) { EXPECT_TRUE(window->grab().save(screenshotFolder() + QStringLiteral("/pdf_format_tune.png"))); }
        // Cancel keeps what was chosen.
        dialog->cancelButton()->click();
        bool done = false;
        std::optional<bool> answer;
        QCoro::connect(std::move(task), page, [&](std::optional<bool> a) {
            answer = a;
            done = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kFvWait));
        // Cancel answers false, which is a value and not an empty optional.
        EXPECT_EQ(answer, std::optional<bool>(false));
        EXPECT_EQ(page->_tgt->code, QStringLiteral("ja"));
        // Puts the state back for the second round. With the glossary still off, the click on its
        // switch would turn it on and the check above would fail.
        page->_glossary = true;
        page->_tgt = &PdfFormatViewerPage::_findLang(QStringLiteral("ko"));
    }
}

TEST(FormatExportDialogs, RangeCurrentPageAndTheLayoutChips) {
    L10nService::instance().ensureLoaded();
    // Typed pages count from 1, the result from 0. Ends given the wrong way round are swapped ("9"
    // and "3" give 2 to 8), numbers beyond the document are held to it, and a field that is no
    // number means the first or the last page: "2" and "x" of 5 pages give 1 to 4.
    const struct {
        const char* first;
        const char* last;
        int pages;
        int from;
        int to;
    } ranges[] = {{"9", "3", 12, 2, 8}, {"0", "99", 12, 0, 11}, {"x", "", 12, 0, 11}, {" 4 ", "4", 12, 3, 3}, {"2", "x", 5, 1, 4}};
    for (const auto& r : ranges)
        EXPECT_EQ(PdfAsSeenExportDialog::range(QString::fromLatin1(r.first), QString::fromLatin1(r.last), r.pages),
                  std::pair(r.from, r.to))
            << r.first << "~" << r.last;

    // Twelve pages with page 5 as the current one, counted from 1. The dialog has to be shown,
    // since isVisible is false for every chip of a hidden window.
    PdfAsSeenExportDialog d(12, 5);
    d.show();
    EXPECT_EQ(d.firstField()->text(), QStringLiteral("1"));
    EXPECT_EQ(d.lastField()->text(), QStringLiteral("12"));
    d.chip(QStringLiteral("pfvExpCurPage"))->click();
    EXPECT_EQ(d.options().first, QStringLiteral("5"));
    EXPECT_EQ(d.options().last, QStringLiteral("5"));
    d.chip(QStringLiteral("pfvExpAllPages"))->click();
    EXPECT_EQ(d.options().last, QStringLiteral("12"));
    EXPECT_FALSE(d.chip(QStringLiteral("pfvExpStacked"))->isVisible());
    d.chip(QStringLiteral("pfvExpMulti"))->click();
    EXPECT_TRUE(d.chip(QStringLiteral("pfvExpStacked"))->isVisible());
    // Picks the other layout, then hides and shows the layout chips again. What was picked must
    // outlast the time they are hidden.
    d.chip(QStringLiteral("pfvExpSideBySide"))->click();
    d.chip(QStringLiteral("pfvExpMulti"))->click();
    EXPECT_FALSE(d.chip(QStringLiteral("pfvExpSideBySide"))->isVisible());
    d.chip(QStringLiteral("pfvExpMulti"))->click();
    EXPECT_FALSE(d.options().stacked) << "the layout choice stays as it was";
    d.chip(QStringLiteral("fmt_docx"))->click();
    EXPECT_EQ(d.options().format, QStringLiteral("docx"));

    PdfCompareExportDialog c;
    EXPECT_EQ(c.format(), NoteExportFormat::docx);
    // A copy of the settings as they start. The chips are clicked after it, each moving one
    // setting off its default, so a chip tied to the wrong setting would show in the second copy.
    const NoteExportLayout start = c.exportLayout();
    EXPECT_FALSE(start.stacked);
    EXPECT_EQ(start.border, NoteExportBorder::all);
    EXPECT_EQ(start.paper, NoteExportPaper::a4);
    EXPECT_EQ(start.orientation, NoteExportOrientation::portrait);
    EXPECT_EQ(start.margin, NoteExportMargin::normal);
    EXPECT_TRUE(start.showTitle);
    EXPECT_FALSE(start.pageNumbers);
    EXPECT_TRUE(start.labelColumn);
    EXPECT_FALSE(start.zebra);
    EXPECT_EQ(start.columns, 1);
    c.chip(QStringLiteral("cmp_rtf"))->click();
    c.chip(QStringLiteral("cmp_stacked"))->click();
    c.chip(QStringLiteral("cmp_border_rows"))->click();
    c.chip(QStringLiteral("cmp_letter"))->click();
    c.chip(QStringLiteral("cmp_landscape"))->click();
    c.chip(QStringLiteral("cmp_wide"))->click();
    c.chip(QStringLiteral("pfvExpZebra"))->click();
    // The title starts switched on, so this click turns it off.
    c.chip(QStringLiteral("pfvExpTitle"))->click();
    const NoteExportLayout changed = c.exportLayout();
    EXPECT_EQ(c.format(), NoteExportFormat::rtf);
    EXPECT_TRUE(changed.stacked);
    EXPECT_EQ(changed.border, NoteExportBorder::rowsOnly);
    EXPECT_EQ(changed.paper, NoteExportPaper::letter);
    EXPECT_EQ(changed.orientation, NoteExportOrientation::landscape);
    EXPECT_EQ(changed.margin, NoteExportMargin::wide);
    EXPECT_TRUE(changed.zebra);
    EXPECT_FALSE(changed.showTitle);
}

TEST_F(FormatViewerTest, RtfAndCompareExportsTakeTheRightTranslation) {
    // Answers the save dialog from fields the test sets, so no real one opens and blocks the run.
    FakeFileDialogs& dialogs = FakeFileDialogs::install();
    // One block in another language than the target, one in the target and one of tiny print: the
    // three cases in which an export must decide what to write.
    const Json map = fvMap({{fvTranslated(fvBlock(40, 40, 300, 40, 12, "Kept source"), "日本語の訳", "ja"),
                             fvTranslated(fvBlock(40, 100, 300, 40, 12, "Korean one"), "한국어 번역", "ko"),
                             fvBlock(40, 160, 300, 10, 5, "tiny")}});
    open(pdfWithMap(QStringLiteral("export.pdf"), 1, map));
    ASSERT_TRUE(loaded());
    // Set by hand, so that the result does not depend on which language the page adopts from a map
    // with one block of each.
    page->_tgt = &PdfFormatViewerPage::_findLang(QStringLiteral("ko"));

    // As seen, in RTF: the block translated into Japanese gives its source.
    dialogs.saveAnswer = home.path() + QStringLiteral("/out.rtf");
    auto run = page->_exportPdf();
    PdfAsSeenExportDialog* d = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (d = window->findChild<PdfAsSeenExportDialog*>()) != nullptr; }, kFvWait));
    EXPECT_TRUE(window->grab().save(screenshotFolder() + QStringLiteral("/pdf_format_export_as_seen.png")));
    d->chip(QStringLiteral("fmt_rtf"))->click();
    d->findChild<QPushButton*>(QStringLiteral("commonExport"))->click();
    bool done = false;
    QCoro::connect(std::move(run), page, [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kFvWait));
    QFile rtf(dialogs.saveAnswer);
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(rtf.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Kept source")));
    // RTF writes such letters as escapes, so the escaped form is searched for. The plain text
    // would never be found, and this check would then pass whatever was written.
    EXPECT_FALSE(text.contains(NotesExportService::_rtfEscape(QStringLiteral("日本語の訳"))));
    EXPECT_TRUE(text.contains(NotesExportService::_rtfEscape(QStringLiteral("한국어 번역"))));
    // The label gives page and block counted from 1, here the second block of page 1.
    EXPECT_TRUE(text.contains(NotesExportService::_rtfEscape(QStringLiteral("§1-2"))));
    EXPECT_FALSE(text.contains(QStringLiteral("tiny")));
    EXPECT_FALSE(page->_exporting);

    // The comparison takes every translation, whatever its language.
    const auto labelled = PdfFormatViewerPage::_labelledBlocks(*page->_map, 0, 0);
    // The range is given as first and last index. The tiny third block is skipped, so two labels
    // are left.
    ASSERT_EQ(labelled.size(), 2);
    EXPECT_EQ(labelled[1].label, QStringLiteral("§1-2"));
    dialogs.saveAnswer = home.path() + QStringLiteral("/compare.rtf");
    auto cmp = page->_compareExport();
    PdfCompareExportDialog* c = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (c = window->findChild<PdfCompareExportDialog*>()) != nullptr; }, kFvWait));
    EXPECT_TRUE(window->grab().save(screenshotFolder() + QStringLiteral("/pdf_format_export_compare.png")));
    c->chip(QStringLiteral("cmp_rtf"))->click();
    c->findChild<QPushButton*>(QStringLiteral("commonExport"))->click();
    done = false;
    QCoro::connect(std::move(cmp), page, [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kFvWait));
    QFile cf(dialogs.saveAnswer);
    ASSERT_TRUE(cf.open(QIODevice::ReadOnly));
    // Korean is the target, yet the Japanese translation is in the file, where the RTF export
    // above gave the source of that block.
    EXPECT_TRUE(QString::fromUtf8(cf.readAll()).contains(NotesExportService::_rtfEscape(QStringLiteral("日本語の訳"))));
}

TEST_F(FormatViewerTest, AsSeenExportsAskWhereToWriteOrSayWhyNot) {
    FakeFileDialogs& dialogs = FakeFileDialogs::install();
    // The user takes the name offered, in the folder offered.
    dialogs.onSave = [&](const QString& name) { return QDir(dialogs.saveStartFolder).filePath(name); };
    const QString path = pdfWithMap(QStringLiteral("seen.pdf"), 2,
                                    fvMap({{fvBlock(40, 40, 300, 40, 12, "Only source here")}, {fvBlock(40, 40, 300, 40, 12, "Page two")}}));
    open(path);
    ASSERT_TRUE(loaded());
    // Exports the first page in the given format and returns the message then on show, or an empty
    // text when there is none. After a cancelled run that can be the message of an earlier export.
    const auto exportAs = [&](const char* format, bool onImage) {
        auto run = page->_exportPdf();
        PdfAsSeenExportDialog* d = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (d = window->findChild<PdfAsSeenExportDialog*>()) && d->isVisible(); }, kFvWait));
        // The ASSERT macros return without a value and so cannot stand in a lambda that returns
        // text. The null pointer is therefore caught by hand.
        if (!d) return QString();
        d->chip(QStringLiteral("fmt_") + QString::fromLatin1(format))->click();
        if (onImage) d->chip(QStringLiteral("pfvExpOnImage"))->click();
        d->lastField()->setText(QStringLiteral("1"));
        d->findChild<QPushButton*>(QStringLiteral("commonExport"))->click();
        bool done = false;
        QCoro::connect(std::move(run), page, [&] { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kFvWait));
        EXPECT_FALSE(page->_exporting);
        auto* host = SnackBarHost::of(page);
        return host && host->current() ? host->current()->message() : QString();
    };
    const L10nService& l = L10nService::instance();
    // Over the page image with nothing translated: the reason, and no file.
    EXPECT_EQ(exportAs("pdf", true), l.tr(QStringLiteral("pfvExportNoTr")));
    EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/seen_fmt_en.pdf")));
    // The rows run in order: the second HTML export finds the first one's file in the folder, so
    // its offered name gets "(2)".
    const struct {
        const char* format;
        const char* file;
    } written[] = {{"html", "seen_fmt_en.html"}, {"docx", "seen_fmt_en.docx"}, {"pdf", "seen_fmt_en.pdf"}, {"html", "seen_fmt_en(2).html"}};
    for (const auto& w : written) {
        const int asked = dialogs.saveAsked;
        const QString out = home.path() + QLatin1Char('/') + QString::fromLatin1(w.file);
        EXPECT_EQ(exportAs(w.format, false), l.tr(QStringLiteral("pfvExportDone")) + QLatin1Char('\n') + out) << w.file;
        // One question for each export, so the name offered and the file written belong to the
        // same answer.
        EXPECT_EQ(dialogs.saveAsked, asked + 1) << w.file;
        EXPECT_EQ(dialogs.saveSuggested, QString::fromLatin1(w.file));
        EXPECT_EQ(QDir(dialogs.saveStartFolder), QDir(home.path()));
        EXPECT_TRUE(QFile::exists(out)) << w.file;
    }
    QFile html(home.path() + QStringLiteral("/seen_fmt_en.html"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QByteArray body = html.readAll();
    EXPECT_TRUE(body.contains("Only source here"));
    EXPECT_FALSE(body.contains("Page two")) << "the range ends at the first page";

    // Another place and a name without its extension: written there, with the extension.
    dialogs.onSave = nullptr;
    QDir(home.path()).mkdir(QStringLiteral("elsewhere"));
    dialogs.saveAnswer = home.path() + QStringLiteral("/elsewhere/mine");
    EXPECT_EQ(exportAs("docx", false), l.tr(QStringLiteral("pfvExportDone")) + QLatin1Char('\n') + dialogs.saveAnswer + ".docx");
    EXPECT_TRUE(QFile::exists(dialogs.saveAnswer + ".docx"));

    // Cancelled: nothing written, nothing said, the page as it was.
    const QStringList before = QDir(home.path()).entryList(QDir::Files);
    // An empty answer stands for a cancelled dialog.
    dialogs.saveAnswer.clear();
    for (const char* format : {"pdf", "docx", "html"}) {
        // The same bar, or still none, must be there after the run; a new message would be another
        // object. The QPointer turns null if the bar is deleted in the meantime, so no dangling
        // address is compared.
        const QPointer<TimedSnackBar> shown = SnackBarHost::of(page)->current();
        exportAs(format, false);
        EXPECT_EQ(SnackBarHost::of(page)->current(), shown.data()) << format;
    }
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), before);
}

TEST_F(FormatViewerTest, ACompareExportOfOnlySkippedBlocksDoesNothing) {
    // Neither text has two letters, so no block is left to compare. The coroutine must end by
    // itself: had it opened a dialog, it would wait for an answer and done would stay false.
    open(pdfWithMap(QStringLiteral("skipped.pdf"), 1, fvMap({{fvBlock(40, 40, 300, 40, 12, "1."), fvBlock(40, 90, 300, 40, 12, "x")}})));
    ASSERT_TRUE(loaded());
    bool done = false;
    QCoro::connect(page->_compareExport(), page, [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kFvWait));
    EXPECT_FALSE(window->findChild<PdfCompareExportDialog*>());
}

TEST_F(FormatViewerTest, LeavingAPageWhileItIsDrawnEndsItsRender) {
    // Shared and atomic, because a render on a pool thread may call the observer, even after the
    // test body has ended. -1 means that no page has begun.
    const auto started = std::make_shared<std::atomic<int>>(-1);
    // The observer is called with no image when a render begins. Only that call is stored, as the
    // index of the page begun.
    PdfDocument::setRenderObserverForTests([started](int index, const QImage* result) {
        if (!result) started->store(index);
    });
    // Holds a null pointer, but its deleter still runs at the end of the scope, also when an
    // ASSERT leaves early. The observer is shared by all documents and would otherwise reach into
    // later tests.
    const std::shared_ptr<void> unhook(nullptr, [](void*) { PdfDocument::setRenderObserverForTests({}); });
    FixturePdf pdf;
    pdf.pages << fixtureSlowPage(400, 500) << FixturePage{400, 500, fixtureTextLine(40, 440, "Second")};
    const QString path = home.path() + QStringLiteral("/slow.pdf");
    ASSERT_TRUE(pdf.write(path));
    open(path);
    // Waits until the slow page is really being drawn. Left any sooner, only a render still in the
    // queue would be dropped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started->load() == 0; }, kFvWait));
    QList<int> drawn;
    QObject::connect(page, &PdfFormatViewerPage::rendered, page, [&](int p) { drawn << p; });
    // The first page takes minutes to draw whole; the second comes as soon as it is left.
    page->_go(1);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(page->_imagePage, 1);
    // The abandoned page reports nothing: only index 1 is announced.
    EXPECT_EQ(drawn, QList<int>{1});
    EXPECT_EQ(page->_pageImage.size(), QSize(800, 1000));
}

TEST_F(FormatViewerTest, APageLeftAndComeBackToWhileDrawnIsDrawnAgain) {
    open(pdfWithMap(QStringLiteral("back.pdf"), 3, std::nullopt));
    ASSERT_TRUE(loaded());
    ASSERT_EQ(page->_imagePage, 0);
    {
        // Page 2's render waits for the pool while the user goes on to page 3 and back.
        HeldPool held;
        // The page goes to index 1, 2 and back to 1. The waiting render was begun for index 1 but
        // went out of date on leaving; if the return counted on it, no image might come and loaded
        // would run out of time.
        page->_go(1);
        page->_go(1);
        page->_go(-1);
        EXPECT_EQ(page->_page, 1);
    }
    ASSERT_TRUE(loaded());
    EXPECT_EQ(page->_imagePage, 1);
}

TEST_F(FormatViewerTest, AHugePageIsDrawnUnderThePixelCap) {
    OutlinePdf pdf;
    pdf.pages = 1;
    // A square page, so that cutting down only one side would show in the ratio at the end.
    pdf.width = 14000;
    pdf.height = 14000;
    const QString path = home.path() + QStringLiteral("/huge.pdf");
    ASSERT_TRUE(pdf.write(path));
    open(path);
    ASSERT_TRUE(loaded());
    const qint64 pixels = qint64(page->_pageImage.width()) * page->_pageImage.height();
    EXPECT_GT(pixels, 0);
    // Uncapped, 2 px/pt would be 784 megapixels; the cap allows the sides' rounding up to whole pixels.
    EXPECT_LE(pixels, qint64(PdfDocument::kMaxRenderPixels) + page->_pageImage.width() + page->_pageImage.height());
    EXPECT_NEAR(double(page->_pageImage.width()) / page->_pageImage.height(), 1.0, 0.01) << "scaled down whole";
}

TEST_F(FormatViewerTest, ClosingWhileTheMapIsBuiltLeavesNothingBehind) {
    OutlinePdf pdf;
    // Enough pages that the build is likely still running when Escape arrives. A build that is
    // already done passes as well.
    pdf.pages = 40;
    const QString path = home.path() + QStringLiteral("/closing.pdf");
    ASSERT_TRUE(pdf.write(path));
    open(path);
    // Turns null when the page is deleted, which is how the test sees that it is gone. The plain
    // page pointer must not be used from here on.
    QPointer<PdfFormatViewerPage> gone(page);
    QTest::keyClick(page, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone);
    // Whatever the build does without its page (stop or finish), it reaches no page and leaves
    // either no map or a whole one, and no half-written copy.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(kFvWait));
    bool settled = false;
    // The window is the context object here, as the page no longer exists.
    QCoro::connect(PdfLayoutMapService::instance().settled(), window.get(), [&] { settled = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled; }, kFvWait));
    // Hidden files are listed too, so that a half-written copy under a dotted name would not be
    // missed.
    QStringList left = QDir(home.path()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral("closing.pdf"));
    // removeAll returns how many names it took out, so a map is only loaded, and must then be
    // whole, if there is one.
    if (left.removeAll(QStringLiteral("closing.pdf.layout.json"))) { EXPECT_TRUE(PdfLayoutMapService::loadMap(path)); }
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

TEST_F(FormatViewerTest, AMapThatDoesNotLoadIsKeptAsideAndTheUserIsTold) {
    OutlinePdf pdf;
    pdf.pages = 2;
    const QString path = home.path() + QStringLiteral("/aside.pdf");
    ASSERT_TRUE(pdf.write(path));
    // The JSON breaks off inside a translation, so it cannot be parsed, yet it holds text that
    // would be lost if a new map simply replaced it.
    const QByteArray torn = R"({"v":7,"src":"aside.pdf","pages":[{"w":400,"h":500,"blocks":[{"t":"paid","tr":"유료 번)";
    {
        // The block closes the file, so the torn map is on disk before the page looks for it.
        QFile f(PdfLayoutMapService::mapPathFor(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(torn);
    }
    open(path);
    ASSERT_TRUE(loaded());
    QFile bad(PdfLayoutMapService::mapPathFor(path) + QStringLiteral(".bad"));
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), torn) << "the old file is kept as it was";
    auto* host = SnackBarHost::of(page);
    ASSERT_TRUE(host && host->current());
    EXPECT_EQ(host->current()->message(), L10nService::instance().t(QStringLiteral("pfvMapSetAside"),
                                                                    {{QStringLiteral("name"), QStringLiteral("aside.pdf.layout.json.bad")}}));
    // A map is there after all, as the page goes on with a fresh one once the torn file is out of
    // the way.
    EXPECT_TRUE(page->_map);
}

TEST_F(FormatViewerTest, ABrokenFileShowsItsErrorInPlaceOfThePanes) {
    const QString path = home.path() + QStringLiteral("/broken.pdf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A header with no objects behind it, so the file looks like a PDF at its start but cannot be
    // opened.
    f.write("%PDF-1.4 nothing else");
    f.close();
    open(path);
    // Waits for the loading alone: no image ever comes for this file, and loaded would wait in
    // vain.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->_loading; }, kFvWait));
    EXPECT_FALSE(page->_map);
    EXPECT_EQ(page->body()->objectName(), QStringLiteral("pdfFormatError"));
    EXPECT_EQ(page->_status, L10nService::instance().t(QStringLiteral("pdfViewerDamaged"), {{QStringLiteral("name"), QStringLiteral("Guide")}}));
    // A file that fails to open must not leave a map beside it.
    EXPECT_FALSE(QFile::exists(PdfLayoutMapService::mapPathFor(path)));
    QTest::keyClick(page, Qt::Key_Escape);
    // Escape still works with the error in place of the panes and leads back to the home page,
    // where the depth is 0.
    EXPECT_EQ(nav->depth(), 0);
}

TEST_F(FormatViewerTest, ShotsOfTheBuildAndTheTranslatedRefusedAndSourceViews) {
    // No map yet: the build reports its pages while it runs.
    OutlinePdf pdf;
    pdf.pages = 6;
    const QString path = home.path() + QStringLiteral("/build.pdf");
    ASSERT_TRUE(pdf.write(path));
    bool shot = false;
    // Watched from the start: a quick build may report every page while the page is pushed.
    open(path, QSize(1300, 760), [&](PdfFormatViewerPage* building) {
        QObject::connect(building, &PdfFormatViewerPage::rebuilt, building, [&, building] {
            // Takes the first rebuild that has a status while still loading. A save that fails
            // leaves shot false, so the next rebuild tries again.
            if (!shot && building->_loading && !building->_status.isEmpty()) {
                shot = window->grab().save(screenshotFolder() + QStringLiteral("/pdf_format_building.png"));
            }
        });
    });
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(QFile::exists(PdfLayoutMapService::mapPathFor(path)));

    Json refused = fvTranslated(fvBlock(40, 150, 320, 40, 12, "A passage the AI declined."), "(No translation)", "ko");
    // The flag that turns a translation into a refusal; the text itself stays on show.
    refused["trErr"] = 1;
    Json indented = fvTranslated(fvBlock(40, 220, 320, 60, 12, "An indented paragraph of source text."), "들여 쓴 문단의 번역입니다.", "ko");
    // At size 12 one blank stands for 3.6, so 18 gives 5 blanks before the paragraph.
    indented["ind"] = 18.0;
    const Json map = fvMap({{fvTranslated(fvBlock(40, 40, 320, 30, 18, "Chapter One"), "제1장", "ko"),
                             fvTranslated(fvBlock(40, 90, 320, 40, 12, "The first paragraph of the page."), "페이지의 첫 문단입니다.", "ko"),
                             refused, indented, fvBlock(40, 300, 320, 40, 12, "Not yet translated.")}});
    // Opens a second page in the same test: open first removes the window of the build, and the
    // watcher goes with its page.
    open(pdfWithMap(QStringLiteral("shots.pdf"), 1, map));
    ASSERT_TRUE(loaded());
    // The UI is English, but all four translations in the map are Korean, and the page shows them
    // under that target.
    EXPECT_EQ(page->_tgt->code, QStringLiteral("ko"));
    EXPECT_TRUE(window->grab().save(screenshotFolder() + QStringLiteral("/pdf_format_translated.png")));
    page->_showOriginal = true;
    // Setting the field draws nothing by itself, so the page is rebuilt by hand before the
    // picture.
    page->_rebuild();
    EXPECT_TRUE(window->grab().save(screenshotFolder() + QStringLiteral("/pdf_format_source.png")));
    EXPECT_TRUE(shot) << "the build showed its progress";
}
