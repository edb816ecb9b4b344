/*
 * Shows calendar cards as painted rows instead of building a widget for each card. The view holds
 * a list model of cards and a delegate that measures and paints them; both steps build the same
 * geometry from the card, the font and the width, so the height reserved and the drawing agree.
 * Setting new cards resets the model. The two callbacks installed in the constructor look the card
 * up by its row and run one of its two actions.
 */
#include "ui/calendar/calendar_cards_view.h"

#include "ui/icons/icon_painter.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace zelvora {

namespace {

const QColor kCardInk(0x22, 0x22, 0x22);
const QColor kCardGrey(0x80, 0x80, 0x80);
const QColor kCardBadgeFill(0xFD, 0xF3, 0xE3);
const QColor kCardBadgeInk(0x9D, 0x6C, 0x1F);
const QColor kCardAccent(0x1D, 0x60, 0x73);
// The painting and markRect both place the mark from kPadX, so a change here moves the drawn mark
// and its click area together.
constexpr int kPadX = 10, kPadY = 8, kTile = 36;

// Where the texts of a card stand, for its height and its painting alike.
struct CardGeometry {
    QFont badgeFont, dateFont, titleFont, subFont;
    qreal textLeft = 0, textWidth = 0;
    int titleLines = 1, subLines = 0;
    qreal badgeHeight = 0, height = 0;

    CardGeometry(const QFont& base, const CalendarCard& c, int width)
        : badgeFont(rowFont(base, 11, true)), dateFont(rowFont(base, 11, false)), titleFont(rowFont(base, 14, true)),
          subFont(rowFont(base, 12, false)) {
        // Text starts at 10 + 36 + 10 = 56. In a card 300 wide, a mark takes 22 + 10 more from the
        // right, leaving 258 - 56 = 202 for text; without one it gets 234. The floor of 20 keeps
        // the width positive in a very narrow view.
        textLeft = kPadX + kTile + kPadX;
        const qreal right = width - kPadX - (c.trailing != CalendarCard::none ? CalendarCardsView::kMarkSide + kPadX : 0);
        textWidth = std::max<qreal>(right - textLeft, 20);
        // The limits of 2 and 3 lines must match those paint gives to paintElidedLines, or the
        // text would not fit the height reserved here.
        titleLines = wrappedLineCount(c.title, titleFont, textWidth, 2);
        subLines = wrappedLineCount(c.subtitle, subFont, textWidth, 3);
        badgeHeight = QFontMetricsF(badgeFont).height() + 2;
        qreal text = badgeHeight + 2 + titleLines * QFontMetricsF(titleFont).height();
        if (subLines > 0) text += 2 + subLines * QFontMetricsF(subFont).height();
        height = kPadY + std::max<qreal>(kTile, text) + kPadY;
    }
};

class CalendarCardDelegate : public QStyledItemDelegate {
  public:
    CalendarCardDelegate(CalendarCardsView* view, CalendarCardsModel* model) : QStyledItemDelegate(view), _view(view), _model(model) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The view says the width when it asks for its own height; the list's own layout does not.
        const int width = option.rect.width() > 0 ? option.rect.width() : _view->viewport()->width();
        const CalendarCard& c = _model->cards()[index.row()];
        const CardGeometry g(option.font, c, width);
        const bool last = index.row() == _model->rowCount() - 1;
        // Rounding up avoids cutting off a fraction of a pixel: 70.2 becomes 71, then 79 with the
        // gap. The last row has no gap, and paint uses the same test before taking it off.
        return {width, int(std::ceil(g.height)) + (last ? 0 : CalendarCardsView::kGap)};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const CalendarCard& c = _model->cards()[index.row()];
        const bool last = index.row() == _model->rowCount() - 1;
        const QRect rect = option.rect.adjusted(0, 0, 0, last ? 0 : -CalendarCardsView::kGap);
        const CardGeometry g(option.font, c, rect.width());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // A card with neither action shows no hover, so it does not look clickable.
        const bool hover = index == _view->hovered() && (c.onTap || c.onTrailing);
        const bool focus = option.state & QStyle::State_HasFocus;
        const QRectF card = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
        paintCard(*p, QRectF(rect), 12, hover ? QColor(0xFA, 0xFA, 0xFA) : QColor(Qt::white), focus ? kCardAccent : hover ? QColor(0xC8, 0xC8, 0xC8) : QColor(0xE6, 0xE6, 0xE6), focus ? 1.5 : 1);
        const QRectF tile(card.left() + kPadX, card.top() + kPadY, kTile, kTile);
        p->setPen(Qt::NoPen);
        p->setBrush(c.iconBg);
        p->drawRoundedRect(tile, 8, 8);
        IconPainter::paint(*p, IconFamily::line, c.icon, c.iconFg, tile.adjusted(8, 8, -8, -8));

