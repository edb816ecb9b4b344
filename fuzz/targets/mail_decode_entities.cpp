// Character references in mail text: decoding never lengthens the text, leaves no invisible
// character of the removal set and no lone surrogate it made itself.
#include "support/fuzz_support.h"

#include "services/mail/mail_body_text.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString in = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QString out = mailDecodeEntities(in);
    if (out.size() > in.size()) __builtin_trap();
    for (QChar c : out) {
        const char16_t u = c.unicode();
        if ((u >= 0x200B && u <= 0x200F) || u == 0x2060 || u == 0xFEFF || u == 0xAD || u == 0x34F || u == 0xA0 ||
            u == 0x2028 || u == 0x2029)
            __builtin_trap();
    }
    // Valid UTF-8 input decodes to valid UTF-16.
    if (in.isValidUtf16() && !out.isValidUtf16()) __builtin_trap();
    const QString clean = mailCleanText(in);
    if (clean.size() > in.size() + in.size() / 2 + 8) __builtin_trap();
    return 0;
}
