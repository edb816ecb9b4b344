#include "ui/common/painted_rows_view.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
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
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

void PaintedRowsView::setModel(QAbstractItemModel* model) {
    QListView::setModel(model);
    if (!model) return;
    connect(model, &QAbstractItemModel::modelReset, this, [this] { _fitHeight(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { _fitHeight(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { _fitHeight(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { _fitHeight(); });
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { _fitHeight(); });
    _fitHeight();
}

void PaintedRowsView::_fitHeight() {
    int h = 0;
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    for (int r = 0; r < rows; ++r) h += sizeHintForRow(r) + 2 * spacing();
    setFixedHeight(h);
    _setHovered(indexAt(viewport()->mapFromGlobal(QCursor::pos())));
}

void PaintedRowsView::_setHovered(const QModelIndex& index) {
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
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (currentIndex().isValid() && currentIndex().data(actsRole).toBool()) {
            activate(currentIndex());
            return;
        }
        break;
    default: break;
    }
    QListView::keyPressEvent(event);
}

qreal paintElidedLines(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, int lines) {
    const QFontMetricsF fm(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    QList<std::pair<int, int>> spans;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0, y));
        y += fm.height();
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    painter.save();
    painter.setFont(font);
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const bool last = i == spans.size() - 1;
        QString part = last ? text.mid(spans[i].first) : text.mid(spans[i].first, spans[i].second);
        if (last) part = fm.elidedText(part, Qt::ElideRight, box.width());
        painter.drawText(QRectF(box.left(), box.top() + qreal(i) * fm.height(), box.width(), fm.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, part);
    }
    painter.restore();
    return qreal(spans.size()) * fm.height();
}

QString plainToolTip(const QString& text) {
    return text.isEmpty() ? QString() : QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped());
}

} // namespace zelvora
