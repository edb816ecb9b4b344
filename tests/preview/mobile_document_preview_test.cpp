/*
 * Drives the phone-sized document preview through its public accessors and checks which viewer,
 * bar or placeholder a file gets, how its text looks and how it ties into the reader chrome. A
 * test writes a small file into a temporary folder, opens a preview on it and, for text, waits
 * until the text view has left its waiting state before looking at it. Locale, viewer preferences
 * and the preferences store are process-wide singletons, so the fixture sets them before a test
 * and puts the locale back afterwards. Previews in one test share one chrome, which makes the
 * order in which they are opened and destroyed matter.
 */
#include "ui/preview/mobile_document_preview.h"

#include "platform/preferences.h"
#include "services/backup/device_backup_zip.h"
#include "services/reading/viewer_prefs.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/pdf/pdf_page_view.h"
#include "ui/preview/mobile_epub_view.h"
#include "ui/preview/zoomable_image.h"
#include "ui/reader/wqm_reader_chrome.h"

#include "support/qtry.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

using namespace zelvora;

namespace {

// Looks the key up in the locale that is active at the time of the call. An expected message must
// therefore be fetched under the same locale as the preview it is compared with.
QString mdpTr(const char* key) { return L10nService::instance().tr(QLatin1String(key)); }

// A folder of preview files and a reader chrome; previews are made at phone size.
class MobilePreview : public ::testing::Test {
  protected:
    // The singletons outlive a test, so a background or locale set by an earlier one would carry
    // over. Fresh in-memory preferences and explicit values give a known start; the colours
    // checked later depend on bg2.
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        ViewerPrefs::i().set({.bg2 = QStringLiteral("default"), .font2 = QStringLiteral("batang")});
    }
    // The viewer table switches the locale to Korean for one of its rows, and a failed assertion
    // can leave a test at that point. Resetting here covers that case too.
    void TearDown() override { L10nService::instance().setLocaleByCode(QStringLiteral("en")); }

    // Builds the name without creating anything, which is what the tests for missing files rely
    // on.
    QString path(const QString& name) const { return _dir.filePath(name); }
    // Replaces a file that already has this name, which the rebuild test uses to change a document
    // on disk. The QFile is a local, so it is flushed and closed on return, before the caller
    // opens the path. The open is checked with EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    QString write(const QString& name, const QByteArray& bytes) const {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // Entries get a fixed date, so the archive does not depend on the clock. A ZIP keeps its
    // directory at the end, so the writer is closed before the path is handed out.
    QString writeZip(const QString& name, const QList<std::pair<QString, QByteArray>>& entries) const {
        ZipWriter w(path(name));
        for (const auto& [entry, bytes] : entries) w.addBytes(entry, bytes, 6, QDateTime(QDate(2026, 1, 1), QTime()));
        w.close();
        return path(name);
    }
    // Builds the smallest Word package these tests need, a single document part. The paragraphs
    // are inserted as they stand and must already be well-formed w:p elements.
    QString docx(const QString& name, const QByteArray& paragraphs) const {
        return writeZip(name, {{QStringLiteral("word/document.xml"), "<w:document><w:body>" + paragraphs + "</w:body></w:document>"}});
    }

    // The software renderer and the audio output named "null" are requested here, so tests going
    // through this helper share those options. The preview receives a plain pointer to the chrome;
    // the fixture's member outlives it because previews are locals of the test body. It is sized
    // and shown so that layout and scroll ranges have a real viewport to work with.
    std::unique_ptr<MobileDocumentPreview> open(const QString& file, std::function<void()> onOpen = {}) {
        MobileDocumentPreview::Options options;
        options.media.audioOutput = QStringLiteral("null");
        options.renderer = MediaSurface::Renderer::software;
        auto preview = std::make_unique<MobileDocumentPreview>(file, QStringLiteral("The title"), std::move(onOpen),
                                                               &chrome, options);
        preview->resize(390, 700);
        preview->show();
        return preview;
    }
    // Being settled covers failure as well as success, so callers assert the state they expect
    // next. For a preview without a text view this stays false, and waiting on it would run into
    // the timeout.
    static bool settled(const MobileDocumentPreview& p) {
        return p.textView() && p.textView()->state() != TextFuture::State::waiting;
    }

