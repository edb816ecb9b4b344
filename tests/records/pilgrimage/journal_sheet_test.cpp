/*
 * Drives the add-media sheet of a place screen through its real rows, with the album plug-in
 * taking its paths from a fake file dialog. A test sets the dialog's answer, opens the screen,
 * arranges the answer to the "when" question, taps a row and waits for the screen's task to end;
 * only then does it look at the journal store and at what the fake recorded. The last test walks
 * the sheet, the note editor and the entry pages once per language and saves pictures of them.
 */
#include "records/pilgrimage/journal_fixture.h"
#include "platform/plugin_registry.h"
#include "plugins/desktop_media_libraries_plugin.h"
#include "support/fake_file_dialogs.h"
#include "support/qtry.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/pilgrimage/entry_viewer_screen.h"
#include "ui/pilgrimage/note_editor_screen.h"

#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

namespace zelvora::test {
namespace {

class JournalSheetTest : public Hp2Test {
  protected:
    // The host's album over fake dialogs, alone in the registry.
    static FakeFileDialogs& installAlbum() {
        PluginRegistry::instance().clear();
        auto fake = std::make_unique<FakeFileDialogs>();
        // The reference is taken before the move, because the plug-in owns the fake from the next
        // line on. It is good only while the plug-in lives.
        FakeFileDialogs& dialogs = *fake;
        PluginRegistry::instance().registerPlugin(new host::DesktopMediaLibrariesPlugin(std::move(fake)));
        return dialogs;
    }
    // Opens the add-media sheet and taps the row `row`.
    void pickRow(HolyPlaceScreen* s, const char* row, const char* shot = nullptr) {
        QPointer<QWidget> sheet;
        QObject::connect(s, &HolyPlaceScreen::mediaSheetShown, s, [&](QWidget* w) { sheet = w; });
        auto task = s->_photo();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(sheet); }, 5000));
        // The picture has to be taken before the click, while the sheet is still open.
        if (shot) s->window()->grab().save(screenshotFolder() + QLatin1Char('/') + QLatin1String(shot));
        sheet->findChild<QPushButton*>(QLatin1String(row))->click();
        awaitTask(std::move(task), 15000);
    }
};

TEST_F(JournalSheetTest, TheCameraRowsPickNothingOnThisDesktop) {
    FakeFileDialogs& dialogs = installAlbum();
    // A file is waiting on purpose: a camera row that fell through to the dialog would record its
    // extensions and be caught below, instead of looking like a cancelled pick.
    dialogs.openAnswer = {writeSource(QStringLiteral("never.jpg"))};
    HolyPlaceScreen* s = open();
    answerWhen(s, QString(), QString());
    for (const char* row : {"mediaTakePhoto", "mediaRecordVideo"}) {
        pickRow(s, row);
        EXPECT_TRUE(dialogs.openExtensions.isEmpty()) << row << ": no picker";
    }
    EXPECT_EQ(whenAsked, 0);
    EXPECT_TRUE(store().entries.isEmpty());
}

TEST_F(JournalSheetTest, TheAlbumHandsOverPhotosFittedAndVideosAsTheyAre) {
    FakeFileDialogs& dialogs = installAlbum();
    QImage wide(3200, 1600, QImage::Format_RGB32);
    wide.fill(Qt::darkGreen);
    ASSERT_TRUE(wide.save(src + QStringLiteral("/wide.png")));
    // The upper-case suffix is part of the case: the stored name must end in .mp4.
    dialogs.openAnswer = {src + QStringLiteral("/wide.png"), writeSource(QStringLiteral("clip.MP4"), "v")};
    HolyPlaceScreen* s = open();
    answerWhen(s, QStringLiteral("2024"), QString());
    pickRow(s, "mediaFromAlbum");
    EXPECT_TRUE(dialogs.openMultiple);
    for (const char* ext : {"jpg", "heic", "mp4", "webm"}) EXPECT_TRUE(dialogs.openExtensions.contains(QLatin1String(ext))) << ext;
    // Two files come from one pick, but the question is put once for both.
    EXPECT_EQ(whenAsked, 1);
    ASSERT_EQ(store().entries.size(), 2);
    // Entries follow the order of the dialog's answer, photo first and clip second.
    const JEntry& photo = store().entries[0];
    EXPECT_TRUE(photo.file->startsWith(QStringLiteral("ph_")));
    EXPECT_TRUE(photo.file->endsWith(QStringLiteral(".jpg"))) << "written as JPEG";
    QImageReader r(*store().fileIn(*photo.file));
    // The width is brought down to 2400 and the height follows: 3200 x 1600 times 0.75 gives 2400
    // x 1200.
    EXPECT_EQ(r.size(), QSize(2400, 1200));
    EXPECT_TRUE(store().entries[1].file->endsWith(QStringLiteral(".mp4")));
    EXPECT_EQ(store().entries[1].kind, QStringLiteral("video"));
}

