// A file chunk as a peer answers it: the envelope around the sealed text, then the chunk inside.
// The direct readers must agree with the JSON reader on everything they accept.
#include "support/fuzz_support.h"

#include "services/sync/lan/sync_node_chunk.h"
#include "util/base64.h"
#include "util/json_reader.h"

#include <stdexcept>

using namespace zelvora;

namespace {

using Json = nlohmann::ordered_json;

void checkEnvelope(const QByteArray& bytes) {
    const std::optional<QByteArrayView> sealed = SyncNodeWire::envelopeSealed(bytes);
    if (!sealed) return;
    // A sealed text that passes base64 must be exactly what the JSON reader finds in "c".
    if (!base64::decode(*sealed)) return;
    const JsonReader::Result read = JsonReader::read(bytes, JsonReader::Limits{});
    if (!read.ok() || !read.value.is_object() || read.value.size() != 1) __builtin_trap();
    const auto c = read.value.find("c");
    if (c == read.value.end() || !c->is_string() || c->get<std::string>() != sealed->toByteArray().toStdString())
        __builtin_trap();
}

void checkChunk(const QByteArray& bytes) {
    SyncFileChunk chunk;
    try {
        chunk = SyncNodeWire::readChunkPayload(bytes);
    } catch (const std::runtime_error&) {
        return;
    }
    if (chunk.miss) return;
    if (chunk.size < 0) __builtin_trap();
    // Written again in the direct form, the chunk reads back the same.
    const SyncFileChunk again = SyncNodeWire::readChunkPayload(SyncNodeWire::chunkPayload(chunk));
    if (again.miss || again.size != chunk.size || again.data != chunk.data || again.eof != chunk.eof) __builtin_trap();
    // Whatever was read directly, the JSON reader reads the same way.
    const JsonReader::Result read = JsonReader::read(bytes, JsonReader::Limits{});
    if (!read.ok() || !read.value.is_object()) __builtin_trap();
    const auto d = read.value.find("d");
    if (d == read.value.end() || !d->is_string()) __builtin_trap();
    const std::string& text = d->get_ref<const std::string&>();
    const std::optional<QByteArray> data = base64::decode(QByteArrayView(text.data(), qsizetype(text.size())));
    if (!data || *data != chunk.data) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    checkEnvelope(bytes);
    checkChunk(bytes);
    return 0;
}
