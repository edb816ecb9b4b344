/*
 * Supplies the two location plug-ins and the fixture that the place tests build on. One plug-in
 * replays NMEA text through Qt's simulated source, so the real host plug-in does the parsing,
 * while the other answers directly with whatever the test has set. Both are put in the
 * process-wide plug-in registry after it is cleared, so the last one installed is the one the
 * service meets. The fixture resets the service, its saved place and the registry around each
 * test.
 */
#pragma once

#include "platform/geolocation_plugin.h"
#include "platform/plugin_registry.h"
#include "platform/preferences.h"
#include "plugins/qt_geolocation_plugin.h"
#include "services/calendar/fast_location.h"
#include "services/settings/l10n_service.h"

#include <QDateTime>
#include <QFile>
#include <QNmeaPositionInfoSource>
#include <QPromise>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvora::test {

// An RMC sentence with a valid fix at the position, its checksum computed.
inline QByteArray placeRmc(const QTime& time, double lat, double lon) {
    // Writes degrees and minutes run together, with the sign left to the hemisphere letter.
    // 37.5665 becomes 37 degrees and 33.99 minutes, written 3733.9900; a longitude of 126.978
    // becomes 12658.6800. Zero padding keeps the field widths fixed.
    auto part = [](double v, int degreeDigits) {
        const double a = std::abs(v);
        const int d = int(a);
        const double m = (a - d) * 60.0;
        return QStringLiteral("%1%2").arg(d, degreeDigits, 10, QLatin1Char('0')).arg(m, 7, 'f', 4, QLatin1Char('0'));
    };
    const QString body = QStringLiteral("GPRMC,%1.00,A,%2,%3,%4,%5,0.0,0.0,010125,,")
                             .arg(time.toString(QStringLiteral("HHmmss")), part(lat, 2), lat >= 0 ? "N" : "S", part(lon, 3),
                                  lon >= 0 ? "E" : "W");
    // The checksum is the XOR of the characters between the dollar sign and the asterisk, so
    // neither may be part of body. It is written as two hex digits, 5 as 05.
    quint8 sum = 0;
    for (char c : body.toLatin1()) sum ^= quint8(c);
    return "$" + body.toLatin1() + "*" + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

// A simulated NMEA source over a file the test writes, behind the host's plug-in.
class PlaceNmeaGeo {
  public:
    explicit PlaceNmeaGeo(const QByteArray& stream) {
        _path = _dir.filePath(QStringLiteral("stream.nmea"));
        QFile f(_path);
        f.open(QIODevice::WriteOnly);
        f.write(stream);
        f.close();
        PluginRegistry::instance().clear();
        const QString path = _path;
        // Captures the path by value, so the factory does not depend on this object's address.
        // Each call opens the file anew and reads from its start.
        _plugin = new host::QtGeolocationPlugin([path]() -> QGeoPositionInfoSource* {
            auto* source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode);
            // The source is the file's parent, so the file lives exactly as long as the source
            // reading it.
            auto* file = new QFile(path, source);
            file->open(QIODevice::ReadOnly);
            source->setDevice(file);
            return source;
        });
        PluginRegistry::instance().registerPlugin(_plugin);
    }
    // Runs before the members are destroyed, so the registry is emptied while the stream file
    // still exists.
    ~PlaceNmeaGeo() { PluginRegistry::instance().clear(); }
    host::QtGeolocationPlugin* plugin() const { return _plugin; }

  private:
    QTemporaryDir _dir;
    QString _path;
    host::QtGeolocationPlugin* _plugin = nullptr;
};

// A position source whose answers the test decides; a request it never answers stays open.
class PlaceScriptedGeo final : public GeolocationPlugin {
  public:
    bool enabled = true;
    GeoPermission state = GeoPermission::granted;
    // What a permission request returns. It does not alter state, so a later fix will ask again.
    GeoPermission answer = GeoPermission::denied;
    int asked = 0;
    std::optional<GeoPosition> last;
    std::optional<GeoReading> reading; // none: the request never finishes
    // Holds unanswered promises: destroying a QPromise cancels and finishes its future, which
    // would end the request.
    std::vector<std::shared_ptr<QPromise<GeoReading>>> open;
    int askedWithinMs = -1; // the time limit of the last request for the current position

    bool serviceEnabled() override { return enabled; }
    GeoPermission permission() override { return state; }
    QFuture<GeoPermission> requestPermission() override {
        ++asked;
        QPromise<GeoPermission> p;
        p.start();
        p.addResult(answer);
        p.finish();
        return p.future();
    }
    std::optional<GeoPosition> lastKnown() override { return last; }
    QFuture<GeoReading> current(int timeoutMs) override {
        // The limit is only recorded, not obeyed, so with no reading set it is the service that
        // has to stop waiting.
        askedWithinMs = timeoutMs;
        auto p = std::make_shared<QPromise<GeoReading>>();
        p->start();
        if (reading) {
            p->addResult(*reading);
            p->finish();
        } else {
            open.push_back(p);
        }
        return p->future();
    }
};

// A fresh service state, an empty preference and the UI language for one test.
class PlaceServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fastLocationService().resetForTests();
        Preferences::instance().remove(FastLocationService::kPrefKey);
        l10n().setLocaleByCode(QStringLiteral("en"));
    }
    void TearDown() override {
        fastLocationService().resetForTests();
        Preferences::instance().remove(FastLocationService::kPrefKey);
        PluginRegistry::instance().clear();
    }
    // The pointer is for steering the answers between calls; use it only while this plug-in is the
    // registered one.
    static PlaceScriptedGeo* scripted() {
        PluginRegistry::instance().clear();
        auto* geo = new PlaceScriptedGeo();
        PluginRegistry::instance().registerPlugin(geo);
        return geo;
    }
};

} // namespace zelvora::test
