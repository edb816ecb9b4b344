/*
 * Keeps each card's links as one JSON array in a synced map and turns that array into SrUserLink
 * values and back around each access. Reading takes the array from memory. Adding and removing go
 * through the map's update(), so the edit is made on the list as just reread from storage and is
 * then written. The type is worked out from the value whenever an array is turned into links,
 * whatever type was stored with it.
 */
#include "services/research/grid/sr_user_links.h"

#include "services/research/grid/sr_synced_map.h"

#include "util/iso_time.h"

#include <QUrl>
#include <algorithm>
#include <chrono>

namespace zelvora {

namespace {

using Json = SrSyncedMap::Json;

const QString kCardPrefix = QStringLiteral("qrvcard:");
constexpr qsizetype kMaxEventId = 200;

SrUserLink linkOf(const Json& o) {
    const auto text = [&o](const char* name) {
        const auto it = o.find(name);
        return it == o.end() ? QString() : srJsonText(*it);
    };
    SrUserLink l{text("id"), {}, text("value"), text("label")};
    // A stored type may come from anywhere; the value says what the link is.
    l.type = SrUserLink::guess(l.value);
    return l;
}

// Drops the time that toJson() adds, so the form in memory carries none; the store's writer stamps
// it again.
Json memberOf(const QList<SrUserLink>& links) {
    Json a = Json::array();
    for (const SrUserLink& l : links) {
        Json o = l.toJson();
        o.erase("at");
        a.push_back(std::move(o));
    }
    return a;
}

QList<SrUserLink> linksOf(const Json& member) {
    QList<SrUserLink> out;
    out.reserve(qsizetype(member.size()));
    for (const Json& o : member)
        out << linkOf(o);
    return out;
}

} // namespace

QString SrUserLink::guess(const QString& text) {
    const QString t = text.trimmed();
    if (t.startsWith(kCardPrefix)) return QStringLiteral("card");
    if (t.startsWith(QLatin1String("http://")) || t.startsWith(QLatin1String("https://")))
        return QStringLiteral("url");
    return QStringLiteral("text");
}

Json SrUserLink::toJson() const {
    Json o = Json::object();
    o["id"] = id.toStdString();
    o["type"] = type.toStdString();
    o["value"] = value.toStdString();
    o["label"] = label.toStdString();
    o["at"] = isoLocalNow(3).toStdString();
    return o;
}

std::optional<QString> SrUserLink::eventId() const {
    const QString v = value.trimmed();
    if (guess(v) != QLatin1String("card")) return std::nullopt;
    // "qrvcard: ab1 " gives "ab1"; the prefix alone leaves an empty id and so gives none.
    const QString id = v.mid(kCardPrefix.size()).trimmed();
    if (id.isEmpty() || id.size() > kMaxEventId) return std::nullopt;
    // The two Unicode separators are tested by name because they break a line without being in the
    // control category.
    for (const QChar c : id)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return std::nullopt;
    return id;
}

std::optional<QString> SrUserLink::webAddress() const {
    const QString v = value.trimmed();
    if (guess(v) != QLatin1String("url")) return std::nullopt;
    const QUrl url(v, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return std::nullopt;
    return v;
}

QString SrUserLink::newId() {
    // Kept between calls: with last at 1000 and the clock still at 1000, or set back to 900, the
    // next id is "l1001".
    static qint64 last = 0;
    using namespace std::chrono;
    // Two saves within one tick of a coarse clock still get two ids.
    const qint64 us = std::max<qint64>(
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count(), last + 1);
    last = us;
    return QStringLiteral("l") + QString::number(us);
}

SrSyncedMap& SrUserLinks::store() {
    static SrSyncedMap& map = SrSyncedMap::make(
        storeKey,
        [](const Json& v) -> std::optional<Json> {
            // A member that is no array refuses the whole stored map, while entries inside an
            // array that are no objects are just dropped.
            if (!v.is_array()) return std::nullopt;
            QList<SrUserLink> links;
            for (const Json& o : v)
                if (o.is_object()) links << linkOf(o);
            return memberOf(links);
        },
        [](const Json& v, const QString& now) -> std::optional<Json> {
            if (v.empty()) return std::nullopt;
            // Stamped on a copy, so memory stays without times. All links of the card get the time
            // of this write, not of their own last change.
            Json a = v;
            for (Json& o : a)
                o["at"] = now.toStdString();
            return a;
        });
    return map;
}

QCoro::Task<> SrUserLinks::load() {
    store().load();
    co_return;
}

QList<SrUserLink> SrUserLinks::of(const QString& paraUid) {
    const Json* v = store().find(paraUid);
    return v ? linksOf(*v) : QList<SrUserLink>();
}

QCoro::Task<> SrUserLinks::upsert(const QString& paraUid, const SrUserLink& link) {
    store().update(paraUid, [&link](const Json* current) -> std::optional<Json> {
        QList<SrUserLink> list = current ? linksOf(*current) : QList<SrUserLink>();
        // Only the first link with this id is replaced, whereas remove() takes out all that carry
        // it.
        const auto it =
            std::find_if(list.begin(), list.end(), [&link](const SrUserLink& l) { return l.id == link.id; });
        if (it != list.end())
            *it = link;
        else
            list << link;
        return memberOf(list);
    });
    co_return;
}

QCoro::Task<> SrUserLinks::remove(const QString& paraUid, const QString& id) {
    store().update(paraUid, [&id](const Json* current) -> std::optional<Json> {
        QList<SrUserLink> list = current ? linksOf(*current) : QList<SrUserLink>();
        // An unknown id leaves the list as it is, but the card still counts as changed and the map
        // is written.
        list.removeIf([&id](const SrUserLink& l) { return l.id == id; });
        // An empty list stays in memory; the write leaves it out.
        return memberOf(list);
    });
    co_return;
}

QCoro::Task<> SrUserLinks::_save() {
    store().save();
    co_return;
}

} // namespace zelvora
