/*
 * Finds contacts that are likely one person, merges each such group into one contact and stores
 * the result after a backup. findContactDuplicates keys the contacts' e-mails, phones and names in
 * three DupIndex tables, feeds the shared keys to one DupUnion, and ranks each resulting set so
 * that the highest score survives. applyContactMerges takes those groups, writes the backup pack,
 * lets mergeContacts build each survivor, and hands the merges to the repository in one call. The
 * e-mail and phone keys serve both the matching and the uniting of lists, so changing one alters
 * which contacts match and also which values a merge drops.
 */
#include "services/contacts/contact_merge_service.h"

#include "platform/standard_folders.h"
#include "repositories/contact_repository.h"
#include "services/contacts/contact_import_service.h"
#include "services/contacts/mgt_data_pack_service.h"
#include "services/settings/l10n_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <numeric>

namespace zelvora {

namespace {

bool dupIsSpace(QChar c) {
    // White space as the matching's rules count it: every Unicode space and the byte-order mark.
    return c.isSpace() || c.unicode() == 0xFEFF;
}

// Punctuation inside a name counts like white space, so "Kim, Min-ji" and "Kim Min ji" end up as
// one key. An apostrophe is not in the list and stays in the key.
bool dupIsNameBreak(QChar c) {
    switch (c.unicode()) {
    case ',': case '.': case '-': case '_': case '/': case '(': case ')': return true;
    default: return dupIsSpace(c);
    }
}

// Runs of `isBreak` characters as one space, trimmed.
template <class Pred> QString dupCollapse(const QString& text, Pred isBreak) {
    QString out;
    out.reserve(text.size());
    bool pending = false;
    for (const QChar c : text) {
        if (isBreak(c)) {
            // A break is only remembered here; its space is written when the next kept character
            // comes. Leading breaks find `out` empty and leave nothing, and trailing ones are
            // never written: "(Kim)  Min." becomes "Kim Min".
            pending = !out.isEmpty();
            continue;
        }
        if (pending) out += QLatin1Char(' ');
        pending = false;
        out += c;
    }
    return out;
}

// Keys of one kind in the order first met, each with its contacts in contact order (a contact
// once, however often it carries the key). Contacts are added in their order. The keys' text is
// copied into one buffer and found through a flat table of hash tags and key numbers, so a key
// costs no allocation of its own and a probe reads a key only when its tag matches; the few keys
// met again are listed apart.
class DupIndex {
  public:
    explicit DupIndex(qsizetype expected) {
        // Room for one key of about 16 characters per contact; a wrong guess only makes the
        // vectors grow.
        _text.reserve(16 * size_t(expected));
        _ends.reserve(size_t(expected));
        _first.reserve(size_t(expected));
        _last.reserve(size_t(expected));
        rebuild(size_t(expected));
    }

    // The key's number, from 0 in the order first met.
    int add(QStringView key, int contact) {
        // Must be the same hash and seed as in rebuild, or keys placed there would not be found
        // here.
        const size_t hash = qHash(key, QHashSeed::globalSeed());
        const quint64 tag = quint64(hash >> 32) << 32;
        for (size_t at = hash & _mask;; at = (at + 1) & _mask) {
            const quint64 entry = _table[at];
            if (entry == 0) {
                // The table grows before the insert, and the search starts over because the free
                // slot belonged to the old table. With 16 slots the 13th key triggers it: 4 * 13 =
                // 52 is over 48, and rebuild(24) gives 32 slots. So a free slot is left at all
                // times, which is what ends the probe loop.
                if (4 * (_ends.size() + 1) > 3 * _table.size()) {
                    rebuild(2 * _ends.size());
                    return add(key, contact);
                }
                // The number is stored plus one, so the entry of key 0 differs from a free slot
                // even when its tag is 0.
                _table[at] = tag | quint64(_ends.size() + 1);
                _text.insert(_text.end(), key.utf16(), key.utf16() + key.size());
                _ends.push_back(_text.size());
                _first.push_back(contact);
                _last.push_back(contact);
                return int(_ends.size() - 1);
            }
            if ((entry & ~quint64(0xFFFFFFFFu)) != tag) continue;
            const size_t k = size_t(quint32(entry)) - 1;
            if (keyAt(k) != key) continue;
            // Comparing with the last contact alone is enough only because contacts arrive in
            // order; adding 4, 5, 4 for one key would list contact 4 twice.
            if (_last[k] != contact) {
                _last[k] = contact;
                _again.push_back({int(k), contact});
            }
            return int(k);
        }
    }

