#pragma once

#include "services/research/board/research_cells.h"
#include "services/research/board/research_store.h"
#include "ui/research/board/page/rs_page_host.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPointer>
#include <QStaticText>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

namespace zelvora {

class RsSpectrumCtl;

// One row of the table: the header, the zero-height anchor row, a story or an event. The card is
// held by the grouped lists the rows are made from: tens of thousands of owning copies, each
// touching its card's count, cost more than the rest of a first frame.
struct RsTbRow {
    enum Kind { Header, Anchor, Story, Event };
    Kind kind = Header;
    QString label;
    ResearchStory* story = nullptr;
    ResearchEvent* event = nullptr;
};

// The header, then per label in date order: the anchor row before the anchor label, the label's
// stories, then its events, each in the order of the grouped lists.
std::vector<RsTbRow> rsTbRows(const QStringList& labels, const QHash<QString, RsStoryList>& stories,
                              const QHash<QString, RsEventList>& events, qint64 anchorYear);
// The four core life tracks, whose events stand out in the table.
bool rsTbHighlighted(const QString& track);
QString rsTbCounts(const ResearchEvent& event);
QString rsTbCounts(const ResearchStory& story);
// People, then places, as the interface shows them, leaving out names it cannot show.
QString rsTbNames(const QStringList& people, const QStringList& places);

// The table: every card that passed the master filter, one row each, in date order, in five
// fixed-width columns. Rows are measured as they come into view; a click opens the card.
class RsTableView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    static constexpr std::array<int, 5> kWidths = {84, 96, 260, 200, 160};
    static constexpr int kMarginX = 16;
    static constexpr int kMarginTop = 10;
    static constexpr int kMarginBottom = 40;
    static constexpr int kPadY = 6;
    static constexpr int kPadX = 4;

    RsTableView(RsPageHost* page, std::shared_ptr<const RsEventList> events,
                std::shared_ptr<const RsStoryList> stories, QWidget* parent = nullptr);
    ~RsTableView() override;
    void setLists(std::shared_ptr<const RsEventList> events, std::shared_ptr<const RsStoryList> stories);

    const std::vector<RsTbRow>& rows() const { return _rows; }
    // The anchor row's index, or -1.
    int anchorRow() const;
    // The five texts of a row as shown.
    QStringList cellTexts(int row) const;
    // Top edge of a row in the list, margins included.
    double rowTop(int row) const;
    double rowHeight(int row) const { return _h[size_t(row)]; }
    // The row under a viewport position; -1 for none.
    int rowAt(QPoint viewportPos) const;
    // Brings the anchor row to the top of the viewport.
    void jumpToAnchor();
    // What a click on a row did last (for the page without a page: nothing else happens).
    int lastClicked() const { return _lastClicked; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    struct Cell {
        QString text;
        QColor colour;
        int weight = 400;
    };
    void _build();
    std::array<Cell, 5> _cells(int row) const;
    const std::array<QStaticText, 5>& _laidRow(int row) const;
    double _measure(int row) const;
    // Measures the rows in view, from the first one down, so the rows above keep their place.
    void _measureVisible();
    void _sumTops();
    void _syncBar();
    void _open(int row);

    RsPageRef _page;
    std::shared_ptr<const RsEventList> _events;
    std::shared_ptr<const RsStoryList> _stories;
    RsSpectrumCtl* _grpCtl = nullptr;
    std::vector<RsTbRow> _rows;
    std::vector<double> _h;
    std::vector<bool> _measured;
    std::vector<double> _tops;
    // The measured rows' texts, laid out once for their height and their paint.
    mutable QHash<int, std::array<QStaticText, 5>> _laid;
    double _guess = 24;
    int _pressed = -1;
    int _lastClicked = -1;
    std::pair<qsizetype, qsizetype> _listsFor{-1, -1};
};

} // namespace zelvora
