#pragma once

#include "db/stored_utf8.h"
#include "models/agenda_doc.h"
#include "models/library_tables.h"
#include "services/reading/daily_reading_service.h"
#include "services/records/holy_place.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <nlohmann/json.hpp>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

namespace zelvora {

// The period of the dashboard's figures.
enum class ReflectionPeriod { d30, year, all };

// A record's text as a load found it. A store's text is kept as its UTF-8, in a buffer the
// records of one load share, and made a QString where a row is shown, searched or tapped: a load
// holds thousands of records and shows a few.
class ReflectionText {
  public:
    ReflectionText() = default;
    ReflectionText(QString text) : _text(std::move(text)) {}
    // `size` bytes of `utf8` from `at`, read as QString::fromUtf8 reads them; `cleaned` gives what
    // ReflectionLoad::clean gives of that.
    static ReflectionText stored(const QByteArray& utf8, qsizetype at, qsizetype size, bool cleaned = false);
    // A database cell kept in `utf8`, read as every other reader of the database reads it.
    static ReflectionText cell(const QByteArray& utf8, const StoredUtf8& cell);
    // "head §number", or the head alone when the number is empty.
    static ReflectionText numbered(const QString& head, const QString& number);
    // The document's preview (agendaPreview), made when asked for: it reads the whole delta.
    static ReflectionText preview(std::shared_ptr<const AgendaDoc> doc);

    QString toString() const;
    operator QString() const { return toString(); }
    bool isEmpty() const;
    friend bool operator==(const ReflectionText& a, const QString& b) { return a.toString() == b; }

  private:
    enum class Form : quint8 { text, stored, cleaned, cell, numbered, preview };
    QString _text; // the text, or the head of a numbered one
    QString _number;
    QByteArray _utf8;
    std::shared_ptr<const AgendaDoc> _doc;
    qsizetype _at = 0;
    qsizetype _size = 0;
    Form _form = Form::text;
};

// When a record was made. A local time read from a store's text on a day the clocks do not change
// near is kept as its wall clock, which orders, filters and shows it as its QDateTime would, and
// made a QDateTime (a time-zone look-up each) only when asked for. Any other time is its QDateTime.
class ReflectionAt {
  public:
    ReflectionAt() = default;
    ReflectionAt(std::nullopt_t) {}
    ReflectionAt(const QDateTime& t) : _t(t) {}
    ReflectionAt(const std::optional<QDateTime>& t) : _t(t) {}
    static ReflectionAt wallClock(const QDate& day, const QTime& time);

    bool has_value() const { return _t.has_value() || _day.isValid(); }
    explicit operator bool() const { return has_value(); }
    bool isValid() const { return _day.isValid() || (_t && _t->isValid()); }
    // A local time: compared by its own fields, which need no time zone.
    bool isLocal() const { return _day.isValid() || (_t && _t->timeSpec() == Qt::LocalTime); }
    QDate date() const { return _day.isValid() ? _day : _t ? _t->date() : QDate(); }
    QTime time() const { return _day.isValid() ? _time : _t ? _t->time() : QTime(); }
    std::optional<QDateTime> dateTime() const;
    friend bool operator==(const ReflectionAt& a, const ReflectionAt& b) { return a.dateTime() == b.dateTime(); }

  private:
    std::optional<QDateTime> _t;
    QDate _day;
    QTime _time;
};

// One record of the reflection dashboard. What opening it needs is kept beside it; the screen
// turns that into the action, since only the screen knows the shell's openers.
struct ReflectionItem {
    QString key;
    QString kind; // "dr", "gem", "bm", "pr", "med", "w"
    ReflectionText title;
    ReflectionText text;
    ReflectionAt at;
    std::optional<QString> eventId;

    // Held apart: a reading or a document is several times the size of the rest of an item, and a
    // load makes thousands of items of the other kinds.
    // "dr": the reading, over an event that holds what the load read of it (id, day, title, note).
    std::shared_ptr<const DailyReading> reading;
    std::shared_ptr<const AgendaDoc> doc;        // "pr", "med", "w"
    // "gem": the library's text as the load found it and the record's place in the library; a tap
    // opens the record as it was then (ReflectionLoad::gemOf). A copy of every record was a third
    // of a load.
    QString gemList;
    qsizetype gemAt = -1;
    QString bookCode;                     // "bm"
    qint64 paraId = 0;                    // "bm"
    QString number;                       // "bm"
};

// The records of one section of a load, in the section's order. A load keeps a store's rows as it
// read them (texts as stored, times, ids) and makes an item for a row where it is shown, searched
// or tapped: a load holds thousands of records and shows a few. Items given whole (a test's, a
// source's) follow the rows.
class ReflectionRows {
  public:
    // What a load keeps of one store.
    class Source {
      public:
        virtual ~Source() = default;
        virtual qsizetype size() const = 0;
        virtual ReflectionItem item(qsizetype i) const = 0;
        virtual ReflectionAt at(qsizetype i) const = 0;
        // What item(i) gives as its key and event.
        virtual QString key(qsizetype i) const { return item(i).key; }
        virtual std::optional<QString> eventId(qsizetype i) const { return item(i).eventId; }
    };

    ReflectionRows() = default;
    explicit ReflectionRows(std::shared_ptr<const Source> source) : _source(std::move(source)) {}

