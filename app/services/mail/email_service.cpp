#include "services/mail/email_service.h"

#include "repositories/email_account_repository.h"
#include "services/mail/mail_body_text.h"
#include "services/mail/mail_header_decode.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"

#include "platform/standard_folders.h"
#include "util/crypto/crypto.h"

#include <QCoreApplication>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <cstdio>

#include "util/debug_log.h"
#include <QStringDecoder>

namespace zelvora {

EmailService& EmailService::instance() {
    static EmailService* service = new EmailService();
    return *service;
}

EmailService::EmailService() {
    // A connection logged in with old settings, or for an account that is gone, must not be reused.
    auto& accounts = EmailAccountRepository::instance();
    connect(&accounts, &EmailAccountRepository::accountWritten, this, [this](const QString& id) { _dropPooled(id); });
    connect(&accounts, &EmailAccountRepository::accountsUnloaded, this, [this] { dropAllPooled(); });
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { shutdownForExit(); });
}

std::shared_ptr<ImapClient> EmailService::_newImap() const { return std::make_shared<ImapClient>(); }

QCoro::Task<std::shared_ptr<ImapClient>> EmailService::_imapLogin(EmailAccount account) {
    std::shared_ptr<ImapClient> client = _newImap();
    co_await client->connectTo(account.incomingHost, account.incomingPort, account.incomingSsl, _limits.connect);
    try {
        co_await client->login(account.username, account.password, _limits.login);
    } catch (...) {
        client->disconnectNow();
        throw;
    }
    co_return client;
}

QCoro::Task<> EmailService::_withImap(EmailAccount account, const ImapAction& given) {
    // g++ 12 releases a by-value std::function argument of a coroutine twice; a copy made here,
    // before the first suspension, is ours alone.
    const ImapAction action = given;
    const QString id = account.id;
    QPointer<QObject> previous = _accountLocks.take(id);
    QPointer<QObject> own = new QObject(this);
    _accountLocks.insert(id, own);
    if (previous) {
        SignalWait turn;
        turn.endWhenGone(previous.data());
        co_await turn;
    }
    std::exception_ptr error;
    try {
        co_await _runPooled(account, action);
    } catch (...) {
        error = std::current_exception();
    }
    if (_accountLocks.value(id) == own) _accountLocks.take(id);
    delete own.data();
    if (error) std::rethrow_exception(error);
}

QCoro::Task<> EmailService::_runPooled(const EmailAccount& account, const ImapAction& action) {
    const QString id = account.id;
    int attempt = 0;
    for (;;) {
        std::shared_ptr<PooledImap> pooled = _pool.value(id);
        const bool reused = pooled && pooled->client && pooled->client->isConnected();
        if (!reused) {
            if (pooled) {
                _pool.take(id);
                if (pooled->idleTimer) pooled->idleTimer->stop();
                if (pooled->client) pooled->client->disconnectNow();
            }
            std::shared_ptr<ImapClient> client = co_await _imapLogin(account);
            pooled = std::make_shared<PooledImap>();
            pooled->client = client;
            _pool.insert(id, pooled);
        }
        if (pooled->idleTimer) pooled->idleTimer->stop();
        std::exception_ptr error;
        try {
            co_await action(*pooled);
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) {
            _armIdle(id, pooled);
            co_return;
        }
        if (_pool.value(id) == pooled) _pool.take(id);
        if (pooled->idleTimer) pooled->idleTimer->stop();
        pooled->client->disconnectNow();
        if (!reused || attempt == 1) std::rethrow_exception(error);
        attempt = 1;
    }
}

void EmailService::_armIdle(const QString& accountId, const std::shared_ptr<PooledImap>& pooled) {
    if (!pooled->idleTimer) {
        pooled->idleTimer = std::make_unique<QTimer>();
        pooled->idleTimer->setSingleShot(true);
        std::weak_ptr<PooledImap> weak = pooled;
        connect(pooled->idleTimer.get(), &QTimer::timeout, this, [this, accountId, weak] {
            const std::shared_ptr<PooledImap> still = weak.lock();
            if (still && _pool.value(accountId) == still) _dropPooled(accountId, true);
        });
    }
    pooled->idleTimer->start(_limits.idle);
}

void EmailService::_dropPooled(const QString& accountId, bool polite) {
    const std::shared_ptr<PooledImap> pooled = _pool.take(accountId);
    if (!pooled) return;
    if (pooled->idleTimer) pooled->idleTimer->stop();
    if (!pooled->client) return;
    if (!polite) {
        pooled->client->disconnectNow();
        return;
    }
    // Not awaited: the caller goes on while the server says goodbye.
    runInBackground([](std::shared_ptr<ImapClient> client, std::chrono::milliseconds limit) -> QCoro::Task<> {
        try {
            co_await client->logout(limit);
        } catch (...) {
        }
        client->disconnectNow();
    }(pooled->client, _limits.logout));
}

void EmailService::runInBackground(QCoro::Task<> task) {
    ++_backgroundWork;
    [](EmailService* self, QCoro::Task<> work) -> QCoro::Task<> {
        try {
            co_await std::move(work);
        } catch (const std::exception& e) {
            std::printf("[MAIL] background work failed: %s\n", e.what());
            std::fflush(stdout);
        }
        --self->_backgroundWork;
    }(this, std::move(task));
}

void EmailService::dropAllPooled(bool polite) {
    // A copy: each drop takes its key out of the map.
    const QStringList ids = _pool.keys();
    for (const QString& id : ids) _dropPooled(id, polite);
}

void EmailService::shutdownForExit() {
    const auto deadline = std::chrono::steady_clock::now() + _limits.exitLogout;
    const QStringList ids = _pool.keys();
    for (const QString& id : ids) {
        const std::shared_ptr<PooledImap> pooled = _pool.take(id);
        if (pooled->idleTimer) pooled->idleTimer->stop();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (pooled->client) pooled->client->logoutBlocking(std::max(std::chrono::milliseconds(0), left));
    }
}

QCoro::Task<ImapMailbox> EmailService::_findBox(ImapClient&, const QList<ImapMailbox>& boxes, const QString& path) {
    for (const ImapMailbox& box : boxes)
        if (box.path == path) co_return box;
    throw MailError(QStringLiteral("mailbox not found: ") + path);
}

QCoro::Task<QString> EmailService::_personalPrefix(ImapClient& client, const QList<ImapMailbox>& listing) {
    const std::optional<ImapNamespace> ns = co_await client.personalNamespace(_limits.list);
    if (ns) co_return QString(ns->prefix);
    QList<MailboxRaw> raws;
    for (const ImapMailbox& box : listing) raws.append(_rawOf(box));
    co_return mailPersonalPrefix(raws).value_or(QString());
}

