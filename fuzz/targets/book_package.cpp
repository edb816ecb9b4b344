// A book package (or a bundle of them) imported into a scratch workspace: the manifest, its rows
// and the attachment, through the real import.
#include "support/fuzz_support.h"

#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/packages/book_package_service.h"

#include <QSet>

using namespace zelvora;

namespace {

QSet<qint64> bookIds() {
    QSet<qint64> ids;
    for (const Book& b : ScriptureRepository::instance().getAllBooks()) ids.insert(b.id);
    return ids;
}

// The books an input made go again, with their kept files (their places in the tree go with their
// rows): the next input meets the same workspace, and the heap the leak check scans after each
// input stays small.
void removeBooksBeyond(const QSet<qint64>& before) {
    const QSet<qint64> made = bookIds() - before;
    if (made.isEmpty()) return;
    for (const qint64 id : made) ScriptureRepository::instance().deleteBook(id);
    LibraryTreeRepository::instance().reload();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::openScratchWorkspace();
    static const QSet<qint64> baseline = bookIds();
    fuzz::InputFolder folder;
    const QString path = fuzz::writeArchive(folder, QStringLiteral("input.qrvpkg"), fuzz::bytesOf(data, size),
                                            QStringLiteral("book_package.json"));
    if (path.isEmpty()) return 0;
    fuzz::runToEnd(BookPackageService::instance().looksLikePackage(path));
    fuzz::runToEnd(BookPackageService::instance().importPackages(path));
    removeBooksBeyond(baseline);
    return 0;
}
