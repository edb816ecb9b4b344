/*
 * Shows a finance report as a table with group bands, lines, subtotals and a grand total. The
 * model flattens the report's groups into one list of rows that point back by index, and answers
 * text, colours and keys through roles; the delegate and the header paint from those roles. The
 * view fixes row heights, cell spans and column widths, and passes a click on an ordinary line to
 * the callback. Spans are set once, in the constructor, from the model's rows and its first figure
 * column, so they must agree with where _spanText puts its labels.
 */
#include "ui/biz/frp_report_table.h"

#include "services/finance/biz_format.h"
#include "services/finance/frp_cells.h"
#include "services/finance/frp_options.h"
#include "services/settings/l10n_service.h"
#include "ui/biz/biz_ui.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTextLayout>

namespace zelvora {

namespace {

const QColor kFrtIncome(0x2A, 0x78, 0xD6);
const QColor kFrtExpense(0xD6, 0x3A, 0x3A);
const QColor kFrtViolet(0x8B, 0x5C, 0xF6);
const QColor kFrtDeepViolet(0x7C, 0x3A, 0xED);
const QColor kFrtLightViolet(0xA7, 0x8B, 0xFA);
const QColor kFrtTeal(0x0F, 0x76, 0x6E);
const QColor kFrtGreen(0x15, 0x80, 0x3D);
const QColor kFrtSlate(0x47, 0x55, 0x69);
const QColor kFrtAlert(0xB9, 0x1C, 0x1C);
const QColor kFrtHeadInk(0x64, 0x74, 0x8B);
const QColor kFrtInk(0x0F, 0x25, 0x40);
const QColor kFrtSpanGround(0xF1, 0xF5, 0xF9);
const QColor kFrtGrandGround(0xE2, 0xE8, 0xF0);
const QColor kFrtPlanGround(0xF5, 0xF3, 0xFF);
const QColor kFrtRule(0xE2, 0xE8, 0xF0);
constexpr int kFrtPadX = 8;
constexpr int kFrtPadY = 6;
// Carries a band's second, smaller text from the model to the delegate; it must differ from the
// other roles the model answers.
constexpr int kFrtMetaRole = Qt::UserRole + 20;

// A line without an entry never counts as projected.
bool frtIsProjected(const FrpLine& line) {
    return line.entry && line.entry->isForecast();
}

void frtDot(QPainter* p, const QPointF& topLeft, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(QRectF(topLeft, QSizeF(7, 7)), 2, 2);
    p->fillPath(path, color);
}

// At most two lines, the second cut with an ellipsis.
void frtTwoLines(QPainter* p, const QRectF& r, const QString& text, Qt::Alignment align) {
    // The line breaks are measured with the painter's current font, so callers must set the font
    // first.
    QTextLayout layout(text, p->font());
    layout.beginLayout();
    QStringList lines;
    int used = 0;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(r.width());
        // Trimming drops the space at the break, which would shift right-aligned text.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        used = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // When text is left after the second line, the whole rest is joined to that line and cut to
    // the width, so an ellipsis shows only on overflow.
    if (used < text.size() && !lines.isEmpty())
        lines.last() = p->fontMetrics().elidedText(lines.last() + text.mid(used), Qt::ElideRight, int(r.width()));
    const qreal h = p->fontMetrics().height();
    for (int i = 0; i < lines.size(); ++i)
        p->drawText(QRectF(r.left(), r.top() + i * h, r.width(), h), int(align | Qt::AlignVCenter), lines[i]);
}

// The header: grey, bold, two lines at most, a dot for the coloured columns.
class FrpTableHead : public QHeaderView {
  public:
    explicit FrpTableHead(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        setObjectName(QStringLiteral("frp-table-head"));
        setSectionsClickable(false);
        setHighlightSections(false);
    }

