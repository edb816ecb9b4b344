/*
 * Drives a real MobileReader widget against a test database and checks what it shows, where it
 * scrolls, and how it answers mouse, touch, time and shared settings. A test fills the database,
 * builds its inputs, and calls open(), which shows the reader and waits until loading has ended;
 * the test then acts on the list, cells, slider or window. Preferences, the source focus, the last
 * place, the restore flag and the activity log live outside the reader, so they have to be set
 * before the reader that should see them is built. The last part renders pictures of the page in
 * four themes.
 */
#include "reader_fixture.h"
#include "services/records/activity_log.h"
#include "services/glossary/translit_ruby_dict.h"
#include "services/workspace/database_workspace_service.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/selection/wqm_selection_menu.h"
#include "ui/reader/mobile_reader.h"
#include "ui/reader/paragraph_cell.h"
#include "ui/reader/wqm_reader_chrome.h"
#include "ui/theme/app_theme.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPainter>
#include <QPointingDevice>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <QWindow>
#include <QPushButton>
#include "support/animations_settled.h"
#include "support/temp_home.h"
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <memory>
#include <optional>

namespace zelvora::test {
namespace {

// Holds one reader at a time together with the fake clock and the wake counter that the reader's
// callbacks use. Both callbacks point back into this object, so the reader must not outlive it.
class ReaderTest : public ReaderFixture {
  protected:
    void SetUp() override {
        ReaderFixture::SetUp();
        // Sets the background and flow to known values, since ViewerPrefs is shared and an earlier
        // test may have chosen page flow.
        ViewerPrefs::i().set({.bg2 = QStringLiteral("default"), .flow2 = QStringLiteral("scroll")});
        now = 1'700'000'000'000;
        // The clock returns the current value of the member, so a test moves the reader's time
        // forward by adding milliseconds to it. Qt timers don't follow this clock; waits for them
        // take real time.
        MobileReader::setClockForTests([this] { return now; });
    }
    void TearDown() override {
        // The reader goes first because closing it still records reading time, which needs the
        // fake clock and the services set up by the base fixture.
        reader.reset();
        MobileReader::setClockForTests({});
        ReaderFixture::TearDown();
    }

    // Replaces the current reader. The new one is constructed before the assignment destroys the
    // old one, so both exist for a moment and pointers taken from the old reader are invalid
    // afterwards. A failed wait is reported but does not stop the test, because EXPECT goes on.
    MobileReader& open(MobileReaderInputs in, QSize size = QSize(480, 800)) {
        reader = std::make_unique<MobileReader>(std::move(in));
        reader->resize(size);
        reader->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(reader.get()));
        // The load finishes after the window is shown. It also counts as loaded when the read
        // failed, so error cases can use this helper too.
        EXPECT_TRUE(QTest::qWaitFor([&] { return reader->isLoaded(); }));
        // Lets work that was queued during loading run before the test looks at the page.
        QCoreApplication::processEvents();
        return *reader;
    }
    // Leaves the chapter, view mode, ruby and jump at their defaults; a test changes just the
    // fields it is about.
    MobileReaderInputs inputs(const Book& b) {
        MobileReaderInputs in;
        in.book = b;
        in.onWake = [this] { ++wakes; };
        return in;
    }
    static int indexOf(const MobileReader& r, qint64 id) {
        const auto& ps = r.shownParagraphs();
        for (int i = 0; i < ps.size(); ++i)
            if (ps[i].id == id) return i;
        return -1;
    }
    // Gives null when the row has no live cell, since qobject_cast passes null through. The list
    // builds cells near the viewport, so tests check or wait before they use the result.
    ParagraphCell* cellOf(int row) const {
        return qobject_cast<ParagraphCell*>(reader->listView()->cellWidget(row));
    }
    // Input goes to the native window so that Qt picks the widget under the point, as it does for
    // a user. The handle exists once the reader has been shown, so call this after open().
    QWindow* window() const { return reader->windowHandle(); }
    // Works in the reader's coordinates, which are also those of window() because the reader is
    // the top-level widget.
    QPoint middle() const { return reader->listView()->mapTo(reader.get(), reader->listView()->rect().center()); }

