#include "services/sync/lan/sync_node_chunk.h"

#include "services/sync/sync_crypto.h"
#include "services/sync/lan/sync_node_json.h"
#include "util/base64.h"
#include "util/json_reader.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zelvora {

namespace {

constexpr QByteArrayView kEnvelopeHead = "{\"c\":\"";
constexpr QByteArrayView kEnvelopeTail = "\"}";
constexpr QByteArrayView kChunkSize = "{\"sz\":";
constexpr QByteArrayView kChunkData = ",\"d\":\"";
constexpr QByteArrayView kChunkEof = "\",\"eof\":";
// The most digits of a length that cannot pass a 64-bit integer.
constexpr qsizetype kMaxLengthDigits = 18;

// Whether `text` holds neither a quote nor a backslash: then a JSON text of it is those very bytes,
// and whatever in it is no base64 the decoder refuses.
bool plainJsonText(QByteArrayView text) {
    return std::memchr(text.data(), '"', size_t(text.size())) == nullptr &&
           std::memchr(text.data(), '\\', size_t(text.size())) == nullptr;
}

[[noreturn]] void throwMalformedChunk() { throw std::runtime_error("malformed file chunk"); }
[[noreturn]] void throwChunkNotBase64() { throw std::runtime_error("file chunk is not base64"); }

// The direct form, or none when the text is written any other way.
std::optional<SyncFileChunk> readDirectChunkPayload(QByteArrayView text) {
    if (!text.startsWith(kChunkSize)) return std::nullopt;
    qsizetype at = kChunkSize.size();
    const qsizetype digitsFrom = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    const qsizetype digits = at - digitsFrom;
    if (digits == 0 || digits > kMaxLengthDigits || (digits > 1 && text[digitsFrom] == '0')) return std::nullopt;
    qint64 size = 0;
    for (qsizetype i = digitsFrom; i < at; ++i) size = size * 10 + (text[i] - '0');
    if (!text.sliced(at).startsWith(kChunkData)) return std::nullopt;
    at += kChunkData.size();
    const qsizetype dataFrom = at;
    const auto* quote = static_cast<const char*>(std::memchr(text.data() + at, '"', size_t(text.size() - at)));
    if (!quote) return std::nullopt;
    at = quote - text.data();
    const QByteArrayView data = text.sliced(dataFrom, at - dataFrom);
    if (!plainJsonText(data)) return std::nullopt;
    const QByteArrayView rest = text.sliced(at);
    if (!rest.startsWith(kChunkEof)) return std::nullopt;
    const QByteArrayView flag = rest.sliced(kChunkEof.size());
    SyncFileChunk chunk;
    if (flag == "true}")
        chunk.eof = true;
    else if (flag != "false}")
        return std::nullopt;
    std::optional<QByteArray> decoded = base64::decode(data);
    if (!decoded) throwChunkNotBase64();
    chunk.size = size;
    chunk.data = std::move(*decoded);
    return chunk;
}

} // namespace

std::optional<QByteArray> SyncNodeWire::servedChunk(const QString& path, qint64 offset, const QByteArray& key,
                                                     const QByteArray& ad) {
    if (offset < 0) return std::nullopt;
    SyncFileChunk chunk;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        chunk.miss = true;
        return sealedEnvelope(key, chunkPayload(chunk), ad);
    }
    // Fresh buffers of this size cost a page fault every 4 KiB on each chunk; these are kept.
    thread_local QByteArray data, payload;
    chunk.size = f.size();
    data.resize(0);
    if (offset < chunk.size) {
        if (!f.seek(offset)) return std::nullopt;
        data.resize(qsizetype(std::min(kChunkBytes, chunk.size - offset)));
        const qint64 got = f.read(data.data(), data.size());
        if (got < 0) return std::nullopt;
        data.resize(qsizetype(got));
    }
    chunk.eof = offset + data.size() >= chunk.size;
    chunkPayloadInto(chunk, data, payload);
    return sealedEnvelope(key, payload, ad);
}

