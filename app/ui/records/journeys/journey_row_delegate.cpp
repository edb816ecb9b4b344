/*
 * Measures and paints one stop row from the model's roles, keeping nothing between calls.
 * sizeHint, paint and the class's static rect functions build on the same heights, and the
 * screen's click handling asks those same functions, so a change to the layout has to reach all of
 * them or clicks will miss what is drawn. Painting goes from top to bottom: heading, timeline,
 * card, photo, texts, references and the line of actions.
 */
#include "ui/records/journeys/journey_row_delegate.h"

#include "ui/icons/icon_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantMap>
#include <algorithm>

namespace zelvora {

// Adds up the parts that paint uses. A row with a heading, no photo and two reference lines takes
// 114 + (3 * 16 + 4) + 30 = 196 px, and 226 when it is the last.
QSize JourneyRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool heading = !index.data(JourneyStopModel::HeadingRole).toString().isEmpty();
    // The last row carries the 30 px of space after the list.
    const bool last = index.row() == index.model()->rowCount() - 1;
    const int photo = index.data(JourneyStopModel::HasPhotoRole).toBool() ? photoHeight(index) : 0;
    return {option.rect.width(), kJsRowH + photo + refsHeight(index) + (heading ? kJsHeadingH : 0) + (last ? kJsTailSpace : 0)};
}

void JourneyRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // A copy that shrinks as the heading and the tail are taken off. The static rect functions
    // take off both themselves, so they must be given option.rect and not this.
    QRect r = option.rect;
    const QString heading = index.data(JourneyStopModel::HeadingRole).toString();
    if (!heading.isEmpty()) {
        QFont f = option.font;
        f.setPixelSize(14);
        f.setWeight(QFont::ExtraBold);
        p->setFont(f);
        p->setPen(QColor::fromRgb(JourneyStopRows::kGold));
        p->drawText(QRect(r.left() + 12, r.top(), r.width() - 24, kJsHeadingH), Qt::AlignLeft | Qt::AlignVCenter, heading);
        r.setTop(r.top() + kJsHeadingH);
    }
    const bool selected = index.data(JourneyStopModel::SelectedRole).toBool();
    const int row = index.row();
    const int last = index.model()->rowCount() - 1;
    // Timeline column.
    const int cx = r.left() + 8 + 17;
    const QColor line = QColor::fromRgb(0xDCD3BF);
    // The line comes in two pieces, 8 px above the circle and from 38 px, the circle's lower edge,
    // down to the row's end. Joined with the neighbours' pieces it looks unbroken; the first row
    // has none above and the last none below.
    if (row > 0) p->fillRect(QRect(cx - 1, r.top(), 2, 8), line);
    // Taken off before the card is measured, so that the last card is not 30 px taller than the
    // others.
    if (row == last) r.setBottom(r.bottom() - kJsTailSpace);
    if (row < last) p->fillRect(QRect(cx - 1, r.top() + 38, 2, r.height() - 38), line);
    const QRectF circle(cx - 15, r.top() + 8, 30, 30);
    p->setPen(selected ? QPen(Qt::white, 2) : Qt::NoPen);
    p->setBrush(index.data(JourneyStopModel::ColourRole).value<QColor>());
    p->drawEllipse(circle);
    QFont nf = option.font;
    nf.setPixelSize(12);
    nf.setBold(true);
    p->setFont(nf);
    p->setPen(Qt::white);
    p->drawText(circle, Qt::AlignCenter, QString::number(row + 1));
    // Card.
    const QRectF card(r.left() + 50, r.top() + 4, r.width() - 62, r.height() - 8);
    p->setPen(QPen(selected ? QColor::fromRgb(JourneyStopRows::kGold) : QColor::fromRgb(0xE4E0D6), 1));
    p->setBrush(selected ? QColor::fromRgb(0xFFFBF2) : QColor(Qt::white));
    p->drawRoundedRect(card, 14, 14);
    QRectF body = card;
    if (index.data(JourneyStopModel::HasPhotoRole).toBool()) {
        const int ph = photoHeight(index);
        const QRectF photoBox(card.left(), card.top(), card.width(), ph);
        const QPixmap photo = index.data(JourneyStopModel::PhotoRole).value<QPixmap>();
        if (!photo.isNull()) {
            p->save();
            QPainterPath clip;
            // The rounded shape reaches 14 px below the photo and is then cut at the photo's box,
            // so only the upper corners come out round and the lower edge meets the text straight.
            clip.addRoundedRect(photoBox.adjusted(0, 0, 0, 14), 14, 14);
            p->setClipPath(clip.intersected([&] { QPainterPath r; r.addRect(photoBox); return r; }()));
            p->drawPixmap(photoBox.toRect(), photo);
            p->restore();
            const QString credit = index.data(JourneyStopModel::CreditRole).toString();
            if (!credit.isEmpty()) {
                QFont cf = option.font;
                cf.setPointSizeF(9.5);
                const QFontMetrics cm(cf);
                // The chip is 10 px wider than its text and ends 4 px before the edge; cutting the
                // text to the width less 16 keeps the chip inside the photo.
                const QString shown = cm.elidedText(credit, Qt::ElideRight, int(photoBox.width() - 16));
                const QRectF chip(photoBox.right() - cm.horizontalAdvance(shown) - 14, photoBox.bottom() - cm.height() - 10,
                                  cm.horizontalAdvance(shown) + 10, cm.height() + 4);
                p->setPen(Qt::NoPen);
                p->setBrush(QColor(0, 0, 0, 97));
                p->drawRoundedRect(chip, 6, 6);
                p->setFont(cf);
                p->setPen(Qt::white);
                p->drawText(chip, Qt::AlignCenter, shown);
            }
        }
        // The room is taken even when the pixmap is null, because sizeHint counts it from
        // HasPhotoRole alone.
        body.setTop(body.top() + ph);
    }
    const QRectF text = body.adjusted(12, 8, -12, -8);
    QFont name = option.font;
    name.setPixelSize(15);
    name.setBold(true);
    p->setFont(name);
    p->setPen(QColor::fromRgb(0x1F3A44));
    const QFontMetrics nm(name);
    // Drawing at a point sets the baseline there, so the ascent is added to put the top of the
    // letters at the text's top.
    p->drawText(text.topLeft() + QPointF(0, nm.ascent()), nm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, int(text.width())));
    QFont small = option.font;
    small.setPixelSize(12);
    p->setFont(small);
    const QFontMetrics sm(small);
    p->setPen(QColor::fromRgb(0x6B8590));
    double y = text.top() + nm.height() + 4 + sm.ascent();
    const QString lineText = index.data(JourneyStopModel::LineRole).toString();
    // Without dates and place the event moves up into this line.
    if (!lineText.isEmpty()) {
        p->drawText(QPointF(text.left(), y), sm.elidedText(lineText, Qt::ElideRight, int(text.width())));
        y += sm.height() + 2;
    }
    p->setPen(QColor::fromRgb(0x1F3A44));
    p->drawText(QPointF(text.left(), y), sm.elidedText(index.data(JourneyStopModel::EventRole).toString(), Qt::ElideRight, int(text.width())));
    const QVariantList refs = index.data(JourneyStopModel::RefLinesRole).toList();
    if (!refs.isEmpty()) {
        QFont rf = small;
        rf.setWeight(QFont::DemiBold);
        p->setFont(rf);
        const QFontMetrics rm(rf);
        // The references start at a fixed height and not at y, so that a click can be matched to
        // them without measuring fonts.
        const int top = refsTop(option.rect, index);
        p->setPen(QColor::fromRgb(0x1F3A44));
        // The heading takes the first slot and entry k the slot k + 1: with top at 200 the heading
        // stands at 200 and the first entry at 216. Only the first entry's heading is read.
        p->drawText(QRect(int(text.left()), top, int(text.width()), kJsRefLineH), Qt::AlignLeft | Qt::AlignVCenter,
                    refs.first().toMap().value(QStringLiteral("heading")).toString());
        for (int k = 0; k < refs.size(); ++k) {
            const QVariantMap line = refs[k].toMap();
            const QString kind = line.value(QStringLiteral("kind")).toString();
            QFont lf = rf;
            lf.setUnderline(kind != QLatin1String("text"));
            p->setFont(lf);
            p->setPen(QColor::fromRgb(kind == QLatin1String("lib") ? 0x6A4BA1 : kind == QLatin1String("link") ? 0x1565C0 : 0x333333));
            const QRect at = refLineRect(option.rect, index, k);
            QString shown = line.value(QStringLiteral("text")).toString();
            const QString supports = line.value(QStringLiteral("supports")).toString();
            // The trailing text keeps its full width and the line before it is cut to what
            // remains, though never to less than 20 px.
            const int room = at.width() - (supports.isEmpty() ? 0 : rm.horizontalAdvance(supports));
            shown = rm.elidedText(shown, Qt::ElideRight, std::max(20, room));
            p->drawText(at, Qt::AlignLeft | Qt::AlignVCenter, shown);
            if (!supports.isEmpty()) {
                p->setFont(small);
                p->setPen(QColor::fromRgb(0x7A6A4F));
                p->drawText(at.adjusted(rm.horizontalAdvance(shown), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, supports);
            }
        }
        // The visit and source labels below are drawn in this font.
        p->setFont(small);
    }
    // The map search and the editor; the pencil is brown and filled on an edited stop.
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    // Half of the 18 px icon is taken off the centre of its click area.
    auto icon = [p](const QRect& at, const QPixmap& px) { p->drawPixmap(at.center() - QPoint(9, 9), px); };
    icon(googleRect(option.rect, index), IconPainter::pixmap(IconFamily::line, QStringLiteral("map"), QColor::fromRgb(JourneyStopRows::kTeal), 18, dpr));
    const bool edited = index.data(JourneyStopModel::EditedRole).toBool();
    icon(editRect(option.rect, index), edited ? IconPainter::pixmap(IconFamily::glyph, QStringLiteral("edit"), QColor::fromRgb(0xB07A2A), 18, dpr)
                                              : IconPainter::pixmap(IconFamily::glyph, QStringLiteral("edit"), QColor::fromRgb(JourneyStopRows::kTeal), 18, dpr));
    const bool visited = index.data(JourneyStopModel::VisitedRole).toBool();
    p->setPen(visited ? QColor::fromRgb(JourneyStopRows::kGreen) : QColor::fromRgb(0x6B8590));
    p->drawText(visitRect(option.rect, index), Qt::AlignRight | Qt::AlignVCenter, index.data(JourneyStopModel::VisitTextRole).toString());
    if (!index.data(JourneyStopModel::SourceRole).toString().isEmpty()) {
        p->setPen(QColor::fromRgb(JourneyStopRows::kTeal));
        p->drawText(sourceRect(option.rect, index), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("📖 ") + index.data(JourneyStopModel::SourceLabelRole).toString());
    }
    p->restore();
}

} // namespace zelvora
