// What sync's crypto costs: AES-256-GCM over a 512 KiB file chunk, the whole seal and open of a
// 512 KiB page of changes (beside OpenSSL's AES-GCM and base64 of the same page, the JSON shown
// apart), and the group key's derivation (beside OpenSSL's PBKDF2); beside the openssl command
// doing the same work in the same run (its own speed figure, and its kdf timed as a process).
#include "bench_support.h"
#include "services/sync/lan/sync_page_reader.h"
#include "services/sync/lan/sync_wire_text.h"
#include "services/sync/sync_crypto.h"
#include "support/await_task.h"
#include "util/base64.h"
#include "util/crypto/crypto.h"
#include "util/json_reader.h"
#include "util/json_writer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>
#include <cstring>
#include <openssl/evp.h>

using namespace zelvora;

namespace {

constexpr int kChunkBytes = 512 * 1024;

const QByteArray& benchKey() {
    static const QByteArray key = crypto::randomBytes(32);
    return key;
}

// A page of contact-sized changes whose compact JSON text has about 512 KiB.
const nlohmann::ordered_json& benchPage() {
    static const nlohmann::ordered_json page = [] {
        nlohmann::ordered_json changes = nlohmann::ordered_json::array();
        size_t bytes = 0;
        for (int i = 0; bytes < size_t(kChunkBytes); ++i) {
            nlohmann::ordered_json row{{"id", i},
                                       {"name", "Contact " + std::to_string(i)},
                                       {"email", "person" + std::to_string(i) + "@example.org"},
                                       {"note", "모임에서 만난 분, 다음 주에 다시 연락하기로 함 " + std::to_string(i)}};
            changes.push_back(nlohmann::ordered_json{{"t", "contacts"},
                                                     {"rid", std::to_string(i)},
                                                     {"op", "u"},
                                                     {"ts", 1700000000000 + i},
                                                     {"o", "dev-a"},
                                                     {"row", row},
                                                     {"seq", i}});
            bytes += changes.back().dump().size() + 1;
        }
        return nlohmann::ordered_json{{"changes", changes}, {"upto", 1000}, {"more", true}};
    }();
    return page;
}

void BM_AesGcmSeal512KiB(benchmark::State& state) {
    const QByteArray plain = crypto::randomBytes(kChunkBytes);
    const QByteArray nonce = crypto::randomBytes(12);
    for (auto _ : state)
        benchmark::DoNotOptimize(crypto::aesGcmSeal(benchKey(), nonce, plain, "v1|/v1/file|s|token|7"));
    state.SetBytesProcessed(state.iterations() * kChunkBytes);
}
BENCHMARK(BM_AesGcmSeal512KiB);

// The floors beside the page figures: base64 of the sealed bytes of a page, both ways.
void BM_Base64Encode512KiB(benchmark::State& state) {
    const QByteArray bytes = crypto::randomBytes(kChunkBytes + 28);
    for (auto _ : state) benchmark::DoNotOptimize(base64::encode(bytes));
    state.SetBytesProcessed(state.iterations() * kChunkBytes);
}
BENCHMARK(BM_Base64Encode512KiB);

void BM_Base64Decode512KiB(benchmark::State& state) {
    const QByteArray text = base64::encode(crypto::randomBytes(kChunkBytes + 28));
    QByteArray out;
    for (auto _ : state) benchmark::DoNotOptimize(base64::decodeInto(text, out));
    state.SetBytesProcessed(state.iterations() * kChunkBytes);
}
BENCHMARK(BM_Base64Decode512KiB);

// The parts of a page's seal and open that are JSON: writing its compact text, reading it back.
void BM_PageJsonText(benchmark::State& state) {
    const size_t bytes = benchPage().dump().size();
    for (auto _ : state) benchmark::DoNotOptimize(JsonWriter::compact(benchPage()));
    state.SetBytesProcessed(state.iterations() * qint64(bytes));
}
BENCHMARK(BM_PageJsonText)->Unit(benchmark::kMillisecond);

void BM_PageJsonRead(benchmark::State& state) {
    const std::string text = benchPage().dump();
    const QByteArray bytes = QByteArray::fromStdString(text);
    for (auto _ : state) benchmark::DoNotOptimize(JsonReader::read(bytes, JsonReader::Limits{}));
    state.SetBytesProcessed(state.iterations() * qint64(text.size()));
}
BENCHMARK(BM_PageJsonRead)->Unit(benchmark::kMillisecond);

void BM_SyncSealNowPage512KiB(benchmark::State& state) {
    const size_t bytes = benchPage().dump().size();
    for (auto _ : state)
        benchmark::DoNotOptimize(SyncCrypto::sealNow(benchKey(), benchPage(), "v1|/v1/pull|s|token|7"));
    state.SetBytesProcessed(state.iterations() * qint64(bytes));
    bench::setFloor(state, "BM_FloorSealPage512KiB");
}
BENCHMARK(BM_SyncSealNowPage512KiB)->Unit(benchmark::kMillisecond);

// The floor of a page's seal: its compact text (written beforehand: no JSON writer here is faster
// than the figure's own, BM_PageJsonText), a nonce, OpenSSL's AES-256-GCM into one buffer, and
// OpenSSL's base64 of it.
void BM_FloorSealPage512KiB(benchmark::State& state) {
    const QByteArray text = QByteArray::fromStdString(benchPage().dump());
    for (auto _ : state) {
        const QByteArray nonce = crypto::randomBytes(crypto::kGcmNonceBytes);
        QByteArray sealed(crypto::kGcmNonceBytes + text.size() + crypto::kGcmTagBytes, Qt::Uninitialized);
        std::memcpy(sealed.data(), nonce.constData(), size_t(crypto::kGcmNonceBytes));
        crypto::aesGcmSealInto(benchKey(), nonce, text, "v1|/v1/pull|s|token|7", sealed.data() + crypto::kGcmNonceBytes);
        QByteArray base64(4 * ((sealed.size() + 2) / 3), Qt::Uninitialized);
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), reinterpret_cast<const unsigned char*>(sealed.constData()),
                        int(sealed.size()));
        benchmark::DoNotOptimize(QString::fromLatin1(base64));
    }
    state.SetLabel("the JSON text is the figure's own share (BM_PageJsonText)");
}
BENCHMARK(BM_FloorSealPage512KiB)->Unit(benchmark::kMillisecond);

