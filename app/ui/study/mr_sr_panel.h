#pragma once

#include "services/research/grid/sr_send_box.h"
#include "services/writing/ref_tray_service.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvora {

class HoverPreview;

// A side panel's list: reports presses and the row under the pointer, and asks for a row part's tooltip.
class MrPanelList : public QListView {
    Q_OBJECT
  public:
    std::function<void(const QModelIndex&, const QPoint&)> onPressed;
    std::function<void(int)> onHover;
    std::function<QString(const QModelIndex&, const QPoint&)> tipAt;
    using QListView::QListView;

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    bool viewportEvent(QEvent* e) override;
};

// `text` wrapped to `width` in `font`: at most `maxLines` lines (0 for all), the last one cut
// with an ellipsis when more would follow. Line breaks in the text are kept.
QStringList mrWrapLines(const QString& text, const QFont& font, int width, int maxLines);
// A chevron pointing right, or down when open.
void mrPaintChevron(QPainter* p, const QRect& box, bool open, const QColor& colour);

// The send box's items as rows, newest first.
class MrSrModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;
    void reset(const QList<SrSentItem>& items, const QSet<QString>& expanded);
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_items.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    const SrSentItem* item(int i) const { return i >= 0 && i < _items.size() ? &_items[i] : nullptr; }
    bool expanded(int i) const { return i >= 0 && i < _items.size() && _expanded.contains(_items[i].id); }

  private:
    QList<SrSentItem> _items;
    QSet<QString> _expanded;
};

// Paints one item's card, collapsed or expanded, and tells which of its parts lies under a point.
class MrSrDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kCollapsedLines = 3;
    enum class Part { none, header, copy, gem, remove };
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static QRect partRect(const QRect& rowRect, Part part);
    static Part partAt(const QRect& rowRect, const QPoint& at);

  private:
    // A sent item never changes: its height is laid out once per width and state.
    mutable QHash<QString, int> _heights;
};

// The Scripture Research send box beside the My Research editor: read, copy, put into the 💎 tray,
// delete, empty.
class MrSrPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kPreviewWidth = 560;
    static constexpr int kPreviewMaxHeight = 640;

    explicit MrSrPanel(std::function<void()> onClose, QWidget* parent = nullptr);

    QListView* list() const { return _list; }
    MrSrModel* model() const { return _model; }
    const QSet<QString>& expandedIds() const { return _expanded; }
    HoverPreview* hover() const { return _hover; }

    void toggle(const QString& id);
    void _copy(const SrSentItem& item);
    void _gem(const SrSentItem& item);
    void _clearAll();
    // The tray record of one item.
    static RefTrayService::Record record(const SrSentItem& item);

  private:
    void _rebuild();
    void _pressed(const QModelIndex& index, const QPoint& at);
    QWidget* _preview() const;

    std::function<void()> _onClose;
    QSet<QString> _expanded;
    QLabel* _title = nullptr;
    QPushButton* _clear = nullptr;
    QLabel* _hint = nullptr;
    QListView* _list = nullptr;
    MrSrModel* _model = nullptr;
    HoverPreview* _hover = nullptr;
    int _hoverRow = -1;
};

} // namespace zelvora
