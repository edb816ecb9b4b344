#pragma once

#include <QObject>
#include <functional>

namespace zelvora {

class BbFrameDriver;

// A progress value that runs linearly to 1 over a duration, advanced on the toolkit's frame clock.
// It runs forward from a given value, stops where it stands, takes a value, or repeats 0..1 for as
// long as it is not stopped.
class _BbCtrl : public QObject {
    Q_OBJECT
  public:
    enum class Status { idle, running, completed };

    // `clock` gives microseconds; the process's animation stopwatch when none is given.
    explicit _BbCtrl(qint64 durationMicros, QObject* parent = nullptr, std::function<qint64()> clock = {});
    ~_BbCtrl() override;

    double value() const { return _value; }
    qint64 duration() const { return _duration; }
    Status status() const { return _status; }
    bool isAnimating() const { return _status == Status::running; }
    bool repeating() const { return _repeat && isAnimating(); }
    // When the run started from its value, on the clock: what frame() is measured from.
    qint64 anchor() const { return _anchorAt; }

    // A change while running applies from the present value on. At least 1 µs.
    void setDuration(qint64 micros);
    void forward(double from);
    void repeat();
    void stop();
    // Stops it at the value.
    void setValue(double v);
    // Advances to the clock's time `now`; the frame driver calls it with the clock's time.
    void frame(qint64 now);

  Q_SIGNALS:
    void valueChanged(double value);
    void statusChanged(_BbCtrl::Status status);

  private:
    void _run(double from, bool repeat);
    void _setStatus(Status s);

    std::function<qint64()> _clock;
    BbFrameDriver* _driver = nullptr;
    qint64 _duration;
    double _value = 0;
    double _anchorValue = 0;
    qint64 _anchorAt = 0;
    bool _repeat = false;
    Status _status = Status::idle;
};

} // namespace zelvora
