/*
 * Exercises the form for a user's own timeline entries, from its pure rules to the stored list and
 * the screen that shows it. The rule tests call static functions with tables of input. The others
 * drive real widgets by object name: a form is opened, filled and saved, the screen loads again,
 * and both the stored JSON and the shown events are compared. Writes and loads may end after the
 * click that starts them, so a signal spy is set up before each such click. Entries and categories
 * are seeded before the screen is made, since it reads them as it loads.
 */
#include "chronology/chrono_timeline/chrono_screen_fixture.h"

#include "platform/asset_bundle.h"
#include "services/records/chronology_photo_files.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/sync/adapters/research_doc_merge.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_openers.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/chronology/mine_form.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "util/json_text.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// The colour lets a caller make two pictures of one size whose bytes differ. A failed assertion
// leaves only this helper, not the test that called it.
void writePng(const QString& path, const QColor& colour = Qt::red) {
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(colour);
    ASSERT_TRUE(img.save(path, "PNG")) << path.toStdString();
}

// A key with no value gives a null JSON value, whose size is 0, so a size check fails cleanly
// instead of throwing.
Json storedList(const QString& key) {
    const std::optional<QString> v = ListDbSyncService::instance().get(key);
    return v ? JsonText::parse(*v) : Json();
}

// jq, the outside reader, takes the stored value as it is.
void jqAccepts(const QString& key) {
    const std::optional<QString> v = ListDbSyncService::instance().get(key);
    ASSERT_TRUE(v);
    QProcess jq;
    // With -e the exit code follows the filter's last result, so 0 means that the text parsed and
    // that its top level is an array.
    jq.start(QStringLiteral("jq"), {QStringLiteral("-e"), QStringLiteral("type == \"array\"")});
    ASSERT_TRUE(jq.waitForStarted(10000));
    jq.write(v->toUtf8());
    // jq reads until its input ends; without the close it would wait for more and the test would
    // run into the timeout.
    jq.closeWriteChannel();
    ASSERT_TRUE(jq.waitForFinished(30000));
    EXPECT_EQ(jq.exitCode(), 0) << jq.readAllStandardError().toStdString();
}

