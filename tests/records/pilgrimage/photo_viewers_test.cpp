/*
 * Exercises the full-screen photo viewers and the photo grid on pages pushed onto the fixture's
 * navigator. A test fills the journal store with entries whose picture files it writes itself,
 * pushes a page, finds the screen on top and drives it by keys, clicks, drags or direct calls.
 * Paging is animated and decoding runs off the UI thread, so a step is followed by a wait before
 * the position or the state of a page is read. Closing is checked by the screen being destroyed or
 * by the navigator returning to its earlier depth. The store and the navigator are shared by the
 * screens of a test, so entries have to be in place before a page is made.
 */
#include "records/pilgrimage/journal_fixture.h"
#include "support/fake_plugins.h"
#include "support/qtry.h"
#include "support/window_drag.h"
#include "ui/pilgrimage/photo_grid_screen.h"
#include "ui/pilgrimage/photo_slide_screen.h"
#include "ui/pilgrimage/pil_photo_screen.h"
#include "ui/pilgrimage/place_cover_viewer_screen.h"
#include "ui/pilgrimage/place_photo_viewer_screen.h"
#include "ui/pilgrimage/stamp.h"
#include "ui/pilgrimage/pilgrimage_journal_screen.h"

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace zelvora::test {
namespace {

class PhotoViewersTest : public Hp2Test {
  protected:
    // A photo entry of `place` whose file is a real picture, made at `ms`.
    JEntry photo(const QString& place, const QString& id, qint64 ms, const QString& text = {}) {
        JEntry e = journalEntry(place, id, QStringLiteral("ph_") + id + QStringLiteral(".png"));
        e.time = ms;
        e.text = text;
        // With no date text, entries sort by their time, so `ms` alone sets the order. A test that
        // wants a date text sets it on the returned entry.
        e.when = QString();
        QImage img(64, 48, QImage::Format_RGB32);
        // The modulo keeps the hue within 0 to 359 and is taken before the cast, so a large time
        // cannot overflow the int. Photos one second apart differ by 1000 % 360 = 280 degrees and
        // are easy to tell apart in the screenshots.
        img.fill(QColor::fromHsv(int(ms % 360), 200, 220));
        EXPECT_TRUE(img.save(*store().fileIn(*e.file)));
        return e;
    }
    // The page on top may be the wanted screen itself or a widget that has it as a descendant, so
    // both are tried. Null means that neither fits or that nothing is on top, which lets callers
    // use it as a wait condition.
    template <class T> T* topScreen() const {
        return nav->top() ? (qobject_cast<T*>(nav->top()) ? qobject_cast<T*>(nav->top()) : nav->top()->findChild<T*>()) : nullptr;
    }
    // Sends the press straight to the widget, so focus plays no part, and can mark it as the
    // auto-repeat of a held key. sendEvent handles it before returning, which is why the event may
    // live on the stack.
    void key(QWidget* w, Qt::Key k, bool repeat = false) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(w, &press);
    }
    // Has to follow a page step before the next one, so that each step starts from a page at rest.
    void settle(PhotoPagerView* p) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !p->settling(); }, 5000));
    }
    // The pictures are decoded off the UI thread: whether one is broken is known once it came back.
    static bool brokenOnceFetched(PhotoPagerView* p, int index) {
        // A timeout gives false by short circuit, so a page that is still loading is never
        // reported as broken.
        return QTest::qWaitFor([&] { return p->stateAt(index) != PhotoPage::State::loading; }, 20000) && p->broken(index);
    }
};

