/*
 * Opens the preview on files made for the test, works it by clicks and keys as a user would, and
 * checks what it shows and where it would send a file. One fixture tests the bare
 * NativeDocumentPreviewFrame on a temporary folder; the other tests the AttachmentPreviewPanel
 * around it on files inside a workspace. Both hold an OutsideRecorder, which has to be in place
 * before a button is pressed, as it takes over the calls that start programs and keeps their
 * arguments. A frame may still be decoding when its constructor returns, and panelSettled waits
 * that out.
 */
#include "ui/preview/attachment_preview_panel.h"
#include "ui/preview/native_document_preview.h"
#include "ui/pdf/pdf_floating_viewer.h"

#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "media_wav.h"
#include "support/temp_home.h"
#include "ui/common/feedback/timed_snack_bar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace zelvora;

namespace {

// Looks the text up in the same service the preview uses, so the message checks hold in whatever
// language is loaded.
QString panelKey(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

// Makes the parent folders first, because QFile creates the file but not its folder. ASSERT_TRUE
// needs a void function and leaves just this helper: the failure is recorded, but the calling test
// runs on.
void writePanelFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The default size equals the frame size in the zoom and pan tests, so there the picture and the
// viewport are both 400 by 300.
void writePanelPicture(const QString& path, QSize size = QSize(400, 300)) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(40, 120, 200));
    // Single dots 40 pixels apart, shifted by 20 on every second row: row 0 has them at x = 0, 40,
    // 80 and row 20 at x = 20, 60, 100. They break up the plain fill, so the picture isn't one
    // flat colour.
    for (int y = 0; y < size.height(); y += 20)
        for (int x = (y / 20) % 2 * 20; x < size.width(); x += 40) img.setPixel(x, y, qRgb(250, 200, 30));
    ASSERT_TRUE(img.save(path));
}

// mpv's "null" audio output discards the sound, so the media test needs no sound device. The
// software renderer is asked for by name, so the choice isn't left to the default.
NativeDocumentPreviewFrame::Options panelMediaOptions() {
    NativeDocumentPreviewFrame::Options o;
    o.media.audioOutput = QStringLiteral("null");
    o.renderer = MediaSurface::Renderer::software;
    return o;
}

// Runs the event loop until the view is anything but decoding, for at most 15 seconds. True means
// just that decoding is over, well or badly, so the tests check view() next to learn which outcome
// they got.
bool panelSettled(NativeDocumentPreviewFrame& frame) {
    return QTest::qWaitFor([&] { return frame.view() != NativeDocumentPreviewFrame::View::decoding; }, 15000);
}

// Every road out of the preview, recorded; the desktop is never reached.
struct OutsideRecorder {
    // Read when the hook runs, not when it is set, so a test can change this and the two flags
    // between cases. An empty string stands for a program that isn't installed.
    QString installed;   // what findExecutable gives
    bool startWorks = true;
    bool defaultWorks = true;
    QStringList found;
    QList<QPair<QString, QStringList>> started;
    QStringList defaults;

    // The hooks capture this, so the recorder has to stay at one address for as long as they are
    // set. As a fixture member it outlives the frames and panels, which are locals of the test
    // bodies.
    OutsideRecorder() {
        auto& o = PreviewOutsideOpener::instance();
        o.setFind([this](const QString& program) {
            found << program;
            return installed;
        });
        // The attempt is recorded before startWorks is returned, so a start that fails still shows
        // up in started.
        o.setStart([this](const QString& program, const QStringList& args) {
            started.append({program, args});
            return startWorks;
        });
        o.setOpenDefault([this](const QString& path) {
            defaults << path;
            return defaultWorks;
        });
        // PDF files have an opener hook of their own. It writes to the same list as the default
        // opener, with the URL turned back into a local path, so a test can compare paths without
        // knowing which of the two was used.
        setPdfSystemOpenerForTests([this](const QUrl& url) {
            defaults << url.toLocalFile();
            return defaultWorks;
        });
    }
    // The openers are reached through process-wide functions and outlive this object. Left set,
    // the lambdas would point to a destroyed recorder when the next test runs.
    ~OutsideRecorder() {
        auto& o = PreviewOutsideOpener::instance();
        o.setFind({});
        o.setStart({});
        o.setOpenDefault({});
        setPdfSystemOpenerForTests({});
    }
};