    // `f(members)` for each key of two or more contacts, in the order first met.
    template <class F> void forShared(F f) {
        // The sort brings a key's repeats together, and being stable it leaves each key's contacts
        // in contact order. A key met by one contact has no entry here, so it is never passed to
        // `f`.
        std::stable_sort(_again.begin(), _again.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<int> members;
        for (size_t i = 0; i < _again.size();) {
            const int k = _again[i].first;
            members.clear();
            members << _first[size_t(k)];
            for (; i < _again.size() && _again[i].first == k; ++i) members << _again[i].second;
            f(std::as_const(members));
        }
    }

  private:
    // The view points into `_text` and holds only until the next new key is added, which may move
    // the buffer.
    QStringView keyAt(size_t k) const {
        const size_t from = k == 0 ? 0 : _ends[k - 1];
        return QStringView(_text.data() + from, qsizetype(_ends[k] - from));
    }
    // A table of at least 4/3 `keys` slots: probes stay short at three quarters full.
    void rebuild(size_t keys) {
        size_t size = 16;
        while (3 * size < 4 * keys) size *= 2;
        _table.assign(size, 0);
        _mask = size - 1;
        // The keys are known to differ from one another, so each goes to the first free slot
        // without comparing any text.
        for (size_t k = 0; k < _ends.size(); ++k) {
            const size_t hash = qHash(keyAt(k), QHashSeed::globalSeed());
            size_t at = hash & _mask;
            while (_table[at] != 0) at = (at + 1) & _mask;
            _table[at] = (quint64(hash >> 32) << 32) | quint64(k + 1);
        }
    }

    std::vector<quint64> _table; // the hash's upper half, then the key's number + 1; 0 is free
    size_t _mask = 0;
    std::vector<char16_t> _text; // the keys one after the other
    std::vector<size_t> _ends;   // where each key's text ends
    // For each key number, the first contact that carried it and the latest one.
    std::vector<int> _first, _last;
    std::vector<std::pair<int, int>> _again; // (key, contact) after the key's first contact
};

// Disjoint sets of the contact numbers 0 to n - 1. A set is known by its root, and only the root's
// entry in `_reasons` counts.
class DupUnion {
  public:
    explicit DupUnion(int n) : _parent(n), _reasons(n, 0) { std::iota(_parent.begin(), _parent.end(), 0); }
    int find(int x) {
        while (_parent[x] != x) {
            // Each step points x at its grandparent, which shortens the path for later calls
            // without changing the root.
            _parent[x] = _parent[_parent[x]];
            x = _parent[x];
        }
        return x;
    }
    void join(int a, int b, DupReason why) {
        const int ra = find(a);
        const int rb = find(b);
        if (ra == rb) return;
        _parent[rb] = ra;
        // The absorbed set's reasons move to the new root. Joining a set made by e-mail (1) and
        // one made by phone (2) because of a name (4) gives 7.
        _reasons[ra] |= quint8(bit(why) | _reasons[rb]);
        _reasons[rb] = 0;
    }
    // `root` must come from find: any other member has no bits and would give an empty set.
    std::set<DupReason> reasons(int root) const {
        std::set<DupReason> out;
        for (const DupReason why : {DupReason::email, DupReason::phone, DupReason::name})
            if (_reasons[root] & bit(why)) out.insert(why);
        return out;
    }

