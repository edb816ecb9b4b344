/*
 * Builds and reads the answers that carry a file between peers, and writes a fetched file to disk.
 * To serve a chunk, a piece of the file becomes a JSON payload, is sealed, and goes as base64 into
 * an envelope; the client takes the same steps backwards. The wire functions share no state except
 * buffers kept per thread. The writer runs one thread over a queue: its owner hands over pieces
 * with `put`, then calls `finish` for the file's length or `cancel` to give up.
 */
#include "services/sync/lan/sync_node_chunk.h"

#include "services/sync/sync_crypto.h"
#include "services/sync/lan/sync_node_json.h"
#include "util/base64.h"
#include "util/json_reader.h"
#include "util/kill_point.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zelvora {

namespace {

constexpr QByteArrayView kEnvelopeHead = SyncNodeWire::kEnvelopeHead;
constexpr QByteArrayView kEnvelopeTail = SyncNodeWire::kEnvelopeTail;
constexpr QByteArrayView kChunkSize = "{\"sz\":";
constexpr QByteArrayView kChunkData = ",\"d\":\"";
constexpr QByteArrayView kChunkEof = "\",\"eof\":";
// The most digits of a length that cannot pass a 64-bit integer.
constexpr qsizetype kMaxLengthDigits = 18;

bool plainJsonText(QByteArrayView text) { return SyncNodeWire::plainJsonText(text); }

[[noreturn]] void throwMalformedChunk() { throw std::runtime_error("malformed file chunk"); }
[[noreturn]] void throwChunkNotBase64() { throw std::runtime_error("file chunk is not base64"); }

// The direct form, "d" decoded into `data`; none when the text is written any other way.
std::optional<SyncFileChunk> readDirectChunkPayload(QByteArrayView text, QByteArray& data) {
    // In {"sz":3,"d":"YWJj","eof":true} the digit stands at index 6, the base64 runs from 13 up to
    // the quote at 17, and the flag must be the whole rest of the text. The payload {"miss":true}
    // already fails this first test and is left to the JSON reader.
    if (!text.startsWith(kChunkSize)) return std::nullopt;
    qsizetype at = kChunkSize.size();
    const qsizetype digitsFrom = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    const qsizetype digits = at - digitsFrom;
    // JSON allows no leading zero, so "07" is left for the general reader to judge, while a lone
    // "0" passes.
    if (digits == 0 || digits > kMaxLengthDigits || (digits > 1 && text[digitsFrom] == '0')) return std::nullopt;
    qint64 size = 0;
    for (qsizetype i = digitsFrom; i < at; ++i) size = size * 10 + (text[i] - '0');
    if (!text.sliced(at).startsWith(kChunkData)) return std::nullopt;
    at += kChunkData.size();
    const qsizetype dataFrom = at;
    const auto* quote = static_cast<const char*>(std::memchr(text.data() + at, '"', size_t(text.size() - at)));
    if (!quote) return std::nullopt;
    at = quote - text.data();
    const QByteArrayView text64 = text.sliced(dataFrom, at - dataFrom);
    if (!plainJsonText(text64)) return std::nullopt;
    const QByteArrayView rest = text.sliced(at);
    if (!rest.startsWith(kChunkEof)) return std::nullopt;
    const QByteArrayView flag = rest.sliced(kChunkEof.size());
    SyncFileChunk chunk;
    if (flag == "true}")
        chunk.eof = true;
    else if (flag != "false}")
        return std::nullopt;
    // Each return of none comes before this decode, so a caller that falls back to the JSON reader
    // finds `data` untouched. Text that got this far has the direct form, so bad base64 is an
    // error and no reason to fall back.
    if (!base64::decodeInto(text64, data)) throwChunkNotBase64();
    chunk.size = size;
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
    // The buffer may still hold this thread's last chunk. An offset at or past the end leaves it
    // empty, and the answer is then no bytes with "eof" true.
    data.resize(0);
    if (offset < chunk.size) {
        if (!f.seek(offset)) return std::nullopt;
        // For a file of 1000000 bytes, offset 0 asks for 524288 bytes and offset 524288 for the
        // remaining 475712.
        data.resize(qsizetype(std::min(kChunkBytes, chunk.size - offset)));
        const qint64 got = f.read(data.data(), data.size());
        if (got < 0) return std::nullopt;
        data.resize(qsizetype(got));
    }
    // Counted from the bytes really read: after a short read "eof" stays false, so the peer asks
    // again from where it stands.
    chunk.eof = offset + data.size() >= chunk.size;
    chunkPayloadInto(chunk, data, payload);
    return sealedEnvelope(key, payload, ad);
}

bool SyncNodeWire::plainJsonText(QByteArrayView text) {
    return std::memchr(text.data(), '"', size_t(text.size())) == nullptr &&
           std::memchr(text.data(), '\\', size_t(text.size())) == nullptr;
}

SyncFileChunk SyncNodeWire::openChunk(const QByteArray& key, QByteArrayView sealed, const QByteArray& ad,
                                      QByteArray room) {
    // Chunks come one after another on the same workers: the opened text's room is kept for the next.
    thread_local QByteArray plain;
    SyncCrypto::openTextInto(key, sealed, ad, plain);
    if (std::optional<SyncFileChunk> direct = readDirectChunkPayload(plain, room)) {
        direct->data = std::move(room);
        return std::move(*direct);
    }
    return readChunkPayload(plain);
}

QByteArray SyncNodeWire::chunkPayload(const SyncFileChunk& chunk) {
    QByteArray out;
    chunkPayloadInto(chunk, chunk.data, out);
    return out;
}

// `data` is passed apart from the chunk so that a served piece is encoded straight from its
// buffer; `chunk.data` is not read here. It must not lie inside `out`, which is resized before
// `data` is encoded.
void SyncNodeWire::chunkPayloadInto(const SyncFileChunk& chunk, QByteArrayView data, QByteArray& out) {
    if (chunk.miss) {
        out = QByteArrayLiteral("{\"miss\":true}");
        return;
    }
    const QByteArray size = QByteArray::number(chunk.size);
    const QByteArrayView eof = chunk.eof ? QByteArrayView("true}") : QByteArrayView("false}");
    const qsizetype dataChars = base64::encodedSize(data.size());
    // This sum has to match what is written below, because `put` checks no bounds. Three bytes of
    // a 3-byte file with "eof" true take 6+1+6+4+8+5 = 30.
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
    QByteArray bytes;
    if (std::optional<SyncFileChunk> direct = readDirectChunkPayload(text, bytes)) {
        direct->data = std::move(bytes);
        return std::move(*direct);
    }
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
    // The direct form wants a digit right after "sz", so a size of -1 comes down to this check and
    // is refused.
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
    // The bytes start uninitialised, so the three writes below must cover the whole length: 30
    // sealed bytes give 40 characters, with a head of 6 and a tail of 2 that makes 48.
    QByteArray out(kEnvelopeHead.size() + chars + kEnvelopeTail.size(), Qt::Uninitialized);
    std::memcpy(out.data(), kEnvelopeHead.data(), size_t(kEnvelopeHead.size()));
    base64::encodeInto(sealed, out.data() + kEnvelopeHead.size());
    std::memcpy(out.data() + kEnvelopeHead.size() + chars, kEnvelopeTail.data(), size_t(kEnvelopeTail.size()));
    return out;
}

std::optional<QByteArrayView> SyncNodeWire::envelopeSealed(QByteArrayView body) {
    if (!body.startsWith(kEnvelopeHead) || !body.endsWith(kEnvelopeTail)) return std::nullopt;
    // Head and tail can share a quote: the 7 bytes {"c":"} pass both tests above, and without this
    // check the length taken below would be -1.
    if (body.size() < kEnvelopeHead.size() + kEnvelopeTail.size()) return std::nullopt;
    const QByteArrayView sealed = body.sliced(kEnvelopeHead.size(), body.size() - kEnvelopeHead.size() - kEnvelopeTail.size());
    if (!plainJsonText(sealed)) return std::nullopt;
    return sealed;
}

// --- the fetch's writer --------------------------------------------------------------------------

namespace {
// Written chunks whose room is kept for the next ones.
constexpr qsizetype kKeptRooms = 4;
} // namespace

struct SyncFileWriter::State {
    int fd = -1;
    mutable std::mutex lock;
    // Both sides wait on this one condition, the thread for work and a caller for room, so changes
    // are announced with `notify_all`.
    std::condition_variable changed;
    std::deque<std::pair<qint64, QByteArray>> backlog;
    std::vector<QByteArray> rooms;
    bool writing = false;
    bool closing = false;
    bool cancelled = false;
    std::string failure;
    std::thread thread;