  protected:
    void paintSection(QPainter* p, const QRect& rect, int section) const override {
        p->save();
        p->fillRect(rect, kFrtSpanGround);
        p->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), kFrtRule);
        const QAbstractItemModel* m = model();
        const QString text = m->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        const auto align = Qt::Alignment(m->headerData(section, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
        const QVariant dot = m->headerData(section, Qt::Horizontal, FrpTableModel::DotRole);
        p->setFont(bizFontPx(font(), 12, true));
        p->setPen(kFrtHeadInk);
        QRectF inner = QRectF(rect).adjusted(kFrtPadX, kFrtPadY, -kFrtPadX, -kFrtPadY);
        if (dot.isValid()) {
            // The dot takes 7 px and a gap of 4, together 11. Capping the text width keeps the dot
            // inside the cell: with 100 px of room and a text of 140, w is 89 and a right-aligned
            // dot sits at the left edge.
            const qreal w = std::min<qreal>(p->fontMetrics().horizontalAdvance(text), inner.width() - 11);
            const qreal x = align & Qt::AlignRight ? inner.right() - w - 11 : inner.left();
            frtDot(p, QPointF(x, inner.bottom() - p->fontMetrics().height() / 2.0 - 3.5), dot.value<QColor>());
            if (align & Qt::AlignRight) inner.setRight(inner.right());
            else inner.setLeft(inner.left() + 11);
        }
        const qreal h = p->fontMetrics().height();
        // Labels stand on the bottom edge: a short one uses the lower line only, a long one fills
        // both, so last lines match across the header.
        const QRectF box(inner.left(), inner.bottom() - 2 * h, inner.width(), 2 * h);
        const bool fits = p->fontMetrics().horizontalAdvance(text) <= inner.width();
        if (fits) p->drawText(QRectF(inner.left(), inner.bottom() - h, inner.width(), h), int(align | Qt::AlignVCenter), text);
        else frtTwoLines(p, box, text, align);
        p->restore();
    }
};

} // namespace

// The report type decides first, then the group's key; "missing", for example, is an alert in the
// receipts report only. Unlisted types and the remaining keys end in green, teal or the type's
// single colour. The model hands the result out as the band's ground.
QColor frpGroupColor(const FrpReport& report, const QString& key) {
    const QString& type = report.options.type;
    if (type == QLatin1String("category") || type == QLatin1String("yoy")) {
        if (key == QLatin1String("income")) return kFrtIncome;
        if (key == QLatin1String("expense")) return kFrtExpense;
        return kFrtGreen;
    }
    if (type == QLatin1String("cashflow")) {
        if (key == QLatin1String("in")) return kFrtIncome;
        if (key == QLatin1String("out")) return kFrtExpense;
        return kFrtTeal;
    }
    if (type == QLatin1String("receipts")) return key == QLatin1String("missing") ? kFrtAlert : kFrtGreen;
    if (type == QLatin1String("recurring") || type == QLatin1String("forecast")) return kFrtViolet;
    if (type == QLatin1String("fund")) return kFrtSlate;
    return kFrtGreen;
}

// An empty result means that the column's header gets no dot.
std::optional<QColor> frpColumnColor(const QString& column) {
    if (column == QLatin1String("income")) return kFrtIncome;
    if (column == QLatin1String("expense")) return kFrtExpense;
    if (column == QLatin1String("forecast")) return kFrtViolet;
    if (column == QLatin1String("recurring")) return kFrtLightViolet;
    if (column == QLatin1String("balance")) return kFrtTeal;
    return std::nullopt;
}

// Base widths before any stretching, held in a table built on the first call. A column not listed
// gets 100.
int frpColumnWidth(const QString& column) {
    static const QHash<QString, int> widths = {
        {QStringLiteral("date"), 94},      {QStringLiteral("period"), 104},    {QStringLiteral("kind"), 80},
        {QStringLiteral("category"), 150}, {QStringLiteral("fundAccount"), 150}, {QStringLiteral("memo"), 220},
        {QStringLiteral("source"), 112},   {QStringLiteral("count"), 64},      {QStringLiteral("income"), 116},
        {QStringLiteral("expense"), 116},  {QStringLiteral("net"), 116},       {QStringLiteral("amount"), 116},
        {QStringLiteral("share"), 74},     {QStringLiteral("lastYear"), 116},  {QStringLiteral("change"), 112},
        {QStringLiteral("changePct"), 86}, {QStringLiteral("forecast"), 116},  {QStringLiteral("recurring"), 116},
        {QStringLiteral("expected"), 120}, {QStringLiteral("balance"), 126},   {QStringLiteral("receipts"), 88}};
    return widths.value(column, 100);
}

// --- model -------------------------------------------------------------------------------------

FrpTableModel::FrpTableModel(FrpReport report, QString currency, QObject* parent)
    : QAbstractTableModel(parent), _report(std::move(report)), _currency(std::move(currency)) {
    // Finds where the figures of the total rows begin: columns date, memo and income, with only
    // income numeric, give 2. A negative _firstFigure stands for a report without numeric columns.
    const QStringList& cols = _report.options.columns;
    for (int c = 0; c < cols.size(); ++c)
        if (frpIsNumberColumn(cols[c])) {
            _firstFigure = c;
            break;
        }
    // Runs on across groups. Edge rows use up a number too, so after one edge row the first
    // ordinary line has the key frp-row-1.
    int number = 0;
    for (int j = 0; j < _report.groups.size(); ++j) {
        const FrpGroup& g = _report.groups[j];
        // An edge group gets neither band nor subtotal, even in a grouped report. Two ordinary
        // groups of 2 and 3 lines, grouped, make 4 + 5 + 1 = 10 rows with the grand total.
        const bool banded = _report.grouped && !g.isEdge();
        if (banded) _rows.append({RowKind::band, j, -1, -1});
        for (int i = 0; i < g.lines.size(); ++i) {
            const bool edge = g.lines[i].isEdge();
            _rows.append({edge ? RowKind::edge : RowKind::line, j, i, number++});
        }
        if (banded) _rows.append({RowKind::subtotal, j, -1, -1});
    }
    // Added even when the report has no lines, so the table has at least one row. The -1 marks a
    // row without a line of its own.
    _rows.append({RowKind::grand, -1, -1, -1});
}

// Returns null for bands, subtotals, the grand total and rows out of range. Callers that use the
// result unchecked must know the row is a line or an edge. The pointer leads into the model's own
// report.
const FrpLine* FrpTableModel::lineAt(int r) const {
    if (r < 0 || r >= _rows.size()) return nullptr;
    const Row& row = _rows[r];
    if (row.line < 0) return nullptr;
    return &_report.groups[row.group].lines[row.line];
}

int FrpTableModel::rowCount(const QModelIndex& parent) const {
    // A table model has no children, so a valid parent has to yield 0.
    return parent.isValid() ? 0 : int(_rows.size());
}

int FrpTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_report.options.columns.size());
}

