/*
 * Checks how the photo section sorts pictures into categories and shows them as chips, captions,
 * cells and thumbnails. Most tests write a board document into the store, open the page on the
 * photo section and find its widgets by object name, so the document has to be stored before the
 * page opens. Others call the functions beneath the board directly, with references, events or
 * cache keys built by hand. Locale, store and page state outlive a single call, so tests that
 * compare two languages or two boards switch or reset them in a fixed order.
 */
#include "media_board_fixture.h"

#include "services/research/board/card_pictures.h"
#include "services/research/board/research_periods.h"
#include "util/json_text.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/research/board/cards/card_picture_view.h"
#include "ui/research/board/cards/card_picture_viewer.h"
#include "ui/research/board/views/rs_photo_board.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace zelvora::test {
namespace {

// Expected texts sit in tables as const char*. Read as Latin-1, a Hangul syllable would turn into
// three characters, so the bytes are decoded as UTF-8.
QString mbU8(const char* s) {
    return QString::fromUtf8(s);
}

class MediaBoard : public MediaBoardFixture {
  protected:
    // The research board document holding these events (id, year, title, English title, images).
    struct Ev {
        // Tests fill these members by position, so an event without an English title passes {} in
        // the fourth place.
        QString id, year, title, titleEn;
        QStringList images;
    };
    // Builds a full document on each call instead of adding to a stored one. An empty list still
    // gives a document, with two empty arrays, which is how a board without events is set up.
    static void storeBoard(const QList<Ev>& events) {
        nlohmann::ordered_json doc = {{"stories", nlohmann::ordered_json::array()}, {"events", nlohmann::ordered_json::array()}};
        for (const Ev& e : events) {
            nlohmann::ordered_json j = {{"id", e.id.toStdString()}, {"track", "솔바르 생애"}, {"year", e.year.toStdString()},
                                        {"title", e.title.toStdString()}, {"images", nlohmann::ordered_json::array()}};
            // For an empty English title the key is left out, so the stored event has no
            // translation instead of a blank one.
            if (!e.titleEn.isEmpty()) j["titleEn"] = e.titleEn.toStdString();
            for (const QString& i : e.images) j["images"].push_back(i.toStdString());
            doc["events"].push_back(j);
        }
        putList(QString::fromLatin1(ResearchStore::kBoardKey), JsonText::dump(doc));
    }
    // Gives null when the board is not visible after the switch, so callers assert the result
    // before they look for chips or cells.
    RsPhotoBoard* showPhotos() {
        showView(5);
        return visibleIn<RsPhotoBoard>(QStringLiteral("rsPhotoBoard"));
    }
    QString countText() const { return textOf(QStringLiteral("rsPhotoCount")); }
    // Callers index into the result as the order of the categories. They fetch it again after a
    // click, so no check relies on a button outliving the update.
    QList<QPushButton*> chips() const {
        QList<QPushButton*> out;
        for (QPushButton* b : window->findChildren<QPushButton*>(QStringLiteral("rsPhotoChip")))
            if (b->isVisible()) out << b;
        return out;
    }
    // ASSERT_TRUE returns from this helper only: with a missing button the failure is recorded and
    // the calling test runs on.
    void click(const QString& name) {
        auto* b = visibleIn<QAbstractButton>(name);
        ASSERT_TRUE(b) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        pageShellDrain();
    }
    // Finds a cell by the picture it stands for, not by position. Null covers both a cell that was
    // not made and one that is hidden, so the same call serves to check that a picture is gone.
    // Pending work is drained first, since cells may still be on their way after a change.
    QWidget* cellOf(const QString& reference) const {
        pageShellDrain();
        for (QWidget* c : window->findChildren<QWidget*>(QStringLiteral("rsPhotoCell")))
            if (c->isVisible() && c->property("reference").toString() == reference) return c;
        return nullptr;
    }
};

// The reference text and the locale alone decide the category here; no file or database is opened.
TEST_F(MediaBoard, EachReferenceFallsUnderItsCategoryInBothLanguages) {
    struct Case {
        QString reference;
        const char* ko;
        const char* en;
    };
    // 4 + 10240 characters and no "/". It falls under the user's own photos, while the same text
    // with "/kwhp_1" added is a bulletin, so length plays no part and only the form counts.
    const QString longRef = QStringLiteral("rdb:") + QString(10 * 1024, u'k');
    // The start of the media id goes before the database id: "rdb:korea/rvsp_ab" is a portrait
    // although its database is "korea". The underscore belongs to the prefix, so "kwhp_0001" is a
    // bulletin and plain "kwhp" falls through to the general history photos. Letter case matters,
    // as "KOREA" and "Assets/" miss the rules their lower-case forms meet, and "httpx" counts as
    // built-in because the text merely has to begin like a web address.
    const QList<Case> cases = {
        {"rdb:korea-db/kwhp_0001", "한국 타비르 회보", "Korean Tavir bulletin"},
        {"rdb:x/twb12", "The Tavir World", "The Tavir World"},
        {"rdb:x/twg_3", "The Tavir World", "The Tavir World"},
        {"rdb:korea/rvsp_ab", "인물 초상", "Portraits"},
        {"rdb:x/twp_9", "인물 초상", "Portraits"},
        {"rdb:velmar-korea/slide1", "벨마르 강의 슬라이드", "Velmar lecture slides"},
        {"rdb:world-history-korea/a", "세계사", "World history"},
        {"rdb:korea-main/a/b", "한국 타비르 역사", "Korean Tavir history"},
        {"rdb:KOREA/a", "타비르 역사 사진", "Tavir history photos"},
        {"rdb:x/kwhp", "타비르 역사 사진", "Tavir history photos"},
        // Not the research-database form: no "/", no database id, no media id, a broken line.
        {"rdb:korea", "내가 넣은 사진", "My photos"},
        {"rdb:/kwhp_1", "내가 넣은 사진", "My photos"},
        {"rdb:korea/", "내가 넣은 사진", "My photos"},
        {"rdb:korea/kwhp_\nx", "내가 넣은 사진", "My photos"},
        {"assets/photos/a.jpg", "기본 사진", "Built-in photos"},
        {"http://example.org/a.jpg", "기본 사진", "Built-in photos"},
        {"httpx", "기본 사진", "Built-in photos"},
        {"Assets/a.jpg", "내가 넣은 사진", "My photos"},
        {"/home/me/a.jpg", "내가 넣은 사진", "My photos"},
        {"", "내가 넣은 사진", "My photos"},
        {longRef, "내가 넣은 사진", "My photos"},
        {longRef + QStringLiteral("/kwhp_1"), "한국 타비르 회보", "Korean Tavir bulletin"},
    };
    for (const char* lang : {"ko", "en"}) {
        // The locale is set before the lookups because the returned name is already in the current
        // language.
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        for (const Case& c : cases) {
            // Cutting the reference to 40 characters keeps the ten-kilobyte case from flooding a
            // failure message.
            SCOPED_TRACE(c.reference.left(40).toStdString() + " " + lang);
            EXPECT_EQ(_photoCat(c.reference), mbU8(lang[0] == 'k' ? c.ko : c.en));
        }
    }
}

// Covers a picture shared between events, one repeated inside an event, two groups of equal size
// and an event without pictures.
TEST_F(MediaBoard, EachPictureIsListedOnceUnderTheFirstEventAndBigCategoriesComeFirst) {
    auto ev = [](const char* id, QStringList images) {
        auto e = std::make_shared<ResearchEvent>(QString::fromLatin1(id), QString(), QString());
        e->images = std::move(images);
        return e;
    };
    const RsEventList events = {
        ev("a", {"/p/1.jpg", "assets/x.jpg"}),
        ev("b", {"/p/1.jpg", "/p/2.jpg", "assets/x.jpg", "/p/2.jpg"}),
        ev("c", {"rdb:velmar/s1", "rdb:velmar/s2"}),
        ev("d", {}),
    };
    // Eight references go in and five come out. Event "a" gives two, "b" adds only "/p/2.jpg"
    // because its other three are repeats, "c" gives two and "d" none.
    const auto index = rsBuildMediaIndex(events, RsMediaKey{});
    EXPECT_EQ(index->total, 5);
    QStringList order;
    // Name and size go into one string, so a single comparison checks order and counts together.
    // The built-in group was met before the slides, yet comes last with its one picture.
    for (const RsMediaGroup& g : index->groups) order << g.category + u':' + QString::number(g.entries.size());
    // My photos (2) was met before the slides (2): equal counts keep that order.
    EXPECT_EQ(order, (QStringList{"My photos:2", "Velmar lecture slides:2", "Built-in photos:1"}));
    const RsMediaEntry& shared = index->groups[0].entries[0];
    EXPECT_EQ(shared.reference, "/p/1.jpg");
    EXPECT_EQ(shared.event->id, "a");
    // "/p/2.jpg" belongs to "b", the first event that holds it, even though it is the second entry
    // of a group that "a" started.
    EXPECT_EQ(index->groups[0].entries[1].event->id, "b");
}

TEST_F(MediaBoard, TheKeyTellsEveryOneOfItsFiveValuesApart) {
    auto list = std::make_shared<RsEventList>();
    RsMediaKey base;
    base.events = list;
    base.count = 3;
    base.lastRawStamp = 7;
    base.hubGeneration = 2;
    base.korean = true;
    EXPECT_TRUE(base.sameAs(base));
    // Held in a local so that the changed key points at a live list. With an expired one the keys
    // would differ for that reason alone, and the check would say nothing about comparing list
    // objects.
    const auto other = std::make_shared<RsEventList>();
    const QList<std::pair<const char*, std::function<void(RsMediaKey&)>>> changes = {
        {"list object", [&](RsMediaKey& k) { k.events = other; }},
        {"count", [](RsMediaKey& k) { k.count = 4; }},
        {"last text", [](RsMediaKey& k) { k.lastRawStamp = 8; }},
        {"hub", [](RsMediaKey& k) { k.hubGeneration = 3; }},
        {"language", [](RsMediaKey& k) { k.korean = false; }},
    };
    for (const auto& [what, change] : changes) {
        // Each pass starts from a fresh copy, so exactly one value differs and a failure names the
        // value that the comparison overlooks.
        RsMediaKey k = base;
        change(k);
        EXPECT_FALSE(base.sameAs(k)) << what;
    }
    // A list that is gone is never the same as anything, not even a key of it.
    RsMediaKey gone = base;
    // The temporary is the list's only owner outside the key. The list dies at the end of this
    // statement, which shows that a key does not keep its list alive.
    gone.events = std::make_shared<RsEventList>();
    EXPECT_FALSE(gone.sameAs(gone));
}

// Follows one index through a hit and three kinds of miss. Pointers are compared, not contents,
// since a rebuilt index could hold equal groups.
TEST_F(MediaBoard, AnUnchangedKeyReusesTheGroupsAndEachChangeRebuildsThem) {
    storeBoard({{"e1", "1900", "one", {}, {"/p/a.jpg"}}});
    openPage();
    TavirResearchPageState& s = *window->findChild<TavirResearchPage*>()->state();
    // Each index stays in a local until the end, so a later one cannot land on a freed address and
    // pass for the earlier one.
    const auto first = _mediaIndex(s);
    ASSERT_EQ(first->total, 1);
    // Pictures changed in place without a save: the key is the same, so nothing is walked again.
    researchStore().events->first()->images << QStringLiteral("/p/b.jpg");
    const auto again = _mediaIndex(s);
    EXPECT_EQ(again.get(), first.get());
    // The event now holds two pictures but the index still says one. Such an edit stays out of
    // sight until a value of the key moves.
    EXPECT_EQ(again->total, 1);

    // The number of events changes.
    researchStore().events->append(std::make_shared<ResearchEvent>(QStringLiteral("e2"), QString(), QString()));
    const auto counted = _mediaIndex(s);
    EXPECT_NE(counted.get(), first.get());
    EXPECT_EQ(counted->total, 2);

    // A save replaces the last text.
    researchStore().events->first()->images << QStringLiteral("/p/c.jpg");
    // The number of events stays at two, so only the finished save can bring "/p/c.jpg" into the
    // index.
    awaitTask(researchStore().save(), 15000);
    const auto saved = _mediaIndex(s);
    EXPECT_NE(saved.get(), counted.get());
    EXPECT_EQ(saved->total, 3);

    // The language switches to Korean: the same pictures under Korean names.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    const auto korean = _mediaIndex(s);
    EXPECT_NE(korean.get(), saved.get());
    ASSERT_EQ(korean->groups.size(), 1);
    EXPECT_EQ(korean->groups[0].category, mbU8("내가 넣은 사진"));
    // A second request in Korean gives the same object, so the switch costs one rebuild and not
    // one for each call.
    EXPECT_EQ(_mediaIndex(s).get(), korean.get());
}

TEST_F(MediaBoard, TheHeaderChipsAndClearAllAndSelectAll) {
    const QString a = picture(QStringLiteral("a.png"), Qt::blue);
    const QString b = picture(QStringLiteral("b.png"), Qt::red);
    // Four references but three pictures, since "a.png" is in both events. This is where the
    // header's 3 and the chip's 2 come from.
    storeBoard({{"e1", "1900", "first", {}, {a, b, "assets/x.jpg"}}, {"e2", "1901", "second", {}, {a}}});
    ASSERT_TRUE(showPhotos());
    EXPECT_EQ(countText(), "Photos 3");
    QList<QPushButton*> cs = chips();
    ASSERT_EQ(cs.size(), 2);
    EXPECT_EQ(cs[0]->text(), "My photos  2");
    EXPECT_EQ(cs[1]->text(), "Built-in photos  1");
    EXPECT_TRUE(cs[0]->isChecked() && cs[1]->isChecked());

    QTest::mouseClick(cs[0], Qt::LeftButton);
    pageShellDrain();
    // Hiding the two own photos leaves one of three. The "shown / total" form appears only while
    // something is hidden.
    EXPECT_EQ(countText(), "Photos 1 / 3");
    cs = chips();
    ASSERT_EQ(cs.size(), 2) << "a hidden category keeps its chip";
    EXPECT_FALSE(cs[0]->isChecked());
    EXPECT_FALSE(cellOf(a));
    EXPECT_TRUE(cellOf(QStringLiteral("assets/x.jpg")));

    click(QStringLiteral("rsPhotoClearAll"));
    EXPECT_EQ(countText(), "Photos 0 / 3");
    EXPECT_TRUE(visibleIn(QStringLiteral("rsAssetsHint")));
    // With all categories off the hint takes the place of the grid, though the total is still 3.
    EXPECT_FALSE(visibleIn(QStringLiteral("rsPhotoGrid")));
    cs = chips();
    ASSERT_EQ(cs.size(), 2);
    EXPECT_FALSE(cs[0]->isChecked() || cs[1]->isChecked());
    shot(QStringLiteral("photo_board_cleared.png"));

    click(QStringLiteral("rsPhotoSelectAll"));
    EXPECT_EQ(countText(), "Photos 3");
    EXPECT_FALSE(visibleIn(QStringLiteral("rsAssetsHint")));
    EXPECT_TRUE(cellOf(a) && cellOf(b));
}

TEST_F(MediaBoard, ABoardWithoutPicturesShowsZeroNoChipsAndTheHint) {
    // Two ways to have no pictures: no events at all, and one event whose image list is empty.
    for (const bool withEvents : {false, true}) {
        SCOPED_TRACE(withEvents);
        if (withEvents) storeBoard({{"e1", "1900", "plain", {}, {}}});
        else storeBoard({});
        ASSERT_TRUE(showPhotos());
        EXPECT_EQ(countText(), "Photos 0");
        EXPECT_TRUE(chips().isEmpty());
        auto* hint = visibleIn<QLabel>(QStringLiteral("rsAssetsHint"));
        ASSERT_TRUE(hint);
        EXPECT_EQ(hint->text(), L10nService::instance().tr(QStringLiteral("rsAssetsHint")));
        // If the translation were missing and the lookup gave back its key, the check above would
        // pass with the key on both sides. This one rules that out.
        EXPECT_NE(hint->text(), QStringLiteral("rsAssetsHint"));
        if (!withEvents) shot(QStringLiteral("photo_board_empty.png"));
        // The page goes before the store is reset, so no open page watches the store being
        // emptied. Both must be gone for the second pass to start from its own document.
        window.reset();
        researchStore()._reset();
    }
}

TEST_F(MediaBoard, ACaptionOpensTheFirstEventAndThePictureOpensTheViewer) {
    const QString a = picture(QStringLiteral("a.png"), Qt::blue);
    // The title begins with the event's year, so the expected caption shows "1919" once, followed
    // by the rest of the title.
    storeBoard({{"first", "1919", mbU8("1919년, 만세 운동"), "1919 - March First", {a}},
                {"second", "1920", "again", {}, {a}}});
    ASSERT_TRUE(showPhotos());
    QWidget* cell = cellOf(a);
    ASSERT_TRUE(cell);
    auto* caption = cell->findChild<QLabel*>(QStringLiteral("rsPhotoCaption"));
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->property("plain").toString(), "1919 March First") << "English UI: the English title, no second line";
    // The click goes to the cell at the caption's position, not to the label, because the cell
    // tells caption and picture apart by where it is hit.
    QTest::mouseClick(cell, Qt::LeftButton, {}, caption->geometry().center());
    pageShellDrain();
    EXPECT_EQ(opened, QStringList{"first"});
    EXPECT_FALSE(window->findChild<RsImageViewer*>());

    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, 10));
    RsImageViewer* viewer = nullptr;
    // The viewer does not have to be there when the click returns, so the test waits and takes the
    // pointer inside the condition.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (viewer = window->findChild<RsImageViewer*>()) != nullptr; }, 15000));
    EXPECT_EQ(viewer->pictures().value(viewer->index()), a);
    EXPECT_EQ(opened.size(), 1) << "the picture does not open the editor";
    // Closed before the long press, so that the last check can only find a viewer opened by the
    // release.
    viewer->reject();
    pageShellDrain();

    // A long press anywhere opens the event.
    QTest::mousePress(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }, 15000));
    QTest::mouseRelease(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, 10));
    pageShellDrain();
    EXPECT_EQ(opened, (QStringList{"first", "first"}));
    EXPECT_FALSE(window->findChild<RsImageViewer*>()) << "the release after a long press shows nothing";
}

