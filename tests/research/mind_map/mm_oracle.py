# Ring and fan placement of the year mind map, written from the rules alone, for the tests to
# compare against. Reads a JSON job on stdin, writes the positions as JSON.
import json, math, sys

HUB = (6000.0, 4500.0)

def size_of(k):
    if k.startswith("c:"): return (190.0, 54.0)
    if k.startswith("e:"): return (210.0, 76.0)
    return (150.0, 40.0)

def overlap(a, b):
    return a[2] > b[0] and b[2] > a[0] and a[3] > b[1] and b[3] > a[1]

def box(c, s):
    return (c[0] - s[0] / 2, c[1] - s[1] / 2, c[0] + s[0] / 2, c[1] + s[1] / 2)

def hits(pos, p, s, key):
    t = box(p, (s[0] + 16, s[1] + 14))
    if overlap(t, box(HUB, (160, 160))): return True
    return any(k != key and overlap(t, box(q, size_of(k))) for k, q in pos.items())

def fan(pos, p, keys, r0):
    if not keys: return
    todo = [k for k in keys if k not in pos]
    w, h = size_of(keys[0])
    dx, dy = p[0] - HUB[0], p[1] - HUB[1]
    sx = 1 if dx >= 0 else -1
    sy = 1 if dy >= 0 else -1
    cols = abs(dx) >= 0.8 * abs(dy)
    n = len(todo)
    for i, k in enumerate(todo):
        g, kk = divmod(i, 6)
        m = min(n - 6 * g, 6)
        f = kk - (m - 1) / 2
        if cols:
            at = [p[0] + sx * (0.75 * r0 + w / 2 + g * (w + 24)), p[1] + f * (h + 16)]; step = (24 * sx, 0)
        else:
            at = [p[0] + f * (w + 18), p[1] + sy * (0.55 * r0 + h / 2 + g * (h + 20))]; step = (0, 20 * sy)
        nudges = 0
        while hits(pos, at, size_of(k), k) and nudges < 80:
            at = [at[0] + step[0], at[1] + step[1]]; nudges += 1
        pos[k] = at

def layout_cats(pos, cats):
    i, ring = 0, 0
    while i < len(cats):
        r = 300 + 160 * ring
        n = min(10 + 6 * ring, len(cats) - i)
        start = -math.pi / 2 + (math.pi / n if ring % 2 else 0)
        for j in range(n):
            k = "c:" + cats[i]
            if k not in pos:
                a = start + 2 * math.pi * j / n
                pos[k] = [HUB[0] + 1.3 * r * math.cos(a), HUB[1] + r * math.sin(a)]
            i += 1
        ring += 1

job = json.load(sys.stdin)
pos = {k: list(v) for k, v in job.get("pos", {}).items()}
layout_cats(pos, job.get("cats", []))
for f in job.get("fans", []):
    parent = pos[f["parent"]] if isinstance(f["parent"], str) else f["parent"]
    fan(pos, parent, f["keys"], f["r0"])
json.dump(pos, sys.stdout)
