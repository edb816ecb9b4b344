#include "ui/mail/mail_page.h"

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
#include "services/shell/signal_wait.h"
#include "ui/common/cascade_chip.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/flow_layout.h"
#include "ui/common/gestures/page_pop_guard.h"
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
#include "ui/mail/mail_role_look.h"
#include "ui/mail/mail_session_password_dialog.h"
#include "ui/mail/mail_view_translation.h"
#include "ui/theme/scaled_font.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDrag>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QPainter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QTouchEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zelvora {

namespace {

QString mpTr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

QFrame* mpDivider(QWidget* parent, QFrame::Shape shape = QFrame::HLine) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    if (shape == QFrame::HLine) line->setFixedHeight(1);
    else line->setFixedWidth(1);
    return line;
}

QString mpErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Rows of one server mailbox, marked with their account and mailbox.
QList<MailHeaderItem> mpStampBox(QList<MailHeaderItem> rows, const QString& accountId, const QString& path) {
    for (MailHeaderItem& h : rows) {
        h.acc = accountId;
        h.box = path;
    }
    return rows;
}

std::optional<QString> mpInboxBox(const EmailAccount& account) {
    if (account.incomingType == u"imap") return QStringLiteral("INBOX");
    return std::nullopt;
}

QProgressBar* mpBusyBar(QWidget* parent, const char* name, QSize size) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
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

QList<MailHeaderRef> mpRefs(const QList<MailHeaderItem>& rows) {
    QList<MailHeaderRef> out;
    out.reserve(rows.size());
    for (const MailHeaderItem& h : rows) out << std::make_shared<const MailHeaderItem>(h);
    return out;
}

} // namespace

// A pane divider: a 6-pixel strip with a line that takes horizontal drags anywhere on it.
class MailPaneResizer : public QWidget {
  public:
    MailPaneResizer(std::function<void(double)> onDelta, std::function<void()> onEnd, QWidget* parent)
        : QWidget(parent), _onDelta(std::move(onDelta)), _onEnd(std::move(onEnd)) {
        setFixedWidth(6);
        setCursor(Qt::SizeHorCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(2, 0, 3, 0);
        layout->addWidget(mpDivider(this, QFrame::VLine));
    }

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        _dragging = true;
        _lastX = e->globalPosition().x();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!_dragging) return;
        const double x = e->globalPosition().x();
        const double delta = x - _lastX;
        _lastX = x;
        if (delta != 0 && _onDelta) _onDelta(delta);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!_dragging || e->button() != Qt::LeftButton) return;
        _dragging = false;
        if (_onEnd) _onEnd();
    }

  private:
    std::function<void(double)> _onDelta;
    std::function<void()> _onEnd;
    bool _dragging = false;
    double _lastX = 0;
};

// One line of text, cut with an ellipsis at the label's width.
class MailElidedLabel : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QRect r = contentsRect();
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }
};

// What the moves ask of the page, answered by the page.
class MailPageMoveHost : public MailMoveCopyHost {
  public:
    explicit MailPageMoveHost(MailPage& page) : _page(page) {}
    MailPageState& pageState() override { return _page.pageState(); }
    void pageChanged() override { _page.pageChanged(); }
    std::optional<EmailAccount> accountFor(const MailHeaderItem& h) const override { return _page._accountFor(h); }
    std::optional<QString> mailboxFor(const MailHeaderItem& h) const override { return _page._mailboxFor(h); }
    std::optional<QString> effectiveId(const MailHeaderItem& h) const override { return MailPage::_effectiveId(h); }
    void loadBoxes(const EmailAccount& account) override { _page.loadBoxes(account); }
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

bool MailPageState::isSelected(const MailHeaderItem* h) const {
    return std::any_of(_selected.begin(), _selected.end(), [h](const MailHeaderRef& r) { return r.get() == h; });
}

MailPage::MailPage(std::function<void()> onBack, QWidget* parent, MailPageSource* source)
    : QWidget(parent), _onBack(std::move(onBack)), _source(source ? source : &MailPageSource::engine()) {
    setObjectName(QStringLiteral("mail-page"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    _composeHandle = new MailComposeHandle(this);
    _s._composeHandle = _composeHandle;
    _actions = new MailMessageActions(*this, *_source, this);
    _attachHost = std::make_unique<MailPageAttachHost>(*this);
    _attach = new MailAttachmentActions(*_attachHost);
    _imports = std::make_unique<MailAttachmentImports>(*_attachHost);
    _vtrHost = std::make_unique<MailPageVtrHost>(*this);
    _vtr = std::make_unique<MailViewTranslation>(*_vtrHost);
    _moveHost = std::make_unique<MailPageMoveHost>(*this);
    _moveCopy = new MailMoveCopy(*_moveHost);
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
        if (!_s._narrow || !(_s._narrowInner() || _folderDrawer->isOpen() || _listDrawer->isOpen())) return true;
        _narrowBack();
        return false;
    });

    auto& accounts = EmailAccountRepository::instance();
    connect(&accounts, &EmailAccountRepository::changed, this, [this] { _refreshToolbar(); });
    // A workspace switch forgets the old database's accounts: the screen starts afresh on the new ones.
    connect(&accounts, &EmailAccountRepository::accountsUnloaded, this, [this] { _onWorkspaceSwitched(); });
    connect(&mailAccountColors(), &MailAccountColors::changed, this, [this] {
        _refreshToolbar();
        if (_list) _list->mailModel()->setLook(_look());
    });
    connect(&emailService().sentCopySaved(), &MailCounter::changed, this, [this] { _onSentCopySaved(); });
    connect(&emailService().sentCopyFailed(), &MailSentCopyNotice::failed, this,
            [this] { _snack(L10nService::instance().tr(QStringLiteral("mailSentCopyFailed"))); });
    connect(&MailDraftRepository::instance(), &MailDraftRepository::changed, this, [this] { _onDraftsChanged(); });
    qApp->installEventFilter(this);

    ++_session;
    _loadPreferences();
    _changed();
    (void)_initAccounts();
}

MailPage::~MailPage() {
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

void MailPage::_resetState() {
    // The form count goes on: a form of the old workspace that closes late is no newer request.
    const int composeSeq = _s._composeSeq;
    _s = MailPageState{};
    _s._composeHandle = _composeHandle;
    _s._composeSeq = composeSeq;
    _shownReaderKey.clear();
}

void MailPage::_onWorkspaceSwitched() {
    ++_session;
    _resetState();
    _loadPreferences();
    _changed();
    QPointer<MailPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) (void)self->_initAccounts();
    });
}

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
        const EmailAccount* kept = repo.byId(_s._account->id);
        _s._account = kept ? *kept : repo.accounts().first();
    }
    _changed();
    (void)_loadAllBoxes();
    if (repo.accounts().size() == 1) (void)_fetchInbox();
    else (void)_openUnified(QStringLiteral("inbox"));
}

void MailPage::_refreshDraftCount() {
    if (!_s._account) return;
    try {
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
    return account.password.isEmpty() && EmailAccountRepository::instance().sessionOnlyPasswords().contains(account.id);
}

QCoro::Task<> MailPage::_askSessionPasswords(QStringList accountIds) {
    const QStringList ids = accountIds;
    QPointer<MailPage> self(this);
    const int session = _session;
    auto& repo = EmailAccountRepository::instance();
    bool kept = false;
    for (const QString& id : ids) {
        const EmailAccount* account = repo.byId(id);
        if (!account || !_lacksSessionPassword(*account) || _s._passwordAsked.contains(id)) continue;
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
        repo.reload();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[MAIL] accounts load failed: error=" << e.what();
        co_return;
    }
    if (_s._account)
        if (const EmailAccount* fresh = repo.byId(_s._account->id)) _s._account = *fresh;
}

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
    if (!_isImap()) co_return;
    const EmailAccount account = *_s._account;
    auto task = _loadBoxes(account);
    co_await std::move(task);
}

QCoro::Task<> MailPage::_openCompose() {
    auto task = _startCompose(ComposeMode::create);
    co_await std::move(task);
}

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
    for (auto it = _s._boxesByAccount.begin(); it != _s._boxesByAccount.end();) {
        if (EmailAccountRepository::instance().byId(it.key())) ++it;
        else it = _s._boxesByAccount.erase(it);
    }
    _changed();
    (void)_loadAllBoxes();
    (void)_refreshCurrentList();
}

double MailPage::_listLimit() const { return std::clamp(_s._layoutW - _s._folderPaneW - 360.0, 260.0, 900.0); }

double MailPage::_listWidth() const { return std::clamp(_s._listPaneW, 260.0, _listLimit()); }

void MailPage::_dragFolderDivider(double d) {
    _s._folderPaneW = std::clamp(_s._folderPaneW + d, 150.0, 380.0);
    _relayout();
}

void MailPage::_dragListDivider(double d) {
    _s._listPaneW = std::clamp(_listWidth() + d, 260.0, _listLimit());
    _relayout();
}

void MailPage::_endDividerDrag(const QString& key) {
    try {
        Preferences::instance().setDouble(key, key == kFolderWidthKey ? _s._folderPaneW : _s._listPaneW);
    } catch (const std::exception&) {
        // The width is a convenience; the next drag stores it again.
    }
}

bool MailPage::_isImap() const { return _s._account && _s._account->incomingType == u"imap"; }

bool MailPage::_pinching() const {
    return _s._pointers.size() >= 2 || (_s._pinchUntil && QDateTime::currentDateTimeUtc() < *_s._pinchUntil);
}

void MailPage::keyPressEvent(QKeyEvent* event) {
    // Esc steps back inside the narrow layout first, then leaves the screen from wherever the
    // focus is, once no child took the key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (_s._narrow && (_s._narrowInner() || _folderDrawer->isOpen() || _listDrawer->isOpen())) _narrowBack();
        else if (_onBack) _onBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MailPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _relayout();
}

bool MailPage::eventFilter(QObject* watched, QEvent* event) {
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
        if (!w || (w != this && !isAncestorOf(w)) || w->window() != window()) break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Menus open where the pointer last went down.
        if (event->type() == QEvent::MouseButtonPress) _s._lastPointerDown = mouse->globalPosition().toPoint();
        // A swipe from the leading edge opens the folder drawer.
        if (!_s._narrow) break;
        const QPoint at = mapFromGlobal(mouse->globalPosition().toPoint());
        if (event->type() == QEvent::MouseButtonPress) {
            _edgePress = (mouse->button() == Qt::LeftButton && at.x() < kDrawerEdge && !_folderDrawer->isOpen() &&
                          !_listDrawer->isOpen())
                             ? std::optional<QPoint>(at)
                             : std::nullopt;
        } else if (event->type() == QEvent::MouseMove && _edgePress && (mouse->buttons() & Qt::LeftButton)) {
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
        const int before = int(_s._pointers.size());
        for (const QEventPoint& p : touch->points()) {
            if (p.state() == QEventPoint::Pressed) _s._pointers.insert(p.id());
            else if (p.state() == QEventPoint::Released || event->type() == QEvent::TouchCancel) _s._pointers.remove(p.id());
        }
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
        if (_fillingAccounts) return;
        const QString value = _accountBox->itemData(index).toString();
        if (value.startsWith(QLatin1String("unified:"))) (void)_openUnified(value.mid(8));
        else _switchAccount(value);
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
    _settingsButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(_settingsButton);
    QAction* accountsItem = menu->addAction(IconPainter::icon(IconFamily::line, QStringLiteral("people"), ink, 20), mpTr("mlay_accounts"));
    accountsItem->setData(QStringLiteral("accounts"));
    connect(accountsItem, &QAction::triggered, this, [this] { (void)_openAccountManager(); });
    QAction* signaturesItem = menu->addAction(IconPainter::icon(IconFamily::glyph, QStringLiteral("edit"), ink, 20), mpTr("msig_title"));
    signaturesItem->setData(QStringLiteral("signatures"));
    connect(signaturesItem, &QAction::triggered, this, [this] { (void)showMailSignatureManager(this, _s._account); });
    _settingsButton->setMenu(menu);
    row->addWidget(_settingsButton);
}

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
    for (const EmailAccount& a : accounts)
        shape << a.id + u'|' + a.displayName + u'|' + a.emailAddress + u'|' + mailAccountColors().of(a.id).name();
    _fillingAccounts = true;
    if (shape != _accountItems) {
        _accountItems = shape;
        _accountBox->clear();
        for (const EmailAccount& a : accounts) {
            MailAccountDot dot(a.id, 9);
            dot.resize(dot.sizeHint());
            const QString name = a.displayName.trimmed();
            const QString text = name.isEmpty() ? a.emailAddress : name + QStringLiteral(" (") + a.emailAddress + u')';
            _accountBox->addItem(QIcon(dot.grab()), text, a.id);
            const int i = _accountBox->count() - 1;
            _accountBox->setItemData(i, mailAccountColors().of(a.id), Qt::ForegroundRole);
            QFont semi = _accountBox->font();
            semi.setWeight(QFont::DemiBold);
            _accountBox->setItemData(i, semi, Qt::FontRole);
        }
        if (accounts.size() >= 2) {
            _accountBox->insertSeparator(_accountBox->count());
            _accountBox->addItem(mpTr("mailUnifiedInbox"), QStringLiteral("unified:inbox"));
            _accountBox->addItem(mpTr("mailUnifiedSent"), QStringLiteral("unified:sent"));
        }
    }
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
    column->addStretch(2);
    _bodyStack->addWidget(_emptyState);
}

