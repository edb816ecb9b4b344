/*
 * Gathers blocks from a device, cuts them after the last LF, and hands the decoded part to the
 * callback while the remainder waits for the next block. The hand lambda reports a decoding error
 * through `bad`, so both of its callers test that before the stop result.
 */
#include "util/line_pieces.h"

#include "util/cp949.h"

#include <QIODevice>
#include <QStringDecoder>

namespace zelvora {

PieceRead readLinePieces(QIODevice& device, qint64 maxBytes, qint64 maxLineBytes, PieceCharset charset,
                         const std::function<bool(const QString&)>& piece) {
    constexpr qint64 kPiece = 1024 * 1024;
    QByteArray rest;
    qint64 total = 0;
    bool first = true;
    bool bad = false;
    const auto hand = [&](const QByteArray& bytes) {
        QString text;
        if (charset == PieceCharset::cp949) {
            text = decodeCp949(bytes);
        } else {
            // The decoder passes over a byte-order mark at the start of what it is given: only the file's own start.
            QStringDecoder strict(QStringDecoder::Utf8, first ? QStringDecoder::Flag::Stateless
                                                              : QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            text = strict(bytes);
            if (strict.hasError()) {
                bad = true;
                return true;
            }
        }
        if (first && text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        first = false;
        return piece(text);
    };
    while (true) {
        const QByteArray read = device.read(kPiece);
        if (read.isEmpty()) break;
        total += read.size();
        if (total > maxBytes) return PieceRead::tooLarge;
        rest += read;
        // One past the last LF, or 0 without one: "ab\ncd" gives 3, so "ab\n" is handed on and
        // "cd" stays in `rest`.
        const qsizetype cut = rest.lastIndexOf('\n') + 1;
        if (cut > 0) {
            const bool stop = hand(rest.left(cut));
            if (bad) return PieceRead::notText;
            if (stop) return PieceRead::stopped;
            rest.remove(0, cut);
        } else if (maxLineBytes >= 0 && rest.size() > maxLineBytes) {
            return PieceRead::lineTooLong;
        }
    }
    // The tail after the last LF goes out here. `first` is still true for an empty file, so the
    // callback is called once with an empty text.
    if (!rest.isEmpty() || first) {
        const bool stop = hand(rest);
        if (bad) return PieceRead::notText;
        if (stop) return PieceRead::stopped;
    }
    return PieceRead::whole;
}

} // namespace zelvora
