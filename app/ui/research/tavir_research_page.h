#pragma once

#include "services/research/board/research_cards.h"
#include "services/research/tree/my_research_store.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/page/rs_page_host.h"
#include "ui/study/my_research_tree.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace zelvora {

class DbLinkLed;
class RsDockHost;
class RsFullRoute;
class RsMasterView;
class RsTimelineView;

// The research board page. In full-page mode it shows the frame (top bar, rail, main area, dock);
// with an event id it shows only that event's editor. The lifecycle lives in
// board/page/research_page_shell.cpp, the frame in board/page/research_page_frame.cpp.
class TavirResearchPage : public QWidget, public RsPageHost {
    Q_OBJECT
  public:
    // `eventId` set (even empty) runs the page in detail-only mode for that event.
    explicit TavirResearchPage(std::function<void()> onExit = {}, std::optional<QString> eventId = std::nullopt,
                               QWidget* parent = nullptr);
    explicit TavirResearchPage(std::function<void()> onExit, QWidget* parent)
        : TavirResearchPage(std::move(onExit), std::nullopt, parent) {}
    ~TavirResearchPage() override;

    // Pushes the page as a full page over `from`'s navigator; completes when it is left.
    static QCoro::Task<> push(QWidget* from);

    QWidget* hostWidget() override { return this; }
    TavirResearchPageState* state() const override { return _state; }
    const std::optional<QString>& eventId() const { return _eventId; }
    bool detailOnly() const { return _eventId.has_value(); }
    // The Scripture Research screen shows another event in the same page.
    void didUpdateWidget(std::optional<QString> eventId);

    MyResearchTree* tree() const;
    RsMasterView* masterView() const;
    RsTimelineView* timeline() const;
    // The cards of the research board as the tree's reference panel takes them.
    QList<MrCard> _mrCards() const;

    void rebuild() override;

    // Listeners registered at start.
    void _goMyResearch();
    void _onListRevision();
    QCoro::Task<> _rsyRemote();

    void _openDetail(const std::shared_ptr<ResearchStory>& story) override;
    std::shared_ptr<ResearchStory> _openStory() const override;
    void _loadDetailOnly();

    // What a synced-list reload runs: true when the page has to rebuild. Tests put their own step
    // here to count or fail reloads.
    using ListReload = std::function<QCoro::Task<bool>()>;
    void setListReload(ListReload step) { _listReload = std::move(step); }
    QCoro::Task<bool> _reloadLists();
    bool listReloading() const { return _state->_listReloading; }

    // The insights sheet's content comes with its own screen; until it registers here the top bar
    // shows no button for it. The full-screen button enters the full-screen copy; without an
    // entry here it is not shown.
    using ContentFactory = std::function<QWidget*()>;
    static ContentFactory& insightContent();
    static std::function<void(QWidget* from)>& enterFull();
    // The sheet's width on a screen this wide.
    static int insightSheetWidth(int screenWidth);
    void openInsightSheet();

    void dispose();
    // Saves the open story quietly and leaves the page.
    void _leave() override;
    // The page as the application shows it: `eventEditorWanted` opens the event editor.
    void _connectEventEditor();

  Q_SIGNALS:
    // A synced-list reload ended (also when it failed).
    void listReloadEnded(bool failed);
    // The event editor is wanted: the docked editor of `_rsEditingId` after the first load, or the
    // inline editor of the detail-only event.
    void eventEditorWanted(const QString& eventId, bool inlineMode);

  protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    // Shell.
    void _start();
    QCoro::Task<> _loadBoard();
    void _afterLoad();
    QCoro::Task<> _runListReload();
    void _loadBooks();
    void _loadNames();
    // Clears the loaded flag, loads the board again and rebuilds (the light, remote edits).
    QCoro::Task<> _reloadBoard();

    // Frame.
    void build();
    QWidget* _topBar();
    QWidget* _rail() override;
    // Builds the main area of `key` (the master view laid out for full screen when `full`).
    QWidget* _mainArea(const QString& key, bool full);
    // Puts the main area of `key` at `index` of `row`, or refreshes the one `current` shows when
    // it was built for the same key.
    void _placeMain(QBoxLayout* row, int index, QPointer<QWidget>& current, QString& currentKey, const QString& key,
                    bool full) override;
    QWidget* _aiBoard();
    QWidget* _detailOnlyView();
    QWidget* _loadingView();
    QWidget* _notYetView();
    QString _mainKey() const;
    // What the main area shows, whether or not the full-screen copy holds it.
    QString _viewKey() const override;

    std::function<void()> _onExit;
    std::optional<QString> _eventId;
    TavirResearchPageState* _state = nullptr;
    ListReload _listReload;
    bool _firstFrame = true;
    bool _disposed = false;

    QVBoxLayout* _root = nullptr;
    QPointer<RsDockHost> _dockHost;
    QWidget* _scaffold = nullptr;
    QVBoxLayout* _scaffoldColumn = nullptr;
    QPointer<QWidget> _topBarW;
    QPointer<DbLinkLed> _led;
    QPointer<QWidget> _railW;
    QHBoxLayout* _bodyRow = nullptr;
    QPointer<QWidget> _mainW;
    QString _mainWKey;
    QPointer<QWidget> _detailW;

    QPointer<RsMasterView> _master;
    QPointer<RsTimelineView> _timeline;
};

} // namespace zelvora
