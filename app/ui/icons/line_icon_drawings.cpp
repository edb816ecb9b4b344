/*
 * Draws the outlined icons, one function for each drawing, and finds them by name in a table.
 * `line` looks the name up, runs the function and otherwise asks the mail icons; `lineKnows`
 * checks the same two places without drawing. The functions set no pen or brush: the caller's pen
 * gives colour and stroke, and its round cap turns a drawn point into a dot. As the caller sets no
 * fill, shapes cannot cover one another, so edges hidden behind something are left out by hand.
 * Coordinates are grid units from 0 to 24, with y growing downwards.
 */
#include "ui/icons/icon_drawings.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace zelvora::icon_drawings {

namespace {
namespace line_art {

using Draw = void (*)(QPainter&);

void calendar(QPainter& p) {
    p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
    p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
    p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
    p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
    // Two rows of three days, at x 8, 12 and 16 and y 13.5 and 17.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            p.drawPoint(QPointF(8 + c * 4, 13.5 + r * 3.5));
}

void sun(QPainter& p) {
    p.drawEllipse(QPointF(12, 12), 4, 4);
    // Eight rays, 45 degrees apart, start 2.5 units outside the disc. The third, at 90 degrees,
    // runs from (12, 18.5) to (12, 21), straight down because y grows that way.
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        p.drawLine(QPointF(12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a)),
                   QPointF(12 + 9 * std::cos(a), 12 + 9 * std::sin(a)));
    }
}

// The side petals mirror each other about x 12, so each x on the right is 24 minus the one on the
// left. They stay open and stop just inside the middle petal's edge, which makes them look tucked
// behind it.
void lotus(QPainter& p) {
    QPainterPath mid(QPointF(12, 4));
    mid.cubicTo(QPointF(16, 8), QPointF(16, 15), QPointF(12, 19));
    mid.cubicTo(QPointF(8, 15), QPointF(8, 8), QPointF(12, 4));
    p.drawPath(mid);
    QPainterPath left(QPointF(12, 19));
    left.cubicTo(QPointF(6, 19), QPointF(3, 14), QPointF(3, 10));
    left.cubicTo(QPointF(6, 10.5), QPointF(8.5, 12), QPointF(9.5, 13.5));
    p.drawPath(left);
    QPainterPath right(QPointF(12, 19));
    right.cubicTo(QPointF(18, 19), QPointF(21, 14), QPointF(21, 10));
    right.cubicTo(QPointF(18, 10.5), QPointF(15.5, 12), QPointF(14.5, 13.5));
    p.drawPath(right);
}

void newspaper(QPainter& p) {
    p.drawRoundedRect(QRectF(3, 4.5, 18, 15), 1.5, 1.5);
    p.drawRect(QRectF(6, 8, 5, 4));
    p.drawLine(QPointF(13.5, 8.5), QPointF(18, 8.5));
    p.drawLine(QPointF(13.5, 11.5), QPointF(18, 11.5));
    p.drawLine(QPointF(6, 15.5), QPointF(18, 15.5));
}

// The text lines stop at x 11.5 to leave room for the feather, whose tip comes down onto the page
// at (13.5, 14).
void quill(QPainter& p) {
    p.drawRect(QRectF(3.5, 6, 11, 14));
    p.drawLine(QPointF(6, 10), QPointF(11.5, 10));
    p.drawLine(QPointF(6, 13.5), QPointF(11.5, 13.5));
    QPainterPath feather(QPointF(21, 3));
    feather.cubicTo(QPointF(17, 4), QPointF(14.5, 8), QPointF(13.5, 14));
    feather.cubicTo(QPointF(17, 12), QPointF(20, 8), QPointF(21, 3));
    p.drawPath(feather);
}