// The floor of a page's open: OpenSSL's base64 and AES-256-GCM into one buffer, the text left
// unread (no JSON parser here is faster than the figure's own, BM_PageJsonRead).
void BM_FloorOpenPage512KiB(benchmark::State& state) {
    const QByteArray payload = SyncCrypto::sealNow(benchKey(), benchPage(), "v1|/v1/pull|s|token|7").toLatin1();
    for (auto _ : state) {
        QByteArray bytes(3 * (payload.size() / 4), Qt::Uninitialized);
        const int decoded = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                            reinterpret_cast<const unsigned char*>(payload.constData()), int(payload.size()));
        // The block decoder counts the padding as bytes.
        bytes.truncate(decoded - int(payload.endsWith("==") ? 2 : payload.endsWith('=') ? 1 : 0));
        QByteArray plain(bytes.size() - crypto::kGcmNonceBytes - crypto::kGcmTagBytes, Qt::Uninitialized);
        if (!crypto::aesGcmOpenInto(benchKey(), bytes.first(crypto::kGcmNonceBytes), QByteArrayView(bytes).sliced(crypto::kGcmNonceBytes),
                                    "v1|/v1/pull|s|token|7", plain.data()))
            state.SkipWithError("the page did not open");
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetLabel("the JSON read is the figure's own share (BM_PageJsonRead)");
}
BENCHMARK(BM_FloorOpenPage512KiB)->Unit(benchmark::kMillisecond);

