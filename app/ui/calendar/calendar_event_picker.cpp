/*
 * Lets the user tick calendar events in a bottom sheet and hands the ticked ones back to a waiting
 * coroutine. The model keeps the ticks as a set of event ids, the delegate draws them, and clicks
 * change them only through the model, whose signal refreshes the count on the share button.
 * Sharing closes the sheet with the chosen ids and the close button with an empty answer. The
 * coroutine then matches the ids against its own copy of the events.
 */
#include "ui/calendar/calendar_event_picker.h"

#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/bottom_sheet.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// A dense check row: the title on one elided line and the date under it.
class CalendarPickDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const QFontMetrics fm(option.font);
        // The 14 is 6 above the title, 2 between the lines and 6 below the date, the offsets paint
        // uses. The height depends on the font alone, which is what lets the list assume uniform
        // row sizes.
        return {option.rect.width(), fm.height() * 2 + 14};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        const QRect r = option.rect;
        if (option.state & QStyle::State_MouseOver) painter->fillRect(r, QColor(0xF2, 0xF4, 0xF6));
        QStyleOptionButton box;
        const int side = 18;
        box.rect = QRect(r.left() + 12, r.center().y() - side / 2, side, side);
        box.state = QStyle::State_Enabled |
                    (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter);
        const QFontMetrics fm(option.font);
        // In a row 300 wide starting at 0, the box spans 12 to 29, the text starts at 41 and the
        // title gets 299 - 41 - 12 = 246 pixels before it is elided.
        const int left = box.rect.right() + 12;
        const QRect titleRect(left, r.top() + 6, r.right() - left - 12, fm.height());
        painter->setFont(option.font);
        painter->setPen(QColor(0x22, 0x22, 0x22));
        painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, titleRect.width()));
        painter->setPen(QColor(0x88, 0x88, 0x88));
        painter->drawText(titleRect.translated(0, fm.height() + 2), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(CalendarEventPickModel::dateTextRole).toString());
        painter->restore();
    }
};

// The Korean text is used as it stands when the interface language is exactly "ko"; for every
// other language the English text goes through tF.
QString calPickPair(const char* ko, const char* en) {
    L10nService& l10n = L10nService::instance();
    return l10n.uiLanguage() == QLatin1String("ko") ? QString::fromUtf8(ko) : l10n.tF(QString::fromUtf8(en), {});
}

} // namespace

CalendarEventPickModel::CalendarEventPickModel(QList<CommunityEvent> events, QObject* parent)
    : QAbstractListModel(parent), _events(std::move(events)) {}

int CalendarEventPickModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_events.size());
}

QVariant CalendarEventPickModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _events.size()) return {};
    const CommunityEvent& e = _events[index.row()];
    switch (role) {
    case Qt::DisplayRole: return e.title;
    case Qt::CheckStateRole: return _chosen.contains(e.id) ? Qt::Checked : Qt::Unchecked;
    case dateTextRole: return dateText(e.date.date());
    default: return {};
    }
}

QString CalendarEventPickModel::dateText(const QDate& date) {
    // Month and day are padded to two digits, so 5 March 2024 gives 2024-03-05 whatever the
    // interface language.
    return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month(), 2, 10, QChar(u'0')).arg(date.day(), 2, 10, QChar(u'0'));
}

void CalendarEventPickModel::toggle(int row) {
    if (row < 0 || row >= _events.size()) return;
    const QString& id = _events[row].id;
    // remove() reports whether the id was in the set, so a chosen event is unticked by this call
    // and any other is added.
    if (!_chosen.remove(id)) _chosen.insert(id);
    const QModelIndex i = index(row);
    Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
    Q_EMIT chosenChanged();
}

void CalendarEventPickModel::toggleAll() {
    // A partial choice is filled up first: with 2 of 5 events chosen, one call gives 5 and the
    // next gives 0.
    if (allChosen()) {
        _chosen.clear();
    } else {
        for (const CommunityEvent& e : _events) _chosen.insert(e.id);
    }
    // An empty list has no first or last row to name, so only chosenChanged goes out.
    if (!_events.isEmpty()) Q_EMIT dataChanged(index(0), index(int(_events.size()) - 1), {Qt::CheckStateRole});
    Q_EMIT chosenChanged();
}

QList<CommunityEvent> CalendarEventPickModel::chosen() const {
    QList<CommunityEvent> out;
    // The set has no order of its own, so the list is walked to keep its order.
    for (const CommunityEvent& e : _events)
        if (_chosen.contains(e.id)) out << e;
    return out;
}

