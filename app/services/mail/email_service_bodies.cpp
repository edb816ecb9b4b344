#include "services/mail/email_service.h"
#include "services/mail/email_service_parts.h"

#include "repositories/email_account_repository.h"
#include "services/mail/mail_body_text.h"
#include "services/mail/mail_header_decode.h"
#include "services/settings/l10n_service.h"
#include "platform/standard_folders.h"
#include "util/crypto/crypto.h"
#include "util/debug_log.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QTemporaryFile>
#include <cstdio>
#include <utility>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace zelvora {

QByteArray EmailService::_decodeQuotedPrintableBytes(const QString& input) {
    QString text = input;
    text.replace(QStringLiteral("=\r\n"), QString());
    text.replace(QStringLiteral("=\n"), QString());
    QByteArray out;
    out.reserve(text.size());
    const auto hex = [](QChar c) { return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'=' && i + 2 < text.size() && hex(text[i + 1]) && hex(text[i + 2])) {
            out.append(char(text.mid(i + 1, 2).toInt(nullptr, 16)));
            i += 2;
            continue;
        }
        if (c.unicode() <= 255)
            out.append(char(c.unicode()));
        else
            out.append(QString(c).toUtf8());
    }
    return out;
}

namespace {

// The part's Content-ID without its angle brackets; none when it has none.
std::optional<QString> mailCidOf(const MailMimePart& part) {
    if (!part.contentId) return std::nullopt;
    QString id = part.contentId->trimmed();
    if (id.startsWith(u'<')) id.remove(0, 1);
    if (id.endsWith(u'>')) id.chop(1);
    if (id.isEmpty()) return std::nullopt;
    return id;
}

} // namespace

namespace {

// The pictures put in one after the other, each replacing every reference to it in the text the
// ones before it left. What the one-pass inlining must give.
QString mailInlineInTurn(const MailMimeTree& message, QString html, qint64 cap) {
    qint64 total = 0;
    for (const MailMimePart& part : message.parts) {
        const std::optional<QString> cid = mailCidOf(part);
        if (!cid) continue;
        const QString& id = *cid;
        if (!html.contains(QStringLiteral("cid:") + id) || !part.mediaType.startsWith(QStringLiteral("image/"))) continue;
        if (part.decoded.isEmpty()) continue;
        total += part.decoded.size();
        if (total > cap) break;
        html.replace(QStringLiteral("cid:") + id,
                     QStringLiteral("data:") + part.mediaType + QStringLiteral(";base64,") + QString::fromLatin1(part.decoded.toBase64()));
    }
    return html;
}

// How many units at the end of `text` begin "cid:" (0 to 3).
qsizetype mailCidPrefixAtEnd(QStringView text) {
    for (qsizetype k = 3; k >= 1; --k)
        if (text.endsWith(QStringView(u"cid:").left(k))) return k;
    return 0;
}

} // namespace

