/*
 * Tests the three one-time steps that load() applies to the stored set of hidden columns, each
 * guarded by its own flag. A parameterised test stores a set and some flags, loads, and checks the
 * set in memory, the stored text and the writes; it then loads again to show that set flags stop
 * all further changes. A separate test covers a flag that is present but false.
 */
#include "settings_fixture.h"
#include <gtest/gtest.h>

using namespace zelvora;
using zelvora::test::SettingsTest;

namespace {

const QString kSetKey = QStringLiteral("hiddenBaseColumnIds");
const QString kV72 = QStringLiteral("v72_korean_visible_migrated");
const QString kV73 = QStringLiteral("v73_default_columns_migrated");
const QString kV74 = QStringLiteral("v74_multilingual_visible_migrated");

struct MigrationCase {
    const char* name;
    const char* storedSet; // nullptr: absent
    QStringList flagsTrue; // flags stored true before the load
    QStringList wantSet;
    const char* wantStored; // nullptr: the stored text must be left as it was
};

// GoogleTest finds this by argument type, so it has to stay in the same namespace as
// MigrationCase. Failure messages then show the case name.
void PrintTo(const MigrationCase& c, std::ostream* os) {
    *os << c.name;
}

class HiddenColumnMigration : public SettingsTest, public ::testing::WithParamInterface<MigrationCase> {};

} // namespace

TEST_P(HiddenColumnMigration, RunsEachUnsetMigrationOnce) {
    const MigrationCase& c = GetParam();
    if (c.storedSet) prefs->setString(kSetKey, QString::fromUtf8(c.storedSet));
    for (const QString& flag : c.flagsTrue)
        prefs->setBool(flag, true);
    resetRecord();

    settings->load();

    EXPECT_EQ(settings->hiddenBaseColumnIds(), c.wantSet);
    // A null wantStored means the original text must still be there. At least one of the two must
    // be given; "absent", the only row without a stored set, therefore names its result.
    const QString wantStored = QString::fromUtf8(c.wantStored ? c.wantStored : c.storedSet);
    EXPECT_EQ(stored(kSetKey), wantStored);
    // Comparing texts cannot reveal a rewrite with identical content, so the write record is
    // checked as well.
    EXPECT_EQ(prefs->writes.contains(kSetKey), c.wantStored != nullptr);
    for (const QString& flag : {kV72, kV73, kV74}) {
        EXPECT_EQ(prefs->getBool(flag), true) << flag.toStdString();
        // A flag already true is never written again.
        EXPECT_EQ(prefs->writes.contains(flag), !c.flagsTrue.contains(flag)) << flag.toStdString();
    }

    // The second run finds every flag set and leaves a changed set alone.
    prefs->setString(kSetKey, QStringLiteral(R"(["base:multilingual"])"));
    resetRecord();
    settings->load();
    EXPECT_EQ(settings->hiddenBaseColumnIds(), QStringList{QStringLiteral("base:multilingual")});
    EXPECT_TRUE(prefs->writes.isEmpty()) << prefs->writes.join(',').toStdString();
}

// With no flags set, the first row loses "base:korean" to the v72 step, gets it back at the end
// together with "base:aiTranslate" from v73, and loses "base:multilingual" to v74. Running v73
// before v72 would leave Korean out. Unreadable text counts as an empty set and still goes through
// the steps, whereas an absent set takes the defaults directly: Korean keeps its second place
// there instead of being removed and appended.
INSTANTIATE_TEST_SUITE_P(
    Cases, HiddenColumnMigration,
    ::testing::Values(
        MigrationCase{"korean_and_multilingual_no_flags",
                      R"(["base:korean","base:multilingual"])",
                      {},
                      {"base:korean", "base:aiTranslate"},
                      R"(["base:korean","base:aiTranslate"])"},
        MigrationCase{"empty_with_all_flags", "[]", {kV72, kV73, kV74}, {}, nullptr},
        MigrationCase{"not_json_no_flags",
                      "{oops",
                      {},
                      {"base:korean", "base:aiTranslate"},
                      R"(["base:korean","base:aiTranslate"])"},
        // Only the default-columns step is pending: it appends what is missing after the rest.
        MigrationCase{"only_v73_pending",
                      R"(["base:notes","base:korean"])",
                      {kV72, kV74},
                      {"base:notes", "base:korean", "base:aiTranslate"},
                      R"(["base:notes","base:korean","base:aiTranslate"])"},
        // Nothing to remove or add: the flags are written, the set is not.
        MigrationCase{"nothing_to_change",
                      R"(["base:aiTranslate","base:korean"])",
                      {kV72},
                      {"base:aiTranslate", "base:korean"},
                      nullptr},
        // An array that is not all texts reads as the empty set.
        MigrationCase{"array_with_a_number", R"(["base:korean",5])", {kV72, kV73, kV74}, {}, nullptr},
        MigrationCase{"absent",
                      nullptr,
                      {},
                      {"base:aiTranslate", "base:korean", "base:aiRefine", "base:notes", "base:userNote",
                       "base:note2", "base:userCells", "base:keywords"},
                      R"(["base:aiTranslate","base:korean","base:aiRefine","base:notes","base:userNote",)"
                      R"("base:note2","base:userCells","base:keywords"])"}),
    [](const ::testing::TestParamInfo<MigrationCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, FalseFlagLetsTheMigrationRun) {
    prefs->setString(kSetKey, QStringLiteral(R"(["base:korean","base:notes"])"));
    // A stored false must act like a missing flag. The other two are true so that v72 works alone;
    // a pending v73 would append "base:korean" again and hide the removal.
    prefs->setBool(kV72, false);
    prefs->setBool(kV73, true);
    prefs->setBool(kV74, true);
    settings->load();
    EXPECT_EQ(settings->hiddenBaseColumnIds(), QStringList{QStringLiteral("base:notes")});
    EXPECT_EQ(stored(kSetKey), QStringLiteral(R"(["base:notes"])"));
}
