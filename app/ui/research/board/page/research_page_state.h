#pragma once

#include "models/library_tables.h"
#include "services/research/board/rs_master_filter.h"
#include "services/research/board/rs_mind_topic.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace zelvora {

struct RsMediaIndex;

// The view state the research page shares with its full-screen copy and its views for the life
// of the process; nothing of it is saved.
struct RsViewState {
    bool myResearch = false;        // rsMvMyResearch
    std::optional<int> mindYear;    // rsMvMindYear
    std::optional<QString> mindEra; // rsMvMindEra
    QString mode = QStringLiteral("board");
    QString query;
    bool mainOff = true;
    bool othersOff = true;
    bool allOffDone = false;
    QSet<QString> kindOn = {QStringLiteral("event"), QStringLiteral("story"), QStringLiteral("insight")};
    // Empty: every grade.
    QSet<int> gradeOn;
    // Tracks switched off.
    QSet<QString> offG;
};
RsViewState& rsView();

// The page-level values the page, its full-screen copy, the dock and the views share for the life
// of the process. The loaded flags are the store's, the dock's width and key RsDockState's, and
// the one-time switch-off of every column rsMvAllOffDone.
struct RsPageVars {
    // 0 master view, 1 stories, 2 timeline, 3 people, 4 places, 5 photos, 6 AI, 7 videos.
    int view = 0;
    // The full-screen copy is open: the page leaves its main area and dock to it.
    bool full = false;
    // The event open in the docked editor; the page reopens it when it is built again.
    std::optional<QString> editingId;
    // While a docked editor is open: switches it to another event.
    std::function<void(const QString& eventId)> dockEventHook;
};
RsPageVars& rsPage();

// The state of one research page: the page and its full-screen copy follow rebuilt(), and its
// operations live here so both act on the same values. It belongs to the page widget and dies
// with it; after that, or after dispose(), it is no longer mounted.
class TavirResearchPageState;
// Registers how `owner` moves to the anchor year under `view`, until `owner` goes; a newer owner
// of the same view keeps its entry when an older one goes after it.
void rsHoldAnchorMover(TavirResearchPageState* state, const QString& view, QObject* owner, std::function<void()> move);

class TavirResearchPageState : public QObject {
    Q_OBJECT
  public:
    explicit TavirResearchPageState(QWidget* page);

    QWidget* page() const { return _page; }
    // The page still exists and was not disposed: what an asynchronous step checks before it
    // rebuilds or opens a dialog.
    bool mounted() const { return _page && !_disposed; }
    void dispose() { _disposed = true; }

    // Applies `change`, then tells the page and the full-screen copy to rebuild; once unmounted
    // the change is still applied but nobody is told.
    void rebuild(const std::function<void()>& change = {});

    // The lexicon file open in the main area ("glossary" or "translit"); none while a view shows.
    std::optional<QString> _lexRole;
    std::optional<QString> _lexTitle;
    // Rebuild of the full-screen copy while it is open.
    std::function<void()> _fullRebuild;
    bool _listReloading = false;
    // Detail-only mode: the event last loaded, the editor content it handed over, not found.
    std::optional<QString> _detailLoadedId;
    std::function<QWidget*(QWidget* parent)> _detailBuilder;
    bool _detailMissing = false;
    QList<Book> _books;
    // The story open in the split view and its editor fields.
    std::optional<QString> _openStoryId;
    RsTextCtl* _stTitleCtl;
    RsTextCtl* _stYearCtl;
    RsTextCtl* _stMonCtl;
    RsTextCtl* _stDayCtl;
    RsTextCtl* _stPeriodCtl;
    RsTextCtl* _stBodyCtl;
    // Title, "|::|" and body of the open story as saved.
    QString _openStorySig;
    bool _storyDropHover = false;
    // The split view's divider; none is the middle.
    std::optional<double> _splitX;
    bool _tagSortByTag = false;
    RsTextCtl* _sbQueryCtl();
    std::optional<QString> _videoSel;
    QSet<QString> _videoHidden;
    QSet<QString> _mediaHidden;
    // The photo groups with the key they were built for; none before the first build.
    std::shared_ptr<const RsMediaIndex> _mediaIndex;
    RsTextCtl* _mvQueryCtl();