    // Shared by the previews a test opens, including two that are alive together. A test that
    // reads its progress or seek hook must mind which preview was opened last.
    WqmReaderChrome chrome;
    // Removed with its files when the fixture goes, after the previews local to the test body have
    // been destroyed.
    QTemporaryDir _dir;
};

// One row of the viewer table. The language belongs to the row because the bar's program name is
// translated; bar is UTF-8 so that it can hold the Korean name.
struct ChoiceCase {
    const char* file;   // created under the folder unless `create` is false
    bool create;
    const char* lang;
    MobileDocumentPreview::View view;
    const char* bar;    // the bar's program, nullptr for no bar
    bool markdown;      // for text views
};

// The created files hold just the letter x, so the choice must come from the name and not from the
// contents. REPORT.DOCX still gets a text view although it is no archive; its failure would show
// up later, inside that view.
TEST_F(MobilePreview, ChoosesTheViewerByTheLowerCasedExtension) {
    using V = MobileDocumentPreview::View;
    // The bar and the viewer are separate decisions: old.doc cannot be previewed yet has a Word
    // bar, while notes.md is shown without one. Spreadsheets differ too, since table.csv is plain
    // text and book.xlsx goes through markdown.
    const ChoiceCase cases[] = {
        {"REPORT.DOCX", true, "en", V::text, "Word", false},
        {"table.csv", true, "en", V::text, "Excel", false},
        {"deck.pptx", true, "en", V::text, "PowerPoint", true},
        {"book.xlsx", true, "en", V::text, "Excel", true},
        {"old.doc", true, "en", V::unsupported, "Word", false},
        {"letter.rtf", true, "en", V::unsupported, "Word", false},
        {"scan.pdf", true, "en", V::pdf, nullptr, false},
        {"book.epub", true, "en", V::epub, nullptr, false},
        {"form.hwp", true, "ko", V::unsupported, "한글", false},
        {"form.hwpx", true, "en", V::unsupported, "Hangul", false},
        {"talk.key", true, "en", V::unsupported, "Keynote", false},
        {"clip.wmv", true, "en", V::unsupported, nullptr, false},
        {"data.bin", true, "en", V::unsupported, nullptr, false},
        {"notes.md", true, "en", V::text, nullptr, true},
        {"notes.markdown", true, "en", V::text, nullptr, true},
        {"page.HTML", true, "en", V::text, nullptr, false},
        {"run.log", true, "en", V::text, nullptr, false},
        {"photo.JPG", true, "en", V::image, nullptr, false},
        {"phone.heic", true, "en", V::image, nullptr, false},
        {"song.mp3", true, "en", V::media, nullptr, false},
        {"gone.txt", false, "en", V::notFound, nullptr, false},
    };
    for (const ChoiceCase& c : cases) {
        // Set before the preview is made, because its bar and messages are compared in this row's
        // language. Under "ko" the program for form.hwp is 한글, while form.hwpx under "en" expects
        // Hangul.
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        // The row for gone.txt takes the path without writing it, so a supported extension alone
        // must not be enough to get a text view.
        const QString file = c.create ? write(QString::fromUtf8(c.file), "x") : path(QString::fromUtf8(c.file));
        auto preview = open(file);
        EXPECT_EQ(preview->view(), c.view) << c.file;
        if (c.bar) {
            ASSERT_NE(preview->bar(), nullptr) << c.file;
            EXPECT_EQ(preview->bar()->appName(), QString::fromUtf8(c.bar)) << c.file;
            // The button's label is a translated sentence around the program name, so it is
            // searched for the name and not compared as a whole.
            EXPECT_TRUE(preview->bar()->editButton()->text().contains(QString::fromUtf8(c.bar))) << c.file;
        } else {
            EXPECT_EQ(preview->bar(), nullptr) << c.file;
        }
        if (c.view == V::text) {
            ASSERT_NE(preview->textView(), nullptr) << c.file;
            EXPECT_EQ(preview->textView()->markdown(), c.markdown) << c.file;
        }
        if (c.view == V::unsupported) {
            ASSERT_NE(preview->placeholder(), nullptr) << c.file;
            EXPECT_EQ(preview->placeholder()->iconName(), QStringLiteral("file")) << c.file;
            EXPECT_EQ(preview->placeholder()->message(), mdpTr("nativePreviewUnsupported")) << c.file;
        }
    }
}