TEST(MineFormRules, SplitsAtEveryKindOfComma) {
    struct Case {
        QString text;
        QStringList parts;
    };
    // Three signs split: the plain comma, the full-width one and the ideographic one. Parts are
    // trimmed and empty ones dropped, so doubled or trailing commas leave nothing behind.
    const Case cases[] = {
        {QStringLiteral("가,나，다、라, 마,,"), {"가", "나", "다", "라", "마"}},
        {QStringLiteral("  one  "), {"one"}},
        {QStringLiteral(" , ，、 "), {}},
        {QString(), {}},
        // A semicolon or a blank alone does not split.
        {QStringLiteral("a;b c"), {"a;b c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MineForm::split(c.text), c.parts) << c.text.toStdString();
}

TEST(MineFormRules, NoteLinesFollowTheWindowHeight) {
    // The values fit 12 lines up to a height of 1060 and one more for each full 25 pixels above
    // it, at most 60. So 1084 still gives 12, 1085 gives 13, and 1359 gives 12 + 299 / 25 = 23.
    const std::pair<int, int> cases[] = {{0, 12}, {700, 12}, {1060, 12}, {1084, 12}, {1085, 13}, {1359, 23},
                                         {2260, 60}, {2285, 60}, {9000, 60}};
    for (const auto& [height, lines] : cases)
        EXPECT_EQ(MineForm::noteLines(height), lines) << height;
}

TEST(MineFormRules, EntryKeepsTheEditedEventsFixedKeysOnly) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // The members are filled by position: year, month, day, title, note, people, places, track,
    // images. The stray blanks and the line break check that texts are trimmed.
    MineForm::Fields f{QStringLiteral(" 1850 "), QStringLiteral(" 3"), QString(), QStringLiteral(" 제목 "), QStringLiteral(" 내용\n"),
                       QStringLiteral("가, 나"), QString(), QStringLiteral("신앙의 영웅"), {QStringLiteral("/p/a.png")}};
    // A new entry: its own id and the language's source line.
    Json fresh = MineForm::entryFrom(Json(), f, 1234, true);
    // Comparing the dumped text also fixes the order of the keys, which the ordered JSON type
    // keeps as they were inserted. No "_ts" appears here; the stamp is added when the entry is
    // stored.
    EXPECT_EQ(JsonText::dump(fresh),
              QStringLiteral(R"({"id":"cu_1234","track":"신앙의 영웅","year":"1850","mon":"3","day":"","title":"제목","note":"내용",)"
                             R"("people":["가","나"],"places":[],"sources":["내가 넣음"],"images":["/p/a.png"],"links":[]})"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // An empty object counts as a new entry just as a null value does, and the last argument false
    // picks the English source line.
    EXPECT_EQ(MineForm::entryFrom(Json::object(), f, 1, false)["sources"], Json::array({"Added by me"}));

    // A built-in event: its id, English texts, sources and links stay; marks and coordinates go.
    const Json builtIn = Json::parse(R"({"id":"e1","track":"오케브 생애","year":"1843","title":"old","titleEn":"Old",
        "noteEn":"N","sources":["src",3],"links":["https://x.org"],"lat":32.1,"_user":true,"rs":"plus"})");
    // The number 99 goes unused because the event already has an id. Kept keys come first and the
    // form's fields after them, and even the source that is no text, 3, is passed on unchanged.
    const Json edited = MineForm::entryFrom(builtIn, f, 99, true);
    EXPECT_EQ(JsonText::dump(edited),
              QStringLiteral(R"({"id":"e1","titleEn":"Old","noteEn":"N","track":"신앙의 영웅","year":"1850","mon":"3","day":"",)"
                             R"("title":"제목","note":"내용","people":["가","나"],"places":[],"sources":["src",3],)"
                             R"("images":["/p/a.png"],"links":["https://x.org"]})"));
    // The user's own entry keeps its id; its source line is the user's again.
    const Json own = MineForm::entryFrom(Json::parse(R"({"id":"cu_5","sources":["x"]})"), f, 99, true);
    EXPECT_EQ(own["id"], "cu_5");
    // The locale is still English at this point, yet the line is Korean: the last argument
    // decides, not the service.
    EXPECT_EQ(own["sources"], Json::array({"내가 넣음"}));
}

TEST(MineFormRules, CopiesNeverOverwriteAndStopAtTheFirstNonPicture) {
    QTemporaryDir src, dst;
    const QString a = src.filePath(QStringLiteral("a.png"));
    writePng(a);
    // The same file name in another folder, as when a user picks from two places at once.
    QDir().mkpath(src.filePath(QStringLiteral("other")));
    const QString a2 = src.filePath(QStringLiteral("other/a.png"));
    writePng(a2, Qt::blue);
    const QString text = src.filePath(QStringLiteral("notes.png"));
    {
        // The inner scope closes the file, so its text is on disk before the copy looks at it. The
        // name ends in .png, so only the content can tell that it is no picture.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html>not a picture</html>");
    }
    // Opening a pipe for reading waits until someone writes to it. A copy that did so would hang
    // here, so it has to be turned away beforehand.
    const QString fifo = src.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    struct Case {
        QStringList picked;
        QStringList names;
    };
    const QString d = dst.path() + QLatin1Char('/');
    // The cases share one target folder and one stamp, so the numbers run on: the first case
    // leaves "7_a.png" and "(1)", and the next copy becomes "(2)". Pictures picked before the bad
    // file stay copied and those after it are not taken, so the second case gives one name and the
    // last two give none.
    const Case cases[] = {
        // The same name twice in one moment: the second gets a number before its extension.
        {{a, a2}, {"7_a.png", "7_a (1).png"}},
        {{a, text, a2}, {"7_a (2).png"}},
        {{fifo, a}, {}},
        {{src.filePath(QStringLiteral("gone.png")), a}, {}},
    };
    for (const Case& c : cases) {
        QStringList expected;
        for (const QString& n : c.names)
            expected << d + n;
        EXPECT_EQ(MineForm::copyPhotos(c.picked, dst.path(), 7), expected) << c.picked.join(QLatin1Char(',')).toStdString();
    }
    // One source is red and the other blue, so equal bytes would mean that both copies came from
    // the same picture.
    QFile first(d + QStringLiteral("7_a.png")), second(d + QStringLiteral("7_a (1).png"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    EXPECT_NE(first.readAll(), second.readAll()) << "the second copy must not replace the first";
    EXPECT_EQ(MineForm::freeTarget(dst.path(), QStringLiteral("noext")), d + QStringLiteral("noext"));
    // An empty file takes the plain name, so the next answer needs a number; with no extension it
    // goes at the very end.
    QFile(d + QStringLiteral("noext")).open(QIODevice::WriteOnly);
    EXPECT_EQ(MineForm::freeTarget(dst.path(), QStringLiteral("noext")), d + QStringLiteral("noext (1)"));
}

class MineEntries : public ChronoScreenFixture {
  protected:
    // The result can be null when no form opened, so callers that go on to use it check it first.
    MineForm* openNew() {
        screen->findChild<QToolButton*>(QStringLiteral("chronoAdd"))->click();
        QCoreApplication::processEvents();
        return screen->form();
    }
    // Needs an event opened on the screen beforehand, because the edit button is looked for among
    // the visible widgets. Fatal assertions work only in functions that return void, so a missing
    // button is reported here and null is returned for the caller to assert on.
    MineForm* editSelected() {
        auto* edit = visible<QToolButton>(QStringLiteral("chronoEdit"));
        EXPECT_NE(edit, nullptr);
        if (!edit) return nullptr;
        edit->click();
        QCoreApplication::processEvents();
        return screen->form();
    }
    static void fill(MineForm* form, const char* name, const QString& text) {
        auto* f = form->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(f, nullptr) << name;
        f->setText(text);
    }
    // The spy comes before the click because the load may finish during it, and waiting sees only
    // later signals; hence the count is looked at first. Events fetched earlier belong to the list
    // before the load, so callers ask for them again afterwards.
    void saveAndReload(MineForm* form) {
        QSignalSpy loaded(screen.get(), &TavirChronologyScreen::loaded);
        form->findChild<QPushButton*>(QStringLiteral("mineSave"))->click();
        ASSERT_TRUE(loaded.count() > 0 || loaded.wait(15000));
    }
    // Answers the open category dialog; none: cancels it.
    void answerCategory(const std::optional<QString>& name) {
        QLineEdit* field = nullptr;
        // Polls while events run, since the dialog may appear later. Hidden fields are passed
        // over, so one left from an earlier answer is not filled by mistake.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QLineEdit* f : screen->window()->findChildren<QLineEdit*>(QStringLiteral("chronoCategoryField")))
                if (f->isVisible()) field = f;
            return field != nullptr;
        }, 10000));
        // The buttons are looked up in the field's own parent, which keeps the click inside the
        // same dialog.
        QWidget* box = field->parentWidget();
        if (name) {
            field->setText(*name);
            box->findChild<QPushButton*>(QStringLiteral("chronoCategoryAdd"))->click();
        } else {
            box->findChild<QPushButton*>(QStringLiteral("chronoCategoryCancel"))->click();
        }
    }
    QString addCategory(MineForm* form, const std::optional<QString>& name) {
        // The task runs at once up to the point where it waits for the dialog. The answer has to
        // come before the task is awaited: awaiting first would block with nobody left to answer,
        // until the timeout.
        QCoro::Task<> task = form->chooseNewCategory();
        answerCategory(name);
        awaitTask(std::move(task), 10000);
        return form->track();
    }
};

TEST_F(MineEntries, NewEntryWithTwoPhotosIsStoredAndShown) {
    make(1000);
    QTemporaryDir picked;
    writePng(picked.filePath(QStringLiteral("one.png")));
    writePng(picked.filePath(QStringLiteral("two.png")), Qt::green);
    // The fake has to be in place before the button is clicked, or the form would ask for a real
    // dialog.
    FakeFileDialogs& dialogs = FakeFileDialogs::install();
    dialogs.openAnswer = {picked.filePath(QStringLiteral("one.png")), picked.filePath(QStringLiteral("two.png"))};

    MineForm* form = openNew();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(screen->formOpen());
    // Opening a form for a new entry clears the selection, so the form and an event's details do
    // not compete for the same place.
    EXPECT_EQ(screen->selected(), nullptr);
    EXPECT_TRUE(form->tracks().contains(QStringLiteral("한국 타비르 역사")));
    EXPECT_EQ(form->track(), QStringLiteral("세계 타비르 역사"));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("mineHeader"))->text(), QStringLiteral("연대기에 넣기"));
    // An entry that is not stored yet has nothing to delete, so the button is not created at all.
    EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("mineDelete")), nullptr);

    QSignalSpy added(form, &MineForm::photosAdded);
    form->findChild<QPushButton*>(QStringLiteral("mineAddPhotos"))->click();
    ASSERT_TRUE(added.count() > 0 || added.wait(15000));
    EXPECT_TRUE(dialogs.openMultiple);
    ASSERT_EQ(form->images().size(), 2);
    // The button is usable again once the copies are done, so more photos can be added.
    EXPECT_TRUE(form->findChild<QPushButton*>(QStringLiteral("mineAddPhotos"))->isEnabled());
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("minePhotoCount"))->text(), QStringLiteral("사진 2"));
    EXPECT_EQ(form->findChildren<QWidget*>(QStringLiteral("mineThumb")).size(), 2);
    // Named relative to the documents folder, so a restore under another home finds them.
    const QString folder = MineForm::photoFolder();
    for (const QString& ref : form->images()) {
        EXPECT_TRUE(ref.startsWith(QStringLiteral("chronology_photos/"))) << ref.toStdString();
        EXPECT_TRUE(ChronologyPhotoFiles::localPath(ref).startsWith(folder + QLatin1Char('/'))) << ref.toStdString();
        // Loading the picture from the resolved path shows that the stored name leads to a
        // readable copy and not just to a well-formed path.
        EXPECT_FALSE(QImage(ChronologyPhotoFiles::localPath(ref)).isNull()) << ref.toStdString();
    }

    fill(form, "mineYear", QStringLiteral(" 1850 "));
    fill(form, "mineTitle", QStringLiteral("내가 본 일"));
    fill(form, "minePeople", QStringLiteral("가,나，다、라, ,"));
    // The form may be gone after the save, so from here on only the store and the screen are read.
    saveAndReload(form);
    EXPECT_FALSE(screen->formOpen());

    const Json list = storedList(QStringLiteral("chronology_user_v1"));
    ASSERT_TRUE(list.is_array() && list.size() == 1) << JsonText::dump(list).toStdString();
    const Json& e = list[0];
    EXPECT_TRUE(QString::fromStdString(e["id"].get<std::string>()).startsWith(QLatin1String("cu_")));
    // The stamp has to be a whole number, since merging with another device compares it.
    EXPECT_TRUE(e["_ts"].is_number_integer());
    EXPECT_EQ(e["year"], "1850");
    EXPECT_EQ(e["people"], Json::array({"가", "나", "다", "라"}));
    EXPECT_EQ(e["sources"], Json::array({"내가 넣음"}));
    EXPECT_EQ(e["images"].size(), 2u);
    jqAccepts(QStringLiteral("chronology_user_v1"));
    const EvPtr mine = ev(QString::fromStdString(e["id"].get<std::string>()));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->title(), QStringLiteral("내가 본 일"));
}

