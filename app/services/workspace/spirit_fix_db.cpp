/*
 * Rewrites older Korean renderings in the text cells of a database, once per file, and leaves a
 * marker row so that the next opening skips the work. spiritFixFile opens a connection of its own
 * and hands it to spiritFixDb, which picks candidate cells with SQL LIKE, passes each through
 * spiritFixText and writes back those that differ. The rewrites and the marker share one
 * transaction, so a run that fails leaves no marker behind. spiritFixDue reads the same marker
 * without changing anything.
 */
#include "services/workspace/spirit_fix_db.h"

#include "db/database.h"
#include "db/outside_database.h"
#include "util/iso_time.h"
#include "util/js_text.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>
#include <vector>

namespace zelvora {

namespace {

// Read by spiritFixDb and spiritFixDue and written at the end of a run; with another value, files
// already done would be scanned again.
const QString markerKey = QStringLiteral("spirit1012");

// Names cannot be bound as parameters, so they go into the SQL text quoted, with inner quotes
// doubled: a"b becomes "a""b".
QString quoted(const QString& identifier) {
    QString q = identifier;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// A coarse net for the SELECT. LIKE ignores ASCII case by default, so %OOL% also fetches a cell
// with "cool"; the case-sensitive rules leave it unchanged and it is not written.
const QStringList& likePatterns() {
    static const QStringList p = {
        QStringLiteral("%영적%"),   QStringLiteral("%영성%"), QStringLiteral("%성령%"),
        QStringLiteral("%영(靈)%"), QStringLiteral("%OOL%"),  QStringLiteral("%영의%"),
        QStringLiteral("%영이%"),   QStringLiteral("%영을%"), QStringLiteral("%영은%"),
        QStringLiteral("%영과%"),   QStringLiteral("%영에%")};
    return p;
}

struct Rule {
    QRegularExpression pattern;
    QString replacement;
};

// Order matters, because each rule works on what the earlier ones left: "영적" first would turn "지방
// 영적의회" into "지방 정신적의회", and its own rule would find nothing. For the same reason "영성회" and "영성주의"
// come before "영성".
const std::vector<Rule>& rules() {
    static const std::vector<Rule> r = [] {
        const QString guard = QString::fromUtf16(spiritFixGuardSyllable);
        const QString english = QString::fromUtf16(spiritFixLibraryEnglish);
        const QString full = english + QStringLiteral("(『") + QString::fromUtf16(spiritFixLibraryKorean) +
                             QStringLiteral("』)");
        // White space as a JavaScript \s knows it; PCRE's \s is ASCII only.
        const QString ws = jsSpaceClass();
        // QString::replace reads \1 in a replacement as a capture, so backslashes in literal text
        // are doubled.
        auto escaped = [](const QString& s) {
            QString out = s;
            out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
            return out;
        };
        std::vector<Rule> list;
        auto add = [&list](const QString& pattern, const QString& replacement) {
            list.push_back({QRegularExpression(pattern), replacement});
        };
        add(QStringLiteral("지방 영적의회"), QStringLiteral("지방 정신회"));
        // The lookbehind spares given names: "영성회" becomes "정신회", while "김영성회" stays.
        add(QStringLiteral("(?<!%1)영성회").arg(QRegularExpression::escape(guard)), QStringLiteral("정신회"));
        add(QStringLiteral("(?<!%1)영성주의").arg(QRegularExpression::escape(guard)),
            QStringLiteral("정신주의"));
        add(QStringLiteral("(?<!%1)영성").arg(QRegularExpression::escape(guard)), QStringLiteral("정신성"));
        add(QStringLiteral("영적"), QStringLiteral("정신적"));
        add(QStringLiteral("성령"), QStringLiteral("성스런 정신"));
        // A Hangul syllable right after it means a longer word: "신성한 영." changes, "신성한 영감" does
        // not.
        add(QStringLiteral("신성한 영(?![가-힣])"), QStringLiteral("신성한 정신"));
        add(QStringLiteral("영\\(靈\\)"), QStringLiteral("정신"));
        // Taken as a word of its own only with no Hangul, digit or middle dot before it and a
        // single particle after it: "영의 힘" becomes "정신의 힘", while "수영의" and "영이다" stay.
        add(QStringLiteral("(?<![가-힣0-9·])영(?=(?:의|을|이|은|과|에)(?![가-힣]))"), QStringLiteral("정신"));
        // \1 carries the language over: "(OOL Farsi)" becomes "(Online Orsolan Library(『온라인 오르솔란
        // 도서관』) Farsi)".
        add(QStringLiteral("\\(OOL (Arabic|Farsi|English|Persian)\\)"),
            QLatin1Char('(') + escaped(full) + QStringLiteral(" \\1)"));
        // Before an English word only the English name is put in; the Korean words of the next
        // rule get the full form. The lookahead leaves the following word itself untouched.
        add(QStringLiteral("\\bOOL\\b(?=%1*(?:chronology|sources))").arg(ws), escaped(english));
        add(QStringLiteral("\\bOOL\\b(?=[ ]?(?:시기표|출처))"), escaped(full));
        return list;
    }();
    return r;
}

// Looks for parts of the declared type, so "BIGINT" is skipped too. A column without a declared
// type is scanned, and typeof() in the SELECT then decides cell by cell.
bool columnLeftAlone(const QString& declaredType) {
    const QString t = declaredType.toUpper();
    return t.contains(QLatin1String("BLOB")) || t.contains(QLatin1String("INT")) ||
           t.contains(QLatin1String("REAL"));
}

bool tableLeftAlone(const QString& name) {
    return name.startsWith(QLatin1String("sqlite_")) || name == QLatin1String("rs_media") ||
           name == QLatin1String("db_info");
}

} // namespace

// Text that no rule matches comes back equal to the input; spiritFixDb relies on that to tell
// which cells to write.
QString spiritFixText(const QString& text) {
    QString out = text;
    for (const Rule& rule : rules())
        out.replace(rule.pattern, rule.replacement);
    return out;
}

int spiritFixDb(Database& db) {
    try {
        // Looked up before the transaction, so a file already done costs one query. Without
        // db_info the query throws and the run ends here.
        if (db.queryOne(QStringLiteral("SELECT v FROM db_info WHERE k = ?"), {markerKey})) return 0;
    } catch (const std::exception&) {
        return 0;
    }
    try {
        return db.transaction([&db] {
            int changed = 0;
            QStringList tables;
            // Virtual and shadow tables cannot be written on a defensive connection, and WITHOUT
            // ROWID tables have no rowid to write back by: either would roll the run back at every
            // opening after a full scan.
            for (const QVariantMap& row : db.query(QStringLiteral("PRAGMA main.table_list"))) {
                const QString name = row.value(QStringLiteral("name")).toString();
                if (row.value(QStringLiteral("type")).toString() != QLatin1String("table")) continue;
                if (row.value(QStringLiteral("wr")).toLongLong() != 0) continue;
                if (!tableLeftAlone(name)) tables << name;
            }
            // One bound value for each "LIKE ?" built below; both loops run over likePatterns(),
            // which keeps the counts equal.
            QVariantList params;
            for (const QString& p : likePatterns())
                params << p;
            for (const QString& table : tables) {
                const QString qt = quoted(table);
                for (const QVariantMap& col : db.query(QStringLiteral("PRAGMA main.table_info(%1)").arg(qt))) {
                    if (columnLeftAlone(col.value(QStringLiteral("type")).toString())) continue;
                    const QString qc = quoted(col.value(QStringLiteral("name")).toString());
                    QStringList likes;
                    for (int i = 0; i < likePatterns().size(); ++i)
                        likes << QStringLiteral("%1 LIKE ?").arg(qc);
                    // arg() with several arguments fills all places in one pass, so a column name
                    // that contains "%2" is not expanded again.
                    const QString select =
                        QStringLiteral(
                            "SELECT rowid AS rid, %1 AS v FROM %2 WHERE typeof(%1) = 'text' AND (%3)")
                            .arg(qc, qt, likes.join(QStringLiteral(" OR ")));
                    // Collected first and written after the cursor is done, because SQLite does
                    // not define whether a running SELECT sees rows changed under it.
                    std::vector<std::pair<qint64, QString>> updates;
                    db.forEach(select, params, [&updates](const SqlCursor& c) {
                        const QString before = c.text(1);
                        const QString after = spiritFixText(before);
                        if (after != before) updates.emplace_back(c.int64(0), after);
                    });
                    const QString update = QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(qt, qc);
                    // Counts cells, not rows: one row changed in two columns adds 2.
                    for (const auto& [rid, text] : updates) {
                        db.exec(update, {text, rid});
                        ++changed;
                    }
                }
            }
            // Written even when nothing changed, or a file without old renderings would be scanned
            // at every opening.
            db.exec(QStringLiteral("INSERT OR REPLACE INTO db_info(k, v) VALUES(?, ?)"),
                    {markerKey, isoLocalNow() + QStringLiteral(" rows=") + QString::number(changed)});
            return changed;
        });
    } catch (const std::exception&) {
        return 0;
    }
}

// Asks for the table first, so a file without db_info is simply not due. An error also answers
// false.
bool spiritFixDue(Database& db) {
    try {
        if (!db.tableExists(QStringLiteral("db_info"))) return false;
        return !db.queryOne(QStringLiteral("SELECT v FROM db_info WHERE k = ?"), {markerKey});
    } catch (const std::exception&) {
        return false;
    }
}

int spiritFixFile(const QString& path) {
    // SQLite would make an empty database of a missing path.
    if (!QFileInfo(path).isFile()) return 0;
    // Declared outside the try so that the handler can reach the connection.
    std::shared_ptr<Database> db;
    try {
        db = openOutsideDatabase(path, {.writable = true});
        // SQLite may open a file read-only although writing was asked for; the scan would then run
        // only to fail at its first write.
        if (sqlite3_db_readonly(db->rawHandle(), "main") != 0) {
            closeOutsideQuietly(db);
            return 0;
        }
        const int changed = spiritFixDb(*db);
        closeOutsideQuietly(db);
        return changed;
    } catch (const std::exception&) {
        closeOutsideQuietly(db);
        return 0;
    }
}

} // namespace zelvora