// Both pages start and end on the spine and are left open there; the last line closes them. A
// change to one page needs its mirror about x 12 in the other.
void book(QPainter& p) {
    QPainterPath left(QPointF(12, 7));
    left.cubicTo(QPointF(9, 5), QPointF(5.5, 5), QPointF(3, 6));
    left.lineTo(QPointF(3, 19));
    left.cubicTo(QPointF(5.5, 18), QPointF(9, 18), QPointF(12, 20));
    p.drawPath(left);
    QPainterPath right(QPointF(12, 7));
    right.cubicTo(QPointF(15, 5), QPointF(18.5, 5), QPointF(21, 6));
    right.lineTo(QPointF(21, 19));
    right.cubicTo(QPointF(18.5, 18), QPointF(15, 18), QPointF(12, 20));
    p.drawPath(right);
    p.drawLine(QPointF(12, 7), QPointF(12, 20));
}

void compass(QPainter& p) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    // The needle turns about the circle's centre: each corner has its opposite at 24 minus both
    // coordinates, as (15.5, 8.5) has (8.5, 15.5).
    QPainterPath needle(QPointF(15.5, 8.5));
    needle.lineTo(QPointF(13.5, 13.5));
    needle.lineTo(QPointF(8.5, 15.5));
    needle.lineTo(QPointF(10.5, 10.5));
    needle.closeSubpath();
    p.drawPath(needle);
}

// The creases stand at x 9 and 15, where the top and bottom edges change direction. Each of the
// four uprights is 14 units tall, so moving a corner means moving the one below it too.
void map(QPainter& p) {
    QPainterPath path(QPointF(3, 6));
    path.lineTo(QPointF(9, 4));
    path.lineTo(QPointF(15, 6));
    path.lineTo(QPointF(21, 4));
    path.lineTo(QPointF(21, 18));
    path.lineTo(QPointF(15, 20));
    path.lineTo(QPointF(9, 18));
    path.lineTo(QPointF(3, 20));
    path.closeSubpath();
    p.drawPath(path);
    p.drawLine(QPointF(9, 4), QPointF(9, 18));
    p.drawLine(QPointF(15, 6), QPointF(15, 20));
}

void mail(QPainter& p) {
    p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 1.5, 1.5);
    // The flap starts half a unit inside the envelope's sides, so that its round ends merge with
    // the border.
    QPainterPath flap(QPointF(3.5, 6.5));
    flap.lineTo(QPointF(12, 13));
    flap.lineTo(QPointF(20.5, 6.5));
    p.drawPath(flap);
}

void people(QPainter& p) {
    p.drawEllipse(QPointF(9, 8.5), 3.2, 3.2);
    p.drawEllipse(QPointF(16.5, 9), 2.6, 2.6);
    QPainterPath a(QPointF(2.5, 19.5));
    a.cubicTo(QPointF(3, 15), QPointF(6, 13.5), QPointF(9, 13.5));
    a.cubicTo(QPointF(12, 13.5), QPointF(15, 15), QPointF(15.5, 19.5));
    p.drawPath(a);
    // Just the right shoulder of the person behind; the left one would run through the person in
    // front.
    QPainterPath b(QPointF(16.5, 14));
    b.cubicTo(QPointF(19, 14), QPointF(21, 15.5), QPointF(21.5, 19));
    p.drawPath(b);
}

void photos(QPainter& p) {
    p.drawRoundedRect(QRectF(7, 3, 14, 14), 1.5, 1.5);
    // The sheet behind is the front one moved 4 units left and down, with only its two visible
    // edges drawn.
    QPainterPath back(QPointF(3, 7));
    back.lineTo(QPointF(3, 21));
    back.lineTo(QPointF(17, 21));
    p.drawPath(back);
    QPainterPath hill(QPointF(8.5, 15));
    hill.lineTo(QPointF(12, 10.5));
    hill.lineTo(QPointF(14.5, 13.5));
    hill.lineTo(QPointF(16, 12));
    hill.lineTo(QPointF(19.5, 15));
    p.drawPath(hill);
}

// The back runs up the left side and over the tab, then stops at y 10.5 on the front's top edge.
// The front is slanted by 3 units: its top spans 6 to 21.5, its bottom 3 to 18.5.
void folder(QPainter& p) {
    QPainterPath path(QPointF(3, 18.5));
    path.lineTo(QPointF(3, 5.5));
    path.lineTo(QPointF(9, 5.5));
    path.lineTo(QPointF(11, 7.5));
    path.lineTo(QPointF(19, 7.5));
    path.lineTo(QPointF(19, 10.5));
    p.drawPath(path);
    QPainterPath open(QPointF(3, 18.5));
    open.lineTo(QPointF(6, 10.5));
    open.lineTo(QPointF(21.5, 10.5));
    open.lineTo(QPointF(18.5, 18.5));
    open.closeSubpath();
    p.drawPath(open);
}

