/*
 * Tests the place editor and how the pilgrimage journal screen uses it. A case pushes an editor on
 * the navigator, fills its fields or calls its handlers, and then saves or pops; the value map the
 * editor hands back arrives through the task that the push returned. The test itself answers the
 * category dialog, the file picker and the map. The last cases turn such a map into a place record
 * and follow added and edited places through to the store.
 */
#include "pil_fixture.h"
#include "support/fake_file_dialogs.h"
#include "support/qtry.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/desk/desk_navigator.h"
#include "ui/pilgrimage/place_edit_screen.h"
#include "ui/records/journeys/life_map_mobile_screen.h"

#include <QComboBox>
#include <QDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>

namespace zelvora::test {
namespace {

class PlaceEditTest : public PilNavTest {
  protected:
    void SetUp() override {
        PilNavTest::SetUp();
    }
    // The store outlives the case, so group names are cleared here before the base fixture takes
    // the rest down.
    void TearDown() override {
        store().cats.clear();
        PilNavTest::TearDown();
    }
    // Keeps the task of the push in pending, because the editor's result comes out of it once the
    // editor saves or is popped. The callback records, in order, the names the editor reports from
    // its new category dialog.
    PlaceEditScreen* open(std::optional<HolyPlace> place, QStringList cats = {}) {
        auto* editor = new PlaceEditScreen(std::move(place), std::move(cats), [this](QString name) -> QCoro::Task<> {
            added << name;
            co_return;
        });
        pending.emplace(nav->push(editor));
        return editor;
    }
    // Reads the stored values and not the labels, so the expectations do not depend on the
    // language.
    QStringList catValues(PlaceEditScreen* e) const {
        QStringList out;
        auto* box = e->findChild<QComboBox*>(QStringLiteral("placeEditCategory"));
        for (int i = 0; i < box->count(); ++i) out << box->itemData(i).toString();
        return out;
    }
    QStringList added;
    std::optional<QCoro::Task<QVariant>> pending;
};

TEST_F(PlaceEditTest, NewPlaceAndItsRefusedBlankName) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    PlaceEditScreen* e = open(std::nullopt);
    EXPECT_EQ(e->findChild<QLabel*>(QStringLiteral("placeEditTitle"))->text(), QStringLiteral("Add a place"));
    EXPECT_TRUE(e->grab().save(screenshotFolder() + QStringLiteral("/hp1_place_editor_en.png")));
    EXPECT_EQ(e->region(), QStringLiteral("mine"));
    EXPECT_FALSE(e->lat());
    EXPECT_TRUE(e->cover().isEmpty());
    // Focus arrives through the event loop, so it is waited for and not checked at once.
    QTRY_VERIFY_WITH_TIMEOUT(e->findChild<QLineEdit*>(QStringLiteral("placeEditName"))->hasFocus(), 5000);
    e->findChild<QLineEdit*>(QStringLiteral("placeEditName"))->setText(QStringLiteral("   "));
    // Three spaces count as no name. The refused save leaves the editor open, which is why the
    // same one can be filled in and saved below.
    EXPECT_FALSE(e->_save());
    auto* snack = e->window()->findChild<TimedSnackBar*>();
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->message(), QStringLiteral("Please enter a name"));
    e->findChild<QLineEdit*>(QStringLiteral("placeEditName"))->setText(QStringLiteral(" Quiet hill "));
    e->findChild<QLineEdit*>(QStringLiteral("placeEditCity"))->setText(QStringLiteral(" Akka"));
    EXPECT_TRUE(e->_save());
    const QVariantMap got = awaitTask(std::move(*pending)).toMap();
    EXPECT_EQ(got.value(QStringLiteral("name")).toString(), QStringLiteral(" Quiet hill ")) << "spaces stay for the journal";
    EXPECT_EQ(got.value(QStringLiteral("city")).toString(), QStringLiteral(" Akka"));
    EXPECT_EQ(got.value(QStringLiteral("region")).toString(), QStringLiteral("mine"));
    // lat is invalid here yet listed among the keys below: a place without a position still hands
    // back the key with an empty value.
    EXPECT_FALSE(got.value(QStringLiteral("lat")).isValid());
    EXPECT_EQ(got.keys(), (QStringList{"city", "cover", "desc", "lat", "lng", "name", "region"}));
}

