// The geocoder's answer: a list of results of which one position is taken.
#include "support/fuzz_support.h"

#include "services/research/board/place_geocode.h"

#include <cmath>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const auto first = rsGeoPick(bytes, std::nullopt);
    const auto nearest = rsGeoPick(bytes, RsLatLng{31.5, 35.0});
    for (const auto& found : {first, nearest})
        if (found && (!std::isfinite(found->lat) || !std::isfinite(found->lng))) __builtin_trap();
    // A reference only chooses among the usable entries: both find one or neither does.
    if (first.has_value() != nearest.has_value()) __builtin_trap();
    return 0;
}
