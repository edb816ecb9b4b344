/*
 * Shows the tray's cards in a column with a count and buttons to type in or clear them all. The
 * model, the delegate and the panel hold references to one `RefTrayService`, which must outlive
 * them, and read its cards live instead of copying them. The view turns mouse input into taps,
 * removals and drags: taps go out through callbacks, while removals and clearing go straight to
 * the tray. The panel itself calls `refresh` just once, in its constructor, so it has to be called
 * again after the tray changes. A drag carries a row and a fingerprint that `dropIndex` checks
 * against the tray.
 */
#include "ui/writing/ref_tray_panel.h"

#include "services/settings/l10n_service.h"
#include "ui/icons/icon_painter.h"
#include "ui/writing/local_image.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

const QString RefTrayListModel::kMimeType = QStringLiteral("application/x-zelvora-tray-card");

namespace {
const QColor kQuoteColour(0x6A, 0x3D, 0xB8);
const QColor kOtherColour(0x15, 0x65, 0xC0);
// `sizeHint` adds up the card's height from these values and `paint` moves down by them, so both
// follow a change here.
constexpr int kCardPad = 8;
constexpr int kCardGap = 6;
constexpr int kCardTextLines = 5;

// What a drag says of its card, so a drop can tell whether the tray still holds it there.
QString cardFingerprint(const RefCard& card) {
    // The separator keeps the field borders visible: text "ab" with source "c" differs from text
    // "a" with source "bc".
    return card.text + QChar(0x1F) + card.fullSource + QChar(0x1F) + card.imagePaths.join(QChar(0x1F));
}

QFont cardFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(12);
    return f;
}

// The text lines of a card, at most five, the last cut with an ellipsis when more would follow.
QStringList cardTextLines(const QString& text, const QFont& font, int width) {
    QStringList out;
    // One character replaces one character, so positions in the layout are also positions in
    // `text`, which the `mid` calls below depend on. The layout breaks lines at the separator.
    QTextLayout layout(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator), font);
    layout.beginLayout();
    const QFontMetrics fm(font);
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With four lines stored, the fifth takes the whole remainder, its line breaks turned into
        // blanks. Six lines "a" to "f" give "a", "b", "c", "d" and "e f"; the ellipsis appears
        // when that remainder is too wide.
        if (out.size() == kCardTextLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            out << fm.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // Callers can count on at least one line.
    if (out.isEmpty()) out << QString();
    return out;
}
} // namespace

RefTrayListModel::RefTrayListModel(RefTrayService& tray, QObject* parent) : QAbstractListModel(parent), _tray(tray) {}

int RefTrayListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a card, and cards have no children.
    return parent.isValid() ? 0 : int(_tray.cards().size());
}

// Null for a row outside the tray. The pointer leads into the tray's own list, so use it at once
// and don't keep it across a change to the tray.
const RefCard* RefTrayListModel::cardAt(int row) const {
    return row >= 0 && row < _tray.cards().size() ? &_tray.cards()[row] : nullptr;
}

QVariant RefTrayListModel::data(const QModelIndex& index, int role) const {
    const RefCard* card = cardAt(index.row());
    if (!card) return {};
    if (role == Qt::DisplayRole) return card->text;
    if (role == Qt::ToolTipRole) return card->fullSource;
    return {};
}

Qt::ItemFlags RefTrayListModel::flags(const QModelIndex& index) const {
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
}

QStringList RefTrayListModel::mimeTypes() const {
    return {kMimeType};
}

// Writes the row number, a newline and the fingerprint. Just the first index is used, and null
// means there is nothing to drag, which `startDrag` checks.
QMimeData* RefTrayListModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty()) return nullptr;
    const RefCard* card = cardAt(indexes.first().row());
    if (!card) return nullptr;
    auto* mime = new QMimeData;
    mime->setData(kMimeType, (QString::number(indexes.first().row()) + QLatin1Char('\n') + cardFingerprint(*card)).toUtf8());
    return mime;
}

