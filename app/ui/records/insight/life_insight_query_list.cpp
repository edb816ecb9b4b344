/*
 * Shows search statistics as painted rows, with a model and a delegate in place of a widget per
 * row. lifeQueryRow turns one SearchStat into finished texts, the model holds these rows, and the
 * delegate reads them straight from the model. Measuring and painting both build a QueryGeometry,
 * so a row's height and its drawing agree only while both get the same font and width. Activating
 * a row merely reports its key through onToggle; the row opens or closes once setOpen is called
 * with that key.
 */
#include "ui/records/insight/life_insight_query_list.h"

#include "ui/records/insight/life_insight_kit.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cmath>

namespace zelvora {

namespace {

const QColor kQueryTeal(0x1D6073);
const QColor kQueryGreen(0x2E7D32);
const QColor kQueryGrey(0x6B7C86);
const QColor kQueryCat(0x8D4F2B);

constexpr int kQPadY = 2, kQGap = 6, kQChipPad = 6;

// Where each part of a row goes at a width: the query takes two shares of what the fixed parts
// leave, the bar one.
struct QueryGeometry {
    QFont boldFont, plainFont, smallFont, smallBold;
    qreal lineH, smallH, chipH;
    QRectF query, chip, cat, bar, count, docs;
    qreal areasTop = 0, lastTop = 0;
    qreal height;

