#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>

namespace zelvora {

// The one reader of JSON text: objects keep their order and are built in one linear pass,
// nesting is bounded, and numbers that no 64-bit integer can hold are refused, so a hostile
// document costs neither stack nor quadratic time. The parse itself is iterative; the limits
// keep every later walk over the tree (copy, dump, compare) shallow as well.
class JsonReader {
  public:
    using Json = nlohmann::ordered_json;

    enum class Fault { none, syntax, tooDeep, numberOutOfRange, textTooLong };

    struct Limits {
        int maxDepth = 256;
        // Text values longer than this (UTF-8 bytes) are refused; 0: no cap.
        std::size_t maxText = 0;
        // A tighter or wider cap for the text of particular member names.
        std::unordered_map<std::string, std::size_t> textByKey;
        std::size_t maxKey = 0;
        bool refuseHugeNumbers = true;

        std::size_t capFor(const std::string* key) const;
    };

    struct Result {
        Json value;
        Fault fault = Fault::none;
        // The parser's own words for a syntax fault; the member name for a text too long.
        std::string detail;
        bool ok() const { return fault == Fault::none; }
    };

    // Strict: malformed UTF-8 and lone surrogate escapes are syntax faults.
    static Result read(const QByteArray& bytes, const Limits& limits);
    // The same through the JSON library's own parser alone: the reference `read` must agree with
    // (it takes this path for every document its quick pass does not accept).
    static Result readWithLibrary(const QByteArray& bytes, const Limits& limits);
    // The quick pass alone: none where it leaves the document to the library's parser.
    static std::optional<Json> readQuick(const QByteArray& bytes, const Limits& limits);
    // The number whose text starts at `p`, as the quick pass reads it: JSON's grammar, then a whole
    // number not below zero unsigned, one below zero signed, any other a double (correctly rounded).
    // False where the quick pass leaves it to the library's parser, also for a number `limits`
    // refuses. `p` moves past what was read.
    static bool readNumber(const unsigned char*& p, const unsigned char* end, const Limits& limits, Json& out);

    // The quick pass as the events the library's sax_parse hands a handler, in the same order and
    // with the same values, for a reader that needs no tree. done: the whole document was read;
    // stopped: the handler said no (where the library's parse would have stopped too);
    // leftToLibrary: the pass met what it leaves to the library (every fault among it), after the
    // handler saw part of the document, so a fresh handler must go to the library's parser.
    // What the handler throws goes through.
    enum class Events { done, stopped, leftToLibrary };
    static Events readEvents(const QByteArray& bytes, nlohmann::json_sax<Json>& handler);
};

} // namespace zelvora
