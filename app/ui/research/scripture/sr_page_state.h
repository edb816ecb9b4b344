#pragma once

#include "services/research/grid/scripture_research_types.h"
#include "services/research/grid/sr_search.h"
#include "ui/research/scripture/sr_columns.h"
#include "ui/research/scripture/sr_text.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

class QWidget;

namespace zelvora {

// One entry of the grid: a chapter heading or a card of `_cells`.
struct SrDisplayItem {
    bool heading = false;
    QString ch;
    int cell = -1;
};

// The state of the Scripture Research screen and the operations its parts call back; the screen
// itself implements them.
class GlobalSelectionMenu;
class RevDockCtl;
class SrCards;
struct WqmMenuAnchors;
class SrGlossEditors;

class SrPageState {
  public:
    virtual ~SrPageState() = default;

    // State, read and written by the screen's parts (and checked by tests).
    QList<SrBook> _books;
    std::optional<SrBook> _book;
    QList<SrCell> _cells;
    QString _bookCode;
    bool _loading = true;
    bool _noLocal = false;
    bool _ready = false;
    bool _phone = false;
    QString _q;
    bool _allMode = false;
    QString _pendingUid;
    // The card the next list of rows opens at, instead of the top.
    QString _openAtUid;
    bool _jumpDone = false;
    QString _targetUid;
    std::optional<QString> _chFilter;
    QHash<QString, QString> _chTitles;
    QHash<QString, QString> _chTitlesEn;
    double _detailW = 560;
    double _tocW = 220;
    // Where a drag of the contents handle last was; none while no drag runs.
    std::optional<double> _tocDragX;
    double _hitW = 420;
    QList<SrHit> _allHits;
    std::optional<QString> _hitSel;
    // The event the detail pane shows (none: closed) and its segment, 0 chronology, 1 research.
    std::optional<SrEvent> _detailEv;
    int _detailTab = 0;
    // Local paragraph id -> the chronology events that cite it.
    QHash<qint64, QList<SrEvent>> _evMap;
    SrColLayout _cols;
    bool _flipOn = false;
    QSet<QString> _flipped;
    int _tick = 0;
    bool _hubBusy = false;
    QHash<QString, QString> _titles;
    QString _selText;
    qint64 _flashPid = 0;
    QSet<QString> _flashTerms;
    QColor _flashColor = QColor::fromRgba(0xAAFFEB3B);
    QString _flashKey;
    // The card actions and marks; owned by the screen.
    SrCards* _cards = nullptr;
    bool _translit = false;
    std::optional<QString> _glKey;
    // The screen's glossary editors; none outside a screen.
    SrGlossEditors* _glEditors = nullptr;
    std::optional<QString> _curCell;
    std::optional<QString> _buildUid;
    QHash<QString, QString> _cardSeen;
    bool _tocOpen = true;
    SrRubyCache _rubyCache;
    // Width of the grid's header and rows: the fitted columns, or the window when wider.
    int _gridWidth = 0;

    // The entries the grid shows: `_cells` under the chapter filter and the search text.
    QList<SrDisplayItem> _items;
    QList<SrDisplayItem> _shownItems() const { return _items; }

    virtual QObject* stateObject() = 0;
    virtual QString _chLabel(const QString& code) const = 0;
    virtual QString _srBookTitle() const = 0;
    virtual void _setFlipOn(bool on) = 0;
    virtual void _jumpToCell(const QString& uid) = 0;
    // The revision talks' dock the cards' talk buttons open in.
    virtual RevDockCtl* dock() const = 0;
    virtual QStringList _chs() const = 0;
    virtual void _moveCol(int dragged, int target) = 0;
    virtual void _resizeCol(int i, double dx, bool done) = 0;
    virtual void _resetCol(int i) = 0;
    virtual void _setTocOpen(bool open) = 0;
    virtual void _setChFilter(const std::optional<QString>& ch) = 0;
    // Called back by the search, its results and the detail pane.
    virtual void rebuild() = 0;
    virtual QCoro::Task<> _loadCells() = 0;
    virtual void _scrollToUid(const QString& uid) = 0;
    virtual void _saveW() = 0;
    // Bodies of the revision columns (none for another column), and a column body with the card's
    // tools around it; the screen fills them in.
    virtual QWidget* _revColumn(const SrCell&, int, QWidget*) { return nullptr; }
    // Starts reading what the revision columns among the shown `cols` need, for a row about to be made.
    virtual void _revReadAhead(const SrCell&, const QList<int>&) {}
    virtual QWidget* _cardTools(const SrCell&, int, QWidget* body, QWidget*) { return body; }
    // The text column's tools of a card (copy, send, bookmark and gem), for its action bar.
    virtual QWidget* _textTools(const SrCell& card, QWidget* parent) = 0;

    // The application's selection menu over `text` of the grid, opened in the screen; a
    // paragraph id of 1 or more makes it the highlight target.
    GlobalSelectionMenu* _menu(const QString& text, const WqmMenuAnchors& at, qint64 pid);
};

// The screen state of the page that holds `w`, if any.
SrPageState* srPageStateOf(QWidget* w);

} // namespace zelvora
