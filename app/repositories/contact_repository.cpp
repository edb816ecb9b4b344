/*
 * Keeps contacts, groups and group memberships in memory as a mirror of three SQLite tables. A
 * writer changes the tables first and then either reads everything again or patches the loaded
 * lists into what a reload would give: the same order, times and texts. Patching needs loaded
 * lists, and where the match with the stored rows is in doubt a full reload takes its place.
 * Either way the generation goes up and changed() is emitted once the lists are in place. The row
 * functions that take a Database and return or write rows leave the lists alone, so their caller
 * has to adopt or reload afterwards.
 */
#include "repositories/contact_repository.h"

#include "db/database.h"
#include "db/sql_rows.h"
#include "models/app_database.h"
#include "util/crypto/crypto.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <QRegularExpression>
#include <algorithm>
#include <numeric>

namespace zelvora {

namespace {

// Sixteen placeholders: the id, then the fifteen values of eachColumn in its order. Both times are
// left out, so the table's CURRENT_TIMESTAMP defaults fill them.
const QString kInsertContact = QStringLiteral(
    "INSERT INTO contacts (id, display_name, english_name, first_name, last_name, photo_path, kakao_id, organization, "
    "job_title, emails_json, phones_json, addresses_json, urls_json, birthday, note, card_path) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
// The id is bound last here, after the fifteen values, since WHERE follows SET. created_at is not
// named and so keeps its value.
const QString kUpdateContact = QStringLiteral(
    "UPDATE contacts SET display_name = ?, english_name = ?, first_name = ?, last_name = ?, photo_path = ?, "
    "kakao_id = ?, organization = ?, job_title = ?, emails_json = ?, phones_json = ?, addresses_json = ?, "
    "urls_json = ?, birthday = ?, note = ?, card_path = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?");
// Eighteen placeholders: as the plain insert, with created_at and updated_at bound at the end, so
// that the caller knows the text a later reload would read.
const QString kInsertContactAt = QStringLiteral(
    "INSERT INTO contacts (id, display_name, english_name, first_name, last_name, photo_path, kakao_id, organization, "
    "job_title, emails_json, phones_json, addresses_json, urls_json, birthday, note, card_path, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
// Binds the fifteen values, then the time, then the id; the time is known to the caller, which the
// plain update leaves to the store.
const QString kUpdateContactAt = QStringLiteral(
    "UPDATE contacts SET display_name = ?, english_name = ?, first_name = ?, last_name = ?, photo_path = ?, "
    "kakao_id = ?, organization = ?, job_title = ?, emails_json = ?, phones_json = ?, addresses_json = ?, "
    "urls_json = ?, birthday = ?, note = ?, card_path = ?, updated_at = ? WHERE id = ?");
// The pair is the table's primary key, so a membership that is already there is passed over
// instead of raising an error.
const QString kAddMember = QStringLiteral("INSERT OR IGNORE INTO contact_group_members (contact_id, group_id) VALUES (?, ?)");

// The stored columns after the id, in the order of the insert and the update, each to `f`. An
// empty list is stored as the text its JSON gives, without a writer.
template <class F> void eachColumn(const Contact& c, F&& f) {
    const auto fields = [](const QList<ContactField>& list) {
        return list.isEmpty() ? QStringLiteral("[]") : ContactField::listToJsonString(list);
    };
    for (const QString* text : {&c.displayName, &c.englishName, &c.firstName, &c.lastName, &c.photoPath, &c.kakaoId, &c.organization,
                                &c.jobTitle})
        f(*text);
    f(fields(c.emails));
    f(fields(c.phones));
    f(c.addresses.isEmpty() ? QStringLiteral("[]") : ContactAddress::listToJsonString(c.addresses));
    f(fields(c.urls));
    // The country is kept in the birthday column; setCountryRows writes the same column, and the
    // two must stay in step.
    f(c.country);
    f(c.note);
    f(c.cardPath);
}

// The same between `before` and `after`, as parameters.
QVariantList contactColumns(const Contact& c, std::initializer_list<QVariant> before = {}, std::initializer_list<QVariant> after = {}) {
    QVariantList out;
    // 15 is the number of values eachColumn hands over. With an id before and two times after, 1 +
    // 15 + 2 = 18 fills kInsertContactAt.
    out.reserve(qsizetype(before.size() + 15 + after.size()));
    out.append(QList<QVariant>(before));
    eachColumn(c, [&out](const QString& v) { out << v; });
    out.append(QList<QVariant>(after));
    return out;
}

// For callers that reload afterwards: the times come from the table's defaults and are not known
// here, so only the id is returned.
QString insertOne(Database& db, const Contact& c) {
    const QString id = c.id.isEmpty() ? ContactRepository::newId(QStringLiteral("ct")) : c.id;
    db.exec(kInsertContact, contactColumns(c, {id}));
    return id;
}

// The few group rows, read again where contacts are patched: a group may have come another way.
QList<ContactGroup> readGroupRows(Database& db) {
    QList<ContactGroup> groups;
    for (const QVariantMap& row : db.query(QStringLiteral("SELECT * FROM contact_groups ORDER BY sort_order, name")))
        groups << ContactGroup::fromSqlMap(row);
    return groups;
}

// The store's own CURRENT_TIMESTAMP text, bound where a written record is patched into the loaded
// ones instead of read again, so that the two read the same.
QString storeNow(Database& db) {
    return db.scalar(QStringLiteral("SELECT CURRENT_TIMESTAMP")).toString();
}

std::optional<QDateTime> storedTime(const QString& text) {
    // Goes through Contact's own row decoding, so a patched record gets the same value a reload
    // would make of this text.
    return Contact::fromSqlMap({{QStringLiteral("updated_at"), text}}).updatedAt;
}

// Text that reads back from the store exactly as written: valid UTF-16, without the two
// non-characters SQLite's conversion replaces, and not led by a unit it takes for a byte order mark.
bool keptAsIs(const QString& s) {
    const qsizetype n = s.size();
    // Only the first unit matters for the byte order mark; U+FEFF further on passes the loop
    // below.
    if (n > 0 && (s[0].unicode() == 0xFEFF || s[0].unicode() == 0xFFFE)) return false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i].unicode();
        // Everything below the surrogates, and U+E000 to U+FFFD, stands for itself. What gets past
        // this line is a surrogate, U+FFFE or U+FFFF.
        if (u < 0xD800 || (u >= 0xE000 && u < 0xFFFE)) continue;
        // Leaves just a high surrogate with a low one behind it. D83D DE00 passes and the loop
        // skips the second unit; DE00 alone, or D83D as the last unit, fails.
        if (u >= 0xFFFE || u >= 0xDC00 || i + 1 == n || !QChar::isLowSurrogate(s[i + 1].unicode())) return false;
        ++i;
    }
    return true;
}

bool recordKeptAsIs(const Contact& c) {
    // Covers the id as well as the texts that eachColumn writes. A single altered text would make
    // the record in memory differ from its row, so the callers answer false with a reload.
    for (const QString* t : {&c.id, &c.displayName, &c.englishName, &c.firstName, &c.lastName, &c.photoPath, &c.cardPath, &c.kakaoId,
                             &c.organization, &c.jobTitle, &c.country, &c.note})
        if (!keptAsIs(*t)) return false;
    for (const QList<ContactField>* list : {&c.emails, &c.phones, &c.urls})
        for (const ContactField& f : *list)
            if (!keptAsIs(f.type) || !keptAsIs(f.value)) return false;
    for (const ContactAddress& a : c.addresses)
        for (const QString* t : {&a.type, &a.street, &a.city, &a.region, &a.postalCode, &a.country})
            if (!keptAsIs(*t)) return false;
    return true;
}

// SQLite's BINARY order of the stored UTF-8: code point order, where UTF-16's unit order puts
// surrogates below U+E000-U+FFFF.
int compareStored(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        int x = a[i].unicode();
        int y = b[i].unicode();
        if (x == y) continue;
        // Moves the surrogates above the rest of the range: D800-DFFF becomes F800-FFFF, and
        // E000-FFFF becomes D800-F7FF. U+FFFD turns into F7FD and the D83D of U+1F600 into F83D,
        // so U+FFFD sorts first, as its UTF-8 bytes do. With one unit below D800 the plain
        // comparison is already right.
        if (x >= 0xD800 && y >= 0xD800) {
            x = x >= 0xE000 ? x - 0x800 : x + 0x2000;
            y = y >= 0xE000 ? y - 0x800 : y + 0x2000;
        }
        return x < y ? -1 : 1;
    }
    // All shared units are equal, so the shorter text sorts first: "Kim" before "Kimberly".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The reload's ORDER BY display_name, first_name, last_name.
int compareOrder(const Contact& a, const Contact& b) {
    // A result of 0 says that the sort keys are equal, not the contacts. Their order among
    // themselves is then that of the rows in the store, which the comparison can't tell.
    if (const int d = compareStored(a.displayName, b.displayName)) return d;
    if (const int f = compareStored(a.firstName, b.firstName)) return f;
    return compareStored(a.lastName, b.lastName);
}

bool sortsBefore(const Contact& a, const Contact& b) {
    // Strict, as the standard algorithms require: for equal keys it is false both ways, so
    // std::stable_sort keeps their order and std::lower_bound stops at the first of them.
    return compareOrder(a, b) < 0;
}

} // namespace

ContactRepository& ContactRepository::instance() {
    // Created at the first call and never deleted, so its destructor does not run at exit.
    static ContactRepository* repository = new ContactRepository();
    return *repository;
}

void ContactRepository::ensureTables(Database& db) {
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS contacts (id TEXT PRIMARY KEY, display_name TEXT NOT NULL DEFAULT '', "
        "first_name TEXT NOT NULL DEFAULT '', last_name TEXT NOT NULL DEFAULT '', organization TEXT NOT NULL DEFAULT '', "
        "job_title TEXT NOT NULL DEFAULT '', emails_json TEXT NOT NULL DEFAULT '[]', phones_json TEXT NOT NULL DEFAULT '[]', "
        "addresses_json TEXT NOT NULL DEFAULT '[]', urls_json TEXT NOT NULL DEFAULT '[]', birthday TEXT NOT NULL DEFAULT '', "
        "note TEXT NOT NULL DEFAULT '', created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS contact_groups (id TEXT PRIMARY KEY, name TEXT NOT NULL, "
                           "sort_order INTEGER NOT NULL DEFAULT 0)"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS contact_group_members (contact_id TEXT NOT NULL, "
                           "group_id TEXT NOT NULL, PRIMARY KEY(contact_id, group_id))"));
    // Only the columns a table lacks: every write and reload passes here, and a refused ALTER
    // costs an exception each time.
    const auto addMissing = [&db](const char* table, std::initializer_list<const char*> columns) {
        QSet<QString> have;
        db.forEach(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)), {},
                   [&have](const SqlCursor& row) { have.insert(row.text(1)); });
        for (const char* column : columns) {
            const QByteArray definition(column);
            // The name is the text before the first blank: "kakao_id TEXT DEFAULT ''" gives
            // "kakao_id".
            if (have.contains(QString::fromLatin1(definition.left(definition.indexOf(' '))))) continue;
            // A refused column is passed over and the next one still tried.
            try {
                db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN ").arg(QLatin1String(table)) + QString::fromLatin1(definition));
            } catch (const std::exception&) {
            }
        }
    };
    // A table created just above gets these columns here too, so they stand last in it. Reads
    // therefore have to go by column name, not by position.
    addMissing("contacts", {"english_name TEXT DEFAULT ''", "photo_path TEXT DEFAULT ''", "kakao_id TEXT DEFAULT ''", "card_path TEXT DEFAULT ''"});
    addMissing("contact_groups", {"folder TEXT DEFAULT ''"});
}