    std::unique_ptr<MobileReader> reader;
    qint64 now = 0;
    int wakes = 0;
};

TEST_F(ReaderTest, IdentityJoinsTheInputs) {
    MobileReaderInputs in;
    in.book.id = 7;
    // The parts are book, chapter, view mode, ruby, jump paragraph and language, in that order. An
    // unset chapter or jump is written as -1, so it keeps its place in the string.
    EXPECT_EQ(MobileReader::identity(in, QStringLiteral("ko")), QStringLiteral("7:-1:both:false:-1:ko"));
    in.chapterId = 3;
    in.viewMode = QStringLiteral("en");
    in.ruby = true;
    in.jumpParaId = 42;
    EXPECT_EQ(MobileReader::identity(in, QStringLiteral("zh_TW")), QStringLiteral("7:3:en:true:42:zh_TW"));
}

TEST_F(ReaderTest, EmptyBookAndEmptyChapterShowNoContent) {
    const Book empty = addBook(QStringLiteral("empty"));
    open(inputs(empty));
    EXPECT_EQ(reader->messageText(), L10nService::instance().tr(QStringLiteral("wqmNoContent")));

    const Book b = addBook(QStringLiteral("b"));
    const qint64 c1 = addChapter(b.id, 1), c2 = addChapter(b.id, 2);
    addParagraph(b.id, 0, QStringLiteral("one"), QStringLiteral("하나"), c1);
    MobileReaderInputs in = inputs(b);
    // The book has a paragraph, but it belongs to the first chapter; the message must depend on
    // what is left after the filter.
    in.chapterId = c2;
    open(in);
    EXPECT_TRUE(reader->shownParagraphs().isEmpty());
    EXPECT_EQ(reader->messageText(), L10nService::instance().tr(QStringLiteral("wqmNoContent")));
}

TEST_F(ReaderTest, AKoreanOnlyViewOfABookWithoutKoreanSaysSoAndOffersTheOtherView) {
    L10nService::instance().ensureLoaded();
    auto& l10n = L10nService::instance();
    const Book english = addBook(QStringLiteral("en-only"));
    addParagraph(english.id, 0, QStringLiteral("In the beginning"), QString());
    // A translation made of blanks counts as no Korean text.
    addParagraph(english.id, 1, QStringLiteral("And then"), QStringLiteral("  "));
    QStringList asked;
    MobileReaderInputs in = inputs(english);
    in.viewMode = QStringLiteral("ko");
    in.onViewMode = [&asked](const QString& mode) { asked << mode; };
    open(in);
    EXPECT_EQ(reader->messageText(), l10n.tr(QStringLiteral("rdrNoKoreanText")));
    // Without this check the comparison above would also pass if the lookup just handed back the
    // key.
    EXPECT_NE(reader->messageText(), QStringLiteral("rdrNoKoreanText")) << "the key has a text";
    auto* offer = reader->findChild<QPushButton*>(QStringLiteral("readerMessageAction"));
    ASSERT_NE(offer, nullptr);
    ASSERT_TRUE(offer->isVisible());
    EXPECT_EQ(offer->text(), l10n.tr(QStringLiteral("rdrShowBothViews")));
    reader->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("reader_korean_view_without_korean.png")));
    QTest::mouseClick(offer, Qt::LeftButton);
    // The button reports the wanted mode through the callback; switching the view is left to the
    // owner of the reader.
    EXPECT_EQ(asked, QStringList{QStringLiteral("both")});

    // The other views show the paragraphs; so does the Korean view of a book with Korean text.
    for (const char* mode : {"both", "en"}) {
        MobileReaderInputs other = inputs(english);
        other.viewMode = QString::fromLatin1(mode);
        open(other);
        EXPECT_EQ(reader->messageText(), QString()) << mode;
    }
    const Book korean = addBook(QStringLiteral("ko"));
    addParagraph(korean.id, 0, QStringLiteral("One"), QString());
    // One paragraph with Korean text is enough to keep the message away, even though the other has
    // none.
    addParagraph(korean.id, 1, QStringLiteral("Two"), QStringLiteral("둘"));
    MobileReaderInputs ko = inputs(korean);
    ko.viewMode = QStringLiteral("ko");
    open(ko);
    EXPECT_EQ(reader->messageText(), QString());
}

TEST_F(ReaderTest, ChapterFilterKeepsOnlyItsParagraphsInOrder) {
    const Book b = addBook(QStringLiteral("b"));
    const qint64 c1 = addChapter(b.id, 1), c2 = addChapter(b.id, 2);
    const qint64 x = addParagraph(b.id, 0, QStringLiteral("one"), QStringLiteral("하나"), c1);
    const qint64 y = addParagraph(b.id, 1, QStringLiteral("two"), QStringLiteral("둘"), c2);
    const qint64 z = addParagraph(b.id, 2, QStringLiteral("three"), QStringLiteral("셋"), c2);
    MobileReaderInputs in = inputs(b);
    in.chapterId = c2;
    open(in);
    QList<qint64> ids;
    for (const Paragraph& p : reader->shownParagraphs())
        ids << p.id;
    EXPECT_EQ(ids, (QList<qint64>{y, z}));
    EXPECT_TRUE(reader->messageText().isEmpty());
    Q_UNUSED(x);
}

TEST_F(ReaderTest, FailedReadShowsTheError) {
    const Book b = addBook(QStringLiteral("b"));
    // The database is taken away after the book is stored, because addBook needs it. The read
    // inside open() then has nothing to read from.
    setSessionDatabase(nullptr);
    open(inputs(b));
    // Checks just the label and the colon, so the wording of the error itself may change.
    EXPECT_TRUE(reader->messageText().startsWith(L10nService::instance().tr(QStringLiteral("wqmErrorLabel")) +
                                                 QStringLiteral(": ")))
        << reader->messageText().toStdString();
}

TEST_F(ReaderTest, JumpToParagraphNineThousandOfTenThousandCentresIt) {
    const Book b = addBook(QStringLiteral("big"));
    const QList<qint64> ids = addMany(b.id, 10000);
    MobileReaderInputs in = inputs(b);
    in.jumpParaId = ids[9000];
    open(in);
    ParagraphListView* list = reader->listView();
    // The jump scrolls to the row and its cell appears afterwards, so the geometry below is
    // meaningless until the cell exists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->cellWidget(9000) != nullptr; }));
    QCoreApplication::processEvents();
    const QRect r = list->rowRect(9000);
    const int vh = list->viewport()->height();
    // The row's centre may differ from the middle of the viewport by 2 px: with a viewport 700 px
    // high it must lie between 348 and 352.
    EXPECT_LE(std::abs(r.center().y() - vh / 2), 2) << "row " << r.top() << ".." << r.bottom() << " in " << vh;
    EXPECT_NEAR(reader->progress(), double(list->scrollOffset()) / list->maxScrollOffset(), 0.006);
    EXPECT_GT(reader->progress(), 0.85);
    // Guards against building cells for all 10,000 rows on the way to a far one, which would make
    // a jump in a long book slow.
    EXPECT_LT(list->liveCellCount(), 40) << "only the neighbourhood was built";
}

TEST_F(ReaderTest, JumpToAnIdNotShownStaysAtTheTop) {
    const Book b = addBook(QStringLiteral("b"));
    addMany(b.id, 50);
    MobileReaderInputs in = inputs(b);
    in.jumpParaId = 999999;
    open(in);
    // A jump without a target is dropped, not left pending; code that waits for the jump to end
    // would otherwise wait until its timeout.
    EXPECT_FALSE(reader->jumpPending()) << "no paragraph to jump to";
    EXPECT_EQ(reader->listView()->scrollOffset(), 0);
    EXPECT_EQ(reader->progress(), 0);
}

