/*
 * Keeps mail drafts in an account's IMAP Drafts box: stores, lists, reads back and deletes them.
 * An IMAP call logs in, finds or selects a box, runs its commands and logs out, with one client
 * for that call. Replacing a draft writes the new copy first and removes the old one by UID
 * afterwards, so a failure in between leaves two copies rather than none. MailErrors raised during
 * the session are held as text until the logout is done and thrown after it. Building and parsing
 * messages runs on worker threads.
 */
#include "services/mail/email_service.h"
#include "services/mail/email_service_parts.h"

#include "services/mail/mail_body_text.h"
#include "services/mail/mail_header_decode.h"
#include "services/settings/l10n_service.h"
#include "platform/standard_folders.h"
#include "util/crypto/crypto.h"

#include <algorithm>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <cstdio>

namespace zelvora {

// A box's last path segment.
QString mailBoxLeafName(const ImapMailbox& box) {
    // An empty delimiter means a flat name, so the whole path is the leaf; with "/" the path
    // "INBOX/Work/Old" gives "Old".
    if (box.delimiter.isEmpty()) return box.path;
    return box.path.section(box.delimiter, -1);
}

// The box with the special-use flag, else the first of `names` (lower case) that a box's path or
// last segment has, in the order of `names`.
std::optional<ImapMailbox> boxByUseOrName(const QList<ImapMailbox>& boxes, const QString& flag, const QStringList& names) {
    // The flag is looked for in all boxes before a name is tried, so a flagged box wins over one
    // merely called "drafts", wherever the two stand in the listing.
    for (const ImapMailbox& box : boxes)
        if (box.attributes.contains(flag, Qt::CaseInsensitive)) return box;
    // Names form the outer loop, so their order ranks the boxes: for names "drafts", "draft" and
    // boxes "Draft", "Drafts", the second box is returned although it is listed later. Only the
    // box's side is lowered, so an entry with a capital letter could not match.
    for (const QString& name : names)
        for (const ImapMailbox& box : boxes)
            if (box.path.toLower() == name || mailBoxLeafName(box).toLower() == name) return box;
    return std::nullopt;
}

namespace {

// The names a Drafts box goes by, after its special-use flag.
const QStringList& draftsBoxNames() {
    // Compared with lowered box paths, so entries have to stay lower case. The list is built once,
    // on the first call.
    static const QStringList names = {QStringLiteral("drafts"), QStringLiteral("draft"), QStringLiteral("inbox.drafts"), QStringLiteral("inbox/drafts"),
                                      QStringLiteral("inbox.draft"), QStringLiteral("[gmail]/drafts"), QString::fromUtf8("[gmail]/임시보관함"),
                                      QStringLiteral("[google mail]/drafts"), QString::fromUtf8("임시보관함"), QString::fromUtf8("임시 보관함"),
                                      QStringLiteral("brouillons"), QString::fromUtf8("entwürfe"), QStringLiteral("bozze"), QStringLiteral("borradores")};
    return names;
}

// The last UID of "[APPENDUID <validity> <uid-set>]".
std::optional<qint64> draftsAppendUid(const QString& text) {
    static const QRegularExpression code(QStringLiteral("\\[APPENDUID\\s+\\d+\\s+([0-9:,]+)\\]"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = code.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QString last = m.captured(1).split(QRegularExpression(QStringLiteral("[:,]")), Qt::SkipEmptyParts).value(-1);
    bool ok = false;
    const qint64 uid = last.toLongLong(&ok);
    if (!ok || uid <= 0) return std::nullopt;
    return uid;
}

// Gathers the numbers of all untagged SEARCH lines: "* SEARCH 12 15" is read from the third token
// on and yields 12 and 15. A bare "* SEARCH" adds nothing, and a token that is not a number is
// passed over.
QList<qint64> draftsSearchUids(const ImapReply& reply) {
    QList<qint64> uids;
    for (const QList<ImapToken>& t : reply.untaggedTokens())
        if (t.size() > 2 && t[1].text.compare("SEARCH", Qt::CaseInsensitive) == 0)
            for (qsizetype i = 2; i < t.size(); ++i) {
                bool ok = false;
                const qint64 uid = t[i].text.toLongLong(&ok);
                if (ok) uids.append(uid);
            }
    return uids;
}

// "* <number> FETCH": a line that must read for the answer to count.
bool draftsIsFetchLine(const QByteArray& bytes) {
    // Works on the raw bytes, because it is asked about lines whose tokens could not be read. In
    // "* 12 FETCH (" the digits end at index 4 and the five bytes after that space are compared;
    // "* OK" has no digit and gives false.
    if (!bytes.startsWith("* ")) return false;
    qsizetype i = 2;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
    if (i == 2 || i >= bytes.size() || bytes[i] != ' ') return false;
    return bytes.mid(i + 1, 5).compare("FETCH", Qt::CaseInsensitive) == 0;
}

// The list rows of the Drafts box's FETCH answer, newest first. A message line that does not
// read refuses the whole answer: a broken answer never stands for drafts that are gone.
QList<MailHeaderItem> draftsRowsOf(const ImapReply& reply, const QString& path) {
    QList<QList<ImapToken>> untagged;
    untagged.reserve(reply.untagged.size());
    for (const ImapLine& line : reply.untagged) {
        // Each line has its own try, so an unreadable line of another kind is dropped and the rest
        // still count.
        try {
            untagged.append(line.tokens());
        } catch (const MailError& e) {
            if (draftsIsFetchLine(line.bytes)) throw MailError(QStringLiteral("FETCH \"") + path + QStringLiteral("\" — malformed answer: ") + e.text());
        }
    }
    QList<MailParsedMessage> messages = mailFetchedMessages(untagged);
    // Later arrivals have higher sequence numbers, so descending order puts them first. A message
    // without a number counts as 0 and sinks to the end.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const MailParsedMessage& a, const MailParsedMessage& b) { return a.seq.value_or(0) > b.seq.value_or(0); });
    QList<MailHeaderItem> rows;
    rows.reserve(messages.size());
    for (const MailParsedMessage& m : messages) {
        // A message flagged \Deleted stays in the box until an expunge, for instance after a
        // removal that stopped halfway. Missing flags count as not deleted.
        if (m.flags && m.flags->contains(QStringLiteral("\\Deleted"), Qt::CaseInsensitive)) continue;
        MailHeaderItem row;
        row.mid = m.messageId;
        row.uid = m.uid;
        row.seq = m.seq;
        // Only the first recipient goes into the row; without a To header both fields keep their
        // defaults.
        if (!m.to.isEmpty()) {
            row.fn = mailFixHeader(m.to.first().name);
            row.fa = m.to.first().address;
        }
        row.s = EmailService::_subjectOf(m);
        row.d = m.date;
        // Fixed for each draft row, whatever the answer says: the fetch asks for no size or body
        // structure.
        row.att = false;
        row.r = true;
        row.sz = 0;
        row.fl = -1;
        rows.append(row);
    }
    return rows;
}

bool draftsIsImap(const EmailAccount& account) { return account.incomingType.compare(QStringLiteral("imap"), Qt::CaseInsensitive) == 0; }

} // namespace

// Returns nothing when no box fits. Listing takes that as having no drafts, while appending goes
// on to create the box.
std::optional<ImapMailbox> EmailService::_findDraftsBox(const QList<ImapMailbox>& boxes) {
    return boxByUseOrName(boxes, QStringLiteral("\\Drafts"), draftsBoxNames());
}

// The listing fetched for the search is reused for the creation. Listing drafts calls
// `_findDraftsBox` instead, so merely looking does not create a box.
QCoro::Task<ImapMailbox> EmailService::_draftsBoxOrCreate(ImapClient& client) {
    const QList<ImapMailbox> boxes = co_await client.listAll(_limits.list);
    if (const std::optional<ImapMailbox> found = _findDraftsBox(boxes)) co_return *found;
    co_return co_await _createUnderPrefix(client, boxes, QStringLiteral("Drafts"));
}

// Called from a worker lambda that captures no `this`, so it has to stay static.
QByteArray EmailService::_buildDraftMime(const EmailAccount& account, const MailDraft& draft) {
    MailOutgoing addressed;
    // A draft may be unfinished: entries that are not addresses yet are left out of the copy.
    for (const QString& entry : draft.to)
        if (const auto a = mailParseRecipient(entry)) addressed.to.append(*a);
    for (const QString& entry : draft.cc)
        if (const auto a = mailParseRecipient(entry)) addressed.cc.append(*a);
    return _buildMessage(account, draft, addressed, nullptr);
}

// Returns the first text/plain part in tree order, with CRLF turned into LF. A message that has
// only HTML gives an empty string, not a converted body.
QString EmailService::_plainOf(const QByteArray& message) {
    const MailMimeTree tree = MailMimeTree::parse(message);
    for (const MailMimePart& part : tree.parts) {
        if (part.mediaType != QStringLiteral("text/plain")) continue;
        // The Korean decoder is asked first, on the part's bytes; only when it returns nothing
        // does `mailPartText` read the part.
        const std::optional<QString> korean = mailDecodeKoreanPart(mailPartBytes(part));
        QString text = korean ? *korean : mailPartText(part);
        return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    return {};
}

QCoro::Task<ImapSelected> EmailService::_selectByPath(ImapClient& client, QString path) {
    const QList<ImapMailbox> boxes = co_await client.listAll(_limits.list);
    // A listed box is preferred, because its entry carries the encoded name from the listing. The
    // comparison is exact, including case.
    for (const ImapMailbox& box : boxes)
        if (box.path == path) co_return co_await client.select(box, _limits.select);
    // A path that is not listed is still tried under a name encoded here, which leaves the server
    // to decide whether it exists. This also serves "inbox", which IMAP accepts in any case
    // although the comparison above does not.
    const std::optional<QByteArray> encoded = ImapClient::encodeMailboxName(path);
    if (!encoded || path.trimmed().isEmpty()) throw MailError(QStringLiteral("invalid mailbox name"));
    co_return co_await client.select(ImapMailbox{*encoded, path, {}, {}}, _limits.select);
}

// Acts on the mailbox currently selected, so the caller has to select the right one first: a UID
// means nothing outside its mailbox. The flag has to be set before the expunge, which removes only
// messages marked \Deleted.
QCoro::Task<> EmailService::_removeUid(ImapClient& client, qint64 uid) {
    const QByteArray store = "UID STORE " + QByteArray::number(uid) + " +FLAGS.SILENT (\\Deleted)";
    const ImapReply stored = co_await client.command(store, _limits.draft);
    if (!stored.ok()) throw MailError(QStringLiteral("STORE failed: ") + stored.text);
    // Only this message goes when the server can expunge by UID; other clients' deletions stay.
    const QByteArray expunge = client.hasCapability(QStringLiteral("UIDPLUS")) ? "UID EXPUNGE " + QByteArray::number(uid) : QByteArray("EXPUNGE");
    // The plain EXPUNGE, used without UIDPLUS, removes all messages flagged \Deleted in this box.
    const ImapReply expunged = co_await client.command(expunge, _limits.draft);
    if (!expunged.ok()) throw MailError(QStringLiteral("EXPUNGE failed: ") + expunged.text);
}

// Writes the new copy, tries to learn its UID and only then removes the replaced one. An empty UID
// in the result does not mean failure: the draft is stored, but its UID is unknown.
QCoro::Task<MailDraftAppendResult> EmailService::_appendDraft(ImapClient& client, QByteArray message, std::optional<QString> replaceMailbox,
                                                              std::optional<qint64> replaceUid) {
    const ImapMailbox box = co_await _draftsBoxOrCreate(client);
    // \Seen keeps the stored draft from counting as unread mail.
    const QByteArray flags = "\\Draft \\Seen";
    const ImapReply appended = co_await client.append(box.encodedPath, flags, message, _limits.draft);
    // Throwing here leaves the earlier draft untouched, since its removal comes further down.
    if (!appended.ok()) throw MailError(QStringLiteral("APPEND to \"") + box.path + QStringLiteral("\" failed: ") + appended.text);
    MailDraftAppendResult result{box.path, draftsAppendUid(appended.text)};
    if (!result.uid) {
        // Without APPENDUID the copy is found by its Message-ID; only one match counts.
        const QString messageId = MailParsedMessage::parseHeaders(message).messageId.value_or(QString()).trimmed();
        if (!messageId.isEmpty()) {
            try {
                // APPEND names its box and needs no selection, but UID SEARCH looks in the
                // selected box, hence this select.
                co_await client.select(box, _limits.select);
                const QByteArray search = "UID SEARCH HEADER Message-ID " + ImapClient::quoted(messageId.toUtf8());
                const ImapReply found = co_await client.command(search, _limits.step);
                // A refused search counts as no match. Two hits, say 40 and 52, leave the UID
                // empty, because a wrong guess could later remove another draft.
                const QList<qint64> uids = found.ok() ? draftsSearchUids(found) : QList<qint64>();
                if (uids.size() == 1) result.uid = uids.first();
            } catch (const MailError&) {
                // The draft is already stored, so a failed lookup is ignored while the connection
                // lives; once that is lost, the error goes to the caller.
                if (!client.isConnected()) throw;
            }
        }
    }
    // The comparison keeps the copy just written from being removed as the old one. An empty
    // result UID differs from a given one, so the removal still runs.
    if (replaceUid && replaceUid != result.uid) {
        try {
            // Without a `replaceMailbox` the old copy is looked for in the box just written to.
            co_await _selectByPath(client, replaceMailbox.value_or(box.path));
            co_await _removeUid(client, *replaceUid);
        } catch (const MailError&) {
            // The old copy stays; the new one is written.
        }
    }
    co_return result;
}

QCoro::Task<MailDraftAppendResult> EmailService::appendDraftToServer(EmailAccount account, MailDraft draft, std::optional<QString> replaceMailbox,
                                                                     std::optional<qint64> replaceUid) {
    // Saving on a non-IMAP account is an error, whereas listing gives an empty list and deleting
    // does nothing.
    if (!draftsIsImap(account)) throw MailError(QStringLiteral("POP3 has no server drafts folder"));
    // The lambda owns copies of the account and the draft, so the worker can go on reading them
    // even if the login throws and ends this coroutine. A MailError comes back as text beside the
    // bytes.
    const auto build = [account, draft] {
        std::pair<QByteArray, std::optional<QString>> out;
        try {
            out.first = _buildDraftMime(account, draft);
        } catch (const MailError& e) {
            out.second = e.text();
        }
        return out;
    };
    // The message builds while the login runs: a large draft takes about as long to build as to send.
    QFuture<std::pair<QByteArray, std::optional<QString>>> building = QtConcurrent::run(build);
    std::shared_ptr<ImapClient> client = co_await _imapLogin(account);
    const std::pair<QByteArray, std::optional<QString>> built = co_await building;
    // The login has succeeded by now, so a failed build still closes the session before it is
    // reported, and nothing is appended.
    if (built.second) {
        co_await client->logout(_limits.logout);
        throw MailError(*built.second);
    }
    std::optional<MailDraftAppendResult> result;
    // C++ forbids `co_await` in a catch handler, so the error is kept here, the logout runs, and
    // the failure is thrown afterwards. The calls below do the same.
    std::optional<QString> failure;
    try {
        result = co_await _appendDraft(*client, built.first, replaceMailbox, replaceUid);
    } catch (const MailError& e) {
        failure = e.text();
    }
    co_await client->logout(_limits.logout);
    if (failure) throw MailError(*failure);
    // `result` holds a value here, because a MailError from the append has already been thrown
    // above.
    co_return *result;
}

// A missing Drafts box gives an empty `mailboxPath`; a filled path without items means the box was
// found but has nothing to show.
QCoro::Task<MailServerDraftList> EmailService::listServerDrafts(EmailAccount account) {
    MailServerDraftList out;
    if (!draftsIsImap(account)) co_return out;
    std::shared_ptr<ImapClient> client = co_await _imapLogin(account);
    std::optional<QString> failure;
    ImapReply reply;
    try {
        const QList<ImapMailbox> boxes = co_await client->listAll(_limits.list);
        const std::optional<ImapMailbox> box = _findDraftsBox(boxes);
        if (box) {
            out.mailboxPath = box->path;
            const ImapSelected selected = co_await client->select(*box, _limits.select);
            if (selected.exists > 0) {
                // Messages are numbered from 1 to `exists`, so the last 50 begin at `exists - 49`:
                // 120 messages give 71:120, and 30 give 1:30 because the start is held at 1.
                const qint64 first = std::max<qint64>(1, selected.exists - 49);
                // PEEK reads the headers without setting \Seen on the messages.
                const QByteArray fetch = "FETCH " + QByteArray::number(first) + ':' + QByteArray::number(selected.exists) +
                                         " (UID FLAGS BODY.PEEK[HEADER.FIELDS (TO SUBJECT DATE MESSAGE-ID)])";
                reply = co_await client->command(fetch, _limits.fetch, true);
                if (!reply.ok()) throw MailError(QStringLiteral("FETCH \"") + box->path + QStringLiteral("\" — ") + reply.text);
            }
        }
    } catch (const MailError& e) {
        failure = e.text();
    }
    co_await client->logout(_limits.logout);
    // Drops this reference to the client before the parsing, which needs only the answer.
    client.reset();
    if (failure) throw MailError(*failure);
    if (reply.untagged.isEmpty()) co_return out;
    // The answer is the server's to shape: it is read on the header readers, not here.
    const auto read = [reply = std::move(reply), path = out.mailboxPath]() -> std::pair<QList<MailHeaderItem>, std::optional<QString>> {
        try {
            return {draftsRowsOf(reply, path), std::nullopt};
        } catch (const MailError& e) {
            return {{}, e.text()};
        } catch (const std::exception& e) {
            // Other standard exceptions take the same text form, so the caller has one kind of
            // failure to check.
            return {{}, QStringLiteral("FETCH \"") + path + QStringLiteral("\" — ") + QString::fromLocal8Bit(e.what())};
        }
    };
    mailRequireMimeEngine();
    QFuture<std::pair<QList<MailHeaderItem>, std::optional<QString>>> reading = QtConcurrent::run(&mailHeaderReaders(), read);
    std::pair<QList<MailHeaderItem>, std::optional<QString>> rows = co_await reading;
    if (rows.second) throw MailError(*rows.second);
    out.items = std::move(rows.first);
    co_return out;
}

// Returns recipients, subject and plain text. Only the addresses are copied, so display names are
// lost, and an HTML-only draft comes back with an empty body.
QCoro::Task<MailServerDraft> EmailService::fetchServerDraft(EmailAccount account, QString mailboxPath, qint64 uid) {
    std::shared_ptr<ImapClient> client = co_await _imapLogin(account);
    std::optional<QString> failure;
    ImapReply reply;
    try {
        co_await _selectByPath(*client, mailboxPath);
        const QByteArray fetch = "UID FETCH " + QByteArray::number(uid) + " (UID BODY.PEEK[])";
        reply = co_await client->command(fetch, _limits.fetch, true);
        if (!reply.ok()) throw MailError(QStringLiteral("FETCH failed: ") + reply.text);
    } catch (const MailError& e) {
        failure = e.text();
    }
    co_await client->logout(_limits.logout);
    if (failure) throw MailError(*failure);
    // The server's copy is taken out of the answer and read as any fetched message is: off the
    // UI thread. The answer moves to the worker, which takes the message out of it in place.
    auto read = [reply = std::move(reply)]() mutable -> std::optional<MailServerDraft> {
        QList<QByteArray> bodies = mailFetchedBodies(std::move(reply), "BODY[]");
        if (bodies.isEmpty()) return std::nullopt;
        const QByteArray raw = std::move(bodies.first());
        // Only the first body is used; the others are freed before the parsing, so less memory is
        // held while a large message is read.
        bodies.clear();
        const MailParsedMessage parsed = MailParsedMessage::parseMessage(raw);
        MailServerDraft draft;
        for (const MailAddress& a : parsed.to) draft.to.append(a.address);
        for (const MailAddress& a : parsed.cc) draft.cc.append(a.address);
        draft.subject = _subjectOf(parsed);
        draft.body = _plainOf(raw);
        return draft;
    };
    mailRequireMimeEngine();
    QFuture<std::optional<MailServerDraft>> reading = QtConcurrent::run(std::move(read));
    const std::optional<MailServerDraft> draft = co_await reading;
    // IMAP answers OK for a UID that no longer exists, just without a message, so a vanished draft
    // is noticed only here.
    if (!draft) throw MailError(QStringLiteral("draft not found"));
    co_return *draft;
}

// Flags and expunges the draft where it lies; no copy goes to the trash.
QCoro::Task<> EmailService::deleteServerDraft(EmailAccount account, QString mailboxPath, qint64 uid) {
    if (!draftsIsImap(account)) co_return;
    std::shared_ptr<ImapClient> client = co_await _imapLogin(account);
    std::optional<QString> failure;
    try {
        co_await _selectByPath(*client, mailboxPath);
        co_await _removeUid(*client, uid);
    } catch (const MailError& e) {
        failure = e.text();
    }
    co_await client->logout(_limits.logout);
    if (failure) throw MailError(*failure);
}

} // namespace zelvora