void MailPage::_buildBody() {
    _panes = new QWidget(_bodyStack);
    _panes->setObjectName(QStringLiteral("mail-panes"));
    auto* row = new QHBoxLayout(_panes);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The folder tree comes later; its pane keeps its place and width.
    _folderPane = new QWidget(_panes);
    _folderPane->setObjectName(QStringLiteral("mail-folder-pane"));
    _folderPane->setAutoFillBackground(true);
    QPalette light = _folderPane->palette();
    light.setColor(QPalette::Window, QColor(0xF7, 0xF9, 0xFA));
    _folderPane->setPalette(light);
    auto* treeColumn = new QVBoxLayout(_folderPane);
    treeColumn->setContentsMargins(0, 0, 0, 0);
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
            _s._templateFolderId.reset();
            _s._template.reset();
            _changed();
        }));
    row->addWidget(_folderPane);
    _folderResizer = new MailPaneResizer([this](double d) { _dragFolderDivider(d); },
                                         [this] { _endDividerDrag(kFolderWidthKey); }, _panes);
    _folderResizer->setObjectName(QStringLiteral("mail_pane_folder_w"));
    row->addWidget(_folderResizer);
    _buildListPane();
    row->addWidget(_listPane);
    _listResizer = new MailPaneResizer([this](double d) { _dragListDivider(d); }, [this] { _endDividerDrag(kListWidthKey); },
                                       _panes);
    _listResizer->setObjectName(QStringLiteral("mail_pane_list_w"));
    row->addWidget(_listResizer);
    _buildReaderPane();
    row->addWidget(_readerPane, 1);
    _bodyStack->addWidget(_panes);
}

void MailPage::_relayout() {
    const bool wasNarrow = _s._narrow;
    _s._layoutW = width();
    _s._narrow = _s._layoutW < kNarrowBelow;
    _placeForLayout();
    _bodyStack->setCurrentWidget(_s._account ? _panes : _emptyState);
    if (!_s._narrow) {
        _folderPane->setFixedWidth(int(std::lround(_s._folderPaneW)));
        _listPane->setFixedWidth(int(std::lround(_listWidth())));
    }
    // The reader follows its scroll in the narrow layout only.
    if (wasNarrow != _s._narrow) _refreshReader();
    _refreshNarrow();
}

void MailPage::_changed() {
    _s._layoutW = width();
    _s._narrow = _s._layoutW < kNarrowBelow;
    _tree->_buildFolderTree();
    _refreshToolbar();
    _refreshListPane();
    _refreshReader();
    _relayout();
}

// ---- views and loading ------------------------------------------------------------------------

bool MailPage::_inboxStill(const QString& accountId, int session) const {
    return session == _session && !_s._unifiedKind && _s._account && _s._account->id == accountId && !_s._imapPath;
}

bool MailPage::_boxStill(const QString& accountId, const QString& path, int session) const {
    return session == _session && _s._imapPath == path && _s._account && _s._account->id == accountId && !_s._unifiedKind;
}

MailHeaderItem MailPage::_stampInbox(MailHeaderItem h, const EmailAccount& account) {
    h.acc = account.id;
    if (!h.box && account.incomingType == u"imap") h.box = QStringLiteral("INBOX");
    return h;
}

QCoro::Task<> MailPage::_refreshCurrentList() {
    if (_s._unifiedKind) {
        (void)_loadAllBoxes();
        auto task = _fetchUnified();
        co_await std::move(task);
    } else if (_s._draftsSelected()) {
        auto task = _loadDrafts(true);
        co_await std::move(task);
    } else if (_s._view == u"IMAP_FOLDER" && _s._imapPath) {
        const QString path = *_s._imapPath;
        auto task = _selectImapMailbox(path);
        co_await std::move(task);
    } else {
        auto task = _fetchInbox();
        co_await std::move(task);
    }
}

QCoro::Task<bool> MailPage::_showCachedList(QString key, std::function<bool()> viewTest) {
    const std::function<bool()> test = viewTest;
    const QString cacheKey = key;
    QPointer<MailPage> self(this);
    std::optional<QList<MailHeaderItem>> cached;
    try {
        auto task = _source->loadListCache(cacheKey);
        cached = co_await std::move(task);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[MAIL] list cache read failed: key=" << cacheKey << "error=" << e.what();
        co_return false;
    }
    if (!cached || cached->isEmpty() || !self || !test() || !_s._loading) co_return false;
    _s.listLoaded(mpRefs(*cached));
    _s._loading = false;
    _s._bgRefreshing = true;
    _changed();
    co_return true;
}

QCoro::Task<> MailPage::_fetchInbox() {
    if (!_s._account) co_return;
    EmailAccount account = *_s._account;
    const int session = _session;
    QPointer<MailPage> self(this);
    _s._loading = true;
    _s._listError.reset();
    _s._partialError.reset();
    _s._messages.clear();
    _s._selected.clear();
    _s._anchor.reset();
    _changed();
    if (_lacksSessionPassword(account)) {
        auto asking = _askSessionPasswords({account.id});
        co_await std::move(asking);
        if (!self || !_inboxStill(account.id, session)) co_return;
        const EmailAccount* fresh = EmailAccountRepository::instance().byId(account.id);
        if (!fresh || _lacksSessionPassword(*fresh)) {
            _s._loading = false;
            _s._listError = mpTr("mailSessionPasswordMissing");
            _changed();
            co_return;
        }
        account = *fresh;
    }
    // Drafts written while offline go up with the next look at the inbox.
    if (account.incomingType == u"imap") _source->syncPendingDrafts(account);
    _refreshDraftCount();
    const QString key = account.id + QStringLiteral("|INBOX");
    const std::function<bool()> test = [self, id = account.id, session] { return self && self->_inboxStill(id, session); };
    auto cacheTask = _showCachedList(key, test);
    const bool cached = co_await std::move(cacheTask);
    if (!self) co_return;
    try {
        auto task = _source->fetchInbox(account);
        const QList<MailHeaderItem> rows = co_await std::move(task);
        if (!self || !_inboxStill(account.id, session)) co_return;
        QList<MailHeaderItem> stamped;
        for (const MailHeaderItem& h : rows) stamped << _stampInbox(h, account);
        _s.listLoaded(mpRefs(stamped));
        _s._loading = false;
        _s._bgRefreshing = false;
        _changed();
        _source->saveListCache(key, stamped);
        _source->prefetchBodies(account, stamped, mpInboxBox(account), 3);
        if (account.incomingType == u"imap") (void)_loadBoxes(account);
    } catch (const std::exception& e) {
        if (!self || !_inboxStill(account.id, session)) co_return;
        _s._bgRefreshing = false;
        if (cached) _s._partialError = mpErrorText(e);
        else _s._listError = mpErrorText(e);
        _s._loading = false;
        _changed();
    }
}

QCoro::Task<QList<MailHeaderItem>> MailPage::_fetchBox(EmailAccount account, QString path, bool withTo) {
    const EmailAccount a = account;
    const QString p = path;
    auto task = _source->fetchBox(a, p, withTo);
    QList<MailHeaderItem> rows = co_await std::move(task);
    co_return rows;
}

QCoro::Task<> MailPage::_selectImapMailbox(QString path) {
    if (!_s._account) co_return;
    const QString p = path;
    const EmailAccount account = *_s._account;
    const int session = _session;
    QPointer<MailPage> self(this);
    _folderPicked();
    _s._unifiedKind.reset();
    _s._templateFolderId.reset();
    _s._narrowOpen = false;
    _s._view = QStringLiteral("IMAP_FOLDER");
    _s._imapPath = p;
    _s._userFolderId.reset();
    _s._current.reset();
    _s._currentBody.reset();
    _s._loading = true;
    _s._listError.reset();
    _s._messages.clear();
    _s._selected.clear();
    _s._anchor.reset();
    _changed();
    const QString key = account.id + u'|' + p;
    const std::function<bool()> test = [self, id = account.id, p, session] { return self && self->_boxStill(id, p, session); };
    auto cacheTask = _showCachedList(key, test);
    co_await std::move(cacheTask);
    if (!self) co_return;
    const auto entry = _s._boxesByAccount.constFind(account.id);
    const bool withTo = entry != _s._boxesByAccount.constEnd() && entry->pathOf(MailboxRole::sent) == p;
    try {
        auto task = _fetchBox(account, p, withTo);
        const QList<MailHeaderItem> rows = co_await std::move(task);
        if (!self || !_boxStill(account.id, p, session)) co_return;
        const QList<MailHeaderItem> stamped = mpStampBox(rows, account.id, p);
        _s.listLoaded(mpRefs(stamped));
        _s._loading = false;
        _s._bgRefreshing = false;
        _changed();
        _source->saveListCache(key, stamped);
        _source->prefetchBodies(account, stamped, p, 3);
    } catch (const std::exception& e) {
        if (!self || session != _session || _s._imapPath != p) co_return;
        _s._listError = mpErrorText(e);
        _s._loading = false;
        _s._bgRefreshing = false;
        _changed();
    }
}

QCoro::Task<> MailPage::_openUnified(QString kind) {
    const QString k = kind;
    _folderPicked();
    _s._unifiedKind = k;
    _s._view = QStringLiteral("UNIFIED");
    _s._templateFolderId.reset();
    _s._template.reset();
    _s._narrowOpen = false;
    _s._imapPath.reset();
    _s._userFolderId.reset();
    _s._current.reset();
    _s._currentBody.reset();
    _changed();
    auto task = _fetchUnified();
    co_await std::move(task);
}

