#pragma once

#include "models/email_account.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

namespace zelvora::test {

// A server on 127.0.0.1 that says what the script says: for what Dovecot will not do.
class ScriptedImapServer : public QObject {
  public:
    // Given the line received (without CRLF), the bytes to answer; `close` ends the connection.
    std::function<QByteArray(const QByteArray& line, bool& close)> answer;
    QByteArray greeting = "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n";
    QByteArray received;
    // Bytes written per turn of the event loop, each on its way at once; 0 writes an answer whole.
    int dribble = 0;
    // Once the script sets it, nothing more is read: what the peer sends piles up in its socket.
    bool deaf = false;

    bool listen() {
        connect(&_drip, &QTimer::timeout, this, [this] { _dripOnce(); });
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = _server.nextPendingConnection()) {
                s->setParent(this);
                s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                if (!greeting.isEmpty()) _send(s, greeting);
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    if (deaf) return;
                    const QByteArray in = s->readAll();
                    received += in;
                    _buffer += in;
                    qsizetype crlf;
                    while ((crlf = _buffer.indexOf("\r\n")) >= 0) {
                        const QByteArray line = _buffer.left(crlf);
                        _buffer.remove(0, crlf + 2);
                        bool close = false;
                        if (answer) _send(s, answer(line, close));
                        if (deaf) {
                            // A small kernel buffer that stops growing, and none of Qt's.
                            s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
                            s->setReadBufferSize(1);
                            return;
                        }
                        if (close) {
                            _closing = s;
                            if (_out.isEmpty()) _close();
                            return;
                        }
                    }
                });
            }
        });
        return _server.listen(QHostAddress::LocalHost, 0);
    }
    int port() const { return _server.serverPort(); }
    static QByteArray tagOf(const QByteArray& line) { return line.left(line.indexOf(' ')); }

  private:
    void _send(QTcpSocket* s, const QByteArray& bytes) {
        if (dribble <= 0) {
            s->write(bytes);
            return;
        }
        _out += bytes;
        _to = s;
        if (!_drip.isActive()) _drip.start(0);
    }
    void _dripOnce() {
        if (!_to || _out.isEmpty()) {
            _drip.stop();
            return;
        }
        _to->write(_out.left(dribble));
        _out.remove(0, dribble);
        _to->flush();
        if (_out.isEmpty()) {
            _drip.stop();
            if (_closing) _close();
        }
    }
    void _close() {
        QTcpSocket* s = _closing;
        _closing = nullptr;
        if (!s) return;
        s->flush();
        s->disconnectFromHost();
    }

    QTcpServer _server;
    QByteArray _buffer;
    QByteArray _out;
    QPointer<QTcpSocket> _to;
    QPointer<QTcpSocket> _closing;
    QTimer _drip;
};

// An IMAP account of a scripted server, without TLS.
inline EmailAccount scriptedAccount(const QString& id, const ScriptedImapServer& server) {
    EmailAccount a;
    a.id = id;
    a.incomingHost = QStringLiteral("127.0.0.1");
    a.incomingPort = server.port();
    a.incomingSsl = false;
    a.username = QStringLiteral("u");
    a.password = QStringLiteral("p");
    return a;
}

} // namespace zelvora::test
