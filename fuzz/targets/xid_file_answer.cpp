// The opened text of a partner's answer to a file request: read in place where it has the form a
// partner writes, it gives the chunk and the refusal that the JSON reader and the chunk of its
// value give, whatever the text.
#include "support/fuzz_support.h"

#include "services/sync/sync_crypto.h"
#include "services/sync/xid/xid_engine.h"
#include "util/json_reader.h"

using namespace zelvora;

namespace {

// 0 read, 1 no JSON, 2 no object.
int readChunk(const QByteArray& text, bool inPlace, XidChunk& c) {
    if (!inPlace) {
        JsonReader::Result read = JsonReader::read(text, JsonReader::Limits{});
        if (!read.ok()) return 1;
        if (!read.value.is_object()) return 2;
        c = XidEngine::_chunkOf(read.value);
        return 0;
    }
    try {
        c = XidEngine::_chunkOfText(text);
    } catch (const SyncCryptoError&) {
        return 1;
    } catch (const std::runtime_error&) {
        return 2;
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text = fuzz::bytesOf(data, size);
    XidChunk want, got;
    if (readChunk(text, false, want) != readChunk(text, true, got)) __builtin_trap();
    if (got.miss != want.miss || got.hasSize != want.hasSize || got.size != want.size || got.bytes != want.bytes ||
        got.eof != want.eof)
        __builtin_trap();
    return 0;
}
