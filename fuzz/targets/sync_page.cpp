// A pull answer's opened text: the straight reader and the JSON document give one answer, the
// same page or the same fault, and the straight reader takes no page the document refuses.
#include "support/fuzz_support.h"

#include "services/sync/lan/sync_page_reader.h"
#include "support/same_sync_page.h"

#include <string>

using namespace zelvora;

using test::PageOutcome;
using test::pageOutcomeOf;
using test::sameSyncPage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text = fuzz::bytesOf(data, size);
    // A small cap as well, so pages over it are met often.
    for (const int cap : {300, 2}) {
        const std::optional<SyncPage> direct =
            SyncPageReader::readDirect(std::string_view(text.constData(), std::size_t(text.size())), cap);
        const PageOutcome document = pageOutcomeOf([&] { return SyncPageReader::readDocument(text, cap); });
        const PageOutcome read = pageOutcomeOf([&] { return SyncPageReader::read(text, cap); });
        if (direct && (!document.page || !sameSyncPage(*direct, *document.page))) __builtin_trap();
        if (read.fault != document.fault || read.page.has_value() != document.page.has_value()) __builtin_trap();
        if (read.page && !sameSyncPage(*read.page, *document.page)) __builtin_trap();
    }
    return 0;
}
