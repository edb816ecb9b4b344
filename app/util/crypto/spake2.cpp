/*
 * Runs one side of a SPAKE2 key agreement. Construction checks the scalars and computes the share
 * to send; finish takes the peer's share, strips its blinding and hashes the transcript into a
 * session key and two confirmation keys, which the confirmation methods then use. Each step builds
 * its own curve object and decodes the stored scalars again. A non-empty transcript is what marks
 * the exchange as finished.
 */
#include "util/crypto/spake2.h"

#include "util/crypto/crypto.h"

#include <memory>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

namespace zelvora {

namespace {

// RFC 9382's fixed points for P-256 (compressed SEC1), made by hashing the seeds
// "1.2.840.10045.3.1.7 point generation seed (M)" and "(N)": nobody knows their discrete logs.
constexpr char kSpakeMHex[] = "02886e2f97ace46e55ba9dd7242579f2993b64e16ef3dcab95afd497333d8fa12f";
// In compressed form the first byte gives the parity of y, 02 for even and 03 for odd, and
// decoding works y out from x.
constexpr char kSpakeNHex[] = "03d8bbd6c639c62937b04d997f38c3770719c629d7014d49a24b4f98baa1292b49";

constexpr int kSpakeScalarBytes = 32;
// One prefix byte 04, then x and y at 32 bytes each.
constexpr int kSpakePointBytes = 65;

// Secrets are wiped when freed.
using SpakeBn = std::unique_ptr<BIGNUM, crypto::FreeWith<BN_clear_free>>;
using SpakePoint = std::unique_ptr<EC_POINT, crypto::FreeWith<EC_POINT_clear_free>>;

// The curve and a scratch context for one computation.
class Spake2Curve {
  public:
    Spake2Curve() : _group(newGroup()), _ctx(BN_CTX_new()), _order(BN_new()) {
        if (!_group || !_ctx || !_order || EC_GROUP_get_order(_group.get(), _order.get(), _ctx.get()) != 1)
            throw crypto::CryptoError("P-256 is not available");
    }

    const EC_GROUP* group() const { return _group.get(); }
    // OpenSSL writes to this scratch context even through a const Spake2Curve, so one curve object
    // must not serve two threads at once.
    BN_CTX* ctx() const { return _ctx.get(); }
    const BIGNUM* order() const { return _order.get(); }

    SpakePoint newPoint() const {
        SpakePoint p(EC_POINT_new(group()));
        if (!p) throw crypto::CryptoError("out of memory");
        return p;
    }
    SpakeBn newBn() const {
        SpakeBn b(BN_secure_new());
        if (!b) throw crypto::CryptoError("out of memory");
        return b;
    }

    // A point of the curve other than the identity, or none.
    SpakePoint decode(const QByteArray& bytes) const {
        SpakePoint p = newPoint();
        // The single byte 00 is a valid encoding of the identity, so that case needs its own test.
        // Compressed points are accepted too: fixedPoint relies on it, and finish rules them out
        // beforehand.
        if (EC_POINT_oct2point(group(), p.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                               size_t(bytes.size()), ctx()) != 1 ||
            EC_POINT_is_at_infinity(group(), p.get()) || EC_POINT_is_on_curve(group(), p.get(), ctx()) != 1)
            return nullptr;
        return p;
    }
    SpakePoint fixedPoint(const char* hex) const {
        SpakePoint p = decode(QByteArray::fromHex(hex));
        // A failure here means a broken constant, not bad input from a peer, so it throws where
        // decode returns null.
        if (!p) throw crypto::CryptoError("bad fixed point");
        return p;
    }
    QByteArray encode(const EC_POINT* p) const {
        QByteArray out(kSpakePointBytes, Qt::Uninitialized);
        // The identity would encode as one byte, so it ends in the exception.
        if (EC_POINT_point2oct(group(), p, POINT_CONVERSION_UNCOMPRESSED, reinterpret_cast<unsigned char*>(out.data()),
                               size_t(out.size()), ctx()) != size_t(kSpakePointBytes))
            throw crypto::CryptoError("point encoding failed");
        return out;
    }

