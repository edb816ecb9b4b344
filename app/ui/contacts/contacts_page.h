#pragma once

#include "models/contact.h"
#include "ui/contacts/contact_groups_pane.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QShortcut;
class QStackedWidget;
class QVBoxLayout;

namespace zelvora {

class ContactDetailView;
class ContactListModel;
class PaneResizer;
class FlowLayout;

// The contacts store's screen: toolbar over list and detail side by side from 760 px, or one
// column on a narrower window where the detail replaces the list behind a back bar.
class ContactsPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kNarrowBelow = 760;
    static constexpr int kMaxQueries = 4;
    static inline const QString kGroupsWidthKey = QStringLiteral("contacts_pane_groups_w");
    static inline const QString kListWidthKey = QStringLiteral("contacts_pane_list_w");

    explicit ContactsPage(std::function<void()> onBack = {}, QWidget* parent = nullptr);
    ~ContactsPage() override;

    bool narrow() const { return _narrow; }
    bool detailShown() const { return _detailShown; }
    bool detailShownNarrow() const { return _narrow && _detailShown && _open.has_value(); }
    const std::optional<Contact>& openContact() const { return _open; }
    const QStringList& tickedIds() const { return _ticked; }
    const QStringList& queries() const { return _queries; }
    double groupsPaneWidth() const { return _groupsWidth; }
    double listPaneWidth() const { return _listWidth; }
    // The list pane's width as laid out in the wide layout.
    int listPaneShownWidth() const;
    ContactDetailView* detailView() const;
    const std::optional<QString>& selectedGroup() const { return _groups.selected; }
    const QSet<QString>& collapsedFolders() const { return _groups.collapsed; }
    ContactGroupsPane* groupsPane() const { return _groupsPane; }
    // The drawer's pane while the narrow layout's drawer is open.
    ContactGroupsPane* groupsDrawer() const { return _drawerPane.data(); }
    static constexpr int kDrawerWidth = 300;
    static constexpr int kDrawerEdge = 28;

    QList<Contact> _visibleContacts() const;
    static bool matchesQuery(const Contact& contact, const QString& query);
    // The fields matchesQuery searches, each case folded as it compares them, in one text.
    static QString searchText(const Contact& contact);
    // A query as searchText holds it; empty where the search text cannot answer it.
    static QString searchQuery(const QString& query);
    // The label of chip `index` (from 0) in the UI language.
    static QString chipLabel(int index, const QString& query);
    QList<Contact> _resolveSelected() const;
    void _addSearchQuery(const QString& text);
    void _removeSearchQuery(int index);
    void _selectAllVisible();
    void _toggleAllVisible();
    void _toggleTicked(const QString& id);
    void _openRow(const Contact& contact);
    void _showContactContextMenu(const Contact& contact, const QPoint& globalPos);
    void _deleteSelected();
    void _clearSelection();
    void _addContact();
    void _onOpenRequest();
    void _openGroupsDrawer();
    // The ticked contacts in the store's order, else all of them.
    QList<Contact> _exportTargets() const;
    void _runIo(const QString& value);
    void _mailToSelected();
    void _shareSelected();
    void _moveSelectedToGroup();
    // Whether the keyboard focus sits in a text editor, where the page's keys stand down.
    static bool _focusInTextField();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _buildListPane();
    void _rebuildToolbar();
    void _rebuildChips();
    void _refreshList();
    void _refreshDetail();
    void _relayout();
    void _refresh();
    void _escape();
    void _updateShortcuts();
    void _loadWidths();
    void _groupsChanged();
    double _listMax() const;
    // Whether `contact`, at `index` of the store's list, matches any of `folded` (searchQuery each).
    bool _matchesAny(const Contact& contact, qsizetype index, const QStringList& queries, const QStringList& folded) const;

    std::function<void()> _onBack;
    ContactGroupsState _groups;
    std::optional<Contact> _open;
    QStringList _queries;
    QStringList _ticked;
    bool _narrow = false;
    bool _detailShown = false;
    double _groupsWidth = 200.0;
    double _listWidth = 280.0;

    QWidget* _toolbar = nullptr;
    QHBoxLayout* _toolbarRow = nullptr;
    QWidget* _listPane = nullptr;
    QLineEdit* _search = nullptr;
    QWidget* _chipsBox = nullptr;
    FlowLayout* _chips = nullptr;
    QCheckBox* _selectAll = nullptr;
    QListView* _list = nullptr;
    ContactListModel* _model = nullptr;
    QLabel* _empty = nullptr;
    PaneResizer* _resizer = nullptr;
    ContactGroupsPane* _groupsPane = nullptr;
    PaneResizer* _groupsResizer = nullptr;
    ContactGroupChips* _groupChips = nullptr;
    QWidget* _chipsDivider = nullptr;
    QPointer<ContactGroupsPane> _drawerPane;
    std::optional<QPoint> _edgePress;
    QWidget* _detailColumn = nullptr;
    QWidget* _backBar = nullptr;
    QStackedWidget* _detailStack = nullptr;
    QLabel* _selectHint = nullptr;
    QPointer<ContactDetailView> _detailView;
    QList<QShortcut*> _shortcuts;
    // What the toolbar was last built for: a store change that leaves it keeps its buttons (and
    // an open menu of them).
    QString _toolbarFor;
    // The store's contacts as searchText, in the store's order, made again after each change of
    // the store: folding every field of every contact at each keystroke cost more than the rest.
    struct SearchTexts {
        std::optional<quint64> generation;
        QStringList texts;
        QHash<QString, qsizetype> indexById;
    };
    mutable SearchTexts _searchTexts;
};

} // namespace zelvora
