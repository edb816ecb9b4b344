#include "services/finance/biz_sum.h"

#include <limits>

namespace zelvora {

qint64 bizAdd(qint64 a, qint64 b) {
    qint64 out = 0;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 bizSum(const QList<qint64>& amounts) {
    qint64 total = 0;
    for (qint64 v : amounts) total = bizAdd(total, v);
    return total;
}

} // namespace zelvora
