// A glossary snapshot from a file or another device's database merged into the settings, and the
// book glossary cache's entry reader.
#include "support/fuzz_support.h"

#include "platform/preferences.h"
#include "services/glossary/book_glossary_service.h"
#include "services/sync/adapters/glossary_db_sync_service.h"
#include "util/json_text.h"
#include "util/state_error.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        return true;
    }();
    (void)ready;
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    try {
        const GlossaryMergeResult r = GlossaryDbSyncService::instance().mergeSnapshotJson(text);
        if (r.gloss < 0 || r.lines < 0 || r.dup < 0) __builtin_trap();
    } catch (const StateError&) {
    }
    const nlohmann::ordered_json root = JsonText::parse(text);
    if (root.is_object())
        for (const auto& [key, value] : root.items())
            if (value.is_object()) (void)BookGlossaryEntry::fromJson(value).toJson();
    return 0;
}
