/*
 * Checks that a workspace can be handed to another device as one database copy plus a list of
 * files. The fixture builds a small workspace and contact folders under a temporary home, then
 * drives SyncSnapshot through manifest(), which makes or reuses the copy, and file(), which turns
 * an area and a relative path into a path on disk. The order matters: the "db" area has nothing to
 * give until a manifest has been made. Time comes from the fixture's own counter, so the reuse and
 * replacement of the copy are tested without waiting.
 */
#include "db/database.h"
#include "models/app_database.h"
#include "services/sync/store/sync_snapshot.h"
#include "services/sync/store/sync_store.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Makes the parent folders first, so tests can name deep paths directly. The ASSERT returns from
// this helper only: a failed open marks the test as failed, but the test body goes on.
void writeFile(const QString& path, const QByteArray& bytes = QByteArrayLiteral("x")) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Flattens each entry to "area:relative path", such as "ws:sources/notes.txt", and sorts the
// result, so the comparison does not depend on the order in which folders were walked.
QStringList listed(const nlohmann::ordered_json& manifest) {
    QStringList out;
    for (const auto& f : manifest.at("files"))
        out.append(QString::fromStdString(f.at("a").get<std::string>()) + u':' + QString::fromStdString(f.at("r").get<std::string>()));
    out.sort();
    return out;
}

// A workspace folder with its database, a book 12 and a journal, and the contact folders.
class Snapshot : public ::testing::Test {
  protected:
    void SetUp() override {
        ws = QDir(home.path()).filePath(QStringLiteral("ws"));
        docs = QDir(home.path()).filePath(QStringLiteral("Documents"));
        db = AppDatabase::openForPath(ws + QStringLiteral("/db/tavir_scripture.sqlite"));
        // Book 12 is the one book inserted here. Files named after book 7 therefore belong to no
        // book in this database, which the manifest test relies on.
        db->sql().exec(QStringLiteral("INSERT INTO books (id, code, title_en, title_ko) VALUES (12, 'b12', 'B', 'ㅂ')"));
        db->sql().exec(QStringLiteral("CREATE TABLE app_lists (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL, d TEXT NOT NULL DEFAULT '')"));
        store = std::make_shared<SyncStore>(db->connection(), [](const QString&) { return std::optional<QString>(); });
        store->install(QStringLiteral("dMEMEMEMEMEME"));
        // The lambda reads the member at call time, so a test moves the snapshot's clock just by
        // adding milliseconds to now.
        snapshot.clock = [this] { return now; };
    }
    nlohmann::ordered_json manifest() { return awaitTask(snapshot.manifest(db, ws, docs), 60000); }

    // Declared first, so it is destroyed last: the snapshot, the store and the database are
    // released before the temporary home that holds their files.
    TempHome home;
    QString ws, docs;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SyncStore> store;
    SyncSnapshot snapshot;
    qint64 now = 1'800'000'000'000;
};

TEST_F(Snapshot, TheManifestListsTheWorkspaceFilesButNotTheDatabaseOrLeftovers) {
    writeFile(ws + QStringLiteral("/workspace.json"));
    writeFile(ws + QStringLiteral("/sources/book_12.json"));
    // Book 7 is not in the database, so this file and its cover below must be missing from the
    // list, while those of book 12 stay. notes.txt names no book and stays too.
    writeFile(ws + QStringLiteral("/sources/book_7.json"));
    writeFile(ws + QStringLiteral("/sources/notes.txt"));
    writeFile(ws + QStringLiteral("/bookImages/book_12_cover.png"));
    writeFile(ws + QStringLiteral("/bookImages/book_7_cover.png"));
    // An unfinished download, a system leftover and a cached sound file: three kinds that must not
    // be offered to the other device.
    writeFile(ws + QStringLiteral("/media/clip.mp3.part"));
    writeFile(ws + QStringLiteral("/media/deep/.DS_Store"));
    writeFile(ws + QStringLiteral("/tts_cache/a.wav"));
    writeFile(ws + QStringLiteral("/receipts/r1.jpg"), QByteArray(5, 'r'));
    writeFile(docs + QStringLiteral("/ContactPhotos/ann.jpg"));
    // The contact folder is listed at its top level only, so this nested file stays out, whereas
    // workspace files are found inside subfolders.
    writeFile(docs + QStringLiteral("/ContactPhotos/sub/nested.jpg"));
    const nlohmann::ordered_json m = manifest();
    // The expected entries stand in sorted order because listed() sorts. workspace.json is absent
    // as well, although it lies in the workspace root.
    EXPECT_EQ(listed(m), (QStringList{QStringLiteral("contact_photos:ann.jpg"), QStringLiteral("ws:bookImages/book_12_cover.png"),
                                      QStringLiteral("ws:receipts/r1.jpg"), QStringLiteral("ws:sources/book_12.json"),
                                      QStringLiteral("ws:sources/notes.txt")}));
    EXPECT_GT(m.at("dbSize").get<qint64>(), 0);
    const std::vector<std::string> keys{"seq", "dbSize", "files"};
    std::vector<std::string> order;
    // ordered_json keeps the insertion order, so this loop really compares the order of the keys
    // and not just their names.
    for (const auto& [k, v] : m.items())
        order.push_back(k);
    EXPECT_EQ(order, keys);
}

