#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <type_traits>
#include <utility>

namespace zelvora {

// Hands a future's result to `onResult` on `context`'s thread, through a posted event, once the
// future has finished; nothing arrives once `context` is gone, as the watcher is its child. A
// future that ends in an exception calls `onFailed` instead; a cancelled one calls neither.
//
// This stands in for QFuture::then(context, …). On Qt 6.4 a future that finishes on its worker
// while then() attaches can have the continuation run twice, the second time over a spent
// promise, which brings the UI thread down. A watcher only listens to the future's call-outs.
// Call it on `context`'s thread.
template <class T, class OnResult, class OnFailed>
void whenFinished(const QFuture<T>& future, QObject* context, OnResult&& onResult, OnFailed&& onFailed) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, onResult = std::forward<OnResult>(onResult),
                      onFailed = std::forward<OnFailed>(onFailed)]() mutable {
                         watcher->deleteLater();
                         QFuture<T> done = watcher->future();
                         try {
                             done.waitForFinished(); // rethrows what the work threw
                         } catch (...) {
                             onFailed();
                             return;
                         }
                         if (done.isCanceled()) return;
                         if constexpr (std::is_void_v<T>) {
                             onResult();
                         } else {
                             if (done.resultCount() < 1) return;
                             onResult(done.result());
                         }
                     });
    watcher->setFuture(future);
}

template <class T, class OnResult>
void whenFinished(const QFuture<T>& future, QObject* context, OnResult&& onResult) {
    whenFinished(future, context, std::forward<OnResult>(onResult), [] {});
}

} // namespace zelvora
