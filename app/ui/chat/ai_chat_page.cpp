/*
 * Builds the chat page and keeps it in step with the chat service and the settings, which hold the
 * real state; the page itself keeps only ticks, search hits and layout state. Input goes to the
 * service or the settings, their changed signals come back through _requestRefresh, and _rebuild
 * redraws from what they then hold, at most about once per frame. User actions are coroutines
 * started through _run, which shows what they throw. Since the page may close during a wait,
 * actions that touch it afterwards check a QPointer first.
 */
#include "ui/chat/ai_chat_page.h"

#include "services/ai/ai_targets.h"
#include "services/chat/ai_chat_service.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/chat/ai_chat_export_actions.h"
#include "ui/chat/chat_input_area.h"
#include "ui/chat/chat_message_view.h"
#include "ui/chat/chat_session_list.h"
#include "ui/chat/chat_snippets.h"
#include "ui/chat/chat_transcript.h"
#include "ui/common/text/composing_highlight_controller.h"
#include "ui/common/gestures/resize_handle.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/settings/ai_settings_dialog.h"
#include "ui/icons/icon_painter.h"
#include "util/debug_log.h"
#include "util/js_text.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace zelvora {

namespace {

const QColor kPageAccent(0x0D, 0x47, 0xA1);

// Takes a Latin-1 key, which suits the literal keys used here, and looks it up on each call.
QString pageTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// An empty function means the real dialog; the deleting and clearing actions choose between the
// two each time they ask.
AiChatPage::Confirm& confirmOverride() {
    static AiChatPage::Confirm confirm;
    return confirm;
}

// Draws at twice the size for sharp edges on dense screens: 36 pixels at ratio 2 are 18 units, so
// the centre is at 9, 9. The dot is 9 units wide, and a ready target adds a pale glow of 14 around
// it.
QPixmap readyLight(bool ready) {
    QPixmap pm(18 * 2, 18 * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (ready) {
        QColor glow(0x22, 0xC5, 0x5E);
        glow.setAlphaF(0.4f);
        p.setBrush(glow);
        p.drawEllipse(QPointF(9, 9), 7, 7);
    }
    p.setBrush(ready ? QColor(0x22, 0xC5, 0x5E) : QColor(0xCB, 0xD5, 0xE1));
    p.drawEllipse(QPointF(9, 9), 4.5, 4.5);
    return pm;
}

// The tooltip argument is a translation key, while the text is shown as given; buttons that carry
// an icon pass an empty text.
QToolButton* toolButton(QWidget* parent, const QString& text, const QString& tooltipKey) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(L10nService::instance().tr(tooltipKey));
    b->setAutoRaise(true);
    b->setMinimumSize(32, 32);
    return b;
}

// The modal question of the page: cancel, or the action's button (red for deletions).
QCoro::Task<bool> askInDialog(QWidget* parent, QString title, QString text, QString yesKey, bool red) {
    // title and yesKey are translation keys, but text must already be translated, because callers
    // fill in numbers first.
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(L10nService::instance().tr(title));
    auto* column = new QVBoxLayout(dialog);
    // The label reads its text as HTML because of the bold tags, so the translated title is
    // escaped; a "<" in it would otherwise be taken for markup.
    auto* heading = new QLabel(QStringLiteral("<b>") + L10nService::instance().tr(title).toHtmlEscaped() + QStringLiteral("</b>"), dialog);
    column->addWidget(heading);
    auto* body = new QLabel(text, dialog);
    body->setWordWrap(true);
    column->addWidget(body);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(L10nService::instance().tr(QStringLiteral("commonCancel")), QDialogButtonBox::RejectRole);
    QPushButton* yes = buttons->addButton(L10nService::instance().tr(yesKey), QDialogButtonBox::AcceptRole);
    yes->setStyleSheet(red ? QStringLiteral("QPushButton { background: #DC2626; color: white; border-radius: 6px; padding: 4px 12px; }")
                           : QStringLiteral("QPushButton { background: #0D47A1; color: white; border-radius: 6px; padding: 4px 12px; }"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    // The dialog deletes itself on closing, so the answer is kept in this coroutine's frame
    // instead of being read from the dialog. Cancel and closing the window leave it false.
    bool accepted = false;
    QObject::connect(dialog, &QDialog::accepted, dialog, [&accepted] { accepted = true; });
    // open() makes the dialog modal to its window and returns at once. The wait is attached before
    // control goes back to the event loop, so the closing cannot slip by unseen.
    dialog->open();
    SignalWait finished;
    finished.endOn(dialog.data(), &QDialog::finished);
    co_await finished;
    co_return accepted;
}

// Awaits a page action; what it throws is shown in a snack bar instead of being lost.
QCoro::Task<> runReported(QCoro::Task<> task, QPointer<QWidget> page) {
    try {
        co_await std::move(task);
    } catch (const StateError& e) {
        // A StateError carries a text meant for the user, so it is shown as it stands and not
        // logged.
        if (page) TimedSnackBar::showIn(page, e.message());
    } catch (const std::exception& e) {
        // Other exceptions are logged as well, since their text may mean little to the user. The
        // page pointer is null once the page is gone, and then only the log entry remains.
        logStepFailure(QStringLiteral("[CHAT] page action"), e);
        if (page) TimedSnackBar::showIn(page, QString::fromUtf8(e.what()));
    }
}

} // namespace

void AiChatPage::setConfirmForTests(Confirm confirm) {
    confirmOverride() = std::move(confirm);
}

// The parts are created in an order that matters: the toolbar and the session list set up members
// that later connections and _placeColumns use, so _rebuild may run only after the last part
// exists. onClose may be empty; the back and close buttons then do nothing.
AiChatPage::AiChatPage(std::function<void()> onClose, QWidget* parent) : QWidget(parent), _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("aiChatPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // Below the size its parts need, the page scrolls instead of pressing them into each other.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("aiChatScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(true);
    content->setPalette(pal);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    scroll->setWidget(content);
    column->addWidget(_buildToolbar());
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #E5E7EB;"));
    column->addWidget(divider);

    auto* body = new QHBoxLayout();
    body->setSpacing(0);
    body->addWidget(_buildSessionList());
    // Dragging writes only the setting. The column takes its new width in _placeColumns, which the
    // settings' changed signal reaches through _requestRefresh.
    _handle = new ResizeHandle([](double dx) { appSettings().setAiChatSessionsWidth(appSettings().aiChatSessionsWidth() + dx); }, this);
    body->addWidget(_handle);

    _chatColumn = new QWidget(this);
    auto* chat = new QVBoxLayout(_chatColumn);
    chat->setContentsMargins(0, 0, 0, 0);
    chat->setSpacing(0);
    _messages = new ChatMessageView(this);
    chat->addWidget(_messages, 1);
    auto* chatDivider = new QFrame(this);
    chatDivider->setFixedHeight(1);
    chatDivider->setStyleSheet(QStringLiteral("background: #E5E7EB;"));
    chat->addWidget(chatDivider);
    _snippets = new ChatSnippetsBar(this);
    chat->addWidget(_snippets);
    _input = new ChatInputArea(this);
    chat->addWidget(_input);
    body->addWidget(_chatColumn, 1);
    column->addLayout(body, 1);

    // Actions that wait are wrapped in _run so their failures are shown; stopping a generation is
    // a direct call on the service and needs no page.
    connect(_input, &ChatInputArea::sendRequested, this, [this] { _run(_send()); });
    connect(_input, &ChatInputArea::stopRequested, this, [] { aiChatService().stopGeneration(); });
    connect(_snippets, &ChatSnippetsBar::sendImmediately, this, [this](const QString& t) { _run(_sendImmediately(t)); });
    connect(_snippets, &ChatSnippetsBar::insertAtCursor, _input, &ChatInputArea::insertAtCursor);
    connect(_snippets, &ChatSnippetsBar::manageRequested, this, [this] { _run(_openSnippetsDialog()); });
    connect(_messages->transcript(), &ChatTranscript::sendToInput, this, &AiChatPage::_sendSelectionToInput);
    connect(_messages, &ChatMessageView::settingsRequested, this, [this] { _run(showAiSettingsAdaptive(this)); });
    _frame = new QTimer(this);
    _frame->setObjectName(QStringLiteral("chatFrameTimer")); // tests wait for the pending refresh
    _frame->setSingleShot(true);
    connect(_frame, &QTimer::timeout, this, &AiChatPage::_refreshNow);
    // The clock must run before the first _requestRefresh, because elapsed() has no defined value
    // on a timer that was never started. The signals that lead there are connected just after.
    _sinceRefresh.start();
    connect(&aiChatService(), &AiChatService::changed, this, &AiChatPage::_onServiceChanged);
    connect(&appSettings(), &AppSettings::changed, this, &AiChatPage::_requestRefresh);
    connect(_search, &QLineEdit::textChanged, this, [this] { _run(_onSearchChanged()); });
    // Needs the slot made by _buildToolbar and the transcript inside _messages, so it comes after
    // both. The page owns the object as its QObject parent.
    _exports = new AiChatExportActions(this, _exportSlot, _messages->transcript());
    _rebuild();
    // Comes last because creating a session may signal a change, and the refresh that follows
    // touches the parts built above.
    _run(_ensureSessionExists());
}

AiChatPage::~AiChatPage() = default;

// Starts an action without waiting for it. QCoro runs a coroutine from the moment it is called,
// and dropping the Task handle does not stop it; the wrapper's frame keeps the inner task until it
// ends.
void AiChatPage::_run(QCoro::Task<> task) {
    auto reported = runReported(std::move(task), QPointer<QWidget>(this));
    Q_UNUSED(reported);
}

QWidget* AiChatPage::_buildToolbar() {
    // A toolbar wider than the page scrolls sideways; its bar then takes from the row's height,
    // which still holds the buttons.
    auto* strip = new QScrollArea(this);
    strip->setObjectName(QStringLiteral("aiChatToolbar"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    strip->setFixedHeight(50);
    auto* bar = new QWidget(strip);
    // Of the strip's 50 units, 34 go to the row, which leaves 16 for the horizontal scroll bar and
    // still clears the buttons' least height of 32.
    bar->setMinimumHeight(34);
    bar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(4);
    auto* back = toolButton(bar, QString(), QStringLiteral("mailBackToLibrary"));
    back->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), QColor(0x37, 0x41, 0x51), 22));
    connect(back, &QToolButton::clicked, this, [this] {
        if (_onClose) _onClose();
    });
    row->addWidget(back);
    auto* book = new QLabel(bar);
    book->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("menu_book"), kPageAccent, 20));
    row->addWidget(book);
    auto* title = new QLabel(pageTr("ctxTavirGloss"), bar);
    title->setObjectName(QStringLiteral("aiChatTitle"));
    title->setStyleSheet(QStringLiteral("color: #0D47A1; font-weight: bold; font-size: 15pt;"));
    row->addWidget(title);
    row->addSpacing(8);

    _picker = new QToolButton(bar);
    _picker->setObjectName(QStringLiteral("aiChatTargetPicker"));
    _picker->setToolTip(pageTr("aiChatChooseProvider"));
    _picker->setPopupMode(QToolButton::InstantPopup);
    _picker->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _picker->setStyleSheet(QStringLiteral("QToolButton { background: rgba(13, 71, 161, 15); border-radius: 8px; padding: 4px 8px;"
                                          " color: #0D47A1; font-size: 11pt; font-weight: 600; }"
                                          " QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(_picker);
    // The entries are made each time the menu opens, so the ready lights and the tick match the
    // targets of that moment.
    connect(menu, &QMenu::aboutToShow, this, &AiChatPage::_fillTargetMenu);
    _picker->setMenu(menu);
    row->addWidget(_picker);
    row->addStretch(1);

    _sessionsToggle = toolButton(bar, QString(), QStringLiteral("aiChatShowSessions"));
    _sessionsToggle->setObjectName(QStringLiteral("aiChatSessionsToggle"));
    _sessionsToggle->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("checklist"), QColor(0x37, 0x41, 0x51), 20));
    _sessionsToggle->setCheckable(true);
    // Hidden until _placeColumns finds the page too narrow for both columns.
    _sessionsToggle->hide();
    connect(_sessionsToggle, &QToolButton::toggled, this, [this] { _placeColumns(); });
    row->addWidget(_sessionsToggle);

    auto* newChat = toolButton(bar, QStringLiteral("＋"), QStringLiteral("aiChatNewChat"));
    connect(newChat, &QToolButton::clicked, this, [this] { _run(_newChat()); });
    row->addWidget(newChat);
    // Left empty here; AiChatExportActions puts its button in later, which fixes the button's
    // place in the row before the button exists.
    _exportSlot = new QHBoxLayout();
    _exportSlot->setContentsMargins(0, 0, 0, 0);
    row->addLayout(_exportSlot);
    auto* clear = toolButton(bar, QStringLiteral("🧹"), QStringLiteral("commonClear"));
    connect(clear, &QToolButton::clicked, this, [this] { _run(_clearActive()); });
    row->addWidget(clear);

    auto* fontGroup = new QFrame(bar);
    fontGroup->setStyleSheet(QStringLiteral("QFrame { border: 1px solid #E5E7EB; border-radius: 6px; }"
                                            " QPushButton { border: none; padding: 2px 6px; }"));
    auto* fontRow = new QHBoxLayout(fontGroup);
    fontRow->setContentsMargins(2, 0, 2, 0);
    fontRow->setSpacing(0);
    auto* minus = new QPushButton(QStringLiteral("−"), fontGroup);
    minus->setToolTip(pageTr("aiChatFontSmaller"));
    // The font buttons change only the setting. The number on the middle button and the text sizes
    // follow when _rebuild reads the setting again.
    connect(minus, &QPushButton::clicked, this, [] { appSettings().setAiChatFontSize(appSettings().aiChatFontSize() - 1); });
    _fontButton = new QPushButton(fontGroup);
    _fontButton->setToolTip(pageTr("aiChatFontReset"));
    _fontButton->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 11pt;"));
    connect(_fontButton, &QPushButton::clicked, this, [] { appSettings().setAiChatFontSize(13); });
    auto* plus = new QPushButton(QStringLiteral("+"), fontGroup);
    plus->setToolTip(pageTr("aiChatFontLarger"));
    connect(plus, &QPushButton::clicked, this, [] { appSettings().setAiChatFontSize(appSettings().aiChatFontSize() + 1); });
    fontRow->addWidget(minus);
    fontRow->addWidget(_fontButton);
    fontRow->addWidget(plus);
    row->addWidget(fontGroup);

    auto* close = toolButton(bar, QString(), QStringLiteral("commonClose"));
    close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), QColor(0x37, 0x41, 0x51), 20));
    connect(close, &QToolButton::clicked, this, [this] {
        if (_onClose) _onClose();
    });
    row->addWidget(close);
    strip->setWidget(bar);
    return strip;
}

