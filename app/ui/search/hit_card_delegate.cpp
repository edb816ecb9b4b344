/*
 * Paints search hits as rounded cards and tells the list how tall each row is. Painting and
 * measuring share one line-drawing helper, so a card's measured height matches what is drawn in
 * it. Text heights are cached by row number and dropped when the model resets or when the card
 * width or font changes. The extra height for chips and links comes from the model and is added
 * outside that cache, so a change to it needs no new text measurement.
 */
#include "ui/search/hit_card_delegate.h"

#include "ui/search/search_hit_model.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace zelvora {

namespace {

// Draws `text` in up to `maxLines` lines of `width`, the last one cut with an ellipsis; answers
// the height used. Without a painter it only measures.
int drawCardLines(QPainter* painter, const QFont& font, const QString& text, int x, int y, int width, int maxLines) {
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    int lines = 0;
    int height = 0;
    while (lines < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        ++lines;
        const bool last = lines == maxLines;
        const int start = line.textStart();
        // The last line takes all the remaining text, not just what fits, so that elidedText sees
        // the overflow and adds the ellipsis.
        const QString piece = text.mid(start, last ? -1 : line.textLength());
        if (painter) {
            painter->setFont(font);
            // A newline left in the last piece would make drawText start another row, so newlines
            // become spaces first.
            const QString shown = last ? fm.elidedText(QString(piece).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                                       Qt::ElideRight, width)
                                       : piece.trimmed();
            painter->drawText(QRect(x, y + height, width, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        }
        height += fm.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

HitCardDelegate::HitCardDelegate(SearchHitModel* model, QObject* parent) : QStyledItemDelegate(parent) {
    // Rows of a new reset are other hits: their heights are measured anew.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { _heights.clear(); });
    // A row whose chips were built grows by their height: the view lays the rows out again.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex&, const QList<int>& roles) {
                if (roles.contains(SearchHitModel::ExtraRole)) Q_EMIT sizeHintChanged(from);
            });
}

int HitCardDelegate::textWidth(int rowWidth) {
    // The 44 is what paint takes off both sides: 10 + 12 on the left and the same on the right. A
    // row of 344 gives 300, a row of 100 gives 80, and an unknown width of 0 gives 400.
    return std::max(80, rowWidth > 0 ? rowWidth - 44 : 400);
}

void HitCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto hit = index.data(SearchHitModel::HitRole).value<ScriptureSearch::Hit>();
    painter->save();
    const QRect r = option.rect.adjusted(10, 6, -10, -6);
    const QPalette& pal = option.palette;
    painter->setPen(QPen(pal.color(QPalette::Mid), 1));
    painter->setBrush(option.state & QStyle::State_MouseOver ? pal.color(QPalette::AlternateBase)
                                                              : pal.color(QPalette::Base));
    painter->drawRoundedRect(r, 8, 8);
    const QRect in = r.adjusted(12, 8, -12, -8);
    QFont head = option.font;
    head.setBold(true);
    painter->setPen(pal.color(QPalette::Text));
    int y = in.top();
    // The head gives up 20 pixels on the right for the chevron drawn next, which uses the bold
    // font this call leaves set on the painter.
    y += drawCardLines(painter, head, index.data(Qt::DisplayRole).toString(), in.left(), y, in.width() - 20, 1);
    painter->drawText(QRect(in.right() - 14, in.top(), 14, QFontMetrics(head).height()), Qt::AlignCenter,
                      QStringLiteral("›"));
    if (!hit.en.isEmpty()) {
        painter->setPen(pal.color(QPalette::PlaceholderText));
        y += 4 + drawCardLines(painter, option.font, hit.en, in.left(), y + 4, in.width(), 2);
    }
    if (!hit.ko.isEmpty()) {
        painter->setPen(pal.color(QPalette::Text));
        drawCardLines(painter, option.font, hit.ko, in.left(), y + 4, in.width(), 2);
    }
    painter->restore();
}

int HitCardDelegate::_textHeight(const QStyleOptionViewItem& option, const QModelIndex& index, int width) const {
    // The cache key is the row alone, so a new width or font makes every stored height stale.
    if (width != _measuredWidth || option.font != _measuredFont) {
        _heights.clear();
        _measuredWidth = width;
        _measuredFont = option.font;
    }
    const auto known = _heights.constFind(index.row());
    if (known != _heights.cend()) return *known;
    const auto hit = index.data(SearchHitModel::HitRole).value<ScriptureSearch::Hit>();
    QFont head = option.font;
    head.setBold(true);
    // The 12 is the outer margin of 6 above and below, the 16 the inner one of 8; paint uses the
    // same insets and the same gap of 4 before each text.
    int h = 12 + 16 + QFontMetrics(head).height();
    if (!hit.en.isEmpty()) h += 4 + drawCardLines(nullptr, option.font, hit.en, 0, 0, width, 2);
    if (!hit.ko.isEmpty()) h += 4 + drawCardLines(nullptr, option.font, hit.ko, 0, 0, width, 2);
    _heights.insert(index.row(), h);
    return h;
}

QSize HitCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = textWidth(option.rect.width());
    return {width, _textHeight(option, index, width) + index.data(SearchHitModel::ExtraRole).toInt()};
}

} // namespace zelvora
