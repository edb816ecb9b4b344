// A study pack's gzip file as its download inflates it: piece by piece as the network cuts it,
// held to one member, nothing after its end and a cap on what it inflates to.
#include "support/fuzz_support.h"

#include "services/study/gzip_stream.h"

using namespace zelvora;

namespace {

constexpr qint64 kCap = 1 << 20;

struct Inflated {
    QByteArray bytes;
    bool fedWhole = true;
    bool whole = false;
};

Inflated inflate(QByteArrayView bytes, qsizetype step) {
    GzipStream stream(kCap);
    Inflated out;
    const GzipStream::Out sink = [&out](const char* b, qsizetype n) { out.bytes.append(b, n); };
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        const bool ok = stream.feed(bytes.sliced(at, std::min(step, bytes.size() - at)), sink);
        // Once failed it stays failed.
        if (!out.fedWhole && ok) __builtin_trap();
        out.fedWhole = out.fedWhole && ok;
    }
    out.whole = stream.finish();
    if (out.whole && !out.fedWhole) __builtin_trap();
    if (out.bytes.size() > kCap) __builtin_trap();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte: where the network cuts the rest.
    const qsizetype step = 1 + data[0];
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const Inflated whole = inflate(bytes, std::max<qsizetype>(bytes.size(), 1));
    const Inflated cut = inflate(bytes, step);
    // However the bytes arrive, a whole file inflates to the same bytes and a damaged one fails.
    if (whole.whole != cut.whole || (whole.whole && whole.bytes != cut.bytes)) __builtin_trap();
    return 0;
}
