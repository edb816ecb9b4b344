#pragma once

// Qt's QTRY_ macros report a timeout through QTest's own log, which a Google Test run never reads:
// the wait returned quietly and the test passed. These wait the same way and fail in Google Test.
#include <QTest>
#include <gtest/gtest.h>

#undef QTRY_VERIFY_WITH_TIMEOUT
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                              \
    ASSERT_TRUE(QTest::qWaitFor([&]() -> bool { return static_cast<bool>(expr); }, (timeout)))               \
        << "waited for: " #expr

#undef QTRY_COMPARE_WITH_TIMEOUT
#define QTRY_COMPARE_WITH_TIMEOUT(actual, expected, timeout)                                                 \
    do {                                                                                                     \
        (void)QTest::qWaitFor([&]() -> bool { return (actual) == (expected); }, (timeout));                  \
        ASSERT_EQ((actual), (expected)) << "waited for: " #actual " == " #expected;                          \
    } while (false)
