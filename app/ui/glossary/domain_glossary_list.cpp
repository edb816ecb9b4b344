#include "ui/glossary/domain_glossary_list.h"

#include "services/settings/l10n_service.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

namespace zelvora {

namespace {

constexpr int kDgHeaderHeight = 30;
constexpr int kDgTopLine = 26;
constexpr int kDgChipLine = 24;
constexpr int kDgPairLine = 26;
constexpr int kDgIndent = 28;
constexpr int kDgChipPx = 11;

const QColor kDgFolderInk(0x25, 0x63, 0xEB);
const QColor kDgCustomInk(0x68, 0x9F, 0x38);
const QColor kDgCurrentFill(0xFF, 0xF4, 0xD6);
const QColor kDgGrey(0x88, 0x88, 0x88);

QFont dgChipFont(const QFont& base, bool on) {
    QFont f = base;
    f.setPixelSize(kDgChipPx);
    f.setWeight(on ? QFont::DemiBold : QFont::Normal);
    return f;
}

QString dgChipText(int i, bool on) {
    return (on ? QStringLiteral("✓ ") : QStringLiteral("+ ")) +
           L10nService::instance().tr(QString::fromLatin1(DomainGlossaryList::features()[i].label));
}

QString dgDropText(const QString& code) { return DomainGlossaryList::pairLabel(code) + QStringLiteral(" ▾"); }

// Where each part of a line stands; painting and pressing both read it.
struct DgLineParts {
    QRect tick, name, lines, menu, src, arrow, tgt, pairMark;
    std::array<QRect, 3> chips;
};

DgLineParts dgPartsOf(const DomainListRow& row, const QRect& r, const QFont& font) {
    DgLineParts p;
    const int top = r.top() + 4;
    p.tick = QRect(r.left() + 6, top + 4, 18, 18);
    p.menu = QRect(r.right() - 26, top, 22, kDgTopLine - 2);
    QFont small = font;
    small.setPixelSize(12);
    const int linesW = QFontMetrics(small).horizontalAdvance(QString::number(row.lines)) + 6;
    p.lines = QRect(p.menu.left() - linesW - 2, top, linesW, kDgTopLine - 2);
    p.name = QRect(r.left() + kDgIndent, top, p.lines.left() - r.left() - kDgIndent - 4, kDgTopLine - 2);
    int x = r.left() + kDgIndent;
    const int chipTop = top + kDgTopLine;
    for (int i = 0; i < 3; ++i) {
        const int w = QFontMetrics(dgChipFont(font, row.features[size_t(i)])).horizontalAdvance(dgChipText(i, row.features[size_t(i)])) + 14;
        p.chips[size_t(i)] = QRect(x, chipTop, w, kDgChipLine - 4);
        x += w + 4;
    }
    if (row.hasPair) {
        const int pairTop = chipTop + kDgChipLine;
        const QFontMetrics fm(font);
        p.pairMark = QRect(r.left() + kDgIndent, pairTop, fm.horizontalAdvance(QStringLiteral("文A")) + 6, kDgPairLine - 4);
        p.src = QRect(p.pairMark.right() + 2, pairTop, fm.horizontalAdvance(dgDropText(row.src)) + 14, kDgPairLine - 4);
        p.arrow = QRect(p.src.right() + 2, pairTop, fm.horizontalAdvance(QStringLiteral("→")) + 8, kDgPairLine - 4);
        p.tgt = QRect(p.arrow.right() + 2, pairTop, fm.horizontalAdvance(dgDropText(row.tgt)) + 14, kDgPairLine - 4);
    }
    return p;
}

int dgRowHeight(const DomainListRow& row) {
    if (row.header) return kDgHeaderHeight;
    return 8 + kDgTopLine + kDgChipLine + (row.hasPair ? kDgPairLine : 0);
}

class DgListDelegate : public QStyledItemDelegate {
  public:
    DgListDelegate(const DomainListModel* model, QObject* parent) : QStyledItemDelegate(parent), _model(model) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return QSize(200, dgRowHeight(_model->rows()[index.row()]));
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const DomainListRow& row = _model->rows()[index.row()];
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (row.header) {
            paintHeader(p, option, row);
        } else {
            paintRow(p, option, row);
        }
        p->restore();
    }

