/*
 * Works out what the legend shows at replay time t: how many events have appeared so far, and
 * whether a track's dots are yet to come, in flight or landed. Counts and states come from binary
 * searches in the time lists of s.anim; a pick changes the picked set there and restarts the
 * replay.
 */
#include "ui/research/orbit/bb_legend_count.h"

#include "ui/research/orbit/bb_ctrl.h"
#include "ui/research/orbit/orbit_anim_ui.h"

namespace zelvora {

int _bbUb(const std::vector<double>& list, double x) {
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
    // With pick {0, 3, 7}, all 10 and two of the three dots reached, a is 2 and the result is
    // pick[1] + 1 = 4.
    const int a = _bbUb(times, t);
    if (a == 0) return 0;
    if (a == int(times.size())) return all;
    return size_t(a - 1) < pick.size() ? int(pick[size_t(a - 1)]) + 1 : a;
}
} // namespace

std::pair<int, int> _OrbitAnimUi::_bbLegCount(double t) const {
    const _OrbAnim& a = s.anim;
    const int c = bbLcReached(a.bbPreT, a.bbPrePick, a.bbPreAll, t);
    const int d = bbLcReached(a.bbPostT, a.bbPostPick, a.bbPostAll, t);
    return {c + d, c > 0 ? _bbUbI(a.bbPivotIdx, c - 1) : 0};
}

int _OrbitAnimUi::_bbLegState(const QString& track, double t) const {
    const _OrbAnim& a = s.anim;
    const auto si = a.bbTrackStart.constFind(track);
    const auto ei = a.bbTrackEnd.constFind(track);
    if (si == a.bbTrackStart.cend() || ei == a.bbTrackEnd.cend() || si->empty() || ei->empty()) return kBbChipNone;
    const std::vector<double>& starts = *si;
    const std::vector<double>& ends = *ei;
    // Negated so that a NaN t gives none as well.
    if (!(t >= starts.front())) return kBbChipNone;
    if (t >= ends.back()) return kBbChipDone;
    // The latest start reached decides: with starts {1, 3} and ends {2, 4}, t = 3.5 is arriving
    // and t = 2.5 is present.
    const int j = _bbUb(starts, t);
    if (j == 0) return kBbChipPresent;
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
    // Runs before _bbDur and _bbS0 are read, so the controller gets its length and start after the
    // new pick is in place.
    _bbEnsure();
    // The replay starts over with the new pick, paused or finished as it was.
    _BbCtrl* c = _bb();
    c->setDuration(_bbDur());
    c->forward(_bbS0());
    a.bbPulse->repeat();
    Q_EMIT s.changed();
}

} // namespace zelvora
