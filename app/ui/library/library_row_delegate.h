#pragma once

#include <QPixmap>
#include <QRect>
#include <QSet>
#include <QStyledItemDelegate>

namespace zelvora {

class LibraryViewState;
struct LibraryRow;

// Paints the file and book rows of a library list: a white box with the item's icon (or the
// selection circle while selecting), its name and second line, the kind badge, the sync mark and
// the chevron, all through IconPainter and the palette. Rows carry the gap below them.
class LibraryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kGap = 6;

    // Where the parts of a row lie, in the row's own coordinates.
    struct Parts {
        QRect card;
        QRect badge;    // selection circle, while selecting
        QRect iconArea; // a book's icon, tappable outside selection mode
        QRect icon;
        QRect title;
        QRect second; // a book's author, a file's size
        QRect kind;   // a book's kind badge
        QRect sync;
        QRect chevron;
    };

    // `state` outlives the delegate.
    explicit LibraryRowDelegate(const LibraryViewState* state, QObject* parent = nullptr);

    // Device sync is set up: synced books and files wear their mark.
    void setSyncShown(bool on) { _syncShown = on; }
    // Books with research notes of this device wear the research badge.
    void setResearched(const QSet<qint64>& ids) { _researched = ids; }

    bool selecting() const;

    Parts parts(const LibraryRow& row, const QFont& font, int width) const;
    // A book's icon as its row shows it: the chosen picture, or the glyph with the research
    // badge when the book has research notes.
    QPixmap iconOf(const LibraryRow& row) const;
    // What a pointer resting at `at` (the row's coordinates) is told: the research badge names itself.
    QString toolTipAt(const LibraryRow& row, const QFont& font, int width, QPoint at) const;
    int rowHeight(const LibraryRow& row, const QFont& font, int width) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  private:
    const LibraryViewState* _state;
    bool _syncShown = false;
    QSet<qint64> _researched;
};

} // namespace zelvora
