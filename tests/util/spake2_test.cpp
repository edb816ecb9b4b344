/*
 * Checks the SPAKE2 exchange on P-256 against a published vector and against bad input. Each side
 * is built from a role, the password scalar w and, for repeatable results, a fixed private scalar;
 * it offers share(), takes the peer's share in finish(), and then has the transcript, the shared
 * key and a confirmation for the peer. A wrong password does not make finish() fail: it shows when
 * confirms() is asked, so a caller has to do both.
 */
#include "util/crypto/crypto.h"
#include "util/crypto/spake2.h"

#include <gtest/gtest.h>
#include <memory>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

namespace zelvora::test {
namespace {

QByteArray unhex(const char* h) { return QByteArray::fromHex(h); }

// The first P-256 vector of RFC 9382 (A = "server", B = "client").
const QByteArray kVectorW = unhex("2ee57912099d31560b3a44b1184b9b4866e904c49d12ac5042c97dca461b1a5f");
const QByteArray kVectorX = unhex("43dd0fd7215bdcb482879fca3220c6a968e66d70b1356cac18bb26c84a78d729");
const QByteArray kVectorY = unhex("dcb60106f276b02606d8ef0a328c02e4b629f84f89786af5befb0bc75b6e66be");
const QByteArray kVectorPA = unhex("04a56fa807caaa53a4d28dbb9853b9815c61a411118a6fe516a8798434751470f9010153ac33d0d5f2047ffdb1a3"
                                   "e42c9b4e6be662766e1eeb4116988ede5f912c");
const QByteArray kVectorPB = unhex("0406557e482bd03097ad0cbaa5df82115460d951e3451962f1eaf4367a420676d09857ccbc522686c83d1852abfa"
                                   "8ed6e4a1155cf8f1543ceca528afb591a1e0b7");
const QByteArray kVectorK = unhex("0412af7e89717850671913e6b469ace67bd90a4df8ce45c2af19010175e37eed69f75897996d539356e2fa6a406d"
                                  "528501f907e04d97515fbe83db277b715d3325");
// The group order n, big-endian. Its last byte is 0x51, so the tests below can take 1 or 2 from
// that byte without a borrow.
constexpr char kOrderHex[] = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";

// TT as RFC 9382 lays it out: every field behind its length in 8 bytes little-endian.
QByteArray vectorTranscript() {
    QByteArray tt;
    for (const QByteArray& field : {QByteArray("server"), QByteArray("client"), kVectorPA, kVectorPB, kVectorK, kVectorW}) {
        QByteArray len(8, '\0');
        // One byte is enough for the length, as the longest field has 65 bytes; the other seven
        // stay zero. The six fields make 239 bytes, and 287 with their lengths.
        len[0] = char(field.size());
        tt += len + field;
    }
    return tt;
}

TEST(Spake2, MatchesTheRfcVector) {
    Spake2 a(Spake2::Role::A, kVectorW, kVectorX);
    Spake2 b(Spake2::Role::B, kVectorW, kVectorY);
    EXPECT_EQ(a.share().toHex(), kVectorPA.toHex());
    EXPECT_EQ(b.share().toHex(), kVectorPB.toHex());

    // Both sides pass the identities in the same order, A's first, whatever their own role;
    // swapped names would give different transcripts.
    ASSERT_TRUE(a.finish("server", "client", b.share()));
    ASSERT_TRUE(b.finish("server", "client", a.share()));
    EXPECT_EQ(a.transcript().toHex(), vectorTranscript().toHex());
    EXPECT_EQ(b.transcript(), a.transcript());
    EXPECT_EQ(crypto::sha256(a.transcript()).toHex(), "0e0672dc86f8e45565d338b0540abe6915bdf72e2b35b5c9e5663168e960a91b");
    // The first 16 bytes of the transcript's hash above.
    EXPECT_EQ(a.sharedKey().toHex(), "0e0672dc86f8e45565d338b0540abe69");
    EXPECT_EQ(b.sharedKey(), a.sharedKey());
    EXPECT_EQ(a.confirmation().toHex(), "58ad4aa88e0b60d5061eb6b5dd93e80d9c4f00d127c65b3b35b1b5281fee38f0");
    EXPECT_EQ(b.confirmation().toHex(), "d3e2e547f1ae04f2dbdbf0fc4b79f8ecff2dff314b5d32fe9fcef2fb26dc459b");
    EXPECT_TRUE(a.confirms(b.confirmation()));
    EXPECT_TRUE(b.confirms(a.confirmation()));
    // A side never takes its own confirmation back as the peer's.
    EXPECT_FALSE(a.confirms(a.confirmation()));
    EXPECT_FALSE(b.confirms(b.confirmation()));
}

TEST(Spake2, AssociatedDataAndIdentitiesReachTheConfirmations) {
    Spake2 a(Spake2::Role::A, kVectorW, kVectorX);
    Spake2 b(Spake2::Role::B, kVectorW, kVectorY);
    ASSERT_TRUE(a.finish("server", "client", b.share(), "ctx"));
    ASSERT_TRUE(b.finish("server", "client", a.share(), "other ctx"));
    EXPECT_EQ(a.sharedKey(), b.sharedKey()); // Ke does not depend on the associated data
    EXPECT_FALSE(b.confirms(a.confirmation()));

    // A side finishes once, so the second case needs new objects.
    Spake2 c(Spake2::Role::A, kVectorW, kVectorX);
    Spake2 d(Spake2::Role::B, kVectorW, kVectorY);
    ASSERT_TRUE(c.finish("server", "client", d.share()));
    ASSERT_TRUE(d.finish("server", "mallory", c.share()));
    // Unlike the associated data, the identities are part of the transcript, so a differing name
    // changes the key itself.
    EXPECT_NE(c.sharedKey(), d.sharedKey());
    EXPECT_FALSE(d.confirms(c.confirmation()));
}

TEST(Spake2, DifferentScalarsWDoNotConfirm) {
    const QByteArray otherW = Spake2::scalarFrom("another password");
    // Without a third argument the private scalar is drawn at random.
    Spake2 a(Spake2::Role::A, kVectorW);
    Spake2 b(Spake2::Role::B, otherW);
    ASSERT_TRUE(a.finish("a", "b", b.share()));
    ASSERT_TRUE(b.finish("a", "b", a.share()));
    EXPECT_NE(a.sharedKey(), b.sharedKey());
    EXPECT_FALSE(a.confirms(b.confirmation()));
    EXPECT_FALSE(b.confirms(a.confirmation()));
}

TEST(Spake2, DrawsAFreshScalarEachRun) {
    Spake2 first(Spake2::Role::A, kVectorW);
    Spake2 second(Spake2::Role::A, kVectorW);
    EXPECT_NE(first.share(), second.share());
    // An uncompressed point: the byte 0x04 and two coordinates of 32 bytes.
    EXPECT_EQ(first.share().size(), 65);
}

// w*N: a share that a peer knowing w could send to force the identity as the key.
QByteArray cancellingShare(const QByteArray& w) {
    // A takes w*N off the share it receives before multiplying by its private scalar. If the share
    // is w*N itself, nothing but the identity is left, and the key would be known without an
    // exchange. B takes off w*M instead, so for B the same share leaves an ordinary point.
    std::unique_ptr<EC_GROUP, crypto::FreeWith<EC_GROUP_free>> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    std::unique_ptr<EC_POINT, crypto::FreeWith<EC_POINT_free>> n(EC_POINT_new(group.get()));
    std::unique_ptr<BIGNUM, crypto::FreeWith<BN_free>> wBn(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(w.constData()), int(w.size()), nullptr));
    const QByteArray nBytes = unhex("03d8bbd6c639c62937b04d997f38c3770719c629d7014d49a24b4f98baa1292b49");
    EC_POINT_oct2point(group.get(), n.get(), reinterpret_cast<const unsigned char*>(nBytes.constData()),
                       size_t(nBytes.size()), nullptr);
    // The null generator scalar drops that term, leaving wBn times n, written back into n.
    EC_POINT_mul(group.get(), n.get(), nullptr, n.get(), wBn.get(), nullptr);
    QByteArray out(65, '\0');
    EC_POINT_point2oct(group.get(), n.get(), POINT_CONVERSION_UNCOMPRESSED, reinterpret_cast<unsigned char*>(out.data()),
                       65, nullptr);
    return out;
}

TEST(Spake2, RefusesSharesThatAreNoUsablePoint) {
    QByteArray offCurve = kVectorPB;
    // x stays and y changes in its lowest bit, so the pair no longer solves the curve's equation.
    offCurve[64] = char(offCurve[64] ^ 1);
    QByteArray compressed = kVectorPB.left(33);
    // The prefix carries the parity of y: kVectorPB ends in 0xb7, which is odd, giving 0x03. This
    // names a valid point, so it must be refused for its form alone.
    compressed[0] = char(0x02 | (kVectorPB[64] & 1));
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", {}},
        {"identity", QByteArray(1, '\0')},
        {"zeros", QByteArray(65, '\0')},
        {"off the curve", offCurve},
        {"compressed", compressed},
        {"cut", kVectorPB.chopped(1)},
        {"cancels to the identity", cancellingShare(kVectorW)},
    };
    for (const auto& [what, share] : cases) {
        // A new side for each share, so that a refusal cannot come from an earlier finish().
        Spake2 a(Spake2::Role::A, kVectorW, kVectorX);
        EXPECT_FALSE(a.finish("server", "client", share)) << what;
        EXPECT_FALSE(a.finished()) << what;
        EXPECT_TRUE(a.confirmation().isEmpty()) << what;
        // Before finish() succeeds the own confirmation is empty too, so a bare comparison with an
        // empty peer value would wrongly accept it.
        EXPECT_FALSE(a.confirms({})) << what;
    }
    // The cancelling share is a point of the curve: only the side it cancels for refuses it.
    Spake2 b(Spake2::Role::B, kVectorW, kVectorY);
    EXPECT_TRUE(b.finish("server", "client", cancellingShare(kVectorW)));

