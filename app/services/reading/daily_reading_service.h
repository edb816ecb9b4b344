#pragma once

#include "repositories/tavir_calendar_repository.h"
#include "util/insertion_ordered_map.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace zelvora {

// A paragraph set aside for a day: a community event whose note starts with "[DR1]".
struct DailyReading {
    CommunityEvent event;
    QString bookCode;
    QString paraNumber; // untrimmed, as stored
    QString text;
    QString title;
    qint64 paraId = 0;

    static inline const QString kMarker = QStringLiteral("[DR1]");
    static constexpr int kTextLimit = 220;

    // None when the event is not a daily reading.
    static std::optional<DailyReading> of(const CommunityEvent& event);
    // Through the home screen's open-at-paragraph hook; nothing without one.
    QCoro::Task<> open() const;

    bool operator==(const DailyReading&) const = default;
};

// The process-wide daily-reading state: the keys of the scheduled paragraphs (which the reader's
// chips watch) and the read marks, which travel in the synced list store under "dr_read_v1".
class DailyReadingService : public QObject {
    Q_OBJECT
  public:
    static inline const QString kReadKey = QStringLiteral("dr_read_v1");
    // When each reading was last marked unread, in the same line form: what lets two devices'
    // marks merge entry by entry without an unmarked reading coming back from the other copy.
    static inline const QString kUnreadKey = QStringLiteral("dr_unread_v1");
    // The workspace database the local copy in the preferences belongs to.
    static inline const QString kLocalOwnerKey = QStringLiteral("dr_read_ws_v1");

    static DailyReadingService& instance();

    // "code|id" and, with a number, "code|#number"; a "%" or "|" inside the code is written
    // "%25" or "%7C", so the keys split at their first "|" whatever the code holds.
    static QString idKey(const QString& bookCode, qint64 paraId);
    static QString numberKey(const QString& bookCode, const QString& number);
    // The keys of the readings, id key and (when the trimmed number is not empty) number key.
    static QSet<QString> drKeys(const QList<DailyReading>& readings);
    // Every reading of the calendar, in date order.
    static QList<DailyReading> allReadings();
    // The short weekday name in the UI language.
    static QString dow(const QDate& date);
    // The source text as stored: white space runs made one space, trimmed, cut at 220 plus "…".
    static QString noteText(const QString& source);
    // The note of a new reading.
    static QString noteOf(const QString& bookCode, qint64 paraId, const QString& number, const QString& source);

    // --- scheduled keys ---
    const QSet<QString>& drScheduled() const { return _scheduled; }
    // Notifies when the set differs.
    void setDrScheduled(QSet<QString> keys);
    // Whether a paragraph shows as scheduled: its id key or its number key is held. `idKey` is
    // the plain "code|id" the reader makes; it is split at its last "|".
    bool isScheduled(const QString& idKey, const QString& number) const;
    // Rebuilds the keys from the calendar; a failure keeps the previous set.
    void refreshDrScheduled();

    // --- read marks: event id -> local ISO time, in insertion order ---
    const InsertionOrderedMap<QString>& drRead() const { return _read; }
    // From the synced list store merged entry by entry with this device's own copy (kept in the
    // preferences for the same workspace); a merge that adds to the synced copy is written back
    // so it travels. Quiet when nothing changed.
    void loadDrRead();
    // Updates the map at once, then writes both stores, ignoring their failures.
    void setDrRead(const QString& eventId, bool read);
    static QString persistedText(const InsertionOrderedMap<QString>& marks);
    // Unread marks, by event id.
    const InsertionOrderedMap<QString>& drUnread() const { return _unread; }

    // Two copies of the marks, merged per event id: the later of its read and unread times wins
    // (read on a tie); the result holds the read marks and the unread marks that won.
    struct Marks {
        InsertionOrderedMap<QString> read;
        InsertionOrderedMap<QString> unread;
        bool operator==(const Marks& o) const;
    };
    static Marks mergeMarks(const Marks& first, const Marks& second);

    // The pieces of a note's first line: "%", "|" and line breaks written as "%25", "%7C",
    // "%0A" and "%0D", so a book code or number that holds them keeps its place.
    static QString notePiece(const QString& raw);
    static QString notePieceDecoded(const QString& piece);

    // Tests pin the clock of the read marks.
    void setClockForTests(std::function<QDateTime()> clock) { _clock = std::move(clock); }

  Q_SIGNALS:
    void scheduledChanged();
    void readChanged();
    // After either of the two.
    void changed();

  private:
    DailyReadingService() = default;
    static InsertionOrderedMap<QString> _parseDrRead(const std::optional<QString>& text);
    void _setRead(InsertionOrderedMap<QString> marks);
    void _store(const Marks& marks, bool synced);
    static QString _ownerId();

    QSet<QString> _scheduled;
    InsertionOrderedMap<QString> _read;
    InsertionOrderedMap<QString> _unread;
    bool _listening = false;
    bool _writing = false;
    std::function<QDateTime()> _clock;
};

DailyReadingService& dailyReadingService();

} // namespace zelvora
