/*
 * Builds a documents folder, runs the backup service over it and reads the resulting archive back
 * entry by entry. Together the tests fix which files are taken, how databases are copied while in
 * use, what the manifest and preferences contain, and what stays on disk after a failure. create()
 * is asynchronous, so database locks and overlapping calls are tested while it is running. A run
 * that fails yields no path and explains itself through status().
 */
#include "backup_fixture.h"

#include "services/backup/device_backup_zip.h"
#include "services/workspace/database_workspace_service.h"
#include "support/worker_openssl_state.h"

#include <QSignalSpy>
#include <QTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace zelvora::test {
namespace {

using Archive = BackupFixture;

// libzip names its temporary file with OpenSSL's random source, on the thread that writes.
TEST(ZipWriterOnAWorker, LeavesNoOpensslStateWhenItsThreadEnds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("worker.zip"));
    // The writer is created, filled and closed inside the lambda, so all its work happens on the
    // worker thread. The path is captured by value, giving the worker its own QString.
    expectWorkerFreesOpensslStateWithinWait([path] {
        ZipWriter zip(path);
        zip.addBytes(QStringLiteral("entry.txt"), "written on a worker", 6, QDateTime::currentDateTimeUtc());
        zip.close();
    });
}

TEST_F(Archive, HoldsManifestPrefsAndTheDataTreeWithConsistentDatabases) {
    // The live database keeps its rows in the WAL while the backup runs.
    sqlite3* live = makeDb(docPath(QStringLiteral("WS/db/tavir_scripture.sqlite")),
                           {QStringLiteral("alpha"), QStringLiteral("베타")}, true, true);
    // Without a WAL file on disk the test would pass even if the backup copied just the main
    // database file, so its presence is checked first.
    ASSERT_TRUE(QFileInfo::exists(docPath(QStringLiteral("WS/db/tavir_scripture.sqlite-wal"))));
    write(QStringLiteral("WS/notes.txt"), "notes");
    makeDb(docPath(QStringLiteral("research_db/hub.qrvr")), {QStringLiteral("r1")});
    write(QStringLiteral("index_db/hub.json"), "{}");
    write(QStringLiteral("pilgrimage/journal.json"), "[]");
    const QString pdf = write(QStringLiteral("Documents/a.pdf"), QByteArray(4000, 'p'));
    const QString txt = write(QStringLiteral("Documents/b.txt"), QByteArray(4000, 't'));
    ASSERT_TRUE(QFile::setPermissions(txt, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    // ZIP's classic timestamps have two-second steps, which is why the comparison further down
    // accepts a difference of up to 2 seconds.
    const QDateTime fixed(QDate(2020, 1, 2), QTime(3, 4, 6));
    {
        // The time can be set only on an open file. The scope closes it before the backup starts,
        // and nothing writes to it afterwards, so the modification time stays as set.
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(fixed, QFileDevice::FileModificationTime));
    }
    // Each path stands for a reason to be left out: system and partial files, SQLite side files,
    // .cache folders at different depths, packages while the book option is off, and a folder that
    // is not among those backed up. The -wal file of the live database must be missing from the
    // archive too.
    for (const char* skipped : {"Documents/.DS_Store", "Documents/x.part", "Documents/c-journal", "Documents/d.db-shm",
                                "Documents/.cache/e.txt", "research/sub/.cache/f.txt", "KqzPackages/p.qrvpkg",
                                "Other/outside.txt"})
        write(QString::fromLatin1(skipped), "skip");
    write(QStringLiteral("research/sub/g.txt"), "g");
    write(QStringLiteral(".docsync.json"), "{\"s\":1}");

    prefs().setString(QStringLiteral("name"), QStringLiteral("값"));
    prefs().setBool(QStringLiteral("flag"), true);
    prefs().setInt(QStringLiteral("count"), 42);
    prefs().setDouble(QStringLiteral("ratio"), 0.5);
    prefs().setStringList(QStringLiteral("folders"), {QStringLiteral("a"), QStringLiteral("b")});
    // These keys belong to the device itself and must not travel with the backup; they are set
    // here so that their absence from prefs.json means something.
    for (const char* own : {"sync_device_id", "sync_device_name", "devbak_slots"})
        prefs().setString(QString::fromLatin1(own), QStringLiteral("mine"));

    QSignalSpy spy(&service(), &DeviceBackupService::changed);
    const std::optional<QString> path = create(std::nullopt, QStringLiteral("Desk"));
    // Closing the last connection to a WAL database normally checkpoints it and removes the -wal
    // file, so this has to wait until create() has finished.
    sqlite3_close(live);

    ASSERT_TRUE(path) << service().status().toStdString();
    // The name holds the creation time down to the minute: 14:07:09.25 in the manifest becomes
    // 1407 here.
    EXPECT_EQ(*path, QDir(backups()).filePath(QStringLiteral("QRV_Backup_20260305_1407.qrvbak")));
    EXPECT_EQ(service().status(), QStringLiteral("ok"));
    EXPECT_FALSE(service().busy());
    EXPECT_GE(spy.count(), 3);   // started, writing, done
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();

    const QStringList names = entryNames(*path);
    ASSERT_GE(names.size(), 2);
    // The manifest and the preferences come first, in this order; the data entries after them are
    // compared as a set, so their order is left open.
    EXPECT_EQ(names[0], QStringLiteral("manifest.json"));
    EXPECT_EQ(names[1], QStringLiteral("prefs.json"));
    const QStringList data = names.mid(2);
    EXPECT_EQ(QSet<QString>(data.begin(), data.end()),
              (QSet<QString>{QStringLiteral("data/WS/db/tavir_scripture.sqlite"), QStringLiteral("data/WS/notes.txt"),
                             QStringLiteral("data/research_db/hub.qrvr"), QStringLiteral("data/index_db/hub.json"),
                             QStringLiteral("data/pilgrimage/journal.json"), QStringLiteral("data/Documents/a.pdf"),
                             QStringLiteral("data/Documents/b.txt"), QStringLiteral("data/research/sub/g.txt"),
                             QStringLiteral("data/.docsync.json")}));
    // The set above would hide an entry written twice; the count of 9 rules that out and matches
    // the manifest's files value.
    EXPECT_EQ(data.size(), 9);

    const QByteArray manifestBytes = entry(*path, QStringLiteral("manifest.json"));
    const nlohmann::ordered_json manifest = nlohmann::ordered_json::parse(manifestBytes.toStdString());
    // ordered_json keeps the keys as they appear in the file, so this comparison covers their
    // order as well as their names.
    std::vector<std::string> keys;
    for (const auto& item : manifest.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "v", "created", "device", "platform", "docs", "files", "books"}));
    EXPECT_EQ(manifest["kind"], "qrv-mobile-backup");
    EXPECT_EQ(manifest["v"], 1);
    EXPECT_EQ(manifest["created"], "2026-03-05T14:07:09.250000");
    EXPECT_EQ(manifest["device"], "Desk");
    EXPECT_EQ(manifest["docs"], QDir::toNativeSeparators(docs()).toStdString());
    EXPECT_EQ(manifest["files"], 9);
    EXPECT_EQ(manifest["books"], false);

    const QJsonObject p = entryJson(*path, QStringLiteral("prefs.json"));
    EXPECT_EQ(p.value(QStringLiteral("name")).toString(), QStringLiteral("값"));
    EXPECT_EQ(p.value(QStringLiteral("flag")), QJsonValue(true));
    EXPECT_EQ(p.value(QStringLiteral("count")), QJsonValue(42));
    EXPECT_EQ(p.value(QStringLiteral("ratio")), QJsonValue(0.5));
    // A string list is wrapped in an object under __list, while the other preferences keep their
    // plain JSON types.
    EXPECT_EQ(p.value(QStringLiteral("folders")).toObject(),
              (QJsonObject{{QStringLiteral("__list"), QJsonArray{QStringLiteral("a"), QStringLiteral("b")}}}));
    for (const char* own : {"sync_device_id", "sync_device_name", "devbak_slots"})
        EXPECT_FALSE(p.contains(QString::fromLatin1(own))) << own;

    // Databases come out as sound snapshots holding what the WAL held.
    QTemporaryDir out;
    // SQLite opens databases by path, so the entry is written out to a real file before its rows
    // are read.
    const QString ws = writeAt(out.filePath(QStringLiteral("ws.sqlite")),
                               entry(*path, QStringLiteral("data/WS/db/tavir_scripture.sqlite")));
    EXPECT_EQ(dbValues(ws), (QStringList{QStringLiteral("alpha"), QStringLiteral("베타")}));
    const QString hub = writeAt(out.filePath(QStringLiteral("hub.qrvr")), entry(*path, QStringLiteral("data/research_db/hub.qrvr")));
    EXPECT_EQ(dbValues(hub), QStringList{QStringLiteral("r1")});
    EXPECT_EQ(entry(*path, QStringLiteral("data/Documents/b.txt")), QByteArray(4000, 't'));

    const ZipEntryInfo pdfInfo = entryInfo(*path, QStringLiteral("data/Documents/a.pdf"));
    // Both files are 4000 copies of one byte, so neither size nor content explains why the PDF is
    // stored as it is and the text file is compressed.
    EXPECT_TRUE(pdfInfo.stored);
    EXPECT_LE(qAbs(pdfInfo.modified.secsTo(fixed)), 2);
    const ZipEntryInfo txtInfo = entryInfo(*path, QStringLiteral("data/Documents/b.txt"));
    EXPECT_FALSE(txtInfo.stored);
    // Owner read and write plus group read, as set above, is 0600 + 0040 = 0640. The mask drops
    // the file type bits.
    EXPECT_EQ(txtInfo.unixMode & 0777, 0640u);
    EXPECT_FALSE(entryInfo(*path, QStringLiteral("manifest.json")).stored);
}

