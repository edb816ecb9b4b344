// An EPUB book's text in spine order, then the reflow into paragraphs.
#include "support/fuzz_support.h"

#include "services/import/text_import_service.h"

using namespace zelvora;

// Writes the input out as a book file, extracts its text and parses that into paragraphs. An input
// that yields no archive path is skipped, and a std::exception from either step counts as a
// refusal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputFolder folder;
    const QString path = fuzz::writeArchive(folder, QStringLiteral("input.epub"), fuzz::bytesOf(data, size),
                                            QStringLiteral("mimetype"));
    if (path.isEmpty()) return 0;
    const TextImportService& service = textImportService();
    try {
        (void)service.parseText(service.extractEpubText(path));
    } catch (const std::exception&) {
    }
    return 0;
}
