/*
 * Maintains the search history as JSON entries in one list store, each with an id made of the
 * mode, a bar and the trimmed query. Recording, editing and deleting load the store before they
 * change it, while the two listing functions work on the items already in memory. A repeated
 * search builds its entry from the earlier one with the same id, so the first date, the pin and
 * the category carry over.
 */
#include "services/reading/search_history.h"

#include "util/json_text.h"
#include "util/iso_time.h"
#include "util/js_text.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace zelvora {

namespace {

using Json = JsonListStore::Json;

std::string str(const QString& s) {
    return s.toStdString();
}

// A missing or non-numeric count reads as 0, and a fractional one is cut toward zero, so 2.9 gives
// 2.
qint64 countOf(const Json& entry) {
    if (!entry.contains("count")) return 0;
    const Json& c = entry["count"];
    if (c.is_number_integer()) return c.get<qint64>();
    if (c.is_number()) return static_cast<qint64>(std::trunc(c.get<double>()));
    return 0;
}

bool pinned(const Json& entry) {
    return entry.contains("pin") && entry["pin"].is_boolean() && entry["pin"].get<bool>();
}

std::vector<Json>::iterator findId(std::vector<Json>& items, const QString& id) {
    const std::string key = str(id);
    return std::find_if(items.begin(), items.end(), [&](const Json& e) {
        return e.contains("id") && e["id"].is_string() && e["id"].get<std::string>() == key;
    });
}

Json recorded(const QString& q, const QString& mode, const QString& lang, const Json* earlier) {
    // Read once, so that "at" and "first" are equal in a new entry.
    const QString now = isoLocalNow();
    Json entry = Json::object();
    entry["id"] = str(mode + QLatin1Char('|') + q);
    entry["q"] = str(q);
    entry["mode"] = str(mode);
    entry["lang"] = str(lang);
    entry["at"] = str(now);
    entry["first"] = earlier && earlier->contains("first") && !(*earlier)["first"].is_null() ? (*earlier)["first"]
                                                                                               : Json(str(now));
    // An earlier count of 4 becomes 5; without an earlier entry the count starts at 1.
    entry["count"] = (earlier ? countOf(*earlier) : 0) + 1;
    entry["pin"] = earlier && pinned(*earlier);
    if (earlier && !JsonText::field(*earlier, "cat").isEmpty()) entry["cat"] = (*earlier)["cat"];
    return entry;
}

} // namespace

void recordSearch(const QString& query, const QString& mode, const QString& lang) {
    const QString q = jsTrimmed(query);
    if (q.isEmpty()) return;
    JsonListStore& store = searchHistory();
    store.load();
    auto& items = store.items();
    const auto it = findId(items, mode + QLatin1Char('|') + q);
    // The earlier entry is reached by a pointer into the store's own list, so everything needed
    // from it is copied before upsert can change that list.
    Json entry = recorded(q, mode, lang, it == items.end() ? nullptr : &*it);
    store.upsert(entry);
}

std::vector<Json> searchHistorySorted() {
    std::vector<Json> out = searchHistory().items();
    // The stamps are compared as text, which follows time as long as they share one ISO form.
    // Equal entries keep their order in the store.
    std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
        if (pinned(a) != pinned(b)) return pinned(a);
        return JsonText::field(a, "at") > JsonText::field(b, "at");
    });
    return out;
}

QStringList searchCategories() {
    std::set<QString> seen;
    for (const Json& e : searchHistory().items()) {
        const QString cat = jsTrimmed(JsonText::field(e, "cat"));
        if (!cat.isEmpty()) seen.insert(cat);
    }
    return QStringList(seen.begin(), seen.end());
}

void updateSearchItem(const QString& id, const SearchItemUpdate& change) {
    JsonListStore& store = searchHistory();
    store.load();
    auto& items = store.items();
    auto it = findId(items, id);
    if (it == items.end()) return;
    // Changes are made on a copy, because a new query may first remove another entry from the
    // list. A request to clear the category wins over a given one, and a blank category clears it
    // too.
    Json copy = *it;
    if (change.clearCat) {
        copy.erase("cat");
    } else if (change.cat) {
        const QString cat = jsTrimmed(*change.cat);
        if (cat.isEmpty())
            copy.erase("cat");
        else
            copy["cat"] = str(cat);
    }
    const QString newQ = change.q ? jsTrimmed(*change.q) : QString();
    // A blank or unchanged query leaves the id as it is.
    if (!newQ.isEmpty() && newQ != JsonText::field(copy, "q")) {
        const QString newId = JsonText::field(copy, "mode") + QLatin1Char('|') + newQ;
        copy["q"] = str(newQ);
        const auto other = std::find_if(items.begin(), items.end(), [&](const Json& e) {
            return &e != &*it && e.contains("id") && JsonText::of(e["id"]) == newId;
        });
        if (other != items.end()) {
            const Json& o = *other;
            // Merging adds the counts, so 3 and 2 give 5, and keeps the later "at", the earlier
            // "first" and a pin from either side. The other entry's category is used only when
            // this one has none.
            copy["count"] = countOf(copy) + countOf(o);
            if (JsonText::field(o, "at") > JsonText::field(copy, "at")) copy["at"] = o["at"];
            if (o.contains("first") && JsonText::field(o, "first") < JsonText::field(copy, "first")) copy["first"] = o["first"];
            if (pinned(o)) copy["pin"] = true;
            if ((!copy.contains("cat") || copy["cat"].is_null()) && !JsonText::field(o, "cat").isEmpty()) copy["cat"] = o["cat"];
            items.erase(other);
        }
        copy["id"] = str(newId);
        // The erase above may have shifted the items and made the iterator invalid. The entry is
        // found again by its old id, which the list still holds since only the copy has the new
        // one.
        it = findId(items, id);
        if (it != items.end())
            *it = copy;
        else
            items.push_back(copy);
    } else {
        *it = copy;
    }
    store.save();
}

void deleteSearchItem(const QString& id) {
    JsonListStore& store = searchHistory();
    store.load();
    store.remove(id);
}

} // namespace zelvora