QString FrpTableModel::_spanText(const Row& row, int column) const {
    const QString& id = _report.options.columns[column];
    // The label goes in column 0, which the view stretches up to the first figure. When the
    // figures start in column 0 there is no place for a label and the row shows figures alone.
    const bool labelCell = _firstFigure < 0 ? column == 0 : (_firstFigure > 0 && column == 0);
    if (_firstFigure < 0 || column < _firstFigure) {
        if (!labelCell) return {};
        // The row number comes from the reference's position in _rows, so row must refer to an
        // element of that list; a copy would give a meaningless index.
        if (row.kind == RowKind::edge) return frpEdgeLabel(*lineAt(int(&row - _rows.constData())));
        return l10n().tr(row.kind == RowKind::grand ? QStringLiteral("srp_grandTotal") : QStringLiteral("srp_subtotal"));
    }
    if (row.kind == RowKind::edge) {
        // An edge row shows one figure, its balance, with 0 for an absent one; its other figure
        // cells stay blank.
        if (id != QLatin1String("balance")) return {};
        const FrpLine* line = lineAt(int(&row - _rows.constData()));
        return bizNum(line->balance.value_or(0));
    }
    // The grand total passes the report's totals and no group; a subtotal passes its group's
    // totals and the group itself.
    if (row.kind == RowKind::grand) return frpSumCell(_report, id, _report.totals, true, nullptr);
    const FrpGroup& g = _report.groups[row.group];
    return frpSumCell(_report, id, g.totals, false, &g);
}

