#include "hl_window_fixture.h"

#include "services/research/board/research_periods.h"
#include "services/research/board/research_store.h"
#include "services/research/board/research_tracks.h"
#include "support/qtry.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/views/rs_hscroll_view.h"
#include "ui/research/board/views/rs_year_line_view.h"
#include "ui/research/board/views/rs_zoom.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>

namespace zelvora::test {
namespace {

std::shared_ptr<ResearchEvent> hlEvent(const QString& id, const QString& year, const QString& track) {
    auto e = std::make_shared<ResearchEvent>(id, QString(), track);
    e->title = QStringLiteral("Event ") + id;
    e->year = year;
    return e;
}

// A user column: never a faith track, always a column of its own.
QString hlPlainTrack() {
    return QStringLiteral("My own column");
}

QString hlFaithTrack() {
    for (const QString& t : kRsTracks())
        if (rsIsFaithTrack(t)) return t;
    return {};
}

// One event a year from 1800 on.
RsEventList hlYears(int count, const QString& track = hlPlainTrack()) {
    RsEventList events;
    for (int i = 0; i < count; ++i) events << hlEvent(QString::number(i), QString::number(1800 + i), track);
    return events;
}

class HlView : public HlWindowTest {
  protected:
    void TearDown() override {
        RsModKeyPhysics::setModifierSource({});
        HlWindowTest::TearDown();
    }
    RsYearLineView* show(RsEventList events, int width = 1200) {
        window->resize(width, 700);
        view = new RsYearLineView(nullptr, std::make_shared<const RsEventList>(std::move(events)),
                                  std::make_shared<const RsStoryList>(), window.get());
        view->setGeometry(window->rect());
        view->show();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        return view;
    }
    QString pct() const { return view->zoomBar()->findChild<QLabel*>(QStringLiteral("rsHlZoomPct"))->text(); }
    void press(const char* name) {
        auto* b = view->zoomBar()->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }
    void wheel(int dy, Qt::KeyboardModifiers mods) {
        QWidget* vp = view->zoomBox()->viewport();
        const QPointF at(100, 100);
        QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &e);
    }

