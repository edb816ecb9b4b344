/*
 * Offers the books as a combo box whose popup groups them under folder headers. The constructor
 * turns the grouped entries into model rows with the data under custom roles, and the delegate
 * paints headers, titles and tag chips from those roles. A pick goes to choose, which either puts
 * the last valid row back or records the new one and calls the callback. Row height and row
 * painting are worked out separately and must keep using the same paddings and chip flow.
 */
#include "ui/research/tree/bt_phone_dropdown.h"

#include "ui/icons/icon_painter.h"
#include "ui/research/tree/bt_labels.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace zelvora {

namespace {
const QColor kHeaderGrey(0x78, 0x90, 0x9C);
const QColor kTitleInk(0x26, 0x32, 0x38);
// Shared by the popup rows and BtFolderLabel, so a header stands at the same indent in both.
constexpr int kDropIndent = 12;
constexpr int kDropPadX = 12;
constexpr int kDropPadY = 6;

// For a book, valueRole and uidRole both hold the uid. A header has a marked value under valueRole
// and nothing under uidRole. Roles left unset read as false, so books need no headerRole.
enum Role { valueRole = Qt::UserRole + 1, depthRole, headerRole, unsortedRole, uidRole };

QFont boldOf(QFont f) {
    f.setBold(true);
    return f;
}

// Headers and books painted in one widget: the list may hold hundreds of them.
class DropDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QFont font = option.font;
        if (index.data(headerRole).toBool()) return {200, BtFolderLabel::lineHeight(font) + 2 * kDropPadY};
        // The width left for chips has to match the inner rectangle in paint, or they would wrap
        // differently from the height reserved here. A row 300 wide at depth 1 leaves 300 - 24 -
        // 12 = 264 in both. The floor of 120 covers an option whose rectangle is still empty or
        // very narrow.
        const int width = std::max(120, option.rect.width()) - 2 * kDropPadX - kDropIndent * index.data(depthRole).toInt();
        int h = QFontMetrics(boldOf(font)).height() + 2 * kDropPadY;
        const QList<QRect> chips = chipBoxes(font, index, width);
        // QRect::bottom is the last pixel row inside the box, hence the 1 added to get a height.
        // Two rows of chips 17 high end at 36, and with the gap of 3 under the title they add 39.
        if (!chips.isEmpty()) h += 3 + chips.last().bottom() + 1;
        return {200, h};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        const int depth = index.data(depthRole).toInt();
        // Headers are drawn by the folder label's static painter and return before the hover fill,
        // so they never look selectable.
        if (index.data(headerRole).toBool()) {
            BtFolderLabel::paintLine(*p, option.rect.adjusted(kDropPadX, 0, -kDropPadX, 0), option.font,
                                     index.data(Qt::DisplayRole).toString(), depth, index.data(unsortedRole).toBool());
            p->restore();
            return;
        }
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
            QColor hover = option.palette.color(QPalette::Highlight);
            hover.setAlphaF(0.12);
            p->fillRect(option.rect, hover);
        }
        const QRect inner = option.rect.adjusted(kDropPadX + kDropIndent * depth, kDropPadY, -kDropPadX, -kDropPadY);
        // Titles are bold, and sizeHint measures the same bold font for the row height.
        const QFont bold = boldOf(option.font);
        const QFontMetrics fm(bold);
        p->setFont(bold);
        p->setPen(kTitleInk);
        const QString title = fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, inner.width());
        p->drawText(QRect(inner.left(), inner.top(), inner.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        const QList<BtTag>& tags = BookTreeStore::instance().tagsOf(index.data(uidRole).toString());
        if (!tags.isEmpty()) {
            const QFont chipFont = BtTagChip::chipFont(option.font);
            // paintChip uses whatever font the painter holds, so the chip font replaces the
            // title's here.
            p->setFont(chipFont);
            // Takes the row's font and not chipFont, because chipBoxes derives the chip font
            // itself.
            const QList<QRect> boxes = chipBoxes(option.font, index, inner.width());
            const QPoint at(inner.left(), inner.top() + fm.height() + 3);
            for (int i = 0; i < boxes.size() && i < tags.size(); ++i)
                BtTagChip::paintChip(*p, boxes[i].translated(at), btTagText(tags[i]), btTypeColor(tags[i].type));
        }
        p->restore();
    }

  private:
    // Used for both measuring and painting so that the two agree on where the chips wrap. A header
    // has no uid stored, but neither caller gets this far with one.
    static QList<QRect> chipBoxes(const QFont& font, const QModelIndex& index, int width) {
        const QList<BtTag>& tags = BookTreeStore::instance().tagsOf(index.data(uidRole).toString());
        if (tags.isEmpty()) return {};
        QStringList texts;
        for (const BtTag& t : tags)
            texts.append(btTagText(t));
        return BtTagChip::flow(QFontMetrics(BtTagChip::chipFont(font)), texts, width);
    }
};
} // namespace

