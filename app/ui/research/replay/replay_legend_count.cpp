/*
 * Works out what the legend shows at a moment t of the replay: how many events have been reached,
 * the state of one track and the look of its chip. The counts and states are binary searches in
 * ascending time lists that the scene has prepared. A tap on a chip comes back through
 * _bbLegPick(), which changes the pick and starts the replay over.
 */
#include "ui/research/replay/replay_legend_count.h"

#include "ui/research/replay/replay_controller.h"
#include "ui/research/replay/orbit_anim_ui.h"

#include <cmath>

namespace zelvora {

int _bbUb(const std::vector<double>& list, double x) {
    // For {0.1, 0.3, 0.3, 0.7} and x = 0.3: mid 2 moves lo to 3, mid 3 moves hi to 3, and the
    // answer is 3.
    size_t lo = 0, hi = list.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (!(x >= list[mid])) // also when the two are unordered
            hi = mid;
        else
            lo = mid + 1;
    }
    return int(lo);
}

int _bbUbI(const std::vector<int>& list, int x) {
    size_t lo = 0, hi = list.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (x < list[mid])
            hi = mid;
        else
            lo = mid + 1;
    }
    return int(lo);
}

namespace {
// Events of a side's full list up to its last dot that has appeared, the skipped ones included.
int bbLcReached(const std::vector<double>& times, const std::vector<qint32>& pick, int all, double t) {
    const int a = _bbUb(times, t);
    // Tested before the full case: an empty list would otherwise match its size of 0 and report
    // `all`.
    if (a == 0) return 0;
    if (a == int(times.size())) return all;
    // `pick` maps a dot to its place in the full list. With pick {0, 3, 6} and all = 9, two dots
    // give 3 + 1 = 4 and three give 9.
    return size_t(a - 1) < pick.size() ? int(pick[size_t(a - 1)]) + 1 : a;
}
} // namespace

std::pair<int, int> _OrbitAnimUi::_bbLegCount(double t) const {
    const _OrbAnim& a = s.anim;
    const int c = bbLcReached(a.bbPreT, a.bbPrePick, a.bbPreAll, t);
    const int d = bbLcReached(a.bbPostT, a.bbPostPick, a.bbPostAll, t);
    // The second number counts the pivot indices among the first c events: c = 4 and {1, 3, 5}
    // give 2.
    return {c + d, c > 0 ? _bbUbI(a.bbPivotIdx, c - 1) : 0};
}

int _OrbitAnimUi::_bbLegState(const QString& track, double t) const {
    const _OrbAnim& a = s.anim;
    const auto si = a.bbTrackStart.constFind(track);
    const auto ei = a.bbTrackEnd.constFind(track);
    if (si == a.bbTrackStart.cend() || ei == a.bbTrackEnd.cend() || si->empty() || ei->empty()) return kBbChipNone;
    const std::vector<double>& starts = *si;
    const std::vector<double>& ends = *ei;
    // Written as a negation so that a t that is not a number counts as not yet arrived.
    if (!(t >= starts.front())) return kBbChipNone;
    if (t >= ends.back()) return kBbChipDone;
    const int j = _bbUb(starts, t);
    if (j == 0) return kBbChipPresent;
    // The latest dot to start decides. With starts {0.1, 0.4} and ends {0.2, 0.5}, t = 0.3 is
    // present, 0.45 arriving, 0.5 done.
    return size_t(j - 1) < ends.size() && t < ends[size_t(j - 1)] ? kBbChipArriving : kBbChipPresent;
}

void _OrbitAnimUi::_bbLegPick(const std::optional<QString>& track) {
    _OrbAnim& a = s.anim;
    if (!track)
        a.bbPick.clear();
    else if (a.bbPick.contains(*track))
        a.bbPick.remove(*track);
    else
        a.bbPick.insert(*track);
    ++a.bbPickRev;
    a.bbHov = -1;
    a.bbPinned = false;
    _bbEnsure();
    // The replay starts over with the new pick, paused or finished as it was.
    _BbCtrl* c = _bb();
    // The duration is set before the run starts, so the whole new run has it.
    c->setDuration(_bbDur());
    c->forward(_bbS0());
    a.bbPulse->repeat();
    Q_EMIT s.changed();
}

BbChipLook _bbLegChip(const QString& track, int state, bool showAll, bool picked, QColor colour, int count) {
    BbChipLook c;
    c.track = track;
    c.state = state;
    c.picked = picked;
    c.arriving = state == kBbChipArriving;
    const bool notPicked = state == kBbChipNotPicked;
    // A finished track is dimmed only while the replay runs; in the full list it stays readable.
    const bool done = state == kBbChipDone && !showAll;
    c.strong = picked || c.arriving;
    c.count = showAll ? count : -1;
    c.opacity = notPicked ? 0.42 : done ? 0.38 : 1.0;
    c.fill = picked ? 0x2E9AA3B2 : c.arriving ? 0x17FFFFFF : 0x0AFFFFFF;
    if (picked)
        c.border = 0xB39AA3B2, c.borderW = 1.2;
    else if (c.arriving)
        c.border = 0x4DFFFFFF, c.borderW = 1.0;
    else if (notPicked)
        c.border = 0x17FFFFFF, c.borderW = 0.8;
    else
        c.border = 0x1FFFFFFF, c.borderW = 0.8;
    QColor k = colour.isValid() ? colour : QColor(0xFF7F8C8D);
    // A channel of 100 becomes about 139. This and the glow follow the arrival even when the chip
    // is picked, while fill and border let the pick win.
    if (c.arriving)
        k = QColor::fromRgbF(k.redF() + (1 - k.redF()) * 0.25f, k.greenF() + (1 - k.greenF()) * 0.25f,
                             k.blueF() + (1 - k.blueF()) * 0.25f);
    c.dot = qRgba(k.red(), k.green(), k.blue(), int(std::lround(0.85 * 255)));
    c.glow = c.arriving;
    c.label = c.strong ? 0xE6FFFFFF : 0xB3FFFFFF;
    c.weight = c.strong ? 800 : 600;
    return c;
}

} // namespace zelvora