QCoro::Task<QList<MailHeaderItem>> MailPage::_fetchUnified_one(EmailAccount account, QString kind, QStringList* errors) {
    const EmailAccount a = account;
    const QString k = kind;
    QStringList* errs = errors;
    QPointer<MailPage> self(this);
    const int session = _session;
    try {
        if (k == u"inbox") {
            auto task = _source->fetchInbox(a);
            const QList<MailHeaderItem> rows = co_await std::move(task);
            QList<MailHeaderItem> stamped;
            for (const MailHeaderItem& h : rows) stamped << _stampInbox(h, a);
            if (self && session == _session) _source->prefetchBodies(a, stamped, mpInboxBox(a), 2);
            co_return stamped;
        }
        if (a.incomingType != u"imap") co_return QList<MailHeaderItem>{};
        std::optional<MailAccountBoxes> boxes;
        if (const auto it = _s._boxesByAccount.constFind(a.id); it != _s._boxesByAccount.constEnd()) {
            boxes = *it;
        } else {
            auto task = _loadBoxes(a);
            boxes = co_await std::move(task);
        }
        const std::optional<QString> sent = boxes ? boxes->pathOf(MailboxRole::sent) : std::nullopt;
        if (!sent || !self) co_return QList<MailHeaderItem>{};
        const QString path = *sent;
        auto task = _fetchBox(a, path, true);
        const QList<MailHeaderItem> rows = co_await std::move(task);
        QList<MailHeaderItem> stamped = mpStampBox(rows, a.id, path);
        co_return stamped;
    } catch (const std::exception& e) {
        errs->append(a.emailAddress + QStringLiteral(": ") + mpErrorText(e));
    }
    co_return QList<MailHeaderItem>{};
}

QCoro::Task<> MailPage::_fetchUnified() {
    if (!_s._unifiedKind) co_return;
    const QString kind = *_s._unifiedKind;
    const int session = _session;
    QPointer<MailPage> self(this);
    const QList<EmailAccount> accounts = EmailAccountRepository::instance().accounts();
    _s._loading = true;
    _s._listError.reset();
    _s._partialError.reset();
    _s._messages.clear();
    _s._selected.clear();
    _s._anchor.reset();
    _changed();
    const QString key = QStringLiteral("unified:") + kind;
    const std::function<bool()> test = [self, kind, session] {
        return self && session == self->_session && self->_s._unifiedKind == kind;
    };
    auto cacheTask = _showCachedList(key, test);
    const bool cached = co_await std::move(cacheTask);
    if (!self) co_return;
    // Every account at once; each keeps its own error lines, joined in the accounts' order.
    std::vector<QStringList> errors(size_t(accounts.size()));
    std::vector<QCoro::Task<QList<MailHeaderItem>>> tasks;
    tasks.reserve(size_t(accounts.size()));
    for (qsizetype i = 0; i < accounts.size(); ++i) tasks.push_back(_fetchUnified_one(accounts[i], kind, &errors[size_t(i)]));
    QList<QList<MailHeaderItem>> lists;
    for (auto& task : tasks) lists << co_await std::move(task);
    if (!self || !test()) co_return;
    const QList<MailHeaderItem> merged = mailMergeNewestFirst(lists);
    QStringList lines;
    for (const QStringList& e : errors) lines += e;
    _s._bgRefreshing = false;
    if (!(merged.isEmpty() && !lines.isEmpty() && cached)) _s.listLoaded(mpRefs(merged));
    _s._loading = false;
    if (!lines.isEmpty()) {
        if (!merged.isEmpty() || cached) _s._partialError = lines.join(u'\n');
        else _s._listError = lines.join(u'\n');
    }
    _changed();
    if (!merged.isEmpty()) _source->saveListCache(key, merged);
}

QCoro::Task<> MailPage::_loadAllBoxes() {
    const QList<EmailAccount> accounts = EmailAccountRepository::instance().accounts();
    std::vector<QCoro::Task<std::optional<MailAccountBoxes>>> tasks;
    for (const EmailAccount& a : accounts) tasks.push_back(_loadBoxes(a));
    for (auto& task : tasks) co_await std::move(task);
}

QCoro::Task<std::optional<MailAccountBoxes>> MailPage::_loadBoxes(EmailAccount account) {
    const EmailAccount a = account;
    const auto current = [this, id = a.id]() -> std::optional<MailAccountBoxes> {
        const auto it = _s._boxesByAccount.constFind(id);
        if (it == _s._boxesByAccount.constEnd()) return std::nullopt;
        return *it;
    };
    // One request per account at a time: a second caller gets what is known now.
    if (_s._boxesLoading.contains(a.id)) co_return current();
    const int session = _session;
    QPointer<MailPage> self(this);
    _s._boxesLoading.insert(a.id);
    std::optional<MailAccountBoxes> result;
    try {
        auto task = _source->listBoxes(a);
        MailAccountBoxes boxes = co_await std::move(task);
        if (self && session == _session) _s._boxesByAccount.insert(a.id, boxes);
        result = boxes;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[MAIL] mailbox list failed: account=" << a.id << "error=" << e.what();
    }
    if (!self || session != _session) co_return std::nullopt;
    _s._boxesLoading.remove(a.id);
    if (!result) co_return current();
    co_return result;
}

std::optional<QString> MailPage::_messageKey(const MailHeaderItem& h) {
    if (h.uid) return QStringLiteral("uid:") + QString::number(*h.uid);
    if (h.seq) return QStringLiteral("seq:") + QString::number(*h.seq);
    if (h.mid) {
        const QString mid = h.mid->trimmed();
        if (!mid.isEmpty()) return QStringLiteral("msgid:") + mid;
    }
    return std::nullopt;
}

std::optional<QString> MailPage::_mailboxFor(const MailHeaderItem& h) const {
    if (!h.box) return (_s._view == u"IMAP_FOLDER") ? _s._imapPath : std::nullopt;
    if (h.box->compare(QLatin1String("INBOX"), Qt::CaseInsensitive) == 0) return std::nullopt;
    return h.box;
}

std::optional<EmailAccount> MailPage::_accountFor(const MailHeaderItem& h) const {
    if (h.acc)
        if (const EmailAccount* a = EmailAccountRepository::instance().byId(*h.acc)) return *a;
    return _s._account;
}

bool MailPage::_stillSelected(const MailHeaderRef& header, const std::optional<QString>& key) const {
    if (!_s._current) return false;
    if (_s._current == header) return true;
    return key && _messageKey(*_s._current) == key;
}

QCoro::Task<> MailPage::_selectMessage(MailHeaderRef header) {
    const MailHeaderRef h = header;
    QPointer<MailPage> self(this);
    const int session = _session;
    if (const auto b = _accountFor(*h); b && (!_s._account || _s._account->id != b->id)) _s._account = *b;
    const std::optional<QString> key = _messageKey(*h);
    std::optional<QString> translation;
    if (_s._account && key) {
        try {
            if (const auto stored = MailTranslationRepository::instance().translationFor(_s._account->id, *key))
                translation = stored->translation;
        } catch (const std::exception&) {
            // No stored translation is shown.
        }
    }
    std::optional<MailBody> cached;
    if (_s._account) cached = _source->cachedBody(*_s._account, _mailboxFor(*h), h->uid);
    _s._current = h;
    _s._currentBody = cached;
    _s._bodyLoading = !cached.has_value();
    _s._bodyError.reset();
    _s._vtrText = translation;
    _changed();
    if (cached) co_return;
    if (!_s._account) {
        _s._bodyLoading = false;
        _changed();
        co_return;
    }
    const EmailAccount account = *_s._account;
    const std::optional<QString> box = _mailboxFor(*h);
    try {
        auto task = _source->fetchMessage(account, box, h->seq, h->uid);
        const MailBody body = co_await std::move(task);
        if (!self || session != _session || !_stillSelected(h, key)) co_return;
        _s._currentBody = body;
        _s._bodyLoading = false;
        _changed();
    } catch (const std::exception& e) {
        if (!self || session != _session || !_stillSelected(h, key)) co_return;
        _s._bodyError = mpErrorText(e);
        _s._bodyLoading = false;
        _changed();
    }
}

// ---- list and selection -----------------------------------------------------------------------

void MailPage::_buildListPane() {
    _listPane = new QWidget(_panes);
    _listPane->setObjectName(QStringLiteral("mail-list-pane"));
    _middleColumn = new QVBoxLayout(_listPane);
    _middleColumn->setContentsMargins(0, 0, 0, 0);
    _middleColumn->setSpacing(0);
    // The message or drafts list; a template folder's panes take its place.
    _listBody = new QWidget(_listPane);
    _middleColumn->addWidget(_listBody, 1);
    auto* column = new QVBoxLayout(_listBody);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(4);
    _search = new QLineEdit(_listPane);
    _search->setObjectName(QStringLiteral("mail-search"));
    _search->setPlaceholderText(mpTr("mailSearchHint"));
    _search->setClearButtonEnabled(true);
    _search->addAction(IconPainter::icon(IconFamily::line, QStringLiteral("explore"), QColor(0x75, 0x75, 0x75), 16),
                       QLineEdit::LeadingPosition);
    connect(_search, &QLineEdit::returnPressed, this, [this] { _addSearchTerm(_search->text()); });
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(6, 0, 6, 0);
    searchRow->addWidget(_search);
    column->addLayout(searchRow);
    _chipsBox = new QWidget(_listPane);
    _chips = new FlowLayout(_chipsBox, 4, 4);
    _chips->setContentsMargins(6, 0, 6, 0);
    _chipsBox->setVisible(false);
    column->addWidget(_chipsBox);
    _bgRefresh = new QProgressBar(_listPane);
    _bgRefresh->setObjectName(QStringLiteral("mail-bg-refresh"));
    _bgRefresh->setRange(0, 0);
    _bgRefresh->setTextVisible(false);
    _bgRefresh->setFixedHeight(2);
    _bgRefresh->setVisible(false);
    column->addWidget(_bgRefresh);

    _listStack = new QStackedWidget(_listPane);
    auto* loading = new QWidget(_listStack);
    loading->setObjectName(QStringLiteral("mail-list-loading"));
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(mpBusyBar(loading, "mail-list-spinner", QSize(120, 6)), 0, Qt::AlignCenter);
    _listStack->addWidget(loading);

    QWidget* error = mpFailureBox(_listStack, "mail-list-error", style()->standardIcon(QStyle::SP_MessageBoxCritical),
                                  mpTr("mailFetchError"), &_errorText);
    auto* errorColumn = static_cast<QVBoxLayout*>(error->layout());
    QFont bold = errorColumn->itemAt(2)->widget()->font();
    bold.setBold(true);
    errorColumn->itemAt(2)->widget()->setFont(bold);
    _errorText->setStyleSheet(QStringLiteral("color: #757575; font-size: 11px;"));
    auto* retry = new QPushButton(mpTr("mailRetry"), error);
    retry->setObjectName(QStringLiteral("mail-retry"));
    connect(retry, &QPushButton::clicked, this, [this] { (void)_refreshCurrentList(); });
    errorColumn->insertWidget(4, retry, 0, Qt::AlignHCenter);
    _listStack->addWidget(error);

    _emptyText = new QLabel(mpTr("mailEmptyFolder"), _listStack);
    _emptyText->setObjectName(QStringLiteral("mail-empty-folder"));
    _emptyText->setAlignment(Qt::AlignCenter);
    _emptyText->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    _listStack->addWidget(_emptyText);

    _listColumn = new QWidget(_listStack);
    auto* listColumn = new QVBoxLayout(_listColumn);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    _partialStrip = new MailElidedLabel(_listColumn);
    _partialStrip->setObjectName(QStringLiteral("mail-partial-error"));
    _partialStrip->setContentsMargins(8, 4, 8, 4);
    _partialStrip->setAutoFillBackground(true);
    QPalette amber = _partialStrip->palette();
    amber.setColor(QPalette::Window, QColor(0xFF, 0xF3, 0xE0));
    amber.setColor(QPalette::WindowText, QColor(0xB2, 0x6A, 0x00));
    _partialStrip->setPalette(amber);
    listColumn->addWidget(_partialStrip);
    _selectionBar = new QWidget(_listColumn);
    _selectionBar->setObjectName(QStringLiteral("mail-selection-bar"));
    auto* bar = new QHBoxLayout(_selectionBar);
    bar->setContentsMargins(6, 2, 6, 2);
    _selectAll = new QCheckBox(_selectionBar);
    _selectAll->setObjectName(QStringLiteral("mail-select-all"));
    _selectAll->setTristate(true);
    connect(_selectAll, &QCheckBox::clicked, this, [this] { _toggleAllVisible(); });
    bar->addWidget(_selectAll);
    _selectedLabel = new QLabel(_selectionBar);
    _selectedLabel->setObjectName(QStringLiteral("mail-selected-label"));
    bar->addWidget(_selectedLabel, 1);
    _emptyTrashButton = new QToolButton(_selectionBar);
    _emptyTrashButton->setObjectName(QStringLiteral("mail-empty-trash"));
    _emptyTrashButton->setAutoRaise(true);
    _emptyTrashButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _emptyTrashButton->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("delete_forever"), QColor(0xD3, 0x2F, 0x2F), 16));
    _emptyTrashButton->setText(mpTr("mailEmptyTrash"));
    _emptyTrashButton->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    connect(_emptyTrashButton, &QToolButton::clicked, this, [this] {
        const std::optional<QString> path = _trashViewPath();
        if (_s._account && path) (void)_actions->_emptyTrash(*_s._account, *path);
    });
    bar->addWidget(_emptyTrashButton);
    _deleteSelectedButton = new QToolButton(_selectionBar);
    _deleteSelectedButton->setObjectName(QStringLiteral("mail-delete-selected"));
    _deleteSelectedButton->setAutoRaise(true);
    _deleteSelectedButton->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("delete"), QColor(0x61, 0x61, 0x61), 16));
    _deleteSelectedButton->setToolTip(mpTr("mailDeleteSelectedTip"));
    connect(_deleteSelectedButton, &QToolButton::clicked, this, [this] { (void)_deleteNow(); });
    bar->addWidget(_deleteSelectedButton);
    _clearButton = new QToolButton(_selectionBar);
    _clearButton->setObjectName(QStringLiteral("mail-clear-selection"));
    _clearButton->setAutoRaise(true);
    _clearButton->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), QColor(0x61, 0x61, 0x61), 16));
    _clearButton->setToolTip(mpTr("mailClearSelection"));
    connect(_clearButton, &QToolButton::clicked, this, [this] { _clearSelection(); });
    bar->addWidget(_clearButton);
    listColumn->addWidget(_selectionBar);
    listColumn->addWidget(mpDivider(_listColumn));
    _searchEmpty = new QLabel(mpTr("mailSearchEmpty"), _listColumn);
    _searchEmpty->setObjectName(QStringLiteral("mail-search-empty"));
    _searchEmpty->setAlignment(Qt::AlignCenter);
    _searchEmpty->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    listColumn->addWidget(_searchEmpty, 1);
    _list = new MailListView(_listColumn);
    _list->onPress = [this](int row, Qt::KeyboardModifiers mods, bool onCheck) {
        const QList<MailHeaderRef> visible = _list->mailModel()->rows();
        if (row < 0 || row >= visible.size()) return;
        if (onCheck) _toggleChecked(row, visible[row]);
        else _onMessageTap(row, visible[row], visible, mods);
    };
    _list->onKey = [this](QKeyEvent* event) { return _onListKey(event, _list->mailModel()->rows()); };
    _list->onMenu = [this](int row, bool longPress) { _openRowMenu(row, longPress, _list->mailModel()->rows()); };
    _list->onDrag = [this](int row) { _dragRow(row, _list->mailModel()->rows()); };
    listColumn->addWidget(_list, 1);
    _listStack->addWidget(_listColumn);
    _draftsList = new MailDraftsList(_listStack);
    _draftsList->onOpen = [this](const MailDraftListItem& item) { (void)_openDraft(item); };
    _draftsList->onDelete = [this](const MailDraftListItem& item) { (void)_deleteDraft(item); };
    _listStack->addWidget(_draftsList);
    column->addWidget(_listStack, 1);
}

