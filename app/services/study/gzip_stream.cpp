#include "services/study/gzip_stream.h"

#include <zlib.h>

namespace zelvora {

struct GzipStream::Z {
    z_stream stream{};
    bool initialised = false;
    char chunk[1 << 16];
};

GzipStream::GzipStream(qint64 cap) : _z(std::make_unique<Z>()), _cap(cap) {
    // 15 bits of window, plus 16: a gzip header and trailer, not zlib's.
    _z->initialised = inflateInit2(&_z->stream, 15 + 16) == Z_OK;
    _ok = _z->initialised;
}

GzipStream::~GzipStream() {
    if (_z->initialised) inflateEnd(&_z->stream);
}

bool GzipStream::feed(QByteArrayView piece, const Out& out) {
    if (!_ok || piece.isEmpty()) return _ok;
    // Trailing bytes after the stream are no part of a well-made file.
    if (_ended) return _ok = false;
    z_stream& z = _z->stream;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z.avail_in = uInt(piece.size());
    do {
        z.next_out = reinterpret_cast<Bytef*>(_z->chunk);
        z.avail_out = sizeof _z->chunk;
        const int rc = inflate(&z, Z_NO_FLUSH);
        // No progress with room to write: the stream waits for its next piece.
        if (rc == Z_BUF_ERROR) break;
        if (rc != Z_OK && rc != Z_STREAM_END) return _ok = false;
        const qsizetype produced = qsizetype(sizeof _z->chunk - z.avail_out);
        if (_produced + produced > _cap) return _ok = false;
        _produced += produced;
        if (produced > 0) out(_z->chunk, produced);
        if (rc == Z_STREAM_END) {
            _ended = true;
            if (z.avail_in != 0) return _ok = false;
            break;
        }
    } while (z.avail_in > 0 || z.avail_out == 0);
    z.next_in = nullptr;
    z.avail_in = 0;
    return _ok;
}

} // namespace zelvora
