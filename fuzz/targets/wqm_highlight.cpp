// A paragraph's stored highlight list: the colours counted from its stream are those of the full
// decode, in its order, whatever the text; nothing throws.
#include "support/fuzz_support.h"

#include "services/reading/wqm_highlight.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString value = QString::fromUtf8(fuzz::bytesOf(data, size));
    QList<QString> decoded;
    for (const WqmHighlight& h : WqmHighlight::decodeList(value))
        decoded.push_back(h.c);
    if (WqmHighlight::coloursOf(value) != decoded) __builtin_trap();
    return 0;
}