class MediaPanelFrame : public ::testing::Test {
  protected:
    // The texts are loaded before a frame is built, since the tests compare labels with what the
    // service returns.
    void SetUp() override {
        L10nService::instance().ensureLoaded();
        ASSERT_TRUE(dir.isValid());
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    OutsideRecorder outside;
};

// Each row clicks one zoom button and checks the scale, the offset and the label. Zooming in
// multiplies by 1.25 and zooming out by 0.8, within the limits 0.5 and 6: 5.5 * 1.25 = 6.875 gives
// 6, and 0.5 * 0.8 = 0.4 gives 0.5.
TEST_F(MediaPanelFrame, ZoomActionsFollowTheTable) {
    const QString pic = path(QStringLiteral("photo.png"));
    writePanelPicture(pic);
    NativeDocumentPreviewFrame frame(pic, {}, {});
    frame.resize(400, 300);
    frame.show();
    ASSERT_TRUE(panelSettled(frame));
    ASSERT_EQ(frame.view(), NativeDocumentPreviewFrame::View::image);
    _ZoomableImage* z = frame.imageView();
    ASSERT_TRUE(z);
    // The offsets in the table are worked out from half of this size, 200 and 150, so a different
    // viewport would make them all meaningless.
    ASSERT_EQ(z->viewportSize(), QSize(400, 300));

    enum Act { in, out, centre, label };
    struct Step {
        const char* what;
        double from; // 0: go on from the step before
        Act act;
        double scale;
        double dx, dy;
        const char* text;
    };
    // Rows that end centred follow half * (1 - scale). At 0.8 that is 200 * 0.2 = 40 and 150 * 0.2
    // = 30; at scale 2 it is -200 and -150. Zooming in is expected to leave the offset at 0. The
    // label is the rounded percentage, so 1.953125 reads 195%.
    const Step steps[] = {
        {"in 1", 1, in, 1.25, 0, 0, "125%"},
        {"in 2", 0, in, 1.5625, 0, 0, "156%"},
        {"in 3", 0, in, 1.953125, 0, 0, "195%"},
        {"in 4", 0, in, 2.44140625, 0, 0, "244%"},
        {"out from 1, about the centre", 1, out, 0.8, 200 * 0.2, 150 * 0.2, "80%"},
        {"out from 0.5 stays", 0.5, out, 0.5, 100, 75, "50%"},
        {"in from 5.5 stops at 6", 5.5, in, 6, 0, 0, "600%"},
        {"centre keeps the scale", 2, centre, 2, 200 * -1.0, 150 * -1.0, "200%"},
        {"the label resets", 3, label, 1, 0, 0, "100%"},
    };
    for (const Step& s : steps) {
        // A start value puts the image at that scale without a click. The rows with 0 build on the
        // row before, so "in 1" to "in 4" compound to 1.25 to the fourth power, 2.44140625, and
        // can't be reordered.
        if (s.from > 0) z->applyScale(s.from);
        auto* button = [&]() -> QToolButton* {
            switch (s.act) {
            case in: return z->findChild<QToolButton*>(QStringLiteral("previewZoomIn"));
            case out: return z->findChild<QToolButton*>(QStringLiteral("previewZoomOut"));
            case centre: return z->findChild<QToolButton*>(QStringLiteral("previewZoomCenter"));
            case label: return z->findChild<QToolButton*>(QStringLiteral("previewZoomLabel"));
            }
            return nullptr;
        }();
        ASSERT_TRUE(button) << s.what;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_NEAR(z->scale(), s.scale, 1e-9) << s.what;
        EXPECT_NEAR(z->matrix().dx(), s.dx, 1e-9) << s.what;
        EXPECT_NEAR(z->matrix().dy(), s.dy, 1e-9) << s.what;
        EXPECT_EQ(z->controls()->scaleText(), QString::fromLatin1(s.text)) << s.what;
    }
}

// Dragging may move the picture by at most one viewport width, here 400, so it can't be lost far
// outside the view.
TEST_F(MediaPanelFrame, PanStopsOneViewPastTheEdgeAndResetDropsIt) {
    const QString pic = path(QStringLiteral("pan.png"));
    writePanelPicture(pic);
    NativeDocumentPreviewFrame frame(pic, {}, {});
    frame.resize(400, 300);
    frame.show();
    ASSERT_TRUE(panelSettled(frame));
    _ZoomableImage* z = frame.imageView();
    ASSERT_TRUE(z);
    QTest::mousePress(z, Qt::LeftButton, {}, QPoint(100, 100));
    // Thirty moves of 40 pixels ask for 1200 in total, three times the limit. The drag goes in
    // small steps, as a real one does, so the clamp has to hold while moves keep coming in.
    for (int i = 1; i <= 30; ++i) QTest::mouseMove(z, QPoint(100 + 40 * i, 100));
    QTest::mouseRelease(z, Qt::LeftButton, {}, QPoint(1300, 100));
    EXPECT_DOUBLE_EQ(z->matrix().dx(), 400); // one width past the right edge, not 1200
    EXPECT_DOUBLE_EQ(z->matrix().dy(), 0);
    // Reset has to drop the pan as well as the scale; the scale was 1 all along here, so the
    // identity check is about the offset.
    QTest::mouseClick(z->findChild<QToolButton*>(QStringLiteral("previewZoomReset")), Qt::LeftButton);
    EXPECT_TRUE(z->matrix().isIdentity());
}

// A file that claims to be a picture but can't be shown has to end in the brokenImage view, with a
// message that tells undecodable data from a picture that is too large.
TEST_F(MediaPanelFrame, PicturesThatCannotBeShownGiveTheBrokenImagePlaceholder) {
    const QString junk = path(QStringLiteral("junk.png"));
    writePanelFile(junk, "this is not a picture");
    // 120 megapixels in a few hundred kilobytes.
    const QString bomb = path(QStringLiteral("bomb.png"));
    {
        // One bit per pixel keeps the image at about 15 MB in memory here, and the even fill
        // compresses to a small PNG. The same pixels at four bytes each would take 480 MB.
        QImage huge(12000, 10000, QImage::Format_Mono);
        huge.fill(0);
        ASSERT_TRUE(huge.save(bomb));
    }
    // The bytes are kept to show at the end that previewing left the file as it was. If the open
    // failed, the empty array would differ from the file read later, so the test would still fail.
    const QByteArray bombBytes = [&] {
        QFile f(bomb);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    struct Case {
        const char* what;
        QString path;
        const char* message;
    };
    const Case cases[] = {
        {"does not decode", junk, "nativePreviewUnsupported"},
        {"a picture bomb", bomb, "previewImageTooLarge"},
    };
    for (const Case& c : cases) {
        NativeDocumentPreviewFrame frame(c.path, {}, {});
        ASSERT_TRUE(panelSettled(frame)) << c.what;
        EXPECT_EQ(frame.view(), NativeDocumentPreviewFrame::View::brokenImage) << c.what;
        ASSERT_TRUE(frame.placeholder()) << c.what;
        EXPECT_EQ(frame.placeholder()->iconName(), QStringLiteral("broken_image")) << c.what;
        // The edit chip belongs to the other kind of placeholder; a broken picture doesn't offer
        // it.
        EXPECT_FALSE(frame.placeholder()->editChip()) << c.what;
        const auto* message = frame.placeholder()->findChild<QLabel*>(QStringLiteral("previewPlaceholderMessage"));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->text(), panelKey(c.message)) << c.what;
    }
    QFile f(bomb);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bombBytes);
}

