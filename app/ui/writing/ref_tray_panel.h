#pragma once

#include "services/writing/ref_tray_service.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QMimeData;
class QToolButton;

namespace zelvora {

// The tray's cards as a list model; a dragged card carries its position and what it held.
class RefTrayListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    static const QString kMimeType;

    explicit RefTrayListModel(RefTrayService& tray, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // The position a drop carries, when it still names the same card of `tray`: a tray changed
    // since the drag began gives none rather than another card.
    static std::optional<int> dropIndex(const QMimeData* mime, const RefTrayService& tray);
    const RefCard* cardAt(int row) const;
    // The tray changed as a whole.
    void reset() {
        beginResetModel();
        endResetModel();
    }

  private:
    RefTrayService& _tray;
};

// Draws one card: text (or the image-card label), close mark, kind mark and source, image strip.
class RefTrayCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kStripHeight = 96;
    static constexpr int kThumbWidth = 120;

    explicit RefTrayCardDelegate(const RefTrayService& tray, QObject* parent = nullptr);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The close mark of a card drawn in `rowRect`.
    static QRect closeRect(const QRect& rowRect);
    static QColor colourOf(const RefCard& card);
    int draggedRow = -1;

  private:
    QImage _thumb(const QString& path) const;
    const RefTrayService& _tray;
    mutable QHash<QString, int> _heights;
    mutable QHash<QString, QImage> _thumbs;
};

class RefTrayListView : public QListView {
    Q_OBJECT
  public:
    explicit RefTrayListView(RefTrayService& tray, QWidget* parent = nullptr);
    std::function<void(int row, QPoint globalCentre)> onTap;
    std::function<void(int row)> onRemove;
    RefTrayCardDelegate* cardDelegate() const { return _delegate; }

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void startDrag(Qt::DropActions actions) override;

  private:
    RefTrayCardDelegate* _delegate;
    QPoint _pressAt;
};

// The column of tray cards at the writing editor's right.
class RefTrayPanel : public QWidget {
    Q_OBJECT
  public:
    explicit RefTrayPanel(RefTrayService& tray, QWidget* parent = nullptr);

    std::function<void(int row, QPoint globalCentre)> onTap;
    std::function<void()> onDumpAll;

    RefTrayListView* list() const { return _list; }
    RefTrayListModel* model() const { return _model; }
    QLabel* countLabel() const { return _count; }
    QToolButton* dumpButton() const { return _dump; }
    QToolButton* clearButton() const { return _clear; }
    // Takes the tray as it is now; rows are drawn only when they come into view.
    void refresh();

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    RefTrayService& _tray;
    RefTrayListModel* _model;
    RefTrayListView* _list;
    QLabel* _count;
    QToolButton* _dump;
    QToolButton* _clear;
};

} // namespace zelvora