  private:
    static void paintHeader(QPainter* p, const QStyleOptionViewItem& option, const DomainListRow& row) {
        const QRect r = option.rect.adjusted(0, 1, 0, -1);
        p->fillRect(r, QColor(0x25, 0x63, 0xEB, 26));
        QFont bold = option.font;
        bold.setBold(true);
        p->setFont(option.font);
        p->setPen(option.palette.color(QPalette::WindowText));
        p->drawText(QRect(r.left() + 6, r.top(), 20, r.height()), Qt::AlignCenter,
                    row.open ? QStringLiteral("📂") : QStringLiteral("📁"));
        const QString arrow = row.open ? QStringLiteral("▾") : QStringLiteral("▸");
        const QFontMetrics fm(option.font);
        const int arrowW = fm.horizontalAdvance(arrow) + 8;
        const QString count = QString::number(row.count);
        const int countW = fm.horizontalAdvance(count) + 8;
        p->drawText(QRect(r.right() - arrowW, r.top(), arrowW, r.height()), Qt::AlignCenter, arrow);
        p->drawText(QRect(r.right() - arrowW - countW, r.top(), countW, r.height()), Qt::AlignCenter, count);
        p->setFont(bold);
        p->setPen(kDgFolderInk);
        const QRect title(r.left() + 30, r.top(), r.width() - 30 - arrowW - countW - 4, r.height());
        p->drawText(title, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(bold).elidedText(row.title, Qt::ElideRight, title.width()));
    }

    static void paintRow(QPainter* p, const QStyleOptionViewItem& option, const DomainListRow& row) {
        const QRect r = option.rect;
        if (row.current) p->fillRect(r, kDgCurrentFill);
        const DgLineParts parts = dgPartsOf(row, r, option.font);
        QStyleOptionButton box;
        box.rect = parts.tick;
        box.state = QStyle::State_Enabled | (row.active ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, option.widget);

        QFont nameFont = option.font;
        if (row.active) nameFont.setBold(true);
        p->setFont(nameFont);
        p->setPen(row.custom ? kDgCustomInk : option.palette.color(QPalette::WindowText));
        p->drawText(parts.name, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(nameFont).elidedText(row.display, Qt::ElideRight, parts.name.width()));
        QFont small = option.font;
        small.setPixelSize(12);
        p->setFont(small);
        p->setPen(QColor(0x99, 0x99, 0x99));
        p->drawText(parts.lines, Qt::AlignRight | Qt::AlignVCenter, QString::number(row.lines));
        p->setFont(option.font);
        p->setPen(option.palette.color(QPalette::WindowText));
        p->drawText(parts.menu, Qt::AlignCenter, QStringLiteral("⋮"));

        for (int i = 0; i < 3; ++i) {
            const bool on = row.features[size_t(i)];
            const QColor colour = DomainGlossaryList::features()[size_t(i)].colour;
            const QRectF chip = QRectF(parts.chips[size_t(i)]).adjusted(0.5, 0.5, -0.5, -0.5);
            if (on) {
                QColor fill = colour;
                fill.setAlphaF(0.14);
                p->setBrush(fill);
                p->setPen(QPen(colour, 1));
            } else {
                p->setBrush(Qt::NoBrush);
                p->setPen(QPen(QColor(0xCC, 0xCC, 0xCC), 1));
            }
            p->drawRoundedRect(chip, 9, 9);
            p->setFont(dgChipFont(option.font, on));
            p->setPen(on ? colour : kDgGrey);
            p->drawText(parts.chips[size_t(i)], Qt::AlignCenter, dgChipText(i, on));
        }
        if (!row.hasPair) return;
        p->setFont(option.font);
        p->setPen(option.palette.color(QPalette::WindowText));
        p->drawText(parts.pairMark, Qt::AlignCenter, QStringLiteral("文A"));
        p->drawText(parts.arrow, Qt::AlignCenter, QStringLiteral("→"));
        for (const auto& [rect, code] : {std::pair{parts.src, row.src}, std::pair{parts.tgt, row.tgt}}) {
            p->setBrush(option.palette.color(QPalette::Button));
            p->setPen(QPen(QColor(0xBB, 0xBB, 0xBB), 1));
            p->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            p->setPen(option.palette.color(QPalette::ButtonText));
            p->drawText(rect, Qt::AlignCenter, dgDropText(code));
        }
    }

