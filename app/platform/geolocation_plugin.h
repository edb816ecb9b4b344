#pragma once

#include "platform/native_plugin.h"

#include <QFuture>
#include <optional>

namespace zelvora {

struct GeoPosition {
    double lat = 0;
    double lon = 0;
};

enum class GeoPermission {
    granted,
    denied,        // may be asked once more
    deniedForever, // asking again changes nothing
};

// How one request for the current position ended.
struct GeoReading {
    enum class Outcome { fix, serviceOff, denied, failed };
    Outcome outcome = Outcome::failed;
    GeoPosition position; // with `fix`
};

// The platform's position source. The host implements it over the desktop's location service.
class GeolocationPlugin : public NativePlugin {
  public:
    PluginId id() const override { return PluginId::Geolocation; }
    QString registrarName() const override { return QStringLiteral("GeolocationPlugin"); }

    virtual bool serviceEnabled() = 0;
    virtual GeoPermission permission() = 0;
    // Asks the user once; the future holds the answer.
    virtual QFuture<GeoPermission> requestPermission() = 0;
    virtual std::optional<GeoPosition> lastKnown() = 0;
    // Starts one request; the future finishes with its outcome, at the latest after `timeoutMs`.
    virtual QFuture<GeoReading> current(int timeoutMs) = 0;
};

} // namespace zelvora
