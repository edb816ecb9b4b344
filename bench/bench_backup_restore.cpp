// Restoring a device backup and the minutes box: staging a backup of 20,000 files (3 GB unless
// ZELVORA_BENCH_STAGE_MB says otherwise) beside libzip writing out the same entries and syncing
// them (and `unzip -q` of a tenth of them for reference), applying the staged restore beside
// a bare rename loop over the same files, building the box of 1,000 minutes documents beside
// `zip -q` of its six texts, restoring boxes of 1,000, 4,000 and 16,000 minutes beside a raw upsert
// loop of the same documents and their details' row (with the UI thread's longest stall while each
// restore runs), and the backup screen rebuilt with 200 backups.
#include "bench_support.h"
#include "remove_tree.h"
#include "platform/preferences.h"
#include "repositories/agenda_doc_repository.h"
#include "services/agenda/minutes_store.h"
#include "services/backup/device_backup_service.h"
#include "services/backup/device_backup_zip.h"
#include "services/backup/minutes_backup.h"
#include "services/backup/staged_restore_apply.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/iso_time.h"
#include "platform/standard_folders.h"
#include "support/await_task.h"
#include "ui/backup/backup_restore_screen.h"

#include <QDirIterator>
#include <QProcess>
#include <QSet>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

using namespace zelvora;

namespace {

constexpr int kStagedFiles = 20'000;
constexpr int kMinutesDocs = 1'000;
constexpr int kScreenBackups = 200;

struct RestoreBench {
    QTemporaryDir dir;
    QString archive;
    QString stageRoot;
    // The archive staged once: the apply benchmarks start each run from hard links to its files,
    // which a rename moves as it would the files, without writing 3 GB again untimed.
    QString staged;
    QStringList boxTexts;   // the six texts of the box as files
    QString box;
    // The boxes to restore by their size, and the documents each holds (for the floor).
    QMap<int, QString> restoreBoxes;
    QMap<int, QList<AgendaDoc>> restoreDocs;
    // The details' text a restore of each box stores beside its documents (for the floor).
    QMap<int, QByteArray> restoreDetails;
    nlohmann::ordered_json metaBefore;
    QString metaBeforeText;
};

RestoreBench& bench() {
    static RestoreBench b;
    return b;
}

qint64 stageMegabytes() {
    bool ok = false;
    const qint64 mb = qEnvironmentVariable("ZELVORA_BENCH_STAGE_MB").toLongLong(&ok);
    return ok && mb > 0 ? mb : 3000;
}

DeviceBackupTexts benchTexts() { return DeviceBackupService::texts(); }

double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

int runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    return p.exitCode();
}

// One staged file's bytes, made when libzip reads the entry: the archive is written in one pass
// from bytes made here, as an archive of 3 GB of files on the disk would hold them, without writing
// the files first and deleting them again.
struct GeneratedEntry {
    quint32 seed = 0;
    qint64 size = 0;
    QByteArray bytes;
    qint64 at = 0;
};

