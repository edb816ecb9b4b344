/*
 * Speaks IMAP, POP3 and SMTP as coroutines that suspend on socket signals. MailConnection opens
 * the socket, turns on TLS, gathers incoming bytes in _in and writes outgoing ones; the three
 * clients cut answers out of _in and build their commands on top. A client connects first, which
 * also settles the encryption, then logs in and sends one command at a time, because the next
 * answer in the buffer is taken as the one to the command in progress. Once _broken is set,
 * isConnected() is false and a new connectTo() is needed. An ImapClient may live on its own
 * thread: its coroutines, called from elsewhere, hop there first, so the socket and the buffer
 * stay with one thread.
 */
#include "services/mail/mail_transport.h"

#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <cstring>
#include <unicode/ucnv.h>

namespace zelvora {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

// Shared by the whole process and read in _open(), so a change reaches connections opened
// afterwards and leaves those already up as they are.
QList<QSslCertificate>& imapExtraTrust() {
    static QList<QSslCertificate> trust;
    return trust;
}

bool& imapLoopbackIsRemote() {
    static bool remote = false;
    return remote;
}

// Each ImapClient copies these caps when it is constructed, so a change affects the clients made
// after it.
ImapClient::AnswerCaps& imapAnswerCaps() {
    static ImapClient::AnswerCaps caps;
    return caps;
}

// Bounds the recursion of ImapTokenizer::next(), which calls itself for what stands inside a list.
// Without it, an answer of many thousand "(" would use up the thread's stack.
constexpr int kImapMaxDepth = 64;

// Reads one complete answer, literals included, from left to right. `s` is a reference, so the
// bytes must outlive the tokenizer, and `i` stands just past the last token read. With
// copyLiterals off, a literal's text stays empty and its place and size are all that is recorded.
struct ImapTokenizer {
    const QByteArray& s;
    qsizetype i = 0;
    bool copyLiterals = true;

    void skipSpaces() {
        while (i < s.size() && s[i] == ' ') ++i;
    }
    static bool atomEnd(char c) { return c == ' ' || c == '(' || c == ')' || c == '\r' || c == '\n' || c == '"'; }

    // Reads the one token that starts at `i` and throws MailError on malformed input instead of
    // returning half a token. The caller must know that something other than spaces is left, since
    // the end of the input is an error here.
    ImapToken next(int depth) {
        if (depth > kImapMaxDepth) throw MailError(QStringLiteral("IMAP answer nested too deeply"));
        skipSpaces();
        if (i >= s.size()) throw MailError(QStringLiteral("IMAP answer ends early"));
        const char c = s[i];
        if (c == '(') {
            ++i;
            ImapToken list;
            list.kind = ImapToken::Kind::list;
            // A nested list consumes its own ")" in the recursive call, so the ")" seen here
            // closes this list. "()" gives a list without items.
            for (;;) {
                skipSpaces();
                if (i >= s.size()) throw MailError(QStringLiteral("IMAP list not closed"));
                if (s[i] == ')') {
                    ++i;
                    return list;
                }
                list.items.append(next(depth + 1));
            }
        }
        // The list loop takes every ")" that has an opener, so one that gets here belongs to no
        // list.
        if (c == ')') throw MailError(QStringLiteral("IMAP answer has a stray parenthesis"));
        if (c == '"') {
            ++i;
            ImapToken t;
            t.kind = ImapToken::Kind::string;
            while (i < s.size() && s[i] != '"') {
                // The backslash is dropped and the character after it taken as it is, so a\"b
                // inside the quotes reads as a"b and the escaped quote does not end the string.
                if (s[i] == '\\' && i + 1 < s.size()) ++i;
                t.text.append(s[i]);
                ++i;
            }
            if (i >= s.size()) throw MailError(QStringLiteral("IMAP string not closed"));
            ++i;
            // A quoted "NIL" leaves here as a string; the nil kind is given to the bare atom
            // alone.
            return t;
        }
        if (c == '{') {
            const qsizetype close = s.indexOf('}', i);
            if (close < 0) throw MailError(QStringLiteral("IMAP literal not closed"));
            // Digits only, and checked against the cap and the bytes left before anything is
            // allocated: a sum with a hostile size could wrap past the line's end.
            QByteArray digits = close - i - 1 <= 21 ? s.mid(i + 1, close - i - 1) : QByteArray();
            // "{5+}" is the form of a literal that needs no go-ahead; it is measured like "{5}".
            if (digits.endsWith('+')) digits.chop(1);
            bool ok = !digits.isEmpty() && digits.size() <= 20;
            for (char d : std::as_const(digits))
                if (d < '0' || d > '9') ok = false;
            // Twenty digits can exceed 64 bits; the conversion then clears `ok` and the next line
            // refuses the size.
            const qint64 n = ok ? digits.toLongLong(&ok) : -1;
            if (!ok || n < 0 || n > ImapClient::kMaxLiteral) throw MailError(QStringLiteral("IMAP literal too large or unreadable"));
            const qsizetype left = s.size() - close - 1;
            // Subtracting from the bytes left cannot overflow, as adding `n` to a position could.
            // For "{5}" CRLF "hello", ten bytes in all, close is 2, left is 7, and 5 fits in 7 -
            // 2.
            if (left < 2 || s.mid(close + 1, 2) != "\r\n" || n > left - 2) throw MailError(QStringLiteral("IMAP literal is cut"));
            ImapToken t;
            t.kind = ImapToken::Kind::string;
            // Counted from the start of the line, so a caller that left the literal in place can
            // cut it out later, as long as it keeps those same bytes.
            t.literalAt = close + 3;
            t.literalSize = n;
            if (copyLiterals) t.text = s.mid(close + 3, n);
            i = close + 3 + n;
            return t;
        }
        ImapToken t;
        const qsizetype start = i;
        while (i < s.size() && !atomEnd(s[i])) {
            if (s[i] == '[') {
                // A section ("BODY[HEADER.FIELDS (SUBJECT)]") belongs to its atom, spaces and all.
                const qsizetype close = s.indexOf(']', i);
                if (close < 0) throw MailError(QStringLiteral("IMAP section not closed"));
                // The atom goes on after the bracket: "BODY[]<0>" is one token, not two.
                i = close + 1;
                continue;
            }
            ++i;
        }
        // Only a line break ends an atom before it starts; left there, it would be read as an
        // empty atom again and again.
        if (i == start) throw MailError(QStringLiteral("IMAP answer has a line break outside a literal"));
        t.text = s.mid(start, i - start);
        // The text is kept next to the nil kind. Callers must look at the kind, or an absent value
        // would read as the word NIL.
        if (t.text.compare("NIL", Qt::CaseInsensitive) == 0) t.kind = ImapToken::Kind::nil;
        return t;
    }
};

// Where the digits of a literal's announcement ("{123}" or "{123+}") at the end of
// `in[from, crlf)` start and end; none when the line ends otherwise. Read by hand: every line of
// every answer passes here on the connection's thread, and a pattern match cost more than the
// rest of the scan.
std::optional<std::pair<qsizetype, qsizetype>> imapLiteralDigits(const QByteArray& in, qsizetype from, qsizetype crlf) {
    // For the line "* 1 FETCH (BODY[] {12}" with from 0, crlf is 22 and the "}" is at 21. The walk
    // back over the digits stops at 19 with "{" before it, so the result is 19 and 21.
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The shortest announcement, "{1}", has three characters; the test also keeps the look-back
    // below inside the line.
    if (crlf - from < 3 || in[crlf - 1] != '}') return std::nullopt;
    qsizetype end = crlf - 1;
    if (in[end - 1] == '+') --end;
    qsizetype start = end;
    while (start > from && end - start <= 20 && digit(in[start - 1])) --start;
    // The walk stops at 21 digits, which is enough to tell that there are more than 20. A start
    // equal to `from` has no room for the "{", and in[start - 1] would belong to what came before.
    if (end == start || end - start > 20 || start == from || in[start - 1] != '{') return std::nullopt;
    return std::pair{start, end};
}

} // namespace

// Returns the offset just past the first whole answer, or -1 while bytes are missing. Between
// calls the buffer may only grow at its end, because the positions reached are kept; once the
// answer is cut off, a fresh scan is needed. With "* 1 FETCH (BODY[] {5}" CRLF "hello)" CRLF, the
// first CRLF is at 21, _needed becomes 21 + 2 + 5 = 28, the second is found at 29 and the result
// is 31.
qsizetype ImapResponseScan::end(const QByteArray& in) {
    for (;;) {
        if (_needed > 0) {
            // A literal's bytes are waited for by count and not searched, since a message body is
            // full of CRLFs that end nothing.
            if (in.size() < _needed) return -1;
            _from = _searched = _needed;
            _needed = 0;
        }
        // A CR at the end of what was searched may be the first half of the CRLF.
        const qsizetype crlf = in.indexOf("\r\n", std::max(_from, _searched - 1));
        if (crlf < 0) {
            // Measured from the end of the last literal, so the literals themselves do not count
            // towards the line's limit.
            if (in.size() - _from > ImapClient::kMaxLine) throw MailError(QStringLiteral("IMAP answer line too long"));
            _searched = in.size();
            return -1;
        }
        if (crlf - _from > ImapClient::kMaxLine) throw MailError(QStringLiteral("IMAP answer line too long"));
        // Only the tail of the line can announce a literal.
        const auto digits = imapLiteralDigits(in, _from, crlf);
        if (!digits) return crlf + 2;
        qint64 n = 0;
        // It multiplies only while `n` is within the cap, so `n` cannot get past ten times the cap
        // plus nine, however many digits were announced.
        for (qsizetype i = digits->first; i < digits->second && n <= ImapClient::kMaxLiteral; ++i) n = n * 10 + (in[i] - '0');
        if (n > ImapClient::kMaxLiteral)
            throw MailError(QStringLiteral("IMAP answer too large: %1 bytes announced")
                                .arg(QString::fromLatin1(in.mid(digits->first, digits->second - digits->first))));
        // The answer goes on after its literal and may announce another, so the loop runs again
        // from there.
        _needed = crlf + 2 + qsizetype(n);
    }
}

