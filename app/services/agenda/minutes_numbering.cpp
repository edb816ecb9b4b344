/*
 * Builds titles and numbers for minutes by counting the stored meetings instead of keeping a
 * counter. An entry gives its time through atOf, and faithYear turns that into the year it is
 * compared by; an entry that fails either step is left out of the count. proposeTitle counts a
 * whole year, compose only one institution's earlier meetings. Because the numbers come from the
 * entries passed in, removing or redating one can change later results.
 */
#include "services/agenda/minutes_numbering.h"

#include "services/calendar/tavir_calendar.h"
#include "util/iso_time.h"
#include "util/js_text.h"

namespace zelvora {

std::optional<int> MinutesNumbering::faithYear(const QDateTime& at) {
    if (!at.isValid()) return std::nullopt;
    try {
        return TavirCalendar::fromGregorian(at).year;
    } catch (const std::exception&) {
        // A date the calendar refuses by throwing becomes none, so one odd entry does not stop a
        // whole count.
        return std::nullopt;
    }
}

std::optional<QDateTime> MinutesNumbering::atOf(const Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    const auto it = entry.find("at");
    if (it == entry.end()) return std::nullopt;
    const QDateTime t = parseIsoTime(MinutesStore::textOf(*it));
    if (!t.isValid()) return std::nullopt;
    return t;
}

QString MinutesNumbering::twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString MinutesNumbering::proposeTitle(const Json& meta, const std::optional<QSet<QString>>& existingIds,
                                       const QDate& today, bool ko) {
    // Noon stands for the day, well away from midnight. When the year cannot be found nothing is
    // counted, and the title ends in "0-01".
    const std::optional<int> year = faithYear(QDateTime(today, QTime(12, 0)));
    int count = 0;
    if (year && meta.is_object())
        for (auto it = meta.begin(); it != meta.end(); ++it) {
            if (existingIds && !existingIds->contains(QString::fromStdString(it.key()))) continue;
            const std::optional<QDateTime> at = atOf(*it);
            if (at && faithYear(*at) == year) ++count;
        }
    return (ko ? QStringLiteral("성력-") : QStringLiteral("T.E.-")) + QString::number(year.value_or(0)) +
           QLatin1Char('-') + twoDigits(count + 1);
}

std::optional<QString> MinutesNumbering::compose(const QList<Json>& bodies, const Json& meta,
                                                 const QString& institutionId, const std::optional<QDateTime>& at,
                                                 const QString& skipDocId, bool ko) {
    const Json* body = nullptr;
    for (const Json& b : bodies)
        if (b.is_object() && b.contains("id") && MinutesStore::textOf(b["id"]) == institutionId) {
            body = &b;
            break;
        }
    if (!body || !at) return std::nullopt;
    const std::optional<int> year = faithYear(*at);
    if (!year) return std::nullopt;
    const QString name = body->contains("name") ? jsTrimmed(MinutesStore::textOf((*body)["name"])) : QString();
    int running = 1;
    if (meta.is_object())
        for (auto it = meta.begin(); it != meta.end(); ++it) {
            if (!skipDocId.isEmpty() && QString::fromStdString(it.key()) == skipDocId) continue;
            if (!it->is_object() || !it->contains("inst") || MinutesStore::textOf((*it)["inst"]) != institutionId) continue;
            const std::optional<QDateTime> other = atOf(*it);
            // Only strictly earlier meetings count, so two at the same moment get the same number
            // and the first of the year gets 01.
            if (other && faithYear(*other) == year && *other < *at) ++running;
        }
    const QDate d = at->date();
    // The year is padded to three digits here, 7 as "007", unlike in proposeTitle. The date is the
    // one in the time zone that `at` carries.
    return (ko ? QStringLiteral("성력") : QStringLiteral("T.E.")) + QLatin1Char('_') +
           QStringLiteral("%1").arg(*year, 3, 10, QLatin1Char('0')) + QLatin1Char('-') + name + QLatin1Char('_') +
           twoDigits(running) + QLatin1Char('-') + QString::number(d.year()) + QLatin1Char('-') + twoDigits(d.month()) +
           QLatin1Char('-') + twoDigits(d.day());
}

QString MinutesNumbering::hint(bool ko) {
    return ko ? QStringLiteral("형식: 성력_000-기구명_00-yyyy-mm-dd")
              : QStringLiteral("Format: T.E._000-Institution_00-yyyy-mm-dd");
}

} // namespace zelvora