  private:
    static quint8 bit(DupReason why) { return quint8(1u << unsigned(why)); }
    std::vector<int> _parent;
    std::vector<quint8> _reasons; // a bit for each reason
};

// Keeps each field whose key is new and not empty, in order.
template <class T, class KeyOf> QList<T> dupUnite(const QList<const QList<T>*>& lists, KeyOf keyOf) {
    // The first item with a key wins. mergeContacts puts the survivor's list first, so its
    // spelling and label of a shared value are the ones kept.
    QList<T> out;
    QSet<QString> seen;
    for (const QList<T>* list : lists)
        for (const T& item : *list) {
            const QString key = keyOf(item);
            if (key.isEmpty() || seen.contains(key)) continue;
            seen.insert(key);
            out << item;
        }
    return out;
}

// A StateError carries its own text; the what() of any other exception is read as UTF-8.
QString dupErrorText(const std::exception& e) {
    if (const auto* state = dynamic_cast<const StateError*>(&e)) return state->message();
    return QString::fromUtf8(e.what());
}

} // namespace

QList<Contact> DupGroup::all() const {
    QList<Contact> out{survivor};
    out << others;
    return out;
}

QString dupPhoneKey(const QString& number) {
    // 010 1234 5678 and +82 10-1234-5678 both become 01012345678 and then the key 012345678, while
    // 123-4567 stays 1234567. An empty result means no key, and callers must not match on it.
    QString digits = contactPhoneKey(number);
    digits.removeIf([](QChar c) { return c.unicode() < '0' || c.unicode() > '9'; });
    if (digits.size() < 7) return {};
    if (digits.size() <= 8) return digits;
    return digits.right(9);
}

QString _normEmail(const QString& address) {
    return address.trimmed().toLower();
}

// Uses the effective name, so contacts whose names are filled in through different fields can
// still match.
QString _dupNameKey(const Contact& contact) {
    return dupCollapse(contact.effectiveName().toLower(), dupIsNameBreak);
}

int _score(const Contact& c, int groupCount) {
    // Two e-mails, one phone, an organization, a photo and one group make 4 + 2 + 1 + 2 + 1 = 10.
    int s = 2 * int(c.emails.size()) + 2 * int(c.phones.size()) + int(c.addresses.size()) + int(c.urls.size());
    for (const QString* text : {&c.organization, &c.jobTitle, &c.note})
        if (!text->isEmpty()) s += 1;
    for (const QString* path : {&c.photoPath, &c.cardPath})
        if (!path->isEmpty()) s += 2;
    return s + groupCount;
}

QList<DupGroup> findContactDuplicates(const QList<Contact>& contacts,
                                      const std::function<QSet<QString>(const QString&)>& groupsOf) {
    const int n = int(contacts.size());
    DupUnion sets(n);
    DupIndex emails(n), phones(n), names(n);
    // Each contact's name as its key's number, -1 for no name: equal names have equal numbers.
    std::vector<int> nameOf(size_t(n), -1);
    // Whether a contact has a usable e-mail or phone key. It is set even when a crowd shares that
    // key and it joins nobody, so the name pass below still treats the contact as having details
    // of its own.
    QList<bool> points(n, false);
    for (int i = 0; i < n; ++i) {
        const Contact& c = contacts[i];
        for (const ContactField& e : c.emails) {
            const QString key = _normEmail(e.value);
            if (key.isEmpty()) continue;
            emails.add(key, i);
            points[i] = true;
        }
        for (const ContactField& p : c.phones) {
            const QString key = dupPhoneKey(p.value);
            if (key.isEmpty()) continue;
            phones.add(key, i);
            points[i] = true;
        }
        const QString name = _dupNameKey(c);
        // Contacts without a name stay out of the index, or they would all match one another by
        // the empty key.
        if (!name.isEmpty()) nameOf[size_t(i)] = names.add(name, i);
    }

    const auto joinShared = [&](DupIndex& index, DupReason why) {
        index.forShared([&](const QList<int>& members) {
            // Contacts without a name share the number -1 and so count together as one name. Five
            // contacts named A, A, B, B and nothing make three and are not joined; five named A,
            // A, A, B, B make two and are.
            if (members.size() >= 5) {
                QSet<int> distinct;
                for (const int m : members) distinct.insert(nameOf[size_t(m)]);
                // An office or family line: a crowd of different people, not one person.
                if (distinct.size() >= 3) return;
            }
            // Joining each member to the first is enough to put all of them in one set.
            for (qsizetype k = 1; k < members.size(); ++k) sets.join(members.first(), members[k], why);
        });
    };
    joinShared(emails, DupReason::email);
    joinShared(phones, DupReason::phone);

    names.forShared([&](const QList<int>& members) {
        QList<int> with, without;
        for (const int m : members) (points[m] ? with : without) << m;
        // When two or more contacts with details share the name, nothing tells which of them a
        // bare one belongs to, so the name joins nobody. With one such contact the bare ones join
        // it; with none they join the first of themselves.
        if (without.isEmpty() || with.size() >= 2) return;
        const int anchor = with.isEmpty() ? without.first() : with.first();
        for (const int m : without)
            if (m != anchor) sets.join(anchor, m, DupReason::name);
    });

    // Groups in the order of their first member; a contact alone is no group.
    const size_t count = static_cast<size_t>(n);
    std::vector<int> rootOf(count), sizeOf(count, 0), slotOf(count, -1);
    // The assignment inside the index stores each contact's root while the set it belongs to is
    // counted.
    for (int i = 0; i < n; ++i) ++sizeOf[size_t(rootOf[size_t(i)] = sets.find(i))];
    QList<QList<int>> grouped;
    QList<int> roots;
    for (int i = 0; i < n; ++i) {
        const int root = rootOf[size_t(i)];
        if (sizeOf[size_t(root)] < 2) continue;
        // A set gets its place in `grouped` when its first member is met. `roots` grows in step,
        // so roots[g] is the root of grouped[g].
        if (slotOf[size_t(root)] < 0) {
            slotOf[size_t(root)] = int(grouped.size());
            grouped.append(QList<int>{});
            roots << root;
        }
        grouped[slotOf[size_t(root)]] << i;
    }

    QList<DupGroup> out;
    out.reserve(grouped.size());
    for (qsizetype g = 0; g < grouped.size(); ++g) {
        const QList<int>& members = grouped[g];
        if (members.size() < 2) continue;
        struct Ranked {
            int index;
            int score;
            qsizetype nameLength;
        };
        QList<Ranked> ranked;
        for (const int m : members) {
            const Contact& c = contacts[m];
            // An empty `groupsOf` is allowed and counts no groups.
            ranked << Ranked{m, _score(c, groupsOf ? int(groupsOf(c.id).size()) : 0), c.effectiveName().size()};
        }
        // The higher score comes first, then the longer name, then the smaller id, so that with
        // distinct ids the survivor does not depend on the order of the input.
        std::stable_sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
            if (a.score != b.score) return a.score > b.score;
            if (a.nameLength != b.nameLength) return a.nameLength > b.nameLength;
            return contacts[a.index].id < contacts[b.index].id;
        });
        DupGroup group;
        group.survivor = contacts[ranked.first().index];
        for (qsizetype k = 1; k < ranked.size(); ++k) group.others << contacts[ranked[k].index];
        group.reasons = sets.reasons(roots[g]);
        if (group.reasons.empty()) group.reasons = {DupReason::name};
        group.selected = members.size() <= kDupAutoSelectMax;
        out << std::move(group);
    }
    // The lower-cased names are made once, not in each comparison. Sorting index numbers then lets
    // each group be moved a single time into its final place.
    QList<QString> sortKeys;
    QList<qsizetype> order(out.size());
    std::iota(order.begin(), order.end(), 0);
    for (const DupGroup& g : out) sortKeys << g.survivor.effectiveName().toLower();
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return sortKeys[a] < sortKeys[b]; });
    QList<DupGroup> sorted;
    sorted.reserve(out.size());
    for (const qsizetype i : order) sorted << std::move(out[i]);
    return sorted;
}