MailListModel::Look MailPage::_look() const {
    MailListModel::Look look;
    look.current = _s._current.get();
    for (const MailHeaderRef& h : _s._selected) look.selected.insert(h.get());
    look.accounts = _s._unifiedKind.has_value() && EmailAccountRepository::instance().accounts().size() >= 2;
    look.sentView = _sentView();
    look.accountLabel = [](const QString& id) {
        const EmailAccount* a = EmailAccountRepository::instance().byId(id);
        return a ? a->emailAddress : QString();
    };
    look.accountColor = [](const QString& id) { return mailAccountColors().of(id); };
    return look;
}

std::optional<QString> MailPage::_effectiveId(const MailHeaderItem& h) {
    if (h.mid && !h.mid->trimmed().isEmpty()) return h.mid->trimmed();
    if (h.seq) return QStringLiteral("seq:") + QString::number(*h.seq);
    if (h.uid) return QStringLiteral("uid:") + QString::number(*h.uid);
    return std::nullopt;
}

QList<MailHeaderRef> MailPage::_partitioned() const {
    // Device folders hold messages of accounts without server folders: the inbox shows what no
    // folder holds, an open folder only its own.
    if (!_s._account || _isImap()) return _s._messages;
    const bool inbox = !_s._userFolderId && _s._view == u"INBOX";
    if (!inbox && !_s._userFolderId) return _s._messages;
    auto& folders = MailFolderRepository::instance();
    QList<MailHeaderRef> out;
    for (const MailHeaderRef& h : _s._messages) {
        const std::optional<QString> key = _effectiveId(*h);
        const std::optional<QString> folder = key ? folders.folderIdForMessage(_s._account->id, *key) : std::nullopt;
        if (inbox ? !folder : folder == _s._userFolderId) out << h;
    }
    return out;
}

QList<MailHeaderRef> MailPage::_visibleList() const {
    const QList<MailHeaderRef> kept = _partitioned();
    if (_s._searchTerms.isEmpty()) return kept;
    QStringList terms;
    for (const QString& t : _s._searchTerms) terms << t.toLower();
    QList<MailHeaderRef> out;
    for (const MailHeaderRef& h : kept) {
        const QString s = h->s.toLower(), fn = h->fn.toLower(), fa = h->fa.toLower();
        for (const QString& t : terms)
            if (s.contains(t) || fn.contains(t) || fa.contains(t)) {
                out << h;
                break;
            }
    }
    return out;
}

void MailPage::_refreshMiddle() {
    QString key;
    if (_s._templateFolderId) {
        const bool preview = _s._narrow && _s._narrowOpen && _s._template;
        key = *_s._templateFolderId + (preview ? QStringLiteral("|preview|") + _s._template->id + u'|' + _s._template->name +
                                                     u'|' + _s._template->subject + u'|' + _s._template->body
                                               : QStringLiteral("|list|") + (_s._narrow ? u'n' : u'w') +
                                                     (_s._inlineCompose ? u'i' : u'-'));
    }
    if (key != _middleKey) {
        _middleKey = key;
        if (_middleTemplates) {
            _middleColumn->removeWidget(_middleTemplates);
            _middleTemplates->hide();
            _middleTemplates->deleteLater();
        }
        if (!key.isEmpty()) {
            _middleTemplates = _middleTemplateContent(_s._narrow);
            _middleColumn->addWidget(_middleTemplates, 1);
            _middleTemplates->show();
        }
    }
    if (auto* list = qobject_cast<MailTemplateListPane*>(_middleTemplates.data()))
        list->setSelectedTemplateId(_s._template ? std::optional<QString>(_s._template->id) : std::nullopt);
    _listBody->setVisible(key.isEmpty());
}

QWidget* MailPage::_middleTemplateContent(bool narrow) {
    QPointer<MailPage> self(this);
    if (narrow && _s._narrowOpen && _s._template) return _templatePreviewContent(true);
    MailTemplateListPane::InsertCallback onInsert;
    if (!narrow && _s._inlineCompose)
        onInsert = [self](MailTemplate t) -> QCoro::Task<> {
            if (!self) co_return;
            auto inserting = self->_insertTemplate(t);
            co_await std::move(inserting);
        };
    auto* pane = new MailTemplateListPane(
        *_s._templateFolderId, _s._template ? std::optional<QString>(_s._template->id) : std::nullopt,
        [self, narrow](const MailTemplate& t) {
            if (!self) return;
            self->_s._template = t;
            if (narrow) self->_s._narrowOpen = true;
            self->_changed();
        },
        onInsert, _listPane);
    pane->setObjectName(QStringLiteral("mail-template-list"));
    return pane;
}

QWidget* MailPage::_templatePreviewContent(bool narrow) {
    QPointer<MailPage> self(this);
    std::function<void()> onBack;
    if (narrow)
        onBack = [self] {
            if (!self) return;
            self->_s._narrowOpen = false;
            self->_changed();
        };
    auto* pane = new MailTemplatePreviewPane(
        _s._template,
        [self](const MailTemplate& t) {
            if (self) (void)self->_startCompose(ComposeMode::create, std::nullopt, nullptr, std::nullopt, t);
        },
        [self](const std::optional<MailTemplate>& t) {
            if (!self) return;
            self->_s._template = t;
            // A deleted template leaves its preview for the list.
            if (!t) self->_s._narrowOpen = false;
            self->_changed();
        },
        onBack, narrow ? _listPane : _readerPane);
    pane->setObjectName(QStringLiteral("mail-template-preview"));
    return pane;
}

void MailPage::_refreshListPane() {
    _refreshMiddle();
    if (_s._draftsSelected()) {
        _bgRefresh->setVisible(false);
        _buildDraftsList();
        _listStack->setCurrentWidget(_draftsList);
        return;
    }
    _bgRefresh->setVisible(_s._bgRefreshing);
    if (_s._loading) {
        _listStack->setCurrentIndex(0);
        return;
    }
    if (_s._listError) {
        _errorText->setText(*_s._listError);
        _errorText->setToolTip(*_s._listError);
        _listStack->setCurrentIndex(1);
        return;
    }
    if (_s._messages.isEmpty() || _partitioned().isEmpty()) {
        _listStack->setCurrentIndex(2);
        return;
    }
    _listStack->setCurrentWidget(_listColumn);
    const QList<MailHeaderRef> visible = _visibleList();
    _partialStrip->setVisible(_s._partialError.has_value());
    if (_s._partialError) {
        const QString first = _s._partialError->section(u'\n', 0, 0);
        const QString text = L10nService::instance().t(QStringLiteral("mbox_partialError"), {{QStringLiteral("e"), first}});
        _partialStrip->setText(QStringLiteral("\u26A0 ") + text);
        _partialStrip->setToolTip(*_s._partialError);
    }
    _selectionBar->setVisible(!visible.isEmpty());
    _searchEmpty->setVisible(visible.isEmpty());
    _list->setVisible(!visible.isEmpty());
    MailListModel* model = _list->mailModel();
    if (model->rows() != visible) model->setRows(visible);
    model->setLook(_look());
    const bool all = !visible.isEmpty() && std::all_of(visible.begin(), visible.end(), [this](const MailHeaderRef& h) {
        return _s.isSelected(h.get());
    });
    _selectAll->setCheckState(all ? Qt::Checked : _s._selected.isEmpty() ? Qt::Unchecked : Qt::PartiallyChecked);
    _selectedLabel->setText(_s._selected.isEmpty()
                                ? mpTr("mailSelectAll")
                                : L10nService::instance().t(QStringLiteral("mailSelectedN"),
                                                            {{QStringLiteral("n"), QString::number(_s._selected.size())}}));
    _clearButton->setVisible(!_s._selected.isEmpty());
    _deleteSelectedButton->setVisible(!_s._selected.isEmpty());
    _emptyTrashButton->setVisible(_s._selected.isEmpty() && _trashViewPath() && !visible.isEmpty());
}

QString MailPage::searchChipLabel(int index, const QString& term) {
    if (L10nService::instance().uiLanguage() == u"ko")
        return QString::number(index + 1) + QStringLiteral("차: \"") + term + u'"';
    return u'#' + QString::number(index + 1) + QStringLiteral(": \"") + term + u'"';
}

