/*
 * Runs the two self probes, import and reopen, against a temporary home and compares the exact
 * texts they return or throw. The import probe takes a database from the home's tmp folder and
 * copies it into the hub folder, and the reopen probe then has to find that copy, so their order
 * matters.
 */
#include "research/research_hub/research_fixture.h"
#include "services/research/hub/research_self_probes.h"

using namespace zelvora;
namespace rt = zelvora::test::rdb;

namespace research_self_probes {

TEST(ResearchSelfProbes, TheImportedFileIsCopiedInAndFoundAgainAfterTheReopen) {
    const QString home = test::TempHome::current()->path();
    const QString docs = rt::freshDocs(QStringLiteral("probes"));
    // The import probe is given only the home, so the file must lie under this very path. One
    // event is marked deleted, which the count of 5 after the reopen reflects.
    rt::researchFileFrom(home + QStringLiteral("/tmp/sbxt_korea.qrvr"),
                                                {QStringLiteral("schema.sql"), QStringLiteral("edition_1.sql")},
                                                QStringLiteral("UPDATE rs_event SET deleted = 1 WHERE id = 'e8';"));
    EXPECT_EQ(test::awaitTask(rdbProbeImportCopy(docs, home), 30000),
              QStringLiteral("attached sbxt_korea.qrvr · copied into container=true · files=1"));
    EXPECT_TRUE(QFileInfo::exists(rt::hubFolderOf(docs) + QStringLiteral("/sbxt_korea.qrvr")));
    EXPECT_EQ(test::awaitTask(rdbProbeReopen(docs), 30000), QStringLiteral("after reopen: korea attached · events=5"));
    // A second run finds its copy: no second one is made.
    EXPECT_EQ(test::awaitTask(rdbProbeImportCopy(docs, home), 30000),
              QStringLiteral("attached sbxt_korea.qrvr · copied into container=true · files=1"));
    // This is the name a second copy would have taken.
    EXPECT_FALSE(QFileInfo::exists(rt::hubFolderOf(docs) + QStringLiteral("/sbxt_korea_2.qrvr")));
}

TEST(ResearchSelfProbes, NoFileToImportOrNoKoreaDatabaseFailWithTheirTexts) {
    const QString docs = rt::freshDocs(QStringLiteral("probes-none"));
    // The case before may have left its file to import in the shared home.
    QFile::remove(test::TempHome::current()->path() + QStringLiteral("/tmp/sbxt_korea.qrvr"));
    // The second home is the plain text "null", not a missing value; it must fail in the same way
    // as a home without the file.
    for (const QString& home : {test::TempHome::current()->path(), QStringLiteral("null")}) {
        SCOPED_TRACE(home.toStdString());
        try {
            test::awaitTask(rdbProbeImportCopy(docs, home), 30000);
            ADD_FAILURE() << "the import probe passed";
        } catch (const std::runtime_error& e) {
            // A failure recorded inside the try doesn't leave it, so this text is compared only
            // when the probe really threw.
            EXPECT_STREQ(e.what(), "import failed");
        }
    }
    // Another database attached, not the korea one.
    const QString world = rt::freshDocs(QStringLiteral("probes-world"));
    // Only the uuid differs from the korea file.
    const QString other = rt::researchFileFrom(rt::hubFolderOf(world) + QStringLiteral("/world.qrvr"),
                                               {QStringLiteral("schema.sql"), QStringLiteral("edition_1.sql")},
                                               QStringLiteral("UPDATE db_info SET v = 'qrv-world' WHERE k = 'uuid';"));
    rt::startHubWith(world, {other});
    // Makes sure that a database is open, so the error below is about which one it is.
    ASSERT_EQ(rt::theHub().openFiles().size(), 1);
    try {
        test::awaitTask(rdbProbeReopen(world), 30000);
        ADD_FAILURE() << "the reopen probe passed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "not attached after reopen");
    }
}

} // namespace research_self_probes