    // Sets no range, because scalarFrom passes in values longer than 32 bytes; use checkedScalar
    // for input that must already be in range.
    SpakeBn scalar(const QByteArray& bytes) const {
        SpakeBn b = newBn();
        if (!BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()), b.get()))
            throw crypto::CryptoError("bad scalar");
        return b;
    }
    // 1..n-1 only: zero would drop the password (w) or the secret (x, y) out of the share.
    SpakeBn checkedScalar(const QByteArray& bytes) const {
        SpakeBn b = scalar(bytes);
        // Values from n up are refused, not reduced: n + 1 would give the same points as 1 from
        // different bytes.
        if (BN_is_zero(b.get()) || BN_cmp(b.get(), order()) >= 0) throw crypto::CryptoError("scalar out of range");
        return b;
    }
    QByteArray scalarBytes(const BIGNUM* b) const {
        QByteArray out(kSpakeScalarBytes, Qt::Uninitialized);
        // Pads with leading zeros, so 5 becomes 31 zero bytes and then 05.
        if (BN_bn2binpad(b, reinterpret_cast<unsigned char*>(out.data()), kSpakeScalarBytes) != kSpakeScalarBytes)
            throw crypto::CryptoError("scalar encoding failed");
        return out;
    }

  private:
    static EC_GROUP* newGroup() {
        crypto::freeThreadStateWhenThreadFinishes();
        return EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
    }

    // Must stay the first member: members are initialised in declaration order, so newGroup
    // registers the thread cleanup before BN_CTX_new and BN_new run.
    std::unique_ptr<EC_GROUP, crypto::FreeWith<EC_GROUP_free>> _group;
    std::unique_ptr<BN_CTX, crypto::FreeWith<BN_CTX_free>> _ctx;
    SpakeBn _order;
};

// A uniform scalar in 1..n-1.
QByteArray spakeRandomScalar(const Spake2Curve& curve) {
    SpakeBn x = curve.newBn();
    do {
        // Draws from 0..n-1; drawing again on zero keeps the other values equally likely.
        if (BN_priv_rand_range(x.get(), curve.order()) != 1) throw crypto::CryptoError("the secure random source failed");
    } while (BN_is_zero(x.get()));
    return curve.scalarBytes(x.get());
}

// One field of the transcript: its length as 8 bytes little-endian, then the bytes.
void spakeAppendField(QByteArray& tt, const QByteArray& field) {
    quint64 n = quint64(field.size());
    // A 65-byte point starts with 41 and seven zero bytes. The lengths keep the pairs "ab", "c"
    // and "a", "bc" apart, and an empty field still adds its eight zero bytes.
    for (int i = 0; i < 8; ++i, n >>= 8) tt.append(char(n & 0xff));
    tt.append(field);
}

} // namespace

Spake2::Spake2(Role role, const QByteArray& w) : Spake2(role, w, spakeRandomScalar(Spake2Curve())) {}

Spake2::Spake2(Role role, const QByteArray& w, const QByteArray& scalar) : _role(role) {
    const Spake2Curve curve;
    const SpakeBn wBn = curve.checkedScalar(w);
    const SpakeBn xBn = curve.checkedScalar(scalar);
    const SpakePoint blind = curve.fixedPoint(role == Role::A ? kSpakeMHex : kSpakeNHex);
    SpakePoint share = curve.newPoint();
    // Computes x*P + w*M (w*N for B) in one call: the first scalar multiplies the curve's
    // generator, the second the blinding point.
    if (EC_POINT_mul(curve.group(), share.get(), xBn.get(), blind.get(), wBn.get(), curve.ctx()) != 1 ||
        EC_POINT_is_at_infinity(curve.group(), share.get()))
        throw crypto::CryptoError("SPAKE2 share failed");
    // Encoded again instead of copied from the argument, so a w given with fewer bytes or extra
    // leading zeros still enters the transcript as the same 32 bytes.
    _w = curve.scalarBytes(wBn.get());
    _scalar = curve.scalarBytes(xBn.get());
    _share = curve.encode(share.get());
}

