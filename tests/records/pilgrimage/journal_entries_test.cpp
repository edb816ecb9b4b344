/*
 * Runs the journal's add, note, record, view, share and delete flows through the real screens and
 * checks both the store in memory and the files in its folder. Tests built on the fixture push a
 * screen, connect automatic answers to its dialogs, then run a screen task to its end or send it
 * events, and only afterwards read the results. Sound comes from a private PulseAudio daemon,
 * video from clips made with ffmpeg, and a counting wrapper around the software output shows that
 * the page draws through the plug-in registry. The JournalMedia tests at the end need no screen
 * and call its functions directly.
 */
#include "records/pilgrimage/journal_fixture.h"
#include "records/pilgrimage/pulse_daemon.h"
#include "platform/plugin_registry.h"
#include "platform/video_output_plugin.h"
#include "plugins/libav_audio_recorder_plugin.h"
#include "support/qtry.h"
#include "ui/pilgrimage/entry_viewer_screen.h"
#include "ui/pilgrimage/journal_media.h"
#include "ui/pilgrimage/journal_recorder.h"
#include "ui/pilgrimage/note_editor_screen.h"
#include "ui/preview/media_surface.h"
#include "ui/pilgrimage/stamp.h"
#include "util/state_error.h"

#include <QPointer>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QImageReader>
#include <QToolButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

// Adds drops, sound and note editing to the place screen fixture. The daemon is started on demand,
// so tests without sound do not pay for it.
class JournalEntriesTest : public Hp2Test {
  protected:
    void TearDown() override {
        // The daemon stops before the base fixture is torn down. The environment outlives a test,
        // so PULSE_SERVER is cleared here too, which also covers a test that left early through a
        // failed ASSERT.
        pulse.reset();
        qunsetenv("PULSE_SERVER");
        Hp2Test::TearDown();
    }
    // A drag over the screen and the drop, as a file manager sends them.
    void drop(HolyPlaceScreen* s, const QStringList& paths) {
        // The events carry only a pointer to the mime data. sendEvent returns after delivery, so
        // this local object outlives both the enter and the drop.
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
        mime.setUrls(urls);
        const QPoint at = s->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(s, &enter);
        QDropEvent event(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(s, &event);
    }
    // The host's recorder on a sound server whose source is a tone.
    void useTone() {
        // A failed ASSERT in a helper returns from the helper only, and the recorder then stays
        // unregistered. Callers wrap the call in ASSERT_NO_FATAL_FAILURE so that the test stops as
        // well.
        pulse.emplace();
        ASSERT_TRUE(pulse->running()) << pulse->log().toStdString();
        useRecorder();
    }
    void useRecorder() { PluginRegistry::instance().registerPlugin(new host::LibavAudioRecorderPlugin()); }
    // The editor the screen pushed: types `text` and saves, or leaves by its back button.
    void answerNote(const QString& text, bool save = true) {
        // Runs the event loop until the editor is on top, for at most 5 seconds. The object name
        // is checked first because the static_cast below does not check the type.
        ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() && nav->top()->objectName() == QLatin1String("noteEditor"); }, 5000));
        auto* ed = static_cast<NoteEditorScreen*>(nav->top());
        // The text is typed in both cases, so leaving by the back button shows that typed words
        // are discarded and not merely that an empty editor stores nothing.
        ed->_c()->setPlainText(text);
        if (save)
            ed->findChild<QPushButton*>(QStringLiteral("noteEditorSave"))->click();
        else
            ed->back();
    }
    // Null when the stack is empty or when another kind of page is on top.
    EntryViewerScreen* viewer() const {
        return nav->top() ? qobject_cast<EntryViewerScreen*>(nav->top()) : nullptr;
    }
    std::optional<PrivatePulseDaemon> pulse;
};

// Passes each call on to the real software output and counts it, so a test can tell that the page
// drew through the registered plug-in and how many renderers it took.
class JeCountingVideoOutput final : public VideoOutputPlugin {
  public:
    mpv_render_context* attach(mpv_handle* mpv, void (*onUpdate)(void*), void* ctx) override {
        ++attached;
        return _inner.attach(mpv, onUpdate, ctx);
    }
    QImage frame(mpv_render_context* renderer, const QSize& size) override {
        // Counts requests for a frame, whatever image the inner output gives back.
        ++frames;
        return _inner.frame(renderer, size);
    }
    int attached = 0;
    int frames = 0;

  private:
    MpvSoftwareVideoOutput _inner{
        MpvRenderFunctions{&mpv_render_context_create, &mpv_render_context_render, &mpv_render_context_set_update_callback}};
};

// Builds the pattern for a generated media name. The backslash before %2 escapes only the first
// character of ext, so ext has to start with its dot: "ph" and ".jpg" give ^ph_[0-9a-z]+\.jpg$,
// which matches ph_k3x.jpg but not ph_K3.jpg.
QString b36Name(const QString& prefix, const QString& ext) {
    return QStringLiteral("^%1_[0-9a-z]+\\%2$").arg(prefix, ext);
}

