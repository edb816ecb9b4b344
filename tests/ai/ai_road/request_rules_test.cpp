/*
 * Checks the pure rules around an AI request: which body members a host and model accept, how an
 * error text becomes a fix to the body, how token usage is read and priced, and how a call is
 * logged as CSV. Most tests walk a table of cases and print the failing input beside the check.
 * The pieces meet in the usage log test, where a pinned clock, the usage reader, the price lookup
 * and the CSV quoting together produce the expected lines. Times are fixed UTC instants because
 * one set of prices depends on the hour and weekday.
 */
#include "ai_road_fixture.h"

#include "services/ai/usage/ai_prices.h"
#include "services/ai/ai_request_rules.h"
#include "services/ai/usage/usage_csv.h"

#include <QProcess>
#include <QStandardPaths>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// Json is the ordered variant, so members stay in the order written here; the dump compared in
// FixesRemoveAndRenameInOrder relies on that.
Json j(const char* text) {
    return JsonText::parse(QString::fromUtf8(text));
}

// The zone comes from the text itself: the trailing Z makes the result UTC. Without it Qt would
// read the time as local, and the peak hour cases would depend on the machine's time zone.
QDateTime utc(const char* iso) {
    return QDateTime::fromString(QString::fromUtf8(iso), Qt::ISODate);
}

class RequestRulesTest : public AiRoadTest {};

