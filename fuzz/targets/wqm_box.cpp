// A box file (bookmarks, highlights, contacts, events, agenda and document files) imported into
// a scratch workspace.
#include "support/fuzz_support.h"

#include "services/packages/wqm_box_service.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::openScratchWorkspace();
    fuzz::InputFolder folder;
    const QString path = fuzz::writeArchive(folder, QStringLiteral("input.qrvtpkg"), fuzz::bytesOf(data, size),
                                            QStringLiteral("wqm_box.json"));
    if (path.isEmpty()) return 0;
    if (!WqmBoxService::looksLikeBox(path)) return 0;
    fuzz::runToEnd(WqmBoxService::instance().import(path));
    return 0;
}
