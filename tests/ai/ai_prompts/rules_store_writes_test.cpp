/*
 * Checks how the revision rules store writes: user options and spelling choices go to preferences,
 * imports and updates copy packs into the rules folder, and a revert moves those packs into
 * "_bak". Each test writes pack files to disk, calls the store, then compares the returned
 * optional, the folder listing, the active version and the raw preference text. The store and the
 * preferences are reached through global accessors, so the fixture empties the folders and reloads
 * before a test body runs. Versions such as 99990101 and 00000001 are picked to rank above and
 * below the built-in pack.
 */
#include "prompts_fixture.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "util/json_text.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// Builds a small pack that the store accepts when the version is usable. The version is set after
// parsing, so a value such as a\b is escaped by the JSON writer and reaches the store as a bad
// version, not as broken JSON.
Json packOf(const QString& version) {
    Json pack = JsonText::parse(QStringLiteral(R"({
        "format": "qrv_revision_rules", "schema": 1, "version": "",
        "output_contract": {"json": "{}", "keys": ["text", "note", "rationale"],
                            "rationale_keys": ["type", "old", "new", "reason"]},
        "langs": {"ko": {"system_template": "s", "user_template": "u"}},
        "user_options": {"spend_limit_usd": 5, "free_polish_groups": true},
        "types": [{"id": 3, "name": {"ko": "용어", "en": "Terms"}, "color": "#1565C0"}]})"));
    pack["version"] = JsonText::str(version);
    return pack;
}

QByteArray bytesOf(const Json& pack) {
    return JsonText::dump(pack).toUtf8();
}

class RulesStoreWrites : public PromptsTest {
  protected:
    // The folders are emptied before load(), because load() reads packs from the rules folder and
    // could otherwise activate a copy left by an earlier test. Only outside() is made again here;
    // write() creates the other folders when a test needs them.
    void SetUp() override {
        PromptsTest::SetUp();
        QDir(rulesDir()).removeRecursively();
        QDir(outside()).removeRecursively();
        QDir().mkpath(outside());
        QDir(researchDir()).removeRecursively();
        revisionRules().load();
    }
    void TearDown() override {
        // Gives the owner full access to "_bak" again before the base class tears down. When a
        // test left no "_bak", the call returns false and the result is ignored.
        QFile::setPermissions(rulesDir() + QStringLiteral("/_bak"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        PromptsTest::TearDown();
    }
    static QString rulesDir() { return revisionRules()._dir(); }
    static QString outside() { return QDir::homePath() + QStringLiteral("/packs_in"); }
    static QString researchDir() { return QDir::homePath() + QStringLiteral("/Databases/Research_DB"); }
    // Creates missing parent folders and truncates an existing file, so one path can be reused for
    // new content. The QFile is closed on return, which flushes the bytes before the store reads
    // them, and the returned path lets the call sit inside importFile().
    static QString write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path;
        f.write(bytes);
        return path;
    }
    static QStringList rulesFiles() { return QDir(rulesDir()).entryList(QDir::Files, QDir::Name); }
    static QString active() { return revisionRules().rules() ? revisionRules().rules()->version() : QStringLiteral("<none>"); }
    static QString bundled() { return revisionRules().builtIn()->version(); }
    // "<absent>" tells a removed key from one that holds empty text; several tests depend on the
    // key being gone and not merely blank.
    static QString pref(const char* key) {
        return Preferences::instance().getString(QString::fromLatin1(key)).value_or(QStringLiteral("<absent>"));
    }
};

TEST_F(RulesStoreWrites, OptionsHoldNullsUntilResetAndTheFreeSwitchFollowsBooleansOnly) {
    RevisionRulesStore& store = revisionRules();
    ASSERT_TRUE(store.importFile(write(outside() + QStringLiteral("/p.json"), bytesOf(packOf(QStringLiteral("99990101"))))) ==
                std::nullopt);
    EXPECT_EQ(store.optNum(QStringLiteral("spend_limit_usd")), 5.0);
    // A default Json is null, and it is saved as a user choice: isUserOpt() turns true while
    // optNum() has no value. If null were treated as "not set", clearing the field would bring
    // back the pack's 5.
    store.setOpt(QStringLiteral("spend_limit_usd"), Json());
    EXPECT_TRUE(store.isUserOpt(QStringLiteral("spend_limit_usd")));
    EXPECT_EQ(store.optNum(QStringLiteral("spend_limit_usd")), std::nullopt) << "an emptied field beats the pack's default";
    EXPECT_EQ(pref("rev_user_opts_v1"), QStringLiteral(R"({"spend_limit_usd":null})"));

    // The std::string makes this a JSON string. It is accepted as an option value, but only the
    // boolean set next reaches the separate rev_spelling_free preference.
    store.setOpt(QStringLiteral("free_polish_groups"), QStringLiteral("yes").toStdString());
    EXPECT_FALSE(Preferences::instance().getBool(QStringLiteral("rev_spelling_free")).has_value()) << "text does not touch it";
    store.setOpt(QStringLiteral("free_polish_groups"), false);
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("rev_spelling_free")), false);
    EXPECT_FALSE(store.includeFree());

    // Saves a spelling choice first, so that resetOpts() has a second preference key to clear
    // besides the options.
    store.setSpellingGroups(QStringLiteral("ko"), QStringList{QStringLiteral("g")});
    store.resetOpts();
    EXPECT_FALSE(store.isUserOpt(QStringLiteral("spend_limit_usd")));
    EXPECT_EQ(store.optNum(QStringLiteral("spend_limit_usd")), 5.0);
    for (const char* key : {"rev_user_opts_v1", "rev_spelling_sel_v1"}) EXPECT_EQ(pref(key), QStringLiteral("<absent>")) << key;
    EXPECT_TRUE(store.includeFree()) << "the pack's free-group default is back";
    // Reloading reads the preferences again, which shows that the reset reached the saved state
    // and not just the values in memory.
    store.load();
    EXPECT_FALSE(store.isUserOpt(QStringLiteral("spend_limit_usd"))) << "nothing left to reload";
}