std::optional<int> RefTrayListModel::dropIndex(const QMimeData* mime, const RefTrayService& tray) {
    if (!mime || !mime->hasFormat(kMimeType)) return std::nullopt;
    const QString data = QString::fromUtf8(mime->data(kMimeType));
    // The first newline ends the row number; later ones belong to the card's text and stay in the
    // fingerprint.
    const qsizetype nl = data.indexOf(QLatin1Char('\n'));
    if (nl < 0) return std::nullopt;
    bool ok = false;
    const int row = data.left(nl).toInt(&ok);
    if (!ok || row < 0 || row >= tray.cards().size()) return std::nullopt;
    // If card 0 is removed while card 2 is dragged, row 2 holds the next card or none, and the
    // drop is refused. The card is not searched for at its new row.
    if (cardFingerprint(tray.cards()[row]) != data.mid(nl + 1)) return std::nullopt;
    return row;
}

RefTrayCardDelegate::RefTrayCardDelegate(const RefTrayService& tray, QObject* parent)
    : QStyledItemDelegate(parent), _tray(tray) {}

// Any kind other than "quote" gets the second colour.
QColor RefTrayCardDelegate::colourOf(const RefCard& card) {
    return card.kind == QLatin1String("quote") ? kQuoteColour : kOtherColour;
}

// Expects the card's box, which is the row shrunk by 6 at the sides and 3 at top and bottom. For a
// row 240 wide at the origin, the box ends at x 233 and the mark starts at x 209, y 11. `paint`
// and `mouseReleaseEvent` must shrink the row alike, or clicks miss the drawn mark.
QRect RefTrayCardDelegate::closeRect(const QRect& row) {
    return QRect(row.right() - kCardPad - 16, row.top() + kCardPad, 16, 16);
}

// Keeps scaled pictures by path. A failed load is kept too, as a null image, so a missing file is
// not read again at each repaint; a file replaced under the same path keeps its old picture until
// the cache is emptied.
QImage RefTrayCardDelegate::_thumb(const QString& path) const {
    auto it = _thumbs.find(path);
    if (it == _thumbs.end()) {
        if (_thumbs.size() > 200) _thumbs.clear();
        QImage img = loadLocalImage(path, 480);
        // Scales until the picture covers the cell, so one side may stick out: 400 by 200 becomes
        // 192 by 96, and `paint` cuts the middle 120 out of it.
        if (!img.isNull())
            img = img.scaled(kThumbWidth, kStripHeight, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        it = _thumbs.insert(path, img);
    }
    return *it;
}

QSize RefTrayCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    if (row < 0 || row >= _tray.cards().size()) return {};
    const RefCard& card = _tray.cards()[row];
    // The view may ask before the row has a width; 240 stands in then, and 80 is the least.
    const int width = std::max(80, option.rect.width() > 0 ? option.rect.width() : 240);
    // The width is part of the key because wrapping depends on it. The image strip is added after
    // the lookup, so cards with the same text share an entry whether or not they have images.
    const QString key = QString::number(width) + QLatin1Char('|') + card.text;
    int textHeight = _heights.value(key, -1);
    if (textHeight < 0) {
        const QFont f = cardFont(option.font);
        const int lines = card.text.isEmpty() ? 1 : int(cardTextLines(card.text, f, width - 2 * kCardPad - 20).size());
        textHeight = lines * QFontMetrics(f).lineSpacing();
        if (_heights.size() > 4000) _heights.clear();
        _heights.insert(key, textHeight);
    }
    int h = kCardPad + textHeight + kCardGap + QFontMetrics(cardFont(option.font)).height() + kCardPad;
    if (!card.imagePaths.isEmpty()) h += kCardGap + kStripHeight;
    // The extra 6 is the 3 above and 3 below that `paint` leaves between the row and the box.
    return QSize(width, h + 6);
}

