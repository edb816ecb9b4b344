// Map links and place names of chronology events from documents and other devices: decoding,
// the coordinate search, the web-map rewrite and the name index. Nothing may throw, and every
// point found must be one on the globe.
#include "support/fuzz_support.h"

#include "ui/chronology/chrono_map_points.h"

#include <cmath>
#include <limits>

using namespace zelvora;

namespace {

void onGlobe(const std::optional<QPointF>& ll) {
    if (!ll) return;
    if (!std::isfinite(ll->x()) || !std::isfinite(ll->y()) || std::abs(ll->x()) > 90 || std::abs(ll->y()) > 180) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    (void)ChronoMapPoints::_safeDecode(text);
    onGlobe(ChronoMapPoints::coordIn(text));
    (void)ChronoMapPoints::_namedMap(text, {QStringLiteral(" "), text});
    nlohmann::ordered_json map = {{"id", "f"}, {"title", "t"}, {"links", {text.toStdString()}}, {"places", {text.toStdString(), "b"}}};
    const auto ev = std::make_shared<const Ev>(map);
    for (const ChronoPin& p : ChronoMapPoints::pins(*ev))
        onGlobe(p.ll);
    ChronoMapPoints index;
    onGlobe(index._llOf(text, {{text, QPointF(std::numeric_limits<double>::infinity(), 5)}}, {}, {ev}));
    return 0;
}
