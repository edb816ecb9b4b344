#pragma once

#include <QElapsedTimer>
#include <QtGlobal>
#include <chrono>
#include <memory>

namespace zelvora {

// Time as the relay client counts it: milliseconds since 1970. Tests run it faster (and shift
// it), so that minutes of polling and waiting pass in moments; every time limit of the client
// is counted on it.
class SyncCloudClock {
  public:
    explicit SyncCloudClock(double speed = 1.0, qint64 shiftMs = 0);
    // A clock that stands still at `startMs` until it is moved.
    static std::shared_ptr<SyncCloudClock> stopped(qint64 startMs);
    void advance(qint64 ms) { _moved += ms; }
    qint64 now() const;
    // A span of clock time as real time for a timer, at least 1 ms.
    std::chrono::milliseconds real(qint64 clockMs) const;
    double speed() const { return _speed; }

  private:
    double _speed;
    qint64 _origin;
    bool _stopped = false;
    qint64 _moved = 0;
    QElapsedTimer _elapsed;
};

} // namespace zelvora