    // Holds the lock around the queue and the flags but not while writing, so `put`, `room` and
    // `full` do not wait for the disk.
    void run() {
        qint64 writeBackFrom = 0, writtenTo = 0;
        for (;;) {
            std::pair<qint64, QByteArray> next;
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [this] { return !backlog.empty() || closing || cancelled; });
                // Closing does not end the loop while chunks are left; they are written first.
                // Cancelling ends it whatever is queued.
                if (backlog.empty() || cancelled) return;
                next = std::move(backlog.front());
                backlog.pop_front();
                writing = true;
            }
            const std::string error = write(next.first, next.second);
            if (error.empty()) killPoint("sync.file_written");
            // Whatever is left of the file's write-back is started in ranges, not per chunk.
            writtenTo = std::max(writtenTo, next.first + next.second.size());
            // With chunks of 524288 bytes the sixteenth brings the distance to 8388608, and
            // write-back of that range is started. The result is ignored because this is only a
            // head start; the flush in `finish` is what reports an error.
            if (error.empty() && writtenTo - writeBackFrom >= kFileWriteBackBytes) {
                (void)::sync_file_range(fd, off_t(writeBackFrom), off_t(writtenTo - writeBackFrom), SYNC_FILE_RANGE_WRITE);
                writeBackFrom = writtenTo;
            }
            std::lock_guard<std::mutex> hold(lock);
            writing = false;
            // The first failure is kept for `finish`. Setting `cancelled` makes `put` drop what
            // still comes and lets `waitForRoom` return, which would otherwise wait for a thread
            // that has ended.
            if (!error.empty() && failure.empty()) {
                failure = error;
                cancelled = true;
                backlog.clear();
            }
            if (qsizetype(rooms.size()) < kKeptRooms) rooms.push_back(std::move(next.second));
            changed.notify_all();
        }
    }

    std::string write(qint64 offset, const QByteArray& bytes) const {
        const char* at = bytes.constData();
        qint64 left = bytes.size(), where = offset;
        while (left > 0) {
            const ssize_t n = ::pwrite(fd, at, size_t(left), off_t(where));
            if (n < 0 && errno == EINTR) continue;
            // A short write goes round again for the rest. A write of zero bytes counts as failed,
            // since repeating it could loop forever.
            if (n <= 0) return "cannot write the temporary file";
            at += n;
            where += n;
            left -= n;
        }
        return {};
    }

    // Runs from `finish` and again from the destructor, where the second call finds the thread
    // joined already. The lock is let go before the join because the thread needs it to reach its
    // end.
    void stop() {
        {
            std::lock_guard<std::mutex> hold(lock);
            closing = true;
            changed.notify_all();
        }
        if (thread.joinable()) thread.join();
    }
};