SyncFileChunk SyncNodeWire::openChunk(const QByteArray& key, QByteArrayView sealed, const QByteArray& ad) {
    thread_local QByteArray plain;
    SyncCrypto::openTextInto(key, sealed, ad, plain);
    return readChunkPayload(plain);
}

QByteArray SyncNodeWire::chunkPayload(const SyncFileChunk& chunk) {
    QByteArray out;
    chunkPayloadInto(chunk, chunk.data, out);
    return out;
}

void SyncNodeWire::chunkPayloadInto(const SyncFileChunk& chunk, QByteArrayView data, QByteArray& out) {
    if (chunk.miss) {
        out = QByteArrayLiteral("{\"miss\":true}");
        return;
    }
    const QByteArray size = QByteArray::number(chunk.size);
    const QByteArrayView eof = chunk.eof ? QByteArrayView("true}") : QByteArrayView("false}");
    const qsizetype dataChars = base64::encodedSize(data.size());
    out.resize(kChunkSize.size() + size.size() + kChunkData.size() + dataChars + kChunkEof.size() + eof.size());
    char* o = out.data();
    const auto put = [&o](QByteArrayView part) {
        std::memcpy(o, part.data(), size_t(part.size()));
        o += part.size();
    };
    put(kChunkSize);
    put(size);
    put(kChunkData);
    base64::encodeInto(data, o);
    o += dataChars;
    put(kChunkEof);
    put(eof);
}

SyncFileChunk SyncNodeWire::readChunkPayload(const QByteArray& text) {
    if (std::optional<SyncFileChunk> direct = readDirectChunkPayload(text)) return std::move(*direct);
    JsonReader::Result read = JsonReader::read(text, JsonReader::Limits{});
    if (!read.ok()) throw std::runtime_error("sealed payload: not UTF-8 JSON");
    if (!read.value.is_object()) throw std::runtime_error("sealed answer is not an object");
    const nlohmann::ordered_json& answer = read.value;
    SyncFileChunk chunk;
    if (SyncNodeJson::isTrue(answer, "miss")) {
        chunk.miss = true;
        return chunk;
    }
    const std::optional<qint64> size = SyncNodeJson::integer(answer, "sz");
    const auto data = answer.find("d");
    if (!size || *size < 0 || data == answer.end() || !data->is_string()) throwMalformedChunk();
    const std::string& text64 = data->get_ref<const std::string&>();
    std::optional<QByteArray> decoded = base64::decode(QByteArrayView(text64.data(), qsizetype(text64.size())));
    if (!decoded) throwChunkNotBase64();
    chunk.size = *size;
    chunk.data = std::move(*decoded);
    chunk.eof = SyncNodeJson::isTrue(answer, "eof");
    return chunk;
}

QByteArray SyncNodeWire::sealedEnvelope(const QByteArray& key, const QByteArray& payload, const QByteArray& ad) {
    thread_local QByteArray sealed;
    SyncCrypto::sealBytesInto(key, payload, ad, sealed);
    const qsizetype chars = base64::encodedSize(sealed.size());
    QByteArray out(kEnvelopeHead.size() + chars + kEnvelopeTail.size(), Qt::Uninitialized);
    std::memcpy(out.data(), kEnvelopeHead.data(), size_t(kEnvelopeHead.size()));
    base64::encodeInto(sealed, out.data() + kEnvelopeHead.size());
    std::memcpy(out.data() + kEnvelopeHead.size() + chars, kEnvelopeTail.data(), size_t(kEnvelopeTail.size()));
    return out;
}

std::optional<QByteArrayView> SyncNodeWire::envelopeSealed(QByteArrayView body) {
    if (!body.startsWith(kEnvelopeHead) || !body.endsWith(kEnvelopeTail)) return std::nullopt;
    if (body.size() < kEnvelopeHead.size() + kEnvelopeTail.size()) return std::nullopt;
    const QByteArrayView sealed = body.sliced(kEnvelopeHead.size(), body.size() - kEnvelopeHead.size() - kEnvelopeTail.size());
    if (!plainJsonText(sealed)) return std::nullopt;
    return sealed;
}

} // namespace zelvora
