/*
 * Turns clock readings into a position from 0 to 1 along a run lasting a set number of
 * microseconds. Starting a run ties a value to a clock reading; on each animation tick, frame
 * works out the new value from that anchor and emits it. A forward run completes at 1, while a
 * repeating one wraps round.
 */
#include "ui/research/replay/replay_controller.h"

#include "ui/research/orbit/orbit_clock.h"

#include <QAbstractAnimation>
#include <algorithm>
#include <cmath>

namespace zelvora {

// Runs as long as its controller does and hands it one tick per frame of the animation timer.
class BbFrameDriver : public QAbstractAnimation {
  public:
    explicit BbFrameDriver(_BbCtrl* ctrl, std::function<qint64()> clock)
        : QAbstractAnimation(ctrl), _ctrl(ctrl), _clock(std::move(clock)) {}
    int duration() const override { return -1; }

  protected:
    void updateCurrentTime(int) override { _ctrl->frame(_clock()); }

  private:
    _BbCtrl* _ctrl;
    std::function<qint64()> _clock;
};

_BbCtrl::_BbCtrl(qint64 durationMicros, QObject* parent, std::function<qint64()> clock)
    : QObject(parent), _clock(clock ? std::move(clock) : std::function<qint64()>(_bbClock)),
      _duration(std::max<qint64>(durationMicros, 1)) {
    _driver = new BbFrameDriver(this, _clock);
}

// Stopped here because the driver, a child object, outlives this class's members and its ticks use
// them.
_BbCtrl::~_BbCtrl() { _driver->stop(); }

void _BbCtrl::setDuration(qint64 micros) {
    micros = std::max<qint64>(micros, 1);
    if (micros == _duration) return;
    if (isAnimating()) {
        // Progress is brought up to date under the old duration, then anchored afresh, so the
        // value doesn't jump: 5 s into 10 s stays at 0.5 when the duration becomes 20 s, not 0.25.
        frame(_clock());
        _anchorValue = _value, _anchorAt = _clock();
    }
    _duration = micros;
}

void _BbCtrl::_run(double from, bool rep) {
    _value = std::isfinite(from) ? std::clamp(from, 0.0, 1.0) : 0.0;
    _anchorValue = _value;
    _anchorAt = _clock();
    _repeat = rep;
    Q_EMIT valueChanged(_value);
    // A forward run from 1 completes at once, without a tick.
    if (!rep && _value >= 1) {
        _driver->stop();
        _setStatus(Status::completed);
        return;
    }
    _setStatus(Status::running);
    if (_driver->state() != QAbstractAnimation::Running) _driver->start();
}

void _BbCtrl::forward(double from) { _run(from, false); }

void _BbCtrl::repeat() { _run(_value >= 1 ? 0 : _value, true); }

void _BbCtrl::stop() {
    _driver->stop();
    if (_status == Status::running) _setStatus(Status::idle);
}

void _BbCtrl::setValue(double v) {
    stop();
    _value = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    Q_EMIT valueChanged(_value);
}

void _BbCtrl::frame(qint64 now) {
    if (!isAnimating()) return;
    // Measured from the anchor, not summed per tick, so late or dropped frames add no drift.
    const double v = _anchorValue + double(std::max<qint64>(now - _anchorAt, 0)) / double(_duration);
    if (_repeat) {
        // Keeps the fraction: 2.25 becomes 0.25.
        _value = v - std::floor(v);
        Q_EMIT valueChanged(_value);
        return;
    }
    _value = std::min(v, 1.0);
    Q_EMIT valueChanged(_value);
    if (_value >= 1) {
        _driver->stop();
        _setStatus(Status::completed);
    }
}

void _BbCtrl::_setStatus(Status s) {
    if (s == _status) return;
    _status = s;
    Q_EMIT statusChanged(s);
}

} // namespace zelvora