TEST_F(MediaBoard, KoreanCaptionsAddTheEnglishTitleAndTheLanguageSwitchRenamesTheGroups) {
    const QString a = picture(QStringLiteral("a.png"), Qt::blue);
    storeBoard({{"first", "1919", mbU8("1919년, 만세 운동"), "1919 - March First", {a, "assets/b.jpg"}}});
    // Set before the page opens, so the first index is built with Korean names.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    ASSERT_TRUE(showPhotos());
    EXPECT_EQ(countText(), mbU8("사진 2"));
    QStringList names;
    for (QPushButton* c : chips()) names << c->property("category").toString();
    EXPECT_EQ(names, (QStringList{mbU8("내가 넣은 사진"), mbU8("기본 사진")}));
    auto* caption = cellOf(a)->findChild<QLabel*>(QStringLiteral("rsPhotoCaption"));
    // Both titles lose their leading year, and the year is written once, in front of the Korean
    // title.
    EXPECT_EQ(caption->property("plain").toString(), mbU8("1919 만세 운동\nMarch First"));
    TavirResearchPageState& s = *window->findChild<TavirResearchPage*>()->state();
    // Keeps the old index alive, so the later comparison of addresses cannot be fooled by reuse of
    // its memory.
    const auto before = s._mediaIndex;
    // A hidden Korean name does not hide the English group.
    s._mediaHidden.insert(mbU8("기본 사진"));

    // The board follows the switch by itself, before the page's next rebuild.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    pageShellDrain();
    EXPECT_NE(s._mediaIndex.get(), before.get());
    names.clear();
    for (QPushButton* c : chips()) names << c->property("category").toString();
    EXPECT_EQ(names, (QStringList{"My photos", "Built-in photos"}));
    EXPECT_EQ(countText(), "Photos 2");
    // The colour is looked up by the displayed name, and name() gives it as "#rrggbb", the form
    // searched for in the style sheet.
    EXPECT_EQ(chips()[0]->styleSheet().contains(QColor::fromRgba(rsCatColor(QStringLiteral("My photos"))).name()), true);
}

