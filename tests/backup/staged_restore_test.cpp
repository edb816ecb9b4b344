/*
 * Feeds backup archives to DeviceBackupService and checks what lies in _restore_pending before
 * anything is applied to the live files. The archives come from create(), pyZip or ZipWriter;
 * stage() is run to its answer and the staged tree is compared with the expected one. The answer
 * is "ok" or a text that tells why not, and a refused archive must leave no restore pending. Some
 * tests look into the middle of a staging through the kill point observer or set the free space it
 * sees. Both settings outlive the call that uses them, so they have to be taken back.
 */
#include "backup_fixture.h"

#include "util/kill_point.h"

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sqlite3.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zelvora::test {
namespace {

class Staging : public BackupFixture {
  public:
    void TearDown() override {
        // The probe is static and would go on limiting the space in later tests; an empty function
        // takes it out again.
        DeviceBackupService::setFreeSpaceProbe({});
        BackupFixture::TearDown();
    }
    QString pending() const { return docPath(QStringLiteral("_restore_pending")); }
    QString stage(const QString& file) { return awaitTask(service().stage(file), 30000); }

    // Builds an archive with Python's zipfile: each entry is (name, content, unix mode).
    QString pyZip(const QString& name, const QList<std::tuple<QString, QByteArray, int>>& entries) const {
        // Names and contents travel as base64, so quotes, backslashes and arbitrary bytes cannot
        // break the Python source. Base64 has no percent sign either, which matters to the chained
        // arg() calls below: text already put in cannot be mistaken for a later placeholder.
        QString script = QStringLiteral("import zipfile,sys,base64\nz=zipfile.ZipFile(sys.argv[1],'w')\n");
        for (const auto& [entryName, bytes, mode] : entries) {
            // System 3 marks the entry as made on Unix, where the upper 16 bits of external_attr
            // hold the file mode. For 0100644 the script reads 33188<<16, since arg() writes the
            // octal constant in decimal.
            script += QStringLiteral("i=zipfile.ZipInfo(base64.b64decode('%1').decode())\ni.create_system=3\n"
                                     "i.external_attr=%2<<16\nz.writestr(i,base64.b64decode('%3'))\n")
                          .arg(QString::fromLatin1(entryName.toUtf8().toBase64()))
                          .arg(mode)
                          .arg(QString::fromLatin1(bytes.toBase64()));
        }
        script += QStringLiteral("z.close()\n");
        const QString path = QDir(_outside.path()).filePath(name);
        QProcess p;
        p.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, path});
        EXPECT_TRUE(p.waitForFinished(30000));
        // A failed script is reported with Python's own error text, but the path is returned all
        // the same, so a staging that follows may fail as well.
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return path;
    }
    // The smallest manifest these tests expect to be accepted. Its docs folder is not the one of
    // this home, and that alone must not refuse the backup.
    static QByteArray manifest() { return R"({"kind":"qrv-mobile-backup","v":1,"docs":"/elsewhere"})"; }

    // Hidden and system entries are listed too, so a stray dot file, fifo or dangling link would
    // show up in the comparison. Empty folders do not appear, and a folder that does not exist
    // gives an empty list. Sorting is needed because the iterator promises no order; capitals sort
    // first, which puts READY ahead of data/.
    QStringList stagedFiles() const {
        QStringList out;
        QDirIterator it(pending(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) out << QDir(pending()).relativeFilePath(it.next());
        out.sort();
        return out;
    }

    // Archives and helper files are kept apart from the documents folder, so they never count as
    // staged or live files. The folder is deleted with the fixture.
    QTemporaryDir _outside;
};

TEST_F(Staging, ABackupMadeHereIsUnpackedWithReadyWrittenLast) {
    makeDb(docPath(QStringLiteral("WS/db/w.sqlite")), {QStringLiteral("row")}, true);
    write(QStringLiteral("Documents/a/b.txt"), "bee");
    prefs().setString(QStringLiteral("name"), QStringLiteral("값"));
    const std::optional<QString> made = create();
    ASSERT_TRUE(made) << service().status().toStdString();

    QSignalSpy spy(&service(), &DeviceBackupService::changed);
    // Making a backup must not itself count as a waiting restore.
    EXPECT_FALSE(service().hasPending());
    EXPECT_EQ(stage(*made), QStringLiteral("ok"));
    EXPECT_TRUE(service().hasPending());
    EXPECT_FALSE(service().busy());
    EXPECT_GE(spy.count(), 2);
    EXPECT_EQ(stagedFiles(), (QStringList{QStringLiteral("READY"), QStringLiteral("data/Documents/a/b.txt"),
                                          QStringLiteral("data/WS/db/w.sqlite"), QStringLiteral("manifest.json"),
                                          QStringLiteral("prefs.json")}));
    EXPECT_EQ(read(QDir(pending()).filePath(QStringLiteral("data/Documents/a/b.txt"))), QByteArray("bee"));
    EXPECT_EQ(dbValues(QDir(pending()).filePath(QStringLiteral("data/WS/db/w.sqlite"))), QStringList{QStringLiteral("row")});
    // READY is not an empty marker: its content has to parse as an ISO time.
    EXPECT_TRUE(parseIsoTime(QString::fromUtf8(read(QDir(pending()).filePath(QStringLiteral("READY"))))).isValid());
    // The live files stay as they were until the restore is applied.
    EXPECT_EQ(read(docPath(QStringLiteral("Documents/a/b.txt"))), QByteArray("bee"));
}

TEST_F(Staging, NamesThatLeaveTheFolderAndEntriesThatAreNoPlainFilesAreSkipped) {
    struct Case {
        const char* name;
        int mode;
        bool written;
        const char* as;
    };
    // The modes are octal Unix modes with the file type in the upper digits: 0100644 is a regular
    // file, 040755 a folder, 0120777 a symbolic link, 020644 a character device and 010644 a fifo.
    // A mode of 0 names no type and is taken as a plain file. Backslashes count as separators, so
    // data\c\d.txt arrives as data/c/d.txt, while empty, "." and ".." parts rule a name out.
    const Case cases[] = {
        {"data/a/b.txt", 0100644, true, "data/a/b.txt"},
        {"data\\c\\d.txt", 0100644, true, "data/c/d.txt"},
        {"data/plain.txt", 0, true, "data/plain.txt"},
        {"data/../x", 0100644, false, nullptr},
        {"/data/x", 0100644, false, nullptr},
        {"data//x", 0100644, false, nullptr},
        {"data/./x", 0100644, false, nullptr},
        {"data/x/", 040755, false, nullptr},
        {"data/link", 0120777, false, nullptr},
        {"data/dev", 020644, false, nullptr},
        {"data/fifo", 010644, false, nullptr},
    };
    QList<std::tuple<QString, QByteArray, int>> entries{{QStringLiteral("manifest.json"), manifest(), 0100644}};
    // A zip keeps a link's target as the entry's content, hence the path for the link. The other
    // entries carry their own archive name, so a file's content tells which entry it came from.
    for (const Case& c : cases)
        entries.append({QString::fromLatin1(c.name), c.mode == 0120777 ? QByteArray("/etc/passwd") : QByteArray(c.name), c.mode});
    // Such entries are left out one by one; they do not refuse the backup as a whole.
    ASSERT_EQ(stage(pyZip(QStringLiteral("hostile.qrvbak"), entries)), QStringLiteral("ok"));
    QStringList expected{QStringLiteral("READY"), QStringLiteral("manifest.json")};
    for (const Case& c : cases) {
        if (c.written) {
            expected << QString::fromLatin1(c.as);
            EXPECT_EQ(read(QDir(pending()).filePath(QString::fromLatin1(c.as))), QByteArray(c.name)) << c.name;
        }
    }
    expected.sort();
    EXPECT_EQ(stagedFiles(), expected);
    // This is one level above the staged folder, where stagedFiles() does not look.
    EXPECT_FALSE(QFileInfo::exists(docPath(QStringLiteral("x"))));
    EXPECT_FALSE(QFileInfo(QDir(pending()).filePath(QStringLiteral("data/link"))).isSymLink());
}

TEST_F(Staging, AReadyInTheArchiveIsNotTakenForTheStagingsOwn) {
    const QString file = pyZip(QStringLiteral("ready.qrvbak"), {{QStringLiteral("manifest.json"), manifest(), 0100644},
                                                                {QStringLiteral("READY"), "planted", 0100644},
                                                                {QStringLiteral("data/one.txt"), "1", 0100644}});
    // A cut between placing the files and syncing them must not leave a READY behind.
    bool readyBeforeSync = true;
    // The flag starts as true, so the test also fails when this point is never reached, not just
    // when READY is found there.
    setKillPointObserverForTests([&](const char* point) {
        if (QByteArray(point) == "restore.stage.placed") readyBeforeSync = QFileInfo::exists(QDir(pending()).filePath(QStringLiteral("READY")));
    });
    const QString answer = stage(file);
    // The observer holds references to locals of this test. It is taken out before the first
    // assertion that could return early, or a later staging would call it with those locals gone.
    setKillPointObserverForTests({});
    ASSERT_EQ(answer, QStringLiteral("ok"));
    EXPECT_FALSE(readyBeforeSync);
    EXPECT_NE(read(QDir(pending()).filePath(QStringLiteral("READY"))), QByteArray("planted"));
    EXPECT_EQ(read(QDir(pending()).filePath(QStringLiteral("data/one.txt"))), QByteArray("1"));
}

TEST_F(Staging, FailuresLeaveNoStagedFolderAndNoEarlierRestore) {
    // A good restore is staged first, so the first failure below has something to clear away.
    ASSERT_EQ(stage(pyZip(QStringLiteral("first.qrvbak"), {{QStringLiteral("manifest.json"), manifest(), 0100644},
                                                            {QStringLiteral("data/first.txt"), "1", 0100644}})),
              QStringLiteral("ok"));
    const QString notZip = writeAt(QDir(_outside.path()).filePath(QStringLiteral("no.qrvbak")), "not a zip at all");
    // The same name twice refuses the archive; neither the first nor the last entry wins.
    const QString duplicate = pyZip(QStringLiteral("dup.qrvbak"), {{QStringLiteral("manifest.json"), manifest(), 0100644},
                                                                  {QStringLiteral("data/d.txt"), "1", 0100644},
                                                                  {QStringLiteral("data/d.txt"), "2", 0100644}});
    // The archive's central directory says 2 bytes for a stored entry of 8, and 20 for one of 8.
    const QString shorter = pyZip(QStringLiteral("short.qrvbak"), {{QStringLiteral("manifest.json"), manifest(), 0100644},
                                                                   {QStringLiteral("data/s.txt"), "12345678", 0100644}});
    // Changes the size an archive claims without touching its data. The last central directory
    // header belongs to the last entry, data/s.txt, and its uncompressed size is the four bytes at
    // offset 24, lowest byte first: 20 becomes 14 00 00 00 in hex. The compressed size at offset
    // 20 stays 8, so the two fields contradict each other for this stored entry.
    auto patchSize = [](const QString& path, quint32 size) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        const qsizetype central = bytes.lastIndexOf(QByteArray("PK\x01\x02", 4));
        EXPECT_GT(central, 0);
        for (int k = 0; k < 4; ++k) bytes[central + 24 + k] = char((size >> (8 * k)) & 0xff);
        // The length has not changed, so writing from the start replaces the old bytes exactly.
        f.seek(0);
        f.write(bytes);
    };
    patchSize(shorter, 2);
    const QString longer = QDir(_outside.path()).filePath(QStringLiteral("long.qrvbak"));
    // The copy already claims 2 bytes; the next call overwrites that with 20, and the first
    // archive keeps its 2.
    QFile::copy(shorter, longer);
    patchSize(longer, 20);

    // Just the first file meets the restore staged above. The others start with nothing staged and
    // show that a failure clears up what it has written itself.
    for (const QString& file : {notZip, duplicate, shorter, longer}) {
        const QString answer = stage(file);
        EXPECT_NE(answer, QStringLiteral("ok")) << file.toStdString();
        EXPECT_FALSE(answer.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(pending())) << file.toStdString() << " " << answer.toStdString();
        EXPECT_FALSE(service().hasPending());
        EXPECT_FALSE(service().busy());
    }
}

