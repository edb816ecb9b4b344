// Study data: the scripture store's listing beside reading and parsing the same files with
// nlohmann; a 40 MB pack file downloaded from a loopback HTTPS server, checked and installed,
// beside curl fetching it and the same hash, write and sync done on curl's output,
// its SHA-256 beside OpenSSL called directly (and sha256sum) and its inflate beside gzip -dc; the
// figures inventory's parse beside a bare nlohmann parse and its filter beside a plain lower-case
// contains loop.
#include "bench_support.h"
#include <openssl/evp.h>

#include "packages/library_feed/feed_fixture.h"
#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/packages/library_feed.h"
#include "services/study/study_inventory_service.h"
#include "services/study/study_pack.h"
#include "services/study/study_pack_file_writer.h"
#include "services/workspace/tavir_scripture_store.h"
#include "support/await_task.h"
#include "util/crypto/crypto.h"
#include "util/whole_file.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFuture>
#include <QProcess>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <fcntl.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace zelvora {
namespace {

using Json = nlohmann::ordered_json;

// 200 files of about 2 MiB make one listing, or one pass of the plain loop, go through roughly 400
// MiB.
constexpr int kScriptureFiles = 200;
constexpr qsizetype kScriptureBytes = 2 * 1024 * 1024;
constexpr qsizetype kPackBytes = 40 * 1024 * 1024;
constexpr int kInventoryEntries = 20000;
const QString kCategory = QStringLiteral("Bench");

// Filled once by prepare() and only read by the benchmarks afterwards. The pack and its gzip form
// are held both in memory and on disk with the same bytes, so the in-process code and the
// command-line tools work on equal input.
struct Data {
    QString folder;
    QString cert;
    QString packFile;
    QString packGz;
    QByteArray pack;
    QByteArray packGzBytes;
    QByteArray inventory;
    QList<StudyInventoryEntry> entries;
    QString packSha;
};

Data& data() {
    static Data d;
    return d;
}

// Gives exactly `bytes` bytes of ASCII, so the cut at the end may split a word but not a
// character. A round adds at most 16 bytes ("reference", a space, five digits, a space), and the
// last one starts below the limit, so the reserve covers the overshoot without a reallocation.
QByteArray words(QRandomGenerator& rng, qsizetype bytes) {
    static const char* vocabulary[] = {"word", "origin", "Jeong", "reference", "link", "study", "figure", "work", "page"};
    QByteArray out;
    out.reserve(bytes + 16);
    while (out.size() < bytes) {
        out += vocabulary[rng.bounded(9)];
        out += ' ';
        out += QByteArray::number(rng.bounded(100000));
        out += ' ';
    }
    out.truncate(bytes);
    return out;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    // QFile creates the file but not its folders, so they are made first. The file is closed when
    // `f` goes out of scope, so the bytes are handed to the system before the caller goes on.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// The HTTPS site answers on a thread of its own, so curl and the pack's download only wait.
struct Site {
    QThread thread;
    QObject context;
    test::FeedServer* server = nullptr;
    quint16 port = 0;
    // Needs the data folder and the preferences in place, since it writes the key and certificate
    // into the one and the site's address into the other. It returns once the server listens and
    // the feed knows where to find it.
    void start(const QByteArray& packBody) {
        context.moveToThread(&thread);
        thread.start();
        const QString key = data().folder + QStringLiteral("/key.pem");
        QProcess p;
        p.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), key, QStringLiteral("-out"), data().cert, QStringLiteral("-days"),
                 QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                 QStringLiteral("subjectAltName=IP:127.0.0.1")});
        p.waitForFinished(60000);
        const QList<QSslCertificate> certs = QSslCertificate::fromPath(data().cert);
        QFile keyFile(key);
        keyFile.open(QIODevice::ReadOnly);
        // QSslKey does not work out the algorithm from the file; Ec has to agree with the "ec" key
        // asked of openssl above.
        const QSslKey privateKey(&keyFile, QSsl::Ec);
        // The server is created inside the call so that it belongs to the site's thread and its
        // sockets are served there. The blocking connection makes `port` ready to read when the
        // call returns; it would deadlock if `context` still lived on the calling thread.
        QMetaObject::invokeMethod(&context, [this, certs, privateKey, packBody] {
            server = new test::FeedServer();
            server->tls = QSslConfiguration::defaultConfiguration();
            server->tls.setLocalCertificate(certs.value(0));
            server->tls.setPrivateKey(privateKey);
            // On the server's side this means that no certificate is asked of the client. The
            // server's own certificate is still checked by the other end.
            server->tls.setPeerVerifyMode(QSslSocket::VerifyNone);
            server->routes.insert("/library/study/big.bin", {200, packBody, {}, true});
            // Port 0 lets the system pick a free port, so the real number can be read only after
            // listen().
            server->listen(QHostAddress::LocalHost, 0);
            port = server->serverPort();
        }, Qt::BlockingQueuedConnection);
        Preferences::instance().setString(LibraryFeed::kSitePref, QStringLiteral("127.0.0.1:") + QString::number(port));
        // The certificate signs itself, so it has to be handed to the feed as an authority; curl
        // gets the same file through --cacert.
        LibraryFeed::instance().setCaCertificates(certs);
    }
    ~Site() {
        // A site that was not started has no thread to stop and no server. Otherwise the server is
        // deleted on its own thread before quit(), because once the event loop has ended the
        // blocking call would wait forever.
        if (thread.isRunning()) {
            QMetaObject::invokeMethod(&context, [this] { delete server; }, Qt::BlockingQueuedConnection);
            thread.quit();
            thread.wait();
        }
    }
};