QString EmailService::_inlineCidImages(const MailMimeTree& message, QString html) {
    // The references are found once in the text as it came and the text is written once: put in
    // one after the other, each picture's data would be searched and copied again for every
    // picture after it. Where a picture's data or name could make or break a reference of
    // another, they go in one after the other.
    static const QString kCid = QStringLiteral("cid:");
    struct Picture {
        const MailMimePart* part;
        QString id;
        QByteArray base64;
    };
    QList<Picture> pictures;
    for (const MailMimePart& part : message.parts) {
        std::optional<QString> cid = mailCidOf(part);
        if (!cid || !part.mediaType.startsWith(QStringLiteral("image/")) || part.decoded.isEmpty()) continue;
        if (cid->contains(kCid) || mailCidPrefixAtEnd(*cid) > 0 || part.mediaType.contains(kCid))
            return mailInlineInTurn(message, std::move(html), kInlineImageBytes);
        pictures.append({&part, std::move(*cid), {}});
    }
    std::vector<qsizetype> refs; // where "cid:" starts, in order
    for (qsizetype at = html.indexOf(kCid); at >= 0; at = html.indexOf(kCid, at + 4)) refs.push_back(at);
    // Each reference goes to the first picture in order whose name follows it, of those put in.
    std::vector<int> refPicture(refs.size(), -1);
    qint64 total = 0;
    for (qsizetype k = 0; k < pictures.size(); ++k) {
        const QString& id = pictures[k].id;
        const auto names = [&](size_t r) { return QStringView(html).mid(refs[r] + 4).startsWith(id); };
        bool referred = false;
        for (size_t r = 0; r < refs.size() && !referred; ++r) referred = refPicture[r] < 0 && names(r);
        if (!referred) continue;
        total += pictures[k].part->decoded.size();
        if (total > kInlineImageBytes) break;
        pictures[k].base64 = pictures[k].part->decoded.toBase64();
        for (size_t r = 0; r < refs.size(); ++r)
            if (refPicture[r] < 0 && names(r)) refPicture[r] = int(k);
    }
    qsizetype size = html.size();
    bool any = false;
    for (size_t r = 0; r < refs.size(); ++r) {
        if (refPicture[r] < 0) continue;
        const Picture& picture = pictures[refPicture[r]];
        const qsizetype end = refs[r] + 4 + picture.id.size();
        // Data ending in "c", "ci" or "cid" before a text that goes on with the rest of "cid:"
        // makes a reference the next picture would have looked for.
        const qsizetype tail = mailCidPrefixAtEnd(QString::fromLatin1(picture.base64.right(3)));
        if (tail > 0 && QStringView(html).mid(end).startsWith(QStringView(kCid).mid(tail)))
            return mailInlineInTurn(message, std::move(html), kInlineImageBytes);
        size += 5 + picture.part->mediaType.size() + 8 + picture.base64.size() - 4 - picture.id.size();
        any = true;
    }
    if (!any) return html;
    QString out;
    out.reserve(size);
    qsizetype last = 0;
    for (size_t r = 0; r < refs.size(); ++r) {
        if (refPicture[r] < 0) continue;
        const Picture& picture = pictures[refPicture[r]];
        out += QStringView(html).mid(last, refs[r] - last);
        out += QLatin1StringView("data:");
        out += picture.part->mediaType;
        out += QLatin1StringView(";base64,");
        out += QLatin1StringView(picture.base64);
        last = refs[r] + 4 + picture.id.size();
    }
    out += QStringView(html).mid(last);
    return out;
}

namespace {

// The parts that may be attachments, in the order the body lists them: "attachment" first, then
// "inline", each part once; text parts without a file name are the message's texts, not files.
QList<const MailMimePart*> mailAttachmentCandidates(const MailMimeTree& tree) {
    QList<const MailMimePart*> out;
    QStringList seen;
    for (const char* disposition : {"attachment", "inline"}) {
        for (const MailMimePart& part : tree.parts) {
            if (part.disposition != QLatin1String(disposition)) continue;
            if (part.number.isEmpty() || seen.contains(part.number)) continue;
            const bool mediaLike = part.mediaType.startsWith(QStringLiteral("application/")) || part.mediaType.startsWith(QStringLiteral("image/")) ||
                                   part.mediaType.startsWith(QStringLiteral("audio/")) || part.mediaType.startsWith(QStringLiteral("video/"));
            if ((!part.fileName || part.fileName->isEmpty()) && !mediaLike) continue;
            seen.append(part.number);
            out.append(&part);
        }
    }
    return out;
}

MailAttachmentInfo mailAttachmentInfo(const MailMimePart& part) {
    MailAttachmentInfo info;
    info.name = part.fileName ? EmailService::_fixEncodedName(*part.fileName) : QString();
    // An encoded word may decode to nothing: such a part has no name either.
    if (info.name.isEmpty()) info.name = QStringLiteral("(unnamed)");
    info.mediaType = part.mediaType.isEmpty() ? QStringLiteral("application/octet-stream") : part.mediaType;
    // A size the sender left out is that of the decoded bytes.
    info.size = part.dispositionSize > 0 ? part.dispositionSize : qint64(part.decoded.size());
    return info;
}
} // namespace