    const DomainListModel* _model;
};

} // namespace

void DomainListModel::setRows(QList<DomainListRow> rows) {
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

int DomainListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant DomainListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    const DomainListRow& row = _rows[index.row()];
    if (role == Qt::DisplayRole) return row.header ? row.title : row.display;
    if (role == Qt::UserRole) return row.header ? row.lang : row.name;
    return {};
}

const std::array<DomainGlossaryList::Feature, 3>& DomainGlossaryList::features() {
    static const std::array<Feature, 3> list = {Feature{"translate", "domainApplyTranslate", QColor(0x15, 0x65, 0xC0)},
                                                Feature{"refine", "domainApplyRefine", QColor(0x2E, 0x7D, 0x32)},
                                                Feature{"chat", "domainApplyChat", QColor(0x6A, 0x1B, 0x9A)}};
    return list;
}

QString DomainGlossaryList::pairLabel(const QString& code) {
    return QString(code).replace(QLatin1Char('_'), QLatin1Char('-')).toUpper();
}

DomainGlossaryList::DomainGlossaryList(QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("domainList"));
    _model = new DomainListModel(this);
    setModel(_model);
    setItemDelegate(new DgListDelegate(_model, this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
}

void DomainGlossaryList::setRows(QList<DomainListRow> rows) {
    const int scroll = verticalScrollBar()->value();
    _model->setRows(std::move(rows));
    verticalScrollBar()->setValue(scroll);
}

int DomainGlossaryList::indexOf(const QString& name) const {
    const QList<DomainListRow>& rows = _model->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (!rows[i].header && rows[i].name == name) return i;
    return -1;
}

QRect DomainGlossaryList::partRect(int row, const QString& part) const {
    if (row < 0 || row >= _model->rows().size()) return {};
    const QRect r = visualRect(_model->index(row, 0));
    if (part == QLatin1String("row")) return r;
    const DomainListRow& line = _model->rows()[row];
    if (line.header) return {};
    const DgLineParts p = dgPartsOf(line, r, font());
    if (part == QLatin1String("tick")) return p.tick;
    if (part == QLatin1String("name")) return p.name;
    if (part == QLatin1String("lines")) return p.lines;
    if (part == QLatin1String("menu")) return p.menu;
    if (part == QLatin1String("src")) return p.src;
    if (part == QLatin1String("tgt")) return p.tgt;
    for (size_t i = 0; i < 3; ++i)
        if (part == QLatin1String(features()[i].key)) return p.chips[i];
    return {};
}

void DomainGlossaryList::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !onPress) return;
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) return;
    const int row = index.row();
    QString part = QStringLiteral("row");
    QRect hit = visualRect(index);
    if (!_model->rows()[row].header) {
        static const char* kParts[] = {"tick", "menu", "translate", "refine", "chat", "src", "tgt"};
        for (const char* name : kParts) {
            const QRect r = partRect(row, QString::fromLatin1(name));
            if (!r.isEmpty() && r.contains(at)) {
                part = QString::fromLatin1(name);
                hit = r;
                break;
            }
        }
    }
    // The press may redraw the list; it runs after this event.
    const auto press = onPress;
    QMetaObject::invokeMethod(
        this, [press, row, part, hit] { press(row, part, hit); }, Qt::QueuedConnection);
}

} // namespace zelvora
