/*
 * Draws one frame of a replay at a time from 0 to 1: dots spiral in from outside, vanish into a
 * dark hole, the frame goes black, then a light breaks out and a second set of dots pours from the
 * centre. The constructor turns the time into progress values for the phases. paint first runs
 * fill, which places the dots and queues strokes and sprites in the scene's buffer, and then lays
 * sky, rings, light, queue, hole, flash, hover ring and year over one another. Links, sparks and
 * hover ring reuse the positions fill left there, so fill must come first.
 */
#include "ui/research/replay/replay_painter.h"

#include "ui/research/orbit/orbit_camera.h"
#include "ui/research/orbit/orbit_geometry.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <cmath>
#include <numbers>
#include <vector>

namespace zelvora {

namespace {
constexpr double kBbPi = std::numbers::pi;
// There is no alpha byte in this value, so an opacity has to be joined to it before it reaches
// QColor::fromRgba, which would otherwise read it as fully transparent.
constexpr QRgb kBbWhite = 0xFFFFFF;

// The test for NaN comes first because clamp hands a NaN back unchanged. Infinities need no test:
// they clamp to 0 or 1.
double bbC01(double x) { return std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0); }

// A camera value that is not a number stands at its rest.
double bbFinite(double v, double rest = 0) { return std::isfinite(v) ? v : rest; }
QPointF bbFinite(QPointF v) { return QPointF(bbFinite(v.x()), bbFinite(v.y())); }

// The ease-in curve through (0.55, 0.085) and (0.68, 0.53): y at the x given, found by bisection.
double bbEaseIn(double x) {
    x = bbC01(x);
    // One coordinate of a cubic Bézier whose ends are fixed at 0 and 1; the two inner control
    // values are the arguments, so the same lambda serves x and y.
    auto bz = [](double p1, double p2, double s) {
        const double r = 1 - s;
        return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
    };
    // The x coordinate rises steadily with the curve parameter, so halving the interval 40 times
    // closes in on the one parameter that gives x, to within about 2^-40.
    double lo = 0, hi = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (bz(0.55, 0.68, mid) < x ? lo : hi) = mid;
    }
    return bz(0.085, 0.53, (lo + hi) / 2);
}

// Mixes alpha along with the colour, so opaque results need 0xFF in the top byte of both inputs.
// Channels are rounded, not cut: halfway from 0xFF000000 to 0xFF05060F is 2.5, 3 and 7.5, which
// gives 3, 3 and 8.
QColor bbMixColour(QRgb a, QRgb b, double f) {
    f = bbC01(f);
    auto ch = [f](int x, int y) { return int(std::lround(x + (y - x) * f)); };
    return QColor(ch(qRed(a), qRed(b)), ch(qGreen(a), qGreen(b)), ch(qBlue(a), qBlue(b)), ch(qAlpha(a), qAlpha(b)));
}

// fromRgba keeps the alpha byte; QColor's constructor from a QRgb would drop it and make the
// colour opaque.
QColor bbArgb(QRgb rgb, double opacity) { return QColor::fromRgba(_ca(rgb, opacity)); }

// Whether the rings are stroked by the painter even where they could be drawn into the frame.
std::atomic<bool> bbRingsByPainter{false};

// A soft stroke: the pen and two wider, fainter ones around it stand in for a blur of `sigma`.
void bbSoftStroke(QPainter& p, const QRectF& oval, double width, double sigma, QRgb rgb, double opacity) {
    p.setBrush(Qt::NoBrush);
    const double widths[3] = {width + 4 * sigma, width + 2 * sigma, width};
    const double shares[3] = {0.18, 0.3, 0.55};
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(bbArgb(rgb, opacity * shares[i]), widths[i]));
        p.drawEllipse(oval);
    }
}

QRectF bbCircle(QPointF c, double r) { return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r); }

// A disc of a radial gradient in the painter's mode: straight into the frame's pixels where the
// painter allows it, which takes no gradient, brush or thread pool of the painter's; by the
// painter otherwise.
using BbStop = std::pair<double, QRgb>;
// The stops carry their own alpha. When the painter has to draw the disc, its pen and brush are
// left changed, so callers must restore them.
template <size_t N> void bbGradientDisc(QPainter& p, QPointF c, double r, const std::array<BbStop, N>& stops) {
    if (_bbRadialDisc(p, c, r, stops.data(), int(N))) return;
    QRadialGradient g(c, r);
    for (const auto& [at, colour] : stops) g.setColorAt(at, QColor::fromRgba(colour));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(bbCircle(c, r));
}

// A line of text kept as a picture in its colour at full strength, by text, pixel size, weight,
// colour and base font: laid with the painter's opacity, a frame draws it without laying the text
// out or allocating. The few a replay shows are kept; past 64 the oldest goes.
struct BbKeptLabel {
    QString text;
    int px, weight;
    QRgb rgb;
    QFont base;
    QImage img;
};
// The reference points into the kept vector, so it holds good until the next call on this thread,
// which may erase or add an entry and move the others. Use it at once and don't store it.
const QImage& bbLabel(const QString& text, int px, int weight, QRgb rgb, const QFont& base) {
    thread_local std::vector<BbKeptLabel> kept;
    for (const BbKeptLabel& k : kept)
        if (k.px == px && k.weight == weight && k.rgb == rgb && k.text == text && k.base == base) return k.img;
    // The front entry is the one made first, not the one least recently used: a hit does not move
    // an entry back in the queue.
    if (kept.size() >= 64) kept.erase(kept.begin());
    QFont font = base;
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    const QFontMetricsF fm(font);
    const QString line = fm.elidedText(text, Qt::ElideRight, 260);
    const double w = fm.horizontalAdvance(line), h = fm.height();
    // The picture is two pixels larger each way than the measured text, and the text is drawn from
    // (1, 1), so edge pixels that spill a little past the measured box are not cut off.
    QImage img(int(std::ceil(w)) + 2, int(std::ceil(h)) + 2, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter lp(&img);
        lp.setFont(font);
        // fromRgb makes the colour opaque whatever the top byte holds. The fading is left to the
        // painter's opacity, so one picture serves all strengths of a colour.
        lp.setPen(QColor::fromRgb(rgb));
        lp.drawText(QRectF(1, 1, w, h), Qt::AlignCenter | Qt::TextSingleLine, line);
    }
    kept.push_back({text, px, weight, rgb, base, std::move(img)});
    return kept.back().img;
}

// The kept line centred on the point, at the colour's own alpha.
void bbDrawLabel(QPainter& p, const QString& text, QPointF centre, QColor colour, double size, int weight) {
    // Written as a negated comparison so that a NaN size is turned away too; a fully transparent
    // label is dropped before a picture is made for it.
    if (!(size > 0) || !std::isfinite(size) || colour.alpha() == 0) return;
    // The size is rounded to whole pixels and the alpha is masked off before the lookup. Sizes
    // 11.6 and 12.4 therefore share the 12 pixel picture, and a fading label does not fill the
    // store with one picture for each alpha.
    const QImage& img = bbLabel(text, std::max(1, int(std::lround(size))), weight, colour.rgb() & 0xFFFFFFu, p.font());
    const double was = p.opacity();
    p.setOpacity(was * colour.alphaF());
    p.drawImage(QPointF(centre.x() - img.width() / 2.0, centre.y() - img.height() / 2.0), img);
    p.setOpacity(was);
}