TEST_F(ReaderTest, ViewChangeReopensAtTheRememberedTopParagraph) {
    const Book b = addBook(QStringLiteral("b"));
    const QList<qint64> ids = addMany(b.id, 600);
    open(inputs(b));
    ParagraphListView* list = reader->listView();
    list->scrollToRow(300, 0.0);
    // The place is noted when scrolling settles. The test scrolls by code and emits the signal
    // itself, so it need not wait for it.
    emit list->scrollSettled();
    ASSERT_TRUE(readerLastPlace().has_value());
    EXPECT_EQ(*readerLastPlace(), (ReaderPlace{b.id, ids[300]}));

    // The scripture face recreates the page for another view mode.
    readerRestorePending() = true;
    MobileReaderInputs again = inputs(b);
    again.viewMode = QStringLiteral("ko");
    open(again);
    EXPECT_FALSE(readerRestorePending());
    list = reader->listView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->cellWidget(300) != nullptr; }));
    QCoreApplication::processEvents();
    const QRect r = list->rowRect(300);
    // A restored row is not put flush with the top edge: 5% of the space it leaves free goes above
    // it. With a viewport of 700 px and a row of 100 px, 600 px are free and the row starts at 30.
    const int free = list->viewport()->height() - r.height();
    EXPECT_LE(std::abs(r.top() - int(std::lround(0.05 * free))), 2) << r.top() << " free " << free;
}

TEST_F(ReaderTest, RememberedPlaceSkipsACellAlmostScrolledAway) {
    const Book b = addBook(QStringLiteral("b"));
    const QList<qint64> ids = addMany(b.id, 400);
    open(inputs(b));
    ParagraphListView* list = reader->listView();
    list->scrollToRow(200, 0.0);
    ASSERT_NE(list->cellWidget(200), nullptr);
    // Row 200 keeps only 30 px in view: the next row is the place.
    list->setScrollOffset(list->scrollOffset() + list->rowHeight(200) - 30);
    emit list->scrollSettled();
    EXPECT_EQ(*readerLastPlace(), (ReaderPlace{b.id, ids[201]}));
    // Going back 20 px makes 50 px of row 200 visible. The limit for counting as the top paragraph
    // therefore lies above 30 px and at or below 50 px.
    list->setScrollOffset(list->scrollOffset() - 20);
    emit list->scrollSettled();
    EXPECT_EQ(*readerLastPlace(), (ReaderPlace{b.id, ids[200]})) << "50 px still count";
}

TEST_F(ReaderTest, RestoreIgnoredForAnotherBookAndConsumedAnyway) {
    const Book b = addBook(QStringLiteral("b"));
    addMany(b.id, 100);
    // Neither the book nor the paragraph belongs to what is opened next, so the place must be
    // ignored while the flag is still cleared. A flag left standing would move a later reader
    // unexpectedly.
    readerLastPlace() = ReaderPlace{b.id + 1000, 5};
    readerRestorePending() = true;
    open(inputs(b));
    EXPECT_FALSE(readerRestorePending());
    EXPECT_FALSE(reader->jumpPending()) << "another book's place is not restored";
    EXPECT_EQ(reader->listView()->scrollOffset(), 0);
}

TEST_F(ReaderTest, OneParagraphInPageFlowKeepsProgressAtZero) {
    // Set before open(), so that the list starts in page flow.
    ViewerPrefs::i().set({.flow2 = QStringLiteral("page")});
    const Book b = addBook(QStringLiteral("b"));
    addParagraph(b.id, 0, QStringLiteral("Alone"), QStringLiteral("혼자"));
    open(inputs(b));
    ParagraphListView* list = reader->listView();
    EXPECT_EQ(list->flow(), ParagraphListView::Flow::page);
    auto* slider = reader->findChild<WqmProgressSlider*>();
    ASSERT_NE(slider, nullptr);
    emit slider->dragged(0.8);
    EXPECT_EQ(list->currentPage(), 0);
    // With a single page the last index is 0, so dividing the page by it would give 0/0. Progress
    // has to stay a plain 0, also after the slider was dragged to 0.8.
    EXPECT_EQ(reader->progress(), 0.0);
}

TEST_F(ReaderTest, PageFlowNotesThePlaceAndProgress) {
    ViewerPrefs::i().set({.flow2 = QStringLiteral("page")});
    const Book b = addBook(QStringLiteral("b"));
    const QList<qint64> ids = addMany(b.id, 5);
    open(inputs(b));
    reader->listView()->setCurrentPage(2);
    // Progress is the page index over the last index: page 2 of the indices 0 to 4 gives 2/4 =
    // 0.5. Changing the page also notes the place, with no settled signal needed.
    EXPECT_DOUBLE_EQ(reader->progress(), 0.5);
    EXPECT_EQ(*readerLastPlace(), (ReaderPlace{b.id, ids[2]}));
    // The same rule backwards: 1.0 times the last index 4 gives page 4, not 5, which would lie
    // past the end.
    emit reader->findChild<WqmProgressSlider*>()->dragged(1.0);
    EXPECT_EQ(reader->listView()->currentPage(), 4);
}

TEST_F(ReaderTest, ListProgressFollowsTheScroll) {
    const Book b = addBook(QStringLiteral("b"));
    addMany(b.id, 300);
    open(inputs(b));
    ParagraphListView* list = reader->listView();
    list->setScrollOffset(list->maxScrollOffset() / 2);
    EXPECT_NEAR(reader->progress(), 0.5, 0.01);
    // Emitting the slider's signal tests the way from slider to list without depending on the
    // slider's pixel geometry.
    emit reader->findChild<WqmProgressSlider*>()->dragged(0.25);
    EXPECT_NEAR(double(list->scrollOffset()) / list->maxScrollOffset(), 0.25, 0.01);
}

