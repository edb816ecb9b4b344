/*
 * Animates events into, out of and across the orbit when the set of shown events changes, and
 * keeps the switch and speed for it. A caller arms the next change; _flyDiff then compares the old
 * and new node lists and records arrivals, departures and moves with their start times. While any
 * of these last, the animation from _flyTick prunes them and signals a redraw per frame. A frame
 * calls begin(), lets the flat or 3D methods add streaks and glows to two shared batches, and ends
 * with the matching flush. On/off and speed are process-wide, stored as JSON and edited through
 * the row built by _flyRow.
 */
#include "ui/research/orbit/orbit_fly.h"

#include "platform/preferences.h"
#include "services/research/board/research_cards.h"
#include "ui/research/orbit/orbit_clock.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_speed.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

namespace zelvora {

// Speed bounds as powers of two: log2(0.05) is about -4.32 and 2.0 stands for ×4, the same limits
// that _flySpdUsed and the reader clamp to.
const double _kFlySpdL2Min = std::log2(0.05);
const double _kFlySpdL2Max = 2.0;

namespace {
struct OrbFlySettings {
    bool on = true;
    double spd = 1.0;
    bool loaded = false;
};
OrbFlySettings& orbFlySettings() {
    static OrbFlySettings s;
    return s;
}

// NaN has to be caught first, since std::clamp would hand it back unchanged and it would spread
// into alphas and positions.
double flyClamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// Mixes the colour towards white by k: a channel of 100 with k = 0.55 becomes 100 + 155 × 0.55,
// rounded to 185.
QRgb flyLight(QColor c, double k) {
    auto ch = [k](int v) { return int(std::lround(v + (255 - v) * k)); };
    return qRgb(ch(c.red()), ch(c.green()), ch(c.blue()));
}

bool flyIs3d(_OrbMode m) { return m == _OrbMode::universe || m == _OrbMode::galaxy || m == _OrbMode::network; }

double flyBase3(qint64 yd) { return yd == 0 ? 4.6 : (std::abs(yd) > 5 ? 2.7 : 3.6); }
} // namespace

// These accessors return references, so assigning through them changes the setting for every orbit
// view of the process.
bool& _flyOn() { return orbFlySettings().on; }
double& _flySpd() { return orbFlySettings().spd; }
bool& _flyLoaded() { return orbFlySettings().loaded; }
// Durations and start offsets are divided by this value, so it stays within 0.05 to 4 whatever the
// raw setting holds; NaN counts as normal speed.
double _flySpdUsed() {
    const double v = _flySpd();
    return std::isnan(v) ? 1.0 : std::clamp(v, 0.05, 4.0);
}

QCoro::Task<bool> rsOrbFlyLoad() { co_return _rsOrbFlyRead(); }

bool _rsOrbFlyRead() {
    if (_flyLoaded()) return false;
    // Marked before the read, so a missing or broken entry is not tried again and the defaults
    // stay in use.
    _flyLoaded() = true;
    try {
        const std::optional<QString> text = Preferences::instance().getString(QString::fromLatin1(kRsOrbFlyKey));
        if (!text) return false;
        // With exceptions switched off, bad text yields a discarded value, tested on the next
        // line.
        const auto j = nlohmann::json::parse(text->toStdString(), nullptr, false);
        if (j.is_discarded() || !j.is_object()) return false;
        const auto on = j.find("on");
        // Off only when the entry holds a literal false; a missing key or another type means on.
        _flyOn() = !(on != j.end() && on->is_boolean() && !on->get<bool>());
        const auto sp = j.find("speed");
        double v = 1.0;
        if (sp != j.end()) {
            if (!sp->is_number()) return false;
            v = sp->get<double>();
            if (std::isnan(v)) return false;
        }
        _flySpd() = std::clamp(v, 0.05, 4.0);
        return true;
    } catch (...) {
        return false;
    }
}

QByteArray rsOrbFlyJson() {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["on"] = _flyOn();
    // The JSON library writes a non-finite number as null, which the reader would reject as not a
    // number, so 1.0 goes out instead.
    j["speed"] = std::isfinite(_flySpd()) ? _flySpd() : 1.0;
    return QByteArray::fromStdString(j.dump());
}

// Has no suspension point, so the write is finished when the call returns and callers may drop the
// task.
QCoro::Task<> rsOrbFlySave() {
    try {
        Preferences::instance().setString(QString::fromLatin1(kRsOrbFlyKey), QString::fromUtf8(rsOrbFlyJson()));
    } catch (...) {
        // The settings stay in memory.
    }
    co_return;
}

// Eased share of the move done at time t, from 0 to 1, slow at both ends: a quarter of the way
// through the time gives 0.0625 × 2.5 = 0.156. A duration of zero counts as finished.
double _OrbFlyMove::e(double t) const {
    const double s = flyClamp01(dur > 0 ? (t - start) / dur : 1.0);
    return s * s * (3 - 2 * s);
}

void _OrbFly::prune(double t) {
    // An arrival outlives its flight so the landing glow can fade. At speed 1 a full flight takes
    // 1.05 s and its glow 0.45 s, and the entry goes after 1.05 + 1.6 × 0.45 = 1.77 s.
    ins.removeIf([t](const auto& it) { return t > it.value().start + it.value().dur + 1.6 * it.value().settle; });
    outs.removeIf([t](const _OrbFlyOut& o) { return t > o.start + o.dur; });
    moves.removeIf([t](const auto& it) { return t > it.value().start + it.value().dur; });
}

void _OrbFly::clear() {
    ins.clear();
    outs.clear();
    moves.clear();
}

// Must run before anything is added in a frame: it resets both batches and sets the picture size,
// which paintOutsFlat reads back from streaks.
void _OrbFly::begin(QSizeF size) {
    streaks.reset();
    glows.reset();
    streaks.width = glows.width = size.width();
    streaks.height = glows.height = size.height();
}

// Distance from c to the farthest corner plus 36, so a dot that far out is outside the picture in
// every direction. From the middle of 800 × 600 that is 500 + 36 = 536.
double _OrbFly::farFrom(QPointF c, QSizeF size) {
    double m = 0;
    for (const QPointF k : {QPointF(0, 0), QPointF(size.width(), 0), QPointF(0, size.height()),
                            QPointF(size.width(), size.height())})
        m = std::max(m, std::hypot(k.x() - c.x(), k.y() - c.y()));
    return m + 36;
}

// Point on a spiral between the target (c = 0) and the circle of radius far (c = 1), turning by
// spin on the way. A target 100 to the right of the centre with far 500, spin 0.4 and c 0.5 gives
// radius 300 at angle 0.2.
QPointF _OrbFly::_path2(QPointF target, QPointF centre, double far, double spin, double c) {
    const double dx = target.x() - centre.x(), dy = target.y() - centre.y();
    const double d = std::hypot(dx, dy);
    // Next to the centre the direction is meaningless, so one is derived from the spin, and events
    // there do not all leave along the same line.
    const double phi = d <= 0.5 ? 7 * spin : std::atan2(dy, dx);
    const double a = phi + spin * c, r = d + (far - d) * c;
    return centre + QPointF(std::cos(a) * r, std::sin(a) * r);
}

// The same spiral in layout units: around the z axis out to radius 3.2, with the turn widened by
// 1.6 and the height shifted by lift.
std::array<double, 3> _OrbFly::_path3(double x, double y, double z, double spin, double lift, double c) {
    const double rho = std::hypot(x, y);
    const double phi = rho <= 0.0001 ? 7 * spin : std::atan2(y, x);
    const double th = phi + spin * 1.6 * c, r = rho + (3.2 - rho) * c;
    return {std::cos(th) * r, std::sin(th) * r, z + lift * c};
}

std::optional<_OrbFlyAt> _OrbFly::flat(const _OrbFlyIn& in, QPointF target, QPointF centre, QRgb rgb, QRgb lightRgb,
                                       double far, double t, double dotR) {
    // Nothing is returned before the start, which sets an arrival still waiting its turn apart
    // from one in flight.
    if (t < in.start) return std::nullopt;
    const double p = flyClamp01(in.dur > 0 ? (t - in.start) / in.dur : 1.0);
    // A quick arrival stays at its place and just fades in, adding no streak or glow.
    if (in.quick) return _OrbFlyAt{target, p, 1};
    if (p >= 1) {
        const double q = flyClamp01(in.settle > 0 ? (t - in.start - in.dur) / in.settle : 1.0), g = 1 - q;
        if (g > 0.01) glows.add(0, _ca(rgb, 0.42 * g), target.x(), target.y(), dotR * (4 * g + 3.2));
        return _OrbFlyAt{target, 1, 1};
    }
    // The remaining distance shrinks as the cube of the time left: halfway through, 0.5³ leaves
    // 0.125 of the path, so the dot rushes in and settles gently.
    const double m = 1 - std::pow(1 - p, 3);
    const QPointF head = _path2(target, centre, far, in.spin, std::pow(1 - p, 3));
    // The tail is the same path 0.085 of the flight earlier. As the dot slows down the two points
    // close up and the streak shortens by itself.
    const double p2 = flyClamp01(p - 0.085);
    const QPointF tail = _path2(target, centre, far, in.spin, std::pow(1 - p2, 3));
    // Opacity climbs from 0.35 to 1 in the first quarter of the flight, while the size grows from
    // 0.55 to 1 along with the distance covered.
    const double u = std::min(4 * p, 1.0) * 0.65 + 0.35, w = m * 0.45 + 0.55;
    streaks.seg(_ca(rgb, 0), _ca(rgb, 0.5 * u), tail.x(), tail.y(), head.x(), head.y(), 0.25, dotR * w * 0.85 + 0.3);
    glows.add(0, _ca(lightRgb, 0.38 * u), head.x(), head.y(), dotR * w * 3.4 + 2);
    return _OrbFlyAt{head, u, w};
}

void _OrbFly::paintOutsFlat(QPainter& p, QPointF C, QPointF O, double R, double expansion, double rotation,
                            double zoom, double far, double t, double K) {
    if (outs.isEmpty()) return;
    const double W = streaks.width, H = streaks.height;
    p.save();
    for (const _OrbFlyOut& o : outs) {
        const _RsOrbitNode& n = *o.node;
        // Worked out anew each frame from the node's last angle and radius, so a departing dot
        // still follows rotation, zoom and expansion.
        const QPointF place = _orbFlatAt2(C, O, n.angle, n.radius, n.dep(), R, expansion, rotation, zoom);
        const double u = flyClamp01(o.dur > 0 ? (t - o.start) / o.dur : 1.0);
        if (u >= 1) continue;
        const double base = n.yearDelta == 0 ? 5.5 : (std::abs(n.yearDelta) > 5 ? 3.2 : 4.2);
        // Equals zoom to the power 0.2 × (depth - 0.5), so nearer and farther dots differ slightly
        // in size: zoom 4 at depth 1 gives 4^0.1 = 1.15, and depth 0.5 stays at 1.
        const double f = zoom > 1.0001 ? std::exp(std::log(zoom) * 0.2 * (n.dep() - 0.5)) : 1.0;
        const double D = base * K * std::sqrt(f);
        QPointF at = place;
        double a = 1 - u, k = 1;
        // Before its start u is 0 and the dot rests at its old place fully opaque. That keeps it
        // visible while it waits its turn, though the new node list no longer has it.
        if (!o.quick && u > 0) {
            // Leaves along the arrival's kind of spiral with the turn reversed, and u² makes it
            // start slowly and speed up.
            at = _path2(place, O, far, -o.spin, u * u);
            const double u2 = flyClamp01(u - 0.085);
            const QPointF tail = _path2(place, O, far, -o.spin, u2 * u2);
            a = std::pow(1 - u, 0.8);
            k = 1 - 0.45 * u * u;
            const QRgb rgb = n.nodeColor.rgb();
            streaks.seg(_ca(rgb, 0), _ca(rgb, flyClamp01(0.45 * a)), tail.x(), tail.y(), at.x(), at.y(), 0.25,
                        D * k * 0.85 + 0.3);
        }
        // Tested after the streak was added, so a dot that has just left the picture still trails
        // its streak into it.
        if (at.x() < -24 || at.y() < -24 || at.x() > W + 24 || at.y() > H + 24) continue;
        QColor c = n.nodeColor;
        // Events of earlier years than the reference are drawn as rings, the others as filled
        // dots.
        if (n.yearDelta >= 0) {
            c.setAlphaF(float(flyClamp01(0.8 * a)));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
        } else {
            c.setAlphaF(float(flyClamp01(0.85 * a)));
            p.setPen(QPen(c, 1.6));
            p.setBrush(Qt::NoBrush);
        }
        p.drawEllipse(at, D * k, D * k);
    }
    p.restore();
}

void _OrbFly::flushFlat(QPainter& p) const {
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    _bbFlush(p, &streaks, nullptr, &glows, &_bbSprites());
    p.restore();
}

std::optional<_OrbFlyAt3> _OrbFly::fly3(const _OrbFlyIn& in, const _O3Cam& cam, QRgb rgb, QRgb lightRgb, double x,
                                        double y, double z, double t, double baseR) {
    if (t < in.start) return std::nullopt;
    const double p = flyClamp01(in.dur > 0 ? (t - in.start) / in.dur : 1.0);
    const double dotK = _orbDotK(cam.zoom);
    if (!in.quick && p < 1) {
        const double m = 1 - std::pow(1 - p, 3);
        const auto h = _path3(x, y, z, in.spin, in.lift, std::pow(1 - p, 3));
        _O3Proj hp = cam.project(h[0], h[1], h[2]);
        // Too faint or behind the camera: the result still exists but has zero fade and opacity,
        // so the event counts as started without being drawn. The negated test also catches NaN.
        if (!(hp.fade > 0.02)) {
            hp.fade = 0;
            return _OrbFlyAt3{hp, 0, 1};
        }
        const double p2 = flyClamp01(p - 0.085);
        const auto tl = _path3(x, y, z, in.spin, in.lift, std::pow(1 - p2, 3));
        const _O3Proj tp = cam.project(tl[0], tl[1], tl[2]);
        // The scale is capped for the flight, as a head passing close to the camera would
        // otherwise swell. The capped value is handed back in the projection so the caller's dot
        // matches the streak.
        const double B = std::min(hp.scale, 2.2), w = m * 0.45 + 0.55;
        const double g = baseR * B * dotK * w;
        const double E = std::min(4 * p, 1.0) * 0.65 + 0.35, F = hp.fade * E * 0.5;
        // Skipped when the tail is out of sight, since its projected point would give a stray
        // line.
        if (tp.fade > 0.02)
            streaks.seg(_ca(rgb, 0), _ca(lightRgb, F), tp.point.x(), tp.point.y(), hp.point.x(), hp.point.y(), 0.25,
                        1.1 * g + 0.4);
        glows.add(0, _ca(lightRgb, F), hp.point.x(), hp.point.y(), g * 3.6 + 2);
        hp.scale = B;
        return _OrbFlyAt3{hp, E, w};
    }
    const _O3Proj pr = cam.project(x, y, z);
    if (!in.quick && pr.fade > 0.02) {
        const double g = 1 - flyClamp01(in.settle > 0 ? (t - in.start - in.dur) / in.settle : 1.0);
        if (g > 0.01)
            glows.add(0, _ca(lightRgb, 0.55 * g * pr.fade), pr.point.x(), pr.point.y(),
                      baseR * pr.scale * dotK * (5 * g + 3.4));
    }
    // Reached by quick arrivals, fading in on the spot, and by landed ones at full opacity, here
    // with the uncapped scale.
    return _OrbFlyAt3{pr, in.quick ? p : 1.0, 1};
}

void _OrbFly::paintOuts3d(const _O3Cam& cam, double t) {
    const double dotK = _orbDotK(cam.zoom);
    for (const _OrbFlyOut& o : outs) {
        // Without a recorded 3D place there is no path to follow, so the event just disappears.
        if (!o.has3d) continue;
        const double u = flyClamp01(o.dur > 0 ? (t - o.start) / o.dur : 1.0);
        if (u >= 1) continue;
        const double baseR = flyBase3(o.node->yearDelta);
        const double c = o.quick ? 0 : u * u;
        const auto h = _path3(o.x, o.y, o.z, -o.spin, o.lift, c);
        const _O3Proj hp = cam.project(h[0], h[1], h[2]);
        if (!(hp.fade > 0.02)) continue;
        const double a = o.quick ? 1 - u : std::pow(1 - u, 0.8);
        const double E = std::min(hp.scale, 2.2);
        const double F = baseR * E * dotK * (1 - 0.45 * c);
        const double G = a * hp.fade * 0.9;
        const QRgb rgb = o.node->nodeColor.rgb(), light = flyLight(o.node->nodeColor, 0.55);
        if (!o.quick && u > 0) {
            const double u2 = flyClamp01(u - 0.085);
            const auto tl = _path3(o.x, o.y, o.z, -o.spin, o.lift, u2 * u2);
            const _O3Proj tp = cam.project(tl[0], tl[1], tl[2]);
            if (tp.fade > 0.02)
                streaks.seg(_ca(rgb, 0), _ca(light, flyClamp01(0.45 * G)), tp.point.x(), tp.point.y(), hp.point.x(),
                            hp.point.y(), 0.25, F * 1.1 + 0.4);
        }
        // The dot itself is drawn as a glow, a tight core with a wide faint halo, so departures
        // need nothing but the batches and flush3d.
        glows.add(0, _ca(rgb, flyClamp01(G)), hp.point.x(), hp.point.y(), F * 1.25);
        glows.add(0, _ca(light, flyClamp01(0.35 * G)), hp.point.x(), hp.point.y(), F * 3.2 + 2);
    }
}

void _OrbFly::flush3d(QPainter& p) const {
    p.save();
    // Adds light where shapes overlap, so crossing streaks brighten; the flat flush blends
    // normally instead.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    _bbFlush(p, &streaks, nullptr, &glows, &_bbSprites());
    p.restore();
}

// Picks exactly b of n items, evenly spread, for the full flight: j is taken when j × b / n
// reaches a new whole number. With n = 10 and b = 3 that is j = 0, 4 and 7. If all fit the budget,
// all are taken.
bool _flyFull(qint64 j, qint64 n, qint64 b) {
    if (n <= b) return true;
    if (b <= 0) return false;
    const qint64 prev = j == 0 ? -1 : (j - 1) * b / n;
    return j * b / n != prev;
}

// Repeatable scatter from -0.5 to 0.5: the same id and constant give the same value, so an event
// keeps its path. Different constants draw separate values for spin and lift from one hash. The
// masks keep x within 31 bits, so the products fit in 64.
double _flyJitter(quint32 h, quint32 k) {
    quint64 x = (h & 0x7FFFFFFFu) ^ k;
    x ^= x >> 15;
    x = (x * 0x2C1B3C6Dull) & 0x7FFFFFFFull;
    x ^= x >> 12;
    x = (x * 0x297A2D39ull) & 0x7FFFFFFFull;
    return double(x & 0xFFFF) / 65535.0 - 0.5;
}

_OrbFly& _OrbFlyUi::fly() {
    if (!s.anim.fly) {
        s.anim.fly = std::make_shared<_OrbFly>();
        _RsOrbitViewState* st = &s;
        s.anim.flyDiff = [st](const RsOrbitNodes& old, const RsOrbitNodes& fresh) { _OrbFlyUi{*st}._flyDiff(old, fresh); };
        _OrbFly* f = s.anim.fly.get();
        // The hooks hold a plain pointer to the object owned by s.anim.fly, so that object has to
        // stay in place as long as they can be called.
        s.anim.flyKeep = [f] { f->armed = false; };
        s.anim.flyDispose = [f] {
            f->clear();
            if (f->repaint) f->repaint->stop();
            // Also lets go of the ticker that _flyFeed's callback keeps alive.
            f->toTicker = nullptr;
        };
    }
    return *s.anim.fly;
}

// Good for a single change: _flyDiff takes the flag down again, and so does flyKeep. A node change
// that nobody armed shows at once.
bool _OrbFlyUi::_flyArm() {
    fly().armed = true;
    return true;
}

namespace {
// Batch start offsets: a few events spread over just over 0.3 s, many over nearly 1.8 s.
double flySpread(qsizetype n) { return (1 - std::exp(-double(n) / 150)) * 1.5 + 0.3; }

// In day order, ties by id; each day key is read once.
void flySortByDay(RsOrbitNodes& nodes) {
    std::vector<std::pair<qint64, qsizetype>> keyed(size_t(nodes.size()));
    for (qsizetype i = 0; i < nodes.size(); ++i) keyed[size_t(i)] = {_ymdKey(*nodes[i]->event), i};
    std::sort(keyed.begin(), keyed.end(), [&nodes](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return nodes[a.second]->event->id < nodes[b.second]->event->id;
    });
    RsOrbitNodes out;
    out.reserve(nodes.size());
    for (const auto& k : keyed) out.append(nodes[k.second]);
    nodes = std::move(out);
}
} // namespace

// Turns the difference between two node lists into flights. Events in both lists get a move, new
// ones an arrival and missing ones a departure, each starting from where the event is on screen
// now, even halfway through an earlier flight.
void _OrbFlyUi::_flyDiff(const RsOrbitNodes& old, const RsOrbitNodes& fresh) {
    _OrbFly& f = fly();
    const bool wasArmed = f.armed;
    f.armed = false;
    if (!wasArmed) return;
    // The replay's run joins this test once it lands.
    if (!_flyOn() || s.playing || s.mode == _OrbMode::mindmap) {
        f.clear();
        return;
    }
    const double t = _orbFlyNow();
    f.prune(t);
    const double sp = _flySpdUsed();

    // The 3D places of the layout shown until now, when it is current.
    QHash<QString, std::array<double, 3>> placed;
    const bool have3d = flyIs3d(s.mode) && _o3Current(s);
    if (have3d)
        for (const _O3& it : s.o3->items)
            if (it.node && it.node->event) placed.insert(it.node->event->id, {it.x, it.y, it.z});
    auto present3d = [&](const QString& id) -> std::optional<std::array<double, 3>> {
        if (!have3d) return std::nullopt;
        auto it = placed.constFind(id);
        if (it == placed.cend()) return std::nullopt;
        auto mv = f.moves.constFind(id);
        // An event still moving is between its start and its settled place, so the mix at time t
        // is used; taking the settled place would make it jump.
        if (mv != f.moves.cend() && mv->has3d) {
            const double e = mv->e(t);
            return std::array<double, 3>{mv->x + ((*it)[0] - mv->x) * e, mv->y + ((*it)[1] - mv->y) * e,
                                         mv->z + ((*it)[2] - mv->z) * e};
        }
        return *it;
    };

    QHash<QString, const _RsOrbitNode*> oldById, newById;
    oldById.reserve(old.size());
    newById.reserve(fresh.size());
    for (const auto& n : old) oldById.insert(n->event->id, n.get());
    for (const auto& n : fresh) newById.insert(n->event->id, n.get());
    RsOrbitNodes arrivals, departures;
    for (const auto& n : fresh)
        if (!oldById.contains(n->event->id)) arrivals.append(n);
    for (const auto& n : old)
        if (!newById.contains(n->event->id)) departures.append(n);

    f.moves.reserve(f.moves.size() + fresh.size());
    for (const auto& n : fresh) {
        const QString& id = n->event->id;
        auto oi = oldById.constFind(id);
        if (oi == oldById.cend()) continue;
        const _RsOrbitNode& o = **oi;
        double a0 = o.angle, r0 = o.radius;
        // Same for the flat place: the running move is read here, before the insert at the end of
        // the loop replaces it.
        if (auto mv = f.moves.constFind(id); mv != f.moves.cend()) {
            const double e = mv->e(t);
            a0 = mv->fromAngle + _ofWrap(o.angle - mv->fromAngle) * e;
            r0 = mv->fromRadius + (o.radius - mv->fromRadius) * e;
        }
        const double da = _ofWrap(n->angle - a0);
        const auto p3 = present3d(id);
        // Hardly changed events get no move. One with a known 3D place gets it regardless, because
        // its new 3D place is not available here to compare with.
        if (std::abs(da) <= 0.0001 && std::abs(n->radius - r0) <= 0.0001 && !p3) continue;
        _OrbFlyMove m;
        m.fromAngle = a0;
        m.fromRadius = r0;
        if (p3) m.x = (*p3)[0], m.y = (*p3)[1], m.z = (*p3)[2], m.has3d = true;
        m.start = t;
        m.dur = 0.85 / sp;
        f.moves.insert(id, m);
    }

    if (!arrivals.isEmpty() && !f.outs.isEmpty()) {
        QSet<QString> back;
        back.reserve(arrivals.size());
        for (const auto& n : arrivals) back.insert(n->event->id);
        // An event that returns while it is still flying out would otherwise be drawn twice,
        // leaving and arriving.
        f.outs.removeIf([&back](const _OrbFlyOut& o) { return back.contains(o.node->event->id); });
    }

    flySortByDay(arrivals);
    const qsizetype na = arrivals.size();
    qint64 inFlight = 0;
    // Flights of earlier batches that have not landed use up the budget, so quick changes in a row
    // do not pile up full flights; the surplus arrives the quick way.
    for (const _OrbFlyIn& in : std::as_const(f.ins))
        if (!in.quick && t < in.start + in.dur) ++inFlight;
    const qint64 budgetIn = std::max<qint64>(0, kOrbFlyBudget - inFlight);
    QList<QPair<_TkItem, double>> landed;
    landed.reserve(na);
    f.ins.reserve(f.ins.size() + na);
    for (qsizetype j = 0; j < na; ++j) {
        const auto& n = arrivals[j];
        _OrbFlyIn in;
        // Spreads the starts evenly in day order. For 100 events at speed 1 the spread is (1 -
        // e^(-0.667)) × 1.5 + 0.3, about 1.03 s, which is the last one's offset. A single event
        // starts at once, which also avoids dividing by zero.
        in.start = na >= 2 ? t + flySpread(na) / sp * double(j) / double(na - 1) : t;
        in.quick = !_flyFull(j, na, budgetIn);
        in.dur = (in.quick ? 0.35 : 1.05) / sp;
        in.settle = (in.quick ? 0.3 : 0.45) / sp;
        const quint32 h = _orbTextHash(n->event->id);
        in.spin = _flyJitter(h, 0x6BE302D5u) * 1.8;
        in.lift = _flyJitter(h, 0x2851F637u) * 1.6;
        f.ins.insert(n->event->id, in);
        _TkItem row;
        row.event = n->event;
        row.color = n->nodeColor;
        // Carries the start of the flight, not the moment of landing.
        landed.append({row, in.start});
    }

    flySortByDay(departures);
    const qsizetype nd = departures.size();
    qint64 outsFull = 0;
    for (const _OrbFlyOut& o : std::as_const(f.outs))
        if (!o.quick) ++outsFull;
    const qint64 budgetOut = std::max<qint64>(0, kOrbFlyBudget - outsFull);
    QSet<QString> gone;
    gone.reserve(nd);
    for (qsizetype j = 0; j < nd; ++j) {
        const auto& n = departures[j];
        const QString& id = n->event->id;
        _OrbFlyOut o;
        o.node = n;
        // Departures are spread over 0.6 of the time arrivals would take.
        o.start = nd >= 2 ? t + flySpread(nd) * 0.6 / sp * double(j) / double(nd - 1) : t;
        o.quick = !_flyFull(j, nd, budgetOut);
        o.dur = (o.quick ? 0.3 : 0.8) / sp;
        const quint32 h = _orbTextHash(id);
        o.spin = _flyJitter(h, 0x6BE302D5u) * 1.8;
        o.lift = _flyJitter(h, 0x2851F637u) * 1.6;
        // Has to come before the move is removed below, since present3d uses that move to find the
        // current place.
        if (const auto p3 = present3d(id)) o.x = (*p3)[0], o.y = (*p3)[1], o.z = (*p3)[2], o.has3d = true;
        // Drops any arrival or move still running for it, so the event is tracked as a departure
        // alone.
        f.ins.remove(id);
        f.moves.remove(id);
        f.outs.append(o);
        gone.insert(id);
    }

    if (f.toTicker && (!landed.isEmpty() || !gone.isEmpty())) f.toTicker(landed, gone, t);

    if (f.busy()) {
        QVariantAnimation* c = _flyTick();
        if (c && c->state() != QAbstractAnimation::Running) c->start();
    }
}

QVariantAnimation* _OrbFlyUi::_flyTick() {
    _OrbFly& f = fly();
    if (!f.repaint) {
        auto* c = new QVariantAnimation(&s);
        c->setStartValue(0.0);
        c->setEndValue(1.0);
        c->setDuration(1000);
        // Loops without end as a frame clock; the animated value itself is not used.
        c->setLoopCount(-1);
        _RsOrbitViewState* st = &s;
        QObject::connect(c, &QVariantAnimation::valueChanged, c, [st, c] {
            _OrbFly& fl = _OrbFlyUi{*st}.fly();
            // Prunes first so the frame shows no finished flight, and stops after the signal so
            // that one last frame is drawn with the flights gone.
            fl.prune(_orbFlyNow());
            Q_EMIT st->tick();
            if (!fl.busy()) c->stop();
        });
        f.repaint = c;
    }
    return f.repaint;
}

// Unlike fly() it creates nothing, so it can be asked each frame; null means there is no flight to
// draw.
std::shared_ptr<_OrbFly> _OrbFlyUi::_flyNowOrNull() {
    // The replay draws over the orbit: no flight shows while it is up.
    if (s.anim.bbOn) return nullptr;
    if (s.anim.fly && s.anim.fly->busy()) return s.anim.fly;
    return nullptr;
}

void _OrbFlyUi::_flyFeed(std::shared_ptr<_OrbTick> tick) {
    if (!tick) {
        fly().toTicker = nullptr;
        return;
    }
    // The callback holds the ticker by shared pointer, keeping it alive until a null feed or
    // flyDispose drops it.
    fly().toTicker = [tick](const QList<QPair<_TkItem, double>>& arrivals, const QSet<QString>& departed, double t) {
        tick->flyAdd(arrivals, departed, t);
    };
}

void _OrbFlyUi::_flyInit(std::function<void()> rebuild) {
    if (_flyLoaded()) return;
    // The queued rebuild may come up after the state is gone, hence the guarded pointer.
    QPointer<_RsOrbitViewState> alive(&s);
    // The preferences store answers at once; the rebuild waits for the row being built.
    if (_rsOrbFlyRead() && rebuild)
        QMetaObject::invokeMethod(
            &s, [alive, rebuild] { if (alive) rebuild(); }, Qt::QueuedConnection);
}

QWidget* _OrbFlyUi::_flyRow(std::function<void()> rebuild, QWidget* parent) {
    // Runs before the settings are read below, so even the first row already shows the stored
    // values.
    _flyInit(rebuild);
    const bool on = _flyOn();
    // The panel is dark in every mode.
    const QColor ink = QColor::fromRgba(0xF2FFFFFF), dim = QColor::fromRgba(0x73FFFFFF);
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("orbFlyRow"));
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(4, 2, 4, 2);
    lay->setSpacing(6);

