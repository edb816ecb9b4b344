#pragma once

#include "ui/mail/compose/mail_compose_dialog.h"
#include "ui/mail/mail_body_view.h"
#include "ui/mail/mail_list_view.h"
#include "ui/mail/mail_message_actions.h"
#include "ui/mail/mail_narrow_drawer.h"
#include "ui/mail/mail_page_state.h"
#include "ui/mail/mail_unified_merge.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;
class QGraphicsOpacityEffect;

namespace zelvora {

class FlowLayout;
class MailDraftsList;
class MailFolderTree;
class MailMoveCopy;
class MailPageMoveHost;
class MailPageOpsHost;
class MailFolderOps;
class MailAttachmentActions;
class MailAttachmentImports;
class MailPageAttachHost;
class MailPageVtrHost;
class MailViewTranslation;
class MailPageSource;
class PaneResizer;

// The mail screen: toolbar over the folder pane, the message list and the reader side by side.
class MailPage : public QWidget, public MailMessageActionsHost {
    Q_OBJECT
  public:
    static constexpr double kNarrowBelow = 900;
    static inline const QString kFolderWidthKey = QStringLiteral("mail_pane_folder_w");
    static inline const QString kListWidthKey = QStringLiteral("mail_pane_list_w");
    static constexpr int kMaxSearchTerms = 4;
    static constexpr int kPinchGuardMs = 900;
    // The right pane hosts a compose from this width on.
    static constexpr double kInlineComposeMin = 520;
    static constexpr int kFolderDrawerW = 300;
    static constexpr int kDrawerEdge = 28;
    static constexpr int kDrawerSlideMs = 220;
    // After a send from an account whose list has no Sent mailbox, the list is read again.
    static constexpr int kSentBoxesReloadMs = 4000;
    // A background refresh shows its bar only once it has run this long: most end sooner, and a
    // bar that comes and goes at once is a flicker, not news.
    static constexpr int kRefreshBarDelayMs = 150;

    // `source` is the mail engine unless a test gives its own.
    explicit MailPage(std::function<void()> onBack, QWidget* parent = nullptr, MailPageSource* source = nullptr);
    ~MailPage() override;

    const MailPageState& state() const { return _s; }
    MailListView* listView() const { return _list; }
    MailBodyView* bodyView() const { return _bodyView.data(); }
    QComboBox* accountBox() const { return _accountBox; }
    // Bumped by every fresh start (the first and each workspace switch).
    int session() const { return _session; }

    // ---- frame ----
    QCoro::Task<> _initAccounts();
    void _onSentCopySaved();
    void _refreshDraftCount();
    void _switchAccount(const QString& id);
    // Without a keyring a password does not outlive the session: the user is asked for each
    // account that lacks one, once per session unless they pick the account again.
    static bool _lacksSessionPassword(const EmailAccount& account);
    QCoro::Task<> _askSessionPasswords(QStringList accountIds);
    QCoro::Task<> _refreshImapMailboxes();
    QCoro::Task<> _openAccountManager();
    // A new mail from the current account; replies and forwards of the opened message.
    QCoro::Task<> _openCompose();
    QCoro::Task<> _openReply();
    QCoro::Task<> _openForward();
    // The list pane's limit and width for the layout width and the pane widths now.
    double _listLimit() const;
    double _listWidth() const;
    void _dragFolderDivider(double d);
    void _dragListDivider(double d);
    void _endDividerDrag(const QString& key);
    bool _isImap() const;
    bool _pinching() const;

