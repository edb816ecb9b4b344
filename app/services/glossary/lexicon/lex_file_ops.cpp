/*
 * Copies lexicon files into place and judges whether a database from outside may be used. Writing
 * goes through a ".part" file: startPart clears the name, writeWhole or backupInto fills it, and
 * moveOver renames it over the target. Judging goes through schemaFault, which opens the database,
 * walks its sqlite_master rows and hands each table or index text to a small tokenizer. The token
 * list serves two checks, one for function calls and one for CHECK expressions, and the program's
 * own exceptions come in as callbacks.
 */
#include "services/glossary/lexicon/lex_file_ops.h"

#include "db/outside_database.h"
#include "util/kill_point.h"

#include <QFile>
#include <filesystem>
#include <sqlite3.h>
#include <system_error>
#include <zlib.h>

namespace zelvora::lexfile {

namespace {

std::filesystem::path nativePath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

QString moveOver(const QString& part, const QString& target) {
    // Must come before the rename: SQLite would otherwise take an old -wal or -journal beside the
    // new file as belonging to it.
    removeSidecars(target);
    std::error_code ec;
    std::filesystem::rename(nativePath(part), nativePath(target), ec);
    if (ec) {
        QFile::remove(part);
        return QStringLiteral("cannot move ") + part + QStringLiteral(": ") + QString::fromStdString(ec.message());
    }
    return {};
}

// The whole source through the backup API; the read-only source connection sees a live WAL's
// committed pages and rolls a hot journal back in memory, so the copy is always consistent.
QString backupInto(const QString& source, const QString& part) {
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    QString error;
    // SQLite takes file names as UTF-8 on every platform. A failed open can still hand back a
    // connection, so `src` is closed on each path below.
    int rc = sqlite3_open_v2(source.toUtf8().constData(), &src, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_db_config(src, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_busy_timeout(src, 5000);
        // Opening is lazy: the header is read by the first statement.
        rc = sqlite3_exec(src, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_NOTADB) {
        sqlite3_close_v2(src);
        return QStringLiteral("NOTADB");
    }
    // The handle is null when SQLite could not allocate one, and then there is no message to ask
    // for.
    if (rc != SQLITE_OK) error = QString::fromUtf8(src ? sqlite3_errmsg(src) : "cannot open");
    if (error.isEmpty()) {
        // An old part would be opened as an existing database, and a journal beside it could be
        // rolled back into the new copy.
        QFile::remove(part);
        removeSidecars(part);
        rc = sqlite3_open_v2(part.toUtf8().constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) error = QString::fromUtf8(dst ? sqlite3_errmsg(dst) : "cannot create");
    }
    if (error.isEmpty()) {
        sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
        // A failed backup start leaves its error on the destination connection, not on the source.
        if (!b) {
            error = QString::fromUtf8(sqlite3_errmsg(dst));
        } else {
            // Page by page, so a kill can land in the middle of the copy.
            do {
                rc = sqlite3_backup_step(b, 64);
                killPoint("lexcopy.step");
            } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            sqlite3_backup_finish(b);
            // Judged by the last step's code: SQLITE_DONE alone means that all pages were copied.
            if (rc != SQLITE_DONE) error = QString::fromUtf8(sqlite3_errstr(rc));
        }
    }
    if (dst && sqlite3_close_v2(dst) != SQLITE_OK && error.isEmpty()) error = QStringLiteral("cannot close copy");
    sqlite3_close_v2(src);
    if (!error.isEmpty()) {
        QFile::remove(part);
        removeSidecars(part);
    }
    return error;
}

} // namespace

bool isRegularFile(const QString& path) {
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(nativePath(path), ec);
    return !ec && st.type() == std::filesystem::file_type::regular;
}

void removeSidecars(const QString& path) {
    // The suffix follows the full name, so "a.db" gives "a.db-wal". A file that does not exist is
    // no error here.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
}

std::optional<QByteArray> gunzip(const QByteArray& packed, qint64 cap) {
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    // zlib declares its input pointer as non-const by default, but inflate does not write through
    // it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    zs.avail_in = uInt(packed.size());
    QByteArray out;
    char buffer[64 * 1024];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
        if (out.size() > cap) break;
        // Input used up with room left in the buffer means a cut-off stream. When the buffer is
        // full, zlib may still hold output, so the loop goes on.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) break;
    }
    inflateEnd(&zs);
    // Output of exactly `cap` bytes passes; one byte more gives none, even if the stream ended
    // properly.
    if (rc != Z_STREAM_END || out.size() > cap) return std::nullopt;
    return out;
}

// Only clears and returns the name; the caller creates the file.
QString startPart(const QString& target) {
    const QString part = target + QStringLiteral(".part");
    // A part a killed write left behind is only ever replaced, never written beside.
    QFile::remove(part);
    removeSidecars(part);
    // Older copies made a part of this part when unpacking a template.
    QFile::remove(part + QStringLiteral(".part"));
    return part;
}

QString writeWhole(const QByteArray& data, const QString& path) {
    QFile f(path);
    // A failed open returns at once and leaves whatever stood at `path`. Once the file is open its
    // old content is gone, so later failures delete it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QStringLiteral("cannot write ") + path;
    if (f.write(data) != data.size() || !f.flush()) {
        f.close();
        QFile::remove(path);
        return QStringLiteral("cannot write ") + path;
    }
    f.close();
    return {};
}

QString writeThroughPart(const QByteArray& data, const QString& target) {
    const QString part = startPart(target);
    const QString error = writeWhole(data, part);
    // writeWhole has already removed its incomplete file, so there is nothing to clean up and the
    // target has not been touched.
    if (!error.isEmpty()) return error;
    killPoint("lexfile.part");
    return moveOver(part, target);
}

QString copyDatabase(const QString& source, const QString& target) {
    if (!isRegularFile(source)) return QStringLiteral("not a file: ") + source;
    const QString part = startPart(target);
    const QString error = backupInto(source, part);
    if (error == QLatin1String("NOTADB")) {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read ") + source;
        // Passes the target, not the part: passing the part would build "x.db.part.part" and move
        // it to "x.db.part" instead of "x.db".
        return writeThroughPart(in.readAll(), target);
    }
    if (!error.isEmpty()) return error;
    // Here the part is complete and closed while the target still holds its old content.
    killPoint("lexcopy.part");
    return moveOver(part, target);
}

} // namespace zelvora::lexfile

namespace zelvora::lexfile {

namespace {

// Literal covers single-quoted strings and words that begin with a digit. Other is one character
// of anything else, such as a comma or an operator sign.
struct SqlToken {
    enum Kind { Word, Quoted, Literal, Open, Close, Other } kind;
    QString text; // lower case for words, unquoted for quoted names
};

// Just enough of SQLite's lexer to tell names, literals and brackets apart; comments vanish.
std::vector<SqlToken> sqlTokens(const QString& sql) {
    std::vector<SqlToken> out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // SQLite counts each character from 0x80 up as part of a name. The last test also keeps both
    // halves of a surrogate pair inside one word.
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c.unicode() >= 0x80; };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n')) ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            // An unclosed comment runs to the end of the text, as it does in SQLite.
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            // SQLite accepts names in double quotes, backticks or square brackets; only the
            // bracket form closes with a different character.
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            QString text;
            ++i;
            while (i < n) {
                if (sql[i] == close) {
                    // A doubled quote stands for itself; brackets have no escape.
                    if (close != QLatin1Char(']') && i + 1 < n && sql[i + 1] == close) {
                        // 'it''s' therefore becomes the single token it's, and the second quote
                        // does not end the string.
                        text += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += sql[i++];
            }
            // Quotes are dropped and literals are lowered too, so 'Ab' in a CHECK reaches ownCheck
            // as ab.
            out.push_back({c == QLatin1Char('\'') ? SqlToken::Literal : SqlToken::Quoted, text.toLower()});
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < n && isWordChar(sql[i])) ++i;
            const QString word = sql.mid(start, i - start).toLower();
            // 12 and 0x1f are each one literal, while 1.5 gives three tokens: 1, a point and 5.
            out.push_back({word[0].isDigit() ? SqlToken::Literal : SqlToken::Word, word});
        } else {
            // Operators of two characters come out as two tokens, so an ownCheck rule for n <= 5
            // has to expect "n < = 5".
            out.push_back({c == QLatin1Char('(') ? SqlToken::Open : c == QLatin1Char(')') ? SqlToken::Close : SqlToken::Other,
                           QString(c)});
            ++i;
        }
    }
    return out;
}

// Cheap, with results no larger than their arguments: what a sound lexicon schema may call.
bool allowedSchemaFunction(const QString& name) {
    // Matching is exact, and sqlTokens lowers the names, so entries must be in lower case;
    // LOWER(x) is then found as "lower".
    static const QStringList allowed = {
        QStringLiteral("abs"),     QStringLiteral("coalesce"), QStringLiteral("ifnull"),    QStringLiteral("nullif"),
        QStringLiteral("iif"),     QStringLiteral("length"),   QStringLiteral("lower"),     QStringLiteral("upper"),
        QStringLiteral("trim"),    QStringLiteral("ltrim"),    QStringLiteral("rtrim"),     QStringLiteral("substr"),
        QStringLiteral("substring"), QStringLiteral("instr"),  QStringLiteral("typeof"),    QStringLiteral("unicode"),
        QStringLiteral("like"),    QStringLiteral("glob"),     QStringLiteral("date"),      QStringLiteral("time"),
        QStringLiteral("datetime"), QStringLiteral("julianday"), QStringLiteral("json_valid"),
    };
    return allowed.contains(name);
}

// Words of the expression grammar that a bracket may follow without being a call.
bool expressionKeyword(const QString& word) {
    // Without this list x IN (0, 1) would be reported as a call of a function named in. Words that
    // are in neither list are reported when a bracket follows them.
    static const QStringList keywords = {
        QStringLiteral("and"),  QStringLiteral("or"),   QStringLiteral("not"),     QStringLiteral("in"),
        QStringLiteral("is"),   QStringLiteral("case"), QStringLiteral("when"),    QStringLiteral("then"),
        QStringLiteral("else"), QStringLiteral("like"), QStringLiteral("glob"),    QStringLiteral("between"),
        QStringLiteral("escape"), QStringLiteral("cast"), QStringLiteral("exists"), QStringLiteral("distinct"),
    };
    return keywords.contains(word);
}

} // namespace

