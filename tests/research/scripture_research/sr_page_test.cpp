/*
 * Drives ScriptureResearchPage in a real window against throwaway databases and checks what it
 * shows, remembers and saves. A test typically fills the library and the research file with the
 * fixture's helpers, sets preferences and the remembered place, and then opens the page, since the
 * page starts from what it finds at that moment. Loading, row making and repainting run in the
 * event loop, so results are awaited with signal spies or QTRY macros rather than read straight
 * after an action. Preferences, locale, remembered place and the ruby dictionary belong to the
 * process, not to the page, so what a test leaves there can reach the next one.
 */
#include "sr_fixture.h"

#include "platform/preferences.h"
#include "services/analysis/revision_overlay.h"
#include "services/research/grid/sr_user_store.h"
#include "services/research/cards/sr_card_engine.h"
#include "services/research/tree/sr_added_book.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/qtry.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/research/bt_picker.h"
#include "ui/research/scripture/scripture_research_page.h"
#include "ui/research/scripture/sr_grid.h"
#include "ui/research/scripture/sr_toc.h"
#include "ui/research/tree/bt_phone_book_button.h"
#include "ui/reader/ruby_text_view.h"
#include "ui/selection/global_selection_menu.h"
#include "services/glossary/translit_ruby_dict.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <map>

using namespace zelvora;
using namespace zelvora::test::sr;

namespace {

// Upper limit in milliseconds for the waits. A QTRY macro or a spy's wait returns as soon as its
// condition holds, so the generous value costs time only when something fails.
constexpr int kWait = 20000;

// Adds a window, the page inside it and a numbered test book to the database fixture. The book is
// made of two halves that must agree on their card count: bigResearch writes the research cards,
// libraryBig the library paragraphs they link to.
class SrPage : public ScriptureFixture {
  protected:
    // The expected texts below are English, so the locale is set for each test and a test that
    // needs Korean switches by itself. The remembered place outlives the page; without the reset,
    // the book one test opened would be the starting book of the next.
    void SetUp() override {
        ScriptureFixture::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        srRememberedPlace() = {};
    }
    // The window goes first because it owns the page, and the page still works on the databases
    // that the base class then takes down.
    void TearDown() override {
        window.reset();
        ScriptureFixture::TearDown();
    }

    // A research book "bkBig" of `n` cards over `chapters` chapters, cards listed in reverse.
    QString bigResearch(int n, int chapters, const QString& more = {}) {
        // The recursion yields i from 0 to n - 1, giving card u<i> the number i + 1. The chapter
        // comes from whole-number division: with n = 40 and 4 chapters, i = 9 gives 36 / 40 + 1 =
        // ch_1 and i = 10 gives 40 / 40 + 1 = ch_2. Inserting in falling order makes a page that
        // trusts the stored order instead of pos show the cards backwards. The extra SQL is
        // appended after the arg calls, so percent signs in it are left alone.
        const QString sql = QStringLiteral(
                                "INSERT INTO sr_book VALUES ('bkBig', 'big', 'Big Book', '큰 책');\n"
                                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1)\n"
                                "INSERT INTO sr_cell (para_uid, book_uid, ch, num, pos, keywords_en, themes_en) "
                                "SELECT 'u' || i, 'bkBig', 'ch_' || (i * %2 / %3 + 1), CAST(i + 1 AS TEXT), i, "
                                "'[\"light\",\"day\"]', '[\"origin\"]' FROM n ORDER BY i DESC;\n")
                                .arg(n - 1)
                                .arg(chapters)
                                .arg(n) +
                            more;
        return researchFile(QStringLiteral("scripture_v4.sql"), sql);
    }
    // The library's copy: chapters in their order with titles, one paragraph per card.
    void libraryBig(int n, int chapters) {
        // The uid mapping is what ties the library's numeric book id to the research book bkBig;
        // the two databases share no other key for the book here.
        big = addBook(QStringLiteral("big"), QStringLiteral("Big Book"), QStringLiteral("큰 책"));
        mapUid(QStringLiteral("book"), big, QStringLiteral("bkBig"));
        // A second mapped book, so that tests have another one to switch to. bigResearch inserts
        // no cards for it.
        const qint64 gen = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
        mapUid(QStringLiteral("book"), gen, QStringLiteral("bkGen"));
        // The English titles carry a space at both ends on purpose: the chapter label is expected
        // without them.
        for (int c = 1; c <= chapters; ++c)
            db->sql().insert(QStringLiteral("INSERT INTO chapters (book_id, code, order_index, title_en, title_ko) VALUES "
                                            "(?, ?, ?, ?, ?)"),
                             {big, QStringLiteral("ch_%1").arg(c), c, QStringLiteral(" Chapter %1 ").arg(c),
                              QStringLiteral("제%1장").arg(c)});
        // Paragraph i gets the number i + 1 and position i, the same pair that bigResearch gives
        // card u<i>. No uid is mapped for the paragraphs, so book, number and position are what a
        // card and its paragraph have in common. The chapter is passed as null.
        for (int i = 0; i < n; ++i)
            addPara(big, QVariant(), QString::number(i + 1), QStringLiteral("Paragraph %1 of light").arg(i + 1),
                    QStringLiteral("하나님의 문단 %1 빛").arg(i + 1), i);
    }

    // Builds the window and the page through the fixture and keeps both in the members. Data,
    // preferences and the remembered place have to be in place before this call. The callback
    // captures the fixture, which is sound because TearDown destroys the window while the fixture
    // still lives.
    ScriptureResearchPage* open(int w = 1400, int h = 800) {
        return page = openResearchPage(window, {w, h}, [this] { closed = true; }, kWait);
    }
    // A book of 30 cards in two chapters on the grid, unfitted, once the rows stand still.
    ParagraphListView* openSettledGrid() {
        libraryBig(30, 2);
        attach(bigResearch(30, 2));
        // Has to precede open(): the page takes the setting over at its start. Unfitted columns
        // keep their own widths, so tests can reckon with pixel sums.
        Preferences::instance().setBool(QStringLiteral("sr_fit_win"), false);
        open();
        // The overlay's reload at the start redraws the rows when it ends.
        [] { QTRY_VERIFY_WITH_TIMEOUT(!RevisionOverlay::instance().loading(), kWait); }();
        // Works off the redraw that the end of the reload has posted. A test that took row
        // pointers before it would hold widgets about to be replaced.
        QCoreApplication::processEvents();
        return page->list();
    }
    // Saves a picture for looking at; no check depends on it. Events are processed first so that
    // pending layouts and paints are in it.
    void shot(const QString& name) {
        QApplication::processEvents();
        window->grab().save(test::screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // The page's states as the tests below meet them: 0 is the progress view before the first
    // list, 1 the message about the missing database, 2 the grid with cards.
    int bodyIndex() const { return page->findChild<QStackedWidget*>()->currentIndex(); }
    QStringList uids() const {
        QStringList out;
        for (const SrCell& c : page->_cells) out << c.paraUid;
        return out;
    }

    // Owns the page through its layout. Resetting it destroys the page as well, so the page
    // pointer must not be used again until it is assigned anew.
    std::unique_ptr<QWidget> window;
    // Borrowed from the window, not owned.
    ScriptureResearchPage* page = nullptr;
    bool closed = false;
    // Library id of the big book, 0 until libraryBig has run.
    qint64 big = 0;
};

} // namespace

// No research file is attached here. The page is built by hand instead of through open() because
// the progress state before the first list has to be seen too.
TEST_F(SrPage, WaitsThenShowsTheMissingDatabaseMessage) {
    quickBookLooks();
    window = std::make_unique<QWidget>();
    auto* col = new QVBoxLayout(window.get());
    page = new ScriptureResearchPage({});
    col->addWidget(page);
    window->resize(1000, 700);
    window->show();
    // Checked before any event loop turn has run, so the page's start cannot have ended yet.
    EXPECT_EQ(bodyIndex(), 0) << "progress before the first list";
    EXPECT_FALSE(page->findChild<QLabel*>(QStringLiteral("srMissing"))->isVisible());
    // The spy stands before the loop first runs, so the end of the start cannot slip past it.
    QSignalSpy ended(page, &ScriptureResearchPage::initEnded);
    ASSERT_TRUE(ended.wait(kWait));
    // Being ready means that the start has ended, not that it found books: the list is empty and
    // the message is up.
    EXPECT_TRUE(page->_ready);
    EXPECT_EQ(bodyIndex(), 1);
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("srMissing"))->isVisible());
    EXPECT_TRUE(page->_books.isEmpty());
    shot(QStringLiteral("sr_missing_db"));
}

// Covers the way from the reversed rows in the research file to the ordered grid: sorting, chapter
// titles from the library, headings, linking and the number of rows actually built.
TEST_F(SrPage, CardsComeInLibraryChapterOrderUnderChapterHeadings) {
    libraryBig(40, 4);
    attach(bigResearch(40, 4));
    // Names the book the page is to start with, which saves a selection and a second load.
    srRememberedPlace().bookUid = QStringLiteral("bkBig");
    open();
    ASSERT_EQ(page->_book->bookUid, QStringLiteral("bkBig"));
    EXPECT_EQ(bodyIndex(), 2);
    ASSERT_EQ(page->_cells.size(), 40);
    // The cards were inserted from u39 down to u0, so this order can only come from sorting.
    EXPECT_EQ(page->_cells.first().paraUid, QStringLiteral("u0"));
    EXPECT_EQ(page->_cells.last().paraUid, QStringLiteral("u39"));
    EXPECT_EQ(page->_chLabel(QStringLiteral("ch_2")), QStringLiteral("Chapter 2")) << "trimmed English title";
    // A code the library does not know is shown as it is instead of leaving the label empty.
    EXPECT_EQ(page->_chLabel(QStringLiteral("nope")), QStringLiteral("nope"));
    const auto items = page->_shownItems();
    // 40 cards and 4 headings make 44 items. With ten cards a chapter, the heading of ch_1 is item
    // 0, its cards are items 1 to 10, and the heading of ch_2 is item 11.
    ASSERT_EQ(items.size(), 44);
    EXPECT_TRUE(items[0].heading);
    EXPECT_TRUE(items[11].heading);
    EXPECT_EQ(items[11].ch, QStringLiteral("ch_2"));
    EXPECT_FALSE(page->_noLocal);
    EXPECT_FALSE(page->findChild<QLabel*>(QStringLiteral("srNoLocal"))->isVisible());
    // The compared start is 22 characters long and ends at the second dot; what the status line
    // says after it is left open.
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("srStatus"))->text().left(22), QStringLiteral("40 cells · 40 linked ·"));
    EXPECT_LT(page->list()->liveCellCount(), 30) << "only the rows in view are built";
    // The Korean title comes first with the English one in brackets, although the interface is
    // English.
    EXPECT_EQ(page->_srBookTitle(), QStringLiteral("큰 책 (Big Book)"));
    // Every row in view shows its number, however short its other cells. Rows made ahead of the
    // view are not shown yet and have no height.
    const auto shownNumbers = [&] {
        QList<QLabel*> out;
        for (auto* l : page->findChildren<QLabel*>(QStringLiteral("srNum")))
            if (l->isVisible()) out << l;
        return out;
    };
    // Without this wait the loop after it could pass over an empty list and prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!shownNumbers().isEmpty(), kWait);
    for (auto* l : shownNumbers()) EXPECT_GT(l->height(), 8) << l->text().toStdString();
    shot(QStringLiteral("sr_grid"));
}

