// Dragged message keys from a drop, which any program can send with our MIME type: a list of
// non-empty texts or nothing, and the list read back from its own encoding unchanged.
#include "support/fuzz_support.h"

#include "ui/mail/mail_move_copy.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<QStringList> keys = mailDecodeDragKeys(fuzz::bytesOf(data, size));
    if (!keys) return 0;
    for (const QString& k : *keys)
        if (k.isEmpty()) __builtin_trap();
    if (mailDecodeDragKeys(mailEncodeDragKeys(*keys)) != keys) __builtin_trap();
    return 0;
}
