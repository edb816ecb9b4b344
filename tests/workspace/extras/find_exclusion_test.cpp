/*
 * Checks two lists of texts loaded from para_extras rows, and a column bundle read from and stored
 * in display settings text. The exclusion service is a shared instance, so each reload has to
 * replace what the previous database left in it. The bundle functions work on text alone: settings
 * go in, and a bundle or new settings come out, with no database involved.
 */
#include "extras_fixture.h"
#include "services/workspace/custom_columns_service.h"
#include "services/workspace/find_exclusion_service.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace zelvora;

namespace {
// An argument of nullopt leaves its row out, which differs from a row with blank text. The table
// is created here so that the rows are in place before the service's first reload, which must
// therefore accept an existing table.
std::shared_ptr<AppDatabase> dbWith(const std::optional<QString>& exclusions,
                                    const std::optional<QString>& registered) {
    auto db = test::makeWorkspaceDb();
    db->sql().exec(QStringLiteral("CREATE TABLE para_extras (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL)"));
    if (exclusions)
        db->sql().exec(QStringLiteral("INSERT INTO para_extras VALUES ('fx:exclusions_v1', ?)"),
                       {*exclusions});
    if (registered)
        db->sql().exec(QStringLiteral("INSERT INTO para_extras VALUES ('fx:registered_v1', ?)"),
                       {*registered});
    return db;
}
} // namespace

TEST(FindExclusions, LoadsBothListsWithoutEmptiesOrRepeats) {
    struct Case {
        const char* name;
        std::optional<QString> exclusions;
        QStringList expectedExclusions;
    };
    // Entries that are not texts are turned into text and not dropped, so 3 gives "3" and null
    // gives "null"; only empty texts and repeats go. A value that is not a JSON array gives an
    // empty list without an error.
    const QList<Case> cases{
        {"texts, empty, repeat, number", QStringLiteral("[\"a\",\"\",\"a\",3]"), {"a", "3"}},
        {"object instead of array", QStringLiteral("{\"a\":1}"), {}},
        {"not json", QStringLiteral("[oops"), {}},
        {"blank", QStringLiteral("   "), {}},
        {"no row", std::nullopt, {}},
        {"order kept", QStringLiteral("[\"z\",true,\"a\",null]"), {"z", "true", "a", "null"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The registered row is the same in every case, so a bad exclusions row is seen not to
        // disturb the other list.
        auto db = dbWith(c.exclusions, QStringLiteral("[\"r1\",\"r1\",\"\",\"r2\"]"));
        // Must exist before the reload to catch its signal. The expected count of one means both
        // lists are announced together, even when they come out empty.
        QSignalSpy spy(&FindExclusionService::instance(), &FindExclusionService::changed);
        FindExclusionService::instance().ensureTableAndReload(*db);
        EXPECT_EQ(FindExclusionService::instance().exclusions(), c.expectedExclusions);
        EXPECT_EQ(FindExclusionService::instance().registered(), (QStringList{"r1", "r2"}));
        EXPECT_EQ(spy.count(), 1);
    }
}

TEST(FindExclusions, SwitchToDatabaseWithoutRowsEmptiesTheLists) {
    auto& s = FindExclusionService::instance();
    auto first = dbWith(QStringLiteral("[\"a\"]"), QStringLiteral("[\"b\"]"));
    s.ensureTableAndReload(*first);
    // Makes sure there is something to clear; otherwise the empty lists below would prove nothing.
    ASSERT_EQ(s.registered(), QStringList{"b"});
    // Has no para_extras table yet, so this reload must create it as well as empty the lists.
    auto second = test::makeWorkspaceDb();
    s.ensureTableAndReload(*second);
    EXPECT_TRUE(s.exclusions().isEmpty());
    EXPECT_TRUE(s.registered().isEmpty());
    EXPECT_TRUE(second->sql().tableExists(QStringLiteral("para_extras")));
}

TEST(FindExclusions, TableCreationFailureReachesTheCaller) {
    auto db = test::makeWorkspaceDb();
    // A closed database makes the very first statement fail, and the error must come through
    // instead of looking like empty lists.
    db->close();
    EXPECT_THROW(FindExclusionService::instance().ensureTableAndReload(*db), SqlError);
}

TEST(CustomColumns, ExtractsTheBundleOnlyFromObjectSettings) {
    using Json = CustomColumnsService::Json;
    struct Case {
        const char* name;
        std::optional<QString> settings;
        std::optional<Json> expected;
    };
    // Both the settings and the bundle inside them must be JSON objects. Everything else,
    // including text that does not parse, gives nullopt and no exception.
    const QList<Case> cases{
        {"none", std::nullopt, std::nullopt},
        {"blank", QStringLiteral("  "), std::nullopt},
        {"not json", QStringLiteral("{x"), std::nullopt},
        {"list settings", QStringLiteral("[1]"), std::nullopt},
        {"no bundle key", QStringLiteral("{\"a\":1}"), std::nullopt},
        {"bundle is a list", QStringLiteral("{\"_embeddedCustomColumns\":[1]}"), std::nullopt},
        {"bundle object", QStringLiteral("{\"_embeddedCustomColumns\":{\"columns\":[{\"id\":1}]}}"),
         Json::parse(R"({"columns":[{"id":1}]})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(customColumnsService().embeddedBundleJsonFromDisplaySettings(c.settings), c.expected);
    }
}

TEST(CustomColumns, StoresTheBundleKeepingOtherKeys) {
    using Json = CustomColumnsService::Json;
    // The id stands before defaultVisible, which is not alphabetical, so the exact text expected
    // below also proves that key order is kept.
    const Json bundle = Json::parse(R"({"columns":[{"id":"n","defaultVisible":true}],"extra":1})");
    const QString bundleText =
        QStringLiteral("{\"columns\":[{\"id\":\"n\",\"defaultVisible\":true}],\"extra\":1}");
    struct Case {
        const char* name;
        std::optional<QString> settings;
        Json bundle;
        std::optional<QString> expected;
    };
    // An empty bundle, or one that is not an object, returns the settings untouched, down to their
    // spaces, and none stays none. Otherwise settings that are missing, blank or a list give way
    // to a new object, so [1,2] is lost. An old bundle is replaced where it stands: the key stays
    // between zoom and visibleCustomColumnIds.
    const QList<Case> cases{
        {"empty bundle keeps text", QStringLiteral("{ \"z\" : 1 }"), Json::object(),
         QStringLiteral("{ \"z\" : 1 }")},
        {"list bundle keeps none", std::nullopt, Json::array({1}), std::nullopt},
        {"into none", std::nullopt, bundle,
         QStringLiteral("{\"_embeddedCustomColumns\":%1}").arg(bundleText)},
        {"into blank", QStringLiteral(" "), bundle,
         QStringLiteral("{\"_embeddedCustomColumns\":%1}").arg(bundleText)},
        {"into list", QStringLiteral("[1,2]"), bundle,
         QStringLiteral("{\"_embeddedCustomColumns\":%1}").arg(bundleText)},
        {"replaces old bundle, keeps order of others",
         QStringLiteral(
             "{\"zoom\":2,\"_embeddedCustomColumns\":{\"old\":true},\"visibleCustomColumnIds\":[\"n\"]}"),
         bundle,
         QStringLiteral("{\"zoom\":2,\"_embeddedCustomColumns\":%1,\"visibleCustomColumnIds\":[\"n\"]}")
             .arg(bundleText)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares text and not parsed JSON, so spacing and the order of keys count.
        EXPECT_EQ(customColumnsService().storeEmbeddedBundleInDisplaySettings(c.settings, c.bundle),
                  c.expected);
    }
}
