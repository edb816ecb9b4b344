#pragma once

#include "models/email_account.h"
#include "models/mail_header_item.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/mail_page_state.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace zelvora {

class MailPageSource;

// What the message actions need of the mail screen. Each member acts on the screen now shown.
class MailMessageActionsHost {
  public:
    virtual ~MailMessageActionsHost() = default;
    // The page state the actions read and change; `_lastPointerDown` is in global coordinates.
    virtual MailPageState& pageState() = 0;
    // One state change: every pane shows the state again.
    virtual void pageChanged() = 0;
    // Swaps each first header object for its second in the list, the selection and the reader,
    // in one state change.
    virtual void replaceInList(const QList<std::pair<MailHeaderRef, MailHeaderRef>>& swaps) = 0;
    // The message's account by its `acc`, else the current account.
    virtual std::optional<EmailAccount> accountFor(const MailHeaderItem& h) const = 0;
    // The message's mailbox path, none for the inbox.
    virtual std::optional<QString> mailboxFor(const MailHeaderItem& h) const = 0;
    virtual bool sentView() const = 0;
    // The open Trash mailbox's path, when the open view is one.
    virtual std::optional<QString> trashViewPath() const = 0;
    virtual bool draftsSelected() const = 0;
    // True for as long as the account, view and workspace shown now stay shown: an answer that
    // comes after it turned false is the server's only.
    virtual std::function<bool()> viewTest() const = 0;
    virtual QCoro::Task<> selectMessage(MailHeaderRef header) = 0;
    virtual QCoro::Task<> refreshCurrentList() = 0;
    // Reloads the account's mailbox list; runs on by itself.
    virtual void loadBoxes(const EmailAccount& account) = 0;
    virtual QCoro::Task<> openReply() = 0;
    virtual QCoro::Task<> openForward() = 0;
    virtual void focusList() = 0;
    // A timed snack bar with this text.
    virtual void showSnack(const QString& text) = 0;
    // Parent of menus, sheets and questions.
    virtual QWidget* hostWidget() = 0;
};

// One entry of an action menu: an item with a value, a divider, or the flag row.
struct MailMenuEntry {
    enum class Kind { item, divider, flagRow };
    Kind kind = Kind::item;
    QString value;
    IconFamily family = IconFamily::line;
    QString icon;
    QString label;
    bool danger = false;
    // The flag row's current index: -1 none, 0..6 a colour, -2 several messages.
    int flagIndex = -1;

    static MailMenuEntry divider() {
        MailMenuEntry e;
        e.kind = Kind::divider;
        return e;
    }
};

// An item's row: its icon in a 24-wide box, a gap and the label, red when it is dangerous.
class MenuRow : public QAbstractButton {
    Q_OBJECT
  public:
    MenuRow(const MailMenuEntry& entry, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool danger() const { return _danger; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    QIcon _iconShown;
    bool _danger;
    bool _hover = false;
};

// The flag row of a message menu: "clear" and the seven colours, each closing the menu.
struct FlagRowEntry {
    int current = -1;
    // Never the menu's current value.
    bool represents(const QString&) const { return false; }
    QWidget* buildRow(const std::function<void(const QString&)>& choose, QWidget* parent) const;
};

class FlagRowState : public QWidget {
    Q_OBJECT
  public:
    FlagRowState(const FlagRowEntry& entry, const std::function<void(const QString&)>& choose, QWidget* parent);
};

// A message's menu and what it does: read state, flags, deleting, emptying Trash and Junk.
class MailMessageActions : public QObject {
    Q_OBJECT
  public:
    static constexpr int kDeleteWaitStepMs = 100;
    static constexpr int kDeleteWaitSteps = 600;
    // A view loads at most this many rows.
    static constexpr int kListPage = 30;

    MailMessageActions(MailMessageActionsHost& host, MailPageSource& source, QObject* parent = nullptr);

    // MS3's moves; an empty hook hides its entries ("junk" and "archive" move through the first).
    std::function<QCoro::Task<>(MailHeaderRef, EmailAccount, QString)> dropToImapMailbox;
    std::function<QCoro::Task<>(MailHeaderRef)> moveMessageToFolder;
    std::function<QCoro::Task<>(MailHeaderRef, EmailAccount)> copyMessageToFolder;

    // What the menu of `header` would offer and act on.
    struct MessageMenu {
        std::optional<EmailAccount> account;
        QList<MailHeaderRef> targets;
        std::optional<QString> junkPath;
        std::optional<QString> archivePath;
        bool allRead = false;
        QList<MailMenuEntry> entries;
    };
    MessageMenu _menuFor(const MailHeaderRef& header) const;
    QCoro::Task<> _messageMenu(MailHeaderRef header);
    // What the menu's chosen value does; its errors are the caller's.
    QCoro::Task<> _runAction(QString value, MessageMenu menu, MailHeaderRef header);
    // Pop-up at the last pointer-down in the wide layout, else a bottom sheet; none when dismissed.
    QCoro::Task<std::optional<QString>> _showActions(QList<MailMenuEntry> entries);
    static MailMenuEntry _mi(const QString& value, IconFamily family, const QString& icon, const QString& label,
                             bool danger = false);
    static MailMenuEntry _flagRow(int current);

    QCoro::Task<> _setRead(EmailAccount account, QList<MailHeaderRef> headers, bool read);
    QCoro::Task<> _setFlag(EmailAccount account, QList<MailHeaderRef> headers, int flag);
    // Headers with a UID by mailbox (none for the inbox), mailboxes in first-seen order.
    QList<std::pair<std::optional<QString>, QList<MailHeaderRef>>> _byBox(const QList<MailHeaderRef>& headers) const;

    // The list changes at once; the server work waits for a delete that runs.
    QCoro::Task<> _deleteMessagesNow(QList<MailHeaderRef> headers);
    // The selection in its order, else the open message.
    QCoro::Task<> _deleteNow();
    QCoro::Task<> _emptyTrash(EmailAccount account, QString path, bool junk = false);
    // Asks whether to empty the mailbox; true only for a yes.
    QCoro::Task<bool> _askEmpty(const EmailAccount& account, const QString& path, bool junk);

    // A widget of the entries; `choose` gets an item's value.
    static QWidget* _menuContent(const QList<MailMenuEntry>& entries, bool sheet,
                                 const std::function<void(const QString&)>& choose);

  private:
    struct AccountGroup {
        EmailAccount account;
        QList<std::pair<std::optional<QString>, QList<MailHeaderRef>>> boxes;
    };
    QList<AccountGroup> _byAccount(const EmailAccount& fallback, const QList<MailHeaderRef>& headers) const;
    // The read state or the flag set on the server, group by group, then in the list.
    QCoro::Task<> _store(EmailAccount account, QList<MailHeaderRef> headers, std::optional<bool> read,
                         std::optional<int> flag);
    QCoro::Task<> _sendAgain(MailHeaderRef header);

    MailMessageActionsHost& _host;
    MailPageSource& _source;
};

} // namespace zelvora
