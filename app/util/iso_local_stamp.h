#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QStringView>
#include <QTime>
#include <optional>

namespace zelvora {

// The local form `isoTime` writes ("2024-03-05T14:07:09.123", with 0, 3 or 6 fraction digits),
// read digit by digit from stored UTF-8 or from text; none for any other text (those go through
// parseIsoTime). Fractions beyond milliseconds are cut, as parseIsoTime cuts them.
struct IsoLocalStamp {
    QDate date;
    QTime time;

    // The same number for the same date and time, for memos of made local times.
    qint64 key() const { return date.toJulianDay() * 86400000LL + time.msecsSinceStartOfDay(); }
    // Making a local time costs a look at the system's zone.
    QDateTime toDateTime() const { return QDateTime(date, time); }

    static std::optional<IsoLocalStamp> read(QByteArrayView utf8);
    static std::optional<IsoLocalStamp> read(QStringView text);
};

} // namespace zelvora
