#!/usr/bin/env python3
"""Independent 3D graph for the orbit tests: seeds, groups, links and the relaxation.
Reads {"mode", "arms", "nodes": [{"id", "r", "a", "people", "places"}]} on standard input and prints
{"items": [[x, y, z], ...], "edges": [[a, b], ...]}."""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orbit_oracle import hash01  # noqa: E402

CAP, GMAX, RELAX, ITERS = 2200, 40, 900, 60

def seed(nodes, tracks, mode):
    arms = tracks if tracks >= 2 else 1
    out = []
    for nd in nodes:
        h7 = hash01(nd["id"], 7)
        r, ang = nd["r"], nd["a"]
        if mode == "galaxy":
            arm = math.floor(((ang + math.pi / 2) / (2 * math.pi / arms)) % arms)
            th = 2 * math.pi * arm / arms + r * 2.6 * math.pi + (hash01(nd["id"], 13) - 0.5) * 0.55
            out.append([r * math.cos(th), r * math.sin(th), (h7 - 0.5) * 0.14 * (1 - 0.55 * r)])
        else:
            z0 = 2 * h7 - 1
            s = math.sqrt(max(0.0, 1 - z0 * z0))
            out.append([r * s * math.cos(ang), r * s * math.sin(ang), r * z0])
    return out

def links(nodes):
    groups = {}  # insertion order is first-seen order
    for i, nd in enumerate(nodes):
        for kind, names in (("p:", nd["people"]), ("l:", nd["places"])):
            for name in names:
                name = name.strip()
                if name: groups.setdefault(kind + name, []).append(i)
    keys = [k for k in groups if k.startswith("p:")] + [k for k in groups if k.startswith("l:")]
    n = len(nodes)
    seen, edges = set(), []
    for k in keys:
        m = groups[k]
        if not 2 <= len(m) <= GMAX: continue
        for j in range(1, len(m)):
            if len(edges) >= CAP: return edges
            a, b = min(m[j - 1], m[j]), max(m[j - 1], m[j])
            if a == b or a * (n + 1) + b in seen: continue
            seen.add(a * (n + 1) + b)
            edges.append([a, b])
    return edges

def relax(pos, shells, edges):
    n = min(len(pos), RELAX)
    X = [v[0] for v in pos[:n]]
    Y = [v[1] for v in pos[:n]]
    Z = [v[2] for v in pos[:n]]
    sqrt = math.sqrt
    for _ in range(ITERS):
        DX, DY, DZ = [0.0] * n, [0.0] * n, [0.0] * n
        for j in range(n):
            xj, yj, zj = X[j], Y[j], Z[j]
            for k in range(j + 1, n):
                ex, ey, ez = xj - X[k], yj - Y[k], zj - Z[k]
                q = ex * ex + ey * ey + ez * ez + 0.0001
                if q > 0.04: continue
                f = 0.00035 / q
                sq = sqrt(q)
                ux, uy, uz = ex / sq * f, ey / sq * f, ez / sq * f
                DX[j] += ux; DY[j] += uy; DZ[j] += uz
                DX[k] -= ux; DY[k] -= uy; DZ[k] -= uz
        for a, b in edges:
            if a >= n or b >= n: continue
            ex, ey, ez = X[b] - X[a], Y[b] - Y[a], Z[b] - Z[a]
            L = sqrt(ex * ex + ey * ey + ez * ez) + 0.000001
            s = (L - 0.04) * 0.035 / L
            DX[a] += ex * s; DY[a] += ey * s; DZ[a] += ez * s
            DX[b] -= ex * s; DY[b] -= ey * s; DZ[b] -= ez * s
        for i in range(n):
            X[i] += DX[i]; Y[i] += DY[i]; Z[i] += DZ[i]
            L = sqrt(X[i] * X[i] + Y[i] * Y[i] + Z[i] * Z[i]) + 0.000001
            m = 1 + 0.35 * (shells[i] - L) / L
            X[i] *= m; Y[i] *= m; Z[i] *= m
    return [[X[i], Y[i], Z[i]] for i in range(n)] + [list(v) for v in pos[n:]]

def build(spec):
    nodes, mode = spec["nodes"], spec["mode"]
    pos = seed(nodes, spec["arms"], mode)
    edges = links(nodes)
    if mode == "network" and len(nodes) >= 2:
        pos = relax(pos, [nd["r"] for nd in nodes], edges)
    return {"items": pos, "edges": edges}

if __name__ == "__main__":
    print(json.dumps(build(json.load(sys.stdin))))
