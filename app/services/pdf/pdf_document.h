#pragma once

#include "services/pdf/pdf_engine.h"

#include <memory>

namespace zelvora {

// One open PDF for showing, from a path or from bytes. Tried without a password, then once with
// the empty one; a file that needs another password counts as locked. One thread at a time: a
// view keeps its own document on its own worker.
class PdfDocument {
  public:
    enum class Status { opened, missing, damaged, locked, noEngine };

    static std::unique_ptr<PdfDocument> open(const QString& path, Status* status = nullptr);
    static std::unique_ptr<PdfDocument> fromBytes(const QByteArray& bytes, Status* status = nullptr);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    int pageCount() const;
    QList<QSizeF> pageSizes() const;
    QSizeF pageSize(int index) const;
    // `region` in pixels of the page at `scale` px/pt; an empty image for a page or region that
    // cannot be drawn. The scale comes down so that no render exceeds kMaxRenderPixels of the
    // whole page; the image then is of the page at that lower scale (see renderScale).
    QImage render(int index, double scale, const QRect& region) const;
    QImage renderPage(int index, double scale) const;
    static double renderScale(QSizeF pagePoints, double scale);
    QList<PdfWord> words(int index) const;
    QList<PdfOutlineItem> outline() const;

    static constexpr double kMaxRenderPixels = 40.0 * 1000 * 1000;

    static void setEngineLibraryForTests(const QString& path);

  private:
    explicit PdfDocument(std::unique_ptr<PdfEngineDocument> doc);
    std::unique_ptr<PdfEngineDocument> _doc;
};

} // namespace zelvora
