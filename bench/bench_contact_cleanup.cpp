// The contacts clean-up, country groups and CSV and vCard files over 10,000 contacts: finding the
// duplicates beside a loop that only computes their keys; the merge of 500 groups beside the same
// statements through the C API in one transaction; the country groups' grouping and their
// inserts beside a raw loop; the CSV import of 1,000 and 5,000 rows from a file beside reading the
// file and a raw insert loop; and the CSV and vCard exports beside writing the same bytes with
// QSaveFile.
#include "bench_support.h"

#include "platform/standard_folders.h"
#include "repositories/contact_repository.h"
#include "services/contacts/contact_file_import.h"
#include "services/contacts/contact_import_service.h"
#include "services/contacts/contact_merge_service.h"
#include "services/contacts/contacts_csv.h"
#include "services/contacts/vcf_service.h"
#include "support/await_task.h"
#include "ui/contacts/contact_groups_pane.h"

#include <QSaveFile>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <vector>

using namespace zelvora;

namespace {

constexpr int kCleanupContacts = 10000;
constexpr int kCleanupGroups = 500;

QTemporaryDir& cleanupFolder() {
    static QTemporaryDir dir;
    return dir;
}

// 10,000 contacts of which 500 pairs share an e-mail address (the second of each pair a copy
// under another id), and a third of them with an international number for the country groups.
QList<Contact>& cleanupContacts() {
    static QList<Contact> contacts = [] {
        QList<Contact> out;
        for (int i = 0; i < kCleanupContacts; ++i) {
            Contact c;
            c.id = QStringLiteral("ct-bench-%1").arg(i, 5, 10, QLatin1Char('0'));
            const int person = i < 2 * kCleanupGroups ? i / 2 : i;
            c.displayName = QStringLiteral("연락처 %1").arg(person);
            c.emails << ContactField{QStringLiteral("home"), QStringLiteral("person%1@example.org").arg(person)};
            c.phones << ContactField{QStringLiteral("cell"), i % 3 == 0 ? QStringLiteral("+81 90-%1-%2").arg(1000 + i / 10000).arg(i % 10000, 4, 10, QLatin1Char('0'))
                                                                         : QStringLiteral("010-%1-%2").arg(2000 + i / 10000).arg(i % 10000, 4, 10, QLatin1Char('0'))};
            c.note = QStringLiteral("메모 %1, with a comma").arg(i);
            out << c;
        }
        return out;
    }();
    return contacts;
}

// Behind the store's back, so the store reads the emptied tables again.
void clearContactTables() {
    for (const char* table : {"contact_group_members", "contact_groups", "contacts"})
        database().sql().exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    ContactRepository::instance().reload();
}

void prepareCleanup() {
    bench::openEmptyWorkspace(cleanupFolder());
    ContactRepository::instance().reload();
    ContactRepository::instance().insertContactsBulk(cleanupContacts());
}

QString cleanupDbPath() {
    return database().sql().path();
}

// A connection of its own on the workspace file, for the floors' raw statements.
struct RawCleanupDb {
    sqlite3* db = nullptr;
    std::vector<sqlite3_stmt*> statements;
    RawCleanupDb() {
        sqlite3_open(QFile::encodeName(cleanupDbPath()).constData(), &db);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    }
    ~RawCleanupDb() {
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        for (sqlite3_stmt* s : statements) sqlite3_finalize(s);
        sqlite3_close(db);
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        statements.push_back(s);
        return s;
    }
    static void text(sqlite3_stmt* s, int i, const QString& v) {
        const QByteArray b = v.toUtf8();
        sqlite3_bind_text(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    static void step(sqlite3_stmt* s) {
        sqlite3_step(s);
        sqlite3_reset(s);
    }
};

// ---- finding ---------------------------------------------------------------------------------

void BM_DupKeysFloor(benchmark::State& st) {
    const QList<Contact>& contacts = ContactRepository::instance().contacts();
    for (auto _ : st) {
        qsizetype n = 0;
        for (const Contact& c : contacts) {
            for (const ContactField& e : c.emails) n += _normEmail(e.value).size();
            for (const ContactField& p : c.phones) n += dupPhoneKey(p.value).size();
            n += _dupNameKey(c).size();
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_DupKeysFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindContactDuplicates(benchmark::State& st) {
    auto& store = ContactRepository::instance();
    for (auto _ : st) {
        const QList<DupGroup> groups = findContactDuplicates(store.contacts(), [&store](const QString& id) { return store.groupsOf(id); });
        if (groups.size() != kCleanupGroups) st.SkipWithError("unexpected groups");
    }
    bench::setTarget(st, "BM_DupKeysFloor", 3.0);
}
BENCHMARK(BM_FindContactDuplicates)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- merging ---------------------------------------------------------------------------------

void resetCleanupStore() {
    clearContactTables();
    ContactRepository::instance().insertContactsBulk(cleanupContacts());
}

void BM_RawMergeFloor(benchmark::State& st) {
    auto& store = ContactRepository::instance();
    for (auto _ : st) {
        st.PauseTiming();
        resetCleanupStore();
        const QList<DupGroup> groups = findContactDuplicates(store.contacts(), {});
        QList<ContactRepository::ContactMerge> merges;
        for (const DupGroup& g : groups) merges << ContactRepository::ContactMerge{mergeContacts(g.survivor, g.others), {g.others.first().id}};
        st.ResumeTiming();
        RawCleanupDb raw;
        sqlite3_stmt* update = raw.prepare(
            "UPDATE contacts SET display_name = ?, english_name = ?, first_name = ?, last_name = ?, photo_path = ?, "
            "kakao_id = ?, organization = ?, job_title = ?, emails_json = ?, phones_json = ?, addresses_json = ?, "
            "urls_json = ?, birthday = ?, note = ?, card_path = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?");
        sqlite3_stmt* move = raw.prepare("INSERT OR IGNORE INTO contact_group_members (contact_id, group_id) "
                                         "SELECT ?, group_id FROM contact_group_members WHERE contact_id = ?");
        sqlite3_stmt* dropMembers = raw.prepare("DELETE FROM contact_group_members WHERE contact_id = ?");
        sqlite3_stmt* drop = raw.prepare("DELETE FROM contacts WHERE id = ?");
        for (const auto& m : merges) {
            const Contact& c = m.merged;
            const QString values[] = {c.displayName, c.englishName, c.firstName, c.lastName, c.photoPath, c.kakaoId, c.organization,
                                      c.jobTitle, ContactField::listToJsonString(c.emails), ContactField::listToJsonString(c.phones),
                                      ContactAddress::listToJsonString(c.addresses), ContactField::listToJsonString(c.urls), c.country,
                                      c.note, c.cardPath, c.id};
            for (int i = 0; i < 16; ++i) RawCleanupDb::text(update, i + 1, values[i]);
            RawCleanupDb::step(update);
            for (const QString& other : m.others) {
                RawCleanupDb::text(move, 1, c.id);
                RawCleanupDb::text(move, 2, other);
                RawCleanupDb::step(move);
                for (sqlite3_stmt* st2 : {dropMembers, drop}) {
                    RawCleanupDb::text(st2, 1, other);
                    RawCleanupDb::step(st2);
                }
            }
        }
    }
    resetCleanupStore();
}
BENCHMARK(BM_RawMergeFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The transaction and the reload the user waits for after the backup.
void BM_ApplyMergesWithoutBackup(benchmark::State& st) {
    auto& store = ContactRepository::instance();
    for (auto _ : st) {
        st.PauseTiming();
        resetCleanupStore();
        const QList<DupGroup> groups = findContactDuplicates(store.contacts(), {});
        QList<ContactRepository::ContactMerge> merges;
        for (const DupGroup& g : groups) merges << ContactRepository::ContactMerge{mergeContacts(g.survivor, g.others), {g.others.first().id}};
        st.ResumeTiming();
        store.applyMerges(merges);
        if (store.contacts().size() != kCleanupContacts - kCleanupGroups) st.SkipWithError("merge count");
    }
    bench::setTarget(st, "BM_RawMergeFloor", 2.0);
    resetCleanupStore();
}
BENCHMARK(BM_ApplyMergesWithoutBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The whole clean-up: the backup pack of all 10,000, then the merges.
void BM_ApplyContactMerges(benchmark::State& st) {
    auto& store = ContactRepository::instance();
    for (auto _ : st) {
        st.PauseTiming();
        resetCleanupStore();
        QDir(StandardFolders::documents() + QStringLiteral("/Tavir_Backups")).removeRecursively();
        const QList<DupGroup> groups = findContactDuplicates(store.contacts(), {});
        st.ResumeTiming();
        const ContactMergeResult r = test::awaitTask(applyContactMerges(groups), 600000);
        if (r.after != kCleanupContacts - kCleanupGroups || r.backupPath.isEmpty()) st.SkipWithError("clean-up failed");
    }
    bench::setFloor(st, "BM_RawMergeFloor", "backup+merge");
    resetCleanupStore();
}
BENCHMARK(BM_ApplyContactMerges)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---- country groups --------------------------------------------------------------------------

void BM_CountryGrouping(benchmark::State& st) {
    for (auto _ : st) {
        const CountryGrouping g = contactCountryGrouping(ContactRepository::instance().contacts());
        benchmark::DoNotOptimize(g.withCountry);
    }
    bench::setTimeTarget(st, 100, "what the dialog computes before it opens");
}
BENCHMARK(BM_CountryGrouping)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawCountryInsertFloor(benchmark::State& st) {
    const CountryGrouping g = contactCountryGrouping(ContactRepository::instance().contacts());
    for (auto _ : st) {
        st.PauseTiming();
        clearContactTables();
        ContactRepository::instance().insertContactsBulk(cleanupContacts());
        st.ResumeTiming();
        RawCleanupDb raw;
        sqlite3_stmt* group = raw.prepare("INSERT OR IGNORE INTO contact_groups (id, name, sort_order, folder) VALUES (?, ?, ?, 'country')");
        sqlite3_stmt* member = raw.prepare("INSERT OR IGNORE INTO contact_group_members (contact_id, group_id) VALUES (?, ?)");
        sqlite3_stmt* country = raw.prepare("UPDATE contacts SET birthday = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?");
        int order = 0;
        for (const QString& name : g.countries) {
            const QString id = ContactRepository::stableGroupId(QStringLiteral("country"), name);
            RawCleanupDb::text(group, 1, id);
            RawCleanupDb::text(group, 2, name);
            sqlite3_bind_int(group, 3, order++);
            RawCleanupDb::step(group);
            for (const QString& contact : g.members.value(name)) {
                RawCleanupDb::text(member, 1, contact);
                RawCleanupDb::text(member, 2, id);
                RawCleanupDb::step(member);
            }
        }
        for (auto it = g.inferred.cbegin(); it != g.inferred.cend(); ++it) {
            RawCleanupDb::text(country, 1, it.value());
            RawCleanupDb::text(country, 2, it.key());
            RawCleanupDb::step(country);
        }
    }
    resetCleanupStore();
}
BENCHMARK(BM_RawCountryInsertFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// What applying the dialog writes: the groups, the memberships, the inferred countries.
void BM_ApplyCountryGroups(benchmark::State& st) {
    auto& store = ContactRepository::instance();
    for (auto _ : st) {
        st.PauseTiming();
        resetCleanupStore();
        const CountryGrouping g = contactCountryGrouping(store.contacts());
        st.ResumeTiming();
        QMap<QString, QStringList> members;
        for (const QString& country : g.countries) members.insert(country, g.members.value(country));
        store.addGroupsWithMembers(g.countries, QStringLiteral("country"), members, g.inferred);
    }
    bench::setTarget(st, "BM_RawCountryInsertFloor", 2.0);
    resetCleanupStore();
}
BENCHMARK(BM_ApplyCountryGroups)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// ---- CSV import ------------------------------------------------------------------------------

QString csvOf(int rows) {
    return ContactsCsv::_buildCsv(cleanupContacts().mid(0, rows));
}

// The file the import reads, written once per size.
QString csvFile(int rows) {
    const QString path = cleanupFolder().filePath(QStringLiteral("import-%1.csv").arg(rows));
    if (!QFile::exists(path)) ContactsCsv::writeFile(path, csvOf(rows));
    return path;
}

QString readText(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// The file read and decoded, then its rows (parsed beforehand) inserted by a raw loop.
void BM_RawCsvInsertFloor(benchmark::State& st) {
    const int rows = int(st.range(0));
    const QString path = csvFile(rows);
    const QList<Contact> contacts = ContactsCsv::contactsFromRows(ContactsCsv::_parseCsv(readText(path)));
    for (auto _ : st) {
        st.PauseTiming();
        clearContactTables();
        st.ResumeTiming();
        benchmark::DoNotOptimize(readText(path).size());
        RawCleanupDb raw;
        sqlite3_stmt* insert = raw.prepare("INSERT INTO contacts (id, display_name, english_name, organization, birthday, kakao_id, "
                                           "emails_json, phones_json, note) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const Contact& c : contacts) {
            const QString values[] = {ContactRepository::newId(QStringLiteral("ct")), c.displayName, c.englishName, c.organization, c.country,
                                      c.kakaoId, ContactField::listToJsonString(c.emails), ContactField::listToJsonString(c.phones), c.note};
            for (int i = 0; i < 9; ++i) RawCleanupDb::text(insert, i + 1, values[i]);
            RawCleanupDb::step(insert);
        }
    }
    resetCleanupStore();
}

// The screen's import from the picked file to the store it shows: the worker's checks, reading
// and batches, and the store taking the result.
void BM_CsvImport(benchmark::State& st) {
    const int rows = int(st.range(0));
    const QString path = csvFile(rows);
    for (auto _ : st) {
        st.PauseTiming();
        clearContactTables();
        st.ResumeTiming();
        QFuture<ContactStoreOutcome> work = ContactFileImport::startCsv(path, std::make_shared<ContactImportControl>());
        work.waitForFinished();
        ContactStoreOutcome outcome = work.takeResult();
        ContactFileImport::adoptRows(outcome);
        if (outcome.stored != rows || !outcome.error.isEmpty() || ContactRepository::instance().contacts().size() != rows)
            st.SkipWithError("import failed");
    }
    bench::setTarget(st, "BM_RawCsvInsertFloor/" + std::to_string(rows), 2.0);
    resetCleanupStore();
}
// Both end in commits (the import's one a batch), whose waits for the disk moved from 2 to 13 ms
// within seconds on a shared machine: with every repetition of the floor before every import, the
// ratio took two moments' disks. Nine of each, shuffled in with the others (main), put figure and
// floor on the same stretches.
void csvFigure(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(9);
}
BENCHMARK(BM_RawCsvInsertFloor)->Apply(csvFigure);
BENCHMARK(BM_CsvImport)->Apply(csvFigure);

// ---- exports ---------------------------------------------------------------------------------

void writeBytes(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.commit();
}

// The same lines put together by a bare loop, without the writer's quoting and guards.
void BM_CsvBytesFloor(benchmark::State& st) {
    const QList<Contact>& contacts = ContactRepository::instance().contacts();
    for (auto _ : st) {
        QString out = ContactsCsv::kHeader + u'\n';
        for (const Contact& c : contacts) {
            out += c.displayName + u',' + c.englishName + u',' + c.organization + u',' + c.country + u',' + c.kakaoId + u',' +
                   (c.emails.isEmpty() ? QString() : c.emails.first().value) + u',' + (c.phones.isEmpty() ? QString() : c.phones.first().value) +
                   u',' + c.note + u'\n';
        }
        writeBytes(cleanupFolder().filePath(QStringLiteral("floor.csv")), out.toUtf8());
    }
}
BENCHMARK(BM_CsvBytesFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CsvExport(benchmark::State& st) {
    for (auto _ : st)
        ContactsCsv::writeFile(cleanupFolder().filePath(QStringLiteral("out.csv")), ContactsCsv::_buildCsv(ContactRepository::instance().contacts()));
    bench::setTarget(st, "BM_CsvBytesFloor", 2.0);
}
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same cards' lines put together by a bare loop, without escapes and folding.
void BM_VcfBytesFloor(benchmark::State& st) {
    const QList<Contact>& contacts = ContactRepository::instance().contacts();
    for (auto _ : st) {
        QString out;
        for (const Contact& c : contacts) {
            out += QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:") + c.displayName + QStringLiteral("\r\nN:;") + c.displayName +
                   QStringLiteral(";;;\r\n");
            for (const ContactField& e : c.emails) out += QStringLiteral("EMAIL;TYPE=INTERNET,HOME:") + e.value + QStringLiteral("\r\n");
            for (const ContactField& p : c.phones) out += QStringLiteral("TEL;TYPE=CELL:") + p.value + QStringLiteral("\r\n");
            out += QStringLiteral("NOTE:") + c.note + QStringLiteral("\r\nEND:VCARD\r\n");
        }
        writeBytes(cleanupFolder().filePath(QStringLiteral("floor.vcf")), out.toUtf8());
    }
}
BENCHMARK(BM_VcfBytesFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VcfExport(benchmark::State& st) {
    for (auto _ : st) VcfService::instance().writeFile(ContactRepository::instance().contacts(), cleanupFolder().filePath(QStringLiteral("out.vcf")));
    bench::setTarget(st, "BM_VcfBytesFloor", 2.0);
}
BENCHMARK(BM_VcfExport)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The repetitions in a shuffled order, each at its own moment; every figure that changes the
    // store puts the 10,000 back before the next.
    return zelvora::bench::runBenchmarksInterleaved(argc, argv, prepareCleanup);
}
