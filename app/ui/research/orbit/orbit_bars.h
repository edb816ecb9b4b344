#pragma once

#include "ui/common/kept_picture.h"
#include "ui/research/orbit/orbit_state.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QTimer>

class QLabel;
class QSlider;
#include <QToolButton>

class QHBoxLayout;

namespace zelvora {

// The event playback's frame ticker of one view, made on the first start and gone with the
// state. Its elapsed time is read on the animation stopwatch.
class _OrbPlayTicker : public QObject {
    Q_OBJECT
  public:
    explicit _OrbPlayTicker(_RsOrbitViewState& s);
    // From zero elapsed time.
    void restart();
    void stop();
    bool running() const { return _timer.isActive(); }
    // One frame: the elapsed time since the start goes to the tick.
    void fire();
    // The last tick's elapsed time, microseconds; 0 before the first.
    qint64 playLast = 0;

  private:
    _RsOrbitViewState& _s;
    QTimer _timer;
    qint64 _start = 0;
};

// The view's ticker; made when asked to.
_OrbPlayTicker* _orbPlayTicker(_RsOrbitViewState& s, bool make = false);

// Stops the playback when it runs, else starts it (from 0 when it stood at the end).
void _togglePlay(_RsOrbitViewState& s);
void _stopPlay(_RsOrbitViewState& s);
// One frame of the playback, e = microseconds since its start: a whole pass takes 45 s ÷ speed.
void _orbPlayTick(_RsOrbitViewState& s, qint64 e);
// Position 0, and plays when it did not.
void _orbFromStart(_RsOrbitViewState& s);
// A position that is not a number counts as the end.
void _orbSetProgress(_RsOrbitViewState& s, double p);
// The rotation slider's value (log2) to the rotation speed, ×0.05 … ×4, ×1 near 0.
void _orbSetRotL2(_RsOrbitViewState& s, double x);
inline constexpr double kOrbRotMin = 0.05;
inline constexpr double kOrbRotMax = 4.0;

// Clears the hover and the 3D selection; 3D modes take their pitch.
void _setMode(_RsOrbitViewState& s, _OrbMode mode);
QString _orbModeName(_OrbMode mode);
// The playback's last shown event, or none.
std::shared_ptr<ResearchEvent> _orbLastShown(_RsOrbitViewState& s);

// A dark-style pill toggle.
class _DkPill : public QAbstractButton {
    Q_OBJECT
  public:
    _DkPill(bool on, bool gold, const QString& label, const QString& icon, QWidget* parent = nullptr);
    void setOn(bool on);
    bool on() const { return _on; }
    bool gold() const { return _gold; }
    QSize sizeHint() const override;
    // Text, fill and border of the present state.
    QRgb textColour() const;
    QRgb fillColour() const;
    QRgb borderColour() const;
    // How many times its rounded ground was drawn anew rather than shown again.
    int groundDrawings() const { return _ground.drawings(); }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    struct GroundLook {
        QRgb fill, border;
        bool hover;
        bool operator==(const GroundLook&) const = default;
    };
    bool _on;
    bool _gold;
    QString _label;
    QString _icon;
    // Antialiased rounded shapes this size are split by the painter across its thread pool while
    // the frame waits; kept, the ground is one copy. Two: the pill goes back and forth under the
    // pointer.
    KeptPicture<GroundLook, 2> _ground;
};
_DkPill* dkPill(bool on, bool gold, const QString& label, std::function<void()> onTap, const QString& ic = {},
                QWidget* parent = nullptr);

// The three bars; each keeps its widgets and follows the state on refresh. A change of style or
// language makes them anew.
class _OrbBar : public QFrame {
    Q_OBJECT
  public:
    _OrbBar(_RsOrbitViewState& s, QWidget* parent);
    virtual void refresh() = 0;
    // The style and language it was made for.
    QString madeFor() const { return _madeFor; }
    static QString styleKey(const _RsOrbitViewState& s);
    bool dark() const { return _dark; }
    // The inner margins that keep the content off the painted surface's shadow.
    static QMargins pad(int left, int top, int right, int bottom);
    // How many times its surface was drawn anew rather than shown again.
    int surfaceDrawings() const { return _surface.drawings(); }

