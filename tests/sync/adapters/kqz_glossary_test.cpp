/*
 * Plays two devices against each other: text is edited in one side's AppSettings, push() turns the
 * changed lines into rows of kqz_glossary, passChanges() carries the rows across, and pull()
 * writes them into the other side's settings. The counts that push and pull return matter as much
 * as the text, since a count above zero where nothing changed would mean lines travelling back and
 * forth. The steps depend on that order, because pull works from the device's own table.
 */
#include "services/sync/adapters/kqz_glossary.h"

#include "adapter_fixture.h"
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "support/recording_preferences.h"
#include "util/json_text.h"

namespace zelvora::test {
namespace {

// Two devices, each with settings of its own and the glossary table journaled.
class GlossarySync : public ::testing::Test {
  protected:
    // Declared first, so it is made before the stores and settings below and destroyed after them.
    TempHome home;
    StoreSide a = side(QStringLiteral("dev-a"), QStringLiteral("Ann"));
    StoreSide b = side(QStringLiteral("dev-b"), QStringLiteral("Bo"));
    // Pointers, so that SetUp() can install the recording preferences before the first AppSettings
    // is made.
    std::unique_ptr<AppSettings> settingsA, settingsB;
    std::shared_ptr<KqzGlossary::Store> storeA, storeB;

