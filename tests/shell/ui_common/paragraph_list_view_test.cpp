/*
 * Drives the paragraph list view through offscreen-sized windows and checks its geometry, cell
 * lifetime, scrolling and painting against heights that can be computed by hand. A small model
 * supplies one base height per row, a factory turns rows into cells of that height and counts what
 * it is asked for, and a fixture joins both to a shown view. Guessed heights are deliberately
 * wrong in many tests, so that measuring real cells shifts the layout while the checks watch what
 * stays put. Posted events matter throughout: cell deletion and layout requests take effect only
 * once the event queue has been drained. The last test uses cells that paint themselves, and
 * compares the window's content with a full repaint.
 */
#include "await_helpers.h"
#include "support/temp_home.h"
#include "ui/common/paragraph_cell_factory.h"
#include "ui/common/paragraph_list_view.h"

#include <QAbstractListModel>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using namespace zelvora;
using zelvora::test::drainEvents;

namespace {

// Rows carry a height at a reference width of 400; cells grow as they narrow, like wrapped text.
class HeightModel : public QAbstractListModel {
  public:
    explicit HeightModel(std::vector<int> heights) : _heights(std::move(heights)) {}
    // The list is flat: a valid parent has no children, so only the root reports rows.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(_heights.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::UserRole) return {};
        return _heights[size_t(index.row())];
    }
    // Announces the change without naming roles, which in Qt means that any role may have changed.
    // The row count stays the same, so the view has to react to this signal alone.
    void setHeight(int row, int height) {
        _heights[size_t(row)] = height;
        Q_EMIT dataChanged(index(row), index(row));
    }

  private:
    std::vector<int> _heights;
};

// A cell whose height is inversely proportional to its width, so a test can predict the height at
// any width with one integer division.
class SizedCell : public QWidget {
  public:
    // Shared by all tests in the process, so comparing it with one view's count holds only while
    // no other view has cells alive.
    static inline int alive = 0;
    SizedCell(int row, int base, QWidget* parent) : QWidget(parent), row(row), base(base) {
        ++alive;
        QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
        p.setHeightForWidth(true);
        setSizePolicy(p);
    }
    ~SizedCell() override { --alive; }
    bool hasHeightForWidth() const override { return true; }
    // Integer division rounds down, and the lower limit of 1 keeps a width of 0 from dividing by
    // zero. A base of 150 gives 150 at width 400 and 300 at width 200.
    int heightForWidth(int width) const override { return base * 400 / std::max(1, width); }
    QSize sizeHint() const override { return {400, base}; }
    const int row;
    const int base;
};

// Makes the sized cells and records the view's requests: how many cells, for which rows, and how
// many guesses. Tests reset the counters themselves when they want to count from a given moment.
class SizedFactory : public ParagraphCellFactory {
  public:
    // A guess of 0 means the factory has none for the row, and the view then uses the mean of the
    // heights measured so far.
    int estimate = 0;
    int created = 0;
    std::vector<int> made;
    // When set, the guess of a row at a cell width, in place of `estimate`.
    std::function<int(int row, int width)> guess;
    bool followsWidth = true;
    // Mutable because guesses are counted inside a const method.
    mutable int guesses = 0;
    QWidget* createCell(const QModelIndex& index, QWidget* parent) override {
        ++created;
        // Keeps the rows in the order they were made, repeats included, so a test can tell which
        // rows were touched and not just how many.
        made.push_back(index.row());
        return new SizedCell(index.row(), index.data(Qt::UserRole).toInt(), parent);
    }
    int estimateHeight(const QModelIndex& index, int width) const override {
        ++guesses;
        return guess ? guess(index.row(), width) : estimate;
    }
    bool estimatesFollowWidth() const override { return followsWidth; }
};

// Heights from 30 to 330, no two neighbours alike, the same at every run.
std::vector<int> variedHeights(int n, int minHeight = 30) {
    // The fixed seed makes every call return the same sequence, so two models built with the same
    // arguments hold equal heights.
    std::vector<int> h(static_cast<size_t>(n));
    quint32 seed = 12345;
    for (auto& v : h) {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on.
        seed = seed * 1103515245u + 12345u;
        // The shift drops the low bits, which repeat quickly in a generator of this kind. The
        // remainder lies in 0 to 300; the first one is 211, so the first row is 241 tall with the
        // default minimum.
        v = minHeight + int((seed >> 8) % 301u);
    }
    return h;
}

// Members are destroyed in reverse order, so the view goes first while its model and factory still
// exist. Keep the view declared last.
struct ListFixture {
    HeightModel model;
    SizedFactory factory;
    ParagraphListView view;
    explicit ListFixture(std::vector<int> heights, int estimate = 0) : model(std::move(heights)) {
        factory.estimate = estimate;
        // Tests read the viewport's width instead of assuming 400, because a frame or scroll bar
        // may take part of it.
        view.resize(400, 600);
        // The factory's estimate is set before the view gets the factory, and the model comes
        // last, so the first layout already has both.
        view.setCellFactory(&factory);
        view.setModel(&model);
        view.show();
    }
    int centreOffset(int row) const { return view.rowRect(row).center().y() - view.viewport()->height() / 2; }
};

