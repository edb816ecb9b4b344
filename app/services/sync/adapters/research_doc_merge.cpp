/*
 * Merges and compares JSON texts held by two devices, keeping additions from both sides and mostly
 * settling conflicting items by time. The merge functions parse both texts, fall back when one
 * lacks the expected shape, and combine items by key or id. Research documents go through a merger
 * object that gathers removals first and then filters both card lists by them. The comparison
 * functions tell whether two texts count as equal, each with its own view of which order matters.
 * Nothing is stored between calls.
 */
#include "services/sync/adapters/research_doc_merge.h"

#include "util/json_text.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// Times and versions: a number's integer part, else its text as a decimal integer, else 0.
qint64 mergeMillis(const Json* v) {
    if (!v) return 0;
    if (v->is_number()) return JsonText::saturatedInt(*v).value_or(0);
    bool ok = false;
    // The text "1700" gives 1700, while "12.5" or an empty text fails the conversion and counts as
    // 0, like a missing time.
    const qint64 n = JsonText::of(*v).trimmed().toLongLong(&ok, 10);
    return ok ? n : 0;
}

qint64 memberMillis(const Json& object, const char* key) {
    return mergeMillis(JsonText::member(object, key));
}

std::string compactText(const Json& v) {
    // The replace handler substitutes a character for invalid UTF-8, where the default one would
    // throw. Members come out in stored order, so equal members in another order give a different
    // text.
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The later "ts" wins; on equal times the greater compact text, so two devices holding different
// items of the same time both end with the same one, whichever side merges.
bool itemBeats(const Json& candidate, const Json& kept) {
    const qint64 a = memberMillis(candidate, "ts");
    const qint64 b = memberMillis(kept, "ts");
    if (a != b) return a > b;
    return compactText(candidate) > compactText(kept);
}

Json mergeObjectOr(const QString& text) {
    Json v = JsonText::parse(text);
    return v.is_object() ? v : Json::object();
}

// Every object's members sorted by name, at every depth; lists keep their order.
Json sortedMembers(const Json& v) {
    if (v.is_object()) {
        std::vector<std::string> names;
        names.reserve(v.size());
        for (auto it = v.begin(); it != v.end(); ++it) names.push_back(it.key());
        std::sort(names.begin(), names.end());
        Json out = Json::object();
        // The ordered JSON type keeps insertion order, so inserting by sorted name is what fixes
        // the output: {"b":1,"a":2} becomes {"a":2,"b":1}.
        for (const std::string& name : names) out[name] = sortedMembers(v.at(name));
        return out;
    }
    if (v.is_array()) {
        Json out = Json::array();
        for (const Json& e : v) out.push_back(sortedMembers(e));
        return out;
    }
    return v;
}

bool isPlainNameList(const QString& key) {
    return key == QLatin1String("chronology_cats_v1") || key == QLatin1String("research_tracks_user_v1");
}

// Track "t1", year "1900" and title "Fair" give "t1|1900|Fair".
QString researchEventKey(const Json& e) {
    return JsonText::field(e, "track") + QLatin1Char('|') + JsonText::field(e, "year") + QLatin1Char('|') +
           JsonText::field(e, "title");
}

// A document's "cardTimes": card id -> when the card last changed; 0 where it holds none.
QHash<QString, qint64> cardTimesOf(const Json& doc) {
    QHash<QString, qint64> out;
    const auto it = doc.find("cardTimes");
    if (it == doc.end() || !it->is_object()) return out;
    for (auto t = it->begin(); t != it->end(); ++t) out.insert(JsonText::qstr(t.key()), mergeMillis(&t.value()));
    return out;
}

// Holds references to both documents, which must outlive the merger. Field order matters: the time
// maps are initialised from the documents declared above them.
struct ResearchDocMerger {
    const Json& preferred;
    const Json& second;
    Json removed = Json::object();
    QHash<QString, qint64> preferredTimes = cardTimesOf(preferred);
    QHash<QString, qint64> secondTimes = cardTimesOf(second);
    // The change time of each card kept, from the side it was taken from.
    Json keptTimes = Json::object();

    void collectRemoved() {
        for (const Json* doc : {&preferred, &second}) {
            const auto it = doc->find("removed");
            if (it == doc->end() || !it->is_object()) continue;
            for (auto r = it->begin(); r != it->end(); ++r) {
                const qint64 t = mergeMillis(&r.value());
                const auto have = removed.find(r.key());
                // A removal with time 0 is still recorded. Times 100 and 250 for one id leave 250.
                if (have == removed.end() || t > have->get<qint64>()) removed[r.key()] = t;
            }
        }
    }

    // A card of both sides is the preferred side's, unless both carry its change time and the
    // other side's is later: so edits of different cards on the two sides both survive.
    Json mergedList(const char* name) {
        Json out = Json::array();
        // The position in `out` of each id already taken, so that a later version can replace the
        // card without changing the order.
        QHash<QString, size_t> place;
        QSet<QString> fromPreferred;
        for (const Json* doc : {&preferred, &second}) {
            const bool isPreferred = doc == &preferred;
            const QHash<QString, qint64>& times = isPreferred ? preferredTimes : secondTimes;
            const auto it = doc->find(name);
            if (it == doc->end() || !it->is_array()) continue;
            for (const Json& e : *it) {
                if (!e.is_object()) continue;
                const QString id = JsonText::field(e, "id");
                // Cards without an id cannot be matched, so they are appended from both sides,
                // even when identical.
                if (!id.isEmpty()) {
                    // A removal listed by either side drops the card, whatever its change time.
                    if (removed.contains(id.toStdString())) continue;
                    const auto kept = place.constFind(id);
                    if (kept != place.cend()) {
                        const qint64 mine = preferredTimes.value(id), theirs = secondTimes.value(id);
                        // With times 100 and 200 the second side's card replaces the preferred
                        // one; with 0 and 200 it does not, since both times must be known. Once
                        // replaced, the id leaves fromPreferred, so a repeat of it in the second
                        // list changes nothing more.
                        if (!isPreferred && fromPreferred.contains(id) && mine > 0 && theirs > mine) {
                            out[*kept] = e;
                            keptTimes[id.toStdString()] = theirs;
                            fromPreferred.remove(id);
                        }
                        continue;
                    }
                    place.insert(id, out.size());
                    if (isPreferred) fromPreferred.insert(id);
                    if (const qint64 t = times.value(id); t > 0) keptTimes[id.toStdString()] = t;
                }
                out.push_back(e);
            }
        }
        return out;
    }

    // Built-in events give way to a user event of the same track, year and title.
    static Json withoutSeedTwins(const Json& events) {
        const auto isSeed = [](const Json& e) { return JsonText::field(e, "id").startsWith(QLatin1String("seed_")); };
        // User keys are gathered in a pass of their own, because a user event may stand after its
        // built-in twin.
        QSet<QString> userKeys;
        for (const Json& e : events)
            if (!isSeed(e)) userKeys.insert(researchEventKey(e));
        Json out = Json::array();
        for (const Json& e : events)
            if (!isSeed(e) || !userKeys.contains(researchEventKey(e))) out.push_back(e);
        return out;
    }

    Json mergedObject(const char* name) const {
        Json out = Json::object();
        // The preferred side is written last and so wins for a name found in both.
        for (const Json* doc : {&second, &preferred}) {
            const auto it = doc->find(name);
            if (it == doc->end() || !it->is_object()) continue;
            for (auto m = it->begin(); m != it->end(); ++m) out[m.key()] = m.value();
        }
        return out;
    }

    // Removals must be known before the lists are merged, and both lists must be final before the
    // times are filtered.
    Json run() {
        collectRemoved();
        Json result = preferred;
        for (auto it = second.begin(); it != second.end(); ++it)
            if (!result.contains(it.key())) result[it.key()] = it.value();
        result["events"] = withoutSeedTwins(mergedList("events"));
        result["stories"] = mergedList("stories");
        // A built-in event that gave way to its twin takes its time with it.
        QSet<QString> present;
        for (const char* list : {"events", "stories"})
            for (const Json& e : result[list]) present.insert(JsonText::field(e, "id"));
        for (auto it = keptTimes.begin(); it != keptTimes.end();) {
            if (present.contains(JsonText::qstr(it.key())))
                ++it;
            else
                it = keptTimes.erase(it);
        }
        // The "cardTimes" copied into the result at the start may hold times of dropped cards, so
        // it is replaced or erased, not left as it is.
        if (keptTimes.empty())
            result.erase("cardTimes");
        else
            result["cardTimes"] = keptTimes;
        result["personTags"] = mergedObject("personTags");
        result["placeMaps"] = mergedObject("placeMaps");
        if (removed.empty())
            result.erase("removed");
        else
            result["removed"] = removed;
        // Versions 3 and 5 give 5; when neither document has a version the maximum is 0 and the
        // result carries none.
        const qint64 seed = std::max(memberMillis(preferred, "seedVersion"), memberMillis(second, "seedVersion"));
        if (seed < 1)
            result.erase("seedVersion");
        else
            result["seedVersion"] = seed;
        return result;
    }
};

} // namespace