TEST_F(PlaceEditTest, CategoriesAndTheNewCategoryDialog) {
    // cat:Lost is the region of this place but not among the categories passed in. The editor
    // lists it after them, so the place's own region can still be shown as the current choice.
    const HolyPlace mine = journalPlace("my1", "cat:Lost", true);
    PlaceEditScreen* e = open(mine, {QStringLiteral("Asia"), QStringLiteral("Trips")});
    EXPECT_EQ(catValues(e), (QStringList{"akka", "haifa", "london", "mine", "cat:Asia", "cat:Trips", "cat:Lost",
                                         PlaceEditScreen::kNewCat}));
    EXPECT_EQ(e->findChild<QComboBox*>(QStringLiteral("placeEditCategory"))->currentData().toString(), QStringLiteral("cat:Lost"));
    // A QPointer turns null if the dialog is deleted, so a deleted one is not mistaken for the
    // dialog of the next round.
    QPointer<QWidget> dialog;
    QObject::connect(e, &PlaceEditScreen::newCatDialogShown, e, [&](QWidget* d) { dialog = d; });
    struct Case {
        const char* typed;
        bool accept;
        QString region;
        QStringList added;
    };
    // The rounds share one editor, so region and added carry over and the order matters.
    // Cancelling and a blank name change nothing; " Asia " is trimmed and selects the existing
    // entry, though the callback is still told; Europe is new and is appended.
    const QList<Case> cases = {
        {"Ignored", false, QStringLiteral("cat:Lost"), {}},
        {"   ", true, QStringLiteral("cat:Lost"), {}},
        {" Asia ", true, QStringLiteral("cat:Asia"), {QStringLiteral("Asia")}},
        {"Europe", true, QStringLiteral("cat:Europe"), {QStringLiteral("Asia"), QStringLiteral("Europe")}},
    };
    for (const Case& c : cases) {
        // The dialog is already shown when this call returns. It must be answered before the task
        // is awaited, since the task waits for that answer.
        auto task = e->_newCat();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("newCatName"))->setText(QString::fromUtf8(c.typed));
        if (c.accept)
            static_cast<QDialog*>(dialog.data())->accept();
        else
            static_cast<QDialog*>(dialog.data())->reject();
        awaitTask(std::move(task));
        EXPECT_EQ(e->region(), c.region) << c.typed;
        EXPECT_EQ(added, c.added) << c.typed;
    }
    EXPECT_EQ(e->cats(), (QStringList{"Asia", "Trips", "Europe"})) << "an existing name is not listed twice";
    EXPECT_EQ(catValues(e).count(QStringLiteral("cat:Asia")), 1);
}

