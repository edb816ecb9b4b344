/*
 * Drives the PDF page in a shown window against files written on the spot, and checks page
 * tracking, seeking, errors, links, layout, passwords and the bars. open() builds a page and waits
 * until the document has opened or failed and the layout is ready; later steps also wait, because
 * rendering and link reading run in the background. Clicks start as viewport positions, are mapped
 * into the window and sent as mouse events, so they take the page's own path to a link. Callbacks
 * record where a link leads, in place of the outer opener. Calling open() again replaces the
 * fixture's page, which lets one test loop over several files.
 */
#include "pdf/pdf_fixture.h"
#include "services/pdf/pdf_document.h"
#include "services/settings/l10n_service.h"
#include "support/temp_home.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/pdf/mobile_pdf_page.h"
#include "ui/pdf/pdf_page_view.h"
#include "ui/reader/wqm_reader_chrome.h"

#include <QDir>
#include <cstdlib>
#include <iterator>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <memory>
#include <QWidget>
#include "support/qtry.h"

using namespace zelvora;

namespace {

// Any two of these differ by at least 160 in some channel, so a sampled pixel tells which page it
// belongs to. Longer files repeat the cycle: page 4 is red again.
const QColor kPageColours[] = {QColor(220, 40, 40), QColor(40, 160, 60), QColor(40, 80, 220)};

// A PDF of `pages` A5 pages, each filled with its own colour and numbered; the first page can
// carry one web link.
QString writePdf(const QString& name, int pages, const QString& link = {}) {
    const QString path = test::TempHome::current()->path() + QLatin1Char('/') + name;
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A5));
    // At 72 dots per inch one painter unit is one PDF point, so the font sizes and offsets below
    // are points.
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        // The writer begins with a page already open; asking for one at i = 0 would put an empty
        // page in front.
        if (i > 0) writer.newPage();
        const QRect area = painter.viewport();
        painter.fillRect(area, kPageColours[i % 3]);
        QFont f = painter.font();
        f.setPixelSize(48);
        painter.setFont(f);
        painter.setPen(Qt::white);
        painter.drawText(area, Qt::AlignCenter, QString::number(i + 1));
        if (i == 0 && !link.isEmpty()) {
            // The link goes through a QTextDocument because its HTML anchor ends up as a clickable
            // area in the PDF; plain drawText() would leave only the words.
            QTextDocument text;
            text.setDefaultFont(QFont(QString(), 24));
            text.setHtml(QStringLiteral("<a href=\"%1\">open the link</a>").arg(link));
            // Without save() and restore() the offset of 40 would also shift the fill and the
            // number of the pages that follow.
            painter.save();
            painter.translate(40, 40);
            text.drawContents(&painter);
            painter.restore();
        }
    }
    // Ending the painter completes the document, so the caller can open the path at once.
    painter.end();
    return path;
}

