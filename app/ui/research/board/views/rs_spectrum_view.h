#pragma once

#include "services/research/board/research_cells.h"
#include "services/research/board/research_store.h"
#include "ui/research/board/page/rs_page_host.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QScrollBar;

namespace zelvora {

class TavirResearchPageState;

// The date label of a card ("1844", "1844.5", "1844.5.23" or the no-year text).
QString _eKey(const ResearchEvent& event);
QString _yKey(const ResearchStory& story);
// The distinct labels of the cards in date order, the no-year label last.
QStringList _yearsOf(const RsStoryList& stories, const RsEventList& events);
// The optionally signed number a label starts with; none for the no-year label or a number no
// 64-bit integer holds.
std::optional<qint64> rsLabelYear(const QString& label);
// The first label at or after `anchorYear`, else the last; 0 for none.
int _rsAnchorIdx(const QStringList& labels, qint64 anchorYear);
// The space above a row: it grows with the years since the previous row, at most 72.
double rsSpecGap(std::optional<qint64> previous, std::optional<qint64> current);
// The columns right of the faith-history column, from the tracks the events use, in the
// timeline's saved order when a page state is given.
QStringList rsSpecTracks(const RsEventList& events, TavirResearchPageState* state = nullptr);

// What the spectrum keeps for the life of its page: where it was scrolled and the cards grouped
// by date label, so a rebuilt view neither jumps nor regroups.
class RsSpectrumCtl : public QObject {
    Q_OBJECT
  public:
    explicit RsSpectrumCtl(QObject* parent) : QObject(parent) {}
    // One per page state, made on first use.
    static RsSpectrumCtl* of(TavirResearchPageState* state);

    double centerOffset = 0;
    int hOffset = 0;
    QHash<QString, RsEventList> grpEvents;
    QHash<QString, RsStoryList> grpStories;
    std::optional<size_t> grpKey;
    // Regroups unless the lists, their lengths, the store's stamp and the hub's generation are
    // those of the last call, here or in any other view of the program over the same lists.
    void _grp(const std::shared_ptr<const RsStoryList>& stories, const std::shared_ptr<const RsEventList>& events);
    // The groupings computed here, not taken from another view.
    int grpRuns = 0;
    // The labels of the grouped cards in date order, as _yearsOf gives them.
    QStringList labels() const { return grpLabels; }
    QStringList grpLabels;
};

// Two lazily built half-lists around a centre row: offset 0 shows row `anchor` at the top, the
// rows before it lie at negative offsets and grow upwards, so measuring them never moves the
// rows below. Only the rows near the viewport exist.
class RsCenteredList : public QWidget {
    Q_OBJECT
  public:
    using RowBuilder = std::function<QWidget*(int row, QWidget* parent)>;
    static constexpr int kTail = 60;
    static constexpr int kGuess = 90;

    explicit RsCenteredList(QWidget* parent = nullptr);
    void reset(int count, int anchor, RowBuilder builder, double offset);

    int count() const { return int(_h.size()); }
    int anchor() const { return _anchor; }
    double offset() const { return _offset; }
    double minOffset() const;
    double maxOffset() const;
    // Clamped to the range; lays the rows out again.
    void setOffset(double offset);
    // The row's widget while it is built.
    QWidget* rowWidget(int row) const { return _rows.value(row); }
    QList<int> builtRows() const;
    // The row's top edge in the list area at the present offset.
    double rowY(int row) const;
    QScrollBar* scrollBar() const { return _bar; }

  Q_SIGNALS:
    void offsetChanged(double offset);
    // A layout made widgets for rows that had none.
    void rowsBuilt();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void _layout();
    double _top(int row) const;
    void _syncBar();

    RowBuilder _builder;
    int _anchor = 0;
    double _offset = 0;
    std::vector<double> _h;
    // Sums of the heights below and above the centre, rebuilt when a measured height changes.
    std::vector<double> _below;
    std::vector<double> _above;
    QHash<int, QWidget*> _rows;
    QScrollBar* _bar = nullptr;
    bool _laying = false;
    bool _withMargin = false;
    bool _marginDue = false;
};

// The spectrum: one row per date label with the year column, the faith-history column and a
// column per other track; the left part stays at the left edge while the tracks scroll sideways,
// and a red marker shows the anchor year's row.
class RsSpectrumView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kYearW = 86;
    static constexpr int kColW = 300;
    static constexpr int kStripW = 6;
    static constexpr int kPinW = 386;

    RsSpectrumView(RsPageHost* page, std::shared_ptr<const RsEventList> events,
                   std::shared_ptr<const RsStoryList> stories, QWidget* parent = nullptr);
    ~RsSpectrumView() override;
    void setLists(std::shared_ptr<const RsEventList> events, std::shared_ptr<const RsStoryList> stories);

    const QStringList& labels() const { return _labels; }
    const QStringList& tracks() const { return _tracks; }
    RsCenteredList* list() const { return _list; }
    // The anchor marker; hidden while the anchor row is out of reach.
    QWidget* marker() const { return _marker; }
    // The link area: the list, then the link layers added here, then the marker on top.
    QWidget* linkArea() const { return _area; }
    void addLinkLayer(QWidget* layer);
    QWidget* header() const { return _head; }
    // Sideways scroll of the track columns.
    int hOffset() const;
    void setHOffset(int x);
    int gridWidth() const;
    // Offset 0 shows the anchor row at the top.
    void jumpToAnchor();

  Q_SIGNALS:
    // At most once per frame after a scroll: the link layers measure the cards again.
    void linkMeasureWanted();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _build();
    QWidget* _row(int i, QWidget* parent);
    void _placeMarker();
    void _layoutArea();
    void _scrolled();

    RsPageRef _page;
    std::shared_ptr<const RsEventList> _events;
    std::shared_ptr<const RsStoryList> _stories;
    RsSpectrumCtl* _ctl = nullptr;
    QStringList _labels;
    QStringList _tracks;
    QWidget* _empty = nullptr;
    QWidget* _head = nullptr;
    QWidget* _area = nullptr;
    RsCenteredList* _list = nullptr;
    QWidget* _marker = nullptr;
    QScrollBar* _hBar = nullptr;
    QList<QPointer<QWidget>> _layers;
    bool _measureAsked = false;
    std::pair<qsizetype, qsizetype> _labelsFor{-1, -1};
};

} // namespace zelvora
