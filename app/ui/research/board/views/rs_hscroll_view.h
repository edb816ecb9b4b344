#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>

namespace zelvora {

class RsHScrollView;

// A horizontal scroll position that outlives the views showing it; the page state owns one per
// view. It moves the view it is attached to and tells pinned strips where to stand.
class RsHScrollCtl : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    int offset() const { return _offset; }
    // Attached to exactly one view: only then does the offset mean a place on screen.
    bool single() const { return _views.size() == 1; }
    int pinX() const { return single() ? _offset : 0; }
    RsHScrollView* view() const { return single() ? _views.front().data() : nullptr; }
    int maxExtent() const;
    // Moves the view at once, clamped to its range.
    void jumpTo(int x);

  Q_SIGNALS:
    void moved(int offset);

  private:
    friend class RsHScrollView;
    void _attach(RsHScrollView* v);
    void _detach(RsHScrollView* v);
    void _set(int x);
    QList<QPointer<RsHScrollView>> _views;
    int _offset = 0;
};

// Shows `child` in a horizontal scroller driven by `ctl`, with a scrollbar always shown under it.
// The child fills the height; the controller stays the caller's.
class RsHScrollView : public QScrollArea {
    Q_OBJECT
  public:
    RsHScrollView(RsHScrollCtl* ctl, QWidget* child, QMargins insets = {}, QWidget* parent = nullptr);
    ~RsHScrollView() override;
    RsHScrollCtl* ctl() const { return _ctl; }
    QWidget* content() const { return _content; }

  private:
    QPointer<RsHScrollCtl> _ctl;
    QWidget* _content = nullptr;
};

// `build` made twice: the content as it is and, over it, a second copy clipped to its left
// `pinWidth` pixels that follows the controller, so the left part stays at the viewport's left edge
// while the rest scrolls under it. The copy is a live widget: taps and drags on it act on the copy.
// With `pinWidth` <= 0 the content alone.
class RsPinned : public QWidget {
    Q_OBJECT
  public:
    using Build = std::function<QWidget*(QWidget* parent)>;
    RsPinned(RsHScrollCtl* ctl, const Build& build, int fullWidth, int pinWidth, bool edge, QWidget* parent = nullptr);
    QWidget* content() const { return _content; }
    QWidget* strip() const { return _strip; }
    QWidget* stripContent() const { return _stripContent; }
    int pinWidth() const { return _pinWidth; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _place();
    QPointer<RsHScrollCtl> _ctl;
    QWidget* _content = nullptr;
    QWidget* _strip = nullptr;
    QWidget* _stripContent = nullptr;
    int _fullWidth;
    int _pinWidth;
};

QWidget* rsPinL(RsHScrollCtl* ctl, const RsPinned::Build& build, int fullWidth, int pinWidth, bool edge = false,
                QWidget* parent = nullptr);

} // namespace zelvora
