// External copies of the in-app lexicon databases: their state, refresh, linking, backup into a
// folder, saving to a chosen file, and making the in-app database of a language that has none.
// The in-app database is the only source: nothing outside is ever read back into it here.
#include "services/glossary/lexicon/lexicon_db.h"

#include "db/outside_database.h"
#include "services/glossary/lexicon/lex_file_ops.h"
#include "services/glossary/lexicon/lex_text.h"
#include "util/debug_log.h"
#include "util/locale_table.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace lexext {

// Marks a message as a failure. attach and createExternal look for exactly this prefix, and attach
// cuts it off with mid(4), so the prefix and that number must change together.
QString err(const QString& message) {
    return QStringLiteral("ERR:") + message;
}

// Joins with a slash and lets cleanPath fold doubled separators, so a folder given with or without
// a trailing slash yields the same path.
QString inFolder(const QString& folder, const QString& name) {
    return QDir::toNativeSeparators(QDir::cleanPath(folder + QLatin1Char('/') + name));
}

// True only for a non-empty run of ASCII digits. isDigit also accepts the digits of other scripts,
// which the character comparison in compareVersions could not order by value, so characters above
// 127 are refused.
bool isNumber(const QString& s) {
    if (s.isEmpty()) return false;
    for (const QChar c : s)
        if (!c.isDigit() || c.unicode() > 127) return false;
    return true;
}

// Positive when version a is newer than b, integers compared as integers, else as texts.
int compareVersions(const QString& a, const QString& b) {
    const QString x = LexiconDb::_ver14(a), y = LexiconDb::_ver14(b);
    // The digits are never turned into an integer type, so a long version cannot overflow. With
    // leading zeros gone the longer one is the larger: "99" is older than "100", though as texts
    // it would sort after it. The size test leaves one digit standing, so "000" ends as "0" and
    // not as an empty text.
    if (isNumber(x) && isNumber(y)) {
        QString p = x, q = y;
        while (p.size() > 1 && p.startsWith(QLatin1Char('0'))) p.remove(0, 1);
        while (q.size() > 1 && q.startsWith(QLatin1Char('0'))) q.remove(0, 1);
        if (p.size() != q.size()) return p.size() < q.size() ? -1 : 1;
        return QString::compare(p, q);
    }
    return QString::compare(x, y);
}

// Makes a version fit to stand in a file name: whatever is not an ASCII letter or digit becomes an
// underscore, so "1.2-b" gives "1_2_b".
QString nameSafe(const QString& v) {
    QString out;
    for (const QChar c : v) out += c.isLetterOrNumber() && c.unicode() < 128 ? c : QLatin1Char('_');
    return out;
}

// The copy runs on a worker: a large database must not hold the event loop.
QCoro::Task<QString> copyOnWorker(QString from, QString to) {
    // Both paths are captured by value, so the job owns its strings independently of the coroutine
    // that waits for it. Callers take an empty result as success and other text as the error.
    QFuture<QString> job = QtConcurrent::run([from, to] { return lexfile::copyDatabase(from, to); });
    co_return co_await job;
}