// Follows the same cases as _spanText, because data() colours by this the text produced there. A
// new row kind or figure has to be handled in both. Label cells are never negative.
bool FrpTableModel::_spanNegative(const Row& row, int column) const {
    if (_firstFigure < 0 || column < _firstFigure) return false;
    const QString& id = _report.options.columns[column];
    if (row.kind == RowKind::edge) {
        const FrpLine* line = lineAt(int(&row - _rows.constData()));
        return id == QLatin1String("balance") && line->balance.value_or(0) < 0;
    }
    if (row.kind == RowKind::grand) return frpSumNegative(_report, id, _report.totals, true, nullptr);
    const FrpGroup& g = _report.groups[row.group];
    return frpSumNegative(_report, id, g.totals, false, &g);
}

QVariant FrpTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    const Row& row = _rows[index.row()];
    const QString& id = _report.options.columns[index.column()];
    // Kind, key and ground are answered first because they apply to the whole row, whatever the
    // column; the other roles depend on the row's kind.
    switch (role) {
    case KindRole:
        return int(row.kind);
    // Names that rowOfKey can search for. Groups are named by position, so the second one is
    // frp-group-1 and its subtotal frp-subtotal-1.
    case KeyRole:
        switch (row.kind) {
        case RowKind::band: return QStringLiteral("frp-group-%1").arg(row.group);
        case RowKind::subtotal: return QStringLiteral("frp-subtotal-%1").arg(row.group);
        case RowKind::grand: return QStringLiteral("frp-grand-total");
        case RowKind::edge: return QStringLiteral("frp-edge-") + lineAt(index.row())->dim;
        case RowKind::line: return QStringLiteral("frp-row-%1").arg(row.number);
        }
        return {};
    case GroundRole:
        switch (row.kind) {
        case RowKind::band: return frpGroupColor(_report, _report.groups[row.group].key);
        case RowKind::edge:
        case RowKind::subtotal: return kFrtSpanGround;
        case RowKind::grand: return kFrtGrandGround;
        // Only projected lines are tinted; for other lines the invalid value tells the delegate to
        // fill nothing.
        case RowKind::line: return frtIsProjected(*lineAt(index.row())) ? QVariant(kFrtPlanGround) : QVariant();
        }
        return {};
    default:
        break;
    }
    if (row.kind == RowKind::band) {
        if (role == Qt::DisplayRole) return frpGroupLabel(_report, _report.groups[row.group]);
        if (role == kFrtMetaRole) return frpGroupMeta(_report.groups[row.group]);
        return {};
    }
    if (row.kind != RowKind::line) {
        switch (role) {
        case Qt::DisplayRole: return _spanText(row, index.column());
        case Qt::TextAlignmentRole:
            // Aligned by position, not by column type, so everything from the first figure onwards
            // sits right, including a text column that follows it.
            return int((_firstFigure >= 0 && index.column() >= _firstFigure ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        case Qt::ForegroundRole: return _spanNegative(row, index.column()) ? QVariant(kFrtAlert) : QVariant();
        case BoldRole: return true;
        default: return {};
        }
    }
    const FrpLine& line = *lineAt(index.row());
    const FrpGroup& group = _report.groups[row.group];
    switch (role) {
    case Qt::DisplayRole: return frpCell(_report, group, line, id);
    case Qt::TextAlignmentRole:
        // Aligned to the top because memo and category may take two lines; the other cells then
        // level with their first line.
        return int((frpIsNumberColumn(id) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    case Qt::ForegroundRole: {
        const auto c = FrpReportTable::cellColor(line, id);
        return c ? QVariant(*c) : QVariant();
    }
    case BoldRole:
        // Bold marks one case, a receipts cell in the alert colour. An empty colour compares
        // unequal, so ordinary cells stay regular.
        return id == QLatin1String("receipts") && FrpReportTable::cellColor(line, id) == kFrtAlert;
    case DotRole:
        if (id != QLatin1String("kind") || !line.entry) return {};
        // Tested before income, so a projected income gets the violet dot and not the blue one.
        if (line.entry->isForecast()) return kFrtViolet;
        return frpIsIncome(*line.entry) ? kFrtIncome : kFrtExpense;
    default: return {};
    }
}

QVariant FrpTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= _report.options.columns.size()) return {};
    const QString& id = _report.options.columns[section];
    if (role == Qt::DisplayRole) return frpColumnLabel(id, _currency);
    if (role == Qt::TextAlignmentRole) return int((frpIsNumberColumn(id) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBottom);
    if (role == DotRole) {
        const auto c = frpColumnColor(id);
        return c ? QVariant(*c) : QVariant();
    }
    return {};
}

// --- delegate ----------------------------------------------------------------------------------

void FrpTableDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    ++_painted;
    p->save();
    const QRect r = option.rect;
    // The kind is read first because a band has a layout of its own and returns early.
    const auto kind = FrpTableModel::RowKind(index.data(FrpTableModel::KindRole).toInt());
    const QVariant ground = index.data(FrpTableModel::GroundRole);
    if (kind == FrpTableModel::RowKind::band) {
        const QColor c = ground.value<QColor>();
        QColor soft = c;
        soft.setAlphaF(0.09);
        // The view spans a band over all columns, so r is the full row and the tint and the 4 px
        // stripe run across it in one call.
        p->fillRect(r, soft);
        p->fillRect(QRect(r.left(), r.top(), 4, r.height()), c);
        const QString label = index.data(Qt::DisplayRole).toString();
        const QFont bold = bizFontPx(option.font, 13, true);
        p->setFont(bold);
        p->setPen(kFrtInk);
        const QRect inner = r.adjusted(4 + kFrtPadX, 0, -kFrtPadX, 0);
        const QString shown = p->fontMetrics().elidedText(label, Qt::ElideRight, inner.width());
        p->drawText(inner, int(Qt::AlignLeft | Qt::AlignVCenter), shown);
        // Measured while the bold font is still set; after the change to the smaller font the
        // width would be too short and the two texts would overlap.
        const int after = p->fontMetrics().horizontalAdvance(shown) + 10;
        p->setFont(bizFontPx(option.font, 11, false));
        p->setPen(kFrtHeadInk);
        p->drawText(inner.adjusted(after, 0, 0, 0), int(Qt::AlignLeft | Qt::AlignVCenter),
                    p->fontMetrics().elidedText(index.data(kFrtMetaRole).toString(), Qt::ElideRight, inner.width() - after));
        p->restore();
        return;
    }
    if (ground.isValid()) p->fillRect(r, ground.value<QColor>());
    // Only ordinary lines get a rule below; totals and edges stand out by their ground.
    if (kind == FrpTableModel::RowKind::line) p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), kFrtRule);
    const QString text = index.data(Qt::DisplayRole).toString();
    const auto align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    const QVariant fg = index.data(Qt::ForegroundRole);
    p->setFont(bizFontPx(option.font, 13, index.data(FrpTableModel::BoldRole).toBool()));
    p->setPen(fg.isValid() ? fg.value<QColor>() : kFrtInk);
    QRectF inner = QRectF(r).adjusted(kFrtPadX, kFrtPadY, -kFrtPadX, -kFrtPadY);
    const qreal lineH = p->fontMetrics().height();
    const QVariant dot = index.data(FrpTableModel::DotRole);
    if (dot.isValid()) {
        const qreal w = std::min<qreal>(p->fontMetrics().horizontalAdvance(text), inner.width() - 11);
        const qreal x = align & Qt::AlignRight ? inner.right() - w - 11 : inner.left();
        // Centres the 7 px dot on the first text line: with a line height of 17 it starts 5 px
        // below the inner top. Cells without top alignment centre it in the whole cell.
        const qreal y = align & Qt::AlignTop ? inner.top() + lineH / 2 - 3.5 : inner.center().y() - 3.5;
        frtDot(p, QPointF(x, y), dot.value<QColor>());
        // Right-aligned text keeps its box because the dot stands to its left.
        if (!(align & Qt::AlignRight)) inner.setLeft(inner.left() + 11);
    }
    const QString column = index.model()->headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString();
    const auto* model = qobject_cast<const FrpTableModel*>(index.model());
    // Column ids come from the report, since header labels are display text. Under another kind of
    // model the id is empty and the text stays on one line.
    const QString id = model ? model->report().options.columns.value(index.column()) : QString();
    // Wrapping is limited to the two columns for which the view's constructor makes rows two lines
    // high; in another column the second line could run out of the row.
    const bool twoLines = kind == FrpTableModel::RowKind::line &&
                          (id == QLatin1String("memo") || id == QLatin1String("category")) &&
                          p->fontMetrics().horizontalAdvance(text) > inner.width();
    Q_UNUSED(column);
    if (twoLines) {
        // The vertical flags are removed because frtTwoLines adds its own centring within each
        // line.
        frtTwoLines(p, QRectF(inner.left(), inner.top(), inner.width(), 2 * lineH), text, align & Qt::AlignHorizontal_Mask);
    } else {
        const QString shown = p->fontMetrics().elidedText(text, Qt::ElideRight, int(inner.width()));
        // Centring in a box one line high has the effect of top alignment, so one call serves both
        // cases.
        const QRectF box = align & Qt::AlignTop ? QRectF(inner.left(), inner.top(), inner.width(), lineH) : inner;
        p->drawText(box, int((align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter), shown);
    }
    p->restore();
}