TEST_F(JournalEntriesTest, DroppedFilesAskOnceAndBecomePhotoAndVideoEntries) {
    HolyPlaceScreen* s = open();
    answerWhen(s, QStringLiteral("2019-10"), QStringLiteral("first"));
    // The upper-case extension has to come out as .jpg in the stored name, and 3 MiB of content
    // makes a cut copy show up in the comparison below.
    const QString jpg = writeSource(QStringLiteral("A.JPG"), QByteArray(3 << 20, 'j'));
    const QString txt = writeSource(QStringLiteral("notes.txt"));
    const QString mov = writeSource(QStringLiteral("clip.mov"), "movie bytes");
    // Media names that are no regular files: a folder, a FIFO and a link to a device.
    QDir().mkpath(src + QStringLiteral("/folder.jpg"));
    // Opening a FIFO for reading blocks until a writer comes, and /dev/zero never ends. Taking
    // either for media by its name alone would hang the import instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(src + QStringLiteral("/pipe.png")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), src + QStringLiteral("/dev.mp4")));
    // Connected before the drop, so that no emission can be missed.
    QSignalSpy added(s, &HolyPlaceScreen::mediaAdded);
    // Refused paths stand between the two good ones, so a refused path must neither end the batch
    // nor disturb the order: the photo is entry 0 and the video entry 1. The last path is blank.
    drop(s, {jpg, src + QStringLiteral("/folder.jpg"), txt, src + QStringLiteral("/pipe.png"), mov, src + QStringLiteral("/dev.mp4"),
             QStringLiteral("   ")});
    ASSERT_TRUE(added.wait(10000)) << whenAsked << " " << store().entries.size();
    EXPECT_EQ(added.first().first().toInt(), 2);
    // The date is asked once for the whole batch, and the loop below checks that both entries
    // received the same answer.
    EXPECT_EQ(whenAsked, 1);
    ASSERT_EQ(store().entries.size(), 2);
    const JEntry& photo = store().entries[0];
    const JEntry& video = store().entries[1];
    EXPECT_EQ(photo.kind, QStringLiteral("photo"));
    EXPECT_EQ(video.kind, QStringLiteral("video"));
    EXPECT_TRUE(QRegularExpression(b36Name("ph", ".jpg")).match(*photo.file).hasMatch()) << photo.file->toStdString();
    EXPECT_TRUE(QRegularExpression(b36Name("vi", ".mov")).match(*video.file).hasMatch()) << video.file->toStdString();
    EXPECT_NE(photo.id, video.id);
    for (const JEntry& e : store().entries) {
        EXPECT_EQ(e.placeId, QStringLiteral("a"));
        EXPECT_EQ(e.when, QStringLiteral("2019-10"));
        EXPECT_EQ(e.period, QStringLiteral("first"));
    }
    // The listing is sorted by name, so journal.json comes before ph_ and vi_. An exact match also
    // shows that none of the refused files was copied.
    EXPECT_EQ(journalFiles(), (QStringList{QStringLiteral("journal.json"), *photo.file, *video.file}));
    QFile copy(*store().fileIn(*photo.file));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray(3 << 20, 'j')) << "copied whole";
    // Read back from disk, because the entries in memory would look the same if the journal had
    // not been written.
    QFile journal(*store().dir + QStringLiteral("/journal.json"));
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    EXPECT_TRUE(journal.readAll().contains(photo.file->toUtf8())) << "saved";
    EXPECT_EQ(s->findChildren<QWidget*>(QStringLiteral("holyPlaceEntry")).size(), 2);
}

TEST_F(JournalEntriesTest, ACopyThatFailsKeepsWhatCameBeforeAndSaysSo) {
    HolyPlaceScreen* s = open();
    answerWhen(s, QString(), QString());
    const QString good = writeSource(QStringLiteral("good.jpg"), "fine");
    // A regular file by its kind that cannot be read: the copy fails half-way.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), src + QStringLiteral("/bad.jpg")));
    const QString later = writeSource(QStringLiteral("later.png"));
    QSignalSpy added(s, &HolyPlaceScreen::mediaAdded);
    // The paths are taken in order and the first failure ends the batch: good.jpg is kept, bad.jpg
    // fails, later.png is not reached. The signal therefore still comes once, with a count of 1.
    awaitTask(s->_addMedia({good, src + QStringLiteral("/bad.jpg"), later}), 10000);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.first().first().toInt(), 1);
    ASSERT_EQ(store().entries.size(), 1) << "the later file is not added";
    const QString name = *store().entries[0].file;
    EXPECT_EQ(journalFiles(), (QStringList{QStringLiteral("journal.json"), name})) << "saved, and nothing half-made";
    // journalFiles leaves hidden files out, so this listing includes them. A partial copy under a
    // hidden name containing ph_ would make the count 2.
    EXPECT_TRUE(QDir(*store().dir).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral("ph_")).size() == 1);
    bool said = false;
    // The whole window is searched because the message need not be a child of the place screen.
    for (QLabel* l : s->window()->findChildren<QLabel*>())
        if (l->text().contains(QStringLiteral("bad.jpg"))) said = true;
    EXPECT_TRUE(said) << "the message names the file";
}