zip_int64_t generatedEntry(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* e = static_cast<GeneratedEntry*>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN: {
        e->bytes = QByteArray(int(e->size), Qt::Uninitialized);
        // Bytes no compressor shrinks, from splitmix64: the 3 GB took a second and a half of
        // Mersenne twister.
        quint64 state = e->seed;
        const qsizetype words = e->bytes.size() / 8;
        auto* out = reinterpret_cast<quint64*>(e->bytes.data());
        for (qsizetype k = 0; k < words; ++k) {
            quint64 z = (state += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            out[k] = z ^ (z >> 31);
        }
        e->at = 0;
        return 0;
    }
    case ZIP_SOURCE_READ: {
        const qint64 n = std::min<qint64>(qint64(len), e->size - e->at);
        memcpy(data, e->bytes.constData() + e->at, size_t(n));
        e->at += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        e->bytes = QByteArray();
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = zip_uint64_t(e->size);
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return 2 * sizeof(int);
    case ZIP_SOURCE_FREE:
        delete e;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

// An entry of the archive from `source`, with the time and mode a writer gives a file of 0644.
void addEntry(zip_t* zip, const QString& name, zip_source_t* source, bool store, time_t modified) {
    const zip_int64_t index = zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        qFatal("cannot add %s: %s", qPrintable(name), zip_strerror(zip));
    }
    const auto i = zip_uint64_t(index);
    if (zip_set_file_compression(zip, i, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, store ? 0 : 1) != 0 ||
        zip_file_set_mtime(zip, i, modified, 0) != 0 ||
        zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_UNIX, quint32(0100644) << 16) != 0)
        qFatal("cannot set up %s: %s", qPrintable(name), zip_strerror(zip));
}

void prepareStagingArchive(RestoreBench& b) {
    const qint64 perFile = stageMegabytes() * 1'000'000 / kStagedFiles;
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(b.archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) qFatal("cannot make the archive");
    const time_t now = time_t(QDateTime::currentSecsSinceEpoch());
    static const QByteArray manifest = R"({"kind":"qrv-mobile-backup","v":1,"docs":"/old/Docs"})";
    static const QByteArray prefs = R"({"theme":"dark"})";
    addEntry(zip, QStringLiteral("manifest.json"), zip_source_buffer(zip, manifest.constData(), zip_uint64_t(manifest.size()), 0), false, now);
    addEntry(zip, QStringLiteral("prefs.json"), zip_source_buffer(zip, prefs.constData(), zip_uint64_t(prefs.size()), 0), false, now);
    for (int i = 0; i < kStagedFiles; ++i) {
        auto* entry = new GeneratedEntry{quint32(7 + i), perFile, {}, 0};
        zip_source_t* source = zip_source_function(zip, generatedEntry, entry);
        if (!source) qFatal("cannot make an entry's source");
        addEntry(zip, QStringLiteral("data/Documents/d%1/f%2.jpg").arg(i / 200).arg(i), source, true, now);
    }
    if (zip_close(zip) != 0) qFatal("cannot write the archive: %s", zip_strerror(zip));
    // On the disk before any figure starts: a staging syncs its file system before READY, and
    // would wait for the set-up's 3 GB as well.
    QFile written(b.archive);
    if (!written.open(QIODevice::ReadOnly) || ::fsync(written.handle()) != 0) qFatal("cannot put the archive on the disk");
}

// Made when the first benchmark that reads it starts, outside its timing: a run of the minutes and
// screen benchmarks alone writes no 3 GB it never reads.
const QString& stagingArchive() {
    RestoreBench& b = bench();
    if (b.archive.isEmpty()) {
        b.archive = b.dir.filePath(QStringLiteral("backup.qrvbak"));
        prepareStagingArchive(b);
    }
    return b.archive;
}

AgendaDoc minutesDoc(QRandomGenerator& rng, int i) {
    AgendaDoc doc = AgendaDoc::make(QStringLiteral("minutes"), QStringLiteral("Meeting %1").arg(i), QStringLiteral("m%1").arg(i));
    const QString text = QStringLiteral("결정사항 성력181-3-%1: %2 #예산\\n%3\\n").arg(i).arg(bench::hangulSyllables(rng, 60),
                                                                                      bench::hangulSyllables(rng, 200));
    doc.deltaKo = QStringLiteral("{\"ops\":[{\"insert\":\"%1\"}]}").arg(text);
    doc.deltaEn = QStringLiteral("{\"ops\":[{\"insert\":\"Decision T.E.181-3-%1: budget #Budget\\n\"}]}").arg(i);
    return doc;
}

nlohmann::ordered_json minutesDetails(int i) {
    return {{"at", "2026-03-01T10:00"}, {"no", i}, {"att", {{"b1", {{"on", true}, {"m", {true, false, true}}}}}}};
}

// A box of `count` documents as a box's "minutes.json" holds them, each newer than anything here.
void prepareRestoreBox(RestoreBench& b, int count) {
    QRandomGenerator rng{quint32(count)};
    nlohmann::ordered_json minutes = nlohmann::ordered_json::array();
    QList<AgendaDoc> docs;
    std::vector<std::pair<std::string, nlohmann::ordered_json>> details;
    for (int i = 0; i < count; ++i) {
        docs.append(minutesDoc(rng, i));
        details.emplace_back(docs.last().id.toStdString(), minutesDetails(i));
        minutes.push_back({{"id", docs.last().id.toStdString()},
                           {"title", docs.last().title.toStdString()},
                           {"updatedAt", "2099-01-01T00:00:00.000"},
                           {"meta", minutesDetails(i)},
                           {"deltaKo", docs.last().deltaKo.toStdString()},
                           {"deltaEn", docs.last().deltaEn.toStdString()}});
    }
    const nlohmann::ordered_json box{{"format", "zeq-minutes"}, {"version", 1}, {"count", count}, {"bodies", nlohmann::ordered_json::array()},
                                     {"minutes", minutes}};
    const QString path = b.dir.filePath(QStringLiteral("restore_%1.zeqmin").arg(count));
    ZipWriter zip(path);
    zip.addBytes(QStringLiteral("minutes.json"), QByteArray::fromStdString(box.dump()), 6, QDateTime::currentDateTime());
    zip.close();
    b.restoreBoxes.insert(count, path);
    b.restoreDocs.insert(count, docs);
    b.restoreDetails.insert(count, MinutesStore::storedText(MinutesStore::withEntries(b.metaBefore, std::move(details))).toUtf8());
}

void prepareMinutes(RestoreBench& b) {
    AgendaDocRepository::instance().ensureTables();
    MinutesStore& store = MinutesStore::instance();
    store.load();
    store.bodies.clear();
    for (int k = 0; k < 5; ++k)
        store.bodies.append(nlohmann::ordered_json{
            {"id", QStringLiteral("b%1").arg(k).toStdString()}, {"name", "Council"}, {"m", {"Ann", "Bo", "Cy", "Dee"}}});
    store.saveBodies();
    QRandomGenerator rng(11);
    std::vector<std::pair<std::string, nlohmann::ordered_json>> details;
    QList<AgendaDoc> docs;
    for (int i = 0; i < kMinutesDocs; ++i) {
        docs.append(minutesDoc(rng, i));
        details.emplace_back(docs.last().id.toStdString(), minutesDetails(i));
    }
    AgendaDocRepository::upsertAll(database().sql(), docs);
    const nlohmann::ordered_json meta = MinutesStore::withEntries(store.meta, details);
    store.replaceMeta(meta, MinutesStore::storedText(meta));
    b.metaBefore = store.meta;
    b.metaBeforeText = MinutesStore::storedText(b.metaBefore);
    const QByteArray bytes = MinutesBackup::build().first;
    b.box = b.dir.filePath(QStringLiteral("box.zeqmin"));
    QFile out(b.box);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    out.close();
    const QString texts = b.dir.filePath(QStringLiteral("box_texts"));
    QDir().mkpath(texts);
    for (const QString& name : bench::unpackZipParts(bytes, texts)) b.boxTexts << QDir(texts).filePath(name);
    for (const int count : {1'000, 4'000, 16'000}) prepareRestoreBox(b, count);
}

void prepareScreen() {
    const QString folder = DeviceBackupService::instance().backupsDir();
    for (int i = 0; i < kScreenBackups; ++i) {
        QFile f(QDir(folder).filePath(QStringLiteral("QRV_Backup_2026%1_0000.qrvbak").arg(i, 4, 10, QLatin1Char('0'))));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(1000 + i, 'x'));
    }
}

void prepareRestore() {
    RestoreBench& b = bench();
    bench::openEmptyWorkspace(b.dir);
    b.stageRoot = b.dir.filePath(QStringLiteral("stage"));
    prepareMinutes(b);
    prepareScreen();
    // The 3 GB archive and the 20,000 staged files with their links go several files at a time.
    bench::atFinish([] { bench::removeTree(bench().dir.path()); });
}

QString freshFolder(const char* name) {
    const QString path = bench().dir.filePath(QString::fromLatin1(name));
    bench::removeTree(path);
    QDir().mkpath(path);
    return path;
}

// The staging and its floor take turns, shot by shot, the first of each pair changing from pair
// to pair: one shot of each at one moment measured the disk twice, at two moments of its state
// (what other programs were writing back, what the kernel still held cached), and one figure's
// ratio moved from 0.7 to 1.5 between runs. Every shot starts alike: the trees of earlier shots
// gone and the disk synced, the archive read once into the page cache, and ends with what it wrote
// synced by itself and dropped from the cache. Each benchmark's repetitions are its own shots.
constexpr int kStagingPairs = 3;

struct StagingShots {
    bool ran = false;
    QString error;
    std::vector<double> stageMs;
    std::vector<double> floorMs;
    // This process's processor time in each shot, all its threads and the kernel's work for them
    // (copies, page reclaim, and for the staging the writing out its own thread starts, which the
    // kernel's flusher threads do for the floor outside this count): what is left is waiting.
    std::vector<double> stageCpuMs;
    std::vector<double> floorCpuMs;
    int stageReported = 0;
    int floorReported = 0;
};

StagingShots& stagingShots() {
    static StagingShots s;
    return s;
}

// The archive in the page cache as far as memory holds it, for both alike: the shots compare
// writing 20,000 files, not which of them found the archive's pages evicted by others.
void readArchiveOnce(const QString& archive) {
    QFile f(archive);
    if (!f.open(QIODevice::ReadOnly)) return;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (f.read(buffer.data(), buffer.size()) > 0) {}
}

// The folder a shot writes into, after the trees of the shots before it are gone and the disk
// holds nothing more waiting to be written: the sync that ends each shot would otherwise also
// wait for the removal or another tree's pages.
QString freshShotFolder(const char* name) {
    bench::removeTree(bench().dir.filePath(QStringLiteral("stage")));
    bench::removeTree(bench().dir.filePath(QStringLiteral("libzip")));
    const QString path = bench().dir.filePath(QString::fromLatin1(name));
    QDir().mkpath(path);
    readArchiveOnce(stagingArchive());
    ::sync();
    return path;
}

// Drops a tree's pages, on the disk already, from the page cache, so the next shot writes into
// memory as this one found it.
void evictTree(const QString& path) {
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const int fd = ::open(QFile::encodeName(it.next()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec)) / 1000.0;
}

double msSince(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The staging as the restore runs it: beside the floor it also checks each entry's name, kind
// and size, stages below a work folder and moves the whole into place, starts the disk on each
// file as it is written, and syncs the file system before it writes READY.
QString stageShot(double& ms, double& cpu) {
    const QString root = freshShotFolder("stage");
    const QString pending = QDir(root).filePath(QStringLiteral("_restore_pending"));
    const double cpuBefore = cpuMs();
    const auto start = std::chrono::steady_clock::now();
    const QString answer = DeviceBackupService::_extract(stagingArchive(), pending, benchTexts());
    ms = msSince(start);
    cpu = cpuMs() - cpuBefore;
    if (answer != QLatin1String("ok")) return answer;
    evictTree(pending);
    // The last staging serves the apply benchmarks as their source.
    bench().staged = pending;
    return {};
}

// The floor: every entry of the archive read by libzip (which checks each entry's CRC as the
// staging's reads do) and written to its own file under the folder, one after another, with
// nothing checked or renamed, then the file system synced as `sync -f` does (syncfs on the
// folder): a staging is on the disk before it says it is whole, and a floor left in the page
// cache measured the memory's speed against the disk's.
QString floorShot(double& ms, double& cpu) {
    const QDir root(freshShotFolder("libzip"));
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    const double cpuBefore = cpuMs();
    const auto start = std::chrono::steady_clock::now();
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(stagingArchive()).constData(), ZIP_RDONLY, &error);
    if (!zip) return QStringLiteral("libzip could not open the archive");
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0));
        if (name.endsWith(QLatin1Char('/'))) continue;
        const QString target = root.filePath(name);
        QDir().mkpath(QFileInfo(target).path());
        QFile out(target);
        zip_file_t* entry = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (!entry || !out.open(QIODevice::WriteOnly)) {
            if (entry) zip_fclose(entry);
            zip_close(zip);
            return QStringLiteral("an entry could not be written");
        }
        for (zip_int64_t n; (n = zip_fread(entry, buffer.data(), zip_uint64_t(buffer.size()))) > 0;) out.write(buffer.constData(), n);
        if (zip_fclose(entry) != 0) {
            zip_close(zip);
            return QStringLiteral("an entry was damaged");
        }
    }
    zip_close(zip);
    const int folder = ::open(QFile::encodeName(root.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folder >= 0 && ::syncfs(folder) == 0;
    if (folder >= 0) ::close(folder);
    ms = msSince(start);
    cpu = cpuMs() - cpuBefore;
    if (!synced) return QStringLiteral("the file system could not be synced");
    evictTree(root.path());
    return {};
}

// Every shot of both, when the first of the two benchmarks asks.
StagingShots& stagingShotsRun() {
    StagingShots& s = stagingShots();
    if (s.ran) return s;
    s.ran = true;
    for (int pair = 0; pair < kStagingPairs && s.error.isEmpty(); ++pair) {
        // The last shot is a staging: its tree stays for the apply benchmarks.
        const bool floorFirst = (kStagingPairs - 1 - pair) % 2 == 0;
        for (int k = 0; k < 2 && s.error.isEmpty(); ++k) {
            double ms = 0;
            double cpu = 0;
            if ((k == 0) == floorFirst) {
                s.error = floorShot(ms, cpu);
                s.floorMs.push_back(ms);
                s.floorCpuMs.push_back(cpu);
            } else {
                s.error = stageShot(ms, cpu);
                s.stageMs.push_back(ms);
                s.stageCpuMs.push_back(cpu);
            }
        }
    }
    return s;
}

void BM_StageBackup(benchmark::State& st) {
    StagingShots& s = stagingShotsRun();
    for (auto _ : st) {
        if (!s.error.isEmpty() || s.stageReported >= int(s.stageMs.size())) {
            st.SkipWithError(s.error.isEmpty() ? "no staging shot left" : s.error.toStdString().c_str());
            break;
        }
        st.counters["shot_cpu_ms"] = s.stageCpuMs[size_t(s.stageReported)];
        st.SetIterationTime(s.stageMs[size_t(s.stageReported++)] / 1000.0);
    }
    st.counters["peak_rss_MB"] = peakRssMb();
    bench::setTarget(st, "BM_FloorLibzipExtract", 1.3);
}

void BM_FloorLibzipExtract(benchmark::State& st) {
    StagingShots& s = stagingShotsRun();
    for (auto _ : st) {
        if (!s.error.isEmpty() || s.floorReported >= int(s.floorMs.size())) {
            st.SkipWithError(s.error.isEmpty() ? "no floor shot left" : s.error.toStdString().c_str());
            break;
        }
        st.counters["shot_cpu_ms"] = s.floorCpuMs[size_t(s.floorReported)];
        st.SetIterationTime(s.floorMs[size_t(s.floorReported++)] / 1000.0);
    }
    bench::setFloor(st, "BM_FloorLibzipExtract", "in turns with the staging; synced by syncfs as sync -f");
}

// A reference, floor of no figure: a tenth of the files, ten of the hundred folders, give unzip's
// rate per file without writing 3 GB more.
constexpr const char* kUnzipEntries = "data/Documents/d1?/*";

void BM_FloorUnzip(benchmark::State& st) {
    const QString& archive = stagingArchive();
    for (auto _ : st) {
        st.PauseTiming();
        const QString root = freshFolder("unzip");
        st.ResumeTiming();
        if (runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QString::fromLatin1(kUnzipEntries), QStringLiteral("-d"), root}) != 0)
            st.SkipWithError("unzip failed");
    }
    bench::removeTree(bench().dir.filePath(QStringLiteral("unzip")));
    st.SetLabel("a reference over a tenth of the entries (2,000 files): unzip also checks every entry's CRC with a slower loop");
}

