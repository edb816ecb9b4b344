/*
 * Checks the piecewise MinutesBoxReader against JsonReader, which parses the same text in one go.
 * Bytes enter through feed(), documents leave through a handler as JSON trees or as raw text, and
 * finish() settles whether the box was complete. The first test compares results over a table of
 * texts and piece sizes; the other two use handlers of their own to pin down when a document
 * arrives, how a handler's stop differs from a fault, and which offsets are reported.
 */
#include "services/backup/minutes_box_reader.h"
#include "support/minutes_box_record.h"
#include "support/same_json.h"
#include "util/json_reader.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// The whole text's tree under the box's limits, where it is an object.
std::optional<Json> wholeBox(const QByteArray& text) {
    JsonReader::Limits limits;
    // Both parsers must share this depth limit, or the cases at the edge would differ for no fault
    // of the reader.
    limits.maxDepth = MinutesBoxReader::kMaxDepth;
    JsonReader::Result r = JsonReader::read(text, limits);
    if (!r.ok() || !r.value.is_object()) return std::nullopt;
    // r.value is a member of a local, not a local itself, so without std::move the tree would be
    // copied.
    return std::move(r.value);
}

// Puts inner inside that many lists: nested(2, "1") gives [[1]], and nested(2) gives [[]].
QByteArray nested(int levels, const QByteArray& inner = {}) { return QByteArray(levels, '[') + inner + QByteArray(levels, ']'); }