    auto* chip = new QToolButton(row);
    chip->setObjectName(QStringLiteral("orbFlyChip"));
    chip->setCheckable(true);
    chip->setChecked(on);
    chip->setText((on ? QStringLiteral("☑ ✦ ") : QStringLiteral("☐ ✦ ")) +
                  rsKE(QStringLiteral("날아오기"), QStringLiteral("Fly-in")));
    chip->setToolTip(rsKE(QStringLiteral("칸을 켜면 사건이 날아와 자리 잡고, 끄면 날아 나갑니다 · 끄면 바로 나타남"),
                          QStringLiteral("Ticking a column flies its events in to settle; unticking flies them out · "
                                         "off = appear instantly")));
    chip->setStyleSheet(on ? QStringLiteral("QToolButton{background:#1F9AA3B2;border:1px solid #669AA3B2;border-radius:"
                                            "10px;padding:2px 8px;color:%1;}")
                                 .arg(ink.name(QColor::HexArgb))
                           : QStringLiteral("QToolButton{background:transparent;border:1px solid #269AA3B2;"
                                            "border-radius:10px;padding:2px 8px;color:%1;}")
                                 .arg(dim.name(QColor::HexArgb)));
    _RsOrbitViewState* st = &s;
    QObject::connect(chip, &QToolButton::clicked, row, [st, rebuild] {
        _flyOn() = !_flyOn();
        // Switching off ends flights in progress, so the events stand at their places at once.
        if (!_flyOn() && st->anim.fly) st->anim.fly->clear();
        if (rebuild) rebuild();
        rsOrbFlySave();
    });
    lay->addWidget(chip);

    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setObjectName(QStringLiteral("orbFlySpeed"));
    // The slider holds thousandths of log2 of the speed, so equal steps are equal ratios: -1000 is
    // ×0.5, 0 is ×1 and 2000 is ×4.
    slider->setRange(int(std::lround(_kFlySpdL2Min * 1000)), int(std::lround(_kFlySpdL2Max * 1000)));
    // Set before valueChanged is connected, so the rounded position is not written back over the
    // stored speed.
    slider->setValue(int(std::lround(std::log2(_flySpdUsed()) * 1000)));
    slider->setEnabled(on);
    slider->setToolTip(rsKE(QStringLiteral("날아오기 속도"), QStringLiteral("Fly-in speed")));
    lay->addWidget(slider, 1);

    auto* label = _spdTapLabel(on ? ink : dim, {}, _flySpdUsed(), 11, 42, 800, row);
    label->setObjectName(QStringLiteral("orbFlySpeedLabel"));
    label->setFixedSize(42, 30);
    label->setEnabled(on);
    label->setToolTip(rsKE(QStringLiteral("누르면 ×1"), QStringLiteral("Tap for ×1")));
    QObject::connect(label, &QToolButton::clicked, row, [rebuild] {
        _flySpd() = 1.0;
        if (rebuild) rebuild();
        rsOrbFlySave();
    });
    QPointer<QToolButton> shown(label);
    QObject::connect(slider, &QSlider::valueChanged, row, [shown](int v) {
        // A drag changes the speed in memory and the label, and the store is written on release.
        // Flights under way keep the durations they were given; the new speed counts from the next
        // change.
        _flySpd() = _spdOfL2(v / 1000.0);
        if (shown) shown->setText(_spdLabel(_flySpd()));
    });
    QObject::connect(slider, &QSlider::sliderReleased, row, [] { rsOrbFlySave(); });
    lay->addWidget(label);
    return row;
}

} // namespace zelvora
