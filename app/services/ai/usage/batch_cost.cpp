#include "services/ai/usage/batch_cost.h"

namespace zelvora {

double estimateBatchCost(qint64 cells, qint64 chars) {
    // Computed in this order, as the estimate has always been shown.
    return double(cells) * 2.9 * 112000 / 1000000 * 0.005544 + double(chars) * 0.394 * 2 / 1000000 * 0.28;
}

QString batchCostRange(double cost) {
    return u'$' + QString::number(0.75 * cost, 'f', 2) + QStringLiteral("~$") + QString::number(1.25 * cost, 'f', 2);
}

} // namespace zelvora