// The staged files, for the rename floor: below "data" of the staged folder.
QStringList stagedFiles(const QString& data) {
    QStringList out;
    QDirIterator it(data, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
}

// The staged folder as the staging left it, at `pending`: every folder made, every file a hard link.
void linkStaged(benchmark::State& st, const QString& pending) {
    RestoreBench& b = bench();
    if (b.staged.isEmpty()) {
        b.staged = freshFolder("staged_once");
        const QString answer = DeviceBackupService::_extract(stagingArchive(), QDir(b.staged).filePath(QStringLiteral("_restore_pending")), benchTexts());
        if (answer != QLatin1String("ok")) st.SkipWithError(answer.toStdString().c_str());
        b.staged = QDir(b.staged).filePath(QStringLiteral("_restore_pending"));
    }
    // What the staged folder holds, listed once: each run made 20,000 paths and their folders again.
    static QString listed;
    static QStringList files;
    static QStringList folders;
    if (listed != b.staged) {
        listed = b.staged;
        files.clear();
        folders.clear();
        const QDir from(b.staged);
        QDirIterator it(b.staged, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) files << from.relativeFilePath(it.next());
        QSet<QString> seen;
        for (const QString& f : files)
            if (const QString folder = QFileInfo(f).path(); !seen.contains(folder)) {
                seen.insert(folder);
                folders << folder;
            }
    }
    const QDir from(b.staged);
    const QDir to(pending);
    for (const QString& folder : folders) QDir().mkpath(to.filePath(folder));
    for (const QString& f : files)
        if (::link(QFile::encodeName(from.filePath(f)).constData(), QFile::encodeName(to.filePath(f)).constData()) != 0)
            st.SkipWithError("cannot link a staged file");
}

void BM_ApplyStaged(benchmark::State& st) {
    for (auto _ : st) {
        st.PauseTiming();
        const QString docs = freshFolder("apply_docs");
        linkStaged(st, QDir(docs).filePath(QStringLiteral("_restore_pending")));
        MemoryPreferences prefs;
        st.ResumeTiming();
        if (!StagedRestoreApply::run(docs, prefs)) st.SkipWithError("apply failed");
    }
    bench::setTarget(st, "BM_FloorRenameLoop", 1.5);
}

void BM_FloorRenameLoop(benchmark::State& st) {
    for (auto _ : st) {
        st.PauseTiming();
        const QString docs = freshFolder("rename_docs");
        const QString pending = QDir(docs).filePath(QStringLiteral("_restore_pending"));
        linkStaged(st, pending);
        const QString data = QDir(pending).filePath(QStringLiteral("data"));
        const QStringList files = stagedFiles(data);
        QStringList targets;
        for (const QString& f : files) {
            targets << QDir(docs).filePath(QDir(data).relativeFilePath(f));
            QDir().mkpath(QFileInfo(targets.last()).path());
        }
        st.ResumeTiming();
        for (qsizetype i = 0; i < files.size(); ++i)
            if (!QFile::rename(files[i], targets[i])) st.SkipWithError("rename failed");
    }
    bench::setFloor(st, "BM_FloorRenameLoop");
}

void BM_MinutesBuild1000(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(MinutesBackup::build());
    bench::setTarget(st, "BM_FloorZipSixTexts", 3);
}

void BM_FloorZipSixTexts(benchmark::State& st) {
    const QString out = bench().dir.filePath(QStringLiteral("six.zip"));
    for (auto _ : st) {
        st.PauseTiming();
        QFile::remove(out);
        st.ResumeTiming();
        if (runTool(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), QStringLiteral("-j"), out} + bench().boxTexts) != 0)
            st.SkipWithError("zip failed");
    }
    bench::setFloor(st, "BM_FloorZipSixTexts");
}

