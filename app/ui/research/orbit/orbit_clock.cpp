#include "ui/research/orbit/orbit_clock.h"

#include <QElapsedTimer>
#include <atomic>

namespace zelvora {

namespace {
std::atomic<qint64> bbClockSkew{0};

QElapsedTimer& bbWatch() {
    static QElapsedTimer watch = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return watch;
}
} // namespace

qint64 _bbClock() { return bbWatch().nsecsElapsed() / 1000 + bbClockSkew.load(); }

void _bbClockAdvanceForTests(qint64 micros) {
    if (micros > 0) bbClockSkew.fetch_add(micros);
}

double _orbFlyNow() { return double(_bbClock()) / 1e6; }

} // namespace zelvora
