#pragma once

#include "ui/common/lib_design.h"

#include <QWidget>
#include <optional>

class QTimer;

namespace zelvora {

// One row or tile of the library browser: draws its frame and turns presses into taps and long
// presses. A Ctrl-, Shift- or Meta-click counts as a long press, the desktop's way to select.
// The browser fills its layout.
class LibraryCard : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kLongPressMs = 500;
    static inline const QColor kBorder = QColor::fromRgba(0xFFE7EBED);

    enum class Frame {
        box,     // white box with a thin border
        design,  // as the library design draws a folder row
        none,
    };

    explicit LibraryCard(Frame frame, QWidget* parent = nullptr);

    void setFrame(Frame frame);
    // Tinted with the accent and outlined while desktop files hover over it.
    void setHovered(bool hovered);
    bool hovered() const { return _hovered; }
    // Only the outline, for tiles whose inner box draws the frame.
    void setOutlineOnly(bool on) { _outlineOnly = on; }

  Q_SIGNALS:
    void tapped();
    void longPressed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    Frame _frame;
    bool _hovered = false;
    bool _outlineOnly = false;
    bool _pressed = false;
    bool _longFired = false;
    QPoint _pressAt;
    QTimer* _timer = nullptr;
};

} // namespace zelvora
