#include "util/iso_time.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <chrono>

namespace zelvora {

QString isoTime(const QDateTime& t, int fractionDigits) {
    const bool utc = t.timeSpec() == Qt::UTC || (t.timeSpec() == Qt::OffsetFromUTC && t.offsetFromUtc() == 0);
    const QDateTime v = utc ? t.toUTC() : t.toLocalTime();
    QString s = v.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (fractionDigits > 0) {
        // Qt keeps milliseconds only; microsecond forms carry three trailing zeros.
        const QString ms = QStringLiteral("%1").arg(v.time().msec(), 3, 10, QLatin1Char('0'));
        s += QLatin1Char('.') + (fractionDigits >= 6 ? ms + QStringLiteral("000") : ms.left(fractionDigits));
    }
    if (utc) s += QLatin1Char('Z');
    return s;
}

QString isoLocalNow(int fractionDigits) { return isoTime(QDateTime::currentDateTime(), fractionDigits); }
QString isoUtcNow(int fractionDigits) { return isoTime(QDateTime::currentDateTimeUtc(), fractionDigits); }

QDateTime parseIsoTime(const QString& text) {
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
