#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

struct MailAttachmentInfo {
    QString name;
    QString mediaType;
    qint64 size = 0;
    bool operator==(const MailAttachmentInfo&) const = default;
};

// A fetched message's texts and attachments; all null and none for a fetch that found nothing.
struct MailBody {
    std::optional<QString> messageId;
    std::optional<QString> plain;
    std::optional<QString> html;
    QList<MailAttachmentInfo> attachments;
    // The thread before it: its References, else its In-Reply-To, angle brackets included.
    QStringList references = {};
    bool isEmpty() const { return !plain && !html && attachments.isEmpty(); }
    // Both texts null or white space, and no attachment.
    bool isBlank() const {
        return (!plain || plain->trimmed().isEmpty()) && (!html || html->trimmed().isEmpty()) && attachments.isEmpty();
    }
    bool operator==(const MailBody&) const = default;
};

} // namespace zelvora