void ContactRepository::reload() {
    _reload(database().sql());
}

void ContactRepository::rebind(Database& db) {
    // Read before the flag is cleared. The old workspace's records are gone even if reading the
    // new one throws, and a store that was not loaded stays so without a signal.
    const bool wasLoaded = _loaded;
    _contacts.clear();
    _groups.clear();
    _groupsByContact.clear();
    _loaded = false;
    if (wasLoaded) _reload(db);
}

void ContactRepository::_reload(Database& db) {
    adopt(readRows(db));
}

// Collects into a local Rows and touches no member, so an exception half way leaves the held lists
// as they were; adopt() takes over the finished result.
ContactRepository::Rows ContactRepository::readRows(Database& db) {
    ensureTables(db);
    Rows rows;
    // A literal keeps its address from row to row, so after the first row a field is found without
    // comparing names. An equal name at another address only adds a second entry.
    QHash<const char*, int> index; // by the address of the record's own column-name literals
    QHash<QByteArray, int> byName;
    QHash<QString, std::optional<QDateTime>> times;
    // Straight from the cursor: a map per row cost more than the rows' own reading.
    db.forEach(QStringLiteral("SELECT * FROM contacts ORDER BY display_name, first_name, last_name"), {}, [&](const SqlCursor& row) {
        // The positions are the same for the whole result, so the first row settles them; with an
        // empty table this never runs.
        if (byName.isEmpty())
            for (int i = 0; i < row.columnCount(); ++i) byName.insert(row.columnName(i).toLatin1(), i);
        rows.contacts << Contact::fromRow(
            [&](const char* column) {
                // A column the table lacks is remembered as -1 and handed over as an invalid
                // QVariant, so it is looked up by name only once.
                auto it = index.constFind(column);
                if (it == index.cend()) it = index.insert(column, byName.value(QByteArray(column), -1));
                return *it < 0 ? QVariant() : row.value(*it);
            },
            &times);
    });
    rows.groups = readGroupRows(db);
    for (const QVariantMap& row : db.query(QStringLiteral("SELECT contact_id, group_id FROM contact_group_members"))) {
        const QString contact = row.value(QStringLiteral("contact_id")).toString();
        const QString group = row.value(QStringLiteral("group_id")).toString();
        // A membership with an empty id on either side is not held. addGroupsWithMembers applies
        // the same test when it patches, so both ways give the same sets.
        if (!contact.isEmpty() && !group.isEmpty()) rows.groupsByContact[contact].insert(group);
    }
    return rows;
}

