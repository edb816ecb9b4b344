#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QPainter;
class QWidget;

namespace zelvora {

// A soft shadow under a widget of rounded-rect shape, painted by the widget's parent beneath it.
// It looks as a drop-shadow graphics effect does, without the widget rendered off screen and the
// whole of it blurred at each paint: the shape alone is blurred once, small, its corners kept and
// its middle row and column stretched to the widget's size.
class CardShadow : public QObject {
  public:
    struct Look {
        QColor colour;
        qreal blurRadius = 0;
        QPoint offset;
        qreal cornerRadius = 0;
    };

    // Parented to the card; the card's parent paints the shadow while the card is shown.
    CardShadow(QWidget* card, Look look);

    // Where a card at cardRect has its shadow, in the same coordinates.
    static QRect shadowRect(const QRect& cardRect, const Look& look);
    // Paints the shadow of a card at cardRect; the painter's device gives the pixel ratio.
    static void paint(QPainter& painter, const QRect& cardRect, const Look& look);
    // The blurred picture paint() stretches, in device pixels, for a card of this logical size:
    // kept once made, taken from its worker when drawAhead() ordered it.
    static QImage patch(const QSize& cardSize, const Look& look, qreal devicePixelRatio);
    // The same picture, drawn now on the calling thread, any thread.
    static QImage drawnPatch(const QSize& cardSize, const Look& look, qreal devicePixelRatio);
    // Has a worker draw the patch a card of this size is painted with, unless it is made or
    // ordered: a card takes its size a little before its parent paints it. On the thread that
    // paints the shadow.
    static void drawAhead(const QSize& cardSize, const Look& look, qreal devicePixelRatio);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _watchParent(QWidget* parent);
    void _updateAround(const QRect& cardRect);

    QWidget* _card;
    QPointer<QWidget> _parent;
    Look _look;
};

} // namespace zelvora
