#pragma once

#include <QString>

namespace zelvora::test {

// Runs one disabled test of this program inside a private session bus with an unlocked
// gnome-keyring. `skipReason` is set (and nothing runs) when the tools are missing.
struct PrivateKeyringRun {
    QString skipReason;
    bool finished = false;
    int exitCode = -1;
    QString output;
    bool innerPassed = false;
};

PrivateKeyringRun runInPrivateKeyring(const char* innerFilter);

} // namespace zelvora::test
