#include "services/mail/email_service.h"
#include "services/mail/email_service_parts.h"

#include "repositories/email_account_repository.h"
#include "services/mail/mail_body_text.h"
#include "services/mail/mail_header_decode.h"
#include "services/mail/mail_list_cache_reader.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "platform/standard_folders.h"
#include "util/crypto/crypto.h"

#include <QCoreApplication>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QSaveFile>
#include <QThreadPool>
#include <QStringDecoder>
#include <cstdio>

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

std::shared_ptr<ImapClient> EmailService::_newImap(bool ownThread) const {
    return ownThread ? ImapClient::onOwnThread() : std::make_shared<ImapClient>();
}

QCoro::Task<std::shared_ptr<ImapClient>> EmailService::_imapLogin(EmailAccount account, bool ownThread) {
    std::shared_ptr<ImapClient> client = _newImap(ownThread);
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
            std::shared_ptr<ImapClient> client = co_await _imapLogin(account, true);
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

QList<MailParsedMessage> mailFetchedMessages(const ImapReply& reply) { return mailFetchedMessages(reply.untaggedTokens()); }

QList<MailParsedMessage> mailFetchedMessages(const QList<QList<ImapToken>>& untagged) {
    QList<MailParsedMessage> out;
    // A line without a section is not one asked for: a flag change the server pushes, or the
    // rest of a message it split over two lines. It makes no row; it only fills in the UID and
    // flags of its message's row where that row has none.
    QHash<qint64, MailParsedMessage> unasked;
    for (const QList<ImapToken>& t : untagged) {
        if (t.size() < 4 || t[2].text.compare("FETCH", Qt::CaseInsensitive) != 0 || !t[3].isList()) continue;
        const QList<ImapToken>& items = t[3].items;
        MailParsedMessage m;
        QByteArray headers;
        bool sectioned = false;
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
                sectioned = true;
            }
        }
        bool ok = false;
        const qint64 seq = t[1].text.toLongLong(&ok);
        if (!sectioned) {
            if (!ok) continue;
            MailParsedMessage& known = unasked[seq];
            if (m.uid) known.uid = m.uid;
            if (m.flags) known.flags = m.flags;
            continue;
        }
        MailParsedMessage parsed = MailParsedMessage::parseHeaders(headers);
        parsed.uid = m.uid;
        parsed.flags = m.flags;
        parsed.size = m.size;
        if (ok) parsed.seq = seq;
        out.append(std::move(parsed));
    }
    if (!unasked.isEmpty())
        for (MailParsedMessage& m : out) {
            const auto it = m.seq ? unasked.constFind(*m.seq) : unasked.cend();
            if (it == unasked.cend()) continue;
            if (!m.uid) m.uid = it->uid;
            if (!m.flags) m.flags = it->flags;
        }
    return out;
}

namespace {

// The list rows of a header FETCH answer, newest first.
QList<MailHeaderItem> mailHeaderRowsOf(const ImapReply& reply) {
    const QList<MailParsedMessage> messages = mailFetchedMessages(reply);
    QList<MailHeaderItem> rows;
    rows.reserve(messages.size());
    for (auto it = messages.crbegin(); it != messages.crend(); ++it)
        // Flagged for removal: gone for the user, whatever the server has not expunged yet.
        if (!(it->flags && it->flags->contains(QStringLiteral("\\Deleted"), Qt::CaseInsensitive)))
            rows.append(EmailService::_buildHeaderItemFromMime(*it));
    return rows;
}

} // namespace

// Header lists are read on workers of their own: the global pool is where the raster engine
// splits the screen's larger fills, and a paint would wait behind a read there.
QThreadPool& mailHeaderReaders() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

QCoro::Task<QList<MailHeaderItem>> EmailService::_fetchHeaderRows(EmailAccount account, QString path, bool includeTo, bool mailbox) {
    std::any rows = co_await _fetchHeaderRowsThen(account, path, includeTo, mailbox, nullptr);
    co_return std::any_cast<QList<MailHeaderItem>>(std::move(rows));
}

