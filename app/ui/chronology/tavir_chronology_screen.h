#pragma once

#include "services/records/chronology_filter.h"
#include "ui/chronology/chrono_panel_host.h"
#include "ui/chronology/chrono_event_map.h"
#include "ui/chronology/mine_form.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;

namespace zelvora {

class ChronoTimelineView;

// The Tavir chronology: one timeline of the faith's history grouped by era, with group, era and
// search filters and the selected event's detail beside the list (420 wide and more) or in a side
// sheet. With `focusEventId` it is the single-event view of that one event.
class TavirChronologyScreen : public QWidget, public ChronoPanelHost {
    Q_OBJECT
  public:
    static constexpr double kTwoPaneWidth = 420;
    static constexpr int kPendingScrollRetries = 20;
    static constexpr int kPendingScrollEveryMs = 120;
    // The spacing of the pending scroll's tries; a test of how often it tries shortens it.
    static void setPendingScrollEveryMsForTests(std::optional<int> ms);

    explicit TavirChronologyScreen(std::optional<QString> focusEventId = std::nullopt, QWidget* parent = nullptr);
    ~TavirChronologyScreen() override;

    // ---- state, for the panel contents and tests ----
    bool loading() const { return _loading; }
    bool wide() const { return _wide; }
    const EvPtr& selected() const { return _selected; }
    const EvPtr& sheetEvent() const { return _sheetEvent; }
    ChronoChoices& choices() { return _choices; }
    ChronologyFilter& filter() { return _filter; }
    ChronoTimelineView* timeline() const { return _timeline; }
    const std::optional<QString>& tag() const { return _tag; }
    bool panelClosed() const { return _panelClosed; }
    // The panel's width after clamping; 0 without a panel.
    int panelWidth() const;
    int pendingScrollAttempts() const { return _scrollAttempts; }
    const std::optional<nlohmann::ordered_json>& story() const { return _story; }

    // The research files that are on, for telling a change of them from an edit inside one.
    QString _rsNow() const;
    QCoro::Task<> _load();
    QCoro::Task<> _loadJourneys();
    void _applyPending();
    void _onRsLink();
    void _onRemoteDb();
    void _onLang();

    QList<EvPtr> _shown();
    int _chipCnt(const QString& group) { return _filter._chipCnt(group); }
    void _moveChip(const QString& dragged, const QString& target);
    void _open(const EvPtr& ev, bool keepTag = false);
    void _step(const EvPtr& ev, int direction);
    EvPtr _neighbor(const EvPtr& ev, int offset);
    void _reveal(const EvPtr& ev);
    bool _onKey(QKeyEvent* event);
    void _restoreMemo();
    void _saveMemo();
    // Single mode <-> multiple mode, a group chip, an era chip, reset.
    void setMultiMode(bool multi);
    void chooseGroup(const QString& key);
    void chooseEra(int index);
    void resetFilters();
    void setQuery(const QString& text);
    void closePanel();

    // ---- the story ----
    QWidget* _storyBanner(bool ko);
    void _openStory();
    QWidget* _storyView(QWidget* parent);
    bool storyOpen() const { return _storyOpen; }

    // ---- the user's own entries and categories ----
    void _editMine(const EvPtr& ev = nullptr);
    QWidget* _mineForm(const EvPtr& ev, std::function<void()> done);
    QStringList _formTracks() const;
    // False when the list store is not bound: the lists changed only in memory.
    bool _saveMine();
    QCoro::Task<std::optional<QString>> _addCategory();
    const QList<nlohmann::ordered_json>& userEntries() const { return _userEntries; }
    const QStringList& userCats() const { return _filter.userCats; }
    bool formOpen() const { return _formOpen; }
    MineForm* form() const { return _form; }

