#pragma once

#include "db/stored_utf8.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <mutex>
#include <optional>
#include <vector>

namespace zelvora {

// One of the user's own calendar entries (a row of community_events).
struct CommunityEvent {
    QString id;
    QDateTime date; // the event's day, local midnight as the editors make it
    QString title;
    std::optional<QString> location;
    std::optional<QString> note;
    QDateTime createdAt;
    std::optional<QString> time;   // start, "H:M"; none for an all-day event
    std::optional<QString> remind; // minutes before the start, comma-separated

    // An id "ev-" and the microseconds since 1970, created now.
    static CommunityEvent make(const QDateTime& date, const QString& title, std::optional<QString> note = {});

    // The integer pieces of `remind` in their order; pieces that are no integer are passed over.
    QList<qint64> remindMinutes() const;
    // The event's day at the hour and minute of `time`, rolled over as calendar arithmetic does
    // ("24:00" is midnight of the next day); none unless `time` is exactly two integers.
    std::optional<QDateTime> startAt() const;
    // The same event, id and creation time included, on another day.
    CommunityEvent copyWith(const QDateTime& newDate) const;
    bool operator==(const CommunityEvent&) const = default;
};

// The events of a mark as markedEvents gives them, the same rows in the same order, with their id,
// title and note kept as stored and their day: for a reader that shows a few of many.
struct MarkedEventsStored {
    struct Row {
        StoredUtf8 id;
        StoredUtf8 title;
        StoredUtf8 note;
        QDateTime date;
    };
    QByteArray utf8;
    std::vector<Row> rows;

    QString text(const StoredUtf8& cell) const { return cell.text(utf8); }
};

// Owner of community_events and holy_day_notes in the session database. The faith calendar, the
// daily readings (ordinary events with a marked note), box imports and sync all go through it.
// Errors reach the caller, except in ensureTables.
class TavirCalendarRepository {
  public:
    static TavirCalendarRepository& instance();

    // Creates both tables and widens community_events by time and remind; never fails.
    void ensureTables();
    // By date text. Rows reach this table from other devices and partners unchecked, so a row
    // whose date does not parse is passed over (and logged once) rather than hiding the others.
    QList<CommunityEvent> allEvents();
    // The events whose note starts with `mark` (a non-empty text), as allEvents gives them: the
    // daily readings' screens read those of the readings' mark alone.
    QList<CommunityEvent> markedEvents(const QString& mark);
    // The same events, narrowly read.
    MarkedEventsStored markedStored(const QString& mark);
    // The event of that id as allEvents gives it; none without such a row.
    std::optional<CommunityEvent> eventById(const QString& id);
    // Replaces a row of the same id whole.
    void upsertEvent(const CommunityEvent& event);
    void removeEvent(const QString& id);

    // The benchmark's first read after a start.
    void forgetParsedTimesForTests();

  private:
    TavirCalendarRepository() = default;
    // The rows of a SELECT * of the table, read as allEvents reads them; `mark`, when given, is
    // bound as the statement's one parameter. `count` is the last read's number of rows of the
    // same statement, which the next one reserves.
    QList<CommunityEvent> _events(const char* sql, const QString* mark, qsizetype& count);
    // Stored time text read as local time, invalid when it does not parse. Every load reads the
    // same texts again, and making a local time costs a look at the system's zone file; a kept
    // local time holds its wall-clock fields, so it follows a change of the device's zone.
    QDateTime _parsedTime(const QString& text);
    // The same from the stored bytes: the form this program writes is read without making a text
    // and kept by its fields.
    QDateTime _parsedTime(QByteArrayView utf8);

    std::mutex _mutex;
    // Ids of unreadable rows already logged, so each is logged once per run.
    QSet<QString> _reported;
    QHash<QString, QDateTime> _parsed;
    QHash<qint64, QDateTime> _parsedStamps;
    qsizetype _lastCount = 0;
    qsizetype _lastMarkedCount = 0;
    qsizetype _lastStoredCount = 0;
    StoredUtf8Sizing _storedSizing;
};

TavirCalendarRepository& tavirCalendarRepository();

} // namespace zelvora