// Tells whether the list, the handle and the least chat width no longer fit side by side. If these
// were 240, 6 and 400, a page of 645 would be folded and one of 646 would not.
bool AiChatPage::sessionsFolded() const {
    return width() < int(appSettings().aiChatSessionsWidth()) + _handle->width() + kChatLeastWidth;
}

// Sets visibility and width for three cases: unfolded shows list, handle and chat; folded shows
// the chat alone; folded with the toggle on shows the list alone. The toggle keeps its state while
// the page is wide, so a page made narrow again returns to what it showed.
void AiChatPage::_placeColumns() {
    const bool folded = sessionsFolded();
    // Folded, the sessions take the chat's place while the toolbar's toggle is on.
    const bool listShown = !folded || _sessionsToggle->isChecked();
    _sessionsToggle->setVisible(folded);
    _sessionColumn->setVisible(listShown);
    _handle->setVisible(!folded);
    _chatColumn->setVisible(!folded || !_sessionsToggle->isChecked());
    // Unfolded, equal least and greatest widths pin the column to the setting, and the chat takes
    // the rest. Folded, both limits are lifted so that the list can fill the page.
    _sessionColumn->setMaximumWidth(folded ? QWIDGETSIZE_MAX : int(appSettings().aiChatSessionsWidth()));
    _sessionColumn->setMinimumWidth(folded ? 0 : int(appSettings().aiChatSessionsWidth()));
}

void AiChatPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Folding depends on the page's width, so it is decided anew at each resize and not left to
    // the next refresh.
    _placeColumns();
}

// Shows the label and the ready light of the target the service uses now; _rebuild calls it, so a
// choice in the menu appears here once the service reports the change.
void AiChatPage::_updatePicker() {
    const AiChatTarget current = aiChatTargetById(aiChatService().targetId());
    _picker->setIcon(QIcon(readyLight(current.ready)));
    _picker->setText(current.label + QStringLiteral("  ▾"));
}

void AiChatPage::_fillTargetMenu() {
    QMenu* menu = _picker->menu();
    // clear() deletes the actions the menu owns, and with them their entry widgets, so opening the
    // menu repeatedly does not pile them up.
    menu->clear();
    const AiChatTarget current = aiChatTargetById(aiChatService().targetId());
    for (const AiChatTarget& t : aiChatTargets()) {
        auto* action = new QWidgetAction(menu);
        auto* entry = new QWidget(menu);
        entry->setMinimumHeight(48);
        entry->setToolTip(pageTr(t.ready ? "aiLedReady" : "aiLedNoKey"));
        auto* line = new QHBoxLayout(entry);
        line->setContentsMargins(10, 2, 14, 2);
        auto* check = new QLabel(t.id == current.id ? QStringLiteral("✓") : QString(), entry);
        check->setFixedWidth(16);
        line->addWidget(check);
        auto* led = new QLabel(entry);
        led->setPixmap(readyLight(t.ready));
        line->addWidget(led);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(0);
        auto* label = new QLabel(t.label, entry);
        label->setStyleSheet(t.ready ? QStringLiteral("font-size: 12pt; font-weight: 600; color: #111827;")
                                     : QStringLiteral("font-size: 12pt; font-weight: 600; color: #9CA3AF;"));
        texts->addWidget(label);
        // A target whose model name is blank gets a single line instead of an empty second one.
        if (!jsTrimmed(t.model).isEmpty()) {
            auto* model = new QLabel(t.model, entry);
            model->setStyleSheet(QStringLiteral("font-size: 10.5pt; color: #6B7280;"));
            texts->addWidget(model);
        }
        line->addLayout(texts, 1);
        action->setDefaultWidget(entry);
        // A target that is not ready stays in the list, greyed and with a tooltip, but cannot be
        // chosen.
        action->setEnabled(t.ready);
        action->setData(t.id);
        // The id is copied because the lambda runs after the loop's target is gone.
        const QString id = t.id;
        connect(action, &QAction::triggered, this, [id] { aiChatService().setTarget(id); });
        menu->addAction(action);
    }
}

