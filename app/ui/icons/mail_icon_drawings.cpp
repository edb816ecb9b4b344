// The mail screen's outlined icons: mailbox roles, folders and the tree's menu entries.
#include "ui/icons/icon_drawings.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace zelvora::icon_drawings {

namespace {
namespace mail_art {

using Draw = void (*)(QPainter&);

// Draws the folder outline that specialFolder and newFolder also start from, so a change here
// alters three icons. The path begins partway down the left edge at y 7, goes up round the tab,
// and closeSubpath draws the remaining left side from (3, 18.5) back to the start. Like the other
// drawers here it sets no pen, brush or scale; those come from the painter as the caller left it.
void closedFolder(QPainter& p) {
    QPainterPath path(QPointF(3, 7));
    path.lineTo(QPointF(3, 5.5));
    path.lineTo(QPointF(9, 5.5));
    path.lineTo(QPointF(11, 7.5));
    path.lineTo(QPointF(21, 7.5));
    path.lineTo(QPointF(21, 18.5));
    path.lineTo(QPointF(3, 18.5));
    path.closeSubpath();
    p.drawPath(path);
}

void specialFolder(QPainter& p) {
    closedFolder(p);
    QPainterPath star;
    const QPointF c(12, 13.2);
    // Ten points 36 degrees apart alternate between radius 3.2 for the tips and 1.4 for the
    // notches. The angle starts at -90 degrees, which is straight up because y grows downwards: i
    // = 0 gives (12, 10), and i = 1 gives about (12.8, 12.1).
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double r = i % 2 ? 1.4 : 3.2;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0) star.moveTo(pt);
        else star.lineTo(pt);
    }
    star.closeSubpath();
    p.drawPath(star);
}

// The plus is centred on (12, 13), the middle of the folder's body between y 7.5 and 18.5.
void newFolder(QPainter& p) {
    closedFolder(p);
    p.drawLine(QPointF(12, 10.5), QPointF(12, 15.5));
    p.drawLine(QPointF(9.5, 13), QPointF(14.5, 13));
}

void send(QPainter& p) {
    QPainterPath plane(QPointF(3, 4.5));
    plane.lineTo(QPointF(21, 12));
    plane.lineTo(QPointF(3, 19.5));
    plane.lineTo(QPointF(5.5, 12));
    plane.closeSubpath();
    p.drawPath(plane);
    p.drawLine(QPointF(5.5, 12), QPointF(12, 12));
}

void drafts(QPainter& p) {
    QPainterPath env(QPointF(3, 10));
    env.lineTo(QPointF(12, 4));
    env.lineTo(QPointF(21, 10));
    env.lineTo(QPointF(21, 20));
    env.lineTo(QPointF(3, 20));
    env.closeSubpath();
    p.drawPath(env);
    // The flap starts and ends on the envelope's shoulders at (3, 10) and (21, 10), so the two
    // paths meet without a gap.
    QPainterPath flap(QPointF(3, 10));
    flap.lineTo(QPointF(12, 15.5));
    flap.lineTo(QPointF(21, 10));
    p.drawPath(flap);
}

void junk(QPainter& p) {
    p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
    p.drawLine(QPointF(8, 8), QPointF(16, 16));
    p.drawLine(QPointF(16, 8), QPointF(8, 16));
}

void bin(QPainter& p) {
    p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
    p.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.5));
    p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
    p.drawLine(QPointF(14, 3.5), QPointF(14.5, 6.5));
    // The can is left open at the top because the lid line at y 6.5 already covers that side.
    QPainterPath can(QPointF(6, 6.5));
    can.lineTo(QPointF(7, 20.5));
    can.lineTo(QPointF(17, 20.5));
    can.lineTo(QPointF(18, 6.5));
    p.drawPath(can);
}

void binForever(QPainter& p) {
    bin(p);
    p.drawLine(QPointF(10, 11), QPointF(14, 16));
    p.drawLine(QPointF(14, 11), QPointF(10, 16));
}

void archive(QPainter& p) {
    p.drawRoundedRect(QRectF(3, 4, 18, 4.5), 1, 1);
    p.drawRect(QRectF(4.5, 8.5, 15, 11.5));
    p.drawLine(QPointF(10, 12), QPointF(14, 12));
}

void allInbox(QPainter& p) {
    p.drawRoundedRect(QRectF(3.5, 3.5, 17, 7), 1.5, 1.5);
    p.drawRoundedRect(QRectF(3.5, 13.5, 17, 7), 1.5, 1.5);
    QPainterPath tray(QPointF(3.5, 17));
    tray.lineTo(QPointF(8.5, 17));
    tray.lineTo(QPointF(9.5, 18.5));
    tray.lineTo(QPointF(14.5, 18.5));
    tray.lineTo(QPointF(15.5, 17));
    tray.lineTo(QPointF(20.5, 17));
    p.drawPath(tray);
}

void pencil(QPainter& p) {
    QPainterPath body(QPointF(4, 20));
    body.lineTo(QPointF(5, 15.5));
    body.lineTo(QPointF(15.5, 5));
    body.lineTo(QPointF(19, 8.5));
    body.lineTo(QPointF(8.5, 19));
    body.closeSubpath();
    p.drawPath(body);
    p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
}

