/*
 * Lays out a list as tall as all its rows together, and wraps text and paints cards and tick boxes
 * for such rows. A model, font or style change goes through _rowsChanged, which drops the kept
 * heights and asks the surrounding layout to measure again. Pointer movement feeds _setHovered,
 * while clicks and keys end in activate, which calls the owner's callback only for rows whose
 * actsRole is true. elidedLines and wrappedLineCount share lineSpans, so both break a text at the
 * same places.
 */
#include "ui/common/painted_rows_view.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTextLayout>

namespace zelvora {

PaintedRowsView::PaintedRowsView(QWidget* parent) : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // With a fixed vertical policy the layout takes the height from heightForWidth and neither
    // stretches nor squeezes it, which is what lets both scroll bars stay off.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setResizeMode(QListView::Adjust);
    // The page shows through; a palette, not a style sheet, which would send every view through
    // the style-sheet style.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

void PaintedRowsView::setModel(QAbstractItemModel* model) {
    // The base class connects to the model first, and Qt calls slots in the order they were
    // connected, so the list has taken in a change before _rowsChanged asks for the row under the
    // pointer.
    QListView::setModel(model);
    if (!model) return;
    connect(model, &QAbstractItemModel::modelReset, this, [this] { _rowsChanged(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { _rowsChanged(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { _rowsChanged(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { _rowsChanged(); });
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { _rowsChanged(); });
    _rowsChanged();
}

void PaintedRowsView::_rowsChanged() {
    _heights.clear();
    updateGeometry();
    // Rows may have moved under a pointer that stayed still, so the hover is worked out from the
    // cursor's place, without waiting for a mouse event.
    _setHovered(indexAt(viewport()->mapFromGlobal(QCursor::pos())));
}

int PaintedRowsView::rowHeight(int row, int width) const {
    const QModelIndex index = model()->index(row, 0, rootIndex());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = QRect(0, 0, width, 0);
    return itemDelegateForIndex(index)->sizeHint(option, index).height();
}

// Adds up the rows, each with the spacing above and below it. With no frame, a spacing of 4 and
// three rows of 40, the result is 3 * (40 + 8) = 144. Without a model only the frame counts, and
// _rowsChanged clears that answer when a model arrives.
int PaintedRowsView::heightForWidth(int width) const {
    if (const auto kept = _heights.constFind(width); kept != _heights.constEnd()) return *kept;
    int h = 2 * frameWidth();
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    for (int r = 0; r < rows; ++r) h += rowHeight(r, width - 2 * frameWidth()) + 2 * spacing();
    _heights.insert(width, h);
    return h;
}

QSize PaintedRowsView::sizeHint() const {
    return {QListView::sizeHint().width(), heightForWidth(width())};
}

QSize PaintedRowsView::minimumSizeHint() const {
    return {0, heightForWidth(width())};
}

void PaintedRowsView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Rows whose height follows the width are laid out again at once, before the next paint.
    if (event->size().width() != event->oldSize().width()) doItemsLayout();
}

void PaintedRowsView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) _rowsChanged();
    QListView::changeEvent(event);
}

void PaintedRowsView::_setHovered(const QModelIndex& index) {
    // A plain copy, taken before _hovered changes, so that the row left behind can be repainted
    // without its tint.
    const QModelIndex before = _hovered;
    if (before == index) return;
    _hovered = index;
    setCursor(index.isValid() && index.data(actsRole).toBool() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (before.isValid()) update(before);
    if (index.isValid()) update(index);
}

void PaintedRowsView::activate(const QModelIndex& index, std::optional<QPoint> at) {
    if (!index.isValid() || !index.data(actsRole).toBool() || !onActivate) return;
    const auto run = onActivate; // the action may replace this view's rows
    // Turned from view to row coordinates before the callback runs, since the rows may be gone
    // afterwards: a click at y 130 in a row that starts at 100 arrives as 30.
    if (at) *at -= visualRect(index).topLeft();
    run(index, at);
}

void PaintedRowsView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (event->button() == Qt::LeftButton && index.isValid() && index.data(actsRole).toBool()) {
        setCurrentIndex(index);
        activate(index, at);
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void PaintedRowsView::mouseMoveEvent(QMouseEvent* event) {
    _setHovered(indexAt(event->position().toPoint()));
    QListView::mouseMoveEvent(event);
}

void PaintedRowsView::leaveEvent(QEvent* event) {
    _setHovered({});
    QListView::leaveEvent(event);
}

void PaintedRowsView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    const bool acts = index.isValid() && index.data(actsRole).toBool();
    switch (event->key()) {
    case Qt::Key_Space:
        if (acts && onMarkKey) {
            const auto run = onMarkKey;
            run(index);
            return;
        }
        // Space acts like Enter when the view has no mark action. On a row that does not act,
        // either key goes on to the base class.
        [[fallthrough]];
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (acts) {
            activate(index);
            return;
        }
        break;
    default: break;
    }
    QListView::keyPressEvent(event);
}

namespace {

// Where each of the first `lines` lines of the text starts and how long it is, wrapped at the width.
QList<std::pair<int, int>> lineSpans(const QString& text, const QFont& font, qreal width, int lines) {
    QList<std::pair<int, int>> spans;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (spans.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max<qreal>(width, 1));
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return spans;
}

} // namespace

QStringList elidedLines(const QString& text, const QFont& font, qreal width, int lines) {
    const QFontMetricsF fm(font);
    const QList<std::pair<int, int>> spans = lineSpans(text, font, width, lines);
    QStringList parts;
    parts.reserve(spans.size());
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const bool last = i == spans.size() - 1;
        // The last part runs to the end of the text, not of its line, so that elidedText sees
        // whether anything is left over. With two lines allowed and 40 characters of which 12 fit
        // the first line, the second part is the other 28, cut to the width.
        QString part = last ? text.mid(spans[i].first) : text.mid(spans[i].first, spans[i].second);
        if (last) part = fm.elidedText(part, Qt::ElideRight, width);
        parts << part;
    }
    return parts;
}

qreal paintElidedLines(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, int lines) {
    const QFontMetricsF fm(font);
    const QStringList parts = elidedLines(text, font, box.width(), lines);
    painter.save();
    painter.setFont(font);
    for (qsizetype i = 0; i < parts.size(); ++i)
        painter.drawText(QRectF(box.left(), box.top() + qreal(i) * fm.height(), box.width(), fm.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, parts[i]);
    painter.restore();
    return qreal(parts.size()) * fm.height();
}

int wrappedLineCount(const QString& text, const QFont& font, qreal width, int lines) {
    if (text.isEmpty()) return 0;
    return std::max<int>(int(lineSpans(text, font, width, lines).size()), 1);
}

void paintCard(QPainter& p, const QRectF& box, qreal radius, const QColor& fill, const QColor& border, qreal borderWidth) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(border);
    p.drawRoundedRect(box, radius, radius);
    p.setBrush(fill);
    // The inner radius shrinks by the border so the rim keeps its thickness round the corners:
    // radius 8 with a border of 1 gives 7 inside. The fill is laid over the border colour, so a
    // see-through fill would let that colour show.
    p.drawRoundedRect(box.adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth), radius - borderWidth, radius - borderWidth);
    p.restore();
}

void paintTickBox(QPainter& p, const QRectF& box, bool checked, const QColor& on, const QColor& off) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(checked ? on : off, 1.4));
    p.setBrush(checked ? on : QColor(Qt::white));
    p.drawRoundedRect(box, 3, 3);
    if (checked) {
        // The tick's corners are fractions of the box, so it grows with it: in a 16-pixel box at
        // the origin it runs from (3.5, 8.3) over (6.9, 11.5) to (12.5, 4.8).
        QPainterPath tick;
        tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.72);
        tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    p.restore();
}

QFont rowFont(const QFont& base, int px, bool bold) {
    QFont f = base;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

QString plainToolTip(const QString& text) {
    // Qt guesses from the content whether a tooltip is rich text. The paragraph tag settles it as
    // rich, and the escaping keeps signs such as "<" literal. An empty text stays empty, so no
    // tooltip appears.
    return text.isEmpty() ? QString() : QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped());
}

} // namespace zelvora
