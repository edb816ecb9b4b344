/*
 * Holds the state behind the orbit view and works out where each event sits. _build takes the list
 * from _evsIn, sorts events into era bands by their distance from the pivot year on the chosen
 * side, and turns those in shown bands into nodes: the distance sets the radius, track and id set
 * the angle. A hash of the inputs decides whether a build lays out again or keeps the nodes. Two
 * clocks, made when first asked for, drive the rotation and the opening and report frames through
 * tick, while changed asks for a rebuild. After dispose the clocks stay null, so their callers
 * must allow for that.
 */
#include "ui/research/orbit/orbit_state.h"

#include "services/research/board/research_dedupe.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/research_tracks.h"
#include "ui/research/replay/replay_controller.h"

#include <QEasingCurve>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvora {

QString _orbModeText(_OrbMode mode) {
    // Indexed by the enum's value: the names must keep the order of _OrbMode, with one entry for
    // each mode.
    static const char* const names[] = {"flat", "universe", "galaxy", "network", "mindmap"};
    return QStringLiteral("_OrbMode.") + QLatin1String(names[int(mode)]);
}

void _OrbZoomAnim::dispose() {
    if (ctrl) {
        ctrl->stop();
        delete ctrl;
        ctrl = nullptr;
    }
    active = false;
}

void _OrbAnim::dispose() {
    filtSize = QSizeF();
    if (flyDispose) flyDispose();
    // Lowered before the controllers are stopped, so a callback set off by stop() can already see
    // that the view is gone.
    bbMounted = false;
    for (_BbCtrl** c : {&bbCtrl, &bbPulse})
        if (*c) {
            (*c)->stop();
            delete *c;
            *c = nullptr;
        }
    for (QTimer** t : {&hovTimer, &immHintTimer, &immRunTimer}) {
        delete *t;
        *t = nullptr;
    }
    hovLastPos.reset();
    hovCand.reset();
    bbHover = nullptr;
    immReplayHold = nullptr;
    immReplayRun = nullptr;
}

// The sets are handed out by shared pointer, so a band shown in one view counts as shown in other
// views on the same pivot and side at their next build.
QHash<QString, std::shared_ptr<QSet<int>>>& rsOrbitRevG() {
    static QHash<QString, std::shared_ptr<QSet<int>>> map;
    return map;
}

// Null until something is installed; _evsIn then uses the folded list even for a pickable view.
OrbPickedFn& _orbPickedFn() {
    static OrbPickedFn fn = nullptr;
    return fn;
}

bool _bbDarkUi(const _RsOrbitViewState& s) {
    return s.anim.bbOn || s.mode == _OrbMode::universe || s.mode == _OrbMode::galaxy || s.mode == _OrbMode::network;
}

_RsOrbitViewState::_RsOrbitViewState(RsOrbitViewParams p, QObject* parent) : QObject(parent), params(std::move(p)) {
    // Other methods dereference the list without a check, so code that assigns params.events later
    // must keep it non-null too.
    if (!params.events) params.events = std::make_shared<RsEventList>();
}

_RsOrbitViewState::~_RsOrbitViewState() { dispose(); }

QVariantAnimation* _RsOrbitViewState::rotClock() {
    if (!_a && !_disposed) {
        _a = new QVariantAnimation(this);
        _a->setStartValue(0.0);
        _a->setEndValue(1.0);
        // Five minutes per turn at rotSpeed 1. A change of rotSpeed scales the steps in _rotTick
        // and leaves this duration alone.
        _a->setDuration(300000);
        _a->setLoopCount(-1);
        connect(_a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _rotTick(v.toDouble());
            Q_EMIT tick();
        });
        if (spin) _startRot();
    }
    return _a;
}

void _RsOrbitViewState::_startRot() {
    // An empty orbit has nothing to turn: its clock stays still, so the view draws nothing more.
    if (params.events->isEmpty()) return;
    // A start runs the clock from 0 again: the phase goes on from where it stood.
    rotLast = 0;
    // start() can report a value before it returns, so rotLast has to be zero by now.
    _a->start();
}

QVariantAnimation* _RsOrbitViewState::expClock() {
    if (!_exp && !_disposed) {
        _exp = new QVariantAnimation(this);
        _exp->setStartValue(0.0);
        _exp->setEndValue(1.0);
        _exp->setDuration(1600);
        // Parks the clock at its end, so a new view counts as fully opened until flipSide starts
        // it; done before the connection, so it sends no tick.
        _exp->setCurrentTime(1600);
        connect(_exp, &QVariantAnimation::valueChanged, this, [this] { Q_EMIT tick(); });
    }
    return _exp;
}