// Empties a copied database for its new language: every table but db_info and sqlite_sequence, the
// virtual tables through themselves (their shadow tables are theirs to empty), then the identity.
QString resetIdentity(const QString& path, const QString& lang, const QString& role) {
    OutsideOpenOptions options;
    options.writable = true;
    // Declared outside the try block so that the handler can still close it.
    std::shared_ptr<Database> db;
    try {
        db = openOutsideDatabase(path, options);
        QStringList tables, virtuals;
        // sqlite_master lists ordinary, virtual and shadow tables alike as 'table', and only the
        // CREATE text tells the virtual ones apart. The names are collected first, so this query
        // is finished before the deletes start.
        db->forEach(QStringLiteral("SELECT name, COALESCE(sql, '') FROM sqlite_master WHERE type = 'table'"), {},
                    [&](const SqlCursor& c) {
                        tables << c.text(0);
                        if (c.text(1).trimmed().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
                            virtuals << c.text(0);
                    });
        // A shadow table is recognised by its virtual table's name followed by an underscore:
        // beside a virtual table lx_fts, the table lx_fts_data is passed over. The test goes by
        // name alone, so an ordinary table must not be named that way if it is to be emptied.
        const auto isShadow = [&virtuals](const QString& t) {
            for (const QString& v : virtuals)
                if (t.startsWith(v + QLatin1Char('_'))) return true;
            return false;
        };
        // A table name cannot be bound as a parameter, so it goes into the statement as a quoted
        // identifier with inner quotes doubled.
        const auto quoted = [](QString name) {
            return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        };
        const bool translit = role == QLatin1String("translit");
        const QString under = QString(lang).replace(QLatin1Char('-'), QLatin1Char('_'));
        const QString native = localeNativeName(lang);
        // These keys tell the copy apart from its source. The uuid is built from role and
        // language, so the same pair gives the same uuid each time: translit and pt-BR give
        // qrv-tavir-translit-pt_BR. Since the hub looks files up by uuid, keeping the source's
        // would leave two databases answering to one.
        const QList<QPair<QString, QString>> identity{
            {QStringLiteral("uuid"), QStringLiteral("qrv-tavir-") + role + QLatin1Char('-') + under},
            {QStringLiteral("kind"), QStringLiteral("lexicon")},
            {QStringLiteral("role"), role},
            {QStringLiteral("lang"), lang},
            {QStringLiteral("version"), LexiconDb::_stamp14()},
            {QStringLiteral("name_ko"), (translit ? QStringLiteral("타비르 음차집 · ") : QStringLiteral("타비르 용어집 · ")) + native},
            {QStringLiteral("name_en"), (translit ? QStringLiteral("Tavir Transliteration · ") : QStringLiteral("Tavir Glossary · ")) + native},
            {QStringLiteral("default_glossary"), (translit ? QStringLiteral("Tavir Transliteration@") : QStringLiteral("Tavir Glossary@")) + lang},
        };
        // The deletes and the new identity belong to one transaction, so the file is not left
        // emptied under its old identity.
        db->transaction([&] {
            for (const QString& t : std::as_const(tables)) {
                // db_info is kept because only some of its keys are replaced below; the others
                // carry over from the source. Names beginning with sqlite_ are reserved for SQLite
                // itself.
                if (t == QLatin1String("db_info") || t == QLatin1String("sqlite_sequence") || isShadow(t)) continue;
                if (t.startsWith(QLatin1String("sqlite_"))) continue;
                db->exec(QStringLiteral("DELETE FROM ") + quoted(t));
            }
            // The replacements below touch only the keys they list, so a 'bundled' key carried
            // over from the source has to be removed separately.
            db->exec(QStringLiteral("DELETE FROM db_info WHERE k = 'bundled'"));
            for (const auto& [k, v] : identity)
                db->exec(QStringLiteral("INSERT OR REPLACE INTO db_info (k, v) VALUES (?, ?)"), {k, v});
        });
        // SQLite refuses VACUUM inside a transaction, so it comes after the commit. It rebuilds
        // the file without the pages that the deleted rows had filled.
        db->exec(QStringLiteral("VACUUM"));
        db->close();
        return {};
    } catch (const std::exception& e) {
        closeOutsideQuietly(db);
        return QString::fromUtf8(e.what());
    }
}

} // namespace lexext

// Hands out a copy and not a reference: the coroutines below hold it across co_await, while _files
// may be rebuilt.
std::optional<LexFile> LexiconDb::_fileOf(const QString& uuid) const {
    for (const LexFile& f : _files)
        if (f.uuid == uuid) return f;
    return std::nullopt;
}

// Tests the path as given, then absolute and cleaned, then with its folder resolved through links.
// The methods here that write or link an external file refuse a path for which this is true.
bool LexiconDb::isCanonicalPath(const QString& path) {
    // Backslashes are turned first, so one spelling of each pattern is enough. The slashes at both
    // ends make it match whole folder names: /Databases/Research_DB2/ does not count.
    const auto canonical = [](QString p) {
        p.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return p.contains(QLatin1String("/Databases/Research_DB/")) || p.contains(QStringLiteral("/10_타비르 DB/"));
    };
    if (canonical(path)) return true;
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString clean = QDir::cleanPath(QFileInfo(slashed).absoluteFilePath());
    // The added slash lets the folder itself match, since a cleaned path such as
    // /x/Databases/Research_DB has lost its closing slash.
    if (canonical(clean + QLatin1Char('/'))) return true;
    // A link to the canonical folder leads there all the same.
    const QFileInfo info(clean);
    // Only the folder is resolved, because the file may not exist yet and canonicalFilePath
    // returns an empty text for a missing path. If the folder is missing too, the two tests above
    // decide.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return !folder.isEmpty() && canonical(folder + QLatin1Char('/') + info.fileName());
}