TEST_F(Archive, BookOptionAddsPackagesAndLibraryFiles) {
    write(QStringLiteral("KqzPackages/p.qrvpkg"), "pkg");
    write(QStringLiteral("KqzFiles/f.bin"), "file");
    service().setBooks(true);
    EXPECT_EQ(prefs().getBool(QStringLiteral("devbak_books")), true);
    const std::optional<QString> path = create();
    ASSERT_TRUE(path) << service().status().toStdString();
    // Compared as a list, so packages must come before library files. The first test shows the
    // same package folder left out while the option is off.
    EXPECT_EQ(entryNames(*path).mid(2),
              (QStringList{QStringLiteral("data/KqzPackages/p.qrvpkg"), QStringLiteral("data/KqzFiles/f.bin")}));
    EXPECT_TRUE(entryInfo(*path, QStringLiteral("data/KqzPackages/p.qrvpkg")).stored);
    EXPECT_EQ(entryJson(*path, QStringLiteral("manifest.json")).value(QStringLiteral("books")), QJsonValue(true));
}

// With no registered workspace below the documents folder, its sub-folders with a "db" folder are
// taken; once one is registered there, only registered ones are.
TEST_F(Archive, WorkspaceRootsComeFromTheRegistryInsideTheDocumentsFolder) {
    QTemporaryDir outside;
    // This workspace is registered but lies outside the documents folder. It must neither be
    // archived nor turn off the search for folders with a "db" folder, so Loose is still found in
    // the first archive.
    const DatabaseWorkspace away = DatabaseWorkspaceService::instance().createWorkspaceInParentFolder(
        outside.path(), QStringLiteral("Away"), false);
    writeAt(QDir(away.rootPath()).filePath(QStringLiteral("away.txt")), "away");
    write(QStringLiteral("Loose/db/x.txt"), "loose");
    write(QStringLiteral("NoDb/y.txt"), "nodb");

    std::optional<QString> path = create(QDir(backups()).filePath(QStringLiteral("one.qrvbak")));
    ASSERT_TRUE(path) << service().status().toStdString();
    EXPECT_EQ(entryNames(*path).mid(2), QStringList{QStringLiteral("data/Loose/db/x.txt")});

    // Registering Home changes the choice of folders for later backups, so the first archive has
    // to be made before this point. Loose is still on disk but is no longer taken.
    const DatabaseWorkspace inside =
        DatabaseWorkspaceService::instance().createWorkspaceInParentFolder(docs(), QStringLiteral("Home"), false);
    writeAt(QDir(inside.rootPath()).filePath(QStringLiteral("db/h.txt")), "home");
    path = create(QDir(backups()).filePath(QStringLiteral("two.qrvbak")));
    ASSERT_TRUE(path) << service().status().toStdString();
    const QStringList names = entryNames(*path);
    EXPECT_TRUE(names.contains(QStringLiteral("data/Home/db/h.txt"))) << names.join(u' ').toStdString();
    for (const QString& n : names) {
        EXPECT_FALSE(n.startsWith(QLatin1String("data/Loose/"))) << n.toStdString();
        EXPECT_FALSE(n.contains(QLatin1String("away"))) << n.toStdString();
    }
}