TEST_F(Staging, AZipWithoutManifestIsNotABackupAndASecondStagingReplacesTheFirst) {
    ASSERT_EQ(stage(pyZip(QStringLiteral("a.qrvbak"), {{QStringLiteral("manifest.json"), manifest(), 0100644},
                                                       {QStringLiteral("data/one.txt"), "1", 0100644}})),
              QStringLiteral("ok"));
    ASSERT_EQ(stage(pyZip(QStringLiteral("b.qrvbak"), {{QStringLiteral("manifest.json"), manifest(), 0100644},
                                                       {QStringLiteral("data/two.txt"), "2", 0100644}})),
              QStringLiteral("ok"));
    // one.txt is gone: a second staging replaces the folder and does not merge into it.
    EXPECT_EQ(stagedFiles(),
              (QStringList{QStringLiteral("READY"), QStringLiteral("data/two.txt"), QStringLiteral("manifest.json")}));

    EXPECT_EQ(stage(pyZip(QStringLiteral("c.qrvbak"), {{QStringLiteral("data/three.txt"), "3", 0100644}})),
              QStringLiteral("not a backup"));
    // The refused archive also costs the restore that was waiting from b.qrvbak.
    EXPECT_FALSE(service().hasPending());
    EXPECT_TRUE(stagedFiles().isEmpty());
}