// The same state before every run: no documents, the details of the prepared 1,000. Details that
// are still those are left in place, so a floor's run starts from memory the store has not just
// handed to another thread. What the last run and this reset handed to the thread pool to free is
// freed before the clock runs again, so that no untimed work falls into a timed run. The log of
// the database is written back into it and starts again: a commit that finds it past its limit
// copies it into the database first, and which run met that depended on what the runs before it
// wrote, the restore's or the floor's.
void resetMinutesForRestore() {
    database().sql().exec(QStringLiteral("DELETE FROM agenda_docs"));
    MinutesStore& store = MinutesStore::instance();
    if (store.meta != bench().metaBefore) store.replaceMeta(bench().metaBefore, bench().metaBeforeText);
    // The floor writes the details' row past the store.
    if (ListDbSyncService::instance().get(MinutesStore::kMetaKey) != bench().metaBeforeText)
        ListDbSyncService::instance().put(MinutesStore::kMetaKey, bench().metaBeforeText);
    QThreadPool::globalInstance()->waitForDone();
    std::lock_guard lock(database().sql().mutex());
    if (sqlite3_wal_checkpoint_v2(database().sql().rawHandle(), nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr) != SQLITE_OK)
        qFatal("the database's log could not be written back");
}

void BM_MinutesRestore(benchmark::State& st) {
    const int count = int(st.range(0));
    double stall = 0;
    for (auto _ : st) {
        st.PauseTiming();
        resetMinutesForRestore();
        st.ResumeTiming();
        bench::StallMeter meter;
        const MinutesRestoreCounts c = test::awaitTask(MinutesBackup::restoreInBackground(bench().restoreBoxes.value(count)), 600000);
        stall = std::max(stall, meter.longestMs());
        if (c.added != count) st.SkipWithError("not every document was restored");
        st.PauseTiming();
        // The row the floor writes is the one the restore stored.
        if (ListDbSyncService::instance().getUtf8(MinutesStore::kMetaKey) != bench().restoreDetails[count])
            st.SkipWithError("the restore stored other details than its floor writes");
        st.ResumeTiming();
    }
    st.counters["ui_stall_ms"] = stall;
    // Beside the floor it also reads and parses the box and keeps every document's details.
    bench::setTarget(st, "BM_FloorRawUpsert/" + std::to_string(count), 3, 0, "ui_stall_ms <= 50");
}

