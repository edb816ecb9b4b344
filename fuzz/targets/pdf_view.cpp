// PDF bytes through the view engine: open, sizes, a bounded render of every page, words, outline.
#include "support/fuzz_support.h"

#include "services/pdf/pdf_document.h"

#include <cmath>

using namespace zelvora;

namespace {

[[maybe_unused]] const bool fewFonts = (fuzz::useFewFonts(), true);

// The engine builds its global tables (encodings, character maps, font lists) when its first
// document opens and drops them when its last one closes: without a document kept open, every
// input would pay that set-up before its own bytes are read.
const PdfDocument& warmEngine() {
    static const std::unique_ptr<PdfDocument> warm = [] {
        QByteArray pdf = "%PDF-1.4\n";
        QList<qsizetype> offsets;
        const char* const objects[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"};
        for (int i = 0; i < 3; ++i) {
            offsets << pdf.size();
            pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        const qsizetype xref = pdf.size();
        pdf += "xref\n0 4\n0000000000 65535 f \n";
        for (const qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
        pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        std::unique_ptr<PdfDocument> doc = PdfDocument::fromBytes(pdf);
        // Without it every input would be fuzzing the engine's start, not the file.
        if (!doc || doc->pageCount() != 1) __builtin_trap();
        return doc;
    }();
    return *warm;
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
    (void)warmEngine();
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
