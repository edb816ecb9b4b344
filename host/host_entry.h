#pragma once

#include <functional>

namespace zelvora::host {

struct EngineProject;

// The host program: application object, window, engine, plug-ins and the event loop. Returns the
// exit code: 0 after the loop, 1 when the window, the application or its view cannot be made.
int runHost(int argc, char** argv);

// Runs `job` once, on the event loop, when the application says its first content is out (at once
// when it already has): for what the first screen does not need.
void whenFirstContentIsOut(std::function<void()> job);

// The window and the event loop for an already created application object.
int runHostWindow(const EngineProject& project);

} // namespace zelvora::host
