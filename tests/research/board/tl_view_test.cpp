/*
 * Drives the timeline view through its model, its widgets and the events a user would send, and
 * checks what reaches the store. The first suite covers columns, bands and gaps, the anchor jump,
 * column drops and the grade bar; the later ones take odd data, the horizontal scroll controller
 * and taps that open the editor. Positions are read from RsTlModel and then used to aim hits and
 * taps at the grid. Saves, jumps and editors may arrive only after the event loop has run, which
 * is why the tests drain it or wait for a condition before they check.
 */
#include "tl_view_fixture.h"

#include "services/research/board/research_tracks.h"
#include "support/research_board_fixture.h"
#include "ui/research/board/cards/rs_pill.h"
#include "ui/research/event_editor/event_editor.h"

#include <QMimeData>

namespace zelvora::test {
namespace {

class TlView : public TlViewFixture {
  protected:
    // Reads the order from the screen, sorting the heads by x, so that it can be held against
    // view->columns(). The track name is what follows the nine characters of "rsTlHead:" in the
    // object name.
    static QStringList headerOrder(RsTimelineView* view) {
        QStringList out;
        QWidget* row = unpinned<QWidget>(view, QStringLiteral("rsTlHeads"));
        if (!row) return out;
        QList<QWidget*> heads;
        for (QWidget* w : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->objectName().startsWith(QLatin1String("rsTlHead:"))) heads.append(w);
        std::sort(heads.begin(), heads.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        for (QWidget* w : heads) out.append(w->objectName().mid(9));
        return out;
    }
    // The pointers lead into m.rows and hold only while that model stands unchanged. Band headers
    // are left out, so the first row returned is the band's first year row or, without events, its
    // add row.
    static QList<const RsTlRow*> bandRows(const RsTlModel& m, int period) {
        QList<const RsTlRow*> out;
        for (const RsTlRow& r : m.rows)
            if (r.period == kRsPhases()[period] && r.kind != RsTlRow::band) out.append(&r);
        return out;
    }
    // Plays a drag by hand: the head gets the enter event and, only if it accepts, the drop. The
    // ASSERTs leave this helper and not the calling test, so callers check the outcome themselves.
    static void dropOn(RsTimelineView* view, const QString& dragged, const QString& target) {
        QWidget* row = unpinned<QWidget>(view, QStringLiteral("rsTlHeads"));
        ASSERT_TRUE(row);
        QWidget* head = row->findChild<QWidget*>(QStringLiteral("rsTlHead:") + target);
        ASSERT_TRUE(head) << target.toStdString();
        QMimeData mime;
        mime.setData(QStringLiteral("application/x-zelvora-track"), dragged.toUtf8());
        QDragEnterEvent enter(QPoint(20, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(head, &enter);
        if (!enter.isAccepted()) return;
        QDropEvent drop(QPointF(20, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(head, &drop);
        pageShellDrain();
    }
};

TEST_F(TlView, EveryTrackIsAColumnWithTheFaithTracksFirst) {
    RsTimelineView* view = openTimeline(boardOf({{"오케브 생애", "1850"}, {"Letters", "1851"}, {" 세계 정치 ", "1852"}, {"  ", "1853"}}));
    const QStringList heads = headerOrder(view);
    ASSERT_EQ(heads, view->columns());
    EXPECT_EQ(heads.mid(0, 4), kRsLifeTracks());
    EXPECT_EQ(heads.mid(0, kRsTracks().size()), kRsTracks());
    EXPECT_EQ(heads.mid(kRsTracks().size()), (QStringList{u"Letters"_qs, u" 세계 정치 "_qs}));
    // The blank track names no column, so that event shows nowhere.
    int cards = 0;
    // A card on a blank track would add 100, so a sum of 3 shows both that three cards are there
    // and that none of them is blank.
    for (const RsTlCard& c : view->model()->cards) cards += c.event->track.trimmed().isEmpty() ? 100 : 1;
    EXPECT_EQ(cards, 3);
    const RsTlModel& m = *view->model();
    EXPECT_EQ(m.width, 64 + 250 * int(heads.size()));
    // The pinned part is the year column and the four faith tracks: 64 + 4 * 250.
    EXPECT_EQ(m.pinned, 1064);
    tlShot(QStringLiteral("timeline_columns.png"));
}

TEST_F(TlView, BandsFollowThePeriodsAndGapsTheYearsBetweenRows) {
    RsTimelineView* view = openTimeline(boardOf({{"솔바르 생애", "1011"}, {"오케브 생애", "-2000"}, {"Letters", "47"}, {"솔바르 생애", "1000"},
                                                 {"솔바르 생애", "1001"}, {"메로넬 생애", "1004"}, {"솔바르 생애", "1017"},
                                                 {"솔바르 생애", "1011"}}));
    const RsTlModel& m = *view->model();
    int bands = 0;
    for (const RsTlRow& r : m.rows) bands += r.kind == RsTlRow::band;
    EXPECT_EQ(bands, 12);
    // A height of -1 is not compared, since the height of a year row comes from its cards. A gap
    // row carries the year of the row below it, and a label of 0 means that the gap names no
    // number of years: six years have none, seven do.
    struct Want {
        RsTlRow::Kind kind;
        int h;
        qint64 year;
        qint64 label;
    };
    // -2000, 47, 1000, 1001, 1004, 1011, 1017: 2047 years, 953, one, three, seven and six.
    const Want want[] = {
        {RsTlRow::year, -1, -2000, 0}, {RsTlRow::gap, 110, 47, 2047}, {RsTlRow::year, -1, 47, 0},     {RsTlRow::gap, 98, 1000, 953},
        {RsTlRow::year, -1, 1000, 0},  {RsTlRow::gap, 10, 1001, 0},   {RsTlRow::year, -1, 1001, 0},   {RsTlRow::gap, 20, 1004, 0},
        {RsTlRow::year, -1, 1004, 0},  {RsTlRow::gap, 30, 1011, 7},   {RsTlRow::year, -1, 1011, 0},   {RsTlRow::gap, 28, 1017, 0},
        {RsTlRow::year, -1, 1017, 0},  {RsTlRow::add, 34, 0, 0},
    };
    const QList<const RsTlRow*> rows = bandRows(m, 0);
    // The two events of 1011 share a row, so eight events make seven year rows; with six gaps
    // between them and the add row that is 14.
    ASSERT_EQ(rows.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const RsTlRow& r = *rows[qsizetype(i)];
        EXPECT_EQ(r.kind, want[i].kind) << i;
        if (want[i].h >= 0) {
            // The expected gap heights equal ten times log2(years + 1) with the fraction cut: 1
            // year gives 10, 3 give 20, 6 give 28.07 and so 28, 953 give 98.98 and so 98.
            EXPECT_EQ(r.h, want[i].h) << i;
        }
        if (r.kind != RsTlRow::add) {
            EXPECT_EQ(r.yearValue, want[i].year) << i;
        }
        EXPECT_EQ(r.gapYears, want[i].label) << i;
        // Rows follow each other without holes.
        if (i > 0) {
            EXPECT_EQ(r.y, rows[qsizetype(i) - 1]->y + rows[qsizetype(i) - 1]->h) << i;
        }
    }
    // The two events of 1011 stand in one row, across their columns, in one cell's order.
    const RsTlRow& r1011 = *rows[10];
    ASSERT_EQ(r1011.cardCount, 2);
    EXPECT_EQ(m.cards[r1011.firstCard].column, 0);
    EXPECT_EQ(m.cards[r1011.firstCard + 1].column, 0);
    EXPECT_GT(m.cards[r1011.firstCard + 1].box.top(), m.cards[r1011.firstCard].box.bottom());
    EXPECT_TRUE(rows[0]->bigTag);
    // A band without events: its header, then its add row.
    const QList<const RsTlRow*> empty = bandRows(m, 5);
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty[0]->kind, RsTlRow::add);
    tlShot(QStringLiteral("timeline_gaps.png"));
}

TEST_F(TlView, EventsWithoutARealYearFormTheBandsLastRow) {
    RsTimelineView* view = openTimeline(boardOf({{"솔바르 생애", "1892년"}, {"오케브 생애", "1890"}, {"Letters", ""}}));
    const RsTlModel& m = *view->model();
    const QList<const RsTlRow*> rows = bandRows(m, 2);
    // Four rows: 1890, a gap, the "?" row and the add row. "1892년" is not read as a year, though
    // its number still places it in this band.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0]->yearValue, 1890);
    EXPECT_EQ(rows[1]->kind, RsTlRow::gap);
    // The gap before the "?" row has no span to measure; it is 24 high and has no label.
    EXPECT_EQ(rows[1]->h, 24);
    EXPECT_EQ(rows[1]->gapYears, 0);
    EXPECT_EQ(rows[2]->yearValue, kRsNoYear);
    ASSERT_EQ(rows[2]->cardCount, 1);
    EXPECT_EQ(m.cards[rows[2]->firstCard].event->year, u"1892년"_qs);
    // The blank year: the undated band's only row.
    const QList<const RsTlRow*> undated = bandRows(m, kRsPhaseUnknown);
    // The "?" row is the first here, so no gap goes before it; only the add row follows.
    ASSERT_EQ(undated.size(), 2);
    EXPECT_EQ(undated[0]->yearValue, kRsNoYear);
    EXPECT_EQ(undated[0]->cardCount, 1);
}

TEST_F(TlView, ATapOnACardOrAnAddCellNamesWhatItOpens) {
    RsTimelineView* view = openTimeline(boardOf({{"오케브 생애", "1850"}, {"Letters", "1851"}}));
    const RsTlModel& m = *view->model();
    ASSERT_EQ(m.cards.size(), 2);
    for (const RsTlCard& c : m.cards) {
        const RsTlHit hit = view->grid()->hitAt(c.box.center());
        EXPECT_EQ(hit.event, c.event);
        EXPECT_EQ(c.box.left(), m.columnX(int(m.columns.indexOf(c.event->track))) + 6);
    }
    for (const RsTlRow& r : m.rows) {
        if (r.kind != RsTlRow::add || r.period != kRsPhases()[1]) continue;
        // This point lies 100 px inside column 5; the one at x = 30 below falls in the 64 px
        // before the first track.
        const RsTlHit hit = view->grid()->hitAt(QPoint(m.columnX(5) + 100, r.y + r.h / 2));
        EXPECT_EQ(hit.addPeriod, kRsPhases()[1]);
        EXPECT_EQ(hit.addTrack, m.columns[5]);
        EXPECT_TRUE(view->grid()->hitAt(QPoint(30, r.y + r.h / 2)).addTrack.isEmpty()) << "the year column adds nothing";
    }
}

TEST_F(TlView, TheAnchorMarkerStandsBeforeTheFirstRealYearFromTheAnchorOn) {
    // Enough rows for the bands to scroll.
    std::vector<Ev> events;
    // Ev keeps only pointers, so the digits live in this list until boardOf has copied them.
    static QList<QByteArray> years;
    for (int y = 1700; y < 2020; ++y) years.append(QByteArray::number(y));
    for (const QByteArray& y : years) events.push_back({"솔바르 생애", y.constData()});
    // A "?" row in an earlier band: no real year, so never the marker's row.
    events.push_back({"오케브 생애", "1892년"});
    // The anchor is set before the view exists, because only the first build jumps to it.
    RsTimelineView* view = openTimeline(boardOf(events), QSize(1400, 900), [this] { page->state()->_anchorYear = 1950; });
    const RsTlModel& m = *view->model();
    ASSERT_TRUE(m.anchorY);
    const RsTlRow* row = nullptr;
    for (const RsTlRow& r : m.rows)
        if (r.kind == RsTlRow::year && r.yearValue == 1950) row = &r;
    ASSERT_TRUE(row);
    EXPECT_EQ(*m.anchorY, row->y);
    EXPECT_TRUE(page->state()->_anchoredViews.contains(u"timeline"_qs));
    // The first build's jump, after that frame: the marker at 2 % of the viewport.
    QScrollBar* bar = view->bands()->verticalScrollBar();
    // With a viewport 800 px high the bar would stop 16 px above the marker.
    const int want = *m.anchorY - int(std::lround(0.02 * view->bands()->viewport()->height()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == want; }, 15000)) << bar->value() << " " << want;
    // Later builds make no further jump.
    bar->setValue(0);
    view->refresh();
    pageShellDrain();
    EXPECT_EQ(bar->value(), 0);
    // The year jump's mover brings it back.
    page->state()->_applyAnchor();
    EXPECT_EQ(bar->value(), want);

    page->state()->_anchorYear = 3000;
    view->refresh();
    EXPECT_FALSE(view->model()->anchorY) << "after every event's year there is no marker";
    EXPECT_FALSE(view->revealAnchor());
}

TEST_F(TlView, ADropReordersTheColumnsAndSavesTheWholeShownList) {
    RsTimelineView* view = openTimeline(boardOf({{"Letters", "1850"}, {"Diaries", "1851"}}));
    const QStringList before = view->columns();
    // Index 4 is the first column after the faith tracks, so this move is not held back by the
    // rule that keeps those in front.
    const QString first = before[4];
    dropOn(view, first, before.last());
    // The save may not be finished when the drop returns, so the test waits for the store to hold
    // a value before it reads the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listDbSyncService().get(QString::fromLatin1(kRsTlColsKey)).value_or(QString()).isEmpty(); }, 15000));
    QStringList want = before;
    // Coming from the left, the column lands behind its target, here the last one, so it is
    // expected at the very end.
    want.removeAt(4);
    want.append(first);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->columns() == want; }, 15000));
    EXPECT_EQ(headerOrder(view), want);
    nlohmann::ordered_json wantJson = nlohmann::ordered_json::array();
    for (const QString& c : want) wantJson.push_back(c.toStdString());
    // The stored array holds every shown column, the built-in ones too. Other programs read it
    // from the file, so a value that only sat in memory would not pass.
    EXPECT_EQ(storedByCli(kRsTlColsKey), QString::fromStdString(wantJson.dump()));

