/*
 * Drives the message list through a whole page and then through its model and view alone. The page
 * tests fill an inbox, send taps, keys, clicks and touches, and read back the selection, the
 * current message, the anchor and the widgets that follow them. The model tests hold setRows and
 * setLook to the signals they emit, since a view knows of a change only through those. The paint
 * tests go one step further and compare the regions painted and the pixels on screen with the new
 * list. Header objects are compared by address in much of this, so whether two lists share an
 * object or hold equal copies decides what a case means.
 */
#include "mail/mail_page/mail_page_fixture.h"

#include "support/qtry.h"
#include "ui/mail/mail_page_parts.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPointingDevice>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <new>

namespace zelvora::test {
namespace {

// Fixture that speaks in row numbers. Its helpers translate between the headers held in the page's
// state and their places in the rows visible now, so a number read before a search or a reload may
// name another message afterwards.
class MailListSelection : public MailPageFixture {
  protected:
    // Opens the page on one account with n messages and waits until it has settled. Ids fall from
    // 100 and the days run from 20 down to 1 before they repeat, so for the small lists here row i
    // holds "subject i" from "Sender i".
    MailPage& openWithRows(int n) {
        addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
        QList<MailHeaderItem> rows;
        for (int i = 0; i < n; ++i)
            rows << ms1Header(100 - i, QStringLiteral("subject %1").arg(i), QStringLiteral("Sender %1").arg(i), ms1Day(20 - i % 20));
        source.inbox[QStringLiteral("a1")].rows = rows;
        MailPage& p = open();
        EXPECT_TRUE(settled());
        return p;
    }
    QList<MailHeaderRef> visible() const { return page->listView()->mailModel()->rows(); }
    // The numbers come in the order _selected yields its headers, so comparing with a list checks
    // that order as well. A selected header that is not visible shows up as -1 instead of being
    // dropped.
    QList<int> selectedRows() const {
        QList<int> out;
        const QList<MailHeaderRef> v = visible();
        for (const MailHeaderRef& h : page->state()._selected) out << int(v.indexOf(h));
        return out;
    }
    // -1 stands for two states: no current message, or a current message that the visible rows do
    // not hold.
    int currentRow() const { return page->state()._current ? int(visible().indexOf(page->state()._current)) : -1; }
    // Calls the page's tap handler directly, with no mouse event and no hit test. The row must
    // exist, because v[row] is read without a range check here.
    void tap(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QList<MailHeaderRef> v = visible();
        page->_onMessageTap(row, v[row], v, mods);
    }
    // Delivers the press straight to the list view and returns once it is handled, so the state
    // can be read on the next line. No release follows; repeat marks the press as one from a held
    // key.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, k, mods, QString(), repeat);
        QCoreApplication::sendEvent(page->listView(), &event);
    }
};

TEST_F(MailListSelection, ClickCtrlClickAndShiftRanges) {
    openWithRows(6);
    tap(1);
    EXPECT_EQ(selectedRows(), QList<int>{1});
    EXPECT_EQ(currentRow(), 1);
    EXPECT_EQ(page->state()._anchor, 1);
    tap(3, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), (QList<int>{1, 3}));
    EXPECT_EQ(page->state()._anchor, 3);
    // Meta toggles as Control does: row 3 was selected, so this takes it out and leaves row 1. The
    // anchor stays at 3 although that row is no longer selected, which the Shift tap below builds
    // on.
    tap(3, Qt::MetaModifier);
    EXPECT_EQ(selectedRows(), QList<int>{1});
    // The range runs backwards from anchor 3 to row 0. It brings row 3 back in and takes in row 2,
    // which had not been tapped, and the tapped end, not the anchor, becomes current.
    tap(0, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(page->state()._anchor, 3) << "the anchor stays";
    EXPECT_EQ(currentRow(), 0);
}

// Rows are drawn into kept pictures: painting again draws none anew, a change draws again only
// the rows whose look it changed, and what shows is each row's state now.
TEST_F(MailListSelection, RowPicturesAreDrawnAgainOnlyForRowsThatChanged) {
    openWithRows(6);
    MailListView* list = page->listView();
    auto* delegate = static_cast<MailListDelegate*>(list->itemDelegate());
    // Reads a row's background from one pixel near its top right corner, a spot meant to be clear
    // of text. The alpha byte is masked off so that the value compares with the plain RGB
    // constants below.
    const auto groundOf = [&](const QImage& shot, int row) {
        const QRect r = list->visualRect(list->mailModel()->index(row));
        return shot.pixelColor(r.right() - 2, r.top() + 3).rgb() & 0xFFFFFFu;
    };
    const QRgb currentGround = 0xD6E9FF, selectedGround = 0xEEF5FF;
    // The first grab fills the kept pictures. The count is taken after it, so what follows is
    // measured as a difference and does not depend on how many pictures the page drew while
    // opening.
    list->viewport()->grab();
    const int drawn = delegate->picturesDrawn();
    EXPECT_GE(drawn, 6);
    list->viewport()->grab();
    EXPECT_EQ(delegate->picturesDrawn(), drawn) << "an unchanged row was drawn again";

    tap(1);
    // Ticking row 3 selects it without making it current, so the two changed rows have different
    // looks: row 1 has the current ground and row 3 the selected one.
    page->_toggleChecked(3, visible()[3]);
    QImage shot = list->viewport()->grab().toImage();
    EXPECT_EQ(delegate->picturesDrawn(), drawn + 2);
    EXPECT_EQ(groundOf(shot, 1), currentGround);
    EXPECT_EQ(groundOf(shot, 3), selectedGround);
    for (int row : {0, 2, 4}) {
        EXPECT_NE(groundOf(shot, row), currentGround) << row;
        EXPECT_NE(groundOf(shot, row), selectedGround) << row;
    }

    // A plain tap on row 2: rows 1 and 3 lose their marks, row 2 becomes current.
    tap(2);
    shot = list->viewport()->grab().toImage();
    // Two drawings came from the step before and three from this tap: rows 1 and 3 going back to
    // plain and row 2 becoming current. A returning look is drawn anew here rather than found
    // again.
    EXPECT_EQ(delegate->picturesDrawn(), drawn + 5);
    EXPECT_EQ(groundOf(shot, 2), currentGround);
    // Row 0 was not touched in this test, so its ground serves as the plain one without fixing
    // that colour in the test.
    EXPECT_EQ(groundOf(shot, 1), groundOf(shot, 0));
    EXPECT_EQ(groundOf(shot, 3), groundOf(shot, 0));
}

TEST_F(MailListSelection, ShiftWithoutAnAnchorIsAPlainClick) {
    openWithRows(4);
    // No anchor exists on a freshly opened list, so there is no range to span: row 2 alone is
    // selected and becomes the anchor for a later Shift click.
    tap(2, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), QList<int>{2});
    EXPECT_EQ(page->state()._anchor, 2);
}

