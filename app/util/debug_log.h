#pragma once

#include <QString>
#include <exception>

namespace zelvora {

// One debug line on standard output: "[TAG] text". Never pass secrets.
void debugLog(const QString& line);
void debugLog(const char* tag, const QString& text);

// "<step> failed: <error>\n<trace>" for start-up steps and stores that go on after an error.
void logStepFailure(const QString& step, const std::exception& e);
void logStepFailure(const QString& step, const QString& error);

} // namespace zelvora
