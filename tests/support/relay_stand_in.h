#pragma once

#include "services/sync/relay/sync_cloud_clock.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class QSslServer;
class QSslSocket;

namespace zelvora::test {

// A server certificate for 127.0.0.1 made with the openssl command in `folder`, and the
// certificate a client must trust for it. None (with the reason in `error`) when it cannot be made.
struct LoopbackTls {
    QSslConfiguration server;
    QList<QSslCertificate> trust;
};
std::optional<LoopbackTls> makeLoopbackTls(const QString& folder, QString* error = nullptr);

// The relay service as tests need it: HTTPS on 127.0.0.1 (port 0) with a certificate of its own,
// the relay protocol with every call's Ed25519 signature and time checked, and knobs that lose,
// copy, hold, delay or replay envelope parts and answer a path with a chosen status.
class RelayStandIn : public QObject {
  public:
    using Json = nlohmann::ordered_json;

    struct Message {
        QString mid, from, to, body;
    };
    enum class Fate { deliver, drop, duplicate, hold, delay };
    struct Call {
        QString path;
        QString from; // the "x-id" header
        qint64 at = 0;
        int status = 0;
        QString error; // the "error" text of a refusal
    };

    RelayStandIn();
    ~RelayStandIn() override;

    // Makes the certificate and listens; false with the reason in `error`.
    bool start(QString* error = nullptr);
    QString endpoint() const;
    QList<QSslCertificate> trust() const { return _tls.trust; }
    // Writes the certificates of `trust` as PEM for another process to read; false on failure.
    bool writeTrust(const QString& path) const;

    // The relay's time; share the clients' clock to run it as fast.
    std::shared_ptr<const SyncCloudClock> clock = std::make_shared<SyncCloudClock>();
    qint64 windowMs = 5LL * 60 * 1000;
    qint64 maxBodyBytes = 4LL * 1024 * 1024;
    // At most this many items, and about this many bytes, per inbox answer.
    int inboxItems = 200;
    qint64 inboxBytes = 24LL * 1024 * 1024;

    // Knobs.
    QHash<QString, int> statusFor;           // answer the path with this status and {"error": "forced"}
    QSet<QString> silent;                    // never answer these paths
    QHash<QString, QByteArray> bodyFor;      // answer the path with status 200 and these bytes
    std::function<Fate(const Message&)> fate; // what becomes of each part sent
    int delayMs = 0;                         // real time a delayed part waits
    void releaseHeld(bool reversed = false);
    // Delivers one held part; false when none of that id is held.
    bool release(const QString& mid);
    int heldCount() const { return int(_held.size()); }
    // Puts an already delivered message into its receiver's inbox again.
    bool replay(const QString& mid);
    // Puts a raw item into an inbox as it stands.
    void inject(const QString& to, const Json& item);
    // What becomes of one inbox call: its answer goes out after
    // `delayMs` of real time, or waits for releaseInbox() when negative; or the call is refused
    // with `status` and {"error": "forced"}; or its connection is cut without an answer. An answer
    // that waited lists the inbox as it stands when it goes out.
    struct InboxTurn {
        int delayMs = 0;
        int status = 200;
        bool cut = false;
    };
    // Given the caller's relay id and the number of its inbox call, from 0.
    std::function<InboxTurn(const QString& from, int call)> inboxTurn;
    void releaseInbox();

    // What happened.
    QList<Call> calls;
    QList<Message> sent; // every part accepted by "/v1/send", in order
    QHash<QString, QByteArray> registered; // relay id to Ed25519 public key
    QHash<QString, QStringList> acked;     // receiver to acknowledged message ids
    int count(const QString& path, int status = 200) const;
    QList<qint64> times(const QString& path, const QString& from) const;
    QList<Call> refusals() const;
    int inboxSize(const QString& relayId) const { return int(_inbox.value(relayId).size()); }
    // Inbox calls of each relay id that arrived and are not answered yet: now, and the most at once.
    QHash<QString, int> inboxOpen;
    QHash<QString, int> inboxMostOpen;

    // Registers an id with a key directly (a device that holds it already).
    void hold(const QString& relayId, const QByteArray& publicKey) { registered.insert(relayId, publicKey); }

  private:
    struct Request {
        QByteArray path;
        QHash<QByteArray, QByteArray> headers;
        QByteArray body;
    };
    struct Answer {
        int status = 200;
        Json body;
    };
    void _accept();
    void _read(QSslSocket* socket);
    // Answers go out in slices as the socket drains: TLS copes badly with one huge write.
    void _write(QSslSocket* socket, const QByteArray& bytes);
    void _pump(QSslSocket* socket);
    std::optional<Answer> _answer(const Request& request, QString& from);
    std::optional<QString> _signer(const Request& request, const QByteArray* key, QString& error) const;
    Answer _register(const Request& request, const Json& body);
    Answer _send(const QString& from, const Json& body);
    Answer _inboxOf(const QString& from);
    void _deliver(const Message& m);

    QTemporaryDir _dir;
    LoopbackTls _tls;
    QSslServer* _server = nullptr;
    QHash<QSslSocket*, QByteArray> _buffers;
    QHash<QSslSocket*, QList<QByteArray>> _out;
    QHash<QString, QStringList> _tags; // tag to relay ids, in order of first announce
    QHash<QString, QList<Json>> _inbox;
    QList<Message> _held;
    QHash<QString, Message> _delivered;
    QHash<QString, int> _inboxCalls;
    // Sockets whose answer waits: what came after it is read once it is out.
    QSet<QSslSocket*> _waitingAnswer;
    QList<std::function<void()>> _heldInbox;
};

} // namespace zelvora::test
