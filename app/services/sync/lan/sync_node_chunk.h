#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>

namespace zelvora {

// One answer of "/v1/file" or "/v1/snapget": the file's length, a piece of it from the asked
// offset and whether that piece reaches the end; or that the file is not there.
struct SyncFileChunk {
    bool miss = false;
    qint64 size = 0;
    QByteArray data;
    bool eof = false;
};

// File chunks in the form they travel. A chunk is base64 in sealed JSON in a JSON envelope, and
// the general JSON lexer and serialiser cost more than the rest of a transfer, so the forms this
// system writes are built and read directly; whatever else a peer sends goes through the reader.
struct SyncNodeWire {
    // At most this much of a file per answer.
    static constexpr qint64 kChunkBytes = 524288;
    // {"c":"…"}: what a sealed answer in our own form is around its sealed text.
    static constexpr QByteArrayView kEnvelopeHead = "{\"c\":\"";
    static constexpr QByteArrayView kEnvelopeTail = "\"}";
    // Whether `text` holds neither a quote nor a backslash: then a JSON text of it is those very
    // bytes, and whatever in it is no base64 the decoder refuses.
    static bool plainJsonText(QByteArrayView text);

    // The server's whole answer for the file at `path` from `offset`, sealed under `key` for `ad`
    // in its envelope: a miss when the file cannot be opened, none when the offset is negative or
    // cannot be reached. Its buffers stay with the thread for the next chunk.
    static std::optional<QByteArray> servedChunk(const QString& path, qint64 offset, const QByteArray& key,
                                                 const QByteArray& ad);
    // The client's side: a sealed answer opened and read, its bytes decoded into `room` when it is
    // written in our own form. Throws SyncCryptoError when it does not open, std::runtime_error as
    // `readChunkPayload`.
    static SyncFileChunk openChunk(const QByteArray& key, QByteArrayView sealed, const QByteArray& ad,
                                   QByteArray room = {});

    // {"sz":N,"d":"<base64>","eof":true|false}, or {"miss":true}.
    static QByteArray chunkPayload(const SyncFileChunk& chunk);
    static void chunkPayloadInto(const SyncFileChunk& chunk, QByteArrayView data, QByteArray& out);
    // A chunk payload as any peer may write it, "d" decoded. Throws std::runtime_error when it is
    // no JSON object, or has no whole "sz" and text "d", or "d" is no base64.
    static SyncFileChunk readChunkPayload(const QByteArray& text);

    // {"c":"<the sealed payload>"}, sealed under `key` for `ad`, in one buffer.
    static QByteArray sealedEnvelope(const QByteArray& key, const QByteArray& payload, const QByteArray& ad);
    // The sealed text of an envelope written as `sealedEnvelope` writes it: {"c":"…"} with no quote
    // or backslash between. None for any other text, which the JSON reader then has to read.
    static std::optional<QByteArrayView> envelopeSealed(QByteArrayView body);
};

// A fetched file's write-back is started every this many bytes, so the flush before its rename
// has little left.
inline constexpr qint64 kFileWriteBackBytes = qint64(8) << 20;

// The one writer of a fetch's temporary file. Chunks handed to it in the order of their offsets
// are written by its own thread while the next ones are fetched and opened: no two threads wait
// on the file's lock, and neither the bytes nor the disk pass through the UI thread. The file is
// opened once and flushed once, in `finish`.
class SyncFileWriter {
public:
    // Chunks handed over and not yet written before `full` says so.
    static constexpr qsizetype kBacklog = 8;

    // A new file at `path`: never one already there, nor through a link left there.
    // Throws std::runtime_error when it cannot be made.
    explicit SyncFileWriter(const QString& path);
    ~SyncFileWriter();
    SyncFileWriter(const SyncFileWriter&) = delete;
    SyncFileWriter& operator=(const SyncFileWriter&) = delete;

    // Room for the next chunk's bytes, taken from chunks already written. Any thread.
    QByteArray room();
    // `bytes` to be written at `offset`, after everything handed over before.
    void put(qint64 offset, QByteArray bytes);
    bool full() const;
    // Blocks until the backlog is below `kBacklog`, or the writer has stopped.
    void waitForRoom();
    // Blocks until everything handed over is written, flushes it to the disk when `flush`, and
    // closes the file: its length. Throws std::runtime_error when a write, the flush or the close
    // failed, or after `cancel`.
    qint64 finish(bool flush);
    // What is not written yet is dropped and the writer stops; `finish` then only fails.
    void cancel();

private:
    struct State;
    std::unique_ptr<State> _s;
};

} // namespace zelvora
