/*
 * Checks the replay legend from its counting helpers up to the panel on screen. Most tests open a
 * scene through the fixture, move the replay to a time with at(), and compare the chips, title and
 * hints with what _OrbitAnimUi reports for that time. Chip fades run on a test clock that can be
 * held and advanced, so a test can look at a fade midway or jump past its end. Folding, dragging
 * and scaling are also checked in the saved preference text.
 */
#include "bb_panels_fixture.h"
#include "support/qtry.h"

#include "platform/preferences.h"

#include "services/research/tavir_i18n.h"
#include "support/research_board_fixture.h"
#include "ui/research/replay/replay_drag_handle.h"
#include "ui/research/replay/replay_legend_count.h"
#include "ui/research/replay/replay_legend_panel.h"
#include "ui/research/orbit/orbit_clock.h"

#include <QGraphicsEffect>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <memory>

namespace zelvora::test {
namespace {

TEST(BbLegendSearch, CountsTheValuesAtOrBelow) {
    const std::vector<double> d = {0.1, 0.2, 0.2, 0.3};
    // The result is the number of values not above x, so it can serve as a count directly: 0.2
    // takes in both equal entries and gives 3, and 0.25 gives 3 as well. NaN gives 0 and not the
    // full size.
    const std::pair<double, int> rows[] = {{0.05, 0}, {0.1, 1}, {0.2, 3}, {0.25, 3}, {1, 4}, {std::nan(""), 0}};
    for (const auto& [x, n] : rows) EXPECT_EQ(_bbUb(d, x), n) << x;
    EXPECT_EQ(_bbUb({}, 1), 0);
    const std::vector<int> i = {1, 3, 3, 5};
    const std::pair<int, int> irows[] = {{-1, 0}, {1, 1}, {3, 3}, {4, 3}, {9, 4}};
    for (const auto& [x, n] : irows) EXPECT_EQ(_bbUbI(i, x), n) << x;
}

// A settled chip is drawn from a kept picture: whatever part of its look changes, the flow must show
// what a new flow given the new chips shows.
TEST(BbChipFlowPicture, AChangedLookIsDrawnAnewAndNotFromTheKeptPicture) {
    // With the clock held, the chips move just when the test advances it, so two pictures can
    // differ by their look and not by how far a fade has got.
    _bbClockHoldForTests(true);
    auto look = [](const QString& track, int count) {
        return _bbLegChip(track, kBbChipPresent, true, false, QColor(0xFF3080C0), count);
    };
    const std::vector<BbChipLook> before = {look(QStringLiteral("alpha"), 12), look(QStringLiteral("beta"), 30)};
    auto shot = [](_BbChipFlow& f) {
        QImage img(f.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels. Without the fill, whatever the flow leaves unpainted
        // could make equal looks compare as different.
        img.fill(Qt::black);
        f.render(&img);
        return img;
    };
    auto settled = [&](const std::vector<BbChipLook>& chips) {
        auto f = std::make_unique<_BbChipFlow>(1.0, nullptr);
        f->resize(400, 60);
        // The size is set before the chips, and the clock then jumps far past the entry fade, so
        // the flow returned is at rest.
        f->setChips(chips);
        _bbClockAdvanceForTests(1000000);
        return f;
    };
    const std::pair<const char*, std::function<void(BbChipLook&)>> rows[] = {
        {"fill", [](BbChipLook& c) { c.fill = 0x2E9AA3B2; }},
        {"border", [](BbChipLook& c) { c.border = 0xB39AA3B2; }},
        {"border width", [](BbChipLook& c) { c.borderW = 1.2; }},
        {"dot", [](BbChipLook& c) { c.dot = 0xD9FF4020; }},
        {"glow", [](BbChipLook& c) { c.glow = true; }},
        {"label colour", [](BbChipLook& c) { c.label = 0xE6FFFFFF; }},
        {"count", [](BbChipLook& c) { c.count = 13; }},
    };
    // A new flow per row keeps the changes from adding up. Just the first chip changes; the second
    // stays as it was. The two checks catch different errors: the first a stale picture, the
    // second a picture that was redrawn but kept part of the old look.
    for (const auto& [what, change] : rows) {
        std::vector<BbChipLook> after = before;
        change(after[0]);
        auto flow = settled(before);
        const QImage was = shot(*flow);
        flow->setChips(after);
        _bbClockAdvanceForTests(1000000);
        const QImage now = shot(*flow);
        auto fresh = settled(after);
        EXPECT_NE(now, was) << what;
        EXPECT_EQ(now, shot(*fresh)) << what;
    }
    _bbClockHoldForTests(false);
}

// Track "early" has 12 events only up to the pivot, "both" 7 up to it and 13 after it.
RsEventList bbLegEvents() {
    RsEventList out;
    for (int i = 0; i < 12; ++i) out.append(rpEv(QStringLiteral("e%1").arg(i), QStringLiteral("early"), 1700 + i));
    // The years run 1750, 1760 and so on to 1860: seven up to 1810 lie before a pivot of 1817 and
    // five after it. The eight events of the next loop bring the later ones to 13.
    for (int i = 0; i < 12; ++i) out.append(rpEv(QStringLiteral("b%1").arg(i), QStringLiteral("both"), 1750 + i * 10));
    for (int i = 0; i < 8; ++i) out.append(rpEv(QStringLiteral("a%1").arg(i), QStringLiteral("both"), 1830 + i));
    return out;
}

// Shared steps for reading and tapping the chips. They go through flow(), which is null once the
// legend is folded, so they are for the open legend.
class BbLegend : public BbPanelView {
  protected:
    std::vector<QString> chipTracks() const {
        std::vector<QString> out;
        for (const BbChipLook& c : legBody()->flow()->chips()) out.push_back(c.track);
        return out;
    }
    // Null when the track has no chip at the current time. The pointer leads into the flow's own
    // list, so look the chip up again after a step that may set new chips.
    const BbChipLook* chip(const QString& track) const {
        for (const BbChipLook& c : legBody()->flow()->chips())
            if (c.track == track) return &c;
        return nullptr;
    }
    void tap(const QString& track) {
        const QRect r = legBody()->flow()->chipRect(track);
        // A failed ASSERT leaves tap() but not the test that called it; the caller's next checks
        // then run without the click.
        ASSERT_FALSE(r.isEmpty()) << track.toStdString();
        QTest::mouseClick(legBody()->flow(), Qt::LeftButton, {}, r.center());
    }
    // Every chip animation done.
    static void settle() { _bbClockAdvanceForTests(1000000); }
    // Lets the clock go here as well, because a test may hold it and end without releasing it, or
    // leave early on a failed ASSERT. A clock left held would stop the fades of later tests.
    void TearDown() override {
        _bbClockHoldForTests(false);
        BbPanelView::TearDown();
    }
};

TEST_F(BbLegend, ChipsComeWithTheirFirstDotAndTheTitleCounts) {
    open(spread(30, 20));
    // A local called ui would hide the fixture's ui(), which switches the language further down.
    _OrbitAnimUi au{*s};
    // Nothing before the first dot.
    EXPECT_EQ(au._bbLegCount(-0.001), std::make_pair(0, 0));
    for (const QString& t : s->anim.bbLegTracks) EXPECT_EQ(au._bbLegState(t, -0.001), kBbChipNone);
    at(0);
    // The first dot stands at 0: one event, one chip.
    EXPECT_EQ(chipTracks().size(), 1u);
    EXPECT_EQ(legBody()->titleLabel()->text(), QStringLiteral("Events 1 · 1817 %1").arg(au._bbLegCount(0).second));
    at(0.3);
    EXPECT_EQ(chipTracks().size(), 3u);
    EXPECT_FALSE(legBody()->allButton()->isVisibleTo(legBody()));
    EXPECT_FALSE(legBody()->hint()->isVisibleTo(legBody()));
    ui("ko");
    EXPECT_EQ(legBody()->title(), QStringLiteral("사건 %1 · 1817년 %2").arg(au._bbLegCount(0.3).first).arg(au._bbLegCount(0.3).second));
}

TEST_F(BbLegend, TheSideHintTurnsAtTheMiddle) {
    struct Row {
        const char* lang;
        double t;
        const char* text;
    };
    // The turn includes its own moment: 0.549 still shows the side before the pivot, and 0.55
    // already the one after it.
    const Row rows[] = {{"en", 0.549, "○ up to 1817"}, {"en", 0.55, "● after 1817"}, {"ko", 0.549, "○ 1817 까지"},
                        {"ko", 0.55, "● 1817 이후"}};
    for (const Row& r : rows) {
        ui(r.lang);
        open(spread(30, 20));
        at(r.t);
        EXPECT_EQ(legBody()->sideHint()->text(), QString::fromUtf8(r.text)) << r.lang << r.t;
    }
}

TEST_F(BbLegend, DoneChipsDimWhileRunningAndEveryCategoryShowsAtTheEnd) {
    open(bbLegEvents());
    _OrbitAnimUi au{*s};
    at(0.6);
    // "early" has no event after the pivot, so it is done, while "both" still has 13 to come:
    // present at 0.6, arriving at 0.66.
    EXPECT_EQ(au._bbLegState(QStringLiteral("early"), 0.6), kBbChipDone);
    EXPECT_EQ(au._bbLegState(QStringLiteral("both"), 0.6), kBbChipPresent);
    EXPECT_EQ(au._bbLegState(QStringLiteral("both"), 0.66), kBbChipArriving);
    ASSERT_TRUE(chip(QStringLiteral("early")));
    EXPECT_DOUBLE_EQ(chip(QStringLiteral("early"))->opacity, 0.38);
    EXPECT_DOUBLE_EQ(chip(QStringLiteral("both"))->opacity, 1);
    // A count of -1 stands for no count while the replay runs; the totals come with the end state
    // below.
    EXPECT_EQ(chip(QStringLiteral("both"))->count, -1);
    settle();
    // The chip's opacity is the target, and opacityNow() is what the flow has reached. They agree
    // here because the fade has been run to its end.
    EXPECT_DOUBLE_EQ(legBody()->flow()->opacityNow(QStringLiteral("early")), 0.38);

    // Held from here to the fade's check below, which reads it mid-way.
    _bbClockHoldForTests(true);
    // The target jumps from 0.38 to 1, but the held clock keeps the drawn value near 0.38 even
    // though events are processed, which is what the check for less than 0.5 relies on.
    at(0.95);
    QCoreApplication::processEvents();
    // The legend is as high as its chips: nothing to scroll.
    EXPECT_FALSE(legBody()->scroll()->verticalScrollBar()->isVisible())
        << legBody()->scroll()->viewport()->height() << " " << legBody()->flow()->height() << " "
        << legBody()->flow()->heightForWidth(legBody()->scroll()->viewport()->width()) << " " << legBody()->hint()->height()
        << " " << legBody()->hint()->heightForWidth(legBody()->hint()->width());
    EXPECT_TRUE(legBody()->hint()->isVisibleTo(legBody()));
    EXPECT_EQ(legBody()->hint()->text(), QStringLiteral("Tap a category to replay only it (multi-select)"));
    for (const QString& t : {QStringLiteral("early"), QStringLiteral("both")}) {
        ASSERT_TRUE(chip(t));
        EXPECT_DOUBLE_EQ(chip(t)->opacity, 1) << t.toStdString();
        EXPECT_EQ(chip(t)->count, s->anim.bbTrackCounts.value(t)) << t.toStdString();
    }
    EXPECT_EQ(chip(QStringLiteral("early"))->count, 12);
    // The opacity moves there over 600 ms, not at once.
    EXPECT_LT(legBody()->flow()->opacityNow(QStringLiteral("early")), 0.5);
    settle();
    EXPECT_DOUBLE_EQ(legBody()->flow()->opacityNow(QStringLiteral("early")), 1);
}

TEST_F(BbLegend, APickReplaysOnlyItsCategoriesAndPickingItAgainBringsAllBack) {
    open(bbLegEvents());
    _OrbitAnimUi au{*s};
    at(0.96);
    tap(QStringLiteral("both"));
    EXPECT_EQ(s->anim.bbPick, QSet<QString>{QStringLiteral("both")});
    // The replay starts over, with only the picked events.
    EXPECT_TRUE(au._bbRunning());
    // The replay is running again, so its value may already have left the start; the check allows
    // for that instead of asking for exactly 0.
    EXPECT_LT(s->anim.bbCtrl->value(), 0.2);
    // Both totals now cover the picked track alone: 7 of the 19 earlier events, and all 13 later
    // ones, since "early" has none there.
    EXPECT_EQ(s->anim.bbPreAll, 7);
    EXPECT_EQ(s->anim.bbPostAll, 13);
    EXPECT_TRUE(legBody()->allButton()->isVisibleTo(legBody()));
    EXPECT_EQ(legBody()->hint()->text(), QStringLiteral("Selected 1 · tap to add or remove"));
    // Every category is listed while a pick exists; the others dim to 0.42.
    ASSERT_TRUE(chip(QStringLiteral("early")));
    EXPECT_EQ(chip(QStringLiteral("early"))->state, kBbChipNotPicked);
    EXPECT_DOUBLE_EQ(chip(QStringLiteral("early"))->opacity, 0.42);
    EXPECT_TRUE(chip(QStringLiteral("both"))->picked);
    EXPECT_EQ(chip(QStringLiteral("both"))->fill, 0x2E9AA3B2u);
    settle();
    EXPECT_DOUBLE_EQ(legBody()->flow()->opacityNow(QStringLiteral("early")), 0.42);

    // Paused near the end, a pick still starts over.
    s->anim.bbCtrl->setValue(0.9);
    const int rev = s->anim.bbPickRev;
    tap(QStringLiteral("both"));
    EXPECT_TRUE(s->anim.bbPick.isEmpty());
    EXPECT_EQ(s->anim.bbPickRev, rev + 1);
    EXPECT_TRUE(au._bbRunning());
    EXPECT_LT(s->anim.bbCtrl->value(), 0.2);
    // With the pick empty both tracks count again: 12 of "early" and 7 of "both".
    EXPECT_EQ(s->anim.bbPreAll, 19);
    EXPECT_FALSE(legBody()->allButton()->isVisibleTo(legBody()));

    // "All" empties a pick of two; leaving the replay empties one too.
    au._bbLegPick(QStringLiteral("both"));
    // Picks add up: a second track joins the first and does not replace it.
    au._bbLegPick(QStringLiteral("early"));
    EXPECT_EQ(s->anim.bbPick.size(), 2);
    legBody()->allButton()->click();
    EXPECT_TRUE(s->anim.bbPick.isEmpty());
    au._bbLegPick(QStringLiteral("early"));
    au._bbExit();
    EXPECT_TRUE(s->anim.bbPick.isEmpty());
}

TEST_F(BbLegend, ASampledSceneStillCountsEveryEvent) {
    open(spread(5000, 10));
    _OrbitAnimUi au{*s};
    // Fewer than 2001 dots stand for 5000 events, so a count taken from the dots would come out
    // far too low.
    ASSERT_LT(s->anim.bbPre.size(), 2001u);
    ASSERT_GT(s->anim.bbPre.size(), 1900u);
    ASSERT_EQ(s->anim.bbPreAll, 5000);
    const double last = s->anim.bbPreT.back();
    const auto [reached, pivot] = au._bbLegCount(last);
    EXPECT_EQ(reached, 5000);
    // Every 400th event stands in the pivot year.
    EXPECT_EQ(pivot, 13);
    // nextafter gives the closest double below the last dot's time. The full count must be reached
    // exactly at that dot, not a moment earlier.
    EXPECT_LT(au._bbLegCount(std::nextafter(last, 0.0)).first, 5000);
    // The pivot year belongs to the gathering: its count no longer grows after it.
    EXPECT_EQ(au._bbLegCount(0.9).second, pivot);
    // At the end the 10 later events are in as well.
    EXPECT_EQ(au._bbLegCount(1).first, 5010);
    at(last);
    EXPECT_EQ(legBody()->title(), QStringLiteral("Events 5000 · 1817 13"));
}

TEST_F(BbLegend, ANewChipEntersOnceAndStays) {
    open(spread(30, 20));
    at(0.3);
    settle();
    // Moving on must not start the entry fade again for a chip that is already there.
    at(0.31);
    const QString first = chipTracks().front();
    EXPECT_DOUBLE_EQ(legBody()->flow()->opacityNow(first), 1);
    // A chip met for the first time fades in from 0.
    at(0.96);
    EXPECT_TRUE(legBody()->flow()->animating());
    settle();
    EXPECT_DOUBLE_EQ(legBody()->flow()->opacityNow(first), 1);
    // Waits with the event loop running, so the flow gets the chance to notice that its fades are
    // over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !legBody()->flow()->animating(); }, 5000));
}

TEST_F(BbLegend, ManyCategoriesScrollInsideTheLegendAndFewDoNot) {
    struct Row {
        int tracks;
        QSize view;
        bool scrolls;
    };
    const Row rows[] = {{200, {900, 320}, true}, {40, {1280, 800}, false}};
    for (const Row& r : rows) {
        RsEventList evs;
        // The remainder gives each track three events. The step of 7 shares no factor with 400, so
        // the years from 1600 to 1999 repeat only after 400 events.
        for (int i = 0; i < r.tracks * 3; ++i)
            evs.append(rpEv(QStringLiteral("t%1").arg(i), QStringLiteral("Category %1").arg(i % r.tracks),
                            1600 + (i * 7) % 400));
        open(std::move(evs), r.view);
        at(0.96);
        QCoreApplication::processEvents();
        EXPECT_EQ(legBody()->flow()->chips().size(), size_t(r.tracks));
        // The height limit and the smallest y leave 8 pixels free above and below. In a view 320
        // high the legend may take 304, and chips that need more have to scroll.
        EXPECT_LE(legend()->height(), r.view.height() - 16);
        EXPECT_LE(legend()->width(), 520);
        EXPECT_GE(legend()->y(), 8);
        EXPECT_EQ(legBody()->scroll()->verticalScrollBar()->isVisible(), r.scrolls)
            << r.tracks << " viewport " << legBody()->scroll()->viewport()->height() << " flow "
            << legBody()->flow()->heightForWidth(legBody()->scroll()->viewport()->width());
        // Drops this row's view, so the next row opens without the old one around.
        view.reset();
    }
}

TEST_F(BbLegend, FoldingGivesThePillAndIsSaved) {
    open(spread(30, 20));
    at(0.3);
    legBody()->foldButton()->click();
    // Folding is complete when the flag is set and the flow is gone. Both are waited for, as the
    // click alone does not promise that the chips have been taken down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return _bbLegMini && !legBody()->flow(); }, 5000));
    EXPECT_EQ(legBody()->titleLabel()->text(), QStringLiteral("Legend · ") + legBody()->title());
    EXPECT_FALSE(legend()->grip()->isVisibleTo(legend()));
    EXPECT_TRUE(Preferences::instance().getString(QString::fromLatin1(kRsOrbAnimLegKey))->contains(u"\"min\":true"));
    // Dragging the pill moves the legend's fractions and saves on release.
    drag(legBody()->grab(), {-300, 100});
    // The position is empty until one is set, and it is dereferenced below, so a missing one must
    // end the test here.
    ASSERT_TRUE(_bbLegPos);
    EXPECT_LT(_bbLegPos->x(), 1);
    EXPECT_GT(_bbLegPos->y(), 0.16);
    EXPECT_TRUE(Preferences::instance().getString(QString::fromLatin1(kRsOrbAnimLegKey))->startsWith(u"{\"x\":"));
}

TEST_F(BbLegend, TheGripScalesTheLegendAndADoubleTapResetsIt) {
    open(spread(30, 20));
    at(0.3);
    // Taken before the drag: the legend may grow to the left, but its right edge must not move
    // further right.
    const int right = legend()->x() + legend()->width();
    drag(legend()->grip(), {-40, 22});
    ASSERT_TRUE(_bbLegWidth);
    EXPECT_DOUBLE_EQ(_bbLegScale, 1.1);
    EXPECT_TRUE(_bbLegPlan(QSizeF(view->size())).scaled);
    // The stored width is fractional, while a widget's width is a whole number, hence the
    // rounding.
    EXPECT_EQ(legend()->width(), int(std::lround(*_bbLegWidth)));
    EXPECT_LE(legend()->x() + legend()->width(), right);
    EXPECT_TRUE(Preferences::instance().getString(QString::fromLatin1(kRsOrbAnimLegKey))->contains(u"\"w\":"));
    QTest::mouseDClick(legend()->grip(), Qt::LeftButton);
    // A reset empties the width instead of storing the standard one, so the saved text loses its
    // "w" entry too.
    EXPECT_FALSE(_bbLegWidth);
    EXPECT_DOUBLE_EQ(_bbLegScale, 1);
    EXPECT_FALSE(Preferences::instance().getString(QString::fromLatin1(kRsOrbAnimLegKey))->contains(u"\"w\":"));
}

TEST_F(BbLegend, ItFadesWhileTheLightVanishes) {
    open(spread(30, 20));
    const std::pair<double, double> rows[] = {{0.3, 1}, {0.6, 0.15}, {0.9, 1}};
    for (const auto& [t, fade] : rows) {
        at(t);
        EXPECT_NEAR(legend()->fade(), fade, 1e-9) << t;
        // The effect is on just while it has something to do: at 0.6 the fade is 0.15 and it is
        // enabled, at 0.3 and 0.9 the legend is drawn without it.
        EXPECT_EQ(legend()->graphicsEffect()->isEnabled(), fade < 0.999) << t;
    }
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// A board as a user's grows it: every track it has, thousands of events before the pivot.
TEST_F(BbLegend, AGrownBoardScrollsItsChipsAndCountsPastItsSample) {
    // The sizes are set before adopt(), and the board is adopted before it is opened.
    RsBoardFixture board;
    board.events = 12000;
    board.stories = 0;
    board.tracks = 120;
    board.adopt();
    // Late enough that the board's dated events come before it.
    openBoard(2100, QSize(700, 200));
    _OrbitAnimUi au{*s};
    ASSERT_GT(s->anim.bbPreAll, 5000);
    // Proves that the scene is a sample; the count below would show nothing special if each event
    // had its own dot.
    ASSERT_LT(int(s->anim.bbPre.size()), s->anim.bbPreAll);
    EXPECT_EQ(au._bbLegCount(s->anim.bbPreT.back()).first, s->anim.bbPreAll);
    at(0.96);
    QCoreApplication::processEvents();
    // Near the end the legend lists all the board's tracks, including those whose events the
    // sample may have passed over.
    EXPECT_EQ(legBody()->flow()->chips().size(), size_t(s->anim.bbAllTracks.size()));
    EXPECT_GE(legBody()->flow()->chips().size(), 30u);
    EXPECT_LE(legend()->height(), 200 - 16);
    // Reads the scroll range rather than the bar's visibility: above 0 means the chips are higher
    // than the space they have.
    EXPECT_GT(legBody()->scroll()->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(body()->info()->text().endsWith(u"drawn (sampled)"));
}

} // namespace
} // namespace zelvora::test
