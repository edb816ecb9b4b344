#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace zelvora {

// The application's painted icons, drawn on a 24-unit grid and named after the Material icons
// they stand for. One name can mean a different drawing in each family, so callers say which.
enum class IconFamily {
    // Outlined icons at the caller's stroke: the key menu's and life screens' ("calendar_month",
    // "wb_sunny", "spa", "newspaper", "history_edu", "menu_book", "explore", "map", "mail",
    // "people", "photo_library", "folder_open", "inbox", "sticky_note_2", "checklist",
    // "account_balance_wallet", "auto_awesome", "lightbulb", "settings", "language"), the desk
    // frame's ("public", "route", "home_outlined", "close", "chevron_left", "chevron_right",
    // "diamond", "library_add", "content_copy", "remove_circle_outline", "south_west") and the
    // settings sheet's, lock screen's and about page's ("lock_open", "devices",
    // "settings_backup_restore", "save", "storage", "lan", "info", "alternate_email",
    // "chrome_reader_mode", "smart_toy", "label", "description", "translate").
    // Other names draw a filled dot.
    line,
    // The library's mostly filled glyphs ("menu_book", "folder_rounded", "picture_as_pdf",
    // "sync", …). A name without a glyph of its own draws the line icon of that name, else the
    // family it belongs to (a book, a folder), else a dot.
    glyph,
    // The small outlined icons of the folder menus and the document picker: "folder",
    // "file_folder", "trash", "open_in_new", "folder_stack", "search", "attach", "book", "page",
    // "chevron_right", "chevron_left", "expand_more". Other names draw a dot.
    compact,
};

class IconPainter {
  public:
    // Stroke of line icons unless the caller picks another, and of the compact family.
    static constexpr qreal kStroke = 1.8;
    // The settings sheet, the lock screen and the about page draw line icons a little lighter.
    static constexpr qreal kSettingsStroke = 1.7;
    // The desk frame, its tab chips and the gem panel draw them heavier.
    static constexpr qreal kDeskStroke = 2.0;

    // Every outlined stroke: round ends and round joins, `width` in grid units.
    static QPen pen(const QColor& color, qreal width);

    // Paints `name` into `box`; `stroke` is the line family's, in grid units.
    static void paint(QPainter& painter, IconFamily family, const QString& name, const QColor& color,
                      const QRectF& box, qreal stroke = kStroke);
    // True when the family has a drawing of its own for `name` (not the dot or a fallback).
    static bool knows(IconFamily family, const QString& name);
    // An icon with pixmaps at 1x and 2x.
    static QIcon icon(IconFamily family, const QString& name, const QColor& color, int px,
                      qreal stroke = kStroke);
    // One pixmap of `px` logical pixels at `dpr`. Long lists draw the same few again and again,
    // so pixmaps are kept.
    static QPixmap pixmap(IconFamily family, const QString& name, const QColor& color, int px,
                          qreal dpr = 2.0, qreal stroke = kStroke);

    // A line icon of `px` logical pixels.
    struct LineIcon {
        QString name;
        int px;
    };
    // Draws these line icons, at 1x and 2x, into images on a worker, from any thread: the first
    // pixmap asked of each is then made from its image (the same pixels), not drawn on the asking
    // thread. A pixmap asked for while its image is still being drawn waits for it.
    static void drawAhead(const QList<LineIcon>& icons, const QColor& color, qreal stroke = kStroke);
    // The images drawn ahead that no pixmap has taken yet, dropped; how many there were.
    static int dropDrawnAhead();
    // Forgets the pixmaps kept so far, for a test that must see the next one made.
    static void forgetPixmapsForTests();
};

} // namespace zelvora
