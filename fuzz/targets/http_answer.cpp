// An EI server's HTTP answer as the client of EI requests reads it: the head, then the body by its length,
// its chunks or to the close, fed as the network may cut it.
#include "support/fuzz_support.h"

#include "services/ai/http_answer_parser.h"

using namespace zelvora;

namespace {

struct Read {
    int status = 0;
    QByteArray body;
    HttpAnswerParser::Error error = HttpAnswerParser::Error::none;
    bool done = false;
};

Read readIn(const QList<QByteArrayView>& pieces, bool close) {
    HttpAnswerParser parser;
    Read out;
    for (QByteArrayView piece : pieces) {
        const bool ok = parser.feed(piece, out.body);
        if (ok == parser.failed()) __builtin_trap();
    }
    if (close && parser.finish() == parser.failed()) __builtin_trap();
    out.status = parser.headDone() ? parser.status() : 0;
    if (parser.headDone() && (out.status < 100 || out.status > 599)) __builtin_trap();
    out.error = parser.error();
    out.done = parser.done();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte: whether the connection closes after the bytes, and where they are cut.
    const bool close = data[0] & 1;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype step = 1 + (data[0] >> 1);
    const Read whole = readIn({bytes}, close);
    if (whole.body.size() > bytes.size()) __builtin_trap();
    QList<QByteArrayView> pieces;
    for (qsizetype at = 0; at < bytes.size(); at += step) pieces.append(bytes.sliced(at, std::min(step, bytes.size() - at)));
    const Read cut = readIn(pieces, close);
    // However the network cuts the bytes, the answer reads the same.
    if (cut.status != whole.status || cut.body != whole.body || cut.error != whole.error || cut.done != whole.done)
        __builtin_trap();
    return 0;
}