// The cards belong to a book uid that has no mapping in the library. They must still be listed,
// with the strip visible and no card counted as linked. The second card has NULL keywords, so that
// a missing list is loaded as well.
TEST_F(SrPage, ABookOutsideTheLibraryShowsTheStripAndNoLinkedCards) {
    attach(researchFile(QStringLiteral("scripture_v4.sql"),
                        QStringLiteral("INSERT INTO sr_cell (para_uid, book_uid, ch, num, pos, keywords_en) VALUES "
                                       "('n1', 'bkNone', 'a', '1', 1, '[\"far\"]'), ('n2', 'bkNone', 'a', '2', 2, NULL);")));
    srRememberedPlace().bookUid = QStringLiteral("bkNone");
    open();
    ASSERT_TRUE(page->_book);
    ASSERT_EQ(page->_book->bookUid, QStringLiteral("bkNone"));
    EXPECT_TRUE(page->_noLocal);
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("srNoLocal"))->isVisible());
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("srStatus"))->text().contains(QStringLiteral("· 0 linked ·")));
    // The rows are built after the page has opened; the wait also keeps the loop below from
    // running over nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!page->findChildren<QLabel*>(QStringLiteral("srNum")).isEmpty(), kWait);
    const auto nums = page->findChildren<QLabel*>(QStringLiteral("srNum"));
    for (QLabel* l : nums) EXPECT_FALSE(l->property("srLocal").toBool()) << "grey, not a link";
    shot(QStringLiteral("sr_no_library"));
}