    // ---- views and loading ----
    QCoro::Task<> _refreshCurrentList();
    QCoro::Task<> _fetchInbox();
    // Shows the loading state the caller set, then the cached list of `key` when there is one and
    // the view test still holds; a list that answers at once is shown without the loading state.
    QCoro::Task<bool> _showCachedList(QString key, std::function<bool()> viewTest);
    QCoro::Task<> _selectImapMailbox(QString path);
    QCoro::Task<QList<MailHeaderItem>> _fetchBox(EmailAccount account, QString path, bool withTo);
    QCoro::Task<> _openUnified(QString kind);
    QCoro::Task<> _fetchUnified();
    // A fresh unified list's cache saves and prefetches still to start, on the turn after its frame.
    int _afterFrameWork = 0;
    QCoro::Task<MailUnifiedMerge::Prepared> _fetchUnified_one(EmailAccount account, QString kind, QStringList* errors);
    // Account `index`'s part of the unified list, merged into `merge` as it arrives.
    QCoro::Task<> _fetchUnified_merge(EmailAccount account, QString kind, QStringList* errors,
                                      std::shared_ptr<MailUnifiedMerge> merge, qsizetype index);
    QCoro::Task<> _loadAllBoxes();
    QCoro::Task<std::optional<MailAccountBoxes>> _loadBoxes(EmailAccount account);
    QCoro::Task<> _selectMessage(MailHeaderRef header);
    bool _stillSelected(const MailHeaderRef& header, const std::optional<QString>& key) const;
    static std::optional<QString> _messageKey(const MailHeaderItem& h);
    std::optional<QString> _mailboxFor(const MailHeaderItem& h) const;
    std::optional<EmailAccount> _accountFor(const MailHeaderItem& h) const;
    // `acc` and `box` set as an inbox fetch of the account leaves them.
    static MailHeaderItem _stampInbox(MailHeaderItem h, const EmailAccount& account);

    // ---- list and selection ----
    QList<MailHeaderRef> _visibleList() const;
    // The device-folder key of a message.
    static std::optional<QString> _effectiveId(const MailHeaderItem& h);
    QList<MailHeaderRef> _partitioned() const;
    void _addSearchTerm(const QString& text);
    void _removeSearchTerm(int index);
    // The chip label of term `index` (from 0) in the UI language.
    static QString searchChipLabel(int index, const QString& term);
    void _onMessageTap(int index, const MailHeaderRef& header, const QList<MailHeaderRef>& visible,
                       Qt::KeyboardModifiers mods);
    void _toggleChecked(int index, const MailHeaderRef& header);
    bool _onListKey(QKeyEvent* event, const QList<MailHeaderRef>& visible);
    void _selectAllVisible(const QList<MailHeaderRef>& visible);
    void _moveSelectionByArrow(const QList<MailHeaderRef>& visible, int step);
    void _extendSelectionByArrow(const QList<MailHeaderRef>& visible, int step);
    void _revealIndex(int index);
    void _toggleAllVisible();
    void _clearSelection();
    bool _sentView() const;
    std::optional<QString> _trashViewPath() const;
    // Replaces a header object by its changed copy in the list, the selection and the reader.
    void _replaceInList(const MailHeaderRef& old, const MailHeaderRef& changed);

    // ---- message actions ----
    MailMessageActions* actions() const { return _actions; }
    MailMoveCopy* moveCopy() const { return _moveCopy; }
    MailPageSource& pageSource() const { return *_source; }
    MailFolderOps* folderOps() const { return _folderOps; }
    MailAttachmentActions* attachmentActions() const { return _attach; }
    MailAttachmentImports* attachmentImports() const { return _imports.get(); }
    MailViewTranslation* viewTranslation() const { return _vtr.get(); }
    // A dragged row's key: its message key, behind its account when the row names one, since the
    // unified views list rows of several accounts whose UIDs can coincide.
    static std::optional<QString> _dragKey(const MailHeaderItem& h);
    // The list's headers with these drag keys, in list order.
    QList<MailHeaderRef> _headersByKeys(const QStringList& keys) const;
    // The drag keys a drag of the row carries: the selection when the row is part of it, else the
    // row; nothing in the narrow layout.
    QStringList _dragKeys(int row, const QList<MailHeaderRef>& visible) const;
    void _dragRow(int row, const QList<MailHeaderRef>& visible);
    // Asks first; then the selection, else the open message, goes.
    QCoro::Task<> _confirmDelete();
    QCoro::Task<> _deleteNow();
    void _openRowMenu(int row, bool longPress, const QList<MailHeaderRef>& visible);