TEST_F(Staging, ABackupOfAnotherKindOrANewerVersionIsRefusedByName) {
    write(QStringLiteral("Documents/a.txt"), "mine");
    struct Case {
        QByteArray manifest;
        const char* key;
        const char* value;   // what the message names
    };
    // The version has to be the JSON number 1. A larger whole number is a newer version; 0, 1.5,
    // the string "1" and no version at all are unknown ones. The message shows the value as JSON,
    // so the string keeps its quotes, and a dash stands for a value that is not there. An array
    // has no kind to read, hence the dash in the last row.
    const Case cases[] = {
        {R"({"kind":"qrv-mobile-backup","v":99})", "devbakNewerVersion", "99"},
        {R"({"kind":"qrv-mobile-backup","v":2})", "devbakNewerVersion", "2"},
        {R"({"kind":"qrv-mobile-backup","v":0})", "devbakUnknownVersion", "0"},
        {R"({"kind":"qrv-mobile-backup","v":"1"})", "devbakUnknownVersion", "\"1\""},
        {R"({"kind":"qrv-mobile-backup","v":1.5})", "devbakUnknownVersion", "1.5"},
        {R"({"kind":"qrv-mobile-backup"})", "devbakUnknownVersion", "-"},
        {R"({"kind":"something-else","v":1})", "devbakOtherKind", "something-else"},
        {R"(["qrv-mobile-backup"])", "devbakOtherKind", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest.toStdString());
        // The archive carries a file of the same path as the live one but with other content, so a
        // refusal that still touched the live file would be noticed.
        const QString file = pyZip(QStringLiteral("v.qrvbak"), {{QStringLiteral("manifest.json"), c.manifest, 0100644},
                                                              {QStringLiteral("data/Documents/a.txt"), "theirs", 0100644}});
        const QString answer = stage(file);
        const QString key = QString::fromLatin1(c.key);
        // The value is passed both as version and as kind, so one lookup serves all three text
        // keys.
        const QString expected = L10nService::instance().t(
            key, {{QStringLiteral("version"), QString::fromLatin1(c.value)}, {QStringLiteral("supported"), QStringLiteral("1")},
                  {QStringLiteral("kind"), QString::fromLatin1(c.value)}});
        EXPECT_EQ(answer, expected);
        EXPECT_FALSE(service().hasPending());
        EXPECT_FALSE(QFileInfo::exists(pending()));
        EXPECT_EQ(read(docPath(QStringLiteral("Documents/a.txt"))), QByteArray("mine"));
    }
    // Control for the loop: the accepted manifest still stages after all those refusals, even with
    // no data entry beside it.
    EXPECT_EQ(stage(pyZip(QStringLiteral("ok.qrvbak"), {{QStringLiteral("manifest.json"), manifest(), 0100644}})), QStringLiteral("ok"));
}

