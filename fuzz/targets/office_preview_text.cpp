// Word, PowerPoint and Excel packages through the preview's text builders. The first byte picks
// the kind, the rest is the archive (or its plain form, see writeArchive).
#include "support/fuzz_support.h"

#include "services/import/office_preview_text.h"
#include "util/state_error.h"

#include <iterator>

using namespace zelvora;

namespace {

struct PreviewFuzzKind {
    OfficePreviewKind kind;
    const char* fileName;
    const char* firstEntry;
    const char* heading;   // every section of the Markdown starts so
};

const PreviewFuzzKind kPreviewFuzzKinds[] = {
    {OfficePreviewKind::docx, "input.docx", "word/document.xml", nullptr},
    {OfficePreviewKind::pptx, "input.pptx", "ppt/slides/slide1.xml", "### Slide "},
    {OfficePreviewKind::xlsx, "input.xlsx", "xl/sharedStrings.xml", "### Sheet "},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::InputFolder folder;
    const PreviewFuzzKind& kind = kPreviewFuzzKinds[data[0] % std::size(kPreviewFuzzKinds)];
    const QString path = fuzz::writeArchive(folder, QString::fromLatin1(kind.fileName), fuzz::bytesOf(data + 1, size - 1),
                                            QString::fromLatin1(kind.firstEntry));
    if (path.isEmpty()) return 0;
    QString text;
    try {
        text = officePreviewFileText(kind.kind, path);
    } catch (const StateError&) {
        // Damaged, oversized or entity-declaring packages are refused with a message.
        return 0;
    }
    if (kind.heading && !text.isEmpty() && !text.startsWith(QLatin1String(kind.heading))) __builtin_trap();
    // Word text is one line per paragraph, each ended.
    if (!kind.heading && !text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) __builtin_trap();
    return 0;
}
