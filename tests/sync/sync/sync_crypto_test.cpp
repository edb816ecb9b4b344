#include "services/sync/sync_crypto.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

TEST(SyncCryptoIds, NormalisingDropsBlanksLeadingAtSignsAndCase) {
    EXPECT_EQ(SyncCrypto::normalizeId(QStringLiteral("  @@Ann.Lee  ")), QStringLiteral("ann.lee"));
    EXPECT_EQ(SyncCrypto::normalizeId(QStringLiteral("@ bob ")), QStringLiteral("bob"));
    EXPECT_EQ(SyncCrypto::normalizeId(QStringLiteral("\u00A0ann\uFEFF")), QStringLiteral("ann"));
    EXPECT_EQ(SyncCrypto::normalizeId(QStringLiteral("a@b")), QStringLiteral("a@b"));
}

TEST(SyncCryptoIds, ValidIdsHaveThreeToThirtyTwoAllowedCharacters) {
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("@a"), false},
        {QStringLiteral("ab"), false},
        {QStringLiteral("abc"), true},
        {QString(32, u'a'), true},
        {QString(33, u'a'), false},
        {QStringLiteral("a-b.c_d@e"), true},
        {QStringLiteral(".abc"), false},
        {QStringLiteral("-abc"), false},
        {QStringLiteral("ABC"), true},
        {QStringLiteral("ab c"), false},
        {QStringLiteral("abç"), false},
    };
    for (const auto& [id, valid] : cases)
        EXPECT_EQ(SyncCrypto::validId(id), valid) << id.toStdString();
}

TEST(SyncCryptoIds, TheGroupTagIsSixteenHexDigitsOfTheNormalisedId) {
    const QString tag = SyncCrypto::groupTag(QStringLiteral("Ann.Lee"));
    EXPECT_EQ(tag.size(), 16);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(tag).hasMatch());
    EXPECT_EQ(SyncCrypto::groupTag(QStringLiteral(" @ann.lee")), tag);
    EXPECT_NE(SyncCrypto::groupTag(QStringLiteral("ann.le")), tag);
}

} // namespace
} // namespace zelvora::test