// As the server seals a pull page: the store writes the page's text straight from its rows, so
// what is sealed is that text, not a document. On a worker, as a page's seal runs, and written
// as the text that is sent.
void BM_SyncSealPageText512KiB(benchmark::State& state) {
    const QByteArray text = QByteArray::fromStdString(JsonWriter::compact(benchPage()));
    for (auto _ : state)
        benchmark::DoNotOptimize(test::awaitTask(SyncCrypto::sealText(benchKey(), text, "v1|/v1/pull|s|token|7"), 60000));
    state.SetBytesProcessed(state.iterations() * text.size());
    // 1 GB/s over the page's text.
    bench::setTarget(state, "BM_AesGcmSealPageText", 0, double(text.size()) / 1e9 * 1000);
}
BENCHMARK(BM_SyncSealPageText512KiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Its floor: OpenSSL's AES-256-GCM over the same text into a buffer made once.
void BM_AesGcmSealPageText(benchmark::State& state) {
    const QByteArray text = QByteArray::fromStdString(JsonWriter::compact(benchPage()));
    const QByteArray nonce = crypto::randomBytes(12);
    QByteArray out(text.size() + crypto::kGcmTagBytes, Qt::Uninitialized);
    for (auto _ : state) {
        crypto::aesGcmSealInto(benchKey(), nonce, text, "v1|/v1/pull|s|token|7", out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_AesGcmSealPageText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SyncOpenNowPage512KiB(benchmark::State& state) {
    const QString sealed = SyncCrypto::sealNow(benchKey(), benchPage(), "v1|/v1/pull|s|token|7");
    const size_t bytes = benchPage().dump().size();
    for (auto _ : state)
        benchmark::DoNotOptimize(SyncCrypto::openNow(benchKey(), sealed, "v1|/v1/pull|s|token|7"));
    state.SetBytesProcessed(state.iterations() * qint64(bytes));
    bench::setFloor(state, "BM_FloorOpenPage512KiB");
}
BENCHMARK(BM_SyncOpenNowPage512KiB)->Unit(benchmark::kMillisecond);

// A pull page as a node writes it: 300 changes (a page's most) of paragraph-sized rows, about
// 512 KiB of text, sealed as the node seals it.
const std::string& benchPullText() {
    static const std::string text = [] {
        std::string changes = "[";
        const std::string line = "태초에 말씀이 계시니라 \"이 말씀이 하나님과 함께 계셨으니\" 그가 태초에 하나님과 함께 계셨고, ";
        for (int i = 0; i < 300; ++i) {
            std::string body;
            while (body.size() < 1560) body += line + std::to_string(i) + " ";
            if (i) changes += ',';
            changes += "{\"t\":\"paragraphs\",\"r\":";
            SyncWireText::appendString(changes, "p" + std::to_string(100000 + i));
            changes += ",\"o\":\"u\",\"ts\":";
            SyncWireText::appendInt(changes, 1700000000000 + i);
            changes += ",\"g\":\"dAAAAAAAAAAAA\",\"row\":{\"id\":";
            SyncWireText::appendString(changes, "p" + std::to_string(100000 + i));
            changes += ",\"book_id\":";
            SyncWireText::appendInt(changes, 7);
            changes += ",\"chapter\":";
            SyncWireText::appendInt(changes, i / 30 + 1);
            changes += ",\"verse\":";
            SyncWireText::appendInt(changes, i % 30 + 1);
            changes += ",\"text\":";
            SyncWireText::appendString(changes, body);
            changes += ",\"note\":null,\"updated_at\":\"2024-05-01T10:00:00.000Z\"}}";
        }
        changes += "]";
        return "{\"changes\":" + changes + ",\"upto\":300,\"more\":true}";
    }();
    return text;
}

const std::string& benchPullSealed() {
    static const std::string sealed = test::awaitTask(
        SyncCrypto::sealText(benchKey(), QByteArray::fromStdString(benchPullText()), "v1|/v1/pull|s|token|7"), 60000)
                                          .toStdString();
    return sealed;
}

// Opening a pull page as the client does: base64, AES-GCM, and the text read into its changes.
void BM_SyncOpenPullPage512KiB(benchmark::State& state) {
    for (auto _ : state) {
        SyncPage page = SyncPageReader::openNow(benchKey(), benchPullSealed(), "v1|/v1/pull|s|token|7", 300);
        if (page.changes.size() != 300) state.SkipWithError("the page lost changes");
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(state.iterations() * qint64(benchPullText().size()));
    // 500 MB/s over the page's text.
    bench::setTarget(state, "BM_AesGcmOpenPullPage", 0, double(benchPullText().size()) / 500e6 * 1000);
}
BENCHMARK(BM_SyncOpenPullPage512KiB)->Unit(benchmark::kMillisecond);

// The same page through the JSON document, as it was read before.
void BM_SyncOpenPullPageByDocument512KiB(benchmark::State& state) {
    for (auto _ : state) {
        const QByteArray text = SyncCrypto::openTextNow(benchKey(), QByteArrayView(benchPullSealed().data(), qsizetype(benchPullSealed().size())),
                                                        "v1|/v1/pull|s|token|7");
        benchmark::DoNotOptimize(SyncPageReader::readDocument(text, 300));
    }
    state.SetBytesProcessed(state.iterations() * qint64(benchPullText().size()));
    bench::setFloor(state, "BM_AesGcmOpenPullPage");
}
BENCHMARK(BM_SyncOpenPullPageByDocument512KiB)->Unit(benchmark::kMillisecond);

// The floors of that open: base64 of the sealed text alone, and base64 with AES-GCM (the text
// opened and left unread).
void BM_Base64DecodePullPage(benchmark::State& state) {
    const QByteArrayView sealed(benchPullSealed().data(), qsizetype(benchPullSealed().size()));
    QByteArray out;
    for (auto _ : state) benchmark::DoNotOptimize(base64::decodeInto(sealed, out));
    state.SetBytesProcessed(state.iterations() * qint64(benchPullText().size()));
}
BENCHMARK(BM_Base64DecodePullPage)->Unit(benchmark::kMillisecond);

void BM_AesGcmOpenPullPage(benchmark::State& state) {
    const QByteArrayView sealed(benchPullSealed().data(), qsizetype(benchPullSealed().size()));
    for (auto _ : state) benchmark::DoNotOptimize(SyncCrypto::openTextNow(benchKey(), sealed, "v1|/v1/pull|s|token|7"));
    state.SetBytesProcessed(state.iterations() * qint64(benchPullText().size()));
}
BENCHMARK(BM_AesGcmOpenPullPage)->Unit(benchmark::kMillisecond);

void BM_GroupKeyDerivation(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(SyncCrypto::deriveKeyNow(QStringLiteral("correct horse"), QStringLiteral("ann.lee")));
    bench::setFloor(state, "BM_FloorPbkdf2Sha256");
}
BENCHMARK(BM_GroupKeyDerivation)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the sync service runs it: on a worker, awaited from the event loop.
void BM_GroupKeyDerivationOnWorker(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            test::awaitTask(SyncCrypto::deriveKey(QStringLiteral("correct horse"), QStringLiteral("ann.lee")), 60000));
    bench::setFloor(state, "BM_FloorPbkdf2Sha256");
}
BENCHMARK(BM_GroupKeyDerivationOnWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: OpenSSL's PBKDF2-HMAC-SHA256 called directly with the group key's count and length.
void BM_FloorPbkdf2Sha256(benchmark::State& state) {
    const QByteArray password = "correct horse";
    const QByteArray salt = "zelvora-sync-group:ann.lee";
    QByteArray key(SyncCrypto::kKeyBytes, Qt::Uninitialized);
    for (auto _ : state) {
        if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                              int(salt.size()), SyncCrypto::kKeyIterations, EVP_sha256(), int(key.size()),
                              reinterpret_cast<unsigned char*>(key.data())) != 1)
            state.SkipWithError("PBKDF2 failed");
        benchmark::DoNotOptimize(key.data());
    }
}
BENCHMARK(BM_FloorPbkdf2Sha256)->Unit(benchmark::kMillisecond)->UseRealTime();

QString opensslProgram() { return QStandardPaths::findExecutable(QStringLiteral("openssl")); }

// Standard output of one openssl run; empty when it failed.
QByteArray runOpenssl(const QStringList& args) {
    QProcess p;
    p.start(opensslProgram(), args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return p.readAllStandardOutput();
}

// openssl's own throughput figure for AES-256-GCM over 16 KiB blocks, in bytes per second.
void BM_OpensslSpeedAesGcm16KiB(benchmark::State& state) {
    if (opensslProgram().isEmpty()) return state.SkipWithError("no openssl command");
    double bytesPerSecond = 0;
    for (auto _ : state) {
        const QByteArray out = runOpenssl({"speed", "-evp", "aes-256-gcm", "-bytes", "16384", "-seconds", "3"});
        // The last line: "AES-256-GCM    3826548.74k", in 1000s of bytes per second.
        const QByteArray figure = out.trimmed().split('\n').last().simplified().split(' ').last();
        bool ok = false;
        bytesPerSecond = figure.chopped(1).toDouble(&ok) * 1000;
        if (!ok || !figure.endsWith('k')) return state.SkipWithError("unreadable openssl speed output");
    }
    state.counters["bytes_per_second"] = benchmark::Counter(bytesPerSecond, benchmark::Counter::kDefaults,
                                                            benchmark::Counter::kIs1024);
}
// openssl averages its own three seconds of blocks, and its time is those three seconds: one run is
// the sample.
BENCHMARK(BM_OpensslSpeedAesGcm16KiB)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// `openssl kdf` PBKDF2 as a process, with the group key's parameters; at 1 iteration it shows the
// cost of starting the process, to take off the 150,000-iteration figure.
void BM_OpensslKdfPbkdf2(benchmark::State& state) {
    if (opensslProgram().isEmpty()) return state.SkipWithError("no openssl command");
    const QStringList args{"kdf", "-keylen", "32", "-kdfopt", "digest:SHA256", "-kdfopt", "pass:correct horse",
                           "-kdfopt", "salt:zelvora-group-key|ann.lee", "-kdfopt",
                           QStringLiteral("iter:%1").arg(state.range(0)), "PBKDF2"};
    for (auto _ : state)
        if (runOpenssl(args).isEmpty()) return state.SkipWithError("openssl kdf failed");
}
BENCHMARK(BM_OpensslKdfPbkdf2)->Arg(1)->Arg(150000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, [] { (void)benchPage(); });
}