        const qreal x = card.left() + g.textLeft;
        const QFontMetricsF bm(g.badgeFont);
        const QRectF badge(x, card.top() + kPadY, bm.horizontalAdvance(c.badge) + 12, g.badgeHeight);
        p->setBrush(kCardBadgeFill);
        p->drawRoundedRect(badge, 6, 6);
        p->setFont(g.badgeFont);
        p->setPen(kCardBadgeInk);
        p->drawText(badge, Qt::AlignCenter, c.badge);
        p->setFont(g.dateFont);
        p->setPen(kCardGrey);
        // The date gets what the badge leaves of the text column. A long badge can leave nothing,
        // so the width stops at 0 instead of going negative.
        const QRectF dateBox(badge.right() + 6, badge.top(), std::max<qreal>(x + g.textWidth - badge.right() - 6, 0), badge.height());
        p->drawText(dateBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(g.dateFont).elidedText(c.dateText, Qt::ElideRight, dateBox.width()));
        p->setPen(kCardInk);
        const qreal titleTop = badge.bottom() + 2;
        const qreal used = paintElidedLines(*p, QRectF(x, titleTop, g.textWidth, card.height()), c.title, g.titleFont, 2);
        if (g.subLines > 0) {
            p->setPen(kCardGrey);
            paintElidedLines(*p, QRectF(x, titleTop + used + 2, g.textWidth, card.height()), c.subtitle, g.subFont, 3);
        }
        if (c.trailing != CalendarCard::none) {
            const QRectF mark(card.right() - kPadX - CalendarCardsView::kMarkSide, card.center().y() - CalendarCardsView::kMarkSide / 2.0,
                              CalendarCardsView::kMarkSide, CalendarCardsView::kMarkSide);
            if (c.trailing == CalendarCard::tick) {
                paintTickBox(*p, mark.adjusted(3, 3, -3, -3), c.checked, kCardAccent, kCardGrey);
            } else {
                p->setFont(rowFont(option.font, 18, false));
                p->setPen(kCardInk);
                p->drawText(mark, Qt::AlignCenter, QStringLiteral("⊕"));
            }
        }
        p->restore();
    }

  private:
    CalendarCardsView* _view;
    CalendarCardsModel* _model;
};

} // namespace

void CalendarCardsModel::setCards(QList<CalendarCard> cards) {
    // The reset tells views to drop the indexes that belonged to the old cards.
    beginResetModel();
    _cards = std::move(cards);
    endResetModel();
}

QVariant CalendarCardsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _cards.size()) return {};
    const CalendarCard& c = _cards[index.row()];
    switch (role) {
    case Qt::DisplayRole: return c.title;
    case Qt::AccessibleTextRole: {
        QStringList parts{c.badge, c.dateText, c.title};
        if (!c.subtitle.isEmpty()) parts << c.subtitle;
        return parts.join(QStringLiteral(", "));
    }
    case Qt::AccessibleDescriptionRole: return c.trailingTip;
    case Qt::ToolTipRole: return c.trailing != CalendarCard::none ? plainToolTip(c.trailingTip) : QVariant();
    case Qt::CheckStateRole:
        // Cards without a tick give no value at all, so they are not reported as unticked boxes.
        if (c.trailing != CalendarCard::tick) return {};
        return c.checked ? Qt::Checked : Qt::Unchecked;
    case PaintedRowsView::actsRole: return bool(c.onTap) || bool(c.onTrailing);
    }
    return {};
}

CalendarCardsView::CalendarCardsView(QWidget* parent) : PaintedRowsView(parent), _model(new CalendarCardsModel(this)) {
    setModel(_model);
    setItemDelegate(new CalendarCardDelegate(this, _model));
    onActivate = [this](const QModelIndex& index, std::optional<QPoint> at) {
        if (index.row() >= _model->cards().size()) return;
        const CalendarCard c = _model->cards()[index.row()]; // the action may replace the cards
        // `at` is measured from the row's top left, so the mark is first moved out of view
        // coordinates. Six pixels more on each side turn the 22 pixel mark into a 34 pixel target.
        const bool onMark = at && c.trailing != CalendarCard::none &&
                            markRect(index.row()).translated(-visualRect(index).topLeft()).adjusted(-6, -6, 6, 6).contains(*at);
        // A click on the mark does not fall through to the body, even when the mark has no action.
        // A click on a body without onTap does nothing, but an activation without a position runs
        // onTrailing there.
        if (onMark || !c.onTap) {
            if (c.onTrailing && (onMark || !at)) c.onTrailing();
        } else {
            c.onTap();
        }
    };
    onMarkKey = [this](const QModelIndex& index) {
        if (index.row() >= _model->cards().size()) return;
        const CalendarCard c = _model->cards()[index.row()];
        if (c.onTrailing) c.onTrailing();
        else if (c.onTap) c.onTap();
    };
}

void CalendarCardsView::setCards(QList<CalendarCard> cards) {
    _model->setCards(std::move(cards));
}

QRect CalendarCardsView::markRect(int row) const {
    // A row 300 wide and 60 high at the origin, with another below it, ends at y 51 once the gap
    // is off; the mark then stands at x 299 - 10 - 22 = 267 and y 25 - 11 = 14. Cards without a
    // mark get a rectangle too, so the caller has to check `trailing`.
    QRect r = visualRect(_model->index(row));
    if (row < _model->rowCount() - 1) r.setBottom(r.bottom() - kGap);
    return QRect(r.right() - kPadX - kMarkSide, r.center().y() - kMarkSide / 2, kMarkSide, kMarkSide);
}

} // namespace zelvora
