/*
 * Turns the phone's address book records into contacts and decides which contacts are duplicates.
 * Reading goes from the plugin's records through contactFromPhone to a list that leaves out
 * records with nothing to identify them. ContactDedupe keeps sets of phone, e-mail and name keys;
 * callers ask it about a contact first and add the contact afterwards, since one that was added
 * matches itself. The picker's candidate list and the direct import both build on that order.
 */
#include "services/contacts/contact_import_service.h"

#include "platform/plugin_registry.h"
#include "repositories/contact_repository.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <algorithm>

namespace zelvora {

namespace {

using Rec = PhoneContactRecord;

// Throws a localised StateError when the plugin is not registered, so callers may use the
// reference without a check.
PhoneContactsPlugin& phoneContacts() {
    auto* plugin = PluginRegistry::instance().get<PhoneContactsPlugin>(PluginId::PhoneContacts);
    if (!plugin) throw StateError(L10nService::instance().tr(QStringLiteral("ctPhoneContactsAbsent")));
    return *plugin;
}

// Access to a limited selection of contacts counts as granted. A restricted status is treated like
// a permanent refusal, which keeps requestPhoneContactsAccess from asking; unlisted values fall to
// denied, where it does ask.
PhoneContactsAccess accessOf(PhoneContactsStatus s) {
    switch (s) {
    case PhoneContactsStatus::granted:
    case PhoneContactsStatus::limited: return PhoneContactsAccess::granted;
    case PhoneContactsStatus::permanentlyDenied:
    case PhoneContactsStatus::restricted: return PhoneContactsAccess::permanentlyDenied;
    default: return PhoneContactsAccess::denied;
    }
}

// Covers the composed syllables U+AC00 to U+D7A3 only; single jamo do not count.
bool hasHangul(const QString& s) {
    return std::any_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
}

// True for an empty string, so callers test for that first. Digits and punctuation pass, but a
// letter with a diacritic such as "é" (0xE9) does not.
bool latinOnly(const QString& s) {
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x80 || c.isSpace(); });
}

// A work mobile counts as a cell and not as work, while fax and pager numbers go with their place.
QString phoneType(Rec::PhoneLabel l) {
    switch (l) {
    case Rec::PhoneLabel::mobile:
    case Rec::PhoneLabel::iPhone:
    case Rec::PhoneLabel::workMobile: return QStringLiteral("cell");
    case Rec::PhoneLabel::home:
    case Rec::PhoneLabel::homeFax: return QStringLiteral("home");
    case Rec::PhoneLabel::work:
    case Rec::PhoneLabel::workFax:
    case Rec::PhoneLabel::companyMain:
    case Rec::PhoneLabel::workPager: return QStringLiteral("work");
    case Rec::PhoneLabel::main: return QStringLiteral("main");
    default: return QStringLiteral("other");
    }
}

QString labelType(Rec::Label l) {
    return l == Rec::Label::home ? QStringLiteral("home") : l == Rec::Label::work ? QStringLiteral("work") : QStringLiteral("other");
}

QString nameKey(const Contact& c) {
    return c.effectiveName().trimmed().toLower();
}

} // namespace

PhoneContactsAccess requestPhoneContactsAccess() {
    PhoneContactsPlugin& plugin = phoneContacts();
    const PhoneContactsAccess now = accessOf(plugin.status());
    if (now != PhoneContactsAccess::denied) return now;
    return accessOf(plugin.request());
}

void openPhoneContactsSettings() {
    phoneContacts().openSettings();
}