TEST_F(PhotoViewersTest, CoverItemsRunThroughTheOrderWithNamesAndCaptions) {
    const qint64 day = QDateTime(QDate(2024, 5, 3), QTime(9, 5)).toMSecsSinceEpoch();
    // A copy: replacing its places below leaves the store's own list as it was.
    QList<HolyPlace> order = store().builtIn;
    // "a" has a cover that is gone, "b" a cover on disk.
    order[0] = journalPlace(QStringLiteral("a"), QStringLiteral("akka"), false, QStringLiteral("cover_gone.jpg"));
    order[1] = journalPlace(QStringLiteral("b"), QStringLiteral("haifa"), false, QStringLiteral("cover_b.jpg"));
    writeJournalFile(*store().fileIn(QStringLiteral("cover_b.jpg")));
    store().entries = {photo("a", "p1", day, QStringLiteral("dawn")), photo("a", "p2", day + 60000), photo("b", "p3", day)};
    // This entry is in the store but its file is never written, so it must not become an item.
    JEntry gone = journalEntry(QStringLiteral("a"), QStringLiteral("gone"), QStringLiteral("ph_gone.jpg"));
    store().entries << gone;
    QStringList names;
    int start = -1;
    // The items run a's cover, p1, p2, b's cover, p3. `names` gets one name per item, and `start`
    // the index of the first item of the asked place, which for b is 3.
    const auto items = PlaceCoverViewerScreen::itemsFor(order[1], order, &names, &start);
    ASSERT_EQ(items.size(), 5) << "two covers, three photos whose files are there";
    EXPECT_EQ(start, 3);
    EXPECT_TRUE(items[0].image.asset) << "a cover that is gone falls back to the built-in picture";
    EXPECT_EQ(items[0].image.source, order[0].photoAsset());
    EXPECT_EQ(items[0].caption, QStringLiteral("표지"));
    EXPECT_EQ(items[1].caption, _stampText(day) + QStringLiteral(" · dawn"));
    EXPECT_EQ(items[2].caption, _stampText(day + 60000));
    EXPECT_FALSE(items[3].image.asset);
    EXPECT_EQ(items[3].image.source, *store().fileIn(QStringLiteral("cover_b.jpg")));
    EXPECT_EQ(names, (QStringList{"장소 a", "장소 a", "장소 a", "장소 b", "장소 b"}));

    // Not in `order` and without entries, so its cover is its only item.
    const HolyPlace outside = journalPlace(QStringLiteral("z"), QStringLiteral("akka"));
    names.clear();
    const auto alone = PlaceCoverViewerScreen::itemsFor(outside, order, &names, &start);
    ASSERT_EQ(alone.size(), 1) << "a place outside the order shows its own items";
    EXPECT_EQ(start, 0);

    // The checks above expect the Korean texts, so the language changes only here, before the page
    // is made.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    (void)nav->push(PlaceCoverViewerScreen::page(order[0], order));
    auto* v = topScreen<PlaceCoverViewerScreen>();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->title(), QStringLiteral("Place a · 1 / 5"));
    EXPECT_EQ(v->caption(), QStringLiteral("Cover"));
    EXPECT_TRUE(brokenOnceFetched(v->pager(), 0)) << "no such asset: the broken-image page";
    v->_go(-1);
    EXPECT_EQ(v->current(), 0) << "nothing before the first";
    // Three steps lead from 0 to 3, each settled before the next. They cross from one place to the
    // other without leaving the viewer.
    v->_go(1);
    settle(v->pager());
    v->_go(1);
    settle(v->pager());
    v->_go(1);
    settle(v->pager());
    EXPECT_EQ(v->current(), 3) << "past the last photo of a, the cover of b";
    EXPECT_EQ(v->title(), QStringLiteral("Place b · 4 / 5"));
    v->_go(1);
    settle(v->pager());
    // No wait is needed here, since a step past the last item starts no move.
    v->_go(1);
    EXPECT_EQ(v->current(), 4) << "nothing after the last";
    v->grab().save(screenshotFolder() + QStringLiteral("/hp2_cover_viewer_en.png"));
}

