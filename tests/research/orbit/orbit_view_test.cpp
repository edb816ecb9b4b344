/*
 * Tests the orbit view as a widget, with its canvas, filter panel and legends, mostly on one board
 * of events around 1817. Clicks or direct changes go into the view, its state or the shared panel
 * geometry; a rebuild then carries them to the rings, nodes and widgets, which the tests read
 * back. Revealed eras and panel geometry live outside the view, so a second view made in the same
 * test picks them up and serves as the reference for one that was updated in place. Where a change
 * may land through the event loop, the test waits for it or sends the posted events itself.
 */
#include "orbit_fixture.h"

#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QVariantAnimation>

namespace zelvora::test {
namespace {

using OrbitView = OrbitTest;

// Eighteen events dealt in turn to four tracks. Eight are of 1817 or earlier (1817 twice, 1812,
// 1790, 1750, 1600, 900 and -500) and ten are later; the node counts in the tests rest on this
// split. The index in each id and title keeps the two events of 1817 apart.
RsEventList orbViewBoard() {
    RsEventList evs;
    const char* tracks[] = {"오케브 생애", "솔바르 생애", "메로넬 생애", "Research notes"};
    const char* years[] = {"1817", "1819", "1830", "1844", "1850", "1863", "1892", "1921", "1953", "2021",
                           "1790", "1750", "1600", "900", "-500", "1817", "1840", "1812"};
    int i = 0;
    for (const char* y : years) {
        const QByteArray id = "ev" + QByteArray::number(i);
        const QByteArray title = QByteArray("Event ") + y + " #" + QByteArray::number(i);
        evs.push_back(orbEv(id.constData(), tracks[i % 4], y, title.constData()));
        ++i;
    }
    return evs;
}

// Draws the widget into an image and stores it in the screenshot folder as orbit_<name>.png, so a
// later shot of the same name replaces the earlier one.
QImage orbShot(QWidget& w, const char* name) {
    QImage img = w.grab().toImage();
    QDir().mkpath(screenshotFolder());
    img.save(QDir(screenshotFolder()).filePath(QStringLiteral("orbit_%1.png").arg(QString::fromLatin1(name))));
    return img;
}

TEST_F(OrbitView, ShowsTheBoardsRingsLegendsAndPanel) {
    for (const char* lang : {"ko", "en"}) {
        ui(lang);
        // The revealed eras outlast a view, so the second language would start with what the first
        // left. Both sides are then revealed up front, because the test flips from before to
        // after.
        rsOrbitRevG().clear();
        reveal(1817, false, {0, 1, 2});
        reveal(1817, true, {0, 1, 2});
        RsOrbitView view(orbParams(orbViewBoard()));
        view.resize(1100, 760);
        view.show();
        // The rotation is off so that the shots show a still orbit.
        view.state()._setSpin(false);
        view.build();
        _RsOrbitViewState& s = view.state();
        ASSERT_EQ(s.rings.size(), 3);
        ASSERT_TRUE(view.filterPanel()->isVisible());
        ASSERT_TRUE(view.trackLegend());
        // Before: 1817 twice, 1812, 1790, 1750, 1600 and 900 in the shown bands.
        EXPECT_EQ(s.nodes.size(), 7);
        // Wrapping "ko" in a QByteArray makes this compare the text; two const char pointers would
        // be compared by address.
        EXPECT_EQ(view.summaryLine1(), QString::fromUtf8(lang == QByteArray("ko") ? "사건 7 · 1817년 2" : "Events 7 · 1817 2"));
        orbShot(view, (QByteArray(lang) + "_before").constData());
        s.flipSide();
        // Lets the flip's rebuild run before the opening is moved on by hand, so the shot shows
        // the rings of the new side opened.
        QCoreApplication::processEvents();
        s.expClock()->stop();
        s.expClock()->setCurrentTime(1600);
        EXPECT_TRUE(s.after);
        // The two events of 1817 count on this side as well, so six of the ten later ones fall in
        // the three revealed bands.
        EXPECT_EQ(s.nodes.size(), 8);
        EXPECT_EQ(s.pivotCount(), 2);
        orbShot(view, (QByteArray(lang) + "_after").constData());
    }
}

// What keeps drawing: animations still running and short repeating timers, in the view and its state.
QStringList orbRunning(RsOrbitView& view) {
    QStringList out;
    // findChildren goes down the whole tree, so animations and timers of nested widgets are found
    // too.
    QList<QAbstractAnimation*> anims = view.findChildren<QAbstractAnimation*>();
    anims += view.state().findChildren<QAbstractAnimation*>();
    for (QAbstractAnimation* a : anims)
        if (a->state() == QAbstractAnimation::Running) out << QStringLiteral("animation ") + a->metaObject()->className();
    QList<QTimer*> timers = view.findChildren<QTimer*>();
    timers += view.state().findChildren<QTimer*>();
    // A repeating timer would wake the view for as long as it lives, whatever its interval, while
    // a single-shot one ends by itself.
    for (QTimer* t : timers)
        if (t->isActive() && !t->isSingleShot()) out << QStringLiteral("timer %1 ms").arg(t->interval());
    return out;
}

// An orbit with nothing on it draws nothing more once shown: no clock turns an empty view, and the
// rotation starts with the first event and ends with the last.
TEST_F(OrbitView, AnEmptyOrbitKeepsNoClockRunning) {
    RsOrbitView view(orbParams({}));
    view.resize(1100, 760);
    view.show();
    // Showing a window goes on in the event loop. Waiting until it is exposed keeps that start-up
    // work out of the check for things still running.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.build();
    QCoreApplication::processEvents();
    // With the spin on, a still clock can only be due to the missing events, not to the switch.
    ASSERT_TRUE(view.state().spin) << "the rotation is on, as it starts";
    EXPECT_EQ(orbRunning(view), QStringList()) << "empty";

    // The event list is replaced as a whole, not appended to, and build() is what has to notice it
    // and start the clock.
    view.state().params.events = std::make_shared<RsEventList>(RsEventList{orbEv("a", "Track", "1817")});
    view.build();
    QCoreApplication::processEvents();
    ASSERT_NE(view.state().rotClock(), nullptr);
    EXPECT_EQ(view.state().rotClock()->state(), QAbstractAnimation::Running) << "an event turns";

    view.state().params.events = std::make_shared<RsEventList>();
    view.build();
    QCoreApplication::processEvents();
    EXPECT_EQ(orbRunning(view), QStringList()) << "emptied again";
}

TEST_F(OrbitView, AResizeRebuildsWithoutARelayout) {
    reveal(1817, false, {0, 1});
    RsOrbitView view(orbParams(orbViewBoard()));
    view.resize(900, 700);
    view.show();
    // Taken after show(), so a layout made for the first display is not counted against the
    // resizes. The size then goes to 600 by 500 and back, and neither change may add to the count.
    const int runs = view.state().relayouts();
    view.resize(600, 500);
    view.resize(900, 700);
    view.build();
    EXPECT_EQ(view.state().relayouts(), runs);
}

TEST_F(OrbitView, GuideRingsOnlyAndTheCoreTapSwitchesTheSide) {
    ui("en");
    RsOrbitView view(orbParams(orbViewBoard()));
    view.resize(900, 700);
    view.show();
    view.state()._setSpin(false);
    // No era was revealed in this test, so the state has no rings to show events on.
    EXPECT_TRUE(view.state().rings.isEmpty());
    // The panel still lists every band with its count.
    EXPECT_EQ(view.state().bandLabels.size(), 6);
    orbShot(view, "guides_only");
    // The middle of a 900 by 700 view is (450, 350), where the core stands.
    QTest::mouseClick(view.canvas(), Qt::LeftButton, {}, QPoint(450, 350));
    QTRY_VERIFY_WITH_TIMEOUT(view.state().after, 15000);
    // Sixty pixels to the right is off the core. The side is already after, so a tap wrongly taken
    // for the core would flip it back to before; processing events gives such a flip the chance to
    // show.
    QTest::mouseClick(view.canvas(), Qt::LeftButton, {}, QPoint(450 + 60, 350));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.state().after);
}

TEST_F(OrbitView, ThePanelsButtonsChangeTheOrbit) {
    ui("en");
    RsOrbitView view(orbParams(orbViewBoard()));
    view.resize(1100, 760);
    view.show();
    _RsOrbitViewState& s = view.state();
    auto* all = view.filterPanel()->findChild<QToolButton*>(QStringLiteral("orbEraAll"));
    ASSERT_TRUE(all);
    all->click();
    QTRY_COMPARE_WITH_TIMEOUT(s.rings.size(), 6, 15000);
    // With all six bands open the event of -500 joins the seven that three bands show.
    EXPECT_EQ(s.nodes.size(), 8);
    orbShot(view, "panel_open");
    auto* clear = view.filterPanel()->findChild<QToolButton*>(QStringLiteral("orbEraClear"));
    ASSERT_TRUE(clear);
    clear->click();
    QTRY_VERIFY_WITH_TIMEOUT(s.rings.isEmpty(), 15000);
    auto* side = view.filterPanel()->findChild<QToolButton*>(QStringLiteral("orbEraSide"));
    ASSERT_TRUE(side);
    side->click();
    QTRY_VERIFY_WITH_TIMEOUT(s.after, 15000);
    // The side button has to go the same way as a core tap and start the opening, not just change
    // the flag.
    EXPECT_EQ(s.expClock()->state(), QAbstractAnimation::Running);
    // A tap on a row reveals its era.
    QWidget* row = view.filterPanel()->findChild<QWidget*>(QStringLiteral("orbEraRow0"));
    ASSERT_TRUE(row);
    // The row was looked up after the side switch because that switch makes the rows again; a
    // pointer taken earlier would no longer be valid. Nothing is revealed on this side yet, so one
    // tap gives exactly one ring.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    QTRY_COMPARE_WITH_TIMEOUT(s.rings.size(), 1, 15000);
    EXPECT_TRUE(s.revealed->contains(0));
}

TEST_F(OrbitView, AnEraTapKeepsThePanelAndLegendsAndShowsWhatATapChanged) {
    ui("en");
    reveal(1817, false, {1});
    RsOrbitView view(orbParams(orbViewBoard()));
    view.resize(1100, 760);
    view.show();
    view.state()._setSpin(false);
    _RsOrbitViewState& s = view.state();
    // A QPointer turns null when its widget is deleted. That tells a widget that was kept from one
    // that was replaced, which a plain pointer could not do.
    const QPointer<QWidget> row = view.filterPanel()->findChild<QWidget*>(QStringLiteral("orbEraRow0"));
    const QPointer<QWidget> legend = view.trackLegend(), summary = view.summaryLegend();
    ASSERT_TRUE(row && legend && summary);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    QTRY_COMPARE_WITH_TIMEOUT(s.rings.size(), 2, 15000);
    QCoreApplication::processEvents();
    // Kept, not made again.
    EXPECT_EQ(view.filterPanel()->findChild<QWidget*>(QStringLiteral("orbEraRow0")), row.data());
    EXPECT_EQ(view.trackLegend(), legend.data());
    EXPECT_EQ(view.summaryLegend(), summary.data());
    ASSERT_TRUE(row->findChild<QCheckBox*>());
    EXPECT_TRUE(row->findChild<QCheckBox*>()->isChecked());
    int shown = 0;
    // The counts of the tracks must add up to the nodes shown, so a kept legend with old numbers
    // fails here.
    for (const QLabel* count : legend->findChildren<QLabel*>(QStringLiteral("orbTrackCount"))) shown += count->text().toInt();
    EXPECT_EQ(shown, s.nodes.size());
    EXPECT_EQ(summary->findChild<QLabel*>(QStringLiteral("orbSummaryLine1"))->text(), view.summaryLine1());
    // What the kept widgets show is what a view built afresh for the same eras shows.
    RsOrbitView fresh(orbParams(orbViewBoard()));
    fresh.resize(1100, 760);
    fresh.show();
    // This view had no tap of its own: it reads the two revealed eras from the shared store. Size
    // and language match too, so its grabs can be compared pixel for pixel with the kept widgets.
    fresh.state()._setSpin(false);
    ASSERT_EQ(fresh.state().rings.size(), 2);
    EXPECT_EQ(view.filterPanel()->grab().toImage(), fresh.filterPanel()->grab().toImage());
    EXPECT_EQ(legend->grab().toImage(), fresh.trackLegend()->grab().toImage());
    EXPECT_EQ(summary->grab().toImage(), fresh.summaryLegend()->grab().toImage());
    // The other side lists other eras: the panel and legends are made again.
    s.flipSide();
    // Replaced widgets may be deleted only when control returns to the event loop, so the test
    // waits for the row to go.
    QTRY_VERIFY_WITH_TIMEOUT(row.isNull(), 15000);
    EXPECT_TRUE(summary.isNull());
}

TEST_F(OrbitView, ThePanelHoldsItsLastRowWhole) {
    // Long era names wrap at the rows' width; a panel under its height cap shows every row whole.
    for (const char* lang : {"en", "ko"}) {
        ui(lang);
        for (const int w : {1100, 380}) {
            RsOrbitView view(orbParams(orbViewBoard()));
            view.resize(w, 760);
            view.show();
            auto* scroll = view.filterPanel()->findChild<QScrollArea*>(QStringLiteral("orbEraScroll"));
            ASSERT_TRUE(scroll);
            // Band 0 stands at the bottom of the list, so its row is the last one.
            const QWidget* last = view.filterPanel()->findChild<QWidget*>(QStringLiteral("orbEraRow0"));
            ASSERT_TRUE(last);
            EXPECT_LE(last->geometry().bottom(), scroll->viewport()->height()) << lang << " " << w;
            // The content may not be taller than the viewport, which means there is nothing to
            // scroll at this size.
            EXPECT_LE(scroll->widget()->height(), scroll->viewport()->height()) << lang << " " << w;
        }
    }
}

TEST_F(OrbitView, DraggingThePanelKeepsItsRowsAndTakesTheHeightBelowItsNewCorner) {
    ui("en");
    RsOrbitView view(orbParams(orbViewBoard()));
    view.resize(1100, 520);
    view.show();
    auto* panel = view.filterPanel();
    QPointer<QWidget> row = panel->findChild<QWidget*>(QStringLiteral("orbEraRow0"));
    ASSERT_TRUE(row);
    const int before = panel->height();
    // Down far enough that the room below the corner caps the panel, as a pointer drag does.
    _OrbFiltUi ui{view.state()};
    for (int i = 0; i < 10; ++i) {
        // Ten moves of 30 pixels take the panel 300 down in a view 520 high. _filtDrag changes the
        // stored geometry and _filtFloatPanel then fits the existing panel to it, without a
        // rebuild.
        ui._filtDrag({0, 30}, view.size());
        panel->_filtFloatPanel(view.size());
    }
    // Rows let go with deleteLater would stay alive until the loop runs. Sending the deferred
    // deletes now makes the check of the QPointer mean something.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(row.isNull()) << "the drag made the rows again";
    EXPECT_LT(panel->height(), before);
    // The height a panel made afresh at the same corner takes.
    RsOrbitView fresh(orbParams(orbViewBoard()));
    fresh.resize(1100, 520);
    fresh.show();
    // The fresh panel takes its corner from the shared geometry that the drag changed, so equal
    // size and place show that the fitted panel ended where a new one begins.
    EXPECT_EQ(fresh.filterPanel()->size(), panel->size());
    EXPECT_EQ(fresh.filterPanel()->pos(), panel->pos());
}

TEST_F(OrbitView, ResizingThePanelKeepsItsRowsAndShowsWhatAPanelMadeAtThatSizeShows) {
    // Narrower until long names wrap and wider again, then a chosen height: each in both languages.
    for (const char* lang : {"en", "ko"}) {
        ui(lang);
        // The panel's geometry is shared, so without this the second language would start from the
        // size the first one ended with.
        orbFilt() = OrbFiltGeometry{};
        RsOrbitView view(orbParams(orbViewBoard()));
        view.resize(1100, 760);
        view.show();
        auto* panel = view.filterPanel();
        _OrbFiltUi f{view.state()};
        auto step = [&](QPointF d) {
            f._filtResize(d, view.size());
            panel->_filtFloatPanel(view.size());
            // What the step posted (the rows' scroll bar, the body it let go), as the frame's turn of
            // the loop does.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // The default width puts the buttons on a second row; past 420 they share the first.
        const QList<QPointF> narrow = {{-40, 0}, {90, 0}, {25, 0}, {0, -100}, {-30, 50}};
        const QList<QPointF> wide = {{200, 0}, {150, 0}, {-100, 0}, {0, 90}, {-60, -40}};
        // From a default width of 300 the narrow steps lead to 260, 350, 375, 375 and 345, all
        // under 420, so the buttons stay on their second row and the rows must survive. The wide
        // steps do the same on the other side of 420.
        for (const QList<QPointF>& steps : {narrow, wide}) {
            // This lead-in comes before the row is looked up, so rows it might make again do not
            // count as a failure.
            if (steps == wide) step({160, 0});
            QPointer<QWidget> row = panel->findChild<QWidget*>(QStringLiteral("orbEraRow0"));
            ASSERT_TRUE(row);
            for (const QPointF d : steps) {
                step(d);
                ASSERT_FALSE(row.isNull()) << "the resize made the rows again " << lang;
                RsOrbitView fresh(orbParams(orbViewBoard()));
                fresh.resize(1100, 760);
                fresh.show();
                // The fresh view gets the same turn of posted events as a step does; otherwise the
                // two grabs could differ just by a layout still pending.
                QCoreApplication::sendPostedEvents();
                const QString at = QStringLiteral("%1 %2x%3").arg(lang).arg(panel->width()).arg(panel->height());
                EXPECT_EQ(fresh.filterPanel()->size(), panel->size()) << at.toStdString();
                EXPECT_EQ(fresh.filterPanel()->grab().toImage(), panel->grab().toImage()) << at.toStdString();
            }
            EXPECT_TRUE(orbFilt().h) << "the last steps chose a height";
            // Across 420 the buttons move between the rows: that panel is made again.
            step({steps == narrow ? 400.0 : -2000.0, 0});
            // Adding 400 takes a panel near 345 past 420. Taking away 2000 is more than the whole
            // view is wide, so the panel falls to its least width, below 420.
            EXPECT_TRUE(row.isNull()) << lang;
        }
    }
}

TEST_F(OrbitView, ANarrowPanelPutsItsButtonsOnASecondRowAndMinimisesToAPill) {
    ui("ko");
    reveal(1817, false, {0, 1, 2});
    RsOrbitView view(orbParams(orbViewBoard()));
    view.resize(1000, 700);
    view.show();
    auto* panel = view.filterPanel();
    // Buttons and title may sit in different parents, so their places are compared after mapping
    // both to the panel.
    auto* side = panel->findChild<QToolButton*>(QStringLiteral("orbEraSide"));
    auto* title = panel->findChild<QLabel*>(QStringLiteral("orbFiltTitle"));
    ASSERT_TRUE(side && title);
    // 300 wide: narrow.
    EXPECT_GT(side->mapTo(panel, QPoint()).y(), title->mapTo(panel, QPoint()).y() + 20);
    orbShot(view, "panel_narrow");
    orbFilt().w = 560;
    view.build();
    // At 560 the buttons belong on the title's row and the panel's content is made again, so the
    // earlier pointers are replaced before use.
    side = panel->findChild<QToolButton*>(QStringLiteral("orbEraSide"));
    title = panel->findChild<QLabel*>(QStringLiteral("orbFiltTitle"));
    ASSERT_TRUE(side && title);
    // The middles are compared, not the tops, because a button and a label on one row can differ
    // in height.
    EXPECT_LT(std::abs(side->mapTo(panel, QPoint()).y() + side->height() / 2 -
                       (title->mapTo(panel, QPoint()).y() + title->height() / 2)),
              6);
    auto* min = panel->findChild<QToolButton*>(QStringLiteral("orbFiltMin"));
    ASSERT_TRUE(min);
    min->click();
    QTRY_VERIFY_WITH_TIMEOUT(panel->findChild<QToolButton*>(QStringLiteral("orbFiltExpand")) &&
                                 panel->findChild<QToolButton*>(QStringLiteral("orbFiltExpand"))->isVisible(),
                             15000);
    EXPECT_TRUE(orbFilt().min);
    EXPECT_LE(panel->height(), 40);
    const auto* pillTitle = panel->findChild<QLabel*>(QStringLiteral("orbFiltTitle"));
    ASSERT_TRUE(pillTitle);
    // Three of the six bands are revealed, and the pill still has to say so while the rows are out
    // of sight.
    EXPECT_TRUE(pillTitle->text().contains(QString::fromUtf8("(3/6)")));
    orbShot(view, "panel_pill");
}

TEST_F(OrbitView, TheDarkLookFollowsA3DMode) {
    ui("en");
    reveal(1817, false, {0, 1, 2});
    RsOrbitView view(orbParams(orbViewBoard()));
    view.resize(900, 700);
    view.show();
    const QImage light = view.filterPanel()->grab().toImage();
    view.state().mode = _OrbMode::galaxy;
    // The mode is only a field of the state; the panel takes its new look when the view is built
    // again.
    view.build();
    const QImage dark = view.filterPanel()->grab().toImage();
    orbShot(view, "dark_panel");
    // A corner pixel of the panel's face: the translucent dark look lets more of the orbit through.
    const QColor a = light.pixelColor(20, light.height() - 6), b = dark.pixelColor(20, dark.height() - 6);
    // Each pixel is taken 6 up from the bottom of its own image, so the sample stays near the
    // lower edge even if the two panels differ in height. Only a difference is asked for, not a
    // certain colour.
    EXPECT_NE(a, b);
}

} // namespace
} // namespace zelvora::test
