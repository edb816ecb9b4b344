#pragma once

#include "platform/geolocation_plugin.h"
#include "platform/time_zone_plugin.h"

#include <functional>
#include <memory>

class QGeoPositionInfoSource;
class QObject;

namespace zelvora::host {

// Positions from Qt Positioning's default source (geoclue2 on this desktop). Qt 6.4 cannot ask
// for permission: the desktop's location agent decides when the first request arrives, and an
// access error is taken as its answer for the rest of the process.
class QtGeolocationPlugin final : public GeolocationPlugin {
  public:
    // Makes the source on first use; tests hand in a simulated one. Null means no source.
    using SourceFactory = std::function<QGeoPositionInfoSource*()>;
    explicit QtGeolocationPlugin(SourceFactory factory = {});
    ~QtGeolocationPlugin() override;

    bool serviceEnabled() override;
    GeoPermission permission() override;
    QFuture<GeoPermission> requestPermission() override;
    std::optional<GeoPosition> lastKnown() override;
    QFuture<GeoReading> current(int timeoutMs) override;

  private:
    QGeoPositionInfoSource* _source();

    SourceFactory _factory;
    std::unique_ptr<QGeoPositionInfoSource> _made;
    bool _tried = false;
    bool _denied = false;
    bool _closed = false;
};

// The zone of QTimeZone::systemTimeZoneId, when the system's zone data knows it.
class SystemTimeZonePlugin final : public TimeZoneNamePlugin {
  public:
    std::optional<QString> localZoneId() override;
};

} // namespace zelvora::host
