#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace zelvora::base64 {

// Standard base64 with "=" padding, byte for byte what QByteArray::toBase64 gives, several times
// faster: sealed payloads and file chunks of sync run through it twice per chunk.
qsizetype encodedSize(qsizetype bytes);
// Writes encodedSize(in.size()) characters at `out`.
void encodeInto(QByteArrayView in, char* out);
QByteArray encode(QByteArrayView in);
// The same characters as UTF-16, straight into a QString's room.
void encodeInto(QByteArrayView in, char16_t* out);

// Decodes what QByteArray::fromBase64Encoding with AbortOnBase64DecodingErrors accepts, to the
// same bytes; none where it refuses. Padded text of the standard alphabet takes a fast path.
std::optional<QByteArray> decode(QByteArrayView in);
// The same into `out`, whose room is reused when it is not shared; false (and `out` undefined)
// where decode gives none.
bool decodeInto(QByteArrayView in, QByteArray& out);

} // namespace zelvora::base64
