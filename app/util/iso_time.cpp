#include "util/iso_time.h"

#include "util/iso_local_stamp.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <chrono>
#include <optional>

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

namespace {

// The form `isoTime` writes for UTC ("2026-02-02T10:00:00.000Z", milliseconds optional), read
// without Qt's general parser, which costs several times more; none for any other text.
std::optional<QDateTime> canonicalUtc(QStringView t) {
    const qsizetype n = t.size();
    if (n != 20 && n != 24) return std::nullopt;
    const auto digits = [&](qsizetype at, qsizetype count, int& out) {
        out = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            const char16_t c = t[i].unicode();
            if (c < '0' || c > '9') return false;
            out = out * 10 + (c - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, sec, ms = 0;
    if (!digits(0, 4, y) || t[4] != u'-' || !digits(5, 2, mo) || t[7] != u'-' || !digits(8, 2, d) || t[10] != u'T' ||
        !digits(11, 2, h) || t[13] != u':' || !digits(14, 2, mi) || t[16] != u':' || !digits(17, 2, sec) || t[n - 1] != u'Z')
        return std::nullopt;
    if (n == 24 && (t[19] != u'.' || !digits(20, 3, ms))) return std::nullopt;
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec, ms);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

QDateTime parseIsoTime(const QString& text) {
    if (const std::optional<QDateTime> utc = canonicalUtc(text)) return *utc;
    if (const std::optional<IsoLocalStamp> local = IsoLocalStamp::read(QStringView(text))) return local->toDateTime();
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
