/*
 * Turns the view's events into the replay's scene: two sorted lists split at the pivot year,
 * thinned to the dot cap, with place, colour and start time for each dot, plus the track order and
 * counts of the legend. _bbEnsure does the whole build and may be called freely, since it returns
 * at once while the scene key is unchanged. Scatter and glyphs come from hashes of the event id,
 * so a rebuild gives an event the same ones. The painter, the captions and the legend work from
 * what it leaves in the animation state.
 */
#include "ui/research/replay/replay_scene.h"

#include "services/research/board/research_col_order.h"
#include "services/research/board/research_columns.h"
#include "services/research/board/research_tracks.h"
#include "ui/research/replay/replay_controller.h"
#include "ui/research/replay/replay_mesh.h"
#include "ui/research/replay/orbit_anim_ui.h"
#include "ui/research/orbit/orbit_graph3d.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace zelvora {

// Gives a letter index, A to Z as 0 to 25 and a to z as 26 to 51. The first pass counts the
// title's letters and the hash picks one of them: in "Life", position 1 is i, so 26 + 8 = 34. A
// title without such letters takes its index from the hash alone.
int _bbLatinOf(const ResearchEvent& event) {
    const QString t = event.titleEn();
    int count = 0;
    for (const QChar ch : t)
        if ((ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z')) ++count;
    if (count == 0) return std::clamp(int(std::floor(_hash01(event.id, 61) * 52)), 0, 51);
    const int at = std::clamp(int(std::floor(_hash01(event.id, 59) * count)), 0, count - 1);
    int seen = 0;
    for (const QChar ch : t) {
        const bool upper = ch >= u'A' && ch <= u'Z', lower = ch >= u'a' && ch <= u'z';
        if (!upper && !lower) continue;
        if (seen++ == at) return upper ? ch.unicode() - u'A' : 26 + (ch.unicode() - u'a');
    }
    return 0;
}

namespace {
bool bbNamesDannor(const QString& t) {
    return (t.contains(u"단노르") && (t.contains(u"일대기") || t.contains(u"생애"))) || t.contains(u"Life of Dannor");
}

// The order of mixing matters: the same values folded in another order give another key.
quint64 bbKeyMix(quint64 h, quint64 v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h * 0xBF58476D1CE4E5B9ull;
}

QRgb bbToWhite(QRgb c, double f) {
    auto ch = [f](int v) { return int(std::lround(v + (255 - v) * f)); };
    return qRgb(ch(qRed(c)), ch(qGreen(c)), ch(qBlue(c))) & 0xFFFFFFu;
}

struct BbEntry {
    std::shared_ptr<ResearchEvent> ev;
    qint64 year;
    qint64 key;
};
} // namespace

bool _bbIsDannor(const QString& track) { return bbNamesDannor(track) || bbNamesDannor(_rsColOf(track)); }

std::pair<int, int> _bbCap(int e, int f) {
    e = std::max(e, 0), f = std::max(f, 0);
    if (qint64(e) + f <= kBbDotCap) return {e, f};
    // Shares the cap in proportion, but keeps up to 300 dots before the pivot. Were the cap 1000,
    // e = 1000 and f = 9000 would give g = 100, raised to h = 300, and so 300 and 700.
    const int g = int(std::lround(double(kBbDotCap) * e / (double(e) + f)));
    const int h = std::max(std::min(e, 300), g);
    const int f2 = std::min(f, kBbDotCap - std::min(e, h));
    return {std::min(e, kBbDotCap - f2), f2};
}

std::vector<qint32> _bbSample(int n, int k) {
    const int m = std::max(0, std::min(k, n));
    std::vector<qint32> out(static_cast<size_t>(m));
    // Even steps through the list, the first entry included: 4 of 10 gives 0, 2, 5, 7. The product
    // is 64-bit so that it cannot overflow.
    for (int i = 0; i < m; ++i) out[size_t(i)] = k < n ? qint32(qint64(n) * i / m) : i;
    return out;
}

void _OrbitAnimUi::_bbEnsure() {
    _OrbAnim& a = s.anim;
    const std::shared_ptr<RsEventList> E = s._evsIn();
    const qint64 pivot = s.params.pivotYear;
    quint64 dk = bbKeyMix(0x5CE4Eull, a.evsGen);
    dk = bbKeyMix(dk, quint64(E ? E->size() : 0));
    dk = bbKeyMix(dk, a.pickGen);
    dk = bbKeyMix(dk, quint64(pivot));
    // A pick belongs to the data it was made on, so other events or another pivot drop it. This
    // must happen before the scene key is formed, which includes the pick's revision and size.
    if (!a.bbPick.isEmpty() && a.bbDataKey != dk) {
        a.bbPick.clear();
        ++a.bbPickRev;
    }
    const quint64 sk = bbKeyMix(bbKeyMix(bbKeyMix(dk, quint64(a.bbPickRev)), quint64(a.bbPick.size())), 0x5CE9Eull);
    if (a.bbSceneKey == sk) return;
    a.bbSceneKey = sk;

    RsEventList kept;
    if (E) {
        kept.reserve(E->size());
        for (const auto& e : *E)
            if (e && (a.bbPick.isEmpty() || a.bbPick.contains(e->track))) kept.append(e);
    }
    // The hovered index refers to the old dots and would point at another event after the rebuild.
    a.bbHov = -1;
    a.bbPinned = false;

    // Track order: the visible tracks in their order, then the others as they first occur.
    QHash<QString, int> present;
    QStringList firstSeen;
    for (const auto& e : kept)
        if (!present.contains(e->track)) present.insert(e->track, 0), firstSeen.append(e->track);
    QStringList tracks;
    for (const QString& t : kRsVisibleTracks())
        if (present.contains(t) && !tracks.contains(t)) tracks.append(t);
    for (const QString& t : firstSeen)
        if (!tracks.contains(t)) tracks.append(t);
    QHash<QString, int> trackIdx;
    for (qsizetype i = 0; i < tracks.size(); ++i) trackIdx.insert(tracks[i], int(i));
    // The circle is split evenly among the tracks, 90 degrees each for four; a single track has it
    // whole.
    const double delta = 2 * std::numbers::pi / (tracks.size() >= 2 ? double(tracks.size()) : 1.0);

    std::vector<BbEntry> pre, post;
    for (const auto& e : kept) {
        const qint64 y = rsNum(e->year, kRsNoYear);
        // Events without a year get no dot. Those of the pivot year itself count as before it.
        if (y == kRsNoYear) continue;
        (y <= pivot ? pre : post).push_back({e, y, _ymdKey(*e)});
    }
    // Ids settle equal dates, so the order does not depend on how the events came in.
    auto less = [](const BbEntry& x, const BbEntry& y) {
        if (x.key != y.key) return x.key < y.key;
        return QStringView(x.ev->id).compare(QStringView(y.ev->id)) < 0;
    };
    std::stable_sort(pre.begin(), pre.end(), less);
    std::stable_sort(post.begin(), post.end(), less);
    a.bbPreAll = int(pre.size());
    a.bbPostAll = int(post.size());
    const auto [keepPre, keepPost] = _bbCap(a.bbPreAll, a.bbPostAll);

    // Caches by track, so the colour callback and the name tests run once per track in a build.
    QHash<QString, QColor> colourOf;
    QHash<QString, std::pair<int, bool>> glyphOf;
    auto dotsOf = [&](const std::vector<BbEntry>& list, const std::vector<qint32>& picks) {
        BbDots dots;
        dots.reserve(picks.size());
        const size_t m = picks.size();
        for (size_t i = 0; i < m; ++i) {
            const BbEntry& en = list[size_t(picks[i])];
            const ResearchEvent& ev = *en.ev;
            const QString& id = ev.id;
            _BbDot d;
            d.event = en.ev;
            const double u = double(_orbTextHash(id) % 1000) / 1000.0;
            // The hash spreads dots over the middle 88% of their track's sector, leaving a gap at
            // both sides. With four tracks, track 1 at u = 0.5 lands at 90 - 90 + 90 * 0.5 = 45
            // degrees.
            d.angle = trackIdx.value(ev.track) * delta - std::numbers::pi / 2 + delta * (0.06 + 0.88 * u);
            d.radius = _rf(double(en.year) - double(pivot));
            auto c = colourOf.constFind(ev.track);
            if (c == colourOf.cend())
                c = colourOf.insert(ev.track, s.params.colorOf ? s.params.colorOf(ev.track) : QColor(0xFF7F8C8D));
            d.color = *c;
            // Spaced by rank, not by date, so a crowded year does not make a burst. _bbDotAt
            // relies on this even spacing.
            d.appear = m >= 2 ? double(i) / double(m - 1) * kBbKeySpan : 0.0;
            d.phase = _hash01(id, 31);
            d.twinkle = _hash01(id, 37) * 2.4 + 0.6;
            d.sparkly = _hash01(id, 41) < 0.3;
            d.rgb = d.color.rgb() & 0xFFFFFFu;
            d.rgbLight = bbToWhite(d.rgb, 0.25);
            d.rgbPale = bbToWhite(d.rgb, 0.55);
            auto g = glyphOf.constFind(ev.track);
            if (g == glyphOf.cend()) {
                const bool dannor = _bbIsDannor(ev.track);
                g = glyphOf.insert(ev.track, {dannor || _rsColOf(ev.track) == QString::fromUtf16(kRsWritCol), dannor});
            }
            if (g->first) d.arabic = std::clamp(int(std::floor(_hash01(id, 53) * 18)), 0, 17);
            if (g->second) d.latin = _bbLatinOf(ev);
            dots.push_back(std::move(d));
        }
        return dots;
    };
    // The picks are positions in the full sorted lists, so a dot's index leads back to its entry
    // there.
    a.bbPrePick = _bbSample(a.bbPreAll, keepPre);
    a.bbPostPick = _bbSample(a.bbPostAll, keepPost);
    a.bbPre = dotsOf(pre, a.bbPrePick);
    a.bbPost = dotsOf(post, a.bbPostPick);
    a.bbTracks = tracks;
    a.bbPreMesh = _bbMesh(a.bbPre);
    a.bbPostMesh = _bbMesh(a.bbPost);

    a.bbPostOnly = a.bbPre.empty() && !a.bbPost.empty();
    if (a.bbPostOnly && a.bbOn && a.bbCtrl && a.bbCtrl->value() < kBbPourAt) {
        // A scene with nothing before the pivot starts at the point of light, once this frame is done.
        QPointer<_BbCtrl> c = a.bbCtrl;
        _OrbAnim* anim = &a;
        QMetaObject::invokeMethod(
            c,
            [c, anim] {
                // The queued call runs later, so what made it necessary is tested again, the
                // controller's existence first.
                if (!c || !anim->bbMounted || anim->bbCtrl != c || !anim->bbPostOnly || !(c->value() < kBbPourAt))
                    return;
                // Read before the jump, so that a paused replay stays paused at the new place.
                const bool running = c->isAnimating();
                c->setValue(kBbPourAt);
                if (running) c->forward(kBbPourAt);
            },
            Qt::QueuedConnection);
    }

    // These are positions in the full list before the pivot, not dot indices.
    a.bbPivotIdx.clear();
    for (size_t i = 0; i < pre.size(); ++i)
        if (pre[i].year == pivot) a.bbPivotIdx.push_back(int(i));

    a.bbPreT.resize(a.bbPre.size());
    a.bbPostT.resize(a.bbPost.size());
    a.bbTrackStart.clear();
    a.bbTrackEnd.clear();
    for (size_t i = 0; i < a.bbPre.size(); ++i) {
        const _BbDot& d = a.bbPre[i];
        // appear is a share of its phase; here it becomes progress of the whole run. Dots are
        // visited in order of appearance, so a track's first stored start is its earliest.
        a.bbPreT[i] = kBbGather * d.appear;
        a.bbTrackStart[d.event->track].push_back(a.bbPreT[i]);
        a.bbTrackEnd[d.event->track].push_back(kBbGather * (d.appear + kBbArrive));
    }
    for (size_t i = 0; i < a.bbPost.size(); ++i) {
        const _BbDot& d = a.bbPost[i];
        a.bbPostT[i] = kBbPourAt + kBbPour * d.appear;
        a.bbTrackStart[d.event->track].push_back(a.bbPostT[i]);
        a.bbTrackEnd[d.event->track].push_back(kBbPourAt + kBbPour * (d.appear + kBbArrive));
    }
    QStringList leg = a.bbTrackStart.keys();
    // Hash keys come in no set order, so the legend is sorted by first appearance, then by track
    // order. A track is listed only once it has a start, which makes front() valid.
    std::sort(leg.begin(), leg.end(), [&](const QString& x, const QString& y) {
        const double fx = a.bbTrackStart[x].front(), fy = a.bbTrackStart[y].front();
        if (fx != fy) return fx < fy;
        return trackIdx.value(x, 0) < trackIdx.value(y, 0);
    });
    a.bbLegTracks = leg;

    // Taken only from a scene without a pick, so the full track list and its counts survive while
    // a pick narrows the dots. Counts cover the full lists, not the thinned ones. The data key
    // stored here is what a later pick is checked against.
    if (a.bbPick.isEmpty()) {
        a.bbTrackCounts.clear();
        for (const auto* list : {&pre, &post})
            for (const BbEntry& en : *list) ++a.bbTrackCounts[en.ev->track];
        a.bbAllTracks = a.bbLegTracks;
        a.bbDataKey = dk;
    }

    if (a.bbBurst.empty()) {
        // The engine's sequence is fixed by the standard and the mapping to [0, 1) is ours, so every
        // library gives the same burst.
        std::mt19937 gen(1817u);
        auto unit = [&gen] { return double(gen()) / 4294967296.0; };
        static const QRgb palette[5] = {0xFFFFF8E1, 0xFFFFD54F, 0xFFFFA726, 0xFFFF7043, 0xFF80DEEA};
        a.bbBurst.reserve(kBbBurstCount);
        for (int i = 0; i < kBbBurstCount; ++i) {
            // Separate variables fix the order of the draws; as call arguments they could be
            // evaluated in any order and change the burst.
            const double r1 = unit(), r2 = unit(), r3 = unit();
            const int c = int(gen() % 5);
            a.bbBurst.push_back({2 * std::numbers::pi * r1, r2 + 0.35, 2.4 * r3 + 1.0, palette[c]});
        }
        a.bbBurstDir.reserve(size_t(kBbBurstCount) * 3);
        for (const _BbBurst& b : a.bbBurst) {
            // An even draw of z with the matching circle radius spreads the unit directions evenly
            // over the sphere; three values are stored per spark.
            const double z = 2 * unit() - 1, sn = std::sqrt(std::max(0.0, 1 - z * z));
            a.bbBurstDir.insert(a.bbBurstDir.end(), {std::cos(b.angle) * sn, std::sin(b.angle) * sn, z});
        }
    }
}

} // namespace zelvora
