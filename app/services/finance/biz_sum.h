#pragma once

#include <QList>
#include <QtGlobal>

namespace zelvora {

// Amounts are summed here only: rows from peers are not bounded, so a sum stops at the 64-bit
// limits instead of wrapping round to the other sign.
qint64 bizAdd(qint64 a, qint64 b);
qint64 bizSum(const QList<qint64>& amounts);

} // namespace zelvora