// Fills the session column and sets _search, _sessionList, _noSessions and the two buttons, which
// _rebuildSessions then keeps current. The list and the empty notice share one place; only one of
// them is visible at a time.
QWidget* AiChatPage::_buildSessionList() {
    _sessionColumn = new QWidget(this);
    _sessionColumn->setObjectName(QStringLiteral("aiChatSessions"));
    auto* column = new QVBoxLayout(_sessionColumn);
    column->setContentsMargins(8, 8, 4, 0);
    column->setSpacing(6);
    _search = new QLineEdit(_sessionColumn);
    _search->setPlaceholderText(pageTr("aiChatSearchHint"));
    _search->setClearButtonEnabled(true);
    (new ComposingHighlightController(this))->attach(_search);
    _search->addAction(IconPainter::icon(IconFamily::compact, QStringLiteral("search"), QColor(0x6B, 0x72, 0x80), 16),
                       QLineEdit::LeadingPosition);
    _search->setStyleSheet(QStringLiteral("font-size: 11pt;"));
    column->addWidget(_search);
    _header = new QLabel(_sessionColumn);
    _header->setStyleSheet(QStringLiteral("color: #6B7280; font-weight: bold; font-size: 9pt;"));
    column->addWidget(_header);
    _sessionModel = new ChatSessionModel(this);
    QPointer<AiChatPage> self(this);
    // Presses act on the next turn: an action rebuilds the list the press came from.
    auto later = [self](std::function<void(AiChatPage&)> act) {
        // The timer is bound to the page and the pointer is checked once more, so a press whose
        // page closes before the next turn has no effect.
        QTimer::singleShot(0, self, [self, act] {
            if (self) act(*self);
        });
    };
    // The order of the three functions is the order of the delegate's action fields: ticking,
    // opening, deleting. Opening a session also turns the toggle off, which on a folded page
    // brings the chat back.
    ChatSessionDelegate::Actions actions{
        [later](const QString& id, bool on) { later([id, on](AiChatPage& p) { p.toggleTick(id, on); }); },
        [later](const QString& id) {
            later([id](AiChatPage& p) {
                aiChatService().selectSession(id);
                p._sessionsToggle->setChecked(false);
            });
        },
        [later](const QString& id) { later([id](AiChatPage& p) { p._run(p._deleteSession(id)); }); },
    };
    _sessionList = new QListView(_sessionColumn);
    _sessionList->setObjectName(QStringLiteral("aiChatSessionList"));
    _sessionList->setModel(_sessionModel);
    // The delegate gets a function for the font size and not a number, so it reads the current
    // setting when it needs it and does not have to be replaced.
    _sessionList->setItemDelegate(new ChatSessionDelegate(actions, [] { return appSettings().aiChatFontSize(); }, _sessionList));
    _sessionList->setFrameShape(QFrame::NoFrame);
    // The view's own selection is off: the open chat and the ticked ones are marked by flags in
    // each row.
    _sessionList->setSelectionMode(QAbstractItemView::NoSelection);
    // The view may take the size of one row for all of them, which holds only while rows do not
    // differ in height.
    _sessionList->setUniformItemSizes(true);
    _sessionList->setMouseTracking(true);
    column->addWidget(_sessionList, 1);
    _noSessions = new QLabel(_sessionColumn);
    _noSessions->setAlignment(Qt::AlignCenter);
    _noSessions->setStyleSheet(QStringLiteral("color: #9CA3AF;"));
    column->addWidget(_noSessions, 1);
    auto* bar = new QFrame(_sessionColumn);
    bar->setStyleSheet(QStringLiteral("QFrame { background: white; border-top: 1px solid #E5E7EB; }"));
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(0, 4, 0, 4);
    _selectAll = new QPushButton(bar);
    // _listedIds is read at the press, so the button works on the sessions shown then and leaves
    // those hidden by a search alone.
    connect(_selectAll, &QPushButton::clicked, this, [this] { _toggleSelectAll(_listedIds); });
    _deleteSelected = new QPushButton(bar);
    connect(_deleteSelected, &QPushButton::clicked, this, [this] { _run(_deleteSelectedSessions()); });
    buttons->addWidget(_selectAll, 1);
    buttons->addWidget(_deleteSelected, 1);
    column->addWidget(bar);
    return _sessionColumn;
}