TEST_F(MediaBoard, BrokenAndMissingPicturesShowTheBrokenBoxAndGoodOnesDecodeAt380) {
    const QString good = picture(QStringLiteral("good.png"), Qt::blue, QSize(1600, 1200));
    QFile whole(good);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = docs + QStringLiteral("/cut.png");
    QFile part(cut);
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    // A third of the bytes gives a file that begins like a real picture and ends too early, so it
    // fails in decoding and not in opening.
    part.write(bytes.left(bytes.size() / 3));
    // Closing flushes the data to disk before the board reads the file.
    part.close();
    const QString missing = docs + QStringLiteral("/missing.png");
    storeBoard({{"e", "1900", "t", {}, {good, cut, missing, "rdb:nowhere/kwhp_1"}}});
    ASSERT_TRUE(showPhotos());
    auto thumbOf = [this](const QString& ref) -> RsImageView* {
        QWidget* cell = cellOf(ref);
        return cell ? cell->findChild<RsImageView*>(QStringLiteral("rsThumb")) : nullptr;
    };
    // Four outcomes in one board: a whole file, a cut one, a path without a file, and a database
    // reference that cannot be resolved.
    for (const QString& ref : {good, cut, missing, QStringLiteral("rdb:nowhere/kwhp_1")}) {
        RsImageView* t = thumbOf(ref);
        ASSERT_TRUE(t) << ref.toStdString();
        EXPECT_EQ(t->cacheWidth(), 380);
        // Waits for either final state, so a thumbnail that wrongly fails is reported by its state
        // at once and not by a timeout.
        ASSERT_TRUE(QTest::qWaitFor([t] { return t->state() == RsImageView::State::shown || t->state() == RsImageView::State::failed; },
                                    15000));
        const bool ok = ref == good;
        EXPECT_EQ(t->state(), ok ? RsImageView::State::shown : RsImageView::State::failed) << ref.toStdString();
        if (ok) {
            // The source is 1600 wide, so a width of 380 shows that the picture was reduced and
            // not kept at full size.
            EXPECT_EQ(t->image().width(), 380);
        }
        EXPECT_EQ(bool(t->findChild<QWidget*>(QStringLiteral("rsThumbBroken"))), !ok) << ref.toStdString();
    }
    EXPECT_TRUE(visibleIn(QStringLiteral("rsPhotoGrid"))) << "the board stays usable";
    shot(QStringLiteral("photo_board_broken.png"));
}

