// PDF bytes through the view engine: open, sizes, a bounded render of every page, words, outline.
// The faces a file carries are drawn; text in a face it lacks is not, since the process has no
// installed faces to stand in (the engine's own substitution is not what this target covers).
#include "support/fuzz_support.h"
#include "pdf_engine_fuzz.h"

#include "services/pdf/pdf_document.h"

#include <cmath>

using namespace zelvora;

namespace {

[[maybe_unused]] const bool noInstalledFonts = (fuzz::useNoInstalledFonts(), true);

// The engine builds its global tables (encodings, character maps, font lists) when its first
// document opens and drops them when its last one closes: without a document kept open, every
// input would pay that set-up before its own bytes are read.
void warmEngine() {
    static const std::unique_ptr<PdfDocument> warm = [] {
        std::unique_ptr<PdfDocument> doc = PdfDocument::fromBytes(QByteArray(fuzz::kSmallPdf));
        if (!doc || doc->pageCount() != 1) __builtin_trap();
        fuzz::quietPdfEngine();
        return doc;
    }();
}

void pdfViewFuzzOutline(const QList<PdfOutlineItem>& items, int pages) {
    for (const PdfOutlineItem& it : items) {
        // A destination kept names a page of the document.
        if (it.hasDestination && (it.destination.page < 1 || it.destination.page > pages)) __builtin_trap();
        pdfViewFuzzOutline(it.children, pages);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    warmEngine();
    auto doc = PdfDocument::fromBytes(fuzz::bytesOf(data, size));
    if (!doc) return 0;
    const int pages = doc->pageCount();
    for (int i = 0; i < pages && i < 8; ++i) {
        const QSizeF s = doc->pageSize(i);
        if (!s.isEmpty() && (!std::isfinite(s.width()) || !std::isfinite(s.height()))) __builtin_trap();
        const QImage img = doc->renderPage(i, 0.5);
        if (double(img.width()) * img.height() > PdfDocument::kMaxRenderPixels * 1.01) __builtin_trap();
        (void)doc->words(i);
    }
    pdfViewFuzzOutline(doc->outline(), pages);
    return 0;
}
