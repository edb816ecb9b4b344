#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

namespace zelvora::test {
namespace {

// The network manager's thread uses OpenSSL and is not ours to end: it may still be ending, past
// its wait(), when the process's exit handlers run. The thread's OpenSSL state is freed as it
// ends only while OpenSSL is still there. This process ends in here, with such a thread.
void exitWhileAnOpensslThreadIsStillEnding() {
    static QSemaphore letGo;
    static QSemaphore ended;
    static std::atomic<bool> opensslThere{false};
    // Registered before the thread first uses OpenSSL: any exit handler OpenSSL registers then
    // runs before this one.
    std::atexit([] {
        letGo.release();
        ended.acquire();
        std::_Exit(opensslThere.load() ? 0 : 1);
    });
    struct EndsLate {
        ~EndsLate() {
            letGo.acquire();
            opensslThere.store(OPENSSL_init_crypto(0, nullptr) == 1);
            ended.release();
        }
    };
    std::unique_ptr<QThread> worker(QThread::create([] {
        thread_local EndsLate endsLate;
        (void)&endsLate;
        ASSERT_EQ(OPENSSL_init_crypto(0, nullptr), 1);
        unsigned char bytes[16];
        ASSERT_EQ(RAND_bytes(bytes, sizeof bytes), 1);
        ERR_raise_data(ERR_LIB_USER, 1, "an error of the thread's own");
    }));
    worker->start();
    worker->wait();
    std::exit(0);
}

TEST(AppNetworkExit, OpensslOutlastsAThreadStillEndingAsTheProcessExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWhileAnOpensslThreadIsStillEnding(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace zelvora::test
