#pragma once

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QList>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QListView;
class QStackedWidget;
class QStandardItemModel;

namespace zelvora {

// One saved file per row: icon, name, subtitle, then the export icon and the restore label.
class MyRecordsRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kRowHeight = 56;

    // Where the two actions lie within a row's rectangle.
    static QRect shareRect(const QRect& row);
    static QRect restoreRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

  Q_SIGNALS:
    void shareClicked(const QString& path);
    void restoreClicked(const QString& path);
};

// The sheet that saves, exports and restores My Records files.
class MyRecordsSheet : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kPathRole = Qt::UserRole + 1;
    static constexpr int kAutoRole = Qt::UserRole + 2;

    MyRecordsSheet(QString folder, QList<QFileInfo> files, QWidget* parent = nullptr);

    // "2025-03-07 09:05 · 3KB": modification time, then the size in KB rounded up.
    static QString fmt(const QFileInfo& file);
    // Inspects, asks, merges and reports.
    QCoro::Task<> restore(QString path);

    QCoro::Task<> backUpNow();
    QCoro::Task<> backUpAndExport();
    QCoro::Task<> restoreFromFile();

    const QList<QFileInfo>& files() const { return _files; }
    QListView* list() const { return _list; }
    // Fills the rows again from `files`.
    void setFiles(QList<QFileInfo> files);

  private:
    QCoro::Task<QString> _save();

    QString _folder;
    QList<QFileInfo> _files;
    QListView* _list = nullptr;
    QStandardItemModel* _model = nullptr;
    QStackedWidget* _body = nullptr;
};

// Opens the sheet over `context` and completes when it closes. Does not open when the backup
// folder cannot be made or `context` went away meanwhile.
QCoro::Task<> showMyRecordsBackup(QWidget* context);

} // namespace zelvora