MailPartBytes mailPartBytes(const MailMimePart& part) {
    return {part.charset, part.transferEncoding.isEmpty() ? std::nullopt : std::optional(part.transferEncoding), part.content};
}

MailBody EmailService::_buildBodyFromMime(const QByteArray& rfc822) { return _buildBodyFromMime(MailMimeTree::parse(rfc822)); }

namespace {

// Blocks under the allocator's mapping threshold go back to its free lists, not to the system,
// and earlier large frees raise that threshold up to 32 MB: the bytes of a part just freed would
// stay in memory beside the body's texts.
constexpr qsizetype kGiveBackBytes = 4 * 1024 * 1024;
void mailGiveBackFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// The body's texts and files, without its readable text.
MailBody mailBodyTextsOf(const MailMimeTree& tree) {
    MailBody body;
    body.messageId = tree.messageId;
    body.references = tree.references;
    const auto textOf = [&tree](const char* type) -> std::optional<QString> {
        for (const MailMimePart& part : tree.parts)
            if (part.mediaType == QLatin1String(type) && part.disposition != u"attachment") return mailPartText(part);
        return std::nullopt;
    };
    body.plain = textOf("text/plain");
    body.html = textOf("text/html");
    // A message of one part that is no file: its content is the text, whatever its type says.
    if (MailBody::blank(body.plain) && MailBody::blank(body.html) && tree.parts.size() == 1 && tree.parts.first().disposition != u"attachment" &&
        !(tree.parts.first().fileName && !tree.parts.first().fileName->isEmpty()))
        body.plain = mailPartText(tree.parts.first());
    // Korean parts decoded by our tables: the first such text replaces what the generic decoding gave.
    bool plainDone = false, htmlDone = false;
    for (const MailMimePart& part : tree.parts) {
        if (part.fileName && !part.fileName->isEmpty()) continue;
        const bool plain = part.mediaType == u"text/plain", html = part.mediaType == u"text/html";
        if ((!plain || plainDone) && (!html || htmlDone)) continue;
        if (const std::optional<QString> korean = mailDecodeKoreanPart(mailPartBytes(part))) {
            if (plain) {
                body.plain = korean;
                plainDone = true;
            } else {
                body.html = korean;
                htmlDone = true;
            }
        }
    }
    // Line breaks as the screen draws them; the wire's CRLF would show as a second break.
    if (body.plain) body.plain->replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (body.html && body.html->contains(QStringLiteral("cid:"))) body.html = EmailService::_inlineCidImages(tree, *body.html);
    for (const MailMimePart* part : mailAttachmentCandidates(tree)) {
        // A picture the HTML shows in place is part of the text, not a file.
        if (part->disposition != u"attachment" && body.html && mailCidOf(*part) &&
            tree.parts.cend() != std::find_if(tree.parts.cbegin(), tree.parts.cend(), [&](const MailMimePart& p) {
                return p.mediaType == u"text/html" && mailPartText(p).contains(QStringLiteral("cid:") + *mailCidOf(*part));
            }))
            continue;
        body.attachments.append(mailAttachmentInfo(*part));
    }
    body.partsCut = tree.truncated;
    return body;
}

} // namespace

MailBody EmailService::_buildBodyFromMime(const MailMimeTree& tree) {
    MailBody body = mailBodyTextsOf(tree);
    body.readable = mailBodyAsText(body.plain, body.html);
    return body;
}

MailBody EmailService::_buildBodyFromMime(MailMimeTree&& tree) {
    MailBody body = mailBodyTextsOf(tree);
    qsizetype bytes = 0;
    for (const MailMimePart& part : std::as_const(tree.parts))
        bytes += part.content.size() + (part.decoded.isSharedWith(part.content) ? 0 : part.decoded.size());
    // The parts' bytes go before the readable text is made: a large body's text is held beside
    // its bytes no longer than it must.
    tree = MailMimeTree();
    if (bytes >= kGiveBackBytes) mailGiveBackFreedMemory();
    body.readable = mailBodyAsText(body.plain, body.html);
    return body;
}

