#include "chrono_screen_fixture.h"

#include "support/held_pool.h"
#include "support/qtry.h"

#include <QRandomGenerator>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using ChronoTimeline = ChronoScreenFixture;

// Keeps the timeline's measuring threads busy until released: the rows they would measure wait.
class HeldMeasuring : public HeldPool {
  public:
    HeldMeasuring() : HeldPool(ChronoTimelineView::measuringPool()) {}
};

ChronoTimelineView::Looks plainLooks() {
    return {[](const QString&) { return QColor(0x616161); }, [](const QString& track) { return track; }};
}

QString syllables(QRandomGenerator& rng, int count) {
    QString s;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && rng.bounded(4) == 0) s += QLatin1Char(' ');
        s += QChar(char16_t(0xAC00 + rng.bounded(11172)));
    }
    return s;
}

// Events of one era whose titles and notes wrap into one to several lines, some without a note.
QList<EvPtr> manyEvents(int count, const char* prefix = "m") {
    QRandomGenerator rng(5);
    QList<EvPtr> out;
    for (int i = 0; i < count; ++i) {
        nlohmann::ordered_json e = {{"id", prefix + std::to_string(i)},
                                    {"track", "오케브 생애"},
                                    {"year", "1900"},
                                    {"title", syllables(rng, 4 + int(rng.bounded(60))).toStdString()}};
        if (i % 5 != 0) e["note"] = syllables(rng, 10 + int(rng.bounded(120))).toStdString();
        out << std::make_shared<const Ev>(std::move(e));
    }
    return out;
}

// Every row's height as a view of few rows measures it: such a view lays them all out at once.
QList<int> fullHeights(const QList<EvPtr>& events, int width) {
    QList<int> out;
    for (qsizetype from = 0; from < events.size(); from += 20) {
        ChronoTimelineView small(plainLooks());
        small.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        small.resize(width, 400);
        small.show();
        EXPECT_EQ(small.viewport()->width(), width);
        small.setEvents(events.mid(from, 20), true, true);
        EXPECT_TRUE(small.settled());
        for (const EvPtr& e : events.mid(from, 20))
            out << small.rowRect(e).height();
    }
    return out;
}

// The rows stand one under the other with the heights of a full layout.
void expectFullLayout(const ChronoTimelineView& t, const QList<EvPtr>& events, const QList<int>& heights) {
    int y = t.rowRect(events.first()).top();
    for (qsizetype i = 0; i < events.size(); ++i) {
        const QRect r = t.rowRect(events[i]);
        ASSERT_EQ(r.height(), heights[i]) << "row " << i;
        ASSERT_EQ(r.top(), y) << "row " << i;
        y += heights[i] + 8;
    }
}

TEST_F(ChronoTimeline, SettledRowsEqualAFullLayoutAtEveryWidth) {
    const QList<EvPtr> events = manyEvents(600);
    ChronoTimelineView t(plainLooks());
    t.resize(600, 400);
    t.show();
    t.setEvents(events, true, true);
    QTRY_VERIFY_WITH_TIMEOUT(t.settled(), 30000);
    expectFullLayout(t, events, fullHeights(events, t.viewport()->width()));
    const int first = t.rowRect(events.first()).top() + int(t.offset());
    for (const int width : {520, 760, 433}) {
        t.resize(width, 400);
        QTRY_VERIFY_WITH_TIMEOUT(t.settled(), 30000);
        expectFullLayout(t, events, fullHeights(events, t.viewport()->width()));
        EXPECT_EQ(t.rowRect(events.first()).top() + int(t.offset()), first) << width;
        EXPECT_EQ(t.maxOffset(), t.rowRect(events.last()).bottom() + 1 + 8 + 80 - t.viewport()->height() + int(t.offset())) << width;
    }
}

// The first row seen under the pinned header; the point under the header may fall between two rows.
EvPtr rowUnderHeader(const ChronoTimelineView& t) {
    for (int y = ChronoTimelineView::kHeaderHeight + 2; y <= ChronoTimelineView::kHeaderHeight + 2 + 8; ++y)
        if (const EvPtr e = t.eventAt(QPoint(100, y))) return e;
    return nullptr;
}

