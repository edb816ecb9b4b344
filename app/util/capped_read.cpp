#include "util/capped_read.h"

#include <QIODevice>
#include <algorithm>

namespace zelvora {

QByteArray readCapped(QIODevice& device, qint64 cap) {
    constexpr qint64 kChunk = 1 << 20;
    QByteArray bytes;
    const qint64 limit = cap + 1;
    // A file says how much it holds: the first read takes that and one byte more, so a small file
    // costs its own size, not a chunk. A file that grew meanwhile goes on in chunks.
    qint64 step = kChunk;
    if (!device.isSequential()) step = std::clamp<qint64>(device.size() - device.pos() + 1, 1, kChunk);
    while (bytes.size() < limit) {
        const qint64 want = std::min<qint64>(step, limit - bytes.size());
        step = kChunk;
        const qsizetype before = bytes.size();
        bytes.resize(before + want);
        const qint64 got = device.read(bytes.data() + before, want);
        if (got <= 0) {
            bytes.resize(before);
            break;
        }
        bytes.resize(before + got);
        if (got < want && !device.isSequential() && device.atEnd()) break;
    }
    return bytes;
}

} // namespace zelvora