// The folder is named folder.txt on purpose: the path exists and its extension is a supported one,
// so just a check for a regular file can turn it away.
TEST_F(MobilePreview, AnEmptyOrBlankPathOrAFolderIsNotFound) {
    QDir().mkpath(path(QStringLiteral("folder.txt")));
    for (const QString& p : {QString(), QStringLiteral("   "), path(QStringLiteral("folder.txt"))}) {
        auto preview = open(p);
        ASSERT_EQ(preview->view(), MobileDocumentPreview::View::notFound) << p.toStdString();
        ASSERT_NE(preview->placeholder(), nullptr);
        EXPECT_EQ(preview->placeholder()->iconName(), QStringLiteral("folder_off"));
        // The message quotes the path exactly as it was given. For the blank case the three spaces
        // are expected in it, not a trimmed string.
        EXPECT_EQ(preview->placeholder()->message(),
                  L10nService::instance().t(QStringLiteral("previewNotFound"), {{QStringLiteral("path"), p}}));
    }
}

// The contents are not a readable PDF, and still the page view must exist with its settings. The
// view is therefore chosen and configured without waiting for the document to load. The object
// name carries the full path, which tells the views of different files apart.
TEST_F(MobilePreview, PdfGetsThePageViewWithItsSettings) {
    const QString file = write(QStringLiteral("scan.pdf"), "%PDF-1.4 not really");
    auto preview = open(file);
    ASSERT_NE(preview->pdfView(), nullptr);
    EXPECT_EQ(preview->pdfView()->objectName(), QStringLiteral("mobile-pdf-") + file);
    EXPECT_EQ(preview->pdfView()->settings().pageMargin, MobileDocumentPreview::kPdfPageMargin);
    EXPECT_EQ(preview->pdfView()->settings().background, MobileDocumentPreview::kPdfBackground);
}

// Runs without the fixture, so it sets the locale itself; otherwise .hwp could come back under its
// Korean name. The extension is matched with its dot and without regard to case: ".DOC" gives
// Word, while "docx" without the dot gives no value.
TEST(EditorApp, NamesTheProgramOfEachOfficeExtension) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const std::pair<const char*, const char*> cases[] = {
        {".docx", "Word"},  {".DOC", "Word"},          {".rtf", "Word"},     {".pptx", "PowerPoint"},
        {".ppt", "PowerPoint"}, {".xlsx", "Excel"},    {".xls", "Excel"},    {".csv", "Excel"},
        {".hwp", "Hangul"}, {".pages", "Pages"},       {".numbers", "Numbers"}, {".key", "Keynote"},
        {".txt", nullptr},  {".pdf", nullptr},         {"", nullptr},        {"docx", nullptr},
    };
    for (const auto& [ext, app] : cases) {
        const auto got = editorAppForExtension(QString::fromLatin1(ext));
        if (app) EXPECT_EQ(got, QString::fromLatin1(app)) << ext;
        else EXPECT_FALSE(got) << ext;
    }
}