TEST_F(MailListSelection, ShiftClickAfterTheListShrankClampsTheAnchor) {
    openWithRows(8);
    tap(7);
    page->_addSearchTerm(QStringLiteral("subject 1"));
    // "subject 1" alone is visible now; the anchor 7 lies past its end.
    ASSERT_EQ(visible().size(), 1);
    // With one row visible, the anchor 7 has to be brought down to 0 before the range is built.
    // Used as it is, it would index past the end of the visible rows.
    tap(0, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), QList<int>{0});
}

TEST_F(MailListSelection, ArrowsMoveAndStopAtTheEdges) {
    openWithRows(5);
    key(Qt::Key_Up);
    EXPECT_EQ(currentRow(), 4) << "Up without a current message opens the last row";
    key(Qt::Key_Down);
    EXPECT_EQ(currentRow(), 4) << "the last row stops Down";
    // Clearing first drops the current row 4, so the tap on row 0 starts from a clean state and
    // the edge at the top can be checked like the one at the bottom.
    page->_clearSelection();
    tap(0);
    // The scroll position is kept for comparison because Up on the first row must do nothing at
    // all, which includes not moving the list.
    const int scrolled = page->listView()->verticalScrollBar()->value();
    key(Qt::Key_Up);
    EXPECT_EQ(currentRow(), 0);
    EXPECT_EQ(page->listView()->verticalScrollBar()->value(), scrolled);
    key(Qt::Key_Down, Qt::NoModifier, true);
    key(Qt::Key_Down, Qt::NoModifier, true);
    EXPECT_EQ(currentRow(), 2) << "held arrows keep moving";
    EXPECT_EQ(selectedRows(), QList<int>{2});
}

TEST_F(MailListSelection, DownWithoutACurrentMessageOpensTheFirstRow) {
    openWithRows(3);
    key(Qt::Key_Down);
    EXPECT_EQ(currentRow(), 0);
    EXPECT_EQ(page->state()._anchor, 0);
}

TEST_F(MailListSelection, ShiftArrowAddsWithoutRemoving) {
    openWithRows(5);
    // With no current message the move counts from row 0, so the first press lands on row 1 and
    // leaves row 0 as the anchor, itself unselected.
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(currentRow(), 1) << "no current message: from row 0 to row 1";
    EXPECT_EQ(selectedRows(), QList<int>{1});
    EXPECT_EQ(page->state()._anchor, 0);
    key(Qt::Key_Down, Qt::ShiftModifier);
    // Going back up from row 2 to row 1 keeps row 2 selected. Shift with an arrow adds the row it
    // reaches and does not shrink the range the way a Shift click would rebuild it.
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), (QList<int>{1, 2}));
    EXPECT_EQ(currentRow(), 1);
}

