#pragma once

#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

class QLabel;
class QTimer;
class QWidget;

namespace zelvora {

// Shows a rich-text label of a grid row from a picture of it on its ground while nothing it is
// drawn from changed: a scroll repaints every row in view each frame, and laying the label's
// glyphs out again each time was a large part of a frame. The label stays the real one: while it
// has a selection or the focus, or its text, size, font or palette differ from the picture's, it
// paints itself, and the picture is made again in a later turn.
class SrKeptLabel : public QObject {
    Q_OBJECT
  public:
    // Keeps the picture of every rich-text label under `root` that shows no link. With `now`, the
    // pictures of labels already laid out are made at once; the others are made in the turn after
    // their first paint.
    static void keepUnder(QWidget* root, bool now);
    // The keeper of `label`; none when it has none.
    static SrKeptLabel* of(const QLabel* label);
    // Whether the last paint of the label came from the picture.
    bool shownFromPicture() const { return _fromPicture; }
    // Makes the picture for the label as it is now.
    void refresh();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit SrKeptLabel(QLabel* label);
    struct Look {
        QString text;
        QSize size;
        qreal dpr = 0;
        qint64 palette = 0;
        QFont font;
        bool enabled = true;
        // What the label lies on, and where.
        QPointer<QWidget> ground;
        QPoint at;
        bool operator==(const Look&) const = default;
    };
    Look _lookNow() const;
    bool _plainNow() const;
    void _refreshLater();

    QLabel* _label;
    QPixmap _shot;
    Look _look;
    bool _rendering = false;
    QTimer* _later = nullptr;
    bool _fromPicture = false;
};

} // namespace zelvora
