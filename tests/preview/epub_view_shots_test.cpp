/*
 * Saves screenshots of the EPUB view in its reader page and checks a few facts about each before
 * it is grabbed. A three-chapter book is zipped into a temporary folder, then opened afresh for a
 * chapter shot per language and background, and again per language for the contents sheet. A file
 * that is no book gives the error shot. Preferences, locale and viewer settings are process-wide,
 * so they are set before a page is opened and put back at the end.
 */
#include "platform/preferences.h"
#include "services/reading/viewer_prefs.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/preview/mobile_epub_view.h"
#include "ui/reader/wqm_reader_chrome.h"

#include "../import/epub/epub_fixture.h"
#include "support/qtry.h"
#include "support/temp_home.h"

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

// Draws a landscape and returns it as PNG bytes, ready to go into the zip without touching the
// disk. The painter is ended before the save, so the image is no longer being painted on when it
// is encoded.
QByteArray epubShotPicture() {
    QImage image(600, 260, QImage::Format_RGB32);
    image.fill(QColor(0x3A, 0x6E, 0x8F));
    QPainter p(&image);
    p.setBrush(QColor(0xF2, 0xC1, 0x4E));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(470, 80), 50, 50);
    p.setBrush(QColor(0x2E, 0x5A, 0x3C));
    p.drawPolygon(QPolygon({QPoint(0, 260), QPoint(200, 90), QPoint(380, 260)}));
    p.end();
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    return png;
}

QString epubShotBook(const QTemporaryDir& dir) {
    const QString body = QString::fromUtf8(
        "<h2>1. 처음 / The beginning</h2><p>태초에 말씀이 계시니라. In the beginning was the Word, and the Word "
        "was with God.</p><p><img src=\"../Images/hills.png\"/></p><p>The <a href=\"c2.xhtml\">next chapter</a> "
        "goes on; <em>links are drawn, never followed</em>.</p><p>그 빛이 어둠에 비치되 어둠이 깨닫지 못하더라.</p>");
    return zelvora::test::zipEpubFiles(
        dir, {{"META-INF/container.xml", zelvora::test::epubContainer("OEBPS/content.opf")},
              {"OEBPS/content.opf",
               zelvora::test::epubPackage({{"c1", "Text/c1.xhtml"}, {"c2", "Text/c2.xhtml"}, {"c3", "Text/c3.xhtml"}},
                                          {"c1", "c2", "c3"})},
              {"OEBPS/Text/c1.xhtml", zelvora::test::epubPage(body)},
              {"OEBPS/Text/c2.xhtml", zelvora::test::epubPage("<p>Two</p>")},
              {"OEBPS/Text/c3.xhtml", zelvora::test::epubPage("<p>Three</p>")},
              {"OEBPS/Images/hills.png", epubShotPicture()}});
}

struct EpubShotPage {
    std::unique_ptr<WqmImmersiveScaffold> page;
    // Filled in by the page's content builder and handed over to the page, so use it only while
    // page is alive.
    MobileEpubView* view = nullptr;
};

// The builder writes through a reference to the local out, so it has to run before this function
// returns. Both results come back to the caller: a book that shows and one that failed.
EpubShotPage epubShotOpen(const QString& path) {
    EpubShotPage out;
    out.page = std::make_unique<WqmImmersiveScaffold>(
        QStringLiteral("EPUB"), WqmImmersiveScaffold::ActionsBuilder{},
        [&out, path](QWidget*, WqmReaderChrome* chrome) {
            out.view = new MobileEpubView(path, chrome);
            return out.view;
        },
        ViewerPrefs::i().bgColor());
    out.page->resize(390, 700);
    out.page->show();
    EXPECT_TRUE(QTest::qWaitFor([&out] { return out.view && out.view->state() != MobileEpubView::State::loading; }, 15000));
    // Leaving the loading state only means that the parse has ended. The chapter is prepared after
    // that, so a shot taken now could miss its text. A failed book has no chapter to wait for.
    if (out.view->state() == MobileEpubView::State::showing) {
        EXPECT_TRUE(QTest::qWaitFor([&out] { return out.view->chapterReady(); }, 15000));
    }
    return out;
}

} // namespace

