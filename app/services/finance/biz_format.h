#pragma once

#include <QDate>
#include <QString>

namespace zelvora {

// Number texts of the finance screens and reports, in the default locale's grouping.
QString bizNum(qint64 v);
QString bizNum(double v);
// "USD 1,500"; a negative amount is "−USD 1,500" (U+2212).
QString bizMoney(qint64 v, const QString& currency);
// p × 100 / q with one decimal and "%", "—" for a whole of 0; a negative share keeps "-".
QString bizPct(double p, double q);
// The change from b to a in percent of |b|, signed "+" or "−" (U+2212); "—" for a base of 0.
QString bizDelta(qint64 a, qint64 b);
// 1.5K, 25K, 3.2M, 1B; below 1000 the whole number; the sign dropped.
QString bizCompact(double x);
QString bizDate(const QDate& d);
// A typed amount: "," removed and trimmed, read as a whole number; 0 when it is not one.
qint64 bizInt(const QString& fieldText);

// Display labels in the UI language.
QString finCatLabel(const QString& id);
QString finAcctTypeLabel(const QString& type);
QString finAcctLabel(const QString& id);

} // namespace zelvora
