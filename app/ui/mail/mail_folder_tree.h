#pragma once

#include "models/email_account.h"
#include "models/mail_local_records.h"
#include "services/mail/mail_mailbox_tree.h"
#include "ui/mail/mail_move_copy.h"
#include "ui/mail/mail_page_state.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QMimeData;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zelvora {

class MailTemplateFolderSection;
class MailTreeModel;
class MailTreeView;

// One row of the folder tree: a section header, a folder row or an account's reload button.
struct MailTreeRow {
    enum class Kind { header, tile, reload };
    Kind kind = Kind::tile;
    // Stable identity ("mbox-inbox-<account id>", "mbox-head-fav", …).
    QString key;
    QString label;
    // A line icon's name.
    QString icon;
    // Invalid: the screen's blue.
    QColor iconColor;
    // None makes the row inert.
    std::function<void()> onTap;
    bool selected = false;
    int count = 0;
    int depth = 0;
    bool dim = false;
    // The fold key of a row's children, or of a header's section.
    std::optional<QString> expandKey;
    bool folded = false;
    // Given the dragged messages' keys; none: no drop target.
    std::function<void(const QStringList& keys)> onDrop;
    // None: no menu.
    std::function<void()> onMenu;
    // Headers only: the dot and the label's colour (invalid: grey label, no dot), the progress
    // ring, and the add-folder button (none: not drawn) with its identity and tooltip.
    QColor color;
    bool loading = false;
    std::function<void()> onAdd;
    QString addKey;
    QString addTip;
};

// The named inputs of a folder row.
struct MailNavTileOptions {
    int count = 0;
    int depth = 0;
    bool dim = false;
    std::optional<QString> expandKey;
    QColor iconColor;
    std::function<void(const QStringList& keys)> onDrop;
    std::function<void()> onMenu;
};

// The named inputs of a section header; `loading` and `onAdd` are its trailing controls.
struct MailTreeHeaderOptions {
    QColor color;
    std::function<void()> onMenu;
    bool loading = false;
    std::function<void()> onAdd;
    QString addKey;
    QString addTip;
};

// The mail screen's navigation column: the compose button, the favourites, one section per
// account and the template folders, built again from the page state on every rebuild. What a row
// does goes out through the hooks the page sets; an empty menu or drop hook offers no menu or
// drop target, an empty add hook draws no add button.
class MailFolderTree : public QWidget {
    Q_OBJECT
  public:
    static inline const QString kCollapsedKey = QStringLiteral("mail_tree_collapsed_v1");
    // A dragged message list: a UTF-8 JSON array of the messages' keys (the moves' format).
    static inline const QString kKeysMime = kMailKeysMime;
    static constexpr int kLongPressMs = 500;
    static constexpr int kFadeMs = 120;

    explicit MailFolderTree(MailPageState& state, QWidget* parent = nullptr);
    ~MailFolderTree() override;

    // The folded set as stored; missing or of another type: the empty set.
    static QSet<QString> loadCollapsed();
    // The keys a drag carries; none when it carries no list of texts.
    static std::optional<QStringList> droppedKeys(const QMimeData* data);

    // ---- what the page does for the tree ----
    // The page state changed: the page shows it again (and rebuilds the tree). Without it the
    // tree rebuilds itself.
    std::function<void()> changed;
    // Closes the narrow layout's folder drawer or sheet.
    std::function<void()> folderPicked;
    std::function<void()> openCompose;
    std::function<void()> fetchInbox;
    std::function<void(const QString& path)> selectImapMailbox;
    std::function<void()> loadDrafts;
    std::function<void(const QString& kind)> openUnified;
    std::function<void(const EmailAccount& account)> loadBoxes;
    std::function<void()> refreshDraftCount;
    // True while a pinch is under way: no long-press menu then.
    std::function<bool()> pinching;
    // Menus and add buttons.
    std::function<void(const EmailAccount& account)> accountMenu;
    std::function<void(const EmailAccount& account, const QString& path, MailboxRole role)> mailboxMenu;
    std::function<void(const EmailAccount& account, const MailboxInfo& box)> imapMailboxMenu;
    std::function<void(const MailFolder& folder)> userFolderMenu;
    std::function<void(const EmailAccount& account)> addImapMailbox;
    std::function<void(const EmailAccount& account)> addUserFolder;
    // Drops of dragged messages.
    std::function<void(const QStringList& keys, const EmailAccount& account, const QString& path)> dropToImapMailbox;
    std::function<void(const QStringList& keys, const EmailAccount& account)> dropToInbox;
    std::function<void(const QStringList& keys, const QString& folderId)> dropToUserFolder;

