/*
 * Shows found items as hand-painted rows that open in place to reveal more text, citing writings
 * and a copy button. FoundGeometry lays out one row for a width; the size hint, the painter and
 * the copy button's hit test each build it afresh from the row data, which keeps height, drawing
 * and clicks in agreement. The rows only point to their items, so the items must outlive them. A
 * toggle just reports the row's key through onToggle; the row changes when setOpen or setRows is
 * called.
 */
#include "ui/records/insight/life_insight_found_list.h"

#include "ui/records/insight/life_insight_kit.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cmath>

namespace zelvora {

namespace {

const QColor kRowGreen(0x2E7D32);
const QColor kRowGrey(0x6B7C86);
const QColor kRowTeal(0x1D6073);
const QColor kRowDivider(0xE3E8EB);

constexpr int kFPadTop = 4, kFIconSide = 20, kFTextLeft = 26, kFGap = 6, kFCopySide = 24, kFDocIndent = 22;

QString chipText(const FoundItem& item) {
    const int n = int(item.citingDocs.size());
    return item.cited() ? QStringLiteral("✔ ") + _tf(QStringLiteral("인용 %1곳").arg(n), QStringLiteral("cited {0}"), {n})
                        : _t(QStringLiteral("아직 안 씀"), QStringLiteral("unused"));
}

// Counts only what the cap leaves out: 15 citing writings give 15 - 12 = 3 more, while 12 or fewer
// give an empty string.
QString moreLine(const FoundItem& item) {
    const int extra = int(item.citingDocs.size()) - LifeInsightFoundList::kDocCap;
    return extra > 0 ? _tf(QStringLiteral("… 외 %1곳").arg(extra), QStringLiteral("… {0} more"), {extra}) : QString();
}

// Line breaks become spaces so that the text wraps as one paragraph. Measuring and painting must
// both use this form, or the counted lines would not match the drawn ones.
QString shownText(const FoundItem& item) { return QString(item.text).replace(QLatin1Char('\n'), QLatin1Char(' ')); }

// Where each part of a row goes at a width. A closed row measures no text: a filter shows 150
// rows at once, and wrapping each to learn its height cost more than the frame.
struct FoundGeometry {
    QFont titleFont, bodyFont, smallFont, smallBold;
    qreal titleH, bodyH, smallH;
    QString chip;
    QRectF chipBox, copyBox;
    qreal textWidth;
    int bodyLines;
    int docs;
    bool more;
    qreal height;