// Text is trimmed on the way in, and blank phones, e-mails, addresses and websites are dropped, so
// an empty list in the result means that the record had nothing usable there.
Contact contactFromPhone(const PhoneContactRecord& r) {
    Contact c;
    c.firstName = r.firstName.trimmed();
    c.lastName = r.lastName.trimmed();
    c.displayName = r.displayName.trimmed();
    if (c.displayName.isEmpty()) {
        const QString familyFirst = c.lastName + c.firstName;
        // Hangul names are written family name first without a space, so "길동" and "홍" give "홍길동".
        // Other names are joined first name first, and a missing part leaves no stray space.
        if (hasHangul(familyFirst)) {
            c.displayName = familyFirst;
        } else {
            QStringList parts;
            for (const QString& p : {c.firstName, c.lastName})
                if (!p.isEmpty()) parts << p;
            c.displayName = parts.join(QLatin1Char(' '));
        }
    }
    const QString latin = (c.firstName + QLatin1Char(' ') + c.lastName).trimmed();
    if (!latin.isEmpty() && latinOnly(latin)) c.englishName = latin;
    // A contact has room for one organization, so later ones in the record are not carried over.
    if (!r.organizations.isEmpty()) {
        c.organization = r.organizations.first().company.trimmed();
        c.jobTitle = r.organizations.first().title.trimmed();
    }
    for (const Rec::Phone& p : r.phones)
        if (const QString n = p.number.trimmed(); !n.isEmpty()) c.phones << ContactField{phoneType(p.label), n};
    for (const Rec::Email& e : r.emails)
        if (const QString a = e.address.trimmed(); !a.isEmpty()) c.emails << ContactField{labelType(e.label), a};
    for (const Rec::Address& a : r.addresses) {
        ContactAddress out;
        out.type = labelType(a.label);
        // A record without a street keeps its formatted address in that place, so the text is not
        // lost.
        out.street = a.street.trimmed().isEmpty() ? a.formatted.trimmed() : a.street.trimmed();
        out.city = a.city.trimmed();
        out.region = a.state.trimmed();
        out.postalCode = a.postalCode.trimmed();
        out.country = a.country.trimmed();
        if (!out.isEmpty()) c.addresses << out;
    }
    for (const QString& w : r.websites)
        if (const QString u = w.trimmed(); !u.isEmpty()) c.urls << ContactField{QStringLiteral("other"), u};
    return c;
}

QList<Contact> readPhoneContacts() {
    QList<Contact> out;
    for (const PhoneContactRecord& r : phoneContacts().readAll()) {
        const Contact c = contactFromPhone(r);
        // A record with only an organization, a postal address or a website is left out.
        if (!c.displayName.isEmpty() || !c.englishName.isEmpty() || !c.firstName.isEmpty() || !c.lastName.isEmpty() ||
            !c.phones.isEmpty() || !c.emails.isEmpty())
            out << c;
    }
    return out;
}

// Brings Korean numbers to one form: "+82 10-1234-5678" and "010-1234-5678" both give
// "01012345678". Other country codes stay as digits without the plus.
QString contactPhoneKey(const QString& number) {
    QString key;
    for (QChar c : number)
        if ((c >= u'0' && c <= u'9') || c == u'+') key += c;
    // Has to run before the plus is removed, as the plus is what tells a country code from a
    // number that merely begins with 82.
    if (key.startsWith(QLatin1String("+82"))) key.replace(0, 3, QLatin1String("0"));
    key.remove(QLatin1Char('+'));
    return key;
}

ContactDedupe::ContactDedupe(const QList<Contact>& contacts) {
    // Room for every key at once: thousands of stored contacts would otherwise rehash each set
    // many times over.
    qsizetype phones = 0, emails = 0;
    for (const Contact& c : contacts) {
        phones += c.phones.size();
        emails += c.emails.size();
    }
    _seenPhones.reserve(phones);
    _seenEmails.reserve(emails);
    _seenNames.reserve(contacts.size());
    for (const Contact& c : contacts) add(c);
}

void ContactDedupe::add(const Contact& c) {
    // Keys under seven characters, such as "112", are left out because unrelated contacts may
    // share them. isDuplicate uses the same limit, and the two must stay equal.
    for (const ContactField& p : c.phones)
        if (const QString k = contactPhoneKey(p.value); k.size() >= 7) _seenPhones.insert(k);
    for (const ContactField& e : c.emails)
        if (const QString k = e.value.trimmed().toLower(); !k.isEmpty()) _seenEmails.insert(k);
    if (const QString n = nameKey(c); !n.isEmpty()) _seenNames.insert(n);
}

