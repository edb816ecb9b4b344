#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>

namespace zelvora {

// What the user did day by day: the books opened in the reader and the seconds read there, and
// the chronology events opened. One JSON object, day key -> {"ch": [...], "bk": [...], "sec": n},
// kept in the preferences and in the synced list store under one key; a change is written
// 3 seconds after the last one in a row.
class ActivityLog : public QObject {
    Q_OBJECT
  public:
    // Gets local midnight of a day; true to count that day.
    using DayFilter = std::function<bool(const QDateTime& localMidnight)>;

    static inline const QString kKey = QStringLiteral("reflect_activity_v1");
    static constexpr int kSaveDelayMs = 3000;
    static constexpr qint64 kMaxSecondsPerCall = 7200;

    static ActivityLog& instance();
    // The application uses instance(); tests make their own.
    ActivityLog();

    // Reads the stored log once per process and merges what was recorded before. False when the
    // stored copy could not be read; the log then works from memory and the next change retries.
    bool load();
    // Writes the whole log to both stores at once.
    void save();

    // An empty id is ignored.
    void markChrono(const QString& eventId);
    // Records the book as opened today (once per day), schedules a save and notifies.
    void markBook(qint64 bookId);
    // Clamped to 0..7200; 0 is ignored.
    void addReadSeconds(qint64 seconds);

    // Over the days the filter accepts (every day for an empty filter); keys that are not dates
    // never count.
    qint64 readSeconds(const DayFilter& accept) const;
    int bookCount(const DayFilter& accept) const;
    int chronoCount(const DayFilter& accept) const;
    // readSeconds() and chronoCount() of the same days in one pass.
    struct Totals {
        qint64 readSeconds = 0;
        int chrono = 0;
    };
    Totals totals(const DayFilter& accept) const;

    bool isLoaded() const { return _loaded; }
    bool savePending() const { return _saveTimer.isActive(); }
    // Day key -> day record, in insertion order.
    const nlohmann::ordered_json& days() const { return _days; }

    // Tests pin the clock that picks today.
    void setClockForTests(std::function<QDateTime()> clock) { _clock = std::move(clock); }

  Q_SIGNALS:
    void changed();

  private:
    using Json = nlohmann::ordered_json;
    using DayVisitor = std::function<void(const QDateTime& localMidnight, const Json& record)>;

    void _apply(const std::optional<QString>& text, bool merge = false);
    void _reloadShared();
    void _scheduleSave();
    Json& _today();
    void _mark(const char* kind, const Json& value);
    void _each(const DayFilter& accept, const DayVisitor& visit) const;
    int _distinct(const char* kind, const DayFilter& accept) const;
    QDateTime _now() const;

    Json _days = Json::object();
    bool _loaded = false;
    bool _loading = false;
    bool _subscribed = false;
    bool _quitting = false;
    std::optional<QString> _lastText;
    QTimer _saveTimer;
    std::function<QDateTime()> _clock;
    // A local midnight costs a time-zone look-up; the figures ask for every day of the log often.
    mutable std::unordered_map<std::string, QDateTime> _midnights;
};

ActivityLog& activityLog();

} // namespace zelvora