QCoro::Task<std::any> EmailService::_fetchHeaderRowsThen(EmailAccount account, QString path, bool includeTo, bool mailbox,
                                                         const RowsStep& step) {
    // Named first: a lambda built inside the awaited call is destroyed twice by g++ 12, and the
    // path it holds with it (the heap broke on the next fetch after a box switch).
    // The header rows are read where the answer came in, before the caller's thread hears of it,
    // and so is the caller's step: what it makes travels back with the resumption, as the rows would.
    mailRequireMimeEngine();
    const RowsStep then = step;
    const auto fetch = [this, path, includeTo, mailbox, then](PooledImap& p) -> QCoro::Task<std::any> {
        PooledImap* const pooled = &p;
        // SELECT, FETCH and the reading of the rows on the connection's thread, one after another.
        const std::function<QCoro::Task<std::any>()> steps = [this, pooled, path, includeTo, mailbox,
                                                              then]() -> QCoro::Task<std::any> {
            const auto made = [&then](QList<MailHeaderItem> rows) { return then ? then(std::move(rows)) : std::any(std::move(rows)); };
            const ImapSelected box = co_await _selectPath(*pooled, path, true);
            if (box.exists <= 0) co_return made(QList<MailHeaderItem>{});
            const qint64 first = std::max<qint64>(1, box.exists - 29);
            const QByteArray fields = includeTo ? "FROM TO SUBJECT DATE MESSAGE-ID" : "FROM SUBJECT DATE MESSAGE-ID";
            const QByteArray command = "FETCH " + QByteArray::number(first) + ':' + QByteArray::number(box.exists) +
                                       " (UID FLAGS BODY.PEEK[HEADER.FIELDS (" + fields + ")])";
            ImapReply reply;
            try {
                reply = co_await pooled->client->command(command, _limits.fetch, true);
                if (!reply.ok()) throw MailError(QString::fromLatin1(reply.status) + u' ' + reply.text);
            } catch (const MailError& e) {
                if (!mailbox) throw;
                throw MailError(QStringLiteral("FETCH \"") + path + QStringLiteral("\" — ") + e.text());
            }
            co_return made(mailHeaderRowsOf(reply));
        };
        co_return co_await pooled->client->onItsThread(steps);
    };
    co_return co_await _withImap<std::any>(account, fetch);
}

QCoro::Task<QList<MailHeaderItem>> EmailService::fetchInbox(EmailAccount account) {
    if (account.incomingType == u"imap") co_return co_await _fetchInboxImap(account);
    if (account.incomingType == u"pop3") co_return co_await _fetchInboxPop3(account);
    throw MailError(QStringLiteral("unknown incoming type: ") + account.incomingType);
}

QCoro::Task<std::any> EmailService::fetchInboxThen(EmailAccount account, const RowsStep& given) {
    const RowsStep step = given; // copied before the first suspension, as in _withImap
    if (account.incomingType == u"imap") co_return co_await _fetchHeaderRowsThen(account, QStringLiteral("INBOX"), false, false, step);
    // POP3 gathers its rows on the caller's thread, one message at a time.
    const QList<MailHeaderItem> rows = co_await fetchInbox(account);
    QFuture<std::any> making = QtConcurrent::run(&mailHeaderReaders(), [step, rows] { return step(rows); });
    co_return co_await making;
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
                mailRequireMimeEngine();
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

std::optional<QString> EmailService::_listFile(const QString& key, bool makeFolder) {
    const QString support = StandardFolders::applicationSupport();
    if (support.isEmpty()) return std::nullopt;
    const QString folder = support + QStringLiteral("/mail_list_cache");
    if (makeFolder && !QDir().mkpath(folder)) return std::nullopt;
    QByteArray name = key.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // A long key would make a name the file system refuses.
    if (name.size() > 200) name = crypto::sha256(key.toUtf8()).toHex();
    return folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".json");
}

namespace {

// One worker for the list files: the saves are written in the order they were asked for, so a
// later list of a key never lands before an earlier one.
QThreadPool& mailListCacheWriter() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

} // namespace

QCoro::Task<> EmailService::saveListCache(QString key, QList<MailHeaderItem> rows) {
    if (rows.size() > kListCacheRows) rows.resize(kListCacheRows);
    _listCache.insert(key, std::make_shared<const QList<MailHeaderItem>>(rows));
    const std::optional<QString> file = _listFile(key);
    if (!file) co_return;
    // The file's sync waits for the disk: the list that was just shown would wait with it.
    const auto write = [path = *file, rows] {
        QJsonArray array;
        for (const MailHeaderItem& row : rows) array.append(row.toJson());
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly)) return;
        out.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
        out.commit();
    };
    QFuture<void> writing = QtConcurrent::run(&mailListCacheWriter(), write);
    co_await writing;
}

QCoro::Task<std::optional<QList<MailHeaderItem>>> EmailService::loadListCache(QString key) {
    if (const auto kept = _listCache.value(key)) co_return *kept;
    // A folder that is not there holds no list: reading makes none.
    const std::optional<QString> file = _listFile(key, false);
    if (!file) co_return std::nullopt;
    QFile in(*file);
    if (!in.open(QIODevice::ReadOnly) || in.size() > kListCacheMaxBytes) co_return std::nullopt;
    // No buffer of the cap's size for a small file; one that grew meanwhile reads cut and is refused.
    const QByteArray bytes = in.read(in.size() + 1);
    if (bytes.size() > kListCacheMaxBytes) co_return std::nullopt;
    std::optional<QList<MailHeaderItem>> rows = MailListCacheReader::read(bytes);
    if (!rows) co_return std::nullopt;
    _listCache.insert(key, std::make_shared<const QList<MailHeaderItem>>(*rows));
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

} // namespace zelvora