void MailPage::_addSearchTerm(const QString& text) {
    const QString term = text.trimmed();
    if (term.isEmpty() || _s._searchTerms.size() >= kMaxSearchTerms || _s._searchTerms.contains(term)) return;
    _s._searchTerms << term;
    _search->clear();
    _rebuildChips();
    _changed();
}

void MailPage::_removeSearchTerm(int index) {
    if (index < 0 || index >= _s._searchTerms.size()) return;
    _s._searchTerms.removeAt(index);
    _rebuildChips();
    _changed();
}

void MailPage::_rebuildChips() {
    while (QLayoutItem* item = _chips->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (int i = 0; i < _s._searchTerms.size(); ++i) {
        auto* chip = new CascadeChip(searchChipLabel(i, _s._searchTerms[i]), [this, i] {
            QTimer::singleShot(0, this, [this, i] { _removeSearchTerm(i); });
        }, _chipsBox);
        chip->setObjectName(QStringLiteral("mail-search-chip"));
        _chips->addWidget(chip);
    }
    _chipsBox->setVisible(!_s._searchTerms.isEmpty());
}

void MailPage::_onMessageTap(int index, const MailHeaderRef& header, const QList<MailHeaderRef>& visible,
                             Qt::KeyboardModifiers mods) {
    _s._readScrolled = false;
    _s._narrowOpen = true;
    if (_listDrawer->isOpen()) _listDrawer->close();
    if ((mods & Qt::ShiftModifier) && _s._anchor && !visible.isEmpty()) {
        const int anchor = std::clamp(*_s._anchor, 0, int(visible.size()) - 1);
        const int from = std::min(anchor, index), to = std::max(anchor, index);
        _s._selected = visible.mid(from, to - from + 1);
    } else if (mods & (Qt::ControlModifier | Qt::MetaModifier)) {
        if (_s.isSelected(header.get())) _s._selected.removeIf([&](const MailHeaderRef& r) { return r == header; });
        else _s._selected << header;
        _s._anchor = index;
    } else {
        _s._selected = {header};
        _s._anchor = index;
    }
    (void)_selectMessage(header);
    _list->setFocus(Qt::MouseFocusReason);
}

void MailPage::_toggleChecked(int index, const MailHeaderRef& header) {
    if (_s.isSelected(header.get())) _s._selected.removeIf([&](const MailHeaderRef& r) { return r == header; });
    else _s._selected << header;
    _s._anchor = index;
    _list->setFocus(Qt::MouseFocusReason);
    _changed();
}

bool MailPage::_onListKey(QKeyEvent* event, const QList<MailHeaderRef>& visible) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
        const int step = event->key() == Qt::Key_Down ? 1 : -1;
        if (mods & Qt::ShiftModifier) _extendSelectionByArrow(visible, step);
        else _moveSelectionByArrow(visible, step);
        return true;
    }
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // Held down it deletes once.
        if (!event->isAutoRepeat()) (void)_deleteNow();
        return true;
    case Qt::Key_A:
        if (event->isAutoRepeat() || !(mods & (Qt::ControlModifier | Qt::MetaModifier))) return false;
        _selectAllVisible(visible);
        return true;
    default:
        return false;
    }
}

void MailPage::_selectAllVisible(const QList<MailHeaderRef>& visible) {
    if (visible.isEmpty()) return;
    _s._selected = visible;
    _s._anchor = 0;
    (void)_selectMessage(visible.last());
}

void MailPage::_moveSelectionByArrow(const QList<MailHeaderRef>& visible, int step) {
    if (visible.isEmpty()) return;
    const qsizetype p = _s._current ? visible.indexOf(_s._current) : -1;
    int target;
    if (p < 0) target = step > 0 ? 0 : int(visible.size()) - 1;
    else target = std::clamp(int(p) + step, 0, int(visible.size()) - 1);
    if (target == p) return;
    _s._selected = {visible[target]};
    _s._anchor = target;
    (void)_selectMessage(visible[target]);
    _revealIndex(target);
}

void MailPage::_extendSelectionByArrow(const QList<MailHeaderRef>& visible, int step) {
    if (visible.isEmpty()) return;
    const qsizetype p = _s._current ? visible.indexOf(_s._current) : -1;
    const int start = p < 0 ? 0 : int(p);
    const int target = std::clamp(start + step, 0, int(visible.size()) - 1);
    if (target == start) return;
    if (!_s.isSelected(visible[target].get())) _s._selected << visible[target];
    if (!_s._anchor) _s._anchor = start;
    (void)_selectMessage(visible[target]);
}

void MailPage::_revealIndex(int index) {
    // The list is a model view: the row is reached directly, built or not.
    const QModelIndex at = _list->mailModel()->index(index);
    if (at.isValid()) _list->scrollTo(at, QAbstractItemView::EnsureVisible);
}

void MailPage::_toggleAllVisible() {
    const QList<MailHeaderRef> visible = _visibleList();
    const bool all = !visible.isEmpty() && std::all_of(visible.begin(), visible.end(), [this](const MailHeaderRef& h) {
        return _s.isSelected(h.get());
    });
    if (all) _s._selected.clear();
    else _s._selected = visible;
    _s._anchor.reset();
    _changed();
}

void MailPage::_clearSelection() {
    _s._selected.clear();
    _s._anchor.reset();
    _changed();
}

bool MailPage::_sentView() const {
    if (_s._unifiedKind) return *_s._unifiedKind == u"sent";
    if (_s._view != u"IMAP_FOLDER" || !_s._imapPath || !_s._account) return false;
    const auto it = _s._boxesByAccount.constFind(_s._account->id);
    return it != _s._boxesByAccount.constEnd() && it->pathOf(MailboxRole::sent) == _s._imapPath;
}

std::optional<QString> MailPage::_trashViewPath() const {
    if (!_s._account || _s._unifiedKind || _s._view != u"IMAP_FOLDER" || !_s._imapPath) return std::nullopt;
    const auto it = _s._boxesByAccount.constFind(_s._account->id);
    if (it == _s._boxesByAccount.constEnd()) return std::nullopt;
    const std::optional<QString> trash = it->pathOf(MailboxRole::trash);
    return trash == _s._imapPath ? _s._imapPath : std::nullopt;
}

void MailPage::replaceInList(const QList<std::pair<MailHeaderRef, MailHeaderRef>>& swaps) {
    for (const auto& [old, changed] : swaps) {
        std::replace(_s._messages.begin(), _s._messages.end(), old, changed);
        std::replace(_s._selected.begin(), _s._selected.end(), old, changed);
        if (_s._current == old) _s._current = changed;
    }
    _changed();
}

std::function<bool()> MailPage::viewTest() const {
    const QPointer<const MailPage> self(this);
    const auto mark = [](const MailPage& p) {
        const MailPageState& s = p._s;
        return QStringLiteral("%1|%2|%3|%4|%5|%6")
            .arg(p._session)
            .arg(s._account ? s._account->id : QString(), s._view, s._imapPath.value_or(QString()),
                 s._unifiedKind.value_or(QString()), s._userFolderId.value_or(QString()));
    };
    const QString now = mark(*this);
    return [self, mark, now] { return self && mark(*self) == now; };
}

void MailPage::focusList() {
    if (_list->isVisible()) _list->setFocus(Qt::OtherFocusReason);
}

std::optional<QString> MailPage::_dragKey(const MailHeaderItem& h) {
    std::optional<QString> key = _messageKey(h);
    if (key && h.acc) return *h.acc + u'|' + *key;
    return key;
}

QList<MailHeaderRef> MailPage::_headersByKeys(const QStringList& keys) const {
    const QSet<QString> wanted(keys.begin(), keys.end());
    QList<MailHeaderRef> out;
    for (const MailHeaderRef& h : _s._messages)
        if (const std::optional<QString> key = _dragKey(*h); key && wanted.contains(*key)) out << h;
    return out;
}

QStringList MailPage::_dragKeys(int row, const QList<MailHeaderRef>& visible) const {
    // The narrow layout's rows are no drag sources.
    if (_s._narrow || row < 0 || row >= visible.size()) return {};
    const MailHeaderRef header = visible[row];
    const QList<MailHeaderRef> moving = _s.isSelected(header.get()) ? _s._selected : QList<MailHeaderRef>{header};
    QStringList keys;
    for (const MailHeaderRef& h : moving)
        if (const std::optional<QString> key = _dragKey(*h)) keys << *key;
    return keys;
}