// Redraws the whole page from the service and the settings. It keeps no record of what changed, so
// calling it once after several changes gives the same result as calling it after each.
void AiChatPage::_rebuild() {
    AiChatService& chat = aiChatService();
    const double font = appSettings().aiChatFontSize();
    // Runs first because the settings may have changed the list's width, and with it whether the
    // page is folded.
    _placeColumns();
    _fontButton->setText(QString::number(int(font)));
    _updatePicker();
    _rebuildSessions();
    _messages->showSession(chat.activeSession(), chat.isGenerating(), font);
    _input->setGenerating(chat.isGenerating());
    _input->setFontSize(font);
    _snippets->rebuild();
}

void AiChatPage::_rebuildSessions() {
    AiChatService& chat = aiChatService();
    const double font = appSettings().aiChatFontSize();
    QStringList listed;
    // An unset _searchHits means no search, so all sessions are listed; an empty set means a
    // search that found nothing, so none are. The two must not be mixed up, as the heading and the
    // empty notice depend on the difference too.
    for (const auto& s : chat.sessions())
        if (!_searchHits || _searchHits->contains(s->id)) listed.append(s->id);
    _listedIds = listed;
    _header->setText(_searchHits ? pageTr("aiChatSearchResults") + QStringLiteral(" (") + QString::number(listed.size()) + QLatin1Char(')')
                                 : pageTr("aiChatSessions"));
    // Only ticks on listed sessions count. With three listed and two of them ticked the button
    // offers to select all; with three ticked it offers to deselect them. An empty list counts as
    // not all ticked.
    int ticked = 0;
    for (const QString& id : listed)
        if (_selectedIds.contains(id)) ++ticked;
    const bool allTicked = !listed.isEmpty() && ticked == listed.size();
    _selectAll->setText(pageTr(allTicked ? "aiChatDeselectAll" : "aiChatSelectAll"));
    _selectAll->setEnabled(!listed.isEmpty());
    _deleteSelected->setEnabled(ticked > 0);
    _deleteSelected->setText(ticked > 0 ? L10nService::instance().t(QStringLiteral("aiChatDeleteSelectedN"), {{QStringLiteral("n"), ticked}})
                                        : pageTr("aiChatDeleteSelected"));
    _deleteSelected->setStyleSheet(ticked > 0 ? QStringLiteral("color: #DC2626;") : QStringLiteral("color: #9CA3AF;"));
    _noSessions->setText(pageTr(_searchHits ? "aiChatNoMatches" : "aiChatNoSessions"));
    _noSessions->setVisible(listed.isEmpty());
    _sessionList->setVisible(!listed.isEmpty());
    QList<ChatSessionRow> rows;
    // Uses the same filter as the loop above, so the rows and _listedIds name the same sessions in
    // the same order.
    for (const auto& s : chat.sessions()) {
        if (_searchHits && !_searchHits->contains(s->id)) continue;
        rows.append({s->id, s->title, int(s->messages.size()), chat.activeSessionId() == s->id, _selectedIds.contains(s->id)});
    }
    // The size is not part of a row, so a font change alone leaves the rows equal; the repaint is
    // therefore asked for here.
    if (font != _sessionFont) {
        _sessionFont = font;
        _sessionList->viewport()->update();
    }
    _sessionModel->setRows(rows);
}

