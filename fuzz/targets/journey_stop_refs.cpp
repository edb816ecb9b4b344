// One journey stop as a peer's edits or an asset may hold it: its references box lines, its
// library lines, its web map search and what the stop editor would store of it unchanged.
#include "support/fuzz_support.h"

#include "services/records/journey_data.h"
#include "ui/records/journeys/journey_stop_editor.h"
#include "ui/records/journeys/journey_stop_refs.h"
#include "util/json_text.h"

using namespace zelvora;

namespace {

// The search address carries text only percent-encoded: nothing that ends or splits it.
bool fuzzSafeAddress(const QString& url) {
    if (!url.startsWith(QLatin1String("https://"))) return false;
    for (const QChar c : url)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F || c == u'"' || c == u'<' || c == u'>' || c == u'\\' || c == u'#') return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const nlohmann::ordered_json doc = JsonText::parse(QString::fromUtf8(fuzz::bytesOf(data, size)));
    if (!doc.is_object()) return 0;
    const JourneyStop stop(doc);
    if (!fuzzSafeAddress(jrnGoogleUrl(stop))) __builtin_trap();
    (void)jrnGoogleTitle(stop);
    (void)jrnRefsHeading(stop);
    for (const JrnRefLine& line : jrnRefLines(stop))
        if (!line.url.isEmpty() && !jrnLinkable(line.url)) __builtin_trap();
    for (const JrnLibLine& line : jrnLibLines(stop))
        if (!line.lib.is_object() || JsonText::field(line.lib, "para_uid").isEmpty()) __builtin_trap();
    const JrnEditorCopy copy = jrnEditorCopyOf(stop);
    (void)jrnEditorRefusal(copy);
    for (bool korean : {false, true}) {
        const nlohmann::ordered_json values = jrnEditorValues(copy, korean);
        for (const nlohmann::ordered_json& ref : values["refs"]) {
            const QString url = JsonText::field(ref, "url");
            if (!url.isEmpty() && !jrnLinkable(url)) __builtin_trap();
            if (JsonText::field(ref, "title").isEmpty()) __builtin_trap();
        }
    }
    return 0;
}
