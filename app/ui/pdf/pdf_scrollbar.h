#pragma once

#include <QWidget>
#include <functional>
#include <optional>

namespace zelvora {

class PdfPageView;
class PdfViewController;

// Lays an overlay over a page view; gives its elements in stacking order.
using PdfOverlayBuilder = std::function<QList<QWidget*>(PdfPageView* view)>;

// The dark overlay: a narrow track always along the right edge and a dark thumb there with the
// page number. No sideways thumb: moving across is left to panning.
QList<QWidget*> pdfScrollbarOverlay(PdfPageView* view);

// The dark pill: slate with a soft shadow, the page number in white.
void pdfPaintDarkThumb(QPainter& painter, QSize size, std::optional<int> page);

// A page view that owns its controller and wears the dark overlay. The builder makes the view on
// that controller and lays the overlay it is handed over it. Make a new one for another file.
class PdfWithScrollbar : public QWidget {
    Q_OBJECT
  public:
    using Builder = std::function<PdfPageView*(PdfViewController* controller, const PdfOverlayBuilder& overlay, QWidget* parent)>;

    explicit PdfWithScrollbar(const Builder& builder, QWidget* parent = nullptr);

    PdfViewController* controller() const { return _controller; }
    PdfPageView* view() const { return _view; }

  private:
    PdfViewController* _controller;
    PdfPageView* _view = nullptr;
};

} // namespace zelvora
