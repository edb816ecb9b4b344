/*
 * Runs the mail screen: it builds the toolbar, the wide panes and the frame of the narrow layout,
 * and draws them from one state, `_s`. A handler writes `_s` and then calls _changed(), which
 * rebuilds the tree and refreshes toolbar, list, reader and layout. Moves, attachments,
 * translation and folder work sit in helpers that reach back through small host adapters. Work
 * that goes on after a wait notes `_session` first and stops if a workspace switch has raised it
 * or the page is gone. The constructor has to build its widgets before the first _changed().
 */
#include "ui/mail/mail_page.h"
#include "ui/mail/mail_page_parts.h"

#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "repositories/email_account_repository.h"
#include "repositories/mail_attachment_file_repository.h"
#include "repositories/mail_draft_repository.h"
#include "repositories/mail_folder_repository.h"
#include "repositories/mail_translation_repository.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_account_colors.h"
#include "services/mail/mail_body_text.h"
#include "services/settings/l10n_service.h"
#include "ui/common/cascade_chip.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/flow_layout.h"
#include "ui/common/gestures/page_pop_guard.h"
#include "ui/common/pane_resizer.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/compose/mail_compose_dialog.h"
#include "ui/mail/compose/mail_signature_dialog.h"
#include "ui/mail/compose/mail_templates_ui.h"
#include "ui/mail/email_accounts_list_dialog.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/mail/mail_account_dot.h"
#include "ui/mail/mail_attachment_actions.h"
#include "ui/mail/mail_attachment_imports.h"
#include "ui/mail/mail_body_view.h"
#include "ui/mail/mail_drafts_list.h"
#include "ui/mail/mail_fitted_text.h"
#include "ui/mail/mail_folder_ops.h"
#include "ui/mail/mail_folder_tree.h"
#include "ui/mail/mail_move_copy.h"
#include "ui/mail/mail_page_source.h"
#include "ui/mail/mail_session_password_dialog.h"
#include "ui/mail/mail_view_translation.h"
#include "ui/theme/scaled_font.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace zelvora {

QString mpTr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

QFrame* mpDivider(QWidget* parent, QFrame::Shape shape) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    // Just the thickness is fixed; the length is left to the layout. A shape other than HLine is
    // treated as vertical.
    if (shape == QFrame::HLine) line->setFixedHeight(1);
    else line->setFixedWidth(1);
    return line;
}

QString mpErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Rows of one server mailbox, marked with their account and mailbox.
QList<MailHeaderItem> mpStampBox(QList<MailHeaderItem> rows, const QString& accountId, const QString& path) {
    // `rows` is the function's own copy, so writing through it detaches the list and the caller's
    // rows keep their old marks.
    for (MailHeaderItem& h : rows) {
        h.acc = accountId;
        h.box = path;
    }
    return rows;
}

// Only an imap account has a server path for its inbox here. For another incoming type the answer
// is nullopt, which a caller has to handle before using the path.
std::optional<QString> mpInboxBox(const EmailAccount& account) {
    if (account.incomingType == u"imap") return QStringLiteral("INBOX");
    return std::nullopt;
}

QProgressBar* mpBusyBar(QWidget* parent, const char* name, QSize size) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    // An empty range puts QProgressBar in its busy mode, which shows movement without a
    // percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(size);
    return bar;
}

// An icon, a title and the failure's text, centred.
QWidget* mpFailureBox(QWidget* parent, const char* name, const QIcon& icon, const QString& title, QLabel** textOut) {
    auto* box = new QWidget(parent);
    box->setObjectName(QString::fromLatin1(name));
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    auto* iconLabel = new QLabel(box);
    iconLabel->setPixmap(icon.pixmap(30, 30));
    iconLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(iconLabel);
    auto* titleLabel = new QLabel(title, box);
    titleLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(titleLabel);
    // The text starts empty and is handed out through `textOut`, which must not be null. The box
    // owns the label, so the pointer is good for as long as the box lives.
    auto* text = new MailFittedText(box);
    text->setObjectName(QString::fromLatin1(name) + QStringLiteral("-text"));
    text->setStyleSheet(QStringLiteral("color: #757575;"));
    column->addWidget(text);
    column->addStretch(1);
    *textOut = text;
    return box;
}

// A flat icon button with a tooltip at the end of `row`.
QToolButton* mpIconButton(QWidget* parent, QHBoxLayout* row, const char* name, IconFamily family, const QString& icon,
                          const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setIcon(IconPainter::icon(family, icon, QColor(0x1D, 0x60, 0x73), 20));
    b->setToolTip(tip);
    row->addWidget(b);
    return b;
}

// Gives each row a shared copy of its own, so the refs outlive `rows`. The objects are new on each
// call: MailPageState::isSelected compares addresses, so refs made here match no earlier selection
// even if the fields are equal.
QList<MailHeaderRef> mpRefs(const QList<MailHeaderItem>& rows) {
    QList<MailHeaderRef> out;
    out.reserve(rows.size());
    for (const MailHeaderItem& h : rows) out << std::make_shared<const MailHeaderItem>(h);
    return out;
}

// Passes the rows on as pointers, so they are not copied before the matching. The pointers lead
// into `rows`, which stays unchanged until the inner call returns. With nothing shown there is
// nothing to reuse, and the plain version will do.
QList<MailHeaderRef> mpRefs(const QList<MailHeaderItem>& rows, const QList<MailHeaderRef>& shown) {
    if (shown.isEmpty()) return mpRefs(rows);
    std::vector<const MailHeaderItem*> at;
    at.reserve(size_t(rows.size()));
    for (const MailHeaderItem& h : rows) at.push_back(&h);
    return mpRefs(at, shown);
}

