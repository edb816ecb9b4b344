/*
 * Drives a real RsBoardView in an exposed window and checks its columns, headers, zoom, wheel,
 * year line, alignment, chips, caches and painted pixels. The bdv helpers make events and read
 * marker positions back in board coordinates; a test fills the board with show(), acts on it, then
 * compares offsets, labels or images. BdView empties the global stores and page state around a
 * test, and BdAlign and BdFaces build on it with a ready-filled board. Alignment may end after the
 * call that starts it, so a spy on alignFinished has to exist before the trigger. Layout, chips
 * and scrolling may need turns of the event loop before they can be read.
 */
#include "board_fixture.h"

#include "services/research/board/research_cards.h"
#include "services/research/board/research_columns.h"
#include "services/research/board/research_store.h"
#include "services/research/board/research_tracks.h"
#include "services/research/board/rs_board_data.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/cards/rs_box_pieces.h"
#include "ui/research/board/cards/rs_card_tile.h"
#include "ui/research/board/views/rs_board_view.h"
#include "ui/research/board/views/rs_hscroll_view.h"
#include "ui/research/board/views/rs_year_probe.h"
#include "ui/research/board/views/rs_zoom.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>

namespace zelvora::test {
namespace {

// These are track names as events carry them, and a track is not always the key of the column
// showing it. World cards appear under kBdWorld itself, kBdOkeb cards under "오케브의 생애", and
// kBdSolvard cards under the group column kRsBookCol. Build events with these, but look up
// headers, lists and markers with the column key.
const QString kBdWorld = QStringLiteral("세계 정치");
const QString kBdOkeb = QStringLiteral("오케브 생애");
const QString kBdSolvard = QStringLiteral("솔바르 생애");

// The year stays text: an empty one makes an undated card, and a form such as "c. 1850" is
// accepted too. The pointer is shared, so a test can go on setting fields until it hands the event
// to show().
std::shared_ptr<ResearchEvent> bdvEv(const QString& id, const QString& year, const QString& track) {
    auto e = std::make_shared<ResearchEvent>(id, QString(), track);
    e->title = QStringLiteral("Event ") + id;
    e->year = year;
    return e;
}

// The two extra entries are what make the event count as a video card. The id is free text and
// need not be a number, which the picker test relies on with "x1".
std::shared_ptr<ResearchEvent> bdvVideo(const QString& id, const QString& year, const QString& track, const char* vid) {
    auto e = bdvEv(id, year, track);
    e->extra["cardKind"] = "video";
    e->extra["videoId"] = vid;
    return e;
}

// Each probe of `column` now on screen: its label and top in board coordinates.
QList<std::pair<QString, int>> bdvMarks(RsBoardView* view, const QString& column) {
    QList<std::pair<QString, int>> out;
    // members() is a set, so the marks come out in no particular order. A probe without a marker
    // rectangle is left out, which is why a label can be missing although its card exists.
    for (RsYearProbe* p : view->ctl()->probes->members())
        if (p->column() == column)
            if (const auto r = view->markerRect(p)) out.push_back({p->label(), int(std::lround(r->top()))});
    return out;
}

// Several cards may carry one label, such as the sixty cards of 1800 in the far-jump test, so the
// smallest top is taken: that is the first of them on screen. No marker with the label gives
// nullopt, which callers assert on before they dereference it.
std::optional<int> bdvTopOf(RsBoardView* view, const QString& column, const QString& label) {
    std::optional<int> top;
    for (const auto& [l, y] : bdvMarks(view, column))
        if (l == label && (!top || y < *top)) top = y;
    return top;
}

// Reads the rsFullTitle property, not the label's text. A missing header or label yields an empty
// string, so a comparison fails with a readable message instead of the test crashing.
QString bdvTitle(RsBoardView* view, const QString& column) {
    QWidget* head = view->header(column);
    if (!head) return {};
    auto* label = head->findChild<QLabel*>(QStringLiteral("rsBdTitle"));
    return label ? label->property("rsFullTitle").toString() : QString();
}


// A picker's items as its menu shows them when it opens.
QList<QAction*> bdvOpened(QToolButton* picker) {
    // The signal is raised by hand so that a menu filled on opening gets its items without a popup
    // being shown. Choosing an item can replace the header, so callers look the picker up again
    // before opening it a second time.
    QMenu* menu = picker->menu();
    if (!menu) return {};
    Q_EMIT menu->aboutToShow();
    return menu->actions();
}

// The event goes straight to the target and is handled before this returns, though a scroll it
// starts may still be under way. dy serves as both pixel and angle delta; negative values scroll
// down, or zoom in when Meta is held. The position is in the target's own coordinates.
void bdvWheelAt(QWidget* target, QPoint pos, int dy, Qt::KeyboardModifiers mods) {
    QWheelEvent e(QPointF(pos), target->mapToGlobal(QPointF(pos)), QPoint(0, dy), QPoint(0, dy), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

void bdvWheel(QWidget* target, int dy, Qt::KeyboardModifiers mods) {
    bdvWheelAt(target, QPoint(target->width() / 2, target->height() / 2), dy, mods);
}

// The base of the board tests. The window owns the view, so destroying or replacing the window
// also deletes the board, and the raw view pointer must be set anew before it is used again.
class BdView : public BoardTest {
  protected:
    // The stores and page flags are process-wide, so whatever an earlier test left would change
    // which columns appear. They are emptied before the window exists and before show() builds a
    // board from them. The two page-state values are reset here and not in TearDown.
    void SetUp() override {
        BoardTest::SetUp();
        ui("en");
        researchStore()._reset();
        rsColBook().clear();
        rsUserTracks().clear();
        rsUserMade().clear();
        TavirResearchPageState::rsMvOffG().clear();
        TavirResearchPageState::rsMvAllOffDone() = false;
        window = std::make_unique<QWidget>();
        window->resize(1400, 700);
    }
    // The window goes first, taking the board with it, so that no live view is left while its
    // stores are emptied. The base class comes last, in the reverse of SetUp.
    void TearDown() override {
        window.reset();
        researchStore()._reset();
        rsColBook().clear();
        rsUserTracks().clear();
        rsUserMade().clear();
        BoardTest::TearDown();
    }
    RsBoardView* show(RsEventList events, RsStoryList stories = {}) {
        auto list = std::make_shared<RsEventList>(std::move(events));
        // The store and the view get the very same list object, and eventsShown keeps hold of it.
        // The cache test needs that identity: handing this pointer back must count as no change,
        // while an equal copy counts as new.
        researchStore().events = list;
        eventsShown = list;
        view = new RsBoardView(nullptr, list, std::make_shared<const RsStoryList>(std::move(stories)), window.get());
        view->setGeometry(window->rect());
        window->show();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return the view.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        return view;
    }
    // Aligns and waits for the passes to end.
    void alignTo(qint64 year) {
        // The spy is made before the call because the passes may end within it. In that case the
        // count is already above zero, and wait() would see nothing more and run out its time. A
        // failed ASSERT leaves only this helper; the test itself goes on.
        QSignalSpy done(view, &RsBoardView::alignFinished);
        view->_boardAlignTo(year);
        ASSERT_TRUE(done.count() > 0 || done.wait(15000));
    }
    // Asks for a new computation of the chips, then gives the event loop two turns, so that work
    // scheduled during the first turn gets its chance as well.
    void settleChips() {
        view->_blSchedule();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    std::shared_ptr<const RsEventList> eventsShown;
    // Not owned here: the view is a child of the window. Some tests delete or replace it to watch
    // a board being built, and then assign this pointer again.
    RsBoardView* view = nullptr;
};

// --- year markers --------------------------------------------------------------------------------

TEST(BdProbe, IsAMemberExactlyWhileItExists) {
    RsProbeRegistry registry;
    // Both probes have the same column and label and still count as two members, since membership
    // goes by object. Cards of one year in one column thus keep separate markers.
    auto* a = new RsYearProbe(&registry, QStringLiteral("c"), QStringLiteral("1850"), new QLabel(QStringLiteral("x")));
    auto* b = new RsYearProbe(&registry, QStringLiteral("c"), QStringLiteral("1850"), new QLabel(QStringLiteral("y")));
    EXPECT_EQ(registry.size(), 2);
    // The probe takes the card it wraps as its child, so deleting the probe deletes the label too.
    EXPECT_EQ(a->child()->parentWidget(), a);
    delete a;
    EXPECT_EQ(registry.members(), QSet<RsYearProbe*>{b});
    delete b;
    EXPECT_EQ(registry.size(), 0);
    // A registry gone first is simply no longer told.
    auto* lone = new RsProbeRegistry;
    // This probe has no card and outlives its registry. Deleting the registry first checks that
    // the probe's destructor does not reach into an object already gone.
    auto* c = new RsYearProbe(lone, QStringLiteral("c"), QStringLiteral("1"), nullptr);
    delete lone;
    delete c;
}

// A marker's rectangle is used as the card's own place on the board, so a margin around the card
// would shift tops and heights. The probe must ask for exactly the 200 by 77 the card has, without
// a layout's default margins. The probe on the stack also owns the card.
TEST(BdProbe, AddsNoSpaceAroundItsCard) {
    RsProbeRegistry registry;
    auto* card = new QWidget;
    card->setFixedSize(200, 77);
    RsYearProbe probe(&registry, QStringLiteral("c"), QStringLiteral("1"), card);
    EXPECT_EQ(probe.sizeHint(), QSize(200, 77));
}

// --- form spacing --------------------------------------------------------------------------------

TEST(BdGapped, SpacesRowsButNotAtTheStartNorAfterSpacersOrBeforeDividers) {
    QWidget parent;
    const auto row = [&](const char* name) {
        auto* w = new QWidget(&parent);
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    auto* spacer = row("given-spacer");
    spacer->setProperty("rsSpacer", true);
    // A divider is recognised in two ways, both in the list below: a QFrame with the HLine shape,
    // and any widget with the rsDivider property set.
    auto* line = new QFrame(&parent);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    auto* marked = row("marked-divider");
    marked->setProperty("rsDivider", true);
    // Seven rows that between them cover the cases: plain after plain, a spacer between two rows,
    // a row before a line, a row after a line, and a row before a marked divider.
    const QList<QWidget*> rows = {row("a"), row("b"), spacer, row("c"), line, row("d"), marked};
    QStringList got;
    for (QWidget* w : _rsGapped(rows, &parent)) {
        // Inserted gaps are told from given rows by their empty object name, so each row above
        // must have one. The gap's parent is checked because the parent is what frees it.
        if (w->objectName().isEmpty()) {
            EXPECT_EQ(w->maximumHeight(), 12);
            EXPECT_EQ(w->parentWidget(), &parent);
            got << QStringLiteral("_");
        } else {
            got << w->objectName();
        }
    }
    // Two gaps come out. One stands between a and b, and one between line and d, since a divider
    // asks for no gap before it but does not suppress the one after it. The spacer takes the place
    // of a gap before c, and neither line nor marked-divider gets one in front.
    EXPECT_EQ(got, (QStringList{"a", "_", "b", "given-spacer", "c", "line", "_", "d", "marked-divider"}));
    EXPECT_TRUE(_rsGapped({}, &parent).isEmpty());
}

// --- columns and headers -------------------------------------------------------------------------

TEST_F(BdView, ShowsAColumnPerVisibleColumnThenNewColumn) {
    // The world event is given first, yet its column comes second, so the order of columns does
    // not follow the order of events. The undated card c is counted in its column's title and ends
    // up under the key kRsNoYear, behind 1860.
    show({bdvEv("a", "1850", kBdWorld), bdvEv("b", "1860", kBdOkeb), bdvEv("c", "", kBdOkeb)});
    EXPECT_EQ(view->columns(), (QStringList{QStringLiteral("오케브의 생애"), kBdWorld}));
    EXPECT_EQ(bdvTitle(view, kBdWorld), rsColLabel(kBdWorld) + QStringLiteral(" 1"));
    EXPECT_EQ(bdvTitle(view, QStringLiteral("오케브의 생애")), rsColLabel(QStringLiteral("오케브의 생애")) + QStringLiteral(" 2"));
    ASSERT_NE(view->newColumnButton(), nullptr);
    EXPECT_EQ(static_cast<QPushButton*>(view->newColumnButton())->text(), u"New column");
    // Cards without a year come last.
    EXPECT_EQ(view->ctl()->bdKeys.value(QStringLiteral("오케브의 생애")), (QList<qint64>{18600000, kRsNoYear}));
}

TEST_F(BdView, EachCardIsGivenTheHeightItNeedsAtItsOwnWidth) {
    // A title and a note that wrap differently at the card's width than at the column's.
    auto e = bdvEv("w", "1850", kBdWorld);
    e->title = QStringLiteral("A title long enough to wrap onto a second line in the card");
    e->note = QStringLiteral("A note that runs long enough to need its three lines in a card of the board, and then some "
                             "more words so the last line is cut with an ellipsis.");
    // Thirty names make a chip row that breaks into several lines, so the height depends strongly
    // on the width it is computed for.
    for (int i = 0; i < 30; ++i) e->people << QStringLiteral("Person %1").arg(i);
    // The fixture only shows the fault where the card's rows wrap differently at the two widths.
    {
        std::unique_ptr<QWidget> alone(_mvEventCard0(nullptr, e));
        // A precondition: at 284 the card needs more height than at the full column width. Were
        // the two equal, a card sized for the wrong width would pass the checks below unnoticed.
        ASSERT_GT(alone->heightForWidth(284), alone->heightForWidth(RsBoardView::kColW));
    }
    show({e, bdvEv("x", "1860", kBdWorld)});
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const QList<RsTileCard*> cards = view->zoomBox()->child()->findChildren<RsTileCard*>(QStringLiteral("rsEventCard"));
    ASSERT_EQ(cards.size(), 2);
    // Each card is measured against the height it needs at the width it really got. A height
    // computed for kColW would be too small here and would cut off the last part.
    for (RsTileCard* card : cards) {
        EXPECT_EQ(card->width(), 284);
        EXPECT_GE(card->height(), card->heightForWidth(card->width())) << card->accessibleName().toStdString();
        // The last part ends inside the card, above its padding.
        const QStringList parts = card->partNames();
        EXPECT_LE(card->partRect(parts.last()).bottom(), card->height() - 10) << parts.last().toStdString();
    }
}

// Beside the empty column names, the search for list widgets shows that no leftover column stays
// in the widget tree. The New column button does not depend on there being any events.
TEST_F(BdView, NoColumnsLeavesOnlyNewColumn) {
    show({});
    EXPECT_TRUE(view->columns().isEmpty());
    EXPECT_NE(view->newColumnButton(), nullptr);
    EXPECT_TRUE(view->findChildren<RsBdColumnList*>().isEmpty());
}

// With fromDb set, the cards are held back until rsMvAllOffDone is true. The flag is a plain value
// that tells nobody when it changes, so the board has to be rebuilt to take notice.
TEST_F(BdView, ResearchDbCardsWaitForTheOneTimeSwitchOff) {
    researchStore().fromDb = true;
    show({bdvEv("a", "1850", kBdWorld)});
    EXPECT_TRUE(view->columns().isEmpty());
    TavirResearchPageState::rsMvAllOffDone() = true;
    view->rebuild();
    EXPECT_EQ(view->columns(), QStringList{kBdWorld});
}

TEST_F(BdView, AUserColumnNamedStoryListsTheStories) {
    // The name goes into both user lists before show() builds the board. The same column then
    // lists the stories handed to the view instead of events.
    rsUserTracks() << QString::fromUtf16(kRsStoryCol);
    rsUserMade() << QString::fromUtf16(kRsStoryCol);
    auto s1 = std::make_shared<ResearchStory>(QStringLiteral("s1"));
    s1->title = QStringLiteral("Late");
    s1->year = QStringLiteral("1900");
    auto s2 = std::make_shared<ResearchStory>(QStringLiteral("s2"));
    s2->title = QStringLiteral("Early");
    s2->year = QStringLiteral("1850");
    // The later story is passed first. The keys checked below come out ascending, which shows that
    // the column sorts and does not keep the order given.
    show({bdvEv("a", "1850", kBdWorld)}, {s1, s2});
    const QString story = QString::fromUtf16(kRsStoryCol);
    ASSERT_TRUE(view->columns().contains(story));
    EXPECT_EQ(bdvTitle(view, story), u"Stories 2");
    QWidget* head = view->header(story);
    // A story column has neither a video picker nor a year button nor an add-event button, but as
    // a user's column it can be deleted.
    EXPECT_FALSE(head->findChild<QToolButton*>(QStringLiteral("rsBdVideoPicker")));
    EXPECT_FALSE(head->findChild<QToolButton*>(QStringLiteral("rsBdYearBtn")));
    EXPECT_FALSE(head->findChild<QToolButton*>(QStringLiteral("rsBdAddEvent")));
    EXPECT_TRUE(head->findChild<QToolButton*>(QStringLiteral("rsBdDeleteColumn")));
    // A sort key is the year times 10000: 1850 gives 18500000 and 1900 gives 19000000. Divide by
    // 10000 to get the year back, as the drag tests do.
    EXPECT_EQ(view->ctl()->bdKeys.value(story), (QList<qint64>{18500000, 19000000}));
    QTRY_VERIFY_WITH_TIMEOUT(bdvMarks(view, story).size() == 2, 15000);
    // The built-in column has no delete control.
    EXPECT_FALSE(view->header(kBdWorld)->findChild<QToolButton*>(QStringLiteral("rsBdDeleteColumn")));
}

TEST_F(BdView, TwoPickedVideosAreTwoColumnsUntilAllVideos) {
    show({bdvVideo("v10", "1850", kBdWorld, "10"), bdvVideo("v3", "1851", kBdWorld, "3"),
          bdvVideo("vx", "1852", kBdWorld, "x1"), bdvEv("plain", "1853", kBdWorld)});
    auto* picker = view->header(kBdWorld)->findChild<QToolButton*>(QStringLiteral("rsBdVideoPicker"));
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->text(), u"3 videos");
    // Picks an item in a column's video menu. An empty id means the entry without data, which
    // stands for all videos. The lambda returns right after the trigger, because the choice may
    // rebuild the header that owns the menu and its actions.
    const auto choose = [&](const QString& column, const QString& id) {
        auto* p = view->header(column)->findChild<QToolButton*>(QStringLiteral("rsBdVideoPicker"));
        ASSERT_TRUE(p);
        QStringList seen;
        for (QAction* a : bdvOpened(p)) {
            if (a->isSeparator()) continue;
            seen << a->data().toString();
            if ((id.isEmpty() && !a->data().isValid()) || (!id.isEmpty() && a->data().toString() == id)) {
                a->trigger();
                QCoreApplication::processEvents();
                return;
            }
        }
        FAIL() << "no menu item " << id.toStdString();
    };
    // The odd id counts as 0: it comes first.
    QStringList order;
    for (QAction* a : bdvOpened(picker))
        if (a->data().isValid()) order << a->data().toString();
    // The ids are ordered as numbers, not as text: 0 for x1, then 3, then 10. Text order would put
    // 10 before 3.
    EXPECT_EQ(order, (QStringList{"x1", "3", "10"}));
    choose(kBdWorld, QStringLiteral("10"));
    const QString v10 = rsVidKey(kBdWorld, QStringLiteral("10"));
    const QString v3 = rsVidKey(kBdWorld, QStringLiteral("3"));
    // One picked video replaces the merged column with one keyed by rsVidKey. A pick made in that
    // column's header adds a second column next to it and leaves the first in place.
    ASSERT_EQ(view->columns(), QStringList{v10});
    choose(v10, QStringLiteral("3"));
    EXPECT_EQ(view->columns(), (QStringList{v10, v3}));
    // The title is made of the video id, the event's title and the number of cards: "10", "Event
    // v10", "1".
    EXPECT_EQ(bdvTitle(view, v10), u"10 Event v10 1");
    // Two videos picked out of three.
    EXPECT_EQ(view->header(v3)->findChild<QToolButton*>(QStringLiteral("rsBdVideoPicker"))->text(), u"2/3");
    EXPECT_TRUE(view->header(v3)->findChild<QToolButton*>(QStringLiteral("rsBdRemoveVideo")));
    // The all-videos entry clears both picks at once, whichever column's menu it is chosen from.
    // The merged column is back with four cards, the plain one included.
    choose(v3, QString());
    EXPECT_EQ(view->columns(), QStringList{kBdWorld});
    EXPECT_EQ(bdvTitle(view, kBdWorld), rsColLabel(kBdWorld) + QStringLiteral(" 4"));
}

// Follows a book choice into the store and back out of it. The card k matches the book through its
// source text, even though that text goes on with a page number.
TEST_F(BdView, TheBookPickerFiltersTheGroupColumnAndNamesTheBook) {
    auto src = bdvEv("k", "1860", kBdSolvard);
    src->sources = {QStringLiteral("Solvard, King of Glory, p. 4")};
    // A group column's video cards have member tracks: it shows no video picker.
    show({bdvEv("a", "1850", kBdSolvard), src, bdvVideo("v", "1870", kBdSolvard, "5")});
    const QString col = QString::fromUtf16(kRsBookCol);
    ASSERT_TRUE(view->columns().contains(col));
    QWidget* head = view->header(col);
    EXPECT_FALSE(head->findChild<QToolButton*>(QStringLiteral("rsBdVideoPicker")));
    auto* books = head->findChild<QToolButton*>(QStringLiteral("rsBdBookPicker"));
    ASSERT_TRUE(books);
    EXPECT_FALSE(view->header(kBdWorld)) << "no such column here";
    QAction* kog = nullptr;
    QAction* all = nullptr;
    QStringList names;
    for (QAction* a : bdvOpened(books)) {
        if (a->isSeparator()) continue;
        if (a->data().toString() == u"kog") kog = a;
        if (!a->data().isValid()) all = a;
        names << a->text();
    }
    // The list is the same whatever the cards cite: the merged entry, then the three books,
    // although just one card here has a source.
    EXPECT_EQ(names, (QStringList{"All (merged)", QString::fromUtf16(kRsBookRvsEn), QString::fromUtf16(kRsBookKogEn),
                                  QString::fromUtf16(kRsBookGpbEn)}));
    ASSERT_TRUE(kog && all);
    EXPECT_TRUE(all->isChecked());
    kog->trigger();
    QCoreApplication::processEvents();
    // The chosen book is appended to the title, and the count falls from three cards to the one
    // whose source names it.
    EXPECT_EQ(bdvTitle(view, col), rsColLabel(col) + QStringLiteral(" · Solvard, King of Glory 1"));
    EXPECT_EQ(view->ctl()->bdKeys.value(col), QList<qint64>{18600000});
    // The choice may have replaced the header, so the picker is looked up again and the old
    // pointer is not reused.
    books = view->header(col)->findChild<QToolButton*>(QStringLiteral("rsBdBookPicker"));
    for (QAction* a : bdvOpened(books))
        if (!a->isSeparator() && !a->data().isValid()) a->trigger();
    QCoreApplication::processEvents();
    // Choosing the merged entry removes the column from the book map instead of storing an empty
    // choice. The title counts all three cards again, the video card among them.
    EXPECT_FALSE(rsColBook().contains(col));
    EXPECT_EQ(bdvTitle(view, col), rsColLabel(col) + QStringLiteral(" 3"));
}

// --- zoom and wheel ------------------------------------------------------------------------------

TEST_F(BdView, MetaWheelZoomsWithinBoundsAndCtrlWheelDoesNothingToAColumn) {
    RsEventList events;
    for (int i = 0; i < 60; ++i) events << bdvEv(QString::number(i), QString::number(1800 + i), kBdWorld);
    show(events);
    RsBdColumnList* list = view->list(kBdWorld);
    ASSERT_TRUE(list);
    // One notch multiplies the zoom by 1.1 and the opposite notch divides by it, so 1.0 goes to
    // 1.1 and back. The later tests see 2.0 become 2.2, which an added 0.1 would not give. The
    // list is looked up again after each zoom and not kept.
    bdvWheel(list->viewport(), -120, Qt::MetaModifier);
    EXPECT_NEAR(view->zoom(), 1.1, 1e-9);
    bdvWheel(view->list(kBdWorld)->viewport(), 120, Qt::MetaModifier);
    EXPECT_NEAR(view->zoom(), 1.0, 1e-9);
    // More notches than needed: 1.1 to the 9th is about 2.36 and to the 10th about 2.59, so the
    // upper bound of 2.5 stops it from the tenth on. The huge positive delta then checks the lower
    // bound of 0.35.
    for (int i = 0; i < 40; ++i) bdvWheel(view->list(kBdWorld)->viewport(), -120, Qt::MetaModifier);
    EXPECT_DOUBLE_EQ(view->zoom(), 2.5);
    for (int i = 0; i < 60; ++i) bdvWheel(view->list(kBdWorld)->viewport(), 1000000, Qt::MetaModifier);
    EXPECT_DOUBLE_EQ(view->zoom(), 0.35);
    // A step of zero is no turn of the wheel.
    bdvWheel(view->list(kBdWorld)->viewport(), 0, Qt::MetaModifier);
    EXPECT_DOUBLE_EQ(view->zoom(), 0.35);

    list = view->list(kBdWorld);
    const int before = list->scrollOffset();
    // Events are processed before the comparison, so that a scroll put off to a later turn would
    // be seen as well.
    bdvWheel(list->viewport(), -120, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->scrollOffset(), before);
    EXPECT_DOUBLE_EQ(view->zoom(), 0.35);
    // Without a modifier the wheel does scroll the column.
    bdvWheel(list->viewport(), -120, Qt::NoModifier);
    // Polled because the scroll need not be finished when the wheel event returns.
    QTRY_VERIFY_WITH_TIMEOUT(list->scrollOffset() > before, 15000);
}

// --- the year line -------------------------------------------------------------------------------

TEST_F(BdView, TheLineStaysBetweenEightAndNinetyTwoPercentAndBelowSixty) {
    show({bdvEv("a", "1850", kBdWorld)});
    // The line starts at 40 % of the view's height: 0.4 times 700 is 280. The strip that is
    // dragged is taller than the line and is centred on it.
    EXPECT_DOUBLE_EQ(view->lineY(), 0.4 * 700);
    QWidget* line = view->lineStrip();
    EXPECT_EQ(line->y() + line->height() / 2, 280);
    const QPoint mid(line->width() / 2, 7);
    QTest::mousePress(line, Qt::LeftButton, {}, mid);
    QTest::mouseMove(line, mid + QPoint(0, -5000));
    QTest::mouseRelease(line, Qt::LeftButton, {}, mid + QPoint(0, -5000));
    // The stored fraction and the place of the line are limited separately. Dragged far up, the
    // fraction stops at 0.08, which would be 56 px; lineY() then raises the line to 60 and leaves
    // the fraction alone.
    EXPECT_DOUBLE_EQ(view->ctl()->lineF, 0.08);
    EXPECT_DOUBLE_EQ(view->lineY(), 60) << "8 % of 700 lies above 60";
    line = view->lineStrip();
    QTest::mousePress(line, Qt::LeftButton, {}, mid);
    QTest::mouseMove(line, mid + QPoint(0, 5000));
    QTest::mouseRelease(line, Qt::LeftButton, {}, mid + QPoint(0, 5000));
    EXPECT_DOUBLE_EQ(view->ctl()->lineF, 0.92);
    // At the lower limit the fraction decides: 0.92 times 700 is 644.
    EXPECT_DOUBLE_EQ(view->lineY(), 0.92 * 700);
    // With a height of 90 the stored 92 % would be 82.8 px, yet the line stands at 60. In a low
    // view the fraction alone therefore does not place it.
    view->resize(view->width(), 90);
    EXPECT_DOUBLE_EQ(view->lineY(), 60);
}

// --- chips and alignment -------------------------------------------------------------------------

class BdAlign : public BdView {
  protected:
    // The world column holds 1800, 1805 and so on to 1945; the other holds 1801, 1806 and so on to
    // 1946, plus one undated card. The shift of one year gives the columns different target cards
    // for one year, so a mix-up of columns shows. The base SetUp must run first, as show() needs
    // its window.
    void SetUp() override {
        BdView::SetUp();
        RsEventList events;
        for (int i = 0; i < 30; ++i) events << bdvEv(QStringLiteral("w%1").arg(i), QString::number(1800 + 5 * i), kBdWorld);
        for (int i = 0; i < 30; ++i) events << bdvEv(QStringLiteral("o%1").arg(i), QString::number(1801 + 5 * i), kBdOkeb);
        events << bdvEv(QStringLiteral("o-none"), QString(), kBdOkeb);
        show(events);
    }
    const QString okeb = QStringLiteral("오케브의 생애");
};

TEST_F(BdAlign, AligningPutsTheFirstCardAtOrAfterTheYearAtTheLine) {
    alignTo(1850);
    const double y = view->lineY();
    // For 1850 the world has a card of that very year, while the other column's first card not
    // before it is 1851.
    const auto w = bdvTopOf(view, kBdWorld, QStringLiteral("1850"));
    const auto o = bdvTopOf(view, okeb, QStringLiteral("1851"));
    ASSERT_TRUE(w && o);
    // An aligned card's marker has its top 4 px above the line, so the line crosses the card and
    // the year read there is its own. Two pixels are allowed for rounding.
    EXPECT_LE(std::abs(*w - (y - 4)), 2);
    EXPECT_LE(std::abs(*o - (y - 4)), 2);
    EXPECT_EQ(view->_bdYearAtLine(kBdWorld), std::optional<qint64>(18500000));
    // By the time alignFinished has been sent, the busy counter is back at zero.
    EXPECT_EQ(view->ctl()->busy, 0);
}

TEST_F(BdAlign, BeforeEveryCardTheFirstComesToTheLineAfterEveryCardTheEnd) {
    // Moves the board away first. The columns start at the top, so aligning to -500 at once might
    // leave little to do and prove little.
    alignTo(1940);
    alignTo(-500);
    const double y = view->lineY();
    const auto w = bdvTopOf(view, kBdWorld, QStringLiteral("1800"));
    ASSERT_TRUE(w);
    EXPECT_LE(std::abs(*w - (y - 4)), 2);
    // No dated card lies at or after 3000, so each column goes to its end. That holds for the
    // world column too, which has no undated card.
    alignTo(3000);
    for (const QString& c : view->columns())
        EXPECT_EQ(view->list(c)->scrollOffset(), view->list(c)->maxScrollOffset()) << c.toStdString();
}

TEST_F(BdAlign, ChipsNameTheCardJustAboveTheLineAndTheNoYearChipGoesToTheEnd) {
    QSignalSpy changed(view, &RsBoardView::chipsChanged);
    alignTo(1850);
    // The chips are computed apart from the alignment, so they may come after alignFinished.
    QTRY_VERIFY_WITH_TIMEOUT(view->chips().size() == 2, 15000);
    QHash<QString, QString> labels;
    // Keyed by column, so the checks do not depend on the order in which the chips are held.
    for (QWidget* chip : view->chips()) labels.insert(chip->property("rsColumn").toString(), chip->accessibleName());
    EXPECT_EQ(labels.value(kBdWorld), u"1850");
    EXPECT_EQ(labels.value(okeb), u"1851");
    for (QWidget* chip : view->chips()) {
        const QString col = chip->property("rsColumn").toString();
        // The second half of a blHits entry is the left edge of the marker in board coordinates.
        // The chip stands 6 px to the right of it and 24 px above the line.
        EXPECT_EQ(chip->x(), int(std::lround(view->ctl()->blHits.value(col).second + 6)));
        EXPECT_EQ(chip->y(), int(std::lround(view->lineY() - 24)));
    }
    // A recomputation that finds the same chips tells nobody.
    const auto seen = changed.count();
    settleChips();
    EXPECT_EQ(changed.count(), seen);

    // Scroll the okeb column to its end: its no-year card sits at the line.
    view->toggleLock();
    // With the lock off, this scroll moves the one column alone. If the columns were still tied,
    // the world column would move already here, and its movement after the click would show
    // nothing about the chip.
    RsBdColumnList* o = view->list(okeb);
    o->setScrollOffset(o->maxScrollOffset());
    QTRY_VERIFY_WITH_TIMEOUT(view->ctl()->blHits.value(okeb).first == u"No year", 15000);
    const int worldBefore = view->list(kBdWorld)->scrollOffset();
    QWidget* noYear = nullptr;
    for (QWidget* chip : view->chips())
        if (chip->accessibleName() == u"No year") noYear = chip;
    ASSERT_TRUE(noYear);
    QSignalSpy done(view, &RsBoardView::alignFinished);
    // A click on a chip aligns the whole board to that chip's key. For the undated key this sends
    // every column to its end, although the world column holds no undated card.
    QTest::mouseClick(noYear, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(done.count() > 0 || done.wait(15000));
    EXPECT_NE(view->list(kBdWorld)->scrollOffset(), worldBefore);
    for (const QString& c : view->columns())
        EXPECT_EQ(view->list(c)->scrollOffset(), view->list(c)->maxScrollOffset()) << c.toStdString();
}

// A column scrolled sideways off the left edge keeps its chip while it stands less than 340 px
// beyond it, and loses it farther off.
TEST_F(BdAlign, AColumnOffTheLeftEdgeKeepsItsChipUntilFarOff) {
    alignTo(1850);
    // Narrower than the columns together, so the board can scroll sideways. No layout ties the
    // view to the window, so its geometry is set by hand after a resize.
    window->resize(400, 700);
    view->setGeometry(window->rect());
    QCoreApplication::processEvents();
    const QString first = view->columns().first();
    const auto leftOf = [&] { return view->rectOnBoard(view->list(first))->left(); };
    // The two positions lie on either side of the 340 px limit.
    for (const auto& [left, kept] : {std::pair{-330, true}, std::pair{-352, false}}) {
        SCOPED_TRACE(left);
        // Raising the offset by some amount moves the column left by the same amount, so the new
        // offset is the old one plus the present left edge minus the wanted one. From offset 0 and
        // left edge 0, a wanted -330 gives 330. The assertion after it shows that the scroll range
        // allowed the jump.
        view->ctl()->hCtl->jumpTo(view->ctl()->hCtl->offset() + int(std::lround(leftOf())) - left);
        ASSERT_EQ(int(std::lround(leftOf())), left);
        settleChips();
        EXPECT_EQ(view->ctl()->blHits.contains(first), kept);
        // The other column stands in sight: its chip stays.
        EXPECT_EQ(view->ctl()->blHits.size(), kept ? 2 : 1);
    }
}

// At every zoom the strip is laid out in units and painted scaled: the markers the line reads
// stand where they are painted, so the chips, the year at the line and the alignment agree.
TEST_F(BdAlign, AtEveryZoomTheLineNamesTheYearItCrossesAndAligningBringsThatCardToIt) {
    struct Case {
        double zoom;
        qint64 year;
        const char* world;
        const char* okeb;
    };
    // The years include some that neither column has: 1902 must find 1905 and 1906, and 1833 must
    // find 1835 and 1836. The zooms include both bounds.
    const Case cases[] = {{0.35, 1850, "1850", "1851"}, {1.0, 1902, "1905", "1906"}, {2.5, 1833, "1835", "1836"},
                          {2.0, 1800, "1800", "1801"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        view->setZoom(c.zoom);
        ASSERT_DOUBLE_EQ(view->zoom(), c.zoom);
        QWidget* strip = view->zoomBox()->child();
        ASSERT_TRUE(strip);
        // The strip is laid out in unscaled units, so its width grows as the zoom falls: 1400 px
        // are 4000 units at 0.35 and 560 units at 2.5.
        EXPECT_NEAR(strip->width(), view->width() / c.zoom, 1.0);
        alignTo(c.year);
        const double y = view->lineY();
        const auto w = bdvTopOf(view, kBdWorld, QString::fromLatin1(c.world));
        const auto o = bdvTopOf(view, okeb, QString::fromLatin1(c.okeb));
        ASSERT_TRUE(w && o);
        // The 4 px above the line and the tolerance are board pixels and are not scaled with the
        // zoom.
        EXPECT_LE(std::abs(*w - (y - 4)), 2);
        EXPECT_LE(std::abs(*o - (y - 4)), 2);
        EXPECT_EQ(view->_bdYearAtLine(kBdWorld), std::optional<qint64>(QString::fromLatin1(c.world).toLongLong() * 10000));
        EXPECT_EQ(view->_bdYearAtLine(okeb), std::optional<qint64>(QString::fromLatin1(c.okeb).toLongLong() * 10000));
        // Both labels are polled in one condition, so the test goes on only when they agree at the
        // same moment, not one after the other.
        QTRY_VERIFY_WITH_TIMEOUT(view->ctl()->blHits.value(kBdWorld).first == QString::fromLatin1(c.world) &&
                                     view->ctl()->blHits.value(okeb).first == QString::fromLatin1(c.okeb),
                                 15000);
        for (RsYearProbe* p : view->ctl()->probes->members()) {
            const auto r = view->markerRect(p);
            if (!r) continue;
            // A marker covers its card's units times the zoom.
            EXPECT_NEAR(r->height(), p->height() * c.zoom, 1e-6);
            if (p->column() == okeb && p->label() == QString::fromLatin1(c.okeb)) {
                EXPECT_NEAR(view->ctl()->blHits.value(okeb).second, r->left(), 1e-6);
            }
        }
        // Columns stand one column and a gap apart in units, scaled.
        const auto apart = view->columns().indexOf(okeb) - view->columns().indexOf(kBdWorld);
        // The columns' order gives the sign: with the second column standing before the world,
        // apart is -1 and the expected distance is negative. Zero would mean that the two were not
        // told apart, and the distance check would be empty.
        ASSERT_NE(apart, 0);
        EXPECT_NEAR(view->ctl()->blHits.value(okeb).second - view->ctl()->blHits.value(kBdWorld).second,
                    apart * (RsBoardView::kColW + RsBoardView::kColGap) * c.zoom, 1.0);
    }
}

TEST_F(BdAlign, AClickAtZoomTwoReachesTheCardUnderThePointer) {
    view->setZoom(2);
    alignTo(1850);
    RsYearProbe* target = nullptr;
    std::optional<QRectF> at;
    // Just one card in this column is labelled 1851, so at most one probe matches. The target is
    // set only when its marker has a rectangle to aim at.
    for (RsYearProbe* p : view->ctl()->probes->members())
        if (p->column() == okeb && p->label() == u"1851") {
            at = view->markerRect(p);
            if (at) target = p;
        }
    ASSERT_TRUE(target && at);
    ASSERT_TRUE(QRectF(view->rect()).contains(at->center()));
    // Who the press lands on, as the application delivers it.
    struct PressSeen : QObject {
        // Guarded pointers, because handling the press may delete a widget that received it. Such
        // an entry turns null and is skipped when the list is searched.
        QList<QPointer<QObject>> receivers;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress && o->isWidgetType()) receivers << QPointer<QObject>(o);
            return false;
        }
    } seen;
    // A filter on the application sees an event before its receiver does. It returns false, so the
    // press is recorded and still delivered.
    qApp->installEventFilter(&seen);
    QWidget* box = view->zoomBox()->viewport();
    // The click is sent to the zoom box's viewport, not to the card. Reaching the card therefore
    // depends on the box turning the scaled point back into the strip's units and passing the
    // press on.
    const QPoint pos = box->mapFrom(view, at->center().toPoint());
    QTest::mouseClick(box, Qt::LeftButton, {}, pos);
    qApp->removeEventFilter(&seen);
    bool reached = false;
    // A child of the card counts as well, since the press goes to the innermost widget. The cast
    // holds because the filter records widgets alone.
    for (const auto& r : seen.receivers)
        if (r && (r == target || target->isAncestorOf(static_cast<QWidget*>(r.data())))) reached = true;
    EXPECT_TRUE(reached);

    // The wheel over the box scrolls the column under the pointer, and only while no modifier is held.
    view->toggleLock();
    RsBdColumnList* list = view->list(okeb);
    const int before = list->scrollOffset();
    // Ctrl is checked before the plain wheel, while the list still stands at the offset noted
    // above.
    bdvWheelAt(box, pos, -120, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->scrollOffset(), before);
    bdvWheelAt(box, pos, -120, Qt::NoModifier);
    QTRY_VERIFY_WITH_TIMEOUT(list->scrollOffset() > before, 15000);
    EXPECT_DOUBLE_EQ(view->zoom(), 2.0);
    bdvWheelAt(box, pos, -120, Qt::MetaModifier);
    // One notch from 2.0 gives 2.2. The view and the zoom box each keep a zoom, and the two must
    // stay equal or the markers would not lie where the cards are painted.
    EXPECT_NEAR(view->zoom(), 2.2, 1e-9);
    EXPECT_NEAR(view->zoomBox()->zoom(), 2.2, 1e-9);
}

// At zoom 1 the strip is drawn and answers as plain widgets: what the window shows under the
// pointer takes the press, and a zoom there and back keeps the cards where the markers say.
TEST_F(BdAlign, AtZoomOneThePressAndTheWheelReachWhatIsUnderThePointerAfterAZoomAndBack) {
    // Looked up again after each zoom and alignment instead of being kept, since scrolling and
    // zooming can replace the cells that hold the probes.
    const auto cardAt = [&]() -> std::pair<RsYearProbe*, std::optional<QRectF>> {
        for (RsYearProbe* p : view->ctl()->probes->members())
            if (p->column() == okeb && p->label() == u"1851")
                if (const auto r = view->markerRect(p)) return {p, r};
        return {nullptr, std::nullopt};
    };
    // Out to 2 and back to 1, so that the second round at 1 shows whether the scaled drawing left
    // anything behind.
    for (const double z : {1.0, 2.0, 1.0}) {
        SCOPED_TRACE(z);
        view->setZoom(z);
        alignTo(1850);
        const auto [target, at] = cardAt();
        ASSERT_TRUE(target && at);
        const QPoint inWindow = view->mapTo(window.get(), at->center().toPoint());
        // Finds the innermost widget at the point by real geometry. At zoom 1 that must be the
        // card or something inside it; at zoom 2 the widget found is not checked, only that the
        // press sent to it ends up at the card.
        QWidget* under = window->childAt(inWindow);
        ASSERT_TRUE(under);
        if (z == 1.0) { EXPECT_TRUE(under == target || target->isAncestorOf(under)) << under->metaObject()->className(); }
        struct PressSeen : QObject {
            QList<QPointer<QObject>> receivers;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::MouseButtonPress && o->isWidgetType()) receivers << QPointer<QObject>(o);
                return false;
            }
        } seen;
        qApp->installEventFilter(&seen);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window.get(), inWindow));
        qApp->removeEventFilter(&seen);
        bool reached = false;
        for (const auto& r : seen.receivers)
            if (r && (r == target || target->isAncestorOf(static_cast<QWidget*>(r.data())))) reached = true;
        EXPECT_TRUE(reached);
    }
    // A wheel the card leaves goes up to its column's list: there a sent one scrolls or zooms.
    view->toggleLock();
    // The loop ended at zoom 1, so this is the card as it stands there, and one Meta notch from
    // here gives 1.1.
    const auto [target, at] = cardAt();
    ASSERT_TRUE(target && at);
    RsBdColumnList* list = view->list(okeb);
    QWidget* port = list->viewport();
    const QPoint inPort = port->mapFrom(view, at->center().toPoint());
    // A point outside the viewport would make the wheel checks say nothing about the card's place.
    ASSERT_TRUE(port->rect().contains(inPort));
    const int before = list->scrollOffset();
    bdvWheelAt(port, inPort, -120, Qt::NoModifier);
    QTRY_VERIFY_WITH_TIMEOUT(list->scrollOffset() > before, 15000);
    bdvWheelAt(port, inPort, -120, Qt::MetaModifier);
    EXPECT_NEAR(view->zoom(), 1.1, 1e-9);
    EXPECT_NEAR(view->zoomBox()->zoom(), 1.1, 1e-9);
}

// The first frame of a new board, as the event loop's next turn brings it (posted events, then
// the paint), shows the cards in sight and not only the columns' frames.
TEST_F(BdView, TheFirstFramePaintsTheCardsInSight) {
    RsEventList events;
    for (int i = 0; i < 20; ++i) events << bdvEv(QStringLiteral("w%1").arg(i), QString::number(1800 + 5 * i), kBdWorld);
    show(events);
    // The board made by show() has been painted already. A second one is built in the same window,
    // already exposed, so that its first frame can be watched.
    delete view;
    struct Painted : QObject {
        // Counts paint events that reach cards. A card painted twice counts twice, so the number
        // can be compared only as a lower bound.
        int cards = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint && qobject_cast<RsTileCard*>(o)) ++cards;
            return false;
        }
    } painted;
    view = new RsBoardView(nullptr, eventsShown, std::make_shared<const RsStoryList>(), window.get());
    view->setGeometry(window->rect());
    view->show();
    qApp->installEventFilter(&painted);
    // Posted events and one repaint stand for a single turn of the loop. A full processEvents
    // would also run timers and could hide that the cards came late.
    QCoreApplication::sendPostedEvents();
    view->repaint();
    qApp->removeEventFilter(&painted);
    int inSight = 0;
    // Counts the cards whose rectangle meets the view. The assertion that there is at least one
    // keeps the comparison from passing with zero on both sides.
    for (RsTileCard* card : view->zoomBox()->child()->findChildren<RsTileCard*>(QStringLiteral("rsEventCard")))
        if (const auto r = view->rectOnBoard(card); r && r->intersects(QRectF(view->rect()))) ++inSight;
    ASSERT_GT(inSight, 0);
    EXPECT_GE(painted.cards, inSight);
}

