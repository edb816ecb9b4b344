#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

namespace zelvora {

// A picture fitted inside the view and centred, zoomed by the wheel and by pinching between
// its limits (kMinScale and kMaxScale unless set) and panned by dragging. An image that does not
// decode shows an empty area.
class ZoomableImage : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kMinScale = 0.5;
    static constexpr double kMaxScale = 6.0;
    // One notch of the wheel.
    static constexpr double kWheelStep = 1.2;

    explicit ZoomableImage(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return _image; }
    double scale() const { return _scale; }
    // Where the picture's centre stands from the view's centre, in pixels.
    QPointF offset() const { return _offset; }
    // Where the picture is drawn now.
    QRectF imageRect() const;

    // Zooms to `scale` (clamped) keeping the point under `anchor` (view pixels) where it is.
    void zoomTo(double scale, QPointF anchor);
    void panBy(QPointF delta);
    void resetView();
    // The smallest and largest scale, for viewers that zoom within other bounds.
    void setScaleLimits(double lowest, double highest);
    double maxScale() const { return _maxScale; }

  Q_SIGNALS:
    void viewChanged();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QSizeF fitted() const;
    void clampOffset();

    QImage _image;
    double _scale = 1.0;
    double _minScale = kMinScale;
    double _maxScale = kMaxScale;
    QPointF _offset;
    QPointF _dragFrom;
    bool _dragging = false;
};

} // namespace zelvora
