#pragma once

#include "services/mail/mail_thread_hop.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QSslSocket;

namespace zelvora {

// A failed mail step. The text is plain English and never holds a credential or protocol line
// sent by us.
struct MailError : std::runtime_error {
    using std::runtime_error::runtime_error;
    explicit MailError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// A step that ran out of time.
struct MailTimeout : MailError {
    using MailError::MailError;
};

// One IMAP token of a response: an atom, a string (quoted or literal), NIL or a list.
struct ImapToken {
    enum class Kind { atom, string, nil, list } kind = Kind::atom;
    QByteArray text;
    QList<ImapToken> items;
    // A literal's place in its line: where its bytes start and how many there are.
    qsizetype literalAt = -1;
    qsizetype literalSize = 0;
    bool isList() const { return kind == Kind::list; }
};

// One untagged or tagged response as it came, literals inline after their "{n}\r\n".
struct ImapLine {
    QByteArray bytes;
    // The tokens after the leading "*" or tag; throws MailError when the line does not parse.
    QList<ImapToken> tokens() const;
};

struct ImapMailbox {
    QByteArray encodedPath; // as the server names it (modified UTF-7)
    QString path;           // decoded; the encoded form when it does not decode
    QString delimiter;      // empty when the server has none
    QStringList attributes; // "\\HasNoChildren", "\\Sent", …
};

// The personal namespace a server names: where a user's own boxes live ("INBOX." on some
// servers, "" on others) and the hierarchy delimiter under it.
struct ImapNamespace {
    QString prefix;
    QString delimiter;
    bool operator==(const ImapNamespace&) const = default;
};

struct ImapSelected {
    QString path;
    qint64 exists = 0;
    qint64 uidValidity = 0;
    qint64 uidNext = 0;
    bool readOnly = false;
};

// The answer to one command: its untagged lines and the tagged status.
struct ImapReply {
    QList<ImapLine> untagged;
    QByteArray status; // "OK", "NO" or "BAD"
    QString text;
    bool ok() const { return status == "OK"; }
    // The tokens of each untagged line, in order; a line that does not read as tokens is left out.
    QList<QList<ImapToken>> untaggedTokens() const;
};

// Where the first complete response of a growing buffer ends (after its CRLF), stepping over
// literals: each call goes on from where the last one stopped, so a response that comes in many
// pieces is looked at once. Start a new scan when the front of the buffer is taken.
class ImapResponseScan {
  public:
    // -1 while more bytes are needed. Throws MailError when a literal is announced over
    // ImapClient::kMaxLiteral or a line runs past ImapClient::kMaxLine.
    qsizetype end(const QByteArray& in);
    // The size the buffer will have once the literal being read is in; 0 when none is awaited.
    qsizetype needed() const { return _needed; }

  private:
    qsizetype _from = 0;     // the start of the line being read
    qsizetype _searched = 0; // how far that line has been searched for its CRLF
    qsizetype _needed = 0;
};

// One connection to a mail server over QSslSocket: TLS from the first byte or upgraded later, the
// server's certificate checked by Qt against the system store (plus a test-only authority).
class MailConnection : public QObject {
  public:
    ~MailConnection() override;
    // Any thread; from another than the connection's own, what its thread saw last.
    bool isConnected() const;
    // Any thread; from another than the connection's own, the socket is closed on its thread
    // soon after, and the connection counts as closed at once.
    void disconnectNow();
    // Commands sent on this connection, tags and credentials left out ("LOGIN", "SELECT", "RETR").
    const QStringList& sentCommands() const { return _sent; }

    static void setExtraTrustForTests(const QList<QSslCertificate>& authorities);
    // Tests on 127.0.0.1 see the rule for remote hosts with this set.
    static void setLoopbackCountsAsRemoteForTests(bool remote);
    static bool isLoopbackHost(const QString& host);

  protected:
    using TimePoint = std::chrono::steady_clock::time_point;
    // The socket up (encrypted when `tls`); nothing read yet.
    QCoro::Task<> _open(QString host, int port, bool tls, std::chrono::milliseconds limit);
    QCoro::Task<> _waitForBytes(TimePoint deadline);
    QCoro::Task<> _send(QByteArray bytes);
    QCoro::Task<> _startTls(QString host, TimePoint deadline);
    // One line without its CRLF; longer than `maxLine` fails.
    QCoro::Task<QByteArray> _readCrlfLine(TimePoint deadline, std::chrono::milliseconds limit, bool progress, qint64 maxLine);
    QString _failureText() const;
    // Until every byte written has left, failing after `stall` without progress; returns early
    // when the server answers meanwhile.
    QCoro::Task<> _drainWrites(std::chrono::milliseconds stall);
    // Writes `bytes` a step at a time, keeping about a megabyte waiting in the socket: the first
    // bytes leave while the rest are still to be encrypted. Fails after `stall` without progress;
    // once the server answers, the rest is queued at once and the caller reads the answer.
    QCoro::Task<> _sendPaced(QByteArray bytes, std::chrono::milliseconds stall);
    // What the socket holds, read straight onto the end of `_in`.
    void _readAvailable();