// Writes board_zoom_50.png and board_zoom_200.png for looking at. The test checks that the chips
// appear and that the files are saved, not what the pictures show.
TEST_F(BdAlign, PicturesAtHalfAndTwiceTheSize) {
    for (const double z : {0.5, 2.0}) {
        view->setZoom(z);
        alignTo(1850);
        QTRY_VERIFY_WITH_TIMEOUT(view->chips().size() == 2, 15000);
        EXPECT_TRUE(window->grab().toImage().save(screenshotFolder() +
                                                  QStringLiteral("/board_zoom_%1.png").arg(int(z * 100))));
    }
}

TEST_F(BdAlign, TheLockChipCoversNoColumnHeaderAtAnyWidthOrZoom) {
    // Narrow enough that a column's header runs under the chip's place at the right edge.
    for (const int width : {1400, 560, 420}) {
        window->resize(width, 700);
        view->setGeometry(window->rect());
        for (const double z : {0.5, 1.0, 2.0}) {
            SCOPED_TRACE(QStringLiteral("%1 px at zoom %2").arg(width).arg(z).toStdString());
            view->setZoom(z);
            QCoreApplication::processEvents();
            const QRect lock = view->lockChip()->geometry();
            ASSERT_TRUE(view->lockChip()->isVisible());
            // A header without a rectangle on the board is skipped, as there is nothing the chip
            // could cover.
            for (const QString& column : {kBdWorld, okeb}) {
                const std::optional<QRectF> head = view->rectOnBoard(view->header(column));
                if (!head) continue;
                EXPECT_FALSE(QRectF(lock).intersects(*head)) << column.toStdString();
            }
            // Checks the stacking too: the topmost child at the chip's centre is the chip, so no
            // other widget lies over it and takes its clicks.
            EXPECT_EQ(view->childAt(lock.center()), view->lockChip());
            if (width == 420 && z == 1.0) {
                EXPECT_TRUE(window->grab().toImage().save(screenshotFolder() + QStringLiteral("/board_lock_420.png")));
            }
        }
    }
}

