#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <functional>

namespace zelvora {

// One listed chat of the session column.
struct ChatSessionRow {
    QString id;
    QString title;
    int messages = 0;
    bool active = false;
    bool ticked = false;
    bool operator==(const ChatSessionRow&) const = default;
};

// The listed chats; a change tells the view only about the rows it touched.
class ChatSessionModel : public QAbstractListModel {
  public:
    enum Role { IdRole = Qt::UserRole + 1, CountRole, ActiveRole, TickedRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    void setRows(const QList<ChatSessionRow>& rows);
    const QList<ChatSessionRow>& rows() const { return _rows; }

  private:
    QList<ChatSessionRow> _rows;
};

// Draws a row (tick box, title, message count, delete cross) and turns presses into the row's
// three actions.
class ChatSessionDelegate : public QStyledItemDelegate {
  public:
    struct Actions {
        std::function<void(const QString& id, bool tick)> tick;
        std::function<void(const QString& id)> select;
        std::function<void(const QString& id)> remove;
    };
    ChatSessionDelegate(Actions actions, std::function<double()> fontSize, QObject* parent);

    static constexpr int kRowHeight = 48;
    static QRect tickRect(const QRect& row);
    static QRect crossRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;

  private:
    Actions _actions;
    std::function<double()> _fontSize;
};

} // namespace zelvora
