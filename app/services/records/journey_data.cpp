/*
 * Loads the historical journeys from their assets, lays the user's stored edits over the stops and
 * holds the result until those edits change. Files are read and parsed on a worker; the edits, the
 * cache and the held path sources are touched only outside it, since none of them has a lock.
 * Copies of a stop share one JSON object, so a save or reset made through one copy shows in the
 * held list too. JourneyEdits reads the stored text again before each change and then writes its
 * whole map back, so that edits which arrived meanwhile are kept.
 */
#include "services/records/journey_data.h"

#include "platform/asset_bundle.h"
#include "services/journeys/journeys.h"
#include "services/library/bilingual_text.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/json_reader.h"
#include "util/json_text.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <cstdio>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// Journey assets and credits are small; anything far larger is not one.
constexpr qint64 kMaxJourneyDataAsset = 16 * 1024 * 1024;

std::optional<QByteArray> readJourneyAsset(const QString& path) {
    QFile file(QDir(AssetBundle::rootFolder()).filePath(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Asking for one byte over the limit tells a file of exactly 16 MiB, which is accepted, from a
    // longer one, without reading the longer one whole. An empty file gives empty bytes, not none.
    const QByteArray bytes = file.read(kMaxJourneyDataAsset + 1);
    if (bytes.size() > kMaxJourneyDataAsset) return std::nullopt;
    return bytes;
}

// A stop id as the journey screen reads it: a missing one reads as "null".
QString journeyIdText(const Json& object) {
    const Json* v = JsonText::member(object, "id");
    return v ? JsonText::of(*v) : QStringLiteral("null");
}

// Present and not empty.
bool jrnSet(const Json& object, const char* key) {
    const Json* v = JsonText::member(object, key);
    return v && !JsonText::of(*v).isEmpty();
}

std::optional<double> jrnNumber(const Json& object, const char* key) {
    const Json* v = JsonText::member(object, key);
    if (!v || !v->is_number()) return std::nullopt;
    const double d = v->get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// The faith's reference and history sites, an encyclopedia of the faith and a web archive.
struct JrnSite {
    const char* host;
    const char* name;
};
// Hosts are compared whole, so a subdomain needs a row of its own. The names are UTF-8 and have to
// be read as such.
constexpr JrnSite kJrnSites[] = {
    {"tavir.org", "Tavir"},
    {"tavir.or.kr", "타비르"},
    {"library.tavir.org", "Tavir Library"},
    {"history.tavir.org", "Tavir History"},
    {"tavirpedia.org", "Tavirpedia"},
    {"tavirmedia.org", "Tavir Media"},
    {"tavirarchives.org", "Tavir Archives"},
    {"web.archive.org", "Web Archive"},
};

// The fields the stop editor writes: a peer's map lays over these alone, and only in their types.
constexpr const char* kJrnTextFields[] = {"name_ko", "name_en",  "event_ko", "event_en",  "place_ko",
                                          "place",   "city_ko",  "city",     "date_from", "date_to"};

// The editable fields of a peer's entry in their own types; anything else is dropped.
Json jrnTypedEntry(const Json& entry) {
    // Starting from an empty object means that keys such as "id" or "_orig" in a stored entry can
    // never reach the stop. A list of references stays even when no item in it is an object.
    Json out = Json::object();
    for (const char* key : kJrnTextFields)
        if (const auto it = entry.find(key); it != entry.end() && it->is_string()) out[key] = *it;
    if (const auto it = entry.find("refs"); it != entry.end() && it->is_array()) {
        Json refs = Json::array();
        for (const Json& r : *it)
            if (r.is_object()) refs.push_back(r);
        out["refs"] = std::move(refs);
    }
    return out;
}

struct JrnAssets {
    QList<JourneyData> journeys;
    std::optional<Json> pathSources;
};

// Runs on the worker and hands everything back by value; it must not write the shared path sources
// itself.
JrnAssets readJourneyAssets(bool wantPathSources) {
    JrnAssets out;
    if (wantPathSources) {
        if (const std::optional<QByteArray> text = readJourneyAsset(QStringLiteral("assets/data/journeys/path_sources.json"))) {
            Json doc = JsonText::parse(QString::fromUtf8(*text));
            if (doc.is_object()) out.pathSources = std::move(doc);
        }
    }
    out.journeys = JourneyData::readAssets();
    return out;
}

// An empty object also means "not read yet", so a load that got no path sources leaves the next
// one to try again.
Json& jrnPathSources() {
    static Json sources = Json::object();
    return sources;
}

// The held list, the stored edits it was laid with and the store's change count when they were
// last compared.
struct JrnCache {
    JourneyDataList list;
    QByteArray edits;
    // Starts at -1, but the missing list is what forces the first load.
    int revision = -1;
};

JrnCache& jrnCache() {
    static JrnCache cache;
    return cache;
}

} // namespace

QString JourneyStop::id() const { return journeyIdText(*_map); }

QString JourneyStop::name() const {
    return JsonText::field(*_map, koreanUi() && jrnSet(*_map, "name_ko") ? "name_ko" : "name_en");
}

QString JourneyStop::event() const {
    return JsonText::field(*_map, koreanUi() && jrnSet(*_map, "event_ko") ? "event_ko" : "event_en");
}

QString JourneyStop::place() const {
    // In a Korean UI the order is "place_ko", "city_ko", then the English texts. The country is
    // added only when there is no place text: city "Shiraz" with country "Iran" gives "Shiraz,
    // Iran", while a place text stands alone.
    const Json& m = *_map;
    if (koreanUi() && jrnSet(m, "place_ko")) return JsonText::field(m, "place_ko");
    if (koreanUi() && jrnSet(m, "city_ko")) return JsonText::field(m, "city_ko");
    QString out = JsonText::member(m, "place") ? JsonText::field(m, "place") : JsonText::field(m, "city");
    if (JsonText::member(m, "country") && !jrnSet(m, "place")) out += QStringLiteral(", ") + JsonText::field(m, "country");
    return out;
}

QString JourneyStop::from() const { return JsonText::field(*_map, "date_from"); }
QString JourneyStop::to() const { return JsonText::field(*_map, "date_to"); }

// An end date without a start date shows nothing. Equal dates show once, and different ones as
// "1844-05-23 ~ 1844-05-25".
QString JourneyStop::dates() const {
    const QString a = from();
    const QString b = to();
    if (a.isEmpty()) return {};
    return !b.isEmpty() && b != a ? a + QStringLiteral(" ~ ") + b : a;
}

// Prefers the id, while periodLabel() prefers readable text and comes to the id last.
QString JourneyStop::period() const {
    if (JsonText::member(*_map, "period_id")) return JsonText::field(*_map, "period_id");
    return JsonText::field(*_map, "period");
}

QString JourneyStop::periodLabel() const {
    if (koreanUi() && jrnSet(*_map, "period_ko")) return JsonText::field(*_map, "period_ko");
    if (JsonText::member(*_map, "period")) return JsonText::field(*_map, "period");
    return JsonText::field(*_map, "period_id");
}

bool JourneyStop::approx() const { return JsonText::field(*_map, "precision") == QLatin1String("approx"); }
std::optional<double> JourneyStop::lat() const { return jrnNumber(*_map, "lat"); }
std::optional<double> JourneyStop::lng() const { return jrnNumber(*_map, "lng"); }

// A null address becomes an empty string and is not dropped, so the result has as many items as
// the stored list.
QStringList JourneyStop::sources() const {
    QStringList out;
    if (const Json* urls = JsonText::member(*_map, "source_urls"); urls && urls->is_array())
        for (const Json& u : *urls) out << (u.is_null() ? QString() : JsonText::of(u));
    return out;
}

QList<Json> JourneyStop::refs() const {
    QList<Json> out;
    // An empty list counts as no list, so a stop whose references were all removed shows its
    // source addresses again.
    if (const Json* refs = JsonText::member(*_map, "refs"); refs && refs->is_array() && !refs->empty()) {
        for (const Json& r : *refs)
            if (r.is_object()) out << r;
        return out;
    }
    // The braces make a JSON object, not an array, because each inner list is a pair that starts
    // with a string.
    for (const QString& url : sources()) out << Json{{"title", jrnRefLabel(url).toStdString()}, {"url", url.toStdString()}};
    return out;
}

// The "_orig" object is the only mark of an edited stop, so whatever adds or removes it also
// changes this answer.
bool JourneyStop::edited() const {
    const auto it = _map->find("_orig");
    return it != _map->end() && it->is_object();
}

QString jrnRefLabel(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    // Text that does not parse strictly or has no host is returned as it came.
    if (!u.isValid() || u.host().isEmpty()) return url;
    QString host = u.host();
    if (const qsizetype at = host.indexOf(QLatin1String("www.")); at >= 0) host.remove(at, 4);
    QString tail;
    // The path is split while still encoded and decoded afterwards, so an encoded slash inside the
    // last segment does not cut it. A path "/a/Some_Page.html" ends as "Some Page".
    const QStringList segments = u.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty()) tail = QUrl::fromPercentEncoding(segments.last().toUtf8());
    tail.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (tail.endsWith(QLatin1String(".html"))) tail.chop(5);
    else if (tail.endsWith(QLatin1String(".htm"))) tail.chop(4);
    // Matching the end of the host covers the language subdomains.
    if (host.endsWith(QLatin1String("wikipedia.org"))) return QStringLiteral("Wikipedia · ") + tail;
    for (const JrnSite& site : kJrnSites)
        if (host == QLatin1String(site.host)) {
            const QString name = QString::fromUtf8(site.name);
            return tail.isEmpty() ? name : name + QStringLiteral(" · ") + tail;
        }
    return tail.isEmpty() ? host : host + QStringLiteral(" · ") + tail;
}

QString JourneyData::id() const { return JsonText::field(_map, "id"); }

QString JourneyData::title() const {
    if (koreanUi() && jrnSet(_map, "title_ko")) return JsonText::field(_map, "title_ko");
    return L10nService::instance().tE(JsonText::field(_map, "title_en"));
}

// A credit entry is what gives a stop a photo. Its "asset" wins; without one the path is built
// from the journey and stop ids, and whether that file exists is not checked.
std::optional<QString> JourneyData::photoOf(const QString& stopId) const {
    const auto it = _credits.constFind(stopId);
    if (it == _credits.cend()) return std::nullopt;
    const QString asset = JsonText::field(*it, "asset");
    if (!asset.isEmpty()) return asset;
    return QStringLiteral("assets/journeys/") + id() + QLatin1Char('/') + stopId + QStringLiteral(".jpg");
}

std::optional<nlohmann::ordered_json> JourneyData::creditOf(const QString& stopId) const {
    const auto it = _credits.constFind(stopId);
    if (it == _credits.cend()) return std::nullopt;
    return *it;
}

// Gives the key back when no title is found, so a caller has something to show. An item that is
// not an object ends the search at once.
QString JourneyData::periodTitle(const QString& key) const {
    const Json* periods = JsonText::member(_map, "periods");
    if (!periods || !periods->is_array()) return key;
    for (const Json& p : *periods) {
        if (!p.is_object()) return key;
        if (JsonText::field(p, "id") != key) continue;
        if (koreanUi() && jrnSet(p, "title_ko")) return JsonText::field(p, "title_ko");
        return JsonText::member(p, "title_en") ? JsonText::field(p, "title_en") : key;
    }
    return key;
}

// Needs the journey object in place, since id() is part of the path. When two credits name the
// same stop, the later one wins.
void JourneyData::loadCredits() {
    const std::optional<QByteArray> credits = readJourneyAsset(QStringLiteral("assets/journeys/") + id() + QStringLiteral("/credits.json"));
    if (!credits) return;
    const Json list = JsonText::parse(QString::fromUtf8(*credits));
    if (!list.is_array()) return;
    for (const Json& c : list) {
        if (!c.is_object()) return;
        _credits.insert(journeyIdText(c), c);
    }
}

std::optional<JourneyData> JourneyData::fromText(const QByteArray& text) {
    Json doc = JsonText::parseUtf8(text);
    if (!doc.is_object()) return std::nullopt;
    JourneyData j;
    // A journey without "stops" is still valid and has an empty list.
    if (const Json* found = JsonText::member(doc, "stops")) {
        if (!found->is_array()) return std::nullopt;
        // A reference into the document, so the stops must be taken out before the document is
        // moved below.
        Json& stops = doc["stops"];
        j._stops.reserve(qsizetype(stops.size()));
        // Each stop moves out of the document, which drops them below: none is copied.
        for (Json& stop : stops) {
            if (!stop.is_object()) return std::nullopt;
            j._stops << JourneyStop(std::move(stop));
        }
    }
    j._map = std::move(doc);
    // The stops are the objects the edits change; the journey object keeps no second copy of them.
    j._map.erase("stops");
    return j;
}

QList<JourneyData> JourneyData::readAssets() {
    QList<JourneyData> out;
    for (const QString& id : journeyIds()) {
        const std::optional<QByteArray> text = readJourneyAsset(QStringLiteral("assets/data/journeys/") + id + QStringLiteral(".json"));
        // A journey that cannot be read is skipped and the rest keep their order.
        if (!text) continue;
        if (std::optional<JourneyData> j = fromText(*text)) {
            j->loadCredits();
            out << std::move(*j);
        }
    }
    return out;
}

const Json& JourneyData::pathSources() { return jrnPathSources(); }

QCoro::Task<JourneyDataList> JourneyData::loadAll() {
    // Decided before the wait, so that the worker need not look at the shared object.
    const bool wantSources = jrnPathSources().empty();
    QFuture<JrnAssets> work = QtConcurrent::run(readJourneyAssets, wantSources);
    JrnAssets read = co_await work;
    // Another load may have filled the path sources during the wait; the first result then stays.
    if (read.pathSources && jrnPathSources().empty()) jrnPathSources() = std::move(*read.pathSources);
    // The edits are laid here and not on the worker, because applyTo() uses the shared map of
    // JourneyEdits and the store.
    for (JourneyData& j : read.journeys) JourneyEdits::instance().applyTo(j);
    co_return std::make_shared<const QList<JourneyData>>(std::move(read.journeys));
}

QCoro::Task<JourneyDataList> JourneyData::cached() {
    // Edits saved through another copy of the journeys, or arriving by sync, change the stored
    // text, and the store counts every write and arrival: only after a count the text is read,
    // and the held list is laid again when the text differs. Both are taken before the load, so
    // edits landing during it only cost one more load later.
    const int revision = listDbSyncService().changeCounter();
    if (!jrnCache().list || jrnCache().revision != revision) {
        const QByteArray edits = JourneyEdits::storedText();
        if (!jrnCache().list || jrnCache().edits != edits) {
            JourneyDataList list = co_await loadAll();
            jrnCache() = JrnCache{list, edits, revision};
        } else {
            // The count moved but the edits' text did not, so the same list stays held and only
            // the count is noted, which spares the next call the read.
            jrnCache().revision = revision;
        }
    }
    // The caller gets a shared pointer of its own, so its list lives on when a later load replaces
    // the held one.
    JourneyDataList out = jrnCache().list;
    co_return out;
}

JourneyDataList JourneyData::held() { return jrnCache().list; }

void JourneyData::forgetCacheForTests() {
    // The edits map is separate state, which JourneyEdits::forgetForTests() clears.
    jrnCache() = JrnCache{};
    jrnPathSources() = Json::object();
}

// The name under which edits are already stored: under another name they would no longer be found.
const char* const JourneyEdits::kKey = "journey_edits_v1";

JourneyEdits& JourneyEdits::instance() {
    static JourneyEdits edits;
    return edits;
}

// Size is tested before parsing, so a huge text costs no parse. Only the size and depth cases are
// reported; other text that does not read as an object gives none silently.
std::optional<Json> JourneyEdits::parseStored(const QByteArray& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    static bool told = false;
    const auto tell = [](const char* why, qsizetype bytes) {
        // The exchange returns the old flag and sets it, so one line is printed per run, whichever
        // reason comes first.
        if (std::exchange(told, true)) return;
        std::printf("[JRN] edits ignored: reason=%s bytes=%lld\n", why, (long long)bytes);
        std::fflush(stdout);
    };
    if (text.size() > kMaxStoredBytes) {
        tell("size", text.size());
        return std::nullopt;
    }
    JsonReader::Limits limits;
    // A reference's fields lie inside five levels: the map, the journey, the stop, the "refs" list
    // and the reference object.
    limits.maxDepth = kMaxDepth;
    JsonReader::Result read = JsonReader::read(text, limits);
    if (read.fault == JsonReader::Fault::tooDeep) tell("depth", text.size());
    if (!read.ok() || !read.value.is_object()) return std::nullopt;
    return std::move(read.value);
}

QByteArray JourneyEdits::storedText(bool* failed) {
    // Cleared before the readiness test, so a store that is not bound reads as having no edits and
    // not as a failed read.
    if (failed) *failed = false;
    ListDbSyncService& store = listDbSyncService();
    if (!store.isReady()) return {};
    return store.getUtf8(QString::fromLatin1(kKey), failed).value_or(QByteArray());
}

void JourneyEdits::_load() {
    if (!listDbSyncService().isReady()) return;
    // A workspace that never stored an edit has none: the last workspace's must not show in it,
    // nor be written into it with the next edit. A failed read says nothing: what is held stays.
    bool failed = false;
    const QByteArray text = storedText(&failed);
    if (failed || text == _lastText) return;
    _lastText = text;
    if (text.isEmpty()) {
        _edits = Json::object();
    } else if (std::optional<Json> map = parseStored(text)) {
        _edits = std::move(*map);
    }
}

// Writes the whole map, not one stop's entry, so _load() has to run before the change; otherwise
// edits stored since the last read would be overwritten.
void JourneyEdits::_put() {
    ListDbSyncService& store = listDbSyncService();
    if (!store.isReady()) return;
    const QString text = JsonText::dump(_edits);
    store.put(QString::fromLatin1(kKey), text);
    // Remembering the written text keeps the next _load() from parsing it again.
    _lastText = text.toUtf8();
}

void JourneyEdits::applyTo(JourneyData& journey) {
    _load();
    const auto entry = _edits.find(journey.id().toStdString());
    if (entry == _edits.end() || !entry->is_object()) return;
    for (const JourneyStop& stop : journey.stops()) {
        const auto fields = entry->find(stop.id().toStdString());
        if (fields == entry->end() || !fields->is_object()) continue;
        const Json typed = jrnTypedEntry(*fields);
        if (typed.empty()) continue;
        Json& object = stop.object();
        // The asset values are copied before the first field is laid, and only once: a second copy
        // would record edited values as the asset's.
        if (!stop.edited()) object["_orig"] = Json(object);
        // Only the fields in the entry are set; the stop's other fields stay as they are.
        for (const auto& [key, value] : typed.items()) object[key] = value;
    }
}

// Stores only what differs from the asset. With an asset "name_en" of "Acre", saving "Akka" stores
// {"name_en": "Akka"}, and saving "Acre" again leaves no difference, so the stop's entry and
// "_orig" both go. The new entry is built from `values` alone and replaces the old one, so a
// caller must pass each field that is to stay edited.
void JourneyEdits::save(const QString& journeyId, const JourneyStop& stop, const Json& values) {
    _load();
    Json& object = stop.object();
    if (!stop.edited()) {
        Json orig = object;
        // An "_orig" that is not an object does not count as edited, so it can still be here and
        // must not end up inside the new one.
        orig.erase("_orig");
        object["_orig"] = std::move(orig);
    }
    // A copy and not a reference: ordered_json keeps its members in a vector, so setting or
    // erasing fields below can move "_orig".
    const Json base = object["_orig"];
    Json diff = Json::object();
    if (values.is_object())
        for (const auto& [key, value] : values.items()) {
            const auto it = base.find(key);
            // A field the asset lacks is compared with an empty text or list, so a box left blank
            // is not stored as an edit.
            const Json was = it != base.end() ? *it : value.is_array() ? Json::array() : Json("");
            // Compared as written text, so the order of keys within a reference counts as a
            // difference.
            if (was.dump() != value.dump()) diff[key] = value;
        }
    const std::string jid = journeyId.toStdString();
    const std::string sid = stop.id().toStdString();
    Json entry = _edits.contains(jid) && _edits[jid].is_object() ? _edits[jid] : Json::object();
    if (diff.empty()) entry.erase(sid);
    else entry[sid] = diff;
    // The journey keeps an empty object here after its last edited stop is removed.
    _edits[jid] = std::move(entry);
    if (values.is_object())
        for (const auto& [key, value] : values.items()) {
            // Each passed field takes the edit, else the asset's value; a field that neither has
            // is removed, so a blank box leaves no empty member behind.
            if (diff.contains(key)) object[key] = diff[key];
            else if (base.contains(key)) object[key] = base[key];
            else object.erase(key);
        }
    if (diff.empty()) object.erase("_orig");
    _put();
}

void JourneyEdits::reset(const QString& journeyId, const JourneyStop& stop) {
    _load();
    Json& object = stop.object();
    if (stop.edited()) {
        // Copied out first, because "_orig" lies inside the object that is about to be replaced.
        // Assigning to the object in place lets each copy of the stop see the asset values.
        Json orig = object["_orig"];
        orig.erase("_orig");
        object = std::move(orig);
    }
    const std::string jid = journeyId.toStdString();
    Json entry = _edits.contains(jid) && _edits[jid].is_object() ? _edits[jid] : Json::object();
    // Done even when this stop shows no edit, since _load() may just have brought in an entry that
    // was never laid over it.
    entry.erase(stop.id().toStdString());
    _edits[jid] = std::move(entry);
    _put();
}

} // namespace zelvora
