#pragma once

#include "services/ai/http_answer_parser.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <utility>

class QTcpSocket;

namespace zelvora {

// The HTTP client of one EI request. It sends, hands the answer's status once the head arrived
// and then its body piece by piece as it comes. It follows no redirect itself (its caller decides
// where a key may travel) and never ignores a TLS error, which it throws as an AiRefusal. `close`
// makes a pending send or read fail at once; a closed client sends nothing more.
//
// It speaks HTTP/1.1 over a socket of its own, one connection per request, on the calling thread:
// the socket takes in at most `kReadBuffer` bytes that nobody has read, and the rest waits in the
// kernel, whose full window stops the server. So a server that streams without end while the
// caller is busy fills no memory.
class HttpAnswerClient : public QObject {
    Q_OBJECT
  public:
    static constexpr qint64 kReadBuffer = 64 * 1024;

    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    explicit HttpAnswerClient(QObject* parent = nullptr);
    ~HttpAnswerClient() override;

    // The status of the answer; throws StateError when sending fails or the client was closed. A
    // later send drops what is left of the answer before it.
    QCoro::Task<int> send(QByteArray method, QString url, Headers headers, QByteArray body);
    QCoro::Task<int> post(QString url, Headers headers, QByteArray body);
    // The next bytes of the body, none at its end; throws StateError on a transport error or close.
    QCoro::Task<std::optional<QByteArray>> read();
    // The rest of the body, at most `cap` bytes; throws StateError beyond that.
    QCoro::Task<QByteArray> readAll(qint64 cap);
    // The first `max` bytes of the rest of the body, or all of it when shorter; closes the client
    // when more would follow, as nothing beyond is read.
    QCoro::Task<QByteArray> readHead(qint64 max);
    // The value of the answer's first header of that name (any case), empty when none.
    QByteArray header(QByteArrayView name) const { return _parser.header(name); }
    // Bytes that have arrived and wait to be read.
    qint64 bytesWaiting() const;
    void close();
    bool isClosed() const { return _closed; }

  Q_SIGNALS:
    // Ends a pending wait as soon as the client is closed.
    void closing(QPrivateSignal);
    // The request was handed to the connection; the answer is awaited from now on.
    void requestSent(QPrivateSignal);

  private:
    // Reads what the socket holds into the parser; false when it held nothing.
    bool _take();
    // Throws when the connection ended with an error or before the answer's end.
    void _throwIfEnded();
    QCoro::Task<> _waitForSocket();

    QPointer<QTcpSocket> _socket;
    HttpAnswerParser _parser;
    // Body bytes taken from the socket and not yet handed out.
    QByteArray _pending;
    bool _closed = false;
};

} // namespace zelvora
