// The files an undo reads back: an apply backup of the domain glossaries ("backup_…json") and a
// glossary sweep's undo file ("_sweep/sweep_…json"). Either may have been edited or damaged.
#include "support/fuzz_support.h"

#include "services/glossary/glossary_sweep.h"
#include "services/glossary/lexicon_db.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>

using namespace zelvora;

namespace {

// One small lexicon database in the hub folder, made once.
LexFile lexicon(const QString& hub) {
    const QString path = hub + QStringLiteral("/F.qrvl");
    if (!QFile::exists(path)) {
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
    return LexiconDb::_read(path).value_or(LexFile{});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::openScratchWorkspace();
    const QByteArray input = fuzz::bytesOf(data, size);
    LexiconDb& hub = LexiconDb::instance();
    fuzz::runToEnd(hub.init(test::TempHome::current()->documents()));
    if (!hub.dirPath()) return 0;
    const QString dir = *hub.dirPath();
    for (const QString& b : hub._backups()) QFile::remove(b);
    {
        QFile f(dir + QStringLiteral("/backup_20240101_000000.json"));
        if (f.open(QIODevice::WriteOnly)) f.write(input);
    }
    fuzz::runToEnd(hub.undoLast());

    const LexFile file = lexicon(dir);
    const QString sweepDir = dir + QStringLiteral("/_sweep");
    QDir(sweepDir).removeRecursively();
    QDir().mkpath(sweepDir);
    {
        QFile f(sweepDir + QStringLiteral("/sweep_1.json"));
        if (f.open(QIODevice::WriteOnly)) f.write(input);
    }
    fuzz::runToEnd(sweepUndoLast(file));
    return 0;
}
