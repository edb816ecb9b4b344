/*
 * Builds and fills the calendar tab of the prayer screen, a month of days above the intentions of
 * one selected day, and runs the dialog that adds, changes or deletes an intention. _month and
 * _selDay are the shared state: the arrows, a tap on a day and a saved intention change them and
 * then call _rebuild. _calendarTab creates the widgets and stores them in _cal, and _fillCalendar
 * writes texts, dots and rows into them, so _cal has to be set first. Done marks lie inside each
 * intention, keyed by day, so a repeating one can be done on one date and open on another.
 */
#include "ui/prayer/prayer_meditation_screen.h"

#include "services/library/bilingual_text.h"
#include "services/records/json_list_store.h"
#include "services/records/prayer_collections.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/icons/icon_painter.h"
#include "ui/prayer/prayer_intent_dialog.h"
#include "ui/prayer/prayer_intent_list.h"
#include "ui/prayer/prayer_month_grid.h"
#include "ui/prayer/prayer_ui.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace zelvora {

using prayerui::kPrayerAccent;
using prayerui::kPrayerGreen;
using prayerui::kPrayerGrey;
using prayerui::kPrayerInk;
using prayerui::prayerLabel;

namespace {

using PrayerJson = nlohmann::ordered_json;

// `dayKey` is the day's ymd(), made once for all the intentions of a day.
bool prayerDoneOn(const PrayerJson& intent, const std::string& dayKey) {
    const PrayerJson* done = JsonText::member(intent, "done");
    if (!done || !done->is_object()) return false;
    // Only a boolean true counts as done: a missing key, a false, or a number or string under the
    // key reads as not done.
    const auto mark = done->find(dayKey);
    return mark != done->end() && mark->is_boolean() && mark->get<bool>();
}

QDateTime prayerNoon(const QDate& day) { return QDateTime(day, QTime(0, 0)); }

} // namespace

// Moves the selected day along with the month, so that the selection stays inside the month on
// view.
void PrayerMeditationScreen::_stepMonth(int delta) {
    _month = QDate(_month.year(), _month.month(), 1).addMonths(delta);
    // A day the new month lacks is cut to its last one: 31 January stepped forward gives 28
    // February in a common year, where the date built from 31 would be invalid. The old day is not
    // remembered, so one more step gives 28 March.
    _selDay = QDate(_month.year(), _month.month(), std::clamp(_selDay.day(), 1, _month.daysInMonth()));
    _rebuild();
}

void PrayerMeditationScreen::_selectDay(QDate day) {
    _selDay = day;
    _rebuild();
}

// Creates the widgets with empty texts and an empty grid; everything that depends on the month,
// the day or the records is left to _fillCalendar, called at the end.
QWidget* PrayerMeditationScreen::_calendarTab() {
    const bool ko = koreanUi();
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("prayerCalendarTab"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(16, 8, 16, 16);
    v->setSpacing(8);
    QPointer<PrayerMeditationScreen> self(this);

    auto* head = new QHBoxLayout;
    auto* prev = new QToolButton(box);
    prev->setObjectName(QStringLiteral("prayerMonthPrev"));
    prev->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), kPrayerInk, 22, 2));
    prev->setAutoRaise(true);
    connect(prev, &QToolButton::clicked, this, [self] {
        if (self) self->_stepMonth(-1);
    });
    head->addWidget(prev);
    QLabel* name = prayerLabel(box, QString(), 16, true, kPrayerInk, false);
    name->setObjectName(QStringLiteral("prayerMonthName"));
    name->setAlignment(Qt::AlignCenter);
    head->addWidget(name, 1);
    auto* next = new QToolButton(box);
    next->setObjectName(QStringLiteral("prayerMonthNext"));
    next->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_right"), kPrayerInk, 22, 2));
    next->setAutoRaise(true);
    connect(next, &QToolButton::clicked, this, [self] {
        if (self) self->_stepMonth(1);
    });
    head->addWidget(next);
    v->addLayout(head);

    auto* weekdays = new QGridLayout;
    weekdays->setSpacing(0);
    // The week starts on Sunday, in column 0.
    const QStringList names = ko ? QStringList{"일", "월", "화", "수", "목", "금", "토"}
                                 : QStringList{"S", "M", "T", "W", "T", "F", "S"};
    for (int i = 0; i < 7; ++i) {
        QLabel* w = prayerLabel(box, names[i], 12, false, kPrayerGrey, false);
        w->setObjectName(QStringLiteral("prayerWeekday"));
        w->setAlignment(Qt::AlignCenter);
        weekdays->addWidget(w, 0, i);
        weekdays->setColumnStretch(i, 1);
    }
    v->addLayout(weekdays);

    auto* grid = new PrayerMonthGrid(_month, {}, [self](QDate d) {
        if (self) self->_selectDay(d);
    }, box);
    v->addWidget(grid);

    auto* line = new QFrame(box);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:#E4E0EC;"));
    v->addWidget(line);
    auto* dayRow = new QHBoxLayout;
    QLabel* dayName = prayerLabel(box, QString(), 15, true, kPrayerInk, true);
    dayName->setObjectName(QStringLiteral("prayerDayHeading"));
    dayRow->addWidget(dayName, 1);
    QPushButton* add = prayerui::prayerButton(box, QStringLiteral("prayerIntentNew"), koOrE("기도 제목", "Intention"), true);
    connect(add, &QPushButton::clicked, this, [self] {
        if (self) (void)self->_editIntent(std::nullopt);
    });
    dayRow->addWidget(add);
    v->addLayout(dayRow);

    QLabel* hint = prayerLabel(box, koOrE("이날 기도할 사람·일을 넣어 두세요 (매일·매주·매월 반복도 됩니다)",
                                          "Add who or what to pray for on this day (daily · weekly · monthly repeat available)"),
                               13, false, kPrayerGrey, true);
    hint->setObjectName(QStringLiteral("prayerDayEmpty"));
    hint->setAlignment(Qt::AlignCenter);
    v->addWidget(hint);
    auto* list = new PrayerIntentList(box);
    list->onOpen = [self](const PrayerJson& intent) {
        if (self) (void)self->_editIntent(intent);
    };
    v->addWidget(list);
    v->addStretch(1);
    // The order follows the fields of CalendarParts, and _fillCalendar reaches the widgets through
    // it, so this assignment has to come before the call.
    _cal = CalendarParts{box, name, grid, dayName, hint, list, ko};
    _fillCalendar();
    return box;
}