    RsYearLineView* view = nullptr;
};

TEST(HlZoomFigures, PercentHasOneDecimalBelowTenPercent) {
    EXPECT_EQ(rsHlPercent(0.05), "5.0%");
    EXPECT_EQ(rsHlPercent(0.5), "50%");
    EXPECT_EQ(rsHlPercent(kHlMinZoom), "0.4%");
    EXPECT_EQ(rsHlPercent(0.1), "10%");
    EXPECT_EQ(rsHlPercent(3), "300%");
}

TEST(HlZoomFigures, FitZoomNeverExceedsOneNorFallsBelowTheSmallest) {
    EXPECT_DOUBLE_EQ(rsHlFitZoom(10 * 300, 1200), 0.4);
    EXPECT_DOUBLE_EQ(rsHlFitZoom(2 * 300, 1200), 1);
    EXPECT_DOUBLE_EQ(rsHlFitZoom(1e6 * 300, 1200), kHlMinZoom);
    // Nothing to fit or no room: left at 100 %.
    EXPECT_DOUBLE_EQ(rsHlFitZoom(0, 1200), 1);
    EXPECT_DOUBLE_EQ(rsHlFitZoom(3000, 0), 1);
}

TEST(HlZoomFigures, ZoomIsClampedAtBothEnds) {
    EXPECT_DOUBLE_EQ(rsHlClampZoom(1e9), kHlMaxZoom);
    EXPECT_DOUBLE_EQ(rsHlClampZoom(-5), kHlMinZoom);
    EXPECT_DOUBLE_EQ(rsHlClampZoom(0), kHlMinZoom);
    EXPECT_DOUBLE_EQ(rsHlClampZoom(std::numeric_limits<double>::infinity()), kHlMaxZoom);
    EXPECT_DOUBLE_EQ(rsHlClampZoom(std::nan("")), 1);
}

TEST(HlZoomFigures, WindowHoldsThreeColumnsBeforeAndFourAfterTheVisibleOnes) {
    // At 100 % in 1,200 px, left edge in column 10: columns 7 up to 10 + 4 + 4.
    EXPECT_EQ(rsHlWindow(3000, 1, 1200, 100), std::make_pair(7, 18));
    EXPECT_EQ(rsHlWindow(0, 1, 1200, 100), std::make_pair(0, 8));
    EXPECT_EQ(rsHlWindow(29900, 1, 1200, 100), std::make_pair(96, 100));
    // At 10 % a column is 30 px: 40 visible.
    EXPECT_EQ(rsHlWindow(0, 0.1, 1200, 1000), std::make_pair(0, 44));
}

TEST(HlZoomFigures, EraStartsSkipLabelsWithoutAYear) {
    const qint64 a = kRsEraTable[2].start;
    const qint64 b = kRsEraTable[3].start;
    const QString none = QStringLiteral("?");
    const QStringList labels = {none, QString::number(a), QString::number(a + 1), none, QString::number(b),
                                QString::number(b) + QStringLiteral(".5"), none};
    const std::vector<bool> starts = rsHlEraStarts(labels);
    EXPECT_EQ(starts, (std::vector<bool>{false, true, false, false, true, false, false}));
    // The first numbered label starts an era even mid-era.
    EXPECT_EQ(rsHlEraStarts({none, QString::number(a + 1)}), (std::vector<bool>{false, true}));
}

TEST_F(HlView, ZoomStepsInAndOutOfTheBar) {
    show(hlYears(20));
    EXPECT_EQ(pct(), "100%");
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
        press("rsHlZoomIn");
        seen << pct();
    }
    EXPECT_EQ(seen, (QStringList{"140%", "196%", "274%", "300%"}));
    press("rsHl100");
    seen.clear();
    for (int i = 0; i < 3; ++i) {
        press("rsHlZoomOut");
        seen << pct();
    }
    EXPECT_EQ(seen, (QStringList{"71%", "51%", "36%"}));
    // Pushed far past the small end it stays at the smallest zoom.
    for (int i = 0; i < 40; ++i) press("rsHlZoomOut");
    EXPECT_DOUBLE_EQ(view->zoom(), kHlMinZoom);
    EXPECT_EQ(pct(), "0.4%");
    EXPECT_DOUBLE_EQ(view->zoomBox()->zoom(), kHlMinZoom);
}

TEST_F(HlView, AllFitsTheLineButNeverAboveOneHundredPercent) {
    struct Case {
        int labels;
        QString shown;
    };
    for (const Case& c : {Case{10, "40%"}, Case{2, "100%"}}) {
        show(hlYears(c.labels));
        // "All" works on the scroller's viewport.
        view->setGeometry(0, 0, 1200, 700);
        QTRY_COMPARE_WITH_TIMEOUT(int(view->viewportWidth()), 1200, 15000);
        press("rsHlAll");
        EXPECT_EQ(pct(), c.shown) << c.labels;
        delete view;
    }
}

TEST_F(HlView, ZoomKeepsThePointAtTheCentre) {
    show(hlYears(60));
    RsHScrollCtl* ctl = view->hlCtl();
    ASSERT_TRUE(ctl->single());
    ctl->jumpTo(6000);
    QTRY_COMPARE_WITH_TIMEOUT(ctl->offset(), 6000, 15000);
    const double vw = view->viewportWidth();
    const double unitAtCentre = (6000 + vw / 2) / 1.0;
    press("rsHlZoomIn");
    const double expected = unitAtCentre * 1.4 - vw / 2;
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(ctl->offset() - expected) <= 1, 15000);
    EXPECT_NEAR((ctl->offset() + vw / 2) / view->zoom(), unitAtCentre, 1);
    // The window follows the new place.
    const auto win = view->window();
    const int first = int(ctl->offset() / (300 * view->zoom()));
    EXPECT_EQ(win.first, std::max(0, first - 3));
    ASSERT_NE(view->column(first), nullptr);
    EXPECT_EQ(view->column(0), nullptr);

    // At the left end the centre cannot be kept: the line stops at 0.
    ctl->jumpTo(0);
    QTRY_COMPARE_WITH_TIMEOUT(ctl->offset(), 0, 15000);
    press("rsHlZoomOut");
    QCoreApplication::processEvents();
    QTRY_COMPARE_WITH_TIMEOUT(ctl->offset(), 0, 15000);
}

