#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <atomic>

// What the PDF view engine offers: documents to show, page by page. Like the text engine it is a
// library of its own, loaded when the first PDF is shown. A document serves one thread.

namespace zelvora {

// A word on a page, its box in points with the origin at the page's top-left corner.
struct PdfWord {
    QString text;
    QRectF box;
    bool spaceAfter = false;
};

enum class PdfDestKind : int { xyz = 1, fit = 2, fitH = 3, fitV = 4, fitR = 5, fitB = 6, fitBH = 7, fitBV = 8 };

// An explicit destination in points from the page's top-left corner. A coordinate the file leaves
// out (or gives as null) is absent.
struct PdfDestination {
    int page = 1; // 1-based
    PdfDestKind kind = PdfDestKind::fit;
    bool hasLeft = false;
    bool hasTop = false;
    bool hasZoom = false;
    bool hasRect = false; // right and bottom too (FitR)
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double zoom = 0;
};

// Where a link on a page leads: an outside address, or a place inside the document.
struct PdfLinkTarget {
    QUrl url;      // set for a link that carries a URI
    int page = -1; // 0-based page for a link inside the document
    QPointF location; // points from that page's top-left corner
};

// One clickable area of a page, in points with the origin at the page's top-left corner.
struct PdfLinkArea {
    QRectF rect;
    PdfLinkTarget target;
};

struct PdfOutlineItem {
    QString title;
    bool hasDestination = false;
    PdfDestination destination;
    QList<PdfOutlineItem> children;
};

// Ends a render under way, from any thread: the engine asks between its drawing steps and gives
// back no image once it is set. `asked` counts those questions.
struct PdfRenderCancel {
    std::atomic<bool> cancelled{false};
    mutable std::atomic<int> asked{0};

    void cancel() { cancelled.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return cancelled.load(std::memory_order_relaxed); }
    bool shouldStop() const {
        asked.fetch_add(1, std::memory_order_relaxed);
        return isCancelled();
    }
};

class PdfEngineDocument {
  public:
    virtual ~PdfEngineDocument() = default;
    virtual int pageCount() const = 0;
    // Points; an empty size when the page cannot be read.
    virtual QSizeF pageSize(int index) const = 0;
    // The part `region` (pixels at `scale` px/pt) of the page, with annotations and form fields;
    // a null image when `cancel` (may be null) was set before the drawing ended.
    virtual QImage render(int index, double scale, const QRect& region, const PdfRenderCancel* cancel) const = 0;
    virtual QList<PdfWord> words(int index) const = 0;
    virtual QList<PdfOutlineItem> outline() const = 0;
    virtual QList<PdfLinkArea> links(int index) const = 0;
};

enum class PdfEngineOpen : int { opened = 0, damaged = 1, locked = 2 };

inline constexpr int kPdfViewEngineAbi = 3;

} // namespace zelvora

extern "C" {
using ZelvoraPdfViewAbiFn = int (*)();
// A document the caller owns, or null with `*result` saying why. Exactly one of path and bytes is
// used: bytes when not null. A file locked with a password other than the empty one opens only
// with `password` (may be null).
using ZelvoraPdfViewOpenFn = zelvora::PdfEngineDocument* (*)(const QString& path, const QByteArray* bytes,
                                                             const QByteArray* password, int* result);
}
