#include "ui/research/orbit/orbit_ticker.h"

#include "platform/preferences.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numeric>

namespace zelvora {

void _OrbTick::flyAdd(const QList<QPair<_TkItem, double>>& arrivals, const QSet<QString>& departed, double t) {
    if (arrivals.isEmpty() && departed.isEmpty()) return;
    QList<_TkItem> keptItems;
    QList<double> keptTimes;
    // A burst that begins well after the last one's last arrival starts a new list.
    const bool fresh = items.isEmpty() || times.isEmpty() || t > times.last() + 1.5;
    if (fresh) {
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
    std::vector<int> order(size_t(keptItems.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keptTimes[a] < keptTimes[b]; });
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
    if (k == 0) return rows.front() - std::min((shownTimes.front() - t) / gap, 6.0);
    if (size_t(k) >= rows.size()) return rows.back();
    const double t0 = shownTimes[size_t(k - 1)];
    const double t1 = shownTimes[size_t(k)];
    if (t1 == t0) return rows[size_t(k)];
    const double f = std::clamp((t - t0) / (t1 - t0), 0.0, 1.0);
    return rows[size_t(k - 1)] + (rows[size_t(k)] - rows[size_t(k - 1)]) * f;
}

OrbTickGeometry& orbTickGeo() {
    static OrbTickGeometry g;
    return g;
}

bool rsOrbTickLoad() {
    OrbTickGeometry& g = orbTickGeo();
    if (g.loaded) return false;
    g.loaded = true;
    try {
        const std::optional<QString> text = Preferences::instance().getString(QString::fromLatin1(kRsOrbTickKey));
        if (!text) return false;
        const auto j = nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
        if (j.is_discarded() || !j.is_object()) return false;
        auto num = [&](const char* key, bool& bad) -> std::optional<double> {
            const auto it = j.find(key);
            if (it == j.end() || it->is_null()) return std::nullopt;
            if (!it->is_number()) {
                bad = true;
                return std::nullopt;
            }
            return it->get<double>();
        };
        // Applied in order: place, width, height, minimised; a bad value keeps what came before.
        const auto xi = j.find("x"), yi = j.find("y");
        if (xi != j.end() && yi != j.end() && xi->is_number() && yi->is_number())
            g.pos = QPointF(std::clamp(xi->get<double>(), 0.0, 1.0), std::clamp(yi->get<double>(), 0.0, 1.0));
        bool bad = false;
        const auto w = num("w", bad);
        if (bad) return false;
        g.w = w;
        const auto h = num("h", bad);
        if (bad) return false;
        g.h = h;
        const auto m = j.find("min");
        g.min = m != j.end() && m->is_boolean() && m->get<bool>();
        return true;
    } catch (...) {
        return false;
    }
}

QByteArray rsOrbTickJson() {
    const OrbTickGeometry& g = orbTickGeo();
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    if (g.pos) {
        j["x"] = g.pos->x();
        j["y"] = g.pos->y();
    }
    if (g.w) j["w"] = *g.w;
    if (g.h) j["h"] = *g.h;
    j["min"] = g.min;
    return QByteArray::fromStdString(j.dump());
}

void rsOrbTickSave() {
    try {
        Preferences::instance().setString(QString::fromLatin1(kRsOrbTickKey), QString::fromUtf8(rsOrbTickJson()));
    } catch (...) {
        // A failed write keeps the settings in memory.
    }
}

namespace {
// A stored size may be anything a JSON number holds: only finite ones are used.
double tkFinite(std::optional<double> v, double fallback) { return v && std::isfinite(*v) ? *v : fallback; }
} // namespace

double _OrbTickGeo::_tkW() const {
    const double A = std::max(160.0, view.width() - 16);
    return std::clamp(tkFinite(orbTickGeo().w, 320), std::min(220.0, A), A);
}

double _OrbTickGeo::_tkH() const {
    if (orbTickGeo().min) return 36;
    const double B = std::max(100.0, view.height() - 16);
    return std::clamp(tkFinite(orbTickGeo().h, 260), std::min(140.0, B), B);
}

QPointF _OrbTickGeo::_tkAt(double w, double h) const {
    const QPointF f = orbTickGeo().pos.value_or(QPointF(1.0, 0.62));
    const double fx = std::clamp(f.x(), 0.0, 1.0), fy = std::clamp(f.y(), 0.0, 1.0);
    return {fx * std::max(0.0, view.width() - 16 - w) + 8, fy * std::max(0.0, view.height() - 16 - h) + 8};
}

void _OrbTickGeo::_tkSetAt(QPointF p, double w, double h) const {
    const double dx = view.width() - 16 - w, dy = view.height() - 16 - h;
    const double fx = dx > 0 ? std::clamp((p.x() - 8) / dx, 0.0, 1.0) : 0.0;
    const double fy = dy > 0 ? std::clamp((p.y() - 8) / dy, 0.0, 1.0) : 0.0;
    orbTickGeo().pos = QPointF(fx, fy);
}

void _OrbTickGeo::_tkDrag(QPointF d) const {
    const double w = _tkW(), h = _tkH();
    _tkSetAt(_tkAt(w, h) + d, w, h);
}

void _OrbTickGeo::_tkResize(QPointF d) const {
    const double W = view.width(), H = view.height();
    const double w = _tkW(), h = _tkH();
    const QPointF p = _tkAt(w, h);
    const double minW = std::min(W, 220.0), minH = std::min(H, 140.0);
    orbTickGeo().w = std::clamp(w + d.x(), minW, std::max(minW, W - 8 - p.x()));
    orbTickGeo().h = std::clamp(h + d.y(), minH, std::max(minH, H - 8 - p.y()));
    _tkSetAt(p, _tkW(), _tkH());
}

void _OrbTickGeo::_tkReset() const {
    orbTickGeo().w.reset();
    orbTickGeo().h.reset();
    rsOrbTickSave();
}

void _tkScrollBy(_OrbTick& tick, double r, bool running) {
    if (tick.rows.empty() || running || !std::isfinite(r)) return;
    const double lo = tick.rows.front() - tick.scrollPos - 0.8 * tick.rowsBelow;
    const double hi = tick.rows.back() - tick.scrollPos + 0.8 * tick.rowsAbove;
    tick.setOffset(std::clamp(tick.offset + r, std::min(lo, hi), std::max(lo, hi)));
}

} // namespace zelvora