TEST_F(MediaBoard, TheGridMakesOnlyTheRowsNearTheViewAndFollowsItsWidth) {
    QList<Ev> events;
    const QString a = picture(QStringLiteral("a.png"), Qt::blue, QSize(200, 150));
    // The suffix turns one file into 300 different references, which keeps them from being merged
    // as duplicates. Whether they decode does not matter, as only the layout is checked.
    for (int i = 0; i < 300; ++i) events.append({QStringLiteral("e%1").arg(i), QStringLiteral("1900"), QStringLiteral("t"), {}, {a + QStringLiteral("?%1").arg(i)}});
    storeBoard(events);
    RsPhotoBoard* board = showPhotos();
    ASSERT_TRUE(board);
    ParagraphListView* grid = board->grid();
    ASSERT_TRUE(grid);
    // 1200 wide less the rail: every cell at most 190 wide, 10 apart.
    EXPECT_LE(board->cellWidth(), RsPhotoBoard::kMaxCell);
    const int avail = grid->viewport()->width() - 2 * RsPhotoBoard::kMargin;
    EXPECT_LE(board->columns() * board->cellWidth() + (board->columns() - 1) * RsPhotoBoard::kGap, avail);
    // Guards against too few columns. With 190-wide cells, gaps of 10 and 980 free, five columns
    // of 188 fill 5 * 188 + 4 * 10 = 980, while six full cells would take 1190.
    EXPECT_GT((board->columns() + 1) * RsPhotoBoard::kMaxCell + board->columns() * RsPhotoBoard::kGap, avail);
    // Rounds up for a last row that is not full: 300 pictures in 7 columns give 306 / 7 = 43 rows,
    // the last with 6.
    EXPECT_EQ(grid->rowCount(), (300 + board->columns() - 1) / board->columns());
    EXPECT_LT(grid->liveCellCount(), 12);
    EXPECT_LT(int(window->findChildren<QWidget*>(QStringLiteral("rsPhotoCell")).size()), 12 * board->columns());
    // Jumping to the end shows that the last row can be reached and that rows left behind do not
    // pile up as live cells.
    grid->setScrollOffset(grid->maxScrollOffset());
    pageShellDrain();
    EXPECT_EQ(grid->lastVisibleRow(), grid->rowCount() - 1);
    EXPECT_LT(grid->liveCellCount(), 12);

    const int cols = board->columns();
    window->resize(700, 800);
    pageShellDrain();
    // A narrower window means fewer columns, and the row count has to be worked out again from the
    // new number.
    EXPECT_LT(board->columns(), cols);
    EXPECT_EQ(grid->rowCount(), (300 + board->columns() - 1) / board->columns());
}

