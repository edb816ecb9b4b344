/*
 * Models an account's mailbox list as plain values: assignMailboxRoles takes the raw records and
 * returns MailboxInfo entries, which the lookups in MailAccountBoxes and the tree of MailboxNode
 * are declared over. Results are returned by value, so they hold no pointers back into the lists
 * passed in.
 */
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

enum class MailboxRole { inbox, drafts, sent, junk, trash, archive, other };
// "MailboxRole." + the value's name.
QString mailboxRoleText(MailboxRole role);

// One mailbox as listed, before roles.
struct MailboxRaw {
    QString path;
    QString name;
    QString delimiter;
    QSet<QString> flags; // lower case, no backslash: "noselect", "sent", "inbox", …
    bool isInbox = false;
};

struct MailboxInfo {
    QString path;
    QString name;
    QString delimiter;
    bool selectable = true;
    MailboxRole role = MailboxRole::other;
    // Compares all five fields, so the same path with another role or selectable value counts as a
    // change; a field added later joins the comparison by itself.
    bool operator==(const MailboxInfo&) const = default;
};

struct MailAccountBoxes {
    QList<MailboxInfo> boxes;
    // Starts at 0, so a count that was never set reads the same as none unseen.
    int inboxUnseen = 0;

    std::optional<MailboxInfo> byRole(MailboxRole role) const;
    std::optional<QString> pathOf(MailboxRole role) const;
    QList<MailboxInfo> selectable() const;
};

struct MailboxNode {
    QString path;
    QString label;
    // Can be empty while path and label are set, so test it before reading.
    std::optional<MailboxInfo> info;
    // Held by value: a node owns its whole subtree.
    QList<MailboxNode> children;
};

// Role to its names in order of preference (lower case); none for inbox and other.
const QList<std::pair<MailboxRole, QStringList>>& mailboxRoleNames();
QList<MailboxInfo> assignMailboxRoles(const QList<MailboxRaw>& raws);
bool _isInboxRaw(const MailboxRaw& raw);
QStringList _nameKeys(const MailboxRaw& raw, const std::optional<QString>& prefix);
std::optional<QString> mailPersonalPrefix(const QList<MailboxRaw>& raws);
QString mailboxShortName(const MailboxInfo& box);
QList<MailboxNode> mailboxOtherTree(const QList<MailboxInfo>& boxes);
std::optional<QString> mailRoleSuffix(const MailAccountBoxes& boxes, MailboxRole role);
QString mailNewFolderPath(const QList<MailboxInfo>& boxes, const QString& typedName);
QString mailSentCreatePath(const QList<MailboxRaw>& raws);
bool mailServerAutoSavesSent(const QString& incomingHost, const QString& outgoingHost);

} // namespace zelvora