class PdfPage : public ::testing::Test {
  protected:
    // A fatal assertion in here leaves this helper, not the calling test, which goes on with its
    // own checks.
    void open(const QString& path, MobilePdfPage::LinkCallback onLink = {}) {
        page = std::make_unique<MobilePdfPage>(path, QStringLiteral("Guide"), std::move(onLink));
        page->resize(420, 640);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        // The document opens on the view's worker.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->failed() || page->pageCount() > 0; }, 15000));
        // The view lays the pages out once it has its size: the pages below scroll into reach.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // A single page may fit without scrolling and a failed file counts 0 pages, so both
            // pass on the width alone. With more pages, a scroll range above 0 shows that the
            // layout has been done.
            return page->view()->viewport()->width() > 0 &&
                   (page->pageCount() <= 1 || page->view()->verticalScrollBar()->maximum() > 0);
        }, 15000));
    }
    QWindow* window() const { return page->windowHandle(); }
    // The view renders in the background: true once every page in sight shows its own colour.
    bool pagesPainted(const QImage& shot) const {
        // Counts the pages really compared: a shot with no page in sight gives false, and the
        // caller goes on waiting instead of passing on nothing.
        int seen = 0;
        for (int p = 0; p < page->pageCount() && p < int(std::size(kPageColours)); ++p) {
            const QRect rect = page->pageRect(p).intersected(shot.rect());
            // A strip this thin may show no more than the white margin round the colour.
            if (rect.height() < 20) continue;
            // A quarter of the way down keeps clear of the white number in the middle: a page in
            // full sight from y = 0 to 400 is sampled near y = 100.
            const QColor inside = shot.pixelColor(rect.center().x(), rect.top() + rect.height() / 4);
            const QColor& want = kPageColours[p];
            // The tolerance of 12 per channel absorbs small rendering differences and is far below
            // the distance between two page colours.
            if (std::abs(inside.red() - want.red()) > 12 || std::abs(inside.green() - want.green()) > 12 ||
                std::abs(inside.blue() - want.blue()) > 12)
                return false;
            ++seen;
        }
        return seen > 0;
    }
    // Mouse events are sent to the top-level window, whereas pageRect() and the link spots are in
    // viewport coordinates.
    QPoint inWindow(QPoint viewportPos) const {
        return page->view()->viewport()->mapTo(page.get(), viewportPos);
    }
    void click(QPoint viewportPos) {
        QTest::mousePress(window(), Qt::LeftButton, {}, inWindow(viewportPos));
        QTest::mouseRelease(window(), Qt::LeftButton, {}, inWindow(viewportPos));
    }
    // A link area placed on page 0 that the page finds at a known spot of the viewport.
    QPoint placeFakeLink(const PdfLinkTarget& target) {
        // The source is called on the view's worker, possibly after this helper has returned, so
        // it holds its own copy of the target. Page 0 alone gets an area.
        page->setLinkSource([target](const PdfDocument&, int p) {
            QList<PdfLinkArea> areas;
            if (p == 0) areas.append({QRectF(100, 100, 80, 30), target});
            return areas;
        });
        const QRect rect = page->pageRect(0);
        const qreal scale = rect.width() / page->view()->pages().at(0).width();
        // (140, 115) is the centre of the area: 100 + 80 / 2 and 100 + 30 / 2 in page units. If a
        // page 400 units wide is shown 800 pixels wide, the scale is 2 and the spot lies (280,
        // 230) from the page's top left corner.
        return rect.topLeft() + (QPointF(140, 115) * scale).toPoint();
    }
    // The links of a page in sight are read on the view's worker.
    void waitForLinks(int p) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->linksRead(p); }, 15000)) << p;
    }

    std::unique_ptr<MobilePdfPage> page;
};

TEST_F(PdfPage, opensDocumentsAndShowsTheirPageCount) {
    struct Case {
        int pages;
        QString label;
    };
    for (const Case& c : {Case{1, "1 / 1"}, Case{3, "1 / 3"}}) {
        SCOPED_TRACE(c.pages);
        open(writePdf(QStringLiteral("doc%1.pdf").arg(c.pages), c.pages));
        EXPECT_FALSE(page->failed());
        EXPECT_EQ(page->pageCount(), c.pages);
        // currentPage() and goToPage() count from 1, while pageRect(), the link source and link
        // targets count from 0.
        EXPECT_EQ(page->currentPage(), 1);
        EXPECT_EQ(page->badge()->text(), c.label);
        EXPECT_TRUE(page->badge()->isVisible());
        EXPECT_EQ(page->scaffold()->progressBar()->labelText(), c.label);
        EXPECT_FALSE(page->errorView()->isVisible());
        EXPECT_DOUBLE_EQ(page->chrome()->progress(), 0.0);
    }
}

TEST_F(PdfPage, goingToAPageMovesBadgeAndProgress) {
    open(writePdf(QStringLiteral("three.pdf"), 3));
    QList<int> reported;
    // Connected after open(), so the list holds just the moves made by this test.
    QObject::connect(page.get(), &MobilePdfPage::pageChanged, [&](int p) { reported.append(p); });

    page->goToPage(3);
    EXPECT_EQ(page->currentPage(), 3);
    EXPECT_EQ(page->badge()->text(), "3 / 3");
    EXPECT_EQ(page->scaffold()->progressBar()->labelText(), "3 / 3");
    // The values match (page - 1) / (count - 1): page 3 of 3 gives 2 / 2, page 2 gives 1 / 2.
    EXPECT_DOUBLE_EQ(page->chrome()->progress(), 1.0);

    page->goToPage(2);
    EXPECT_DOUBLE_EQ(page->chrome()->progress(), 0.5);
    // The view scrolled to the page: its top sits at the viewport's top.
    EXPECT_LE(std::abs(page->pageRect(1).top()), MobilePdfPage::kPageMargin);

    page->goToPage(99);
    EXPECT_EQ(page->currentPage(), 3);
    page->goToPage(-4);
    EXPECT_EQ(page->currentPage(), 1);
    // One signal for each move, carrying the page reached and not the number asked for: 99 is
    // reported as 3 and -4 as 1.
    EXPECT_EQ(reported, (QList<int>{3, 2, 3, 1}));
}

