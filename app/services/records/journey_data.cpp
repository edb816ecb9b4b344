#include "services/records/journey_data.h"

#include "platform/asset_bundle.h"
#include "services/journeys/journeys.h"
#include "util/json_text.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// Journey assets and credits are small; anything far larger is not one.
constexpr qint64 kMaxJourneyDataAsset = 16 * 1024 * 1024;

std::optional<QByteArray> readJourneyAsset(const QString& path) {
    QFile file(QDir(AssetBundle::rootFolder()).filePath(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.read(kMaxJourneyDataAsset + 1);
    if (bytes.size() > kMaxJourneyDataAsset) return std::nullopt;
    return bytes;
}

// A stop id as the journey screen reads it: a missing one reads as "null".
QString journeyIdText(const Json& object) {
    const Json* v = JsonText::member(object, "id");
    return v ? JsonText::of(*v) : QStringLiteral("null");
}

QString refLabelOf(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty()) return url;
    QString host = u.host();
    if (const qsizetype at = host.indexOf(QLatin1String("www.")); at >= 0) host.remove(at, 4);
    const QStringList segments = u.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString tail = segments.isEmpty() ? QString() : segments.last();
    tail.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (tail.endsWith(QLatin1String(".html"))) tail.chop(5);
    else if (tail.endsWith(QLatin1String(".htm"))) tail.chop(4);
    if (host.endsWith(QLatin1String("wikipedia.org"))) return QStringLiteral("Wikipedia · ") + tail;
    return tail.isEmpty() ? host : host + QStringLiteral(" · ") + tail;
}

QList<JourneyData> loadAllJourneyData() {
    QList<JourneyData> out;
    for (const QString& id : journeyIds()) {
        const std::optional<QByteArray> text = readJourneyAsset(QStringLiteral("assets/data/journeys/") + id + QStringLiteral(".json"));
        if (!text) continue;
        if (std::optional<JourneyData> j = JourneyData::fromText(*text)) out << std::move(*j);
    }
    return out;
}

} // namespace

QString JourneyStop::id() const { return journeyIdText(_map); }

QList<Json> JourneyStop::refs() const {
    QList<Json> out;
    if (const Json* refs = JsonText::member(_map, "refs"); refs && refs->is_array() && !refs->empty()) {
        for (const Json& r : *refs)
            if (r.is_object()) out << r;
        return out;
    }
    if (const Json* urls = JsonText::member(_map, "source_urls"); urls && urls->is_array()) {
        for (const Json& u : *urls) {
            const QString url = u.is_null() ? QString() : JsonText::of(u);
            out << Json{{"title", refLabelOf(url).toStdString()}, {"url", url.toStdString()}};
        }
    }
    return out;
}

QString JourneyData::id() const { return JsonText::field(_map, "id"); }

std::optional<QString> JourneyData::photoOf(const QString& stopId) const {
    const auto it = _credits.constFind(stopId);
    if (it == _credits.cend()) return std::nullopt;
    const QString asset = JsonText::field(*it, "asset");
    if (!asset.isEmpty()) return asset;
    return QStringLiteral("assets/journeys/") + id() + QLatin1Char('/') + stopId + QStringLiteral(".jpg");
}

std::optional<JourneyData> JourneyData::fromText(const QByteArray& text) {
    Json doc = JsonText::parse(QString::fromUtf8(text));
    if (!doc.is_object()) return std::nullopt;
    JourneyData j;
    if (const Json* stops = JsonText::member(doc, "stops")) {
        if (!stops->is_array()) return std::nullopt;
        for (const Json& stop : *stops) {
            if (!stop.is_object()) return std::nullopt;
            j._stops << JourneyStop(stop);
        }
    }
    j._map = std::move(doc);
    // Credits are optional: a broken file ends their read and keeps what was read.
    const std::optional<QByteArray> credits =
        readJourneyAsset(QStringLiteral("assets/journeys/") + j.id() + QStringLiteral("/credits.json"));
    if (credits) {
        const Json list = JsonText::parse(QString::fromUtf8(*credits));
        if (list.is_array()) {
            for (const Json& c : list) {
                if (!c.is_object()) break;
                j._credits.insert(JsonText::field(c, "id"), c);
            }
        }
    }
    return j;
}

QCoro::Task<JourneyDataList> JourneyData::loadAll() {
    QFuture<QList<JourneyData>> work = QtConcurrent::run(loadAllJourneyData);
    QList<JourneyData> list = co_await work;
    co_return std::make_shared<const QList<JourneyData>>(std::move(list));
}

} // namespace zelvora
