// A peer's change page, decoded change by change and applied to a workspace database of its own.
#include "support/fuzz_support.h"

#include "db/database.h"
#include "services/sync/store/sync_store.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "util/private_temp.h"

#include <QDir>
#include <QFile>

using namespace zelvora;

namespace {

// Applies one input to a fresh copy of a small database and checks what is left behind. The
// template is built once per process; a run copies it, decodes the changes, applies them as one
// batch and then looks at file columns, secret columns and the journal. The kinds listed here
// serve both to create the folders on disk and to tell the store which kinds have one.
const QStringList& fuzzFileKinds() {
    static const QStringList kinds = {QStringLiteral("contact_photos"), QStringLiteral("kqz_pkgs"),
                                      QStringLiteral("kqz_files"), QStringLiteral("receipts")};
    return kinds;
}

// The template is copied as a single file. In WAL mode SQLite keeps a second file beside the
// database, which such a copy would miss.
OpenOptions fuzzOpenOptions() {
    OpenOptions o;
    o.wal = false;
    return o;
}

// A workspace-like database with synced tables of several shapes, journal installed; made once.
QString syncFuzzTemplate() {
    // The static runs this block on the first call only; later calls just return the path. A file
    // left at that path by an earlier process is removed first, because the plain CREATE TABLE
    // statements would fail on tables that already exist.
    static const QString path = [] {
        const QString file = QDir(privateTempFolder()).filePath(QStringLiteral("sync_apply_template.sqlite"));
        QFile::remove(file);
        auto db = Database::openFile(file, fuzzOpenOptions());
        db->execScript(QStringLiteral(
            "CREATE TABLE contacts (id TEXT PRIMARY KEY, display_name TEXT NOT NULL DEFAULT '', note TEXT, photo_path "
            "TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT '');"
            "CREATE TABLE contact_groups (id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '');"
            "CREATE TABLE contact_group_members (contact_id TEXT NOT NULL, group_id TEXT NOT NULL REFERENCES "
            "contact_groups(id) ON DELETE CASCADE, PRIMARY KEY (contact_id, group_id));"
            "CREATE TABLE kqz_books (uid TEXT PRIMARY KEY, title_en TEXT NOT NULL DEFAULT '', pkg TEXT NOT NULL DEFAULT "
            "'');"
            "CREATE TABLE kqz_files (uid TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '', file TEXT NOT NULL DEFAULT "
            "'');"
            "CREATE TABLE finance_entries (id TEXT PRIMARY KEY, amount REAL NOT NULL DEFAULT 0, receipts_json TEXT NOT "
            "NULL DEFAULT '[]');"
            "CREATE TABLE xid_partners (pid TEXT NOT NULL DEFAULT '' PRIMARY KEY, name TEXT NOT NULL DEFAULT '', "
            "status TEXT NOT NULL DEFAULT '', key TEXT NOT NULL DEFAULT '', my_priv TEXT NOT NULL DEFAULT '');"
            "CREATE TABLE app_lists (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL, d TEXT NOT NULL DEFAULT '');"
            "CREATE TABLE kqz_ids (kind TEXT NOT NULL, local TEXT NOT NULL, uid TEXT NOT NULL, PRIMARY KEY (kind, "
            "local));"
            "CREATE TABLE kqz_suggestions (sid TEXT PRIMARY KEY, uid TEXT NOT NULL DEFAULT '');"
            "INSERT INTO app_lists (k, v) VALUES ('syncmap:pil', '{\"a\":{\"ts\":5}}'), ('research_board_v1', '{}'), "
            "('chronology_cats_v1', '[\"x\"]');"
            "INSERT INTO contacts (id, display_name) VALUES ('c1', 'Local');"
            "INSERT INTO contact_groups (id) VALUES ('g');"
            "INSERT INTO contact_group_members (contact_id, group_id) VALUES ('c1', 'g')"));
        // The rows above are already in the tables when the journal is installed, so seedExisting
        // follows to take them in. Both come before close, so each copy starts from the same
        // state.
        SyncStore(db, {}).install(QStringLiteral("dFUZZFUZZFUZZ"));
        SyncStore(db, {}).seedExisting();
        db->close();
        return file;
    }();
    return path;
}

// A value a file column may hold after apply: not a text, blank, or a path inside the kind's folder.
bool fuzzFileValueInside(const QString& value, const QString& folder) {
    if (value.trimmed().isEmpty()) return true;
    const QString clean = QDir::cleanPath(value);
    // For the folder /files/receipts, the value /files/receipts/a.pdf passes.
    // /files/receipts/../a.pdf fails because cleanPath changes it, /files/receipts2/a.pdf fails on
    // the slash added to the prefix, and /files/receipts/x/a.pdf fails because the file must lie
    // directly in the folder.
    return clean == value && clean.startsWith(folder + QLatin1Char('/')) && !clean.mid(folder.size() + 1).contains(QLatin1Char('/'));
}

// Goes by the store's own table specs, so a file column added there is checked here as soon as the
// template has its table.
void checkFileColumns(SyncStore& store, const QString& files) {
    for (const SyncTableSpec& spec : syncTables()) {
        for (const SyncFileCol& col : spec.files) {
            if (!store._tableExists(spec.name)) continue;
            const QString folder = files + col.kind;
            for (const QVariantMap& row : store._q(QStringLiteral("SELECT ") + col.column + QStringLiteral(" AS v FROM ") + spec.name)) {
                const QVariant v = row.value(QStringLiteral("v"));
                // SQLite lets a TEXT column hold a blob, and a null where NOT NULL is absent; such
                // a value is not a path text and is passed over.
                if (v.typeId() != QMetaType::QString) continue;
                const QString text = v.toString();
                if (!col.list) {
                    if (!fuzzFileValueInside(text, folder)) __builtin_trap();
                    continue;
                }
                const nlohmann::ordered_json list = JsonText::parse(text);
                // A list column holds a JSON array of paths. A blank text passes as no list, while
                // an object such as {"a":1} traps.
                if (!list.is_array()) {
                    if (!text.trimmed().isEmpty() && text != QLatin1String("[]")) __builtin_trap();
                    continue;
                }
                for (const auto& e : list)
                    if (!e.is_string() || !fuzzFileValueInside(JsonText::of(e), folder)) __builtin_trap();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QString templ = syncFuzzTemplate();
    const JsonReader::Result read = JsonReader::read(fuzz::bytesOf(data, size), JsonReader::Limits{});
    if (!read.ok()) return 0;
    const nlohmann::ordered_json* list = &read.value;
    // Both [...] and {"changes":[...]} are taken; other shapes end the run before a database is
    // copied. The pointer leads into read.value, so read has to outlive it.
    if (read.value.is_object()) {
        const auto it = read.value.find("changes");
        if (it == read.value.end()) return 0;
        list = &*it;
    }
    if (!list->is_array()) return 0;
    QList<SyncChange> changes;
    for (const auto& item : *list) {
        // The try sits inside the loop so that one change that does not decode is dropped and the
        // rest of the page is still applied.
        try {
            changes << SyncChange::fromJson(item);
        } catch (const SyncDecodeError&) {
        }
    }

    fuzz::InputFolder folder;
    const QString file = QDir(folder.path()).filePath(QStringLiteral("ws.sqlite"));
    if (!QFile::copy(templ, file)) __builtin_trap();
    const QString files = folder.path() + QStringLiteral("/files/");
    for (const QString& kind : fuzzFileKinds()) QDir().mkpath(files + kind);
    auto db = Database::openFile(file, fuzzOpenOptions());
    // The lambda holds its own copy of files. A kind outside the list gets nullopt, so the store
    // has no folder for it.
    SyncStore store(db, [files](const QString& kind) -> std::optional<QString> {
        if (!fuzzFileKinds().contains(kind)) return std::nullopt;
        return files + kind;
    });
    const qint64 before = store.maxSeq();
    // The parity of the input's length picks the mode, so no byte of the JSON is spent on it: 10
    // bytes give true, 11 give false. The same flag decides below whether secrets go out.
    const bool ownGroup = size % 2 == 0;
    try {
        const SyncApplyResult r = store.applyNow(changes, ownGroup);
        if (r.applied > changes.size()) __builtin_trap();
    } catch (const SqlError&) {
        // A row the table refuses fails the whole batch: nothing of it may remain.
        if (store.maxSeq() != before) __builtin_trap();
    }
    // Checked after success and after SqlError alike: no row may stay in sync_applying once
    // applyNow has ended.
    if (!store._q(QStringLiteral("SELECT 1 FROM sync_applying")).isEmpty()) __builtin_trap();
    // The template has no partners, so a row found here came from the changes. Its key and my_priv
    // must be empty in both modes, whatever the peer sent.
    for (const QVariantMap& row : store._q(QStringLiteral("SELECT key, my_priv FROM xid_partners")))
        if (!row.value(QStringLiteral("key")).toString().isEmpty() || !row.value(QStringLiteral("my_priv")).toString().isEmpty())
            __builtin_trap();
    checkFileColumns(store, files);

    // What was applied goes out again as pages that decode to the same changes.
    SyncPageOptions o;
    o.withSecrets = ownGroup;
    // Reading from 0 starts at the beginning of the journal, so changes seeded with the template
    // can be in the page as well as those just applied.
    for (const SyncChange& c : store.changesSince(0, o).changes) {
        const SyncChange back = SyncChange::fromJson(c.toJson());
        if (back.table != c.table || back.rid != c.rid || back.op != c.op || back.ts != c.ts || back.origin != c.origin ||
            back.row != c.row)
            __builtin_trap();
        if (!syncTableSpec(c.table)) __builtin_trap();
    }
    db->close();
    return 0;
}
