#pragma once

#include <QByteArray>

namespace zelvora {

// One side of a SPAKE2 exchange (RFC 9382) over P-256 with SHA-256, HKDF-SHA256 and HMAC-SHA256.
// Both sides hold the same scalar w; each sends one share and, after finishing, one key
// confirmation. A peer that does not know w learns nothing it could test guesses of w against
// offline: every run allows one online guess at most.
//
// Points travel as SEC1 uncompressed encodings (65 bytes); scalars are 32-byte big-endian.
// The object holds only bytes, so it copies and moves freely and may be used from any thread.
class Spake2 {
  public:
    enum class Role { A, B };

    // Draws its own secret scalar. `w` must be a scalar in 1..n-1 (see `scalarFrom`).
    Spake2(Role role, const QByteArray& w);
    // With a fixed secret scalar, for published test vectors only.
    Spake2(Role role, const QByteArray& w, const QByteArray& scalar);

    // A scalar in 1..n-1 made from any bytes (read big-endian): reduced mod n-1, plus one. Give it
    // at least 8 bytes more than 32 so the result is close to uniform.
    static QByteArray scalarFrom(const QByteArray& bytes);

    // Own share: pA = x*P + w*M for A, pB = y*P + w*N for B.
    QByteArray share() const;

    // Takes the peer's share and derives the keys over the transcript of the identities `idA`, `idB`.
    // False, and nothing derived, when the share is not a point of the curve, is the identity, or
    // cancels to the identity; also when already finished.
    bool finish(const QByteArray& idA, const QByteArray& idB, const QByteArray& peerShare,
                const QByteArray& aad = {});
    bool finished() const { return !_transcript.isEmpty(); }

    QByteArray transcript() const { return _transcript; }
    QByteArray sharedKey() const { return _ke; }   // Ke: the first half of Hash(TT)
    // Own key confirmation, HMAC(KcA or KcB, TT); empty before finishing.
    QByteArray confirmation() const;
    // Whether `peerConfirmation` is the peer's, compared in constant time; false before finishing.
    bool confirms(const QByteArray& peerConfirmation) const;

  private:
    Role _role;
    QByteArray _w, _scalar, _share;
    QByteArray _transcript, _ke, _kcA, _kcB;
};

} // namespace zelvora
