#include "ui/research/orbit/orbit_painter.h"

#include "services/research/board/research_cards.h"
#include "services/settings/l10n_service.h"
#include "ui/research/orbit/orbit_clock.h"
#include "ui/research/orbit/orbit_fly.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvora {

namespace {
QColor orbAlpha(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)) * c.alphaF());
    return c;
}

QColor orbMix(QColor a, QColor b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF()));
}

// QFont weights run 100..900 as the CSS ones do.
QFont::Weight orbWeight(int w) { return QFont::Weight(std::clamp(w, 100, 900)); }
} // namespace


namespace {
struct OrbTextLines {
    QFont font;
    QStringList lines;
    double width = 0;
    double lineHeight = 0;
    double ascent = 0;
};

// Two lines at most, the second cut with an ellipsis.
OrbTextLines orbLayText(const QFont& base, const QString& text, double size, double maxW, int weight) {
    OrbTextLines out;
    out.font = base;
    out.font.setPixelSize(std::max(1, int(std::lround(size))));
    out.font.setWeight(orbWeight(weight));
    const QFontMetricsF fm(out.font);
    QTextLayout layout(text, out.font);
    layout.setTextOption(QTextOption(Qt::AlignLeft));
    layout.beginLayout();
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(maxW);
        const QString part = text.mid(line.textStart(), line.textLength());
        if (i == 1 && line.textStart() + line.textLength() < text.size())
            out.lines.append(fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, maxW));
        else
            out.lines.append(part.trimmed());
    }
    layout.endLayout();
    for (const QString& l : out.lines) out.width = std::max(out.width, fm.horizontalAdvance(l));
    out.lineHeight = fm.height();
    out.ascent = fm.ascent();
    return out;
}

// Dots are kept as pictures at quarter-pixel offsets: a dot drawn from one stands where the
// shape would, within an eighth of a pixel.
constexpr int kOrbDotSub = 4;
// Past this many kept dot pictures (a zoom run through many sizes) they are made again.
constexpr qsizetype kOrbDotCap = 4096;

quint64 orbDotKey(QRgb colour, _OrbDotKind kind, double r, int sx, int sy) {
    const quint64 rq = quint64(std::clamp(std::lround(r * 16), 0l, 0xFFFFl));
    return quint64(colour) | quint64(kind) << 32 | rq << 34 | quint64(sx) << 50 | quint64(sy) << 53;
}
} // namespace

bool _orbDotPictures(const QPainter& p) {
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    return p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster && p.transform().type() == QTransform::TxNone &&
           dpr == 1.0;
}