double _RsOrbitViewState::expansion() {
    QVariantAnimation* e = expClock();
    // Without a clock, after dispose, the view counts as fully open. Halfway through, the cubic
    // easing already gives 0.875.
    const double v = e ? std::clamp(double(e->currentTime()) / e->duration(), 0.0, 1.0) : 1.0;
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(v);
}

void _RsOrbitViewState::_rotTick(double v) {
    double d = v - rotLast;
    rotLast = v;
    // A jump of more than half a turn is the loop's wrap: from 0.999 to 0.001 the difference is
    // -0.998, which becomes a step of 0.002.
    if (d < -0.5) d += 1;
    if (d > 0.5) d -= 1;
    double r = std::fmod(rotPhase + d * rotSpeed, 1.0);
    if (r < 0) r += 1;
    // Adding 1 to a tiny negative remainder can round to exactly 1, which would break the range
    // [0, 1) of the phase.
    if (r >= 1) r = 0;
    rotPhase = r;
}

void _RsOrbitViewState::_setSpin(bool on) {
    // Set before rotClock is asked for, because making the clock reads spin and may start it at
    // once.
    spin = on;
    QVariantAnimation* a = rotClock();
    if (!a) return;
    if (on) {
        if (a->state() != QAbstractAnimation::Running) _startRot();
    } else {
        a->stop();
    }
}

void _RsOrbitViewState::restartRotation() {
    QVariantAnimation* a = rotClock();
    if (!a) return;
    // A list that has become empty stops a running clock; one that has gained events starts an
    // idle clock.
    if (spin && params.events->isEmpty()) a->stop();
    else if (spin && a->state() != QAbstractAnimation::Running) _startRot();
}

void _RsOrbitViewState::flipSide() {
    after = !after;
    // Layout keys have their top bit cleared and are never negative, so -1 matches none and forces
    // the next build to lay out.
    layoutKey = -1;
    hovNode.reset();
    hovPos.reset();
    if (after) {
        if (QVariantAnimation* e = expClock()) {
            // start() does nothing on a running animation; stopping first makes a quick second
            // flip open from zero again.
            e->stop();
            e->start();
        }
    }
    Q_EMIT changed();
}

void _RsOrbitViewState::dispose() {
    if (_disposed) return;
    // Set before the teardown, so a call to rotClock or expClock during it cannot make a new
    // clock.
    _disposed = true;
    anim.dispose();
    zoomAnim.dispose();
    // The playback ticker goes here once the play bar lands.
    if (_a) {
        _a->stop();
        delete _a;
        _a = nullptr;
    }
    if (_exp) {
        _exp->stop();
        delete _exp;
        _exp = nullptr;
    }
}

std::shared_ptr<RsEventList> _RsOrbitViewState::_evsIn() {
    // A picking view takes the installed function's list as it is and bypasses the cache below.
    if (params.pickable && _orbPickedFn()) return _orbPickedFn()(*this);
    // Folded once per list object and length.
    if (_evsCache != params.events || _evsCacheLen != params.events->size() || !_evsFolded) {
        // Keeping the pointer also stops a freed list's address from being reused and taken for
        // the same list. An edit in place that keeps the length goes unnoticed; it needs a new
        // list object.
        _evsCache = params.events;
        _evsCacheLen = params.events->size();
        _evsFolded = _orbDedupe(params.events);
        ++anim.evsGen;
    }
    return _evsFolded;
}

namespace {
// Far beyond every band: keeps the distance arithmetic inside 64 bits for any year a text holds.
constexpr qint64 kOrbYearClamp = qint64(1) << 40;

qint64 orbYearOf(const ResearchEvent& e) {
    const qint64 y = rsNum(e.year, kRsNoYear);
    // The no-year marker is passed on before clamping, so that it stays recognisable to onSide.
    if (y == kRsNoYear) return kRsNoYear;
    return std::clamp(y, -kOrbYearClamp, kOrbYearClamp);
}

// The result depends on the order of the calls, so the same events in another order give another
// layout key.
quint64 orbHashMix(quint64 h, quint64 v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}
} // namespace

// Counts placed nodes only: an event of the pivot year whose band is not shown is left out.
int _RsOrbitViewState::pivotCount() const {
    return int(std::count_if(nodes.cbegin(), nodes.cend(), [](const auto& n) { return n->yearDelta == 0; }));
}

int _RsOrbitViewState::trackCount(const QString& track) const {
    return int(std::count_if(nodes.cbegin(), nodes.cend(), [&](const auto& n) { return n->event->track == track; }));
}

