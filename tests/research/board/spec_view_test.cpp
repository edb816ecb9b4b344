/*
 * Tests the spectrum view without a page, from its pure helpers up to the widget tree. Cards are
 * grouped into date labels, each label becomes a row of a lazily built list, and the anchor row
 * defines offset 0, so a negative offset shows earlier rows. The view shares its lists by pointer,
 * and the identity of those pointers decides whether the cards are grouped again. The widget tests
 * go through show(), or build the view themselves when they need to hold on to the list objects.
 */
#include "board_fixture.h"

#include "services/research/board/research_store.h"
#include "services/research/board/research_tracks.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/research/board/cards/rs_card_tile.h"
#include "ui/research/board/views/rs_spectrum_view.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

namespace zelvora::test {
namespace {

// The track is stored exactly as given, padding and blanks included. Leaving out the month gives a
// label with the year alone, such as "1844" rather than "1844.5".
std::shared_ptr<ResearchEvent> specEvent(const QString& id, const QString& year, const QString& track,
                                         const QString& mon = {}) {
    auto e = std::make_shared<ResearchEvent>(id, QString(), track);
    e->title = QStringLiteral("Event ") + id;
    e->year = year;
    e->mon = mon;
    return e;
}

std::shared_ptr<ResearchStory> specStory(const QString& id, const QString& year) {
    auto s = std::make_shared<ResearchStory>(id);
    s->title = QStringLiteral("Story ") + id;
    s->year = year;
    return s;
}

// This is the faith track in the tests below: its events make rows but add no track column.
QString specFirstTrack() {
    return kRsTracks().first();
}

// A user column name that no built-in track has.
const QString kSpecUserTrack = QStringLiteral("My own column");

class SpecView : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        ui("en");
        // The store is shared by the whole process, so it is emptied before and after each test;
        // the visible tracks are worked out from its events.
        researchStore()._reset();
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
    }
    void TearDown() override {
        // The window owns the view, so both go before the store is emptied and the base fixture is
        // torn down.
        window.reset();
        researchStore()._reset();
        BoardTest::TearDown();
    }
    // Takes the lists by value and moves them into new shared objects, so each call hands the view
    // lists it has not seen before. Events are processed at the end so that pending layout work is
    // done before the caller reads rows and positions.
    RsSpectrumView* show(RsEventList events, RsStoryList stories = {}) {
        view = new RsSpectrumView(nullptr, std::make_shared<const RsEventList>(std::move(events)),
                                  std::make_shared<const RsStoryList>(std::move(stories)), window.get());
        view->setGeometry(window->rect());
        window->show();
        QCoreApplication::processEvents();
        return view;
    }

    std::unique_ptr<QWidget> window;
    // Not owned: the window deletes it, and it is set only once a test has built a view.
    RsSpectrumView* view = nullptr;
};

// The gap is 9 * log2(years + 1), capped at 72. One year gives 9 * log2(2) = 9, three give 18 and
// seven give 27; 300 years would give about 74 and is cut to 72. A missing year, the same year or
// a step backwards gives 0.
TEST(SpecGaps, GrowWithTheYearsBetweenRows) {
    struct Case {
        std::optional<qint64> prev, cur;
        double gap;
    };
    // The last case spans 1.8e19 years, more than a qint64 can hold, so the distance cannot be
    // taken with a plain signed subtraction.
    const QList<Case> cases = {
        {1844, 1845, 9},   {1844, 1847, 18},  {1844, 1851, 27},        {1600, 1900, 72},
        {1844, 1844, 0},   {1845, 1844, 0},   {std::nullopt, 1844, 0}, {1844, std::nullopt, 0},
        {-500, -499, 9},   {qint64(-9e18), qint64(9e18), 72},
    };
    for (const Case& c : cases) EXPECT_NEAR(rsSpecGap(c.prev, c.cur), c.gap, 1e-9) << c.prev.value_or(0) << " " << c.cur.value_or(0);
    // The fraction is kept.
    EXPECT_NEAR(rsSpecGap(1844, 1846), 9 * std::log2(3.0), 1e-9);
}

