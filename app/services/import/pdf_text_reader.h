#pragma once

#include <QList>
#include <QSizeF>
#include <QString>
#include <memory>

namespace Poppler {
class Document;
}

namespace zelvora {

// A rectangle in PDF points with the origin at the page's bottom-left corner: top > bottom.
struct PdfBox {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double width() const { return right - left; }
    double height() const { return top - bottom; }
};

// One line of a page, or the part of one that the engine keeps together, with its box.
struct PdfTextRun {
    QString text;
    PdfBox box;
};

// A page's size in points and its runs.
struct PdfPageRuns {
    QSizeF size;
    QList<PdfTextRun> runs;
};

// A page's text with one box per UTF-16 unit (the inserted spaces and line ends get the gap
// they stand for); `boxes` is never longer than `text`.
struct PdfRawText {
    double pageHeight = 0;
    QString text;
    QList<PdfBox> boxes;
};

// One open PDF, read page by page. Opening refuses missing, damaged and encrypted files; the
// document closes with the object, so every way out of a caller closes it. One thread at a time.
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

  private:
    std::unique_ptr<Poppler::Document> _doc;
};

} // namespace zelvora