TEST_F(PhotoViewersTest, KeysStepOncePerPressAndEachViewerHasItsOwn) {
    const qint64 t = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).toMSecsSinceEpoch();
    store().entries = {photo("a", "p1", t), photo("a", "p2", t + 1000), photo("a", "p3", t + 2000)};
    (void)nav->push(PlaceCoverViewerScreen::page(store().builtIn[0], store().builtIn));
    auto* cover = topScreen<PlaceCoverViewerScreen>();
    // The rows build on each other: the position goes 0, 1, 1, 1, 1, 0, and delta is the change
    // made by that row alone. Up and Down do nothing in this viewer.
    const struct {
        Qt::Key key;
        bool repeat;
        int delta;
    } coverKeys[] = {{Qt::Key_Right, false, 1}, {Qt::Key_Right, true, 0}, {Qt::Key_Down, false, 0}, {Qt::Key_Up, false, 0},
                     {Qt::Key_Left, false, -1}};
    for (const auto& k : coverKeys) {
        const int before = cover->current();
        key(cover, k.key, k.repeat);
        settle(cover->pager());
        EXPECT_EQ(cover->current() - before, k.delta) << k.key << (k.repeat ? " repeat" : "");
    }
    // The pointer turns null when the screen is deleted, so the wait below proves that it was
    // destroyed and not just hidden.
    QPointer<PlaceCoverViewerScreen> alive(cover);
    key(cover, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alive; }, 5000)) << "Escape closes the cover viewer";

    (void)nav->push(PhotoSlideScreen::page(store().builtIn[0], std::nullopt, 0));
    auto* slide = topScreen<PhotoSlideScreen>();
    // Here the vertical keys page as well: the position goes 0, 1, 1, 2, 1, 0, 0. The last row
    // presses Left on the first photo, which must stay.
    const struct {
        Qt::Key key;
        bool repeat;
        int delta;
    } slideKeys[] = {{Qt::Key_Down, false, 1}, {Qt::Key_Down, true, 0}, {Qt::Key_Right, false, 1}, {Qt::Key_Up, false, -1},
                     {Qt::Key_Left, false, -1}, {Qt::Key_Left, false, 0}};
    for (const auto& k : slideKeys) {
        const int before = slide->current();
        key(slide, k.key, k.repeat);
        settle(slide->pager());
        EXPECT_EQ(slide->current() - before, k.delta) << k.key << (k.repeat ? " repeat" : "");
    }
    QPointer<PhotoSlideScreen> slideAlive(slide);
    key(slide, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slideAlive; }, 5000)) << "Escape closes the slide screen too";
}

TEST_F(PhotoViewersTest, SlideStartsAtTheEntryOrTheFirstAndCaptionsEveryPhoto) {
    const qint64 t = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).toMSecsSinceEpoch();
    JEntry p2 = photo("a", "p2", t + 1000, QStringLiteral("note"));
    p2.when = QStringLiteral("2023-12");
    p2.period = QStringLiteral("winter");
    store().entries = {photo("a", "p1", t), p2};
    // Never added to the store, so the slide cannot find it in its list.
    JEntry gone = journalEntry(QStringLiteral("a"), QStringLiteral("gone"), QStringLiteral("ph_gone.png"));
    // An entry that is not found starts at the first photo, even though index 1 would be valid.
    // Without an entry the index counts, and 7, past the two photos, also gives the first and not
    // the last.
    const struct {
        std::optional<JEntry> entry;
        int index;
        int start;
    } cases[] = {{p2, 0, 0}, {gone, 1, 0}, {std::nullopt, 1, 1}, {std::nullopt, 7, 0}};
    for (const auto& c : cases) {
        PhotoSlideScreen s(store().builtIn[0], c.entry, c.index);
        EXPECT_EQ(s.current(), c.start) << (c.entry ? c.entry->id.toStdString() : "index");
    }
    // p2's date text sorts it first.
    PhotoSlideScreen s(store().builtIn[0], p2, 0);
    // The title shows the entry's time while the caption shows its date text, so the two may name
    // different days.
    EXPECT_EQ(s.title(), QStringLiteral("1 / 2 · ") + _stampText(p2.time));
    // The caption joins date text, period and note in that order.
    EXPECT_EQ(s.caption(), QStringLiteral("2023-12 · winter · note"));
}