TEST_F(SpecView, LabelsSortByDateWithTheNoYearLabelLastAndSignedYearsFirst) {
    // Six cards give five labels: the blank year and the 30-digit year, which does not fit a
    // qint64, share the no-year label. The month makes "1844.5" a row of its own after "1844".
    const RsEventList events = {specEvent("a", "1844", specFirstTrack()), specEvent("b", "", specFirstTrack()),
                                specEvent("c", "-500", specFirstTrack()), specEvent("d", "1844", specFirstTrack(), "5"),
                                specEvent("e", "123456789012345678901234567890", specFirstTrack())};
    const QStringList labels = _yearsOf({specStory("s", "1600")}, events);
    EXPECT_EQ(labels, (QStringList{"-500", "1600", "1844", "1844.5", l10n().tr(QStringLiteral("rsNoYear"))}));
    EXPECT_EQ(rsLabelYear(QStringLiteral("-500")), -500);
    EXPECT_EQ(rsLabelYear(QStringLiteral("1844.5")), 1844);
    EXPECT_EQ(rsLabelYear(QStringLiteral("123456789012345678901234567890")), std::nullopt);
    EXPECT_EQ(rsLabelYear(l10n().tr(QStringLiteral("rsNoYear"))), std::nullopt);
    // Only a leading minus and ASCII digits count.
    const std::pair<const char*, std::optional<qint64>> reads[] = {
        {"-", std::nullopt}, {"--5", std::nullopt}, {"+5", std::nullopt}, {"", std::nullopt}, {" 5", std::nullopt},
        {"0", 0}, {"-0007", -7}, {"9223372036854775807", 9223372036854775807LL}, {"9223372036854775808", std::nullopt},
        {"\u0661\u0662", std::nullopt}, {"12\u0663", 12}, {"1844년", 1844}};
    // Reading stops at the first character that is not an ASCII digit, so "12" followed by an
    // Arabic digit gives 12 and a trailing Korean suffix is ignored. With no digit before that
    // point there is no year. The largest qint64 is still read; one more gives none instead of
    // wrapping.
    for (const auto& [text, want] : reads) EXPECT_EQ(rsLabelYear(QString::fromUtf8(text)), want) << text;
}

TEST_F(SpecView, TheAnchorRowIsTheFirstAtOrAfterTheAnchorYear) {
    const QString none = l10n().tr(QStringLiteral("rsNoYear"));
    // Only the year part is compared: "1844.5" counts as 1844 and so meets the anchor.
    EXPECT_EQ(_rsAnchorIdx({"1800", "1844.5", "1850"}, 1844), 1);
    EXPECT_EQ(_rsAnchorIdx({"1845", "1850"}, 1844), 0);
    // With no row late enough, the last row is the anchor.
    EXPECT_EQ(_rsAnchorIdx({"1700", "1800"}, 1844), 1);
    // The no-year row counts as later than any year, so it wins over 1800.
    EXPECT_EQ(_rsAnchorIdx({"1700", "1800", none}, 1844), 2);
    // An empty list also gives 0, so the result alone does not prove that a row exists.
    EXPECT_EQ(_rsAnchorIdx({}, 1844), 0);
}

TEST_F(SpecView, TracksSkipFaithAndLeftOutTracksAndGiveEachUsedTrackOneColumn) {
    const QStringList builtin = kRsTracks();
    // The visible list holds the built-in tracks the board's events use.
    auto onBoard = std::make_shared<RsEventList>();
    // One stored event for each built-in track, so that a track missing from the visible list is
    // missing for a reason other than being unused.
    for (const QString& t : builtin) *onBoard << specEvent(t, "1800", t);
    researchStore().events = onBoard;
    const QStringList visible = kRsVisibleTracks();
    QString leftOut;
    // Keeps the last built-in track that is not visible. It stays empty when they all are, which
    // is why the checks on it are conditional.
    for (const QString& t : builtin)
        if (!visible.contains(t)) leftOut = t;
    QString shown;
    // Picks the first visible track that can have a column here: built in, and not a faith track.
    for (const QString& t : visible)
        if (!rsIsFaithTrack(t) && rsIsBuiltinTrack(t) && shown.isEmpty()) shown = t;
    ASSERT_FALSE(shown.isEmpty());
    // Two events on the user track must still give one column, while the padded spelling of the
    // same name is a different track.
    RsEventList events = {specEvent("1", "1844", builtin[0]), specEvent("2", "1844", kSpecUserTrack),
                          specEvent("3", "1850", kSpecUserTrack), specEvent("4", "1850", shown),
                          specEvent("5", "1850", QStringLiteral("  ") + kSpecUserTrack + QStringLiteral("  ")),
                          specEvent("6", "1850", QString())};
    if (!leftOut.isEmpty()) events << specEvent("7", "1901", leftOut);
    const QStringList tracks = rsSpecTracks(events);
    EXPECT_EQ(tracks.count(kSpecUserTrack), 1);
    EXPECT_TRUE(tracks.contains(shown));
    EXPECT_FALSE(tracks.contains(builtin[0]));
    // Padded and blank tracks are columns of their own, as stored.
    EXPECT_TRUE(tracks.contains(QStringLiteral("  ") + kSpecUserTrack + QStringLiteral("  ")));
    EXPECT_TRUE(tracks.contains(QString()));
    if (!leftOut.isEmpty()) {
        EXPECT_FALSE(tracks.contains(leftOut));
        // Its year still has a row.
        EXPECT_TRUE(_yearsOf({}, events).contains(QStringLiteral("1901")));
    }
    // Its event comes after those of the user track, so the first place is due to the track's kind
    // and not to the order of the events.
    EXPECT_EQ(tracks.indexOf(shown), 0) << "visible built-in tracks come before user columns";
}