void MailPage::_dragRow(int row, const QList<MailHeaderRef>& visible) {
    const QStringList keys = _dragKeys(row, visible);
    if (keys.isEmpty()) return;
    const MailHeaderRef header = visible[row];
    // The card under the pointer: a mail icon and the subject.
    QPixmap card(260, 40);
    card.fill(Qt::white);
    {
        QPainter p(&card);
        p.setPen(QPen(QColor(0x1E, 0x88, 0xE5), 2));
        p.drawRect(card.rect().adjusted(1, 1, -1, -1));
        p.drawPixmap(10, 12, IconPainter::icon(IconFamily::line, QStringLiteral("mail"), QColor(0x1D, 0x60, 0x73), 16).pixmap(16, 16));
        p.setPen(QColor(0x21, 0x21, 0x21));
        const QString subject = header->s.trimmed().isEmpty() ? mpTr("mdrf_noSubject") : header->s;
        p.drawText(QRect(34, 0, 216, 40), Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(subject, Qt::ElideRight, 216));
    }
    auto* drag = new QDrag(_list);
    drag->setMimeData(mailDragMimeData(keys));
    drag->setPixmap(card);
    drag->setHotSpot(QPoint(12, 20));
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void MailPage::_openRowMenu(int row, bool longPress, const QList<MailHeaderRef>& visible) {
    // A two-finger zoom is no long press.
    if (row < 0 || row >= visible.size() || (longPress && _pinching())) return;
    (void)_actions->_messageMenu(visible[row]);
}

QCoro::Task<> MailPage::_deleteNow() {
    auto task = _actions->_deleteNow();
    co_await std::move(task);
}

QCoro::Task<> MailPage::_confirmDelete() {
    if (!_s._account || (!_s._current && _s._selected.isEmpty())) co_return;
    QPointer<MailPage> self(this);
    auto answer = std::make_shared<bool>(false);
    KeyboardActionsDialog* dialog = KeyboardActionsDialog::confirm(this, mpTr("mailDelete"), mpTr("mailDeleteConfirm"),
                                                                   mpTr("commonDelete"), [answer](bool yes) { *answer = yes; });
    dialog->setObjectName(QStringLiteral("mail-delete-confirm"));
    SignalWait closed;
    closed.endOn(dialog, &QDialog::finished);
    co_await closed;
    if (!*answer || !self) co_return;
    auto task = _deleteNow();
    co_await std::move(task);
}

void MailPage::_replaceInList(const MailHeaderRef& old, const MailHeaderRef& changed) {
    for (MailHeaderRef& h : _s._messages)
        if (h == old) h = changed;
    for (MailHeaderRef& h : _s._selected)
        if (h == old) h = changed;
    if (_s._current == old) _s._current = changed;
    _changed();
}

// ---- views the folder tree opens --------------------------------------------------------------

void MailPage::_folderPicked() {
    if (!_s._closeFolderPicker) return;
    const std::function<void()> close = std::move(_s._closeFolderPicker);
    _s._closeFolderPicker = nullptr;
    close();
}

// ---- drafts and compose -----------------------------------------------------------------------

void MailPage::_onDraftsChanged() {
    _refreshDraftCount();
    if (_s._draftsSelected()) (void)_loadDrafts(false);
}

QCoro::Task<> MailPage::_loadDrafts(bool serverToo) {
    if (!_s._account) co_return;
    const bool withServer = serverToo;
    const EmailAccount account = *_s._account;
    const int session = _session;
    QPointer<MailPage> self(this);
    const auto still = [this, self, session, id = account.id] {
        return self && session == _session && _s._account && _s._account->id == id;
    };
    QList<MailLocalDraft> local;
    try {
        local = MailDraftRepository::instance().listFor(account.id);
    } catch (const std::exception& e) {
        if (still()) {
            _s._draftsError = mpErrorText(e);
            _changed();
        }
        co_return;
    }
    if (!still()) co_return;
    // Server-only rows of the last merge stay until the fresh merge replaces them.
    QSet<QString> linked;
    for (const MailLocalDraft& d : local)
        if (d.serverUid) linked.insert(d.serverMailbox + u'|' + QString::number(*d.serverUid));
    QList<MailDraftListItem> next = mergeDraftLists(local, {}, QString());
    for (const MailDraftListItem& row : _s._drafts)
        if (!row.local && !(row.serverUid && linked.contains(row.serverMailbox + u'|' + QString::number(*row.serverUid))))
            next << row;
    _s._draftCount = int(local.size());
    _s._drafts = next;
    if (withServer) {
        _s._draftsServerLoading = account.incomingType == u"imap";
        _s._draftsError.reset();
    }
    _changed();
    if (!withServer || !_s._draftsServerLoading) co_return;
    try {
        auto push = MailDraftRepository::instance().syncPending(account);
        co_await std::move(push);
        // A draft just sent or deleted may still be on its way out of the server's box.
        auto queued = MailDraftRepository::instance().settled();
        co_await std::move(queued);
        if (!still()) co_return;
        auto listing = _source->listServerDrafts(account);
        const MailServerDraftList server = co_await std::move(listing);
        if (!still()) co_return;
        const QList<MailLocalDraft> fresh = MailDraftRepository::instance().listFor(account.id);
        _s._drafts = mergeDraftLists(fresh, server.items, server.mailboxPath);
        _s._draftCount = int(fresh.size());
        _s._draftsServerLoading = false;
        _changed();
    } catch (const std::exception& e) {
        if (!self || session != _session) co_return;
        _s._draftsServerLoading = false;
        _s._draftsError = mpErrorText(e);
        _changed();
    }
}

void MailPage::_buildDraftsList() {
    _draftsList->showDrafts(MailDraftsList::filtered(_s._drafts, _s._searchTerms), _s._draftsServerLoading, _s._draftsError);
}

void MailPage::_snack(const QString& text) { TimedSnackBar::showIn(this, text); }

QCoro::Task<> MailPage::_openDraft(MailDraftListItem item) {
    if (!_s._account) co_return;
    const MailDraftListItem row = item;
    const EmailAccount account = *_s._account;
    const QString view = _s._view;
    const int session = _session;
    QPointer<MailPage> self(this);
    std::optional<MailLocalDraft> local = row.local;
    if (!local && row.serverUid) {
        try {
            auto fetch = _source->fetchServerDraft(account, row.serverMailbox, *row.serverUid);
            const MailServerDraft server = co_await std::move(fetch);
            if (!self) co_return;
            local = MailDraftRepository::instance().adoptServerDraft(account, server.body, server.cc, row.serverMailbox,
                                                                     server.subject, server.to, *row.serverUid);
        } catch (const std::exception& e) {
            if (self) _snack(mpTr("mailBodyError") + QStringLiteral(": ") + mpErrorText(e));
            co_return;
        }
        // The draft is kept on the device now; a compose for a view the user has left would
        // come out of nowhere.
        if (session != _session || !_s._account || _s._account->id != account.id || _s._view != view) co_return;
    }
    if (!local || !self) co_return;
    ComposeMode mode = ComposeMode::create;
    for (ComposeMode m : {ComposeMode::create, ComposeMode::reply, ComposeMode::forward})
        if (composeModeName(m) == local->mode) mode = m;
    auto task = _startCompose(mode, local);
    co_await std::move(task);
}

QCoro::Task<> MailPage::_deleteDraft(MailDraftListItem item) {
    if (!_s._account) co_return;
    const MailDraftListItem row = item;
    const EmailAccount account = *_s._account;
    QPointer<MailPage> self(this);
    auto answer = std::make_shared<bool>(false);
    KeyboardActionsDialog* dialog = KeyboardActionsDialog::confirm(this, mpTr("commonDelete"), mpTr("mdrf_deleteConfirm"),
                                                                   mpTr("commonDelete"), [answer](bool yes) { *answer = yes; });
    dialog->setObjectName(QStringLiteral("mdrf-delete-confirm"));
    SignalWait closed;
    closed.endOn(dialog, &QDialog::finished);
    co_await closed;
    if (!*answer || !self) co_return;
    if (!row.local && row.serverUid) {
        try {
            auto removing = _source->deleteServerDraft(account, row.serverMailbox, *row.serverUid);
            co_await std::move(removing);
        } catch (const std::exception& e) {
            if (self) _snack(mpTr("mailSendError") + QStringLiteral(": ") + mpErrorText(e));
        }
    } else if (row.local) {
        try {
            auto discarding = MailDraftRepository::instance().discard(account, row.local->id);
            co_await std::move(discarding);
        } catch (const std::exception& e) {
            qDebug().noquote() << "MDRF01 draft delete failed: error=" << e.what();
            if (self) _snack(mpTr("mailSendError") + QStringLiteral(": ") + mpErrorText(e));
        }
    }
    if (!self) co_return;
    auto reload = _loadDrafts(true);
    co_await std::move(reload);
}

bool MailPage::_inlineFits() const {
    return !_s._narrow && _s._layoutW - _s._folderPaneW - _s._listPaneW >= kInlineComposeMin;
}

MailComposeDialog* MailPage::inlineCompose() const { return _composeHandle->attachedState(); }

QCoro::Task<> MailPage::_startCompose(ComposeMode mode, std::optional<MailLocalDraft> draft, MailHeaderRef source,
                                      std::optional<MailBody> sourceBody, std::optional<MailTemplate> templ) {
    if (!_s._account) co_return;
    const ComposeMode m = mode;
    const std::optional<MailLocalDraft> d = draft;
    const MailHeaderRef src = source;
    const std::optional<MailBody> srcBody = sourceBody;
    const std::optional<MailTemplate> t = templ;
    QPointer<MailPage> self(this);
    if (_inlineFits()) {
        if (_s._inlineCompose && _composeHandle->isAttached()) {
            const bool plainNew = m == ComposeMode::create && !t && !d;
            if (plainNew && _s._inlineCompose->mode == composeModeName(ComposeMode::create)) co_return;
            // The open form keeps its text in a window and closes its pane on the way.
            auto popping = _composeHandle->popOut();
            co_await std::move(popping);
            if (!self) co_return;
        }
        if (!_s._account) co_return;
        _s._inlineCompose = MailInlineCompose{*_s._account, d, composeModeName(m), src, srcBody, t};
        ++_s._composeSeq;
        _changed();
        co_return;
    }
    MailComposeOptions options;
    options.mode = m;
    if (src) options.source = *src;
    options.sourceBody = srcBody;
    options.draft = d;
    options.initialTemplate = t;
    options.fullScreen = _s._narrow;
    const EmailAccount account = *_s._account;
    auto shown = MailComposeDialog::show(this, account, options);
    const std::optional<bool> sent = co_await std::move(shown);
    if (!self) co_return;
    _afterComposeClosed(sent.value_or(false));
}

QCoro::Task<> MailPage::_composeOnCurrent(ComposeMode mode) {
    if (!_s._account || !_s._current) co_return;
    const ComposeMode m = mode;
    const MailHeaderRef source = _s._current;
    // Still none while the body loads.
    const std::optional<MailBody> body = _s._currentBody;
    auto task = _startCompose(m, std::nullopt, source, body);
    co_await std::move(task);
}

QCoro::Task<> MailPage::_openReply() { return _composeOnCurrent(ComposeMode::reply); }

QCoro::Task<> MailPage::_openForward() { return _composeOnCurrent(ComposeMode::forward); }

void MailPage::_afterComposeClosed(bool sent) {
    if (sent) {
        _snack(mpTr("mailSentHint"));
        if (_isImap()) {
            const auto it = _s._boxesByAccount.constFind(_s._account->id);
            if (it == _s._boxesByAccount.constEnd() || !it->pathOf(MailboxRole::sent)) {
                // The send may have made the Sent mailbox.
                auto* later = new QTimer(this);
                later->setObjectName(QStringLiteral("mail-sent-boxes-reload"));
                later->setSingleShot(true);
                const EmailAccount account = *_s._account;
                const int session = _session;
                connect(later, &QTimer::timeout, this, [this, later, account, session] {
                    later->deleteLater();
                    if (session == _session) (void)_loadBoxes(account);
                });
                later->start(kSentBoxesReloadMs);
            }
        }
    }
    if (_s._draftsSelected()) (void)_loadDrafts(true);
}

void MailPage::_closeInline(bool sent) {
    if (_s._inlineCompose) {
        _s._inlineCompose.reset();
        _changed();
    }
    _afterComposeClosed(sent);
}

QCoro::Task<> MailPage::_insertTemplate(MailTemplate templ) {
    const MailTemplate t = templ;
    if (!_s._inlineCompose) co_return;
    auto inserting = _composeHandle->insertTemplate(t);
    co_await std::move(inserting);
}

// ---- narrow layout ----------------------------------------------------------------------------

void MailPage::_buildNarrowToolbar() {
    _narrowToolbar = new QWidget(this);
    _narrowToolbar->setObjectName(QStringLiteral("mail-narrow-toolbar"));
    auto* row = new QHBoxLayout(_narrowToolbar);
    row->setContentsMargins(4, 4, 4, 4);
    const QColor ink(0x1D, 0x60, 0x73);
    const auto iconButton = [this, row](const char* name, IconFamily family, const QString& icon, const QString& tip) {
        return mpIconButton(_narrowToolbar, row, name, family, icon, tip);
    };
    QToolButton* back = iconButton("mail-narrow-back", IconFamily::line, QStringLiteral("chevron_left"), mpTr("mailBackToLibrary"));
    connect(back, &QToolButton::clicked, this, [this] {
        if (_onBack) _onBack();
    });
    auto* icon = new QLabel(_narrowToolbar);
    icon->setPixmap(IconPainter::icon(IconFamily::line, QStringLiteral("mail"), ink, 20).pixmap(20, 20));
    row->addWidget(icon);
    _narrowTitle = new QLabel(mpTr("mailTitle"), _narrowToolbar);
    _narrowTitle->setObjectName(QStringLiteral("mail-narrow-title"));
    QFont bold = _narrowTitle->font();
    bold.setBold(true);
    _narrowTitle->setFont(bold);
    row->addWidget(_narrowTitle, 1);
    _narrowAccountBox = new QComboBox(_narrowToolbar);
    _narrowAccountBox->setObjectName(QStringLiteral("mail-narrow-account-box"));
    _narrowAccountBox->setFrame(false);
    _narrowAccountBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _narrowAccountBox->setMinimumContentsLength(2);
    _narrowAccountBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(_narrowAccountBox, &QComboBox::activated, this, [this](int index) {
        if (_fillingNarrow) return;
        _chooseNarrowAccount(_narrowAccountBox->itemData(index).toString());
    });
    row->addWidget(_narrowAccountBox, 1);
    _narrowCompose = iconButton("mail-narrow-compose", IconFamily::glyph, QStringLiteral("edit"), mpTr("mailCompose"));
    connect(_narrowCompose, &QToolButton::clicked, this, [this] { (void)_openCompose(); });
    _narrowFetch = iconButton("mail-narrow-fetch", IconFamily::glyph, QStringLiteral("download"), mpTr("mailFetch"));
    connect(_narrowFetch, &QToolButton::clicked, this, [this] { (void)_refreshCurrentList(); });
    _narrowMore = iconButton("mail-narrow-more", IconFamily::glyph, QStringLiteral("more_vert"), mpTr("mtpl_more"));
    _narrowMore->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(_narrowMore);
    menu->setObjectName(QStringLiteral("mail-narrow-menu"));
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px; }"));
    _narrowReplyItem = menu->addAction(mpTr("mailReply"));
    _narrowReplyItem->setData(QStringLiteral("reply"));
    connect(_narrowReplyItem, &QAction::triggered, this, [this] { (void)_openReply(); });
    _narrowForwardItem = menu->addAction(mpTr("mailForward"));
    _narrowForwardItem->setData(QStringLiteral("forward"));
    connect(_narrowForwardItem, &QAction::triggered, this, [this] { (void)_openForward(); });
    _narrowDeleteItem = menu->addAction(mpTr("mailDelete"));
    _narrowDeleteItem->setData(QStringLiteral("delete"));
    connect(_narrowDeleteItem, &QAction::triggered, this, [this] { (void)_confirmDelete(); });
    menu->addSeparator();
    QAction* accounts = menu->addAction(mpTr("mlay_accounts"));
    accounts->setData(QStringLiteral("accounts"));
    connect(accounts, &QAction::triggered, this, [this] { (void)_openAccountManager(); });
    QAction* signatures = menu->addAction(mpTr("msig_title"));
    signatures->setData(QStringLiteral("signatures"));
    connect(signatures, &QAction::triggered, this, [this] { (void)showMailSignatureManager(this, _s._account); });
    _narrowMore->setMenu(menu);
}