void refresh(QPainter& p) {
    QPainterPath arc;
    // Qt measures arc angles in degrees anticlockwise from three o'clock. At 45 degrees on this
    // circle the point is (17.3, 6.7), where both arrowhead strokes meet. Without arcMoveTo first,
    // arcTo would join the arc to the origin with a line.
    arc.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 45);
    arc.arcTo(QRectF(4.5, 4.5, 15, 15), 45, 290);
    p.drawPath(arc);
    p.drawLine(QPointF(17.3, 6.7), QPointF(17.8, 3));
    p.drawLine(QPointF(17.3, 6.7), QPointF(13.6, 7));
}

// Two clockwise arcs of 150 degrees, shown by the negative sweep. The first ends at 10 degrees,
// about (19.4, 10.7), and the second at 190 degrees, about (4.6, 13.3). The arrowheads sit on
// those ends, so changing a start or sweep means moving them too. The lower half is the upper one
// turned by 180 degrees about (12, 12).
void sync(QPainter& p) {
    QPainterPath top;
    top.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 160);
    top.arcTo(QRectF(4.5, 4.5, 15, 15), 160, -150);
    p.drawPath(top);
    p.drawLine(QPointF(19.4, 10.7), QPointF(21, 8));
    p.drawLine(QPointF(19.4, 10.7), QPointF(16.6, 9.6));
    QPainterPath bottom;
    bottom.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 340);
    bottom.arcTo(QRectF(4.5, 4.5, 15, 15), 340, -150);
    p.drawPath(bottom);
    p.drawLine(QPointF(4.6, 13.3), QPointF(3, 16));
    p.drawLine(QPointF(4.6, 13.3), QPointF(7.4, 14.4));
}

void octagon(QPainter& p) {
    QPainterPath o(QPointF(8.3, 3));
    o.lineTo(QPointF(15.7, 3));
    o.lineTo(QPointF(21, 8.3));
    o.lineTo(QPointF(21, 15.7));
    o.lineTo(QPointF(15.7, 21));
    o.lineTo(QPointF(8.3, 21));
    o.lineTo(QPointF(3, 15.7));
    o.lineTo(QPointF(3, 8.3));
    o.closeSubpath();
    p.drawPath(o);
}

void reportOff(QPainter& p) {
    octagon(p);
    p.drawLine(QPointF(12, 7.5), QPointF(12, 12.5));
    // The dot's size is the pen's width, as drawPoint has no size of its own.
    p.drawPoint(QPointF(12, 16));
    p.drawLine(QPointF(2.5, 2.5), QPointF(21.5, 21.5));
}

void markRead(QPainter& p) {
    // Left unclosed from (14, 18.5) round to (21, 12): the missing lower right corner makes room
    // for the tick.
    QPainterPath env(QPointF(14, 18.5));
    env.lineTo(QPointF(3, 18.5));
    env.lineTo(QPointF(3, 5.5));
    env.lineTo(QPointF(21, 5.5));
    env.lineTo(QPointF(21, 12));
    p.drawPath(env);
    QPainterPath flap(QPointF(3.5, 6.5));
    flap.lineTo(QPointF(12, 12.5));
    flap.lineTo(QPointF(20.5, 6.5));
    p.drawPath(flap);
    QPainterPath tick(QPointF(15, 17.5));
    tick.lineTo(QPointF(17, 19.5));
    tick.lineTo(QPointF(21.5, 15));
    p.drawPath(tick);
}

void expandMore(QPainter& p) {
    QPainterPath v(QPointF(7, 9.5));
    v.lineTo(QPointF(12, 14.5));
    v.lineTo(QPointF(17, 9.5));
    p.drawPath(v);
}

const QHash<QString, Draw>& drawers() {
    // Built on the first call and kept for the life of the process. A new icon needs its drawing
    // function and a row here; mailLine and mailLineKnows both read this table, so they agree on
    // which names exist.
    static const QHash<QString, Draw> table = {
        {QStringLiteral("folder"), closedFolder},
        {QStringLiteral("folder_special"), specialFolder},
        {QStringLiteral("create_new_folder"), newFolder},
        {QStringLiteral("send"), send},
        {QStringLiteral("drafts"), drafts},
        {QStringLiteral("junk"), junk},
        {QStringLiteral("delete"), bin},
        {QStringLiteral("delete_forever"), binForever},
        {QStringLiteral("archive"), archive},
        {QStringLiteral("all_inbox"), allInbox},
        {QStringLiteral("edit"), pencil},
        {QStringLiteral("refresh"), refresh},
        {QStringLiteral("sync"), sync},
        {QStringLiteral("report_off"), reportOff},
        {QStringLiteral("mark_email_read"), markRead},
        {QStringLiteral("expand_more"), expandMore},
    };
    return table;
}

} // namespace mail_art
} // namespace

// Returns false with nothing drawn for a name not in the table, so the caller can still draw
// something else.
bool mailLine(QPainter& p, const QString& name) {
    const mail_art::Draw draw = mail_art::drawers().value(name, nullptr);
    if (!draw) return false;
    draw(p);
    return true;
}

bool mailLineKnows(const QString& name) { return mail_art::drawers().contains(name); }

} // namespace zelvora::icon_drawings
