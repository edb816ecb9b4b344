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
        const auto [c1, c2] = curveControls(from, to, sideways(ra, rb));
        // Enough straight pieces that none strays a quarter pixel from the curve: the chord error
        // is at most the largest second difference of the control points times 3/4 over n².
        const QPointF d1 = from - 2 * c1 + c2, d2 = c1 - 2 * c2 + to;
        const double bend = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
        if (!std::isfinite(bend)) return;
        const int pieces = std::clamp(int(std::ceil(std::sqrt(3 * bend))), 1, 512);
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