QSize FrpTableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Covers a single line. The view's rows get their height from the fixed section size, not from
    // this hint.
    return QSize(100, QFontMetrics(bizFontPx(option.font, 13, false)).height() + 2 * kFrtPadY + (index.isValid() ? 0 : 0));
}

// --- view --------------------------------------------------------------------------------------

FrpReportTable::FrpReportTable(const FrpReport& report, const QString& currency,
                               std::function<void(const FinanceEntry&)> onOpen, QWidget* parent)
    : QTableView(parent), _model(new FrpTableModel(report, currency, this)), _delegate(new FrpTableDelegate(this)),
      _onOpen(std::move(onOpen)) {
    setObjectName(QStringLiteral("frp-report-table"));
    setHorizontalHeader(new FrpTableHead(this));
    setModel(_model);
    setItemDelegate(_delegate);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    // Every row one height: the view then places rows by arithmetic, not by measuring each.
    const int lineH = QFontMetrics(bizFontPx(font(), 13, false)).height();
    const QStringList& cols = report.options.columns;
    const bool twoLines = cols.contains(QStringLiteral("memo")) || cols.contains(QStringLiteral("category"));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // With a line height of 17, rows are 2 * 17 + 12 = 46 px when memo or category is shown,
    // otherwise 29.
    verticalHeader()->setDefaultSectionSize((twoLines ? 2 * lineH : lineH) + 2 * kFrtPadY);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Matches the two lines plus padding that paintSection lays out, whether or not a label needs
    // both.
    horizontalHeader()->setFixedHeight(2 * QFontMetrics(bizFontPx(font(), 12, true)).height() + 2 * kFrtPadY);
    const int n = _model->columnCount();
    const int f = _model->firstFigureColumn();
    // A band spans the whole row, and so does a total in a report without figures. Otherwise the
    // label spans the columns before the first figure: with six columns and f 3 it covers columns
    // 0 to 2. With f at 0 or 1 there is nothing to join, and ordinary lines keep separate cells.
    for (int r = 0; r < _model->rowCount(); ++r) {
        const auto kind = _model->row(r).kind;
        if (kind == FrpTableModel::RowKind::line || n < 2) continue;
        if (kind == FrpTableModel::RowKind::band || f < 0) setSpan(r, 0, 1, n);
        else if (f > 1) setSpan(r, 0, 1, f);
    }
    connect(this, &QAbstractItemView::clicked, this, &FrpReportTable::_tapped);
    _applyWidths();
}

