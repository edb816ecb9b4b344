/*
 * Checks how a piece of a file travels between nodes and how the pieces become a file again. On
 * the sending side a chunk becomes JSON text, is sealed, and is wrapped in an envelope with the
 * single member `c`; reading goes back the same way, and results are compared with the general
 * JSON reader and opener. The writer tests follow its loop: take room, fill it, wait if the writer
 * is full, put the bytes at their offset, and finish at the end. A cancelled writer accepts
 * further calls but can no longer finish.
 */
#include "services/sync/sync_crypto.h"
#include "services/sync/lan/sync_node_chunk.h"
#include "support/temp_home.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zelvora;

namespace {

using Json = nlohmann::ordered_json;

// Byte i is (i × 131 + 7) mod 256, so it starts 7, 138, 13. As 131 is odd, all 256 values occur
// before the pattern repeats, and a piece taken from a slightly wrong offset does not compare
// equal.
QByteArray patternedBytes(qsizetype n) {
    QByteArray b(n, Qt::Uninitialized);
    // Through one pointer: unoptimised, operator[]'s sharing check at every byte cost seconds.
    char* const out = b.data();
    for (qsizetype i = 0; i < n; ++i) out[i] = char((i * 131 + 7) & 0xff);
    return b;
}

// The chunk as the JSON reader sees it: what every peer must be able to read.
Json asJson(const QByteArray& text) { return Json::parse(text.toStdString()); }

TEST(SyncNodeWire, AChunkPayloadIsTheJsonPeersExpectAndReadsBack) {
    // `size` is that of the whole file and not of the piece, so it need not match the data: the
    // last case carries two bytes without being the end.
    const struct {
        qint64 size;
        QByteArray data;
        bool eof;
    } cases[] = {{0, {}, true}, {7, "receipt", true}, {1000000, patternedBytes(524288), false}, {2, "ab", false}};
    for (const auto& c : cases) {
        SyncFileChunk chunk;
        chunk.size = c.size;
        chunk.data = c.data;
        chunk.eof = c.eof;
        const QByteArray text = SyncNodeWire::chunkPayload(chunk);
        Json expected = Json::object();
        expected["sz"] = c.size;
        expected["d"] = c.data.toBase64().toStdString();
        expected["eof"] = c.eof;
        EXPECT_EQ(asJson(text), expected) << c.size;
        // Stricter than the comparison before it: the text must match byte for byte, including
        // member order and the absence of spaces. The ordered JSON type keeps sz, d, eof as
        // inserted.
        EXPECT_EQ(text.toStdString(), expected.dump()) << c.size;
        const SyncFileChunk back = SyncNodeWire::readChunkPayload(text);
        EXPECT_FALSE(back.miss);
        EXPECT_EQ(back.size, c.size);
        EXPECT_EQ(back.data, c.data);
        EXPECT_EQ(back.eof, c.eof);
    }
    // A miss is written with that one member only; size, data and eof are left out.
    SyncFileChunk miss;
    miss.miss = true;
    EXPECT_EQ(asJson(SyncNodeWire::chunkPayload(miss)), Json({{"miss", true}}));
    EXPECT_TRUE(SyncNodeWire::readChunkPayload(SyncNodeWire::chunkPayload(miss)).miss);
}

// Peers may write the same answer another way; each form reads as the JSON says.
TEST(SyncNodeWire, ChunksWrittenAnotherWayReadTheSame) {
    const struct {
        const char* text;
        qint64 size;
        const char* data;
        bool eof;
    } cases[] = {
        {R"({"sz":3,"d":"Pz4/","eof":true})", 3, "?>?", true},
        {R"({"sz":3,"d":"Pz4\/","eof":true})", 3, "?>?", true},
        {R"({ "sz" : 3, "d" : "Pz4/", "eof" : true })", 3, "?>?", true},
        {R"({"eof":true,"d":"Pz4/","sz":3})", 3, "?>?", true},
        {R"({"sz":3,"d":"Pz4/","eof":true,"x":"y"})", 3, "?>?", true},
        {R"({"sz":3.0,"d":"Pz4/"})", 3, "?>?", false},
        {R"({"sz":3,"d":"Pz4/","eof":1})", 3, "?>?", false},
        {R"({"sz":3,"d":"Pz4/","eof":false})", 3, "?>?", false},
        {R"({"sz":0,"d":"","eof":true})", 0, "", true},
        {R"({"sz":3,"d":"\u0059S9i","eof":true})", 3, "a/b", true},
        {R"({"miss":true,"sz":3,"d":"Pz4/"})", -1, "", false},
    };
    // "Pz4/" is base64 for "?>?" and was picked for its slash, which JSON may also write as `\/`.
    // Only a literal true sets eof: 1, false and a missing member all read as false. Size -1 marks
    // the row that must read as a miss, even though it has data too.
    for (const auto& c : cases) {
        const SyncFileChunk chunk = SyncNodeWire::readChunkPayload(QByteArray(c.text));
        if (c.size < 0) {
            EXPECT_TRUE(chunk.miss) << c.text;
            continue;
        }
        EXPECT_FALSE(chunk.miss) << c.text;
        EXPECT_EQ(chunk.size, c.size) << c.text;
        EXPECT_EQ(chunk.data, QByteArray(c.data)) << c.text;
        EXPECT_EQ(chunk.eof, c.eof) << c.text;
    }
}

TEST(SyncNodeWire, MalformedChunksAreRefused) {
    // The expected message shows which step refuses: reading the JSON, requiring an object,
    // checking the members, or decoding the base64. A size beyond 64 bits already fails in the
    // first step, while -1 gets as far as the members.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"sz":-1,"d":"","eof":true})", "malformed file chunk"},
        {R"({"sz":"3","d":"YS9i","eof":true})", "malformed file chunk"},
        {R"({"sz":3,"d":7,"eof":true})", "malformed file chunk"},
        {R"({"sz":3,"eof":true})", "malformed file chunk"},
        {R"({"sz":99999999999999999999,"d":"","eof":true})", "sealed payload: not UTF-8 JSON"},
        {R"({"sz":3,"d":"YS9i!","eof":true})", "file chunk is not base64"},
        {R"({"sz":3,"d":"YS 9i","eof":true})", "file chunk is not base64"},
        {R"({"sz":03,"d":"YS9i","eof":true})", "sealed payload: not UTF-8 JSON"},
        {R"({"sz":3,"d":"YS9i","eof":true}x)", "sealed payload: not UTF-8 JSON"},
        {R"({"sz":3,"d":"YS9i","eof":tru})", "sealed payload: not UTF-8 JSON"},
        {R"([3,"YS9i",true])", "sealed answer is not an object"},
        {"", "sealed payload: not UTF-8 JSON"},
    };
    for (const auto& c : cases) {
        try {
            (void)SyncNodeWire::readChunkPayload(QByteArray(c.text));
            // Reached only when nothing was thrown. An exception that is no runtime_error is not
            // caught here and fails the test too.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error) << c.text;
        }
    }
}