TEST_F(MineEntries, AYearAndATitleAreNeeded) {
    make(1000);
    // Blanks count as empty, so a title of three spaces is refused just like a missing one.
    const std::pair<QString, QString> cases[] = {{QString(), QStringLiteral("제목")}, {QStringLiteral("1900"), QStringLiteral("   ")},
                                                 {QStringLiteral("  "), QString()}};
    for (const auto& [year, title] : cases) {
        MineForm* form = openNew();
        fill(form, "mineYear", year);
        fill(form, "mineTitle", title);
        form->findChild<QPushButton*>(QStringLiteral("mineSave"))->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(form->error(), QStringLiteral("연도와 제목을 적어 주세요")) << year.toStdString() << title.toStdString();
        EXPECT_TRUE(form->findChild<QLabel*>(QStringLiteral("mineError"))->isVisibleTo(form));
        EXPECT_TRUE(screen->formOpen());
        // The key must not exist at all: a refused save writes nothing, not even an empty list.
        EXPECT_FALSE(ListDbSyncService::instance().get(QStringLiteral("chronology_user_v1")));
        // Closing the form lets the next case begin with a new one that carries no text or error
        // over.
        form->findChild<QPushButton*>(QStringLiteral("mineCancel"))->click();
        EXPECT_FALSE(screen->formOpen());
    }
}

