#include "ui/writing/memo_strip_row_delegate.h"

#include "ui/theme/scaled_font.h"
#include "ui/writing/memo_strip_list_model.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace zelvora {

namespace {
constexpr int kMargin = 3;   // around the note
constexpr int kPad = 6;      // inside the note
constexpr int kBox = 16;     // selection box, done and close buttons
constexpr int kLink = 12;
constexpr int kMaxLines = 4;
const QColor kNote(0xFF, 0xF8, 0xD6);
const QColor kGold(0xE0, 0xB8, 0x4A);
const QColor kBlue(0x2F, 0x6B, 0xD8);
const QColor kBrown(0x8D, 0x5B, 0x2E);
const QColor kGreen(0x2E, 0x8B, 0x3D);

QFont smallFont(const QFont& base, bool bold = false) {
    QFont f = base;
    scaleFontSize(f, base, 0.8);
    f.setBold(bold);
    return f;
}

QRect contentRect(const QRect& row) {
    const QRect note = row.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const int left = note.left() + kPad + kBox + 4 + kLink + 2;
    const int right = note.right() - kPad - 2 * kBox - 6;
    return QRect(QPoint(left, note.top() + kPad), QPoint(right, note.bottom() - kPad));
}

// Lines of `text` laid out in `width`, at most four, the last cut with an ellipsis.
QStringList wrapped(const QString& text, const QFont& font, int width) {
    QStringList lines;
    if (width <= 10) return lines;
    QTextLayout layout(text, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    const QFontMetrics fm(font);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (lines.size() == kMaxLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines << fm.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}
} // namespace

QRect MemoStripRowDelegate::partRect(const QRect& row, Part part) {
    const QRect note = row.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const int cy = note.center().y();
    switch (part) {
    case Part::select:
        return QRect(note.left() + kPad, cy - kBox / 2, kBox, kBox);
    case Part::done:
        return QRect(note.right() - kPad - 2 * kBox - 2, cy - kBox / 2, kBox, kBox);
    case Part::remove:
        return QRect(note.right() - kPad - kBox + 1, cy - kBox / 2, kBox, kBox);
    case Part::content:
        return contentRect(row);
    case Part::none:
        break;
    }
    return {};
}

MemoStripRowDelegate::Part MemoStripRowDelegate::partAt(const QRect& row, const QPoint& pos) {
    for (Part p : {Part::select, Part::done, Part::remove})
        if (partRect(row, p).adjusted(-3, -3, 3, 3).contains(pos)) return p;
    if (row.adjusted(kMargin, kMargin, -kMargin, -kMargin).contains(pos)) return Part::content;
    return Part::none;
}

QSize MemoStripRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = option.rect.width() > 0 ? option.rect.width() : 200;
    const QRect content = contentRect(QRect(0, 0, width, 1000));
    const QFontMetrics fm(option.font);
    int h = 0;
    if (!index.data(MemoStripListModel::SourceRole).toString().isEmpty()) h += QFontMetrics(smallFont(option.font)).height();
    h += int(std::max<qsizetype>(1, wrapped(index.data().toString(), option.font, content.width()).size())) * fm.height();
    if (!index.data(MemoStripListModel::ExtraRole).toString().isEmpty())
        h += QFontMetrics(smallFont(option.font, true)).height();
    return {width, std::max(h, kBox) + 2 * (kPad + kMargin)};
}

void MemoStripRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const QRectF note = QRectF(row.adjusted(kMargin, kMargin, -kMargin, -kMargin)).adjusted(0.5, 0.5, -0.5, -0.5);
    p->setPen(QPen(kGold, 1));
    p->setBrush(kNote);
    p->drawRoundedRect(note, 4, 4);

    const bool selected = index.data(MemoStripListModel::SelectedRole).toBool();
    const bool done = index.data(MemoStripListModel::DoneRole).toBool();
    const bool linked = index.data(MemoStripListModel::HasParagraphRole).toBool();

    const QRect box = partRect(row, Part::select);
    p->setPen(QPen(selected ? kBlue : QColor(Qt::gray), 1.4));
    p->setBrush(selected ? kBlue : Qt::transparent);
    p->drawRoundedRect(QRectF(box).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    if (selected) {
        p->setPen(QPen(Qt::white, 1.8));
        p->drawPolyline(QPolygonF({QPointF(box.left() + 4, box.center().y()), QPointF(box.left() + 7, box.bottom() - 4),
                                   QPointF(box.right() - 3, box.top() + 4)}));
    }
    if (linked) {
        const QRectF link(box.right() + 4, box.center().y() - kLink / 2.0, kLink, kLink);
        p->setPen(QPen(kBlue, 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(link.left(), link.top() + 3, 7, 5), 2.5, 2.5);
        p->drawRoundedRect(QRectF(link.left() + 5, link.top() + 4, 7, 5), 2.5, 2.5);
    }

    const QRect content = contentRect(row);
    int y = content.top();
    const QString source = index.data(MemoStripListModel::SourceRole).toString();
    if (!source.isEmpty()) {
        const QFont f = smallFont(option.font);
        const QFontMetrics fm(f);
        p->setFont(f);
        p->setPen(kBrown);
        p->drawText(QRect(content.left(), y, content.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(source, Qt::ElideRight, content.width()));
        y += fm.height();
    }
    QFont textFont = option.font;
    textFont.setStrikeOut(done);
    textFont.setUnderline(!done && linked);
    p->setFont(textFont);
    p->setPen(done ? QColor(Qt::gray) : linked ? kBlue : option.palette.color(QPalette::Text));
    const QFontMetrics tfm(option.font);
    for (const QString& line : wrapped(index.data().toString(), option.font, content.width())) {
        p->drawText(QRect(content.left(), y, content.width(), tfm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += tfm.height();
    }
    const QString extra = index.data(MemoStripListModel::ExtraRole).toString();
    if (!extra.isEmpty()) {
        const QFont f = smallFont(option.font, true);
        const QFontMetrics fm(f);
        p->setFont(f);
        p->setPen(kGreen);
        p->drawText(QRect(content.left(), y, content.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(extra, Qt::ElideRight, content.width()));
    }

    const QRectF doneBox = QRectF(partRect(row, Part::done)).adjusted(1.5, 1.5, -1.5, -1.5);
    if (done) {
        p->setPen(Qt::NoPen);
        p->setBrush(kGreen);
        p->drawEllipse(doneBox);
        p->setPen(QPen(Qt::white, 1.8));
        p->drawPolyline(QPolygonF({QPointF(doneBox.left() + 3, doneBox.center().y()),
                                   QPointF(doneBox.center().x() - 1, doneBox.bottom() - 3.5),
                                   QPointF(doneBox.right() - 3, doneBox.top() + 3.5)}));
    } else {
        p->setPen(QPen(Qt::gray, 1.4));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(doneBox);
    }
    const QRectF close = QRectF(partRect(row, Part::remove)).adjusted(4, 4, -4, -4);
    p->setPen(QPen(Qt::gray, 1.5));
    p->drawLine(close.topLeft(), close.bottomRight());
    p->drawLine(close.topRight(), close.bottomLeft());
    p->restore();
}

} // namespace zelvora
