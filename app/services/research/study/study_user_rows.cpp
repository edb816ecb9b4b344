/*
 * Keeps each dataset's hand-added rows in memory and writes the whole list to two stores as one
 * text after each change. Loading reads the preference copy first and then appends the rows found
 * only in the synced copy. The codec keeps the separators out of cell text, so splitting on them
 * while reading gives back the cells that were joined. A dataset has to be loaded before its rows
 * can be listed or removed; adding loads it first.
 */
#include "services/research/study/study_user_rows.h"

#include "platform/preferences.h"
#include "services/sync/adapters/list_db_sync_service.h"

namespace zelvora {

namespace {
constexpr QChar kRowSep(0x0001);
constexpr QChar kCellSep(0x0002);
constexpr QChar kEscape(0x0003);

// Also true for an empty string. The separators are not spaces, so a row of several empty cells is
// not blank, while a row of one empty cell is.
bool isBlank(const QString& s) {
    for (const QChar c : s)
        if (!c.isSpace()) return false;
    return true;
}
} // namespace

QString StudyCellCodec::encode(const QString& cell) {
    if (!cell.contains(kRowSep) && !cell.contains(kCellSep) && !cell.contains(kEscape)) return cell;
    QString out;
    out.reserve(cell.size() + 4);
    for (const QChar c : cell) {
        if (c == kRowSep || c == kCellSep || c == kEscape) {
            out += kEscape;
            // The digit is the character's own code: U+0002 is written as U+0003 followed by "2",
            // and decode subtracts u'0' again.
            out += QChar(u'0' + c.unicode());
        } else {
            out += c;
        }
    }
    return out;
}

QString StudyCellCodec::decode(const QString& stored) {
    if (!stored.contains(kEscape)) return stored;
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored[i];
        if (c == kEscape && i + 1 < stored.size()) {
            const char16_t d = stored[i + 1].unicode();
            if (d >= u'1' && d <= u'3') {
                out += QChar(char16_t(d - u'0'));
                // Steps over the digit, which would otherwise be read as cell text.
                ++i;
                continue;
            }
        }
        // A lone U+0003 from an older value stays as it was.
        out += c;
    }
    return out;
}

StudyUserRows& StudyUserRows::instance() {
    static StudyUserRows s;
    return s;
}

StudyUserRows& studyUserRows() {
    return StudyUserRows::instance();
}

QString StudyUserRows::_key(const QString& datasetId) {
    return QStringLiteral("sv949_study_user_rows_") + datasetId;
}

QString StudyUserRows::encodeRows(const QList<Row>& rows) {
    QStringList parts;
    parts.reserve(rows.size());
    for (const Row& row : rows) {
        QStringList cells;
        cells.reserve(row.size());
        for (const QString& cell : row)
            cells << StudyCellCodec::encode(cell);
        parts << cells.join(kCellSep);
    }
    return parts.join(kRowSep);
}

void StudyUserRows::readRows(const QString& text, QList<Row>& into, QSet<QString>& seen) {
    if (text.isEmpty()) return;
    for (const QString& part : text.split(kRowSep)) {
        // Rows are compared in their encoded form, before the cells are split.
        if (isBlank(part) || seen.contains(part)) continue;
        seen.insert(part);
        Row row;
        for (const QString& cell : part.split(kCellSep))
            row << StudyCellCodec::decode(cell);
        into << row;
    }
}

QCoro::Task<> StudyUserRows::ensureLoaded(const QString& datasetId) {
    if (_loaded.contains(datasetId)) co_return;
    _loaded.insert(datasetId);
    // Both copies are read synchronously, so no change can slip in between the reads and the
    // moment the merged list replaces the map's entry.
    _load(datasetId);
    co_return;
}

void StudyUserRows::_load(const QString& datasetId) {
    const QString key = _key(datasetId);
    QList<Row> rows;
    QSet<QString> seen;
    readRows(Preferences::instance().getString(key).value_or(QString()), rows, seen);
    const qsizetype fromPrefs = rows.size();
    // Sharing `seen` with the first read means that a row present in both copies is taken once, at
    // its preference position.
    if (const auto synced = listDbSyncService().get(key)) readRows(*synced, rows, seen);
    _rows.insert(datasetId, rows);
    // The count grows only if the synced copy brought new rows, and then both stores get the
    // merged list.
    if (rows.size() != fromPrefs) _save(datasetId);
}

QList<StudyUserRows::Row> StudyUserRows::of(const QString& datasetId) const {
    return _rows.value(datasetId);
}

QCoro::Task<> StudyUserRows::add(const QString& datasetId, const Row& row) {
    // Loading must come first: saving writes the whole list, so without it the stored rows would
    // be replaced by this one alone.
    co_await ensureLoaded(datasetId);
    _rows[datasetId].append(row);
    _save(datasetId);
}

void StudyUserRows::removeAt(const QString& datasetId, qsizetype index) {
    const auto found = _rows.find(datasetId);
    // A dataset that is not loaded, or an index outside its list, changes nothing and writes
    // nothing.
    if (found == _rows.end() || index < 0 || index >= found->size()) return;
    found->removeAt(index);
    _save(datasetId);
}

void StudyUserRows::_save(const QString& datasetId) {
    const QString key = _key(datasetId);
    const QString text = encodeRows(_rows.value(datasetId));
    Preferences::instance().setString(key, text);
    // The list store never raises; unbound, it skips the write and the preference copy stands.
    listDbSyncService().put(key, text);
}

} // namespace zelvora
