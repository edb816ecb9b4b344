#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <array>
#include <optional>

namespace zelvora {

// A widget's drawing kept as a picture and shown again while what it was drawn from stays the same:
// rows of a scrolled grid repaint every frame, and most of them look as they did the frame before.
// `Look` is everything the drawing depends on besides the size (text, state, palette) and compares
// with ==. `Keep` pictures of the latest looks are kept, for a widget that goes back and forth
// between a few looks (a list's scroll bar between a cached list's length and the fresh one's).
template <class Look, int Keep = 1>
class KeptPicture {
    static_assert(Keep >= 1);

  public:
    // Shows the picture of `look` at `size`, drawing it first with `paint(QPainter&)` when no kept
    // picture is of that look, size and pixel ratio: onto `ground`, the opaque colour beneath the
    // widget where text drawn onto a see-through picture would not blend as it does on screen.
    template <class Paint>
    void draw(QPainter& painter, QSize size, qreal dpr, const Look& look, Paint&& paint,
              const QColor& ground = Qt::transparent) {
        int at = 0;
        while (at < _count && !_kept[at].of(size, dpr, look)) ++at;
        if (at == _count) {
            // The latest first: the oldest, or an empty place, comes to the front for the new one.
            if (_count < Keep) ++_count;
            at = _count - 1;
            Kept& fresh = _kept[at];
            const QSize pixels = (QSizeF(size) * dpr).toSize();
            if (ground.alpha() == 255) {
                // An opaque picture from the start: text is drawn on it as on the screen.
                fresh.shot = QPixmap(pixels);
                fresh.shot.setDevicePixelRatio(dpr);
                fresh.shot.fill(ground);
                QPainter kept(&fresh.shot);
                paint(kept);
            } else {
                QImage shot(pixels, QImage::Format_ARGB32_Premultiplied);
                shot.setDevicePixelRatio(dpr);
                shot.fill(ground);
                {
                    QPainter kept(&shot);
                    paint(kept);
                }
                // A drawing that covers every pixel (a style's scroll bar) is kept without an
                // alpha channel: shown, it is copied line by line instead of blended.
                fresh.shot = QPixmap::fromImage(std::move(shot));
            }
            fresh.look = look;
            fresh.size = size;
            fresh.dpr = dpr;
            ++_drawings;
        }
        std::rotate(_kept.begin(), _kept.begin() + at, _kept.begin() + at + 1);
        painter.drawPixmap(0, 0, _kept.front().shot);
    }
    // Whether a picture of `look` at `size` and `dpr` is kept.
    bool holds(QSize size, qreal dpr, const Look& look) const {
        return std::any_of(_kept.begin(), _kept.begin() + _count, [&](const Kept& k) { return k.of(size, dpr, look); });
    }
    void drop() {
        for (Kept& k : _kept) k = Kept{};
        _count = 0;
    }
    // How many times a picture was drawn anew.
    int drawings() const { return _drawings; }
    // Whether the picture shown last is kept without an alpha channel, so that it is copied.
    bool showsOpaque() const { return _count > 0 && !_kept.front().shot.hasAlphaChannel(); }

  private:
    struct Kept {
        QPixmap shot;
        std::optional<Look> look;
        QSize size;
        qreal dpr = 0;
        bool of(QSize s, qreal d, const Look& l) const { return !shot.isNull() && size == s && dpr == d && look && *look == l; }
    };
    std::array<Kept, Keep> _kept;
    int _count = 0;
    int _drawings = 0;
};

} // namespace zelvora
