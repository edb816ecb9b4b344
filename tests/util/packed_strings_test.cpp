/*
 * Packs a list of strings into one PackedStrings, reads them back by index, then appends one more
 * and checks that the earlier ones are still found.
 */
#include "util/packed_strings.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace zelvora;

// Each string comes back whole and in its place, the empty ones and those beside them included.
TEST(PackedStrings, EveryStringComesBackInItsPlace) {
    // Empty strings stand first, last and side by side, so an entry's bounds taken from its
    // neighbour would show.
    const QStringList strings{QString(), QStringLiteral("e1"), QString(), QString(), QStringLiteral("가나다"),
                              QString::fromUtf8("\xF0\x9F\x98\x80x"), QString(400, u'z'), QStringLiteral("e1"), QString()};
    PackedStrings packed(strings);
    ASSERT_EQ(packed.size(), strings.size());
    for (qsizetype i = 0; i < strings.size(); ++i)
        EXPECT_EQ(packed.at(i).toString(), strings[i]) << i;
    packed.append(QStringLiteral("last"));
    EXPECT_EQ(packed.at(packed.size() - 1), QStringLiteral("last"));
    EXPECT_EQ(packed.at(0), QString()) << "the first string keeps its place as the buffer grows";
    EXPECT_TRUE(PackedStrings().isEmpty());
    EXPECT_FALSE(packed.isEmpty());
}
