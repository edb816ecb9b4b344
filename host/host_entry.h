#pragma once

namespace zelvora::host {

struct EngineProject;

// The host program: application object, window, engine, plug-ins and the event loop. Returns the
// exit code: 0 after the loop, 1 when the window, the application or its view cannot be made.
int runHost(int argc, char** argv);

// The window and the event loop for an already created application object.
int runHostWindow(const EngineProject& project);

} // namespace zelvora::host
