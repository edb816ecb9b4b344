/*
 * Checks the research tree as data: how stored text becomes nodes, where it is saved, and that
 * nothing changes on the way there and back. A tree is loaded from the preferences, or from the
 * synced list when the preferences hold none, and a save writes the same text to both. Unreadable
 * text is set aside under its own key before a save can replace it. The last tests cover the
 * one-time panel requests and the labels, colours and search text of cards. Loading works once per
 * reset, so tests that load again call _reset or SetUp first.
 */
#include "research/my_research/my_research_fixture.h"

#include "services/sync/adapters/list_db_sync_service.h"
#include "support/await_task.h"
#include "support/session_workspace.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// Writes a tree as one line to compare: id, title, kind and path, with "-" for no path and the
// children in brackets. A node r with a child s reads "r::group:-[s::group:-]".
QString shape(const QList<MrNodePtr>& nodes) {
    QStringList parts;
    for (const MrNodePtr& n : nodes) {
        QString s = n->id + QLatin1Char(':') + n->title + QLatin1Char(':') + n->kind + QLatin1Char(':') +
                    n->path.value_or(QStringLiteral("-"));
        if (!n->children.isEmpty()) s += QLatin1Char('[') + shape(n->children) + QLatin1Char(']');
        parts << s;
    }
    return parts.join(QLatin1Char(','));
}

