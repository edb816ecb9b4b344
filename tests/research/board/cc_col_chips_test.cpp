/*
 * Tests the column chips above the master view and the picker that switches columns on and off.
 * Two things are kept apart throughout: whether a column is on, which decides the events shown,
 * and whether its group's chips are hidden, which changes nothing about the events. Main columns
 * and the others each have their own hidden flag, held in static page state next to the set of
 * switched-off tracks. A change takes effect through a rebuild of the page, so the tests drain
 * pending work and look widgets up again before they check them.
 */
#include "tl_view_fixture.h"

#include "support/qtry.h"

#include "services/research/board/research_col_order.h"
#include "services/research/board/research_columns.h"
#include "ui/research/board/views/rs_col_chips.h"
#include "ui/research/board/views/rs_master_view.h"

#include <QCheckBox>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

namespace zelvora::test {
namespace {

// These literals are UTF-8 and must go through fromUtf8; fromLatin1 would turn each byte into a
// character of its own.
const char* const kCcLife = "솔바르 생애";      // a member of the grouped column "솔바르의 생애"
const char* const kCcExile = "솔바르의 유배";   // its second member
const char* const kCcOkeb = "오케브 생애";      // a member of "오케브의 생애"
const char* const kCcMeronel = "메로넬의 런던"; // a plain main column
const char* const kCcWorld = "세계 정치";       // general history
const char* const kCcRadio = "벨마르 라디오";   // the velmar group
const char* const kCcStray = "나만의 칸";       // named by an event only

class CcChips : public TlViewFixture {
  protected:
    void SetUp() override {
        TlViewFixture::SetUp();
        // The column order is shared by the whole process, so an order left by a drag in one test
        // would move the columns of the next.
        rsColOrder().clear();
    }
    void TearDown() override {
        // The picker is closed while its window still exists, before the base fixture takes the
        // page down.
        if (RsColPicker* p = rsOpenColPicker()) p->close();
        rsColOrder().clear();
        TlViewFixture::TearDown();
    }
    // Fills the board with nine events on seven tracks, with two each for kCcExile and kCcWorld.
    // The tests rely on these numbers: the group of kCcLife and kCcExile counts 1 + 2 = 3. Returns
    // null when no page opens, so callers have to check.
    RsMasterView* openMv(QSize size = QSize(1400, 900)) {
        putList(QString::fromLatin1(ResearchStore::kBoardKey),
                boardOf({{kCcLife, "1850"}, {kCcExile, "1853"}, {kCcExile, "1868"}, {kCcOkeb, "1844"}, {kCcMeronel, "1911"},
                         {kCcWorld, "1914"}, {kCcWorld, "1939"}, {kCcRadio, "1990"}, {kCcStray, "2001"}}));
        page = openPage(std::nullopt, {}, size);
        return page ? page->masterView() : nullptr;
    }
    // Drains first, because a rebuild may still be pending, and leaves out hidden chips. The list
    // follows the widget tree, not the places on screen; order on screen has to be read from the
    // positions.
    QList<RsColChip*> chips() const {
        pageShellDrain();
        QList<RsColChip*> out;
        for (RsColChip* c : window->findChildren<RsColChip*>())
            if (c->isVisible()) out.append(c);
        return out;
    }
    // Takes the name of the shown column, which for grouped tracks is the group's name and not
    // that of a member. Null means that the column has no visible chip.
    RsColChip* chip(const QString& column) const {
        for (RsColChip* c : chips())
            if (c->column() == column) return c;
        return nullptr;
    }
    // A missing button fails the test but ends only this helper, so the calling test runs on.
    void press(const char* name) {
        auto* b = visibleIn<QAbstractButton>(QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        b->click();
        pageShellDrain();
    }
    // Opens the picker by its button, for the other columns or for the main ones, and gives back
    // the one now open. It can be null, hence the ASSERT at each caller.
    RsColPicker* openPicker(bool others) {
        press(others ? "rsCcSelOthers" : "rsCcSelAll");
        RsColPicker* p = rsOpenColPicker();
        EXPECT_TRUE(p);
        if (p) {
            EXPECT_EQ(p->others(), others);
        }
        return p;
    }
};

TEST_F(CcChips, FirstStartShowsEveryColumnsEventsButNoChipUntilAPickerBringsThem) {
    RsMasterView* mv = openMv();
    ASSERT_TRUE(mv);
    // Nine events without a single chip: hidden chips do not mean that the columns are off.
    EXPECT_EQ(mv->events()->size(), 9) << "every column is on";
    EXPECT_TRUE(chips().isEmpty()) << "no chip on a first start";
    EXPECT_TRUE(visibleIn<QWidget>(QStringLiteral("rsCcSelAll")));
    EXPECT_TRUE(visibleIn<QWidget>(QStringLiteral("rsCcClearAll")));
    EXPECT_TRUE(visibleIn<QWidget>(QStringLiteral("rsCcSelOthers"))) << "an other column is visible";
    EXPECT_TRUE(visibleIn<QWidget>(QStringLiteral("rsCcNew")));

    // Ticking one main row brings the main group's chips, not the others'.
    RsColPicker* picker = openPicker(false);
    ASSERT_TRUE(picker);
    QCheckBox* meronel = nullptr;
    // A row is named by a fixed prefix and its track. The track is used here and not the group,
    // since kCcMeronel is a plain column where both are the same.
    for (QCheckBox* row : picker->rows())
        if (row->objectName() == QStringLiteral("rsColPickerRow-") + QString::fromUtf8(kCcMeronel)) meronel = row;
    ASSERT_TRUE(meronel);
    EXPECT_TRUE(meronel->isChecked());
    meronel->click(); // off
    // Cleared so that the ASSERT below proves a new find; the click rebuilt the picker, and the
    // old row must not be used any more.
    meronel = nullptr;
    pageShellDrain();
    for (QCheckBox* row : rsOpenColPicker()->rows())
        if (row->objectName().endsWith(QString::fromUtf8(kCcMeronel))) meronel = row;
    ASSERT_TRUE(meronel) << "the picker follows the rebuild";
    EXPECT_FALSE(meronel->isChecked());
    EXPECT_TRUE(chips().isEmpty()) << "unticking alone does not show the group";
    meronel->click(); // on again
    pageShellDrain();
    EXPECT_FALSE(TavirResearchPageState::rsMvMainOff());
    EXPECT_TRUE(chip(QString::fromUtf8(kCcMeronel)));
    // This column was never ticked. Its chip appears because the flag belongs to the whole main
    // group, not to the one row that was clicked.
    EXPECT_TRUE(chip(QStringLiteral("솔바르의 생애")));
    EXPECT_FALSE(chip(QString::fromUtf8(kCcWorld))) << "the others stay hidden";
    EXPECT_FALSE(visibleIn<QWidget>(QStringLiteral("rsCcVelmar")));
}

TEST_F(CcChips, HeaderClearAllHidesBothGroupsAndTheStoriesAndOnlyTheMainSelectAllBringsStoriesBack) {
    RsMasterView* mv = openMv();
    ASSERT_TRUE(mv);
    // The header's button reaches further than the picker's: it switches off the stories and hides
    // both groups, where the picker's button touches its own group only.
    press("rsCcClearAll");
    TavirResearchPageState* s = page->state();
    EXPECT_FALSE(s->_mvStoriesOn);
    EXPECT_TRUE(TavirResearchPageState::rsMvMainOff());
    EXPECT_TRUE(TavirResearchPageState::rsMvOthersOff());
    EXPECT_TRUE(chips().isEmpty());
    EXPECT_TRUE(visibleIn<QWidget>(QStringLiteral("rsCcSelOthers"))) << "stays while an other column is visible";
    EXPECT_TRUE(visibleIn<QWidget>(QStringLiteral("rsCcClearOthers")));

    // The others' "Select all": their chips and the badge come, the stories stay off.
    RsColPicker* others = openPicker(true);
    ASSERT_TRUE(others);
    // Brings back the others alone. The stories and the main group must stay as the header left
    // them, which the next checks pin down.
    others->findChild<QPushButton*>(QStringLiteral("rsColPickerAll"))->click();
    pageShellDrain();
    EXPECT_FALSE(s->_mvStoriesOn);
    EXPECT_FALSE(TavirResearchPageState::rsMvOthersOff());
    EXPECT_TRUE(TavirResearchPageState::rsMvMainOff());
    ASSERT_TRUE(chip(QString::fromUtf8(kCcWorld)));
    EXPECT_TRUE(chip(QString::fromUtf8(kCcWorld))->on());
    ASSERT_TRUE(chip(QString::fromUtf8(kCcRadio)));
    auto* badge = visibleIn<QWidget>(QStringLiteral("rsCcVelmar"));
    ASSERT_TRUE(badge);
    // Reading order as one number: the row counts 10000 times as much as the place within it. A
    // badge at x 900, y 0 gives 900 and a chip on the next row at x 8, y 30 gives 300008, so
    // wrapped chips still compare rightly while x stays below 10000.
    EXPECT_LT(badge->x() + badge->y() * 10000, chip(QString::fromUtf8(kCcRadio))->x() + chip(QString::fromUtf8(kCcRadio))->y() * 10000)
        << "the badge leads the velmar chips";
    // Together with the check above the order is general history, badge, radio.
    EXPECT_LT(chip(QString::fromUtf8(kCcWorld))->x() + chip(QString::fromUtf8(kCcWorld))->y() * 10000, badge->x() + badge->y() * 10000);
    EXPECT_FALSE(chip(QString::fromUtf8(kCcMeronel)));
    rsOpenColPicker()->close();

    // The main "Select all": main chips on and the stories back.
    RsColPicker* main = openPicker(false);
    ASSERT_TRUE(main);
    // The counterpart for the main group, and the one picker button that also brings the stories
    // back. With both groups on, the list holds all nine events again.
    main->findChild<QPushButton*>(QStringLiteral("rsColPickerAll"))->click();
    pageShellDrain();
    EXPECT_TRUE(s->_mvStoriesOn);
    EXPECT_FALSE(TavirResearchPageState::rsMvMainOff());
    ASSERT_TRUE(chip(QString::fromUtf8(kCcMeronel)));
    EXPECT_TRUE(chip(QString::fromUtf8(kCcMeronel))->on());
    EXPECT_EQ(mv->events()->size(), 9);

    // The picker's "Clear all" hides its group again, stories untouched.
    rsOpenColPicker()->findChild<QPushButton*>(QStringLiteral("rsColPickerNone"))->click();
    pageShellDrain();
    EXPECT_TRUE(TavirResearchPageState::rsMvMainOff());
    EXPECT_TRUE(s->_mvStoriesOn);
    EXPECT_FALSE(chip(QString::fromUtf8(kCcMeronel)));
    EXPECT_TRUE(chip(QString::fromUtf8(kCcWorld)));

    // "Clear others" switches the other columns off and hides their chips.
    rsOpenColPicker()->close();
    press("rsCcClearOthers");
    EXPECT_TRUE(TavirResearchPageState::rsMvOthersOff());
    EXPECT_TRUE(chips().isEmpty());
    // Looks at the column itself, since an empty chip row alone would also fit a group that is
    // merely hidden.
    EXPECT_FALSE(rsColOn(QString::fromUtf8(kCcWorld)));

    // An event on a track that is neither built in nor the user's still passes.
    rsUserTracks().removeAll(QString::fromUtf8(kCcStray));
    rsUserTracks().removeAll(QString::fromUtf8(kCcRadio));
    // Emptied first, so the marks found afterwards come from this one clear and not from the steps
    // before.
    TavirResearchPageState::rsMvOffG().clear();
    rsCcClearAll(s);
    pageShellDrain();
    QStringList left;
    for (const auto& e : *mv->events()) left.append(e->track);
    // The other seven events are gone; the two left stand in date order, 1990 before 2001.
    EXPECT_EQ(left, QStringList({QString::fromUtf8(kCcRadio), QString::fromUtf8(kCcStray)}));
}

TEST_F(CcChips, AChipCountsTheWholeStoreAndSwitchesEveryMemberOfItsGroupFollowingTheFirst) {
    RsMasterView* mv = openMv();
    ASSERT_TRUE(mv);
    // Shows both chip groups directly, without the way through a picker. The functions return
    // references to the static flags, so they can be assigned to.
    TavirResearchPageState::rsMvMainOff() = false;
    TavirResearchPageState::rsMvOthersOff() = false;
    // The change is made inside rebuild(), so the page is built anew with the query already in
    // place.
    page->state()->rebuild([] { TavirResearchPageState::rsMvQuery() = QStringLiteral("nothing matches this"); });
    pageShellDrain();
    EXPECT_TRUE(mv->events()->isEmpty());
    const QString life = QStringLiteral("솔바르의 생애");
    // The events of 1850, 1853 and 1868. The list above is empty at this moment, so the count
    // cannot come from what is shown.
    EXPECT_EQ(_rsChipCount(page->state(), life), 3) << "both members, filters ignored";
    EXPECT_EQ(_rsChipCount(page->state(), QString::fromUtf8(kCcWorld)), 2);
    RsColChip* c = chip(life);
    ASSERT_TRUE(c);
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, c->height() / 2));
    pageShellDrain();
    const QSet<QString>& off = TavirResearchPageState::rsMvOffG();
    // The set holds the member tracks and not the group's name, so a click has to enter both.
    EXPECT_TRUE(off.contains(QString::fromUtf8(kCcLife)) && off.contains(QString::fromUtf8(kCcExile)));
    ASSERT_TRUE(chip(life));
    EXPECT_FALSE(chip(life)->on());
    // Only the first member back on: the chip reads on.
    TavirResearchPageState::rsMvOffG().remove(QString::fromUtf8(kCcLife));
    page->state()->rebuild();
    pageShellDrain();
    EXPECT_TRUE(chip(life)->on());
}

TEST_F(CcChips, OnlyUserColumnsCarryTheDeleteIcon) {
    rsUserMade().insert(QString::fromUtf8(kCcStray));
    RsMasterView* mv = openMv();
    ASSERT_TRUE(mv);
    rsUserMade().insert(QString::fromUtf8(kCcStray));
    page->state()->rebuild([] { TavirResearchPageState::rsMvMainOff() = false; });
    pageShellDrain();
    ASSERT_TRUE(chip(QString::fromUtf8(kCcStray)));
    // Compares both ways: the user's column must have the icon, and no other visible chip may have
    // one.
    for (RsColChip* c : chips()) {
        auto* del = c->findChild<QToolButton*>(QStringLiteral("rsCcDelete"));
        EXPECT_EQ(del != nullptr, c->column() == QString::fromUtf8(kCcStray)) << c->column().toStdString();
        if (del) {
            EXPECT_EQ(del->toolTip(), QStringLiteral("Delete this column"));
        }
    }
}

TEST_F(CcChips, ColumnMovesLandBeforeTheirTarget) {
    const QStringList cols = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    // The column is taken out first and then put in front of the target, which matters when it
    // moves to the right: a onto c leaves bcd and gives bacd. A target that is not in the list
    // means the end, and a moving name that is not in the list is simply inserted.
    struct Case {
        const char* moving;
        const char* target;
        const char* want;
    } cases[] = {
        {"a", "c", "bacd"}, // from the left
        {"d", "b", "adbc"}, // from the right
        {"b", "b", "abcd"}, // on itself
        {"a", "gone", "bcda"},
        {"new", "a", "newabcd"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(rsMoveColIn(cols, QString::fromLatin1(k.moving), QString::fromLatin1(k.target)).join(QString()), QString::fromLatin1(k.want))
            << k.moving << " on " << k.target;
    }
}

TEST_F(CcChips, AChipDroppedOnAnotherSavesTheWholeOrderAndOneOnAGoneColumnGoesLast) {
    RsMasterView* mv = openMv();
    ASSERT_TRUE(mv);
    page->state()->rebuild([] { TavirResearchPageState::rsMvMainOff() = false; });
    // Read after the rebuild, as the order from which the expected result is worked out below.
    const QStringList before = kRsVisibleCols();
    const QString meronel = QString::fromUtf8(kCcMeronel);
    const QString life = QStringLiteral("솔바르의 생애");
    // Makes sure that the drop really changes something; if the moved column already stood before
    // its target, the test would pass without a move.
    ASSERT_GT(before.indexOf(meronel), before.indexOf(life));
    RsColChip* target = chip(life);
    ASSERT_TRUE(target);

    QMimeData self;
    // The dragged column travels as plain text, its name, and the target compares that with its
    // own.
    self.setText(life);
    QDragEnterEvent refused(QPoint(5, 5), Qt::MoveAction, &self, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &refused);
    EXPECT_FALSE(refused.isAccepted()) << "a chip refuses itself";
    EXPECT_FALSE(target->dropHover());

    QMimeData mime;
    mime.setText(meronel);
    // The events are made and sent by hand, because a real drag runs a loop of its own until the
    // mouse button is released.
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(target->dropHover()) << "the target shows its left border";
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &drop);
    pageShellDrain();
    // Removed first and then inserted at the target's new index, the same rule as in the table of
    // moves above.
    QStringList want = before;
    want.removeAll(meronel);
    want.insert(want.indexOf(life), meronel);
    EXPECT_EQ(rsColOrder(), want);
    EXPECT_EQ(kRsVisibleCols(), want);
    // The stored value is compared as text, so the expected list is written out by the JSON
    // library too and not put together by hand.
    nlohmann::ordered_json stored = nlohmann::ordered_json::array();
    for (const QString& c : want) stored.push_back(c.toStdString());
    EXPECT_EQ(storedByCli(kRsColOrderKey), QString::fromStdString(stored.dump())) << "the whole list, saved at once";
    ASSERT_TRUE(chip(meronel));
    // Neighbours on one row stand 5 pixels apart, so this proves both the order and that nothing
    // lies between them.
    EXPECT_EQ(chip(meronel)->x() + chip(meronel)->width() + 5, chip(life)->x()) << "the chips follow the new order";

    // Dropped on a chip whose column is gone meanwhile: to the end.
    _rsMoveCol(page->state(), life, QStringLiteral("지워진 칸"));
    pageShellDrain();
    EXPECT_EQ(rsColOrder().last(), life);
    EXPECT_TRUE(storedByCli(kRsColOrderKey).endsWith(QStringLiteral("\"솔바르의 생애\"]")));
}

TEST_F(CcChips, PickerPlacementOpensBelowWithRoomAndAboveWhenTheRoomIsAbove) {
    // Table: anchor point, chip top, room -> side, edge, height cap, left.
    struct Case {
        QPointF anchor;
        double top;
        QSizeF room;
        bool up;
        int edge;
        int maxH;
        int left;
        int width;
    } cases[] = {
        {{30, 100}, 68, {1200, 800}, false, 100, 560, 30, 340},
        {{1100, 100}, 68, {1200, 800}, false, 100, 560, 852, 340},  // pushed in from the right
        {{30, 700}, 668, {1200, 800}, true, 664, 560, 30, 340},     // below 88 < 220 and above 660
        {{30, 610}, 578, {1200, 800}, true, 574, 560, 30, 340},     // below 178 < 220, above 570
        {{30, 150}, 118, {1200, 300}, false, 150, 138, 30, 340},    // below 138 and above 110: stays below
        {{0, 100}, 68, {200, 400}, false, 100, 288, 8, 220},        // narrow: the least width, kept at 8
    };
    for (const Case& k : cases) {
        const RsPickerPlace p = rsPickerPlace(k.anchor, k.top, k.room);
        EXPECT_EQ(p.up, k.up) << k.anchor.y();
        EXPECT_EQ(p.edge, k.edge) << k.anchor.y();
        EXPECT_EQ(p.maxH, k.maxH) << k.anchor.y();
        EXPECT_EQ(p.left, k.left) << k.anchor.x();
        EXPECT_EQ(p.width, k.width);
    }

    // The real picker under its chip at the top, then over it when the window is short.
    RsMasterView* mv = openMv(QSize(1400, 900));
    ASSERT_TRUE(mv);
    RsColPicker* picker = openPicker(false);
    ASSERT_TRUE(picker);
    auto* anchor = visibleIn<QWidget>(QStringLiteral("rsCcSelAll"));
    // Window coordinates, because the panel is placed against the window while the chip sits deep
    // inside the page. The point is the first row below the chip.
    const QPoint chipBl = anchor->mapTo(window.get(), QPoint(0, anchor->height()));
    EXPECT_FALSE(picker->place().up);
    EXPECT_EQ(picker->panel()->y(), chipBl.y() + 4);
    EXPECT_EQ(picker->panel()->x(), chipBl.x());
    // The panel carries a graphics effect when it opens; the shot waits until that is gone, so it
    // shows the panel in its final look.
    QTRY_VERIFY_WITH_TIMEOUT(picker->panel()->graphicsEffect() == nullptr, 15000);
    QDir().mkpath(screenshotFolder());
    window->grab().save(screenshotFolder() + QStringLiteral("/cc_column_picker.png"));
    // The barrier follows the window.
    window->resize(1300, 850);
    QTRY_COMPARE_WITH_TIMEOUT(picker->geometry(), window->rect(), 15000);
    // A press on the barrier keeps it open.
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(2, 2));
    pageShellDrain();
    EXPECT_EQ(rsOpenColPicker(), picker);
    picker->findChild<QPushButton*>(QStringLiteral("rsColPickerClose"))->click();
    pageShellDrain();
    EXPECT_FALSE(rsOpenColPicker());

