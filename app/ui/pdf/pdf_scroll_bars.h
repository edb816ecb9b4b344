#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

namespace zelvora {

class PdfPageView;

// A draggable thumb over a page view's edge that follows the view and scrolls it; its travel (the
// view's length less the thumb's) maps linearly onto the scroll range.
class PdfScrollThumb : public QWidget {
  public:
    enum class Edge { right, bottom };
    using Look = std::function<void(QPainter& painter, QSize size, std::optional<int> page)>;

    PdfScrollThumb(PdfPageView* view, Edge edge, QSize size, int margin, Look look, bool grabCursor);
    // Places (or hides) the thumb for the view's state now.
    void follow();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    double travel() const;
    PdfPageView* _view;
    Edge _edge;
    int _margin;
    Look _look;
    bool _dragging = false;
    double _dragStartPointer = 0;
    double _dragStartThumb = 0;
};

// A faint strip behind a vertical thumb along the view's right edge. Every click passes through it
// to the pages below. Unless `always`, it shows only while the document is taller than the view.
class PdfScrollTrack : public QWidget {
  public:
    PdfScrollTrack(PdfPageView* view, int width, QRgb colour, bool always);
    void follow();

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    PdfPageView* _view;
    QObject* _viewport = nullptr; // compared with, never read
    QRgb _colour;
    bool _always;
};

// Keeps a track and its thumbs on the view's state from now on: placed at every zoom and scroll,
// repainted at every page change.
void pdfOverlayFollow(PdfPageView* view, PdfScrollTrack* track, const QList<PdfScrollThumb*>& thumbs);

// The light overlay: a faint track on the right while the document is taller than the view, a
// thumb there with the page number, and a small thumb along the bottom for sideways scrolling.
// Made as children of the view, in stacking order; they follow it from then on.
QList<QWidget*> pdfScrollBars(PdfPageView* view);

// The light pill of the thumbs: white with a thin border and a soft shadow, the page number in slate.
void pdfPaintLightThumb(QPainter& painter, QSize size, std::optional<int> page);

} // namespace zelvora
