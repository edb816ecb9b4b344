/*
 * Opens library files the way a tap does and checks which page appears, or which message when none
 * does, and also tests the picture viewer by itself. A DeskNavigator in a shown window receives
 * the pages, and a replaced launcher records what would go to the desktop. openLibraryFile() is
 * followed by drainEvents() before the navigator or the message is looked at. The launcher belongs
 * to a process-wide service, so each test sets it and clears it again.
 */
#include "services/settings/l10n_service.h"
#include "services/library/library_file_opener.h"
#include "support/desk_frame.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/library/library_file_open.h"
#include "ui/pdf/mobile_pdf_page.h"
#include "shell/ui_common/await_helpers.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <QFile>
#include <QTest>
#include <QWidget>
#include <memory>

namespace zelvora::test {
namespace {

class LibraryFileOpen : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // Both launcher functions, for opening a file and for showing its folder, write to the
        // same list. An empty list therefore proves that neither was called.
        LibraryFileOpener::instance().setLauncher({[this](const QString& p) {
                                                       launched << p;
                                                       return true;
                                                   },
                                                   [this](const QString& p) {
                                                       launched << p;
                                                       return true;
                                                   }});
        home = new QWidget;
        nav = new DeskNavigator(home);
        window = showWindowed(nav, QSize(700, 500), true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The window goes first, then pending events run while the fixture still exists. The launcher
    // is cleared last, because its lambdas hold a pointer to this fixture and the service outlives
    // it.
    void TearDown() override {
        window.reset();
        drainEvents();
        LibraryFileOpener::instance().setLauncher({});
    }

    // The PNG format is given explicitly, so the file name may have another ending. With valid set
    // to false the file exists but holds text that cannot be decoded as a picture.
    LibraryFileItem picture(const QString& name, bool valid = true) {
        const QString path = dir.filePath(name);
        if (valid) {
            QImage image(40, 20, QImage::Format_RGB32);
            image.fill(Qt::red);
            EXPECT_TRUE(image.save(path, "PNG"));
        } else {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("not a picture");
        }
        LibraryFileItem item;
        item.id = name;
        item.path = path;
        item.name = name;
        return item;
    }
    // Empty when there is no snack bar host or no bar is showing, so a missing message fails the
    // comparison instead of crashing.
    QString lastMessage() const {
        SnackBarHost* host = SnackBarHost::of(home);
        return host && host->current() ? host->current()->message() : QString();
    }

    QTemporaryDir dir;
    // Plain pointers that this fixture does not delete; they must not be used once the window is
    // reset.
    QWidget* home = nullptr;
    DeskNavigator* nav = nullptr;
    std::unique_ptr<QWidget> window;
    QStringList launched;
};

TEST_F(LibraryFileOpen, ThePictureViewerNamesItsPlaceAndMarksABrokenPicture) {
    QList<LibraryFileItem> files;
    for (const char* n : {"a.png", "b.png", "c.png", "d.png"})
        files << picture(QString::fromLatin1(n));
    files << picture(QStringLiteral("e.png"), false);
    // The index counts from 0 and the title from 1, so index 2 of five files reads (3/5). The
    // broken picture counts like the others.
    LibImageViewer viewer(files, 2);
    EXPECT_EQ(viewer.title(), QStringLiteral("c.png  (3/5)"));
    viewer.showIndex(0);
    EXPECT_EQ(viewer.title(), QStringLiteral("a.png  (1/5)"));
    // An index out of range is ignored, and the viewer stays on the picture it had.
    viewer.showIndex(-1);
    EXPECT_EQ(viewer.index(), 0);
    // Zoom is held between 1 and 6: 10 becomes 6.0 and 0.2 becomes 1.0.
    viewer.setZoom(10);
    EXPECT_EQ(viewer.zoom(), 6.0);
    viewer.setZoom(0.2);
    EXPECT_EQ(viewer.zoom(), 1.0);
    EXPECT_FALSE(viewer.showsBroken());
    viewer.showIndex(4);
    EXPECT_TRUE(viewer.showsBroken());

    // With a single picture the title is the name alone, without a counter.
    LibImageViewer single({files[1]}, 0);
    EXPECT_EQ(single.title(), QStringLiteral("b.png"));
}

TEST_F(LibraryFileOpen, ATapShowsTheRightPageOrSaysWhyNot) {
    QFile pdf(dir.filePath(QStringLiteral("r.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n");
    pdf.close();
    // The braces fill id, a field left empty here, path and name, in that order.
    LibraryFileItem report{QStringLiteral("p"), QString(), pdf.fileName(), QStringLiteral("Report.PDF")};
    openLibraryFile(home, report);
    drainEvents();
    EXPECT_TRUE(qobject_cast<MobilePdfPage*>(nav->top()));
    // Going back to the first page lets the next step start clean, so top() cannot return the page
    // of the step before.
    nav->popToFirst();
    drainEvents();

    // The file holds PNG data, yet the video page opens: its name decides the page.
    LibraryFileItem clip = picture(QStringLiteral("clip.mkv"));
    clip.name = QStringLiteral("Clip.MKV");
    openLibraryFile(home, clip);
    drainEvents();
    auto* video = qobject_cast<LibVideoViewer*>(nav->top());
    ASSERT_TRUE(video);
    EXPECT_EQ(video->title(), QStringLiteral("Clip.MKV"));
    nav->popToFirst();
    drainEvents();

    LibraryFileItem gone{QStringLiteral("g"), QString(), dir.filePath(QStringLiteral("gone.pdf")),
                         QStringLiteral("gone.pdf")};
    openLibraryFile(home, gone);
    drainEvents();
    EXPECT_EQ(nav->depth(), 0);
    EXPECT_EQ(lastMessage(), L10nService::instance().tr(QStringLiteral("sfileMissing")));

    QFile script(dir.filePath(QStringLiteral("x")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n");
    script.close();
    // The name promises a picture but the content starts with "#!", so the file is refused: no
    // page, no launcher call, just the message.
    openLibraryFile(home, {QStringLiteral("x"), QString(), script.fileName(), QStringLiteral("photo.jpg")});
    drainEvents();
    EXPECT_EQ(nav->depth(), 0);
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_EQ(lastMessage(), L10nService::instance().tr(QStringLiteral("libFileRefused")));
}

} // namespace
} // namespace zelvora::test
