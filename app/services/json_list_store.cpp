#include "services/json_list_store.h"

namespace zelvora {

QString ymd(const QDate& date) {
    // Unlike "yyyy", the year is not padded to four digits.
    return QString::number(date.year()) + QLatin1Char('-') +
           QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) + QLatin1Char('-') +
           QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString ymd(const QDateTime& time) {
    return ymd(time.date());
}

} // namespace zelvora