// Pins the edge itself: 699 is still the phone layout, 700 no longer is. The widths alternate
// between the two sides, so each step after the first has to cross the switch and a layout that
// merely stays put is noticed.
TEST_F(SrPage, TheLayoutSwitchesAt700) {
    libraryBig(10, 2);
    attach(bigResearch(10, 2));
    open(900, 700);
    struct Case {
        int width;
        bool phone;
    };
    for (const Case& c : {Case{699, true}, Case{700, false}, Case{660, true}, Case{1200, false}}) {
        window->resize(c.width, 700);
        // The layout may hold the page at another width for a moment after the resize, and the
        // mode follows the page's width, not the window's.
        QTRY_VERIFY_WITH_TIMEOUT(page->width() == c.width, kWait);
        EXPECT_EQ(page->_phone, c.phone) << c.width;
        // Asks whether a visible button exists, not whether a button exists: one from an earlier
        // layout may still hang in the slot, hidden, until it is deleted.
        auto phoneButtonShown = [&] {
            const auto buttons = page->bookTreeSlot()->findChildren<BtPhoneBookButton*>();
            return std::any_of(buttons.begin(), buttons.end(), [](auto* b) { return b->isVisible(); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(phoneButtonShown() == c.phone, kWait);
        EXPECT_EQ(page->toc()->isVisible(), !c.phone) << c.width;
    }
}

// Uses the default setting, in which the columns are fitted to the window. Fitting may narrow a
// column only down to a limit, and what then does not fit has to be reachable by scrolling.
TEST_F(SrPage, AtFourteenHundredTheColumnsKeepAReadableWidthAndTheGridScrollsSideways) {
    libraryBig(10, 2);
    attach(bigResearch(10, 2));
    open(1400, 900);
    [] { QTRY_VERIFY_WITH_TIMEOUT(!RevisionOverlay::instance().loading(), kWait); }();
    QCoreApplication::processEvents();
    ParagraphListView* list = page->list();
    ASSERT_GE(list->firstVisibleRow(), 0);
    // The first visible row is normally a chapter heading, which has no column cells, so the
    // search moves on to the first card row.
    int row = list->firstVisibleRow();
    while (row <= list->lastVisibleRow() && page->_shownItems().at(row).heading) ++row;
    QWidget* cell = list->cellWidget(row);
    ASSERT_TRUE(cell);
    int shown = 0;
    for (int col : page->_cols.order) {
        if (!page->_cols.vis[col]) continue;
        ++shown;
        auto* box = cell->findChild<QWidget*>(QStringLiteral("srCell%1").arg(col));
        ASSERT_TRUE(box) << col;
        // The least width allowed is the larger of two values: a share of the column's default
        // width, and the floor. For a column whose default is below the floor, the default takes
        // the floor's place, so a narrow column is not asked to be wider than it was designed.
        // Widget widths are whole pixels, hence the cut to int.
        const double own = kSrColDefaultW[size_t(col)];
        EXPECT_GE(box->width(), int(std::max(own * kSrColFitLeast, std::min(own, kSrColFitFloor)))) << "column " << col;
    }
    // Keeps the loop from passing because hardly a column was shown.
    EXPECT_GE(shown, 13);
    QScrollBar* bar = page->findChild<QScrollArea*>(QStringLiteral("srGrid"))->horizontalScrollBar();
    EXPECT_GT(bar->maximum(), 0) << "the columns that do not fit are reached sideways";
    shot(QStringLiteral("sr_grid_1400x900"));
}

// Three things compete here: the first start, which finds no file and retries, the second start
// set off by attaching, and a selection by hand. Whichever finishes last, the chosen book must
// stay.
TEST_F(SrPage, TheLastSelectionWinsOverAStartStillRetrying) {
    libraryBig(10, 2);
    window = std::make_unique<QWidget>();
    auto* col = new QVBoxLayout(window.get());
    page = new ScriptureResearchPage({});
    col->addWidget(page);
    window->resize(1000, 700);
    window->show();
    QSignalSpy ended(page, &ScriptureResearchPage::initEnded);
    // The start finds no book and retries; attaching makes the hub start a second run.
    attach(bigResearch(10, 2));
    QTRY_VERIFY_WITH_TIMEOUT(!page->_books.isEmpty(), kWait);
    // Called as soon as a book list exists, while a start may still be on its way to its own
    // choice of book.
    page->_selectBook(QStringLiteral("bkGen"));
    // Both starts must report their end, including the one that was overtaken; otherwise a late
    // one could still change the book after the checks.
    QTRY_VERIFY_WITH_TIMEOUT(ended.size() >= 2, kWait);
    bool dropped = false;
    // The signal's first argument is true for a run that was dropped. The order in which the two
    // runs end is not fixed, so one true among them is enough.
    for (const auto& e : ended) dropped = dropped || e.first().toBool();
    EXPECT_TRUE(dropped) << "the retrying start was overtaken and stopped";
    QTRY_VERIFY_WITH_TIMEOUT(!page->_loading, kWait);
    QApplication::processEvents();
    EXPECT_EQ(page->_book->bookUid, QStringLiteral("bkGen"));
    // An empty list would let the loop below pass unseen.
    ASSERT_FALSE(page->_cells.isEmpty());
    for (const SrCell& c : page->_cells) EXPECT_EQ(c.bookUid, QStringLiteral("bkGen"));
}

// Both choices are made without returning to the event loop, so the second arrives before the
// first load can deliver its cards.
TEST_F(SrPage, OnlyTheLastOfQuickBookChoicesLoads) {
    libraryBig(10, 2);
    attach(bigResearch(10, 2));
    open();
    // Placed after open(), so the load of the starting book is not counted.
    QSignalSpy loaded(page, &ScriptureResearchPage::cellsLoaded);
    page->_selectBook(QStringLiteral("bkBig"));
    page->_selectBook(QStringLiteral("bkGen"));
    ASSERT_TRUE(loaded.wait(kWait));
    // Gives a load that was not dropped the chance to deliver, which would raise the count to 2.
    QApplication::processEvents();
    EXPECT_EQ(loaded.size(), 1) << "the earlier load is dropped";
    EXPECT_EQ(page->_book->bookUid, QStringLiteral("bkGen"));
    for (const SrCell& c : page->_cells) EXPECT_EQ(c.bookUid, QStringLiteral("bkGen"));
    EXPECT_EQ(srRememberedPlace().bookUid, QStringLiteral("bkGen"));
}

// Goes the whole way a reader takes: press the button, pick a row, get the other book's cards and
// a button with the new title.
TEST_F(SrPage, TheTitleBarsBookButtonPicksAnotherBook) {
    libraryBig(10, 2);
    attach(bigResearch(10, 2));
    srRememberedPlace().bookUid = QStringLiteral("bkBig");
    open();
    // A load that ends later would rebuild the title bar under the button about to be pressed.
    QTRY_VERIFY_WITH_TIMEOUT(!page->_loading, kWait);
    // A rebuilt slot leaves its old button hidden until it is deleted.
    const auto shownButton = [&]() -> BookTreeButton* {
        for (auto* b : page->findChildren<BookTreeButton*>(QStringLiteral("srBookTitle")))
            if (b->isVisible()) return b;
        return nullptr;
    };
    BookTreeButton* button = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((button = shownButton()), kWait);
    EXPECT_EQ(button->text(), page->_bookTitle(*page->_book));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // The picker belongs to the window and may delete itself after the choice, so it is held by a
    // pointer that turns null then.
    QPointer<BtPicker> picker;
    QTRY_VERIFY_WITH_TIMEOUT((picker = window->findChild<BtPicker*>()), kWait);
    const auto& rows = picker->rows();
    const auto it = std::find_if(rows.cbegin(), rows.cend(), [](const BtTreeRow& r) { return r.id == QStringLiteral("bkGen"); });
    ASSERT_NE(it, rows.cend());
    // tapRow takes a position in the list, so the found entry is turned into its distance from the
    // start.
    picker->tapRow(int(it - rows.cbegin()));
    // The three conditions are awaited together: the book alone can already be the new one while
    // its cards are still loading.
    QTRY_VERIFY_WITH_TIMEOUT(page->_book && page->_book->bookUid == QStringLiteral("bkGen") && !page->_loading, kWait);
    for (const SrCell& c : page->_cells) EXPECT_EQ(c.bookUid, QStringLiteral("bkGen"));
    // The slot is built afresh for the new book.
    QTRY_VERIFY_WITH_TIMEOUT((button = shownButton()) && button->text() == page->_bookTitle(*page->_book), kWait);
}

// Another part of the program announces an added book through srAddedBook(); the open page takes
// it from there, selects the book and, if asked, starts a batch for its cards.
TEST_F(SrPage, AnAddedBookIsSelectedAndItsCardsGoToOneBatchWhenAsked) {
    libraryBig(10, 2);
    attach(bigResearch(10, 2));
    srRememberedPlace().bookUid = QStringLiteral("bkBig");
    const auto addLibraryBook = [&](const QString& code) {
        // Makes a library book with one chapter and three paragraphs and then registers it as a
        // research book. The uid that comes back is what the page is told.
        const qint64 id = addBook(code, QStringLiteral("Added ") + code, QStringLiteral("더한 책 ") + code);
        const qint64 ch = addChapter(id, QStringLiteral("c1"));
        for (int i = 1; i <= 3; ++i) addPara(id, ch, QString::number(i), QStringLiteral("text %1").arg(i), QString(), i);
        return SrUserStore::addBook(*db, id);
    };
    open();
    QTRY_VERIFY_WITH_TIMEOUT(!page->_loading, kWait);
    struct Case {
        const char* code;
        bool analyse;
    };
    // The plain case has to run first. The notice of the analysed case may still be up afterwards,
    // and askedForBatch would then find it and take it for a new one.
    for (const Case c : {Case{"plain", false}, Case{"analysed", true}}) {
        SCOPED_TRACE(c.code);
        const QString uid = addLibraryBook(QString::fromLatin1(c.code));
        srAddedBook().set(SrAdded{uid, c.analyse});
        // Read directly after set, with no event loop turn between: the page takes the value out
        // within the call. A value left behind would be handled again by the next page that opens.
        EXPECT_FALSE(srAddedBook().value()) << "the screen takes the value";
        QTRY_VERIFY_WITH_TIMEOUT(page->_book && page->_book->bookUid == uid && !page->_loading, kWait);
        // One card for each of the three library paragraphs.
        EXPECT_EQ(page->_cells.size(), 3);
        // With no card engine set up, the batch that starts says why it cannot run: the batch
        // machinery itself is tested on its own.
        const QString why = srEngineWhy(srCardEngine().first);
        const auto askedForBatch = [&] {
            // A batch is recognised by its refusal: the notice must carry exactly the reason the
            // engine gives, so other notices do not count.
            for (auto* bar : window->findChildren<TimedSnackBar*>())
                if (bar->message() == why) return true;
            return false;
        };
        if (c.analyse) {
            QTRY_VERIFY_WITH_TIMEOUT(askedForBatch(), kWait);
        } else {
            // Nothing can be awaited for something that must not happen, so the pending events are
            // worked off before looking.
            QApplication::processEvents();
            EXPECT_FALSE(askedForBatch()) << "no batch was asked for";
        }
    }
    // A uid that is no research book is taken and changes nothing.
    const QString before = page->_book->bookUid;
    // The value asks for a batch too, so the check that no build is pending shows that the refusal
    // covers both the selection and the batch.
    srAddedBook().set(SrAdded{QStringLiteral("no-such-book"), true});
    QApplication::processEvents();
    EXPECT_EQ(page->_book->bookUid, before);
    EXPECT_FALSE(page->_buildUid);
}

// Book, chapter filter and scroll offset must outlive the page: the first page is destroyed in the
// middle of the test and a second one has to return to the same place.
TEST_F(SrPage, TheRememberedPlaceComesBackAfterReopening) {
    libraryBig(300, 3);
    attach(bigResearch(300, 3));
    open();
    page->_selectBook(QStringLiteral("bkBig"));
    QTRY_VERIFY_WITH_TIMEOUT(!page->_loading && page->_book->bookUid == QStringLiteral("bkBig"), kWait);
    // Row 0 of the contents stands for all chapters, so row 2 is the second chapter.
    page->toc()->list()->setCurrentRow(2);
    EXPECT_EQ(page->_chFilter, QStringLiteral("ch_2"));
    // The filter has just exchanged the rows; an offset set before they have a height would be cut
    // to 0.
    QTRY_VERIFY_WITH_TIMEOUT(page->list()->maxScrollOffset() > 0, kWait);
    page->list()->setScrollOffset(600);
    // The offset is read back instead of taking 600 for granted, since the list limits it to what
    // it can scroll.
    const int offset = page->list()->scrollOffset();
    ASSERT_GT(offset, 0);
    window.reset();
    EXPECT_EQ(srRememberedPlace().bookUid, QStringLiteral("bkBig"));
    EXPECT_EQ(srRememberedPlace().ch, QStringLiteral("ch_2"));

    window = std::make_unique<QWidget>();
    auto* col = new QVBoxLayout(window.get());
    // Without margins the page fills the 1400 by 800 window that open() used. Another width would
    // wrap the texts differently, change the row heights and make the offset incomparable.
    col->setContentsMargins(0, 0, 0, 0);
    page = new ScriptureResearchPage({});
    // The page is built by hand so that this spy exists before the event loop runs; the return to
    // the old place is part of the start.
    QSignalSpy back(page, &ScriptureResearchPage::backToEnded);
    col->addWidget(page);
    window->resize(1400, 800);
    window->show();
    ASSERT_TRUE(back.wait(kWait));
    EXPECT_EQ(page->_book->bookUid, QStringLiteral("bkBig"));
    EXPECT_EQ(page->_chFilter, QStringLiteral("ch_2"));
    EXPECT_EQ(page->list()->scrollOffset(), offset);
    EXPECT_FALSE(page->_jumpDone);
}

// Goes through the real mouse and drag events of the header: resizing with its saving, the double
// click back to the default, moving a column, and refusing a drop that is no column.
TEST_F(SrPage, HandlesResizeAndResetAndHeadersMove) {
    libraryBig(10, 2);
    attach(bigResearch(10, 2));
    // When fitted, the shown width is no longer the stored one, and a drag of 30 pixels could not
    // be compared with a sum.
    Preferences::instance().setBool(QStringLiteral("sr_fit_win"), false);
    open();
    ASSERT_FALSE(page->_cols.fitWin);
    QWidget* handle = page->header()->handleOf(1);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->cursor().shape(), Qt::SplitHCursor);
    // In the handle's own coordinates; the later points are offsets from it.
    const QPoint c = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, c);
    // The move is built by hand so that it carries the held left button and a global position 30
    // pixels further right, as a real drag does.
    QMouseEvent move(QEvent::MouseMove, QPointF(c + QPoint(30, 0)), handle->mapToGlobal(QPointF(c + QPoint(30, 0))),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    // 520 + 30 = 550, already in force during the drag, before the button is released.
    EXPECT_EQ(page->_cols.w[1], 550);
    // The handle is asked for again instead of reusing the pointer, so the test does not depend on
    // the header keeping its widgets through a resize.
    QTest::mouseRelease(page->header()->handleOf(1), Qt::LeftButton, {}, c + QPoint(30, 0));
    EXPECT_EQ(srParseWidths(*Preferences::instance().getString(QStringLiteral("sr_col_w_v1")))->at(1), 550)
        << "saved at the end of the drag";
    // The double click drops the dragged width and brings back the column's default of 520.
    QTest::mouseDClick(page->header()->handleOf(1), Qt::LeftButton, {}, c);
    EXPECT_EQ(page->_cols.w[1], 520);

    // A header dropped on another lands in front of it.
    QWidget* target = page->header()->labelOf(7);
    ASSERT_TRUE(target);
    QMimeData mime;
    // The payload is the number of the dragged column as text, under the format the header looks
    // for.
    mime.setData(QLatin1String(kSrColumnMime), "3");
    QDragEnterEvent enter(target->rect().center(), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    EXPECT_EQ(page->header()->hoverCol(), 7);
    // Column 7 can lie outside the visible part of the grid; it is scrolled in for the picture
    // with the drop mark.
    page->gridScroll()->ensureWidgetVisible(target);
    shot(QStringLiteral("sr_header_drag"));
    QDropEvent drop(target->rect().center(), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    // Checks the neighbourhood and not a fixed index: column 3 must stand directly before 7,
    // wherever the pair ends up in the order.
    const qsizetype at3 = page->_cols.order.indexOf(3);
    EXPECT_EQ(page->_cols.order.at(at3 + 1), 7);
    EXPECT_EQ(srParseOrder(*Preferences::instance().getString(QStringLiteral("sr_col_order_v1"))), page->_cols.order);
    // A foreign drop is refused.
    QMimeData other;
    // The same text "3", but as plain text without the column format. What decides is the format,
    // not whether the content looks like a number.
    other.setText(QStringLiteral("3"));
    QDragEnterEvent foreign(target->rect().center(), Qt::MoveAction, &other, Qt::LeftButton, {});
    QApplication::sendEvent(page->header()->labelOf(7), &foreign);
    EXPECT_FALSE(foreign.isAccepted());
}

namespace {

// A header label as it was painted with drawText, for the pictures of the band's labels.
class DrawnHeadLabel : public QWidget {
  public:
    // Serves as the reference the header's labels are compared with, so its numbers must match the
    // look expected of them.
    DrawnHeadLabel(int col, bool hover) : _col(col), _hover(hover) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QColor::fromRgba(0xFF9DBFB8));
        // The grip takes a strip 14 pixels wide from x = 4; the name begins at x = 20, clear of
        // it.
        p.drawText(QRect(4, 0, 14, height()), Qt::AlignVCenter, QStringLiteral("⠿"));
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor::fromRgba(0xFF00695C));
        // 20 pixels on the left and 2 on the right stay free, so a label 120 wide leaves 98 for
        // the name. The test below uses the same 22 to tell whether a name had to be shortened.
        const QRect r(20, 0, width() - 22, height());
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(srColName(_col), Qt::ElideRight, r.width()));
        // The drop mark is painted last, 3 pixels wide at the left edge and 4 pixels short of the
        // top and bottom.
        if (_hover) p.fillRect(QRect(0, 4, 3, height() - 8), QColor::fromRgba(0xFF00695C));
    }

  private:
    int _col;
    bool _hover;
};

} // namespace

