// A revision rules pack file read, validated and asked for everything the revision features read.
#include "support/fuzz_support.h"

#include "services/ai/revision_rules/revision_rules_store.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One file, written again for each input: the store keeps a note per path it has read, and a
    // new path per input would grow that without end (a file just written is always read again).
    static const fuzz::InputFolder* folder = new fuzz::InputFolder(fuzz::InputFolder::Storage::memory);
    const QString path = folder->write(QStringLiteral("QRV_Revision_Rules.json"), fuzz::bytesOf(data, size));
    const std::optional<RevRules> rules = RevisionRulesStore::_readFile(path);
    if (!rules) return 0;
    if (revRulesProblem(rules->data())) __builtin_trap();
    (void)rules->version();
    (void)rules->call();
    (void)rules->requestRules();
    (void)rules->outputJson();
    for (const QString& id : {QStringLiteral("1"), QStringLiteral("x")}) {
        (void)rules->typeName(id, QStringLiteral("ko"));
        if (rules->typeColor(id).alpha() != 255) __builtin_trap();
    }
    for (const QString& lang : {QStringLiteral("ko"), QStringLiteral("en")})
        if (!rules->pack(lang).is_object()) __builtin_trap();
    for (const nlohmann::ordered_json& p : rules->engineProfiles()) {
        const EngineProfile profile(p, false);
        (void)profile.name(true);
        (void)profile.priceNow();
        (void)profile.omit();
    }
    return 0;
}
