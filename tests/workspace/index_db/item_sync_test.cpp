#include "models/app_database.h"
#include "services/sync/adapters/item_sync.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/iso_time.h"
#include "util/json_writer.h"
#include "support/temp_home.h"

#include <QCoro/QCoroTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include "support/qtry.h"

using namespace zelvora;
using json = nlohmann::ordered_json;

namespace {

std::shared_ptr<AppDatabase> bindListStore() {
    auto db = AppDatabase::openForPath(test::TempHome::current()->path() + QStringLiteral("/ws.sqlite"));
    listDbSyncService().ensureTableAndReload(*db);
    return db;
}

json stored(const QString& key) {
    const auto text = listDbSyncService().get(key);
    return text ? json::parse(text->toStdString(), nullptr, false) : json();
}

} // namespace

TEST(ItemSync, NothingIsPublishedWithoutChangesOrStore) {
    EXPECT_FALSE(ItemSync::ready());
    EXPECT_EQ(ItemSync::publish(QStringLiteral("syncmap:t"), {{QStringLiteral("a"), json{{"x", 1}}}}), 0);
    EXPECT_TRUE(ItemSync::read(QStringLiteral("syncmap:t")).empty());

    auto db = bindListStore();
    ASSERT_TRUE(ItemSync::ready());
    const int before = listDbSyncService().changeCounter();
    EXPECT_EQ(ItemSync::publish(QStringLiteral("syncmap:t"), {}), 0);
    EXPECT_EQ(listDbSyncService().changeCounter(), before);
    EXPECT_FALSE(listDbSyncService().get(QStringLiteral("syncmap:t")).has_value());
}

TEST(ItemSync, PublishStampsItemsAndWritesTombstones) {
    auto db = bindListStore();
    const QString key = QStringLiteral("syncmap:t");
    listDbSyncService().put(key, QStringLiteral(R"({"keep":{"ts":5,"v":1},"junk":3,"b":{"ts":1}})"));

    const qint64 stamp = ItemSync::publish(
        key, {{QStringLiteral("b"), json{{"v", 2}, {"ts", 1}}}, {QStringLiteral("gone"), std::nullopt}});
    ASSERT_GT(stamp, 0);

    const json map = stored(key);
    ASSERT_TRUE(map.is_object());
    EXPECT_FALSE(map.contains("junk"));
    EXPECT_EQ(map["keep"], (json{{"ts", 5}, {"v", 1}}));
    EXPECT_EQ(map["b"]["v"], 2);
    EXPECT_EQ(map["b"]["ts"], stamp);
    EXPECT_EQ(map["gone"], (json{{"ts", stamp}, {"del", true}}));

    const json read = ItemSync::read(key);
    EXPECT_EQ(read, map);
}

// The stored map is the items' own UTF-8, bytes that are no UTF-8 replaced, and the store tells
// of the change, which is what starts the appliers.
TEST(ItemSync, PublishedTextIsTheItemsUtf8AndIsAnnounced) {
    auto db = bindListStore();
    const QString key = QStringLiteral("syncmap:utf8");
    const int before = listDbSyncService().changeCounter();
    const qint64 stamp = ItemSync::publish(key, {{QStringLiteral("은혜"), json{{"t", "진리 🌿"}}},
                                                 {QStringLiteral("bad"), json{{"t", std::string("a\xff" "b")}}}});
    ASSERT_GT(stamp, 0);
    EXPECT_EQ(listDbSyncService().changeCounter(), before + 1);
    const QString expected = QStringLiteral("{\"은혜\":{\"t\":\"진리 🌿\",\"ts\":%1},\"bad\":{\"t\":\"a%2b\",\"ts\":%1}}")
                                 .arg(stamp)
                                 .arg(QChar(0xFFFD));
    EXPECT_EQ(listDbSyncService().get(key), expected);
    EXPECT_EQ(listDbSyncService().getUtf8(key), expected.toUtf8());
}