// The band's labels keep their shortened names and laid-out lines between paints; through an
// edge drag that shortens a name, and with the drop mark, they look as drawn anew each time.
TEST_F(SrPage, HeaderLabelsLookAsDrawnAnewThroughAnEdgeDrag) {
    libraryBig(10, 2);
    attach(bigResearch(10, 2));
    Preferences::instance().setBool(QStringLiteral("sr_fit_win"), false);
    open();
    ASSERT_FALSE(page->_cols.fitWin);
    // The shown column of the longest name, which a narrow column shortens.
    QFont bold = page->header()->font();
    // The names are painted bold, so they must be measured bold; the plain font would give smaller
    // widths.
    bold.setBold(true);
    int col = -1;
    // Goes through the shown columns that have a label and keeps the one with the widest name, as
    // it is the first to be shortened when its column narrows.
    for (int c = 0; c < kSrCols; ++c)
        if (page->_cols.vis[c] && page->header()->labelOf(c) &&
            (col < 0 || QFontMetrics(bold).horizontalAdvance(srColName(c)) > QFontMetrics(bold).horizontalAdvance(srColName(col))))
            col = c;
    ASSERT_GE(col, 0);
    int steps = 0;
    int shortened = 0;
    // The steps add up, each starting from the width the last one left. 0 checks the label before
    // any drag, the steps of 3 catch a kept name that should just have changed, and the large ones
    // go far into shortening and out again.
    for (const double dx : {0.0, -40.0, -3.0, -3.0, -400.0, -60.0, -3.0, 3.0, 300.0}) {
        if (dx != 0) page->_resizeCol(col, dx, false);
        for (const bool hover : {false, true}) {
            SCOPED_TRACE(QStringLiteral("width %1%2").arg(page->_cols.w[col]).arg(hover ? ", marked" : "").toStdString());
            // The mark is set and removed at the same width, so a label that keeps its laid-out
            // text must still repaint for the mark alone.
            page->header()->setHover(hover ? col : -1);
            QCoreApplication::processEvents();
            // Looked up after the events have run, since the resize may have replaced the label.
            QWidget* label = page->header()->labelOf(col);
            ASSERT_TRUE(label);
            // Painted once before the picture, as the screen does.
            label->grab();
            DrawnHeadLabel drawn(col, hover);
            // Font, palette and size are copied from the real label, which leaves the drawing as
            // the one thing that can differ.
            drawn.setFont(label->font());
            drawn.setPalette(label->palette());
            drawn.resize(label->size());
            // Both pictures are brought to one pixel format, so that the comparison is about
            // colours and not about storage.
            const auto look = [](QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); };
            EXPECT_EQ(look(label), look(&drawn));
            if (QFontMetrics(bold).horizontalAdvance(srColName(col)) > label->width() - 22) ++shortened;
            ++steps;
        }
    }
    page->header()->setHover(-1);
    // These two make sure the steps met both kinds of width. If no name had been shortened, or all
    // of them, half of what the test is about would go unchecked.
    EXPECT_GT(shortened, 0) << "no width shortened the name";
    EXPECT_LT(shortened, steps) << "every width shortened the name";
}

namespace {

// A row made ahead, below the view, as it waits: hidden, in the list, named after its card.
QWidget* madeAhead(ScriptureResearchPage* page, int row) {
    // Goes from the row to its item, from there to the card and its uid, which is part of the
    // widget's name. The row must be a card's row, because a heading has no card to look up. The
    // search is limited to direct children of the viewport, where the rows lie.
    const SrCell& cell = page->_cells.at(page->_shownItems().at(row).cell);
    return page->list()->viewport()->findChild<QWidget*>(QStringLiteral("srRow:") + cell.paraUid,
                                                         Qt::FindDirectChildrenOnly);
}

// The first row made ahead below the view, once the idle turns have made one.
int firstMadeBelow(ScriptureResearchPage* page) {
    // Stays -1 if no row appears in time; the callers check for that before using it as a row.
    int found = -1;
    const auto below = [&] {
        // Takes the first prepared row past the last visible one, in the order the factory lists
        // them. The assignment inside the return hands the row out while the comparison makes the
        // wait end.
        for (int row : page->rowFactory()->preparedRows())
            if (row > page->list()->lastVisibleRow()) return (found = row) >= 0;
        return false;
    };
    // The macro leaves by a bare return when it fails, which a function with a result does not
    // allow; inside a lambda it merely ends the lambda, and -1 is returned below.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(below(), kWait); }();
    return found;
}

} // namespace

// A row finished over several idle turns is laid out as one made whole within a frame: each cell
// as tall as its content at its column's width, the row as tall as its tallest cell.
TEST_F(SrPage, ARowMadeAheadInStepsIsLaidOutAsOneMadeAtOnce) {
    ParagraphListView* list = openSettledGrid();
    const int row = firstMadeBelow(page);
    ASSERT_GE(row, 0);
    QPointer<QWidget> made = madeAhead(page, row);
    ASSERT_TRUE(made);
    // Lists a row's column cells by name and rectangle. They are sorted by x because findChildren
    // follows the order of the children, which says nothing about where they stand.
    const auto cells = [](QWidget* r) {
        QList<std::pair<QString, QRect>> out;
        for (QWidget* c : r->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^srCell\\d+$")),
                                                     Qt::FindDirectChildrenOnly))
            out.append({c->objectName(), c->geometry()});
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second.x() < b.second.x(); });
        return out;
    };
    // Size and cells are copied now, since the widget itself is dropped further down.
    const QSize aheadSize = made->size();
    const auto aheadCells = cells(made);
    ASSERT_GE(aheadCells.size(), 2);
    // The tallest cell sets the height of the row; a larger value would leave a gap under all
    // cells, a smaller one would cut a text off.
    EXPECT_EQ(aheadSize.height(), std::max_element(aheadCells.cbegin(), aheadCells.cend(), [](const auto& a, const auto& b) {
                                      return a.second.height() < b.second.height();
                                  })->second.height());

    // The same row made again within the scroll that brings it in.
    page->rowFactory()->dropPrepared();
    list->scrollToRow(row, 0.0);
    // Delivers posted events without a full turn of the event loop, so no idle turn can prepare
    // the row again and stand in for the one made in the scroll.
    QCoreApplication::sendPostedEvents();
    QWidget* now = list->cellWidget(row);
    ASSERT_TRUE(now);
    // Confirms that the comparison is between two widgets and not between one widget and itself.
    EXPECT_NE(now, made.data());
    EXPECT_EQ(now->size(), aheadSize);
    EXPECT_EQ(cells(now), aheadCells);
}

// The rows below the view are made in idle turns, and a scroll shows those very widgets with their
// own card's content: no row is made within the frame, and none shows another card.
TEST_F(SrPage, RowsMadeAheadShowTheirOwnCardWhenTheyScrollIn) {
    // Two promises are checked: a prepared widget is used and not thrown away, and it is put on
    // the row whose card it was made for.
    ParagraphListView* list = openSettledGrid();
    const int row = firstMadeBelow(page);
    ASSERT_GE(row, 0);
    QPointer<QWidget> made = madeAhead(page, row);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isHidden()) << "not shown before it scrolls in";
    list->scrollToRow(row, 0.0);
    QCoreApplication::sendPostedEvents();
    // The guarded pointer would be null by now if the scroll had discarded the prepared row.
    ASSERT_TRUE(made);
    EXPECT_EQ(list->cellWidget(row), made.data()) << "taken as made, not made again";
    EXPECT_TRUE(made->isVisible());
    // Looks at all rows in view, not just the one that was tracked, because a mix-up would give a
    // neighbour the wrong card.
    for (int r = list->firstVisibleRow(); r >= 0 && r <= list->lastVisibleRow(); ++r) {
        if (page->_shownItems().at(r).heading) continue;
        const SrCell& cell = page->_cells.at(page->_shownItems().at(r).cell);
        QWidget* shown = list->cellWidget(r);
        ASSERT_TRUE(shown) << r;
        EXPECT_EQ(shown->objectName(), QStringLiteral("srRow:") + cell.paraUid) << r;
        auto* num = shown->findChild<QLabel*>(QStringLiteral("srNum"));
        ASSERT_TRUE(num) << r;
        // The number is set in markup, so it is looked for with the bracket on both sides: ">12<"
        // does not match card 1 or card 2, while a bare "2" would be found in 12.
        EXPECT_TRUE(num->text().contains(QLatin1Char('>') + cell.num + QLatin1Char('<'))) << num->text().toStdString();
        auto* en = shown->findChild<RubyTextView*>(QStringLiteral("srEn"));
        ASSERT_TRUE(en) << r;
        EXPECT_EQ(en->content().text, cell.en) << r;
    }
    // It answers as a row made in the frame does: a press makes its card the current one.
    const SrCell& cell = page->_cells.at(page->_shownItems().at(row).cell);
    // Near the corner of the row, away from its texts.
    QTest::mousePress(made, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(page->_curCell.value_or(QString()), cell.paraUid);
}

// A change of the cards drops what was made ahead: the row that then scrolls in shows the new data.
TEST_F(SrPage, ARowMadeAheadNeverShowsDataThatChangedSince) {
    // Set before the grid opens, because the changed paragraph is looked for in the card's Korean
    // text.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    ParagraphListView* list = openSettledGrid();
    const int row = firstMadeBelow(page);
    ASSERT_GE(row, 0);
    QPointer<QWidget> made = madeAhead(page, row);
    ASSERT_TRUE(made);
    const SrCell& cell = page->_cells.at(page->_shownItems().at(row).cell);
    // A positive pid means that the card is linked to a library paragraph, which the note below
    // needs as its key.
    ASSERT_GT(cell.pid, 0);
    // Copied, because the reference points into the page's card list and the change may replace
    // that list.
    const QString uid = cell.paraUid;
    ParagraphExtrasService::instance().setUserNote(cell.pid, QStringLiteral("고친 문단"));
    QTRY_VERIFY_WITH_TIMEOUT(page->cellOfUid(uid)->ko == QStringLiteral("고친 문단"), kWait);
    // A widget given to deleteLater is destroyed only when its deferred delete is delivered.
    // Delivering it here makes the null check below reliable.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(made) << "the row made before the change is gone";
    list->scrollToRow(row, 0.0);
    QCoreApplication::sendPostedEvents();
    QWidget* shown = list->cellWidget(row);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->objectName(), QStringLiteral("srRow:") + uid);
    auto* ko = shown->findChild<RubyTextView*>(QStringLiteral("srKo"));
    ASSERT_TRUE(ko);
    EXPECT_EQ(ko->content().text, QStringLiteral("고친 문단"));
}