TEST_F(JournalEntriesTest, OtherFilesOnlyAskNothingAndChangeNothing) {
    HolyPlaceScreen* s = open();
    // No dialog is expected. The answer is connected so that an unwanted question is counted and
    // closed instead of leaving the test waiting.
    answerWhen(s, QString(), QString());
    // None of these is a media file: no media extension, the bare word jpg without a dot, an
    // extension that is not the last one, and a media name with no file behind it.
    const QStringList cases[] = {
        {writeSource(QStringLiteral("a.txt")), writeSource(QStringLiteral("README"))},
        {writeSource(QStringLiteral("jpg")), writeSource(QStringLiteral("photo.jpg.bak"))},
        {src + QStringLiteral("/missing.jpg")},
    };
    for (const QStringList& paths : cases) {
        awaitTask(s->_addMedia(paths));
        EXPECT_EQ(whenAsked, 0) << paths.join(' ').toStdString();
    }
    EXPECT_TRUE(store().entries.isEmpty());
    // Not even journal.json may appear, so an import that adds nothing must not save either.
    EXPECT_TRUE(journalFiles().isEmpty());
}

TEST_F(JournalEntriesTest, UseTodayStoresNoDateAndTheDayHeadsTheEntry) {
    const QDate today = QDate::currentDate();
    // The start day counts as day 1, so a start two days ago makes today day 3, the number in the
    // expected heading.
    store().start = QDateTime(today.addDays(-2), QTime(0, 0));
    HolyPlaceScreen* s = open();
    // A remembered answer from an earlier question. Choosing today must store an empty date and
    // not fall back to this one.
    HolyPlaceScreen::_lastWhen() = QStringLiteral("1999");
    // With ok false the texts are still typed before the today button is pressed, so the empty
    // fields below prove that typed text is dropped.
    answerWhen(s, QStringLiteral("ignored"), QStringLiteral("ignored"), false);
    awaitTask(s->_addMedia({writeSource(QStringLiteral("p.png"))}), 10000);
    ASSERT_EQ(store().entries.size(), 1);
    EXPECT_EQ(store().entries[0].when, QString());
    EXPECT_EQ(store().entries[0].period, QString());
    const QList<QLabel*> days = s->findChildren<QLabel*>(QStringLiteral("holyPlaceDay"));
    ASSERT_EQ(days.size(), 1);
    // Month and day are written without leading zeros, so 5 March reads 3/5.
    EXPECT_EQ(days[0]->text(), QStringLiteral("순례 3일째 · %1/%2").arg(today.month()).arg(today.day()));
}

TEST_F(JournalEntriesTest, NotesAreTrimmedAndBlankOnesStoreNothing) {
    HolyPlaceScreen* s = open();
    answerWhen(s, QStringLiteral("2020"), QString());
    // The cases run one after another on the same store, so entries is a running total: blank text
    // saved gives 0, real text left by the back button still 0, and padded text saved gives 1.
    const struct {
        QString typed;
        bool save;
        int entries;
    } cases[] = {{QStringLiteral("   \n\t "), true, 0}, {QStringLiteral("kept"), false, 0}, {QStringLiteral("\n  prayer at dawn \n"), true, 1}};
    for (const auto& c : cases) {
        // The task cannot finish until the editor is answered. It is started and held, the editor
        // is dealt with, and only then is it awaited; awaiting it first would get stuck.
        auto task = s->_note();
        answerNote(c.typed, c.save);
        awaitTask(std::move(task));
        EXPECT_EQ(store().entries.size(), c.entries) << c.typed.toStdString();
    }
    // The counter covers all three cases, so a blank or abandoned note that asked for a date would
    // raise it above 1.
    EXPECT_EQ(whenAsked, 1) << "only the real note asks for its date";
    ASSERT_EQ(store().entries.size(), 1);
    const JEntry& e = store().entries[0];
    EXPECT_EQ(e.kind, QStringLiteral("note"));
    EXPECT_EQ(e.text, QStringLiteral("prayer at dawn"));
    EXPECT_EQ(e.when, QStringLiteral("2020"));
    EXPECT_FALSE(e.file);
    // The list on the screen must show the trimmed text too, not only the store.
    EXPECT_EQ(s->findChild<QLabel*>(QStringLiteral("holyPlaceEntryNote"))->text(), QStringLiteral("prayer at dawn"));
}