// A database file made by the statements, as a backup would carry it.
QByteArray databaseBytes(const QString& folder, const char* sql) {
    const QString path = QDir(folder).filePath(QStringLiteral("planted.sqlite"));
    // Every call uses the same file name. With the former file still there, CREATE TABLE books
    // would fail on the second call.
    QFile::remove(path);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    // err stays null when the statements succeed, and sqlite3_free accepts null.
    sqlite3_free(err);
    sqlite3_close(db);
    // Read after the connection is closed, so the bytes are those of a finished database file.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

TEST_F(Staging, AWorkspaceDatabaseWithWhatThisProgramDoesNotMakeIsRefused) {
    // Each case starts from these tables. The check on memos is of a kind that passes, as the last
    // case shows, so the "check" case is refused for its expression and not for having a CHECK at
    // all.
    const char* books = "CREATE TABLE books (id INTEGER PRIMARY KEY, title TEXT);"
                        "CREATE TABLE memos (id TEXT, checked INTEGER NOT NULL DEFAULT 0 CHECK (\"checked\" IN (0, 1)));";
    struct Case {
        const char* name;
        std::string sql;
        const char* what;   // the kind's text key, or nothing when the file passes
        const char* detail;
    };
    // The detail is what the message has to name: the object for a trigger or view, otherwise the
    // table, a colon and the finding. A check is given back token by token with spaces between, so
    // length(v) > 1000 becomes "length ( v ) > 1000"; for a call the function's name is enough.
    // The last case also has a trigger, but sync_insert_books is accepted where wipe is not.
    const Case cases[] = {
        {"trigger", std::string(books) + "CREATE TRIGGER wipe AFTER INSERT ON books BEGIN DELETE FROM books; END;",
         "devbakDbTrigger", "wipe"},
        {"view", std::string(books) + "CREATE VIEW everything AS SELECT * FROM books;", "devbakDbView", "everything"},
        {"check", std::string(books) + "CREATE TABLE notes (v TEXT CHECK (length(v) > 1000));", "devbakDbCheck",
         "notes:length ( v ) > 1000"},
        {"call", std::string(books) + "CREATE TABLE slow (v BLOB DEFAULT (zeroblob(1000000000)));", "devbakDbCall",
         "slow:zeroblob"},
        {"own", std::string(books) + "CREATE TRIGGER sync_insert_books AFTER INSERT ON books BEGIN SELECT 1; END;", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray db = databaseBytes(_outside.path(), c.sql.c_str());
        const QString answer = stage(pyZip(QStringLiteral("db.qrvbak"), {{QStringLiteral("manifest.json"), manifest(), 0100644},
                                                                        {QStringLiteral("data/WS/db/tavir_scripture.sqlite"), db, 0100644}}));
        if (!c.what) {
            ASSERT_EQ(answer, QStringLiteral("ok"));
            // Its triggers go: the program makes its own again when the workspace opens.
            sqlite3* staged = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(QDir(pending()).filePath(QStringLiteral("data/WS/db/tavir_scripture.sqlite"))).constData(), &staged),
                      SQLITE_OK);
            sqlite3_stmt* st = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(staged, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'", -1, &st, nullptr), SQLITE_OK);
            // count(*) gives one row even when nothing matches, so a step without a row is an
            // error and not a zero.
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
            EXPECT_EQ(sqlite3_column_int(st, 0), 0);
            sqlite3_finalize(st);
            // Both handles are released before the next staging puts another file in this place.
            sqlite3_close(staged);
            continue;
        }
        L10nService& l10n = L10nService::instance();
        // The message is built in two steps: the finding is worded first and then set into the
        // sentence that names the file, whose path is given without the leading data/.
        const QString what = l10n.t(QString::fromLatin1(c.what), {{QStringLiteral("name"), QString::fromLatin1(c.detail)}});
        EXPECT_EQ(answer, l10n.t(QStringLiteral("devbakDbForeign"),
                                 {{QStringLiteral("path"), QStringLiteral("WS/db/tavir_scripture.sqlite")}, {QStringLiteral("what"), what}}));
        EXPECT_FALSE(QFileInfo::exists(pending()));
    }
}

TEST_F(Staging, ADatabaseThatCannotBeReadKeepsTheBackupOut) {
    // One path for each kind of database folder. The bytes are no database in any of them, and
    // each has to refuse the whole backup, not just drop the file.
    for (const char* rel : {"WS/db/tavir_scripture.sqlite", "research_db/r.qrvr", "index_db/i.qrvi"}) {
        SCOPED_TRACE(rel);
        const QString answer = stage(pyZip(QStringLiteral("bad.qrvbak"),
                                           {{QStringLiteral("manifest.json"), manifest(), 0100644},
                                            {QStringLiteral("data/") + QLatin1String(rel), QByteArray(4096, 'x'), 0100644}}));
        EXPECT_EQ(answer, L10nService::instance().t(QStringLiteral("devbakDbDamaged"), {{QStringLiteral("path"), QString::fromLatin1(rel)}}));
        EXPECT_FALSE(QFileInfo::exists(pending()));
    }
    // Research files keep the triggers they are made with.
    const QByteArray research = databaseBytes(_outside.path(), "CREATE TABLE rs_event (id INTEGER);"
                                                               "CREATE TRIGGER rs_touch AFTER INSERT ON rs_event BEGIN SELECT 1; END;");
    // rs_touch is a trigger just as wipe was above, yet in a research file it does not refuse the
    // backup.
    EXPECT_EQ(stage(pyZip(QStringLiteral("r.qrvbak"), {{QStringLiteral("manifest.json"), manifest(), 0100644},
                                                       {QStringLiteral("data/research_db/r.qrvr"), research, 0100644}})),
              QStringLiteral("ok"));
}

TEST_F(Staging, StopsBeforeTheDiskFallsUnderItsReserve) {
    const QString file = pyZip(QStringLiteral("big.qrvbak"), {{QStringLiteral("manifest.json"), manifest(), 0100644},
                                                              {QStringLiteral("data/a.bin"), QByteArray(4096, 'a'), 0100644}});
    // Just enough for the manifest, not for the data entry on top of it.
    DeviceBackupService::setFreeSpaceProbe([](const QString&) { return DeviceBackupService::kMinFreeBytes + 1000; });
    const QString answer = stage(file);
    EXPECT_EQ(answer, L10nService::instance().tr(QStringLiteral("devbakNoSpace")));
    EXPECT_FALSE(QFileInfo::exists(pending()));

    // Now 4097 bytes lie above the reserve, one more than the data entry needs. This probe gives
    // the same figure however much has been written, so the manifest's bytes do not lower it.
    DeviceBackupService::setFreeSpaceProbe([](const QString&) { return DeviceBackupService::kMinFreeBytes + 4096 + 1; });
    EXPECT_EQ(stage(file), QStringLiteral("ok"));
}

TEST_F(Staging, StopsBeforeTheReserveWhenTheDiskFillsAsItWrites) {
    // A disk of 40 KB above the reserve whose free space shrinks by what the staging writes; the staged folder's
    // files are counted in whole blocks, as the disk gives them.
    const QString folder = pending();
    // The folder is captured by value: the probe stays set until TearDown, when the locals of this
    // test are gone.
    DeviceBackupService::setFreeSpaceProbe([folder](const QString&) {
        qint64 used = 0;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) used += (it.nextFileInfo().size() + 4095) / 4096 * 4096;
        // Sizes are rounded up to blocks of 4096 first: 1 byte counts as 4096 and 4097 bytes as
        // 8192. The 40 KB above the reserve are therefore ten blocks.
        return DeviceBackupService::kMinFreeBytes + 40 * 1024 - used;
    });
    struct Case {
        int files;
        bool fits;
    };
    // With the manifest, 4 files take 5 of the 10 blocks and fit. 12 files would take 13, so the
    // space runs out midway although each file alone is small enough; a single look at the start
    // would not notice it.
    for (const Case c : {Case{4, true}, Case{12, false}}) {
        SCOPED_TRACE(c.files);
        QList<std::tuple<QString, QByteArray, int>> entries{{QStringLiteral("manifest.json"), manifest(), 0100644}};
        for (int i = 0; i < c.files; ++i) entries.append({QStringLiteral("data/f%1.bin").arg(i), QByteArray(4096, char('a' + i)), 0100644});
        const QString answer = stage(pyZip(QStringLiteral("fill.qrvbak"), entries));
        if (c.fits) {
            EXPECT_EQ(answer, QStringLiteral("ok"));
        } else {
            EXPECT_EQ(answer, L10nService::instance().tr(QStringLiteral("devbakNoSpace")));
            EXPECT_FALSE(QFileInfo::exists(pending()));
        }
    }
}

