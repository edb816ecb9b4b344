#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

namespace zelvora {

struct EdgeSwipeBackOptions {
    // A swipe to the right from the left zone; when empty, the nearest navigator closes its page
    // if it may.
    std::function<void()> onBack;
    // A swipe to the left from the right zone; while empty there is no right zone.
    std::function<void()> onRightEdgeSwipe;
    // A swipe to the left from anywhere else; while set, every press is watched.
    std::function<void()> onSwipeLeft;
    // Width of the right zone; the left zone's width when absent.
    std::optional<double> rightEdgeWidth;
    // Presses left of this x start no left-zone swipe.
    double minStartX = 0;
    // The left zone as a share of the page width, when edgeWidth is absent.
    double edgeFraction = 0.35;
    std::optional<double> edgeWidth;
    double minDistance = 80;
    bool enabled = true;
};

// Wraps a page and turns a quick horizontal swipe into navigation: to the right from near the left
// edge goes back, to the left goes forward where the page asks for it. It only watches the
// pointers beside the page's own gestures and takes no event from the page.
class EdgeSwipeBack : public QWidget {
    Q_OBJECT
  public:
    // A swipe slower than this, or steeper than one in two, is no swipe.
    static constexpr qint64 kMaxSwipeMs = 1200;
    using Clock = std::function<qint64()>;

    explicit EdgeSwipeBack(QWidget* child, EdgeSwipeBackOptions options = {}, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    const EdgeSwipeBackOptions& options() const { return _options; }
    void setOptions(EdgeSwipeBackOptions options);
    void setSwipeEnabled(bool enabled);
    // Milliseconds since 1970; tests step it by hand.
    void setClock(Clock clock);

    bool watching() const { return _pointer.has_value(); }

  private:
    void _down(int id, const QPointF& pos);
    void _end(int id, const QPointF& pos);
    void _cancel(int id);
    double _pageWidth() const;
    void _goBack();

    QWidget* _child;
    EdgeSwipeBackOptions _options;
    Clock _clock;
    std::optional<int> _pointer;
    QPointF _start;
    bool _fromLeft = false;
    bool _fromRight = false;
    qint64 _startMs = 0;
};

} // namespace zelvora