Site& site() {
    static Site s;
    return s;
}

// The order matters: preferences come first because the site stores its address there, the folder
// before the certificate is written into it, and the pack before the server that hands it out. The
// benchmarks depend on all of it.
void prepare() {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    appSettings().load();
    L10nService::instance().ensureLoaded();
    Data& d = data();
    d.folder = test::TempHome::current()->path() + QStringLiteral("/bench-study");
    d.cert = d.folder + QStringLiteral("/cert.pem");
    QDir().mkpath(d.folder);
    // One generator with a fixed seed feeds all the data below, so runs see the same bytes. An
    // added or moved draw changes everything made after it, the pack and its digest included.
    QRandomGenerator rng(11);

    // Scripture files of about 2 MB each: verses in both languages, with the fields the listing reads.
    Json verses = Json::array();
    qsizetype size = 0;
    while (size < kScriptureBytes) {
        const std::string ko = bench::hangulSyllables(rng, 60).toStdString();
        const std::string en = words(rng, 200).toStdString();
        // Both strings count in UTF-8 bytes. The 30 is a rough allowance for the keys, quotes and
        // commas of a verse (18 bytes when dumped), so a file comes out near 2 MiB rather than
        // exactly on it.
        size += qsizetype(ko.size() + en.size() + 30);
        verses.push_back(Json{{"ko", ko}, {"en", en}});
    }
    const QString category = QDir(tavirScriptureStore().libraryFolder()).filePath(kCategory);
    // The files share the same verses and differ in `n` and in their name, whose number is padded
    // to three digits: i = 7 gives "Book 007.json".
    for (int i = 0; i < kScriptureFiles; ++i) {
        const Json file{{"type", "bible"}, {"savedAt", "2025-03-01T10:00:00"}, {"n", i}, {"verses", verses}};
        writeBytes(QDir(category).filePath(QStringLiteral("Book %1.json").arg(i, 3, 10, QChar(u'0'))),
                   QByteArray::fromStdString(file.dump()));
    }

    d.pack = words(rng, kPackBytes);
    d.packGzBytes = test::gzipBytes(d.pack);
    // The digest the offer announces, and the one the curl floor and sha256sum are checked
    // against.
    d.packSha = QString::fromLatin1(QCryptographicHash::hash(d.pack, QCryptographicHash::Sha256).toHex());
    d.packFile = d.folder + QStringLiteral("/big.bin");
    d.packGz = d.folder + QStringLiteral("/big.bin.gz");
    writeBytes(d.packFile, d.pack);
    writeBytes(d.packGz, d.packGzBytes);
    site().start(d.pack);

    Json entries = Json::array();
    for (int i = 0; i < kInventoryEntries; ++i)
        entries.push_back(Json{{"c", "W" + std::to_string(i)},
                               {"f", "F" + std::to_string(i % 40)},
                               {"te", words(rng, 40).toStdString()},
                               {"tk", bench::hangulSyllables(rng, 12).toStdString()},
                               {"ee", words(rng, 60).toStdString()},
                               {"ek", bench::hangulSyllables(rng, 20).toStdString()},
                               {"ms", "manuscript"},
                               {"rf", "ref" + std::to_string(i % 100)}});
    d.inventory = QByteArray::fromStdString(Json{{"entries", entries}}.dump());
    // Parsed once here, so that the two filter benchmarks time the filtering alone.
    d.entries = *StudyInventoryService::_parse(d.inventory);
}

