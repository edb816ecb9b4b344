// Memo imports and tray texts from other devices: a memo file's text, the stored memo list and the
// shared tray copy.
#include "support/fuzz_support.h"

#include "platform/preferences.h"
#include "services/writing/memo_strip_service.h"
#include "services/writing/ref_tray_service.h"
#include "util/json_text.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        return true;
    }();
    (void)ready;
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    auto& memos = MemoStripService::findReplace();
    memos.replaceAllFromJson(QStringLiteral("[]"));
    const int added = memos.importText(text);
    if (added < 0 || added != memos.items().size()) __builtin_trap();
    // Whatever was imported writes a list that reads back whole.
    const QString exported = memos.exportJson();
    memos.replaceAllFromJson(QStringLiteral("[]"));
    memos.replaceAllFromJson(exported);
    if (memos.items().size() != added) __builtin_trap();
    memos.replaceAllFromJson(text);

    const nlohmann::ordered_json root = JsonText::parse(text);
    if (root.is_array())
        for (const auto& item : root)
            if (auto card = RefCard::fromJson(item)) {
                const auto again = RefCard::fromJson(card->toJson());
                if (!again || again->text != card->text || again->imagePaths != card->imagePaths) __builtin_trap();
            }
    return 0;
}