TEST_F(BdAlign, ALockedColumnDragsTheOthersOnePassPerUpdateAndSettlesOnTheTimer) {
    alignTo(1850);
    RsBdColumnList* w = view->list(kBdWorld);
    // Read after the alignment, whose own passes would otherwise be counted with the drag's.
    const int passes = view->passCount();
    for (int step = 1; step <= 5; ++step) {
        // No event is processed between the steps, so the pass must run inside setScrollOffset.
        // Exactly one per update is expected: none put off and none repeated by the scrolls the
        // pass itself causes.
        w->setScrollOffset(w->scrollOffset() + 40);
        EXPECT_EQ(view->passCount(), passes + step);
    }
    EXPECT_TRUE(view->followPending());
    // The year has to be read before the follow runs, because it is the year the other column is
    // to be brought to.
    const auto k = view->_bdYearAtLine(kBdWorld);
    ASSERT_TRUE(k);
    QSignalSpy done(view, &RsBoardView::alignFinished);
    // Runs the waiting follow at once instead of waiting for its timer. True means that one was
    // pending.
    EXPECT_TRUE(view->fireFollow());
    ASSERT_TRUE(done.count() > 0 || done.wait(15000));
    EXPECT_FALSE(view->followPending());
    // The other column's first card at or after that year sits at the line.
    const qint64 year = *k / 10000;
    // Rounds up to the next year in the row 1801, 1806 and so on. For 1855, 54 % 5 is 4, and one
    // more year gives 1856. For 1856 the inner term is 5, which the outer % 5 turns to 0, so the
    // year stays.
    const QString want = QString::number(year + (5 - (year - 1801) % 5) % 5);
    const auto o = bdvTopOf(view, okeb, want);
    ASSERT_TRUE(o) << want.toStdString();
    EXPECT_LE(std::abs(*o - (view->lineY() - 4)), 2);
}

