// The template and signature store: loading 2,000 templates and 200 signatures beside a SELECT
// loop of the same rows that decodes their texts, seeding a 2,000-template asset beside the same
// statements in one raw transaction, and a search over the 2,000 templates. The template screens over the same
// rows: a keystroke in the list pane's and the picker's search, opening the picker, and laying
// out the preview of a 100 KB template with 500 placeholders; a keystroke in the signature
// manager's body with its live preview; the suggestions of a placeholder over 10,000 contacts and
// the opening of its menu.
#include "bench_support.h"

#include "db/database.h"
#include "models/app_database.h"
#include "repositories/contact_repository.h"
#include "repositories/mail_template_repository.h"
#include "services/mail/mail_placeholder_suggest.h"
#include "ui/mail/compose/mail_placeholder_menu.h"
#include "ui/mail/compose/mail_signature_dialog.h"
#include "ui/mail/compose/mail_templates_ui.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace zelvora {

// Splits the store's seeding in two for the benchmarks: the JSON is parsed once by takeAsset, and
// seed can then be timed again and again without the parse. Both work on the repository's one
// shared instance.
struct MailTemplateRepositoryProbe {
    // Must come before seed: seed is handed only a database and a version, so the folders and
    // templates it writes have to be those left in the instance here. A second call replaces both
    // lists.
    static void takeAsset(const QByteArray& bytes) {
        auto& r = MailTemplateRepository::instance();
        const MailTemplateRepository::Asset asset = MailTemplateRepository::_parseAsset(bytes);
        r._assetFolders = asset.folders;
        r._assetTemplates = asset.templates;
    }
    // The database is an argument, so the seed can write to the file of seedFile() while the
    // workspace's own rows stay as prepared.
    static void seed(Database& db, qint64 version) { MailTemplateRepository::instance()._seed(db, version); }
};

