// An AI provider's error or usage body read by the request rules.
#include "support/fuzz_support.h"

#include "services/ai/ai_request_rules.h"
#include "util/json_text.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const nlohmann::ordered_json sent = nlohmann::ordered_json{{"model", "m"}, {"temperature", 0.2}, {"max_tokens", 10}};
    if (const std::optional<OaiFix> fix = oaiParamFix(sent, 400, text)) {
        // A fix only ever touches a member that is sent, and never renames onto one.
        if (!sent.contains(fix->first.toStdString())) __builtin_trap();
        if (fix->second && sent.contains(fix->second->toStdString())) __builtin_trap();
        (void)oaiApplyFixes(sent, {*fix});
    }
    const nlohmann::ordered_json doc = JsonText::parse(text);
    if (const std::optional<OaiUsage> usage = oaiUsage(doc))
        if (usage->input < 0) __builtin_trap();
    return 0;
}
