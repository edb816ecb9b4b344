#pragma once

#include <QtGlobal>

namespace zelvora {

// The process-wide animation stopwatch: started at its first read, never stopped or reset. Fly,
// ticker and replay times are measured on it, in microseconds.
qint64 _bbClock();
// Tests move the clock forward instead of waiting for it; it never goes back.
void _bbClockAdvanceForTests(qint64 micros);
// Tests hold the clock where it stands, so that a fade reads mid-way however slowly the machine
// runs; moved forward it stays held at the new time. Released, it runs on from there.
void _bbClockHoldForTests(bool hold);

// The stopwatch in seconds.
double _orbFlyNow();

} // namespace zelvora
