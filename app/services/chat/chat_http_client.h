#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <utility>

class QNetworkReply;

namespace zelvora {

// The HTTP client of one chat request. It posts, hands the answer's status once the head arrived
// and then its body piece by piece as it comes. Redirects are never followed (a key must not travel
// on) and TLS errors are never ignored. `close` makes a pending post or read fail at once; a closed
// client sends nothing more.
class ChatHttpClient : public QObject {
  public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    explicit ChatHttpClient(QObject* parent = nullptr);
    ~ChatHttpClient() override;

    // The status of the answer; throws StateError when sending fails or the client was closed.
    QCoro::Task<int> post(QString url, Headers headers, QByteArray body);
    // The next bytes of the body, none at its end; throws StateError on a transport error or close.
    QCoro::Task<std::optional<QByteArray>> read();
    // The rest of the body, at most `cap` bytes; throws StateError beyond that.
    QCoro::Task<QByteArray> readAll(qint64 cap);
    // The first `max` bytes of the rest of the body, or all of it when shorter; closes the client
    // when more would follow, as nothing beyond is read.
    QCoro::Task<QByteArray> readHead(qint64 max);
    // Bytes that have arrived and wait to be read.
    qint64 bytesWaiting() const;
    void close();
    bool isClosed() const { return _closed; }

  private:
    void _throwIfFailed() const;

    QPointer<QNetworkReply> _reply;
    bool _closed = false;
    // Runs while pieces are handed out without a turn of the event loop between them.
    QElapsedTimer _sinceTurn;
};

} // namespace zelvora
