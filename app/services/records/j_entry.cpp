/*
 * Reads and writes journal entries under short JSON keys and gives each entry a date to show and a
 * number to sort by. Both dates follow one rule: the user's own text wins when it is not blank,
 * else the creation time in the device's local zone. Sort keys of the second kind can therefore
 * change with the time zone.
 */
#include "services/records/j_entry.h"

#include "util/json_text.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"
#include "util/js_text.h"

#include <QDateTime>
#include <cmath>

namespace zelvora {

namespace {

[[noreturn]] void badEntry(const char* key) {
    throw StateError(L10nService::instance().tr(QStringLiteral("pilEntryBadValue")) + QStringLiteral(": ") +
                     QString::fromLatin1(key));
}

// As the journal was written: an absent value reads "null".
QString idText(const nlohmann::ordered_json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return QStringLiteral("null");
    return JsonText::of(*it);
}


} // namespace

// Both separators are refused on every platform, so "a\b" fails on Linux too, while "..a" passes.
bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

JEntry JEntry::from(const nlohmann::ordered_json& j) {
    if (!j.is_object()) badEntry("entry");
    JEntry e;
    e.id = idText(j, "i");
    e.placeId = idText(j, "p");
    e.kind = idText(j, "k");
    e.text = JsonText::field(j, "t");
    e.when = JsonText::field(j, "w");
    e.period = JsonText::field(j, "pd");
    if (const auto f = j.find("f"); f != j.end() && !f->is_null()) {
        if (!f->is_string()) badEntry("f");
        e.file = JsonText::qstr(f->get_ref<const std::string&>());
    }
    const auto s = j.find("s");
    if (s == j.end() || !s->is_number()) badEntry("s");
    const double t = s->get<double>();
    // Infinity and NaN have no qint64 value, so they must be refused before the cast below.
    if (!std::isfinite(t)) badEntry("s");
    // An integer is taken directly because a double is exact only up to 2^53. A fraction is cut
    // toward zero: 12.9 gives 12 and -12.9 gives -12.
    e.time = s->is_number_integer() ? s->get<qint64>() : qint64(std::trunc(t));
    return e;
}

nlohmann::ordered_json JEntry::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["i"] = id.toStdString();
    j["p"] = placeId.toStdString();
    j["k"] = kind.toStdString();
    j["t"] = text.toStdString();
    // "f" is written even without a file, as null, which from() reads back as none; the two date
    // texts below are left out when empty.
    j["f"] = file ? nlohmann::ordered_json(file->toStdString()) : nlohmann::ordered_json();
    j["s"] = time;
    if (!when.isEmpty()) j["w"] = when.toStdString();
    if (!period.isEmpty()) j["pd"] = period.toStdString();
    return j;
}

namespace {

// Month and day are padded to two digits but the year is not, so a date in the year 844 reads
// "844-03-05".
QString jeDateText(const QDate& d) {
    return QString::number(d.year()) + QLatin1Char('-') + QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')) +
           QLatin1Char('-') + QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
}

// Reads ^\s*(-?[0-9]{1,4})(?:[-./ ]+([0-9]{1,2}))?(?:[-./ ]+([0-9]{1,2}))? with \s as JavaScript has
// it, by hand: a regular expression per entry was most of a sort's time.
qint64 jeKeyOfText(const QString& shown) {
    // "1844. 5. 23" reads year 1844, skips ". ", reads 5, skips ". " and reads 23, which gives
    // 18440523. Month and day are not range checked.
    const qsizetype n = shown.size();
    qsizetype i = 0;
    while (i < n && isJsSpace(shown[i])) ++i;
    const auto digits = [&](qsizetype at, int most, qint64* value) {
        qsizetype k = at;
        qint64 v = 0;
        while (k < n && k - at < most && shown[k] >= u'0' && shown[k] <= u'9') v = v * 10 + (shown[k++].unicode() - u'0');
        *value = v;
        return k - at;
    };
    const bool minus = i < n && shown[i] == u'-';
    qint64 y = 0;
    // At most four digits make the year. "20240315" gives 2024, and as no separator follows, the
    // key is 20240000.
    const qsizetype yearDigits = digits(i + (minus ? 1 : 0), 4, &y);
    if (yearDigits == 0) return 0;
    i += (minus ? 1 : 0) + yearDigits;
    // One more part: separators, then one or two digits; without digits after them, none.
    const auto part = [&](qint64* value) {
        qsizetype k = i;
        while (k < n && (shown[k] == u'-' || shown[k] == u'.' || shown[k] == u'/' || shown[k] == u' ')) ++k;
        if (k == i) return false;
        const qsizetype got = digits(k, 2, value);
        if (got == 0) return false;
        // The position moves only on success, so a separator without digits after it uses up
        // nothing.
        i = k + got;
        return true;
    };
    qint64 mo = 0, d = 0;
    if (part(&mo)) (void)part(&d);
    // The sign belongs to the year alone, so months still sort forward within a negative year:
    // "-5-3-2" gives -50000 + 302 = -49698.
    return (minus ? -y : y) * 10000 + mo * 100 + d;
}

} // namespace

QString JEntry::whenShown() const {
    const QString w = when.trimmed();
    if (!w.isEmpty()) return w;
    return jeDateText(QDateTime::fromMSecsSinceEpoch(time).toLocalTime().date());
}

qint64 JEntry::sortKey() const {
    if (when.trimmed().isEmpty()) {
        // The key the date's text would give, without writing and reading it: a year of up to
        // four digits reads whole.
        const QDate d = QDateTime::fromMSecsSinceEpoch(time).toLocalTime().date();
        if (d.year() >= -9999 && d.year() <= 9999) return qint64(d.year()) * 10000 + d.month() * 100 + d.day();
    }
    return jeKeyOfText(whenShown());
}

} // namespace zelvora
