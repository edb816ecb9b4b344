#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QSemaphore>
#include <QThreadPool>
#include <utility>

namespace zelvora::test {

// Holds every thread of a pool (the global one unless named) until released, so work handed to
// a worker cannot finish before the test looks.
class HeldPool {
  public:
    explicit HeldPool(QThreadPool* pool = QThreadPool::globalInstance()) : _count(pool->maxThreadCount()) {
        for (int i = 0; i < _count; ++i)
            pool->start([this] {
                _started.release();
                _gate.acquire();
                _left.release();
            });
        // Work already on a worker may need this thread to finish (a blocking queued call): keep
        // delivering calls. Nothing else runs meanwhile: a paint would scale its pictures on the
        // pool being held, and wait for it for ever.
        while (!_started.tryAcquire(_count, 10)) QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    ~HeldPool() { release(); }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;
    // Returns once every held thread is out of the gate: the semaphores must outlive their
    // waiters, or a thread woken late waits on freed memory and the pool never drains at exit.
    void release() {
        if (_count == 0) return;
        const int held = std::exchange(_count, 0);
        _gate.release(held);
        _left.acquire(held);
    }

  private:
    int _count;
    QSemaphore _started;
    QSemaphore _gate;
    QSemaphore _left;
};

} // namespace zelvora::test