TEST_F(HlView, AxisDragOfOneHundredUnitsAtHalfZoomMovesFiftyPixels) {
    show(hlYears(60));
    view->_setHlZoom(0.5);
    RsHScrollCtl* ctl = view->hlCtl();
    ctl->jumpTo(1000);
    QTRY_COMPARE_WITH_TIMEOUT(ctl->offset(), 1000, 15000);
    QWidget* axis = view->axis();
    const QPointF from(2400, 10);
    QMouseEvent down(QEvent::MouseButtonPress, from, axis->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(axis, &down);
    const QPointF to(2500, 10);
    QMouseEvent move(QEvent::MouseMove, to, axis->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(axis, &move);
    EXPECT_EQ(ctl->offset(), 950);
    // Dragged back past the start the line stops at its end.
    const QPointF far(9000, 10);
    QMouseEvent away(QEvent::MouseMove, far, axis->mapToGlobal(far), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(axis, &away);
    EXPECT_EQ(ctl->offset(), 0);
}

TEST_F(HlView, MetaWheelZoomsOneStepAControlWheelNever) {
    show(hlYears(30));
    struct Case {
        int dy;
        Qt::KeyboardModifiers mods;
        double factor;
    };
    const Case cases[] = {
        {-120, Qt::MetaModifier, 1 / 1.15},    // down: out
        {120, Qt::MetaModifier, 1.15},         // up: in
        {-120000, Qt::MetaModifier, 1 / 1.15}, // a huge turn is one step
        {0, Qt::MetaModifier, 1},              // no turn, no zoom
        {120, Qt::ControlModifier, 1},
        {120, Qt::NoModifier, 1},
    };
    for (const Case& c : cases) {
        view->_setHlZoom(1);
        wheel(c.dy, c.mods);
        EXPECT_NEAR(view->zoom(), c.factor, 1e-9) << c.dy << " " << int(c.mods);
    }
    // Meta held on the keyboard though the event carries none.
    RsModKeyPhysics::setModifierSource([] { return Qt::KeyboardModifiers(Qt::MetaModifier); });
    view->_setHlZoom(1);
    wheel(120, Qt::NoModifier);
    EXPECT_NEAR(view->zoom(), 1.15, 1e-9);
    // Pushed past the top: held at 300 %.
    for (int i = 0; i < 50; ++i) wheel(120, Qt::MetaModifier);
    EXPECT_DOUBLE_EQ(view->zoom(), kHlMaxZoom);
}

TEST_F(HlView, ColumnsShowOneSectionPerRowWithCardsAndEraTagsOnEraStarts) {
    const QString faith = hlFaithTrack();
    ASSERT_FALSE(faith.isEmpty());
    const qint64 a = kRsEraTable[2].start;
    RsEventList events = {hlEvent("f", QString::number(a), faith), hlEvent("p", QString::number(a + 1), hlPlainTrack()),
                          hlEvent("q", QString::number(a + 1), faith)};
    show(events);
    ASSERT_EQ(view->labels().size(), 2);
    QWidget* first = view->column(0);
    QWidget* second = view->column(1);
    ASSERT_TRUE(first && second);
    const auto rowsOf = [](QWidget* col) {
        QStringList rows;
        for (QLabel* l : col->findChildren<QLabel*>(QStringLiteral("rsHlSection"))) rows << l->property("row").toString();
        return rows;
    };
    EXPECT_EQ(rowsOf(first), QStringList{QStringLiteral(u"타비르 역사")});
    EXPECT_EQ(rowsOf(second), (QStringList{QStringLiteral(u"타비르 역사"), hlPlainTrack()}));
    // Only the first label starts an era here.
    QStringList tagged;
    for (QWidget* t : view->axis()->findChildren<QWidget*>(QStringLiteral("rsHlEraTag"))) tagged << t->property("label").toString();
    EXPECT_EQ(tagged, QStringList{QString::number(a)});
}

// The axis's era tags follow its window: a tag still in it after a move is the same widget, one
// that left goes and one that came is made; new lists with another label at a column get that
// label's tag.
TEST_F(HlView, EraTagsFollowTheWindowKeepingTheOnesStillInIt) {
    // Ten labels of each of three eras: one starts at every tenth column.
    const auto eraEvents = [](int firstEra) {
        RsEventList events;
        for (int era = firstEra; era < firstEra + 3; ++era)
            for (int i = 0; i < 10; ++i)
                events << hlEvent(QStringLiteral("e%1_%2").arg(era).arg(i), QString::number(kRsEraTable[size_t(era)].start + i),
                                  hlPlainTrack());
        return events;
    };
    show(eraEvents(2));
    ASSERT_EQ(view->labels().size(), 30);
    const auto tags = [this] {
        QMap<int, QPointer<QWidget>> out;
        for (QWidget* t : view->axis()->findChildren<QWidget*>(QStringLiteral("rsHlEraTag")))
            out.insert(int(view->labels().indexOf(t->property("label").toString())), t);
        return out;
    };
    const auto scrollTo = [this](int first) {
        view->hlCtl()->jumpTo(first * kHlColW);
        QCoreApplication::processEvents();
        return view->window();
    };
    auto win = scrollTo(10);
    ASSERT_TRUE(win.first <= 10 && win.second > 10 && win.second <= 20) << win.first << " " << win.second;
    const auto before = tags();
    ASSERT_EQ(before.keys(), QList<int>{10});
    win = scrollTo(11);
    ASSERT_TRUE(win.first <= 10 && win.second > 10) << win.first << " " << win.second;
    EXPECT_EQ(tags().keys(), QList<int>{10});
    EXPECT_EQ(tags().value(10), before.value(10));
    win = scrollTo(19);
    ASSERT_TRUE(win.first > 10 && win.first <= 20 && win.second > 20) << win.first << " " << win.second;
    EXPECT_TRUE(before.value(10).isNull());
    EXPECT_EQ(tags().keys(), QList<int>{20});
    // Other lists: the same columns hold other labels, each with its own tag.
    const QPointer<QWidget> old = tags().value(20);
    view->setLists(std::make_shared<const RsEventList>(eraEvents(3)), std::make_shared<const RsStoryList>());
    QCoreApplication::processEvents();
    scrollTo(19);
    const auto now = tags();
    ASSERT_EQ(now.keys(), QList<int>{20});
    EXPECT_EQ(now.value(20)->property("label").toString(), view->labels()[20]);
    EXPECT_EQ(view->labels()[20], QString::number(kRsEraTable[5].start));
    EXPECT_TRUE(old.isNull());
}

TEST_F(HlView, NoCardsShowsTheHint) {
    show({});
    auto* hint = view->findChild<QLabel*>(QStringLiteral("rsHlEmpty"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), l10n().tr(QStringLiteral("rsTimelineHint")));
    EXPECT_FALSE(view->zoomBar()->isVisible());
    // The bar's buttons do nothing harmful without a line.
    view->_setHlZoom(2);
    EXPECT_DOUBLE_EQ(view->zoom(), 2);
}

TEST(HlAnchorMover, ANewerViewKeepsItsEntryWhenTheOlderGoesAfterIt) {
    QWidget page;
    TavirResearchPageState state(&page);
    int moved = 0;
    auto older = std::make_unique<QObject>();
    auto newer = std::make_unique<QObject>();
    rsHoldAnchorMover(&state, QStringLiteral("hline"), older.get(), [&moved] { moved += 1; });
    rsHoldAnchorMover(&state, QStringLiteral("hline"), newer.get(), [&moved] { moved += 10; });
    older.reset();
    ASSERT_TRUE(state._anchorMovers.contains(QStringLiteral("hline")));
    state._anchorMovers.value(QStringLiteral("hline"))();
    EXPECT_EQ(moved, 10);
    newer.reset();
    EXPECT_FALSE(state._anchorMovers.contains(QStringLiteral("hline")));
}

TEST_F(HlView, ShotsAtTwoZooms) {
    RsEventList events = hlYears(40);
    events << hlEvent("x", "1805", hlFaithTrack());
    show(events, 1200);
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots");
    QDir().mkpath(dir);
    ASSERT_TRUE(window->grab().save(dir + QStringLiteral("/hl_year_line_100.png")));
    press("rsHlZoomOut");
    press("rsHlZoomOut");
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->grab().save(dir + QStringLiteral("/hl_year_line_51.png")));
}

} // namespace
} // namespace zelvora::test