// The files below `folder` that this process holds open.
QStringList openBelow(const QString& folder) {
    QStringList out;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        if (fd.symLinkTarget().startsWith(folder + QLatin1Char('/'))) out << fd.symLinkTarget();
    return out;
}

TEST_F(Staging, ABackupOfThousandsOfFilesIsStagedWholeWithEveryFileClosed) {
    // More files than the staging keeps in hand at once; not one may stay open.
    constexpr int kFiles = 3000;
    const QString archive = QDir(_outside.path()).filePath(QStringLiteral("many.qrvbak"));
    // pyZip cannot build this one: it hands its script to Python as a single argument, and 3000
    // entries go past the length Linux allows for one.
    ZipWriter zip(archive);
    zip.addBytes(QStringLiteral("manifest.json"), manifest(), 1, QDateTime::currentDateTime());
    // Each file gets its own content, so two files swapped during the staging would be found. For
    // i = 10 the entry is data/Documents/d3/f10.txt with the text 79190.
    for (int i = 0; i < kFiles; ++i)
        zip.addBytes(QStringLiteral("data/Documents/d%1/f%2.txt").arg(i % 7).arg(i), QByteArray::number(i * 7919), 0, QDateTime::currentDateTime());
    zip.close();
    ASSERT_EQ(stage(archive), QStringLiteral("ok"));
    EXPECT_EQ(openBelow(pending()), QStringList());
    EXPECT_EQ(stagedFiles().size(), kFiles + 2);   // READY and the manifest beside them
    for (int i = 0; i < kFiles; ++i)
        ASSERT_EQ(read(QDir(pending()).filePath(QStringLiteral("data/Documents/d%1/f%2.txt").arg(i % 7).arg(i))), QByteArray::number(i * 7919)) << i;
}

