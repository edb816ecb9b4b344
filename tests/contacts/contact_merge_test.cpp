/*
 * Tests the clean-up of duplicate contacts at three stages: finding the groups, merging the
 * contacts of one group, and writing merges to the store behind a backup. Finding and merging are
 * tested mostly on contacts built in memory, while the tests that write fill the store first and
 * then compare its records, its table rows and the backup files. Groups are compared as text such
 * as "b>a", which fixes both who belongs together and who survives. The groups found are handed to
 * applyContactMerges, whose result or StateError comes back through awaitTask.
 */
#include "contacts/contact_window_fixture.h"

#include "services/contacts/contact_merge_service.h"
#include "util/state_error.h"

#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <set>

namespace zelvora::test {
namespace {

class ContactMergeTest : public Ct3Fixture {
  protected:
    // The lookup answers every id with an empty set, so group memberships play no part in who
    // survives. Tests where they matter call findContactDuplicates with a lookup of their own.
    static QList<DupGroup> find(const QList<Contact>& contacts) {
        return findContactDuplicates(contacts, [](const QString&) { return QSet<QString>(); });
    }
    // Each group as "survivor>other,other", ids only.
    static QStringList shape(const QList<DupGroup>& groups) {
        // The order of the groups and of the others within a group is kept as found, so an
        // expected list such as "o0>o1,o2,o3" checks the ranking as well as the membership.
        QStringList out;
        for (const DupGroup& g : groups) {
            QStringList others;
            for (const Contact& o : g.others) others << o.id;
            out << g.survivor.id + u'>' + others.join(u',');
        }
        return out;
    }
    // The lists go in as JSON, so a changed label or a changed order of e-mails or phones makes
    // two lines differ, not just a changed value.
    static QString contactLine(const Contact& c) {
        return c.id + u'|' + c.displayName + u'|' + ContactField::listToJsonString(c.emails) + u'|' +
               ContactField::listToJsonString(c.phones) + u'|' + c.note;
    }
    // A folder that does not exist gives an empty list, so this also works before the first backup
    // has been made.
    static QStringList backups() {
        return QDir(backupsFolder()).entryList({QStringLiteral("contacts_before_cleanup_*")}, QDir::Files | QDir::Hidden);
    }
};

// One row of the table below. An empty `groups` means that no duplicates may be found, and
// `reasons` is then not looked at.
struct DupCase {
    const char* name;
    QList<Contact> contacts;
    QStringList groups; // shape()
    std::set<DupReason> reasons; // of the first group
};

TEST_F(ContactMergeTest, FindsTheGroupsTheRulesAllow) {
    // Gives n contacts one shared number and lets the names go round: office(5, 3) yields Staff A,
    // B, C, A, B. All are equally rich and their names equally long, so the smallest id, o0,
    // survives.
    const auto office = [](int n, int names) {
        QList<Contact> out;
        for (int i = 0; i < n; ++i)
            out << mk(QStringLiteral("o%1").arg(i), QStringLiteral("Staff %1").arg(QChar(u'A' + i % names)), {QStringLiteral("02-555-1234")});
        return out;
    };
    // Five on one number under the names given, each richer than the next (so the first survives).
    const auto line = [](const QStringList& names) {
        QList<Contact> out;
        for (int i = 0; i < names.size(); ++i) {
            QStringList own;
            // Contact i gets one address less than the one before it: five names give 4, 3, 2, 1
            // and 0 addresses. Each address contains i, so none is shared and the phone number
            // stays the only link between different names.
            for (int k = i; k < names.size() - 1; ++k) own << QStringLiteral("o%1-%2@x.org").arg(i).arg(k);
            out << mk(QStringLiteral("o%1").arg(i), names[i], {QStringLiteral("02-555-1234")}, own);
        }
        return out;
    };
    // One of four on the office number lists it twice, in two forms: still four, not a crowd.
    QList<Contact> twice = office(4, 3);
    twice[0].phones << ContactField{QStringLiteral("work"), QStringLiteral("+82 2-555-1234")};
    // Far more addresses than contacts; the one shared is met before all the others.
    QStringList many;
    for (int i = 0; i < 40; ++i) many << QStringLiteral("a%1@x.org").arg(i);
    // The office rows mark the edge of the crowd rule: five contacts under three names are left
    // alone, but four under three names or five under two are still grouped. In the last
    // punctuation row "Ann" and "ann" are one name, "-" and "..." together another and "Bo" the
    // third, so that number links nobody. The chain row shows that links add up: a and c share
    // nothing, yet both join b, one by e-mail and one by phone, and the group carries both
    // reasons.
    const QList<DupCase> cases = {
        {"email in other case and spaces",
         {mk("a", "Ann", {}, {"  Ann@Example.ORG "}), mk("b", "Annie", {}, {"ann@example.org"})},
         {"b>a"}, {DupReason::email}},
        {"same mobile with and without the country code",
         {mk("a", "Kim", {"+82 10-1234-5678"}), mk("b", "Minsu", {"010-1234-5678"})},
         {"b>a"}, {DupReason::phone}},
        {"a six-digit extension is no key", {mk("a", "Lee", {"123456"}), mk("b", "Park", {"123456"})}, {}, {}},
        {"five on one office number under three names", office(5, 3), {}, {}},
        {"four on one office number", office(4, 3), {"o0>o1,o2,o3"}, {DupReason::phone}},
        {"five on one number under two names", office(5, 2), {"o0>o1,o2,o3,o4"}, {DupReason::phone}},
        {"a number listed twice by one of four", twice, {"o0>o1,o2,o3"}, {DupReason::phone}},
        // A crowd counts names as the matching sees them, and names of punctuation alone (no key) as one.
        {"five on one number under two names in other case and spacing", line({"김민수", " 김민수.", "Kim", "KIM", "kim-"}),
         {"o0>o1,o2,o3,o4"}, {DupReason::phone}},
        {"five on one number, two of them named by punctuation, under one name", line({"Ann", "-", "ann", "...", "ANN"}),
         {"o0>o1,o2,o3,o4"}, {DupReason::phone}},
        {"five on one number, two of them named by punctuation, under two names", line({"Ann", "-", "Bo", "...", "ann"}), {}, {}},
        {"an address shared before many others",
         {mk("a", "Ann", {}, many), mk("b", "Bea", {}, {"a1@x.org.kr"}), mk("c", "Cy", {}, {" A1@x.org"})}, {"a>c"}, {DupReason::email}},
        {"a name with a phone and the same name with nothing",
         {mk("a", "Jo Han", {"010-2222-3333"}), mk("b", "jo-han")}, {"a>b"}, {DupReason::name}},
        {"the same name with two different phones",
         {mk("a", "Jo", {"010-2222-3333"}), mk("b", "Jo", {"010-4444-5555"})}, {}, {}},
        {"three of one name with nothing else", {mk("a", "Mia"), mk("b", "MIA"), mk("c", " mia ")}, {"a>b,c"}, {DupReason::name}},
        {"no name, e-mail or phone at all", {mk("a", ""), mk("b", "")}, {"a>b"}, {DupReason::name}},
        {"a chain of an e-mail and a phone",
         {mk("a", "Ann", {}, {"ann@x.org"}), mk("b", "Ann B", {"010-9999-8888"}, {"ann@x.org"}), mk("c", "A.", {"+82 10 9999 8888"})},
         {"b>a,c"}, {DupReason::email, DupReason::phone}},
    };
    for (const DupCase& c : cases) {
        // Adds the row's name to any failure below, since every row fails on the same lines.
        SCOPED_TRACE(c.name);
        const QList<DupGroup> groups = find(c.contacts);
        EXPECT_EQ(shape(groups), c.groups);
        // first() needs a non-empty list. When a row expects a group and none is found, the
        // comparison above has already failed.
        if (!groups.isEmpty()) {
            EXPECT_EQ(groups.first().reasons, c.reasons);
        }
    }
}

TEST_F(ContactMergeTest, PhoneKeys) {
    // The expected keys are the last nine digits: 821012345678 and 01012345678 both end in
    // 012345678, which is how the country code drops out. Seven or eight digits are kept whole,
    // while six give an empty key, meaning that the number cannot match anything.
    const struct {
        const char* number;
        const char* key;
    } cases[] = {
        {"+82 10-1234-5678", "012345678"}, {"010-1234-5678", "012345678"}, {"123-4567", "1234567"},
        {"1234-5678", "12345678"},         {"12 34 56", ""},               {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(dupPhoneKey(QString::fromUtf8(c.number)), QString::fromLatin1(c.key)) << c.number;
    EXPECT_EQ(dupPhoneKey(QStringLiteral("+82 10-1234-5678")), dupPhoneKey(QStringLiteral("010-1234-5678")));
}

TEST_F(ContactMergeTest, RanksTheRichestFirstThenTheLongerNameThenTheSmallerId) {
    // Two phones, an e-mail and a photo must outweigh both a longer name and a smaller id, because
    // the other contact has each of those on its side.
    Contact rich = mk("z", "Bo", {"010-1111-2222", "02-333-4444"}, {"bo@x.org"});
    rich.photoPath = QStringLiteral("/p.jpg");
    const Contact longName = mk("a", "Bo Gum Park", {}, {"bo@x.org"});
    EXPECT_EQ(shape(find({longName, rich})), QStringList{"z>a"});

    // Both names have three letters, so the id decides and k comes before m. In the next check
    // "Chong" is longer than "Cha", and m survives in spite of its larger id.
    EXPECT_EQ(shape(find({mk("m", "Cho", {}, {"c@x.org"}), mk("k", "Cha", {}, {"c@x.org"})})), QStringList{"k>m"});
    EXPECT_EQ(shape(find({mk("m", "Chong", {}, {"c@x.org"}), mk("k", "Cha", {}, {"c@x.org"})})), QStringList{"m>k"});

    // Memberships count towards the score.
    const QList<DupGroup> byGroups = findContactDuplicates({mk("a", "Dan", {}, {"d@x.org"}), mk("b", "Dan", {}, {"d@x.org"})},
                                                           [](const QString& id) {
                                                               // The two contacts differ only in their ids, so a
                                                               // would survive by the smaller one. The single
                                                               // membership reported for b has to turn that round.
                                                               return id == QLatin1String("b") ? QSet<QString>{"g1"} : QSet<QString>();
                                                           });
    EXPECT_EQ(shape(byGroups), QStringList{"b>a"});
}

TEST_F(ContactMergeTest, GroupsOverTwelveStartUnselectedAndGroupsSortByName) {
    QList<Contact> contacts;
    // Thirteen contacts including the survivor are one too many to start selected, while the
    // twelve below are still within the limit. The larger group comes first in the input, so the
    // order checked further down must come from sorting. It also has to ignore case, since a plain
    // comparison puts "Team" before "alpha".
    for (int i = 0; i < 13; ++i) contacts << mk(QStringLiteral("t%1").arg(i, 2, 10, QChar(u'0')), "Team", {}, {"team@x.org"});
    for (int i = 0; i < 12; ++i) contacts << mk(QStringLiteral("s%1").arg(i, 2, 10, QChar(u'0')), "alpha", {}, {"a@x.org"});
    const QList<DupGroup> groups = find(contacts);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].survivor.displayName, "alpha");
    EXPECT_TRUE(groups[0].selected);
    EXPECT_EQ(groups[0].all().size(), 12);
    EXPECT_EQ(groups[1].survivor.displayName, "Team");
    EXPECT_FALSE(groups[1].selected);
    // Counts the others alone: thirteen contacts less the survivor.
    EXPECT_EQ(groups[1].others.size(), 12);
}

TEST_F(ContactMergeTest, MergeFillsBlanksAndUnitesTheLists) {
    Contact survivor = mk("s", "", {"010-1234-5678"}, {"A@x.org"});
    survivor.note = QStringLiteral("  met at the camp ");
    survivor.addresses << ContactAddress{QStringLiteral("home"), QStringLiteral("1  Main St"), QStringLiteral("Seoul"), {}, {}, {}};
    survivor.urls << ContactField{QStringLiteral("web"), QStringLiteral("https://x.org")};
    Contact other = mk("o", "Someone", {"+82 10 1234 5678", "031-777-8888", "12"}, {"a@x.org", "b@x.org", "  "});
    other.firstName = QStringLiteral("Minji");
    other.country = QStringLiteral("Korea");
    other.note = QStringLiteral("met at the camp");
    // The first address equals the survivor's once case and repeated spaces are ignored, and the
    // different label does not make it a new one. The second has a label but no content and must
    // not be added.
    other.addresses << ContactAddress{QStringLiteral("work"), QStringLiteral("1 main st"), QStringLiteral("SEOUL"), {}, {}, {}}
                    << ContactAddress{QStringLiteral("work"), {}, {}, {}, {}, {}};
    other.urls << ContactField{QStringLiteral("web"), QStringLiteral(" HTTPS://X.ORG ")};
    Contact third = mk("t", "Third");
    third.note = QStringLiteral("sings");
    // A blank field is filled from the first contact in the list that has a value, so "Minji" has
    // to win over this name.
    third.firstName = QStringLiteral("Later");

    const Contact m = mergeContacts(survivor, {other, third});
    EXPECT_EQ(m.id, "s");
    EXPECT_EQ(m.displayName, ""); // the survivor's, even empty
    EXPECT_EQ(m.firstName, "Minji");
    EXPECT_EQ(m.country, "Korea");
    QStringList emails, phones;
    for (const ContactField& f : m.emails) emails << f.value;
    for (const ContactField& f : m.phones) phones << f.value;
    EXPECT_EQ(emails, (QStringList{"A@x.org", "b@x.org"}));
    EXPECT_EQ(phones, (QStringList{"010-1234-5678", "031-777-8888", "12"}));
    ASSERT_EQ(m.addresses.size(), 1);
    EXPECT_EQ(m.addresses.first().type, "home");
    EXPECT_EQ(m.urls.size(), 1);
    // The notes are trimmed before they are compared, so the sentence both contacts hold appears
    // once, and the third contact's note follows on a line of its own.
    EXPECT_EQ(m.note, "met at the camp\nsings");
}

TEST_F(ContactMergeTest, ApplyingNothingWritesNoBackup) {
    store().insertContact(mk({}, "Solo"));
    QList<DupGroup> groups = find({mk("a", "X", {}, {"x@x.org"}), mk("b", "X", {}, {"x@x.org"})});
    // With its only group deselected the call has nothing to merge. It must still count the one
    // stored contact before and after, and leave the backup folder without a file.
    groups.first().selected = false;
    const ContactMergeResult r = awaitTask(applyContactMerges(groups), 60000);
    EXPECT_EQ(r.before, 1);
    EXPECT_EQ(r.after, 1);
    EXPECT_TRUE(r.backupPath.isEmpty());
    EXPECT_TRUE(backups().isEmpty());
}

// The merges are written into the held records instead of a reload: what is held must be what a
// reload reads, whether the survivor keeps its place, moves, or meets a name it cannot be placed by.
TEST_F(ContactMergeTest, MergedRecordsAndTheirGroupsReadAsAReloadGivesThem) {
    // Works on a copy, so the store keeps the old record until the merge is applied. It starts
    // from the first contact and therefore needs a store that is not empty.
    const auto renamed = [](const char* id, const char* name) {
        Contact c = store().contacts()[0];
        for (const Contact& s : store().contacts())
            if (s.id == QLatin1String(id)) c = s;
        c.displayName = QString::fromLatin1(name);
        c.note = QStringLiteral("merged");
        c.phones << ContactField{QStringLiteral("work"), QStringLiteral("02-555-0000")};
        return c;
    };
    using Merge = ContactRepository::ContactMerge;
    struct Case {
        const char* name;
        // A function rather than a list, because renamed() reads the stored contacts and these are
        // inserted afresh for each case.
        std::function<QList<Merge>()> merges;
        qsizetype after;
        qsizetype survivorGroups; // of the first merge's survivor
    };
    // Six contacts are stored each time, and `after` is six less the distinct copies removed. When
    // c takes over d and e, four remain, and c's Family joined with d's Friends and Family makes
    // two groups. When a takes b and b takes c, both b and c are gone, which also leaves four. A
    // copy that is not stored removes nothing.
    const QList<Case> cases = {
        {"the survivor keeps its name", [&] { return QList<Merge>{{renamed("a", "Ann"), {QStringLiteral("b")}}}; }, 5, 1},
        {"the survivor moves", [&] { return QList<Merge>{{renamed("c", "Zed"), {QStringLiteral("d"), QStringLiteral("e")}}}; }, 4, 2},
        {"the survivor moves onto a stored name", [&] { return QList<Merge>{{renamed("c", "Cleo"), {QStringLiteral("d")}}}; }, 5, 2},
        {"the survivor moves behind stored names it ties with", [&] { return QList<Merge>{{renamed("f", "Ann"), {QStringLiteral("e")}}}; }, 5, 0},
        {"a copy that survives another merge",
         [&] { return QList<Merge>{{renamed("a", "Ann"), {QStringLiteral("b")}}, {renamed("b", "Bo"), {QStringLiteral("c")}}}; }, 4, 1},
        {"two merges", [&] { return QList<Merge>{{renamed("b", "Aaron"), {QStringLiteral("a")}}, {renamed("f", "Abe"), {QStringLiteral("d")}}}; }, 4, 1},
        {"a copy the store does not hold", [&] { return QList<Merge>{{renamed("a", "Ann"), {QStringLiteral("gone")}}}; }, 6, 0},
    };
    for (const Case& c : cases) {
        database().sql().exec(QStringLiteral("DELETE FROM contact_group_members"));
        database().sql().exec(QStringLiteral("DELETE FROM contact_groups"));
        database().sql().exec(QStringLiteral("DELETE FROM contacts"));
        // The deletes go past the repository, which would otherwise go on holding the previous
        // case's records.
        store().reload();
        store().insertContactsBulk({mk("a", "Ann"), mk("b", "Ann"), mk("c", "Bob"), mk("d", "Bobby"), mk("e", "Cleo"), mk("f", "Cleo")});
        const ContactGroup friends = store().createGroup(QStringLiteral("Friends"));
        const ContactGroup family = store().createGroup(QStringLiteral("Family"));
        store().setGroupsOfContact(QStringLiteral("b"), {friends.id});
        store().setGroupsOfContact(QStringLiteral("d"), {friends.id, family.id});
        store().setGroupsOfContact(QStringLiteral("c"), {family.id});
        ageStoredRows();
        const QList<Merge> merges = c.merges();
        // Attached after the store has been filled, so only signals from the merge are counted.
        // Even a case with two merges may send just one.
        QSignalSpy changed(&store(), &ContactRepository::changed);
        store().applyMerges(merges);
        EXPECT_EQ(changed.count(), 1) << c.name;
        EXPECT_EQ(store().contacts().size(), c.after) << c.name;
        EXPECT_EQ(store().groupsOf(merges.first().merged.id).size(), c.survivorGroups) << c.name;
        expectAsReloaded(c.name);
    }
}

TEST_F(ContactMergeTest, MergesAfterABackupThatBringsBackTheContactsAsTheyWere) {
    store().insertContactsBulk({mk("a", "Ann", {"010-1234-5678"}), mk("b", "Ann Lee", {"+82 10 1234 5678"}, {"ann@x.org"}),
                                mk("c", "Bob", {}, {"bob@x.org"}), mk("d", "Bobby", {}, {"BOB@x.org"}), mk("e", "Solo")});
    const ContactGroup friends = store().createGroup(QStringLiteral("Friends"));
    store().setGroupsOfContact(QStringLiteral("a"), {friends.id});
    QStringList before;
    // Taken in store order and compared with the contacts in pack order at the end, so the backup
    // has to keep the order too. Friends is the only group, so having any membership means being
    // in it.
    for (const Contact& c : store().contacts())
        before << contactLine(c) + u'|' + (store().groupsOf(c.id).isEmpty() ? QString() : QStringLiteral("Friends"));

    const QList<DupGroup> groups = findContactDuplicates(store().contacts(), [](const QString& id) { return store().groupsOf(id); });
    ASSERT_EQ(shape(groups), (QStringList{"b>a", "d>c"}));
    const ContactMergeResult r = awaitTask(applyContactMerges(groups), 60000);
    EXPECT_EQ(r.before, 5);
    EXPECT_EQ(r.after, 3);
    EXPECT_TRUE(r.backupPath.startsWith(backupsFolder() + QStringLiteral("/contacts_before_cleanup_")));
    EXPECT_TRUE(r.backupPath.endsWith(QStringLiteral(".qrvcpkg")));
    // The time in the name varies, so only the length is compared with a sample of the same shape.
    // A name with a number added to it would be longer.
    EXPECT_EQ(QFileInfo(r.backupPath).fileName().size(), QStringLiteral("contacts_before_cleanup_2024-05-01T12-34-56.qrvcpkg").size());
    EXPECT_EQ(store().groupsOf(QStringLiteral("b")), QSet<QString>{friends.id});
    // Counts table rows rather than held records: a's membership must be gone, with b's in its
    // place.
    EXPECT_EQ(rows(QStringLiteral("contact_group_members")), 1);
    EXPECT_EQ(rows(QStringLiteral("contacts")), 3);

    QProcess unzip;
    // Has every entry's checksum tested by a separate program, so the archive is not judged by the
    // project's own reader alone. The test needs unzip to be installed.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), r.backupPath});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();

    // The backup is the undo: read back, it holds every contact as it was, with its groups.
    MgtPackData data = readPack(r.backupPath);
    QStringList packed;
    for (const PackContact& pc : std::as_const(data.contacts)) {
        QStringList groups;
        for (const auto& g : pc.groups) groups << g.first;
        packed << contactLine(pc.contact) + u'|' + groups.join(u',');
    }
    data.dispose();
    EXPECT_EQ(packed, before);
}

TEST_F(ContactMergeTest, ABackupNeverReplacesAnEarlierOne) {
    const QString folder = path(QStringLiteral("b"));
    QDir().mkpath(folder);
    const QString first = _cleanupBackupPath(folder, QStringLiteral("2026-01-02T03-04-05"));
    EXPECT_EQ(QFileInfo(first).fileName(), "contacts_before_cleanup_2026-01-02T03-04-05.qrvcpkg");
    // With the plain name and "-2" both taken, the next free name is "-3", so numbering begins at
    // 2.
    writeFile(QStringLiteral("b/contacts_before_cleanup_2026-01-02T03-04-05.qrvcpkg"), "one");
    writeFile(QStringLiteral("b/contacts_before_cleanup_2026-01-02T03-04-05-2.qrvcpkg"), "two");
    EXPECT_EQ(QFileInfo(_cleanupBackupPath(folder, QStringLiteral("2026-01-02T03-04-05"))).fileName(),
              "contacts_before_cleanup_2026-01-02T03-04-05-3.qrvcpkg");

    // Two clean-ups within one second keep both backups.
    for (int round = 0; round < 2; ++round) {
        // The second round finds three twins, the survivor of the first round and the two new
        // ones, so it has a group to merge again. If the clock moves on between rounds, the names
        // differ by their time and the count of two still holds.
        store().insertContactsBulk({mk({}, "Twin", {}, {"twin@x.org"}), mk({}, "Twin", {}, {"twin@x.org"})});
        const ContactMergeResult r = awaitTask(applyContactMerges(find(store().contacts())), 60000);
        EXPECT_FALSE(r.backupPath.isEmpty());
    }
    const QStringList made = backups();
    EXPECT_EQ(made.size(), 2) << made.join(u' ').toStdString();
}

TEST_F(ContactMergeTest, AFailedBackupMergesNothing) {
    store().insertContactsBulk({mk("a", "Twin", {}, {"twin@x.org"}), mk("b", "Twin", {}, {"twin@x.org"})});
    const QString before = storeText();
    // A file where the folder should be: the backup cannot be written.
    QDir().mkpath(StandardFolders::documents());
    {
        // Opening for writing creates the file, and the inner scope closes it before the merge
        // starts.
        QFile block(backupsFolder());
        ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    }
    try {
        awaitTask(applyContactMerges(find(store().contacts())), 60000);
        // Records the failure without leaving the test, so the blocking file is still removed
        // below.
        ADD_FAILURE() << "the merge went on without its backup";
    } catch (const StateError& e) {
        // An empty `e` leaves the message's fixed beginning, so the check does not depend on the
        // reason the system gives.
        EXPECT_TRUE(e.message().startsWith(l10n().t(QStringLiteral("cdup_backupFail"), {{QStringLiteral("e"), QString()}})))
            << e.message().toStdString();
    }
    QFile::remove(backupsFolder());
    EXPECT_EQ(storeText(), before);
}

TEST_F(ContactMergeTest, AFailedMergeRollsBackEveryGroupAndKeepsTheBackup) {
    store().insertContactsBulk({mk("a", "Ann", {}, {"ann@x.org"}), mk("b", "Ann", {}, {"ann@x.org"}), mk("c", "Bob", {}, {"bob@x.org"}),
                                mk("d", "Bob", {}, {"bob@x.org"})});
    const QString before = storeText();
    // The second group's delete fails after the first group was merged.
    database().sql().exec(QStringLiteral("CREATE TEMP TRIGGER ct3_refuse BEFORE DELETE ON contacts WHEN old.id = 'd' "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    try {
        awaitTask(applyContactMerges(find(store().contacts())), 60000);
        ADD_FAILURE() << "the failure was not reported";
    } catch (const StateError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("refused"))) << e.message().toStdString();
    }
    database().sql().exec(QStringLiteral("DROP TRIGGER ct3_refuse"));
    // Reads the tables again, so the comparison covers what was stored and not just what the
    // repository held.
    store().reload();
    EXPECT_EQ(storeText(), before);
    EXPECT_EQ(backups().size(), 1);
}

} // namespace
} // namespace zelvora::test
