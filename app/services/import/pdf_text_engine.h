#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

// What the PDF text engine offers. The engine is a library of its own beside the application,
// loaded when the first PDF is read, so that a start does not load the PDF library and the
// dozen codecs and crypto libraries it brings.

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

// One open document of the engine. The reads return false when the page cannot be read.
class PdfTextDocument {
  public:
    virtual ~PdfTextDocument() = default;
    virtual int pageCount() const = 0;
    virtual bool runs(int index, PdfPageRuns& out) const = 0;
    virtual bool rawText(int index, PdfRawText& out) const = 0;
};

enum class PdfTextOpen : int { opened = 0, damaged = 1, encrypted = 2 };

// Raised whenever the types above change, so that an engine library left from another build is
// refused instead of misread.
inline constexpr int kPdfTextEngineAbi = 1;

} // namespace zelvora

// The engine library's entries, found by name.
extern "C" {
using ZelvoraPdfTextAbiFn = int (*)();
// A document the caller owns, or null with `*result` saying why.
using ZelvoraPdfTextOpenFn = zelvora::PdfTextDocument* (*)(const QString& path, int* result);
}