// The files that exist all get the same bytes, so the differences between their rows can come from
// the name alone.
TEST_F(MediaPanelFrame, OtherFilesGiveThePlaceholderWithTheEditChipWhereAProgramEditsThem) {
    struct Case {
        QString name;
        bool exists;
        const char* chip; // null: no chip
        const char* icon;
    };
    // LETTER.DOCX shows that the extension is matched without regard to case. A .pages file gets
    // no chip here, because its entry is marked macOnly. A missing .png gives this plain
    // placeholder, not the broken image, and so does an empty path.
    const Case cases[] = {
        {QStringLiteral("budget.xlsm"), true, "Edit in MS Excel", "desktop_windows"},
        {QStringLiteral("LETTER.DOCX"), true, "Edit in MS Word", "desktop_windows"},
        {QStringLiteral("talk.pptx"), true, "Edit in MS PowerPoint", "desktop_windows"},
        {QStringLiteral("notes.pages"), true, nullptr, "desktop_windows"},
        {QStringLiteral("book.pdf"), true, nullptr, "desktop_windows"},
        {QStringLiteral("photo.heic"), true, nullptr, "desktop_windows"},
        {QStringLiteral("missing.png"), false, nullptr, "desktop_windows"},
        {QString(), false, nullptr, "desktop_windows"},
    };
    for (const Case& c : cases) {
        const QString p = c.name.isEmpty() ? QString() : path(c.name);
        if (c.exists) writePanelFile(p, "PK\x03\x04 not really");
        // Declared before the frame, so the reference held by the callback is valid for the
        // frame's whole life.
        int opened = 0;
        NativeDocumentPreviewFrame frame(p, {}, [&opened] { ++opened; });
        frame.show();
        ASSERT_TRUE(panelSettled(frame));
        const std::string what = c.name.isEmpty() ? "empty path" : c.name.toStdString();
        ASSERT_EQ(frame.view(), NativeDocumentPreviewFrame::View::placeholder) << what;
        EXPECT_EQ(frame.placeholder()->iconName(), QString::fromLatin1(c.icon)) << what;
        if (c.chip) {
            ASSERT_TRUE(frame.placeholder()->editChip()) << what;
            EXPECT_EQ(frame.placeholder()->editChip()->text(), QString::fromLatin1(c.chip)) << what;
        } else {
            EXPECT_FALSE(frame.placeholder()->editChip()) << what;
        }
        QTest::mouseClick(frame.placeholder()->openButton(), Qt::LeftButton);
        EXPECT_EQ(opened, 1) << what;
    }
    // The title is trimmed, and one that is blank after trimming gives way to the file name.
    EXPECT_EQ(NativeDocumentPreviewFrame(QString(), QStringLiteral("  shown  "), {}).title(), QStringLiteral("shown"));
    EXPECT_EQ(NativeDocumentPreviewFrame(path(QStringLiteral("a b.txt")), QStringLiteral("   "), {}).title(), QStringLiteral("a b.txt"));
}

