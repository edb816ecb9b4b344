#include "util/capped_read.h"

#include <QIODevice>
#include <algorithm>

namespace zelvora {

QByteArray readCapped(QIODevice& device, qint64 cap) {
    constexpr qint64 kChunk = 1 << 20;
    QByteArray bytes;
    const qint64 limit = cap + 1;
    while (bytes.size() < limit) {
        const qint64 want = std::min<qint64>(kChunk, limit - bytes.size());
        const qsizetype before = bytes.size();
        bytes.resize(before + want);
        const qint64 got = device.read(bytes.data() + before, want);
        if (got <= 0) {
            bytes.resize(before);
            break;
        }
        bytes.resize(before + got);
    }
    return bytes;
}

} // namespace zelvora