// A header drop and an edge drag reach the rows made ahead: the row scrolls in with its cells in the
// new order and at the new widths.
TEST_F(SrPage, RowsMadeAheadFollowColumnMovesAndWidths) {
    // The changes come after the row was prepared, so it was laid out for the old columns and has
    // to catch up before it is seen.
    ParagraphListView* list = openSettledGrid();
    const int row = firstMadeBelow(page);
    ASSERT_GE(row, 0);
    QPointer<QWidget> made = madeAhead(page, row);
    ASSERT_TRUE(made);
    const QList<int> order = page->_cols.order;
    page->_moveCol(7, 3);
    page->_resizeCol(1, 90, true);
    // Shows that the move really altered the order; otherwise the positions below would be right
    // without any work.
    ASSERT_NE(order, page->_cols.order);
    list->scrollToRow(row, 0.0);
    QCoreApplication::sendPostedEvents();
    QWidget* shown = list->cellWidget(row);
    ASSERT_TRUE(shown);
    // If the prepared row has been destroyed, the expected name is one that no row bears, so the
    // check fails and its message says why.
    EXPECT_EQ(shown->objectName(), made ? made->objectName() : QStringLiteral("the row made ahead"));
    int x = 0;
    for (int col : page->_cols.order) {
        if (!page->_cols.vis[col]) continue;
        auto* box = shown->findChild<QWidget*>(QStringLiteral("srCell%1").arg(col));
        ASSERT_TRUE(box) << col;
        // The width is cut to whole pixels for each column, and the next cell starts at the sum of
        // these cut widths. Adding the exact widths first would open or overlap a pixel here and
        // there.
        EXPECT_EQ(box->width(), int(page->_cols.wFit[col])) << "column " << col;
        EXPECT_EQ(box->x(), x) << "column " << col;
        x += box->width();
    }
}

