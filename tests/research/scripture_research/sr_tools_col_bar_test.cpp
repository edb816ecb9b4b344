/*
 * Drives the revision page's column bar with clicks on its chips and checks that the page's column
 * state in _cols, the header and the saved preferences agree afterwards. Most tests first call
 * open() and select() to get a page, then find the chip shown now by its object name and tap it.
 * One test needs no page and calls srToggleColumn on a bare layout. The last test docks the two
 * book panels and follows them through a change of workspace.
 */
#include "sr_rev_page_fixture.h"

#include "services/workspace/database_workspace_service.h"
#include "ui/reader/revision/rev_dock_ctl.h"
#include "ui/research/judge_notes_panel.h"
#include "ui/research/scripture/sr_col_bar.h"
#include "ui/research/scripture/sr_grid.h"

#include <QToolButton>

using namespace zelvora;
using namespace zelvora::test::sr;

namespace {

class SrColBarTest : public RevPageFixture {
  protected:
    void TearDown() override {
        // Taps, the reset button and setString leave values under these keys. They are removed
        // because the tests start from the default layout, for example with fitWin true and every
        // column but 14 having its chip.
        for (const char* key : {"sr_col_vis_v1", "sr_col_order_v1", "sr_fit_win", "sr_col_w_v1"})
            Preferences::instance().remove(QString::fromLatin1(key));
        RevPageFixture::TearDown();
    }
    // The chip of the bar shown now: a bar replaced by a rebuild waits hidden for its deletion.
    SrBarChip* chip(const QString& name) {
        // A new bar's items are shown in the next turn of the event loop.
        QApplication::processEvents();
        // isVisibleTo(page) looks at hidden parents between the chip and the page, so a hidden old
        // bar rules out its chips. Null means that no such chip is shown, which the tests also use
        // to prove that a column has none.
        for (SrBarChip* c : page->findChildren<SrBarChip*>(name))
            if (c->isVisibleTo(page)) return c;
        return nullptr;
    }
    QList<int> chipCols() {
        QList<int> out;
        // Follows the page's column order, so the result has the order of the layout and not of
        // the column numbers.
        for (int c : page->_cols.order)
            if (chip(QStringLiteral("srColChip%1").arg(c))) out << c;
        return out;
    }
    void tap(const QString& name) {
        // A failed assertion leaves only tap(), and the calling test goes on with its next line.
        SrBarChip* c = chip(name);
        ASSERT_TRUE(c) << name.toStdString();
        QTest::mouseClick(c, Qt::LeftButton);
    }
    QList<QString> dockSlots() const {
        QList<QString> out;
        for (const RevDockCtl::Item& i : page->dock()->items()) out << i.slot;
        return out;
    }
};

} // namespace

TEST_F(SrColBarTest, ToggleNeverHidesTheLastShownColumn) {
    SrColLayout cols;
    // Column 3 alone is shown, so its toggle is refused. With 5 shown as well, 3 may go; then 5 is
    // the last one and is refused in turn.
    for (int i = 0; i < kSrCols; ++i) cols.vis[i] = i == 3;
    EXPECT_FALSE(srToggleColumn(cols, 3));
    EXPECT_TRUE(cols.vis[3]);
    EXPECT_TRUE(srToggleColumn(cols, 5));
    EXPECT_TRUE(cols.vis[5]);
    EXPECT_TRUE(srToggleColumn(cols, 3));
    EXPECT_FALSE(cols.vis[3]);
    EXPECT_FALSE(srToggleColumn(cols, 5)) << "the one left";
    // Indexes just outside 0 to kSrCols - 1 change nothing and report false.
    EXPECT_FALSE(srToggleColumn(cols, -1));
    EXPECT_FALSE(srToggleColumn(cols, kSrCols));
}

TEST_F(SrColBarTest, ChipsShowAndHideColumnsAndAreSaved) {
    open();
    select(QStringLiteral("bkRev"));
    QList<int> expected;
    for (int c : page->_cols.order)
        if (c != 14) expected << c;
    EXPECT_EQ(chipCols(), expected);
    // Column 14 gets no chip even when a layout shows it.
    page->_cols.vis[14] = true;
    // vis was written directly and not by a chip, so the page has to be rebuilt before its bar can
    // follow.
    page->rebuild();
    EXPECT_FALSE(chip(QStringLiteral("srColChip14")));
    page->_cols.vis[14] = false;
    page->rebuild();

    tap(QStringLiteral("srColChip12"));
    EXPECT_FALSE(page->_cols.vis[12]);
    EXPECT_FALSE(page->header()->labelOf(12));
    // The chip of a hidden column stays in the bar with srShown false, as it is the way to bring
    // the column back.
    EXPECT_FALSE(chip(QStringLiteral("srColChip12"))->property("srShown").toBool());
    // A missing or unreadable value becomes an empty list here, which differs from the page's list
    // and fails the test.
    EXPECT_EQ(srParseVis(Preferences::instance().getString(QStringLiteral("sr_col_vis_v1")).value_or(QString())).value_or(QList<bool>{}),
              page->_cols.vis);
    tap(QStringLiteral("srColChip12"));
    EXPECT_TRUE(page->_cols.vis[12]);
    EXPECT_TRUE(page->header()->labelOf(12));

    // Down to one column: its chip keeps it.
    for (int c = 0; c < kSrCols; ++c) page->_cols.vis[c] = c == 1;
    page->rebuild();
    tap(QStringLiteral("srColChip1"));
    EXPECT_TRUE(page->_cols.vis[1]);
    // Column 1 was refused only for being the last; a hidden column can still be switched on.
    tap(QStringLiteral("srColChip2"));
    EXPECT_TRUE(page->_cols.vis[2]);
    shot(QStringLiteral("sr_col_bar"));
}

