// The orbit's stored fly settings, as the first settings row reads them.
#include "support/fuzz_support.h"

#include "platform/preferences.h"
#include "ui/research/orbit/orbit_fly.h"

#include <cmath>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QString key = QString::fromLatin1(kRsOrbFlyKey);
    Preferences::instance().setString(key, text);
    _flyOn() = true;
    _flySpd() = 1.0;
    _flyLoaded() = false;
    const bool read = _rsOrbFlyRead();
    // What was stored stays; the speed is always one the flights can use.
    if (Preferences::instance().getString(key) != text) __builtin_trap();
    if (!(_flySpd() >= 0.05 && _flySpd() <= 4)) __builtin_trap();
    if (!read && _flySpd() != 1.0) __builtin_trap();
    // The saved form reads back as the same settings.
    const bool on = _flyOn();
    const double speed = _flySpd();
    Preferences::instance().setString(key, QString::fromUtf8(rsOrbFlyJson()));
    _flyLoaded() = false;
    if (!_rsOrbFlyRead() || _flyOn() != on || _flySpd() != speed) __builtin_trap();
    return 0;
}