TEST_F(RequestRulesTest, RuleFollowsHostAndModel) {
    struct Case {
        QList<Json> rules;
        const char* url;
        const char* model;
        const char* field;
        bool omitsTemperature;
        bool json;
        std::optional<qint64> cap;
    };
    const QList<Json> otherHostOnly{j(R"({"match":{"host":"other.example"},"max_tokens_field":"x"})")};
    // The first rule's lone "(" does not compile, so the second must answer. Its "GPT" still fits
    // "x/gpt-5". Its values are loosely typed on purpose: the string "true" does not switch JSON
    // mode on, and the cap 99.9 is cut to 99.
    const QList<Json> badRegex{j(R"({"match":{"model_regex":"("},"max_tokens_field":"x"})"),
                               j(R"({"match":{"model_regex":"GPT"},"max_tokens_field":"y","json_mode":"true","max_tokens_cap":99.9})")};
    // An empty rule list means the built-in rules apply. The first two rows share a host, so the
    // model alone decides between them; the upper-case host row shows that hosts compare without
    // regard to case. Text that is no URL still yields the default rule, not an error.
    const Case cases[] = {
        {{}, "https://api.openai.com/v1/chat/completions", "openai/gpt-5-mini", "max_completion_tokens", true, true, {}},
        {{}, "https://api.openai.com/v1/chat/completions", "gpt-4.1", "max_tokens", false, false, {}},
        {{}, "https://api.deepseek.com/chat/completions", "deepseek-chat", "max_tokens", false, true, 393216},
        {{}, "https://openrouter.ai/api/v1", "anthropic/Claude-Sonnet", "max_tokens", true, false, {}},
        {{}, "not a url", "x", "max_tokens", false, false, {}},
        // A pack list is used alone: no rule fits, the default rule.
        {otherHostOnly, "https://api.openai.com/v1/chat/completions", "gpt-5", "max_tokens", false, false, {}},
        {otherHostOnly, "https://OTHER.example/v1", "m", "x", false, false, {}},
        // An expression that does not compile passes the rule over; matching ignores case.
        {badRegex, "https://a.example", "x/gpt-5", "y", false, false, 99},
    };
    for (const Case& c : cases) {
        const OaiReqRule r = oaiReqRule(c.rules, QString::fromUtf8(c.url), QString::fromUtf8(c.model));
        EXPECT_EQ(r.maxField, QString::fromUtf8(c.field)) << c.url << " " << c.model;
        EXPECT_EQ(r.omit.contains(QStringLiteral("temperature")), c.omitsTemperature) << c.model;
        EXPECT_EQ(r.jsonMode, c.json) << c.model;
        // Both sides are optionals, so a row with {} demands that no cap is set; a cap of 0 would
        // fail.
        EXPECT_EQ(r.cap, c.cap) << c.model;
    }
}

// A fix is a member name plus an optional new name, where no new name means the member is removed.
// Only status 400 yields one here: the same kind of wording under 422 gives nothing. The plain
// phrase is case-sensitive, as the lower-case last row shows, while a JSON error needs both
// "unsupported" in its text and a "param" that names the member.
TEST_F(RequestRulesTest, ParamFixReadsTheVendorsWording) {
    // The body sent limits what can be fixed. It holds temperature and max_tokens but no top_p, so
    // a complaint about top_p yields no fix, and a rename onto temperature shrinks to a plain
    // removal instead of overwriting the 0.2.
    const Json sent = j(R"({"model":"m","temperature":0.2,"max_tokens":10})");
    struct Case {
        int status;
        const char* text;
        std::optional<OaiFix> fix;
    };
    const QString maxTokens = QStringLiteral("max_tokens");
    const QString temperature = QStringLiteral("temperature");
    const Case cases[] = {
        {400, "Unsupported parameter: 'max_tokens' is not supported with this model. Use 'max_completion_tokens' instead.",
         OaiFix{maxTokens, QStringLiteral("max_completion_tokens")}},
        {400, "Unsupported value: 'temperature' does not support 0.2", OaiFix{temperature, std::nullopt}},
        {400, R"({"error":{"message":"unsupported here","param": "temperature"}})", OaiFix{temperature, std::nullopt}},
        // Names something the body does not send.
        {400, "Unsupported parameter: 'top_p'", std::nullopt},
        // Renaming onto a member that is already sent.
        {400, "Unsupported parameter: 'max_tokens'. Use 'temperature' instead.", OaiFix{maxTokens, std::nullopt}},
        {400, R"({"param":"temperature","message":"bad"})", std::nullopt},
        {422, "Unsupported parameter: 'temperature'", std::nullopt},
        {400, "unsupported parameter: 'temperature'", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(oaiParamFix(sent, c.status, QString::fromUtf8(c.text)), c.fix) << c.text;
}

TEST_F(RequestRulesTest, FixesRemoveAndRenameInOrder) {
    const Json body = j(R"({"model":"m","max_tokens":5,"temperature":0.2})");
    // Three kinds of fix in one list: a rename that keeps the value 5, a removal, and a rename of
    // a member the body lacks. The last must leave no trace; adding "x" with a null value would
    // change the dump.
    const Json out = oaiApplyFixes(body, {{QStringLiteral("max_tokens"), QStringLiteral("max_completion_tokens")},
                                          {QStringLiteral("temperature"), std::nullopt},
                                          {QStringLiteral("absent"), QStringLiteral("x")}});
    EXPECT_EQ(JsonText::dump(out), QStringLiteral(R"({"model":"m","max_completion_tokens":5})"));
}

TEST_F(RequestRulesTest, UsageAndModelNames) {
    // The cached count is larger than the prompt count, so the uncached input would be 1000 - 1200
    // = -200. It is held at 0, which keeps a negative amount out of the cost.
    const std::optional<OaiUsage> u =
        oaiUsage(j(R"({"prompt_tokens":1000,"completion_tokens":200,"prompt_tokens_details":{"cached_tokens":1200}})"));
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->input, 0);
    EXPECT_EQ(u->cached, 1200);
    EXPECT_EQ(u->output, 200);
    // Partial counts give no usage at all. One has a cache hit count without the rest of its form,
    // the other a prompt count without a completion count.
    EXPECT_FALSE(oaiUsage(j(R"({"prompt_cache_hit_tokens":1,"prompt_tokens_details":{}})")).has_value());
    EXPECT_FALSE(oaiUsage(j(R"({"prompt_tokens":5})")).has_value());
    // Spaces are trimmed, the vendor prefix up to the slash is dropped and letters are lowered, so
    // differently written names meet in one lookup key.
    EXPECT_EQ(aiNormModel(QStringLiteral("  OpenAI/GPT-5 ")), QStringLiteral("gpt-5"));
}

TEST_F(RequestRulesTest, PriceTableTakesTheLongestFittingKey) {
    struct Case {
        const char* model;
        std::optional<double> input;
    };
    // A dated name takes the price of the longer "mini" key, 0.75, and not the 2.5 of "gpt-5.4". A
    // key must also end where a name part ends: "gpt-50" begins with "gpt-5" yet has no price.
    const Case cases[] = {
        {"gpt-5.4-mini-2026-01-01", 0.75}, {"gpt-5.4", 2.5}, {"openai/gpt-4o-mini", 2.5},
        {"gpt-5", 1.25},                   {"gpt-50", std::nullopt}, {"o4-mini", 1.1}, {"llama-3", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<AiPrice> p = oaiPrice(QString::fromUtf8(c.model));
        EXPECT_EQ(p.has_value(), c.input.has_value()) << c.model;
        // EXPECT_EQ does not stop the test on a mismatch, so both optionals are checked again
        // before they are dereferenced.
        if (p && c.input) {
            EXPECT_DOUBLE_EQ(p->input, *c.input) << c.model;
        }
    }
}

TEST_F(RequestRulesTest, DeepSeekCostsTwiceAtPeakWeekdayHours) {
    struct Case {
        const char* when;
        double factor;
    };
    // 16 December 2026 is a Wednesday and the 19th a Saturday. 02:30 and 09:59 are peak, 04:30
    // falls between the windows, and 10:00 is already cheap, so the end of a window is exclusive.
    // At 02:30 the chat input is 0.15 × 2 = 0.3; the same hour on Saturday stays at 0.15.
    const Case cases[] = {
        {"2026-12-16T02:30:00Z", 2}, {"2026-12-16T04:30:00Z", 1}, {"2026-12-16T09:59:00Z", 2},
        {"2026-12-16T10:00:00Z", 1}, {"2026-12-19T02:30:00Z", 1},
    };
    for (const Case& c : cases) {
        const std::optional<AiPrice> chat = aiPriceOf(QStringLiteral("deepseek-chat"), utc(c.when));
        ASSERT_TRUE(chat.has_value());
        EXPECT_DOUBLE_EQ(chat->input, 0.15 * c.factor) << c.when;
        EXPECT_DOUBLE_EQ(aiPriceOf(QStringLiteral("DeepSeek-Pro"), utc(c.when))->output, 1.98 * c.factor) << c.when;
    }
    EXPECT_DOUBLE_EQ(aiPriceOf(QStringLiteral("claude-sonnet-5"), utc("2026-12-16T02:30:00Z"))->cacheWrite, 2.5);
    // The family word is enough for a price, even when the name starts with something else.
    EXPECT_DOUBLE_EQ(aiPriceOf(QStringLiteral("x-haiku"), utc("2026-12-16T02:30:00Z"))->input, 1.0);
    EXPECT_FALSE(aiPriceOf(QStringLiteral("llama-3"), utc("2026-12-16T02:30:00Z")).has_value());
}

TEST_F(RequestRulesTest, ProfilePriceComesBeforeTheBuiltInOnes) {
    // The profile's model has outer spaces and capitals while the lookup uses "my-claude", so the
    // stored name must be normalised too before the two are compared.
    setUserProfiles(QStringLiteral(R"([{"id":"c","model":" My-Claude ","price":{"input":7,"output":8}}])"));
    EXPECT_DOUBLE_EQ(aiPriceOf(QStringLiteral("my-claude"))->input, 7);
    // The built-in pack's DeepSeek profile carries its own peak windows.
    EXPECT_DOUBLE_EQ(aiPriceOf(QStringLiteral("deepseek-chat"), utc("2026-12-16T03:30:00Z"))->input, 0.3);
}

TEST_F(RequestRulesTest, CsvFieldsAreQuotedAndDefused) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A leading =, +, - or @ gets an apostrophe so that a spreadsheet reads text and not a
    // formula. That comes before quoting: "-x,y" becomes '-x,y first and is then wrapped for its
    // comma, leaving the apostrophe inside the quotes.
    const Case cases[] = {
        {"plain", "plain"},       {"a,b", "\"a,b\""},        {"say \"x\"", "\"say \"\"x\"\"\""},
        {"=SUM(A1)", "'=SUM(A1)"}, {"+1", "'+1"},            {"-x,y", "\"'-x,y\""},
        {"@cmd", "'@cmd"},        {"line\nbreak", "\"line\nbreak\""}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(usageCsvField(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(RequestRulesTest, UsageLogLinesReadBackAsCsv) {
    // Pins the time that is both written into the lines and used for pricing. 02:30 UTC on a
    // Wednesday is a DeepSeek peak hour, which the cost in the first line depends on.
    setAiClockForTests([] { return utc("2026-12-16T02:30:00.250Z"); });
    TranslationUsageLog::log(QStringLiteral("deepseek-chat"),
                             j(R"({"prompt_cache_hit_tokens":900,"prompt_cache_miss_tokens":100,"completion_tokens":50})"),
                             QStringLiteral("stop"));
    TranslationUsageLog::log(QStringLiteral("=evil,model"), j(R"({"input_tokens":10,"output_tokens":3})"),
                             QStringLiteral("end_turn"));
    TranslationUsageLog::log(QStringLiteral("gpt-5"),
                             j(R"({"prompt_tokens":1000,"completion_tokens":200,"prompt_tokens_details":{"cached_tokens":400}})"),
                             QString());
    // Null usage writes no line, so four calls leave the header and three rows.
    TranslationUsageLog::log(QStringLiteral("none"), Json(), QStringLiteral("stop"));
    const QStringList lines = usageLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], TranslationUsageLog::kHeader);
    // The log writes local time with milliseconds. Converting the same instant here lets the test
    // pass in whichever zone it runs.
    const QString localTime = isoTime(utc("2026-12-16T02:30:00.250Z").toLocalTime(), 3);
    // DeepSeek form at peak: (100 × 0.3 + 50 × 1.2 + 900 × 0.006) / 1e6.
    EXPECT_EQ(lines[1], localTime + QStringLiteral(",deepseek-chat,\"\",100,0,900,50,stop,0.0001"));
    // A model without a known price leaves the cost column empty, which stays distinct from a cost
    // of zero.
    EXPECT_EQ(lines[2], localTime + QStringLiteral(",\"'=evil,model\",\"\",10,0,0,3,end_turn,"));
    // Cached tokens are part of the prompt count in this form, so 1000 - 400 = 600 are logged as
    // fresh input. The empty stop reason is written bare.
    EXPECT_EQ(lines[3], localTime + QStringLiteral(",gpt-5,\"\",600,0,400,200,,0.0028"));

    // Skipping leaves the test at this point, after the exact line checks, so without Python only
    // the cross-check by a second CSV reader is lost.
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) GTEST_SKIP() << "no python3 here";
    QProcess py;
    // newline='' hands line ends to the csv module untouched. A row without exactly nine fields
    // fails the assert, which gives a non-zero exit code and prints the rows to stderr for the
    // message below.
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import csv,sys\nrows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                             "assert all(len(r)==9 for r in rows), rows\nprint(rows[2][1]+'|'+rows[2][2]+'|'+str(len(rows)))"),
              TranslationUsageLog::path()});
    ASSERT_TRUE(py.waitForFinished(20000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), QStringLiteral("'=evil,model||4"));
}

} // namespace
} // namespace zelvora::test
