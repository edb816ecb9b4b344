/*
 * Runs the actions a user can take on mail messages: it works out which menu entries apply, shows
 * them as a pop-up or a bottom sheet, and carries out the choice on the server and in the page.
 * _menuFor picks targets and entries, _showActions gives back the chosen entry's value string or
 * nothing, and _runAction turns that string into work, so these strings tie the three together.
 * The page's state is reached through the host and changed in place. The work runs in coroutines
 * that may outlive this object, so a QPointer to it is tested after a wait before _host or _source
 * is used again. Emptying a mailbox has its own path, with a question first.
 */
#include "ui/mail/mail_message_actions.h"

#include "repositories/email_account_repository.h"
#include "services/mail/mail_body_text.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/common/feedback/awaited_result.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/mail/compose/mail_compose_dialog.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/mail/mail_list_view.h"
#include "ui/mail/mail_page_source.h"
#include "ui/mail/mail_role_look.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace zelvora {

namespace {

const QColor kMmaInk(0x21, 0x21, 0x21);
const QColor kMmaDanger(0xD3, 0x2F, 0x2F);
const QColor kMmaLightGrey(0xBD, 0xBD, 0xBD);

QString mmaTr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }
QString mmaT(const char* key, const QVariantMap& params) { return L10nService::instance().t(QString::fromLatin1(key), params); }
QString mmaErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Compares the pointers, not the contents: two header objects with equal fields are different
// messages here, and so is the copy that _store puts in a header's place.
bool mmaSameHeader(const QList<MailHeaderRef>& list, const MailHeaderRef& h) {
    return std::any_of(list.begin(), list.end(), [&](const MailHeaderRef& x) { return x == h; });
}

// A flag, filled or outlined, in a flag colour; painted because a menu of many is cheap this way.
class MmaFlagButton : public QAbstractButton {
  public:
    MmaFlagButton(int index, bool filled, QWidget* parent) : QAbstractButton(parent), _color(mailFlagColor(index)), _filled(filled) {
        setCursor(Qt::PointingHandCursor);
        setMinimumSize(28, 32);
        // Counted from 1 for assistive tools: index 0 is announced as 1, index 6 as 7.
        setAccessibleName(mmaTr("mctx_flag") + u' ' + QString::number(index + 1));
    }
    QSize sizeHint() const override { return {28, 32}; }
    bool filled() const { return _filled; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = 19;
        // The drawing keeps its 19 by 19 size and is centred in whatever the layout gives: at 28
        // by 32 the box starts at 4.5, 6.5. All points below are fractions of that box, so the
        // cloth and the pole stay together.
        const QRectF box((width() - s) / 2, (height() - s) / 2, s, s);
        QPainterPath cloth;
        cloth.moveTo(box.left() + s * 0.25, box.top() + s * 0.12);
        cloth.lineTo(box.left() + s * 0.85, box.top() + s * 0.12);
        cloth.lineTo(box.left() + s * 0.70, box.top() + s * 0.33);
        cloth.lineTo(box.left() + s * 0.85, box.top() + s * 0.55);
        cloth.lineTo(box.left() + s * 0.25, box.top() + s * 0.55);
        cloth.closeSubpath();
        QPen pen(_color, 1.8);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(_filled ? QBrush(_color) : Qt::NoBrush);
        p.drawPath(cloth);
        p.drawLine(QPointF(box.left() + s * 0.25, box.top() + s * 0.12), QPointF(box.left() + s * 0.25, box.bottom() - s * 0.08));
    }

  private:
    QColor _color;
    bool _filled;
};

// A divider's line, or the sheet's drag handle: painted, as a style sheet would cost the menu
// more than all its rows.
class MmaLine : public QWidget {
  public:
    // Only the handle gets a fixed width; a divider is as wide as its layout makes it.
    MmaLine(int height, bool handle, QWidget* parent) : QWidget(parent), _handle(handle) {
        setFixedHeight(height);
        if (handle) setFixedWidth(36);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (_handle) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(kMmaLightGrey);
            p.drawRoundedRect(rect(), 2, 2);
            return;
        }
        // The line is one pixel high in the middle of the widget: at height 16 it lies at y 8, at
        // height 1 at y 0. The rest of the height is the gap around it.
        p.fillRect(QRect(0, height() / 2, width(), 1), QColor(0xE0, 0xE0, 0xE0));
    }

  private:
    bool _handle;
};

