// The online catalogue's answer, compared with a scratch workspace's library.
#include "support/fuzz_support.h"

#include "services/packages/library_feed.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::openScratchWorkspace();
    LibraryFeed::Fetched fetched;
    // Fixed for every input: only the body varies, so answers with another HTTP status are not
    // exercised here.
    fetched.status = 200;
    fetched.body = fuzz::bytesOf(data, size);
    const LibFeedCheck check = LibraryFeed::_readCatalogue(fetched);
    if (!check.error) {
        (void)check.newCount();
        (void)check.updCount();
        // Any two dots in a row trap, not just a parent step: "a..b" fails as "../a" does.
        for (const LibFeedItem& item : check.items)
            if (item.file.contains(QLatin1String(".."))) __builtin_trap();
    }
    return 0;
}