    // ---- ChronoPanelHost ----
    bool hostWide() const override { return _wide; }
    std::optional<QString> hostTag() const override { return _tag; }
    QColor _tColor(const QString& track) const override;
    QString _tLabel(const QString& track) const override;
    void _openTag(const QString& name, bool isPlace) override;
    QList<EvPtr> _tagEvents(const QString& name, bool isPlace) const override;
    void openFromTagList(const EvPtr& ev) override;
    void backToTagList() override;
    void _restore(const EvPtr& ev) override;
    QWidget* _eventMap(const EvPtr& ev, QWidget* parent) override;
    void _pickMap(int index) override;
    void _goPlaceMap(const QString& name) override;
    ChronoMapState& mapState() { return _map; }
    ChronoMapTick& detailTick() { return _detailTick; }
    QWidget* hostWidget() override { return this; }

  Q_SIGNALS:
    // A load published its events (tests wait for it).
    void loaded();
    void journeysLoaded();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _buildList();
    void _rebuild();
    void _rebuildChips();
    void _rebuildPanel();
    // A step's new event in the panel's present detail; false when the panel must be built anew.
    bool _stepInPlace(const EvPtr& ev, const QList<EvPtr>& shown);
    static EvPtr neighborIn(const QList<EvPtr>& shown, const EvPtr& ev, int offset);
    void _refreshSheet();
    QWidget* _panelFrame(QWidget* content, std::function<void()> close, bool detail, QWidget* parent);
    QWidget* _detailNav(const EvPtr& ev, QWidget* parent);
    QWidget* _detailOnlyView();
    void _sideSheet(std::function<QWidget*(QWidget* parent)> content, bool detail);
    QCoro::Task<> _start();
    QCoro::Task<> _importDb();
    void _goPending(int attempt);
    EvPtr _same(const EvPtr& ev) const;
    void _back();
    // Sets a fixed text now and again at each change of the UI language.
    void _retext(std::function<void()> retext);
    // Puts `entry` last in the user's entries in place of every one with its id, and stores them.
    void _writeMine(nlohmann::ordered_json entry);
    void _closeForm();
    void _notStored();
    // The scroll offset of the detail of `ev` that `holder` shows; -1 when it shows another.
    static int _detailOffsetIn(QWidget* holder, const EvPtr& ev);
    static void _keepDetailOffset(QWidget* holder, int offset);

    std::optional<QString> _focusEventId;
    ChronologyFilter _filter;
    ChronoChoices _choices;
    EvPtr _selected;
    EvPtr _sheetEvent;
    bool _loading = true;
    bool _wide = false;
    bool _panelClosed = false;
    double _panelWidth = 480;
    std::optional<QString> _tag;
    bool _tagIsPlace = false;
    bool _sheetGone = false;
    int _lastStep = 1;
    std::optional<QString> _pendingSelId;
    std::optional<double> _pendingScroll;
    int _scrollAttempts = 0;
    double _pendingTarget = 0;
    QString _rsStamp;
    QHash<QString, QString> _journeyLabelsEn;
    QHash<QString, QColor> _journeyColors;
    std::optional<nlohmann::ordered_json> _story;
    std::shared_ptr<ChronoDocExtras> _extras = std::make_shared<ChronoDocExtras>();
    QList<nlohmann::ordered_json> _userEntries;
    quint64 _loadGeneration = 0;
    bool _memoKept = false;
    EvPtr _lastShownDetail;
    QList<std::function<void()>> _retexts;
    bool _formOpen = false;
    bool _storyOpen = false;
    QWidget* _banner = nullptr;
    EvPtr _formEvent;
    QPointer<MineForm> _form;
    ChronoMapState _map;
    ChronoMapTick _detailTick;

    QStackedWidget* _body = nullptr;
    ChronoTimelineView* _timeline = nullptr;
    QLineEdit* _search = nullptr;
    QToolButton* _reset = nullptr;
    QLabel* _countLabel = nullptr;
    QWidget* _chips = nullptr;
    QWidget* _eraChips = nullptr;
    QWidget* _listPane = nullptr;
    QWidget* _handle = nullptr;
    QWidget* _panel = nullptr;
    QVBoxLayout* _panelLayout = nullptr;
    QWidget* _detailOnly = nullptr;
    QPointer<QWidget> _detailSheet;
    std::function<QWidget*(QWidget*)> _detailSheetBuild;
    std::function<void()> _detailSheetClose;
};

} // namespace zelvora
