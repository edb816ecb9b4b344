// The contacts store, the vCard reader and writer, the import check and the import picker, each
// beside the bare work of the same rows or lines in the same run.
#include "bench_support.h"

#include "db/database.h"
#include "models/app_database.h"
#include "repositories/contact_repository.h"
#include "services/contacts/contact_import_service.h"
#include "services/contacts/vcf_service.h"
#include "ui/contacts/contact_import_picker.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <sqlite3.h>

using namespace zelvora;

namespace {

// The sizes tie the benchmarks together: the row checks compare with kStored, the card check with
// kIncoming, and both bulk inserts take the first kBulk of the stored list, so a floor and its
// figure handle equal amounts.
constexpr int kStored = 10000;
constexpr int kBulk = 5000;
constexpr int kIncoming = 5000;

// Created on the first call and kept until the program exits, when QTemporaryDir removes the
// folder with the workspace, the raw database and the card file in it.
QTemporaryDir& ctFolder() {
    static QTemporaryDir dir;
    return dir;
}

// Only the name draws on rng; the rest follows from i. Two calls with the same i therefore give
// the same numbers and addresses under different syllables, which is how an incoming contact can
// match a stored one.
Contact benchContact(QRandomGenerator& rng, int i) {
    Contact c;
    c.displayName = bench::hangulSyllables(rng, 3) + QString::number(i);
    c.organization = QStringLiteral("Centre %1").arg(i % 97);
    c.emails = {{QStringLiteral("home"), QStringLiteral("p%1@example.org").arg(i)}, {QStringLiteral("work"), QStringLiteral("w%1@work.example").arg(i)}};
    // The cell number depends on i modulo 9000: i = 1 gives 010-1001-1007, and i = 9001 gives the
    // same again. The 10,000 stored contacts thus hold 9,000 different cell numbers, while their
    // email addresses are all different.
    c.phones = {{QStringLiteral("cell"), QStringLiteral("010-%1-%2").arg(1000 + i % 9000).arg(1000 + (i * 7) % 9000)},
                {QStringLiteral("home"), QStringLiteral("02-%1-%2").arg(100 + i % 900).arg(1000 + i % 9000)}};
    c.addresses = {{QStringLiteral("home"), QStringLiteral("%1 Jong-ro").arg(i), QStringLiteral("Seoul"), QString(), QStringLiteral("03000"),
                    QStringLiteral("South Korea")}};
    // The line break, comma and semicolon are characters that vCard text has to escape, so each
    // exported note gives the writer that work.
    c.note = QStringLiteral("met at the study circle, line one\nline two, with a comma; and a semicolon");
    return c;
}

// Filled by prepareContacts and only read by the benchmarks. It is handed out by reference, so a
// change made in one benchmark would reach those that run after it.
QList<Contact>& storedContacts() {
    static QList<Contact> list;
    return list;
}
QList<Contact>& incomingContacts() {
    static QList<Contact> list;
    return list;
}
QString manyCardsFile() {
    return ctFolder().filePath(QStringLiteral("many.vcf"));
}

// Appends to the two static lists, so it may run only once: a second call would leave 20,000
// stored contacts and the row checks would fail. The workspace has to be open before database() is
// used, and the table has to exist before the bulk insert.
void prepareContacts() {
    bench::openEmptyWorkspace(ctFolder());
    QRandomGenerator rng(44);
    for (int i = 0; i < kStored; ++i) storedContacts() << benchContact(rng, i);
    // Half of the incoming ones are stored already, by number or address.
    for (int i = 0; i < kIncoming; ++i) incomingContacts() << benchContact(rng, i % 2 ? i : kStored + i);
    ContactRepository::ensureTables(database().sql());
    ContactRepository::instance().insertContactsBulk(storedContacts());
    QProcess py;
    py.start(QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3"),
             {test::sourceDir() + QStringLiteral("/tests/contacts/vcf_vobject.py"), QStringLiteral("many"), QString::number(kIncoming), manyCardsFile()});
    // Waits without a time limit, since both file benchmarks read what the script writes.
    py.waitForFinished(-1);
}

// Floor for the reload, on a read-only connection of its own. The statement is prepared once
// outside the loop, so a pass costs the stepping, the ordering and the conversion of each column
// to a string or a JSON document.
void BM_ContactsRawSelect(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(bench::workspaceDatabasePath(ctFolder())).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // The store's own statement, order included.
    sqlite3_prepare_v2(db, "SELECT * FROM contacts ORDER BY display_name, first_name, last_name", -1, &st, nullptr);
    const int cols = sqlite3_column_count(st);
    // The JSON columns are found by their name suffix, so the loop does not depend on the column
    // order that SELECT * returns.
    QList<int> json;
    for (int c = 0; c < cols; ++c)
        if (QByteArray(sqlite3_column_name(st, c)).endsWith("_json")) json << c;
    for (auto _ : state) {
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < cols; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                // The text is fetched before its length, so that the length is that of the UTF-8
                // form. The bytes are copied because SQLite's pointer is valid only until the next
                // step.
                const QByteArray bytes(text, sqlite3_column_bytes(st, c));
                if (json.contains(c)) benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes));
                else benchmark::DoNotOptimize(QString::fromUtf8(bytes));
            }
            ++rows;
        }
        // Rewinds the statement, so the next pass runs the query again from its first row.
        sqlite3_reset(st);
        if (rows != kStored) state.SkipWithError("not every row");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_ContactsRawSelect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContactsReload(benchmark::State& state) {
    for (auto _ : state) ContactRepository::instance().reload();
    if (ContactRepository::instance().contacts().size() != kStored) state.SkipWithError("not every contact");
    // The floor is given by its name as a string, so renaming a raw benchmark means changing the
    // matching string as well.
    bench::setTarget(state, "BM_ContactsRawSelect", 1.5);
}
BENCHMARK(BM_ContactsReload)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fresh table of the same columns for each bulk, so every repetition inserts into an empty one;
// emptied behind the store's back, so the store reads it again.
void resetBulkTable(Database& db) {
    db.exec(QStringLiteral("DELETE FROM contacts"));
    ContactRepository::instance().reload();
}