TEST_F(SpecView, NoCardsShowOnlyTheEmptyText) {
    show({});
    auto* empty = view->findChild<QLabel*>(QStringLiteral("rsSpecEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), l10n().tr(QStringLiteral("rsTimelineEmpty")));
    // The area with the list, marker and link layers is hidden as a whole, so only the label is
    // left.
    EXPECT_FALSE(view->linkArea()->isVisible());
    EXPECT_EQ(view->list()->count(), 0);
}

TEST_F(SpecView, OpensWithTheAnchorRowAtTheTopAndEarlierRowsAbove) {
    show({specEvent("a", "1800", specFirstTrack()), specEvent("b", "1820", specFirstTrack()),
          specEvent("c", "1844", specFirstTrack()), specEvent("d", "1850", specFirstTrack())});
    ASSERT_EQ(view->labels(), (QStringList{"1800", "1820", "1844", "1850"}));
    RsCenteredList* list = view->list();
    EXPECT_EQ(list->anchor(), 2);
    // Offset 0 means that the anchor row's top edge lies at the top of the list, whatever the
    // number of rows above it.
    EXPECT_EQ(list->offset(), 0);
    EXPECT_EQ(list->rowY(2), 0);
    EXPECT_LT(list->rowY(1), 0);
    EXPECT_LT(list->rowY(0), list->rowY(1));
    EXPECT_GT(list->rowY(3), 0);
    // Scrolling up reaches the first row and no further.
    list->setOffset(-1e9);
    // The huge negative offset is clamped to the position where row 0 touches the top.
    EXPECT_EQ(list->rowY(0), 0);
    // Gaps of the rows: 1820 after 1800, 1844 after 1820.
    list->setOffset(0);
    ASSERT_NE(list->rowWidget(3), nullptr);
    // Row 3 is 1850 after 1844: six years give 9 * log2(7), about 25.27. The widget exists only
    // while its row is built, so the offset goes back to 0 first.
    EXPECT_NEAR(list->rowWidget(3)->property("gap").toDouble(), 9 * std::log2(7.0), 1e-9);
}

TEST_F(SpecView, WhenTheFirstRowIsAfterTheAnchorTheListCannotScrollAboveIt) {
    show({specEvent("a", "1900", specFirstTrack()), specEvent("b", "1910", specFirstTrack())});
    EXPECT_EQ(view->list()->anchor(), 0);
    // The anchor is row 0 and nothing lies above it, so the lower end of the range is 0 and the
    // request is clamped to it.
    view->list()->setOffset(-500);
    EXPECT_EQ(view->list()->offset(), 0);
}

TEST_F(SpecView, AllRowsBeforeTheAnchorPutTheLastOneAtTheTop) {
    show({specEvent("a", "1700", specFirstTrack()), specEvent("b", "1750", specFirstTrack()),
          specEvent("c", "1800", specFirstTrack())});
    // The three years all lie before the anchor year, so the fallback to the last row applies and
    // the earlier rows remain reachable by scrolling up.
    EXPECT_EQ(view->list()->anchor(), 2);
    EXPECT_EQ(view->list()->rowY(2), 0);
    EXPECT_LT(view->list()->rowY(0), 0);
}

TEST_F(SpecView, TheMarkerHidesOffReachAndItsDragCarriesTheList) {
    RsEventList events;
    // A hundred rows leave enough range on both sides of the anchor for the drag and for the
    // offsets set below.
    for (int y = 1700; y < 2000; y += 3) events << specEvent(QString::number(y), QString::number(y), specFirstTrack());
    show(events);
    RsCenteredList* list = view->list();
    QWidget* marker = view->marker();
    ASSERT_TRUE(marker->isVisible());
    // Centred on the anchor row's top edge.
    EXPECT_NEAR(marker->geometry().top() + 3 + 7, list->rowY(list->anchor()), 1);

    const QPoint grip(10, 5);
    QTest::mousePress(marker, Qt::LeftButton, {}, grip);
    // Built by hand so that it reports the left button as held, as in a real drag; the changed
    // button is NoButton because a move presses nothing.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(0, 40)), marker->mapToGlobal(QPointF(grip + QPoint(0, 40))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(marker, &move);
    // Pulling the marker down 40 pixels moves the rows with it, so the offset falls by 40 and the
    // anchor row stands at y = 40.
    EXPECT_EQ(list->offset(), -40);
    EXPECT_NEAR(list->rowY(list->anchor()), 40, 0.5);
    QTest::mouseRelease(marker, Qt::LeftButton, {}, grip + QPoint(0, 40));

    // Dragging past the first row stops at the end of the range.
    QTest::mousePress(marker, Qt::LeftButton, {}, grip);
    QMouseEvent far(QEvent::MouseMove, QPointF(grip + QPoint(0, 100000)),
                    marker->mapToGlobal(QPointF(grip + QPoint(0, 100000))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(marker, &far);
    EXPECT_EQ(list->offset(), list->minOffset());
    QTest::mouseRelease(marker, Qt::LeftButton);

    // The anchor row's y is the negated offset. The marker shows while that y is between -8 and
    // the area's height minus 8, both included; the checks take the last visible and the first
    // hidden offset at each end.
    list->setOffset(9);
    EXPECT_FALSE(marker->isVisible());
    list->setOffset(8);
    EXPECT_TRUE(marker->isVisible());
    const int h = view->linkArea()->height();
    list->setOffset(-(h - 8));
    EXPECT_TRUE(marker->isVisible());
    list->setOffset(-(h - 7));
    EXPECT_FALSE(marker->isVisible());
}

TEST_F(SpecView, FaithEventsShowOnlyInTheFaithColumnBelowTheStories) {
    // The same year holds an event on this track and one on a user track, so a tile put in the
    // wrong column would show up in the counts below.
    const QString faith = kRsTracks().first();
    auto later = specEvent("l", "1847", kSpecUserTrack);
    later->people = {QStringLiteral(u"솔바르"), QStringLiteral("Tabriz")};
    later->note = QStringLiteral("A note long enough to wrap onto a second line of the card's text.");
    auto s2 = specStory("s2", "1844");
    s2->body = QStringLiteral("The story's body, shown in three lines at most.");
    s2->period = QStringLiteral("Early");
    show({specEvent("f", "1844", faith), specEvent("u", "1844", kSpecUserTrack), later,
          specEvent("w", "1850", kRsTracks()[1]), specEvent("x", "1900", kSpecUserTrack)},
         {specStory("s1", "1844"), s2, specStory("s3", "1847")});
    // The picture is only for looking at; no check reads it, and a failed save does not fail the
    // test.
    QDir().mkpath(screenshotFolder());
    window->grab().save(screenshotFolder() + QStringLiteral("/spec_view_rows.png"));
    // The event on the second built-in track adds no column either, though its year is among the
    // data.
    EXPECT_EQ(view->tracks(), QStringList{kSpecUserTrack});
    // Row 0 is 1844, with two stories, one faith event and one user event; the third story belongs
    // to 1847.
    QWidget* row = view->list()->rowWidget(0);
    ASSERT_NE(row, nullptr);
    QWidget* faithCell = row->findChild<QWidget*>(QStringLiteral("rsSpecFaith"));
    ASSERT_NE(faithCell, nullptr);
    QStringList order;
    // children() holds only direct children, and the cast drops the layout, which leaves the tiles
    // in the order they were added.
    for (QObject* c : faithCell->children())
        if (auto* w = qobject_cast<QWidget*>(c)) order << w->objectName();
    EXPECT_EQ(order, (QStringList{"rsStoryTile", "rsStoryTile", "rsEventTile"}));
    int userCells = 0;
    // Track cells carry their track name in a dynamic property. The single tile in the cell is the
    // user event, so the faith event is not repeated there.
    for (QWidget* cell : row->findChildren<QWidget*>())
        if (cell->property("track").toString() == kSpecUserTrack) {
            ++userCells;
            EXPECT_EQ(cell->findChildren<QWidget*>(QStringLiteral("rsEventTile")).size(), 1);
        }
    EXPECT_EQ(userCells, 1);
    EXPECT_TRUE(faithCell->findChildren<QWidget*>(QStringLiteral("rsEventTile")).size() == 1);
}

TEST_F(SpecView, ThousandsOfLabelsBuildOnlyTheRowsNearTheViewAndKeepTheGrouping) {
    RsEventList events;
    // One label for each year from -1000 to 1999.
    for (int i = 0; i < 3000; ++i) events << specEvent(QString::number(i), QString::number(-1000 + i), specFirstTrack());
    auto list = std::make_shared<const RsEventList>(events);
    auto stories = std::make_shared<const RsStoryList>();
    view = new RsSpectrumView(nullptr, list, stories, window.get());
    view->setGeometry(window->rect());
    window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->labels().size(), 3000);
    const int built = int(view->list()->builtRows().size());
    EXPECT_GT(built, 0);
    // The bound is far below 3000 and leaves room for rows built ahead of the view; an exact count
    // would depend on row heights.
    EXPECT_LT(built, 60);
    // Going to the far end builds row 0 and drops the anchor row, so the number of widgets does
    // not grow with the distance scrolled.
    view->list()->setOffset(view->list()->minOffset());
    EXPECT_TRUE(view->list()->builtRows().contains(0));
    EXPECT_FALSE(view->list()->builtRows().contains(view->list()->anchor()));
    // The same list objects again: nothing is regrouped or rebuilt.
    auto* ctl = view->findChild<RsSpectrumCtl*>();
    ASSERT_NE(ctl, nullptr);
    const int runs = ctl->grpRuns;
    // The same pointers come in, so the counter stays as it was.
    view->setLists(list, stories);
    EXPECT_EQ(ctl->grpRuns, runs);
    // A new list object with equal contents counts as a change: the check is on the pointer and
    // the contents are not compared.
    view->setLists(std::make_shared<const RsEventList>(events), stories);
    EXPECT_EQ(ctl->grpRuns, runs + 1);
}

TEST_F(SpecView, AnotherViewOverTheSameListsTakesTheirGroupingAndNewListsAreGroupedAgain) {
    RsEventList events;
    // The remainder spreads 50 events over seven years: 1800 gets eight of them and the others,
    // 1803 included, get seven.
    for (int i = 0; i < 50; ++i) events << specEvent(QString::number(i), QString::number(1800 + i % 7), specFirstTrack());
    auto list = std::make_shared<const RsEventList>(events);
    auto stories = std::make_shared<const RsStoryList>();
    view = new RsSpectrumView(nullptr, list, stories, window.get());
    auto* first = view->findChild<RsSpectrumCtl*>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->grpRuns, 1);
    // A view of its own (no page): the lists it is given were grouped by the first one.
    auto* second = new RsSpectrumView(nullptr, list, stories, window.get());
    auto* ctl = second->findChild<RsSpectrumCtl*>();
    ASSERT_NE(ctl, nullptr);
    // No run of its own, yet its labels and groups are filled: it took over the result already
    // made for these list objects.
    EXPECT_EQ(ctl->grpRuns, 0);
    EXPECT_EQ(second->labels(), view->labels());
    EXPECT_EQ(second->labels().size(), 7);
    EXPECT_EQ(ctl->grpEvents.value(QStringLiteral("1803")).size(), 7);
    // Equal contents in another list object are grouped anew: an edit makes a new list.
    RsEventList more = events;
    // The extra year 1900 makes an eighth label, which shows that the new list was really grouped.
    more << specEvent(QStringLiteral("x"), QStringLiteral("1900"), specFirstTrack());
    second->setLists(std::make_shared<const RsEventList>(more), stories);
    EXPECT_EQ(ctl->grpRuns, 1);
    EXPECT_EQ(second->labels().size(), 8);
    // The fixture's pointer still refers to the first view, so this one is deleted here, ahead of
    // the window.
    delete second;
}

TEST_F(SpecView, TheTrackColumnsScrollSidewaysUnderThePinnedLeftPart) {
    RsEventList events;
    for (int i = 0; i < 6; ++i) events << specEvent(QString::number(i), "1844", kSpecUserTrack + QString::number(i));
    show(events);
    // Seven columns of 300, one more than the six tracks, plus 86 and 40 make 2226, wider than the
    // 1000-pixel view, so there is something to scroll.
    EXPECT_EQ(view->gridWidth(), 7 * 300 + 86 + 40);
    QWidget* row = view->list()->rowWidget(0);
    ASSERT_NE(row, nullptr);
    QWidget* faith = row->findChild<QWidget*>(QStringLiteral("rsSpecFaith"));
    QWidget* first = nullptr;
    for (QWidget* c : row->findChildren<QWidget*>())
        if (c->property("track").toString() == kSpecUserTrack + QStringLiteral("0")) first = c;
    ASSERT_NE(first, nullptr);
    const QPoint faithAt = faith->mapTo(view, QPoint(0, 0));
    const QPoint firstAt = first->mapTo(view, QPoint(0, 0));
    // At horizontal offset 0 the first track column starts right where the pinned part ends.
    EXPECT_EQ(firstAt.x(), RsSpectrumView::kPinW);
    view->setHOffset(250);
    EXPECT_EQ(faith->mapTo(view, QPoint(0, 0)), faithAt);
    // The column moves left by the full 250 and goes under the pinned part, while the faith cell
    // keeps its place.
    EXPECT_EQ(first->mapTo(view, QPoint(0, 0)).x(), RsSpectrumView::kPinW - 250);
    view->setHOffset(1000000);
    // Clamped so that the last column ends at the view's right edge: 2226 - 1000 = 1226.
    EXPECT_EQ(view->hOffset(), view->gridWidth() - view->width());

    QDir().mkpath(screenshotFolder());
    view->setHOffset(0);
    window->grab().save(screenshotFolder() + QStringLiteral("/spec_view.png"));
}

TEST_F(SpecView, ScrollsAskForOneLinkMeasureAFrameAndLayersLieUnderTheMarker) {
    RsEventList events;
    for (int y = 1800; y < 1900; ++y) events << specEvent(QString::number(y), QString::number(y), kSpecUserTrack);
    show(events);
    // No parent is given, because addLinkLayer puts the layer into the link area and sizes it to
    // fit.
    auto* layer = new QWidget;
    layer->setObjectName(QStringLiteral("linkLayer"));
    view->addLinkLayer(layer);
    EXPECT_EQ(layer->parentWidget(), view->linkArea());
    EXPECT_EQ(layer->geometry(), view->linkArea()->rect());
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Sibling widgets are painted in the order of this list, later ones on top: links cover the
    // rows, and the marker stays above the links. Mouse events pass through the layer to the rows
    // below it.
    const QObjectList& order = view->linkArea()->children();
    EXPECT_LT(order.indexOf(view->list()), order.indexOf(layer));
    EXPECT_LT(order.indexOf(layer), order.indexOf(view->marker()));

    QSignalSpy measure(view, &RsSpectrumView::linkMeasureWanted);
    view->list()->setOffset(-30);
    view->list()->setOffset(-60);
    view->setHOffset(20);
    // Two vertical scrolls and one sideways scroll have only asked for a measure; emitting at once
    // would give three signals here.
    EXPECT_EQ(measure.count(), 0);
    ASSERT_TRUE(measure.wait(15000));
    // Gives a second, unwanted signal the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(measure.count(), 1);

    // Rows built just outside the view after the frame may hold a link's far end: they are
    // measured too, though the list no longer moves.
    QSignalSpy built(view->list(), &RsCenteredList::rowsBuilt);
    measure.clear();
    view->list()->setOffset(view->list()->offset() + 1500);
    // The first signal comes from within setOffset; the second follows later from the event loop,
    // for the rows beyond the view.
    EXPECT_EQ(built.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(built.count(), 2, 15000);
    // One measure belongs to the scroll and one to the rows built afterwards. The list stands
    // still by then, so a measure tied to scrolling alone would miss those rows.
    QTRY_COMPARE_WITH_TIMEOUT(measure.count(), 2, 15000);
}

TEST_F(SpecView, BadYearsAndTracksStillMakeRows) {
    // Unreadable years are joined here with an empty and a blank track, so both label sorting and
    // column building meet odd input in one view.
    RsEventList events = {specEvent("big", "123456789012345678901234567890", QString()),
                          specEvent("neg", "-44", QStringLiteral("   ")),
                          specEvent("plus", "+1844", kSpecUserTrack),
                          specEvent("txt", "about 1800", kSpecUserTrack)};
    show(events);
    EXPECT_FALSE(view->labels().isEmpty());
    // Each index reported as built must have a widget behind it, for callers that look rows up by
    // index.
    for (int r : view->list()->builtRows()) EXPECT_NE(view->list()->rowWidget(r), nullptr);
    EXPECT_TRUE(view->linkArea()->isVisible());
}

} // namespace
} // namespace zelvora::test
