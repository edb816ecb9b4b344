#pragma once

#include "replay_fixture.h"
#include "research/orbit/bars_fixture.h"
#include "support/temp_home.h"

#include "ui/research/replay/replay_bar_panel.h"
#include "ui/research/replay/replay_controller.h"
#include "ui/research/replay/replay_legend_panel.h"
#include "ui/research/replay/replay_panel_layout.h"
#include "ui/research/orbit/orbit_bars.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <algorithm>

namespace zelvora::test {

// A shown orbit view with the replay up and held at its start, the panels' layouts as in a fresh
// process and a preferences file of its own.
class BbPanelView : public ReplayTest {
  protected:
    void SetUp() override {
        ReplayTest::SetUp();
        ui("en");
        _bbPanelsForget();
    }
    void TearDown() override {
        view.reset();
        _bbPanelsForget();
        ReplayTest::TearDown();
    }
    void open(RsEventList evs, QSize size = QSize(1000, 700)) {
        view = barsShownView(std::move(evs), size);
        start();
    }
    // A board's own events around a pivot of its own.
    void openBoard(qint64 pivot, QSize size) {
        RsOrbitViewParams p;
        p.events = researchStore().events;
        p.colorOf = orbTestColour;
        p.pivotYear = pivot;
        view = std::make_unique<RsOrbitView>(p);
        view->resize(size);
        start();
    }
    void start() {
        view->show();
        s = &view->state();
        _OrbitAnimUi{*s}._bbToggle();
        s->anim.bbCtrl->stop();
        // The bar's measurement lands a turn after the first placing.
        QCoreApplication::processEvents();
    }
    // Where the panels' room starts: below the orbit's top bars, at most halfway down.
    int roomTop() const {
        int top = 0;
        for (const QWidget* w : {static_cast<QWidget*>(view->modeBar()), static_cast<QWidget*>(view->zoomBox()),
                                 static_cast<QWidget*>(view->playBar())})
            if (w && !w->isHidden()) top = std::max(top, w->geometry().bottom() + 1);
        return std::min(top, view->height() / 2);
    }
    _BbBarPanel* bar() const { return view->replayBar(); }
    _BbBarBody* body() const { return view->replayBar()->body(); }
    _BbLegPanel* legend() const { return view->replayLegend(); }
    _BbLegBody* legBody() const { return view->replayLegend()->body(); }
    // Holds the replay at t; every panel follows the tick.
    void at(double t) { s->anim.bbCtrl->setValue(t); }
    static void press(QWidget* w, QEvent::Type type, QPointF local, QPointF global) {
        QMouseEvent e(type, local, global, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // A drag of a handle by d, in two moves, with its release.
    static void drag(QWidget* w, QPointF d) {
        const QPointF g0 = w->mapToGlobal(QPointF(5, 5));
        press(w, QEvent::MouseButtonPress, {5, 5}, g0);
        press(w, QEvent::MouseMove, {5, 5}, g0 + d / 2);
        press(w, QEvent::MouseMove, {5, 5}, g0 + d);
        press(w, QEvent::MouseButtonRelease, {5, 5}, g0 + d);
    }
    TempHome home;
    std::unique_ptr<RsOrbitView> view;
    _RsOrbitViewState* s = nullptr;
};

} // namespace zelvora::test
