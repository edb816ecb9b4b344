#pragma once

#include <QObject>
#include <QPixmap>
#include <QStyleOptionSlider>

class QScrollBar;

namespace zelvora {

// Keeps the look of a scroll bar as a picture while nothing about it changes, and draws it anew
// when something does: the style paints a tall bar in a millisecond or more under a software
// renderer, and a frame of the grid repaints bars that did not move. The picture goes on screen in
// bands of a few dozen lines. While the pointer is over the bar or a button is held, the bar
// paints itself as always (hover and press looks).
class SrBarCache : public QObject {
  public:
    // Owned by the bar.
    static SrBarCache* attach(QScrollBar* bar);
    // Times the bar was drawn anew since it was attached; for tests.
    int renders() const { return _renders; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit SrBarCache(QScrollBar* bar);
    QByteArray _key() const;
    QStyleOptionSlider _option() const;
    void _render();

    QScrollBar* _bar;
    QPixmap _look;
    QByteArray _lookKey;
    int _renders = 0;
};

} // namespace zelvora