    // Lays out the fixed cells from the right edge first, then the rest from the left. With tail
    // 300, a chip of 40 and no category, flex is 300 - 40 - 12 = 248: the query gets about 165,
    // the chip starts at 171, and the bar runs from 217 to 294.
    QueryGeometry(const QFont& base, const QueryRow& r, int width)
        : boldFont(lifeFont(base, 0, true)), plainFont(lifeFont(base, 0, false)), smallFont(lifeFont(base, 8, false)), smallBold(lifeFont(base, 8, true)) {
        const QFontMetricsF bold(boldFont), plain(plainFont), small(smallFont);
        smallH = small.height();
        chipH = smallH + 2;
        lineH = std::max(bold.height(), chipH);
        const qreal y = kQPadY;
        qreal right = width;
        // Each call takes its cell off the right end, so the order of calls is the order on screen
        // from right to left. An empty text gives a box of no width and uses up no gap.
        auto fixed = [&](const QFontMetricsF& fm, const QString& text, qreal pad = 0) {
            const qreal w = text.isEmpty() ? 0 : fm.horizontalAdvance(text) + 2 * pad;
            const QRectF box(right - w, y, w, lineH);
            if (w > 0) right -= w + kQGap;
            return box;
        };
        // Measured in the font that paint uses for it: bold for a used query, plain otherwise.
        docs = fixed(r.used ? bold : plain, r.docs);
        count = fixed(plain, r.count);
        const qreal tail = right;
        // The chip and the category sit between the query and the bar; measured first, placed after.
        const qreal chipW = small.horizontalAdvance(r.mode) + 2 * kQChipPad;
        const qreal catW = r.cat.isEmpty() ? 0 : small.horizontalAdvance(r.cat) + kQGap;
        // The floor of 30 leaves the query 20 pixels in a very narrow row; the bar gives way
        // instead, down to a width of 0.
        const qreal flex = std::max<qreal>(tail - chipW - catW - 2 * kQGap, 30);
        query = QRectF(0, y, flex * 2 / 3, lineH);
        chip = QRectF(query.right() + kQGap, y + (lineH - chipH) / 2, chipW, chipH);
        cat = QRectF(chip.right() + kQGap, y, catW, lineH);
        const qreal barLeft = (catW > 0 ? cat.right() : chip.right()) + kQGap;
        bar = QRectF(barLeft, y + (lineH - 6) / 2, std::max<qreal>(tail - kQGap - barLeft, 0), 6);
        qreal h = kQPadY + lineH;
        // Both tops stay 0 when the row is closed or has nothing to show there. A top that is set
        // lies below the first line and so is above 0, which is what paint tests.
        if (r.open && !r.areas.isEmpty()) {
            areasTop = h + 2;
            h = areasTop + chipH;
        }
        if (r.open && !r.last.isEmpty()) {
            lastTop = h + 2;
            h = lastTop + smallH;
        }
        height = h + kQPadY;
    }
};

class QueryDelegate : public QStyledItemDelegate {
  public:
    QueryDelegate(LifeInsightQueryList* view, LifeInsightQueryModel* model) : QStyledItemDelegate(view), _view(view), _model(model) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Before the view has given the option a width, the viewport's width stands in. The height
        // is rounded up, so 41.2 becomes 42 and the last line is not cut.
        const int width = option.rect.width() > 0 ? option.rect.width() : _view->viewport()->width();
        return {width, int(std::ceil(QueryGeometry(option.font, _model->rows()[index.row()], width).height))};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QueryRow& r = _model->rows()[index.row()];
        const QRect rect = option.rect;
        const QueryGeometry g(option.font, r, rect.width());
        const QColor ink = option.palette.color(QPalette::WindowText);
        // From here on coordinates are relative to the row's top left corner; the matching restore
        // keeps the shift, pens and fonts from leaking into the next row.
        p->save();
        p->translate(rect.topLeft());
        if (index == _view->hovered()) p->fillRect(QRectF(0, 0, rect.width(), g.height), QColor(0xF4, 0xF7, 0xF8));
        if (option.state & QStyle::State_HasFocus) {
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(kQueryTeal, 1.5));
            p->setBrush(Qt::NoBrush);
            // The inset of 0.75 is half the pen's width, which keeps the whole stroke inside the
            // row.
            p->drawRoundedRect(QRectF(0.75, 0.75, rect.width() - 1.5, g.height - 1.5), 4, 4);
        }
        p->setPen(ink);
        paintElidedLines(*p, g.query, r.q, g.boldFont, 1);
        paintChipText(*p, g.chip, kQueryGrey, g.smallFont, {r.mode});
        if (!r.cat.isEmpty()) {
            p->setPen(kQueryCat);
            // The category's box was measured with a gap at its end; taking it off leaves the
            // width of the text itself.
            paintElidedLines(*p, g.cat.adjusted(0, 0, -kQGap, 0), r.cat, g.smallFont, 1);
        }
        paintBar(*p, g.bar, r.fraction);
        p->setPen(ink);
        p->setFont(g.plainFont);
        p->drawText(g.count, Qt::AlignRight | Qt::AlignVCenter, r.count);
        p->setPen(r.used ? kQueryGreen : kQueryGrey);
        p->setFont(r.used ? g.boldFont : g.plainFont);
        p->drawText(g.docs, Qt::AlignRight | Qt::AlignVCenter, r.docs);
        if (g.areasTop > 0) {
            qreal x = 0;
            for (const QueryRow::Area& a : r.areas) {
                const QString head = a.icon + QLatin1Char(' ') + a.name + QLatin1Char(' ');
                // The width is the sum of both texts in their own fonts, so the head drawn from
                // the left and the value drawn from the right meet without overlapping.
                const qreal w = QFontMetricsF(g.smallFont).horizontalAdvance(head) + QFontMetricsF(g.smallBold).horizontalAdvance(a.value) + 2 * kQChipPad;
                // The geometry reserves one line for the chips, so the first that does not fit
                // ends the strip, even if a later one is narrower.
                if (x + w > rect.width()) break;
                const QRectF box(x, g.areasTop, w, g.chipH);
                paintLifeChip(*p, box, a.colour);
                p->setPen(a.colour);
                p->setFont(g.smallFont);
                const QRectF inner = box.adjusted(kQChipPad, 0, -kQChipPad, 0);
                p->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, head);
                p->setFont(g.smallBold);
                p->drawText(inner, Qt::AlignRight | Qt::AlignVCenter, a.value);
                x += w + kQGap;
            }
        }
        if (g.lastTop > 0) {
            p->setPen(kQueryGrey);
            paintElidedLines(*p, QRectF(0, g.lastTop, rect.width(), g.smallH), r.last, g.smallFont, 1);
        }
        p->restore();
    }

  private:
    static void paintChipText(QPainter& p, const QRectF& box, const QColor& colour, const QFont& font, const QString& text) {
        paintLifeChip(p, box, colour);
        p.setPen(colour);
        p.setFont(font);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    static void paintBar(QPainter& p, const QRectF& box, double fraction) {
        if (box.width() <= 0) return;
        QColor fill = kQueryTeal;
        fill.setAlphaF(0.75);
        QColor track = fill;
        // Scaled from the fill's own alpha: 0.12 of 0.75 gives a track of 0.09.
        track.setAlphaF(0.12 * fill.alphaF());
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(track);
        p.drawRoundedRect(box, 3, 3);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(box.left(), box.top(), box.width() * std::clamp(fraction, 0.0, 1.0), box.height()), 3, 3);
        p.restore();
    }

    LifeInsightQueryList* _view;
    LifeInsightQueryModel* _model;
};

} // namespace