void ContactRepository::adopt(Rows rows) {
    _contacts = std::move(rows.contacts);
    _groups = std::move(rows.groups);
    _groupsByContact = std::move(rows.groupsByContact);
    _loaded = true;
    // Raised before the signal and after the lists are replaced: whoever reads the store from
    // changed() finds new lists under a new generation. It moves on even when the rows are the
    // same as before.
    ++_generation;
    emit changed();
}

QString ContactRepository::newId(const QString& prefix) {
    // Milliseconds and twelve hex digits from six random bytes, as in
    // "ct-1700000000000-0a1b2c3d4e5f". Ids made within one millisecond differ only in the random
    // part.
    return prefix + QLatin1Char('-') + QString::number(nowMicros() / 1000) + QLatin1Char('-') +
           QString::fromLatin1(crypto::randomBytes(6).toHex());
}

QString ContactRepository::stableGroupId(const QString& folder, const QString& name) {
    // Keeps lower-case a-z, digits and Hangul syllables; each run of other characters becomes one
    // hyphen, and hyphens at the ends are cut. In the folder "country", " South Korea " gives
    // "cg-country-south-korea". Names that differ only in case or punctuation share an id, which
    // ensureGroupRows has to allow for.
    static const QRegularExpression others(QStringLiteral("[^a-z0-9\\x{AC00}-\\x{D7A3}]+"));
    QString slug = name.trimmed().toLower();
    slug.replace(others, QStringLiteral("-"));
    while (slug.startsWith(QLatin1Char('-'))) slug.remove(0, 1);
    while (slug.endsWith(QLatin1Char('-'))) slug.chop(1);
    return QStringLiteral("cg-") + (folder.isEmpty() ? QStringLiteral("root") : folder) + QLatin1Char('-') + slug;
}

