#pragma once

#include "ui/common/map/map_path_kit.h"
#include "ui/records/journeys/life_map_layers.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QWidget>

class QPainter;
class QToolButton;

namespace zelvora {

// The lines into and out of the focused stop, and their arrows, in drawing order.
struct LifeMapFocusLine {
    GeoPoint from;
    GeoPoint to;
    QColor color;
    double width = 0;
    double border = 0;
};
struct LifeMapFocusLines {
    QList<LifeMapFocusLine> lines;
    QList<LineArrow> arrows;
    bool isEmpty() const { return lines.isEmpty() && arrows.isEmpty(); }
    void paint(QPainter& painter, const TileMapView& view) const;
};

// The numbered circle of a journey stop in its 34 by 34 box: violet with a border of 3 when it is
// the focus, else its colour with a border of 2; the number 11.5 px under 100, else 9.5 px, never
// scaled with the user's text size.
QPixmap lifeMapNumLook(int num, const QColor& colour, bool focus, qreal dpr);
double lifeMapNumFontSize(int num);
// The same look in parts: the circle without its number, which the stops of a route share, the
// white number alone, which the routes share, and a copy of the circle with the number laid on.
QPixmap lifeMapNumDisc(const QColor& colour, bool focus, qreal dpr);
// The soft shadow under every circle and the white border of its width, the same for all of them:
// a circle made on a copy of the shadow with the border laid over is the circle made from nothing,
// at a fraction of the blended fills.
QPixmap lifeMapNumShadow(qreal dpr);
QPixmap lifeMapNumRing(bool focus, qreal dpr);
QPixmap lifeMapNumDisc(const QColor& colour, bool focus, const QPixmap& shadow, const QPixmap& ring);
QPixmap lifeMapNumStamp(int num, qreal dpr);
QPixmap lifeMapNumOnDisc(const QPixmap& disc, const QPixmap& stamp);
QPixmap lifeMapNumOnDisc(const QPixmap& disc, int num);

// The small card of a hovered journey stop.
class LifeMapStopHover : public QWidget {
    Q_OBJECT
  public:
    LifeMapStopHover(const LifeMapPoi& p, QWidget* parent);
    bool hasPhoto() const { return _hasPhoto; }
    QString headline() const;

  private:
    bool _hasPhoto = false;
    QString _headline;
};

// The panel of the focused stop: the route's step buttons over its photo, texts, references and
// web map search.
class LifeMapStopPanel : public QWidget {
    Q_OBJECT
  public:
    // `index` is the stop's place in its route of `routeLength` points.
    LifeMapStopPanel(const LifeMapPoi& focus, int index, int routeLength, QWidget* parent);
    QToolButton* previousButton() const { return _previous; }
    QToolButton* nextButton() const { return _next; }
    bool hasPhoto() const { return _hasPhoto; }
    bool hasRefs() const { return _hasRefs; }

  Q_SIGNALS:
    void go(int index);
    void closeRequested();

  private:
    QToolButton* _previous = nullptr;
    QToolButton* _next = nullptr;
    bool _hasPhoto = false;
    bool _hasRefs = false;
};

} // namespace zelvora