// The floor: the same documents through one prepared statement in one transaction, with the row of
// details the restore stores beside them (its text made beforehand): no box to read, no details to
// merge.
void BM_FloorRawUpsert(benchmark::State& st) {
    const int count = int(st.range(0));
    const QList<AgendaDoc>& docs = bench().restoreDocs[count];
    for (auto _ : st) {
        st.PauseTiming();
        resetMinutesForRestore();
        st.ResumeTiming();
        sqlite3* raw = database().sql().rawHandle();
        std::lock_guard lock(database().sql().mutex());
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(raw, "INSERT OR REPLACE INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?, ?, ?, ?, ?, ?)",
                           -1, &insert, nullptr);
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        const QByteArray now = AgendaDocRepository::nowText().toUtf8();
        for (const AgendaDoc& d : docs) {
            const QByteArray fields[] = {d.id.toUtf8(), d.kind.toUtf8(), d.title.toUtf8(), d.deltaKo.toUtf8(), d.deltaEn.toUtf8(), now};
            for (int k = 0; k < 6; ++k) sqlite3_bind_text(insert, k + 1, fields[k].constData(), int(fields[k].size()), SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE) st.SkipWithError("insert failed");
            sqlite3_reset(insert);
        }
        sqlite3_stmt* details = nullptr;
        sqlite3_prepare_v2(raw, "INSERT INTO app_lists (k, v, d) VALUES (?, ?, ?) ON CONFLICT(k) DO UPDATE SET v = excluded.v, d = excluded.d",
                           -1, &details, nullptr);
        const QByteArray key = MinutesStore::kMetaKey.toUtf8();
        const QByteArray& text = bench().restoreDetails[count];
        const QByteArray at = isoLocalNow().toUtf8();
        sqlite3_bind_text(details, 1, key.constData(), int(key.size()), SQLITE_STATIC);
        sqlite3_bind_text(details, 2, text.constData(), int(text.size()), SQLITE_STATIC);
        sqlite3_bind_text(details, 3, at.constData(), int(at.size()), SQLITE_STATIC);
        if (sqlite3_step(details) != SQLITE_DONE) st.SkipWithError("the details could not be written");
        sqlite3_finalize(details);
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
    }
    bench::setFloor(st, "BM_FloorRawUpsert/" + std::to_string(count));
}

