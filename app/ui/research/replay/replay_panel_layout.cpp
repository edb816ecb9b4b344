/*
 * Holds the place, width, scale and folded state of the replay's two panels in process-wide
 * variables and moves them between the preferences, the user's gestures and the screen. A load
 * fills the variables from JSON once. Drags and resizes turn the stored fractions into pixels,
 * apply the movement and store fractions again, while the width, rectangle and plan functions work
 * out pixels for the current view. Because places are fractions of free room, a panel keeps its
 * relative place when the view changes size.
 */
#include "ui/research/replay/replay_panel_layout.h"

#include "platform/preferences.h"
#include "ui/research/replay/orbit_anim_ui.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace zelvora {

std::optional<QPointF> _bbBarPos, _bbLegPos;
bool _bbBarMini = false, _bbLegMini = false;
std::optional<double> _bbBarWidth, _bbLegWidth;
double _bbBarScale = 1.0, _bbLegScale = 1.0;
bool _bbBarLoaded = false, _bbLegLoaded = false;

// The struct holds references, so even a copy passed by value writes to the variables above.
BbPanelVars _bbBarVars() { return {_bbBarPos, _bbBarMini, _bbBarWidth, _bbBarScale, _bbBarLoaded, kRsOrbAnimBarKey}; }
BbPanelVars _bbLegVars() { return {_bbLegPos, _bbLegMini, _bbLegWidth, _bbLegScale, _bbLegLoaded, kRsOrbAnimLegKey}; }

void _bbPanelsForget() {
    for (BbPanelVars v : {_bbBarVars(), _bbLegVars()}) {
        v.pos.reset();
        v.mini = false;
        v.width.reset();
        v.scale = 1.0;
        v.loaded = false;
    }
}

namespace {
// NaN would pass through std::clamp unchanged, so a value that is not finite becomes 0.
double bbPnClamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
double bbPnScaleOf(double v) { return std::isfinite(v) ? std::clamp(v, kBbScaleMin, kBbScaleMax) : 1.0; }
// The widest a panel is ever drawn; a saved width beyond it is damage, not a choice.
constexpr double kBbPnWidthMax = 100000;

// Present and a number, absent, or present with another type (bad).
std::optional<double> bbPnNumber(const nlohmann::ordered_json& j, const char* key, bool& bad) {
    const auto it = j.find(key);
    if (it == j.end()) return std::nullopt;
    if (!it->is_number()) {
        bad = true;
        return std::nullopt;
    }
    return it->get<double>();
}
} // namespace

bool _bbPanelRead(BbPanelVars v) {
    if (v.loaded) return false;
    // Once per process, even when the read fails.
    v.loaded = true;
    const std::optional<QString> text = Preferences::instance().getString(QString::fromLatin1(v.key));
    if (!text) return false;
    const auto j = nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    bool bad = false;
    const auto x = bbPnNumber(j, "x", bad);
    const auto y = bbPnNumber(j, "y", bad);
    if (bad) return false;
    // A place is taken as a pair; x or y alone leaves the earlier one.
    if (x && y) v.pos = QPointF(bbPnClamp01(*x), bbPnClamp01(*y));
    const auto m = j.find("min");
    // A min of another type counts as false, but a w of another type ends the read: the place and
    // min are then already taken, while width and scale stay as they were.
    v.mini = m != j.end() && m->is_boolean() && m->get<bool>();
    const auto w = bbPnNumber(j, "w", bad);
    if (bad) return false;
    v.width = w ? std::optional<double>(std::clamp(*w, 0.0, kBbPnWidthMax)) : std::nullopt;
    const auto s = bbPnNumber(j, "s", bad);
    if (bad) return false;
    v.scale = bbPnScaleOf(s.value_or(1.0));
    return true;
}

// Numbers are made finite because nlohmann writes NaN and infinity as null, which _bbPanelRead
// would refuse as a wrong type. An unset place or width is left out.
QByteArray _bbPanelJson(const BbPanelVars& v) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    if (v.pos) {
        j["x"] = bbPnClamp01(v.pos->x());
        j["y"] = bbPnClamp01(v.pos->y());
    }
    j["min"] = v.mini;
    if (v.width && std::isfinite(*v.width)) j["w"] = std::clamp(*v.width, 0.0, kBbPnWidthMax);
    j["s"] = bbPnScaleOf(v.scale);
    return QByteArray::fromStdString(j.dump());
}

void _bbPanelWrite(const BbPanelVars& v) {
    try {
        Preferences::instance().setString(QString::fromLatin1(v.key), QString::fromUtf8(_bbPanelJson(v)));
    } catch (...) {
        // The layout stays in memory; the next save tries again.
    }
}

