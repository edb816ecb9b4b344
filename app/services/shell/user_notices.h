#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zelvora {

// Messages that services leave for the user when no screen asked for them (a file found damaged
// at start, a key kept for this session only). Whatever shows the window takes them in order;
// a message posted before any screen exists waits for it.
class UserNotices : public QObject {
    Q_OBJECT
  public:
    static UserNotices& instance();

    // Queues `message` once per `key` for the life of the process, so a check that runs at every
    // reload does not repeat itself. Empty messages are ignored.
    void post(const QString& key, const QString& message);
    // A newer word on the same matter: replaces the message of `key` while it still waits,
    // else queues it even when that key was shown before.
    void update(const QString& key, const QString& message);
    // The waiting messages, oldest first; they are no longer waiting afterwards.
    QStringList takePending();
    bool hasPending() const { return !_pending.isEmpty(); }
    bool wasPosted(const QString& key) const { return _keys.contains(key); }

    // Tests start from an empty queue.
    void resetForTest();

  Q_SIGNALS:
    void posted();

  private:
    UserNotices() = default;
    struct Pending {
        QString key;
        QString message;
    };
    QList<Pending> _pending;
    QSet<QString> _keys;
};

} // namespace zelvora
