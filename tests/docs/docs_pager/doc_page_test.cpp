/*
 * Checks the page that shows one document: which viewer and buttons a file name brings, how the
 * bars follow the viewer background, what the share actions send, and how the page closes. The
 * tests write real files into the fixture's directory, show a page on them and drive it with mouse
 * and key events. Loading and sharing finish later, so their results are polled with a timeout,
 * while the choice of view is read straight after opening. The viewer settings are shared by the
 * whole process, so the test that changes them puts the background back.
 */
#include "ui/preview/mobile_doc_page.h"

#include "platform/plugin_registry.h"
#include "services/backup/device_backup_zip.h"
#include "ui/preview/mobile_epub_view.h"
#include "platform/preferences.h"
#include "services/reading/viewer_prefs.h"
#include "services/settings/l10n_service.h"
#include "ui/desk/desk_navigator.h"
#include "ui/preview/mobile_document_preview.h"
#include "ui/reader/viewer_settings_sheet.h"
#include "ui/reader/wqm_reader_chrome.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/shell/wqm_share.h"

#include "import/epub/epub_fixture.h"
#include "docs_pager_fixture.h"
#include "support/qtry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace zelvora;

namespace {

class DocPage : public test::DocsPagerFixture {
  protected:
    void TearDown() override {
        // The page is destroyed before the base class tears down; left to the member's destructor,
        // it would outlive that step.
        page.reset();
        DocsPagerFixture::TearDown();
    }

    // Returns the full path. The QFile closes on return, so the bytes are on disk before a page
    // opens the file. The check is an EXPECT because ASSERT needs a function returning void.
    QString write(const QString& name, const QByteArray& bytes = "text\n") {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write(bytes);
        return path;
    }

    // Shows the page as a window of its own, with no navigator around it. The fixture keeps one
    // page at a time: a second call destroys the previous one, so pointers from an earlier call
    // must not be used afterwards.
    MobileDocPage* open(const QString& path, const QString& title) {
        page = std::make_unique<MobileDocPage>(path, title);
        page->resize(390, 700);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return page.get();
    }