TEST_F(PdfPage, seekingGoesToTheNearestPage) {
    struct Case {
        int pages;
        double at;
        int expected;
    };
    // The expected pages match 1 + at * (pages - 1) with the product rounded, halves upwards. Ten
    // pages at 0.5 give 4.5, so 5 and page 6; three pages at 0.24 give 0.48 and stay on page 1,
    // while 0.25 gives 0.5 and reaches page 2.
    const Case cases[] = {{10, 0.5, 6}, {10, 0.0, 1}, {10, 1.0, 10}, {3, 0.24, 1},
                          {3, 0.25, 2}, {3, 0.76, 3}, {1, 0.9, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 pages at %2").arg(c.pages).arg(c.at).toStdString());
        open(writePdf(QStringLiteral("seek%1.pdf").arg(c.pages), c.pages));
        if (c.expected != 1) page->goToPage(1); // a fresh start for each row
        ASSERT_TRUE(page->chrome()->onSeek());
        // The first brackets fetch the handler the page installed, the second call it with a
        // position from 0 to 1.
        page->chrome()->onSeek()(c.at);
        EXPECT_EQ(page->currentPage(), c.expected);
    }
}

TEST_F(PdfPage, onePageNeverMovesTheProgress) {
    open(writePdf(QStringLiteral("one.pdf"), 1));
    // With one page the number of steps, count - 1, is 0. Progress has to stay 0.0 and must not
    // come out of a division by that zero.
    page->chrome()->onSeek()(0.8);
    page->goToPage(1);
    EXPECT_EQ(page->currentPage(), 1);
    EXPECT_EQ(page->scaffold()->progressBar()->labelText(), "1 / 1");
    EXPECT_DOUBLE_EQ(page->chrome()->progress(), 0.0);
}

TEST_F(PdfPage, unreadableFilesShowTheErrorInThePage) {
    const QString corrupt = test::TempHome::current()->path() + "/corrupt.pdf";
    {
        // The block closes the file, so its bytes are on disk before the page opens it.
        QFile f(corrupt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The header is that of a PDF, so looking at the first bytes alone would accept the file;
        // the failure has to come from reading its structure.
        f.write("%PDF-1.4\n1 0 obj << /Type /Catalog >> garbage\n");
    }
    const QString truncated = test::TempHome::current()->path() + "/truncated.pdf";
    {
        QFile whole(writePdf(QStringLiteral("whole.pdf"), 3));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        QFile f(truncated);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first third keeps the header but loses the end of the file, where a PDF has the
        // trailer and the pointer to its cross-reference table.
        f.write(whole.read(whole.size() / 3));
    }
    const QString folder = test::TempHome::current()->path();
    const QString expected = L10nService::instance().tr(QStringLiteral("pdfLoadError"));
    // Broken content, a cut file, no file and a folder in place of a file must all lead to the
    // same message and the same empty state.
    for (const QString& path : {corrupt, truncated, folder + "/missing.pdf", folder}) {
        SCOPED_TRACE(path.toStdString());
        open(path);
        EXPECT_TRUE(page->failed());
        EXPECT_TRUE(page->errorView()->isVisible());
        EXPECT_FALSE(page->view()->isVisible());
        EXPECT_EQ(page->errorText(), expected);
        EXPECT_FALSE(page->badge()->isVisible());
        EXPECT_EQ(page->pageCount(), 0);
        EXPECT_EQ(page->scaffold()->progressBar()->labelText(), "");
        // Nothing to go to, and nothing breaks when asked.
        page->goToPage(2);
        page->chrome()->onSeek()(0.5);
        EXPECT_FALSE(page->linkAt(QPoint(50, 50)).has_value());
    }
}

TEST_F(PdfPage, thePageRectIsWhereTheViewPaintsThePage) {
    open(writePdf(QStringLiteral("paint.pdf"), 3));
    page->goToPage(2);
    // The view renders pages in the background and paints them once they are ready; the file
    // leaves a white margin round each coloured page, so the test looks at the middle.
    QImage shot;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        shot = page->view()->viewport()->grab().toImage();
        return pagesPainted(shot);
    }, 15000)) << "the pages in sight never showed their colours";
    // pagesPainted() has already accepted this shot; the samples are compared once more so that a
    // failure names the page and the channel.
    for (int p : {0, 1, 2}) {
        const QRect rect = page->pageRect(p).intersected(shot.rect());
        if (rect.height() < 20) continue; // scrolled out of sight
        SCOPED_TRACE(p);
        const QColor inside = shot.pixelColor(rect.center().x(), rect.top() + rect.height() / 4);
        EXPECT_NEAR(inside.red(), kPageColours[p].red(), 12);
        EXPECT_NEAR(inside.green(), kPageColours[p].green(), 12);
        EXPECT_NEAR(inside.blue(), kPageColours[p].blue(), 12);
    }
    const QRect second = page->pageRect(1);
    // The check below samples two pixels left of the page, where the background must show; this
    // makes sure such a point lies inside the shot.
    ASSERT_GT(second.left(), 2);
    EXPECT_EQ(shot.pixelColor(second.left() - 2, second.center().y()), MobilePdfPage::background());
}

