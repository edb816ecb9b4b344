/*
 * Drives the floating PDF window as a user would, with clicks and drags inside a real top-level
 * window, and checks where it stands, what it shows and what goes to the desktop instead. The
 * PdfFloat fixture creates the window, writes the PDFs and replaces the desktop opener with one
 * that records the address and gives a set answer, so no outside program starts. Opening is a task
 * the tests await, but the document loads and draws after that, which is why checks on pages wait
 * with a time limit. Many tests compare the geometry on screen with the stored place and size,
 * which may differ when the area is too small.
 */
#include "pdf_fixture.h"
#include "pdf_scrollbar_drag.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/pdf/pdf_floating_viewer.h"
#include "ui/pdf/pdf_page_view.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::pdftest;

namespace {

// In milliseconds, and an upper bound only: each wait ends as soon as its condition holds.
constexpr int kFloatWait = 15000;

// A top-level window of a given size, a PDF of a few pages beside it, and whatever the desktop
// opener was handed.
class PdfFloat : public ::testing::Test {
  protected:
    // The texts are loaded first because several tests compare messages and tool tips with them.
    void SetUp() override {
        L10nService::instance().ensureLoaded();
        ASSERT_TRUE(dir.isValid());
        openedUrls.clear();
        // The opener captures this fixture, so it must not stay installed after the test; TearDown
        // takes it out.
        setPdfSystemOpenerForTests([this](const QUrl& url) {
            openedUrls << url;
            return openerAnswer;
        });
    }
    // The order matters: the viewer closes while its window still exists, then the opener that
    // points at this fixture goes, then the window. The last call runs the pending deleteLater()
    // requests, so no widget lingers into the next test.
    void TearDown() override {
        closeFloatingPdfViewer();
        setPdfSystemOpenerForTests({});
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Assigning the new window destroys the previous one with its child widgets, so a viewer from
    // an earlier call must not be used afterwards.
    QWidget* makeWindow(QSize size) {
        window = std::make_unique<QWidget>();
        window->resize(size);
        window->show();
        return window.get();
    }
    // `comment` becomes a comment line after the file's header. It puts chosen words into the
    // bytes without changing what the pages hold.
    QString writePdf(const QString& name, int pages, const QByteArray& comment = {}) {
        FixturePdf pdf;
        for (int i = 0; i < pages; ++i)
            pdf.pages << FixturePage{612, 792, fixtureTextLine(72, 700, "Zelvora floating window, page " + QByteArray::number(i + 1))};
        pdf.extraComment = comment;
        const QString path = dir.filePath(name);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(pdf.write(path));
        return path;
    }
    // Needs makeWindow() first. It returns once the opening task is done, which may be before the
    // document has loaded, and gives null when no viewer was opened.
    PdfFloatingViewer* show(const QString& path, const QString& title = QStringLiteral("Receipt 2025.pdf")) {
        test::awaitTask(showFloatingPdfViewer(window.get(), title, path), kFloatWait);
        return floatingPdfViewer();
    }
    PdfFloatingViewer* showFresh(QSize area) {
        makeWindow(area);
        return show(writePdf(QStringLiteral("doc.pdf"), 3));
    }
    // Lists each bar that still exists as a widget, including one that is on its way out.
    QStringList snackTexts() const {
        QStringList out;
        for (TimedSnackBar* bar : window->findChildren<TimedSnackBar*>()) out << bar->message();
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<QWidget> window;
    QList<QUrl> openedUrls;
    // What the replaced opener reports: false plays a desktop where nothing took the file.
    bool openerAnswer = true;
};

// The place on screen after fitting to the area, as opposed to storedPosition(), which keeps what
// the user asked for.
QRect floatShown(PdfFloatingViewer* v) {
    return v->geometry();
}

} // namespace

TEST_F(PdfFloat, ANewWindowStandsAtItsPlaceWithAnEmptyBadgeUntilTheDocumentIsReady) {
    PdfFloatingViewer* v = showFresh(QSize(1000, 700));
    ASSERT_TRUE(v);
    EXPECT_EQ(floatShown(v), QRect(100, 80, 720, 580));
    // A small file can be ready before this line runs, so the loading state is checked only if it
    // is still there to see.
    if (!v->view()->isReady()) {
        EXPECT_EQ(v->badge()->text(), QStringLiteral("1 / 0"));
        EXPECT_FALSE(v->previousButton()->isEnabled());
        EXPECT_FALSE(v->nextButton()->isEnabled());
    }
    EXPECT_FALSE(v->copyButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(v->view()->isReady(), kFloatWait);
    EXPECT_EQ(v->badge()->text(), QStringLiteral("1 / 3"));
    // On the first page there is nothing to go back to; the button must come alive on page 2, and
    // the next button must go dead on page 3.
    EXPECT_FALSE(v->previousButton()->isEnabled());
    EXPECT_TRUE(v->nextButton()->isEnabled());

    QTest::mouseClick(v->nextButton(), Qt::LeftButton);
    // The page changes some time after the click, so the test waits for it rather than reading it
    // at once.
    QTRY_COMPARE_WITH_TIMEOUT(v->currentPage(), 2, kFloatWait);
    EXPECT_EQ(v->badge()->text(), QStringLiteral("2 / 3"));
    EXPECT_TRUE(v->previousButton()->isEnabled());
    QTest::mouseClick(v->nextButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(v->currentPage(), 3, kFloatWait);
    EXPECT_FALSE(v->nextButton()->isEnabled());
    QTest::mouseClick(v->previousButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(v->currentPage(), 2, kFloatWait);

    // Waits until the movement has ended and the pages are drawn, so the saved picture shows a
    // settled window. The picture is not compared with anything.
    QTRY_VERIFY_WITH_TIMEOUT(!v->view()->isAnimating() && v->view()->visiblePagesRendered(), kFloatWait);
    window->grab().save(test::screenshotFolder() + "/pdf_floating_window.png");
}

TEST_F(PdfFloat, AFileThatDoesNotOpenShowsTheErrorPanelAndKeepsTheBadge) {
    makeWindow(QSize(1000, 700));
    const QString path = dir.filePath(QStringLiteral("broken.pdf"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The header is that of a PDF but no object follows, so the file gets as far as the viewer
        // and fails on loading.
        f.write("%PDF-1.4\nthis is no PDF at all");
    }
    PdfFloatingViewer* v = show(path);
    ASSERT_TRUE(v);
    // The failure comes after the viewer is on screen, which is why show() still returned one.
    QTRY_VERIFY_WITH_TIMEOUT(v->view()->hasFailed(), kFloatWait);
    EXPECT_TRUE(v->view()->findChild<QWidget*>(QStringLiteral("pdfLoadErrorPanel")));
    EXPECT_EQ(v->badge()->text(), QStringLiteral("1 / 0"));
    EXPECT_FALSE(v->previousButton()->isEnabled());
    EXPECT_FALSE(v->nextButton()->isEnabled());
    // A broken file is reported in place and not passed on to the desktop.
    EXPECT_TRUE(openedUrls.isEmpty());
}

TEST_F(PdfFloat, DraggedPastAnEdgeTheWindowComesBackOnlyWithThePointer) {
    PdfFloatingViewer* v = showFresh(QSize(1000, 700));
    ASSERT_TRUE(v);
    struct Step {
        // Each drag starts where the one before ended, so the rows only work in this order.
        // `stored` adds up the pointer's movement without limits; `shown` is the same point held
        // within 0 to 280 and 0 to 120. After 100 + 380 = 480, going back by 100 gives 380, still
        // beyond 280, so the window stays put.
        QPoint drag;
        QPoint shown;
        QPointF stored;
    };
    // The right edge leaves x at most 280, the bottom y at most 120.
    const Step steps[] = {
        {{380, 0}, {280, 80}, {480, 80}},     // 200 past the right edge
        {{-100, 0}, {280, 80}, {380, 80}},    // 100 back: still at the edge
        {{-200, 0}, {180, 80}, {180, 80}},    // back inside
        {{0, 300}, {180, 120}, {180, 380}},   // past the bottom
        {{-500, -600}, {0, 0}, {-320, -220}}, // past the top-left corner
        {{320, 220}, {0, 0}, {0, 0}},
        {{100, 80}, {100, 80}, {100, 80}},
    };
    for (const Step& s : steps) {
        pdfDragBy(v->titleBar(), s.drag);
        EXPECT_EQ(floatShown(v).topLeft(), s.shown) << s.drag.x() << "," << s.drag.y();
        EXPECT_EQ(v->storedPosition(), s.stored);
        // Moving must not change the size, even against an edge.
        EXPECT_EQ(floatShown(v).size(), QSize(720, 580));
    }
}

TEST_F(PdfFloat, AnAreaSmallerThanTheWindowShowsItAtTheCorner) {
    PdfFloatingViewer* v = showFresh(QSize(600, 400));
    ASSERT_TRUE(v);
    // The area leaves no room, as 600 - 720 is negative, so the place falls back to 0, 0. The size
    // is not cut down, and the stored place stays at 100, 80.
    EXPECT_EQ(floatShown(v), QRect(0, 0, 720, 580));
    // Growing the top-level window lets the stored place show again.
    window->resize(1000, 700);
    QTRY_COMPARE_WITH_TIMEOUT(floatShown(v), QRect(100, 80, 720, 580), kFloatWait);
}

TEST_F(PdfFloat, ResizingKeepsWithinTheAreaAndLeavesSmallAreasAlone) {
    using H = PdfFloatingViewer::Handle;
    // `size` is expected both as the stored size and on screen, starting from the default of 720 x
    // 580.
    struct Case {
        QSize area;
        H handle;
        QPoint drag;
        QSize size;
    };
    // The width runs from 400 to the area's width less 20, the height from 300 to the area's
    // height less 20. In 1000 x 700, a drag by 1000 gives 720 + 1000, held at 980, and one by
    // -2000 is held at 400. The right handle ignores vertical movement and the bottom one
    // horizontal.
    const Case cases[] = {
        {{1000, 700}, H::right, {50, 30}, {770, 580}},
        {{1000, 700}, H::right, {1000, 0}, {980, 580}},
        {{1000, 700}, H::right, {-2000, 0}, {400, 580}},
        {{1000, 700}, H::bottom, {40, 50}, {720, 630}},
        {{1000, 700}, H::bottom, {0, 1000}, {720, 680}},
        {{1000, 700}, H::bottom, {0, -1000}, {720, 300}},
        {{1000, 700}, H::corner, {30, 40}, {750, 620}},
        {{1000, 700}, H::corner, {-2000, 2000}, {400, 680}},
        // Narrower than 420: the width stays; lower than 320: the height stays.
        {{410, 700}, H::right, {50, 0}, {720, 580}},
        {{410, 700}, H::bottom, {0, 50}, {720, 630}},
        {{410, 700}, H::corner, {30, 40}, {720, 620}},
        {{1000, 310}, H::bottom, {0, 50}, {720, 580}},
        {{1000, 310}, H::corner, {30, 40}, {750, 580}},
        {{410, 310}, H::corner, {30, 40}, {720, 580}},
        // Exactly 420 wide: the drag counts and the width comes to the 400 both bounds allow.
        {{420, 700}, H::right, {50, 0}, {400, 580}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.width() << "x" << c.area.height() << " handle " << int(c.handle) << " by "
                                        << c.drag.x() << "," << c.drag.y());
        // A new window and viewer for each row, so no row starts from the size the last one left.
        PdfFloatingViewer* v = showFresh(c.area);
        ASSERT_TRUE(v);
        QWidget* handle = v->handle(c.handle);
        ASSERT_TRUE(handle->isVisible());
        pdfDragBy(handle, c.drag);
        EXPECT_EQ(v->storedSize(), QSizeF(c.size));
        EXPECT_EQ(floatShown(v).size(), c.size);
        // All three handles leave the top-left corner where it was.
        EXPECT_EQ(v->storedPosition(), PdfFloatingViewer::kDefaultPosition);
    }
}

TEST_F(PdfFloat, TheHandlesLieAlongTheEdgesAndTheCorner) {
    PdfFloatingViewer* v = showFresh(QSize(1000, 700));
    ASSERT_TRUE(v);
    using H = PdfFloatingViewer::Handle;
    // Worked out from 720 x 580: the strip is 6 wide, so it starts at 714, begins 36 from the top
    // and stops 18 short of the bottom to leave room for the corner. The bottom strip stops 18
    // short of the right edge likewise, at 702.
    EXPECT_EQ(v->handle(H::right)->geometry(), QRect(714, 36, 6, 580 - 36 - 18));
    EXPECT_EQ(v->handle(H::bottom)->geometry(), QRect(0, 574, 702, 6));
    EXPECT_EQ(v->handle(H::corner)->geometry(), QRect(702, 562, 18, 18));
    // They are on top of the pages, where the pointer finds them.
    EXPECT_EQ(v->childAt(QPoint(716, 300)), v->handle(H::right));
    // childAt() returns the topmost child at a point, so this fails if the page view covers a
    // handle.
    EXPECT_EQ(v->childAt(QPoint(300, 577)), v->handle(H::bottom));
    EXPECT_EQ(v->childAt(QPoint(712, 572)), v->handle(H::corner));
}

TEST_F(PdfFloat, MaximiseAndRestore) {
    struct Case {
        QSize area;
        QSizeF maxSize;
    };
    // The maximised size is the area less 20 on each side, but at least 400 x 300. The second area
    // would give 260 x 160 and so takes the minimum.
    const Case cases[] = {{{1000, 700}, {960, 660}}, {{300, 200}, {400, 300}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area.width());
        PdfFloatingViewer* v = showFresh(c.area);
        ASSERT_TRUE(v);
        // Leaves the default place first, so that restoring can be told from merely resetting.
        v->_moveBy(QPointF(-40, -30));
        v->_resizeBy(PdfFloatingViewer::Handle::corner, QPointF(-100, -100));
        // Read back rather than written as numbers, since in the 300 x 200 area the resize above
        // has no effect and the size stays 720 x 580.
        const QPointF position = v->storedPosition();
        const QSizeF size = v->storedSize();

        QTest::mouseClick(v->maximiseButton(), Qt::LeftButton);
        EXPECT_TRUE(v->isMaximised());
        EXPECT_EQ(v->storedPosition(), QPointF(20, 20));
        EXPECT_EQ(v->storedSize(), c.maxSize);
        // The button now offers the way back, so its text changes with the state.
        EXPECT_EQ(v->maximiseButton()->toolTip(), L10nService::instance().tr(QStringLiteral("pdfRestore")));
        // Maximised: no handles, and the title bar does not move the window.
        for (auto h : {PdfFloatingViewer::Handle::right, PdfFloatingViewer::Handle::bottom, PdfFloatingViewer::Handle::corner})
            EXPECT_FALSE(v->handle(h)->isVisible());
        pdfDragBy(v->titleBar(), QPoint(50, 50));
        EXPECT_EQ(v->storedPosition(), QPointF(20, 20));
        // Only here does the window fit at 20, 20; the small area cannot hold 400 x 300, so its
        // geometry on screen is not checked.
        if (c.area.width() == 1000) {
            EXPECT_EQ(floatShown(v), QRect(20, 20, 960, 660));
            QTRY_VERIFY_WITH_TIMEOUT(v->view()->isReady() && v->view()->visiblePagesRendered(), kFloatWait);
            window->grab().save(test::screenshotFolder() + "/pdf_floating_window_maximised.png");
        }

        // A double press on the title bar restores the last place and size.
        QTest::mouseDClick(v->titleBar(), Qt::LeftButton, {}, QPoint(200, 10));
        // All that maximising changed has to come back: the state, the place, the size, the
        // button's text and the handles.
        EXPECT_FALSE(v->isMaximised());
        EXPECT_EQ(v->storedPosition(), position);
        EXPECT_EQ(v->storedSize(), size);
        EXPECT_EQ(v->maximiseButton()->toolTip(), L10nService::instance().tr(QStringLiteral("pdfMaximize")));
        EXPECT_TRUE(v->handle(PdfFloatingViewer::Handle::corner)->isVisible());
        // And a second double press maximises again.
        QTest::mouseDClick(v->titleBar(), Qt::LeftButton, {}, QPoint(200, 10));
        EXPECT_TRUE(v->isMaximised());
    }
}

TEST_F(PdfFloat, ASecondPdfReplacesTheFirstAtTheDefaultPlace) {
    PdfFloatingViewer* first = showFresh(QSize(1000, 700));
    ASSERT_TRUE(first);
    // Turns null when the viewer is destroyed, which makes the later deletion visible without
    // touching a dead pointer.
    QPointer<PdfFloatingViewer> firstKept(first);
    // Moved and maximised, so that any state the second viewer took over would show in the checks
    // below.
    first->_moveBy(QPointF(50, 50));
    first->_toggleMaximize();
    PdfFloatingViewer* second = show(writePdf(QStringLiteral("other.pdf"), 1), QStringLiteral("Other"));
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // The replaced viewer may be destroyed a little later, so the test waits before counting
    // widgets.
    QTRY_VERIFY_WITH_TIMEOUT(!firstKept, kFloatWait);
    EXPECT_EQ(window->findChildren<PdfFloatingViewer*>().size(), 1);
    EXPECT_EQ(window->findChildren<PdfFloatingLayer*>().size(), 1);
    EXPECT_EQ(floatShown(second), QRect(100, 80, 720, 580));
    EXPECT_FALSE(second->isMaximised());

    // Its close button removes it and the layer with it.
    QPointer<PdfFloatingViewer> secondKept(second);
    QTest::mouseClick(second->closeButton(), Qt::LeftButton);
    // The viewer stops being the current one at once, even though the widget itself may live until
    // the event loop has run.
    EXPECT_EQ(floatingPdfViewer(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!secondKept, kFloatWait);
    EXPECT_TRUE(window->findChildren<PdfFloatingLayer*>().isEmpty());
}

TEST_F(PdfFloat, OutsideTheWindowThePointerReachesWhatLiesBelow) {
    makeWindow(QSize(1000, 700));
    auto* beside = new QPushButton(QStringLiteral("beside"), window.get());
    // This button ends at 90, 40, clear of the viewer at 100, 80. The other, at 300, 300, lies
    // beneath it.
    beside->setGeometry(10, 10, 80, 30);
    auto* under = new QPushButton(QStringLiteral("under"), window.get());
    under->setGeometry(300, 300, 80, 30);
    beside->show();
    under->show();
    int besideClicks = 0, underClicks = 0;
    QObject::connect(beside, &QPushButton::clicked, [&] { ++besideClicks; });
    QObject::connect(under, &QPushButton::clicked, [&] { ++underClicks; });
    // The clicks below go to the native window, which has to be on screen before they can arrive.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    PdfFloatingViewer* v = show(writePdf(QStringLiteral("doc.pdf"), 2));
    ASSERT_TRUE(v);

    // Clicking through the window lets Qt choose the widget under the pointer. Sent straight to a
    // button, a click would arrive whatever lay on top.
    QWindow* handle = window->windowHandle();
    QTest::mouseClick(handle, Qt::LeftButton, {}, beside->geometry().center());
    QTest::mouseClick(handle, Qt::LeftButton, {}, under->geometry().center());
    EXPECT_EQ(besideClicks, 1);
    EXPECT_EQ(underClicks, 0);

    // A screen shown later still lies below the floating window.
    auto* later = new QWidget(window.get());
    // Covers the whole window and, as the newest child, would start out on top of the viewer.
    later->setGeometry(window->rect());
    later->show();
    QTRY_VERIFY_WITH_TIMEOUT(v->isAncestorOf(window->childAt(QPoint(400, 400))), kFloatWait);
    // Outside the viewer the newer widget gets the pointer, so the layer that carries the viewer
    // does not swallow it.
    EXPECT_EQ(window->childAt(QPoint(20, 20)), later);
}

TEST_F(PdfFloat, AnUnsafePdfGoesToTheDesktopWithAShortMessage) {
    makeWindow(QSize(1000, 700));
    // The filter's name stands only in a comment line; the page itself is plain text. The name in
    // the bytes is thus enough for the file to be refused.
    const QString path = writePdf(QStringLiteral("scanned page.pdf"), 1, "/Filter /JBIG2Decode");
    PdfFloatingViewer* v = show(path);
    EXPECT_EQ(v, nullptr);
    EXPECT_TRUE(window->findChildren<PdfFloatingViewer*>().isEmpty());
    ASSERT_EQ(openedUrls.size(), 1);
    // The desktop gets the file under its own path, not a copy.
    EXPECT_EQ(openedUrls.first().toLocalFile(), path);
    EXPECT_EQ(snackTexts(), QStringList{L10nService::instance().tr(QStringLiteral("pdfScannedRefused"))});
    // Nothing is said when the desktop takes no file either.
    openerAnswer = false;
    // A second filter name leads to the same refusal. With the opener answering false, the message
    // must still be the one about scanned files, with no second one about the failed opening.
    const QString other = writePdf(QStringLiteral("scanned 2.pdf"), 1, "/Filter /JPXDecode");
    EXPECT_EQ(show(other), nullptr);
    // The list was not cleared, so this counts the first file as well.
    EXPECT_EQ(openedUrls.size(), 2);
    // (The bar it replaced may still be on its way out.)
    const QStringList said = snackTexts();
    EXPECT_FALSE(said.isEmpty());
    for (const QString& text : said) EXPECT_EQ(text, L10nService::instance().tr(QStringLiteral("pdfScannedRefused")));
}

TEST_F(PdfFloat, OpenPdfDoesNothingWithoutACaller) {
    makeWindow(QSize(1000, 700));
    const QString path = writePdf(QStringLiteral("doc.pdf"), 1);
    // QPointer becomes null once the widget is deleted, so openPdf() is given a caller that no
    // longer exists.
    QPointer<QWidget> caller = new QWidget(window.get());
    delete caller.data();
    test::awaitTask(openPdf(caller, QStringLiteral("x"), path), kFloatWait);
    EXPECT_EQ(floatingPdfViewer(), nullptr);
    EXPECT_TRUE(openedUrls.isEmpty());
    // The same call with a living caller does open the file, which shows that the missing caller
    // was what stopped the first.
    test::awaitTask(openPdf(window.get(), QStringLiteral("x"), path), kFloatWait);
    EXPECT_NE(floatingPdfViewer(), nullptr);
}

TEST_F(PdfFloat, OpeningOutsideHandsTheExactFileAndSaysWhenNothingTookIt) {
    makeWindow(QSize(800, 600));
    // Each name has something that a command line or an address could read wrongly: spaces,
    // quotes, a leading dash, letters outside ASCII, and the marks %, # and ?, which have a
    // meaning in addresses.
    const QString names[] = {
        QStringLiteral("two  spaces.pdf"),
        QStringLiteral("\"quoted\" 'too'.docx"),
        QStringLiteral("-rf --help.pdf"),
        QStringLiteral("말씀 노트 ①.hwp"),
        QStringLiteral("100% & more #1 ?.txt"),
        QStringLiteral("$(touch pwned) `id`;.pdf"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        {
            // An empty file is enough, as the replaced opener never reads it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        openedUrls.clear();
        openerAnswer = true;
        test::awaitTask(openAttachmentExternally(window.get(), name, path), kFloatWait);
        ASSERT_EQ(openedUrls.size(), 1);
        const QUrl url = openedUrls.first();
        EXPECT_TRUE(url.isLocalFile());
        // The path has to survive the way into an address and back unchanged: a # taken as the
        // start of a fragment would cut the name short here.
        EXPECT_EQ(url.toLocalFile(), path);
        // Success is silent; only a refusal brings up a message.
        EXPECT_TRUE(snackTexts().isEmpty());

        openerAnswer = false;
        test::awaitTask(openAttachmentExternally(window.get(), name, path), kFloatWait);
        const QString said = L10nService::instance().t(QStringLiteral("pdfOpenFailed"), {{QStringLiteral("name"), name}});
        // Makes sure the text really has a place for the name. Without this, a text lacking it
        // would still equal itself in the next check.
        EXPECT_TRUE(said.contains(name));
        EXPECT_EQ(snackTexts(), QStringList{said});
        // Removes the bars at once, so the next name starts with no message on screen.
        qDeleteAll(window->findChildren<TimedSnackBar*>());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));

    // A relative name that starts with a dash stays a file name below the working folder.
    openedUrls.clear();
    test::awaitTask(_openWithSystemDefault(QStringLiteral("-x.pdf")), kFloatWait);
    ASSERT_EQ(openedUrls.size(), 1);
    // The name is made absolute against the working folder, so the dash no longer comes first.
    EXPECT_EQ(openedUrls.first().toLocalFile(), QDir::current().absoluteFilePath(QStringLiteral("-x.pdf")));
}

TEST_F(PdfFloat, AFailedOpeningSaysNothingOnceTheCallerIsGone) {
    makeWindow(QSize(800, 600));
    QPointer<QWidget> caller = new QWidget(window.get());
    caller->show();
    openerAnswer = false;
    // The caller is deleted inside the opener, so it was alive when the opening began and is gone
    // when the failure would be reported.
    setPdfSystemOpenerForTests([&](const QUrl&) {
        delete caller.data();
        return false;
    });
    // No file of this name is written; the replaced opener answers without looking for it.
    test::awaitTask(openAttachmentExternally(caller, QStringLiteral("a.pdf"), dir.filePath(QStringLiteral("a.pdf"))), kFloatWait);
    // The window is still there, so a message shown on it in place of the caller would be found.
    EXPECT_TRUE(snackTexts().isEmpty());
    // An opener that throws counts as a failure, not as a crash.
    setPdfSystemOpenerForTests([](const QUrl&) -> bool { throw std::runtime_error("no desktop"); });
    EXPECT_FALSE(test::awaitTask(_openWithSystemDefault(dir.filePath(QStringLiteral("a.pdf"))), kFloatWait));
}

TEST(PdfFloatGrip, ThreeGreyStrokesInTheCorner) {
    QImage image(18, 18, QImage::Format_ARGB32);
    // With a transparent ground, the alpha of a pixel tells whether a stroke touched it.
    image.fill(Qt::transparent);
    {
        // The painter ends with this block, before the pixels are read.
        QPainter p(&image);
        _ResizeHandlePainter::paint(p, QSizeF(18, 18));
    }
    // Each stroke's middle, at w - (4i + 5) / 2 on both axes, is grey; between strokes nothing.
    for (int at : {15, 13, 11}) {
        SCOPED_TRACE(at);
        // For w = 18 the middles are 15.5, 13.5 and 11.5, which fall in pixels 15, 13 and 11 on
        // the diagonal.
        const QColor c = QColor::fromRgba(image.pixel(at, at));
        // Smoothing spreads a thin stroke over its neighbours, so its middle need not be fully
        // opaque; the colour may be off by a few steps for the same reason.
        EXPECT_GT(c.alpha(), 120);
        EXPECT_NEAR(c.red(), 0x9E, 8);
        EXPECT_EQ(c.red(), c.blue());
    }
    // (Between two strokes the smoothing leaves a trace at most.)
    for (int at : {14, 12, 8, 2, 17}) EXPECT_LT(qAlpha(image.pixel(at, at)), 24) << at;
}
