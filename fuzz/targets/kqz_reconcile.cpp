// Library rows as other devices send them (a JSON object of "folders", "books", "files" and
// "paras" lists, each row an object of column values), written into the synced tables of a
// scratch workspace and reconciled. Whatever the rows say, the library keeps a tree without loops,
// no file outside the received folders is placed, handed to an import or deleted, and the quiet
// marker is left empty.
#include "support/fuzz_support.h"

#include "models/app_database.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "util/json_reader.h"
#include "util/json_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace zelvora;

namespace {

using Json = nlohmann::ordered_json;

QVariant fuzzValue(const Json& v) {
    if (v.is_string()) return JsonText::qstr(v.get<std::string>());
    if (v.is_number_integer()) return QVariant::fromValue(v.get<qint64>());
    if (v.is_number()) return v.get<double>();
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    return QString();
}

// Only known columns are written; names come from this list, never from the input.
void fuzzWriteRows(Database& sql, const Json& rows, const char* table, const QStringList& columns) {
    if (!rows.is_array()) return;
    for (const Json& row : rows) {
        if (!row.is_object()) continue;
        QStringList names;
        QVariantList values;
        for (const QString& c : columns) {
            const auto it = row.find(c.toStdString());
            if (it == row.end()) continue;
            names.append(c);
            values.append(fuzzValue(*it));
        }
        if (names.isEmpty()) continue;
        try {
            sql.exec(QStringLiteral("INSERT OR REPLACE INTO ") + QLatin1StringView(table) + QStringLiteral(" (") +
                         names.join(u',') + QStringLiteral(") VALUES (") +
                         QStringList(qsizetype(names.size()), QStringLiteral("?")).join(u',') + u')',
                     values);
        } catch (const SqlError&) {
        }
    }
}

bool fuzzInside(const QString& path, const QString& folder) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonical.isEmpty() && canonical.startsWith(QFileInfo(folder).canonicalFilePath() + u'/');
}

// Only a checked copy in the packages folder may reach an import; none of these is a package.
QCoro::Task<std::optional<qint64>> fuzzImport(QString pkgDir, QString path) {
    if (!fuzzInside(path, pkgDir)) __builtin_trap();
    throw std::runtime_error("not a package");
    co_return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    fuzz::openScratchWorkspace();
    JsonReader::Limits limits;
    limits.maxDepth = 16;
    const JsonReader::Result parsed = JsonReader::read(fuzz::bytesOf(data, size), limits);
    if (!parsed.ok() || !parsed.value.is_object()) return 0;
    const Json& input = parsed.value;

    fuzz::InputFolder folder;
    const QString pkgDir = folder.path() + QStringLiteral("/KqzPackages");
    const QString filesDir = folder.path() + QStringLiteral("/KqzFiles");
    QDir().mkpath(pkgDir);
    QDir().mkpath(filesDir);
    // Files the rows may name: one inside each folder, one outside both, and links out of them.
    const QString outside = folder.write(QStringLiteral("outside.qrvpkg"), "keep");
    folder.write(QStringLiteral("KqzPackages/b1.qrvpkg"), "pkg");
    folder.write(QStringLiteral("KqzFiles/x1.txt"), "file");
    QFile::link(outside, pkgDir + QStringLiteral("/blink.qrvpkg"));
    QFile::link(outside, filesDir + QStringLiteral("/xlink.txt"));

    AppDatabase& db = database();
    KqzBridge::install(db);
    KqzBridge::setIdentity(db, QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("devFuzz"));
    Database& sql = db.sql();
    for (const char* t : {"kqz_folders", "kqz_books", "kqz_files", "kqz_paras", "kqz_lstate", "kqz_seen"})
        sql.exec(QStringLiteral("DELETE FROM ") + QLatin1StringView(t));
    sql.exec(QStringLiteral("DELETE FROM kqz_ids WHERE kind IN ('folder', 'file')"));
    sql.exec(QStringLiteral("DELETE FROM library_files WHERE id LIKE 'kqzf-%'"));
    sql.exec(QStringLiteral("DELETE FROM library_nodes WHERE id LIKE 'kqz-%'"));

    // "%D" and "%F" stand for the packages and files folders, so inputs can name paths inside them.
    const auto withFolders = [&](Json rows) {
        if (!rows.is_array()) return rows;
        for (Json& row : rows)
            if (row.is_object())
                for (const char* col : {"pkg", "file"})
                    if (auto it = row.find(col); it != row.end() && it->is_string()) {
                        QString v = JsonText::qstr(it->get<std::string>());
                        v.replace(QStringLiteral("%D"), pkgDir).replace(QStringLiteral("%F"), filesDir);
                        *it = JsonText::str(v);
                    }
        return rows;
    };
    fuzzWriteRows(sql, input.value("folders", Json()), "kqz_folders",
                  {"uid", "parent_uid", "root_uid", "title_ko", "title_en", "ord", "deleted", "updated_at"});
    fuzzWriteRows(sql, withFolders(input.value("books", Json())), "kqz_books",
                  {"uid", "folder_uid", "title_ko", "title_en", "pkg", "deleted", "updated_at"});
    fuzzWriteRows(sql, withFolders(input.value("files", Json())), "kqz_files",
                  {"uid", "folder_uid", "name", "bytes", "file", "deleted", "updated_at"});
    fuzzWriteRows(sql, input.value("paras", Json()), "kqz_paras",
                  {"id", "uid", "book_uid", "text", "base", "dev", "author", "author_name", "edited_at"});

    KqzBridge::ReconcileOptions options;
    options.pkgDir = pkgDir;
    options.filesDir = filesDir;
    options.importGap = std::chrono::milliseconds(0);
    const KqzBridge::PackageImporter importer = [pkgDir](QString path, QString) { return fuzzImport(pkgDir, path); };
    QHash<qint64, QString> notes;
    const KqzBridge::NoteReader noteOf = [&notes](qint64 id) { return notes.value(id); };
    const KqzBridge::NoteWriter setNote = [&notes](qint64 id, const QString& t) { notes.insert(id, t); };
    for (int pass = 0; pass < 2; ++pass)
        fuzz::runToEnd(KqzBridge::reconcile(sessionDatabase(), noteOf, importer, setNote, options));
    KqzBridge::takeImportsDeferred();

    if (!QFile::exists(outside)) __builtin_trap();
    if (sql.scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_quiet")).toInt() != 0) __builtin_trap();
    for (const QVariantMap& row : sql.query(QStringLiteral("SELECT path FROM library_files WHERE id LIKE 'kqzf-%'")))
        if (!fuzzInside(row.value(QStringLiteral("path")).toString(), filesDir)) __builtin_trap();
    // Every folder reaches the root (or a parentless top) within the tree's depth.
    QHash<QString, QString> parents;
    for (const QVariantMap& row : sql.query(QStringLiteral("SELECT id, parent_id FROM library_nodes")))
        parents.insert(row.value(QStringLiteral("id")).toString(), row.value(QStringLiteral("parent_id")).toString());
    for (auto it = parents.constBegin(); it != parents.constEnd(); ++it) {
        QString cur = it.key();
        int steps = 0;
        while (parents.contains(cur) && !parents.value(cur).isEmpty() && parents.value(cur) != u"root") {
            cur = parents.value(cur);
            if (++steps > parents.size()) __builtin_trap();
        }
    }
    return 0;
}