namespace {

// A body built on a worker, with what the debug line tells of its message.
struct MailBuiltBody {
    MailBody body;
    qsizetype messages = 0;
    qsizetype rawSize = -1;
    int topParts = -1;
    QString topMediaType;
};

MailBuiltBody mailBuiltBodyOf(QByteArray rfc822) {
    MailBuiltBody built;
    built.rawSize = rfc822.size();
    // The raw message goes with the parse (a part of its own may keep its buffer): it is not held
    // beside the body.
    MailMimeTree tree = MailMimeTree::parse(std::move(rfc822));
    built.topParts = tree.topParts;
    built.topMediaType = tree.topMediaType;
    built.body = EmailService::_buildBodyFromMime(std::move(tree));
    return built;
}

// The first message of a FETCH answer (its `item`) read and built on a worker: taking it out of
// the answer and parsing it take time by its size.
QCoro::Task<MailBuiltBody> mailBuildOffThread(ImapReply reply, QByteArray item) {
    // The work and its future are named: g++ 12 destroys temporaries of a co_await twice. The
    // answer moves to the worker, which then holds its only copy: the message is taken out of it
    // in place.
    auto build = [reply = std::move(reply), item]() mutable {
        QList<QByteArray> messages = mailFetchedBodies(std::move(reply), item);
        if (messages.isEmpty()) return MailBuiltBody{};
        QByteArray first = std::move(messages.first());
        const qsizetype count = messages.size();
        messages.clear();
        MailBuiltBody built = mailBuiltBodyOf(std::move(first));
        built.messages = count;
        return built;
    };
    mailRequireMimeEngine();
    QFuture<MailBuiltBody> building = QtConcurrent::run(std::move(build));
    MailBuiltBody built = co_await building;
    co_return built;
}

QCoro::Task<MailMimeTree> mailParseOffThread(QByteArray rfc822) {
    const auto parse = [rfc822] { return MailMimeTree::parse(rfc822); };
    rfc822 = QByteArray();
    mailRequireMimeEngine();
    QFuture<MailMimeTree> parsing = QtConcurrent::run(parse);
    co_return co_await parsing;
}

qint64 mailBodyBytes(const MailBody& body) {
    const auto bytes = [](const std::optional<QString>& t) { return t ? qint64(t->size()) * 2 : 0; };
    return bytes(body.plain) + bytes(body.html) + bytes(body.readable);
}

} // namespace

QCoro::Task<MailBody> EmailService::_buildBodyOffThread(QByteArray rfc822) {
    const auto build = [rfc822]() mutable { return mailBuiltBodyOf(std::move(rfc822)).body; };
    rfc822 = QByteArray();
    mailRequireMimeEngine();
    QFuture<MailBody> building = QtConcurrent::run(build);
    MailBody body = co_await building;
    co_return body;
}

void EmailService::_cacheBody(const QString& key, const MailBody& body) {
    if (const auto old = _bodyCache.take(key)) _bodyCacheBytes -= mailBodyBytes(*old);
    const qint64 bytes = mailBodyBytes(body);
    if (bytes > kBodyCacheBytes) return;
    _bodyCache.insert(key, std::make_shared<const MailBody>(body));
    _bodyCacheBytes += bytes;
    while (_bodyCache.size() > kBodyCacheEntries || _bodyCacheBytes > kBodyCacheBytes) {
        const auto oldest = _bodyCache.take(_bodyCache.firstKey());
        if (oldest) _bodyCacheBytes -= mailBodyBytes(*oldest);
    }
}