namespace {

// These are the sizes of the prepared rows and also what the checks after the loops compare with.
// 2,000 templates over 20 folders make 100 to a folder until mtplScreenRows moves them all into
// one.
constexpr int kTemplates = 2000;
constexpr int kSignatures = 200;
constexpr int kFolders = 20;

// The directory is created at the first call and removed with its contents when the static is
// destroyed at exit. The workspace and the seed file both lie in it.
QTemporaryDir& mtplFolder() {
    static QTemporaryDir dir;
    return dir;
}
// Empty until prepareMailTemplates assigns it through the reference; the two seeding benchmarks
// open this path.
QString& seedFile() {
    static QString path;
    return path;
}
// The asset as JSON bytes, empty until prepareMailTemplates fills it. Both seeding benchmarks
// start from these same bytes, which keeps their rows equal.
QByteArray& seedAsset() {
    static QByteArray bytes;
    return bytes;
}

// Both random stretches are drawn from the caller's generator, so a body depends on how many were
// made before it as well as on i. The number at the end keeps two bodies of one batch from being
// equal.
QString mtplBody(QRandomGenerator& rng, int i) {
    return QStringLiteral("{recipient_name}님, 안녕하세요.\n") + bench::hangulSyllables(rng, 120) +
           QStringLiteral("\n주문번호 {po_no}, 금액 {amount}, 납기 {delivery_date}.\n") + bench::hangulSyllables(rng, 60) +
           QStringLiteral(" %1").arg(i);
}

// Runs in a fixed order: the workspace has to be open before database() is used, the tables have
// to exist before the inserts, and the seed file is made last, with its tables but no rows.
void prepareMailTemplates() {
    bench::openEmptyWorkspace(mtplFolder());
    Database& db = database().sql();
    MailTemplateRepository::ensureTables(db);
    // The fixed seed gives the same texts in each run, so figures of different runs compare. The
    // generator goes on into the asset below; adding or removing a draw above changes the asset's
    // texts too.
    QRandomGenerator rng(43);
    // A seeded workspace: the load reads, it does not seed.
    db.transaction([&] {
        // These two rows are read twice by kLoadSelects, once with the templates and once with the
        // signatures.
        db.exec(QStringLiteral("INSERT INTO mail_template_meta (key, value) VALUES ('tpl_seed_version', '1000'), "
                               "('sig_seed_version', '1')"));
        for (int f = 0; f < kFolders; ++f)
            db.exec(QStringLiteral("INSERT INTO mail_template_folders (id, custom_name, sort_order) VALUES (?, ?, ?)"),
                    {QStringLiteral("utf-%1").arg(f), QStringLiteral("Folder %1").arg(f), f});
        // Language and folder move together, because 20 is even: template 23 goes to utf-3 in
        // English, template 24 to utf-4 in Korean. An even folder therefore holds only Korean
        // templates and an odd one only English. The sort order is i, so the load returns them in
        // the order of insertion.
        for (int i = 0; i < kTemplates; ++i)
            db.exec(QStringLiteral("INSERT INTO mail_templates (id, folder_id, lang, name, subject, body, sort_order) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {QStringLiteral("utpl-%1").arg(i), QStringLiteral("utf-%1").arg(i % kFolders),
                     i % 2 ? QStringLiteral("en") : QStringLiteral("ko"), QStringLiteral("template %1").arg(i),
                     QStringLiteral("[견적] {product} %1").arg(i), mtplBody(rng, i), i});
        // The signatures are all Korean and share one body of three placeholders; only id, name
        // and order differ.
        for (int i = 0; i < kSignatures; ++i)
            db.exec(QStringLiteral("INSERT INTO mail_signatures (id, name, lang, body, sort_order) VALUES (?, ?, 'ko', ?, ?)"),
                    {QStringLiteral("usig-%1").arg(i), QStringLiteral("signature %1").arg(i),
                     QStringLiteral("{my_name}\n{my_company}\n전화 {my_phone}"), i});
    });

    // The asset repeats the shape of the workspace rows under other ids, tf_ and tpl_ in place of
    // utf- and utpl-, and is written to the seed file, never to the workspace, by this program's
    // own benchmarks.
    QJsonArray folders;
    for (int f = 0; f < kFolders; ++f)
        folders.append(QJsonObject{{"id", QStringLiteral("tf_%1").arg(f)}, {"name_ko", bench::hangulSyllables(rng, 3)},
                                   {"name_en", QStringLiteral("Folder %1").arg(f)}, {"icon", "event"}, {"order", f}});
    QJsonArray templates;
    for (int i = 0; i < kTemplates; ++i)
        templates.append(QJsonObject{{"id", QStringLiteral("tpl_%1").arg(i)}, {"folder", QStringLiteral("tf_%1").arg(i % kFolders)},
                                     {"lang", i % 2 ? "en" : "ko"}, {"name", QStringLiteral("built-in %1").arg(i)},
                                     {"subject", QStringLiteral("[견적] {product} %1").arg(i)}, {"body", mtplBody(rng, i)}});
    seedAsset() = QJsonDocument(QJsonObject{{"version", 1}, {"folders", folders}, {"templates", templates}}).toJson();
    seedFile() = mtplFolder().filePath(QStringLiteral("seed.sqlite"));
    // Only the tables are made here. The connection is closed again because BM_RawSeedInserts and
    // BM_Seed open the file themselves, one through the C API and one through Database.
    auto seedDb = Database::openFile(seedFile());
    MailTemplateRepository::ensureTables(*seedDb);
    seedDb->close();
}

// The rows the store's load reads, as the load reads them.
constexpr const char* kLoadSelects = "SELECT key, value FROM mail_template_meta;"
                                     "SELECT * FROM mail_template_folders ORDER BY sort_order, id;"
                                     "SELECT * FROM mail_templates ORDER BY sort_order, name;"
                                     "SELECT key, value FROM mail_template_meta;"
                                     "SELECT * FROM mail_signatures ORDER BY sort_order, name;";

// Reads the rows without making strings of them. BM_EnsureLoaded is not held against this figure
// but against the one that decodes, BM_RawTemplateSelectsAsText.
void BM_RawTemplateSelects(benchmark::State& state) {
    bench::RawStatements raw(database().path(), kLoadSelects);
    if (!raw.error().empty()) {
        state.SkipWithError(raw.error().c_str());
        return;
    }
    // Holds the count of the last pass, not a sum. The prepared rows give 2 + 20 + 2,000 + 2 + 200
    // = 2,224 a pass; the check below asks for 2,200, the templates and signatures alone.
    qsizetype rows = 0;
    for (auto _ : state) rows = raw.run();
    if (rows < kTemplates + kSignatures) state.SkipWithError("the rows are not there");
    bench::setFloor(state, "BM_RawTemplateSelects", "raw SELECT loop of the same rows that decodes nothing, for reference");
}
BENCHMARK(BM_RawTemplateSelects)->Unit(benchmark::kMillisecond)->UseRealTime();

// The load's floor: the same loop that also makes each text column a QString, as any reader must;
// a floor that leaves the decoding out skips work the load cannot.
void BM_RawTemplateSelectsAsText(benchmark::State& state) {
    sqlite3* db = nullptr;
    // A read-only connection of its own beside the one the application has open on the same
    // workspace file.
    sqlite3_open_v2(QFile::encodeName(database().path()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<sqlite3_stmt*> statements;
    const QByteArray sql(kLoadSelects);
    const char* at = sql.constData();
    // sqlite3_prepare_v2 compiles one statement and points tail just behind it, so the five
    // SELECTs take five turns and the loop stops at the terminating zero. A stretch with only
    // blanks or a comment yields a null statement, which is left out.
    while (*at) {
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        sqlite3_prepare_v2(db, at, -1, &st, &tail);
        if (st) statements.push_back(st);
        at = tail;
    }
    qsizetype rows = 0;
    for (auto _ : state) {
        rows = 0;
        // One transaction around the five SELECTs: the read lock is taken once instead of once for
        // each statement, and all five see the same state of the database.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (sqlite3_stmt* st : statements) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                ++rows;
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    // Integers such as sort_order and NULLs are passed over; only text costs a
                    // conversion.
                    if (sqlite3_column_type(st, c) != SQLITE_TEXT) continue;
                    // SQLite's pointer holds only until the next step, reset or finalize of the
                    // statement, so the text is copied into the QString now. DoNotOptimize keeps
                    // the compiler from dropping a string nobody reads.
                    QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
                    benchmark::DoNotOptimize(text);
                }
            }
            // Puts the statement back at its start, so the next iteration runs the same compiled
            // query from the first row.
            sqlite3_reset(st);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // The statements go before the connection: sqlite3_close refuses to close, with SQLITE_BUSY,
    // while one of them is still open.
    for (sqlite3_stmt* st : statements) sqlite3_finalize(st);
    sqlite3_close(db);
    if (rows < kTemplates + kSignatures) state.SkipWithError("the rows are not there");
    bench::setFloor(state, "BM_RawTemplateSelectsAsText", "raw SELECT loop of the same rows that decodes the texts");
}
BENCHMARK(BM_RawTemplateSelectsAsText)->Unit(benchmark::kMillisecond)->UseRealTime();

// The unload before each load is kept out of the timing; it empties the store so that ensureLoaded
// has the rows to read again. The counts are checked after the loop, on what the last load left,
// and must match exactly.
void BM_EnsureLoaded(benchmark::State& state) {
    auto& store = MailTemplateRepository::instance();
    for (auto _ : state) {
        state.PauseTiming();
        store.unload();
        state.ResumeTiming();
        store.ensureLoaded();
    }
    if (store.templates().size() != kTemplates || store.signatures().size() != kSignatures)
        state.SkipWithError("the store did not load every row");
    bench::setTarget(state, "BM_RawTemplateSelectsAsText", 2.0);
}
BENCHMARK(BM_EnsureLoaded)->Unit(benchmark::kMillisecond)->UseRealTime();

// Without this between iterations the INSERT OR IGNORE statements would meet their own rows from
// the time before and write nothing. The version row goes too; the signatures table is not
// touched.
void clearSeedRows(sqlite3* db) {
    sqlite3_exec(db, "DELETE FROM mail_templates; DELETE FROM mail_template_folders; DELETE FROM mail_template_meta;", nullptr,
                 nullptr, nullptr);
}

// The seed's statements through the C API alone, prepared once, in one transaction.
void BM_RawSeedInserts(benchmark::State& state) {
    MailTemplateRepositoryProbe::takeAsset(seedAsset());
    // The JSON is parsed before the loop, as takeAsset does for BM_Seed, so neither figure
    // contains the parse.
    const auto asset = QJsonDocument::fromJson(seedAsset()).object();
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(seedFile()).constData(), &db);
    // If another connection holds the lock, SQLite retries for up to five seconds before it
    // reports busy.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt *insFolder = nullptr, *updFolder = nullptr, *readBuiltins = nullptr, *insTemplate = nullptr, *meta = nullptr;
    // A folder takes two statements. For an id already there the insert is ignored and the update
    // refreshes names and icon, leaving hidden and sort_order alone. On the emptied tables here
    // the insert lands and the update writes the same values once more, which still counts as
    // work.
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO mail_template_folders (id, name_ko, name_en, icon, builtin, hidden, sort_order) "
                           "VALUES (?, ?, ?, ?, 1, 0, ?)", -1, &insFolder, nullptr);
    sqlite3_prepare_v2(db, "UPDATE mail_template_folders SET name_ko = ?, name_en = ?, icon = ?, builtin = 1 WHERE id = ?", -1,
                       &updFolder, nullptr);
    // Finds no rows here, as the table has just been emptied, but its run stays within the timing.
    sqlite3_prepare_v2(db, "SELECT id, modified FROM mail_templates WHERE builtin = 1", -1, &readBuiltins, nullptr);
    // builtin, modified and hidden are literals in the statement, so the sort order is parameter 7
    // although it is the tenth column.
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO mail_templates (id, folder_id, lang, name, subject, body, builtin, modified, "
                           "hidden, sort_order) VALUES (?, ?, ?, ?, ?, ?, 1, 0, 0, ?)", -1, &insTemplate, nullptr);
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO mail_template_meta (key, value) VALUES ('tpl_seed_version', '1')", -1, &meta,
                       nullptr);
    // The UTF-8 bytes die when the lambda returns, before the statement is stepped, so
    // SQLITE_TRANSIENT is needed to make SQLite take its own copy. Parameter numbers start at 1.
    auto text = [](sqlite3_stmt* st, int i, const QJsonValue& v) {
        const QByteArray b = v.toVariant().toString().toUtf8();
        sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    };
    const QJsonArray folders = asset.value(QStringLiteral("folders")).toArray();
    const QJsonArray templates = asset.value(QStringLiteral("templates")).toArray();
    for (auto _ : state) {
        state.PauseTiming();
        clearSeedRows(db);
        state.ResumeTiming();
        // IMMEDIATE takes the write lock at once rather than at the first insert. With all rows in
        // one transaction the cost of a commit falls once per iteration, not once per row.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const QJsonValue& fv : folders) {
            const QJsonObject f = fv.toObject();
            text(insFolder, 1, f["id"]);
            text(insFolder, 2, f["name_ko"]);
            text(insFolder, 3, f["name_en"]);
            text(insFolder, 4, f["icon"]);
            sqlite3_bind_int(insFolder, 5, f["order"].toInt());
            sqlite3_step(insFolder);
            // The reset has to come before the next turn's binds, since SQLite rejects a bind on a
            // statement that was stepped and not reset. Old bindings survive a reset, but the next
            // turn overwrites all five.
            sqlite3_reset(insFolder);
            text(updFolder, 1, f["name_ko"]);
            text(updFolder, 2, f["name_en"]);
            text(updFolder, 3, f["icon"]);
            text(updFolder, 4, f["id"]);
            sqlite3_step(updFolder);
            sqlite3_reset(updFolder);
        }
        while (sqlite3_step(readBuiltins) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(readBuiltins, 0));
        sqlite3_reset(readBuiltins);
        // Counts through the whole asset and does not restart per folder: the first template gets
        // 0, the last 1,999.
        int position = 0;
        for (const QJsonValue& tv : templates) {
            const QJsonObject t = tv.toObject();
            text(insTemplate, 1, t["id"]);
            text(insTemplate, 2, t["folder"]);
            text(insTemplate, 3, t["lang"]);
            text(insTemplate, 4, t["name"]);
            text(insTemplate, 5, t["subject"]);
            text(insTemplate, 6, t["body"]);
            sqlite3_bind_int(insTemplate, 7, position++);
            sqlite3_step(insTemplate);
            sqlite3_reset(insTemplate);
        }
        // Writes version 1, the same number the asset carries and BM_Seed passes.
        sqlite3_step(meta);
        sqlite3_reset(meta);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    for (sqlite3_stmt* st : {insFolder, updFolder, readBuiltins, insTemplate, meta}) sqlite3_finalize(st);
    // Leaves the file without seed rows for the next benchmark that opens it, whichever order or
    // filter the run uses.
    clearSeedRows(db);
    sqlite3_close(db);
    bench::setFloor(state, "BM_RawSeedInserts", "raw INSERTs of the same asset in one transaction");
}
BENCHMARK(BM_RawSeedInserts)->Unit(benchmark::kMillisecond)->UseRealTime();