TEST_F(MediaBoard, TheLeadingYearLeavesTheCaption) {
    struct Case {
        const char* text;
        const char* year;
        const char* out;
    };
    // The year is removed as a plain prefix along with a following "년", spaces and punctuation. No
    // word boundary is needed, so "19190 x" leaves "0 x". The dot in "1.5" is literal, so "105 a"
    // stays whole, and an empty year changes nothing, not even a "년" in the text.
    for (const Case& c : {Case{"1919년, 만세", "1919", "만세"}, Case{"1919 - · : , . x", "1919", "x"}, Case{"19190 x", "1919", "0 x"},
                          Case{"x 1919", "1919", "x 1919"}, Case{"1.5 a", "1.5", "a"}, Case{"105 a", "1.5", "105 a"},
                          Case{"1919년", "", "1919년"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rsWithoutLeadingYear(mbU8(c.text), mbU8(c.year)), mbU8(c.out));
    }
}

TEST_F(MediaBoard, TheBoardShot) {
    QList<Ev> events;
    const QColor colors[] = {Qt::blue, Qt::darkCyan, Qt::darkMagenta, Qt::darkYellow};
    for (int i = 0; i < 14; ++i) {
        const QString p = picture(QStringLiteral("s%1.png").arg(i), colors[i % 4]);
        // Gives five own files, four slides and five built-in pictures. By size, with ties in the
        // order met, the slides come last although they are met second.
        const QString ref = i < 5 ? p : i < 9 ? QStringLiteral("rdb:velmar/s%1").arg(i) : QStringLiteral("assets/s%1.jpg").arg(i);
        events.append({QStringLiteral("e%1").arg(i), QString::number(1880 + i), QStringLiteral("%1 A gathering of the early believers").arg(1880 + i), {}, {ref}});
    }
    storeBoard(events);
    ASSERT_TRUE(showPhotos());
    // Waits until no thumbnail is still loading, so the shot does not depend on timing. A failed
    // one counts as settled, since not all of these references lead to a file.
    for (RsImageView* t : window->findChildren<RsImageView*>(QStringLiteral("rsThumb")))
        ASSERT_TRUE(QTest::qWaitFor([t] { return t->state() == RsImageView::State::shown || t->state() == RsImageView::State::failed; },
                                    15000));
    shot(QStringLiteral("photo_board.png"));
}

} // namespace
} // namespace zelvora::test
