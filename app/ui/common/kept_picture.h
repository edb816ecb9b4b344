#pragma once

#include <QPainter>
#include <QPixmap>
#include <optional>

namespace zelvora {

// A widget's drawing kept as a picture and shown again while what it was drawn from stays the same:
// rows of a scrolled grid repaint every frame, and most of them look as they did the frame before.
// `Look` is everything the drawing depends on besides the size (text, state, palette) and compares
// with ==.
template <class Look>
class KeptPicture {
  public:
    // Shows the picture of `look` at `size`, drawing it first with `paint(QPainter&)` when the
    // look, the size or the pixel ratio changed.
    template <class Paint>
    void draw(QPainter& painter, QSize size, qreal dpr, const Look& look, Paint&& paint) {
        if (_shot.isNull() || _size != size || _dpr != dpr || !_look || !(*_look == look)) {
            _shot = QPixmap((QSizeF(size) * dpr).toSize());
            _shot.setDevicePixelRatio(dpr);
            _shot.fill(Qt::transparent);
            QPainter kept(&_shot);
            paint(kept);
            _look = look;
            _size = size;
            _dpr = dpr;
            ++_drawings;
        }
        painter.drawPixmap(0, 0, _shot);
    }
    void drop() { _shot = QPixmap(); }
    // How many times the picture was drawn anew.
    int drawings() const { return _drawings; }

  private:
    QPixmap _shot;
    std::optional<Look> _look;
    QSize _size;
    qreal _dpr = 0;
    int _drawings = 0;
};

} // namespace zelvora
