#include "util/json_reader.h"
#include "util/json_text.h"

#include <QString>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

using Fault = JsonReader::Fault;
using Json = nlohmann::ordered_json;

QByteArray nested(int levels) {
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

JsonReader::Result readStrict(const QByteArray& bytes) {
    return JsonReader::read(bytes, JsonReader::Limits{});
}

TEST(JsonReader, NestingIsBoundedWithoutRecursion) {
    const JsonReader::Limits limits;
    EXPECT_TRUE(readStrict(nested(limits.maxDepth)).ok());
    EXPECT_EQ(readStrict(nested(limits.maxDepth + 1)).fault, Fault::tooDeep);
    // Objects count as levels too, and a document far deeper than any stack is refused at once.
    EXPECT_EQ(readStrict(QByteArray("{\"a\":").repeated(300) + "1" + QByteArray("}").repeated(300)).fault,
              Fault::tooDeep);
    EXPECT_EQ(readStrict(nested(60'000)).fault, Fault::tooDeep);
    EXPECT_EQ(readStrict(QByteArray(60'000, '[')).fault, Fault::tooDeep);
    // Stored text goes through the same bound.
    EXPECT_TRUE(JsonText::parse(QString::fromLatin1(nested(60'000))).is_null());
}

TEST(JsonReader, NumbersBeyondSixtyFourBitsAreRefused) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"[99999999999999999999]", false}, {"[1e30]", false},  {"[-1e30]", false},
                 {"[18446744073709551615]", false}, {"[9223372036854775808]", false},
                 {"[9223372036854775807]", true},   {"[-9223372036854775808]", true},
                 {"[1.5]", true},                   {"[-2.5e3]", true}};
    for (const auto& c : cases) {
        const JsonReader::Result r = readStrict(c.text);
        EXPECT_EQ(r.ok(), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(r.fault, Fault::numberOutOfRange) << c.text;
        }
    }
    EXPECT_EQ(readStrict("[9223372036854775807]").value[0].get<qint64>(), std::numeric_limits<qint64>::max());
    // Stored text written by this program keeps what it holds.
    EXPECT_DOUBLE_EQ(JsonText::parse(QStringLiteral("[1e30]"))[0].get<double>(), 1e30);
}

TEST(JsonReader, LoneSurrogatesAndBrokenUtf8AreRefused) {
    for (const QByteArray& text : {QByteArray(R"(["\ud800"])"), QByteArray(R"(["\udc00x"])"),
                                   QByteArray(R"(["\ud800\u0041"])"), QByteArray("[\"\xED\xA0\x80\"]"),
                                   QByteArray("[\"\xFF\"]")})
        EXPECT_EQ(readStrict(text).fault, Fault::syntax) << text.toStdString();
    const JsonReader::Result pair = readStrict(R"(["\ud83d\ude00"])");
    ASSERT_TRUE(pair.ok());
    EXPECT_EQ(pair.value[0].get<std::string>(), "\xF0\x9F\x98\x80");
}

TEST(JsonReader, TextsAreCappedByTheMemberTheyBelongTo) {
    JsonReader::Limits limits;
    limits.maxText = 16;
    limits.maxKey = 8;
    limits.textByKey.emplace("title", 4);
    const std::string longer(17, 'x');
    const struct {
        std::string text;
        Fault fault;
        const char* detail;
    } cases[] = {
        {R"({"title":"abcd","body":"0123456789abcdef"})", Fault::none, ""},
        {R"({"title":"abcde"})", Fault::textTooLong, "title"},
        {R"({"body":")" + longer + R"("})", Fault::textTooLong, "body"},
        // A text inside a list counts for the member that holds the list.
        {R"({"title":["abcd","abcde"]})", Fault::textTooLong, "title"},
        {R"({"list":[{"title":"abcde"}]})", Fault::textTooLong, "title"},
        {R"(["abcde", ")" + longer + R"("])", Fault::textTooLong, ""},
        {R"({"abcdefghi":1})", Fault::textTooLong, ""},
    };
    for (const auto& c : cases) {
        const JsonReader::Result r = JsonReader::read(QByteArray::fromStdString(c.text), limits);
        EXPECT_EQ(r.fault, c.fault) << c.text;
        if (c.fault == Fault::textTooLong) {
            EXPECT_EQ(r.detail, c.detail) << c.text;
        }
    }
}

// 200,000 keys in one object: linear, so this takes a fraction of a second (the benchmark
// measures it); the order and the repeated keys come out as the library's own parser has them.
TEST(JsonReader, LargeObjectsKeepTheirOrderAndRepeatedKeysTheirFirstPlace) {
    QByteArray text = "{";
    constexpr int kKeys = 200'000;
    for (int i = kKeys; i > 0; --i) text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    text += "\"k7\":\"again\",\"k1\":[1]}";
    const JsonReader::Result r = readStrict(text);
    ASSERT_TRUE(r.ok()) << r.detail;
    const auto& members = r.value.get_ref<const Json::object_t&>();
    ASSERT_EQ(members.size(), std::size_t(kKeys));
    EXPECT_EQ(members.front().first, "k200000");
    EXPECT_EQ((members.begin() + (kKeys - 7))->first, "k7");
    EXPECT_EQ((members.begin() + (kKeys - 7))->second, "again");
    EXPECT_EQ(members.back().first, "k1");
    EXPECT_EQ(members.back().second, Json::array({1}));
    EXPECT_EQ((members.begin() + (kKeys - 2))->second, 2);
}

TEST(JsonReader, SyntaxFaultsCarryTheParsersWords) {
    for (const char* text : {"", "{", "{\"a\":}", "[1,]", "nul", "{\"a\":1}x"}) {
        const JsonReader::Result r = readStrict(text);
        EXPECT_EQ(r.fault, Fault::syntax) << text;
        EXPECT_FALSE(r.detail.empty()) << text;
        EXPECT_TRUE(r.value.is_null()) << text;
    }
}

} // namespace
