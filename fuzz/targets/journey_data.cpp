// A journey asset and a stored edits map: the asset's text before the first NUL byte, the edits
// text after it. The edits that read are laid over the journey as a peer's would be.
#include "support/fuzz_support.h"

#include "services/records/journey_data.h"

#include <cmath>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const qsizetype cut = bytes.indexOf('\0');
    const QByteArray asset = cut < 0 ? bytes : bytes.left(cut);
    const QByteArray edits = cut < 0 ? QByteArray() : bytes.mid(cut + 1);
    const std::optional<nlohmann::ordered_json> map = JourneyEdits::parseStored(edits);
    if (map && !map->is_object()) __builtin_trap();
    std::optional<JourneyData> journey = JourneyData::fromText(asset);
    if (!journey) return 0;
    for (const JourneyStop& stop : journey->stops()) {
        (void)stop.name();
        (void)stop.place();
        (void)stop.dates();
        (void)stop.refs();
        if (stop.lat() && !std::isfinite(*stop.lat())) __builtin_trap();
    }
    (void)journey->title();
    (void)journey->periodTitle(QStringLiteral("p"));
    return 0;
}
