#pragma once

#include <QByteArray>

namespace zelvora::host {

// The host's own start-up steps on the wall clock (main, the application object, the window made,
// its first exposure, the application library in hand), so that a launch's timeline can be laid
// beside a bare Qt window's step by step. Only kept, and written, when ZELVORA_LAUNCH_MARKS is set
// in the environment.
namespace launchMarks {

// `step` is a literal: only the pointer is kept. Marks past the table's end are dropped.
void mark(const char* step);
// Marks `step` at the first expose event that finds a window of the application exposed.
void markFirstExposure(const char* step);
// "launch marks: main 1798765432101.3, application …" (milliseconds since the epoch); empty
// before the first mark.
QByteArray line();
// Writes the line to standard error once, when the environment asks for it.
void printOnce();

} // namespace launchMarks

} // namespace zelvora::host
