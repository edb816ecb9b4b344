// Plain text, Markdown, CSV, HTML and subtitle extraction, then the reflow into paragraphs. The
// first byte picks the kind of file, the rest is its content.
#include "support/fuzz_support.h"

#include "services/import/text_import_service.h"
#include "services/library/file_format.h"

#include <iterator>

using namespace zelvora;

namespace {

const char* const kNames[] = {"input.txt", "input.md", "input.srt", "input.vtt", "input.html", "input.csv", "input.json"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::InputFolder folder;
    const QString name = QString::fromLatin1(kNames[data[0] % std::size(kNames)]);
    const QString path = folder.write(name, fuzz::bytesOf(data + 1, size - 1));
    const TextImportService& service = textImportService();
    try {
        const QString text = service.extractTextByFormat(path, detectFormat(path));
        (void)service.parseText(text);
        (void)TextImportService::_reflowToParagraphs(text);
    } catch (const std::exception&) {
        // Bad bytes and numeric references beyond Unicode are refused.
    }
    return 0;
}