TEST_F(BdAlign, AColumnOutOfSightComesToTheYearWhenTheDragSettles) {
    alignTo(1850);
    // As narrow as one column: the other stands beside it, out of sight.
    window->resize(RsBoardView::kColW, 700);
    view->setGeometry(window->rect());
    QCoreApplication::processEvents();
    const QString shown = view->columns().first();
    const QString other = shown == kBdWorld ? okeb : kBdWorld;
    const std::optional<QRectF> away = view->rectOnBoard(view->list(other));
    ASSERT_TRUE(away);
    // A precondition: the other column must really be out of sight, or the test would repeat the
    // one above.
    ASSERT_FALSE(away->intersects(QRectF(view->rect())));
    RsBdColumnList* dragged = view->list(shown);
    // Twelve steps of 40 carry the column well past the card it was aligned to, so the other has a
    // new year to reach.
    for (int step = 0; step < 12; ++step) dragged->setScrollOffset(dragged->scrollOffset() + 40);
    const auto k = view->_bdYearAtLine(shown);
    ASSERT_TRUE(k);
    QSignalSpy done(view, &RsBoardView::alignFinished);
    ASSERT_TRUE(view->fireFollow());
    ASSERT_TRUE(done.count() > 0 || done.wait(15000));
    // The other column's first card at or after the year at the line sits at the line.
    const qint64 year = *k / 10000;
    const qint64 first = other == okeb ? 1801 : 1800;
    // The same rounding up, counted from the first year of whichever column is hidden. For 1871
    // and a column starting at 1800, 71 % 5 is 1, so four more years give 1875.
    const QString want = QString::number(year + (5 - (year - first) % 5) % 5);
    const auto o = bdvTopOf(view, other, want);
    ASSERT_TRUE(o) << want.toStdString();
    EXPECT_LE(std::abs(*o - (view->lineY() - 4)), 2);
}

