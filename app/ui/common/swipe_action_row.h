#pragma once

#include <QEvent>
#include <QPointer>
#include <QPointF>
#include <QVector>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace zelvora {

// Sizes and speeds of the swipe row, in logical pixels and pixels per second.
struct SwipeRowConstants {
    static constexpr double kOpenWidth = 152;       // both buttons while the row rests open
    static constexpr double kMaxRenameWidth = 76;
    static constexpr double kFullSwipeShare = 0.62; // of the row width
    static constexpr double kFullSwipeFling = 2200; // to the left
    static constexpr double kOpenThreshold = 60.8;  // four tenths of the open width
    static constexpr double kCloseFling = 600;      // to the right: never opens
    static constexpr double kBlockBeyond = 4;       // content blocked, tap closes
    static constexpr int kMoveMs = 180;             // ease-out cubic
    static constexpr double kFallbackWidth = 360;
    static constexpr qint64 kSpeedWindowMs = 100;
    static constexpr double kDragSlop = 8;
};

// What the row holds between frames.
struct SwipeActionRowState {
    double offset = 0;                                   // from -rowWidth up to 0
    double rowWidth = SwipeRowConstants::kFallbackWidth; // at the last layout
};

// The speed of a movement in pixels per second from its samples (time in ms, x), taking only the
// samples of the last 100 ms before the newest one; 0 when they span no time.
double swipeReleaseSpeed(const QVector<std::pair<qint64, double>>& samples);

// One list row that slides left to reveal Rename and Delete behind it; a long or fast drag to the
// left deletes at once. Vertical drags pass to the list. Not enabled: the content alone.
class SwipeActionRow : public QWidget {
    Q_OBJECT
  public:
    SwipeActionRow(QWidget* content, std::function<void()> onRename, std::function<void()> onDelete,
                   bool enabled = true, double cornerRadius = 14, QWidget* parent = nullptr);
    ~SwipeActionRow() override;

    double offset() const { return _state.offset; }
    // Width of the uncovered strip on the right.
    double shown() const { return -_state.offset; }
    double rowWidth() const { return _state.rowWidth; }
    bool moving() const;
    QWidget* content() const { return _content; }
    QWidget* renameButton() const { return _rename; }
    QWidget* deleteButton() const { return _delete; }
    // Widths the two buttons take at an amount shown.
    static double renameWidthFor(double shown);
    static double fullSwipePoint(double rowWidth) { return rowWidth * SwipeRowConstants::kFullSwipeShare; }

    // The drag of one pointer; the event handlers feed these with the events' times.
    void dragBegin(const QPointF& pos, qint64 timeMs);
    void dragMove(const QPointF& pos, qint64 timeMs);
    void dragEnd(const QPointF& pos, qint64 timeMs);
    // The drag's end with its speed (negative to the left): full swipe, open or close.
    void settle(double velocity);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  Q_SIGNALS:
    void offsetChanged(double offset);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void _setOffset(double offset);
    void _layoutParts();
    void _animateTo(double target, std::function<void()> completion = {});
    void _close();
    QWidget* _btn(const QString& icon, const QString& label, const QColor& colour, std::function<void()> onTap);
    void _watch(QWidget* widget);
    bool _pointer(QEvent::Type type, const QPointF& global, qint64 timeMs, QObject* watched);

    QPointer<QWidget> _content;
    QWidget* _rename = nullptr;
    QWidget* _delete = nullptr;
    QWidget* _closer = nullptr;
    std::function<void()> _onRename;
    std::function<void()> _onDelete;
    bool _enabled;
    double _radius;
    SwipeActionRowState _state;
    QVariantAnimation* _c = nullptr; // made on first use
    std::function<void()> _completion;

    // The pointer between press and release.
    std::optional<QPointF> _pressAt;
    QPointF _last;
    bool _dragging = false;
    bool _vertical = false;
    bool _pressedOnCloser = false;
    QVector<std::pair<qint64, double>> _samples;
};

} // namespace zelvora
