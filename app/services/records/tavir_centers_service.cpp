/*
 * Reads a bundled JSON list of centres, caches it and finds the ones closest to a point. all()
 * parses the file on a worker thread and shares the resulting immutable list; nearest() awaits
 * that list and passes it to nearestIn, which ranks it by the great-circle distance of km().
 * Labels, icons and colours come from one table, looked up by a centre's type text.
 */
#include "services/records/tavir_centers_service.h"

#include "platform/asset_bundle.h"
#include "services/settings/l10n_service.h"
#include "util/json_reader.h"
#include "util/json_text.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <vector>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

struct CentreType {
    const char* type;
    const char* ko;
    const char* en;
    const char* icon;
    QRgb colour;
};
// The last row is the local centre, which every other type falls to.
constexpr CentreType kCentreTypes[] = {
    {"world_centre", "세계 센터", "World Centre", "star", 0xFFB8860B},
    {"house_of_worship", "예배당", "House of Worship", "account_balance", 0xFF6A4BA1},
    {"national_centre", "국가 센터", "National Centre", "location_city", 0xFF1D6073},
    {"national_office_contact", "국가 사무소", "National Office", "markunread_mailbox", 0xFF5C7A85},
    {"", "지역 센터", "Local Centre", "place", 0xFF2E7D32},
};

// The match is exact, case included, so "World_Centre" is shown as a local centre. The fallback is
// taken by position, so a new type belongs above the last row.
const CentreType& centreTypeOf(const QString& type) {
    for (const CentreType& t : kCentreTypes)
        if (*t.type && type == QLatin1String(t.type)) return t;
    return kCentreTypes[std::size(kCentreTypes) - 1];
}

QList<TavirCenter> readCentresAsset(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Asks for one byte more than the cap: receiving that byte shows the file is too large without
    // reading the rest. Such a file gives an empty list, like one that cannot be opened.
    const QByteArray bytes = file.read(TavirCentersService::kMaxAssetBytes + 1);
    if (bytes.size() > TavirCentersService::kMaxAssetBytes) return {};
    return TavirCentersService::parse(bytes);
}

} // namespace

QString TavirCenter::_s(const Json& object, const char* key) {
    const Json* v = JsonText::member(object, key);
    return v ? JsonText::of(*v).trimmed() : QString();
}

std::optional<TavirCenter> TavirCenter::fromJson(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto lat = object.find("lat");
    const auto lng = object.find("lng");
    // Coordinates must be JSON numbers; the text "51.5" is refused. Without both, the entry could
    // not be placed or measured, while the text members below may be missing and are then empty.
    if (lat == object.end() || lng == object.end() || !lat->is_number() || !lng->is_number()) return std::nullopt;
    TavirCenter c;
    c.lat = lat->get<double>();
    c.lng = lng->get<double>();
    if (!std::isfinite(c.lat) || !std::isfinite(c.lng)) return std::nullopt;
    c.type = _s(object, "type");
    c.name = _s(object, "name");
    c.country = _s(object, "country");
    c.city = _s(object, "city");
    c.address = _s(object, "address");
    c.phone = _s(object, "phone");
    c.email = _s(object, "email");
    c.website = _s(object, "website");
    const auto verified = object.find("verified");
    // Only a JSON true counts; the text "true" or the number 1 leaves the centre unverified.
    c.verified = verified != object.end() && verified->is_boolean() && verified->get<bool>();
    return c;
}

QString TavirCenter::typeLabel(bool korean) const {
    const CentreType& t = centreTypeOf(type);
    return korean ? QString::fromUtf8(t.ko) : L10nService::instance().tE(QString::fromLatin1(t.en));
}

QString TavirCenter::photoKey() const {
    // Five fixed decimals make the key independent of how the number was written: name A at 51.5,
    // -0.12 gives "A|51.50000,-0.12000". Changing the format changes the key of each centre.
    return name + QLatin1Char('|') + QString::number(lat, 'f', 5) + QLatin1Char(',') + QString::number(lng, 'f', 5);
}

QString _iconOf(const QString& type) { return QString::fromLatin1(centreTypeOf(type).icon); }
QRgb _colorOf(const QString& type) { return centreTypeOf(type).colour; }

TavirCentersService& TavirCentersService::instance() {
    static TavirCentersService service;
    return service;
}

