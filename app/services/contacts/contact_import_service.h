#pragma once

#include "models/contact.h"
#include "platform/phone_contacts_plugin.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <optional>
#include <utility>

namespace zelvora {

enum class PhoneContactsAccess { granted, denied, permanentlyDenied };

// Asks for the phone's contacts; raises a localised error where there is no phone contact store.
PhoneContactsAccess requestPhoneContactsAccess();
void openPhoneContactsSettings();
// Every entry with a name, a phone number or an e-mail address, in the store's order; raises a
// localised error where there is no phone contact store.
QList<Contact> readPhoneContacts();
Contact contactFromPhone(const PhoneContactRecord& record);

// Digits and "+" only, "+82" as "0", then no "+": +82 10-1234-5678 and 010 1234 5678 are one key.
QString contactPhoneKey(const QString& number);

// The duplicate check of an import: phone keys of 7 or more characters, e-mail addresses, and
// for a contact with neither, its name.
class ContactDedupe {
  public:
    ContactDedupe() = default;
    explicit ContactDedupe(const QList<Contact>& contacts);
    void add(const Contact& contact);
    bool isDuplicate(const Contact& contact) const;

  private:
    QSet<QString> _seenPhones;
    QSet<QString> _seenEmails;
    QSet<QString> _seenNames;
};

// What the import picker's search looks in, lower-cased; made beside the candidates on a worker,
// since a large file's keys take long to make.
struct ContactSearchKeys {
    QString name, organization;
    QStringList emails, phoneDigits;
    static ContactSearchKeys of(const Contact& contact);
    static QString digitsOf(const QString& text);
};

struct ContactImportCandidate {
    Contact contact;
    bool duplicate = false;
    std::optional<ContactSearchKeys> keys;
};

// The incoming contacts marked against the stored ones and the earlier incoming ones, sorted by
// the lower-cased effective name; `order`, when given, gets each candidate's place in `incoming`.
QList<ContactImportCandidate> contactCandidates(const QList<Contact>& incoming, const QList<Contact>& stored,
                                                QList<qsizetype>* order = nullptr);
// Stores those that are not duplicates in one transaction; (imported, skipped).
std::pair<int, int> importContactsSkippingDuplicates(const QList<Contact>& contacts);

} // namespace zelvora