// The focus is shown when its book is the open one and its paragraph is the one jumped to. Here
// both hold for row 3, while its neighbour must stay unmarked.
TEST_F(ReaderTest, FocusShowsOnlyForItsBookAndJumpParagraph) {
    const Book b = addBook(QStringLiteral("b"));
    const QList<qint64> ids = addMany(b.id, 20);
    SrcFocus focus;
    focus.bookId = b.id;
    focus.paraId = ids[3];
    focus.num = QStringLiteral("4");
    focus.focusLabel = QStringLiteral("Gem");
    focus.anchorKey = QStringLiteral("gem:1");
    focus.findText = QStringLiteral("the word went out");
    // Set before the reader is built, because a reader checks at its start whether the shared
    // focus belongs to its page.
    srcFocus().set(focus);
    MobileReaderInputs in = inputs(b);
    in.jumpParaId = ids[3];
    open(in);
    // The jump is queued after the check that drops a focus of another page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader->jumpPending(); }, 15000));
    ASSERT_NE(reader->sourceBar(), nullptr);
    EXPECT_TRUE(srcFocus().value().has_value()) << "a focus for this page stays";
    ASSERT_TRUE(QTest::qWaitFor([&] { return cellOf(3) != nullptr; }));
    EXPECT_TRUE(cellOf(3)->isFocused());
    ASSERT_NE(cellOf(4), nullptr);
    EXPECT_FALSE(cellOf(4)->isFocused());
    const auto& formats = cellOf(3)->englishView()->content().formats;
    ASSERT_FALSE(formats.isEmpty()) << "the focused sentence is marked";

    // The close button clears the focus and the bar goes.
    auto* close = reader->sourceBar()->findChild<QAbstractButton*>(QStringLiteral("sourceBarClose"));
    ASSERT_NE(close, nullptr);
    close->click();
    // Both effects are checked right after the click, with no event processing between, so
    // clearing the focus must remove the bar at once.
    EXPECT_FALSE(srcFocus().value().has_value());
    EXPECT_EQ(reader->sourceBar(), nullptr);
}

// Each case breaks one condition for showing the focus: a different paragraph, a different book,
// or no jump at all. Such a focus must be removed from the shared state too, or it would turn up
// on a later page.
TEST_F(ReaderTest, FocusForAnotherParagraphOrBookIsClearedAtStart) {
    const Book b = addBook(QStringLiteral("b"));
    const QList<qint64> ids = addMany(b.id, 20);
    struct Case {
        const char* name;
        qint64 bookId;
        qint64 paraId;
        std::optional<qint64> jump;
    };
    const Case cases[] = {
        {"another paragraph", b.id, ids[5], ids[3]},
        {"another book", b.id + 100, ids[3], ids[3]},
        {"no jump paragraph", b.id, ids[3], std::nullopt},
    };
    for (const Case& c : cases) {
        SrcFocus focus;
        focus.bookId = c.bookId;
        focus.paraId = c.paraId;
        focus.anchorKey = QStringLiteral("xref:9");
        srcFocus().set(focus);
        MobileReaderInputs in = inputs(b);
        in.jumpParaId = c.jump;
        open(in);
        EXPECT_EQ(reader->sourceBar(), nullptr) << c.name;
        // The bar is absent from the start, while the shared value is cleared a little later,
        // hence the wait.
        EXPECT_TRUE(QTest::qWaitFor([] { return !srcFocus().value().has_value(); })) << c.name;
    }
}

// The cases sit on both sides of each limit: 12 px is a tap and 13 px a move, 399 ms is short and
// 400 ms too long. Changing either limit in the reader means changing these pairs.
TEST_F(ReaderTest, ShortTapWakesButAMoveOrALongPressDoesNot) {
    const Book b = addBook(QStringLiteral("b"));
    addMany(b.id, 20);
    open(inputs(b));
    const QPoint p = middle();
    struct Case {
        const char* name;
        QPoint moveBy;
        qint64 holdMs;
        int wakes;
    };
    const Case cases[] = {
        {"still and short", {0, 0}, 100, 1},
        {"12 px is still a tap", {12, 0}, 100, 1},
        {"13 px is a move", {13, 0}, 100, 0},
        {"399 ms", {0, 0}, 399, 1},
        {"400 ms is too long", {0, 0}, 400, 0},
    };
    for (const Case& c : cases) {
        // The mouse comes to rest first: its moves are wakes of their own.
        QTest::mouseMove(window(), p);
        wakes = 0;
        QTest::mousePress(window(), Qt::LeftButton, {}, p);
        // The hold is made by moving the fake clock between press and release, so the exact limit
        // can be tested without sleeping.
        now += c.holdMs;
        if (!c.moveBy.isNull()) QTest::mouseMove(window(), p + c.moveBy);
        QTest::mouseRelease(window(), Qt::LeftButton, {}, p + c.moveBy);
        EXPECT_EQ(wakes, c.wakes) << c.name;
        now += 1000;
    }
}

TEST_F(ReaderTest, BarHidesAfterThreeSecondsAndATapBringsItBack) {
    const Book b = addBook(QStringLiteral("b"));
    addMany(b.id, 20);
    open(inputs(b));
    EXPECT_TRUE(reader->progressBarShown());
    // This waits for the real timer; the long timeout leaves room for a slow machine and does not
    // lengthen a normal run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader->progressBarShown(); }, 15000));
    QTest::mousePress(window(), Qt::LeftButton, {}, middle());
    // The fake clock does not move between press and release, so the hold lasts 0 ms and counts as
    // a tap.
    QTest::mouseRelease(window(), Qt::LeftButton, {}, middle());
    EXPECT_TRUE(reader->progressBarShown());
}

