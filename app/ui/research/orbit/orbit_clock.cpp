#include "ui/research/orbit/orbit_clock.h"

#include <QElapsedTimer>
#include <atomic>

namespace zelvora {

namespace {
std::atomic<qint64> bbClockSkew{0};
// The stopwatch's reading while held, or -1.
std::atomic<qint64> bbClockHeld{-1};

QElapsedTimer& bbWatch() {
    static QElapsedTimer watch = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return watch;
}
} // namespace

namespace {
qint64 bbWatchMicros() { return bbWatch().nsecsElapsed() / 1000; }
} // namespace

qint64 _bbClock() {
    const qint64 held = bbClockHeld.load();
    return (held >= 0 ? held : bbWatchMicros()) + bbClockSkew.load();
}

void _bbClockAdvanceForTests(qint64 micros) {
    if (micros > 0) bbClockSkew.fetch_add(micros);
}

void _bbClockHoldForTests(bool hold) {
    if (hold) {
        qint64 none = -1;
        bbClockHeld.compare_exchange_strong(none, bbWatchMicros());
    } else if (const qint64 held = bbClockHeld.exchange(-1); held >= 0) {
        // Runs on from where it was held: the time it stood still is taken back off.
        bbClockSkew.fetch_sub(bbWatchMicros() - held);
    }
}

double _orbFlyNow() { return double(_bbClock()) / 1e6; }

} // namespace zelvora
