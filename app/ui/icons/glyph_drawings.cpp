#include "ui/icons/icon_drawings.h"

#include "ui/icons/icon_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace zelvora::icon_drawings {

namespace {
namespace glyph_art {

bool has(const QString& name, const char* part) {
    return name.contains(QLatin1String(part));
}

void closedBook(QPainter& p, const QColor& c) {
    QPainterPath path;
    path.addRoundedRect(QRectF(5, 2.5, 14, 19), 1.6, 1.6);
    p.fillPath(path, c);
    // The pale strip marks the spine. It is translucent, so it takes on a tint of the book's
    // colour, and it has to be painted after the cover.
    p.fillRect(QRectF(7, 4, 1.4, 16), QColor(255, 255, 255, 150));
}

void openBook(QPainter& p, const QColor& c) {
    QPainterPath left;
    left.moveTo(12, 6.5);
    left.cubicTo(9.5, 4.8, 5.5, 4.5, 2, 5.5);
    left.lineTo(2, 19.5);
    left.cubicTo(5.5, 18.5, 9.5, 18.8, 12, 20.5);
    left.closeSubpath();
    QPainterPath right;
    // The right page mirrors the left about x = 12 (9.5 becomes 14.5, 2 becomes 22). Both share
    // the fold from y = 6.5 to 20.5, so a change to one side needs the same change on the other.
    right.moveTo(12, 6.5);
    right.cubicTo(14.5, 4.8, 18.5, 4.5, 22, 5.5);
    right.lineTo(22, 19.5);
    right.cubicTo(18.5, 18.5, 14.5, 18.8, 12, 20.5);
    right.closeSubpath();
    p.fillPath(left, c);
    // The lighter shade is what separates the two pages, as no line is drawn along the fold.
    p.fillPath(right, c.lighter(125));
}

void folder(QPainter& p, const QColor& c, bool open) {
    p.fillPath(folderOutline(2, 22, 20), c);
    if (open) {
        // The flap leans: its top edge runs from 5 to 23 and its bottom edge from 2.5 to 20.5.
        // Painted over the folder in a lighter shade, it reads as the front swung open.
        QPainterPath flap;
        flap.moveTo(5, 10);
        flap.lineTo(23, 10);
        flap.lineTo(20.5, 20);
        flap.lineTo(2.5, 20);
        flap.closeSubpath();
        p.fillPath(flap, c.lighter(130));
    }
}

void page(QPainter& p, const QColor& c) {
    QPainterPath path;
    path.moveTo(6, 2);
    path.lineTo(14, 2);
    path.lineTo(20, 8);
    path.lineTo(20, 20.5);
    path.quadTo(20, 22, 18.5, 22);
    path.lineTo(6, 22);
    path.quadTo(4.5, 22, 4.5, 20.5);
    path.lineTo(4.5, 3.5);
    path.quadTo(4.5, 2, 6, 2);
    path.closeSubpath();
    p.fillPath(path, c);
    // The page outline already cuts the corner from (14, 2) to (20, 8). This triangle lies inside
    // that cut, on top of the page, so it must be filled second.
    QPainterPath fold;
    fold.moveTo(14, 2);
    fold.lineTo(14, 8);
    fold.lineTo(20, 8);
    fold.closeSubpath();
    p.fillPath(fold, c.lighter(140));
}

QPainterPath star(QPointF centre, double outer, double inner) {
    QPainterPath path;
    // Even steps use the outer radius and odd steps the inner one, 36 degrees apart, starting
    // straight up. The sine is subtracted because y grows downwards. With centre (12, 13.5) and
    // radii 4.2 and 1.8, step 0 gives (12, 9.3) and step 1 about (10.94, 12.04).
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? inner : outer;
        const double a = M_PI / 2 + i * M_PI / 5;
        const QPointF pt(centre.x() + r * std::cos(a), centre.y() - r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

QPainterPath heart(QPointF c, double s) {
    QPainterPath path;
    // Both curves run between the bottom tip and the dent at the top, the second ending where the
    // first began, so the path needs no closing. For centre (12, 12) and s = 9 the tip is (12,
    // 20.1) and the dent (12, 7.95).
    path.moveTo(c.x(), c.y() + s * 0.9);
    path.cubicTo(c.x() - s * 1.6, c.y() - s * 0.1, c.x() - s * 0.8, c.y() - s * 1.3, c.x(), c.y() - s * 0.45);
    path.cubicTo(c.x() + s * 0.8, c.y() - s * 1.3, c.x() + s * 1.6, c.y() - s * 0.1, c.x(), c.y() + s * 0.9);
    return path;
}

void lines(QPainter& p, const QColor& c, double x0, double x1, std::initializer_list<double> ys,
           double w = 1.5) {
    p.setPen(IconPainter::pen(c, w));
    for (double y : ys)
        p.drawLine(QPointF(x0, y), QPointF(x1, y));
    // The pen is switched off, not put back to what it was. Code that strokes after this call must
    // set its pen again, while shapes filled with the brush get no outline.
    p.setPen(Qt::NoPen);
}

void person(QPainter& p, const QColor& c, QPointF at, double s) {
    // The head uses the current pen as well as the brush, so callers need the pen off. All sizes
    // follow s: at (12, 13) with s = 3.2 the head is centred on y = 9.16 with radius 2.24, and the
    // body runs from 12.36 to 17.48.
    p.setBrush(c);
    p.drawEllipse(QPointF(at.x(), at.y() - s * 1.2), s * 0.7, s * 0.7);
    QPainterPath body;
    body.addRoundedRect(QRectF(at.x() - s * 1.2, at.y() - s * 0.2, s * 2.4, s * 1.6), s * 0.7, s * 0.7);
    p.fillPath(body, c);
    // The brush is cleared here, so a caller that goes on drawing filled ellipses must set it
    // again.
    p.setBrush(Qt::NoBrush);
}

// Drawings of the library's entry rows and buttons.
bool drawExtra(QPainter& p, const QString& n, const QColor& c) {
    // Sets a stroke of the given width and drops the brush. Branches that call it return with the
    // pen still active, unlike the helpers above. A name that fits no branch leaves the painter
    // untouched.
    const auto pen = [&](double w) {
        p.setPen(IconPainter::pen(c, w));
        p.setBrush(Qt::NoBrush);
    };
    if (n == u"rate_review") {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3, 3, 18, 14), 2, 2);
        bubble.moveTo(6, 17);
        bubble.lineTo(6, 21.5);
        bubble.lineTo(10.5, 17);
        bubble.closeSubpath();
        // simplified() joins the bubble and its tail, which meet along y = 17, into a single
        // outline.
        p.fillPath(bubble.simplified(), c);
        // The pen marks are cut out, so the ground shows through whatever its colour.
        p.save();
        // Clear mode writes transparent pixels, so the black of the pen below is never seen and
        // just its coverage counts. The paint device needs an alpha channel for this to work, and
        // the restore is needed or later drawing would erase too.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(IconPainter::pen(Qt::black, 1.8));
        p.drawLine(QPointF(7, 12.5), QPointF(13.5, 6.5));
        p.drawLine(QPointF(12, 12.5), QPointF(17, 12.5));
        p.restore();
        return true;
    }
    if (n == u"history" || n == u"refresh") {
        pen(2.0);
        const QRectF ring(4.5, 4.5, 15, 15);
        // Angles are in sixteenths of a degree and run anticlockwise. The arc starts at 120
        // degrees and spans 290, ending at 410, which is 50, so a gap of 70 degrees is left at the
        // top.
        p.drawArc(ring, 120 * 16, 290 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // The arrowhead points down in both icons; it sits on the left of the ring for history and
        // on the right for refresh.
        const QPointF tip = n == u"history" ? QPointF(5.2, 8) : QPointF(19, 7.5);
        p.drawPolygon(QPolygonF({tip + QPointF(-3, -1.5), tip + QPointF(3, -1.5), tip + QPointF(0, 3.5)}));
        if (n == u"history") {
            pen(1.8);
            p.drawPolyline(QPolygonF({QPointF(12, 8), QPointF(12, 12.5), QPointF(15, 14.5)}));
        }
        return true;
    }
    if (n == u"edit_note") {
        pen(2.0);
        for (double y : {6.0, 10.5})
            p.drawLine(QPointF(3, y), QPointF(14, y));
        // The last line stops at x = 9 to leave room for the pencil.
        p.drawLine(QPointF(3, 15), QPointF(9, 15));
        p.save();
        p.translate(16.5, 15.5);
        // A positive angle turns clockwise on screen, so the bar's upper end at y = -7 goes to the
        // upper right, near (21.4, 10.6).
        p.rotate(45);
        p.fillRect(QRectF(-1.8, -7, 3.6, 10), c);
        p.restore();
        return true;
    }
    if (n == u"travel_explore") {
        pen(1.8);
        p.drawEllipse(QRectF(2.5, 2.5, 14, 14));
        p.drawLine(QPointF(2.5, 9.5), QPointF(16.5, 9.5));
        p.drawEllipse(QRectF(6.5, 2.5, 6, 14));
        p.setPen(IconPainter::pen(c, 2.6));
        p.drawLine(QPointF(16, 16), QPointF(21, 21));
        return true;
    }
    if (n == u"format_list_numbered_rtl") {
        for (double y : {5.0, 11.0, 17.0})
            p.fillRect(QRectF(3, y, 12, 2.4), c);
        QFont f;
        // The size is in painter units, so the digits scale with the grid under a scaled painter.
        f.setPixelSize(6);
        f.setBold(true);
        p.setFont(f);
        p.setPen(c);
        // The digit boxes keep pace with the bars: for i = 1 the box covers y 9 to 15 with its
        // middle at 12, and the bar from 11 to 13.4 has its middle at 12.2.
        for (int i = 0; i < 3; ++i)
            p.drawText(QRectF(16, 3 + 6 * i, 6, 6), Qt::AlignCenter, QString::number(i + 1));
        return true;
    }
    if (n == u"pdf_page") {
        // An outlined page with its letters, readable on a coloured ground (the filled PDF glyph is not).
        pen(1.8);
        QPainterPath page;
        page.moveTo(5, 2.5);
        page.lineTo(15, 2.5);
        page.lineTo(19.5, 7);
        page.lineTo(19.5, 21.5);
        page.lineTo(5, 21.5);
        page.closeSubpath();
        p.drawPath(page);
        QFont f;
        f.setPixelSize(6);
        f.setBold(true);
        p.setFont(f);
        p.setPen(c);
        // The text box has the same left edge and width as the page, 5 to 19.5, which keeps the
        // letters centred in it.
        p.drawText(QRectF(5, 10, 14.5, 8), Qt::AlignCenter, QStringLiteral("PDF"));
        return true;
    }
    if (n == u"arrow_forward_ios") {
        pen(2.2);
        p.drawPolyline(QPolygonF({QPointF(9, 4.5), QPointF(16.5, 12), QPointF(9, 19.5)}));
        return true;
    }
    return false;
}

// Each drawing on the 24-unit grid; false when the name has none.
bool drawGlyph(QPainter& p, const QString& n, const QColor& c) {
    if (drawExtra(p, n, c)) return true;
    const QColor white(255, 255, 255, 235);
    // The pen is off from here on, and branches that stroke set it and switch it off again. The
    // brush is not reset, so the caller should pass a painter without one.
    p.setPen(Qt::NoPen);
    if (n == u"picture_as_pdf" || n == u"picture_as_pdf_outlined") {
        fillRounded(p, QRectF(3, 3, 18, 18), 2, c);
        QFont f;
        f.setPixelSize(7);
        f.setBold(true);
        p.setFont(f);
        p.setPen(white);
        p.drawText(QRectF(3, 3, 18, 18), Qt::AlignCenter, QStringLiteral("PDF"));
        p.setPen(Qt::NoPen);
        return true;
    }
    // The prefix test accepts unknown folder variants too, which come out as a plain folder. The
    // marks are separate tests, so a name with several of the parts gets several marks, each
    // painted over the folder.
    if (n.startsWith(u"folder") || n == u"snippet_folder_rounded" || n == u"create_new_folder") {
        folder(p, c, has(n, "open"));
        if (has(n, "special")) p.fillPath(star(QPointF(12, 13.5), 4.2, 1.8), white);
        if (has(n, "shared")) person(p, white, QPointF(12, 15), 2.2);
        if (has(n, "zip")) p.fillRect(QRectF(11, 8, 2, 10), white);
        if (n == u"snippet_folder_rounded") lines(p, white, 8, 16, {11.5, 14.5, 17});
        if (n == u"create_new_folder") {
            // Together with the upright stroke below this makes a plus with arms 6 units long,
            // centred on (12, 13.5).
            lines(p, white, 9, 15, {13.5}, 2);
            p.setPen(IconPainter::pen(white, 2));
            p.drawLine(QPointF(12, 10.5), QPointF(12, 16.5));
            p.setPen(Qt::NoPen);
        }
        return true;
    }
    if (n == u"book") {
        closedBook(p, c);
        return true;
    }
    if (n == u"auto_stories" || n == u"stories" || n == u"import_contacts" || n == u"chrome_reader_mode") {
        openBook(p, c);
        // The text lines stay between x = 14 and 20, on the right page alone.
        if (n == u"chrome_reader_mode") lines(p, white, 14, 20, {9, 12, 15});
        return true;
    }
    if (n == u"library_books" || n == u"collections_bookmark") {
        // The strip is the edge of a second book behind; the gap from x = 5 to 7 keeps it apart
        // from the front cover.
        p.fillRect(QRectF(2, 6, 3, 16), c.lighter(130));
        fillRounded(p, QRectF(7, 2, 15, 16), 1.6, c);
        if (n == u"collections_bookmark") {
            QPainterPath rib;
            rib.moveTo(14, 2);
            rib.lineTo(19, 2);
            rib.lineTo(19, 10);
            rib.lineTo(16.5, 8.3);
            rib.lineTo(14, 10);
            rib.closeSubpath();
            p.fillPath(rib, white);
        } else {
            lines(p, white, 10, 19, {6, 9, 12});
        }
        return true;
    }
    if (n == u"class" || n == u"bookmark") {
        if (n == u"class") closedBook(p, c);
        QPainterPath rib;
        // One ribbon path serves two icons. For class it is a white ribbon 5 wide on a book, with
        // its notch at (12.5, 9); for bookmark it is the whole icon, 12 wide, with its notch at
        // (12, 16.5).
        const double x = n == u"class" ? 10 : 6;
        const double w = n == u"class" ? 5 : 12;
        rib.moveTo(x, n == u"class" ? 2.5 : 3);
        rib.lineTo(x + w, n == u"class" ? 2.5 : 3);
        rib.lineTo(x + w, n == u"class" ? 11 : 21);
        rib.lineTo(x + w / 2, n == u"class" ? 9 : 16.5);
        rib.lineTo(x, n == u"class" ? 11 : 21);
        rib.closeSubpath();
        p.fillPath(rib, n == u"class" ? white : c);
        return true;
    }
    if (n == u"article" || n == u"description") {
        if (n == u"article")
            fillRounded(p, QRectF(3, 3, 18, 18), 2, c);
        else
            page(p, c);
        // The first line, at y = 10, stays below the page's fold, which ends at y = 8.
        lines(p, white, 7.5, 16.5, {10, 13.5, 17});
        return true;
    }
    if (n == u"local_library" || n == u"school") {
        if (n == u"school") {
            QPainterPath cap;
            cap.moveTo(12, 3);
            cap.lineTo(23, 9);
            cap.lineTo(12, 15);
            cap.lineTo(1, 9);
            cap.closeSubpath();
            p.fillPath(cap, c);
            // Painted after the cap, the lighter block hides the cap's lower point below y = 11.5.
            p.fillRect(QRectF(6, 11.5, 12, 6), c.lighter(125));
        } else {
            p.setBrush(c);
            p.drawEllipse(QPointF(12, 6), 3, 3);
            openBook(p, c);
        }
        return true;
    }
    if (n == u"self_improvement" || n == u"child_care" || n == u"groups_rounded") {
        if (n == u"groups_rounded") {
            // The two people at the back come first, because the front one overlaps them: its body
            // starts at x = 8.16, while the left one reaches 8.88.
            person(p, c.lighter(130), QPointF(6, 14), 2.4);
            person(p, c.lighter(130), QPointF(18, 14), 2.4);
            person(p, c, QPointF(12, 13), 3.2);
        } else if (n == u"child_care") {
            p.setBrush(c);
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.setBrush(white);
            p.drawEllipse(QPointF(9, 11), 1.3, 1.3);
            p.drawEllipse(QPointF(15, 11), 1.3, 1.3);
            p.setBrush(Qt::NoBrush);
        } else {
            person(p, c, QPointF(12, 11), 3);
            fillRounded(p, QRectF(3, 17, 18, 3.5), 1.7, c);
        }
        return true;
    }
    if (n == u"person_add") {
        person(p, c, QPointF(10, 13), 3.2);
        // The two bars cross at (18.3, 9), which is the middle of both, so move them together.
        p.fillRect(QRectF(17.2, 5, 2.2, 8), c);
        p.fillRect(QRectF(14.3, 7.9, 8, 2.2), c);
        return true;
    }
    if (n == u"star_rounded") {
        // A five-pointed star reaches further up than down. With the centre at 12.5 it spans y
        // from 2.5 to about 20.6.
        p.fillPath(star(QPointF(12, 12.5), 10, 4.2), c);
        return true;
    }
    if (n == u"favorite_rounded") {
        p.fillPath(heart(QPointF(12, 12), 9), c);
        return true;
    }
    if (n == u"image") {
        fillRounded(p, QRectF(3, 4, 18, 16), 2, c);
        QPainterPath m;
        m.moveTo(5, 18);
        m.lineTo(10, 11);
        m.lineTo(13.5, 15);
        m.lineTo(16, 12.5);
        m.lineTo(19, 18);
        m.closeSubpath();
        p.fillPath(m, white);
        return true;
    }
    if (n == u"movie") {
        fillRounded(p, QRectF(2, 5, 20, 14), 2, c);
        QPainterPath t;
        t.moveTo(10, 9);
        t.lineTo(15.5, 12);
        t.lineTo(10, 15);
        t.closeSubpath();
        p.fillPath(t, white);
        return true;
    }
    if (n == u"audiotrack") {
        p.setBrush(c);
        p.drawEllipse(QPointF(9, 17), 3.5, 3);
        p.fillRect(QRectF(11.2, 3, 2, 14), c);
        p.fillRect(QRectF(11.2, 3, 6.5, 3), c);
        p.setBrush(Qt::NoBrush);
        return true;
    }
    if (n == u"table_chart" || n == u"slideshow") {
        fillRounded(p, QRectF(3, 4, 18, 16), 2, c);
        if (n == u"table_chart") {
            lines(p, white, 3, 21, {9, 14.5}, 1.3);
            // lines() has just switched the pen off and draws horizontals alone, so the column
            // lines need a pen of their own.
            p.setPen(QPen(white, 1.3));
            p.drawLine(QPointF(9.5, 4), QPointF(9.5, 20));
            p.drawLine(QPointF(15, 4), QPointF(15, 20));
            p.setPen(Qt::NoPen);
        } else {
            QPainterPath t;
            t.moveTo(10, 8.5);
            t.lineTo(15.5, 12);
            t.lineTo(10, 15.5);
            t.closeSubpath();
            p.fillPath(t, white);
        }
        return true;
    }
    if (n == u"insert_drive_file") {
        page(p, c);
        return true;
    }
    if (n == u"delete" || n == u"delete_forever") {
        p.fillRect(QRectF(4, 5, 16, 2), c);
        p.fillRect(QRectF(9, 3, 6, 2), c);
        // The can starts at y = 8, one unit under the lid, and that gap is what keeps the two
        // apart.
        fillRounded(p, QRectF(6, 8, 12, 13), 1.5, c);
        if (n == u"delete_forever") {
            p.setPen(IconPainter::pen(white, 1.6));
            p.drawLine(QPointF(9.5, 11.5), QPointF(14.5, 17.5));
            p.drawLine(QPointF(14.5, 11.5), QPointF(9.5, 17.5));
            p.setPen(Qt::NoPen);
        }
        return true;
    }
    if (n == u"sync" || n == u"sync_disabled" || n == u"restore") {
        p.setPen(IconPainter::pen(c, 2.2));
        // Two arcs of 150 degrees, from 30 to 180 and from 210 to 360, leave a 30 degree gap at
        // either side.
        p.drawArc(QRectF(5, 5, 14, 14), 30 * 16, 150 * 16);
        p.drawArc(QRectF(5, 5, 14, 14), 210 * 16, 150 * 16);
        p.setPen(Qt::NoPen);
        QPainterPath a;
        a.moveTo(19.5, 4.5);
        a.lineTo(19.5, 10);
        a.lineTo(14, 10);
        a.closeSubpath();
        p.fillPath(a, c);
        if (n != u"restore") {
            // The second arrowhead is the first turned half round the centre, each coordinate
            // being 24 minus the old one: (19.5, 4.5) becomes (4.5, 19.5). The restore icon goes
            // without it.
            QPainterPath b;
            b.moveTo(4.5, 19.5);
            b.lineTo(4.5, 14);
            b.lineTo(10, 14);
            b.closeSubpath();
            p.fillPath(b, c);
        }
        if (n == u"sync_disabled") {
            p.setPen(IconPainter::pen(c, 2.2));
            p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
            p.setPen(Qt::NoPen);
        }
        return true;
    }
    if (n == u"check") {
        p.setPen(IconPainter::pen(c, 2.6));
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
        p.setPen(Qt::NoPen);
        return true;
    }
    if (n == u"edit") {
        p.save();
        p.translate(12, 12);
        p.rotate(45);
        p.fillRect(QRectF(-2.5, -9, 5, 14), c);
        // The tip starts at y = 6, one unit past the shaft's end at 5, and after the turn it
        // points to the lower left, near (4.9, 19.1).
        QPainterPath tip;
        tip.moveTo(-2.5, 6);
        tip.lineTo(2.5, 6);
        tip.lineTo(0, 10);
        tip.closeSubpath();
        p.fillPath(tip, c);
        p.restore();
        return true;
    }
    if (n == u"arrow_back") {
        p.setPen(IconPainter::pen(c, 2.2));
        p.drawLine(QPointF(5, 12), QPointF(20, 12));
        p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
        p.setPen(Qt::NoPen);
        return true;
    }
    if (n == u"grid_view" || n == u"view_list") {
        // The else belongs to this if, as each loop counts as one statement. Tiles of 8 at 3 and
        // 13 leave a gap of 2 and a margin of 3.
        if (n == u"grid_view")
            for (QPointF o : {QPointF(3, 3), QPointF(13, 3), QPointF(3, 13), QPointF(13, 13)})
                fillRounded(p, QRectF(o, QSizeF(8, 8)), 1.5, c);
        else
            for (double y : {4.0, 10.5, 17.0}) {
                p.fillRect(QRectF(3, y, 3, 3), c);
                p.fillRect(QRectF(8, y, 13, 3), c);
            }
        return true;
    }
    if (n == u"cloud_download" || n == u"upload_file" || n == u"download") {
        if (n == u"upload_file") {
            page(p, c);
        } else {
            QPainterPath cloud;
            cloud.addEllipse(QPointF(8, 13), 5, 5);
            cloud.addEllipse(QPointF(13.5, 10), 6.5, 6.5);
            cloud.addEllipse(QPointF(18, 14), 4.5, 4.5);
            cloud.addRect(QRectF(8, 13, 10, 5.5));
            // A path fills by the odd-even rule by default, so the overlapping circles and
            // rectangle would show holes. simplified() merges them first.
            p.fillPath(cloud.simplified(), c);
        }
        QPainterPath arrow;
        const bool up = n == u"upload_file";
        // The arrow runs from y0 to its point at y1, and the barbs lie 3 units back along it: at y
        // = 14 for the upward arrow, at 14.5 for the downward one.
        const double y0 = up ? 18 : 10.5, y1 = up ? 11 : 17.5;
        p.setPen(IconPainter::pen(QColor(255, 255, 255, 235), 1.8));
        p.drawLine(QPointF(12.5, y0), QPointF(12.5, y1));
        p.drawPolyline(QPolygonF(
            {QPointF(9.5, y1 + (up ? 3 : -3)), QPointF(12.5, y1), QPointF(15.5, y1 + (up ? 3 : -3))}));
        p.setPen(Qt::NoPen);
        return true;
    }
    if (n == u"bookmark_border") {
        p.setPen(IconPainter::pen(c, 2));
        // drawPolygon() fills with the current brush, and none is set here, so the outline is
        // hollow as long as the painter arrives without a brush.
        p.drawPolygon(QPolygonF({QPointF(6.5, 3.5), QPointF(17.5, 3.5), QPointF(17.5, 20.5),
                                 QPointF(12, 16.5), QPointF(6.5, 20.5)}));
        p.setPen(Qt::NoPen);
        return true;
    }
    if (n == u"link" || n == u"link_off") {
        // Two chain links; the broken one leaves a gap in the middle and a slash across.
        const bool off = n == u"link_off";
        p.setPen(IconPainter::pen(c, 2));
        p.setBrush(Qt::NoBrush);
        // Whole links are 10 wide and overlap between x = 11.5 and 12.5. Broken ones are 7.5 wide
        // and leave 4 units free, from 10 to 14.
        p.drawRoundedRect(QRectF(2.5, 8, off ? 7.5 : 10, 8), 4, 4);
        p.drawRoundedRect(QRectF(off ? 14 : 11.5, 8, off ? 7.5 : 10, 8), 4, 4);
        if (off)
            p.drawLine(QPointF(4, 4), QPointF(20, 20));
        else
            p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
        p.setPen(Qt::NoPen);
        return true;
    }
    if (n == u"more_vert") {
        p.setBrush(c);
        for (double y : {5.0, 12.0, 19.0})
            p.drawEllipse(QPointF(12, y), 2, 2);
        p.setBrush(Qt::NoBrush);
        return true;
    }
    // Nothing has been painted at this point, but the pen has been switched off.
    return false;
}

} // namespace glyph_art
} // namespace

bool glyph(QPainter& p, const QString& name, const QColor& color) {
    return glyph_art::drawGlyph(p, name, color);
}

void glyphFamily(QPainter& p, const QString& name, const QColor& color) {
    // Book names are tested before folder names, so a name with both parts gets the book. Here
    // "stories" gives a closed book, not the open one drawn for the exact name.
    if (name.contains(QLatin1String("book")) || name.contains(QLatin1String("stories")))
        glyph_art::closedBook(p, color);
    else if (name.contains(QLatin1String("folder")))
        glyph_art::folder(p, color, false);
    else {
        // The dot takes the current pen as its outline. After glyph() has returned false that pen
        // is off, so the dot is plain.
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 5, 5);
    }
}

} // namespace zelvora::icon_drawings
