#pragma once

#include <QString>

namespace zelvora {

// The estimated US$ cost of a translate-all batch of `cells` texts holding `chars` characters.
double estimateBatchCost(qint64 cells, qint64 chars);
// "$low~$high": 0.75 and 1.25 times the estimate, two decimals each.
QString batchCostRange(double cost);

} // namespace zelvora