    MailPageState& pageState() override { return _s; }
    void pageChanged() override { _changed(); }
    void replaceInList(const QList<std::pair<MailHeaderRef, MailHeaderRef>>& swaps) override;
    std::optional<EmailAccount> accountFor(const MailHeaderItem& h) const override { return _accountFor(h); }
    std::optional<QString> mailboxFor(const MailHeaderItem& h) const override { return _mailboxFor(h); }
    bool sentView() const override { return _sentView(); }
    std::optional<QString> trashViewPath() const override { return _trashViewPath(); }
    bool draftsSelected() const override { return _s._draftsSelected(); }
    std::function<bool()> viewTest() const override;
    QCoro::Task<> selectMessage(MailHeaderRef header) override { return _selectMessage(header); }
    QCoro::Task<> refreshCurrentList() override { return _refreshCurrentList(); }
    void loadBoxes(const EmailAccount& account) override { (void)_loadBoxes(account); }
    QCoro::Task<> openReply() override { return _openReply(); }
    QCoro::Task<> openForward() override { return _openForward(); }
    void focusList() override;
    void showSnack(const QString& text) override { _snack(text); }
    QWidget* hostWidget() override { return this; }

    // ---- views the folder tree opens ----
    MailFolderTree* folderTree() const { return _tree; }
    void _folderPicked();

    // ---- drafts and compose ----
    QCoro::Task<> _loadDrafts(bool serverToo = true);
    void _onDraftsChanged();
    void _buildDraftsList();
    QCoro::Task<> _openDraft(MailDraftListItem item);
    QCoro::Task<> _deleteDraft(MailDraftListItem item);
    // Inline when the right pane has room, else a window (a full-screen dialog when narrow).
    QCoro::Task<> _startCompose(ComposeMode mode, std::optional<MailLocalDraft> draft = std::nullopt,
                                MailHeaderRef source = nullptr, std::optional<MailBody> sourceBody = std::nullopt,
                                std::optional<MailTemplate> templ = std::nullopt);
    void _afterComposeClosed(bool sent);
    void _closeInline(bool sent);
    QCoro::Task<> _insertTemplate(MailTemplate templ);
    bool _inlineFits() const;
    MailComposeHandle* composeHandle() const { return _composeHandle; }
    MailComposeDialog* inlineCompose() const;
    MailDraftsList* draftsList() const { return _draftsList; }

    // ---- narrow layout ----
    void _buildNarrowToolbar();
    void _buildNarrowBody();
    QWidget* _buildNarrowReading(const MailHeaderItem& header);
    void _narrowBack();
    void _openFolderDrawer();
    void _openListDrawer();
    QString _narrowFolderLabel() const;
    // The narrow drop-down's value for the state now.
    QString _narrowAccountValue() const;
    void _chooseNarrowAccount(const QString& value);
    QComboBox* narrowAccountBox() const { return _narrowAccountBox; }
    MailNarrowDrawer* folderDrawer() const { return _folderDrawer; }
    MailNarrowDrawer* listDrawer() const { return _listDrawer; }