TEST_F(ReaderTest, MouseMovingOverThePageWakesAndTheBarStaysUnderARestingPointer) {
    const Book b = addBook(QStringLiteral("b"));
    addMany(b.id, 20);
    open(inputs(b));
    // What wakes the bar and what holds it is the matter here, not the delay's length.
    reader->progressBarTimer()->setInterval(300);
    // Qt drops a move to where the mouse already is; an earlier test may have left it there.
    QTest::mouseMove(window(), middle() + QPoint(0, 40));
    wakes = 0;
    // Exactly one real move follows the reset of the counter, so exactly one wake is expected.
    QTest::mouseMove(window(), middle());
    EXPECT_EQ(wakes, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader->progressBarShown(); }, 15000));
    QTest::mouseMove(window(), middle() + QPoint(20, 0));
    EXPECT_EQ(wakes, 2);
    EXPECT_TRUE(reader->progressBarShown());

    auto* bar = reader->findChild<QWidget*>(QStringLiteral("readerProgressBar"));
    ASSERT_NE(bar, nullptr);
    QTest::mouseMove(window(), bar->mapTo(reader.get(), bar->rect().center()));
    QTimer* hide = reader->progressBarTimer();
    ASSERT_TRUE(hide->isActive());
    // The spy is made after the pointer has reached the bar, so the timeout it catches is one that
    // finds the pointer resting there.
    QSignalSpy hideTime(hide, &QTimer::timeout);
    ASSERT_TRUE(hideTime.wait(15000));
    EXPECT_TRUE(reader->progressBarShown()) << "the bar stays under the pointer";
    EXPECT_TRUE(hide->isActive()) << "and waits again";
    // Leaving the bar ends the hold, and the restarted timer may hide it now.
    QTest::mouseMove(window(), middle());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reader->progressBarShown(); }, 15000));
}

TEST_F(ReaderTest, SecondFingerCancelsTheTapAndPinchScalesWithinLimits) {
    const Book b = addBook(QStringLiteral("b"));
    addMany(b.id, 20);
    open(inputs(b));
    // The test owns the device it makes; a deleted device leaves the registry.
    const std::unique_ptr<QPointingDevice> ownTouch(QTest::createTouchDevice());
    QPointingDevice* touch = ownTouch.get();
    const QPoint c = middle();
    auto& settings = AppSettings::instance();

    // Each statement sends one touch event: the temporary sequence commits when it is destroyed at
    // the end of the statement. A finger that stays down must be listed as stationary in each
    // event.
    QTest::touchEvent(window(), touch).press(0, c);
    QTest::touchEvent(window(), touch).stationary(0).press(1, c + QPoint(100, 0));
    EXPECT_FALSE(reader->listView()->scrollEnabled()) << "no scrolling while two fingers are down";
    QTest::touchEvent(window(), touch).stationary(0).move(1, c + QPoint(150, 0));
    // The size follows the distance between the fingers relative to the distance at the start:
    // 150/100 times the initial 15 gives 22.5.
    EXPECT_NEAR(settings.readerFontSize(), 22.5, 0.01);
    QTest::touchEvent(window(), touch).stationary(0).move(1, c + QPoint(400, 0));
    // 400/100 times 15 would be 60, which is held at 32; 10/100 times 15 below would be 1.5, which
    // is held at 10.
    EXPECT_DOUBLE_EQ(settings.readerFontSize(), 32) << "held at the top";
    QTest::touchEvent(window(), touch).stationary(0).move(1, c + QPoint(10, 0));
    EXPECT_DOUBLE_EQ(settings.readerFontSize(), 10) << "held at the bottom";
    QTest::touchEvent(window(), touch).stationary(0).release(1, c + QPoint(10, 0));
    // Scrolling comes back as soon as one finger is lifted, not when both are.
    EXPECT_TRUE(reader->listView()->scrollEnabled());
    QTest::touchEvent(window(), touch).release(0, c);
    EXPECT_EQ(wakes, 0) << "a second finger cancels the tap";
}

// Two fingers that land on the same point have a start distance of 0, which cannot be used as a
// divisor. The size must keep its value of 15 however far they spread later.
TEST_F(ReaderTest, PinchFromOneSpotChangesNothing) {
    const Book b = addBook(QStringLiteral("b"));
    addMany(b.id, 20);
    open(inputs(b));
    // The test owns the device it makes; a deleted device leaves the registry.
    const std::unique_ptr<QPointingDevice> ownTouch(QTest::createTouchDevice());
    QPointingDevice* touch = ownTouch.get();
    const QPoint c = middle();
    QTest::touchEvent(window(), touch).press(0, c);
    QTest::touchEvent(window(), touch).stationary(0).press(1, c);
    QTest::touchEvent(window(), touch).stationary(0).move(1, c + QPoint(120, 0));
    EXPECT_DOUBLE_EQ(AppSettings::instance().readerFontSize(), 15);
    QTest::touchEvent(window(), touch).stationary(0).release(1, c + QPoint(120, 0));
    QTest::touchEvent(window(), touch).release(0, c);
}

TEST_F(ReaderTest, ReadingTimeFlushedAtBookChangeAndClampedAtClose) {
    ActivityLog& log = ActivityLog::instance();
    const auto total = [&] { return log.readSeconds({}); };
    // The log is shared, so the test compares differences from this starting value, not absolute
    // totals.
    const qint64 start = total();
    const Book b = addBook(QStringLiteral("b"));
    const Book other = addBook(QStringLiteral("other"));
    addMany(b.id, 5);
    addMany(other.id, 5);
    open(inputs(b));
    now += 65'700;
    // Changing the book closes the running stretch of 65.7 s, recorded as 65, and the time after
    // it counts as a new one.
    reader->setBook(other);
    EXPECT_EQ(total() - start, 65) << "whole seconds only";
    // The other book loads asynchronously; its paragraphs must have arrived before the second
    // stretch is measured.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reader->shownParagraphs().isEmpty() &&
                                              reader->shownParagraphs().first().bookId == other.id; }));
    now += 3 * 3600 * 1000;
    reader.reset();
    // Destroying the reader records the last stretch: three hours are 10,800 s and are cut to
    // 7,200.
    EXPECT_EQ(total() - start, 65 + 7200) << "one stretch counts at most two hours";
}

