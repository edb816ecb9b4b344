/*
 * Filters the cards of one list, searches the cards of all research databases with SQL, and traces
 * a target back to a library paragraph. The in-list filter looks for the whole query as one piece
 * in a text built per card, while the all-books search splits it into words that must each match
 * some column. The memo keeps the results of the all-books search and the cards behind them, and
 * compares the session database's path at each read. Errors while searching a file, resolving a
 * target or reading a hit's card are logged and leave fewer hits or no result.
 */
#include "services/research/grid/sr_search.h"

#include "db/database.h"
#include "models/app_database.h"
#include "services/glossary/glossary_sweep.h"
#include "services/research/cards/sr_card_refresh.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "util/debug_log.h"

#include <QRegularExpression>

namespace zelvora {

namespace {

// The candidate columns in the order the condition names them.
constexpr const char* kSearchCols[] = {"keywords_en", "keywords_ko", "meaning_en",           "meaning_ko",     "people_json",
                                       "themes_en",   "themes_ko",   "keywords_detail_json", "crossrefs_json", "num"};

QString kwJoined(const QVariant& v) { return ScriptureResearch::_strs(v).mid(0, 6).join(QStringLiteral(", ")); }

// A member of a target map in its text form; missing or null is "".
QString targetText(const nlohmann::ordered_json& target, const char* key) {
    if (!target.is_object()) return {};
    const auto it = target.find(key);
    if (it == target.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    // A member that is no string comes back as its JSON text, so the number 12 gives "12".
    return QString::fromStdString(it->dump());
}

} // namespace

QStringList srSearchTerms(const QString& query) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return query.trimmed().split(space, Qt::SkipEmptyParts);
}

SrUserTexts& srUserTexts() {
    static SrUserTexts texts;
    return texts;
}

QString srHaystack(const SrCell& c) {
    const SrUserTexts& user = srUserTexts();
    QString h;
    // Only an estimate that spares reallocations; lists, people and the user's texts may grow the
    // string past it.
    h.reserve(c.num.size() + c.en.size() + c.ko.size() + c.meaningEn.size() + c.meaningKo.size() + c.termMap.size() + 64);
    // The leading space keeps the last word of one field from running into the first of the next.
    // An empty part still adds its space.
    const auto add = [&h](const QString& part) {
        h += QLatin1Char(' ');
        h += part;
    };
    h += c.num;
    for (const QString* part : {&c.en, &c.ko, &c.meaningEn, &c.meaningKo, &c.termMap}) add(*part);
    add(user.researchOf ? user.researchOf(c.paraUid) : QString());
    if (user.linksOf)
        for (const auto& [label, value] : user.linksOf(c.paraUid)) {
            add(label);
            add(value);
        }
    for (const QStringList* list : {&c.keywordsEn, &c.keywordsKo, &c.themesEn, &c.themesKo})
        for (const QString& s : *list) add(s);
    for (const SrRef& r : c.crossrefs) {
        add(r.workEn);
        add(r.workKo);
    }
    for (const SrPerson& p : c.people) {
        add(p.en);
        add(p.ko);
    }
    return h.toLower();
}

QList<int> srShownIndexes(const QList<SrCell>& cells, const std::optional<QString>& chapter, const QString& query) {
    // Lower-cased to match the haystack; a query of blanks alone filters nothing.
    const QString q = query.trimmed().toLower();
    QList<int> out;
    for (int i = 0; i < cells.size(); ++i) {
        const SrCell& c = cells[i];
        // Tested first, so no haystack is built for a card of another chapter.
        if (chapter && c.ch != *chapter) continue;
        if (!q.isEmpty() && !srHaystack(c).contains(q)) continue;
        out << i;
    }
    return out;
}

QList<SrHit> ScriptureResearch::searchAll(const QString& query) {
    const QStringList terms = srSearchTerms(query);
    QList<SrHit> out;
    // Past this point there is at least one term, so the WHERE clause built below is never empty.
    if (terms.isEmpty()) return out;
    QVariantList patterns;
    for (const QString& t : terms) patterns << _lk(t);
    for (const RdbFile& f : files()) {
        if (out.size() >= kSrHitLimit) break;
        if (!f.handle) continue;
        try {
            QSet<QString> have;
            // Column 1 of table_info is the column's name. The condition uses only columns this
            // file's table has, since naming an absent one would fail the statement.
            f.handle->forEach(QStringLiteral("PRAGMA table_info(sr_cell)"), {},
                              [&](const SqlCursor& r) { have.insert(r.text(1)); });
            QStringList kept;
            for (const char* col : kSearchCols)
                if (have.contains(QLatin1String(col))) kept << QStringLiteral("c.") + QLatin1String(col);
            // No searchable column: the statement below fails, as for a missing table.
            QStringList groups;
            QVariantList args;
            // Each term makes one group of ORs over the columns, and the groups are joined by AND:
            // both words of "grace law" must occur, but may sit in different columns. Arguments
            // are added in the order of their placeholders, so two terms over ten columns bind 20
            // values.
            for (const QVariant& pattern : patterns) {
                QStringList ors;
                for (const QString& col : kept) {
                    ors << col + QStringLiteral(" LIKE ? ESCAPE '\\'");
                    args << pattern;
                }
                groups << QLatin1Char('(') + ors.join(QStringLiteral(" OR ")) + QLatin1Char(')');
            }
            // The LEFT JOIN keeps cards whose book has no row in sr_book. The selected columns are
            // fixed, unlike those of the condition, so a file that lacks one ends in the catch
            // below.
            const QString sql =
                QStringLiteral("SELECT c.para_uid, c.book_uid, c.ch, c.num, c.meaning_en, c.meaning_ko, c.keywords_en, "
                               "c.keywords_ko, b.title_en, b.title_ko FROM sr_cell c LEFT JOIN sr_book b ON b.book_uid = "
                               "c.book_uid WHERE ") +
                groups.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY b.title_en, c.ch, c.pos LIMIT ") +
                QString::number(kSrHitLimit);
            f.handle->forEach(sql, args, [&](const SqlCursor& r) {
                // The SQL limit holds per file, the list spans all files: with 390 hits already
                // held, ten more get in and the rest are passed over.
                if (out.size() >= kSrHitLimit) return;
                // The numbers are positions in the SELECT list above and must change with it; 2,
                // the chapter, is not read.
                out << SrHit{r.text(1), r.text(8), r.text(9), r.text(0), r.text(3),
                             r.text(4), r.text(5), kwJoined(r.value(6)), kwJoined(r.value(7))};
            });
        } catch (const std::exception& e) {
            // Hits already taken from this file stay, and the loop goes on with the next file.
            debugLog("SR", QStringLiteral("search ended early: path=%1 error=%2").arg(f.path, QString::fromUtf8(e.what())));
        }
    }
    return out;
}

// Tries the paragraph's uid first, then the book together with the paragraph number. The target is
// taken by value, so it lives in the coroutine's own frame.
QCoro::Task<std::optional<std::pair<qint64, QString>>> ScriptureResearch::resolveTarget(nlohmann::ordered_json target) {
    using Found = std::optional<std::pair<qint64, QString>>;
    // The condition goes into the statement as it stands, so callers pass fixed text and give
    // values as arguments.
    const auto row = [](const QString& where, const QVariantList& args) -> Found {
        const auto r = database().sql().queryOne(
            QStringLiteral("SELECT p.id AS id, b.code AS code FROM paragraphs p JOIN books b ON b.id = p.book_id WHERE ") +
                where,
            args);
        if (!r) return std::nullopt;
        return std::pair{r->value(QStringLiteral("id")).toLongLong(), r->value(QStringLiteral("code")).toString()};
    };
    try {
        if (!hasSessionDatabase()) co_return std::nullopt;
        const QString paraUid = targetText(target, "paraUid");
        if (!paraUid.isEmpty()) {
            const std::optional<QString> local = KqzBridge::localOf(database(), QStringLiteral("para"), paraUid);
            bool ok = false;
            // ok stays false when the uid has no local id or the id is no number. Both cases, like
            // an id without a paragraph row, go on to the search by book and number.
            const qint64 id = local ? local->toLongLong(&ok) : 0;
            if (ok)
                if (Found f = row(QStringLiteral("p.id = ?"), {id})) co_return f;
        }
        const SrBook book{targetText(target, "bookUid"), targetText(target, "code"), targetText(target, "title"), {}, {}};
        // Without a book uid the memo's one empty key would hand every such target the first one's book.
        const std::optional<qint64> bookId = book.bookUid.isEmpty() ? _localBook0(book) : _localBook(book);
        const QString num = targetText(target, "num").trimmed();
        if (!bookId || num.isEmpty()) co_return std::nullopt;
        // The stored number is trimmed like the target's, so " 12" in the table meets "12".
        co_return row(QStringLiteral("p.book_id = ? AND TRIM(p.number) = ? LIMIT 1"), {*bookId, num});
    } catch (const std::exception& e) {
        debugLog("SR", QStringLiteral("target not resolved: error=%1").arg(QString::fromUtf8(e.what())));
    }
    co_return std::nullopt;
}

qint64 srParaBookId(qint64 paraId) {
    // No session, no such paragraph and an error all give 0; only the error is logged.
    try {
        if (!hasSessionDatabase()) return 0;
        if (const auto r = database().sql().queryOne(QStringLiteral("SELECT book_id FROM paragraphs WHERE id = ?"), {paraId}))
            return r->value(QStringLiteral("book_id")).toLongLong();
    } catch (const std::exception& e) {
        debugLog("SR", QStringLiteral("paragraph's book not read: id=%1 error=%2").arg(paraId).arg(QString::fromUtf8(e.what())));
    }
    return 0;
}

SrSearchMemo::SrSearchMemo(QObject* parent) : QObject(parent) {
    connect(&ResearchDbHub::instance(), &ResearchDbHub::changed, this, &SrSearchMemo::clear);
    // A card refresh writes the overlay that cards are read through.
    connect(&srCardState(), &ChangeNotifier::changed, this, &SrSearchMemo::clear);
}

// Ends the references that hits() and cell() gave out, so none may be held across a change signal.
void SrSearchMemo::clear() {
    _hits.clear();
    _cells.clear();
}

void SrSearchMemo::_checkWorkspace() {
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    // Without a session the path is empty, so closing the workspace also empties the memo at the
    // next read.
    const QString now = db ? db->path() : QString();
    if (now != _workspace) clear();
    _workspace = now;
}

// The reference points into the hash, where a later insert or clear can invalidate it; copy what
// must last longer.
const QList<SrHit>& SrSearchMemo::hits(const QString& query) {
    _checkWorkspace();
    // " grace" and "grace" share one entry, while "Grace" gets its own because case is kept.
    const QString key = query.trimmed();
    auto it = _hits.find(key);
    // An empty result is stored too, so a query without hits is not run again.
    if (it == _hits.end()) it = _hits.insert(key, ScriptureResearch::instance().searchAll(key));
    return *it;
}

const std::optional<SrCell>& SrSearchMemo::cell(const QString& paraUid) {
    _checkWorkspace();
    auto it = _cells.find(paraUid);
    if (it == _cells.end()) {
        std::optional<SrCell> c;
        try {
            c = ScriptureResearch::instance().cellByUid(paraUid);
        } catch (const std::exception& e) {
            debugLog("SR", QStringLiteral("hit card not read: uid=%1 error=%2").arg(paraUid, QString::fromUtf8(e.what())));
        }
        // A failed read is stored as none, so the card is not tried again until the memo is
        // cleared.
        it = _cells.insert(paraUid, std::move(c));
    }
    return *it;
}

} // namespace zelvora