QList<int> FrpReportTable::columnWidths(const QStringList& columns, int offered) {
    QList<int> widths;
    int sum = 0;
    for (const QString& c : columns) {
        widths.append(frpColumnWidth(c));
        sum += widths.last();
    }
    // The spare width goes whole to the first of these columns the report has. Date, memo and
    // income need 94 + 220 + 116 = 430, so at 600 the memo grows by 170 to 390. With none of them
    // the space stays empty. In a narrower view the base widths hold and the table scrolls
    // sideways.
    if (offered > sum)
        for (const char* stretch : {"memo", "category", "fundAccount", "period"}) {
            const qsizetype at = columns.indexOf(QString::fromLatin1(stretch));
            if (at < 0) continue;
            widths[at] += offered - sum;
            break;
        }
    return widths;
}

// An empty result leaves the delegate's default ink. The alert colour answers before violet, and
// data() also uses it to decide on bold receipts cells.
std::optional<QColor> FrpReportTable::cellColor(const FrpLine& line, const QString& column) {
    if (column == QLatin1String("net") && line.net() < 0) return kFrtAlert;
    if (column == QLatin1String("change")) {
        const auto change = line.change();
        if (change && *change < 0) return kFrtAlert;
    }
    if (column == QLatin1String("balance") && line.balance && *line.balance < 0) return kFrtAlert;
    if (column == QLatin1String("expected") && line.expected() < 0) return kFrtAlert;
    // Flags an actual expense without receipts. Income, projected entries and lines without an
    // entry are not marked.
    if (column == QLatin1String("receipts") && line.entry && !frpIsIncome(*line.entry) && !line.entry->isForecast() &&
        line.entry->receipts.isEmpty())
        return kFrtAlert;
    // Zero amounts keep the default ink, so the colour marks only lines that have such an amount.
    if (column == QLatin1String("forecast") && line.forecast() != 0) return kFrtViolet;
    if (column == QLatin1String("recurring") && line.recurring() != 0) return kFrtDeepViolet;
    if ((column == QLatin1String("kind") || column == QLatin1String("source")) && line.entry && line.entry->isForecast())
        return kFrtViolet;
    return std::nullopt;
}