SyncFileWriter::SyncFileWriter(const QString& path) : _s(std::make_unique<State>()) {
    // O_EXCL: a new file only, so a link left at the temporary path is never written through.
    _s->fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (_s->fd < 0) throw std::runtime_error("cannot open the temporary file");
    _s->thread = std::thread([s = _s.get()] { s->run(); });
}

SyncFileWriter::~SyncFileWriter() {
    cancel();
    _s->stop();
    if (_s->fd >= 0) ::close(_s->fd);
}

QByteArray SyncFileWriter::room() {
    std::lock_guard<std::mutex> hold(_s->lock);
    if (_s->rooms.empty()) return {};
    QByteArray out = std::move(_s->rooms.back());
    _s->rooms.pop_back();
    return out;
}

void SyncFileWriter::put(qint64 offset, QByteArray bytes) {
    std::lock_guard<std::mutex> hold(_s->lock);
    if (_s->cancelled || _s->closing) return;
    _s->backlog.emplace_back(offset, std::move(bytes));
    _s->changed.notify_all();
}

bool SyncFileWriter::full() const {
    std::lock_guard<std::mutex> hold(_s->lock);
    // False after a cancel, as there is nothing left to wait for. `put` does not enforce the limit
    // itself, so the caller has to ask first.
    return !_s->cancelled && _s->backlog.size() >= size_t(kBacklog);
}

void SyncFileWriter::waitForRoom() {
    std::unique_lock<std::mutex> hold(_s->lock);
    _s->changed.wait(hold, [this] { return _s->cancelled || _s->backlog.size() < size_t(kBacklog); });
}

qint64 SyncFileWriter::finish(bool flush) {
    // The join comes first: after it no other thread uses the descriptor, and the failure read
    // below is final.
    _s->stop();
    std::string failure;
    {
        std::lock_guard<std::mutex> hold(_s->lock);
        failure = _s->cancelled && _s->failure.empty() ? std::string("the fetch was given up") : _s->failure;
    }
    if (_s->fd < 0) throw std::runtime_error("the temporary file is closed");
    // Taken out of the state, so the destructor does not close it a second time and another
    // `finish` is refused by the check above.
    const int fd = std::exchange(_s->fd, -1);
    struct stat info {};
    // On the disk before it takes the real name, so a file under that name is always whole.
    if (failure.empty() && flush && ::fsync(fd) != 0) failure = "cannot write the temporary file";
    if (failure.empty() && ::fstat(fd, &info) != 0) failure = "cannot write the temporary file";
    if (::close(fd) != 0 && failure.empty()) failure = "cannot write the temporary file";
    if (!failure.empty()) throw std::runtime_error(failure);
    return qint64(info.st_size);
}

// Does not wait: a chunk being written is completed, and the thread ends when it next looks at the
// flag.
void SyncFileWriter::cancel() {
    std::lock_guard<std::mutex> hold(_s->lock);
    _s->cancelled = true;
    _s->backlog.clear();
    _s->changed.notify_all();
}

} // namespace zelvora
