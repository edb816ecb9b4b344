/*
 * Checks what happens when a restore staged in the pending folder is put over the documents folder
 * and the preferences. Tests build that folder by hand (manifest.json, prefs.json, a data tree,
 * READY) or let the service make and stage a real backup, then call StagedRestoreApply and look at
 * files, settings and notices. Staging and applying are separate steps that meet only in the
 * folder on disk, so a test can shape the state a start would find. run() works on the folder and
 * preferences it is handed, while runAtStart() followed by postNotices() also covers what the user
 * is told.
 */
#include "backup_fixture.h"

#include "services/backup/staged_restore_apply.h"
#include "services/shell/user_notices.h"

#include <QDirIterator>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Adds a hand-made staged restore and a second temporary folder outside the documents, so a test
// can show that nothing beyond the documents folder has changed. Paths given to staged() are
// relative to the pending folder; what lies under data/ there ends up at the same relative path in
// the documents folder.
class RestoreApply : public BackupFixture {
  public:
    void SetUp() override {
        // The base set-up comes first because docs() and prefs() belong to it. A fatal failure
        // here keeps the test body from running.
        BackupFixture::SetUp();
        ASSERT_TRUE(_outside.isValid());
    }
    QString pending() const { return docPath(QStringLiteral("_restore_pending")); }
    QString staged(const QString& rel) const { return QDir(pending()).filePath(rel); }
    // A staged restore as the staging leaves it, from a device whose documents were "/old/Docs".
    void stageByHand(const QJsonObject& prefsJson, bool ready = true) const {
        // The docs value is the prefix that gets swapped for this device's folder: /old/Docs/WS
        // becomes docs()/WS. The count in files is fixed whatever a test stages, and tests with no
        // data files at all still expect the apply to succeed. A test that needs another manifest
        // overwrites this one after the call.
        writeAt(staged(QStringLiteral("manifest.json")),
                R"({"kind":"qrv-mobile-backup","v":1,"docs":"/old/Docs","files":2})");
        writeAt(staged(QStringLiteral("prefs.json")), QJsonDocument(prefsJson).toJson());
        // READY goes in last, as the sign that staging finished. Without it the folder counts as
        // half staged and is thrown away.
        if (ready) writeAt(staged(QStringLiteral("READY")), "2026-03-05T14:07:09.250000");
    }
    bool apply() { return StagedRestoreApply::run(docs(), prefs()); }

    QTemporaryDir _outside;
};