    FoundGeometry(const QFont& base, const FoundRow& r, int width)
        : titleFont(lifeFont(base, 0, true)), bodyFont(lifeFont(base, 9, false)), smallFont(lifeFont(base, 8, false)), smallBold(lifeFont(base, 8, true)) {
        const QFontMetricsF small(smallFont);
        titleH = QFontMetricsF(titleFont).height();
        bodyH = QFontMetricsF(bodyFont).height();
        smallH = small.height();
        chip = chipText(*r.item);
        qreal right = width;
        // An open row gives its right edge to the copy button first, and the chip moves left of
        // it. At width 400 with a 60 pixel chip, a closed row has 340 - 6 - 26 = 308 pixels for
        // text; an open one loses another 30 and has 278.
        if (r.open) {
            copyBox = QRectF(right - kFCopySide, kFPadTop, kFCopySide, kFCopySide);
            right -= kFCopySide + kFGap;
        }
        const qreal chipW = small.horizontalAdvance(chip) + 12;
        chipBox = QRectF(right - chipW, kFPadTop, chipW, smallH + 2);
        textWidth = std::max<qreal>(chipBox.left() - kFGap - kFTextLeft, 20);
        // At least one line is counted, so an item without text still keeps the space of the body
        // line.
        bodyLines = r.open ? std::max(wrappedLineCount(shownText(*r.item), bodyFont, textWidth, LifeInsightFoundList::kTextLinesOpen), 1) : 1;
        docs = r.open ? std::min<int>(LifeInsightFoundList::kDocCap, int(r.item->citingDocs.size())) : 0;
        more = r.open && r.item->citingDocs.size() > LifeInsightFoundList::kDocCap;
        qreal head = std::max(titleH + 2 + bodyLines * bodyH, chipBox.height());
        if (r.open) head = std::max<qreal>(head, kFCopySide);
        // The closing 2 + 1 is the bottom padding and the divider. With heights of 18, 16 and 14
        // for title, body and small text, an open row with three body lines and two writings takes
        // 4 + 68 + 2 * 16 + 3 = 107 pixels.
        height = kFPadTop + head + (docs + (more ? 1 : 0)) * (smallH + 2) + 2 + 1;
    }
    // Works back from the bottom by undoing the sum in height: 107 - 3 - 32 gives 72 in that
    // example, the end of the 4 + 68 above. A change to the spacing has to be made in both places.
    qreal docsTop() const { return height - 3 - (docs + (more ? 1 : 0)) * (smallH + 2); }
};

class FoundDelegate : public QStyledItemDelegate {
  public:
    FoundDelegate(LifeInsightFoundList* view, LifeInsightFoundModel* model) : QStyledItemDelegate(view), _view(view), _model(model) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int width = option.rect.width() > 0 ? option.rect.width() : _view->viewport()->width();
        const FoundGeometry g(option.font, _model->rows()[index.row()], width);
        return {width, int(std::ceil(g.height))};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const FoundRow& r = _model->rows()[index.row()];
        const FoundItem& item = *r.item;
        const QRect rect = option.rect;
        const FoundGeometry g(option.font, r, rect.width());
        p->save();
        p->translate(rect.topLeft());
        if (index == _view->hovered()) p->fillRect(QRectF(0, 0, rect.width(), g.height - 1), QColor(0xF4, 0xF7, 0xF8));
        if (option.state & QStyle::State_HasFocus) {
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(kRowTeal, 1.5));
            p->setBrush(Qt::NoBrush);
            // Half of the 1.5 pen lies outside the path, so the 0.75 inset keeps the ring within
            // the row. In a 43 pixel row the path ends at 41.25 and the stroke at 42, where the
            // divider starts.
            p->drawRoundedRect(QRectF(0.75, 0.75, rect.width() - 1.5, g.height - 2.5), 4, 4);
        }
        const QColor kind = lifeKindColor(item.kind);
        p->setPen(kind);
        p->setFont(g.titleFont);
        p->drawText(QRectF(0, kFPadTop, kFIconSide, g.titleH), Qt::AlignLeft | Qt::AlignTop, lifeKindIcon(item.kind));
        p->setPen(option.palette.color(QPalette::WindowText));
        paintElidedLines(*p, QRectF(kFTextLeft, kFPadTop, g.textWidth, g.titleH), item.title, g.titleFont, 1);
        paintElidedLines(*p, QRectF(kFTextLeft, kFPadTop + g.titleH + 2, g.textWidth, g.bodyLines * g.bodyH), shownText(item), g.bodyFont, g.bodyLines);
        paintChip(*p, g, item.cited() ? kRowGreen : kRowGrey);
        if (r.open) {
            p->setPen(kRowGrey);
            p->setFont(option.font);
            p->drawText(g.copyBox, Qt::AlignCenter, QStringLiteral("⧉"));
            qreal y = g.docsTop();
            for (int i = 0; i < g.docs; ++i, y += g.smallH + 2) paintDoc(*p, g, *item.citingDocs[i], y, rect.width());
            if (g.more) {
                p->setPen(kRowGrey);
                paintElidedLines(*p, QRectF(kFDocIndent, y, rect.width() - kFDocIndent, g.smallH), moreLine(item), g.smallFont, 1);
            }
        }
        p->fillRect(QRectF(0, g.height - 1, rect.width(), 1), kRowDivider);
        p->restore();
    }

  private:
    static void paintChip(QPainter& p, const FoundGeometry& g, const QColor& colour) {
        paintLifeChip(p, g.chipBox, colour);
        p.save();
        p.setPen(colour);
        p.setFont(g.smallFont);
        p.drawText(g.chipBox, Qt::AlignCenter | Qt::TextSingleLine, g.chip);
        p.restore();
    }

    static void paintDoc(QPainter& p, const FoundGeometry& g, const LinkDoc& d, qreal y, int width) {
        const QString area = lifeAreaIcon(d.area) + QLatin1Char(' ') + _areaName(d.area) + QStringLiteral(" · ");
        const QString date = d.at ? _ymd(*d.at) : QString();
        const qreal areaW = QFontMetricsF(g.smallBold).horizontalAdvance(area);
        // The date's width includes the gap before it and is 0 without a date, so the title then
        // runs to the right edge. At width 400 with an 80 pixel area and a 60 pixel date, the
        // title gets 400 - 102 - 66 = 232 pixels and ends 6 before the date.
        const qreal dateW = date.isEmpty() ? 0 : QFontMetricsF(g.smallFont).horizontalAdvance(date) + kFGap;
        p.setPen(lifeAreaColor(d.area));
        paintElidedLines(p, QRectF(kFDocIndent, y, areaW + 1, g.smallH), area, g.smallBold, 1);
        p.setPen(QGuiApplication::palette().color(QPalette::WindowText));
        const qreal titleLeft = kFDocIndent + areaW;
        paintElidedLines(p, QRectF(titleLeft, y, std::max<qreal>(width - titleLeft - dateW, 10), g.smallH), d.title, g.smallFont, 1);
        if (!date.isEmpty()) {
            p.setPen(kRowGrey);
            p.setFont(g.smallFont);
            p.drawText(QRectF(width - dateW + kFGap, y, dateW - kFGap, g.smallH), Qt::AlignRight | Qt::AlignVCenter, date);
        }
    }