// Whatever the pieces the text comes in, the reader takes what the whole text's parse takes and
// refuses what it refuses, with the same values, kinds and order.
TEST(MinutesBoxReader, ReadsInAnyPiecesWhatTheWholeTextParsesTo) {
    // taken is the verdict expected from both parsers, not from the piecewise reader alone.
    struct Case {
        const char* name;
        QByteArray text;
        bool taken;
    };
    // Depth counts the box as level one and the minutes list as level two, so a document may add
    // kMaxDepth - 2 levels and another member kMaxDepth - 1; one more is refused. Texts with a
    // zero byte need their length given, since QByteArray would otherwise end at that byte. The
    // literal "\xBF" "1}" is split because a hex escape would take the 1 as a further digit.
    const Case cases[] = {
        {"a box", QByteArray(R"({"format":"zeq-minutes","version":1,"count":2,"bodies":[{"id":"b1","m":["Ann"]}],"minutes":[)"
                             R"({"id":"m1","title":"회의 \"하나\" {[ ]}","meta":{"no":1,"att":{"b1":{"on":true,"m":[true,false]}}},)"
                             R"("deltaKo":"{\"ops\":[{\"insert\":\"결정사항 \\\\ 끝\\n\"}]}"},{"id":2,"title":"\u00e9\ud83d\udcd6"}]})"),
         true},
        {"blanks everywhere", " \n\t{ \"minutes\" : [ ] , \"format\" :\r\"zeq-minutes\" } \r\n", true},
        {"a byte order mark first", "\xEF\xBB\xBF{\"minutes\":[{}]}", true},
        {"an escaped member name", R"({"min\u0075tes":[1,2.5,-3e2,true,false,null,"x",[],{}],"format":"zeq-minutes"})", true},
        {"a list that is none", R"({"minutes":{"a":1},"format":"zeq-minutes"})", true},
        {"members repeated", R"({"minutes":[{"id":"a"}],"format":"x","minutes":[{"id":"b"}],"format":"zeq-minutes"})", true},
        {"a repeated name in a document", R"({"minutes":[{"id":"a","id":"b","m":{"x":1,"x":[2]}}]})", true},
        {"a document as deep as allowed", "{\"minutes\":[" + nested(MinutesBoxReader::kMaxDepth - 2) + "]}", true},
        {"a member as deep as allowed", "{\"bodies\":" + nested(MinutesBoxReader::kMaxDepth - 1) + "}", true},
        {"the empty box", "{}", true},
        {"a document too deep", "{\"minutes\":[" + nested(MinutesBoxReader::kMaxDepth - 1) + "]}", false},
        {"a member too deep", "{\"bodies\":" + nested(MinutesBoxReader::kMaxDepth) + "}", false},
        {"a list", "[]", false},
        {"a text", "\"minutes\"", false},
        {"nothing", "", false},
        {"blanks only", " \n", false},
        {"more after the box", "{}x", false},
        {"a second box", "{} {}", false},
        {"a comma before the end", R"({"a":1,})", false},
        {"a comma before the list's end", R"({"minutes":[1,]})", false},
        {"a comma first in the list", R"({"minutes":[,1]})", false},
        {"no colon", R"({"a" 1})", false},
        {"two colons", R"({"a"::1})", false},
        {"no value", R"({"a":})", false},
        {"no comma between members", R"({"a":1 "b":2})", false},
        {"no comma between documents", R"({"minutes":[1 2]})", false},
        {"a name that is no text", R"({1:2})", false},
        {"a leading zero", R"({"a":01})", false},
        {"a number out of range", R"({"a":1e999})", false},
        {"a whole number past 64 bits", R"({"minutes":[9223372036854775808]})", false},
        {"a list never closed", R"({"minutes":[{"id":"a"})", false},
        {"a box never closed", R"({"a":1)", false},
        {"a text never closed", R"({"a":"x)", false},
        {"a word cut short", R"({"a":tru})", false},
        {"a text glued to a number", R"({"a":1"b"})", false},
        {"a line feed in a text", "{\"a\":\"x\ny\"}", false},
        {"a byte that is no UTF-8", "{\"minutes\":[\"\xff\"]}", false},
        {"a lone surrogate", R"({"a":"\ud800"})", false},
        {"a byte order mark before a value", "{\"a\":\xEF\xBB\xBF" "1}", false},
        {"a byte order mark after a blank", " \xEF\xBB\xBF{}", false},
        {"half a byte order mark", "\xEF\xBB{}", false},
        {"a zero byte after the box, then anything", QByteArray("{} \0x]", 6), true},
        {"a zero byte in the box", QByteArray("{\"a\":1\0}", 8), false},
    };
    for (const Case& c : cases) {
        const std::optional<Json> whole = wholeBox(c.text);
        // The whole-text parse is held to the table first, so a wrong row shows up here before the
        // reader is blamed.
        ASSERT_EQ(whole.has_value(), c.taken) << c.name;
        // Small pieces cut tokens, escapes and characters apart: 회 takes three bytes in UTF-8, so
        // pieces of one or two bytes always split it. Both document modes must give the same tree.
        for (const auto documents : {MinutesBoxReader::Documents::read, MinutesBoxReader::Documents::asText})
            for (const std::size_t piece : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7), std::size_t(64)}) {
                const char* mode = documents == MinutesBoxReader::Documents::asText ? " as text" : "";
                const std::optional<Json> read = minutesBoxInPieces(c.text, piece, documents);
                ASSERT_EQ(read.has_value(), c.taken) << c.name << " in pieces of " << piece << mode;
                if (read) {
                    // nlohmann's == takes 1 and 1.0 as equal, so it could not show by itself that
                    // the number kinds match.
                    EXPECT_TRUE(sameJsonTree(*read, *whole)) << c.name << " in pieces of " << piece << mode << ": " << read->dump();
                }
            }
    }
}

// Keeps the documents, drops the other members, and can refuse after a chosen number of documents.
class Collect final : public MinutesBoxReader::Handler {
  public:
    std::vector<Json> documents;
    // Zero means no stop, because the size compared with it is at least one after the push.
    std::size_t stopAfter = 0;
    bool documentsBegin() override { return true; }
    bool document(Json&& item) override {
        // Stored before the answer is given, so the document that triggers the stop is kept too.
        documents.push_back(std::move(item));
        return documents.size() != stopAfter;
    }
    bool member(std::string, Json&&) override { return true; }
};

