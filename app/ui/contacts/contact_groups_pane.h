#pragma once

#include "models/contact.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QMap>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class QHBoxLayout;
class QLayout;

namespace zelvora {

// What the groups user interface shares with the contacts page: the group the list shows (none
// for all contacts) and the folders whose groups are hidden.
struct ContactGroupsState {
    std::optional<QString> selected;
    QSet<QString> collapsed;
};

// One group (or all contacts) in the pane: a tap selects it, a long press or a secondary click
// asks to remove it, and a group's tile takes contact rows dropped on it.
class ContactGroupTile : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kLongPressMs = 500;
    static inline const QColor kHoverColor = QColor(0xFF, 0xF9, 0xC4);

    ContactGroupTile(int count, std::optional<QString> groupId, const QString& name, bool selected, bool removable,
                     QWidget* parent = nullptr);
    const std::optional<QString>& groupId() const { return _groupId; }
    bool hovered() const { return _hovered; }

  Q_SIGNALS:
    void tapped();
    void removeAsked();
    void dropped(const QStringList& ids);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void _paintState();

    std::optional<QString> _groupId;
    bool _selected;
    bool _removable;
    bool _hovered = false;
    bool _longPressed = false;
    QTimer* _hold = nullptr;
};

// The groups pane of the wide layout and the drawer: header with the country and add buttons,
// the all-contacts tile, top-level groups, then folders ("country" first) that collapse.
class ContactGroupsPane : public QWidget {
    Q_OBJECT
  public:
    // `changed` runs after the selection or the collapsed folders changed; `picked` after a tap
    // on a tile (the drawer closes on it).
    ContactGroupsPane(ContactGroupsState& state, std::function<void()> changed, std::function<void()> picked = {},
                      QWidget* parent = nullptr);

    void rebuild();
    ContactGroupTile* tileFor(const std::optional<QString>& groupId) const;
    QWidget* folderHeader(const QString& folder) const;

    void _toggleFolder(const QString& folder);

  private:
    ContactGroupsState& _state;
    std::function<void()> _changed;
    std::function<void()> _picked;
    QVBoxLayout* _rows = nullptr;
    QWidget* _rowsBox = nullptr;
};

// The narrow layout's strip of choice chips: all contacts, every group, then "add group".
class ContactGroupChips : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 52;
    ContactGroupChips(ContactGroupsState& state, std::function<void()> changed, QWidget* parent = nullptr);
    void rebuild();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ContactGroupsState& _state;
    std::function<void()> _changed;
    QScrollArea* _scroll = nullptr;
    QWidget* _strip = nullptr;
    QHBoxLayout* _row = nullptr;
    QTimer* _hold = nullptr;
    QString _holdGroup;
    bool _holdFired = false;
};

// Empties a layout of rows at once, the widgets hidden and nameless and deleted later: the
// button being clicked may be among them.
void clearContactRows(QLayout* layout);
// "ctg_countryFolder" for "country", else the folder's own name.
QString _folderLabel(const QString& folder);
// Folders in their pane order: "country" first, the rest by code-unit order.
QStringList contactGroupFolders(const QList<ContactGroup>& groups);
// A dialog with one line of text; the trimmed-or-not text on "commonSave", nothing on cancel.
QCoro::Task<std::optional<QString>> _promptText(QWidget* context, QString title);
QCoro::Task<> _addGroup(QWidget* context);
// Asks first; a removed selected group selects all contacts again. `done` runs after a removal.
void _removeGroup(QWidget* context, ContactGroupsState& state, const QString& groupId, std::function<void()> done = {});
void _removeFolder(QWidget* context, ContactGroupsState& state, const QString& folder, std::function<void()> done = {});
// Adds each of `ids` to the group, keeping its other groups, and says how many.
void _addToGroup(QWidget* context, const QString& groupId, const QStringList& ids);
// The ticked (or open) contacts into a group the user picks from a list.
QCoro::Task<> _moveSelectedToGroup(QWidget* context, QList<Contact> targets);

// Each contact's country: its stored one, else the first phone's that maps to one (inferred).
struct CountryGrouping {
    QStringList countries;                // in the order first met
    QMap<QString, QStringList> members;   // country to contact ids
    QMap<QString, QString> inferred;      // contact id to the country found from a phone
    int withCountry = 0;
    int without = 0;
};
CountryGrouping contactCountryGrouping(const QList<Contact>& contacts);
// The dialog of the grouping, then the groups of the folder "country", their members and,
// when ticked, the inferred countries stored. `applied` runs when groups were made.
QCoro::Task<> _autoCountryGroups(QWidget* context, std::function<void()> applied = {});

} // namespace zelvora