// The word is split over two runs, Hel and lo, which must join without a space, and the paragraph
// adds the line break: "Hello\n". Two backgrounds and four fonts make eight previews of the same
// file.
TEST_F(MobilePreview, WordTextShowsInTheReadersLookInLightAndDark) {
    const QString file = docx(QStringLiteral("a.docx"), "<w:p><w:r><w:t>Hel</w:t></w:r><w:r><w:t>lo</w:t></w:r></w:p>");
    for (const char* bg : {"default", "dark"}) {
        for (const char* font : {"batang", "dotum", "sans", "garamond"}) {
            ViewerPrefs::i().set({.bg2 = QString::fromLatin1(bg), .font2 = QString::fromLatin1(font)});
            auto preview = open(file);
            ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*preview); }, 15000));
            TextFuture* text = preview->textView();
            // Waiting also ends on a failure, so this must be asserted before the text and the
            // widget inside are used.
            ASSERT_EQ(text->state(), TextFuture::State::showing);
            EXPECT_EQ(text->shownText(), QStringLiteral("Hello\n"));
            QTextEdit* view = text->textView();
            const bool dark = QByteArray(bg) == "dark";
            EXPECT_EQ(view->palette().color(QPalette::Text), QColor::fromRgba(dark ? 0xFFECECEC : 0xFF1F2A2E)) << bg;
            EXPECT_EQ(view->palette().color(QPalette::Base), ViewerPrefs::i().bgColor()) << bg;
            const QFont f = view->document()->defaultFont();
            EXPECT_EQ(f.family(), ViewerPrefs::familyForFont(QString::fromLatin1(font))) << font;
            // One pixel above the reader's own size, then rounded. A reader size of 17.5 would
            // give 18.5 and so a 19 pixel font.
            EXPECT_EQ(f.pixelSize(), qRound(AppSettings::instance().readerFontSize() + 1));
            const QTextBlockFormat block = view->document()->begin().blockFormat();
            EXPECT_EQ(block.lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
            // With proportional height Qt reads the value as a percentage, so lines stand at 1.6
            // times their single height.
            EXPECT_EQ(block.lineHeight(), 160);
            const QTextFrameFormat frame = view->document()->rootFrame()->frameFormat();
            EXPECT_EQ(frame.leftMargin(), 12);
            EXPECT_EQ(frame.rightMargin(), 12);
            EXPECT_EQ(frame.topMargin(), 12);
            EXPECT_EQ(frame.bottomMargin(), 72);
            // Reading only must not cost the reader the selection: the text cannot be edited but
            // can still be marked with the mouse.
            EXPECT_TRUE(view->textInteractionFlags() & Qt::TextSelectableByMouse);
            EXPECT_TRUE(view->isReadOnly());
        }
    }
}

// The space kept free for the page's bars is 48 and must be applied once. Without an edit bar the
// text takes it itself, 48 + 12 = 60 above the first line. With a bar, the bar is pushed down by
// 48 and the text below keeps its plain margin of 12.
TEST_F(MobilePreview, TheTextStartsBelowThePagesBars) {
    const QString alone = write(QStringLiteral("a.md"), "# Title");
    const QString under = docx(QStringLiteral("b.docx"), "<w:p><w:r><w:t>x</w:t></w:r></w:p>");
    for (const auto& [file, top, stripAboveBar] : {std::tuple{alone, 48 + 12, false}, std::tuple{under, 12, true}}) {
        // Constructed directly because the fixture's helper leaves safeTop at its default.
        MobileDocumentPreview::Options options;
        options.safeTop = 48;
        MobileDocumentPreview preview(file, QStringLiteral("T"), {}, &chrome, options);
        preview.resize(390, 700);
        preview.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(preview); }, 15000));
        EXPECT_EQ(preview.textView()->textView()->document()->rootFrame()->frameFormat().topMargin(), top);
        if (stripAboveBar) {
            // Positions are settled by layout events, so these are run before the bar's place is
            // mapped into the preview.
            QCoreApplication::processEvents();
            EXPECT_EQ(preview.bar()->mapTo(&preview, QPoint(0, 0)).y(), 48) << "the bar starts below the page's bars";
        }
    }
}

