#pragma once

#include <QGraphicsView>
#include <QPointer>
#include <QSizeF>
#include <QTransform>
#include <functional>
#include <memory>

class QAbstractScrollArea;
class QGraphicsProxyWidget;
class QGraphicsScene;

namespace zelvora {

// Shows one child laid out in units and painted scaled by `zoom`: one unit covers `zoom` pixels.
// Pointer input is mapped back through the inverse scale, so the child keeps one layout at every
// zoom and its hover, clicks and drags land where they are drawn.
class RsZoom : public QGraphicsView {
    Q_OBJECT
  public:
    RsZoom(double zoom, QWidget* child, QWidget* parent = nullptr);
    ~RsZoom() override;

    double zoom() const { return _zoom; }
    // A value equal to the held one changes nothing; not-a-number always counts as new but is
    // then held as 1, so the box never loses its size.
    void setZoom(double zoom);
    QWidget* child() const { return _child; }
    // Replaces the child; the old one is deleted.
    void setChild(QWidget* child);
    // Hands the child back hidden and unparented, for a caller that must delete it later (an event
    // of the child's may still be running); the box is then empty.
    QWidget* takeChild();
    // diag(zoom, zoom): units of the child to pixels of the box, about its top-left corner.
    QTransform _m() const { return QTransform::fromScale(_zoom, _zoom); }

    QPointF toChild(const QPointF& boxPos) const { return _m().inverted().map(boxPos); }
    QPointF fromChild(const QPointF& childPos) const { return _m().map(childPos); }

    // The largest size the child may take in a box of at most `boxMax` pixels; an infinite or
    // not-a-number side stays infinite.
    static QSizeF childMax(const QSizeF& boxMax, double zoom);
    // The box's size for a child of `childSize` units, kept within the box's own bounds.
    static QSizeF boxSize(const QSizeF& childSize, double zoom, const QSizeF& boxMin, const QSizeF& boxMax);

    // At zoom 1 the child stands on the viewport as a plain widget instead of in the scene: it
    // paints and takes input as any child does. Pointer and wheel input then reach the child
    // first, before the viewport's own filters.
    void setPlainAtOne(bool plain);
    bool plainAtOne() const { return _plainAtOne; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _layoutChild();
    // The child as a plain widget at zoom 1, else in the scene through the proxy.
    void _placeChild();
    void _dropProxy();

    double _zoom = 1;
    bool _plainAtOne = false;
    QGraphicsScene* _scene = nullptr;
    QGraphicsProxyWidget* _proxy = nullptr;
    QPointer<QWidget> _child;
};

// The scroll behaviour of lists that must stand still while Meta or Control is held on the
// hardware keyboard: Meta + wheel zooms and Control + wheel scrolls sideways around them. Moves
// made by the program still go through.
class RsModKeyPhysics {
  public:
    // Where the list stands when a user drag or wheel would move it.
    struct Position {
        double pixels = 0;
        double minExtent = 0;
        double maxExtent = 0;
    };
    using Test = std::function<bool(const Position&)>;

    RsModKeyPhysics() = default;
    explicit RsModKeyPhysics(std::shared_ptr<const RsModKeyPhysics> parent) : _parent(std::move(parent)) {}
    // A behaviour that is not ours: a plain acceptance test.
    static std::shared_ptr<const RsModKeyPhysics> plain(Test test);

    // False while Meta or Control is held; else the parent's answer, and without one: accepted
    // unless the list stands at 0 with nothing to scroll.
    bool shouldAcceptUserOffset(const Position& position) const;
    // Keeps this behaviour on top when combined with the scroll view's defaults.
    std::shared_ptr<const RsModKeyPhysics> applyTo(std::shared_ptr<const RsModKeyPhysics> ancestor) const;
    const std::shared_ptr<const RsModKeyPhysics>& parent() const { return _parent; }
    bool modKeyAware() const { return !_test; }

    // The hardware keyboard's modifiers; tests replace the source, an empty one restores it.
    static Qt::KeyboardModifiers heldModifiers();
    static void setModifierSource(std::function<Qt::KeyboardModifiers()> source);

    // Keeps user wheels and drags off `area` (and its viewport) while Meta or Control is held;
    // the filter is owned by the area.
    static void install(QAbstractScrollArea* area, std::shared_ptr<const RsModKeyPhysics> physics = {});

  private:
    std::shared_ptr<const RsModKeyPhysics> _parent;
    Test _test;
};

} // namespace zelvora