TEST_F(JournalEntriesTest, AnEmptiedNoteStaysAndSharesWithoutTheBlankLine) {
    // The pointer is kept after registration so that the requests the sheet receives can be read
    // back.
    auto* sheet = new RecordingShareSheet;
    PluginRegistry::instance().registerPlugin(sheet);
    // The expected heading is the English "Place a"; the sharing test below keeps the Korean
    // locale and expects its Korean form.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    JEntry note = journalEntry(QStringLiteral("a"), QStringLiteral("n1"));
    note.text = QStringLiteral("first words");
    store().entries = {note};
    auto* v = new EntryViewerScreen(note, store().builtIn[0]);
    (void)nav->push(v);
    // With text, the shared message is the heading line, one blank line and the note. Once the
    // text is empty the blank line has to go as well, which the later check compares exactly.
    EXPECT_EQ(v->shareText(), QStringLiteral("Place a · ") + _stampText(note.time) + QStringLiteral("\n\nfirst words"));
    auto editing = v->_edit();
    answerNote(QStringLiteral("   "));
    awaitTask(std::move(editing));
    ASSERT_EQ(store().entries.size(), 1);
    // Emptying an existing note differs from saving a new blank one: the entry stays in the
    // journal with empty text, since only a delete removes it.
    EXPECT_EQ(store().entries[0].text, QString());
    EXPECT_EQ(v->shareText(), QStringLiteral("Place a · ") + _stampText(note.time));
    awaitTask(v->_share());
    ASSERT_EQ(sheet->requests.size(), 1);
    EXPECT_EQ(sheet->requests[0].text, QStringLiteral("Place a · ") + _stampText(note.time));
    EXPECT_EQ(sheet->requests[0].subject, QStringLiteral("Place a"));
    EXPECT_TRUE(sheet->requests[0].paths.isEmpty());
}

TEST_F(JournalEntriesTest, SharingAMediaEntryHandsOverItsFile) {
    auto* sheet = new RecordingShareSheet;
    PluginRegistry::instance().registerPlugin(sheet);
    JEntry e = journalEntry(QStringLiteral("a"), QStringLiteral("v1"), QStringLiteral("au_x.m4a"));
    e.kind = QStringLiteral("audio");
    // Without text the message is the heading line alone, so the comparison at the end can be
    // exact.
    e.text.clear();
    writeJournalFile(*store().fileIn(*e.file));
    store().entries = {e};
    auto* v = new EntryViewerScreen(e, store().builtIn[0]);
    (void)nav->push(v);
    awaitTask(v->_share());
    ASSERT_EQ(sheet->requests.size(), 1);
    // The share sheet gets the full path inside the journal folder, not the bare name the entry
    // stores.
    EXPECT_EQ(sheet->requests[0].paths, QStringList{*store().fileIn(*e.file)});
    EXPECT_EQ(sheet->requests[0].text, QStringLiteral("장소 a · ") + _stampText(e.time));
}

