/*
 * Counts milliseconds from a starting point with an elapsed timer scaled by a speed, or only by
 * hand when stopped, and turns spans of that time into timer lengths.
 */
#include "services/sync/relay/sync_cloud_clock.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace zelvora {

SyncCloudClock::SyncCloudClock(double speed, qint64 shiftMs)
    : _speed(speed > 0 ? speed : 1.0), _origin(QDateTime::currentMSecsSinceEpoch() + shiftMs) {
    _elapsed.start();
}

std::shared_ptr<SyncCloudClock> SyncCloudClock::stopped(qint64 startMs) {
    auto clock = std::make_shared<SyncCloudClock>();
    clock->_stopped = true;
    clock->_origin = startMs;
    return clock;
}

qint64 SyncCloudClock::now() const {
    if (_stopped) return _origin + _moved;
    return _origin + _moved + qint64(double(_elapsed.elapsed()) * _speed);
}

std::chrono::milliseconds SyncCloudClock::real(qint64 clockMs) const {
    if (_stopped) return std::chrono::milliseconds(std::max<qint64>(1, clockMs));
    // Rounded up so that the timer does not undercut the span: 1000 ms at speed 60 is 16.67, so
    // 17.
    return std::chrono::milliseconds(std::max<qint64>(1, qint64(std::ceil(double(clockMs) / _speed))));
}

} // namespace zelvora