TEST_F(PhotoViewersTest, DeletingMovesToTheNewLastAndTheOnlyPhotoCloses) {
    auto* sheet = new RecordingShareSheet;
    PluginRegistry::instance().registerPlugin(sheet);
    const qint64 t = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).toMSecsSinceEpoch();
    // The third entry has no picture: the slide lists two photos while the store holds three
    // entries.
    store().entries = {photo("a", "p1", t), photo("a", "p2", t + 1000), journalEntry(QStringLiteral("a"), QStringLiteral("n"))};
    (void)nav->push(PhotoSlideScreen::page(store().builtIn[0], std::nullopt, 1));
    auto* s = topScreen<PhotoSlideScreen>();
    // Connected before the first _delete() and left in place, so it answers both dialogs. The
    // click is posted with a zero timer so that it arrives once the dialog is up, and with the
    // dialog as context so that it is dropped if the dialog dies first.
    QObject::connect(s, &PhotoSlideScreen::deleteDialogShown, s, [](QDialog* d) {
        QTimer::singleShot(0, d, [d] { d->findChild<QPushButton*>(QStringLiteral("photoDeleteYes"))->click(); });
    });
    awaitTask(s->_share());
    ASSERT_EQ(sheet->requests.size(), 1);
    EXPECT_EQ(sheet->requests[0].paths, QStringList{*store().fileIn(QStringLiteral("ph_p2.png"))});
    EXPECT_EQ(sheet->requests[0].subject, QStringLiteral("장소 a"));
    awaitTask(s->_delete());
    // Index 1 of two photos no longer exists once one is left, so the position moves back to 0.
    EXPECT_EQ(s->current(), 0) << "the new last photo";
    EXPECT_EQ(s->_list().size(), 1);
    EXPECT_FALSE(QFile::exists(*store().fileIn(QStringLiteral("ph_p2.png"))));
    EXPECT_EQ(store().entries.size(), 2);
    // From here on the screen may be touched only through this pointer, as the next delete
    // destroys it.
    QPointer<PhotoSlideScreen> alive(s);
    awaitTask(s->_delete());
    EXPECT_FALSE(alive) << "the only photo gone, the screen closes";
    EXPECT_EQ(store().entries.size(), 1) << "the note stays";
}

TEST_F(PhotoViewersTest, APickFromTheGridIsKeptInsideTheNewList) {
    const qint64 t = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).toMSecsSinceEpoch();
    store().entries = {photo("a", "p1", t), photo("a", "p2", t + 1000), photo("a", "p3", t + 2000)};
    (void)nav->push(PhotoSlideScreen::page(store().builtIn[0], std::nullopt, 0));
    auto* s = topScreen<PhotoSlideScreen>();
    // This task stays open while the grid is shown and ends with the pick, so it is kept and
    // awaited after the tap.
    auto task = s->_showGrid();
    ASSERT_TRUE(QTest::qWaitFor([&] { return topScreen<PhotoGridScreen>() != nullptr; }, 5000));
    auto* grid = topScreen<PhotoGridScreen>();
    EXPECT_EQ(grid->photos().size(), 3);
    // Two photos vanish while the grid is open.
    QFile::remove(*store().fileIn(QStringLiteral("ph_p2.png")));
    // The entries stay in the store; a missing file alone is enough to drop a photo from the
    // slide's next list.
    QFile::remove(*store().fileIn(QStringLiteral("ph_p3.png")));
    // Index 2 is still valid in the grid's list of three, but the slide's new list has one photo,
    // so the pick has to be brought down to 0.
    awaitTask(grid->tap(2));
    awaitTask(std::move(task));
    EXPECT_EQ(s->_list().size(), 1);
    EXPECT_EQ(s->current(), 0);
}