// Writes the current _month and _selDay into the widgets held by _cal. It creates no widgets of
// its own, and replaces the grid's days and the list's rows as a whole.
void PrayerMeditationScreen::_fillCalendar() {
    const bool ko = koreanUi();
    _cal.monthName->setText(ko ? QStringLiteral("%1년 %2월").arg(_month.year()).arg(_month.month())
                               : L10nService::instance().yearMonth(_month.year(), _month.month()));
    const QDate today = QDate::currentDate();
    QList<PrayerMonthGrid::Day> days;
    const QDate firstDay(_month.year(), _month.month(), 1);
    // One lookup serves the whole month; the result is indexed by day minus one, so the 1st is at
    // 0 and the 31st at 30. It holds pointers to the intentions, not copies.
    const auto dueByDay = intentsDueOnDays(firstDay, _month.daysInMonth());
    for (int d = 1; d <= _month.daysInMonth(); ++d) {
        PrayerMonthGrid::Day day;
        day.date = QDate(_month.year(), _month.month(), d);
        day.selected = day.date == _selDay;
        day.today = day.date == today;
        const auto& due = dueByDay[size_t(d - 1)];
        // A day without intentions gets no dot. The check is needed because all_of is true for an
        // empty range and would paint such a day as finished.
        if (!due.empty()) {
            const std::string key = ymd(day.date).toStdString();
            // With three intentions due and two of them marked, the dot takes the accent colour;
            // it turns green only when the third is marked too.
            const bool all = std::all_of(due.begin(), due.end(), [&](const PrayerJson* i) { return prayerDoneOn(*i, key); });
            day.dot = all ? kPrayerGreen : kPrayerAccent;
        }
        days << day;
    }
    _cal.grid->setMonth(_month, std::move(days));
    _cal.heading->setText(ko ? QStringLiteral("%1월 %2일 기도 제목").arg(_selDay.month()).arg(_selDay.day())
                             : L10nService::instance().tF(QStringLiteral("Prayer intentions — {0}"), {ymd(_selDay)}));

    // The selected day is one of the month's as a rule: its intentions are those found above.
    const bool inMonth = _selDay.year() == _month.year() && _selDay.month() == _month.month();
    // The selected day can lie outside the month, since _editIntent selects the saved date without
    // changing _month. Indexing dueByDay would then give another day's intentions or run past the
    // end, as day 31 would in a 30-day month, so that case asks for the day by itself.
    std::vector<PrayerJson> due;
    if (inMonth)
        for (const PrayerJson* intent : dueByDay[size_t(_selDay.day() - 1)]) due.push_back(*intent);
    else
        due = intentsOn(prayerNoon(_selDay));
    const std::string selKey = ymd(_selDay).toStdString();
    std::vector<PrayerIntentRow> rows;
    rows.reserve(due.size());
    for (const PrayerJson& intent : due) {
        // The values follow the field order of PrayerIntentRow; the empty one is `sub`, filled in
        // below.
        PrayerIntentRow row{intent, JsonText::field(intent, "who"), {}, prayerDoneOn(intent, selKey)};
        QStringList sub;
        const QString note = JsonText::field(intent, "note");
        // Empty parts are left out before joining, so the separator appears only when there is
        // both a note and a repeat label.
        if (!note.isEmpty()) sub << note;
        const QString repeat = PrayerIntentDialog::repeatLabel(JsonText::field(intent, "repeat"), true);
        if (!repeat.isEmpty()) sub << repeat;
        row.sub = sub.join(QStringLiteral(" · "));
        rows.push_back(std::move(row));
    }
    // The day is copied into the callback, so a toggle marks the day these rows were filled for.
    // It has to be set again at each fill, as the day may have changed.
    const QDate day = _selDay;
    _cal.list->onToggle = [day](const PrayerJson& intent) { (void)toggleIntentDone(intent, prayerNoon(day)); };
    _cal.list->setRows(std::move(rows));
    // The hint and the list are never both visible: one stands in for the other.
    _cal.empty->setVisible(due.empty());
    _cal.list->setVisible(!due.empty());
}