// Empty is not the same as failed: each of the three files ends in the showing state. A package
// without its main part, or a file of zero bytes, reads as an empty text. Plain text then shows
// the unsupported message as its content, while a slide deck, being markdown, stays blank.
TEST_F(MobilePreview, EmptyPlainTextShowsTheUnsupportedMessageButEmptyMarkdownStaysEmpty) {
    const QString noDocument = writeZip(QStringLiteral("empty.docx"), {{QStringLiteral("docProps/app.xml"), "<a/>"}});
    const QString noSlides = writeZip(QStringLiteral("empty.pptx"), {{QStringLiteral("ppt/presentation.xml"), "<a/>"}});
    const QString emptyCsv = write(QStringLiteral("empty.csv"), "");
    const std::pair<QString, QString> cases[] = {
        {noDocument, mdpTr("nativePreviewUnsupported")},
        {emptyCsv, mdpTr("nativePreviewUnsupported")},
        {noSlides, QString()},
    };
    for (const auto& [file, shown] : cases) {
        auto preview = open(file);
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*preview); }, 15000));
        ASSERT_EQ(preview->textView()->state(), TextFuture::State::showing) << file.toStdString();
        EXPECT_EQ(preview->textView()->shownText(), shown) << file.toStdString();
    }
}

// Checks the finished text document and not the markdown behind it, so that a change in the
// generated syntax that no longer parses as a table, heading or rule is noticed.
TEST_F(MobilePreview, SheetsAndSlidesRenderAsMarkdownTablesAndRules) {
    const QString xlsx = writeZip(
        QStringLiteral("t.xlsx"),
        {{QStringLiteral("xl/worksheets/sheet1.xml"),
          "<worksheet><sheetData><row><c><v>Name</v></c><c><v>Year</v></c></row><row><c><v>Tavir</v></c><c><v>1817</v></c>"
          "</row></sheetData></worksheet>"}});
    auto sheet = open(xlsx);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*sheet); }, 15000));
    QTextDocument* doc = sheet->textView()->textView()->document();
    QTextTable* table = nullptr;
    // A block's cursor reports a table only when it stands inside one. The walk stops at the first
    // hit and leaves null if the sheet came out as ordinary lines.
    for (QTextBlock b = doc->begin(); b.isValid() && !table; b = b.next()) table = QTextCursor(b).currentTable();
    ASSERT_NE(table, nullptr) << "the sheet is a table, not its pipes";
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    // Cells count from zero, so (1, 1) is the second row and second column: Name, Year, then
    // Tavir, 1817.
    EXPECT_EQ(table->cellAt(1, 1).firstCursorPosition().block().text(), QStringLiteral("1817"));
    // The row of dashes that separates a markdown header from its body must be consumed by the
    // parser. If it is visible, the sheet was shown as raw text.
    EXPECT_FALSE(doc->toPlainText().contains(QStringLiteral("---")));

    const QString pptx = writeZip(QStringLiteral("s.pptx"),
                                  {{QStringLiteral("ppt/slides/slide1.xml"), "<p:sld><a:p><a:t>Hi</a:t></a:p></p:sld>"}});
    auto deck = open(pptx);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*deck); }, 15000));
    QTextDocument* slides = deck->textView()->textView()->document();
    bool heading = false, rule = false;
    for (QTextBlock b = slides->begin(); b.isValid(); b = b.next()) {
        // The slide title is expected as a level three heading with the slide's number counted
        // from 1.
        if (b.blockFormat().headingLevel() == 3 && b.text() == QStringLiteral("Slide 1")) heading = true;
        // Qt's markdown import stores a horizontal rule as this property on a block, not as
        // characters, so it cannot be found by searching the text.
        if (b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) rule = true;
    }
    EXPECT_TRUE(heading);
    EXPECT_TRUE(rule);
}