// One shared phone key or e-mail address is enough. Two people with the same name but different
// numbers are thus both kept, while a contact with a name alone matches any added contact of that
// name, since `add` records names for all.
bool ContactDedupe::isDuplicate(const Contact& c) const {
    bool keyed = false;
    for (const ContactField& p : c.phones)
        if (const QString k = contactPhoneKey(p.value); k.size() >= 7) {
            keyed = true;
            if (_seenPhones.contains(k)) return true;
        }
    for (const ContactField& e : c.emails)
        if (const QString k = e.value.trimmed().toLower(); !k.isEmpty()) {
            keyed = true;
            if (_seenEmails.contains(k)) return true;
        }
    // A contact with a phone key or an e-mail address is never judged by its name.
    return !keyed && _seenNames.contains(nameKey(c));
}

// Keeps ASCII digits only. Unlike contactPhoneKey it leaves the country code as it is, so "+82 10"
// becomes "8210".
QString ContactSearchKeys::digitsOf(const QString& s) {
    QString out;
    for (QChar c : s)
        if (c >= u'0' && c <= u'9') out += c;
    return out;
}

// Worked out once per candidate, so that a search need not lower-case and strip the fields again.
ContactSearchKeys ContactSearchKeys::of(const Contact& c) {
    ContactSearchKeys k{c.effectiveName().toLower(), c.organization.toLower(), {}, {}};
    for (const ContactField& e : c.emails) k.emails << e.value.toLower();
    for (const ContactField& ph : c.phones) k.phoneDigits << digitsOf(ph.value);
    return k;
}

// No contact is dropped: duplicates stay in the list with their mark. `known` holds the stored
// contacts and `accepted` the incoming ones taken so far, so of two equal new contacts the first
// is unmarked and the second marked.
QList<ContactImportCandidate> contactCandidates(const QList<Contact>& incoming, const QList<Contact>& stored, QList<qsizetype>* places) {
    const ContactDedupe known(stored);
    ContactDedupe accepted;
    QList<ContactImportCandidate> out;
    out.reserve(incoming.size());
    for (const Contact& c : incoming) {
        const bool dup = known.isDuplicate(c) || accepted.isDuplicate(c);
        if (!dup) accepted.add(c);
        out << ContactImportCandidate{c, dup, ContactSearchKeys::of(c)};
    }
    QList<QString> keys;
    keys.reserve(out.size());
    // Indexes are sorted instead of the candidates, which are then moved just once each, and the
    // keys are lower-cased once and not at each comparison.
    QList<qsizetype> order(out.size());
    for (qsizetype i = 0; i < out.size(); ++i) {
        order[i] = i;
        keys << out[i].contact.effectiveName().toLower();
    }
    // Stable, so contacts of the same name keep their incoming order. Incoming names "b", "a" give
    // the order 1, 0, and `places` then tells for each sorted position where the contact stood in
    // `incoming`.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
    QList<ContactImportCandidate> sorted;
    sorted.reserve(out.size());
    // Empties `out` as it goes, so nothing may read it after this loop.
    for (qsizetype i : order) sorted << std::move(out[i]);
    if (places) *places = std::move(order);
    return sorted;
}

// Works on the repository's contacts in the calling thread and inserts in one call, without
// progress or a stop. Returns the number kept, then the number skipped; when all are duplicates
// the repository is not written to.
std::pair<int, int> importContactsSkippingDuplicates(const QList<Contact>& contacts) {
    ContactDedupe check(ContactRepository::instance().contacts());
    QList<Contact> kept;
    for (const Contact& c : contacts) {
        if (check.isDuplicate(c)) continue;
        kept << c;
        check.add(c);
    }
    if (!kept.isEmpty()) ContactRepository::instance().insertContactsBulk(kept);
    return {int(kept.size()), int(contacts.size() - kept.size())};
}

} // namespace zelvora