// Treats a name directly followed by an opening bracket as a call, then rules out the places where
// that pattern means something else. What remains must be on the short list or be accepted by the
// callback.
std::optional<QString> schemaCallOutsideList(const QString& sql, bool isIndex,
                                             const std::function<bool(const QString&)>& alsoAllowed) {
    const std::vector<SqlToken> tokens = sqlTokens(sql);
    int depth = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const SqlToken& t = tokens[i];
        // The depth of a name is the number of brackets open around it. In CREATE TABLE t(a
        // VARCHAR(9) CHECK(length(a) < 9 AND foo(a))), t has depth 0, varchar and check have 1,
        // length and foo have 2; so only the last two are tested and foo is returned.
        if (t.kind == SqlToken::Open) ++depth;
        else if (t.kind == SqlToken::Close) --depth;
        // Quoted names count as well, because SQLite runs "lower"(x) as a call.
        if ((t.kind != SqlToken::Word && t.kind != SqlToken::Quoted) || i + 1 >= tokens.size() ||
            tokens[i + 1].kind != SqlToken::Open)
            continue;
        const SqlToken* before = i > 0 ? &tokens[i - 1] : nullptr;
        auto afterWord = [before](const char* w) { return before && before->kind == SqlToken::Word && before->text == QLatin1String(w); };
        // A table's own brackets hold column names, type sizes and the constraint keywords; its
        // expressions (CHECK, DEFAULT, AS) open one bracket deeper. An index names its table after ON.
        if (!isIndex && depth < 2) continue;
        // In CREATE INDEX i ON t(lower(x)) this skips t, and lower is still tested.
        if (isIndex && afterWord("on")) continue;
        // Applies to bare words only: a quoted keyword before a bracket is a name, so it goes on
        // to the list of functions.
        if (t.kind == SqlToken::Word && expressionKeyword(t.text)) continue;
        // A type with a size inside CAST(x AS VARCHAR(9)).
        if (afterWord("as")) continue;
        // The callback is tested before use because calling an empty std::function throws.
        if (!allowedSchemaFunction(t.text) && !(alsoAllowed && alsoAllowed(t.text))) return t.text;
    }
    return std::nullopt;
}

} // namespace zelvora::lexfile

