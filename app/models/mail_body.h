#pragma once

#include <QList>
#include <algorithm>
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
    // The message nested its parts deeper, had more of them or was larger than the reader follows:
    // only the parts within those limits are here.
    bool partsCut = false;
    // The readable text of the two texts (the plain part when clean, else the HTML converted), made
    // once with the body off the UI thread; null for a body made elsewhere, whose readers convert
    // its texts themselves.
    std::optional<QString> readable = {};
    bool isEmpty() const { return !plain && !html && attachments.isEmpty(); }
    // Both texts null or white space, and no attachment.
    bool isBlank() const { return blank(plain) && blank(html) && attachments.isEmpty(); }
    // Looks no further than the first character that is not white space: a body may be megabytes.
    static bool blank(const std::optional<QString>& text) {
        return !text || std::all_of(text->cbegin(), text->cend(), [](QChar c) { return c.isSpace(); });
    }
    bool operator==(const MailBody&) const = default;
};

} // namespace zelvora