// Sums the columns as they stand, including any stretch given by _applyWidths.
int FrpReportTable::tableWidth() const {
    int sum = 0;
    for (int c = 0; c < _model->columnCount(); ++c) sum += columnWidth(c);
    return sum;
}

// Searches from the top and returns the first match, or -1. Each step builds a key string, so the
// cost grows with the number of rows.
int FrpReportTable::rowOfKey(const QString& key) const {
    for (int r = 0; r < _model->rowCount(); ++r)
        if (_model->index(r, 0).data(FrpTableModel::KeyRole).toString() == key) return r;
    return -1;
}

QSize FrpReportTable::sizeHint() const {
    const int rows = _model->rowCount();
    // Asks for room for at most 18 rows; a longer report scrolls inside the view.
    const int body = std::min(rows, 18) * verticalHeader()->defaultSectionSize();
    return QSize(tableWidth(), horizontalHeader()->height() + body + 2);
}

void FrpReportTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    _applyWidths();
}

void FrpReportTable::_applyWidths() {
    // Uses the viewport's width, not the widget's, so a visible scroll bar doesn't make the
    // stretched column too wide.
    const QList<int> widths = columnWidths(_model->report().options.columns, viewport()->width());
    for (int c = 0; c < widths.size(); ++c) setColumnWidth(c, widths[c]);
}

void FrpReportTable::_tapped(const QModelIndex& index) {
    // Bands, edges, subtotals and the grand total ignore clicks.
    if (!index.isValid() || _model->row(index.row()).kind != FrpTableModel::RowKind::line) return;
    const FrpLine* line = _model->lineAt(index.row());
    // Lines without an entry have nothing to open, and entries whose source is "forecast" are not
    // passed on.
    if (!line || !line->entry || line->entry->source == QLatin1String("forecast")) return;
    // An empty callback makes the table read-only to clicks. The entry is passed by reference, so
    // a callback that keeps it has to copy it.
    if (_onOpen) _onOpen(*line->entry);
}

} // namespace zelvora