    // Shift the chip to near the window's bottom: the picker opens upwards, clear of the chip.
    window->layout()->removeWidget(page);
    page->setGeometry(0, 700, 1400, 800);
    pageShellDrain();
    picker = openPicker(false);
    ASSERT_TRUE(picker);
    anchor = visibleIn<QWidget>(QStringLiteral("rsCcSelAll"));
    const int chipTop = anchor->mapTo(window.get(), QPoint(0, 0)).y();
    EXPECT_TRUE(picker->place().up) << chipTop;
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge. The gap
    // to the chip is 4 pixels, as it is when opening downwards.
    EXPECT_EQ(picker->panel()->geometry().bottom() + 1, chipTop - 4);
    EXPECT_LE(picker->panel()->height(), picker->place().maxH);
}

TEST_F(CcChips, OnAResearchDatabaseBoardThePickersBringTheColumnsIn) {
    ResearchDbHub& hub = ResearchDbHub::instance();
    hub.init(docs);
    // Builds one row of values for rs_event. The strings go in through one arg() call, which
    // replaces the markers in a single pass, so a percent sign inside a value is not taken for a
    // marker.
    const auto row = [](const char* id, const char* track, const char* year) {
        return QStringLiteral("('%1', '%2', '%3', 'Card', '{\"id\":\"%1\",\"title\":\"Card\",\"year\":\"%3\",\"track\":\"%2\"}', '', 0, '', '', 0)")
            .arg(QString::fromUtf8(id), QString::fromUtf8(track), QString::fromUtf8(year));
    };
    // The file lies outside the documents folder, so the import has to bring it in.
    const QString source = rdbpanel::researchFile(docs + QStringLiteral("/../outside/cc.qrvr"), QStringLiteral("qrv-cc"), QStringLiteral("world"),
                                                  QStringLiteral("INSERT INTO rs_event VALUES ") + row("d1", kCcMeronel, "1911") +
                                                      QStringLiteral(", ") + row("d2", kCcWorld, "1914") + QStringLiteral(", ") +
                                                      row("d3", kCcLife, "1850") + QStringLiteral(";"));
    ASSERT_TRUE(awaitTask(hub.importFile(source), 60000));
    // Opened after the import, so the page finds the database; the check of fromDb confirms that
    // the board really reads from it.
    page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(researchStore().fromDb);
    RsMasterView* mv = page->masterView();
    ASSERT_TRUE(mv);
    // Later checks count against this number rather than a fixed one, so they hold for whatever
    // the board loaded.
    const qsizetype all = researchStore().events->size();
    ASSERT_GT(all, 0);
    EXPECT_TRUE(mv->events()->isEmpty()) << "columns start off";
    RsColPicker* main = openPicker(false);
    ASSERT_TRUE(main);
    main->findChild<QPushButton*>(QStringLiteral("rsColPickerAll"))->click();
    pageShellDrain();
    main->close();
    pageShellDrain();
    // Of the three inserted events, d2 is on kCcWorld, which belongs to the others; it is the one
    // still left out.
    EXPECT_EQ(page->masterView()->events()->size(), all - 1) << "the main columns are in, the general history not yet";
    RsColPicker* others = openPicker(true);
    ASSERT_TRUE(others);
    // A database board lists only the other columns it has events for, here a single one, so
    // clicking the first row is enough.
    ASSERT_EQ(others->rows().size(), 1);
    others->rows().first()->click();
    pageShellDrain();
    others->close();
    pageShellDrain();
    EXPECT_EQ(page->masterView()->events()->size(), all);
    EXPECT_FALSE(chips().isEmpty());
}

} // namespace
} // namespace zelvora::test
