#include "services/research/board/rs_card_link_store.h"

#include "services/sync/adapters/list_db_sync_service.h"
#include "util/json_text.h"

#include <QHash>

namespace zelvora {

namespace {

constexpr const char* kLinkKeys[] = {"id", "a", "b", "memo", "ts"};

bool ownLinkKey(const std::string& k) {
    for (const char* own : kLinkKeys)
        if (k == own) return true;
    return false;
}

RsCardLink linkOf(const nlohmann::ordered_json& o) {
    RsCardLink l;
    l.id = JsonText::field(o, "id");
    l.a = JsonText::field(o, "a");
    l.b = JsonText::field(o, "b");
    l.memo = JsonText::field(o, "memo");
    if (const auto* ts = JsonText::member(o, "ts")) l.ts = JsonText::saturatedInt(*ts).value_or(0);
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!ownLinkKey(it.key())) l.rest[it.key()] = it.value();
    return l;
}

} // namespace

RsCardLink rsNewCardLink(const QString& a, const QString& b, qint64 nowMs) {
    RsCardLink l;
    l.id = QStringLiteral("l") + QString::number(nowMs);
    l.a = a;
    l.b = b;
    l.ts = nowMs;
    return l;
}

RsStoredList rsDecodeCardLinks(const QByteArray& text, RsCardLinkList& out) {
    nlohmann::ordered_json array;
    const RsStoredList read = rsDecodeList(text, array);
    if (read != RsStoredList::array) return read;
    RsCardLinkList links;
    links.reserve(qsizetype(array.size()));
    for (const auto& element : array) {
        // One element that is no object and the whole list counts as unreadable.
        if (!element.is_object()) return RsStoredList::notArray;
        links.append(linkOf(element));
    }
    out = std::move(links);
    return RsStoredList::array;
}

QString rsEncodeCardLinks(const RsCardLinkList& links) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const RsCardLink& l : links) {
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        o["id"] = JsonText::str(l.id);
        o["a"] = JsonText::str(l.a);
        o["b"] = JsonText::str(l.b);
        o["memo"] = JsonText::str(l.memo);
        o["ts"] = l.ts;
        for (auto it = l.rest.begin(); it != l.rest.end(); ++it) o[it.key()] = it.value();
        array.push_back(std::move(o));
    }
    return JsonText::dump(array);
}

RsStoredList rsReadCardLinks(RsCardLinkList& out) {
    ListDbSyncService& lists = listDbSyncService();
    if (!lists.isReady()) return RsStoredList::failed;
    bool failed = false;
    const std::optional<QByteArray> bytes = lists.getUtf8(QString::fromLatin1(kRsCardLinksKey), &failed);
    if (failed) return RsStoredList::failed;
    if (!bytes || bytes->trimmed().isEmpty()) return RsStoredList::absent;
    return rsDecodeCardLinks(*bytes, out);
}

void rsPutCardLinks(const RsCardLinkList& links) {
    ListDbSyncService& lists = listDbSyncService();
    if (lists.isReady()) lists.put(QString::fromLatin1(kRsCardLinksKey), rsEncodeCardLinks(links));
}

RsCardLinkList rsMergeCardLinks(const RsCardLinkList& mine, const RsCardLinkList& stored, const QSet<QString>& removed) {
    // For an id stored more than once its newest record answers.
    QHash<QString, qsizetype> storedAt;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const auto it = storedAt.constFind(stored[i].id);
        if (it == storedAt.cend() || stored[i].ts > stored[*it].ts) storedAt.insert(stored[i].id, i);
    }
    QSet<QString> mineIds;
    RsCardLinkList out;
    out.reserve(mine.size() + stored.size());
    for (const RsCardLink& l : mine) {
        mineIds.insert(l.id);
        const auto it = storedAt.constFind(l.id);
        out.append(it != storedAt.cend() && stored[*it].ts > l.ts ? stored[*it] : l);
    }
    for (const RsCardLink& l : stored)
        if (!mineIds.contains(l.id) && !removed.contains(l.id)) out.append(l);
    return out;
}

} // namespace zelvora