TEST_F(MineEntries, EditingABuiltInEventThenRestoringIt) {
    make(1000);
    screen->_open(ev(QStringLiteral("e1")));
    MineForm* form = editSelected();
    ASSERT_NE(form, nullptr);
    // The key is "mine_" followed by the event's id, which ties an open form to the entry it
    // edits.
    EXPECT_EQ(form->key(), QStringLiteral("mine_e1"));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("mineHeader"))->text(), QStringLiteral("내 항목 고치기"));
    // A built-in event cannot be deleted from the form; once edited it gets a restore button in
    // its details instead.
    EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("mineDelete")), nullptr);
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("minePeople"))->text(), QStringLiteral("오케브"));
    // A rebuild while the form is open keeps what was typed.
    fill(form, "mineTitle", QStringLiteral("고친 제목"));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    screen->chooseEra(-1);
    // The same object, not an equal one: a new form would have read the event again and lost the
    // typed title.
    EXPECT_EQ(screen->form(), form);
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("mineTitle"))->text(), QStringLiteral("고친 제목"));
    saveAndReload(form);

    const Json list = storedList(QStringLiteral("chronology_user_v1"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], "e1");
    // The form has no fields for the English texts, so they have to be carried over from the
    // event. Otherwise an edit made in Korean would empty the English view.
    EXPECT_EQ(list[0]["titleEn"], "Birth of the Okeb");
    EXPECT_EQ(list[0]["noteEn"], "Born near Tabriz.");
    EXPECT_EQ(list[0]["sources"].size(), 5u);
    EXPECT_EQ(list[0]["links"], Json::array({"https://www.example.org/page", "not a link at all"}));
    // Only a fixed set of the event's keys is carried over, and this one is not among them.
    EXPECT_FALSE(list[0].contains("srcRefs"));
    ASSERT_EQ(ev(QStringLiteral("e1"))->title(), QStringLiteral("고친 제목"));

    // Opened again because the save loaded a new list, and the restore button belongs to the
    // edited event.
    screen->_open(ev(QStringLiteral("e1")));
    auto* restore = visible<QToolButton>(QStringLiteral("chronoRestore"));
    ASSERT_NE(restore, nullptr);
    QSignalSpy loaded(screen.get(), &TavirChronologyScreen::loaded);
    restore->click();
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(15000));
    const Json after = storedList(QStringLiteral("chronology_user_v1"));
    // Restoring leaves one object marked as deleted instead of an empty list. With its stamp it
    // can beat an older copy of the edit arriving from another device.
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]["id"], "e1");
    EXPECT_EQ(after[0]["del"], true);
    EXPECT_TRUE(after[0]["_ts"].is_number_integer());
    EXPECT_EQ(ev(QStringLiteral("e1"))->title(), QStringLiteral("오케브의 탄생"));
    EXPECT_FALSE(ev(QStringLiteral("e1"))->userEdited());
    screen->_open(ev(QStringLiteral("e1")));
    // With the edit gone there is nothing to restore, so the button must not be offered.
    EXPECT_EQ(visible<QToolButton>(QStringLiteral("chronoRestore")), nullptr);
}

