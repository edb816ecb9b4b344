/*
 * Merges duplicate contacts under the kill harness and checks the contacts together with the
 * backup file. `prepare` stores two pairs of duplicates and a group, `write` finds the pairs and
 * merges them, and `verify` accepts either all four contacts or the two survivors. The store is a
 * singleton that is reloaded after each reopening, so that the checks see what is in the database
 * and not an earlier list.
 */
#include "support/kill_harness.h"

#include "platform/standard_folders.h"
#include "repositories/contact_repository.h"
#include "services/contacts/contact_merge_service.h"
#include "services/contacts/mgt_data_pack_service.h"
#include "support/await_task.h"

#include <QDir>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

QStringList cleanupBackups() {
    return QDir(StandardFolders::documents() + QStringLiteral("/Tavir_Backups"))
        .entryList({QStringLiteral("contacts_before_cleanup_*.qrvcpkg")}, QDir::Files);
}

// The clean-up merges nothing before its backup is whole, and all of its merges or none.
TEST(KilledWrite, ContactCleanupMerge) {
    Scenario s;
    s.name = QStringLiteral("contact-cleanup");
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("cleanup"));
        auto& store = ContactRepository::instance();
        store.reload();
        const auto person = [](const char* id, const char* name, const char* email) {
            Contact c;
            c.id = QString::fromLatin1(id);
            c.displayName = QString::fromLatin1(name);
            c.emails << ContactField{QStringLiteral("home"), QString::fromLatin1(email)};
            return c;
        };
        store.insertContactsBulk({person("a", "Ann", "ann@x.org"), person("b", "Ann Lee", "ANN@x.org"),
                                  person("c", "Bob", "bob@x.org"), person("d", "Bobby", "bob@x.org")});
        const ContactGroup g = store.createGroup(QStringLiteral("Choir"));
        // The membership gives contact a a reason to survive over b, whose name is longer.
        store.setGroupsOfContact(QStringLiteral("a"), {g.id});
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("cleanup"));
        auto& store = ContactRepository::instance();
        store.reload();
        // The lookup refers to `store` by reference, which holds because the store outlives the
        // call.
        const QList<DupGroup> groups = findContactDuplicates(store.contacts(), [&store](const QString& id) { return store.groupsOf(id); });
        ASSERT_EQ(groups.size(), 2);
        awaitTask(applyContactMerges(groups), 120000);
        reportStep(QStringLiteral("merged"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("cleanup"));
        auto& store = ContactRepository::instance();
        store.reload();
        QStringList ids;
        for (const Contact& c : store.contacts()) ids << c.id;
        // Sorted so that the comparison with the expected lists does not depend on the store's
        // order.
        ids.sort();
        // Ann survives by her group, Bobby by his longer name.
        const bool merged = ids == QStringList{"a", "d"};
        // A list such as a, b, d would mean that one merge was stored without the other, and
        // fails.
        EXPECT_TRUE(merged || ids == (QStringList{"a", "b", "c", "d"})) << ids.join(u',').toStdString();
        if (o.completed || o.reported(QStringLiteral("merged"))) {
            EXPECT_TRUE(merged);
        }
        // Holds in both outcomes: the merge must not cost the survivor its group. With no group
        // left, `value(0)` yields an empty one and the comparison fails.
        EXPECT_EQ(store.groupsOf(QStringLiteral("a")), QSet<QString>{store.groups().value(0).id});
        // Without a merge no backup is demanded, since the kill may have come before or during its
        // writing.
        if (!merged) return;
        // A merge that happened has its whole backup beside it.
        const QStringList backups = cleanupBackups();
        ASSERT_EQ(backups.size(), 1);
        MgtPackData pack = MgtDataPackService::readPack(StandardFolders::documents() + QStringLiteral("/Tavir_Backups/") + backups.first(),
                                                        MgtDataPackService::packLimits());
        // Four contacts, not two: the backup has to show the state before the merge.
        EXPECT_EQ(pack.contacts.size(), 4);
        pack.dispose();
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
