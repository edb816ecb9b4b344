/*
 * Runs one HTTP/1.1 request at a time over a non-blocking socket as a small state machine. send()
 * calls begin() to reuse or open the descriptor, then the owner calls step() whenever poll()
 * reports it ready, moving through connecting, sending, heading and body. step() hands received
 * bytes to head() and then bodyDone(), which share one buffer and its offsets. A request ends
 * through finished(), which may keep the socket, or fail(), which closes it. Deadlines only bound
 * how long poll() waits; acting on a passed one is left to the owner.
 */
#include "services/sync/lan/sync_http_connection.h"

#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

namespace zelvora {

namespace {

constexpr qsizetype kMaxHead = 64 * 1024;

// Matches the name without regard to case and needs the colon right after it, so a longer header
// with the same start does not match. The value comes back trimmed and in lower case, which lets
// head() compare it with plain lower-case words.
bool headerIs(QByteArrayView line, QByteArrayView name, QByteArray& value) {
    if (line.size() <= name.size() || line[name.size()] != ':') return false;
    if (line.first(name.size()).compare(name, Qt::CaseInsensitive) != 0) return false;
    value = line.sliced(name.size() + 1).trimmed().toByteArray().toLower();
    return true;
}

SyncHttpConnection::Failure malformed(int status) { return {"malformed answer", status, false}; }

// The last field sets `overLimit`, which tells an oversized answer apart from the other failures.
SyncHttpConnection::Failure overLimit() { return {"answer over 64 MiB", 0, true}; }

} // namespace

bool SyncHttpAddress::set(const QString& host, quint16 port) {
    const QHostAddress parsed(host);
    address = sockaddr_storage{};
    if (parsed.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        // toIPv4Address() gives host byte order, while the socket address needs network order.
        in4->sin_addr.s_addr = htonl(parsed.toIPv4Address());
        length = sizeof(sockaddr_in);
        hostHeader = host.toLatin1() + ':' + QByteArray::number(port);
        return true;
    }
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    const Q_IPV6ADDR bytes = parsed.toIPv6Address();
    std::memcpy(&in6->sin6_addr, bytes.c, 16);
    in6->sin6_scope_id = parsed.scopeId().toUInt();
    length = sizeof(sockaddr_in6);
    // Brackets keep the address's own colons apart from the port: ::1 with port 8080 becomes
    // [::1]:8080.
    hostHeader = '[' + parsed.toString().toLatin1() + "]:" + QByteArray::number(port);
    return parsed.protocol() == QAbstractSocket::IPv6Protocol;
}

// The source's `cap` and `len` are zeroed along with its pointer, so a later reserve() on it
// allocates instead of trusting room it no longer owns.
SyncHttpConnection::Buffer::Buffer(Buffer&& o) noexcept
    : data(std::move(o.data)), cap(std::exchange(o.cap, 0)), len(std::exchange(o.len, 0)) {}

SyncHttpConnection::Buffer& SyncHttpConnection::Buffer::operator=(Buffer&& o) noexcept {
    data = std::move(o.data);
    cap = std::exchange(o.cap, 0);
    len = std::exchange(o.len, 0);
    return *this;
}

// Grows by at least half, so repeated small requests do not copy each time: with `cap` 100, asking
// for 120 allocates 150. Only the `len` bytes in use are copied. Growth moves the data, so
// pointers into the buffer must be taken again afterwards.
void SyncHttpConnection::Buffer::reserve(size_t n) {
    if (n <= cap) return;
    const size_t grown = std::max(n, cap + cap / 2);
    std::unique_ptr<char[]> more(new char[grown]);
    if (len) std::memcpy(more.get(), data.get(), len);
    data = std::move(more);
    cap = grown;
}

SyncHttpConnection::~SyncHttpConnection() { close(); }

// The source is left with descriptor -1 and idle, so its destructor cannot close the socket that
// now belongs to the new object.
SyncHttpConnection::SyncHttpConnection(SyncHttpConnection&& o) noexcept
    : fd(std::exchange(o.fd, -1)), phase(std::exchange(o.phase, Phase::idle)), in(std::move(o.in)), headEnd(o.headEnd),
      bodyEnd(o.bodyEnd), status(o.status), deadline(o.deadline), _out(std::move(o._out)), _outAt(o._outAt),
      _length(o._length), _chunked(o._chunked), _closeAfter(o._closeAfter), _rawAt(o._rawAt), _answered(o._answered),
      _retried(o._retried), _failure(std::move(o._failure)) {}

int SyncHttpConnection::waitMs(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    // The cast cuts off part milliseconds, so one is added to keep poll from waking just before
    // the deadline: 9.4 ms left waits 10. A deadline well past gives 0, and with no busy
    // connection the wait is capped at 60 seconds.
    return int(std::clamp<qint64>(left + 1, 0, 60000));
}

// A non-blocking connect reports its outcome by making the socket writable, so connecting waits
// for POLLOUT just as sending does.
short SyncHttpConnection::events() const {
    return short(phase == Phase::connecting || phase == Phase::sending ? POLLOUT : POLLIN);
}

// May be called repeatedly, since the descriptor becomes -1. It leaves `phase` alone; callers that
// end a request set that themselves.
void SyncHttpConnection::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void SyncHttpConnection::drop() {
    close();
    phase = Phase::idle;
    in.len = 0;
}

SyncHttpConnection::Step SyncHttpConnection::send(const SyncHttpAddress& to, const Terms& terms, QByteArray request) {
    _out = std::move(request);
    // Reset here and not in begin(), because broken() also goes through begin(); clearing it there
    // would allow retries without end.
    _retried = false;
    const Step begun = begin(to, terms);
    // A kept connection takes the request at once, without a turn of the poll.
    if (begun == Step::pending && phase == Phase::sending) return step(to, terms);
    return begun;
}

// Clears all that the previous answer left, including bytes still in the buffer, so an answer must
// be used before the next send(). `_out` stays, which is what lets a retry send the same request
// again from offset 0.
SyncHttpConnection::Step SyncHttpConnection::begin(const SyncHttpAddress& to, const Terms& terms) {
    _outAt = 0;
    in.len = 0;
    headEnd = 0;
    _length.reset();
    _chunked = _closeAfter = _answered = false;
    _rawAt = bodyEnd = 0;
    status = 0;
    deadline = Clock::now() + std::chrono::milliseconds(terms.connectMs);
    if (fd >= 0) {
        phase = Phase::sending;
        return Step::pending;
    }
    fd = ::socket(to.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail({std::strerror(errno), 0, false});
    const int on = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A connect that succeeds at once also enters connecting; step() then reads a socket error of
    // 0 and goes straight on to sending.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to.address), to.length) == 0 || errno == EINPROGRESS) {
        phase = Phase::connecting;
        return Step::pending;
    }
    return broken(to, terms, std::strerror(errno));
}

SyncHttpConnection::Step SyncHttpConnection::broken(const SyncHttpAddress& to, const Terms& terms, const std::string& why) {
    // Taken before begin() clears `_answered`. Once any complete head has arrived, even an interim
    // one, the request is not sent again.
    const bool before = !_answered;
    drop();
    if (before && !_retried) {
        _retried = true;
        return begin(to, terms);
    }
    return fail({why, before ? 0 : status, false});
}

SyncHttpConnection::Step SyncHttpConnection::fail(Failure failure) {
    close();
    phase = Phase::idle;
    _failure = std::move(failure);
    return Step::failed;
}

// The buffer and offsets stay as they are, so the owner can read the body even when the socket is
// closed here.
SyncHttpConnection::Step SyncHttpConnection::finished() {
    phase = Phase::idle;
    if (_closeAfter) close();
    return Step::answered;
}

SyncHttpConnection::Step SyncHttpConnection::step(const SyncHttpAddress& to, const Terms& terms) {
    if (phase == Phase::connecting) {
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        if (error == EINPROGRESS) return Step::pending;
        if (error != 0) return broken(to, terms, std::strerror(error));
        phase = Phase::sending;
    }
    if (phase == Phase::sending) {
        while (_outAt < _out.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
            // SIGPIPE could end the process.
            const ssize_t n = ::send(fd, _out.constData() + _outAt, size_t(_out.size() - _outAt), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Step::pending;
            if (n <= 0) return broken(to, terms, std::strerror(errno));
            _outAt += n;
        }
        phase = Phase::heading;
        deadline = Clock::now() + std::chrono::milliseconds(terms.responseMs);
        return Step::pending;
    }
    std::optional<Failure> failure;
    for (;;) {
        // Once the length is known, room for the whole answer is reserved in one go; until then
        // there is space for another 256 KiB. The `in.len + 1` below guarantees recv a non-zero
        // size, so a return of 0 can only mean that the other side closed.
        const size_t need = _length ? headEnd + size_t(*_length) : in.len + 256 * 1024;
        in.reserve(std::max(need, in.len + 1));
        const ssize_t n = ::recv(fd, in.data.get() + in.len, in.cap - in.len, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Step::pending;
        if (n <= 0) {
            if (phase == Phase::body && !_length && !_chunked) {
                bodyEnd = in.len;
                _closeAfter = true;
                return finished();
            }
            return broken(to, terms, n == 0 ? terms.closedText : std::string(std::strerror(errno)));
        }
        in.len += size_t(n);
        if (phase == Phase::heading) {
            const bool read = head(terms, failure);
            if (failure) return fail(std::move(*failure));
            if (!read) continue;
        }
        // Not an else branch: the read that completed the head may already hold part or all of the
        // body, and poll would not report those bytes again.
        if (phase == Phase::body) {
            const bool whole = bodyDone(terms, failure);
            if (failure) return fail(std::move(*failure));
            if (whole) return finished();
        }
    }
}

bool SyncHttpConnection::head(const Terms& terms, std::optional<Failure>& failure) {
    for (;;) {
        const QByteArrayView have(in.data.get(), qsizetype(in.len));
        const qsizetype end = have.indexOf("\r\n\r\n");
        if (end < 0) {
            // Without the blank line that ends a head, no more than 64 KiB is collected.
            if (have.size() > kMaxHead) failure = malformed(0);
            return false;
        }
        _answered = true;
        const QList<QByteArray> rows = have.first(end).toByteArray().split('\n');
        const QByteArray first = rows.value(0).trimmed();
        const QList<QByteArray> parts = first.split(' ');
        bool numeric = false;
        const int code = parts.size() >= 2 ? parts[1].toInt(&numeric) : 0;
        if (!first.startsWith("HTTP/1.") || !numeric || code < 100 || code > 999) {
            failure = malformed(0);
            return false;
        }
        const size_t rest = size_t(end + 4);
        if (code < 200) {
            // An interim answer: the real one follows.
            std::memmove(in.data.get(), in.data.get() + rest, in.len - rest);
            // The rest is moved to the front so the loop can parse the next head from offset 0; if
            // that is not here yet, the next pass returns false and step() reads on.
            in.len -= rest;
            continue;
        }
        status = code;
        // Any final status but 200 fails without reading its body. fail() closes the socket, so
        // the unread bytes cannot be taken for the next answer.
        if (code != 200) {
            failure = Failure{"HTTP " + std::to_string(code), code, false};
            return false;
        }
        // HTTP/1.1 connections persist unless told otherwise, while earlier versions close unless
        // keep-alive is given.
        bool keep = first.startsWith("HTTP/1.1");
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const QByteArray row = rows[i].trimmed();
            QByteArray value;
            if (headerIs(row, "content-length", value)) {
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                if (!ok || length < 0) {
                    failure = malformed(code);
                    return false;
                }
                // Checked before `_length` is set, because step() reserves memory by that value.
                if (length > terms.maxAnswerBytes) {
                    failure = overLimit();
                    return false;
                }
                _length = length;
            } else if (headerIs(row, "transfer-encoding", value)) {
                _chunked = value.endsWith("chunked");
            } else if (headerIs(row, "connection", value)) {
                if (value.contains("close")) keep = false;
                if (value.contains("keep-alive")) keep = true;
            } else if (headerIs(row, "content-encoding", value)) {
                if (value != "identity") {
                    failure = Failure{"answer in an encoding not asked for", code, false};
                    return false;
                }
            }
        }
        // Chunked framing overrides a stated length, whichever header came first.
        if (_chunked) _length.reset();
        _closeAfter = !keep;
        headEnd = _rawAt = bodyEnd = rest;
        phase = Phase::body;
        deadline = Clock::now() + std::chrono::milliseconds(terms.bodyMs);
        return true;
    }
}

// Runs after each read and picks up at `_rawAt`, so chunks already decoded are not parsed again.
bool SyncHttpConnection::bodyDone(const Terms& terms, std::optional<Failure>& failure) {
    // Counts raw bytes, so 64 KiB is allowed on top for chunk framing; the decoded size has its
    // own check below.
    if (in.len - headEnd > size_t(terms.maxAnswerBytes) + 64 * 1024) {
        failure = overLimit();
        return false;
    }
    if (_length) {
        if (in.len < headEnd + size_t(*_length)) return false;
        // One request at a time per connection: anything past the answer is no answer of ours.
        if (in.len > headEnd + size_t(*_length)) _closeAfter = true;
        bodyEnd = headEnd + size_t(*_length);
        return true;
    }
    // With neither a length nor chunks the body ends with the connection, which step() notices.
    if (!_chunked) return false;
    for (;;) {
        char* base = in.data.get();
        const QByteArrayView raw(base + _rawAt, qsizetype(in.len - _rawAt));
        const qsizetype eol = raw.indexOf("\r\n");
        if (eol < 0) {
            if (raw.size() > 1024) failure = malformed(status);
            return false;
        }
        QByteArray sizeText = raw.first(eol).toByteArray();
        const qsizetype semi = sizeText.indexOf(';');
        // Drops a chunk extension: "1a;x=1" leaves "1a", which is 26 bytes.
        if (semi >= 0) sizeText.truncate(semi);
        bool ok = false;
        const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0 || size > terms.maxAnswerBytes) {
            failure = malformed(status);
            return false;
        }
        if (size == 0) {
            // The trailer ends at an empty line.
            const qsizetype trailerEnd = raw.indexOf("\r\n\r\n", eol);
            return trailerEnd == eol || trailerEnd >= 0;
        }
        // Waits for the whole chunk and its closing line break, leaving `_rawAt` on the size line.
        // For "5\r\nhello\r\n", `eol` is 1 and 1 + 2 + 5 + 2 = 10 bytes are needed; 5 are then
        // copied and `_rawAt` moves on by 10.
        if (raw.size() < eol + 2 + size + 2) return false;
        // Decoded bytes never overtake the raw ones, since each chunk loses its framing. Source
        // and target may still overlap, hence memmove.
        std::memmove(base + bodyEnd, raw.data() + eol + 2, size_t(size));
        bodyEnd += size_t(size);
        _rawAt += size_t(eol + 2 + size + 2);
        if (bodyEnd - headEnd > size_t(terms.maxAnswerBytes)) {
            failure = overLimit();
            return false;
        }
    }
}

} // namespace zelvora
