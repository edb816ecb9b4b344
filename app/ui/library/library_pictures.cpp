/*
 * Draws the pixmaps for books, folders and selection marks; those composed here start from blank,
 * at twice the logical size, so the painting goes on in logical units. For books and for folders
 * other than the trash, a chosen picture that still exists comes first, drawn through cover, and
 * otherwise a glyph in the item's colour is used. Badges make some icons larger than the size
 * asked for, so a caller has to read the size from the result.
 */
#include "ui/library/library_pictures.h"

#include "repositories/library_tree_repository.h"
#include "services/library/book_icon_service.h"
#include "ui/icons/icon_painter.h"
#include "ui/library/library_look.h"
#include "ui/theme/palette.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace zelvora {

namespace {
constexpr qreal kDpr = 2.0;

// A 24 by 24 request holds 48 by 48 pixels with ratio 2. The fill is needed because a new QPixmap
// starts with undefined content.
QPixmap blank(int w, int h) {
    QPixmap pm(QSize(w, h) * kDpr);
    pm.setDevicePixelRatio(kDpr);
    pm.fill(Qt::transparent);
    return pm;
}
} // namespace

QPixmap LibraryPictures::cover(const QString& path, int w, int h, double radius) {
    QImage img(path);
    QPixmap out = blank(w, h);
    if (img.isNull()) return out;
    // Covers the box and cuts the overhang evenly. For a 36 by 36 box the target is 72 by 72
    // pixels: a 200 by 100 picture becomes 144 by 72 and loses 36 pixels on the left and on the
    // right.
    const QImage scaled = img.scaled(QSize(w, h) * kDpr, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QImage cropped = scaled.copy((scaled.width() - int(w * kDpr)) / 2, (scaled.height() - int(h * kDpr)) / 2,
                                       int(w * kDpr), int(h * kDpr));
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
    p.setClipPath(clip);
    p.drawImage(QRectF(0, 0, w, h), cropped);
    return out;
}

QPixmap LibraryPictures::selectionBadge(bool selected) {
    QPixmap pm = blank(24, 24);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (selected) {
        // The circle is inset by half the pen's 1.5, so its outline ends exactly at the 24-pixel
        // edge.
        p.setPen(QPen(palette::kBrand, 1.5));
        p.setBrush(palette::kBrand);
        p.drawEllipse(QRectF(0.75, 0.75, 22.5, 22.5));
        IconPainter::paint(p, IconFamily::glyph, QStringLiteral("check"), Qt::white, QRectF(4, 4, 16, 16));
    } else {
        QColor white(Qt::white);
        white.setAlphaF(0.85);
        p.setPen(QPen(palette::kBlueGrey200, 1.5));
        p.setBrush(white);
        p.drawEllipse(QRectF(0.75, 0.75, 22.5, 22.5));
    }
    return pm;
}

QPixmap LibraryPictures::bookIcon(const Book& book, int s, bool researched) {
    const std::optional<BookIconChoice> choice = BookIconService::instance().of(BookIconService::keyBook(book.id));
    // A chosen picture comes back at s by s without the research badge, whatever researched says.
    if (const auto picture = LibraryLook::livePicture(choice)) return cover(*picture, s, s, 0.18 * s);
    const QColor colour = LibraryLook::palette(LibraryLook::paletteIndexOf(book, choice)).first;
    const QString glyph = LibraryLook::bookGlyphOf(book, choice);
    if (!researched) return IconPainter::pixmap(IconFamily::glyph, glyph, colour, s);
    // The research badge stands 4 pixels beyond the glyph's right edge and 3 below it.
    QPixmap pm = blank(s + 4, s + 3);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    IconPainter::paint(p, IconFamily::glyph, glyph, colour, QRectF(0, 0, s, s));
    // For s = 36 the pixmap is 40 by 39 and the badge an 18-pixel circle at (22, 21), with a glyph
    // of about 11.5 in its middle.
    const qreal d = 0.5 * s;
    const QRectF at(s + 4 - d, s + 3 - d, d, d);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(LibraryLook::kResearchTeal);
    p.drawEllipse(at.adjusted(0.75, 0.75, -0.75, -0.75));
    const qreal g = 0.32 * s;
    IconPainter::paint(p, IconFamily::glyph, QStringLiteral("auto_stories"), Qt::white,
                       QRectF(at.center() - QPointF(g / 2, g / 2), QSizeF(g, g)));
    return pm;
}

QPixmap LibraryPictures::bookCover(const Book& book, int w, int h) {
    const std::optional<BookIconChoice> choice = BookIconService::instance().of(BookIconService::keyBook(book.id));
    if (const auto picture = LibraryLook::livePicture(choice)) return cover(*picture, w, h, 8);
    QPixmap pm = blank(w, h);
    const QColor colour = LibraryLook::palette(LibraryLook::paletteIndexOf(book, choice)).first;
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = colour;
    fill.setAlphaF(0.10);
    QColor line = colour;
    line.setAlphaF(0.25);
    // A line lies half on each side of its path, so the box is inset by 0.5 to keep the outline
    // whole.
    p.setPen(QPen(line, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 8, 8);
    IconPainter::paint(p, IconFamily::glyph, LibraryLook::bookGlyphOf(book, choice), colour,
                       QRectF((w - 40) / 2.0, (h - 40) / 2.0, 40, 40));
    return pm;
}

QPixmap LibraryPictures::folderIcon(const LibraryNode& node, int s, bool synced) {
    // The trash is settled first: neither a chosen picture nor synced changes its icon.
    if (node.id == LibraryTreeRepository::trashId)
        return IconPainter::pixmap(IconFamily::glyph, QStringLiteral("delete"), palette::kRed800, s);
    const std::optional<BookIconChoice> choice = BookIconService::instance().of(BookIconService::keyFolder(node.id));
    const std::optional<QString> picture = LibraryLook::livePicture(choice);
    // With neither picture nor badge there is nothing to compose, so the glyph is made directly at
    // s by s.
    if (!picture && !synced)
        return IconPainter::pixmap(IconFamily::glyph, LibraryLook::folderGlyphOf(choice),
                                   LibraryLook::folderColour(node, choice), s);
    // Room beyond the icon for the sync badge.
    const int badge = int(0.42 * s);
    // For s = 30 and synced, the badge is 12 wide (12.6 cut down), the pixmap 36 by 32 and the
    // badge stands at (24, 20).
    const int extraW = synced ? 6 : 0;
    const int extraH = synced ? 2 : 0;
    QPixmap pm = blank(s + extraW, s + extraH);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The empty source rectangle stands for the whole pixmap.
    if (picture)
        p.drawPixmap(QRectF(0, 0, s, s), cover(*picture, s, s, 0.2 * s), QRectF());
    else
        IconPainter::paint(p, IconFamily::glyph, LibraryLook::folderGlyphOf(choice),
                           LibraryLook::folderColour(node, choice), QRectF(0, 0, s, s));
    if (synced) {
        const QRectF at(s + extraW - badge, s + extraH - badge, badge, badge);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The white disc, one pixel larger all round, sets the sync glyph off from the icon below
        // it.
        p.drawEllipse(at.adjusted(-1, -1, 1, 1));
        IconPainter::paint(p, IconFamily::glyph, QStringLiteral("sync"), palette::kGreen800, at);
    }
    return pm;
}

} // namespace zelvora