namespace {

// The store's time of a write, as text to bind and as a reload would read it.
struct StoredNow {
    QString text;
    std::optional<QDateTime> time;
    // Asks the store once, so the text bound into the rows and the time given to the patched
    // records belong to the same moment, for a whole batch if need be.
    static StoredNow of(Database& db) {
        const QString now = storeNow(db);
        return {now, storedTime(now)};
    }
};

// Inserts `c` with the times `now`; while `added` holds a list, the record as a reload would read
// it goes there, and one that would not read back as written empties `added` for a reload.
// `bulk`, when given, is the insert with times prepared once for many rows.
QString insertStored(Database& db, const Contact& c, const StoredNow& now, std::optional<QList<Contact>>* added,
                     SqlRows* bulk = nullptr) {
    // Without a list to fill the caller reloads anyway, and the insert with default times will do.
    // Once a record has emptied `added`, the rest of the batch comes this way as well, even when
    // `bulk` is given.
    if (!added || !*added) return insertOne(db, c);
    const QString id = c.id.isEmpty() ? ContactRepository::newId(QStringLiteral("ct")) : c.id;
    if (bulk) {
        // SQLite counts parameters from 1: the id is 1, the fifteen columns are 2 to 16 and the
        // two times are 17 and 18, as in kInsertContactAt.
        int k = 1;
        bulk->bind(k++, id);
        eachColumn(c, [&](const QString& v) { bulk->bind(k++, v); });
        bulk->bind(k++, now.text);
        bulk->bind(k++, now.text);
        // Resets the statement on the way out, also when the step throws, so that it can be bound
        // again for the next row.
        struct Reset {
            SqlRows& rows;
            ~Reset() { rows.reset(); }
        } reset{*bulk};
        // The step runs the insert; there is no result row to read.
        bulk->next();
    } else {
        db.exec(kInsertContactAt, contactColumns(c, {id}, {now.text, now.text}));
    }
    // Reached only after the insert went through. The copy takes over the id and times of the row,
    // since `c` may have come without an id and its own times were not stored.
    Contact stored = c;
    stored.id = id;
    stored.createdAt = stored.updatedAt = now.time;
    // One record in doubt settles it for the batch: the records gathered so far are dropped as
    // well, and the caller's reload brings them all.
    if (recordKeptAsIs(stored)) (*added)->append(std::move(stored));
    else added->reset();
    return id;
}

} // namespace

Contact ContactRepository::insertContact(const Contact& contact) {
    Database& db = database().sql();
    ensureTables(db);
    // An empty list asks insertStored to gather records for a patch; nullopt, when nothing is
    // loaded, means that the reload below reads the new row with all others.
    std::optional<QList<Contact>> added = _loaded ? std::optional<QList<Contact>>(QList<Contact>{}) : std::nullopt;
    const QString id = insertStored(db, contact, StoredNow::of(db), &added);
    if (added) adoptAdded(std::move(*added));
    else reload();
    // Looked up in the refreshed list by id, so the caller gets the record as the store holds it,
    // with the id and times it was given.
    for (const Contact& c : std::as_const(_contacts))
        if (c.id == id) return c;
    throw StateError(QStringLiteral("contact %1 not found after its insert").arg(id));
}

QStringList ContactRepository::insertContactsBulk(const QList<Contact>& contacts) {
    Database& db = database().sql();
    ensureTables(db);
    QStringList ids;
    std::optional<QList<Contact>> added = _loaded ? std::optional<QList<Contact>>(QList<Contact>{}) : std::nullopt;
    // One time for the batch, read before the first insert, so all its records carry the same
    // created_at and updated_at.
    const StoredNow now = StoredNow::of(db);
    // All rows or none: an exception leaves the transaction and this method before the lists are
    // touched. insertContactsUntilFailure is the variant that keeps the rows before a failure.
    db.transaction([&] {
        for (const Contact& c : contacts) ids << insertStored(db, c, now, &added);
    });
    if (added) adoptAdded(std::move(*added));
    else reload();
    return ids;
}