QString LexiconDb::extNameFor(const LexFile& file) {
    const QString base = file.role == QLatin1String("translit") ? QStringLiteral("QRV_Tavir_Translit")
                                                                : QStringLiteral("QRV_Tavir_Glossary");
    // Lower-casing first lets "KO" and "ko" both reach the special case, whose suffix is KR. Other
    // codes are upper-cased with underscores: pt-BR in a role other than translit gives
    // QRV_Tavir_Glossary_PT_BR.qrvl. The name depends on role and language alone, so a repeated
    // backup into one folder lands on the same file.
    const QString lower = file.lang.toLower();
    const QString lang =
        lower == QLatin1String("ko") ? QStringLiteral("KR") : QString(lower).replace(QLatin1Char('-'), QLatin1Char('_')).toUpper();
    return base + QLatin1Char('_') + lang + QStringLiteral(".qrvl");
}

QCoro::Task<> LexiconDb::_syncAllExternal() {
    // Iterates over a copy, because each refresh can suspend and _files may change before it
    // resumes.
    const QList<LexFile> snapshot = _files;
    for (const LexFile& f : snapshot) {
        if (_ext.value(f.uuid).isEmpty()) continue;
        // The state is worked out anew before it is read from _extState. Only "app" leads to a
        // copy; files in other states are left as they are.
        _stateOf(f);
        if (_extState.value(f.uuid) != QLatin1String("app")) continue;
        // The try block sits inside the loop, so an exception for one file does not keep the rest
        // from being refreshed. A refusal by syncExternal is no exception: it comes back as text
        // and is logged as the result.
        try {
            auto job = syncExternal(f.uuid);
            const QString message = co_await std::move(job);
            debugLog("LEX", QStringLiteral("external refresh: uuid=%1 %2").arg(f.uuid, message));
        } catch (const std::exception& e) {
            debugLog("LEX", QStringLiteral("external refresh failed: %1").arg(QString::fromUtf8(e.what())));
        }
    }
}

// Copies the in-app file over its linked location, unless the two are already the same, the
// external file is missing or the location is canonical. The uuid is taken by value because it is
// still used after the suspensions.
QCoro::Task<QString> LexiconDb::syncExternal(QString uuid) {
    const std::optional<LexFile> file = _fileOf(uuid);
    const QString ext = _ext.value(uuid);
    if (!file || ext.isEmpty()) co_return lexext::err(lexMsg(QStringLiteral("lexExNoLocation")));
    _stateOf(*file);
    const QString state = _extState.value(uuid);
    // A missing external file is reported and not written anew here. The signal still goes out,
    // because the state has just been worked out again.
    if (state == QLatin1String("missing")) {
        Q_EMIT changed();
        co_return lexext::err(lexMsg(QStringLiteral("lexExMissing"), {ext}));
    }
    if (state == QLatin1String("same")) co_return lexMsg(QStringLiteral("lexExUpToDate"));
    if (isCanonicalPath(ext)) co_return lexext::err(lexMsg(QStringLiteral("lexExCanonical")));
    // The present external file is set aside as .bak before it is overwritten. A failure here is
    // only logged and the refresh goes on.
    if (lexfile::isRegularFile(ext)) {
        auto bak = lexext::copyOnWorker(ext, ext + QStringLiteral(".bak"));
        const QString kept = co_await std::move(bak);
        if (!kept.isEmpty()) debugLog("LEX", QStringLiteral("external .bak failed: %1").arg(kept));
    }
    auto copy = lexext::copyOnWorker(file->path, ext);
    const QString error = co_await std::move(copy);
    // Leaving here keeps the last recorded sync version, so a failed copy is not remembered as
    // done.
    if (!error.isEmpty()) co_return lexext::err(lexMsg(QStringLiteral("lexExBackupFailed"), {error}));
    // The hub may have been re-read meanwhile: record against what it holds now.
    const std::optional<LexFile> now = _fileOf(uuid);
    // Records the version of the file that was copied, even if the hub now holds a newer one; the
    // newer number would claim content that the external file does not have.
    _extSync.insert(uuid, file->version);
    if (now) _stateOf(*now);
    _saveHub();
    Q_EMIT changed();
    co_return lexMsg(QStringLiteral("lexExBackedUp"), {file->version});
}