QCoro::Task<ImapMailbox> EmailService::_createUnderPrefix(ImapClient& client, const QList<ImapMailbox>& listing, QString name) {
    const QString prefix = co_await _personalPrefix(client, listing);
    QString path = name;
    const bool inbox = name.compare(QStringLiteral("INBOX"), Qt::CaseInsensitive) == 0;
    if (!prefix.isEmpty() && !inbox && !name.startsWith(prefix, Qt::CaseInsensitive)) path = prefix + name;
    const std::optional<QByteArray> encoded = ImapClient::encodeMailboxName(path);
    if (!encoded || path.trimmed().isEmpty()) throw MailError(QStringLiteral("mailbox name cannot be sent: ") + path);
    const QByteArray create = "CREATE " + ImapClient::quoted(*encoded);
    const ImapReply created = co_await client.command(create, _limits.step);
    // Listed again either way: the box as the server names it, with its delimiter.
    for (const ImapMailbox& box : co_await client.listAll(_limits.list))
        if (box.path == path || box.encodedPath == *encoded) co_return box;
    if (created.ok()) co_return ImapMailbox{*encoded, path, {}, {}};
    throw MailError(QStringLiteral("CREATE \"") + path + QStringLiteral("\" failed: ") + created.text);
}

QCoro::Task<ImapSelected> EmailService::_selectPath(PooledImap& pooled, std::optional<QString> path, bool force) {
    QString p = path.value_or(QStringLiteral("INBOX"));
    if (p.compare(QStringLiteral("INBOX"), Qt::CaseInsensitive) == 0) p = QStringLiteral("INBOX");
    // A copy: QCoro's return_value moves from what it is given, even from a member.
    if (!force && pooled.selectedPath == p && pooled.selectedBox) co_return ImapSelected(*pooled.selectedBox);
    ImapSelected selected;
    if (p == u"INBOX") {
        selected = co_await pooled.client->selectInbox(_limits.select);
    } else {
        if (!pooled.mailboxes) pooled.mailboxes = co_await pooled.client->listAll(_limits.list);
        const ImapMailbox box = co_await _findBox(*pooled.client, *pooled.mailboxes, p);
        try {
            selected = co_await pooled.client->select(box, _limits.select);
        } catch (const MailTimeout&) {
            throw;
        } catch (const MailError& e) {
            throw MailError(QStringLiteral("SELECT \"") + QString::fromUtf8(box.encodedPath) + QStringLiteral("\" — ") + e.text());
        }
    }
    pooled.selectedPath = p;
    pooled.selectedBox = selected;
    co_return selected;
}

QCoro::Task<> EmailService::_withImapBox(EmailAccount account, std::optional<QString> path, const BoxAction& given) {
    const BoxAction action = given; // copied before the first suspension, as in _withImap
    std::shared_ptr<ImapClient> client = _newImap();
    std::exception_ptr error;
    try {
        co_await client->connectTo(account.incomingHost, account.incomingPort, account.incomingSsl, _limits.connect);
        co_await client->login(account.username, account.password, _limits.login);
        const QList<ImapMailbox> boxes = co_await client->listAll(_limits.list);
        ImapSelected selected;
        if (path && path->compare(QStringLiteral("INBOX"), Qt::CaseInsensitive) != 0) {
            const ImapMailbox box = co_await _findBox(*client, boxes, *path);
            selected = co_await client->select(box, _limits.select);
        } else {
            selected = co_await client->selectInbox(_limits.select);
        }
        co_await action(*client, boxes, selected);
    } catch (...) {
        error = std::current_exception();
    }
    try {
        co_await client->logout(_limits.logout);
    } catch (...) {
    }
    client->disconnectNow();
    if (error) std::rethrow_exception(error);
}

QString EmailService::_fixEncodedName(const QString& name) {
    if (name.isEmpty()) return name;
    const QString fixed = mailFixFileName(name);
    if (fixed != name) return fixed;
    int high = 0, latin = 0;
    for (QChar c : name) {
        if (c.unicode() > 127) ++high;
        if (c.unicode() >= 128 && c.unicode() <= 255) ++latin;
    }
    if (high == 0 || latin < 2) return name;
    QByteArray bytes;
    bytes.reserve(name.size());
    for (QChar c : name) bytes.append(char(c.unicode() & 0xFF));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    if (utf8.hasError()) return name;
    return decoded;
}

QString EmailService::_subjectOf(const MailParsedMessage& message) {
    return mailFixHeader(message.subject, message.subject).trimmed();
}

MailHeaderItem EmailService::_buildHeaderItemFromMime(const MailParsedMessage& m, std::optional<qint64> sequenceId) {
    MailHeaderItem row;
    row.mid = m.messageId;
    row.uid = m.uid;
    row.seq = sequenceId ? sequenceId : m.seq;
    if (!m.from.isEmpty()) {
        row.fn = mailFixHeader(m.from.first().name);
        row.fa = m.from.first().address;
    }
    if (!m.to.isEmpty()) {
        row.tn = mailFixHeader(m.to.first().name);
        row.ta = m.to.first().address;
    }
    row.s = _subjectOf(m);
    if (row.s.isEmpty()) row.s = QStringLiteral("(no subject)");
    row.d = m.date;
    row.att = m.hasAttachment;
    row.r = m.flags && m.flags->contains(QStringLiteral("\\Seen"), Qt::CaseInsensitive);
    row.sz = m.size;
    row.fl = mailFlagFromFlags(m.flags);
    return row;
}

namespace {

// The messages of a FETCH answer in the order the server sent them.
QList<MailParsedMessage> mailFetchedMessages(const ImapReply& reply) {
    QList<MailParsedMessage> out;
    for (const QList<ImapToken>& t : reply.untaggedTokens()) {
        if (t.size() < 4 || t[2].text.compare("FETCH", Qt::CaseInsensitive) != 0 || !t[3].isList()) continue;
        const QList<ImapToken>& items = t[3].items;
        MailParsedMessage m;
        QByteArray headers;
        for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
            const QByteArray key = items[i].text.toUpper();
            const ImapToken& value = items[i + 1];
            if (key == "UID") {
                bool ok = false;
                const qint64 uid = value.text.toLongLong(&ok);
                if (ok) m.uid = uid;
            } else if (key == "FLAGS" && value.isList()) {
                QStringList flags;
                for (const ImapToken& f : value.items) flags.append(QString::fromUtf8(f.text));
                m.flags = flags;
            } else if (key == "RFC822.SIZE") {
                m.size = value.text.toLongLong();
            } else if (key.startsWith("BODY[")) {
                headers = value.text;
            }
        }
        MailParsedMessage parsed = MailParsedMessage::parseHeaders(headers);
        parsed.uid = m.uid;
        parsed.flags = m.flags;
        parsed.size = m.size;
        bool ok = false;
        const qint64 seq = t[1].text.toLongLong(&ok);
        if (ok) parsed.seq = seq;
        out.append(std::move(parsed));
    }
    return out;
}

} // namespace

QCoro::Task<QList<MailHeaderItem>> EmailService::_fetchHeaderRows(EmailAccount account, QString path, bool includeTo, bool mailbox) {
    // Named first: a lambda built inside the awaited call is destroyed twice by g++ 12, and the
    // path it holds with it (the heap broke on the next fetch after a box switch).
    const auto fetch = [this, path, includeTo, mailbox](PooledImap& p) -> QCoro::Task<QList<MailHeaderItem>> {
        const ImapSelected box = co_await _selectPath(p, path, true);
        QList<MailHeaderItem> rows;
        if (box.exists <= 0) co_return rows;
        const qint64 first = std::max<qint64>(1, box.exists - 29);
        const QByteArray fields = includeTo ? "FROM TO SUBJECT DATE MESSAGE-ID" : "FROM SUBJECT DATE MESSAGE-ID";
        const QByteArray command = "FETCH " + QByteArray::number(first) + ':' + QByteArray::number(box.exists) +
                                   " (UID FLAGS BODY.PEEK[HEADER.FIELDS (" + fields + ")])";
        ImapReply reply;
        try {
            reply = co_await p.client->command(command, _limits.fetch, true);
            if (!reply.ok()) throw MailError(QString::fromLatin1(reply.status) + u' ' + reply.text);
        } catch (const MailError& e) {
            if (!mailbox) throw;
            throw MailError(QStringLiteral("FETCH \"") + path + QStringLiteral("\" — ") + e.text());
        }
        const QList<MailParsedMessage> messages = mailFetchedMessages(reply);
        for (auto it = messages.crbegin(); it != messages.crend(); ++it)
            // Flagged for removal: gone for the user, whatever the server has not expunged yet.
            if (!(it->flags && it->flags->contains(QStringLiteral("\\Deleted"), Qt::CaseInsensitive))) rows.append(_buildHeaderItemFromMime(*it));
        co_return rows;
    };
    co_return co_await _withImap<QList<MailHeaderItem>>(account, fetch);
}