TEST_F(JournalEntriesTest, DeletesRemoveOnlyTheJournalsOwnFiles) {
    const QString outside = writeSource(QStringLiteral("keep.m4a"));
    // The cases cover an entry without a file, two with their file present, one whose file is
    // already gone, and one whose name leaves the folder. In each the entry must go, and only a
    // file made inside the folder may go with it.
    const struct {
        const char* kind;
        std::optional<QString> file;
        bool makeFile;
    } cases[] = {
        {"note", std::nullopt, false},
        {"audio", QStringLiteral("au_1.m4a"), true},
        {"video", QStringLiteral("vi_1.mp4"), true},
        {"video", QStringLiteral("vi_gone.mp4"), false},
        // A name from another device that points out of the folder.
        {"audio", QStringLiteral("../../src/keep.m4a"), false},
    };
    for (const auto& c : cases) {
        JEntry e = journalEntry(QStringLiteral("a"), QStringLiteral("d1"), c.file);
        e.kind = QString::fromLatin1(c.kind);
        // The second entry must survive, which shows that the delete picks by id and does not
        // empty the list.
        store().entries = {e, journalEntry(QStringLiteral("a"), QStringLiteral("other"))};
        if (c.makeFile) writeJournalFile(*store().fileIn(*c.file));
        // Taken after the case's file is made. For au_1.m4a the list is that file and
        // journal.json, and the expected list is journal.json alone.
        const QStringList before = journalFiles();
        auto* v = new EntryViewerScreen(e, store().builtIn[0]);
        // Becomes null when the viewer is destroyed, so the check at the end of the loop never
        // touches a deleted object.
        QPointer<EntryViewerScreen> alive(v);
        (void)nav->push(v);
        // The click waits for the next turn of the event loop, because the signal comes while the
        // dialog is still being opened and its opener is not yet waiting. The timer belongs to the
        // dialog and dies with it.
        QObject::connect(v, &EntryViewerScreen::deleteDialogShown, v, [](QDialog* d) {
            QTimer::singleShot(0, d, [d] { d->findChild<QPushButton*>(QStringLiteral("entryDeleteYes"))->click(); });
        });
        awaitTask(v->_delete());
        ASSERT_EQ(store().entries.size(), 1) << c.kind;
        EXPECT_EQ(store().entries[0].id, QStringLiteral("other"));
        QStringList expected = before;
        if (c.makeFile) expected.removeAll(*c.file);
        // The first case starts with an empty folder and the delete itself writes journal.json.
        // Later cases find it already in the list, so it is added only when absent.
        if (!expected.contains(QStringLiteral("journal.json"))) expected.prepend(QStringLiteral("journal.json"));
        EXPECT_EQ(journalFiles(), expected) << c.kind;
        EXPECT_FALSE(alive) << "the viewer closes";
    }
    // The file named by the last case lies outside the journal, so it must still be there after
    // all deletes.
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(JournalEntriesTest, CancellingTheDeleteKeepsTheEntry) {
    JEntry e = journalEntry(QStringLiteral("a"), QStringLiteral("d1"));
    store().entries = {e};
    auto* v = new EntryViewerScreen(e, store().builtIn[0]);
    (void)nav->push(v);
    QObject::connect(v, &EntryViewerScreen::deleteDialogShown, v, [](QDialog* d) {
        QTimer::singleShot(0, d, [d] { d->findChild<QPushButton*>(QStringLiteral("entryDeleteCancel"))->click(); });
    });
    awaitTask(v->_delete());
    EXPECT_EQ(store().entries.size(), 1);
    // The same viewer must still be on top, so cancelling closes the dialog and nothing else.
    EXPECT_EQ(viewer(), v);
}

TEST_F(JournalEntriesTest, WithoutAnAudioSourceTheRecordButtonStaysAndSaysWhy) {
    // Set before the recorder is registered and used. No socket exists at this path, so connecting
    // fails at once and no sound server of the machine is picked up by chance.
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    useRecorder();
    HolyPlaceScreen* s = open();
    awaitTask(s->_record(), 20000);
    EXPECT_FALSE(s->recording());
    auto* button = s->findChild<QPushButton*>(QStringLiteral("holyPlaceRecord"));
    EXPECT_EQ(button->text(), QStringLiteral("녹음"));
    bool said = false;
    // A source that cannot be opened is reported with the microphone permission message, and the
    // button keeps its record label.
    for (QLabel* l : s->window()->findChildren<QLabel*>())
        if (l->text().contains(QStringLiteral("마이크 권한이 없습니다(설정에서 허용)."))) said = true;
    EXPECT_TRUE(said);
    EXPECT_TRUE(store().entries.isEmpty());
    EXPECT_TRUE(journalFiles().isEmpty());
    // A failed start must not leave a part file either. Hidden files are listed too, as the folder
    // of unfinished recordings is separate from the journal's own listing.
    EXPECT_TRUE(QDir(JournalRecorder::partFolder(*store().dir)).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Returns ffprobe's description of a media file as JSON. If ffprobe cannot start or prints no
// valid JSON the object is empty, so callers check that streams has an element before reading the
// first one.
QJsonObject hp2Probe(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", path});
    p.waitForFinished(30000);
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    return o;
}

TEST_F(JournalEntriesTest, ARecordingBecomesAnAudioEntryWithItsOwnId) {
    ASSERT_NO_FATAL_FAILURE(useTone());
    HolyPlaceScreen* s = open();
    answerWhen(s, QStringLiteral("2021-03-04"), QStringLiteral("vigil"));
    auto* button = s->findChild<QPushButton*>(QStringLiteral("holyPlaceRecord"));
    // The same call starts and stops: while nothing is recording it begins, and the second call
    // further down ends the recording and makes the entry.
    awaitTask(s->_record(), 20000);
    ASSERT_TRUE(s->recording());
    QElapsedTimer recorded;
    recorded.start();
    EXPECT_EQ(button->text(), QStringLiteral("멈춤"));
    // Kept now, while the recording runs, to check after the stop that the part file is gone.
    const QString part = s->recorder()->partPath();
    // Both conditions are needed: bytes on disk show that the encoder writes as it goes, and 1.5
    // seconds give a length worth comparing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(part).size() > 0 && recorded.elapsed() >= 1500; }, 20000)) << "the file grows";
    EXPECT_TRUE(journalFiles().isEmpty()) << "no journal file before the stop";
    // Taken right before the stop, so the time spent finishing the file does not count as recorded
    // time.
    const double length = recorded.elapsed() / 1000.0;
    awaitTask(s->_record(), 30000);
    EXPECT_FALSE(s->recording());
    EXPECT_EQ(button->text(), QStringLiteral("녹음"));
    ASSERT_EQ(store().entries.size(), 1);
    const JEntry& e = store().entries[0];
    EXPECT_EQ(e.kind, QStringLiteral("audio"));
    EXPECT_EQ(e.when, QStringLiteral("2021-03-04"));
    EXPECT_EQ(e.period, QStringLiteral("vigil"));
    ASSERT_TRUE(e.file);
    ASSERT_TRUE(QRegularExpression(b36Name("au", ".m4a")).match(*e.file).hasMatch()) << e.file->toStdString();
    // Cuts off the three characters of au_ and the four of .m4a: au_k3x.m4a has 10 characters, and
    // mid(3, 3) gives k3x. The entry's id must not be that same token.
    EXPECT_NE(e.file->mid(3, e.file->size() - 7), e.id);
    EXPECT_FALSE(QFile::exists(part));
    const QJsonObject probe = hp2Probe(*store().fileIn(*e.file));
    ASSERT_FALSE(probe.value("streams").toArray().isEmpty()) << "ffprobe reads it";
    const QJsonObject a = probe.value("streams").toArray().first().toObject();
    EXPECT_EQ(a.value("codec_name").toString(), QStringLiteral("aac"));
    EXPECT_EQ(a.value("profile").toString(), QStringLiteral("LC"));
    // ffprobe prints the sample rate, duration and bit rate as JSON strings but the channel count
    // as a number, hence the different conversions.
    EXPECT_EQ(a.value("sample_rate").toString(), QStringLiteral("44100"));
    EXPECT_EQ(a.value("channels").toInt(), 2);
    const double duration = probe.value("format").toObject().value("duration").toString().toDouble();
    // The tone source hands over about two seconds at a time, ahead of the clock: up to two
    // blocks more than the time that passed.
    EXPECT_GT(duration, length - 1.0) << "the recorded length";
    // Two blocks of about two seconds plus a little slack. For a length of 1.5 the accepted
    // durations lie between 0.5 and 5.7 seconds.
    EXPECT_LT(duration, length + 4.2);
    const double rate = probe.value("format").toObject().value("bit_rate").toString().toDouble();
    // In bits per second. The window is wide because the encoder's rate varies with the sound;
    // uncompressed 16-bit stereo at 44100 Hz would be 1411200, far above it.
    EXPECT_GT(rate, 20000.0);
    EXPECT_LT(rate, 160000.0);
    EXPECT_NE(s->findChild<QLabel*>(QStringLiteral("holyPlaceEntryAudio")), nullptr);
}

TEST_F(JournalEntriesTest, LeavingDuringARecordingLeavesNoFileAndNoEntry) {
    ASSERT_NO_FATAL_FAILURE(useTone());
    HolyPlaceScreen* s = open();
    awaitTask(s->_record(), 20000);
    ASSERT_TRUE(s->recording());
    const QString part = s->recorder()->partPath();
    // Waits for real bytes on disk, so that leaving the page has something to clean up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(part).size() > 0; }, 20000));
    QPointer<HolyPlaceScreen> alive(s);
    nav->pop();
    // The part file is checked only once the screen object is gone, because the clean-up need not
    // be finished when pop returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alive; }, 5000));
    EXPECT_FALSE(QFile::exists(part));
    EXPECT_TRUE(store().entries.isEmpty());
    EXPECT_TRUE(journalFiles().isEmpty());
}

TEST_F(JournalEntriesTest, TheAudioButtonFollowsTapsEvenAfterTheEnd) {
    // mpv's null audio output plays against the clock without a sound device, so the end of the
    // file is still reached. The option has to be set before the viewer makes its player.
    EntryViewerScreen::playerOptions().audioOutput = QStringLiteral("null");
    // A half-second recording made as the recorder makes them.
    QProcess p;
    const QString file = *store().fileIn(QStringLiteral("au_t.m4a"));
    p.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "sine=duration=0.5", "-c:a", "aac", file});
    ASSERT_TRUE(p.waitForFinished(30000));
    JEntry e = journalEntry(QStringLiteral("a"), QStringLiteral("au1"), QStringLiteral("au_t.m4a"));
    e.kind = QStringLiteral("audio");
    auto* v = new EntryViewerScreen(e, store().builtIn[0]);
    (void)nav->push(v);
    EXPECT_EQ(v->audioButton()->text(), QStringLiteral("듣기"));
    v->audioButton()->click();
    ASSERT_TRUE(v->player());
    ASSERT_TRUE(v->player()->isValid());
    QSignalSpy ended(v->player(), &MpvPlayer::endReached);
    EXPECT_EQ(v->audioButton()->text(), QStringLiteral("멈춤"));
    ASSERT_TRUE(ended.wait(20000)) << "played to its end";
    // Reaching the end does not change the label. The button follows the user's taps, so it still
    // offers to stop.
    EXPECT_EQ(v->audioButton()->text(), QStringLiteral("멈춤"));
    // The first tap after the end therefore switches back to the listen label; it does not start
    // the file again.
    v->audioButton()->click();
    EXPECT_EQ(v->audioButton()->text(), QStringLiteral("듣기"));
    EXPECT_FALSE(v->playing());
}

// Each container plays in a test of its own.
class JournalVideoTest : public JournalEntriesTest, public ::testing::WithParamInterface<int> {};

// Plays one clip per container through the software renderer to its end, then seeks back and looks
// for drawn pixels. The codec is the same in both cases, so a failure in just one of them points
// at the container.
TEST_P(JournalVideoTest, AVideoEntryPlaysOnABlackPage) {
    EntryViewerScreen::playerOptions().audioOutput = QStringLiteral("null");
    // Needs no OpenGL context, and the drawn frames are images that can be read back below.
    EntryViewerScreen::videoRenderer() = MediaSurface::Renderer::software;
    // The host's output, counted: the page draws through the registered plug-in.
    auto* output = new JeCountingVideoOutput;
    PluginRegistry::instance().registerPlugin(output);
    const struct {
        const char* name;
        QStringList codec;
    } cases[] = {{"v.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
                 {"v.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}}};
    {
        const auto& c = cases[GetParam()];
        const QString made = makeVideo(QString::fromLatin1(c.name), c.codec);
        ASSERT_FALSE(made.isEmpty()) << c.name;
        // The dot of the case name becomes an underscore, so v.mp4 gives vi_v_mp4 ahead of the
        // extension and the stored name stays a plain file name.
        const QString name = QStringLiteral("vi_") + QString::fromLatin1(c.name).replace('.', '_') + JournalMedia::extensionOf(made);
        JournalMedia::copyNow(made, *store().fileIn(name));
        JEntry e = journalEntry(QStringLiteral("a"), QStringLiteral("v1"), name);
        e.kind = QStringLiteral("video");
        auto* v = new EntryViewerScreen(e, store().builtIn[0]);
        (void)nav->push(v);
        EXPECT_EQ(v->palette().color(QPalette::Window), QColor(Qt::black));
        ASSERT_TRUE(v->video()) << c.name;
        ASSERT_TRUE(v->player());
        // Connected right after the page opens, so that the end of the one-second clip is not
        // missed.
        QSignalSpy ended(v->player(), &MpvPlayer::endReached);
        // The software view takes each frame as it paints: the page is kept painting meanwhile.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                v->video()->surface()->update();
                return ended.count() > 0;
            },
            30000))
            << c.name << " plays to its end; at " << v->player()->positionMs() << " of " << v->player()->durationMs()
            << " playing=" << v->player()->playing() << " loaded=" << v->player()->loaded();
        // Held at a frame in its middle, the view shows it.
        v->player()->seek(500);
        // The clip lasts one second, so 500 ms is its middle. Seeking works although the end was
        // already reached, and the wait covers the time until the frame is drawn.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Null until the first frame has been painted, in which case the wait goes on.
                const QImage f = v->video()->surface()->lastFrame();
                if (f.isNull()) return false;
                // testsrc is colourful: a drawn frame is far from all black somewhere.
                for (int y = 4; y < f.height(); y += f.height() / 5)
                    for (int x = 4; x < f.width(); x += f.width() / 5) {
                        // Samples a coarse grid from (4, 4) in steps of a fifth of each side; a
                        // 160x120 image gives 5 by 5 points. A side shorter than 5 never enters
                        // its loop, so the step is never 0 inside it.
                        const QColor px = f.pixelColor(x, y);
                        // The sum runs from 0 to 765, so 150 leaves room for dark noise while a
                        // coloured point still passes.
                        if (px.red() + px.green() + px.blue() > 150) return true;
                    }
                return false;
            },
            30000))
            << c.name << " shows a frame";
        EXPECT_FALSE(v->player()->failed());
        EXPECT_EQ(v->findChild<QToolButton*>(QStringLiteral("entryViewerEdit")), nullptr) << "only notes are edited";
        // Only keeps a picture of the page for people to look at; nothing is checked against it.
        if (QString::fromLatin1(c.name) == QLatin1String("v.mp4")) v->grab().save(screenshotFolder() + QStringLiteral("/hp2_video_page_ko.png"));
        // The next page's player starts once this one and its player are gone, as when the user goes back.
        QPointer<EntryViewerScreen> closing(v);
        nav->pop();
        // Each try first flushes pending deleteLater calls and then tests the pointer. The inner
        // parentheses keep the comma from splitting the macro's arguments.
        QTRY_VERIFY_WITH_TIMEOUT((QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete), closing.isNull()), 15000);
    }
    // Many frames were drawn and a seek was made, yet the renderer must have been attached just
    // once and kept.
    EXPECT_EQ(output->attached, 1) << "one renderer for the video page";
    EXPECT_GT(output->frames, 0);
}