// The pop-up of the wide layout: closes on a choice, a press outside or Esc.
class MmaActionPopup : public QFrame {
  public:
    // The pop-up deletes itself when closed, so code that keeps a pointer to it past that moment
    // needs a QPointer, as _showActions uses.
    explicit MmaActionPopup(QWidget* parent) : QFrame(parent, Qt::Popup), result(AwaitedResult::create()) {
        setObjectName(QStringLiteral("mctx-popup"));
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
    }
    // Shared, because the waiting coroutine and the callbacks still need the result after the
    // pop-up has deleted itself.
    std::shared_ptr<AwaitedResult> result;

  protected:
    // A choice, Esc and a press outside all hide the pop-up, so this is the one place that ends
    // the wait for each of them. Completing without a value means that nothing was chosen; a
    // choice has put its value in before the pop-up closes.
    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        result->complete();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
            // The arrows walk the same focus chain as Tab, so they reach the single flag buttons
            // as well as the rows.
            focusNextPrevChild(event->key() == Qt::Key_Down);
            return;
        }
        QFrame::keyPressEvent(event);
    }
};

} // namespace

// ---- menu rows ------------------------------------------------------------------------------

MenuRow::MenuRow(const MailMenuEntry& entry, QWidget* parent) : QAbstractButton(parent), _danger(entry.danger) {
    setObjectName(QStringLiteral("mctx-") + entry.value);
    setText(entry.label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    _iconShown = IconPainter::icon(entry.family, entry.icon, _danger ? kMmaDanger : kMmaInk, 18);
    setFixedHeight(36);
}

// Left margin 12, icon column 24, gap 8, the text, right margin 16: a text 100 wide asks for 160.
// The font size and the offsets must match paintEvent, or labels are cut off or leave a gap.
QSize MenuRow::sizeHint() const {
    QFont f = font();
    f.setPointSizeF(13.5 * 0.75);
    return {12 + 24 + 8 + QFontMetrics(f).horizontalAdvance(text()) + 16, 36};
}

void MenuRow::enterEvent(QEnterEvent* event) {
    _hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MenuRow::leaveEvent(QEvent* event) {
    _hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// QAbstractButton clicks on Space but not on Return or Enter, so those two are added here.
void MenuRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void MenuRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Hover and keyboard focus share one highlight, so a row reached with the arrows looks like
    // one under the mouse.
    if (_hover || hasFocus()) p.fillRect(rect(), palette().color(QPalette::Midlight));
    const int left = 12;
    _iconShown.paint(&p, QRect(left + 3, (height() - 18) / 2, 18, 18));
    QFont f = font();
    // 13.5 logical pixels.
    f.setPointSizeF(13.5 * 0.75);
    p.setFont(f);
    p.setPen(_danger ? kMmaDanger : palette().color(QPalette::WindowText));
    // The text starts at 44, which is 12 + 24 + 8, and may run to the right edge; the 16 that
    // sizeHint adds at the end is what keeps it clear of that edge.
    p.drawText(QRect(left + 24 + 8, 0, width() - left - 32, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

QWidget* FlagRowEntry::buildRow(const std::function<void(const QString&)>& choose, QWidget* parent) const {
    return new FlagRowState(*this, choose, parent);
}

// One label, a clear button and seven flags in a row. Each button sends its own value, "flag:-1"
// for clear and "flag:0" to "flag:6" for the colours, in the form that _runAction takes apart. The
// callback is copied into each connection, so the caller's own one need not live on.
FlagRowState::FlagRowState(const FlagRowEntry& entry, const std::function<void(const QString&)>& choose, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("mctx-flag-row"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(0);
    auto* label = new QLabel(mmaTr("mctx_flag"), this);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label);
    row->addSpacing(6);
    auto* clear = new QPushButton(this);
    clear->setObjectName(QStringLiteral("mctx-flag--1"));
    clear->setFlat(true);
    // The cross is dark only when the message has no flag. With current at -2, as for several
    // messages, it stays grey and no flag below is filled, so the row claims no common state.
    clear->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), entry.current == -1 ? kMmaInk : kMmaLightGrey, 18));
    clear->setMinimumSize(28, 32);
    clear->setMaximumWidth(28);
    clear->setAccessibleName(mmaTr("mctx_flag"));
    QObject::connect(clear, &QPushButton::clicked, this, [choose] { choose(QStringLiteral("flag:-1")); });
    row->addWidget(clear);
    for (int i = 0; i <= 6; ++i) {
        auto* flag = new MmaFlagButton(i, i == entry.current, this);
        flag->setObjectName(QStringLiteral("mctx-flag-%1").arg(i));
        QObject::connect(flag, &QAbstractButton::clicked, this, [choose, i] { choose(QStringLiteral("flag:%1").arg(i)); });
        row->addWidget(flag);
    }
    row->addStretch(1);
}

// ---- the actions ------------------------------------------------------------------------------

MailMessageActions::MailMessageActions(MailMessageActionsHost& host, MailPageSource& source, QObject* parent)
    : QObject(parent), _host(host), _source(source) {}

MailMenuEntry MailMessageActions::_mi(const QString& value, IconFamily family, const QString& icon, const QString& label,
                                      bool danger) {
    MailMenuEntry e;
    e.value = value;
    e.family = family;
    e.icon = icon;
    e.label = label;
    e.danger = danger;
    return e;
}

// Value and label stay unset: the row's buttons send their own values. A current of -1 means no
// flag, 0 to 6 a colour, and -2 that no single state can be shown.
MailMenuEntry MailMessageActions::_flagRow(int current) {
    MailMenuEntry e;
    e.kind = MailMenuEntry::Kind::flagRow;
    e.flagIndex = current;
    return e;
}

// Works out the whole menu before anything is shown, and the result is carried through to
// _runAction, so the choice acts on the targets and paths the menu was built from even if the
// selection changes meanwhile. A null header or an unknown account gives a menu without an
// account, which _messageMenu takes as nothing to show.
MailMessageActions::MessageMenu MailMessageActions::_menuFor(const MailHeaderRef& header) const {
    MessageMenu m;
    if (!header) return m;
    m.account = _host.accountFor(*header);
    if (!m.account) return m;
    const MailPageState& s = _host.pageState();
    // The selection counts only when the clicked message is part of it. With three messages
    // selected, a menu on one of them acts on all three, while a menu on a fourth acts on that
    // fourth alone.
    const bool several = s._selected.size() >= 2 && mmaSameHeader(s._selected, header);
    m.targets = several ? s._selected : QList<MailHeaderRef>{header};
    const bool one = !several;
    // Read state, flags, junk, archive and copy need a mailbox on an IMAP server and a uid to name
    // the message there; without both these entries are left out.
    const bool server = m.account->incomingType == u"imap" && header->uid.has_value();
    if (const auto it = s._boxesByAccount.constFind(m.account->id); it != s._boxesByAccount.constEnd()) {
        m.junkPath = it->pathOf(MailboxRole::junk);
        m.archivePath = it->pathOf(MailboxRole::archive);
    }
    // One unread target is enough to make this false. With two of three messages read, the menu
    // offers to mark as read and the action makes all three read; only a fully read set is offered
    // as unread.
    m.allRead = std::all_of(m.targets.begin(), m.targets.end(), [](const MailHeaderRef& h) { return h->r; });
    const std::optional<QString> here = _host.mailboxFor(*header);

    QList<MailMenuEntry>& e = m.entries;
    if (one) {
        e << _mi(QStringLiteral("open"), IconFamily::compact, QStringLiteral("open_in_new"), mmaTr("mctx_open"));
        if (_host.sentView()) e << _mi(QStringLiteral("again"), IconFamily::line, QStringLiteral("mail"), mmaTr("mctx_sendAgain"));
        e << _mi(QStringLiteral("reply"), IconFamily::line, QStringLiteral("south_west"), mmaTr("mctx_reply"));
        e << _mi(QStringLiteral("forward"), IconFamily::line, QStringLiteral("chevron_right"), mmaTr("mctx_forward"));
        e << MailMenuEntry::divider();
    }
    if (server)
        e << _mi(QStringLiteral("read"), IconFamily::line, m.allRead ? QStringLiteral("mail") : QStringLiteral("checklist"),
                 mmaTr(m.allRead ? "mctx_markUnread" : "mctx_markRead"));
    // Left out when the message already lies in the junk mailbox, when the account has none known,
    // or when no hook is set to do the move. A message whose mailbox is unknown counts as lying
    // elsewhere. Archive follows the same rule.
    if (server && m.junkPath && here != m.junkPath && dropToImapMailbox)
        e << _mi(QStringLiteral("junk"), IconFamily::line, QStringLiteral("remove_circle_outline"), mmaTr("mctx_moveJunk"));
    e << _mi(QStringLiteral("delete"), IconFamily::compact, QStringLiteral("trash"), mmaTr("commonDelete"), true);
    if (server) e << MailMenuEntry::divider() << _flagRow(one ? m.targets.first()->fl : -2) << MailMenuEntry::divider();
    if (server && m.archivePath && here != m.archivePath && dropToImapMailbox)
        e << _mi(QStringLiteral("archive"), IconFamily::line, QStringLiteral("inbox"), mmaTr("mctx_archive"));
    if (one && moveMessageToFolder)
        e << _mi(QStringLiteral("move"), IconFamily::compact, QStringLiteral("folder"), mmaTr("mctx_moveTo"));
    if (server && one && copyMessageToFolder)
        e << _mi(QStringLiteral("copy"), IconFamily::line, QStringLiteral("content_copy"), mmaTr("mctx_copyTo"));
    return m;
}

// The header is taken by value: it lives in the coroutine's frame, so it stays valid while the
// menu is open even if the list drops it.
QCoro::Task<> MailMessageActions::_messageMenu(MailHeaderRef header) {
    const MailHeaderRef h = header;
    QPointer<MailMessageActions> self(this);
    const MessageMenu menu = _menuFor(h);
    if (!menu.account) co_return;
    auto shown = _showActions(menu.entries);
    const std::optional<QString> value = co_await std::move(shown);
    // No value means the menu was dismissed. The object may also have gone while the menu was
    // open, and _host is a member of it, so self is tested before anything else is done.
    if (!self || !value) co_return;
    try {
        auto run = _runAction(*value, menu, h);
        co_await std::move(run);
    } catch (const std::exception& e) {
        if (self) _host.showSnack(mmaErrorText(e));
    }
}

// Takes the value strings that _menuFor and FlagRowState hand out; a new menu entry needs a branch
// here, as an unknown value ends without doing anything. An exception from the server work leaves
// through the task, and _messageMenu shows its text.
QCoro::Task<> MailMessageActions::_runAction(QString value, MessageMenu menu, MailHeaderRef header) {
    const QString v = value;
    const MessageMenu m = menu;
    const MailHeaderRef h = header;
    QPointer<MailMessageActions> self(this);
    // The account is set here, since _messageMenu returns before this call when it is not.
    const EmailAccount account = *m.account;
    if (v == u"open") {
        MailPageState& s = _host.pageState();
        s._selected = {h};
        s._narrowOpen = true;
        auto select = _host.selectMessage(h);
        co_await std::move(select);
    } else if (v == u"reply" || v == u"forward") {
        // openReply and openForward take no message, so the one meant has to be selected, and that
        // selection finished, before either is called.
        auto select = _host.selectMessage(h);
        co_await std::move(select);
        if (!self) co_return;
        auto compose = v == u"reply" ? _host.openReply() : _host.openForward();
        co_await std::move(compose);
    } else if (v == u"again") {
        auto again = _sendAgain(h);
        co_await std::move(again);
    } else if (v == u"read") {
        auto task = _setRead(account, m.targets, !m.allRead);
        co_await std::move(task);
    } else if ((v == u"junk" || v == u"archive") && dropToImapMailbox) {
        const std::optional<QString> path = v == u"junk" ? m.junkPath : m.archivePath;
        if (!path) co_return;
        // The hook is copied first: the screen may be gone after a move.
        const auto drop = dropToImapMailbox;
        for (const MailHeaderRef& t : m.targets) {
            auto task = drop(t, account, *path);
            co_await std::move(task);
            // Each move is awaited before the next begins. If the object goes after one of them,
            // the remaining targets are not moved.
            if (!self) co_return;
        }
    } else if (v == u"delete") {
        auto task = _deleteMessagesNow(m.targets);
        co_await std::move(task);
    } else if (v == u"move" && moveMessageToFolder) {
        const auto move = moveMessageToFolder;
        auto task = move(h);
        co_await std::move(task);
    } else if (v == u"copy" && copyMessageToFolder) {
        const auto copy = copyMessageToFolder;
        auto task = copy(h, account);
        co_await std::move(task);
    } else if (v.startsWith(QLatin1String("flag:"))) {
        bool ok = false;
        // The number follows the five characters of "flag:", so "flag:3" gives 3 and "flag:-1"
        // gives -1. Text that is no number, or a number outside -1 to 6, does nothing, which keeps
        // an index without a colour from being stored.
        const int flag = v.mid(5).toInt(&ok);
        if (!ok || flag < -1 || flag > 6) co_return;
        auto task = _setFlag(account, m.targets, flag);
        co_await std::move(task);
    }
}

// Selecting the message first lets the page load its body, which is then read from the page state.
// If there is no body by then, the compose window opens with the recipient and subject and an
// empty text.
QCoro::Task<> MailMessageActions::_sendAgain(MailHeaderRef header) {
    const MailHeaderRef h = header;
    QPointer<MailMessageActions> self(this);
    auto select = _host.selectMessage(h);
    co_await std::move(select);
    if (!self) co_return;
    const std::optional<EmailAccount> account = _host.accountFor(*h);
    if (!account) co_return;
    const std::optional<MailBody>& body = _host.pageState()._currentBody;
    MailComposeOptions options;
    options.initialTo = h->ta;
    options.initialSubject = h->s;
    options.initialBody = body ? mailReadable(*body) : QString();
    // A floating window in every layout; it runs on by itself.
    (void)MailComposeDialog::show(_host.hostWidget(), *account, options);
}

// Builds the rows shared by both layouts; sheet changes only the margins and gaps. The widget
// comes back without a parent, so the caller must put it into a layout or a scroll area that takes
// it over.
QWidget* MailMessageActions::_menuContent(const QList<MailMenuEntry>& entries, bool sheet,
                                          const std::function<void(const QString&)>& choose) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("mctx-menu"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, sheet ? 0 : 4, 0, sheet ? 8 : 4);
    column->setSpacing(0);
    for (const MailMenuEntry& e : entries) {
        switch (e.kind) {
        case MailMenuEntry::Kind::item: {
            auto* row = new MenuRow(e, content);
            // The value is copied into the connection, because the entry is only a reference into
            // a list that need not live as long as the row.
            QObject::connect(row, &QAbstractButton::clicked, content, [choose, value = e.value] { choose(value); });
            column->addWidget(row);
            break;
        }
        case MailMenuEntry::Kind::divider: {
            column->addWidget(new MmaLine(sheet ? 1 : 16, false, content));
            break;
        }
        case MailMenuEntry::Kind::flagRow: {
            FlagRowEntry flag;
            flag.current = e.flagIndex;
            if (sheet) column->addSpacing(6);
            column->addWidget(flag.buildRow(choose, content));
            if (sheet) column->addSpacing(6);
            break;
        }
        }
    }
    return content;
}

// Ends with the chosen value, or with nothing when the menu is dismissed. The pop-up needs the
// wide layout and a known pointer position to open at; in the narrow layout, or with no press
// recorded, the bottom sheet is used.
QCoro::Task<std::optional<QString>> MailMessageActions::_showActions(QList<MailMenuEntry> entries) {
    const QList<MailMenuEntry> list = entries;
    QWidget* from = _host.hostWidget();
    const MailPageState& s = _host.pageState();
    if (!s._narrow && s._lastPointerDown) {
        QPointer<MmaActionPopup> popup = new MmaActionPopup(from);
        const std::shared_ptr<AwaitedResult> result = popup->result;
        // A screen that goes with its pop-up open still ends the wait.
        QObject::connect(popup, &QObject::destroyed, [result] { result->complete(); });
        // The value must go in before close(), because closing hides the pop-up and hideEvent then
        // completes the same result without a value. The other way round, a choice would look like
        // a dismissal.
        const std::function<void(const QString&)> choose = [result, popup](const QString& value) {
            result->complete(value);
            if (popup) popup->close();
        };
        auto* column = new QVBoxLayout(popup);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(_menuContent(list, false, choose));
        popup->adjustSize();
        // Kept on the screen: near an edge the pop-up opens towards the middle.
        QPoint at = *s._lastPointerDown;
        // On a screen whose right edge is 1919, a press at 1800 with a pop-up 200 wide would reach
        // 2000, so it opens at 1600 and ends at the pointer. It is never pushed past the left or
        // top edge. If no screen holds the point, the position is used as it is.
        if (QScreen* screen = QGuiApplication::screenAt(at)) {
            const QRect room = screen->availableGeometry();
            if (at.x() + popup->width() > room.right()) at.rx() = std::max(room.left(), at.x() - popup->width());
            if (at.y() + popup->height() > room.bottom()) at.ry() = std::max(room.top(), at.y() - popup->height());
        }
        popup->move(at);
        popup->show();
        // The coroutine's own shared pointer keeps the result alive here, although the pop-up is
        // deleted during the wait.
        const QVariant value = co_await AwaitedResult::Awaiter{result.get()};
        if (!value.isValid()) co_return std::nullopt;
        co_return value.toString();
    }
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("mctx-sheet"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    column->addWidget(new MmaLine(4, true, sheet), 0, Qt::AlignHCenter);
    QPointer<QWidget> sheetGuard(sheet);
    const std::function<void(const QString&)> choose = [sheetGuard](const QString& value) {
        if (sheetGuard) ModalOverlay::finishFrom(sheetGuard, value);
    };
    auto* scroll = new QScrollArea(sheet);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    QWidget* content = _menuContent(list, true, choose);
    scroll->setWidget(content);
    // A short menu is shown in full and a long one scrolls: a content height of 300 gives a
    // minimum of 300, one of 700 gives 480.
    scroll->setMinimumHeight(std::min(content->sizeHint().height(), 480));
    column->addWidget(scroll);
    auto opened = BottomSheet::open(from, sheet);
    const QVariant value = co_await std::move(opened);
    if (!value.isValid()) co_return std::nullopt;
    co_return value.toString();
}

// ---- read state and flags ---------------------------------------------------------------------

QList<std::pair<std::optional<QString>, QList<MailHeaderRef>>> MailMessageActions::_byBox(const QList<MailHeaderRef>& headers) const {
    QList<std::pair<std::optional<QString>, QList<MailHeaderRef>>> out;
    for (const MailHeaderRef& h : headers) {
        // A header without a uid cannot be named to the server, so it joins no group. _store
        // relies on this when it reads each row's uid without a test.
        if (!h->uid) continue;
        const std::optional<QString> box = _host.mailboxFor(*h);
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& g) { return g.first == box; });
        if (it == out.end()) out.append({box, {h}});
        else it->second.append(h);
    }
    return out;
}

