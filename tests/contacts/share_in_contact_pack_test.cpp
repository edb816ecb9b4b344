/*
 * Imports contact packs through the share-in service and compares the report and the store with
 * what they should be afterwards. Each test fills the store, hands one pack to importShared and
 * checks the report it returns. The good pack is exported from the store itself, so the store must
 * be cleared before the import; the broken one is a fixture.
 */
#include "contacts/contact_window_fixture.h"

#include "services/shell/share_in_service.h"


namespace zelvora::test {
namespace {

class ShareInContactPack : public Ct3Fixture {
  protected:
    static ShareInLibraryReport importShared(const QString& pack) {
        QList<ShareInLibraryReport> reports;
        // Connected before toLibrary starts, so the report is not missed; the lambda holds a
        // reference to the local list, hence the disconnect before returning.
        const auto c = QObject::connect(&shareInService(), &ShareInService::libraryImported,
                                        [&reports](const ShareInLibraryReport& r) { reports << r; });
        awaitTask(shareInService().toLibrary({pack}), 60000);
        QObject::disconnect(c);
        EXPECT_EQ(reports.size(), 1);
        return reports.value(0);
    }
};

TEST_F(ShareInContactPack, ASharedContactPackBringsContactsNotABook) {
    store().insertContactsBulk({mk("a", "Ara", {"010-1234-5678"}), mk("b", "Bora", {}, {"bora@x.org"})});
    const QString pack = exportPack(store().contacts(), QStringLiteral("Friends"), path(QStringLiteral("friends.qrvcpkg")));
    clearStore();
    store().insertContact(mk("keep", "Bora again", {}, {"bora@x.org"}));
    const qint64 books = database().sql().scalar(QStringLiteral("SELECT COUNT(*) FROM books")).toLongLong();

    const ShareInLibraryReport report = importShared(pack);
    EXPECT_TRUE(report.failed.isEmpty());
    EXPECT_EQ(report.boxes.ct, 1) << "Bora is already stored by her address";
    EXPECT_EQ(report.landing, ShareInLanding::contacts);
    EXPECT_EQ(database().sql().scalar(QStringLiteral("SELECT COUNT(*) FROM books")).toLongLong(), books);
    QStringList ids;
    for (const Contact& c : store().contacts()) ids << c.id;
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"a", "keep"}));
}

TEST_F(ShareInContactPack, ABrokenContactPackIsReportedAndChangesNothing) {
    store().insertContact(mk("k", "Kept"));
    const QString before = storeText();
    // The head says contacts pack; the contact list is not a list.
    const QString pack = fixturePack(QStringLiteral("contacts_object"), QStringLiteral("broken_qrvcpkg.zip"));
    const ShareInLibraryReport report = importShared(pack);
    EXPECT_EQ(report.failed, QStringList{pack});
    EXPECT_EQ(storeText(), before);
}

} // namespace
} // namespace zelvora::test
