/*
 * Builds the mail page's message list pane and keeps it in step with the page state. User input on
 * the list, the search field and the selection bar changes the shared state in _s and then calls
 * _changed or _selectMessage; the pane is drawn from that state by _refreshListPane, which picks
 * one page of a stack. The rows come from a chain of filters: the loaded messages, then the device
 * folder in view, then the search terms. Selection and current message are held as references to
 * the same headers as the list, so replacing a header has to touch all of them together.
 * _buildListPane has to run first, since the other methods use the widgets it creates.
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
#include "ui/mail/mail_attachment_actions.h"
#include "ui/mail/mail_attachment_imports.h"
#include "ui/mail/mail_body_view.h"
#include "ui/mail/mail_drafts_list.h"
#include "ui/mail/mail_folder_ops.h"
#include "ui/mail/mail_folder_tree.h"
#include "ui/mail/mail_move_copy.h"
#include "ui/mail/mail_refresh_bar.h"
#include "ui/mail/mail_session_password_dialog.h"
#include "ui/mail/mail_view_translation.h"

#include <QCheckBox>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

namespace zelvora {

namespace {

// The list's pages with the background-refresh bar laid over their top edge: the bar comes and
// goes without moving the list, which would paint the whole pane again each time.
class MpListStack : public QStackedWidget {
  public:
    explicit MpListStack(QWidget* parent) : QStackedWidget(parent) {
        // A page that comes up is raised over the bar.
        connect(this, &QStackedWidget::currentChanged, this, [this] {
            if (topBar) topBar->raise();
        });
    }
    // Null until _buildListPane sets it, so both handlers test it first. The bar is a child of the
    // stack but not one of its pages: it has no index and no layout places it.
    QWidget* topBar = nullptr;

  protected:
    // Only the width follows the stack. The bar keeps its own height, as no layout would stretch
    // it over the pane.
    void resizeEvent(QResizeEvent* event) override {
        QStackedWidget::resizeEvent(event);
        if (topBar) topBar->setGeometry(0, 0, width(), topBar->height());
    }
};

} // namespace

// The stack's pages are added in a fixed order: loading is 0, error 1, empty folder 2.
// _refreshListPane picks these three by number, so a page put in before them would make it show
// the wrong one. The message list and the drafts list are picked by pointer and may come in any
// later order.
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
    // A term takes effect on Return, not while typing; several terms can be collected this way,
    // each shown as a chip.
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
    auto* stack = new MpListStack(_listPane);
    _listStack = stack;
    auto* loading = new QWidget(_listStack);
    loading->setObjectName(QStringLiteral("mail-list-loading"));
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(mpBusyBar(loading, "mail-list-spinner", QSize(120, 6)), 0, Qt::AlignCenter);
    _listStack->addWidget(loading);

    QWidget* error = mpFailureBox(_listStack, "mail-list-error", style()->standardIcon(QStyle::SP_MessageBoxCritical),
                                  mpTr("mailFetchError"), &_errorText);
    // The box is changed by position: the widget at item 2 is made bold and the retry button goes
    // in at 4. Both numbers, and the cast to QVBoxLayout, depend on how mpFailureBox lays out its
    // parts. It also fills _errorText, which must be set before it is styled below.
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
    // The handler hangs on clicked, which only a user's click sends. _refreshListPane also sets
    // the check state from code, and with a state-change signal that would toggle the selection
    // again.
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
        // The path is looked up at the click rather than captured, so it belongs to the folder
        // open at that moment.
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
    // The callbacks read the model's rows when the event comes, so the row number and the list it
    // indexes belong together. A press outside the rows is dropped here, before either handler
    // uses the index.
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
    _bgRefresh = new MailRefreshBar(_listStack);
    _bgRefresh->setObjectName(QStringLiteral("mail-bg-refresh"));
    _bgRefresh->setFixedHeight(2);
    _bgRefresh->setVisible(false);
    // From here on the stack keeps the bar on top and as wide as itself. The bar is made after the
    // pages but never added as one.
    stack->topBar = _bgRefresh;
    _bgRefreshDelay = new QTimer(_bgRefresh);
    _bgRefreshDelay->setObjectName(QStringLiteral("mail-bg-refresh-delay"));
    _bgRefreshDelay->setSingleShot(true);
    _bgRefreshDelay->setInterval(kRefreshBarDelayMs);
    connect(_bgRefreshDelay, &QTimer::timeout, this, [this] {
        // State is read again when the delay is over, because by then the refresh may have ended
        // or the drafts may have been opened.
        if (_s._bgRefreshing && !_s._draftsSelected()) _bgRefresh->setVisible(true);
    });
    column->addWidget(_listStack, 1);
}

// Gathers what the rows need beyond the headers themselves. Current and selected messages go in as
// plain pointers, used for identity; the references in _s keep the headers alive.
MailListModel::Look MailPage::_look() const {
    MailListModel::Look look;
    look.current = _s._current.get();
    for (const MailHeaderRef& h : _s._selected) look.selected.insert(h.get());
    // Accounts are told apart only in a unified view with at least two accounts; with one, the
    // label would be the same on each row.
    look.accounts = _s._unifiedKind.has_value() && EmailAccountRepository::instance().accounts().size() >= 2;
    look.sentView = _sentView();
    look.accountLabel = [](const QString& id) {
        const EmailAccount* a = EmailAccountRepository::instance().byId(id);
        return a ? a->emailAddress : QString();
    };
    look.accountColor = [](const QString& id) { return mailAccountColors().of(id); };
    // The two functions above cannot be compared with each other, so this text stands for what
    // they return. It starts with the language and, if accounts are shown, adds id, address and
    // colour of each, so a renamed or recoloured account gives a different text.
    look.wording = L10nService::instance().uiLanguage();
    if (look.accounts)
        for (const EmailAccount& a : EmailAccountRepository::instance().accounts())
            look.wording += u'|' + a.id + u'|' + a.emailAddress + u'|' + mailAccountColors().of(a.id).name(QColor::HexArgb);
    return look;
}

// Picks the first identifier present: the trimmed mid, then seq, then uid. The prefixes keep equal
// numbers apart: seq 7 gives "seq:7" and uid 7 gives "uid:7". A blank mid counts as missing, and
// with none of the three there is no id.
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
    // Views other than the inbox and the open user folder are not split by device folders.
    if (!inbox && !_s._userFolderId) return _s._messages;
    auto& folders = MailFolderRepository::instance();
    QList<MailHeaderRef> out;
    for (const MailHeaderRef& h : _s._messages) {
        const std::optional<QString> key = _effectiveId(*h);
        // A message without an id can be looked up in no folder. It therefore counts as unfiled:
        // it shows in the inbox and in no user folder.
        const std::optional<QString> folder = key ? folders.folderIdForMessage(_s._account->id, *key) : std::nullopt;
        if (inbox ? !folder : folder == _s._userFolderId) out << h;
    }
    return out;
}

// A message stays if at least one term occurs in one of its three texts, regardless of case. With
// the terms "foo" and "bar", a message holding only "bar" is kept. The break after a hit keeps a
// message that matches both from being listed twice. The order of the messages is unchanged.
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

// Swaps the message list for a template folder's pane and back. The key describes the pane to be
// shown, and the pane is rebuilt only when the key differs, so an ordinary refresh leaves it
// alone. An empty key means that no template folder is open.
void MailPage::_refreshMiddle() {
    QString key;
    if (_s._templateFolderId) {
        const bool preview = _s._narrow && _s._narrowOpen && _s._template;
        // Folder f1 in the wide layout with an inline compose gives "f1|list|wi", in the narrow
        // layout without one "f1|list|n-". A preview's key holds the template's texts too, so an
        // edited template gets a new preview.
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
            // Deleted later, not at once: a refresh can be set off by a callback of this same
            // pane, which must outlive that call. Hiding it first takes it off the screen until
            // then.
            _middleTemplates->deleteLater();
        }
        if (!key.isEmpty()) {
            _middleTemplates = _middleTemplateContent(_s._narrow);
            _middleColumn->addWidget(_middleTemplates, 1);
            _middleTemplates->show();
        }
    }
    // The chosen template is not part of the list's key, so it is passed to the existing pane.
    // Choosing another one then does not rebuild the list.
    if (auto* list = qobject_cast<MailTemplateListPane*>(_middleTemplates.data()))
        list->setSelectedTemplateId(_s._template ? std::optional<QString>(_s._template->id) : std::nullopt);
    _listBody->setVisible(key.isEmpty());
}

// Needs an open template folder, since its id is read without a test; _refreshMiddle calls this
// only with a key that was made from that id.
QWidget* MailPage::_middleTemplateContent(bool narrow) {
    QPointer<MailPage> self(this);
    // This is the same condition that makes a "|preview|" key in _refreshMiddle. The two must
    // agree, or the key would describe another pane than the one built.
    if (narrow && _s._narrowOpen && _s._template) return _templatePreviewContent(true);
    MailTemplateListPane::InsertCallback onInsert;
    // Without an inline compose beside the list there is nothing to insert into, and the callback
    // stays empty.
    if (!narrow && _s._inlineCompose)
        onInsert = [self](MailTemplate t) -> QCoro::Task<> {
            // The page is tested and used only before the wait: a lambda's captures live in the
            // lambda object, not in the coroutine's frame. The template is taken by value, so the
            // frame keeps its own copy while the insertion runs.
            if (!self) co_return;
            auto inserting = self->_insertTemplate(t);
            co_await std::move(inserting);
        };
    auto* pane = new MailTemplateListPane(
        *_s._templateFolderId, _s._template ? std::optional<QString>(_s._template->id) : std::nullopt,
        [self, narrow](const MailTemplate& t) {
            if (!self) return;
            self->_s._template = t;
            // In the narrow layout a tap also opens the preview, which takes the list's place in
            // this column.
            if (narrow) self->_s._narrowOpen = true;
            self->_changed();
        },
        onInsert, _listPane);
    pane->setObjectName(QStringLiteral("mail-template-list"));
    return pane;
}

// Serves both layouts. In the narrow one the preview sits in the list pane and gets a way back to
// the list; in the wide one it sits in the reader pane and the back callback stays empty.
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

// The order of the tests decides which page wins: drafts, loading, error, empty folder, list.
// Drafts come first, so a running load or a failed fetch of messages does not cover them. Each
// early return leaves the widgets of the later pages as they were.
void MailPage::_refreshListPane() {
    _refreshMiddle();
    if (_s._draftsSelected()) {
        _showRefreshBar(false);
        _buildDraftsList();
        _listStack->setCurrentWidget(_draftsList);
        return;
    }
    _showRefreshBar(_s._bgRefreshing);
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
    // Emptiness is judged before the search is applied. A search without a hit stays on the list
    // page, where _searchEmpty takes the place of the rows and the search can be undone.
    if (_s._messages.isEmpty() || _partitioned().isEmpty()) {
        _listStack->setCurrentIndex(2);
        return;
    }
    _listStack->setCurrentWidget(_listColumn);
    const QList<MailHeaderRef> visible = _visibleList();
    _partialStrip->setVisible(_s._partialError.has_value());
    if (_s._partialError) {
        // The strip has room for one line, so it shows the first line of the error; the tooltip
        // holds the full text.
        const QString first = _s._partialError->section(u'\n', 0, 0);
        const QString text = L10nService::instance().t(QStringLiteral("mbox_partialError"), {{QStringLiteral("e"), first}});
        _partialStrip->setText(QStringLiteral("\u26A0 ") + text);
        _partialStrip->setToolTip(*_s._partialError);
    }
    _selectionBar->setVisible(!visible.isEmpty());
    _searchEmpty->setVisible(visible.isEmpty());
    _list->setVisible(!visible.isEmpty());
    MailListModel* model = _list->mailModel();
    // Rows are handed over only when they differ, while the look is set on each pass: a changed
    // selection or current message leaves the rows the same. The rows go first, so the look is
    // applied to the list now shown.
    if (model->rows() != visible) model->setRows(visible);
    model->setLook(_look());
    _list->layOutNow();
    // With three visible rows, three selected ones tick the box, one or two tick it partly and
    // none clears it. Selected messages hidden by the search count as well: if only those are
    // selected, the box is partly ticked.
    const bool all = !visible.isEmpty() && std::all_of(visible.begin(), visible.end(), [this](const MailHeaderRef& h) {
        return _s.isSelected(h.get());
    });
    // The box repaints at every call, its state changed or not.
    const Qt::CheckState ticked = all ? Qt::Checked : _s._selected.isEmpty() ? Qt::Unchecked : Qt::PartiallyChecked;
    if (_selectAll->checkState() != ticked) _selectAll->setCheckState(ticked);
    _selectedLabel->setText(_s._selected.isEmpty()
                                ? mpTr("mailSelectAll")
                                : L10nService::instance().t(QStringLiteral("mailSelectedN"),
                                                            {{QStringLiteral("n"), QString::number(_s._selected.size())}}));
    _clearButton->setVisible(!_s._selected.isEmpty());
    _deleteSelectedButton->setVisible(!_s._selected.isEmpty());
    // Emptying the trash is offered only while nothing is selected; with a selection its place
    // goes to the delete and clear buttons.
    _emptyTrashButton->setVisible(_s._selected.isEmpty() && _trashViewPath() && !visible.isEmpty());
}

// Hiding acts at once, showing waits for the timer. A refresh that ends before kRefreshBarDelayMs
// has passed stops the timer, and the bar never flashes up.
void MailPage::_showRefreshBar(bool refreshing) {
    if (!refreshing) {
        _bgRefreshDelay->stop();
        _bgRefresh->setVisible(false);
        return;
    }
    // Shown already or on its way: a list that changes under a running refresh neither shows the
    // bar again nor starts its stripes anew.
    if (!_bgRefresh->isHidden() || _bgRefreshDelay->isActive()) return;
    _bgRefreshDelay->start();
}

// Numbers count from 1: index 0 with the term foo gives #1: "foo".
QString MailPage::searchChipLabel(int index, const QString& term) {
    if (L10nService::instance().uiLanguage() == u"ko")
        return QString::number(index + 1) + QStringLiteral("차: \"") + term + u'"';
    return u'#' + QString::number(index + 1) + QStringLiteral(": \"") + term + u'"';
}

void MailPage::_addSearchTerm(const QString& text) {
    const QString term = text.trimmed();
    // A blank text, a term already present and one beyond kMaxSearchTerms are ignored. The field
    // is cleared only after a term was taken, so a refused text stays there to be edited.
    if (term.isEmpty() || _s._searchTerms.size() >= kMaxSearchTerms || _s._searchTerms.contains(term)) return;
    _s._searchTerms << term;
    _search->clear();
    _rebuildChips();
    _changed();
}

void MailPage::_removeSearchTerm(int index) {
    // The index comes from a chip through a queued call, so it is checked against the terms as
    // they are now.
    if (index < 0 || index >= _s._searchTerms.size()) return;
    _s._searchTerms.removeAt(index);
    _rebuildChips();
    _changed();
}

// Makes the chips anew after each added or removed term. Each chip keeps its index and shows it as
// a number, and removing a term shifts the ones after it: with three terms, removing index 0 turns
// 1 and 2 into 0 and 1.
void MailPage::_rebuildChips() {
    while (QLayoutItem* item = _chips->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        // takeAt hands the layout item to the caller, so it is freed here; the widget in it is a
        // separate object and goes through deleteLater.
        delete item;
    }
    for (int i = 0; i < _s._searchTerms.size(); ++i) {
        auto* chip = new CascadeChip(searchChipLabel(i, _s._searchTerms[i]), [this, i] {
            // Removal waits for the next turn of the event loop, because it replaces the chips and
            // the clicked one is still inside its own callback.
            QTimer::singleShot(0, this, [this, i] { _removeSearchTerm(i); });
        }, _chipsBox);
        chip->setObjectName(QStringLiteral("mail-search-chip"));
        _chips->addWidget(chip);
    }
    _chipsBox->setVisible(!_s._searchTerms.isEmpty());
}

// Shift selects the range from the anchor, Ctrl or Meta toggles one message, a plain tap selects
// just this one. In each case the message then goes to _selectMessage, even if a toggle has just
// taken it out of the selection.
void MailPage::_onMessageTap(int index, const MailHeaderRef& header, const QList<MailHeaderRef>& visible,
                             Qt::KeyboardModifiers mods) {
    _s._readScrolled = false;
    _s._narrowOpen = true;
    if (_listDrawer->isOpen()) _listDrawer->close();
    if ((mods & Qt::ShiftModifier) && _s._anchor && !visible.isEmpty()) {
        // The anchor may stem from a longer list, so it is clamped to the present one. Anchor 5
        // and a tap on row 2 give mid(2, 4), rows 2 to 5. The anchor itself stays, so the next
        // Shift tap is measured from the same row.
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

// Works on the selection only: unlike a tap on the row, a tick does not open the message. It does
// set the anchor, so a later Shift tap starts its range here.
void MailPage::_toggleChecked(int index, const MailHeaderRef& header) {
    if (_s.isSelected(header.get())) _s._selected.removeIf([&](const MailHeaderRef& r) { return r == header; });
    else _s._selected << header;
    _s._anchor = index;
    _list->setFocus(Qt::MouseFocusReason);
    _changed();
}

// Returns true for a key that was dealt with and false for one left to others. A repeated Delete
// deletes nothing but still counts as dealt with.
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
    // The last message is the one opened, while the anchor is set to the first row.
    _s._anchor = 0;
    (void)_selectMessage(visible.last());
}

void MailPage::_moveSelectionByArrow(const QList<MailHeaderRef>& visible, int step) {
    if (visible.isEmpty()) return;
    // The position is -1 if no message is current or if it is filtered out of the list. Down then
    // starts at the first row and Up at the last.
    const qsizetype p = _s._current ? visible.indexOf(_s._current) : -1;
    int target;
    if (p < 0) target = step > 0 ? 0 : int(visible.size()) - 1;
    else target = std::clamp(int(p) + step, 0, int(visible.size()) - 1);
    // At either end the clamp gives the same row back: of three rows, Down from 2 aims at 3 and is
    // held at 2. Nothing is then selected or opened again.
    if (target == p) return;
    _s._selected = {visible[target]};
    _s._anchor = target;
    (void)_selectMessage(visible[target]);
    _revealIndex(target);
}

// The selection only grows: the row stepped onto is added, and stepping back drops none. Without a
// visible current message the step counts from row 0.
void MailPage::_extendSelectionByArrow(const QList<MailHeaderRef>& visible, int step) {
    if (visible.isEmpty()) return;
    const qsizetype p = _s._current ? visible.indexOf(_s._current) : -1;
    const int start = p < 0 ? 0 : int(p);
    const int target = std::clamp(start + step, 0, int(visible.size()) - 1);
    if (target == start) return;
    if (!_s.isSelected(visible[target].get())) _s._selected << visible[target];
    // An existing anchor is kept; otherwise the starting row becomes it, so that a following Shift
    // tap ranges from where the arrows began.
    if (!_s._anchor) _s._anchor = start;
    (void)_selectMessage(visible[target]);
}

void MailPage::_revealIndex(int index) {
    // The list is a model view: the row is reached directly, built or not.
    const QModelIndex at = _list->mailModel()->index(index);
    if (at.isValid()) _list->scrollTo(at, QAbstractItemView::EnsureVisible);
}

// Uses the filtered list, so the box acts on what is shown. If all of it is selected, the whole
// selection is cleared; if not, the visible messages replace it, and selected ones hidden by the
// search drop out.
void MailPage::_toggleAllVisible() {
    const QList<MailHeaderRef> visible = _visibleList();
    const bool all = !visible.isEmpty() && std::all_of(visible.begin(), visible.end(), [this](const MailHeaderRef& h) {
        return _s.isSelected(h.get());
    });
    if (all) _s._selected.clear();
    else _s._selected = visible;
    // A selection made as a whole has no starting row. Without an anchor, the next Shift tap is
    // handled like a plain one unless Ctrl or Meta is held too.
    _s._anchor.reset();
    _changed();
}

void MailPage::_clearSelection() {
    _s._selected.clear();
    _s._anchor.reset();
    _changed();
}

// In a unified view its kind alone decides. Otherwise the open server folder must be the account's
// known sent folder; while the account's folders are not known, the answer is no.
bool MailPage::_sentView() const {
    if (_s._unifiedKind) return *_s._unifiedKind == u"sent";
    if (_s._view != u"IMAP_FOLDER" || !_s._imapPath || !_s._account) return false;
    const auto it = _s._boxesByAccount.constFind(_s._account->id);
    return it != _s._boxesByAccount.constEnd() && it->pathOf(MailboxRole::sent) == _s._imapPath;
}

// Gives the open folder's path if it is the account's trash, and nothing otherwise, unified views
// included. It decides both whether the empty-trash button shows and which folder a click on it
// empties.
std::optional<QString> MailPage::_trashViewPath() const {
    if (!_s._account || _s._unifiedKind || _s._view != u"IMAP_FOLDER" || !_s._imapPath) return std::nullopt;
    const auto it = _s._boxesByAccount.constFind(_s._account->id);
    if (it == _s._boxesByAccount.constEnd()) return std::nullopt;
    const std::optional<QString> trash = it->pathOf(MailboxRole::trash);
    return trash == _s._imapPath ? _s._imapPath : std::nullopt;
}

// Takes many swaps with a single refresh at the end. They are applied in order, so A to B followed
// by B to C leaves C. List, selection and current message change together, because they are
// matched by reference and a header replaced in only one of them would lose its mark.
void MailPage::replaceInList(const QList<std::pair<MailHeaderRef, MailHeaderRef>>& swaps) {
    for (const auto& [old, changed] : swaps) {
        std::replace(_s._messages.begin(), _s._messages.end(), old, changed);
        std::replace(_s._selected.begin(), _s._selected.end(), old, changed);
        if (_s._current == old) _s._current = changed;
    }
    _changed();
}

// Returns a test that stays true while the page lives and still shows the same session, account
// and folder as now. It suits work that finishes later and must not touch another view. Search
// terms and selection are not part of the comparison.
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
    // The account id goes in front if the header has one, so equal keys of two accounts stay
    // apart: account a1 and key k give "a1|k".
    if (key && h.acc) return *h.acc + u'|' + *key;
    return key;
}

// The way back from _dragKeys: keys are turned into headers again. It searches the loaded messages
// and not just the visible ones, returns them in list order and skips keys that no longer match.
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
    // Dragging a selected row takes the whole selection along; dragging any other row takes that
    // one alone and leaves the selection as it is.
    const QList<MailHeaderRef> moving = _s.isSelected(header.get()) ? _s._selected : QList<MailHeaderRef>{header};
    QStringList keys;
    for (const MailHeaderRef& h : moving)
        if (const std::optional<QString> key = _dragKey(*h)) keys << *key;
    return keys;
}

void MailPage::_dragRow(int row, const QList<MailHeaderRef>& visible) {
    const QStringList keys = _dragKeys(row, visible);
    // No drag starts if there is nothing to name, which also covers a bad row number: _dragKeys
    // has checked it, so the access below is within range.
    if (keys.isEmpty()) return;
    const MailHeaderRef header = visible[row];
    // The card under the pointer: a mail icon and the subject.
    QPixmap card(260, 40);
    card.fill(Qt::white);
    {
        // The inner block ends the painter before the pixmap is passed on, as a pixmap should not
        // be copied while it is being painted on.
        QPainter p(&card);
        p.setPen(QPen(QColor(0x1E, 0x88, 0xE5), 2));
        p.drawRect(card.rect().adjusted(1, 1, -1, -1));
        p.drawPixmap(10, 12, IconPainter::icon(IconFamily::line, QStringLiteral("mail"), QColor(0x1D, 0x60, 0x73), 16).pixmap(16, 16));
        p.setPen(QColor(0x21, 0x21, 0x21));
        const QString subject = header->s.trimmed().isEmpty() ? mpTr("mdrf_noSubject") : header->s;
        // The text starts at 34, right of the icon, and is 216 wide. It ends at 250, which leaves
        // a margin of 10 on the 260 wide card.
        p.drawText(QRect(34, 0, 216, 40), Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(subject, Qt::ElideRight, 216));
    }
    auto* drag = new QDrag(_list);
    drag->setMimeData(mailDragMimeData(keys));
    drag->setPixmap(card);
    drag->setHotSpot(QPoint(12, 20));
    // Copy and move are both allowed, with move as the default. Qt disposes of the drag object
    // itself, so it is not deleted here.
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
    // With neither a current message nor a selection there is nothing to ask about, and no dialog
    // opens.
    if (!_s._account || (!_s._current && _s._selected.isEmpty())) co_return;
    QPointer<MailPage> self(this);
    // The answer is shared with the dialog's callback, so it stays valid however long either side
    // lives. It starts as no: a dialog closed without an answer deletes nothing.
    auto answer = std::make_shared<bool>(false);
    KeyboardActionsDialog* dialog = KeyboardActionsDialog::confirm(this, mpTr("mailDelete"), mpTr("mailDeleteConfirm"),
                                                                   mpTr("commonDelete"), [answer](bool yes) { *answer = yes; });
    dialog->setObjectName(QStringLiteral("mail-delete-confirm"));
    SignalWait closed;
    closed.endOn(dialog, &QDialog::finished);
    co_await closed;
    // The page can be destroyed while the dialog is open, so it is tested after the wait and
    // before a member is used again.
    if (!*answer || !self) co_return;
    auto task = _deleteNow();
    co_await std::move(task);
}

// The form for a single pair, with the same rule as replaceInList: list, selection and current
// message are changed before the one refresh.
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
    // The callback is moved out and the member cleared before the call. If closing leads back
    // here, the member is already empty and the picker is closed only once. The explicit null is
    // needed because a moved-from std::function is not sure to be empty.
    const std::function<void()> close = std::move(_s._closeFolderPicker);
    _s._closeFolderPicker = nullptr;
    close();
}

} // namespace zelvora
