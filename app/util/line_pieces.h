#pragma once

#include <QString>
#include <functional>

class QIODevice;

namespace zelvora {

enum class PieceCharset { utf8, cp949 };
enum class PieceRead { whole, notText, stopped, tooLarge, lineTooLong };

// Reads a text file in pieces of about a mebibyte that end after an LF, which is never part of a
// UTF-8 sequence nor the second byte of a CP949 pair, so each piece decodes alone and a large
// file is never held whole. UTF-8 is strict (`notText` at the first bad byte); one byte-order mark
// at the start is dropped. `piece` gets each decoded piece and returns true to stop. More than
// `maxBytes` in all, or more than `maxLineBytes` without an LF (when not negative), ends the read.
PieceRead readLinePieces(QIODevice& device, qint64 maxBytes, qint64 maxLineBytes, PieceCharset charset,
                         const std::function<bool(const QString& text)>& piece);

} // namespace zelvora
