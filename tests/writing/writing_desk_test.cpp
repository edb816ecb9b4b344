/*
 * Runs the writing editor inside a real desk window: a value set on a shared request object puts
 * an editor page on the navigator, and the test then follows typing, autosave, rename and close
 * through to the bytes on disk. A second test saves pictures of the editor and its helper widgets
 * for a person to look at, and asserts little beyond the state each picture needs. Both lean on
 * process-wide objects, such as the navigator key, the reference tray and the memo service. Pages,
 * panels and writes arrive through the event loop, so the tests poll for them with a time limit.
 */
#include "writing_fixture.h"
#include "support/animations_settled.h"

#include "ui/common/ref_tray_chip.h"
#include "ui/desk/desk_navigator.h"
#include "ui/desk/vq_desk_shell.h"
#include "ui/writing/gem_morph_overlay.h"
#include "ui/writing/ref_tray_destination_picker.h"
#include "ui/writing/ref_tray_panel.h"
#include "ui/writing/writing_editor_page.h"
#include "ui/writing/writing_image_bar.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>

namespace zelvora::test {
namespace {

class WritingDesk : public WritingFixture {
  protected:
    // The windows go first, and the short wait lets the event loop finish what their end has
    // posted. Only then is the shared key detached, so that the next test does not find this
    // test's navigator, and the base class cleans up last.
    void TearDown() override {
        windows.clear();
        QTest::qWait(5);
        vqDeskNavKey().attach(nullptr);
        WritingFixture::TearDown();
    }
    // The home label is the bottom of the desk and does not count as a page: depth() is 0 when it
    // alone is left. The navigator returned may be used only while the window stays in windows.
    DeskNavigator* showDesk() {
        auto* home = new QLabel(QStringLiteral("home"));
        auto* nav = new DeskNavigator(home);
        auto* shell = new VqDeskShell(nav);
        vqDeskNavKey().attach(nav);
        windows.push_back(showWindowed(shell, QSize(1280, 760), true));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(windows.back().get()));
        return nav;
    }
    static void shot(QWidget* w, const QString& name) {
        EXPECT_TRUE(w->grab().save(QDir(screenshotFolder()).filePath(name)));
    }
};

TEST_F(WritingDesk, ARequestOpensTheEditorWhichEditsSavesRenamesAndCloses) {
    DeskNavigator* nav = showDesk();
    const QString path = put(QStringLiteral("Essay.qdelta"), R"([{"insert":"First line\n"}])");
    refTrayOpenRequest().set(DocumentRequest{path, true});
    WritingEditorPage* page = nullptr;
    // The request is answered later, through the event loop. The cast gives null while anything
    // but an editor page is on top, so the wait goes on until the page itself is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (page = qobject_cast<WritingEditorPage*>(nav->top())); }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->panel() && !page->panel()->isLoading(); }, 15000));
    WritingEditorPanel* panel = page->panel();
    // A second request for the same writing shows the same page.
    refTrayOpenRequest().set(DocumentRequest{path, true});
    QTest::qWait(5);
    EXPECT_EQ(nav->top(), page);

    // Typed as the user types.
    panel->editor()->setFocus();
    QTextCursor end(panel->document());
    // The line break that closes the delta makes no extra empty line, so the end of the document
    // lies right after "First line" and the typed text joins it.
    end.movePosition(QTextCursor::End);
    panel->editor()->setTextCursor(end);
    QTest::keyClicks(panel->editor(), QStringLiteral(" typed"));
    EXPECT_TRUE(panel->isDirty());
    QSignalSpy writes(panel, &WritingEditorPanel::writeEnded);
    // Nothing here asks for a save: the one write counted is the autosave that the typing set off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return writes.count() == 1; }, 15000));
    EXPECT_TRUE(bytesOf(path).contains("First line typed"));

    // A rename shows a new panel over the new path.
    awaitTask(panel->renameTo(QStringLiteral("Essay Two")));
    const QString renamed = QDir(folder).filePath(QStringLiteral("Essay Two.qdelta"));
    // The old panel pointer is not used after the rename. The page is asked again each time, and
    // its new panel must exist and have finished loading before its title and text are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->path() == renamed && page->panel() && !page->panel()->isLoading(); }, 15000));
    EXPECT_EQ(page->panel()->title(), QStringLiteral("Essay Two"));
    EXPECT_TRUE(page->panel()->document()->toPlainText().contains(QStringLiteral("typed")));

    // The close saves first, then takes the page off the desk.
    page->panel()->closeButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return nav->depth() == 0; }, 15000));
    EXPECT_TRUE(bytesOf(renamed).contains("First line typed"));

    // A writing made from an imported file opens the same way.
    const QString imported = put(QStringLiteral("Imported.qdelta"), R"([{"insert":"in\n"}])");
    openEditorFileRequest().set(DocumentRequest{imported, true});
    // The desk was empty after the close, so an editor page on top can only come from this second
    // kind of request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<WritingEditorPage*>(nav->top()) != nullptr; }, 15000));
    EXPECT_EQ(qobject_cast<WritingEditorPage*>(nav->top())->path(), imported);
}

