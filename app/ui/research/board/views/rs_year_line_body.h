#pragma once

#include <QImage>
#include <QTransform>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

namespace zelvora {

// Far out the year line's body and axis draw from pictures kept per scale and fraction of a pixel.
// The scale a painter with transform `t` draws at, when its pictures line up with the device's
// pixels; none when it turns or shears.
std::optional<double> rsPictureScale(const QTransform& t);
// Two scales that find the same picture.
bool rsSameScale(double a, double b);
// The picture of the scale nearest to `scale` (by ratio), standing in until one of that scale is
// made; `last` when there is none.
template <class It>
It rsNearestScale(It first, It last, double scale) {
    return std::min_element(first, last, [scale](const auto& a, const auto& b) {
        return std::abs(std::log(a.scale / scale)) < std::abs(std::log(b.scale / scale));
    });
}

// The year line's columns below the axis. Zoomed far out a frame shows hundreds of columns of a
// few pixels each: a column then is no child of this widget but a hidden widget of its own, drawn
// from a picture of its painting kept per scale and fraction of a pixel. Only a column in use —
// under the pointer, pressed, or holding the keyboard focus — stands here as a child, so that its
// cards hover, click, show tips and take the focus as at any other zoom. Nearer, every column is a
// plain child.
class RsYearLineBody : public QWidget {
    Q_OBJECT
  public:
    // At this zoom and below, columns not in use are drawn from their pictures.
    static constexpr double kFarZoom = 0.125;

    explicit RsYearLineBody(QWidget* parent = nullptr);
    ~RsYearLineBody() override;

    void setFar(bool far);
    bool far() const { return _far; }
    // Column `k` at `geometry`, in units; the body owns it from here on.
    void putColumn(int k, QWidget* column, const QRect& geometry);
    void dropColumn(int k);
    void clearColumns();
    QWidget* column(int k) const;
    QList<int> columnKeys() const { return _cols.keys(); }
    // The columns standing here as children while far out.
    QList<QWidget*> liveColumns() const;
    // The cards of the columns drawn from pictures, in column order.
    QList<QWidget*> paintedCards() const;
    // Where a card of any column lies in the body.
    QRect cardRect(const QWidget* card) const;
    // Presses and releases the card as a click near its top-left corner would.
    void pressCard(QWidget* card);
    // The last frame left pictures to make: a later one is due.
    bool picturesPending() const { return _pending; }
    // Time spent on the frame's own work before the body paints (the zoom step's layout, the
    // axis's picture), in nanoseconds: it comes off the share of the body's next frame.
    void spentElsewhere(qint64 nsecs) { _spentElsewhere += nsecs; }
    // The pictures go when what the columns show changes without their knowing.
    void dropPictures();
    // Off, every column stays a child at every zoom.
    static void _setPictures(bool on);
    // The time a frame spends making pictures once it has made one; below 0, the default.
    static void _setMakeShare(qint64 ms);

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Picture {
        double scale = 0;
        QPointF offset;
        QImage image;
    };
    struct Column {
        QWidget* widget = nullptr;
        QRect geometry;
        QList<Picture> pictures;
    };

    int _columnAt(const QPoint& pos) const;
    int _indexOf(const QWidget* column) const;
    bool _attached(const QWidget* column) const;
    void _redraw();
    // Draws again the columns still shown from pictures of another scale, as many as the next
    // frame's share can make.
    void _redrawWaiting();
    void _attach(Column& c);
    void _detach(Column& c);
    // The column under the pointer; -1 for none.
    void _setHovered(int k);
    void _retireUnused();
    // Widgets of a column that take the focus by Tab, in the column's order.
    static QList<QWidget*> _focusables(QWidget* column);
    bool _tabFrom(QWidget* from, bool next);
    void _focusColumn(int k, bool first);
    // The widget of a column that holds the focus, if any.
    QWidget* _focusInside() const;

    bool _far = false;
    bool _pending = false;
    // The last far frame's transform to the device, and the columns it showed from pictures of
    // another scale or as boxes.
    std::optional<QTransform> _drawnAt;
    std::set<int> _waiting;
    // What a picture cost to make in the last frame that made one.
    qint64 _pictureNs = 0;
    // What showing a column from an older picture cost in the last frame that showed many.
    qint64 _standInNs = 0;
    bool _moreDue = false;
    qint64 _spentElsewhere = 0;
    mutable std::optional<QList<QWidget*>> _painted;
    QMap<int, Column> _cols;
    QPointer<QWidget> _hovered;
};

} // namespace zelvora