TEST_F(Archive, DatabaseThatIsNotSqliteFailsTheWholeBackup) {
    // 8192 bytes of x lack the header that starts each SQLite database, so the file cannot be read
    // as one although its name ends in .db.
    write(QStringLiteral("research_db/bad.db"), QByteArray(8192, 'x'));
    write(QStringLiteral("Documents/ok.txt"), "ok");
    const QString target = QDir(backups()).filePath(QStringLiteral("keep.qrvbak"));
    writeAt(target, "old archive");

    const std::optional<QString> path = create(target);
    EXPECT_FALSE(path);
    // With {error} replaced by nothing, this is the fixed start of the message. The status must
    // begin with it and also be longer, which proves that an actual error text was filled in.
    const QString expected = L10nService::instance()
                                 .tr(QStringLiteral("devbakDbFailed"))
                                 .replace(QStringLiteral("{path}"), QStringLiteral("research_db/bad.db"))
                                 .replace(QStringLiteral("{error}"), QString());
    // If the lookup gave back the key in place of a message, the prefix check below would prove
    // little, so that case stops the test.
    ASSERT_FALSE(expected.contains(QLatin1String("devbakDbFailed")));
    EXPECT_TRUE(service().status().startsWith(expected)) << service().status().toStdString();
    EXPECT_GT(service().status().size(), expected.size());
    EXPECT_FALSE(service().busy());
    // A failed run must leave an earlier archive at the same path as it was, so the target may be
    // replaced only once the new archive is complete.
    EXPECT_EQ(read(target), QByteArray("old archive"));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

TEST_F(Archive, LockedDatabaseIsCopiedOnceTheLockIsReleased) {
    sqlite3* holder = makeDb(docPath(QStringLiteral("research_db/busy.db")), {QStringLiteral("before")}, false, true);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE; INSERT INTO t(v) VALUES('during');", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The COMMIT runs from this thread's event loop while create() is being awaited. If the backup
    // blocked this thread while waiting for the lock, the timer could not fire and the lock would
    // never be released.
    QTimer::singleShot(400, [holder] { sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr); });
    const std::optional<QString> path = create();
    sqlite3_close(holder);
    ASSERT_TRUE(path) << service().status().toStdString();
    QTemporaryDir out;
    const QString copy = writeAt(out.filePath(QStringLiteral("busy.db")), entry(*path, QStringLiteral("data/research_db/busy.db")));
    // The row "during" becomes visible to other connections only with the COMMIT, so finding it
    // shows that the copy was made after the lock ended.
    EXPECT_EQ(dbValues(copy), (QStringList{QStringLiteral("before"), QStringLiteral("during")}));
}

