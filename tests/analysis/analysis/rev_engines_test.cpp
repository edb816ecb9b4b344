#include "analysis_fixture.h"

#include "services/ai/ai_http.h"
#include "services/ai/ai_targets.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/analysis/rev_engine.h"
#include "support/qstring_print.h"
#include "util/json_text.h"

#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

using Engines = AnalysisFixture;

// A copy, so a lookup in the list a call just returned stays valid after that list is gone.
std::optional<RevEngine> find(const QList<RevEngine>& list, const QString& id) {
    for (const RevEngine& e : list)
        if (e.id == id) return e;
    return std::nullopt;
}

TEST_F(Engines, PackProfilesAreListedWhenReadyOrAskedForAll) {
    const std::optional<RevRules> rules = revisionRules().ensure();
    ASSERT_TRUE(rules);
    // No key anywhere that fits a profile's host: only the primary target.
    QList<RevEngine> ready = revEngines(rules);
    EXPECT_EQ(ready.size(), 1);
    EXPECT_EQ(ready.first().id, QStringLiteral("primary"));
    const QList<RevEngine> all = revEngines(rules, true);
    const std::optional<RevEngine> opus = find(all, QStringLiteral("prof:claude-opus"));
    ASSERT_TRUE(opus);
    EXPECT_FALSE(opus->ready());
    EXPECT_TRUE(opus->target.anthropic);
    EXPECT_TRUE(opus->profile.has_value());

    // The revision key reaches the pack's Anthropic profiles (their host is the vendor's) and its own choice.
    ASSERT_TRUE(revSaveClaudeKey(QStringLiteral(" sk-ant-1 "), QStringLiteral(" ")));
    EXPECT_EQ(revLoadClaudeKey(), (std::pair{QStringLiteral("sk-ant-1"), QString()}));
    ready = revEngines(rules);
    ASSERT_TRUE(find(ready, QStringLiteral("prof:claude-opus")));
    EXPECT_EQ(find(ready, QStringLiteral("prof:claude-opus"))->target.key, QStringLiteral("sk-ant-1"));
    const std::optional<RevEngine> own = find(ready, QStringLiteral("anthropic"));
    ASSERT_TRUE(own);
    // No model stored: the pack's call model.
    EXPECT_EQ(own->target.model, JsonText::field(rules->call(), "model"));
    EXPECT_FALSE(find(ready, QStringLiteral("prof:deepseek-chat")));
    // The primary target's key belongs to a loopback host, not to the DeepSeek API: no profile gets it.
    EXPECT_TRUE(find(revEngines(rules, true), QStringLiteral("prof:deepseek-chat"))->target.key.isEmpty());
    ASSERT_TRUE(revSaveClaudeKey(QString(), QString()));
    EXPECT_EQ(revLoadClaudeKey().first, QString());
}

TEST_F(Engines, TheDraftIsReadOnlyWhenAskedForAndTheDefaultFollowsThePack) {
    const std::optional<RevRules> rules = revisionRules().ensure();
    AiDraft draft;
    draft.revKey = QStringLiteral(" sk-ant-draft ");
    draft.revModel = QStringLiteral("claude-draft");
    AiDraftSlot::instance().publish(draft);
    EXPECT_FALSE(find(revEngines(rules), QStringLiteral("anthropic")));
    const std::optional<RevEngine> drafted = find(revEngines(rules, false, true), QStringLiteral("anthropic"));
    ASSERT_TRUE(drafted);
    EXPECT_EQ(drafted->target.key, QStringLiteral("sk-ant-draft"));
    EXPECT_EQ(drafted->target.model, QStringLiteral("claude-draft"));
    AiDraftSlot::instance().clear();
    EXPECT_FALSE(find(revEngines(rules, false, true), QStringLiteral("anthropic")));

    EXPECT_EQ(revDefaultEngine(), (std::pair{QStringLiteral("prof:") + revisionRules().defaultProfileId(), QString()}));
    Preferences::instance().setString(RevEngine::kDefaultModelPref, QStringLiteral("m"));
    revSetDefaultEngine(QStringLiteral("primary"));
    EXPECT_EQ(revDefaultEngine(), (std::pair{QStringLiteral("primary"), QString()}));

    // The revision key's endpoint is a setting; its default is the public API.
    EXPECT_EQ(revAnthropicUrl(), AiEndpoints::anthropicMessages());
    Preferences::instance().setString(RevEngine::kAnthropicUrlPref, QStringLiteral("https://proxy.example/v1/messages"));
    creds()->seed(RevEngine::kAnthropicKey, QStringLiteral("sk-ant-1"));
    EXPECT_EQ(find(revEngines(std::nullopt), QStringLiteral("anthropic"))->target.url,
              QStringLiteral("https://proxy.example/v1/messages"));
}

} // namespace
} // namespace zelvora::test
