#pragma once

namespace zelvora::host {

// A desktop that logs out or shuts down, and a terminal's Ctrl+C or hang-up, end the program with
// a signal. Unhandled, it dies where it stands: what waits for the quit (the preferences folded,
// pending saves written, the private temporary folder removed) never runs. Once this is called,
// SIGTERM, SIGINT and SIGHUP end the event loop as closing the window does; a second one while the
// program is ending ends it at once.
void quitOnTerminationSignals();

} // namespace zelvora::host