// The edit chip looks the program up, starts it if found, and falls back to the default
// application if it is missing or won't start.
TEST_F(MediaPanelFrame, EditChipStartsTheProgramWithThePathAsOneArgumentElseTheDefaultApplication) {
    // The name holds what a shell would split or expand: spaces, both kinds of quotes, an
    // ampersand and $( ). Comparing with a list of exactly one string shows that the path is
    // passed on whole.
    const QString odd = path(QStringLiteral("-rf \"quoted\" & 'single' $(echo x) 예산.xlsx"));
    writePanelFile(odd, "PK");
    struct Case {
        const char* what;
        QString installed;
        bool startWorks;
        bool expectStart;
        bool expectDefault;
    };
    // In the last row both roads are expected: the start is tried and recorded, returns false, and
    // then the default application gets the same path.
    const Case cases[] = {
        {"program installed", QStringLiteral("/opt/office/excel"), true, true, false},
        {"program not installed", QString(), true, false, true},
        {"program fails to start", QStringLiteral("/opt/office/excel"), false, true, true},
    };
    for (const Case& c : cases) {
        // One recorder serves all the cases, so its lists are emptied here; otherwise the size
        // check of the third case would count the start from the first.
        outside.installed = c.installed;
        outside.startWorks = c.startWorks;
        outside.found.clear();
        outside.started.clear();
        outside.defaults.clear();
        NativeDocumentPreviewFrame frame(odd, {}, {});
        frame.show();
        ASSERT_TRUE(panelSettled(frame));
        ASSERT_TRUE(frame.placeholder() && frame.placeholder()->editChip()) << c.what;
        QTest::mouseClick(frame.placeholder()->editChip(), Qt::LeftButton);
        EXPECT_EQ(outside.found, QStringList{QStringLiteral("excel")}) << c.what;
        if (c.expectStart) {
            // The size is asserted, not just expected, because the next lines index the list.
            ASSERT_EQ(outside.started.size(), 1) << c.what;
            EXPECT_EQ(outside.started[0].first, c.installed) << c.what;
            EXPECT_EQ(outside.started[0].second, QStringList{odd}) << c.what;
        } else {
            EXPECT_TRUE(outside.started.isEmpty()) << c.what;
        }
        EXPECT_EQ(outside.defaults, c.expectDefault ? QStringList{odd} : QStringList{}) << c.what;
    }
}