void inbox(QPainter& p) {
    p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
    QPainterPath tray(QPointF(3.5, 14));
    // The tray's ends lie on the box's walls at x 3.5 and 20.5 and have to move with them.
    tray.lineTo(QPointF(8.5, 14));
    tray.cubicTo(QPointF(9, 16.5), QPointF(10.5, 17), QPointF(12, 17));
    tray.cubicTo(QPointF(13.5, 17), QPointF(15, 16.5), QPointF(15.5, 14));
    tray.lineTo(QPointF(20.5, 14));
    p.drawPath(tray);
}

void note(QPainter& p) {
    QPainterPath path(QPointF(3.5, 3.5));
    path.lineTo(QPointF(20.5, 3.5));
    path.lineTo(QPointF(20.5, 14.5));
    path.lineTo(QPointF(14.5, 20.5));
    path.lineTo(QPointF(3.5, 20.5));
    path.closeSubpath();
    p.drawPath(path);
    // Joins the two ends of the cut corner, so the turned-up part shows as a triangle.
    QPainterPath fold(QPointF(20.5, 14.5));
    fold.lineTo(QPointF(14.5, 14.5));
    fold.lineTo(QPointF(14.5, 20.5));
    p.drawPath(fold);
    p.drawLine(QPointF(7, 8.5), QPointF(17, 8.5));
    p.drawLine(QPointF(7, 12), QPointF(12, 12));
}

void checklist(QPainter& p) {
    for (int i = 0; i < 2; ++i) {
        // The rows are centred on y 7.5 and 15.5; each tick reaches 2 units above and below its
        // row.
        const double y = 7.5 + i * 8;
        QPainterPath tick(QPointF(3, y));
        tick.lineTo(QPointF(5, y + 2));
        tick.lineTo(QPointF(9, y - 2));
        p.drawPath(tick);
        p.drawLine(QPointF(12, y), QPointF(21, y));
    }
}

void wallet(QPainter& p) {
    p.drawRoundedRect(QRectF(3, 6, 18, 14), 2, 2);
    p.drawLine(QPointF(5, 6), QPointF(16, 3.5));
    // The clasp ends at x 21, flush with the wallet's right side, and the dot sits at half its
    // height.
    p.drawRoundedRect(QRectF(14, 10.5, 7, 5), 1.5, 1.5);
    p.drawPoint(QPointF(16.8, 13));
}

// Four points at distance `r` from `c`, joined by curves whose control point is the centre itself,
// which pulls the sides inwards. Halfway along, a side is only r / 4 from the centre on each axis:
// 1.875 units for the large star of 7.5.
void star(QPainter& p, QPointF c, double r) {
    QPainterPath path(QPointF(c.x(), c.y() - r));
    path.quadTo(c, QPointF(c.x() + r, c.y()));
    path.quadTo(c, QPointF(c.x(), c.y() + r));
    path.quadTo(c, QPointF(c.x() - r, c.y()));
    path.quadTo(c, QPointF(c.x(), c.y() - r));
    p.drawPath(path);
}

// The squares around the stars overlap, the large one reaching x 17.5 and the small ones starting
// at 15.5 and 16; the hollow sides are what keeps them apart.
void sparkles(QPainter& p) {
    star(p, QPointF(10, 13), 7.5);
    star(p, QPointF(18.5, 5.5), 3);
    star(p, QPointF(18.5, 18.5), 2.5);
}

