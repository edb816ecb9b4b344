/*
 * Plays several devices in one process to check how edited research cards travel between them. A
 * save on the active device writes its cards into an item map in that device's list store; deliver
 * or arrive merges such a map into the receiving store, and rsy2Apply writes what is newer into
 * the database file. The file keeps a mark per applied item, holding the item's time stamp, so an
 * item is not applied twice. Hub and list store are shared by all devices, so a device must be
 * activated before anything is loaded, saved or applied for it. Keys beginning with e: stand for
 * events and those with s: for stories.
 */
#include "research/research_hub/research_fixture.h"
#include "services/library/media_file_kinds.h"
#include "services/sync/adapters/item_sync.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/sync/adapters/research_doc_merge.h"
#include "support/await_task.h"
#include "util/iso_time.h"
#include "util/json_text.h"
#include "util/json_writer.h"

#include <QSignalSpy>
#include <QThread>

using namespace zelvora;
namespace rt = zelvora::test::rdb;

// Named, so that its helpers never meet those of the other files built in one unit with it.
namespace research_sync {

using Json = nlohmann::ordered_json;

const QString korea = QStringLiteral("qrv-research-korea");
// The key of the item map in the list store; it ends with the uuid of the database the items
// belong to.
const QString channel = QStringLiteral("syncmap:rdb:qrv-research-korea");
const QStringList firstEdition = {QStringLiteral("schema.sql"), QStringLiteral("edition_1.sql")};

// One of the user's devices: its own documents folder with its copy of the research file and its
// own workspace database, whose synced list store carries the item maps.
struct Device {
    QString docs, file;
    std::shared_ptr<AppDatabase> workspace;
    // Decides between setting up the hub and merely returning to this device's folder.
    bool started = false;

