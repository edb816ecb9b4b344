#pragma once

namespace zelvora::host {

// The host program: window, engine, plug-ins and the event loop. Returns the exit code.
int runHost(int argc, char** argv);

} // namespace zelvora::host