TEST_F(RulesStoreWrites, SpellingChoicesArePerLanguageAndSurviveAnUnreadablePreference) {
    RevisionRulesStore& store = revisionRules();
    // The saved text does not parse as JSON. The next write starts from an empty object instead of
    // failing, so the result holds "ko" alone.
    Preferences::instance().setString(QStringLiteral("rev_spelling_sel_v1"), QStringLiteral("[not an object"));
    store.setSpellingGroups(QStringLiteral("ko"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(pref("rev_spelling_sel_v1"), QStringLiteral(R"({"ko":["a","b"]})"));
    store.setSpellingGroups(QStringLiteral("ja"), QStringList{});
    EXPECT_EQ(pref("rev_spelling_sel_v1"), QStringLiteral(R"({"ko":["a","b"],"ja":[]})")) << "an empty list is a choice";
    // std::nullopt removes the language's key, unlike the empty list above, which is stored as [].
    // So {"ko":["a","b"],"ja":[]} becomes {"ja":[]}.
    store.setSpellingGroups(QStringLiteral("ko"), std::nullopt);
    EXPECT_EQ(pref("rev_spelling_sel_v1"), QStringLiteral(R"({"ja":[]})")) << "only that language falls back";

    store.setTargetOverride(QStringLiteral("ja"));
    EXPECT_EQ(store.targetOverride(), QStringLiteral("ja"));
    // An empty override removes the key instead of storing empty text.
    store.setTargetOverride(QString());
    EXPECT_EQ(pref("rev_target_lang"), QStringLiteral("<absent>"));
}

TEST_F(RulesStoreWrites, AnImportIsCopiedByteForByteAndWinsWhenNewer) {
    RevisionRulesStore& store = revisionRules();
    // Set beforehand so that the import has a flag to clear; the check below wants the key gone,
    // not just false.
    Preferences::instance().setBool(QStringLiteral("rev_rules_force_bundled"), true);
    // Spaces and key order of the source stay as they were.
    const QByteArray pretty = QByteArray(" ") + JsonText::dump(packOf(QStringLiteral("99990101"))).toUtf8() + "\n\n";
    const QString source = write(outside() + QStringLiteral("/mine.json"), pretty);
    EXPECT_EQ(store.importFile(source), std::nullopt);
    const QString copy = rulesDir() + QStringLiteral("/QRV_Revision_Rules_99990101.json");
    EXPECT_EQ(rulesFiles(), QStringList{QStringLiteral("QRV_Revision_Rules_99990101.json")});
    EXPECT_EQ(active(), QStringLiteral("99990101"));
    EXPECT_FALSE(Preferences::instance().getBool(QStringLiteral("rev_rules_force_bundled")).has_value());
    // An outside tool compares the two files, so the result does not rest on the store's own
    // reading. The check is skipped where cmp is not installed; exit code 0 means identical.
    if (!QStandardPaths::findExecutable(QStringLiteral("cmp")).isEmpty()) {
        EXPECT_EQ(QProcess::execute(QStringLiteral("cmp"), {source, copy}), 0) << "cmp finds the copy identical";
    }

    // The same version again replaces the copy; an older one is copied but does not win.
    Json again = packOf(QStringLiteral("99990101"));
    // The added key changes the content but not the version, so finding "second" in the copy
    // proves that the file was replaced.
    again["author"] = Json{{"id", "x"}, {"name", "second"}};
    EXPECT_EQ(store.importFile(write(outside() + QStringLiteral("/again.json"), bytesOf(again))), std::nullopt);
    QFile replaced(copy);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_TRUE(replaced.readAll().contains("second"));
    EXPECT_EQ(store.importFile(write(outside() + QStringLiteral("/old.json"), bytesOf(packOf(QStringLiteral("00000001"))))),
              std::nullopt);
    EXPECT_EQ(rulesFiles().size(), 2);
    EXPECT_EQ(active(), QStringLiteral("99990101"));
}

TEST_F(RulesStoreWrites, RefusedImportsCopyNothingAndKeepTheActivePack) {
    RevisionRulesStore& store = revisionRules();
    const QString before = active();
    const auto tr = [](const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); };
    Json wrongKinds = packOf(QStringLiteral("1"));
    // Still valid JSON, but "langs" is a list of numbers instead of an object keyed by language,
    // so it passes the parser and is refused for its shape.
    wrongKinds["langs"] = Json::array({1, 2});
    const auto withVersion = [](const QString& v) { return bytesOf(packOf(v)); };
    QByteArray huge = "{\"pad\":\"";
    // The padding alone is kMaxPackBytes long, and the 8 characters before it and 2 after it put
    // the file 10 bytes over. It also lacks every pack key, so the "too big" reason shows that
    // size is reported ahead of content.
    huge.append(QByteArray(RevisionRulesStore::kMaxPackBytes, 'x'));
    huge.append("\"}");
    // The version becomes part of the copy's file name, so "../evil" would give
    // QRV_Revision_Rules_../evil.json, a path that leaves the folder. Separators and bare dots are
    // therefore refused with their own reason, as is a length of 65, one past the limit.
    const struct {
        const char* what;
        QByteArray bytes;
        QString reason; // empty: the pack checker's own Korean reason
    } cases[] = {
        {"not JSON", "{ nope", tr("revImportNotJson")},
        {"byte-order mark", QByteArray("\xEF\xBB\xBF") + withVersion(QStringLiteral("2")), tr("revImportNotJson")},
        {"wrong kinds", bytesOf(wrongKinds), QString()},
        {"parent folder", withVersion(QStringLiteral("../evil")), tr("revImportBadVersion")},
        {"slash", withVersion(QStringLiteral("a/b")), tr("revImportBadVersion")},
        {"backslash", withVersion(QStringLiteral("a\\b")), tr("revImportBadVersion")},
        {"dot", withVersion(QStringLiteral(".")), tr("revImportBadVersion")},
        {"dot dot", withVersion(QStringLiteral("..")), tr("revImportBadVersion")},
        {"65 characters", withVersion(QString(65, u'7')), tr("revImportBadVersion")},
        {"empty version", withVersion(QString()), QString()},
        {"over 8 MB", huge, tr("revImportTooBig")},
    };
    for (const auto& c : cases) {
        const std::optional<QString> refused = store.importFile(write(outside() + QStringLiteral("/case.json"), c.bytes));
        ASSERT_TRUE(refused.has_value()) << c.what;
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(*refused, c.reason) << c.what;
        }
        EXPECT_FALSE(refused->isEmpty()) << c.what;
        EXPECT_TRUE(rulesFiles().isEmpty()) << c.what;
        EXPECT_EQ(active(), before) << c.what;
        // rulesFiles() lists only the rules folder, so a copy that landed one level up, with an
        // empty version in its name, needs its own check.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(rulesDir()).absolutePath() + QStringLiteral("/QRV_Revision_Rules_.json")));
    }
    // The accepted side of the limit: 64 characters pass where 65 were refused, and dots, dashes
    // and underscores are fine inside a longer name.
    EXPECT_TRUE(RevisionRulesStore::versionNamesFile(QString(64, u'7')));
    EXPECT_TRUE(RevisionRulesStore::versionNamesFile(QStringLiteral("2026.01-b_2")));
    const std::optional<QString> missing = store.importFile(outside() + QStringLiteral("/none.json"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->isEmpty());
}

TEST_F(RulesStoreWrites, UpdateImportsOnlyNewerResearchPacksInTurn) {
    RevisionRulesStore& store = revisionRules();
    // update() returns the version it imported, or std::nullopt when it imported nothing.
    EXPECT_EQ(store.update(), std::nullopt) << "no research folder packs";
    write(researchDir() + QStringLiteral("/QRV_Revision_Rules.json"), bytesOf(packOf(QStringLiteral("00000001"))));
    EXPECT_EQ(store.update(), std::nullopt) << "older than the built-in pack";
    EXPECT_TRUE(rulesFiles().isEmpty());
    write(researchDir() + QStringLiteral("/QRV_Revision_Rules.json"), bytesOf(packOf(QStringLiteral("99990202"))));
    EXPECT_EQ(store.update(), QStringLiteral("99990202"));
    EXPECT_EQ(rulesFiles(), QStringList{QStringLiteral("QRV_Revision_Rules_99990202.json")}) << "copied in, not only read";
    EXPECT_EQ(active(), QStringLiteral("99990202"));
    EXPECT_EQ(store.update(), std::nullopt) << "the same version is not newer";
    // A research file that cannot be parsed gives the same std::nullopt as one that is not newer,
    // and the pack imported before stays active.
    write(researchDir() + QStringLiteral("/QRV_Revision_Rules.json"), "junk");
    EXPECT_EQ(store.update(), std::nullopt);
    EXPECT_EQ(active(), QStringLiteral("99990202"));
}

TEST_F(RulesStoreWrites, RevertKeepsEarlierCopiesAndNamesWhatCouldNotMove) {
    RevisionRulesStore& store = revisionRules();
    // Both packs rank above the built-in one and 99990304 is the newer, so seeing 99990303 active
    // after load() proves that the saved pick beats the highest version. The upper-case extension
    // of B.JSON must count as a pack too.
    write(rulesDir() + QStringLiteral("/a.json"), bytesOf(packOf(QStringLiteral("99990303"))));
    write(rulesDir() + QStringLiteral("/B.JSON"), bytesOf(packOf(QStringLiteral("99990304"))));
    write(rulesDir() + QStringLiteral("/notes.txt"), "stays");
    // Takes the names a.json and a-2.json in "_bak" in advance, so the revert has to move the
    // active a.json to a-3.json instead of overwriting an earlier copy.
    write(rulesDir() + QStringLiteral("/_bak/a.json"), "earlier");
    write(rulesDir() + QStringLiteral("/_bak/a-2.json"), "earlier too");
    Preferences::instance().setString(QStringLiteral("rev_rules_pick"), QStringLiteral("99990303"));
    store.load();
    EXPECT_EQ(active(), QStringLiteral("99990303"));
    EXPECT_EQ(store.revertBundled(), std::nullopt);
    EXPECT_EQ(rulesFiles(), QStringList{QStringLiteral("notes.txt")});
    // QDir::Name sorts by character code here: "B" comes before "a", and "-" before ".", which
    // puts a-2.json ahead of a.json.
    EXPECT_EQ(QDir(rulesDir() + QStringLiteral("/_bak")).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("B.JSON"), QStringLiteral("a-2.json"), QStringLiteral("a-3.json"), QStringLiteral("a.json")}));
    QFile earlier(rulesDir() + QStringLiteral("/_bak/a.json"));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier"));
    EXPECT_EQ(pref("rev_rules_pick"), QStringLiteral("<absent>"));
    EXPECT_EQ(active(), bundled());

    // "_bak" taken by a plain file: nothing can move, the message says so and the pick stays.
    QDir(rulesDir() + QStringLiteral("/_bak")).removeRecursively();
    write(rulesDir() + QStringLiteral("/_bak"), "a file in the way");
    write(rulesDir() + QStringLiteral("/c.json"), bytesOf(packOf(QStringLiteral("99990305"))));
    Preferences::instance().setString(QStringLiteral("rev_rules_pick"), QStringLiteral("99990305"));
    const std::optional<QString> stayed = store.revertBundled();
    // A value means that something stayed behind, and the text names the file. The pick is kept
    // along with it, so the active version still matches a pack that is in the folder.
    ASSERT_TRUE(stayed.has_value());
    EXPECT_TRUE(stayed->contains(QStringLiteral("c.json"))) << stayed->toStdString();
    EXPECT_TRUE(QFileInfo::exists(rulesDir() + QStringLiteral("/c.json")));
    EXPECT_EQ(pref("rev_rules_pick"), QStringLiteral("99990305"));
    EXPECT_EQ(active(), QStringLiteral("99990305"));
}

} // namespace
} // namespace zelvora::test
