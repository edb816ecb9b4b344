#include "services/mail/email_service.h"
#include "services/mail/email_service_parts.h"

#include "repositories/email_account_repository.h"
#include "services/mail/mail_body_text.h"
#include "services/settings/l10n_service.h"
#include "platform/standard_folders.h"
#include "util/crypto/crypto.h"
#include "util/state_error.h"

#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <cstdio>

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
    } catch (const StateError& e) {
        throw MailError(e.message());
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
