// Markdown through md4c into the text a book is made of, then into paragraphs as the import cuts
// them.
#include "support/fuzz_support.h"

#include "services/import/text_import_service.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QString markdown = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QString text = TextImportService::_markdownToText(markdown);
    // Markup only ever shrinks: at most a bullet and a blank line per item or block it makes.
    if (text.size() > 4 * markdown.size() + 4) __builtin_trap();
    (void)textImportService().parseText(TextImportService::_normalizeExtractedText(text), false, ImportSplitMode::page,
                                        DocumentParagraphs::blocks);
    return 0;
}
