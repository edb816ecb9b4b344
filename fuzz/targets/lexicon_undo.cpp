// The files an undo reads back: an apply backup of the domain glossaries ("backup_…json") and a
// glossary sweep's undo file ("_sweep/sweep_…json"). Either may have been edited or damaged.
#include "support/fuzz_support.h"

#include "services/glossary/glossary_sweep.h"
#include "services/glossary/lexicon/lexicon_db.h"
#include "services/settings/app_settings.h"
#include "services/workspace/paragraph_extras_service.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

using namespace zelvora;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// One small lexicon database in the hub folder.
void makeLexicon(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                 "INSERT INTO db_info VALUES ('kind','lexicon'),('uuid','fz'),('version','1');"
                 "CREATE TABLE lx_entry (id TEXT, glossary TEXT, term TEXT, value TEXT, deleted INTEGER, updated_at TEXT,"
                 " author TEXT, note TEXT, source TEXT, ver TEXT);"
                 "CREATE TABLE lx_history (hid INTEGER PRIMARY KEY, entry_id TEXT, glossary TEXT, term TEXT, op TEXT,"
                 " old_value TEXT, new_value TEXT, at TEXT, author TEXT, reason TEXT, db_ver TEXT);"
                 "CREATE TABLE lx_meta (k TEXT PRIMARY KEY, v TEXT);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// What an undo may change, as it stood before the first input: every input starts from it.
struct Baseline {
    QString dir;  // the hub folder
    LexFile file; // the lexicon whose sweep is undone
    QMap<QString, QString> applied;
    QHash<QString, QString> glossaries;
    QSet<qint64> notes;
};

QHash<QString, QString> domainGlossaries() {
    QHash<QString, QString> out;
    const AppSettings& settings = appSettings();
    for (const QString& name : settings.domainGlossaryNamesInOrder()) out.insert(name, settings.domainGlossaryContent(name));
    return out;
}

QSet<qint64> noteIds() {
    const QList<qint64> ids = ParagraphExtrasService::instance().userNoteParaIds();
    return QSet<qint64>(ids.cbegin(), ids.cend());
}

QString backupPath(const QString& dir) { return dir + QStringLiteral("/backup_20240101_000000.json"); }

// Opening the hub (templates seeded, every database probed) cost far more than the undo itself, so
// it is opened once, on a memory file system: an undo that saves the hub syncs it, and the disk's
// wait is not what is fuzzed.
const Baseline& baseline() {
    static const Baseline b = [] {
        fuzz::openScratchWorkspace();
        static fuzz::InputFolder* base = new fuzz::InputFolder(fuzz::InputFolder::Storage::memory);
        const QString dir = base->path() + QStringLiteral("/lexicon_db");
        QDir().mkpath(dir);
        makeLexicon(dir + QStringLiteral("/F.qrvl"));
        LexiconDb& hub = LexiconDb::instance();
        fuzz::runToEnd(hub.init(base->path()));
        if (!hub.dirPath() || *hub.dirPath() != dir) __builtin_trap();
        for (const QString& old : hub._backups()) QFile::remove(old);
        Baseline out;
        out.dir = dir;
        out.file = LexiconDb::_read(dir + QStringLiteral("/F.qrvl")).value_or(LexFile{});
        out.applied = hub.applied();
        out.glossaries = domainGlossaries();
        out.notes = noteIds();
        return out;
    }();
    return b;
}

// Puts back what the input's undo changed, through the calls the program makes itself.
void reset(const Baseline& b) {
    LexiconDb& hub = LexiconDb::instance();
    for (const QString& old : hub._backups()) QFile::remove(old);
    // An undo gives a lexicon back its previous mark, or none: one such undo per mark that differs.
    QStringList differ;
    for (auto it = hub.applied().cbegin(); it != hub.applied().cend(); ++it)
        if (!b.applied.contains(it.key()) || b.applied.value(it.key()) != it.value()) differ << it.key();
    for (auto it = b.applied.cbegin(); it != b.applied.cend(); ++it)
        if (!hub.applied().contains(it.key())) differ << it.key();
    for (const QString& uuid : std::as_const(differ)) {
        nlohmann::ordered_json meta = {{"uuid", uuid.toStdString()}, {"touched", nlohmann::ordered_json::array()}};
        if (b.applied.contains(uuid)) meta["prevApplied"] = b.applied.value(uuid).toStdString();
        writeFile(backupPath(b.dir), QByteArray::fromStdString(nlohmann::ordered_json{{"meta", meta}}.dump()));
        fuzz::runToEnd(hub.undoLast());
    }
    // The undo must take back any mark it set: the uuid it read is the one it wrote.
    if (hub.applied() != b.applied) __builtin_trap();
    AppSettings& settings = appSettings();
    const QHash<QString, QString> now = domainGlossaries();
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (!b.glossaries.contains(it.key())) settings.removeDomainGlossary(it.key());
    for (auto it = b.glossaries.cbegin(); it != b.glossaries.cend(); ++it)
        if (!now.contains(it.key()) || now.value(it.key()) != it.value()) settings.setDomainGlossary(it.key(), it.value());
    for (const qint64 id : noteIds() - b.notes) ParagraphExtrasService::instance().setUserNote(id, QString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Baseline& b = baseline();
    const QByteArray input = fuzz::bytesOf(data, size);
    LexiconDb& hub = LexiconDb::instance();
    writeFile(backupPath(b.dir), input);
    fuzz::runToEnd(hub.undoLast());

    const QString sweepDir = b.dir + QStringLiteral("/_sweep");
    QDir(sweepDir).removeRecursively();
    QDir().mkpath(sweepDir);
    writeFile(sweepDir + QStringLiteral("/sweep_1.json"), input);
    fuzz::runToEnd(sweepUndoLast(b.file));
    reset(b);
    return 0;
}