// Gives one ref per row, in row order, and hands back the shown object where the fields are equal,
// so that a selection held by address survives a reload. With A, B, C shown and rows A, N, B: A
// matches at index 0, N is looked up by hash and gets a new object, B matches at index 1, and C is
// dropped.
QList<MailHeaderRef> mpRefs(const std::vector<const MailHeaderItem*>& rows, const QList<MailHeaderRef>& shown) {
    // Each row takes the first unused shown row equal to it. A list shown again mostly keeps its
    // order: the first unused shown row is tried first, and only a row that is not it looks the
    // others up, by a hash of the fields that tell messages apart, made at the first such row.
    const auto keyOf = [](const MailHeaderItem& h) {
        // An absent field hashes like an empty string or -1, and different messages may share a
        // hash. The key narrows the search; the full comparison in the lookup decides.
        return qHashMulti(0, h.acc.value_or(QString()), h.box.value_or(QString()), h.uid.value_or(-1), h.seq.value_or(-1),
                          h.mid.value_or(QString()));
    };
    // Marks the shown rows already handed out, so that one shown object is not given to two equal
    // rows.
    QList<bool> used(shown.size(), false);
    qsizetype next = 0; // every shown row before it is used
    std::optional<QMultiHash<size_t, qsizetype>> byKey;
    QList<MailHeaderRef> out;
    out.reserve(qsizetype(rows.size()));
    for (const MailHeaderItem* row : rows) {
        const MailHeaderItem& h = *row;
        while (next < shown.size() && used[next]) ++next;
        qsizetype kept = -1;
        // If B, A arrive where A, B were shown, B misses here and is found at index 1 through the
        // hash. A then matches here at index 0, and a further row would move `next` past both.
        if (next < shown.size() && *shown[next] == h) {
            kept = next;
        } else if (next < shown.size()) {
            // Rows before `next` are used, so the hash covers the rest. It is built once per call,
            // and entries stay in it after use, which is why the lookup tests `used` again.
            if (!byKey) {
                byKey.emplace();
                byKey->reserve(shown.size() - next);
                // Inserted last to first: a key's first find is its first shown row, so twins keep their order.
                for (qsizetype i = shown.size() - 1; i >= next; --i)
                    if (!used[i]) byKey->insert(keyOf(*shown[i]), i);
            }
            const size_t key = keyOf(h);
            for (auto it = byKey->constFind(key); it != byKey->cend() && it.key() == key; ++it)
                if (!used[*it] && *shown[*it] == h) {
                    kept = *it;
                    break;
                }
        }
        if (kept >= 0) used[kept] = true;
        out << (kept >= 0 ? shown[kept] : std::make_shared<const MailHeaderItem>(h));
    }
    return out;
}

// What the moves ask of the page, answered by the page.
class MailPageMoveHost : public MailMoveCopyHost {
  public:
    // Holds nothing but a reference to the page and asks it anew at each call, so the helper works
    // with the state as it is at that moment.
    explicit MailPageMoveHost(MailPage& page) : _page(page) {}
    MailPageState& pageState() override { return _page.pageState(); }
    void pageChanged() override { _page.pageChanged(); }
    std::optional<EmailAccount> accountFor(const MailHeaderItem& h) const override { return _page._accountFor(h); }
    std::optional<QString> mailboxFor(const MailHeaderItem& h) const override { return _page._mailboxFor(h); }
    std::optional<QString> effectiveId(const MailHeaderItem& h) const override { return MailPage::_effectiveId(h); }
    void loadBoxes(const EmailAccount& account) override { _page.loadBoxes(account); }
    // QCoro tasks start at once, so the refresh runs on although its task is dropped here. The
    // caller does not learn when it ends.
    void refreshCurrentList() override { (void)_page._refreshCurrentList(); }
    MailPageSource& source() override { return _page.pageSource(); }
    QWidget* hostWidget() override { return &_page; }
    int session() const override { return _page.session(); }

  private:
    MailPage& _page;
};

// What saving and importing attachments ask of the page.
class MailPageAttachHost : public MailAttachmentActionsHost, public MailAttachmentImportsHost {
  public:
    explicit MailPageAttachHost(MailPage& page) : _page(page) {}
    const MailPageState& pageState() const override { return _page.state(); }
    std::optional<QString> mailboxFor(const MailHeaderItem& h) const override { return _page._mailboxFor(h); }
    MailPageSource& source() override { return _page.pageSource(); }
    bool isPackAttachment(const MailAttachmentInfo& attachment) const override {
        return MailAttachmentImports::_isPackAttachment(attachment);
    }
    QCoro::Task<> unpackPackAttachment(MailAttachmentInfo attachment) override {
        // The importer is itself built with this host, so it cannot be handed in at construction.
        // It is fetched from the page at the time of the call.
        return _page.attachmentImports()->_unpackPackAttachment(std::move(attachment));
    }
    QWidget* hostWidget() override { return &_page; }
    int session() const override { return _page.session(); }
    QCoro::Task<std::optional<QString>> downloadImapAttachment(EmailAccount account, QString fileName, std::optional<QString> box,
                                                              QString target, std::optional<qint64> sequenceId,
                                                              std::optional<qint64> uid) override {
        return _page.pageSource().downloadImapAttachment(std::move(account), std::move(fileName), std::move(box),
                                                         std::move(target), sequenceId, uid);
    }
    QCoro::Task<std::optional<QString>> pickImportFolder(QStringList kinds, QString hintKey, QString confirmKey) override {
        MailImportFolderKeys keys;
        keys.hintKey = hintKey;
        keys.confirmKey = confirmKey;
        // The kinds arrive as a list and become a set, so repeated kinds collapse and their order
        // has no effect.
        return MailMoveCopy::_pickImportFolder(&_page, QSet<QString>(kinds.begin(), kinds.end()), keys);
    }
    void downloadAttachment(const MailAttachmentInfo& attachment) override {
        (void)_page.attachmentActions()->_downloadAttachment(attachment);
    }
    QWidget* pageWidget() override { return &_page; }

  private:
    MailPage& _page;
};

// What the reader translation asks of the page.
class MailPageVtrHost : public MailViewTranslationHost {
  public:
    explicit MailPageVtrHost(MailPage& page) : _page(page) {}
    MailPageState& pageState() override { return _page.pageState(); }
    void pageChanged() override { _page.pageChanged(); }
    bool stillSelected(const MailHeaderRef& header, const std::optional<QString>& key) const override {
        return _page._stillSelected(header, key);
    }
    std::optional<QString> messageKey(const MailHeaderItem& header) const override { return MailPage::_messageKey(header); }
    QWidget* pageWidget() override { return &_page; }

  private:
    MailPage& _page;
};