// Stands in for the opener and the asker of the shared ExternalLinkOpener as long as it lives, and
// keeps what each was given. Both callbacks hold this, so the destructor must clear them; a later
// link would otherwise write into a dead object.
struct OpenerRecorder {
    OpenerRecorder() {
        ExternalLinkOpener::instance().setOpener([this](const QUrl& url) {
            opened.append(url.toString());
            return true;
        });
        ExternalLinkOpener::instance().setAsker(
            [this](QWidget*, const QString& link) { asked.append(link); });
    }
    ~OpenerRecorder() {
        ExternalLinkOpener::instance().setOpener({});
        ExternalLinkOpener::instance().setAsker({});
    }
    QStringList opened;
    QStringList asked;
};

TEST_F(PdfPage, aWebLinkInTheFileOpensThroughTheOuterOpener) {
    OpenerRecorder recorder;
    open(writePdf(QStringLiteral("link.pdf"), 2, QStringLiteral("https://example.org/guide")));
    // The file is opened a second time beside the page to learn where the link lies, since text
    // layout decides that and the test cannot know it beforehand.
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(page->path());
    ASSERT_TRUE(document);
    const QList<PdfLinkArea> areas = document->links(0);
    ASSERT_EQ(areas.size(), 1);
    EXPECT_EQ(areas[0].target.url, QUrl("https://example.org/guide"));
    EXPECT_TRUE(document->links(1).isEmpty());

    const QRect rect = page->pageRect(0);
    const qreal scale = rect.width() / page->view()->pages().at(0).width();
    const QPoint onLink = rect.topLeft() + (areas[0].rect.center() * scale).toPoint();
    click(onLink);
    // The click may come before the page's links have been read, so the result is waited for and
    // not checked at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.opened.isEmpty(); }, 15000));
    EXPECT_EQ(recorder.opened, QStringList{"https://example.org/guide"});
    EXPECT_EQ(page->linkAt(onLink)->url, QUrl("https://example.org/guide"));
    // A press that drags across the link is a scroll, not a tap.
    QTest::mousePress(window(), Qt::LeftButton, {}, inWindow(onLink));
    QTest::mouseMove(window(), inWindow(onLink + QPoint(0, 40)));
    QTest::mouseRelease(window(), Qt::LeftButton, {}, inWindow(onLink + QPoint(0, 40)));
    // Next to the link, nothing happens.
    click(rect.topLeft() + QPoint(rect.width() - 10, rect.height() - 10));
    // Still one opening: neither the drag nor the click in the bottom right corner added another.
    EXPECT_EQ(recorder.opened.size(), 1);
    EXPECT_TRUE(recorder.asked.isEmpty());
}

