#include "ui/research/orbit/orbit_painter.h"

#include "services/research/board/research_cards.h"
#include "services/settings/l10n_service.h"

#include <QPainterPath>
#include <QRadialGradient>
#include <QTextLayout>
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

const QList<int>& _RsOrbitPainter::ringYears() {
    static const QList<int> years = {1, 5, 25, 100, 500, 2000};
    return years;
}

void _RsOrbitPainter::_text(QPainter& p, const QString& text, QPointF at, double size, bool center, QRgb color,
                            double maxW, int weight) {
    QFont f = p.font();
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(orbWeight(weight));
    const QFontMetricsF fm(f);
    // Two lines at most, the second cut with an ellipsis.
    QTextLayout layout(text, f);
    layout.setTextOption(QTextOption(Qt::AlignLeft));
    QStringList lines;
    layout.beginLayout();
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(maxW);
        const QString part = text.mid(line.textStart(), line.textLength());
        if (i == 1 && line.textStart() + line.textLength() < text.size())
            lines.append(fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, maxW));
        else
            lines.append(part.trimmed());
    }
    layout.endLayout();
    double w = 0;
    for (const QString& l : lines) w = std::max(w, fm.horizontalAdvance(l));
    const double h = fm.height() * lines.size();
    QPointF o = center ? at - QPointF(w / 2, h / 2) : at;
    p.save();
    p.setFont(f);
    p.setPen(QColor::fromRgba(color));
    for (const QString& l : lines) {
        p.drawText(QPointF(o.x(), o.y() + fm.ascent()), l);
        o.ry() += fm.height();
    }
    p.restore();
}

void _RsOrbitPainter::paint(QPainter& p, QSizeF size) const {
    const double W = size.width(), H = size.height();
    if (W <= 0 || H <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const bool ko = l10n().uiLanguage() == u"ko";
    const QPointF C(W / 2, H / 2);
    const QPointF O = C + pan;
    const double R = std::min(W, H) / 2 * 0.92 * zoom;
    const QRectF V(-24, -24, W + 48, H + 48);
    const double K = _orbDotK(zoom);
    const double S = zoom <= 1 ? 0 : std::clamp(std::log(zoom) / std::log(4.0), 0.0, 1.0);

    // Era rings.
    for (qsizetype i = 0; i < rings.size(); ++i) {
        const OrbRing& ring = rings[i];
        const double ri = ring.inner * R * expansion, ro = ring.outer * R * expansion;
        const QColor c = QColor::fromRgba(ring.color);
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addEllipse(O, ro, ro);
        path.addEllipse(O, ri, ri);
        p.fillPath(path, orbAlpha(c, i % 2 == 0 ? 0.075 : 0.04));
        p.setPen(QPen(orbAlpha(c, 0.45), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(O, ro, ro);
        _text(p, ring.label + QStringLiteral(" · ") + QString::number(ring.count), QPointF(O.x() + 6, O.y() - ro + 3), 10, false,
              ring.color, 260, 800);
    }

    // Guide rings while no era is shown.
    if (rings.isEmpty()) {
        const QString unit = ko ? QStringLiteral("년") : l10n().tE(QStringLiteral("y"));
        for (const int y : ringYears()) {
            const double r = rf(y) * R;
            p.setPen(QPen(QColor::fromRgba(0x22000000), 1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(O, r, r);
            const QString label = (after ? QStringLiteral("+") : QString(QChar(0x2212))) + QString::number(y) + unit;
            _text(p, label, QPointF(O.x() + 4, O.y() - r - 13), 9.5, false, 0xFF9E9E9E, 140, 500);
        }
    }

    // Sector spokes.
    const qsizetype n = tracks.size();
    p.setPen(QPen(QColor::fromRgba(0x14000000), 1));
    for (qsizetype j = 0; j < n; ++j) {
        const double th = j * 2 * std::numbers::pi / n - std::numbers::pi / 2 + rotation;
        const QPointF u(std::cos(th), std::sin(th));
        p.drawLine(O + u * 0.13 * R, O + u * R);
    }

    // Fly-outs are painted here once the fly-in lands.

    for (const auto& node : nodes) {
        const double dep = node->dep();
        const QPointF at = _orbFlatAt2(C, O, node->angle, node->radius, dep, R, expansion, rotation, zoom);
        const double m = zoom > 1.0001 ? std::exp((dep - 0.5) * 0.2 * std::log(zoom)) : 1.0;
        const qint64 yd = node->yearDelta;
        const double b = yd == 0 ? 5.5 : (std::abs(yd) <= 5 ? 4.2 : 3.2);
        const double a = 1 - (1 - dep) * 0.35 * S;
        const double r = b * K * std::sqrt(m);
        if (!(at.x() >= V.left() && at.x() < V.right() && at.y() >= V.top() && at.y() < V.bottom())) continue;
        if (yd < 0) {
            p.setPen(QPen(orbAlpha(node->nodeColor, 0.85 * a), 1.6));
            p.setBrush(Qt::NoBrush);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(orbAlpha(node->nodeColor, yd == 0 ? a : 0.8 * a));
        }
        p.drawEllipse(at, r, r);
        if (yd == 0) _text(p, node->event->titleShown(), at + QPointF(7, -6), 10, false, 0xFF424242, 130);
    }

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
        _text(p, year, O - QPointF(0, 9), 20, true, 0xFFFFFFFF, 140, 900);
        _text(p, rsKE(QStringLiteral("이후 →"), QStringLiteral("after →")), O + QPointF(0, 12), 10.5, true, 0xFFFFFFFF,
              140, 800);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0x33E0B040));
        p.drawEllipse(O, c + 6, c + 6);
        p.setBrush(QColor::fromRgba(0xFFE0B040));
        p.drawEllipse(O, c, c);
        _text(p, year, O - QPointF(0, 9), 20, true, 0xFFFFFFFF, 140, 900);
        const QString below = pivot == 1844 ? rsKE(QStringLiteral("← 까지 · 오케브의 선언"), QStringLiteral("← until · the Okeb"))
                                            : rsKE(QStringLiteral("← 까지"), QStringLiteral("← before"));
        _text(p, below, O + QPointF(0, 12), 10, true, 0xFFFFFFFF, 140, 700);
    }
    p.restore();
}

} // namespace zelvora