// --- the scripture store ---------------------------------------------------------------------

void BM_ListScripturesMeta(benchmark::State& state) {
    for (auto _ : state) {
        const QList<TavirScriptureStore::MetaEntry> entries =
            test::awaitTask(tavirScriptureStore().listScripturesMeta(kCategory), 600000);
        // A listing that lost files would look fast, so a wrong count fails the benchmark instead
        // of giving a figure.
        if (entries.size() != kScriptureFiles) state.SkipWithError("listing incomplete");
        benchmark::DoNotOptimize(entries);
    }
    bench::setTarget(state, "BM_ReadAndParseLoop", 1.5);
}
// Wall-clock time is what counts throughout: the CPU time of the benchmark's thread would miss
// work done while it waits for another thread or process.
BENCHMARK(BM_ListScripturesMeta)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ReadAndParseLoop(benchmark::State& state) {
    const QString category = QDir(tavirScriptureStore().libraryFolder()).filePath(kCategory);
    for (auto _ : state) {
        int read = 0;
        QDirIterator it(category, {QStringLiteral("*.json")}, QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            // A file that cannot be opened is not counted, so the comparison after the loop
            // reports it.
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QByteArray bytes = f.readAll();
            const Json j = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
            benchmark::DoNotOptimize(j.find("savedAt"));
            benchmark::DoNotOptimize(j.find("type"));
            ++read;
        }
        if (read != kScriptureFiles) state.SkipWithError("files missing");
    }
}
BENCHMARK(BM_ReadAndParseLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// --- the pack file ---------------------------------------------------------------------------

StudyPackOffer bigOffer() {
    return {1, {{QStringLiteral("study/big.bin"), QStringLiteral("big.bin"), data().packSha, kPackBytes}}};
}

// curl fetching the pack file into `out` over the same verified HTTPS; false when it failed.
bool curlPackFile(const QString& out) {
    QProcess curl;
    // -f turns an HTTP error into a non-zero exit code instead of saving the error page, and
    // --cacert makes curl accept the site's self-signed certificate.
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("--cacert"), data().cert, QStringLiteral("-o"), out,
                                        StudyPack::baseUrl() + QStringLiteral("big.bin")});
    // The exit code means something only once the process has finished, hence the order. A timeout
    // of ten minutes, a curl that did not start, and a file of the wrong length all give false.
    return curl.waitForFinished(600000) && curl.exitCode() == 0 && QFileInfo(out).size() == kPackBytes;
}