// These extensions do have an entry, but it is flagged macOnly and names no program to start. That
// differs from an unknown or absent extension, for which the lookup gives nothing.
TEST_F(MediaPanelFrame, MacOnlyEntriesAreNotOffered) {
    for (const char* ext : {".pages", ".numbers", ".key"}) {
        const auto app = _editAppFor(QStringLiteral("file") + QLatin1String(ext));
        ASSERT_TRUE(app) << ext;
        EXPECT_TRUE(app->macOnly) << ext;
        EXPECT_TRUE(app->program.isEmpty()) << ext;
    }
    EXPECT_FALSE(_editAppFor(QStringLiteral("archive.zip")));
    EXPECT_FALSE(_editAppFor(QStringLiteral("noextension")));
}

class MediaPanel : public ::testing::Test {
  protected:
    void SetUp() override {
        // A new store for each test, put in place before the other services are used, so no
        // setting carries over from one test to the next.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        // The random part gives each test a folder of its own inside the shared temporary home, so
        // workspaces of different tests can't meet.
        base = QDir(test::TempHome::current()->path()).filePath(QStringLiteral("panel-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/ws")));
        ws = DatabaseWorkspaceService::instance().createWorkspace(QStringLiteral("P"), base + QStringLiteral("/ws"), true);
    }
    // Starts from the root the workspace itself reports, so it can be used once SetUp has created
    // ws.
    QString inWs(const QString& rel) const { return QDir(ws.rootPath()).filePath(rel); }
    QString base;
    DatabaseWorkspace ws;
    OutsideRecorder outside;
};

// The close callback is counted through the whole test: an ordinary key leaves it at 0, Escape
// makes it 1, and the back and close buttons bring it to 3.
TEST_F(MediaPanel, HeaderNamesTheFileAndEveryCloseRoadCallsClose) {
    const QString stored = inWs(QStringLiteral("libraryFiles/Report 2024.xlsx"));
    writePanelFile(stored, "PK");
    int closed = 0;
    AttachmentPreviewPanel panel(stored, QStringLiteral("   "), [&closed] { ++closed; });
    panel.resize(520, 640);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(panel.displayName(), QStringLiteral("Report 2024.xlsx"));
    EXPECT_EQ(panel.frame()->title(), QStringLiteral("Report 2024.xlsx"));
    // Both sides are made canonical, so a symbolic link on the way to the temporary folder doesn't
    // count as a difference.
    EXPECT_EQ(QFileInfo(panel.resolvedPath()).canonicalFilePath(), QFileInfo(stored).canonicalFilePath());
    // The test doesn't set the focus itself: the panel has to take it when shown, or Escape would
    // do nothing until the user clicked into it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.hasFocus(); }, 15000));

    QTest::keyClick(&panel, Qt::Key_A);
    EXPECT_EQ(closed, 0);
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    QTest::mouseClick(panel.findChild<QToolButton*>(QStringLiteral("attachmentPreviewBack")), Qt::LeftButton);
    QTest::mouseClick(panel.findChild<QToolButton*>(QStringLiteral("attachmentPreviewClose")), Qt::LeftButton);
    EXPECT_EQ(closed, 3);
    QDir().mkpath(test::screenshotFolder());
    EXPECT_TRUE(panel.grab().save(QDir(test::screenshotFolder()).filePath(QStringLiteral("attachment_panel_placeholder.png"))));
}