// The rings' labels, made once: "+Y" after the pivot, "−Y" before it.
const QString& bbRingLabel(bool after, int year) {
    static const std::array<std::array<QString, 2>, 6> labels = [] {
        std::array<std::array<QString, 2>, 6> out;
        const int years[] = {1, 5, 25, 100, 500, 2000};
        for (int i = 0; i < 6; ++i)
            out[size_t(i)] = {QStringLiteral("\u2212") + QString::number(years[i]), QStringLiteral("+") + QString::number(years[i])};
        return out;
    }();
    const int years[] = {1, 5, 25, 100, 500, 2000};
    for (int i = 0; i < 6; ++i)
        if (years[i] == year) return labels[size_t(i)][after ? 1 : 0];
    return labels[0][after ? 1 : 0];
}
} // namespace

// Smoothstep: flat at both ends, so motions start and stop without a jerk. A quarter of the way in
// gives 0.0625 * 2.5 = 0.156. The input is clamped here, so callers may pass values outside 0 to
// 1.
double _RsBigBangPainter::_sm(double x) {
    x = bbC01(x);
    return x * x * (3 - 2 * x);
}

// Cubic ease-out, quick at first and slow at the end: 0.5 gives 1 - 0.125 = 0.875.
double _RsBigBangPainter::_eo(double x) {
    x = bbC01(x);
    return 1 - (1 - x) * (1 - x) * (1 - x);
}

// The values are cleaned before anything is derived from them: a time that is not a number becomes
// 0, and a zoom that is not finite and positive becomes 1, which keeps the logarithm taken of it
// in _place defined.
_RsBigBangPainter::_RsBigBangPainter(_OrbAnim& scene, qint64 pivot, bool flat, const QImage& atlas, QPointF flatPan,
                                     double pitch, double t, double rotation, double clock, double yaw, double zoom,
                                     QPointF pan3, std::function<double(double)> ring)
    : _s(scene), _pivot(pivot), _flat(flat), _atlas(atlas), _flatPan(bbFinite(flatPan)), _pitch(bbFinite(pitch)),
      _t(std::isnan(t) ? 0 : std::clamp(t, 0.0, 1.0)), _rotation(bbFinite(rotation)), _clock(bbFinite(clock)),
      _yaw(bbFinite(yaw)), _zoom(std::isfinite(zoom) && zoom > 0 ? zoom : 1), _pan3(bbFinite(pan3)),
      _ring(ring ? std::move(ring) : _rf) {
    // From here on the time is split into phases. Neither before nor lit holds from 0.5 up to
    // 0.55, and fill takes that gap as the dark stretch. The windows overlap on purpose of the
    // numbers: light runs from 0.55 to 0.64 while flash runs from 0.55 to 0.81.
    const double t0 = _t;
    gather = bbC01(t0 / kBbGather);
    v = bbC01((t0 - kBbGather) / 0.1);
    pour = bbC01((t0 - kBbPourAt) / kBbPour);
    before = t0 < 0.5;
    lit = t0 >= 0.55;
    out = t0 >= kBbPourAt;
    done = t0 >= 0.95;
    light = lit ? bbC01((t0 - 0.55) / 0.09) : 0;
    flash = lit ? bbC01((t0 - 0.55) / 0.26) : 0;
    // Where only the second half is shown, the light counts as settled from the start, which
    // removes the swelling, the pulse and the year's glow.
    settle = _s.bbPostOnly ? 1 : _sm((t0 - kBbPourAt) / 0.08);
    ret = _sm((t0 - 0.78) / 0.1);
    // Squared, so the pull into the hole begins gently: halfway through it is 0.25.
    suck = before ? v * v : 0;
    // The sky holds full strength until v reaches 0.3 and is gone at 1. In the second half it
    // stays at 0 until 0.78 and is back by 0.88.
    sky = before ? 1 - _sm((v - 0.3) / 0.7) : ret;
    hole = _sm(v) * 0.06 + 0.025;
    arrive = before ? bbEaseIn(gather) * 0.97 + 0.03 : 1;
    kd = _orbDotK(_zoom);
}

// Places a gathering dot at rest radius a, progress b and pull c, leaving the result in _rho and
// _alpha. The next call overwrites both, so a caller that needs a value later must copy it first.
void _RsBigBangPainter::_pre(const _BbDot& dot, double a, double b, double c) {
    const double d = dot.appear;
    // The flight in takes 0.121 of progress after the dot appears, eased out. With a rest radius
    // of 0.5 it starts at 1.15; halfway, e is 0.875, so the radius is 1.15 - 0.65 * 0.875 = 0.58
    // and the remaining turn 1.1 * 0.125 = 0.14 radians.
    const double q = bbC01((b - d) / 0.121);
    const double e = 1 - (1 - q) * (1 - q) * (1 - q);
    const double f0 = std::max(a + 0.12, 1.15);
    // After arrival the dot drifts inward until the gathering ends, losing at most 45 percent of
    // its radius. The floor of 0.05 keeps the divisor positive for dots that appear so late that
    // no time is left.
    const double h = bbC01((b - d - 0.121) / std::max(1 - d - 0.121, 0.05));
    const double hh = 0.45 * h * h;
    // Dividing by the radius plus 0.25 makes inner dots turn further than outer ones during the
    // drift; the 0.25 keeps the quotient finite at radius 0.
    _alpha = 1.1 * (1 - e) + 0.9 * hh / (a + 0.25);
    _rho = (f0 + (a - f0) * e) * (1 - hh);
    // The pull shrinks the radius to nothing while winding the dot up to 7.6 radians further at
    // full strength.
    if (c > 0) {
        _alpha += c * (5 * c + 2.6);
        _rho *= 1 - c;
    }
}

// The way out, with b as the dot's age in arrival times; ages below 0 or above 1 are clamped, so a
// tail asked for before the start sits at the centre. Glyph dots reach their radius at age 0.8 and
// keep the last fifth for landing. At age 0.4 such a dot has covered 0.875 of its radius and still
// lacks 0.175 radians of turn.
void _RsBigBangPainter::_post(const _BbDot& dot, double a, double b) {
    const double c = bbC01(b);
    const bool glyph = dot.arabic >= 0;
    const double vv = glyph ? bbC01(c / 0.8) : c;
    const double swirl = glyph ? 1.4 : 0.8;
    const double e = 1 - (1 - vv) * (1 - vv) * (1 - vv);
    _rho = a * e;
    _alpha = -(1 - e) * swirl;
}

// Turns the dot's direction about the z axis by alpha, scales it by rho and hands the point to
// proj, whose out values then belong to this dot. A second call for the tail replaces them, which
// is why callers copy x and y first.
void _RsBigBangPainter::_place(_BbProj& proj, const _BbGeo& geo, int i, double rho, double alpha) const {
    const double ux = geo.ux[size_t(i)], uy = geo.uy[size_t(i)], uz = geo.uz[size_t(i)];
    const double ca = std::cos(alpha), sa = std::sin(alpha);
    // Flat views that are zoomed in get a little parallax from each dot's depth. At zoom 4 and
    // depth 1 the factor is 4^0.1 = 1.15, at depth 0.5 it is 1. It fades out for radii below 0.25,
    // so dots near the centre stay together.
    const bool spread = proj.flat && _zoom > 1.0001 && size_t(i) < geo.depth.size();
    if (spread)
        proj.mix = (std::exp(std::log(_zoom) * 0.2 * (geo.depth[size_t(i)] - 0.5)) - 1) * bbC01(rho / 0.25) + 1;
    proj.p((ux * ca - uy * sa) * rho, (ux * sa + uy * ca) * rho, uz * rho);
    // The projection is shared by the whole frame, so the factor is put back to 1; otherwise it
    // would leak into the burst and whatever else is placed next.
    proj.mix = 1;
}