QString extraBackup() {
    return QDir(DeviceBackupService::instance().backupsDir()).filePath(QStringLiteral("QRV_Backup_20279999_0000.qrvbak"));
}

// The screen of one benchmark, kept across the library's calls of it: each call made the 200 cards
// again, a quarter of a second, while the library picked a count. When another benchmark asks, the
// screen before goes first, with the backup its benchmark added, so that no screen watches the
// folder beside the one timed.
struct KeptScreen {
    std::unique_ptr<BackupRestoreScreen> screen;
    const char* owner = nullptr;

    void end() {
        screen.reset();
        QFile::remove(extraBackup());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        owner = nullptr;
    }
};

KeptScreen& keptScreen() {
    static KeptScreen* kept = [] {
        auto* k = new KeptScreen;
        // Widgets go while the application still stands.
        bench::atFinish([k] { k->end(); });
        return k;
    }();
    return *kept;
}

// The screen over the 200 backups with every card made, as a page open for a while has them.
BackupRestoreScreen* screenWithAllCards(benchmark::State& st, const char* owner) {
    KeptScreen& kept = keptScreen();
    if (kept.screen && kept.owner == owner) return kept.screen.get();
    kept.end();
    kept.screen = std::make_unique<BackupRestoreScreen>();
    BackupRestoreScreen* screen = kept.screen.get();
    screen->resize(520, 900);
    screen->show();
    benchmark::DoNotOptimize(screen->_reload());
    const auto cardCount = [screen] { return screen->findChildren<QWidget*>(QStringLiteral("br-card")).size(); };
    if (!QTest::qWaitFor([&] { return cardCount() >= kScreenBackups; }, 60000)) {
        st.SkipWithError("not every card came");
        kept.end();
        return nullptr;
    }
    QCoreApplication::processEvents();
    kept.owner = owner;
    return screen;
}