TEST_F(WritingDesk, PicturesForALook) {
    const QString png = QDir(folder).filePath(QStringLiteral("pic.png"));
    {
        QImage img(360, 200, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, 360, 200);
        g.setColorAt(0, QColor(0x3B, 0x6F, 0xE0));
        g.setColorAt(1, QColor(0xF0, 0xC0, 0x40));
        // A new QImage has undefined pixels, so the gradient must cover the whole rectangle.
        p.fillRect(img.rect(), g);
        p.end();
        ASSERT_TRUE(img.save(png));
    }
    // The path goes in as a dumped JSON string, which brings its own quotes and escapes; that is
    // why %1 stands without quotes.
    const QString ops = QStringLiteral(
        R"([{"insert":"A writing"},{"insert":"\n","attributes":{"header":1}},{"insert":"Some "},{"insert":"bold","attributes":{"bold":true}},{"insert":" and "},{"insert":"italic","attributes":{"italic":true}},{"insert":" words.\n"},{"insert":"first point"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"second point"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":{"image":%1}},{"insert":"\n"}])")
                            .arg(JsonText::dump(JsonText::str(png)));
    RefCard text = card(QStringLiteral("In the beginning the light was spoken, and the waters listened."), QStringLiteral("Genesis of Tavir 1:3"), QStringLiteral("quote"));
    refTray().add(text);
    RefCard images = card(QString(), QStringLiteral("Temple photo"));
    // One path exists and the other does not, so the tray is pictured with a missing image too.
    images.imagePaths = {png, QStringLiteral("/no/such.png")};
    refTray().addMany({{QString(), QStringLiteral("Temple photo"), QStringLiteral("Temple photo"), images.imagePaths}});
    MemoStripService::instance().add(QStringLiteral("look up the older reading"));
    MemoStripService::instance().add(QStringLiteral("ask about verse 12"));

    WritingEditorPanel* panel = open(put(QStringLiteral("Look.qdelta"), ops.toUtf8()), QSize(1280, 760));
    awaitTask(panel->typeIn(text, std::nullopt));
    ASSERT_TRUE(waitAnimationsSettled(panel->window()));
    shot(panel, QStringLiteral("writing_editor.png"));

    // An embedded image is the single character U+FFFC, and toPlainText keeps one character for
    // each document position, so the index found is also the image's position.
    const int image = int(panel->document()->toPlainText().indexOf(QChar(0xFFFC)));
    panel->selectImage(image);
    panel->editor()->ensureCursorVisible();
    ASSERT_TRUE(waitAnimationsSettled(panel->window()));
    shot(panel, QStringLiteral("writing_image_selected.png"));
    panel->selectImage(-1);

    panel->memoPanel()->setCollapsed(true);
    ASSERT_TRUE(waitAnimationsSettled(panel->window()));
    shot(panel, QStringLiteral("writing_memo_collapsed.png"));
    panel->memoPanel()->setCollapsed(false);

    // One frame of the gem animation, drawn over the window.
    WritingEditorPanel::setAnimationScaleForTests(1.0);
    GemMorphOverlay::Params params;
    params.target = QPointF(panel->editArea()->mapToGlobal(QPoint(28, 180)));
    params.maxWidth = 600;
    params.text = QStringLiteral("[2] \u201CThe word that was given stays.\u201D\n\u2014 Tavir 4:2");
    params.areaSize = panel->editArea()->size();
    params.color = QColor(0x6A, 0x3D, 0xB8);
    params.durationMs = 2000;
    auto* overlay = new GemMorphOverlay(panel->window(), params);
    overlay->controller().pause();
    // Paused first and then moved to 1100 of the 2000 ms asked for, so the picture shows the same
    // frame however slow the machine is.
    overlay->controller().setCurrentTime(1100);
    ASSERT_EQ(overlay->controller().state(), QAbstractAnimation::Paused) << "the picture holds one frame";
    shot(panel->window(), QStringLiteral("writing_gem_frame.png"));
    overlay->deleteLater();

    auto* chipEmpty = new RefTrayChip(nullptr);
    refTray().clear();
    windows.push_back(showWindowed(chipEmpty, QSize(120, 40), false));
    ASSERT_FALSE(chipEmpty->isPulsing());
    shot(chipEmpty, QStringLiteral("writing_chip_empty.png"));
    refTray().add(text);
    // Waiting only for the pulse to be over could succeed before it had begun; the count of kicks
    // proves that it started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chipEmpty->kicks() > 0 && !chipEmpty->isPulsing(); }, 15000)) << "the pulse ends";
    shot(chipEmpty, QStringLiteral("writing_chip_full.png"));

    RefTrayDestinationPicker picker(MyWritingsService::list(folder), [](const QString&, const QString&) { return QString(); });
    picker.resize(420, 480);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    shot(&picker, QStringLiteral("writing_destination_picker.png"));
}

} // namespace
} // namespace zelvora::test
