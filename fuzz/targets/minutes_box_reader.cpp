// A minutes box's text read as it inflates, in pieces of a size the input's first byte picks, with
// its documents read by the reader or handed over as text and read after: it takes what the whole
// text's parse takes, with the same tree, and refuses the rest.
#include "support/fuzz_support.h"

#include "services/backup/minutes_box_reader.h"
#include "support/minutes_box_record.h"
#include "support/same_json.h"
#include "util/json_reader.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = data[0] % 9 == 0 ? 0 : std::size_t(1) << (data[0] % 9 - 1);
    const QByteArray text = fuzz::bytesOf(data + 1, size - 1);
    JsonReader::Limits limits;
    limits.maxDepth = MinutesBoxReader::kMaxDepth;
    const JsonReader::Result whole = JsonReader::read(text, limits);
    const bool box = whole.ok() && whole.value.is_object();
    for (const auto documents : {MinutesBoxReader::Documents::read, MinutesBoxReader::Documents::asText}) {
        const std::optional<nlohmann::ordered_json> read = test::minutesBoxInPieces(text, piece, documents);
        if (read.has_value() != box) __builtin_trap();
        if (read && !test::sameJsonTree(*read, whole.value)) __builtin_trap();
    }
    return 0;
}
