#pragma once

// File-local pieces that the mail service's sources share.

#include "services/mail/mail_header_decode.h"
#include "services/mail/mail_mime.h"
#include "services/mail/mail_transport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThreadPool>
#include <QStringList>
#include <optional>

namespace zelvora {

// The messages of a FETCH answer in the order the server sent them: the lines that carry the
// section asked for, each with the UID and flags a line of the same message without it adds.
QList<MailParsedMessage> mailFetchedMessages(const ImapReply& reply);
// The same of answer lines already read into tokens.
QList<MailParsedMessage> mailFetchedMessages(const QList<QList<ImapToken>>& untagged);
// The whole-message literal of each message of a FETCH answer. A line that nothing else holds
// gives its bytes to its literal instead of a copy of them: hand the answer over with std::move.
QList<QByteArray> mailFetchedBodies(ImapReply reply, const QByteArray& item);
MailPartBytes mailPartBytes(const MailMimePart& part);
// The workers that read header lists out of FETCH answers, apart from the global pool.
QThreadPool& mailHeaderReaders();

// A box's last path segment.
QString mailBoxLeafName(const ImapMailbox& box);
// The box with the special-use flag, else the first of `names` (lower case) that a box's path or
// last segment has, in the order of `names`.
std::optional<ImapMailbox> boxByUseOrName(const QList<ImapMailbox>& boxes, const QString& flag, const QStringList& names);

} // namespace zelvora
