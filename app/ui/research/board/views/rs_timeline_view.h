#pragma once

#include "services/research/board/research_store.h"
#include "ui/research/board/page/rs_page_host.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;

namespace zelvora {

class TavirResearchPageState;

// One laid-out piece of the timeline grid, in grid coordinates.
struct RsTlRow {
    enum Kind { band, gap, year, add, tail };
    Kind kind = year;
    int y = 0;
    int h = 0;
    QString period;
    // The row's year (2^30 for none); for a gap the year after it.
    qint64 yearValue = 0;
    qint64 prevYear = 0;
    // Year rows: the era tag is large.
    bool bigTag = false;
    // Gap rows of 30 px or more between real years: the number of years.
    qint64 gapYears = 0;
    // The cards of a year row: [firstCard, firstCard + cardCount) of RsTlModel::cards.
    int firstCard = 0;
    int cardCount = 0;
};

struct RsTlCard {
    std::shared_ptr<ResearchEvent> event;
    int column = 0;
    QRect box;
    // The picture's box inside the card; empty without a picture.
    QRect image;
};

// The timeline laid out once per change of its cells, columns, anchor year or language; both
// copies of the grid (the scrolling one and the pinned one) paint from it.
struct RsTlModel {
    QStringList columns;
    QStringList periods;
    int faithCount = 0;
    int width = 0;
    int pinned = 0;
    int height = 0;
    QList<RsTlRow> rows;
    QList<RsTlCard> cards;
    // The anchor marker's place: before the first real year at or after the anchor year.
    std::optional<int> anchorY;
    size_t key = 0;

    static constexpr int kYearW = 64;
    static constexpr int kColW = 250;
    int columnX(int column) const { return kYearW + kColW * column; }
    // The rows meeting [top, bottom).
    std::pair<int, int> rowsIn(int top, int bottom) const;
};

// What lies at a point of the grid.
struct RsTlHit {
    std::shared_ptr<ResearchEvent> event;
    bool onImage = false;
    // The add row: its period and track.
    QString addPeriod;
    QString addTrack;
};

// The painted grid of bands: only what the exposed area shows is drawn.
class RsTlGrid : public QWidget {
    Q_OBJECT
  public:
    RsTlGrid(TavirResearchPageState* state, std::shared_ptr<const RsTlModel> model, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    RsTlHit hitAt(QPoint p) const;
    const RsTlModel& model() const { return *_model; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    QPointer<TavirResearchPageState> _state;
    // What the press landed on: a release acts only on the same thing.
    RsTlHit _pressed;
    std::shared_ptr<const RsTlModel> _model;
};

// The research page's timeline: every track a column, one band per period, one row per year of
// the band shared by all columns; the year column and the faith tracks stay at the left edge.
class RsTimelineView : public QWidget {
    Q_OBJECT
  public:
    RsTimelineView(RsPageHost* page, std::shared_ptr<const RsEventList> events,
                   std::shared_ptr<const RsStoryList> stories, QWidget* parent = nullptr);
    ~RsTimelineView() override;

    // Builds again from these lists; the cell lists and the layout stay while their keys hold.
    void setLists(std::shared_ptr<const RsEventList> events, std::shared_ptr<const RsStoryList> stories);
    // Builds again from the store's lists and the page state.
    void refresh();

    const QStringList& columns() const;
    std::shared_ptr<const RsTlModel> model() const { return _model; }
    RsTlGrid* grid() const { return _grid; }
    QScrollArea* bands() const { return _bands; }
    // Moves the scrollers so the anchor marker stands at 2 % of their viewports; false without one.
    bool revealAnchor();

    // The year jump's buttons for the header row, after "Add an event"; none until the page's
    // year jump registers its maker here.
    using HeaderTools = std::function<QWidget*(TavirResearchPageState* state, QWidget* parent)>;
    static HeaderTools& yearJumpTools();

  private:
    // The page state's, or the view's own when it stands without a page.
    class RsTlState* _tl();
    void _build();
    QWidget* _header();
    QWidget* _headerRow(QWidget* parent);
    QWidget* _grid0(QWidget* parent);

    RsPageRef _page;
    std::shared_ptr<const RsEventList> _events;
    std::shared_ptr<const RsStoryList> _stories;
    std::shared_ptr<const RsTlModel> _model;
    QWidget* _headerW = nullptr;
    QWidget* _body = nullptr;
    RsTlGrid* _grid = nullptr;
    QScrollArea* _bands = nullptr;
    class RsTlState* _ownTl = nullptr;
};

} // namespace zelvora
