#pragma once

#include <QHash>
#include <QListView>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QColor;
class QFont;
class QPainter;
class QRectF;

namespace zelvora {

// A short list of painted rows that stands inside a page's own scrolling: it asks its layout for
// the height of all its rows at the width it gets, shows the pointing hand and a hover tint over rows that act, and runs a row's
// action on a click or Enter; Space runs the row's mark (its tick) where the view has one. Rows
// say whether they act through `actsRole`.
class PaintedRowsView : public QListView {
    Q_OBJECT
  public:
    static constexpr int actsRole = Qt::UserRole + 200;

    explicit PaintedRowsView(QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* model) override;

    // The row, and where in it the click landed (none from the keyboard).
    std::function<void(const QModelIndex&, std::optional<QPoint>)> onActivate;
    // What Space does; without it, what Enter does.
    std::function<void(const QModelIndex&)> onMarkKey;
    // What a click at `at` (in the view's coordinates), or Enter and Space, would do.
    void activate(const QModelIndex& index, std::optional<QPoint> at = std::nullopt);
    QModelIndex hovered() const { return _hovered; }
    // The row's height at a width of the view; from the delegate, given that width.
    virtual int rowHeight(int row, int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void _rowsChanged();
    void _setHovered(const QModelIndex& index);

    QPersistentModelIndex _hovered;
    // The rows' height by width, until the rows change: a layout asks for it several times a pass.
    mutable QHash<int, int> _heights;
};

// The lines paintElidedLines draws: at most `lines` lines of the text wrapped at the width, the
// last cut with "…" to the width.
QStringList elidedLines(const QString& text, const QFont& font, qreal width, int lines);

// Draws the text in at most `lines` lines of the box, cutting the last with "…"; returns the
// height used.
qreal paintElidedLines(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, int lines);

// How many lines of the width the text takes, at most `lines`.
int wrappedLineCount(const QString& text, const QFont& font, qreal width, int lines);

// A rounded card with a border, painted as two fills: stroking a rounded outline costs several
// times as much, and a list paints a card per row.
void paintCard(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill, const QColor& border, qreal borderWidth);

// A rounded tick box, filled with `on` and ticked when checked, outlined with `off` when not.
void paintTickBox(QPainter& painter, const QRectF& box, bool checked, const QColor& on, const QColor& off);

// The base font at a pixel size.
QFont rowFont(const QFont& base, int px, bool bold = false);

// A tooltip that shows the text as it is, never as markup.
QString plainToolTip(const QString& text);

} // namespace zelvora
