/*
 * Works out the timeline's column names from the events and the user's tracks, and shows a grade
 * bar as its body. The constructor, setLists() and refresh() all end in _build(), which replaces
 * the model and the body together.
 */
#include "ui/research/board/rs_timeline_view.h"

#include "services/research/board/research_cells.h"
#include "services/research/board/research_tracks.h"
#include "ui/research/board/rs_grade_bar.h"
#include "ui/research/board/rs_tl_order.h"
#include "ui/research/tavir_research_page.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvora {

struct RsTlModel {
    QStringList columns;
};

class RsTlGrid : public QWidget {
  public:
    using QWidget::QWidget;
};

RsTimelineView::RsTimelineView(TavirResearchPage* page, std::shared_ptr<const RsEventList> events,
                               std::shared_ptr<const RsStoryList> stories, QWidget* parent)
    : QWidget(parent), _page(page), _events(std::move(events)), _stories(std::move(stories)) {
    setObjectName(QStringLiteral("rsTimeline"));
    // The layout must exist before _build(), which adds the body to it.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _build();
}

RsTimelineView::~RsTimelineView() = default;

// Either list may be null here: _build() reads a missing event list as an empty one.
void RsTimelineView::setLists(std::shared_ptr<const RsEventList> events, std::shared_ptr<const RsStoryList> stories) {
    _events = std::move(events);
    _stories = std::move(stories);
    _build();
}

void RsTimelineView::refresh() {
    _build();
}

// The reference points into the current model, so copy the list to keep it across a rebuild.
const QStringList& RsTimelineView::columns() const {
    static const QStringList none;
    return _model ? _model->columns : none;
}

bool RsTimelineView::revealAnchor() {
    return false;
}

void RsTimelineView::_build() {
    TavirResearchPageState* state = _page ? _page->state() : nullptr;
    auto model = std::make_shared<RsTlModel>();
    // Two passes: the first, given no order, finds which columns there are; _tlOrdered() arranges
    // those names, and the second pass builds the list in that order. Without a page state the
    // first result serves as the order.
    const QStringList cols = rsTlColumns(_events ? *_events : RsEventList{}, rsUserTracks(), {});
    model->columns = rsTlColumns(_events ? *_events : RsEventList{}, rsUserTracks(), state ? _tlOrdered(state, cols) : cols);
    _model = model;
    // Deferred, since a rebuild may be started by a control inside the old body.
    if (_body) _body->deleteLater();
    _body = _gradeBar(state, this);
    layout()->addWidget(_body);
}

QWidget* RsTimelineView::_header() {
    return nullptr;
}

QWidget* RsTimelineView::_headerRow(QWidget*) {
    return nullptr;
}

} // namespace zelvora
