#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>

namespace zelvora {

// Where a fetch's connections go: the socket address and the Host header that names it.
struct SyncHttpAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    QByteArray hostHeader;
    // False when `host` is no literal IPv4 or IPv6 address; what is set is then an IPv6 one.
    bool set(const QString& host, quint16 port);
};

// One non-blocking HTTP/1.1 client connection, kept from request to request, driven by its
// owner's poll: it sends a request, reads the answer's head and its body (by its length, chunked
// or up to the close) and says when the answer is whole or what ended it. What the answer means,
// the owner reads.
class SyncHttpConnection {
  public:
    using Clock = std::chrono::steady_clock;
    enum class Phase { idle, connecting, sending, heading, body };
    enum class Step { pending, answered, failed };

    struct Terms {
        int connectMs = 8000;
        int responseMs = 30000;
        int bodyMs = 60000;
        qint64 maxAnswerBytes = 64LL * 1024 * 1024;
        // The failure of a connection the other side closed before its answer was whole.
        std::string closedText = "the peer closed the connection";
    };

    // What ended a request: one the request's failure reports with `status`, or, `overLimit`, an
    // answer too large to take.
    struct Failure {
        std::string message;
        int status = 0;
        bool overLimit = false;
    };

    // Grows without filling what it adds and keeps its room across answers: a chunk's answer is
    // nearly a megabyte, and fresh room costs a page fault every 4 KiB.
    struct Buffer {
        std::unique_ptr<char[]> data;
        size_t cap = 0, len = 0;
        Buffer() = default;
        Buffer(Buffer&& o) noexcept;
        Buffer& operator=(Buffer&& o) noexcept;
        void reserve(size_t n);
    };

    SyncHttpConnection() = default;
    ~SyncHttpConnection();
    SyncHttpConnection(SyncHttpConnection&& o) noexcept;
    SyncHttpConnection& operator=(SyncHttpConnection&&) = delete;
    SyncHttpConnection(const SyncHttpConnection&) = delete;
    SyncHttpConnection& operator=(const SyncHttpConnection&) = delete;

    bool busy() const { return phase != Phase::idle; }
    // What to poll the descriptor for in its phase.
    short events() const;

    // Sends `request` from its start, on the kept connection or a new one. Before any answer a
    // broken connection sends it once more on a new one, as a kept connection the other side
    // closed meanwhile is no failure of the request.
    Step send(const SyncHttpAddress& to, const Terms& terms, QByteArray request);
    // Moves the request as far as the descriptor lets it.
    Step step(const SyncHttpAddress& to, const Terms& terms);
    // Closes the descriptor and forgets the request and what came of it.
    void drop();
    void close();

    // Polls the busy ones of `conns` with `wakeFd` until one moves or the soonest deadline
    // passes; `whose[i]` is the one polled at `polled[i]`, the wake descriptor last. Returns what
    // poll returned, with its errno.
    template <class Connection>
    static int poll(std::vector<Connection>& conns, int wakeFd, std::vector<pollfd>& polled, std::vector<Connection*>& whose) {
        auto soonest = Clock::time_point::max();
        for (Connection& c : conns) {
            if (!c.busy()) continue;
            polled.push_back(pollfd{c.fd, c.events(), 0});
            whose.push_back(&c);
            soonest = std::min(soonest, c.deadline);
        }
        polled.push_back(pollfd{wakeFd, POLLIN, 0});
        return ::poll(polled.data(), nfds_t(polled.size()), waitMs(soonest));
    }

    // Set once `failed` was said.
    const Failure& failure() const { return _failure; }

    int fd = -1;
    Phase phase = Phase::idle;
    // The answer whole lies in `in`, its body from `headEnd` to `bodyEnd`.
    Buffer in;
    size_t headEnd = 0, bodyEnd = 0;
    int status = 0;
    Clock::time_point deadline;

  private:
    static int waitMs(Clock::time_point until);
    Step begin(const SyncHttpAddress& to, const Terms& terms);
    Step broken(const SyncHttpAddress& to, const Terms& terms, const std::string& why);
    Step fail(Failure failure);
    Step finished();
    // False while the head is not all here.
    bool head(const Terms& terms, std::optional<Failure>& failure);
    // False while the body is not all here.
    bool bodyDone(const Terms& terms, std::optional<Failure>& failure);

    QByteArray _out;
    qsizetype _outAt = 0;
    // The body's length from its head; none while it is chunked or runs to the close.
    std::optional<qint64> _length;
    bool _chunked = false;
    bool _closeAfter = false;
    // Chunked bodies are decoded in place: raw bytes from `_rawAt`, decoded ones up to `bodyEnd`.
    size_t _rawAt = 0;
    bool _answered = false;
    bool _retried = false;
    Failure _failure;
};

} // namespace zelvora
