#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>

namespace zelvora {

// Counts the AI requests and what they cost, per local hour, per local day and in total, and
// keeps them in the preferences store ("usage_log_v1"), written at most about every 2 seconds.
// A bucket's counters by position: prompt tokens, completion tokens, prompt characters, answer
// characters, requests, cached prompt tokens, prompt tokens of requests that reported a cache figure.
class UsageLog : public QObject {
    Q_OBJECT
  public:
    using Bucket = QList<qint64>;
    static constexpr int kBucketSize = 7;
    static constexpr int kStoredMinSize = 5;
    static constexpr int kHourlyLimit = 200;
    static constexpr int kHourlyKeep = 168;
    static constexpr qint64 kSaveGapMs = 2000;
    static inline const QString kPrefsKey = QStringLiteral("usage_log_v1");

    static UsageLog& instance();

    // `cacheHitTok` is the prompt tokens served from the provider's cache, or -1 when none was reported.
    void record(qint64 promptChars, qint64 answerChars, qint64 completionTokens, qint64 promptTokens,
                qint64 cacheHitTok = -1);
    // A copy of the total bucket.
    Bucket totalQuick();

    QMap<QString, Bucket> hourly() const { return _hourly; }
    QMap<QString, Bucket> daily() const { return _daily; }
    // Rises by 1 after every record.
    int changeCount() const { return _changeCount; }
    bool savePending() const { return _savePending; }

    static QString dayKey(const QDateTime& localTime);
    static QString hourKey(const QDateTime& localTime);

    // Tests pin the clock that dates records and paces saves.
    void setClockForTests(std::function<QDateTime()> clock) { _clock = std::move(clock); }

  Q_SIGNALS:
    void changed();

  private:
    QDateTime _now() const;
    void _ensureLoaded();
    void _saveThrottled();
    void _save();
    static void _add(Bucket& bucket, qint64 promptTok, qint64 completionTok, qint64 promptChars,
                     qint64 answerChars, qint64 cacheHit, qint64 reportedPrompt);

    QMap<QString, Bucket> _hourly;
    QMap<QString, Bucket> _daily;
    Bucket _total = Bucket(kStoredMinSize, 0);
    int _changeCount = 0;
    bool _loaded = false;
    qint64 _lastSaveMs = 0;
    bool _savePending = false;
    std::function<QDateTime()> _clock;
};

} // namespace zelvora