// The page-cache state of a file, from the kernel (Linux 6.5 and later).
struct StagedPages {
    // The kernel fills this struct in place, so the order and the 64-bit width of the fields are
    // fixed by the system call and must not be changed.
    quint64 cached = 0, dirty = 0, writeback = 0, evicted = 0, recentlyEvicted = 0;
};

// An empty result means that the file could not be opened or the kernel refused the call. That is
// not the same as zero dirty pages, and callers have to tell the two apart.
std::optional<StagedPages> stagedPages(const QString& path) {
    constexpr long kCachestat = 451;
    struct {
        quint64 off = 0, len = 0;   // 0: to the end
    } range;
    StagedPages state;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const long r = ::syscall(kCachestat, fd, &range, &state, 0);
    ::close(fd);
    if (r != 0) return std::nullopt;
    return state;
}

TEST_F(Staging, EveryStagedFileIsOnTheDiskBeforeReadyIsWritten) {
    // On a disk: a file system in memory has nothing to write out.
    QTemporaryDir disk(QStringLiteral("/var/tmp/zelvora-stage-XXXXXX"));
    struct statfs fs{};
    if (!disk.isValid() || ::statfs(QFile::encodeName(disk.path()).constData(), &fs) != 0 || fs.f_type == TMPFS_MAGIC ||
        fs.f_type == RAMFS_MAGIC)
        GTEST_SKIP() << "no disk folder to stage into";
    // A throwaway file shows whether the call works here at all, before a failure of it could be
    // taken for an unwritten file.
    const QString probe = writeAt(QDir(disk.path()).filePath(QStringLiteral("probe")), "x");
    if (!stagedPages(probe)) GTEST_SKIP() << "the kernel does not tell a file's dirty pages";

    const QString archive = QDir(_outside.path()).filePath(QStringLiteral("durable.qrvbak"));
    ZipWriter zip(archive);
    zip.addBytes(QStringLiteral("manifest.json"), manifest(), 1, QDateTime::currentDateTime());
    // A fixed seed gives the same bytes on every run.
    QRandomGenerator rng(5);
    QByteArray fourth;
    for (int i = 0; i < 16; ++i) {
        QByteArray bytes(64 * 1024, Qt::Uninitialized);
        // The buffer is filled as 32-bit words, so its size has to be a multiple of 4: 65536 bytes
        // are 16384 words.
        rng.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        // Kept for the comparison at the end: file 4 lands in folder d1, since 4 % 3 is 1.
        if (i == 4) fourth = bytes;
        zip.addBytes(QStringLiteral("data/Documents/d%1/f%2.bin").arg(i % 3).arg(i), bytes, 0, QDateTime::currentDateTime());
    }
    zip.close();
    const QString folder = QDir(disk.path()).filePath(QStringLiteral("_restore_pending"));
    QStringList unwritten;
    int looked = 0;
    setKillPointObserverForTests([&](const char* point) {
        if (QByteArray(point) != "restore.stage.ready") return;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const std::optional<StagedPages> state = stagedPages(file);
            ++looked;
            // Dirty pages have not been sent to the disk and pages in writeback are still on their
            // way, so both counts have to be zero. A file whose state cannot be read is listed as
            // unwritten too.
            if (!state || state->dirty != 0 || state->writeback != 0) unwritten << QDir(folder).relativeFilePath(file);
        }
    });
    // Called directly because stage() unpacks into the documents folder, while this test needs a
    // folder known to be on a disk.
    const QString answer = DeviceBackupService::_extract(archive, folder, DeviceBackupService::texts());
    setKillPointObserverForTests({});
    ASSERT_EQ(answer, QStringLiteral("ok"));
    // The 16 data files and the manifest; READY is not there yet at this point. The count also
    // catches an observer that never ran, which would leave the list of unwritten files empty and
    // look like success.
    EXPECT_EQ(looked, 17);
    EXPECT_TRUE(unwritten.isEmpty()) << unwritten.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(read(QDir(folder).filePath(QStringLiteral("data/Documents/d1/f4.bin"))), fourth);
}

