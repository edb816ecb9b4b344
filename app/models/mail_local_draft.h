#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace zelvora {

// One draft kept on the device, a row of mail_local_drafts (created_at aside). The sync state is
// "pending" (an IMAP draft whose latest content is still to reach the server), "local" (an account
// that is not IMAP; never pushed) or "synced" (the server copy holds the latest content).
struct MailLocalDraft {
    QString id;
    QString accountId;
    QString mode = QStringLiteral("create");
    QString to;
    QString cc;
    QString subject;
    QString body;
    QStringList attachments;
    QString signatureId;
    QString sigBlock;
    QString quoteAnchor;
    std::optional<qint64> serverUid;
    QString serverMailbox;
    QString syncState = QStringLiteral("pending");
    std::optional<QDateTime> updatedAt;

    // Never throws: missing texts read as empty (mode "create", sync state "pending"), an
    // attachments_json that is not a JSON list as no attachments, a server_uid that is not an
    // integer as none, an unreadable updated_at as none.
    static MailLocalDraft fromRow(const QVariantMap& row);
    MailLocalDraft copyWith(const QString& newId, const QString& newSyncState) const;
    QStringList toList() const { return _split(to); }
    QStringList ccList() const { return _split(cc); }
    bool isSynced() const { return syncState == QStringLiteral("synced"); }
    // The pieces between every "," and ";", trimmed, without empty ones.
    static QStringList _split(const QString& text);
    // The JSON list of the paths, as attachments_json holds it.
    static QString attachmentsJson(const QStringList& paths);
    bool operator==(const MailLocalDraft&) const = default;
};

} // namespace zelvora
