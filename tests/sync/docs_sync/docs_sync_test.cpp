/*
 * Tests how DocsSync keeps three records in step: the files under Documents and Pilgrim, the
 * shared map in the list store, and its own state file with the members pub, applied and pending.
 * A scan carries local changes into the map; an apply carries map items to the disk side, by
 * queueing a fetch, recording a copy already there or deleting one. Each test binds the store
 * first, installs a recording queue if it looks at fetches, and then starts the sync, because
 * start reads the state file and arms the timers. Most tests put the timers an hour away and call
 * scan and apply themselves; the last ones test the timers.
 */
#include "models/app_database.h"
#include "services/sync/adapters/docs_sync.h"
#include "services/sync/adapters/item_sync.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/library/media_file_kinds.h"
#include "support/await_task.h"
#include "support/temp_home.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>
#include "support/qtry.h"

using namespace zelvora;
using json = nlohmann::ordered_json;

// Every test starts the process-wide sync once; CTest runs each test in its own process.
namespace {

constexpr int hour = 3600 * 1000;

// Only notes what would be fetched and transfers nothing. A test that wants a fetched file to
// arrive writes it to the disk itself.
struct RecordingQueue : MissingFileQueue {
    std::vector<std::pair<QString, QString>> added;
    void addMissingFile(const QString& kind, const QString& name) override { added.emplace_back(kind, name); }
};
using Added = std::vector<std::pair<QString, QString>>;

QString docs() {
    return MediaSync::docsDir();
}
// Maps to the id prefix "docs:", with "|" in place of "/": inDocs("Sub/a.pdf") is the item
// "docs:Sub|a.pdf". Files from inPilgrim have the prefix "pilgrim:" in the same way.
QString inDocs(const QString& rel) {
    return docs() + QStringLiteral("/Documents/") + rel;
}
QString inPilgrim(const QString& rel) {
    return docs() + QStringLiteral("/Pilgrim/") + rel;
}
QString stateFile() {
    return docs() + QStringLiteral("/.docsync.json");
}

// Replaces an existing file. A failed assertion leaves only this helper, not the calling test. The
// file is closed on return, so its size and time are final when a scan follows.
void writeFile(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
// Fills the file with one repeated letter, so two files of the same size made this way also have
// the same content and hash.
void writeFile(const QString& path, qint64 size) {
    writeFile(path, QByteArray(size, 'x'));
}

// The table has to be there before a test puts or reads the map. Every test keeps the returned
// pointer until its end, so the database stays open throughout.
std::shared_ptr<AppDatabase> bindStore() {
    QDir().mkpath(docs());
    auto db = AppDatabase::openForPath(test::TempHome::current()->path() + QStringLiteral("/ws.sqlite"));
    listDbSyncService().ensureTableAndReload(*db);
    return db;
}

// A missing key reads as an empty object, so contains() works before anything was published.
// Unreadable text gives a discarded value instead of an exception.
json remoteMap() {
    const auto text = listDbSyncService().get(DocsSync::mapKey);
    return text ? json::parse(text->toStdString(), nullptr, false) : json::object();
}
// Replaces the whole map and merges nothing: items that a test leaves out are gone from the store.
// After start this change also sets off the registered applier, as the first test shows.
void putRemote(const json& map) {
    listDbSyncService().put(DocsSync::mapKey, QString::fromStdString(map.dump()));
}
// Gives a null value when there is no state file.
json readState() {
    QFile f(stateFile());
    if (!f.open(QIODevice::ReadOnly)) return json();
    return json::parse(f.readAll().toStdString(), nullptr, false);
}
// Built from size and modification time as they are now, so take it after the last write to the
// file. Content alone does not enter into it.
QString signatureOf(const QString& path) {
    const QFileInfo info(path);
    return DocsSync::signatureOf({info.size(), info.lastModified().toMSecsSinceEpoch()});
}

// What sha256sum prints for a file: the hash a published item must carry.
std::string sha256sum(const QString& path) {
    // Computed by an outside program, so the expected hash does not depend on the code under test.
    // The tool prints the hash, blanks and the name; the part before the first blank is the hash.
    // The failure text can never equal a hash.
    QProcess p;
    p.start(QStringLiteral("sha256sum"), {path});
    if (!p.waitForFinished(30000)) return "<sha256sum failed>";
    return QString::fromLatin1(p.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0).toStdString();
}

DocsSync& docsSync() {
    return DocsSync::instance();
}
// Timers far away, so only the test decides when a scan runs.
void startManual() {
    // The first value is the delay between a kick and its scan, the second the period of repeated
    // scans. It is set before start, which already gives the first kick.
    DocsSync::setTiming({hour, hour});
    DocsSync::start();
}
// Changed files are hashed while listing; a file of the size limit takes a while on a busy machine.
void scanNow() {
    test::awaitTask(docsSync().scan(), 60000);
}
void applyNow() {
    test::awaitTask(docsSync().apply());
}
std::shared_ptr<RecordingQueue> installQueue() {
    // The same object goes to MediaSync and back to the test, so the test can read what was added.
    auto queue = std::make_shared<RecordingQueue>();
    MediaSync::setStore(queue);
    return queue;
}

} // namespace

TEST(DocsSync, StartRunsOnceAndRegistersTheDocsApplier) {
    auto db = bindStore();
    auto queue = installQueue();
    // Must be written before start, the one moment at which the state is read. The entries for
    // old.txt need no file on disk, as no scan runs in this test.
    writeFile(stateFile(), QByteArray(R"({"pub":{"docs:old.txt":"3:1"},"applied":{"docs:old.txt":7},"pending":{}})"));

    EXPECT_FALSE(docsSync().started());
    startManual();
    ASSERT_TRUE(docsSync().started());
    EXPECT_EQ(docsSync().published().keys(), QStringList{QStringLiteral("docs:old.txt")});
    EXPECT_EQ(docsSync().published().value(QStringLiteral("docs:old.txt")), QStringLiteral("3:1"));
    EXPECT_EQ(docsSync().appliedStamps().value(QStringLiteral("docs:old.txt")), 7);

    // A second start reads nothing again.
    QFile::remove(stateFile());
    // Holds another id than the first file, so a second reading would show up as docs:other.txt in
    // the published list.
    writeFile(stateFile(), QByteArray(R"({"pub":{"docs:other.txt":"1:1"}})"));
    DocsSync::start();
    EXPECT_EQ(docsSync().published().keys(), QStringList{QStringLiteral("docs:old.txt")});

    // A change of the list store runs the registered applier without being asked.
    putRemote(json{{"docs:new.txt", {{"ts", 50}, {"v", {{"s", 3}}}}}});
    QTRY_VERIFY_WITH_TIMEOUT(docsSync().pendingSizes().contains(QStringLiteral("docs:new.txt")), 3000);
    EXPECT_EQ(docsSync().pendingSizes().value(QStringLiteral("docs:new.txt")), 3);
    // The id is split at the colon into kind and name: "docs:new.txt" is queued as "docs" and
    // "new.txt".
    EXPECT_EQ(queue->added, (Added{{QStringLiteral("docs"), QStringLiteral("new.txt")}}));
}

TEST(DocsSync, ScanAndApplyWaitForStart) {
    auto db = bindStore();
    auto queue = installQueue();
    writeFile(inDocs(QStringLiteral("a.txt")), 5);
    putRemote(json{{"docs:b.txt", {{"ts", 50}, {"v", {{"s", 3}}}}}});
    // Both tasks finish without doing anything before start: no item for a.txt, no fetch for
    // b.txt, and no state file.
    scanNow();
    applyNow();
    EXPECT_FALSE(remoteMap().contains("docs:a.txt"));
    EXPECT_TRUE(queue->added.empty());
    EXPECT_FALSE(QFileInfo::exists(stateFile()));
}

TEST(DocsSync, UnreadableStateStartsEmptyAndIsRewritten) {
    auto db = bindStore();
    // The text breaks off inside an object, so it cannot be parsed at all, unlike the state in the
    // next test, where only some members are wrong.
    writeFile(stateFile(), QByteArray("{\"pub\": {\"docs:a.txt\": "));
    writeFile(inDocs(QStringLiteral("a.txt")), 5);
    startManual();
    EXPECT_TRUE(docsSync().published().isEmpty());
    EXPECT_TRUE(docsSync().appliedStamps().isEmpty());

    scanNow();
    const json map = remoteMap();
    ASSERT_TRUE(map.contains("docs:a.txt"));
    // The stamp depends on the clock, so the expected state is built from the one found in the
    // map. The scan has to record that same number under applied.
    const qint64 stamp = map["docs:a.txt"]["ts"].get<qint64>();
    // ordered_json compares objects in the order of their members, so this also fixes the order
    // pub, applied, pending in the file.
    const json expected = {{"pub", {{"docs:a.txt", signatureOf(inDocs(QStringLiteral("a.txt"))).toStdString()}}},
                           {"applied", {{"docs:a.txt", stamp}}},
                           {"pending", json::object()}};
    EXPECT_EQ(readState(), expected);
}

TEST(DocsSync, StateMembersOfTheWrongShapeAreLeftOut) {
    auto db = bindStore();
    writeFile(stateFile(), QByteArray(R"({"pub":[1,2],"applied":{"docs:a":"x","docs:b":9},)"
                                      R"("pending":{"docs:c":12,"docs:d":null}})"));
    startManual();
    // pub is a list instead of an object, so all of it is dropped. In the other two members only
    // the bad entries go: the text "x" for docs:a and the null for docs:d, while 9 and 12 are
    // kept.
    EXPECT_TRUE(docsSync().published().isEmpty());
    EXPECT_EQ(docsSync().appliedStamps().keys(), QStringList{QStringLiteral("docs:b")});
    EXPECT_EQ(docsSync().appliedStamps().value(QStringLiteral("docs:b")), 9);
    EXPECT_EQ(docsSync().pendingSizes().keys(), QStringList{QStringLiteral("docs:c")});
    EXPECT_EQ(docsSync().pendingSizes().value(QStringLiteral("docs:c")), 12);
}

TEST(DocsSync, ScanPublishesNewChangedAndRemovedFiles) {
    auto db = bindStore();
    writeFile(inDocs(QStringLiteral("Sub/a.pdf")), 1234);
    writeFile(inPilgrim(QStringLiteral("trip.txt")), 10);
    writeFile(inPilgrim(QStringLiteral("maps/m.png")), 2);
    // Names that start with a dot are left out wherever they are: a folder, a folder inside a
    // visible one, and a plain file.
    writeFile(inDocs(QStringLiteral(".hidden/x.txt")), 1);
    writeFile(inDocs(QStringLiteral("Sub/.git/config")), 1);
    writeFile(inDocs(QStringLiteral(".dotfile")), 1);
    writeFile(inDocs(QStringLiteral("b.pdf.part")), 1);
    // "|" stands for "/" in ids. This file would get the id docs:bar|name.txt, the same as a file
    // name.txt in a folder bar, so it is not published.
    writeFile(inDocs(QStringLiteral("bar|name.txt")), 1);
    startManual();
    scanNow();

    json map = remoteMap();
    QStringList ids;
    for (const auto& [id, item] : map.items()) ids << QString::fromStdString(id);
    // Sorted so that the comparison does not depend on the order in which the scan lists the
    // folders.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("docs:Sub|a.pdf"), QStringLiteral("pilgrim:maps|m.png"),
                                QStringLiteral("pilgrim:trip.txt")}));
    const json a = map["docs:Sub|a.pdf"];
    // The item carries size and hash, in this order, since the comparison includes it.
    EXPECT_EQ(a["v"], (json{{"s", 1234}, {"h", sha256sum(inDocs(QStringLiteral("Sub/a.pdf")))}}));
    const qint64 first = a["ts"].get<qint64>();
    EXPECT_GT(first, 0);
    // Publishing also counts as applying: with its own stamp recorded, the device does not take
    // its item for news from elsewhere.
    EXPECT_EQ(docsSync().appliedStamps().value(QStringLiteral("docs:Sub|a.pdf")), first);
    EXPECT_EQ(docsSync().published().value(QStringLiteral("docs:Sub|a.pdf")), signatureOf(inDocs(QStringLiteral("Sub/a.pdf"))));

    // Nothing changed: nothing is written.
    const int counter = listDbSyncService().changeCounter();
    scanNow();
    EXPECT_EQ(listDbSyncService().changeCounter(), counter);

    // Same size, new modification time: published again.
    QTest::qWait(5);
    {
        QFile f(inDocs(QStringLiteral("Sub/a.pdf")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Moves the time half a minute ahead while size and bytes stay. The signature changes and
        // the item gets a new stamp, but its hash below is still the same.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
    }
    scanNow();
    map = remoteMap();
    EXPECT_GT(map["docs:Sub|a.pdf"]["ts"].get<qint64>(), first);
    EXPECT_EQ(map["docs:Sub|a.pdf"]["v"], (json{{"s", 1234}, {"h", sha256sum(inDocs(QStringLiteral("Sub/a.pdf")))}}));

    // The whole Pilgrim folder gone: a tombstone for each of its files.
    ASSERT_TRUE(QDir(docs() + QStringLiteral("/Pilgrim")).removeRecursively());
    scanNow();
    map = remoteMap();
    for (const char* id : {"pilgrim:trip.txt", "pilgrim:maps|m.png"}) {
        SCOPED_TRACE(id);
        // A tombstone has "del" and no "v". The file also leaves the published list, so the next
        // scan does not report it as removed again.
        EXPECT_EQ(map[id]["del"], true);
        EXPECT_FALSE(map[id].contains("v"));
        EXPECT_FALSE(docsSync().published().contains(QString::fromLatin1(id)));
    }
    EXPECT_FALSE(map["docs:Sub|a.pdf"].contains("del"));
    // Three files were published and two are gone, which leaves the entry for Sub/a.pdf.
    EXPECT_EQ(readState()["pub"].size(), 1u);
}

TEST(DocsSync, SizeLimitIncludesFilesOfExactlyTheLimit) {
    auto db = bindStore();
    const QString path = inDocs(QStringLiteral("big.bin"));
    // Creates the folder and an empty file, which resize then grows to the wanted size.
    writeFile(path, 0);
    {
        QFile f(path);
        ASSERT_TRUE(f.resize(DocsSync::maxFileBytes + 1)); // sparse: no disk is used
    }
    startManual();
    scanNow();
    // One byte above the limit keeps the file out. Cutting that byte off below makes it
    // acceptable, so the limit itself is still allowed.
    EXPECT_FALSE(remoteMap().contains("docs:big.bin"));
    {
        QFile f(path);
        ASSERT_TRUE(f.resize(DocsSync::maxFileBytes));
    }
    scanNow();
    EXPECT_EQ(remoteMap()["docs:big.bin"]["v"]["s"], DocsSync::maxFileBytes);
}

TEST(DocsSync, LinksAreNotFollowed) {
    auto db = bindStore();
    const QString outside = test::TempHome::current()->path() + QStringLiteral("/outside");
    writeFile(outside + QStringLiteral("/secret.txt"), 6);
    writeFile(inDocs(QStringLiteral("plain.txt")), 1);
    // One link to a file and one to a folder, both leading outside. Followed, they would add
    // docs:link.txt and docs:linkdir|secret.txt; the map size of 1 rules out both.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/secret.txt"), inDocs(QStringLiteral("link.txt"))));
    ASSERT_TRUE(QFile::link(outside, inDocs(QStringLiteral("linkdir"))));
    startManual();
    scanNow();
    const json map = remoteMap();
    EXPECT_TRUE(map.contains("docs:plain.txt"));
    EXPECT_EQ(map.size(), 1u);
}

TEST(DocsSync, RemoteItemsAreQueuedRecordedOrDeleted) {
    auto db = bindStore();
    auto queue = installQueue();
    writeFile(inDocs(QStringLiteral("same.txt")), 4);
    writeFile(inDocs(QStringLiteral("gone.txt")), 4);
    startManual();
    // One item for each outcome. new|n.txt is not on disk and is queued. same.txt is there with
    // the announced 4 bytes and is only recorded. gone.txt is a deletion. nosize.txt has a value
    // without a size and is still queued.
    putRemote(json{{"docs:new|n.txt", {{"ts", 100}, {"v", {{"s", 3}}}}},
                   {"docs:same.txt", {{"ts", 100}, {"v", {{"s", 4}}}}},
                   {"docs:gone.txt", {{"ts", 100}, {"del", true}}},
                   {"pilgrim:nosize.txt", {{"ts", 100}, {"v", "x"}}}});
    applyNow();

    EXPECT_EQ(queue->added, (Added{{QStringLiteral("docs"), QStringLiteral("new|n.txt")},
                                   {QStringLiteral("pilgrim"), QStringLiteral("nosize.txt")}}));
    EXPECT_EQ(docsSync().pendingSizes().value(QStringLiteral("docs:new|n.txt")), 3);
    // -1 stands for a size that was not announced, which differs from an announced size of 0.
    EXPECT_EQ(docsSync().pendingSizes().value(QStringLiteral("pilgrim:nosize.txt")), -1);
    EXPECT_FALSE(docsSync().pendingSizes().contains(QStringLiteral("docs:same.txt")));
    // The copy already here is recorded as published with its present signature, so the next scan
    // sees no change and does not send it back.
    EXPECT_EQ(docsSync().published().value(QStringLiteral("docs:same.txt")), signatureOf(inDocs(QStringLiteral("same.txt"))));
    // This device never published gone.txt: the tombstone leaves it, and the next scan offers it.
    EXPECT_TRUE(QFileInfo::exists(inDocs(QStringLiteral("gone.txt"))));
    EXPECT_TRUE(QFileInfo::exists(inDocs(QStringLiteral("same.txt"))));
    for (const QString& id : docsSync().appliedStamps().keys()) EXPECT_EQ(docsSync().appliedStamps().value(id), 100);
    // All items are stamped as applied, the tombstone that deleted nothing included. This is what
    // keeps the second apply below from handling them again.
    EXPECT_EQ(docsSync().appliedStamps().size(), 4);
    EXPECT_EQ(readState()["pending"]["docs:new|n.txt"], 3);

    // Already applied: nothing is queued again.
    applyNow();
    EXPECT_EQ(queue->added.size(), 2u);

    // The fetched file arrives at the announced size: recorded, not published back. The scan
    // offers only the file the tombstone left here.
    writeFile(inDocs(QStringLiteral("new/n.txt")), 3);
    scanNow();
    // The stamp is still the remote one. A new stamp here would send the file back to the device
    // it came from as a change.
    EXPECT_EQ(remoteMap()["docs:new|n.txt"]["ts"], 100);
    EXPECT_EQ(remoteMap()["docs:gone.txt"]["v"]["s"], 4);
    EXPECT_FALSE(docsSync().pendingSizes().contains(QStringLiteral("docs:new|n.txt")));
    EXPECT_EQ(docsSync().published().value(QStringLiteral("docs:new|n.txt")), signatureOf(inDocs(QStringLiteral("new/n.txt"))));
    EXPECT_TRUE(readState()["pub"].contains("docs:new|n.txt"));
}

// A remote deletion removes the copy as this device published it; a copy changed here since is
// kept and published again, so the edit is not lost to the other device's deletion.
TEST(DocsSync, RemoteDeletionRemovesOnlyTheCopyAsPublished) {
    auto db = bindStore();
    writeFile(inDocs(QStringLiteral("x.txt")), 5);
    writeFile(inDocs(QStringLiteral("y.txt")), 5);
    startManual();
    scanNow();
    const qint64 mine = remoteMap()["docs:x.txt"]["ts"].get<qint64>();
    // The size goes from 5 to 8, so the signature no longer matches the published one, while y.txt
    // still matches its own. Without a scan in between, apply itself has to notice this.
    writeFile(inDocs(QStringLiteral("x.txt")), 8); // changed here, not yet scanned
    // Deleted on a device whose clock runs a minute ahead of this one's.
    const qint64 theirs = mine + 60000;
    putRemote(json{{"docs:x.txt", {{"ts", theirs}, {"del", true}}}, {"docs:y.txt", {{"ts", theirs}, {"del", true}}}});
    applyNow();
    EXPECT_FALSE(QFileInfo::exists(inDocs(QStringLiteral("y.txt"))));
    EXPECT_TRUE(QFileInfo::exists(inDocs(QStringLiteral("x.txt"))));
    // Dropping the published record makes the kept copy look new to the next scan, which then
    // publishes it again.
    EXPECT_FALSE(docsSync().published().contains(QStringLiteral("docs:x.txt")));
    scanNow();
    // The clock here still reads close to `mine`, which is about a minute below `theirs`. A stamp
    // taken from the clock alone would lose against the deletion, so the scan has to go above the
    // stamp already in the map.
    const json back = remoteMap()["docs:x.txt"];
    EXPECT_FALSE(back.contains("del"));
    EXPECT_EQ(back["v"]["s"], 8);
    // Stamped after the deletion it answers, or the other device would keep the deletion.
    EXPECT_GT(back["ts"].get<qint64>(), theirs);
}

// A copy of the announced size with other content is fetched; items without a hash keep the
// size-only check.
TEST(DocsSync, ACopyOfTheRightSizeWithOtherContentIsFetched) {
    auto db = bindStore();
    auto queue = installQueue();
    // All three files have the same 4 bytes, so size cannot tell them apart. What differs is the
    // item: a matching hash, a hash that is not the file's, and none.
    writeFile(inDocs(QStringLiteral("same.txt")), QByteArray("abcd"));
    writeFile(inDocs(QStringLiteral("other.txt")), QByteArray("abcd"));
    writeFile(inDocs(QStringLiteral("old.txt")), QByteArray("abcd"));
    const std::string h = sha256sum(inDocs(QStringLiteral("same.txt")));
    startManual();
    putRemote(json{{"docs:same.txt", {{"ts", 100}, {"v", {{"s", 4}, {"h", h}}}}},
                   {"docs:other.txt", {{"ts", 100}, {"v", {{"s", 4}, {"h", std::string(64, '0')}}}}},
                   {"docs:old.txt", {{"ts", 100}, {"v", {{"s", 4}}}}}});
    applyNow();
    EXPECT_EQ(queue->added, (Added{{QStringLiteral("docs"), QStringLiteral("other.txt")}}));
    EXPECT_TRUE(docsSync().published().contains(QStringLiteral("docs:same.txt")));
    EXPECT_TRUE(docsSync().published().contains(QStringLiteral("docs:old.txt")));
    // The local copy is still the wrong one: the scan neither takes it as arrived nor publishes it.
    const int counter = listDbSyncService().changeCounter();
    scanNow();
    EXPECT_EQ(listDbSyncService().changeCounter(), counter);
    // The default -5 separates a missing entry from the -1 of an unknown size.
    EXPECT_EQ(docsSync().pendingSizes().value(QStringLiteral("docs:other.txt"), -5), 4);
}

TEST(DocsSync, LocalChangesWaitWhileAFetchIsPending) {
    auto db = bindStore();
    auto queue = installQueue();
    const QString path = inDocs(QStringLiteral("x.txt"));
    writeFile(path, 5);
    startManual();
    scanNow();
    const qint64 mine = remoteMap()["docs:x.txt"]["ts"].get<qint64>();
    // One above the published stamp is enough to count as newer. The announced 9 bytes differ from
    // the 5 on disk, so a fetch is queued.
    putRemote(json{{"docs:x.txt", {{"ts", mine + 1}, {"v", {{"s", 9}}}}}});
    applyNow();
    ASSERT_EQ(docsSync().pendingSizes().value(QStringLiteral("docs:x.txt")), 9);
    EXPECT_EQ(queue->added, (Added{{QStringLiteral("docs"), QStringLiteral("x.txt")}}));

    // Everything down to the arrival has to leave this counter alone. A pending fetch holds back
    // an edited size (6 instead of 9) as well as a missing file, which would otherwise become a
    // tombstone and delete the file on other devices.
    const int counter = listDbSyncService().changeCounter();
    writeFile(path, 6); // edited here meanwhile
    scanNow();
    ASSERT_TRUE(QFile::remove(path)); // the transfer replaces the file
    scanNow();
    EXPECT_EQ(listDbSyncService().changeCounter(), counter);

    // At 9 bytes the file is taken as the fetched one: the pending entry goes, the signature is
    // recorded, and still nothing is written to the store.
    writeFile(path, 9);
    scanNow();
    EXPECT_EQ(listDbSyncService().changeCounter(), counter);
    EXPECT_FALSE(docsSync().pendingSizes().contains(QStringLiteral("docs:x.txt")));
    EXPECT_EQ(docsSync().published().value(QStringLiteral("docs:x.txt")), signatureOf(path));
}

TEST(DocsSync, HostileItemsAreMarkedAppliedAndOtherwiseIgnored) {
    auto db = bindStore();
    auto queue = installQueue();
    const QString outside = test::TempHome::current()->path() + QStringLiteral("/outside");
    // Files that a wrongly resolved id would reach: one outside the home of the docs, one beside
    // the synced folders, and one inside them.
    writeFile(outside + QStringLiteral("/victim.txt"), 6);
    writeFile(docs() + QStringLiteral("/top.txt"), 6);
    writeFile(inDocs(QStringLiteral("keep.txt")), 6);
    ASSERT_TRUE(QFile::link(outside, inDocs(QStringLiteral("link"))));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/victim.txt"), inDocs(QStringLiteral("victim-link.txt"))));
    startManual();

    const json fetch = {{"ts", 100}, {"v", {{"s", 6}}}};
    const json gone = {{"ts", 100}, {"del", true}};
    // Ids that must not lead to a file: parts that are "..", "." or empty, a leading slash, a
    // backslash, an empty name, a kind other than docs and pilgrim, no colon at all, a path
    // through a link or to one, and a zero byte. The last needs its length given: "docs:" is 5,
    // then "a", the zero byte and "b.txt" make 12; without it the text would end after "a".
    // Deletions aim at existing files, fetches mostly at new ones.
    const std::vector<std::pair<std::string, json>> items = {
        {"docs:..|top.txt", gone},
        {"docs:..|..|outside|victim.txt", gone},
        {"docs:..|..|outside|new.txt", fetch},
        {"docs:Sub||keep.txt", gone},
        {"docs:|keep.txt", gone},
        {"docs:.|keep.txt", gone},
        {"docs:/etc|passwd", fetch},
        {"docs:Sub\\keep.txt", fetch},
        {"docs:", fetch},
        {"other:keep.txt", gone},
        {":keep.txt", gone},
        {"docs", gone},
        {"research:keep.txt", gone},
        {"docs:link|victim.txt", gone},  // through a link to a folder outside
        {"docs:link|new.txt", fetch},
        {"docs:victim-link.txt", gone},   // a link itself
        {std::string("docs:a\0b.txt", 12), fetch},
    };
    std::vector<std::string> ids;
    json map = json::object();
    for (const auto& [id, item] : items) {
        ids.push_back(id);
        map[id] = item;
    }
    // Well formed, but announced one byte above the limit, so it is not fetched either.
    map["docs:huge.bin"] = json{{"ts", 100}, {"v", {{"s", DocsSync::maxFileBytes + 1}}}};
    map["docs:keep.txt"] = json{{"ts", "soon"}, {"del", true}}; // a stamp that is no number counts as 0
    putRemote(map);
    applyNow();

    EXPECT_TRUE(queue->added.empty());
    EXPECT_TRUE(docsSync().pendingSizes().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/victim.txt")));
    EXPECT_TRUE(QFileInfo::exists(docs() + QStringLiteral("/top.txt")));
    EXPECT_TRUE(QFileInfo(inDocs(QStringLiteral("victim-link.txt"))).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/new.txt")));
    // The 17 ids of the list plus huge.bin and keep.txt make 19. Refused items are stamped too, so
    // a later apply does not go through them again.
    EXPECT_EQ(docsSync().appliedStamps().size(), qsizetype(ids.size() + 2));
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        // A missing entry would give -5 and so fail visibly for the id named in the trace.
        EXPECT_EQ(docsSync().appliedStamps().value(QString::fromStdString(id), -5), 100);
    }
    // The one well-formed tombstone is recorded with its stamp 0; keep.txt was never published
    // here, so it stays.
    EXPECT_TRUE(QFileInfo::exists(inDocs(QStringLiteral("keep.txt"))));
    // Plain value() would return 0 for a missing entry as well; the default -5 proves that the 0
    // was recorded.
    EXPECT_EQ(docsSync().appliedStamps().value(QStringLiteral("docs:keep.txt"), -5), 0);
}

TEST(DocsSync, PeriodicTimerScansWithoutAKick) {
    auto db = bindStore();
    writeFile(inDocs(QStringLiteral("first.txt")), 1);
    // 50 ms from kick to scan and 400 ms between periodic scans.
    DocsSync::setTiming({50, 400});
    DocsSync::start();
    QTRY_VERIFY_WITH_TIMEOUT(remoteMap().contains("docs:first.txt"), 3000); // the kick of start
    // Written only after first.txt was published by the scan that start kicked. Nothing kicks
    // again, so second.txt can only be found by the periodic timer.
    writeFile(inDocs(QStringLiteral("second.txt")), 1);
    QTRY_VERIFY_WITH_TIMEOUT(remoteMap().contains("docs:second.txt"), 3000);
}

TEST(DocsSync, KicksInQuickSuccessionGiveOneLaterScan) {
    auto db = bindStore();
    writeFile(inDocs(QStringLiteral("a.txt")), 1);
    // Half a second of delay leaves room to watch the countdown, and the hour keeps the periodic
    // scan out of the result.
    DocsSync::setTiming({500, hour});
    DocsSync::start();
    for (int i = 0; i < 10; ++i) {
        docsSync().kick();
        // Still counting down after each kick, so no kick runs the scan directly.
        ASSERT_GT(docsSync().scanDueInMs(), 0);
    }
    // Part of the delay passes; a kick then starts it anew.
    ASSERT_TRUE(QTest::qWaitFor([] { return docsSync().scanDueInMs() >= 0 && docsSync().scanDueInMs() < 400; }, 15000));
    // Below 400 at this point. A kick that starts the delay anew brings it back to about 500; one
    // that was ignored would leave it at this value or lower.
    const int before = docsSync().scanDueInMs();
    EXPECT_FALSE(remoteMap().contains("docs:a.txt")) << "no scan while the kicks come";
    docsSync().kick();
    EXPECT_GT(docsSync().scanDueInMs(), before);
    QTRY_VERIFY_WITH_TIMEOUT(remoteMap().contains("docs:a.txt"), 15000);
    // -1 means that no kicked scan is due. Had the kicks been queued one by one, another would
    // still be waiting.
    EXPECT_EQ(docsSync().scanDueInMs(), -1) << "one scan for all the kicks";
}

TEST(DocsSync, MediaArrivalKicksAScan) {
    auto db = bindStore();
    // With the periodic scan an hour away, only a kick can publish the file in time.
    DocsSync::setTiming({50, hour});
    DocsSync::start();
    // The kick of start finds nothing.
    ASSERT_TRUE(QTest::qWaitFor([] { return docsSync().scanDueInMs() == -1 && !docsSync().busy(); }, 15000));
    // Written after the scan of start has ended; a scan still under way could pick the file up and
    // hide a missing kick.
    writeFile(inDocs(QStringLiteral("a.txt")), 1);
    EXPECT_EQ(docsSync().scanDueInMs(), -1) << "a new file alone kicks nothing";
    EXPECT_FALSE(remoteMap().contains("docs:a.txt"));
    MediaSync::arrived().bump();
    // Read right after the bump without waiting, so the arrival has to plan the scan at once. Zero
    // would also do, as only -1 means that none is due.
    EXPECT_GT(docsSync().scanDueInMs(), -1);
    QTRY_VERIFY_WITH_TIMEOUT(remoteMap().contains("docs:a.txt"), 15000);
}