    // A faith track dropped among the others comes back among the faith tracks, after those it
    // now follows; they reorder among themselves.
    dropOn(view, kRsLifeTracks()[0], u"Letters"_qs);
    // _tlCols keeps the track where it was dropped, behind index 4; only the shown columns pull it
    // back among the first four.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rsTlState(page->state())->_tlCols.indexOf(kRsLifeTracks()[0]) > 4; }, 15000));
    EXPECT_EQ(view->columns().mid(0, 4), (QStringList{kRsLifeTracks()[1], kRsLifeTracks()[2], kRsLifeTracks()[3], kRsLifeTracks()[0]}));
    // Track 3 stands third now and comes from the right, so it lands before track 1 and becomes
    // the first column.
    dropOn(view, kRsLifeTracks()[3], kRsLifeTracks()[1]);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->columns()[0] == kRsLifeTracks()[3]; }, 15000));

    // A column dropped on itself is refused and nothing is written.
    const QString stored = storedByCli(kRsTlColsKey);
    const QStringList shown = view->columns();
    dropOn(view, u"Letters"_qs, u"Letters"_qs);
    dropOn(view, u"Nowhere"_qs, u"Letters"_qs);
    pageShellDrain();
    EXPECT_EQ(view->columns(), shown);
    EXPECT_EQ(storedByCli(kRsTlColsKey), stored);
}