// The cells a list holds that lie wholly outside its viewport.
int bdvCellsOutOfSight(RsBdColumnList* list) {
    // A row without a built cell has no cell widget and is passed over, so the result counts cells
    // kept beyond what is visible.
    int out = 0;
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->cellWidget(r) && !list->rowRect(r).intersects(list->viewport()->rect())) ++out;
    return out;
}

// A drag that makes another column jump far builds that column's cells in sight only; the rows
// around them come back when the drag settles.
TEST_F(BdView, ADragsFarJumpBuildsTheCellsInSightAndTheRestWhenItSettles) {
    // The world's years one after another; the other column holds sixty cards of 1800 first, so
    // the world's 1801 sends it past all of them.
    RsEventList events;
    // Aligned to 1800, the other column stands at the first of its sixty cards of that year. As
    // soon as the world's line reaches 1801, it has to skip them all in one update.
    for (int i = 0; i < 60; ++i) events << bdvEv(QStringLiteral("w%1").arg(i), QString::number(1800 + i), kBdWorld);
    for (int i = 0; i < 60; ++i) events << bdvEv(QStringLiteral("a%1").arg(i), QStringLiteral("1800"), kBdOkeb);
    for (int i = 0; i < 60; ++i) events << bdvEv(QStringLiteral("b%1").arg(i), QString::number(1801 + i), kBdOkeb);
    show(events);
    while (view->filling()) QCoreApplication::processEvents();
    alignTo(1800);
    const QString okeb = QStringLiteral("오케브의 생애");
    RsBdColumnList* w = view->list(kBdWorld);
    RsBdColumnList* o = view->list(okeb);
    ASSERT_TRUE(w && o);
    // A precondition: a settled column does hold cells out of sight, so the zero expected later is
    // a result of the jump.
    ASSERT_GT(bdvCellsOutOfSight(o), 0) << "a settled column holds the rows around its viewport";
    // A move longer than the viewport plus the cached stretch shares no rows with the old
    // position, so the cells in sight have to be built anew.
    const int far = o->viewport()->height() + RsBoardView::kCacheExtent;
    bool jumped = false;
    // Stops at the very update that causes the jump, so the cells are counted before anything else
    // can build more. Forty steps bound the search if no jump comes.
    for (int step = 0; step < 40 && !jumped; ++step) {
        const int before = o->scrollOffset();
        w->setScrollOffset(w->scrollOffset() + 40);
        jumped = std::abs(o->scrollOffset() - before) > far;
    }
    ASSERT_TRUE(jumped) << "the drag never sent the other column far";
    // Without this, a column with no cells at all would pass the next check.
    EXPECT_GT(o->liveCellCount(), 0);
    EXPECT_EQ(bdvCellsOutOfSight(o), 0);
    // The next updates of the drag keep it so.
    w->setScrollOffset(w->scrollOffset() + 40);
    EXPECT_EQ(bdvCellsOutOfSight(o), 0);
    QSignalSpy done(view, &RsBoardView::alignFinished);
    ASSERT_TRUE(view->fireFollow());
    // Settling brings back the cells around the viewport. The same check that gave zero during the
    // drag must now give more.
    ASSERT_TRUE(done.count() > 0 || done.wait(15000));
    EXPECT_GT(bdvCellsOutOfSight(o), 0) << "the settled column holds the rows around its viewport again";
    // It came to the year at the world's line all the same.
    const auto k = view->_bdYearAtLine(kBdWorld);
    ASSERT_TRUE(k);
    // No rounding is needed here: the other column has a card for each year from 1800 to 1860,
    // which covers each year of the world column.
    const auto top = bdvTopOf(view, okeb, QString::number(*k / 10000));
    ASSERT_TRUE(top);
    EXPECT_LE(std::abs(*top - (view->lineY() - 4)), 2);
}

