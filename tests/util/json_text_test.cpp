#include "util/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zelvora;

namespace {

using Json = nlohmann::ordered_json;

// A member that is there but empty, false or 0 is a value; only a missing or null one takes the
// fallback.
TEST(JsonTextField, OnlyMissingOrNullMembersTakeTheFallback) {
    const Json o = Json::parse(R"({"s": "text", "e": "", "n": null, "z": 0, "f": false, "w": 2.0,
                                   "d": 2.5, "o": {"k": [1, "가"]}})");
    const struct {
        const char* key;
        const char* text;
    } cases[] = {{"s", "text"}, {"e", ""},     {"n", "fb"},  {"z", "0"},           {"f", "false"},
                 {"w", "2"},    {"d", "2.5"},  {"gone", "fb"}, {"o", R"({"k":[1,"가"]})"}};
    for (const auto& c : cases) {
        EXPECT_EQ(JsonText::field(o, c.key, QStringLiteral("fb")), QString::fromUtf8(c.text)) << c.key;
        EXPECT_EQ(JsonText::member(o, c.key) != nullptr, std::string_view(c.text) != "fb") << c.key;
    }
    EXPECT_EQ(JsonText::field(o, "n"), QString());
}

TEST(JsonTextField, SomethingThatIsNoObjectHasNoMembers) {
    for (const Json& notObject : {Json(), Json::array({"s"}), Json("s"), Json(1)}) {
        EXPECT_EQ(JsonText::member(notObject, "s"), nullptr) << notObject.dump();
        EXPECT_EQ(JsonText::field(notObject, "s", QStringLiteral("fb")), QStringLiteral("fb")) << notObject.dump();
    }
}

// Bytes read as they are give what their decoded text gives, ill-formed UTF-8 included: a stray
// continuation byte, a cut sequence, an overlong form and a surrogate's encoding.
TEST(JsonTextParse, BytesReadAsTheirDecodedText) {
    const QByteArray cases[] = {
        R"({"name":"단노르","n":[1,2.5,null]})",
        "{\"name\":\"a\x80" "b\"}",
        "{\"name\":\"\xEA\xB0\"}",
        "{\"name\":\"\xC0\xAF\"}",
        "{\"name\":\"\xED\xA0\x80\"}",
        "{\"name\": oops}",
        "",
    };
    for (const QByteArray& c : cases) {
        const Json want = JsonText::parse(QString::fromUtf8(c));
        EXPECT_EQ(JsonText::parseUtf8(c), want) << c.toHex().constData();
    }
    EXPECT_EQ(JsonText::parseUtf8(cases[1])["name"], "a\xEF\xBF\xBD" "b");
}

// The bounds are exact: 2^63 - 1 passes unchanged, the first value past either end is held there.
TEST(JsonTextSaturatedInt, WholeNumbersAreHeldInsideTheSignedRange) {
    constexpr qint64 hi = std::numeric_limits<qint64>::max();
    constexpr qint64 lo = std::numeric_limits<qint64>::min();
    const struct {
        const char* json;
        std::optional<qint64> want;
    } cases[] = {
        {"0", 0},
        {"-17", -17},
        {"9223372036854775807", hi},
        {"9223372036854775808", hi},
        {"18446744073709551615", hi},
        {"-9223372036854775808", lo},
        {"2.9", 2},
        {"-2.9", -2},
        {"9223372036854774784.0", 9223372036854774784},
        {"9223372036854775808.0", hi},
        {"1e300", hi},
        {"-9223372036854775808.0", lo},
        {"-1e300", lo},
        {"\"12\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonText::saturatedInt(Json::parse(c.json)), c.want) << c.json;
    EXPECT_EQ(JsonText::saturatedInt(Json(std::nan(""))), std::nullopt);
    EXPECT_EQ(JsonText::saturatedInt(Json(-HUGE_VAL)), std::nullopt);
}

} // namespace
