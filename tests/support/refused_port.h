#pragma once

#include <QtGlobal>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zelvora::test {

// A loopback port where connections are refused for as long as this lives. A port that a server
// listened on and closed is free again: the next server to listen, in a test running beside,
// may be given it and then takes this test's requests as its own.
class RefusedPort {
  public:
    RefusedPort() {
        // Bound without SO_REUSEADDR and never listening: a connection is answered with a reset,
        // and no other socket is given the port while it is held.
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (_fd >= 0 && ::bind(_fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            _port = ntohs(address.sin_port);
    }
    ~RefusedPort() {
        if (_fd >= 0) ::close(_fd);
    }
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    // None when no port could be held.
    quint16 port() const { return _port; }

  private:
    int _fd = -1;
    quint16 _port = 0;
};

} // namespace zelvora::test