    // Builds the files only; the hub and the list store still work for whatever was active before.
    // The extra SQL runs after the edition scripts, so it can change shipped rows.
    Device(const QString& name, const QString& extraSql = {}) {
        docs = rt::freshDocs(name);
        file = rt::researchFileFrom(rt::hubFolderOf(docs) + QStringLiteral("/korea.qrvr"), firstEdition, extraSql);
        workspace = AppDatabase::openForPath(docs + QStringLiteral("/ws.sqlite"));
    }
    // Makes this device the one the hub and the list store work for.
    void activate() {
        // The store is bound to this device's workspace before the hub opens, so that hub and
        // store never work for two different devices afterwards.
        listDbSyncService().ensureTableAndReload(*workspace);
        if (!started)
            rt::startHubWith(docs, {file});
        else
            rt::theHub().init(docs);
        started = true;
        // Leaves only this method when it fails; the calling test goes on.
        ASSERT_EQ(rt::theHub().openFiles().size(), 1);
    }
    // Reads the device's own workspace directly and not through the shared store, so it also works
    // for a device that is not active.
    QString stored(const QString& key = channel) {
        return workspace->sql().scalar(QStringLiteral("SELECT v FROM app_lists WHERE k = ?"), {key}).toString();
    }
};

// What the sync service does when another device's version of the key arrives.
void deliver(Device& from, Device& to, const QString& key = channel) {
    // The receiver has to be active first, because the get and put below go to whichever workspace
    // the store is bound to.
    to.activate();
    const QString incoming = from.stored(key);
    ASSERT_FALSE(incoming.isEmpty());
    // Merges with what the receiver already holds instead of overwriting it, so a newer local item
    // survives. Nothing reaches the database file until applyNow runs.
    listDbSyncService().put(key, mergeItemMap(incoming, listDbSyncService().get(key).value_or(QString())));
}

// Like deliver, but with a map written by hand and for the device that is already active. Keys not
// named in the items stay in the stored map.
void arrive(const Json& items, const QString& key = channel) {
    listDbSyncService().put(key, mergeItemMap(JsonText::dump(items), listDbSyncService().get(key).value_or(QString())));
}

// Waits for the run to end and returns how many items were applied, not how many the map holds.
int applyNow() {
    return test::awaitTask(rt::theHub().rsy2Apply(), 30000);
}

using rt::cardIn;
using rt::loadNow;
using rt::rowOf;

// The marks are one JSON object in the file itself, such as {"e:e1": stamp}. A file that never got
// any reads as null.
Json marksOf(const QString& path) {
    auto db = rt::look(path);
    const QString text = db->scalar(QStringLiteral("SELECT v FROM rs_meta WHERE k = 'rsy2_applied'")).toString();
    db->close();
    return JsonText::parse(text);
}

Json jsonOf(const QVariantMap& row) {
    return JsonText::parse(row.value(QStringLiteral("json")).toString());
}

// A stamp later than any this process has made so far.
qint64 laterThan(qint64 ts) {
    // The clock may still show the same millisecond, so this waits until it has moved past the
    // given stamp. Two saves with equal stamps would have no clear winner.
    while (nowMs() <= ts)
        QThread::msleep(1);
    return nowMs();
}

TEST(ResearchSync, AnEditSavedOnOneDeviceIsAppliedOnTheOtherOnce) {
    Device a(QStringLiteral("sync-a")), b(QStringLiteral("sync-b"));
    a.activate();
    Json doc = loadNow();
    (*cardIn(doc, "events", "e1"))["title"] = "edited on A";
    (*cardIn(doc, "events", "e1"))["images"] = Json::array({"rdb:qrv-research-korea/m1"});
    doc["events"].push_back(Json{{"id", "r1700000000000_1"}, {"title", "new on A"}, {"track", "t"}});
    // Counts the changed and the new card; the untouched cards of the document are not saved
    // again.
    ASSERT_EQ(rt::theHub().saveDocMap(doc), 2);

    const Json published = JsonText::parse(a.stored());
    ASSERT_TRUE(published.is_object()) << a.stored().toStdString();
    // Both cards of one save carry the same stamp, as the next lines check.
    const qint64 ts = published["e:e1"]["ts"].get<qint64>();
    EXPECT_EQ(published["e:e1"]["json"], *cardIn(doc, "events", "e1"));
    EXPECT_EQ(published["e:r1700000000000_1"]["ts"], ts);
    EXPECT_EQ(marksOf(a.file), (Json{{"e:e1", ts}, {"e:r1700000000000_1", ts}})) << "A never applies its own items";
    EXPECT_EQ(applyNow(), 0);

    deliver(a, b);
    // Taken after the delivery, which activates the other device, so that only the apply run can
    // account for the changes measured below.
    const qint64 remote = rt::theHub().remoteCounter();
    const qint64 generation = rt::theHub().generation();
    QSignalSpy remoteChanged(&rt::theHub(), &ResearchDbHub::remoteChanged);
    EXPECT_EQ(applyNow(), 2);
    // One step for the whole run although two items were applied; the signal also comes once.
    EXPECT_EQ(rt::theHub().remoteCounter(), remote + 1);
    EXPECT_EQ(remoteChanged.count(), 1);
    EXPECT_GT(rt::theHub().generation(), generation);

    const QVariantMap e1 = rowOf(b.file, QStringLiteral("rs_event"), QStringLiteral("e1"));
    EXPECT_EQ(jsonOf(e1), *cardIn(doc, "events", "e1"));
    EXPECT_EQ(e1.value(QStringLiteral("title")).toString(), QStringLiteral("edited on A"));
    EXPECT_EQ(e1.value(QStringLiteral("edited")).toInt(), 1);
    EXPECT_EQ(e1.value(QStringLiteral("author")).toString(), QStringLiteral("sync"));
    const QVariantMap added = rowOf(b.file, QStringLiteral("rs_event"), QStringLiteral("r1700000000000_1"));
    // A card this file never shipped is stored as the user's own, while the author still tells
    // that it came through sync.
    EXPECT_EQ(added.value(QStringLiteral("origin")).toString(), QStringLiteral("mine"));
    EXPECT_EQ(added.value(QStringLiteral("author")).toString(), QStringLiteral("sync"));
    EXPECT_EQ(added.value(QStringLiteral("deleted")).toInt(), 0);
    auto look = rt::look(b.file);
    // The shipped text is kept aside when a remote edit replaces it, here the e1 of the first
    // edition.
    EXPECT_EQ(look->scalar(QStringLiteral("SELECT json FROM rs_orig WHERE id = 'e1' AND kind = 'rs_event'")).toString(),
              QStringLiteral(R"({"id":"e1","title":"one"})"));
    look->close();
    EXPECT_EQ(marksOf(b.file), (Json{{"e:e1", ts}, {"e:r1700000000000_1", ts}}));

    // The same map read again, here or after a restart: nothing is applied twice.
    EXPECT_EQ(applyNow(), 0);
    // Reading the files anew must not forget the marks.
    rt::theHub().rescan();
    EXPECT_EQ(applyNow(), 0);
    EXPECT_EQ(rt::theHub().remoteCounter(), remote + 1);
    EXPECT_EQ(rt::integrityOf(b.file), QStringLiteral("ok"));
}

// A save publishes each card as the text its row holds: the item map reads back as the same
// cards, and its text is byte for byte what writing that map gives.
TEST(ResearchSync, APublishedCardIsTheTextOfItsRow) {
    Device a(QStringLiteral("sync-text"));
    a.activate();
    Json doc = loadNow();
    Json& e1 = *cardIn(doc, "events", "e1");
    // Letters outside ASCII, an emoji, quotes, a line break and a control character, because the
    // row and the published map must write them in exactly the same way.
    e1["title"] = "은혜 🌿 \"따옴\"\n\x01";
    e1["lat"] = 37.1;
    e1["tags"] = Json::array({"a", nullptr, 2});
    // Adding to the array may move its cards, so the reference e1 is not used after this; later
    // reads look the card up again.
    doc["events"].push_back(Json{{"id", "r1700000000000_2"}, {"title", "새 카드"}, {"track", "t"}});
    ASSERT_EQ(rt::theHub().saveDocMap(doc), 2);

    const std::string text = a.stored().toStdString();
    // With exceptions turned off, broken text gives a value that is no object, and the next line
    // reports it with the text.
    const Json published = Json::parse(text, nullptr, false);
    ASSERT_TRUE(published.is_object()) << text;
    EXPECT_EQ(text, JsonWriter::compact(published));
    for (const char* id : {"e1", "r1700000000000_2"}) {
        SCOPED_TRACE(id);
        const QString row = rowOf(a.file, QStringLiteral("rs_event"), QString::fromLatin1(id)).value(QStringLiteral("json")).toString();
        // Builds the expected entry from the row's raw text, as in "e:e1":{"json":...,"ts":...}.
        // Comparing parsed values would hide a difference in key order, escapes or number format.
        const std::string item = std::string("\"e:") + id + R"(":{"json":)" + row.toStdString() + R"(,"ts":)" +
                                 std::to_string(published["e:" + std::string(id)]["ts"].get<qint64>()) + "}";
        EXPECT_NE(text.find(item), std::string::npos) << item;
        EXPECT_EQ(published["e:" + std::string(id)]["json"], *cardIn(doc, "events", id));
    }
}

// A saved card's pictures go to the media folder that travels to the other devices.
TEST(ResearchSync, ASavedCardsPictureIsOfferedToTheOtherDevices) {
    Device a(QStringLiteral("sync-media"));
    a.activate();
    const QString picture = a.docs + QStringLiteral("/own-picture.png");
    {
        // The inner block closes the file, so its content is on disk before the save reads the
        // picture.
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"));
    }
    Json doc = loadNow();
    (*cardIn(doc, "events", "e1"))["images"] = Json::array({picture.toStdString()});
    ASSERT_EQ(rt::theHub().saveDocMap(doc), 1);
    const std::optional<QString> name = MediaSync::rsName(picture);
    ASSERT_TRUE(name);
    // The picture must lie in the shared folder under the name derived for it, and the save alone
    // has to have put it there.
    EXPECT_TRUE(QFileInfo::exists(*MediaSync::dirFor(QStringLiteral("rsm")) + QDir::separator() + *name));
}

// Publishing into a long map: items given again take their old places, new ones follow in the
// order given (the last of one id given twice wins), and the rest of the text stays as it was.
TEST(ResearchSync, PublishingKeepsTheItemMapInItsOrderAndItsOtherItemsUntouched) {
    Device a(QStringLiteral("publish-order"));
    a.activate();
    std::string before = "{";
    // Gives "e:r0" the stamp 1000 and so on up to "e:r2999" with 3999. The comma goes before every
    // entry except the first.
    for (int i = 0; i < 3000; ++i)
        before += (i ? ",\"e:r" : "\"e:r") + std::to_string(i) + R"(":{"json":{"id":"r)" + std::to_string(i) + R"("},"ts":)" +
                  std::to_string(1000 + i) + "}";
    // An entry that is no object, at the very end of the map; the expected text below no longer
    // has it.
    before += R"(,"junk":7})";
    listDbSyncService().put(channel, QString::fromStdString(before));

    // No item brings a stamp, as publishing adds one and returns it. An empty value asks for a
    // tombstone. The items are deliberately out of map order, and s:new is given twice.
    const qint64 ts = ItemSync::publish(channel, {{QStringLiteral("e:r1500"), Json{{"json", Json{{"id", "r1500"}, {"t", "b"}}}}},
                                                  {QStringLiteral("s:new"), Json{{"json", Json{{"id", "new"}}}}},
                                                  {QStringLiteral("e:r0"), std::nullopt},
                                                  {QStringLiteral("s:new"), Json{{"json", Json{{"id", "new"}, {"t", 2}}}}}});
    ASSERT_GT(ts, 0);

    // Cuts off the junk entry together with the closing brace, which leaves the text open for the
    // new item.
    std::string expected = before.substr(0, before.size() - std::string(R"(,"junk":7})").size());
    const std::string stamp = std::to_string(ts);
    // Replaces one entry where it stands, which is how the test pins down that old places are
    // kept. The text looked for must be present, or the check fails with it.
    const auto swap = [&expected](const std::string& from, const std::string& to) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    // In a tombstone the stamp comes first and the card is gone, while an entry with a card has
    // the stamp last.
    swap(R"("e:r0":{"json":{"id":"r0"},"ts":1000})", R"("e:r0":{"ts":)" + stamp + R"(,"del":true})");
    // The old stamp is 1000 + 1500 = 2500.
    swap(R"("e:r1500":{"json":{"id":"r1500"},"ts":2500})", R"("e:r1500":{"json":{"id":"r1500","t":"b"},"ts":)" + stamp + "}");
    // One entry for the two that were given, with the content of the second.
    expected += R"(,"s:new":{"json":{"id":"new","t":2},"ts":)" + stamp + "}}";
    EXPECT_EQ(a.stored().toStdString(), expected);
}

TEST(ResearchSync, TheLaterSaveWinsOnBothDevices) {
    Device a(QStringLiteral("later-a")), b(QStringLiteral("later-b"));
    a.activate();
    Json onA = loadNow();
    (*cardIn(onA, "events", "e1"))["title"] = "A's";
    ASSERT_EQ(rt::theHub().saveDocMap(onA), 1);
    const qint64 tsA = JsonText::parse(a.stored())["e:e1"]["ts"].get<qint64>();

    b.activate();
    // Both devices run in this process, so the second save could otherwise get the same stamp as
    // the first.
    laterThan(tsA);
    Json onB = loadNow();
    (*cardIn(onB, "events", "e1"))["title"] = "B's";
    ASSERT_EQ(rt::theHub().saveDocMap(onB), 1);
    const qint64 tsB = JsonText::parse(b.stored())["e:e1"]["ts"].get<qint64>();
    ASSERT_GT(tsB, tsA);

    // B keeps its own item and its own mark: nothing to apply.
    deliver(a, b);
    // The merge keeps the entry with the later stamp, so A's version is dropped before the apply
    // run could see it.
    EXPECT_EQ(JsonText::parse(b.stored())["e:e1"]["ts"], tsB);
    EXPECT_EQ(applyNow(), 0);
    EXPECT_EQ(rowOf(b.file, QStringLiteral("rs_event"), QStringLiteral("e1")).value(QStringLiteral("title")).toString(),
              QStringLiteral("B's"));

    // A takes B's item, newer than A's mark.
    deliver(b, a);
    EXPECT_EQ(applyNow(), 1);
    const QVariantMap onAnow = rowOf(a.file, QStringLiteral("rs_event"), QStringLiteral("e1"));
    EXPECT_EQ(onAnow.value(QStringLiteral("title")).toString(), QStringLiteral("B's"));
    EXPECT_EQ(onAnow.value(QStringLiteral("author")).toString(), QStringLiteral("sync"));
    // The mark moves from A's own stamp up to B's; otherwise the same item would be applied again
    // at the next run.
    EXPECT_EQ(marksOf(a.file)["e:e1"], tsB);
}

TEST(ResearchSync, ATombstoneDeletesAndALaterEditBringsTheCardBack) {
    Device b(QStringLiteral("tomb-b"));
    b.activate();
    const qint64 ts = nowMs();
    // Written by hand, since no second device is needed to receive a tombstone.
    arrive(Json{{"e:e2", {{"ts", ts}, {"del", true}}}, {"s:s1", {{"ts", ts}, {"del", true}}}});
    EXPECT_EQ(applyNow(), 2);
    // The row is still there and only flagged, so that a later edit can bring it back.
    QVariantMap e2 = rowOf(b.file, QStringLiteral("rs_event"), QStringLiteral("e2"));
    EXPECT_EQ(e2.value(QStringLiteral("deleted")).toInt(), 1);
    EXPECT_EQ(e2.value(QStringLiteral("author")).toString(), QStringLiteral("sync"));
    EXPECT_EQ(rowOf(b.file, QStringLiteral("rs_story"), QStringLiteral("s1")).value(QStringLiteral("deleted")).toInt(), 1);
    // The first edition shows six events and the deleted e2 is no longer among them.
    EXPECT_EQ(loadNow()["events"].size(), 5u);

    // The stamp ts + 5 is above the mark ts that the tombstone left. With an equal or older one
    // the card would stay deleted.
    arrive(Json{{"e:e2", {{"ts", ts + 5}, {"json", {{"id", "e2"}, {"title", "back"}, {"year", 1931}}}}}});
    EXPECT_EQ(applyNow(), 1);
    e2 = rowOf(b.file, QStringLiteral("rs_event"), QStringLiteral("e2"));
    EXPECT_EQ(e2.value(QStringLiteral("deleted")).toInt(), 0);
    EXPECT_EQ(e2.value(QStringLiteral("title")).toString(), QStringLiteral("back"));
    // The card has the year as a number; the column is read back as text.
    EXPECT_EQ(e2.value(QStringLiteral("year")).toString(), QStringLiteral("1931"));
    // Only the mark of the card that came back has moved; the story keeps the stamp of its
    // tombstone.
    EXPECT_EQ(marksOf(b.file), (Json{{"e:e2", ts + 5}, {"s:s1", ts}}));
}

TEST(ResearchSync, BadRemoteItemsAreSkippedWithoutAMark) {
    Device b(QStringLiteral("bad-items"));
    b.activate();
    const qint64 ts = nowMs();
    // The id x differs from the keys used below, so a row named x would show that a card was
    // stored under its own id and not under its key.
    const Json card = {{"id", "x"}, {"title", "hostile"}};
    struct Case {
        const char* key;
        Json item;
    };
    const std::vector<Case> bad = {
        {"e:", {{"ts", ts}, {"json", card}}},
        {"e", {{"ts", ts}, {"json", card}}},
        {"x:e3", {{"ts", ts}, {"json", card}}},
        {"e:e3", {{"json", card}}},                          // no stamp
        {"e:e5", {{"ts", "1700000000000"}, {"json", card}}}, // stamp of the wrong type
        {"e:e7", {{"ts", -5}, {"json", card}}},
        {"e:e8", {{"ts", 9.9e300}, {"json", card}}},         // far ahead of every clock
        {"s:s1", {{"ts", ts}, {"json", "not a card"}}},
        {"s:s1x", {{"ts", ts}}},                             // neither a card nor a tombstone
        {"e:e1", {{"ts", ts}, {"del", "yes"}}},
        {"e:foreign-id", {{"ts", ts}, {"json", card}}},      // not made by the system, not here
    };
    // The keys of the cases are all different, as a repeated one would replace the case before it.
    Json items = Json::object();
    for (const Case& c : bad)
        items[c.key] = c.item;
    // One good item among the bad ones: skipping must not stop the run.
    items["e:e2"] = Json{{"ts", ts}, {"json", {{"id", "e2"}, {"title", "fine"}}}};
    items["e:e9"] = 7; // not an object
    const QByteArray before = rt::fileBytes(b.file);
    arrive(items);

    EXPECT_EQ(applyNow(), 1);
    // A skipped item gets no mark, so a correct version arriving later is not held back by it.
    EXPECT_EQ(marksOf(b.file), (Json{{"e:e2", ts}}));
    EXPECT_EQ(rowOf(b.file, QStringLiteral("rs_event"), QStringLiteral("e2")).value(QStringLiteral("title")).toString(),
              QStringLiteral("fine"));
    for (const char* id : {"e1", "e3", "e5", "e7", "e8"}) {
        const QVariantMap row = rowOf(b.file, QStringLiteral("rs_event"), QString::fromLatin1(id));
        // Shipped rows have the author 'ship' and applied ones 'sync', so this shows that the row
        // was not touched at all.
        EXPECT_EQ(row.value(QStringLiteral("author")).toString(), QStringLiteral("ship")) << id;
        EXPECT_EQ(row.value(QStringLiteral("deleted")).toInt(), 0) << id;
    }
    EXPECT_TRUE(rowOf(b.file, QStringLiteral("rs_event"), QStringLiteral("foreign-id")).isEmpty());
    EXPECT_TRUE(rowOf(b.file, QStringLiteral("rs_event"), QStringLiteral("x")).isEmpty());
    EXPECT_EQ(rowOf(b.file, QStringLiteral("rs_story"), QStringLiteral("s1")).value(QStringLiteral("author")).toString(),
              QStringLiteral("ship"));
    EXPECT_EQ(applyNow(), 0) << "what was skipped stays skipped";
    EXPECT_EQ(rt::integrityOf(b.file), QStringLiteral("ok"));
    // The one good item was really written to the file.
    EXPECT_NE(rt::fileBytes(b.file), before);
}

// A story table that refuses one title: the failing item leaves nothing behind (not even the
// shipped text it kept first), the file's other items commit with their marks, and the failing
// one is tried again at every run.
TEST(ResearchSync, AFailedItemRollsBackAloneAndIsTriedAgain) {
    // SQLite can't add a CHECK to an existing table, so the table is built anew, filled and
    // renamed. The columns must be listed in the order of the original, because SELECT * copies
    // them by position.
    Device b(QStringLiteral("failed-item"),
             QStringLiteral("CREATE TABLE rs_story2 (id TEXT UNIQUE, title TEXT CHECK (title <> 'refused'), year TEXT,"
                            " json TEXT, origin TEXT, edited INTEGER, updated_at TEXT, author TEXT, deleted INTEGER);"
                            "INSERT INTO rs_story2 SELECT * FROM rs_story; DROP TABLE rs_story;"
                            "ALTER TABLE rs_story2 RENAME TO rs_story;"));
    b.activate();
    const qint64 ts = nowMs();
    arrive(Json{{"s:s1", {{"ts", ts}, {"json", {{"id", "s1"}, {"title", "refused"}}}}},
                {"e:e1", {{"ts", ts}, {"json", {{"id", "e1"}, {"title", "taken"}}}}}});
    EXPECT_EQ(applyNow(), 1);
    // The story has no mark, which is what makes the next run try it again.
    EXPECT_EQ(marksOf(b.file), (Json{{"e:e1", ts}}));
    EXPECT_EQ(rowOf(b.file, QStringLiteral("rs_event"), QStringLiteral("e1")).value(QStringLiteral("title")).toString(),
              QStringLiteral("taken"));
    const QVariantMap s1 = rowOf(b.file, QStringLiteral("rs_story"), QStringLiteral("s1"));
    EXPECT_EQ(s1.value(QStringLiteral("title")).toString(), QStringLiteral("story"));
    auto look = rt::look(b.file);
    // Zero shows that the shipped text kept for the story was rolled back with the failed update,
    // while the next line shows that the event's was committed.
    EXPECT_EQ(look->scalar(QStringLiteral("SELECT count(*) FROM rs_orig WHERE id = 's1'")).toInt(), 0);
    EXPECT_EQ(look->scalar(QStringLiteral("SELECT count(*) FROM rs_orig WHERE id = 'e1'")).toInt(), 1);
    look->close();

    // A later version of the story that the table accepts is taken.
    arrive(Json{{"s:s1", {{"ts", ts + 1}, {"json", {{"id", "s1"}, {"title", "accepted"}}}}}});
    // Counts the story alone, as the event's mark already equals its stamp.
    EXPECT_EQ(applyNow(), 1);
    EXPECT_EQ(rowOf(b.file, QStringLiteral("rs_story"), QStringLiteral("s1")).value(QStringLiteral("title")).toString(),
              QStringLiteral("accepted"));
    EXPECT_EQ(rt::integrityOf(b.file), QStringLiteral("ok"));
}

TEST(ResearchSync, ASwitchedOffFileReceivesAndOtherKindsNeitherPublishNorApply) {
    // "applies" is the expected outcome: whether the remote title reaches the row.
    struct Case {
        const char* kind;
        bool on;
        bool applies;
    };
    // The first case is a korea file that is switched off and still receives. The others are
    // switched on, so only their kind can be what keeps the item out.
    for (const Case& c : {Case{"korea", false, true}, Case{"docs", true, false}, Case{"chronology", true, false},
                          Case{"scripture", true, false}}) {
        SCOPED_TRACE(c.kind);
        Device b(QStringLiteral("kind-%1").arg(QLatin1String(c.kind)),
                 QStringLiteral("UPDATE db_info SET v = '%1' WHERE k = 'kind';").arg(QLatin1String(c.kind)));
        b.activate();
        // The uuid stays the same in every case, since the extra SQL changes only the kind.
        rt::theHub().setOn(korea, c.on);
        const qint64 ts = nowMs();
        arrive(Json{{"e:e1", {{"ts", ts}, {"json", {{"id", "e1"}, {"title", "remote"}}}}}});
        EXPECT_EQ(applyNow(), c.applies ? 1 : 0);
        EXPECT_EQ(rowOf(b.file, QStringLiteral("rs_event"), QStringLiteral("e1")).value(QStringLiteral("title")).toString(),
                  c.applies ? QStringLiteral("remote") : QStringLiteral("one"));
    }
}

TEST(ResearchSync, WithoutABoundStoreASaveStaysLocalAndNoMarksAreWritten) {
    Device a(QStringLiteral("unbound"));
    // Comes after the device is built and takes the place of activate, which would bind the store
    // again. The hub is therefore started directly below.
    listDbSyncService().unbindForTests();
    rt::startHubWith(a.docs, {a.file});
    ASSERT_FALSE(ItemSync::ready());
    Json doc = loadNow();
    (*cardIn(doc, "events", "e1"))["title"] = "local only";
    // The save itself succeeds and counts its card; only the publishing is left out.
    EXPECT_EQ(rt::theHub().saveDocMap(doc), 1);
    // Nothing was published, so there is no stamp to mark and the row with the marks doesn't
    // exist.
    EXPECT_TRUE(marksOf(a.file).is_null());
    EXPECT_EQ(applyNow(), 0);
}

} // namespace research_sync
