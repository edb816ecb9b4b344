#pragma once

#include "ui/theme/palette.h"

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>

class QAbstractScrollArea;
class QGraphicsOpacityEffect;
class QLabel;
class QPainter;

namespace zelvora {

// Where over a folder row a dragged folder would land.
enum class FolderDropZone { before, into, after };

// "FolderDropZone.before" and so on, for logs and test output.
QString folderDropZoneText(FolderDropZone zone);

// What a folder drag carries.
struct FolderDragData {
    QString folderId;
};

class FolderDragSource;

// The zone a drop of `draggedId` on the row of `targetId` would use, with the pointer at
// `fraction` of the row's height from its top; none when the drop would do nothing.
std::optional<FolderDropZone> folderDropZone(const QString& draggedId, const QString& targetId, qreal fraction);
// Carries out a drop and tells the user through `messageHost` what came of it: whether it moved,
// none when the tree could not be written.
std::optional<bool> dropFolder(const QString& draggedId, const QString& targetId, FolderDropZone zone, QWidget* messageHost);
// What a target row shows for `zone`, drawn over the row's box `row`.
void paintFolderDropZone(QPainter& painter, const QRectF& row, FolderDropZone zone, qreal radius);
// The blue label with the folder's title that follows the pointer while a folder is dragged.
QWidget* folderDragLabel(const QString& title, QWidget* parent);

// Wraps one folder row of a list and takes folders dropped on it: before or after the row
// (reordering, also across parents) or into its folder. It shows the zone the pointer is over
// while a drag runs and does the move when the folder is dropped.
class FolderReorderTarget : public QWidget {
    Q_OBJECT
  public:
    static inline const QColor kIntoColor = palette::kTeal600;
    static inline const QColor kLineColor = palette::kBlue600;

    // Takes ownership of `row`.
    FolderReorderTarget(const QString& folderId, QWidget* row, qreal cornerRadius = 8.0,
                        QWidget* parent = nullptr);
    ~FolderReorderTarget() override;

    QString folderId() const { return _folderId; }
    QWidget* row() const { return _row; }
    std::optional<FolderDropZone> zone() const { return _zone; }

    // The zone a drop of `draggedId` at `local` (this widget's coordinates) would use; none when
    // the drop would do nothing.
    std::optional<FolderDropZone> zoneFor(const QString& draggedId, QPointF local) const;

    // The drag session's calls. A drag of the target's own folder is never offered.
    bool acceptsDrag(const FolderDragData& data) const { return data.folderId != _folderId; }
    void dragMove(const FolderDragData& data, QPointF local);
    void dragLeave();
    void drop(const FolderDragData& data, QPointF local);

  Q_SIGNALS:
    // After a drop was carried out (moved true) or refused (false).
    void dropped(const QString& draggedId, FolderDropZone zone, bool moved);

  protected:
    bool event(QEvent* event) override;

  private:
    void _setZone(std::optional<FolderDropZone> zone);
    void _placeIndicator();
    void _drop(const QString& draggedId, FolderDropZone zone);

    QString _folderId;
    QWidget* _row = nullptr;
    qreal _radius = 8.0;
    std::optional<FolderDropZone> _zone;
    QPointer<QWidget> _indicator;
};

// Wraps one folder row and lets the user drag it with the mouse onto the FolderReorderTargets of
// the same window. The row fades while the drag runs, a blue label with the folder's title
// follows the pointer, and the list around the row scrolls when the pointer nears its top or
// bottom edge.
class FolderDragSource : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kEdgeBand = 48;
    static constexpr int kMinScrollStep = 4;
    static constexpr int kMaxScrollStep = 24;
    static constexpr qreal kDraggingOpacity = 0.35;
    static constexpr int kLabelMaxWidth = 220;
    static inline const QColor kLabelColor = palette::kBlue600;

    // Takes ownership of `row`.
    FolderDragSource(const QString& folderId, const QString& title, QWidget* row, QWidget* parent = nullptr);
    ~FolderDragSource() override;

    QString folderId() const { return _folderId; }
    QString title() const { return _title; }
    QWidget* row() const { return _row; }
    bool dragging() const { return _dragging; }
    // The label that follows the pointer while a drag runs.
    QWidget* feedback() const { return _feedback; }
    // The list whose scroll position the drag steers, while a drag runs.
    QAbstractScrollArea* scrollList() const { return _list; }

    // The scroll step for a pointer at `y` within a list box spanning `top` to `bottom`: negative
    // upward, positive downward, 0 outside the edge bands.
    static int autoScrollStep(int y, int top, int bottom);

    // Ends a running drag without dropping.
    void cancelDrag();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _watch(QWidget* widget);
    void _start(QPoint global);
    void _update(QPoint global);
    void _finish(QPoint global, bool dropIt);
    FolderReorderTarget* _targetAt(QPoint global) const;
    void _autoScroll(QPoint global);

    QString _folderId;
    QString _title;
    QWidget* _row = nullptr;
    std::optional<QPoint> _pressGlobal;
    bool _dragging = false;
    QPointer<QWidget> _feedback;
    QPointer<QGraphicsOpacityEffect> _fade;
    QPointer<QAbstractScrollArea> _list;
    QRect _listBox; // global
    QPointer<FolderReorderTarget> _over;
};

} // namespace zelvora