    qsizetype size() const { return (_source ? _source->size() : 0) + _items.size(); }
    bool isEmpty() const { return size() == 0; }
    ReflectionItem operator[](qsizetype i) const;
    ReflectionAt at(qsizetype i) const;
    QString key(qsizetype i) const;
    std::optional<QString> eventId(qsizetype i) const;
    ReflectionRows& operator<<(ReflectionItem item) {
        _items.append(std::move(item));
        return *this;
    }

    // Each step makes the item of its row.
    class Iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = ReflectionItem;
        using difference_type = qsizetype;
        using reference = ReflectionItem;
        struct Arrow {
            ReflectionItem item;
            const ReflectionItem* operator->() const { return &item; }
        };
        using pointer = Arrow;
        Iterator(const ReflectionRows* rows, qsizetype i) : _rows(rows), _i(i) {}
        ReflectionItem operator*() const { return (*_rows)[_i]; }
        Arrow operator->() const { return Arrow{(*_rows)[_i]}; }
        Iterator& operator++() {
            ++_i;
            return *this;
        }
        Iterator operator++(int) {
            Iterator was = *this;
            ++_i;
            return was;
        }
        bool operator==(const Iterator& other) const { return _i == other._i; }

      private:
        const ReflectionRows* _rows;
        qsizetype _i;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size()); }

  private:
    std::shared_ptr<const Source> _source;
    QList<ReflectionItem> _items;
};

// The writings' documents by id: from the load's rows, made where one is asked for, and those
// given whole.
class ReflectionDocs {
  public:
    // The documents of a load's rows.
    class Source {
      public:
        virtual ~Source() = default;
        virtual std::optional<AgendaDoc> doc(const QString& id) const = 0;
    };
    ReflectionDocs() = default;
    explicit ReflectionDocs(std::shared_ptr<const Source> source) : _source(std::move(source)) {}

    bool contains(const QString& id) const { return doc(id).has_value(); }
    std::optional<AgendaDoc> doc(const QString& id) const;
    void insert(const QString& id, const AgendaDoc& doc) { _docs.insert(id, doc); }
    void clear() {
        _source.reset();
        _docs.clear();
    }

  private:
    std::shared_ptr<const Source> _source;
    QHash<QString, AgendaDoc> _docs;
};

struct ContributionRow {
    qint64 amount = 0;
    QString cat;
    ReflectionAt d;
};

struct PlaceVisit {
    QDateTime at;
    HolyPlace p;
};

// Everything one load gathers; a screen assigns it whole.
struct ReflectionData {
    QSet<QString> prayDone;
    ReflectionRows readings;
    ReflectionRows gems;
    ReflectionRows bookmarks;
    ReflectionRows writings;
    ReflectionRows prayerItems;
    ReflectionDocs writingDocs;
    int hlCount = 0;
    QMap<QString, int> hlByColor;
    QMap<QString, int> marksByBook;
    QList<ContributionRow> finRows;
    QString currency = QStringLiteral("USD");
    QList<PlaceVisit> visits;
    int placeCount = 0;
    int journalCount = 0;
    QList<QDateTime> journalDates;
};

// The dashboard's gathering of the user's records from the stores of the whole application.
// Each source runs in its own guard: a failure keeps what that source had gathered and the other
// sources go on. Nothing stored is changed.
class ReflectionLoad {
  public:
    static inline const QString kPrayDoneKey = QStringLiteral("pray_done_v1");

    static QCoro::Task<ReflectionData> gather();
    // What a screen's load awaits: `gather`, or the source a test set in its place.
    static QCoro::Task<ReflectionData> run();
    static void setSourceForTests(std::function<QCoro::Task<ReflectionData>()> source);

    // The steps, each with its own guard; `gather` runs them in this order.
    static QSet<QString> prayerMarks();
    static QHash<qint64, Book> books();
    static ReflectionRows readings(const QHash<qint64, Book>& books, bool ko);
    static QCoro::Task<> gemsAndPrayers(ReflectionData& out, bool ko);
    static void bookmarksAndHighlights(ReflectionData& out, const QHash<qint64, Book>& books, bool ko);
    static void writings(ReflectionData& out);
    static void contributions(ReflectionData& out);
    static QCoro::Task<> holyPlaces(ReflectionData& out);

    // The library record of a gem item as the load read it: from the library while it holds the
    // same list, else from the list's text of then; a record gone from both is the library's
    // current one of the same id, or null.
    static nlohmann::ordered_json gemOf(const ReflectionItem& item);

    // The reading a tap on a reading's item opens: of the calendar's whole event of the item's id
    // (a load may keep fewer of its cells), else the item's own while that event is gone.
    static std::optional<DailyReading> tappedReading(const ReflectionItem& item);

    // "_" as a space, white-space runs as one space, trimmed.
    static QString clean(const QString& text);
    // Holds a Hangul syllable.
    static bool hasKo(const QString& text);
    static QString bookTitle(const Book& book, bool ko);

    static QDateTime from(ReflectionPeriod period, const QDateTime& now);
    // Within the period, and no more than 400 days ahead of now.
    static bool in(const std::optional<QDateTime>& at, ReflectionPeriod period, const QDateTime& now);
    // The same test with the period's bounds worked out once, for many records.
    static std::function<bool(const ReflectionAt&)> filter(ReflectionPeriod period, const QDateTime& now);
    // The test for the local midnight of a day, without making that time.
    static std::function<bool(const QDate&)> dayFilter(ReflectionPeriod period, const QDateTime& now);
};

} // namespace zelvora
