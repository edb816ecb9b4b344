#pragma once

// Whether work run on a QThread leaves OpenSSL's state of that thread (its random generators, its
// error queue) for the process's end to lose. QThread::wait() returns before the thread's C++ and
// pthread exit hooks run, and OpenSSL frees a thread's state from one of those; a pool joined as
// the process ends can thus still hold it when OpenSSL's exit cleanup runs, which drops the hook.
// The check makes that order happen every time: the thread is held in a C++ exit hook after wait()
// returned, OpenSSL is cleaned up, the thread is let go and followed past OpenSSL's hooks, and the
// leak checker of the sanitizer build is asked what is lost. It runs in a process of its own, as
// OpenSSL cannot be used again after its cleanup.

#include "util/crypto/crypto.h"

#include <QSemaphore>
#include <QThread>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/crypto.h>
#include <pthread.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace zelvora::test {

#if defined(__SANITIZE_ADDRESS__)
inline int leaksOfWorkerEndingAfterOpensslCleanup(const std::function<void()>& work) {
    static QSemaphore letGo, pastOpensslHooks;
    struct HeldInExit {
        ~HeldInExit() { letGo.acquire(); }
    };
    // OpenSSL makes its thread keys when first used; a key made after them has its hook run last.
    (void)crypto::sha256("start OpenSSL");
    pthread_key_t last;
    if (pthread_key_create(&last, [](void*) { pastOpensslHooks.release(); }) != 0) return -1;
    std::unique_ptr<QThread> worker(QThread::create([&work, last] {
        thread_local HeldInExit held;
        (void)&held;
        work();
        pthread_setspecific(last, &held);
    }));
    worker->start();
    worker->wait();
    OPENSSL_cleanup();
    letGo.release();
    pastOpensslHooks.acquire();
    return __lsan_do_recoverable_leak_check();
}
#endif

inline void expectWorkerFreesOpensslStateWithinWait(const std::function<void()>& work) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(leaksOfWorkerEndingAfterOpensslCleanup(work) == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
#else
    (void)work;
    GTEST_SKIP() << "needs the leak checker of the sanitizer build";
#endif
}

} // namespace zelvora::test