// A document is handed over once its own text is whole, not when the box ends; a handler's no
// stops the reading without calling the text bad.
TEST(MinutesBoxReader, HandsOverEachDocumentAsSoonAsItIsWhole) {
    const QByteArray text = R"({"format":"zeq-minutes","minutes":[{"id":"m1","title":"first"},{"id":"m2","title":"second"},{"id":"m3"}]})";
    // Offset of the word inside the second title. The first feed ends just after that title's
    // opening quote, with m1 whole and m2 still open.
    const qsizetype intoSecond = text.indexOf("second");
    Collect collect;
    MinutesBoxReader reader(collect);
    ASSERT_TRUE(reader.feed(text.constData(), std::size_t(intoSecond)));
    ASSERT_EQ(collect.documents.size(), 1u);
    EXPECT_EQ(collect.documents[0], (Json{{"id", "m1"}, {"title", "first"}}));

    // One document is already held, so the next one, m2, brings the size to 2 and makes the
    // handler refuse. m3 is then not delivered.
    collect.stopAfter = 2;
    EXPECT_FALSE(reader.feed(text.constData() + intoSecond, std::size_t(text.size() - intoSecond)));
    EXPECT_TRUE(reader.stopped());
    EXPECT_EQ(collect.documents.size(), 2u);
    // A stopped reading does not count as a complete box, so finish() refuses as well.
    EXPECT_FALSE(reader.finish());

    Collect whole;
    MinutesBoxReader again(whole);
    // The document and the list are both whole here; the fault is the x, where a comma or closing
    // brace has to follow.
    const QByteArray bad = "{\"minutes\":[{}] x";
    EXPECT_FALSE(again.feed(bad.constData(), std::size_t(bad.size())));
    EXPECT_FALSE(again.stopped()) << "a fault is no stop";
}

// Handed over as text, a document comes with where it starts in everything fed so far, however
// the text was cut and whatever the reader already let go of.
TEST(MinutesBoxReader, HandsOverEachDocumentsTextWithWhereItStartsInTheWholeText) {
    class Places final : public MinutesBoxReader::Handler {
      public:
        std::vector<std::pair<std::size_t, std::string>> found;
        bool documentsBegin() override { return true; }
        // In asText mode documents should come through documentText(). One arriving here as a tree
        // would be refused and fail the feed.
        bool document(Json&&) override { return false; }
        bool documentText(const char* data, std::size_t at, std::size_t size) override {
            // Copies the bytes, so the checks after reading do not depend on how long data stays
            // valid.
            found.emplace_back(at, std::string(data, size));
            return true;
        }
        bool member(std::string, Json&&) override { return true; }
    };
    // The byte order mark's three bytes count towards the offsets. With it, this prefix is 38
    // bytes long, so after one blank the first document starts at 39.
    QByteArray text = "\xEF\xBB\xBF{\"format\":\"zeq-minutes\",\"minutes\":[";
    // Blanks around each document show that the reported range runs from brace to brace. The
    // string holds brackets and an escaped quote, which must not be taken for structure.
    for (int i = 0; i < 40; ++i) text += (i ? "," : "") + QByteArray(R"( {"id":"m)") + QByteArray::number(i) + R"(","t":"[{\"x"} )";
    text += "]}";
    for (const std::size_t piece : {std::size_t(1), std::size_t(5), std::size_t(64), std::size_t(text.size())}) {
        Places places;
        MinutesBoxReader reader(places, MinutesBoxReader::Documents::asText);
        // The last piece is cut to what remains, so feed() is not given bytes past the end.
        for (std::size_t at = 0; at < std::size_t(text.size()); at += piece)
            ASSERT_TRUE(reader.feed(text.constData() + at, std::min(piece, std::size_t(text.size()) - at))) << piece;
        ASSERT_TRUE(reader.finish()) << piece;
        ASSERT_EQ(places.found.size(), 40u) << piece;
        for (const auto& [at, item] : places.found) {
            // Cutting the original text at the reported offset must give back the same bytes,
            // which checks offset and length together.
            EXPECT_EQ(text.mid(qsizetype(at), qsizetype(item.size())).toStdString(), item) << piece;
            EXPECT_EQ(item.front(), '{') << piece;
            EXPECT_EQ(item.back(), '}') << piece;
        }
    }
}

} // namespace
} // namespace zelvora::test