Contact mergeContacts(const Contact& survivor, const QList<Contact>& others) {
    // The survivor's value stands unless it is blank; then the first other with a non-blank value
    // supplies it. As the others come ranked, that is the richest contact that has one.
    const auto pick = [&](QString Contact::*field) {
        if (!(survivor.*field).trimmed().isEmpty()) return survivor.*field;
        for (const Contact& o : others)
            if (!(o.*field).trimmed().isEmpty()) return o.*field;
        return survivor.*field;
    };
    // Pointers to the caller's contacts, survivor first; they are used only within this call. This
    // order decides which duplicate item and which note come first.
    QList<const Contact*> order{&survivor};
    for (const Contact& o : others) order << &o;
    const auto constLists = [&](auto Contact::*field) {
        using L = std::remove_cvref_t<decltype(survivor.*field)>;
        QList<const L*> out;
        for (const Contact* c : order) out << &(c->*field);
        return out;
    };

    Contact::Changes ch;
    ch.englishName = pick(&Contact::englishName);
    ch.firstName = pick(&Contact::firstName);
    ch.lastName = pick(&Contact::lastName);
    ch.photoPath = pick(&Contact::photoPath);
    ch.cardPath = pick(&Contact::cardPath);
    ch.kakaoId = pick(&Contact::kakaoId);
    ch.organization = pick(&Contact::organization);
    ch.jobTitle = pick(&Contact::jobTitle);
    ch.birthday = pick(&Contact::country);
    ch.emails = dupUnite<ContactField>(constLists(&Contact::emails), [](const ContactField& f) { return _normEmail(f.value); });
    ch.phones = dupUnite<ContactField>(constLists(&Contact::phones), [](const ContactField& f) {
        const QString key = dupPhoneKey(f.value);
        // A number too short for a key is compared by its trimmed text; with an empty key dupUnite
        // would drop it from the merged contact.
        return key.isEmpty() ? f.value.trimmed() : key;
    });
    ch.urls = dupUnite<ContactField>(constLists(&Contact::urls), [](const ContactField& f) { return f.value.trimmed().toLower(); });
    ch.addresses = dupUnite<ContactAddress>(constLists(&Contact::addresses), [](const ContactAddress& a) {
        // The bars keep the parts apart, so "Main" as a street and "Main" as a city give different
        // keys. An address with five empty parts leaves nothing but bars and gets an empty key,
        // which drops it.
        const QString key = dupCollapse(QStringList{a.street, a.city, a.region, a.postalCode, a.country}
                                            .join(QLatin1Char('|'))
                                            .toLower(),
                                        dupIsSpace);
        return QString(key).remove(QLatin1Char('|')).isEmpty() ? QString() : key;
    });
    QStringList notes;
    for (const Contact* c : order) {
        const QString note = c->note.trimmed();
        // Notes equal after trimming are kept once; the different ones follow each other on lines
        // of their own.
        if (!note.isEmpty() && !notes.contains(note)) notes << note;
    }
    ch.note = notes.join(QLatin1Char('\n'));
    return survivor.copyWith(ch);
}

