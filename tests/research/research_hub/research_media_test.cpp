/*
 * Checks how the hub turns a reference such as rdb:uuid/item into a file on disk: the bytes are
 * read from an open database, written once under the hub folder's .cache, and the path is handed
 * out again from memory. Most tests build a Files fixture, which fills a fresh documents folder
 * and starts the one shared hub on it, then call mediaPath, docPath or replaceMedia and compare
 * paths, bytes and the error text. Since there is only one hub, building a second fixture or
 * calling init moves it to another folder, and later calls answer for that folder. The last tests
 * cover documents found by address and the table of English names.
 */
#include "research/research_hub/research_fixture.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zelvora;
namespace rt = zelvora::test::rdb;

// Named, so that its helpers never meet those of the other files built in one unit with it.
namespace research_media {

// The scripts run in this order, as the second fills tables the first one creates. A file built
// from them gets @1 in the name of its cache folder.
const QStringList firstEdition = {QStringLiteral("schema.sql"), QStringLiteral("edition_1.sql")};
// Item m1 comes with the edition script, not from an insert in this file; its bytes are 01 02 03.
const QString ref = QStringLiteral("rdb:qrv-research-korea/m1");

// Turns a copy of the first edition into a different database by changing its uuid and kind. The
// media and documents are emptied too, so that a lookup by item id can't find m1 in two files.
// Inserts for the new file must come after this text, or the deletes would take them away.
QString otherSql(const QString& uuid, const QString& kind) {
    return QStringLiteral("UPDATE db_info SET v = '%1' WHERE k = 'uuid'; UPDATE db_info SET v = '%2' WHERE k = 'kind';"
                          "DELETE FROM rs_media; DELETE FROM rs_doc;")
        .arg(uuid, kind);
}

// The korea file (with media m1, m2 in a sub-folder, m3 as text) and a second research file
// ("uo") that holds only "shared", attached in that order.
struct Files {
    QString docs, korea, other;
    // Building the fixture already starts the hub, so a test can ask for paths at once. It also
    // takes the hub away from any fixture built before.
    explicit Files(const QString& name) {
        docs = rt::freshDocs(name);
        const QString dir = rt::hubFolderOf(docs);
        // The slash in pics/m2.png makes the cache need a sub-folder, and m3 holds its data as a
        // text value where the other rows hold a blob.
        korea = rt::researchFileFrom(dir + QStringLiteral("/korea.qrvr"), firstEdition,
                                     QStringLiteral("INSERT INTO rs_media VALUES ('pics/m2.png', 'image/png', 2, X'0A0B', '', ''),"
                                                    " ('m3', 'text/plain', 4, 'text', '', '');"));
        other = rt::researchFileFrom(dir + QStringLiteral("/other.qrvr"), firstEdition,
                                     otherSql(QStringLiteral("uo"), QStringLiteral("world")) +
                                         QStringLiteral("INSERT INTO rs_media VALUES ('shared', 'image/png', 1, X'FF', '', '');"));
        rt::startHubWith(docs, {korea, other});
    }
    // Only computes the path. The folder need not exist yet, which the link test relies on.
    QString cache() const { return rt::hubFolderOf(docs) + QStringLiteral("/.cache"); }
};

TEST(ResearchMedia, ReferencesAreWrittenOnceIntoTheCacheFolderOfTheirFile) {
    const Files f(QStringLiteral("media-paths"));
    // An empty "under" means that the reference must give no path and leave an error text.
    // Otherwise it is the expected path below the cache folder, and "bytes" the expected content.
    struct Case {
        QString ref;
        std::optional<QString> under; // below the cache folder
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {ref, QStringLiteral("qrv-research-korea@1/m1"), QByteArray::fromHex("010203")},
        {QStringLiteral("rdb:qrv-research-korea/pics/m2.png"), QStringLiteral("qrv-research-korea@1/pics/m2.png"),
         QByteArray::fromHex("0A0B")},
        // Another uuid's reference is found in any open file, under a folder without a version.
        {QStringLiteral("rdb:not-attached/shared"), QStringLiteral("not-attached/shared"), QByteArray::fromHex("FF")},
        {QStringLiteral("rdb:qrv-research-korea"), std::nullopt, {}},
        {QStringLiteral("research/m1"), std::nullopt, {}},
        {QStringLiteral("rdb:qrv-research-korea/none"), std::nullopt, {}},
        {QStringLiteral("rdb:qrv-research-korea/m3"), std::nullopt, {}}, // data is no byte sequence
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref.toStdString());
        // The first slash ends the uuid and the rest is the item id:
        // rdb:qrv-research-korea/pics/m2.png asks for pics/m2.png and is expected at
        // .cache/qrv-research-korea@1/pics/m2.png.
        const std::optional<QString> path = rt::theHub().mediaPath(c.ref);
        if (!c.under) {
            EXPECT_FALSE(path);
            EXPECT_FALSE(rt::theHub().mediaError().isEmpty());
            continue;
        }
        ASSERT_TRUE(path);
        EXPECT_EQ(*path, f.cache() + QLatin1Char('/') + *c.under);
        EXPECT_EQ(rt::fileBytes(*path), c.bytes);
        EXPECT_TRUE(rt::theHub().mediaError().isEmpty());
    }
    EXPECT_TRUE(QDir(f.cache()).entryList({QStringLiteral("*.tmp"), QStringLiteral(".*")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(ResearchMedia, NamesThatLeadOutOfTheCacheAreRefusedWithAnError) {
    const Files f(QStringLiteral("media-hostile"));
    // An item whose id leads out, so that only the refusal can keep it in.
    auto db = rt::look(f.korea);
    // With these rows present, a lookup of the same id would succeed, so a missing path can't be
    // explained by a missing item.
    db->exec(QStringLiteral("INSERT INTO rs_media VALUES ('../../escaped', 'image/png', 1, X'01', '', ''),"
                            " ('a/../../../escaped2', 'image/png', 1, X'01', '', ''), ('/tmp/abs', 'image/png', 1, X'01', '', '')"));
    db->close();
    // The error is compared with a translated text below, so the language is fixed first.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // The list covers climbing and absolute item ids, dots or a drive letter in the uuid's place,
    // backslashes, an empty path part and an empty uuid. Several ask for m1, which the korea file
    // holds and which a reference with an unknown uuid may be served from, so there too the name
    // itself must be what is refused.
    for (const char* hostile : {"rdb:qrv-research-korea/../../escaped", "rdb:qrv-research-korea/a/../../../escaped2",
                                "rdb:qrv-research-korea//tmp/abs", "rdb:../m1", "rdb:./m1", "rdb:..\\x/m1", "rdb:C:/m1",
                                "rdb:qrv-research-korea/C:\\m1", "rdb:qrv-research-korea/a\\..\\..\\m1",
                                "rdb:qrv-research-korea/a//m1", "rdb:/m1"}) {
        SCOPED_TRACE(hostile);
        EXPECT_FALSE(rt::theHub().mediaPath(QString::fromLatin1(hostile)));
        // The exact text matters: an item that was merely not found would also give no path.
        EXPECT_EQ(rt::theHub().mediaError(), L10nService::instance().tr(QStringLiteral("researchMediaRefused")));
    }
    // From .cache/qrv-research-korea@1 the id ../../escaped climbs two folders and would end here,
    // beside the database files.
    EXPECT_FALSE(QFileInfo::exists(rt::hubFolderOf(f.docs) + QStringLiteral("/escaped")));
    EXPECT_FALSE(QFileInfo::exists(f.docs + QStringLiteral("/escaped")));
    EXPECT_FALSE(QFileInfo::exists(f.docs + QStringLiteral("/escaped2")));
}

TEST(ResearchMedia, LinksInTheCacheAreNeverFollowedOut) {
    const Files f(QStringLiteral("media-links"));
    QTemporaryDir outside;
    // Nothing has been asked for yet, so the cache folder is made by hand to have a place for the
    // link.
    ASSERT_TRUE(QDir().mkpath(f.cache()));
    // The version folder is a link to a folder elsewhere.
    ASSERT_TRUE(QFile::link(outside.path(), f.cache() + QStringLiteral("/qrv-research-korea@1")));
    EXPECT_FALSE(rt::theHub().mediaPath(ref));
    // Still empty, so neither the item nor a temporary file was written through the link.
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    EXPECT_EQ(rt::theHub().mediaError(), L10nService::instance().tr(QStringLiteral("researchMediaCacheUnwritable")));

    // A planted link in place of an item is not served either.
    ASSERT_TRUE(QDir().mkpath(f.cache() + QStringLiteral("/not-attached")));
    // The target has content of its own, so that writing through the link would show as a change
    // and not just as a new file.
    QFile secret(outside.filePath(QStringLiteral("secret")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    ASSERT_TRUE(QFile::link(secret.fileName(), f.cache() + QStringLiteral("/not-attached/shared")));
    EXPECT_FALSE(rt::theHub().mediaPath(QStringLiteral("rdb:not-attached/shared")));
    // Refusing the path is not enough: the target must not have been overwritten with the item's
    // byte either.
    EXPECT_EQ(rt::fileBytes(secret.fileName()), QByteArray("secret"));

    // The cache folder itself a link: nothing is written there.
    const Files g(QStringLiteral("media-cache-link"));
    // Works because the new fixture has no cache folder yet; a link can't be made over an existing
    // name.
    ASSERT_TRUE(QFile::link(outside.path(), g.cache()));
    EXPECT_FALSE(rt::theHub().mediaPath(ref));
    // Checked by name, as the outside folder already holds the file written above.
    EXPECT_FALSE(QFileInfo::exists(outside.filePath(QStringLiteral("qrv-research-korea@1"))));
}

TEST(ResearchMedia, TheCacheIsForgottenOnAnotherFolderADetachAndANewerEdition) {
    Files f(QStringLiteral("media-forget"));
    const std::optional<QString> first = rt::theHub().mediaPath(ref);
    ASSERT_TRUE(first);
    // Served from memory: the file is not looked at again.
    ASSERT_TRUE(QFile::remove(*first));
    // The removed file is the proof: the same path comes back although nothing lies there any
    // more, so the answer came from memory.
    EXPECT_EQ(rt::theHub().mediaPath(ref), first);

    // The detached file is not the one that holds m1. A change in the set of open files is enough
    // to drop the remembered paths, while the path itself stays equal because uuid and version are
    // the same.
    rt::theHub().detach(QStringLiteral("uo"));
    EXPECT_EQ(rt::theHub().mediaPath(ref), first);
    EXPECT_TRUE(QFileInfo::exists(*first)) << "a detach forgets the paths, so the file is written again";

    // Moves the hub to another documents folder. The cached file of the first folder is removed
    // while the hub is away, so that only a fresh write can bring it back.
    const Files other(QStringLiteral("media-forget-other"));
    ASSERT_TRUE(QFile::remove(*first));
    // Returns to a folder that is already set up, without building its files again.
    rt::theHub().init(f.docs);
    EXPECT_EQ(rt::theHub().mediaPath(ref), first);
    EXPECT_TRUE(QFileInfo::exists(*first));

    // A newer edition of the same database: its media go to its own version's folder.
    const QString edition = rt::researchFileFrom(test::TempHome::current()->path() + QStringLiteral("/edition-2.qrvr"),
                                                 {QStringLiteral("schema.sql"), QStringLiteral("edition_2.sql")});
    // The edition is built outside the hub folder and comes in through an import. It has the uuid
    // of the attached file, so the same reference must now lead to the new edition.
    ASSERT_TRUE(test::awaitTask(rt::theHub().importFile(edition), 30000));
    const std::optional<QString> newer = rt::theHub().mediaPath(ref);
    ASSERT_TRUE(newer);
    EXPECT_EQ(*newer, f.cache() + QStringLiteral("/qrv-research-korea@2/m1"));
    EXPECT_TRUE(QFileInfo::exists(*first)) << "older folders stay";
}

TEST(ResearchMedia, AReplacedPictureIsServedAnewFromItsFile) {
    const Files f(QStringLiteral("media-replace"));
    const std::optional<QString> before = rt::theHub().mediaPath(ref);
    ASSERT_TRUE(before);
    const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A");
    // The path for m1 is already in memory here, with the old three bytes on disk. The replacement
    // has to reach the database and also put an end to that copy.
    ASSERT_TRUE(rt::theHub().replaceMedia(ref, png));
    const std::optional<QString> after = rt::theHub().mediaPath(ref);
    ASSERT_TRUE(after);
    EXPECT_EQ(rt::fileBytes(*after), png);
    auto db = rt::look(f.korea);
    // Read over a connection of its own, so the row is seen as stored in the file. The bytes
    // column must follow the new data: 8 here, where m1 had 3 bytes before.
    const QVariantMap row = db->queryOne(QStringLiteral("SELECT mime, bytes FROM rs_media WHERE id = 'm1'")).value_or(QVariantMap());
    db->close();
    EXPECT_EQ(row.value(QStringLiteral("mime")).toString(), QStringLiteral("image/png"));
    EXPECT_EQ(row.value(QStringLiteral("bytes")).toInt(), png.size());

    // A copy an earlier run wrote, not in this run's memory, is not served stale either.
    rt::theHub().init(rt::freshDocs(QStringLiteral("media-replace-away")));
    // Going away and back empties the memory but leaves the cached picture on disk.
    rt::theHub().init(f.docs);
    const QByteArray turned = QByteArray::fromHex("89504E47FFFF");
    // Replaced before any path is asked for in this run, so the hub has no remembered path to tell
    // it about the old copy. If that copy were taken as current, the next line would read the
    // earlier picture.
    ASSERT_TRUE(rt::theHub().replaceMedia(ref, turned));
    EXPECT_EQ(rt::fileBytes(rt::theHub().mediaPath(ref).value_or(QString())), turned);

    // The item of another uuid is replaced where it is held.
    EXPECT_TRUE(rt::theHub().replaceMedia(QStringLiteral("rdb:uo/shared"), png));
    // Replacing never adds: an unknown item is refused, and so is a reference without an item id.
    EXPECT_FALSE(rt::theHub().replaceMedia(QStringLiteral("rdb:qrv-research-korea/none"), png));
    EXPECT_FALSE(rt::theHub().replaceMedia(QStringLiteral("rdb:qrv-research-korea"), png));
    EXPECT_EQ(rt::integrityOf(f.korea), QStringLiteral("ok"));
}

TEST(ResearchMedia, AReadOnlyFileKeepsItsPictureAndTheCachedCopy) {
    const QString docs = rt::freshDocs(QStringLiteral("media-readonly"));
    // Outside the hub folder: opened for reading only.
    const QString file = rt::researchFileFrom(docs + QStringLiteral("/elsewhere/korea.qrvr"), firstEdition);
    rt::startHubWith(docs, {file});
    ASSERT_EQ(rt::theHub().openFiles().size(), 1);
    const std::optional<QString> path = rt::theHub().mediaPath(ref);
    ASSERT_TRUE(path);
    // Taken after the picture was served and before the replacement is tried, so the comparison
    // below covers the whole database file and not just one row.
    const QByteArray bytes = rt::fileBytes(file);
    EXPECT_FALSE(rt::theHub().replaceMedia(ref, QByteArray("png")));
    EXPECT_EQ(rt::fileBytes(file), bytes);
    EXPECT_EQ(rt::fileBytes(*path), QByteArray::fromHex("010203"));
}

TEST(ResearchMedia, DocumentsAreFoundWithOrWithoutATrailingSlashInDocsFilesThatAreOn) {
    const QString docs = rt::freshDocs(QStringLiteral("docs-paths"));
    const QString dir = rt::hubFolderOf(docs);
    const QString research = rt::researchFileFrom(dir + QStringLiteral("/korea.qrvr"), firstEdition);
    // Four documents for four outcomes: one stored without a trailing slash, one with a slash and
    // no title, one whose file name leads out of its folder, and one whose data is text instead of
    // a blob.
    const QString docsFile = rt::researchFileFrom(
        dir + QStringLiteral("/docs.qrvr"), firstEdition,
        otherSql(QStringLiteral("ud"), QStringLiteral("docs")) +
            QStringLiteral("INSERT INTO rs_doc VALUES ('https://a/one', 'one.pdf', 'pdf', 'One', 'application/pdf', 1, X'25'),"
                           " ('https://a/two/', 'sub/two.pdf', 'pdf', NULL, 'application/pdf', 1, X'26'),"
                           " ('https://a/bad', '../bad.pdf', 'pdf', 'Bad', 'application/pdf', 1, X'27'),"
                           " ('https://a/text', 'text.pdf', 'pdf', 'Text', 'application/pdf', 1, 'not bytes');"));
    const QString offDocs = rt::researchFileFrom(
        dir + QStringLiteral("/off.qrvr"), firstEdition,
        otherSql(QStringLiteral("uoff"), QStringLiteral("docs")) +
            QStringLiteral("INSERT INTO rs_doc VALUES ('https://a/off', 'off.pdf', 'pdf', 'Off', 'application/pdf', 1, X'28');"));
    rt::startHubWith(docs, {research, docsFile, offDocs}, QStringLiteral(R"(,"off":["uoff"])"));
    // Documents go into a folder named by the uuid alone, without the version that media folders
    // carry.
    const QString cache = dir + QStringLiteral("/.cache/ud/");

    using Doc = std::optional<std::pair<QString, QString>>;
    EXPECT_EQ(rt::theHub().docPath(QStringLiteral(" https://a/one/ ")), Doc({cache + QStringLiteral("one.pdf"), QStringLiteral("One")}));
    EXPECT_EQ(rt::fileBytes(cache + QStringLiteral("one.pdf")), QByteArray("%"));
    // The row is stored with a slash and asked for without one. Its title is NULL, so the file
    // name sub/two.pdf stands in for it.
    EXPECT_EQ(rt::theHub().docPath(QStringLiteral("https://a/two")), Doc({cache + QStringLiteral("sub/two.pdf"), QStringLiteral("sub/two.pdf")}));
    EXPECT_EQ(rt::theHub().docPath(QStringLiteral("https://a/two/")), Doc({cache + QStringLiteral("sub/two.pdf"), QStringLiteral("sub/two.pdf")}));
    EXPECT_FALSE(rt::theHub().docPath(QStringLiteral("https://a/bad")));
    EXPECT_EQ(rt::theHub().mediaError(), L10nService::instance().tr(QStringLiteral("researchMediaRefused")));
    // The name ../bad.pdf below .cache/ud would end here.
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/.cache/bad.pdf")));
    EXPECT_FALSE(rt::theHub().docPath(QStringLiteral("https://a/text")));
    EXPECT_FALSE(rt::theHub().docPath(QStringLiteral("https://a/off"))) << "a docs file switched off is not read";
    // The research file holds the same document, but only "docs" files serve them.
    EXPECT_FALSE(rt::theHub().docPath(QStringLiteral("https://x/doc")));
}

TEST(ResearchMedia, EnglishNamesComeFromTheFirstFileOnThatNamesThem) {
    const QString docs = rt::freshDocs(QStringLiteral("names"));
    const QString dir = rt::hubFolderOf(docs);
    const QString table = QStringLiteral("CREATE TABLE rs_name_en (name TEXT, en TEXT);");
    // The first file settles only one name. Its value ' Solvard ' is expected back without the
    // blanks, and the empty and the NULL entry count as no name at all.
    const QString a = rt::researchFileFrom(dir + QStringLiteral("/a.qrvr"), firstEdition,
                                           table + QStringLiteral("INSERT INTO rs_name_en VALUES ('솔바르', ' Solvard '),"
                                                                  " ('단노르', ''), ('오케브', NULL);"));
    const QString b = rt::researchFileFrom(dir + QStringLiteral("/b.qrvr"), firstEdition,
                                           otherSql(QStringLiteral("ub"), QStringLiteral("docs")) + table +
                                               QStringLiteral("INSERT INTO rs_name_en VALUES ('솔바르', 'Other'), ('단노르', 'Dannor');"));
    // Has no name table, which must not keep the names of the other files from being read.
    const QString c = rt::researchFileFrom(dir + QStringLiteral("/c.qrvr"), firstEdition,
                                           otherSql(QStringLiteral("uc"), QStringLiteral("world")));
    rt::startHubWith(docs, {a, b, c});
    // 솔바르 comes from the first file although the second names it too, 단노르 falls through to the
    // second, and 오케브 is left out because no file gives it a name.
    const QHash<QString, QString> expected{{QStringLiteral("솔바르"), QStringLiteral("Solvard")},
                                           {QStringLiteral("단노르"), QStringLiteral("Dannor")}};
    EXPECT_EQ(rt::theHub().nameEn(), expected);

    // The localisation asks the hub.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(tavirName(QStringLiteral("단노르")), QStringLiteral("Dannor"));

    // Built again after the hub changed: the first file switched off.
    rt::theHub().setOn(QStringLiteral("qrv-research-korea"), false);
    EXPECT_EQ(rt::theHub().nameEn(), (QHash<QString, QString>{{QStringLiteral("솔바르"), QStringLiteral("Other")},
                                                             {QStringLiteral("단노르"), QStringLiteral("Dannor")}}));
}

} // namespace research_media
