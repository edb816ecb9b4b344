/*
 * Takes a picture of the document preview for each kind of file it is given, in English and
 * Korean. The samples are made first in a temporary folder: pandoc writes the office texts, the
 * spreadsheet and the book are zipped by hand, and ffmpeg renders the clip. Every sample is then
 * opened in a fresh reader page, waited for in the way its kind needs, brought into a state worth
 * seeing and grabbed. Language and background are process-wide settings, so they are chosen before
 * the page is built and reset at the end.
 */
#include "ui/preview/mobile_document_preview.h"

#include "platform/preferences.h"
#include "services/backup/device_backup_zip.h"
#include "services/reading/viewer_prefs.h"
#include "services/settings/l10n_service.h"
#include "ui/preview/mobile_epub_view.h"
#include "ui/preview/zoomable_image.h"
#include "ui/reader/wqm_reader_chrome.h"

#include "../import/epub/epub_fixture.h"
#include "support/temp_home.h"

#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;

namespace {

struct PreviewShotPage {
    std::unique_ptr<WqmImmersiveScaffold> page;
    // Set by the page's content builder and handed to the page, so it is valid only as long as
    // page is.
    MobileDocumentPreview* preview = nullptr;
};

// Opens the page but does not wait for the file: the caller polls previewShotReady(). That call
// uses the preview at once, so the builder must have run by the time show() returns.
PreviewShotPage previewShotOpen(const QString& file, const QString& title) {
    PreviewShotPage out;
    MobileDocumentPreview::Options options;
    // The null output lets a clip play on a machine without a sound device.
    options.media.audioOutput = QStringLiteral("null");
    options.renderer = MediaSurface::Renderer::software;
    // The preview is told the heights of the title bar and the progress row, so that it can keep
    // its content clear of them.
    options.safeTop = WqmImmersiveScaffold::kTitleBarHeight;
    options.safeBottom = WqmProgressBar::kRowHeight;
    out.page = std::make_unique<WqmImmersiveScaffold>(
        title, WqmImmersiveScaffold::ActionsBuilder{},
        [&out, file, title, options](QWidget*, WqmReaderChrome* chrome) {
            out.preview = new MobileDocumentPreview(file, title, [] {}, chrome, options);
            return out.preview;
        },
        ViewerPrefs::i().bgColor());
    out.page->resize(390, 700);
    out.page->show();
    return out;
}

// Ready means that waiting longer would change nothing, not that the file opened well. A text or a
// book that failed counts as ready too, and so does a clip with a failure text. A picture counts
// only once it is decoded, so a broken one would run into the caller's timeout.
bool previewShotReady(const MobileDocumentPreview* p) {
    switch (p->view()) {
    case MobileDocumentPreview::View::text:
        return p->textView()->state() != TextFuture::State::waiting;
    case MobileDocumentPreview::View::epub:
        return p->epubView()->state() != MobileEpubView::State::loading;
    case MobileDocumentPreview::View::image:
        return !p->imageView()->image().isNull();
    case MobileDocumentPreview::View::media:
        return p->video()->media()->duration() > 0 || !p->video()->media()->failureText().isEmpty();
    // The remaining views have nothing that is waited for here.
    default:
        return true;
    }
}

// Pandoc picks the output format from the extension of out. A missing program, a run of over a
// minute and a failing exit code all give false.
bool previewShotPandoc(const QString& md, const QString& out) {
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("pandoc")), {md, QStringLiteral("-o"), out});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

} // namespace

