#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QUrl>
#include <functional>

class QPdfDocument;

namespace zelvora {

// Where a link in a PDF leads: an outside address, or a place inside the document.
struct PdfLinkTarget {
    QUrl url;      // set for a link that carries a URI
    int page = -1; // 0-based page for a link inside the document
    QPointF location;
};

// One clickable area of a page, in page points with the origin at the top left.
struct PdfLinkArea {
    QRectF rect;
    PdfLinkTarget target;
};

// Gives the link areas of one page (0-based) of a loaded document.
using PdfLinkSource = std::function<QList<PdfLinkArea>(QPdfDocument* document, int page)>;

// The links that PDFium finds in the document's link annotations. Empty when this Qt build offers
// no link model.
PdfLinkSource pdfiumLinkSource();

} // namespace zelvora
