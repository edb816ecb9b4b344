#pragma once

#include "services/analysis/revision_overlay.h"
#include "services/research/grid/scripture_research_types.h"

#include <QList>

namespace zelvora {

// An analysis item that asks for the translator: it deviates, or it carries a note.
struct SrJudgeItem {
    RevRow row;
    // Position among the row's items, counted from 0.
    int index = 0;
    nlohmann::ordered_json item;
};

// The card's items in the overlay's row order, then item order; none for a card without a
// library paragraph. Items that are no JSON objects are passed over.
QList<SrJudgeItem> srJudgeItems(const SrCell& card);

} // namespace zelvora