// Changes the page's own set of ticks and redraws only the session column, since the service knows
// nothing of ticks.
void AiChatPage::toggleTick(const QString& id, bool on) {
    if (on) _selectedIds.insert(id);
    else _selectedIds.remove(id);
    _rebuildSessions();
}

void AiChatPage::_toggleSelectAll(const QStringList& ids) {
    // One missing tick is enough to make this press add ticks. With two of three ticked, the press
    // ticks all three and the next one clears them; ticks on ids outside the list stay as they
    // are.
    bool all = !ids.isEmpty();
    for (const QString& id : ids)
        if (!_selectedIds.contains(id)) all = false;
    for (const QString& id : ids)
        all ? (void)_selectedIds.remove(id) : (void)_selectedIds.insert(id);
    _rebuildSessions();
}

void AiChatPage::_onServiceChanged() {
    // Set before the request, because _requestRefresh may draw at once and would otherwise miss
    // it. Changes in the settings do not set it, so a new font size does not move the transcript.
    _scrollAfterRefresh = true;
    _requestRefresh();
}

void AiChatPage::_requestRefresh() {
    // A refresh is already due and will read the state as it is then, so this change is covered.
    if (_frame->isActive()) return;
    const qint64 since = _sinceRefresh.elapsed();
    // A change after a quiet frame shows at once; a burst (a fast stream, many settings) is
    // drawn once at the end of the frame it came in.
    if (since >= kFrameMs) _refreshNow();
    else _frame->start(int(kFrameMs - since));
}

