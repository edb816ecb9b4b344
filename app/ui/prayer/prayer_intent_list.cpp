/*
 * Shows prayer intentions as painted cards, each with a tick box, a name, an optional second line
 * and an edit icon. setRows hands the rows to the model, and the delegate measures and paints from
 * the model's row structs rather than through data(), which serves text, tooltips, accessibility
 * and check state. Clicks and keys arrive through the callbacks set in the list's constructor,
 * which pass the row's intent to onToggle or onOpen.
 */
#include "ui/prayer/prayer_intent_list.h"

#include "services/settings/l10n_service.h"
#include "ui/icons/icon_painter.h"
#include "ui/prayer/prayer_ui.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <cmath>

namespace zelvora {

namespace {

constexpr int kPadLeft = 10, kPadRight = 12, kPadY = 8, kEditSide = 18;

// One line each for the name and the note, cut with "…" (the tooltip and the accessible text
// carry the whole): a day can hold a hundred intentions, and wrapping each to measure its
// height cost more than the frame.
struct IntentGeometry {
    QFont whoFont, subFont;
    qreal textLeft, textWidth;
    bool hasSub;
    qreal height;

    // Offsets count from the card's left edge. The text starts at 10 + kBoxSide + 8 and leaves 8 +
    // 18 + 12 pixels on its right for a gap, the icon and the padding, so its width is the card's
    // minus kBoxSide minus 56, but at least 20 in a very narrow view. The taller of text and box
    // sets the height, with 8 pixels above and below.
    IntentGeometry(const QFont& base, const PrayerIntentRow& r, int width)
        : whoFont(rowFont(base, 14, true)), subFont(rowFont(base, 12)), hasSub(!r.sub.isEmpty()) {
        whoFont.setStrikeOut(r.done);
        textLeft = kPadLeft + PrayerIntentList::kBoxSide + 8;
        textWidth = std::max<qreal>(width - textLeft - 8 - kEditSide - kPadRight, 20);
        qreal text = QFontMetricsF(whoFont).height();
        if (hasSub) text += 2 + QFontMetricsF(subFont).height();
        height = kPadY + std::max<qreal>(text, PrayerIntentList::kBoxSide) + kPadY;
    }
};

class PrayerIntentDelegate : public QStyledItemDelegate {
  public:
    PrayerIntentDelegate(PrayerIntentList* view, PrayerIntentModel* model) : QStyledItemDelegate(view), _view(view), _model(model) {}

    // The gap between cards is part of the row height, except in the last row, and paint takes the
    // same gap off again; a change to one needs the same change to the other.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int width = option.rect.width() > 0 ? option.rect.width() : _view->viewport()->width();
        const IntentGeometry g(option.font, _model->rows()[size_t(index.row())], width);
        const bool last = index.row() == _model->rowCount() - 1;
        return {width, int(std::ceil(g.height)) + (last ? 0 : PrayerIntentList::kGap)};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        using namespace prayerui;
        const PrayerIntentRow& r = _model->rows()[size_t(index.row())];
        const bool last = index.row() == _model->rowCount() - 1;
        const QRect rect = option.rect.adjusted(0, 0, 0, last ? 0 : -PrayerIntentList::kGap);
        const IntentGeometry g(option.font, r, rect.width());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const bool hover = index == _view->hovered();
        const bool focus = option.state & QStyle::State_HasFocus;
        const QRectF card = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
        // Focus outranks hover for the border, while the hover fill shows in either case.
        paintCard(*p, QRectF(rect), 12, hover ? QColor(0xFB, 0xFA, 0xFD) : QColor(Qt::white), focus ? kPrayerAccent : hover ? QColor(0xCC, 0xC6, 0xD8) : QColor(0xE4, 0xE0, 0xEC), focus ? 1.5 : 1);
        const QRectF box(card.left() + kPadLeft, card.top() + kPadY, PrayerIntentList::kBoxSide, PrayerIntentList::kBoxSide);
        paintTickBox(*p, box.adjusted(2, 2, -2, -2), r.done, kPrayerGreen, kPrayerGrey);
        const qreal x = card.left() + g.textLeft;
        p->setPen(kPrayerInk);
        const qreal used = paintElidedLines(*p, QRectF(x, card.top() + kPadY, g.textWidth, card.height()), r.who, g.whoFont, 1);
        if (g.hasSub) {
            p->setPen(kPrayerGrey);
            paintElidedLines(*p, QRectF(x, card.top() + kPadY + used + 2, g.textWidth, card.height()), r.sub, g.subFont, 1);
        }
        IconPainter::paint(*p, IconFamily::glyph, QStringLiteral("edit_note"), kPrayerGrey,
                           QRectF(card.right() - kPadRight - kEditSide, card.center().y() - kEditSide / 2.0, kEditSide, kEditSide));
        p->restore();
    }

  private:
    PrayerIntentList* _view;
    PrayerIntentModel* _model;
};

} // namespace

// The swap must stay between the two reset calls, so that views drop their indexes to the old
// rows.
void PrayerIntentModel::setRows(std::vector<PrayerIntentRow> rows) {
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

QVariant PrayerIntentModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(_rows.size())) return {};
    const PrayerIntentRow& r = _rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return r.who;
    case Qt::AccessibleTextRole: return r.sub.isEmpty() ? r.who : r.who + QStringLiteral(", ") + r.sub;
    case Qt::ToolTipRole: return plainToolTip(r.sub.isEmpty() ? r.who : r.who + QLatin1Char('\n') + r.sub);
    case Qt::CheckStateRole: return r.done ? Qt::Checked : Qt::Unchecked;
    case PaintedRowsView::actsRole: return true;
    }
    return {};
}

// The model and the delegate are children of the list and are deleted with it; setItemDelegate
// itself takes no ownership.
PrayerIntentList::PrayerIntentList(QWidget* parent) : PaintedRowsView(parent), _model(new PrayerIntentModel(this)) {
    setObjectName(QStringLiteral("prayerIntentList"));
    setModel(_model);
    setItemDelegate(new PrayerIntentDelegate(this, _model));
    onActivate = [this](const QModelIndex& index, std::optional<QPoint> at) {
        if (index.row() >= int(_model->rows().size())) return;
        const nlohmann::ordered_json intent = _model->rows()[size_t(index.row())].intent; // the action may replace the rows
        // The position is relative to the row, so the box is moved to the row's origin: it starts
        // at (10, 8), and the 6 pixel margin makes a click at (5, 3) count. Without a position the
        // row opens.
        const bool onBox = at && boxRect(index.row()).translated(-visualRect(index).topLeft()).adjusted(-6, -6, 6, 6).contains(*at);
        // A hit on the box does not fall through to onOpen, even when onToggle is not set.
        if (onBox) {
            if (onToggle) onToggle(intent);
        } else if (onOpen) {
            onOpen(intent);
        }
    };
    onMarkKey = [this](const QModelIndex& index) {
        if (index.row() < int(_model->rows().size()) && onToggle) onToggle(_model->rows()[size_t(index.row())].intent);
    };
}

void PrayerIntentList::setRows(std::vector<PrayerIntentRow> rows) {
    _model->setRows(std::move(rows));
}

// The result is in viewport coordinates, as visualRect gives them. paint places the box with the
// same paddings, so both must change together.
QRect PrayerIntentList::boxRect(int row) const {
    const QRect r = visualRect(_model->index(row));
    return QRect(r.left() + kPadLeft, r.top() + kPadY, kBoxSide, kBoxSide);
}

} // namespace zelvora