// A .docx that is not an archive still selects the text view, and the failure appears inside it.
// The edit bar stays, so the file can be opened in its program even though its text cannot be
// shown.
TEST_F(MobilePreview, AFailedTextShowsTheErrorPlaceholderWithItsMessage) {
    int opened = 0;
    const QString bad = write(QStringLiteral("bad.docx"), "this is no archive");
    auto preview = open(bad, [&opened] { ++opened; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*preview); }, 15000));
    TextFuture* text = preview->textView();
    ASSERT_EQ(text->state(), TextFuture::State::failed);
    ASSERT_NE(text->errorPlaceholder(), nullptr);
    EXPECT_EQ(text->errorPlaceholder()->iconName(), QStringLiteral("error"));
    // Keeps the part of the translated pattern before its first placeholder. From a pattern such
    // as "Bad file: {x}" it would take "Bad file: ", which allows a comparison without knowing
    // what is filled in.
    const QString start = mdpTr("previewNotPackage").section(QLatin1Char('{'), 0, 0);
    EXPECT_TRUE(text->errorPlaceholder()->message().startsWith(start)) << text->errorPlaceholder()->message().toStdString();
    ASSERT_NE(preview->bar(), nullptr) << "the bar stays above a failed office text";
    QTest::mouseClick(text->errorPlaceholder()->openButton(), Qt::LeftButton);
    QTest::mouseClick(preview->bar()->editButton(), Qt::LeftButton);
    // The placeholder's button and the bar's button must both end in the callback given to the
    // preview, one call for each click.
    EXPECT_EQ(opened, 2);
}

