#pragma once

#include "services/research/board/research_cards.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <cmath>
#include <memory>
#include <optional>

namespace zelvora {

// One event placed on the flat orbit.
struct _RsOrbitNode {
    std::shared_ptr<ResearchEvent> event;
    qint64 yearDelta = 0;
    double radius = 0;
    double angle = 0;
    QColor nodeColor;
    // Pseudo-depth, hashed from the id once and then kept with the node.
    double dep() const;

  private:
    mutable std::optional<double> _dep;
};
using RsOrbitNodes = QList<std::shared_ptr<_RsOrbitNode>>;

// Stable over runs, non-negative, at most 30 bits: the sector jitter and _hash01 both use it.
quint32 _orbTextHash(const QString& text);
double _hash01(const QString& text, quint32 salt);

double _orbDotK(double z);
double _orbCoreR(double r, double z);
// Radius fraction of the year ring `years` away from the pivot.
double _rf(double years);
// The shortest signed turn, in (-pi, pi].
double _ofWrap(double x);
// Inline: the hit test runs it for every shown node on every pointer move.
inline QPointF _orbFlatAt2(QPointF c, QPointF o, double angle, double radius, double dep, double r, double expansion,
                           double rotation, double zoom) {
    QPointF p = o + QPointF(std::cos(angle + rotation), std::sin(angle + rotation)) * (radius * r * expansion);
    if (zoom > 1.0001) {
        const double m = std::exp(std::log(zoom) * 0.2 * (dep - 0.5));
        p = c + (p - c) * m;
    }
    return p;
}
QPointF _orbFlatAt(const _RsOrbitNode& node, QPointF c, QPointF o, double r, double expansion, double rotation,
                   double zoom);

// The open end of an era band, in years from the pivot.
inline constexpr qint64 kOrbOpenBand = qint64(1) << 30;
// The open ends of the era definitions.
inline constexpr qint64 kOrbEraEdge = qint64(1) << 20;

struct OrbEraDef {
    qint64 from;
    qint64 to;
    const char16_t* label; // Korean; rsEraName gives the shown form
    QRgb color;
};
const QList<OrbEraDef>& orbEraDefs();

// An era band for one pivot and side: distances from the pivot, lo inclusive, hi exclusive.
struct OrbBand {
    qint64 lo;
    qint64 hi;
    QString label;
    QRgb color;
};
QList<OrbBand> _defsFor(qint64 pivot, bool after);

} // namespace zelvora
