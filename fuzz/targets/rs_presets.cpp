// The stored view presets as another device or a hand edit left them in the preferences.
#include "support/fuzz_support.h"

#include "services/research/board/rs_presets.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QString input = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QList<RsPreset> presets = rsDecodePresets(input);
    // Either every stored element, each an object, or exactly the built-ins.
    bool allObjects = true;
    for (const RsPreset& p : presets) allObjects = allObjects && p.is_object();
    if (!allObjects) __builtin_trap();
    const QList<RsPreset> builtins = rsBuiltinPresets();
    if (presets != builtins) {
        const nlohmann::ordered_json stored = nlohmann::ordered_json::parse(input.toStdString(), nullptr, false);
        if (!stored.is_array() || qsizetype(stored.size()) != presets.size()) __builtin_trap();
    }
    for (const RsPreset& p : presets) {
        const std::optional<RsMvCondition> cond = rsPresetCondition(p);
        // The search is used trimmed and lower-cased.
        if (cond && cond->query != cond->query.trimmed().toLower()) __builtin_trap();
    }
    return 0;
}
