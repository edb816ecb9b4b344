/*
 * Prepares the data of the 3D orbit view: a time-ordered play sequence, a position in space for
 * each node in it, and links between nodes that share a person or place. The sequence is rebuilt
 * from the view state's nodes when its key changes, and the graph is built from that sequence on
 * demand and cached under a second key derived from the first. _ensureSeq therefore has to run
 * before the graph or the shown count is read, as the hit tests do. Playback progress only cuts
 * the sequence to a prefix, so moving it does not rebuild anything.
 */
#include "ui/research/orbit/orbit_graph3d.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace zelvora {

// Year, month and day become one number that sorts by date: 1592, 4, 13 gives 15920413. A month
// and day of -1 give 15919899, which lies below 15920101 and above any real date of 1591.
qint64 _ymdKey(const ResearchEvent& event) {
    const RsYmd d = rsYmd(event.year, event.mon, event.day);
    // Bounded so that the key's sum cannot overflow for a year of thirty digits.
    constexpr qint64 kYearBound = qint64(1) << 40;
    const qint64 y = std::clamp(d.y, -kYearBound, kYearBound);
    return y * 10000 + std::clamp(d.m, qint64(-1), qint64(99)) * 100 + std::clamp(d.d, qint64(-1), qint64(99));
}

// Nodes without an event get key 0 and an empty id. Ids compare by character code, not by numeric
// value, so "10" comes before "9".
bool _orbSeqLess(const _RsOrbitNode& a, const _RsOrbitNode& b) {
    const qint64 ka = a.event ? _ymdKey(*a.event) : 0, kb = b.event ? _ymdKey(*b.event) : 0;
    if (ka != kb) return ka < kb;
    const QString ia = a.event ? a.event->id : QString(), ib = b.event ? b.event->id : QString();
    return QStringView(ia).compare(QStringView(ib), Qt::CaseSensitive) < 0;
}

// One image entry that isn't blank is enough; otherwise the track name must match a list entry
// exactly.
bool _orbIsMajor(const ResearchEvent& event) {
    static const QStringList lifeTracks = {QStringLiteral("오케브 생애"), QStringLiteral("솔바르 생애"),
                                           QStringLiteral("메로넬 생애"), QStringLiteral("수호자 단노르의 일대기")};
    for (const QString& im : event.images)
        if (!im.trimmed().isEmpty()) return true;
    return lifeTracks.contains(event.track);
}

