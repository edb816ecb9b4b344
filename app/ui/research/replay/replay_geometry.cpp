/*
 * Turns a list of dots into unit directions, distances, depths and index pairs for the threads
 * between them. Positions come from the 3D layout, or from angle and radius in a plane for the
 * flat and mindmap modes. _bbEnsureGeo() does this for the two lists of the replay and keeps the
 * results until the scene key or the mode changes.
 */
#include "ui/research/replay/replay_geometry.h"

#include "ui/research/replay/orbit_anim_ui.h"
#include "ui/research/orbit/orbit_graph3d.h"

#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>

namespace zelvora {

_BbGeo _bbGeo(const BbDots& dots, const QStringList& tracks, _OrbMode mode, int maxLinks, int k, bool layoutLinks) {
    const int n = int(dots.size());
    _BbGeo g;
    g.ux.resize(size_t(n)), g.uy.resize(size_t(n)), g.uz.resize(size_t(n)), g.len.resize(size_t(n));
    g.depth.resize(size_t(n));
    std::optional<_O3Data> layout;
    if (mode != _OrbMode::flat && mode != _OrbMode::mindmap && n > 0) {
        // One block holds all nodes, and the pointers handed out share its ownership, so it stays
        // alive as long as one of them does. It is sized once and must not grow, or the node
        // addresses would change.
        auto block = std::make_shared<std::vector<_RsOrbitNode>>(size_t(n));
        RsOrbitNodes nodes;
        nodes.reserve(n);
        for (int i = 0; i < n; ++i) {
            _RsOrbitNode& node = (*block)[size_t(i)];
            node.event = dots[size_t(i)].event;
            node.radius = dots[size_t(i)].radius;
            node.angle = dots[size_t(i)].angle;
            node.nodeColor = dots[size_t(i)].color;
            nodes.append(std::shared_ptr<_RsOrbitNode>(block, &node));
        }
        layout = _o3Build(nodes, tracks, mode);
    }
    for (int i = 0; i < n; ++i) {
        const _BbDot& d = dots[size_t(i)];
        double x, y, z;
        if (layout && i < layout->items.size()) {
            const _O3& it = layout->items[i];
            x = it.x, y = it.y, z = it.z;
        } else {
            x = std::cos(d.angle) * d.radius, y = std::sin(d.angle) * d.radius, z = 0;
        }
        const double len = std::sqrt(x * x + y * y + z * z);
        // A length that is not a number counts as large enough; the buffers drop what it yields.
        if (!(len < 1e-6)) {
            g.ux[size_t(i)] = x / len, g.uy[size_t(i)] = y / len, g.uz[size_t(i)] = z / len, g.len[size_t(i)] = len;
        } else {
            g.ux[size_t(i)] = std::cos(d.angle), g.uy[size_t(i)] = std::sin(d.angle), g.uz[size_t(i)] = 0;
            // A dot at the centre has no direction to divide out, so it takes that of its angle:
            // angle 0 and radius 0 give (1, 0, 0) at length 0.05.
            g.len[size_t(i)] = std::max(d.radius, 0.05);
        }
        // The depth rests on the event's id, not on the dot's place in the list.
        g.depth[size_t(i)] = _hash01(d.event ? d.event->id : QString(), 71);
    }

    const int cap = std::max(maxLinks, 0);
    QSet<qint64> seen;
    seen.reserve(std::min(cap, 4 * n + 16));
    auto add = [&](int a, int b) {
        if (a == b || int(g.links.size() / 2) >= cap) return;
        const int lo = std::min(a, b), hi = std::max(a, b);
        // One number per unordered pair, as hi stays below n + 1: with n = 10 both (3, 7) and (7,
        // 3) give 3 * 11 + 7 = 40.
        const qint64 key = qint64(lo) * (n + 1) + hi;
        if (seen.contains(key)) return;
        seen.insert(key);
        g.links.push_back(lo), g.links.push_back(hi);
    };
    if (layout && layoutLinks)
        for (const auto& [a, b] : layout->edges)
            if (a >= 0 && b >= 0 && a < n && b < n) add(a, b);
    // The order of the three sources is their rank: once the cap is reached, later links are left
    // out, the nearest ones first.
    for (int i = 1; i < n; ++i) add(i - 1, i);
    if (k > 0 && n >= 3) {
        // The two arrays below have room for 8.
        const int kk = std::min(k, 8);
        std::vector<double> px(static_cast<size_t>(n)), py(px), pz(px);
        for (int i = 0; i < n; ++i) {
            px[size_t(i)] = g.ux[size_t(i)] * g.len[size_t(i)];
            py[size_t(i)] = g.uy[size_t(i)] * g.len[size_t(i)];
            pz[size_t(i)] = g.uz[size_t(i)] * g.len[size_t(i)];
        }
        std::array<int, 8> best{};
        std::array<double, 8> bestD{};
        for (int i = 0; i < n && int(g.links.size() / 2) < cap; ++i) {
            int found = 0;
            for (int j = 0; j < n; ++j) {
                if (j == i) continue;
                const double dx = px[size_t(j)] - px[size_t(i)], dy = py[size_t(j)] - py[size_t(i)],
                             dz = pz[size_t(j)] - pz[size_t(i)];
                const double d2 = dx * dx + dy * dy + dz * dz;
                // Strictly nearer than the k-th best; an equal one keeps the earlier ahead.
                if (found == kk && !(d2 < bestD[size_t(kk - 1)])) continue;
                // A distance that is not a number would upset the sorted order, so it is passed
                // over.
                if (found < kk && !(d2 == d2)) continue;
                // An insertion into a sorted row. With kk = 2 and distances {4, 9}, a new 1 starts
                // at slot 1, moves the 4 there and lands at slot 0: {1, 4}.
                int at = found < kk ? found++ : kk - 1;
                while (at > 0 && d2 < bestD[size_t(at - 1)]) {
                    best[size_t(at)] = best[size_t(at - 1)], bestD[size_t(at)] = bestD[size_t(at - 1)];
                    --at;
                }
                best[size_t(at)] = j, bestD[size_t(at)] = d2;
            }
            // Two dots that are each other's nearest meet here twice; add() keeps one thread.
            for (int q = 0; q < found; ++q) add(i, best[size_t(q)]);
        }
    }
    return g;
}

void _OrbitAnimUi::_bbEnsureGeo(_OrbMode mode) {
    _OrbAnim& a = s.anim;
    const quint64 key = (a.bbSceneKey.value_or(0) * 0x9E3779B97F4A7C15ull) ^ (quint64(mode) + 1);
    // The lists are not compared, so a change to the dots or tracks must come with a new scene key
    // before this call.
    if (a.bbGeoKey == key && a.bbPreGeo && a.bbPostGeo) return;
    a.bbGeoKey = key;
    const bool net = mode == _OrbMode::network;
    // New objects replace the old ones, so whoever still holds an old pointer keeps a complete
    // geometry. In network mode the layout's links take the place of the nearest neighbour here.
    a.bbPreGeo = std::make_shared<const _BbGeo>(_bbGeo(a.bbPre, a.bbTracks, mode, kBbPreLinks, net ? 0 : 1, net));
    a.bbPostGeo = std::make_shared<const _BbGeo>(_bbGeo(a.bbPost, a.bbTracks, mode, kBbPostLinks, 2, net));
}

} // namespace zelvora
