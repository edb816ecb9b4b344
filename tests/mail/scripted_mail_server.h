#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

namespace zelvora::test {

// A server on 127.0.0.1 that says what the script says: for what Dovecot will not do.
class ScriptedImapServer : public QObject {
  public:
    // Given the line received (without CRLF), the bytes to answer; `close` ends the connection.
    std::function<QByteArray(const QByteArray& line, bool& close)> answer;
    QByteArray greeting = "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n";
    QByteArray received;

    bool listen() {
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = _server.nextPendingConnection()) {
                s->setParent(this);
                if (!greeting.isEmpty()) s->write(greeting);
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    const QByteArray in = s->readAll();
                    received += in;
                    _buffer += in;
                    qsizetype crlf;
                    while ((crlf = _buffer.indexOf("\r\n")) >= 0) {
                        const QByteArray line = _buffer.left(crlf);
                        _buffer.remove(0, crlf + 2);
                        bool close = false;
                        if (answer) s->write(answer(line, close));
                        if (close) {
                            s->flush();
                            s->disconnectFromHost();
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
    QTcpServer _server;
    QByteArray _buffer;
};

} // namespace zelvora::test
