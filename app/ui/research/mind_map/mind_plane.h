#pragma once

#include <QGraphicsView>
#include <functional>

class QGraphicsProxyWidget;
class QTimer;

namespace zelvora {

// A pannable, zoomable plane over a map of a given size, on which mind maps put their cards
// (widgets in proxies) and other items above one painted underlay of curves. Dragging empty space
// pans within the map and its margin; the wheel zooms within the scale bounds.
class RsMindPlane : public QGraphicsView {
    Q_OBJECT
  public:
    explicit RsMindPlane(QWidget* parent = nullptr);
    ~RsMindPlane() override;

    // The map's box; the plane pans up to `margin` beyond each of its edges.
    void setCanvas(QSizeF size, double margin);
    QSizeF canvas() const { return _canvas; }
    double margin() const { return _margin; }
    void setScaleBounds(double lo, double hi);
    double minScale() const { return _lo; }
    double maxScale() const { return _hi; }
    double scale() const;
    // Scales by `factor` about a viewport point, which keeps the map point under it where the
    // margin allows; the scale stays within its bounds. A factor that is not a positive number
    // does nothing.
    void zoomAt(QPointF viewportPos, double factor);
    // Between zoom steps and for a moment after the last, the cards show scaled pictures.
    bool gliding() const;
    static constexpr int kGlideRestMs = 150;
    // Sets the scale about the middle of the viewport.
    void setScale(double s);
    // The map point in the middle of the viewport, and putting one there (as far as the margin lets).
    QPointF centre() const;
    void centreOn(QPointF mapPoint);
    // Takes the wheel in place of the zoom about the pointer.
    void setWheelHandler(std::function<void(QWheelEvent*)> handler) { _wheel = std::move(handler); }
    // The wheel's own step: exp(-dy / 200), the delta bounded to ±600.
    static double wheelFactor(double dy);

    // The painting under every item, over the whole map.
    void setUnderlay(std::function<void(QPainter&, QSizeF)> paint);
    void updateUnderlay();
    // A card at a map point (its top-left corner), stacked by z; the plane owns it.
    QGraphicsProxyWidget* addCard(QWidget* card, QPointF topLeft, double z);
    // A card painted as an item of its own, the same way.
    void addCardItem(QGraphicsItem* card, QPointF topLeft, double z);
    void addMapItem(QGraphicsItem* item);
    // Removes every card and item but the underlay. Cards go later: one of them may be
    // handling the event that led here.
    void clearItems();

  protected:
    void wheelEvent(QWheelEvent* e) override;

  private:
    class Underlay;
    Underlay* _under = nullptr;
    QSizeF _canvas{1, 1};
    double _margin = 0;
    double _lo = 0.25;
    double _hi = 3.0;
    std::function<void(QWheelEvent*)> _wheel;
    void _glide();
    QTimer* _settle = nullptr;
    static constexpr int kGlideKey = 0x6d67;
};

} // namespace zelvora
