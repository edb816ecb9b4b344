#pragma once

#include <QColor>
#include <QObject>
#include <QRectF>
#include <optional>

class QPainter;
class QToolButton;
class QWidget;

namespace zelvora {

// The library look: 0 white boxes with coloured icons, 1 monotone, 2 flat and monotone.
class LibDesignNotifier : public QObject {
    Q_OBJECT
  public:
    int value() const { return _value; }
    // Notifies only when the value changes.
    void setValue(int value);

  Q_SIGNALS:
    void changed(int value);

  private:
    int _value = 0;
};

LibDesignNotifier& libDesign();

// First call in the process reads "lib_design_v1" (missing counts as 0); later calls do nothing.
void loadLibDesign();
// For tests: unloaded and 0 again, as at start-up.
void resetLibDesignForTests();
// Shows the value at once, then stores it; a failed write leaves the value on screen.
void setLibDesign(int value);

// The palette button of the library toolbar with its menu of the three looks.
QToolButton* libDesignButton(QWidget* parent = nullptr);
// Draws the content in grey while the look is not 0, following every change.
QWidget* libMono(QWidget* content);

// How one library row is drawn.
struct LibRowDecoration {
    QColor fill;          // transparent for a flat row
    QColor line;          // border, or the bottom line of a flat row
    double lineWidth = 0; // logical pixels
    double radius = 0;    // corner radius
    bool bottomLineOnly = false;
};

LibRowDecoration libRowDeco(std::optional<QColor> hoverBg = std::nullopt,
                            std::optional<QColor> hoverLine = std::nullopt);
LibRowDecoration libRowDeco(int design, std::optional<QColor> hoverBg, std::optional<QColor> hoverLine);
void paintLibRowDeco(QPainter& painter, const QRectF& rect, const LibRowDecoration& deco);

} // namespace zelvora
