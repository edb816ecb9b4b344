#pragma once

#include "ui/library/library_card.h"

#include <QPixmap>
#include <QSize>
#include <QRect>
#include <QSet>
#include <QStyledItemDelegate>
#include <memory>

namespace zelvora {

class LibraryViewState;
struct LibraryRow;

// Paints the rows of a library list, all through IconPainter and the palette. A folder row is
// drawn as the library design draws it, with its icon (or the selection circle while selecting),
// title, count and chevron, and the sync and people buttons where they apply. A file or book row
// is a white box with the item's icon (or the selection circle), its name and second line, the
// kind badge, the sync mark and the chevron. Rows carry the gap below them.
class LibraryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kGap = 6;

    // The label of a book list's update button, in the UI language.
    static QString updateLabel();

    // Where the parts of a row lie, in the row's own coordinates.
    struct Parts {
        QRect card;
        QRect badge;    // selection circle, while selecting
        QRect iconArea; // a book's icon, tappable outside selection mode
        QRect icon;
        QRect title;
        QRect second; // a book's author, a file's size
        QRect kind;   // a book's kind badge
        QRect sync;   // a book's or file's sync mark; a folder's sync button
        QRect people; // a folder's button for the people syncing it
        QRect chevron;
        // The book list's buttons, the suggestions' counts.
        QRect update;
        QRect view;
        QRect open;
        QRect history;
        QRect done;
    };

    // `state` outlives the delegate.
    explicit LibraryRowDelegate(const LibraryViewState* state, QObject* parent = nullptr);
    ~LibraryRowDelegate() override;

    // Device sync is set up: synced books and files wear their mark.
    void setSyncShown(bool on) { _syncShown = on; }
    // Books with research notes of this device wear the research badge.
    void setResearched(const QSet<qint64>& ids) { _researched = ids; }

    bool selecting() const;
    // The folder being dragged: its row fades.
    void setFaded(const QString& folderId) { _faded = folderId; }
    const QString& faded() const { return _faded; }

    virtual Parts parts(const LibraryRow& row, const QFont& font, int width) const;
    // A book's icon as its row shows it: the chosen picture, or the glyph with the research
    // badge when the book has research notes.
    QPixmap iconOf(const LibraryRow& row) const;
    // What a pointer resting at `at` (the row's coordinates) is told: the research badge names itself.
    virtual QString toolTipAt(const LibraryRow& row, const QFont& font, int width, QPoint at) const;
    virtual int rowHeight(const LibraryRow& row, const QFont& font, int width) const;
    // The free space a row's box in the view carries beyond its own box: below a list row.
    virtual QSize gap() const { return {0, kGap}; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // What a folder row draws as a library card would: its picture, title, colour and count.
    LibraryCard::Painted folderLook(const LibraryRow& row) const;
    // A folder row under files dragged in from the desktop wears the accent.
    bool hovered(const LibraryRow& row) const;
    // What the suggestions' entry says of the open suggestions.
    static QString openText(const LibraryRow& row);

    // The gems row is a panel of its own that the view holds over the row.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  protected:
    bool syncShown() const { return _syncShown; }
    const LibraryViewState& state() const { return *_state; }
    // A picture at the device's pixel ratio, as a label puts it down.
    static void drawPicture(QPainter& p, QPoint at, const QPixmap& pm);

  private:
    bool showsFolderSync(const LibraryRow& row) const;
    bool showsFolderPeople(const LibraryRow& row) const;
    Parts _entryParts(const LibraryRow& row, const QFont& font, int width) const;
    void _paintEntry(QPainter& p, const LibraryRow& row, const Parts& at, const QStyleOptionViewItem& option) const;
    // The book list's buttons as the widgets they look like, drawn where the row shows them.
    class Buttons;
    Buttons& _buttons(const QFont& font) const;
    mutable std::unique_ptr<Buttons> _buttonsKept;

    const LibraryViewState* _state;
    bool _syncShown = false;
    QSet<qint64> _researched;
    QString _faded;
};

} // namespace zelvora
