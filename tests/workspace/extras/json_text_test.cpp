#include "util/json_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

using namespace zelvora;

TEST(JsonText, NumbersPrintAsJavaScriptPrintsThem) {
    const struct {
        nlohmann::ordered_json value;
        const char* text;
    } cases[] = {
        {5.0, "5"},
        {-0.0, "0"},
        {2.5, "2.5"},
        {1e20, "100000000000000000000"}, // above 2^63: must not overflow
        {-9.5e18, "-9500000000000000000"},
        {"plain", "plain"},
        {7, "7"},
        // Whole numbers stored as integers, at the ends of both ranges.
        {0, "0"},
        {-1, "-1"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonText::of(c.value).toStdString(), c.text) << c.value.dump();
}