// The text view is built directly on a future, so the test decides when the result arrives and can
// look at the waiting state without racing a worker.
TEST_F(MobilePreview, ASpinnerShowsUntilThePendingTextCompletes) {
    // A promise stands for the worker: holding the pool would also hold the painter's own threads.
    QPromise<PreviewText> promise;
    // A future without a result that has been started counts as running, which is the state the
    // view must meet when it is created.
    promise.start();
    TextFuture text(promise.future(), false, QStringLiteral("T"), {}, &chrome, false);
    text.resize(390, 700);
    text.show();
    EXPECT_EQ(text.state(), TextFuture::State::waiting);
    auto* spinner = text.findChild<QWidget*>(QStringLiteral("textFutureSpinner"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible());
    // Must be listening before the promise is finished, or the signal could be gone by the time
    // the wait begins.
    QSignalSpy settledSpy(&text, &TextFuture::settled);
    promise.addResult(PreviewText::ok(QStringLiteral("late")));
    promise.finish();
    ASSERT_TRUE(settledSpy.wait(15000));
    EXPECT_EQ(text.state(), TextFuture::State::showing);
    EXPECT_EQ(text.shownText(), QStringLiteral("late"));
    // The pointer found while waiting is used again here, so the spinner has to be hidden and not
    // destroyed when the text arrives.
    EXPECT_FALSE(spinner->isVisible());
}

// The helper puts the line break into the string itself, so one break stands for two lines. At 90
// pixels the twelve words do not fit and the second line ends in an ellipsis; a text that fits
// comes back unchanged.
TEST_F(MobilePreview, TheBarsHintTakesTwoLinesAtMostAndElidesTheRest) {
    QFont font;
    // A size in pixels keeps the measured widths from following the screen's resolution, as a
    // point size would.
    font.setPixelSize(12);
    const QString text = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    const QString narrow = EditInAppBar::twoLines(text, font, 90);
    EXPECT_EQ(narrow.count(QLatin1Char('\n')), 1) << narrow.toStdString();
    EXPECT_TRUE(narrow.endsWith(QChar(0x2026))) << narrow.toStdString();
    EXPECT_TRUE(narrow.startsWith(QStringLiteral("one"))) << narrow.toStdString();
    EXPECT_EQ(EditInAppBar::twoLines(QStringLiteral("short"), font, 300), QStringLiteral("short"));

    EditInAppBar bar(QStringLiteral("Word"), {});
    bar.resize(240, 60);
    bar.show();
    QCoreApplication::processEvents();
    // The label is checked after the layout has run, because the lines depend on the width the
    // hint really gets within the 240 pixels.
    EXPECT_LE(bar.hint()->text().count(QLatin1Char('\n')), 1);
}

// The title's colour is read from the label's own palette, so it must be set there for the dark
// background and not be left to the application's default text colour.
TEST_F(MobilePreview, PlaceholdersReadOnADarkReaderBackground) {
    ViewerPrefs::i().set({.bg2 = QStringLiteral("dark")});
    auto preview = open(path(QStringLiteral("gone.txt")));
    ASSERT_NE(preview->placeholder(), nullptr);
    auto* title = preview->placeholder()->findChild<QLabel*>(QStringLiteral("mobilePreviewPlaceholderTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor::fromRgba(TextFuture::kDarkText));
}

// A file that cannot be previewed has no other way forward than this button, so one click must
// reach the callback exactly once.
TEST_F(MobilePreview, TheUnsupportedPlaceholderHandsTheFileOutside) {
    int opened = 0;
    auto preview = open(write(QStringLiteral("clip.wmv"), "x"), [&opened] { ++opened; });
    ASSERT_NE(preview->placeholder(), nullptr);
    QTest::mouseClick(preview->placeholder()->openButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
}

// Follows the link in both directions: a seek moves the scroll bar, and a scroll moves the
// chrome's progress.
TEST_F(MobilePreview, TheChromeSeeksAndFollowsTheScrollPosition) {
    // These stand for builders left behind by the page that used the chrome before. Opening a
    // preview must clear them at once, before its text has even been read, or the bars would keep
    // the other page's label and controls.
    chrome.setLeadingBuilder([](QWidget*) { return nullptr; });
    chrome.setLabelBuilder([] { return QStringLiteral("theirs"); });
    QByteArray lines;
    for (int i = 0; i < 400; ++i) lines += "line " + QByteArray::number(i) + "\n";
    auto preview = open(write(QStringLiteral("long.txt"), lines));
    EXPECT_FALSE(chrome.leadingBuilder()) << "the chrome shows its own controls";
    EXPECT_FALSE(chrome.labelBuilder()) << "and its own percentage";
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*preview); }, 15000));
    QScrollBar* bar = preview->textView()->textView()->verticalScrollBar();
    // The range grows as the 400 lines are laid out, which can come after the text is settled.
    // Seeking while the maximum is still 0 would move nothing.
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, 15000);
    ASSERT_TRUE(chrome.onSeek());
    chrome.onSeek()(0.5);
    // Scroll values are whole numbers, hence the tolerance of one: with a maximum of 1001 the
    // middle is 500.5, and both 500 and 501 are right.
    EXPECT_NEAR(bar->value(), bar->maximum() / 2.0, 1);
    EXPECT_NEAR(chrome.progress(), 0.5, 0.01);
    bar->setValue(bar->maximum());
    EXPECT_DOUBLE_EQ(chrome.progress(), 1.0);
    // The first view is destroyed before the next opens, so its scroll bar can no longer report to
    // the shared chrome.
    preview.reset();

    auto shortText = open(write(QStringLiteral("short.txt"), "one line"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*shortText); }, 15000));
    QCoreApplication::processEvents();
    // The last view left the progress at 1.0, so the new one must report its own. With a maximum
    // of 0 a plain division would have no answer, and 0 is expected.
    EXPECT_DOUBLE_EQ(chrome.progress(), 0.0) << "nothing scrolls: no progress";
    shortText.reset();
    // The hook leads to a scroll bar that has been destroyed with its view. If it stayed
    // installed, the next seek would reach into freed memory.
    EXPECT_FALSE(chrome.onSeek()) << "a view that is gone leaves no seek behind";
}

