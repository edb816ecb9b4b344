/*
 * Checks that exporting contacts over an existing pack leaves one readable pack after a kill.
 * Preparation stores two contacts and exports them, the write step adds a third and exports to the
 * same path, and the check reads the pack and then exports once more. Each photo is filled with
 * the first letter of its contact's name, so the photos can be checked from the names in the pack.
 */
#include "support/kill_harness.h"

#include "platform/standard_folders.h"
#include "repositories/contact_repository.h"
#include "services/contacts/mgt_data_pack_service.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

QString contactPackTarget() {
    return QDir(StandardFolders::documents()).filePath(QStringLiteral("Tavir_Backups/contacts_before_cleanup.qrvcpkg"));
}

// The name must not be empty, since its first letter fills the photo. Names need different first
// letters for a swapped photo to show. The phone ends in the name's length padded to four digits:
// "Ari" gets 010-7000-0003.
void contactPackAdd(const QString& name) {
    const QString photo = QDir(home()).filePath(name + QStringLiteral(".jpg"));
    QFile f(photo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1024 * 1024, name.at(0).toLatin1()));
    // Closing flushes the buffered bytes before the contact that points to this photo is stored;
    // otherwise f would stay open until the function returns.
    f.close();
    Contact c;
    c.displayName = name;
    c.photoPath = photo;
    c.phones << ContactField{QStringLiteral("cell"), QStringLiteral("010-7000-%1").arg(name.size(), 4, 10, QLatin1Char('0'))};
    ContactRepository::instance().insertContact(c);
}

void contactPackExport() {
    ContactRepository::instance().reload();
    QDir().mkpath(QFileInfo(contactPackTarget()).path());
    ASSERT_EQ(awaitTask(MgtDataPackService::instance().exportContacts(ContactRepository::instance().contacts(), {},
                                                                      contactPackTarget()),
                        120000),
              contactPackTarget());
}

// The safety pack of a clean-up: the older pack or the newer one, each whole; a kill's partial
// goes with the next export.
TEST(KilledWrite, ContactPackExport) {
    Scenario s;
    s.name = QStringLiteral("contact-pack-export");
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("packs"));
        ContactRepository::instance().reload();
        contactPackAdd(QStringLiteral("Ari"));
        contactPackAdd(QStringLiteral("Bora"));
        contactPackExport();
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("packs"));
        ContactRepository::instance().reload();
        contactPackAdd(QStringLiteral("Chorong"));
        reportStep(QStringLiteral("added"));
        contactPackExport();
        reportStep(QStringLiteral("exported"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("packs"));
        MgtPackData pack = MgtDataPackService::readPack(contactPackTarget(), MgtDataPackService::packLimits());
        const qsizetype n = pack.contacts.size();
        // Two contacts mean the pack from preparation, three the one from the write step. Three
        // are accepted even without the "exported" report, as the kill can fall between the export
        // and its report.
        EXPECT_TRUE(n == 2 || n == 3) << n;
        for (const PackContact& c : pack.contacts) {
            QFile photo(c.photoFile);
            ASSERT_TRUE(photo.open(QIODevice::ReadOnly)) << c.contact.displayName.toStdString();
            EXPECT_EQ(photo.readAll(), QByteArray(1024 * 1024, c.contact.displayName.at(0).toLatin1()));
        }
        // The photos are read before this call, and n was copied out earlier, so nothing below
        // uses the pack.
        pack.dispose();
        if (o.completed || o.reported(QStringLiteral("exported"))) {
            EXPECT_EQ(n, 3);
        }
        // This export runs over whatever the kill left in the folder. QDir::Hidden makes a
        // leftover with a hidden name count too.
        contactPackExport();
        EXPECT_EQ(QDir(QFileInfo(contactPackTarget()).path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QFileInfo(contactPackTarget()).fileName()})
            << "the next export leaves the pack alone in its folder";
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