// Every stored form the store meets: what it reads, and whether it keeps the text aside.
TEST_F(MyResearchTest, StoredTreesLoadLenientlyOrAreKeptAside) {
    struct Case {
        const char* name;
        const char* stored;
        const char* shape; // nullptr: unreadable
    };
    // Missing fields get defaults, and a number as id becomes text, so 12 reads "12". An id that
    // is null or absent both become the word "null". A wrong type for an element, a child, a path
    // or a children list rejects the whole text, even where the other nodes are good.
    const Case cases[] = {
        {"full node", R"([{"id":"a","title":"T","kind":"research","path":"/p/a.qdelta","children":[]}])",
         "a:T:research:/p/a.qdelta"},
        {"missing kind and children", R"([{"id":"a","title":"T"}])", "a:T:group:-"},
        {"number and null ids, no id", R"([{"id":12,"title":"x"},{"id":null},{"title":"y"}])",
         "12:x:group:-,null::group:-,null:y:group:-"},
        {"nested", R"([{"id":"r","children":[{"id":"s","children":[{"id":"w","kind":"research"}]}]}])",
         "r::group:-[s::group:-[w::research:-]]"},
        {"empty array", "[]", ""},
        {"not JSON", "[{", nullptr},
        {"not an array", R"({"id":"a"})", nullptr},
        {"element not an object", R"([{"id":"a"},3])", nullptr},
        {"child not an object", R"([{"id":"a","children":["b"]}])", nullptr},
        {"path not text", R"([{"id":"a","path":5}])", nullptr},
        {"children not a list", R"([{"id":"a","children":{}}])", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs preferences without a set-aside copy and a store that has not loaded
        // yet.
        SetUp();
        Preferences::instance().setString(MyResearchStore::storeKey, QString::fromUtf8(c.stored));
        // Made after the reset, so that it counts just the signals of this load.
        QSignalSpy changes(&store(), &MyResearchStore::changed);
        awaitTask(store().load());
        EXPECT_TRUE(store().loaded);
        if (c.shape) {
            EXPECT_EQ(shape(store().roots), QString::fromUtf8(c.shape));
            EXPECT_EQ(changes.size(), 1);
            EXPECT_FALSE(Preferences::instance().contains(MyResearchStore::badCopyKey));
        } else {
            // A failed load still counts as loaded: the tree is empty, no change is signalled and
            // the original text is kept under the second key.
            EXPECT_TRUE(store().roots.isEmpty());
            EXPECT_EQ(changes.size(), 0);
            EXPECT_EQ(Preferences::instance().getString(MyResearchStore::badCopyKey), QString::fromUtf8(c.stored));
            // A second load does nothing, and a save then writes the empty tree.
            Preferences::instance().setString(MyResearchStore::storeKey, QStringLiteral(R"([{"id":"late"}])"));
            awaitTask(store().load());
            EXPECT_TRUE(store().roots.isEmpty());
            awaitTask(store().save());
            EXPECT_EQ(Preferences::instance().getString(MyResearchStore::storeKey), QStringLiteral("[]"));
            // The save replaced the main text with an empty tree, so this copy is the one place
            // that still has the user's data.
            EXPECT_EQ(Preferences::instance().getString(MyResearchStore::badCopyKey), QString::fromUtf8(c.stored));
        }
    }
}

TEST_F(MyResearchTest, TheSyncedCopySeedsADeviceWithoutOneAndBothStoresGetTheSameText) {
    auto db = openFreshSessionDatabase();
    ListDbSyncService::instance().ensureTableAndReload(*db);
    // The preferences are new and hold no tree, so load must fall back to this synced copy.
    ListDbSyncService::instance().put(MyResearchStore::storeKey, QStringLiteral(R"([{"id":"s1","title":"A"},{"id":"s2"}])"));
    awaitTask(store().load());
    EXPECT_EQ(shape(store().roots), "s1:A:group:-,s2::group:-");
    // Loading also selects a title, the first one.
    EXPECT_EQ(store().selectedRootId, QStringLiteral("s1"));

    // The quotes in the title check that text is escaped when it is written.
    store().roots.first()->children.append(std::make_shared<MrNode>("c", "제목 \"q\"", "research", QStringLiteral("/x/c.qdelta")));
    awaitTask(store().save());
    const std::optional<QString> prefs = Preferences::instance().getString(MyResearchStore::storeKey);
    ASSERT_TRUE(prefs);
    EXPECT_EQ(ListDbSyncService::instance().get(MyResearchStore::storeKey), prefs);
    // Keys in their order; no "path" for a node without a file.
    EXPECT_EQ(*prefs, QStringLiteral(R"([{"id":"s1","title":"A","kind":"group","children":[{"id":"c","title":"제목 \"q\"","kind":"research","path":"/x/c.qdelta","children":[]}]},{"id":"s2","title":"","kind":"group","children":[]}])"));
    // Where the jq tool is installed, a second JSON reader confirms the text. With -e its exit
    // code follows the result: 0 for true, 1 for false or null.
    if (!QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty()) {
        QProcess jq;
        jq.start(QStringLiteral("jq"), {QStringLiteral("-e"), QStringLiteral(".[0].children[0].kind == \"research\"")});
        jq.write(prefs->toUtf8());
        jq.closeWriteChannel();
        ASSERT_TRUE(jq.waitForFinished(30000));
        EXPECT_EQ(jq.exitCode(), 0) << jq.readAllStandardError().toStdString();
    }

    // The preferences copy wins, also when it is the empty text.
    for (const QString& local : {QString(), QStringLiteral(R"([{"id":"p"}])")}) {
        store()._reset();
        Preferences::instance().setString(MyResearchStore::storeKey, local);
        awaitTask(store().load());
        EXPECT_EQ(shape(store().roots), local.isEmpty() ? QString() : QStringLiteral("p::group:-"));
    }
    // Detaches the database, so that later tests don't sync into it.
    setSessionDatabase(nullptr);
}

