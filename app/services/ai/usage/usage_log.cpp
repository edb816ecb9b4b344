/*
 * Keeps running counts of AI requests in three places at once: per local hour, per local day and
 * in total. `record` loads the stored counts on first use, adds one request to the three buckets,
 * trims old hours, signals the change and asks for a throttled save. The save writes everything as
 * one JSON text to the preferences, and loading reads the same form back, padding buckets that
 * were stored with fewer counters.
 */
#include "services/ai/usage/usage_log.h"

#include "platform/preferences.h"

#include <QTimer>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace zelvora {

namespace {

using json = nlohmann::ordered_json;

QString two(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Every element must be a number; a non-number ends the whole load.
std::optional<UsageLog::Bucket> decodeBucket(const json& value) {
    // A value that is no array is only skipped, unlike a bad element inside one, which throws.
    // Fractions are cut towards zero, so 3.7 loads as 3. Short lists are padded to five counters
    // here, and `_add` brings them to seven before it counts.
    if (!value.is_array()) return std::nullopt;
    UsageLog::Bucket bucket;
    for (const json& e : value) {
        if (e.is_number_integer()) {
            bucket.append(e.get<qint64>());
        } else if (e.is_number_float()) {
            const double d = e.get<double>();
            // 2^63 itself is out of range, hence >= on the upper bound.
            if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
                throw std::runtime_error("counter out of range");
            bucket.append(static_cast<qint64>(std::trunc(d)));
        } else {
            throw std::runtime_error("counter is not a number");
        }
    }
    while (bucket.size() < UsageLog::kStoredMinSize)
        bucket.append(0);
    return bucket;
}

QMap<QString, UsageLog::Bucket> decodeMap(const json& value) {
    QMap<QString, UsageLog::Bucket> map;
    if (!value.is_object()) return map;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (auto bucket = decodeBucket(it.value())) map.insert(QString::fromStdString(it.key()), *bucket);
    }
    return map;
}

json encodeBucket(const UsageLog::Bucket& bucket) {
    json list = json::array();
    for (qint64 v : bucket)
        list.push_back(v);
    return list;
}

json encodeMap(const QMap<QString, UsageLog::Bucket>& map) {
    json obj = json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        obj[it.key().toStdString()] = encodeBucket(it.value());
    return obj;
}

} // namespace

UsageLog& UsageLog::instance() {
    static UsageLog log;
    return log;
}

QDateTime UsageLog::_now() const {
    return _clock ? _clock() : QDateTime::currentDateTime();
}

// Zero-padded parts make the keys sort by time as text: the seventh of March at nine gives
// `-03-07T09` after the year. The trimming in `record` depends on this.
QString UsageLog::dayKey(const QDateTime& localTime) {
    const QDate d = localTime.date();
    return QString::number(d.year()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') + two(d.day());
}

QString UsageLog::hourKey(const QDateTime& localTime) {
    return dayKey(localTime) + QLatin1Char('T') + two(localTime.time().hour());
}

void UsageLog::_add(Bucket& bucket, qint64 promptTok, qint64 completionTok, qint64 promptChars,
                    qint64 answerChars, qint64 cacheHit, qint64 reportedPrompt) {
    // Buckets loaded from storage, and the initial total, may have five counters; without the
    // padding the last two additions would index past the end.
    while (bucket.size() < kBucketSize)
        bucket.append(0);
    bucket[0] += promptTok;
    bucket[1] += completionTok;
    bucket[2] += promptChars;
    bucket[3] += answerChars;
    bucket[4] += 1;
    bucket[5] += cacheHit;
    bucket[6] += reportedPrompt;
}

void UsageLog::record(qint64 promptChars, qint64 answerChars, qint64 completionTokens, qint64 promptTokens,
                      qint64 cacheHitTok) {
    _ensureLoaded();
    const QDateTime now = _now().toLocalTime();
    const QString hk = hourKey(now);
    const QString dk = dayKey(now);
    if (!_hourly.contains(hk)) _hourly.insert(hk, Bucket(kBucketSize, 0));
    if (!_daily.contains(dk)) _daily.insert(dk, Bucket(kBucketSize, 0));

    // A request without a cache figure adds nothing to the last two counters, so their ratio
    // covers just the requests that reported one. With 800 of 1000 prompt tokens cached and
    // another request of 500 unreported, the ratio is 800/1000, not 800/1500.
    const qint64 cacheHit = cacheHitTok < 0 ? 0 : cacheHitTok;
    const qint64 reportedPrompt = cacheHitTok < 0 ? 0 : promptTokens;
    _add(_hourly[hk], promptTokens, completionTokens, promptChars, answerChars, cacheHit, reportedPrompt);
    _add(_daily[dk], promptTokens, completionTokens, promptChars, answerChars, cacheHit, reportedPrompt);
    _add(_total, promptTokens, completionTokens, promptChars, answerChars, cacheHit, reportedPrompt);

    // Hour keys sort in time order, so the map's first keys are the oldest hours.
    if (_hourly.size() > kHourlyLimit) {
        while (_hourly.size() > kHourlyKeep)
            _hourly.erase(_hourly.begin());
    }

    // Raised before the signal, so a slot that reads `changeCount` already sees the new value.
    ++_changeCount;
    Q_EMIT changed();
    _saveThrottled();
}

UsageLog::Bucket UsageLog::totalQuick() {
    _ensureLoaded();
    return _total;
}

void UsageLog::_saveThrottled() {
    // A record at least 2000 ms after the last save is written at once. An earlier one starts a
    // timer, and further records inside the gap rely on it, since the timer saves the counts as
    // they stand when it fires.
    const qint64 nowMs = _now().toMSecsSinceEpoch();
    if (nowMs - _lastSaveMs >= kSaveGapMs) {
        _lastSaveMs = nowMs;
        _save();
        return;
    }
    if (_savePending) return;
    _savePending = true;
    QTimer::singleShot(kSaveGapMs, this, [this] {
        _savePending = false;
        _lastSaveMs = _now().toMSecsSinceEpoch();
        _save();
    });
}

void UsageLog::_save() {
    try {
        json root = json::object();
        root["total"] = encodeBucket(_total);
        root["hourly"] = encodeMap(_hourly);
        root["daily"] = encodeMap(_daily);
        Preferences::instance().setString(kPrefsKey, QString::fromStdString(root.dump()));
    } catch (...) {
        // The counts stay in memory and go out with the next save.
    }
}

void UsageLog::_ensureLoaded() {
    if (_loaded) return;
    // Set before reading, so a failed load is not tried again and cannot overwrite counts recorded
    // since.
    _loaded = true;
    try {
        const auto text = Preferences::instance().getString(kPrefsKey);
        if (!text || text->isEmpty()) return;
        const json root = json::parse(text->toStdString());
        if (!root.is_object()) return;
        // The total is taken over first: if a bad counter in the hours then throws, the total
        // stays while hours and days remain empty.
        const auto total = root.contains("total") ? decodeBucket(root["total"]) : std::nullopt;
        _total = total ? *total : Bucket(kStoredMinSize, 0);
        _hourly = decodeMap(root.contains("hourly") ? root["hourly"] : json());
        _daily = decodeMap(root.contains("daily") ? root["daily"] : json());
    } catch (...) {
        // A damaged log keeps what was taken over; the next save replaces it.
    }
}

} // namespace zelvora
