#pragma once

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

// The cross-ID store over xid_partners and xid_shares of the given workspace database. It keeps
// nothing of its own. The pair key and this user's private key never live in the tables; they
// belong to the credential store.
class Xid {
  public:
    // Both tables when missing, and the later "sent" column of xid_shares.
    static void install(AppDatabase& db);
    // Partners with a status, oldest write first.
    static QList<XidPartner> partners(AppDatabase& db);
    // All shares, or those of one partner, oldest write first.
    static QList<XidShare> shares(AppDatabase& db, const std::optional<QString>& partner = std::nullopt);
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