namespace {
// The sequence key never takes the "not built" value -1.
int o3KeyOf(std::initializer_list<qint64> parts) {
    quint64 h = 0x9E3779B97F4A7C15ull;
    for (const qint64 v : parts) {
        h ^= quint64(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ull;
    }
    // Masking to 31 bits keeps the result at zero or above, which is what rules out -1.
    return int((h ^ (h >> 31)) & 0x7FFFFFFFull);
}

double o3Finite(double v) { return std::isfinite(v) ? v : 0.0; }
} // namespace

void _OrbitUi::_ensureSeq() {
    // Only these three inputs are compared. A change to a node that leaves the layout key and the
    // count alone does not rebuild the sequence, so such a change needs a new layout key to show
    // up here.
    const int key = o3KeyOf({s.layoutKey, s.majorOnly ? 1 : 0, qint64(s.nodes.size())});
    if (key == s.seqKey) return;
    s.seqKey = key;
    RsOrbitNodes seq;
    seq.reserve(s.nodes.size());
    for (const auto& n : s.nodes) {
        // Dropping null nodes and nodes without an event here is what lets _hit use sequence
        // entries without a null check.
        if (!n || !n->event) continue;
        if (s.majorOnly && !_orbIsMajor(*n->event)) continue;
        seq.append(n);
    }
    std::stable_sort(seq.begin(), seq.end(), [](const auto& a, const auto& b) { return _orbSeqLess(*a, *b); });
    s.seq = std::move(seq);
    // The graph's items and sel3 are positions in the old sequence and would point at other nodes
    // in the new one.
    s.o3.reset();
    s.sel3 = -1;
}

// Rounds up, so any progress above zero shows at least one node of a non-empty sequence: with 10
// nodes, 0.25 gives ceil(2.5) = 3 and 0.01 gives 1. Negative progress is clamped to zero.
int _OrbitUi::_shownCount() const {
    const qsizetype n = s.seq.size();
    // A progress that is not a number shows everything rather than nothing.
    if (!(s.progress < 1)) return int(n);
    const double c = std::ceil(s.progress * double(n));
    return int(std::clamp(c, 0.0, double(n)));
}

RsOrbitNodes _OrbitUi::_visNodes() const {
    const int c = _shownCount();
    return c >= s.seq.size() ? s.seq : s.seq.first(c);
}

// Only compares keys; it neither refreshes the sequence nor builds the graph.
bool _o3Current(const _RsOrbitViewState& s) {
    const int cls = s.mode == _OrbMode::galaxy ? 1 : s.mode == _OrbMode::network ? 2 : 0;
    return s.o3 && s.o3Key == o3KeyOf({s.seqKey, cls});
}

std::shared_ptr<const _O3Data> _OrbitUi::_o3Data() {
    // Modes other than galaxy and network share class 0, so switching among them keeps the cached
    // graph.
    const int cls = s.mode == _OrbMode::galaxy ? 1 : s.mode == _OrbMode::network ? 2 : 0;
    const int key = o3KeyOf({s.seqKey, cls});
    if (!s.o3 || key != s.o3Key) {
        s.o3 = std::make_shared<const _O3Data>(_o3Build(s.seq, s.tracks, s.mode));
        s.o3Key = key;
    }
    // The caller shares ownership, so its graph stays valid even if the state drops or replaces
    // its own pointer.
    return s.o3;
}

_O3Data _o3Build(const RsOrbitNodes& nodes, const QStringList& tracks, _OrbMode mode) {
    constexpr double pi = std::numbers::pi;
    _O3Data out;
    const qsizetype n = nodes.size();
    out.items.reserve(n);
    const int arms = tracks.size() >= 2 ? int(tracks.size()) : 1;
    for (const auto& node : nodes) {
        const QString id = node && node->event ? node->event->id : QString();
        const double h7 = _hash01(id, 7);
        const double r = node ? o3Finite(node->radius) : 0.0;
        const double angle = node ? o3Finite(node->angle) : 0.0;
        _O3 it{node};
        if (mode == _OrbMode::galaxy) {
            // The flat angle picks a spiral arm. With 4 arms, angle 0 gives (pi/2) / (pi/2) = 1,
            // so arm 1, which starts at a quarter turn. fmod keeps the sign of its input, hence
            // the correction for negative values.
            double a = std::fmod((angle + pi / 2) / (2 * pi / arms), double(arms));
            if (a < 0) a += arms;
            const double arm = std::floor(a);
            // The arm winds with the radius, by 1.3 turns at radius 1; the id hash spreads the
            // nodes around its line.
            const double th = 2 * pi * arm / arms + r * 2.6 * pi + (_hash01(id, 13) - 0.5) * 0.55;
            it.x = r * std::cos(th);
            it.y = r * std::sin(th);
            it.z = (h7 - 0.5) * 0.14 * (1 - 0.55 * r);
        } else {
            // Puts the node on a sphere of its flat radius. A hash of 0.75 gives z0 = 0.5 and sn =
            // 0.866, and the squares of the two add up to 1, so the distance from the centre stays
            // r.
            const double z0 = 2 * h7 - 1;
            const double sn = std::sqrt(std::max(0.0, 1 - z0 * z0));
            it.x = r * sn * std::cos(angle);
            it.y = r * sn * std::sin(angle);
            it.z = r * z0;
        }
        // Null nodes get an item too, because items must keep the input's indices.
        out.items.append(std::move(it));
    }

    // Groups in first-seen order, every person before every place.
    QHash<QString, int> groupOf;
    std::vector<std::vector<int>> people, places;
    auto join = [&](const QStringList& names, char16_t kind, std::vector<std::vector<int>>& into, int i) {
        for (const QString& raw : names) {
            const QString name = raw.trimmed();
            if (name.isEmpty()) continue;
            // The prefix keeps a person and a place of the same name apart; their group indices
            // refer to different vectors.
            const QString key = QString(kind) + u':' + name;
            auto g = groupOf.constFind(key);
            if (g == groupOf.cend()) {
                g = groupOf.insert(key, int(into.size()));
                into.emplace_back();
            }
            into[size_t(*g)].push_back(i);
        }
    };
    for (qsizetype i = 0; i < n; ++i) {
        const auto& node = nodes[i];
        if (!node || !node->event) continue;
        join(node->event->people, u'p', people, int(i));
        join(node->event->places, u'l', places, int(i));
    }
    QSet<qint64> seen;
    auto link = [&](const std::vector<std::vector<int>>& groups) {
        for (const auto& members : groups) {
            if (members.size() < 2 || members.size() > size_t(kO3GroupMax)) continue;
            // A group is linked as a chain, not pair by pair: members 2, 5 and 9 give 2-5 and 5-9.
            // A name listed twice on one node repeats its index, and the a == b test drops that.
            for (size_t k = 1; k < members.size(); ++k) {
                if (out.edges.size() >= kO3LinkCap) return;
                const int a = std::min(members[k - 1], members[k]), b = std::max(members[k - 1], members[k]);
                if (a == b) continue;
                const qint64 pairKey = qint64(a) * (n + 1) + b;
                if (seen.contains(pairKey)) continue;
                seen.insert(pairKey);
                out.edges.append({a, b});
            }
        }
    };
    // People go first, so if the link cap is reached it is the places that lose links.
    link(people);
    link(places);

    if (mode == _OrbMode::network && n >= 2) _o3Relax(out.items, out.edges);
    return out;
}

// Each round adds up repulsion and link springs from the same unchanged positions, moves the
// points, then pulls them back towards their shells. The repulsion loop visits every pair, about
// 405,000 per round at the cap of 900 nodes, so raising the cap costs quadratically.
void _o3Relax(QList<_O3>& items, const QList<QPair<int, int>>& edges) {
    const int n = int(std::min<qsizetype>(items.size(), kO3RelaxCap));
    if (n <= 0) return;
    // Positions, displacements and shells side by side in one block, allocated once per call.
    std::vector<double> buf(size_t(n) * 7);
    double* px = buf.data();
    double* py = px + n;
    double* pz = py + n;
    double* dx = pz + n;
    double* dy = dx + n;
    double* dz = dy + n;
    double* tr = dz + n;
    for (int i = 0; i < n; ++i) {
        const _O3& it = items[i];
        px[i] = it.x, py[i] = it.y, pz[i] = it.z;
        tr[i] = it.node ? o3Finite(it.node->radius) : 0.0;
    }
    for (int iter = 0; iter < kO3RelaxIters; ++iter) {
        std::fill(dx, dx + 3 * size_t(n), 0.0);
        for (int j = 0; j < n; ++j) {
            const double xj = px[j], yj = py[j], zj = pz[j];
            // Summed in the same order as one running total per point would be.
            double ax = dx[j], ay = dy[j], az = dz[j];
            for (int k = j + 1; k < n; ++k) {
                const double ex = xj - px[k], ey = yj - py[k], ez = zj - pz[k];
                // The small addend prevents a division by zero for coinciding points, which then
                // don't push each other. Points more than about 0.2 apart are skipped.
                const double q = ex * ex + ey * ey + ez * ez + 0.0001;
                if (q > 0.04) continue;
                const double f = 0.00035 / q;
                const double sq = std::sqrt(q);
                const double ux = ex / sq * f, uy = ey / sq * f, uz = ez / sq * f;
                ax += ux, ay += uy, az += uz;
                dx[k] -= ux, dy[k] -= uy, dz[k] -= uz;
            }
            dx[j] = ax, dy[j] = ay, dz[j] = az;
        }
        for (const auto& e : edges) {
            const int a = e.first, b = e.second;
            if (a < 0 || b < 0 || a >= n || b >= n) continue;
            const double ex = px[b] - px[a], ey = py[b] - py[a], ez = pz[b] - pz[a];
            const double L = std::sqrt(ex * ex + ey * ey + ez * ez) + 0.000001;
            // The spring rests at length 0.04. At 0.24 each end moves 0.2 * 0.035 = 0.007 towards
            // the other; below 0.04 the sign turns and the ends are pushed apart.
            const double sp = (L - 0.04) * 0.035 / L;
            dx[a] += ex * sp, dy[a] += ey * sp, dz[a] += ez * sp;
            dx[b] -= ex * sp, dy[b] -= ey * sp, dz[b] -= ez * sp;
        }
        for (int i = 0; i < n; ++i) {
            px[i] += dx[i], py[i] += dy[i], pz[i] += dz[i];
            const double L = std::sqrt(px[i] * px[i] + py[i] * py[i] + pz[i] * pz[i]) + 0.000001;
            // Closes 35% of the gap to the node's own radius: a point at 0.5 with radius 0.8 moves
            // to 0.605.
            const double m = 1 + 0.35 * (tr[i] - L) / L;
            px[i] *= m, py[i] *= m, pz[i] *= m;
        }
    }
    for (int i = 0; i < n; ++i) {
        _O3& it = items[i];
        it.x = px[i], it.y = py[i], it.z = pz[i];
    }
}

} // namespace zelvora