int liveCells(const ParagraphListView& view) {
    // Cells that left the view may be waiting for deferred deletion; draining the queue first
    // keeps them out of the count.
    drainEvents();
    // Counts from the widget tree and not from the view's own record, so comparing the two finds a
    // cell the view has dropped but left under the viewport.
    return int(view.viewport()->findChildren<SizedCell*>(Qt::FindDirectChildrenOnly).size());
}

} // namespace

TEST(ParagraphListView, OnlyTheCellsMeetingTheViewportExist) {
    const int minHeight = 30;
    ListFixture f(variedHeights(10000, minHeight), 120);
    // Cells are never shorter than their base at widths up to 400, so a height of 600 gives 600 /
    // 30 + 2 = 22: the rows that fit, with room for one cut off at each edge.
    const int bound = f.view.viewport()->height() / minHeight + 2;
    EXPECT_GT(liveCells(f.view), 0);
    EXPECT_LE(liveCells(f.view), bound);
    EXPECT_EQ(liveCells(f.view), f.view.liveCellCount());
    EXPECT_EQ(SizedCell::alive, f.view.liveCellCount()) << "cells that left are deleted";

    for (int step = 0; step < 60; ++step) {
        // Sixty steps of 173 cover 10380 pixels. Even if each row were only 30 tall that would be
        // 346 rows, which with the first 22 stays below 400 provided cells are kept while they
        // remain in view.
        f.view.setScrollOffset(f.view.scrollOffset() + 173);
        ASSERT_LE(f.view.liveCellCount(), bound);
    }
    EXPECT_LE(liveCells(f.view), bound);
    EXPECT_LT(f.factory.created, 400) << "sixty small steps made a few hundred cells, not thousands";

    // Each live cell is exactly where its row lies, and covers the viewport without gaps.
    int expectedTop = f.view.rowRect(f.view.firstVisibleRow()).top();
    for (int row = f.view.firstVisibleRow(); row <= f.view.lastVisibleRow(); ++row) {
        QWidget* cell = f.view.cellWidget(row);
        ASSERT_NE(cell, nullptr) << row;
        EXPECT_EQ(static_cast<SizedCell*>(cell)->row, row);
        EXPECT_EQ(cell->geometry().top(), expectedTop);
        EXPECT_EQ(cell->height(), f.view.rowHeight(row));
        // Adds up real cell heights, so an error in one row would show in the position of every
        // row after it. At the end of the loop the sum is the lower edge of the last live cell.
        expectedTop += cell->height();
    }
    EXPECT_LE(f.view.rowRect(f.view.firstVisibleRow()).top(), 0);
    EXPECT_GE(expectedTop, f.view.viewport()->height());
}

// Rows far taller than their guess: a row pushed below the viewport by the rows measured above it
// is not made at all (tall grid rows cost a frame each).
TEST(ParagraphListView, RowsPushedOutOfViewByMeasuredRowsAreNotMade) {
    struct Step {
        const char* name;
        int offset;
        int newRows; // rows that come into view and must be made
    };
    // By the guess of 20, thirty rows would fit in 600 pixels; by the real height of 300 only two
    // do. A view that made cells from guesses alone would show up at once in the count.
    ListFixture f(std::vector<int>(200, 300), 20);
    drainEvents();
    // Laid out again from nothing at the shown size.
    f.view.setModel(nullptr);
    // Drops the cells made while the window was being shown, so that the count covers a single
    // layout at the final size.
    f.factory.created = 0;
    f.view.setModel(&f.model);
    ASSERT_EQ(f.view.viewport()->height(), 600);
    ASSERT_EQ(f.view.rowHeight(0), 300 * 400 / f.view.viewport()->width());
    EXPECT_EQ(f.factory.created, 2) << "rows 0 and 1 fill the 600 pixels";
    // With rows 300 tall, offset 450 shows rows 1 to 3, of which 2 and 3 are new. Offset 500 shows
    // the same three. Offset 1100 shows rows 3 to 5, so 4 and 5 are new, and going back to 0 needs
    // rows 0 and 1 again because their cells were dropped.
    const Step steps[] = {{"a third down", 450, 2}, {"a little further", 500, 0}, {"a page down", 1100, 2},
                          {"back to the top", 0, 2}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        const int before = f.factory.created;
        f.view.setScrollOffset(st.offset);
        // Lets any deferred layout finish before counting, so a cell made late is charged to the
        // step that caused it.
        drainEvents();
        EXPECT_EQ(f.factory.created - before, st.newRows);
        int top = f.view.rowRect(f.view.firstVisibleRow()).top();
        EXPECT_LE(top, 0);
        for (int row = f.view.firstVisibleRow(); row <= f.view.lastVisibleRow(); ++row) {
            QWidget* cell = f.view.cellWidget(row);
            ASSERT_NE(cell, nullptr) << row;
            EXPECT_EQ(cell->geometry().top(), top) << row;
            top += cell->height();
        }
        EXPECT_GE(top, f.view.viewport()->height()) << "the rows made cover the viewport";
        EXPECT_LT(f.view.rowRect(f.view.lastVisibleRow()).top(), f.view.viewport()->height());
        // No cell is kept outside the visible range, not even one just beyond an edge.
        EXPECT_EQ(f.view.liveCellCount(), f.view.lastVisibleRow() - f.view.firstVisibleRow() + 1);
    }
}

