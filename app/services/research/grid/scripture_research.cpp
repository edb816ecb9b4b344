/*
 * Finds which books of the linked research databases, and of the user's own store, are present in
 * the open workspace's library, and fills their cells with the local paragraphs. Books are matched
 * through sync ids, codes and titles, and cells through paragraph ids and then paragraph numbers.
 * The matches are memoised per book uid, and a stamp of the files together with the workspace path
 * decides when the set of matched ids is worked out again; listeners hear of it when that set
 * differs. A workspace switch drops the state tied to the old ids, loads the user's books and then
 * matches again.
 */
#include "services/research/grid/scripture_research.h"

#include "db/database.h"
#include "models/app_database.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/sr_card_read.h"
#include "services/research/grid/sr_overlay.h"
#include "services/research/grid/sr_user_store.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/workspace/workspace_participants.h"
#include "util/debug_log.h"
#include "util/js_text.h"

#include "util/json_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <QTimer>

namespace zelvora {

namespace {

// Characters that do not count when titles are compared: white space, underscores, straight and
// curly single quotes, colons, commas, full stops and hyphens.
const QRegularExpression& titleNoise() {
    static const QRegularExpression re(QStringLiteral("[") + jsSpaceClassMembers() + QStringLiteral("_\\x{2019}'\\x{2018}:,.\\-]+"));
    return re;
}

// Matches one or more copy marks at the end of a code, so gen_dup1_imp2 is cut back to gen in a
// single pass. A mark needs at least one lower-case letter or digit after dup or imp; gen_dup
// alone stays whole.
const QRegularExpression& copySuffix() {
    static const QRegularExpression re(QStringLiteral("(_(dup|imp)[a-z0-9]+)+$"));
    return re;
}

// Empty text, text such as 12a and numbers beyond 64 bits give nothing, so a bad id is not
// mistaken for 0.
std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QString cellText(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

QString cleanTitle(QString t) {
    static const QRegularExpression runs(QStringLiteral("[") + jsSpaceClassMembers() + QStringLiteral("]+"));
    // Underscores turn into spaces before the runs are collapsed. The other way round, an
    // underscore next to a space would leave two spaces behind.
    return t.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(runs, QStringLiteral(" ")).trimmed();
}

// The other language steps in when the preferred title is blank after cleaning. The result is
// empty when both are blank.
QString pickTitle(const QString& en, const QString& ko, bool preferKo) {
    const QString a = cleanTitle(en), b = cleanTitle(ko);
    if (preferKo) return b.isEmpty() ? a : b;
    return a.isEmpty() ? b : a;
}

QString activeWorkspace() {
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    return db ? db->path() : QString();
}

// Bounds the number of "?" in one statement, as SQLite limits how many parameters a statement may
// bind.
constexpr qsizetype kJoinChunk = 500;

// Stays null until instance() is first called, which lets the switch handler tell whether there is
// a service to reset.
ScriptureResearch* s_made = nullptr;

// Ids of the last workspace mean nothing in the next one.
[[maybe_unused]] const bool researchFollowsSwitches = [] {
    WorkspaceParticipants::instance().add({QStringLiteral("scripture research"), 96,
                                           [](AppDatabase&) {
                                               // A switch does not create the service: one made
                                               // later starts without state from the old workspace.
                                               if (s_made) s_made->_workspaceSwitched();
                                           },
                                           false, WorkspaceParticipant::When::AfterSwitch});
    return true;
}();

} // namespace

// Filled by _joinParagraphs as cells are read and emptied on a workspace switch. Callers get the
// shared map itself, not a copy, so a paragraph whose cells were not read yet has no entry.
QHash<qint64, QString>& srParaUidByPid() {
    static QHash<qint64, QString> map;
    return map;
}

ScriptureResearch& ScriptureResearch::instance() {
    static ScriptureResearch* one = [] {
        // The object is not deleted, so s_made stays valid once set.
        s_made = new ScriptureResearch;
        return s_made;
    }();
    return *one;
}

ScriptureResearch& scriptureResearch() { return ScriptureResearch::instance(); }

ScriptureResearch::ScriptureResearch() {
    connect(&ResearchDbHub::instance(), &ResearchDbHub::changed, this, [this] { refreshBookIds(); });
    // The first matching waits for the event loop. Run inside the constructor, it would emit
    // changed() before a caller could have connected to it.
    QTimer::singleShot(0, this, [this] { refreshBookIds(); });
}

QList<RdbFile> ScriptureResearch::files() const {
    QList<RdbFile> out;
    for (const RdbFile& f : ResearchDbHub::instance().onFiles())
        if (f.kind() == QLatin1String("scripture")) out << f;
    return out;
}

bool ScriptureResearch::hasAny() const { return ResearchDbHub::instance().linked() && !files().isEmpty(); }

// Files are read in hub order and the first one holding a uid supplies the book. The user's books
// come last, so one whose uid is also in a research file is left out, and the research entry with
// its file's uuid stands for both.
QList<SrBook> ScriptureResearch::books() const {
    QList<SrBook> out;
    QSet<QString> seen;
    for (const RdbFile& f : files()) {
        if (!f.handle) continue;
        try {
            f.handle->forEach(QStringLiteral("SELECT book_uid, code, title_en, title_ko FROM sr_book ORDER BY title_en"),
                              {}, [&](const SqlCursor& c) {
                                  const QString uid = c.optText(0).value_or(QString());
                                  // A row without a uid is skipped, since the uid is the key for
                                  // the memo and for finding cells.
                                  if (uid.isEmpty() || seen.contains(uid)) return;
                                  seen.insert(uid);
                                  out << SrBook{uid, c.optText(1).value_or(QString()), c.optText(2).value_or(QString()),
                                                c.optText(3).value_or(QString()), f.uuid()};
                              });
        } catch (const std::exception& e) {
            // An unreadable database is passed over; the others still count.
            debugLog("SR", QStringLiteral("books not read: path=%1 error=%2").arg(f.path, QString::fromUtf8(e.what())));
        }
    }
    for (const SrBook& b : _userBooks)
        if (!seen.contains(b.bookUid)) {
            seen.insert(b.bookUid);
            out << b;
        }
    return out;
}

void ScriptureResearch::clearBookMemo() { _localMemo.clear(); }

// Files a and b at versions 3 and 1 give a:3|b:1, and a:3|b:1! while the hub is not linked. A new
// version, a file switched on or off or a change of link therefore alters the stamp.
QString ScriptureResearch::_currentStamp() const {
    QStringList parts;
    for (const RdbFile& f : files())
        parts << f.uuid() + QLatin1Char(':') + QString::number(f.version());
    QString stamp = parts.join(QLatin1Char('|'));
    if (!ResearchDbHub::instance().linked()) stamp += QLatin1Char('!');
    return stamp;
}

void ScriptureResearch::refreshBookIds() {
    // The memo goes before the early return below, so the next lookup of a book asks the library
    // again even when the stamp has not changed.
    clearBookMemo();
    const QString stamp = _currentStamp();
    const QString workspace = activeWorkspace();
    // The path is compared too because the same research files may be in use in two workspaces
    // whose book ids differ.
    if (stamp == _stamp && workspace == _stampWorkspace) return;
    _stamp = stamp;
    _stampWorkspace = workspace;
    QSet<qint64> found;
    // Without a linked scripture file the set stays empty, even if the user has books of their
    // own.
    if (hasAny())
        for (const SrBook& b : books())
            if (const std::optional<qint64> id = _localBook(b)) found.insert(*id);
    // The new set is stored before changed() goes out, so a slot that reads it sees the new ids. A
    // refresh that ends with the same ids stays silent.
    if (found == _localBookIds) return;
    _localBookIds = found;
    emit changed();
}

std::optional<qint64> ScriptureResearch::_localBook(const SrBook& book) {
    if (const auto it = _localMemo.constFind(book.bookUid); it != _localMemo.cend()) return *it;
    const std::optional<qint64> id = _localBook0(book);
    // Failures are not remembered, so a book that enters the library later is found without
    // clearing the memo. The price is a full search on each call for an unmatched book.
    if (id) _localMemo.insert(book.bookUid, *id);
    return id;
}

QString ScriptureResearch::_normTitle(const QString& title) {
    // Lower case and no noise characters: "Song_of: Songs" and "song of songs" both become
    // songofsongs.
    return title.toLower().remove(titleNoise());
}

QString ScriptureResearch::_baseCode(const QString& code) {
    QString out = code;
    return out.remove(copySuffix());
}

// Goes from the surest sign to the weakest and stops at the first hit: sync id, exact code, code
// with something after an underscore, code without copy marks, title. Within a step the lowest
// book id wins. A database error is logged and gives no match.
std::optional<qint64> ScriptureResearch::_localBook0(const SrBook& book) {
    try {
        AppDatabase& db = database();
        Database& sql = db.sql();
        // A sync id can outlive its book, so the id is checked against the books table before it
        // is trusted; if the book is gone, the code and title steps still follow.
        const auto bookExists = [&](qint64 id) {
            return sql.queryOne(QStringLiteral("SELECT id FROM books WHERE id = ?"), {id}).has_value();
        };
        if (!book.bookUid.isEmpty()) {
            std::optional<QString> local;
            try {
                local = KqzBridge::localOf(db, QStringLiteral("book"), book.bookUid);
            } catch (const std::exception&) {
                // No sync ids in this library yet: the code and the titles still match.
            }
            if (local)
                if (const std::optional<qint64> id = wholeNumber(*local); id && bookExists(*id)) return id;
        }
        if (!book.code.isEmpty()) {
            if (const auto r = sql.queryOne(QStringLiteral("SELECT id FROM books WHERE code = ? ORDER BY id LIMIT 1"),
                                            {book.code}))
                return r->value(QStringLiteral("id")).toLongLong();
            QString pattern = book.code;
            // The backslash has to be doubled first, or the ones added for "%" and "_" would be
            // doubled in turn. The code a_b ends up as a\_b\_%, which finds a_b_dup1 but not
            // axb_1.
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
        // The whole table is read on first use and kept for this call, so books settled by id or
        // code never pay for it and the code and title loops share one read.
        const auto allBooks = [&]() -> const QList<QVariantMap>& {
            if (!allRead) {
                all = sql.query(QStringLiteral("SELECT id, code, title_en, title_ko FROM books ORDER BY id"));
                allRead = true;
            }
            return all;
        };
        // Covers what the LIKE above cannot: a research code that carries a mark itself. gen_dup1
        // is reduced to gen and meets a library book coded gen or gen_imp2. An empty base is
        // skipped, as it would match library books without a code.
        const QString base = _baseCode(book.code);
        if (!base.isEmpty())
            for (const QVariantMap& r : allBooks())
                if (_baseCode(r.value(QStringLiteral("code")).toString()) == base)
                    return r.value(QStringLiteral("id")).toLongLong();
        const QString nEn = _normTitle(book.titleEn), nKo = _normTitle(book.titleKo);
        if (nEn.isEmpty() && nKo.isEmpty()) return std::nullopt;
        for (const QVariantMap& r : allBooks()) {
            const QString rEn = _normTitle(r.value(QStringLiteral("title_en")).toString());
            const QString rKo = _normTitle(r.value(QStringLiteral("title_ko")).toString());
            // Titles are compared across languages too, since a library may hold a title in the
            // other column. The checks for empty text matter: two missing titles are equal as
            // strings and would pair unrelated books.
            if ((!nEn.isEmpty() && (nEn == rEn || nEn == rKo)) || (!nKo.isEmpty() && (nKo == rKo || nKo == rEn)))
                return r.value(QStringLiteral("id")).toLongLong();
        }
    } catch (const std::exception& e) {
        debugLog("SR", QStringLiteral("local book not matched: uid=%1 error=%2").arg(book.bookUid, QString::fromUtf8(e.what())));
    }
    return std::nullopt;
}

// A null, or a value that is not text, gives an empty list without being parsed.
QStringList ScriptureResearch::_strs(const QVariant& value) {
    if (value.isNull() || value.typeId() != QMetaType::QString) return {};
    return srTextsOf(JsonText::parse(value.toString()));
}

QList<nlohmann::ordered_json> ScriptureResearch::_maps(const QVariant& value) {
    if (value.isNull() || value.typeId() != QMetaType::QString) return {};
    return srObjectsOf(JsonText::parse(value.toString()));
}

// The sources cover the usable scripture files, not just the one named by the book's dbUuid. Files
// without an open handle are left out.
QList<SrCell> ScriptureResearch::_researchCells(const SrBook& book) const {
    QList<SrCellSource> sources;
    for (const RdbFile& f : files())
        if (f.handle) sources.push_back({f.handle, QString::number(f.version()), f.path});
    return srResearchCellsFrom(sources, book.bookUid);
}

QList<SrCell> ScriptureResearch::_userCells(const SrBook& book) { return srUserCellsIn(database(), book); }

// Carries paths and versions but no database handles, and includes files whose handle is null.
SrCardReadPlan ScriptureResearch::cardReadPlan() const {
    SrCardReadPlan plan;
    plan.books = books();
    for (const RdbFile& f : files()) plan.files.push_back({f.path, QString::number(f.version())});
    return plan;
}

// The dbUuid "user" is what sends a book to the user's store instead of the research files. The
// overlay comes before the join, so on matched cells the library's texts and term map are the last
// to be written. Without a local book the cells come back unjoined and the second value is empty.
std::pair<QList<SrCell>, std::optional<qint64>> ScriptureResearch::cells(const SrBook& book) {
    QList<SrCell> out = book.dbUuid == QLatin1String("user") ? _userCells(book) : _researchCells(book);
    AppDatabase& db = database();
    applyOverlay(db, out);
    const std::optional<qint64> local = _localBook(book);
    if (!local) return {out, std::nullopt};
    _joinParagraphs(db, out, *local);
    return {out, local};
}

// Changes the cells in place. The paragraph uid, translated through kqz_ids, is tried first and
// the trimmed paragraph number second, so a library without sync ids still gets its texts. A
// failed read is logged and not thrown.
void ScriptureResearch::_joinParagraphs(AppDatabase& db, QList<SrCell>& cells, qint64 bookId) {
    struct Para {
        qint64 id;
        QString en, ko;
    };
    QHash<qint64, Para> byId;
    QHash<QString, qint64> byNum;
    try {
        db.sql().forEach(QStringLiteral("SELECT id, number, body_en, body_ko FROM paragraphs WHERE book_id = ?"), {bookId},
                         [&](const SqlCursor& c) {
                             const qint64 id = c.int64(0);
                             byId.insert(id, Para{id, c.optText(2).value_or(QString()), c.optText(3).value_or(QString())});
                             // If two paragraphs share a number, the one read last takes it.
                             byNum.insert(c.optText(1).value_or(QString()).trimmed(), id);
                         });
    } catch (const std::exception& e) {
        // Rows read before the failure are thrown away, so a book is not joined from half of its
        // paragraphs.
        byId.clear();
        byNum.clear();
        debugLog("SR", QStringLiteral("paragraphs not read: book=%1 error=%2").arg(bookId).arg(QString::fromUtf8(e.what())));
    }
    QHash<QString, qint64> local;
    try {
        QVariantList uids;
        uids.reserve(cells.size());
        for (const SrCell& c : cells) uids << c.paraUid;
        // With 1200 cells this makes three queries, for 500, 500 and 200 uids; with no cells it
        // makes none.
        for (qsizetype at = 0; at < uids.size(); at += kJoinChunk) {
            const QVariantList chunk = uids.mid(at, kJoinChunk);
            const QStringList marks(chunk.size(), QStringLiteral("?"));
            db.sql().forEach(QStringLiteral("SELECT uid, local FROM kqz_ids WHERE kind = 'para' AND uid IN (") +
                                 marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                             chunk, [&](const SqlCursor& c) {
                                 if (const std::optional<qint64> id = wholeNumber(c.text(1))) local.insert(c.text(0), *id);
                             });
        }
    } catch (const std::exception& e) {
        debugLog("SR", QStringLiteral("para ids not read: book=%1 error=%2").arg(bookId).arg(QString::fromUtf8(e.what())));
    }
    const ParagraphExtrasService& extras = ParagraphExtrasService::instance();
    QHash<qint64, QString>& byPid = srParaUidByPid();
    for (SrCell& cell : cells) {
        const Para* p = nullptr;
        if (const auto l = local.constFind(cell.paraUid); l != local.cend())
            if (const auto it = byId.constFind(*l); it != byId.cend()) p = &*it;
        if (!p)
            if (const auto n = byNum.constFind(cell.num.trimmed()); n != byNum.cend()) p = &byId[*n];
        // A cell without a paragraph keeps the values it came with and gets no entry in the pid
        // map.
        if (!p) continue;
        cell.pid = p->id;
        byPid.insert(p->id, cell.paraUid);
        cell.en = p->en;
        const QString note = extras.userNoteOf(p->id).trimmed();
        // The user's note, when it is not blank, takes the place of the library's Korean text.
        cell.ko = note.isEmpty() ? p->ko : note;
        cell.termMap = extras.termMapOf(p->id).trimmed();
    }
}

// Finds the book that holds the cell, then reads that book through cells(), so the result carries
// the overlay and the paragraph texts like a cell from a full read. The cost is that of reading
// the whole book.
std::optional<SrCell> ScriptureResearch::cellByUid(const QString& paraUid) {
    const auto find = [&](const SrBook& book) -> std::optional<SrCell> {
        // The list belongs to this call alone, so the cell can be moved out of it.
        for (SrCell& c : cells(book).first)
            if (c.paraUid == paraUid) return std::move(c);
        return std::nullopt;
    };
    const QList<SrBook> all = books();
    if (const std::optional<QString> userBook = SrUserStore::bookOfCell(database(), paraUid)) {
        const bool fromResearch = std::any_of(all.cbegin(), all.cend(), [&](const SrBook& b) {
            return b.bookUid == *userBook && b.dbUuid != QLatin1String("user");
        });
        // A user cell can sit in a book that a research file also supplies. The user's entry is
        // not chosen then, and the search goes on through the files.
        if (!fromResearch)
            for (const SrBook& b : _userBooks)
                if (b.bookUid == *userBook) return find(b);
    }
    for (const RdbFile& f : files()) {
        if (!f.handle) continue;
        try {
            const std::optional<QVariantMap> r =
                f.handle->queryOne(QStringLiteral("SELECT book_uid FROM sr_cell WHERE para_uid = ? LIMIT 1"), {paraUid});
            if (!r) continue;
            const QString bookUid = cellText(r->value(QStringLiteral("book_uid")));
            for (const SrBook& b : all)
                if (b.bookUid == bookUid) return find(b);
        } catch (const std::exception& e) {
            debugLog("SR", QStringLiteral("card not looked up: path=%1 error=%2").arg(f.path, QString::fromUtf8(e.what())));
        }
    }
    return std::nullopt;
}

// The matched library book's title comes first. The research title is the fallback when there is
// no match, when both library titles are blank or when the read fails.
QString ScriptureResearch::displayTitle(const SrBook& book, bool ko) {
    try {
        if (const std::optional<qint64> id = _localBook(book))
            if (const auto r = database().sql().queryOne(QStringLiteral("SELECT title_en, title_ko FROM books WHERE id = ?"),
                                                         {*id})) {
                const QString t = pickTitle(cellText(r->value(QStringLiteral("title_en"))),
                                            cellText(r->value(QStringLiteral("title_ko"))), ko);
                if (!t.isEmpty()) return t;
            }
    } catch (const std::exception& e) {
        debugLog("SR", QStringLiteral("library title not read: uid=%1 error=%2").arg(book.bookUid, QString::fromUtf8(e.what())));
    }
    return pickTitle(book.titleEn, book.titleKo, ko);
}

void ScriptureResearch::loadUserBooks() {
    try {
        QList<SrBook> out;
        for (const QVariantMap& r : SrUserStore::books(database()))
            out << SrBook{cellText(r.value(QStringLiteral("book_uid"))), cellText(r.value(QStringLiteral("code"))),
                          cellText(r.value(QStringLiteral("title_en"))), cellText(r.value(QStringLiteral("title_ko"))),
                          QStringLiteral("user")};
        // The list is replaced after a complete read, so a failure leaves the earlier books in
        // place.
        _userBooks = std::move(out);
    } catch (const std::exception& e) {
        debugLog("SR", QStringLiteral("user books not read: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

void ScriptureResearch::_workspaceSwitched() {
    srParaUidByPid().clear();
    // Emptied by hand because loadUserBooks keeps the old list when it fails, which would carry
    // one workspace's books into the next. The refresh comes last, since it matches the books just
    // loaded.
    _userBooks.clear();
    loadUserBooks();
    refreshBookIds();
}

} // namespace zelvora
