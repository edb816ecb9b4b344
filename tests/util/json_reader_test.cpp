/*
 * Holds JsonReader to its limits and to the answers of the nlohmann parser. Trees from `read` are
 * compared with those of `readWithLibrary`, and the events of `readEvents` with those of
 * `sax_parse`, each over fixed texts and over random documents that are also cut and altered.
 * Since the reader may leave a document to the library, agreement alone does not show which of the
 * two read it. Separate checks on `readQuick` and on `Events::done` therefore demand that ordinary
 * documents are read by the quick pass itself. The random generators have fixed seeds, so a
 * failing document comes back on the next run.
 */
#include "util/json_reader.h"

#include "support/same_json.h"
#include "util/json_text.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

using Fault = JsonReader::Fault;
using Json = nlohmann::ordered_json;

// The innermost pair is an empty array and counts as a level: 2 gives "[[]]", and 0 gives an empty
// text, which is no document.
QByteArray nested(int levels) {
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

// Reads with the default limits, under which numbers outside the signed 64-bit range are refused.
JsonReader::Result readStrict(const QByteArray& bytes) {
    return JsonReader::read(bytes, JsonReader::Limits{});
}

TEST(JsonReader, NestingIsBoundedWithoutRecursion) {
    // The bound is taken from the defaults, so the two checks below stay at the limit and one past
    // it if the default changes.
    const JsonReader::Limits limits;
    EXPECT_TRUE(readStrict(nested(limits.maxDepth)).ok());
    EXPECT_EQ(readStrict(nested(limits.maxDepth + 1)).fault, Fault::tooDeep);
    // Objects count as levels too, and a document far deeper than any stack is refused at once.
    EXPECT_EQ(readStrict(QByteArray("{\"a\":").repeated(300) + "1" + QByteArray("}").repeated(300)).fault,
              Fault::tooDeep);
    EXPECT_EQ(readStrict(nested(60'000)).fault, Fault::tooDeep);
    // None of these brackets is ever closed, yet the fault is depth and not syntax: the reader
    // gives up while the levels open and does not get as far as the missing ends.
    EXPECT_EQ(readStrict(QByteArray(60'000, '[')).fault, Fault::tooDeep);
    // Stored text goes through the same bound.
    EXPECT_TRUE(JsonText::parse(QString::fromLatin1(nested(60'000))).is_null());
}

TEST(JsonReader, NumbersBeyondSixtyFourBitsAreRefused) {
    // The bound is the signed range: 9223372036854775807 passes and the next number is refused, as
    // is 18446744073709551615, although an unsigned integer could hold it. Numbers with an
    // exponent are bound by size too: 1e30 is out although a double holds it, while -2.5e3 is in.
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
    // Read back exactly, because a detour through a double would round this value up to
    // 9223372036854775808.
    EXPECT_EQ(readStrict("[9223372036854775807]").value[0].get<qint64>(), std::numeric_limits<qint64>::max());
    // Stored text written by this program keeps what it holds.
    EXPECT_DOUBLE_EQ(JsonText::parse(QStringLiteral("[1e30]"))[0].get<double>(), 1e30);
}

TEST(JsonReader, LoneSurrogatesAndBrokenUtf8AreRefused) {
    // The first three are escapes, kept as written by the raw strings: a high half alone, a low
    // half alone, and a high half followed by an ordinary character. The last two are raw bytes:
    // ED A0 80 would encode the surrogate U+D800, which UTF-8 forbids, and FF occurs nowhere in
    // UTF-8.
    for (const QByteArray& text : {QByteArray(R"(["\ud800"])"), QByteArray(R"(["\udc00x"])"),
                                   QByteArray(R"(["\ud800\u0041"])"), QByteArray("[\"\xED\xA0\x80\"]"),
                                   QByteArray("[\"\xFF\"]")})
        EXPECT_EQ(readStrict(text).fault, Fault::syntax) << text.toStdString();
    // A high and a low half together make one character, here U+1F600, which is four bytes in
    // UTF-8.
    const JsonReader::Result pair = readStrict(R"(["\ud83d\ude00"])");
    ASSERT_TRUE(pair.ok());
    EXPECT_EQ(pair.value[0].get<std::string>(), "\xF0\x9F\x98\x80");
}

TEST(JsonReader, TextsAreCappedByTheMemberTheyBelongTo) {
    JsonReader::Limits limits;
    // Applies to texts whose member has no entry in `textByKey`; an entry takes its place, so
    // "title" is held to 4 while "body" may have 16.
    limits.maxText = 16;
    limits.maxKey = 8;
    limits.textByKey.emplace("title", 4);
    const std::string longer(17, 'x');
    // `detail` names the nearest enclosing member, so the title inside "list" is reported as
    // "title". It is empty for a text outside any object, and also when the key itself is too
    // long, as with the 9 characters of "abcdefghi" against a limit of 8.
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
    // Keys run downwards from k200000 to k1, so sorted output could not pass for the written
    // order. Each member leaves a comma behind it, which the two repeated keys on the next line
    // need.
    for (int i = kKeys; i > 0; --i) text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    text += "\"k7\":\"again\",\"k1\":[1]}";
    const JsonReader::Result r = readStrict(text);
    ASSERT_TRUE(r.ok()) << r.detail;
    // The ordered object is a vector of pairs, so members can be checked by position; a lookup by
    // key would walk through them one by one.
    const auto& members = r.value.get_ref<const Json::object_t&>();
    // The repeated k7 and k1 replace values and add no members.
    ASSERT_EQ(members.size(), std::size_t(kKeys));
    EXPECT_EQ(members.front().first, "k200000");
    // Key n stands at position 200000 - n, so k7 is at 199993, with its later value but in its
    // first place.
    EXPECT_EQ((members.begin() + (kKeys - 7))->first, "k7");
    EXPECT_EQ((members.begin() + (kKeys - 7))->second, "again");
    EXPECT_EQ(members.back().first, "k1");
    EXPECT_EQ(members.back().second, Json::array({1}));
    // k2 lies between the two overwritten members and must still have its own number.
    EXPECT_EQ((members.begin() + (kKeys - 2))->second, 2);
}

TEST(JsonReader, SyntaxFaultsCarryTheParsersWords) {
    for (const char* text : {"", "{", "{\"a\":}", "[1,]", "nul", "{\"a\":1}x"}) {
        const JsonReader::Result r = readStrict(text);
        EXPECT_EQ(r.fault, Fault::syntax) << text;
        EXPECT_FALSE(r.detail.empty()) << text;
        // After a fault the value is null, so a document read halfway, such as the 1 in "[1,]",
        // does not reach the caller.
        EXPECT_TRUE(r.value.is_null()) << text;
    }
}

} // namespace

namespace {

// The library's reading is the reference, and fault, detail and tree all have to match it. A pass
// does not tell whether the quick pass or the library produced the answer; tests that care ask
// `readQuick` as well.
void expectSameAsLibrary(const QByteArray& text, const JsonReader::Limits& limits = {}) {
    const JsonReader::Result quick = JsonReader::read(text, limits);
    const JsonReader::Result library = JsonReader::readWithLibrary(text, limits);
    EXPECT_EQ(quick.fault, library.fault) << text.toStdString();
    EXPECT_EQ(quick.detail, library.detail) << text.toStdString();
    EXPECT_TRUE(zelvora::test::sameJsonTree(quick.value, library.value)) << text.toStdString() << " -> " << quick.value.dump();
}

// Documents the quick pass reads itself and documents it must leave to the library, whose answer
// (value, fault and words) stays the reader's answer either way.
TEST(JsonReader, ReadsEveryDocumentAsTheLibraryDoes) {
    // Many entries come in neighbours around a rule: 1e308 fits a double and 1e309 does not,
    // 9223372036854775807 is the last signed integer, and F4 90 80 80 lies just past the last
    // Unicode character.
    const char* const texts[] = {
        "0", "-0", "1", "-1", "18446744073709551615", "9223372036854775807", "9223372036854775808",
        "-9223372036854775808", "-9223372036854775809", "99999999999999999999", "1.5", "-0.0", "1e2", "1E+2",
        "1e-2", "0.1", "1e308", "1e309", "-1e309", "1e-400", "2.2250738585072014e-308", "123456789012345678.5",
        "01", "1.", ".5", "-", "+1", "1e", "1e+", "0x10", "NaN", "Infinity",
        "true", "false", "null", "tru", "nul", "TRUE", "truex",
        "\"\"", "\"abc\"", "\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"", "\"\\u0041\\u00e9\\u20AC\"", "\"\\u0000\"",
        "\"\\ud83d\\ude00\"", "\"\\ud83d\"", "\"\\ude00\"", "\"\\ud83d\\u0041\"", "\"\\ud83dx\"", "\"\\u12\"",
        "\"\\x\"", "\"\\\"", "\"unterminated", "\"tab\there\"", "\"\x01\"", "\"\x7f\"",
        "\"한국어\"", "\"\xC3\xA9\"", "\"\xC3\"", "\"\xC0\x80\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"",
        "\"\xF0\x9F\x98\x80\"", "\"\xEF\xBB\xBF\"",
        "[]", "{}", "[1,2,3]", "[1,]", "[,1]", "[1 2]", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "{\"a\":1,\"b\":[{}]}",
        "{\"a\":1,\"a\":2}", "{\"a\":1,\"b\":2,\"a\":3}", " \t\r\n[ 1 , { \"k\" : \"v\" } ]\n ", "[1]]", "[1]x",
        "[1]\0", "", " ", "\xEF\xBB\xBF[1]", "\xEF\xBB[1]", "[\"a\"\0]", "{\"\":\"\"}",
    };
    for (const char* t : texts) expectSameAsLibrary(QByteArray(t));
    // What sync pages and stored values are made of is read by the quick pass itself.
    for (const char* t : {"0", "-0", "9223372036854775807", "-9223372036854775808", "1.5", "1e-2", "true", "null", "\"\\u00e9\\ud83d\\ude00\"",
                          "\"한국어\"", " [1, {\"k\": \"v\"}] ", "{\"a\":1,\"b\":[{}]}"})
        EXPECT_TRUE(JsonReader::readQuick(QByteArray(t), JsonReader::Limits{})) << t;
    // The zero byte after a document, and inside one.
    expectSameAsLibrary(QByteArray("[1]\0[2]", 7));
    // The length is given because a QByteArray made from a plain C string ends at the first zero
    // byte, and the part behind it would never be tested.
    expectSameAsLibrary(QByteArray("[\"a\0b\"]", 7));
    // Many members: a repeated key far from its first place.
    QByteArray wide = "{";
    // The text ends in a comma, so each use below has to add one more member and the closing
    // brace. k3 is repeated after 36 other members; the second use has the same size without a
    // repeat.
    for (int i = 0; i < 40; ++i) wide += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    expectSameAsLibrary(wide + "\"k3\":\"again\"}");
    expectSameAsLibrary(wide + "\"last\":true}");
}

TEST(JsonReader, TheQuickPassKeepsTheLimits) {
    JsonReader::Limits tight;
    tight.maxDepth = 3;
    tight.maxText = 4;
    tight.textByKey = {{"long", 10}};
    tight.maxKey = 5;
    // Mostly pairs, one at the limit and one just past it: three levels and four, 4 characters and
    // 5, 10 characters under "long" and 11, a key of 5 and one of 6. "other" has no entry of its
    // own and falls under the general limit of 4.
    const char* const texts[] = {"[[[1]]]", "[[[[1]]]]", "{\"a\":{\"b\":{}}}", "\"abcd\"", "\"abcde\"",
                                 "{\"long\":\"0123456789\"}", "{\"long\":\"0123456789x\"}", "{\"other\":\"abcde\"}",
                                 "{\"abcdef\":1}", "{\"abcde\":1}", "[9223372036854775808]", "[1e19]"};
    for (const char* t : texts) {
        expectSameAsLibrary(QByteArray(t), tight);
        expectSameAsLibrary(QByteArray(t));
    }
    JsonReader::Limits loose;
    // With this off, size alone is no longer a reason to refuse a number. The texts step past the
    // largest unsigned 64-bit integer, below the smallest signed one and, with 1e999, beyond what
    // a double can hold.
    loose.refuseHugeNumbers = false;
    for (const char* t : {"18446744073709551615", "18446744073709551616", "-9223372036854775809", "1e300", "1e999"})
        expectSameAsLibrary(QByteArray(t), loose);
}

// Whatever the writer makes of random documents, and those texts cut and altered, read the same.
TEST(JsonReader, RandomDocumentsAndTheirDamageReadAsTheLibraryReadsThem) {
    std::mt19937 rng(23);
    const auto text = [&] {
        static const char* const pieces[] = {"a", "Z", " ", "\"", "\\", "\n", "가", "\xC3\xA9", "\xF0\x9F\x98\x80", "\x01", "\xFF"};
        std::string s;
        // 11 is the number of pieces and has to follow the list. The pieces are bytes that need
        // escaping, characters of two to four bytes, and FF, which is not UTF-8; with a count of 0
        // the text is empty.
        for (int i = int(rng() % 8); i > 0; --i) s += pieces[rng() % 11];
        return s;
    };
    for (int doc = 0; doc < 200; ++doc) {
        Json v = Json::array();
        for (int i = 0; i < 12; ++i) {
            switch (rng() % 5) {
            case 0: v.push_back(text()); break;
            // Shifts the generator's 0 to 4294967295 down to -2147483648 to 2147483647, so both
            // signs occur.
            case 1: v.push_back(std::int64_t(rng()) - (1LL << 31)); break;
            case 2: v.push_back(double(rng()) / 7.0); break;
            case 3: v.push_back(Json::object({{text(), text()}, {"n", Json::array({nullptr, true})}})); break;
            default: v.push_back(Json::array({Json::object(), Json::array()}));
            }
        }
        // With the default handler, dump throws on text that is not UTF-8, which the FF piece can
        // produce. This one writes the replacement character, so the dumped text is well formed.
        const std::string dumped = v.dump(-1, ' ', false, Json::error_handler_t::replace);
        expectSameAsLibrary(QByteArray::fromStdString(dumped));
        // Nothing this writer produces may need the library; the comparison above would hold even
        // if all of it did.
        EXPECT_TRUE(JsonReader::readQuick(QByteArray::fromStdString(dumped), JsonReader::Limits{})) << dumped;
        std::string damaged = dumped;
        // The new byte may equal the old one or leave the document well formed, so only agreement
        // is asked for, not a fault.
        damaged[rng() % damaged.size()] = char(rng() % 256);
        expectSameAsLibrary(QByteArray::fromStdString(damaged));
        // The length runs from 0 to one less than the whole, so at least the closing bracket is
        // missing and the text may be empty.
        expectSameAsLibrary(QByteArray::fromStdString(dumped.substr(0, rng() % dumped.size())));
    }
}

} // namespace

namespace {

// Each event the parser hands over, written down; the handler says no at its `stopAt`-th event.
class EventLog final : public nlohmann::json_sax<Json> {
  public:
    // The count is at least 1 whenever it is compared, so -1 matches no event and the handler
    // never says no.
    explicit EventLog(int stopAt = -1) : _stopAt(stopAt) {}
    std::vector<std::string> seen;

    bool null() override { return note("null"); }
    bool boolean(bool v) override { return note(v ? "true" : "false"); }
    // The letter in front keeps kinds apart: 1 as a signed and as an unsigned number gives "i1"
    // and "u1", and the string "true" gives "strue", not the literal's "true".
    bool number_integer(number_integer_t v) override { return note("i" + std::to_string(v)); }
    bool number_unsigned(number_unsigned_t v) override { return note("u" + std::to_string(v)); }
    bool number_float(number_float_t v, const string_t& text) override {
        // The bits are logged because printing could hide a difference in the last digit, and
        // comparing values would take -0.0 for 0.0. The number's source text is logged behind
        // them.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return note("f" + std::to_string(bits) + " " + text);
    }
    bool string(string_t& v) override { return note("s" + v); }
    bool binary(binary_t&) override { return note("binary"); }
    bool key(string_t& k) override { return note("k" + k); }
    // The member count passed in is ignored, so parsers that report it differently still give
    // equal logs.
    bool start_object(std::size_t) override { return note("{"); }
    bool end_object() override { return note("}"); }
    bool start_array(std::size_t) override { return note("["); }
    bool end_array() override { return note("]"); }
    // Position and wording are left out; the log only shows that a fault came, and after which
    // events.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        seen.push_back("fault");
        return false;
    }

  private:
    bool note(std::string e) {
        seen.push_back(std::move(e));
        // The event is logged before the answer, so the refused event is the last one in the log:
        // with `stopAt` 1 the log holds exactly one entry.
        return int(seen.size()) != _stopAt;
    }
    int _stopAt;
};

// `finished` is false when the text has a fault and also when the handler said no. The text is
// passed as a range, so zero bytes inside it reach the parser.
std::vector<std::string> libraryEvents(const QByteArray& text, int stopAt, bool& finished) {
    EventLog log(stopAt);
    finished = Json::sax_parse(text.constBegin(), text.constEnd(), &log);
    return log.seen;
}

// The quick events are the library's: all of them when the pass reads the document, the first ones
// when it leaves it to the library, and a handler that says no stops both at the same event.
JsonReader::Events expectSameEvents(const QByteArray& text) {
    EventLog quick;
    const JsonReader::Events got = JsonReader::readEvents(text, quick);
    bool finished = false;
    const std::vector<std::string> library = libraryEvents(text, -1, finished);
    const std::string shown = text.toStdString();
    if (got == JsonReader::Events::done) {
        EXPECT_TRUE(finished) << shown;
        EXPECT_EQ(quick.seen, library) << shown;
        // Reads the document again once for each event, with a handler that refuses at that event.
        // The work grows with the square of the event count, so the documents here are small.
        for (int n = 1; n <= int(quick.seen.size()); ++n) {
            EventLog stopping(n);
            EXPECT_EQ(JsonReader::readEvents(text, stopping), JsonReader::Events::stopped) << shown << " at " << n;
            // Starts as true, so the check below passes only if the library really reported the
            // stop.
            bool libraryFinished = true;
            EXPECT_EQ(stopping.seen, libraryEvents(text, n, libraryFinished)) << shown << " at " << n;
            EXPECT_FALSE(libraryFinished) << shown;
        }
    } else {
        // `stopped` would be wrong here, as the first handler never refuses.
        EXPECT_EQ(got, JsonReader::Events::leftToLibrary) << shown;
        // What the quick pass handed over before leaving must be a beginning of the library's log.
        // For "[1,]" that log is "[", "u1", "fault". The smaller size below keeps the range inside
        // the library's log even when this check has failed, since EXPECT goes on.
        EXPECT_LE(quick.seen.size(), library.size()) << shown;
        EXPECT_TRUE(std::equal(quick.seen.begin(), quick.seen.end(), library.begin(),
                               library.begin() + std::ptrdiff_t(std::min(quick.seen.size(), library.size()))))
            << shown;
    }
    return got;
}

TEST(JsonReader, EventsAreTheLibrarysEvents) {
    const char* const texts[] = {
        "0", "-0", "18446744073709551615", "18446744073709551616", "9223372036854775808", "-9223372036854775808",
        "-9223372036854775809", "99999999999999999999", "1.5", "-0.0", "1E+2", "1e-2", "0.1", "1e308", "1e309",
        "1e-400", "2.2250738585072014e-308", "123456789012345678.5", "01", "1.", "-", "+1", "1e+", "NaN",
        "true", "false", "null", "tru", "truex", "\"\"", "\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"",
        "\"\\u0041\\u00e9\\u20AC\"", "\"\\u0000\"", "\"\\ud83d\\ude00\"", "\"\\ud83d\"", "\"\\ude00\"", "\"\\u12\"",
        "\"\\x\"", "\"unterminated", "\"tab\there\"", "\"\x01\"", "\"한국어\"", "\"\xC3\"", "\"\xC0\x80\"",
        "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "[]", "{}", "[1,2,3]", "[1,]", "[,1]", "[1 2]", "{\"a\":1,}",
        "{\"a\" 1}", "{a:1}", "{\"a\":1,\"a\":[{},[]],\"a\":3}", " \t\r\n[ 1 , { \"k\" : \"v\" } ]\n ", "[1]]",
        "[1]x", "", " ", "\xEF\xBB\xBF[1]", "{\"\":\"\"}", "[[[[[[[[[[{\"deep\":[null]}]]]]]]]]]]",
        "{\"v\":7,\"pages\":[{\"w\":595.5,\"blocks\":[{\"t\":\"말씀\\n\",\"fs\":10,\"x\":-3.25e1}]}]}",
    };
    for (const char* t : texts) expectSameEvents(QByteArray(t));
    expectSameEvents(QByteArray("[1]\0[2]", 7));
    expectSameEvents(QByteArray("[\"a\0b\"]", 7));
    // The documents a layout map is made of are read by the quick pass itself.
    for (const char* t : {"-0", "18446744073709551616", "-0.0", "\"\\u00e9\\ud83d\\ude00\"", "\"\\u0000\"",
                          "{\"a\":1,\"a\":[{},[]],\"a\":3}", " \t\r\n[ 1 , { \"k\" : \"v\" } ]\n ",
                          "{\"v\":7,\"pages\":[{\"w\":595.5,\"blocks\":[{\"t\":\"말씀\\n\",\"fs\":10,\"x\":-3.25e1}]}]}"})
    {
        // `done` is demanded here, where expectSameEvents would also accept `leftToLibrary`.
        // `readEvents` takes no limits, so 18446744073709551616 goes through although `read`
        // refuses it by default.
        EventLog log;
        EXPECT_EQ(JsonReader::readEvents(QByteArray(t), log), JsonReader::Events::done) << t;
    }
    std::mt19937 rng(41);
    for (int doc = 0; doc < 100; ++doc) {
        Json v = Json::array();
        for (int i = 0; i < 8; ++i) {
            switch (rng() % 4) {
            // Takes the first 0 to 8 of the literal's 9 bytes. A length of 1, 2 or 7 cuts a
            // character in the middle, which the replacing dump below mends.
            case 0: v.push_back(std::string("가\"\\\n\xC3\xA9 ", rng() % 9)); break;
            case 1: v.push_back(std::int64_t(rng()) - (1LL << 31)); break;
            case 2: v.push_back(double(rng()) / 7.0); break;
            // 1u << 31 is 2147483648, the first value past a signed 32-bit integer; the second key
            // is empty on purpose.
            default: v.push_back(Json::object({{"k", Json::array({nullptr, true, 1u << 31})}, {"", Json::object()}}));
            }
        }
        const QByteArray dumped = QByteArray::fromStdString(v.dump(-1, ' ', false, Json::error_handler_t::replace));
        EXPECT_EQ(expectSameEvents(dumped), JsonReader::Events::done) << dumped.toStdString();
        QByteArray damaged = dumped;
        damaged[int(rng() % dumped.size())] = char(rng() % 256);
        // The outcome is not checked, because a changed byte may or may not leave a document the
        // quick pass can read. The comparison inside holds for both.
        expectSameEvents(damaged);
        expectSameEvents(dumped.left(int(rng() % dumped.size())));
    }
}

} // namespace