// Works out the frame and queues it without touching a painter. The buffer is made large enough
// for the longer of the two dot lists, since both halves write into the same arrays.
void _RsBigBangPainter::fill(QSizeF size) {
    _size = size;
    _BbBuf& buf = *_s.bbBuf;
    buf.ensure(int(std::max(_s.bbPre.size(), _s.bbPost.size())));
    buf.strokesA.reset();
    buf.strokesB.reset();
    buf.sprites.reset();
    // Zero here means that no dot can be hovered unless one of the two halves below fills its part
    // of the buffer in this frame.
    buf.drawn = 0;
    _dark = !before && !lit;
    // In the dark stretch the projection is not built for this frame, so paint has to return on
    // _dark before reaching anything that uses it.
    if (_dark) return;
    _proj.emplace(size, _flat, _flatPan, _pan3, _zoom, _rotation, _yaw, _pitch);
    _BbProj& proj = *_proj;
    _R = proj.R;
    _u = _orbCoreR(_R, _zoom);
    for (_BbVBuf* b : {&buf.strokesA, &buf.strokesB}) b->width = size.width(), b->height = size.height();
    buf.sprites.width = size.width(), buf.sprites.height = size.height();

    if (sky > 0.01)
        for (const QPointF& st : _orbStars()) {
            // The star's own x shifts the phase, so the stars do not twinkle together. The opacity
            // swings between 0.25 and 0.55 of the sky's strength.
            const double o = ((std::sin(40 * st.x() + 1.7 * _clock) * 0.5 + 0.5) * 0.3 + 0.25) * sky;
            buf.sprites.add(0, _ca(kBbWhite, o), (st.x() * 0.5 + 0.5) * size.width(), (st.y() * 0.5 + 0.5) * size.height(),
                            (std::abs(st.x()) * 0.9 + 0.5) * 3.2);
        }
    proj.p(0, 0, 0);
    // The origin's place on the frame is kept for the rings, light, hole, flash and year, which
    // all centre on it.
    _c = QPointF(proj.outX, proj.outY);

    // Dots and geometry are read by the same index, so a half is left out while its geometry is
    // absent or has a different length.
    if (before && _s.bbPreGeo && _s.bbPreGeo->size() == _s.bbPre.size()) _gathering(proj, size);
    if (out && _s.bbPostGeo && _s.bbPostGeo->size() == _s.bbPost.size()) _pouring(proj, size);
    if (out) _burst(proj);
    if (lit) {
        const double rise = _sm(bbC01(light / 0.7));
        // A short bell-shaped swell around light 0.78, which fades away as the light settles.
        // These formulas down to rc repeat those in _drawLight; a change to one must be made in
        // the other, or the glow and the disc come apart in size.
        const double pulse = std::exp(-std::pow((light - 0.78) / 0.07, 2)) * (1 - settle);
        const double flicker = std::sin(9 * _clock);
        const double S = 0.06 * _u;
        const double rc = (0.97 * rise + 0.03) * S * ((1 - settle) * 0.5 + 1) * (0.06 * flicker + 0.94) * (0.15 * pulse + 1);
        buf.sprites.add(0, _ca(0xFFE082, (0.25 * pulse + 0.3) * (0.7 * rise + 0.3) * 0.75), _c.x(), _c.y(), 2.4 * rc);
    }
}

// Queues the first half: dots with tails and glints, then links, mesh and sparks. The later passes
// read the positions, ages and alphas that the loop over the dots has stored, so their order
// matters.
void _RsBigBangPainter::_gathering(_BbProj& proj, QSizeF size) {
    _BbBuf& buf = *_s.bbBuf;
    const BbDots& dots = _s.bbPre;
    const _BbGeo& geo = *_s.bbPreGeo;
    const double g = gather;
    int l = 0, cands = 0;
    for (size_t i = 0; i < dots.size(); ++i) {
        const _BbDot& d = dots[i];
        // Stopping at the first dot yet to appear relies on the list being sorted by appear. In an
        // unsorted list, dots behind a late one would be missing.
        if (d.appear > g) break;
        _pre(d, geo.len[i], g, suck);
        const double rho = _rho;
        _place(proj, geo, int(i), _rho, _alpha);
        const double x = proj.outX, y = proj.outY, sc = proj.outScale, al = proj.outAlpha;
        // Dots fade as they near the hole: fully visible from 2.2 times its radius, gone at 0.6
        // times.
        const double f = v > 0 ? _sm(bbC01((rho - 0.6 * hole) / (1.6 * hole))) : 1;
        const double rn = bbC01(rho / 0.85);
        const double age = (g - d.appear) / kBbArrive;
        const bool settled = age >= 1;
        const double M = al * (0.45 * arrive + 0.55) * f;
        const double s = (_sm(rn) * 2.4 + 0.6) * sc * kd;
        const double tw = std::sin((d.twinkle * _clock + d.phase) * 2 * kBbPi);
        if ((!settled || v > 0) && M > 0.01) {
            // The tail's far end is the same dot worked out slightly earlier, in progress and in
            // pull: at v 0.5 the dot has a pull of 0.25 and its tail one of 0.38 squared, 0.144.
            // If that moment lies before the dot appeared, _pre clamps it to the starting point.
            const double tc = bbC01(v - 0.12);
            _pre(d, geo.len[i], g - 0.035, tc * tc);
            _place(proj, geo, int(i), _rho, _alpha);
            const double tx = proj.outX, ty = proj.outY;
            // The tail is two tapering strokes, a wide coloured one under a thin white one. Both
            // are transparent at the far end and brightest at the dot.
            buf.strokesA.seg(_ca(d.rgb, 0), _ca(d.rgbPale, 0.42 * M), tx, ty, x, y, 0.3, 1.3 * s + 0.8);
            buf.strokesB.seg(_ca(d.rgbPale, 0), _ca(kBbWhite, 0.6 * M), tx, ty, x, y, 0.15, 0.45 * s + 0.3);
        }
        buf.sprites.add(0, _ca(d.rgbPale, M), x, y, 4 * s);
        const double a2 = (1 - rn) * (1 - suck);
        buf.sprites.add(0,
                        _ca(d.rgb, (0.4 * a2 + 0.16) * ((tw * 0.5 + 0.5) * 0.55 + 0.45) * M * (settled ? 1 : 1.4) * 0.6),
                        x, y, 4 * s + (9 * a2 * arrive + 3 + (settled ? 0 : 5)) * sc * 0.75);
        if (v == 0 && (d.sparkly || !settled || a2 > 0.55)) {
            double gl = std::sin((0.7 * d.twinkle * _clock + d.phase) * 2 * kBbPi);
            // The sixth power turns a slow sine into a short flash, since the glint passes the
            // 0.03 limit below only while the sine is above about 0.56. The negative half is cut
            // first, because an even power would make it flash as well.
            gl = gl > 0 ? std::pow(gl, 6) : 0;
            if (gl > 0.03)
                buf.sprites.add(1, _ca(kBbWhite, gl * M * (0.5 * arrive + 0.5) * 0.75), x, y, (14 * a2 + 6) * sc * kd * 0.6,
                                d.phase * kBbPi);
        }
        buf.x[i] = x, buf.y[i] = y, buf.age[i] = age, buf.size[i] = s, buf.alpha[i] = M;
        // Only dots still on their way in can strike sparks, and none do once the pull has begun.
        if (v == 0 && age >= 0 && age < 1) buf.candidates[size_t(cands++)] = qint32(i);
        l = int(i) + 1;
    }
    buf.side = false;
    // Late in the pull the dots are nearly gone, so the count is set to 0 and paint draws no hover
    // ring round them. The local count still serves the links below.
    buf.drawn = v > 0.85 ? 0 : l;

    const double P = (0.4 * arrive + 0.6) * (1 - 0.6 * suck);
    const std::vector<qint32>& links = geo.links;
    // Links are index pairs, and an odd index at the end is ignored. Dots at or past the count
    // have not been stored in this frame, so their entries may be left from another one and are
    // skipped.
    for (size_t n = 0; n + 1 < links.size(); n += 2) {
        const int a = links[n], b = links[n + 1];
        if (a < 0 || b < 0 || a >= l || b >= l) continue;
        // The younger of the two dots decides: the link fades in while its age goes from 0.3 to
        // 0.7. Ages of 1 and 0.5 give half strength.
        const double X = bbC01((std::min(buf.age[size_t(a)], buf.age[size_t(b)]) - 0.3) / 0.4);
        if (X <= 0) continue;
        const double M = X * std::min(buf.alpha[size_t(a)], buf.alpha[size_t(b)]) * P;
        if (M < 0.005) continue;
        const _BbDot &da = dots[size_t(a)], &db = dots[size_t(b)];
        const double ax = buf.x[size_t(a)], ay = buf.y[size_t(a)], bx = buf.x[size_t(b)], by = buf.y[size_t(b)];
        buf.strokesA.seg(_ca(da.rgb, 0.06 * M), _ca(db.rgb, 0.06 * M), ax, ay, bx, by, 1.8, 1.8);
        buf.strokesB.seg(_ca(da.rgbPale, 0.22 * M), _ca(db.rgbPale, 0.22 * M), ax, ay, bx, by, 0.55, 0.55);
    }
    _meshDraw(_s.bbPreMesh, dots, buf, l, g, P);
    _collide(buf, cands, size, 8 * kd, 0.75);
}

