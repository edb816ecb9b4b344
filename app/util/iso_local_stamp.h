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

    // Making a local time costs a look at the system's zone.
    QDateTime toDateTime() const { return QDateTime(date, time); }

    static std::optional<IsoLocalStamp> read(QByteArrayView utf8);
    static std::optional<IsoLocalStamp> read(QStringView text);
    // The digits of that form from stored UTF-8 as one number, yyyyMMddhhmmsszzz, before any check
    // that they make a calendar date: a memo of made local times is looked up without making one.
    // Texts of the same number read as the same time. None for any other form.
    static std::optional<qint64> fieldsKey(QByteArrayView utf8);
};

} // namespace zelvora