QCoro::Task<QList<MailHeaderItem>> EmailService::fetchInbox(EmailAccount account) {
    if (account.incomingType == u"imap") co_return co_await _fetchInboxImap(account);
    if (account.incomingType == u"pop3") co_return co_await _fetchInboxPop3(account);
    throw MailError(QStringLiteral("unknown incoming type: ") + account.incomingType);
}

QCoro::Task<QList<MailHeaderItem>> EmailService::_fetchInboxImap(EmailAccount account) {
    return _fetchHeaderRows(account, QStringLiteral("INBOX"), false, false);
}

QCoro::Task<QList<MailHeaderItem>> EmailService::_fetchInboxPop3(EmailAccount account) {
    auto client = std::make_shared<Pop3Client>();
    QList<MailHeaderItem> rows;
    co_await client->connectTo(account.incomingHost, account.incomingPort, account.incomingSsl, _limits.connect);
    co_await client->login(account.username, account.password, _limits.login);
    const qint64 n = co_await client->stat(_limits.select);
    if (n > 0) {
        QHash<qint64, qint64> sizes;
        for (const auto& [number, size] : co_await client->list(_limits.list)) sizes.insert(number, size);
        for (qint64 i = n; i >= std::max<qint64>(1, n - 29); --i) {
            // Announced too large: skipped without reading it.
            if (sizes.value(i, 0) > Pop3Client::kMaxMessage) continue;
            try {
                const QByteArray message = co_await client->retr(i, _limits.fetch);
                // A whole message is read for its headers and parts: off the UI thread.
                const auto read = [message] { return MailParsedMessage::parseMessage(message); };
                QFuture<MailParsedMessage> reading = QtConcurrent::run(read);
                const MailParsedMessage parsed = co_await reading;
                rows.append(_buildHeaderItemFromMime(parsed, i));
            } catch (const MailError&) {
                // A message that fails is left out, unless the connection went with it.
                if (!client->isConnected()) throw;
            }
        }
    }
    co_await client->quit(_limits.logout);
    co_return rows;
}

QCoro::Task<QList<MailHeaderItem>> EmailService::fetchImapMailbox(EmailAccount account, QString path, bool includeTo) {
    if (account.incomingType != u"imap") co_return QList<MailHeaderItem>{};
    co_return co_await _fetchHeaderRows(account, path, includeTo, true);
}

std::optional<QString> EmailService::_listFile(const QString& key) {
    const QString support = StandardFolders::applicationSupport();
    if (support.isEmpty()) return std::nullopt;
    const QString folder = support + QStringLiteral("/mail_list_cache");
    if (!QDir().mkpath(folder)) return std::nullopt;
    QByteArray name = key.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // A long key would make a name the file system refuses.
    if (name.size() > 200) name = crypto::sha256(key.toUtf8()).toHex();
    return folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".json");
}

QCoro::Task<> EmailService::saveListCache(QString key, QList<MailHeaderItem> rows) {
    if (rows.size() > kListCacheRows) rows.resize(kListCacheRows);
    _listCache.insert(key, std::make_shared<const QList<MailHeaderItem>>(rows));
    const std::optional<QString> file = _listFile(key);
    if (!file) co_return;
    QJsonArray array;
    for (const MailHeaderItem& row : rows) array.append(row.toJson());
    QSaveFile out(*file);
    if (!out.open(QIODevice::WriteOnly)) co_return;
    out.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
    out.commit();
}

QCoro::Task<std::optional<QList<MailHeaderItem>>> EmailService::loadListCache(QString key) {
    if (const auto kept = _listCache.value(key)) co_return *kept;
    const std::optional<QString> file = _listFile(key);
    if (!file) co_return std::nullopt;
    QFile in(*file);
    if (!in.exists() || in.size() > kListCacheMaxBytes || !in.open(QIODevice::ReadOnly)) co_return std::nullopt;
    const QByteArray bytes = in.read(kListCacheMaxBytes + 1);
    if (bytes.size() > kListCacheMaxBytes) co_return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) co_return std::nullopt;
    QList<MailHeaderItem> rows;
    try {
        for (const QJsonValue& v : doc.array()) {
            if (!v.isObject()) co_return std::nullopt;
            rows.append(MailHeaderItem::fromJson(v.toObject()));
        }
    } catch (const std::invalid_argument&) {
        co_return std::nullopt;
    }
    _listCache.insert(key, std::make_shared<const QList<MailHeaderItem>>(rows));
    co_return rows;
}

QString EmailService::_bodyKey(const EmailAccount& account, const std::optional<QString>& box, qint64 uid) {
    const QString mailbox = !box || box->compare(QStringLiteral("INBOX"), Qt::CaseInsensitive) == 0 ? QStringLiteral("INBOX") : *box;
    return account.id + u'|' + mailbox + u'|' + QString::number(uid);
}

std::optional<MailBody> EmailService::cachedBody(const EmailAccount& account, const std::optional<QString>& box,
                                                 std::optional<qint64> uid) const {
    if (!uid) return std::nullopt;
    if (const auto body = _bodyCache.value(_bodyKey(account, box, *uid))) return *body;
    return std::nullopt;
}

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

QString EmailService::_inlineCidImages(const MailMimeTree& message, QString html) {
    qint64 total = 0;
    for (const MailMimePart& part : message.parts) {
        const std::optional<QString> cid = mailCidOf(part);
        if (!cid) continue;
        const QString& id = *cid;
        if (!html.contains(QStringLiteral("cid:") + id) || !part.mediaType.startsWith(QStringLiteral("image/"))) continue;
        if (part.decoded.isEmpty()) continue;
        total += part.decoded.size();
        if (total > kInlineImageBytes) break;
        html.replace(QStringLiteral("cid:") + id,
                     QStringLiteral("data:") + part.mediaType + QStringLiteral(";base64,") + QString::fromLatin1(part.decoded.toBase64()));
    }
    return html;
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

MailPartBytes mailPartBytes(const MailMimePart& part) {
    return {part.charset, part.transferEncoding.isEmpty() ? std::nullopt : std::optional(part.transferEncoding), part.content};
}

} // namespace

MailBody EmailService::_buildBodyFromMime(const QByteArray& rfc822) { return _buildBodyFromMime(MailMimeTree::parse(rfc822)); }

