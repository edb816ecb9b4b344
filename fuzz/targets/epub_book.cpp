// EPUB books from outside: the archive, the container, package, navigation and NCX documents,
// then every chapter's body and every resource a chapter could name.
#include "support/fuzz_support.h"

#include "services/import/epub_book.h"
#include "util/state_error.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputFolder folder;
    // The plain form reaches the XML documents past the archive's checksums.
    const QString path = fuzz::writeArchive(folder, QStringLiteral("input.epub"), fuzz::bytesOf(data, size),
                                            QStringLiteral("mimetype"));
    if (path.isEmpty()) return 0;
    try {
        const EpubBook book = EpubBook::parse(path);
        for (const EpubChapter& c : book.chapters()) {
            // Every chapter is a file of the book.
            if (!book.hasFile(c.path)) __builtin_trap();
            (void)book.chapterHtml(c.path);
        }
        for (const EpubChapter& c : book.toc())
            if (!book.hasFile(c.path)) __builtin_trap();
        for (const QString& f : book.files()) {
            if (EpubBook::_norm(f) != f) __builtin_trap();
            (void)book.resource(book.chapters().isEmpty() ? f : book.chapters().front().path, f);
        }
    } catch (const StateError&) {
    }
    return 0;
}