// What the folder and mailbox operations ask of the page.
class MailPageOpsHost : public MailFolderOpsHost {
  public:
    explicit MailPageOpsHost(MailPage& page) : _page(page) {}
    MailPageState& pageState() override { return _page.pageState(); }
    void pageChanged() override { _page.pageChanged(); }
    int session() const override { return _page.session(); }
    QWidget* dialogParent() override { return &_page; }
    MailPageSource& source() override { return _page.pageSource(); }
    QCoro::Task<std::optional<QString>> showActions(QList<MailMenuEntry> entries) override {
        return _page.actions()->_showActions(std::move(entries));
    }
    QCoro::Task<> loadBoxes(EmailAccount account) override {
        // The copy lives in this coroutine's frame until the load ends, so it stays valid across
        // the wait whatever the page does with its own account.
        const EmailAccount a = account;
        auto task = _page._loadBoxes(a);
        co_await std::move(task);
    }
    QCoro::Task<> refreshCurrentList() override { return _page._refreshCurrentList(); }
    void fetchInbox() override { (void)_page._fetchInbox(); }
    QCoro::Task<> emptyTrash(EmailAccount account, QString path, bool junk) override {
        return _page.actions()->_emptyTrash(std::move(account), std::move(path), junk);
    }
    QCoro::Task<> openAccountManager() override { return _page._openAccountManager(); }
    void replaceInList(const QList<std::pair<MailHeaderRef, MailHeaderRef>>& changes) override { _page.replaceInList(changes); }
    std::optional<QString> mailboxFor(const MailHeaderItem& h) const override { return _page._mailboxFor(h); }

  private:
    MailPage& _page;
};

// Compares addresses, not fields: a row with equal content in another object does not count as
// selected.
bool MailPageState::isSelected(const MailHeaderItem* h) const {
    return std::any_of(_selected.begin(), _selected.end(), [h](const MailHeaderRef& r) { return r.get() == h; });
}

