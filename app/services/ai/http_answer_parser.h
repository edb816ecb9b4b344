#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <utility>

namespace zelvora {

// Reads one HTTP/1.1 answer as it arrives: the status line and headers, then the body by its
// Content-Length, as chunks or up to the close of the connection. Bytes go in as the network cuts
// them; the body comes out with its framing taken off. Everything a server controls is bounded:
// the head, the number of headers, a chunk's size line and the trailers. Interim answers (1xx but
// 101) are skipped. Bytes after the end of the answer are ignored, as the connection closes then.
class HttpAnswerParser {
  public:
    enum class Error {
        none,
        badStatusLine,
        badHeader,
        headTooLarge,
        tooManyHeaders,
        badLength,
        badChunk,
        trailersTooLarge,
        // Content-Encoding other than identity: the client asks for none.
        encoded,
        // The connection closed before the announced end of the answer.
        cutShort,
    };
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;
    static constexpr int kMaxHeaders = 100;
    static constexpr qsizetype kMaxChunkLine = 4096;
    static constexpr qsizetype kMaxTrailerBytes = 64 * 1024;

    // Takes the next bytes of the answer and appends the body bytes among them to `body`. False
    // once the answer is malformed; `error` says how, and every later call is false too.
    bool feed(QByteArrayView bytes, QByteArray& body);
    // The connection closed: true when the answer was whole (a body read to the close is).
    bool finish();

    bool headDone() const { return _state > State::head; }
    bool done() const { return _state == State::done; }
    bool failed() const { return _error != Error::none; }
    Error error() const { return _error; }
    int status() const { return _status; }
    // The value of the first header of that name (any case), empty when none.
    QByteArray header(QByteArrayView name) const;
    // A short English description of an error, for a log line or a message's detail.
    static const char* describe(Error error);

  private:
    enum class State { head, lengthBody, chunkSize, chunkData, chunkDataEnd, trailers, closeBody, done };

    bool _fail(Error error);
    bool _headLine(QByteArrayView line);
    bool _startBody();
    bool _chunkSizeLine(QByteArrayView line);
    // Moves bytes from `bytes` into `_line` up to and with the next LF; true when the line is
    // whole, then without its CR LF. The callers bound `_line` by what they count.
    bool _takeLine(QByteArrayView& bytes);

    State _state = State::head;
    Error _error = Error::none;
    int _status = 0;
    bool _statusSeen = false;
    QList<std::pair<QByteArray, QByteArray>> _headers;
    qsizetype _headBytes = 0;
    qsizetype _trailerBytes = 0;
    qint64 _left = 0;
    QByteArray _line;
};

} // namespace zelvora