TEST_F(TlView, AStoredOrderIsReadOnceAndAMalformedOneKeepsTheDefault) {
    // The events name Letters first, so Diaries ahead of Letters can only come from the stored
    // order.
    const QString board = boardOf({{"Letters", "1850"}, {"Diaries", "1851"}});
    struct Case {
        const char* stored;
        bool applied;
    };
    const Case cases[] = {
        {R"(["Diaries", 3, "메로넬 생애", "Letters"])", true},
        {R"({"Diaries": 1})", false},
        {"[\"Diaries\",", false},
        {"   ", false},
        {"\"Diaries\"", false},
    };
    QStringList plain;
    for (const Case& c : cases) {
        // The order has to be in the store before openTimeline, because a page reads it once; each
        // case therefore opens a page of its own.
        putList(QString::fromLatin1(kRsTlColsKey), QString::fromUtf8(c.stored));
        RsTimelineView* view = openTimeline(board);
        const QStringList cols = view->columns();
        if (plain.isEmpty()) plain = rsTlColumns(*researchStore().events, rsUserTracks(), {});
        if (c.applied) {
            // The 3 is read as the name "3", which no column has, and so drops out. The faith
            // track moves to the front although it was saved later, and the other two saved names
            // take places 4 and 5, ahead of the columns the order does not mention.
            EXPECT_EQ(cols[0], u"메로넬 생애"_qs) << c.stored;
            const qsizetype d = cols.indexOf(u"Diaries"_qs), l = cols.indexOf(u"Letters"_qs);
            EXPECT_EQ(d, 4) << c.stored;
            EXPECT_EQ(l, 5) << c.stored;
        } else {
            EXPECT_EQ(cols, plain) << c.stored;
        }
        // Nothing stored was changed by reading it.
        EXPECT_EQ(listDbSyncService().get(QString::fromLatin1(kRsTlColsKey)), QString::fromUtf8(c.stored));
    }
}