    void SetUp() override {
        Preferences::setInstance(std::make_unique<RecordingPreferences>());
        settingsA = std::make_unique<AppSettings>();
        settingsB = std::make_unique<AppSettings>();
        storeA = std::make_shared<KqzGlossary::Store>(*settingsA);
        storeB = std::make_shared<KqzGlossary::Store>(*settingsB);
    }
    // The table exists before the store's journal is installed. The name given here comes back as
    // author_name in pushed rows and as `by` in the receiver's log.
    static StoreSide side(const QString& device, const QString& name) {
        StoreSide s = makeStoreSide(device, false);
        awaitTask(KqzGlossary::install(s.db));
        KqzBridge::setIdentity(*s.db, name.toLower(), name, device);
        s.store->install(device);
        return s;
    }
    // The settings are chosen by address, so `s` has to be the fixture's own `a` or `b`; a copy of
    // `a` would be paired with B's settings.
    int push(StoreSide& s, bool baseline = false) {
        return awaitTask(KqzGlossary::push(s.db, &s == &a ? storeA : storeB, baseline));
    }
    int pull(StoreSide& s) { return awaitTask(KqzGlossary::pull(s.db, &s == &a ? storeA : storeB)); }
    static nlohmann::ordered_json log(StoreSide& s) {
        return JsonText::parse(KqzBridge::meta(*s.db, QStringLiteral("gl_log")).value_or(QString()));
    }
};

// Keys are trimmed and lower-cased, but inner spaces stay as they are. In "a → b = c" the equals
// sign wins although the arrow comes earlier. An empty key marks a line that is no entry.
TEST(GlossaryLineKey, TheKeyEndsAtTheFirstEqualsSignElseTheArrow) {
    const struct {
        const char* line;
        const char* key;
    } cases[] = {
        {"Solvard = 솔바르", "solvard"},
        {"  HOLY  Word=성언 ", "holy  word"},
        {"a → b = c", "a → b"},
        {"Tavir → 타비르", "tavir"},
        {"= only a value", ""},
        {"→ arrow first", ""},
        {"## Heading", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(KqzGlossary::keyOf(u(c.line)), u(c.key)) << c.line;
}

TEST_F(GlossarySync, LinesEditedOnOneDeviceReachTheOtherAndNothingComesBack) {
    settingsA->setTavirGlossaryFor(u("ko"), u("# 용어\nSolvard = 솔바르   \nTavir = 타비르\n"));
    settingsB->setTavirGlossaryFor(u("ko"), u("Tavir = 타비르\nKept = 유지"));
    // The heading has no separator and thus no key, which leaves two lines to send.
    EXPECT_EQ(push(a), 2);
    EXPECT_EQ(a.text(QStringLiteral("SELECT line FROM kqz_glossary WHERE k = 'solvard'")), u("Solvard = 솔바르"));
    EXPECT_EQ(a.text(QStringLiteral("SELECT author_name FROM kqz_glossary WHERE k = 'solvard'")), u("Ann"));
    EXPECT_EQ(passChanges(a, b).applied, 2);

    EXPECT_EQ(pull(b), 1) << "the line B holds already is no change";
    EXPECT_EQ(settingsB->tavirGlossaryFor(u("ko")), u("Tavir = 타비르\nKept = 유지\nSolvard = 솔바르"));
    EXPECT_EQ(push(b), 1) << "only B's own line, never the applied ones";
    EXPECT_EQ(b.text(QStringLiteral("SELECT group_concat(k) FROM kqz_glossary WHERE dev = 'dev-b'")), u("kept"));
    // Taken after B has sent its own line: the idle pull and push that follow must not add to the
    // journal.
    const qint64 backFrom = b.store->maxSeq();
    EXPECT_EQ(pull(b), 0);
    EXPECT_EQ(push(b), 0);
    EXPECT_EQ(b.store->maxSeq(), backFrom);

    // An edit and a removal on A: B changes the line in place and drops the other.
    const qint64 mark = a.store->maxSeq();
    // One changed value and one missing line make two rows; the missing line stays in the table
    // with deleted set, so that the removal can travel.
    settingsA->setTavirGlossaryFor(u("ko"), u("# 용어\nSolvard = 솔바르드"));
    EXPECT_EQ(push(a), 2);
    EXPECT_EQ(a.count(QStringLiteral("SELECT deleted FROM kqz_glossary WHERE k = 'tavir'")), 1);
    passChanges(a, b, mark);
    EXPECT_EQ(pull(b), 2);
    EXPECT_EQ(settingsB->tavirGlossaryFor(u("ko")), u("Kept = 유지\nSolvard = 솔바르드"));
    const auto entries = log(b);
    // One entry from the first pull (Solvard added), two from the second. The Tavir line that B
    // already held was never logged.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(JsonText::field(entries[0], "k"), u("tavir")) << "newest first";
    EXPECT_EQ(JsonText::field(entries[0], "new"), QString());
    EXPECT_EQ(JsonText::field(entries[1], "old"), u("Solvard = 솔바르"));
    EXPECT_EQ(JsonText::field(entries[1], "by"), u("Ann"));
    EXPECT_EQ(push(a), 0) << "a removal is sent once";
}

TEST_F(GlossarySync, KeysIgnoreCaseAndAnIncomingLineReplacesTheFirstOfThem) {
    settingsB->setRefineGlossaryFor(u("en"), u("Grace = first\nintro\ngrace=second"));
    // Of two lines with one key the map keeps the last, while an incoming line overwrites the
    // first in the text, so "grace=second" is still there after the pull.
    EXPECT_EQ(KqzGlossary::_lines(*storeB).value(u("refine:en") + QChar(31) + u("grace")), u("grace=second"));
    settingsA->setRefineGlossaryFor(u("en"), u("GRACE = from a"));
    push(a);
    passChanges(a, b);
    EXPECT_EQ(pull(b), 1);
    EXPECT_EQ(settingsB->refineGlossaryFor(u("en")), u("GRACE = from a\nintro\ngrace=second"));
}

TEST_F(GlossarySync, DomainMetaCreatesTheGlossaryAndABrokenMetaRowIsSkippedOnce) {
    settingsA->setDomainGlossary(u("법률"), u("court = 법원"));
    settingsA->setDomainGlossaryLangs(u("법률"), u("en"), u("ja"));
    settingsA->setDomainActive(u("법률"), true);
    // One row for the court line and one for the domain's meta, which has an empty key.
    EXPECT_EQ(push(a), 2);
    passChanges(a, b);
    // A peer's meta row whose line is not an object, written before the good rows.
    b.sql().exec(QStringLiteral("INSERT INTO kqz_glossary (id, gname, k, line, dev, edited_at) VALUES (?, 'domain:깨짐', '', "
                                "'[1,2]', 'dev-x', '2000-01-01T00:00:00.000Z')"),
                 {u("domain:깨짐") + QChar(31)});
    EXPECT_EQ(pull(b), 2);
    ASSERT_TRUE(settingsB->hasDomainGlossary(u("법률")));
    EXPECT_EQ(settingsB->domainGlossaryContent(u("법률")), u("court = 법원"));
    EXPECT_EQ(storeB->domainMetaFor(u("법률")).dump(), storeA->domainMetaFor(u("법률")).dump());
    EXPECT_FALSE(settingsB->hasDomainGlossary(u("깨짐")));
    // The broken row is marked as seen although nothing was applied, so the next pull does not
    // take it up again.
    EXPECT_EQ(b.count(QStringLiteral("SELECT count(*) FROM kqz_seen WHERE id LIKE 'gl|domain:깨짐%'")), 1);
    EXPECT_EQ(pull(b), 0);
}

TEST_F(GlossarySync, ABaselineSendsNothingAndOwnRowsAreNeverApplied) {
    settingsA->setTavirGlossaryFor(u("ja"), u("a = 1\nb = 2"));
    EXPECT_EQ(push(a, true), 0);
    EXPECT_EQ(a.count(QStringLiteral("SELECT count(*) FROM kqz_glossary")), 0);
    settingsA->setTavirGlossaryFor(u("ja"), u("a = 1\nb = 3"));
    // The baseline recorded both lines without sending them; against it only b differs, 2 having
    // become 3.
    EXPECT_EQ(push(a), 1);
    // A's own rows in its table: its pull leaves them alone.
    settingsA->setTavirGlossaryFor(u("ja"), u("changed = here"));
    // The table still holds A's row "b = 3"; applying it would bring back a line the user has
    // since replaced.
    EXPECT_EQ(pull(a), 0);
    EXPECT_EQ(settingsA->tavirGlossaryFor(u("ja")), u("changed = here"));
}

TEST_F(GlossarySync, TheLogKeepsTheNewestEntries) {
    QStringList lines;
    // Padding to three digits makes id order equal number order. The checks below hold while the
    // highest number, kLogLimit + 19, has exactly three digits.
    for (int i = 0; i < KqzGlossary::kLogLimit + 20; ++i) lines << QStringLiteral("t%1 = v").arg(i, 3, 10, QLatin1Char('0'));
    settingsA->setTavirGlossaryFor(u("zh"), lines.join(QLatin1Char('\n')));
    push(a);
    passChanges(a, b);
    EXPECT_EQ(pull(b), KqzGlossary::kLogLimit + 20);
    const auto entries = log(b);
    ASSERT_EQ(entries.size(), size_t(KqzGlossary::kLogLimit));
    // All rows share one time, so they are applied in id order: the last applied is logged first.
    EXPECT_EQ(JsonText::field(entries[0], "k"), QStringLiteral("t%1").arg(KqzGlossary::kLogLimit + 19));
    // Numbers 0 to kLogLimit + 19 were applied, so the oldest 20, t000 to t019, have dropped out.
    EXPECT_EQ(JsonText::field(entries[KqzGlossary::kLogLimit - 1], "k"), u("t020"));
}

} // namespace
} // namespace zelvora::test
