// Contact data packs: 5,000 contacts with 2,000 photos (100 MB) exported beside `zip -q` of the
// same photos; the pack read and merged into an empty store beside `unzip -q` of it plus a raw
// insert of the same rows and memberships in one transaction; and the content check of a 100 MB
// ".zip" beside `unzip -l` of it.
#include "bench_support.h"

#include "platform/standard_folders.h"
#include "repositories/contact_repository.h"
#include "services/contacts/mgt_data_pack_service.h"
#include "services/contacts/mgt_packs.h"
#include "support/await_task.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace zelvora;

namespace {

// Keep this a multiple of ten: contacts are dealt out over ten groups, and BM_PackReadAndMerge
// expects exactly kContacts / 10 = 500 in the group it checks.
constexpr int kContacts = 5000;
// The first kPhotos contacts get a photo, so this must not exceed kContacts.
constexpr int kPhotos = 2000;
// The fill loop writes four bytes at a time, so the size must stay a multiple of four: 51,200 is
// 12,800 such steps.
constexpr qint64 kPhotoBytes = 50 * 1024; // 2,000 of them: 100 MB

QTemporaryDir& packFolder() {
    static QTemporaryDir dir;
    return dir;
}

// Filled once by preparePacks and then read by the benchmarks. source and target are workspace
// ids: the full store that is exported and the empty one that is merged into.
struct PackBench {
    QString source;
    QString target;
    QStringList photos;
    QString pack; // exported once, for the read
    QString zipCopy;
};

PackBench& packState() {
    static PackBench s;
    return s;
}

// The order matters: the source id is taken while that workspace is the active one, contacts are
// stored before the memberships that name them, and the pack is exported last, when contacts,
// photos and groups are all there.
void preparePacks() {
    PackBench& s = packState();
    bench::openEmptyWorkspace(packFolder());
    auto& ws = DatabaseWorkspaceService::instance();
    s.source = ws.activeWorkspace()->id();
    ContactRepository::instance().reload();
    const QString photos = packFolder().filePath(QStringLiteral("photos"));
    QDir().mkpath(photos);
    // A fixed seed gives the same photo bytes on each run, so the size of the pack does not vary
    // with them.
    QRandomGenerator rng(7);
    QByteArray bytes(kPhotoBytes, '\0');
    QList<Contact> contacts;
    for (int i = 0; i < kContacts; ++i) {
        Contact c;
        c.id = QStringLiteral("ct-bench-%1").arg(i);
        c.displayName = QStringLiteral("연락처 %1").arg(i);
        c.organization = QStringLiteral("Tavir Centre %1").arg(i % 40);
        // The last part is padded to four digits: i = 42 gives 010-1000-0042. The middle part
        // would move on to 1001 at i = 10,000, which kContacts does not reach.
        c.phones << ContactField{QStringLiteral("cell"), QStringLiteral("010-%1-%2").arg(1000 + i / 10000).arg(i % 10000, 4, 10, QLatin1Char('0'))};
        c.emails << ContactField{QStringLiteral("home"), QStringLiteral("person%1@example.org").arg(i)};
        if (i < kPhotos) {
            // Photos are compressed already: random bytes deflate as little.
            for (qsizetype b = 0; b < bytes.size(); b += 4) *reinterpret_cast<quint32*>(bytes.data() + b) = rng.generate();
            const QString p = QDir(photos).filePath(QStringLiteral("p%1.jpg").arg(i));
            QFile f(p);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            c.photoPath = p;
            s.photos << p;
        }
        contacts << c;
    }
    auto& repo = ContactRepository::instance();
    repo.insertContactsBulk(contacts);
    QStringList groupNames;
    for (int g = 0; g < 10; ++g) groupNames << QStringLiteral("Group %1").arg(g);
    // The result maps a group's name to its id, which the loop below needs because memberships are
    // stored by id. Contact 13 goes to Group 3, as 13 % 10 = 3. The contacts' ids were set by hand
    // above, so they are known without reading the store back.
    const QMap<QString, QString> groups = repo.ensureGroups(groupNames, {});
    QMap<QString, QStringList> members;
    for (int i = 0; i < kContacts; ++i) members[groups.value(groupNames[i % 10])] << contacts[i].id;
    repo.addMembersBulk(members);

    const QString targetFolder = packFolder().filePath(QStringLiteral("to"));
    QDir().mkpath(targetFolder);
    s.target = ws.createWorkspace(QStringLiteral("to"), targetFolder, false).id();
    s.pack = test::awaitTask(MgtDataPackService::instance().exportContacts(repo.contacts(), {}, packFolder().filePath(QStringLiteral("read.qrvcpkg"))),
                             600000);
    // The same bytes under a plain .zip name, read by both BM_KindOfZip and its floor.
    s.zipCopy = packFolder().filePath(QStringLiteral("content.zip"));
    QFile::copy(s.pack, s.zipCopy);
}

// The process's high-water mark so far, a counter: in the label it differed between repetitions,
// and a label that differs leaves the median without its floor.
qint64 packPeakRssMb() {
    // This path exists on Linux; where it cannot be opened the result is -1, which then shows in
    // the counter.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // A line such as "VmHWM: 204800 kB" loses its first six characters and the blanks, is cut at
    // the space to 204800, and gives 200 after the division by 1024.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    return -1;
}

// True only when the tool ran to its end within ten minutes and returned 0; a program that is not
// installed gives false too, since it never starts. Output goes to the null device, so a long
// listing cannot fill a pipe that nobody reads.
bool packTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_ZipPhotosFloor(benchmark::State& st) {
    const QString out = packFolder().filePath(QStringLiteral("floor.zip"));
    for (auto _ : st) {
        // zip adds to an archive that already exists, so a leftover file would change the work
        // being measured.
        QFile::remove(out);
        if (!packTool(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), QStringLiteral("-6"), QStringLiteral("-j"), out} + packState().photos))
            st.SkipWithError("zip failed");
    }
    QFile::remove(out);
}
BENCHMARK(BM_ZipPhotosFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PackExport(benchmark::State& st) {
    PackBench& s = packState();
    // Benchmarks are shuffled and another one may have left a different workspace open, so the
    // source is opened and its contacts reloaded on each entry. This stands before the loop and is
    // not timed.
    DatabaseWorkspaceService::instance().openWorkspace(s.source);
    ContactRepository::instance().reload();
    const QString out = packFolder().filePath(QStringLiteral("timed.qrvcpkg"));
    for (auto _ : st) {
        test::awaitTask(MgtDataPackService::instance().exportContacts(ContactRepository::instance().contacts(), {}, out), 600000);
        st.PauseTiming();
        QFile::remove(out);
        st.ResumeTiming();
    }
    // The mark never falls within a process, so the figure also covers the preparation and
    // whatever ran before this benchmark.
    st.counters["peak_rss_mb"] = double(packPeakRssMb());
    bench::setTarget(st, "BM_ZipPhotosFloor", 1.3);
}
BENCHMARK(BM_PackExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// `unzip -q` of the pack, then the same rows and memberships by one prepared insert each in one
// transaction.
void BM_UnzipAndInsertFloor(benchmark::State& st) {
    const QString out = packFolder().filePath(QStringLiteral("unzipped"));
    const QString dbPath = packFolder().filePath(QStringLiteral("floor.sqlite"));
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    for (auto _ : st) {
        // unzip asks before it overwrites a file, and nobody is there to answer, so it gets an
        // empty folder each time.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        if (!packTool(QStringLiteral("unzip"), {QStringLiteral("-q"), packState().pack, QStringLiteral("-d"), out}))
            st.SkipWithError("unzip failed");
        // The database file outlives a single pass, so both tables are made anew; otherwise the
        // same ids would collide with the primary key of the earlier rows.
        sqlite3_exec(db,
                     "DROP TABLE IF EXISTS c; DROP TABLE IF EXISTS m;"
                     "CREATE TABLE c (id TEXT PRIMARY KEY, display_name TEXT, first_name TEXT, last_name TEXT, organization TEXT,"
                     " job_title TEXT, emails_json TEXT, phones_json TEXT, addresses_json TEXT, urls_json TEXT, birthday TEXT,"
                     " note TEXT, created_at TEXT, updated_at TEXT, english_name TEXT, photo_path TEXT, kakao_id TEXT, card_path TEXT);"
                     "CREATE TABLE m (contact_id TEXT NOT NULL, group_id TEXT NOT NULL, PRIMARY KEY(contact_id, group_id));",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        // Values go in by position over the 18 columns of c. Eight are bound and the rest are
        // constants, so a change to the table above must be matched here and in values[] below.
        sqlite3_prepare_v2(db, "INSERT INTO c VALUES (?, ?, '', '', ?, '', ?, ?, '[]', '[]', '', '', ?, ?, '', ?, '', '')", -1, &ins,
                           nullptr);
        sqlite3_stmt* mem = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO m VALUES (?, ?)", -1, &mem, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < kContacts; ++i) {
            const QByteArray id = "ct-bench-" + QByteArray::number(i);
            const QByteArray name = QStringLiteral("연락처 %1").arg(i).toUtf8();
            const QByteArray org = "Tavir Centre " + QByteArray::number(i % 40);
            const QByteArray emails = "[{\"type\":\"home\",\"value\":\"person" + QByteArray::number(i) + "@example.org\"}]";
            const QByteArray phones = "[{\"type\":\"cell\",\"value\":\"010-1000-" + QByteArray::number(i) + "\"}]";
            const QByteArray now = "2026-03-05T14:07:09.123";
            const QByteArray photo = i < kPhotos ? "/x/ContactPhotos/" + id + "-1700000000000.jpg" : QByteArray();
            // The order is that of the question marks in the insert; now stands twice, for
            // created_at and updated_at.
            const QByteArray values[] = {id, name, org, emails, phones, now, now, photo};
            // SQLite counts parameters from 1, hence v + 1. SQLITE_TRANSIENT makes it copy the
            // text, as these arrays die at the end of the pass. From contact 2,000 on photo is
            // empty, but constData() is still not null, so an empty text is stored and not NULL.
            for (int v = 0; v < 8; ++v) sqlite3_bind_text(ins, v + 1, values[v].constData(), int(values[v].size()), SQLITE_TRANSIENT);
            sqlite3_step(ins);
            // A statement that has been stepped must be reset before it can take new values and
            // run again.
            sqlite3_reset(ins);
            const QByteArray group = "cg-" + QByteArray::number(i % 10);
            sqlite3_bind_text(mem, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(mem, 2, group.constData(), int(group.size()), SQLITE_TRANSIENT);
            sqlite3_step(mem);
            sqlite3_reset(mem);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // Both statements are finalized before the database is closed, since sqlite3_close refuses
        // while a statement is still open.
        sqlite3_finalize(ins);
        sqlite3_finalize(mem);
    }
    sqlite3_close(db);
    QDir(out).removeRecursively();
}
BENCHMARK(BM_UnzipAndInsertFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PackReadAndMerge(benchmark::State& st) {
    PackBench& s = packState();
    DatabaseWorkspaceService::instance().openWorkspace(s.target);
    auto& repo = ContactRepository::instance();
    repo.reload();
    const QDir docs(StandardFolders::documents());
    for (auto _ : st) {
        // Both steps are timed together: the pack is read into data, then its contacts are put
        // into the open target workspace. data is disposed of only after the second task has
        // ended.
        MgtPackData data = test::awaitTask(MgtDataPackService::instance().read(s.pack), 600000);
        const MgtPutResult r = test::awaitTask(MgtDataPackService::instance().putContacts(data.contacts, false), 600000);
        st.PauseTiming();
        data.dispose();
        // A fast but incomplete merge must not count as a result: all 5,000 contacts have to be
        // inserted and the first group has to hold 500. With no groups at all, value(0) gives a
        // default one instead of reading past the end of the list.
        if (r.inserted != kContacts || repo.contactsForGroup(repo.groups().value(0).id).size() != kContacts / 10)
            st.SkipWithError("not everything came in");
        // Back to the empty store, without the copied photos.
        for (const char* table : {"contact_group_members", "contact_groups", "contacts"})
            database().sql().exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        // The tables were emptied by SQL, past the repository, so its list is brought back in step
        // before the next pass.
        repo.reload();
        QDir(docs.filePath(QStringLiteral("ContactPhotos"))).removeRecursively();
        st.ResumeTiming();
    }
    st.counters["peak_rss_mb"] = double(packPeakRssMb());
    // The floor is given by name as a string, so renaming that benchmark means changing it here as
    // well.
    bench::setTarget(st, "BM_UnzipAndInsertFloor", 2.0);
    DatabaseWorkspaceService::instance().openWorkspace(s.source);
}
BENCHMARK(BM_PackReadAndMerge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The time includes starting the unzip process, which the in-process check in BM_KindOfZip does
// not have to do.
void BM_UnzipListFloor(benchmark::State& st) {
    for (auto _ : st)
        if (!packTool(QStringLiteral("unzip"), {QStringLiteral("-l"), packState().zipCopy})) st.SkipWithError("unzip -l failed");
}
// No iteration count is fixed here or for BM_KindOfZip, so the library picks how often to repeat
// these two.
BENCHMARK(BM_UnzipListFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KindOfZip(benchmark::State& st) {
    for (auto _ : st)
        if (MgtPacks::kindOf(packState().zipCopy) != MgtPackKind::contacts) st.SkipWithError("not recognised");
    bench::setTarget(st, "BM_UnzipListFloor", 1.2);
}
BENCHMARK(BM_KindOfZip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// One pass a repetition, the repetitions of figures and floors shuffled in with each other: a
// figure and its floor meet the same seconds of the disk, where three passes in a row of one and
// then of the other met different ones at three times the run's length.
int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarksInterleaved(argc, argv, preparePacks);
}