// Without a record it creates an intention, with one it edits or deletes that one. The record is
// taken by value because the coroutine outlives its caller while the dialog is open.
QCoro::Task<> PrayerMeditationScreen::_editIntent(std::optional<nlohmann::ordered_json> record) {
    QPointer<PrayerMeditationScreen> self(this);
    const PrayerJson r = record.value_or(PrayerJson::object());
    PrayerIntentDialog::Values start;
    start.who = JsonText::field(r, "who");
    start.note = JsonText::field(r, "note");
    const QString stored = JsonText::field(r, "date");
    QDate date = QDate::fromString(stored.trimmed(), Qt::ISODate);
    // A date that does not parse as an ISO date is tried as an ISO time, and if that fails too, as
    // it does for a new intention, the selected day is offered.
    if (!date.isValid()) date = parseIsoTime(stored).date();
    start.date = date.isValid() ? date : _selDay;
    const PrayerJson* repeat = JsonText::member(r, "repeat");
    start.repeat = repeat ? JsonText::field(r, "repeat") : QStringLiteral("none");
    auto* dialog = new PrayerIntentDialog(record.has_value(), start);
    auto opened = ModalOverlay::open(this, dialog);
    const QVariant answer = co_await std::move(opened);
    // The screen may have been destroyed while the dialog was open, so `self` is checked before
    // any member is used. An invalid answer means there is nothing to save.
    if (!self || !answer.isValid()) co_return;
    const QVariantMap out = answer.toMap();
    const QString action = out.value(QStringLiteral("action")).toString();
    if (action == QLatin1String("del")) {
        // A deletion needs a stored record; for a new intention the answer is dropped.
        if (!record) co_return;
        auto asked = _sure(start.who);
        const bool yes = co_await std::move(asked);
        if (self && yes) prayerIntents().remove(JsonText::field(r, "id"));
        co_return;
    }
    if (action != QLatin1String("ok")) co_return;
    const QString who = out.value(QStringLiteral("who")).toString().trimmed();
    // A name of nothing but spaces is empty after trimming, and nothing is saved.
    if (who.isEmpty()) co_return;
    const QDate picked = out.value(QStringLiteral("date")).toDate();
    // Starting from the old record keeps its id, its done marks and any field the dialog does not
    // know; only the four fields below are overwritten.
    PrayerJson entry = r.is_object() ? r : PrayerJson::object();
    entry["who"] = JsonText::str(who);
    entry["note"] = JsonText::str(out.value(QStringLiteral("note")).toString().trimmed());
    entry["date"] = JsonText::str(ymd(picked));
    entry["repeat"] = JsonText::str(out.value(QStringLiteral("repeat")).toString());
    const PrayerJson* done = JsonText::member(r, "done");
    // A "done" of another shape is kept as it came; the done rules read it as no marks.
    if (!done) entry["done"] = PrayerJson::object();
    prayerIntents().upsert(entry);
    // The grid keeps its month; a date in another month is selected all the same.
    _selDay = picked;
    _rebuild();
}

} // namespace zelvora
