#pragma once

#include "ui/common/kept_picture.h"

#include <QScrollBar>

namespace zelvora {

// A scroll bar that keeps the style's drawing of it and shows it again until something the style
// draws from changes (size, range, position, state, palette); under the pointer or pressed it is
// drawn as a plain bar is. A view that shows many
// bars at once and repaints them every frame of a scroll draws each only when it changes.
class KeptScrollBar : public QScrollBar {
  public:
    explicit KeptScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);
    // How many times the style drew this bar.
    int drawings() const { return _kept.drawings(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    struct Look {
        int minimum = 0, maximum = 0, position = 0, page = 0, state = 0, orientation = 0;
        qint64 palette = 0;
        bool operator==(const Look&) const = default;
    };
    KeptPicture<Look> _kept;
    bool _pressed = false;
};

} // namespace zelvora
