// The figures inventory text as the index database gives it.
#include "support/fuzz_support.h"

#include "services/study/study_inventory_service.h"

using namespace zelvora;

// Parses the bytes as inventory entries, then filters them and builds a link for each.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto entries = StudyInventoryService::_parse(fuzz::bytesOf(data, size));
    if (entries) {
        // With nullopt and an empty text the filter must let every entry through.
        const QList<StudyInventoryEntry> all = StudyInventoryService::filter(*entries, std::nullopt, QString());
        if (all.size() != entries->size()) __builtin_trap();
        (void)StudyInventoryService::filter(*entries, QStringLiteral("OK"), QStringLiteral(" a "));
        // A raw slash from e.c would be a fifth one and trap.
        for (const StudyInventoryEntry& e : *entries)
            if (StudyRefLinks::inventoryUrl(e.c).count(QLatin1Char('/')) != 4) __builtin_trap();
    }
    return 0;
}
