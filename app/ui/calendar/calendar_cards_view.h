#pragma once

#include "ui/common/painted_rows_view.h"

#include <QAbstractListModel>
#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <functional>

namespace zelvora {

// One card of the day panel or the month list: an icon tile, a badge and the date, a title of up
// to two lines and a subtitle of up to three, and at the right a tick or an add mark.
struct CalendarCard {
    enum Trailing { none, tick, add };
    QString name; // what the card is ("prayCard", "intentCard", "holyCard", "itemCard")
    QString kind; // which prayer, or "fast"
    QString icon;
    QColor iconBg, iconFg;
    QString badge;
    QDate date;
    QString dateText;
    QString title;
    QString subtitle;
    Trailing trailing = none;
    bool checked = false;
    QString trailingTip; // what the tick or add mark does
    std::function<void()> onTap;      // the card's body
    std::function<void()> onTrailing; // its tick or add mark
};

class CalendarCardsModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;
    void setCards(QList<CalendarCard> cards);
    const QList<CalendarCard>& cards() const { return _cards; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_cards.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    QList<CalendarCard> _cards;
};

// A run of cards as painted rows. A click on the tick or add mark runs its action, elsewhere the
// card's; Enter runs the card's (the mark's where the body has none), Space the mark's.
class CalendarCardsView : public PaintedRowsView {
    Q_OBJECT
  public:
    static constexpr int kGap = 8;
    static constexpr int kMarkSide = 22;

    explicit CalendarCardsView(QWidget* parent = nullptr);
    void setCards(QList<CalendarCard> cards);
    const QList<CalendarCard>& cards() const { return _model->cards(); }
    // The tick or add mark of a row, in the view's coordinates.
    QRect markRect(int row) const;

  private:
    CalendarCardsModel* _model;
};

} // namespace zelvora
