#pragma once

#include "services/research/board/research_store.h"
#include "services/research/board/rs_board_data.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/research/board/page/rs_page_host.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QToolButton;

namespace zelvora {

class RowCellFactory;
class CountedRowModel;
class RsHScrollCtl;
class RsHScrollView;
class RsProbeRegistry;
class RsYearProbe;
class RsZoom;
class TavirResearchPageState;

// Form rows with a 12 px spacer before every row that is neither a spacer nor a divider, unless
// nothing comes before it or a spacer already does. Spacers it makes, and rows marked so by the
// caller, carry the property "rsSpacer"; dividers are horizontal-line frames or carry "rsDivider".
// The spacers are made with `parent`.
QList<QWidget*> _rsGapped(const QList<QWidget*>& rows, QWidget* parent = nullptr);

// One column's cards with their year keys, kept until the column's inputs change. A column out
// of sight holds its cards in the list's order, without keys, until it is first filled.
struct RsColData {
    size_t hash = 0;
    QList<qint64> keys;
    RsEventList cards;
    bool sorted = false;
};

// What the board keeps for the life of its page: the column caches, each column's scroll place,
// the picks, the year line's place and chips and the coupling mode.
class RsBoardCtl : public QObject {
    Q_OBJECT
  public:
    explicit RsBoardCtl(QObject* parent);
    // One per page state, made on first use.
    static RsBoardCtl* of(TavirResearchPageState* state);

    // Column key -> year keys in display order, refilled at every build; a column out of sight
    // has them once it is first filled.
    QMap<QString, QList<qint64>> bdKeys;
    QHash<QString, RsColData> colCache;
    // How often a column's data was sorted anew.
    int colDataRuns = 0;
    QHash<QString, int> vOffsets;
    RsHScrollCtl* hCtl = nullptr;
    RsProbeRegistry* probes = nullptr;
    // Base column -> picked video ids in pick order.
    QHash<QString, QStringList> vids;
    double lineF = 0.4;
    double lineY = 200;
    // Column key -> (year label, x of its marker).
    QMap<QString, std::pair<QString, double>> blHits;
    // "year" (locked) or "free".
    QString scroll = QStringLiteral("year");
    int busy = 0;
    // The zoom when no page state holds it.
    double zoom = 1;
};

// A board column's list: the wheel does not scroll it while Ctrl or Meta is held.
class RsBdColumnList : public ParagraphListView {
    Q_OBJECT
  public:
    using ParagraphListView::ParagraphListView;
    std::function<void(QWheelEvent*)> onMetaWheel;

  protected:
    void wheelEvent(QWheelEvent* event) override;
};

// The "board" view: one column per visible board column side by side, each listing its cards in
// date order with gaps that grow with the years between them, a red year line across them whose
// chips name each column's year there, and columns that follow one another to the same year.
class RsBoardView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kColW = 322;
    static constexpr int kColGap = 10;
    static constexpr int kCacheExtent = 900;
    static constexpr int kFollowMs = 140;
    static constexpr int kMaxPasses = 8;

    RsBoardView(RsPageHost* page, std::shared_ptr<const RsEventList> events,
                std::shared_ptr<const RsStoryList> stories, QWidget* parent = nullptr);
    ~RsBoardView() override;
    void setLists(std::shared_ptr<const RsEventList> events, std::shared_ptr<const RsStoryList> stories);
    // Builds the columns again from the same lists.
    void rebuild();

    RsBoardCtl* ctl() const { return _ctl; }
    const QStringList& columns() const { return _cols; }
    RsBdColumnList* list(const QString& column) const { return _lists.value(column); }
    QWidget* header(const QString& column) const { return _heads.value(column); }
    QWidget* strip() const;
    // The box that paints the strip scaled by the zoom.
    RsZoom* zoomBox() const { return _zoomBox; }
    // Where a year marker stands on the board, in board pixels (the strip's units mapped through
    // the zoom); none for a marker that is not on the board's strip now or is hidden. The line, its
    // chips, the alignment and anything else drawn over the cards read markers through this alone.
    std::optional<QRectF> markerRect(const RsYearProbe* probe) const;
    // The same for any widget on the strip (a header, a button, a card).
    std::optional<QRectF> rectOnBoard(const QWidget* widget) const;
    QWidget* lineStrip() const { return _line; }
    QList<QWidget*> chips() const;
    QWidget* newColumnButton() const { return _newCol; }
    QToolButton* lockChip() const { return _lock; }
    double zoom() const;
    void setZoom(double zoom);
    // The line's y in this widget at its present height.
    double lineY() const;