// Runs in two parts. Band counts, labels and the shown set are refreshed on each call; tracks,
// rings and nodes follow only if the key differs from the last one.
void _RsOrbitViewState::_build() {
    const std::shared_ptr<RsEventList> evs = _evsIn();
    const qint64 pv = params.pivotYear;
    const QList<OrbBand> bands = _defsFor(pv, after);

    // Both tests include equality, so events of the pivot year itself appear on either side.
    auto onSide = [&](qint64 y) { return y != kRsNoYear && (after ? y >= pv : y <= pv); };
    // Bands are half-open: a distance equal to a band's upper limit belongs to the next band.
    auto firstBand = [&](qint64 d) {
        for (qsizetype i = 0; i < bands.size(); ++i)
            if (bands[i].lo <= d && d < bands[i].hi) return int(i);
        return -1;
    };

    bandCounts = QList<int>(bands.size(), 0);
    // Per event: its year, its band on this side (-1: none; the bands do not overlap) and its id's
    // hash, which both the layout key and the sector jitter use.
    std::vector<qint64> years(size_t(evs->size()));
    std::vector<int> evBand(size_t(evs->size()), -1);
    std::vector<quint32> idHash(size_t(evs->size()));
    for (qsizetype ei = 0; ei < evs->size(); ++ei) {
        const ResearchEvent& e = *evs->at(ei);
        const qint64 y = orbYearOf(e);
        years[ei] = y;
        idHash[ei] = _orbTextHash(e.id);
        if (!onSide(y)) continue;
        // Counts events in hidden bands too, so bandCounts can exceed what the rings hold.
        if (const int b = firstBand(std::abs(y - pv)); b >= 0) ++bandCounts[evBand[ei] = b];
    }
    bandLabels.clear();
    for (const auto& b : bands) bandLabels.push_back({rsEraName(b.label), b.color});

    // Pivot and side share one number: 1817 gives 3634 before and 3635 after.
    const qint64 bk = (pv << 1) | (after ? 1 : 0);
    if (bk != bandKey || !revealed) {
        bandKey = bk;
        auto& slot = rsOrbitRevG()[QString::number(pv) + u'|' + (after ? QStringLiteral("true") : QStringLiteral("false"))];
        if (!slot) slot = std::make_shared<QSet<int>>();
        revealed = slot;
    }

    // A QSet has no stable order; sorting makes the same shown bands always hash alike.
    QList<int> on(revealed->cbegin(), revealed->cend());
    std::sort(on.begin(), on.end());
    quint64 h = orbHashMix(0xC0FFEEull, after ? 1 : 2);
    for (const int i : on) h = orbHashMix(h, quint64(i));
    h = orbHashMix(h, quint64(pv));
    h = orbHashMix(h, quint64(evs->size()));
    h = orbHashMix(h, anim.pickGen);
    // Of each event only the id enters the key. A change of year, track or colour alone takes
    // effect only once layoutKey is set back to -1.
    for (const quint32 id : idHash) h = orbHashMix(h, id);
    const qint64 key = qint64(h & 0x7FFFFFFFFFFFFFFFull);
    if (key == layoutKey) {
        // Nothing changed: a later unrelated change must not fly.
        if (anim.flyKeep) anim.flyKeep();
        return;
    }
    layoutKey = key;
    ++_relayouts;

    // Tracks, in a kept order. One look-up per event: most neighbours share their track's text.
    const qsizetype count = evs->size();
    QHash<QString, int> seen;
    QStringList firstSeen;
    std::vector<int> evTrack(size_t(count), -1);
    const QChar* lastData = nullptr;
    qsizetype lastLen = -1;
    int lastIdx = -1;
    for (qsizetype ei = 0; ei < count; ++ei) {
        const QString& t = evs->at(ei)->track;
        // Comparing the data pointers avoids hashing the text. Equal texts in separate buffers
        // merely cost a look-up, and the length of -1 at the start makes the first event do one.
        if (t.constData() != lastData || t.size() != lastLen) {
            auto it = seen.constFind(t);
            if (it == seen.cend()) {
                it = seen.insert(t, int(firstSeen.size()));
                firstSeen.append(t);
            }
            lastData = t.constData(), lastLen = t.size(), lastIdx = *it;
        }
        evTrack[ei] = lastIdx;
    }
    // Tracks that stay keep their order, and a returning one goes to the end: with A, B, C, if B
    // leaves and comes back, the order is A, C, B.
    trackOrder.removeIf([&](const QString& t) { return !seen.contains(t); });
    QStringList cands;
    for (const QString& t : kRsVisibleTracks())
        if (seen.contains(t)) cands.append(t);
    for (const QString& t : firstSeen)
        if (!rsIsBuiltinTrack(t) && !cands.contains(t)) cands.append(t);
    for (const QString& t : cands)
        if (!trackOrder.contains(t)) trackOrder.append(t);
    tracks = trackOrder;
    // Sector and colour per distinct track; the colour function may be costly and is asked only
    // for tracks with a placed event.
    std::vector<int> sectorOf(size_t(firstSeen.size()), -1);
    {
        QHash<QString, int> trackIdx;
        for (qsizetype i = 0; i < tracks.size(); ++i) trackIdx.insert(tracks[i], int(i));
        for (qsizetype i = 0; i < firstSeen.size(); ++i) sectorOf[i] = trackIdx.value(firstSeen[i], -1);
    }
    std::vector<std::optional<QColor>> colourOf(size_t(firstSeen.size()));
    // The lower limit of 1 avoids a division by zero when there are no tracks.
    const double w = 2 * std::numbers::pi / std::max<qsizetype>(tracks.size(), 1);

    bandCount = int(bands.size());
    QList<int> shown;
    std::vector<char> isShown(size_t(bandCount), 0);
    for (int i = 0; i < bandCount; ++i)
        if (revealed->contains(i)) shown.append(i), isShown[size_t(i)] = 1;

    auto bandOf = [&](qint64 d) {
        for (const int i : shown)
            if (bands[i].lo <= d && d < bands[i].hi) return i;
        return shown.isEmpty() ? -1 : shown.back();
    };

    struct Rec {
        qsizetype ei;
        qint64 d;
        double angle;
    };
    std::vector<Rec> recs;
    recs.reserve(count);
    std::vector<qint64> farthest(size_t(bands.size()), 0);
    std::vector<int> counts(size_t(bands.size()), 0);
    for (qsizetype ei = 0; ei < count; ++ei) {
        const int inShown = evBand[ei];
        if (inShown < 0 || !isShown[size_t(inShown)]) continue;
        const qint64 d = years[ei] - pv;
        const qint64 ad = std::abs(d);
        const int i = sectorOf[evTrack[ei]];
        const double j = double((idHash[ei] & 0x7FFFFFFFu) % 1000) / 1000.0;
        // Sectors start at -90 degrees, and the id's hash spreads events over 6 to 94 % of the
        // width, so an event keeps its place between layouts while its sector does. With four
        // tracks, index 1 and j = 0.5, the angle is 90 - 90 + 45 = 45 degrees.
        const double angle = i * w - std::numbers::pi / 2 + (0.06 + 0.88 * j) * w;
        recs.push_back({ei, d, angle});
        ++counts[inShown];
        farthest[inShown] = std::max(farthest[inShown], ad);
    }

    rings.clear();
    const int k = int(shown.size());
    std::vector<int> ringOf(size_t(bands.size()), 0);
    for (int r = 0; r < k; ++r) {
        const int b = shown[r];
        ringOf[b] = r;
        // The shown rings share the span from 0.13 to 1 equally: three rings are 0.29 wide each,
        // the first from 0.13 to 0.42.
        rings.push_back({0.13 + r * 0.87 / k, 0.13 + (r + 1) * 0.87 / k, rsEraName(bands[b].label), bands[b].color,
                         counts[b]});
    }

    // Every node of one layout lives in one block: a relayout makes and frees one allocation, not
    // one per event. Each node's pointer keeps the whole block.
    auto block = std::make_shared<std::vector<_RsOrbitNode>>(recs.size());
    RsOrbitNodes fresh;
    fresh.reserve(recs.size());
    for (size_t ri = 0; ri < recs.size(); ++ri) {
        const Rec& rec = recs[ri];
        const qint64 ad = std::abs(rec.d);
        const int b = bandOf(ad);
        const OrbBand& band = bands[b];
        const double lo = double(band.lo);
        // A band with a limit above 100000 is scaled to its farthest event instead, and always
        // spans at least one year, so the division below cannot be by zero.
        const double hi = band.hi <= 100000 ? double(band.hi) : double(std::max(farthest[b] + 1, band.lo + 1));
        // A distance of 20 in a band from 10 to 50 gives 0.25; the limits keep nodes off the
        // ring's edges.
        const double t = std::clamp((double(ad) - lo) / (hi - lo), 0.05, 0.95);
        const OrbRing& ring = rings[ringOf[b]];
        std::optional<QColor>& colour = colourOf[evTrack[rec.ei]];
        if (!colour) colour = params.colorOf ? params.colorOf(evs->at(rec.ei)->track) : QColor(0xFF7F8C8D);
        // Nodes are addressed inside the block, so it gets its full size up front and must not
        // grow afterwards.
        _RsOrbitNode& n = (*block)[ri];
        n.event = evs->at(rec.ei);
        n.yearDelta = rec.d;
        n.radius = ring.inner + (ring.outer - ring.inner) * t;
        n.angle = rec.angle;
        n.nodeColor = *colour;
        fresh.push_back(std::shared_ptr<_RsOrbitNode>(block, &n));
    }
    // Called before the move, while the old nodes are still there to compare with the fresh ones.
    if (anim.flyDiff) anim.flyDiff(nodes, fresh);
    nodes = std::move(fresh);
}

} // namespace zelvora