// The values index the cases array in the test, so a new case there needs its index added here.
INSTANTIATE_TEST_SUITE_P(Containers, JournalVideoTest, ::testing::Values(0, 1));

TEST_F(JournalEntriesTest, AVideoWhoseFileIsGoneOrNotPlainShowsAnEmptyPage) {
    // One plain name with no file behind it and one that leads out of the journal folder. Both
    // must give the placeholder and no video view.
    for (const QString& name : {QStringLiteral("vi_missing.mp4"), QStringLiteral("../journal.json")}) {
        JEntry e = journalEntry(QStringLiteral("a"), QStringLiteral("v1"), name);
        e.kind = QStringLiteral("video");
        auto* v = new EntryViewerScreen(e, store().builtIn[0]);
        (void)nav->push(v);
        EXPECT_EQ(v->video(), nullptr) << name.toStdString();
        EXPECT_NE(v->findChild<QWidget*>(QStringLiteral("entryViewerNoVideo")), nullptr);
        nav->pop();
    }
}

// Works on the path text alone; none of these files exists.
TEST(JournalMediaTest, KindsByTheLastExtensionInAnyCase) {
    // Only the last extension of the last path part counts: a.mp4.txt ends in .txt, jpg has no
    // dot, and the dot in dir.jpg/file belongs to a folder. An .m4a file has no kind here, so
    // audio is not taken in as dropped media.
    const struct {
        const char* path;
        std::optional<QString> kind;
    } cases[] = {{"/a/b.JPG", QStringLiteral("photo")}, {"x.HeIc", QStringLiteral("photo")}, {"clip.MOV", QStringLiteral("video")},
                 {"c.3gp", QStringLiteral("video")},    {"a.mp4.txt", std::nullopt},         {"jpg", std::nullopt},
                 {"dir.jpg/file", std::nullopt},        {"x.webm", QStringLiteral("video")}, {"y.m4a", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(JournalMedia::kindOf(QString::fromLatin1(c.path)), c.kind) << c.path;
}

TEST(JournalMediaTest, ReservedNamesDifferAndACopyNeverReplacesAFile) {
    TempHome home;
    const QString dir = home.path();
    // Two reservations with equal arguments, the first still held when the second is made, so the
    // names must differ even before any file is written.
    const QString a = JournalMedia::reserveName(dir, QStringLiteral("ph"), QStringLiteral(".jpg"));
    const QString b = JournalMedia::reserveName(dir, QStringLiteral("ph"), QStringLiteral(".jpg"));
    EXPECT_NE(a, b);
    JournalMedia::release(dir, a);
    JournalMedia::release(dir, b);
    writeJournalFile(dir + QStringLiteral("/src.jpg"), "new");
    writeJournalFile(dir + QStringLiteral("/taken.jpg"), "old");
    // The target exists, so the copy has to throw and leave the old bytes in place, as the read
    // below confirms.
    EXPECT_THROW(JournalMedia::copyNow(dir + QStringLiteral("/src.jpg"), dir + QStringLiteral("/taken.jpg")), StateError);
    QFile taken(dir + QStringLiteral("/taken.jpg"));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), QByteArray("old"));
    EXPECT_THROW(JournalMedia::copyNow(dir, dir + QStringLiteral("/d.jpg")), StateError) << "a folder";
    // Only src.jpg and taken.jpg remain. Hidden files are counted too, so neither the released
    // names nor the two failed copies may leave anything behind.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 2) << "nothing half-made";
}