    // The most the socket decrypts and hands over in one turn of the event loop: a large message
    // arrives in steps that each leave the screen free.
    static constexpr qint64 kReadChunk = 256 * 1024;

    // Called on another thread than the one this connection was moved to.
    bool _foreign() const;

    QSslSocket* _socket = nullptr;
    // The connection lives on a thread of its own: its steps run there whoever awaits them.
    bool _ownThread = false;
    // The socket's state as its thread last saw it, for callers on other threads.
    std::atomic<bool> _socketUp{false};
    QByteArray _in;
    // How far the line at the front of `_in` has been searched for its end.
    qsizetype _lineSearched = 0;
    QStringList _sent;
    QString _host;
    std::atomic<bool> _broken{false};
    QStringList _sslErrors;
};

// What one IMAP answer may hold in all: room for one message at the literal cap and far more
// than the largest header list or folder tree beside it. Lines are capped too, as each one costs
// an allocation of its own however short it is.
struct ImapAnswerCaps {
    qint64 bytes = (256ll + 64) * 1024 * 1024;
    qint64 lines = 500000;
};

// Our IMAP client over one QSslSocket: TLS from the first byte or STARTTLS, the server's
// certificate checked by Qt against the system store (plus a test-only authority), one command at
// a time. Every wait is bounded; an announced literal over `kMaxLiteral` fails the step.
class ImapClient : public MailConnection {
  public:
    static constexpr qint64 kMaxLiteral = 256ll * 1024 * 1024;
    static constexpr qint64 kMaxLine = 1024 * 1024;
    using AnswerCaps = ImapAnswerCaps;

    ImapClient();
    // A client on a thread of its own: its socket is read, decrypted and its answers cut into
    // lines there, and each step awaited from another thread hops there and back. Released from
    // any thread; it is deleted on its own, which ends with it.
    static std::shared_ptr<ImapClient> onOwnThread();
    // `steps` run on this client's thread (where it has none, on the caller's): a sequence of
    // commands and the reading of their answers without a turn of the caller's thread between
    // them. The caller goes on on its own thread.
    template <class T> QCoro::Task<T> onItsThread(const std::function<QCoro::Task<T>()>& steps) {
        return mailOnThreadOf<T>(this, steps);
    }
    // Clients made from now on take these; tests set them small.
    static void setAnswerCapsForTests(const AnswerCaps& caps);

    // `tls`: TLS from the first byte; otherwise STARTTLS is required unless the host is a
    // loopback address. Fails before any credential is sent.
    QCoro::Task<> connectTo(QString host, int port, bool tls, std::chrono::milliseconds limit);
    QCoro::Task<> login(QString user, QString password, std::chrono::milliseconds limit);
    // LIST "" "*"
    QCoro::Task<QList<ImapMailbox>> listAll(std::chrono::milliseconds limit);
    QCoro::Task<ImapSelected> select(ImapMailbox box, std::chrono::milliseconds limit);
    QCoro::Task<ImapSelected> selectInbox(std::chrono::milliseconds limit);
    QCoro::Task<> logout(std::chrono::milliseconds limit);
    // A command (without tag) and its reply. With `progress`, the limit counts from the last
    // bytes received instead of from the start. A NO or BAD reply is returned, not thrown.
    QCoro::Task<ImapReply> command(QByteArray line, std::chrono::milliseconds limit, bool progress = false);

    // At exit, where no event loop of the caller runs any more: LOGOUT sent and the connection
    // closed, waiting at most `limit`. The client's own thread, if any, must still run.
    void logoutBlocking(std::chrono::milliseconds limit);
    // The first personal namespace of NAMESPACE (RFC 2342), asked once per connection; none when
    // the server does not offer it or names none.
    QCoro::Task<std::optional<ImapNamespace>> personalNamespace(std::chrono::milliseconds limit);
    // The first personal namespace of a NAMESPACE answer's tokens; none when they name none.
    static std::optional<ImapNamespace> namespaceOf(const QList<QList<ImapToken>>& untagged);
    const QStringList& capabilities() const { return _capabilities; }
    bool hasCapability(const QString& name) const;
    // A modified UTF-7 mailbox name as text; none when it does not decode.
    static std::optional<QString> decodeMailboxName(const QByteArray& encoded);
    // Text as a modified UTF-7 mailbox name; none when it cannot be written.
    static std::optional<QByteArray> encodeMailboxName(const QString& name);
    static QByteArray quoted(const QByteArray& text);
    // APPEND of a whole message as a literal, sent after the server's go-ahead. The limit counts
    // from the last bytes written or received. Gives the tagged reply; NO and BAD are not thrown.
    QCoro::Task<ImapReply> append(QByteArray encodedPath, QByteArray flags, QByteArray message, std::chrono::milliseconds limit);

