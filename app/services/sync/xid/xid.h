#pragma once

#include "db/database.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace zelvora {

class AppDatabase;

// A partner of cross-ID sharing: another user's group, known by its profile ID.
struct XidPartner {
    QString pid;
    QString name;
    QString status;
    QString myPub;
    QString theirPub;
    QString updatedAt;
    // From the credential store, never from the table: the pair key (base64 of 32 bytes, set while
    // "ok") and this user's private key (set while this user's request is outstanding).
    QString key;
    QString myPriv;
};

// The columns a partner write sets; an absent field keeps the stored value.
struct XidPartnerWrite {
    std::optional<QString> key;
    std::optional<QString> myPriv;
    std::optional<QString> myPub;
    // An empty name keeps the stored one as well.
    std::optional<QString> name;
    std::optional<QString> status;
    std::optional<QString> theirPub;
};

// One shared item (library folder, book or file uid, or a record key) for one partner.
struct XidShare {
    QString id;
    QString partner;
    QString folderUid;
    bool mine = false;
    QString title;
    QString ownerState;
    QString recvState;
    QString updatedAt;
    qint64 sent = 0;
};

// The columns a share write sets; an absent field keeps the stored value, else the default
// ("offered", "pending", 0, "").
struct XidShareWrite {
    std::optional<QString> ownerState;
    std::optional<QString> recvState;
    std::optional<qint64> sent;
    std::optional<QString> title;
};

// Halves of an X25519 key pair, standard base64.
struct XidKeyPair {
    QString priv;
    QString pub;
};

// The synced library tree as the bridge's tables hold it now; loaded afresh wherever it is used.
struct XidTree {
    // Folder uid -> parent uid ("" at the top).
    QHash<QString, QString> folderParent;
    // Book uid -> folder uid ("~" for a book in no synced folder).
    QHash<QString, QString> bookFolder;
    QHash<QString, QString> fileFolder;
    // Last path segment of a file row's stored file -> file uid.
    QHash<QString, QString> fileByName;
    // Rowid -> uid of the folder and book rows read, so that a row told changed by its rowid is
    // found in the tree.
    QHash<qint64, QString> folderRows;
    QHash<qint64, QString> bookRows;

    static XidTree load(AppDatabase& db);
    // Brings each part up to the rows its table's changes name: read again row by row, or whole
    // when the changes are not known or many. A part held elsewhere too (a request's context)
    // stays there as it was read.
    void update(AppDatabase& db, const Database::RowChanges& folders, const Database::RowChanges& books,
                const Database::RowChanges& files);
};

// The cross-ID store over xid_partners and xid_shares of the given workspace database. It keeps
// nothing of its own. The pair key and this user's private key never live in the tables; they
// belong to the credential store.
class Xid {
  public:
    // Both tables when missing, and the later "sent" column of xid_shares.
    static void install(AppDatabase& db);
    // Partners with a status, oldest write first.
    static QList<XidPartner> partners(AppDatabase& db);
    static std::optional<XidPartner> partner(AppDatabase& db, const QString& pid);
    // Replaces the whole row, the secrets going to the credential store (an empty one deleted).
    // Names are stored as plain text of at most 80 characters. Throws StateError when the
    // credential store can keep a secret nowhere, before the row changes.
    static void putPartner(AppDatabase& db, const QString& pid, const XidPartnerWrite& write);
    // The pair key of a partnership that was removed or declined here, kept apart from the row so
    // that the end can still be proven to the partner; empty when none.
    static QString endedKey(const QString& pid);
    // Empty clears it.
    static void putEndedKey(const QString& pid, const QString& key);
    // All shares, or those of one partner, oldest write first.
    static QList<XidShare> shares(AppDatabase& db, const std::optional<QString>& partner = std::nullopt);
    static std::optional<XidShare> share(AppDatabase& db, const QString& partner, const QString& uid);
    // Replaces the whole row under partner "|" uid; the title is stored as plain text of at most 80
    // characters.
    static void putShare(AppDatabase& db, const QString& uid, bool mine, const QString& partner,
                         const XidShareWrite& write = {});
    // "ce:" + id for community events, "ad:" + id for agenda documents; none for any other table.
    static std::optional<QString> recordKey(const QString& table, const QString& id);
    // Offered by its owner and accepted by its receiver.
    static bool isActive(const XidShare& share);
    // Four digits that both users compare before a request is accepted; "" for an empty key.
    static QString codeOf(const QString& publicKey);
    static XidKeyPair newKeyPair();
    // Both sides get the same key: the IDs are sorted and X25519 is symmetric. Throws
    // crypto::CryptoError when a key is not base64 of 32 bytes (or the peer key is degenerate).
    static QString pairKey(const QString& myId, const QString& theirId, const QString& myPriv,
                           const QString& myPub, const QString& theirPub);
    // Received accepted shares whose copy here was removed become "gone"; returns how many.
    static int markGoneReceived(AppDatabase& db);
    // Partner names and share titles as stored: control and format characters (bidi overrides
    // among them) removed, at most 80 UTF-16 units, never half a surrogate pair.
    static QString plainText(const QString& text);

    // Book uid -> the partners of this user's own shares that cover the book: the book itself, or
    // its folder or one of that folder's ancestors. Partner ids are trimmed, without leading "@"
    // and in lower case, as authors of received rows are compared. Empty without own shares.
    static QHash<QString, QSet<QString>> sharedBookPartners(AppDatabase& db);
    // Book uid -> the partner who owns it, for books received through active shares (offered and
    // accepted); the oldest matching share names the owner. Empty without the shares table.
    static QHash<QString, QString> foreignBookOwners(AppDatabase& db);
    // The owner of a local book received from a partner; none for a book without a sync uid or
    // one of this user's own. Database errors reach the caller.
    static std::optional<QString> foreignOwnerOfBook(AppDatabase& db, qint64 bookId);

    static QList<QVariantMap> _q(AppDatabase& db, const QString& sql, const QVariantList& values = {});
    static QString _now();
};

} // namespace zelvora
