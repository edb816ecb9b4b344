#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace zelvora::test {

// A chat-completions endpoint on 127.0.0.1 for one test: it records every request and answers
// with the next queued reply, else with `fallback`; while holding it keeps requests unanswered.
class LocalAiServer : public QObject {
  public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        qint64 arrivedMs = 0;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = QByteArrayLiteral("application/json");
    };

    LocalAiServer();
    ~LocalAiServer() override;

    QString url() const;
    void queue(Reply reply) { _replies.append(std::move(reply)); }
    std::function<Reply(const Request&)> fallback;
    void setHolding(bool holding) { _holding = holding; }
    // Answers every held request.
    void release();

    const QList<Request>& requests() const { return _requests; }
    int held() const { return int(_held.size()); }

    // An OpenAI-style answer whose first choice's content is `content`.
    static Reply chat(const QString& content);
    // The "content" of message `index` of a recorded request body.
    static QString messageContent(const Request& request, int index);

  private:
    void _onConnection();
    void _onReadable(QTcpSocket* socket);
    void _answer(QTcpSocket* socket, const Request& request);

    QTcpServer* _server = nullptr;
    QHash<QTcpSocket*, QByteArray> _buffers;
    QList<Request> _requests;
    QList<Reply> _replies;
    QList<std::pair<QPointer<QTcpSocket>, Request>> _held;
    bool _holding = false;
};

} // namespace zelvora::test