TEST_F(BdAlign, UnlockedColumnsScrollAloneAndLockingFollowsTheFirstChip) {
    alignTo(1850);
    QTRY_VERIFY_WITH_TIMEOUT(!view->chips().isEmpty(), 15000);
    view->toggleLock();
    EXPECT_EQ(view->lockChip()->text(), u"Unlock");
    EXPECT_EQ(view->ctl()->scroll, u"free");
    RsBdColumnList* w = view->list(kBdWorld);
    RsBdColumnList* o = view->list(okeb);
    const int wBefore = w->scrollOffset();
    const int passes = view->passCount();
    w->setScrollOffset(wBefore + 300);
    // Unlocked, a scroll causes no pass and leaves no follow waiting, so the other column stays
    // where it is.
    EXPECT_EQ(view->passCount(), passes);
    EXPECT_FALSE(view->followPending());
    const int oNow = o->scrollOffset();
    // Locking aligns to what the chip says, so the test waits until the chip has caught up with
    // the scroll. With the old 1850 still in it, the other column would have no reason to move.
    QTRY_VERIFY_WITH_TIMEOUT(view->ctl()->blHits.value(kBdWorld).first != u"1850", 15000);
    // The first chip in map order is the world column's: locking brings the other column to it.
    ASSERT_EQ(view->ctl()->blHits.firstKey(), kBdWorld);
    QSignalSpy done(view, &RsBoardView::alignFinished);
    view->toggleLock();
    EXPECT_EQ(view->lockChip()->text(), u"Lock");
    ASSERT_TRUE(done.count() > 0 || done.wait(15000));
    EXPECT_NE(o->scrollOffset(), oNow);
    // The column whose chip is followed keeps its offset to the pixel; it is not moved to bring
    // its own card to the line.
    EXPECT_EQ(w->scrollOffset(), wBefore + 300);
}