QList<MailMessageActions::AccountGroup> MailMessageActions::_byAccount(const EmailAccount& fallback,
                                                                       const QList<MailHeaderRef>& headers) const {
    // These two lists run in parallel: members[i] holds the headers of accounts[i], so an entry
    // must be added to both at once.
    QList<EmailAccount> accounts;
    QList<QList<MailHeaderRef>> members;
    for (const MailHeaderRef& h : headers) {
        if (!h->uid) continue;
        EmailAccount a = fallback;
        // A header may name its own account, as in a list that mixes several; the fallback is used
        // when it names none or one the repository does not know. The account is copied, so the
        // groups do not depend on the repository during later waits.
        if (h->acc)
            if (const EmailAccount* known = EmailAccountRepository::instance().byId(*h->acc)) a = *known;
        const auto it = std::find_if(accounts.begin(), accounts.end(), [&](const EmailAccount& x) { return x.id == a.id; });
        if (it == accounts.end()) {
            accounts.append(a);
            members.append({h});
        } else {
            members[it - accounts.begin()].append(h);
        }
    }
    QList<AccountGroup> out;
    for (qsizetype i = 0; i < accounts.size(); ++i) out.append({accounts[i], _byBox(members[i])});
    return out;
}

QCoro::Task<> MailMessageActions::_setRead(EmailAccount account, QList<MailHeaderRef> headers, bool read) {
    auto task = _store(account, headers, read, std::nullopt);
    co_await std::move(task);
}