MailBody EmailService::_buildBodyFromMime(const MailMimeTree& tree) {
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
    if (body.html && body.html->contains(QStringLiteral("cid:"))) body.html = _inlineCidImages(tree, *body.html);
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
    body.readable = mailBodyAsText(body.plain, body.html);
    return body;
}

namespace {

QList<QByteArray> mailFetchedBodies(const ImapReply& reply, const QByteArray& item);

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
    const MailMimeTree tree = MailMimeTree::parse(rfc822);
    // The raw message goes before the body is built: only one of them is held at a time.
    rfc822 = QByteArray();
    built.topParts = tree.topParts;
    built.topMediaType = tree.topMediaType;
    built.body = EmailService::_buildBodyFromMime(tree);
    return built;
}

// The first message of a FETCH answer (its `item`) read and built on a worker: the answer's
// tokens copy the message, and that copy is as large as the message.
QCoro::Task<MailBuiltBody> mailBuildOffThread(ImapReply reply, QByteArray item) {
    // The work and its future are named: g++ 12 destroys temporaries of a co_await twice.
    const auto build = [reply, item]() mutable {
        QList<QByteArray> messages = mailFetchedBodies(reply, item);
        reply = ImapReply();
        if (messages.isEmpty()) return MailBuiltBody{};
        QByteArray first = messages.first();
        const qsizetype count = messages.size();
        messages.clear();
        MailBuiltBody built = mailBuiltBodyOf(std::move(first));
        built.messages = count;
        return built;
    };
    reply = ImapReply();
    QFuture<MailBuiltBody> building = QtConcurrent::run(build);
    MailBuiltBody built = co_await building;
    co_return built;
}