// Queues the second half in the same order as _gathering: dots, links, mesh, sparks. It writes the
// same arrays, but here the stored age is clamped to 1, so a value of 1 means arrived.
void _RsBigBangPainter::_pouring(_BbProj& proj, QSizeF size) {
    _BbBuf& buf = *_s.bbBuf;
    const BbDots& dots = _s.bbPost;
    const _BbGeo& geo = *_s.bbPostGeo;
    const double p = pour;
    int jn = 0, cands = 0;
    for (size_t j = 0; j < dots.size(); ++j) {
        const _BbDot& dot = dots[j];
        // This list too must be sorted by appear, for the break to leave out nothing that should
        // show.
        if (dot.appear > p) break;
        const double d = (p - dot.appear) / kBbArrive;
        const double e = bbC01(d);
        const bool arriving = e < 1;
        _post(dot, geo.len[j], d);
        _place(proj, geo, int(j), _rho, _alpha);
        const double x = proj.outX, y = proj.outY, sc = proj.outScale, al = proj.outAlpha;
        const double tw = dot.twinkle * _clock;
        const double s1 = std::sin((tw + dot.phase) * 2 * kBbPi) * 0.5 + 0.5;
        const double rot = dot.phase * kBbPi;
        const double Q = 0.4 * al, R6 = 0.6 * al;
        double stored;
        if (dot.arabic < 0) {
            const double c = (_sm(e) * 1.9 + 0.6) * sc * kd;
            // The tail is skipped for the first instant, when the dot has hardly left the centre.
            // The position in x and y was copied above, because _place is run again here for an
            // earlier age.
            if (arriving && d > 0.01) {
                _post(dot, geo.len[j], d - 0.05);
                _place(proj, geo, int(j), _rho, _alpha);
                const double tx = proj.outX, ty = proj.outY;
                buf.strokesA.seg(_ca(dot.rgb, 0), _ca(dot.rgbPale, Q), tx, ty, x, y, 0.3, 1.4 * c + 0.5);
                buf.strokesB.seg(_ca(dot.rgbPale, 0), _ca(kBbWhite, R6), tx, ty, x, y, 0.15, 0.45 * c + 0.2);
            }
            buf.sprites.add(0, _ca(arriving ? dot.rgbPale : dot.rgbLight, (done ? 0.45 * s1 + 0.55 : 1) * al), x, y, 4 * c);
            const double Y = 1 - e;
            const double k = arriving ? 16 * Y + 8 : 5;
            const double ho = arriving ? (0.6 * Y + 0.4) * 0.5 : done ? 0.2 * s1 + 0.12 : (0.4 * s1 + 0.6) * 0.14;
            buf.sprites.add(0, _ca(arriving ? dot.rgbPale : dot.rgb, 0.6 * al * ho), x, y, 4 * c + 0.75 * k * sc);
            double b;
            if (arriving) {
                const double s2 = std::sin((1.3 * tw + dot.phase) * 2 * kBbPi) * 0.5 + 0.5;
                // Arriving dots flicker with a cubed sine that dims on the way. Later the glint is
                // rarer, by a ninth or tenth power, and comes from the sparkly dots alone until
                // the end phase gives it to all plain dots.
                b = s2 * s2 * s2 * (0.65 * Y + 0.35);
            } else {
                b = std::sin((tw * (done ? 0.45 : 0.7) + dot.phase) * 2 * kBbPi);
                b = (dot.sparkly || done) && b > 0 ? 0.8 * std::pow(b, done ? 9 : 10) : 0;
            }
            if (b > 0.03)
                buf.sprites.add(1, _ca(kBbWhite, 0.75 * b * al), x, y, (arriving ? 14 * Y + 10 : 9) * sc * kd * 0.6, rot);
            stored = c;
        } else {
            // The same curve as in _post, so growth and spin finish at age 0.8, just as the glyph
            // reaches its place.
            const double g8 = bbC01(e / 0.8);
            const double grow = 1 - (1 - g8) * (1 - g8) * (1 - g8);
            const bool landed = e >= 0.8;
            const double land = landed ? (e - 0.8) / 0.2 : 0;
            const double lw = 1 - land;
            // The size shrinks from 3.2 to 1 in flight, jumps to 1.45 on landing and eases back to
            // 1: at age 0.9, lw is 0.5 and the factor 1.11.
            const double k = landed ? 0.45 * lw * lw + 1 : 2.2 * (1 - grow) + 1;
            const double spin = landed ? 0 : 5 * kBbPi * (1 - grow) * (dot.phase > 0.5 ? 1 : -1);
            if (!landed && d > 0.01) {
                _post(dot, geo.len[j], d - 0.06);
                _place(proj, geo, int(j), _rho, _alpha);
                const double tx = proj.outX, ty = proj.outY;
                buf.strokesA.seg(_ca(0xFFD54F, 0), _ca(0xFFE082, Q), tx, ty, x, y, 0.3, 3.2 * sc);
                buf.strokesB.seg(_ca(kBbWhite, 0), _ca(kBbWhite, R6), tx, ty, x, y, 0.15, sc);
            }
            if (landed && e < 1) {
                buf.sprites.add(0, _ca(0xFFF3C0, 0.57 * lw * al), x, y, (30 * land + 10) * sc * kd * 0.75);
                buf.sprites.add(1, _ca(kBbWhite, 0.75 * lw * al), x, y, (26 * lw + 8) * sc * kd * 0.6, rot);
            }
            const double S = 17 * k * sc * kd;
            const double U = grow * al * (done ? 0.3 * s1 + 0.7 : 1);
            const double V = 0.35 * U;
            // Sprite cells 0 and 1 serve as glow and glint, the first set of glyphs starts at cell
            // 2 and the second at 20. An arabic index must therefore stay below 18, or it would
            // pick a cell of the other set.
            const int arabicCell = 2 + dot.arabic;
            if (dot.latin < 0) {
                buf.sprites.add(0, _ca(0xFFB300, 0.75 * V), x, y, 1.6 * S);
                buf.sprites.add(arabicCell, _ca(0xFFE7A0, U), x, y, S, spin);
            } else {
                // A dot with both glyphs changes from one to the other between ages 0.22 and 0.72.
                // At 0.47, W is 0.5: both are at half strength, the first shrunk to 0.725 of S and
                // the second grown to 0.675. At either end only one of them is queued.
                const double W = _sm(bbC01((e - 0.22) / 0.5));
                if (W < 1) {
                    buf.sprites.add(0, _ca(0xFFB300, 0.75 * V * (1 - W)), x, y, 1.6 * S * (1 - 0.4 * W));
                    buf.sprites.add(arabicCell, _ca(0xFFE7A0, (1 - W) * U), x, y, (1 - 0.55 * W) * S, spin);
                }
                if (W > 0) {
                    buf.sprites.add(0, _ca(0x7FA8FF, 0.225 * U * W), x, y, 1.55 * S * (0.5 * W + 0.5));
                    buf.sprites.add(20 + dot.latin, _ca(0xEAF1FF, U * W), x, y, (0.65 * W + 0.35) * S, spin * (1 - W));
                }
                // A flash that covers the change, strongest when both glyphs are equally visible.
                const double sg = std::sin(kBbPi * W);
                if (sg > 0.02 && W < 1) {
                    const double ss = sg * sg;
                    buf.sprites.add(0, _ca(0xFFE082, 0.45 * ss * al), x, y, (1.2 * ss + 1.4) * S);
                    buf.sprites.add(1, _ca(0xFFF3C0, 0.525 * ss * al), x, y, (1.4 * ss + 1) * S * 0.6, rot);
                }
            }
            // This size feeds the hover ring and the sparks, so a glyph stores about half its
            // drawn size, with a floor for very small ones.
            stored = std::max(2.5 * sc * kd, 0.55 * S);
            if (done) {
                double gl = std::sin((0.5 * tw + dot.phase) * 2 * kBbPi);
                gl = gl > 0 ? std::pow(gl, 10) : 0;
                if (gl > 0.03) buf.sprites.add(1, _ca(kBbWhite, 0.6375 * gl * al), x, y, 9.6 * sc * kd, rot);
            }
        }
        buf.x[j] = x, buf.y[j] = y, buf.age[j] = e, buf.size[j] = stored, buf.alpha[j] = al;
        // All dots start from the centre, so the very youngest would count as touching one
        // another; they take part once they have moved off a little.
        if (arriving && d > 0.02) buf.candidates[size_t(cands++)] = qint32(j);
        jn = int(j) + 1;
    }
    buf.side = true;
    buf.drawn = jn;

    const std::vector<qint32>& links = geo.links;
    for (size_t i = 0; i + 1 < links.size(); i += 2) {
        int a = links[i], b = links[i + 1];
        if (a < 0 || b < 0 || a >= jn || b >= jn) continue;
        // Puts the dot that appeared first at the start, so the line grows from it towards the
        // newer one.
        if (dots[size_t(b)].appear < dots[size_t(a)].appear) std::swap(a, b);
        // Growth starts 0.012 after the later dot appears and takes 0.035 of progress: 0.0175 into
        // it, K is 0.5 and the line reaches halfway.
        const double S = p - (dots[size_t(b)].appear + 0.012);
        const double K = bbC01(S / 0.035);
        if (K <= 0) continue;
        const bool fresh = !(buf.age[size_t(a)] >= 1 && buf.age[size_t(b)] >= 1);
        double M = (fresh ? 0.6 : 0.3) * std::min(buf.alpha[size_t(a)], buf.alpha[size_t(b)]);
        // Once both ends have arrived the link is dimmer and shimmers between 0.44 and 1 of its
        // strength, with a phase taken from its place in the list so that links do not pulse
        // together.
        if (!fresh) M *= 0.28 * std::sin(0.37 * double(i) + 1.7 * _clock) + 0.72;
        const _BbDot &da = dots[size_t(a)], &db = dots[size_t(b)];
        const double ax = buf.x[size_t(a)], ay = buf.y[size_t(a)], bx = buf.x[size_t(b)], by = buf.y[size_t(b)];
        const double tx = ax + (bx - ax) * K, ty = ay + (by - ay) * K;
        const QRgb far = K >= 1 ? db.rgbPale : kBbWhite;
        buf.strokesA.seg(_ca(da.rgb, 0.2 * M), _ca(db.rgb, 0.2 * M), ax, ay, tx, ty, 2.4 * kd, 2.4 * kd);
        buf.strokesB.seg(_ca(da.rgbPale, 0.85 * M), _ca(far, 0.85 * M), ax, ay, tx, ty, 0.7, 0.7);
        // While it grows, the line carries a spark at its tip. When it arrives, the far dot
        // flashes for another 0.03 of progress and the spark is gone.
        if (K < 1) {
            buf.sprites.add(0, _ca(0xFFF8E1, ((1 - K) * 0.85 + 0.15) * 0.6), tx, ty, ((1 - K) * 6 + 7) * 0.75);
        } else {
            const double cu = bbC01((S - 0.035) / 0.03);
            if (cu < 1) {
                const double cy = 1 - cu;
                buf.sprites.add(0, _ca(kBbWhite, 0.48 * cy), bx, by, (16 * cy + 6) * 0.75);
                buf.sprites.add(1, _ca(kBbWhite, 0.675 * cy), bx, by, (18 * cy + 8) * 0.6, 0.3 * double(i));
            }
        }
    }
    _meshDraw(_s.bbPostMesh, dots, buf, jn, p, 1);
    _collide(buf, cands, size, 9 * kd, 1);
}

