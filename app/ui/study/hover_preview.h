#pragma once

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace zelvora {

// Shows a larger preview of what it wraps once the pointer has rested on it, in the window's top
// layer beside the wrapped control; the preview lets every pointer event through.
class HoverPreview : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDelayMs = 220;
    using Build = std::function<QWidget*()>;

    HoverPreview(QWidget* child, Build preview, double previewWidth, double previewMaxHeight = 640, QWidget* parent = nullptr);
    ~HoverPreview() override;

    // Where a preview goes for a child at `child` in a layer of `layer` size: x, y, the width,
    // and the greatest height.
    struct Placement {
        bool left = false;
        QRect box;
    };
    static Placement place(const QRect& child, const QSize& layer, double previewWidth, double previewMaxHeight);

    QWidget* child() const { return _child; }
    QWidget* entry() const { return _entry; }
    bool waiting() const { return _timer.isActive(); }

    void _show();
    void _hide();

  Q_SIGNALS:
    void shown();

  protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;

  private:
    QWidget* _child;
    Build _preview;
    double _previewWidth;
    double _previewMaxHeight;
    QTimer _timer;
    QPointer<QWidget> _entry;
};

} // namespace zelvora
