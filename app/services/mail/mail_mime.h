#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

struct MailAddress {
    QString name;    // the display name as the header has it (encoded words left to the caller)
    QString address;
};

// A message as the protocol layer gives it: what the server said of it (UID, sequence number,
// flags, size) and its headers (or the whole message) parsed by the MIME engine.
//
// Every parse and build below that needs the engine (mail_mime_engine.h) loads it at its first
// use, and throws StateError with a localised text when it cannot be loaded.
struct MailParsedMessage {
    std::optional<qint64> uid;
    std::optional<qint64> seq;
    std::optional<QStringList> flags;
    qint64 size = 0;
    std::optional<QString> messageId; // raw, angle brackets included
    // The thread: References, else In-Reply-To, each with its angle brackets.
    QStringList references;
    std::optional<QString> subject;   // unfolded, encoded words not decoded
    QList<MailAddress> from;
    QList<MailAddress> to;
    QList<MailAddress> cc;
    std::optional<QDateTime> date;
    bool hasAttachment = false;

    // Header fields alone (an IMAP header fetch) or a whole message (POP3). What does not parse
    // is left unset; throws only without the engine.
    static MailParsedMessage parseHeaders(const QByteArray& headers);
    static MailParsedMessage parseMessage(const QByteArray& rfc822);
};

// One leaf part of a parsed message.
struct MailMimePart {
    QString number;             // "1", "1.2", …
    QString mediaType;          // lower case, "text/plain"
    std::optional<QString> charset;
    QString transferEncoding;   // lower case, "" when none
    QString disposition;        // "attachment", "inline" or ""
    std::optional<QString> fileName; // disposition's filename, else the content type's name
    std::optional<QString> contentId; // as written
    qint64 dispositionSize = 0;
    QByteArray content;         // base64 undone, any other encoding as sent
    QByteArray decoded;         // every transfer encoding undone
};

// A whole message's parts, flattened in order. Parsing stops before a part nested deeper than 64
// levels or past 10,000 parts (`truncated`), keeping what it found; a message over `kMaxBytes` is
// not parsed at all (`truncated`, nothing found). Takes time linear in the message.
struct MailMimeTree {
    static constexpr qsizetype kMaxBytes = 128ll * 1024 * 1024;
    static constexpr int kMaxDepth = 64;
    static constexpr int kMaxParts = 10000;
    bool parsed = false;
    std::optional<QString> messageId;
    QStringList references; // as MailParsedMessage reads them
    QString topMediaType;
    int topParts = -1;
    QList<MailMimePart> parts;
    bool truncated = false;

    static MailMimeTree parse(const QByteArray& rfc822);
    // The same; a message of one part held nowhere else lends its buffer to the part's bytes
    // instead of their copy.
    static MailMimeTree parse(QByteArray&& rfc822);
};

// One file of an outgoing message.
struct MailOutgoingAttachment {
    QString fileName;
    QString mediaType;
    QByteArray bytes;
};

// An outgoing message before it is written: addresses already checked.
struct MailOutgoing {
    MailAddress from;
    QList<MailAddress> to;
    QList<MailAddress> cc;
    QString subject;
    QString body;
    QList<MailOutgoingAttachment> attachments;
    // The Message-ID of the message this one answers and the thread before it, angle brackets
    // included; written as In-Reply-To and References.
    std::optional<QString> inReplyTo;
    QStringList references;
};

// The message written by libetpan, pure ASCII: encoded words (RFC 2047, UTF-8, base64) for
// names and a subject that are not ASCII, RFC 2231 file names, the text as UTF-8
// quoted-printable, files in base64 (a message file as message/rfc822 when it can stand as one),
// a fresh Message-ID and Date, and the thread's In-Reply-To and References. Without files a
// single text/plain part; with files multipart/mixed of a multipart/alternative text and the
// files. Throws std::runtime_error when libetpan cannot build it.
QByteArray mailBuildMessage(const MailOutgoing& message);
// Loads the MIME engine on this thread, for work about to parse on a worker: what a worker throws
// reaches the awaiting code only as an unnamed error. Throws StateError as the parses do.
void mailRequireMimeEngine();
// The MIME engine's library file; empty for the one beside the application library.
void mailSetMimeEngineLibraryForTests(const QString& path);
// A fresh "<random@domain>" for a message from `address`: 16 random bytes and the address's
// domain, nothing of this machine.
QString mailNewMessageId(const QString& address);
// CRLF-separated text as quoted-printable: lines of at most 76 characters, white space at a
// line's end encoded once, the line breaks kept as hard breaks.
QByteArray mailQuotedPrintable(const QByteArray& crlfText);
// The References of a reply to the message `messageId` whose own thread is `thread`: the thread,
// then the message, each once, at most 20 (the first and the newest kept).
QStringList mailReplyReferences(const QString& messageId, const QStringList& thread);
// The text as it may stand in a header: itself when printable ASCII, else encoded words of at
// most 75 characters that never split a character.
QByteArray mailEncodeHeaderWords(const QString& text);
// One recipient entry: a bare address, or "Name <address>" with the name maybe quoted. None for
// CR, LF or NUL anywhere, more than one address, or an address that is not local@domain in
// ASCII with a host name for its domain.
std::optional<MailAddress> mailParseRecipient(const QString& entry);

// The part's bytes as text in its charset (through ICU; UTF-8 when the charset is unknown).
QString mailPartText(const MailMimePart& part);

} // namespace zelvora