// Queues the particles thrown out when the pouring starts. Their starts are spread over the first
// 0.55 of the burst and each lasts 0.45: of 100, number 50 runs from 0.275 to 0.725. The last one
// ends before 1, so the early return cuts none short.
void _RsBigBangPainter::_burst(_BbProj& proj) {
    const double b = bbC01((_t - kBbPourAt) / 0.18);
    if (b >= 1) return;
    _BbBuf& buf = *_s.bbBuf;
    const size_t n = _s.bbBurst.size();
    const double n1 = n >= 2 ? double(n) : 1.0;
    for (size_t l = 0; l < n; ++l) {
        const _BbBurst& pt = _s.bbBurst[l];
        const double K = (b - double(l) * 0.55 / n1) / 0.45;
        if (!(K > 0 && K < 1)) continue;
        double dx = std::cos(pt.angle), dy = std::sin(pt.angle), dz = 0;
        // Directions in space take three numbers per particle. If the list is too short for this
        // one, or the view is flat, the particle keeps its angle within the plane.
        if (!_flat && _s.bbBurstDir.size() >= 3 * l + 3)
            dx = _s.bbBurstDir[3 * l], dy = _s.bbBurstDir[3 * l + 1], dz = _s.bbBurstDir[3 * l + 2];
        const double reach = (1 - (1 - K) * (1 - K) * (1 - K)) * pt.reach * 1.1;
        proj.p(dx * reach, dy * reach, dz * reach);
        // Brightness climbs over the first 15 percent of the particle's life and falls evenly to 0
        // over the rest.
        const double rho = K < 0.15 ? K / 0.15 : 1 - (K - 0.15) / 0.85;
        buf.sprites.add(0, _ca(pt.argb, bbC01(0.525 * rho)), proj.outX, proj.outY,
                        pt.size * 2.4 * (_sm(bbC01(3 * K)) * 0.65 + 0.35) * proj.outScale);
    }
}