void lightbulb(QPainter& p) {
    QPainterPath bulb(QPointF(9, 16));
    bulb.cubicTo(QPointF(9, 13), QPointF(5.5, 12), QPointF(5.5, 9));
    bulb.cubicTo(QPointF(5.5, 5.5), QPointF(8.5, 2.5), QPointF(12, 2.5));
    bulb.cubicTo(QPointF(15.5, 2.5), QPointF(18.5, 5.5), QPointF(18.5, 9));
    bulb.cubicTo(QPointF(18.5, 12), QPointF(15, 13), QPointF(15, 16));
    // Closing draws the neck, from (15, 16) back to (9, 16).
    bulb.closeSubpath();
    p.drawPath(bulb);
    p.drawLine(QPointF(9.5, 19), QPointF(14.5, 19));
    p.drawLine(QPointF(10.5, 21.5), QPointF(13.5, 21.5));
}

void gear(QPainter& p) {
    p.drawEllipse(QPointF(12, 12), 3, 3);
    QPainterPath ring;
    // Sixteen points, 22.5 degrees apart, alternate between radius 9 and 6.8 and so make eight
    // teeth. Point 1, for example, is at about (18.3, 14.6).
    for (int i = 0; i < 16; ++i) {
        const double a = i * M_PI / 8;
        const double r = (i % 2 == 0) ? 9 : 6.8;
        const QPointF pt(12 + r * std::cos(a), 12 + r * std::sin(a));
        // A new path stands at (0, 0), so a line to the first point would leave a stray stroke
        // from the corner.
        if (i == 0)
            ring.moveTo(pt);
        else
            ring.lineTo(pt);
    }
    ring.closeSubpath();
    p.drawPath(ring);
}

void language(QPainter& p) {
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.drawEllipse(QRectF(8, 3, 8, 18));
    // These lines are 3 units off the centre, where a circle of radius 9 is about 8.5 wide to each
    // side, so ends at 3.5 and 20.5 touch the rim.
    p.drawLine(QPointF(3.5, 9), QPointF(20.5, 9));
    p.drawLine(QPointF(3.5, 15), QPointF(20.5, 15));
}

void chevronRight(QPainter& p) {
    QPainterPath path(QPointF(9, 6));
    path.lineTo(QPointF(15, 12));
    path.lineTo(QPointF(9, 18));
    p.drawPath(path);
}

void chevronLeft(QPainter& p) {
    QPainterPath path(QPointF(15, 6));
    path.lineTo(QPointF(9, 12));
    path.lineTo(QPointF(15, 18));
    p.drawPath(path);
}

void route(QPainter& p) {
    p.drawEllipse(QRectF(3, 16, 5, 5));
    p.drawEllipse(QRectF(16, 3, 5, 5));
    // Leaves the lower stop at its rightmost point (8, 18.5) and reaches the upper one at its
    // leftmost (16, 5.5). The control points at x 18 and 6 make the bends bulge 3 units, to 17 and
    // 7.
    QPainterPath path(QPointF(8, 18.5));
    path.lineTo(QPointF(14, 18.5));
    path.cubicTo(QPointF(18, 18.5), QPointF(18, 12), QPointF(14, 12));
    path.lineTo(QPointF(10, 12));
    path.cubicTo(QPointF(6, 12), QPointF(6, 5.5), QPointF(10, 5.5));
    path.lineTo(QPointF(16, 5.5));
    p.drawPath(path);
}

void home(QPainter& p) {
    QPainterPath path(QPointF(3, 11.5));
    path.lineTo(QPointF(12, 3.5));
    path.lineTo(QPointF(21, 11.5));
    p.drawPath(path);
    // The walls are open at the top because the roof closes them: at x 5.5 it passes y 9.3, just
    // above their start at 9.5. The door's foot, 14 + 6.5, is on the floor line.
    QPainterPath body(QPointF(5.5, 9.5));
    body.lineTo(QPointF(5.5, 20.5));
    body.lineTo(QPointF(18.5, 20.5));
    body.lineTo(QPointF(18.5, 9.5));
    p.drawPath(body);
    p.drawRect(QRectF(10, 14, 4, 6.5));
}

void cross(QPainter& p) {
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
}

