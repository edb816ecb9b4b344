// A book package (or a bundle of them) imported into a scratch workspace: the manifest, its rows
// and the attachment, through the real import.
#include "support/fuzz_support.h"

#include "services/packages/book_package_service.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::openScratchWorkspace();
    static const QSet<qint64> baseline = fuzz::bookIds();
    fuzz::InputFolder folder;
    const QString path = fuzz::writeArchive(folder, QStringLiteral("input.qrvpkg"), fuzz::bytesOf(data, size),
                                            QStringLiteral("book_package.json"));
    if (path.isEmpty()) return 0;
    fuzz::runToEnd(BookPackageService::instance().looksLikePackage(path));
    fuzz::runToEnd(BookPackageService::instance().importPackages(path));
    fuzz::removeBooksBeyond(baseline);
    return 0;
}
