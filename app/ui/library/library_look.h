#pragma once

#include "models/library_tables.h"
#include "models/library_tree_records.h"
#include "services/library/book_icon_service.h"
#include "ui/theme/palette.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace zelvora {

// How the library draws its items: titles, palette colours, glyph names and size texts. Pure
// functions of what they are given (and of the UI language for titles).
class LibraryLook {
  public:
    static inline const QColor kResearchTeal = palette::kResearchTeal;
    static constexpr int kPaletteSize = 7;

    // The pair at index mod 7 (a negative index wraps too).
    static QPair<QColor, QColor> palette(qint64 index);
    // Glyph key to Material icon name, in the sheet's order.
    static const QList<QPair<QString, QString>>& bookGlyphs();
    static const QList<QPair<QString, QString>>& folderGlyphs();

    // The title in the UI language, the other one when blank, "_" read as a space.
    static QString bookTitle(const Book& book);
    // The attached file is one the application can show.
    static bool isAttachmentBook(const Book& book);
    // The attached file's name ends in ".pdf".
    static bool hasPdfMark(const Book& book);
    // The short name of the kind of document the book was made from ("PDF", "EPUB", "HTML",
    // "RTF", "MD", …), from its kept source's extension; empty for a book made from no document
    // or from plain text. Its colour: red for a PDF, the brand colour for the rest.
    static QString kindBadge(const Book& book);
    static QColor kindBadgeColour(const Book& book);
    // Same value for the same text on every run and device.
    static quint32 stableHash(const QString& text);
    static int paletteIndexOf(const Book& book, const std::optional<BookIconChoice>& choice);
    static QString bookGlyphOf(const Book& book, const std::optional<BookIconChoice>& choice);
    static QString folderGlyphOf(const std::optional<BookIconChoice>& choice);
    static QColor folderColour(const LibraryNode& node, const std::optional<BookIconChoice>& choice);
    // "folderInbox" and "folderTrash" for the two fixed folders, else the UI-language title.
    static QString folderTitle(const LibraryNode& node);
    static QString folderTitle(const QString& folderId);
    static QString fileGlyph(const QString& name);
    // "0KB", "1KB", "1.0MB", "1.0GB": no space before the unit.
    static QString fileSizeText(qint64 bytes);
    // The library book list's title, on its row and its tile.
    static QString bookListTitle();
    // A picture that is chosen and still exists.
    static std::optional<QString> livePicture(const std::optional<BookIconChoice>& choice);
};

} // namespace zelvora