TEST_F(ChronoTimeline, AWidthStepMeasuresTheSeenRowsAtOnceAndKeepsTheTopRow) {
    const QList<EvPtr> events = manyEvents(600);
    ChronoTimelineView t(plainLooks());
    t.resize(600, 400);
    t.show();
    t.setEvents(events, true, true);
    QTRY_VERIFY_WITH_TIMEOUT(t.settled(), 30000);
    // The user scrolls to the middle; the row under the pinned header is the one at the top.
    t.verticalScrollBar()->setValue(t.maxOffset() / 2);
    const EvPtr top = rowUnderHeader(t);
    ASSERT_NE(top, nullptr);
    const int topY = t.rowRect(top).top();

    HeldMeasuring held; // the worker cannot measure the other rows yet
    t.resize(480, 400);
    QCoreApplication::processEvents();
    t.viewport()->repaint();
    EXPECT_FALSE(t.settled());
    EXPECT_EQ(t.rowRect(top).top(), topY) << "the row at the top stays";
    // The rows drawn have their real heights, and a tap finds the row it lands on.
    const QList<int> heights = fullHeights(events, t.viewport()->width());
    const auto expectSeenRowsMeasured = [&](const char* where) {
        int seen = 0;
        for (qsizetype i = 0; i < events.size(); ++i) {
            const QRect r = t.rowRect(events[i]);
            if (r.bottom() < 0 || r.top() >= t.viewport()->height()) continue;
            ++seen;
            EXPECT_EQ(r.height(), heights[i]) << where << ", row " << i;
            if (r.center().y() > ChronoTimelineView::kHeaderHeight) { EXPECT_EQ(t.eventAt(r.center()), events[i]) << where << ", row " << i; }
        }
        EXPECT_GE(seen, 3) << where;
    };
    expectSeenRowsMeasured("after the step");
    // Scrolled to rows nobody has measured yet: the frame measures what it draws.
    t.verticalScrollBar()->setValue(t.maxOffset() / 5);
    t.viewport()->repaint();
    expectSeenRowsMeasured("scrolled away");
    const EvPtr nowTop = rowUnderHeader(t);
    ASSERT_NE(nowTop, nullptr);
    const int nowTopY = t.rowRect(nowTop).top();

    held.release();
    QTRY_VERIFY_WITH_TIMEOUT(t.settled(), 30000);
    EXPECT_EQ(t.rowRect(nowTop).top(), nowTopY) << "nothing jumps when the other rows settle";
    expectFullLayout(t, events, heights);
}

TEST_F(ChronoTimeline, AnOffsetSetByCodeIsKeptWhileTheRowsSettle) {
    const QList<EvPtr> events = manyEvents(600);
    ChronoTimelineView t(plainLooks());
    t.resize(600, 400);
    t.show();
    HeldMeasuring held;
    t.setEvents(events, true, true);
    EXPECT_FALSE(t.settled());
    t.setOffset(5000);
    ASSERT_EQ(t.offset(), 5000);
    held.release();
    QTRY_VERIFY_WITH_TIMEOUT(t.settled(), 30000);
    EXPECT_EQ(t.offset(), 5000) << "a restored offset lands where a full layout puts it";
    expectFullLayout(t, events, fullHeights(events, t.viewport()->width()));
}

TEST_F(ChronoTimeline, AStepRevealsItsRowMeasuredBeforeTheOthersSettle) {
    const QList<EvPtr> events = manyEvents(600);
    ChronoTimelineView t(plainLooks());
    t.resize(600, 400);
    t.show();
    HeldMeasuring held;
    t.setEvents(events, true, true);
    const QList<int> heights = fullHeights(events, t.viewport()->width());
    for (const int i : {300, 301, 599}) {
        t.setSelected(events[i]);
        t.reveal(events[i], false);
        const QRect r = t.rowRect(events[i]);
        EXPECT_EQ(r.height(), heights[i]) << i;
        EXPECT_GE(r.top(), 0) << i;
        EXPECT_LE(r.bottom(), t.viewport()->height()) << i;
        EXPECT_EQ(t.eventAt(r.center()), events[i]) << i;
    }
}

TEST_F(ChronoTimeline, AReloadOfTheSameTextsNeedsNoMeasuring) {
    ChronoTimelineView t(plainLooks());
    t.resize(600, 400);
    t.show();
    t.setEvents(manyEvents(600), true, true);
    QTRY_VERIFY_WITH_TIMEOUT(t.settled(), 30000);
    // New objects, perhaps at freed addresses, with the texts of the old ones; then other texts.
    const QList<EvPtr> again = manyEvents(600, "again");
    HeldMeasuring held;
    t.setEvents(again, true, true);
    EXPECT_TRUE(t.settled());
    QList<EvPtr> changed = again;
    for (int i = 0; i < 100; ++i) {
        nlohmann::ordered_json e = again[400 + i]->map();
        e["title"] = "다른 제목 " + std::to_string(i);
        changed[400 + i] = std::make_shared<const Ev>(std::move(e));
    }
    t.setEvents(changed, true, true);
    EXPECT_FALSE(t.settled()) << "new texts are measured";
    held.release();
    QTRY_VERIFY_WITH_TIMEOUT(t.settled(), 30000);
}

} // namespace
} // namespace zelvora::test