    std::unique_ptr<MobileDocPage> page;
};

// One row of the table below: the file name, whether viewer settings are expected for it, and the
// view the preview must choose.
struct DocPageKind {
    const char* name;
    bool settings;
    MobileDocumentPreview::View view;
};

TEST_F(DocPage, TheSettingsButtonComesWithTheReflowedFormatsOnly) {
    // View and settings vary separately: data.json is shown as text yet has no settings button.
    // Upper-case names such as LOG.TXT check that case does not matter.
    const DocPageKind kinds[] = {
        {"Notes.MD", true, MobileDocumentPreview::View::text},
        {"story.markdown", true, MobileDocumentPreview::View::text},
        {"LOG.TXT", true, MobileDocumentPreview::View::text},
        {"table.csv", true, MobileDocumentPreview::View::text},
        {"report.pdf", false, MobileDocumentPreview::View::pdf},
        {"data.json", false, MobileDocumentPreview::View::text},
        {"server.log", false, MobileDocumentPreview::View::text},
        {"page.html", false, MobileDocumentPreview::View::text},
        {"README", false, MobileDocumentPreview::View::unsupported},
        // The extension is what counts, not a name that merely ends in its letters.
        {"cmd", false, MobileDocumentPreview::View::unsupported},
        {"notes.md.bak", false, MobileDocumentPreview::View::unsupported},
    };
    for (const DocPageKind& k : kinds) {
        const QString name = QString::fromLatin1(k.name);
        SCOPED_TRACE(k.name);
        // The static name check and the button on a real page are held to the same value, so the
        // two cannot drift apart unnoticed.
        EXPECT_EQ(MobileDocPage::_hasViewerPrefs(name), k.settings);
        MobileDocPage* p = open(write(name), name);
        EXPECT_EQ(p->settingsButton() != nullptr, k.settings);
        ASSERT_NE(p->shareButton(), nullptr);
        EXPECT_EQ(p->shareButton()->toolTip(), L10nService::instance().tr(QStringLiteral("commonShare")));
        if (p->settingsButton()) {
            EXPECT_EQ(p->settingsButton()->toolTip(), L10nService::instance().tr(QStringLiteral("wqmViewerSettings")));
        }
        EXPECT_EQ(p->scaffold()->title(), name);
        ASSERT_NE(p->preview(), nullptr);
        EXPECT_EQ(p->preview()->view(), k.view);
    }
    // Only the name check is tested for these two; no file is written and no page is opened.
    for (const char* name : {"slides.pptx", "sheet.xlsx"})
        EXPECT_TRUE(MobileDocPage::_hasViewerPrefs(QString::fromLatin1(name))) << name;
}

TEST_F(DocPage, AnEpubAndAWordFileOpenInTheirViewersUnderTheSettingsButton) {
    // The smallest chain a reader can follow: the container names the package, the package lists
    // c1 in its manifest and reading order, and c1 is the one chapter.
    const QString epub = test::zipEpubFiles(
        dir, {{"META-INF/container.xml", test::epubContainer("OEBPS/content.opf")},
              {"OEBPS/content.opf", test::epubPackage({{"c1", "c1.xhtml"}}, {"c1"})},
              {"OEBPS/c1.xhtml", test::epubPage("<p>In the beginning.</p>")}});
    ASSERT_FALSE(epub.isEmpty());
    const QString docx = dir.filePath(QStringLiteral("Words.DOCX"));
    {
        // The archive must be closed before the page opens it, since a zip's directory is written
        // at its end.
        ZipWriter w(docx);
        w.addBytes(QStringLiteral("word/document.xml"), "<w:document><w:p><w:r><w:t>From the file</w:t></w:r></w:p></w:document>",
                   6, QDateTime::currentDateTime());
        w.close();
    }
    MobileDocPage* p = open(epub, QStringLiteral("book.epub"));
    EXPECT_NE(p->settingsButton(), nullptr);
    ASSERT_EQ(p->preview()->view(), MobileDocumentPreview::View::epub);
    // Waits only for loading to end, so a book that fails to open is reported by the next line
    // with the state it reached, not as a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(p->preview()->epubView()->state() != MobileEpubView::State::loading, 15000);
    EXPECT_EQ(p->preview()->epubView()->state(), MobileEpubView::State::showing);

    p = open(docx, QStringLiteral("Words.DOCX"));
    EXPECT_NE(p->settingsButton(), nullptr);
    ASSERT_NE(p->preview()->textView(), nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(p->preview()->textView()->state(), TextFuture::State::showing, 15000);
    // The single paragraph comes out as its text plus a line break.
    EXPECT_EQ(p->preview()->textView()->shownText(), QStringLiteral("From the file\n"));
}

TEST_F(DocPage, TheSettingsButtonOpensTheViewerSettings) {
    MobileDocPage* p = open(write(QStringLiteral("Notes.MD"), "# Title\n\nBody\n"), QStringLiteral("Notes.MD"));
    ASSERT_NE(p->settingsButton(), nullptr);
    // No sheet exists before the click, so the one found afterwards was opened by it.
    EXPECT_EQ(p->findChild<ViewerSettingsSheet*>(), nullptr);
    QTest::mouseClick(p->settingsButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(p->window()->findChild<ViewerSettingsSheet*>() != nullptr, 5000);
}

TEST_F(DocPage, TheBarsFollowTheViewerBackgroundWhileShown) {
    // Starts from a known background, whatever the shared settings held before. The later change
    // is made while the page is on screen, and the same page must pick it up without being
    // reopened.
    ViewerPrefs::i().set({.bg2 = QStringLiteral("default")});
    MobileDocPage* p = open(write(QStringLiteral("a.txt")), QStringLiteral("a.txt"));
    const QColor lightInk = p->scaffold()->titleBar()->palette().color(QPalette::WindowText);
    EXPECT_EQ(p->scaffold()->palette().color(QPalette::Window), ViewerPrefs::i().bgColor());
    ViewerPrefs::i().set({.bg2 = QStringLiteral("black")});
    ASSERT_TRUE(ViewerPrefs::i().isDark());
    EXPECT_EQ(p->scaffold()->palette().color(QPalette::Window), ViewerPrefs::i().bgColor());
    const QColor darkInk = p->scaffold()->titleBar()->palette().color(QPalette::WindowText);
    // Lightness runs from 0 to 255. The gap between the two limits means one unchanged ink cannot
    // pass both: a grey of 128 fails each of them.
    EXPECT_GT(darkInk.lightness(), 160) << "light text on the dark bar";
    EXPECT_LT(lightInk.lightness(), 100) << "dark text on the light bar";
    // The icons are drawn again in the bar's ink.
    const QImage share = p->shareButton()->icon().pixmap(MobileDocPage::kActionIconPx).toImage();
    // Counts pixels that are both nearly opaque and light, which leaves out the faint edges of the
    // strokes. One such pixel is enough to show the icon is no longer drawn in the dark ink.
    int lightPixels = 0;
    for (int y = 0; y < share.height(); ++y)
        for (int x = 0; x < share.width(); ++x)
            if (qAlpha(share.pixel(x, y)) > 200 && QColor(share.pixel(x, y)).lightness() > 160) ++lightPixels;
    EXPECT_GT(lightPixels, 0);
    ViewerPrefs::i().set({.bg2 = QStringLiteral("default")});
}

TEST_F(DocPage, TheBarsShareButtonAnchorsAtItselfAndThePreviewsOfferAtThePage) {
    test::RecordingShareSheet* sheet = shareSheet();
    // Without an extension the preview can only offer the file outside, from its placeholder.
    const QString path = write(QStringLiteral("README"));
    MobileDocPage* p = open(path, QStringLiteral("Read me"));
    QTest::mouseClick(p->shareButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(sheet->requests.size(), 1, 5000);
    EXPECT_EQ(sheet->requests[0].paths, QStringList{path});
    EXPECT_EQ(sheet->requests[0].subject, QStringLiteral("Read me"));
    // Joining lets both an empty list and a list holding one empty string pass.
    EXPECT_TRUE(sheet->requests[0].mimeTypes.join(QString()).isEmpty()) << "no MIME type is given";
    EXPECT_EQ(sheet->requests[0].origin, wqmOriginOf(p->shareButton()));

    ASSERT_NE(p->preview()->placeholder(), nullptr);
    QTest::mouseClick(p->preview()->placeholder()->openButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(sheet->requests.size(), 2, 5000);
    EXPECT_EQ(sheet->requests[1].paths, QStringList{path});
    EXPECT_EQ(sheet->requests[1].subject, QStringLiteral("Read me"));
    EXPECT_EQ(sheet->requests[1].origin, wqmOriginOf(p));
    // Proves that the two origins really differ; otherwise the comparisons above could both hold
    // with the same rectangle.
    EXPECT_NE(sheet->requests[0].origin, sheet->requests[1].origin);
}

TEST_F(DocPage, AMissingFileShowsThePlaceholderAndCanStillBeOffered) {
    test::RecordingShareSheet* sheet = shareSheet();
    MobileDocPage* p = open(dir.filePath(QStringLiteral("gone.txt")), QStringLiteral("gone.txt"));
    EXPECT_EQ(p->preview()->view(), MobileDocumentPreview::View::notFound);
    QTest::mouseClick(p->shareButton(), Qt::LeftButton);
    // The share refuses a file that is not there, and says so; the sheet never opens.
    auto said = [p] {
        // Joins the messages of all snack bars under the window. With none there yet the result is
        // empty, so the wait below simply polls on.
        QStringList out;
        for (TimedSnackBar* bar : p->window()->findChildren<TimedSnackBar*>()) out << bar->message();
        return out.join(QLatin1Char('\n'));
    };
    QTRY_VERIFY_WITH_TIMEOUT(said().startsWith(QStringLiteral("Share: ")), 5000);
    // Checked only after the message has appeared; straight after the click, an empty list could
    // just mean the share had not run yet.
    EXPECT_TRUE(sheet->requests.isEmpty());
}

TEST_F(DocPage, OnlyRegularFilesAreRead) {
    // A pipe named like a text file would block any reader for ever; so would a link to it.
    const QString fifo = dir.filePath(QStringLiteral("x.md"));
    // The mode gives the owner read and write access, so missing permission is not what keeps the
    // page from reading the pipe.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = dir.filePath(QStringLiteral("y.md"));
    ASSERT_TRUE(QFile::link(fifo, link));
    for (const QString& path : {fifo, link}) {
        SCOPED_TRACE(path.toStdString());
        MobileDocPage* p = open(path, QFileInfo(path).fileName());
        EXPECT_EQ(p->preview()->view(), MobileDocumentPreview::View::notFound);
        EXPECT_EQ(p->preview()->textView(), nullptr) << "no read was started";
        // The button goes by the name alone, so it is there even though nothing could be read.
        EXPECT_NE(p->settingsButton(), nullptr);
    }
    // A regular file of the same kind is read and shown.
    MobileDocPage* p = open(write(QStringLiteral("z.md"), "# Shown\n"), QStringLiteral("z.md"));
    ASSERT_NE(p->preview()->textView(), nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(p->preview()->textView()->state(), TextFuture::State::showing, 15000);
}

// Closes a pushed page in three ways, then checks a page without a navigator. The navigator's
// depth does not count its home widget: it is 1 after a push and must be back at 0 before the next
// round pushes a new page.
TEST_F(DocPage, BackAndEscCloseThePage) {
    const QString path = write(QStringLiteral("a.txt"));
    auto* home = new QLabel(QStringLiteral("home"));
    DeskNavigator nav(home);
    nav.resize(390, 700);
    nav.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&nav));
    enum class How { backButton, escape, escapeInTheText };
    for (How how : {How::backButton, How::escape, How::escapeInTheText}) {
        auto* p = new MobileDocPage(path, QStringLiteral("a.txt"));
        auto pushed = nav.push(p);
        ASSERT_EQ(nav.depth(), 1);
        if (how == How::backButton) {
            QTest::mouseClick(p->backButton(), Qt::LeftButton);
        } else if (how == How::escape) {
            // Focus may rest on the page or on a widget inside it. The key is then sent to
            // whichever widget holds it, as a real keyboard would, so Escape has to find its way
            // to the page from there.
            QTRY_VERIFY_WITH_TIMEOUT(p->hasFocus() || p->isAncestorOf(QApplication::focusWidget()), 5000);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            // The shown text takes the keyboard when clicked; Esc still leaves.
            ASSERT_NE(p->preview()->textView(), nullptr);
            QTRY_COMPARE_WITH_TIMEOUT(p->preview()->textView()->state(), TextFuture::State::showing, 15000);
            // A scroll area takes mouse events on its viewport but holds the focus itself, so the
            // click goes to one and the focus check below to the other.
            QWidget* text = p->preview()->textView()->textView()->viewport();
            QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(20, 80));
            QTRY_VERIFY_WITH_TIMEOUT(p->preview()->textView()->textView()->hasFocus(), 5000);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        QTRY_COMPARE_WITH_TIMEOUT(nav.depth(), 0, 5000);
    }
    // Outside a navigator the page asks its holder.
    MobileDocPage* alone = open(path, QStringLiteral("a.txt"));
    int asked = 0;
    QObject::connect(alone, &MobileDocPage::backRequested, [&asked] { ++asked; });
    QTest::mouseClick(alone->backButton(), Qt::LeftButton);
    // Exactly one request per click; the signal arrives during the click, so no wait is needed.
    EXPECT_EQ(asked, 1);
}

} // namespace