TEST(ParagraphListView, CentreOnPutsTheRowsCentreAtTheViewportCentre) {
    // A wrong estimate everywhere, so every measurement moves the rows around the target.
    for (int estimate : {0, 40, 400}) {
        SCOPED_TRACE(estimate);
        ListFixture f(variedHeights(10000), estimate);
        // Created after the fixture's first layout, so it records only range changes caused by the
        // jump.
        QSignalSpy range(&f.view, &ParagraphListView::visibleRangeChanged);
        f.view.centerOn(9000);
        EXPECT_TRUE(f.view.isRowMeasured(9000));
        // One pixel of tolerance covers integer centres: a row 100 tall at 250 to 349 has its
        // centre at 299, while half of 600 is 300.
        EXPECT_NEAR(f.view.rowRect(9000).center().y(), f.view.viewport()->height() / 2, 1);
        EXPECT_LE(f.view.firstVisibleRow(), 9000);
        EXPECT_GE(f.view.lastVisibleRow(), 9000);
        for (int row = f.view.firstVisibleRow(); row <= f.view.lastVisibleRow(); ++row)
            EXPECT_TRUE(f.view.isRowMeasured(row)) << row;
        ASSERT_GE(range.count(), 1);
        // The signal may be sent several times while rows are measured; what matters is that the
        // last one carries the final range.
        EXPECT_EQ(range.last().at(0).toInt(), f.view.firstVisibleRow());
        EXPECT_EQ(range.last().at(1).toInt(), f.view.lastVisibleRow());

        // Nothing pending moves it afterwards.
        drainEvents();
        EXPECT_NEAR(f.view.rowRect(9000).center().y(), f.view.viewport()->height() / 2, 1);
        EXPECT_EQ(f.view.verticalScrollBar()->value(), f.view.scrollOffset());
    }
}

TEST(ParagraphListView, AlignmentsAndTheEdges) {
    ListFixture f(variedHeights(500), 100);
    // The second argument is the alignment: 0.0 puts the row's top at the viewport's top, 1.0 its
    // bottom at the viewport's bottom. QRect::bottom() is the last pixel inside, hence the height
    // minus 1 below.
    f.view.scrollToRow(250, 0.0);
    EXPECT_EQ(f.view.rowRect(250).top(), 0);
    f.view.scrollToRow(250, 1.0);
    EXPECT_EQ(f.view.rowRect(250).bottom(), f.view.viewport()->height() - 1);
    // The first row cannot be centred without showing empty space above it, so the offset stops at
    // 0 and the row stays at the top edge.
    f.view.centerOn(0);
    EXPECT_EQ(f.view.scrollOffset(), 0) << "clamped at the start";
    EXPECT_EQ(f.view.rowRect(0).top(), 0);
    f.view.centerOn(499);
    EXPECT_EQ(f.view.scrollOffset(), f.view.maxScrollOffset()) << "clamped at the end";
    EXPECT_EQ(f.view.rowRect(499).bottom(), f.view.viewport()->height() - 1);
    // A row past the end must not scroll beyond the content; the last row remains in view.
    f.view.centerOn(100000);
    EXPECT_EQ(f.view.lastVisibleRow(), 499);
}

TEST(ParagraphListView, TopmostVisibleRowAfterScrolling) {
    ListFixture f(variedHeights(2000), 100);
    f.view.scrollToRow(700, 0.0);
    EXPECT_EQ(f.view.topmostVisibleRow(), 700);
    // Row 700 scrolled exactly out at the top: its bottom sits on the edge.
    f.view.setScrollOffset(f.view.scrollOffset() + f.view.rowHeight(700));
    EXPECT_EQ(f.view.topmostVisibleRow(), 701);
    // One pixel back: a sliver of 700 shows again.
    f.view.setScrollOffset(f.view.scrollOffset() - 1);
    EXPECT_EQ(f.view.topmostVisibleRow(), 700);
    // A bar 40 high over the list hides the sliver.
    EXPECT_EQ(f.view.topmostVisibleRow(40), 701);
    // Positions are relative to the viewport. The last pixel line of row 700 lies at 0, so row 701
    // starts at 1.
    EXPECT_EQ(f.view.rowAt(0), 700);
    EXPECT_EQ(f.view.rowAt(1), 701);
}

// A scroll bar put in place of the view's own takes over its place, range and steps: moving it
// scrolls the rows, and scrolling the rows moves it.
TEST(ParagraphListView, AReplacedScrollBarScrollsAndFollowsTheRows) {
    ListFixture f(variedHeights(2000), 100);
    f.view.setScrollOffset(900);
    // Read before the swap, because afterwards the view returns the new bar, whose step has to
    // match this one.
    const int step = f.view.verticalScrollBar()->singleStep();
    auto* bar = new QScrollBar(Qt::Vertical);
    f.view.replaceVerticalScrollBar(bar);
    ASSERT_EQ(f.view.verticalScrollBar(), bar);
    EXPECT_EQ(bar->value(), 900);
    EXPECT_EQ(bar->maximum(), f.view.maxScrollOffset());
    EXPECT_EQ(bar->singleStep(), step);
    // Tests the direction from bar to rows; the scroll to row 50 below tests the opposite one.
    bar->setValue(4000);
    EXPECT_EQ(f.view.scrollOffset(), 4000);
    f.view.scrollToRow(50, 0.0);
    EXPECT_EQ(bar->value(), f.view.scrollOffset());
}