// Draws the lines of a mesh given as triples of two dot indices and a kind. Both halves use it:
// appeared is the number of dots stored in this frame, progress the half's own clock, and c an
// overall strength.
void _RsBigBangPainter::_meshDraw(const std::vector<qint32>& mesh, const BbDots& dots, _BbBuf& buf, int appeared,
                                  double progress, double c) const {
    if (mesh.empty() || c <= 0.003) return;
    for (size_t n = 0; n + 2 < mesh.size(); n += 3) {
        int i = mesh[n], j = mesh[n + 1];
        const int kind = mesh[n + 2];
        if (i < 0 || j < 0 || i >= appeared || j >= appeared) continue;
        // As with the links, the line grows from the earlier dot. It starts 0.02 of progress after
        // the later one and takes 0.06, so 0.05 after that dot it is half drawn.
        if (dots[size_t(j)].appear < dots[size_t(i)].appear) std::swap(i, j);
        const double m = bbC01((progress - dots[size_t(j)].appear - 0.02) / 0.06);
        if (m <= 0) continue;
        const double w = kind == 0 ? 1 : kind > 2 ? 0.55 : 0.75;
        const double u = std::min(buf.alpha[size_t(i)], buf.alpha[size_t(j)]) * c * w;
        if (u < 0.01) continue;
        const QRgb ci = dots[size_t(i)].latin < 0 ? 0xE8C27A : 0xA9C8F5;
        const QRgb cj = dots[size_t(j)].latin < 0 ? 0xE8C27A : 0xA9C8F5;
        const double ix = buf.x[size_t(i)], iy = buf.y[size_t(i)];
        const double dx = buf.x[size_t(j)] - ix, dy = buf.y[size_t(j)] - iy;
        buf.strokesA.seg(_ca(ci, 0.05 * u), _ca(cj, 0.05 * u), ix, iy, ix + dx * m, iy + dy * m, 1.4, 1.4);
        const double hw = kind == 0 ? 0.45 : 0.3;
        buf.strokesB.seg(_ca(ci, 0.3 * u), _ca(cj, 0.3 * u), ix, iy, ix + dx * m, iy + dy * m, hw, hw);
        // n moves in steps of three, so this picks one mesh entry in seven, and only once its line
        // is complete. A small light runs along it; the multiplier scatters the starting points,
        // and the sine fades the light out at both ends.
        if (m >= 1 && n % 21 == 0) {
            double f = std::fmod(std::fmod(double(n) * 0.618034, 1.0) + 0.18 * _clock, 1.0);
            // fmod keeps the sign of its input, so a negative clock would put the light before the
            // start of the line without this step.
            if (f < 0) f += 1;
            buf.sprites.add(0, _ca(0xF4F0E6, 0.5 * u * std::sin(kBbPi * f)), ix + dx * f, iy + dy * f, 3);
        }
    }
}

// Finds candidates closer together than a, and queues sparks for them. The frame is cut into cells
// of side a, so a partner can only be in the dot's own cell or one of the eight around it, and not
// every pair needs testing.
void _RsBigBangPainter::_collide(_BbBuf& buf, int n, QSizeF size, double a, double b) const {
    if (n <= 1 || !(a > 0) || !std::isfinite(a)) return;
    // The extra two columns and rows make a border one cell wide for dots just outside the frame:
    // 800 pixels at a 8 give 102 columns. The limit below stops a tiny distance from asking for a
    // huge grid, and its negated form rejects NaN as well.
    const double cw = std::ceil(size.width() / a) + 2, ch = std::ceil(size.height() / a) + 2;
    if (!(cw * ch <= 600000)) return;
    const int cols = int(cw), rows = int(ch);
    std::vector<qint32>& grid = buf.grid(cols * rows);
    auto cellOf = [&](int dot, int& cx, int& cy) {
        const double fx = std::floor(buf.x[size_t(dot)] / a) + 1, fy = std::floor(buf.y[size_t(dot)] / a) + 1;
        // Checked as doubles before the conversion, because turning a NaN or a value beyond int's
        // range into an int is undefined.
        if (!(fx >= 0 && fy >= 0 && fx < cols && fy < rows)) return false;
        cx = int(fx), cy = int(fy);
        return true;
    };
    for (int q = 0; q < n; ++q) {
        const int dot = buf.candidates[size_t(q)];
        int cx, cy;
        if (!cellOf(dot, cx, cy)) continue;
        const size_t cell = size_t(cy) * size_t(cols) + size_t(cx);
        // Each cell heads a chain: the new dot points to the former head and takes its place. The
        // walk below ends at a negative index, so empty cells must hold one when the grid is
        // handed out.
        buf.next[size_t(dot)] = grid[cell];
        grid[cell] = dot;
    }
    int pairs = 0;
    const double a2 = a * a;
    // The limit is tested between dots, not between pairs, so the final dot may take the count
    // somewhat past 160.
    for (int q = 0; q < n && pairs < 160; ++q) {
        const int f = buf.candidates[size_t(q)];
        int cx, cy;
        if (!cellOf(f, cx, cy)) continue;
        // The angle comes from the dot's index, so a glint keeps its direction from frame to
        // frame.
        const double glint = std::fmod(0.7 * f, kBbPi);
        const double fx = buf.x[size_t(f)], fy = buf.y[size_t(f)];
        for (int dyc = -1; dyc <= 1; ++dyc) {
            const int ry = cy + dyc;
            if (ry < 0 || ry >= rows) continue;
            for (int dxc = -1; dxc <= 1; ++dxc) {
                const int rx = cx + dxc;
                if (rx < 0 || rx >= cols) continue;
                for (int j = grid[size_t(ry) * size_t(cols) + size_t(rx)]; j >= 0; j = buf.next[size_t(j)]) {
                    // Takes each pair once, from its lower index, and keeps a dot from meeting
                    // itself.
                    if (j <= f) continue;
                    const double dx = buf.x[size_t(j)] - fx, dy = buf.y[size_t(j)] - fy;
                    const double d2 = dx * dx + dy * dy;
                    if (!(d2 < a2)) continue;
                    // Strength is 1 where the dots coincide and falls to 0 at distance a; half
                    // that distance gives 0.5.
                    const double w = 1 - std::sqrt(d2) / a;
                    const double mx = (fx + buf.x[size_t(j)]) / 2, my = (fy + buf.y[size_t(j)]) / 2;
                    buf.sprites.add(0, _ca(0xFFF3C0, 0.54 * w * b), mx, my, (18 * w + 6) * 0.75);
                    buf.sprites.add(1, _ca(kBbWhite, 0.75 * w * b), mx, my, (24 * w + 10) * 0.6, glint);
                    buf.sprites.add(0, _ca(kBbWhite, 0.27 * w * b), fx, fy, (7 * buf.size[size_t(f)] + 4) * 0.75);
                    buf.sprites.add(0, _ca(kBbWhite, 0.27 * w * b), buf.x[size_t(j)], buf.y[size_t(j)],
                                    (7 * buf.size[size_t(j)] + 4) * 0.75);
                    ++pairs;
                }
            }
        }
    }
}

// Lays the text out on each call, unlike bbDrawLabel, and can put a glow behind it. The painter's
// state is saved and restored around the drawing, so font, pen and brush do not leak out.
void _RsBigBangPainter::_text(QPainter& p, const QString& text, QPointF centre, QColor colour, double size,
                              std::optional<QColor> glow, int weight) {
    if (!(size > 0) || !std::isfinite(size)) return;
    QFont font = p.font();
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    const QFontMetricsF fm(font);
    const QString line = fm.elidedText(text, Qt::ElideRight, 260);
    const double w = fm.horizontalAdvance(line), h = fm.height();
    const QRectF box(centre.x() - w / 2, centre.y() - h / 2, w, h);
    p.save();
    if (glow && glow->alphaF() >= 0.01) {
        // The two blurred shadows, as a soft light behind the box.
        QRadialGradient g(centre, std::max(w, h) / 2 + 12);
        QColor g0 = *glow, g1 = *glow;
        // The outer stop keeps the glow's colour at zero alpha, so the light fades without
        // changing hue.
        g1.setAlpha(0);
        g.setColorAt(0, g0), g.setColorAt(0.45, g0), g.setColorAt(1, g1);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(centre, std::max(w, h) / 2 + 12, h / 2 + 12);
    }
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, line);
    p.restore();
}

