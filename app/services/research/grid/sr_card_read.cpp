/*
 * Reads research cards from the scripture databases and from the workspace, and gives a worker a
 * way to walk through all of them. srReadCards opens its own connections from the plan, picks the
 * research or the user reader for each book, lays the overlay over the result and hands it to the
 * callback. The research reader finds columns by name, so tables with different columns go through
 * the same code. Connections are closed again whether the walk ends normally or by an exception.
 */
#include "services/research/grid/sr_card_read.h"

#include "db/database.h"
#include "models/app_database.h"
#include "services/research/hub/research_db_file.h"
#include "services/research/grid/sr_overlay.h"
#include "services/research/grid/sr_user_store.h"
#include "util/debug_log.h"
#include "util/json_text.h"

#include <QVariant>
#include <optional>

namespace zelvora {

namespace {

// A key missing from a row map gives an invalid variant, which is null too, so an absent column
// and a NULL both read as empty text.
QString srcText(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// The columns of sr_cell by name; a column the table lacks reads as NULL.
struct CellColumns {
    // The order must match the `names` list in the constructor, since an enumerator is the index
    // into both `names` and `at`. `count` has to stay last, as it sizes the two arrays.
    enum Col { paraUid, bookUid, ch, num, pos, meaningEn, meaningKo, keywordsEn, keywordsKo, themesEn, themesKo,
               people, events, detail, crossrefs, count };
    int at[count];

    explicit CellColumns(const SqlCursor& c) {
        static const char* const names[count] = {"para_uid",    "book_uid",    "ch",        "num",
                                                 "pos",         "meaning_en",  "meaning_ko", "keywords_en",
                                                 "keywords_ko", "themes_en",   "themes_ko", "people_json",
                                                 "events_json", "keywords_detail_json",     "crossrefs_json"};
        // -1 marks a column the table lacks; the readers below test for it before they touch the
        // cursor.
        for (int& i : at) i = -1;
        for (int i = 0; i < c.columnCount(); ++i) {
            // Names are compared with case, and the first of two equally named columns wins
            // because a filled slot is not written again.
            const QString name = c.columnName(i);
            for (int k = 0; k < count; ++k)
                if (at[k] < 0 && name == QLatin1String(names[k])) at[k] = i;
        }
    }
    QString text(const SqlCursor& c, Col k) const {
        return at[k] < 0 ? QString() : c.optText(at[k]).value_or(QString());
    }
    // A JSON column: only a text value is decoded.
    nlohmann::ordered_json json(const SqlCursor& c, Col k) const {
        // A null JSON value is no array, so srTextsOf and srObjectsOf turn it into an empty list
        // and the card simply lacks that part.
        if (at[k] < 0) return nullptr;
        const QVariant v = c.value(at[k]);
        if (v.typeId() != QMetaType::QString) return nullptr;
        return JsonText::parse(v.toString());
    }
};

} // namespace

QList<SrCell> srResearchCellsFrom(const QList<SrCellSource>& sources, const QString& bookUid) {
    QList<SrCell> out;
    for (const SrCellSource& f : sources) {
        if (!f.handle) continue;
        const QString& version = f.version;
        try {
            // Made anew for each source, because the next database may hold its columns in another
            // order or lack some.
            std::optional<CellColumns> cols;
            // Selecting every column, and not a list of names, keeps the query valid on a table
            // that lacks one of the optional columns.
            f.handle->forEach(QStringLiteral("SELECT * FROM sr_cell WHERE book_uid = ? ORDER BY ch, pos"), {bookUid},
                              [&](const SqlCursor& c) {
                                  // The column positions are the same for all rows of one
                                  // statement, so they are looked up at the first row and reused.
                                  if (!cols) cols.emplace(c);
                                  using K = CellColumns;
                                  SrCell cell;
                                  cell.paraUid = cols->text(c, K::paraUid);
                                  cell.bookUid = cols->text(c, K::bookUid);
                                  cell.ch = cols->text(c, K::ch);
                                  cell.num = cols->text(c, K::num);
                                  cell.pos = cols->at[K::pos] < 0 ? 0 : c.optInt64(cols->at[K::pos]).value_or(0);
                                  cell.keywordsEn = srTextsOf(cols->json(c, K::keywordsEn));
                                  cell.keywordsKo = srTextsOf(cols->json(c, K::keywordsKo));
                                  cell.meaningEn = cols->text(c, K::meaningEn);
                                  cell.meaningKo = cols->text(c, K::meaningKo);
                                  for (const auto& o : srObjectsOf(cols->json(c, K::people))) cell.people << srPersonOf(o);
                                  for (const auto& o : srObjectsOf(cols->json(c, K::events))) cell.events << srEventOf(o);
                                  for (const auto& o : srObjectsOf(cols->json(c, K::detail))) cell.terms << srTermOf(o);
                                  cell.themesEn = srTextsOf(cols->json(c, K::themesEn));
                                  cell.themesKo = srTextsOf(cols->json(c, K::themesKo));
                                  for (const auto& o : srObjectsOf(cols->json(c, K::crossrefs))) cell.crossrefs << srRefOf(o);
                                  // applyOverlay compares this version with the one an overlay row
                                  // was made for.
                                  cell.version = version;
                                  out << std::move(cell);
                              });
        } catch (const std::exception& e) {
            // The cards read before the fault stay.
            debugLog("SR", QStringLiteral("cards not read: path=%1 error=%2").arg(f.path, QString::fromUtf8(e.what())));
        }
        // The first source with cards supplies the whole book; sources are never mixed. If it
        // fails after 3 cards, those 3 are the result and the next source is not asked.
        if (!out.isEmpty()) break;
    }
    return out;
}

QList<SrCell> srUserCellsIn(AppDatabase& db, const SrBook& book) {
    QList<SrCell> out;
    // The version stays empty on these cards, so applyOverlay never discards their overlay rows as
    // made for another version.
    for (const QVariantMap& r : SrUserStore::cells(db, book.bookUid)) {
        SrCell cell;
        cell.paraUid = srcText(r.value(QStringLiteral("para_uid")));
        cell.bookUid = book.bookUid;
        cell.ch = srcText(r.value(QStringLiteral("ch")));
        const QVariant pos = r.value(QStringLiteral("pos"));
        cell.pos = pos.isNull() ? 0 : pos.toLongLong();
        cell.num = srcText(r.value(QStringLiteral("num")));
        out << std::move(cell);
    }
    return out;
}

void srReadCards(const SrCardReadPlan& plan, AppDatabase& db,
                 const std::function<void(const SrBook&, QList<SrCell>&)>& each) {
    // Filled in the order of the plan, because the first source that has cards for a book wins. A
    // file that fails to open leaves no gap, and the order of the rest stays.
    QList<SrCellSource> sources;
    for (const auto& [path, version] : plan.files) {
        QString why;
        // The hub checked the file when it opened it.
        if (const std::optional<RdbFile> f = openRdbFile(path, false, &why, false))
            sources.push_back({f->handle, version, path});
        else
            debugLog("SR", QStringLiteral("cards not opened: path=%1 error=%2").arg(path, why));
    }
    // Called on both ways out of the walk. It needs `sources` by reference so that clearing the
    // list also lets go of the shared handles held here.
    const auto closeAll = [&sources] {
        for (const SrCellSource& s : sources) closeRdbFile(RdbFile{s.path, s.handle, {}});
        sources.clear();
    };
    try {
        for (const SrBook& book : plan.books) {
            QList<SrCell> cells =
                book.dbUuid == QLatin1String("user") ? srUserCellsIn(db, book) : srResearchCellsFrom(sources, book.bookUid);
            // The overlay is matched by paragraph uid and version, so the cards must be read
            // first; it is laid before the callback, which therefore sees the finished cards.
            applyOverlay(db, cells);
            // A book without cards is skipped, so the callback can count on a list that is not
            // empty.
            if (!cells.isEmpty()) each(book, cells);
        }
    } catch (...) {
        // Also reached when the callback throws; the files are closed before the exception goes on
        // to the caller.
        closeAll();
        throw;
    }
    closeAll();
}

} // namespace zelvora