    Spake2 a(Spake2::Role::A, kVectorW, kVectorX);
    ASSERT_TRUE(a.finish("server", "client", kVectorPB));
    // The share is the one just accepted, so the refusal is due to the repeat.
    EXPECT_FALSE(a.finish("server", "client", kVectorPB)) << "finishes once";
}

TEST(Spake2, ScalarsAreReducedIntoOneToOrderLessOne) {
    QByteArray orderLessOne = unhex(kOrderHex);
    orderLessOne[31] = char(orderLessOne[31] - 1);
    QByteArray orderLessTwo = unhex(kOrderHex);
    orderLessTwo[31] = char(orderLessTwo[31] - 2);
    QByteArray one(32, '\0');
    one[31] = 1;
    // The results follow (input mod (n - 1)) + 1, which cannot give 0 or n: 0 becomes 1, n - 1
    // wraps to 1, n - 2 becomes n - 1, and n becomes 2.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {QByteArray(40, '\0'), one},
        {orderLessOne, one},
        {orderLessTwo, orderLessOne},
        {unhex(kOrderHex), unhex("02")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Spake2::scalarFrom(in).toHex(), out.rightJustified(32, '\0').toHex()) << in.toHex().constData();
    // Input wider than the order still gives 32 bytes.
    EXPECT_EQ(Spake2::scalarFrom(QByteArray(40, '\xff')).size(), 32);

    // The constructor does not reduce: w and the private scalar must already lie in 1 to n - 1,
    // and both ends are tried, 0 and n.
    EXPECT_THROW(Spake2(Spake2::Role::A, QByteArray(32, '\0')), crypto::CryptoError);
    EXPECT_THROW(Spake2(Spake2::Role::B, unhex(kOrderHex)), crypto::CryptoError);
    EXPECT_THROW(Spake2(Spake2::Role::A, kVectorW, QByteArray(32, '\0')), crypto::CryptoError);
}

} // namespace
} // namespace zelvora::test
