/*
 * Checks how revision rule packs are validated, ordered, chosen and read. Tests write small packs
 * into the store's folder, set preferences, call load() on the shared store and then look at which
 * version is active. Validation is also run directly on patched documents, and typed access on a
 * pack built in memory. The bundled pack takes part in the store tests as the fallback and as a
 * source of option defaults, so expected counts include it.
 */
#include "ai_road_fixture.h"

#include "platform/asset_bundle.h"

#include <QProcess>
#include <QStandardPaths>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// Builds the smallest pack that passes validation. Its types are partly malformed on purpose: only
// type 3 has a usable colour, type 4 lacks an English name, type 5 has an empty name and type 6
// none. Validation accepts them, and TypedAccessFollowsThePack relies on the fallbacks they
// trigger.
Json minimalPack(const QString& version, const QString& engine = QString()) {
    Json pack = JsonText::parse(QStringLiteral(R"({
        "format": "qrv_revision_rules", "schema": 1, "version": "",
        "output_contract": {"json": "{}", "keys": ["text", "note", "rationale"],
                            "rationale_keys": ["type", "old", "new", "reason"]},
        "langs": {"ko": {"system_template": "s", "user_template": "u"}},
        "types": [{"id": 3, "name": {"ko": "용어", "en": "Terms"}, "color": "#1565C0"},
                  {"id": 4, "name": {"ko": "어투"}, "color": "ABC"},
                  {"id": 5, "name": {}, "color": "#12345"},
                  {"id": 6, "color": "#GG0000"}]})"));
    pack["version"] = JsonText::str(version);
    // The member is left out, not written empty, so that a pack without an engine reads as "any".
    if (!engine.isEmpty()) pack["engine"] = JsonText::str(engine);
    return pack;
}

class RulesPackTest : public AiRoadTest {
  protected:
    static QString rulesDir() { return revisionRules()._dir(); }
    // A failed ASSERT returns from this helper only, and the calling test runs on. The QFile goes
    // out of scope at the end, which flushes and closes it before a later load() reads the folder.
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Only puts the file in place; the store sees it after the next load().
    static void dropPack(const QString& name, const Json& pack) {
        writeFile(rulesDir() + u'/' + name, JsonText::dump(pack).toUtf8());
    }
    // Needs a valid built-in pack, since the optional is dereferenced unchecked;
    // BuiltInPackIsValidAndActiveAlone covers that condition.
    static QString bundledVersion() { return revisionRules().builtIn()->version(); }
    // The placeholder makes a missing active pack show up as a readable mismatch instead of a
    // dereferenced empty optional.
    static QString activeVersion() { return revisionRules().rules() ? revisionRules().rules()->version() : QStringLiteral("<none>"); }
};

TEST_F(RulesPackTest, BuiltInPackIsValidAndActiveAlone) {
    RevisionRulesStore& store = revisionRules();
    // Stops here when the asset failed to load, because the lines below dereference the active
    // pack; the store's own problem text explains why.
    ASSERT_TRUE(store.builtIn().has_value()) << store.problem().toStdString();
    EXPECT_TRUE(store.problem().isEmpty());
    ASSERT_EQ(store.packs().size(), 1);
    EXPECT_EQ(store.rules()->source, QStringLiteral("bundled"));
    EXPECT_EQ(store.rules()->path, RevisionRulesStore::kAsset);
    // Reads the asset again and validates it directly, apart from the store's loading path.
    const Json doc = JsonText::parse(AssetBundle::loadText(RevisionRulesStore::kAsset));
    EXPECT_EQ(revRulesProblem(doc), std::nullopt);
    EXPECT_EQ(store.defaultProfileId(), QStringLiteral("claude-opus"));
    ASSERT_TRUE(store.profileById(QStringLiteral("claude-opus")).has_value());
    EXPECT_TRUE(store.profileById(QStringLiteral("claude-opus"))->direct());
}

TEST_F(RulesPackTest, BuiltInAssetPassesJq) {
    if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty()) GTEST_SKIP() << "no jq here";
    QProcess jq;
    // A second JSON parser reads the asset. With -e jq also exits non-zero when the result is null
    // or false, so a file holding just "null" would fail as well.
    jq.start(QStringLiteral("jq"), {QStringLiteral("-e"), QStringLiteral("."), AssetBundle::rootFolder() + u'/' + RevisionRulesStore::kAsset});
    ASSERT_TRUE(jq.waitForFinished(20000));
    EXPECT_EQ(jq.exitCode(), 0);
}

