/*
 * Reads and writes the community_events rows of the session database, and creates that table and
 * holy_day_notes. A list read copies the rows out in table order, then sorts small keys over their
 * date texts and parses each distinct text once before handing the events on. Parsed times, row
 * counts and the ids already logged outlive a read; the public readers lock _mutex before they
 * reach this shared state, and the private helpers rely on that lock. Writes go straight to the
 * database and touch none of it.
 */
#include "repositories/tavir_calendar_repository.h"

#include "db/sql_rows.h"
#include "models/app_database.h"
#include "util/debug_log.h"
#include "util/iso_local_stamp.h"
#include "util/iso_time.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace zelvora {

namespace {

// Holds for each of the two memos separately. A memo that has reached it is emptied whole before
// the next insert.
constexpr qsizetype kParsedLimit = 100000;

// An absent value becomes an invalid QVariant instead of an empty text, so upsertEvent passes on
// the difference between no note and an empty one.
QVariant nullWhenNone(const std::optional<QString>& v) {
    return v ? QVariant(*v) : QVariant();
}

// Whole text as a decimal integer, sign allowed.
std::optional<qint64> wholeInteger(const QString& text) {
    // ok is false for an empty text and for a number beyond 64 bits, so neither is taken for 0.
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

// Division rounded down, where C++ rounds toward zero. For -30 / 1440 the quotient is 0 with
// remainder -30; the signs differ, so the result is -1, which startAt reads as the day before.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Where a row's date text stands in the read's one buffer of them, and its first 16 bytes as two
// big-endian numbers (zeros past its end): day, hour and minute tell most texts apart at once.
struct DateKey {
    quint64 head[2];
    // An offset, not a pointer: the buffer may move while later rows are still being appended.
    qsizetype at;
    int size;
    int row;
};

// The first byte ends up in the highest bits, so comparing the heads as unsigned numbers compares
// the bytes in order. "2024-05-01T09:30" fills both exactly: "2024-05-" and "01T09:30".
DateKey dateKey(QByteArrayView text, qsizetype at, int row) {
    DateKey k{{0, 0}, at, int(text.size()), row};
    unsigned char bytes[16] = {};
    std::memcpy(bytes, text.data(), size_t(std::min<qsizetype>(text.size(), 16)));
    for (int i = 0; i < 16; ++i) k.head[i / 8] = (k.head[i / 8] << 8) | bytes[i];
    return k;
}

// Hands each row its parsed date, `visit(row, date)`, in the order of the date texts' bytes, as
// SQLite's binary collation orders texts; stable, so rows of one date keep the table's order. Rows
// of one date then follow each other, so each date text is parsed once.
template <typename Parse, typename Visit>
void visitByDate(std::vector<DateKey>& keys, const QByteArray& dateTexts, Parse parse, Visit visit) {
    const char* texts = dateTexts.constData();
    const auto text = [texts](const DateKey& k) { return QByteArrayView(texts + k.at, k.size); };
    // Equal heads leave the decision to the full bytes, and a text that is the beginning of
    // another comes first. The zero padding agrees with that: "2024-05-01" sorts before
    // "2024-05-01T09:30".
    std::stable_sort(keys.begin(), keys.end(), [&](const DateKey& a, const DateKey& b) {
        if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
        const int c = std::memcmp(texts + a.at, texts + b.at, size_t(std::min(a.size, b.size)));
        return c < 0 || (c == 0 && a.size < b.size);
    });
    const DateKey* last = nullptr;
    QDateTime lastDate;
    for (const DateKey& k : keys) {
        // Compared by bytes, so one moment written in two ways is parsed twice. An invalid result
        // is handed on to the rows of the same text like any other.
        if (!last || text(*last) != text(k)) lastDate = parse(text(k));
        last = &k;
        visit(k.row, lastDate);
    }
}

} // namespace

// ---------------------------------------------------------------- the record

CommunityEvent CommunityEvent::make(const QDateTime& date, const QString& title, std::optional<QString> note) {
    // Location, time and remind stay without a value, so a new event lasts all day and has no
    // reminders until the caller sets them.
    CommunityEvent e;
    e.id = QStringLiteral("ev-") + QString::number(nowMicros());
    e.date = date;
    e.title = title;
    e.note = std::move(note);
    e.createdAt = QDateTime::currentDateTime();
    return e;
}

// "10, x,,60" gives 10 and 60: blanks around a piece are trimmed, while "x" and the empty piece
// fail in wholeInteger. Negative and repeated numbers are kept.
QList<qint64> CommunityEvent::remindMinutes() const {
    QList<qint64> out;
    if (!remind) return out;
    for (const QString& piece : remind->split(QLatin1Char(',')))
        if (const auto v = wholeInteger(piece.trimmed())) out << *v;
    return out;
}

// Hour and minute are joined into one count of minutes and split again into days and a time of
// day. "25:30" is 1530 minutes, so one day on at 01:30; "0:-30" is -30 minutes, so 23:30 of the
// day before.
std::optional<QDateTime> CommunityEvent::startAt() const {
    if (!time) return std::nullopt;
    const QStringList pieces = time->split(QLatin1Char(':'));
    if (pieces.size() != 2) return std::nullopt;
    const auto h = wholeInteger(pieces[0]);
    const auto m = wholeInteger(pieces[1]);
    if (!h || !m) return std::nullopt;
    qint64 minutes = 0;
    // Both pieces may be any 64-bit number, so the checked arithmetic turns an overflow into no
    // start time instead of undefined behaviour.
    if (__builtin_mul_overflow(*h, qint64(60), &minutes) || __builtin_add_overflow(minutes, *m, &minutes))
        return std::nullopt;
    // Rounding down keeps `within` between 0 and 1439 for negative minutes too, as QTime needs.
    const qint64 days = floorDiv(minutes, 24 * 60);
    const qint64 within = minutes - days * 24 * 60;
    const QDate day = date.date().addDays(days);
    if (!day.isValid()) return std::nullopt;
    const QDateTime at(day, QTime(int(within / 60), int(within % 60)));
    if (!at.isValid()) return std::nullopt;
    return at;
}

CommunityEvent CommunityEvent::copyWith(const QDateTime& newDate) const {
    CommunityEvent e = *this;
    e.date = newDate;
    return e;
}

// ---------------------------------------------------------------- the table

TavirCalendarRepository& TavirCalendarRepository::instance() {
    static TavirCalendarRepository repository;
    return repository;
}

TavirCalendarRepository& tavirCalendarRepository() {
    return TavirCalendarRepository::instance();
}

void TavirCalendarRepository::ensureTables() {
    // The table is created with its first columns and widened afterwards, so new and existing
    // databases get the same columns. Each statement has its own try: a column that is already
    // there must not keep the following statements from running.
    const std::array<QString, 4> statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS community_events (id TEXT PRIMARY KEY, date TEXT NOT NULL, "
                       "title TEXT NOT NULL, location TEXT, note TEXT, created_at TEXT NOT NULL)"),
        QStringLiteral("ALTER TABLE community_events ADD COLUMN time TEXT"),
        QStringLiteral("ALTER TABLE community_events ADD COLUMN remind TEXT"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS holy_day_notes (storage_key TEXT PRIMARY KEY, "
                       "base_event_id TEXT NOT NULL, year INTEGER NOT NULL, note TEXT, location TEXT, time TEXT, "
                       "updated_at TEXT NOT NULL)"),
    };
    for (const QString& sql : statements) {
        try {
            // An existing column makes its addition fail, and before the first workspace opens
            // there is no database at all: both are expected.
            database().sql().exec(sql);
        } catch (const std::exception&) {
        }
    }
}

// The caller holds _mutex. Invalid results are kept as well, so a text that does not parse costs
// one attempt for as long as the memo lasts.
QDateTime TavirCalendarRepository::_parsedTime(const QString& text) {
    if (const auto hit = _parsed.constFind(text); hit != _parsed.cend()) return *hit;
    // Texts of rows long gone would pile up; a full memo starts again.
    if (_parsed.size() >= kParsedLimit) _parsed.clear();
    const QDateTime t = parseIsoTime(text);
    _parsed.insert(text, t);
    return t;
}

// Looks up the number key first and makes a QString only when fieldsKey or IsoLocalStamp::read
// gives nothing. A hit skips read, which is sound because a key is inserted only after read has
// accepted its digits.
QDateTime TavirCalendarRepository::_parsedTime(QByteArrayView utf8) {
    const std::optional<qint64> key = IsoLocalStamp::fieldsKey(utf8);
    if (!key) return _parsedTime(QString::fromUtf8(utf8));
    if (const auto hit = _parsedStamps.constFind(*key); hit != _parsedStamps.cend()) return *hit;
    // Digits of no calendar day, or of an hour Qt reads its own way, are never kept under their key.
    const std::optional<IsoLocalStamp> stamp = IsoLocalStamp::read(utf8);
    if (!stamp) return _parsedTime(QString::fromUtf8(utf8));
    if (_parsedStamps.size() >= kParsedLimit) _parsedStamps.clear();
    const QDateTime t = stamp->toDateTime();
    _parsedStamps.insert(*key, t);
    return t;
}

QList<CommunityEvent> TavirCalendarRepository::allEvents() {
    std::lock_guard lock(_mutex);
    return _events("SELECT * FROM community_events", nullptr, _lastCount);
}

// Compares a prefix instead of using LIKE, so "%" and "_" in the mark are ordinary characters and
// letter case counts. It keeps its own row count, so a small marked read does not shrink what
// allEvents reserves next.
QList<CommunityEvent> TavirCalendarRepository::markedEvents(const QString& mark) {
    std::lock_guard lock(_mutex);
    // The stored text's first characters, as the mark is matched on the text read.
    return _events("SELECT * FROM community_events WHERE substr(CAST(note AS TEXT), 1, length(?1)) = ?1", &mark, _lastMarkedCount);
}

std::optional<CommunityEvent> TavirCalendarRepository::eventById(const QString& id) {
    std::lock_guard lock(_mutex);
    // The id is the primary key, so one row is the most there can be; the local count leaves the
    // remembered ones alone.
    qsizetype count = 1;
    const QList<CommunityEvent> found = _events("SELECT * FROM community_events WHERE id = ?1", &id, count);
    // Also empty when the row exists but its date does not parse, since _events passes over such a
    // row.
    if (found.isEmpty()) return std::nullopt;
    return found.first();
}

QList<CommunityEvent> TavirCalendarRepository::_events(const char* sql, const QString* mark, qsizetype& count) {
    std::vector<CommunityEvent> read;
    std::vector<DateKey> keys;
    QByteArray dateTexts;
    read.reserve(size_t(count));
    keys.reserve(size_t(count));
    dateTexts.reserve(count * 24);
    {
        // Straight on the statement: each call into SQLite takes the connection's lock. Read in the
        // table's order and sorted here: SQLite's sort of whole rows costs more than the rows.
        SqlRows rows(database().sql(), sql);
        if (mark) rows.bind(1, *mark);
        const int id = rows.col("id"), date = rows.col("date"), title = rows.col("title"), location = rows.col("location"),
                  note = rows.col("note"), createdAt = rows.col("created_at"), time = rows.col("time"),
                  remind = rows.col("remind");
        SqlRows::Shared reminds;
        while (rows.next()) {
            CommunityEvent& e = read.emplace_back();
            // SQLite lets a TEXT primary key be NULL, so even the id needs a fallback.
            e.id = rows.storedText(id).value_or(QString());
            const QByteArrayView dateText = rows.bytes(date);
            // The buffer's size before the append is where this text will start, so the key has to
            // be made first.
            keys.push_back(dateKey(dateText, dateTexts.size(), int(read.size() - 1)));
            dateTexts.append(dateText);
            e.title = rows.storedText(title).value_or(QString());
            e.location = rows.storedText(location);
            e.note = rows.storedText(note);
            e.createdAt = _parsedTime(rows.bytes(createdAt));
            // Only an unreadable date drops a row. An unreadable creation time becomes the moment
            // of this read and so differs from one read to the next.
            if (!e.createdAt.isValid()) e.createdAt = QDateTime::currentDateTime();
            e.time = rows.storedText(time);
            e.remind = rows.sharedText(remind, reminds, SqlRows::Decode::AsStored);
        }
    }
    QList<CommunityEvent> out;
    out.reserve(qsizetype(read.size()));
    QStringList skipped;
    const auto parse = [this](QByteArrayView text) { return _parsedTime(text); };
    visitByDate(keys, dateTexts, parse, [&](int row, const QDateTime& date) {
        CommunityEvent& e = read[size_t(row)];
        if (!date.isValid()) {
            skipped << e.id;
            return;
        }
        e.date = date;
        // Each row is visited once, so its event can be moved out; after this only the size of
        // `read` is used.
        out.append(std::move(e));
    });
    // Counts the skipped rows too, because the next read needs room for them before it knows their
    // dates.
    count = qsizetype(read.size());
    for (const QString& id : skipped) {
        if (_reported.contains(id)) continue;
        _reported.insert(id);
        debugLog("CAL", QStringLiteral("event skipped, its date does not parse: id=%1").arg(id));
    }
    return out;
}

// Uses the same match as markedEvents, but copies id, title and note into one buffer that the
// cells refer to. A cell can therefore be read only together with the utf8 of the same result.
MarkedEventsStored TavirCalendarRepository::markedStored(const QString& mark) {
    std::lock_guard lock(_mutex);
    MarkedEventsStored read;
    std::vector<DateKey> keys;
    QByteArray dateTexts;
    read.rows.reserve(size_t(_lastStoredCount));
    keys.reserve(size_t(_lastStoredCount));
    _storedSizing.reserve(read.utf8, _lastStoredCount);
    {
        // The columns are read by position below (0 id, 1 date, 2 title, 3 note), so a change to
        // this list must be carried over there.
        SqlRows rows(database().sql(), "SELECT id, date, title, note FROM community_events "
                                       "WHERE substr(CAST(note AS TEXT), 1, length(?1)) = ?1");
        rows.bind(1, mark);
        while (rows.next()) {
            MarkedEventsStored::Row& e = read.rows.emplace_back();
            e.id = StoredUtf8::keep(rows, 0, read.utf8);
            const QByteArrayView dateText = rows.bytes(1);
            keys.push_back(dateKey(dateText, dateTexts.size(), int(read.rows.size() - 1)));
            dateTexts.append(dateText);
            e.title = StoredUtf8::keep(rows, 2, read.utf8);
            e.note = StoredUtf8::keep(rows, 3, read.utf8);
        }
    }
    _lastStoredCount = qsizetype(read.rows.size());
    _storedSizing.learn(read.utf8, _lastStoredCount);
    // Ordered and passed over as _events orders and passes over the rows.
    MarkedEventsStored out;
    // Moved before the visit, because the log line below looks up the id in out.utf8.
    out.utf8 = std::move(read.utf8);
    out.rows.reserve(read.rows.size());
    const auto parse = [this](QByteArrayView text) { return _parsedTime(text); };
    visitByDate(keys, dateTexts, parse, [&](int row, const QDateTime& date) {
        MarkedEventsStored::Row& e = read.rows[size_t(row)];
        if (!date.isValid()) {
            const QString id = out.text(e.id);
            // _reported is shared with _events, so a row that both reads pass over is logged once.
            if (!_reported.contains(id)) {
                _reported.insert(id);
                debugLog("CAL", QStringLiteral("event skipped, its date does not parse: id=%1").arg(id));
            }
            return;
        }
        e.date = date;
        out.rows.push_back(std::move(e));
    });
    return out;
}

// The ids already logged and the remembered row counts stay.
void TavirCalendarRepository::forgetParsedTimesForTests() {
    std::lock_guard lock(_mutex);
    _parsed.clear();
    _parsedStamps.clear();
}

// REPLACE deletes the old row and inserts a new one, so a field without a value here erases the
// stored one: pass the whole event, not only what changed. The new row also goes to the end of the
// table, and so behind other events with the same date text in allEvents.
void TavirCalendarRepository::upsertEvent(const CommunityEvent& e) {
    database().sql().exec(
        QStringLiteral("INSERT OR REPLACE INTO community_events (id, date, title, location, note, created_at, time, "
                       "remind) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {e.id, isoTime(e.date, 3), e.title, nullWhenNone(e.location), nullWhenNone(e.note), isoTime(e.createdAt, 3),
         nullWhenNone(e.time), nullWhenNone(e.remind)});
}

// An id without a row deletes nothing and is no error.
void TavirCalendarRepository::removeEvent(const QString& id) {
    database().sql().exec(QStringLiteral("DELETE FROM community_events WHERE id = ?"), {id});
}

} // namespace zelvora