TEST_F(MineEntries, SavingTwiceLeavesOneObjectLastAndDeleteLeavesATombstone) {
    // Stored before the screen is made, so its first load already finds both entries.
    userEntries(QStringLiteral(R"([{"id":"cu_1","track":"신앙의 영웅","year":"1900","title":"첫째","_ts":5},
                                   {"id":"cu_2","track":"신앙의 영웅","year":"1901","title":"둘째","_ts":6}])"));
    make(1000);
    qint64 firstTs = 0;
    // A save removes the old object and appends the new one. The first pass therefore moves cu_1
    // behind cu_2, and the second has to leave it there without adding a third.
    for (const QString& title : {QStringLiteral("한 번"), QStringLiteral("두 번")}) {
        screen->_open(ev(QStringLiteral("cu_1")));
        MineForm* form = editSelected();
        ASSERT_NE(form, nullptr);
        fill(form, "mineTitle", title);
        saveAndReload(form);
        const Json list = storedList(QStringLiteral("chronology_user_v1"));
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0]["id"], "cu_2");
        EXPECT_EQ(list[1]["id"], "cu_1");
        EXPECT_EQ(list[1]["title"], title.toStdString());
        // Equal stamps are allowed, as two quick saves may fall on the same tick of the clock;
        // going backwards is not, or a merge could prefer the older text.
        EXPECT_GE(list[1]["_ts"].get<qint64>(), firstTs);
        firstTs = list[1]["_ts"].get<qint64>();
    }
    screen->_open(ev(QStringLiteral("cu_1")));
    MineForm* form = editSelected();
    auto* del = form->findChild<QPushButton*>(QStringLiteral("mineDelete"));
    ASSERT_NE(del, nullptr);
    QSignalSpy loaded(screen.get(), &TavirChronologyScreen::loaded);
    del->click();
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(15000));
    const Json list = storedList(QStringLiteral("chronology_user_v1"));
    // Still two objects: the deletion mark takes the entry's place and carries a stamp of its own.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["id"], "cu_1");
    EXPECT_EQ(list[1]["del"], true);
    EXPECT_GE(list[1]["_ts"].get<qint64>(), firstTs);
    // No built-in event lies beneath this entry, so it vanishes, whereas a restored built-in event
    // comes back with its first texts.
    EXPECT_EQ(ev(QStringLiteral("cu_1")), nullptr);
    EXPECT_NE(ev(QStringLiteral("cu_2")), nullptr);
    EXPECT_FALSE(screen->formOpen());
}

TEST_F(MineEntries, CategoriesAreTrimmedStoredOnceAndNeverABuiltInTrack) {
    make(1000);
    MineForm* form = openNew();
    struct Step {
        std::optional<QString> answer;
        QString track;
        QStringList stored;
    };
    // The steps run in order on one form, and each builds on what the last one left. Naming a
    // built-in track selects it but stores nothing, so the stored list stays at one name
    // throughout.
    const Step steps[] = {
        {QStringLiteral("  우리 공동체  "), QStringLiteral("우리 공동체"), {"우리 공동체"}},
        {QStringLiteral("우리 공동체"), QStringLiteral("우리 공동체"), {"우리 공동체"}},
        {QStringLiteral("신앙의 영웅"), QStringLiteral("신앙의 영웅"), {"우리 공동체"}},
        // Cancelled and blank answers leave the track as it was.
        {std::nullopt, QStringLiteral("신앙의 영웅"), {"우리 공동체"}},
        {QStringLiteral("   "), QStringLiteral("신앙의 영웅"), {"우리 공동체"}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(addCategory(form, s.answer), s.track) << s.answer.value_or(QStringLiteral("(cancel)")).toStdString();
        const Json cats = storedList(QStringLiteral("chronology_cats_v1"));
        QStringList names;
        for (const Json& c : cats)
            names << QString::fromStdString(c.get<std::string>());
        EXPECT_EQ(names, s.stored) << s.answer.value_or(QStringLiteral("(cancel)")).toStdString();
        // Adding a category must not rebuild the form, or texts already typed would be lost.
        EXPECT_EQ(screen->form(), form);
    }
    EXPECT_EQ(form->tracks().count(QStringLiteral("우리 공동체")), 1);
    // The item's data holds the track itself, so this checks the selection apart from the shown
    // label.
    EXPECT_EQ(form->findChild<QComboBox*>(QStringLiteral("mineTrack"))->currentData().toString(), QStringLiteral("신앙의 영웅"));
    jqAccepts(QStringLiteral("chronology_cats_v1"));
    // A new form offers the category after the built-in tracks.
    form->findChild<QPushButton*>(QStringLiteral("mineCancel"))->click();
    EXPECT_EQ(screen->_formTracks().last(), QStringLiteral("우리 공동체"));
}

TEST_F(MineEntries, EnglishFormsOfferTheKoreanTrackOnlyToAnEntryThatHasIt) {
    userEntries(QStringLiteral(R"([{"id":"cu_9","track":"한국 타비르 역사","year":"1950","title":"k","_ts":1}])"));
    // Set before the screen is made, so its first load already runs in English.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    make(1000);
    MineForm* form = openNew();
    EXPECT_FALSE(form->tracks().contains(QStringLiteral("한국 타비르 역사")));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("mineHeader"))->text(), QStringLiteral("Add to chronology"));
    form->findChild<QPushButton*>(QStringLiteral("mineCancel"))->click();
    // Built without the screen, from the screen's own list of tracks, which lacks the Korean one.
    // If the English screen does not list the entry, a small JSON object with the same id and
    // track takes its place.
    MineForm own(ev(QStringLiteral("cu_9")) ? std::optional<Json>(ev(QStringLiteral("cu_9"))->map())
                                            : std::optional<Json>(Json::parse(R"({"id":"cu_9","track":"한국 타비르 역사"})")),
                 screen->_formTracks(), {});
    // The entry's own track is appended to the list. Without it the form could not show the
    // present track, and a save would move the entry to another one.
    EXPECT_EQ(own.tracks().last(), QStringLiteral("한국 타비르 역사"));
    EXPECT_EQ(own.track(), QStringLiteral("한국 타비르 역사"));
}

