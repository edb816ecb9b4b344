#pragma once

#include <QString>

namespace zelvora {

// The start-up steps' times, kept in memory as they pass (a mark costs a clock read) and written
// to the log as one "[START]" line: each step with the milliseconds since the first mark.
namespace startupTrace {

// `step` is a literal: only the pointer is kept. Marks after the line was written are dropped.
void mark(const char* step);
// "steps since <epoch ms>: a +0.0, b +1.2, …"; empty before the first mark.
QString line();
// Writes the line once per process.
void logOnce();

} // namespace startupTrace

} // namespace zelvora
