/*
 * Changes messages and mailboxes on the mail server. An IMAP operation wraps its commands in a
 * coroutine lambda and hands it to `_withFreshImap` or `_withImapBox`. Existing boxes are looked
 * up in the mailbox listing, so the commands carry the encoded name found there. `opsExpect` turns
 * a refused command into a MailError, which keeps later steps from running after a failed one.
 * Counts and outcomes leave the lambda through shared pointers. Deleting on POP3 takes its own
 * path with its own client.
 */
#include "services/mail/email_service.h"
#include "services/mail/email_service_parts.h"

#include "services/mail/mail_body_text.h"
#include "services/settings/l10n_service.h"
#include "platform/standard_folders.h"
#include "util/crypto/crypto.h"

#include <algorithm>
#include <QCoro/QCoroFuture>
#include <cstdio>

namespace zelvora {

namespace {

const QStringList& trashBoxNames() {
    // Tried in this order after the \Trash flag, against lowered paths and last segments, so
    // entries have to be lower case. Where a server has both "Trash" and "Deleted Items", the
    // first is taken.
    static const QStringList names = {QStringLiteral("trash"), QStringLiteral("deleted messages"), QStringLiteral("deleted items"),
                                      QStringLiteral("deleted"), QStringLiteral("bin"), QString::fromUtf8("휴지통"),
                                      QStringLiteral("[gmail]/trash"), QString::fromUtf8("[gmail]/휴지통"), QStringLiteral("[google mail]/trash"),
                                      QStringLiteral("inbox.trash"), QStringLiteral("inbox/trash"), QStringLiteral("corbeille"),
                                      QStringLiteral("papierkorb"), QStringLiteral("cestino"), QStringLiteral("papelera")};
    return names;
}

// Joins ids into an IMAP message set: 4, 7 and 9 become "4,7,9". Order and duplicates are kept and
// no ranges are formed. An empty list gives an empty string, which is not a valid set in a
// command.
QByteArray opsSet(const QList<qint64>& ids) {
    QByteArray out;
    for (qint64 id : ids) {
        if (!out.isEmpty()) out += ',';
        out += QByteArray::number(id);
    }
    return out;
}

// A name the server can be given: not blank, no line break or NUL.
void opsCheckName(const QString& path) {
    // An IMAP command ends at a line break, so a name containing one would cut the command in two.
    if (path.trimmed().isEmpty() || path.contains(QLatin1Char('\r')) || path.contains(QLatin1Char('\n')) || path.contains(QChar(0)))
        throw MailError(QStringLiteral("invalid mailbox name"));
}

// Checks, encodes and quotes in one go; the result goes into a command as it is and must not be
// quoted again.
QByteArray opsEncoded(const QString& path) {
    opsCheckName(path);
    const std::optional<QByteArray> encoded = ImapClient::encodeMailboxName(path);
    if (!encoded) throw MailError(QStringLiteral("invalid mailbox name"));
    return ImapClient::quoted(*encoded);
}

// Runs one command and throws unless the answer is OK, which stops a chain such as copy, flag,
// expunge at its first refusal. The command is taken by value so that its text lives in this
// coroutine's frame during the wait.
QCoro::Task<> opsExpect(ImapClient& client, QByteArray command, std::chrono::milliseconds limit) {
    const ImapReply reply = co_await client.command(command, limit);
    if (!reply.ok()) {
        // Cuts the command down to its name for the error: "UID STORE 5 ..." is searched from
        // index 4 and gives "UID STORE", "STORE 1:* ..." gives "STORE", and "EXPUNGE", having no
        // space, is used whole.
        const qsizetype space = command.indexOf(' ', command.startsWith("UID ") ? 4 : 0);
        throw MailError(QString::fromLatin1(command.left(space < 0 ? command.size() : space)) + QStringLiteral(" failed: ") + reply.text);
    }
}

bool opsIsImap(const EmailAccount& account) { return account.incomingType == QStringLiteral("imap"); }

} // namespace

// Logs in, runs the action and logs out, also when the action fails with a MailError. An error
// from the login passes straight through, as there is no client to log out yet.
QCoro::Task<> EmailService::_withFreshImap(EmailAccount account, const ClientAction& given) {
    // A coroutine lambda reads its captures from the function object even after it resumes. This
    // copy in the frame keeps them alive until the action has finished.
    const ClientAction action = given; // copied before the first suspension
    std::shared_ptr<ImapClient> client = co_await _imapLogin(account);
    // Holds the error until after the logout, because `co_await` is not allowed in a catch
    // handler.
    std::optional<QString> failure;
    try {
        co_await action(*client);
    } catch (const MailError& e) {
        failure = e.text();
    }
    co_await client->logout(_limits.logout);
    if (failure) throw MailError(*failure);
}

// Returns nothing when no box fits; `deleteMessages` then erases the messages in place.
std::optional<ImapMailbox> EmailService::_findTrashBox(const QList<ImapMailbox>& listing) {
    return boxByUseOrName(listing, QStringLiteral("\\Trash"), trashBoxNames());
}

// The result is true only when messages went to the trash box. False covers an empty `rows`, POP3,
// and messages erased on the spot. A missing `path`, or INBOX in any case, stands for the inbox.
QCoro::Task<bool> EmailService::deleteMessages(EmailAccount account, QList<MailHeaderItem> rows, std::optional<QString> path) {
    if (rows.isEmpty()) co_return false;
    if (account.incomingType == QStringLiteral("pop3")) {
        // POP3 addresses messages by number within the session, so rows without `seq` are passed
        // over.
        QList<qint64> numbers;
        for (const MailHeaderItem& row : rows)
            if (row.seq) numbers.append(*row.seq);
        std::sort(numbers.begin(), numbers.end(), std::greater<>());
        Pop3Client client;
        co_await client.connectTo(account.incomingHost, account.incomingPort, account.incomingSsl, _limits.connect);
        co_await client.login(account.username, account.password, _limits.login);
        for (qint64 n : numbers) co_await client.dele(n, _limits.step);
        // DELE only marks a message; a POP3 server carries out the deletions at QUIT, so this step
        // makes them final.
        co_await client.quit(_limits.step);
        co_return false;
    }
    if (!opsIsImap(account)) throw MailError(QStringLiteral("unknown incoming type"));
    if (path && path->compare(QStringLiteral("INBOX"), Qt::CaseInsensitive) != 0) opsCheckName(*path);
    // Shared, because `_withFreshImap` runs a copy of the action and what that copy writes has to
    // reach the return below.
    auto toTrash = std::make_shared<bool>(false);
    const ClientAction action = [this, rows, path, toTrash](ImapClient& client) -> QCoro::Task<> {
        const QList<ImapMailbox> boxes = co_await client.listAll(_limits.list);
        std::optional<ImapMailbox> current;
        // Any path other than the inbox must equal a listed one exactly. `current` is kept for the
        // comparison with the trash box further down.
        if (path && path->compare(QStringLiteral("INBOX"), Qt::CaseInsensitive) != 0) {
            for (const ImapMailbox& box : boxes)
                if (box.path == *path) {
                    current = box;
                    break;
                }
            if (!current) throw MailError(QStringLiteral("mailbox not found: ") + *path);
            co_await client.select(*current, _limits.select);
        } else {
            co_await client.selectInbox(_limits.select);
            // Looks up the inbox's own entry. Finding none is no error: `current` stays empty and
            // the box counts as not being the trash.
            for (const ImapMailbox& box : boxes)
                if (_rawOf(box).isInbox || box.path.toUpper() == QStringLiteral("INBOX")) {
                    current = box;
                    break;
                }
        }
        const std::optional<ImapMailbox> trash = _findTrashBox(boxes);
        // Messages already in the trash cannot be moved there again, so they are erased, just as
        // when there is no trash box.
        const bool inTrash = trash && current && trash->path == current->path;
        QList<qint64> uids, seqs;
        for (const MailHeaderItem& row : rows) {
            // The UID is preferred because it keeps naming the same message when others are
            // removed, while sequence numbers shift. A row with neither is ignored.
            if (row.uid) uids.append(*row.uid);
            else if (row.seq) seqs.append(*row.seq);
        }
        const bool uidPlus = client.hasCapability(QStringLiteral("UIDPLUS"));
        // Only the flagged UIDs are expunged when the server can: another client's deletions stay.
        const QByteArray expungeUids = uidPlus ? "UID EXPUNGE " + opsSet(uids) : QByteArray("EXPUNGE");
        if (!uids.isEmpty()) {
            const QByteArray set = opsSet(uids);
            if (!trash || inTrash) {
                {
                    const QByteArray command = "UID STORE " + set + " +FLAGS.SILENT (\\Deleted)";
                    co_await opsExpect(client, command, _limits.step);
                }
                co_await opsExpect(client, expungeUids, _limits.step);
            } else if (client.hasCapability(QStringLiteral("MOVE"))) {
                {
                    // MOVE takes the messages out of the source box itself, so no flagging or
                    // expunge follows.
                    const QByteArray command = "UID MOVE " + set + ' ' + ImapClient::quoted(trash->encodedPath);
                    co_await opsExpect(client, command, _limits.step);
                }
                *toTrash = true;
            } else {
                {
                    // The copy comes first: if the server refuses it, `opsExpect` throws and the
                    // originals have not been flagged.
                    const QByteArray command = "UID COPY " + set + ' ' + ImapClient::quoted(trash->encodedPath);
                    co_await opsExpect(client, command, _limits.step);
                }
                {
                    const QByteArray command = "UID STORE " + set + " +FLAGS.SILENT (\\Deleted)";
                    co_await opsExpect(client, command, _limits.step);
                }
                co_await opsExpect(client, expungeUids, _limits.step);
                *toTrash = true;
            }
        }
        if (!seqs.isEmpty()) {
            {
                const QByteArray command = "STORE " + opsSet(seqs) + " +FLAGS.SILENT (\\Deleted)";
                co_await opsExpect(client, command, _limits.step);
            }
            co_await opsExpect(client, "EXPUNGE", _limits.step);
        }
    };
    co_await _withFreshImap(account, action);
    co_return *toTrash;
}

// The originals stay where they are. `target` has to equal a listed path exactly, unlike the
// looser search in `moveImapMessage`.
QCoro::Task<> EmailService::copyImapMessages(EmailAccount account, std::optional<QString> source, QList<qint64> uids, QString target) {
    opsCheckName(target);
    const BoxAction action = [this, uids, target](ImapClient& client, const QList<ImapMailbox>& boxes, const ImapSelected&) -> QCoro::Task<> {
        for (const ImapMailbox& box : boxes)
            if (box.path == target) {
                {
                    const QByteArray command = "UID COPY " + opsSet(uids) + ' ' + ImapClient::quoted(box.encodedPath);
                    co_await opsExpect(client, command, _limits.step);
                }
                co_return;
            }
        // Reached only when no box matched, since a match ends the coroutine inside the loop.
        throw MailError(QStringLiteral("mailbox not found: ") + target);
    };
    co_await _withImapBox(account, source, action);
}

// Moves one message, named by `uid` or else by `sequenceId`; when both are given, the UID is used.
// The arguments are checked before the login, so a wrong call opens no connection.
QCoro::Task<> EmailService::moveImapMessage(EmailAccount account, QString source, QString target, std::optional<qint64> uid,
                                            std::optional<qint64> sequenceId) {
    if (!opsIsImap(account)) throw MailError(QStringLiteral("IMAP only"));
    if (!uid && !sequenceId) throw MailError(QStringLiteral("uid or sequenceId required for IMAP move"));
    opsCheckName(source);
    opsCheckName(target);
    const ClientAction action = [this, source, target, uid, sequenceId](ImapClient& client) -> QCoro::Task<> {
        const QList<ImapMailbox> boxes = co_await client.listAll(_limits.list);
        // IMAP takes the name INBOX in any case, so it is handled apart from the exact match that
        // other sources need.
        if (source.compare(QStringLiteral("INBOX"), Qt::CaseInsensitive) == 0) {
            co_await client.selectInbox(_limits.select);
        } else {
            std::optional<ImapMailbox> from;
            for (const ImapMailbox& box : boxes)
                if (box.path == source) {
                    from = box;
                    break;
                }
            if (!from) throw MailError(QStringLiteral("mailbox not found: ") + source);
            co_await client.select(*from, _limits.select);
        }
        std::optional<ImapMailbox> to;
        for (const ImapMailbox& box : boxes) {
            const QString encodedName = box.delimiter.isEmpty() ? QString::fromUtf8(box.encodedPath)
                                                                : QString::fromUtf8(box.encodedPath).section(box.delimiter, -1);
            // Accepts the full path or the last segment, each plain or encoded: with delimiter "/"
            // both "INBOX/Work" and "Work" find the box "INBOX/Work". The first listed match wins,
            // so a segment that occurs under two parents goes to the earlier one.
            if (box.path == target || mailBoxLeafName(box) == target || QString::fromUtf8(box.encodedPath) == target || encodedName == target) {
                to = box;
                break;
            }
        }
        // Case is ignored only in this second pass, so with boxes "work" and "Work" the exact
        // spelling still decides.
        if (!to)
            for (const ImapMailbox& box : boxes)
                if (box.path.toLower() == target.toLower() || mailBoxLeafName(box).toLower() == target.toLower()) {
                    to = box;
                    break;
                }
        if (!to) {
            QStringList paths;
            for (const ImapMailbox& box : boxes) paths.append(box.path);
            throw MailError(QStringLiteral("target mailbox not found: ") + target + QStringLiteral(" (available: ") +
                            paths.join(QStringLiteral(", ")) + QLatin1Char(')'));
        }
        // Lets the same command text serve both kinds of number: UID 42 gives "UID MOVE 42 ...",
        // sequence number 7 gives "MOVE 7 ...".
        const QByteArray prefix = uid ? "UID " : "";
        const QByteArray id = QByteArray::number(uid ? *uid : *sequenceId);
        // From here on `target` is the quoted server name and hides the captured path of the same
        // name.
        const QByteArray target = ImapClient::quoted(to->encodedPath);
        // In one step where the server can; else copied, flagged and expunged, that message alone
        // when the server expunges by UID.
        if (client.hasCapability(QStringLiteral("MOVE"))) {
            const QByteArray command = prefix + "MOVE " + id + ' ' + target;
            co_await opsExpect(client, command, _limits.step);
            co_return;
        }
        {
            const QByteArray command = prefix + "COPY " + id + ' ' + target;
            co_await opsExpect(client, command, _limits.step);
        }
        {
            const QByteArray command = prefix + "STORE " + id + " +FLAGS.SILENT (\\Deleted)";
            co_await opsExpect(client, command, _limits.step);
        }
        // UID EXPUNGE takes UIDs, so a message known only by its sequence number needs the plain
        // EXPUNGE, which removes all messages flagged \Deleted in the source box.
        const QByteArray expunge = uid && client.hasCapability(QStringLiteral("UIDPLUS")) ? "UID EXPUNGE " + id : QByteArray("EXPUNGE");
        co_await opsExpect(client, expunge, _limits.step);
    };
    co_await _withFreshImap(account, action);
}

// Stores a colour as \Flagged plus up to three keyword bits, in two steps: clear everything, then
// add what the new colour needs.
QCoro::Task<> EmailService::setImapFlag(EmailAccount account, QString path, QList<qint64> uids, int colour) {
    const BoxAction action = [this, uids, colour](ImapClient& client, const QList<ImapMailbox>&, const ImapSelected&) -> QCoro::Task<> {
        if (uids.isEmpty()) co_return;
        const QByteArray set = opsSet(uids);
        {
            // Adding flags leaves the old ones in place, so they have to go first: changing colour
            // 3 to 4 without this would leave bits 0, 1 and 2 set, which is 7.
            const QByteArray command = "UID STORE " + set + " -FLAGS.SILENT (\\Flagged $MailFlagBit0 $MailFlagBit1 $MailFlagBit2)";
            co_await opsExpect(client, command, _limits.step);
        }
        // A negative colour means no flag at all, so the messages stay as just cleared.
        if (colour < 0) co_return;
        QByteArray flags = "\\Flagged";
        // Colour 5 is binary 101 and gives "\Flagged $MailFlagBit0 $MailFlagBit2"; colour 0 gives
        // \Flagged alone. Bits above the third are ignored, so 8 ends up like 0.
        for (int bit = 0; bit < 3; ++bit)
            if (colour & (1 << bit)) flags += " $MailFlagBit" + QByteArray::number(bit);
        {
            const QByteArray command = "UID STORE " + set + " +FLAGS.SILENT (" + flags + ')';
            co_await opsExpect(client, command, _limits.step);
        }
    };
    co_await _withImapBox(account, path, action);
}

QCoro::Task<> EmailService::setImapSeen(EmailAccount account, QString path, QList<qint64> uids, bool seen) {
    const BoxAction action = [this, uids, seen](ImapClient& client, const QList<ImapMailbox>&, const ImapSelected&) -> QCoro::Task<> {
        // Without ids the command would have an empty message set, so nothing is sent.
        if (uids.isEmpty()) co_return;
        {
            const QByteArray command = "UID STORE " + opsSet(uids) + (seen ? " +FLAGS.SILENT (\\Seen)" : " -FLAGS.SILENT (\\Seen)");
            co_await opsExpect(client, command, _limits.step);
        }
    };
    co_await _withImapBox(account, path, action);
}

// Returns how many messages the box held when it was selected, not how many of them were unread.
QCoro::Task<qint64> EmailService::markImapMailboxRead(EmailAccount account, QString path) {
    auto count = std::make_shared<qint64>(0);
    const BoxAction action = [this, count](ImapClient& client, const QList<ImapMailbox>&, const ImapSelected& selected) -> QCoro::Task<> {
        *count = selected.exists;
        // An empty box has no message number that "1:*" could name, so the command is skipped and
        // the count is 0.
        if (selected.exists > 0) {
            const QByteArray command = "STORE 1:* +FLAGS.SILENT (\\Seen)";
            co_await opsExpect(client, command, _limits.step);
        }
    };
    co_await _withImapBox(account, path, action);
    co_return *count;
}

// Erases the messages for good, with no detour through the trash, and returns how many the box
// held when selected. A non-IMAP account gives 0, whereas creating, renaming and deleting a box
// throw for it.
QCoro::Task<qint64> EmailService::emptyImapMailbox(EmailAccount account, QString path) {
    if (!opsIsImap(account)) co_return 0;
    opsCheckName(path);
    auto count = std::make_shared<qint64>(0);
    const ClientAction action = [this, path, count](ImapClient& client) -> QCoro::Task<> {
        std::optional<ImapMailbox> target;
        for (const ImapMailbox& box : co_await client.listAll(_limits.list))
            if (box.path == path) target = box;
        if (!target) throw MailError(QStringLiteral("mailbox not found: ") + path);
        const ImapSelected selected = co_await client.select(*target, _limits.select);
        *count = selected.exists;
        if (selected.exists > 0) {
            {
                const QByteArray command = "STORE 1:* +FLAGS.SILENT (\\Deleted)";
                co_await opsExpect(client, command, _limits.step);
            }
            // The expunge goes by flag, not by number: a message that arrives after the STORE is
            // not flagged by it and stays.
            co_await opsExpect(client, "EXPUNGE", _limits.step);
        }
    };
    co_await _withFreshImap(account, action);
    co_return *count;
}

// `opsEncoded` is called only for its checks, so that a bad name fails before the login; its
// result is dropped and `_createUnderPrefix` gets the plain path.
QCoro::Task<> EmailService::createImapMailbox(EmailAccount account, QString path) {
    if (!opsIsImap(account)) throw MailError(QStringLiteral("IMAP only"));
    (void)opsEncoded(path);
    const ClientAction action = [this, path](ImapClient& client) -> QCoro::Task<> {
        const QList<ImapMailbox> listing = co_await client.listAll(_limits.list);
        co_await _createUnderPrefix(client, listing, path);
    };
    co_await _withFreshImap(account, action);
}

// `newPath` is sent as a full path, with no parent added: renaming "INBOX/Work" to "Old" under the
// same parent takes "INBOX/Old".
QCoro::Task<> EmailService::renameImapMailbox(EmailAccount account, QString path, QString newPath) {
    if (!opsIsImap(account)) throw MailError(QStringLiteral("IMAP only"));
    opsCheckName(path);
    const QByteArray to = opsEncoded(newPath);
    const ClientAction action = [this, path, to](ImapClient& client) -> QCoro::Task<> {
        // Only the old name is looked up. Whether the new one is free is left to the server, whose
        // refusal comes back as a MailError.
        for (const ImapMailbox& box : co_await client.listAll(_limits.list))
            if (box.path == path) {
                {
                    const QByteArray command = "RENAME " + ImapClient::quoted(box.encodedPath) + ' ' + to;
                    co_await opsExpect(client, command, _limits.step);
                }
                co_return;
            }
        throw MailError(QStringLiteral("mailbox not found: ") + path);
    };
    co_await _withFreshImap(account, action);
}

// Sends DELETE without moving the box's messages elsewhere first, so none of them go to the trash.
// The path has to match a listed one exactly.
QCoro::Task<> EmailService::deleteImapMailbox(EmailAccount account, QString path) {
    if (!opsIsImap(account)) throw MailError(QStringLiteral("IMAP only"));
    opsCheckName(path);
    const ClientAction action = [this, path](ImapClient& client) -> QCoro::Task<> {
        for (const ImapMailbox& box : co_await client.listAll(_limits.list))
            if (box.path == path) {
                {
                    const QByteArray command = "DELETE " + ImapClient::quoted(box.encodedPath);
                    co_await opsExpect(client, command, _limits.step);
                }
                co_return;
            }
        throw MailError(QStringLiteral("mailbox not found: ") + path);
    };
    co_await _withFreshImap(account, action);
}

} // namespace zelvora
