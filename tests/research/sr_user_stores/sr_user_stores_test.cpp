/*
 * Exercises three stores of user data, for research notes, term notes and links, each kept as one
 * JSON text under its own key in the table app_lists. Tests change a store through its awaited
 * calls and then compare two views: what the store answers from memory and what the sqlite3
 * program finds in the workspace file. Raw rows written behind the stores' backs stand for other
 * devices and damaged data. The stores live as long as the process, so they are reset around each
 * test of the fixture. The last test switches whole workspaces and waits for the stores to reload.
 */
#include "research/scripture_research/sr_fixture.h"
#include "services/research/grid/sr_synced_map.h"
#include "services/research/grid/sr_term_notes.h"
#include "services/research/grid/sr_user_links.h"
#include "services/research/grid/sr_user_research.h"
#include "services/workspace/database_workspace_service.h"
#include "services/writing/ref_tray_service.h"
#include "support/qstring_print.h"

#include "support/qtry.h"
#include <QDir>
#include <QSignalSpy>
#include <QUuid>
#include <nlohmann/json.hpp>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// Makes the stores forget what they loaded. Without it the entries of one test, or of one case in
// a loop, would still be in memory for the next.
void resetUserStores() {
    SrUserResearch::store().reset();
    SrTermNotes::store().reset();
    SrUserLinks::store().reset();
}

class UserStores : public ::testing::Test {
  protected:
    // The order matters: the stores are emptied before the new database appears, and the list
    // service gets its table before any test loads or writes through it.
    void SetUp() override {
        resetUserStores();
        db = openFreshSessionDatabase();
        listDbSyncService().ensureTableAndReload(*db);
    }
    void TearDown() override { resetUserStores(); }

    // What another device or program left under the key, bypassing the stores.
    void storeRaw(const QString& key, const QString& text) {
        db->sql().exec(
            QStringLiteral(
                "INSERT INTO app_lists (k, v) VALUES (?, ?) ON CONFLICT(k) DO UPDATE SET v = excluded.v"),
            {key, text});
    }
    // The stored value as the sqlite3 program reads it from the workspace file.
    Json storedByCli(const QString& key) {
        const QString out =
            sr::sqliteCli(db->path(), QStringLiteral("SELECT v FROM app_lists WHERE k = '%1';\n").arg(key));
        // A missing row and an empty value both come back as a null Json, so a test that has to
        // tell them apart cannot use this helper.
        if (out.trimmed().isEmpty()) return Json();
        // With exceptions turned off, broken JSON gives a discarded value, and the comparison that
        // follows fails instead of the test ending in a parse error.
        return Json::parse(out.toStdString(), nullptr, false);
    }
    std::shared_ptr<AppDatabase> db;
};

TEST_F(UserStores, ResearchNotesAreKeptAsTypedAndBlankOnesRemoved) {
    awaitTask(SrUserResearch::load());
    awaitTask(SrUserResearch::set(QStringLiteral("u1"), QStringLiteral("  first\nline  ")));
    awaitTask(SrUserResearch::set(QStringLiteral("u2"), QStringLiteral("second")));
    // Setting u1 a second time must replace its text where it stands. Removing and appending it
    // would put u2 first in the dump below.
    awaitTask(SrUserResearch::set(QStringLiteral("u1"), QStringLiteral("  first\nline, again  ")));
    EXPECT_EQ(SrUserResearch::of(QStringLiteral("u1")), QStringLiteral("  first\nline, again  "));
    EXPECT_EQ(storedByCli(SrUserResearch::storeKey).dump(),
              R"({"u1":"  first\nline, again  ","u2":"second"})")
        << "an edited note keeps its place";

    // Blank means nothing but white space, line breaks and tabs included. Such a text deletes the
    // member instead of storing an empty note, while the outer spaces of a text with content are
    // kept.
    awaitTask(SrUserResearch::set(QStringLiteral("u1"), QStringLiteral(" \n\t ")));
    EXPECT_EQ(SrUserResearch::of(QStringLiteral("u1")), QString());
    EXPECT_EQ(storedByCli(SrUserResearch::storeKey).dump(), R"({"u2":"second"})");
}