QCoro::Task<> MailMessageActions::_setFlag(EmailAccount account, QList<MailHeaderRef> headers, int flag) {
    auto task = _store(account, headers, std::nullopt, flag);
    co_await std::move(task);
}

// Exactly one of read and flag must be set: without read, flag is dereferenced. The server is told
// first, with one call per account and mailbox, so five messages of one mailbox and two of another
// make two calls. The list is changed only after all calls went through; an exception on the way
// leaves it as it was.
QCoro::Task<> MailMessageActions::_store(EmailAccount account, QList<MailHeaderRef> headers, std::optional<bool> read,
                                         std::optional<int> flag) {
    const QList<MailHeaderRef> hs = headers;
    QPointer<MailMessageActions> self(this);
    // Taken before the first wait, so that the question asked after the server work is about the
    // view the action began in.
    const std::function<bool()> still = _host.viewTest();
    const QList<AccountGroup> groups = _byAccount(account, hs);
    for (const AccountGroup& g : groups) {
        for (const auto& [box, rows] : g.boxes) {
            QList<qint64> uids;
            for (const MailHeaderRef& r : rows) uids << *r->uid;
            const QString path = box.value_or(QStringLiteral("INBOX"));
            auto task = read ? _source.setImapSeen(g.account, path, uids, *read) : _source.setImapFlag(g.account, path, uids, *flag);
            co_await std::move(task);
            if (!self) co_return;
        }
    }
    if (!still()) co_return;
    QList<std::pair<MailHeaderRef, MailHeaderRef>> swaps;
    for (const MailHeaderRef& h : hs) {
        // The header is copied and swapped, not changed in place. MailListModel::setRows takes the
        // same object for an unchanged row, so an edited one would not be told to the view, while
        // a new object in its place is told as one changed row.
        auto copy = std::make_shared<MailHeaderItem>(*h);
        if (read) copy->r = *read;
        if (flag) copy->fl = *flag;
        swaps.append({h, copy});
    }
    _host.replaceInList(swaps);
}