void BM_BackupScreenRebuild200(benchmark::State& st) {
    BackupRestoreScreen* screen = screenWithAllCards(st, "rebuild");
    if (!screen) return;
    for (auto _ : st) {
        screen->rebuild();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    bench::setTimeTarget(st, 16);
}

// A backup comes into the folder, or goes: the screen reads the folder again and shows the change.
// The screen is kept with the folder as it last read it, so each call goes on from there.
void BM_BackupScreenOneMore200(benchmark::State& st) {
    BackupRestoreScreen* screen = screenWithAllCards(st, "one more");
    if (!screen) return;
    const QString extra = extraBackup();
    for (auto _ : st) {
        st.PauseTiming();
        if (QFile::exists(extra)) {
            QFile::remove(extra);
        } else {
            QFile f(extra);
            if (!f.open(QIODevice::WriteOnly) || f.write("new") != 3) st.SkipWithError("no new backup");
        }
        st.ResumeTiming();
        benchmark::DoNotOptimize(screen->_reload());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    bench::setTimeTarget(st, 16);
}

} // namespace

// Each shot writes 3 GB: the shots are taken once, in turns, and each repetition reports one.
BENCHMARK(BM_StageBackup)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kStagingPairs)->UseManualTime();
BENCHMARK(BM_FloorLibzipExtract)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kStagingPairs)->UseManualTime();
// A tenth of the entries: one run stands for itself.
BENCHMARK(BM_FloorUnzip)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
BENCHMARK(BM_ApplyStaged)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FloorRenameLoop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MinutesBuild1000)->Unit(benchmark::kMillisecond);
// The wait is zip's, not this process's: counted in real time, or the library runs it ten times a
// repetition to see a tenth of a second of this process's time.
BENCHMARK(BM_FloorZipSixTexts)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each size's floor right after its restore: both end in a commit whose wait for the disk moved
// from 2 to 13 ms between moments a few seconds apart on a shared machine, and with every restore
// before every floor the ratio took two different moments' disks. (Shuffled repetitions would
// pair them closer, but a restore then leaves its documents for the box's build to pack.)
// At 1,000 three runs were some 40 ms of restores and 15 of floor, each repetition one moment of
// the disk: the floor's commit is a third of its time, and its wait moved the ratio by half from
// one repetition to the next. Fifteen runs a repetition average those waits for both alike.
BENCHMARK(BM_MinutesRestore)->Arg(1'000)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_FloorRawUpsert)->Arg(1'000)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_MinutesRestore)->Arg(4'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FloorRawUpsert)->Arg(4'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MinutesRestore)->Arg(16'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FloorRawUpsert)->Arg(16'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BackupScreenRebuild200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackupScreenOneMore200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, prepareRestore);
}