TEST_F(ReaderTest, RebuildsWithoutReadingTheBookAgain) {
    const Book b = addBook(QStringLiteral("b"));
    const QList<qint64> ids = addMany(b.id, 3);
    open(inputs(b));
    // Writes to the table behind the reader's back. If the font change below caused a new read,
    // the changed text would show up in its paragraphs.
    db->sql().exec(QStringLiteral("UPDATE paragraphs SET body_en = 'changed' WHERE id = ?"), {ids[0]});
    AppSettings::instance().setReaderFontSize(18);
    QCoreApplication::processEvents();
    EXPECT_NE(reader->shownParagraphs().first().bodyEn, QStringLiteral("changed"));
    ASSERT_NE(cellOf(0), nullptr);
    // The expected size works out at 18 px and shows that the cell really was rebuilt with the new
    // setting.
    EXPECT_EQ(cellOf(0)->englishView()->font().pixelSize(), qRound(0.9 * 20));
}

TEST_F(ReaderTest, WideWindowPutsTheTextsSideBySide) {
    const Book b = addBook(QStringLiteral("b"));
    addMany(b.id, 10);
    // The shortest side is 700 here and 560 in the next case with the same width, so a rule that
    // looked at the width alone would fail.
    open(inputs(b), QSize(1000, 700));
    ASSERT_NE(cellOf(0), nullptr);
    EXPECT_TRUE(cellOf(0)->isSideBySide());
    open(inputs(b), QSize(1000, 560));
    ASSERT_NE(cellOf(0), nullptr);
    EXPECT_FALSE(cellOf(0)->isSideBySide()) << "the shortest side decides";
    MobileReaderInputs en = inputs(b);
    en.viewMode = QStringLiteral("en");
    open(en, QSize(1000, 700));
    // A view with one language has nothing to put beside the text, even in a window that is large
    // enough.
    EXPECT_FALSE(cellOf(0)->isSideBySide());
    EXPECT_TRUE(cellOf(0)->finalText().isEmpty());
}

TEST_F(ReaderTest, MouseSelectionOpensTheMenuAndItsColourStoresTheHighlight) {
    const Book b = addBook(QStringLiteral("b"));
    const qint64 id = addParagraph(b.id, 0, QStringLiteral("Light upon light, the word went out."),
                                   QStringLiteral("빛 위의 빛이라."));
    open(inputs(b));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cellOf(0) != nullptr; }));
    RubyTextView* en = cellOf(0)->englishView();
    ASSERT_NE(en, nullptr);
    const int y = en->height() / 3;
    const QPoint from = en->mapTo(reader.get(), QPoint(1, y));
    // A quarter of the width selects some words from the start of the text. How many depends on
    // the font, so the test checks for a beginning of the sentence and not for fixed words.
    const QPoint to = en->mapTo(reader.get(), QPoint(en->width() / 4, y));
    QTest::mouseMove(window(), from);
    wakes = 0; // the mouse arriving over the text was a wake
    QTest::mousePress(window(), Qt::LeftButton, {}, from);
    QTest::mouseMove(window(), to);
    QTest::mouseRelease(window(), Qt::LeftButton, {}, to);
    ASSERT_TRUE(reader->selectedText().has_value());
    const QString selected = *reader->selectedText();
    EXPECT_TRUE(QStringLiteral("Light upon light, the word went out.").startsWith(selected)) << selected.toStdString();

    auto* toolbar = cellOf(0)->findChild<WqmSelectionToolbar*>();
    ASSERT_NE(toolbar, nullptr);
    QAbstractButton* green = nullptr;
    for (QAbstractButton* button : toolbar->buttons())
        if (button->text() == L10nService::instance().tr(QStringLiteral("wqmHlGreen"))) green = button;
    ASSERT_NE(green, nullptr);
    // click() works on a button that is not visible too, so it does not matter here whether this
    // colour fits in the bar's row.
    green->click();
    EXPECT_EQ(ParagraphExtrasService::instance().highlightsOf(id),
              QList<WqmHighlight>{WqmHighlight::make(selected.trimmed(), QStringLiteral("g"), QStringLiteral("en"))});
    EXPECT_EQ(wakes, 0) << "a drag is no tap";
}

