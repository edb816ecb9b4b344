#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace zelvora {

// The engine decodes an image whole, and inflates a stream whole, before it asks whether to stop:
// one image of billions of pixels, or a few kilobytes that inflate to gigabytes, hold a page's
// render for seconds to minutes whatever the page's size on screen. This finds such streams in
// the file's bytes (a stream's dictionary is never inside a compressed object stream, so each one
// is there to read) and replaces them through an update appended to the file, as an editor saving
// in place does: an image by one grey pixel drawn in its place, any other stream by an empty one.
// The rest of the page draws as it is.
class PdfDecodeGuard {
  public:
    enum class Kind { image, stream };
    struct Heavy {
        int object = 0;
        int generation = 0;
        Kind kind = Kind::image;
        // What decoding it would make: an image's pixels at 4 bytes each, a stream's inflated
        // bytes (at least; counting stops past the limit).
        qint64 decodedBytes = 0;
    };

    // An image of more than 128 M pixels (a 600 dpi scan of an A2 sheet); the wavelet and JBIG2
    // decoders are many times slower per pixel, so theirs stop at 32 M (8K by 4K).
    static constexpr qint64 kMaxImageBytes = qint64(128) * 1024 * 1024 * 4;
    static constexpr qint64 kMaxSlowImageBytes = qint64(32) * 1024 * 1024 * 4;
    // A content, form or font stream that inflates past 64 MiB: half a second of the engine's
    // reading, and a sixth of a second to find by inflating it that far.
    static constexpr qint64 kMaxStreamBytes = qint64(64) * 1024 * 1024;

    // The streams over those limits, in file order; an object counts when any of its definitions
    // (an update may give one again) is over.
    static QList<Heavy> scan(QByteArrayView pdf);
    // `pdf` with the update that replaces `heavy`; `pdf` as it is when `heavy` is empty.
    static QByteArray withReplaced(QByteArrayView pdf, const QList<Heavy>& heavy);
};

} // namespace zelvora