// Only the envelope as this system writes it skips the JSON reader; anything that reads
// otherwise as JSON (escapes, more members, spaces) is left to the reader.
TEST(SyncNodeWire, OnlyAPlainEnvelopeSkipsTheReader) {
    // A null `sealed` means the shortcut must decline, even for bodies that are valid JSON; the
    // last two rows are cut off before the closing characters.
    const struct {
        const char* body;
        const char* sealed;
    } cases[] = {
        {R"({"c":"QUJD"})", "QUJD"},
        {R"({"c":""})", ""},
        {R"({"c":"QU\/D"})", nullptr},
        {R"({"c":"QUJD","x":"y"})", nullptr},
        {R"({ "c":"QUJD"})", nullptr},
        {R"({"c":"QUJD"} )", nullptr},
        {R"({"d":"QUJD"})", nullptr},
        {R"({"c":")", nullptr},
        {R"({"c":"QUJD")", nullptr},
    };
    for (const auto& c : cases) {
        // The result is a view into the body and owns nothing, so the body has to outlive it.
        const std::optional<QByteArrayView> got = SyncNodeWire::envelopeSealed(QByteArrayView(c.body));
        if (!c.sealed) {
            EXPECT_FALSE(got) << c.body;
            continue;
        }
        ASSERT_TRUE(got) << c.body;
        EXPECT_EQ(got->toByteArray(), QByteArray(c.sealed)) << c.body;
        // Where the shortcut is taken, it must give exactly what the JSON reader would.
        EXPECT_EQ(asJson(QByteArray(c.body))["c"], c.sealed) << c.body;
    }
}

