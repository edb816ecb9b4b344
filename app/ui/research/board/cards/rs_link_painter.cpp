#include "ui/research/board/cards/rs_link_painter.h"

#include <QImage>
#include <QLineF>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <array>
#include <set>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace zelvora {

namespace {

constexpr QRgb kLinkStroke = 0xCC6A1B9A;
constexpr QRgb kLinkDot = 0xFF6A1B9A;

bool apartSideways(const QRectF& ra, const QRectF& rb) {
    return rb.left() >= ra.right() || ra.left() >= rb.right();
}

// Each link whose two places are both laid out, with their rectangles.
template <typename F>
void forEachPlacedLink(const RsCardLinkList& links, const RsLinkRects& rects, F&& f) {
    for (const RsCardLink& link : links) {
        const auto ra = rects.constFind(link.a);
        if (ra == rects.cend()) continue;
        const auto rb = rects.constFind(link.b);
        if (rb == rects.cend()) continue;
        f(*ra, *rb);
    }
}

// The inner control points of the cubic from p to q.
std::pair<QPointF, QPointF> curveControls(QPointF p, QPointF q, bool sideways) {
    if (sideways) {
        const double mx = (p.x() + q.x()) / 2;
        return {QPointF(mx, p.y()), QPointF(mx, q.y())};
    }
    const double my = (p.y() + q.y()) / 2;
    return {QPointF(p.x(), my), QPointF(q.x(), my)};
}

} // namespace

RsLinkPainter::RsLinkPainter(std::shared_ptr<const RsCardLinkList> links, std::shared_ptr<const RsLinkRects> rects)
    : _links(links ? std::move(links) : std::make_shared<const RsCardLinkList>()),
      _rects(rects ? std::move(rects) : std::make_shared<const RsLinkRects>()) {}

std::pair<QPointF, QPointF> RsLinkPainter::ends(const QRectF& ra, const QRectF& rb) {
    const auto midY = [](const QRectF& r) { return r.top() + r.height() / 2; };
    const auto midX = [](const QRectF& r) { return r.left() + r.width() / 2; };
    if (rb.left() >= ra.right()) return {{ra.right(), midY(ra)}, {rb.left(), midY(rb)}};
    if (ra.left() >= rb.right()) return {{ra.left(), midY(ra)}, {rb.right(), midY(rb)}};
    if (midY(ra) > midY(rb)) return {{midX(ra), ra.top()}, {midX(rb), rb.bottom()}};
    return {{midX(ra), ra.bottom()}, {midX(rb), rb.top()}};
}

bool RsLinkPainter::sideways(const QRectF& ra, const QRectF& rb) {
    const auto [p, q] = ends(ra, rb);
    return apartSideways(ra, rb) && std::abs(q.x() - p.x()) >= 0.3 * std::abs(q.y() - p.y());
}

QPainterPath RsLinkPainter::curve(const QRectF& ra, const QRectF& rb) {
    const auto [p, q] = ends(ra, rb);
    const auto [c1, c2] = curveControls(p, q, sideways(ra, rb));
    QPainterPath path(p);
    path.cubicTo(c1, c2, q);
    return path;
}