TEST_F(UserStores, TermNotesAreKeyedByCardAndEnglishTerm) {
    awaitTask(
        SrTermNotes::set(QStringLiteral("c1"), QStringLiteral("Torah"), QStringLiteral("law"), QString()));
    awaitTask(
        SrTermNotes::set(QStringLiteral("c2"), QStringLiteral("Torah"), QString(), QStringLiteral("율법")));
    // The same term on two cards makes two entries, because card and term together form the key,
    // as in "c1|Torah".
    ASSERT_TRUE(SrTermNotes::of(QStringLiteral("c1"), QStringLiteral("Torah")));
    EXPECT_EQ(SrTermNotes::of(QStringLiteral("c1"), QStringLiteral("Torah"))->en, QStringLiteral("law"));
    EXPECT_EQ(SrTermNotes::of(QStringLiteral("c2"), QStringLiteral("Torah"))->ko, QStringLiteral("율법"));
    const Json stored = storedByCli(SrTermNotes::storeKey);
    ASSERT_TRUE(stored.is_object());
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored["c1|Torah"]["en"], "law");
    // The language that was not given is stored as empty text, so both members are present in the
    // entry.
    EXPECT_EQ(stored["c1|Torah"]["ko"], "");
    EXPECT_TRUE(stored["c1|Torah"]["at"].is_string());

    // A note goes away only when both languages are blank. Here the English is two spaces and the
    // Korean is null, so the whole key is dropped.
    awaitTask(
        SrTermNotes::set(QStringLiteral("c1"), QStringLiteral("Torah"), QStringLiteral("  "), QString()));
    EXPECT_FALSE(SrTermNotes::of(QStringLiteral("c1"), QStringLiteral("Torah")));
    EXPECT_FALSE(storedByCli(SrTermNotes::storeKey).contains("c1|Torah"));
}

TEST_F(UserStores, LinksAreReplacedInPlaceAndEmptyCardsLeftOut) {
    const SrUserLink a{SrUserLink::newId(), QStringLiteral("url"), QStringLiteral("https://a.example"),
                       QString()};
    const SrUserLink b{SrUserLink::newId(), QStringLiteral("text"), QStringLiteral("plain"),
                       QStringLiteral("B")};
    EXPECT_NE(a.id, b.id);
    awaitTask(SrUserLinks::upsert(QStringLiteral("c1"), a));
    awaitTask(SrUserLinks::upsert(QStringLiteral("c1"), b));
    // The copy keeps the id of a, and the id is what upsert matches on. The changed link therefore
    // takes the first place again instead of following b.
    SrUserLink a2 = a;
    a2.value = QStringLiteral("qrvcard:ev-9");
    // The type is worked out anew from the new value: the prefix "qrvcard:" turns the former "url"
    // into "card", which the stored JSON shows below.
    a2.type = SrUserLink::guess(a2.value);
    awaitTask(SrUserLinks::upsert(QStringLiteral("c1"), a2));
    EXPECT_EQ(SrUserLinks::of(QStringLiteral("c1")), (QList<SrUserLink>{a2, b}));
    Json stored = storedByCli(SrUserLinks::storeKey);
    ASSERT_EQ(stored["c1"].size(), 2u);
    EXPECT_EQ(stored["c1"][0]["type"], "card");
    EXPECT_TRUE(stored["c1"][1]["at"].is_string());

    // The id of a still finds the link although its value and type have changed since.
    awaitTask(SrUserLinks::remove(QStringLiteral("c1"), a.id));
    awaitTask(SrUserLinks::remove(QStringLiteral("c1"), b.id));
    EXPECT_TRUE(SrUserLinks::of(QStringLiteral("c1")).isEmpty());
    // Removing the last link also removes the card, so the result is "{}" and not an empty array
    // under c1.
    EXPECT_EQ(storedByCli(SrUserLinks::storeKey).dump(), "{}");
}