TEST_F(PlaceEditTest, CoversAreImagesScaledToJpeg) {
    auto& dialogs = FakeFileDialogs::install();
    QTemporaryDir src;
    QImage wide(4000, 1000, QImage::Format_RGB32);
    wide.fill(QColor(0x20, 0x80, 0x40));
    ASSERT_TRUE(wide.save(src.path() + QStringLiteral("/wide.png"), "PNG"));
    QImage small(300, 200, QImage::Format_RGB32);
    small.fill(Qt::blue);
    ASSERT_TRUE(small.save(src.path() + QStringLiteral("/small.jpg"), "JPEG"));
    writeJournalFile(src.path() + QStringLiteral("/text.jpg"), "not a picture at all");
    // The first 40 bytes of a real JPEG: the file begins like a picture but cannot be decoded,
    // while text.jpg does not even begin like one.
    writeJournalFile(src.path() + QStringLiteral("/cut.jpg"), [&] {
        QFile f(src.path() + QStringLiteral("/small.jpg"));
        f.open(QIODevice::ReadOnly);
        return f.read(40);
    }());
    PlaceEditScreen* e = open(std::nullopt);
    struct Case {
        const char* file;
        bool taken;
        int width;
    };
    // A width of 4000 is brought down to 1600, while 300 is kept and not enlarged. For the two
    // refused files the width is not looked at.
    const Case cases[] = {{"wide.png", true, 1600}, {"small.jpg", true, 300}, {"text.jpg", false, 0}, {"cut.jpg", false, 0}};
    QStringList covers;
    for (const Case& c : cases) {
        const QString before = e->cover();
        dialogs.openAnswer = {src.path() + QLatin1Char('/') + QString::fromLatin1(c.file)};
        awaitTask(e->_pickCover(), 20000);
        if (!c.taken) {
            EXPECT_EQ(e->cover(), before) << c.file;
            continue;
        }
        ASSERT_NE(e->cover(), before) << c.file;
        covers << e->cover();
        QImageReader reader(QDir(*store().dir).filePath(e->cover()));
        // wide.png was a PNG, so this shows that its cover is encoded anew and not just copied.
        EXPECT_EQ(reader.format(), QByteArray("jpeg")) << c.file;
        EXPECT_EQ(reader.size().width(), c.width) << c.file;
    }
    for (const QString& c : covers) EXPECT_TRUE(QFile::exists(QDir(*store().dir).filePath(c))) << "an earlier pick stays";
    EXPECT_TRUE(e->cover().startsWith(QStringLiteral("cover_")));
}

TEST_F(PlaceEditTest, PositionClearsTogetherAndAFailedFixSaysSo) {
    const HolyPlace mine = HolyPlace(PilJson{{"id", "my1"}, {"custom", true}, {"lat", 32.5}, {"lng", 35.25}, {"name_en", "A"}});
    PlaceEditScreen* e = open(mine);
    EXPECT_EQ(e->findChild<QLabel*>(QStringLiteral("placeEditPosition"))->text(), QStringLiteral("32.50000, 35.25000"));
    // No position source here: the fix fails, the old position stays.
    awaitTask(e->_currentPosition(), 60000);
    EXPECT_FALSE(e->locating());
    EXPECT_EQ(e->lat(), 32.5);
    ASSERT_NE(e->window()->findChild<TimedSnackBar*>(), nullptr);
    // One click empties both halves, so the place is not left with a latitude and no longitude.
    QTest::mouseClick(e->findChild<QWidget*>(QStringLiteral("placeEditClearPosition")), Qt::LeftButton);
    EXPECT_FALSE(e->lat());
    EXPECT_FALSE(e->lng());
    EXPECT_TRUE(e->_save());
    const QVariantMap got = awaitTask(std::move(*pending)).toMap();
    EXPECT_FALSE(got.value(QStringLiteral("lat")).isValid());
    EXPECT_FALSE(got.value(QStringLiteral("lng")).isValid());
}

TEST_F(PlaceEditTest, TheMapPicksAPointForThisPlaceOnly) {
    PlaceEditScreen* e = open(std::nullopt);
    QTest::mouseClick(e->findChild<QWidget*>(QStringLiteral("placeEditOnMap")), Qt::LeftButton);
    // The map is pushed above the editor, which stays alive beneath it and takes the value given
    // to pop.
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LifeMapMobileScreen*>(nav->top()) != nullptr, 5000);
    auto* map = qobject_cast<LifeMapMobileScreen*>(nav->top());
    EXPECT_TRUE(map->pickMode());
    EXPECT_TRUE(map->returnOnly()) << "the sunrise and sunset place is not changed from here";
    FastPlace picked;
    picked.lat = 31.75;
    picked.lon = 35.5;
    nav->pop(QVariant::fromValue(picked));
    // value_or lets the macro compare plain numbers while lat is still empty; 0.0 differs from
    // 31.75, so the wait goes on until the picked point arrives.
    QTRY_COMPARE_WITH_TIMEOUT(e->lat().value_or(0.0), 31.75, 5000);
    EXPECT_EQ(e->lng().value_or(0.0), 35.5);
}