qsizetype imapResponseEnd(const QByteArray& in) { return imapResponseEnd(in, nullptr); }

// Scans from the start of the buffer each time and keeps nothing between calls. `needed` is
// written only while a literal is awaited, so the caller must give it a starting value.
qsizetype imapResponseEnd(const QByteArray& in, qsizetype* needed) {
    ImapResponseScan scan;
    const qsizetype end = scan.end(in);
    if (end < 0 && needed && scan.needed() > 0) *needed = scan.needed();
    return end;
}

namespace {

// Finds what a quoted string cannot carry: line breaks, NUL, DEL and bytes beyond ASCII. login()
// sends such text as a literal, while _select() and append() refuse a mailbox name that holds it.
bool imapNeedsLiteral(const QByteArray& text) {
    for (char c : text)
        if (c == '\r' || c == '\n' || c == '\0' || static_cast<unsigned char>(c) > 0x7E) return true;
    return false;
}

} // namespace

namespace {

// A line of spaces or no bytes gives an empty list. One malformed token throws, and the tokens
// read before it are lost with it.
QList<ImapToken> imapTokensOf(const QByteArray& line, bool copyLiterals) {
    ImapTokenizer t{line, 0, copyLiterals};
    QList<ImapToken> out;
    for (;;) {
        t.skipSpaces();
        if (t.i >= line.size()) return out;
        out.append(t.next(0));
    }
}

} // namespace

QList<ImapToken> imapTokens(const QByteArray& line) { return imapTokensOf(line, true); }

// For large answers: a message body is not copied a second time. Its token has empty text, and the
// caller cuts the body from `line` by literalAt and literalSize.
QList<ImapToken> imapTokensLiteralsInPlace(const QByteArray& line) { return imapTokensOf(line, false); }

QList<ImapToken> ImapLine::tokens() const { return imapTokens(bytes); }

ImapClient::ImapClient() : _caps(imapAnswerCaps()) {}

// The end runs as a chain: the last shared_ptr posts the client's deletion to its own thread, the
// client's destroyed signal quits that thread, and its finished signal has the QThread object
// deleted.
std::shared_ptr<ImapClient> ImapClient::onOwnThread() {
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("imap"));
    // Deleted on the thread that made it, once its own has ended.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Made without a parent, because Qt does not move an object that has one to another thread.
    auto* client = new ImapClient;
    // From the move on, _foreign() is true for the creating thread, and its calls are posted or
    // hopped instead of touching the socket.
    client->_ownThread = true;
    client->moveToThread(thread);
    // The thread ends with its client.
    QObject::connect(client, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
    // Started last, with the connections for its end already in place.
    thread->start();
    // Deleted on its own thread, after whatever was posted to it before; its socket goes with it.
    return std::shared_ptr<ImapClient>(client, [](ImapClient* c) { c->deleteLater(); });
}

void ImapClient::setAnswerCapsForTests(const AnswerCaps& caps) { imapAnswerCaps() = caps; }

// The counters belong to the caller and cover one command. The 2 stands for the CRLF that
// _readLine() cut off: a line of 100 bytes is charged as 102.
void ImapClient::_chargeAnswer(qint64& bytes, qint64& lines, const ImapLine& line) {
    bytes += line.bytes.size() + 2;
    ++lines;
    if (bytes > _caps.bytes || lines > _caps.lines) {
        // The rest of the answer is never read: what the server keeps sending goes with the socket.
        disconnectNow();
        throw MailError(l10n().tr(QStringLiteral("mailAnswerTooLarge")));
    }
}

// Must run on the object's own thread, which the deleter in onOwnThread() sees to. There
// disconnectNow() ends the socket directly instead of posting a call to an object that is being
// destroyed.
MailConnection::~MailConnection() { disconnectNow(); }

void MailConnection::setExtraTrustForTests(const QList<QSslCertificate>& authorities) { imapExtraTrust() = authorities; }

void MailConnection::setLoopbackCountsAsRemoteForTests(bool remote) { imapLoopbackIsRemote() = remote; }

bool MailConnection::isLoopbackHost(const QString& host) {
    if (imapLoopbackIsRemote()) return false;
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Turns a"b into "a\"b". Line breaks pass through unchanged and would end the command early, so
// callers test the text with imapNeedsLiteral() before anything is sent.
QByteArray ImapClient::quoted(const QByteArray& text) {
    QByteArray out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.append('\\');
        out.append(c);
    }
    return out + '"';
}

// IMAP writes mailbox names in a modified UTF-7 where "&" opens an encoded run: "Entw&APw-rfe" is
// "Entwürfe". Without an "&" a pure ASCII name stands for itself. nullopt means the bytes are not
// in that form, and the callers here then read them as UTF-8.
std::optional<QString> ImapClient::decodeMailboxName(const QByteArray& encoded) {
    if (!encoded.contains('&')) {
        for (char c : encoded)
            if (static_cast<unsigned char>(c) > 0x7F) return std::nullopt;
        return QString::fromLatin1(encoded);
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open("IMAP-mailbox-name", &status);
    if (U_FAILURE(status) || !conv) return std::nullopt;
    // ICU would by default put a replacement character for bad input and report success; stopping
    // turns it into a failure the caller can see.
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // No encoded byte yields more than one UTF-16 unit, so the encoded length is enough, and the
    // extra one leaves room for the terminator.
    QString out(encoded.size() + 1, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), encoded.constData(),
                                    int32_t(encoded.size()), &status);
    ucnv_close(conv);
    if (U_FAILURE(status)) return std::nullopt;
    out.truncate(n);
    return out;
}