TEST_F(TlView, TheGradeBarFiltersCountsAndSortsTheCells) {
    RsTimelineView* view = openTimeline(boardOf({{"Letters", "1856", 2}, {"Letters", "1860", 1}, {"Letters", "1870"}, {"Letters", "1871", 1},
                                                 {"Diaries", "1855", 3}}));
    // Finds the pill anew on each call, so the test keeps no pointer across a refresh that may
    // replace the pills.
    const auto pill = [&](const char* name) { return view->findChild<RsPill*>(QString::fromLatin1(name)); };
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    view->refresh();
    ASSERT_TRUE(pill("rsGrade1"));
    EXPECT_EQ(pill("rsGrade1")->label(), u"1 World  2"_qs);
    EXPECT_EQ(pill("rsGrade0")->label(), u"No grade  1"_qs);
    EXPECT_EQ(pill("rsGrade3")->label(), u"3 Local  1"_qs);
    EXPECT_TRUE(pill("rsGradeAll")->on());

    QTest::mouseClick(pill("rsGrade1"), Qt::LeftButton);
    pageShellDrain();
    EXPECT_EQ(rsView().gradeOn, QSet<int>{1});
    ASSERT_TRUE(pill("rsGrade1"));
    EXPECT_TRUE(pill("rsGrade1")->on());
    EXPECT_FALSE(pill("rsGradeAll")->on());
    QStringList years;
    for (const RsTlCard& c : view->model()->cards) years.append(c.event->year);
    EXPECT_EQ(years, (QStringList{u"1860"_qs, u"1871"_qs}));
    // The counts stay those of the whole board.
    EXPECT_EQ(pill("rsGrade0")->label(), u"No grade  1"_qs);

    QTest::mouseClick(pill("rsGradeAll"), Qt::LeftButton);
    pageShellDrain();
    // An empty set stands for all grades, so the "all" pill clears it instead of filling in the
    // four values.
    EXPECT_TRUE(rsView().gradeOn.isEmpty());
    EXPECT_EQ(view->model()->cards.size(), 5);

    QTest::mouseClick(pill("rsGradeSort"), Qt::LeftButton);
    pageShellDrain();
    EXPECT_TRUE(rsGradeSort());
    const RsTlState* tl = rsTlState(page->state());
    QStringList order;
    for (const auto& e : tl->_sortedCache.sortedIn(kRsPhases()[2], u"Letters"_qs)) order.append(e->year);
    // Grade goes before date: the two of grade 1, then grade 2 although 1856 is the earliest year,
    // then the ungraded one.
    EXPECT_EQ(order, (QStringList{u"1860"_qs, u"1871"_qs, u"1856"_qs, u"1870"_qs}));
    EXPECT_TRUE(pill("rsGradeSort")->on());
}