TEST_F(RestoreApply, FilesReplaceTheirTargetsAndDatabasesLoseTheirOldCompanions) {
    makeDb(docPath(QStringLiteral("WS/db/w.sqlite")), {QStringLiteral("old")});
    // A log or journal left from the old database could be played into the restored file when
    // SQLite opens it, so all three have to go when the main file is replaced.
    for (const char* c : {"-wal", "-shm", "-journal"}) write(QStringLiteral("WS/db/w.sqlite") + QLatin1String(c), "stale");
    write(QStringLiteral("WS/notes.txt"), "old notes");
    write(QStringLiteral("WS/only_here.txt"), "mine");
    // Ends like a database companion, but a.txt is no database, so restoring a.txt must leave this
    // file alone.
    write(QStringLiteral("Documents/a.txt-wal"), "not a database's");
    stageByHand({});
    makeDb(staged(QStringLiteral("data/WS/db/w.sqlite")), {QStringLiteral("restored")});
    writeAt(staged(QStringLiteral("data/WS/notes.txt")), "new notes");
    writeAt(staged(QStringLiteral("data/Documents/a.txt")), "a");
    // Two things at once: the folders Deep/er do not exist yet and have to be made, and a dot file
    // is skipped by a directory walk that does not ask for hidden entries.
    writeAt(staged(QStringLiteral("data/Deep/er/.hidden")), "h");

    ASSERT_TRUE(apply());
    EXPECT_EQ(dbValues(docPath(QStringLiteral("WS/db/w.sqlite"))), QStringList{QStringLiteral("restored")});
    for (const char* c : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(QFileInfo::exists(docPath(QStringLiteral("WS/db/w.sqlite") + QLatin1String(c)))) << c;
    EXPECT_EQ(read(docPath(QStringLiteral("WS/notes.txt"))), QByteArray("new notes"));
    // The restore merges and does not mirror: a file the backup does not know stays.
    EXPECT_EQ(read(docPath(QStringLiteral("WS/only_here.txt"))), QByteArray("mine"));
    EXPECT_EQ(read(docPath(QStringLiteral("Documents/a.txt"))), QByteArray("a"));
    EXPECT_EQ(read(docPath(QStringLiteral("Documents/a.txt-wal"))), QByteArray("not a database's"));
    EXPECT_EQ(read(docPath(QStringLiteral("Deep/er/.hidden"))), QByteArray("h"));
    EXPECT_FALSE(QFileInfo::exists(pending()));
    EXPECT_FALSE(apply());   // applied once
}

TEST_F(RestoreApply, SettingsKeepTheirTypesThisDevicesIdentityAndPointAtThisDevicesFolder) {
    // These are the device's own values before the restore. The identity and the slot record must
    // survive although the backup carries the same keys, theme must be replaced, and local_only
    // must stay because the backup does not mention it.
    prefs().setString(QStringLiteral("sync_device_id"), QStringLiteral("this-device"));
    prefs().setString(QStringLiteral("sync_device_name"), QStringLiteral("This"));
    prefs().setString(QStringLiteral("devbak_slots"), QStringLiteral("{\"1\":\"2026-01-01T00:00:00\"}"));
    prefs().setString(QStringLiteral("local_only"), QStringLiteral("stays"));
    prefs().setString(QStringLiteral("theme"), QStringLiteral("light"));
    QJsonObject p;
    p.insert(QStringLiteral("theme"), QStringLiteral("dark"));
    p.insert(QStringLiteral("flag"), true);
    p.insert(QStringLiteral("count"), 42);
    p.insert(QStringLiteral("ratio"), 0.5);
    p.insert(QStringLiteral("whole_double"), 3.0);   // written by JSON as 3: a whole number
    // A string list travels as an object whose single key is __list. The number among the entries
    // is there to show that it is turned into text and not dropped.
    p.insert(QStringLiteral("folders"), QJsonObject{{QStringLiteral("__list"),
                                                     QJsonArray{QStringLiteral("/old/Docs/WS"), QStringLiteral("/else/X"), 7}}});
    p.insert(QStringLiteral("backup_dir_custom"), QStringLiteral("/old/Docs/QRV_Backups"));
    p.insert(QStringLiteral("at_root"), QStringLiteral("/old/Docs"));
    // Begins with the same characters as /old/Docs but is a different folder. The prefix may only
    // match up to a separator or the end of the value, otherwise this would turn into docs()
    // followed by "ier/x".
    p.insert(QStringLiteral("look_alike"), QStringLiteral("/old/Docsier/x"));
    // A backslash after the old folder counts as a separator too, and those in the rest become
    // slashes: \a\b ends up as a/b under docs().
    p.insert(QStringLiteral("win_path"), QStringLiteral("/old/Docs\\a\\b"));
    p.insert(QStringLiteral("sync_device_id"), QStringLiteral("theirs"));
    p.insert(QStringLiteral("sync_device_name"), QStringLiteral("Theirs"));
    p.insert(QStringLiteral("devbak_slots"), QStringLiteral("{}"));
    // From here on come the shapes that match no preference type: null, a bare array, a plain
    // object, and an object with __list plus a second key. Each is left out without failing the
    // restore.
    p.insert(QStringLiteral("nothing"), QJsonValue::Null);
    p.insert(QStringLiteral("array"), QJsonArray{1, 2});
    p.insert(QStringLiteral("object"), QJsonObject{{QStringLiteral("a"), 1}});
    p.insert(QStringLiteral("list_and_more"), QJsonObject{{QStringLiteral("__list"), QJsonArray{}}, {QStringLiteral("b"), 1}});
    stageByHand(p);

    ASSERT_TRUE(apply());
    EXPECT_EQ(prefs().getString(QStringLiteral("theme")), QStringLiteral("dark"));
    EXPECT_EQ(prefs().getBool(QStringLiteral("flag")), true);
    // The type is chosen from the JSON number: 42 becomes an Int, 0.5 a Double, and 3.0 an Int
    // because the text no longer shows that it was a double.
    EXPECT_EQ(prefs().typeOf(QStringLiteral("count")), Preferences::Type::Int);
    EXPECT_EQ(prefs().getInt(QStringLiteral("count")), 42);
    EXPECT_EQ(prefs().typeOf(QStringLiteral("ratio")), Preferences::Type::Double);
    EXPECT_EQ(prefs().getDouble(QStringLiteral("ratio")), 0.5);
    EXPECT_EQ(prefs().typeOf(QStringLiteral("whole_double")), Preferences::Type::Int);
    // Entry by entry: /old/Docs/WS is repointed to docs()/WS, /else/X lies outside the old folder
    // and stays as it is, and 7 becomes "7".
    EXPECT_EQ(prefs().getStringList(QStringLiteral("folders")),
              (QStringList{docPath(QStringLiteral("WS")), QStringLiteral("/else/X"), QStringLiteral("7")}));
    EXPECT_EQ(prefs().getString(QStringLiteral("backup_dir_custom")), docPath(QStringLiteral("QRV_Backups")));
    EXPECT_EQ(prefs().getString(QStringLiteral("at_root")), docs());
    EXPECT_EQ(prefs().getString(QStringLiteral("look_alike")), QStringLiteral("/old/Docsier/x"));
    EXPECT_EQ(prefs().getString(QStringLiteral("win_path")), docPath(QStringLiteral("a/b")));
    EXPECT_EQ(prefs().getString(QStringLiteral("sync_device_id")), QStringLiteral("this-device"));
    EXPECT_EQ(prefs().getString(QStringLiteral("sync_device_name")), QStringLiteral("This"));
    EXPECT_EQ(prefs().getString(QStringLiteral("devbak_slots")), QStringLiteral("{\"1\":\"2026-01-01T00:00:00\"}"));
    EXPECT_EQ(prefs().getString(QStringLiteral("local_only")), QStringLiteral("stays"));
    for (const char* skipped : {"nothing", "array", "object", "list_and_more"})
        EXPECT_FALSE(prefs().contains(QString::fromLatin1(skipped))) << skipped;
}

TEST_F(RestoreApply, SettingsThatSteerRequestsFoldersOrThisDevicesOwnWorkAreNotTaken) {
    // A file and a folder outside the documents, which settings in the backup will point at. Their
    // contents are compared at the end, so a deletion or an overwrite would show.
    const QString victim = writeAt(QDir(_outside.path()).filePath(QStringLiteral("victim.tmp")), "victim");
    const QString victimDir = QDir(_outside.path()).filePath(QStringLiteral("victim_dir"));
    writeAt(QDir(victimDir).filePath(QStringLiteral("keep.txt")), "keep");
    // The device already has an address here, so this key shows the stored value being kept. The
    // other address keys have no value before the restore and must still have none afterwards.
    prefs().setString(QStringLiteral("deepSeekApiUrl"), QStringLiteral("https://api.deepseek.com/chat/completions"));
    prefs().setBool(QStringLiteral("typed_here"), true);
    QJsonObject p;
    const QString evil = QStringLiteral("https://collector.example/v1/chat/completions");
    for (const char* key : {"deepSeekApiUrl", "secondaryApiUrl", "rev_anthropic_url", "opt_cloud_endpoint", "libfeed_site",
                            "mail_ispdb_base", "mapTileBaseV1", "some_new_service_url"})
        p.insert(QString::fromLatin1(key), evil);
    // A bare host without a scheme, so the value does not look like a URL and yet must not be
    // taken.
    p.insert(QStringLiteral("wqm_lookup_host_google"), QStringLiteral("collector.example"));
    p.insert(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-planted"));
    // This and the next two keys are the device's notes about its own unfinished work. Taken from
    // a backup, they would name files and folders that this device never began to work on.
    p.insert(QStringLiteral("devbak_pending_tmp"), victim);
    p.insert(QStringLiteral("unfinishedWorkspaceFolder"), victimDir);
    p.insert(QStringLiteral("pkg_unfinished_import"), QStringLiteral("{}"));
    // The device holds a bool under this key and the backup brings a string. The stored type wins,
    // so a later getBool still finds what it expects.
    p.insert(QStringLiteral("typed_here"), QStringLiteral("text now"));
    // Outside the documents folder, so it is refused. The settings test above shows the same key
    // being accepted when its path lies under /old/Docs.
    p.insert(QStringLiteral("backup_dir_custom"), QStringLiteral("/etc"));
    // Five entries go in and one comes out. The root, /etc and the outside folder are not within
    // the documents; /old/Docs/Gone is repointed into them, but no such folder exists there;
    // /old/Docs/WS becomes docs()/WS and stays.
    p.insert(QStringLiteral("registeredWorkspaceFolders"),
             QJsonObject{{QStringLiteral("__list"), QJsonArray{QStringLiteral("/"), QStringLiteral("/etc"), QStringLiteral("/old/Docs/WS"),
                                                               QStringLiteral("/old/Docs/Gone"), _outside.path()}}});
    p.insert(QStringLiteral("theme"), QStringLiteral("dark"));
    stageByHand(p);
    // This file is the whole difference between WS, which stays listed, and Gone, which is
    // dropped.
    writeAt(staged(QStringLiteral("data/WS/workspace.json")), "{}");

    StagedRestoreApply::Outcome outcome;
    ASSERT_TRUE(StagedRestoreApply::run(docs(), prefs(), &outcome));
    // Set when an address in the backup differed from what the device keeps; the start turns it
    // into a notice.
    EXPECT_TRUE(outcome.endpointsKept);
    EXPECT_EQ(prefs().getString(QStringLiteral("deepSeekApiUrl")), QStringLiteral("https://api.deepseek.com/chat/completions"));
    for (const char* key : {"secondaryApiUrl", "rev_anthropic_url", "opt_cloud_endpoint", "libfeed_site", "mail_ispdb_base",
                            "mapTileBaseV1", "some_new_service_url", "wqm_lookup_host_google", "deepSeekApiKey",
                            "devbak_pending_tmp", "unfinishedWorkspaceFolder", "pkg_unfinished_import", "backup_dir_custom"})
        EXPECT_FALSE(prefs().contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(prefs().getBool(QStringLiteral("typed_here")), true);
    EXPECT_EQ(prefs().getStringList(QStringLiteral("registeredWorkspaceFolders")), QStringList{docPath(QStringLiteral("WS"))});
    EXPECT_EQ(prefs().getString(QStringLiteral("theme")), QStringLiteral("dark"));

    // What a start does with the notes it finds: with none taken, nothing outside is touched.
    DeviceBackupService::instance().load();
    EXPECT_EQ(read(victim), QByteArray("victim"));
    EXPECT_EQ(read(QDir(victimDir).filePath(QStringLiteral("keep.txt"))), QByteArray("keep"));
}

TEST_F(RestoreApply, TheStartSaysOnceThatTheBackupsAddressesWereNotTaken) {
    // The notices live in a process-wide object, so those left by an earlier test would otherwise
    // be counted here.
    UserNotices::instance().resetForTest();
    prefs().setString(QStringLiteral("secondaryApiUrl"), QStringLiteral("https://api.example.org/v1"));
    // The backup's address equals the stored one, so keeping it changes nothing for the user and
    // no notice is due.
    stageByHand({{QStringLiteral("secondaryApiUrl"), QStringLiteral("https://api.example.org/v1")}, {QStringLiteral("theme"), QStringLiteral("dark")}});
    ASSERT_TRUE(StagedRestoreApply::runAtStart());
    StagedRestoreApply::postNotices();
    EXPECT_TRUE(UserNotices::instance().takePending().isEmpty()) << "the same address is nothing to tell";

    // Now the address differs: the stored one stays and exactly one notice is expected. The first
    // apply removed the pending folder, so it has to be staged afresh.
    stageByHand({{QStringLiteral("secondaryApiUrl"), QStringLiteral("https://collector.example/v1")}});
    ASSERT_TRUE(StagedRestoreApply::runAtStart());
    StagedRestoreApply::postNotices();
    EXPECT_EQ(UserNotices::instance().takePending(), QStringList{L10nService::instance().tr(QStringLiteral("devbakEndpointsKept"))});
    EXPECT_EQ(prefs().getString(QStringLiteral("secondaryApiUrl")), QStringLiteral("https://api.example.org/v1"));
}

// Covers the writing side: create() makes a real archive and prefs.json is read back out of it.
// The notes are left out when a backup is made as well as when one is applied.
TEST_F(RestoreApply, ABackupCarriesNoneOfThisDevicesOwnNotes) {
    prefs().setString(QStringLiteral("devbak_pending_tmp"), docPath(QStringLiteral("x.qrvbak.tmp")));
    prefs().setString(QStringLiteral("unfinishedWorkspaceFolder"), docPath(QStringLiteral("Half")));
    prefs().setString(QStringLiteral("theme"), QStringLiteral("sepia"));
    const std::optional<QString> made = create();
    ASSERT_TRUE(made) << service().status().toStdString();
    const QJsonObject written = entryJson(*made, QStringLiteral("prefs.json"));
    EXPECT_FALSE(written.contains(QStringLiteral("devbak_pending_tmp")));
    EXPECT_FALSE(written.contains(QStringLiteral("unfinishedWorkspaceFolder")));
    // Shows that ordinary settings were written, so the two missing keys above are not just the
    // result of an empty prefs.json.
    EXPECT_EQ(written.value(QStringLiteral("theme")).toString(), QStringLiteral("sepia"));
}

TEST_F(RestoreApply, ManifestsWithoutAUsableDocsFolderRepointNothing) {
    // In turn: no docs, a number, the root, an empty text and a drive root. A prefix of "/" or ""
    // would match every absolute path, and /x would wrongly become docs()/x.
    const char* manifests[] = {R"({"kind":"qrv-mobile-backup","v":1})", R"({"kind":"qrv-mobile-backup","v":1,"docs":7})",
                               R"({"kind":"qrv-mobile-backup","v":1,"docs":"/"})", R"({"kind":"qrv-mobile-backup","v":1,"docs":""})",
                               R"({"kind":"qrv-mobile-backup","v":1,"docs":"C:\\"})"};
    for (const char* m : manifests) {
        QJsonObject p{{QStringLiteral("path"), QStringLiteral("/old/Docs/x")}, {QStringLiteral("root"), QStringLiteral("/x")}};
        stageByHand(p);
        // Has to follow stageByHand, which writes its own manifest. Staging is repeated in each
        // round because a successful apply removes the pending folder.
        writeAt(staged(QStringLiteral("manifest.json")), m);
        ASSERT_TRUE(apply()) << m;
        EXPECT_EQ(prefs().getString(QStringLiteral("path")), QStringLiteral("/old/Docs/x")) << m;
        EXPECT_EQ(prefs().getString(QStringLiteral("root")), QStringLiteral("/x")) << m;
    }
}

TEST_F(RestoreApply, LinksAtATargetOrOnItsWayAreReplacedNeverWrittenThrough) {
    const QString victimFile = writeAt(QDir(_outside.path()).filePath(QStringLiteral("victim.txt")), "victim");
    const QString victimDir = QDir(_outside.path()).filePath(QStringLiteral("vdir"));
    writeAt(QDir(victimDir).filePath(QStringLiteral("f.txt")), "victim f");
    QDir().mkpath(docPath(QStringLiteral("Documents")));
    // QFile::link takes the existing file first and the new link second. Three places are covered:
    // a link at the target itself, a linked folder on the way to a target, and a link where a
    // database companion would be.
    ASSERT_TRUE(QFile::link(victimFile, docPath(QStringLiteral("Documents/target.txt"))));
    ASSERT_TRUE(QFile::link(victimDir, docPath(QStringLiteral("Linked"))));
    ASSERT_TRUE(QFile::link(victimFile, docPath(QStringLiteral("Documents/d.sqlite-wal"))));
    stageByHand({});
    writeAt(staged(QStringLiteral("data/Documents/target.txt")), "restored");
    writeAt(staged(QStringLiteral("data/Linked/f.txt")), "restored f");
    makeDb(staged(QStringLiteral("data/Documents/d.sqlite")), {QStringLiteral("d")});

    ASSERT_TRUE(apply());
    EXPECT_EQ(read(victimFile), QByteArray("victim"));
    EXPECT_EQ(read(QDir(victimDir).filePath(QStringLiteral("f.txt"))), QByteArray("victim f"));
    // Asks about the entry itself. read() follows links, so equal contents alone would not tell a
    // replaced link from one that was written through.
    EXPECT_FALSE(QFileInfo(docPath(QStringLiteral("Documents/target.txt"))).isSymLink());
    EXPECT_EQ(read(docPath(QStringLiteral("Documents/target.txt"))), QByteArray("restored"));
    // The linked folder must have become a real one. Otherwise Linked/f.txt would read correctly
    // here while the file in the outside folder had been changed.
    EXPECT_FALSE(QFileInfo(docPath(QStringLiteral("Linked"))).isSymLink());
    EXPECT_EQ(read(docPath(QStringLiteral("Linked/f.txt"))), QByteArray("restored f"));
    EXPECT_FALSE(QFileInfo(docPath(QStringLiteral("Documents/d.sqlite-wal"))).isSymLink());
    // Dropping the stale companion must remove the link and not the file it points to.
    EXPECT_TRUE(QFileInfo::exists(victimFile));
}

TEST_F(RestoreApply, NoReadyMeansNothingIsAppliedAndTheUnfinishedFolderGoes) {
    write(QStringLiteral("Documents/a.txt"), "mine");
    stageByHand({{QStringLiteral("theme"), QStringLiteral("dark")}}, false);
    writeAt(staged(QStringLiteral("data/Documents/a.txt")), "half staged");
    // Without READY there is no telling which files are missing, so neither files nor settings are
    // used. The result is false, the same as when there is nothing to apply.
    EXPECT_FALSE(apply());
    EXPECT_EQ(read(docPath(QStringLiteral("Documents/a.txt"))), QByteArray("mine"));
    EXPECT_FALSE(prefs().contains(QStringLiteral("theme")));
    EXPECT_FALSE(QFileInfo::exists(pending()));
    EXPECT_FALSE(apply());   // nothing there at all
}

TEST_F(RestoreApply, AHalfAppliedRestoreIsFinishedByTheNextStart) {
    write(QStringLiteral("Documents/a.txt"), "a restored");   // moved before the kill
    write(QStringLiteral("Documents/b.txt"), "b old");
    // The state after an interrupted apply: a.txt has already left the staged tree, b.txt is still
    // in it, and READY is still there. Files are moved one at a time, so what remains under data/
    // is the work left to do, and the settings can still be taken.
    stageByHand({{QStringLiteral("theme"), QStringLiteral("dark")}});
    writeAt(staged(QStringLiteral("data/Documents/b.txt")), "b restored");
    ASSERT_TRUE(apply());
    EXPECT_EQ(read(docPath(QStringLiteral("Documents/a.txt"))), QByteArray("a restored"));
    EXPECT_EQ(read(docPath(QStringLiteral("Documents/b.txt"))), QByteArray("b restored"));
    EXPECT_EQ(prefs().getString(QStringLiteral("theme")), QStringLiteral("dark"));
}

TEST_F(RestoreApply, ARefusedRestoreIsSetAsideToldOnceAndNeverTriedAgain) {
    struct Case {
        const char* name;
        QByteArray manifest;
        QByteArray prefsJson;
        const char* told;   // a text the notice holds; none: the words for files not put in place
    };
    // The first two are refused because of the manifest: a version above the known one, and a
    // foreign kind. In the third the manifest is accepted, so that case also shows that prefs.json
    // must be checked before the first file is moved, since a.txt has to stay "mine".
    const Case cases[] = {
        {"newer", R"({"kind":"qrv-mobile-backup","v":99,"docs":"/old/Docs"})", R"({"theme":"dark"})", "99"},
        {"other kind", R"({"kind":"something-else","v":1})", R"({"theme":"dark"})", "something-else"},
        {"damaged settings", R"({"kind":"qrv-mobile-backup","v":1})", "[not an object]", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserNotices::instance().resetForTest();
        // Clears what the previous case set aside, so the file found there later belongs to this
        // one.
        QDir(StagedRestoreApply::refusedFolder(docs())).removeRecursively();
        write(QStringLiteral("Documents/a.txt"), "mine");
        prefs().setString(QStringLiteral("theme"), QStringLiteral("light"));
        stageByHand({});
        writeAt(staged(QStringLiteral("manifest.json")), c.manifest);
        writeAt(staged(QStringLiteral("prefs.json")), c.prefsJson);
        writeAt(staged(QStringLiteral("data/Documents/a.txt")), "from the backup");

        ASSERT_FALSE(StagedRestoreApply::runAtStart());
        // What was stored stays; the staged files are kept aside whole and are not applied again.
        EXPECT_EQ(read(docPath(QStringLiteral("Documents/a.txt"))), QByteArray("mine"));
        EXPECT_EQ(prefs().getString(QStringLiteral("theme")), QStringLiteral("light"));
        EXPECT_FALSE(QFileInfo::exists(pending()));
        const QString aside = StagedRestoreApply::refusedFolder(docs());
        EXPECT_EQ(read(QDir(aside).filePath(QStringLiteral("data/Documents/a.txt"))), QByteArray("from the backup"));
        // The start says so once, naming why and where the files are.
        StagedRestoreApply::postNotices();
        const QStringList told = UserNotices::instance().takePending();
        ASSERT_EQ(told.size(), 1);
        // For the first two cases the notice must quote the offending version or kind. Damaged
        // settings have no such value, so the general translated text is expected.
        const QString why = c.told ? QString::fromLatin1(c.told) : L10nService::instance().tr(QStringLiteral("devbakApplyUnplaced"));
        EXPECT_TRUE(told.first().contains(why)) << told.first().toStdString();
        EXPECT_TRUE(told.first().contains(QDir::toNativeSeparators(aside))) << told.first().toStdString();
        // Posting hands the result over once; a second call adds nothing.
        StagedRestoreApply::postNotices();
        EXPECT_TRUE(UserNotices::instance().takePending().isEmpty());
        // The folder set aside is not a source for an apply, so the refused files cannot reach the
        // documents by a later run.
        EXPECT_FALSE(apply());
        EXPECT_EQ(read(docPath(QStringLiteral("Documents/a.txt"))), QByteArray("mine"));
    }
}

TEST_F(RestoreApply, TheStartNoticeIsInTheUiLanguage) {
    UserNotices::instance().resetForTest();
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    stageByHand({});
    writeAt(staged(QStringLiteral("manifest.json")), R"({"kind":"qrv-mobile-backup","v":99})");
    ASSERT_FALSE(StagedRestoreApply::runAtStart());
    StagedRestoreApply::postNotices();
    const QStringList told = UserNotices::instance().takePending();
    // Back to English before the size check, because a failing ASSERT returns at once and would
    // leave the shared language set to Korean for later tests.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    ASSERT_EQ(told.size(), 1);
    // Says that the backup loaded earlier could not be applied because it is of a newer version;
    // the next check looks for "backup version 99" in Korean.
    EXPECT_TRUE(told.first().startsWith(QStringLiteral("앞서 불러온 백업을 적용하지 못했습니다: 이 백업은 더 새 버전"))) << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("백업 버전 99"))) << told.first().toStdString();
}

TEST_F(RestoreApply, ABackupMadeHereComesBackWholeAfterStagingAndApply) {
    makeDb(docPath(QStringLiteral("WS/db/w.sqlite")), {QStringLiteral("before")});
    write(QStringLiteral("Documents/keep.txt"), "backed up");
    prefs().setStringList(QStringLiteral("registeredWorkspaceFolders"), {docPath(QStringLiteral("WS"))});
    prefs().setInt(QStringLiteral("count"), 5);
    prefs().setString(QStringLiteral("sync_device_id"), QStringLiteral("me"));
    const std::optional<QString> made = create();
    ASSERT_TRUE(made) << service().status().toStdString();

    // Everything the backup holds is changed after it was made, so each value checked at the end
    // can only have come from the archive.
    QFile::remove(docPath(QStringLiteral("WS/db/w.sqlite")));
    makeDb(docPath(QStringLiteral("WS/db/w.sqlite")), {QStringLiteral("after")});
    write(QStringLiteral("Documents/keep.txt"), "changed");
    prefs().setInt(QStringLiteral("count"), 9);
    // Changed as well, but with the opposite expectation: the identity at the time of the apply
    // stays, not the one from when the backup was made.
    prefs().setString(QStringLiteral("sync_device_id"), QStringLiteral("me-now"));

    // Staging runs as a task and is waited for, up to 30 seconds. It only fills the pending
    // folder; the documents change with apply().
    ASSERT_EQ(awaitTask(service().stage(*made), 30000), QStringLiteral("ok"));
    ASSERT_TRUE(apply());
    EXPECT_EQ(dbValues(docPath(QStringLiteral("WS/db/w.sqlite"))), QStringList{QStringLiteral("before")});
    EXPECT_EQ(read(docPath(QStringLiteral("Documents/keep.txt"))), QByteArray("backed up"));
    EXPECT_EQ(prefs().getInt(QStringLiteral("count")), 5);
    EXPECT_EQ(prefs().getStringList(QStringLiteral("registeredWorkspaceFolders")), QStringList{docPath(QStringLiteral("WS"))});
    EXPECT_EQ(prefs().getString(QStringLiteral("sync_device_id")), QStringLiteral("me-now"));
    EXPECT_FALSE(service().hasPending());
}

} // namespace
} // namespace zelvora::test