void diamond(QPainter& p) {
    QPainterPath path(QPointF(7, 4));
    path.lineTo(QPointF(17, 4));
    path.lineTo(QPointF(21, 9));
    path.lineTo(QPointF(12, 20.5));
    path.lineTo(QPointF(3, 9));
    path.closeSubpath();
    p.drawPath(path);
    p.drawLine(QPointF(3, 9), QPointF(21, 9));
    // The facets leave the top edge, cross the line at y 9 at x 8 and 16, and meet in the bottom
    // tip, so they share its point (12, 20.5).
    QPainterPath facets(QPointF(9.5, 4));
    facets.lineTo(QPointF(8, 9));
    facets.lineTo(QPointF(12, 20.5));
    facets.lineTo(QPointF(16, 9));
    facets.lineTo(QPointF(14.5, 4));
    p.drawPath(facets);
}

void libraryAdd(QPainter& p) {
    p.drawRect(QRectF(7, 3, 14, 14));
    QPainterPath back(QPointF(3, 7));
    back.lineTo(QPointF(3, 21));
    back.lineTo(QPointF(17, 21));
    p.drawPath(back);
    // The plus is centred on (14, 10), the middle of the front square.
    p.drawLine(QPointF(14, 6.5), QPointF(14, 13.5));
    p.drawLine(QPointF(10.5, 10), QPointF(17.5, 10));
}

void copyPages(QPainter& p) {
    p.drawRoundedRect(QRectF(8, 7, 12, 14), 1.5, 1.5);
    // Here the page behind peeks out at the top left, so its left and top edges are the ones
    // drawn, and both stop short of its hidden corners.
    QPainterPath back(QPointF(5, 17));
    back.lineTo(QPointF(5, 3.5));
    back.lineTo(QPointF(15, 3.5));
    p.drawPath(back);
}

void removeCircle(QPainter& p) {
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
}

void southWest(QPainter& p) {
    // The shaft ends half a unit before the head's corner at (6, 18), where the strokes run
    // together.
    p.drawLine(QPointF(18, 6), QPointF(6.5, 17.5));
    QPainterPath head(QPointF(6, 9));
    head.lineTo(QPointF(6, 18));
    head.lineTo(QPointF(15, 18));
    p.drawPath(head);
}

void lockOpen(QPainter& p) {
    p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
    QPainterPath shackle(QPointF(8, 10.5));
    shackle.lineTo(QPointF(8, 7));
    // Qt counts angles anticlockwise from three o'clock, so 180 with a sweep of -180 goes from (8,
    // 7) over the top to (16, 7). The last line then turns up again, and with the right side well
    // above the body at y 10.5 the lock reads as open.
    shackle.arcTo(QRectF(8, 3, 8, 8), 180, -180);
    shackle.lineTo(QPointF(16, 5.5));
    p.drawPath(shackle);
    p.drawLine(QPointF(12, 14.5), QPointF(12, 16.5));
}

void devices(QPainter& p) {
    p.drawRoundedRect(QRectF(2.5, 5, 13, 10), 1.5, 1.5);
    p.drawLine(QPointF(5, 18.5), QPointF(13, 18.5));
    // The stand is at the middle of the screen, 2.5 + 13 / 2.
    p.drawLine(QPointF(9, 15), QPointF(9, 18.5));
    p.drawRoundedRect(QRectF(16.5, 8, 5.5, 11), 1.2, 1.2);
}

void backupRestore(QPainter& p) {
    QPainterPath arc;
    // Moves to the arc's start without drawing; arcTo alone would add a line from (0, 0). The
    // sweep of -300 runs clockwise and leaves a gap of 60 degrees at the left. The start, at 160
    // degrees, is about (4.5, 9.3), the point both strokes of the arrowhead share, so changing the
    // angle means moving the arrowhead.
    arc.arcMoveTo(QRectF(4, 4, 16, 16), 160);
    arc.arcTo(QRectF(4, 4, 16, 16), 160, -300);
    p.drawPath(arc);
    p.drawLine(QPointF(4.5, 9.3), QPointF(3, 13));
    p.drawLine(QPointF(4.5, 9.3), QPointF(7.8, 11.2));
    p.drawLine(QPointF(12, 8.5), QPointF(12, 12));
    p.drawLine(QPointF(12, 12), QPointF(14.5, 14));
}

