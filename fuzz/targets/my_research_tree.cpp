// The My Research outline as a copy from the preferences or another device reaches the store.
#include "support/fuzz_support.h"

#include "services/research/tree/my_research_store.h"
#include "util/json_text.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QString input = QString::fromUtf8(fuzz::bytesOf(data, size));
    QList<MrNodePtr> roots;
    try {
        roots = MyResearchStore::decode(input);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    // What was read is written as the nodes' JSON and reads back to the same text.
    const QString text = MyResearchStore::encode(roots);
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const MrNodePtr& n : roots)
        all.push_back(n->toJson());
    if (JsonText::dump(all) != text) __builtin_trap();
    if (MyResearchStore::encode(MyResearchStore::decode(text)) != text) __builtin_trap();
    // A stored path never names a file outside the research folder.
    const QString folder = QStringLiteral("/nonexistent-research-folder");
    for (const MrNodePtr& n : roots)
        if (MyResearchStore::localPath(*n, folder)) __builtin_trap();
    return 0;
}