TEST_F(TlView, ThePinnedStripFollowsTheScrollerAndShowsTheFaithTracks) {
    RsBoardFixture fixture;
    fixture.events = 3000;
    fixture.stories = 100;
    RsTimelineView* view = openTimeline(fixture.text(), QSize(1600, 900));
    RsTlState* tl = rsTlState(page->state());
    const QList<RsPinned*> pins = view->findChildren<RsPinned*>();
    ASSERT_EQ(pins.size(), 2);
    tl->_tlHScroll->jumpTo(900);
    pageShellDrain();
    EXPECT_EQ(tl->_tlHScroll->offset(), 900);
    for (RsPinned* p : pins) {
        // The strip sits in the scrolled content, so an x equal to the offset cancels the scroll:
        // content moved 900 to the left and a strip at 900 meet at the viewport's left edge.
        EXPECT_EQ(p->strip()->x(), 900);
        EXPECT_EQ(p->pinWidth(), 1064);
    }
    tlShot(QStringLiteral("timeline_pinned.png"));
    tl->_tlHScroll->jumpTo(0);
    pageShellDrain();
    tlShot(QStringLiteral("timeline.png"));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    view->refresh();
    pageShellDrain();
    ASSERT_TRUE(view->findChild<RsPill*>(u"rsGrade1"_qs));
    EXPECT_EQ(view->findChild<RsPill*>(u"rsGrade1"_qs)->label(), u"1 세계  800"_qs);
    tlShot(QStringLiteral("timeline_ko.png"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

class TlOdd : public TlViewFixture {};

TEST_F(TlOdd, OddYearsAndHugeCardsShowWhereTheirPeriodsSay) {
    nlohmann::ordered_json events = nlohmann::ordered_json::array();
    // The long texts, the thousand people and the image path that leads nowhere put a load on
    // layout and painting; only id, track and year differ between the events.
    const auto add = [&](const char* id, const char* track, const char* year) {
        ResearchEvent e(QString::fromLatin1(id), QString(), QString::fromUtf8(track));
        e.year = QString::fromUtf8(year);
        e.title = QString(3000, QChar(0xAC00));
        e.note = QString(5000, u'n');
        for (int i = 0; i < 1000; ++i) e.people.append(QStringLiteral("사람 %1").arg(i));
        e.images = {QStringLiteral("/nowhere/missing.jpg")};
        events.push_back(e.toJson());
    };
    add("huge", "Letters", "123456789012345678901234567890");
    add("neg", "Letters", "-500");
    add("plus", "Letters", "+1850");
    add("pad", "  Letters", "1850");
    nlohmann::ordered_json doc = {{"stories", nlohmann::ordered_json::array()}, {"events", events}};
    RsTimelineView* view = openTimeline(QString::fromStdString(doc.dump()));
    const RsTlModel& m = *view->model();
    QHash<QString, const RsTlRow*> rowOf;
    // The kind test in the loop condition skips headers, gaps and add rows. Four entries then show
    // that each event landed in a year row.
    for (const RsTlRow& r : m.rows)
        for (int c = r.firstCard; r.kind == RsTlRow::year && c < r.firstCard + r.cardCount; ++c) rowOf[m.cards[c].event->id] = &r;
    ASSERT_EQ(rowOf.size(), 4);
    // No integer holds thirty digits: the "?" row of the band its first number names.
    EXPECT_EQ(rowOf["huge"]->yearValue, kRsNoYear);
    EXPECT_EQ(rowOf["huge"]->period, kRsPhases()[10]);
    EXPECT_EQ(rowOf["neg"]->yearValue, -500);
    EXPECT_EQ(rowOf["neg"]->period, kRsPhases()[0]);
    EXPECT_EQ(rowOf["plus"]->yearValue, 1850);
    EXPECT_TRUE(m.columns.contains(u"  Letters"_qs));
    // A long text makes a tall card, never one past the row it stands in.
    for (const RsTlCard& c : m.cards) EXPECT_LE(c.box.bottom(), rowOf[c.event->id]->y + rowOf[c.event->id]->h);
    // Paints at once, so the oversized texts pass through the paint code and not only through the
    // layout.
    view->grid()->repaint();
    tlShot(QStringLiteral("timeline_odd.png"));
    // Nothing stored changed by showing it.
    EXPECT_EQ(listDbSyncService().get(QString::fromLatin1(ResearchStore::kBoardKey)).value_or(QString()), QString::fromStdString(doc.dump()));
}

TEST(TlHScroll, TheControllerPlacesTheStripOnlyWhileItDrivesOneView) {
    // The controller is declared before the window so that it outlives the views in it.
    RsHScrollCtl ctl;
    QWidget window;
    window.resize(400, 200);
    auto* layout = new QVBoxLayout(&window);
    auto* wide = new QWidget;
    wide->setMinimumWidth(2000);
    // A scroller inside the content: its moves are its own.
    auto* inner = new QScrollArea(wide);
    auto* innerWide = new QWidget;
    // Content of 3000 px in a 300 px frame gives the inner scroller a real range, so its later
    // move to 700 does take place.
    innerWide->setMinimumSize(3000, 50);
    inner->setWidget(innerWide);
    inner->setGeometry(0, 0, 300, 100);
    auto* view = new RsHScrollView(&ctl, wide);
    layout->addWidget(view);
    window.show();
    // The scroll bar has its range only once the layout has run, and the jumps below depend on
    // that range.
    QCoreApplication::processEvents();
    // Targets outside the range are cut to its ends: 5000 to the maximum, and -20 to 0.
    ctl.jumpTo(5000);
    EXPECT_EQ(ctl.offset(), view->horizontalScrollBar()->maximum());
    EXPECT_GT(ctl.offset(), 0);
    ctl.jumpTo(-20);
    EXPECT_EQ(ctl.offset(), 0);
    ctl.jumpTo(300);
    inner->horizontalScrollBar()->setValue(700);
    EXPECT_EQ(ctl.offset(), 300);
    EXPECT_EQ(ctl.pinX(), 300);
    {
        RsHScrollView second(&ctl, new QWidget);
        EXPECT_EQ(ctl.pinX(), 0) << "two views: no place on screen";
    }
    // With the second view gone a single one is driven again, and the offset of 300 it kept counts
    // once more.
    EXPECT_EQ(ctl.pinX(), 300);
    delete view;
    EXPECT_EQ(ctl.pinX(), 0);
}

} // namespace
} // namespace zelvora::test


namespace zelvora::test {
namespace {

class TlTap : public TlViewFixture {
  protected:
    // Looks through all widgets of the application, so the test needs no path from the view to the
    // editor. The visibility test passes over an editor that is closed but not yet deleted.
    static RsEventEditor* shownEditor() {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* e = qobject_cast<RsEventEditor*>(w); e && e->isVisible()) return e;
        return nullptr;
    }
    static void tapAt(QWidget* w, QPoint p) {
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p);
    }
};

TEST_F(TlTap, ACardOpensItsEditorAndAnAddCellANewEventOfThatPlaceAndColumn) {
    RsTimelineView* view = openTimeline(boardOf({{"Letters", "1850"}}));
    const RsTlModel& m = *view->model();
    ASSERT_EQ(m.cards.size(), 1);
    QScrollArea* bands = view->bands();
    bands->verticalScrollBar()->setValue(0);
    view->findChild<QScrollArea*>(u"rsTlHScroll"_qs)->horizontalScrollBar()->setValue(m.cards[0].box.left() - 300);
    pageShellDrain();
    // A press on the card and a release elsewhere is no tap.
    QTest::mousePress(view->grid(), Qt::LeftButton, Qt::NoModifier, m.cards[0].box.center());
    QTest::mouseRelease(view->grid(), Qt::LeftButton, Qt::NoModifier, m.cards[0].box.center() + QPoint(0, 400));
    pageShellDrain();
    EXPECT_FALSE(shownEditor());
    tapAt(view->grid(), m.cards[0].box.center());
    ASSERT_TRUE(QTest::qWaitFor([] { return shownEditor() != nullptr; }, 15000));
    EXPECT_EQ(shownEditor()->working().event, m.cards[0].event);
    shownEditor()->close();
    window.reset();
    pageShellDrain();

    RsTimelineView* again = openTimeline({});
    // The first model went with the view that openTimeline has replaced, so positions are taken
    // from the new one.
    const RsTlModel& m2 = *again->model();
    for (const RsTlRow& r : m2.rows) {
        if (r.kind != RsTlRow::add || r.period != kRsPhases()[3]) continue;
        tapAt(again->grid(), QPoint(m2.columnX(2) + 60, r.y + r.h / 2));
        break;
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return shownEditor() != nullptr; }, 15000));
    // The new event takes its track from the column and its phase from the band of the add row
    // that was tapped.
    EXPECT_EQ(shownEditor()->working().event->track, m2.columns[2]);
    EXPECT_EQ(shownEditor()->working().event->phase, kRsPhases()[3]);
}

} // namespace
} // namespace zelvora::test