    // The year every year-ordered view jumps to; a new page starts at 1844, nothing saves it.
    int _anchorYear = 1844;
    // The views ("board", "spectrum", "table", "hline", "timeline") that made their first jump.
    QSet<QString> _anchoredViews;
    // How each shown view moves to `_anchorYear`, by view name. A view sets its entry while it is
    // built and removes it when it goes; `_applyAnchor` runs them in the views' fixed order.
    QHash<QString, std::function<void()>> _anchorMovers;
    // Called by a view at the start of its build: the first call for `view` in the page's life
    // runs `_applyAnchor` after the current frame.
    void _anchorOnce(const QString& view);
    // Moves every shown view to the anchor year at once; nothing when the page is gone.
    void _applyAnchor();

    // The last picked year, shown on the year-jump button; emptied by "Center 1844".
    RsTextCtl* _yearJumpCtl();
    // The control the year picker opens under by default.
    QPointer<QWidget> _yearJumpKey;
    // The years the picker offers by default: 1844 and every event's year.
    QList<int> _yjYears() const;
    // Opens the year picker under `anchor` (default the year-jump button) offering `only` when
    // given; completes when it has closed and the jump, if any, is under way.
    QCoro::Task<> _pickYear(QPointer<QWidget> anchor = {}, std::optional<QList<int>> only = std::nullopt);
    // Rebuilds, then moves the views after the new frame.
    void _goAnchor();
    // Sets the anchor back to 1844.
    void _centerAnchor();

    // The master filter and what it is fed.
    bool _mvStoriesOn = true;
    RsMasterFilter _mvFilter;
    double _mvBoardH = 620;
    double _hlZoom = 1;
    double _bdZoom = 1;
    std::shared_ptr<const RsEventList> _mvEventsFor(const RsMvCondition& cond);
    std::shared_ptr<const RsEventList> _mvEvents(const QString& query);
    std::shared_ptr<const RsStoryList> _mvStories(const QString& query);

    // Runs the master filter once for each preset, one every 16 ms, so that their lists wait in
    // its cache; stops when the page goes or at a preset that cannot be read.
    static constexpr int kWarmStepMs = 16;
    QCoro::Task<> _warmPresets();
    // The year mind map button of the preset face: the year picker opens under it.
    QPointer<QWidget> _mindYearBtnKey;

    // Search history: a record waits 2 s after the last edit; a submit records at once.
    QTimer* _rsHistTimer = nullptr;
    QString _rsHistPending;
    void _rsHistLater(const QString& text);
    void _rsHistNow(const QString& text);
    // What the timer runs when it fires.
    void _rsHistFire();

    // The board's "New column": asks for a name, adds the column and switches it on.
    QCoro::Task<> _rsNewTrack();
    // Deletes a user column after asking, with every event in it.
    QCoro::Task<> _rsDeleteUserTrack(QString name);

    static QString& rsMvMode() { return rsView().mode; }
    static QString& rsMvQuery() { return rsView().query; }
    static bool& rsMvMyResearch() { return rsView().myResearch; }
    static std::optional<int>& rsMvMindYear() { return rsView().mindYear; }
    static std::optional<QString>& rsMvMindEra() { return rsView().mindEra; }
    static bool& rsMvMainOff() { return rsView().mainOff; }
    static bool& rsMvOthersOff() { return rsView().othersOff; }
    static bool& rsMvAllOffDone() { return rsView().allOffDone; }
    static QSet<QString>& rsKindOn() { return rsView().kindOn; }
    static QSet<int>& rsGradeOn() { return rsView().gradeOn; }
    static QSet<QString>& rsMvOffG() { return rsView().offG; }

  Q_SIGNALS:
    void rebuilt();

  private:
    QPointer<QWidget> _page;
    bool _disposed = false;
    RsTextCtl* _sbQuery = nullptr;
    RsTextCtl* _mvQuery = nullptr;
    RsTextCtl* _yearJump = nullptr;
};

} // namespace zelvora
