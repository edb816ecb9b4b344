/*
 * Supplies the base addresses of three map services from the preferences store, each with a
 * built-in default. Nothing is cached, so a getter sees the value stored at that moment, and each
 * setter writes its key and then emits `changed()`.
 */
#include "platform/preferences.h"
#include "services/settings/app_settings.h"

namespace zelvora {

namespace {

const QString kMapTileBaseKey = QStringLiteral("mapTileBaseV1");
const QString kGeocoderBaseKey = QStringLiteral("geocoderBaseV1");
const QString kMapSiteBaseKey = QStringLiteral("mapSiteBaseV1");

// Missing, empty and blank text all give the fallback, so storing an empty text through a setter
// brings the default back.
QString storedBase(const QString& key, const char* fallback) {
    const QString stored = Preferences::instance().getString(key).value_or(QString()).trimmed();
    return stored.isEmpty() ? QString::fromLatin1(fallback) : stored;
}

} // namespace

QString AppSettings::mapTileBase() const {
    return storedBase(kMapTileBaseKey, "https://tile.openstreetmap.org");
}
void AppSettings::setMapTileBase(const QString& base) {
    _saveString(kMapTileBaseKey, base.trimmed());
    emit changed();
}
QString AppSettings::geocoderBase() const {
    return storedBase(kGeocoderBaseKey, "https://nominatim.openstreetmap.org");
}
void AppSettings::setGeocoderBase(const QString& base) {
    _saveString(kGeocoderBaseKey, base.trimmed());
    emit changed();
}
QString AppSettings::mapSiteBase() const {
    return storedBase(kMapSiteBaseKey, "https://www.google.com");
}
void AppSettings::setMapSiteBase(const QString& base) {
    _saveString(kMapSiteBaseKey, base.trimmed());
    emit changed();
}

} // namespace zelvora