TEST_F(ReaderTest, SelectionBarFitsADesktopWindowAndTheRestIsInItsOverflowMenu) {
    L10nService::instance().ensureLoaded();
    QStringList opened;
    // Catches links in a list, so no browser is started. The opener refers to this local list and
    // is taken out again at the end of the test.
    ExternalLinkOpener::instance().setOpener([&opened](const QUrl& url) {
        opened << url.toString(QUrl::FullyEncoded);
        return true;
    });
    const Book b = addBook(QStringLiteral("b"));
    const qint64 id = addParagraph(b.id, 0, QStringLiteral("Light upon light, the word went out."),
                                   QStringLiteral("빛 위의 빛이라."));
    open(inputs(b), QSize(1400, 900));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cellOf(0) != nullptr; }));
    // Selects the start of the English text with the mouse; the bar opens over it.
    const auto select = [&]() -> WqmSelectionToolbar* {
        // Closed bars are deleted later through the event loop. Without this step findChild could
        // return the old bar in place of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // a closed bar is gone
        RubyTextView* en = cellOf(0) ? cellOf(0)->englishView() : nullptr;
        if (!en) return nullptr;
        const int y = en->height() / 3;
        const QPoint from = en->mapTo(reader.get(), QPoint(1, y));
        const QPoint to = en->mapTo(reader.get(), QPoint(en->width() / 4, y));
        QTest::mouseMove(window(), from);
        QTest::mousePress(window(), Qt::LeftButton, {}, from);
        QTest::mouseMove(window(), to);
        QTest::mouseRelease(window(), Qt::LeftButton, {}, to);
        auto* bar = cellOf(0)->findChild<WqmSelectionToolbar*>();
        return bar && QTest::qWaitForWindowExposed(bar) ? bar : nullptr;
    };
    const auto openMenu = [](WqmSelectionToolbar* bar) -> QMenu* {
        QTest::mouseClick(bar->overflowButton(), Qt::LeftButton);
        QMenu* menu = nullptr;
        const bool open = QTest::qWaitFor(
            [&] {
                return (menu = bar->findChild<QMenu*>(QStringLiteral("wqmSelectionOverflow"))) &&
                       menu->isVisible();
            },
            2000);
        return open ? menu : nullptr;
    };
    WqmSelectionToolbar* toolbar = select();
    ASSERT_NE(toolbar, nullptr);
    const QString selected = reader->selectedText().value_or(QString()).trimmed();
    ASSERT_FALSE(selected.isEmpty());

    const QPoint origin = reader->mapToGlobal(QPoint(0, 0));
    // The bar is a window of its own with a geometry in screen coordinates, so the reader's area
    // is converted to the same. From here on this name hides window() of the fixture, which the
    // lambda above still uses.
    const QRect window(origin, reader->size());
    const auto globalRect = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    EXPECT_TRUE(window.contains(toolbar->geometry()))
        << "bar from " << toolbar->geometry().left() << " to " << toolbar->geometry().right();
    const QList<QAbstractButton*> buttons = toolbar->buttons();
    // The buttons are held in one ordered list: those up to this count are in the row and the rest
    // are in the menu. With 5 of 8 shown, entries 5, 6 and 7 would be listed there.
    const int shown = toolbar->shownCount();
    ASSERT_LT(shown, buttons.size()) << "the reader's entries do not fit one row";
    for (int i = 0; i < shown; ++i) EXPECT_TRUE(window.contains(globalRect(buttons[i]))) << i;
    QAbstractButton* more = toolbar->overflowButton();
    ASSERT_TRUE(more->isVisible());
    EXPECT_TRUE(window.contains(globalRect(more)));

    QMenu* menu = openMenu(toolbar);
    ASSERT_NE(menu, nullptr);
    QStringList listed, hidden;
    // Takes the icon text because an action's normal text may carry an ampersand as a shortcut
    // mark, which would spoil the comparison.
    for (QAction* action : menu->actions()) listed << action->iconText();
    for (int i = shown; i < buttons.size(); ++i) hidden << buttons[i]->text();
    EXPECT_EQ(listed, hidden) << "every entry that does not fit is in the menu, in order";
    // Grabbing the reader leaves out the bar and the menu, as both are separate windows; they are
    // painted on at their offset from the reader.
    QPixmap shot = reader->grab();
    {
        // The inner block ends the painter before the picture is saved, since a pixmap should not
        // be used while it is being painted on.
        QPainter painter(&shot);
        painter.drawPixmap(toolbar->pos() - origin, toolbar->grab());
        painter.drawPixmap(menu->pos() - origin, menu->grab());
    }
    ASSERT_TRUE(shot.save(QDir(screenshotFolder()).filePath(QStringLiteral("reader_selection_bar_1400.png"))));
    menu->close();
    toolbar->close();

    // An entry runs from wherever it is, the bar's row or its menu; each run closes the bar.
    const auto run = [&](const char* key) {
        WqmSelectionToolbar* bar = select();
        if (!bar) return false;
        const QString label = L10nService::instance().tr(QString::fromLatin1(key));
        for (int i = 0; i < bar->shownCount(); ++i) {
            if (bar->buttons()[i]->text() != label) continue;
            QTest::mouseClick(bar->buttons()[i], Qt::LeftButton);
            return true;
        }
        QMenu* m = openMenu(bar);
        for (QAction* action : m ? m->actions() : QList<QAction*>()) {
            if (action->iconText() != label) continue;
            action->trigger();
            return true;
        }
        return false;
    };
    ASSERT_TRUE(run("ctxSearchGoogle"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].contains(QStringLiteral("/search?q="))) << opened[0].toStdString();
    ASSERT_TRUE(run("wqmHlPink"));
    EXPECT_EQ(ParagraphExtrasService::instance().highlightsOf(id),
              QList<WqmHighlight>{WqmHighlight::make(selected, QStringLiteral("p"), QStringLiteral("en"))});
    ExternalLinkOpener::instance().setOpener({});
}

TEST_F(ReaderTest, WorkspaceSwitchReadsTheBookAgain) {
    const Book b = addBook(QStringLiteral("b"));
    addParagraph(b.id, 0, QStringLiteral("first workspace"), QStringLiteral("첫째"));
    open(inputs(b));
    ASSERT_EQ(reader->shownParagraphs().size(), 1);

    // Keeps the handle of the first database while the next line puts another one in its place.
    auto first = db;
    SetUp(); // a second workspace database becomes the session database
    const Book same = addBook(QStringLiteral("b"));
    // Both books have the same id, so the open reader still points to a valid book and nothing but
    // the changed signal tells it to read again.
    ASSERT_EQ(same.id, b.id);
    addParagraph(same.id, 0, QStringLiteral("second workspace"), QStringLiteral("둘째"));
    addParagraph(same.id, 1, QStringLiteral("and more"), QStringLiteral("더"));
    emit DatabaseWorkspaceService::instance().changed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->shownParagraphs().size() == 2; }));
    EXPECT_EQ(reader->shownParagraphs().first().bodyEn, QStringLiteral("second workspace"));
}

// ---------------------------------------------------------------- pictures

