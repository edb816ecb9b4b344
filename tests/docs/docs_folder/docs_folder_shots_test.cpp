/*
 * Walks the documents folder screen through its states in English and then Korean, saving an image
 * of the window at each stop, from an empty folder to the tooltip of the disabled camera button.
 * The root is filled once, before the loop, so no step may move or remove a file the second pass
 * needs. The move sheet, the selection and the drag are each ended before the next state is set
 * up. Language and view mode outlive a screen, so both are set back at the end.
 */
#include "docs_folder_fixture.h"

#include "services/settings/l10n_service.h"

#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QApplication>
#include <QToolTip>
#include <QUrl>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::test;

namespace {

void docsShotFiles(const QString& root, const QString& home) {
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Trip 2026")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/편지")));
    docsWrite(root + QStringLiteral("/Trip 2026/a.txt"));
    QImage sky(1200, 800, QImage::Format_RGB32);
    QPainter p(&sky);
    QLinearGradient g(0, 0, 0, 800);
    g.setColorAt(0, QColor(0x5B, 0x9B, 0xD5));
    g.setColorAt(1, QColor(0xF4, 0xD0, 0x3F));
    p.fillRect(sky.rect(), g);
    p.setBrush(QColor(0x2E, 0x7D, 0x32));
    // The centre lies 100 pixels below the bottom edge: the ellipse reaches from y = 600 to 1200,
    // and only its top 200 rows show, as a hill.
    p.drawEllipse(QPoint(600, 900), 700, 300);
    p.end();
    ASSERT_TRUE(sky.save(root + QStringLiteral("/hills.jpg"), "JPEG"));
    ASSERT_TRUE(sky.mirrored(true, false).save(root + QStringLiteral("/PHOTO.PNG"), "PNG"));
    // With no aspect mode given, scaled() stretches: 1200 x 800 becomes a 300 x 600 portrait.
    ASSERT_TRUE(sky.scaled(300, 600).save(root + QStringLiteral("/tall.webp"), "WEBP"));
    docsWrite(root + QStringLiteral("/broken.jpg"), "not a picture");
    docsWrite(root + QStringLiteral("/phone.heic"), QByteArray(64, '\x02'));
    {
        // Leaving the block ends the painter and then the writer, so the PDF is complete on disk
        // before a screen reads it.
        QPdfWriter writer(root + QStringLiteral("/report.final.PDF"));
        QPainter pdf(&writer);
        QFont f = pdf.font();
        f.setPointSize(28);
        pdf.setFont(f);
        pdf.drawText(QRect(400, 400, 8000, 1200), QStringLiteral("Annual report"));
        pdf.fillRect(QRect(400, 2000, 8000, 300), QColor(0x1D, 0x60, 0x73));
    }
    docsWrite(root + QStringLiteral("/broken.pdf"), "%PDF-1.4 nothing", 1800);
    for (const char* name : {"minutes.docx", "budget.csv", "Notes.MD", "archive.zip", "README", "deck.pptx"})
        docsWrite(root + QLatin1Char('/') + QString::fromLatin1(name), QByteArray(3000, 'x'), 3600);
    docsFifo(root + QStringLiteral("/pipe.jpg"));
    (void)home;
}

} // namespace

TEST_F(DocsFolderTest, ShotsInBothLanguages) {
    docsShotFiles(root, home->path());
    const QString folder = screenshotFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* lang : {"en", "ko"}) {
        SCOPED_TRACE(lang);
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        // Pending events run first so the grab shows the settled window. "list" in the Korean pass
        // gives docs_folder_list_ko.png; a failed save is reported without stopping the remaining
        // shots.
        const auto shot = [&](const char* what) {
            drainEvents();
            EXPECT_TRUE(window->grab().save(QDir(folder).filePath(QStringLiteral("docs_folder_%1_%2.png").arg(QLatin1String(what), lang))));
        };
        DocsFolderScreen::Config empty;
        empty.folderName = QStringLiteral("Empty");
        // The mode is static and the pass below switches to the grid, so it is reset here for the
        // list shots of the next language.
        DocsFolderScreenState::_gridMode() = false;
        open(empty, QSize(760, 820));
        shot("empty");
        nav->pop();
        drainEvents();

        open({}, QSize(760, 820));
        // repaint() paints at once, before the wait first reads the count; a count still at zero
        // would end the wait immediately.
        state->view()->viewport()->repaint();
        ASSERT_TRUE(QTest::qWaitFor([&] { return state->coversPending() == 0; }, 30000));
        shot("list");
        QTest::mouseClick(headerButton("docsViewToggle"), Qt::LeftButton);
        drainEvents();
        state->view()->viewport()->repaint();
        ASSERT_TRUE(QTest::qWaitFor([&] { return state->coversPending() == 0; }, 30000));
        shot("grid");

        longPressRow(0);
        // The row is looked up by name, so the step does not depend on the sort order.
        tapRow(rowNames().indexOf(QStringLiteral("hills.jpg")));
        shot("selection");

        QTest::mouseClick(headerButton("docsMove"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<QPushButton*>(QStringLiteral("docsMoveRow")) != nullptr; }, 10000));
        shot("move_sheet");
        // Escape leaves the sheet without choosing a target, so hills.jpg is still in the root for
        // the drag below.
        QTest::keyClick(window->findChild<QPushButton*>(QStringLiteral("docsMoveRow")), Qt::Key_Escape);
        // Either a deleted or a hidden sheet counts as closed; the null test must come first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<QWidget*>(QStringLiteral("docsMoveSheet")) == nullptr ||
                                                 !window->findChild<QWidget*>(QStringLiteral("docsMoveSheet"))->isVisible(); }, 10000));
        drainEvents();
        state->_exitSel();

        auto* wrap = state->findChild<DocsDropWrap*>();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(root + QStringLiteral("/hills.jpg"))});
        QDragEnterEvent enter(wrap->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(wrap, &enter);
        shot("drop_overlay");
        // The drag leaves without a drop, so only the overlay is exercised.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(wrap, &leave);

        // The camera button stays in its place, disabled, and says why.
        QToolButton* camera = headerButton("docsCamera");
        ASSERT_NE(camera, nullptr);
        EXPECT_FALSE(camera->isEnabled());
        const QPoint at = camera->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, camera->mapToGlobal(at));
        QCoreApplication::sendEvent(camera, &help);
        ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
        EXPECT_EQ(QToolTip::text(), L10nService::instance().tr(QStringLiteral("wqmNoCamera")));
        QImage composed = window->grab().toImage();
        // The tooltip is a window of its own and missing from the grab, so it is painted in at its
        // place: a tip at (300, 90) over a window at (100, 50) lands at (200, 40).
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || !top->inherits("QTipLabel")) continue;
            QPainter painter(&composed);
            painter.drawPixmap(window->mapFromGlobal(top->pos()), top->grab());
        }
        EXPECT_TRUE(composed.save(QDir(folder).filePath(QStringLiteral("docs_folder_camera_tooltip_%1.png").arg(lang))));
        QToolTip::hideText();
        nav->popToFirst();
        drainEvents();
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    DocsFolderScreenState::_gridMode() = false;
}
