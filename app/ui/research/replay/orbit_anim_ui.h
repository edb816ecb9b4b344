#pragma once

#include "ui/research/orbit/orbit_state.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <QString>
#include <memory>
#include <utility>

namespace zelvora {

class _BbCtrl;

// What the replay's counter shows at a progress: the phase's caption, the event of the present
// dot (none between the phases) and how many of how many dots have come.
struct _BbNow {
    QString caption;
    std::shared_ptr<ResearchEvent> event;
    int shown = 0;
    int total = 0;
};

// The replay's operations on one orbit view's state: its scene and geometry, its clock and the
// hit test over the last painted frame.
struct _OrbitAnimUi {
    _RsOrbitViewState& s;

    // Rebuilds the scene only when the events, their revision, the pivot or the legend's pick changed.
    void _bbEnsure();
    // Geometry for the mode (flat unless a 3D mode); rebuilt when the scene or the mode changed.
    void _bbEnsureGeo(_OrbMode mode);

    // The whole run at the present speed, in microseconds.
    qint64 _bbDur() const;
    // The progress controller, made at the first call with the repaint pulse.
    _BbCtrl* _bb();
    _BbNow _bbNow(double t) const;
    // Starts the hidden replay; pauses, resumes or restarts a shown one.
    void _bbToggle();
    void _bbExit();
    bool _bbRunning() const;
    // Opacity of the overlays in the vanishing and the point of light.
    double _bbUiFade(double t) const;
    bool _bbDarkUi() const;
    // Index in the last frame's dot data of the dot under the point, -1 for none.
    int _bbHit(QPointF point) const;
    // Where a run starts: at the point of light when there is nothing before the pivot.
    double _bbS0() const;

    // The scene, controller and geometry a replay surface of the orbit's size draws; true in 3D.
    bool _animView(QSizeF size);
    // The hovered or pinned dot's card for a view of the size, placed in it; none while the
    // hover is not valid for the last frame.
    QWidget* _bbHoverCard(QSizeF size);
    // Where that card's top left stands, and its key (the side and the index).
    std::optional<QPointF> _bbCardAt(QSizeF size) const;
    std::optional<QString> _bbHoverKey() const;
    // The dot of the present hover, when it is valid for the last frame.
    const _BbDot* _bbHovDot() const;
    // A tap on the surface; `card` is where the hover card stands (empty: none shown).
    void _bbTap(QPointF pos, QRectF card = {});
    // The pointer left the surface.
    void _bbLeave();
    // The hover cycle's evaluation while the replay is shown; false when it is not.
    bool _bbHoverAt(QPointF pos, QSizeF size);
    // Runs a stopped controller on at the present speed: from the start after the end, else on.
    void _bbResume();
    // Immersive mode's hold and run of the replay.
    void _bbImmHold();
    void _bbImmRun();
    // Installs the hover and immersive hooks on the state.
    void _bbHooks();

    // Floating panels (arithmetic without widgets): the bar's width and box in a view, its drag,
    // resize and reset; the legend's rendered size (260 × 60 before it is laid out), drag, resize
    // and reset. The callers save on release.
    double _bbBarW(QSizeF view) const;
    QRectF _bbBarRect(QSizeF view) const;
    void _bbBarDrag(QPointF d, QSizeF view, double barW);
    void _bbBarResize(QPointF d, QSizeF view);
    void _bbBarReset();
    QSizeF _bbLegSize() const;
    void _bbLegDrag(QPointF d, QSizeF view);
    void _bbLegResize(QPointF d, QSizeF view);
    void _bbLegReset();

    // The legend's counts at t: events reached (the sample's skipped ones too) and those of the
    // pivot year; a track's chip state (BbChipState); a pick of a track (none: all) restarts.
    std::pair<int, int> _bbLegCount(double t) const;
    int _bbLegState(const QString& track, double t) const;
    void _bbLegPick(const std::optional<QString>& track);
    // A new speed retimes a replay under way from where it stands.
    void _bbSpeedChanged();

  private:
    void _bbListen(_BbCtrl* c);
};

} // namespace zelvora