// Links an existing external file to the in-app database with the same uuid, then refreshes it
// from there. Nothing is linked when the file is no lexicon, has no counterpart in the app or lies
// at a canonical path.
QCoro::Task<QString> LexiconDb::attach(QString path) {
    if (!_dirPath) co_await init();
    const std::optional<LexFile> outside = _read(path);
    if (!outside) co_return lexext::err(lexMsg(QStringLiteral("lexExNotLexicon")));
    const std::optional<LexFile> inApp = _fileOf(outside->uuid);
    if (!inApp) co_return lexext::err(lexMsg(QStringLiteral("lexExNotInApp")));
    const QString absolute = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (isCanonicalPath(absolute)) co_return lexext::err(lexMsg(QStringLiteral("lexExCanonicalChoose")));
    // Only the in-app file is ever the source; a newer copy outside is kept aside, never overwritten.
    QString keptNote;
    if (lexext::compareVersions(outside->version, inApp->version) > 0) {
        // The kept copy carries its version in the name: x.qrvl at version 1.2 becomes
        // x.qrvl.1_2.bak. If a file of that name exists, it is left as it is.
        const QString keep = absolute + QLatin1Char('.') + lexext::nameSafe(outside->version) + QStringLiteral(".bak");
        if (!QFileInfo::exists(keep)) {
            auto copy = lexext::copyOnWorker(absolute, keep);
            const QString error = co_await std::move(copy);
            // Without the kept copy the refresh must not run, since it would overwrite the newer
            // file.
            if (!error.isEmpty()) co_return lexext::err(lexMsg(QStringLiteral("lexExBackupFailed"), {error}));
        }
        keptNote = QStringLiteral(" — ") + lexMsg(QStringLiteral("lexExNewerKept"), {keep});
    }
    // The link has to be set before the call, because syncExternal takes the target path from
    // _ext.
    _ext.insert(outside->uuid, absolute);
    auto sync = syncExternal(outside->uuid);
    QString refresh = co_await std::move(sync);
    // The link stands even when the refresh fails, so the failure loses its prefix and becomes
    // part of an INFO text.
    if (refresh.startsWith(QLatin1String("ERR:"))) refresh = refresh.mid(4);
    co_return QStringLiteral("INFO:") + lexMsg(QStringLiteral("lexExLinked")) + QStringLiteral(" — ") + refresh + keptNote;
}

// Writes the in-app database into the folder under the name from extNameFor and makes that file
// the link for this uuid.
QCoro::Task<QString> LexiconDb::backupToExternal(QString uuid, QString folder) {
    const std::optional<LexFile> file = _fileOf(uuid);
    if (!file) co_return lexext::err(lexMsg(QStringLiteral("lexExNotInApp")));
    const QString target = lexext::inFolder(folder, extNameFor(*file));
    // Checked before anything is recorded, so a canonical path never becomes the link.
    if (isCanonicalPath(target)) co_return lexext::err(lexMsg(QStringLiteral("lexExCanonicalChoose")));
    _ext.insert(uuid, target);
    if (lexfile::isRegularFile(target)) {
        auto bak = lexext::copyOnWorker(target, target + QStringLiteral(".bak"));
        // The result is dropped on purpose of the flow: an unsuccessful .bak does not stop the
        // backup.
        co_await std::move(bak);
    }
    auto copy = lexext::copyOnWorker(file->path, target);
    const QString error = co_await std::move(copy);
    if (!error.isEmpty()) co_return lexext::err(error);
    _extSync.insert(uuid, file->version);
    if (const auto now = _fileOf(uuid)) _stateOf(*now);
    _saveHub();
    Q_EMIT changed();
    co_return lexMsg(QStringLiteral("lexExBackedUpTo"), {target});
}

// With linkOnly nothing is copied, yet the path and the current version are recorded as after a
// copy. The caller must therefore pass a path that already holds this version of the database.
QCoro::Task<QString> LexiconDb::exportTo(QString uuid, QString path, bool linkOnly) {
    if (isCanonicalPath(path)) co_return lexext::err(lexMsg(QStringLiteral("lexExCanonicalChoose")));
    const std::optional<LexFile> file = _fileOf(uuid);
    if (!file) co_return lexext::err(lexMsg(QStringLiteral("lexExNotInApp")));
    // The link is stored as an absolute path, so it does not depend on the working directory of a
    // later run.
    const QString target = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (!linkOnly) {
        auto copy = lexext::copyOnWorker(file->path, target);
        const QString error = co_await std::move(copy);
        if (!error.isEmpty()) co_return lexext::err(error);
    }
    _ext.insert(uuid, target);
    _extSync.insert(uuid, file->version);
    if (const auto now = _fileOf(uuid)) _stateOf(*now);
    _saveHub();
    Q_EMIT changed();
    co_return lexMsg(QStringLiteral("lexExSaved"), {target});
}

