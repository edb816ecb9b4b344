#pragma once

#include "services/pdf/pdf_engine.h"

#include <functional>
#include <optional>
#include <memory>

namespace zelvora {

// One open PDF for showing, from a path or from bytes. Tried without a password, then once with
// the empty one, then with the password given; a file that needs another password counts as
// locked. One thread at a time: a view keeps its own document on its own worker.
class PdfDocument {
  public:
    enum class Status { opened, missing, damaged, locked, noEngine };

    static std::unique_ptr<PdfDocument> open(const QString& path, Status* status = nullptr,
                                             const QString& password = QString());
    static std::unique_ptr<PdfDocument> fromBytes(const QByteArray& bytes, Status* status = nullptr);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    int pageCount() const;
    QList<QSizeF> pageSizes() const;
    QSizeF pageSize(int index) const;
    // `region` in pixels of the page at `scale` px/pt; an empty image for a page or region that
    // cannot be drawn, or when `cancel` was set before the drawing ended. The scale comes down
    // so that the image holds no more than kMaxRenderPixels; it then is of the region at that
    // lower scale (see renderScale).
    QImage render(int index, double scale, const QRect& region, const PdfRenderCancel* cancel = nullptr) const;
    QImage renderPage(int index, double scale, const PdfRenderCancel* cancel = nullptr) const;
    // The scale at which `pixelSize` pixels (of a page or region at `scale`) fit the cap.
    static double renderScale(QSizeF pixelSize, double scale);
    QList<PdfWord> words(int index) const;
    QList<PdfOutlineItem> outline() const;
    // The page's web links and links to places inside the document.
    QList<PdfLinkArea> links(int index) const;

    // One image at 4 bytes a pixel stays within 64 MiB: a whole A4 page at 400 dpi or a 4K screen
    // at twice its pixels fits, more than a screen can show, while a hostile page's huge media box
    // or a deep zoom asked of the engine cannot make it allocate gigabytes for one render (the
    // views hold a few such images at a time).
    static constexpr qint64 kMaxRenderBytes = 64 * 1024 * 1024;
    static constexpr double kMaxRenderPixels = double(kMaxRenderBytes / 4);

    static void setEngineLibraryForTests(const QString& path);
    // Called on the rendering thread as each render goes to the engine (result null) and as it
    // comes back (the image, null when nothing was drawn).
    using RenderObserver = std::function<void(int index, const QImage* result)>;
    static void setRenderObserverForTests(RenderObserver observer);
    // Called on the opening thread once a file is open and before its bytes are read.
    static void setOpenObserverForTests(std::function<void(const QString& path)> observer);

  private:
    explicit PdfDocument(std::unique_ptr<PdfEngineDocument> doc);
    std::unique_ptr<PdfEngineDocument> _doc;
};

} // namespace zelvora