TEST_F(PhotoViewersTest, GridColumnsChangeAtTheirWidthsAndBrowseOpensTheSlide) {
    // The widths come in pairs around each change: 559 is the last with three columns and 560 the
    // first with four, and likewise at 800 and 1100.
    const struct {
        int width, columns;
    } cases[] = {{300, 3}, {559, 3}, {560, 4}, {799, 4}, {800, 5}, {1099, 5}, {1100, 6}, {1600, 6}};
    for (const auto& c : cases) EXPECT_EQ(PhotoGridScreen::columnsFor(c.width), c.columns) << c.width;

    const qint64 t = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).toMSecsSinceEpoch();
    store().entries = {photo("a", "p1", t), photo("a", "p2", t + 1000)};
    // The file exists but holds no picture. It still counts as a photo, which is why the button
    // and the grid title below say 3.
    writeJournalFile(*store().fileIn(QStringLiteral("ph_bad.png")), "no picture");
    JEntry bad = journalEntry(QStringLiteral("a"), QStringLiteral("bad"), QStringLiteral("ph_bad.png"));
    bad.time = t + 5000;
    bad.when.clear();
    store().entries << bad;
    HolyPlaceScreen* hs = open();
    QPushButton* all = hs->findChild<QPushButton*>(QStringLiteral("holyPlaceAllPhotos"));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->text(), QStringLiteral("사진 모두 보기 3"));
    all->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return topScreen<PhotoGridScreen>() != nullptr; }, 5000));
    auto* grid = topScreen<PhotoGridScreen>();
    EXPECT_EQ(grid->title(), QStringLiteral("장소 a · 사진 3"));
    // One width from the three-column band and one from the five-column band, to show that an open
    // grid follows a resize.
    for (int w : {420, 900}) {
        nav->resize(w, 800);
        QCoreApplication::processEvents();
        EXPECT_EQ(grid->columns(), PhotoGridScreen::columnsFor(w));
        grid->repaint();
        grid->grab().save(screenshotFolder() + QStringLiteral("/hp2_grid_%1.png").arg(w));
    }
    nav->resize(420, 800);
    QCoreApplication::processEvents();
    // Nobody waits for a pick here, so the tap opens the slide at the tapped photo instead of
    // handing an index back.
    awaitTask(grid->tap(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return topScreen<PhotoSlideScreen>() != nullptr; }, 5000));
    EXPECT_EQ(topScreen<PhotoSlideScreen>()->current(), 1);
    topScreen<PhotoSlideScreen>()->grab().save(screenshotFolder() + QStringLiteral("/hp2_slide_ko.png"));
}

TEST_F(PhotoViewersTest, PicturesThatDoNotDecodeShowTheBrokenCell) {
    const qint64 t = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).toMSecsSinceEpoch();
    QList<JEntry> entries{photo("a", "p0", t)};
    // A header that claims 20,000 by 20,000 pixels, a cut JPEG and a HEIC this system cannot read.
    QByteArray bomb(54, '\0');
    // Writes the lowest byte first, as BMP headers expect: 20000 is 0x4E20 and goes in as 0x20,
    // 0x4E, 0, 0.
    const auto put32 = [&](int at, qint32 v) {
        for (int i = 0; i < 4; ++i) bomb[at + i] = char((v >> (8 * i)) & 0xff);
    };
    bomb[0] = 'B';
    bomb[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, 20000);
    put32(22, 20000);
    bomb[26] = 1;
    // At 24 bits a pixel the claimed picture would need 20,000 x 20,000 x 3 bytes, or 1.2 GB,
    // while the file ends after its 54 header bytes.
    bomb[28] = 24;
    QImage full(400, 300, QImage::Format_RGB32);
    full.fill(Qt::blue);
    QByteArray jpeg;
    {
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        full.save(&b, "JPEG");
    }
    const struct {
        const char* name;
        QByteArray bytes;
    } bad[] = {{"ph_bomb.bmp", bomb}, {"ph_cut.jpg", jpeg.left(40)}, {"ph_x.heic", QByteArray("ftypheic not really")}};
    int n = 1;
    for (const auto& b : bad) {
        writeJournalFile(*store().fileIn(QLatin1String(b.name)), b.bytes);
        JEntry e = journalEntry(QStringLiteral("a"), QStringLiteral("b%1").arg(n), QLatin1String(b.name));
        // The increment comes after the id was built from n, so b1, b2 and b3 get t + 1000, t +
        // 2000 and t + 3000. That puts them behind p0 in the order of the table, and grid cell i
        // shows bad[i - 1].
        e.time = t + 1000 * n++;
        e.when.clear();
        entries << e;
    }
    store().entries = entries;
    PhotoGridScreen grid(store().builtIn[0], false);
    grid.resize(420, 800);
    // Files that do not decode are still listed; they must show as broken cells, not vanish.
    ASSERT_EQ(grid.photos().size(), 4);
    EXPECT_FALSE(grid.brokenAt(0));
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(grid.brokenAt(i)) << bad[i - 1].name;
    (void)grid.grab();
    PhotoSlideScreen slide(store().builtIn[0], std::nullopt, 1);
    EXPECT_TRUE(brokenOnceFetched(slide.pager(), 1)) << "the slide draws nothing for it, and does not fail";
}