TEST_F(MyResearchTest, DeepAndWideTreesRoundTripAndLongOrOddTitlesStayAsTyped) {
    // 50 deep, then 20,000 nodes in all.
    auto top = std::make_shared<MrNode>("d0", "deep");
    // A plain pointer is enough to walk down, because each node is owned by its parent's list and
    // top owns the whole chain.
    MrNode* at = top.get();
    // The count starts at 1 since d0 exists already: 49 more nodes make a chain of 50.
    for (int i = 1; i < 50; ++i) {
        at->children.append(std::make_shared<MrNode>(QStringLiteral("d%1").arg(i), QStringLiteral("t")));
        at = at->children.last().get();
    }
    auto wide = std::make_shared<MrNode>("w", QString(100000, QLatin1Char('x')));
    for (int i = 0; i < 19950; ++i)
        wide->children.append(std::make_shared<MrNode>(QString::number(i), QStringLiteral("\u0001\t\n<b>")));
    store().roots = {top, wide};
    awaitTask(store().save());
    const QString text = *Preferences::instance().getString(MyResearchStore::storeKey);
    store()._reset();
    awaitTask(store().load());
    ASSERT_EQ(store().roots.size(), 2);
    // Loading and encoding again must give the same text to the letter, so a save without changes
    // alters nothing.
    EXPECT_EQ(MyResearchStore::encode(store().roots), text);
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    // encode and toJson are two ways to the same JSON, and a field added to one must be added to
    // the other. This comparison catches a difference in content, key order or escaping.
    for (const MrNodePtr& n : store().roots)
        all.push_back(n->toJson());
    EXPECT_EQ(JsonText::dump(all), text) << "the written text is the nodes' JSON";
    EXPECT_EQ(store().roots[1]->title.size(), 100000);
    EXPECT_EQ(store().roots[1]->children.size(), 19950);
    EXPECT_EQ(store().roots[1]->children[7]->title, QStringLiteral("\u0001\t\n<b>"));
}

TEST_F(MyResearchTest, RequestsAreTakenOnceAndTheLastPanelNameWins) {
    // The object is shared, so a request left by an earlier test is taken first; otherwise pending
    // would be true from the start.
    MyResearchGo& go = MyResearchGo::instance();
    (void)go.take();
    QSignalSpy ticks(&go, &MyResearchGo::tickChanged);
    // The counter runs on across tests, so it is compared with its value at this point.
    const int before = go.tick();
    go.request(QStringLiteral("mind"));
    go.request(QStringLiteral("sr"));
    EXPECT_EQ(go.tick(), before + 2);
    EXPECT_EQ(ticks.size(), 2);
    EXPECT_TRUE(go.pending());
    EXPECT_TRUE(go.take());
    EXPECT_EQ(go.panel(), "sr");
    // Two requests leave one thing to take, not a queue. The panel name stays readable afterwards,
    // so the answer of take, and not the name, tells whether there is something to do.
    EXPECT_FALSE(go.take());
    EXPECT_EQ(go.panel(), "sr");
}

TEST_F(MyResearchTest, CardKindsAndSearchText) {
    struct Case {
        const char* kind;
        const char* label;
        QRgb colour;
    };
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // A kind that is not known shows its own name as the label and takes the colour of "event".
    const Case cases[] = {{"event", "Events", 0x5B6CC9}, {"story", "Writings", 0x2E8B7A}, {"insight", "Insights", 0xC98A12},
                          {"person", "People", 0xC2547A}, {"photo", "Photos", 0x4E9A52}, {"odd", "odd", 0x5B6CC9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(MrCard::kindLabelOf(QString::fromLatin1(c.kind)), QString::fromLatin1(c.label));
        // rgb() carries the opacity in its top byte, so 0xFF5B6CC9 is cut down to 0x5B6CC9 before
        // comparing.
        EXPECT_EQ(MrCard::kindColorOf(QString::fromLatin1(c.kind)).rgb() & 0xFFFFFF, c.colour);
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(MrCard::kindLabelOf(QStringLiteral("insight")), QStringLiteral("통찰"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));

    MrCard card;
    card.title = QStringLiteral("Exile");
    card.note = QStringLiteral("To ADRIANOPLE");
    card.dateTrack = QStringLiteral("1863 · Life");
    card.kindLabel = QStringLiteral("Events");
    card.people = {QStringLiteral("Okev"), QStringLiteral("Solvar")};
    card.places = {QStringLiteral("Baghdad")};
    // The search text joins title, note, date, kind label, people and places with spaces, all in
    // small letters, so a search term must be put in small letters too.
    EXPECT_EQ(card.hay(), QStringLiteral("exile to adrianople 1863 · life events okev solvar baghdad"));
    card.title = QStringLiteral("changed");
    // Changes made to a card after its first search don't reach the search text, so the fields
    // have to be filled before hay is called.
    EXPECT_TRUE(card.hay().startsWith(QStringLiteral("exile"))) << "built once, on first use";
}

} // namespace
} // namespace zelvora::test
