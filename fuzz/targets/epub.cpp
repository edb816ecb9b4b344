// An EPUB book's text in spine order, then the reflow into paragraphs.
#include "support/fuzz_support.h"

#include "services/import/text_import_service.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputFolder folder;
    const QString path = folder.write(QStringLiteral("input.epub"), fuzz::bytesOf(data, size));
    const TextImportService& service = textImportService();
    try {
        (void)service.parseText(service.extractEpubText(path));
    } catch (const std::exception&) {
    }
    return 0;
}
