/*
 * Matches the books listed in the attached scripture research databases to rows of the library's
 * books table and keeps the resulting set of library ids. A change reported by the hub leads to a
 * refresh, which drops the memo, compares a stamp of the open files with the last one and rebuilds
 * the set only when they differ. Each lookup tries the strongest evidence first, from sync uid
 * down to titles, and takes the first hit. Listeners are told only when the set itself changes,
 * not at each hub change.
 */
#include "services/research/scripture_research.h"

#include "db/database.h"
#include "models/app_database.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/research/research_db_hub.h"
#include "util/debug_log.h"
#include "util/js_text.h"

#include <QRegularExpression>
#include <QTimer>

namespace zelvora {

namespace {

// The trailing plus removes a whole run of these characters in one match, so a colon followed by a
// blank goes at once.
const QRegularExpression& titleNoise() {
    static const QRegularExpression re(QStringLiteral("[") + jsSpaceClassMembers() + QStringLiteral("_\\x{2019}'\\x{2018}:,.\\-]+"));
    return re;
}

// Anchored at the end and repeated, so stacked suffixes go together: "gen_dup1_imp2" becomes
// "gen". At least one lower-case letter or digit must follow the marker, so "gen_dup" stays as it
// is.
const QRegularExpression& copySuffix() {
    static const QRegularExpression re(QStringLiteral("(_(dup|imp)[a-z0-9]+)+$"));
    return re;
}

// toLongLong gives 0 for text that is not a number; the flag keeps that apart from a real 0.
std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

ScriptureResearch& ScriptureResearch::instance() {
    static ScriptureResearch* one = new ScriptureResearch;
    return *one;
}

ScriptureResearch& scriptureResearch() { return ScriptureResearch::instance(); }

ScriptureResearch::ScriptureResearch() {
    connect(&ResearchDbHub::instance(), &ResearchDbHub::changed, this, [this] { refreshBookIds(); });
    // The first refresh waits for the event loop, so the constructor has returned by then and
    // callers can connect to changed() before it is emitted.
    QTimer::singleShot(0, this, [this] { refreshBookIds(); });
}

QList<RdbFile> ScriptureResearch::files() const {
    QList<RdbFile> out;
    for (const RdbFile& f : ResearchDbHub::instance().onFiles())
        if (f.kind() == QLatin1String("scripture")) out << f;
    return out;
}

bool ScriptureResearch::hasAny() const { return ResearchDbHub::instance().linked() && !files().isEmpty(); }

QList<SrBook> ScriptureResearch::books() const {
    QList<SrBook> out;
    QSet<QString> seen;
    for (const RdbFile& f : files()) {
        // The try block sits inside the loop, so a failing query costs only its own file.
        if (!f.handle) continue;
        try {
            for (const QVariantMap& r : f.handle->query(
                     QStringLiteral("SELECT book_uid, code, title_en, title_ko FROM sr_book ORDER BY title_en"))) {
                const QString uid = r.value(QStringLiteral("book_uid")).toString();
                if (uid.isEmpty() || seen.contains(uid)) continue;
                seen.insert(uid);
                out << SrBook{uid, r.value(QStringLiteral("code")).toString(), r.value(QStringLiteral("title_en")).toString(),
                              r.value(QStringLiteral("title_ko")).toString(), f.uuid()};
            }
        } catch (const std::exception& e) {
            // An unreadable database is passed over; the others still count.
            debugLog("SR", QStringLiteral("books not read: path=%1 error=%2").arg(f.path, QString::fromUtf8(e.what())));
        }
    }
    return out;
}

void ScriptureResearch::clearBookMemo() { _localMemo.clear(); }

// Joins uuid and version per file, as in "a:3|b:7". When the hub is not linked a "!" is added,
// because hasAny() then turns false with the same files and versions, and the set must be rebuilt.
QString ScriptureResearch::_currentStamp() const {
    QStringList parts;
    for (const RdbFile& f : files())
        parts << f.uuid() + QLatin1Char(':') + QString::number(f.version());
    QString stamp = parts.join(QLatin1Char('|'));
    if (!ResearchDbHub::instance().linked()) stamp += QLatin1Char('!');
    return stamp;
}

void ScriptureResearch::refreshBookIds() {
    // Must come before the early return: even with an unchanged stamp, later lookups then query
    // the library again instead of reusing old matches.
    clearBookMemo();
    const QString stamp = _currentStamp();
    if (stamp == _stamp) return;
    _stamp = stamp;
    // Stays empty when research is not linked or has no scripture file, which clears the ids of an
    // earlier refresh.
    QSet<qint64> found;
    if (hasAny())
        for (const SrBook& b : books())
            if (const std::optional<qint64> id = _localBook(b)) found.insert(*id);
    if (found == _localBookIds) return;
    _localBookIds = found;
    emit changed();
}

std::optional<qint64> ScriptureResearch::_localBook(const SrBook& book) {
    if (const auto it = _localMemo.constFind(book.bookUid); it != _localMemo.cend()) return *it;
    const std::optional<qint64> id = _localBook0(book);
    if (id) _localMemo.insert(book.bookUid, *id);
    return id;
}

QString ScriptureResearch::_normTitle(const QString& title) {
    return title.toLower().remove(titleNoise());
}

QString ScriptureResearch::_baseCode(const QString& code) {
    QString out = code;
    return out.remove(copySuffix());
}

// Where several library rows fit one step, the lowest id wins. An exception that reaches the outer
// catch is logged and counts as no match.
std::optional<qint64> ScriptureResearch::_localBook0(const SrBook& book) {
    try {
        AppDatabase& db = database();
        Database& sql = db.sql();
        const auto bookExists = [&](qint64 id) {
            return sql.queryOne(QStringLiteral("SELECT id FROM books WHERE id = ?"), {id}).has_value();
        };
        if (!book.bookUid.isEmpty()) {
            std::optional<QString> local;
            // Has its own try so that a failure here moves on to the code and title steps instead
            // of ending the whole lookup in the outer catch.
            try {
                local = KqzBridge::localOf(db, QStringLiteral("book"), book.bookUid);
            } catch (const std::exception&) {
                // No sync ids in this library yet: the code and the titles still match.
            }
            // The mapped id counts only if it is a number and the row still exists; otherwise the
            // search goes on.
            if (local)
                if (const std::optional<qint64> id = wholeNumber(*local); id && bookExists(*id)) return id;
        }
        if (!book.code.isEmpty()) {
            if (const auto r = sql.queryOne(QStringLiteral("SELECT id FROM books WHERE code = ? ORDER BY id LIMIT 1"),
                                            {book.code}))
                return r->value(QStringLiteral("id")).toLongLong();
            // The backslash is escaped first, or those added for % and _ would be doubled. Code
            // "gen_1" gives the pattern "gen\_1\_%", which finds "gen_1_dup2" but not "genx1_a" or
            // "gen_10".
            QString pattern = book.code;
            pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                .replace(QLatin1Char('%'), QStringLiteral("\\%"))
                .replace(QLatin1Char('_'), QStringLiteral("\\_"));
            pattern += QStringLiteral("\\_%");
            if (const auto r = sql.queryOne(
                    QStringLiteral("SELECT id FROM books WHERE code LIKE ? ESCAPE '\\' ORDER BY id LIMIT 1"), {pattern}))
                return r->value(QStringLiteral("id")).toLongLong();
        }
        QList<QVariantMap> all;
        bool allRead = false;
        // Reads the table at the first call and hands out the same list afterwards, so the base
        // code and title passes share one query and earlier hits need none.
        const auto allBooks = [&]() -> const QList<QVariantMap>& {
            if (!allRead) {
                all = sql.query(QStringLiteral("SELECT id, code, title_en, title_ko FROM books ORDER BY id"));
                allRead = true;
            }
            return all;
        };
        // Strips both sides, which the LIKE step does not: research code "gen_imp4" meets library
        // code "gen_dup2" through "gen".
        const QString base = _baseCode(book.code);
        if (!base.isEmpty())
            for (const QVariantMap& r : allBooks())
                if (_baseCode(r.value(QStringLiteral("code")).toString()) == base)
                    return r.value(QStringLiteral("id")).toLongLong();
        // Titles are compared across languages too, since either column may hold either title. An
        // empty normalised title is never compared, or two books lacking a title would match each
        // other.
        const QString nEn = _normTitle(book.titleEn), nKo = _normTitle(book.titleKo);
        if (nEn.isEmpty() && nKo.isEmpty()) return std::nullopt;
        for (const QVariantMap& r : allBooks()) {
            const QString rEn = _normTitle(r.value(QStringLiteral("title_en")).toString());
            const QString rKo = _normTitle(r.value(QStringLiteral("title_ko")).toString());
            if ((!nEn.isEmpty() && (nEn == rEn || nEn == rKo)) || (!nKo.isEmpty() && (nKo == rKo || nKo == rEn)))
                return r.value(QStringLiteral("id")).toLongLong();
        }
    } catch (const std::exception& e) {
        debugLog("SR", QStringLiteral("local book not matched: uid=%1 error=%2").arg(book.bookUid, QString::fromUtf8(e.what())));
    }
    return std::nullopt;
}

} // namespace zelvora