QList<QByteArray> mailFetchedBodies(ImapReply reply, const QByteArray& item) {
    QList<QByteArray> out;
    for (ImapLine& line : reply.untagged) {
        QList<ImapToken> t;
        try {
            t = imapTokensLiteralsInPlace(line.bytes);
        } catch (const MailError&) {
            continue;
        }
        if (t.size() < 4 || t[2].text.compare("FETCH", Qt::CaseInsensitive) != 0 || !t[3].isList()) continue;
        const QList<ImapToken>& items = t[3].items;
        QList<const ImapToken*> values;
        for (qsizetype i = 0; i + 1 < items.size(); i += 2)
            if (items[i].text.toUpper() == item) values.append(&items[i + 1]);
        for (const ImapToken* value : std::as_const(values)) {
            if (value->literalAt < 0) {
                out.append(value->text);
            } else if (values.size() == 1 && line.bytes.isDetached()) {
                // The front goes without moving what stays.
                QByteArray bytes = std::move(line.bytes);
                bytes.truncate(value->literalAt + value->literalSize);
                bytes.remove(0, value->literalAt);
                out.append(std::move(bytes));
            } else {
                out.append(line.bytes.mid(value->literalAt, value->literalSize));
            }
        }
    }
    return out;
}

namespace {

QString mailLen(const std::optional<QString>& text) { return QString::number(text ? text->size() : -1); }

} // namespace

QCoro::Task<MailBody> EmailService::fetchMessage(EmailAccount account, std::optional<QString> box, std::optional<qint64> sequenceId,
                                                 std::optional<qint64> uid) {
    if (account.incomingType == u"imap") co_return co_await _fetchMessageImap(account, box, uid, sequenceId);
    if (account.incomingType == u"pop3") {
        if (!sequenceId) throw MailError(QStringLiteral("POP3 requires sequenceId"));
        co_return co_await _fetchMessagePop3(account, *sequenceId);
    }
    throw MailError(QStringLiteral("unknown incoming type"));
}

QCoro::Task<MailBody> EmailService::_fetchMessageImap(EmailAccount account, std::optional<QString> box, std::optional<qint64> uid,
                                                      std::optional<qint64> sequenceId) {
    std::optional<QString> key;
    if (uid) {
        key = _bodyKey(account, box, *uid);
        if (const auto hit = _bodyCache.take(*key)) {
            _bodyCache.insert(*key, hit);
            co_return *hit;
        }
    }
    const auto read = [this, box, uid, sequenceId](PooledImap& p) -> QCoro::Task<MailBody> {
        co_await _selectPath(p, box, false);
        if (!uid && !sequenceId) throw MailError(QStringLiteral("uid or sequenceId required"));
        const QByteArray target = uid ? "UID FETCH " + QByteArray::number(*uid) : "FETCH " + QByteArray::number(*sequenceId);
        ImapReply reply = co_await p.client->command(target + " (BODY.PEEK[])", _limits.fetch, true);
        if (!reply.ok()) throw MailError(QString::fromLatin1(reply.status) + u' ' + reply.text);
        const QByteArray item = "BODY[]";
        auto building = mailBuildOffThread(std::move(reply), item);
        MailBuiltBody built = co_await std::move(building);
        if (built.messages == 0) co_return MailBody{};
        MailBody first = std::move(built.body);
        debugLog("WQM-MAIL", QStringLiteral("body1 uid=%1 seq=%2 msgs=%3 raw=%4 parts=%5 ct=%6 plain=%7 html=%8 att=%9")
                                 .arg(uid ? QString::number(*uid) : QStringLiteral("null"), sequenceId ? QString::number(*sequenceId) : QStringLiteral("null"))
                                 .arg(built.messages)
                                 .arg(built.rawSize)
                                 .arg(built.topParts)
                                 .arg(built.topMediaType, mailLen(first.plain), mailLen(first.html))
                                 .arg(first.attachments.size()));
        if (!first.isBlank()) co_return first;
        try {
            ImapReply again = co_await p.client->command(target + " (RFC822)", _limits.fetch, true);
            if (!again.ok()) throw MailError(QString::fromLatin1(again.status) + u' ' + again.text);
            const QByteArray wholeItem = "RFC822";
            auto rebuilding = mailBuildOffThread(std::move(again), wholeItem);
            MailBuiltBody whole = co_await std::move(rebuilding);
            if (whole.messages > 0) {
                first = std::move(whole.body);
                debugLog("WQM-MAIL", QStringLiteral("body2(RFC822) raw=%1 plain=%2 html=%3").arg(whole.rawSize).arg(mailLen(first.plain), mailLen(first.html)));
            }
        } catch (const MailError& e) {
            debugLog("WQM-MAIL", QStringLiteral("body2 fail: ") + e.text());
        }
        co_return first;
    };
    const MailBody body = co_await _withImap<MailBody>(account, read);
    if (key && !body.isBlank()) _cacheBody(*key, body);
    co_return body;
}