// Draws the year rings and their labels. It needs the projection and centre from fill, so it must
// not be called for a dark frame.
void _RsBigBangPainter::_drawRings(QPainter& p) const {
    if (sky <= 0.01) return;
    static const int years[] = {1, 5, 25, 100, 500, 2000};
    const QColor label = bbArgb(kBbWhite, 0.28 * sky);
    // Works on a copy: placing points changes the projection's out values, and this method is
    // const.
    _BbProj proj = *_proj;
    // The pen and the points are kept from frame to frame, and a run of points is stroked as a
    // polyline, which the painter strokes without making a path of its own.
    // A new colour gives a pen a new brush, and the sky's strength moves from frame to frame: a pen
    // is kept for each strength, made the first time it is used.
    thread_local std::array<QPen, 256> pens;
    const QColor ringColour = bbArgb(kBbWhite, 0.08 * sky);
    // The ring colour differs from frame to frame in alpha alone, so the alpha byte is enough to
    // find its pen. The check below fills a slot on first use.
    QPen& pen = pens[size_t(ringColour.alpha())];
    if (pen.color() != ringColour || pen.widthF() != 0.8) pen = QPen(ringColour, 0.8);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    thread_local std::vector<QPointF> run = [] {
        std::vector<QPointF> v;
        v.reserve(73);
        return v;
    }();
    for (const int Y : years) {
        const double K = _ring(Y);
        const QString& text = bbRingLabel(out, Y);
        // Seen flat, a ring is a plain circle with its label 7 pixels above the top. In space it
        // has to be traced point by point.
        if (_flat) {
            p.drawEllipse(bbCircle(_c, K * _R));
            bbDrawLabel(p, text, QPointF(_c.x(), _c.y() - K * _R - 7), label, 9, 700);
            continue;
        }
        run.clear();
        auto stroke = [&] {
            // Drawn straight into a plain frame: the painter's stroker allocates as the spin turns
            // the rings.
            if (run.size() >= 2 && (bbRingsByPainter.load(std::memory_order_relaxed) ||
                                    !_bbPolyline(p, run.data(), int(run.size()), 0.8, ringColour.rgba())))
                p.drawPolyline(run.data(), int(run.size()));
            run.clear();
        };
        // 72 steps of 5 degrees make 73 points, the last repeating the first to close the ring. A
        // point with no alpha ends the current run, so a partly hidden ring comes out as separate
        // arcs instead of being bridged by a straight line.
        for (int m = 0; m <= 72; ++m) {
            const double th = 2 * kBbPi * m / 72;
            proj.p(std::cos(th) * K, std::sin(th) * K, 0);
            if (proj.outAlpha <= 0) {
                stroke();
                continue;
            }
            run.emplace_back(proj.outX, proj.outY);
        }
        stroke();
        proj.p(0, -K, 0);
        if (proj.outAlpha > 0) bbDrawLabel(p, text, QPointF(proj.outX, proj.outY - 7), label, 9, 700);
    }
}

void _bbRingsByPainterForTests(bool on) { bbRingsByPainter.store(on); }

// Draws the core in three layers: an added halo, a solid disc over it and, unless only the second
// half is shown, two rings running outward.
void _RsBigBangPainter::_drawLight(QPainter& p) const {
    const double rise = _sm(bbC01(light / 0.7));
    const double pulse = std::exp(-std::pow((light - 0.78) / 0.07, 2)) * (1 - settle);
    const double flicker = std::sin(9 * _clock);
    const double S = 0.06 * _u;
    const double rc = (0.97 * rise + 0.03) * S * ((1 - settle) * 0.5 + 1) * (0.06 * flicker + 0.94) * (0.15 * pulse + 1);
    if (!(rc > 0)) return;
    // What it changes is set back by hand: a save copies the painter's whole state.
    const QPainter::CompositionMode mode = p.compositionMode();
    const QPen pen = p.pen();
    const QBrush brush = p.brush();
    const double rg = (1.8 * (1 - settle) + 3.4) * rc;
    const double al = bbC01(((1 - settle) * 0.3 + 0.45 + 0.25 * pulse) * (0.75 * rise + 0.25));
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    bbGradientDisc(p, _c, rg, std::array{BbStop{0, _ca(0xFFD54F, al)}, BbStop{0.35, _ca(0xFFD54F, al * 0.3)}, BbStop{1, _ca(0xFFD54F, 0)}});
    // The disc must cover what lies beneath it, while the halo and the rings add light to it;
    // hence the switching of modes.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    bbGradientDisc(p, _c, rc,
                   std::array{BbStop{0, 0xFFFFFDE7}, BbStop{1, bbMixColour(0xFFFFD54F, 0xFFFFF8E1, 0.5 * pulse + 0.2 * (1 - settle)).rgba()}});
    if (!_s.bbPostOnly) {
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        for (int l = 0; l < 2; ++l) {
            // Measured on _t, not on light: the rings start at light 0.74 and 0.86, or times 0.617
            // and 0.627, and last 0.05, which goes beyond 0.64, where light stops at 1.
            const double k = (_t - (0.55 + 0.09 * (0.74 + 0.12 * l))) / 0.05;
            if (!(k > 0 && k < 1)) continue;
            const double kk = 1 - k;
            bbSoftStroke(p, bbCircle(_c, 1.5 * S * ((1 - kk * kk * kk) * 4.5 + 1.1)), 1.6 * kk + 0.4, 1.5, 0xFFE082,
                         0.5 * kk * std::sqrt(kk));
        }
    }
    p.setCompositionMode(mode);
    p.setPen(pen);
    p.setBrush(brush);
}

