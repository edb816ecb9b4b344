/*
 * Maps a grid column number to the widget that shows the user's own material for a cell, and ties
 * the user's stores to the in-book filter. The filter reads notes and links through two callbacks,
 * which are set before the three loads are started.
 */
#include "ui/research/scripture/sr_user_columns.h"

#include "services/research/grid/sr_search.h"
#include "services/research/grid/sr_term_notes.h"
#include "services/research/grid/sr_user_links.h"
#include "services/research/grid/sr_user_research.h"
#include "ui/research/scripture/sr_gloss_editor.h"
#include "ui/research/scripture/sr_page_state.h"
#include "ui/research/scripture/sr_user_links_col.h"
#include "ui/research/scripture/sr_user_notes.h"

namespace zelvora {

QWidget* srUserColumn(SrPageState* page, const SrCell& cell, int col, QWidget* parent) {
    switch (col) {
    case 2: {
        if (cell.terms.isEmpty()) return nullptr;
        // The terms' notes, then the glossary lines of the terms the glossary lacks or renders otherwise.
        QWidget* notes = srKwNotes(page, cell, QStringLiteral("r"), parent);
        // Without gloss editors on the page the notes stand alone; with them the notes go into
        // srGlossColumn2, whose widget is returned instead.
        return page->_glEditors ? srGlossColumn2(page->_glEditors, cell, notes, parent) : notes;
    }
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
    // The in-book filter searches the user's notes and links as well.
    srUserTexts().researchOf = [](const QString& uid) { return SrUserResearch::of(uid); };
    // Each link is flattened to a pair of label and value, in that order, when the filter asks.
    srUserTexts().linksOf = [](const QString& uid) {
        QList<std::pair<QString, QString>> out;
        for (const SrUserLink& l : SrUserLinks::of(uid)) out.append({l.label, l.value});
        return out;
    };
    (void)SrUserLinks::load();
    (void)SrTermNotes::load();
    (void)SrUserResearch::load();
}

} // namespace zelvora
