#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTest>
#include <memory>
#include <optional>
#include <QCoreApplication>
#include <QEvent>

namespace zelvora::test {

// Runs the event loop until `task` completes or `ms` pass; the result when it completed. The task
// is owned by a coroutine of its own, so one that completes after the wait writes nowhere stale.
template <typename T> std::optional<T> settle(QCoro::Task<T>&& task, int ms = 3000) {
    auto out = std::make_shared<std::optional<T>>();
    auto run = [](QCoro::Task<T> awaited, std::shared_ptr<std::optional<T>> into) -> QCoro::Task<> {
        *into = co_await awaited;
    };
    auto runner = run(std::move(task), out);
    (void)QTest::qWaitFor([&] { return out->has_value(); }, ms);
    return *out;
}

// Lets deferred deletes and queued resumptions run.
inline void drainEvents() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace zelvora::test
