#pragma once

#include <QListView>
#include <QString>
#include <functional>
#include <optional>

class QFont;
class QPainter;
class QRectF;

namespace zelvora {

// A short list of painted rows that stands inside a page's own scrolling: it takes the height of
// all its rows, shows the pointing hand and a hover tint over rows that act, and runs a row's
// action on a click, Enter or Space. Rows say whether they act through `actsRole`.
class PaintedRowsView : public QListView {
    Q_OBJECT
  public:
    static constexpr int actsRole = Qt::UserRole + 200;

    explicit PaintedRowsView(QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* model) override;

    // The row, and where in it the click landed (none from the keyboard).
    std::function<void(const QModelIndex&, std::optional<QPoint>)> onActivate;
    // What a click at `at` (in the view's coordinates), or Enter and Space, would do.
    void activate(const QModelIndex& index, std::optional<QPoint> at = std::nullopt);
    QModelIndex hovered() const { return _hovered; }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void _fitHeight();
    void _setHovered(const QModelIndex& index);

    QPersistentModelIndex _hovered;
};

// Draws the text in at most `lines` lines of the box, cutting the last with "…"; returns the
// height used.
qreal paintElidedLines(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, int lines);

// A tooltip that shows the text as it is, never as markup.
QString plainToolTip(const QString& text);

} // namespace zelvora
