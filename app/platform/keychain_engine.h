#pragma once

#include <QString>

// The platform's credential store is reached through qtkeychain in a library of its own beside
// the application, loaded at the first credential read or written, so that a start does not load
// qtkeychain and the libraries it brings.

namespace zelvora {

enum class KeychainOperation : int { read = 0, write = 1, remove = 2 };

// How one job of the store ended. `finished` is false when it gave no answer within the wait.
struct KeychainOutcome {
    enum class Result : int { ok = 0, notFound = 1, failed = 2 };
    bool finished = false;
    Result result = Result::failed;
    int error = 0;       // qtkeychain's error number, for the log
    QString errorString; // and its reason
    QString text;        // what a read found
};

// Raised whenever the types above change, so that an engine library left from another build is
// refused instead of misread.
inline constexpr int kKeychainEngineAbi = 1;

} // namespace zelvora

// The engine library's entries, found by name.
extern "C" {
using ZelvoraKeychainAbiFn = int (*)();
// Runs one job under `service` for `key` (`secret` for a write) to its end or for at most
// `timeoutMs`, turning the calling thread's event loop meanwhile.
using ZelvoraKeychainRunFn = zelvora::KeychainOutcome (*)(zelvora::KeychainOperation operation,
                                                          const QString& service, const QString& key,
                                                          const QString& secret, int timeoutMs);
using ZelvoraKeychainEngineFn = ZelvoraKeychainRunFn (*)();
}