TEST_F(MailListSelection, ArrowsRevealRowsOffScreen) {
    openWithRows(60);
    // The page is made low enough that 60 rows cannot fit, so row 40 is reached only if the list
    // scrolls along with the current row.
    page->resize(1200, 400);
    tap(0);
    for (int i = 0; i < 40; ++i) key(Qt::Key_Down, Qt::NoModifier, true);
    EXPECT_EQ(currentRow(), 40);
    const QRect row = page->listView()->visualRect(page->listView()->mailModel()->index(40));
    // The whole row rectangle must lie inside the viewport; a row cut off at the lower edge fails.
    EXPECT_TRUE(page->listView()->viewport()->rect().contains(row)) << row.y();
}

TEST_F(MailListSelection, SelectAllOpensTheLastVisibleRow) {
    openWithRows(4);
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(page->state()._anchor, 0);
    EXPECT_EQ(currentRow(), 3);
    auto* all = page->findChild<QCheckBox*>(QStringLiteral("mail-select-all"));
    EXPECT_EQ(all->checkState(), Qt::Checked);
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("mail-selected-label"))->text(),
              L10nService::instance().t(QStringLiteral("mailSelectedN"), {{QStringLiteral("n"), QStringLiteral("4")}}));
    // Clicking the fully checked box takes the other direction: it empties the selection and drops
    // the anchor too, so a following Shift click would count as a plain one.
    all->click();
    EXPECT_TRUE(page->state()._selected.isEmpty());
    EXPECT_FALSE(page->state()._anchor);
    EXPECT_EQ(all->checkState(), Qt::Unchecked);
}