std::pair<int, QString> ContactRepository::insertContactsUntilFailure(const QList<Contact>& contacts) {
    std::optional<QList<Contact>> added = _loaded ? std::optional<QList<Contact>>(QList<Contact>{}) : std::nullopt;
    const auto outcome = insertRowsUntilFailure(database().sql(), contacts, &added);
    // After a failure part way `added` holds just the rows that went in, since a record is
    // appended after its insert, so the patch matches the table then too.
    if (added) adoptAdded(std::move(*added));
    else reload();
    return outcome;
}

std::pair<int, QString> ContactRepository::insertRowsUntilFailure(Database& db, const QList<Contact>& contacts,
                                                                  std::optional<QList<Contact>>* added) {
    ensureTables(db);
    int stored = 0;
    QString error;
    // The store is asked for its time only when records are gathered; otherwise insertStored
    // returns before it looks at `now`.
    const StoredNow now = added && *added ? StoredNow::of(db) : StoredNow{};
    db.transaction([&] {
        // A batch's rows through one prepared statement: the per-call path costs more than the row.
        std::optional<SqlRows> bulk;
        // Local to the transaction's function, so the prepared statement is gone before the
        // transaction finishes.
        if (added && *added) bulk.emplace(db, kInsertContactAt.toUtf8().constData());
        for (const Contact& c : contacts) {
            // Caught inside the transaction, which therefore ends normally and keeps the earlier
            // rows. With five contacts and a failure at the third, the result is 2 and the
            // message; the fourth and fifth are not tried.
            try {
                insertStored(db, c, now, added, bulk ? &*bulk : nullptr);
            } catch (const std::exception& e) {
                // The failed statement undid only itself; the rows before it are committed.
                error = QString::fromUtf8(e.what());
                break;
            }
            ++stored;
        }
    });
    return {stored, error};
}

ContactRepository::Rows ContactRepository::withAdded(Rows held, QList<Contact> added, Database& db) {
    // A new row's rowid is above every stored one, and the store's sort keeps rowid order among
    // equal keys: the new go after the stored of the same name, and among themselves in order.
    // Sorted by place, not moved: a record is costly to move.
    std::vector<qsizetype> order(size_t(added.size()));
    // Fills in 0, 1, 2 and so on; only these positions are sorted, and `added` itself stays in its
    // order.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return sortsBefore(added[a], added[b]); });
    QList<Contact> old = std::move(held.contacts);
    QList<Contact>& out = held.contacts;
    // A list that was moved from is valid but its content is unspecified; this makes it empty for
    // certain.
    out.clear();
    out.reserve(old.size() + added.size());
    // A merge of two sorted runs, so the held contacts must already be in the reload's order. With
    // Ann, Kim and Lee held and another Kim added, Ann and the held Kim go first, then the new
    // Kim, and Lee after the loop.
    qsizetype i = 0;
    for (const qsizetype a : order) {
        while (i < old.size() && !sortsBefore(added[a], old[i])) out << std::move(old[i++]);
        out << std::move(added[a]);
    }
    while (i < old.size()) out << std::move(old[i++]);
    // Memberships stay as held, since inserting contacts writes none.
    held.groups = readGroupRows(db);
    return held;
}

void ContactRepository::adoptAdded(QList<Contact> added) {
    // There is nothing to merge into; the new rows are already in the table, and the reload finds
    // them there.
    if (!_loaded) {
        reload();
        return;
    }
    adopt(withAdded({std::move(_contacts), std::move(_groups), std::move(_groupsByContact)}, std::move(added), database().sql()));
}

void ContactRepository::updateContact(const Contact& contact) {
    Database& db = database().sql();
    ensureTables(db);
    // An id that matches no row changes nothing and raises no error. The reload after it moves a
    // renamed contact to its new place and brings in the updated_at set by the store.
    db.exec(kUpdateContact, contactColumns(contact, {}, {contact.id}));
    reload();
}

void ContactRepository::updateRows(Database& db, const QList<Contact>& contacts) {
    ensureTables(db);
    // One failing update takes the whole batch back. The lists are not touched here, so the new
    // values show only after a reload.
    db.transaction([&] {
        for (const Contact& c : contacts) db.exec(kUpdateContact, contactColumns(c, {}, {c.id}));
    });
}

void ContactRepository::deleteContact(const QString& id) {
    Database& db = database().sql();
    // Together: a failed second statement must not leave memberships of a contact that is gone.
    db.transaction([&] {
        db.exec(QStringLiteral("DELETE FROM contacts WHERE id = ?"), {id});
        db.exec(QStringLiteral("DELETE FROM contact_group_members WHERE contact_id = ?"), {id});
    });
    reload();
}

void ContactRepository::setGroupsOfContact(const QString& contactId, const QSet<QString>& groupIds) {
    Database& db = database().sql();
    // Whole: a failed insert must not leave the contact without its groups.
    db.transaction([&] {
        // The given set replaces the old one as a whole; an empty set leaves the contact in no
        // group.
        db.exec(QStringLiteral("DELETE FROM contact_group_members WHERE contact_id = ?"), {contactId});
        for (const QString& g : groupIds) db.exec(kAddMember, {contactId, g});
    });
    reload();
}

int ContactRepository::_nextSortOrder() const {
    // Starts at -1 so that the first group gets 0. Gaps are not filled: orders 0, 1 and 4 give 5.
    int top = -1;
    for (const ContactGroup& g : _groups) top = std::max(top, g.sortOrder);
    return top + 1;
}