TEST(MobilePreviewShots, EachKindInKoreanAndEnglish) {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    L10nService::instance().ensureLoaded();
    // Pandoc is required and its absence ends the test, while a missing ffmpeg only costs the
    // media shot.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pandoc")).isEmpty()) << "pandoc is installed by install-deps";
    QTemporaryDir dir;
    auto file = [&dir](const QString& name) { return dir.filePath(name); };
    QFile md(file(QStringLiteral("doc.md")));
    ASSERT_TRUE(md.open(QIODevice::WriteOnly));
    md.write("# 태초의 말씀 / In the beginning\n\n"
             "태초에 말씀이 계시니라. 이 말씀이 하나님과 함께 계셨으니 이 말씀은 곧 하나님이시니라.\n\n"
             "In the beginning was the Word, and the Word was with God, and the Word was God.\n\n"
             "# 빛 / The light\n\n그 빛이 어둠에 비치되 어둠이 깨닫지 못하더라.\n\nThe light shines in the darkness.\n");
    md.close();
    ASSERT_TRUE(previewShotPandoc(md.fileName(), file(QStringLiteral("words.docx"))));
    ASSERT_TRUE(previewShotPandoc(md.fileName(), file(QStringLiteral("slides.pptx"))));
    {
        ZipWriter w(file(QStringLiteral("table.xlsx")));
        w.addBytes(QStringLiteral("xl/sharedStrings.xml"),
                   QStringLiteral("<sst><si><t>책 / Book</t></si><si><t>장 / Chapters</t></si><si><t>창세기 Genesis</t></si>"
                                  "<si><t>출애굽기 Exodus</t></si><si><t>시편 Psalms</t></si></sst>")
                       .toUtf8(),
                   6, QDateTime::currentDateTime());
        // A cell marked t="s" holds an index into the shared strings, counted from 0, and other
        // cells hold the number itself. The second row therefore reads "창세기 Genesis" and 50.
        w.addBytes(QStringLiteral("xl/worksheets/sheet1.xml"),
                   "<worksheet><sheetData><row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row>"
                   "<row><c t=\"s\"><v>2</v></c><c><v>50</v></c></row><row><c t=\"s\"><v>3</v></c><c><v>40</v></c></row>"
                   "<row><c t=\"s\"><v>4</v></c><c><v>150</v></c></row></sheetData></worksheet>",
                   6, QDateTime::currentDateTime());
        // A zip's directory stands at its end, so the file must be closed before a preview can
        // read it.
        w.close();
    }
    QImage picture(600, 400, QImage::Format_RGB32);
    picture.fill(QColor(0x3A, 0x6E, 0x8F));
    {
        // The inner block ends the painter before the picture is saved.
        QPainter p(&picture);
        p.setBrush(QColor(0xF2, 0xC1, 0x4E));
        p.drawEllipse(QPoint(420, 120), 70, 70);
        p.setBrush(QColor(0x2E, 0x5A, 0x3C));
        p.drawPolygon(QPolygon({QPoint(0, 400), QPoint(250, 150), QPoint(520, 400)}));
    }
    ASSERT_TRUE(picture.save(file(QStringLiteral("hills.png"))));
    // Opening for writing creates the file and the temporary object closes it again. Both files
    // stay empty, so their names are all the preview has to go by.
    QFile(file(QStringLiteral("old.doc"))).open(QIODevice::WriteOnly);
    QFile(file(QStringLiteral("clip.wmv"))).open(QIODevice::WriteOnly);
    const QString epub = zelvora::test::zipEpubFiles(
        dir, {{"META-INF/container.xml", zelvora::test::epubContainer("OEBPS/content.opf")},
              {"OEBPS/content.opf", zelvora::test::epubPackage({{"c1", "c1.xhtml"}}, {"c1"})},
              {"OEBPS/c1.xhtml", zelvora::test::epubPage("<h2>1장 / Chapter 1</h2><p>태초에 하나님이 천지를 창조하시니라. "
                                                         "In the beginning God created the heaven and the earth.</p>")}});
    ASSERT_FALSE(epub.isEmpty());
    const QString clip = file(QStringLiteral("clip.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                 {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=size=320x240:rate=30:duration=2"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip});
    // If ffmpeg cannot be started the wait returns false and the exit code is not looked at. The
    // clip's two seconds at 30 frames per second make 60 frames.
    const bool haveClip = ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;

    struct Shot {
        const char* name;
        QString file;
    };
    // The name goes into the picture's file name and also decides below which kinds get a dark
    // shot. gone.txt is never created, which is the point of its entry, and without a clip the
    // media entry has an empty path and is skipped.
    const Shot shots[] = {
        {"docx", file(QStringLiteral("words.docx"))},  {"xlsx", file(QStringLiteral("table.xlsx"))},
        {"pptx", file(QStringLiteral("slides.pptx"))}, {"doc_unsupported", file(QStringLiteral("old.doc"))},
        {"unsupported", file(QStringLiteral("clip.wmv"))}, {"not_found", file(QStringLiteral("gone.txt"))},
        {"epub", epub},                                {"picture_zoomed", file(QStringLiteral("hills.png"))},
        {"media", haveClip ? clip : QString()},
    };
    const QString folder = zelvora::test::screenshotFolder();
    for (const char* lang : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        for (const char* bg : {"default", "dark"}) {
            ViewerPrefs::i().set({.bg2 = QString::fromLatin1(bg)});
            // With a clip there are nine light shots and three dark ones per language, 24 in all.
            for (const Shot& s : shots) {
                if (s.file.isEmpty()) continue;
                // The light look for every kind, the dark one for the texts.
                if (QByteArray(bg) == "dark" && !QByteArray(s.name).startsWith("docx") && QByteArray(s.name) != "xlsx" &&
                    QByteArray(s.name) != "doc_unsupported")
                    continue;
                PreviewShotPage shot = previewShotOpen(s.file, QStringLiteral("창세기 Genesis"));
                ASSERT_TRUE(QTest::qWaitFor([&] { return previewShotReady(shot.preview); }, 20000)) << s.name;
                // libmpv now and then refuses a file on a loaded machine; the shot is of the view, so a
                // few more tries are allowed.
                for (int again = 0; again < 3 && shot.preview->video() && shot.preview->video()->media()->duration() <= 0;
                     ++again) {
                    // The new page is built before the assignment destroys the old one, and the
                    // preview pointer is replaced along with it. With three repeats a clip is
                    // opened four times at most.
                    shot = previewShotOpen(s.file, QStringLiteral("창세기 Genesis"));
                    ASSERT_TRUE(QTest::qWaitFor([&] { return previewShotReady(shot.preview); }, 20000)) << s.name;
                }
                if (shot.preview->imageView()) {
                    // Zooming needs a decoded picture, which the wait above has made sure of.
                    shot.preview->imageView()->zoomTo(2.5, QPointF(260, 180));
                    EXPECT_DOUBLE_EQ(shot.preview->imageView()->scale(), 2.5);
                }
                if (MobileVideo* video = shot.preview->video()) {
                    // A frame to look at; the shot is taken without one on a machine that cannot decode.
                    video->media()->player()->seek(500);
                    (void)QTest::qWaitFor([&] { return !video->media()->surface()->lastFrame().isNull(); }, 15000);
                }
                if (shot.preview->textView()) {
                    // Being ready also covers a text that failed to load, so the state is checked
                    // again here to keep an error message from passing as a document.
                    EXPECT_EQ(shot.preview->textView()->state(), TextFuture::State::showing) << s.name;
                }
                // Lets the zoom, the frame or the text be laid out and painted before the grab.
                QCoreApplication::processEvents();
                // The spreadsheet on the dark background in Korean becomes
                // preview_xlsx_ko_dark.png, so no shot overwrites another.
                EXPECT_TRUE(shot.page->grab().save(
                    QDir(folder).filePath(QStringLiteral("preview_%1_%2_%3.png").arg(QLatin1String(s.name), lang, bg))))
                    << s.name;
            }
        }
    }
    // The loops end on Korean and the dark background, which tests that run later in this process
    // would otherwise see.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    ViewerPrefs::i().set({.bg2 = QStringLiteral("default")});
}