TEST_F(UserStores, BadStoredValuesLoadNothingAndAreKeptBesideTheNextWrite) {
    struct Case {
        const char* name;
        QString key;
        QString stored;
    };
    // The values are either broken JSON or have the wrong shape at some level. One wrong member
    // spoils the whole value: in the first case for terms "a|b" is well formed, yet nothing is
    // loaded because "c|d" holds a text.
    const Case cases[] = {
        {"research: not JSON", SrUserResearch::storeKey, QStringLiteral("{\"u\": ")},
        {"research: an array", SrUserResearch::storeKey, QStringLiteral("[\"u\"]")},
        {"terms: member not an object", SrTermNotes::storeKey,
         QStringLiteral(R"({"a|b":{"en":"x"},"c|d":"text"})")},
        {"terms: cut short", SrTermNotes::storeKey, QStringLiteral(R"({"a|b":{"en":"x"})")},
        {"links: member not an array", SrUserLinks::storeKey,
         QStringLiteral(R"({"c1":[],"c2":{"id":"l1"}})")},
        {"links: a number", SrUserLinks::storeKey, QStringLiteral("42")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetUserStores();
        // Clears the previous case's value and its ".bad" copy, so what is found below comes from
        // this case alone.
        db->sql().exec(QStringLiteral("DELETE FROM app_lists"));
        storeRaw(c.key, c.stored);
        awaitTask(SrUserResearch::load());
        awaitTask(SrTermNotes::load());
        awaitTask(SrUserLinks::load());
        EXPECT_TRUE(SrUserResearch::store().entries().empty());
        EXPECT_TRUE(SrTermNotes::store().entries().empty());
        EXPECT_TRUE(SrUserLinks::store().entries().empty());
        // An unreadable value still counts as loaded, so the store can take the write that
        // follows.
        EXPECT_TRUE(SrUserLinks::store().loaded());

        // Only the store whose value is damaged writes, since it is this next write that has to
        // put the old text aside.
        if (c.key == SrUserResearch::storeKey)
            awaitTask(SrUserResearch::set(QStringLiteral("n"), QStringLiteral("new")));
        if (c.key == SrTermNotes::storeKey)
            awaitTask(
                SrTermNotes::set(QStringLiteral("n"), QStringLiteral("t"), QStringLiteral("new"), QString()));
        if (c.key == SrUserLinks::storeKey)
            awaitTask(SrUserLinks::upsert(
                QStringLiteral("n"),
                {QStringLiteral("l1"), QStringLiteral("text"), QStringLiteral("new"), {}}));
        const Json now = storedByCli(c.key);
        // One member means that the new entry stands alone and nothing was salvaged from the
        // damaged text, not even the well-formed "a|b".
        EXPECT_TRUE(now.is_object() && now.size() == 1) << now.dump();
        EXPECT_EQ(listDbSyncService().get(c.key + QStringLiteral(".bad")).value_or(QString()),
                  QString::fromUtf8(c.stored.toUtf8()))
            << "the unreadable value is kept";
    }
}

// Here the outer shape is right and only inner values have unexpected types, so they are
// converted: 3 becomes "3", true becomes "true", an object becomes its compact JSON and null
// becomes empty text.
TEST_F(UserStores, StoredMembersOfOtherTypesAreReadInTheirTextForm) {
    storeRaw(SrUserResearch::storeKey, QStringLiteral(R"({"n":3,"b":true,"s":"x","o":{"k":1}})"));
    storeRaw(SrTermNotes::storeKey, QStringLiteral(R"({"c|T":{"en":7,"ko":null}})"));
    // The raw strings need the delimiter j because the value itself contains a closing bracket
    // followed by a quote, which would end a plain raw string early.
    storeRaw(
        SrUserLinks::storeKey,
        QString::fromUtf8(R"j({"c":[1,"x",{"id":5,"type":"url","value":"javascript:alert(1)","label":null},)j"
                          R"j({"id":"l2","type":"text","value":"  https://ok.example  "}]})j"));
    awaitTask(SrUserResearch::load());
    awaitTask(SrTermNotes::load());
    awaitTask(SrUserLinks::load());
    EXPECT_EQ(SrUserResearch::of(QStringLiteral("n")), QStringLiteral("3"));
    EXPECT_EQ(SrUserResearch::of(QStringLiteral("b")), QStringLiteral("true"));
    EXPECT_EQ(SrUserResearch::of(QStringLiteral("o")), QStringLiteral(R"({"k":1})"));
    ASSERT_TRUE(SrTermNotes::of(QStringLiteral("c"), QStringLiteral("T")));
    EXPECT_EQ(SrTermNotes::of(QStringLiteral("c"), QStringLiteral("T"))->en, QStringLiteral("7"));
    EXPECT_EQ(SrTermNotes::of(QStringLiteral("c"), QStringLiteral("T"))->ko, QString());
    const QList<SrUserLink> links = SrUserLinks::of(QStringLiteral("c"));
    // The array has four elements; the number 1 and the text "x" are dropped, and the two objects
    // stay in their order.
    ASSERT_EQ(links.size(), 2) << "elements that are not objects are skipped";
    EXPECT_EQ(links[0].id, QStringLiteral("5"));
    EXPECT_EQ(links[0].type, QStringLiteral("text"))
        << "a stored type that disagrees with its value is not kept";
    EXPECT_EQ(links[0].label, QString());
    // Stored as "text", but the value starts with https once the outer spaces are ignored, so the
    // type is corrected to "url".
    EXPECT_EQ(links[1].type, QStringLiteral("url"));
}

TEST_F(UserStores, AWriteKeepsWhatAnotherDeviceStoredMeanwhile) {
    // This is the common starting point both sides know. It is loaded into memory first, so that
    // memory is out of date once the raw rows below replace it.
    storeRaw(SrUserResearch::storeKey, QStringLiteral(R"({"a":"A","b":"B"})"));
    storeRaw(SrUserLinks::storeKey, QStringLiteral(R"({"c1":[{"id":"l1","value":"one"}]})"));
    awaitTask(SrUserResearch::load());
    awaitTask(SrUserLinks::load());
    // Meanwhile another device changed a, removed b and added c.
    storeRaw(SrUserResearch::storeKey, QStringLiteral(R"({"a":"A2","c":"C"})"));
    storeRaw(
        SrUserLinks::storeKey,
        QStringLiteral(
            R"({"c1":[{"id":"l1","value":"one"},{"id":"l9","value":"theirs"}],"c2":[{"id":"l3","value":"x"}]})"));

    // The write has to start from the stored row and apply just its own change. Writing the memory
    // copy would bring back b, lose c and turn A2 into A again.
    awaitTask(SrUserResearch::set(QStringLiteral("d"), QStringLiteral("mine")));
    EXPECT_EQ(storedByCli(SrUserResearch::storeKey).dump(), R"({"a":"A2","c":"C","d":"mine"})");
    EXPECT_EQ(SrUserResearch::of(QStringLiteral("a")), QStringLiteral("A2")) << "memory follows the merge";

    awaitTask(SrUserLinks::upsert(
        QStringLiteral("c1"), {QStringLiteral("l5"), QStringLiteral("text"), QStringLiteral("mine"), {}}));
    const Json links = storedByCli(SrUserLinks::storeKey);
    // Merging goes down to the single link: l1 was known, l9 came from elsewhere and l5 is new,
    // which makes three in that order.
    ASSERT_EQ(links["c1"].size(), 3u) << links.dump();
    EXPECT_EQ(links["c1"][1]["value"], "theirs") << "the link added elsewhere to the same card stays";
    EXPECT_EQ(links["c1"][2]["value"], "mine");
    EXPECT_EQ(links["c2"].size(), 1u);
}

TEST_F(UserStores, AStoreLoadedWithoutADatabaseReadsTheBoundOneBeforeItsFirstWrite) {
    // The list store cannot read yet (its table is gone, as before any bind).
    db->sql().exec(QStringLiteral("DROP TABLE app_lists"));
    awaitTask(SrTermNotes::load());
    // A load that could not read anything still reports itself as loaded, so this flag alone does
    // not show that the stored row was ever seen.
    EXPECT_TRUE(SrTermNotes::store().loaded());
    EXPECT_TRUE(SrTermNotes::store().entries().empty());

    // The fixture's handle must be replaced too, because storeRaw and storedByCli work on the
    // database it points to.
    db = openFreshSessionDatabase();
    listDbSyncService().ensureTableAndReload(*db);
    storeRaw(SrTermNotes::storeKey, QStringLiteral(R"({"x|T":{"en":"kept","ko":""}})"));
    // If the first write trusted the empty memory, it would overwrite the row and lose "x|T". It
    // has to read the database that is bound now and add to what it finds.
    awaitTask(SrTermNotes::set(QStringLiteral("y"), QStringLiteral("T"), QStringLiteral("new"), QString()));
    const Json stored = storedByCli(SrTermNotes::storeKey);
    EXPECT_EQ(stored["x|T"]["en"], "kept") << stored.dump();
    EXPECT_EQ(stored["y|T"]["en"], "new");
    EXPECT_EQ(SrTermNotes::of(QStringLiteral("x"), QStringLiteral("T"))->en, QStringLiteral("kept"));
}

TEST(SrUserLinkKinds, GuessAndOpenOnlyWhatTheValueIs) {
    struct Case {
        QString value;
        const char* type;
        std::optional<QString> event;
        std::optional<QString> web;
    };
    // One character above the longest accepted event id: 201 gives no id, while the first 200 of
    // them do.
    const QString longId(201, QLatin1Char('e'));
    const Case cases[] = {
        {QStringLiteral("qrvcard:ev1"), "card", QStringLiteral("ev1"), std::nullopt},
        {QStringLiteral("   qrvcard:  ev1 "), "card", QStringLiteral("ev1"), std::nullopt},
        {QStringLiteral("qrvcard:"), "card", std::nullopt, std::nullopt},
        {QStringLiteral("qrvcard:a\nb"), "card", std::nullopt, std::nullopt},
        {QStringLiteral("qrvcard:") + longId, "card", std::nullopt, std::nullopt},
        {QStringLiteral("qrvcard:") + longId.left(200), "card", longId.left(200), std::nullopt},
        {QStringLiteral("https://example.org/a?b=1"), "url", std::nullopt,
         QStringLiteral("https://example.org/a?b=1")},
        {QStringLiteral(" http://example.org "), "url", std::nullopt, QStringLiteral("http://example.org")},
        {QStringLiteral("http://"), "url", std::nullopt, std::nullopt},
        {QStringLiteral("https://exa mple.org"), "url", std::nullopt, std::nullopt},
        {QStringLiteral("HTTP://example.org"), "text", std::nullopt, std::nullopt},
        {QStringLiteral("example.org"), "text", std::nullopt, std::nullopt},
        {QStringLiteral("mailto:a@b.c"), "text", std::nullopt, std::nullopt},
        {QStringLiteral("file:///etc/passwd"), "text", std::nullopt, std::nullopt},
        {QStringLiteral("javascript:alert(1)"), "text", std::nullopt, std::nullopt},
        {QStringLiteral("QRVCARD:ev1"), "text", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        // The type is "url" for every row on purpose: a card value must still give its event id
        // and a text value no web address, so both answers have to follow the value and not the
        // stored type.
        const SrUserLink l{QStringLiteral("l1"), QStringLiteral("url"), c.value, {}};
        EXPECT_EQ(SrUserLink::guess(c.value), QLatin1String(c.type));
        EXPECT_EQ(l.eventId(), c.event);
        EXPECT_EQ(l.webAddress(), c.web);
    }
}

// Another workspace has its own notes: a switch shows them and never writes the last one's there.
TEST_F(UserStores, AWorkspaceSwitchLoadsThatWorkspacesNotes) {
    auto& ws = DatabaseWorkspaceService::instance();
    ws.initialize();
    // Creates a workspace in a folder with a unique name, opens it and returns its id, which is
    // needed later to go back to the first one.
    const auto open = [&ws](const QString& title) {
        const QString dir =
            QDir(TempHome::current()->path())
                .filePath(QStringLiteral("ws-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        QDir().mkpath(dir);
        const auto made = ws.createWorkspace(title, dir, false);
        ws.openWorkspace(made.id());
        return made.id();
    };
    const QString a = open(QStringLiteral("A"));
    awaitTask(SrUserResearch::set(QStringLiteral("u"), QStringLiteral("in A")));
    // Asks the list service, which follows the open workspace. The helper storedByCli would read
    // the database opened in SetUp instead.
    ASSERT_EQ(listDbSyncService().get(SrUserResearch::storeKey).value_or(QString()),
              QStringLiteral(R"({"u":"in A"})"));

    // The spy has to exist before the switch, or a signal sent while the workspace opens would be
    // missed.
    QSignalSpy reloaded(&srUserStoresChanged(), &ChangeNotifier::changed);
    open(QStringLiteral("B"));
    QTRY_VERIFY_WITH_TIMEOUT(reloaded.count() >= 1, 15000);
    EXPECT_EQ(SrUserResearch::of(QStringLiteral("u")), QString());
    awaitTask(SrUserResearch::set(QStringLiteral("v"), QStringLiteral("in B")));
    // Only v may be here. If u appeared as well, the entries of A would have been written into B.
    EXPECT_EQ(listDbSyncService().get(SrUserResearch::storeKey).value_or(QString()),
              QStringLiteral(R"({"v":"in B"})"));

    ws.openWorkspace(a);
    // Waits for the value and not for the signal, since the spy has already counted the first
    // switch and would let the check pass too early.
    QTRY_COMPARE_WITH_TIMEOUT(SrUserResearch::of(QStringLiteral("u")), QStringLiteral("in A"), 15000);
    EXPECT_EQ(SrUserResearch::of(QStringLiteral("v")), QString());
}

} // namespace
} // namespace zelvora::test