QCoro::Task<MailBody> EmailService::_fetchMessagePop3(EmailAccount account, qint64 number) {
    auto client = std::make_shared<Pop3Client>();
    co_await client->connectTo(account.incomingHost, account.incomingPort, account.incomingSsl, _limits.connect);
    co_await client->login(account.username, account.password, _limits.login);
    // A message announced over the cap is refused before a byte of it is read.
    for (const auto& [n, size] : co_await client->list(_limits.list))
        if (n == number && size > Pop3Client::kMaxMessage)
            throw MailError(QStringLiteral("message too large: over %1 bytes").arg(Pop3Client::kMaxMessage));
    const QByteArray message = co_await client->retr(number, _limits.fetch);
    co_await client->quit(_limits.logout);
    auto building = _buildBodyOffThread(message);
    MailBody body = co_await std::move(building);
    co_return body;
}

namespace {

QString mailNormalizeName(const QString& name) {
    QString out;
    for (QChar c : name)
        if (!c.isSpace()) out.append(c.toLower());
    return out;
}

bool mailNeedsQpRepair(const QByteArray& bytes, const QString& mediaType, const QString& wanted) {
    const QString lower = wanted.toLower();
    if (!mediaType.startsWith(QStringLiteral("text/")) && !lower.endsWith(QStringLiteral(".tmin")) &&
        !lower.endsWith(QStringLiteral(".json")) && !lower.endsWith(QStringLiteral(".txt")))
        return false;
    const QString head = QString::fromLatin1(bytes.left(256));
    static const QRegularExpression escaped(QStringLiteral("=[0-9A-Fa-f]{2}"));
    return head.startsWith(QStringLiteral("{=")) || head.contains(QStringLiteral("=\n")) || head.contains(QStringLiteral("=\r\n")) ||
           escaped.match(head).hasMatch();
}

// Writes beside the target and renames over it: a reader never sees half a file, and a failure
// leaves only what was there.
void mailWriteReplacing(const QString& target, const QByteArray& bytes) {
    const QFileInfo info(target);
    if (!QDir().mkpath(info.absolutePath())) throw MailError(QStringLiteral("cannot create folder: ") + info.absolutePath());
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.mail-download-XXXXXX"));
    temp.setAutoRemove(true);
    if (!temp.open()) throw MailError(QStringLiteral("cannot write: ") + target);
    if (temp.write(bytes) != bytes.size() || !temp.flush()) throw MailError(QStringLiteral("cannot write: ") + target);
    temp.close();
    // rename(2) replaces a symbolic link itself rather than the file it points to.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
        throw MailError(QStringLiteral("cannot write: ") + target);
    temp.setAutoRemove(false);
}

} // namespace