// Paired with curl in every iteration, which of the two goes first changing each time: beside
// other programs a download and curl timed minutes apart met different loads.
void BM_PackDownload(benchmark::State& state) {
    const QString curlOut = data().folder + QStringLiteral("/curl-paired.bin");
    qint64 downloadNs = 0, curlNs = 0;
    bool curlFirst = true;
    // Adds its time to `curlNs` even when curl fails; the caller then marks the run as an error.
    const auto runCurl = [&] {
        QElapsedTimer clock;
        clock.start();
        const bool ok = curlPackFile(curlOut);
        curlNs += clock.nsecsElapsed();
        return ok;
    };
    // The first round runs curl and then the download, the second the download and then curl. Curl
    // runs with the benchmark's timing paused, so the reported time is the download's, while the
    // two clocks collect both totals for the paired counters.
    for (auto _ : state) {
        if (curlFirst) {
            state.PauseTiming();
            if (!runCurl()) state.SkipWithError("curl failed");
            state.ResumeTiming();
        }
        QElapsedTimer clock;
        clock.start();
        // The result is an error text, so an empty optional means the download succeeded.
        const std::optional<QString> error = test::awaitTask(StudyPack::download(bigOffer(), {}), 600000);
        downloadNs += clock.nsecsElapsed();
        if (error) state.SkipWithError(error->toStdString().c_str());
        if (!curlFirst) {
            state.PauseTiming();
            if (!runCurl()) state.SkipWithError("curl failed");
            state.ResumeTiming();
        }
        curlFirst = !curlFirst;
    }
    bench::setPairedCounters(state, downloadNs, curlNs);
    // The wait is held to curl fetching the same bytes; the floor below does the hash, write and sync
    // of the download on curl's output, for how much of it is that work.
    bench::setTarget(state, "BM_CurlCacert", 1.25, 0, "verified and installed paired=BM_CurlCacert");
}
// Two rounds a repetition, so that curl goes before a download as often as after.
BENCHMARK(BM_PackDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_FeedFetchAlone(benchmark::State& state) {
    const QString url = StudyPack::baseUrl() + QStringLiteral("big.bin");
    for (auto _ : state) {
        // Fetches the same URL as the full download but stops at the body in memory, which leaves
        // the digest and the installing out of the time.
        const LibraryFeed::Fetched fetched = test::awaitTask(
            LibraryFeed::instance()._fetch(url, std::chrono::milliseconds(600000), LibraryFeed::downloadCap(kPackBytes)), 600000);
        if (fetched.body.size() != kPackBytes) state.SkipWithError("fetch incomplete");
    }
    bench::setFloor(state, "BM_CurlCacert", "the body in memory, no check");
}
BENCHMARK(BM_FeedFetchAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlCacert(benchmark::State& state) {
    const QString out = data().folder + QStringLiteral("/curl.bin");
    for (auto _ : state)
        if (!curlPackFile(out)) state.SkipWithError("curl failed");
}
BENCHMARK(BM_CurlCacert)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of what the pack's download must do: curl's body hashed and written as it comes (the
// disk started on it every few megabytes), the digest compared, the copy synced and renamed over
// the installed one, and its folder synced.
void BM_FloorCurlShaFsync(benchmark::State& state) {
    const QString out = data().folder + QStringLiteral("/curl-synced.bin");
    // The copy lies beside its target, so the rename stays within one file system and replaces the
    // old file in one step.
    const QByteArray copy = QFile::encodeName(out + QStringLiteral(".new"));
    const QString url = StudyPack::baseUrl() + QStringLiteral("big.bin");
    // Turns the 64 hex digits into the 32 raw bytes that EVP_DigestFinal_ex gives.
    const QByteArray expected = QByteArray::fromHex(data().packSha.toLatin1());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    for (auto _ : state) {
        QProcess curl;
        // Without -o curl writes the body to its standard output, from where the loop below takes
        // it piece by piece.
        curl.start(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("--cacert"), data().cert, url});
        const int fd = ::open(copy.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // One context serves all the iterations; this call starts it afresh, so nothing of the
        // previous digest carries over.
        EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr);
        // `written` is the total so far, and `writeBackFrom` is where the part begins that the
        // disk has not yet been asked to write.
        qint64 written = 0, writeBackFrom = 0;
        bool failed = fd < 0 || !curl.waitForStarted(60000);
        while (!failed) {
            // False can mean that curl has ended with bytes still in the buffer. The buffer is
            // therefore read and written first, and the loop stops only when nothing more came and
            // the process is no longer running.
            const bool more = curl.waitForReadyRead(600000);
            const QByteArray piece = curl.readAllStandardOutput();
            if (!piece.isEmpty()) {
                EVP_DigestUpdate(md.get(), piece.constData(), size_t(piece.size()));
                // A write that takes fewer bytes than given counts as a failure and ends the loop;
                // the rest is not tried again.
                failed = ::write(fd, piece.constData(), size_t(piece.size())) != piece.size();
                written += piece.size();
                // Starts the writing of the new range without waiting for it, so the fsync at the
                // end has less left to do. The next range begins where this one ended, so none is
                // asked for twice.
                if (written - writeBackFrom >= StudyPackFileWriter::kWriteBackBytes) {
                    ::sync_file_range(fd, writeBackFrom, written - writeBackFrom, SYNC_FILE_RANGE_WRITE);
                    writeBackFrom = written;
                }
            }
            if (!more && curl.state() == QProcess::NotRunning) break;
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(md.get(), digest, &length);
        // The data is synced before the rename, so that after a crash the final name does not lead
        // to contents that never reached the disk. The rename itself is an entry in the folder,
        // which is why the folder is flushed last.
        if (fd >= 0 && ::fsync(fd) != 0) failed = true;
        if (fd >= 0) ::close(fd);
        if (failed || curl.exitCode() != 0 || written != kPackBytes) state.SkipWithError("curl failed");
        if (QByteArray(reinterpret_cast<const char*>(digest), int(length)) != expected) state.SkipWithError("digests differ");
        if (::rename(copy.constData(), QFile::encodeName(out).constData()) != 0) state.SkipWithError("rename failed");
        if (flushFolderOf(out) != 0) state.SkipWithError("the folder did not flush");
    }
}
BENCHMARK(BM_FloorCurlShaFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256(benchmark::State& state) {
    for (auto _ : state) {
        const QByteArray digest = crypto::sha256(data().pack);
        benchmark::DoNotOptimize(digest);
    }
    bench::setTarget(state, "BM_FloorSha256Evp", 1.25);
}
BENCHMARK(BM_Sha256)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: OpenSSL's SHA-256 over the same bytes, called directly (sha256sum's own loop is
// several times slower and stays as a reference).
void BM_FloorSha256Evp(benchmark::State& state) {
    // The buffer has room for the longest digest OpenSSL makes; SHA-256 fills the first 32 bytes
    // and sets `length` to that.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        if (EVP_Digest(data().pack.constData(), size_t(data().pack.size()), digest, &length, EVP_sha256(), nullptr) != 1)
            state.SkipWithError("SHA-256 failed");
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(BM_FloorSha256Evp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256sum(benchmark::State& state) {
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("sha256sum"), {data().packFile});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) state.SkipWithError("sha256sum failed");
        // sha256sum prints the digest in hex and then the file name, so only the start of the line
        // is compared.
        if (!p.readAllStandardOutput().startsWith(data().packSha.toLatin1())) state.SkipWithError("digests differ");
    }
    state.SetLabel("a reference: coreutils' own SHA-256 and a process start");
}
BENCHMARK(BM_Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Inflate(benchmark::State& state) {
    for (auto _ : state) {
        const std::optional<QByteArray> raw = StudyPack::_gunzip(data().packGzBytes, StudyPack::kMaxInflated);
        // An empty optional is a failed inflate; the size check also catches output that stopped
        // short of the 40 MiB.
        if (!raw || raw->size() != kPackBytes) state.SkipWithError("inflate failed");
    }
    bench::setTarget(state, "BM_GzipDc", 1.25);
}
BENCHMARK(BM_Inflate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GzipDc(benchmark::State& state) {
    for (auto _ : state) {
        QProcess p;
        // gzip still inflates the whole file, but its output goes nowhere, so no time is spent
        // passing 40 MiB through a pipe to this process.
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), data().packGz});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) state.SkipWithError("gzip failed");
    }
}
BENCHMARK(BM_GzipDc)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the figures inventory -------------------------------------------------------------------

void BM_InventoryParse(benchmark::State& state) {
    for (auto _ : state) {
        // The time includes handing the parse over and waiting for it. The text is passed as a
        // QByteArray, whose copy shares the bytes, so the inventory is not duplicated for the
        // call.
        QFuture<std::optional<QList<StudyInventoryEntry>>> parsing =
            QtConcurrent::run(&StudyInventoryService::_parse, data().inventory);
        parsing.waitForFinished();
        if (!parsing.result() || parsing.result()->size() != kInventoryEntries) state.SkipWithError("parse failed");
    }
    bench::setTarget(state, "BM_BareInventoryParse", 1.5, 0, "on a worker");
}
BENCHMARK(BM_InventoryParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareInventoryParse(benchmark::State& state) {
    for (auto _ : state) {
        const QByteArray& text = data().inventory;
        // Builds the JSON tree and stops there, without turning it into StudyInventoryEntry
        // values; that conversion is part of what separates the two figures.
        const Json j = Json::parse(text.constData(), text.constData() + text.size());
        benchmark::DoNotOptimize(j);
    }
}
BENCHMARK(BM_BareInventoryParse)->Unit(benchmark::kMillisecond)->UseRealTime();

// The capital makes lower-casing necessary, since words() writes "origin" in small letters.
// Lower-cased, the query matches that word followed by a number beginning with 42, such as "origin
// 4217".
const QString kQuery = QStringLiteral("Origin 42");

void BM_InventoryFilter(benchmark::State& state) {
    for (auto _ : state) {
        const QList<StudyInventoryEntry> hits = StudyInventoryService::filter(data().entries, std::nullopt, kQuery);
        benchmark::DoNotOptimize(hits);
    }
    bench::setTarget(state, "BM_LowerCaseContainsLoop", 1.5);
}
BENCHMARK(BM_InventoryFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LowerCaseContainsLoop(benchmark::State& state) {
    const QString typed = kQuery.trimmed();
    // The query is lower-cased once, outside the timing, while the entries' fields are lower-cased
    // anew in each pass. The two fields filled with Hangul are compared with the text as typed,
    // because Hangul has no case. The first field that matches ends the test for an entry, so an
    // entry is added once at most.
    const QString q = typed.toLower();
    for (auto _ : state) {
        QList<StudyInventoryEntry> hits;
        for (const StudyInventoryEntry& e : data().entries)
            if (e.c.toLower().contains(q) || e.te.toLower().contains(q) || e.tk.contains(typed) ||
                e.ee.toLower().contains(q) || e.ek.contains(typed))
                hits << e;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_LowerCaseContainsLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { zelvora::prepare(); });
}
