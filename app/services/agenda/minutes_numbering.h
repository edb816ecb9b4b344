#pragma once

#include "services/agenda/minutes_store.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace zelvora {

// The proposed title and the composed number of a minutes document, from the stored entries and
// institutions. Widget-free: the new minutes dialog asks, the caller stores.
class MinutesNumbering {
  public:
    using Json = MinutesStore::Json;

    // The faith year of a date-time; none for an invalid one or one the calendar cannot place.
    static std::optional<int> faithYear(const QDateTime& at);
    // An entry's "at" when it parses, else none.
    static std::optional<QDateTime> atOf(const Json& entry);

    // "성력-183-04" / "T.E.-183-04": the count of entries of `today`'s faith year among the
    // documents of `existingIds` (every entry when none), plus one.
    static QString proposeTitle(const Json& meta, const std::optional<QSet<QString>>& existingIds, const QDate& today,
                                bool ko);

    // "성력_183-Name_02-2026-12-20", or none when no institution has `institutionId` or no time is
    // set. The running number counts strictly earlier meetings of the same institution in the same
    // faith year, deleted documents included, leaving out the entry of `skipDocId`.
    static std::optional<QString> compose(const QList<Json>& bodies, const Json& meta, const QString& institutionId,
                                          const std::optional<QDateTime>& at, const QString& skipDocId, bool ko);

    static QString hint(bool ko);
    // Two digits with a leading zero, three and more as they come.
    static QString twoDigits(int n);
};

} // namespace zelvora
