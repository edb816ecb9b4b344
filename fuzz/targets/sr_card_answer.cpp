// An engine's answer to a research card request: read, shape-checked, checked, turned into overlay
// fields, glossary-fixed and laid over a card as the grid would load it.
#include "support/fuzz_support.h"

#include "services/analysis/rev_plan.h"
#include "services/research/cards/sr_card_checks.h"
#include "services/research/cards/sr_card_refresh.h"
#include "services/research/cards/sr_gloss.h"
#include "services/research/grid/sr_overlay.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    (void)SrGloss::norm(text);
    (void)SrGloss::_vnorm(text);
    (void)_hash(text);
    const std::optional<nlohmann::ordered_json> answer = _parseJson(text);
    if (!answer) return 0;
    SrCell card;
    card.paraUid = QStringLiteral("p");
    card.pid = 1;
    card.keywordsEn = {QStringLiteral("covenant"), QStringLiteral("Moses")};
    card.keywordsKo = {QStringLiteral("언약"), QStringLiteral("모세")};
    card.en = QStringLiteral("Moses made a covenant in Genesis.");
    card.ko = QStringLiteral("모세가 창세기에서 언약을 맺었다.");
    RevPlan plan;
    plan.pack = nlohmann::ordered_json::parse(R"({"banned_words":["금지"],"fixed_terms":[{"banned":["계약"],"target":"언약"}]})");
    for (const bool build : {false, true}) {
        if (srAnswerShapeError(*answer, build)) continue;
        const nlohmann::ordered_json validate = nlohmann::ordered_json::object();
        (void)(build ? _checkBuild(*answer, card, card.ko, plan, validate) : _check(*answer, card, card.ko, plan, validate));
        nlohmann::ordered_json fields = srAnswerFields(*answer, card, build);
        (void)_glossFix(fields, card.keywordsEn, card.ko, plan.pack);
        // What passed the shape check is always something the overlay loader applies.
        SrCell laid = card;
        srApplyFields(laid, fields);
    }
    return 0;
}