TEST_F(PdfPage, aLinkThatIsNoWebLinkIsNeverOpened) {
    OpenerRecorder recorder;
    open(writePdf(QStringLiteral("plain.pdf"), 1));
    PdfLinkTarget target;
    // Not a web address, so the page passes its text to the asker and leaves the opener alone.
    // Waiting for the asker first gives the empty opened list its meaning: the click has been
    // handled by then.
    target.url = QUrl("file:///bin/sh");
    click(placeFakeLink(target));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.asked.isEmpty(); }, 15000));
    EXPECT_TRUE(recorder.opened.isEmpty());
    EXPECT_EQ(recorder.asked, QStringList{"file:///bin/sh"});
}

TEST_F(PdfPage, aLinkCallbackTakesEveryUri) {
    OpenerRecorder recorder;
    QList<QUrl> handed;
    // A page given a callback hands it the URL unchanged, here with a scheme of its own, and
    // neither the opener nor the asker hears of it.
    open(writePdf(QStringLiteral("guide.pdf"), 1), [&](const QUrl& uri) { handed.append(uri); });
    PdfLinkTarget target;
    target.url = QUrl("qrv://folder/node-1");
    click(placeFakeLink(target));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handed.isEmpty(); }, 15000));
    EXPECT_EQ(handed, QList<QUrl>{QUrl("qrv://folder/node-1")});
    EXPECT_TRUE(recorder.opened.isEmpty());
    EXPECT_TRUE(recorder.asked.isEmpty());
}

TEST_F(PdfPage, aLinkToAPageGoesThere) {
    OpenerRecorder recorder;
    QList<QUrl> handed;
    open(writePdf(QStringLiteral("inner.pdf"), 3), [&](const QUrl& uri) { handed.append(uri); });
    PdfLinkTarget target;
    // Target pages count from 0, so 2 is the third and last page and progress ends at 1.0. Such a
    // link stays inside the page: the URL callback is not called for it.
    target.page = 2;
    click(placeFakeLink(target));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->currentPage() == 3; }, 15000));
    EXPECT_EQ(page->currentPage(), 3);
    EXPECT_DOUBLE_EQ(page->chrome()->progress(), 1.0);
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_TRUE(recorder.opened.isEmpty());
}

TEST_F(PdfPage, aTapBeforeThePagesLinksAreReadIsFollowedWhenTheyCome) {
    OpenerRecorder recorder;
    QList<QUrl> handed;
    open(writePdf(QStringLiteral("slow.pdf"), 1), [&](const QUrl& uri) { handed.append(uri); });
    // The page's links are read on the view's worker; here that read waits until the test lets it go.
    auto gate = std::make_shared<QSemaphore>();
    // Opens the gate on every way out of the test, a failed assertion included. It is destroyed
    // before the fixture's page, so the worker is not left blocked in acquire() while the page is
    // torn down. The semaphore is shared because the link source on the worker holds it too.
    struct Release {
        std::shared_ptr<QSemaphore> gate;
        ~Release() { gate->release(100); }
    } release{gate};
    PdfLinkTarget target;
    target.url = QUrl("qrv://folder/node-2");
    page->setLinkSource([gate, target](const PdfDocument&, int p) {
        // The semaphore starts with no permits, so the worker stops here until the test releases
        // some.
        gate->acquire();
        QList<PdfLinkArea> areas;
        if (p == 0) areas.append({QRectF(100, 100, 80, 30), target});
        return areas;
    });
    const QRect rect = page->pageRect(0);
    const qreal scale = rect.width() / page->view()->pages().at(0).width();
    const QPoint onLink = rect.topLeft() + (QPointF(140, 115) * scale).toPoint();
    click(onLink);
    // The click has been delivered, yet no link is known at that spot and nothing is handed over:
    // the page has to remember the tap.
    EXPECT_FALSE(page->linksRead(0));
    EXPECT_FALSE(page->linkAt(onLink).has_value());
    EXPECT_TRUE(handed.isEmpty());
    // Many permits instead of one, so a repeated read of the links does not block again.
    gate->release(100);
    // No second click is sent; the URL can only come from the tap kept earlier.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handed.isEmpty(); }, 15000));
    EXPECT_EQ(handed, QList<QUrl>{QUrl("qrv://folder/node-2")});
    EXPECT_TRUE(page->linkAt(onLink).has_value());
}

