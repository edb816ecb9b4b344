#pragma once

#include "models/mail_header_item.h"

#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QSet>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace zelvora {

// The colours of the flag indexes 0 to 6.
QColor mailFlagColor(int index);

// The visible rows of the message list and what each row shows besides its header.
class MailListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        HeaderRole = Qt::UserRole + 1, // const MailHeaderItem*
        PartyRole,                     // the sender, or the recipient in a Sent view
        DateTextRole,                  // "MM/dd HH:mm" or empty
        UnreadRole,
        CurrentRole,
        SelectedRole,
        AccountLabelRole, // empty unless the unified view spans two or more accounts
        AccountColorRole,
        FlagColorRole, // invalid without a flag
    };
    struct Look {
        const MailHeaderItem* current = nullptr;
        QSet<const MailHeaderItem*> selected;
        bool accounts = false; // account bars and labels
        bool sentView = false;
        std::function<QString(const QString& accountId)> accountLabel;
        std::function<QColor(const QString& accountId)> accountColor;
        // Changes whenever what the two functions above answer, or the words rows show, change.
        QString wording;
    };

    explicit MailListModel(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // A new visible list, told as a patch of the shown one: the rows it keeps in order stay, the
    // others are inserted, removed or changed in place, so the view keeps its scroll and current
    // row and paints only what changed. A list that shares no row with the shown one makes the
    // rows again.
    void setRows(const QList<MailHeaderRef>& rows);
    // Only the rows whose current or selected state changed are painted again, unless the framing
    // or the wording changed.
    void setLook(Look look);
    const QList<MailHeaderRef>& rows() const { return _rows; }
    const Look& look() const { return _look; }
    static QString partyOf(const MailHeaderItem& h, bool sentView);

  private:
    QList<MailHeaderRef> _rows;
    Look _look;
};

// Draws each row once into a picture kept per row, keyed by everything the drawing reads: a list
// shown again (the shorter cached list, then the fresh one) sets the rows' pictures again instead
// of laying their texts out again.
class MailListDelegate : public QStyledItemDelegate {
  public:
    static constexpr int kRowHeight = 57;
    // The kept pictures' bytes at most; past it they are all dropped and made again as painted.
    static constexpr qint64 kPictureBytes = 8 * 1024 * 1024;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The check box of a row drawn in `rowRect`.
    static QRect checkRect(const QRect& rowRect);
    // How many pictures were drawn so far.
    int picturesDrawn() const { return _drawn; }

  private:
    struct RowLook {
        MailHeaderItem header;
        QSize size;
        qreal ratio = 1;
        bool current = false;
        bool selected = false;
        QString party;
        QString date;
        QString accountLabel;
        QColor accountColor;
        QFont font;
        qint64 palette = 0;
        qint64 appPalette = 0;
        const QStyle* style = nullptr;
        // The view's plain ground the picture is drawn on; invalid: drawn on nothing.
        QColor ground;
        bool operator==(const RowLook&) const = default;
    };
    struct Picture {
        RowLook look;
        QPixmap pixmap;
    };
    void _draw(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    mutable QHash<const MailHeaderItem*, Picture> _pictures;
    mutable qint64 _bytes = 0;
    mutable int _drawn = 0;
};

// The list itself: presses with their modifiers and keys go to the page; nothing is edited here.
class MailListView : public QListView {
    Q_OBJECT
  public:
    explicit MailListView(QWidget* parent = nullptr);
    MailListModel* mailModel() const { return _model; }
    // Lays the rows out now if a change asked for a later layout: the rows then go to the screen
    // with the screen's next paint instead of a paint after the layout's own turn.
    void layOutNow() { executeDelayedItemsLayout(); }
    // What the page does with a press on a row (its check box or the rest) and with a key.
    std::function<void(int row, Qt::KeyboardModifiers mods, bool onCheck)> onPress;
    std::function<bool(QKeyEvent* event)> onKey;
    // A long press (held kLongPressMs) or a secondary click on a row.
    std::function<void(int row, bool longPress)> onMenu;
    // A press on a row moved past the drag distance; none: the row is no drag source.
    std::function<void(int row)> onDrag;
    static constexpr int kLongPressMs = 500;
    // Lays the rows out as QListView does, but paints again only the rows whose place shows
    // another header than the viewport's last paint did, or all of them when the rows moved.
    void doItemsLayout() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // A row on screen: where it is and the header it shows. The header is held weakly: while it
    // is, no later header can take its place in memory and pass for it, as its address could.
    struct ShownRow {
        QRect rect;
        std::weak_ptr<const MailHeaderItem> header;
        bool operator==(const ShownRow& o) const {
            return rect == o.rect && !header.owner_before(o.header) && !o.header.owner_before(header);
        }
    };
    // What the viewport shows: its rows, its scroll offset and its size.
    struct Shown {
        QList<ShownRow> rows;
        QPoint offset;
        QSize size;
    };
    Shown _shownNow() const;

    MailListModel* _model;
    class QTimer* _hold;
    // What the last paint put on screen; none before the first.
    std::optional<Shown> _painted;
    // The headers of rows the model changed since the last layout.
    using Told = std::set<std::weak_ptr<const MailHeaderItem>, std::owner_less<>>;
    Told _told;
    int _pressRow = -1;
    QPoint _pressAt;
};

} // namespace zelvora
