#include "util/cp949.h"

#include "support/qstring_print.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

TEST(Cp949, DecodesPairsAndMarksWhatTheCodePageLacks) {
    const std::pair<QByteArray, QString> cases[] = {
        {"plain ASCII", QStringLiteral("plain ASCII")},
        {"\xc7\xd1\xb1\xdb", QStringLiteral("한글")},
        // A pair from the extended range that EUC-KR does not have.
        {"\x81\x41", QStringLiteral("\uAC02")},
        {"A\xb0", QStringLiteral("A\uFFFD")},
        // A pair the code page lacks takes both bytes with it, the space too.
        {"\xa1 b", QStringLiteral("\uFFFDb")},
        {"\xff\xff", QStringLiteral("\uFFFD")},
        {QByteArray("\x00\x7f", 2), QString::fromUtf16(u"\u0000\u007f", 2)},
        {QByteArray(), QString()},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(decodeCp949(bytes), expected) << bytes.toHex().constData();
}

TEST(Cp949, ManyThreadsShareTheOneTable) {
    QByteArray bytes;
    for (int lead = 0xB0; lead <= 0xC8; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) bytes += char(lead), bytes += char(trail);
    QList<QFuture<QString>> runs;
    for (int i = 0; i < 8; ++i) runs << QtConcurrent::run([bytes] { return decodeCp949(bytes); });
    const QString first = runs.first().result();
    // Every pair of this block is a Hangul syllable of KS X 1001, in code order.
    ASSERT_EQ(first.size(), bytes.size() / 2);
    EXPECT_EQ(first.front(), QChar(u'가'));
    EXPECT_EQ(first.back(), QChar(u'힝'));
    EXPECT_FALSE(first.contains(QChar(0xFFFD)));
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
    for (QFuture<QString>& f : runs) EXPECT_EQ(f.result(), first);
}

} // namespace
} // namespace zelvora::test