// Returns a path on success: the external one if a folder was given, otherwise the in-app one.
// Failures come back as ERR: text.
QCoro::Task<QString> LexiconDb::createExternal(QString lang, QString role, std::optional<QString> folder) {
    if (!_dirPath) co_await init();
    std::optional<LexFile> file = fileFor(role, lang);
    if (!file) {
        auto make = _makeAppDb(lang, role);
        const QString made = co_await std::move(make);
        if (made.startsWith(QLatin1String("ERR:"))) co_return made;
        // _makeAppDb only writes the file. The hub has to be read again before fileFor can find
        // the new database.
        co_await init();
        file = fileFor(role, lang);
        if (!file) co_return lexext::err(lexMsg(QStringLiteral("lexExNotCreated")));
    }
    if (!folder) co_return file->path;
    auto backup = backupToExternal(file->uuid, *folder);
    const QString result = co_await std::move(backup);
    if (result.startsWith(QLatin1String("ERR:"))) co_return result;
    // backupToExternal returns a message and not a path, so the path is taken from the link it
    // recorded.
    const QString ext = _ext.value(file->uuid);
    co_return ext.isEmpty() ? file->path : ext;
}

// Takes the first source that fits: a bundled database of this role and language, a bundled one of
// this role in another language, or an in-app database of this role. The last two are then emptied
// and given a new identity by resetIdentity.
QCoro::Task<QString> LexiconDb::_makeAppDb(QString lang, QString role) {
    try {
        if (!_dirPath) co_await init();
        if (!_dirPath) co_return lexext::err(lexMsg(QStringLiteral("lexExNoTemplate")));
        const QString dir = *_dirPath;
        const QList<QVariantMap> manifest = co_await bundled();
        std::optional<QVariantMap> matching, anyLang;
        for (const QVariantMap& e : manifest) {
            if (e.value(QStringLiteral("role")).toString() != role) continue;
            // The first entry of the role serves as the fallback, while for the exact language a
            // later match replaces an earlier one.
            if (!anyLang) anyLang = e;
            if (_sameLang(e.value(QStringLiteral("lang")).toString(), lang)) matching = e;
        }
        const auto fileName = [](const QVariantMap& e) { return e.value(QStringLiteral("file")).toString(); };
        // The name comes from the manifest and is joined to the database folder, so it must be a
        // single component: a separator in it would put the file elsewhere.
        const auto plainName = [](const QString& n) {
            return !n.isEmpty() && !n.contains(QLatin1Char('/')) && !n.contains(QLatin1Char('\\')) && n != QLatin1String("..") &&
                   n.endsWith(QLatin1String(".qrvl"), Qt::CaseInsensitive);
        };
        // A bundled file for this very language is written as it is, content and identity
        // included, so no reset follows.
        if (matching && plainName(fileName(*matching))) {
            const QString target = lexext::inFolder(dir, fileName(*matching));
            co_await _writeBundled(*matching, target);
            co_return target;
        }
        const QString base = role == QLatin1String("translit") ? QStringLiteral("QRV_Tavir_Translit")
                                                               : QStringLiteral("QRV_Tavir_Glossary");
        const QString under = QString(lang).replace(QLatin1Char('-'), QLatin1Char('_'));
        // The language becomes part of the file name, so an empty one, a separator or two dots are
        // refused before a path is built.
        if (under.isEmpty() || under.contains(QLatin1Char('/')) || under.contains(QLatin1Char('\\')) || under.contains(QLatin1String("..")))
            co_return lexext::err(lexMsg(QStringLiteral("lexExNotCreated")));
        const QString target = lexext::inFolder(dir, base + QLatin1Char('_') + under + QStringLiteral(".qrvl"));
        if (anyLang) {
            co_await _writeBundled(*anyLang, target);
        } else {
            std::optional<LexFile> source;
            // If several databases share the role, the last in the list becomes the source.
            for (const LexFile& f : std::as_const(_files))
                if (f.role == role) source = f;
            if (!source) co_return lexext::err(lexMsg(QStringLiteral("lexExNoTemplate")));
            auto copy = lexext::copyOnWorker(source->path, target);
            const QString error = co_await std::move(copy);
            if (!error.isEmpty()) co_return lexext::err(error);
        }
        // The reset deletes rows table by table and runs VACUUM, so like the copy it runs on a
        // worker. It works on the target only; the source stays as it was.
        QFuture<QString> reset =
            QtConcurrent::run([target, lang, role] { return lexext::resetIdentity(target, lang, role); });
        const QString error = co_await reset;
        if (!error.isEmpty()) co_return lexext::err(error);
        co_return target;
    } catch (const std::exception& e) {
        debugLog("LEX", QStringLiteral("make app db failed: %1").arg(QString::fromUtf8(e.what())));
        co_return lexext::err(QString::fromUtf8(e.what()));
    }
}

} // namespace zelvora