// Makes the helpers, then the widgets, then the connections, and starts loading last. A null
// `source` means the shared engine; a given one is held as a plain pointer and not deleted by the
// page, so it has to outlive it.
MailPage::MailPage(std::function<void()> onBack, QWidget* parent, MailPageSource* source)
    : QWidget(parent), _onBack(std::move(onBack)), _source(source ? source : &MailPageSource::engine()) {
    setObjectName(QStringLiteral("mail-page"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    _composeHandle = new MailComposeHandle(this);
    // _resetState() puts the same handle back into a fresh state, so it lasts as long as the page
    // and not just as long as one workspace.
    _s._composeHandle = _composeHandle;
    _actions = new MailMessageActions(*this, *_source, this);
    // Each host has to exist before the helper that is given it. `_attach` and `_moveCopy` are
    // plain pointers, deleted by hand in the destructor while their hosts still stand.
    _attachHost = std::make_unique<MailPageAttachHost>(*this);
    _attach = new MailAttachmentActions(*_attachHost);
    _imports = std::make_unique<MailAttachmentImports>(*_attachHost);
    _vtrHost = std::make_unique<MailPageVtrHost>(*this);
    _vtr = std::make_unique<MailViewTranslation>(*_vtrHost);
    _moveHost = std::make_unique<MailPageMoveHost>(*this);
    _moveCopy = new MailMoveCopy(*_moveHost);
    // `_actions` is made before `_moveCopy`, so it gets its way into moves and copies as
    // callbacks, set once both exist.
    _actions->dropToImapMailbox = [this](MailHeaderRef h, EmailAccount a, QString path) {
        return _moveCopy->_dropToImapMailbox(std::move(h), std::move(a), std::move(path));
    };
    _actions->moveMessageToFolder = [this](MailHeaderRef h) { return _moveCopy->_moveMessageToFolder(std::move(h)); };
    _actions->copyMessageToFolder = [this](MailHeaderRef h, EmailAccount a) {
        return _moveCopy->_copyMessageToFolder(std::move(h), std::move(a));
    };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _buildToolbar();
    column->addWidget(_toolbar);
    _buildNarrowToolbar();
    column->addWidget(_narrowToolbar);
    _wideDivider = mpDivider(this);
    column->addWidget(_wideDivider);
    // The stack comes before the next two builders, which parent the empty state and the panes to
    // it. The narrow folder bar and reading page have to exist by the time they are added to the
    // column below.
    _bodyStack = new QStackedWidget(this);
    _buildEmptyAccountsState();
    _buildBody();
    _buildNarrowBody();
    column->addWidget(_narrowFolderBar);
    column->addWidget(_bodyStack, 1);
    column->addWidget(_narrowReadingPage, 1);
    // What a layout holds never keeps the window from going narrow: past the breakpoint the other
    // layout takes over.
    for (QWidget* w : {_toolbar, static_cast<QWidget*>(_bodyStack), _narrowReadingPage}) w->setMinimumWidth(1);
    // A back gesture inside the narrow layout steps back there first.
    PagePopGuard::install(this, [this] {
        // Returning true lets the page be left; false means the gesture was used up by one step
        // back inside the page.
        if (!_s._narrow || !(_s._narrowInner() || _folderDrawer->isOpen() || _listDrawer->isOpen())) return true;
        _narrowBack();
        return false;
    });

    auto& accounts = EmailAccountRepository::instance();
    connect(&accounts, &EmailAccountRepository::changed, this, [this] { _refreshToolbar(); });
    // A workspace switch forgets the old database's accounts: the screen starts afresh on the new ones.
    connect(&accounts, &EmailAccountRepository::accountsUnloaded, this, [this] { _onWorkspaceSwitched(); });
    // Account colours appear both in the account box and in the look of the list rows, so a change
    // has to reach both.
    connect(&mailAccountColors(), &MailAccountColors::changed, this, [this] {
        _refreshToolbar();
        if (_list) _list->mailModel()->setLook(_look());
    });
    connect(&emailService().sentCopySaved(), &MailCounter::changed, this, [this] { _onSentCopySaved(); });
    connect(&emailService().sentCopyFailed(), &MailSentCopyNotice::failed, this,
            [this] { _snack(L10nService::instance().tr(QStringLiteral("mailSentCopyFailed"))); });
    connect(&MailDraftRepository::instance(), &MailDraftRepository::changed, this, [this] { _onDraftsChanged(); });
    // A filter on the application sees the events of widgets in other windows too, so
    // eventFilter() has to test that the target belongs to this page. In return the page learns of
    // presses that a child would otherwise keep to itself.
    qApp->installEventFilter(this);

    ++_session;
    // Stored widths are read before the first _changed(), so the panes are laid out with them from
    // the start. That first call runs with no account set yet.
    _loadPreferences();
    _changed();
    (void)_initAccounts();
}

MailPage::~MailPage() {
    // Goes first, since the filter reads `_s` and the drawers, which are about to be torn down.
    qApp->removeEventFilter(this);
    // Children that go after this body (an inline form keeping its draft) must not call back
    // into a page that is no longer one.
    disconnect(&EmailAccountRepository::instance(), nullptr, this, nullptr);
    disconnect(&mailAccountColors(), nullptr, this, nullptr);
    disconnect(&emailService().sentCopySaved(), nullptr, this, nullptr);
    disconnect(&emailService().sentCopyFailed(), nullptr, this, nullptr);
    disconnect(&MailDraftRepository::instance(), nullptr, this, nullptr);
    // They hold their hosts, which go with the page's members, before the page's children go.
    delete _attach;
    delete _moveCopy;
    delete _folderOps;
}

// ---- frame --------------------------------------------------------------------------------

void MailPage::_loadPreferences() {
    // The reads share one try: a throw keeps what was read before it and leaves the rest as it
    // stood.
    try {
        auto& prefs = Preferences::instance();
        // A width that is not a finite number would poison every clamp after it.
        if (auto v = prefs.getDouble(kFolderWidthKey); v && std::isfinite(*v)) _s._folderPaneW = *v;
        if (auto v = prefs.getDouble(kListWidthKey); v && std::isfinite(*v)) _s._listPaneW = *v;
        _s._collapsed = MailFolderTree::loadCollapsed();
    } catch (const std::exception&) {
        // The start widths stay.
    }
}

// Puts `_s` back to its defaults except for the compose handle and the form count. The layout
// width and the narrow flag go too, so _changed() has to follow, as it does in
// _onWorkspaceSwitched(). `_s` is assigned in place because the folder tree was given this very
// object. `_shownReaderKey` lies outside `_s` and is cleared on its own.
void MailPage::_resetState() {
    // The form count goes on: a form of the old workspace that closes late is no newer request.
    const int composeSeq = _s._composeSeq;
    _s = MailPageState{};
    _s._composeHandle = _composeHandle;
    _s._composeSeq = composeSeq;
    _shownReaderKey.clear();
}

void MailPage::_onWorkspaceSwitched() {
    // Raising the number first makes coroutines started for the old workspace give up at their
    // next check, so their results do not land in the new state.
    ++_session;
    _resetState();
    _loadPreferences();
    _changed();
    QPointer<MailPage> self(this);
    // Loading waits for the next pass of the event loop, so this handler returns to the repository
    // that is emitting the signal before _initAccounts() may reload it.
    QTimer::singleShot(0, this, [self] {
        if (self) (void)self->_initAccounts();
    });
}

// Brings the page from no account to an open list: accounts, colours, device stores, missing
// passwords, then the first fetch. Each wait is followed by a test of page and session, since the
// page can be closed or the workspace switched in between. An exception while loading is logged
// and ends the run there.
QCoro::Task<> MailPage::_initAccounts() {
    QPointer<MailPage> self(this);
    const int session = _session;
    auto& repo = EmailAccountRepository::instance();
    try {
        if (!repo.loaded()) repo.reload();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[MAIL] accounts load failed: error=" << e.what();
        co_return;
    }
    auto colors = mailAccountColors().load();
    co_await std::move(colors);
    if (!self || session != _session) co_return;
    QStringList ids;
    for (const EmailAccount& a : repo.accounts()) ids << a.id;
    // Colours are handed out for the full list of ids, in the repository's order, before an
    // account is chosen and drawn.
    mailAccountColors().assign(ids);
    try {
        if (!MailFolderRepository::instance().loaded()) MailFolderRepository::instance().reload();
        if (!MailAttachmentFileRepository::instance().loaded()) MailAttachmentFileRepository::instance().reload();
        if (!MailTranslationRepository::instance().loaded()) MailTranslationRepository::instance().reload();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[MAIL] device stores load failed: error=" << e.what();
        co_return;
    }
    if (repo.accounts().isEmpty()) {
        _changed();
        co_return;
    }
    // This is a copy, not a pointer into the repository, so a reload leaves it intact. It also
    // means that changed account data has to be copied in again, as happens after the password
    // question.
    _s._account = repo.accounts().first();
    QStringList all;
    for (const EmailAccount& a : repo.accounts()) all << a.id;
    if (std::any_of(repo.accounts().cbegin(), repo.accounts().cend(), &MailPage::_lacksSessionPassword)) {
        // The screen behind the question is the one the answer opens.
        _s._loading = true;
        _changed();
        auto asking = _askSessionPasswords(all);
        co_await std::move(asking);
        if (!self || session != _session) co_return;
        if (repo.accounts().isEmpty()) {
            _s._account.reset();
            _s._loading = false;
            _changed();
            co_return;
        }
        // The dialogs wait for the user, and accounts may be gone by the time they close. The
        // chosen one is looked up again by id, and the first account steps in when it is no longer
        // there. The empty case has been dealt with above, so first() has something to return.
        const EmailAccount* kept = repo.byId(_s._account->id);
        _s._account = kept ? *kept : repo.accounts().first();
    }
    _changed();
    (void)_loadAllBoxes();
    // A single account opens on its own inbox; from two on, the page starts in the unified inbox.
    // Either task runs on after this coroutine has ended.
    if (repo.accounts().size() == 1) (void)_fetchInbox();
    else (void)_openUnified(QStringLiteral("inbox"));
}

void MailPage::_refreshDraftCount() {
    if (!_s._account) return;
    try {
        // Just the stored number is brought up to date; this method redraws nothing itself.
        const int count = MailDraftRepository::instance().countFor(_s._account->id);
        if (count != _s._draftCount) _s._draftCount = count;
    } catch (const std::exception&) {
        // The count stays as it was.
    }
}

void MailPage::_onSentCopySaved() {
    // A sent mail's copy landed in a Sent mailbox: an open Sent view shows it.
    if (_sentView()) (void)_refreshCurrentList();
}

bool MailPage::_lacksSessionPassword(const EmailAccount& account) {
    // An empty password alone is not enough. The id also has to be among those whose password is
    // kept for the session, so an account that has none for another reason is not asked about.
    return account.password.isEmpty() && EmailAccountRepository::instance().sessionOnlyPasswords().contains(account.id);
}

// Asks for one password at a time and reloads the accounts once at the end, after the answers are
// stored. Ids that are unknown, already have a password or were asked before are passed over, and
// a dismissed dialog moves on to the next id.
QCoro::Task<> MailPage::_askSessionPasswords(QStringList accountIds) {
    const QStringList ids = accountIds;
    QPointer<MailPage> self(this);
    const int session = _session;
    auto& repo = EmailAccountRepository::instance();
    bool kept = false;
    for (const QString& id : ids) {
        // Looked up afresh for each id, since the repository may have changed during the previous
        // dialog and an older pointer could be stale. For the same reason it is not used again
        // after the wait below.
        const EmailAccount* account = repo.byId(id);
        if (!account || !_lacksSessionPassword(*account) || _s._passwordAsked.contains(id)) continue;
        // Marked before the dialog opens, so that neither a second run in the meantime nor one
        // after a dismissal asks again. _switchAccount() lifts the mark.
        _s._passwordAsked.insert(id);
        auto asking = MailSessionPasswordDialog::ask(this, *account);
        const std::optional<QString> typed = co_await std::move(asking);
        if (!self || session != _session) co_return;
        if (!typed) continue;
        // The store keeps it in memory while the keyring is away, and in the keyring once it is back.
        CredentialStore::instance().write(EmailAccountRepository::passwordName(id), *typed);
        kept = true;
    }
    if (!kept) co_return;
    try {
        // The typed passwords reach the account records through this reload. `_s._account` is a
        // copy and has to be renewed from the records afterwards.
        repo.reload();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[MAIL] accounts load failed: error=" << e.what();
        co_return;
    }
    if (_s._account)
        if (const EmailAccount* fresh = repo.byId(_s._account->id)) _s._account = *fresh;
}

// Leaves the unified view and drops what belonged to the previous one: open message, mailbox path,
// user folder, drafts and partial error. _changed() comes before the two loads, so the switch
// shows without waiting for the server. An unknown id changes nothing, not even the password mark.
void MailPage::_switchAccount(const QString& id) {
    const EmailAccount* account = EmailAccountRepository::instance().byId(id);
    if (!account) return;
    // Picking the account again is asking to enter its password after all.
    _s._passwordAsked.remove(id);
    _s._account = *account;
    _s._unifiedKind.reset();
    _s._partialError.reset();
    _s._current.reset();
    _s._currentBody.reset();
    _s._imapPath.reset();
    _s._userFolderId.reset();
    _s._view = QStringLiteral("INBOX");
    _s._drafts.clear();
    _s._narrowOpen = false;
    _changed();
    (void)_refreshImapMailboxes();
    (void)_fetchInbox();
}

QCoro::Task<> MailPage::_refreshImapMailboxes() {
    // This test also covers a missing account, which makes the dereference below valid. The
    // account is then copied, so the load keeps its own even if `_s._account` is replaced during
    // the wait.
    if (!_isImap()) co_return;
    const EmailAccount account = *_s._account;
    auto task = _loadBoxes(account);
    co_await std::move(task);
}

QCoro::Task<> MailPage::_openCompose() {
    auto task = _startCompose(ComposeMode::create);
    co_await std::move(task);
}

// While the dialog was open, accounts may have been added, edited or removed, so the state is
// matched to the repository again. With none left, the account, messages and selection are
// emptied. Otherwise the current account is kept in its fresh form or replaced by the first one.
QCoro::Task<> MailPage::_openAccountManager() {
    QPointer<MailPage> self(this);
    const int session = _session;
    auto dialog = EmailAccountsListDialog::show(this);
    co_await std::move(dialog);
    if (!self || session != _session) co_return;
    const auto& accounts = EmailAccountRepository::instance().accounts();
    if (accounts.isEmpty()) {
        _s._account.reset();
        _s._current.reset();
        _s._currentBody.reset();
        _s._anchor.reset();
        _s._messages.clear();
        _s._selected.clear();
        _changed();
        co_return;
    }
    const EmailAccount* kept = _s._account ? EmailAccountRepository::instance().byId(_s._account->id) : nullptr;
    _s._account = kept ? *kept : accounts.first();
    // Drops the cached mailboxes of removed accounts. erase() returns the next entry, so the
    // iterator is advanced by hand only when the entry stays; advancing after an erase as well
    // would skip one.
    for (auto it = _s._boxesByAccount.begin(); it != _s._boxesByAccount.end();) {
        if (EmailAccountRepository::instance().byId(it.key())) ++it;
        else it = _s._boxesByAccount.erase(it);
    }
    _changed();
    (void)_loadAllBoxes();
    (void)_refreshCurrentList();
}

// Leaves 360 for the reader while there is room: a layout of 1200 with folders at 220 allows a
// list of 620. A layout of 800 would allow 220, which is raised to 260, so there the reader gives
// way. Since the result is at least 260, it is a valid upper bound for the clamps that use it;
// std::clamp needs its low bound not to exceed the high one.
double MailPage::_listLimit() const { return std::clamp(_s._layoutW - _s._folderPaneW - 360.0, 260.0, 900.0); }

// The stored width is left alone and limited just for use, so a list squeezed by a small window
// gets its old width back when the window grows.
double MailPage::_listWidth() const { return std::clamp(_s._listPaneW, 260.0, _listLimit()); }

void MailPage::_dragFolderDivider(double d) {
    // A step of 25 from 370 stops at 380. A wider folder pane also lowers the list's limit, which
    // _relayout() picks up through _listWidth().
    _s._folderPaneW = std::clamp(_s._folderPaneW + d, 150.0, 380.0);
    _relayout();
}

void MailPage::_dragListDivider(double d) {
    // Starts from the width on screen, not the stored one. With 700 stored and a limit of 620, a
    // step of -10 gives 610 at once; counted from 700 it would give 690, be cut to 620, and the
    // divider would seem stuck.
    _s._listPaneW = std::clamp(_listWidth() + d, 260.0, _listLimit());
    _relayout();
}

void MailPage::_endDividerDrag(const QString& key) {
    try {
        // Written at the end of a drag and not at each step. A key other than the folder one is
        // taken as the list's.
        Preferences::instance().setDouble(key, key == kFolderWidthKey ? _s._folderPaneW : _s._listPaneW);
    } catch (const std::exception&) {
        // The width is a convenience; the next drag stores it again.
    }
}

bool MailPage::_isImap() const { return _s._account && _s._account->incomingType == u"imap"; }

bool MailPage::_pinching() const {
    // Two fingers down count at once. `_pinchUntil` covers the guard time counted from the press
    // of the added finger, even if one has been lifted since. UTC keeps a change of time zone or
    // summer time from stretching or cutting that span.
    return _s._pointers.size() >= 2 || (_s._pinchUntil && QDateTime::currentDateTimeUtc() < *_s._pinchUntil);
}

void MailPage::keyPressEvent(QKeyEvent* event) {
    // Esc steps back inside the narrow layout first, then leaves the screen from wherever the
    // focus is, once no child took the key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Accepted even where there is nothing to go back to, so a plain Esc does not travel on to
        // the parent widgets. Esc with a modifier is left to the base class.
        event->accept();
        if (_s._narrow && (_s._narrowInner() || _folderDrawer->isOpen() || _listDrawer->isOpen())) _narrowBack();
        else if (_onBack) _onBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MailPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize changes no mail data, so the layout alone is redone; _changed() would rebuild the
    // tree and the list at each step of the drag.
    _relayout();
}

bool MailPage::eventFilter(QObject* watched, QEvent* event) {
    // Acts as a click on the bar. Returning true ends the release here, so neither the bar nor the
    // switch below gets to see it.
    if (watched == _narrowFolderBar && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        _openFolderDrawer();
        return true;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto* w = qobject_cast<QWidget*>(watched);
        // Keeps to this page and its children in the page's own window. Events for menus, dialogs
        // and window objects that are not widgets come through the application filter too and are
        // passed over.
        if (!w || (w != this && !isAncestorOf(w)) || w->window() != window()) break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Menus open where the pointer last went down.
        if (event->type() == QEvent::MouseButtonPress) _s._lastPointerDown = mouse->globalPosition().toPoint();
        // A swipe from the leading edge opens the folder drawer.
        if (!_s._narrow) break;
        const QPoint at = mapFromGlobal(mouse->globalPosition().toPoint());
        if (event->type() == QEvent::MouseButtonPress) {
            // `at` is in page coordinates, whichever child was hit. A press that does not qualify
            // clears the start point, so a right-button press or one with a drawer open cannot
            // begin a swipe.
            _edgePress = (mouse->button() == Qt::LeftButton && at.x() < kDrawerEdge && !_folderDrawer->isOpen() &&
                          !_listDrawer->isOpen())
                             ? std::optional<QPoint>(at)
                             : std::nullopt;
        } else if (event->type() == QEvent::MouseMove && _edgePress && (mouse->buttons() & Qt::LeftButton)) {
            // With a start drag distance of 10, a press at x 5 opens the drawer from x 26 on, as
            // 21 is more than 20. The point is cleared before opening, so later moves of the same
            // swipe do nothing.
            if (at.x() - _edgePress->x() > 2 * QApplication::startDragDistance()) {
                _edgePress.reset();
                _openFolderDrawer();
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            _edgePress.reset();
        }
        break;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || (w != this && !isAncestorOf(w))) break;
        auto* touch = static_cast<QTouchEvent*>(event);
        // Taken before the points are applied, so the guard restarts when a finger has been added:
        // going from 1 to 2 or from 2 to 3 does it, lifting one of three does not. The ids form a
        // set, so the same event met again on a parent widget adds nothing.
        const int before = int(_s._pointers.size());
        for (const QEventPoint& p : touch->points()) {
            if (p.state() == QEventPoint::Pressed) _s._pointers.insert(p.id());
            else if (p.state() == QEventPoint::Released || event->type() == QEvent::TouchCancel) _s._pointers.remove(p.id());
        }
        // A cancelled gesture brings no releases, and ids left behind would count as fingers still
        // down.
        if (event->type() == QEvent::TouchCancel) _s._pointers.clear();
        // Two fingers mean a zoom: no long-press menu for a while after the second came down.
        if (_s._pointers.size() > 1 && int(_s._pointers.size()) > before)
            _s._pinchUntil = QDateTime::currentDateTimeUtc().addMSecs(kPinchGuardMs);
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void MailPage::_buildToolbar() {
    _toolbar = new QWidget(this);
    _toolbar->setObjectName(QStringLiteral("mail-toolbar"));
    auto* row = new QHBoxLayout(_toolbar);
    row->setContentsMargins(6, 4, 6, 4);
    const QColor ink(0x1D, 0x60, 0x73);
    auto* back = new QToolButton(_toolbar);
    back->setObjectName(QStringLiteral("mail-back"));
    back->setAutoRaise(true);
    back->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), ink, 20));
    back->setToolTip(mpTr("mailBackToLibrary"));
    connect(back, &QToolButton::clicked, this, [this] {
        if (_onBack) _onBack();
    });
    row->addWidget(back);
    auto* icon = new QLabel(_toolbar);
    icon->setPixmap(IconPainter::icon(IconFamily::line, QStringLiteral("mail"), ink, 20).pixmap(20, 20));
    row->addWidget(icon);
    auto* title = new QLabel(mpTr("mailTitle"), _toolbar);
    title->setObjectName(QStringLiteral("mail-title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    row->addWidget(title);
    row->addSpacing(12);
    _accountBox = new QComboBox(_toolbar);
    _accountBox->setObjectName(QStringLiteral("mail-account-box"));
    _accountBox->setFrame(false);
    _accountBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(_accountBox, &QComboBox::activated, this, [this](int index) {
        // `activated` comes from the user's choice and not from setCurrentIndex(). The flag also
        // blocks the handler while _refreshToolbar() is filling the box.
        if (_fillingAccounts) return;
        // An item's data is either "unified:" with a kind after it or an account id. The prefix
        // has 8 characters, so "unified:sent" gives "sent".
        const QString value = _accountBox->itemData(index).toString();
        if (value.startsWith(QLatin1String("unified:"))) (void)_openUnified(value.mid(8));
        else _switchAccount(value);
        // The user's choice has already moved the box's index; this puts it back in step with the
        // account now in `_s`.
        _refreshToolbar();
    });
    row->addWidget(_accountBox);
    row->addStretch(1);
    _composeButton = new QToolButton(_toolbar);
    _composeButton->setObjectName(QStringLiteral("mail-compose"));
    _composeButton->setAutoRaise(true);
    _composeButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _composeButton->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("edit"), ink, 16));
    _composeButton->setText(L10nService::instance().tr(QStringLiteral("mailCompose")));
    connect(_composeButton, &QToolButton::clicked, this, [this] { (void)_openCompose(); });
    row->addWidget(_composeButton);
    _fetchButton = new QToolButton(_toolbar);
    _fetchButton->setObjectName(QStringLiteral("mail-fetch"));
    _fetchButton->setAutoRaise(true);
    _fetchButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _fetchButton->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("south_west"), ink, 16));
    _fetchButton->setText(mpTr("mailFetch"));
    QFont small = _fetchButton->font();
    small.setPointSize(12);
    _fetchButton->setFont(small);
    _composeButton->setFont(small);
    connect(_fetchButton, &QToolButton::clicked, this, [this] { (void)_refreshCurrentList(); });
    row->addWidget(_fetchButton);
    row->addWidget(mpDivider(_toolbar, QFrame::VLine));
    const auto toolButton = [this, row, small](const char* name, const QString& icon, const char* label) {
        auto* b = new QToolButton(_toolbar);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIcon(IconPainter::icon(IconFamily::glyph, icon, QColor(0x1D, 0x60, 0x73), 16));
        b->setText(mpTr(label));
        b->setFont(small);
        row->addWidget(b);
        return b;
    };
    _replyButton = toolButton("mail-reply", QStringLiteral("arrow_back"), "mailReply");
    connect(_replyButton, &QToolButton::clicked, this, [this] { (void)_openReply(); });
    _forwardButton = toolButton("mail-forward", QStringLiteral("arrow_forward_ios"), "mailForward");
    connect(_forwardButton, &QToolButton::clicked, this, [this] { (void)_openForward(); });
    _deleteButton = toolButton("mail-delete", QStringLiteral("delete"), "mailDelete");
    connect(_deleteButton, &QToolButton::clicked, this, [this] { (void)_confirmDelete(); });
    _settingsButton = new QToolButton(_toolbar);
    _settingsButton->setObjectName(QStringLiteral("mail-settings"));
    _settingsButton->setAutoRaise(true);
    _settingsButton->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("settings"), ink, 20));
    _settingsButton->setToolTip(mpTr("mlay_accounts"));
    // InstantPopup opens the menu at the press, so the button needs no clicked handler of its own.
    _settingsButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(_settingsButton);
    QAction* accountsItem = menu->addAction(IconPainter::icon(IconFamily::line, QStringLiteral("people"), ink, 20), mpTr("mlay_accounts"));
    accountsItem->setData(QStringLiteral("accounts"));
    connect(accountsItem, &QAction::triggered, this, [this] { (void)_openAccountManager(); });
    QAction* signaturesItem = menu->addAction(IconPainter::icon(IconFamily::glyph, QStringLiteral("edit"), ink, 20), mpTr("msig_title"));
    signaturesItem->setData(QStringLiteral("signatures"));
    // The account is read when the item is chosen, so the dialog gets the one current at that
    // time, or none.
    connect(signaturesItem, &QAction::triggered, this, [this] { (void)showMailSignatureManager(this, _s._account); });
    _settingsButton->setMenu(menu);
    row->addWidget(_settingsButton);
}