// ---- deleting ---------------------------------------------------------------------------------

QCoro::Task<> MailMessageActions::_deleteNow() {
    const MailPageState& s = _host.pageState();
    QList<MailHeaderRef> targets = s._selected;
    // The selection goes first; the current message stands in only when nothing is selected.
    if (targets.isEmpty() && s._current) targets = {s._current};
    if (targets.isEmpty()) co_return;
    auto task = _deleteMessagesNow(targets);
    co_await std::move(task);
}

// Takes the messages off the list at once and does the server work afterwards, so the list does
// not wait for the network. What is needed later, the groups and the current row's place, is
// therefore worked out before the list is changed. If the server work fails, the list is loaded
// again instead of being put back by hand.
QCoro::Task<> MailMessageActions::_deleteMessagesNow(QList<MailHeaderRef> headers) {
    const QList<MailHeaderRef> hs = headers;
    QPointer<MailMessageActions> self(this);
    MailPageState& s = _host.pageState();
    if (!s._account || _host.draftsSelected() || s._templateFolderId || hs.isEmpty()) co_return;
    const std::function<bool()> still = _host.viewTest();

    std::optional<qsizetype> p;
    if (s._current) {
        const qsizetype at = s._messages.indexOf(s._current);
        if (at >= 0) p = at;
    }
    // Groups by account and mailbox, in the order their first message came.
    struct Group {
        QString key;
        EmailAccount account;
        std::optional<QString> box;
        // Copies of the headers, so the server work reads them as they were when the deletion was
        // asked for.
        QList<MailHeaderItem> rows;
    };
    QList<Group> groups;
    const EmailAccount current = *s._account;
    for (const MailHeaderRef& h : hs) {
        EmailAccount a = current;
        if (h->acc)
            if (const EmailAccount* known = EmailAccountRepository::instance().byId(*h->acc)) a = *known;
        const std::optional<QString> box = _host.mailboxFor(*h);
        // The null character keeps the two parts apart: without it, account "a1" with box "2" and
        // account "a" with box "12" would share a key.
        const QString key = a.id + QChar(u'\0') + box.value_or(QString());
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.key == key; });
        if (it == groups.end()) groups.append({key, a, box, {*h}});
        else it->rows.append(*h);
    }

    // Worked out while _current is still set; its list place was taken above for the same reason.
    const bool currentGone = s._current && mmaSameHeader(hs, s._current);
    s._messages.erase(std::remove_if(s._messages.begin(), s._messages.end(),
                                     [&](const MailHeaderRef& h) { return mmaSameHeader(hs, h); }),
                      s._messages.end());
    s._selected.clear();
    s._anchor.reset();
    if (currentGone) {
        s._current.reset();
        s._currentBody.reset();
        s._narrowOpen = false;
    }
    _host.pageChanged();
    if (!s._narrow && !s._current && p && !s._messages.isEmpty()) {
        // The row that moved up into the old place is opened next. With the third of four messages
        // deleted, place 2 now holds the former fourth; with the fourth deleted, place 3 is past
        // the end and is clamped to 2, the new last row.
        const MailHeaderRef next = s._messages[std::clamp<qsizetype>(*p, 0, s._messages.size() - 1)];
        s._selected.append(next);
        (void)_host.selectMessage(next);
    }
    _host.focusList();

    // One delete's server work at a time; after a minute the next goes on regardless.
    for (int step = 0; step < kDeleteWaitSteps && _host.pageState()._deleting; ++step) {
        auto nap = sleepFor(std::chrono::milliseconds(kDeleteWaitStepMs), this);
        if (!co_await std::move(nap) || !self) co_return;
    }
    // Set only after the wait above and cleared at the end on success and on failure alike, as an
    // exception is caught before that point.
    _host.pageState()._deleting = true;
    try {
        bool toTrash = false;
        for (const Group& g : groups) {
            auto task = _source.deleteMessages(g.account, g.rows, g.box);
            const bool moved = co_await std::move(task);
            if (!self) co_return;
            // One group moved to Trash is enough for the Trash wording of the single message,
            // which counts all the messages asked for.
            toTrash = toTrash || moved;
        }
        _host.showSnack(mmaT(toTrash ? "mailDeletedToTrashN" : "mailDeletedN", {{QStringLiteral("n"), int(hs.size())}}));
        // Groups are per mailbox, so an account with two of them would otherwise have its boxes
        // loaded twice.
        QSet<QString> reloaded;
        for (const Group& g : groups)
            if (g.account.incomingType == u"imap" && !reloaded.contains(g.account.id)) {
                reloaded.insert(g.account.id);
                _host.loadBoxes(g.account);
            }
    } catch (const std::exception& e) {
        if (self) {
            _host.showSnack(mmaTr("mailDeleteFailed") + u' ' + mmaErrorText(e));
            // Another view shows its own state at its next load.
            if (still()) (void)_host.refreshCurrentList();
        }
    }
    if (self) _host.pageState()._deleting = false;
}