class ReaderShots : public ReaderTest {
  protected:
    // Puts one example of each decoration on the page: highlights in both languages, a bookmark,
    // and a focused paragraph that is also the jump target. The marked phrases are literal parts
    // of the paragraphs above them, so changing a text means changing its phrase too.
    Book fill() {
        const Book b = addBook(QStringLiteral("shots"), QStringLiteral("The Hidden Words"), QStringLiteral("숨은 말씀"));
        const QString en[] = {
            QStringLiteral("O Son of Spirit! My first counsel is this: possess a pure, kindly and radiant heart, "
                           "that thine may be a sovereignty ancient, imperishable and everlasting."),
            QStringLiteral("Then Koral spoke to the gathering: the light that is shed upon the hills is one light, "
                           "though the windows be many."),
            QStringLiteral("O Son of Being! Love Me, that I may love thee. If thou lovest Me not, My love can in no "
                           "wise reach thee."),
            QStringLiteral("Walk in the path of justice, for this is the straight path."),
        };
        const QString ko[] = {
            QStringLiteral("오, 영의 아들아! 나의 첫째 권고는 이것이니, 순수하고 친절하며 빛나는 마음을 지니라. "
                           "그리하면 너의 것은 오래되고 멸하지 않으며 영원한 주권이 되리라."),
            QStringLiteral("그때 코랄라는 모인 이들에게 말했다. 언덕 위에 비치는 빛은 하나의 빛이니, 창이 많을지라도 "
                           "그러하다."),
            QStringLiteral("오, 존재의 아들아! 나를 사랑하라, 그리하면 내가 너를 사랑하리라. 네가 나를 사랑하지 않으면 "
                           "나의 사랑은 결코 네게 이를 수 없느니라."),
            QStringLiteral("정의의 길을 걸으라, 이것이 곧은 길이니라."),
        };
        QList<qint64> ids;
        for (int i = 0; i < 4; ++i)
            ids << addParagraph(b.id, i, en[i], ko[i]);
        auto& extras = ParagraphExtrasService::instance();
        extras.addHighlight(ids[0], WqmHighlight::make(QStringLiteral("a pure, kindly and radiant heart"),
                                                       QStringLiteral("y"), QStringLiteral("en")));
        extras.addHighlight(ids[0], WqmHighlight::make(QStringLiteral("빛나는 마음"), QStringLiteral("g")));
        extras.addHighlight(ids[2], WqmHighlight::make(QStringLiteral("Love Me"), QStringLiteral("p"),
                                                       QStringLiteral("en")));
        extras.addHighlight(ids[2], WqmHighlight::make(QStringLiteral("나를 사랑하라"), QStringLiteral("b")));
        extras.toggleBookmark(ids[1], QString());
        SrcFocus focus;
        focus.bookId = b.id;
        focus.paraId = ids[3];
        focus.num = QStringLiteral("4");
        focus.focusLabel = QStringLiteral("Gem");
        focus.anchorKey = QStringLiteral("gem:7");
        focus.findText = QStringLiteral("Walk in the path of justice");
        srcFocus().set(focus);
        jump = ids[3];
        return b;
    }
    // Builds the reader itself instead of calling open(), because the theme has to be applied
    // before the first showing. A failed assertion leaves just this function, so the test goes on
    // to the next picture.
    void shoot(const QString& name, ThemeKind kind, const QString& bg, bool ruby, QSize size) {
        ViewerPrefs::i().set({.bg2 = bg});
        // The first call fills the database and later calls reuse that book. This must come before
        // the jump is read below, since filling sets it.
        const Book b = book ? *book : *(book = fill());
        srcFocus().set(srcFocus().value()); // keep
        MobileReaderInputs in = inputs(b);
        in.ruby = ruby;
        in.jumpParaId = jump;
        reader = std::make_unique<MobileReader>(std::move(in));
        applyTheme(reader.get(), buildTheme(kind));
        reader->resize(size);
        reader->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(reader.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader->isLoaded() && !reader->jumpPending(); }, 15000));
        // A picture taken during a running animation would differ from run to run.
        ASSERT_TRUE(test::waitAnimationsSettled(reader.get()));
        QImage img = reader->grab().toImage();
        // The eink picture is turned to grey after grabbing, to show the page without colour.
        if (kind == ThemeKind::Eink) applyGreyscale(img);
        ASSERT_TRUE(img.save(QDir(screenshotFolder()).filePath(name)));
        reader.reset();
    }
    std::optional<Book> book;
    qint64 jump = 0;
};

TEST_F(ReaderShots, FourThemesStackedAndSideBySide) {
    // The sources are shared by all readers, so they start from a clean state and are reset again
    // at the end; otherwise this glossary would reach other tests.
    TranslitRubyDict::reset();
    TranslitRubyDict::setLanguageSource([] { return QStringLiteral("ko"); });
    // The glossary pairs a name in the second paragraph with its Korean form, so the pictures with
    // ruby switched on have a word to annotate.
    TranslitRubyDict::setGlossarySource([] {
        return QList<TranslitGlossary>{{QStringLiteral("translit names"), QStringLiteral("ko"),
                                        QStringLiteral("Koral=코랄라")}};
    });
    struct Theme {
        const char* name;
        ThemeKind kind;
        const char* bg;
    };
    for (const Theme t : {Theme{"light", ThemeKind::Light, "default"}, Theme{"dark", ThemeKind::Dark, "dark"},
                          Theme{"sepia", ThemeKind::Sepia, "sepia"}, Theme{"eink", ThemeKind::Eink, "white"}}) {
        const QString n = QString::fromLatin1(t.name);
        // Each theme gives two pictures, eight in all. At 480 by 860 the texts are stacked; 1100
        // by 720 has a shortest side of 720, enough to put them side by side.
        shoot(QStringLiteral("reader_stacked_%1.png").arg(n), t.kind, QString::fromLatin1(t.bg), false,
              QSize(480, 860));
        shoot(QStringLiteral("reader_side_by_side_ruby_%1.png").arg(n), t.kind, QString::fromLatin1(t.bg), true,
              QSize(1100, 720));
    }
    TranslitRubyDict::reset();
}

} // namespace
} // namespace zelvora::test
