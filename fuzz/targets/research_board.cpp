// The research board document, as a peer's copy reaches the list store.
#include "support/fuzz_support.h"

#include "services/research/board/research_store.h"
#include "util/json_text.h"
#include "util/state_error.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    ResearchStore& store = ResearchStore::instance();
    store._reset();
    store._adopt(QStringLiteral(R"({"events":[{"id":"keep"}]})"));
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    try {
        store._adopt(text);
    } catch (const StateError&) {
        // A refused text never becomes the load stamp, so the next load tries it again.
        if (store.lastRaw() == text) __builtin_trap();
        return 0;
    }
    if (store.lastRaw() != text) __builtin_trap();

    // What was adopted is written as one object that adopts again to the same text, keeping every
    // card object.
    const QString raw = store._rawNow();
    const nlohmann::ordered_json parsed = JsonText::parse(raw);
    if (!parsed.is_object() || JsonText::dump(parsed) != raw) __builtin_trap();
    const auto events = store.events;
    const auto stories = store.stories;
    try {
        store._adopt(raw);
    } catch (const StateError&) {
        __builtin_trap();
    }
    if (store._rawNow() != raw) __builtin_trap();
    if (store.events->size() != events->size() || store.stories->size() != stories->size()) __builtin_trap();
    // Of two cards with one id only the later is reused.
    const auto sameObjects = [](const auto& now, const auto& was) {
        QHash<QString, int> count;
        for (const auto& c : *was) ++count[c->id];
        for (qsizetype i = 0; i < was->size(); ++i)
            if (count.value(was->at(i)->id) == 1 && now->at(i) != was->at(i)) return false;
        return true;
    };
    if (!sameObjects(store.events, events) || !sameObjects(store.stories, stories)) __builtin_trap();
    return 0;
}