    // ---- reader ----
    void _onReadScroll(double offset);
    bool readScrolled() const { return _s._readScrolled; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _buildToolbar();
    void _buildBody();
    void _buildListPane();
    void _buildReaderPane();
    void _buildEmptyAccountsState();
    // One state change: every pane shows the state again.
    void _changed();
    // What the changes so far marked goes to the screen now, ahead of work that can wait.
    void _paintNow();
    void _refreshToolbar();
    void _refreshListPane();
    void _showRefreshBar(bool refreshing);
    void _refreshReader();
    void _relayout();
    void _rebuildChips();
    void _loadPreferences();
    void _onWorkspaceSwitched();
    void _resetState();
    // The view tests, with the session of the screen they were made in.
    bool _inboxStill(const QString& accountId, int session) const;
    bool _boxStill(const QString& accountId, const QString& path, int session) const;
    QWidget* _readerContent();
    QWidget* _composeContent();
    QWidget* _templatePreviewContent(bool narrow);
    QWidget* _middleTemplateContent(bool narrow);
    void _refreshMiddle();
    void _refreshNarrow();
    void _placeForLayout();
    void _fillNarrowAccounts();
    void _refreshNarrowReading();
    void _refreshCompactList();
    QCoro::Task<> _composeOnCurrent(ComposeMode mode);
    void _snack(const QString& text);
    MailListModel::Look _look() const;

    std::function<void()> _onBack;
    MailPageSource* _source;
    MailPageState _s;
    int _session = 0;
    QString _shownReaderKey;

    MailComposeHandle* _composeHandle = nullptr;
    MailFolderTree* _tree = nullptr;
    MailMessageActions* _actions = nullptr;
    std::unique_ptr<MailPageMoveHost> _moveHost;
    std::unique_ptr<MailPageOpsHost> _opsHost;
    MailFolderOps* _folderOps = nullptr;
    std::unique_ptr<MailPageAttachHost> _attachHost;
    MailAttachmentActions* _attach = nullptr;
    std::unique_ptr<MailAttachmentImports> _imports;
    std::unique_ptr<MailPageVtrHost> _vtrHost;
    std::unique_ptr<MailViewTranslation> _vtr;
    MailMoveCopy* _moveCopy = nullptr;
    QToolButton* _emptyTrashButton = nullptr;
    QToolButton* _deleteSelectedButton = nullptr;
    QAction* _narrowDeleteItem = nullptr;
    QWidget* _toolbar = nullptr;
    QToolButton* _replyButton = nullptr;
    QToolButton* _forwardButton = nullptr;
    QToolButton* _deleteButton = nullptr;
    QComboBox* _accountBox = nullptr;
    bool _fillingAccounts = false;
    QStringList _accountItems;
    QToolButton* _composeButton = nullptr;
    QToolButton* _fetchButton = nullptr;
    QToolButton* _settingsButton = nullptr;
    QStackedWidget* _bodyStack = nullptr;
    QWidget* _emptyState = nullptr;
    QWidget* _panes = nullptr;
    QWidget* _folderPane = nullptr;
    PaneResizer* _folderResizer = nullptr;
    QWidget* _listPane = nullptr;
    PaneResizer* _listResizer = nullptr;
    QWidget* _readerPane = nullptr;
    QVBoxLayout* _readerColumn = nullptr;
    QPointer<QWidget> _readerShown;
    QPointer<MailBodyView> _bodyView;

    QLineEdit* _search = nullptr;
    QWidget* _chipsBox = nullptr;
    FlowLayout* _chips = nullptr;
    QProgressBar* _bgRefresh = nullptr;
    QTimer* _bgRefreshDelay = nullptr;
    QStackedWidget* _listStack = nullptr;
    QLabel* _errorText = nullptr;
    QLabel* _emptyText = nullptr;
    QWidget* _listColumn = nullptr;
    QLabel* _partialStrip = nullptr;
    QWidget* _selectionBar = nullptr;
    QCheckBox* _selectAll = nullptr;
    QLabel* _selectedLabel = nullptr;
    QToolButton* _clearButton = nullptr;
    QLabel* _searchEmpty = nullptr;
    MailListView* _list = nullptr;
    MailDraftsList* _draftsList = nullptr;
    QWidget* _listBody = nullptr;
    QVBoxLayout* _middleColumn = nullptr;
    QPointer<QWidget> _middleTemplates;
    QString _middleKey;

    // The narrow layout: one column with its toolbar, the folder bar and the list, or the reading view.
    QWidget* _narrowToolbar = nullptr;
    QWidget* _wideDivider = nullptr;
    QWidget* _narrowFolderBar = nullptr;
    QStringList _narrowAccountItems;
    bool _fillingNarrow = false;
    QAction* _narrowReplyItem = nullptr;
    QAction* _narrowForwardItem = nullptr;
    QComboBox* _narrowAccountBox = nullptr;
    QLabel* _narrowTitle = nullptr;
    QToolButton* _narrowCompose = nullptr;
    QToolButton* _narrowFetch = nullptr;
    QToolButton* _narrowMore = nullptr;
    QLabel* _narrowFolderText = nullptr;
    QWidget* _narrowReadingPage = nullptr;
    QWidget* _readingBar = nullptr;
    QLabel* _readingSubject = nullptr;
    QGraphicsOpacityEffect* _readingSubjectFade = nullptr;
    QVariantAnimation* _readingSubjectAnim = nullptr;
    QToolButton* _readingList = nullptr;
    QVBoxLayout* _narrowReadingColumn = nullptr;
    QPointer<QWidget> _readerHeader;
    MailNarrowDrawer* _folderDrawer = nullptr;
    MailNarrowDrawer* _listDrawer = nullptr;
    QLabel* _listDrawerTitle = nullptr;
    MailListView* _compactList = nullptr;
    QWidget* _folderTreeHost = nullptr;
    std::optional<QPoint> _edgePress;
    // Where each movable pane sits now: true once placed for the narrow layout.
    std::optional<bool> _placedNarrow;
};

} // namespace zelvora