void AiChatPage::_refreshNow() {
    // Stopping the timer and restarting the clock keep the pace right whether the call came from
    // the timer or directly from _requestRefresh.
    _frame->stop();
    _sinceRefresh.restart();
    ++_refreshCount;
    _rebuild();
    // Reads and clears the flag in one step, so one service change leads to one jump to the end.
    if (!std::exchange(_scrollAfterRefresh, false)) return;
    QPointer<AiChatPage> self(this);
    // The jump waits for the next turn of the event loop, so that layout work posted by the
    // rebuild can be done first and the end is that of the new content.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_messages->transcript()->scrollToEnd();
    });
}

// Gives a page opened without an active chat a fresh one, so there is a session to write to.
QCoro::Task<> AiChatPage::_ensureSessionExists() {
    if (!aiChatService().activeSession()) co_await aiChatService().createNewSession();
}

QCoro::Task<> AiChatPage::_send() {
    const QString text = jsTrimmed(_input->text());
    if (text.isEmpty()) co_return;
    // The field is emptied before the wait, so what the user types while the answer comes in is
    // not wiped at the end. Input of spaces alone returns earlier and stays in the field.
    _input->setTextAtEnd(QString());
    auto turn = aiChatService().sendMessage(text);
    co_await std::move(turn);
}

// Sends a snippet by way of the input field, so it takes the same path as typed text. The snippet
// replaces what the field held.
QCoro::Task<> AiChatPage::_sendImmediately(QString text) {
    const QString t = jsTrimmed(text);
    if (t.isEmpty()) co_return;
    QPointer<AiChatPage> self(this);
    _input->setTextAtEnd(t);
    if (!aiChatService().activeSession()) co_await aiChatService().createNewSession();
    // Creating a session may suspend, and _send reads the field of a page that could be gone by
    // then.
    if (!self) co_return;
    auto send = _send();
    co_await std::move(send);
}

void AiChatPage::_sendSelectionToInput(const QString& text) {
    const QString t = jsTrimmed(text);
    if (t.isEmpty()) return;
    // Keeps a draft: if the field holds "a" and the selection is " b ", the result is "a", an
    // empty line and "b". An empty field gets the trimmed selection alone.
    _input->setTextAtEnd(_input->text().isEmpty() ? t : _input->text() + QStringLiteral("\n\n") + t);
}