// The preferences store answers at once; the calls stay awaitable for their callers.
QCoro::Task<bool> rsOrbAnimBarLoad() { co_return _bbPanelRead(_bbBarVars()); }
QCoro::Task<bool> rsOrbAnimLegLoad() { co_return _bbPanelRead(_bbLegVars()); }
QCoro::Task<> rsOrbAnimBarSave() {
    _bbPanelWrite(_bbBarVars());
    co_return;
}
QCoro::Task<> rsOrbAnimLegSave() {
    _bbPanelWrite(_bbLegVars());
    co_return;
}

namespace {
QPointF bbPnBarFrac() {
    const QPointF p = _bbBarPos.value_or(QPointF(0.5, 0.98));
    return {bbPnClamp01(p.x()), bbPnClamp01(p.y())};
}
QPointF bbPnLegFrac() {
    const QPointF p = _bbLegPos.value_or(QPointF(1.0, 0.16));
    return {bbPnClamp01(p.x()), bbPnClamp01(p.y())};
}
// A fraction of a room, 0 when there is none.
double bbPnFracOf(double offset, double room) { return room > 0 ? bbPnClamp01(offset / room) : 0.0; }
double bbPnFinite(double v) { return std::isfinite(v) ? v : 0.0; }
} // namespace

double _OrbitAnimUi::_bbBarW(QSizeF view) const {
    const double sc = bbPnScaleOf(_bbBarScale);
    const double room = std::max(120.0, bbPnFinite(view.width()) - 8);
    // Capped by the room, since std::clamp needs its low bound no higher than its high one. A view
    // 400 px wide at scale 1.6 has room 392 and least 384, so the default 540 becomes 392.
    const double least = std::min(240 * sc, room);
    const double want = _bbBarWidth && std::isfinite(*_bbBarWidth) ? *_bbBarWidth : 540.0;
    const double w = std::clamp(want, least, room);
    return _bbBarMini ? std::min({w, 320 * sc, room}) : w;
}

QRectF _OrbitAnimUi::_bbBarRect(QSizeF view) const {
    const double sc = bbPnScaleOf(_bbBarScale);
    const double w = _bbBarW(view);
    // Until a height is known, an estimate stands in. With the defaults in a 1000 x 800 view the
    // bar is 540 x 210, at left 0.5 * 460 = 230 and top 0.98 * 590 = 578.2.
    const double h = s.anim.bbBarH > 0 ? s.anim.bbBarH : (_bbBarMini ? 44 : 210) * sc;
    const QPointF f = bbPnBarFrac();
    const double W = bbPnFinite(view.width()), H = bbPnFinite(view.height());
    return {f.x() * std::max(0.0, W - w), f.y() * std::max(0.0, H - h), w, h};
}

// A bar 540 px wide at 0.5 in a 1000 px view stands at 230 of 460 free; dragged 46 px right it is
// at 276, stored as 0.6. An axis without free room stores 0.
void _OrbitAnimUi::_bbBarDrag(QPointF d, QSizeF view, double barW) {
    const double h = s.anim.bbBarH > 0 ? s.anim.bbBarH : 44;
    const double roomX = std::max(0.0, bbPnFinite(view.width()) - barW);
    const double roomY = std::max(0.0, bbPnFinite(view.height()) - h);
    const QPointF f = bbPnBarFrac();
    const double left = f.x() * roomX + bbPnFinite(d.x()), top = f.y() * roomY + bbPnFinite(d.y());
    _bbBarPos = QPointF(bbPnFracOf(left, roomX), bbPnFracOf(top, roomY));
}

// Sideways movement changes the width, downward movement the scale, 220 px for a whole unit: 55 px
// down turns 1.0 into 1.25. left and top are taken with the old size before the variables change,
// so the corner can be stored as a fraction of the new room.
void _OrbitAnimUi::_bbBarResize(QPointF d, QSizeF view) {
    const double sc = bbPnScaleOf(_bbBarScale);
    const double W = bbPnFinite(view.width()), H = bbPnFinite(view.height());
    const double w = _bbBarW(view);
    const double h = s.anim.bbBarH > 0 ? s.anim.bbBarH : 44 * sc;
    const QPointF f = bbPnBarFrac();
    const double left = f.x() * std::max(0.0, W - w), top = f.y() * std::max(0.0, H - h);
    const double g = bbPnScaleOf(sc + bbPnFinite(d.y()) / 220);
    const double room = std::max(120.0, W - 8);
    const double least = std::min(240 * g, room);
    const double most = std::max(least, std::min(room, W - left));
    const double nw = _bbBarMini ? w : std::clamp(w + bbPnFinite(d.x()), least, most);
    const double nh = h * g / sc;
    // Folded, the saved width is kept for when the bar is opened again.
    if (!_bbBarMini) _bbBarWidth = nw;
    _bbBarScale = g;
    s.anim.bbBarH = nh;
    // The top-left corner stays where it was.
    _bbBarPos = QPointF(bbPnFracOf(left, W - nw), bbPnFracOf(top, H - nh));
}