TEST_F(PhotoViewersTest, ThePlacePhotoViewerListsThePlacesAndOpensOne) {
    (void)nav->push(PlacePhotoViewerScreen::page(store().builtIn, 1));
    auto* v = topScreen<PlacePhotoViewerScreen>();
    ASSERT_TRUE(v);
    // The title counts from one, so index 1 of two places reads 2 / 2.
    EXPECT_EQ(v->title(), QStringLiteral("2 / 2"));
    EXPECT_EQ(v->findChild<QLabel*>(QStringLiteral("photoViewerName"))->text(), QStringLiteral("장소 b"));
    QPointer<QWidget> list;
    // Connected before _showList() is called, so the signal cannot be missed.
    QObject::connect(v, &PlacePhotoViewerScreen::listShown, v, [&](QWidget* w) { list = w; });
    auto task = v->_showList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(list); }, 5000));
    const QList<QWidget*> rows = list->findChildren<QWidget*>(QStringLiteral("photoViewerListRow"));
    ASSERT_EQ(rows.size(), 2);
    // The list marks the place that the viewer shows at the moment, here the second.
    EXPECT_TRUE(rows[1]->property("selected").toBool());
    v->window()->grab().save(screenshotFolder() + QStringLiteral("/hp2_place_photo_viewer_list_ko.png"));
    QTest::mouseClick(rows[0], Qt::LeftButton);
    // The row click only ends the list; the viewer moves as part of this task, so its index is
    // read after the wait.
    awaitTask(std::move(task));
    EXPECT_EQ(v->_i(), 0);
    EXPECT_EQ(v->title(), QStringLiteral("1 / 2"));
    v->openPlace();
    ASSERT_TRUE(QTest::qWaitFor([&] { return top() != nullptr; }, 5000));
    EXPECT_EQ(top()->p().id, QStringLiteral("a"));
    EXPECT_FALSE(top()->orderGiven()) << "the place alone";
}

TEST_F(PhotoViewersTest, AJournalCardsPictureOpensThePlacesPhotoViewerThere) {
    auto* journal = new PilgrimageJournalScreen();
    (void)nav->push(journal);
    // The cards are looked up only after loading has ended, and by their place id, so their order
    // on the page does not matter.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !journal->loading(); }, 20000));
    QWidget* pictureOfB = nullptr;
    for (QWidget* card : journal->findChildren<QWidget*>(QStringLiteral("pilCard")))
        if (card->property("placeId") == QStringLiteral("b")) pictureOfB = card->findChild<QWidget*>(QStringLiteral("pilCardPhoto"));
    ASSERT_TRUE(pictureOfB);
    QTest::mouseClick(pictureOfB, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return topScreen<PlacePhotoViewerScreen>() != nullptr; }, 5000));
    auto* v = topScreen<PlacePhotoViewerScreen>();
    EXPECT_EQ(v->findChild<QLabel*>(QStringLiteral("photoViewerName"))->text(), QStringLiteral("장소 b"));
}