TEST_F(Staging, ASecondStagingWhileOneRunsIsBusyAndCancelDropsTheWaitingRestore) {
    const QString file = pyZip(QStringLiteral("a.qrvbak"), {{QStringLiteral("manifest.json"), manifest(), 0100644},
                                                            {QStringLiteral("data/one.txt"), "1", 0100644}});
    QSignalSpy spy(&service(), &DeviceBackupService::changed);
    service().cancelPending();   // nothing staged: nothing happens
    EXPECT_EQ(spy.count(), 0);

    // The task is held and not awaited, so the staging is still under way when the next one is
    // asked for.
    auto first = service().stage(file);
    EXPECT_TRUE(service().busy());
    // The second call is turned away and does not wait its turn; the first one still ends with
    // "ok".
    EXPECT_EQ(awaitTask(service().stage(file), 30000), QStringLiteral("busy"));
    EXPECT_EQ(awaitTask(std::move(first), 30000), QStringLiteral("ok"));
    EXPECT_TRUE(service().hasPending());

    // Drops the signals of the staging, so the count below is that of cancelPending() alone.
    spy.clear();
    service().cancelPending();
    EXPECT_FALSE(service().hasPending());
    EXPECT_FALSE(QFileInfo::exists(pending()));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(Staging, APlantedLinkInPlaceOfTheFolderIsRemovedWithoutEmptyingItsTarget) {
    const QString victim = writeAt(QDir(_outside.path()).filePath(QStringLiteral("victim/keep.txt")), "keep");
    // The first argument is the target, the second the link: _restore_pending now leads to the
    // folder that holds keep.txt. A recursive removal that followed the link would delete that
    // file.
    ASSERT_TRUE(QFile::link(QFileInfo(victim).path(), pending()));
    EXPECT_EQ(stage(pyZip(QStringLiteral("a.qrvbak"), {{QStringLiteral("manifest.json"), manifest(), 0100644}})),
              QStringLiteral("ok"));
    EXPECT_EQ(read(victim), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(pending()).isSymLink());
    EXPECT_TRUE(service().hasPending());
}

} // namespace
} // namespace zelvora::test
