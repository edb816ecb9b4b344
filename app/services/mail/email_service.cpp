#include "services/mail/email_service.h"

#include "repositories/email_account_repository.h"
#include "services/mail/mail_header_decode.h"
#include "services/shell/signal_wait.h"

#include <QCoreApplication>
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

QCoro::Task<> EmailService::_withImap(EmailAccount account, ImapAction action) {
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

QCoro::Task<> EmailService::_runPooled(EmailAccount account, ImapAction action) {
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
    // Started, not awaited: the caller goes on while the server says goodbye.
    [](std::shared_ptr<ImapClient> client, std::chrono::milliseconds limit) -> QCoro::Task<> {
        try {
            co_await client->logout(limit);
        } catch (...) {
        }
        client->disconnectNow();
    }(pooled->client, _limits.logout);
}

void EmailService::dropAllPooled(bool polite) {
    for (const QString& id : _pool.keys()) _dropPooled(id, polite);
}

void EmailService::shutdownForExit() {
    const auto deadline = std::chrono::steady_clock::now() + _limits.exitLogout;
    for (const QString& id : _pool.keys()) {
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

QCoro::Task<> EmailService::_withImapBox(EmailAccount account, std::optional<QString> path, BoxAction action) {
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

} // namespace zelvora
