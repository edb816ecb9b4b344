#include "ui/research/scripture/sr_user_columns.h"

#include "services/research/sr_term_notes.h"
#include "services/research/sr_user_links.h"
#include "services/research/sr_user_research.h"
#include "ui/research/scripture/sr_user_links_col.h"
#include "ui/research/scripture/sr_user_notes.h"

namespace zelvora {

QWidget* srUserColumn(SrPageState* page, const SrCell& cell, int col, QWidget* parent) {
    switch (col) {
    case 2:
        return cell.terms.isEmpty() ? nullptr : srKwNotes(page, cell, QStringLiteral("r"), parent);
    case 3:
        return srTerms(page, cell.termMap, cell.pid, parent);
    case 5:
        return srMeaning(page, cell, parent);
    case 9:
        return srLinks(page, cell, parent);
    default:
        return nullptr;
    }
}

void srLoadUserStores() {
    (void)SrUserLinks::load();
    (void)SrTermNotes::load();
    (void)SrUserResearch::load();
}

} // namespace zelvora