QString MailPage::_narrowAccountValue() const {
    if (EmailAccountRepository::instance().accounts().size() >= 2 && _s._unifiedKind)
        return QStringLiteral("__all_") + *_s._unifiedKind;
    return _s._account ? _s._account->id : QString();
}

void MailPage::_chooseNarrowAccount(const QString& value) {
    if (value == u"__all_inbox") (void)_openUnified(QStringLiteral("inbox"));
    else if (value == u"__all_sent") (void)_openUnified(QStringLiteral("sent"));
    else _switchAccount(value);
    _refreshToolbar();
}

void MailPage::_fillNarrowAccounts() {
    const auto& accounts = EmailAccountRepository::instance().accounts();
    _narrowTitle->setVisible(accounts.isEmpty());
    _narrowAccountBox->setVisible(!accounts.isEmpty());
    _narrowCompose->setEnabled(_s._account.has_value());
    _narrowFetch->setEnabled(_s._account.has_value());
    _narrowReplyItem->setEnabled(_s._current != nullptr);
    _narrowForwardItem->setEnabled(_s._current != nullptr);
    _narrowDeleteItem->setEnabled(_s._current != nullptr || !_s._selected.isEmpty());
    QStringList shape;
    for (const EmailAccount& a : accounts) shape << a.id + u'|' + a.emailAddress + u'|' + mailAccountColors().of(a.id).name();
    _fillingNarrow = true;
    if (shape != _narrowAccountItems) {
        _narrowAccountItems = shape;
        _narrowAccountBox->clear();
        if (accounts.size() >= 2) {
            _narrowAccountBox->addItem(mpTr("mbox_allInboxes"), QStringLiteral("__all_inbox"));
            QFont bold = _narrowAccountBox->font();
            bold.setBold(true);
            _narrowAccountBox->setItemData(0, bold, Qt::FontRole);
            _narrowAccountBox->addItem(mpTr("mbox_allSent"), QStringLiteral("__all_sent"));
        }
        for (const EmailAccount& a : accounts) {
            MailAccountDot dot(a.id, 9);
            dot.resize(dot.sizeHint());
            _narrowAccountBox->addItem(QIcon(dot.grab()), a.emailAddress, a.id);
            const int i = _narrowAccountBox->count() - 1;
            _narrowAccountBox->setItemData(i, mailAccountColors().of(a.id), Qt::ForegroundRole);
            QFont semi = _narrowAccountBox->font();
            semi.setWeight(QFont::DemiBold);
            _narrowAccountBox->setItemData(i, semi, Qt::FontRole);
        }
    }
    const int at = _narrowAccountBox->findData(_narrowAccountValue());
    if (_narrowAccountBox->currentIndex() != at) _narrowAccountBox->setCurrentIndex(at);
    _fillingNarrow = false;
}

QString MailPage::_narrowFolderLabel() const { return MailFolderTree::_narrowFolderLabel(_s); }

void MailPage::_buildNarrowBody() {
    // The folder bar over the column.
    _narrowFolderBar = new QWidget(this);
    _narrowFolderBar->setObjectName(QStringLiteral("mail-narrow-folder-bar"));
    _narrowFolderBar->setCursor(Qt::PointingHandCursor);
    _narrowFolderBar->installEventFilter(this);
    auto* bar = new QHBoxLayout(_narrowFolderBar);
    bar->setContentsMargins(10, 6, 10, 6);
    auto* folder = new QLabel(_narrowFolderBar);
    folder->setPixmap(IconPainter::icon(IconFamily::glyph, QStringLiteral("folder"), QColor(0x1D, 0x60, 0x73), 18).pixmap(18, 18));
    bar->addWidget(folder);
    _narrowFolderText = new MailElidedLabel(_narrowFolderBar);
    _narrowFolderText->setObjectName(QStringLiteral("mail-narrow-folder-label"));
    QFont semi = _narrowFolderText->font();
    semi.setWeight(QFont::DemiBold);
    _narrowFolderText->setFont(semi);
    bar->addWidget(_narrowFolderText, 1);
    auto* folders = new QLabel(mpTr("mlay_folders"), _narrowFolderBar);
    folders->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 11px;"));
    bar->addWidget(folders);
    auto* arrow = new QLabel(QStringLiteral("\u25BE"), _narrowFolderBar);
    arrow->setStyleSheet(QStringLiteral("color: #757575;"));
    bar->addWidget(arrow);

    // The reading view: its bar over the reader.
    _narrowReadingPage = new QWidget(this);
    _narrowReadingPage->setObjectName(QStringLiteral("mail-narrow-reading"));
    _narrowReadingColumn = new QVBoxLayout(_narrowReadingPage);
    _narrowReadingColumn->setContentsMargins(0, 0, 0, 0);
    _narrowReadingColumn->setSpacing(0);
    _readingBar = new QWidget(_narrowReadingPage);
    _readingBar->setObjectName(QStringLiteral("mail-reading-bar"));
    auto* row = new QHBoxLayout(_readingBar);
    row->setContentsMargins(4, 4, 4, 4);
    const auto barButton = [this, row](const char* name, IconFamily family, const QString& icon, const QString& tip) {
        return mpIconButton(_readingBar, row, name, family, icon, tip);
    };
    QToolButton* back = barButton("mread-back", IconFamily::glyph, QStringLiteral("arrow_back"), mpTr("mlay_backToList"));
    connect(back, &QToolButton::clicked, this, [this] {
        _s._narrowOpen = false;
        _changed();
    });
    _readingSubject = new MailElidedLabel(_readingBar);
    _readingSubject->setObjectName(QStringLiteral("mread-subject"));
    QFont bold = _readingSubject->font();
    bold.setBold(true);
    _readingSubject->setFont(bold);
    _readingSubjectFade = new QGraphicsOpacityEffect(_readingSubject);
    _readingSubjectFade->setOpacity(0);
    _readingSubject->setGraphicsEffect(_readingSubjectFade);
    _readingSubjectAnim = new QVariantAnimation(this);
    _readingSubjectAnim->setObjectName(QStringLiteral("mread-subject-fade"));
    _readingSubjectAnim->setDuration(150);
    connect(_readingSubjectAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { _readingSubjectFade->setOpacity(v.toDouble()); });
    row->addWidget(_readingSubject, 1);
    QToolButton* reply = barButton("mread-reply", IconFamily::glyph, QStringLiteral("arrow_back"), mpTr("mailReply"));
    connect(reply, &QToolButton::clicked, this, [this] { (void)_openReply(); });
    QToolButton* forward = barButton("mread-forward", IconFamily::glyph, QStringLiteral("arrow_forward_ios"), mpTr("mailForward"));
    connect(forward, &QToolButton::clicked, this, [this] { (void)_openForward(); });
    QToolButton* move = barButton("mread-move", IconFamily::line, QStringLiteral("folder"), mpTr("mailMoveToFolder"));
    connect(move, &QToolButton::clicked, this, [this] {
        if (_s._current) (void)_moveCopy->_moveMessageToFolder(_s._current);
    });
    QToolButton* remove = barButton("mread-delete", IconFamily::glyph, QStringLiteral("delete"), mpTr("mailDelete"));
    connect(remove, &QToolButton::clicked, this, [this] { (void)_confirmDelete(); });
    _readingList = barButton("mread-list", IconFamily::glyph, QStringLiteral("view_list"), QString());
    connect(_readingList, &QToolButton::clicked, this, [this] { _openListDrawer(); });
    _narrowReadingColumn->addWidget(_readingBar);
    _narrowReadingColumn->addWidget(mpDivider(_narrowReadingPage));

    // The drawers: the folder tree from the leading edge, the compact list from the other.
    _folderDrawer = new MailNarrowDrawer(MailNarrowDrawer::Side::left, [](int) { return kFolderDrawerW; }, kDrawerSlideMs, this);
    _folderDrawer->setObjectName(QStringLiteral("mail-folder-drawer"));
    connect(_folderDrawer, &MailNarrowDrawer::closed, this, [this] {
        if (!_listDrawer->isOpen()) _s._closeFolderPicker = nullptr;
    });
    _listDrawer = new MailNarrowDrawer(MailNarrowDrawer::Side::right, [](int w) { return std::min(360, int(w * 0.86)); },
                                       kDrawerSlideMs, this);
    _listDrawer->setObjectName(QStringLiteral("mread-list-drawer"));
    connect(_listDrawer, &MailNarrowDrawer::closed, this, [this] {
        if (!_folderDrawer->isOpen()) _s._closeFolderPicker = nullptr;
    });
    auto* header = new QWidget(_listDrawer->panel());
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 8, 10, 8);
    auto* headerIcon = new QLabel(header);
    headerIcon->setPixmap(IconPainter::icon(IconFamily::glyph, QStringLiteral("folder"), QColor(0x1D, 0x60, 0x73), 18).pixmap(18, 18));
    headerRow->addWidget(headerIcon);
    _listDrawerTitle = new MailElidedLabel(header);
    _listDrawerTitle->setObjectName(QStringLiteral("mread-list-title"));
    _listDrawerTitle->setFont(bold);
    headerRow->addWidget(_listDrawerTitle, 1);
    _listDrawer->panelLayout()->addWidget(header);
    _listDrawer->panelLayout()->addWidget(mpDivider(_listDrawer->panel()));
    _compactList = new MailListView(_listDrawer->panel());
    _compactList->setObjectName(QStringLiteral("mail-compact-list"));
    _compactList->onMenu = [this](int row, bool longPress) { _openRowMenu(row, longPress, _compactList->mailModel()->rows()); };
    _compactList->onPress = [this](int row, Qt::KeyboardModifiers mods, bool onCheck) {
        const QList<MailHeaderRef> visible = _compactList->mailModel()->rows();
        if (row < 0 || row >= visible.size()) return;
        if (onCheck) _toggleChecked(row, visible[row]);
        else _onMessageTap(row, visible[row], visible, mods);
    };
    _listDrawer->panelLayout()->addWidget(_compactList, 1);
}

void MailPage::_openFolderDrawer() {
    if (!_s._narrow) return;
    QPointer<MailNarrowDrawer> drawer(_folderDrawer);
    _s._closeFolderPicker = [drawer] {
        if (drawer) drawer->close();
    };
    _folderDrawer->open();
}