// Runs after the queued dots are drawn, so the black disc covers those that have reached the hole.
// The disc darkens in over the first fifth of v.
void _RsBigBangPainter::_drawHole(QPainter& p) const {
    const double m = _sm(bbC01(v / 0.2));
    const double rb = _R * hole;
    p.save();
    bbGradientDisc(p, _c, 1.6 * rb, std::array{BbStop{0, _ca(0, m)}, BbStop{0.6, _ca(0, m)}, BbStop{1, _ca(0, 0)}});
    const double sg = std::sin(kBbPi * v);
    if (sg > 0.01) {
        // In space the bright rim is narrowed by the pitch, but not below 0.22 of its height, so
        // it never thins to a line.
        const double aspect = _flat ? 1 : std::max(std::abs(std::sin(_pitch)), 0.22);
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        const double w = aspect * 2.6 * rb, h = 2.6 * rb;
        bbSoftStroke(p, QRectF(_c.x() - w / 2, _c.y() - h / 2, w, h), 3.5 * (1 - v) + 1.5, 4 * (1 - v) + 2.5, 0xFFB74D,
                     0.6 * sg);
        bbSoftStroke(p, bbCircle(_c, 1.9 * rb), 1.0, 2.0, 0xB3E5FC, 0.18 * sg);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // Over the last fifth the whole frame goes to black, matching the black fill paint makes in
    // the dark stretch.
    const double fade = _sm(bbC01((v - 0.8) / 0.2));
    if (fade > 0) p.fillRect(QRectF(QPointF(0, 0), _size), bbArgb(0, fade));
    p.restore();
}

// The flash spreads quickly from the centre while its strength climbs until 0.14 and then falls
// off: at flash 0.57, half of the fall is over and 0.5^1.5 = 0.35 is left, times 0.85.
void _RsBigBangPainter::_drawFlash(QPainter& p) const {
    const double rf = std::max(_u * ((1 - (1 - flash) * (1 - flash)) * 1.1 + 0.006), 2.0);
    double a = flash < 0.14 ? _sm(flash / 0.14) : std::pow(1 - (flash - 0.14) / 0.86, 1.5);
    a *= 0.85;
    if (a <= 0.003) return;
    const QPainter::CompositionMode mode = p.compositionMode();
    const QPen pen = p.pen();
    const QBrush brush = p.brush();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    bbGradientDisc(p, _c, rf,
                   std::array{BbStop{0, _ca(kBbWhite, a)}, BbStop{0.06, _ca(0xFFF3C0, 0.7 * a)}, BbStop{0.22, _ca(0xFFD54F, 0.3 * a)},
                              BbStop{0.55, _ca(0xFF8A65, 0.08 * a)}, BbStop{1, 0x00FF8A65}});
    p.setCompositionMode(mode);
    p.setPen(pen);
    p.setBrush(brush);
}

// Hands the queued strokes and sprites to the painter in adding mode, so overlapping ones brighten
// one another. fill must have run for this frame, or the buffer still holds an earlier one.
void _RsBigBangPainter::flush(QPainter& p) const {
    const _BbBuf& buf = *_s.bbBuf;
    // The three states it changes are set back by hand: a save copies the painter's whole state.
    const QPainter::RenderHints hints = p.renderHints();
    const QPainter::CompositionMode mode = p.compositionMode();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    _bbFlush(p, &buf.strokesA, &buf.strokesB, &buf.sprites, &_atlas);
    p.setRenderHint(QPainter::Antialiasing, hints.testFlag(QPainter::Antialiasing));
    p.setRenderHint(QPainter::SmoothPixmapTransform, hints.testFlag(QPainter::SmoothPixmapTransform));
    p.setCompositionMode(mode);
}

// The order of the layers is part of the picture: the hole has to hide the dots, and the hover
// ring and the year stay readable above everything else.
void _RsBigBangPainter::paint(QPainter& p, QSizeF size) {
    fill(size);
    const QRectF all(QPointF(0, 0), size);
    if (_dark) {
        p.fillRect(all, Qt::black);
        return;
    }
    // What the frame changes is set back by hand: a save copies the painter's whole state.
    const bool antialiased = p.testRenderHint(QPainter::Antialiasing);
    const QPen pen = p.pen();
    const QBrush brush = p.brush();
    p.setRenderHint(QPainter::Antialiasing, true);
    // The sky is the same from frame to frame once it has risen: kept as a picture of its three
    // colours and size, painted anew when one changes.
    const std::array<QRgb, 3> skyStops{
        bbMixColour(0xFF000000, bbMixColour(0xFF0A0B1A, 0xFF2A1E08, before ? 0 : ret * 0.6).rgba(), sky).rgba(),
        bbMixColour(0xFF000000, 0xFF05060F, sky).rgba(), bbMixColour(0xFF000000, 0xFF010104, sky).rgba()};
    // The painter's own gradient, for frames where pixels can't be matched one to one. Its stops
    // and reach must equal those used further down, or the sky would look different on such
    // painters.
    auto paintSky = [&](QPainter& to) {
        QRadialGradient skyG(all.center(), 0.95 * std::min(size.width(), size.height()));
        skyG.setColorAt(0, QColor::fromRgba(skyStops[0]));
        skyG.setColorAt(0.55, QColor::fromRgba(skyStops[1]));
        skyG.setColorAt(1, QColor::fromRgba(skyStops[2]));
        to.fillRect(all, skyG);
    };
    // One unit must be one pixel of the frame for the kept picture to land exactly: a raster
    // engine, no transform and a pixel ratio of 1.
    const bool plain = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster &&
                       p.transform().type() == QTransform::TxNone && p.device() && p.device()->devicePixelRatioF() == 1.0;
    if (plain) {
        struct KeptSky {
            QSize size;
            std::array<QRgb, 3> stops{};
            QImage picture;
            // The colours of the frame before, kept or not.
            std::array<QRgb, 3> last{};
        };
        thread_local KeptSky kept;
        const QSize px(int(std::ceil(size.width())), int(std::ceil(size.height())));
        // Painted without a painter: while the sky turns, its colours change from frame to frame.
        const std::array<std::pair<double, QRgb>, 3> stops{{{0, skyStops[0]}, {0.55, skyStops[1]}, {1, skyStops[2]}}};
        const double reach = 0.95 * std::min(size.width(), size.height());
        const bool moving = kept.last != skyStops;
        kept.last = skyStops;
        QImage* const frame = _bbOpaqueFrame(p);
        // There are three ways: an unchanged sky reuses the picture, a changing one is written
        // into the frame if that has the right size, and otherwise the picture is painted anew. A
        // sky that stops changing thus gets its picture one frame later.
        if (!kept.picture.isNull() && kept.size == px && kept.stops == skyStops) {
            p.drawImage(QPointF(0, 0), kept.picture);
        } else if (moving && frame && frame->size() == px) {
            // Colours that moved since the frame before will likely move again: filling the frame
            // itself saves the copy of a picture that would not be drawn twice.
            _bbRadialFill(*frame, all.center(), reach, stops.data(), 3);
        } else {
            // The picture's memory is used again while the size stays the same, and allocated anew
            // only for another size.
            if (kept.size != px || kept.picture.isNull()) kept.picture = QImage(px, QImage::Format_RGB32);
            kept.size = px, kept.stops = skyStops;
            _bbRadialFill(kept.picture, all.center(), reach, stops.data(), 3);
            p.drawImage(QPointF(0, 0), kept.picture);
        }
    } else {
        paintSky(p);
    }
    _drawRings(p);
    if (lit) _drawLight(p);
    flush(p);
    if (before && v > 0) _drawHole(p);
    if (lit && flash < 1 && !_s.bbPostOnly) _drawFlash(p);
    const _BbBuf& buf = *_s.bbBuf;
    // The hovered index counts only if it belongs to the half stored in this frame and lies among
    // the dots drawn; otherwise it would read a position left over from another frame or another
    // list.
    if (_s.bbHov >= 0 && _s.bbHovAfter == buf.side && _s.bbHov < buf.drawn) {
        const size_t i = size_t(_s.bbHov);
        p.setPen(QPen(QColor::fromRgba(0xFFFFD54F), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(bbCircle(QPointF(buf.x[i], buf.y[i]), std::max(buf.size[i] + 6, 8.0)));
    }
    if (lit) {
        const double m = _sm(bbC01((light - 0.35) / 0.45));
        if (m > 0.02) {
            // The year grows from 4 to 19 pixels as it fades in and then eases to 12 as the light
            // settles: halfway through settling it is 15.5.
            const double e = _eo(m), s0 = 15 * e + 4;
            thread_local std::pair<qint64, QString> year{std::numeric_limits<qint64>::min(), QString()};
            // The string is made again only when the pivot changes, so steady frames don't
            // allocate for it.
            if (year.first != _pivot) year = {_pivot, QString::number(_pivot)};
            const QColor glow = bbArgb(0xFFF3C0, 0.9 * m * (1 - settle));
            // Once the glow has gone the year stands still: a kept picture.
            if (glow.alphaF() >= 0.01)
                _text(p, year.second, _c, bbArgb(0x3A2A00, m), s0 + (12 - s0) * settle, glow, 900);
            else
                bbDrawLabel(p, year.second, _c, bbArgb(0x3A2A00, m), s0 + (12 - s0) * settle, 900);
        }
    }
    // The dark return above leaves before any of these are touched, so this is the one place that
    // has to put them back.
    p.setRenderHint(QPainter::Antialiasing, antialiased);
    p.setPen(pen);
    p.setBrush(brush);
}

} // namespace zelvora
