#pragma once

#include "models/contact.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <set>

namespace zelvora {

// Why contacts were put in one group; the order is the order they are listed in.
enum class DupReason { email, phone, name };

// Contacts that are likely one person, ranked: the richest first.
struct DupGroup {
    Contact survivor;
    QList<Contact> others;
    std::set<DupReason> reasons;
    // Whether the clean-up merges it; large groups are rarely one person, so they start unticked.
    bool selected = true;

    QList<Contact> all() const;
};

struct ContactMergeResult {
    int before = 0;
    int after = 0;
    QString backupPath; // empty when nothing was merged
};

// Groups this big start unselected.
inline constexpr int kDupAutoSelectMax = 12;

// The digits of the number's key: fewer than 7 are no key, 7 or 8 stand whole, else the last 9
// (so a number with and without its country or trunk prefix is one key).
QString dupPhoneKey(const QString& number);
QString _normEmail(const QString& address);
// The name as the matching sees it: lower case, punctuation runs and white space as one space.
QString _dupNameKey(const Contact& contact);
// How much a contact carries; the richest of a group survives.
int _score(const Contact& contact, int groupCount);

// Groups of likely duplicates among `contacts`, sorted by the survivor's lower-cased name. A
// shared address or number joins contacts unless a crowd shares it (5 or more contacts under 3
// or more names); a shared name joins only contacts that have nothing else, to the one that has.
QList<DupGroup> findContactDuplicates(const QList<Contact>& contacts,
                                      const std::function<QSet<QString>(const QString&)>& groupsOf);
// The survivor with the others' values filled in and their lists united; stores nothing.
Contact mergeContacts(const Contact& survivor, const QList<Contact>& others);
// The backup's file name in `folder`: "contacts_before_cleanup_<stamp>.qrvcpkg", or with "-2",
// "-3" … before the extension when that name is taken, so no earlier backup is written over.
QString _cleanupBackupPath(const QString& folder, const QString& stamp);
// Writes a pack of every stored contact into "Tavir_Backups" of the documents folder, then
// merges the selected groups in one transaction. A failed backup merges nothing; a failed merge
// changes nothing and leaves the backup. Raises with a localised message.
QCoro::Task<ContactMergeResult> applyContactMerges(QList<DupGroup> groups);

} // namespace zelvora