QByteArray Spake2::scalarFrom(const QByteArray& bytes) {
    const Spake2Curve curve;
    const SpakeBn value = curve.scalar(bytes);
    SpakeBn orderLessOne(BN_dup(curve.order()));
    SpakeBn reduced = curve.newBn();
    // The remainder lies in 0..n-2, and adding one moves it to 1..n-1. With n = 7, 20 mod 6 is 2
    // and gives 3, while 12 leaves 0 and gives 1.
    if (!orderLessOne || BN_sub_word(orderLessOne.get(), 1) != 1 ||
        BN_mod(reduced.get(), value.get(), orderLessOne.get(), curve.ctx()) != 1 || BN_add_word(reduced.get(), 1) != 1)
        throw crypto::CryptoError("scalar reduction failed");
    return curve.scalarBytes(reduced.get());
}

QByteArray Spake2::share() const { return _share; }

// A refused share changes no member, so finish may be called again with another. aad enters only
// the confirmation keys: sides that differ in it alone derive the same shared key, but their
// confirmations do not match.
bool Spake2::finish(const QByteArray& idA, const QByteArray& idB, const QByteArray& peerShare, const QByteArray& aad) {
    // Only the uncompressed form is accepted, so one point has one encoding in the transcript.
    if (finished() || peerShare.size() != kSpakePointBytes || peerShare.at(0) != '\x04') return false;
    const Spake2Curve curve;
    const SpakePoint peer = curve.decode(peerShare);
    if (!peer) return false;
    const SpakeBn wBn = curve.scalar(_w);
    const SpakeBn xBn = curve.scalar(_scalar);
    // Remove the peer's blinding (w*N from pB, or w*M from pA), then K = h*x*(...) with h = 1.
    const SpakePoint peerBlind = curve.fixedPoint(_role == Role::A ? kSpakeNHex : kSpakeMHex);
    SpakePoint unblinded = curve.newPoint();
    SpakePoint k = curve.newPoint();
    // For role A the steps give w*N, then -w*N, then pB - w*N = y*P, and last x*y*P. B reaches the
    // same point from pA with M. If the peer used another w, a multiple of the blinding point
    // stays in and the keys differ.
    if (EC_POINT_mul(curve.group(), unblinded.get(), nullptr, peerBlind.get(), wBn.get(), curve.ctx()) != 1 ||
        EC_POINT_invert(curve.group(), unblinded.get(), curve.ctx()) != 1 ||
        EC_POINT_add(curve.group(), unblinded.get(), peer.get(), unblinded.get(), curve.ctx()) != 1 ||
        EC_POINT_mul(curve.group(), k.get(), nullptr, unblinded.get(), xBn.get(), curve.ctx()) != 1)
        throw crypto::CryptoError("SPAKE2 key computation failed");
    // x is not zero and the group order is prime, so this happens only when the peer's share
    // equals its blinding term exactly.
    if (EC_POINT_is_at_infinity(curve.group(), k.get())) return false;

    // Ordered by role and not by own and peer, because both sides must hash identical bytes.
    const QByteArray& pA = _role == Role::A ? _share : peerShare;
    const QByteArray& pB = _role == Role::A ? peerShare : _share;
    QByteArray tt;
    for (const QByteArray* field : {&idA, &idB, &pA, &pB})
        spakeAppendField(tt, *field);
    spakeAppendField(tt, curve.encode(k.get()));
    spakeAppendField(tt, _w);

    const QByteArray hash = crypto::sha256(tt);
    // The digest's first 16 bytes become the shared key; the last 16 feed HKDF, whose 32 bytes
    // split into A's and B's confirmation keys.
    const QByteArray kc = crypto::hkdfSha256(hash.mid(16), {}, QByteArrayLiteral("ConfirmationKeys") + aad, 32);
    _ke = hash.left(16);
    _kcA = kc.left(16);
    _kcB = kc.mid(16);
    // Set after the hashing and HKDF, so an exception from them leaves finished() false.
    _transcript = tt;
    return true;
}

QByteArray Spake2::confirmation() const {
    if (!finished()) return {};
    return crypto::hmacSha256(_role == Role::A ? _kcA : _kcB, _transcript);
}

bool Spake2::confirms(const QByteArray& peerConfirmation) const {
    if (!finished()) return false;
    // Uses the other role's key, so this side's own confirmation sent back to it does not pass.
    return crypto::constantTimeEqual(crypto::hmacSha256(_role == Role::A ? _kcB : _kcA, _transcript), peerConfirmation);
}

} // namespace zelvora
