#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace zelvora::test {

// A stand-in AI provider on 127.0.0.1 (port 0) for one test. It records every request and answers
// with the next scripted reply, else with `fallback`; while holding it keeps requests unanswered.
// A reply scripts the status, headers, body and how the answer goes wrong (late, cut off, closed).
// With a TLS configuration it speaks https only (the client must trust its certificate).
class LocalAiServer : public QObject {
  public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        qint64 arrivedMs = 0;

        // The body as a JSON object (empty when it is none).
        QJsonObject json() const;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = QByteArrayLiteral("application/json");
        // More response headers ("Retry-After", "Location", ...).
        QList<std::pair<QByteArray, QByteArray>> headers{};
        // Answers only after this many milliseconds (0: at once).
        int delayMs = 0;
        // Sends the head and only this many bytes of the announced body, then closes.
        std::optional<qsizetype> cutAfter{};
        // Closes the connection without a word.
        bool closeWithoutAnswer = false;
        // A streamed answer: the head at once, then each step's bytes as one chunk of a chunked
        // body after its pause. After the last step the body ends, unless `cutStream` (the
        // connection drops without the closing chunk) or `keepOpen` (nothing more is sent).
        struct Step {
            int delayMs = 0;
            QByteArray bytes;
        };
        QList<Step> steps{};
        bool cutStream = false;
        bool keepOpen = false;
        // The last step again and again, for as long as the client stays connected.
        bool endless = false;
    };

    explicit LocalAiServer(std::optional<QSslConfiguration> tls = std::nullopt);
    ~LocalAiServer() override;

    quint16 port() const;
    // The chat-completions URL; `path` replaces the path.
    QString url(const QString& path = QStringLiteral("/v1/chat/completions")) const;
    void queue(Reply reply) { _replies.append(std::move(reply)); }
    void queue(const QList<Reply>& replies) { _replies.append(replies); }
    std::function<Reply(const Request&)> fallback;
    void setHolding(bool holding) { _holding = holding; }
    // Answers every held request.
    void release();
    // Stops listening: later connections are refused.
    void close();
    // Drops every connection still open, as a provider that stalled and then went away.
    void dropOpen();

    const QList<Request>& requests() const { return _requests; }
    int held() const { return int(_held.size()); }

    // An OpenAI-style answer whose first choice's content is `content`.
    static Reply chat(const QString& content);
    // The same with a finish reason and a usage object (none: no "usage" member).
    static Reply chat(const QJsonValue& content, const QString& finishReason, const QJsonObject& usage = {});
    // An Anthropic Messages answer with one text block per entry of `texts`.
    static Reply messages(const QStringList& texts, const QString& stopReason = QStringLiteral("end_turn"),
                          const QJsonObject& usage = {});
    static Reply status(int code, const QByteArray& body,
                        const QByteArray& contentType = QByteArrayLiteral("application/json"));
    // A server-sent event stream of `steps` (content type "text/event-stream").
    static Reply stream(const QList<Reply::Step>& steps);
    // One chat-completions event line whose delta carries `content`, with its blank line.
    static QByteArray deltaEvent(const QString& content);
    // The vendors' wording of refused parameters.
    static Reply unsupportedMaxTokens();
    static Reply unsupportedTemperatureParam();
    static Reply effortRefused();
    static Reply rateLimited(int retryAfterSeconds);
    static Reply redirectTo(const QString& location);
    // The "content" of message `index` of a recorded request body.
    static QString messageContent(const Request& request, int index);

  private:
    void _onConnection();
    void _onReadable(QTcpSocket* socket);
    void _answer(QTcpSocket* socket, const Request& request);
    void _send(QTcpSocket* socket, const Reply& reply);
    void _sendStep(QPointer<QTcpSocket> socket, Reply reply, int index);

    QTcpServer* _server = nullptr;
    QHash<QTcpSocket*, QByteArray> _buffers;
    QList<Request> _requests;
    QList<Reply> _replies;
    QList<std::pair<QPointer<QTcpSocket>, Request>> _held;
    bool _holding = false;
};

} // namespace zelvora::test
