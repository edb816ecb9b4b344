#pragma once

#include "models/contact.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QStyledItemDelegate>
#include <functional>

namespace zelvora {

// The visible contacts; the view asks only for the rows it shows.
class ContactListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { IdRole = Qt::UserRole + 1, EmailRole, TickedRole, OpenRole, DraggingRole };
    using QAbstractListModel::QAbstractListModel;

    void setContacts(QList<Contact> contacts, QSet<QString> ticked, QString openId);
    const Contact& contactAt(int row) const { return _contacts.at(row); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The rows being dragged, drawn faint until the drag ends.
    void setDragging(QSet<QString> ids);

  private:
    QList<Contact> _contacts;
    QSet<QString> _dragging;
    QSet<QString> _ticked;
    QString _openId;
};

// One row: a box, the name (bold when open) and the first e-mail address under it.
class ContactRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kBoxWidth = 32;
    ContactRowDelegate(std::function<void(int)> onTick, std::function<void(int)> onOpen, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

  private:
    std::function<void(int)> _onTick;
    std::function<void(int)> _onOpen;
};

} // namespace zelvora
