/*
 * Reads one engine's settings out of its JSON object, afresh at each call, so a change to `data`
 * shows at once and nothing is checked when the profile is built. The text getters hand their
 * fallback to `JsonText::field`. The number, flag and list getters look at the JSON type
 * themselves and treat a member of the wrong type as absent. `priceNow` joins the "price" and
 * "peak" members into one price for a given moment.
 */
#include "services/ai/revision_rules/engine_profile.h"

#include "util/json_text.h"

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// The fraction is dropped toward zero, so 4096.9 gives 4096. A number written as a text, such as
// "4096", counts as absent.
std::optional<qint64> wholeNumber(const Json& doc, const char* name) {
    const Json* v = JsonText::member(doc, name);
    if (!v || !v->is_number()) return std::nullopt;
    return qint64(v->get<double>());
}

double numberOr(const Json& doc, const char* name, double fallback) {
    const Json* v = JsonText::member(doc, name);
    return v && v->is_number() ? v->get<double>() : fallback;
}

} // namespace

QString EngineProfile::id() const {
    return JsonText::field(data, "id");
}

QString EngineProfile::name(bool korean) const {
    const Json* v = JsonText::member(data, "name");
    if (v && v->is_object()) {
        const Json* first = JsonText::member(*v, korean ? "ko" : "en");
        const Json* second = JsonText::member(*v, korean ? "en" : "ko");
        // A "name" object with neither language leaves `v` null, and the id is shown. A "name"
        // that is no object skips this block and serves both languages.
        v = first ? first : second;
    }
    return v ? JsonText::of(*v) : id();
}

QString EngineProfile::provider() const {
    return JsonText::field(data, "provider");
}

QString EngineProfile::url() const {
    return JsonText::field(data, "url").trimmed();
}

QString EngineProfile::model() const {
    return JsonText::field(data, "model").trimmed();
}

QString EngineProfile::format() const {
    return JsonText::field(data, "format", QStringLiteral("openai"));
}

QString EngineProfile::keyFrom() const {
    return JsonText::field(data, "key_from", QStringLiteral("custom"));
}

QString EngineProfile::effort() const {
    return JsonText::field(data, "effort");
}

std::optional<qint64> EngineProfile::maxTokens() const {
    return wholeNumber(data, "max_tokens");
}

std::optional<qint64> EngineProfile::cap() const {
    return wholeNumber(data, "max_tokens_cap");
}

QString EngineProfile::maxField() const {
    return JsonText::field(data, "max_tokens_field", QStringLiteral("max_tokens"));
}

// Anything but an array gives an empty set, so nothing is omitted.
QSet<QString> EngineProfile::omit() const {
    QSet<QString> out;
    if (const Json* v = JsonText::member(data, "omit"); v && v->is_array())
        for (const Json& e : *v)
            out.insert(JsonText::of(e));
    return out;
}

QString EngineProfile::cache() const {
    return JsonText::field(data, "cache", QStringLiteral("none"));
}

// 300 seconds stand in for a missing or non-numeric member; a stored 0 is returned as 0.
qint64 EngineProfile::timeoutSec() const {
    return wholeNumber(data, "timeout_sec").value_or(300);
}

// Only a literal true turns it on; 1 or "true" leaves it off.
bool EngineProfile::jsonMode() const {
    const Json* v = JsonText::member(data, "json_mode");
    return v && v->is_boolean() && v->get<bool>();
}

QString EngineProfile::note() const {
    return JsonText::field(data, "note");
}

std::optional<AiPrice> EngineProfile::priceNow(const QDateTime& utcNow) const {
    const Json* price = JsonText::member(data, "price");
    if (!price || !price->is_object() || !JsonText::member(*price, "input") || !JsonText::member(*price, "output"))
        return std::nullopt;
    double factor = 1;
    const Json* peak = JsonText::member(data, "peak");
    if (peak && peak->is_object()) {
        // Hour and weekday both come from the UTC time. Monday 03:00 at UTC+9 is still Sunday
        // 18:00 here and gets no peak factor.
        const QDateTime utc = utcNow.toUTC();
        const int hour = utc.time().hour();
        const bool weekday = utc.date().dayOfWeek() <= 5;
        const Json* windows = JsonText::member(*peak, "utc_weekday_hours");
        bool inPeak = false;
        // A window includes its start and excludes its end: [1, 5] covers 01:00 to 04:59. A span
        // over midnight takes two windows, since no hour is both at least 22 and below 2.
        if (weekday && windows && windows->is_array())
            for (const Json& w : *windows)
                if (w.is_array() && w.size() == 2 && w[0].is_number() && w[1].is_number() &&
                    hour >= w[0].get<double>() && hour < w[1].get<double>())
                    inPeak = true;
        // Several matching windows still apply the multiplier once.
        if (inPeak) factor = numberOr(*peak, "multiplier", 1);
    }
    // Without "cache_read" a cached token costs as much as a fresh one, and without "cache_write"
    // writing is free: input 3 and output 15 give 3, 15, 3 and 0 before the factor.
    const double input = numberOr(*price, "input", 0);
    return AiPrice{input, numberOr(*price, "output", 0), numberOr(*price, "cache_read", input),
                   numberOr(*price, "cache_write", 0)}
        .scaled(factor);
}

} // namespace zelvora