bool isItemMapKey(const QString& key) {
    return key.startsWith(QLatin1String("syncmap:"));
}

bool isIdListKey(const QString& key) {
    return key == QLatin1String("chronology_user_v1") || isPlainNameList(key);
}

// Starts from the local map, so local items keep their places and new incoming ones go to the end.
QString mergeItemMap(const QString& incoming, const QString& local) {
    Json result = mergeObjectOr(local);
    const Json in = mergeObjectOr(incoming);
    for (auto it = in.begin(); it != in.end(); ++it) {
        const auto have = result.find(it.key());
        if (have != result.end() && have->is_object()) {
            // An incoming non-object cannot displace an object, whereas a local non-object is
            // overwritten by whatever comes in under its key.
            if (!it->is_object() || !itemBeats(*it, *have)) continue;
            *have = it.value();
        } else {
            result[it.key()] = it.value();
        }
    }
    return JsonText::dump(result);
}

QString mergeIdList(const QString& key, const QString& incoming, bool incomingWins, const QString& local) {
    const Json in = JsonText::parse(incoming);
    const Json lo = JsonText::parse(local);
    // With no list on either side there is nothing to merge, and one raw text is handed back
    // unchanged.
    if (!in.is_array() && !lo.is_array()) return incomingWins ? incoming : local;
    if (!lo.is_array()) return JsonText::dump(in);
    if (!in.is_array()) return JsonText::dump(lo);

    if (isPlainNameList(key)) {
        // Each name once: a list that repeats a name would never count as the same as the merge,
        // and two devices would send it back and forth for good.
        Json result = Json::array();
        for (const Json* list : {&lo, &in})
            for (const Json& e : *list)
                if (std::find(result.begin(), result.end(), e) == result.end()) result.push_back(e);
        return JsonText::dump(result);
    }

    std::vector<Json> kept;
    // Holds indexes into `kept`, which stay valid when the vector grows; pointers to its elements
    // would not.
    QHash<QString, qsizetype> place;
    const auto consider = [&](const Json& e, bool fromIncoming) {
        if (!e.is_object()) return;
        const QString id = JsonText::field(e, "id");
        // Entries without an id are dropped here, unlike cards in a research document.
        if (id.isEmpty()) return;
        const auto it = place.constFind(id);
        if (it == place.cend()) {
            place.insert(id, qsizetype(kept.size()));
            kept.push_back(e);
            return;
        }
        Json& have = kept[size_t(*it)];
        const qint64 mine = memberMillis(have, "_ts");
        const qint64 theirs = memberMillis(e, "_ts");
        // Local 10 against incoming 20 takes the incoming entry; 20 against 20 takes it only with
        // incomingWins. The assignment keeps the position the id first had.
        if (theirs > mine || (theirs == mine && fromIncoming && incomingWins)) have = e;
    };
    for (const Json& e : lo) consider(e, false);
    for (const Json& e : in) consider(e, true);
    Json result = Json::array();
    for (Json& e : kept) result.push_back(std::move(e));
    return JsonText::dump(result);
}

