#pragma once

#include <QString>

namespace zelvora::test {

// Whether a thread of this process runs a network manager's requests (Qt names it so, cut to the
// fifteen characters the kernel keeps).
bool networkThreadAlive();

// For std::atexit in a helper process: runs once main has returned and the application object is
// gone, before the statics Qt's sockets need go down. A network thread still alive then can start
// a connection through them; one whose manager was deleted may take a moment to leave. Prints
// "network threads ended", or ends the process with code 3.
void checkNetworkThreadsEndAtExit();

// Starts this test program again with `variable` set to "1" and only `childTest` run, and expects
// it to end normally with its network threads gone.
void expectHelperEndsItsNetworkThreads(const char* variable, const QString& childTest);

} // namespace zelvora::test
