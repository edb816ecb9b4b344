#pragma once

#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <optional>

class QAbstractAnimation;
class QStyleOptionProgressBar;

namespace zelvora {

// The message list's background-refresh bar: the style's busy bar, painted in narrow strips and
// kept. Drawn whole, its stripes reach the raster engine as one fill of more spans than it paints
// on the calling thread; it hands them to the global thread pool and the UI thread waits for its
// workers, long on a busy machine. The strips are drawn once per look and step of the stripes: the
// bar shows at every refresh that lasts, always at the first step, and lies over the list, which
// paints it again each time the rows under it change.
class MailRefreshBar : public QProgressBar {
  public:
    // Narrow enough that a strip's stripes stay one fill the engine paints itself.
    static constexpr int kStripWidth = 48;
    explicit MailRefreshBar(QWidget* parent = nullptr);
    // How many times the style's bar was drawn into a kept picture.
    int drawings() const { return _drawings; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // Everything the style's drawing reads but the step of its stripes.
    struct Look {
        QSize size;
        qreal ratio = 1;
        qint64 palette = 0;
        const QStyle* style = nullptr;
        int state = 0;
        int minimum = 0, maximum = 0, progress = 0, direction = 0;
        bool inverted = false;
        bool operator==(const Look&) const = default;
    };
    struct Kept {
        Look look;
        QPixmap picture;
    };
    // The stripes' animation the style runs on this bar, if any.
    QAbstractAnimation* _animation() const;
    QPixmap _drawn(const QStyleOptionProgressBar& option, const Look& look);

    // The picture of the stripes' first step, shown by each refresh that starts them.
    std::optional<Kept> _first;
    // The picture of a later step: of `_stepOf` after `_stepsSeen` steps.
    std::optional<Kept> _later;
    QPointer<QAbstractAnimation> _stepOf;
    quint64 _stepsSeen = 0;
    // Steps the style's animation took, and the animation that started on the first step.
    quint64 _steps = 0;
    QPointer<QAbstractAnimation> _started;
    quint64 _startedAt = 0;
    int _drawings = 0;
};

} // namespace zelvora
