#pragma once

#include "services/research/scripture_research_types.h"
#include "ui/research/scripture/sr_columns.h"
#include "ui/research/scripture/sr_text.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

namespace zelvora {

class ParagraphListView;
class RevDockCtl;
class SrGridModel;
class SrRowFactory;
class SrHeaderRow;
class SrTocPanel;

// Opens the Scripture Research screen over `from`; completes when it is closed.
QCoro::Task<> openScriptureResearch(QWidget* from);

// The process-wide place the screen comes back to; kept in memory only.
struct SrRememberedPlace {
    std::optional<QString> bookUid;
    std::optional<QString> ch;
    double offset = 0;
};
SrRememberedPlace& srRememberedPlace();

// One entry of the grid: a chapter heading or a card of `_cells`.
struct SrDisplayItem {
    bool heading = false;
    QString ch;
    int cell = -1;
};

// The research cards of one research book as a grid of research columns, with the contents
// panel, chapter navigation and the paragraph texts.
class ScriptureResearchPage : public QWidget {
    Q_OBJECT
  public:
    explicit ScriptureResearchPage(std::function<void()> onClose, QWidget* parent = nullptr);
    ~ScriptureResearchPage() override;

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
    bool _jumpDone = false;
    QString _targetUid;
    std::optional<QString> _chFilter;
    QHash<QString, QString> _chTitles;
    QHash<QString, QString> _chTitlesEn;
    double _detailW = 560;
    double _tocW = 220;
    double _hitW = 420;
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
    bool _translit = false;
    std::optional<QString> _glKey;
    std::optional<QString> _curCell;
    std::optional<QString> _buildUid;
    QHash<QString, QString> _cardSeen;
    bool _tocOpen = true;
    SrRubyCache _rubyCache;
    // Width of the grid's header and rows: the fitted columns, or the window when wider.
    int _gridWidth = 0;

    // Spine.
    QCoro::Task<> _init();
    QList<SrBook> _srBooks() const;
    QCoro::Task<> _loadCells();
    QCoro::Task<> _reloadKeep();
    void _remember();
    void _selectBook(const QString& uid);
    QString _bookTitle(const SrBook& book) const;
    QString _srBookTitle() const;
    QString _chLabel(const QString& code) const;
    void _onHub();
    void _onCard();
    void _onExtras();
    // Redraws after a change of the fields above.
    void rebuild();

    // Columns.
    void _loadW();
    void _saveW();
    void _moveCol(int dragged, int target);
    void _resizeCol(int i, double dx, bool done);
    void _resetCol(int i);
    void _resetFontAndSize();

    // Text.
    void _loadTranslit();
    void _toggleTranslit();
    void _setFlipOn(bool on);
    std::optional<std::pair<qint64, bool>> _talkPidFor(const QString& selected) const;
    void _refreshKo(const QString& uid);

    // Contents and navigation.
    QStringList _chs() const;
    std::optional<QString> _curCh() const;
    void _setTocOpen(bool open);
    void _setChFilter(const std::optional<QString>& ch);
    void _chNav(int step);
    void _goChapter(const QString& ch);
    void _goNum(const QString& text);
    void _scrollToUid(const QString& uid);
    void _jumpToCell(const QString& uid);
    QCoro::Task<> _backTo(std::optional<QString> ch, double offset);

    QList<SrDisplayItem> _shownItems() const { return _items; }
    ParagraphListView* list() const { return _list; }
    QScrollArea* gridScroll() const { return _hScroll; }
    SrHeaderRow* header() const { return _header; }
    SrTocPanel* toc() const { return _toc; }
    // The place the book tree button goes; today the book's title.
    QWidget* bookTreeSlot() const { return _bookSlot; }
    // Display item of a card uid; -1 when not shown.
    int itemOfUid(const QString& uid) const;
    const SrCell* cellOfUid(const QString& uid) const;

  Q_SIGNALS:
    // An `_init` run ended; `dropped` when a newer selection had overtaken it.
    void initEnded(bool dropped);
    void cellsLoaded();
    void scrollToEnded(const QString& uid, bool reached);
    void backToEnded();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _buildFrame();
    void _buildAppBar();
    void _fillBookSlot();
    void _refreshBody();
    void _refreshItems();
    void _layoutGrid();
    void _updateStatus();
    void _scrollStep(const QString& uid, int attempt);
    void _setTarget(const QString& uid);
    int _shownCount() const;

    std::function<void()> _onClose;
    QList<SrDisplayItem> _items;
    quint64 _initGen = 0;
    quint64 _cellsGen = 0;
    quint64 _targetGen = 0;
    bool _alive = true;

    RevDockCtl* _dock = nullptr;
    QWidget* _appBar = nullptr;
    QHBoxLayout* _appBarRow = nullptr;
    QWidget* _bookSlot = nullptr;
    QLineEdit* _numField = nullptr;
    QToolButton* _translitButton = nullptr;
    QStackedWidget* _body = nullptr;
    QLabel* _missing = nullptr;
    QWidget* _cardArea = nullptr;
    QWidget* _tocStrip = nullptr;
    QWidget* _tocHandle = nullptr;
    QLabel* _noLocalStrip = nullptr;
    QLabel* _status = nullptr;
    QScrollArea* _hScroll = nullptr;
    QWidget* _gridInner = nullptr;
    SrHeaderRow* _header = nullptr;
    ParagraphListView* _list = nullptr;
    SrGridModel* _model = nullptr;
    SrRowFactory* _factory = nullptr;
    SrTocPanel* _toc = nullptr;

    friend class SrRowFactory;
};

} // namespace zelvora