    // The year key at the line in `column`; none when none of its built cards lies at the line.
    std::optional<qint64> _bdYearAtLine(const QString& column) const;
    // One pass over every column but `skip`: true when one of them moved.
    bool _bdAlignPass(qint64 key, const QString& skip);
    // Passes until nothing moves, at most eight, one per turn of the event loop; emits
    // alignFinished at the end. A plain year (below 20000 in magnitude) counts as its key.
    void _boardAlignTo(qint64 year, const QString& skip = {});
    void _blSchedule();
    void _blCompute();
    void _bdOnScroll(const QString& column);
    // The pending follow, as its timer would run it; false when none is pending.
    bool fireFollow();
    bool followPending() const { return _followT.isActive(); }
    int passCount() const { return _passes; }
    // Columns out of sight still wait for their cards.
    bool filling() const { return !_pending.isEmpty(); }
    void toggleLock();
    // Drags the line by `dy` pixels.
    void dragLine(double dy);
    // Column key -> card count as the headers show them.
    int cardCount(const QString& column) const;

  Q_SIGNALS:
    void alignFinished();
    void chipsChanged();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Col;
    void _build();
    // The column's cards in date order, sorted now if they are not yet.
    const RsColData& _colData(const QString& key);
    // The column's cards as they are kept, in date order or not.
    RsColData& _colCards(const QString& key);
    // Sorts a column about to show its cards and gives its keys to the line's alignment.
    void _sortColumn(const QString& key);
    bool _inSightAt(int index) const;
    const QHash<QString, QList<qsizetype>>& _trackIndex();
    QWidget* _column(const QString& key, int index);
    void _fillLater();
    void _fill(RsBdColumnList* list, bool& live);
    void _fillInSight();
    QWidget* _head(const QString& key, int count, bool inSight, QWidget* parent);
    // The header's title, count and buttons.
    void _fillHead(QWidget* head, const QString& key, int count);
    QToolButton* _vidPicker(const QString& base, QWidget* parent, const QColor& color);
    QToolButton* _bookPicker(const QString& base, QWidget* parent, const QColor& color);
    void _fillVideoMenu(QMenu* menu, const QString& base, const QList<RsBdVideo>& videos, const QStringList& picked);
    void _fillBookMenu(QMenu* menu, const QString& base);
    QWidget* _cell(const QString& key, int row, QWidget* parent);
    void _metaWheel(QWheelEvent* event);
    void _layoutOverlay();
    void _rebuildChips();
    void _refreshLock();
    void _respace();
    void _applyZoom();
    // The rows around the viewport again for the columns a drag made jump.
    void _restoreCaches();
    int _listHeight(const QString& column) const;
    void _alignStep(qint64 key, QString skip, int pass, int token);
    bool _pass(qint64 key, const QString& skip, bool settle);
    void _changed(const std::function<void()>& change);

    RsPageRef _page;
    std::shared_ptr<const RsEventList> _events;
    std::shared_ptr<const RsStoryList> _stories;
    RsBoardCtl* _ctl = nullptr;
    QStringList _cols;
    QHash<QString, RsBdColumnList*> _lists;
    QHash<QString, QWidget*> _heads;
    RsStoryList _storySorted;
    int _builds = 0;
    size_t _sig = 0;
    QHash<QString, QList<qsizetype>> _index;
    std::pair<quintptr, qsizetype> _indexOf{0, -1};
    int _liveFrom = 0;
    int _liveTo = 0;
    QList<std::pair<QPointer<RsBdColumnList>, std::shared_ptr<bool>>> _pending;
    // The columns in sight: filled once the strip stands at its size, so their cells are laid out once.
    QList<std::pair<QPointer<RsBdColumnList>, std::shared_ptr<bool>>> _inSight;
    QPointer<RsHScrollView> _hsv;
    RsZoom* _zoomBox = nullptr;
    QWidget* _line = nullptr;
    QWidget* _chipLayer = nullptr;
    QWidget* _newCol = nullptr;
    QToolButton* _lock = nullptr;
    QList<QWidget*> _chips;
    bool _blPending = false;
    QTimer _followT;
    QString _followCol;
    int _passes = 0;
    int _alignToken = 0;
    // Columns a drag made jump, holding only their cells in sight until the drag settles.
    QSet<QString> _cutCache;
};

} // namespace zelvora
