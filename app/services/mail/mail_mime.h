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
// flags, size) and its headers (or the whole message) parsed by libetpan.
struct MailParsedMessage {
    std::optional<qint64> uid;
    std::optional<qint64> seq;
    std::optional<QStringList> flags;
    qint64 size = 0;
    std::optional<QString> messageId; // raw, angle brackets included
    std::optional<QString> subject;   // unfolded, encoded words not decoded
    QList<MailAddress> from;
    QList<MailAddress> to;
    std::optional<QDateTime> date;
    bool hasAttachment = false;

    // Header fields alone (an IMAP header fetch) or a whole message (POP3). Never throws: what
    // does not parse is left unset.
    static MailParsedMessage parseHeaders(const QByteArray& headers);
    static MailParsedMessage parseMessage(const QByteArray& rfc822);
};

} // namespace zelvora