TEST(ParagraphListView, MeasuredRowsAboveTheViewportDoNotMoveWhatIsShown) {
    // The guess of 60 is wrong for most rows, so measuring a row above the viewport changes the
    // content height there.
    ListFixture f(variedHeights(3000), 60);
    f.view.scrollToRow(1500, 0.0);
    const int top = f.view.topmostVisibleRow();
    const int y = f.view.rowRect(top).top();
    // Scrolling up measures rows above; the rows in view stay under the reader's eyes.
    f.view.setScrollOffset(f.view.scrollOffset() - 50);
    // Reads the offset again instead of restoring a saved number: measuring rows above can change
    // the offset while the picture stays still, so only the relative move leads back.
    f.view.setScrollOffset(f.view.scrollOffset() + 50);
    EXPECT_EQ(f.view.topmostVisibleRow(), top);
    EXPECT_EQ(f.view.rowRect(top).top(), y);
}

TEST(ParagraphListView, WidthChangeMeasuresAgainAndRemembersTheOldWidth) {
    ListFixture f(variedHeights(1000), 100);
    f.view.scrollToRow(10, 0.0);
    const int measuredAt400 = f.view.rowHeight(10);
    const int base = f.model.data(f.model.index(10), Qt::UserRole).toInt();
    EXPECT_EQ(measuredAt400, base * 400 / f.view.viewport()->width());
    const int widthBefore = f.view.viewport()->width();

    // Adds back whatever the frame and scroll bar take, so that the viewport, and not the view,
    // becomes exactly 200 wide.
    f.view.resize(200 + (f.view.width() - widthBefore), f.view.height());
    EXPECT_EQ(f.view.viewport()->width(), 200);
    EXPECT_EQ(f.view.topmostVisibleRow(), 10) << "the reading place survives the resize";
    // Half the width doubles the height: a base of 120 becomes 120 * 400 / 200 = 240.
    EXPECT_EQ(f.view.rowHeight(10), base * 400 / 200);
    ASSERT_NE(f.view.cellWidget(10), nullptr);
    EXPECT_EQ(f.view.cellWidget(10)->width(), 200);
    const int farRow = 900;
    // Row 900 is measured only at the narrow width, while row 10 has been measured at both.
    // Returning to the old width can therefore tell a remembered height from one belonging to
    // another width.
    f.view.centerOn(farRow);
    const int farAt200 = f.view.rowHeight(farRow);

    f.view.resize(f.view.width() + (widthBefore - 200), f.view.height());
    EXPECT_EQ(f.view.rowHeight(10), measuredAt400);
    EXPECT_EQ(f.view.cellWidget(10), nullptr) << "out of view: the height came from the cache";
    EXPECT_TRUE(f.view.isRowMeasured(10)) << "kept from the earlier width";
    EXPECT_NE(f.view.rowHeight(farRow), farAt200);
}

// Rows with a guess of their own and rows that follow the mean of the measured heights lie edge
// to edge, found where they lie, through every change that moves the mean.
TEST(ParagraphListView, RowsStackEdgeToEdgeAsTheMeanMoves) {
    ListFixture f(variedHeights(2000));
    // Every third row has no guess and follows the mean; the others keep 70 until measured. Mixing
    // them means a row's position depends on both kinds of row above it.
    f.factory.guess = [](int row, int) { return row % 3 == 0 ? 0 : 70; };
    // The fixture has already laid the rows out with no guesses at all. Taking the factory away
    // and giving it back makes the view ask again, now with the function set.
    f.view.setCellFactory(nullptr);
    f.view.setCellFactory(&f.factory);
    // Checks the whole layout at the current state, then scrolls to sample rows. It leaves the
    // view at another offset, so each later step in the test starts from wherever the last sample
    // ended.
    const auto expectStacked = [&](const char* after) {
        SCOPED_TRACE(after);
        const int n = f.view.rowCount();
        ASSERT_EQ(n, 2000);
        // There is no padding here, so the content starts at row 0 and its top is the negated
        // scroll offset.
        EXPECT_EQ(f.view.rowRect(0).top(), -f.view.scrollOffset());
        for (int row = 0; row + 1 < n; ++row)
            if (f.view.rowRect(row + 1).top() != f.view.rowRect(row).bottom() + 1) {
                // Stops at the first gap, since one misplaced row would otherwise be reported for
                // nearly 2000 rows.
                ADD_FAILURE() << "row " << row + 1 << " does not start where row " << row << " ends";
                return;
            }
        EXPECT_EQ(f.view.maxScrollOffset(),
                  std::max(0, f.view.rowRect(n - 1).bottom() + 1 + f.view.scrollOffset() - f.view.viewport()->height()));
        // Covers both ends and the middle with both kinds of row: 0, 3 and 1998 have no guess, the
        // others do.
        for (const int row : {0, 1, 2, 3, n / 2, n / 2 + 1, n - 2, n - 1}) {
            const QRect r = f.view.rowRect(row);
            // Turns a position in the viewport into one in the content, which is the offset that
            // would bring the row to the top.
            const int shift = r.top() + f.view.scrollOffset();
            // A row far off screen is looked for at its place in the content.
            f.view.setScrollOffset(std::min(shift, f.view.maxScrollOffset()));
            const QRect seen = f.view.rowRect(row);
            // Scrolling there may measure the row and change its height, and a tall row may not
            // fit. The lookup is checked only when the height held and the row is wholly in view.
            if (seen.height() == r.height() && seen.top() >= 0 && seen.bottom() < f.view.viewport()->height()) {
                EXPECT_EQ(f.view.rowAt(seen.top()), row);
                EXPECT_EQ(f.view.rowAt(seen.bottom()), row);
            }
        }
    };
    expectStacked("the first rows measured");
    f.view.scrollToRow(1000, 0.5);
    expectStacked("rows measured in the middle");
    f.view.resize(f.view.width() - 150, f.view.height());
    expectStacked("a narrower width");
    f.model.setHeight(999, 900);
    expectStacked("a row grown");
    f.view.setScrollOffset(f.view.maxScrollOffset());
    // The first jump measures the rows at the end, which can change the maximum offset; the second
    // goes to the corrected end.
    f.view.setScrollOffset(f.view.maxScrollOffset());
    expectStacked("the end");
}