// ---- header line ----

BtFolderLabel::BtFolderLabel(QString name, int depth, bool unsorted, QWidget* parent)
    : QWidget(parent), _name(std::move(name)), _depth(depth), _unsorted(unsorted) {
    setObjectName(QStringLiteral("btFolderLabel"));
    setAccessibleName(_name);
}

// Also gives the delegate its header row height, without creating a label.
int BtFolderLabel::lineHeight(const QFont& font) {
    return QFontMetrics(boldOf(font)).height();
}

QSize BtFolderLabel::sizeHint() const {
    const QFontMetrics fm(boldOf(font()));
    return {kDropIndent * _depth + fm.height() + 6 + fm.horizontalAdvance(_name), fm.height()};
}

// Static, so the popup can draw a header without a widget for it. Font and pen stay changed on the
// painter afterwards, and the delegate wraps the call in save and restore.
void BtFolderLabel::paintLine(QPainter& p, const QRect& box, const QFont& font, const QString& name, int depth,
                              bool unsorted) {
    const QFont bold = boldOf(font);
    const QFontMetrics fm(bold);
    const int iconPx = fm.height();
    const int left = box.left() + kDropIndent * depth;
    const int top = box.top() + (box.height() - iconPx) / 2;
    const QString icon = unsorted ? QStringLiteral("inbox") : QStringLiteral("folder");
    p.drawPixmap(QRect(left, top, iconPx, iconPx),
                 IconPainter::pixmap(unsorted ? IconFamily::line : IconFamily::compact, icon, kHeaderGrey, iconPx));
    // The lower bound of 0 keeps the rectangle from turning negative when a deep indent uses up a
    // narrow box.
    const QRect text(left + iconPx + 6, box.top(), std::max(0, box.right() - left - iconPx - 6), box.height());
    p.setFont(bold);
    p.setPen(kHeaderGrey);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(name, Qt::ElideRight, text.width()));
}

void BtFolderLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintLine(p, rect(), font(), _name, _depth, _unsorted);
}

BtFolderLabel* _folderLabel(const QString& name, int depth, bool unsorted, QWidget* parent) {
    return new BtFolderLabel(name, depth, unsorted, parent);
}

// ---- dropdown ----

QString BtPhoneDropdown::headerValue(const QString& folderId) {
    // The leading null character sets the value apart from an ordinary book uid. With an empty
    // folder id the result is the bare prefix that all folder headers share, which choose uses to
    // recognise them.
    return QChar(u'\0') + QStringLiteral("h:") + folderId;
}

QString BtPhoneDropdown::unsortedValue() {
    return QChar(u'\0') + QStringLiteral("unsorted");
}

