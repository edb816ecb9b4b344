#include "backup_fixture.h"

#include "services/backup/staged_restore_apply.h"

#include <QDirIterator>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class RestoreApply : public BackupFixture {
  public:
    void SetUp() override {
        BackupFixture::SetUp();
        ASSERT_TRUE(_outside.isValid());
    }
    QString pending() const { return docPath(QStringLiteral("_restore_pending")); }
    QString staged(const QString& rel) const { return QDir(pending()).filePath(rel); }
    // A staged restore as the staging leaves it, from a device whose documents were "/old/Docs".
    void stageByHand(const QJsonObject& prefsJson, bool ready = true) const {
        writeAt(staged(QStringLiteral("manifest.json")),
                R"({"kind":"qrv-mobile-backup","v":1,"docs":"/old/Docs","files":2})");
        writeAt(staged(QStringLiteral("prefs.json")), QJsonDocument(prefsJson).toJson());
        if (ready) writeAt(staged(QStringLiteral("READY")), "2026-03-05T14:07:09.250000");
    }
    bool apply() { return StagedRestoreApply::run(docs(), prefs()); }

    QTemporaryDir _outside;
};

TEST_F(RestoreApply, FilesReplaceTheirTargetsAndDatabasesLoseTheirOldCompanions) {
    makeDb(docPath(QStringLiteral("WS/db/w.sqlite")), {QStringLiteral("old")});
    for (const char* c : {"-wal", "-shm", "-journal"}) write(QStringLiteral("WS/db/w.sqlite") + QLatin1String(c), "stale");
    write(QStringLiteral("WS/notes.txt"), "old notes");
    write(QStringLiteral("WS/only_here.txt"), "mine");
    write(QStringLiteral("Documents/a.txt-wal"), "not a database's");
    stageByHand({});
    makeDb(staged(QStringLiteral("data/WS/db/w.sqlite")), {QStringLiteral("restored")});
    writeAt(staged(QStringLiteral("data/WS/notes.txt")), "new notes");
    writeAt(staged(QStringLiteral("data/Documents/a.txt")), "a");
    writeAt(staged(QStringLiteral("data/Deep/er/.hidden")), "h");

    ASSERT_TRUE(apply());
    EXPECT_EQ(dbValues(docPath(QStringLiteral("WS/db/w.sqlite"))), QStringList{QStringLiteral("restored")});
    for (const char* c : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(QFileInfo::exists(docPath(QStringLiteral("WS/db/w.sqlite") + QLatin1String(c)))) << c;
    EXPECT_EQ(read(docPath(QStringLiteral("WS/notes.txt"))), QByteArray("new notes"));
    EXPECT_EQ(read(docPath(QStringLiteral("WS/only_here.txt"))), QByteArray("mine"));
    EXPECT_EQ(read(docPath(QStringLiteral("Documents/a.txt"))), QByteArray("a"));
    EXPECT_EQ(read(docPath(QStringLiteral("Documents/a.txt-wal"))), QByteArray("not a database's"));
    EXPECT_EQ(read(docPath(QStringLiteral("Deep/er/.hidden"))), QByteArray("h"));
    EXPECT_FALSE(QFileInfo::exists(pending()));
    EXPECT_FALSE(apply());   // applied once
}

TEST_F(RestoreApply, SettingsKeepTheirTypesThisDevicesIdentityAndPointAtThisDevicesFolder) {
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
    p.insert(QStringLiteral("folders"), QJsonObject{{QStringLiteral("__list"),
                                                     QJsonArray{QStringLiteral("/old/Docs/WS"), QStringLiteral("/else/X"), 7}}});
    p.insert(QStringLiteral("backup_dir_custom"), QStringLiteral("/old/Docs/QRV_Backups"));
    p.insert(QStringLiteral("at_root"), QStringLiteral("/old/Docs"));
    p.insert(QStringLiteral("look_alike"), QStringLiteral("/old/Docsier/x"));
    p.insert(QStringLiteral("win_path"), QStringLiteral("/old/Docs\\a\\b"));
    p.insert(QStringLiteral("sync_device_id"), QStringLiteral("theirs"));
    p.insert(QStringLiteral("sync_device_name"), QStringLiteral("Theirs"));
    p.insert(QStringLiteral("devbak_slots"), QStringLiteral("{}"));
    p.insert(QStringLiteral("nothing"), QJsonValue::Null);
    p.insert(QStringLiteral("array"), QJsonArray{1, 2});
    p.insert(QStringLiteral("object"), QJsonObject{{QStringLiteral("a"), 1}});
    p.insert(QStringLiteral("list_and_more"), QJsonObject{{QStringLiteral("__list"), QJsonArray{}}, {QStringLiteral("b"), 1}});
    stageByHand(p);

    ASSERT_TRUE(apply());
    EXPECT_EQ(prefs().getString(QStringLiteral("theme")), QStringLiteral("dark"));
    EXPECT_EQ(prefs().getBool(QStringLiteral("flag")), true);
    EXPECT_EQ(prefs().typeOf(QStringLiteral("count")), Preferences::Type::Int);
    EXPECT_EQ(prefs().getInt(QStringLiteral("count")), 42);
    EXPECT_EQ(prefs().typeOf(QStringLiteral("ratio")), Preferences::Type::Double);
    EXPECT_EQ(prefs().getDouble(QStringLiteral("ratio")), 0.5);
    EXPECT_EQ(prefs().typeOf(QStringLiteral("whole_double")), Preferences::Type::Int);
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

TEST_F(RestoreApply, ManifestsWithoutAUsableDocsFolderRepointNothing) {
    const char* manifests[] = {R"({"kind":"qrv-mobile-backup"})", R"({"docs":7})", R"({"docs":"/"})", R"({"docs":""})",
                               "not json", R"({"docs":"C:\\"})"};
    for (const char* m : manifests) {
        QJsonObject p{{QStringLiteral("path"), QStringLiteral("/old/Docs/x")}, {QStringLiteral("root"), QStringLiteral("/x")}};
        stageByHand(p);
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
    EXPECT_FALSE(QFileInfo(docPath(QStringLiteral("Documents/target.txt"))).isSymLink());
    EXPECT_EQ(read(docPath(QStringLiteral("Documents/target.txt"))), QByteArray("restored"));
    EXPECT_FALSE(QFileInfo(docPath(QStringLiteral("Linked"))).isSymLink());
    EXPECT_EQ(read(docPath(QStringLiteral("Linked/f.txt"))), QByteArray("restored f"));
    EXPECT_FALSE(QFileInfo(docPath(QStringLiteral("Documents/d.sqlite-wal"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(victimFile));
}

TEST_F(RestoreApply, NoReadyMeansNothingIsAppliedAndTheUnfinishedFolderGoes) {
    write(QStringLiteral("Documents/a.txt"), "mine");
    stageByHand({{QStringLiteral("theme"), QStringLiteral("dark")}}, false);
    writeAt(staged(QStringLiteral("data/Documents/a.txt")), "half staged");
    EXPECT_FALSE(apply());
    EXPECT_EQ(read(docPath(QStringLiteral("Documents/a.txt"))), QByteArray("mine"));
    EXPECT_FALSE(prefs().contains(QStringLiteral("theme")));
    EXPECT_FALSE(QFileInfo::exists(pending()));
    EXPECT_FALSE(apply());   // nothing there at all
}

TEST_F(RestoreApply, AHalfAppliedRestoreIsFinishedByTheNextStart) {
    write(QStringLiteral("Documents/a.txt"), "a restored");   // moved before the kill
    write(QStringLiteral("Documents/b.txt"), "b old");
    stageByHand({{QStringLiteral("theme"), QStringLiteral("dark")}});
    writeAt(staged(QStringLiteral("data/Documents/b.txt")), "b restored");
    ASSERT_TRUE(apply());
    EXPECT_EQ(read(docPath(QStringLiteral("Documents/a.txt"))), QByteArray("a restored"));
    EXPECT_EQ(read(docPath(QStringLiteral("Documents/b.txt"))), QByteArray("b restored"));
    EXPECT_EQ(prefs().getString(QStringLiteral("theme")), QStringLiteral("dark"));
}

TEST_F(RestoreApply, AFailureKeepsTheFolderForTheNextStart) {
    stageByHand({{QStringLiteral("theme"), QStringLiteral("dark")}});
    writeAt(staged(QStringLiteral("data/Documents/a.txt")), "a");
    writeAt(staged(QStringLiteral("prefs.json")), "[not an object]");
    EXPECT_FALSE(apply());
    EXPECT_TRUE(QFileInfo::exists(staged(QStringLiteral("READY"))));
    EXPECT_FALSE(prefs().contains(QStringLiteral("theme")));
    EXPECT_FALSE(QFileInfo::exists(docPath(QStringLiteral("Documents/a.txt"))));   // nothing moved yet
    writeAt(staged(QStringLiteral("prefs.json")), R"({"theme":"dark"})");
    EXPECT_TRUE(apply());
    EXPECT_EQ(read(docPath(QStringLiteral("Documents/a.txt"))), QByteArray("a"));
    EXPECT_EQ(prefs().getString(QStringLiteral("theme")), QStringLiteral("dark"));
}

TEST_F(RestoreApply, ABackupMadeHereComesBackWholeAfterStagingAndApply) {
    makeDb(docPath(QStringLiteral("WS/db/w.sqlite")), {QStringLiteral("before")});
    write(QStringLiteral("Documents/keep.txt"), "backed up");
    prefs().setStringList(QStringLiteral("registeredWorkspaceFolders"), {docPath(QStringLiteral("WS"))});
    prefs().setInt(QStringLiteral("count"), 5);
    prefs().setString(QStringLiteral("sync_device_id"), QStringLiteral("me"));
    const std::optional<QString> made = create();
    ASSERT_TRUE(made) << service().status().toStdString();

    QFile::remove(docPath(QStringLiteral("WS/db/w.sqlite")));
    makeDb(docPath(QStringLiteral("WS/db/w.sqlite")), {QStringLiteral("after")});
    write(QStringLiteral("Documents/keep.txt"), "changed");
    prefs().setInt(QStringLiteral("count"), 9);
    prefs().setString(QStringLiteral("sync_device_id"), QStringLiteral("me-now"));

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