QCoro::Task<> AiChatPage::_onSearchChanged() {
    const QString query = jsTrimmed(_search->text());
    // Counted up before the test for empty text, so clearing the field also outdates a search
    // still running. If search 1 answers after search 2 has begun, 1 no longer equals 2 and its
    // hits are dropped.
    const int generation = ++_searchGeneration;
    if (query.isEmpty()) {
        // Resetting, as opposed to storing an empty set, brings the full list back.
        _searchHits.reset();
        _rebuildSessions();
        co_return;
    }
    QPointer<AiChatPage> self(this);
    auto search = aiChatService().searchSessionsForQuery(query);
    const QSet<QString> hits = co_await std::move(search);
    // Only the answer for the text now in the field is shown.
    if (!self || generation != _searchGeneration) co_return;
    _searchHits = hits;
    _rebuildSessions();
}

QCoro::Task<> AiChatPage::_deleteSession(QString id) {
    QPointer<AiChatPage> self(this);
    // The function is kept in a local so that it outlives the wait, even if the override is
    // replaced while the question is open.
    const Confirm ask = confirmOverride() ? confirmOverride() : Confirm(askInDialog);
    auto question = ask(this, QStringLiteral("aiChatDeleteSessionTitle"), pageTr("aiChatDeleteSessionConfirm"), QStringLiteral("commonDelete"), true);
    // Stops on a refusal and also when the page went away while the question stood open.
    if (!co_await std::move(question) || !self) co_return;
    co_await aiChatService().deleteSession(id);
    // Deleting the last session would leave nothing to write in, so a new one follows. Only the
    // service is used after the deletion, which is why no check of the page is needed here.
    if (aiChatService().sessions().isEmpty()) co_await aiChatService().createNewSession();
}

QCoro::Task<> AiChatPage::_deleteSelectedSessions() {
    // The ids are copied before the question, so the number asked about and the sessions deleted
    // come from the same set.
    const QStringList ids(_selectedIds.begin(), _selectedIds.end());
    if (ids.isEmpty()) co_return;
    QPointer<AiChatPage> self(this);
    const Confirm ask = confirmOverride() ? confirmOverride() : Confirm(askInDialog);
    auto question = ask(this, QStringLiteral("aiChatConfirmDeleteTitle"),
                        L10nService::instance().t(QStringLiteral("aiChatConfirmDeleteN"), {{QStringLiteral("n"), int(ids.size())}}),
                        QStringLiteral("commonDelete"), true);
    if (!co_await std::move(question) || !self) co_return;
    co_await aiChatService().deleteSessions(ids);
    if (self) {
        // The ticks are dropped only after the deletion has succeeded; if it throws, they stay and
        // the user can try again. The page is then redrawn at once, as clearing the ticks signals
        // nothing.
        _selectedIds.clear();
        _rebuild();
    }
    if (aiChatService().sessions().isEmpty()) co_await aiChatService().createNewSession();
}

QCoro::Task<> AiChatPage::_clearActive() {
    const auto session = aiChatService().activeSession();
    // With no active chat or an empty one there is nothing to clear, so no question is asked.
    if (!session || session->messages.isEmpty()) co_return;
    QPointer<AiChatPage> self(this);
    const Confirm ask = confirmOverride() ? confirmOverride() : Confirm(askInDialog);
    // The last argument is false, which gives the blue button; the red one is kept for deleting
    // whole sessions.
    auto question = ask(this, QStringLiteral("aiChatClearTitle"), pageTr("aiChatClearConfirm"), QStringLiteral("commonClear"), false);
    if (!co_await std::move(question) || !self) co_return;
    co_await aiChatService().clearActiveSession();
}

QCoro::Task<> AiChatPage::_newChat() {
    QPointer<AiChatPage> self(this);
    co_await aiChatService().createNewSession();
    // The new chat is ready for typing at once, provided the page still exists after the wait.
    if (self) _input->edit()->setFocus();
}

QCoro::Task<> AiChatPage::_openSnippetsDialog() {
    QPointer<AiChatPage> self(this);
    QPointer<AiSnippetsDialog> dialog = new AiSnippetsDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QString chosen;
    // The choice is copied out when the dialog is accepted, because the dialog deletes itself on
    // closing and cannot be asked after the wait. Closing it in another way leaves the text empty,
    // and nothing is inserted.
    connect(dialog, &QDialog::accepted, this, [&chosen, dialog] {
        if (dialog) chosen = dialog->chosen();
    });
    dialog->open();
    SignalWait finished;
    finished.endOn(dialog.data(), &QDialog::finished);
    co_await finished;
    if (self && !chosen.isEmpty()) _input->insertAtCursor(chosen);
}

} // namespace zelvora
