/*
 * Runs a step, either a plain call or a coroutine, and turns its exception into a log entry.
 */
#include "util/run_logged.h"

#include "util/debug_log.h"

#include <exception>

namespace zelvora {

bool runLogged(const QString& step, const std::function<void()>& f) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        logStepFailure(step, e);
        return false;
    } catch (...) {
        logStepFailure(step, QStringLiteral("unknown error"));
        return false;
    }
}

// Both parameters are taken by value: the coroutine frame must own them after the caller has
// returned.
QCoro::Task<> runLogged(QString step, QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        logStepFailure(step, e);
    }
}

} // namespace zelvora
