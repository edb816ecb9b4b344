#pragma once

#include "services/research/grid/scripture_research_types.h"
#include "services/research/grid/sr_workspace_token.h"
#include "ui/research/scripture/sr_page_state.h"

#include <memory>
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
class QIcon;
class QHBoxLayout;

namespace zelvora {

class ParagraphListView;
class RevDockCtl;
class SrGridModel;
class SrGlossEditors;
class SrRowFactory;
class SrHeaderRow;
class SrTocPanel;
class SrSearchCtl;
class SrEventsCtl;
struct SrCardMenuEntry;
class SrShade;
class SrPhone;

// Opens the Scripture Research screen over `from`; completes when it is closed.
QCoro::Task<> openScriptureResearch(QWidget* from);

// The process-wide place the screen comes back to; kept in memory only.
struct SrRememberedPlace {
    std::optional<QString> bookUid;
    std::optional<QString> ch;
    double offset = 0;
};
SrRememberedPlace& srRememberedPlace();

// The research cards of one research book as a grid of research columns, with the contents
// panel, chapter navigation and the paragraph texts.
class ScriptureResearchPage : public QWidget, public SrPageState {
    Q_OBJECT
  public:
    explicit ScriptureResearchPage(std::function<void()> onClose, QWidget* parent = nullptr);
    ~ScriptureResearchPage() override;

    // The start looks for research books again and again, this far apart, before it says that
    // there are none: the library may still be loading them. A test of what shows without any
    // shortens the pause; the number of looks stays.
    static constexpr int kBookLooks = 25;
    static constexpr int kBookLookPauseMs = 200;
    static void setBookLookPauseMsForTests(int ms);

    // Spine.
    QCoro::Task<> _init();
    QList<SrBook> _srBooks() const;
    QCoro::Task<> _loadCells();
    QCoro::Task<> _reloadKeep();
    void _remember();
    void _selectBook(const QString& uid);
    QString _bookTitle(const SrBook& book) const;
    QString _srBookTitle() const override;
    QString _chLabel(const QString& code) const override;
    void _onHub();
    void _onCard();
    void _onAdded();
    void _fillTitles();
    void _onExtras();
    // Redraws after a change of the fields above.
    void rebuild();

    // Columns.
    void _loadW();
    void _saveW();
    void _moveCol(int dragged, int target) override;
    void _resizeCol(int i, double dx, bool done) override;
    void _resetCol(int i) override;
    void _resetFontAndSize();

    // Text.
    void _loadTranslit();
    void _toggleTranslit();
    void _setFlipOn(bool on) override;
    std::optional<std::pair<qint64, bool>> _talkPidFor(const QString& selected) const;
    // The grid body in one selection area over every card's texts.
    QWidget* _selWrap(QWidget* body);
    void _refreshKo(const QString& uid);

    // Contents and navigation.
    QStringList _chs() const override;
    std::optional<QString> _curCh() const;
    void _setTocOpen(bool open) override;
    void _setChFilter(const std::optional<QString>& ch) override;
    void _chNav(int step);
    void _goChapter(const QString& ch);
    void _goNum(const QString& text);
    void _scrollToUid(const QString& uid);
    // Clears the last target's tint; one timer, so an earlier tap's cannot cut a later one short.
    QTimer _tintClear;
    void _jumpToCell(const QString& uid) override;
    QCoro::Task<> _backTo(std::optional<QString> ch, double offset);

    QWidget* _revColumn(const SrCell& cell, int col, QWidget* parent) override;
    void _revReadAhead(const SrCell& cell, const QList<int>& cols) override;
    QWidget* _cardTools(const SrCell& cell, int col, QWidget* body, QWidget* parent) override;
    QWidget* _textTools(const SrCell& card, QWidget* parent) override;
    // Revision columns: the chronology events of the book loaded by generation `gen` of the cards.
    QCoro::Task<> _loadRev(std::optional<qint64> bookId, quint64 gen);

    // Card tools.
    QToolButton* _miniIcon(const QIcon& icon, const QString& tip, std::function<void()> action, QWidget* parent);
    QWidget* _withTools(QWidget* content, const QString& copyText, const QString& label, const SrCell* send,
                        QWidget* parent);
    QWidget* _toolIcons(const QString& copyText, const SrCell& card, const QString& label, QWidget* parent);
    QWidget* _bmGem(const SrCell& card, QWidget* parent);
    QCoro::Task<> _copyText(QString text, QString label);
    QCoro::Task<bool> _sendCell(SrCell card);
    // The same without its result, for callers that only start it.
    QCoro::Task<> _sendLogged(SrCell card);
    QCoro::Task<> _openCell(SrCell card);
    QToolButton* _cardMenu(QWidget* parent);
    QList<SrCardMenuEntry> _cardMenuEntries() const;
    // The cards and scope text of a menu choice; none for a value that runs no batch.
    std::optional<std::pair<QList<SrCell>, QString>> _cardMenuPick(const QString& value) const;
    QCoro::Task<> _cardMenuRun(QString value);

    // Column bar.
    QWidget* _colBar();
    QWidget* _rowOrWrap(const QList<QWidget*>& items, QWidget* parent);
    void _placeColBar();
    // Docked book panels close when the workspace they were opened in is left.
    void _closePanelsOnSwitch();
    QWidget* colBarSlot() const { return _colBarSlot; }

    ParagraphListView* list() const { return _list; }
    SrRowFactory* rowFactory() const { return _factory.get(); }
    QScrollArea* gridScroll() const { return _hScroll; }
    SrHeaderRow* header() const { return _header; }
    SrTocPanel* toc() const { return _toc; }
    SrSearchCtl* search() const { return _search; }
    SrEventsCtl* events() const { return _events; }
    // The place the book tree button goes; today the book's title.
    QWidget* bookTreeSlot() const { return _bookSlot; }
    // Display item of a card uid; -1 when not shown.
    int itemOfUid(const QString& uid) const;
    const SrCell* cellOfUid(const QString& uid) const;
    QObject* stateObject() override { return this; }
    SrGlossEditors* glossEditors() const { return _gl.get(); }
    RevDockCtl* dock() const override { return _dock; }
    // Brightness and text darkness of the screen.
    SrShade* shading() const { return _shading; }
    // The layout below 700 px.
    SrPhone* phone() const { return _phoneUi; }

  Q_SIGNALS:
    // An `_init` run ended; `dropped` when a newer selection had overtaken it.
    void initEnded(bool dropped);
    void cellsLoaded();
    void scrollToEnded(const QString& uid, bool reached);
    void backToEnded();
    // The chronology events of the shown book are in `_evMap`.
    void revLoaded();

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
    void _redrawRows();
    void _updateStatus();
    void _scrollStep(const QString& uid, int attempt);
    void _setTarget(const QString& uid);
    int _shownCount() const;

    std::function<void()> _onClose;
    quint64 _initGen = 0;
    quint64 _cellsGen = 0;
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
    std::unique_ptr<SrRowFactory> _factory;
    SrTocPanel* _toc = nullptr;
    std::unique_ptr<SrGlossEditors> _gl;
    SrSearchCtl* _search = nullptr;
    SrEventsCtl* _events = nullptr;
    QWidget* _colBarSlot = nullptr;
    SrWorkspaceToken _panelWs;
    QMetaObject::Connection _panelWsLink;
    SrShade* _shading = nullptr;
    SrPhone* _phoneUi = nullptr;

};

} // namespace zelvora
