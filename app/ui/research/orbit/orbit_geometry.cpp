/*
 * Computes the orbit's placement maths: pseudo-random depths, zoom factors, year radii, wrapped
 * angles and era bands. A node's id is hashed into a depth, which the flat projection uses to
 * spread nodes once zoomed in. Era bands come from one fixed table, re-expressed as distances from
 * a pivot year on either side. Apart from the cached depth and that table, results depend only on
 * the arguments.
 */
#include "ui/research/orbit/orbit_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvora {

double _RsOrbitNode::dep() const {
    // A node without an event hashes an empty id. The cached value does not follow a later change
    // of event.
    if (!_dep) _dep = _hash01(event ? event->id : QString(), 71);
    return *_dep;
}

quint32 _orbTextHash(const QString& text) {
    // FNV-1a over the UTF-16 code units.
    quint32 h = 2166136261u;
    for (const QChar ch : text) {
        h ^= ch.unicode();
        h *= 16777619u;
    }
    return h & 0x3FFFFFFFu;
}

double _hash01(const QString& text, quint32 salt) {
    quint32 h = ((salt * 0x9E3779B1u) ^ _orbTextHash(text)) & 0x7FFFFFFFu;
    h = ((h ^ (h >> 15)) * 0x2C1B3C6Du) & 0x7FFFFFFFu;
    h = ((h ^ (h >> 12)) * 0x297A2D39u) & 0x7FFFFFFFu;
    // The low 16 bits over 65535 give 0 to 1, both ends included.
    return double(h & 0xFFFFu) / 65535.0;
}

// Both branches give 1 at z = 1, so dot size does not jump there; z = 4 gives about 1.36.
double _orbDotK(double z) { return z <= 1 ? std::clamp(z, 0.8, 1.0) : std::pow(z, 0.22); }

double _orbCoreR(double r, double z) { return z <= 1 ? r : r / z * std::pow(z, 0.35); }

double _rf(double years) {
    // The sign is dropped and distances beyond 3000 years share one ring. Year 0 gives about 0.21,
    // so the pivot's own ring stays off the centre.
    return std::log(2 + std::min(std::abs(years), 3000.0)) / std::log(3001.0) * 0.87 + 0.13;
}

double _ofWrap(double x) {
    constexpr double tau = 2 * std::numbers::pi;
    double r = std::fmod(x, tau);
    if (r < 0) r += tau;
    if (r > std::numbers::pi) r -= tau;
    if (r < -std::numbers::pi) r += tau;
    return r;
}

QPointF _orbFlatAt(const _RsOrbitNode& node, QPointF c, QPointF o, double r, double expansion, double rotation,
                   double zoom) {
    return _orbFlatAt2(c, o, node.angle, node.radius, node.dep(), r, expansion, rotation, zoom);
}

const QList<OrbEraDef>& orbEraDefs() {
    // Rows must ascend and each must start where the previous ends, or _defsFor returns bands with
    // gaps or overlaps.
    static const QList<OrbEraDef> defs = {
        {-kOrbEraEdge, -1000, u"기원전 1000 이전 · 고대·선사", 0xFF9E9E9E},
        {-1000, 0, u"기원전 1000–0 · 고전 고대", 0xFF795548},
        {0, 622, u"0–622 · 기독교 시대", 0xFF1565C0},
        {622, 1500, u"622–1500 · 이슬람 시대", 0xFF2E7D32},
        {1500, 1744, u"1500–1744 · 근세", 0xFF26A69A},
        {1744, 1817, u"1744–1817 · 셰이키 학파·약속의 기대", 0xFF5C6BC0},
        {1817, 1844, u"1817–1844 · 솔바르 탄생~오케브 선언", 0xFF8D6E63},
        {1844, 1853, u"영웅 1기 · 오케브 (1844–53)", 0xFF6D4C41},
        {1853, 1892, u"영웅 2기 · 솔바르 (1853–92)", 0xFF4A148C},
        {1892, 1921, u"영웅 3기 · 메로넬 (1892–1921)", 0xFF00838F},
        {1921, 1946, u"형성 1기 (1921–46)", 0xFF1565C0},
        {1946, 1957, u"형성 2기 · 수호자 시기 (1946–57)", 0xFF2E7D32},
        {1957, 1963, u"형성 2기 · 수호자 서거 이후 (1957–63)", 0xFF558B2F},
        {1963, 1986, u"형성 3기 (1963–86)", 0xFFEF6C00},
        {1986, 2001, u"형성 4기 (1986–2001)", 0xFFAD1457},
        {2001, 2021, u"형성 5기 (2001–21)", 0xFF6A1B9A},
        {2021, kOrbEraEdge, u"형성 6기 (2021–)", 0xFF00695C},
    };
    return defs;
}

QList<OrbBand> _defsFor(qint64 pivot, bool after) {
    QList<OrbBand> out;
    const auto& defs = orbEraDefs();
    if (after) {
        for (const auto& d : defs) {
            if (!(d.to > pivot)) continue;
            // Pivot 1850 gives 0–3 from the 1844–1853 row, then 3–42.
            const qint64 hi = d.to >= kOrbEraEdge ? kOrbOpenBand : d.to - pivot;
            out.push_back({std::max(d.from, pivot) - pivot, hi, QString::fromUtf16(d.label), d.color});
        }
    } else {
        // Walked backwards so bands run outward from the pivot: 1850 gives 0–6, then 6–33.
        for (auto it = defs.crbegin(); it != defs.crend(); ++it) {
            if (!(it->from < pivot)) continue;
            const qint64 hi = it->from <= -kOrbEraEdge ? kOrbOpenBand : pivot - it->from;
            out.push_back({pivot - std::min(it->to, pivot), hi, QString::fromUtf16(it->label), it->color});
        }
    }
    return out;
}

} // namespace zelvora
