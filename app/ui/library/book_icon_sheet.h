#pragma once

#include "models/library_tables.h"
#include "models/library_tree_records.h"
#include "services/library/book_icon_service.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class QGridLayout;
class QLabel;

namespace zelvora {

// The sheet that restyles one book or folder: a glyph from its table, one of seven colours, a
// picture of the user's own, or the default look again. Every choice is stored at once.
class BookIconSheet : public QWidget {
    Q_OBJECT
  public:
    struct Rules {
        QList<QPair<QString, QString>> glyphs;                               // key, glyph name
        std::function<QString(const std::optional<BookIconChoice>&)> glyphOf; // shown glyph
        std::function<QColor(const std::optional<BookIconChoice>&)> colourOf; // shown colour
    };

    BookIconSheet(QString key, Rules rules, QWidget* parent = nullptr);

    const BookIconChoice& working() const { return _working; }
    // The glyph key whose tile is tinted, none while a picture is chosen.
    std::optional<QString> tintedGlyph() const;
    std::optional<int> ringedColour() const { return _working.colour; }

    static constexpr QRgb kRing = 0xFF12333E;

  private:
    void _apply(const BookIconChoice& choice);
    void _rebuild();
    void _pickPhoto();
    void _reset();

    QString _key;
    Rules _rules;
    BookIconChoice _working;
    QLabel* _preview = nullptr;
    QWidget* _grid = nullptr;
    QWidget* _swatches = nullptr;
};

// Opens the sheet for a book or a folder over `from`; completes when it is closed.
QCoro::Task<> pickBookIcon(QWidget* from, Book book);
QCoro::Task<> pickFolderIcon(QWidget* from, LibraryNode folder);

} // namespace zelvora
