#pragma once

#include "services/research/board/research_store.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QScrollArea;

namespace zelvora {

class TavirResearchPage;
class RsTlGrid;
struct RsTlModel;

// The research page's timeline: every track a column, one band per period, one row per year of
// the band shared by all columns; the year column and the faith tracks stay at the left edge.
class RsTimelineView : public QWidget {
    Q_OBJECT
  public:
    RsTimelineView(TavirResearchPage* page, std::shared_ptr<const RsEventList> events,
                   std::shared_ptr<const RsStoryList> stories, QWidget* parent = nullptr);
    ~RsTimelineView() override;

    // Builds again from these lists; the cell lists stay while their change key holds.
    void setLists(std::shared_ptr<const RsEventList> events, std::shared_ptr<const RsStoryList> stories);
    // From the page state and the store's lists.
    void refresh();

    const QStringList& columns() const;
    std::shared_ptr<const RsTlModel> model() const { return _model; }
    RsTlGrid* grid() const { return _grid; }
    // The vertical scroller around the bands.
    QScrollArea* bands() const { return _bands; }
    // Moves the bands so the anchor marker stands at 2 % of the viewport; false without a marker.
    bool revealAnchor();

  private:
    void _build();
    QWidget* _header();
    QWidget* _headerRow(QWidget* parent);

    QPointer<TavirResearchPage> _page;
    std::shared_ptr<const RsEventList> _events;
    std::shared_ptr<const RsStoryList> _stories;
    std::shared_ptr<const RsTlModel> _model;
    QWidget* _body = nullptr;
    RsTlGrid* _grid = nullptr;
    QScrollArea* _bands = nullptr;
};

} // namespace zelvora