TEST_F(PhotoViewersTest, RightEdgeSwipesOpenTheListAndTheGridButNotInTheCoverViewer) {
    const qint64 t = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).toMSecsSinceEpoch();
    store().entries = {photo("a", "p1", t)};
    // Starts 6 pixels inside the right edge and runs 214 pixels to the left with a drift of 5
    // pixels down, so it is plainly horizontal. The page is looked up on each call, because the
    // tests below change what is on top.
    const auto swipe = [&] {
        QWidget* page = nav->top();
        windowDrag(page, QPoint(page->width() - 6, 300), page, QPoint(page->width() - 220, 305));
        QCoreApplication::processEvents();
    };
    (void)nav->push(PlacePhotoViewerScreen::page(store().builtIn, 0));
    auto* v = topScreen<PlacePhotoViewerScreen>();
    QPointer<QWidget> list;
    QObject::connect(v, &PlacePhotoViewerScreen::listShown, v, [&](QWidget* w) { list = w; });
    swipe();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(list); }, 5000)) << "the list";
    // Closes the list with an empty result before the viewer beneath it is popped.
    ModalOverlay::finishFrom(list, QVariant());
    nav->popToFirst();

    (void)nav->push(PhotoSlideScreen::page(store().builtIn[0], std::nullopt, 0));
    swipe();
    ASSERT_TRUE(QTest::qWaitFor([&] { return topScreen<PhotoGridScreen>() != nullptr; }, 5000)) << "the grid";
    nav->popToFirst();

    (void)nav->push(PlaceCoverViewerScreen::page(store().builtIn[0], store().builtIn));
    // Taken after the push: the same swipe that opened a grid above must leave the depth unchanged
    // here.
    const int depth = nav->depth();
    swipe();
    EXPECT_EQ(nav->depth(), depth);
    EXPECT_NE(topScreen<PlaceCoverViewerScreen>(), nullptr);
}

TEST_F(PhotoViewersTest, BackAndEscapeLeaveEveryViewerInEveryState) {
    const qint64 t = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).toMSecsSinceEpoch();
    writeJournalFile(*store().fileIn(QStringLiteral("ph_bad.png")), "no picture");
    JEntry bad = journalEntry(QStringLiteral("a"), QStringLiteral("bad"), QStringLiteral("ph_bad.png"));
    bad.time = t + 5000;
    bad.when.clear();
    store().entries = {photo("a", "p1", t), photo("a", "p2", t + 1000), bad};
    // Factories and not widgets, because leaving a screen takes it away and each of the 4 x 3 x 2
    // = 24 combinations needs a new one.
    const struct {
        const char* name;
        std::function<QWidget*()> make;
    } screens[] = {
        {"cover viewer", [&] { return PlaceCoverViewerScreen::page(store().builtIn[0], store().builtIn); }},
        {"place photo viewer", [&] { return PlacePhotoViewerScreen::page(store().builtIn, 0); }},
        {"slide", [&] { return PhotoSlideScreen::page(store().builtIn[0], std::nullopt, 0); }},
        {"slide of a place without photos", [&] { return PhotoSlideScreen::page(store().builtIn[1], std::nullopt, 0); }},
    };
    // A viewer without photos has no page to zoom or jump to, so the two later states return early
    // for it and it is left as it stands.
    const struct {
        const char* name;
        std::function<void(PilPhotoScreen*)> enter;
    } states[] = {
        {"at rest", [](PilPhotoScreen*) {}},
        {"zoomed",
         [](PilPhotoScreen* s) {
             if (s->pager()->count() == 0) return;
             // The zoom is set only once the page has left the loading state, so that it applies
             // to a picture that is there.
             ASSERT_TRUE(QTest::qWaitFor([&] { return s->pager()->stateAt(s->current()) != PhotoPage::State::loading; }, 20000));
             s->pager()->setZoom(3);
         }},
        {"on a picture that cannot be shown",
         [](PilPhotoScreen* s) {
             if (s->pager()->count() == 0) return;
             // The slide's last page is `bad`, whose time sorts it behind p1 and p2. In the other
             // two viewers the last page is the picture of place b.
             s->pager()->jumpTo(s->pager()->count() - 1);
             ASSERT_TRUE(QTest::qWaitFor([&] { return s->pager()->broken(s->current()); }, 20000));
         }},
    };
    const struct {
        const char* name;
        std::function<void(PilPhotoScreen*)> leave;
    } ways[] = {
        {"Escape", [this](PilPhotoScreen* s) { key(s, Qt::Key_Escape); }},
        {"back", [](PilPhotoScreen* s) { QTest::mouseClick(s->findChild<QToolButton*>(QStringLiteral("viewerBack")), Qt::LeftButton); }},
    };
    for (const auto& screen : screens)
        for (const auto& state : states)
            for (const auto& way : ways) {
                // Names the combination in the output of a failure, as the checks are shared by
                // all the rounds.
                SCOPED_TRACE(std::string(screen.name) + ", " + state.name + ", " + way.name);
                // Read before the push, so each round is measured against its own start.
                const int depth = nav->depth();
                (void)nav->push(screen.make());
                auto* s = topScreen<PilPhotoScreen>();
                ASSERT_TRUE(s);
                state.enter(s);
                way.leave(s);
                ASSERT_TRUE(QTest::qWaitFor([&] { return nav->depth() == depth; }, 5000));
            }

    // With its list open, Escape closes the list first and then the viewer.
    const int depth = nav->depth();
    (void)nav->push(PlacePhotoViewerScreen::page(store().builtIn, 0));
    auto* v = topScreen<PlacePhotoViewerScreen>();
    QPointer<QWidget> list;
    QObject::connect(v, &PlacePhotoViewerScreen::listShown, v, [&](QWidget* w) { list = w; });
    auto task = v->_showList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(list); }, 5000));
    QTest::keyClick(list, Qt::Key_Escape);
    awaitTask(std::move(task));
    // One above the start: the first Escape was spent on the list and the viewer is still there.
    EXPECT_EQ(nav->depth(), depth + 1);
    key(v, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return nav->depth() == depth; }, 5000));
}