ContactGroup ContactRepository::createGroup(const QString& name) {
    Database& db = database().sql();
    ensureTables(db);
    const QString id = newId(QStringLiteral("cg"));
    // Names are not compared, so a second group of the same name gets its own row and id;
    // ensureGroups is the method that reuses one. The empty folder leaves the group outside every
    // folder.
    db.exec(QStringLiteral("INSERT INTO contact_groups (id, name, sort_order, folder) VALUES (?, ?, ?, ?)"),
            {id, name, _nextSortOrder(), QString()});
    reload();
    for (const ContactGroup& g : std::as_const(_groups))
        if (g.id == id) return g;
    throw StateError(QStringLiteral("group %1 not found after its insert").arg(id));
}

void ContactRepository::deleteGroup(const QString& groupId) {
    Database& db = database().sql();
    // Memberships go first: if the second statement fails, a group without members remains, not
    // memberships of a group that is gone.
    db.exec(QStringLiteral("DELETE FROM contact_group_members WHERE group_id = ?"), {groupId});
    db.exec(QStringLiteral("DELETE FROM contact_groups WHERE id = ?"), {groupId});
    reload();
}

void ContactRepository::deleteGroupFolder(const QString& folder) {
    QStringList ids;
    // The folder must match exactly, and an empty one selects the groups outside every folder. The
    // contacts in these groups stay; only their memberships go.
    for (const ContactGroup& g : std::as_const(_groups))
        if (g.folder == folder) ids << g.id;
    Database& db = database().sql();
    db.transaction([&] {
        for (const QString& id : ids) {
            db.exec(QStringLiteral("DELETE FROM contact_group_members WHERE group_id = ?"), {id});
            db.exec(QStringLiteral("DELETE FROM contact_groups WHERE id = ?"), {id});
        }
    });
    reload();
}

QMap<QString, QString> ContactRepository::ensureGroups(const QStringList& names, const QString& folder) {
    // A working copy that ensureGroupRows extends by one for each group it makes. A different size
    // afterwards is the sign that a reload is due; when every name was found, no signal is sent.
    QList<ContactGroup> groups = _groups;
    const QMap<QString, QString> out = ensureGroupRows(database().sql(), groups, names, folder);
    if (groups.size() != _groups.size()) reload();
    return out;
}

QMap<QString, QString> ContactRepository::ensureGroupRows(Database& db, QList<ContactGroup>& groups,
                                                          const QStringList& names, const QString& folder) {
    ensureTables(db);
    // The rule of _nextSortOrder applied to the given list: one above the highest order, 0 when
    // there is none.
    int next = 0;
    for (const ContactGroup& g : std::as_const(groups)) next = std::max(next, g.sortOrder + 1);
    QMap<QString, QString> out;
    db.transaction([&] {
        for (const QString& name : names) {
            // A name given twice is handled once, so the result has one id for each distinct name.
            if (out.contains(name)) continue;
            const auto have = std::find_if(groups.cbegin(), groups.cend(),
                                           [&](const ContactGroup& g) { return g.name == name && g.folder == folder; });
            if (have != groups.cend()) {
                out.insert(name, have->id);
                continue;
            }
            // A country's id follows from its name, so making the group again, in whatever store,
            // arrives at the same id. Groups of other folders get a fresh one.
            const QString id = folder == QLatin1String("country") ? stableGroupId(folder, name) : newId(QStringLiteral("cg"));
            // "South Korea" and "south korea" differ in the search above yet share an id. The
            // second insert is then ignored, the stored group keeps its own name, and both names
            // lead to it.
            db.exec(QStringLiteral("INSERT OR IGNORE INTO contact_groups (id, name, sort_order, folder) VALUES (?, ?, ?, ?)"),
                    {id, name, next, folder});
            // Joins the list so that a later call with it finds the group. Where the insert was
            // ignored, the list differs from the table until the group rows are read again.
            ContactGroup made;
            made.id = id;
            made.name = name;
            made.sortOrder = next++;
            made.folder = folder;
            groups << made;
            out.insert(name, id);
        }
    });
    return out;
}

void ContactRepository::addMembersBulk(const QMap<QString, QStringList>& members) {
    addMemberRows(database().sql(), members);
    reload();
}

void ContactRepository::addMemberRows(Database& db, const QMap<QString, QStringList>& members) {
    db.transaction([&] {
        // The map goes from a group id to its contact ids, while the statement takes the contact
        // first.
        for (auto it = members.cbegin(); it != members.cend(); ++it)
            for (const QString& contact : it.value()) db.exec(kAddMember, {contact, it.key()});
    });
}

namespace {

// `now` is the store's own CURRENT_TIMESTAMP text, so that a patched record reads as a reloaded one.
void setCountryRows(Database& db, const QMap<QString, QString>& countries, const QString& now) {
    db.transaction([&] {
        for (auto it = countries.cbegin(); it != countries.cend(); ++it)
            db.exec(QStringLiteral("UPDATE contacts SET birthday = ?, updated_at = ? WHERE id = ?"), {it.value(), now, it.key()});
    });
}

} // namespace

