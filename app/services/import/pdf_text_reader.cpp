#include "services/import/pdf_text_reader.h"

#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <QFileInfo>
#include <QSet>
#include <poppler-qt6.h>

#include <vector>

namespace zelvora {

namespace {

[[noreturn]] void throwPdfUnreadable(const char* key) {
    throw StateError(L10nService::instance().tr(QString::fromLatin1(key)));
}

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

std::unique_ptr<Poppler::Page> openPdfPage(const Poppler::Document& doc, int index) {
    std::unique_ptr<Poppler::Page> page = doc.page(index);
    if (!page) throwPdfUnreadable("pdfImportDamaged");
    return page;
}

// A chain never loops in a sound file; a hostile one could, so a chain ends at the first word seen twice.
template <class Visit>
void walkPdfChain(const Poppler::TextBox* head, qsizetype limit, Visit visit) {
    qsizetype n = 0;
    for (const Poppler::TextBox* w = head; w && n < limit; w = w->nextWord(), ++n) visit(w, w->nextWord() && n + 1 < limit);
}

// A one-page PDF with a correct cross-reference table, made in memory.
QByteArray tinyPdf() {
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    const char* const objects[] = {"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"};
    for (int i = 0; i < 3; ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (const qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The engine builds its global tables (character maps, font lists) when its first document opens
// and drops them when its last one closes; one small document kept open for the process spares
// every further file that work.
void keepPdfEngineWarm() {
    static const std::unique_ptr<Poppler::Document> warm = Poppler::Document::loadFromData(tinyPdf());
    Q_UNUSED(warm);
}

} // namespace

PdfTextReader::PdfTextReader(const QString& path) {
    keepPdfEngineWarm();
    // A damaged file makes the engine write a line per fault to standard error; the refusal says enough.
    static const bool quiet = [] {
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
        return true;
    }();
    Q_UNUSED(quiet);
    if (!QFileInfo(path).isFile()) throwPdfUnreadable("pdfImportDamaged");
    _doc = Poppler::Document::load(path);
    if (!_doc) throwPdfUnreadable("pdfImportDamaged");
    if (_doc->isLocked() || _doc->isEncrypted()) {
        _doc.reset();
        throwPdfUnreadable("pdfImportEncrypted");
    }
    if (_doc->numPages() <= 0) {
        _doc.reset();
        throwPdfUnreadable("pdfImportDamaged");
    }
}

PdfTextReader::~PdfTextReader() = default;

int PdfTextReader::pageCount() const {
    return _doc->numPages();
}

PdfPageRuns PdfTextReader::runs(int index) const {
    const std::unique_ptr<Poppler::Page> page = openPdfPage(*_doc, index);
    PdfPageRuns out;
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
    return out;
}

PdfRawText PdfTextReader::rawText(int index) const {
    const std::unique_ptr<Poppler::Page> page = openPdfPage(*_doc, index);
    const double height = page->pageSizeF().height();
    const PopplerWords words = page->textList();
    PdfRawText out;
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
                if (!(text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())) ++character;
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
    return out;
}

} // namespace zelvora