TEST_F(PdfPage, thePagesFillTheWidthAtEverySize) {
    open(writePdf(QStringLiteral("wide.pdf"), 3));
    for (const QSize size : {QSize(420, 640), QSize(700, 640), QSize(300, 500)}) {
        SCOPED_TRACE(size.width());
        page->resize(size);
        // The viewport must become as wide as the page widget itself, so a scroll bar that takes
        // up width would let this wait run out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->view()->viewport()->width() == size.width(); }, 15000));
        const QRect first = page->pageRect(0);
        const double zoom = page->view()->zoom();
        // The margin is in page units and scales with the zoom. With a margin of 8 and a zoom of
        // 1.5, for example, 2 * 8 * 1.5 = 24 pixels go to the margins and a 420 pixel view leaves
        // 396 for the page. The tolerance of 2 covers rounding.
        EXPECT_NEAR(first.width() + 2 * MobilePdfPage::kPageMargin * zoom, size.width(), 2);
        EXPECT_NEAR(first.left(), MobilePdfPage::kPageMargin * zoom, 2);
    }
}

TEST_F(PdfPage, aLockedFileAsksForItsPasswordThreeTimesAtMost) {
    pdftest::FixturePdf pdf;
    pdf.pages << pdftest::FixturePage{200, 300, pdftest::fixtureTextLine(10, 100, "Locked text")};
    pdf.encrypt = true;
    pdf.userPassword = "secret";
    const QString path = test::TempHome::current()->path() + "/locked.pdf";
    ASSERT_TRUE(pdf.write(path));
    struct Case {
        QList<std::optional<QString>> answers;
        bool opens;
        QList<bool> retries;
    };
    // Answers are given in turn, and retries lists what the asker should be told each time: false
    // at first, true after a wrong password. "Secret" shows that case matters, and nullopt is a
    // cancel that ends the questions. In the last row the right password stands fourth and is
    // never asked for.
    const Case cases[] = {
        {{QStringLiteral("secret")}, true, {false}},
        {{QStringLiteral("Secret"), QStringLiteral("secret")}, true, {false, true}},
        {{std::nullopt}, false, {false}},
        {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("secret")}, false, {false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.retries.size());
        QList<bool> asked;
        MobilePdfPage::setPasswordAsker([&](QWidget*, bool retry) {
            // The number of questions so far is the index of the next answer, so it must be read
            // before the append. Past the end, value() gives nullopt, which counts as a cancel.
            const std::optional<QString> answer = c.answers.value(asked.size());
            asked.append(retry);
            return answer;
        });
        open(path);
        // The asker is static and refers to locals of this row, so it is cleared before they go
        // away.
        MobilePdfPage::setPasswordAsker({});
        EXPECT_EQ(asked, c.retries);
        EXPECT_EQ(page->failed(), !c.opens);
        EXPECT_EQ(page->pageCount(), c.opens ? 1 : 0);
        EXPECT_EQ(page->errorView()->isVisible(), !c.opens);
        EXPECT_EQ(page->view()->isVisible(), c.opens);
    }
}

TEST_F(PdfPage, aTapOnThePageWakesTheBars) {
    open(writePdf(QStringLiteral("tap.pdf"), 2));
    page->scaffold()->setHideDelay(std::chrono::milliseconds(60));
    // The bars have to be hidden first, or the click below would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!page->chrome()->visible(), 1000);
    click(QPoint(100, 200));
    EXPECT_TRUE(page->chrome()->visible());
}

TEST_F(PdfPage, screenshotWithTheBarsShown) {
    open(writePdf(QStringLiteral("shot.pdf"), 3, QStringLiteral("https://example.org/guide")));
    page->goToPage(2);
    page->scaffold()->chrome()->wake();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pagesPainted(page->view()->viewport()->grab().toImage()); }, 15000));
    // Waiting for the colours may outlast the time the bars stay up, so their state is checked
    // again just before the picture is taken.
    ASSERT_TRUE(page->chrome()->visible());
    const QString folder = test::screenshotFolder();
    // Saving an image does not create missing folders.
    QDir().mkpath(folder);
    ASSERT_TRUE(page->grab().save(folder + QStringLiteral("/pdf_page.png")));
}

} // namespace