// Floor for the bulk insert, in a database file of its own so that the store's rows stay
// untouched. The JSON of the list fields is made inside the loop with the same helpers as in the
// store's insert, so that cost counts on both sides.
void BM_ContactsRawBulkInsert(benchmark::State& state) {
    sqlite3* db = nullptr;
    const QString path = ctFolder().filePath(QStringLiteral("raw_bulk.sqlite"));
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // The benchmark function can be entered several times in one run and finds its file again,
    // hence IF NOT EXISTS.
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS contacts (id TEXT PRIMARY KEY, display_name TEXT, english_name TEXT, first_name TEXT, "
                     "last_name TEXT, photo_path TEXT, kakao_id TEXT, organization TEXT, job_title TEXT, emails_json TEXT, phones_json TEXT, "
                     "addresses_json TEXT, urls_json TEXT, birthday TEXT, note TEXT, card_path TEXT, created_at TEXT DEFAULT CURRENT_TIMESTAMP, "
                     "updated_at TEXT DEFAULT CURRENT_TIMESTAMP)", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    // Without a column list the values go in by table order: sixteen bound ones, then the two
    // timestamps. A new column has to be added to the table, here and in the list of values at the
    // same position.
    sqlite3_prepare_v2(db, "INSERT INTO contacts VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,CURRENT_TIMESTAMP,CURRENT_TIMESTAMP)", -1, &st, nullptr);
    const QList<Contact> rows = storedContacts().mid(0, kBulk);
    for (auto _ : state) {
        // Empties the table on each pass, because the ids start at ct-0 again and would otherwise
        // break the primary key.
        sqlite3_exec(db, "DELETE FROM contacts", nullptr, nullptr, nullptr);
        // One transaction for all rows; without it each insert would be a commit of its own and
        // the disk would set the time.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        int i = 0;
        for (const Contact& c : rows) {
            const QList<QByteArray> values = {QByteArray("ct-") + QByteArray::number(i++), c.displayName.toUtf8(), QByteArray(), QByteArray(), QByteArray(),
                                              QByteArray(), QByteArray(), c.organization.toUtf8(), QByteArray(),
                                              ContactField::listToJsonString(c.emails).toUtf8(), ContactField::listToJsonString(c.phones).toUtf8(),
                                              ContactAddress::listToJsonString(c.addresses).toUtf8(), QByteArray("[]"), QByteArray(), c.note.toUtf8(),
                                              QByteArray()};
            // Parameters count from 1, so values[0] goes to parameter 1. SQLITE_TRANSIENT makes
            // SQLite copy the bytes.
            for (int k = 0; k < values.size(); ++k) sqlite3_bind_text(st, k + 1, values[k].constData(), int(values[k].size()), SQLITE_TRANSIENT);
            sqlite3_step(st);
            // SQLite refuses new bindings on a statement that was stepped and not reset.
            sqlite3_reset(st);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_ContactsRawBulkInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bulk's statements alone: its reload is the reload benchmark's (over twice the rows).
void BM_ContactsInsertBulk(benchmark::State& state) {
    Database& db = database().sql();
    const QList<Contact> rows = storedContacts().mid(0, kBulk);
    for (auto _ : state) {
        // Emptying the table and reading it again stay out of the measured time.
        state.PauseTiming();
        resetBulkTable(db);
        state.ResumeTiming();
        db.transaction([&] {
            for (const Contact& c : rows) {
                Contact fresh = c;
                fresh.id.clear();
                // The store's own insert, without the reload that follows it.
                db.exec(QStringLiteral("INSERT INTO contacts (id, display_name, english_name, first_name, last_name, photo_path, kakao_id, organization, "
                                       "job_title, emails_json, phones_json, addresses_json, urls_json, birthday, note, card_path) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {ContactRepository::newId(QStringLiteral("ct")), fresh.displayName, fresh.englishName, fresh.firstName, fresh.lastName,
                         fresh.photoPath, fresh.kakaoId, fresh.organization, fresh.jobTitle, ContactField::listToJsonString(fresh.emails),
                         ContactField::listToJsonString(fresh.phones), ContactAddress::listToJsonString(fresh.addresses),
                         ContactField::listToJsonString(fresh.urls), fresh.country, fresh.note, fresh.cardPath});
            }
        });
    }
    // Untimed, after the loop: the stored rows back for the benchmarks that follow.
    resetBulkTable(db);
    // Puts back the whole list, not just the kBulk rows, since the select and reload benchmarks
    // expect kStored rows.
    ContactRepository::instance().insertContactsBulk(storedContacts());
    bench::setTarget(state, "BM_ContactsRawBulkInsert", 1.5);
}
// The fixed count keeps the library from calling the function again and again to find one, which
// would repeat the untimed restore each time.
BENCHMARK(BM_ContactsInsertBulk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_VcfRawLines(benchmark::State& state) {
    for (auto _ : state) {
        QFile f(manyCardsFile());
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        QList<QByteArray> lines;
        for (const QByteArray& l : bytes.split('\n')) {
            // Joins folded lines: "NOTE:ab" followed by " cd" becomes "NOTE:abcd", with the one
            // leading blank dropped. The check for an empty list keeps last() from being called
            // before there is a line.
            if (!lines.isEmpty() && (l.startsWith(' ') || l.startsWith('\t'))) lines.last() += l.mid(1);
            else lines << l;
        }
        benchmark::DoNotOptimize(lines.size());
    }
}
BENCHMARK(BM_VcfRawLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VcfParseFile(benchmark::State& state) {
    for (auto _ : state)
        if (VcfService::instance().parseFile(manyCardsFile()).size() != kIncoming) state.SkipWithError("not every card");
    bench::setTarget(state, "BM_VcfRawLines", 3);
}
BENCHMARK(BM_VcfParseFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Floor for the export: plain concatenation of the same fields, with nothing escaped or folded.
// The result is only measured for its size and never read as a vCard.
void BM_VcfRawJoin(benchmark::State& state) {
    for (auto _ : state) {
        QString out;
        for (const Contact& c : storedContacts()) {
            out += QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nFN:") + c.displayName + QStringLiteral("\nN:;;;;\nORG:") + c.organization;
            for (const ContactField& f : c.emails) out += QStringLiteral("\nEMAIL;TYPE=") + f.type + QLatin1Char(':') + f.value;
            for (const ContactField& f : c.phones) out += QStringLiteral("\nTEL;TYPE=") + f.type + QLatin1Char(':') + f.value;
            for (const ContactAddress& a : c.addresses)
                out += QStringLiteral("\nADR;TYPE=") + a.type + QStringLiteral(":;;") + a.street + QLatin1Char(';') + a.city + QLatin1Char(';') +
                       a.region + QLatin1Char(';') + a.postalCode + QLatin1Char(';') + a.country;
            out += QStringLiteral("\nNOTE:") + c.note + QStringLiteral("\nEND:VCARD\n");
        }
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(BM_VcfRawJoin)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VcfExport(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(VcfService::instance().exportContacts(storedContacts()).size());
    bench::setTarget(state, "BM_VcfRawJoin", 2);
}
BENCHMARK(BM_VcfExport)->Unit(benchmark::kMillisecond)->UseRealTime();

// Floor for the import check: it builds the lookup sets over the stored contacts only and looks up
// no incoming one. Trimming and lower-casing make " A@x " and "a@x" one key.
void BM_ImportKeySets(benchmark::State& state) {
    for (auto _ : state) {
        QSet<QString> phones, emails, names;
        for (const Contact& c : storedContacts()) {
            for (const ContactField& p : c.phones) phones.insert(contactPhoneKey(p.value));
            for (const ContactField& e : c.emails) emails.insert(e.value.trimmed().toLower());
            names.insert(c.effectiveName().trimmed().toLower());
        }
        benchmark::DoNotOptimize(phones.size() + emails.size() + names.size());
    }
}
BENCHMARK(BM_ImportKeySets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContactCandidates(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(contactCandidates(incomingContacts(), storedContacts()).size());
    bench::setTarget(state, "BM_ImportKeySets", 2);
}
BENCHMARK(BM_ContactCandidates)->Unit(benchmark::kMillisecond)->UseRealTime();

// A keystroke in the picker's search over 5,000 candidates until the list has painted.
void BM_PickerSearchKeystroke(benchmark::State& state) {
    // The candidates and the picker are made before the loop, so a pass holds only the search and
    // the painting.
    ContactImportPicker picker(contactCandidates(incomingContacts(), storedContacts()), QStringLiteral("Phone"));
    picker.resize(560, 680);
    picker.show();
    auto* search = picker.findChild<QLineEdit*>(QStringLiteral("cti-search"));
    // Each text differs from the one before it, also when the list wraps from the empty one back
    // to "1". This matters because QLineEdit sends no change signal when it is given the text it
    // already has.
    const QStringList queries = {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("p1"), QStringLiteral("centre 4"), QString()};
    int i = 0;
    // A gesture: the five queries, once.
    for (auto _ : bench::frames(state, int(queries.size()))) {
        // The grab after this line renders the picker at once, so the painting falls within the
        // pass instead of waiting for the event loop.
        search->setText(queries[i++ % queries.size()]);
        (void)picker.grab();
    }
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_PickerSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The preparation is passed as a function for the runner to call. The benchmarks depend on it:
// without it the lists are empty and there is no card file.
int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepareContacts);
}