    LifeInsightFoundList* _view;
    LifeInsightFoundModel* _model;
};

} // namespace

void LifeInsightFoundModel::setRows(QList<FoundRow> rows) {
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

void LifeInsightFoundModel::setOpen(int row, bool open) {
    if (row < 0 || row >= _rows.size() || _rows[row].open == open) return;
    _rows[row].open = open;
    const QModelIndex at = index(row);
    // Only this row is announced, so indexes and the current row stay valid, which a model reset
    // would not allow.
    Q_EMIT dataChanged(at, at);
}

QVariant LifeInsightFoundModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    const FoundRow& r = _rows[index.row()];
    const FoundItem& item = *r.item;
    switch (role) {
    case Qt::DisplayRole: return item.title;
    // The check mark is taken off so that assistive tools get only words: the kind, the title and
    // the citation state.
    case Qt::AccessibleTextRole: return lifeKindName(item.kind) + QStringLiteral(", ") + item.title + QStringLiteral(", ") + chipText(item).remove(QStringLiteral("✔ "));
    case Qt::AccessibleDescriptionRole: return item.text;
    case Qt::ToolTipRole: return plainToolTip(item.text.isEmpty() ? item.title : item.title + QLatin1Char('\n') + item.text);
    case PaintedRowsView::actsRole: return true;
    }
    return {};
}

LifeInsightFoundList::LifeInsightFoundList(QWidget* parent) : PaintedRowsView(parent), _model(new LifeInsightFoundModel(this)) {
    setObjectName(QStringLiteral("liFoundList"));
    setModel(_model);
    setItemDelegate(new FoundDelegate(this, _model));
    onActivate = [this](const QModelIndex& index, std::optional<QPoint> at) {
        const int row = index.row();
        if (row >= _model->rows().size()) return;
        // copyRect is in view coordinates while the point is compared relative to the row, hence
        // the shift by the row's corner. A closed row has an empty copy rectangle that contains no
        // point, and an activation without a point skips the test, so both toggle.
        if (at && copyRect(row).translated(-visualRect(index).topLeft()).contains(*at)) {
            _copy(row);
            return;
        }
        // The key passed on is a reference into the model's rows, so a handler that replaces the
        // rows has to copy it first.
        if (onToggle) onToggle(_model->rows()[row].key);
    };
}

void LifeInsightFoundList::setRows(QList<FoundRow> rows) { _model->setRows(std::move(rows)); }

void LifeInsightFoundList::setOpen(const QString& key, bool open) {
    const QList<FoundRow>& rows = _model->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].key == key) _model->setOpen(i, open);
}

int LifeInsightFoundList::docLines(int row) const {
    if (row < 0 || row >= _model->rows().size()) return 0;
    return FoundGeometry(font(), _model->rows()[row], viewport()->width()).docs;
}

QString LifeInsightFoundList::moreText(int row) const {
    if (row < 0 || row >= _model->rows().size() || !_model->rows()[row].open) return {};
    return moreLine(*_model->rows()[row].item);
}

QRect LifeInsightFoundList::copyRect(int row) const {
    if (row < 0 || row >= _model->rows().size() || !_model->rows()[row].open) return {};
    const QRect r = visualRect(_model->index(row));
    const FoundGeometry g(font(), _model->rows()[row], r.width());
    return g.copyBox.translated(r.topLeft()).toAlignedRect();
}

// Copies the whole text with its line breaks, not just the lines an open row shows. The row is not
// checked here, so callers must pass a valid one.
void LifeInsightFoundList::_copy(int row) const { QGuiApplication::clipboard()->setText(_model->rows()[row].item->text); }

void LifeInsightFoundList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    // Taken before the base class sees the key, since Qt's item views answer Copy with the display
    // text, which is the title here. It works on closed rows too.
    if (event->matches(QKeySequence::Copy) && index.isValid()) {
        _copy(index.row());
        return;
    }
    PaintedRowsView::keyPressEvent(event);
}

} // namespace zelvora
