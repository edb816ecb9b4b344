#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

namespace zelvora {

// Runs one step that must not stop the ones after it: an error is logged under the step's name
// (logStepFailure) and reported as false.
bool runLogged(const QString& step, const std::function<void()>& f);

// A task nobody waits for: it starts at once, and its failure is logged under the step's name,
// never thrown into the event loop.
QCoro::Task<> runLogged(QString step, QCoro::Task<> task);

} // namespace zelvora