  private:
    // `room`: the bytes the answer may still take; a literal announced past it fails at once.
    QCoro::Task<ImapLine> _readLine(TimePoint deadline, std::chrono::milliseconds limit, bool progress, qint64 room = kMaxLiteral + kMaxLine);
    // Counts a line of the answer being read; past the caps the connection is dropped.
    void _chargeAnswer(qint64& bytes, qint64& lines, const ImapLine& line);
    QCoro::Task<> _refreshCapabilities(std::chrono::milliseconds limit);
    void _noteCapabilities(const QByteArray& line);
    QCoro::Task<ImapSelected> _select(QByteArray encoded, QString path, std::chrono::milliseconds limit);

    ImapResponseScan _scan;
    AnswerCaps _caps;
    QStringList _capabilities;
    std::optional<std::optional<ImapNamespace>> _namespace;
    int _tag = 0;
};

static_assert(ImapAnswerCaps{}.bytes > ImapClient::kMaxLiteral + ImapClient::kMaxLine);

// Our POP3 client: TLS from the first byte or STLS (required off loopback), USER and PASS, STAT,
// LIST, RETR and QUIT. Every step is bounded; a message is never read past `kMaxMessage`.
class Pop3Client : public MailConnection {
  public:
    static constexpr qint64 kMaxMessage = 64ll * 1024 * 1024;

    QCoro::Task<> connectTo(QString host, int port, bool tls, std::chrono::milliseconds limit);
    QCoro::Task<> login(QString user, QString password, std::chrono::milliseconds limit);
    // The message count.
    QCoro::Task<qint64> stat(std::chrono::milliseconds limit);
    // Message number to size.
    QCoro::Task<QList<std::pair<qint64, qint64>>> list(std::chrono::milliseconds limit);
    // The whole message; the limit counts from the last bytes received.
    QCoro::Task<QByteArray> retr(qint64 number, std::chrono::milliseconds limit);
    QCoro::Task<> dele(qint64 number, std::chrono::milliseconds limit);
    QCoro::Task<> quit(std::chrono::milliseconds limit);

  private:
    // "+OK …" or a MailError with the server's "-ERR" text.
    QCoro::Task<QByteArray> _command(QByteArray line, QString what, std::chrono::milliseconds limit, bool progress = false);
    QCoro::Task<QByteArray> _multiLine(TimePoint deadline, std::chrono::milliseconds limit, bool progress, qint64 cap);
};

// Our SMTP client: TLS from the first byte ("ssl"), STARTTLS required ("starttls"), or STARTTLS
// whenever the server offers it (anything else); EHLO, AUTH PLAIN and LOGIN, MAIL, RCPT, DATA and
// QUIT. AUTH is refused on a connection that is neither encrypted nor to a loopback host.
class SmtpClient : public MailConnection {
  public:
    // Connected, greeted, EHLO answered, and upgraded as `security` asks.
    QCoro::Task<> connectTo(QString host, int port, QString security, std::chrono::milliseconds limit);
    // The mechanisms of the last EHLO's AUTH line, upper case.
    QStringList authMechanisms() const;
    // Whether a credential may be sent on this connection.
    bool authAllowed() const;
    std::optional<qint64> sizeLimit() const;
    QCoro::Task<> authPlain(QString user, QString password, std::chrono::milliseconds limit);
    QCoro::Task<> authLogin(QString user, QString password, std::chrono::milliseconds limit);
    // The envelope with each step's `limit`, then the message (dot-stuffed here): its hand-over
    // fails after `stall` without bytes written or received.
    QCoro::Task<> sendMail(QByteArray from, QList<QByteArray> recipients, QByteArray message, std::chrono::milliseconds limit,
                           std::chrono::milliseconds stall);
    QCoro::Task<> quit(std::chrono::milliseconds limit);

    struct Reply {
        int code = 0;
        QList<QByteArray> lines; // texts after the code and its separator
        QString text() const;
    };

  private:
    QCoro::Task<Reply> _reply(TimePoint deadline, std::chrono::milliseconds limit, bool progress);
    QCoro::Task<Reply> _command(QByteArray line, QString what, std::chrono::milliseconds limit);
    QCoro::Task<> _ehlo(TimePoint deadline);

    QList<QByteArray> _extensions;
};

// The response tokenizer, for tests and the fuzz target: tokens of a line after its tag.
QList<ImapToken> imapTokens(const QByteArray& line);
// The same with each literal's text left empty: its bytes stay in the line, at its place.
QList<ImapToken> imapTokensLiteralsInPlace(const QByteArray& line);
// Where the first complete response in `in` ends (after its CRLF), stepping over literals; -1
// when more bytes are needed. Throws MailError when a literal is announced over kMaxLiteral or a
// line runs past kMaxLine.
qsizetype imapResponseEnd(const QByteArray& in);
// The same; when a literal is still coming, `needed` gets the bytes the answer will have then.
qsizetype imapResponseEnd(const QByteArray& in, qsizetype* needed);

} // namespace zelvora
