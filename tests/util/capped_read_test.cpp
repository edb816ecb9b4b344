/*
 * Writes known bytes to a file or buffer, reads them back through readCapped() and checks two
 * things: the result stops one byte past the cap, and it holds on to little memory beyond its
 * content.
 */
#include "util/capped_read.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

// `expected` is the smaller of `size` and `cap` + 1: 100 bytes under a cap of 10 give 11, while
// exactly 10 bytes give 10 and so do not look over the cap.
struct CappedCase {
    const char* name;
    qint64 size;
    qint64 cap;
    qint64 expected;
};

class CappedRead : public testing::TestWithParam<CappedCase> {};

// The caller tells "over the cap" by one byte more than the cap; a chunk boundary must not lose or
// repeat bytes.
TEST_P(CappedRead, GivesTheFileUpToOneByteOverTheCap) {
    const CappedCase c = GetParam();
    QByteArray data(c.size, Qt::Uninitialized);
    // The pattern repeats every 23 bytes, which divides no power of two. A lost or doubled chunk
    // of 1 MiB would shift the letters by 6 and fail the comparison.
    for (qint64 i = 0; i < c.size; ++i)
        data[i] = char('a' + i % 23);
    QTemporaryDir dir;
    QFile out(dir.filePath(QStringLiteral("f.bin")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(data);
    // Closing flushes the written bytes before the file is opened again for reading.
    out.close();

    QFile in(out.fileName());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray got = readCapped(in, c.cap);
    EXPECT_EQ(got.size(), c.expected);
    EXPECT_EQ(got, data.left(c.expected));
}

constexpr qint64 kMiB = 1 << 20;
INSTANTIATE_TEST_SUITE_P(Sizes, CappedRead,
                         testing::Values(CappedCase{"empty", 0, 10, 0}, CappedCase{"under", 5, 10, 5},
                                         CappedCase{"at_cap", 10, 10, 10}, CappedCase{"one_over", 11, 10, 11},
                                         CappedCase{"far_over", 100, 10, 11},
                                         CappedCase{"across_chunks", 2 * kMiB + 7, 3 * kMiB, 2 * kMiB + 7},
                                         CappedCase{"over_across_chunks", 3 * kMiB, 2 * kMiB, 2 * kMiB + 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bytes a caller keeps hold no room beyond what the file had: neither the cap nor a chunk.
TEST(CappedReadMemory, ASmallFileUnderALargeCapTakesNoRoomForTheCap) {
    QBuffer buffer;
    buffer.setData(QByteArrayLiteral("{\"a\":1}"));
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    const QByteArray got = readCapped(buffer, 64 * kMiB);
    EXPECT_EQ(got, QByteArrayLiteral("{\"a\":1}"));
    // The bound leaves some slack for rounding by the allocator over the 7 bytes, yet is far below
    // the 64 MiB cap.
    EXPECT_LE(got.capacity(), 64);

    QTemporaryDir dir;
    QFile out(dir.filePath(QStringLiteral("small.json")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(100, 'x'));
    out.close();
    QFile in(out.fileName());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray file = readCapped(in, 64 * kMiB);
    EXPECT_EQ(file, QByteArray(100, 'x'));
    EXPECT_LE(file.capacity(), 256);
}

} // namespace