namespace {

// The links' coverage, one byte a pixel, and the picture laid from it; kept between frames and
// cleared where they were written.
struct LinkLayer {
    QSize size;
    std::vector<quint8> cover;
    QImage picture;
};

LinkLayer& linkLayer(QSize size) {
    thread_local LinkLayer layer;
    if (layer.size != size) {
        layer.size = size;
        layer.cover.assign(size_t(size.width()) * size_t(size.height()), 0);
        layer.picture = QImage(size, QImage::Format_ARGB32_Premultiplied);
        layer.picture.fill(0);
    }
    return layer;
}

// A segment `half` wide on each side with round ends: each pixel keeps the largest coverage any
// piece of any link gives it, so the pieces of a curve meet without seams and crossings do not
// darken, as one stroke of every curve would show. Walked along the longer axis.
void coverSegment(LinkLayer& l, QRect& touched, QPointF a, QPointF b, double half) {
    const int W = l.size.width(), H = l.size.height();
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    const bool alongX = std::abs(dx) >= std::abs(dy);
    const double reach = half + 1.0;
    const double ma = alongX ? a.x() : a.y(), mb = alongX ? b.x() : b.y();
    const double na = alongX ? a.y() : a.x();
    const double dm = alongX ? dx : dy, dn = alongX ? dy : dx;
    const double slope = dm != 0 ? dn / dm : 0;
    const double crossHalf = reach * std::sqrt(1 + slope * slope);
    const int major = alongX ? W : H, minor = alongX ? H : W;
    const int m0 = std::max(0, int(std::floor(std::min(ma, mb) - reach)));
    const int m1 = std::min(major - 1, int(std::ceil(std::max(ma, mb) + reach)));
    int lo = minor, hi = -1;
    for (int m = m0; m <= m1; ++m) {
        const double cm = m + 0.5;
        const double tm = dm != 0 ? std::clamp((cm - ma) / dm, 0.0, 1.0) : 0.0;
        const double cn = na + tm * dn;
        const int n0 = std::max(0, int(std::floor(cn - crossHalf))), n1 = std::min(minor - 1, int(std::ceil(cn + crossHalf)));
        for (int n = n0; n <= n1; ++n) {
            const double px = alongX ? cm : n + 0.5, py = alongX ? n + 0.5 : cm;
            const double t = len2 > 0 ? std::clamp(((px - a.x()) * dx + (py - a.y()) * dy) / len2, 0.0, 1.0) : 0.0;
            const double ex = px - (a.x() + t * dx), ey = py - (a.y() + t * dy);
            const double cov = half + 0.5 - std::sqrt(ex * ex + ey * ey);
            if (cov <= 0) continue;
            const int k = cov >= 1 ? 255 : int(cov * 255 + 0.5);
            quint8& c = l.cover[size_t(alongX ? n : m) * size_t(W) + size_t(alongX ? m : n)];
            if (k > c) c = quint8(k);
            lo = std::min(lo, n), hi = std::max(hi, n);
        }
    }
    if (hi < lo) return;
    touched |= alongX ? QRect(QPoint(m0, lo), QPoint(m1, hi)) : QRect(QPoint(lo, m0), QPoint(hi, m1));
}

QPointF cubicAt(QPointF p0, QPointF c1, QPointF c2, QPointF p1, double t) {
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p1;
}

// One curve's coverage, worked out once for its shape: scrolling moves every card by whole pixels,
// and a curve moved so covers the same pixels moved. Kept as a run of coverage per row, from
// `origin` (relative to the whole pixel at or above and left of the curve's start).
struct CurveCover {
    QPoint origin;
    struct Run {
        int x = 0;
        std::vector<quint8> k;
    };
    std::vector<Run> rows;
};

// Straight pieces enough that none strays a quarter pixel from the curve: the chord error is at
// most the largest second difference of the control points times 3/4 over n². None for a curve
// that is not finite.
int curvePieces(QPointF from, QPointF c1, QPointF c2, QPointF to) {
    const QPointF d1 = from - 2 * c1 + c2, d2 = c1 - 2 * c2 + to;
    const double bend = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
    if (!std::isfinite(bend)) return 0;
    return std::clamp(int(std::ceil(std::sqrt(3 * bend))), 1, 512);
}

// None for a curve too large to keep (its box over four million pixels) or not finite.
const CurveCover* curveCover(QPointF from, QPointF to, bool sideways) {
    for (const double v : {from.x(), from.y(), to.x(), to.y()})
        if (!std::isfinite(v) || std::abs(v) > 1e6) return nullptr;
    using Key = std::array<double, 5>;
    static std::map<Key, CurveCover> made;
    const QPointF base(std::floor(from.x()), std::floor(from.y()));
    const QPointF a = from - base, b = to - base;
    const Key key{a.x(), a.y(), b.x(), b.y(), sideways ? 1.0 : 0.0};
    if (const auto it = made.find(key); it != made.end()) return &it->second;
    const auto [c1, c2] = curveControls(a, b, sideways);
    const int pieces = curvePieces(a, c1, c2, b);
    // The control points bound the curve; the stroke reaches two pixels past them.
    const double left = std::min({a.x(), b.x(), c1.x(), c2.x()}), right = std::max({a.x(), b.x(), c1.x(), c2.x()});
    const double top = std::min({a.y(), b.y(), c1.y(), c2.y()}), bottom = std::max({a.y(), b.y(), c1.y(), c2.y()});
    if (!pieces || (right - left + 8) * (bottom - top + 8) > double(1 << 22)) return nullptr;
    const QPoint origin(int(std::floor(left)) - 3, int(std::floor(top)) - 3);
    const QSize box(int(std::ceil(right)) + 4 - origin.x(), int(std::ceil(bottom)) + 4 - origin.y());
    LinkLayer scratch;
    scratch.size = box;
    scratch.cover.assign(size_t(box.width()) * size_t(box.height()), 0);
    QRect touched;
    const QPointF shift(origin);
    QPointF prev = a - shift;
    for (int i = 1; i <= pieces; ++i) {
        const QPointF next = cubicAt(a, c1, c2, b, double(i) / pieces) - shift;
        coverSegment(scratch, touched, prev, next, 1.0);
        prev = next;
    }
    if (made.size() >= 4096) made.clear();
    CurveCover& cover = made[key];
    cover.origin = origin;
    cover.rows.resize(size_t(box.height()));
    for (int y = 0; y < box.height(); ++y) {
        const quint8* row = scratch.cover.data() + size_t(y) * size_t(box.width());
        int x0 = 0, x1 = box.width() - 1;
        while (x0 <= x1 && !row[x0]) ++x0;
        while (x1 >= x0 && !row[x1]) --x1;
        if (x0 > x1) continue;
        cover.rows[size_t(y)].x = x0;
        cover.rows[size_t(y)].k.assign(row + x0, row + x1 + 1);
    }
    return &cover;
}

// Lays a curve's coverage at its start into the layer, each pixel keeping the largest coverage.
void stampCover(LinkLayer& l, QRect& touched, const CurveCover& cover, QPointF from) {
    const int W = l.size.width(), H = l.size.height();
    const int ox = int(std::floor(from.x())) + cover.origin.x(), oy = int(std::floor(from.y())) + cover.origin.y();
    for (size_t r = 0; r < cover.rows.size(); ++r) {
        const CurveCover::Run& run = cover.rows[r];
        const int y = oy + int(r);
        if (run.k.empty() || y < 0 || y >= H) continue;
        const int x0 = std::max(0, ox + run.x), x1 = std::min(W - 1, ox + run.x + int(run.k.size()) - 1);
        if (x0 > x1) continue;
        quint8* dst = l.cover.data() + size_t(y) * size_t(W);
        const quint8* src = run.k.data() - (ox + run.x);
        for (int x = x0; x <= x1; ++x)
            if (src[x] > dst[x]) dst[x] = src[x];
        touched |= QRect(QPoint(x0, y), QPoint(x1, y));
    }
}

} // namespace