TEST_F(MineEntries, ACancelledPhotoDialogChangesNothing) {
    make(1000);
    // No answer is set on the fake, which stands for a user who closes the dialog.
    FakeFileDialogs::install();
    MineForm* form = openNew();
    QSignalSpy added(form, &MineForm::photosAdded);
    QCoro::Task<> task = form->_addPhotos();
    awaitTask(std::move(task), 10000);
    // The signal comes even when nothing was picked, so whoever waits for the end of the dialog is
    // not left waiting.
    EXPECT_EQ(added.count(), 1);
    EXPECT_TRUE(form->images().isEmpty());
    EXPECT_FALSE(form->adding());
    EXPECT_TRUE(form->findChild<QPushButton*>(QStringLiteral("mineAddPhotos"))->isEnabled());
    // The folder is made only when there is something to copy, so a cancelled dialog leaves no
    // trace on disk.
    EXPECT_FALSE(QDir(MineForm::photoFolder()).exists());
}

TEST_F(MineEntries, TheNarrowLayoutEditsInASheet) {
    make(400);
    screen->_open(ev(QStringLiteral("e2")));
    auto* edit = visible<QToolButton>(QStringLiteral("chronoEdit"));
    ASSERT_NE(edit, nullptr);
    edit->click();
    // The sheet may open a moment after the click, so the form is polled for instead of read at
    // once.
    QTRY_VERIFY_WITH_TIMEOUT(screen->form() && screen->form()->isVisible(), 10000);
    EXPECT_EQ(screen->form()->key(), QStringLiteral("mine_e2"));
    // A guarded pointer, because closing the sheet may destroy the form; it then turns null and
    // the check below stays valid.
    QPointer<MineForm> form = screen->form();
    form->findChild<QPushButton*>(QStringLiteral("mineCancel"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form || !form->isVisible(), 10000);
}

// Another device's copy of the list merges entry by entry: the later "_ts" wins, so a tombstone
// written here beats an older copy of the entry, and a newer edit there beats an older one here.
TEST_F(MineEntries, EntriesFromAnotherDeviceMergeByTheirStamp) {
    make(1000);
    screen->_open(ev(QStringLiteral("e2")));
    MineForm* form = editSelected();
    fill(form, "mineTitle", QStringLiteral("여기서 고침"));
    saveAndReload(form);
    const Json local = storedList(QStringLiteral("chronology_user_v1"));
    // Taken from the entry just saved, so the incoming stamps are older or newer by a known step,
    // whatever the clock says.
    const qint64 ts = local[0]["_ts"].get<qint64>();
    Json incoming = Json::array();
    // For e2 the local edit is 1000 later and has to win. For e3 there is no local entry, so the
    // incoming one is added.
    incoming.push_back(Json{{"id", "e2"}, {"track", "솔바르 생애"}, {"year", "1853"}, {"title", "저기서 옛 고침"}, {"_ts", ts - 1000}});
    incoming.push_back(Json{{"id", "e3"}, {"track", "세계 타비르 역사"}, {"year", "1990"}, {"title", "저기서 고침"}, {"_ts", ts + 1000}});
    const QString merged = mergeIdList(QStringLiteral("chronology_user_v1"), JsonText::dump(incoming), true,
                                       *ListDbSyncService::instance().get(QStringLiteral("chronology_user_v1")));
    ListDbSyncService::instance().put(QStringLiteral("chronology_user_v1"), merged);
    // The merged list was put straight into the store, which does not go through the form, so the
    // screen is told to load by hand.
    QSignalSpy loaded(screen.get(), &TavirChronologyScreen::loaded);
    (void)screen->_load();
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(15000));
    EXPECT_EQ(ev(QStringLiteral("e2"))->title(), QStringLiteral("여기서 고침"));
    EXPECT_EQ(ev(QStringLiteral("e3"))->title(), QStringLiteral("저기서 고침"));
    EXPECT_TRUE(ev(QStringLiteral("e3"))->userEdited());
    // The user's list is what the next write starts from: the other device's entry stays.
    screen->_restore(ev(QStringLiteral("e2")));
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(15000));
    const Json after = storedList(QStringLiteral("chronology_user_v1"));
    // The mark for e2 goes to the end and e3 is still there, which shows that the write began from
    // the merged list and not from the one before it.
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0]["id"], "e3");
    EXPECT_EQ(after[1]["del"], true);
}