// Each publish merges into the text the store holds when it runs, also right after a publish of
// its own, and writes the same text whichever way it came by the map.
TEST(ItemSync, APublishMergesIntoTheStoredTextEvenRightAfterItsOwn) {
    auto db = bindListStore();
    const QString key = QStringLiteral("syncmap:again");
    const qint64 first = ItemSync::publish(key, {{QStringLiteral("p"), json{{"f", 0.1}, {"t", std::string("a\xff" "b")}}}});
    const qint64 second = ItemSync::publish(key, {{QStringLiteral("q"), json{{"v", 2}}}});
    EXPECT_EQ(listDbSyncService().get(key),
              QStringLiteral("{\"p\":{\"f\":0.1,\"t\":\"a%1b\",\"ts\":%2},\"q\":{\"v\":2,\"ts\":%3}}")
                  .arg(QChar(0xFFFD))
                  .arg(first)
                  .arg(second));
    // Another writer came between: the next publish starts from its text.
    listDbSyncService().put(key, QStringLiteral(R"({"x":{"ts":3,"v":9}})"));
    const qint64 third = ItemSync::publish(key, {{QStringLiteral("c"), json{{"v", 3}}}});
    EXPECT_EQ(stored(key), (json{{"x", {{"ts", 3}, {"v", 9}}}, {"c", {{"v", 3}, {"ts", third}}}}));
    const qint64 fourth = ItemSync::publish(key, {{QStringLiteral("c"), json{{"v", 4}}}});
    EXPECT_EQ(stored(key), (json{{"x", {{"ts", 3}, {"v", 9}}}, {"c", {{"v", 4}, {"ts", fourth}}}}));
}