TEST_F(PhotoViewersTest, TheHeaderAndAPhotoCardOpenTheirViewers) {
    const qint64 t = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).toMSecsSinceEpoch();
    store().entries = {photo("a", "p1", t)};
    HolyPlaceScreen* s = open();
    QWidget* cover = s->findChild<QWidget*>(QStringLiteral("holyPlaceCoverTap"));
    ASSERT_TRUE(cover);
    QTest::mouseClick(cover, Qt::LeftButton, {}, QPoint(cover->width() / 2, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return topScreen<PlaceCoverViewerScreen>() != nullptr; }, 5000));
    EXPECT_EQ(topScreen<PlaceCoverViewerScreen>()->current(), 0);
    // Returns to the place screen, whose entry cards are searched next.
    nav->pop();
    QWidget* card = nullptr;
    for (QWidget* w : top()->findChildren<QWidget*>(QStringLiteral("holyPlaceEntry")))
        if (w->property("entryId") == QStringLiteral("p1")) card = w;
    ASSERT_TRUE(card);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 4, 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return topScreen<PhotoSlideScreen>() != nullptr; }, 5000));
    // Compared by entry id, so the slide must have opened at the tapped card's photo.
    EXPECT_EQ(topScreen<PhotoSlideScreen>()->_cur()->id, QStringLiteral("p1"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// The viewers in both languages.
TEST_F(PhotoViewersTest, Screenshots) {
    const qint64 t = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).toMSecsSinceEpoch();
    store().entries = {photo("a", "p1", t, QStringLiteral("sunrise")), photo("a", "p2", t + 1000)};
    // save() does not create folders and would return false without this one.
    QDir().mkpath(screenshotFolder());
    for (const char* lang : {"ko", "en"}) {
        L10nService::instance().setLocaleByCode(QLatin1String(lang));
        const QString l = QLatin1String(lang);
        // Built anew for each language, after the locale was set, so the pages are made with the
        // right texts.
        const struct {
            const char* name;
            std::function<QWidget*()> make;
        } pages[] = {
            {"cover_viewer", [&] { return PlaceCoverViewerScreen::page(store().builtIn[0], store().builtIn); }},
            {"place_photo_viewer", [&] { return PlacePhotoViewerScreen::page(store().builtIn, 0); }},
            {"slide", [&] { return PhotoSlideScreen::page(store().builtIn[0], std::nullopt, 0); }},
            {"grid", [&] { return static_cast<QWidget*>(new PhotoGridScreen(store().builtIn[0], false)); }},
        };
        for (const auto& p : pages) {
            (void)nav->push(p.make());
            // Lets the pushed page be laid out before it is grabbed.
            QCoreApplication::processEvents();
            EXPECT_TRUE(nav->top()->grab().save(screenshotFolder() + QStringLiteral("/hp2_%1_%2.png").arg(QLatin1String(p.name), l)));
            nav->popToFirst();
        }
    }
}

} // namespace
} // namespace zelvora::test