// A measured row out of view that loses its height moves the mean the rows without a guess
// follow, those above the view too; what is shown stays where it is.
TEST(ParagraphListView, AHeightDroppedOutOfViewDoesNotMoveWhatIsShown) {
    struct Case {
        const char* name;
        // One case loses the height through a change in the model, the other through a direct call
        // that leaves the model alone.
        std::function<void(ListFixture&, int)> drop;
    };
    const Case cases[] = {
        {"the row's data changed", [](ListFixture& f, int row) { f.model.setHeight(row, 500); }},
        {"the row is measured again", [](ListFixture& f, int row) { f.view.invalidateRow(row); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no guesses, all unmeasured rows follow the mean, so losing a single measured height
        // affects them all.
        ListFixture f(variedHeights(2000));
        const int far = 1600;
        f.view.centerOn(far);
        ASSERT_TRUE(f.view.isRowMeasured(far));
        // Row 1600 was measured when centred and is now far below the view, so dropping its height
        // triggers no new measurement of it.
        f.view.scrollToRow(1000, 0.0);
        const int top = f.view.topmostVisibleRow();
        const int y = f.view.rowRect(top).top();
        const int offset = f.view.scrollOffset();
        c.drop(f, far);
        ASSERT_FALSE(f.view.isRowMeasured(far));
        EXPECT_EQ(f.view.topmostVisibleRow(), top);
        EXPECT_EQ(f.view.rowRect(top).top(), y);
        // Nearly 1000 unmeasured rows lie above the view, so a change of one pixel in the mean
        // moves the offset by close to 1000. The offset has to absorb that for the picture to
        // stand still.
        EXPECT_NE(f.view.scrollOffset(), offset) << "the rows above moved with the mean";
    }
}

// A new cell width asks for new guesses only of a factory whose guesses follow the width.
TEST(ParagraphListView, ANewWidthGuessesAgainOnlyWhereTheGuessesFollowIt) {
    for (const bool follows : {true, false}) {
        SCOPED_TRACE(follows ? "guesses follow the width" : "guesses ignore the width");
        ListFixture f(variedHeights(1000));
        f.factory.followsWidth = follows;
        // The guess that follows the width is 40000 / 400 = 100 at width 400 and 200 at width 200;
        // the other is 60 at any width.
        f.factory.guess = [follows](int, int width) { return follows ? 40000 / std::max(1, width) : 60; };
        f.view.setCellFactory(nullptr);
        f.view.setCellFactory(&f.factory);
        const int farRow = 900;
        // Row 900 has never been shown, so its height here is purely the guess.
        const int before = f.view.rowHeight(farRow);
        const int guessesBefore = f.factory.guesses;
        const int width = f.view.viewport()->width();
        f.view.resize(f.view.width() - width / 2, f.view.height());
        const int narrow = f.view.viewport()->width();
        ASSERT_LT(narrow, width);
        EXPECT_FALSE(f.view.isRowMeasured(farRow));
        if (follows) {
            EXPECT_EQ(before, 40000 / width);
            EXPECT_EQ(f.view.rowHeight(farRow), 40000 / narrow) << "the guess at the new width";
        } else {
            EXPECT_EQ(f.view.rowHeight(farRow), 60);
            // An equal count shows that the resize asked for no guess at all, not merely that the
            // answers were the same.
            EXPECT_EQ(f.factory.guesses, guessesBefore) << "the same guesses asked for again";
        }
    }
}

TEST(ParagraphListView, PaddingNarrowsCellsAndScrollsWithThem) {
    ListFixture f(variedHeights(50), 100);
    f.view.setContentPadding(QMargins(28, 14, 16, 30));
    // Fetched after the padding is set, so its geometry is the one laid out with the new margins.
    QWidget* first = f.view.cellWidget(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->geometry().topLeft(), QPoint(28, 14));
    // The left and right padding, 28 + 16 = 44, comes off the cell width. Cells thus grow taller
    // with wider padding.
    EXPECT_EQ(first->width(), f.view.viewport()->width() - 44);
    EXPECT_EQ(f.view.rowAt(5), -1) << "the top padding is no row";
    // Rows measured on the way down lengthen the list; a few moves reach its real end.
    for (int i = 0; i < 5; ++i)
        f.view.setScrollOffset(f.view.maxScrollOffset());
    // Counting up from the viewport's lower edge come 30 pixels of bottom padding and then the
    // last row.
    EXPECT_EQ(f.view.rowRect(49).bottom() + 1 + 30, f.view.viewport()->height());
}

TEST(ParagraphListView, ChangedRowsGetNewCellsAndHeights) {
    ListFixture f(std::vector<int>(100, 50), 50);
    // A guarded pointer turns null when the widget is deleted, which lets the test see the old
    // cell's end without touching freed memory.
    QPointer<QWidget> old = f.view.cellWidget(2);
    ASSERT_TRUE(old);
    const int below = f.view.rowRect(3).top();
    const int w = f.view.viewport()->width();
    const int before = f.view.rowHeight(2);
    f.model.setHeight(2, 150);
    EXPECT_EQ(f.view.rowHeight(2), 150 * 400 / w);
    // Rows below move by the difference in height. At width 400, row 2 grows from 50 to 150, so
    // the top of row 3 goes from 150 to 250.
    EXPECT_EQ(f.view.rowRect(3).top(), below + 150 * 400 / w - before);
    EXPECT_NE(f.view.cellWidget(2), old.data());
    drainEvents();
    EXPECT_TRUE(old.isNull());

    // A cell that grows by itself is measured again when it asks for a new layout.
    auto* cell = static_cast<SizedCell*>(f.view.cellWidget(4));
    const_cast<int&>(cell->base) = 90;
    // The request for a new layout travels as a posted event, so the new height is expected only
    // after the queue is drained.
    cell->updateGeometry();
    drainEvents();
    EXPECT_EQ(f.view.rowHeight(4), 90 * 400 / w);
}

TEST(ParagraphListView, ModelResetAndEmptyModels) {
    ListFixture f(variedHeights(100), 80);
    // Starts from a scrolled position, so the empty model must also bring the offset range back to
    // 0.
    f.view.setScrollOffset(500);
    HeightModel empty({});
    f.view.setModel(&empty);
    EXPECT_EQ(f.view.liveCellCount(), 0);
    // With no rows, the row queries answer -1 and not 0, which would be a valid row.
    EXPECT_EQ(f.view.firstVisibleRow(), -1);
    EXPECT_EQ(f.view.topmostVisibleRow(), -1);
    EXPECT_EQ(f.view.maxScrollOffset(), 0);
    f.view.centerOn(3); // nothing to do, nothing breaks
    f.view.setModel(nullptr);
    {
        // Destroyed at the end of the block while the view still uses it. The view has to drop its
        // cells by itself, as no call to setModel follows.
        HeightModel shortLived(variedHeights(20));
        f.view.setModel(&shortLived);
        EXPECT_GT(f.view.liveCellCount(), 0);
    }
    EXPECT_EQ(f.view.liveCellCount(), 0) << "a model that goes away empties the list";
    EXPECT_EQ(liveCells(f.view), 0);
}

TEST(ParagraphListView, AResetCanOpenAtARowWithoutMakingTheRowsAboveIt) {
    ListFixture f(variedHeights(100), 80);
    HeightModel other(variedHeights(300));
    // The request waits for the next model, so the row may lie beyond the current one, which has
    // only 100 rows.
    f.view.alignAtNextReset(200, 0.0);
    // From here the record holds only rows made for the new model; its smallest entry shows
    // whether any row above 200 was built on the way.
    f.factory.made.clear();
    f.view.setModel(&other);
    EXPECT_EQ(f.view.firstVisibleRow(), 200);
    EXPECT_EQ(f.view.rowRect(200).top(), 0);
    ASSERT_FALSE(f.factory.made.empty());
    EXPECT_GE(*std::min_element(f.factory.made.begin(), f.factory.made.end()), 200);

    // Once: the reset after opens at the top; a row the new rows lack is not sought.
    HeightModel again(variedHeights(300));
    f.view.setModel(&again);
    EXPECT_EQ(f.view.firstVisibleRow(), 0);
    HeightModel few(variedHeights(10));
    f.view.alignAtNextReset(50, 0.5);
    // Row 50 does not exist among 10 rows, so the request is dropped and the list opens at the top
    // instead of at its last row.
    f.view.setModel(&few);
    EXPECT_EQ(f.view.firstVisibleRow(), 0);
    EXPECT_EQ(f.view.scrollOffset(), 0);
}

TEST(ParagraphListView, WheelScrollsSmoothlyByPixels) {
    ListFixture f(variedHeights(1000), 100);
    QSignalSpy offsets(&f.view, &ParagraphListView::scrollOffsetChanged);
    QSignalSpy settled(&f.view, &ParagraphListView::scrollSettled);
    const QPointF at(100, 100);
    // An angle of 120 is one notch of an ordinary wheel, and a negative one scrolls towards the
    // end. The pixel delta is left empty, which selects the eased path.
    QWheelEvent notch(at, f.view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.view.viewport(), &notch);
    // The number of lines per notch comes from the platform's settings, at 20 pixels a line: 3
    // lines would make a target of 60.
    const int target = QApplication::wheelScrollLines() * 20;
    (void)QTest::qWaitFor([&] { return f.view.scrollOffset() == target; }, 2000);
    EXPECT_EQ(f.view.scrollOffset(), target);
    EXPECT_GT(offsets.count(), 1) << "eased in steps, not one jump";
    // The wait accepts only a signal sent from now on, so settling has to be reported after the
    // offset has reached its target.
    EXPECT_TRUE(settled.wait(2000));

    // A pixel delta, as a touchpad sends it, is applied at once and in full, with no easing to
    // wait for.
    QWheelEvent pixels(at, f.view.viewport()->mapToGlobal(at), QPoint(0, -7), QPoint(0, -7), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.view.viewport(), &pixels);
    EXPECT_EQ(f.view.scrollOffset(), target + 7);

    f.view.setScrollEnabled(false);
    QCoreApplication::sendEvent(f.view.viewport(), &pixels);
    EXPECT_EQ(f.view.scrollOffset(), target + 7) << "no scrolling during a pinch";
}

TEST(ParagraphListView, PageFlowShowsOneRowAtATime) {
    ListFixture f(variedHeights(20), 100);
    f.view.scrollToRow(5, 0.0);
    // Created before the switch of flow, so the later count of 1 also shows that entering page
    // flow announced no page change; only the key press did.
    QSignalSpy pages(&f.view, &ParagraphListView::pageChanged);
    f.view.setFlow(ParagraphListView::Flow::page);
    EXPECT_EQ(f.view.currentPage(), 5) << "opens at the row that was on top";
    EXPECT_EQ(f.view.liveCellCount(), 1);
    ASSERT_NE(f.view.cellWidget(5), nullptr);
    QTest::keyClick(&f.view, Qt::Key_Right);
    EXPECT_EQ(f.view.currentPage(), 6);
    EXPECT_EQ(pages.count(), 1);
    EXPECT_EQ(f.view.liveCellCount(), 1);
    // A page past the end becomes the last one, 19 of 20 rows counted from 0, and the right key
    // there changes nothing.
    f.view.setCurrentPage(100);
    EXPECT_EQ(f.view.currentPage(), 19);
    QTest::keyClick(&f.view, Qt::Key_Right);
    EXPECT_EQ(f.view.currentPage(), 19);
    f.view.setCurrentPage(12);
    // The current page becomes the top row of the list, the reverse of what happened on entering
    // page flow.
    f.view.setFlow(ParagraphListView::Flow::list);
    EXPECT_EQ(f.view.topmostVisibleRow(), 12);
}

TEST(ParagraphListView, ScreenshotOfTextCells) {
    struct TextModel : QAbstractListModel {
        int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 400; }
        QVariant data(const QModelIndex& i, int role) const override {
            if (role != Qt::DisplayRole) return {};
            QString text;
            // Gives 12 to 71 words depending on the row, so that wrapped heights differ; row 200
            // has 12 + 7400 % 60 = 32 words.
            for (int w = 0; w < 12 + (i.row() * 37) % 60; ++w)
                text += QStringLiteral("word%1 ").arg((i.row() + w) % 17);
            return text.trimmed();
        }
    } model;
    // Leaves the height guess to the base class, so this also exercises a factory that only makes
    // cells.
    struct TextFactory : ParagraphCellFactory {
        QWidget* createCell(const QModelIndex& index, QWidget* parent) override {
            auto* cell = new QWidget(parent);
            auto* layout = new QVBoxLayout(cell);
            layout->setContentsMargins(0, 0, 0, 22);
            auto* number = new QLabel(QString::number(index.row() + 1), cell);
            number->setStyleSheet(QStringLiteral("color: grey"));
            auto* body = new QLabel(index.data().toString(), cell);
            // Wrapping makes the label's height depend on its width, and the layout passes that on
            // to the cell. The row heights checked below rest on it.
            body->setWordWrap(true);
            layout->addWidget(number);
            layout->addWidget(body);
            return cell;
        }
    } factory;
    ParagraphListView view;
    view.resize(420, 640);
    view.setContentPadding(QMargins(16, 10, 16, 10));
    view.setCellFactory(&factory);
    view.setModel(&model);
    view.show();
    view.centerOn(200);
    EXPECT_NEAR(view.rowRect(200).center().y(), view.viewport()->height() / 2, 1);
    for (int row = view.firstVisibleRow(); row <= view.lastVisibleRow(); ++row)
        EXPECT_EQ(view.rowRect(row).height(),
                  view.cellWidget(row)->heightForWidth(view.cellWidget(row)->width()));
    const QImage shot = view.grab().toImage();
    // Saving an image does not create missing folders, so the path has to exist first.
    QDir().mkpath(test::screenshotFolder());
    EXPECT_TRUE(shot.save(test::screenshotFolder() + QStringLiteral("/ui_common_paragraph_list.png")));
}

namespace {

// A cell whose picture tells its row and every line of it apart: a band of the row's colour with
// its number, over rows of differing heights.
class BandCell : public QWidget {
  public:
    BandCell(int row, QWidget* parent) : QWidget(parent), _row(row) {}
    // Heights run from 40 to 129: row 1 is 40 + 53 = 93 tall and row 2 is 40 + 106 % 90 = 56. They
    // do not depend on the width.
    QSize sizeHint() const override { return {400, 40 + (_row * 53) % 90}; }
    // Goes up with each paint event, which shows whether a cell was merely shifted with the
    // picture or drawn again.
    int paints = 0;

  protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter p(this);
        // Neighbouring rows are 47 degrees of hue apart, so a strip left over from another row
        // stands out in the comparison.
        p.fillRect(rect(), QColor::fromHsv((_row * 47) % 360, 160, 230));
        p.setPen(Qt::black);
        p.drawText(rect().adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop, QString::number(_row));
        // Marks the cell's last pixel line, so a picture shifted wrongly by a single pixel
        // differs.
        p.drawLine(0, height() - 1, width(), height() - 1);
    }

  private:
    int _row;
};

class BandFactory : public ParagraphCellFactory {
  public:
    QWidget* createCell(const QModelIndex& index, QWidget* parent) override { return new BandCell(index.row(), parent); }
    int estimateHeight(const QModelIndex&, int) const override { return 60; }
};

// What the window shows of the viewport now, as its backing store holds it.
QImage shownViewport(const ParagraphListView& view) {
    QWidget* window = view.window();
    const QPoint at = view.viewport()->mapTo(window, QPoint(0, 0));
    const QPixmap screen = window->screen()->grabWindow(window->winId());
    // Both images compared in the test use this one format, because QImage treats images of
    // different formats as unequal.
    return screen.copy(QRect(at, view.viewport()->size())).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The view shifts what it showed by each step and paints only what came in: what the window shows
// after every step is the picture a full paint at that place gives, whatever the step.
TEST(ParagraphListView, AScrolledPictureIsTheOneAFullPaintGives) {
    // The heights are placeholders that the band cells never read; the model only supplies 400
    // rows.
    HeightModel model(std::vector<int>(400, 0));
    BandFactory factory;
    ParagraphListView view;
    view.resize(400, 500);
    view.setContentPadding(QMargins(6, 10, 6, 10));
    view.setCellFactory(&factory);
    view.setModel(&model);
    view.show();
    // Until the window is exposed nothing has been painted into it, and there would be no picture
    // to compare.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    struct Step {
        int pixels;
        const char* what;
    };
    // In a viewport 500 high, 480 leaves a narrow strip to reuse and 900 leaves nothing. The
    // offsets run 120, 127, 607, 1507, 1307, 1308 and finally 0, where the last step is cut short.
    const Step steps[] = {{-120, "down a touchpad's step"}, {-7, "down a few pixels"}, {-480, "down most of a screen"},
                          {-900, "down past a screen"},      {200, "back up"},          {-1, "down a pixel"},
                          {100000, "to the top"}};
    // The paints of each cell wholly in view before the step and after it (moved by `by`).
    const auto keptPaints = [&view](int by) {
        const int h = view.viewport()->height();
        std::map<int, int> paints;
        for (int row = view.firstVisibleRow(); row >= 0 && row <= view.lastVisibleRow(); ++row) {
            const QRect r = view.rowRect(row);
            // A positive step moves rows down on the screen. With a step of -120, a row at 100
            // would end at -20 and is left out, while one at 200 moves to 80 and counts if its
            // bottom fits too.
            if (r.top() >= 0 && r.bottom() < h && r.top() + by >= 0 && r.bottom() + by < h)
                paints[row] = static_cast<BandCell*>(view.cellWidget(row))->paints;
        }
        return paints;
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Taken before the wheel event, and after the previous step's full grab, whose paints also
        // raise the counters.
        const std::map<int, int> kept = keptPaints(step.pixels);
        const QPointF at(100, 100);
        QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), QPoint(0, step.pixels), QPoint(0, step.pixels),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &wheel);
        drainEvents();
        if (std::abs(step.pixels) < view.viewport()->height()) {
            for (const auto& [row, paints] : kept)
                EXPECT_EQ(static_cast<BandCell*>(view.cellWidget(row))->paints, paints) << "row " << row << " painted again";
        }
        // Captured before the full paint below, so the window's picture comes from the scroll step
        // alone.
        const QImage shown = shownViewport(view);
        const QImage painted = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), painted.size());
        EXPECT_TRUE(shown == painted) << "offset " << view.scrollOffset();
    }
    EXPECT_EQ(view.scrollOffset(), 0);
}
