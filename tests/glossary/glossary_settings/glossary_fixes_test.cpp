/*
 * Checks that a versioned JSON file of corrections is merged into the domain glossaries. applyFile
 * takes the raw bytes, compares the file's version with the stored "glfix_version", changes or
 * adds "term=value" lines and returns how many entries it changed. The tests read the outcome
 * through appSettings(), the object the fixes work on, and not through the fixture's own settings
 * member.
 */
#include "glossary_fixture.h"

#include "services/glossary/glossary_fixes.h"
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class GlossaryFixesTest : public GlossaryTest {
  protected:
    // The order matters: the base class installs the new store, the flags go into it, and only
    // then does the shared settings object load, so no built-in glossary is seeded into these
    // tests.
    void SetUp() override {
        GlossaryTest::SetUp();
        skipDomainSeeds();
        appSettings().load();
    }
    static QByteArray file(const char* json) { return QByteArray(json); }
    static QString text(const char* name) { return appSettings().domainGlossaryContent(QString::fromUtf8(name)); }
};

TEST_F(GlossaryFixesTest, FixesEveryLineOfATermAndKeepsTheTextBeforeTheSign) {
    appSettings().setDomainGlossary(QStringLiteral("names"),
                                    QStringLiteral("Okeb = 오캐브\nother=x\nOkeb =오케이브\nno sign\n=lead"));
    const int changed = GlossaryFixes::applyFile(file(R"({"version": 2, "set": {"names": {"Okeb": "오케브"}}})"));
    EXPECT_EQ(changed, 2);
    // Everything after the sign is replaced, its leading space included, while the text before it
    // stays: "Okeb = 오캐브" becomes "Okeb =오케브". Both lines of the term count, hence 2.
    EXPECT_EQ(text("names"), QStringLiteral("Okeb =오케브\nother=x\nOkeb =오케브\nno sign\n=lead"));
    EXPECT_EQ(prefs().getInt(QStringLiteral("glfix_version")), 2);
}

TEST_F(GlossaryFixesTest, AMissingGlossaryIsCreatedInTheFilesOrder) {
    const int changed = GlossaryFixes::applyFile(
        file(R"({"version": 1, "set": {"new one": {"zeta": "제타", "alpha": 1, "mid": true}}})"));
    EXPECT_EQ(changed, 3);
    // Numbers and booleans are written as their JSON text, and the keys keep the file's order
    // instead of being sorted.
    EXPECT_EQ(text("new one"), QStringLiteral("zeta=제타\nalpha=1\nmid=true"));
}

TEST_F(GlossaryFixesTest, NothingDueStoresNothingButRecordsTheVersion) {
    appSettings().setDomainGlossary(QStringLiteral("names"), QStringLiteral("Okeb = 오케브"));
    const QString before = stored(QStringLiteral("domainGlossaries"));
    // The value is compared without the space after the sign, so this line already counts as right
    // and keeps its spacing.
    EXPECT_EQ(GlossaryFixes::applyFile(file(R"({"version": 3, "set": {"names": {"Okeb": "오케브"}}})")), 0);
    EXPECT_EQ(text("names"), QStringLiteral("Okeb = 오케브"));
    EXPECT_EQ(stored(QStringLiteral("domainGlossaries")), before);
    EXPECT_EQ(prefs().getInt(QStringLiteral("glfix_version")), 3);
}

TEST_F(GlossaryFixesTest, AnAppliedVersionIsNotAppliedAgain) {
    prefs().setInt(QStringLiteral("glfix_version"), 4);
    // An equal version is not newer, so 4 against 4 ends before the missing glossary would be
    // created.
    EXPECT_EQ(GlossaryFixes::applyFile(file(R"({"version": 4, "set": {"names": {"a": "b"}}})")), 0);
    EXPECT_FALSE(appSettings().hasDomainGlossary(QStringLiteral("names")));
}

TEST_F(GlossaryFixesTest, AMalformedFileChangesNoVersion) {
    for (const char* bad : {"not json", R"({"version": "1"})", R"({"version": 1, "set": []})",
                            R"({"version": 1, "set": {"names": "a=b"}})"}) {
        // The inputs fail at different depths: the syntax, the type of the version, the type of
        // the set, and the type of one glossary. The rounds share a store, so a version recorded
        // by one would also show in the later ones.
        EXPECT_THROW(GlossaryFixes::applyFile(file(bad)), std::exception) << bad;
        EXPECT_FALSE(prefs().contains(QStringLiteral("glfix_version"))) << bad;
    }
}

TEST_F(GlossaryFixesTest, TheShippedFileApplies) {
    GlossaryFixes::applyIfNeeded();
    EXPECT_GE(prefs().getInt(QStringLiteral("glfix_version")).value_or(0), 1);
}

} // namespace
} // namespace zelvora::test
