#pragma once

#include "models/contact.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace zelvora {

// The address book's rows: contacts with the effective name and the first e-mail.
class AddressBookListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { emailRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;
    // `rows` index `contacts` (the store's list, shared).
    void setRows(QList<Contact> contacts, QList<int> rows);
    QList<Contact> contacts() const;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    QList<Contact> _all;
    QList<int> _rows;
};

// The contacts of one group, filtered by a search text; a tap on a contact hands its first
// e-mail to the field the panel serves. The host keeps the group and the search text and sets
// them back (`setGroupId`, `setQuery`) when the callbacks report a change; the panel reads the
// contacts store but never writes it.
class AddressBookPanel : public QWidget {
    Q_OBJECT
  public:
    // `target` is "to" or "cc".
    explicit AddressBookPanel(const QString& target, QWidget* parent = nullptr);

    // The contacts of a group (null: all) whose name, English name, organisation or an e-mail
    // holds the query, in store order.
    static QList<Contact> filtered(const std::optional<QString>& groupId, const QString& query);
    // The same as positions in the store's list.
    static QList<int> filteredRows(const std::optional<QString>& groupId, const QString& query);
    // The height of the group strip: 32 times the text scale, the scale held to 1.0 … 1.8.
    static int gzmHeight(const QWidget* context);

    const QString& target() const { return _target; }
    const std::optional<QString>& groupId() const { return _groupId; }
    const QString& query() const { return _query; }
    void setGroupId(const std::optional<QString>& groupId);
    // The list follows at once; the search box keeps what it shows.
    void setQuery(const QString& query);
    QList<Contact> shownContacts() const { return _model->contacts(); }
    // Taps the row of `row`, as the user does.
    void tapRow(int row);

    std::function<void(const std::optional<QString>&)> onGroup;
    std::function<void(const QString&)> onQuery;
    std::function<void(const QString&)> onPick;
    std::function<void()> onClose;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void _refresh();
    void _rebuildGroups();
    void _syncGroupChecks();

    QString _target;
    std::optional<QString> _groupId;
    QString _query;
    QLineEdit* _search;
    QHBoxLayout* _groupRow;
    QWidget* _groupStrip;
    QButtonGroup* _groupButtons;
    QStackedWidget* _body;
    QListView* _list;
    QLabel* _empty;
    AddressBookListModel* _model;
};

} // namespace zelvora