TEST_F(Archive, UnwritableBackupFolderLeavesNoFile) {
    // A plain file where the folder should be: nothing can be created below it.
    write(QStringLiteral("QRV_Backups"), "in the way");
    write(QStringLiteral("Documents/a.txt"), "a");
    const std::optional<QString> path = create();
    EXPECT_FALSE(path);
    EXPECT_EQ(service().status(),
              L10nService::instance()
                  .tr(QStringLiteral("devbakFolderFailed"))
                  .replace(QStringLiteral("{path}"), QDir::toNativeSeparators(backups())));
    EXPECT_FALSE(service().busy());
    // Here backups() names the plain file itself; the failed run must not delete or replace it to
    // make room for the folder.
    EXPECT_EQ(read(backups()), QByteArray("in the way"));
}

TEST_F(Archive, SecondCreateWhileOneRunsReturnsAtOnce) {
    write(QStringLiteral("Documents/a.txt"), "a");
    // A QCoro task starts running when it is called, so the service is already busy when the task
    // is handed back. It is awaited only after the second call, which keeps the two overlapping.
    QCoro::Task<std::optional<QString>> first = service().create();
    ASSERT_TRUE(service().busy());
    const QString statusWhileBusy = service().status();
    EXPECT_FALSE(awaitTask(service().create(QString(), QDir(backups()).filePath(QStringLiteral("second.qrvbak")))));
    // The refused call must not touch the status, which still describes the first run.
    EXPECT_EQ(service().status(), statusWhileBusy);
    const std::optional<QString> path = awaitTask(std::move(first), 30000);
    ASSERT_TRUE(path);
    // The second call had its own target, so a file there would show that it had started writing
    // despite returning no path.
    EXPECT_FALSE(QFileInfo::exists(QDir(backups()).filePath(QStringLiteral("second.qrvbak"))));
    EXPECT_FALSE(service().busy());
}

} // namespace
} // namespace zelvora::test
