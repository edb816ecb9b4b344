#pragma once

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace zelvora {

inline constexpr const char* kRsOrbAnimBarKey = "rs_orbit_anim_bar_v1";
inline constexpr const char* kRsOrbAnimLegKey = "rs_orbit_anim_legend_v1";
inline constexpr double kBbScaleMin = 0.75;
inline constexpr double kBbScaleMax = 1.6;

// The layouts of the replay's control bar and legend, one copy per process shared by every orbit
// view. Positions are fractions of the room the panel leaves free; none is the default place.
extern std::optional<QPointF> _bbBarPos, _bbLegPos;
extern bool _bbBarMini, _bbLegMini;
extern std::optional<double> _bbBarWidth, _bbLegWidth;
extern double _bbBarScale, _bbLegScale;
extern bool _bbBarLoaded, _bbLegLoaded;

// One panel's variables, so that reading and writing serve both panels.
struct BbPanelVars {
    std::optional<QPointF>& pos;
    bool& mini;
    std::optional<double>& width;
    double& scale;
    bool& loaded;
    const char* key;
};
BbPanelVars _bbBarVars();
BbPanelVars _bbLegVars();
// Back to a fresh process: defaults and not yet read.
void _bbPanelsForget();

// Reads the panel's saved layout once per process; true when one was read. A failure keeps what
// was taken before it.
bool _bbPanelRead(BbPanelVars v);
// The saved form, keys in the order x, y, min, w, s.
QByteArray _bbPanelJson(const BbPanelVars& v);
void _bbPanelWrite(const BbPanelVars& v);

QCoro::Task<bool> rsOrbAnimBarLoad();
QCoro::Task<bool> rsOrbAnimLegLoad();
QCoro::Task<> rsOrbAnimBarSave();
QCoro::Task<> rsOrbAnimLegSave();

// How the legend stands in a view: its content's limits, and whether it is drawn scaled at a
// width of its own with the grip.
struct BbLegPlan {
    double maxW = 0;
    double maxH = 0;
    bool grip = false;
    bool scaled = false;
    double width = 0;
    double scale = 1;
    // The alignment fractions, each within [0, 1].
    QPointF frac;
};
BbLegPlan _bbLegPlan(QSizeF view);
// The legend's top left for its rendered size: 8 px margins, aligned by the fractions.
QPointF _bbLegAt(const BbLegPlan& plan, QSizeF view, QSizeF rendered);

} // namespace zelvora