QString mergeResearchDoc(const QString& incoming, bool incomingWins, const QString& local) {
    const Json in = JsonText::parse(incoming);
    const Json lo = JsonText::parse(local);
    if (!in.is_object() && !lo.is_object()) return incomingWins ? incoming : local;
    if (!lo.is_object()) return JsonText::dump(in);
    if (!in.is_object()) return JsonText::dump(lo);
    // The merger refers to `in` and `lo`, which live until this function returns.
    ResearchDocMerger merger{incomingWins ? in : lo, incomingWins ? lo : in};
    return JsonText::dump(merger.run());
}

bool sameItemMap(const QString& a, const QString& b) {
    const Json x = mergeObjectOr(a);
    const Json y = mergeObjectOr(b);
    // Equal sizes, together with each key of x being found in y, mean the same keys in whatever
    // order.
    if (x.size() != y.size()) return false;
    for (auto it = x.begin(); it != x.end(); ++it) {
        const auto other = y.find(it.key());
        if (other == y.end() || !it->is_object() || !other->is_object()) return false;
        if (memberMillis(*it, "ts") != memberMillis(*other, "ts")) return false;
        // Comparing texts makes the order of members inside an item count.
        if (compactText(*it) != compactText(*other)) return false;
    }
    return true;
}

bool sameIdList(const QString& a, const QString& b) {
    const Json x = JsonText::parse(a);
    const Json y = JsonText::parse(b);
    if (!x.is_array() || !y.is_array()) return a == b;
    const auto encoded = [](const Json& list) {
        QStringList out;
        for (const Json& e : list) out << JsonText::dump(e);
        // Sorting removes the order but keeps repetitions: [1,2] equals [2,1], while [1,1] differs
        // from [1]. JSON escapes a line break inside a string, so the separator cannot be mistaken
        // for part of one.
        out.sort();
        return out.join(QLatin1Char('\n'));
    };
    return encoded(x) == encoded(y);
}

bool rsSameResearchDoc(const QString& a, const QString& b) {
    if (a == b) return true;
    const auto sortedForm = [](const QString& text) {
        const Json v = JsonText::parse(text);
        // A text that parses to null is compared as it stands, so two different texts of that kind
        // do not count as equal.
        if (v.is_null()) return text;
        return JsonText::dump(sortedMembers(v));
    };
    return sortedForm(a) == sortedForm(b);
}

QString canonicalResearchDoc(const QString& text) {
    const Json v = JsonText::parse(text);
    // Member order is kept, so documents that differ only in it still give different texts;
    // rsSameResearchDoc() is the test that ignores it.
    return v.is_object() ? JsonText::dump(v) : text;
}

} // namespace zelvora
