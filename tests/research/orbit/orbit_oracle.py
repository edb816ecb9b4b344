#!/usr/bin/env python3
"""Independent figures for the orbit tests: geometry functions, era bands and a fixture layout.
Run: python3 orbit_oracle.py  (the tests hold its output)."""
import math

def H(text):
    h = 2166136261
    for cu in text.encode('utf-16-le'):
        pass
    b = text.encode('utf-16-le')
    for i in range(0, len(b), 2):
        h ^= b[i] | (b[i + 1] << 8)
        h = (h * 16777619) & 0xFFFFFFFF
    return h & 0x3FFFFFFF

def hash01(text, salt):
    M = 0xFFFFFFFF
    h = (((salt * 0x9E3779B1) & M) ^ H(text)) & 0x7FFFFFFF
    h = (((h ^ (h >> 15)) * 0x2C1B3C6D) & M) & 0x7FFFFFFF
    h = (((h ^ (h >> 12)) * 0x297A2D39) & M) & 0x7FFFFFFF
    return (h & 0xFFFF) / 65535

def dotK(z): return min(max(z, 0.8), 1.0) if z <= 1 else z ** 0.22
def coreR(r, z): return r if z <= 1 else r / z * z ** 0.35
def rf(y): return math.log(2 + min(abs(y), 3000)) / math.log(3001) * 0.87 + 0.13
def ofWrap(x):
    t = 2 * math.pi
    r = math.fmod(x, t)
    if r < 0: r += t
    if r > math.pi: r -= t
    if r < -math.pi: r += t
    return r

E = 1 << 20
DEFS = [(-E, -1000), (-1000, 0), (0, 622), (622, 1500), (1500, 1744), (1744, 1817), (1817, 1844), (1844, 1853),
        (1853, 1892), (1892, 1921), (1921, 1946), (1946, 1957), (1957, 1963), (1963, 1986), (1986, 2001),
        (2001, 2021), (2021, E)]
OPEN = 1 << 30

def defsFor(P, after):
    out = []
    if after:
        for f, t in DEFS:
            if not t > P: continue
            out.append((max(f, P) - P, OPEN if t >= E else t - P))
    else:
        for f, t in reversed(DEFS):
            if not f < P: continue
            out.append((P - min(t, P), OPEN if f <= -E else P - f))
    return out

def layout(events, P, after, shown):
    bands = defsFor(P, after)
    tracks = []
    for _, tr, _ in events:
        if tr not in tracks: tracks.append(tr)
    w = 2 * math.pi / max(len(tracks), 1)
    on = [i for i in range(len(bands)) if i in shown]
    recs = []
    far = {}
    for eid, tr, y in events:
        if y is None or not (y >= P if after else y <= P): continue
        d = y - P; ad = abs(d)
        b = next((i for i in on if bands[i][0] <= ad < bands[i][1]), None)
        if b is None: continue
        i = tracks.index(tr)
        j = ((H(eid) & 0x7FFFFFFF) % 1000) / 1000
        recs.append((eid, d, i * w - math.pi / 2 + (0.06 + 0.88 * j) * w, b))
        far[b] = max(far.get(b, 0), ad)
    k = len(on)
    out = []
    for eid, d, ang, b in recs:
        r = on.index(b)
        inner, outer = 0.13 + r * 0.87 / k, 0.13 + (r + 1) * 0.87 / k
        lo, hi = bands[b]
        if hi > 100000: hi = max(far[b] + 1, lo + 1)
        t = min(max((abs(d) - lo) / (hi - lo), 0.05), 0.95)
        out.append((eid, d, inner + (outer - inner) * t, ang))
    return out

if __name__ == '__main__':
    for t, s in [("e1", 71), ("e1", 7), ("사건-한글", 71), ("", 71), ("x" * 40, 13)]:
        print("hash01", repr(t), s, repr(hash01(t, s)), H(t))
    for z in [0.5, 1, 16, 4, 0.9]: print("dotK", z, repr(dotK(z)))
    for z in [4, 1, 0.5, 30]: print("coreR", z, repr(coreR(100, z)))
    for x in [3 * math.pi / 2, -3 * math.pi / 2, 0.0, math.pi, 7.0]: print("ofWrap", repr(x), repr(ofWrap(x)))
    for y in [0, 1, 25, 3000, 5000]: print("rf", y, repr(rf(y)))
    for P in [1817, 1844, -5000, 3000]:
        for a in [True, False]: print("defs", P, a, defsFor(P, a))
    ev = [("a1", "A", 1817), ("a2", "A", 1830), ("b1", "B", 1850), ("b2", "B", 1900), ("c1", "C", 2100),
          ("c2", "C", 5000), ("a3", "A", 1700), ("n1", "B", None)]
    for row in layout(ev, 1817, True, {0, 1, 10}): print("lay", row[0], row[1], repr(row[2]), repr(row[3]))