// A process of its own (CTest runs each test alone), so the list store was never bound.
TEST(MineEntriesUnbound, AnEntryThatCannotBeStoredSaysSo) {
    TempHome home;
    QTemporaryDir assets;
    // A small asset tree with a single event takes the place of the bundled data, so the count at
    // the end is known.
    const QString path = assets.path() + QStringLiteral("/assets/chronology/tavir_chronology.json");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"events":[{"id":"a","track":"오케브 생애","year":"1844","title":"하나"}]})");
    // Closed before the screen starts, so the whole text is on disk when it is read.
    f.close();
    AssetBundle::setRootFolderForTests(assets.path());
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // The rest means something only while the store is not ready, so the test stops here if it is.
    ASSERT_FALSE(ListDbSyncService::instance().isReady());
    {
        // The scope destroys the window, and with it the screen it owns, before the asset root is
        // changed back.
        QWidget window;
        window.resize(1000, 700);
        auto* screen = new TavirChronologyScreen(std::nullopt, &window);
        screen->resize(1000, 700);
        window.show();
        // The form is opened only after the first load, so the load counted below is the one that
        // follows the save.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loading(); }, 15000));
        screen->findChild<QToolButton*>(QStringLiteral("chronoAdd"))->click();
        MineForm* form = screen->form();
        ASSERT_NE(form, nullptr);
        form->findChild<QLineEdit*>(QStringLiteral("mineYear"))->setText(QStringLiteral("1900"));
        form->findChild<QLineEdit*>(QStringLiteral("mineTitle"))->setText(QStringLiteral("t"));
        QSignalSpy loaded(screen, &TavirChronologyScreen::loaded);
        form->findChild<QPushButton*>(QStringLiteral("mineSave"))->click();
        EXPECT_FALSE(screen->formOpen());
        // Read right after the click, while the message is still up; such bars go away by
        // themselves.
        QStringList messages;
        for (TimedSnackBar* bar : window.findChildren<TimedSnackBar*>())
            messages << bar->message();
        EXPECT_EQ(messages, QStringList{QStringLiteral("The entry was not stored on this device")});
        ASSERT_TRUE(loaded.count() > 0 || loaded.wait(15000));
        // Only the bundled event is there: the entry that could not be stored does not appear as
        // if it had been.
        EXPECT_EQ(screen->filter().events->size(), 1);
    }
    // The root is a setting of the whole process, so the temporary folder must not stay set once
    // it is removed.
    AssetBundle::setRootFolderForTests(QString());
}

// Another device's lists may hold anything: the screen loads them, the form opens on what it can
// read, and a save replaces only the entries of its own id.
TEST_F(MineEntries, OddEntriesFromAnotherDeviceSurviveASave) {
    const QString longName(10000, u'가');
    // The list mixes bare values, a numeric id, a stamp held as text, and two objects with one id
    // whose fields have the wrong types.
    userEntries(QStringLiteral(R"([5,"x",{"id":7,"title":"숫자 id","year":"1900","track":"신앙의 영웅"},)"
                               R"({"id":"cu_1","_ts":"12","title":"첫","year":1900,"track":"신앙의 영웅","people":"한 사람"},)"
                               R"({"id":"cu_1","_ts":13,"title":")") + longName + QStringLiteral(R"(","year":"1901","track":["x"],"places":[1,"곳"]}])"));
    ListDbSyncService::instance().put(QStringLiteral("chronology_cats_v1"), QStringLiteral(R"(["우리",3,"우리",null])"));
    make(1000);
    const EvPtr own = ev(QStringLiteral("cu_1"));
    ASSERT_NE(own, nullptr);
    screen->_open(own);
    MineForm* form = editSelected();
    ASSERT_NE(form, nullptr);
    // Two objects share this id, and the form shows the title of the second.
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("mineTitle"))->text(), longName);
    // From the list of 1 and a name only the text is taken; the number is left out instead of
    // being turned into a place.
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("minePlaces"))->text(), QStringLiteral("곳"));
    saveAndReload(form);
    const Json list = storedList(QStringLiteral("chronology_user_v1"));
    ASSERT_TRUE(list.is_array());
    // Items that are no entries at all are not kept; every entry of another id is.
    ASSERT_EQ(list.size(), 2u) << JsonText::dump(list).left(300).toStdString();
    // The id is still a number: an entry that was not edited is written back as it came.
    EXPECT_EQ(list[0]["id"], 7);
    EXPECT_EQ(list[1]["id"], "cu_1");
    EXPECT_EQ(list[1]["title"], longName.toStdString());
    EXPECT_EQ(list[1]["places"], Json::array({"곳"}));
    EXPECT_TRUE(list[1]["_ts"].is_number_integer());
    jqAccepts(QStringLiteral("chronology_user_v1"));
    // The category list keeps its repeats and its null, since saving an entry does not tidy other
    // keys.
    EXPECT_EQ(storedList(QStringLiteral("chronology_cats_v1")), Json::parse(R"(["우리",3,"우리",null])")) << "nothing else changes";
}

// A web map link with coordinates opens as a search for the event's first named place; other
// links open as they are.
TEST_F(MineEntries, AWebMapLinkOfTheDetailSearchesForThePlace) {
    userEntries(QStringLiteral(R"([{"id":"cu_3","track":"신앙의 영웅","year":"1900","title":"t","places":[" ","부산"],)"
                               R"("links":["https://www.google.com/maps/@35.1796,129.0756,15z","https://example.org/?q=1,2"],"_ts":1}])"));
    make(1000);
    // The fake has to exist before a chip is clicked, so that the address is recorded and no tab
    // is opened.
    FakeDeskTabOpener tabs;
    QStringList opened;
    tabs.onWebTab = [&](const QString& address, const QString&) { opened << address; };
    screen->_open(ev(QStringLiteral("cu_3")));
    QCoreApplication::processEvents();
    // Chips that are not shown are skipped, so just the links of the open event are clicked.
    for (QPushButton* b : screen->findChildren<QPushButton*>(QStringLiteral("chronoLinkChip")))
        if (b->isVisible()) b->click();
    // The first place is blank, so the second is used, percent-encoded as UTF-8. The coordinates
    // stay and the zoom becomes 14. The other link also has two numbers with a comma, but it is no
    // map link and stays unchanged.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://www.google.com/maps/search/%EB%B6%80%EC%82%B0/@35.1796,129.0756,14z"),
                                   QStringLiteral("https://example.org/?q=1,2")}));
}