void save(QPainter& p) {
    QPainterPath body(QPointF(4, 4));
    body.lineTo(QPointF(16.5, 4));
    body.lineTo(QPointF(20, 7.5));
    body.lineTo(QPointF(20, 20));
    body.lineTo(QPointF(4, 20));
    body.closeSubpath();
    p.drawPath(body);
    p.drawRect(QRectF(7.5, 4, 8, 5));
    p.drawEllipse(QPointF(12, 14.5), 2.5, 2.5);
}

void storage(QPainter& p) {
    // Bars 5 units high, one every 6, leave gaps of 1 unit; the dot is at half the bar's height,
    // at y 6, 12 and 18.
    for (int i = 0; i < 3; ++i) {
        p.drawRoundedRect(QRectF(3.5, 3.5 + i * 6, 17, 5), 1, 1);
        p.drawPoint(QPointF(7, 6 + i * 6));
    }
}

void lan(QPainter& p) {
    p.drawRect(QRectF(9, 3, 6, 5));
    p.drawRect(QRectF(2.5, 16, 6, 5));
    p.drawRect(QRectF(15.5, 16, 6, 5));
    p.drawLine(QPointF(12, 8), QPointF(12, 12));
    // The crossbar ends at x 5.5 and 18.5, the middles of the two lower boxes, so that the drops
    // enter them centrally.
    p.drawLine(QPointF(5.5, 12), QPointF(18.5, 12));
    p.drawLine(QPointF(5.5, 12), QPointF(5.5, 16));
    p.drawLine(QPointF(18.5, 12), QPointF(18.5, 16));
}

void info(QPainter& p) {
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
    p.drawPoint(QPointF(12, 7.8));
}

void atSign(QPainter& p) {
    p.drawEllipse(QPointF(12, 12), 3.5, 3.5);
    QPainterPath outer;
    outer.moveTo(QPointF(15.5, 9));
    outer.lineTo(QPointF(15.5, 13.5));
    // Ends at (20.5, 12), exactly where the arc begins at angle 0. Were the two apart, arcTo would
    // bridge them with a straight line. The arc then runs 300 degrees anticlockwise and stays open
    // at the lower right.
    outer.cubicTo(QPointF(15.5, 16.5), QPointF(20.5, 16.5), QPointF(20.5, 12));
    outer.arcTo(QRectF(3.5, 3.5, 17, 17), 0, 300);
    p.drawPath(outer);
}

void reader(QPainter& p) {
    p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 1.5, 1.5);
    p.drawLine(QPointF(12, 4.5), QPointF(12, 19.5));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(14.5, 8.5 + i * 3), QPointF(19, 8.5 + i * 3));
}

void robot(QPainter& p) {
    p.drawRoundedRect(QRectF(4.5, 8, 15, 11.5), 3, 3);
    p.drawLine(QPointF(12, 4.5), QPointF(12, 8));
    p.drawPoint(QPointF(12, 4));
    p.drawEllipse(QPointF(9, 13), 1.2, 1.2);
    p.drawEllipse(QPointF(15, 13), 1.2, 1.2);
    // The ears stand 2 units clear of the head, whose sides are at x 4.5 and 19.5.
    p.drawLine(QPointF(2.5, 12), QPointF(2.5, 15.5));
    p.drawLine(QPointF(21.5, 12), QPointF(21.5, 15.5));
}

void label(QPainter& p) {
    QPainterPath tag(QPointF(3.5, 6.5));
    tag.lineTo(QPointF(15.5, 6.5));
    tag.lineTo(QPointF(20.5, 12));
    tag.lineTo(QPointF(15.5, 17.5));
    tag.lineTo(QPointF(3.5, 17.5));
    tag.closeSubpath();
    p.drawPath(tag);
}

void description(QPainter& p) {
    const QRectF page(5, 3, 14, 18);
    p.drawPath(foldedPageOutline(page, 5));
    // The text spans x 8 to 16 and the fold starts at x 14, so lines have to stay below the fold's
    // lower edge at y 8.
    foldedPageMarks(p, page, 5, {13, 16.5});
}

