#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <limits>

namespace zelvora {

// Open or accepted detailed-analysis suggestions per research book, for the badges of the book
// titles. Refreshed on a worker, since the count scans every suggestion of the workspace.
class BtRevCounts : public QObject {
    Q_OBJECT
  public:
    static constexpr qint64 kGapMs = 30000;
    static BtRevCounts& instance();

    const QHash<QString, int>& value() const { return _value; }
    int of(const QString& uid) const { return _value.value(uid); }
    bool running() const { return _running; }
    // Queries started in this process.
    int refreshes() const { return _refreshes; }

    // Starts a refresh unless one is running or the last one started less than 30 s ago.
    void ensure();

    static QString countSql();
    // Milliseconds since the epoch; tests move it.
    void setClockForTests(std::function<qint64()> clock) { _clock = std::move(clock); }

  Q_SIGNALS:
    void changed();

  private:
    BtRevCounts() = default;
    QHash<QString, int> _value;
    qint64 _at = std::numeric_limits<qint64>::min();
    bool _running = false;
    int _refreshes = 0;
    std::function<qint64()> _clock;
};

inline BtRevCounts& btRevCounts() {
    return BtRevCounts::instance();
}
inline void _btRevEnsure() {
    BtRevCounts::instance().ensure();
}

} // namespace zelvora