// ---- emptying Trash and Junk ----------------------------------------------------------------

QCoro::Task<bool> MailMessageActions::_askEmpty(const EmailAccount& account, const QString& path, bool junk) {
    const MailPageState& s = _host.pageState();
    std::optional<int> count;
    // A list loaded full is only the newest page of the mailbox, even after deletions shortened it:
    // its length would undercount.
    if (!junk && _host.trashViewPath() == path && s._listedRows < kListPage && s._messages.size() < kListPage)
        count = int(s._messages.size());
    const QString acct = mailAccountLabel(account);
    QString text;
    if (junk) text = mmaT("mctx_eraseJunkConfirm", {{QStringLiteral("acct"), acct}});
    else if (count) text = mmaT("mailEmptyTrashConfirmN", {{QStringLiteral("acct"), acct}, {QStringLiteral("n"), *count}});
    else text = mmaT("mailEmptyTrashConfirm", {{QStringLiteral("acct"), acct}});
    // The wait ends either with the dialog's answer or, if the dialog is destroyed without one,
    // with the no that is connected below. Without that connection a page closed under the dialog
    // would leave the coroutine waiting.
    const std::shared_ptr<AwaitedResult> answer = AwaitedResult::create();
    KeyboardActionsDialog* dialog = KeyboardActionsDialog::confirm(
        _host.hostWidget(), mmaTr(junk ? "mctx_eraseJunk" : "mailEmptyTrash"), text, mmaTr("mailEmptyTrashGo"),
        [answer](bool yes) { answer->complete(yes); });
    dialog->setObjectName(QStringLiteral("mail-empty-trash-dialog"));
    dialog->confirmButton()->setObjectName(QStringLiteral("mail-empty-trash-go"));
    // The title row gets the red mark of a deletion for good.
    if (auto* column = qobject_cast<QVBoxLayout*>(dialog->layout()); column && column->count() > 0) {
        if (QWidget* heading = column->itemAt(0)->widget()) {
            // This deletes only the layout's item; the heading widget still belongs to the dialog
            // and is placed again beside the mark. The pointer to it has to be fetched before the
            // item goes.
            delete column->takeAt(0);
            auto* title = new QHBoxLayout;
            auto* mark = new QLabel(dialog);
            mark->setObjectName(QStringLiteral("mail-empty-trash-icon"));
            mark->setPixmap(IconPainter::pixmap(IconFamily::compact, QStringLiteral("trash"), kMmaDanger, 22));
            title->addWidget(mark);
            title->addWidget(heading, 1);
            column->insertLayout(0, title);
        }
    }
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer->complete(false); });
    const QVariant yes = co_await AwaitedResult::Awaiter{answer.get()};
    co_return yes.toBool();
}

