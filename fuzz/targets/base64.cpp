// Base64 text from outside (sealed payloads, file chunks): the decoder takes exactly what Qt's
// strict decoder takes, to the same bytes, at every length and in a reused buffer.
#include "support/fuzz_support.h"

#include "util/base64.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text = fuzz::bytesOf(data, size);
    const auto qt = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    thread_local QByteArray reused;
    const bool ok = base64::decodeInto(text, reused);
    if (ok != bool(qt)) __builtin_trap();
    if (ok && reused != qt.decoded) __builtin_trap();
    // The bytes back again, as sync seals them.
    if (ok && base64::decode(base64::encode(reused)) != reused) __builtin_trap();
    return 0;
}
