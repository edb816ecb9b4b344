#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGraphicsView>
#include <QHash>
#include <QPointer>
#include <functional>
#include <optional>

class QGraphicsProxyWidget;
class QTimer;

namespace zelvora {

// What a plane's underlay shows: a painting that owns its data, so that a worker can run it as
// well, and a key that two paintings share only when they draw the same.
struct RsUnderlay {
    std::function<void(QPainter&)> draw;
    size_t key = 0;
    // While a part of the map is dragged: the curves that stand still; the ones that move whole with
    // it, painted about its origin `rigidAt` within `rigidBounds` (around that origin); and the
    // ones that bend, stroked above them at each frame. The still and rigid paintings keep their
    // keys through the drag. Once the drag is over (`settled`), a worker makes a picture of the
    // whole painting.
    struct Split {
        std::function<void(QPainter&)> still;
        size_t stillKey = 0;
        std::function<void(QPainter&)> rigid;
        size_t rigidKey = 0;
        QPointF rigidAt;
        QRectF rigidBounds;
        std::function<void(QPainter&)> bending;
        bool settled = false;
    };
    std::optional<Split> split = std::nullopt;
};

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
    // A zoom step its owner makes by setting the transform itself glides as one of the plane's.
    void glide();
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

    // The painting under every item, over the whole map, asked for at each frame. Its first frame
    // (and the first after it changed) makes a picture of the view, which later frames draw from.
    // A frame whose scale changed shows a picture made at another scale until a worker has made
    // one at this scale; a pan copies a picture at this scale, bare where it has run past every
    // picture until a worker's wider one is in; a worker makes a picture reaching a view beyond
    // each edge for the pan to come. While a part is dragged, the still curves come from their
    // picture (the one of the map before the drag stands in until theirs is in) and only the
    // moving ones are stroked.
    void setUnderlay(std::function<RsUnderlay()> make);
    void updateUnderlay();
    // A worker is making a picture of the underlay, or one waits to be made.
    bool underlayPicturePending() const;

  Q_SIGNALS:
    // A worker's picture of the underlay at the scale shown is in, and the repaint of a frame that
    // showed a stand-in for it asked for.
    void underlayPictureReady();
    // A zoom has come to rest.
    void rested();

  public:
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
    void _fitPixmapCache(qint64 bytes);
    QTimer* _settle = nullptr;
    static constexpr int kGlideKey = 0x6d67;
};

// What assistive tools read of one painted item.
struct RsPaintedItem {
    QString name;
    QString description;
    QAccessible::Role role = QAccessible::Button;
    QAccessible::State state;
    QRect rect; // on screen
    bool pressable = true;
};

// One painted item of a host widget as assistive tools read it. It looks its item up by key at
// each question, so it outlives a relayout of the host and goes invalid once the item or the host
// is gone.
class RsPaintedAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    using Look = std::function<std::optional<RsPaintedItem>(const QString& key)>;
    using Press = std::function<void(const QString& key)>;
    RsPaintedAccessible(QWidget* host, QString key, Look look, Press press);

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    std::optional<RsPaintedItem> _item() const;
    QPointer<QWidget> _host;
    QString _key;
    Look _look;
    Press _press;
};

// Gives every widget of class `W` the interface `A`, from the first call on.
template <class W, class A>
void rsInstallAccessible() {
    static const bool installed = (QAccessible::installFactory([](const QString& name, QObject* object) -> QAccessibleInterface* {
                                       if (name == QLatin1String(W::staticMetaObject.className()) && object && object->isWidgetType())
                                           return new A(static_cast<W*>(object));
                                       return nullptr;
                                   }),
                                   true);
    Q_UNUSED(installed);
}

// The interfaces of one host's painted items, one per key, registered when first asked for and
// dropped with the cache.
class RsPaintedAccessCache {
  public:
    RsPaintedAccessCache() = default;
    RsPaintedAccessCache(const RsPaintedAccessCache&) = delete;
    RsPaintedAccessCache& operator=(const RsPaintedAccessCache&) = delete;
    ~RsPaintedAccessCache();
    QAccessibleInterface* get(const QString& key, const std::function<QAccessibleInterface*()>& make);

  private:
    QHash<QString, QAccessible::Id> _ids;
};

} // namespace zelvora