// Sets the buttons and the account box from `_s` without changing it. Reply and forward need an
// open message, while delete is also enabled by a selection alone.
void MailPage::_refreshToolbar() {
    const auto& accounts = EmailAccountRepository::instance().accounts();
    _fetchButton->setEnabled(_s._account.has_value());
    _composeButton->setEnabled(_s._account.has_value());
    _replyButton->setEnabled(_s._current != nullptr);
    _forwardButton->setEnabled(_s._current != nullptr);
    _deleteButton->setEnabled(_s._current != nullptr || !_s._selected.isEmpty());
    _accountBox->setVisible(!accounts.isEmpty());
    // The items are made again only when the accounts or their colours changed.
    QStringList shape;
    // One string per account holds what its item shows, colour included, so comparing the lists
    // finds a rename or a new colour as well as an added account. Without the comparison each
    // refresh would make the items and their icons again.
    for (const EmailAccount& a : accounts)
        shape << a.id + u'|' + a.displayName + u'|' + a.emailAddress + u'|' + mailAccountColors().of(a.id).name();
    _fillingAccounts = true;
    if (shape != _accountItems) {
        _accountItems = shape;
        _accountBox->clear();
        for (const EmailAccount& a : accounts) {
            // The dot is drawn by its own widget, off screen. It is sized by hand since no layout
            // does it, and grab() turns it into a picture for the item.
            MailAccountDot dot(a.id, 9);
            dot.resize(dot.sizeHint());
            // A name made of blanks counts as missing, and the item then shows the address alone.
            const QString name = a.displayName.trimmed();
            const QString text = name.isEmpty() ? a.emailAddress : name + QStringLiteral(" (") + a.emailAddress + u')';
            _accountBox->addItem(QIcon(dot.grab()), text, a.id);
            const int i = _accountBox->count() - 1;
            _accountBox->setItemData(i, mailAccountColors().of(a.id), Qt::ForegroundRole);
            QFont semi = _accountBox->font();
            semi.setWeight(QFont::DemiBold);
            _accountBox->setItemData(i, semi, Qt::FontRole);
        }
        // With two accounts these are rows 0 and 1, the separator takes row 2, and the unified
        // views are rows 3 and 4. With one account they are left out, in line with
        // _initAccounts(), which then opens that account's own inbox.
        if (accounts.size() >= 2) {
            _accountBox->insertSeparator(_accountBox->count());
            _accountBox->addItem(mpTr("mailUnifiedInbox"), QStringLiteral("unified:inbox"));
            _accountBox->addItem(mpTr("mailUnifiedSent"), QStringLiteral("unified:sent"));
        }
    }
    // No account, or one that is not in the box, gives -1, which leaves the box without a current
    // item.
    const int at = _s._account ? _accountBox->findData(_s._account->id) : -1;
    if (_accountBox->currentIndex() != at) _accountBox->setCurrentIndex(at);
    _fillingAccounts = false;
}

