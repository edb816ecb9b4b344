#pragma once

#include "models/library_tables.h"
#include "models/library_tree_records.h"

#include <QPixmap>
#include <QString>

namespace zelvora {

// The pictures of the library's rows and tiles, drawn at twice the logical size.
namespace LibraryPictures {

// The picture at `path` scaled to cover w by h, with rounded corners; transparent when unreadable.
QPixmap cover(const QString& path, int w, int h, double radius);
// The selection circle, ticked when selected.
QPixmap selectionBadge(bool selected);
// A book's chosen picture, else its glyph in its colour, with the research badge when the book
// has research notes of this device (then 4 pixels wider and 3 taller).
QPixmap bookIcon(const Book& book, int size, bool researched);
// A tile's cover: the chosen picture, else the glyph on a tinted box.
QPixmap bookCover(const Book& book, int w, int h);
// A folder's picture or glyph, with the sync badge beyond it when the folder is synced.
QPixmap folderIcon(const LibraryNode& node, int size, bool synced);

} // namespace LibraryPictures

} // namespace zelvora
