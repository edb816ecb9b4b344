/*
 * Merges batches of flying events into one list sorted by moment, and turns a list of moments into
 * row positions that a panel can scroll through. flyAdd changes only items and times and raises
 * rev; layout copies a list into shown, shownTimes and rows when it gets a new key. scroll and
 * cameUp read that copy, so a merged batch has no effect on them until the next layout. cameUp
 * searches by bisection, so the moments given to layout must be in ascending order.
 */
#include "ui/research/orbit/orbit_ticker.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zelvora {

void _OrbTick::flyAdd(const QList<QPair<_TkItem, double>>& arrivals, const QSet<QString>& departed, double t) {
    if (arrivals.isEmpty() && departed.isEmpty()) return;
    QList<_TkItem> keptItems;
    QList<double> keptTimes;
    // A burst that begins well after the last one's last arrival starts a new list.
    const bool fresh = items.isEmpty() || times.isEmpty() || t > times.last() + 1.5;
    if (fresh) {
        // Departures alone never touch a list whose flights are long over: its rows stay as a
        // record.
        if (arrivals.isEmpty()) return;
    } else {
        QSet<QString> again;
        again.reserve(arrivals.size());
        for (const auto& a : arrivals)
            if (a.first.event) again.insert(a.first.event->id);
        const qsizetype n = std::min(items.size(), times.size());
        keptItems.reserve(n + arrivals.size());
        keptTimes.reserve(n + arrivals.size());
        for (qsizetype i = 0; i < n; ++i) {
            const QString id = items[i].event ? items[i].event->id : QString();
            // A row still to come whose event departs or arrives again is dropped.
            if (times[i] <= t || (!departed.contains(id) && !again.contains(id))) {
                keptItems.append(items[i]);
                keptTimes.append(times[i]);
            }
        }
    }
    for (const auto& a : arrivals) {
        keptItems.append(a.first);
        keptTimes.append(a.second);
    }
    // Indices are sorted, not rows, so both lists take the same order. The stable sort leaves rows
    // of equal moment as appended, kept ones before new arrivals.
    std::vector<int> order(size_t(keptItems.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keptTimes[a] < keptTimes[b]; });
    // The earliest rows go first: with 6010 rows, from is 10.
    const size_t from = order.size() > size_t(kMaxRows) ? order.size() - size_t(kMaxRows) : 0;
    QList<_TkItem> nextItems;
    QList<double> nextTimes;
    nextItems.reserve(qsizetype(order.size() - from));
    nextTimes.reserve(qsizetype(order.size() - from));
    for (size_t i = from; i < order.size(); ++i) {
        nextItems.append(keptItems[order[i]]);
        nextTimes.append(keptTimes[order[i]]);
    }
    items = std::move(nextItems);
    times = std::move(nextTimes);
    closed = false;
    ++rev;
}

void _OrbTick::layout(qint64 key, const QList<_TkItem>& list, const QList<double>& moments) {
    if (layoutKey && *layoutKey == key) return;
    layoutKey = key;
    const qsizetype c = std::min(list.size(), moments.size());
    shown = list.mid(0, c);
    shownTimes.assign(moments.begin(), moments.begin() + c);
    std::vector<double> gaps;
    gaps.reserve(size_t(c));
    for (qsizetype i = 1; i < c; ++i) {
        const double g = shownTimes[size_t(i)] - shownTimes[size_t(i - 1)];
        if (g > 1e-9) gaps.push_back(g);
    }
    if (gaps.empty()) {
        gap = 1;
    } else {
        std::sort(gaps.begin(), gaps.end());
        // The gap at three quarters of the sorted list counts as one row. Gaps 1, 2, 4 and 10 give
        // index lround(3 * 0.75) = 2, so gap is 4 and the pause of 10 spans 2.5 rows.
        const auto at = size_t(std::lround(double(gaps.size() - 1) * 0.75));
        gap = std::max(gaps[std::min(at, gaps.size() - 1)], 1e-6);
    }
    rows.assign(size_t(c), 0.0);
    for (qsizetype i = 1; i < c; ++i) {
        const double g = shownTimes[size_t(i)] - shownTimes[size_t(i - 1)];
        rows[size_t(i)] = rows[size_t(i - 1)] + (g > 0 ? std::clamp(g / gap, 1.0, 3.0) : 1.0);
    }
}

void _OrbTick::setOffset(double v) {
    if (v == offset) return;
    offset = v;
    if (offsetChanged) offsetChanged();
}

int _OrbTick::cameUp(double t) const {
    return int(std::upper_bound(shownTimes.begin(), shownTimes.end(), t) - shownTimes.begin());
}

double _OrbTick::scroll(double t) const {
    if (rows.empty()) return 0;
    const int k = cameUp(t);
    // Before the first moment the position is negative, so the first row waits below the now line,
    // at most six rows away.
    if (k == 0) return rows.front() - std::min((shownTimes.front() - t) / gap, 6.0);
    if (size_t(k) >= rows.size()) return rows.back();
    const double t0 = shownTimes[size_t(k - 1)];
    const double t1 = shownTimes[size_t(k)];
    if (t1 == t0) return rows[size_t(k)];
    const double f = std::clamp((t - t0) / (t1 - t0), 0.0, 1.0);
    return rows[size_t(k - 1)] + (rows[size_t(k)] - rows[size_t(k - 1)]) * f;
}

} // namespace zelvora