// A publish right after its own starts from the map it kept only while no row of the store
// changed since: rows written past the store (a statement on its connection, another connection
// to the file, a listener of its announcement, another workspace bound) are read as they stand.
TEST(ItemSync, APublishAfterItsOwnReadsWhatOthersWrotePastTheStore) {
    const QString key = QStringLiteral("syncmap:past");
    const QString other = QStringLiteral(R"({"x":{"ts":3,"v":9}})");
    const auto rawWrite = [&key](Database& db, const QString& text) {
        db.exec(QStringLiteral("UPDATE app_lists SET v = ? WHERE k = ?"), {text, key});
    };
    struct Case {
        const char* name;
        std::function<void(std::shared_ptr<AppDatabase>&, const QString&)> writeBetween;
    };
    const std::vector<Case> cases = {
        {"a statement on the store's connection",
         [&](std::shared_ptr<AppDatabase>& db, const QString& text) { rawWrite(*db->connection(), text); }},
        {"another connection to the same file",
         [&](std::shared_ptr<AppDatabase>& db, const QString& text) {
             const std::shared_ptr<Database> second = Database::openFile(db->connection()->path());
             rawWrite(*second, text);
         }},
        {"another workspace bound",
         [&](std::shared_ptr<AppDatabase>& db, const QString& text) {
             auto next = AppDatabase::openForPath(test::TempHome::current()->path() + QStringLiteral("/ws-next.sqlite"));
             listDbSyncService().ensureTableAndReload(*next);
             next->connection()->exec(QStringLiteral("INSERT INTO app_lists (k, v) VALUES (?, ?)"), {key, text});
             db = next;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto db = bindListStore();
        db->connection()->exec(QStringLiteral("DELETE FROM app_lists"));
        ItemSync::publish(key, {{QStringLiteral("p"), json{{"v", 1}}}});
        c.writeBetween(db, other);
        ASSERT_EQ(listDbSyncService().get(key), other);
        const qint64 stamp = ItemSync::publish(key, {{QStringLiteral("c"), json{{"v", 3}}}});
        EXPECT_EQ(stored(key), (json{{"x", {{"ts", 3}, {"v", 9}}}, {"c", {{"v", 3}, {"ts", stamp}}}}));
    }
}

// A listener that writes the same row while the publish announces its write: the publish after
// starts from the listener's text, not from the map it wrote.
TEST(ItemSync, APublishAfterItsOwnReadsWhatAListenerOfItWrote) {
    auto db = bindListStore();
    const QString key = QStringLiteral("syncmap:listener");
    bool wrote = false;
    const QMetaObject::Connection listening = QObject::connect(&listDbSyncService(), &ListDbSyncService::changed, [&] {
        if (std::exchange(wrote, true)) return;
        db->connection()->exec(QStringLiteral("UPDATE app_lists SET v = ? WHERE k = ?"),
                               {QStringLiteral(R"({"x":{"ts":3,"v":9}})"), key});
    });
    ItemSync::publish(key, {{QStringLiteral("p"), json{{"v", 1}}}});
    QObject::disconnect(listening);
    ASSERT_TRUE(wrote);
    const qint64 stamp = ItemSync::publish(key, {{QStringLiteral("c"), json{{"v", 3}}}});
    EXPECT_EQ(stored(key), (json{{"x", {{"ts", 3}, {"v", 9}}}, {"c", {{"v", 3}, {"ts", stamp}}}}));
}

// Values that come written already go into the stored text as they came, each with its stamp
// after it, byte for byte what writing the whole map gives. A value with a "ts" of its own, a
// tombstone and a value that is no object are written anew, and of an item changed twice in one
// publish the text of the last change counts.
TEST(ItemSync, ValuesWrittenBeforeGiveTheSameStoredText) {
    auto db = bindListStore();
    const QString key = QStringLiteral("syncmap:written");
    listDbSyncService().put(key, QStringLiteral(R"({"keep":{"ts":5,"v":1},"twice":{"ts":2}})"));
    const json card = {{"t", "진리 🌿 \"따옴\"\n\x01"}, {"f", 0.1}, {"a", json::array({1, "b", nullptr})}};
    const json own = {{"ts", 1}, {"v", 2}};
    ItemSync::Changes changes = {{QStringLiteral("card"), json{{"json", card}}},
                                 {QStringLiteral("own\"ts"), own},
                                 {QStringLiteral("empty"), json::object()},
                                 {QStringLiteral("gone"), std::nullopt},
                                 {QStringLiteral("number"), json(7)},
                                 {QStringLiteral("twice"), json{{"v", 1}}},
                                 {QStringLiteral("twice"), json{{"v", 2}}}};
    std::vector<std::string> written;
    for (const auto& [id, value] : changes)
        written.push_back(value ? JsonWriter::compact(*value) : std::string(R"({"stale":1})"));
    // The first change of "twice" came written, the last one not.
    written.back().clear();
    const qint64 stamp = ItemSync::publish(key, std::move(changes), std::move(written));
    ASSERT_GT(stamp, 0);

    json expected = json::object();
    expected["keep"] = {{"ts", 5}, {"v", 1}};
    expected["twice"] = {{"v", 2}, {"ts", stamp}};
    expected["card"] = {{"json", card}, {"ts", stamp}};
    expected["own\"ts"] = {{"ts", stamp}, {"v", 2}};
    expected["empty"] = {{"ts", stamp}};
    expected["gone"] = {{"ts", stamp}, {"del", true}};
    expected["number"] = {{"ts", stamp}};
    EXPECT_EQ(listDbSyncService().getUtf8(key), QByteArray::fromStdString(JsonWriter::compact(expected)));
    // The next publish starts from that text as from any other.
    const qint64 next = ItemSync::publish(key, {{QStringLiteral("keep"), json{{"v", 3}}}});
    expected["keep"] = {{"v", 3}, {"ts", next}};
    EXPECT_EQ(listDbSyncService().getUtf8(key), QByteArray::fromStdString(JsonWriter::compact(expected)));
}

// Items that come as their texts give the stored text their trees would, byte for byte: each
// stamped after what the store held for it, a removal as a tombstone, the last of two changes of
// an item counting. The next publish, from the items it kept, writes the others as they were.
TEST(ItemSync, ItemsPublishedAsTextsGiveTheStoredTextOfTheirTrees) {
    auto db = bindListStore();
    const QString key = QStringLiteral("syncmap:texts");
    const qint64 ahead = nowMs() + 3'600'000;
    listDbSyncService().put(key, QStringLiteral(R"({"keep":{"ts":5,"v":1},"card":{"ts":%1},"gone":{"ts":1}})").arg(ahead));
    const json card = {{"t", "진리 🌿 \"따옴\"\n\x01"}, {"f", 0.1}, {"a", json::array({1, "b", nullptr})}};
    const auto written = [](const json& fields) { return std::optional<std::string>(JsonWriter::compact(fields)); };
    ItemSync::WrittenChanges changes = {{QStringLiteral("card"), written(json{{"json", json::object()}})},
                                        {QStringLiteral("empty"), written(json::object())},
                                        {QStringLiteral("gone"), std::nullopt},
                                        {QStringLiteral("card"), written(json{{"json", card}})}};
    const qint64 stamp = ItemSync::publishWritten(key, std::move(changes));
    EXPECT_EQ(stamp, ahead + 1) << "stamped after the item the store held";

    json expected = json::object();
    expected["keep"] = {{"ts", 5}, {"v", 1}};
    expected["card"] = {{"json", card}, {"ts", stamp}};
    expected["gone"] = {{"ts", stamp}, {"del", true}};
    expected["empty"] = {{"ts", stamp}};
    EXPECT_EQ(listDbSyncService().getUtf8(key), QByteArray::fromStdString(JsonWriter::compact(expected)));

    const qint64 next = ItemSync::publishWritten(key, {{QStringLiteral("keep"), written(json{{"v", 2}})}});
    expected["keep"] = {{"v", 2}, {"ts", next}};
    EXPECT_EQ(listDbSyncService().getUtf8(key), QByteArray::fromStdString(JsonWriter::compact(expected)));
    EXPECT_EQ(ItemSync::read(key), expected);
}

TEST(ItemSync, UnreadableStoredTextReadsEmptyAndIsReplaced) {
    auto db = bindListStore();
    const QString key = QStringLiteral("syncmap:t");
    for (const QString& text : {QStringLiteral("[1,2]"), QStringLiteral("{not json"), QStringLiteral("7")}) {
        SCOPED_TRACE(text.toStdString());
        listDbSyncService().put(key, text);
        EXPECT_TRUE(ItemSync::read(key).empty());
        const qint64 stamp = ItemSync::publish(key, {{QStringLiteral("n"), json{{"f", "x"}}}});
        EXPECT_EQ(stored(key), (json{{"n", {{"f", "x"}, {"ts", stamp}}}}));
    }
}

TEST(ItemSync, ChangesCloseTogetherGiveOneRun) {
    auto db = bindListStore();
    int runs = 0;
    ItemSync::registerApplier(QStringLiteral("a"), [&runs]() -> QCoro::Task<> {
        ++runs;
        co_return;
    });
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 3000); // the registration's own run
    for (int i = 0; i < 3; ++i) {
        listDbSyncService().put(QStringLiteral("k"), QString::number(i));
        EXPECT_TRUE(ItemSync::isPending() || ItemSync::isRunning()) << i;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!ItemSync::isPending() && !ItemSync::isRunning(), 15000);
    EXPECT_EQ(runs, 2);
}

TEST(ItemSync, FailingApplierDoesNotStopOthersAndReplacementKeepsOrder) {
    auto db = bindListStore();
    QStringList calls;
    ItemSync::registerApplier(QStringLiteral("first"), [&calls]() -> QCoro::Task<> {
        calls << QStringLiteral("first-old");
        co_return;
    });
    ItemSync::registerApplier(QStringLiteral("second"), [&calls]() -> QCoro::Task<> {
        calls << QStringLiteral("second");
        co_return;
    });
    ItemSync::registerApplier(QStringLiteral("first"), [&calls]() -> QCoro::Task<> {
        calls << QStringLiteral("first");
        throw std::runtime_error("boom");
        co_return;
    });
    QTRY_COMPARE_WITH_TIMEOUT(calls.size(), 2, 3000);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

TEST(ItemSync, ChangeDuringRunLeadsToAnotherRunAfterIt) {
    auto db = bindListStore();
    int started = 0, finished = 0;
    bool overlapped = false;
    ItemSync::registerApplier(QStringLiteral("slow"), [&]() -> QCoro::Task<> {
        if (started != finished) overlapped = true;
        ++started;
        if (started == 1) {
            QTimer::singleShot(100,
                               [] { listDbSyncService().put(QStringLiteral("k"), QStringLiteral("v")); });
            QTimer t;
            t.setSingleShot(true);
            t.start(900);
            co_await t;
        }
        ++finished;
    });
    QTRY_COMPARE_WITH_TIMEOUT(finished, 2, 5000);
    EXPECT_FALSE(overlapped);
    QTRY_VERIFY_WITH_TIMEOUT(!ItemSync::isPending() && !ItemSync::isRunning(), 15000);
    EXPECT_EQ(finished, 2);
}
