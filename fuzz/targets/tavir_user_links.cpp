// The user's links as another device stored them.
#include "support/fuzz_support.h"

#include "ui/browser/links_screen.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<QList<TavirUserLink>> links = tavirUserLinksFromJson(fuzz::bytesOf(data, size));
    if (!links) return 0;
    for (const TavirUserLink& link : *links)
        if (link.url.trimmed().isEmpty() || link.url.size() > 4000 || link.title.size() > 4000) __builtin_trap();
    // What was kept is written and read back unchanged.
    const std::optional<QList<TavirUserLink>> again = tavirUserLinksFromJson(tavirUserLinksJson(*links).toUtf8());
    if (!again || *again != *links) __builtin_trap();
    return 0;
}