TEST_F(MailListSelection, TheCheckBoxTogglesWithoutOpeningAndTheBarIsMixed) {
    openWithRows(3);
    MailListView* list = page->listView();
    // The box position is asked of the delegate, which paints it, so the click follows the layout
    // instead of fixed pixels. It goes through the viewport as a real mouse event, unlike tap(),
    // and so covers the hit test too.
    const QRect box = MailListDelegate::checkRect(list->visualRect(list->mailModel()->index(1)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    EXPECT_EQ(selectedRows(), QList<int>{1});
    EXPECT_FALSE(page->state()._current) << "ticking opens nothing";
    EXPECT_EQ(page->state()._anchor, 1);
    // One of three rows is ticked, which is neither none nor all, hence the partial state.
    EXPECT_EQ(page->findChild<QCheckBox*>(QStringLiteral("mail-select-all"))->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(page->findChild<QToolButton*>(QStringLiteral("mail-clear-selection"))->isVisible());
    // A click on the rest of the row opens it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(list->mailModel()->index(2)).center());
    EXPECT_EQ(currentRow(), 2);
    EXPECT_EQ(selectedRows(), QList<int>{2});
    page->findChild<QToolButton*>(QStringLiteral("mail-clear-selection"))->click();
    EXPECT_TRUE(page->state()._selected.isEmpty());
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("mail-selected-label"))->text(),
              L10nService::instance().tr(QStringLiteral("mailSelectAll")));
}

TEST_F(MailListSelection, SearchTermsAreAlternativesUpToFour) {
    openWithRows(6);
    auto* field = page->findChild<QLineEdit*>(QStringLiteral("mail-search"));
    // The stored term loses the spaces around it but keeps its capitals, while matching ignores
    // case: it finds "subject 1". Together with "sender 4" that leaves two of the six rows
    // visible.
    field->setText(QStringLiteral("  SUBJECT 1 "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(page->state()._searchTerms, QStringList{QStringLiteral("SUBJECT 1")});
    EXPECT_TRUE(field->text().isEmpty());
    page->_addSearchTerm(QStringLiteral("sender 4"));
    EXPECT_EQ(visible().size(), 2) << "either term shows a message";
    field->setText(QStringLiteral("SUBJECT 1"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(page->state()._searchTerms.size(), 2);
    EXPECT_EQ(field->text(), QStringLiteral("SUBJECT 1")) << "a term already there stays in the field";
    // These two bring the terms to four, the limit. The fifth is then refused and, like a repeated
    // term, left in the field so that the typing is not lost.
    page->_addSearchTerm(QStringLiteral("c"));
    page->_addSearchTerm(QStringLiteral("d"));
    field->setText(QStringLiteral("fifth"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(page->state()._searchTerms.size(), 4);
    EXPECT_EQ(field->text(), QStringLiteral("fifth"));
    // Removal goes by position and the later terms move up, so "sender 4" is first now. Adding one
    // more gives four terms again, and removing the first three times leaves just "zzz nothing",
    // which matches no row and brings up the empty notice.
    page->_removeSearchTerm(0);
    EXPECT_EQ(page->state()._searchTerms.first(), QStringLiteral("sender 4"));
    page->_addSearchTerm(QStringLiteral("zzz nothing"));
    page->_removeSearchTerm(0);
    page->_removeSearchTerm(0);
    page->_removeSearchTerm(0);
    EXPECT_TRUE(visible().isEmpty());
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("mail-search-empty"))->isVisible());
}

// The index passed in counts from 0 and the label from 1, so 2 reads as 3 in Korean. The locale
// belongs to a shared instance: it is set back to English at the end, or the tests that run later
// in this process would see Korean wording. The first expectation itself counts on English.
TEST_F(MailListSelection, ChipLabelsInKoreanAndEnglish) {
    EXPECT_EQ(MailPage::searchChipLabel(0, QStringLiteral("은혜")), QStringLiteral("#1: \"은혜\""));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(MailPage::searchChipLabel(2, QStringLiteral("grace")), QStringLiteral("3차: \"grace\""));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

TEST_F(MailListSelection, RowsShowFlagsDatesAndPartyLabels) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    MailHeaderItem flagged = ms1Header(3, QStringLiteral("flagged"), QStringLiteral("Al"), ms1Day(2));
    flagged.fl = 4;
    // Made without a day and then stripped of its address, this row shows the fallbacks: an empty
    // date text and "?" as the party. The next row has an address but no sender name, and the
    // address takes the name's place.
    MailHeaderItem bare = ms1Header(2, QStringLiteral("bare"), QString());
    bare.fa.clear();
    MailHeaderItem addressOnly = ms1Header(1, QStringLiteral("address"), QString());
    addressOnly.fa = QStringLiteral("who@example.org");
    source.inbox[QStringLiteral("a1")].rows = {flagged, bare, addressOnly};
    open();
    ASSERT_TRUE(settled());
    MailListModel* model = page->listView()->mailModel();
    EXPECT_EQ(model->index(0).data(MailListModel::FlagColorRole).value<QColor>(), QColor(0xFF1E88E5));
    EXPECT_FALSE(model->index(1).data(MailListModel::FlagColorRole).value<QColor>().isValid());
    EXPECT_EQ(model->index(1).data(MailListModel::DateTextRole).toString(), QString());
    EXPECT_EQ(model->index(1).data(MailListModel::PartyRole).toString(), QStringLiteral("?"));
    EXPECT_EQ(model->index(2).data(MailListModel::PartyRole).toString(), QStringLiteral("who@example.org"));
    // A single account shows no account label, in the unified view too.
    EXPECT_TRUE(model->index(0).data(MailListModel::AccountLabelRole).toString().isEmpty());
    auto task = page->_openUnified(QStringLiteral("inbox"));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(page->listView()->mailModel()->index(0).data(MailListModel::AccountLabelRole).toString().isEmpty());
    EXPECT_FALSE(page->listView()->mailModel()->index(0).data(MailListModel::AccountColorRole).value<QColor>().isValid());
}

TEST_F(MailListSelection, ASecondFingerStartsThePinchGuard) {
    openWithRows(3);
    // The test's own device, gone with the test.
    const std::unique_ptr<QPointingDevice> owned(QTest::createTouchDevice());
    QPointingDevice* device = owned.get();
    QWidget* list = page->listView()->viewport();
    // A touch sequence is sent when the temporary object dies at the end of the statement, so each
    // statement is one event. The second must list finger 0 as stationary, because a touch event
    // carries the fingers still down along with the new one.
    QTest::touchEvent(list, device).press(0, QPoint(20, 20));
    EXPECT_FALSE(page->_pinching());
    QTest::touchEvent(list, device).stationary(0).press(1, QPoint(60, 20));
    EXPECT_TRUE(page->_pinching());
    QTest::touchEvent(list, device).release(0, QPoint(20, 20)).release(1, QPoint(60, 20));
    // The page forgets both fingers on release, so the guard checked below rests on its stored end
    // time and not on fingers still held.
    EXPECT_TRUE(page->state()._pointers.isEmpty());
    // The guard outlasts the fingers: its end lies about 900 ms after the second came down.
    ASSERT_TRUE(page->state()._pinchUntil);
    const qint64 left = QDateTime::currentDateTimeUtc().msecsTo(*page->state()._pinchUntil);
    EXPECT_GT(left, 0);
    EXPECT_LE(left, MailPage::kPinchGuardMs);
    EXPECT_TRUE(page->_pinching());
}

// Collects the rows named by a spy on dataChanged. Rows told twice count once. ranged is only ever
// set to true, when a signal spans more than one row, so the caller has to start it at false.
QSet<int> mltToldRows(const QSignalSpy& spy, bool* ranged = nullptr) {
    QSet<int> rows;
    for (const QList<QVariant>& signal : spy) {
        const int from = signal[0].toModelIndex().row(), to = signal[1].toModelIndex().row();
        if (ranged && from != to) *ranged = true;
        for (int r = from; r <= to; ++r) rows.insert(r);
    }
    return rows;
}

// What the list view is told for each change: rows whose header object or look changed, one by
// one; the whole list only when its framing or wording changed, or no shown message is left.
TEST(MailListModelPatch, ChangesTellOnlyTheRowsTheyTouch) {
    const auto ref = [](qint64 uid, bool read = false) {
        return std::make_shared<const MailHeaderItem>(ms1Header(uid, QStringLiteral("s%1").arg(uid), QStringLiteral("Al"), ms1Day(1), read));
    };
    // b and bRead carry the same id but are two objects with different read states, as when a
    // message comes back changed from a refresh.
    const MailHeaderRef a = ref(1), b = ref(2), c = ref(3), bRead = ref(2, true);
    MailListModel model;
    model.setRows({a, b, c});
    MailListModel::Look plain;
    model.setLook(plain);
    // The look holds bare pointers to headers. They stay valid because a, b, c and bRead live to
    // the end of the test.
    const auto lookWith = [&](const MailHeaderItem* current, QSet<const MailHeaderItem*> selected, const QString& wording = {}) {
        MailListModel::Look l;
        l.current = current;
        l.selected = std::move(selected);
        l.wording = wording;
        return l;
    };
    // The cases share one model and run in order, each starting from what the one before left.
    // Moving the current mark from row 0 to row 1 touches both rows, so it tells {0, 1}. The
    // shorter list tells none, since removed rows have a signal of their own. The last case brings
    // b back, not bRead, so no shown object is left and the model resets.
    const struct {
        const char* name;
        std::function<void()> change;
        QSet<int> told;
        bool reset;  // the rows made again
        bool ranged; // one signal for all rows
    } cases[] = {
        {"the same objects", [&] { model.setRows({a, b, c}); }, {}, false, false},
        {"one message changed", [&] { model.setRows({a, bRead, c}); }, {1}, false, false},
        {"a shorter list", [&] { model.setRows({a, bRead}); }, {}, false, false},
        {"a current message", [&] { model.setLook(lookWith(a.get(), {})); }, {0}, false, false},
        {"another current message", [&] { model.setLook(lookWith(bRead.get(), {})); }, {0, 1}, false, false},
        {"a selection", [&] { model.setLook(lookWith(bRead.get(), {a.get()})); }, {0}, false, false},
        {"the same look", [&] { model.setLook(lookWith(bRead.get(), {a.get()})); }, {}, false, false},
        {"another wording", [&] { model.setLook(lookWith(bRead.get(), {a.get()}, QStringLiteral("ko"))); }, {0, 1}, false, true},
        {"a list of other messages", [&] { model.setRows({c, b}); }, {}, true, false},
    };
    // The loop's c hides the header c, but the lambdas above were bound to the header and still
    // use it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh spies for each case, so signals from earlier changes are not counted again.
        QSignalSpy touched(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        c.change();
        bool ranged = false;
        EXPECT_EQ(mltToldRows(touched, &ranged), c.told);
        EXPECT_EQ(reset.count(), c.reset ? 1 : 0);
        EXPECT_EQ(ranged, c.ranged);
    }
}

// A view's copy of the rows, kept up to date from the model's signals alone, as a view keeps its
// own: a patch told at the wrong rows leaves it apart from the model.
class MltReplica {
  public:
    // Starts from the model's present rows and then changes its copy by signals alone. The
    // connections have no context object and capture this, so the model must not change its rows
    // after the replica is gone.
    explicit MltReplica(MailListModel& model) : _model(model) {
        for (const MailHeaderRef& h : model.rows()) rows << h.get();
        // Inserting at rows.size() appends, so that is the highest valid start. An announced range
        // must hold at least one row.
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, [this](const QModelIndex&, int first, int last) {
            EXPECT_LE(first, rows.size());
            EXPECT_GE(last, first);
        });
        // The model already holds the new rows here, so at(r) reads the final content. Going
        // upwards puts each row at its final index, because those before it are in place.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
            inserted += last - first + 1;
            for (int r = first; r <= last; ++r) rows.insert(r, at(r));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, [this](const QModelIndex&, int first, int last) {
            // The rows named are still the model's, and the copy's.
            for (int r = first; r <= last; ++r) EXPECT_EQ(rows.value(r), at(r)) << r;
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
            removed += last - first + 1;
            rows.remove(first, last - first + 1);
        });
        // Counts rows, not signals: one signal for rows 2 to 4 adds three.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [this](const QModelIndex& from, const QModelIndex& to) {
            for (int r = from.row(); r <= to.row(); ++r) {
                ++changed;
                rows[r] = at(r);
            }
        });
        // Rebuilds the copy without touching the other counters, so a case that resets expects
        // zeros for inserted, removed and changed.
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] {
            ++resets;
            rows.clear();
            for (int r = 0; r < _model.rowCount(); ++r) rows << at(r);
        });
    }
    // The header's address as the model gives it out through data(), which makes the comparison
    // one of identity: an equal copy at another address counts as a different row.
    const MailHeaderItem* at(int row) const {
        return static_cast<const MailHeaderItem*>(_model.index(row).data(MailListModel::HeaderRole).value<const void*>());
    }
    MailListModel& _model;
    QList<const MailHeaderItem*> rows;
    int inserted = 0, removed = 0, changed = 0, resets = 0;
};

