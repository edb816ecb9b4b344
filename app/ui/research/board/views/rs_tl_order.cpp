/*
 * Keeps one RsTlState as a direct child of the page state and orders the timeline's columns by it.
 * The stored order is read once, on the first ordering, and a failed read isn't tried again; a
 * save replaces the order in memory first.
 */
#include "ui/research/board/views/rs_tl_order.h"

#include "services/research/board/research_col_order.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "ui/research/board/page/research_page_state.h"

namespace zelvora {

RsTlState* rsTlState(TavirResearchPageState* state) {
    if (!state) return nullptr;
    auto* held = state->findChild<RsTlState*>(QString(), Qt::FindDirectChildrenOnly);
    return held ? held : new RsTlState(state);
}

QStringList _tlOrdered(TavirResearchPageState* state, const QStringList& columns) {
    RsTlState* tl = rsTlState(state);
    if (!tl) return columns;
    if (!tl->_tlColsLoaded) {
        tl->_tlColsLoaded = true;
        nlohmann::ordered_json stored;
        // A failed read, a blank value and text that is no array all keep the default order.
        if (rsReadStoredList(QString::fromLatin1(kRsTlColsKey), stored) == RsStoredList::array)
            tl->_tlCols = rsListTexts(stored);
    }
    return rsTlOrdered(columns, tl->_tlCols);
}

void _tlSaveOrder(TavirResearchPageState* state, const QStringList& columns) {
    RsTlState* tl = rsTlState(state);
    if (!tl) return;
    tl->_tlCols = columns;
    // When the list store isn't ready, the new order still holds in memory but isn't written.
    if (listDbSyncService().isReady()) rsPutList(QString::fromLatin1(kRsTlColsKey), columns);
}

} // namespace zelvora
