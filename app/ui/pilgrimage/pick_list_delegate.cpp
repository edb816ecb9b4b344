/*
 * Measures and paints the rows straight from the model's text, without a widget for each.
 * sizeHint() and paint() take fonts, spacing and text heights from the same helpers, _metrics()
 * and _laid(), so that a row's text lands in the room kept for it. The results stay in mutable
 * caches: a model reset drops the per-row ones, a new font or style drops them all, and a new
 * width drops the row heights alone. _metrics() has to come before _laid(), because it may empty
 * what _laid() has stored.
 */
#include "ui/pilgrimage/pick_list_delegate.h"

#include "ui/pilgrimage/pick_list_model.h"
#include "ui/theme/scaled_font.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <optional>

namespace zelvora {

namespace {

const QColor kPdGrey(0x6B, 0x85, 0x90);
constexpr int kPdSide = 4;
constexpr int kPdTop = 8;
// The second line shows at most this many lines.
constexpr int kPdSubLines = 3;
// What a plain-text label lays its text out with: left, tabs expanded, wrapped on request.
constexpr int kPdLaidOut = Qt::AlignLeft | Qt::TextExpandTabs;

// As a label paints: centred in its height, on the side the text runs from.
int pdPaintFlags(const QString& text, int extra) {
    // Direction follows the text itself, not the widget: for right-to-left text AlignLeft becomes
    // AlignRight, and the force flag makes the drawing run the same way.
    const bool rtl = text.isRightToLeft();
    const int align = QStyle::visualAlignment(rtl ? Qt::RightToLeft : Qt::LeftToRight, Qt::Alignment(kPdLaidOut | Qt::AlignVCenter | extra));
    return align | (rtl ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
}

int pdSubHeight(const QString& sub, const QFont& font, int width, int cap) {
    if (sub.isEmpty()) return 0;
    const int h = QFontMetrics(font).boundingRect(QRect(0, 0, width, 2000), kPdLaidOut | Qt::TextWordWrap, sub).height();
    return std::min(h, cap);
}

} // namespace

PickListDelegate::PickListDelegate(PickListModel* model, QObject* parent) : QStyledItemDelegate(parent), _model(model) {
    // Both caches are indexed by row, so rows replaced by setRows() would otherwise keep the
    // heights of the old texts; -1 marks a row not measured yet.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        _laidRows.assign(size_t(_model->rowCount()), Laid());
        _rowHeights.assign(size_t(_model->rowCount()), -1);
    });
}

const PickListDelegate::Metrics& PickListDelegate::_metrics(const QWidget* view) const {
    const QFont base = view ? view->font() : QFont();
    const QStyle* style = view ? view->style() : nullptr;
    // The flag is needed besides the comparison: with no view and the default font, the first call
    // would match the initial members and return empty metrics.
    if (_metricsKept && base == _metricsFont && style == _metricsStyle) return _kept;
    _metricsKept = true;
    _metricsFont = base;
    _metricsStyle = style;
    // What was laid out in the old fonts is laid out again.
    _laidRows.assign(_laidRows.size(), Laid());
    // No real width is -1, so the next sizeHint() counts every row height again.
    _heightsWidth = -1;
    Metrics& m = _kept;
    m = Metrics();
    m.title = base;
    m.title.setBold(true);
    m.sub = base;
    scaleFontSize(m.sub, m.sub, 0.9);
    m.subMax = QFontMetrics(m.sub).lineSpacing() * kPdSubLines + 2;
    // As a box layout of two labels spaces them.
    if (style) {
        m.spacing = style->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, view);
        // A style may answer -1 and decide by the pair of controls instead; the max below covers a
        // second negative answer. combinedLayoutSpacing() takes a non-const widget, hence the
        // cast.
        if (m.spacing < 0) m.spacing = style->combinedLayoutSpacing(QSizePolicy::Label, QSizePolicy::Label, Qt::Vertical, nullptr, const_cast<QWidget*>(view));
    }
    m.spacing = std::max(0, m.spacing);
    return m;
}

const PickListDelegate::Laid& PickListDelegate::_laid(int row, const Metrics& m) const {
    // Growing the vector can move its rows, so a returned reference holds until a call for a row
    // beyond the end.
    if (size_t(row) >= _laidRows.size()) _laidRows.resize(size_t(row) + 1);
    Laid& laid = _laidRows[size_t(row)];
    if (laid.title < 0) {
        const PickRow& r = _model->row(row);
        laid.title = QFontMetrics(m.title).boundingRect(QRect(0, 0, 2000, 2000), kPdLaidOut, r.title).height();
        // An empty subtitle leaves its width and height at -1, which would pass for a line that
        // fits, so callers test for empty text first.
        if (!r.subtitle.isEmpty()) {
            const QRect natural = QFontMetrics(m.sub).boundingRect(QRect(0, 0, 2000, 2000), kPdLaidOut | Qt::TextWordWrap, r.subtitle);
            laid.subWidth = natural.width();
            laid.subHeight = natural.height();
        }
    }
    return laid;
}

int PickListDelegate::_subHeight(int row, const Metrics& m, int inner) const {
    const PickRow& r = _model->row(row);
    if (r.subtitle.isEmpty()) return 0;
    const Laid& laid = _laid(row, m);
    // Lines no wider than the row wrap nowhere: their height is the unwrapped one.
    if (laid.subWidth <= inner) return std::min(laid.subHeight, m.subMax);
    return pdSubHeight(r.subtitle, m.sub, inner, m.subMax);
}

int PickListDelegate::_rowWidth(const QStyleOptionViewItem& option) const {
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(option.widget)) return area->viewport()->width();
    return option.rect.width();
}