void MailPage::_openListDrawer() {
    if (!_s._narrowInner() || _s._templateFolderId) return;
    QPointer<MailNarrowDrawer> drawer(_listDrawer);
    _s._closeFolderPicker = [drawer] {
        if (drawer) drawer->close();
    };
    _refreshCompactList();
    _listDrawer->open();
}

void MailPage::_refreshCompactList() {
    if (!_listDrawer->isOpen() && !_s._narrowInner()) return;
    _s._compactBuild = true;
    const QList<MailHeaderRef> visible = _visibleList();
    MailListModel* model = _compactList->mailModel();
    if (model->rows() != visible) model->setRows(visible);
    model->setLook(_look());
    _s._compactBuild = false;
    _listDrawerTitle->setText(_narrowFolderLabel());
}

void MailPage::_narrowBack() {
    if (_folderDrawer->isOpen() || _listDrawer->isOpen()) {
        _folderDrawer->close();
        _listDrawer->close();
        return;
    }
    _s._narrowOpen = false;
    _changed();
}

QWidget* MailPage::_buildNarrowReading(const MailHeaderItem& header) {
    _readingSubject->setText(header.s);
    _readingList->setToolTip(_narrowFolderLabel());
    return _readingBar;
}

void MailPage::_placeForLayout() {
    const bool narrow = _s._narrow;
    if (_placedNarrow == narrow) return;
    _placedNarrow = narrow;
    auto* row = static_cast<QHBoxLayout*>(_panes->layout());
    if (narrow) {
        _folderDrawer->panelLayout()->addWidget(_folderPane, 1);
        _folderPane->setMinimumWidth(0);
        _folderPane->setMaximumWidth(QWIDGETSIZE_MAX);
        _narrowReadingColumn->addWidget(_readerPane, 1);
        _listPane->setMinimumWidth(0);
        _listPane->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        _folderDrawer->close();
        _listDrawer->close();
        row->insertWidget(0, _folderPane);
        row->insertWidget(4, _readerPane, 1);
    }
    _folderPane->show();
    _readerPane->show();
    _folderResizer->setVisible(!narrow);
    _listResizer->setVisible(!narrow);
}

void MailPage::_refreshNarrow() {
    const bool narrow = _s._narrow;
    const bool reading = narrow && _s._narrowReading() && !_s._inlineCompose;
    const bool column = narrow && (reading || _s._inlineCompose.has_value());
    _toolbar->setVisible(!narrow);
    _narrowToolbar->setVisible(narrow && !reading);
    _wideDivider->setVisible(!reading);
    _narrowFolderBar->setVisible(narrow && _s._account && !column);
    _bodyStack->setVisible(!column);
    _narrowReadingPage->setVisible(column);
    _readingBar->setVisible(reading);
    if (!narrow) return;
    _fillNarrowAccounts();
    _narrowFolderText->setText(_narrowFolderLabel());
    if (reading) _buildNarrowReading(*_s._current);
    if (!_s._narrowInner() && _listDrawer->isOpen()) _listDrawer->close();
    if (_listDrawer->isOpen()) _refreshCompactList();
}

// ---- reader ---------------------------------------------------------------------------------

void MailPage::_buildReaderPane() {
    _readerPane = new QWidget(_panes);
    _readerPane->setObjectName(QStringLiteral("mail-reader-pane"));
    _readerColumn = new QVBoxLayout(_readerPane);
    _readerColumn->setContentsMargins(0, 0, 0, 0);
    _readerColumn->setSpacing(0);
}

void MailPage::_onReadScroll(double offset) {
    const bool next = offset > 24 ? true : offset <= 4 ? false : _s._readScrolled;
    if (next == _s._readScrolled) return;
    _s._readScrolled = next;
    // The body keeps its place: only the header block and the bar's subject change.
    if (_readerHeader) _readerHeader->setVisible(!(_s._narrow && _s._readScrolled));
    _readingSubjectAnim->stop();
    _readingSubjectAnim->setStartValue(_readingSubjectFade->opacity());
    _readingSubjectAnim->setEndValue(_s._readScrolled ? 1.0 : 0.0);
    _readingSubjectAnim->start();
}

void MailPage::_refreshReader() {
    // The reader is made again only when what it shows changed: a new message gets a new body view.
    QString key;
    if (_s._inlineCompose) {
        key = QStringLiteral("mlay-compose-") + QString::number(_s._composeSeq);
    } else if (_s._templateFolderId) {
        key = QStringLiteral("mtpl|") + (_s._template ? _s._template->id + u'|' + _s._template->name + u'|' +
                                                            _s._template->subject + u'|' + _s._template->body
                                                      : QString());
    } else if (_s._current) {
        key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                  .arg(_s._vtrBusy)
                  .arg(_s._vtrText ? QString::number(qHash(*_s._vtrText)) + u'|' + QString::number(_s._vtrText->size()) : QString())
                  .arg(_s._narrow)
                  .arg(quintptr(_s._current.get()))
                  .arg(_s._bodyLoading)
                  .arg(_s._bodyError.value_or(QString()))
                  .arg(_s._currentBody.has_value())
                  .arg(quintptr(_s._currentBody ? &*_s._currentBody : nullptr));
    }
    if (_readerShown && key == _shownReaderKey) return;
    _shownReaderKey = key;
    if (_readerShown) {
        _readerColumn->removeWidget(_readerShown);
        _readerShown->deleteLater();
        _readerShown->hide();
    }
    _readerShown = _s._inlineCompose     ? _composeContent()
                   : _s._templateFolderId ? _templatePreviewContent(false)
                                          : _readerContent();
    _readerColumn->addWidget(_readerShown, 1);
    _readerShown->show();
}

QWidget* MailPage::_composeContent() {
    const MailInlineCompose& request = *_s._inlineCompose;
    MailComposeOptions options;
    for (ComposeMode m : {ComposeMode::create, ComposeMode::reply, ComposeMode::forward})
        if (composeModeName(m) == request.mode) options.mode = m;
    if (request.source) options.source = *request.source;
    options.sourceBody = request.sourceBody;
    options.draft = request.draft;
    options.initialTemplate = request.templ;
    options.inlinePane = true;
    options.handle = _composeHandle;
    QPointer<MailPage> self(this);
    const int seq = _s._composeSeq;
    // A form closing late never closes the pane of a newer request.
    options.onClose = [self, seq](bool sent) {
        if (!self) return;
        if (self->_s._composeSeq == seq) self->_closeInline(sent);
        else self->_afterComposeClosed(sent);
    };
    auto* compose = new MailComposeDialog(request.account, options, _readerPane);
    compose->setProperty("mailKey", QStringLiteral("mlay-compose-") + QString::number(_s._composeSeq));
    return compose;
}

QWidget* MailPage::_readerContent() {
    auto* pane = new QWidget(_readerPane);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!_s._current) {
        auto* hint = new QLabel(mpTr("mailSelectMessageHint"), pane);
        hint->setObjectName(QStringLiteral("mail-select-hint"));
        hint->setAlignment(Qt::AlignCenter);
        hint->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
        column->addWidget(hint);
        return pane;
    }
    const MailHeaderItem& h = *_s._current;
    {
        auto* header = new QWidget(pane);
        header->setObjectName(QStringLiteral("mail-reader-header"));
        auto* block = new QVBoxLayout(header);
        block->setContentsMargins(12, 10, 12, 8);
        auto* subject = new QLabel(h.s, header);
        subject->setObjectName(QStringLiteral("mail-reader-subject"));
        subject->setWordWrap(true);
        subject->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont f = subject->font();
        f.setBold(true);
        f.setPixelSize(16);
        subject->setFont(f);
        block->addWidget(subject);
        const QString sender = h.fn.isEmpty() ? h.fa : h.fn + QStringLiteral(" <") + h.fa + u'>';
        QString line = mpTr("mailFrom") + QStringLiteral(": ") + sender;
        if (h.d) line += QStringLiteral("   ") + h.d->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        auto* from = new QLabel(line, header);
        from->setObjectName(QStringLiteral("mail-reader-from"));
        from->setTextInteractionFlags(Qt::TextSelectableByMouse);
        from->setStyleSheet(QStringLiteral("color: #616161;"));
        block->addWidget(from);
        column->addWidget(header);
        column->addWidget(mpDivider(pane));
        header->setVisible(!(_s._narrow && _s._readScrolled));
        _readerHeader = header;
    }
    if (_s._bodyLoading) {
        column->addWidget(mpBusyBar(pane, "mail-body-loading", QSize(120, 6)), 1, Qt::AlignCenter);
        return pane;
    }
    if (_s._bodyError) {
        QLabel* text = nullptr;
        QWidget* box = mpFailureBox(pane, "mail-body-error", style()->standardIcon(QStyle::SP_MessageBoxWarning),
                                    mpTr("mailBodyError"), &text);
        text->setText(*_s._bodyError);
        text->setToolTip(*_s._bodyError);
        column->addWidget(box, 1);
        return pane;
    }
    if (!_s._currentBody) {
        column->addStretch(1);
        return pane;
    }
    const MailBody& body = *_s._currentBody;
    QList<QWidget*> leading;
    // The translation's toolbar, then its box while there is one.
    leading << _vtr->_mailViewAiToolbar(mailReadable(body));
    if (QWidget* box = _vtr->_translationBox()) leading << box;
    if (!body.attachments.isEmpty()) {
        auto* strip = new QWidget;
        strip->setObjectName(QStringLiteral("mail-attachments"));
        strip->setAutoFillBackground(true);
        QPalette pale = strip->palette();
        pale.setColor(QPalette::Window, QColor(0xFF, 0xFD, 0xE7));
        strip->setPalette(pale);
        auto* rows = new QVBoxLayout(strip);
        rows->setContentsMargins(8, 6, 8, 6);
        rows->setSpacing(2);
        auto* heading = new QLabel(QStringLiteral("\U0001F4CE ") + mpTr("mailAttachments"), strip);
        QFont hf = heading->font();
        hf.setBold(true);
        heading->setFont(hf);
        rows->addWidget(heading);
        for (const MailAttachmentInfo& a : body.attachments) {
            if (MailAttachmentImports::_isTminAttachment(a)) {
                rows->addWidget(_imports->_tminImportTile(a, strip));
                continue;
            }
            if (MailAttachmentImports::_isPackAttachment(a)) {
                rows->addWidget(_imports->_packImportTile(a, strip));
                continue;
            }
            // A plain attachment is saved by a tap on its row.
            const QString size = MailAttachmentImports::_sizeText(a.size);
            auto* row = new QPushButton(size.isEmpty() ? a.name : QStringLiteral("%1   %2").arg(a.name, size), strip);
            row->setObjectName(QStringLiteral("mail-attachment-row"));
            row->setFlat(true);
            row->setCursor(Qt::PointingHandCursor);
            row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 0; }"));
            QPointer<MailPage> self(this);
            connect(row, &QPushButton::clicked, this, [self, a] {
                if (self) (void)self->_attach->_downloadAttachment(a);
            });
            rows->addWidget(row);
        }
        leading << strip;
        auto* gap = new QWidget;
        gap->setFixedHeight(12);
        leading << gap;
    }
    auto* gap = new QWidget;
    gap->setFixedHeight(8);
    leading << gap;
    // The wide layout always shows the header: only the narrow one follows the scroll.
    QPointer<MailPage> self(this);
    std::function<void(int)> onScroll;
    if (_s._narrow)
        onScroll = [self](int offset) {
            if (self) self->_onReadScroll(offset);
        };
    _bodyView = new MailBodyView(body, leading, onScroll, pane);
    _bodyView->setProperty("mailKey", QStringLiteral("mhtml-") + _messageKey(h).value_or(QString()));
    column->addWidget(_bodyView, 1);
    return pane;
}

} // namespace zelvora
