#include "util/json_writer.h"

#include <QRandomGenerator>
#include <QString>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

std::string libraryDump(const Json& v) {
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Texts the escaping and the UTF-8 checks must treat exactly as the library does.
const char* const kTexts[] = {
    "", "plain", "quote \" and backslash \\", "\b\f\n\r\t", "\x01\x1f\x7f", "slash / stays",
    "한국어 텍스트", "é", "€", "\xF0\x9F\x98\x80 emoji", "\xEF\xBF\xBD",
    // Not UTF-8: a lone continuation byte, overlong forms, a surrogate, past U+10FFFF, cut short.
    "a\x80z", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xED\xBF\xBF",
    "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "cut \xE2\x82", "cut \xF0\x9F\x98",
    "\xE2\x82 mid", "\xC3", "\xC3\xC3\xA9",
};

TEST(JsonWriter, WritesTextsAsTheLibraryDoes) {
    for (const char* t : kTexts) {
        const std::string s(t);
        for (const Json& v : {Json(s), Json::object({{s, s}}), Json::array({s, 1, s})})
            EXPECT_EQ(JsonWriter::compact(v), libraryDump(v)) << libraryDump(v);
    }
    // Every single byte, also the zero byte inside a text.
    for (int c = 0; c < 256; ++c) {
        const Json v = std::string("<") + char(c) + ">";
        EXPECT_EQ(JsonWriter::compact(v), libraryDump(v)) << c;
    }
}

TEST(JsonWriter, WritesNumbersAndScalarsAsTheLibraryDoes) {
    const Json values[] = {nullptr,
                           true,
                           false,
                           0,
                           -1,
                           std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max(),
                           std::numeric_limits<std::uint64_t>::max(),
                           0.0,
                           -0.0,
                           1.0,
                           0.1,
                           1e300,
                           -2.5e-308,
                           123456789.125,
                           std::nan(""),
                           std::numeric_limits<double>::infinity(),
                           Json::object(),
                           Json::array(),
                           Json::array({Json::object(), Json::array()}),
                           Json::binary({1, 2, 3})};
    for (const Json& v : values) {
        EXPECT_EQ(JsonWriter::compact(v), libraryDump(v)) << libraryDump(v);
        const Json inside = Json::object({{"k", v}, {"l", Json::array({v, v})}});
        EXPECT_EQ(JsonWriter::compact(inside), libraryDump(inside));
    }
}

TEST(JsonWriter, KeepsMemberOrderAndNesting) {
    Json v = Json::object();
    v["z"] = 1;
    v["a"] = Json::array({Json::object({{"y", "1"}, {"b", Json::array({Json::array()})}})});
    v["m"] = Json::object();
    EXPECT_EQ(JsonWriter::compact(v), R"({"z":1,"a":[{"y":"1","b":[[]]}],"m":{}})");
    Json deep = 1;
    for (int i = 0; i < 5000; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    // Spelled out: the library's own writer recurses once a level, past the stack of the checked
    // build at this depth.
    EXPECT_EQ(JsonWriter::compact(deep), std::string(5000, '[') + "1" + std::string(5000, ']'));
}

// Random documents of random bytes: whatever the library writes, the writer writes.
TEST(JsonWriter, RandomDocumentsMatchTheLibrary) {
    QRandomGenerator rng(11);
    const auto text = [&] {
        std::string s;
        const int n = int(rng.bounded(12));
        for (int i = 0; i < n; ++i) {
            const quint32 pick = rng.bounded(10);
            if (pick < 5) s += char('a' + rng.bounded(26));
            else if (pick < 7) s += "가나";
            else s += char(rng.bounded(256));
        }
        return s;
    };
    for (int doc = 0; doc < 300; ++doc) {
        Json v = Json::array();
        for (int i = 0; i < 20; ++i) {
            switch (rng.bounded(5)) {
            case 0: v.push_back(text()); break;
            case 1: v.push_back(qint64(rng.generate64())); break;
            case 2: v.push_back(rng.generateDouble() * 1e6); break;
            case 3: v.push_back(Json::object({{text(), text()}, {text(), Json::array({text()})}})); break;
            default: v.push_back(Json::array({nullptr, rng.bounded(2) == 1}));
            }
        }
        ASSERT_EQ(JsonWriter::compact(v), libraryDump(v)) << doc;
    }
}

// Long texts, where plain runs are passed a word at a time: each escape, sequence and fault at
// every place of a word and across two, in text and in keys, and through appendString.
TEST(JsonWriter, LongTextsMatchTheLibraryAtEveryPlace) {
    // One run without an escape over several blocks of 64 bytes, and one broken by quotes.
    const std::string bases[] = {"태초에 말씀이 계시니라 이 말씀이 하나님과 함께 계셨으니 힣힣 ascii 가운데 글 그가 태초에 하나님과 함께 계셨고 끝",
                                 "plain ascii run, 한국어 본문 \"인용\" 그리고 more ascii after it"};
    const char* const pieces[] = {"\"", "\\", "\n", "\x01", "\x1f", "\x7f", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                  "\xED\x9F\xBF", "\xEE\x80\x80", "\xEF\xBF\xBF", "" /* the zero byte */,
                                  // Not UTF-8.
                                  "\x80", "\xC0\x80", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82",
                                  "\xEA\xB0", "\xEA\x41\x80", "\xEA\x80\x41", "\xFF"};
    for (const char* piece : pieces) {
        const std::string inserted = *piece ? std::string(piece) : std::string(1, '\0');
        for (const std::string& base : bases) {
            // A few bytes ahead move every sequence against the blocks' bounds.
            for (const std::string ahead : {"", "a", "ab"}) {
                for (std::size_t at = 0; at <= base.size(); ++at) {
                    const std::string s = ahead + base.substr(0, at) + inserted + base.substr(at);
                    const Json v = Json::object({{s, s}});
                    ASSERT_EQ(JsonWriter::compact(v), libraryDump(v)) << at << " " << libraryDump(Json(inserted));
                    std::string appended = "x";
                    JsonWriter::appendString(appended, s);
                    ASSERT_EQ(appended, "x" + libraryDump(Json(s))) << at;
                }
            }
        }
    }
    QRandomGenerator rng(23);
    for (int doc = 0; doc < 400; ++doc) {
        std::string s;
        const int n = int(rng.bounded(300));
        for (int i = 0; i < n; ++i) {
            const quint32 pick = rng.bounded(100);
            if (pick < 40) s += char('a' + rng.bounded(26));
            else if (pick < 75) s += "한";
            else if (pick < 85) s += '"';
            else if (pick < 99) s += char(rng.bounded(0x20));
            else s += char(0x80 + rng.bounded(0x80));
        }
        ASSERT_EQ(JsonWriter::compact(Json(s)), libraryDump(Json(s))) << doc;
    }
}

// A Qt text is written as its UTF-8 copy would be, lone surrogates included, on the stack and past it.
TEST(JsonWriter, QtTextsAreWrittenAsTheirUtf8Copies) {
    const auto viaUtf8 = [](const QString& t) {
        std::string out = "x";
        JsonWriter::appendString(out, t.toStdString());
        return out;
    };
    const auto direct = [](const QString& t) {
        std::string out = "x";
        JsonWriter::appendString(out, QStringView(t));
        return out;
    };
    for (char16_t u = 1; u != 0; ++u) {
        const QString t = QStringLiteral("<") + QChar(u) + QStringLiteral(">");
        ASSERT_EQ(direct(t), viaUtf8(t)) << int(u);
    }
    const QString texts[] = {
        QString(), QStringLiteral("quote \" back \\ \b\f\n\r\t \x01 \x7f / 한국어 😀"), QString(QChar(0)),
        QString::fromUtf16(u"\xD83D\xDE00\xD83D"), QString::fromUtf16(u"\xDE00\xD83D\xDE00"), QString::fromUtf16(u"a\xD800" u"b"),
        QString::fromUtf16(u"\xFEFF" u"bom"), QString(3000, u'"'), QString(700, u'가') + QString::fromUtf16(u"\xD800"),
        QString(5000, u'a') + QStringLiteral("😀\n"),
    };
    for (const QString& t : texts) EXPECT_EQ(direct(t), viaUtf8(t)) << t.size();
    // Each kind of unit at every place of a plain run, so that it meets every lane of a block.
    const QString base = QStringLiteral("plain ascii run of twenty and more");
    for (const char16_t u : {u'\x01', u'\x1f', u' ', u'"', u'\\', u'~', u'\x7f', u'\x80', u'\xff', u'\x7ff', u'\x800', u'가',
                             u'\xd7ff', u'\xd800', u'\xdbff', u'\xdc00', u'\xdfff', u'\xe000', u'\xfeff', u'\xffff'}) {
        for (qsizetype at = 0; at <= base.size(); ++at) {
            const QString t = base.left(at) + QChar(u) + base.mid(at);
            ASSERT_EQ(direct(t), viaUtf8(t)) << int(u) << " at " << at;
        }
    }
}

TEST(JsonWriter, AppendsAfterWhatIsThere) {
    std::string out = "x=";
    JsonWriter::appendCompact(out, Json::array({"\xC3", 1}));
    EXPECT_EQ(out, "x=" + libraryDump(Json::array({"\xC3", 1})));
}

} // namespace
} // namespace zelvora::test
