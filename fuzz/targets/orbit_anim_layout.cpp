// The replay's saved panel layouts, as the first bar and legend read them.
#include "support/fuzz_support.h"

#include "platform/preferences.h"
#include "ui/research/replay/replay_panel_layout.h"

#include <cmath>

using namespace zelvora;

namespace {
bool bbFuzzSane(const BbPanelVars& v) {
    if (v.pos && !(v.pos->x() >= 0 && v.pos->x() <= 1 && v.pos->y() >= 0 && v.pos->y() <= 1)) return false;
    if (v.width && !(*v.width >= 0 && *v.width <= 100000)) return false;
    return v.scale >= kBbScaleMin && v.scale <= kBbScaleMax;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    for (BbPanelVars v : {_bbBarVars(), _bbLegVars()}) {
        const QString key = QString::fromLatin1(v.key);
        Preferences::instance().setString(key, text);
        _bbPanelsForget();
        _bbPanelRead(v);
        // What was stored stays, once read the store is not read again, and every value is usable.
        if (Preferences::instance().getString(key) != text) __builtin_trap();
        if (!v.loaded || _bbPanelRead(v)) __builtin_trap();
        if (!bbFuzzSane(v)) __builtin_trap();
        // The saved form reads back as the same layout.
        const auto pos = v.pos;
        const bool mini = v.mini;
        const auto width = v.width;
        const double scale = v.scale;
        _bbPanelWrite(v);
        _bbPanelsForget();
        if (!_bbPanelRead(v) || v.pos != pos || v.mini != mini || v.width != width || v.scale != scale)
            __builtin_trap();
    }
    return 0;
}