QCoro::Task<MailMimeTree> mailParseOffThread(QByteArray rfc822) {
    const auto parse = [rfc822] { return MailMimeTree::parse(rfc822); };
    rfc822 = QByteArray();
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

namespace {

// The whole-message literal of each message of a FETCH answer, with its sequence number.
QList<QByteArray> mailFetchedBodies(const ImapReply& reply, const QByteArray& item) {
    QList<QByteArray> out;
    for (const QList<ImapToken>& t : reply.untaggedTokens()) {
        if (t.size() < 4 || t[2].text.compare("FETCH", Qt::CaseInsensitive) != 0 || !t[3].isList()) continue;
        const QList<ImapToken>& items = t[3].items;
        for (qsizetype i = 0; i + 1 < items.size(); i += 2)
            if (items[i].text.toUpper() == item) out.append(items[i + 1].text);
    }
    return out;
}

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
        const ImapReply reply = co_await p.client->command(target + " (BODY.PEEK[])", _limits.fetch, true);
        if (!reply.ok()) throw MailError(QString::fromLatin1(reply.status) + u' ' + reply.text);
        const QByteArray item = "BODY[]";
        auto building = mailBuildOffThread(reply, item);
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
            const ImapReply again = co_await p.client->command(target + " (RFC822)", _limits.fetch, true);
            if (!again.ok()) throw MailError(QString::fromLatin1(again.status) + u' ' + again.text);
            const QByteArray wholeItem = "RFC822";
            auto rebuilding = mailBuildOffThread(again, wholeItem);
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
        const ImapReply reply = co_await client->command(what + " (BODY.PEEK[])", _limits.fetch, true);
        if (!reply.ok()) throw MailError(QString::fromLatin1(reply.status) + u' ' + reply.text);
        const QList<QByteArray> messages = mailFetchedBodies(reply, "BODY[]");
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

MailboxRaw EmailService::_rawOf(const ImapMailbox& box) {
    MailboxRaw raw;
    raw.path = box.path;
    raw.delimiter = box.delimiter;
    raw.name = box.delimiter.isEmpty() || !box.path.contains(box.delimiter) ? box.path : box.path.mid(box.path.lastIndexOf(box.delimiter) + box.delimiter.size());
    for (QString f : box.attributes) {
        if (f.startsWith(u'\\')) f.remove(0, 1);
        raw.flags.insert(f.toLower());
    }
    raw.isInbox = raw.flags.contains(QStringLiteral("inbox"));
    return raw;
}

QCoro::Task<MailAccountBoxes> EmailService::listMailboxInfos(EmailAccount account) {
    if (account.incomingType.toLower() != u"imap") {
        MailAccountBoxes one;
        one.boxes.append({QStringLiteral("INBOX"), QStringLiteral("INBOX"), QStringLiteral("/"), true, MailboxRole::inbox});
        co_return one;
    }
    const auto list = [this](PooledImap& p) -> QCoro::Task<MailAccountBoxes> {
        const QList<ImapMailbox> listed = co_await p.client->listAll(_limits.list);
        p.mailboxes = listed;
        QList<MailboxRaw> raws;
        for (const ImapMailbox& box : listed) raws.append(_rawOf(box));
        MailAccountBoxes result;
        result.boxes = assignMailboxRoles(raws);
        for (qsizetype i = 0; i < raws.size(); ++i) {
            if (!raws[i].isInbox && raws[i].path.toUpper() != u"INBOX") continue;
            try {
                const ImapReply reply = co_await p.client->command("STATUS " + ImapClient::quoted(listed[i].encodedPath) + " (UNSEEN)", _limits.select);
                static const QRegularExpression unseen(QStringLiteral("UNSEEN (\\d+)"), QRegularExpression::CaseInsensitiveOption);
                for (const ImapLine& line : reply.untagged)
                    if (const auto m = unseen.match(QString::fromLatin1(line.bytes.right(200))); m.hasMatch()) result.inboxUnseen = m.captured(1).toInt();
            } catch (const MailTimeout&) {
                // The count is a nicety; the listing stands without it. The connection is left
                // as the time-out left it: the next operation sees whether it is still usable.
            } catch (const MailError&) {
            }
            break;
        }
        co_return result;
    };
    co_return co_await _withImap<MailAccountBoxes>(account, list);
}

QCoro::Task<> EmailService::prefetchBodies(EmailAccount account, QList<MailHeaderItem> rows, std::optional<QString> box, int max) {
    if (account.incomingType.compare(QStringLiteral("imap"), Qt::CaseInsensitive) != 0) co_return;
    int counted = 0;
    for (const MailHeaderItem& row : rows) {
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

namespace zelvora {

namespace {

struct SendAttachmentsRead {
    QList<MailOutgoingAttachment> files;
    QStringList skipped;
};

// Only regular files are read: a folder has no bytes and a FIFO would never end.
SendAttachmentsRead readSendAttachments(const QStringList& paths) {
    SendAttachmentsRead out;
    static const QMimeDatabase mimeTypes;
    for (const QString& given : paths) {
        const QString path = QString(given).replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString name = path.section(QLatin1Char('/'), -1);
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile()) {
            out.skipped.append(name);
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            out.skipped.append(name);
            continue;
        }
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            out.skipped.append(name);
            continue;
        }
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
        QString type;
        if (extension == QStringLiteral("tmin")) {
            type = QStringLiteral("text/plain");
        } else {
            // By the extension alone, as the name's other parts ("README") say nothing of the bytes.
            const QMimeType guess = mimeTypes.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
            type = guess.isValid() && !guess.isDefault() ? guess.name() : QStringLiteral("application/octet-stream");
        }
        out.files.append({name, type, std::move(bytes)});
    }
    return out;
}

} // namespace

QString EmailService::_shortError(const QString& text) {
    if (text.size() <= 200) return text;
    return text.left(200) + QStringLiteral("…");
}

QString EmailService::_shortError(const std::exception& error) { return _shortError(QString::fromUtf8(error.what())); }

MailOutgoing EmailService::_checkedRecipients(const MailDraft& draft) {
    if (draft.to.isEmpty()) throw MailError(l10n().tE(QStringLiteral("No recipient (To) specified")));
    MailOutgoing out;
    const auto parse = [](const QStringList& entries, QList<MailAddress>& into) {
        for (const QString& entry : entries) {
            const std::optional<MailAddress> address = mailParseRecipient(entry);
            if (!address) {
                QString shown = entry;
                shown.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QChar(0), QStringLiteral("\\0"));
                throw MailError(l10n().tE(QStringLiteral("Invalid recipient: ")) + shown.left(200));
            }
            into.append(*address);
        }
    };
    parse(draft.to, out.to);
    parse(draft.cc, out.cc);
    return out;
}

QByteArray EmailService::_buildMessage(const EmailAccount& account, const MailDraft& draft, MailOutgoing out, QStringList* skipped) {
    out.from = {account.displayName, account.emailAddress.trimmed()};
    if (!mailParseRecipient(out.from.address)) throw MailError(QStringLiteral("the account's address is not valid: ") + out.from.address.left(200));
    out.subject = draft.subject;
    out.body = draft.body;
    out.inReplyTo = draft.inReplyTo;
    out.references = draft.references;
    SendAttachmentsRead files = readSendAttachments(draft.attachments);
    out.attachments = std::move(files.files);
    if (skipped) *skipped = files.skipped;
    try {
        return mailBuildMessage(out);
    } catch (const std::runtime_error& e) {
        throw MailError(QStringLiteral("could not build the message: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<std::shared_ptr<SmtpClient>> EmailService::_smtpOpen(EmailAccount account, bool strict) {
    auto client = std::make_shared<SmtpClient>();
    co_await client->connectTo(account.outgoingHost, account.outgoingPort, account.outgoingSecurity, _limits.step);
    try {
        const QStringList mechanisms = client->authMechanisms();
        const bool plain = mechanisms.contains(QStringLiteral("PLAIN"));
        const bool login = mechanisms.contains(QStringLiteral("LOGIN"));
        if (!plain && !login) {
            if (strict) throw MailError(l10n().tE(QStringLiteral("No supported auth mechanism on SMTP server")));
            co_return client;
        }
        if (!client->authAllowed()) {
            // The credential never goes in clear: the mail goes unauthenticated, the test says why.
            if (strict) throw MailError(QStringLiteral("SMTP authentication needs TLS; the server offers no encryption"));
            co_return client;
        }
        if (plain) {
            try {
                co_await client->authPlain(account.username, account.password, _limits.step);
                co_return client;
            } catch (const MailTimeout&) {
                throw;
            } catch (const MailError&) {
                if (!login || !client->isConnected()) throw;
            }
        }
        co_await client->authLogin(account.username, account.password, _limits.step);
    } catch (...) {
        client->disconnectNow();
        throw;
    }
    co_return client;
}

QCoro::Task<QStringList> EmailService::sendMessage(EmailAccount account, MailDraft draft) {
    // Checked here, before any connection or file is touched.
    const MailOutgoing addressed = _checkedRecipients(draft);
    QList<QByteArray> recipients;
    for (const MailAddress& a : addressed.to + addressed.cc) recipients.append(a.address.toLatin1());
    struct Built {
        QByteArray message;
        QStringList skipped;
        std::optional<QString> error;
    };
    // Files are read and encoded away from the UI thread.
    // The work and its future are named: g++ 12 destroys temporaries of a co_await twice.
    const auto build = [account, draft, addressed] {
        Built b;
        try {
            b.message = _buildMessage(account, draft, addressed, &b.skipped);
        } catch (const MailError& e) {
            b.error = e.text();
        }
        return b;
    };
    // The message is built while the connection opens.
    QFuture<Built> building = QtConcurrent::run(build);
    std::shared_ptr<SmtpClient> client;
    std::optional<QString> openFailure;
    try {
        client = co_await _smtpOpen(account, false);
    } catch (const MailError& e) {
        openFailure = e.text();
    }
    const Built built = co_await building;
    if (built.error || openFailure) {
        if (client) client->disconnectNow();
        throw MailError(built.error ? *built.error : *openFailure);
    }
    try {
        const QByteArray from = account.emailAddress.trimmed().toLatin1();
        co_await client->sendMail(from, recipients, built.message, _limits.step, _limits.handOver);
    } catch (...) {
        client->disconnectNow();
        throw;
    }
    co_await client->quit(_limits.step);
    if (account.incomingType.toLower() == QStringLiteral("imap")) {
        runInBackground(_fileSentCopyLater(account, built.message));
    }
    co_return built.skipped;
}

QCoro::Task<> EmailService::_fileSentCopyLater(EmailAccount account, QByteArray message) {
    try {
        const std::optional<QString> box = co_await saveSentCopy(account, message);
        if (box) _sentCopySaved.raise();
    } catch (const std::exception& e) {
        // The send succeeded; the user is told that its copy is missing.
        std::printf("[MAIL] sent copy: failed=%s\n", _shortError(e).toUtf8().constData());
        std::fflush(stdout);
        _sentCopyFailed.tell(account.id, _shortError(e));
    }
}

std::optional<ImapMailbox> EmailService::_findSentBox(const QList<ImapMailbox>& listing) {
    QList<MailboxRaw> raws;
    for (const ImapMailbox& box : listing) raws.append(_rawOf(box));
    const QList<MailboxInfo> infos = assignMailboxRoles(raws);
    for (qsizetype i = 0; i < infos.size() && i < listing.size(); ++i)
        if (infos[i].role == MailboxRole::sent) return listing[i];
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> EmailService::saveSentCopy(EmailAccount account, QByteArray message) {
    if (account.incomingType.toLower() != QStringLiteral("imap") || mailServerAutoSavesSent(account.incomingHost, account.outgoingHost))
        co_return std::nullopt;
    auto client = std::make_shared<std::shared_ptr<ImapClient>>(co_await _imapLogin(account));
    std::optional<QString> path;
    std::optional<QString> failure;
    try {
        path = co_await _fileSentCopy(*client, account, message);
    } catch (const MailError& e) {
        failure = e.text();
    }
    // Every end logs out, within its limit; its own failure is ignored.
    co_await (*client)->logout(_limits.logout);
    if (failure) throw MailError(*failure);
    co_return path;
}

QCoro::Task<QString> EmailService::_fileSentCopy(std::shared_ptr<ImapClient>& client, EmailAccount account, QByteArray message) {
    const QList<ImapMailbox> listing = co_await client->listAll(_limits.list);
    std::optional<ImapMailbox> sent = _findSentBox(listing);
    if (!sent) sent = co_await _createUnderPrefix(*client, listing, QStringLiteral("Sent"));
    const MailParsedMessage headers = MailParsedMessage::parseHeaders(message);
    const QString messageId = headers.messageId.value_or(QString()).trimmed();
    if (!messageId.isEmpty() && !messageId.contains(QLatin1Char('\r')) && !messageId.contains(QLatin1Char('\n'))) {
        bool found = false;
        try {
            co_await client->select(*sent, _limits.select);
            // Quoted as IMAP quotes, so an identifier with quotes is searched as it stands.
            const QByteArray criterion = "UID SEARCH HEADER Message-ID " + ImapClient::quoted(messageId.toUtf8());
            const ImapReply search = co_await client->command(criterion, _limits.step);
            if (search.ok())
                for (const QList<ImapToken>& t : search.untaggedTokens())
                    if (t.size() > 2 && t[1].text.compare("SEARCH", Qt::CaseInsensitive) == 0) found = true;
        } catch (const MailError&) {
            // The copy is appended anyway.
        }
        if (found) co_return sent->path;
        if (!client->isConnected()) client = co_await _imapLogin(account);
    }
    const QByteArray seen = "\\Seen";
    const ImapReply appended = co_await client->append(sent->encodedPath, seen, message, _limits.step);
    if (!appended.ok()) throw MailError(QStringLiteral("APPEND failed: ") + appended.text);
    co_return sent->path;
}

QCoro::Task<std::optional<QString>> EmailService::_testIncoming(EmailAccount account) {
    try {
        if (account.incomingType == QStringLiteral("imap")) {
            ImapClient client;
            co_await client.connectTo(account.incomingHost, account.incomingPort, account.incomingSsl, _limits.connect);
            co_await client.login(account.username, account.password, _limits.login);
            co_await client.logout(_limits.logout);
            co_return std::nullopt;
        }
        if (account.incomingType == QStringLiteral("pop3")) {
            Pop3Client client;
            co_await client.connectTo(account.incomingHost, account.incomingPort, account.incomingSsl, _limits.connect);
            co_await client.login(account.username, account.password, _limits.login);
            co_await client.quit(_limits.logout);
            co_return std::nullopt;
        }
        co_return QStringLiteral("unknown incoming type: ") + account.incomingType;
    } catch (const std::exception& e) {
        co_return _shortError(e);
    }
}

QCoro::Task<std::optional<QString>> EmailService::_testOutgoing(EmailAccount account) {
    try {
        std::shared_ptr<SmtpClient> client = co_await _smtpOpen(account, true);
        co_await client->quit(_limits.step);
        co_return std::nullopt;
    } catch (const std::exception& e) {
        co_return _shortError(e);
    }
}

QCoro::Task<EmailTestResult> EmailService::testAccount(EmailAccount account) {
    // The two sides are independent: both run at once, and both always run.
    QCoro::Task<std::optional<QString>> incoming = _testIncoming(account);
    QCoro::Task<std::optional<QString>> outgoing = _testOutgoing(account);
    EmailTestResult result;
    result.incomingError = co_await std::move(incoming);
    result.incomingOk = !result.incomingError;
    result.outgoingError = co_await std::move(outgoing);
    result.outgoingOk = !result.outgoingError;
    co_return result;
}

} // namespace zelvora

namespace zelvora {

namespace {

// The names a Drafts box goes by, after its special-use flag.
const QStringList& draftsBoxNames() {
    static const QStringList names = {QStringLiteral("drafts"), QStringLiteral("draft"), QStringLiteral("inbox.drafts"), QStringLiteral("inbox/drafts"),
                                      QStringLiteral("inbox.draft"), QStringLiteral("[gmail]/drafts"), QString::fromUtf8("[gmail]/임시보관함"),
                                      QStringLiteral("[google mail]/drafts"), QString::fromUtf8("임시보관함"), QString::fromUtf8("임시 보관함"),
                                      QStringLiteral("brouillons"), QString::fromUtf8("entwürfe"), QStringLiteral("bozze"), QStringLiteral("borradores")};
    return names;
}

// A box's last path segment.
QString mailBoxLeafName(const ImapMailbox& box) {
    if (box.delimiter.isEmpty()) return box.path;
    return box.path.section(box.delimiter, -1);
}

// The box with the special-use flag, else the first of `names` (lower case) that a box's path or
// last segment has, in the order of `names`.
std::optional<ImapMailbox> boxByUseOrName(const QList<ImapMailbox>& boxes, const QString& flag, const QStringList& names) {
    for (const ImapMailbox& box : boxes)
        if (box.attributes.contains(flag, Qt::CaseInsensitive)) return box;
    for (const QString& name : names)
        for (const ImapMailbox& box : boxes)
            if (box.path.toLower() == name || mailBoxLeafName(box).toLower() == name) return box;
    return std::nullopt;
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

bool draftsIsImap(const EmailAccount& account) { return account.incomingType.compare(QStringLiteral("imap"), Qt::CaseInsensitive) == 0; }

} // namespace

std::optional<ImapMailbox> EmailService::_findDraftsBox(const QList<ImapMailbox>& boxes) {
    return boxByUseOrName(boxes, QStringLiteral("\\Drafts"), draftsBoxNames());
}

QCoro::Task<ImapMailbox> EmailService::_draftsBoxOrCreate(ImapClient& client) {
    const QList<ImapMailbox> boxes = co_await client.listAll(_limits.list);
    if (const std::optional<ImapMailbox> found = _findDraftsBox(boxes)) co_return *found;
    co_return co_await _createUnderPrefix(client, boxes, QStringLiteral("Drafts"));
}

QByteArray EmailService::_buildDraftMime(const EmailAccount& account, const MailDraft& draft) {
    MailOutgoing addressed;
    // A draft may be unfinished: entries that are not addresses yet are left out of the copy.
    for (const QString& entry : draft.to)
        if (const auto a = mailParseRecipient(entry)) addressed.to.append(*a);
    for (const QString& entry : draft.cc)
        if (const auto a = mailParseRecipient(entry)) addressed.cc.append(*a);
    return _buildMessage(account, draft, addressed, nullptr);
}

QString EmailService::_plainOf(const QByteArray& message) {
    const MailMimeTree tree = MailMimeTree::parse(message);
    for (const MailMimePart& part : tree.parts) {
        if (part.mediaType != QStringLiteral("text/plain")) continue;
        const std::optional<QString> korean = mailDecodeKoreanPart(mailPartBytes(part));
        QString text = korean ? *korean : mailPartText(part);
        return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    return {};
}

QCoro::Task<ImapSelected> EmailService::_selectByPath(ImapClient& client, QString path) {
    const QList<ImapMailbox> boxes = co_await client.listAll(_limits.list);
    for (const ImapMailbox& box : boxes)
        if (box.path == path) co_return co_await client.select(box, _limits.select);
    const std::optional<QByteArray> encoded = ImapClient::encodeMailboxName(path);
    if (!encoded || path.trimmed().isEmpty()) throw MailError(QStringLiteral("invalid mailbox name"));
    co_return co_await client.select(ImapMailbox{*encoded, path, {}, {}}, _limits.select);
}

QCoro::Task<> EmailService::_removeUid(ImapClient& client, qint64 uid) {
    const QByteArray store = "UID STORE " + QByteArray::number(uid) + " +FLAGS.SILENT (\\Deleted)";
    const ImapReply stored = co_await client.command(store, _limits.draft);
    if (!stored.ok()) throw MailError(QStringLiteral("STORE failed: ") + stored.text);
    // Only this message goes when the server can expunge by UID; other clients' deletions stay.
    const QByteArray expunge = client.hasCapability(QStringLiteral("UIDPLUS")) ? "UID EXPUNGE " + QByteArray::number(uid) : QByteArray("EXPUNGE");
    const ImapReply expunged = co_await client.command(expunge, _limits.draft);
    if (!expunged.ok()) throw MailError(QStringLiteral("EXPUNGE failed: ") + expunged.text);
}

QCoro::Task<MailDraftAppendResult> EmailService::_appendDraft(ImapClient& client, QByteArray message, std::optional<QString> replaceMailbox,
                                                              std::optional<qint64> replaceUid) {
    const ImapMailbox box = co_await _draftsBoxOrCreate(client);
    const QByteArray flags = "\\Draft \\Seen";
    const ImapReply appended = co_await client.append(box.encodedPath, flags, message, _limits.draft);
    if (!appended.ok()) throw MailError(QStringLiteral("APPEND to \"") + box.path + QStringLiteral("\" failed: ") + appended.text);
    MailDraftAppendResult result{box.path, draftsAppendUid(appended.text)};
    if (!result.uid) {
        // Without APPENDUID the copy is found by its Message-ID; only one match counts.
        const QString messageId = MailParsedMessage::parseHeaders(message).messageId.value_or(QString()).trimmed();
        if (!messageId.isEmpty()) {
            try {
                co_await client.select(box, _limits.select);
                const QByteArray search = "UID SEARCH HEADER Message-ID " + ImapClient::quoted(messageId.toUtf8());
                const ImapReply found = co_await client.command(search, _limits.step);
                const QList<qint64> uids = found.ok() ? draftsSearchUids(found) : QList<qint64>();
                if (uids.size() == 1) result.uid = uids.first();
            } catch (const MailError&) {
                if (!client.isConnected()) throw;
            }
        }
    }
    if (replaceUid && replaceUid != result.uid) {
        try {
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
    if (!draftsIsImap(account)) throw MailError(QStringLiteral("POP3 has no server drafts folder"));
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
    if (built.second) {
        co_await client->logout(_limits.logout);
        throw MailError(*built.second);
    }
    std::optional<MailDraftAppendResult> result;
    std::optional<QString> failure;
    try {
        result = co_await _appendDraft(*client, built.first, replaceMailbox, replaceUid);
    } catch (const MailError& e) {
        failure = e.text();
    }
    co_await client->logout(_limits.logout);
    if (failure) throw MailError(*failure);
    co_return *result;
}

QCoro::Task<MailServerDraftList> EmailService::listServerDrafts(EmailAccount account) {
    MailServerDraftList out;
    if (!draftsIsImap(account)) co_return out;
    std::shared_ptr<ImapClient> client = co_await _imapLogin(account);
    std::optional<QString> failure;
    try {
        const QList<ImapMailbox> boxes = co_await client->listAll(_limits.list);
        const std::optional<ImapMailbox> box = _findDraftsBox(boxes);
        if (box) {
            out.mailboxPath = box->path;
            const ImapSelected selected = co_await client->select(*box, _limits.select);
            if (selected.exists > 0) {
                const qint64 first = std::max<qint64>(1, selected.exists - 49);
                const QByteArray fetch = "FETCH " + QByteArray::number(first) + ':' + QByteArray::number(selected.exists) +
                                         " (UID FLAGS BODY.PEEK[HEADER.FIELDS (TO SUBJECT DATE MESSAGE-ID)])";
                const ImapReply reply = co_await client->command(fetch, _limits.fetch, true);
                if (!reply.ok()) throw MailError(QStringLiteral("FETCH \"") + box->path + QStringLiteral("\" — ") + reply.text);
                QList<MailParsedMessage> messages = mailFetchedMessages(reply);
                std::stable_sort(messages.begin(), messages.end(),
                                 [](const MailParsedMessage& a, const MailParsedMessage& b) { return a.seq.value_or(0) > b.seq.value_or(0); });
                for (const MailParsedMessage& m : messages) {
                    if (m.flags && m.flags->contains(QStringLiteral("\\Deleted"), Qt::CaseInsensitive)) continue;
                    MailHeaderItem row;
                    row.mid = m.messageId;
                    row.uid = m.uid;
                    row.seq = m.seq;
                    if (!m.to.isEmpty()) {
                        row.fn = mailFixHeader(m.to.first().name);
                        row.fa = m.to.first().address;
                    }
                    row.s = _subjectOf(m);
                    row.d = m.date;
                    row.att = false;
                    row.r = true;
                    row.sz = 0;
                    row.fl = -1;
                    out.items.append(row);
                }
            }
        }
    } catch (const MailError& e) {
        failure = e.text();
    }
    co_await client->logout(_limits.logout);
    if (failure) throw MailError(*failure);
    co_return out;
}

QCoro::Task<MailServerDraft> EmailService::fetchServerDraft(EmailAccount account, QString mailboxPath, qint64 uid) {
    std::shared_ptr<ImapClient> client = co_await _imapLogin(account);
    std::optional<QString> failure;
    QByteArray raw;
    try {
        co_await _selectByPath(*client, mailboxPath);
        const QByteArray fetch = "UID FETCH " + QByteArray::number(uid) + " (UID BODY.PEEK[])";
        const ImapReply reply = co_await client->command(fetch, _limits.fetch, true);
        if (!reply.ok()) throw MailError(QStringLiteral("FETCH failed: ") + reply.text);
        const QList<QByteArray> bodies = mailFetchedBodies(reply, "BODY[]");
        if (bodies.isEmpty()) throw MailError(QStringLiteral("draft not found"));
        raw = bodies.first();
    } catch (const MailError& e) {
        failure = e.text();
    }
    co_await client->logout(_limits.logout);
    if (failure) throw MailError(*failure);
    // The server's copy is read as any fetched message is: off the UI thread.
    const auto read = [raw] {
        const MailParsedMessage parsed = MailParsedMessage::parseMessage(raw);
        MailServerDraft draft;
        for (const MailAddress& a : parsed.to) draft.to.append(a.address);
        for (const MailAddress& a : parsed.cc) draft.cc.append(a.address);
        draft.subject = _subjectOf(parsed);
        draft.body = _plainOf(raw);
        return draft;
    };
    raw = QByteArray();
    QFuture<MailServerDraft> reading = QtConcurrent::run(read);
    MailServerDraft draft = co_await reading;
    co_return draft;
}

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

namespace zelvora {

namespace {

const QStringList& trashBoxNames() {
    static const QStringList names = {QStringLiteral("trash"), QStringLiteral("deleted messages"), QStringLiteral("deleted items"),
                                      QStringLiteral("deleted"), QStringLiteral("bin"), QString::fromUtf8("휴지통"),
                                      QStringLiteral("[gmail]/trash"), QString::fromUtf8("[gmail]/휴지통"), QStringLiteral("[google mail]/trash"),
                                      QStringLiteral("inbox.trash"), QStringLiteral("inbox/trash"), QStringLiteral("corbeille"),
                                      QStringLiteral("papierkorb"), QStringLiteral("cestino"), QStringLiteral("papelera")};
    return names;
}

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
    if (path.trimmed().isEmpty() || path.contains(QLatin1Char('\r')) || path.contains(QLatin1Char('\n')) || path.contains(QChar(0)))
        throw MailError(QStringLiteral("invalid mailbox name"));
}

QByteArray opsEncoded(const QString& path) {
    opsCheckName(path);
    const std::optional<QByteArray> encoded = ImapClient::encodeMailboxName(path);
    if (!encoded) throw MailError(QStringLiteral("invalid mailbox name"));
    return ImapClient::quoted(*encoded);
}

QCoro::Task<> opsExpect(ImapClient& client, QByteArray command, std::chrono::milliseconds limit) {
    const ImapReply reply = co_await client.command(command, limit);
    if (!reply.ok()) {
        const qsizetype space = command.indexOf(' ', command.startsWith("UID ") ? 4 : 0);
        throw MailError(QString::fromLatin1(command.left(space < 0 ? command.size() : space)) + QStringLiteral(" failed: ") + reply.text);
    }
}

bool opsIsImap(const EmailAccount& account) { return account.incomingType == QStringLiteral("imap"); }

} // namespace

QCoro::Task<> EmailService::_withFreshImap(EmailAccount account, const ClientAction& given) {
    const ClientAction action = given; // copied before the first suspension
    std::shared_ptr<ImapClient> client = co_await _imapLogin(account);
    std::optional<QString> failure;
    try {
        co_await action(*client);
    } catch (const MailError& e) {
        failure = e.text();
    }
    co_await client->logout(_limits.logout);
    if (failure) throw MailError(*failure);
}

std::optional<ImapMailbox> EmailService::_findTrashBox(const QList<ImapMailbox>& listing) {
    return boxByUseOrName(listing, QStringLiteral("\\Trash"), trashBoxNames());
}

QCoro::Task<bool> EmailService::deleteMessages(EmailAccount account, QList<MailHeaderItem> rows, std::optional<QString> path) {
    if (rows.isEmpty()) co_return false;
    if (account.incomingType == QStringLiteral("pop3")) {
        QList<qint64> numbers;
        for (const MailHeaderItem& row : rows)
            if (row.seq) numbers.append(*row.seq);
        std::sort(numbers.begin(), numbers.end(), std::greater<>());
        Pop3Client client;
        co_await client.connectTo(account.incomingHost, account.incomingPort, account.incomingSsl, _limits.connect);
        co_await client.login(account.username, account.password, _limits.login);
        for (qint64 n : numbers) co_await client.dele(n, _limits.step);
        co_await client.quit(_limits.step);
        co_return false;
    }
    if (!opsIsImap(account)) throw MailError(QStringLiteral("unknown incoming type"));
    if (path && path->compare(QStringLiteral("INBOX"), Qt::CaseInsensitive) != 0) opsCheckName(*path);
    auto toTrash = std::make_shared<bool>(false);
    const ClientAction action = [this, rows, path, toTrash](ImapClient& client) -> QCoro::Task<> {
        const QList<ImapMailbox> boxes = co_await client.listAll(_limits.list);
        std::optional<ImapMailbox> current;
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
            for (const ImapMailbox& box : boxes)
                if (_rawOf(box).isInbox || box.path.toUpper() == QStringLiteral("INBOX")) {
                    current = box;
                    break;
                }
        }
        const std::optional<ImapMailbox> trash = _findTrashBox(boxes);
        const bool inTrash = trash && current && trash->path == current->path;
        QList<qint64> uids, seqs;
        for (const MailHeaderItem& row : rows) {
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
                    const QByteArray command = "UID MOVE " + set + ' ' + ImapClient::quoted(trash->encodedPath);
                    co_await opsExpect(client, command, _limits.step);
                }
                *toTrash = true;
            } else {
                {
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
        throw MailError(QStringLiteral("mailbox not found: ") + target);
    };
    co_await _withImapBox(account, source, action);
}

QCoro::Task<> EmailService::moveImapMessage(EmailAccount account, QString source, QString target, std::optional<qint64> uid,
                                            std::optional<qint64> sequenceId) {
    if (!opsIsImap(account)) throw MailError(QStringLiteral("IMAP only"));
    if (!uid && !sequenceId) throw MailError(QStringLiteral("uid or sequenceId required for IMAP move"));
    opsCheckName(source);
    opsCheckName(target);
    const ClientAction action = [this, source, target, uid, sequenceId](ImapClient& client) -> QCoro::Task<> {
        const QList<ImapMailbox> boxes = co_await client.listAll(_limits.list);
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
            if (box.path == target || mailBoxLeafName(box) == target || QString::fromUtf8(box.encodedPath) == target || encodedName == target) {
                to = box;
                break;
            }
        }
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
        const QByteArray prefix = uid ? "UID " : "";
        const QByteArray id = QByteArray::number(uid ? *uid : *sequenceId);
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
        const QByteArray expunge = uid && client.hasCapability(QStringLiteral("UIDPLUS")) ? "UID EXPUNGE " + id : QByteArray("EXPUNGE");
        co_await opsExpect(client, expunge, _limits.step);
    };
    co_await _withFreshImap(account, action);
}

QCoro::Task<> EmailService::setImapFlag(EmailAccount account, QString path, QList<qint64> uids, int colour) {
    const BoxAction action = [this, uids, colour](ImapClient& client, const QList<ImapMailbox>&, const ImapSelected&) -> QCoro::Task<> {
        if (uids.isEmpty()) co_return;
        const QByteArray set = opsSet(uids);
        {
            const QByteArray command = "UID STORE " + set + " -FLAGS.SILENT (\\Flagged $MailFlagBit0 $MailFlagBit1 $MailFlagBit2)";
            co_await opsExpect(client, command, _limits.step);
        }
        if (colour < 0) co_return;
        QByteArray flags = "\\Flagged";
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
        if (uids.isEmpty()) co_return;
        {
            const QByteArray command = "UID STORE " + opsSet(uids) + (seen ? " +FLAGS.SILENT (\\Seen)" : " -FLAGS.SILENT (\\Seen)");
            co_await opsExpect(client, command, _limits.step);
        }
    };
    co_await _withImapBox(account, path, action);
}

QCoro::Task<qint64> EmailService::markImapMailboxRead(EmailAccount account, QString path) {
    auto count = std::make_shared<qint64>(0);
    const BoxAction action = [this, count](ImapClient& client, const QList<ImapMailbox>&, const ImapSelected& selected) -> QCoro::Task<> {
        *count = selected.exists;
        if (selected.exists > 0) {
            const QByteArray command = "STORE 1:* +FLAGS.SILENT (\\Seen)";
            co_await opsExpect(client, command, _limits.step);
        }
    };
    co_await _withImapBox(account, path, action);
    co_return *count;
}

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
            co_await opsExpect(client, "EXPUNGE", _limits.step);
        }
    };
    co_await _withFreshImap(account, action);
    co_return *count;
}

QCoro::Task<> EmailService::createImapMailbox(EmailAccount account, QString path) {
    if (!opsIsImap(account)) throw MailError(QStringLiteral("IMAP only"));
    (void)opsEncoded(path);
    const ClientAction action = [this, path](ImapClient& client) -> QCoro::Task<> {
        const QList<ImapMailbox> listing = co_await client.listAll(_limits.list);
        co_await _createUnderPrefix(client, listing, path);
    };
    co_await _withFreshImap(account, action);
}

QCoro::Task<> EmailService::renameImapMailbox(EmailAccount account, QString path, QString newPath) {
    if (!opsIsImap(account)) throw MailError(QStringLiteral("IMAP only"));
    opsCheckName(path);
    const QByteArray to = opsEncoded(newPath);
    const ClientAction action = [this, path, to](ImapClient& client) -> QCoro::Task<> {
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