void ContactRepository::setCountryBulk(const QMap<QString, QString>& countries) {
    // Nothing to write means no reload and no signal either.
    if (countries.isEmpty()) return;
    Database& db = database().sql();
    setCountryRows(db, countries, storeNow(db));
    reload();
}

QMap<QString, QString> ContactRepository::addGroupsWithMembers(const QStringList& names, const QString& folder,
                                                               const QMap<QString, QStringList>& membersByName,
                                                               const QMap<QString, QString>& countries) {
    Database& db = database().sql();
    ensureTables(db);
    // A copy, so that a transaction that fails leaves the loaded groups untouched.
    QList<ContactGroup> groups = _groups;
    QMap<QString, QString> ids;
    QMap<QString, QStringList> members;
    const QString now = storeNow(db);
    // The three row functions each open a transaction of their own inside this one, so Database
    // has to allow nesting. Groups, memberships and countries are written together, and the lists
    // are patched only after that.
    db.transaction([&] {
        ids = ensureGroupRows(db, groups, names, folder);
        // Swaps names for the ids just found or made; members under a name that is not in `names`
        // are passed over.
        for (auto it = membersByName.cbegin(); it != membersByName.cend(); ++it)
            if (ids.contains(it.key())) members.insert(ids.value(it.key()), it.value());
        addMemberRows(db, members);
        setCountryRows(db, countries, now);
    });
    if (!_loaded) {
        reload();
        return ids;
    }
    // What was written is patched into the loaded records: a reload of every contact cost more
    // than the writes themselves. The few group rows are read again, since a name that differs only
    // in case can map onto a stored group's id.
    _groups = readGroupRows(db);
    // A set takes a repeated membership once, just as the insert ignores it, and the test for
    // empty ids is the one readRows uses.
    for (auto it = members.cbegin(); it != members.cend(); ++it)
        for (const QString& contact : it.value())
            if (!contact.isEmpty() && !it.key().isEmpty()) _groupsByContact[contact].insert(it.key());
    if (!countries.isEmpty()) {
        const std::optional<QDateTime> updated = storedTime(now);
        // One pass with a lookup by id; ids that are not loaded are simply not met. The country is
        // no sort key, so the contacts can stay where they are.
        for (Contact& c : _contacts) {
            const auto country = countries.constFind(c.id);
            if (country == countries.cend()) continue;
            c.country = *country;
            c.updatedAt = updated;
        }
    }
    // This way does not pass through adopt(), so it has to raise the generation and notify by
    // itself.
    ++_generation;
    emit changed();
    return ids;
}

int ContactRepository::mergeDuplicateGroups() {
    Database& db = database().sql();
    ensureTables(db);
    QMap<QString, QStringList> idsByKey;
    QStringList keyOrder;
    // The folder column was added without NOT NULL and may hold null; here that counts as the
    // empty folder.
    for (const QVariantMap& row : db.query(QStringLiteral("SELECT id, name, COALESCE(folder, '') AS folder FROM contact_groups"))) {
        // The name counts without outer blanks and case, the folder exactly as stored: " Family"
        // and "family" in one folder fall together. The separator keeps folder "a" with name "bc"
        // apart from folder "ab" with name "c".
        const QString key = row.value(QStringLiteral("folder")).toString() + QChar(0x0001) +
                            row.value(QStringLiteral("name")).toString().trimmed().toLower();
        if (!idsByKey.contains(key)) keyOrder << key;
        idsByKey[key] << row.value(QStringLiteral("id")).toString();
    }
    int removed = 0;
    db.transaction([&] {
        for (const QString& key : std::as_const(keyOrder)) {
            QStringList ids = idsByKey.value(key);
            if (ids.size() < 2) continue;
            // The smallest id survives, whatever order the rows came in, so stores with the same
            // groups keep the same one.
            std::sort(ids.begin(), ids.end());
            const QString kept = ids.first();
            for (qsizetype i = 1; i < ids.size(); ++i) {
                // Memberships are copied to the kept group before the old ones are deleted,
                // otherwise they would be lost. A contact that is in both groups is ignored by the
                // insert and loses only its old row.
                db.exec(QStringLiteral("INSERT OR IGNORE INTO contact_group_members (contact_id, group_id) "
                                       "SELECT contact_id, ? FROM contact_group_members WHERE group_id = ?"),
                        {kept, ids[i]});
                db.exec(QStringLiteral("DELETE FROM contact_group_members WHERE group_id = ?"), {ids[i]});
                db.exec(QStringLiteral("DELETE FROM contact_groups WHERE id = ?"), {ids[i]});
                ++removed;
            }
        }
    });
    // Without a duplicate nothing was written, so the lists stand as they are and no signal is
    // sent.
    if (removed > 0) reload();
    return removed;
}