// Nothing is sent before the user agrees, and the list is cleared only after the server is done,
// so a failure leaves the shown messages in place and only reports the error.
QCoro::Task<> MailMessageActions::_emptyTrash(EmailAccount account, QString path, bool junk) {
    const EmailAccount a = account;
    const QString p = path;
    QPointer<MailMessageActions> self(this);
    const std::function<bool()> still = _host.viewTest();
    auto ask = _askEmpty(a, p, junk);
    const bool yes = co_await std::move(ask);
    if (!yes || !self) co_return;
    try {
        auto task = _source.emptyImapMailbox(a, p);
        const qint64 n = co_await std::move(task);
        if (!self) co_return;
        MailPageState& s = _host.pageState();
        const bool shownHere = _host.trashViewPath() == p ||
                               (s._view == u"IMAP_FOLDER" && s._imapPath == p && s._account && s._account->id == a.id);
        if (shownHere && still()) {
            // The selection, current message, body and anchor go with the rows, as they would
            // otherwise refer to messages that are no longer listed; pageChanged comes last so the
            // page is told once, with the state complete.
            s._messages.clear();
            s._selected.clear();
            s._current.reset();
            s._currentBody.reset();
            s._anchor.reset();
            _host.pageChanged();
        }
        _host.showSnack(mmaT("mailEmptyTrashDone", {{QStringLiteral("n"), n}}));
        _host.loadBoxes(a);
    } catch (const std::exception& e) {
        if (self) _host.showSnack(mmaTr("mailEmptyTrashFail") + QStringLiteral(": ") + mmaErrorText(e));
    }
}

} // namespace zelvora