// The place and the folded state stay. Height 0 sends _bbBarRect back to its estimate.
void _OrbitAnimUi::_bbBarReset() {
    _bbBarWidth.reset();
    _bbBarScale = 1.0;
    s.anim.bbBarH = 0;
}

QSizeF _OrbitAnimUi::_bbLegSize() const {
    const QSizeF z = s.anim.bbLegSize;
    return z.width() > 0 && z.height() > 0 ? z : QSizeF(260, 60);
}

void _OrbitAnimUi::_bbLegDrag(QPointF d, QSizeF view) {
    const QSizeF L = _bbLegSize();
    // The 16 px are the two 8 px margins of _bbLegAt. Without room on an axis the fraction stays,
    // where the bar's would fall to 0.
    const double roomX = bbPnFinite(view.width()) - L.width() - 16;
    const double roomY = bbPnFinite(view.height()) - L.height() - 16;
    const QPointF f = bbPnLegFrac();
    _bbLegPos = QPointF(roomX > 0 ? bbPnClamp01(f.x() + bbPnFinite(d.x()) / roomX) : f.x(),
                        roomY > 0 ? bbPnClamp01(f.y() + bbPnFinite(d.y()) / roomY) : f.y());
}

void _OrbitAnimUi::_bbLegResize(QPointF d, QSizeF view) {
    const QSizeF L = _bbLegSize();
    const double sc = bbPnScaleOf(_bbLegScale);
    const double g = bbPnScaleOf(sc + bbPnFinite(d.y()) / 220);
    const QPointF f = bbPnLegFrac();
    const double c = bbPnFinite(view.width()) - 16, c2 = bbPnFinite(view.height()) - 16;
    const double left = c - L.width() > 0 ? f.x() * (c - L.width()) : 0;
    const double top = c2 - L.height() > 0 ? f.y() * (c2 - L.height()) : 0;
    const double fw = std::max(160.0, c);
    const double least = std::min(170 * g, fw);
    // The left edge is held and the right one stops at the margin. At fraction 1 in a 1000 px
    // view, a legend 260 px wide starts at 724; narrowed to 200, its fraction becomes 724 / 784,
    // about 0.92.
    const double most = std::max(least, std::min(fw, c - left));
    const double base = _bbLegWidth && std::isfinite(*_bbLegWidth) ? *_bbLegWidth : L.width();
    const double nw = std::clamp(base + bbPnFinite(d.x()), least, most);
    const double roomX = c - nw, roomY = c2 - L.height() * g / sc;
    _bbLegWidth = nw;
    _bbLegScale = g;
    _bbLegPos = QPointF(roomX > 0 ? bbPnClamp01(left / roomX) : f.x(), roomY > 0 ? bbPnClamp01(top / roomY) : f.y());
}

void _OrbitAnimUi::_bbLegReset() {
    _bbLegWidth.reset();
    _bbLegScale = 1.0;
}

// Folded, the legend has no grip; without a saved width it may take up to 520 px; with one it gets
// that width and the saved scale. The scale therefore has no effect until a width is saved, and
// _bbLegResize sets both together.
BbLegPlan _bbLegPlan(QSizeF view) {
    const double W = bbPnFinite(view.width()), H = bbPnFinite(view.height());
    BbLegPlan p;
    p.maxH = std::max(60.0, H - 16);
    p.frac = bbPnLegFrac();
    const double sc = bbPnScaleOf(_bbLegScale);
    if (_bbLegMini) {
        p.maxW = std::max(160.0, W - 16);
    } else if (!_bbLegWidth || !std::isfinite(*_bbLegWidth)) {
        p.maxW = std::max(160.0, std::min(W - 16, 520.0));
        p.grip = true;
    } else {
        const double dd = std::max(160.0, W - 16);
        p.grip = p.scaled = true;
        p.scale = sc;
        p.width = std::clamp(*_bbLegWidth, std::min(170 * sc, dd), dd);
        p.maxW = p.width;
    }
    return p;
}

QPointF _bbLegAt(const BbLegPlan& plan, QSizeF view, QSizeF rendered) {
    // Free room is not cut at 0: a legend wider than the view at fraction 1 keeps its right edge
    // at the margin and runs out on the left.
    const double freeX = bbPnFinite(view.width()) - 16 - rendered.width();
    const double freeY = bbPnFinite(view.height()) - 16 - rendered.height();
    return {8 + plan.frac.x() * freeX, 8 + plan.frac.y() * freeY};
}

} // namespace zelvora