TEST(SyncNodeWire, AServedChunkOpensOnlyForItsContextAndCarriesThePiece) {
    test::TempHome home;
    const QString path = home.path() + QStringLiteral("/file.bin");
    // Larger than one piece of 524288 bytes, so the file needs two: 600000 − 524288 = 75712 are
    // left for the second.
    const QByteArray bytes = patternedBytes(600000);
    {
        // The inner scope closes the file, so all its bytes are written out before it is served.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    const QByteArray key(32, 'k');
    const QByteArray ad = "v1|/v1/file|s|tok|3";
    // Offsets at the end and beyond it are both answered with no data and eof true, while the size
    // stays that of the whole file.
    const struct {
        qint64 offset;
        qsizetype from, length;
        bool eof;
    } cases[] = {{0, 0, 524288, false}, {524288, 524288, 75712, true}, {600000, 0, 0, true}, {700000, 0, 0, true}};
    for (const auto& c : cases) {
        const std::optional<QByteArray> envelope = SyncNodeWire::servedChunk(path, c.offset, key, ad);
        ASSERT_TRUE(envelope) << c.offset;
        // Points into `envelope`, which therefore has to stay alive for the rest of the round.
        const std::optional<QByteArrayView> sealed = SyncNodeWire::envelopeSealed(*envelope);
        ASSERT_TRUE(sealed) << c.offset;
        const SyncFileChunk chunk = SyncNodeWire::openChunk(key, *sealed, ad);
        EXPECT_EQ(chunk.size, 600000) << c.offset;
        EXPECT_EQ(chunk.data, bytes.mid(c.from, c.length)) << c.offset;
        EXPECT_EQ(chunk.eof, c.eof) << c.offset;
        // The same answer through the general opener reads the same.
        const Json opened = SyncCrypto::openNow(key, QString::fromLatin1(sealed->toByteArray()), ad);
        EXPECT_EQ(opened["sz"], 600000);
        EXPECT_EQ(opened["eof"], c.eof);
        // The context differs only in its last character, 3 against 4, and the next line changes
        // only the key; either is enough to keep the chunk from opening.
        EXPECT_THROW(SyncNodeWire::openChunk(key, *sealed, "v1|/v1/file|s|tok|4"), SyncCryptoError);
        EXPECT_THROW(SyncNodeWire::openChunk(QByteArray(32, 'j'), *sealed, ad), SyncCryptoError);
    }
    // A negative offset gives no envelope at all, whereas a file that is not there gives a sealed
    // answer saying miss.
    EXPECT_FALSE(SyncNodeWire::servedChunk(path, -1, key, ad));
    const std::optional<QByteArray> missing =
        SyncNodeWire::servedChunk(home.path() + QStringLiteral("/none.bin"), 0, key, ad);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(SyncNodeWire::openChunk(key, *SyncNodeWire::envelopeSealed(*missing), ad).miss);
}

// Returns an empty array both for an empty file and for one that cannot be opened, so callers that
// need the file compare its content.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SyncFileWriter, ChunksHandedOverInOrderMakeTheFileThoughTheirRoomIsUsedAgain) {
    test::TempHome home;
    const QString path = home.path() + QStringLiteral("/fetch.part");
    const QByteArray whole = patternedBytes(40 * 1000 + 17);
    SyncFileWriter writer(path);
    qint64 at = 0;
    int reused = 0;
    while (at < whole.size()) {
        // Chunks of uneven lengths, each written into room the writer gave back after an earlier one.
        const qsizetype length = std::min<qsizetype>(1000 + (at / 1000) % 7 * 300, whole.size() - at);
        // Room with capacity is a buffer from an earlier chunk. It is overwritten here, so a
        // writer that gave it back before saving its bytes would spoil the file.
        QByteArray room = writer.room();
        if (room.capacity() > 0) reused += 1;
        room.resize(length);
        std::memcpy(room.data(), whole.constData() + at, size_t(length));
        // A full writer has to be waited for before the next put. The buffer is moved into the
        // writer and must not be touched afterwards.
        if (writer.full()) writer.waitForRoom();
        writer.put(at, std::move(room));
        at += length;
    }
    EXPECT_EQ(writer.finish(true), whole.size());
    EXPECT_EQ(readFile(path), whole);
    // Makes sure that buffers really came back; otherwise the test would pass without trying
    // reuse.
    EXPECT_GT(reused, 0);
}

TEST(SyncFileWriter, NeverWritesThroughWhatIsAlreadyAtItsPath) {
    test::TempHome home;
    const QString kept = home.path() + QStringLiteral("/kept.bin");
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    const QString link = home.path() + QStringLiteral("/link.part");
    ASSERT_TRUE(QFile::link(kept, link));
    const QString dangling = home.path() + QStringLiteral("/dangling.part");
    // A link to nothing: opening it for writing in the usual way would create the file it points
    // to, which is checked for below.
    ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/nowhere.bin"), dangling));
    for (const QString& path : {kept, link, dangling})
        EXPECT_THROW(SyncFileWriter{path}, std::runtime_error) << path.toStdString();
    EXPECT_EQ(readFile(kept), "kept");
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/nowhere.bin")));
    // A missing parent folder is reported by the constructor as well, before any chunk is handed
    // over.
    EXPECT_THROW(SyncFileWriter{home.path() + QStringLiteral("/no/folder.part")}, std::runtime_error);
}

TEST(SyncFileWriter, AGivenUpFetchWritesNothingMoreAndCannotBeFinished) {
    test::TempHome home;
    const QString path = home.path() + QStringLiteral("/fetch.part");
    SyncFileWriter writer(path);
    // Whether this piece reaches the disk before the cancel is left open; the test only insists
    // that the second one does not.
    writer.put(0, "first");
    writer.cancel();
    writer.put(5, "second");
    // Nothing waits on a writer that has stopped.
    writer.waitForRoom();
    // A stopped writer must not look full, or the fetch loop would go on waiting for room.
    EXPECT_FALSE(writer.full());
    // Even when asked to finish as complete it throws, so a partial file cannot pass for a whole
    // one.
    EXPECT_THROW(writer.finish(true), std::runtime_error);
    EXPECT_FALSE(readFile(path).contains("second"));
}

} // namespace