TEST_F(SrColBarTest, FittingAndResetOrderChangeOnlyWhatTheyName) {
    open();
    select(QStringLiteral("bkRev"));
    ASSERT_TRUE(page->_cols.fitWin);
    EXPECT_EQ(chip(QStringLiteral("srFitChip"))->text(), QStringLiteral("⤢ Fit to window"));
    tap(QStringLiteral("srFitChip"));
    EXPECT_FALSE(page->_cols.fitWin);
    EXPECT_EQ(chip(QStringLiteral("srFitChip"))->text(), QStringLiteral("⇆ Scroll sideways (Ctrl+wheel)"));
    // An optional holding false is expected, so a key that was never written fails too.
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("sr_fit_win")), std::optional<bool>(false));
    // Not fitted: the grid takes the columns' own widths.
    EXPECT_GE(page->_gridWidth, int(page->_cols.wAll()));
    tap(QStringLiteral("srFitChip"));
    EXPECT_TRUE(page->_cols.fitWin);

    // Order, one visibility and one width are all moved off their defaults, so that a reset
    // touching more than the order would be noticed.
    page->_moveCol(8, 0);
    page->_cols.vis[4] = false;
    page->_cols.w[2] = 333;
    page->rebuild();
    const QList<bool> vis = page->_cols.vis;
    const QList<double> widths = page->_cols.w;
    QApplication::processEvents();
    QToolButton* reset = nullptr;
    // The reset control is a QToolButton, which chip() can't find, so the search for the visible
    // one is repeated here.
    for (auto* b : page->findChildren<QToolButton*>(QStringLiteral("srResetOrder")))
        if (b->isVisibleTo(page)) reset = b;
    ASSERT_TRUE(reset);
    reset->click();
    EXPECT_EQ(page->_cols.order, QList<int>(kSrColDefaultOrder.cbegin(), kSrColDefaultOrder.cend()));
    EXPECT_EQ(page->_cols.vis, vis);
    EXPECT_EQ(page->_cols.w, widths);
    EXPECT_EQ(srParseOrder(Preferences::instance().getString(QStringLiteral("sr_col_order_v1")).value_or(QString())),
              std::optional<QList<int>>(page->_cols.order));
}

TEST_F(SrColBarTest, DamagedStoredVisibilityKeepsTheDefault) {
    const SrColLayout fresh;
    // In turn: no JSON, an object instead of an array, an array that is too short, one that shows
    // no column at all, and numbers in place of booleans.
    const char* stored[] = {"not json", "{\"a\":1}", "[true]",
                            "[false,false,false,false,false,false,false,false,false,false,false,false,false,false,false]",
                            "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]"};
    for (const char* s : stored) {
        Preferences::instance().setString(QStringLiteral("sr_col_vis_v1"), QString::fromLatin1(s));
        open();
        EXPECT_EQ(page->_cols.vis, fresh.vis) << s;
        EXPECT_EQ(chipCols().size(), kSrCols - 1) << s;
        // Dropping the window makes the next open() build a page that meets the next stored value.
        window.reset();
    }
}

TEST_F(SrColBarTest, TheBookPanelsDockBesideTheGridWithTheLocalCards) {
    open();
    select(QStringLiteral("bkRev"));
    QList<QString> uids;
    for (const JudgeCell& c : srJudgeCells(page->_cells)) uids << c.uid;
    EXPECT_EQ(uids, (QList<QString>{QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")}));

    tap(QStringLiteral("srNotesChip"));
    QTRY_VERIFY_WITH_TIMEOUT(dockSlots().contains(QStringLiteral("notes")), kRevWait);
    tap(QStringLiteral("srTalkChip"));
    QTRY_VERIFY_WITH_TIMEOUT(dockSlots().contains(QStringLiteral("hist")), kRevWait);
    QTRY_VERIFY_WITH_TIMEOUT(page->findChild<JudgePanel*>(), kRevWait);
    shot(QStringLiteral("sr_col_bar_docked"));

    // Another workspace: the panels of the old one close; the screen stays.
    auto other = bindWorkspace();
    // The signal is emitted by hand to tell the page of the new binding.
    emit DatabaseWorkspaceService::instance().changed();
    QTRY_VERIFY_WITH_TIMEOUT(!dockSlots().contains(QStringLiteral("notes")) && !dockSlots().contains(QStringLiteral("hist")),
                             kRevWait);
    EXPECT_TRUE(page->isVisible());
    // The workspace the panels came from keeps its rows.
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM paragraphs WHERE book_id = ?"), {revBook}).toInt(), 3);
}