TEST_F(JournalSheetTest, DismissingTheSheetOrThePickerAddsNothing) {
    FakeFileDialogs& dialogs = installAlbum();
    HolyPlaceScreen* s = open();
    answerWhen(s, QString(), QString());
    QPointer<QWidget> sheet;
    QObject::connect(s, &HolyPlaceScreen::mediaSheetShown, s, [&](QWidget* w) { sheet = w; });
    auto task = s->_photo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(sheet); }, 5000));
    // The key goes to the overlay that holds the sheet, and the task then ends without a row
    // having been tapped.
    ModalOverlay* overlay = ModalOverlay::of(sheet);
    ASSERT_TRUE(overlay);
    QTest::keyClick(overlay, Qt::Key_Escape);
    awaitTask(std::move(task));
    // No openAnswer was set, so this second way out ends in the picker rather than in the sheet.
    pickRow(s, "mediaFromAlbum");
    EXPECT_TRUE(dialogs.openMultiple) << "the picker was asked and cancelled";
    EXPECT_EQ(whenAsked, 0);
    EXPECT_TRUE(store().entries.isEmpty());
}

// What the journal's pages look like, in both languages.
TEST_F(JournalSheetTest, Screenshots) {
    FakeFileDialogs::install();
    EntryViewerScreen::playerOptions().audioOutput = QStringLiteral("null");
    QDir().mkpath(screenshotFolder());
    for (const char* lang : {"ko", "en"}) {
        L10nService::instance().setLocaleByCode(QLatin1String(lang));
        const QString l = QLatin1String(lang);
        JEntry note = journalEntry(QStringLiteral("a"), QStringLiteral("n1"));
        note.text = QStringLiteral("Morning prayer in the garden.\nqrvbook://KIA/12 and https://example.org");
        JEntry audio = journalEntry(QStringLiteral("a"), QStringLiteral("au1"), QStringLiteral("au_1.m4a"));
        audio.kind = QStringLiteral("audio");
        audio.text.clear();
        JEntry video = journalEntry(QStringLiteral("a"), QStringLiteral("vi1"), QStringLiteral("vi_1.mp4"));
        video.kind = QStringLiteral("video");
        video.text.clear();
        video.period = QStringLiteral("first");
        store().entries = {note, audio, video};
        HolyPlaceScreen* s = open();
        nav->resize(420, 800);
        QCoreApplication::processEvents();
        nav->grab().save(screenshotFolder() + QStringLiteral("/hp2_bottom_bar_%1.png").arg(l));
        answerWhen(s, QString(), QString());
        // The temporary string behind qPrintable lives until the end of this full expression, so
        // the pointer stays valid through the whole pickRow call.
        pickRow(s, "mediaTakePhoto", qPrintable(QStringLiteral("hp2_add_sheet_%1.png").arg(l)));
        auto writing = s->_note();
        // The object name is checked first because the static_casts below do not check the type.
        ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() && nav->top()->objectName() == QLatin1String("noteEditor"); }, 5000));
        static_cast<NoteEditorScreen*>(nav->top())->_c()->setPlainText(QStringLiteral("이곳에서 / Here"));
        nav->grab().save(screenshotFolder() + QStringLiteral("/hp2_note_editor_%1.png").arg(l));
        // Leaving the editor comes before the wait, as the task from _note() spans the editor's
        // stay on screen.
        static_cast<NoteEditorScreen*>(nav->top())->back();
        awaitTask(std::move(writing));
        for (const JEntry& e : {note, audio}) {
            (void)nav->push(new EntryViewerScreen(e, store().builtIn[0]));
            nav->grab().save(screenshotFolder() + QStringLiteral("/hp2_%1_page_%2.png").arg(e.kind, l));
            nav->pop();
        }
        // The entry pages are popped already, so this takes off the place screen and the next
        // language starts from the same depth.
        nav->pop();
    }
}

} // namespace
} // namespace zelvora::test
