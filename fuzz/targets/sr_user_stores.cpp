// The stored values of the user's term notes, research notes and links, as a copy from another
// device reaches the synced list store.
#include "support/fuzz_support.h"

#include "services/research/grid/sr_synced_map.h"
#include "services/research/grid/sr_term_notes.h"
#include "services/research/grid/sr_user_links.h"
#include "services/research/grid/sr_user_research.h"

using namespace zelvora;
using Json = nlohmann::ordered_json;

namespace {

// What was read, written as one object again, reads back to the same members.
void roundTrip(SrSyncedMap& store, const BtOrderedMap<Json>& read) {
    Json doc = Json::object();
    for (const auto& [k, v] : read) doc[k.toStdString()] = v;
    const std::string text = doc.dump(-1, ' ', false, Json::error_handler_t::replace);
    const auto again = store.decode(QByteArray::fromStdString(text));
    if (!again || again->size() != read.size()) __builtin_trap();
    for (const auto& [k, v] : read)
        if (!again->find(k) || *again->find(k) != v) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QByteArray bytes = fuzz::bytesOf(data, size);

    if (const auto notes = SrUserResearch::store().decode(bytes)) {
        for (const auto& [k, v] : *notes)
            if (!v.is_string()) __builtin_trap();
        roundTrip(SrUserResearch::store(), *notes);
    }
    if (const auto terms = SrTermNotes::store().decode(bytes)) {
        for (const auto& [k, v] : *terms)
            if (!v.is_object()) __builtin_trap();
        roundTrip(SrTermNotes::store(), *terms);
    }
    if (const auto links = SrUserLinks::store().decode(bytes)) {
        for (const auto& [k, v] : *links) {
            if (!v.is_array()) __builtin_trap();
            for (const Json& o : v) {
                if (!o.is_object() || !o["value"].is_string() || !o["type"].is_string()) __builtin_trap();
                const SrUserLink l{srJsonText(o["id"]), srJsonText(o["type"]), srJsonText(o["value"]), srJsonText(o["label"])};
                // The kind is what the value is, whatever was stored.
                if (l.type != SrUserLink::guess(l.value)) __builtin_trap();
                if (const auto id = l.eventId(); id && (id->size() > 200 || id->contains(QLatin1Char('\n')))) __builtin_trap();
                if (const auto web = l.webAddress();
                    web && !web->startsWith(QLatin1String("http://")) && !web->startsWith(QLatin1String("https://")))
                    __builtin_trap();
            }
        }
        roundTrip(SrUserLinks::store(), *links);
    }
    return 0;
}
