/*
 * Decides whether a database file from a backup may be staged, and strips the triggers from a
 * workspace database that passes. The schema scan itself is done by lexfile::schemaFault; the
 * small predicates here are handed to it as rules on which triggers, checks and calls are
 * accepted. Triggers are dropped only after a scan without fault, and a file that will not give
 * them up counts as damaged.
 */
#include "services/backup/staged_database_check.h"

#include "util/kill_point.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <sqlite3.h>

namespace zelvora {

bool StagedDatabaseCheck::isWorkspaceDatabase(const QString& relPath) {
    const QStringList parts = relPath.split(QLatin1Char('/'));
    // "Work/db/main.sqlite" qualifies; "db/main.sqlite" has only two parts and does not, as no
    // folder stands above db.
    return parts.size() >= 3 && parts.at(parts.size() - 2) == QLatin1String("db") &&
           parts.last().endsWith(QLatin1String(".sqlite"), Qt::CaseInsensitive);
}

bool StagedDatabaseCheck::ownWorkspaceTrigger(const QString& name) {
    // The sync journal, the library bridge's notes and marks, and the analysis talk.
    for (const char* prefix : {"sync_", "kqz_", "qvs01_", "rt_sync_"})
        if (name.startsWith(QLatin1String(prefix))) return true;
    return false;
}

bool StagedDatabaseCheck::ownWorkspaceCall(const QString& function) {
    static const QStringList dates{QStringLiteral("strftime"), QStringLiteral("datetime"), QStringLiteral("date"),
                                   QStringLiteral("time"), QStringLiteral("julianday")};
    // An exact, case-sensitive match, so the name has to arrive in lower case.
    return dates.contains(function);
}

bool StagedDatabaseCheck::ownWorkspaceCheck(const QString& tokens) {
    // Expects tokens in lower case with single spaces between them: "active in ( 0 , 1 )" matches,
    // "active in (0,1)" does not. The anchors refuse a longer expression that merely contains this
    // form.
    static const QRegularExpression boolean(QStringLiteral("^[a-z_][a-z0-9_]* in \\( 0 , 1 \\)$"));
    return boolean.match(tokens).hasMatch();
}

namespace {

// Drops every trigger of the file; false when the file would not take it.
bool dropTriggers(const QString& path) {
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error and no empty database is made in its
    // place.
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_exec(db, "PRAGMA trusted_schema = OFF", nullptr, nullptr, nullptr);
    }
    // Names are gathered first and the statement finalized before dropping, so the schema does not
    // change under a running query.
    QStringList names;
    sqlite3_stmt* st = nullptr;
    if (ok && sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'trigger'", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    } else {
        ok = false;
    }
    sqlite3_finalize(st);
    if (ok && !names.isEmpty()) {
        // One transaction, so the triggers go together or not at all: if a DROP fails,
        // sqlite3_exec stops before COMMIT and closing rolls back. A quote inside a name is
        // doubled, a"b becoming "a""b".
        QString sql = QStringLiteral("BEGIN;");
        for (QString name : std::as_const(names))
            sql += QStringLiteral("DROP TRIGGER \"") + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QStringLiteral("\";");
        sql += QStringLiteral("COMMIT;");
        ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        killPoint("restore.stage.triggers");
    }
    // The close stands first so that it runs even when ok is already false; a handle from a failed
    // open needs closing too.
    return sqlite3_close(db) == SQLITE_OK && ok;
}

} // namespace

std::optional<lexfile::SchemaFault> StagedDatabaseCheck::check(const QString& path, bool workspace) {
    if (!workspace) {
        // Research and index files keep the triggers they are made with; the hub opens them with
        // triggers off. What matters here is that they can be read at all.
        lexfile::SchemaRules any;
        any.ownTrigger = [](const QString&) { return true; };
        const std::optional<lexfile::SchemaFault> fault = lexfile::schemaFault(path, any);
        // Only damage counts for these files; other faults the scan reports are passed over, and
        // the file keeps its triggers.
        if (!fault || fault->kind != lexfile::SchemaFault::Kind::damaged) return std::nullopt;
        return lexfile::SchemaFault{fault->kind, fault->detail};
    }
    lexfile::SchemaRules rules;
    rules.ownTrigger = &ownWorkspaceTrigger;
    rules.ownCheck = &ownWorkspaceCheck;
    rules.ownCall = &ownWorkspaceCall;
    std::optional<lexfile::SchemaFault> fault = lexfile::schemaFault(path, rules);
    if (!fault && !dropTriggers(path)) fault = lexfile::SchemaFault{lexfile::SchemaFault::Kind::damaged, QStringLiteral("triggers")};
    return fault;
}

} // namespace zelvora