TEST_F(MineEntries, AddedPhotosLeaveEveryFieldItsOwnPlaceInAShortWindow) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    QTemporaryDir picked;
    QStringList files;
    for (int i = 0; i < 6; ++i) {
        files << picked.filePath(QStringLiteral("p%1.png").arg(i));
        writePng(files.last());
    }
    FakeFileDialogs& dialogs = FakeFileDialogs::install();
    dialogs.openAnswer = files;
    // The window is only 640 high, so six photos and all the fields cannot fit at once and the
    // form has to scroll.
    make(1000, std::nullopt, 640);
    MineForm* form = openNew();
    ASSERT_NE(form, nullptr);
    QSignalSpy added(form, &MineForm::photosAdded);
    form->findChild<QPushButton*>(QStringLiteral("mineAddPhotos"))->click();
    ASSERT_TRUE(added.count() > 0 || added.wait(15000));
    // One layout pass can post a request for the widget around it. Several rounds let nested
    // layouts settle before positions are measured.
    for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    const QString path = screenshotFolder() + QStringLiteral("/chronology_entry_form_short_photos.png");
    ASSERT_TRUE(screen->grab().save(path)) << path.toStdString();

    // In the order the form shows them, each below the one before.
    QList<QWidget*> order;
    for (const char* name : {"mineTitle", "mineNote", "minePeople", "minePlaces", "mineAddPhotos", "mineThumbs", "mineSave"}) {
        auto* w = form->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr) << name;
        order << w;
    }
    // What the user sees of each: a part scrolled out of view covers nothing.
    const auto seen = [form](QWidget* w) {
        // The visible region is already clipped by the widgets around it and is given in the
        // widget's own coordinates. It is mapped to the form so that parts from different parents
        // can be compared.
        const QRect r = w->visibleRegion().boundingRect();
        return QRect(w->mapTo(form, r.topLeft()), r.size());
    };
    for (qsizetype i = 1; i < order.size(); ++i) {
        const QRect above = seen(order[i - 1]), below = seen(order[i]);
        // A part scrolled fully out of view has no place to compare, so its pairs are skipped.
        if (above.isEmpty() || below.isEmpty()) continue;
        // The bottom of a rectangle is its last row: one that starts at 0 and is 20 high ends at
        // 19. A widget right below it starts at 20 and passes.
        EXPECT_GE(below.top(), above.bottom()) << order[i - 1]->objectName().toStdString() << " overlaps "
                                                << order[i]->objectName().toStdString();
    }
    auto* save = form->findChild<QPushButton*>(QStringLiteral("mineSave"));
    // The whole button has to be visible, not just a part of it, however far the fields are
    // scrolled.
    EXPECT_EQ(seen(save).size(), save->size()) << "Save stays in sight";
    EXPECT_FALSE(seen(form->findChild<QWidget*>(QStringLiteral("minePeople"))).isEmpty()) << "People is in sight";
}

// The entry form for a look, with two photos (one that cannot be read), in Korean and English.
class MineShots : public MineEntries, public ::testing::WithParamInterface<const char*> {};

TEST_P(MineShots, TheEntryForm) {
    L10nService::instance().setLocaleByCode(QString::fromLatin1(GetParam()));
    QTemporaryDir picked;
    writePng(picked.filePath(QStringLiteral("garden.png")), QColor(0xC9B48A));
    {
        QFile f(picked.filePath(QStringLiteral("broken.png")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x89PNG but not really");
    }
    // One picture exists and the other path leads nowhere, so the form is drawn with both kinds of
    // thumbnail.
    userEntries(QStringLiteral(R"([{"id":"cu_7","track":"신앙의 영웅","year":"1921","mon":"4","title":"우리 모임의 첫 기도회",)"
                               R"("note":"작은 방에서 열두 사람이 모였다.","people":["가","나"],"places":["서울"],"images":[")") +
                picked.filePath(QStringLiteral("garden.png")) + QStringLiteral(R"(","/nowhere/gone.jpg"],"_ts":1}])"));
    make(1000, std::nullopt, 900);
    screen->_open(ev(QStringLiteral("cu_7")));
    MineForm* form = editSelected();
    ASSERT_NE(form, nullptr);
    // Any state other than loading ends the wait, so the missing picture does not use up the
    // timeout. The result is dropped because a failed load is part of what is to be seen.
    for (const QString& ref : form->images())
        (void)QTest::qWaitFor([&] {
            QImage none;
            return ChronoImageLoader::instance().image(ref, &none) != ChronoImageLoader::State::loading;
        }, 10000);
    QCoreApplication::processEvents();
    // The language is part of the file name, so the second run does not replace the picture of the
    // first.
    const QString path = screenshotFolder() + QStringLiteral("/chronology_entry_form_%1.png").arg(QLatin1String(GetParam()));
    ASSERT_TRUE(screen->grab().save(path)) << path.toStdString();
}

// Each value is used both as the locale code and in the name of the picture.
INSTANTIATE_TEST_SUITE_P(Languages, MineShots, ::testing::Values("ko", "en"));

} // namespace
} // namespace zelvora::test
