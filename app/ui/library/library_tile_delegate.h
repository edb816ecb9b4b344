#pragma once

#include "ui/library/library_row_delegate.h"

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QString>

class QToolButton;
class QWidget;

namespace zelvora {

// Paints the rows of a library folder as tiles of one width, for a view that lays them out left
// to right: a folder as the library design draws it with its picture and count, a book as its
// cover with the pencil (or the selection circle) at its upper right, a file as a white box with
// its glyph (or the selection circle) over its size, and the fixed entries as boxes in one colour.
// Titles take two lines under the upper box. Tiles carry no gap: the view spaces them.
class LibraryTileDelegate : public LibraryRowDelegate {
    Q_OBJECT
  public:
    // Width to height of a tile.
    static constexpr double kAspect = 0.62;
    // Between tiles, and around them.
    static constexpr int kSpacing = 10;

    // `state` outlives the delegate.
    explicit LibraryTileDelegate(const LibraryViewState* state, QObject* parent = nullptr);
    ~LibraryTileDelegate() override;

    void setTileWidth(int width) { _width = width; }
    int tileWidth() const { return _width; }
    static int tileHeight(int width);

    // The tile's parts: `card` the whole tile, `iconArea` the tappable corner (the pencil outside
    // selection mode), `badge` the selection circle, `icon` the upper box, `title` the caption.
    Parts parts(const LibraryRow& row, const QFont& font, int width) const override;
    int rowHeight(const LibraryRow& row, const QFont& font, int width) const override;
    QString toolTipAt(const LibraryRow& row, const QFont& font, int width, QPoint at) const override;
    QSize gap() const override { return {}; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // What a folder tile draws as a library card would.
    LibraryCard::Painted folderTileLook(const LibraryRow& row) const;

    // A tile in one colour: the glyph in white on the coloured box, `corner` at its upper right,
    // the caption (two lines at most) under it.
    static void paintColourTile(QPainter& p, QSize size, const QFont& font, const QColor& colour, const QPixmap& glyph,
                                const QString& caption, const QString& corner);
    // The colour and white glyph of a fixed entry's tile.
    static QColor entryColour(const LibraryRow& row);
    static QPixmap entryGlyph(const LibraryRow& row);

  private:
    struct FileParts {
        QRect picture;
        QRect size;
    };
    // Where a file tile's picture and size stand in its upper box, as a box layout puts them.
    FileParts _fileParts(QSize upper, QSize picture, const QFont& font) const;
    void _paintPencil(QPainter& p, QPoint at) const;
    QWidget* _measure() const;

    int _width = 100;
    mutable QPointer<QWidget> _measureHost;
    mutable QPointer<QToolButton> _pencil;
    mutable QHash<QString, FileParts> _fileKept;
};

} // namespace zelvora