QList<TavirCenter> TavirCentersService::parse(const QByteArray& text) {
    JsonReader::Limits limits;
    limits.maxDepth = 16;
    const JsonReader::Result read = JsonReader::read(text, limits);
    if (!read.ok() || !read.value.is_array()) return {};
    QList<TavirCenter> out;
    out.reserve(qsizetype(read.value.size()));
    for (const Json& item : read.value) {
        std::optional<TavirCenter> c = TavirCenter::fromJson(item);
        // One bad entry empties the whole list.
        if (!c) return {};
        out << std::move(*c);
    }
    return out;
}

// The loop ends with a cached list. Callers arriving before the first read is done each start
// their own, since the cache is set only after the await. An empty list from a failed read is
// cached like any other.
QCoro::Task<TavirCenterList> TavirCentersService::all() {
    for (;;) {
        if (_cache) {
            TavirCenterList cached = _cache;
            co_return cached;
        }
        // The file is named here, not on the worker, and a list that a forget overtook is read
        // again: it may be of the asset of before.
        const quint64 generation = _generation;
        const QString path = QDir(AssetBundle::rootFolder()).filePath(QStringLiteral("assets/data/tavir_centers.json"));
        QFuture<QList<TavirCenter>> work = QtConcurrent::run(readCentresAsset, path);
        QList<TavirCenter> list = co_await work;
        // Members may have changed while the coroutine was suspended, so the generation is
        // compared after the await and before the cache is written.
        if (generation != _generation) continue;
        _cache = std::make_shared<const QList<TavirCenter>>(std::move(list));
        TavirCenterList out = _cache;
        co_return out;
    }
}

QList<std::pair<TavirCenter, double>> TavirCentersService::nearestIn(const QList<TavirCenter>& centres, int n, double lat, double lng) {
    QList<std::pair<TavirCenter, double>> out;
    // The check on n also protects the cast to size_t below, where a negative count would turn
    // into a huge one.
    if (n <= 0 || !std::isfinite(lat) || !std::isfinite(lng)) return out;
    // Distances by index first: only the centres kept are copied.
    std::vector<std::pair<double, qsizetype>> byDistance;
    byDistance.reserve(size_t(centres.size()));
    for (qsizetype i = 0; i < centres.size(); ++i) {
        const double d = km(lat, lng, centres[i].lat, centres[i].lng);
        // A distance that is no number is never sorted.
        if (std::isfinite(d)) byDistance.emplace_back(d, i);
    }
    const size_t keep = std::min(size_t(n), byDistance.size());
    // Only the first `keep` places are put in order, which is cheaper than sorting the whole list.
    // Pairs compare by distance and then by index, so centres equally far away keep their order in
    // the list. With n = 5 and three measurable centres, keep is 3.
    std::partial_sort(byDistance.begin(), byDistance.begin() + qsizetype(keep), byDistance.end());
    out.reserve(qsizetype(keep));
    for (size_t i = 0; i < keep; ++i) out.append({centres[byDistance[i].second], byDistance[i].first});
    return out;
}

QCoro::Task<QList<std::pair<TavirCenter, double>>> TavirCentersService::nearest(int n, double lat, double lng) {
    // The local pointer shares ownership of the list, which stays alive here even if the service
    // replaces its cache.
    TavirCenterList list = co_await all();
    QList<std::pair<TavirCenter, double>> out = nearestIn(*list, n, lat, lng);
    co_return out;
}

// The haversine formula, with degrees as input and kilometres as result; 12742 is twice the mean
// Earth radius of 6371 km. One degree of longitude on the equator gives asin(sin 0.5°) =
// 0.0087266, times 12742, or about 111.2 km. Longitudes 179 and -179 come out two degrees apart,
// because the squared sine does not mind the full turn.
double TavirCentersService::km(double lat1, double lon1, double lat2, double lon2) {
    constexpr double rad = 3.141592653589793 / 180.0;
    const double sLat = std::sin((lat2 - lat1) * rad / 2);
    const double sLon = std::sin((lon2 - lon1) * rad / 2);
    const double h = sLat * sLat + std::cos(lat1 * rad) * std::cos(lat2 * rad) * sLon * sLon;
    // Rounding can lift h just above 1 for antipodes, where asin has no value.
    return 12742.0 * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

} // namespace zelvora