TEST_F(BdView, LockingWithoutChipsChangesOnlyTheMode) {
    show({bdvEv("a", "1850", kBdWorld), bdvEv("b", "1860", kBdOkeb)});
    settleChips();
    ASSERT_TRUE(view->ctl()->blHits.isEmpty());
    // The first toggle unlocks. The spy and the pass count are set up after it, so that they watch
    // the locking alone.
    view->toggleLock();
    QSignalSpy done(view, &RsBoardView::alignFinished);
    const int passes = view->passCount();
    view->toggleLock();
    // Gives an alignment that was merely put off the chance to run before the counts are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->ctl()->scroll, u"year");
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(view->passCount(), passes);
    EXPECT_EQ(view->list(kBdWorld)->scrollOffset(), 0);
}

// --- caches and size -----------------------------------------------------------------------------

TEST_F(BdView, ARebuildWithTheSameFilteredListReusesEveryColumnsData) {
    show({bdvEv("a", "1850", kBdWorld), bdvEv("b", "1860", kBdOkeb), bdvEv("c", "1870", kBdSolvard)});
    const int runs = view->ctl()->colDataRuns;
    // One run for each of the three columns.
    EXPECT_EQ(runs, 3);
    view->rebuild();
    // The events pointer is the one the board already has, so nothing is sorted again, even though
    // the story list is a new object.
    view->setLists(eventsShown, std::make_shared<const RsStoryList>());
    EXPECT_EQ(view->ctl()->colDataRuns, runs);
    // A new list from the filter sorts every column again.
    view->setLists(std::make_shared<const RsEventList>(*eventsShown), std::make_shared<const RsStoryList>());
    // An equal copy is a different object and counts as new: the cache goes by identity, not by
    // content. The three columns add three runs.
    EXPECT_EQ(view->ctl()->colDataRuns, runs + 3);
    // So does a book choice, for its column only.
    rsColBook().insert(QString::fromUtf16(kRsBookCol), QStringLiteral("rvs"));
    view->rebuild();
    // Three runs at first, three for the new list and one for the column with the book choice make
    // seven.
    EXPECT_EQ(view->ctl()->colDataRuns, runs + 4);
}

// A column out of sight at the first frame is sorted and counts its videos only when it is filled;
// it then stands as it would had it been in sight from the start.
TEST_F(BdView, AColumnOutOfSightEndsAsOneBuiltInSight) {
    // The world cards come out of order, with the undated one in the middle, so the keys below
    // show that filling also sorts.
    const RsEventList events = {bdvEv("o", "1870", kBdOkeb),          bdvEv("s", "1860", kBdSolvard),
                                bdvVideo("v2", "1855", kBdWorld, "2"), bdvEv("w", "", kBdWorld),
                                bdvVideo("v1", "1850", kBdWorld, "1")};
    struct Seen {
        // The header's parts in their order: name, text, whether shown.
        QStringList head;
        QString picker;
        int listHeight = 0;
        QList<qint64> keys;
        QStringList cards;
    };
    // Takes down what can be seen of the world column, so that two boards can be compared field by
    // field. Each header part is written as name, text and v or h for visible or hidden, which
    // catches a part in another order or left hidden.
    const auto seen = [&] {
        Seen out;
        QLayout* h = view->header(kBdWorld)->layout();
        for (int i = 0; i < h->count(); ++i)
            if (QWidget* w = h->itemAt(i)->widget()) {
                const auto* label = qobject_cast<QLabel*>(w);
                const auto* button = qobject_cast<QToolButton*>(w);
                out.head << w->objectName() + u'|' + (label ? label->text() : button ? button->text() : QString()) + u'|' +
                                (w->isVisible() ? u'v' : u'h');
            }
        if (auto* p = view->header(kBdWorld)->findChild<QToolButton*>(QStringLiteral("rsBdVideoPicker"))) out.picker = p->text();
        out.listHeight = view->list(kBdWorld)->height();
        out.keys = view->ctl()->bdKeys.value(kBdWorld);
        for (RsTileCard* c : view->list(kBdWorld)->findChildren<RsTileCard*>(QStringLiteral("rsEventCard")))
            out.cards << c->accessibleName();
        return out;
    };
    show(events);
    // In the wide window nothing is left to fill when show() returns, so this is the reference to
    // compare with.
    ASSERT_FALSE(view->filling());
    const Seen inSight = seen();
    EXPECT_EQ(inSight.picker, u"2 videos");
    EXPECT_EQ(inSight.head.size(), 4) << inSight.head.join(u' ').toStdString();
    EXPECT_EQ(inSight.keys, (QList<qint64>{18500000, 18550000, kRsNoYear}));

    // A window too narrow for it: the column waits until the first frame is drawn.
    window = std::make_unique<QWidget>();
    // The earlier window has taken its view with it. The event list lives on through eventsShown
    // and is given to the new board.
    window->resize(360, 700);
    view = new RsBoardView(nullptr, eventsShown, std::make_shared<const RsStoryList>(), window.get());
    // At 360 px the third column lies beyond the edge. Until it is filled it has a header but no
    // keys and no video picker, which the next checks confirm.
    ASSERT_GE(view->columns().indexOf(kBdWorld), 2);
    EXPECT_TRUE(view->filling());
    EXPECT_FALSE(view->ctl()->bdKeys.contains(kBdWorld));
    EXPECT_FALSE(view->header(kBdWorld)->findChild<QToolButton*>(QStringLiteral("rsBdVideoPicker")));
    view->setGeometry(window->rect());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    while (view->filling()) QCoreApplication::processEvents();
    // Scrolled to the far right so that the column is in sight, since visibility and built cards
    // are part of the comparison.
    view->ctl()->hCtl->jumpTo(view->ctl()->hCtl->maxExtent());
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const Seen later = seen();
    EXPECT_EQ(later.head, inSight.head);
    EXPECT_EQ(later.picker, inSight.picker);
    EXPECT_EQ(later.listHeight, inSight.listHeight);
    EXPECT_EQ(later.keys, inSight.keys);
    EXPECT_EQ(later.cards, inSight.cards);
    EXPECT_EQ(later.cards.size(), 3);
}

TEST_F(BdView, TenThousandCardsInOneColumnBuildOnlyNearTheViewport) {
    RsEventList events;
    // Ten cards to a year from 1000 to 1999, with every 97th given an approximate year instead.
    // The ten cards of 1500 have the numbers 5000 to 5009, and none of these is a multiple of 97,
    // so the year still has exact cards to align to.
    for (int i = 0; i < 10000; ++i)
        events << bdvEv(QString::number(i), i % 97 == 0 ? QStringLiteral("c. 1850") : QString::number(1000 + i / 10), kBdWorld);
    show(events);
    RsBdColumnList* list = view->list(kBdWorld);
    ASSERT_TRUE(list);
    // The limit holds both at the start and after a jump of thousands of cards: cells passed over
    // must not be built or kept.
    EXPECT_LT(list->liveCellCount(), 80);
    alignTo(1500);
    EXPECT_LT(list->liveCellCount(), 80);
    EXPECT_EQ(view->_bdYearAtLine(kBdWorld), std::optional<qint64>(15000000));
    // The undated key sends a column to its end even when it has no undated card.
    alignTo(kRsNoYear);
    EXPECT_EQ(list->scrollOffset(), list->maxScrollOffset());
}

TEST_F(BdAlign, Picture) {
    alignTo(1850);
    QTRY_VERIFY_WITH_TIMEOUT(view->chips().size() == 2, 15000);
    EXPECT_TRUE(window->grab().toImage().save(screenshotFolder() + QStringLiteral("/board_line_chips.png")));
}

// --- kept faces -----------------------------------------------------------------------------------

// Cards of every kind a column shows: plain, with a note, an insight, sources, links and videos,
// people and places, a birth, no year, from the writings track, and stories.
class BdFaces : public BdView {
  protected:
    // The fields are set by different divisors so that they combine in many ways: card 1 has a
    // note, a source and people, card 3 a note, an insight and a video. Cards 6, 13 and 20 are
    // undated. The story column's name must be in the lists before show().
    void SetUp() override {
        BdView::SetUp();
        rsUserTracks() << QString::fromUtf16(kRsStoryCol);
        rsUserMade() << QString::fromUtf16(kRsStoryCol);
        RsEventList events;
        for (int i = 0; i < 24; ++i) {
            auto e = bdvEv(QStringLiteral("w%1").arg(i), i % 7 == 6 ? QString() : QString::number(1800 + 5 * i), kBdWorld);
            if (i % 2) e->note = QStringLiteral("A note long enough to wrap onto a second line of the card, %1.").arg(i);
            if (i % 3 == 0) e->setInsight(QStringLiteral(u"통찰 %1").arg(i), QStringLiteral("Insight %1").arg(i));
            if (i % 4 == 1) e->sources = {QStringLiteral("Source %1").arg(i)};
            if (i % 5 == 2) e->links = {QStringLiteral("https://example.org/e/%1").arg(i)};
            if (i % 5 == 3) e->videos = {QStringLiteral("https://video.example.org/v/%1").arg(i)};
            if (i % 3 == 1) e->people = {QStringLiteral("Thomas Reed"), QStringLiteral(u"이한결")};
            if (i % 3 == 2) e->places = {QStringLiteral("Haifa")};
            if (i == 4) e->title = QStringLiteral(u"솔바르 출생");
            events << e;
        }
        for (int i = 0; i < 6; ++i)
            events << bdvEv(QStringLiteral("x%1").arg(i), QString::number(1810 + 9 * i), QStringLiteral(u"솔바르의 저작"));
        RsStoryList stories;
        for (int i = 0; i < 8; ++i) {
            auto st = std::make_shared<ResearchStory>(QStringLiteral("s%1").arg(i));
            st->title = QStringLiteral("Story %1").arg(i);
            st->year = QString::number(1805 + 11 * i);
            if (i % 2) st->body = QStringLiteral("The pilgrims left at dawn and walked until the wells ran dry.");
            if (i % 3 == 0) st->period = QStringLiteral("Early years");
            if (i % 3 == 1) st->people = {QStringLiteral("Anna Weiss")};
            stories << st;
        }
        show(events, stories);
        QCoreApplication::processEvents();
    }
    // Both switches are process-wide. They are turned on again here as well, so that a test that
    // ends early does not leave them off for the next one.
    void TearDown() override {
        RsTileCard::_setFaces(true);
        rsSetBoxPieces(true);
        BdView::TearDown();
    }
    QList<RsTileCard*> cardsInSight() const {
        QList<RsTileCard*> out;
        // isVisible() is also true for a card scrolled out of its list; the visible region is
        // empty then, so both are asked.
        for (RsTileCard* card : view->zoomBox()->child()->findChildren<RsTileCard*>())
            if (card->isVisible() && !card->visibleRegion().isEmpty()) out << card;
        return out;
    }
    // The window as every card paints itself anew.
    QImage painted() const {
        // Turns the kept faces off for one grab and on again afterwards. The image is the
        // reference that the faces are compared with.
        RsTileCard::_setFaces(false);
        const QImage out = window->grab().toImage();
        RsTileCard::_setFaces(true);
        return out;
    }
    int kept() const {
        int n = 0;
        for (RsTileCard* card : cardsInSight()) n += card->hasKeptFace() ? 1 : 0;
        return n;
    }
};