// What a drag on an edge, a double click and a header drop leave of the rows in view: the same
// widgets, laid out at the new widths and in the new order.
TEST_F(SrPage, DragsAndMovesLayTheLiveRowsOutAgainWithoutMakingThemAnew) {
    // The counterpart to the prepared rows: here the rows already on show must follow the header
    // and stay the same widgets.
    ParagraphListView* list = openSettledGrid();
    ASSERT_GE(list->firstVisibleRow(), 0);
    // Qt gives a widget under a style sheet a QStyleSheetStyle, so the class of the style tells
    // whether one reaches the rows. Row 0 is the heading, hence the + 1.
    ASSERT_FALSE(list->cellWidget(list->firstVisibleRow() + 1)->style()->inherits("QStyleSheetStyle"))
        << "a style sheet over the grid makes every new row costly";

    auto dragEdge = [&](int col, int dx) {
        // Press, move and release as in a real drag, with the handle fetched again for the release
        // in case the header has replaced it.
        QWidget* handle = page->header()->handleOf(col);
        const QPoint c = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, c);
        QMouseEvent move(QEvent::MouseMove, QPointF(c + QPoint(dx, 0)), handle->mapToGlobal(QPointF(c + QPoint(dx, 0))),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(page->header()->handleOf(col), Qt::LeftButton, {}, c + QPoint(dx, 0));
    };
    auto drop = [&](int dragged, int target) {
        QWidget* label = page->header()->labelOf(target);
        QMimeData mime;
        mime.setData(QLatin1String(kSrColumnMime), QByteArray::number(dragged));
        // The enter event comes before the drop, in the order Qt delivers them; the header marks
        // its target on entering.
        QDragEnterEvent enter(label->rect().center(), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(label, &enter);
        QDropEvent e(label->rect().center(), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(label, &e);
    };
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    // The cases build on one another. Column 1 starts at its default of 520, goes to 640, then to
    // 440 and back to 520, and the two moves work on that width.
    const Case cases[] = {
        {"wider text column", [&] { dragEdge(1, 120); }},
        {"narrower text column", [&] { dragEdge(1, -200); }},
        {"default width again", [&] { QTest::mouseDClick(page->header()->handleOf(1), Qt::LeftButton, {}, {4, 14}); }},
        {"move left", [&] { drop(7, 3); }},
        {"move right", [&] { drop(0, 4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, QPointer<QWidget>> before;
        // Guarded pointers: a row that is destroyed and made again turns null here, even if the
        // new widget has the same name.
        for (int row = list->firstVisibleRow(); row <= list->lastVisibleRow(); ++row) before[row] = list->cellWidget(row);
        const QList<int> order = page->_cols.order;
        const double w1 = page->_cols.wFit[1];
        c.act();
        // A step without effect would leave the rows as they were and pass for the wrong reason.
        ASSERT_TRUE(order != page->_cols.order || w1 != page->_cols.wFit[1]) << "the case changed nothing";
        // Deferred deletes are delivered first, so a replaced row is really gone, and then the
        // posted layout requests, so the rows that stayed have their final geometry.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
        for (const auto& [row, cell] : before) {
            // Taller rows push others out of the view, and a row that has left it need not keep
            // its widget.
            if (row > list->lastVisibleRow()) continue;
            ASSERT_TRUE(cell) << "row " << row << " was made anew";
            EXPECT_EQ(list->cellWidget(row), cell.data());
            if (page->_shownItems().at(row).heading) continue;
            int x = 0;
            for (int col : page->_cols.order) {
                if (!page->_cols.vis[col]) continue;
                auto* box = cell->findChild<QWidget*>(QStringLiteral("srCell%1").arg(col));
                ASSERT_TRUE(box) << col;
                EXPECT_EQ(box->width(), int(page->_cols.wFit[col])) << "column " << col;
                EXPECT_EQ(box->x(), x) << "column " << col;
                x += box->width();
            }
            // The list keeps heights of its own for scrolling. They must match what the widget
            // needs at its present width, or rows would overlap or leave gaps.
            EXPECT_EQ(list->rowRect(row).height(), cell->heightForWidth(cell->width())) << "measured again";
        }
    }

    // Hiding a column cannot be laid out in place: the rows are made again without it.
    const QPointer<QWidget> was = list->cellWidget(list->firstVisibleRow() + 1);
    // Written straight into the layout, which tells nobody. The resize that follows is what makes
    // the page lay its columns out and notice that one is missing.
    page->_cols.vis[4] = false;
    window->resize(window->width() + 20, window->height());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(was);
    QWidget* now = list->cellWidget(list->firstVisibleRow() + 1);
    ASSERT_TRUE(now);
    EXPECT_FALSE(now->findChild<QWidget*>(QStringLiteral("srCell4")));
}

// Through an edge drag the screen shows what the grid draws anew: the cells that only move are
// copied on the screen and the rows paint only the strip a new width uncovers, so a part left out
// of a frame would stay behind. Steps that re-wrap the text change rows' heights.
TEST_F(SrPage, TheScreenShowsTheGridAsDrawnAnewThroughAnEdgeDrag) {
    // Compares two pictures of the same window: the pixels that have reached the screen, and a
    // fresh full drawing by the widgets. Any area that a partial repaint forgot differs between
    // them.
    ParagraphListView* list = openSettledGrid();
    ASSERT_GE(list->firstVisibleRow(), 0);
    QScreen* screen = window->screen();
    // Taken from the screen, so it contains old pixels where nothing was painted over them. The
    // format without alpha keeps transparency from counting as a difference.
    const auto onScreen = [&] { return screen->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32); };
    const auto anew = [&] { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const auto rowHeights = [&] {
        QList<int> out;
        for (int row = list->firstVisibleRow(); row <= list->lastVisibleRow(); ++row) out << list->rowRect(row).height();
        return out;
    };
    auto* area = page->findChild<QScrollArea*>(QStringLiteral("srGrid"));
    ASSERT_TRUE(area);
    // A grid wider than the window, and one in a window wider than all its columns, whose rows
    // run on past their last cell.
    for (const int windowWidth : {1400, 5200}) {
        SCOPED_TRACE(windowWidth);
        window->resize(windowWidth, window->height());
        // The resize has to be fully painted before the drag starts, or its leftovers would be
        // blamed on the first step.
        QTRY_VERIFY_WITH_TIMEOUT(onScreen() == anew(), kWait);
        QWidget* row = list->cellWidget(list->firstVisibleRow() + 1);
        ASSERT_TRUE(row);
        QWidget* last = nullptr;
        // The cell furthest to the right is found by position, not by column number, because
        // columns can be moved.
        for (QWidget* cell : row->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^srCell\\d+$")), Qt::FindDirectChildrenOnly))
            if (!last || cell->x() > last->x()) last = cell;
        ASSERT_TRUE(last);
        // QRect::right() is the last pixel inside the cell, hence the + 1. The two sides are
        // compared as truth values: space after the last cell is required in the wide window and
        // ruled out in the narrow one.
        EXPECT_EQ(row->width() > last->geometry().right() + 1, windowWidth > 1400) << "room after the last cell";
        int heightChanges = 0;
        // Small steps in both directions test the copying of cells that merely move; the steps of
        // 40 and more change where lines break and with that the row heights.
        for (const int dx : {3, -3, 3, 40, -400, -3, 3, 400, -60}) {
            SCOPED_TRACE(QStringLiteral("step %1 to %2").arg(dx).arg(page->_cols.wFit[1]).toStdString());
            const QList<int> heights = rowHeights();
            page->_resizeCol(1, dx, false);
            // Shorter than kWait, as a single step needs a repaint and no load.
            QTRY_VERIFY_WITH_TIMEOUT(onScreen() == anew(), 2000);
            if (rowHeights() != heights) ++heightChanges;
            // The rows' bottom line runs on under every cell and past the last.
            const QImage look = anew();
            const QRect shown(area->viewport()->mapTo(window.get(), QPoint()), area->viewport()->size());
            int seen = 0;
            // Starts with a point 4 pixels past the last cell, where the row itself has to draw
            // the line; the middle of each cell is added below.
            QList<int> xs{last->geometry().right() + 4};
            for (QWidget* cell : row->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^srCell\\d+$")), Qt::FindDirectChildrenOnly))
                xs << cell->geometry().center().x();
            for (const int x : xs) {
                const QPoint at = row->mapTo(window.get(), QPoint(x, row->height() - 1));
                // Skips points scrolled out of the visible part, and the one past the last cell
                // when the row ends there, as it does in the narrow window.
                if (!shown.contains(at) || x >= row->width()) continue;
                EXPECT_EQ(look.pixel(at), 0xFFD5E3E0) << "at " << x;
                ++seen;
            }
            // So many points may be skipped that nothing is compared; at least two must have been
            // looked at.
            EXPECT_GE(seen, 2) << "the dragged cell and one beyond";
            // The header's cells lie on its ground as it paints it past the last of them.
            QWidget* band = page->header();
            QWidget* lastHead = nullptr;
            for (QWidget* cell : band->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^srHead\\d+$")), Qt::FindDirectChildrenOnly))
                if (!lastHead || cell->x() > lastHead->x()) lastHead = cell;
            ASSERT_TRUE(lastHead);
            // A point on the band's bare ground, 4 pixels right of the last header cell. It serves
            // as the reference for the cells' own background.
            const QPoint past = band->mapTo(window.get(), QPoint(lastHead->geometry().right() + 4, 0));
            if (shown.contains(past)) {
                // The dragged column's header cell, reached through its handle, and the last one
                // in the band, which the drag merely shifts.
                for (QWidget* cell : {page->header()->handleOf(1)->parentWidget(), lastHead}) {
                    // Beside the handle, where neither the name nor the grip is drawn.
                    const QPoint at = cell->mapTo(window.get(), QPoint(cell->width() - 8, 0));
                    ASSERT_TRUE(shown.contains(at));
                    // Compared pixel by pixel down the whole height, so lines at the band's edges
                    // have to match as well as its plain ground.
                    for (int y = 0; y < band->height(); ++y)
                        ASSERT_EQ(look.pixel(at + QPoint(0, y)), look.pixel(past + QPoint(0, y))) << cell->objectName().toStdString() << " y " << y;
                }
            } else {
                // The reference point may be out of sight in the narrow window alone; if that
                // happened in the wide one, the comparison would be skipped without notice.
                EXPECT_EQ(windowWidth, 1400) << "the wide window shows the band past its cells";
            }
        }
        // The repaint after a change of height is the harder case, so at least one step has to
        // have caused it.
        EXPECT_GT(heightChanges, 0) << "no step changed a row's height";
        // A taller and a shorter window show more rows and fewer.
        for (const int dy : {160, -240, 80}) {
            SCOPED_TRACE(dy);
            // The three changes add up to 0, so the next window width starts from the same height.
            window->resize(window->width(), window->height() + dy);
            QTRY_VERIFY_WITH_TIMEOUT(onScreen() == anew(), 2000);
        }
    }
}

// A drag over a card's text opens the application's selection menu on the page, with the
// paragraph as its highlight target; the "—" of a card without a library paragraph has none.
TEST_F(SrPage, ASelectionInACardOpensTheSelectionMenu) {
    struct Case {
        const char* name;
        bool linked;
    };
    for (const Case c : {Case{"card of a library paragraph", true}, Case{"card without a library paragraph", false}}) {
        SCOPED_TRACE(c.name);
        // Both cases need databases of their own, so the fixture is taken down and set up again
        // inside the test. The window goes first, as in TearDown, because the page still uses the
        // old data, and the remembered place is cleared so that the first book does not carry
        // over.
        window.reset();
        ScriptureFixture::TearDown();
        ScriptureFixture::SetUp();
        srRememberedPlace() = {};
        if (c.linked) {
            libraryBig(6, 1);
            attach(bigResearch(6, 1));
            srRememberedPlace().bookUid = QStringLiteral("bkBig");
        } else {
            attach(researchFile(QStringLiteral("scripture_v4.sql"),
                                QStringLiteral("INSERT INTO sr_cell (para_uid, book_uid, ch, num, pos) VALUES "
                                               "('n1', 'bkNone', 'a', '1', 1);")));
            srRememberedPlace().bookUid = QStringLiteral("bkNone");
        }
        open();
        RubyTextView* en = nullptr;
        // The grid's text as shown: the phone list keeps cards of its own under the same names.
        const auto shownEn = [this]() -> RubyTextView* {
            for (auto* v : page->findChildren<RubyTextView*>(QStringLiteral("srEn")))
                if (v->isVisible()) return v;
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT((en = shownEn()) != nullptr, kWait);
        // The dash stands in for a missing library text, so it must appear in the case without a
        // link and in no other.
        EXPECT_EQ(en->content().text != QStringLiteral("—"), c.linked);
        const int y = en->height() / 2;
        // Pressing at the left edge and releasing near the right one at mid-height selects across
        // the text. The move between them is built by hand to carry the held button.
        QTest::mousePress(en, Qt::LeftButton, {}, QPoint(1, y));
        QMouseEvent move(QEvent::MouseMove, QPointF(en->width() - 2, y), en->mapToGlobal(QPointF(en->width() - 2, y)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(en, &move);
        QTest::mouseRelease(en, Qt::LeftButton, {}, QPoint(en->width() - 2, y));
        auto* menu = page->findChild<GlobalSelectionMenu*>();
        if (!c.linked) {
            // Dragging over the dash must not open a menu, since there is no paragraph a highlight
            // could be stored for.
            EXPECT_FALSE(menu);
            continue;
        }
        ASSERT_FALSE(en->selectedText().isEmpty());
        ASSERT_TRUE(menu) << "no menu after the selection";
        // The colour and erase rows work on a highlight target, so their presence shows that the
        // menu was given the paragraph.
        EXPECT_TRUE(menu->rowButton(QStringLiteral("hl-y")));
        EXPECT_TRUE(menu->rowButton(QStringLiteral("erase")));
        // Closed before the next case destroys the page it belongs to.
        menu->close();
    }
}

TEST_F(SrPage, MetaWheelScrollsTheGridSideways) {
    libraryBig(10, 2);
    attach(bigResearch(10, 2));
    // Fitting would narrow the columns; unfitted, the grid is certain to be wider than the 1000
    // pixel window.
    Preferences::instance().setBool(QStringLiteral("sr_fit_win"), false);
    open(1000, 700);
    QScrollBar* bar = page->gridScroll()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the grid is wider than the window";
    QWidget* rows = page->list()->viewport();
    // The delta is passed as the angle delta, with the pixel delta left empty, which is how an
    // ordinary mouse wheel reports.
    auto wheel = [&](Qt::KeyboardModifiers mods, QPoint delta) {
        QWheelEvent e(QPointF(50, 50), rows->mapToGlobal(QPointF(50, 50)), {}, delta, Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(rows, &e);
    };
    // Turning the wheel down, a negative value, moves the grid to the right: 0 + 120 = 120. The
    // next call has no vertical part, so its horizontal -60 is used: 120 + 60 = 180.
    wheel(Qt::MetaModifier, QPoint(0, -120));
    EXPECT_EQ(bar->value(), 120);
    wheel(Qt::MetaModifier, QPoint(-60, 0));
    EXPECT_EQ(bar->value(), 180) << "the horizontal delta when the vertical one is 0";
    wheel(Qt::MetaModifier, QPoint(0, 100000));
    EXPECT_EQ(bar->value(), 0) << "clamped";
    const int before = page->list()->scrollOffset();
    // Without the modifier the same event must scroll the rows and leave the sideways position
    // alone.
    wheel({}, QPoint(0, -120));
    EXPECT_EQ(bar->value(), 0);
    // Awaited because the list need not reach its new offset within the event itself.
    QTRY_VERIFY_WITH_TIMEOUT(page->list()->scrollOffset() != before, kWait);
}

// Stored settings can be cut off, of the wrong type or out of range. The page must start with its
// defaults and leave the stored values as they are.
TEST_F(SrPage, DamagedLayoutPreferencesLeaveTheDefaults) {
    libraryBig(4, 1);
    attach(bigResearch(4, 1));
    Preferences& prefs = Preferences::instance();
    // Three kinds of damage: a list that breaks off, a well-formed list that names column 0 again
    // and again and so is no order of the columns, and valid JSON that is no list at all.
    const QList<std::pair<QString, QVariant>> stored{
        {"sr_col_w_v1", QStringLiteral("[1,2,3")},
        {"sr_col_order_v1", QStringLiteral("[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]")},
        {"sr_col_vis_v1", QStringLiteral("\"all\"")},
    };
    for (const auto& [k, v] : stored) prefs.setString(k, v.toString());
    prefs.setString(QStringLiteral("sr_toc_w"), QStringLiteral("wide"));
    // NaN passes as a number but fails each comparison, so a plain check against a lowest and a
    // highest width can let it through.
    prefs.setDouble(QStringLiteral("sr_detail_w"), std::nan(""));
    prefs.setString(QStringLiteral("sr_translit_v1"), QStringLiteral("yes"));
    prefs.setString(QStringLiteral("sr_fit_win"), QStringLiteral("[]"));
    open();
    const SrColLayout defaults;
    EXPECT_EQ(page->_cols.w, defaults.w);
    EXPECT_EQ(page->_cols.order, defaults.order);
    EXPECT_EQ(page->_cols.vis, defaults.vis);
    EXPECT_TRUE(page->_cols.fitWin);
    EXPECT_EQ(page->_tocW, 220);
    EXPECT_EQ(page->_detailW, 560);
    EXPECT_FALSE(page->_translit);
    // Falling back to the defaults must not write them over what was stored.
    for (const auto& [k, v] : stored) EXPECT_EQ(prefs.getString(k), v.toString()) << "left as it was: " << k.toStdString();
}

// The number field takes a paragraph number as a reader would type it and scrolls to its card, or
// tells that the book has none.
TEST_F(SrPage, GoNumScrollsToTheCardOrSaysItIsMissing) {
    libraryBig(400, 4);
    attach(bigResearch(400, 4));
    srRememberedPlace().bookUid = QStringLiteral("bkBig");
    open();
    auto* field = page->findChild<QLineEdit*>(QStringLiteral("srNumField"));
    struct Case {
        const char* typed;
        const char* uid;
    };
    // The sign, spaces and leading zeros do not count. Card numbers start at 1 and uids at 0, so
    // §0350 means number 350, which is card u349.
    for (const Case& c : {Case{"§0350", "u349"}, Case{"12", "u11"}, Case{" §201", "u200"}}) {
        QSignalSpy ended(page, &ScriptureResearchPage::scrollToEnded);
        field->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(ended.wait(kWait)) << c.typed;
        // The signal carries the uid that was aimed at and whether its row was reached.
        EXPECT_EQ(ended.first().at(0).toString(), QString::fromLatin1(c.uid));
        EXPECT_TRUE(ended.first().at(1).toBool()) << c.typed;
        EXPECT_EQ(page->_targetUid, QString::fromLatin1(c.uid));
        const int row = page->itemOfUid(QString::fromLatin1(c.uid));
        QWidget* cell = page->list()->cellWidget(row);
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->property("srTinted").toBool());
        const QRect r = page->list()->rowRect(row);
        // Being reached means that the row begins in the upper half of the view, not merely that
        // some edge of it is visible.
        EXPECT_GE(r.top(), 0) << c.typed;
        EXPECT_LT(r.top(), page->list()->viewport()->height() / 2) << c.typed;
    }
    shot(QStringLiteral("sr_grid_target"));
    field->setText(QStringLiteral("§ § "));
    QTest::keyClick(field, Qt::Key_Return);
    // Nothing is left once the sign and the spaces are removed, and an empty entry must not be
    // reported as a missing number.
    EXPECT_TRUE(window->findChildren<TimedSnackBar*>().isEmpty()) << "only spaces and § do nothing";
    field->setText(QStringLiteral("§9999"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!window->findChildren<TimedSnackBar*>().isEmpty(), kWait);
    EXPECT_EQ(window->findChildren<TimedSnackBar*>().first()->message(), QStringLiteral("No §9999 in this book"));
}

// A second tap on the same card keeps its tint its whole time: the first tap's clearing must not
// cut it short.
TEST_F(SrPage, ASecondScrollToTheSameCardKeepsItsTintItsWholeTime) {
    libraryBig(10, 2);
    attach(bigResearch(10, 2));
    open();
    const QString uid = QStringLiteral("u3");
    QSignalSpy ended(page, &ScriptureResearchPage::scrollToEnded);
    // Called directly with a uid, the step that the number field also ends in; the timer that
    // removes the tint is running once the scroll has ended.
    page->_scrollToUid(uid);
    ASSERT_TRUE(ended.wait(kWait));
    ASSERT_TRUE(ended.first().at(1).toBool());
    ASSERT_TRUE(page->_tintClear.isActive());
    const int whole = page->_tintClear.interval();
    // Most of the first tint's time gone, the card is tapped again.
    QTRY_VERIFY_WITH_TIMEOUT(page->_tintClear.remainingTime() < whole / 3, kWait);
    const int leftOfFirst = page->_tintClear.remainingTime();
    ended.clear();
    page->_scrollToUid(uid);
    ASSERT_TRUE(ended.wait(kWait));
    // A running timer's remaining time can only shrink. A value above the earlier one therefore
    // proves a restart.
    EXPECT_GT(page->_tintClear.remainingTime(), leftOfFirst) << "the clearing starts again from the second tap";
    EXPECT_EQ(page->_targetUid, uid);
    QTRY_VERIFY_WITH_TIMEOUT(page->_targetUid.isEmpty(), kWait) << "the tint still ends";
}

// Failure must be reported as well: a caller waiting for the end of the scroll would otherwise
// wait for good when the card has no row.
TEST_F(SrPage, ScrollToAUidWithoutARowEndsAfterItsAttempts) {
    libraryBig(10, 2);
    attach(bigResearch(10, 2));
    open();
    QSignalSpy ended(page, &ScriptureResearchPage::scrollToEnded);
    page->_scrollToUid(QStringLiteral("nowhere"));
    ASSERT_TRUE(ended.wait(kWait));
    EXPECT_FALSE(ended.first().at(1).toBool());
    EXPECT_EQ(page->_targetUid, QStringLiteral("nowhere")) << "kept until the next call";
}

// Two ways of moving by chapter: without a filter the buttons scroll through the whole book, with
// one they exchange the chapter shown. In both, the ends hold.
TEST_F(SrPage, ChapterButtonsStopAtTheEndsAndSwitchAFilter) {
    libraryBig(300, 3);
    attach(bigResearch(300, 3));
    srRememberedPlace().bookUid = QStringLiteral("bkBig");
    open();
    auto* prev = page->findChild<QToolButton*>(QStringLiteral("srPrevChapter"));
    auto* next = page->findChild<QToolButton*>(QStringLiteral("srNextChapter"));
    EXPECT_EQ(page->_curCh(), QStringLiteral("ch_1"));
    QTest::mouseClick(prev, Qt::LeftButton);
    EXPECT_EQ(page->list()->scrollOffset(), 0) << "nothing before the first chapter";
    QSignalSpy ended(page, &ScriptureResearchPage::scrollToEnded);
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(ended.wait(kWait));
    // 300 cards over 3 chapters give 100 each: i = 100 is the first value with i * 3 / 300 + 1 =
    // 2.
    EXPECT_EQ(ended.first().at(0).toString(), QStringLiteral("u100")) << "the first card of ch_2";
    // The current chapter follows from the scroll position, which settles after the signal.
    QTRY_VERIFY_WITH_TIMEOUT(page->_curCh() == QStringLiteral("ch_2"), kWait);
    // With a filter the buttons switch it.
    page->toc()->list()->setCurrentRow(3);
    EXPECT_EQ(page->_chFilter, QStringLiteral("ch_3"));
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(page->_chFilter, QStringLiteral("ch_3")) << "nothing after the last chapter";
    QTest::mouseClick(prev, Qt::LeftButton);
    EXPECT_EQ(page->_chFilter, QStringLiteral("ch_2"));
    // A newly filtered chapter starts at its top and does not inherit an offset from the one
    // before.
    EXPECT_EQ(page->list()->scrollOffset(), 0);
}

TEST_F(SrPage, ContentsCollapseAndArrowKeysAreKept) {
    libraryBig(30, 3);
    attach(bigResearch(30, 3));
    srRememberedPlace().bookUid = QStringLiteral("bkBig");
    open();
    QListWidget* list = page->toc()->list();
    // The entry for all chapters and one for each of the three.
    ASSERT_EQ(list->count(), 4);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Up);
    // An empty filter stands for all chapters; the arrow key must not run past the first entry.
    EXPECT_EQ(page->_chFilter, std::nullopt) << "Up on All stays";
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(page->_chFilter, QStringLiteral("ch_1"));
    // The ten cards of ch_1 and its heading.
    EXPECT_EQ(page->_shownItems().size(), 11);
    shot(QStringLiteral("sr_contents_open"));
    QTest::mouseClick(page->toc()->collapseButton(), Qt::LeftButton);
    EXPECT_FALSE(page->toc()->isVisible());
    auto* strip = page->findChild<QToolButton*>(QStringLiteral("srTocStrip"));
    EXPECT_TRUE(strip->isVisible());
    // Saved with the click, not when the page closes.
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("sr_toc_open")), false);
    shot(QStringLiteral("sr_contents_collapsed"));
    QTest::mouseClick(strip, Qt::LeftButton);
    EXPECT_TRUE(page->toc()->isVisible());
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("sr_toc_open")), true);
}

// The contents panel's width is held between 140 and 480, during the drag and in the stored value
// alike.
TEST_F(SrPage, TheContentsHandleDragsTheWidthWithinItsRangeAndKeepsIt) {
    libraryBig(10, 2);
    attach(bigResearch(10, 2));
    open();
    auto* handle = page->findChild<QWidget*>(QStringLiteral("srTocHandle"));
    ASSERT_TRUE(handle && handle->isVisible());
    struct Case {
        int dx;
        double want;
    };
    // From 220: wider, then past the 480 ceiling, then below the 140 floor.
    for (const Case c : {Case{60, 280}, Case{400, 480}, Case{-500, 140}}) {
        // Each case goes on from the width the last one left: 220 + 60 = 280, then 280 + 400 = 680
        // is held at 480, and 480 - 500 = -20 is held at 140.
        const QPoint at = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, at);
        QTest::mouseMove(handle, at + QPoint(c.dx, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, at + QPoint(c.dx, 0));
        EXPECT_EQ(page->_tocW, c.want) << c.dx;
        EXPECT_EQ(page->toc()->width(), int(c.want)) << c.dx;
        EXPECT_EQ(Preferences::instance().getDouble(QStringLiteral("sr_toc_w")), c.want) << c.dx;
    }
    // A move with no press before it drags nothing.
    QTest::mouseMove(handle, handle->rect().center() + QPoint(50, 0));
    // Still the width from the last case: the release ended that drag, so the handle holds no
    // starting point for this move.
    EXPECT_EQ(page->_tocW, 140);
}

TEST_F(SrPage, FlipCardsAndRubyInTheKoreanUi) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    libraryBig(6, 1);
    attach(bigResearch(6, 1));
    srRememberedPlace().bookUid = QStringLiteral("bkBig");
    // Set before opening, so the cards are built as flip cards from the start.
    Preferences::instance().setBool(QStringLiteral("sr_flip_on"), true);
    open();
    // The shown card: rows replaced by a redraw may linger until their deferred delete.
    auto liveCard = [&]() -> SrFlipCard* {
        // The card must be visible and have the Korean text as a child, which leaves out replaced
        // rows.
        for (auto* c : page->findChildren<SrFlipCard*>(QStringLiteral("flip:u0")))
            if (c->isVisible() && c->findChild<QWidget*>(QStringLiteral("srKo"))) return c;
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(liveCard(), kWait);
    SrFlipCard* card = liveCard();
    EXPECT_TRUE(card->showsSecond()) << "cards start on the Korean face";
    QTest::mouseClick(card->findChild<QWidget*>(QStringLiteral("srKo")), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(card->showsSecond());
    // The set holds the uids turned away from the starting face, so the card keeps its side when
    // its row is made again.
    EXPECT_TRUE(page->_flipped.contains(QStringLiteral("u0")));
    QTRY_VERIFY_WITH_TIMEOUT(!card->isFlipping(), kWait);
    shot(QStringLiteral("sr_flipped"));
    // A press that moves is a selection, not a flip.
    QWidget* en = card->findChild<QWidget*>(QStringLiteral("srEn"));
    ASSERT_TRUE(en);
    // Press and release lie 35 pixels apart, too far for a click.
    QTest::mousePress(en, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(en, Qt::LeftButton, {}, QPoint(40, 5));
    EXPECT_FALSE(card->showsSecond());

    page->_setFlipOn(false);
    // The dictionary is shared by the whole process. Its language is supplied by the test, so that
    // it agrees with the language the entry is built for.
    TranslitRubyDict::setLanguageSource([] { return QStringLiteral("ko"); });
    // The entry's Korean word occurs in each paragraph that libraryBig writes, so a visible card
    // is bound to have a match.
    ASSERT_TRUE(TranslitRubyDict::rebuild(QStringLiteral("Hananim=하나님"), QStringLiteral("ko"), 1));
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("srTranslit")), Qt::LeftButton);
    EXPECT_TRUE(page->_translit);
    auto rubyShown = [&] {
        for (auto* v : page->findChildren<RubyTextView*>(QStringLiteral("srKo"))) {
            if (!v->isVisible()) continue;
            // Looks at the content given to the text and not at pixels: the first match must carry
            // the spelling from the dictionary.
            const QList<RubyMatch> ruby = v->content().ruby;
            if (!ruby.isEmpty() && ruby.first().term == QLatin1String("Hananim")) return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(rubyShown(), kWait);
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("sr_translit_v1")), true);
    shot(QStringLiteral("sr_ruby_on"));
    // Dictionary, language source and locale are put back, because they would otherwise stay in
    // force for the tests that follow.
    TranslitRubyDict::reset();
    TranslitRubyDict::setLanguageSource({});
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

// A click turns the card over kFlipMs, its faces drawn as pictures meanwhile; a click during the
// turn sends it back from where it is.
TEST_F(SrPage, AFlipTurnsTheCardAndASecondClickTurnsItBack) {
    libraryBig(4, 1);
    attach(bigResearch(4, 1));
    srRememberedPlace().bookUid = QStringLiteral("bkBig");
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    Preferences::instance().setBool(QStringLiteral("sr_flip_on"), true);
    open();
    struct Case {
        const char* name;
        int clicks;
        bool endsOnKorean;
    };
    // From the Korean face an odd number of clicks ends on English and an even one on Korean. The
    // later clicks arrive while the turn is still running, so the target is reversed and no second
    // turn is queued.
    for (const Case c : {Case{"one click", 1, false}, Case{"two clicks", 2, true}, Case{"three clicks", 3, false}}) {
        SCOPED_TRACE(c.name);
        SrFlipCard* card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = page->findChild<SrFlipCard*>(QStringLiteral("flip:u1"))) && card->isVisible(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!card->isFlipping(), kWait);
        ASSERT_TRUE(card->showsSecond());
        // turn() runs between 0 for the English face and 1 for the Korean one.
        ASSERT_EQ(card->turn(), 1.0);
        QWidget* ko = card->findChild<QWidget*>(QStringLiteral("srKo"));
        QTest::mouseClick(ko, Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(card->isFlipping());
        EXPECT_FALSE(ko->isVisible()) << "the faces turn as pictures";
        // Sent to the card itself, because the face that took the first click is hidden while the
        // pictures turn.
        for (int i = 1; i < c.clicks; ++i) QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(5, 5));
        // The side the card is heading for changes at the click; turn() catches up with it at the
        // end.
        EXPECT_EQ(card->showsSecond(), c.endsOnKorean);
        EXPECT_EQ(page->_flipped.contains(QStringLiteral("u1")), !c.endsOnKorean);
        QTRY_VERIFY_WITH_TIMEOUT(!card->isFlipping(), kWait);
        EXPECT_EQ(card->turn(), c.endsOnKorean ? 1.0 : 0.0);
        EXPECT_EQ(ko->isVisible(), c.endsOnKorean);
        EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("srEn"))->isVisible(), !c.endsOnKorean);
        // The same card is used by the next case, which expects it to start on the Korean face.
        if (!c.endsOnKorean) {
            QTest::mouseClick(card->findChild<QWidget*>(QStringLiteral("srEn")), Qt::LeftButton, {}, QPoint(5, 5));
            QTRY_VERIFY_WITH_TIMEOUT(!card->isFlipping(), kWait);
            ASSERT_TRUE(card->showsSecond());
        }
    }
}

TEST_F(SrPage, ResetFontAndSizeRestoresTheWidths) {
    libraryBig(4, 1);
    attach(bigResearch(4, 1));
    // A full list of widths in which column 1 differs from its default of 520, so that the reset
    // has something to undo.
    Preferences::instance().setString(QStringLiteral("sr_col_w_v1"),
                                      QStringLiteral("[90,600,260,190,150,320,190,220,230,230,380,280,560,460,460]"));
    Preferences::instance().setDouble(QStringLiteral("sr_toc_w"), 300);
    open();
    // Shows first that the stored values were taken over; without this the checks after the reset
    // would also hold if they had been ignored.
    EXPECT_EQ(page->_cols.w[1], 600);
    EXPECT_EQ(page->_tocW, 300);
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("srResetFont")), Qt::LeftButton);
    EXPECT_EQ(page->_cols.w, SrColLayout().w);
    EXPECT_EQ(page->_tocW, 220);
    // The reset has to reach the stored value too, or the old width would be back at the next
    // start.
    EXPECT_EQ(Preferences::instance().getDouble(QStringLiteral("sr_toc_w")), 220);
}

// A row keeps its measured height until one of its cells changes: its text, its font or its
// column's width. Each change must give the height a row made anew gives (or, for a font the
// card does not use, a row that still holds its text).
TEST_F(SrPage, AKeptRowHeightFollowsItsCellsTextFontAndWidth) {
    ParagraphListView* list = openSettledGrid();
    // The list hands out its model under a general type; touch() belongs to the grid's own model.
    auto* model = static_cast<SrGridModel*>(list->model());
    const int row = list->firstVisibleRow() + 1;
    ASSERT_FALSE(page->_shownItems().at(row).heading);
    const int cellAt = page->_shownItems().at(row).cell;
    // Removes replaced rows and then processes events twice, because handling one layout request
    // can post another for the level above.
    auto settle = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    auto shownText = [&]() -> RubyTextView* {
        // Looked up at each use, since making the row anew replaces its texts.
        QWidget* cell = list->cellWidget(row);
        return cell ? cell->findChild<RubyTextView*>(QStringLiteral("srEn")) : nullptr;
    };
    // The same row made again from the page's cards, measured from nothing.
    auto madeAnew = [&] {
        // Marks the row as changed in the model, so the list discards its widget and measures a
        // new one.
        model->touch(row);
        settle();
        return list->rowHeight(row);
    };
    QString longText;
    // Long enough to make the English column the tallest in the row, which is what lets the later
    // width and font changes show in the row's height.
    for (int i = 0; i < 60; ++i) longText += QStringLiteral("light upon light in the word ");

    struct Case {
        const char* name;
        std::function<void()> change;
        bool anew; // a made-anew row shows the same state
    };
    const Case cases[] = {
        {"longer text",
         [&] {
             // The text goes both into the page's card and into the widget on show. The widget
             // alone would change the kept row, but the row made anew for comparison would still
             // be filled with the old card.
             page->_cells[cellAt].en = longText;
             shownText()->setContent(RubyTextContent{longText, {}, {}});
         },
         true},
        {"narrower text column", [&] { page->_resizeCol(1, -120, true); }, true},
        {"wider text column", [&] { page->_resizeCol(1, 260, true); }, true},
        {"larger font",
         [&] {
             // The font is set on this one widget, so a row made anew would have the normal size
             // again. That is why this case is not compared with one.
             QFont f = shownText()->font();
             f.setPixelSize(40);
             shownText()->setFont(f);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settle();
        RubyTextView* text = shownText();
        ASSERT_TRUE(text);
        const QPointer<QWidget> kept = list->cellWidget(row);
        const int before = list->rowHeight(row);
        c.change();
        // A cell's change reaches the row one posted layout request per level.
        const auto textBottom = [&] { return text->mapTo(kept.data(), QPoint(0, text->heightForWidth(text->width()))).y(); };
        // Waits until the text's lower edge lies within the row and the widget has the height the
        // list has noted. Either alone can hold in the middle of the update.
        QTRY_VERIFY_WITH_TIMEOUT(kept && textBottom() <= list->rowHeight(row) && kept->height() == list->rowHeight(row), kWait);
        ASSERT_EQ(list->cellWidget(row), kept.data()) << "the change lays the row out in place";
        const int now = list->rowHeight(row);
        EXPECT_NE(now, before) << "the text column is the row's tallest";
        if (c.anew) {
            // Comes last in the case because it replaces the row; the next round fetches its
            // widgets again.
            EXPECT_EQ(madeAnew(), now);
        }
    }
}

// The contents entries are drawn by the panel itself: each must lie and look as the panel's old
// style sheet drew it, the chosen one on its tint behind its bar, and a widget on an entry (the
// badges) in the same place.
TEST_F(SrPage, TheContentsEntriesLieAndLookAsTheirStyleSheetDrewThem) {
    libraryBig(300, 3);
    attach(bigResearch(300, 3));
    open();
    page->_selectBook(QStringLiteral("bkBig"));
    // Contents entries belong to the loaded book, so they are compared after the change of book
    // has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!page->_loading && page->_book->bookUid == QStringLiteral("bkBig"), kWait);
    QListWidget* mine = page->toc()->list();
    mine->setCurrentRow(2);
    ASSERT_GE(mine->count(), 4);

    // A second panel drawn by Qt from the style sheet text serves as the reference; the page's own
    // list is measured against it.
    QWidget old;
    old.setObjectName(QStringLiteral("srToc"));
    old.setStyleSheet(QStringLiteral("#srToc { background: #FAFCFB; }"
                                     "QListWidget { background: transparent; border: none; }"
                                     "QListWidget::item { padding: 6px 8px; color: #263238; }"
                                     "QListWidget::item:selected { background: #E6F4F1; color: #00695C; "
                                     "border-left: 3px solid #00695C; font-weight: 800; }"));
    auto* list = new QListWidget(&old);
    // Font, word wrap and scroll mode decide how high an entry is and where it lies, so they are
    // made equal before anything is compared.
    list->setFont(mine->font());
    list->setWordWrap(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Neither list has the focus, which draws a frame of its own.
    list->setFocusPolicy(Qt::NoFocus);
    for (int row = 0; row < mine->count(); ++row) {
        list->addItem(mine->item(row)->text());
        // The page's own badges are taken off, so that the two lists differ in nothing but the way
        // their entries are drawn.
        mine->removeItemWidget(mine->item(row));
    }
    // A badge each, as wide as the page's would be.
    QList<QWidget*> mineBadges, oldBadges;
    for (int row : {1, 3}) {
        // Empty widgets of a fixed size: what matters is where the list puts them, not what they
        // show.
        auto* badge = new QWidget;
        badge->setFixedSize(40, 12);
        mine->setItemWidget(mine->item(row), badge);
        mineBadges << badge;
        auto* same = new QWidget;
        same->setFixedSize(40, 12);
        list->setItemWidget(list->item(row), same);
        oldBadges << same;
    }
    list->setCurrentRow(2);
    // Both lists need the same width, since it decides where the entries wrap.
    old.resize(mine->size());
    list->resize(mine->size());
    old.show();
    // Item positions are settled once the window has been shown and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&old));
    QApplication::processEvents();

    for (int row = 0; row < mine->count(); ++row)
        EXPECT_EQ(mine->visualItemRect(mine->item(row)), list->visualItemRect(list->item(row))) << row;
    for (int i = 0; i < mineBadges.size(); ++i) EXPECT_EQ(mineBadges[i]->geometry(), oldBadges[i]->geometry()) << i;
    const auto pixels = [](QListWidget* l) {
        QImage image(l->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        // The reference list has a transparent background, so both are rendered onto the panel's
        // ground colour. Rendering with DrawChildren alone leaves out the background the viewport
        // would otherwise add.
        image.fill(QColor::fromRgba(0xFFFAFCFB));
        l->viewport()->render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    EXPECT_TRUE(pixels(mine) == pixels(list));
}