QCoro::Task<std::optional<QString>> EmailService::downloadImapAttachment(EmailAccount account, QString fileName,
                                                                         std::optional<QString> box, QString target,
                                                                         std::optional<qint64> sequenceId, std::optional<qint64> uid) {
    if (!uid && !sequenceId) throw MailError(QStringLiteral("uid or sequenceId required"));
    std::shared_ptr<ImapClient> client = _newImap();
    QByteArray raw;
    bool found = false;
    try {
        co_await client->connectTo(account.incomingHost, account.incomingPort, account.incomingSsl, _limits.connect);
        co_await client->login(account.username, account.password, _limits.login);
        if (box && !box->isEmpty() && box->compare(QStringLiteral("INBOX"), Qt::CaseInsensitive) != 0) {
            const QList<ImapMailbox> boxes = co_await client->listAll(_limits.list);
            const ImapMailbox mailbox = co_await _findBox(*client, boxes, *box);
            co_await client->select(mailbox, _limits.select);
        } else {
            co_await client->selectInbox(_limits.select);
        }
        const QByteArray what = uid ? "UID FETCH " + QByteArray::number(*uid) : "FETCH " + QByteArray::number(*sequenceId);
        ImapReply reply = co_await client->command(what + " (BODY.PEEK[])", _limits.fetch, true);
        if (!reply.ok()) throw MailError(QString::fromLatin1(reply.status) + u' ' + reply.text);
        const QList<QByteArray> messages = mailFetchedBodies(std::move(reply), "BODY[]");
        if (!messages.isEmpty()) {
            raw = messages.first();
            found = true;
        }
        const ImapReply bye = co_await client->command("LOGOUT", _limits.logout);
        Q_UNUSED(bye);
    } catch (...) {
        client->disconnectNow();
        throw;
    }
    client->disconnectNow();
    if (!found) co_return std::nullopt;
    auto parsing = mailParseOffThread(raw);
    raw = QByteArray();
    const MailMimeTree tree = co_await std::move(parsing);
    const QList<const MailMimePart*> candidates = mailAttachmentCandidates(tree);
    if (candidates.isEmpty()) co_return std::nullopt;
    const MailMimePart* chosen = candidates.first();
    if (candidates.size() > 1) {
        const QString wanted = mailNormalizeName(fileName);
        const qsizetype dot = wanted.lastIndexOf(u'.');
        const QString ending = dot >= 0 ? wanted.mid(dot) : wanted;
        // The part of that very name before any other of the same ending: two ".txt" parts must
        // not give the first for the second.
        const MailMimePart* sameEnding = nullptr;
        const MailMimePart* sameName = nullptr;
        for (const MailMimePart* c : candidates) {
            const QString name = mailNormalizeName(_fixEncodedName(c->fileName.value_or(QStringLiteral("(unnamed)"))));
            if (name == wanted) {
                sameName = c;
                break;
            }
            if (!sameEnding && name.endsWith(ending)) sameEnding = c;
        }
        if (sameName) chosen = sameName;
        else if (sameEnding) chosen = sameEnding;
    }
    QByteArray bytes = chosen->decoded;
    if (bytes.isEmpty()) bytes = mailPartText(*chosen).toUtf8();
    if (bytes.isEmpty()) co_return std::nullopt;
    if (mailNeedsQpRepair(bytes, chosen->mediaType, fileName)) bytes = _decodeQuotedPrintableBytes(QString::fromLatin1(bytes));
    mailWriteReplacing(target, bytes);
    co_return target;
}

QCoro::Task<> EmailService::prefetchBodies(EmailAccount account, QList<MailHeaderItem> rows, std::optional<QString> box, int max) {
    if (account.incomingType.compare(QStringLiteral("imap"), Qt::CaseInsensitive) != 0) co_return;
    int counted = 0;
    // Through a const view: the list is shared with the caller's, and a loop that may change it
    // would copy every row first.
    for (const MailHeaderItem& row : std::as_const(rows)) {
        if (counted >= max) break;
        if (!row.uid) continue;
        ++counted;
        const std::optional<QString> mailbox = row.box ? row.box : box;
        if (_bodyCache.contains(_bodyKey(account, mailbox, *row.uid))) continue;
        try {
            co_await _fetchMessageImap(account, mailbox, row.uid, row.seq);
        } catch (const std::exception&) {
        }
    }
}

} // namespace zelvora
