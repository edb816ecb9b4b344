#include "plugins/qt_geolocation_plugin.h"

#include <QGeoPositionInfoSource>
#include <QPromise>
#include <QTimeZone>

namespace zelvora::host {

QtGeolocationPlugin::QtGeolocationPlugin(SourceFactory factory) : _factory(std::move(factory)) {}

QtGeolocationPlugin::~QtGeolocationPlugin() = default;

QGeoPositionInfoSource* QtGeolocationPlugin::_source() {
    if (!_tried) {
        _tried = true;
        QGeoPositionInfoSource* made = _factory ? _factory() : QGeoPositionInfoSource::createDefaultSource(nullptr);
        _made.reset(made);
    }
    return _made.get();
}

bool QtGeolocationPlugin::serviceEnabled() {
    return _source() && !_closed;
}

GeoPermission QtGeolocationPlugin::permission() {
    return _denied ? GeoPermission::deniedForever : GeoPermission::granted;
}

QFuture<GeoPermission> QtGeolocationPlugin::requestPermission() {
    QPromise<GeoPermission> promise;
    promise.start();
    promise.addResult(permission());
    promise.finish();
    return promise.future();
}

std::optional<GeoPosition> QtGeolocationPlugin::lastKnown() {
    QGeoPositionInfoSource* source = _source();
    if (!source) return std::nullopt;
    const QGeoPositionInfo info = source->lastKnownPosition(false);
    if (!info.isValid() || !info.coordinate().isValid()) return std::nullopt;
    return GeoPosition{info.coordinate().latitude(), info.coordinate().longitude()};
}

QFuture<GeoReading> QtGeolocationPlugin::current(int timeoutMs) {
    auto promise = std::make_shared<QPromise<GeoReading>>();
    promise->start();
    QFuture<GeoReading> future = promise->future();
    QGeoPositionInfoSource* source = _source();
    if (!source || _closed) {
        promise->addResult(GeoReading{GeoReading::Outcome::serviceOff, {}});
        promise->finish();
        return future;
    }
    // One context per request: its connections go with it once the request has an answer.
    auto* context = new QObject(source);
    auto answer = [promise, context](GeoReading reading) {
        promise->addResult(reading);
        promise->finish();
        context->deleteLater();
    };
    QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, context, [answer, context](const QGeoPositionInfo& info) {
        if (!info.isValid() || !info.coordinate().isValid()) return;
        QObject::disconnect(context->parent(), nullptr, context, nullptr);
        answer(GeoReading{GeoReading::Outcome::fix, {info.coordinate().latitude(), info.coordinate().longitude()}});
    });
    QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, context,
                     [this, answer, context](QGeoPositionInfoSource::Error error) {
                         GeoReading::Outcome outcome = GeoReading::Outcome::failed;
                         if (error == QGeoPositionInfoSource::AccessError) {
                             _denied = true;
                             outcome = GeoReading::Outcome::denied;
                         } else if (error == QGeoPositionInfoSource::ClosedError) {
                             _closed = true;
                             outcome = GeoReading::Outcome::serviceOff;
                         }
                         QObject::disconnect(context->parent(), nullptr, context, nullptr);
                         answer(GeoReading{outcome, {}});
                     });
    source->requestUpdate(timeoutMs);
    return future;
}

std::optional<QString> SystemTimeZonePlugin::localZoneId() {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (id.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(id)) return std::nullopt;
    return QString::fromUtf8(id);
}

} // namespace zelvora::host