TEST(EpubViewShots, ChapterContentsAndError) {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    QTemporaryDir dir;
    const QString book = epubShotBook(dir);
    ASSERT_FALSE(book.isEmpty());
    QFile bad(dir.filePath("bad.epub"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a book");
    bad.close();
    const QString shots = zelvora::test::screenshotFolder();
    for (const char* lang : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        for (const char* bg : {"default", "dark"}) {
            ViewerPrefs::i().set({.bg2 = QString::fromLatin1(bg), .flow2 = QStringLiteral("scroll")});
            ASSERT_EQ(ViewerPrefs::i().isDark(), QByteArray(bg) == "dark");
            // The position is stored under the file's name and outlives the view. The contents
            // part below ends on chapter index 2, so without this removal the Korean pass would
            // open on the third chapter.
            Preferences::instance().remove(QStringLiteral("wqm_epub_pos:book.epub"));
            EpubShotPage shot = epubShotOpen(book);
            ASSERT_EQ(shot.view->state(), MobileEpubView::State::showing);
            // Qt's rich text drops the body's colour and font: the view must carry them itself.
            EXPECT_EQ(shot.view->chapterView()->palette().color(QPalette::Text),
                      QByteArray(bg) == "dark" ? QColor(0xEC, 0xEC, 0xEC) : QColor(0x1F, 0x2A, 0x2E));
            // The chapter is set three pixels larger than the reader's font size, then rounded: a
            // setting of 18 would give 21.
            EXPECT_EQ(shot.view->chapterDocument()->defaultFont().pixelSize(),
                      qRound(AppSettings::instance().readerFontSize() + 3));
            // Lets pending layout and paint events run before the page is grabbed.
            QCoreApplication::processEvents();
            shot.page->grab().save(QDir(shots).filePath(QStringLiteral("epub_chapter_%1_%2.png").arg(lang, bg)));
        }
        ViewerPrefs::i().set({.bg2 = QStringLiteral("default")});
        Preferences::instance().remove(QStringLiteral("wqm_epub_pos:book.epub"));
        EpubShotPage toc = epubShotOpen(book);
        toc.view->_openToc();
        auto* list = toc.page->findChild<QListWidget*>("epubTocList");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 3);
        // With the saved position removed the book opens on its first chapter, so the flag is
        // expected on row 0.
        EXPECT_TRUE(list->item(0)->data(Qt::UserRole + 1).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), 15000);
        toc.page->grab().save(QDir(shots).filePath(QStringLiteral("epub_contents_%1.png").arg(lang)));
        // Tapping an entry closes the sheet and goes there.
        list->itemClicked(list->item(2));
        // Rows and chapters share their numbering, so row 2 leads to chapter index 2.
        QTRY_COMPARE_WITH_TIMEOUT(toc.view->chapterIndex(), 2, 15000);

        EpubShotPage error = epubShotOpen(bad.fileName());
        ASSERT_EQ(error.view->state(), MobileEpubView::State::failed);
        const QString prefix = L10nService::instance().tr(QStringLiteral("wqmErrorLabel")) + QStringLiteral(": ");
        // Only the translated label and colon are compared, so the reason after them may be worded
        // freely in either language.
        EXPECT_TRUE(error.view->messageLabel()->text().startsWith(prefix))
            << error.view->messageLabel()->text().toStdString() << " / " << prefix.toStdString();
        error.page->grab().save(QDir(shots).filePath(QStringLiteral("epub_error_%1.png").arg(lang)));
    }
    // Later tests in the same process would otherwise inherit Korean and the last background.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    ViewerPrefs::i().set({.bg2 = QStringLiteral("default")});
}