TEST_F(RulesPackTest, ValidationGivesTheFirstFailingCheck) {
    struct Case {
        const char* patch; // merged into a valid pack; "!" + text replaces the document
        const char* message;
    };
    // The rows run from the document's type through format, schema, version and output contract to
    // the languages. Types are strict for schema, where the string "1" is refused, but a numeric
    // version such as 2024.5 passes. A language entry needs both templates non-empty, even when
    // another entry is complete.
    const Case cases[] = {
        {"![1]", "JSON 객체가 아님"},
        {R"({"format":"other"})", "format 이 'qrv_revision_rules' 가 아님"},
        {R"({"schema":2})", "schema 1 이 아님"},
        {R"({"schema":"1"})", "schema 1 이 아님"},
        {R"({"version":""})", "version 없음"},
        {R"({"output_contract":[]})", "output_contract.json 없음"},
        {R"({"output_contract":{"json":"{}","keys":["text","rationale"],"rationale_keys":[]}})",
         "output_contract.keys 에 note 없음"},
        {R"({"output_contract":{"json":"{}","keys":["text","note","rationale"],"rationale_keys":["type","old","reason"]}})",
         "output_contract.rationale_keys 에 new 없음"},
        {R"({"langs":{"ja":{"system_template":"s","user_template":"u"}}})", "langs 에 ko 또는 _default 없음"},
        {R"({"langs":{"ko":{"system_template":"s","user_template":"u"},"en":"x"}})",
         "langs.en 에 system_template/user_template 없음"},
        {R"({"langs":{"_default":{"system_template":"s","user_template":""}}})",
         "langs._default 에 system_template/user_template 없음"},
        {R"({"version":2024.5})", nullptr},
    };
    for (const Case& c : cases) {
        // A fresh valid pack for each row, so that one patch cannot hide or cause the failure of
        // the next.
        Json doc = minimalPack(QStringLiteral("1"));
        const QString patch = QString::fromUtf8(c.patch);
        if (patch.startsWith(u'!'))
            doc = JsonText::parse(patch.mid(1));
        else {
            // Kept in a named variable because items() only refers to the object; a temporary
            // would be gone while the loop still walks it.
            const Json members = JsonText::parse(patch);
            // Members are replaced whole, not merged in depth. The patch that gives langs only
            // "ja" thereby removes "ko", which is what triggers its message.
            for (const auto& [k, v] : members.items())
                doc[k] = v;
        }
        const std::optional<QString> got = revRulesProblem(doc);
        if (c.message)
            EXPECT_EQ(got, std::optional(QString::fromUtf8(c.message))) << c.patch;
        else
            EXPECT_EQ(got, std::nullopt) << c.patch;
    }
}

TEST_F(RulesPackTest, VersionsComparePaddedToFourteen) {
    // The digits are joined and filled with zeros on the right to fourteen places: 2024.2 becomes
    // 20242000000000 and 2024.10 becomes 20241000000000, so the first is greater. By the same rule
    // 2.1 and 2.10 are equal.
    EXPECT_GT(revCmpVer(QStringLiteral("2024.2"), QStringLiteral("2024.10")), 0);
    EXPECT_EQ(revCmpVer(QStringLiteral("2.1"), QStringLiteral("2.10")), 0);
    EXPECT_LT(revCmpVer(QStringLiteral("1"), QStringLiteral("2")), 0);
    // Fifteen digits against their own first fourteen: cutting to fourteen would make these equal,
    // so longer versions must keep their extra digits.
    EXPECT_GT(revCmpVer(QStringLiteral("123456789012345"), QStringLiteral("12345678901234")), 0);
}

// The order of precedence is an explicit pick, then the forced built-in pack, then the newest
// version. Each preference is followed by load(), where the choice is made again.
TEST_F(RulesPackTest, NewerExternalPackWinsUnlessForcedOrPicked) {
    const QString newer = QStringLiteral("9999.2");
    dropPack(QStringLiteral("a.json"), minimalPack(newer));
    revisionRules().load();
    EXPECT_EQ(activeVersion(), newer);
    // The list is sorted newest first and still holds the built-in pack, although that one is not
    // active.
    EXPECT_EQ(revisionRules().packs().first().version(), newer);
    EXPECT_EQ(revisionRules().packs().size(), 2);

    Preferences::instance().setBool(QStringLiteral("rev_rules_force_bundled"), true);
    revisionRules().load();
    EXPECT_EQ(activeVersion(), bundledVersion());
    Preferences::instance().setString(QStringLiteral("rev_rules_pick"), newer);
    revisionRules().load();
    EXPECT_EQ(activeVersion(), newer);
    // The force setting from above is still on, so a pick that matches no pack falls through to
    // the built-in one and not to the newer external pack.
    Preferences::instance().setString(QStringLiteral("rev_rules_pick"), QStringLiteral("no-such"));
    revisionRules().load();
    EXPECT_EQ(activeVersion(), bundledVersion());
}

