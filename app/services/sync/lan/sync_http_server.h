#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class QTcpServer;
class QTcpSocket;

namespace zelvora {

// Lets the thread that made a large answer put it on its connection itself, without a hand-over to
// the server's thread: as much as the socket takes at once, never waiting. The server writes the
// rest once the handler's answer comes back, which must then be that very answer.
class SyncHttpDirect {
  public:
    SyncHttpDirect(int fd, bool keepAlive) : _fd(fd), _keepAlive(keepAlive) {}
    ~SyncHttpDirect();
    SyncHttpDirect(const SyncHttpDirect&) = delete;
    SyncHttpDirect& operator=(const SyncHttpDirect&) = delete;

    // Sends what the socket takes now of the response `status` with `body`; once per request, from
    // any thread. The bytes sent (head included).
    qint64 send(int status, const QByteArray& body);
    // The connection was dropped: nothing more goes out through this.
    void close();

    qint64 sent() const;
    int status() const;
    qsizetype bodySize() const;

  private:
    mutable std::mutex _lock;
    int _fd = -1;
    bool _keepAlive = true;
    bool _used = false;
    qint64 _sent = 0;
    int _status = 0;
    qsizetype _bodySize = 0;
};

// One request as the sync server hands it on: the method, the path without its query, the whole
// body and the address it came from. `direct`, when there is one, may send the answer early.
struct SyncHttpRequest {
    QByteArray method;
    QString path;
    QByteArray body;
    QHostAddress remote;
    std::shared_ptr<SyncHttpDirect> direct;
};

// The handler's answer; a 200 is sent as JSON, other statuses with an empty body unless one is given.
struct SyncHttpAnswer {
    int status = 200;
    QByteArray body;
};

using SyncHttpHandler = std::function<QCoro::Task<SyncHttpAnswer>(SyncHttpRequest)>;

// The small HTTP/1.1 server of the LAN sync protocol. It only takes POST bodies framed by
// Content-Length and holds every peer to fixed bounds, since any device on the network may connect:
// headers, body size, connections in all and per address, and a time limit per request. When every
// slot is taken, the idle connection of the address holding the most goes, so that a few peers'
// kept connections cannot keep everyone else out.
class SyncHttpServer : public QObject {
    Q_OBJECT
  public:
    struct Limits {
        qint64 maxHeaderBytes = 16 * 1024;
        qint64 maxBodyBytes = 64LL * 1024 * 1024;
        int maxConnections = 32;
        int maxPerAddress = 8;
        // A request must arrive whole within this time of the connection's last answer (or its
        // start), so a peer that trickles bytes cannot hold a connection open.
        int idleMs = 20000;
        // False: every answer closes its connection, as a peer that keeps none open.
        bool keepAlive = true;
    };

    explicit SyncHttpServer(SyncHttpHandler handler, QObject* parent = nullptr);
    SyncHttpServer(SyncHttpHandler handler, Limits limits, QObject* parent = nullptr);
    ~SyncHttpServer() override;

    // Listens on every IPv4 interface on a port the system picks; returns the port. A server that
    // listens already only returns its port. Throws StateError when the socket cannot be bound.
    quint16 listen();
    quint16 port() const;
    bool isListening() const;
    // Stops listening and drops every connection at once; answers still being made are discarded.
    void close();

    int connectionCount() const { return int(_connections.size()); }
    // Connections taken since the server was made.
    int acceptedCount() const { return _accepted; }

    // Builds one HTTP/1.1 response, or only its head for a body of that size.
    static QByteArray response(int status, const QByteArray& body, bool keepAlive);
    static QByteArray responseHead(int status, qsizetype bodySize, bool keepAlive);

  private:
    struct Connection;
    void _accept();
    void _read(const std::shared_ptr<Connection>& c);
    void _drop(const std::shared_ptr<Connection>& c);
    // Closes the idle connection of the address with the most connections (the longest idle of
    // them) to make room; false when no connection is idle.
    bool _makeRoom();
    void _refuse(QTcpSocket* socket, int status);
    void _answerAndClose(const std::shared_ptr<Connection>& c, int status);
    QCoro::Task<> _serve(std::shared_ptr<Connection> c, SyncHttpRequest request, bool keepAlive);

    SyncHttpHandler _handler;
    Limits _limits;
    QTcpServer* _server = nullptr;
    QHash<QTcpSocket*, std::shared_ptr<Connection>> _connections;
    QHash<quint32, int> _perAddress;
    int _accepted = 0;
    // Counts up at every accept and answer: the smaller a connection's mark, the longer it is idle.
    qint64 _ticks = 0;
};

} // namespace zelvora