TEST_F(Snapshot, TheCopyIsPrivateSoundAndReachesAsFarAsItsOwnJournal) {
    db->sql().exec(QStringLiteral("INSERT INTO app_lists (k, v, d) VALUES ('a', '1', '')"));
    // The manifest call makes the copy; file() below only hands out its path.
    const nlohmann::ordered_json m = manifest();
    const std::optional<QString> path = snapshot.file(QStringLiteral("db"), QString(), ws, docs);
    ASSERT_TRUE(path.has_value());
    // Masking with the group and other read bits must leave nothing, so only the owner may read
    // the copy.
    EXPECT_EQ(QFileInfo(*path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    EXPECT_FALSE(path->startsWith(QDir::tempPath() + QStringLiteral("/uvb_snap_"))) << "not in the shared temporary folder";
    QProcess check;
    // Uses the sqlite3 command line program, which must be on the PATH. If it cannot be started,
    // waitForFinished returns false and the test stops at the assertion.
    check.start(QStringLiteral("sqlite3"), {*path, QStringLiteral("PRAGMA integrity_check")});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(check.readAllStandardOutput()).trimmed(), QStringLiteral("ok"));
    // A change after the copy is not in it: the joiner pulls it after the copy's own high-water mark.
    const qint64 copied = SyncSnapshot::snapshotSeq(*path);
    EXPECT_EQ(m.at("seq").get<qint64>(), copied);
    EXPECT_EQ(copied, store->maxSeq());
    db->sql().exec(QStringLiteral("INSERT INTO app_lists (k, v, d) VALUES ('b', '2', '')"));
    // The clock has not moved, so this second manifest reuses the copy. Its seq must come from the
    // copy and not from the live store, which is already further on; otherwise the joiner would
    // skip row 'b'.
    EXPECT_EQ(manifest().at("seq").get<qint64>(), copied) << "the reused copy still answers its own seq";
    EXPECT_GT(store->maxSeq(), copied);
}

TEST_F(Snapshot, OneCopyServesTenMinutesThenANewOneReplacesIt) {
    manifest();
    const QString first = *snapshot.path();
    now += 10000;
    manifest();
    EXPECT_EQ(*snapshot.path(), first);
    // The copy is now 10,000 + 660,000 = 670,000 ms old, and 660,000 ms have passed since its last
    // use. Both are beyond ten minutes (600,000 ms), so the test holds whichever moment the age is
    // counted from.
    now += 11 * 60000;
    manifest();
    EXPECT_NE(*snapshot.path(), first);
    EXPECT_FALSE(QFile::exists(first)) << "the replaced copy is removed";
    const QString second = *snapshot.path();
    snapshot.discard();
    EXPECT_FALSE(QFile::exists(second));
}

TEST_F(Snapshot, FilePathsStayInsideTheirArea) {
    // Must run before anything calls manifest(), as it checks the state in which no copy exists.
    EXPECT_FALSE(snapshot.file(QStringLiteral("db"), QString(), ws, docs).has_value()) << "no copy before a manifest";
    EXPECT_FALSE(snapshot.file(QStringLiteral("mail"), QStringLiteral("x"), ws, docs).has_value());
    writeFile(ws + QStringLiteral("/sources/notes.txt"));
    // The expected value is the canonical path, so the comparison also holds where the temporary
    // home is itself reached through a link.
    EXPECT_EQ(snapshot.file(QStringLiteral("ws"), QStringLiteral("sources/notes.txt"), ws, docs),
              QFileInfo(ws + QStringLiteral("/sources/notes.txt")).canonicalFilePath());
    writeFile(home.path() + QStringLiteral("/secret.txt"));
    // By its name the link lies inside the workspace; only resolving it shows that the target is
    // outside.
    ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/secret.txt"), ws + QStringLiteral("/sources/link.txt")));
    EXPECT_FALSE(snapshot.file(QStringLiteral("ws"), QStringLiteral("sources/link.txt"), ws, docs).has_value())
        << "a link that leaves the workspace is refused";
    writeFile(docs + QStringLiteral("/ContactCards/c.vcf"));
    EXPECT_TRUE(snapshot.file(QStringLiteral("contact_cards"), QStringLiteral("c.vcf"), ws, docs).has_value());
    EXPECT_FALSE(snapshot.file(QStringLiteral("contact_cards"), QStringLiteral("../ContactPhotos/x"), ws, docs).has_value());
}

TEST_F(Snapshot, NoWorkspaceGivesTheErrorManifest) {
    const nlohmann::ordered_json m = awaitTask(snapshot.manifest(nullptr, QString(), docs));
    // Compares the whole object, so the error answer must carry no seq, dbSize or files next to
    // err.
    EXPECT_EQ(m, (nlohmann::ordered_json{{"err", "noworkspace"}}));
}

} // namespace
} // namespace zelvora::test
