#pragma once

#include "services/import/pdf_text_engine.h"

#include <memory>

namespace zelvora {

// One open PDF, read page by page. Opening refuses missing, damaged and encrypted files, and says
// so when the engine library cannot be loaded; the document closes with the object, so every way
// out of a caller closes it. One thread at a time.
class PdfTextReader {
  public:
    // Throws StateError with a localised message when the file cannot be read as a PDF.
    explicit PdfTextReader(const QString& path);
    ~PdfTextReader();
    PdfTextReader(const PdfTextReader&) = delete;
    PdfTextReader& operator=(const PdfTextReader&) = delete;

    int pageCount() const;
    // The page's words chained into runs, each chain one line of one text block, in the engine's
    // reading order. Throws StateError when the page cannot be read, as do the others.
    PdfPageRuns runs(int index) const;
    // The same words as one text: words of a line joined by the spaces the engine saw, lines
    // ended with "\n".
    PdfRawText rawText(int index) const;

    // Where the engine library is looked for, instead of beside the application; empty: beside it.
    static void setEngineLibraryForTests(const QString& path);

  private:
    std::unique_ptr<PdfTextDocument> _doc;
};

} // namespace zelvora
