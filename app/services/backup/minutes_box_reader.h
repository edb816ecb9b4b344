#pragma once

#include <QString>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace zelvora {

// Reads a minutes box's text as it inflates and hands over each document of its "minutes" list as
// soon as that document is read whole, so a restore can write the first documents while the rest
// of the box is still being inflated. What it hands over, taken as the box's members in order with
// a repeated member's last value, is the tree the whole text would parse to, under the same limits;
// a text that would not parse is refused, though only once the reader comes to the fault.
class MinutesBoxReader {
  public:
    using Json = nlohmann::ordered_json;

    // Containers nest at most this deep in the whole text, the box's own object counted.
    static constexpr int kMaxDepth = 64;

    class Handler {
      public:
        virtual ~Handler() = default;
        // A "minutes" member begins. Where the box repeats it, what the earlier one gave is void:
        // only the last one counts.
        virtual bool documentsBegin() = 0;
        // The next item of the "minutes" list being read.
        virtual bool document(Json&& item) = 0;
        // Instead, for a reader that hands over documents as text: the next item's text, of a JSON
        // value's outline and not yet read, and where it starts in the whole text fed;
        // readDocument() reads it under the box's limits, and a text it refuses makes the box one
        // to refuse.
        virtual bool documentText(const char* /*data*/, std::size_t /*at*/, std::size_t /*size*/) { return false; }
        // Any other member of the box, and a "minutes" member that is no list.
        virtual bool member(std::string key, Json&& value) = 0;
        // A false from any of these stops the reading: feed and finish say false from then on.
    };

    enum class Documents { read, asText };
    explicit MinutesBoxReader(Handler& handler, Documents documents = Documents::read)
        : _handler(handler), _documentsAsText(documents == Documents::asText) {}
    MinutesBoxReader(const MinutesBoxReader&) = delete;
    MinutesBoxReader& operator=(const MinutesBoxReader&) = delete;

    // The next bytes of the text; false once the text is refused or the handler stopped.
    bool feed(const char* data, std::size_t size);
    // The text ended: true when it was one JSON object, whole and within the limits.
    bool finish();
    // The handler, not a fault, stopped the reading.
    bool stopped() const { return _state == State::stopped; }

    // The whole box text at once, for callers that hold it.
    static bool read(const QByteArray& text, Handler& handler);
    // An item's text as documentText() hands it over, read as the reader reads a document.
    static bool readDocument(const char* data, std::size_t size, Json& out);

  private:
    enum class State {
        start,
        firstKey,
        nextKey,
        key,
        colon,
        value,
        memberValue,
        afterMember,
        firstItem,
        nextItem,
        item,
        afterItem,
        end,
        ignored,
        failed,
        stopped
    };
    enum class Scan { done, more, bad };

    bool run(bool atEnd);
    // Finds where the value starting at `_valueStart` ends, resuming where the last call stopped.
    Scan scanValue(bool atEnd, std::size_t& valueEnd);
    bool parse(std::size_t from, std::size_t to, int depth, Json& out) const;
    bool fail() {
        _state = State::failed;
        return false;
    }
    bool stop() {
        _state = State::stopped;
        return false;
    }

    Handler& _handler;
    // Documents are read on other threads: the reader only finds where each one ends.
    bool _documentsAsText = false;
    State _state = State::start;
    std::string _buffer;
    std::size_t _dropped = 0;   // bytes fed before the buffer's first
    std::size_t _pos = 0;
    bool _bomChecked = false;
    // The value or key under scan: where it starts, how far it was scanned, what was open there.
    std::size_t _valueStart = 0;
    std::size_t _scanAt = 0;
    int _depth = 0;
    bool _inString = false;
    std::string _key;
};

} // namespace zelvora
