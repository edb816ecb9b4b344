#pragma once

#include "models/email_account.h"
#include "services/mail/mail_mailbox_tree.h"

#include <QColor>
#include <QIcon>
#include <QString>

namespace zelvora {

// How every list of the mail screen names and draws a server mailbox by its role, so the tree,
// the message list and the move dialogs agree.

// The label's localisation key; empty for the other role.
QString mailRoleLabelKey(MailboxRole role);
// The label in the UI language; empty for the other role.
QString mailRoleLabel(MailboxRole role);
// The painted line icon's name; a plain folder for the other role.
QString mailRoleIconName(MailboxRole role);
QIcon mailRoleIcon(MailboxRole role, const QColor& color, int px);
// "sent", "junk", … as the tree's row keys spell them.
QString mailRoleName(MailboxRole role);

// An account as the tree, menus and dialogs name it: its address, else its display name.
QString mailAccountLabel(const EmailAccount& account);

// A mailbox path as a list shows it: the inbox's label for "INBOX" in any case; the short name of
// a role-less listed mailbox, the role label of a role mailbox; the path itself when the mailbox is
// not listed (or nothing is loaded).
QString mailBoxLabel(const MailAccountBoxes* boxes, const QString& path);

} // namespace zelvora
