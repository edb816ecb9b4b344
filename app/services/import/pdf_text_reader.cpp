/*
 * Opens a PDF through an engine library looked up at run time and turns the engine's failures into
 * localised StateErrors. The constructor either leaves an open document in `_doc` or throws, so
 * the page methods use it without a null check.
 */
#include "services/import/pdf_text_reader.h"

#include "platform/engine_library.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <QFileInfo>

namespace zelvora {

namespace {

[[noreturn]] void throwPdfUnreadable(const char* key) {
    throw StateError(L10nService::instance().tr(QString::fromLatin1(key)));
}

// Built on first use and shared by all readers and the test override.
EngineLibrary& pdfTextEngineLibrary() {
    static EngineLibrary library(QStringLiteral("PDF engine"), QStringLiteral("libapp_pdf_text"), "zelvora_pdf_text_abi", kPdfTextEngineAbi,
                                 "zelvora_pdf_text_open");
    return library;
}

} // namespace

void PdfTextReader::setEngineLibraryForTests(const QString& path) {
    pdfTextEngineLibrary().setFileForTests(path);
}

PdfTextReader::PdfTextReader(const QString& path) {
    // Tested before the engine is asked for, so a missing file is reported as damaged even when no
    // engine can be loaded.
    if (!QFileInfo(path).isFile()) throwPdfUnreadable("pdfImportDamaged");
    const auto open = reinterpret_cast<ZelvoraPdfTextOpenFn>(pdfTextEngineLibrary().entry());
    if (!open) throwPdfUnreadable("pdfImportNoEngine");
    // A null document with no reason given therefore counts as damaged.
    int result = int(PdfTextOpen::damaged);
    _doc.reset(open(path, &result));
    if (_doc) return;
    throwPdfUnreadable(result == int(PdfTextOpen::encrypted) ? "pdfImportEncrypted" : "pdfImportDamaged");
}

PdfTextReader::~PdfTextReader() = default;

int PdfTextReader::pageCount() const {
    return _doc->pageCount();
}

PdfPageRuns PdfTextReader::runs(int index) const {
    PdfPageRuns out;
    if (!_doc->runs(index, out)) throwPdfUnreadable("pdfImportDamaged");
    return out;
}

PdfRawText PdfTextReader::rawText(int index) const {
    PdfRawText out;
    if (!_doc->rawText(index, out)) throwPdfUnreadable("pdfImportDamaged");
    return out;
}

} // namespace zelvora
