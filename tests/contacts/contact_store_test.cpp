/*
 * Runs the contact and contact map repositories against SQLite databases and compares what they
 * hold in memory with what the tables contain. A typical test writes through the store, reads back
 * with its getters, and counts table rows by direct SQL. Where a test changes tables by raw SQL
 * and then reads them through the getters, it calls reload in between. Signal spies count the
 * change notices, and triggers that refuse a statement show whether a write is undone as a whole.
 */
#include "contacts_fixture.h"

#include "db/database.h"
#include "repositories/contact_map_repository.h"

#include <QSignalSpy>
#include <QStandardPaths>

namespace zelvora::test {
namespace {

using ContactStore = ContactsFixture;

QStringList columnsOf(Database& db, const QString& table) {
    QStringList out;
    for (const QVariantMap& r : db.query(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')))
        out << r.value(QStringLiteral("name")).toString();
    return out;
}

// The file is made by the sqlite3 program before the application's code opens it, so the tables
// start out without the later columns and ensureTables has to add them to a table that already
// holds a row.
TEST_F(ContactStore, AnOlderFileGainsTheLaterColumnsAndASecondRunRaisesNothing) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) GTEST_SKIP() << "no sqlite3 CLI";
    const QString file = path(QStringLiteral("old.sqlite"));
    QProcess cli;
    cli.start(QStringLiteral("sqlite3"), {file});
    ASSERT_TRUE(cli.waitForStarted(60000));
    cli.write("CREATE TABLE contacts (id TEXT PRIMARY KEY, display_name TEXT NOT NULL DEFAULT '', first_name TEXT NOT NULL DEFAULT '', "
              "last_name TEXT NOT NULL DEFAULT '', organization TEXT NOT NULL DEFAULT '', job_title TEXT NOT NULL DEFAULT '', "
              "emails_json TEXT NOT NULL DEFAULT '[]', phones_json TEXT NOT NULL DEFAULT '[]', addresses_json TEXT NOT NULL DEFAULT '[]', "
              "urls_json TEXT NOT NULL DEFAULT '[]', birthday TEXT NOT NULL DEFAULT '', note TEXT NOT NULL DEFAULT '', "
              "created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP);\n"
              "CREATE TABLE contact_groups (id TEXT PRIMARY KEY, name TEXT NOT NULL, sort_order INTEGER NOT NULL DEFAULT 0);\n"
              "INSERT INTO contacts (id, display_name) VALUES ('ct-old', 'Old friend');\n");
    // The program reads its statements from standard input and ends when that closes. Without this
    // the wait below would run its full 60 seconds and fail.
    cli.closeWriteChannel();
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    // Opened only after the program has exited, so the two never hold the file at once.
    std::shared_ptr<Database> db = Database::openFile(file);
    ContactRepository::ensureTables(*db);
    const QStringList cols = columnsOf(*db, QStringLiteral("contacts"));
    for (const char* c : {"english_name", "photo_path", "kakao_id", "card_path"}) EXPECT_TRUE(cols.contains(QLatin1String(c))) << c;
    EXPECT_TRUE(columnsOf(*db, QStringLiteral("contact_groups")).contains(QStringLiteral("folder")));
    // SQLite refuses to add a column that is already there, so a second run has to notice what the
    // first one added.
    EXPECT_NO_THROW(ContactRepository::ensureTables(*db));
    // The row written under the old schema must survive the upgrade.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT display_name FROM contacts WHERE id = 'ct-old'")).toString(), QStringLiteral("Old friend"));
}

TEST_F(ContactStore, WritesReloadAndNotifyAndMembershipsLoadOnlyWhenWhole) {
    QSignalSpy changed(&store(), &ContactRepository::changed);
    const Contact a = store().insertContact(person(QStringLiteral("Bora"), QStringLiteral("010-1111-2222")));
    EXPECT_TRUE(a.id.startsWith(QStringLiteral("ct-")));
    EXPECT_TRUE(a.createdAt.has_value()) << "the stored record comes back with its times";
    // The record still carries its id from the first insert, so the store must use the given id
    // and not make a new one.
    EXPECT_THROW(store().insertContact(a), std::exception) << "a taken id fails on the key";
    const QStringList ids = store().insertContactsBulk({person(QStringLiteral("Ari")), person(QStringLiteral("Cho"))});
    ASSERT_EQ(ids.size(), 2);
    QStringList order;
    for (const Contact& c : store().contacts()) order << c.displayName;
    // Inserted as Bora, Ari, Cho but held by name, which is why other tests can index contacts()
    // directly.
    EXPECT_EQ(order, (QStringList{"Ari", "Bora", "Cho"}));

    Contact edited = a.copyWith({.note = QStringLiteral("met at the centre"), .country = QStringLiteral("Peru")});
    store().updateContact(edited);
    Contact ghost = person(QStringLiteral("Nobody"));
    ghost.id = QStringLiteral("ct-none");
    store().updateContact(ghost);
    EXPECT_EQ(store().contacts().size(), 3) << "an update of a contact not stored adds nothing";
    // The country is stored in the birthday column, so that is where the edited value must be
    // found.
    EXPECT_EQ(database().sql().scalar(QStringLiteral("SELECT birthday FROM contacts WHERE id = ?"), {a.id}).toString(), QStringLiteral("Peru"));

    const ContactGroup g1 = store().createGroup(QStringLiteral("Choir"));
    const ContactGroup g2 = store().createGroup(QStringLiteral("  Choir"));
    EXPECT_EQ(g2.sortOrder, g1.sortOrder + 1);
    EXPECT_EQ(g2.name, QStringLiteral("  Choir")) << "stored as given";
    store().setGroupsOfContact(a.id, {g1.id, g2.id});
    // Each row binds one value: the first has a group but no contact, the second a contact but no
    // group.
    database().sql().exec(QStringLiteral("INSERT INTO contact_group_members (contact_id, group_id) VALUES ('', ?), (?, '')"), {g1.id, a.id});
    store().reload();
    // Had the second row been loaded, the set would hold an empty id beside the two groups.
    EXPECT_EQ(store().groupsOf(a.id), (QSet<QString>{g1.id, g2.id})) << "rows with an empty side are not loaded";
    EXPECT_EQ(store().contactsForGroup(g1.id).size(), 1);
    // No group given means no filter, so all three contacts come back. A group that exists but has
    // no members gives an empty list instead, as checked below.
    EXPECT_EQ(store().contactsForGroup(std::nullopt).size(), 3);
    const ContactGroup empty = store().createGroup(QStringLiteral("Nobody here"));
    EXPECT_TRUE(store().contactsForGroup(empty.id).isEmpty());

    store().deleteContact(a.id);
    // This also covers the row with the empty group id, since it carries the same contact id.
    EXPECT_EQ(rows(QStringLiteral("contact_group_members WHERE contact_id = '") + a.id + QLatin1Char('\'')), 0);
    // A lower bound: ten calls that write or reload return normally above, and the test does not
    // fix which of them signal.
    EXPECT_GE(changed.count(), 8);
}

// Setting the groups of a contact deletes its old memberships and inserts the new ones, and
// deleting a contact touches two tables. Each must happen as one transaction, which the two
// triggers test by refusing a statement part of the way through.
TEST_F(ContactStore, MembershipsChangeWholeWhenAStatementFails) {
    const Contact a = store().insertContact(person(QStringLiteral("Dana")));
    const ContactGroup keep = store().createGroup(QStringLiteral("Keep"));
    store().setGroupsOfContact(a.id, {keep.id});
    // A group id that the database refuses stands for a write that fails half-way.
    database().sql().exec(QStringLiteral("CREATE TRIGGER refuse_bad BEFORE INSERT ON contact_group_members WHEN NEW.group_id = 'cg-bad' "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // ABORT undoes just the failing statement and leaves an open transaction open. The earlier
    // delete comes back only if the store itself rolls back.
    EXPECT_THROW(store().setGroupsOfContact(a.id, {QStringLiteral("cg-bad")}), std::exception);
    EXPECT_EQ(rows(QStringLiteral("contact_group_members WHERE contact_id = '") + a.id + QLatin1Char('\'')), 1)
        << "the delete before the failed insert is rolled back";
    database().sql().exec(QStringLiteral("CREATE TRIGGER refuse_delete BEFORE DELETE ON contact_group_members "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The trigger fires for each membership row deleted, so it relies on the one row kept by the
    // rollback above. With no membership left, the delete would go through.
    EXPECT_THROW(store().deleteContact(a.id), std::exception);
    EXPECT_EQ(rows(QStringLiteral("contacts WHERE id = '") + a.id + QLatin1Char('\'')), 1) << "the contact stays with its groups";
}

TEST_F(ContactStore, GroupsOfAFolderMergeByNameAndCountryGroupsHaveStableIds) {
    // The id joins "cg", the folder and the name with hyphens. The name is trimmed and lowercased,
    // and the space inside it becomes a hyphen.
    EXPECT_EQ(ContactRepository::stableGroupId(QStringLiteral("country"), QStringLiteral(" South Korea ")),
              QStringLiteral("cg-country-south-korea"));
    // An empty folder is written as "root". The ô, the space and the apostrophe each turn into a
    // hyphen, and those at either end are dropped, so "--Côte d'Ivoire!" leaves "c-te-d-ivoire".
    EXPECT_EQ(ContactRepository::stableGroupId(QString(), QStringLiteral("--Côte d'Ivoire!")), QStringLiteral("cg-root-c-te-d-ivoire"));
    // Hangul is kept as it stands, although the ô above is not; otherwise a Korean name would
    // leave nothing to tell ids apart.
    EXPECT_EQ(ContactRepository::stableGroupId(QStringLiteral("mine"), QStringLiteral("서울 모임")), QStringLiteral("cg-mine-서울-모임"));

    const QMap<QString, QString> made =
        store().ensureGroups({QStringLiteral("Japan"), QStringLiteral("Japan"), QStringLiteral("Peru")}, QStringLiteral("country"));
    // Japan is asked for twice but makes one group and one entry in the map.
    EXPECT_EQ(made.size(), 2);
    EXPECT_EQ(made.value(QStringLiteral("Japan")), QStringLiteral("cg-country-japan"));
    ASSERT_EQ(store().groups().size(), 2);
    EXPECT_EQ(store().groups()[1].sortOrder, store().groups()[0].sortOrder + 1);
    QSignalSpy changed(&store(), &ContactRepository::changed);
    // The id of an existing group is still returned, so callers need not know whether it was made
    // now or earlier.
    EXPECT_EQ(store().ensureGroups({QStringLiteral("Peru")}, QStringLiteral("country")), (QMap<QString, QString>{{"Peru", "cg-country-peru"}}));
    EXPECT_EQ(changed.count(), 0) << "nothing inserted, no reload";

    // Names that differ in case and spaces merge within a folder, into the smaller id.
    auto& db = database().sql();
    db.exec(QStringLiteral("INSERT INTO contact_groups (id, name, sort_order, folder) VALUES "
                           "('cg-a', 'Youth', 5, 'mine'), ('cg-b', ' youth ', 6, 'mine'), ('cg-c', 'Youth', 7, 'other')"));
    // ct-1 is in both groups that will merge, so moving the members of cg-b to cg-a meets a
    // membership that is already there.
    db.exec(QStringLiteral("INSERT INTO contact_group_members VALUES ('ct-1', 'cg-a'), ('ct-2', 'cg-b'), ('ct-1', 'cg-b')"));
    // The result counts the groups merged away, here cg-b alone.
    EXPECT_EQ(store().mergeDuplicateGroups(), 1);
    EXPECT_EQ(rows(QStringLiteral("contact_groups WHERE id = 'cg-b'")), 0);
    // Three memberships become two: ct-2 moves over, and the two of ct-1 fall together.
    EXPECT_EQ(rows(QStringLiteral("contact_group_members WHERE group_id = 'cg-a'")), 2);
    EXPECT_EQ(rows(QStringLiteral("contact_groups WHERE id = 'cg-c'")), 1) << "another folder stays apart";

    store().deleteGroupFolder(QStringLiteral("Mine"));
    EXPECT_EQ(rows(QStringLiteral("contact_groups WHERE folder = 'mine'")), 1) << "the folder is matched exactly";
    store().deleteGroupFolder(QStringLiteral("mine"));
    EXPECT_EQ(rows(QStringLiteral("contact_groups WHERE folder = 'mine'")), 0);
    // Deleting a folder must also remove the memberships of its groups, or rows would be left
    // pointing to a group that is gone.
    EXPECT_EQ(rows(QStringLiteral("contact_group_members WHERE group_id = 'cg-a'")), 0);
}

TEST_F(ContactStore, BulkCountriesAndMembersAndWhatAnEmptyMapDoes) {
    const QStringList ids = store().insertContactsBulk({person(QStringLiteral("E")), person(QStringLiteral("F"))});
    QSignalSpy changed(&store(), &ContactRepository::changed);
    // An empty country map ends without a notice, unlike the empty member map after it.
    store().setCountryBulk({});
    EXPECT_EQ(changed.count(), 0);
    store().addMembersBulk({});
    EXPECT_EQ(changed.count(), 1) << "an empty member map still reloads";
    store().setCountryBulk({{ids[0], QStringLiteral("Japan")}, {ids[1], QStringLiteral("Peru")}});
    EXPECT_EQ(store().contacts()[0].country, QStringLiteral("Japan"));
    const QMap<QString, QString> g = store().ensureGroups({QStringLiteral("Japan")}, QStringLiteral("country"));
    // The same contact is given twice in one call and once more in the next, and must still be a
    // member just once.
    store().addMembersBulk({{g.value(QStringLiteral("Japan")), {ids[0], ids[0]}}});
    store().addMembersBulk({{g.value(QStringLiteral("Japan")), {ids[0]}}});
    EXPECT_EQ(store().contactsForGroup(g.value(QStringLiteral("Japan"))).size(), 1);
}

// Groups, memberships and countries are written in one call, after which the held records are
// compared with a fresh reload. The second half makes that call fail and checks that none of its
// parts stayed.
TEST_F(ContactStore, GroupsWithMembersAndCountriesReadAsAReloadAndAreWrittenWholeOrNotAtAll) {
    const QStringList ids = store().insertContactsBulk({person(QStringLiteral("G")), person(QStringLiteral("H")), person(QStringLiteral("I"))});
    // A stored group whose name differs only in case from one asked for: both take its stable id.
    database().sql().exec(QStringLiteral("INSERT INTO contact_groups (id, name, sort_order, folder) VALUES "
                                         "('cg-country-japan', 'japan', 3, 'country')"));
    // Written long ago, so that a record whose time was not patched differs from the reloaded one.
    database().sql().exec(QStringLiteral("UPDATE contacts SET updated_at = '2001-02-03 04:05:06'"));
    // Brings the raw rows into the held state before the spy exists, so this reload is not
    // counted.
    store().reload();
    QSignalSpy changed(&store(), &ContactRepository::changed);
    // Members are keyed by the group name as asked for, countries by contact id. The contact in
    // the middle joins Japan without getting a country, so the two maps need not cover the same
    // contacts.
    const QMap<QString, QString> made = store().addGroupsWithMembers(
        {QStringLiteral("Japan"), QStringLiteral("Peru")}, QStringLiteral("country"),
        {{QStringLiteral("Japan"), {ids[0], ids[1]}}, {QStringLiteral("Peru"), {ids[2]}}},
        {{ids[0], QStringLiteral("Japan")}, {ids[2], QStringLiteral("Peru")}});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(made.value(QStringLiteral("Peru")), QStringLiteral("cg-country-peru"));
    // Copies are taken before the reload replaces what the store holds; read afterwards, the
    // comparison would set the reloaded state against itself.
    const QList<Contact> patchedContacts = store().contacts();
    const QList<ContactGroup> patchedGroups = store().groups();
    QList<QSet<QString>> patchedMembers;
    for (const QString& id : ids) patchedMembers << store().groupsOf(id);
    store().reload();
    EXPECT_EQ(patchedContacts, store().contacts());
    EXPECT_EQ(patchedGroups, store().groups());
    for (int i = 0; i < ids.size(); ++i) EXPECT_EQ(patchedMembers[i], store().groupsOf(ids[i])) << i;
    EXPECT_EQ(store().contacts()[2].country, QStringLiteral("Peru"));

    // A failure among the memberships leaves no new group and no country behind.
    database().sql().exec(QStringLiteral("CREATE TRIGGER refuse_chile BEFORE INSERT ON contact_group_members "
                                         "WHEN NEW.group_id = 'cg-country-chile' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_THROW(store().addGroupsWithMembers({QStringLiteral("Chile")}, QStringLiteral("country"),
                                              {{QStringLiteral("Chile"), {ids[1]}}}, {{ids[1], QStringLiteral("Chile")}}),
                 std::exception);
    EXPECT_EQ(rows(QStringLiteral("contact_groups WHERE id = 'cg-country-chile'")), 0);
    // The trigger refuses the membership only, so the group and the country would remain if they
    // were committed separately from it.
    EXPECT_EQ(rows(QStringLiteral("contacts WHERE birthday = 'Chile'")), 0);
}

// Builds an unsaved record with just the three names, which are what the cases below use to force
// ties and orderings.
Contact named(const QString& display, const QString& first = {}, const QString& last = {}) {
    Contact c;
    c.displayName = display;
    c.firstName = first;
    c.lastName = last;
    return c;
}

// New records are taken into the held ones instead of a reload: each must read, and stand, as a
// reload would give it, through each way in.
TEST_F(ContactStore, InsertedRecordsReadAndStandWhereAReloadPutsThem) {
    // Comparing QStrings looks at UTF-16 units, where the emoji starts with 0xD83D and so comes
    // before 0xFF21. By code point it is 0x1F600 and comes after, as it does in UTF-8 bytes, F0
    // against EF. Placing new records with a plain QString comparison would therefore disagree
    // with a reload in code point order.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // a surrogate pair in UTF-16
    const QString fullWidth(QChar(0xFF21));                         // above the pair in UTF-16, below it in UTF-8
    Contact rich = named(QStringLiteral("Rich"));
    rich.emails = {{QStringLiteral("home"), QStringLiteral("r@x.org")}};
    rich.addresses = {ContactAddress{QStringLiteral("work"), QStringLiteral("1 Jong-ro"), QStringLiteral("Seoul"), {}, {}, {}}};
    rich.urls = {{QStringLiteral("site"), QStringLiteral("x.org")}};
    // The nul is joined on as a QChar, so the text goes on after it. A reload decides what is
    // expected, whether or not the text comes back whole.
    rich.note = QStringLiteral("line\nand a nul ") + QChar(0) + QStringLiteral(" inside");
    rich.createdAt = QDateTime::fromSecsSinceEpoch(0); // not stored: the store sets its own
    struct Case {
        const char* name;
        QList<Contact> rows;
    };
    // These are chosen against the rows stored before each run: two called Mina, a Jun with the
    // names A and Y, and a double emoji. The last Jun below therefore ties with a stored one on
    // all three names.
    const QList<Case> cases = {
        {"ties with the stored and among the new", {named(QStringLiteral("Mina")), named(QStringLiteral("Jun")), named(QStringLiteral("Mina"))}},
        {"first and last names break ties",
         {named(QStringLiteral("Jun"), QStringLiteral("B")), named(QStringLiteral("Jun"), QStringLiteral("A"), QStringLiteral("Z")),
          named(QStringLiteral("Jun"), QStringLiteral("A"), QStringLiteral("Y"))}},
        {"code point order", {named(emoji), named(fullWidth), named(QStringLiteral("Zed"))}},
        {"every field", {rich, named(QString())}},
        {"text the store reads back otherwise",
         {named(QStringLiteral("lone ") + QChar(0xD800)), named(QChar(0xFEFF) + QStringLiteral("Bom")), named(QStringLiteral("Mina"))}},
    };
    using Way = std::function<void(const QList<Contact>&)>;
    // The ways in share one signature so that each runs through every case. The last also checks
    // its count, which equals the number of rows when none fails.
    const QList<std::pair<const char*, Way>> ways = {
        {"one by one", [](const QList<Contact>& rows) { for (const Contact& c : rows) store().insertContact(c); }},
        {"in bulk", [](const QList<Contact>& rows) { store().insertContactsBulk(rows); }},
        {"until a failure", [](const QList<Contact>& rows) { EXPECT_EQ(store().insertContactsUntilFailure(rows).first, rows.size()); }},
    };
    for (const auto& [way, insert] : ways)
        for (const Case& c : cases) {
            // Each of the fifteen runs starts from the same four rows. The delete goes past the
            // store, so the reload is needed to empty the held list as well.
            database().sql().exec(QStringLiteral("DELETE FROM contacts"));
            store().reload();
            store().insertContactsBulk({named(QStringLiteral("Mina")), named(QStringLiteral("Jun"), QStringLiteral("A"), QStringLiteral("Y")),
                                        named(QStringLiteral("Mina")), named(emoji + emoji)});
            ageStoredRows();
            // Created after the setup, so it counts the notices of the insert under test alone.
            QSignalSpy changed(&store(), &ContactRepository::changed);
            insert(c.rows);
            // Single inserts notify once for each row, the other two ways once for the whole list.
            // The std::string makes this a comparison of text, not of pointers.
            EXPECT_EQ(changed.count(), way == std::string("one by one") ? c.rows.size() : 1) << way << ", " << c.name;
            expectAsReloaded(std::string(way) + ", " + c.name);
        }

    // A row that fails stops the store; those before it are held as stored.
    const Contact taken = store().contacts().first();
    // The first row is stored, the second fails on its existing id and the third is not tried, so
    // the count is 1.
    EXPECT_EQ(store().insertContactsUntilFailure({named(QStringLiteral("Before")), taken, named(QStringLiteral("After"))}).first, 1);
    expectAsReloaded("stopped at a taken id");
}

TEST_F(ContactStore, AWorkspaceSwitchForgetsTheOldRowsAndReadsTheNewOnes) {
    const Contact a = store().insertContact(person(QStringLiteral("Only in first")));
    ContactMapRepository::instance().reload();
    database().sql().exec(QStringLiteral("INSERT INTO contact_maps (id, title, json) VALUES ('m1', 'Map', '{}')"));
    ContactMapRepository::instance().reload();
    // Read after the reload above, so the later comparison measures the switch and not that
    // reload.
    const int revision = ContactMapRepository::instance().revision();
    EXPECT_EQ(ContactMapRepository::instance().titleById().value(QStringLiteral("m1")), QStringLiteral("Map"));

    DatabaseWorkspaceService::instance().openWorkspace(second.id());
    EXPECT_TRUE(store().loaded()) << "read again, from the new workspace";
    EXPECT_TRUE(store().contacts().isEmpty());
    EXPECT_TRUE(ContactMapRepository::instance().jsonById().isEmpty());
    // The number must grow even though the new workspace has no maps, so that anyone who kept the
    // old number can tell that the maps changed.
    EXPECT_GT(ContactMapRepository::instance().revision(), revision);
    // A save by the old id lands nowhere in the new workspace.
    store().updateContact(a.copyWith({.note = QStringLiteral("stale")}));
    // An update must not turn into an insert here, or an edit begun before the switch would copy a
    // contact into the wrong workspace.
    EXPECT_EQ(rows(QStringLiteral("contacts")), 0);

    DatabaseWorkspaceService::instance().openWorkspace(first.id());
    // Going back reads the first workspace again, with the contact still there under the same id.
    ASSERT_EQ(store().contacts().size(), 1);
    EXPECT_EQ(store().contacts()[0].id, a.id);
}

} // namespace
} // namespace zelvora::test