// Packs with equal versions share one place in the list, and the external one takes it. The active
// pack is nevertheless the bundled one, so the list and the choice can differ in source.
TEST_F(RulesPackTest, ExternalPackOfTheBuiltInVersionKeepsThePlaceButNotTheChoice) {
    dropPack(QStringLiteral("same.json"), minimalPack(bundledVersion()));
    revisionRules().load();
    ASSERT_EQ(revisionRules().packs().size(), 1);
    EXPECT_EQ(revisionRules().packs().first().source, QStringLiteral("external"));
    EXPECT_EQ(revisionRules().rules()->source, QStringLiteral("bundled"));
}

TEST_F(RulesPackTest, EngineAutoPrefersTheKindThenAny) {
    // Two packs of the wanted kind and a newer one of another kind. 1002 loses for its engine, and
    // 1001 beats 1000 as the newer of the rest.
    dropPack(QStringLiteral("k1.json"), minimalPack(QStringLiteral("1000"), QStringLiteral("Claude")));
    dropPack(QStringLiteral("k2.json"), minimalPack(QStringLiteral("1001"), QStringLiteral("claude")));
    dropPack(QStringLiteral("d.json"), minimalPack(QStringLiteral("1002"), QStringLiteral("deepseek")));
    Preferences::instance().setBool(QStringLiteral("rev_rules_engine_auto"), true);
    Preferences::instance().setString(QStringLiteral("rev_rules_engine_kind"), QStringLiteral("claude"));
    revisionRules().load();
    EXPECT_EQ(activeVersion(), QStringLiteral("1001"));
    Preferences::instance().setString(QStringLiteral("rev_rules_engine_kind"), QStringLiteral("gpt"));
    revisionRules().load();
    // No pack of that kind: the newest "any" pack, the built-in one.
    EXPECT_EQ(activeVersion(), bundledVersion());
}

TEST_F(RulesPackTest, BadPackFilesAreSkippedWithoutAWord) {
    // The accepted pack has the lowest version of those written below. A wrongly accepted file
    // with a higher version would become active and show up in the version check.
    const QByteArray valid = JsonText::dump(minimalPack(QStringLiteral("9000"))).toUtf8();
    writeFile(rulesDir() + QStringLiteral("/not-json.json"), "{ nope");
    writeFile(rulesDir() + QStringLiteral("/array.json"), "[]");
    writeFile(rulesDir() + QStringLiteral("/only-ja.json"),
              JsonText::dump([] {
                  // Parses and has complete templates, but fails validation because langs holds
                  // neither ko nor _default.
                  Json p = minimalPack(QStringLiteral("9100"));
                  p["langs"] = Json{{"ja", Json{{"system_template", "s"}, {"user_template", "u"}}}};
                  return p;
              }()).toUtf8());
    QByteArray huge = valid;
    // Position 1 is just after the opening brace, so the document stays valid JSON. The padding
    // alone reaches the size limit, and the rest pushes the file over it, leaving size as the
    // reason for the refusal.
    huge.insert(1, "\"pad\":\"" + QByteArray(RevisionRulesStore::kMaxPackBytes, 'x') + "\",");
    huge.replace("\"9000\"", "\"9200\"");
    writeFile(rulesDir() + QStringLiteral("/huge.json"), huge);
    // The upper-case suffix still counts as a JSON file, while .txt below does not, and the _bak
    // subfolder is not searched.
    writeFile(rulesDir() + QStringLiteral("/valid.JSON"), valid);
    writeFile(rulesDir() + QStringLiteral("/valid.txt"), JsonText::dump(minimalPack(QStringLiteral("9300"))).toUtf8());
    QDir(rulesDir()).mkpath(QStringLiteral("_bak"));
    writeFile(rulesDir() + QStringLiteral("/_bak/old.json"), JsonText::dump(minimalPack(QStringLiteral("9400"))).toUtf8());
    revisionRules().load();
    EXPECT_EQ(activeVersion(), QStringLiteral("9000"));
    // Just the 9000 pack and the built-in one.
    EXPECT_EQ(revisionRules().packs().size(), 2);
}