// Works downwards with `y`: text or image label, source line, then the image strip if there are
// images. The outer save and restore keep the opacity and the clip from reaching the next row.
void RefTrayCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    if (row < 0 || row >= _tray.cards().size()) return;
    const RefCard& card = _tray.cards()[row];
    const QColor colour = colourOf(card);
    const QRect box = option.rect.adjusted(6, 3, -6, -3);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (row == draggedRow) p->setOpacity(0.3);
    QColor fill = colour;
    fill.setAlphaF(0.06);
    QColor edge = colour;
    edge.setAlphaF(0.45);
    p->setPen(QPen(edge, 1));
    p->setBrush(fill);
    p->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    const QFont f = cardFont(option.font);
    const QFontMetrics fm(f);
    p->setFont(f);
    int y = box.top() + kCardPad;
    const int textWidth = box.width() - 2 * kCardPad - 20;
    if (card.text.isEmpty()) {
        IconPainter::paint(*p, IconFamily::line, QStringLiteral("photo_library"), colour, QRectF(box.left() + kCardPad, y, 14, 14));
        QFont it = f;
        it.setItalic(true);
        p->setFont(it);
        p->setPen(QColor(0x44, 0x44, 0x44));
        p->drawText(QRect(box.left() + kCardPad + 18, y, textWidth - 18, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    l10n().tr(QStringLiteral("trayImageCard")));
        p->setFont(f);
        y += fm.lineSpacing();
    } else {
        p->setPen(QColor(0x21, 0x21, 0x21));
        for (const QString& line : cardTextLines(card.text, f, textWidth)) {
            p->drawText(QRect(box.left() + kCardPad, y, textWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += fm.lineSpacing();
        }
    }
    IconPainter::paint(*p, IconFamily::line, QStringLiteral("close"), QColor(0x77, 0x77, 0x77), closeRect(option.rect.adjusted(6, 3, -6, -3)));
    y += kCardGap;
    p->setPen(colour);
    p->drawText(QRect(box.left() + kCardPad, y, 14, fm.height()), Qt::AlignCenter,
                card.kind == QLatin1String("quote") ? QStringLiteral("\u201C") : QStringLiteral("\u25C6"));
    p->drawText(QRect(box.left() + kCardPad + 18, y, box.width() - 2 * kCardPad - 18, fm.height()),
                Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(card.source, Qt::ElideRight, box.width() - 2 * kCardPad - 18));
    y += fm.height();
    if (!card.imagePaths.isEmpty()) {
        y += kCardGap;
        int x = box.left() + kCardPad;
        // The strip may hold more than fits, so it is cut at the card's padding.
        p->setClipRect(QRect(box.left() + kCardPad, y, box.width() - 2 * kCardPad, kStripHeight));
        for (const QString& path : card.imagePaths) {
            const QRectF cell(x, y, kThumbWidth, kStripHeight);
            const QImage img = _thumb(path);
            QPainterPath round;
            round.addRoundedRect(cell, 4, 4);
            if (img.isNull()) {
                p->fillPath(round, QColor(0xEE, 0xEE, 0xEE));
                p->setPen(QColor(0x99, 0x99, 0x99));
                p->drawText(cell, Qt::AlignCenter, QStringLiteral("\u26A0"));
            } else {
                p->save();
                // Intersecting keeps the strip's clip in force; replacing it would let the last
                // picture run over the card's edge. The inner restore brings back the strip's clip
                // for the next cell.
                p->setClipPath(round, Qt::IntersectClip);
                const QRect src((img.width() - kThumbWidth) / 2, (img.height() - kStripHeight) / 2, kThumbWidth, kStripHeight);
                p->drawImage(cell, img, src);
                p->restore();
            }
            x += kThumbWidth + 4;
            // Pictures past the edge are not even loaded. In a box from x 6 to 233 the cells start
            // at 14 and 138; the next would start at 262, so the loop ends after two.
            if (x > box.right()) break;
        }
    }
    p->restore();
}

RefTrayListView::RefTrayListView(RefTrayService& tray, QWidget* parent) : QListView(parent) {
    // `setItemDelegate` takes no ownership; the delegate is freed as a child of the view.
    _delegate = new RefTrayCardDelegate(tray, this);
    setItemDelegate(_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lays the rows out again when the view is resized, which is needed because card heights
    // depend on the width.
    setResizeMode(QListView::Adjust);
    // Rows beyond the first screens are measured later, so a long tray opens at once.
    setLayoutMode(QListView::Batched);
    setBatchSize(40);
    setFrameShape(QFrame::NoFrame);
}

// The press position serves both later outcomes: `mouseReleaseEvent` measures the movement from
// it, and `startDrag` finds the card under it.
void RefTrayListView::mousePressEvent(QMouseEvent* e) {
    _pressAt = e->position().toPoint();
    QListView::mousePressEvent(e);
}

void RefTrayListView::mouseReleaseEvent(QMouseEvent* e) {
    QListView::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    // Sideways and vertical movement are added up: 5 across and 4 down makes 9, which is no longer
    // a tap.
    if ((at - _pressAt).manhattanLength() > 8) return;
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) return;
    const QRect rect = visualRect(index);
    // The 16-pixel mark reacts within 24 by 24 pixels. It is tested before the tap, so a click on
    // it does not also open the card.
    if (RefTrayCardDelegate::closeRect(rect.adjusted(6, 3, -6, -3)).adjusted(-4, -4, 4, 4).contains(at)) {
        // Nothing after this call may use `index`, since removing a card can lead to a model
        // reset.
        if (onRemove) onRemove(index.row());
        return;
    }
    if (onTap) onTap(index.row(), viewport()->mapToGlobal(rect.center()));
}

// The stock version drags the selected items, and selection is turned off here, so the card under
// the press is taken instead.
void RefTrayListView::startDrag(Qt::DropActions) {
    const QModelIndex index = indexAt(_pressAt);
    if (!index.isValid()) return;
    QMimeData* mime = model()->mimeData({index});
    if (!mime) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // `sizeHint` reads the width from this rectangle and finds the height; `paint` then needs the
    // full rectangle set below.
    option.rect = QRect(0, 0, 230, 0);
    const QSize size = _delegate->sizeHint(option, index);
    option.rect = QRect(QPoint(0, 0), size);
    QPixmap pix(size);
    pix.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is handed on.
        QPainter p(&pix);
        _delegate->paint(&p, option, index);
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(pix);
    drag->setHotSpot(QPoint(std::min(size.width() / 2, 115), std::min(size.height() / 2, 20)));
    // Set after the pixmap is painted, so the dragged picture is opaque while the card in the list
    // fades.
    _delegate->draggedRow = index.row();
    viewport()->update();
    // Blocks until the drag ends, dropped or cancelled; the row is then reset so the card is drawn
    // in full again.
    drag->exec(Qt::CopyAction);
    _delegate->draggedRow = -1;
    viewport()->update();
}

RefTrayPanel::RefTrayPanel(RefTrayService& tray, QWidget* parent) : QWidget(parent), _tray(tray) {
    auto* column = new QVBoxLayout(this);
    // The one-pixel margin on the left leaves room for the line that `paintEvent` draws.
    column->setContentsMargins(1, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 6, 6, 6);
    auto* gem = new QLabel(QStringLiteral("\u25C6"), this);
    gem->setStyleSheet(QStringLiteral("color: #6A3DB8;"));
    _count = new QLabel(this);
    _count->setStyleSheet(QStringLiteral("color: #6A3DB8; font-weight: bold;"));
    _dump = new QToolButton(this);
    _dump->setAutoRaise(true);
    _dump->setText(QStringLiteral("\u2193"));
    _dump->setToolTip(l10n().tr(QStringLiteral("trayTypeInAll")));
    _clear = new QToolButton(this);
    _clear->setAutoRaise(true);
    _clear->setText(QStringLiteral("\u2300"));
    _clear->setToolTip(l10n().tr(QStringLiteral("trayClearAll")));
    header->addWidget(gem);
    header->addWidget(_count);
    header->addStretch(1);
    header->addWidget(_dump);
    header->addWidget(_clear);
    column->addLayout(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgba(0,0,0,30);"));
    column->addWidget(line);
    _model = new RefTrayListModel(tray, this);
    _list = new RefTrayListView(tray, this);
    _list->setModel(_model);
    column->addWidget(_list, 1);
    // The panel's `onTap` is looked up at each tap, so it may be set or replaced after
    // construction.
    _list->onTap = [this](int row, QPoint centre) {
        if (onTap) onTap(row, centre);
    };
    _list->onRemove = [this](int row) { _tray.removeAt(row); };
    connect(_dump, &QToolButton::clicked, this, [this] {
        if (onDumpAll) onDumpAll();
    });
    connect(_clear, &QToolButton::clicked, this, [this] { _tray.clear(); });
    // Has to come last, as it uses the model, the count label and both buttons.
    refresh();
}

void RefTrayPanel::refresh() {
    // `rowCount` reads the tray live, so the view learns of a change through this reset. The
    // delegate's caches remain usable, being keyed by text and path and not by row.
    _model->reset();
    const int n = int(_tray.cards().size());
    _count->setText(QString::number(n));
    _dump->setVisible(n > 0);
    _clear->setVisible(n > 0);
}

void RefTrayPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(0, 0, 0, 30));
    p.drawLine(0, 0, 0, height());
}

} // namespace zelvora
