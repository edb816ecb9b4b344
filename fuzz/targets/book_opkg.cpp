// A proofreading package read and merged into a scratch workspace.
#include "support/fuzz_support.h"

#include "services/packages/book_opkg_service.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::openScratchWorkspace();
    // Initialised once, on the first input and before any import, so later inputs are all measured
    // against the same starting set of books.
    static const QSet<qint64> baseline = fuzz::bookIds();
    fuzz::InputFolder folder;
    const QString path = fuzz::writeArchive(folder, QStringLiteral("input.qrvopkg"), fuzz::bytesOf(data, size),
                                            QStringLiteral("book_opkg.json"));
    if (path.isEmpty()) return 0;
    if (const std::optional<BookOpkgService::Json> manifest = BookOpkgService::readManifest(path)) {
        (void)BookOpkgService::kindOf(*manifest);
        (void)bookOpkgService().localBookOf(*manifest);
    }
    // Runs even when no manifest was read, so the import meets unreadable packages too.
    fuzz::runToEnd(bookOpkgService().importOpkg(path));
    // Books this import added must go, or they would pile up across inputs.
    fuzz::removeBooksBeyond(baseline);
    return 0;
}
