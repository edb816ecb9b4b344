// The PDF text engine library: Poppler behind the small interface of pdf_text_engine.h. It is
// loaded by PdfTextReader when the first PDF is read.
#include "services/import/pdf_text_engine.h"
#include "util/tiny_pdf.h"

#include <QByteArray>
#include <QRectF>
#include <QSet>
#include <QVariant>
#include <poppler-qt6.h>

#include <memory>
#include <vector>

namespace zelvora {

namespace {

// Poppler's boxes have their origin at the top-left corner, y growing downwards.
PdfBox pdfBoxFromPoppler(const QRectF& r, double pageHeight) {
    return PdfBox{r.left(), pageHeight - r.top(), r.right(), pageHeight - r.bottom()};
}

using PopplerWords = std::vector<std::unique_ptr<Poppler::TextBox>>;

// The heads of the word chains, in the engine's order: a word no other word names as its next.
QList<const Poppler::TextBox*> pdfLineHeads(const PopplerWords& words) {
    QSet<const Poppler::TextBox*> followers;
    for (const auto& w : words)
        if (w->nextWord()) followers.insert(w->nextWord());
    QList<const Poppler::TextBox*> heads;
    for (const auto& w : words)
        if (!followers.contains(w.get())) heads << w.get();
    return heads;
}

// A chain never loops in a sound file; a hostile one could, so a chain ends at the first word seen twice.
template <class Visit>
void walkPdfChain(const Poppler::TextBox* head, qsizetype limit, Visit visit) {
    qsizetype n = 0;
    for (const Poppler::TextBox* w = head; w && n < limit; w = w->nextWord(), ++n) visit(w, w->nextWord() && n + 1 < limit);
}

// The engine builds its global tables (character maps, font lists) when its first document opens
// and drops them when its last one closes; one small document kept open for the process spares
// every further file that work. Its page read once makes the engine's process-wide colour profile
// while nothing else runs (made unguarded at the first page drawn or read, it could be made twice).
void keepPdfEngineWarm() {
    static const std::unique_ptr<Poppler::Document> warm = [] {
        std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(tinyPdf());
        if (doc)
            if (const std::unique_ptr<Poppler::Page> page = doc->page(0)) (void)page->textList();
        return doc;
    }();
    Q_UNUSED(warm);
}

class PopplerTextDocument final : public PdfTextDocument {
  public:
    explicit PopplerTextDocument(std::unique_ptr<Poppler::Document> doc) : _doc(std::move(doc)) {}

    int pageCount() const override { return _doc->numPages(); }

    bool runs(int index, PdfPageRuns& out) const override {
        const std::unique_ptr<Poppler::Page> page = _doc->page(index);
        if (!page) return false;
        out.size = page->pageSizeF();
        const double height = out.size.height();
        const PopplerWords words = page->textList();
        for (const Poppler::TextBox* head : pdfLineHeads(words)) {
            PdfTextRun run;
            QRectF bounds;
            walkPdfChain(head, qsizetype(words.size()), [&](const Poppler::TextBox* w, bool more) {
                run.text += w->text();
                if (more && w->hasSpaceAfter()) run.text += QLatin1Char(' ');
                bounds = bounds.isNull() ? w->boundingBox() : bounds.united(w->boundingBox());
            });
            run.box = pdfBoxFromPoppler(bounds, height);
            out.runs << run;
        }
        return true;
    }

    bool rawText(int index, PdfRawText& out) const override {
        const std::unique_ptr<Poppler::Page> page = _doc->page(index);
        if (!page) return false;
        const double height = page->pageSizeF().height();
        const PopplerWords words = page->textList();
        out.pageHeight = height;
        for (const Poppler::TextBox* head : pdfLineHeads(words)) {
            PdfBox last{};
            walkPdfChain(head, qsizetype(words.size()), [&](const Poppler::TextBox* w, bool more) {
                const QString text = w->text();
                int character = 0;
                for (qsizetype i = 0; i < text.size(); ++i) {
                    // The engine keeps one box per character; both halves of a surrogate pair share it.
                    last = pdfBoxFromPoppler(w->charBoundingBox(character), height);
                    out.text += text.at(i);
                    out.boxes << last;
                    if (!(text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()))
                        ++character;
                }
                if (more && w->hasSpaceAfter()) {
                    const PdfBox next = pdfBoxFromPoppler(w->nextWord()->boundingBox(), height);
                    out.text += QLatin1Char(' ');
                    out.boxes << PdfBox{last.right, last.top, next.left, last.bottom};
                }
            });
            out.text += QLatin1Char('\n');
            out.boxes << PdfBox{last.right, last.top, last.right, last.bottom};
        }
        return true;
    }

  private:
    std::unique_ptr<Poppler::Document> _doc;
};

} // namespace

} // namespace zelvora

extern "C" Q_DECL_EXPORT int zelvora_pdf_text_abi() {
    return zelvora::kPdfTextEngineAbi;
}

extern "C" Q_DECL_EXPORT zelvora::PdfTextDocument* zelvora_pdf_text_open(const QString& path, int* result) {
    using zelvora::PdfTextOpen;
    zelvora::keepPdfEngineWarm();
    // A damaged file makes the engine write a line per fault to standard error; the refusal says enough.
    static const bool quiet = [] {
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
        return true;
    }();
    Q_UNUSED(quiet);
    *result = int(PdfTextOpen::damaged);
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path);
    if (!doc) return nullptr;
    if (doc->isLocked() || doc->isEncrypted()) {
        *result = int(PdfTextOpen::encrypted);
        return nullptr;
    }
    if (doc->numPages() <= 0) return nullptr;
    *result = int(PdfTextOpen::opened);
    return new zelvora::PopplerTextDocument(std::move(doc));
}