void _orbDrawDot(QPainter& p, _OrbPaintCache& cache, QPointF at, double r, QRgb colour, _OrbDotKind kind) {
    if (cache.dots.size() > kOrbDotCap) cache.dots.clear();
    const double fx = std::floor(at.x()), fy = std::floor(at.y());
    int sx = int(std::lround((at.x() - fx) * kOrbDotSub)), sy = int(std::lround((at.y() - fy) * kOrbDotSub));
    const int ix = int(fx) + sx / kOrbDotSub, iy = int(fy) + sy / kOrbDotSub;
    sx %= kOrbDotSub, sy %= kOrbDotSub;
    const int half = int(std::ceil(r + 2));
    const quint64 key = orbDotKey(colour, kind, r, sx, sy);
    auto it = cache.dots.constFind(key);
    if (it == cache.dots.cend()) {
        QImage img(2 * half + 2, 2 * half + 2, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter dp(&img);
        dp.setRenderHint(QPainter::Antialiasing);
        const QPointF c(half + double(sx) / kOrbDotSub, half + double(sy) / kOrbDotSub);
        if (kind == _OrbDotKind::hollow) {
            dp.setPen(QPen(QColor::fromRgba(colour), 1.6));
            dp.setBrush(Qt::NoBrush);
        } else {
            dp.setPen(Qt::NoPen);
            dp.setBrush(QColor::fromRgba(colour));
        }
        dp.drawEllipse(c, r, r);
        if (kind == _OrbDotKind::lit) {
            dp.setBrush(QColor(255, 255, 255, 140));
            dp.drawEllipse(c, 0.45 * r, 0.45 * r);
        }
        dp.end();
        it = cache.dots.insert(key, img);
    }
    p.drawImage(QPoint(ix - half, iy - half), *it);
}

const QList<int>& _RsOrbitPainter::ringYears() {
    static const QList<int> years = {1, 5, 25, 100, 500, 2000};
    return years;
}

void _RsOrbitPainter::_text(QPainter& p, const QString& text, QPointF at, double size, bool center, QRgb color,
                            double maxW, int weight) {
    const OrbTextLines t = orbLayText(p.font(), text, size, maxW, weight);
    const double h = t.lineHeight * t.lines.size();
    QPointF o = center ? at - QPointF(t.width / 2, h / 2) : at;
    p.save();
    p.setFont(t.font);
    p.setPen(QColor::fromRgba(color));
    for (const QString& l : t.lines) {
        p.drawText(QPointF(o.x(), o.y() + t.ascent), l);
        o.ry() += t.lineHeight;
    }
    p.restore();
}

void _RsOrbitPainter::_cachedText(QPainter& p, const QString& text, QPointF at, double size, bool center, QRgb color,
                                  double maxW, int weight) const {
    const QFont base = p.font();
    const QString key = text + QChar(0x1F) + QString::number(size) + u'/' + QString::number(maxW) + u'/' +
                        QString::number(weight) + u'/' + base.key();
    auto it = cache->texts.constFind(key);
    if (it == cache->texts.cend()) {
        if (cache->texts.size() > 4096) cache->texts.clear();
        const OrbTextLines t = orbLayText(base, text, size, maxW, weight);
        _OrbPaintCache::Text kept{t.font, {}, t.width, t.lineHeight};
        for (const QString& l : t.lines) {
            QStaticText st(l);
            st.setTextFormat(Qt::PlainText);
            st.prepare(QTransform(), t.font);
            kept.lines.append(st);
        }
        it = cache->texts.insert(key, kept);
    }
    const double h = it->lineHeight * it->lines.size();
    QPointF o = center ? at - QPointF(it->width / 2, h / 2) : at;
    p.setFont(it->font);
    p.setPen(QColor::fromRgba(color));
    for (const QStaticText& l : it->lines) {
        p.drawStaticText(o, l);
        o.ry() += it->lineHeight;
    }
    p.setFont(base);
}

void _RsOrbitPainter::_ringLayer(QPainter& p, QPointF O, double R, bool ko, const QColor* under, bool shapes) const {
    // Over a known plain colour each translucent fill and stroke is drawn opaque as it would show:
    // the raster engine hands large translucent spans to its thread pool piece by piece.
    auto shown = [under](QColor c, double a, QColor over) { return under ? orbMix(over, c, a) : orbAlpha(c, a); };
    // Era rings.
    for (qsizetype i = 0; i < rings.size(); ++i) {
        const OrbRing& ring = rings[i];
        const double ri = ring.inner * R * expansion, ro = ring.outer * R * expansion;
        if (shapes) {
            const QColor c = QColor::fromRgba(ring.color);
            QPainterPath path;
            path.setFillRule(Qt::OddEvenFill);
            path.addEllipse(O, ro, ro);
            path.addEllipse(O, ri, ri);
            const QColor fill = shown(c, i % 2 == 0 ? 0.075 : 0.04, under ? *under : QColor());
            p.fillPath(path, fill);
            p.setPen(QPen(shown(c, 0.45, fill), 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(O, ro, ro);
        }
        _cachedText(p, ring.label + QStringLiteral(" · ") + QString::number(ring.count), QPointF(O.x() + 6, O.y() - ro + 3),
                    10, false, ring.color, 260, 800);
    }

    // Guide rings while no era is shown.
    if (rings.isEmpty()) {
        const QString unit = ko ? QStringLiteral("년") : l10n().tE(QStringLiteral("y"));
        const QPen guide(shown(Qt::black, double(0x22) / 255, under ? *under : QColor()), 1);
        p.setBrush(Qt::NoBrush);
        for (const int y : ringYears()) {
            const double r = rf(y) * R;
            if (shapes) {
                p.setPen(guide);
                p.drawEllipse(O, r, r);
            }
            const QString label = (after ? QStringLiteral("+") : QString(QChar(0x2212))) + QString::number(y) + unit;
            _cachedText(p, label, QPointF(O.x() + 4, O.y() - r - 13), 9.5, false, 0xFF9E9E9E, 140, 500);
        }
    }
}

void _RsOrbitPainter::_ringShapes(QImage& img, QPointF O, double R, const QColor* under) const {
    const double dpr = img.devicePixelRatio();
    const double ox = O.x() * dpr, oy = O.y() * dpr;
    // A table of the colour by distance, 16 steps a pixel, as far as the farthest corner.
    constexpr int kSteps = 16;
    const double far = std::max(std::hypot(std::max(ox, img.width() - ox), std::max(oy, img.height() - oy)), 1.0);
    if (!(far < 1e5)) {
        // A centre that far away (or not a number) leaves only the ground in view.
        img.fill(under ? *under : QColor(Qt::transparent));
        return;
    }
    const int n = int(far * kSteps) + 2;
    struct Pm {
        double r, g, b, a;
    };
    // Premultiplied, in the order the painter lays them: each ring's fill, then its rim.
    struct Shape {
        double from, to, width;
        Pm colour;
        bool fill;
    };
    // Translucent, laid over the backdrop as the painter lays them: no opaque stand-ins are
    // needed here, so a rim is not hidden by the next ring's fill.
    auto pm = [](QColor c) { return Pm{c.redF() * c.alphaF(), c.greenF() * c.alphaF(), c.blueF() * c.alphaF(), c.alphaF()}; };
    std::vector<Shape> shapes;
    for (qsizetype i = 0; i < rings.size(); ++i) {
        const OrbRing& ring = rings[i];
        const double ri = ring.inner * R * expansion * dpr, ro = ring.outer * R * expansion * dpr;
        const QColor c = QColor::fromRgba(ring.color);
        shapes.push_back({std::min(ri, ro), std::max(ri, ro), 0, pm(orbAlpha(c, i % 2 == 0 ? 0.075 : 0.04)), true});
        shapes.push_back({ro, ro, 1.2 * dpr, pm(orbAlpha(c, 0.45)), false});
    }
    if (rings.isEmpty()) {
        const Pm guide = pm(orbAlpha(Qt::black, double(0x22) / 255));
        for (const int y : ringYears()) {
            const double r = rf(y) * R * dpr;
            shapes.push_back({r, r, dpr, guide, false});
        }
    }
    const Pm ground = under ? pm(*under) : Pm{0, 0, 0, 0};
    std::vector<QRgb> table(static_cast<size_t>(n));
    auto c01 = [](double x) { return std::clamp(x, 0.0, 1.0); };
    for (int k = 0; k < n; ++k) {
        const double d = (k + 0.5) / kSteps;
        Pm o = ground;
        for (const Shape& sh : shapes) {
            const double cov = sh.fill ? c01(sh.to + 0.5 - d) - c01(sh.from + 0.5 - d)
                                       : c01(sh.width / 2 + 0.5 - std::abs(d - sh.from)) * std::min(sh.width, 1.0);
            if (cov <= 0) continue;
            const double a = sh.colour.a * cov, keep = 1 - a;
            o = {sh.colour.r * cov + o.r * keep, sh.colour.g * cov + o.g * keep, sh.colour.b * cov + o.b * keep, a + o.a * keep};
        }
        auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
        table[size_t(k)] = qRgba(byte(o.r), byte(o.g), byte(o.b), under ? 255 : byte(o.a));
    }
    // Runs of the table of one colour at least two pixels long: across them a row is filled
    // without a root per pixel.
    struct Run {
        double from, to;
        QRgb colour;
    };
    std::vector<Run> runs;
    for (int k = 0; k < n;) {
        int e = k + 1;
        while (e < n && table[size_t(e)] == table[size_t(k)]) ++e;
        if (e - k >= 2 * kSteps) runs.push_back({double(k) / kSteps, double(e) / kSteps, table[size_t(k)]});
        k = e;
    }
    const int W = img.width();
    // A centre on a pixel's edge or middle row makes the rows above and below it alike, to the bit:
    // the lower ones are copied.
    const bool mirrored = std::abs(oy) < 1e6 && 2 * oy == std::floor(2 * oy);
    for (int y = 0; y < img.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        if (const int twin = mirrored ? int(2 * oy) - 1 - y : -1; twin >= 0 && twin < y) {
            std::copy_n(reinterpret_cast<const QRgb*>(img.constScanLine(twin)), W, line);
            continue;
        }
        const double dy = y + 0.5 - oy, dy2 = dy * dy;
        auto one = [&](int x) {
            const double dx = x + 0.5 - ox;
            line[x] = table[std::min(size_t(std::sqrt(dx * dx + dy2) * kSteps), size_t(n - 1))];
        };
        // Pixels from the centre's column outwards, right then left: the distance grows along each.
        const int mid = std::clamp(int(std::ceil(ox - 0.5)), 0, W);
        for (const int side : {1, -1}) {
            // The i-th pixel out on this side, and how far its centre lies across from the centre.
            auto at = [&](int i) { return side > 0 ? mid + i : mid - 1 - i; };
            const int count = side > 0 ? W - mid : mid;
            const double base = side > 0 ? mid + 0.5 - ox : ox - (mid - 0.5);
            int i = 0;
            for (const Run& r : runs) {
                if (r.to * r.to <= dy2) continue;
                const double a = r.from * r.from > dy2 ? std::sqrt(r.from * r.from - dy2) : 0.0;
                const double b = std::sqrt(r.to * r.to - dy2);
                // Pixels whose centres lie within [a, b) across, a pixel in from each end.
                const int i0 = std::max(i, int(std::ceil(a - base)) + 1), i1 = std::min(count - 1, int(std::floor(b - base)) - 1);
                if (i0 > i1) continue;
                for (; i < i0; ++i) one(at(i));
                // One stretch of the row either way out: filled as a block.
                std::fill_n(line + (side > 0 ? at(i0) : at(i1)), i1 - i0 + 1, r.colour);
                i = i1 + 1;
            }
            for (; i < count; ++i) one(at(i));
        }
    }
}

void _RsOrbitPainter::paint(QPainter& p, QSizeF size) const {
    const double W = size.width(), H = size.height();
    if (W <= 0 || H <= 0) return;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Pictures stand in for shapes only where a device pixel is a painter pixel.
    const bool untransformed = p.transform().type() == QTransform::TxNone;
    const bool raster = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
    // The rings stand still while the orbit turns: painted once per size, zoom, pan and band set,
    // unless they are opening. Over a backdrop the picture holds it and covers the frame.
    const bool ringPicture = raster && untransformed && expansion == 1.0 && W * H * dpr * dpr <= 64e6;
    if (backdrop && !ringPicture) p.fillRect(QRectF(0, 0, W, H), *backdrop);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const bool ko = l10n().uiLanguage() == u"ko";
    const QPointF C(W / 2, H / 2);
    const QPointF O = C + pan;
    const double R = std::min(W, H) / 2 * 0.92 * zoom;
    const QRectF V(-24, -24, W + 48, H + 48);
    const double K = _orbDotK(zoom);
    const double S = zoom <= 1 ? 0 : std::clamp(std::log(zoom) / std::log(4.0), 0.0, 1.0);

    if (ringPicture) {
        QByteArray key;
        auto put = [&key](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
        put(W), put(H), put(dpr), put(R), put(O), put(after), put(ko);
        for (const OrbRing& r : rings) {
            put(r.inner), put(r.outer), put(r.color), put(r.count);
            key.append(r.label.toUtf8()).append('\0');
        }
        if (rings.isEmpty())
            for (const int y : ringYears()) put(rf(y));
        key.append(p.font().key().toUtf8());
        if (key != cache->ringsKey || cache->rings.isNull()) {
            cache->ringsKey = key;
            // Over a plain backdrop the picture holds it and is opaque. Every pixel is painted
            // anew: the last picture's memory serves while its size and format hold.
            const QSize px(int(std::ceil(W * dpr)), int(std::ceil(H * dpr)));
            const QImage::Format format = backdrop ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
            if (cache->rings.size() != px || cache->rings.format() != format) cache->rings = QImage(px, format);
            cache->rings.setDevicePixelRatio(dpr);
            _ringShapes(cache->rings, O, R, backdrop ? &*backdrop : nullptr);
            QPainter lp(&cache->rings);
            lp.setRenderHint(QPainter::Antialiasing);
            lp.setFont(p.font());
            _ringLayer(lp, O, R, ko, backdrop ? &*backdrop : nullptr, false);
            ++cache->ringBuilds;
        }
        p.drawImage(QPointF(0, 0), cache->rings);
    } else {
        _ringLayer(p, O, R, ko);
    }

    // Sector spokes.
    const qsizetype n = tracks.size();
    p.setPen(QPen(QColor::fromRgba(0x14000000), 1));
    for (qsizetype j = 0; j < n; ++j) {
        const double th = j * 2 * std::numbers::pi / n - std::numbers::pi / 2 + rotation;
        const QPointF u(std::cos(th), std::sin(th));
        p.drawLine(O + u * 0.13 * R, O + u * R);
    }

    // Departing dots at once; their streaks wait in the buffers for the flush above the dots.
    const double now = fly ? _orbFlyNow() : 0;
    const double far = fly ? _OrbFly::farFrom(O, size) : 0;
    if (fly) {
        fly->begin(size);
        fly->paintOutsFlat(p, C, O, R, expansion, rotation, zoom, far, now, K);
    }

    // At zoom 1 and below every dot of one colour, kind and size looks the same: drawn from kept
    // pictures on the raster engine.
    const bool sprites = raster && untransformed && dpr == 1.0 && zoom <= 1.0001;
    // Otherwise (the GL engine, a zoom) the dots are drawn a colour and kind at a time, each
    // group with one pen and brush, and the titles above them: a change of brush between two
    // dots costs the GL engine more than the dot.
    struct Batch {
        QRgb colour;
        bool hollow;
        QList<std::pair<QPointF, double>> dots;
    };
    std::vector<Batch> batches;
    QHash<quint64, size_t> batchOf;
    QList<std::pair<QPointF, const _RsOrbitNode*>> titled;
    for (const auto& node : nodes) {
        const double dep = node->dep();
        QPointF at = _orbFlatAt2(C, O, node->angle, node->radius, dep, R, expansion, rotation, zoom);
        const double m = zoom > 1.0001 ? std::exp((dep - 0.5) * 0.2 * std::log(zoom)) : 1.0;
        const qint64 yd = node->yearDelta;
        const double b = yd == 0 ? 5.5 : (std::abs(yd) <= 5 ? 4.2 : 3.2);
        double a = 1 - (1 - dep) * 0.35 * S;
        double r = b * K * std::sqrt(m);
        bool flown = false;
        if (fly) {
            const QString& id = node->event->id;
            if (auto mv = fly->moves.constFind(id); mv != fly->moves.cend()) {
                const double e = mv->e(now);
                at = _orbFlatAt2(C, O, mv->fromAngle + _ofWrap(node->angle - mv->fromAngle) * e,
                                 mv->fromRadius + (node->radius - mv->fromRadius) * e, dep, R, expansion, rotation, zoom);
                flown = true;
            }
            if (auto in = fly->ins.constFind(id); in != fly->ins.cend()) {
                const QRgb rgb = node->nodeColor.rgb();
                const QRgb light = orbMix(node->nodeColor, Qt::white, 0.35).rgb();
                const auto ans = fly->flat(*in, at, O, rgb, light, far, now, r);
                if (!ans) continue;
                // A landed dot is a plain dot again and may come from the kept pictures.
                if (ans->at != at || ans->alpha != 1 || ans->size != 1) flown = true;
                at = ans->at, a *= ans->alpha, r *= ans->size;
            }
        }
        if (!(at.x() >= V.left() && at.x() < V.right() && at.y() >= V.top() && at.y() < V.bottom())) continue;
        const bool hollow = yd < 0;
        const QRgb colour = orbAlpha(node->nodeColor, hollow ? 0.85 * a : (yd == 0 ? a : 0.8 * a)).rgba();
        if (sprites && !flown) {
            _orbDrawDot(p, *cache, at, r, colour, hollow ? _OrbDotKind::hollow : _OrbDotKind::solid);
            if (yd == 0) _cachedText(p, node->event->titleShown(), at + QPointF(7, -6), 10, false, 0xFF424242, 130, 600);
            continue;
        }
        const quint64 style = quint64(colour) | quint64(hollow) << 32;
        auto bi = batchOf.constFind(style);
        if (bi == batchOf.cend()) {
            bi = batchOf.insert(style, batches.size());
            batches.push_back({colour, hollow, {}});
        }
        batches[*bi].dots.append({at, r});
        if (yd == 0) titled.push_back({at, node.get()});
    }
    for (const Batch& b : batches) {
        if (b.hollow) {
            p.setPen(QPen(QColor::fromRgba(b.colour), 1.6));
            p.setBrush(Qt::NoBrush);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(b.colour));
        }
        for (const auto& [at, r] : b.dots) p.drawEllipse(at, r, r);
    }
    for (const auto& [at, node] : titled)
        _cachedText(p, node->event->titleShown(), at + QPointF(7, -6), 10, false, 0xFF424242, 130, 600);
    if (fly) fly->flushFlat(p);

    if (hover) {
        const QPointF q = _orbFlatAt(*hover, C, O, R, expansion, rotation, zoom);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgba(0xFF4A148C), 2.5));
        p.drawEllipse(q, 9, 9);
        p.setPen(QPen(QColor::fromRgba(0x664A148C), 1.2));
        p.drawLine(O, q);
    }

    // Core.
    const double c = _orbCoreR(R, zoom) * 0.11;
    const QString year = QString::number(pivot);
    if (after) {
        const QColor gold = QColor::fromRgba(0xFFE0B040);
        const QColor odd = orbMix(gold, QColor::fromRgba(0xFF00897B), 0.6);
        for (int j = 0; j < 24; ++j) {
            const double th = j * std::numbers::pi / 12 + 2 * rotation;
            const QPointF u(std::cos(th), std::sin(th));
            const double end = (expansion * 0.35 + 1.35) * c + (j % 2 == 0 ? 10 : 0);
            QPen pen(orbAlpha(j % 2 == 0 ? gold : odd, 0.85), 3);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.drawLine(O + u * 0.95 * c, O + u * end);
        }
        QRadialGradient g(O, std::max(c, 0.01));
        g.setColorAt(0, QColor::fromRgba(0xFFFFE082));
        g.setColorAt(1, QColor::fromRgba(0xFF00897B));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(O, c, c);
        _cachedText(p, year, O - QPointF(0, 9), 20, true, 0xFFFFFFFF, 140, 900);
        _cachedText(p, rsKE(QStringLiteral("이후 →"), QStringLiteral("after →")), O + QPointF(0, 12), 10.5, true, 0xFFFFFFFF,
              140, 800);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0x33E0B040));
        p.drawEllipse(O, c + 6, c + 6);
        p.setBrush(QColor::fromRgba(0xFFE0B040));
        p.drawEllipse(O, c, c);
        _cachedText(p, year, O - QPointF(0, 9), 20, true, 0xFFFFFFFF, 140, 900);
        const QString below = pivot == 1844 ? rsKE(QStringLiteral("← 까지 · 오케브의 선언"), QStringLiteral("← until · the Okeb"))
                                            : rsKE(QStringLiteral("← 까지"), QStringLiteral("← before"));
        _cachedText(p, below, O + QPointF(0, 12), 10, true, 0xFFFFFFFF, 140, 700);
    }
    p.restore();
}

} // namespace zelvora