BtPhoneDropdown::BtPhoneDropdown(QList<SrBook> books, std::function<void(const QString&)> onSelect,
                                 std::optional<QString> selected, std::function<QString(const SrBook&)> titleOf,
                                 QWidget* parent)
    : QComboBox(parent), _onSelect(std::move(onSelect)) {
    setObjectName(QStringLiteral("btPhoneDropdown"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _items = new QStandardItemModel(this);
    const QList<BtEntry> entries = btGroupEntries(BookTreeStore::instance(), books, _unsortedName());
    QList<QStandardItem*> rows;
    rows.reserve(entries.size());
    for (const BtEntry& e : entries) {
        auto* item = new QStandardItem;
        item->setData(e.depth, depthRole);
        if (e.book) {
            item->setText(titleOf ? titleOf(*e.book) : e.book->titleEn);
            item->setData(e.book->bookUid, valueRole);
            item->setData(e.book->bookUid, uidRole);
            // The item is appended at the end of the loop, so the current size of rows is the
            // index it will get. If a uid occurs twice, the first row is kept.
            if (selected && e.book->bookUid == *selected && _shown < 0) _shown = int(rows.size());
        } else {
            item->setText(e.header);
            item->setData(e.unsorted ? unsortedValue() : headerValue(e.folderId), valueRole);
            item->setData(true, headerRole);
            item->setData(e.unsorted, unsortedRole);
            // A disabled row cannot be highlighted or picked in the popup, by mouse or by
            // keyboard.
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        }
        rows.append(item);
    }
    // The rows go in together, and the model takes ownership of the items.
    _items->invisibleRootItem()->appendRows(rows);
    setModel(_items);
    setItemDelegate(new DropDelegate(this));
    view()->setItemDelegate(itemDelegate());
    // QComboBox::setModel makes the first enabled row current, so the wanted row has to be set
    // after it. A negative index leaves the box without a current row.
    setCurrentIndex(_shown);
    // QComboBox emits activated for a pick by the user and not for setCurrentIndex, so the calls
    // in choose do not lead back into it. It is also emitted when the current row is picked again,
    // and the callback then runs again.
    connect(this, &QComboBox::activated, this, &BtPhoneDropdown::choose);
}

QString BtPhoneDropdown::valueAt(int index) const {
    return itemData(index, valueRole).toString();
}

QString BtPhoneDropdown::selText() const {
    return currentIndex() < 0 ? QString() : itemText(currentIndex());
}

void BtPhoneDropdown::choose(int index) {
    const QString value = valueAt(index);
    // An index without data gives an empty value and is refused like a header. The unsorted header
    // is tested by itself, as its value lacks the folder prefix.
    if (value.isEmpty() || value.startsWith(headerValue(QString())) || value == unsortedValue()) {
        setCurrentIndex(_shown);
        return;
    }
    // The new row is recorded before the callback runs, so code called from there already reads
    // the new selection.
    _shown = index;
    setCurrentIndex(index);
    if (_onSelect) _onSelect(value);
}

QSize BtPhoneDropdown::sizeHint() const {
    const QFontMetrics fm(boldOf(font()));
    // A fixed preferred width, where QComboBox would by default measure the item texts; long
    // titles therefore do not widen the box.
    return {160, fm.height() + 16};
}

QSize BtPhoneDropdown::minimumSizeHint() const {
    return {60, sizeHint().height()};
}

void BtPhoneDropdown::paintEvent(QPaintEvent*) {
    // The closed dropdown is its selected text and an arrow: no frame, no underline.
    QPainter p(this);
    const QFont bold = boldOf(font());
    const QFontMetrics fm(bold);
    const int arrow = fm.height();
    // Leaves 4 pixels on either side of the arrow. At a width of 160 with an 18-pixel arrow the
    // text runs from 4 to 134 and the arrow from 138 to 156.
    const QRect text = rect().adjusted(4, 0, -(arrow + 8), 0);
    p.setFont(bold);
    p.setPen(kTitleInk);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(selText(), Qt::ElideRight, text.width()));
    p.drawPixmap(QRect(width() - arrow - 4, (height() - arrow) / 2, arrow, arrow),
                 IconPainter::pixmap(IconFamily::compact, QStringLiteral("expand_more"), kTitleInk, arrow));
}

BtPhoneDropdown* btPhoneDropdown(QList<SrBook> books, std::function<void(const QString&)> onSelect,
                                 std::optional<QString> selected, std::function<QString(const SrBook&)> titleOf,
                                 QWidget* parent) {
    return new BtPhoneDropdown(std::move(books), std::move(onSelect), std::move(selected), std::move(titleOf), parent);
}

} // namespace zelvora
