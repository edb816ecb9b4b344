/*
 * Collects, from the revision overlay's rows for the card's paragraph, copies of the analysis
 * items that deviate or have a note.
 */
#include "ui/research/scripture/sr_judge_items.h"

#include "services/analysis/rev_judge_note_store.h"
#include "util/json_text.h"

namespace zelvora {

namespace {

// A missing or non-boolean "deviates" counts as false, so get<bool>() can't throw on odd data.
bool itemDeviates(const nlohmann::ordered_json& item) {
    const nlohmann::ordered_json* v = JsonText::member(item, "deviates");
    return v && v->is_boolean() && v->get<bool>();
}

} // namespace

QList<SrJudgeItem> srJudgeItems(const SrCell& card) {
    QList<SrJudgeItem> out;
    if (card.pid < 1) return out;
    for (const RevRow& row : RevisionOverlay::instance().byPara().value(card.pid))
        for (int i = 0; i < row.items.size(); ++i) {
            // Skipped items still advance i, so index keeps pointing into row.items.
            const nlohmann::ordered_json& item = row.items[i];
            if (!item.is_object()) continue;
            if (itemDeviates(item) || !revJudgeNoteOf(item).isEmpty()) out.append({row, i, item});
        }
    return out;
}

} // namespace zelvora