// Printable ASCII without "&" goes out unchanged. The "&" itself has to be escaped, so "R&D" takes
// the converter's way and becomes "R&-D".
std::optional<QByteArray> ImapClient::encodeMailboxName(const QString& name) {
    bool ascii = true;
    for (QChar c : name)
        if (c.unicode() > 0x7E || c.unicode() < 0x20) ascii = false;
    if (ascii && !name.contains(QLatin1Char('&'))) return name.toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open("IMAP-mailbox-name", &status);
    if (U_FAILURE(status) || !conv) return std::nullopt;
    ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // An encoded run costs several bytes per character. Should the room still not do, ICU reports
    // a failure, and the caller gets nullopt instead of a cut name.
    QByteArray out(name.size() * 8 + 16, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(conv, out.data(), int32_t(out.size()), reinterpret_cast<const UChar*>(name.constData()),
                                      int32_t(name.size()), &status);
    ucnv_close(conv);
    if (U_FAILURE(status)) return std::nullopt;
    out.truncate(n);
    return out;
}

// False on every thread for an object without a thread of its own, so such a connection must be
// used on the thread it lives on.
bool MailConnection::_foreign() const { return _ownThread && QThread::currentThread() != thread(); }

// A QSslSocket may not be touched from another thread, so a foreign caller is answered from the
// flags, which the stateChanged handler and disconnectNow() keep up.
bool MailConnection::isConnected() const {
    if (_foreign()) return _socketUp && !_broken;
    return _socket && !_broken && _socket->state() == QAbstractSocket::ConnectedState;
}

bool ImapClient::hasCapability(const QString& name) const {
    return _capabilities.contains(name, Qt::CaseInsensitive);
}

// May be called again at any time; without a socket it changes nothing but _socketUp.
void MailConnection::disconnectNow() {
    if (_foreign()) {
        // The flags change at once, so the caller sees the connection as gone although the socket
        // ends later, on its own thread.
        _broken = true;
        _socketUp = false;
        QMetaObject::invokeMethod(this, [this] { disconnectNow(); }, Qt::QueuedConnection);
        return;
    }
    _socketUp = false;
    if (!_socket) return;
    QSslSocket* socket = _socket;
    // Cleared before the abort: a coroutine suspended on this socket compares it with _socket when
    // it wakes, finds them different and throws instead of reading on.
    _socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    // Not deleted directly, since this may run inside one of the socket's own signals. abort() has
    // already dropped what was not yet written.
    socket->deleteLater();
    _broken = true;
}

// For a caller that cannot suspend. It hands over LOGOUT, waits at most `limit` for bytes to leave
// and does not read the answer; a limit of zero skips the LOGOUT and just drops the connection.
void ImapClient::logoutBlocking(milliseconds limit) {
    if (_foreign()) {
        // Its thread never waits for the caller's, so the caller may wait for it.
        QMetaObject::invokeMethod(this, [this, limit] { logoutBlocking(limit); }, Qt::BlockingQueuedConnection);
        return;
    }
    if (isConnected() && limit.count() > 0) {
        _sent.append(QStringLiteral("LOGOUT"));
        _socket->write("z" + QByteArray::number(++_tag) + " LOGOUT\r\n");
        _socket->waitForBytesWritten(int(limit.count()));
    }
    disconnectNow();
}

namespace {

// A certificate problem in the UI language: the common ones in our own words, the rare rest as the
// toolkit words them (its texts follow the UI language as well).
QString mailCertificateProblem(const QSslError& error) {
    const char* key = nullptr;
    switch (error.error()) {
    case QSslError::HostNameMismatch:
        key = "mailTlsHostMismatch";
        break;
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
        key = "mailTlsSelfSigned";
        break;
    // These verdicts all mean that the chain leads to no known authority. They share one text, and
    // the sslErrors handler in _open() lists a text once.
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        key = "mailTlsUnknownIssuer";
        break;
    case QSslError::CertificateExpired:
        key = "mailTlsExpired";
        break;
    case QSslError::CertificateNotYetValid:
        key = "mailTlsNotYetValid";
        break;
    case QSslError::CertificateRevoked:
        key = "mailTlsRevoked";
        break;
    default:
        return error.errorString();
    }
    return l10n().tr(QString::fromLatin1(key));
}

} // namespace

// Certificate reasons come first, because the socket's own error would then say no more than that
// the handshake failed. To be asked before disconnectNow(), which takes the socket away.
QString MailConnection::_failureText() const {
    if (!_sslErrors.isEmpty()) return l10n().t(QStringLiteral("mailTlsUntrusted"), {{QStringLiteral("reasons"), _sslErrors.join(QStringLiteral("; "))}});
    if (!_socket) return QStringLiteral("not connected");
    // Qt's text would end in the TLS library's English.
    if (_socket->error() == QAbstractSocket::SslHandshakeFailedError) return l10n().tr(QStringLiteral("mailTlsHandshake"));
    return _socket->errorString();
}

// Returns with more bytes in _in, or throws. The bytes need not complete a line, so the callers
// loop around it.
QCoro::Task<> MailConnection::_waitForBytes(Clock::time_point deadline) {
    if (!_socket) throw MailError(QStringLiteral("connection closed"));
    // Bytes already received are taken before the state is looked at, so a last answer survives a
    // server that closes right after it.
    if (_socket->bytesAvailable() > 0) {
        _readAvailable();
        co_return;
    }
    if (_socket->state() != QAbstractSocket::ConnectedState) {
        _broken = true;
        throw MailError(QStringLiteral("connection closed by the server"));
    }
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) throw MailTimeout(QStringLiteral("timed out waiting for the server"));
    // During the wait another call may end or replace the socket; the QPointer then reads as null
    // instead of dangling.
    QPointer<QSslSocket> socket = _socket;
    SignalWait wait(left);
    wait.endOn(socket.data(), &QSslSocket::readyRead);
    wait.endOn(socket.data(), &QSslSocket::disconnected);
    wait.endOn(socket.data(), &QAbstractSocket::errorOccurred);
    const SignalWait::End end = co_await wait;
    // A new socket in _socket belongs to another connection, whose bytes must not be read by this
    // wait.
    if (!socket || socket != _socket) throw MailError(QStringLiteral("connection closed"));
    // Bytes count more than the reason the wait ended: an answer and a disconnect may arrive
    // together.
    if (socket->bytesAvailable() > 0) {
        _readAvailable();
        co_return;
    }
    // After a timeout too, since the late answer would otherwise be taken for the answer to the
    // next command.
    _broken = true;
    if (end == SignalWait::End::timeout) throw MailTimeout(QStringLiteral("timed out waiting for the server"));
    throw MailError(QStringLiteral("connection closed by the server"));
}

// Reads straight into the end of _in, without a buffer between. The buffer is grown first and cut
// back to what really came; a failed read gives -1, which counts as nothing.
void MailConnection::_readAvailable() {
    const qint64 available = _socket->bytesAvailable();
    const qsizetype at = _in.size();
    _in.resize(at + available);
    const qint64 got = _socket->read(_in.data() + at, available);
    _in.truncate(at + std::max<qint64>(got, 0));
}

// Gives one whole answer without its final CRLF, with the literals still inside. With `progress`
// the deadline moves on whenever bytes arrive, so `limit` bounds the silence and not the whole
// transfer. `room` is what the command's answer may still hold.
QCoro::Task<ImapLine> ImapClient::_readLine(Clock::time_point deadline, milliseconds limit, bool progress, qint64 room) {
    for (;;) {
        qsizetype end = -1;
        try {
            end = _scan.end(_in);
        } catch (...) {
            // When the scan throws, nobody can tell where the next answer begins, so the
            // connection is of no further use.
            _broken = true;
            throw;
        }
        if (end >= 0) {
            // The old positions refer to bytes that are about to leave _in.
            _scan = ImapResponseScan();
            // Whichever of the line and the rest is smaller is copied: a message's literal may be
            // a quarter of a gigabyte, and the UI thread would wait for its copy; the answers
            // behind a short line may fill the whole buffer.
            if (end - 2 >= _in.size() - end) {
                // With 1050 bytes buffered and end at 1000, the 50 behind are copied and the
                // buffer itself becomes the line. With end at 50, the line is copied and the rest
                // stays.
                QByteArray rest = _in.mid(end);
                _in.truncate(end - 2);
                ImapLine line{std::move(_in)};
                _in = std::move(rest);
                co_return line;
            }
            ImapLine line{_in.left(end - 2)};
            _in.remove(0, end);
            co_return line;
        }
        // A literal the answer has no room for is refused before any of it is read.
        if (_scan.needed() > room) {
            disconnectNow();
            throw MailError(l10n().tr(QStringLiteral("mailAnswerTooLarge")));
        }
        // An announced literal gets its room at once, not by doublings that copy what came.
        if (_scan.needed() > 0) _in.reserve(_scan.needed() + 4096);
        const qsizetype before = _in.size();
        co_await _waitForBytes(deadline);
        if (progress && _in.size() > before) deadline = Clock::now() + limit;
    }
}

// Returns once the socket has taken the bytes, which is before they have left; _drainWrites()
// waits for that.
QCoro::Task<> MailConnection::_send(QByteArray bytes) {
    if (!isConnected()) throw MailError(QStringLiteral("not connected"));
    if (_socket->write(bytes) != bytes.size()) {
        // Part of a command may already be queued and cannot be taken back, so nothing may follow
        // it on this connection.
        _broken = true;
        throw MailError(QStringLiteral("could not send: ") + _socket->errorString());
    }
    // Left to the socket, the bytes would wait a turn of the event loop to be encrypted and
    // another for room in the kernel's buffer, and the answer with them. Flushed, they leave now,
    // behind whatever a paced write left queued: the socket's buffer keeps their order.
    _socket->flush();
    // Nothing is awaited in this body, and without a co_return it would not be a coroutine.
    co_return;
}