// A new list is told as the rows it inserts, removes and changes between the rows it keeps in
// order; a view that follows the signals holds the new list, as it would after a reset.
TEST(MailListModelPatch, ANewListIsToldAsAPatchTheViewCanFollow) {
    // Keeps one header per letter, so a letter found in both the shown and the fresh list is the
    // very same object, and a new letter is a new message.
    QHash<QChar, MailHeaderRef> refs;
    const auto list = [&](const QString& letters) {
        QList<MailHeaderRef> out;
        for (QChar c : letters) {
            if (!refs.contains(c))
                refs.insert(c, std::make_shared<const MailHeaderItem>(ms1Header(c.unicode(), QString(c), QStringLiteral("Al"), ms1Day(1))));
            out << refs.value(c);
        }
        return out;
    };
    // Rows kept in order divide the lists, and each gap between them is patched by itself. From
    // "abcdefg" to "xbyzdgw" the kept rows are b, d and g: a changes to x, c changes to y and z is
    // inserted, e and f are removed, and w is inserted at the end. That makes 2 inserted, 2
    // removed, 2 changed. A moved row counts as one removal and one insertion.
    const struct {
        const char* name;
        QString shown, fresh;
        int inserted, removed, changed;
        bool reset;
    } cases[] = {
        {"the same rows", "abcd", "abcd", 0, 0, 0, false},
        {"one new message on top", "abcd", "xabcd", 1, 0, 0, false},
        {"one new message between", "abcd", "abxcd", 1, 0, 0, false},
        {"one message gone", "abcde", "abde", 0, 1, 0, false},
        {"one message changed", "abcd", "abxd", 0, 0, 1, false},
        {"the cached list's tail", "abcdefgh", "abcde", 0, 3, 0, false},
        {"the fresh list's tail", "abcde", "abcdefgh", 3, 0, 0, false},
        {"a tail that repeats a shown row", "abcd", "abcdb", 0, 0, 0, true},
        {"the start of a list that holds a row twice", "abcab", "abc", 0, 0, 0, true},
        {"a message moved up", "abcd", "dabc", 1, 1, 0, false},
        {"changes, news and losses at once", "abcdefg", "xbyzdgw", 2, 2, 2, false},
        {"from an empty list", "", "abc", 0, 0, 0, true},
        {"to an empty list", "abc", "", 0, 0, 0, true},
        {"no message in common", "abc", "xyzw", 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MailListModel model;
        model.setRows(list(c.shown));
        // Attached after the first list is set, so only the step from shown to fresh is counted.
        MltReplica view(model);
        model.setRows(list(c.fresh));
        QList<const MailHeaderItem*> expected;
        for (const MailHeaderRef& h : list(c.fresh)) expected << h.get();
        EXPECT_EQ(model.rows(), list(c.fresh));
        EXPECT_EQ(view.rows, expected);
        EXPECT_EQ(view.inserted, c.inserted);
        EXPECT_EQ(view.removed, c.removed);
        EXPECT_EQ(view.changed, c.changed);
        EXPECT_EQ(view.resets, c.reset ? 1 : 0);
    }
}

// Collects the regions a widget is painted in.
class MltPaints : public QObject {
  public:
    explicit MltPaints(QWidget* w) { w->installEventFilter(this); }
    QRegion painted;

  protected:
    // Returns false so that the widget still gets the event and paints as usual. Regions are in
    // the widget's own coordinates and add up until the test clears them.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// Writes a region as text so that a failed comparison shows which rectangles were painted. Equal
// regions hold the same rectangles in the same order, so equal text means equal regions.
std::string mltRects(const QRegion& region) {
    std::string out;
    for (const QRect& r : region)
        out += QStringLiteral("[%1,%2 %3x%4]").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    return out.empty() ? "none" : out;
}

// A new list paints again only the places on screen that show another row than before, all of
// them when the rows moved; what the screen shows is the new list, as a view made for it paints it.
TEST(MailListViewPaints, ANewListPaintsOnlyThePlacesThatShowAnotherRow) {
    // A pool of headers grown on demand. rows(0, 20) and rows(0, 30) share their first twenty
    // objects, which is what lets the model see them as kept rows.
    QList<MailHeaderRef> made;
    const auto rows = [&](int from, int to) {
        QList<MailHeaderRef> out;
        for (int i = from; i < to; ++i) {
            while (made.size() <= i)
                made << std::make_shared<const MailHeaderItem>(
                    ms1Header(1000 - made.size(), QStringLiteral("subject %1").arg(made.size()), QStringLiteral("Sender"), ms1Day(1)));
            out << made[i];
        }
        return out;
    };
    const MailHeaderRef other = std::make_shared<const MailHeaderItem>(ms1Header(1, QStringLiteral("other"), QStringLiteral("Bo"), ms1Day(2)));
    const int h = MailListDelegate::kRowHeight;
    // The window is seven rows tall. With six rows shown and three left, places 3, 4 and 5 turn
    // empty and are painted again, while place 6 was empty before and is left alone.
    const struct {
        const char* name;
        QList<MailHeaderRef> shown, fresh;
        bool atEnd;         // scrolled to the list's end first
        QList<int> repaint; // the places (rows from the viewport's top) painted again; -1: all
        int current = -1;   // the row made current with the new list
    } cases[] = {
        {"rows added below the screen", rows(0, 20), rows(0, 30), false, {}},
        {"rows added below as a row becomes current", rows(0, 20), rows(0, 30), false, {1}, 1},
        {"rows cut below the screen", rows(0, 30), rows(0, 20), false, {}},
        {"a row on screen changed", rows(0, 20), rows(0, 2) + QList{other} + rows(3, 20), false, {2}},
        {"a shorter list than the screen", rows(0, 6), rows(0, 3), false, {3, 4, 5}},
        {"a new row on top", rows(0, 20), QList{other} + rows(0, 20), false, {-1}},
        {"the end cut while shown", rows(0, 30), rows(0, 20), true, {-1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(400, 7 * h);
        MailListView list(&window);
        list.setGeometry(window.rect());
        list.mailModel()->setRows(c.shown);
        MltPaints paints(list.viewport());
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(!paints.painted.isEmpty(), 5000);
        // The first layout measured the rows before the scroll bar took its part of the width.
        list.doItemsLayout();
        // A horizontal bar would take height from the viewport, and the places counted below would
        // no longer be seven full rows.
        ASSERT_FALSE(list.horizontalScrollBar()->isVisible());
        // One more full paint after the layout above, waited for and then forgotten, so that no
        // paint still pending from the setup is counted as caused by the new list.
        paints.painted = {};
        list.viewport()->update();
        QTRY_VERIFY_WITH_TIMEOUT(!paints.painted.isEmpty(), 5000);
        // At the end of 30 rows the top place shows row 23; with 20 rows it can be row 13 at most.
        // The view has to move, so every place shows another row.
        if (c.atEnd) {
            paints.painted = {};
            list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
            QTRY_VERIFY_WITH_TIMEOUT(!paints.painted.isEmpty(), 5000);
        }
        paints.painted = {};

        list.mailModel()->setRows(c.fresh);
        MailListModel::Look look;
        if (c.current >= 0) look.current = c.fresh[c.current].get();
        list.mailModel()->setLook(look);
        // Lays out and then delivers the window's update request at once, without running the
        // event loop. Both changes, the rows and the look, are thus painted together, and
        // unrelated events cannot add paints of their own.
        list.layOutNow();
        QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);

        QRegion expected;
        for (int place : c.repaint) expected += place < 0 ? list.viewport()->rect() : QRect(0, place * h, list.viewport()->width(), h);
        EXPECT_EQ(mltRects(paints.painted.intersected(list.viewport()->rect())), mltRects(expected));
        const QPoint at = list.viewport()->mapTo(&window, QPoint(0, 0));
        // Reads the pixels the window really shows, while grab() on the viewport paints afresh. A
        // place wrongly left out of the repaint keeps its old pixels on screen and makes the two
        // differ.
        const QImage onScreen = window.screen()
                                    ->grabWindow(window.winId(), at.x(), at.y(), list.viewport()->width(), list.viewport()->height())
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(onScreen == list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32))
            << "the screen shows other pixels than the list paints now";
    }
}

// A row whose message is replaced by another one whose header lands at the freed header's
// address, in the same place, is painted again: the view tells rows apart by more than where
// their headers lie in memory.
TEST(MailListViewPaints, AnotherMessageAtAFreedHeadersAddressIsPaintedAgain) {
    QList<MailHeaderRef> rows;
    for (int i = 0; i < 20; ++i)
        rows << std::make_shared<const MailHeaderItem>(
            ms1Header(1000 - i, QStringLiteral("subject %1").arg(i), QStringLiteral("Sender"), ms1Day(1)));
    // One place in memory that the second row's header and then another message's take in turn.
    alignas(MailHeaderItem) unsigned char place[sizeof(MailHeaderItem)];
    // Builds the header inside place, and the deleter just runs the destructor, since the memory
    // belongs to the array. Two headers must not live there at once, so the references to the
    // first have to be gone before the next call.
    const auto at = [&place](const MailHeaderItem& h) {
        return MailHeaderRef(new (place) MailHeaderItem(h), [](const MailHeaderItem* p) { p->~MailHeaderItem(); });
    };
    rows[2] = at(ms1Header(5000, QStringLiteral("the first message"), QStringLiteral("Al"), ms1Day(1)));
    const int h = MailListDelegate::kRowHeight;
    QWidget window;
    window.resize(400, 7 * h);
    MailListView list(&window);
    list.setGeometry(window.rect());
    list.mailModel()->setRows(rows);
    MltPaints paints(list.viewport());
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(!paints.painted.isEmpty(), 5000);
    list.doItemsLayout();
    paints.painted = {};
    list.viewport()->update();
    QTRY_VERIFY_WITH_TIMEOUT(!paints.painted.isEmpty(), 5000);
    paints.painted = {};

    // The message goes, and in the same turn another comes in its place.
    QList<MailHeaderRef> without = rows;
    without.removeAt(2);
    // Lets go of this list's reference; without dropped its own on the line above. The model's is
    // given up by setting the shorter list, which therefore has to come before the second header
    // is built.
    rows[2].reset();
    list.mailModel()->setRows(without);
    QList<MailHeaderRef> fresh = without;
    fresh.insert(2, at(ms1Header(6000, QStringLiteral("another message"), QStringLiteral("Bo"), ms1Day(2), true)));
    // Makes sure the case is the one meant: the new header sits at the address where the old one
    // was, so the pointer alone cannot tell them apart.
    ASSERT_EQ(static_cast<const void*>(fresh[2].get()), static_cast<const void*>(place));
    list.mailModel()->setRows(fresh);
    without.clear();
    list.layOutNow();
    QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);

    // For a rectangle, contains() is true as soon as the region overlaps it, so this shows that
    // painting reached the row's place. The comparison of pixels below settles whether the whole
    // row is right.
    EXPECT_TRUE(paints.painted.contains(QRect(0, 2 * h, list.viewport()->width(), h))) << mltRects(paints.painted);
    const QPoint origin = list.viewport()->mapTo(&window, QPoint(0, 0));
    const QImage onScreen = window.screen()
                                ->grabWindow(window.winId(), origin.x(), origin.y(), list.viewport()->width(), list.viewport()->height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(onScreen == list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32))
        << "the screen still shows the first message";
}

// Rows shown again keep the objects of equal shown rows, each object used once; a row that
// differs in any field, or has no equal, is a new object.
TEST(MailListModelPatch, RowsShownAgainKeepTheObjectsOfEqualRows) {
    MailHeaderItem one = ms1Header(1, QStringLiteral("one"), QStringLiteral("Al"), ms1Day(1));
    one.acc = QStringLiteral("a1");
    MailHeaderItem otherAccount = one;
    otherAccount.acc = QStringLiteral("a2");
    MailHeaderItem flagged = one;
    flagged.fl = 2;
    MailHeaderItem two = ms1Header(2, QStringLiteral("two"), QStringLiteral("Bo"), ms1Day(2));
    // Rows 0 and 2 have equal content but are two objects, which lets the cases see which of the
    // twins is taken.
    const QList<MailHeaderRef> shown = mpRefs({one, two, one});
    // With three equal rows asked for, the first takes object 0, the second takes object 2, and
    // the third finds no twin left and gets a new object. Changing acc or fl alone is enough to
    // rule out a match.
    const struct {
        const char* name;
        QList<MailHeaderItem> rows;
        QList<int> keeps; // per row: the index of the shown object it is, -1 for a new object
    } cases[] = {
        {"the same list", {one, two, one}, {0, 1, 2}},
        {"another order", {two, one}, {1, 0}},
        {"a twin more than shown", {one, one, one}, {0, 2, -1}},
        {"another account", {otherAccount, two}, {-1, 1}},
        {"another flag", {flagged}, {-1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<MailHeaderRef> out = mpRefs(c.rows, shown);
        ASSERT_EQ(out.size(), c.rows.size());
        for (int i = 0; i < out.size(); ++i) {
            // Compares content through the pointer, while the two checks below compare the
            // pointers themselves. Content must be right whether the object was kept or made new.
            EXPECT_EQ(*out[i], c.rows[i]);
            if (c.keeps[i] >= 0) EXPECT_EQ(out[i], shown[c.keeps[i]]) << i;
            else EXPECT_FALSE(shown.contains(out[i])) << i;
        }
    }
}

} // namespace
} // namespace zelvora::test
