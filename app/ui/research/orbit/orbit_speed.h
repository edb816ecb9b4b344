#pragma once

#include <QColor>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

class QWheelEvent;

namespace zelvora {

class _RsOrbitViewState;

// The shared playback speed: a multiplier within these bounds; the slider works on its log2.
inline constexpr double kSpdMin = 0.001;
inline constexpr double kSpdMax = 12.0;
extern const double _kSpdL2Min;
extern const double _kSpdL2Max;

// log2 of v held within [min, max]; a value that is not a number counts as ×1.
double _spdL2(double v, double min, double max);
// 2^x, exactly 1 near the slider's ×1 position; not a number gives 1.
double _spdOfL2(double x);
// a·f held within the bounds; within 1 % of ×1 it is exactly ×1.
double _spdMul(double a, double f);
// "×12", "×1.6", "×0.80", "×0.05", "×0.001".
QString _spdLabel(double x);
// The speed factor of one wheel signal: 1.1 per 100 px upward, at most 1.21 either way.
double _spdWheelF(const QWheelEvent& e);
// Wheel signals over the child become factor calls; the child takes the wheel for itself.
void _spdWheel(QWidget* child, std::function<void(double)> onFactor);
// "≈0.50 s per event", "사건당 약 3.1분".
QString _spdPerEvText(double seconds);

// The playback's seconds per event at the present speed; none for fewer than two events.
std::optional<double> _bbSecPerEv(const _RsOrbitViewState& s);
// Sets the speed, held within the bounds; a value that is not a number changes nothing. Rebuilds
// only when the speed changed.
void _bbSpdSet(_RsOrbitViewState& s, double x);
void _bbSpdMul(_RsOrbitViewState& s, double f);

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
