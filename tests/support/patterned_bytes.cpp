#include "support/patterned_bytes.h"

#include <cstring>

namespace zelvora::test {

QByteArray patternedBytes(qsizetype size, quint64 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    char* const out = bytes.data();
    // splitmix64 is one-to-one, so distinct (seed, word) inputs give distinct words.
    const quint64 base = seed << 40;
    for (qsizetype at = 0; at < size; at += 8) {
        quint64 z = (base + quint64(at / 8)) + 0x9E3779B97F4A7C15ULL;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        std::memcpy(out + at, &z, size_t(std::min<qsizetype>(8, size - at)));
    }
    return bytes;
}

} // namespace zelvora::test
