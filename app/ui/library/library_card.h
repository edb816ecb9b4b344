#pragma once

#include "ui/common/lib_design.h"
#include "ui/theme/palette.h"

#include <QPixmap>
#include <QWidget>
#include <optional>

class QPainter;
class QTimer;

namespace zelvora {

// One row or tile of the library browser: draws its frame and turns presses into taps and long
// presses. A Ctrl-, Shift- or Meta-click counts as a long press, the desktop's way to select.
// The browser fills its layout.
class LibraryCard : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kLongPressMs = 500;
    static inline const QColor kBorder = palette::kLibraryBorder;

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

    // Content the card draws itself instead of child widgets, for long lists: a leading picture,
    // a one-line title, a trailing text and a chevron. Child widgets may still sit at the right,
    // inside `trailingReserve`.
    struct Painted {
        QPixmap leading;
        bool leadingTappable = false;
        QString title;
        QColor titleColour;
        bool bold = true;
        int titlePx = 15;
        QString trailing;
        bool chevron = true;
        int childReserve = 0; // width kept free for child widgets left of the trailing text
        // As a tile: the leading picture centred in an upper box with the trailing text under
        // it, `corner` at the upper right (tappable as the leading picture is), the title below.
        bool tile = false;
        QPixmap corner;
        int titleLines = 2;
    };
    void setPainted(Painted painted);
    const Painted& painted() const { return _painted; }
    QRect leadingRect() const;

    // A card's drawing without the card, for views that paint their rows: the frame, then the
    // content, both from the top left corner of `size`.
    static void paintFrame(QPainter& painter, QSize size, Frame frame, bool hovered, bool outlineOnly);
    static void paintContent(QPainter& painter, QSize size, const QFont& font, const Painted& painted);
    static QRect leadingRectIn(QSize size, const Painted& painted);

  Q_SIGNALS:
    void tapped();
    void longPressed();
    // A tap on the painted leading picture, when it is tappable.
    void leadingTapped();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:

    Frame _frame;
    bool _paintedOn = false;
    Painted _painted;
    bool _hovered = false;
    bool _outlineOnly = false;
    bool _pressed = false;
    bool _longFired = false;
    QPoint _pressAt;
    QTimer* _timer = nullptr;
};

} // namespace zelvora