// A card drawn from its kept face shows the pixels of its own painting, for every kind of card,
// once the faces were made on the screen and after the columns moved under them. A card is
// painted as it is the first time, and keeps its face from a later paint that shows all of it.
TEST_F(BdFaces, CardsDrawnFromTheirFacesShowThePixelsOfTheirPainting) {
    const QList<RsTileCard*> cards = cardsInSight();
    ASSERT_GE(cards.size(), 6);
    // The cards were painted for the first time when the window was shown. This second paint is
    // the one from which a face can be kept.
    window->repaint();
    int whole = 0;
    for (RsTileCard* card : cards) {
        // A card cut off by its list's edge does not show all of itself, so it must have no face.
        // The count after the loop makes sure that both answers are not tested on partial cards
        // alone.
        const bool all = card->visibleRegion().boundingRect() == card->rect();
        whole += all ? 1 : 0;
        EXPECT_EQ(card->hasKeptFace(), all) << card->accessibleName().toStdString();
    }
    EXPECT_GE(whole, 4);
    EXPECT_TRUE(window->grab().toImage() == painted());
    for (const QString& column : {kBdWorld, QString::fromUtf16(kRsStoryCol)}) {
        RsBdColumnList* list = view->list(column);
        ASSERT_TRUE(list);
        // An odd step, so the cards land at places they did not have when their faces were made. A
        // face must not depend on where its card stands.
        list->setScrollOffset(list->scrollOffset() + 37);
    }
    window->repaint();
    EXPECT_GT(kept(), 0);
    EXPECT_TRUE(window->grab().toImage() == painted());
}

// Cards and chips whose boxes are drawn from pieces show the pixels of boxes painted whole, for
// every kind of card: painted the first time, drawn from their faces, moved, and over a dark
// ground, where a card's chips lie on a ground of the theme's own.
TEST_F(BdFaces, BoxesDrawnFromPiecesShowThePixelsOfBoxesPaintedWhole) {
    // The reference for this test: drawing from pieces is off, and painted() turns the faces off
    // too, so every box in the image is painted whole.
    const auto whole = [this] {
        rsSetBoxPieces(false);
        const QImage out = painted();
        rsSetBoxPieces(true);
        return out;
    };
    // A jump brings cards never painted into sight: the grab is their first paint, painted as
    // they are, their boxes from the pieces.
    for (const QString& column : {kBdWorld, QString::fromUtf16(kRsStoryCol)}) {
        RsBdColumnList* list = view->list(column);
        ASSERT_TRUE(list);
        list->setScrollOffset(list->maxScrollOffset());
    }
    ASSERT_GE(cardsInSight().size(), 6);
    const QImage first = window->grab().toImage();
    // A first paint keeps no face. That proves the grab drew the cards themselves, with boxes made
    // from pieces.
    EXPECT_EQ(kept(), 0);
    EXPECT_TRUE(first == whole());
    window->repaint();
    // From here on faces are in use, so the next comparison covers pieces that were drawn into a
    // face.
    EXPECT_GT(kept(), 0);
    EXPECT_TRUE(window->grab().toImage() == whole());
    for (const QString& column : {kBdWorld, QString::fromUtf16(kRsStoryCol)}) {
        RsBdColumnList* list = view->list(column);
        ASSERT_TRUE(list);
        list->setScrollOffset(list->scrollOffset() - 53);
    }
    window->repaint();
    EXPECT_TRUE(window->grab().toImage() == whole());
    for (const QString& column : {kBdWorld, QString::fromUtf16(kRsStoryCol)}) {
        QWidget* port = view->list(column)->viewport();
        QPalette pal = port->palette();
        // The colour is set on the viewport, which the cards lie on and take their ground from.
        // Faces made over the light ground would now show the wrong one.
        pal.setColor(port->backgroundRole(), QColor(0x20, 0x22, 0x28));
        port->setPalette(pal);
    }
    QCoreApplication::processEvents();
    window->repaint();
    EXPECT_TRUE(window->grab().toImage() == whole());
}

// Whatever changes what a card shows makes its face anew: the ground behind it (a theme), its
// font, its size, a chip held down, a zoom; a hidden card lets its face go.
TEST_F(BdFaces, AFaceIsMadeAnewWhenWhatItShowsChanges) {
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    // Scrolls to where a card with a names row is in sight; the search below needs one and asserts
    // that it found it.
    view->list(kBdWorld)->setScrollOffset(320);
    QCoreApplication::processEvents();
    RsTileCard* first = nullptr;
    // A card whose chip row is in sight, so that its pressed chip shows.
    for (RsTileCard* card : cardsInSight())
        if (!first && !card->chipsOf(QStringLiteral("rsTileNames")).isEmpty() &&
            card->visibleRegion().contains(card->chipRect(QStringLiteral("rsTileNames"), 0)))
            first = card;
    ASSERT_TRUE(first);
    window->repaint();
    ASSERT_TRUE(first->hasKeptFace());
    // Hiding must release the face at once. The card is shown again because the changes below are
    // made to it.
    first->hide();
    EXPECT_FALSE(first->hasKeptFace());
    first->show();
    QWidget* port = view->list(kBdWorld)->viewport();
    // The changes add up and their order matters: the release needs the press before it. The zoom
    // comes last, so that no later step has to rely on the card still being there.
    const QList<Change> changes = {
        {"ground", [&] {
             QPalette pal = port->palette();
             pal.setColor(port->backgroundRole(), QColor(0x20, 0x22, 0x28));
             port->setPalette(pal);
         }},
        {"font", [&] {
             QFont f = first->font();
             f.setPointSizeF(f.pointSizeF() + 3);
             first->setFont(f);
         }},
        {"size", [&] { first->resize(first->width(), first->height() + 24); }},
        {"pressed chip", [&] {
             QTest::mousePress(first, Qt::LeftButton, {}, first->chipRect(QStringLiteral("rsTileNames"), 0).center());
         }},
        {"released chip", [&] {
             // Released off the chip: nothing opens, the chip shows as before.
             QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(2, 2));
         }},
        {"zoom", [&] { view->setZoom(1.3); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Painting before the change gives the card the chance to hold a face of its old look. If
        // the change did not drop it, the grab would differ from the cards' own painting.
        window->repaint();
        change.apply();
        QCoreApplication::processEvents();
        window->repaint();
        EXPECT_TRUE(window->grab().toImage() == painted());
    }
}

TEST_F(BdView, PictureOfAHeaderWithBothPickers) {
    show({bdvEv("a", "1850", kBdSolvard), bdvVideo("v", "1860", kBdWorld, "4")});
    QWidget* a = view->header(QString::fromUtf16(kRsBookCol));
    QWidget* b = view->header(kBdWorld);
    ASSERT_TRUE(a && b);
    auto* books = a->findChild<QToolButton*>(QStringLiteral("rsBdBookPicker"));
    auto* vids = b->findChild<QToolButton*>(QStringLiteral("rsBdVideoPicker"));
    ASSERT_TRUE(books && vids);
    // The menus are not opened on screen, so the window is grabbed first and each menu is painted
    // into the image afterwards.
    QImage shot = window->grab().toImage();
    QPainter p(&shot);
    const auto paintMenu = [&](QToolButton* button) {
        bdvOpened(button);
        QMenu* m = button->menu();
        // A menu that was not shown has neither its style nor its size yet, so both are worked out
        // before the grab.
        m->ensurePolished();
        m->adjustSize();
        const auto r = view->rectOnBoard(button);
        ASSERT_TRUE(r);
        // The lower left corner of the button, turned from board into window coordinates, because
        // the image covers the whole window.
        const QPoint at = view->mapTo(window.get(), r->bottomLeft().toPoint());
        p.drawImage(at, m->grab().toImage());
    };
    paintMenu(books);
    paintMenu(vids);
    // The painter has to end before the image it draws on is saved.
    p.end();
    EXPECT_TRUE(shot.save(screenshotFolder() + QStringLiteral("/board_header_pickers.png")));
}

} // namespace
} // namespace zelvora::test
