#pragma once

#include <QString>

namespace zelvora {

// "?,?,…,?": the bound values of an IN list of `n` items.
inline QString sqlMarks(qsizetype n) {
    QString out;
    if (n <= 0) return out;
    out.reserve(n * 2 - 1);
    out += QLatin1Char('?');
    for (qsizetype i = 1; i < n; ++i) out += QLatin1String(",?");
    return out;
}

} // namespace zelvora