TEST_F(PlaceEditTest, EditorValuesBecomeThePlaceRecord) {
    const HolyPlace old = journalPlace("my_old", "mine", true);
    struct Case {
        std::optional<HolyPlace> place;
        QVariantMap values;
        // No value means that no place is to be made, an empty text means a new id starting with
        // my_, and other text is the id that must be kept.
        std::optional<QString> id;
        QString name, region;
        bool position;
    };
    const QList<Case> cases = {
        {std::nullopt, {{"name", "  "}}, std::nullopt, {}, {}, false},
        {old, {{"name", " Hill "}, {"desc", " d "}, {"region", "cat:Asia"}, {"lat", 1.5}, {"lng", 2.5}}, QStringLiteral("my_old"),
         QStringLiteral("Hill"), QStringLiteral("cat:Asia"), true},
        {std::nullopt, {{"name", "New"}, {"lat", std::nan("")}, {"lng", 2.0}}, QString(), QStringLiteral("New"), QStringLiteral("mine"), false},
    };
    // The blank name gives no place. " Hill " is trimmed and fills both languages. A NaN latitude
    // voids the whole position even with a longitude of 2.0, and a missing region becomes mine.
    for (const Case& c : cases) {
        const std::optional<HolyPlace> made = PilgrimageJournalScreen::_placeFromEditor(c.place, c.values);
        ASSERT_EQ(made.has_value(), c.id.has_value());
        if (!made) continue;
        if (c.id->isEmpty())
            EXPECT_TRUE(made->id.startsWith(QStringLiteral("my_")));
        else
            EXPECT_EQ(made->id, *c.id);
        EXPECT_EQ(made->nameEn, c.name);
        EXPECT_EQ(made->nameKo, c.name);
        EXPECT_EQ(made->descriptionKo, made->descriptionEn);
        EXPECT_EQ(made->category, QStringLiteral("related_site"));
        EXPECT_EQ(made->region, c.region);
        EXPECT_TRUE(made->isCustom);
        EXPECT_EQ(made->lat.has_value(), c.position);
    }
}

TEST_F(PlaceEditTest, JournalAddsAndEditsThroughTheEditor) {
    auto* journal = new PilgrimageJournalScreen();
    pending.emplace(nav->push(journal));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !journal->loading(); }, 20000));
    // The editor is on top of the navigator as soon as _editPlace returns, while its task waits
    // for the result. Saving supplies that, and awaiting the task afterwards lets the new place
    // reach the store before it is checked.
    auto add = journal->_editPlace(std::nullopt);
    auto* editor = qobject_cast<PlaceEditScreen*>(nav->top());
    ASSERT_NE(editor, nullptr);
    editor->grab().save(screenshotFolder() + QStringLiteral("/hp1_place_editor_ko.png"));
    editor->findChild<QLineEdit*>(QStringLiteral("placeEditName"))->setText(QStringLiteral(" 언덕 "));
    ASSERT_TRUE(editor->_save());
    awaitTask(std::move(add));
    ASSERT_EQ(store().custom.size(), 1);
    EXPECT_EQ(store().custom.first().nameKo, QStringLiteral("언덕"));
    // Copied before the edit, which must change the record under this same id and not add a second
    // one.
    const QString id = store().custom.first().id;

    auto edit = journal->_editPlace(store().custom.first());
    editor = qobject_cast<PlaceEditScreen*>(nav->top());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->findChild<QLineEdit*>(QStringLiteral("placeEditName"))->text(), QStringLiteral("언덕"));
    editor->findChild<QLineEdit*>(QStringLiteral("placeEditName"))->setText(QStringLiteral("새 언덕"));
    ASSERT_TRUE(editor->_save());
    awaitTask(std::move(edit));
    ASSERT_EQ(store().custom.size(), 1);
    EXPECT_EQ(store().custom.first().id, id);
    EXPECT_EQ(store().custom.first().nameEn, QStringLiteral("새 언덕"));

    auto closed = journal->_editPlace(std::nullopt);
    // Popping without a value ends the wait with an empty result, which must not be taken for a
    // place.
    nav->pop();
    awaitTask(std::move(closed));
    EXPECT_EQ(store().custom.size(), 1) << "a closed editor adds nothing";
}

} // namespace
} // namespace zelvora::test
