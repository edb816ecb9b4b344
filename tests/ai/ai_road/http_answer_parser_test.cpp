#include "services/ai/http_answer_parser.h"

#include <QByteArray>
#include <QList>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace zelvora::test {
namespace {

using Error = HttpAnswerParser::Error;

struct Outcome {
    int status = 0;
    QByteArray body;
    Error error = Error::none;
    bool done = false;

    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "status " << o.status << " body \"" << o.body.left(60).toStdString() << "\" error "
               << HttpAnswerParser::describe(o.error) << (o.done ? " done" : " open");
}

// Feeds `pieces` in turn, then the close of the connection when `close`.
Outcome run(const QList<QByteArray>& pieces, bool close) {
    HttpAnswerParser parser;
    Outcome out;
    for (const QByteArray& piece : pieces)
        if (!parser.feed(piece, out.body)) break;
    if (close) parser.finish();
    out.status = parser.headDone() ? parser.status() : 0;
    out.error = parser.error();
    out.done = parser.done();
    return out;
}

QByteArray head(const QByteArray& fields) {
    return "HTTP/1.1 200 OK\r\n" + fields + "\r\n";
}

struct Case {
    const char* name;
    QByteArray bytes;
    bool close; // the connection closes after the bytes
    Outcome expected;
};

TEST(HttpAnswerParser, FramingsAndTheirFaultsHoweverTheBytesAreCut) {
    QByteArray manyHeaders;
    for (int i = 0; i <= HttpAnswerParser::kMaxHeaders; ++i) manyHeaders += "X-" + QByteArray::number(i) + ": v\r\n";
    const QList<Case> cases = {
        {"length, bytes after the end ignored", head("Content-Length: 5\r\n") + "helloEXTRA", false, {200, "hello", Error::none, true}},
        {"chunks with extensions and trailers",
         head("Transfer-Encoding: chunked\r\n") + "5;name=\"x;y\"\r\nhello\r\n00A\r\n0123456789\r\n0\r\nX-Sum: 1\r\n\r\n", false,
         {200, "hello0123456789", Error::none, true}},
        {"chunking wins over a length", head("Content-Length: 3\r\nTransfer-Encoding: chunked\r\n") + "4\r\nabcd\r\n0\r\n\r\n",
         false, {200, "abcd", Error::none, true}},
        {"bad chunk size", head("Transfer-Encoding: chunked\r\n") + "5x\r\nhello\r\n", false, {200, "", Error::badChunk, false}},
        {"empty chunk size", head("Transfer-Encoding: chunked\r\n") + "\r\nhello\r\n", false, {200, "", Error::badChunk, false}},
        {"chunk size past any length", head("Transfer-Encoding: chunked\r\n") + "fffffffffffffffff\r\n", false,
         {200, "", Error::badChunk, false}},
        {"chunk size line without end", head("Transfer-Encoding: chunked\r\n") + "5;" + QByteArray(5000, 'e'), false,
         {200, "", Error::badChunk, false}},
        {"no CR LF after the chunk's data", head("Transfer-Encoding: chunked\r\n") + "5\r\nhelloXY3\r\nabc\r\n0\r\n\r\n", false,
         {200, "hello", Error::badChunk, false}},
        {"endless trailers", head("Transfer-Encoding: chunked\r\n") + "0\r\n" + QByteArray(70000, 't'), false,
         {200, "", Error::trailersTooLarge, false}},
        {"chunks cut by the close", head("Transfer-Encoding: chunked\r\n") + "5\r\nhel", true, {200, "hel", Error::cutShort, false}},
        {"length short at the close", head("Content-Length: 10\r\n") + "abc", true, {200, "abc", Error::cutShort, false}},
        {"body to the close", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nall of it", true, {200, "all of it", Error::none, true}},
        {"head cut by the close", "HTTP/1.1 200 OK\r\nContent-", true, {0, "", Error::cutShort, false}},
        {"nothing before the close", "", true, {0, "", Error::cutShort, false}},
        {"head too long", head("X-Long: " + QByteArray(70000, 'v') + "\r\n"), false, {0, "", Error::headTooLarge, false}},
        {"head without end", "HTTP/1.1 200 OK\r\n" + QByteArray(70000, 'v'), false, {0, "", Error::headTooLarge, false}},
        {"too many headers", head(manyHeaders), false, {0, "", Error::tooManyHeaders, false}},
        {"folded header", head("X-A: 1\r\n  more\r\n"), false, {0, "", Error::badHeader, false}},
        {"space before the colon", head("Content-Length : 1\r\n"), false, {0, "", Error::badHeader, false}},
        {"CR inside a header", head("X-A: 1\r2\r\n"), false, {0, "", Error::badHeader, false}},
        {"HTTP/2 status line", "HTTP/2 200\r\n\r\n", false, {0, "", Error::badStatusLine, false}},
        {"two-digit status", "HTTP/1.1 20 OK\r\n\r\n", false, {0, "", Error::badStatusLine, false}},
        {"status run into its reason", "HTTP/1.1 200OK\r\n\r\n", false, {0, "", Error::badStatusLine, false}},
        {"status without a reason", "HTTP/1.1 503\r\nContent-Length: 4\r\n\r\nbusy", false, {503, "busy", Error::none, true}},
        {"interim answer skipped", "HTTP/1.1 100 Continue\r\n\r\n" + head("Content-Length: 2\r\n") + "ok", false,
         {200, "ok", Error::none, true}},
        {"no body for 204", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", false, {204, "", Error::none, true}},
        {"lengths that agree", head("Content-Length: 2, 2\r\nContent-Length: 2\r\n") + "ok", false, {200, "ok", Error::none, true}},
        {"lengths that differ", head("Content-Length: 2\r\nContent-Length: 3\r\n"), false, {0, "", Error::badLength, false}},
        {"negative length", head("Content-Length: -1\r\n"), false, {0, "", Error::badLength, false}},
        {"chunked not last", head("Transfer-Encoding: chunked, identity\r\n"), false, {0, "", Error::badLength, false}},
        {"compressed body", head("Content-Encoding: gzip\r\nContent-Length: 2\r\n") + "ok", false, {0, "", Error::encoded, false}},
        {"compressed transfer", head("Transfer-Encoding: gzip, chunked\r\n"), false, {0, "", Error::encoded, false}},
        {"identity is no encoding", head("Content-Encoding: identity\r\nContent-Length: 2\r\n") + "ok", false,
         {200, "ok", Error::none, true}},
        {"lines ended by LF alone", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", false, {200, "ok", Error::none, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run({c.bytes}, c.close), c.expected) << "whole";
        QList<QByteArray> bytewise;
        for (char b : c.bytes) bytewise.append(QByteArray(1, b));
        EXPECT_EQ(run(bytewise, c.close), c.expected) << "byte by byte";
        if (c.bytes.size() > 400) continue;
        for (qsizetype cut = 1; cut < c.bytes.size(); ++cut) {
            const Outcome got = run({c.bytes.left(cut), c.bytes.mid(cut)}, c.close);
            if (got == c.expected) continue;
            ADD_FAILURE() << "cut at " << cut << ": " << got << ", not " << c.expected;
            break;
        }
    }
}

TEST(HttpAnswerParser, HeadersAreFoundInAnyCaseAndTrimmed) {
    HttpAnswerParser parser;
    QByteArray body;
    ASSERT_TRUE(parser.feed(head("content-TYPE: \t text/event-stream \r\nLocation: https://x.example/\r\n"), body));
    EXPECT_TRUE(parser.headDone());
    EXPECT_EQ(parser.header("Content-Type"), "text/event-stream");
    EXPECT_EQ(parser.header("location"), "https://x.example/");
    EXPECT_TRUE(parser.header("Retry-After").isEmpty());
    // A failed answer stays failed, whatever follows.
    HttpAnswerParser broken;
    EXPECT_FALSE(broken.feed("HTTP/9 200\r\n\r\n", body));
    EXPECT_FALSE(broken.feed(head("Content-Length: 1\r\n") + "x", body));
    EXPECT_FALSE(broken.finish());
    EXPECT_EQ(broken.error(), Error::badStatusLine);
}

} // namespace
} // namespace zelvora::test