QueryRow lifeQueryRow(const SearchStat& e, qint64 maxCount, bool open) {
    QueryRow r;
    // The prefix is what LifeInsightScreen::toggleRow routes by. The raw mode is part of the key,
    // so the same words searched in two modes are two rows, and the key does not depend on the
    // displayed mode name.
    r.key = QStringLiteral("s|") + e.q + QLatin1Char('|') + e.mode;
    r.q = e.q;
    r.mode = _modeName(e.mode);
    r.cat = e.cat;
    // A count of 5 against a largest count of 20 fills a quarter of the bar; a largest count of 0
    // gives an empty bar instead of a division by zero.
    r.fraction = maxCount > 0 ? double(e.count) / maxCount : 0.0;
    r.count = QString::number(e.count);
    r.used = e.docs > 0;
    r.docs = r.used ? _tf(QStringLiteral("글 %1곳").arg(e.docs), QStringLiteral("{0} docs"), {e.docs}) : _t(QStringLiteral("안 씀"), QStringLiteral("unused"));
    r.open = open;
    for (const auto& [area, n] : e.byArea.entries())
        r.areas.append(QueryRow::Area{_areaName(area), QString::number(n), lifeAreaIcon(area), lifeAreaColor(area)});
    if (e.at) r.last = _tf(QStringLiteral("마지막 ") + _ymd(*e.at), QStringLiteral("Last {0}"), {_ymd(*e.at)});
    return r;
}

void LifeInsightQueryModel::setRows(QList<QueryRow> rows) {
    // A reset makes attached views drop their current index and selection, so opening a single row
    // goes through setOpen instead.
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

void LifeInsightQueryModel::setOpen(int row, bool open) {
    // A row out of range or already in the wanted state emits nothing.
    if (row < 0 || row >= _rows.size() || _rows[row].open == open) return;
    _rows[row].open = open;
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at);
}

QVariant LifeInsightQueryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    const QueryRow& r = _rows[index.row()];
    switch (role) {
    case Qt::DisplayRole: return r.q;
    case Qt::AccessibleTextRole: {
        QStringList parts{r.q, r.mode, r.count, r.docs};
        // A closed row leaves out its areas and date here too, so the spoken text matches what is
        // painted.
        if (r.open) {
            for (const QueryRow::Area& a : r.areas) parts << a.name + QLatin1Char(' ') + a.value;
            if (!r.last.isEmpty()) parts << r.last;
        }
        return parts.join(QStringLiteral(", "));
    }
    case Qt::ToolTipRole: return plainToolTip(r.q);
    case PaintedRowsView::actsRole: return true;
    }
    return {};
}

LifeInsightQueryList::LifeInsightQueryList(QWidget* parent) : PaintedRowsView(parent), _model(new LifeInsightQueryModel(this)) {
    setObjectName(QStringLiteral("liQueryList"));
    setModel(_model);
    setItemDelegate(new QueryDelegate(this, _model));
    setSpacing(1);
    // The row's open flag is left alone here: whoever sets onToggle has to answer with setOpen.
    onActivate = [this](const QModelIndex& index, std::optional<QPoint>) {
        if (index.row() < _model->rows().size() && onToggle) onToggle(_model->rows()[index.row()].key);
    };
}

void LifeInsightQueryList::setRows(QList<QueryRow> rows) { _model->setRows(std::move(rows)); }

// An unknown key changes nothing; if several rows share the key, all of them change.
void LifeInsightQueryList::setOpen(const QString& key, bool open) {
    const QList<QueryRow>& rows = _model->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].key == key) _model->setOpen(i, open);
}

} // namespace zelvora
