#pragma once

#include "support/local_ai_server.h"

#include <QByteArray>
#include <QString>
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zelvora::test {

// An HTTP server on threads of its own that answers every request with an endless event stream
// of one repeated block (`word` as its delta), written as fast as the client's side takes it: it
// keeps writing while the UI thread is held.
class ThreadedFlood {
  public:
    explicit ThreadedFlood(const QString& word = QStringLiteral("flood ")) {
        _listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(_listen, 8);
        socklen_t len = sizeof addr;
        ::getsockname(_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        _port = ntohs(addr.sin_port);
        QByteArray events;
        while (events.size() < 64 * 1024) events += LocalAiServer::deltaEvent(word);
        _chunk = QByteArray::number(events.size(), 16) + "\r\n" + events + "\r\n";
        _accepting = std::thread([this] { _accept(); });
    }
    ~ThreadedFlood() {
        _stop = true;
        ::shutdown(_listen, SHUT_RDWR);
        ::close(_listen);
        _accepting.join();
        {
            // A client that stopped reading would hold a writer in send() for ever.
            const std::lock_guard lock(_mutex);
            for (const int c : _open) ::shutdown(c, SHUT_RDWR);
        }
        for (std::thread& t : _serving) t.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(_port); }
    std::atomic<qint64> sent{0};

  private:
    void _accept() {
        while (!_stop) {
            const int c = ::accept(_listen, nullptr, nullptr);
            if (c < 0) return;
            const std::lock_guard lock(_mutex);
            _open.push_back(c);
            _serving.emplace_back([this, c] { _serve(c); });
        }
    }
    void _serve(int c) {
        QByteArray request;
        char buf[4096];
        while (!request.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, n);
        }
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
        bool ok = ::send(c, head.constData(), head.size(), MSG_NOSIGNAL) == head.size();
        while (ok && !_stop) {
            const ssize_t n = ::send(c, _chunk.constData(), _chunk.size(), MSG_NOSIGNAL);
            ok = n > 0;
            if (ok) sent += n;
            if (n > 0 && n < _chunk.size()) ok = false;
        }
        const std::lock_guard lock(_mutex);
        std::erase(_open, c);
        ::close(c);
    }

    int _listen = -1;
    quint16 _port = 0;
    QByteArray _chunk;
    std::atomic<bool> _stop{false};
    std::mutex _mutex;
    std::vector<int> _open;
    std::vector<std::thread> _serving;
    std::thread _accepting;
};

} // namespace zelvora::test