namespace zelvora::lexfile {

namespace {

// Each CHECK ( … ) of a table's text as its tokens joined by spaces.
QStringList schemaChecks(const QString& sql) {
    const std::vector<SqlToken> tokens = sqlTokens(sql);
    QStringList out;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        // Only the bare word starts a constraint; a column named "check" in quotes is passed over.
        if (tokens[i].kind != SqlToken::Word || tokens[i].text != QLatin1String("check") || tokens[i + 1].kind != SqlToken::Open)
            continue;
        QStringList parts;
        int depth = 0;
        size_t j = i + 1;
        for (; j < tokens.size(); ++j) {
            // For CHECK (length(a) > 2) the depth goes 1, 2, 1, 0. The inner closing bracket
            // leaves 1 and is kept, the outer one reaches 0 and ends the expression, which gives
            // "length ( a ) > 2".
            if (tokens[j].kind == SqlToken::Open) ++depth;
            else if (tokens[j].kind == SqlToken::Close && --depth == 0) break;
            if (j > i + 1) parts << tokens[j].text;
        }
        out << parts.join(QLatin1Char(' '));
        // Continues after the closing bracket, so the tokens of this expression are not scanned
        // again.
        i = j;
    }
    return out;
}

} // namespace

std::optional<SchemaFault> schemaFault(const QString& path, const SchemaRules& rules) {
    // Declared outside the try block so that the close below is reached with it after an exception
    // too.
    std::shared_ptr<Database> db;
    // Triggers and views come first: they run by themselves; a costly call or a check only slows
    // or refuses writes.
    std::optional<SchemaFault> active, call, check;
    try {
        OutsideOpenOptions options;
        options.quickCheck = true;
        db = openOutsideDatabase(path, options);
        // Indexes that SQLite makes itself for UNIQUE or PRIMARY KEY have a NULL sql; COALESCE
        // turns it into an empty text, which the table and index branch skips. Ordering by rowid
        // makes the first fault of each group the same on every run.
        db->forEach(QStringLiteral("SELECT type, name, COALESCE(sql, '') FROM sqlite_master ORDER BY rowid"), {},
                    [&](const SqlCursor& c) {
                        const QString type = c.text(0);
                        const QString name = c.text(1);
                        const QString sql = c.text(2);
                        if (type == QLatin1String("view")) {
                            // The rules offer no exception for views, so a single one is enough
                            // for a fault.
                            if (!active) active = SchemaFault{SchemaFault::Kind::view, name};
                        } else if (type == QLatin1String("trigger")) {
                            // Without an ownTrigger callback each trigger is a fault.
                            if (!active && (!rules.ownTrigger || !rules.ownTrigger(name)))
                                active = SchemaFault{SchemaFault::Kind::trigger, name};
                        } else if ((type == QLatin1String("table") || type == QLatin1String("index")) && !sql.isEmpty()) {
                            if (!call)
                                if (auto f = schemaCallOutsideList(sql, type == QLatin1String("index"), rules.ownCall))
                                    call = SchemaFault{SchemaFault::Kind::call, name + QLatin1Char(':') + *f};
                            // Only a table's text is searched, and only when the caller supplies
                            // ownCheck.
                            if (!check && rules.ownCheck && type == QLatin1String("table"))
                                for (const QString& expr : schemaChecks(sql))
                                    if (!rules.ownCheck(expr)) {
                                        // A constraint on a table named notes is reported in the
                                        // form "notes:n < = 5".
                                        check = SchemaFault{SchemaFault::Kind::check, name + QLatin1Char(':') + expr};
                                        break;
                                    }
                        }
                    });
    } catch (const OutsideDamagedError& e) {
        // Overrides a trigger or view found earlier, because the walk through the schema did not
        // finish.
        active = SchemaFault{SchemaFault::Kind::damaged, e.detail()};
    } catch (const std::exception& e) {
        // Other failures, such as an error while opening or reading, also count as damage and
        // carry their own message.
        active = SchemaFault{SchemaFault::Kind::damaged, QString::fromUtf8(e.what())};
    }
    closeOutsideQuietly(db);
    // The group decides before the order in the schema: a refused CHECK in the first row gives way
    // to a foreign trigger in the fifth.
    if (active) return active;
    if (call) return call;
    return check;
}

} // namespace zelvora::lexfile
