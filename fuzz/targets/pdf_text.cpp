// PDF bytes through the text extractor or the proofreading test, the two readers an import runs on
// a PDF. The first byte picks the reader, the rest is the file: each input pays for one open of
// the engine, not for two.
#include "support/fuzz_support.h"
#include "pdf_engine_fuzz.h"

#include "services/import/text_import_service.h"

#include <cmath>

using namespace zelvora;

namespace {

void extractText(TextImportService& service, const QString& path) {
    try {
        const QString text = service.extractPdfText(path);
        for (const PdfLayoutBlock& b : service.layoutOf(path)) {
            // Every block kept is a run with text and a real box, in one of the two columns.
            if ((b.col != 0 && b.col != 1) || b.w < 0 || b.h < 0 || !(b.fs > 0) || !std::isfinite(b.fs) ||
                b.text.trimmed().isEmpty())
                __builtin_trap();
        }
        (void)service.parseText(text, false, ImportSplitMode::page, DocumentParagraphs::pagedBlocks);
    } catch (const std::exception&) {
        // Damaged, encrypted and empty files are refused.
    }
    // Each input has a path of its own: a record kept for every one would grow the heap without end
    // and make the leak check scan it all after each input.
    service._takeLayout(path);
}

void testProofreading(TextImportService& service, const QString& path) {
    // The proofreading test never throws, whatever the file holds.
    const std::optional<QList<ChapterDraft>> chapters = service.tryProofreadingPdf(path);
    if (chapters && chapters->isEmpty()) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::InputFolder folder;
    const QString path = folder.write(QStringLiteral("input.pdf"), fuzz::bytesOf(data + 1, size - 1));
    auto& service = textImportService();
    if (data[0] % 2 == 0)
        extractText(service, path);
    else
        testProofreading(service, path);
    // The engine keeps its global state from the first file on (the text engine holds a document
    // open for that): from then on it formats no fault messages.
    fuzz::quietPdfEngine();
    return 0;
}