QString _cleanupBackupPath(const QString& folder, const QString& stamp) {
    const QString stem = QStringLiteral("contacts_before_cleanup_") + stamp;
    QString path = folder + QLatin1Char('/') + stem + QStringLiteral(".qrvcpkg");
    // A dangling link counts as taken: the pack's rename would land where it points.
    const auto taken = [](const QString& p) { return QFileInfo::exists(p) || QFileInfo(p).isSymLink(); };
    // The first free number from 2 up is used. It is needed when two clean-ups fall in the same
    // second, as the stamp is no finer than that.
    for (int n = 2; taken(path); ++n) path = folder + QLatin1Char('/') + stem + QStringLiteral("-%1.qrvcpkg").arg(n);
    return path;
}

// The groups are taken by value so that they live in the coroutine's frame and outlast the wait
// for the backup.
QCoro::Task<ContactMergeResult> applyContactMerges(QList<DupGroup> groups) {
    auto& store = ContactRepository::instance();
    auto& l10n = L10nService::instance();
    QList<DupGroup> chosen;
    for (const DupGroup& g : std::as_const(groups))
        if (g.selected) chosen << g;
    ContactMergeResult result;
    result.before = int(store.contacts().size());
    // With nothing selected there is no backup and no merge; the store is only reloaded, and the
    // empty path tells the caller so.
    if (chosen.isEmpty()) {
        store.reload();
        result.after = int(store.contacts().size());
        co_return result;
    }

    try {
        const QString folder = StandardFolders::documents() + QStringLiteral("/Tavir_Backups");
        if (!QDir().mkpath(folder)) throw StateError(folder);
        QString stamp = isoLocalNow(3);
        // Colons are not allowed in Windows file names. Of an ISO date and time the first 19
        // characters reach down to the seconds, so the fraction falls away.
        stamp.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
        stamp.truncate(19);
        const QString target = _cleanupBackupPath(folder, stamp);
        // Every contact goes into the pack, not just those in the chosen groups.
        const QList<Contact> everyone = store.contacts();
        auto writing = MgtDataPackService::instance().exportContacts(everyone, QStringLiteral("contacts_before_cleanup"), target);
        result.backupPath = co_await std::move(writing);
    } catch (const std::exception& e) {
        // Covers the folder, the export and the wait alike. Leaving by this throw is what keeps
        // the merges below from running without a backup.
        throw StateError(l10n.t(QStringLiteral("cdup_backupFail"), {{QStringLiteral("e"), dupErrorText(e)}}));
    }
    debugLog("CDUP", QStringLiteral("backup: path=%1 contacts=%2").arg(result.backupPath).arg(result.before));

    QList<ContactRepository::ContactMerge> merges;
    for (const DupGroup& g : std::as_const(chosen)) {
        ContactRepository::ContactMerge m{mergeContacts(g.survivor, g.others), {}};
        // The survivor goes to the store as a full contact, the others only by id.
        for (const Contact& o : g.others) m.others << o.id;
        merges << std::move(m);
    }
    try {
        // All merges go in one call so that they succeed or fail together; calling once per group
        // would give that up.
        store.applyMerges(merges);
    } catch (const std::exception& e) {
        throw StateError(l10n.t(QStringLiteral("cdup_mergeFail"), {{QStringLiteral("e"), dupErrorText(e)}}));
    }
    result.after = int(store.contacts().size());
    debugLog("CDUP", QStringLiteral("merged: groups=%1 before=%2 after=%3").arg(merges.size()).arg(result.before).arg(result.after));
    co_return result;
}

} // namespace zelvora
