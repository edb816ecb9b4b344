/*
 * Turns a mailbox's role into the texts and icon the mail screen shows for it, and picks the
 * display name of an account or mailbox path. Labels go from role to localisation key to
 * translated text, icons from role to icon name to painted icon. The functions hold no state of
 * their own; the translation comes from the shared L10nService.
 */
#include "ui/mail/mail_role_look.h"

#include "services/settings/l10n_service.h"
#include "ui/icons/icon_painter.h"

namespace zelvora {

QString mailRoleLabelKey(MailboxRole role) {
    switch (role) {
    case MailboxRole::inbox: return QStringLiteral("mailFolderInbox");
    case MailboxRole::drafts: return QStringLiteral("mailFolderDrafts");
    case MailboxRole::sent: return QStringLiteral("mailFolderSent");
    case MailboxRole::junk: return QStringLiteral("mbox_junk");
    case MailboxRole::trash: return QStringLiteral("mailFolderTrash");
    case MailboxRole::archive: return QStringLiteral("mbox_archive");
    case MailboxRole::other: break;
    }
    // Only the other role gets here; `mailRoleLabel` takes the empty key as "no label" and skips
    // the translation.
    return {};
}

QString mailRoleLabel(MailboxRole role) {
    const QString key = mailRoleLabelKey(role);
    return key.isEmpty() ? QString() : L10nService::instance().tr(key);
}

// These names are the icon family's, not the role names of `mailRoleName`: sent is "send" here and
// trash is "delete".
QString mailRoleIconName(MailboxRole role) {
    switch (role) {
    case MailboxRole::inbox: return QStringLiteral("inbox");
    case MailboxRole::drafts: return QStringLiteral("drafts");
    case MailboxRole::sent: return QStringLiteral("send");
    case MailboxRole::junk: return QStringLiteral("junk");
    case MailboxRole::trash: return QStringLiteral("delete");
    case MailboxRole::archive: return QStringLiteral("archive");
    case MailboxRole::other: break;
    }
    return QStringLiteral("folder");
}

QIcon mailRoleIcon(MailboxRole role, const QColor& color, int px) {
    return IconPainter::icon(IconFamily::line, mailRoleIconName(role), color, px);
}

QString mailRoleName(MailboxRole role) {
    switch (role) {
    case MailboxRole::inbox: return QStringLiteral("inbox");
    case MailboxRole::drafts: return QStringLiteral("drafts");
    case MailboxRole::sent: return QStringLiteral("sent");
    case MailboxRole::junk: return QStringLiteral("junk");
    case MailboxRole::trash: return QStringLiteral("trash");
    case MailboxRole::archive: return QStringLiteral("archive");
    case MailboxRole::other: break;
    }
    return QStringLiteral("other");
}

QString mailAccountLabel(const EmailAccount& account) {
    const QString address = account.emailAddress.trimmed();
    // An address of blanks alone trims to empty, so the display name stands in.
    return address.isEmpty() ? account.displayName : address;
}

QString mailBoxLabel(const MailAccountBoxes* boxes, const QString& path) {
    // Tested before the listing, so the inbox has its label even while `boxes` is null. Other
    // paths must match in exact case.
    if (path.compare(QLatin1String("INBOX"), Qt::CaseInsensitive) == 0) return mailRoleLabel(MailboxRole::inbox);
    if (boxes) {
        for (const MailboxInfo& b : boxes->boxes) {
            if (b.path != path) continue;
            return b.role == MailboxRole::other ? mailboxShortName(b) : mailRoleLabel(b.role);
        }
    }
    return path;
}

} // namespace zelvora
