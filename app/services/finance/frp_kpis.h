#pragma once

#include "services/finance/frp_records.h"

#include <QColor>
#include <QList>
#include <QString>

namespace zelvora {

// One key figure above a report, as ready texts, with the small series the panel draws under it.
struct FrpKpi {
    QString id;
    QString label;
    QString value;
    QString foot;
    QRgb color = 0;
    // One value per chart bucket, oldest first; empty for "receipts", which shows `ratio`.
    QList<qint64> series;
    double ratio = 0;
};

// Income, expense, net, closing, runway, receipts and count, in this order; only booked entries count.
QList<FrpKpi> frpKpis(const FrpReport& report, const QString& currency);

} // namespace zelvora
