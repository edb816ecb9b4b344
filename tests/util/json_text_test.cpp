#include "util/json_text.h"

#include <gtest/gtest.h>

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

} // namespace