void translate(QPainter& p) {
    p.drawLine(QPointF(3, 6), QPointF(13, 6));
    p.drawLine(QPointF(8, 4), QPointF(8, 6));
    QPainterPath s(QPointF(11, 6));
    s.cubicTo(QPointF(10, 10), QPointF(7, 13), QPointF(3.5, 15));
    p.drawPath(s);
    p.drawLine(QPointF(6, 9), QPointF(11.5, 14));
    p.drawLine(QPointF(13, 20.5), QPointF(17, 10.5));
    p.drawLine(QPointF(17, 10.5), QPointF(21, 20.5));
    // The bar's ends are worked out from the slanted legs: at y 17 the left leg is at 13 + 4 *
    // 0.35 = 14.4, and the right one mirrors it at 19.6. Moving a leg means working them out
    // again.
    p.drawLine(QPointF(14.4, 17), QPointF(19.6, 17));
}

// Built on the first call and only read afterwards. C++ makes the setup of a local static safe
// between threads, which matters because drawAhead()'s worker and the UI thread both look names up
// here.
const QHash<QString, Draw>& drawers() {
    static const QHash<QString, Draw> table = {
        {QStringLiteral("calendar_month"), calendar},
        {QStringLiteral("wb_sunny"), sun},
        {QStringLiteral("spa"), lotus},
        {QStringLiteral("newspaper"), newspaper},
        {QStringLiteral("history_edu"), quill},
        {QStringLiteral("menu_book"), book},
        {QStringLiteral("explore"), compass},
        {QStringLiteral("map"), map},
        {QStringLiteral("mail"), mail},
        {QStringLiteral("people"), people},
        {QStringLiteral("photo_library"), photos},
        {QStringLiteral("folder_open"), folder},
        {QStringLiteral("inbox"), inbox},
        {QStringLiteral("sticky_note_2"), note},
        {QStringLiteral("checklist"), checklist},
        {QStringLiteral("account_balance_wallet"), wallet},
        {QStringLiteral("auto_awesome"), sparkles},
        {QStringLiteral("lightbulb"), lightbulb},
        {QStringLiteral("settings"), gear},
        // The globe stands for both the language picker and web tabs.
        {QStringLiteral("language"), language},
        {QStringLiteral("public"), language},
        {QStringLiteral("chevron_right"), chevronRight},
        {QStringLiteral("chevron_left"), chevronLeft},
        {QStringLiteral("route"), route},
        {QStringLiteral("home_outlined"), home},
        {QStringLiteral("close"), cross},
        {QStringLiteral("diamond"), diamond},
        {QStringLiteral("library_add"), libraryAdd},
        {QStringLiteral("content_copy"), copyPages},
        {QStringLiteral("remove_circle_outline"), removeCircle},
        {QStringLiteral("south_west"), southWest},
        {QStringLiteral("lock_open"), lockOpen},
        {QStringLiteral("devices"), devices},
        {QStringLiteral("settings_backup_restore"), backupRestore},
        {QStringLiteral("save"), save},
        {QStringLiteral("storage"), storage},
        {QStringLiteral("lan"), lan},
        {QStringLiteral("info"), info},
        {QStringLiteral("alternate_email"), atSign},
        {QStringLiteral("chrome_reader_mode"), reader},
        {QStringLiteral("smart_toy"), robot},
        {QStringLiteral("label"), label},
        {QStringLiteral("description"), description},
        {QStringLiteral("translate"), translate},
    };
    return table;
}

} // namespace line_art
} // namespace

bool line(QPainter& p, const QString& name) {
    // A name in this table wins over a mail icon of the same name, since the mail icons are asked
    // only when nothing is found.
    const line_art::Draw draw = line_art::drawers().value(name, nullptr);
    if (!draw) return mailLine(p, name);
    draw(p);
    return true;
}

// Has to agree with `line`: the painter trusts this answer when it replaces a missing glyph with a
// line icon, and a name known here but not drawn there would show as the dot.
bool lineKnows(const QString& name) {
    return line_art::drawers().contains(name) || mailLineKnows(name);
}

} // namespace zelvora::icon_drawings