// The store's side of the pair: the same asset into the same file, parsed before the loop, with
// the same three deletes untimed ahead of each seed.
void BM_Seed(benchmark::State& state) {
    MailTemplateRepositoryProbe::takeAsset(seedAsset());
    auto db = Database::openFile(seedFile());
    for (auto _ : state) {
        state.PauseTiming();
        db->execScript(QStringLiteral("DELETE FROM mail_templates; DELETE FROM mail_template_folders; DELETE FROM mail_template_meta"));
        state.ResumeTiming();
        MailTemplateRepositoryProbe::seed(*db, 1);
    }
    // The tables are emptied before each iteration, so this counts the last seed alone and must
    // come to exactly 2,000.
    if (db->scalar(QStringLiteral("SELECT COUNT(*) FROM mail_templates")).toInt() != kTemplates) state.SkipWithError("not seeded");
    db->execScript(QStringLiteral("DELETE FROM mail_templates; DELETE FROM mail_template_folders; DELETE FROM mail_template_meta"));
    db->close();
    bench::setTarget(state, "BM_RawSeedInserts", 2.0);
}
BENCHMARK(BM_Seed)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TemplatesInQuery(benchmark::State& state) {
    auto& store = MailTemplateRepository::instance();
    // Loaded before the loop so that the first query does not pay for reading the rows, also when
    // this benchmark is run alone.
    store.ensureLoaded();
    // Queries that match nothing walk every row through each of its texts.
    const QStringList queries = {QStringLiteral("수신자"), QStringLiteral("po_no 999"), QStringLiteral("nothing at all")};
    // Moves through the three queries in turn, so the figure is a mean over them. The sum in found
    // gives the results a use, so the calls cannot be optimized away.
    int i = 0;
    qsizetype found = 0;
    for (auto _ : state) found += store.templatesIn(std::nullopt, std::nullopt, queries[i++ % queries.size()]).size();
    benchmark::DoNotOptimize(found);
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_TemplatesInQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

// One folder of all 2,000 templates, for the screens.
void mtplScreenRows() {
    // The library may call a benchmark function several times while it settles the iteration
    // count, and three benchmarks come through here; the flag lets the update and reload happen
    // once.
    static bool moved = false;
    if (moved) return;
    moved = true;
    database().sql().exec(QStringLiteral("UPDATE mail_templates SET folder_id = 'utf-0'"));
    // The update goes straight to the database, behind the store's back, so the store has to drop
    // its rows and read them again. Only folder_id changes, which leaves the counts
    // BM_EnsureLoaded checks as they were.
    MailTemplateRepository::instance().unload();
    MailTemplateRepository::instance().ensureLoaded();
}

// Neighbours in the list differ, also across the wrap from the empty text back to "t". That
// matters because QLineEdit reports no change when it is set to the text it already has, and such
// a turn would measure no search.
const QStringList& mtplKeystrokes() {
    static const QStringList queries = {QStringLiteral("t"), QStringLiteral("te"), QStringLiteral("tem"), QStringLiteral("template 1"),
                                        QStringLiteral("template 19"), QStringLiteral("수신자"), QString()};
    return queries;
}

void BM_ListPaneSearchKeystroke(benchmark::State& state) {
    mtplScreenRows();
    MailTemplateListPane pane(QStringLiteral("utf-0"), std::nullopt, [](const MailTemplate&) {});
    pane.resize(420, 720);
    pane.show();
    // Delivers the events of the first showing before the loop, so they are not charged to the
    // first keystroke.
    QCoreApplication::processEvents();
    auto* search = pane.findChild<QLineEdit*>(QStringLiteral("mtpl-list-search"));
    int i = 0;
    for (auto _ : state) {
        search->setText(mtplKeystrokes()[i++ % mtplKeystrokes().size()]);
        (void)pane.grab();
    }
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_ListPaneSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// A QCoro task starts running when it is called, so the picker is already up when the call
// returns. The task does not hand out its dialog, which is therefore looked up by object name
// among the visible top-level widgets; the result is null if there is none.
QDialog* openMtplPicker(QWidget* over) {
    auto running = std::make_shared<QCoro::Task<std::optional<MailTemplate>>>(showMailTemplatePicker(over));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String("mtpl-picker")) {
            auto* d = qobject_cast<QDialog*>(w);
            // The task ends with the dialog; it is kept until then.
            QObject::connect(d, &QDialog::finished, d, [running] {});
            return d;
        }
    return nullptr;
}

// Timed are the opening and the first painting, which grab() forces at once instead of leaving it
// to a later event. Closing is paused out.
void BM_PickerOpen(benchmark::State& state) {
    mtplScreenRows();
    QWidget host;
    host.resize(1200, 800);
    host.show();
    for (auto _ : state) {
        QDialog* picker = openMtplPicker(&host);
        if (!picker) {
            state.SkipWithError("no picker");
            break;
        }
        (void)picker->grab();
        state.PauseTiming();
        picker->reject();
        QCoreApplication::processEvents();
        // processEvents does not carry out a deleteLater posted outside a running event loop, so
        // deferred deletes are sent explicitly. Otherwise closed widgets waiting for deletion
        // would pile up over the iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    bench::setTimeTarget(state, 100);
}
BENCHMARK(BM_PickerOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// One picker stays open for the whole loop, so only the new search text and the repaint are timed.
// It is closed before host, its parent on the stack, goes away.
void BM_PickerSearchKeystroke(benchmark::State& state) {
    mtplScreenRows();
    QWidget host;
    host.resize(1200, 800);
    host.show();
    QDialog* picker = openMtplPicker(&host);
    if (!picker) {
        state.SkipWithError("no picker");
        return;
    }
    auto* search = picker->findChild<QLineEdit*>(QStringLiteral("mtpl-picker-search"));
    int i = 0;
    for (auto _ : state) {
        search->setText(mtplKeystrokes()[i++ % mtplKeystrokes().size()]);
        (void)picker->grab();
    }
    picker->reject();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_PickerSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewLayout100KB(benchmark::State& state) {
    MailTemplate big;
    big.id = QStringLiteral("utpl-bench-big");
    big.lang = QStringLiteral("ko");
    big.name = QStringLiteral("big");
    QRandomGenerator rng(5);
    // The length is in UTF-16 units, not bytes. The placeholder with its two blanks adds 18; with
    // 190 syllables of one unit each a turn adds 208, so 102,400 is reached after about 490 turns.
    while (big.body.size() < 100 * 1024) {
        big.body += bench::hangulSyllables(rng, 190) + QStringLiteral(" {recipient_name} ");
        if (big.body.size() % 7 == 0) big.body += QLatin1Char('\n');
    }
    int placeholders = 0;
    // Searching on from at + 1 finds each placeholder once. The number goes out as a counter, so
    // the report shows how many the figure really covers.
    for (qsizetype at = big.body.indexOf(QLatin1String("{recipient_name}")); at >= 0;
         at = big.body.indexOf(QLatin1String("{recipient_name}"), at + 1))
        ++placeholders;
    for (auto _ : state) {
        // A new pane in each iteration: construction, layout, painting and destruction are all
        // timed, and no layout is carried over from the turn before.
        MailTemplatePreviewPane pane(big, [](const MailTemplate&) {}, [](const std::optional<MailTemplate>&) {});
        pane.resize(640, 800);
        // Laid out and painted as the user first sees it.
        benchmark::DoNotOptimize(pane.grab());
    }
    state.counters["placeholders"] = placeholders;
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_PreviewLayout100KB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SignaturePreviewKeystroke(benchmark::State& state) {
    MailTemplateRepository::instance().ensureSignatures();
    QWidget host;
    host.resize(1100, 800);
    host.show();
    EmailAccount sender;
    sender.id = QStringLiteral("mail-bench");
    sender.displayName = QStringLiteral("Bench Sender");
    sender.emailAddress = QStringLiteral("bench@example.org");
    // Declared after host and so destroyed before it. In the other order host would delete its
    // child, an object on the stack.
    MailSignatureManager manager(&host, sender);
    manager.show();
    QCoreApplication::processEvents();
    auto* body = manager.findChild<QPlainTextEdit*>(QStringLiteral("msig-body"));
    if (!body) {
        state.SkipWithError("no body field");
        return;
    }
    // A letter typed, then taken back: the body stays the same length whatever the run's count of
    // keystrokes, so the figure does not grow with how long the library chose to run it.
    bool typed = false;
    for (auto _ : bench::frames(state, 20)) {
        // insertPlainText leaves the cursor behind the letter, so the next turn deletes exactly
        // that letter. textCursor() returns a copy, but an edit through it changes the document
        // itself.
        if (typed) body->textCursor().deletePreviousChar();
        else body->insertPlainText(QStringLiteral("a"));
        typed = !typed;
        (void)manager.grab();
    }
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_SignaturePreviewKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void mtplBenchContacts() {
    // A repeated call by the library must not insert the contacts again, or the suggestions would
    // run over 20,000 and more.
    static bool made = false;
    if (made) return;
    made = true;
    ContactRepository::ensureTables(database().sql());
    QRandomGenerator rng(17);
    QList<Contact> many;
    // The company repeats every 400 contacts, so 25 share one. The address
    // BM_Suggestions10kContacts asks for, p5000, belongs to Person 5000 of Company 200.
    for (int i = 0; i < 10000; ++i) {
        Contact c;
        c.displayName = bench::hangulSyllables(rng, 3) + QString::number(i);
        c.englishName = QStringLiteral("Person %1").arg(i);
        c.organization = QStringLiteral("Company %1").arg(i % 400);
        c.emails << ContactField{QStringLiteral("work"), QStringLiteral("p%1@example.org").arg(i)};
        many << c;
    }
    ContactRepository::instance().insertContactsBulk(many);
    ContactRepository::instance().reload();
}

// Turns a task into something a plain loop can poll: out stays empty until the result is there.
// Task and pointer are taken by value, because the coroutine may outlive the call and references
// to the caller's arguments would then dangle.
template <class T> QCoro::Task<> mtplBenchRun(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
    *out = co_await task;
}

void BM_Suggestions10kContacts(benchmark::State& state) {
    mtplBenchContacts();
    EmailAccount sender;
    sender.displayName = QStringLiteral("Bench Sender");
    sender.emailAddress = QStringLiteral("bench@example.org");
    const QStringList keys = {QStringLiteral("recipient_name"), QStringLiteral("company")};
    int i = 0;
    qsizetype made = 0;
    for (auto _ : state) {
        // A new holder per iteration; a reused one would still have the last result, and the wait
        // below would end at once.
        auto out = std::make_shared<std::optional<QList<PhSuggestion>>>();
        auto run = mtplBenchRun(mtplSuggestions(keys[i++ % 2], sender, QStringLiteral("en"), QStringLiteral("p5000@example.org")), out);
        while (!out->has_value()) QCoreApplication::processEvents();
        made += (*out)->size();
    }
    benchmark::DoNotOptimize(made);
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_Suggestions10kContacts)->Unit(benchmark::kMillisecond)->UseRealTime();

// Is finished as soon as it is called, so the menu's figure contains no search over the contacts.
QCoro::Task<QList<PhSuggestion>> mtplBenchReady(QList<PhSuggestion> list) {
    co_return list;
}

void BM_PlaceholderMenuOpen(benchmark::State& state) {
    QWidget host;
    host.resize(1000, 800);
    auto* column = new QVBoxLayout(&host);
    auto* chip = new QPushButton(QStringLiteral("{recipient_name}"), &host);
    column->addWidget(chip);
    host.show();
    QCoreApplication::processEvents();
    QList<PhSuggestion> list;
    for (int i = 0; i < 200; ++i)
        list.append({QStringLiteral("Person %1").arg(i), QStringLiteral("Person %1").arg(i), QStringLiteral("Company"), PhSource::contact, i == 0});
    for (auto _ : state) {
        // Two levels of optional: the outer one says that the menu's task has ended, the inner one
        // whether it ended with a pick.
        auto out = std::make_shared<std::optional<std::optional<PhPick>>>();
        auto run = mtplBenchRun(showPlaceholderMenu(chip, QStringLiteral("en"), mtplBenchReady(list), QStringLiteral("recipient_name")), out);
        QDialog* menu = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QLatin1String("mtpl-ph-menu")) menu = qobject_cast<QDialog*>(w);
        if (!menu) {
            state.SkipWithError("no menu");
            break;
        }
        (void)menu->grab();
        state.PauseTiming();
        // The rejection lets the menu's task finish. The loop waits for that before the deferred
        // deletes are sent, so the coroutine is not left suspended on a dialog that is gone.
        menu->reject();
        while (!out->has_value()) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    bench::setTimeTarget(state, 50);
}
BENCHMARK(BM_PlaceholderMenuOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, zelvora::prepareMailTemplates);
}