QSize PickListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    if (!index.isValid() || row >= _model->rowCount()) return {};
    const int width = _rowWidth(option);
    if (width != _heightsWidth) {
        _heightsWidth = width;
        _rowHeights.assign(size_t(_model->rowCount()), -1);
    }
    if (size_t(row) >= _rowHeights.size()) _rowHeights.resize(size_t(row) + 1, -1);
    // The reference stays good through the calls below: they may reset _laidRows and _heightsWidth
    // but do not resize _rowHeights.
    int& h = _rowHeights[size_t(row)];
    if (h < 0) {
        const Metrics& m = _metrics(option.widget);
        const PickRow& r = _model->row(row);
        // With a title of 18, a spacing of 6 and a second line of 30 the row is 8 + 18 + 8 + 6 +
        // 30 = 70 high, and without a subtitle 34.
        h = kPdTop + _laid(row, m).title + kPdTop;
        if (!r.subtitle.isEmpty()) h += m.spacing + _subHeight(row, m, width - 2 * kPdSide);
    }
    // No wider than the view, so that a row spans it.
    return QSize(0, h);
}

void PickListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= _model->rowCount()) return;
    const PickRow& r = _model->row(index.row());
    const QWidget* view = option.widget;
    const QStyle* style = view ? view->style() : QApplication::style();
    const Metrics& m = _metrics(view);
    const QRect box = option.rect;
    painter->save();
    if (option.state & QStyle::State_Selected) {
        // The row the keys have reached: a light tint of the selection colour.
        QColor tint = option.palette.color(QPalette::Highlight);
        tint.setAlpha(40);
        painter->fillRect(box, tint);
    }
    const int inner = box.width() - 2 * kPdSide;
    const int titleH = _laid(index.row(), m).title;
    const QRect titleRect(box.x() + kPdSide, box.y() + kPdTop, inner, titleH);
    painter->setFont(m.title);
    const QFontMetrics titleFm(m.title);
    const QString title = titleFm.horizontalAdvance(r.title) > inner ? titleFm.elidedText(r.title, Qt::ElideRight, inner) : r.title;
    // The flags come from the whole title, so cutting it cannot change the side it is drawn on.
    style->drawItemText(painter, titleRect, pdPaintFlags(r.title, 0), option.palette, true, title, QPalette::WindowText);
    if (!r.subtitle.isEmpty()) {
        const QRect subRect(box.x() + kPdSide, titleRect.bottom() + 1 + m.spacing, inner, _subHeight(index.row(), m, inner));
        QPalette pal = option.palette;
        pal.setColor(QPalette::WindowText, kPdGrey);
        painter->setFont(m.sub);
        painter->setClipRect(subRect);
        const int flags = pdPaintFlags(r.subtitle, Qt::TextWordWrap);
        const QFontMetrics subFm(m.sub);
        const Laid& laid = _laid(index.row(), m);
        // The full height is compared with the capped one to find overflow. With a line spacing of
        // 15 the cap is 3 * 15 + 2 = 47, so three lines of 45 fit and four of 60 go on to the
        // layout.
        const int full = laid.subWidth <= inner ? laid.subHeight
                                                : subFm.boundingRect(QRect(0, 0, inner, 2000), kPdLaidOut | Qt::TextWordWrap, r.subtitle).height();
        QList<QTextLine> lines;
        QString text;
        // Each QTextLine points into the layout, so the layout is declared out here to outlive the
        // block that fills the list.
        std::optional<QTextLayout> layout;
        if (full > subRect.height()) {
            // Taller than its box: lines of a fallback font may be, three of them still show whole.
            text = r.subtitle;
            // QTextLayout breaks lines at a line separator, not at a newline.
            text.replace(QLatin1Char('\n'), QChar::LineSeparator);
            layout.emplace(text, m.sub);
            QTextOption to;
            to.setWrapMode(QTextOption::WordWrap);
            to.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
            layout->setTextOption(to);
            layout->beginLayout();
            qreal y = 0;
            // Stops once four lines are stored: the fourth is not drawn and just proves that the
            // text goes past three.
            for (QTextLine line = layout->createLine(); line.isValid() && lines.size() <= kPdSubLines; line = layout->createLine()) {
                line.setLineWidth(inner);
                line.setPosition(QPointF(0, y));
                y += line.height() + subFm.leading();
                lines << line;
            }
            layout->endLayout();
        }
        if (lines.size() <= kPdSubLines) {
            style->drawItemText(painter, subRect, flags, pal, true, r.subtitle, QPalette::WindowText);
        } else {
            // More than three lines: the first ones from the top, the third ending in an ellipsis.
            painter->setPen(kPdGrey);
            const int lineFlags = pdPaintFlags(r.subtitle, 0) & ~Qt::AlignVCenter;
            for (int i = 0; i < kPdSubLines; ++i) {
                const QTextLine& line = lines.at(i);
                const bool last = i + 1 == kPdSubLines;
                // The last line takes all the remaining text, not just its own part, so that
                // elidedText() has something to cut.
                QString part = last ? text.mid(line.textStart()) : text.mid(line.textStart(), line.textLength());
                part.replace(QChar::LineSeparator, QLatin1Char(' '));
                part = part.trimmed();
                if (last) part = subFm.elidedText(part, Qt::ElideRight, inner);
                const QRect at(subRect.x(), subRect.y() + int(line.y()), inner, int(std::ceil(line.height())));
                painter->drawText(at, lineFlags, part);
            }
        }
    }
    painter->restore();
}

} // namespace zelvora
