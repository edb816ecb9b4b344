#pragma once

#include "services/research/board/research_cells.h"
#include "ui/research/board/views/rs_hscroll_view.h"

#include <QHash>
#include <QObject>
#include <QRect>
#include <QStringList>

namespace zelvora {

class TavirResearchPageState;

// What the timeline and the grade bar keep with the page state for the page's life: the saved
// column order, the horizontal scroller, the cell lists and the grade counts.
class RsTlState : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    QStringList _tlCols;
    bool _tlColsLoaded = false;
    RsHScrollCtl* _tlHScroll = new RsHScrollCtl(this);
    bool _tlAnchorPlaced = false;
    RsCellCache _sortedCache;
    RsGradeCounts _gradeCounts;
    // Measured card heights (and picture boxes) by card, while the store's texts and the language
    // stay: a filter change lays the same cards out again.
    struct Measured {
        std::shared_ptr<ResearchEvent> event;
        int height = 0;
        QRect image;
    };
    QHash<QString, Measured> _cardSizes;
    size_t _cardSizesKey = 0;
};

// The page state's own; made on first use.
RsTlState* rsTlState(TavirResearchPageState* state);

// `columns` in the saved timeline order. The first call in the page's life reads the stored
// order; a stored value that is no JSON array leaves the default order.
QStringList _tlOrdered(TavirResearchPageState* state, const QStringList& columns);
// Keeps `columns` as the timeline's order and writes it whole to the list store.
void _tlSaveOrder(TavirResearchPageState* state, const QStringList& columns);

} // namespace zelvora
