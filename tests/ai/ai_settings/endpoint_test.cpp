/*
 * Checks which provider URLs may be sent an API key, and that the rule holds at each stage. The
 * plain check is tried on a table of URLs; the setters must refuse a bad URL with a StateError and
 * leave everything as it was. A bad URL that reached the stores without a setter is still shown,
 * but the key that goes with it is withheld when a request would use it.
 */
#include "ai_settings_fixture.h"
#include "services/settings/l10n_service.h"
#include "services/ai/provider_endpoint.h"
#include "util/state_error.h"
#include <gtest/gtest.h>

using namespace zelvora;
using zelvora::test::AiSettingsTest;

namespace {

QString refusal() {
    return L10nService::instance().tr(QStringLiteral("aiEndpointNotAllowed"));
}

// The fallback text turns a missing refusal into a readable mismatch. Exceptions other than
// StateError pass through and fail the test.
template <class F> QString stateErrorOf(F&& f) {
    try {
        f();
    } catch (const StateError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(ProviderEndpoint, HttpsAnywhereAndPlainHttpOnlyToThisComputer) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://api.deepseek.com/chat/completions", true},
        {"HTTPS://API.Example.org:8443/v1/chat/completions?x=1", true},
        {"http://localhost:11434/v1/chat/completions", true},
        {"http://LOCALHOST:8080/v1", true},
        {"http://127.0.0.1:1234/v1/chat/completions", true},
        {"http://[::1]:8000/v1/chat/completions", true},
        {"http://api.deepseek.com/chat/completions", false},
        {"http://127.0.0.2/v1", false},
        {"http://localhost.attacker.example/v1", false},
        {"http://127.0.0.1@attacker.example/v1", false},
        {"http://192.168.1.10:8080/v1", false},
        {"ftp://files.example.org/x", false},
        {"file:///etc/passwd", false},
        {"https://", false},
        {"https:///chat/completions", false},
        {"api.deepseek.com/chat/completions", false},
        {"https://exa mple.org/v1", false},
        {" https://api.deepseek.com/chat/completions", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isAllowedProviderEndpoint(QString::fromUtf8(c.url)), c.allowed) << c.url;
}

TEST_F(AiSettingsTest, UrlSettersRefuseAnEndpointThatWouldExposeTheKey) {
    const QString before = settings->deepSeekApiUrl();
    EXPECT_EQ(stateErrorOf([&] { settings->setDeepSeekApiUrl(QStringLiteral("http://api.example.org/v1")); }),
              refusal());
    EXPECT_EQ(stateErrorOf([&] { settings->setSecondaryApiUrl(QStringLiteral("ftp://example.org/x")); }),
              refusal());
    EXPECT_EQ(settings->deepSeekApiUrl(), before);
    EXPECT_EQ(settings->secondaryApiUrl(), QString());
    // The refusal comes before any change, so there is neither a write nor a signal.
    EXPECT_TRUE(prefs->writes.isEmpty());
    EXPECT_EQ(spy->count(), 0);

    // Local servers and an empty secondary URL stay possible.
    settings->setDeepSeekApiUrl(QStringLiteral(" http://127.0.0.1:11434/v1/chat/completions "));
    EXPECT_EQ(stored(QStringLiteral("deepSeekApiUrl")),
              QStringLiteral("http://127.0.0.1:11434/v1/chat/completions"));
    settings->setSecondaryApiUrl(QStringLiteral("https://b.example/v1"));
    // Two blanks trim to an empty URL. The check itself refuses that, but here it means "no
    // secondary provider" and is accepted.
    settings->setSecondaryApiUrl(QStringLiteral("  "));
    EXPECT_EQ(stored(QStringLiteral("secondaryApiUrl")), QString());
}

TEST_F(AiSettingsTest, AStoredUnsafeUrlIsKeptButNeverGetsTheKey) {
    // An older version or another device may have left such a URL.
    prefs->setString(QStringLiteral("deepSeekApiUrl"),
                     QStringLiteral("http://api.example.org/chat/completions"));
    creds->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-primary"));
    settings->load();
    EXPECT_EQ(settings->deepSeekApiUrl(), QStringLiteral("http://api.example.org/chat/completions"));
    EXPECT_EQ(settings->deepSeekApiKey(), QStringLiteral("sk-primary"));
    EXPECT_EQ(settings->effectiveApiUrl(), QStringLiteral("http://api.example.org/chat/completions"));
    // Only the effective key is withheld; the plain getters above still give the URL and the key
    // as saved.
    EXPECT_EQ(settings->effectiveApiKey(), QString());

    settings->setDeepSeekApiUrl(QStringLiteral("https://api.example.org/chat/completions"));
    // The key was never lost: it is available again as soon as the URL passes, with no reload.
    EXPECT_EQ(settings->effectiveApiKey(), QStringLiteral("sk-primary"));
}

TEST_F(AiSettingsTest, ExtraProvidersWithAnUnsafeUrlAreRefusedWhole) {
    const QString good = QStringLiteral(R"([{"id":"a","url":"https://a.example/v1","key":"ka"}])");
    settings->setAiExtraProvidersJson(good);
    const QString bad = QStringLiteral(
        R"([{"id":"a","url":"https://a.example/v1","key":"ka"},{"id":"b","url":"http://b.example/v1","key":"kb"}])");
    // Entry "a" is fine and "b" is not. The whole text is refused, so the earlier list stays
    // rather than a shortened one.
    EXPECT_EQ(stateErrorOf([&] { settings->setAiExtraProvidersJson(bad); }), refusal());
    EXPECT_EQ(settings->aiExtraProvidersJson(), good);
    EXPECT_EQ(creds->stored(QStringLiteral("aiExtraProviders")), good);

    // Entries readers drop (no id) and entries without a URL yet do not block a save.
    const QString unfinished =
        QStringLiteral(R"([{"url":"http://x.example/"},{"id":"c","url":"","key":"kc"}])");
    settings->setAiExtraProvidersJson(unfinished);
    EXPECT_EQ(settings->aiExtraProvidersJson(), unfinished);
}

TEST_F(AiSettingsTest, ExtraProviderRequestKeyFollowsItsOwnUrl) {
    // Stored by an older version, so no setter checked it.
    creds->seed(QStringLiteral("aiExtraProviders"),
                QStringLiteral(R"([{"id":"s","url":"https://s.example/v1","key":"ks"},)"
                               R"({"id":"l","url":"http://localhost:8080/v1","key":"kl"},)"
                               R"({"id":"p","url":"http://plain.example/v1","key":"kp"},)"
                               R"({"id":"e","url":"","key":"ke"}])"));
    settings->load();
    const auto list = settings->aiExtraProviders();
    // Stops the test here if the size is wrong, as the lines below index the list.
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].requestKey(), QStringLiteral("ks"));
    EXPECT_EQ(list[1].requestKey(), QStringLiteral("kl"));
    EXPECT_EQ(list[2].requestKey(), QString());
    EXPECT_EQ(list[2].key, QStringLiteral("kp")) << "the screen still shows what the user saved";
    // An entry without a URL gets no request key either, since there is nowhere to send it.
    EXPECT_EQ(list[3].requestKey(), QString());
}
