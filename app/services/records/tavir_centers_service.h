#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QtGui/qrgb.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace zelvora {

// One of the faith's centres, as the centres asset gives it.
struct TavirCenter {
    QString type;
    QString name;
    QString country;
    QString city;
    QString address;
    QString phone;
    QString email;
    QString website;
    double lat = 0;
    double lng = 0;
    bool verified = false;

    // None when "lat" or "lng" is missing or not a finite number.
    static std::optional<TavirCenter> fromJson(const nlohmann::ordered_json& object);
    // A text field: missing or null is empty, anything else its text form, trimmed.
    static QString _s(const nlohmann::ordered_json& object, const char* key);
    QString typeLabel(bool korean) const;
    // The key of the centre in the photos asset: name, "|", lat and lng with 5 decimals.
    QString photoKey() const;
};

using TavirCenterList = std::shared_ptr<const QList<TavirCenter>>;

// The faith's centres from "assets/data/tavir_centers.json", read once per process, and the
// great-circle distance.
class TavirCentersService {
  public:
    static constexpr qint64 kMaxAssetBytes = 16 * 1024 * 1024;
    static TavirCentersService& instance();

    // Every centre in the asset's order; empty when any entry is bad or the asset is missing.
    QCoro::Task<TavirCenterList> all();
    // The n centres nearest to the position, nearest first, with their distances in km.
    QCoro::Task<QList<std::pair<TavirCenter, double>>> nearest(int n, double lat, double lng);
    static QList<std::pair<TavirCenter, double>> nearestIn(const QList<TavirCenter>& centres, int n, double lat, double lng);

    // The whole asset's text read as centres; empty on any fault.
    static QList<TavirCenter> parse(const QByteArray& text);
    // Also drops what a read under way brings back: that list may be of another asset.
    void forgetForTests() {
        _cache.reset();
        ++_generation;
    }

    // Great-circle kilometres between two positions in degrees (haversine, earth 6371 km).
    static double km(double lat1, double lon1, double lat2, double lon2);

  private:
    TavirCentersService() = default;
    TavirCenterList _cache;
    quint64 _generation = 0;
};

// The marker icon name and colour of a centre's type.
QString _iconOf(const QString& type);
QRgb _colorOf(const QString& type);

} // namespace zelvora