// The header button and the placeholder button both have to end at the default opener, and a
// refusal has to be told to the user.
TEST_F(MediaPanel, OpenOutsideHandsTheResolvedPathOverAndSaysSoWhenTheDesktopRefuses) {
    const QString stored = inWs(QStringLiteral("libraryFiles/scan.pdf"));
    writePanelFile(stored, "%PDF-1.4");
    AttachmentPreviewPanel panel(stored, QStringLiteral("My scan"), [] {});
    panel.resize(480, 600);
    panel.show();
    auto* open = panel.findChild<QToolButton*>(QStringLiteral("attachmentPreviewOpen"));
    ASSERT_TRUE(open);
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(outside.defaults, QStringList{panel.resolvedPath()});
    EXPECT_TRUE(panel.window()->findChildren<TimedSnackBar*>().isEmpty());

    // The hook reads this flag at the time of the call, so the same panel now meets a desktop that
    // refuses.
    outside.defaultWorks = false;
    ASSERT_TRUE(panel.frame()->placeholder());
    QTest::mouseClick(panel.frame()->placeholder()->openButton(), Qt::LeftButton);
    // The list wasn't cleared, so this counts the first, successful call and the refused one.
    EXPECT_EQ(outside.defaults.size(), 2);
    const auto bars = panel.window()->findChildren<TimedSnackBar*>();
    ASSERT_EQ(bars.size(), 1);
    // The message names the title given to the panel, "My scan", and not the file, scan.pdf.
    EXPECT_EQ(bars[0]->message(), L10nService::instance().t(QStringLiteral("pdfOpenFailed"), {{QStringLiteral("name"), QStringLiteral("My scan")}}));
}

TEST_F(MediaPanel, PictureShot) {
    const QString stored = inWs(QStringLiteral("libraryFiles/photo.png"));
    writePanelPicture(stored, QSize(800, 500));
    AttachmentPreviewPanel panel(stored, QStringLiteral("Photo of the river"), [] {});
    panel.resize(520, 480);
    panel.show();
    ASSERT_TRUE(panelSettled(*panel.frame()));
    ASSERT_EQ(panel.frame()->view(), NativeDocumentPreviewFrame::View::image);
    // Zoomed in once before the shot, so the saved picture shows the panel with a scale other than
    // the initial one.
    panel.frame()->imageView()->zoomIn();
    QDir().mkpath(test::screenshotFolder());
    EXPECT_TRUE(panel.grab().save(QDir(test::screenshotFolder()).filePath(QStringLiteral("attachment_panel_image.png"))));
}

// The keys are sent to the media widget, which holds the focus, not to the panel. It has to use
// the arrow key itself and let Escape get through to the panel's close callback.
TEST_F(MediaPanel, MediaKeysGoToThePlayerAndEscapeStillClosesThePanel) {
    const QString stored = inWs(QStringLiteral("libraryFiles/tone.wav"));
    // Twenty seconds leave room for a jump of ten without running into the end.
    test::writeMediaWav(stored, 20.0);
    int closed = 0;
    AttachmentPreviewPanel panel(stored, {}, [&closed] { ++closed; }, panelMediaOptions());
    panel.resize(520, 480);
    panel.show();
    // Checked before the skip below, so the choice of the media view is tested even where libmpv
    // can't be loaded.
    ASSERT_EQ(panel.frame()->view(), NativeDocumentPreviewFrame::View::media);
    MediaPreview* media = panel.frame()->mediaPreview();
    ASSERT_TRUE(media);
    if (!media->player() || !media->player()->isValid()) GTEST_SKIP() << "libmpv is not available";
    // A seek needs a known length, and that arrives some time after the view is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return media->duration() > 0; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return media->hasFocus(); }, 15000));
    QTest::keyClick(media, Qt::Key_Right);
    // The jump goes from 0 to about 10000 ms; the lower bound leaves a second of slack for where
    // the seek lands.
    EXPECT_TRUE(QTest::qWaitFor([&] { return media->position() >= 9000; }, 15000));
    EXPECT_EQ(closed, 0);
    QTest::keyClick(media, Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
}

} // namespace