  protected:
    void paintEvent(QPaintEvent*) override;
    _RsOrbitViewState& _s;
    // Light surface colour and corner radius.
    QRgb _fill = 0xFFFFFFFF;
    double _radius = 18;
    bool _dark;
    QString _madeFor;

  private:
    struct SurfaceLook {
        bool dark;
        QRgb fill;
        double radius;
        bool operator==(const SurfaceLook&) const = default;
    };
    // The surface and its shadow, drawn once per size and look: the bars are painted with every
    // frame of the orbit beneath them.
    KeptPicture<SurfaceLook> _surface;
};

class _OrbModeBar : public _OrbBar {
    Q_OBJECT
  public:
    _OrbModeBar(_RsOrbitViewState& s, QWidget* parent);
    void refresh() override;
    QAbstractButton* chip(_OrbMode m) const { return _chips.value(int(m)); }
    QAbstractButton* linksToggle() const { return _links; }
    QAbstractButton* majorToggle() const { return _major; }

  private:
    QList<QAbstractButton*> _chips;
    QAbstractButton* _links = nullptr;
    QAbstractButton* _major = nullptr;
};

class _OrbPlayBar : public _OrbBar {
    Q_OBJECT
  public:
    _OrbPlayBar(_RsOrbitViewState& s, QWidget* parent);
    void refresh() override;
    QAbstractButton* playButton() const { return _play; }
    QAbstractButton* spinButton() const { return _spin; }
    QSlider* rotSlider() const { return _rot; }
    QAbstractButton* rotLabel() const { return _rotLabel; }
    QAbstractButton* fromStartButton() const { return _fromStart; }
    QSlider* speedSlider() const { return _speed; }
    QAbstractButton* speedLabel() const { return _speedLabel; }
    QLabel* perEvent() const { return _perEv; }
    QAbstractButton* repeatButton() const { return _repeat; }
    // "Hide menus (H)": enters immersive mode.
    QAbstractButton* hideMenusButton() const { return _hide; }
    // "▶ Animate" (or "Pause" while the replay runs) and, while it is up, "Stop the animation".
    QAbstractButton* animateButton() const { return _animate; }
    QAbstractButton* animStopButton() const { return _animStop; }

  private:
    void _animButtons(QHBoxLayout* row);

    QToolButton* _play = nullptr;
    QToolButton* _spin = nullptr;
    QSlider* _rot = nullptr;
    QToolButton* _rotLabel = nullptr;
    QToolButton* _fromStart = nullptr;
    QSlider* _speed = nullptr;
    QToolButton* _speedLabel = nullptr;
    QLabel* _perEv = nullptr;
    QToolButton* _repeat = nullptr;
    QToolButton* _hide = nullptr;
    QToolButton* _animate = nullptr;
    QToolButton* _animStop = nullptr;
};

class _OrbProgressBar : public _OrbBar {
    Q_OBJECT
  public:
    _OrbProgressBar(_RsOrbitViewState& s, QWidget* parent);
    void refresh() override;
    QLabel* dateLabel() const { return _date; }
    QLabel* titleLabel() const { return _title; }
    QLabel* countLabel() const { return _count; }
    QSlider* slider() const { return _slider; }

  private:
    QLabel* _date = nullptr;
    QLabel* _title = nullptr;
    QLabel* _count = nullptr;
    QSlider* _slider = nullptr;
    QString _titleText;
};

// The top-right control: rotate or pause, zoom out, the zoom in percent, zoom in.
class _OrbZoomBox : public _OrbBar {
    Q_OBJECT
  public:
    _OrbZoomBox(_RsOrbitViewState& s, QWidget* parent);
    void refresh() override;
    QAbstractButton* spinButton() const { return _spin; }
    QAbstractButton* zoomOutButton() const { return _out; }
    QAbstractButton* zoomInButton() const { return _in; }
    QLabel* percent() const { return _pct; }

  private:
    QToolButton* _spin = nullptr;
    QToolButton* _out = nullptr;
    QToolButton* _in = nullptr;
    QLabel* _pct = nullptr;
};

_OrbModeBar* _modeBar(_RsOrbitViewState& s, QWidget* parent);
_OrbZoomBox* _zoomBox(_RsOrbitViewState& s, QWidget* parent);
_OrbPlayBar* _playBar(_RsOrbitViewState& s, QWidget* parent);
_OrbProgressBar* _progressBar(_RsOrbitViewState& s, QWidget* parent);

} // namespace zelvora