TEST_F(RulesPackTest, ManyFilesInTheFolderLoadWithinTheBudget) {
    const QByteArray pack = JsonText::dump(minimalPack(QStringLiteral("5000"))).toUtf8();
    for (int i = 0; i < 1000; ++i) {
        QByteArray p = pack;
        // Gives each file its own version from 5000 to 5999. With equal versions the packs would
        // collapse into one place, and the count of 1001, a thousand files plus the built-in pack,
        // could not be reached.
        p.replace("\"5000\"", "\"" + QByteArray::number(5000 + i) + "\"");
        writeFile(rulesDir() + QStringLiteral("/p%1.json").arg(i, 4, 10, QLatin1Char('0')), p);
    }
    revisionRules().load();
    EXPECT_EQ(activeVersion(), QStringLiteral("5999"));
    EXPECT_EQ(revisionRules().packs().size(), 1001);
}

TEST_F(RulesPackTest, TypedAccessFollowsThePack) {
    const RevRules rules(minimalPack(QStringLiteral("1")), QStringLiteral("external"), QStringLiteral("x"));
    EXPECT_EQ(rules.typeName(QStringLiteral("3"), QStringLiteral("en")), QStringLiteral("Terms"));
    // Without an English name the Korean one is used; an id the pack does not list gives "#" and
    // the id.
    EXPECT_EQ(rules.typeName(QStringLiteral("4"), QStringLiteral("en")), QStringLiteral("어투"));
    EXPECT_EQ(rules.typeName(QStringLiteral("77"), QStringLiteral("en")), QStringLiteral("#77"));
    EXPECT_EQ(rules.typeColor(QStringLiteral("3")), QColor(0x15, 0x65, 0xC0));
    // Malformed colours fall back to one default: "ABC" has no hash, "#12345" has five digits and
    // "#GG0000" is not hexadecimal.
    EXPECT_EQ(rules.typeColor(QStringLiteral("4")), QColor(0x6A, 0x1B, 0x9A));
    EXPECT_EQ(rules.typeColor(QStringLiteral("5")), QColor(0x6A, 0x1B, 0x9A));
    EXPECT_EQ(rules.typeColor(QStringLiteral("6")), QColor(0x6A, 0x1B, 0x9A));
    EXPECT_EQ(rules.typeColor(QStringLiteral("3")).alpha(), 255);
    EXPECT_EQ(rules.engine(), QStringLiteral("any"));
    EXPECT_TRUE(rules.retryOnParamError());
    // The answer is "_default" although this pack has no such entry, so a caller must be ready for
    // the key to be missing.
    EXPECT_EQ(rules.packKey(QStringLiteral("en")), QStringLiteral("_default"));
    EXPECT_EQ(rules.packKey(QStringLiteral("ko")), QStringLiteral("ko"));
    EXPECT_EQ(RevRules::sub(QStringLiteral("{lang}/{lang}"), QStringLiteral("ja")), QStringLiteral("ja/ja"));
}

TEST_F(RulesPackTest, OptionsReadUserValuesThenPackDefaults) {
    RevisionRulesStore& store = revisionRules();
    Preferences::instance().setString(QStringLiteral("rev_user_opts_v1"),
                                      QStringLiteral(R"({"spend_limit_usd":"2.5","articles_on":null,"x":"y"})"));
    store.load();
    // A number stored as text is converted. The next option is not among the user's values and
    // comes from the pack, and "y" cannot be converted, which gives nullopt and not 0.
    EXPECT_EQ(store.optNum(QStringLiteral("spend_limit_usd")), std::optional(2.5));
    EXPECT_EQ(store.optNum(QStringLiteral("max_cells_per_run")), std::optional(50.0));
    EXPECT_EQ(store.optNum(QStringLiteral("x")), std::nullopt);
    // A null user value is the user's value, and not a boolean.
    EXPECT_TRUE(store.optBool(QStringLiteral("articles_on")));
    EXPECT_FALSE(store.optBool(QStringLiteral("free_polish_groups")));
    // An option that neither the user nor the pack sets reads as true.
    EXPECT_TRUE(store.optBool(QStringLiteral("absent_everywhere")));
    EXPECT_EQ(store.optStr(QStringLiteral("rationale_detail")), QStringLiteral("brief"));
    // Valid JSON that is not an object is dropped, leaving no user values from the earlier load.
    Preferences::instance().setString(QStringLiteral("rev_user_opts_v1"), QStringLiteral("[1]"));
    store.load();
    EXPECT_TRUE(store.userOpts().empty());
}

} // namespace
} // namespace zelvora::test
