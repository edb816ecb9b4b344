#include "util/iso_time.h"

#include "util/iso_local_stamp.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <chrono>
#include <optional>

namespace zelvora {

namespace {

void putDigits(QChar*& p, int value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        p[i] = QChar(char16_t(u'0' + value % 10));
        value /= 10;
    }
    p += count;
}

} // namespace

QString isoTime(const QDateTime& t, int fractionDigits) {
    const bool utc = t.timeSpec() == Qt::UTC || (t.timeSpec() == Qt::OffsetFromUTC && t.offsetFromUtc() == 0);
    const QDateTime v = utc ? t.toUTC() : t.toLocalTime();
    const QDate date = v.date();
    const QTime time = v.time();
    if (!date.isValid() || date.year() < 1 || date.year() > 9999) {
        // Years Qt writes with a sign or more digits, and invalid times, as Qt writes them.
        QString s = v.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        if (fractionDigits > 0) {
            const QString ms = QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
            s += QLatin1Char('.') + (fractionDigits >= 6 ? ms + QStringLiteral("000") : ms.left(fractionDigits));
        }
        if (utc) s += QLatin1Char('Z');
        return s;
    }
    // Written by hand: Qt's pattern formatter costs several times the rest of a record's save.
    const int fraction = fractionDigits <= 0 ? 0 : fractionDigits >= 6 ? 6 : std::min(fractionDigits, 3);
    QString s(19 + (fraction ? 1 + fraction : 0) + (utc ? 1 : 0), Qt::Uninitialized);
    QChar* p = s.data();
    putDigits(p, date.year(), 4);
    *p++ = u'-';
    putDigits(p, date.month(), 2);
    *p++ = u'-';
    putDigits(p, date.day(), 2);
    *p++ = u'T';
    putDigits(p, time.hour(), 2);
    *p++ = u':';
    putDigits(p, time.minute(), 2);
    *p++ = u':';
    putDigits(p, time.second(), 2);
    if (fraction) {
        *p++ = u'.';
        // Qt keeps milliseconds only; microsecond forms carry three trailing zeros.
        QChar ms[3];
        QChar* m = ms;
        putDigits(m, time.msec(), 3);
        for (int i = 0; i < std::min(fraction, 3); ++i) *p++ = ms[i];
        for (int i = 3; i < fraction; ++i) *p++ = u'0';
    }
    if (utc) *p++ = u'Z';
    return s;
}

QString isoLocalNow(int fractionDigits) { return isoTime(QDateTime::currentDateTime(), fractionDigits); }
QString isoUtcNow(int fractionDigits) { return isoTime(QDateTime::currentDateTimeUtc(), fractionDigits); }

namespace {

// The forms `isoTime` writes ("2026-02-02T10:00:00", then ".000" or ".000000", then "Z" for UTC),
// read without Qt's general parser, which costs several times more; none for any other text.
std::optional<QDateTime> canonicalIso(QStringView t) {
    const bool utc = !t.isEmpty() && t.back() == u'Z';
    const std::optional<IsoLocalStamp> stamp = IsoLocalStamp::read(utc ? t.chopped(1) : t);
    if (!stamp) return std::nullopt;
    return QDateTime(stamp->date, stamp->time, utc ? Qt::UTC : Qt::LocalTime);
}

} // namespace

QDateTime parseIsoTime(const QString& text) {
    if (const std::optional<QDateTime> known = canonicalIso(text)) return *known;
    QString s = text.trimmed();
    if (s.isEmpty()) return {};
    // Cut fractions beyond milliseconds, which Qt's parser refuses. Most texts have none, and the
    // pattern costs more than the parse, so it runs only where a fourth digit follows a point.
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0 && dot + 4 < s.size() && s.at(dot + 4).isDigit()) {
        static const QRegularExpression frac(QStringLiteral("(\\.\\d{3})\\d+"));
        s.replace(frac, QStringLiteral("\\1"));
    }
    QDateTime d = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!d.isValid()) d = QDateTime::fromString(s, Qt::ISODate);
    return d;
}

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }
qint64 nowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QString dayKey(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace zelvora
