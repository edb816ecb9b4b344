/*
 * Drives the mind map through its constructor, wheel events, taps and hovers, and reads the result
 * back from its state, child widgets and the shared topic. Maps are built from at most two small
 * events, and a destroyed map leaves its transform and facets behind in a cache that the next map
 * of the same events starts from. The fixture therefore empties that cache and the topic before
 * each test.
 */
#include "mm_fixture.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/mind_map/mind_map_year_pick.h"
#include "ui/research/mind_map/rs_mind_map.h"
#include "ui/research/mind_map/mind_plane.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class MmScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        rsMindCache().clear();
        rsMindTopic().setText(QString());
    }
};

TEST_F(MmScreen, AnEmptyMapSaysSoAndAnEraMapHasNoYearArrows) {
    RsMindMap empty(mmParams({}));
    empty.resize(1000, 700);
    empty.show();
    ASSERT_TRUE(empty.findChild<QLabel*>(QStringLiteral("mmNoEvents")));
    EXPECT_EQ(empty.findChild<QLabel*>(QStringLiteral("mmNoEvents"))->text(), QStringLiteral("No events in this year"));
    EXPECT_TRUE(empty.findChild<QToolButton*>(QStringLiteral("mmPrevYear")));
    RsMindMapParams p = mmParams({mmEvent(QStringLiteral("a"), QStringLiteral("t"))});
    // A label here is what removes the year arrows. The map is never shown, so the constructor
    // alone has settled which buttons exist.
    p.era = QStringLiteral("Era label (1844–1853)");
    RsMindMap era(p);
    EXPECT_FALSE(era.findChild<QToolButton*>(QStringLiteral("mmPrevYear")));
    EXPECT_FALSE(era.findChild<QToolButton*>(QStringLiteral("mmNextYear")));
}

TEST_F(MmScreen, TheWheelZoomsWithinItsBoundsWhateverItsDelta) {
    RsMindMap map(mmParams({mmEvent(QStringLiteral("a"), QStringLiteral("t"))}));
    map.resize(1000, 700);
    map.show();
    QWidget* vp = map.plane()->viewport();
    const QPointF at(vp->width() / 2.0, vp->height() / 2.0);
    // Each event counts as one step of 1.18 whatever its size, and a positive delta shrinks: from
    // 1 the scale goes to about 0.847 and then 0.718.
    for (int dy : {10000, 120}) {
        QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &e);
    }
    EXPECT_NEAR(map.state()._scale(), 1 / (1.18 * 1.18), 1e-9);
    // Unbounded, these thirty steps would bring the scale from 0.718 to about 103, so the value
    // below can only be the upper bound.
    for (int i = 0; i < 30; ++i) {
        QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, -10000), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &e);
    }
    EXPECT_NEAR(map.state()._scale(), kMindScaleHi, 1e-9);
    EXPECT_NEAR(map.plane()->scale(), kMindScaleHi, 1e-9);
}

TEST_F(MmScreen, TappingACategoryOpensItsEventsAndWritesTheTopicAfterTheFrame) {
    RsMindMap map(mmParams({mmEvent(QStringLiteral("a"), QStringLiteral("t")), mmEvent(QStringLiteral("b"), QStringLiteral("t"))}));
    map.resize(1000, 700);
    map.show();
    QTRY_COMPARE_WITH_TIMEOUT(rsMindTopic().text(), QString(), 15000);
    map._tap(QStringLiteral("c:t"));
    EXPECT_TRUE(map.node(QStringLiteral("e:a")));
    EXPECT_EQ(map.topicLine(), QStringLiteral("▶ t   Open: t (events)"));
    // Read before any event runs: topicLine() already has the new text while the shared topic
    // still holds the old. A processEvents() above this line would spoil the check.
    EXPECT_EQ(rsMindTopic().text(), QString()) << "never during the build";
    QTRY_COMPARE_WITH_TIMEOUT(rsMindTopic().text(), QStringLiteral("▶ t   Open: t (events)"), 15000);
    // Hovering shows the bar; the map keeps its layout when it goes.
    map._hoverSet(QStringLiteral("e:a"), true);
    ASSERT_TRUE(map.node(QStringLiteral("e:a"))->hoverBar());
    EXPECT_TRUE(map.node(QStringLiteral("e:a"))->hoverBar()->isVisibleTo(map.node(QStringLiteral("e:a"))->widget()));
}

TEST_F(MmScreen, AMapComingBackShowsItsStoredTransformAndFacets) {
    const RsEventList evs{mmEvent(QStringLiteral("a"), QStringLiteral("t"))};
    QTransform stored;
    {
        RsMindMap map(mmParams(evs));
        map.resize(1000, 700);
        map.show();
        map._tap(QStringLiteral("c:t"));
        map.zoomAt(QPointF(100, 100), 1.18);
        stored = map.state()._tc;
    }
    RsMindMap again(mmParams(evs));
    // Compared exactly, since the transform is taken over as stored, not worked out again.
    EXPECT_EQ(again.state()._tc, stored);
    EXPECT_EQ(again.state()._facets, QStringList{QStringLiteral("t|e")});
}

} // namespace
} // namespace zelvora::test