// Understands the code inside another answer, "* OK [CAPABILITY IMAP4rev1 STARTTLS] ready", and
// the untagged line of its own. A match replaces the whole list; a line with neither leaves it
// alone.
void ImapClient::_noteCapabilities(const QByteArray& line) {
    static const QRegularExpression code(QStringLiteral("\\[CAPABILITY ([^\\]]*)\\]"), QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromLatin1(line);
    const QRegularExpressionMatch m = code.match(text);
    if (m.hasMatch()) {
        _capabilities = m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return;
    }
    if (text.startsWith(QStringLiteral("* CAPABILITY "), Qt::CaseInsensitive))
        _capabilities = text.mid(13).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QCoro::Task<> ImapClient::_refreshCapabilities(milliseconds limit) {
    // Emptied first, so that an answer without a list leaves none rather than the one from before,
    // which may date from the time without encryption.
    _capabilities.clear();
    const ImapReply reply = co_await command("CAPABILITY", limit);
    for (const ImapLine& line : reply.untagged) _noteCapabilities(line.bytes);
    if (!reply.ok()) throw MailError(QStringLiteral("CAPABILITY failed: ") + reply.text);
}

// Turns the open plain connection into an encrypted one. The server must already have agreed to
// it, and no unread bytes may be left from before.
QCoro::Task<> MailConnection::_startTls(QString host, Clock::time_point deadline) {
    QPointer<QSslSocket> socket = _socket;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) throw MailTimeout(l10n().t(QStringLiteral("mailTlsTimeout"), {{QStringLiteral("host"), host}}));
    // The signals are hooked up before the handshake starts, so one that comes early is not
    // missed.
    SignalWait wait(left);
    wait.endOn(socket.data(), &QSslSocket::encrypted);
    wait.endOn(socket.data(), &QSslSocket::disconnected);
    wait.endOn(socket.data(), &QAbstractSocket::errorOccurred);
    if (socket->state() == QAbstractSocket::ConnectedState && !socket->isEncrypted()) socket->startClientEncryption();
    const SignalWait::End end = co_await wait;
    if (!socket || socket != _socket) throw MailError(QStringLiteral("connection closed"));
    // The socket's state decides and not the signal that ended the wait, so a handshake finished
    // just at the timeout still counts.
    if (socket->isEncrypted()) co_return;
    _broken = true;
    if (end == SignalWait::End::timeout) throw MailTimeout(l10n().t(QStringLiteral("mailTlsTimeout"), {{QStringLiteral("host"), host}}));
    throw MailError(l10n().t(QStringLiteral("mailTlsFailed"), {{QStringLiteral("host"), host}, {QStringLiteral("reason"), _failureText()}}));
}

// Returns with the TCP connection up and, with `tls`, the handshake done. The port and the host
// are checked before the old connection is dropped, so a bad argument leaves that one running.
QCoro::Task<> MailConnection::_open(QString host, int port, bool tls, milliseconds limit) {
    if (port < 1 || port > 65535) throw MailError(QStringLiteral("invalid port: %1").arg(port));
    if (host.trimmed().isEmpty()) throw MailError(QStringLiteral("no server given"));
    disconnectNow();
    // Must follow disconnectNow(), which sets the flag when it ends a socket.
    _broken = false;
    _in.clear();
    _lineSearched = 0;
    _sslErrors.clear();
    _host = host;
    _socket = new QSslSocket(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (!imapExtraTrust().isEmpty()) config.addCaCertificates(imapExtraTrust());
    // The peer's certificate must prove itself for the name set below; the sslErrors handler does
    // not ignore the errors, so a failed check ends the handshake.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    _socket->setSslConfiguration(config);
    _socket->setPeerVerifyName(host);
    // Qt stops reading from the network once this much lies unread, which slows down a fast sender
    // and bounds what one _readAvailable() takes over.
    _socket->setReadBufferSize(kReadChunk);
    connect(_socket, &QAbstractSocket::stateChanged, this,
            [this](QAbstractSocket::SocketState state) { _socketUp = state == QAbstractSocket::ConnectedState; });
    // Collects the reasons for _failureText() and no more. A chain often reports the same problem
    // at several certificates, hence the test for doubles.
    connect(_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        for (const QSslError& e : errors) {
            const QString problem = mailCertificateProblem(e);
            if (!_sslErrors.contains(problem)) _sslErrors.append(problem);
        }
    });
    QPointer<QSslSocket> socket = _socket;
    {
        SignalWait wait(limit);
        if (tls) {
            // With TLS from the start, "connected" would come too early: it is sent before the
            // certificate has been checked.
            wait.endOn(socket.data(), &QSslSocket::encrypted);
            socket->connectToHostEncrypted(host, quint16(port));
        } else {
            wait.endOn(socket.data(), &QSslSocket::connected);
            socket->connectToHost(host, quint16(port));
        }
        wait.endOn(socket.data(), &QSslSocket::disconnected);
        wait.endOn(socket.data(), &QAbstractSocket::errorOccurred);
        const SignalWait::End end = co_await wait;
        if (!socket || socket != _socket) throw MailError(QStringLiteral("connection closed"));
        const bool up = tls ? socket->isEncrypted() : socket->state() == QAbstractSocket::ConnectedState;
        if (!up) {
            // Read before disconnectNow(), after which the text would be "not connected".
            const QString why = _failureText();
            disconnectNow();
            if (end == SignalWait::End::timeout) throw MailTimeout(l10n().t(QStringLiteral("mailConnectTimeout"), {{QStringLiteral("host"), host}}));
            throw MailError(l10n().t(QStringLiteral("mailConnectFailed"), {{QStringLiteral("host"), host}, {QStringLiteral("reason"), why}}));
        }
        // Each command waits for its answer: Nagle's rule would hold a short command back until
        // the server's delayed acknowledgement of the one before.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
}

// The line reader of POP3 and SMTP, which have no literals. Returns the line without its CRLF. If
// "+OK" and a CR are all that came, _lineSearched is 4; when the LF arrives, the search starts at
// 3 and finds the pair.
QCoro::Task<QByteArray> MailConnection::_readCrlfLine(Clock::time_point deadline, milliseconds limit, bool progress, qint64 maxLine) {
    for (;;) {
        // A CR at the end of what was searched may be the first half of the CRLF.
        const qsizetype crlf = _in.indexOf("\r\n", std::max<qsizetype>(0, _lineSearched - 1));
        if (crlf >= 0) {
            if (crlf > maxLine) {
                _broken = true;
                throw MailError(QStringLiteral("answer line too long"));
            }
            QByteArray line = _in.left(crlf);
            _in.remove(0, crlf + 2);
            // The next line starts at 0 again; a leftover position could skip over its CRLF.
            _lineSearched = 0;
            co_return line;
        }
        _lineSearched = _in.size();
        // Without this, a server that sends no line break could make the buffer grow without end.
        if (_in.size() > maxLine) {
            _broken = true;
            throw MailError(QStringLiteral("answer line too long"));
        }
        const qsizetype before = _in.size();
        co_await _waitForBytes(deadline);
        if (progress && _in.size() > before) deadline = Clock::now() + limit;
    }
}

// Reads the greeting, learns the capabilities and settles the encryption under one deadline. When
// it returns, the connection is encrypted or goes to the local machine; on failure the socket is
// closed and the error passed on.
QCoro::Task<> ImapClient::connectTo(QString host, int port, bool tls, milliseconds limit) {
    // On the client's thread _foreign() is false, so the same call made there runs the part below.
    // The other IMAP coroutines hop in the same way.
    if (_foreign()) {
        const std::function<QCoro::Task<>()> here = [this, host, port, tls, limit] { return connectTo(host, port, tls, limit); };
        co_return co_await mailOnThreadOf<void>(this, here);
    }
    const Clock::time_point deadline = Clock::now() + limit;
    // The cached namespace and the scan's positions belong to the previous connection.
    _namespace.reset();
    _scan = ImapResponseScan();
    co_await _open(host, port, tls, limit);
    try {
        const ImapLine greeting = co_await _readLine(deadline, limit, false);
        // Ten bytes are enough for the longest greeting tested here, "* PREAUTH".
        const QByteArray upper = greeting.bytes.left(10).toUpper();
        if (upper.startsWith("* BYE")) throw MailError(QStringLiteral("the server refused the connection"));
        if (!upper.startsWith("* OK") && !upper.startsWith("* PREAUTH"))
            throw MailError(QStringLiteral("unexpected greeting from the server"));
        _noteCapabilities(greeting.bytes);
        // What is left of the deadline, but at least a millisecond, so that a command is not given
        // a zero or negative limit.
        const auto left = [&] { return std::max(milliseconds(1), std::chrono::duration_cast<milliseconds>(deadline - Clock::now())); };
        // Many servers name them in the greeting, which saves this round trip.
        if (_capabilities.isEmpty()) co_await _refreshCapabilities(left());
        if (!tls) {
            if (hasCapability(QStringLiteral("STARTTLS"))) {
                const ImapReply reply = co_await command("STARTTLS", left());
                if (!reply.ok()) throw MailError(QStringLiteral("STARTTLS refused: ") + reply.text);
                // Bytes that came before the handshake were not protected: a server must send none.
                if (!_in.isEmpty() || _socket->bytesAvailable() > 0)
                    throw MailError(QStringLiteral("unexpected data before TLS"));
                co_await _startTls(host, deadline);
                // What the server announced before the handshake came unprotected and may change
                // with TLS, so the list is asked for again.
                co_await _refreshCapabilities(left());
            } else if (!isLoopbackHost(host)) {
                throw MailError(QStringLiteral("the server offers no STARTTLS; not logging in without encryption"));
            }
        }
    } catch (...) {
        disconnectNow();
        throw;
    }
}

// `line` comes without tag and CRLF. SELECT "INBOX" goes out as z3 SELECT "INBOX", and "z3 OK
// done" gives the status OK and the text "done". NO and BAD are returned and not thrown, so
// callers must test ok(); exceptions stand for trouble with the connection or the protocol.
QCoro::Task<ImapReply> ImapClient::command(QByteArray line, milliseconds limit, bool progress) {
    if (_foreign()) {
        const std::function<QCoro::Task<ImapReply>()> here = [this, line, limit, progress] { return command(line, limit, progress); };
        co_return co_await mailOnThreadOf<ImapReply>(this, here);
    }
    if (!isConnected()) throw MailError(QStringLiteral("not connected"));
    const QByteArray tag = "z" + QByteArray::number(++_tag);
    Clock::time_point deadline = Clock::now() + limit;
    const qsizetype space = line.indexOf(' ');
    // Just the command word is noted; the arguments stay out of _sent.
    _sent.append(QString::fromLatin1(line.left(space < 0 ? line.size() : space).toUpper()));
    co_await _send(tag + ' ' + line + "\r\n");
    ImapReply reply;
    qint64 bytes = 0, lines = 0;
    for (;;) {
        // The room shrinks with each line, so many small lines are held to the same total as one
        // large literal.
        ImapLine next = co_await _readLine(deadline, limit, progress, _caps.bytes - bytes);
        _chargeAnswer(bytes, lines, next);
        if (progress) deadline = Clock::now() + limit;
        // The space belongs to the test: without it, the tag z1 would also match an answer to z12.
        if (next.bytes.startsWith(tag + ' ')) {
            const QByteArray rest = next.bytes.mid(tag.size() + 1);
            const qsizetype sp = rest.indexOf(' ');
            reply.status = rest.left(sp < 0 ? rest.size() : sp).toUpper();
            reply.text = sp < 0 ? QString() : QString::fromUtf8(rest.mid(sp + 1)).left(500);
            if (reply.status != "OK" && reply.status != "NO" && reply.status != "BAD") {
                _broken = true;
                throw MailError(QStringLiteral("unexpected answer from the server"));
            }
            co_return reply;
        }
        // A "+" asks for a literal, and this method has none to send. login() and append(), which
        // may have one, run their own exchange.
        if (next.bytes.startsWith("+")) {
            _broken = true;
            throw MailError(QStringLiteral("unexpected continuation from the server"));
        }
        if (!next.bytes.startsWith("* ")) {
            _broken = true;
            throw MailError(QStringLiteral("unexpected answer from the server"));
        }
        reply.untagged.append(std::move(next));
    }
}

// Runs its own exchange instead of using command(), because a name or password may have to go as a
// literal in the middle of the line.
QCoro::Task<> ImapClient::login(QString user, QString password, milliseconds limit) {
    if (_foreign()) {
        const std::function<QCoro::Task<>()> here = [this, user, password, limit] { return login(user, password, limit); };
        co_return co_await mailOnThreadOf<void>(this, here);
    }
    if (!isConnected()) throw MailError(QStringLiteral("not connected"));
    const Clock::time_point deadline = Clock::now() + limit;
    const QByteArray u = user.toUtf8(), p = password.toUtf8();
    const QByteArray tag = "z" + QByteArray::number(++_tag);
    _sent.append(QStringLiteral("LOGIN"));
    // Strings a quoted form cannot carry go as literals, each after the server's go-ahead.
    const auto sendArg = [&](const QByteArray& value, const QByteArray& head, bool last) -> QCoro::Task<> {
        if (!imapNeedsLiteral(value)) {
            co_await _send(head + quoted(value) + (last ? "\r\n" : ""));
            co_return;
        }
        co_await _send(head + '{' + QByteArray::number(value.size()) + "}\r\n");
        const ImapLine go = co_await _readLine(deadline, limit, false);
        if (!go.bytes.startsWith("+")) throw MailError(QStringLiteral("LOGIN failed: the server refused the name"));
        co_await _send(value + (last ? "\r\n" : ""));
    };
    co_await sendArg(u, tag + " LOGIN ", false);
    co_await sendArg(p, " ", true);
    for (;;) {
        const ImapLine next = co_await _readLine(deadline, limit, false);
        if (next.bytes.startsWith(tag + ' ')) {
            const QByteArray rest = next.bytes.mid(tag.size() + 1);
            // The OK often carries the capabilities that hold after login, which replace those
            // from before.
            _noteCapabilities(rest);
            if (rest.toUpper().startsWith("OK")) co_return;
            QString why = QString::fromUtf8(rest.mid(rest.indexOf(' ') + 1)).left(200);
            throw MailError(QStringLiteral("LOGIN failed: ") + why);
        }
        if (!next.bytes.startsWith("* ")) {
            _broken = true;
            throw MailError(QStringLiteral("unexpected answer from the server"));
        }
        _noteCapabilities(next.bytes);
    }
}

// A line that cannot be read is left out, so one bad answer does not hide the others. The
// positions in the result may therefore differ from those in `untagged`.
QList<QList<ImapToken>> ImapReply::untaggedTokens() const {
    QList<QList<ImapToken>> out;
    out.reserve(untagged.size());
    for (const ImapLine& line : untagged) {
        try {
            out.append(line.tokens());
        } catch (const MailError&) {
        }
    }
    return out;
}

QCoro::Task<QList<ImapMailbox>> ImapClient::listAll(milliseconds limit) {
    if (_foreign()) {
        const std::function<QCoro::Task<QList<ImapMailbox>>()> here = [this, limit] { return listAll(limit); };
        co_return co_await mailOnThreadOf<QList<ImapMailbox>>(this, here);
    }
    const ImapReply reply = co_await command("LIST \"\" \"*\"", limit);
    if (!reply.ok()) throw MailError(QStringLiteral("LIST failed: ") + reply.text);
    QList<ImapMailbox> boxes;
    for (const QList<ImapToken>& t : reply.untaggedTokens()) {
        // A LIST line has five tokens: "*", LIST, the attributes in parentheses, the delimiter and
        // the name. Other untagged lines may come in between and are passed over.
        if (t.size() < 5 || t[1].text.compare("LIST", Qt::CaseInsensitive) != 0 || !t[2].isList()) continue;
        ImapMailbox box;
        for (const ImapToken& a : t[2].items) box.attributes.append(QString::fromLatin1(a.text));
        if (t[3].kind != ImapToken::Kind::nil) box.delimiter = QString::fromUtf8(t[3].text);
        // Kept byte for byte as the server sent it, because select() must send the same name back;
        // `path` is the readable form and may not lead back to it.
        box.encodedPath = t[4].text;
        box.path = decodeMailboxName(box.encodedPath).value_or(QString::fromUtf8(box.encodedPath));
        boxes.append(box);
    }
    co_return boxes;
}

// Takes the first personal namespace of the first NAMESPACE line. In the example below, the prefix
// is "INBOX." and the delimiter ".". A personal part of NIL or an unexpected shape gives nullopt.
std::optional<ImapNamespace> ImapClient::namespaceOf(const QList<QList<ImapToken>>& untagged) {
    for (const QList<ImapToken>& t : untagged) {
        if (t.size() < 3 || t[1].text.compare("NAMESPACE", Qt::CaseInsensitive) != 0) continue;
        // * NAMESPACE (("INBOX." ".")) NIL NIL: the personal ones come first.
        if (!t[2].isList() || t[2].items.isEmpty() || !t[2].items[0].isList() || t[2].items[0].items.size() < 2) return std::nullopt;
        const ImapToken& prefix = t[2].items[0].items[0];
        const ImapToken& delimiter = t[2].items[0].items[1];
        if (prefix.isList() || delimiter.isList()) return std::nullopt;
        ImapNamespace ns;
        ns.prefix = decodeMailboxName(prefix.text).value_or(QString::fromUtf8(prefix.text));
        if (delimiter.kind != ImapToken::Kind::nil) ns.delimiter = QString::fromUtf8(delimiter.text);
        return ns;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<ImapNamespace>> ImapClient::personalNamespace(milliseconds limit) {
    if (_foreign()) {
        const std::function<QCoro::Task<std::optional<ImapNamespace>>()> here = [this, limit] { return personalNamespace(limit); };
        co_return co_await mailOnThreadOf<std::optional<ImapNamespace>>(this, here);
    }
    if (_namespace) co_return std::optional<ImapNamespace>(*_namespace);
    std::optional<ImapNamespace> found;
    if (hasCapability(QStringLiteral("NAMESPACE"))) {
        const ImapReply reply = co_await command("NAMESPACE", limit);
        if (reply.ok()) found = namespaceOf(reply.untaggedTokens());
    }
    // Only a namespace that was found spares the next call the question; after nullopt the server
    // is asked again. connectTo() clears it.
    _namespace = found;
    co_return found;
}

QCoro::Task<ImapSelected> ImapClient::_select(QByteArray encoded, QString path, milliseconds limit) {
    if (_foreign()) {
        const std::function<QCoro::Task<ImapSelected>()> here = [this, encoded, path, limit] { return _select(encoded, path, limit); };
        co_return co_await mailOnThreadOf<ImapSelected>(this, here);
    }
    QByteArray arg = quoted(encoded);
    // command() sends no literals, so such a name is refused before anything leaves. `path` serves
    // the error text and the result, not the server.
    if (imapNeedsLiteral(encoded)) throw MailError(QStringLiteral("mailbox name cannot be sent: ") + path);
    const ImapReply reply = co_await command("SELECT " + arg, limit);
    if (!reply.ok()) throw MailError(reply.status + ' ' + reply.text);
    ImapSelected box;
    box.path = path;
    static const QRegularExpression exists(QStringLiteral("^\\* (\\d+) EXISTS"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression validity(QStringLiteral("\\[UIDVALIDITY (\\d+)\\]"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression next(QStringLiteral("\\[UIDNEXT (\\d+)\\]"), QRegularExpression::CaseInsensitiveOption);
    for (const ImapLine& line : reply.untagged) {
        // The words sought stand near the start of the line, as in "* 42 EXISTS" or "* OK [UIDNEXT
        // 4392]". A field whose line does not come keeps its default.
        const QString text = QString::fromLatin1(line.bytes.left(200));
        // Each pattern only where its word is: a SELECT runs before every listing.
        const auto has = [&text](const char* word) { return text.contains(QLatin1String(word), Qt::CaseInsensitive); };
        if (has("EXISTS"))
            if (auto m = exists.match(text); m.hasMatch()) box.exists = m.captured(1).toLongLong();
        if (has("UIDVALIDITY"))
            if (auto m = validity.match(text); m.hasMatch()) box.uidValidity = m.captured(1).toLongLong();
        if (has("UIDNEXT"))
            if (auto m = next.match(text); m.hasMatch()) box.uidNext = m.captured(1).toLongLong();
    }
    // The access mode comes with the tagged answer and not in an untagged line.
    box.readOnly = reply.text.contains(QStringLiteral("[READ-ONLY]"), Qt::CaseInsensitive);
    co_return box;
}

QCoro::Task<ImapSelected> ImapClient::select(ImapMailbox box, milliseconds limit) {
    return _select(box.encodedPath, box.path, limit);
}

QCoro::Task<ImapSelected> ImapClient::selectInbox(milliseconds limit) {
    return _select("INBOX", QStringLiteral("INBOX"), limit);
}

QCoro::Task<> ImapClient::logout(milliseconds limit) {
    if (_foreign()) {
        const std::function<QCoro::Task<>()> here = [this, limit] { return logout(limit); };
        co_return co_await mailOnThreadOf<void>(this, here);
    }
    if (!isConnected()) co_return;
    try {
        // An error here is dropped: the connection ends in either case, and a server may close it
        // before its answer is read.
        co_await command("LOGOUT", limit);
    } catch (const MailError&) {
    }
    disconnectNow();
}

// Sends the command up to the message's size, waits for "+", then sends the message and the CRLF
// that ends the command. A server that answers NO to the announcement has the reply returned
// without a byte of the message sent.
QCoro::Task<ImapReply> ImapClient::append(QByteArray encodedPath, QByteArray flags, QByteArray message, milliseconds limit) {
    if (_foreign()) {
        const std::function<QCoro::Task<ImapReply>()> here = [this, encodedPath, flags, message, limit] {
            return append(encodedPath, flags, message, limit);
        };
        co_return co_await mailOnThreadOf<ImapReply>(this, here);
    }
    if (!isConnected()) throw MailError(QStringLiteral("not connected"));
    if (imapNeedsLiteral(encodedPath)) throw MailError(QStringLiteral("mailbox name cannot be sent"));
    const QByteArray tag = "z" + QByteArray::number(++_tag);
    Clock::time_point deadline = Clock::now() + limit;
    _sent.append(QStringLiteral("APPEND"));
    QByteArray head = tag + " APPEND " + quoted(encodedPath);
    if (!flags.isEmpty()) head += " (" + flags + ')';
    // For a message of 1200 bytes this reads: z7 APPEND "Sent" (\Seen) {1200}. The size must be
    // exact, as the server counts bytes to find where the command goes on.
    const QByteArray announce = head + " {" + QByteArray::number(message.size()) + "}\r\n";
    co_await _send(announce);
    ImapReply reply;
    // A second "+" has nothing left to ask for; with the flag set it falls through to the check
    // for "* " and ends the connection.
    bool sent = false;
    qint64 bytes = 0, lines = 0;
    for (;;) {
        ImapLine next = co_await _readLine(deadline, limit, true, _caps.bytes - bytes);
        _chargeAnswer(bytes, lines, next);
        deadline = Clock::now() + limit;
        if (next.bytes.startsWith("+") && !sent) {
            sent = true;
            // A step at a time: the server reads the first while the rest is still to be
            // encrypted, and no copy of the whole message waits in the socket. The line end is
            // named: g++ 12 destroys temporaries of a co_await twice.
            const QByteArray end = "\r\n";
            co_await _sendPaced(message, limit);
            co_await _send(end);
            // The literal may take a while to leave; the wait counts from the last bytes out.
            co_await _drainWrites(limit);
            deadline = Clock::now() + limit;
            continue;
        }
        if (next.bytes.startsWith(tag + ' ')) {
            const QByteArray rest = next.bytes.mid(tag.size() + 1);
            const qsizetype sp = rest.indexOf(' ');
            reply.status = rest.left(sp < 0 ? rest.size() : sp).toUpper();
            reply.text = sp < 0 ? QString() : QString::fromUtf8(rest.mid(sp + 1)).left(500);
            co_return reply;
        }
        if (!next.bytes.startsWith("* ")) {
            _broken = true;
            throw MailError(QStringLiteral("unexpected answer from the server"));
        }
        reply.untagged.append(std::move(next));
    }
}

// Returns the "+OK" line. "-ERR" throws but leaves the connection usable; any other answer breaks
// it. `what` names the command in the error, so a line that holds a password does not end up in
// the text.
QCoro::Task<QByteArray> Pop3Client::_command(QByteArray line, QString what, milliseconds limit, bool progress) {
    if (!isConnected()) throw MailError(QStringLiteral("not connected"));
    const Clock::time_point deadline = Clock::now() + limit;
    co_await _send(line + "\r\n");
    const QByteArray answer = co_await _readCrlfLine(deadline, limit, progress, 64 * 1024);
    if (answer.startsWith("+OK")) co_return answer;
    if (answer.startsWith("-ERR"))
        throw MailError(what + QStringLiteral(" failed: ") + QString::fromUtf8(answer.mid(4).trimmed()).left(200));
    _broken = true;
    throw MailError(QStringLiteral("unexpected answer from the server"));
}

// Reads the body after a "+OK" up to the line with a single dot. The sender doubles a dot at the
// start of a line, so "..a" is stored as ".a" and "." alone is the end. The cap counts the CRLFs
// put back after each line.
QCoro::Task<QByteArray> Pop3Client::_multiLine(Clock::time_point deadline, milliseconds limit, bool progress, qint64 cap) {
    QByteArray out;
    for (;;) {
        QByteArray line = co_await _readCrlfLine(deadline, limit, progress, cap);
        if (progress) deadline = Clock::now() + limit;
        if (line == ".") co_return out;
        if (line.startsWith('.')) line.remove(0, 1);
        if (out.size() + line.size() + 2 > cap) {
            _broken = true;
            throw MailError(QStringLiteral("message too large: over %1 bytes").arg(cap));
        }
        out += line;
        out += "\r\n";
    }
}

QCoro::Task<> Pop3Client::connectTo(QString host, int port, bool tls, milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    co_await _open(host, port, tls, limit);
    // From here on, any failure closes the socket, so a caller is not left with a connection whose
    // encryption was not settled.
    try {
        const QByteArray greeting = co_await _readCrlfLine(deadline, limit, false, 64 * 1024);
        if (!greeting.startsWith("+OK")) throw MailError(QStringLiteral("unexpected greeting from the server"));
        if (!tls) {
            bool upgraded = false;
            try {
                _sent.append(QStringLiteral("STLS"));
                // STLS is tried without asking for the capabilities first; a server that lacks it
                // answers "-ERR".
                co_await _command("STLS", QStringLiteral("STLS"), limit);
                upgraded = true;
            } catch (const MailTimeout&) {
                throw;
            } catch (const MailError&) {
                // An "-ERR" leaves the connection up and means no STLS. If it is down or broken,
                // the error was something else and goes to the caller.
                if (!isConnected()) throw;
            }
            if (upgraded) {
                if (!_in.isEmpty() || _socket->bytesAvailable() > 0) throw MailError(QStringLiteral("unexpected data before TLS"));
                co_await _startTls(host, deadline);
            } else if (!isLoopbackHost(host)) {
                throw MailError(QStringLiteral("the server offers no STLS; not logging in without encryption"));
            }
        }
    } catch (...) {
        disconnectNow();
        throw;
    }
}

// The name goes first and the password only after its "+OK". Both travel as they are; connectTo()
// has by then insisted on TLS or the local machine. _sent notes the two command words alone.
QCoro::Task<> Pop3Client::login(QString user, QString password, milliseconds limit) {
    _sent.append(QStringLiteral("USER"));
    co_await _command("USER " + user.toUtf8(), QStringLiteral("USER"), limit);
    _sent.append(QStringLiteral("PASS"));
    co_await _command("PASS " + password.toUtf8(), QStringLiteral("PASS"), limit);
}

QCoro::Task<qint64> Pop3Client::stat(milliseconds limit) {
    _sent.append(QStringLiteral("STAT"));
    const QByteArray answer = co_await _command("STAT", QStringLiteral("STAT"), limit);
    const QList<QByteArray> parts = answer.split(' ');
    bool ok = false;
    // "+OK 12 34567" splits into three parts, and the second is the number of messages, 12. A
    // missing or unreadable number throws instead of passing for an empty mailbox.
    const qint64 n = parts.size() >= 2 ? parts[1].toLongLong(&ok) : -1;
    if (!ok || n < 0) throw MailError(QStringLiteral("STAT failed: unreadable answer"));
    co_return n;
}

// Gives pairs of message number and size: "1 1205" becomes 1 and 1205. The numbers hold for this
// session and are what retr() and dele() expect.
QCoro::Task<QList<std::pair<qint64, qint64>>> Pop3Client::list(milliseconds limit) {
    _sent.append(QStringLiteral("LIST"));
    co_await _command("LIST", QStringLiteral("LIST"), limit, true);
    const QByteArray body = co_await _multiLine(Clock::now() + limit, limit, true, kMaxMessage);
    QList<std::pair<qint64, qint64>> out;
    for (const QByteArray& line : body.split('\n')) {
        // The split at LF leaves a CR on each line, which trimmed() takes off; the empty piece
        // after the last line fails the next test.
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() < 2) continue;
        bool a = false, b = false;
        const qint64 number = parts[0].toLongLong(&a), size = parts[1].toLongLong(&b);
        if (a && b) out.append({number, size});
    }
    co_return out;
}

// The result has its doubled dots undone and CRLF after each line, without the closing dot.
QCoro::Task<QByteArray> Pop3Client::retr(qint64 number, milliseconds limit) {
    _sent.append(QStringLiteral("RETR"));
    co_await _command("RETR " + QByteArray::number(number), QStringLiteral("RETR"), limit, true);
    co_return co_await _multiLine(Clock::now() + limit, limit, true, kMaxMessage);
}

// Marks the message; a POP3 server removes marked messages when the session ends with QUIT, so
// quit() has to follow.
QCoro::Task<> Pop3Client::dele(qint64 number, milliseconds limit) {
    _sent.append(QStringLiteral("DELE"));
    const QByteArray line = "DELE " + QByteArray::number(number);
    co_await _command(line, QStringLiteral("DELE"), limit);
}

QCoro::Task<> Pop3Client::quit(milliseconds limit) {
    if (!isConnected()) co_return;
    _sent.append(QStringLiteral("QUIT"));
    // Its failure is passed on, unlike in the other two clients, because the server carries out
    // the deletions at QUIT and the caller must learn that they may not have happened.
    co_await _command("QUIT", QStringLiteral("QUIT"), limit);
    disconnectNow();
}

QString SmtpClient::Reply::text() const {
    QStringList parts;
    for (const QByteArray& line : lines) parts.append(QString::fromUtf8(line).trimmed());
    return (QString::number(code) + QLatin1Char(' ') + parts.join(QLatin1Char(' '))).left(400);
}

// Collects an answer of one or more lines. "250-mail.example" followed by "250 SIZE 1000" gives
// the code 250 and the lines "mail.example" and "SIZE 1000": a "-" after the code announces more,
// a space marks the last line.
QCoro::Task<SmtpClient::Reply> SmtpClient::_reply(Clock::time_point deadline, milliseconds limit, bool progress) {
    Reply reply;
    for (int count = 0;; ++count) {
        // Each line is bounded by its length, but a server could go on with "-" lines for ever;
        // this bounds their number.
        if (count > 1000) {
            _broken = true;
            throw MailError(QStringLiteral("SMTP answer too long"));
        }
        const QByteArray line = co_await _readCrlfLine(deadline, limit, progress, 64 * 1024);
        if (progress) deadline = Clock::now() + limit;
        bool ok = false;
        const int code = line.left(3).toInt(&ok);
        if (line.size() < 3 || !ok || code < 200 || code > 599 || (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
            _broken = true;
            throw MailError(QStringLiteral("unexpected answer from the SMTP server"));
        }
        // All lines of one answer carry the same code. A change means that two answers ran
        // together, and later ones could no longer be told apart.
        if (reply.code != 0 && code != reply.code) {
            _broken = true;
            throw MailError(QStringLiteral("unexpected answer from the SMTP server"));
        }
        reply.code = code;
        reply.lines.append(line.mid(4));
        if (line.size() == 3 || line[3] == ' ') co_return reply;
    }
}

// Returns whatever code the server gives; the caller judges it. _sent gets `what` and not the
// line, since AUTH lines carry the login.
QCoro::Task<SmtpClient::Reply> SmtpClient::_command(QByteArray line, QString what, milliseconds limit) {
    if (!isConnected()) throw MailError(QStringLiteral("not connected"));
    const Clock::time_point deadline = Clock::now() + limit;
    _sent.append(what);
    co_await _send(line + "\r\n");
    co_return co_await _reply(deadline, limit, false);
}

QCoro::Task<> SmtpClient::_ehlo(Clock::time_point deadline) {
    const auto left = std::max(milliseconds(1), std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
    const Reply reply = co_await _command("EHLO [127.0.0.1]", QStringLiteral("EHLO"), left);
    if (reply.code != 250) throw MailError(QStringLiteral("EHLO refused: ") + reply.text());
    // The first line holds the server's name, the others one extension each. The list is replaced
    // as a whole, so the EHLO after the handshake leaves nothing from before it.
    _extensions = reply.lines.mid(1);
}

// "ssl" starts with TLS, "starttls" insists on the upgrade, and any other value takes it when
// offered and otherwise stays unencrypted. In that last case authAllowed() still refuses the login
// unless the host is local.
QCoro::Task<> SmtpClient::connectTo(QString host, int port, QString security, milliseconds limit) {
    const QString mode = security.trimmed().toLower();
    const bool tls = mode == QStringLiteral("ssl");
    const Clock::time_point deadline = Clock::now() + limit;
    _extensions.clear();
    co_await _open(host, port, tls, limit);
    try {
        const Reply greeting = co_await _reply(deadline, limit, false);
        if (greeting.code != 220) throw MailError(QStringLiteral("the SMTP server refused the connection: ") + greeting.text());
        co_await _ehlo(deadline);
        if (!tls) {
            bool offered = false;
            for (const QByteArray& ext : _extensions)
                if (ext.trimmed().compare("STARTTLS", Qt::CaseInsensitive) == 0) offered = true;
            if (offered) {
                const Reply reply = co_await _command("STARTTLS", QStringLiteral("STARTTLS"), limit);
                if (reply.code != 220) throw MailError(QStringLiteral("STARTTLS refused: ") + reply.text());
                if (!_in.isEmpty() || _socket->bytesAvailable() > 0) throw MailError(QStringLiteral("unexpected data before TLS"));
                co_await _startTls(host, deadline);
                // The extensions announced without encryption no longer hold, and many servers
                // offer AUTH only now.
                co_await _ehlo(deadline);
            } else if (mode == QStringLiteral("starttls")) {
                throw MailError(QStringLiteral("the SMTP server offers no STARTTLS"));
            }
        }
    } catch (...) {
        disconnectNow();
        throw;
    }
}

// "AUTH PLAIN LOGIN" gives PLAIN and LOGIN. The form "AUTH=LOGIN" of some servers is read as well;
// both prefixes are five characters long. The first such line decides.
QStringList SmtpClient::authMechanisms() const {
    for (const QByteArray& ext : _extensions) {
        const QString text = QString::fromLatin1(ext).trimmed().toUpper();
        if (text.startsWith(QStringLiteral("AUTH ")) || text.startsWith(QStringLiteral("AUTH=")))
            return text.mid(5).split(QRegularExpression(QStringLiteral("[ =]")), Qt::SkipEmptyParts);
    }
    return {};
}

// "SIZE 35882577" gives that number. A bare "SIZE" or "SIZE 0" names no limit and gives nullopt,
// and sendMail() then sends no SIZE of its own.
std::optional<qint64> SmtpClient::sizeLimit() const {
    for (const QByteArray& ext : _extensions) {
        const QList<QByteArray> words = ext.trimmed().split(' ');
        if (words.size() == 2 && words[0].compare("SIZE", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint64 n = words[1].toLongLong(&ok);
            if (ok && n > 0) return n;
        }
    }
    return std::nullopt;
}

// Base64 hides nothing, so both login methods ask here before they send anything.
bool SmtpClient::authAllowed() const { return isConnected() && (_socket->isEncrypted() || isLoopbackHost(_host)); }

QCoro::Task<> SmtpClient::authPlain(QString user, QString password, milliseconds limit) {
    if (!authAllowed()) throw MailError(QStringLiteral("SMTP authentication needs TLS"));
    // The form is NUL, user, NUL, password; the empty part before the first NUL means acting as
    // that same user. User "a" with password "b" gives AGEAYg==.
    const QByteArray token = (QByteArray(1, '\0') + user.toUtf8() + QByteArray(1, '\0') + password.toUtf8()).toBase64();
    // Named first: g++ 12 destroys temporaries of a co_await call twice.
    const QByteArray line = "AUTH PLAIN " + token;
    const QString what = QStringLiteral("AUTH PLAIN");
    const Reply reply = co_await _command(line, what, limit);
    if (reply.code != 235) throw MailError(QStringLiteral("SMTP AUTH PLAIN failed: ") + reply.text());
}

QCoro::Task<> SmtpClient::authLogin(QString user, QString password, milliseconds limit) {
    if (!authAllowed()) throw MailError(QStringLiteral("SMTP authentication needs TLS"));
    const QString what = QStringLiteral("AUTH LOGIN");
    const QByteArray start = "AUTH LOGIN", name = user.toUtf8().toBase64(), secret = password.toUtf8().toBase64();
    Reply reply = co_await _command(start, what, limit);
    // 334 asks for the next piece. With any other code, neither the name nor the password goes
    // out, and the last test reports the refusal.
    if (reply.code == 334) reply = co_await _command(name, what, limit);
    if (reply.code == 334) reply = co_await _command(secret, what, limit);
    if (reply.code != 235) throw MailError(QStringLiteral("SMTP AUTH LOGIN failed: ") + reply.text());
}

// Waits until the socket has passed all queued bytes on or the server has answered. `stall` bounds
// the time without progress, not the whole: at 60 seconds, a slow line may take an hour as long as
// some bytes leave in each minute.
QCoro::Task<> MailConnection::_drainWrites(milliseconds stall) {
    // Woken by the server's answer, or once a second to see whether bytes still leave: a wake-up
    // per written chunk would cost more than the writing.
    const milliseconds tick = std::min(stall, milliseconds(1000));
    // With TLS the bytes pass through two queues, plain and encrypted; both must be empty before
    // they count as gone.
    qint64 left = _socket ? _socket->bytesToWrite() + _socket->encryptedBytesToWrite() : 0;
    auto lastProgress = Clock::now();
    while (_socket && left > 0) {
        QPointer<QSslSocket> socket = _socket;
        SignalWait wait(tick);
        wait.endOn(socket.data(), &QSslSocket::readyRead);
        wait.endOn(socket.data(), &QSslSocket::disconnected);
        wait.endOn(socket.data(), &QAbstractSocket::errorOccurred);
        const SignalWait::End end = co_await wait;
        if (!socket || socket != _socket || socket->state() != QAbstractSocket::ConnectedState) {
            _broken = true;
            throw MailError(QStringLiteral("the server closed the connection while the message was sent"));
        }
        // An early answer (a refusal mid-message) is read by the caller.
        if (end == SignalWait::End::signal || socket->bytesAvailable() > 0) co_return;
        const qint64 now = socket->bytesToWrite() + socket->encryptedBytesToWrite();
        // A smaller queue is the sign that bytes left.
        if (now < left) lastProgress = Clock::now();
        left = now;
        if (left > 0 && Clock::now() - lastProgress >= stall) {
            _broken = true;
            throw MailTimeout(QStringLiteral("timed out handing the message to the server"));
        }
    }
}

// Feeds the socket in steps of 256 KiB while less than 1 MiB is queued, so the queue stays below
// 1.25 MiB until the server answers. It returns when the socket has taken everything; the callers
// then use _drainWrites() for the part still queued.
QCoro::Task<> MailConnection::_sendPaced(QByteArray bytes, milliseconds stall) {
    constexpr qsizetype kStep = 256 * 1024;
    constexpr qint64 kAhead = 1024 * 1024;
    const milliseconds tick = std::min(stall, milliseconds(1000));
    qsizetype at = 0;
    auto lastProgress = Clock::now();
    while (at < bytes.size()) {
        if (!isConnected()) {
            _broken = true;
            throw MailError(QStringLiteral("the server closed the connection while the message was sent"));
        }
        qint64 queued = _socket->bytesToWrite() + _socket->encryptedBytesToWrite();
        // An early answer (a refusal mid-message) is read by the caller, with the rest sent as
        // before.
        const bool answered = _socket->bytesAvailable() > 0;
        if (answered || queued < kAhead) {
            // After an early answer the rest goes in one piece: the server counts the bytes of a
            // literal, or looks for the closing dot, before it reads a command again, so the
            // message cannot be left half sent.
            const qsizetype n = answered ? bytes.size() - at : std::min(kStep, bytes.size() - at);
            if (_socket->write(bytes.constData() + at, n) != n) {
                _broken = true;
                throw MailError(QStringLiteral("could not send: ") + _socket->errorString());
            }
            at += n;
            // Room for a step is progress too: the stall counts from the last bytes out.
            lastProgress = Clock::now();
            continue;
        }
        QPointer<QSslSocket> socket = _socket;
        SignalWait wait(tick);
        // Without TLS the socket tells of bytes out by bytesWritten alone.
        if (socket->isEncrypted())
            wait.endOn(socket.data(), &QSslSocket::encryptedBytesWritten);
        else
            wait.endOn(socket.data(), &QSslSocket::bytesWritten);
        // An answer also ends the wait, so the next turn of the loop sees it and stops pacing.
        wait.endOn(socket.data(), &QSslSocket::readyRead);
        wait.endOn(socket.data(), &QSslSocket::disconnected);
        wait.endOn(socket.data(), &QAbstractSocket::errorOccurred);
        (void)co_await wait;
        if (!socket || socket != _socket || socket->state() != QAbstractSocket::ConnectedState) {
            _broken = true;
            throw MailError(QStringLiteral("the server closed the connection while the message was sent"));
        }
        const qint64 now = socket->bytesToWrite() + socket->encryptedBytesToWrite();
        if (now < queued) lastProgress = Clock::now();
        // All three must hold: the queue is still full, the server has said nothing, and no byte
        // has left for the length of `stall`.
        if (now >= kAhead && socket->bytesAvailable() == 0 && Clock::now() - lastProgress >= stall) {
            _broken = true;
            throw MailTimeout(QStringLiteral("timed out handing the message to the server"));
        }
    }
}

namespace {

// Lines that begin with "." get a second one. A built message rarely holds such a line, so it is
// copied only when it does, and then once.
QByteArray dotStuffed(const QByteArray& message) {
    // SMTP ends a message at a line with a single dot, so a line of the text that starts with one
    // must be told apart; the server takes the extra dot off again.
    const char* const begin = message.constData();
    const char* const end = begin + message.size();
    QByteArray data;
    const char* done = begin;
    // `done` marks the first byte not yet copied, which is the original dot after each call. For
    // "a", LF, ".b" the copy gets "a", LF and a dot, and the rest ".b" follows at the end, giving
    // "..b".
    const auto doubleDotAt = [&](const char* at) {
        if (data.isEmpty()) data.reserve(message.size() + message.size() / 50 + 8);
        data.append(done, at - done);
        data.append('.');
        done = at;
    };
    // The first line has no line feed before it, so the search below would miss its dot.
    if (begin != end && *begin == '.') doubleDotAt(begin);
    for (const char* nl = static_cast<const char*>(std::memchr(begin, '\n', size_t(end - begin))); nl;
         nl = static_cast<const char*>(std::memchr(nl + 1, '\n', size_t(end - nl - 1))))
        if (nl + 1 < end && nl[1] == '.') doubleDotAt(nl + 1);
    // Each call of the lambda adds at least a dot, so an empty copy means that no line needed one,
    // and the message is returned without being copied.
    if (data.isEmpty()) return message;
    data.append(done, end - done);
    return data;
}

} // namespace

// Runs MAIL, RCPT for each recipient, DATA and the message in the order SMTP demands. A single
// refused recipient throws before DATA, so then nobody gets the message. The addresses come
// without angle brackets.
QCoro::Task<> SmtpClient::sendMail(QByteArray from, QList<QByteArray> recipients, QByteArray message, milliseconds limit,
                                   milliseconds stall) {
    QByteArray mailFrom = "MAIL FROM:<" + from + '>';
    // Lets the server turn down a message that is too large before it is transferred.
    if (sizeLimit()) mailFrom += " SIZE=" + QByteArray::number(message.size());
    Reply reply = co_await _command(mailFrom, QStringLiteral("MAIL"), limit);
    if (reply.code != 250) throw MailError(QStringLiteral("the SMTP server refused the sender: ") + reply.text());
    for (const QByteArray& to : recipients) {
        const QByteArray rcpt = "RCPT TO:<" + to + '>';
        const QString what = QStringLiteral("RCPT");
        reply = co_await _command(rcpt, what, limit);
        // 251 means that the server accepts the recipient and will forward the message.
        if (reply.code != 250 && reply.code != 251)
            throw MailError(QStringLiteral("the SMTP server refused the recipient %1: %2").arg(QString::fromUtf8(to), reply.text()));
    }
    reply = co_await _command("DATA", QStringLiteral("DATA"), limit);
    if (reply.code != 354) throw MailError(QStringLiteral("the SMTP server refused the message: ") + reply.text());
    // The message ends with CRLF "." CRLF. Both are named: g++ 12 destroys temporaries of a
    // co_await twice.
    const QByteArray data = dotStuffed(message);
    // A message that ends with CRLF needs just the dot line; another CRLF would add an empty line
    // to it. One without gets its line ended first, or the dot would stand at the end of its last
    // line and close nothing.
    const QByteArray end = data.endsWith("\r\n") ? QByteArray(".\r\n") : QByteArray("\r\n.\r\n");
    co_await _sendPaced(data, stall);
    co_await _send(end);
    co_await _drainWrites(stall);
    // The clock starts again after the bytes have left, so a long transfer does not use up the
    // time the server has to accept the message.
    reply = co_await _reply(Clock::now() + stall, stall, true);
    if (reply.code != 250) throw MailError(QStringLiteral("the SMTP server refused the message: ") + reply.text());
}

QCoro::Task<> SmtpClient::quit(milliseconds limit) {
    if (!isConnected()) co_return;
    try {
        // A message is accepted with the 250 in sendMail(), so an error at the farewell changes
        // nothing and is dropped.
        co_await _command("QUIT", QStringLiteral("QUIT"), limit);
    } catch (const MailError&) {
    }
    disconnectNow();
}

} // namespace zelvora