// Each copy holds the source's bytes whole: a file of several chunks, an empty one, and a pseudo
// file that reports no size and that the kernel will not copy on its own.
TEST(JournalMediaTest, ACopyHoldsEveryByteOfItsSource) {
    TempHome home;
    const QString dir = home.path();
    // 9441505 bytes, an odd number, so no even chunk size divides it and the last chunk is a
    // partial one.
    QByteArray big(9 * 1024 * 1024 + 4321, Qt::Uninitialized);
    // The array starts uninitialized, so each byte is set here. The values change along the file:
    // i = 1 gives 131 >> 3 = 16, i = 2 gives 32 and i = 3 gives 49.
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = char((i * 131) >> 3);
    writeJournalFile(dir + QStringLiteral("/big.jpg"), big);
    writeJournalFile(dir + QStringLiteral("/empty.jpg"), QByteArray());
    QFile pseudo(QStringLiteral("/proc/self/cmdline"));
    ASSERT_TRUE(pseudo.open(QIODevice::ReadOnly));
    // The process's own command line, which stays the same between this read and the copy, so the
    // two can be compared.
    const QByteArray mounts = pseudo.readAll();
    // An empty result would make this case equal to the empty file and prove nothing about files
    // that report size 0.
    ASSERT_FALSE(mounts.isEmpty());
    const struct {
        QString source;
        QByteArray bytes;
    } cases[] = {{dir + QStringLiteral("/big.jpg"), big}, {dir + QStringLiteral("/empty.jpg"), QByteArray()},
                 {QStringLiteral("/proc/self/cmdline"), mounts}};
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own target, copy0 to copy2, because a copy refuses a target that
        // exists.
        const QString target = dir + QStringLiteral("/copy%1.jpg").arg(n++);
        JournalMedia::copyNow(c.source, target);
        QFile copy(target);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << c.source.toStdString();
        // Compared inside EXPECT_TRUE, so a mismatch names the source instead of printing 9 MiB of
        // bytes.
        EXPECT_TRUE(copy.readAll() == c.bytes) << c.source.toStdString();
    }
}

} // namespace
} // namespace zelvora::test