// A rebuild replaces the widgets but keeps the text that was read and the scroll position. The
// file is changed on disk in between, so a second read would give itself away through the text.
TEST_F(MobilePreview, ARebuildNeitherReadsAgainNorLosesThePlace) {
    QByteArray first;
    for (int i = 0; i < 400; ++i) first += "first " + QByteArray::number(i) + "\n";
    const QString file = write(QStringLiteral("kept.md"), first);
    auto preview = open(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*preview); }, 15000));
    QScrollBar* bar = preview->textView()->textView()->verticalScrollBar();
    // A scroll bar clamps its value to its range, so position 200 can be set only once the range
    // reaches beyond it.
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 200, 15000);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0) << "a text opens at its top";
    bar->setValue(200);
    write(QStringLiteral("kept.md"), "changed on disk");
    // Kept to compare addresses after the rebuild; neither it nor the old scroll bar may be used
    // from then on.
    TextFuture* before = preview->textView();

    // A change of the viewer preferences builds the text view again, as the reader pages do.
    ViewerPrefs::i().set({.bg2 = QStringLiteral("dark")});
    TextFuture* after = preview->textView();
    ASSERT_NE(after, before) << "the text view was made again";

    // Checked without running the event loop in between, so the text must be there as soon as the
    // new view is made.
    EXPECT_EQ(after->state(), TextFuture::State::showing) << "the kept text shows without a spinner";
    EXPECT_TRUE(after->shownText().startsWith(QStringLiteral("first 0"))) << "the file was not read again";
    // The new view has to lay out its lines before it can scroll to 200, so the place may come
    // back a few events later.
    QTRY_COMPARE_WITH_TIMEOUT(after->textView()->verticalScrollBar()->value(), 200, 15000);

    // The same must hold when the rebuild is asked for directly and not caused by a preference.
    preview->rebuild();
    EXPECT_TRUE(preview->textView()->shownText().startsWith(QStringLiteral("first 0")));
    QTRY_COMPARE_WITH_TIMEOUT(preview->textView()->textView()->verticalScrollBar()->value(), 200, 15000);

    // A preview made anew reads the file as it is now.
    auto fresh = open(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*fresh); }, 15000));
    EXPECT_EQ(fresh->textView()->shownText(), QStringLiteral("changed on disk"));
}

// The file is one byte above the cap, the smallest size that must be refused. Resizing sets the
// length without writing that much text, and the inner scope closes the file before the preview
// looks at it.
TEST_F(MobilePreview, LargeTextFilesAreRefusedUnread) {
    const QString file = path(QStringLiteral("huge.log"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kPreviewTextFileCap + 1));
    }
    auto preview = open(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*preview); }, 15000));
    ASSERT_EQ(preview->textView()->state(), TextFuture::State::failed);
    EXPECT_EQ(preview->textView()->errorPlaceholder()->message(), mdpTr("previewTooLarge"));
}

// A sound file is recognised by its extension, so the player is there first and the failure
// follows later from the media backend. It is expected as text in the player, with the duration
// left at 0.
TEST_F(MobilePreview, MediaThatDoesNotPlaySaysSoInThePlayer) {
    auto preview = open(write(QStringLiteral("broken.mp3"), "no sound in here"));
    ASSERT_NE(preview->video(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!preview->video()->media()->failureText().isEmpty(), 15000);
    EXPECT_EQ(preview->video()->media()->duration(), 0);
}

// The decoded picture arrives some time after the view, so the view has to cope with a null image
// until then. The size is compared with the source, 40 by 20, which shows that the preview's own
// size does not scale the stored image.
TEST_F(MobilePreview, APictureDecodesIntoTheZoomView) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path(QStringLiteral("p.png"))));
    auto preview = open(path(QStringLiteral("p.png")));
    ASSERT_NE(preview->imageView(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!preview->imageView()->image().isNull(), 15000);
    EXPECT_EQ(preview->imageView()->image().size(), QSize(40, 20));

    auto broken = open(write(QStringLiteral("broken.webp"), "not a picture"));
    ASSERT_EQ(broken->view(), MobileDocumentPreview::View::image);
    ASSERT_NE(broken->imageView(), nullptr);
    // Once the decode is over, the area stays empty.
    QThreadPool::globalInstance()->waitForDone();
    // Waiting for the pool ends the work, but a result sent back to this thread is delivered only
    // when events run. Without this turn the image would be null whether or not the decode had
    // failed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(broken->imageView()->image().isNull());
}

} // namespace
