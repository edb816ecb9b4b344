/*
 * Draws one frame of the orbit in space, back to front: sky and stars, era rings, links, the core,
 * dots, then titles and a caption. paint() projects the shown nodes once through the camera into a
 * list indexed like data->items, and the links, selection, hover and neighbours use those same
 * indices. Running flights bend the projected places, fade and size; their begin() comes before
 * the other flight calls and flush3d() after the dots. The cache carries the sky, the link buffer
 * and dot pictures from frame to frame, but only on a painter that _orbDotPictures accepts. A fade
 * near zero is the shared sign that a point is not to be drawn.
 */
#include "ui/research/orbit/orbit_painter3d.h"

#include "services/research/board/research_cards.h"
#include "ui/research/orbit/orbit_clock.h"
#include "ui/research/orbit/orbit_fly.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace zelvora {

namespace {
QColor o3Alpha(QColor c, double a) {
    c.setAlphaF(float(std::clamp(std::isfinite(a) ? a : 0.0, 0.0, 1.0)) * c.alphaF());
    return c;
}

double o3FiniteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Dots up to this radius come from kept pictures; larger ones (a close zoom) are drawn.
constexpr double kO3PictureR = 14;

// The frame widened by grow on each side, edges included. A NaN coordinate fails the comparisons,
// so such a point counts as outside.
bool o3Inside(QPointF pt, double W, double H, double grow) {
    return pt.x() >= -grow && pt.y() >= -grow && pt.x() <= W + grow && pt.y() <= H + grow;
}

// The radius is 0.95 of the shorter side, and past it the last colour simply continues. The stops
// and the radius are repeated in o3SkyAt and in the link bands of paint(); change them together,
// or the links there will no longer match the sky.
QRadialGradient o3SkyGradient(double W, double H) {
    QRadialGradient g(QPointF(W / 2, H / 2), 0.95 * std::min(W, H));
    g.setColorAt(0, QColor::fromRgba(0xFF1A1F45));
    g.setColorAt(0.6, QColor::fromRgba(0xFF080A1C));
    g.setColorAt(1, QColor::fromRgba(0xFF02030A));
    return g;
}

// The sky gradient's colour at fraction t of its radius.
QColor o3SkyAt(double t) {
    auto mix = [](QRgb x, QRgb y, double k) {
        auto ch = [k](int u, int v) { return int(std::lround(u + (v - u) * k)); };
        return qRgb(ch(qRed(x), qRed(y)), ch(qGreen(x), qGreen(y)), ch(qBlue(x), qBlue(y)));
    };
    // Same stops as the gradient. At t = 0.3 the first pair is mixed half and half, so red goes
    // from 26 and 8 to 17; past the radius t stays at 1, the outer colour.
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgb(t < 0.6 ? mix(0xFF1A1F45, 0xFF080A1C, t / 0.6) : mix(0xFF080A1C, 0xFF02030A, (t - 0.6) / 0.4));
}

// The colour `c` at strength `a` laid over the sky at fraction t of its radius, opaque.
QColor o3OverSky(QRgb c, double a, double t) {
    // Ordinary source-over blending worked out beforehand; the alpha byte of c is not used. Red
    // 159 at strength 0.3 over the sky's central red of 26 gives 26 + 133 * 0.3, rounded to 66.
    const QColor sky = o3SkyAt(t);
    const double k = std::clamp(a, 0.0, 1.0);
    auto ch = [k](int top, int under) { return int(std::lround(under + (top - under) * k)); };
    return QColor(ch(qRed(c), sky.red()), ch(qGreen(c), sky.green()), ch(qBlue(c), sky.blue()));
}

// Cosmetic keeps the width in device pixels under any transform, and flat caps stop the line
// exactly at its end points.
QPen o3Line(QColor c, double width) {
    QPen pen(c, width);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Leaves its pen and an empty brush on the painter, as o3Disc leaves its own; code that draws
// afterwards has to set what it needs.
void o3Ring(QPainter& p, QPointF at, double r, QColor c, double width) {
    p.setPen(QPen(c, width));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(at, r, r);
}

void o3Disc(QPainter& p, QPointF at, double r, const QBrush& b) {
    p.setPen(Qt::NoPen);
    p.setBrush(b);
    p.drawEllipse(at, r, r);
}
} // namespace

// Draws one elided line, with `at` as its middle when center is set and as its top left corner
// otherwise. Sizes become whole pixels, so 9.5 is set as 10 and 8.5 as 9. Empty text or a point
// that is not finite draws nothing, so callers may pass a missing title.
void _Orbit3DPainter::_text(QPainter& p, const QString& text, QPointF at, QRgb colour, double size, bool center,
                            double maxW, int weight) {
    if (text.isEmpty() || !std::isfinite(at.x()) || !std::isfinite(at.y())) return;
    QFont font = p.font();
    font.setPixelSize(std::max(1, int(std::lround(o3FiniteOr(size, 10)))));
    font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    const QFontMetricsF fm(font);
    // One line: line ends in a title count as blanks.
    QString line = text;
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    const double w = std::max(1.0, o3FiniteOr(maxW, 220));
    const QString shown = fm.elidedText(line, Qt::ElideRight, w);
    // The width is measured on the elided text, so a centred short title is centred on what is
    // seen and not on maxW. The box below gets one pixel more, as room for rounding.
    const double tw = std::min(w, fm.horizontalAdvance(shown)), th = fm.height();
    const QPointF o = center ? at - QPointF(tw / 2, th / 2) : at;
    p.save();
    p.setFont(font);
    p.setPen(QColor::fromRgba(colour));
    // Under a right-to-left layout Qt would mirror AlignLeft, and the text would no longer start
    // at the computed corner.
    p.setLayoutDirection(Qt::LeftToRight);
    p.drawText(QRectF(o, QSizeF(tw + 1, th)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextForceLeftToRight,
               shown);
    p.restore();
}

void _Orbit3DPainter::paint(QPainter& p, QSizeF size) const {
    const double W = size.width(), H = size.height();
    // Written as negated comparisons so that a NaN size is turned away along with zero and
    // negative ones. This comes before save(), so the early return leaves nothing to restore.
    if (!(W > 0) || !(H > 0) || !std::isfinite(W) || !std::isfinite(H)) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double tw = o3FiniteOr(twinkle, 0);
    // NaN means no playback: at 1e9 the dots are long past their pop, and the caption of step 11
    // is skipped.
    const double rev = std::isnan(reveal) ? 1e9 : reveal;

    // 1. The sky: a gradient over the whole frame, kept as a picture where pictures may stand in.
    // 2. Stars over it, which change with the twinkle alone.
    auto stars = [tw, W, H](QPainter& to) {
        to.setPen(Qt::NoPen);
        for (const QPointF& st : _orbStars()) {
            // The sine swings the strength between 0 and 0.7, and the clamp lifts the low end to
            // 0.1 so a star never goes out. The twinkle runs two full swings per unit, so a jump
            // from 1 back to 0 hardly shows. The star's x shifts the phase, which keeps the stars
            // from blinking together.
            const double a = std::clamp(std::sin(st.x() * 40 + tw * 6.283 * 2) * 0.35 + 0.35, 0.1, 0.8);
            const double r = std::abs(st.y()) * 1.1 + 0.5;
            to.setBrush(o3Alpha(Qt::white, a));
            to.drawEllipse(QPointF((st.x() * 0.5 + 0.5) * W, (st.y() * 0.5 + 0.5) * H), r, r);
        }
    };
    // A null cache is allowed and takes the drawn path throughout. When this is true a painter
    // unit is one device pixel, so pictures can be sized straight from W and H.
    const bool pictures = cache && _orbDotPictures(p);
    if (pictures) {
        const QSize px(int(std::ceil(W)), int(std::ceil(H)));
        if (cache->sky.isNull() || cache->skySize != px) {
            cache->skySize = px;
            cache->sky = QImage(px, QImage::Format_RGB32);
            QPainter sp(&cache->sky);
            sp.fillRect(QRectF(0, 0, W, H), o3SkyGradient(W, H));
            // The starred copy was made from the old sky and has to go with it.
            cache->skyStars = QImage();
        }
        // While the twinkle holds still (the rotation stopped: a zoom, a pan, a hover) the sky is
        // kept with its stars, made at the second frame in a row that shows the same twinkle.
        if (cache->skyStarsTwinkle != tw || cache->skyStars.isNull()) {
            // With twinkles 0.1, 0.2, 0.2, 0.2 the first two frames draw the stars live, the third
            // makes the copy and the fourth reuses it. While the twinkle keeps moving no copy is
            // made, since it would serve a single frame.
            cache->skyStars = QImage();
            if (cache->lastTwinkle == tw) {
                cache->skyStars = cache->sky.copy();
                QPainter sp(&cache->skyStars);
                sp.setRenderHint(QPainter::Antialiasing);
                stars(sp);
                cache->skyStarsTwinkle = tw;
            }
        }
        // Has to come after the test above, which compares with the frame before.
        cache->lastTwinkle = tw;
        if (!cache->skyStars.isNull()) {
            p.drawImage(QPointF(0, 0), cache->skyStars);
            p.setPen(Qt::NoPen);
        } else {
            p.drawImage(QPointF(0, 0), cache->sky);
            stars(p);
        }
    } else {
        p.fillRect(QRectF(0, 0, W, H), o3SkyGradient(W, H));
        stars(p);
    }

    // 3. Era rings, flat in the orbit plane.
    const bool galaxy = mode == _OrbMode::galaxy;
    for (const OrbRing& ring : rings) {
        const double rho = o3FiniteOr(ring.outer, 0);
        const QColor c = QColor::fromRgba(ring.color);
        QPainterPath path;
        bool open = false;
        // 96 chords, with the last point back on the first to close the ring. A point with no fade
        // breaks the line, and the next visible one starts a new piece, so no chord is drawn
        // across the hidden stretch.
        for (int j = 0; j <= 96; ++j) {
            const double t = 2 * std::numbers::pi * j / 96;
            const _O3Proj pr = cam.project(rho * std::cos(t), rho * std::sin(t), 0);
            if (pr.fade <= 0) {
                open = false;
                continue;
            }
            if (open)
                path.lineTo(pr.point);
            else
                path.moveTo(pr.point);
            open = true;
        }
        p.setPen(QPen(o3Alpha(c, galaxy ? 0.22 : 0.4), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        // The label hangs on the ring's point at -rho on the y axis and fades with it. The margin
        // of 40 keeps labels whose anchor lies just outside the frame.
        const _O3Proj lp = cam.project(0, -rho, 0);
        if (lp.fade > 0.05 && o3Inside(lp.point, W, H, 40))
            _text(p, ring.label, lp.point + QPointF(0, 8), o3Alpha(c, 0.9 * lp.fade).rgba(), 9.5, true, 200);
    }

    // 4. Each shown node projected once.
    const QList<_O3> empty;
    const QList<_O3>& items = data ? data->items : empty;
    // From here on h bounds the node indices: items at or past it have no entry in P, so indices
    // from edges, selection and neighbours are checked against it first.
    const int h = int(std::clamp<qsizetype>(shown, 0, items.size()));
    std::vector<_O3Proj> P(static_cast<size_t>(h));
    // Per node with a flight: the factors of its alpha and size.
    std::vector<double> flyA, flyS;
    const double now = fly ? _orbFlyNow() : 0;
    if (fly) {
        fly->begin(size);
        // Filled only when there are flights; the dot loop tests fly before reading either list.
        flyA.assign(size_t(h), 1.0);
        flyS.assign(size_t(h), 1.0);
    }
    for (int i = 0; i < h; ++i) {
        double x = items[i].x, y = items[i].y, z = items[i].z;
        const _RsOrbitNode* node = items[i].node.get();
        if (fly && node && node->event) {
            const QString& id = node->event->id;
            if (auto mv = fly->moves.constFind(id); mv != fly->moves.cend() && mv->has3d) {
                // At e = 0 the node stands at the flight's stored start and at e = 1 at its own
                // place. This runs before the arrival below, so a node that has both flies in
                // towards the moved position.
                const double e = mv->e(now);
                x = mv->x + (x - mv->x) * e, y = mv->y + (y - mv->y) * e, z = mv->z + (z - mv->z) * e;
            }
            if (auto in = fly->ins.constFind(id); in != fly->ins.cend()) {
                const qint64 yd = node->yearDelta;
                // The same base radii as in the dot loop: 4.6 for the pivot year, 3.6 up to five
                // years either side, 2.7 beyond. Keep the two in step, since fly3 is given this
                // one while the dot is drawn with the other.
                const double b = yd == 0 ? 4.6 : (yd >= -5 && yd <= 5) ? 3.6 : 2.7;
                const QColor light = QColor::fromRgbF(node->nodeColor.redF() + (1 - node->nodeColor.redF()) * 0.55f,
                                                      node->nodeColor.greenF() + (1 - node->nodeColor.greenF()) * 0.55f,
                                                      node->nodeColor.blueF() + (1 - node->nodeColor.blueF()) * 0.55f);
                const auto ans = fly->fly3(*in, cam, node->nodeColor.rgb(), light.rgb(), x, y, z, now, b);
                if (!ans) {
                    // No place to show yet: parked far outside with a fade of 0, which the link,
                    // dot, ring and title checks below each reject. The entry still has to exist
                    // to keep P in line with items.
                    P[size_t(i)] = _O3Proj{QPointF(-100000, -100000), 0, 0, 0};
                    flyA[size_t(i)] = 0;
                } else {
                    P[size_t(i)] = ans->proj;
                    flyA[size_t(i)] = ans->alpha;
                    flyS[size_t(i)] = ans->size;
                }
                continue;
            }
        }
        P[size_t(i)] = cam.project(x, y, z);
    }
    if (fly) fly->paintOuts3d(cam, now);
    // How far a link of a node that has just landed has grown: 0 before its landing, 1 once settled.
    auto grown = [this, &items, now](int i) {
        // A landing at 1000 with a settle of 100 grows over 160, so at 1080 the result is 0.5.
        // Nodes without an arrival, and arrivals without a settle time once landed, count as fully
        // grown.
        const _RsOrbitNode* n = items[i].node.get();
        if (!fly || !n || !n->event) return 1.0;
        auto in = fly->ins.constFind(n->event->id);
        if (in == fly->ins.cend()) return 1.0;
        const double land = in->start + in->dur;
        if (now < land) return 0.0;
        return in->settle > 0 ? std::clamp((now - land) / (in->settle * 1.6), 0.0, 1.0) : 1.0;
    };
    const bool hasSel = selected >= 0 && selected < h;
    // A selection or hover on an item not yet shown becomes -1, so the steps below need only test
    // for >= 0.
    const int sel = hasSel ? selected : -1;
    const int hov = hover3 >= 0 && hover3 < h ? hover3 : -1;

    // 5. Links: all of one kind in one path.
    if (links && data && !data->edges.isEmpty()) {
        // Plain links are cosmetic hairlines in an opaque colour: the link colour at its strength
        // over the sky beneath. The raster engine hands see-through lines to its thread pool span
        // batch by span batch, which made 2,200 of them cost about 250 ms; opaque ones take 14.
        QList<QLineF> plain, gold, growing;
        for (const auto& e : data->edges) {
            const int a = e.first, b = e.second;
            if (a < 0 || b < 0 || a >= h || b >= h) continue;
            const _O3Proj &pa = P[size_t(a)], &pb = P[size_t(b)];
            if (pa.fade < 0.05 || pb.fade < 0.05) continue;
            const QPointF A = pa.point, B = pb.point;
            // A link with both ends beyond the same edge cannot cross the frame. One with its ends
            // beyond different edges may, and is kept.
            if ((A.x() < 0 && B.x() < 0) || (A.y() < 0 && B.y() < 0) || (A.x() > W && B.x() > W) ||
                (A.y() > H && B.y() > H))
                continue;
            if (fly) {
                const double ga = grown(a), gb = grown(b);
                if (ga <= 0 || gb <= 0) continue;
                if (ga < 1 || gb < 1) {
                    // The line starts at the less grown end, the newcomer, and reaches out to the
                    // other. The cubic ease makes it quick at first: growth 0.5 already covers
                    // 0.875 of the way.
                    const double g0 = std::min(ga, gb);
                    const double g = 1 - std::pow(1 - g0, 3);
                    const QPointF from = ga <= gb ? A : B, to = ga <= gb ? B : A;
                    growing.append(QLineF(from, from + (to - from) * g));
                    continue;
                }
            }
            // A selection takes the highlight for itself; hover lights links only when nothing is
            // selected.
            const bool hi = sel >= 0 ? (a == sel || b == sel) : (hov >= 0 && (a == hov || b == hov));
            (hi ? gold : plain).append(QLineF(A, B));
        }
        p.setBrush(Qt::NoBrush);
        if (pictures && !plain.isEmpty()) {
            // Drawn by the bands' own rasteriser into a layer laid once: the raster engine hands
            // the spans of thousands of hairlines to its thread pool, which costs most of a frame.
            const double a = (mode == _OrbMode::network ? 0.3 : 0.14) * (sel >= 0 ? 0.35 : 1);
            // Room is reckoned at six entries a link. The floor of 2200 links keeps small changes
            // in the count from allocating again, and the buffer is replaced only when it is too
            // small.
            if (!cache->links || cache->links->capacity() < int(plain.size()) * 6)
                cache->links = std::make_unique<_BbVBuf>(int(std::max<qsizetype>(plain.size(), 2200)) * 6);
            _BbVBuf& buf = *cache->links;
            // The buffer outlives the frame, so the last frame's links have to be emptied out
            // first.
            buf.reset();
            buf.width = W, buf.height = H;
            const QRgb c = _ca(0xFF9FB4FF, a);
            for (const QLineF& l : plain) buf.seg(c, c, l.x1(), l.y1(), l.x2(), l.y2(), 0.35, 0.35);
            buf.draw(p);
            // Emptied so that the pen path below, meant for painters without pictures, does not
            // draw the same links again.
            plain.clear();
        }
        if (!plain.isEmpty()) {
            // Links step back while something is selected: 0.3 becomes 0.105 in network mode, and
            // 0.14 becomes 0.049 in the others. The picture path above uses the same formula.
            const double a = (mode == _OrbMode::network ? 0.3 : 0.14) * (sel >= 0 ? 0.35 : 1);
            // By the sky tone under each link's middle, in rings of the gradient: one pen per ring.
            constexpr int kBands = 12;
            std::array<QList<QLineF>, kBands> bands;
            const QPointF mid(W / 2, H / 2);
            const double reach = 0.95 * std::min(W, H);
            for (const QLineF& l : plain) {
                const QPointF c = (l.p1() + l.p2()) / 2 - mid;
                const double t = std::hypot(c.x(), c.y()) / reach;
                // A middle at half the reach gives t = 0.5 and band 6, whose pen takes the sky
                // colour at 6.5 / 12. Middles beyond the gradient's radius fall into the last
                // band.
                bands[size_t(std::clamp(int(t * kBands), 0, kBands - 1))].append(l);
            }
            for (int b = 0; b < kBands; ++b) {
                if (bands[size_t(b)].isEmpty()) continue;
                p.setPen(o3Line(o3OverSky(0xFF9FB4FF, a, (b + 0.5) / kBands), 0.7));
                p.drawLines(bands[size_t(b)]);
            }
        }
        if (!gold.isEmpty()) {
            p.setPen(o3Line(o3Alpha(QColor::fromRgba(0xFFFFD54F), 0.95), 1.8));
            p.drawLines(gold);
        }
        if (!growing.isEmpty()) {
            p.setPen(o3Line(o3Alpha(QColor::fromRgba(0xFFBFD0FF), mode == _OrbMode::network ? 0.55 : 0.4), 1));
            p.drawLines(growing);
        }
    }

    // 6. The core with the pivot year.
    const _O3Proj core = cam.project(0, 0, 0);
    // Drawn after the links and before the dots, so links run beneath the core while any dot in
    // the same place covers it, even one that lies farther away.
    if (core.fade > 0.02) {
        const double c = _orbCoreR(cam.R(), cam.zoom) * 0.07 * core.scale;
        if (c > 0) {
            QRadialGradient glow(core.point, 3.2 * c);
            glow.setColorAt(0, QColor::fromRgba(0x88FFD54F));
            glow.setColorAt(1, QColor::fromRgba(0x00FFD54F));
            o3Disc(p, core.point, 3.2 * c, glow);
            QRadialGradient body(core.point, c);
            body.setColorAt(0, QColor::fromRgba(0xFFFFF3C0));
            body.setColorAt(1, QColor::fromRgba(0xFFE0B040));
            o3Disc(p, core.point, c, body);
        }
        _text(p, QString::number(pivot), core.point - QPointF(0, 4), 0xFF3A2A00, 11, true, 220, 900);
        const QString side = after ? rsKE(QStringLiteral("이후 →"), QStringLiteral("after →"))
                                   : rsKE(QStringLiteral("← 까지"), QStringLiteral("← before"));
        _text(p, side, core.point + QPointF(0, 8), 0xFF3A2A00, 8.5, true, 220, 800);
    }

    // 7. Dots, farthest first.
    std::vector<int> order(static_cast<size_t>(h));
    for (int i = 0; i < h; ++i) order[size_t(i)] = i;
    // A greater depth is farther off, so nearer dots are painted later and cover those behind.
    // Only the indices are sorted; P must keep the order of items.
    std::sort(order.begin(), order.end(), [&P](int a, int b) { return P[size_t(a)].depth > P[size_t(b)].depth; });
    const QEasingCurve popCurve(QEasingCurve::OutBack);
    const double K = _orbDotK(cam.zoom);
    for (const int u : order) {
        // Dots appear one per unit of reveal, in item order, and pop over ten units. At 12.5 dot
        // 13 is still hidden, dot 12 is 0.05 into its pop and dot 2 has settled.
        const double v = rev - u;
        if (v < 0) continue;
        const _O3Proj& pr = P[size_t(u)];
        if (pr.fade < 0.02 || !o3Inside(pr.point, W, H, 40)) continue;
        const bool popping = v < 10;
        const double g = popping ? v / 10 : 1;
        // OutBack shoots a little past 1 before coming back, so the dot briefly swells beyond its
        // final size.
        const double pop = popping ? popCurve.valueForProgress(g) : 1;
        const bool dim = sel >= 0 && u != sel && !neighbours.contains(u);
        // Depth dims the dot: 0.95 at depth -1, 0.76 at 0 and 0.57 at 1, with the clamp holding
        // depths outside that range.
        const double k = std::clamp(0.95 - (pr.depth + 1) / 2 * 0.38, 0.35, 1.0);
        const double alpha = k * (dim ? 0.2 : 1) * pr.fade * (fly ? flyA[size_t(u)] : 1.0);
        // The negated test also drops an alpha that is NaN.
        if (!(alpha > 0.004)) continue;
        const _RsOrbitNode* node = items[u].node.get();
        const qint64 yd = node ? node->yearDelta : 0;
        const double b = yd == 0 ? 4.6 : (yd >= -5 && yd <= 5) ? 3.6 : 2.7;
        const double r = b * pr.scale * pop * K * (fly ? flyS[size_t(u)] : 1.0);
        const QColor col = node ? node->nodeColor : QColor(Qt::white);
        if (popping) {
            o3Ring(p, pr.point, g * 30 * pr.scale + r, o3Alpha(col, (1 - g) * 0.8), 1.5);
            o3Disc(p, pr.point, 3.2 * r, o3Alpha(col, (1 - g) * 0.35));
        }
        if (!(r > 0)) continue;
        // Kept pictures at an eighth of a pixel of radius, laid at the dot's opacity: most dots
        // share a handful of sizes.
        if (pictures && !popping && r <= kO3PictureR) {
            // A radius of 3.27 becomes 3.25, so slightly different depths share one picture; the
            // floor keeps a tiny dot from rounding to 0.
            const double rq = std::max(0.125, std::round(r * 8) / 8);
            // The strength goes on the painter and not into the colour, because the colour is part
            // of the picture's key and each alpha would otherwise need a picture of its own.
            p.setOpacity(std::min(alpha, 1.0));
            _orbDrawDot(p, *cache, pr.point, rq, col.rgba(), rq > 2.2 ? _OrbDotKind::lit : _OrbDotKind::solid);
            continue;
        }
        // Here the strength is in the colour, so the opacity left by a dot drawn from a picture
        // has to be cleared or it would count twice.
        p.setOpacity(1);
        o3Disc(p, pr.point, r, o3Alpha(col, alpha));
        // The same highlight the lit pictures hold, with the same 2.2 threshold, so a dot looks
        // alike on either path.
        if (r > 2.2) o3Disc(p, pr.point, 0.45 * r, o3Alpha(Qt::white, 0.55 * alpha));
    }
    p.setOpacity(1);

    if (fly) fly->flush3d(p);

    auto titleOf = [&items](int i) {
        const _RsOrbitNode* n = items[i].node.get();
        return n && n->event ? n->event->titleShown() : QString();
    };

    // 9. The selection and its neighbours.
    if (sel >= 0) {
        // In index order, so overlapping titles stack the same way in every run.
        QList<int> near(neighbours.cbegin(), neighbours.cend());
        std::sort(near.begin(), near.end());
        for (const int i : near) {
            // Neighbours may include items not shown yet, which have no entry in P.
            if (i < 0 || i >= h || P[size_t(i)].fade < 0.05) continue;
            const QPointF at = P[size_t(i)].point;
            o3Ring(p, at, 7, o3Alpha(Qt::white, 0.85), 1.6);
            _text(p, titleOf(i), at + QPointF(9, -6), 0xB3FFFFFF, 9.5, false, 150);
        }
        // Comes after the neighbours so that the selection's ring and title lie on top of theirs.
        if (P[size_t(sel)].fade >= 0.05) {
            const QPointF at = P[size_t(sel)].point;
            o3Ring(p, at, 12, QColor::fromRgba(0xFFFFD54F), 2.6);
            _text(p, titleOf(sel), at + QPointF(14, -8), 0xFFFFE082, 11.5, false, 240, 800);
        }
    }

    // 10. The hovered node.
    if (hov >= 0 && P[size_t(hov)].fade >= 0.05) o3Ring(p, P[size_t(hov)].point, 10, QColor::fromRgba(0xFFFFD54F), 2.2);

    // 11. The newest event while playing.
    if (rev < double(items.size())) {
        const double fl = std::floor(rev);
        // A reveal of 7.4 gives u = 7, a count and not an index, so the caption goes to item 6.
        // Below 1 there is no caption yet, and the cap at h + 1 still fails the u <= h test that
        // follows.
        const int u = fl < 1 ? 0 : int(std::min(fl, double(h) + 1));
        if (u >= 1 && u <= h && P[size_t(u - 1)].fade >= 0.05) {
            const _RsOrbitNode* n = items[u - 1].node.get();
            if (n && n->event) {
                const QString cap = rsLabel(n->event->year, n->event->mon, n->event->day) + QStringLiteral(" · ") +
                                    n->event->titleShown();
                _text(p, cap, P[size_t(u - 1)].point + QPointF(10, -12), 0xFFFFFFFF, 11, false, 260, 800);
            }
        }
    }
    p.restore();
}

} // namespace zelvora