void RsLinkPainter::paint(QPainter& p) const {
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QRect win = p.window();
    // On the raster engine with one device pixel a painter pixel the curves are covered by hand
    // and laid as one picture: Qt's stroker took most of a frame for 300 of them.
    if (p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster && p.transform().type() == QTransform::TxNone &&
        dpr == 1.0 && win.topLeft() == QPoint() && !win.isEmpty()) {
        _paintCovered(p, win.size());
        return;
    }
    // One stroke and one fill for all links: the rasteriser's set-up is paid once, not per link.
    QPainterPath curves;
    QPainterPath dots;
    forEachPlacedLink(*_links, *_rects, [&](const QRectF& ra, const QRectF& rb) {
        const auto [from, to] = ends(ra, rb);
        curves.addPath(curve(ra, rb));
        dots.addEllipse(from, 3.5, 3.5);
        dots.addEllipse(to, 3.5, 3.5);
    });
    if (curves.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.strokePath(curves, QPen(QColor::fromRgba(kLinkStroke), 2));
    dots.setFillRule(Qt::WindingFill);
    p.fillPath(dots, QColor::fromRgba(kLinkDot));
    p.restore();
}

} // namespace zelvora

namespace zelvora {

void RsLinkPainter::_paintCovered(QPainter& p, QSize size) const {
    LinkLayer& l = linkLayer(size);
    QRect touched;
    QPainterPath dots;
    // Two links between the same places cover the same pixels: each curve and dot is drawn once.
    std::set<std::pair<double, double>> dotted;
    std::set<std::array<double, 4>> drawn;
    forEachPlacedLink(*_links, *_rects, [&](const QRectF& ra, const QRectF& rb) {
        const auto [from, to] = ends(ra, rb);
        for (const QPointF& end : {from, to})
            if (!dotted.contains({end.x(), end.y()})) {
                dotted.insert({end.x(), end.y()});
                dots.addEllipse(end, 3.5, 3.5);
            }
        const std::array<double, 4> key{from.x(), from.y(), to.x(), to.y()};
        if (drawn.contains(key)) return;
        drawn.insert(key);
        const bool aside = sideways(ra, rb);
        if (const CurveCover* cover = curveCover(from, to, aside)) {
            stampCover(l, touched, *cover, from);
            return;
        }
        const auto [c1, c2] = curveControls(from, to, aside);
        const int pieces = curvePieces(from, c1, c2, to);
        QPointF prev = from;
        for (int i = 1; i <= pieces; ++i) {
            const QPointF next = cubicAt(from, c1, c2, to, double(i) / pieces);
            coverSegment(l, touched, prev, next, 1.0);
            prev = next;
        }
    });
    if (!touched.isEmpty()) {
        const QRgb ink = kLinkStroke;
        const quint32 a = qAlpha(ink), r = qRed(ink) * a / 255, g = qGreen(ink) * a / 255, b = qBlue(ink) * a / 255;
        // The curves cover a few pixels of each row of their bounds: the empty coverage is passed
        // over eight bytes at a time, and only the pixels written are cleared again.
        const auto eachCovered = [&](auto&& f) {
            const int x1 = touched.right() + 1;
            for (int y = touched.top(); y <= touched.bottom(); ++y) {
                quint8* cov = l.cover.data() + size_t(y) * size_t(size.width());
                auto* px = reinterpret_cast<QRgb*>(l.picture.scanLine(y));
                int x = touched.left();
                while (x < x1) {
                    if (x + 8 <= x1) {
                        quint64 word;
                        std::memcpy(&word, cov + x, sizeof word);
                        if (!word) {
                            x += 8;
                            continue;
                        }
                        for (const int end = x + 8; x < end; ++x)
                            if (cov[x]) f(cov[x], px[x]);
                        continue;
                    }
                    if (cov[x]) f(cov[x], px[x]);
                    ++x;
                }
            }
        };
        eachCovered([&](quint8 k, QRgb& px) {
            px = qRgba(int(r * k / 255), int(g * k / 255), int(b * k / 255), int(a * k / 255));
        });
        p.drawImage(touched.topLeft(), l.picture, touched);
        eachCovered([](quint8& k, QRgb& px) {
            px = 0;
            k = 0;
        });
    }
    if (dots.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    dots.setFillRule(Qt::WindingFill);
    p.fillPath(dots, QColor::fromRgba(kLinkDot));
    p.restore();
}

} // namespace zelvora
