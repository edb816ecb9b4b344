#pragma once

#include "services/contacts/contact_merge_service.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QStyledItemDelegate>
#include <QWidget>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;

namespace zelvora {

// The duplicate groups as check rows; the ticks live in the groups themselves.
class ContactDupGroupModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { subtitleRole = Qt::UserRole + 1, othersRole, bigRole };
    ContactDupGroupModel(QList<DupGroup>& groups, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setBusy(bool busy);
    void setAll(bool selected);
    // The reasons, the others' differing names, the first three addresses: one line each.
    static QStringList subtitleLines(const DupGroup& group);

  Q_SIGNALS:
    void ticksChanged();

  private:
    QList<DupGroup>& _groups;
    bool _busy = false;
};

// Check box, bold name with its "+n" badge and the warning of a large group, then the subtitle.
class ContactDupGroupDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// The dialog's content: hint, summary, select all, the groups, the last error, the buttons.
class ContactCleanupDialog : public QWidget {
    Q_OBJECT
  public:
    ContactCleanupDialog(QList<DupGroup> groups, QWidget* parent = nullptr);

    const QList<DupGroup>& groups() const { return _groups; }
    bool busy() const { return _busy; }
    const std::optional<QString>& error() const { return _error; }
    int _selGroups() const;
    int _selRemoved() const;
    // Set once a merge succeeded; the dialog closes with it.
    const std::optional<ContactMergeResult>& result() const { return _result; }
    QListView* list() const { return _list; }

    void _merge();
    void cancel();

  private:
    QCoro::Task<> _mergeTask();
    void _rebuild();

    QList<DupGroup> _groups;
    bool _busy = false;
    std::optional<QString> _error;
    std::optional<ContactMergeResult> _result;
    ContactDupGroupModel* _model = nullptr;
    QLabel* _summary = nullptr;
    QCheckBox* _all = nullptr;
    QListView* _list = nullptr;
    QLabel* _errorLabel = nullptr;
    QPushButton* _cancel = nullptr;
    QPushButton* _mergeButton = nullptr;
    QProgressBar* _progress = nullptr;
};

// Merges duplicate groups, then offers the duplicate contacts for merging; every outcome is
// told in the context's message area, when it has one.
QCoro::Task<> showContactCleanupDialog(QWidget* context);

} // namespace zelvora
