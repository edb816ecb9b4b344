/*
 * Grabs pictures of a three-picture pager and of a Markdown page, once in English and once in
 * Korean, and checks the state of each page just before its grab. The files are written once into
 * the fixture's folder and serve both rounds. Each round sets the locale first and then builds its
 * widgets in blocks of their own, so they are gone before the next locale is set.
 */
#include "services/reading/viewer_prefs.h"
#include "ui/docs/photo_pager.h"
#include "ui/preview/mobile_doc_page.h"
#include "ui/preview/mobile_document_preview.h"
#include "ui/preview/zoomable_image.h"
#include "ui/reader/wqm_reader_chrome.h"

#include "docs_pager_fixture.h"
#include "pager_pictures.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QToolButton>

using namespace zelvora;

namespace {

class DocsPagerShots : public test::DocsPagerFixture {};

// Pending events run first, so that a layout or repaint already queued is in the grab. The result
// is false when the PNG can't be written.
bool docsShotSave(QWidget* widget, const QString& name) {
    QCoreApplication::processEvents();
    return widget->grab().save(QDir(test::screenshotFolder()).filePath(name + QStringLiteral(".png")));
}

TEST_F(DocsPagerShots, PagerZoomedAndBrokenAndADocumentPageInKoreanAndEnglish) {
    test::PagerPictures pics(dir.path());
    const QStringList files = {pics.qtPicture(QStringLiteral("hills.png"), 900, 600), pics.brokenJpeg(QStringLiteral("broken.jpg")),
                               pics.ffmpegPicture(QStringLiteral("frame.webp"))};
    // The picture helpers give an empty path when they fail, so a machine without ffmpeg stops
    // here and not later at a puzzling page state.
    for (const QString& f : files) ASSERT_FALSE(f.isEmpty());
    QFile md(dir.filePath(QStringLiteral("Notes.md")));
    ASSERT_TRUE(md.open(QIODevice::WriteOnly));
    md.write("# 순례 메모 / Pilgrim notes\n\n첫째 날: 정원에 들어가 기도하였다.\n\nDay one: we entered the garden and prayed.\n");
    md.close();

    for (const char* lang : {"en", "ko"}) {
        SCOPED_TRACE(lang);
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        {
            PhotoPager pager(files, 0);
            pager.resize(390, 700);
            pager.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&pager));
            ASSERT_TRUE(QTest::qWaitFor([&] { return pager.pageAt(0)->state() == PhotoPage::State::shown; }, 20000));
            ZoomableImage* image = pager.pageAt(0)->imageView();
            image->zoomTo(2.5, QPointF(image->width() * 0.7, image->height() * 0.35));
            EXPECT_DOUBLE_EQ(image->scale(), 2.5);
            EXPECT_TRUE(docsShotSave(&pager, QStringLiteral("photo_pager_zoomed_%1").arg(QLatin1String(lang))));

            pager.goTo(1);
            // The slide and the decoding end at their own pace, and the shot needs both done.
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return !pager.controller()->settling() && pager.pageAt(1)->state() == PhotoPage::State::broken;
            }, 20000));
            EXPECT_EQ(pager.titleText(), QStringLiteral("2 / 3"));
            EXPECT_TRUE(docsShotSave(&pager, QStringLiteral("photo_pager_broken_%1").arg(QLatin1String(lang))));
        }
        {
            MobileDocPage page(md.fileName(), QStringLiteral("Notes.md"));
            page.resize(390, 700);
            page.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
            ASSERT_NE(page.settingsButton(), nullptr);
            ASSERT_NE(page.preview()->textView(), nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return page.preview()->textView()->state() == TextFuture::State::showing; }, 20000));
            EXPECT_TRUE(page.scaffold()->chrome()->visible());
            EXPECT_TRUE(docsShotSave(&page, QStringLiteral("doc_page_settings_%1").arg(QLatin1String(lang))));
            // The same page after the dark background was picked in its settings.
            ViewerPrefs::i().set({.bg2 = QStringLiteral("dark")});
            // The text view is asked for afresh at each poll and a null one counts as not ready,
            // so the wait holds even if the page swaps its view.
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return page.preview()->textView() && page.preview()->textView()->state() == TextFuture::State::showing;
            }, 20000));
            EXPECT_TRUE(docsShotSave(&page, QStringLiteral("doc_page_settings_dark_%1").arg(QLatin1String(lang))));
            // The preference is shared, so the Korean round would otherwise start dark.
            ViewerPrefs::i().set({.bg2 = QStringLiteral("default")});
        }
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

} // namespace
