#pragma once

#include "repositories/mail_draft_repository.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QStackedWidget;
class QTimer;

namespace zelvora {

// What one drafts row shows.
struct MailDraftRowLook {
    QString recipients; // trimmed, or "mdrf_noRecipient"
    bool noRecipient = false;
    bool deviceOnly = false;
    QString date; // "MM/dd HH:mm", empty without a date
    QString subject; // trimmed, or "mdrf_noSubject"
    bool noSubject = false;
};

class MailDraftsModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { LookRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setItems(const QList<MailDraftListItem>& items);
    const QList<MailDraftListItem>& items() const { return _items; }

  private:
    QList<MailDraftListItem> _items;
    QList<MailDraftRowLook> _looks;
};

class MailDraftsDelegate : public QStyledItemDelegate {
  public:
    static constexpr int kRowHeight = 54;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The rows: a tap opens a draft, a long press or a secondary click asks to delete it.
class MailDraftsView : public QListView {
    Q_OBJECT
  public:
    static constexpr int kLongPressMs = 500;
    explicit MailDraftsView(QWidget* parent = nullptr);
    MailDraftsModel* draftsModel() const { return _model; }
    std::function<void(int row)> onTap;
    std::function<void(int row)> onHold;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    MailDraftsModel* _model;
    QTimer* _hold;
    int _pressRow = -1;
    QPoint _pressAt;
    bool _held = false;
};

// The middle pane of the drafts view, below the list's search bar: the server's progress, its
// failure, then the rows or the empty text.
class MailDraftsList : public QWidget {
    Q_OBJECT
  public:
    explicit MailDraftsList(QWidget* parent = nullptr);

    // The drafts any lower-cased term is found in, by subject or recipients; all without terms.
    static QList<MailDraftListItem> filtered(const QList<MailDraftListItem>& drafts, const QStringList& terms);
    static MailDraftRowLook _draftItem(const MailDraftListItem& item);

    void showDrafts(const QList<MailDraftListItem>& rows, bool serverLoading, const std::optional<QString>& error);
    MailDraftsView* view() const { return _view; }

    std::function<void(const MailDraftListItem&)> onOpen;
    std::function<void(const MailDraftListItem&)> onDelete;

  private:
    QProgressBar* _busy;
    QLabel* _error;
    QStackedWidget* _stack;
    QLabel* _empty;
    MailDraftsView* _view;
};

} // namespace zelvora