void MailPage::_buildEmptyAccountsState() {
    _emptyState = new QWidget(_bodyStack);
    _emptyState->setObjectName(QStringLiteral("mail-empty-accounts"));
    auto* column = new QVBoxLayout(_emptyState);
    column->addStretch(1);
    auto* icon = new QLabel(_emptyState);
    icon->setPixmap(IconPainter::icon(IconFamily::line, QStringLiteral("mail"), QColor(0x90, 0xA4, 0xAE), 64).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* title = new QLabel(mpTr("mailNoAccountsTitle"), _emptyState);
    title->setObjectName(QStringLiteral("mail-empty-title"));
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setBold(true);
    scaleFontSize(f, f, 1, 3);
    title->setFont(f);
    column->addWidget(title);
    auto* hint = new QLabel(mpTr("mailNoAccountsHint"), _emptyState);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #757575;"));
    column->addWidget(hint);
    auto* add = new QPushButton(QStringLiteral("+  ") + mpTr("emailAdd"), _emptyState);
    add->setObjectName(QStringLiteral("mail-add-account"));
    add->setStyleSheet(QStringLiteral("QPushButton { background: #1D6073; color: white; border-radius: 4px; padding: 8px 18px; }"));
    connect(add, &QPushButton::clicked, this, [this] { (void)_openAccountManager(); });
    column->addWidget(add, 0, Qt::AlignHCenter);
    // The spare height is split 1 to 2, so the content sits above the middle: of 300 spare pixels
    // about 100 are on top.
    column->addStretch(2);
    _bodyStack->addWidget(_emptyState);
}

// Puts folder pane, divider, list pane, divider and reader in one row. The first two panes get
// fixed widths in _relayout(); the reader has the stretch and takes what is left.
void MailPage::_buildBody() {
    _panes = new QWidget(_bodyStack);
    _panes->setObjectName(QStringLiteral("mail-panes"));
    auto* row = new QHBoxLayout(_panes);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The folder tree comes later; its pane keeps its place and width.
    _folderPane = new QWidget(_panes);
    _folderPane->setObjectName(QStringLiteral("mail-folder-pane"));
    // A plain QWidget paints no background by itself. With autofill on, the Window colour of the
    // palette set below is drawn.
    _folderPane->setAutoFillBackground(true);
    QPalette light = _folderPane->palette();
    light.setColor(QPalette::Window, QColor(0xF7, 0xF9, 0xFA));
    _folderPane->setPalette(light);
    auto* treeColumn = new QVBoxLayout(_folderPane);
    treeColumn->setContentsMargins(0, 0, 0, 0);
    // The tree is given `_s` itself and so reads the page's live state. What it wants done comes
    // back through the callbacks set below, which are in place before the first _changed() builds
    // the tree.
    _tree = new MailFolderTree(_s, _folderPane);
    treeColumn->addWidget(_tree);
    _tree->changed = [this] { _changed(); };
    _tree->folderPicked = [this] { _folderPicked(); };
    _tree->openCompose = [this] { (void)_openCompose(); };
    _tree->fetchInbox = [this] { (void)_fetchInbox(); };
    _tree->selectImapMailbox = [this](const QString& path) { (void)_selectImapMailbox(path); };
    _tree->loadDrafts = [this] { (void)_loadDrafts(true); };
    _tree->openUnified = [this](const QString& kind) { (void)_openUnified(kind); };
    _tree->loadBoxes = [this](const EmailAccount& account) { (void)_loadBoxes(account); };
    _tree->refreshDraftCount = [this] { _refreshDraftCount(); };
    _tree->pinching = [this] { return _pinching(); };
    _opsHost = std::make_unique<MailPageOpsHost>(*this);
    _folderOps = new MailFolderOps(*_opsHost, this);
    _folderOps->wireTree(*_tree);
    _tree->dropToImapMailbox = [this](const QStringList& keys, const EmailAccount& account, const QString& path) {
        // Dropped rows arrive as keys and are turned into headers at the time of the drop. Each
        // gets a move of its own that is not awaited, so several can be under way together.
        for (const MailHeaderRef& h : _headersByKeys(keys)) (void)_moveCopy->_dropToImapMailbox(h, account, path);
    };
    _tree->dropToInbox = [this](const QStringList& keys, const EmailAccount&) {
        for (const MailHeaderRef& h : _headersByKeys(keys)) (void)_moveCopy->_dropToInbox(h);
    };
    _tree->dropToUserFolder = [this](const QStringList& keys, const QString& folderId) {
        for (const MailHeaderRef& h : _headersByKeys(keys)) _moveCopy->_dropToUserFolder(h, folderId);
    };
    MailFolderTree* tree = _tree;
    _tree->setTemplateSection(new MailTemplateFolderSection(
        _s._templateFolderId, [tree](const QString& id) { tree->_selectTemplateFolder(id); },
        [this] {
            // The folder and the open template are cleared together before one redraw, so the page
            // is not drawn with a template whose folder is no longer chosen.
            _s._templateFolderId.reset();
            _s._template.reset();
            _changed();
        }));
    row->addWidget(_folderPane);
    // The first callback takes the steps of a drag and lays the panes out again; the second one
    // stores the width when the drag is over.
    _folderResizer = new PaneResizer([this](double d) { _dragFolderDivider(d); },
                                         [this] { _endDividerDrag(kFolderWidthKey); }, _panes);
    _folderResizer->setObjectName(QStringLiteral("mail_pane_folder_w"));
    row->addWidget(_folderResizer);
    _buildListPane();
    row->addWidget(_listPane);
    _listResizer = new PaneResizer([this](double d) { _dragListDivider(d); }, [this] { _endDividerDrag(kListWidthKey); },
                                       _panes);
    _listResizer->setObjectName(QStringLiteral("mail_pane_list_w"));
    row->addWidget(_listResizer);
    _buildReaderPane();
    row->addWidget(_readerPane, 1);
    _bodyStack->addWidget(_panes);
}

// Fits the widgets to the current width without rebuilding tree or list. It runs on resizes, on
// divider drags and at the end of _changed(). A width equal to `kNarrowBelow` still counts as
// wide.
void MailPage::_relayout() {
    const bool wasNarrow = _s._narrow;
    _s._layoutW = width();
    _s._narrow = _s._layoutW < kNarrowBelow;
    _placeForLayout();
    _bodyStack->setCurrentWidget(_s._account ? _panes : _emptyState);
    if (!_s._narrow) {
        // Widths are kept as doubles, so fractions of drag steps add up, and are rounded here for
        // the widget. In the narrow layout neither is applied.
        _folderPane->setFixedWidth(int(std::lround(_s._folderPaneW)));
        _listPane->setFixedWidth(int(std::lround(_listWidth())));
    }
    // The reader follows its scroll in the narrow layout only.
    if (wasNarrow != _s._narrow) _refreshReader();
    _refreshNarrow();
}

// Sends the UpdateRequest of this window alone; other posted events stay in the queue. A hidden
// page has nothing to paint and skips it.
void MailPage::_paintNow() {
    // The screen's paint is a posted event of low priority: the work a fresh list leaves for the
    // next pass of the event loop (its cache save and prefetches) would run before it.
    if (isVisible()) QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
}

// Redraws the page from `_s`. The methods here call it after their last write to the state and
// before they start a load, so the new view is up while the data is on its way.
void MailPage::_changed() {
    _s._layoutW = width();
    // Set ahead of the refreshes, so that they work with the present layout. As the flag is then
    // up to date, _relayout() sees no change at the breakpoint and does not refresh the reader a
    // second time.
    _s._narrow = _s._layoutW < kNarrowBelow;
    _tree->_buildFolderTree();
    _refreshToolbar();
    _refreshListPane();
    _refreshReader();
    _relayout();
}

} // namespace zelvora
