/*
 * Checks the two steps that turn streamed answer text into values. ChatStreamLines cuts incoming
 * pieces into whole lines and holds the unfinished tail until a later piece completes it, so the
 * feeds of one object form a sequence and their order matters. ChatStreamLine::read then takes a
 * single line and tells whether it is data, whether it ends the stream, and which text or token
 * usage it carries.
 */
#include "services/chat/chat_stream_reader.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

namespace zelvora {
namespace {

TEST(ChatStreamLines, CutsAtEveryLineEndAcrossPieces) {
    ChatStreamLines lines;
    // The CR ends "b" at once, without waiting to see whether an LF follows in the next piece.
    EXPECT_EQ(lines.feed(QStringLiteral("a\nb\r")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The LF of a CR LF split across pieces is no empty line of its own.
    EXPECT_EQ(lines.feed(QStringLiteral("\nc")), QStringList());
    // The held "c" is joined to "d", the second CR LF gives an empty line, and "e" stays behind.
    EXPECT_EQ(lines.feed(QStringLiteral("d\r\n\r\ne")), (QStringList{QStringLiteral("cd"), QString()}));
    // Reading the rest does not consume it: the next feed still returns "e" as a line.
    EXPECT_EQ(lines.rest(), QStringLiteral("e"));
    EXPECT_EQ(lines.feed(QStringLiteral("\n\n")), (QStringList{QStringLiteral("e"), QString()}));
}

TEST(ChatStreamLine, ReadsDataLinesOnly) {
    struct Case {
        QString line;
        bool data;
        bool done;
        QString delta;
    };
    // A payload that is no JSON or has the wrong shape still counts as data; it only yields no
    // text.
    const QList<Case> cases{
        {QStringLiteral(": comment"), false, false, {}},
        {QStringLiteral("event: message"), false, false, {}},
        {QStringLiteral("id: 4"), false, false, {}},
        {QStringLiteral("  data: [DONE]  "), true, true, {}},
        {QStringLiteral("data:{\"choices\":[{\"delta\":{\"content\":\"x\"}}]}"), true, false, QStringLiteral("x")},
        {QStringLiteral("data: not json"), true, false, {}},
        {QStringLiteral("data: {\"choices\":{}}"), true, false, {}},
        {QStringLiteral("data: {\"choices\":[7]}"), true, false, {}},
        {QStringLiteral("data: {\"choices\":[{\"delta\":{\"content\":[\"x\"]}}]}"), true, false, {}},
        {QStringLiteral("data: [\"a\"]"), true, false, {}},
    };
    for (const Case& c : cases) {
        const ChatStreamLine r = ChatStreamLine::read(c.line);
        EXPECT_EQ(r.isData, c.data) << c.line.toStdString();
        EXPECT_EQ(r.isDone, c.done) << c.line.toStdString();
        EXPECT_EQ(r.delta, c.delta) << c.line.toStdString();
    }
}

TEST(ChatStreamLine, UsageAboveZeroWithNumbersOnly) {
    // Fractions are cut, not rounded: 3.9 becomes 3.
    EXPECT_EQ(ChatStreamLine::read(QStringLiteral("data: {\"usage\":{\"prompt_tokens\":12,\"completion_tokens\":3.9}}")).usage,
              (std::pair<qint64, qint64>{12, 3}));
    // A missing count reads as 0 as long as the other is above zero.
    EXPECT_EQ(ChatStreamLine::read(QStringLiteral("data: {\"usage\":{\"completion_tokens\":2}}")).usage, (std::pair<qint64, qint64>{0, 2}));
    EXPECT_FALSE(ChatStreamLine::read(QStringLiteral("data: {\"usage\":{\"prompt_tokens\":0}}")).usage);
    // A count given as a string voids the whole pair, though the other one is a valid 1.
    EXPECT_FALSE(ChatStreamLine::read(QStringLiteral("data: {\"usage\":{\"prompt_tokens\":\"9\",\"completion_tokens\":1}}")).usage);
    EXPECT_FALSE(ChatStreamLine::read(QStringLiteral("data: {\"usage\":[1]}")).usage);
}

} // namespace
} // namespace zelvora
