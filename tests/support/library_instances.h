/*
 * Under GCC, keeps one list of template instances and applies a macro handed in by the caller to
 * each entry. Including the header turns the list into extern template declarations, so a test
 * unit refers to these instances instead of instantiating them itself; library_instances.cpp runs
 * the same list again to define them. Both passes must see the same list, and a program using a
 * listed instance must link that source file, or the symbol stays undefined.
 */
#pragma once

// What util/library_instances.h does for the program, for the templates only test code uses:
// GoogleTest's comparison helpers and the awaits most tests use are compiled once, into the test
// support (library_instances.cpp), instead of without optimisation in every unit of test code.
//
// A type that a test prints in its own way (QString, see qstring_print.h) is left out of the
// comparison helpers, so that each unit keeps printing it as it says.

#if defined(__GNUC__) && !defined(__clang__)

#include <QList>
#include <QString>
#include <gtest/gtest.h>
#include <optional>

#include "support/await_task.h"

// A and B are the exact deduced types, in order. EXPECT_EQ(list.size(), 3) on a Qt list compares
// long long with int on a 64-bit build and finds its entry; with the operands swapped it would
// need an int, long long entry and is otherwise instantiated in the unit as usual.
#define ZELVORA_TEST_COMPARISONS(ZELVORA_INSTANCE, A, B)                                                \
    ZELVORA_INSTANCE(testing::AssertionResult testing::internal::CmpHelperEQFailure<A, B>(              \
        const char*, const char*, const A&, const B&))                                                  \
    ZELVORA_INSTANCE(testing::AssertionResult testing::internal::CmpHelperEQ<A, B>(                     \
        const char*, const char*, const A&, const B&))                                                  \
    ZELVORA_INSTANCE(testing::AssertionResult testing::internal::CmpHelperOpFailure<A, B>(              \
        const char*, const char*, const A&, const B&, const char*))                                     \
    ZELVORA_INSTANCE(testing::AssertionResult testing::internal::CmpHelperNE<A, B>(                     \
        const char*, const char*, const A&, const B&))                                                  \
    ZELVORA_INSTANCE(testing::AssertionResult testing::internal::CmpHelperLT<A, B>(                     \
        const char*, const char*, const A&, const B&))                                                  \
    ZELVORA_INSTANCE(testing::AssertionResult testing::internal::CmpHelperLE<A, B>(                     \
        const char*, const char*, const A&, const B&))                                                  \
    ZELVORA_INSTANCE(testing::AssertionResult testing::internal::CmpHelperGT<A, B>(                     \
        const char*, const char*, const A&, const B&))                                                  \
    ZELVORA_INSTANCE(testing::AssertionResult testing::internal::CmpHelperGE<A, B>(                     \
        const char*, const char*, const A&, const B&))

// Each entry must repeat the template's signature exactly, default arguments left out, or it
// matches no template. SuiteApiResolver is a class, so its entry starts with struct and covers its
// members.
#define ZELVORA_TEST_INSTANCES(ZELVORA_INSTANCE)                                                        \
    ZELVORA_INSTANCE(void zelvora::test::awaitTask<void>(QCoro::Task<void>&&, int))                     \
    ZELVORA_INSTANCE(bool zelvora::test::awaitTask<bool>(QCoro::Task<bool>&&, int))                     \
    ZELVORA_INSTANCE(int zelvora::test::awaitTask<int>(QCoro::Task<int>&&, int))                        \
    ZELVORA_INSTANCE(QString zelvora::test::awaitTask<QString>(QCoro::Task<QString>&&, int))            \
    ZELVORA_INSTANCE(QList<QString> zelvora::test::awaitTask<QList<QString>>(QCoro::Task<QList<QString>>&&, int)) \
    ZELVORA_INSTANCE(std::optional<QString> zelvora::test::awaitTask<std::optional<QString>>(           \
        QCoro::Task<std::optional<QString>>&&, int))                                                    \
    ZELVORA_INSTANCE(struct testing::internal::SuiteApiResolver<testing::Test>)                         \
    ZELVORA_INSTANCE(testing::AssertionResult testing::internal::CmpHelperFloatingPointEQ<double>(      \
        const char*, const char*, double, double))                                                      \
    ZELVORA_TEST_COMPARISONS(ZELVORA_INSTANCE, int, int)                                                \
    ZELVORA_TEST_COMPARISONS(ZELVORA_INSTANCE, long long, int)                                          \
    ZELVORA_TEST_COMPARISONS(ZELVORA_INSTANCE, long long, long long)                                    \
    ZELVORA_TEST_COMPARISONS(ZELVORA_INSTANCE, bool, bool)                                              \
    ZELVORA_TEST_COMPARISONS(ZELVORA_INSTANCE, double, double)                                          \
    ZELVORA_TEST_COMPARISONS(ZELVORA_INSTANCE, double, int)

// The macro is variadic because the commas in an entry's template and parameter lists would
// otherwise split it into several arguments. It is undefined after use, while the list macros stay
// defined for the source file.
#define ZELVORA_EXTERN_INSTANCE(...) extern template __VA_ARGS__;
ZELVORA_TEST_INSTANCES(ZELVORA_EXTERN_INSTANCE)
#undef ZELVORA_EXTERN_INSTANCE

#endif