void ContactRepository::applyMerges(const QList<ContactMerge>& merges) {
    Database& db = database().sql();
    ensureTables(db);
    // Bound into each update and handed to the patch, so that a survivor's updatedAt in memory
    // equals its row's.
    const QString now = storeNow(db);
    db.transaction([&] {
        for (const ContactMerge& m : merges) {
            db.exec(kUpdateContactAt, contactColumns(m.merged, {}, {now, m.merged.id}));
            for (const QString& other : m.others) {
                // The survivor takes over each copy's groups before the copy's rows go. With
                // groups 1 for the survivor, 1 and 2 for one copy and 3 for another, it ends in 1,
                // 2 and 3.
                db.exec(QStringLiteral("INSERT OR IGNORE INTO contact_group_members (contact_id, group_id) "
                                       "SELECT ?, group_id FROM contact_group_members WHERE contact_id = ?"),
                        {m.merged.id, other});
                db.exec(QStringLiteral("DELETE FROM contact_group_members WHERE contact_id = ?"), {other});
                db.exec(QStringLiteral("DELETE FROM contacts WHERE id = ?"), {other});
            }
        }
    });
    // A reload of every contact cost several times the merges' own statements.
    if (!_patchMerges(merges, storedTime(now))) reload();
}

bool ContactRepository::_patchMerges(const QList<ContactMerge>& merges, const std::optional<QDateTime>& updated) {
    if (!_loaded) return false;
    // Positions of the merges' own ids only: a map of every contact cost more than the patch.
    // An id met twice (a survivor that is another merge's copy) is left to the reload.
    QHash<QString, qsizetype> at;
    // Registers an id with -1, meaning not found yet, and refuses one that is already there,
    // whether within one merge or across several.
    const auto claim = [&](const QString& id) {
        if (at.contains(id)) return false;
        at.insert(id, -1);
        return true;
    };
    for (const ContactMerge& m : merges) {
        if (!claim(m.merged.id) || !recordKeptAsIs(m.merged)) return false;
        for (const QString& other : m.others)
            if (!claim(other)) return false;
    }
    qsizetype found = 0;
    // Ends as soon as all claimed ids have a position, so contacts further down are not looked at.
    for (qsizetype i = 0; i < _contacts.size() && found < at.size(); ++i) {
        const auto it = at.find(_contacts.at(i).id);
        if (it != at.end() && *it < 0) {
            *it = i;
            ++found;
        }
    }
    // An id that is in none of the loaded contacts leaves nothing to patch; up to here the lists
    // are unchanged.
    if (found != at.size()) return false;
    // From here on a failure still ends in the caller's reload, which replaces whatever was patched.
    Contact* rows = _contacts.data();
    // Marks by position, since `at` holds positions: nothing may be removed or inserted before all
    // merges have been gone through.
    QList<bool> dropped(_contacts.size(), false);
    QList<Contact> moved;
    for (const ContactMerge& m : merges) {
        const qsizetype pos = at.value(m.merged.id);
        Contact stored = m.merged;
        // The update leaves created_at alone, so the survivor keeps the time it was loaded with,
        // not the one in the merged record.
        stored.createdAt = rows[pos].createdAt;
        stored.updatedAt = updated;
        for (const QString& other : m.others) dropped[at.value(other)] = true;
        // With unchanged sort keys the row keeps its place, as an update does not change its order
        // among equals. With other keys it is taken out here and put back at its new place below.
        if (compareOrder(stored, rows[pos]) == 0) {
            rows[pos] = std::move(stored);
        } else {
            dropped[pos] = true;
            moved << std::move(stored);
        }
    }
    // Closes the gaps in one pass: with B dropped from A, B, C, C moves to position 1 and two
    // remain. Up to the first gap both positions agree, and the test avoids moving a record onto
    // itself.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < _contacts.size(); ++i) {
        if (dropped[i]) continue;
        if (kept != i) rows[kept] = std::move(rows[i]);
        ++kept;
    }
    _contacts.resize(kept);
    for (Contact& c : moved) {
        // The list is sorted again at this point and stays so after each insertion, which the
        // binary search needs; later records are also compared with those put in before them.
        const auto from = std::lower_bound(_contacts.cbegin(), _contacts.cend(), c, sortsBefore);
        // Among equal keys the store's order is its rowids', which are not kept here.
        if (from != _contacts.cend() && compareOrder(*from, c) == 0) return false;
        _contacts.insert(from - _contacts.cbegin(), std::move(c));
    }
    _groups = readGroupRows(database().sql());
    for (const ContactMerge& m : merges)
        for (const QString& other : m.others) {
            // Does in memory what the statements did: the copy's entry is removed and its groups
            // join the survivor's. The test avoids an empty entry for a survivor without groups.
            const QSet<QString> groups = _groupsByContact.take(other);
            if (!groups.isEmpty()) _groupsByContact[m.merged.id].unite(groups);
        }
    ++_generation;
    emit changed();
    return true;
}

QList<Contact> ContactRepository::contactsForGroup(const std::optional<QString>& groupId) const {
    // No group id means all contacts. Otherwise the loaded order is kept, and an unknown group
    // gives an empty list.
    if (!groupId) return _contacts;
    QList<Contact> out;
    for (const Contact& c : _contacts)
        if (_groupsByContact.value(c.id).contains(*groupId)) out << c;
    return out;
}

} // namespace zelvora
