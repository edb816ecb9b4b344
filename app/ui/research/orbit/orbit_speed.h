#pragma once

#include "ui/research/orbit/orbit_speed_math.h"

#include <QColor>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

namespace zelvora {

// Wheel signals over the child become factor calls; the child takes the wheel for itself.
void _spdWheel(QWidget* child, std::function<void(double)> onFactor);
// A round dark button with one glyph.
QToolButton* _bbRoundBtn(const QString& glyph, std::function<void()> onTap, const QString& tip, int iconPx,
                         int d = 26, QWidget* parent = nullptr);

// A small step button that steps once when pressed, then again after 490 ms and every 90 ms while
// it is held.
class _SpdStepBtn : public QWidget {
    Q_OBJECT
  public:
    // `k` scales the whole button (a scaled floating panel holds it).
    _SpdStepBtn(const QString& glyph, QColor tint, const QString& tip, std::function<void()> onStep,
                QWidget* parent = nullptr, double k = 1.0);
    bool pressed() const { return _pressed; }
    QTimer* holdTimer() { return &_hold; }
    QTimer* repeatTimer() { return &_repeat; }
    QSize sizeHint() const override { return size(); }

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    void _release();
    QString _glyph;
    QColor _tint;
    std::function<void()> _onStep;
    QTimer _hold;
    QTimer _repeat;
    bool _pressed = false;
    double _k = 1.0;
};

// "×N" in a box of the given width; a tap calls onTap.
QToolButton* _spdTapLabel(QColor c, std::function<void()> onTap, double value, double fontPx, int width,
                          int weight = 800, QWidget* parent = nullptr);
// [slower] [×N] [faster] on the view's speed.
QWidget* _spdFine(_RsOrbitViewState& s, QColor c, int weight = 800, QWidget* parent = nullptr, double k = 1.0);
// The seconds-per-event line, or an empty box when there is none.
QWidget* _spdPerEv(const _RsOrbitViewState& s, QColor c, double fontPx, QWidget* parent = nullptr);

} // namespace zelvora
