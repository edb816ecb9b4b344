/*
 * Writes a card to its row in rs_event or rs_story, first copying a received, unedited row to
 * rs_orig. write() is told by its caller whether the row exists and is shipped, while save() lets
 * the SQL find out. Both hold the database lock for the whole call and end in _updateRow or
 * _insertRow, which take no lock themselves and count on the one held.
 */
#include "services/research/hub/card_writer.h"

#include "db/database.h"
#include "services/research/hub/raw_statement.h"
#include "util/json_text.h"
#include "util/json_writer.h"

#include <mutex>

namespace zelvora {

CardWriter::CardWriter(Database& db) : _db(db) {}

CardWriter::~CardWriter() {
    // The statements are finalized under the lock that guards their connection.
    const std::lock_guard lock(_db.mutex());
    for (auto* kinds : {&_orig, &_origIfShipped, &_update, &_insert})
        for (std::unique_ptr<RawStatement>& s : *kinds)
            s.reset();
}

// The SQL counts only while the slot is empty, so a slot must be given the same SQL each time. If
// preparing throws, the slot stays empty and the next call tries again.
RawStatement& CardWriter::_statement(std::unique_ptr<RawStatement>& slot, const QString& sql) {
    if (!slot) slot = std::make_unique<RawStatement>(_db, sql);
    return *slot;
}

CardWriter::Columns CardWriter::_columns(const nlohmann::ordered_json& card, std::string text) {
    // Kilobytes of JSON go to SQLite as the writer made them, not through UTF-16 and back.
    return {std::move(text), JsonText::field(card, "track"), JsonText::field(card, "year"), JsonText::field(card, "title")};
}

void CardWriter::write(bool event, const QString& id, const nlohmann::ordered_json& card, const std::optional<CardRow>& row,
                       const QString& now, const QString& author) {
    const std::lock_guard lock(_db.mutex());
    const int kind = event ? 0 : 1;
    const QString table = event ? QStringLiteral("rs_event") : QStringLiteral("rs_story");
    const Columns c = _columns(card, JsonWriter::compact(card));
    if (!row) {
        _insertRow(event, id, c, now, author);
        return;
    }
    // The shipped text goes over as it is stored, without a trip through this program.
    if (row->shipped) {
        // Has to run before _updateRow, which overwrites the json copied here.
        RawStatement& orig = _statement(
            _orig[kind], QStringLiteral("INSERT OR IGNORE INTO rs_orig (id, kind, json, saved_at) SELECT id, ?, json, ? FROM ") +
                             table + QStringLiteral(" WHERE id = ?"));
        orig.bindText(1, table);
        orig.bindText(2, now);
        orig.bindText(3, id);
        orig.run();
    }
    _updateRow(event, id, c, now, author);
}

// The text is stored as given while track, year and title are read from the card, so the two must
// describe the same card.
void CardWriter::save(bool event, const QString& id, const nlohmann::ordered_json& card, std::string text,
                      const QString& now, const QString& author) {
    const std::lock_guard lock(_db.mutex());
    const int kind = event ? 0 : 1;
    const QString table = event ? QStringLiteral("rs_event") : QStringLiteral("rs_story");
    const Columns c = _columns(card, std::move(text));
    // An untouched shipped row is one the file brought ("received") and nobody edited (0 or none),
    // its columns read as a look at the row would read them.
    RawStatement& orig = _statement(
        _origIfShipped[kind],
        QStringLiteral("INSERT OR IGNORE INTO rs_orig (id, kind, json, saved_at) SELECT id, ?, json, ? FROM ") + table +
            QStringLiteral(" WHERE id = ? AND CAST(origin AS TEXT) = 'received' AND coalesce(CAST(edited AS INTEGER), 0) = 0"));
    // This copy has to run before the update, which replaces json and sets edited to 1. A row
    // whose edited is NULL counts as 0 and is copied; after one save the WHERE no longer matches
    // it.
    orig.bindText(1, table);
    orig.bindText(2, now);
    orig.bindText(3, id);
    orig.run();
    // SQLite counts a matched row as changed even when the new values equal the old, so 0 means
    // that no row has this id.
    if (_updateRow(event, id, c, now, author) == 0) _insertRow(event, id, c, now, author);
}

// Also clears deleted, so writing to a removed row brings it back; origin is left as it was.
int CardWriter::_updateRow(bool event, const QString& id, const Columns& c, const QString& now, const QString& author) {
    const int kind = event ? 0 : 1;
    RawStatement& update = _statement(
        _update[kind], event ? QStringLiteral("UPDATE rs_event SET json = ?, track = ?, year = ?, title = ?, edited = 1,"
                                              " updated_at = ?, author = ?, deleted = 0 WHERE id = ?")
                             : QStringLiteral("UPDATE rs_story SET json = ?, title = ?, year = ?, edited = 1,"
                                              " updated_at = ?, author = ?, deleted = 0 WHERE id = ?"));
    // The places follow the question marks: an event has json at 1, track 2, year 3, title 4 and
    // id 7; a story has no track and puts title before year, so its id is 6.
    int at = 1;
    update.bindUtf8(at++, c.text);
    if (event) {
        update.bindText(at++, c.track);
        update.bindText(at++, c.year);
        update.bindText(at++, c.title);
    } else {
        update.bindText(at++, c.title);
        update.bindText(at++, c.year);
    }
    update.bindText(at++, now);
    update.bindText(at++, author);
    update.bindText(at++, id);
    // c.text is bound without a copy; run() unbinds it, so the kept statement holds no pointer to
    // it afterwards.
    update.run();
    return update.changes();
}

// The origin 'mine' keeps the new row out of save()'s copy to rs_orig, which takes only 'received'
// rows.
void CardWriter::_insertRow(bool event, const QString& id, const Columns& c, const QString& now, const QString& author) {
    const int kind = event ? 0 : 1;
    RawStatement& insert = _statement(
        _insert[kind], event ? QStringLiteral("INSERT INTO rs_event (id, track, year, title, json, origin, edited, updated_at,"
                                              " author, deleted) VALUES (?,?,?,?,?,'mine',0,?,?,0)")
                             : QStringLiteral("INSERT INTO rs_story (id, title, year, json, origin, edited, updated_at, author,"
                                              " deleted) VALUES (?,?,?,?,'mine',0,?,?,0)"));
    int at = 1;
    insert.bindText(at++, id);
    if (event) {
        insert.bindText(at++, c.track);
        insert.bindText(at++, c.year);
        insert.bindText(at++, c.title);
    } else {
        insert.bindText(at++, c.title);
        insert.bindText(at++, c.year);
    }
    insert.bindUtf8(at++, c.text);
    insert.bindText(at++, now);
    insert.bindText(at++, author);
    insert.run();
}

} // namespace zelvora
