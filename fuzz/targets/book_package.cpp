// A book package (or a bundle of them) as a mail attachment's probe reads it, or imported into a
// scratch workspace: the manifest, its rows and the attachment, through the real import. The first
// byte picks the reader, the rest is the file: each input pays for one read of the archive.
#include "support/fuzz_support.h"

#include "services/packages/book_package_service.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::openScratchWorkspace();
    static const QSet<qint64> baseline = fuzz::bookIds();
    fuzz::InputFolder folder;
    const QString path = fuzz::writeArchive(folder, QStringLiteral("input.qrvpkg"), fuzz::bytesOf(data + 1, size - 1),
                                            QStringLiteral("book_package.json"));
    if (path.isEmpty()) return 0;
    if (data[0] % 2 == 0) {
        fuzz::runToEnd(BookPackageService::instance().looksLikePackage(path));
    } else {
        fuzz::runToEnd(BookPackageService::instance().importPackages(path));
        fuzz::removeBooksBeyond(baseline);
    }
    return 0;
}