CalendarEventPicker::CalendarEventPicker(QList<CommunityEvent> events, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("calendarEventPicker"));
    L10nService& l10n = L10nService::instance();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 8, 12, 12);
    col->setSpacing(6);

    auto* head = new QHBoxLayout;
    auto* title = new QLabel(l10n.tr(QStringLiteral("wqmExportBox")), this);
    title->setObjectName(QStringLiteral("pickTitle"));
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(16);
    title->setFont(f);
    head->addWidget(title, 1);
    auto* all = new QPushButton(l10n.tr(QStringLiteral("wqmSelectAll")), this);
    all->setObjectName(QStringLiteral("pickSelectAll"));
    all->setFlat(true);
    head->addWidget(all);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("pickClose"));
    close->setAutoRaise(true);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(calPickPair("닫기", "Close"));
    head->addWidget(close);
    col->addLayout(head);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    col->addWidget(divider);

    _model = new CalendarEventPickModel(std::move(events), this);
    _list = new QListView(this);
    _list->setObjectName(QStringLiteral("pickList"));
    _list->setModel(_model);
    _list->setItemDelegate(new CalendarPickDelegate(_list));
    _list->setUniformItemSizes(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMouseTracking(true);
    // The ticks live in the model, so the view's own selection is off and a click reaches toggle
    // through the connection below.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    col->addWidget(_list, 1);

    _shareButton = new QPushButton(this);
    _shareButton->setObjectName(QStringLiteral("pickShare"));
    _shareButton->setMinimumHeight(40);
    _shareButton->setStyleSheet(QStringLiteral("QPushButton { background: #1D6073; color: white; border-radius: 8px; }"));
    col->addWidget(_shareButton);

    connect(_list, &QListView::clicked, this, [this](const QModelIndex& i) { _model->toggle(i.row()); });
    connect(all, &QPushButton::clicked, _model, &CalendarEventPickModel::toggleAll);
    // The count follows the model's signal, so single clicks and select all share one path to the
    // button.
    connect(_model, &CalendarEventPickModel::chosenChanged, this, [this] { _updateShare(); });
    connect(_shareButton, &QPushButton::clicked, this, [this] { _share(); });
    // The invalid answer becomes an empty id list in pickCalendarEvents, which then returns
    // nothing.
    connect(close, &QToolButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    _updateShare();
}

void CalendarEventPicker::_updateShare() {
    _shareButton->setText(L10nService::instance().tr(QStringLiteral("wqmShare")) + QStringLiteral(" (") +
                          QString::number(_model->chosenCount()) + QLatin1Char(')'));
}

void CalendarEventPicker::_share() {
    // The button stays enabled with nothing chosen; pressing it then shows a hint for two seconds
    // and leaves the sheet open.
    if (_model->chosenCount() == 0) {
        TimedSnackBarOptions o;
        o.duration = std::chrono::seconds(2);
        TimedSnackBar::showIn(this, L10nService::instance().tr(QStringLiteral("wqmPickFirst")), o);
        return;
    }
    QStringList ids;
    for (const CommunityEvent& e : _model->chosen()) ids << e.id;
    ModalOverlay::finishFrom(this, ids);
}

QCoro::Task<std::optional<QList<CommunityEvent>>> pickCalendarEvents(QWidget* from, QList<CommunityEvent> events) {
    // The picker gets a copy, because `events` is needed again after the wait to turn ids back
    // into events. It is a by-value parameter, so it lives in the coroutine's frame until then; a
    // reference could dangle.
    auto* picker = new CalendarEventPicker(events);
    // Seven tenths of the window's height, as the sheet's own limit allows.
    if (QWidget* w = from ? from->window() : nullptr) picker->setMinimumHeight(int(w->height() * 0.7));
    const auto opened = BottomSheet::open(from, picker);
    // The answer carries the chosen ids, so the picker may be gone by the time this resumes.
    const QStringList ids = (co_await opened).toStringList();
    if (ids.isEmpty()) co_return std::nullopt;
    // The set spares a scan of all the ids for each event, which matters when thousands are
    // chosen.
    const QSet<QString> wanted(ids.begin(), ids.end());
    QList<CommunityEvent> chosen;
    for (const CommunityEvent& e : events)
        if (wanted.contains(e.id)) chosen << e;
    co_return chosen;
}

} // namespace zelvora