    // Where the page puts the template folders; the tree keeps its selection in step.
    void setTemplateSection(MailTemplateFolderSection* section);

    // ---- the tree ----
    void _buildFolderTree();
    QList<MailTreeRow> _accountSection(const EmailAccount& account);
    MailTreeRow _treeHeader(const QString& label, const QString& key, MailTreeHeaderOptions options = {}) const;
    MailTreeRow _navTile(const QString& icon, const QString& key, const QString& label, std::function<void()> onTap,
                         bool selected, MailNavTileOptions options = {}) const;
    bool _acctSel(const EmailAccount& account) const;
    void _toggleTree(const QString& key);
    void _saveTreePref();
    void _openAccountFolder(const EmailAccount& account, MailboxRole role = MailboxRole::inbox,
                            std::optional<QString> path = std::nullopt);
    void _openUserFolder(const EmailAccount& account, const MailFolder& folder);
    void _selectTemplateFolder(const QString& folderId);

    static QString _roleLabel(MailboxRole role);
    static QString _boxLabel(const MailPageState& state, const EmailAccount& account, const QString& path);
    // The title of the open view in the narrow layout.
    static QString _narrowFolderLabel(const MailPageState& state);

    // ---- what it shows ----
    const QList<MailTreeRow>& rows() const { return _rows; }
    const MailTreeRow* row(const QString& key) const;
    // In the rows' widget's coordinates; empty when the row is not shown.
    QRect rowRect(const QString& key) const;
    QRect chevronRect(const QString& key) const;
    QRect addButtonRect(const QString& key) const;
    // The widget that takes presses, drags and drops of the rows.
    QWidget* rowsWidget() const;
    QPushButton* composeButton() const { return _compose; }
    // The row a drag hovers, or empty.
    QString dropHoverKey() const;

  private:
    friend class MailTreeView;
    // Everything the rows are built from: the same inputs build the same rows.
    struct Inputs {
        QList<EmailAccount> accounts;
        // The device folders of each account that keeps them, in the accounts' order.
        QList<QList<MailFolder>> folders;
        QList<std::pair<QString, int>> colours;
        QString language;
        QHash<QString, MailAccountBoxes> boxes;
        QSet<QString> loading;
        QSet<QString> collapsed;
        std::optional<QString> unifiedKind, templateFolderId, accountId, userFolderId, imapPath;
        QString view;
        int draftCount = 0;
        bool narrow = false;
        // Which of the menu, add and drop hooks are set.
        quint32 hooks = 0;
    };
    Inputs _inputs() const;
    static bool _sameInputs(const Inputs& a, const Inputs& b);
    void _syncTemplates();
    void _stateChanged();
    // The state change every account view begins with; true when the account is a new one.
    bool _enterAccount(const EmailAccount& account);
    void _walkOther(QList<MailTreeRow>& out, const EmailAccount& account, const QList<MailboxNode>& level, int depth);
    int _rowIndex(const QString& key) const;

    MailPageState& _s;
    QList<MailTreeRow> _rows;
    // What the rows were last built from; none before the first build.
    std::optional<Inputs> _builtFrom;
    QScrollArea* _scroll = nullptr;
    QWidget* _column = nullptr;
    QVBoxLayout* _columnLayout = nullptr;
    QPushButton* _compose = nullptr;
    MailTreeModel* _model = nullptr;
    MailTreeView* _view = nullptr;
    QPointer<MailTemplateFolderSection> _templates;
    std::optional<QString> _templatesShownFor;
    bool _narrowBuilt = false;
};

} // namespace zelvora
