// A stored send box text, as the list store brings it from another device.
#include "support/fuzz_support.h"

#include "services/research/grid/sr_send_box.h"
#include "util/json_text.h"

#include <QSet>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const std::optional<QList<SrSentItem>> items = srSentItemsOf(text);
    if (!items) return 0;
    QSet<QString> ids;
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const SrSentItem& i : *items) {
        if (ids.contains(i.id)) __builtin_trap();
        ids.insert(i.id);
        (void)i.title();
        (void)i.fullText();
        out.push_back(i.toJson());
    }
    // What was read is written back and read again as the same records.
    const std::optional<QList<SrSentItem>> again = srSentItemsOf(JsonText::dump(out));
    if (!again || again->size() != items->size()) __builtin_trap();
    for (qsizetype k = 0; k < items->size(); ++k)
        if ((*again)[k].id != (*items)[k].id || (*again)[k].people != (*items)[k].people ||
            (*again)[k].fullText() != (*items)[k].fullText())
            __builtin_trap();
    return 0;
}
