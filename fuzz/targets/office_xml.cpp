// Word, PowerPoint, spreadsheet, Hangul and iWork archives through their extractors. The first
// byte picks the kind of document, the rest is the archive (or its plain form, see writeArchive).
#include "support/fuzz_support.h"

#include "services/import/text_import_service.h"
#include "services/library/file_format.h"

#include <iterator>

using namespace zelvora;

namespace {

struct OfficeFuzzKind {
    const char* fileName;
    const char* firstEntry;
};

const OfficeFuzzKind kOfficeFuzzKinds[] = {
    {"input.docx", "word/document.xml"},  {"input.pptx", "ppt/slides/slide1.xml"},
    {"input.xlsx", "xl/sharedStrings.xml"}, {"input.hwpx", "Contents/section0.xml"},
    {"input.ods", "content.xml"},          {"input.pages", "index.xml"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::InputFolder folder;
    const OfficeFuzzKind& kind = kOfficeFuzzKinds[data[0] % std::size(kOfficeFuzzKinds)];
    const QString path = fuzz::writeArchive(folder, QString::fromLatin1(kind.fileName), fuzz::bytesOf(data + 1, size - 1),
                                            QString::fromLatin1(kind.firstEntry));
    if (path.isEmpty()) return 0;
    QString text;
    try {
        text = textImportService().extractTextByFormat(path, detectFormat(path));
    } catch (const std::exception&) {
        // Damaged archives and oversized text are refused.
        return 0;
    }
    // Every extractor hands back normalised text.
    if (TextImportService::_normalizeExtractedText(text) != text) __builtin_trap();
    return 0;
}
