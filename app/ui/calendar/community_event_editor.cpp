/*
 * Lets the user fill in one calendar event in a dialog laid over the parent's window. The form's
 * state is the plain struct _v: initialValues fills it from a stored event or a bare day, the
 * widgets write each edit into it, and toEvent turns such values back into a record. The setters
 * change _v first and then call _refresh, which redraws the date, time and alarm widgets from it.
 * Saving only ends the dialog with an outcome code and leaves values() to be read, while _delete
 * goes to the repository itself.
 */
#include "ui/calendar/community_event_editor.h"

#include "services/calendar/fast_location.h"
#include "services/settings/l10n_service.h"
#include "ui/common/plain_label.h"
#include "ui/icons/icon_painter.h"
#include "ui/theme/button_style.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// QDate counts Monday as 1 to Sunday as 7, so Wednesday (3) reads index 2. An invalid date gives
// 0, hence index -1, which must not reach the arrays.
QString editorDow(const QDate& d) {
    static const char* ko[] = {"월", "화", "수", "목", "금", "토", "일"};
    static const char* en[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const int i = d.dayOfWeek() - 1;
    if (i < 0) return {};
    return calendarPair(QString::fromUtf8(ko[i]), QString::fromLatin1(en[i]));
}

} // namespace

// A new event takes the day and the defaults of Values, so its alarm starts on. A stored event
// without reminders opens with the alarm off.
CommunityEventEditor::Values CommunityEventEditor::initialValues(const std::optional<CommunityEvent>& edited, const QDate& day) {
    Values v;
    if (!edited) {
        v.date = day;
        return v;
    }
    v.date = edited->date.date();
    v.title = edited->title;
    // Missing text becomes an empty string here, and toEvent turns empty text back into a missing
    // value.
    v.location = edited->location.value_or(QString());
    v.note = edited->note.value_or(QString());
    if (const auto start = edited->startAt()) v.time = start->time();
    // The reminders are split into the fixed 300-minute alarm and one other value: 300 and 30 give
    // alarm on and second = 30, while 300 alone leaves second empty.
    const QList<qint64> mins = edited->remindMinutes();
    v.alarm = mins.contains(kAlarmMinutes);
    for (qint64 m : mins)
        if (m != kAlarmMinutes) {
            // The clamp keeps a 64-bit value from wrapping when it is narrowed to int.
            v.second = int(std::clamp<qint64>(m, INT_MIN, INT_MAX));
            break;
        }
    return v;
}

// Works on its arguments alone, so it needs no open dialog. A title of nothing but spaces gives no
// record.
std::optional<CommunityEvent> CommunityEventEditor::toEvent(const Values& v, const std::optional<CommunityEvent>& edited) {
    const QString title = v.title.trimmed();
    if (title.isEmpty()) return std::nullopt;
    // An edit starts from a copy of the stored record, so its id and the fields this form does not
    // set carry over.
    CommunityEvent e = edited ? *edited : CommunityEvent::make(QDateTime(v.date, QTime(0, 0)), title);
    // The date field holds midnight of the day; the time of day goes separately into e.time as
    // text.
    e.date = QDateTime(v.date, QTime(0, 0));
    e.title = title;
    const QString loc = v.location.trimmed(), note = v.note.trimmed();
    e.location = loc.isEmpty() ? std::nullopt : std::optional<QString>(loc);
    e.note = note.isEmpty() ? std::nullopt : std::optional<QString>(note);
    e.time = v.time ? std::optional<QString>(v.time->toString(QStringLiteral("HH:mm"))) : std::nullopt;
    // Reminders need both a time and the alarm. With both, second = 30 gives "300,30" and no
    // second gives "300"; with the alarm off, the second reminder is dropped too.
    if (v.time && v.alarm)
        e.remind = v.second ? QStringLiteral("%1,%2").arg(kAlarmMinutes).arg(*v.second) : QString::number(kAlarmMinutes);
    else
        e.remind = std::nullopt;
    return e;
}

// No value and zero are different choices: the first means no second reminder, the second means
// one at the start of the event.
QString CommunityEventEditor::againLabel(std::optional<int> m) {
    const L10nService& l10n = L10nService::instance();
    const bool ko = l10n.uiLanguage() == QLatin1String("ko");
    if (!m) return calendarPair(QStringLiteral("다시 알림 없음"), QStringLiteral("No second reminder"));
    if (*m == 0) return calendarPair(QStringLiteral("정시에 다시 알림"), QStringLiteral("Again at start"));
    if (*m < 60) return ko ? QStringLiteral("%1분 전 다시 알림").arg(*m) : l10n.tF(QStringLiteral("Again {0} min before"), {*m});
    return ko ? QStringLiteral("%1시간 전 다시 알림").arg(*m / 60) : l10n.tF(QStringLiteral("Again {0} h before"), {*m / 60});
}

// _v is computed from _edited, which works because the class declares _edited first; swapping the
// two members would read an optional not yet constructed. _refresh comes last because it needs the
// date, time and alarm widgets to exist.
CommunityEventEditor::CommunityEventEditor(std::optional<CommunityEvent> edited, const QDate& day, QWidget* parent)
    : QDialog(parent), _edited(std::move(edited)), _v(initialValues(_edited, day)) {
    const L10nService& l10n = L10nService::instance();
    setObjectName(QStringLiteral("communityEventEditor"));
    setModal(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    if (parent && parent->window()) setGeometry(parent->window()->geometry());

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 8, 12, 12);
    auto* bar = new QHBoxLayout;
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("cal-ev-close"));
    close->setAutoRaise(true);
    close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), QColor(0x33, 0x33, 0x33), 20));
    close->setToolTip(l10n.tr(QStringLiteral("wqmCancel")));
    // closed is 0, the same value as QDialog::Rejected, so Escape ends the dialog with the same
    // outcome as this button.
    connect(close, &QToolButton::clicked, this, [this] { done(closed); });
    bar->addWidget(close);
    bar->addWidget(plainHeading(l10n.tr(_edited ? QStringLiteral("wqmEditEvent") : QStringLiteral("wqmAddEvent")), this), 1);
    if (_edited) {
        auto* del = new QToolButton(this);
        del->setObjectName(QStringLiteral("cal-ev-delete"));
        del->setAutoRaise(true);
        del->setIcon(IconPainter::icon(IconFamily::compact, QStringLiteral("trash"), QColor(0xC6, 0x28, 0x28), 20));
        del->setToolTip(l10n.tr(QStringLiteral("wqmDelete")));
        connect(del, &QToolButton::clicked, this, [this] { _delete(); });
        bar->addWidget(del);
    }
    auto* save = new QPushButton(l10n.tr(QStringLiteral("wqmSave")), this);
    save->setObjectName(QStringLiteral("cal-ev-save"));
    connect(save, &QPushButton::clicked, this, [this] { done(saved); });
    bar->addWidget(save);
    col->addLayout(bar);

    auto* dateRow = new QHBoxLayout;
    _dateButton = new QPushButton(this);
    _dateButton->setObjectName(QStringLiteral("cal-ev-date"));
    _dateButton->setFlat(true);
    _dateButton->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("calendar_month"), QColor(0x1D, 0x60, 0x73), 18));
    connect(_dateButton, &QPushButton::clicked, this, [this] { _pickDate(); });
    dateRow->addWidget(_dateButton, 1, Qt::AlignLeft);
    _timeChip = new QPushButton(this);
    _timeChip->setObjectName(QStringLiteral("cal-ev-time"));
    connect(_timeChip, &QPushButton::clicked, this, [this] { _pickTime(); });
    dateRow->addWidget(_timeChip);
    _clearTime = new QToolButton(this);
    _clearTime->setObjectName(QStringLiteral("cal-ev-clear-time"));
    _clearTime->setAutoRaise(true);
    _clearTime->setText(QStringLiteral("✕"));
    _clearTime->setToolTip(calendarPair(QStringLiteral("시간 지우기"), QStringLiteral("Clear time")));
    // Clearing the time leaves alarm and second in _v, so they are back when a time is picked
    // again.
    connect(_clearTime, &QToolButton::clicked, this, [this] { setTime(std::nullopt); });
    dateRow->addWidget(_clearTime);
    col->addLayout(dateRow);

    _alarmBox = new QWidget(this);
    _alarmBox->setObjectName(QStringLiteral("cal-ev-alarm-box"));
    auto* ab = new QVBoxLayout(_alarmBox);
    ab->setContentsMargins(4, 4, 4, 4);
    _alarmSwitch = new QCheckBox(calendarPair(QStringLiteral("알림 — 5시간 전"), QStringLiteral("Alarm — 5 hours before")), _alarmBox);
    _alarmSwitch->setObjectName(QStringLiteral("cal-ev-alarm"));
    connect(_alarmSwitch, &QCheckBox::toggled, this, [this](bool on) { setAlarm(on); });
    ab->addWidget(_alarmSwitch);
    _againLine = new QWidget(_alarmBox);
    auto* al = new QHBoxLayout(_againLine);
    al->setContentsMargins(24, 0, 0, 0);
    _again = new QComboBox(_againLine);
    _again->setObjectName(QStringLiteral("cal-ev-again"));
    QList<std::optional<int>> choices = kAgainChoices;
    // A stored value from elsewhere stays what it is until the user picks another.
    if (!choices.contains(_v.second)) choices << _v.second;
    // Zero is stored as a valid QVariant and no reminder as an invalid one, which is how the
    // handler below tells them apart.
    for (const std::optional<int>& c : choices) _again->addItem(againLabel(c), c ? QVariant(*c) : QVariant());
    // The index is set before the handler is connected, so filling the box does not write to _v. A
    // stored 45 is not among the five fixed choices, so it was appended and is found at index 5.
    _again->setCurrentIndex(int(choices.indexOf(_v.second)));
    connect(_again, &QComboBox::currentIndexChanged, this, [this](int i) {
        const QVariant d = _again->itemData(i);
        _v.second = d.isValid() ? std::optional<int>(d.toInt()) : std::nullopt;
    });
    al->addWidget(_again, 1);
    ab->addWidget(_againLine);
    col->addWidget(_alarmBox);

    _title = new QLineEdit(_v.title, this);
    _title->setObjectName(QStringLiteral("cal-ev-title"));
    _title->setPlaceholderText(l10n.tr(QStringLiteral("wqmTitle")));
    connect(_title, &QLineEdit::textChanged, this, [this](const QString& t) { _v.title = t; });
    col->addWidget(_title);
    _location = new QLineEdit(_v.location, this);
    _location->setObjectName(QStringLiteral("cal-ev-location"));
    _location->setPlaceholderText(l10n.tr(QStringLiteral("wqmLocation")));
    _location->addAction(IconPainter::icon(IconFamily::line, QStringLiteral("map"), QColor(0x80, 0x80, 0x80), 16), QLineEdit::LeadingPosition);
    connect(_location, &QLineEdit::textChanged, this, [this](const QString& t) { _v.location = t; });
    col->addWidget(_location);
    _note = new QPlainTextEdit(_v.note, this);
    _note->setObjectName(QStringLiteral("cal-ev-note"));
    _note->setPlaceholderText(l10n.tr(QStringLiteral("wqmNote")));
    connect(_note, &QPlainTextEdit::textChanged, this, [this] { _v.note = _note->toPlainText(); });
    col->addWidget(_note, 1);
    if (!_edited) _title->setFocus();
    _refresh();
}

CommunityEventEditor::Values CommunityEventEditor::values() const {
    return _v;
}

void CommunityEventEditor::setDate(const QDate& date) {
    if (!date.isValid()) return;
    _v.date = date;
    _refresh();
}

void CommunityEventEditor::setTime(std::optional<QTime> time) {
    _v.time = time;
    _refresh();
}

void CommunityEventEditor::setAlarm(bool on) {
    if (_v.alarm == on) return;
    _v.alarm = on;
    _refresh();
}

// A new event has no stored record, so the call does nothing for it. Otherwise the removal is
// requested before the dialog ends with deleted.
void CommunityEventEditor::_delete() {
    if (!_edited) return;
    TavirCalendarRepository::instance().removeEvent(_edited->id);
    done(deleted);
}

// Leaves the text fields and the second-reminder box alone: they hold their own content and report
// changes to _v.
void CommunityEventEditor::_refresh() {
    _dateButton->setText(QStringLiteral("%1 (%2)  ▾").arg(_v.date.toString(QStringLiteral("yyyy-MM-dd")), editorDow(_v.date)));
    _timeChip->setText(_v.time ? _v.time->toString(QStringLiteral("HH:mm")) : calendarPair(QStringLiteral("시간"), QStringLiteral("Time")));
    _timeChip->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("schedule"), QColor(0x1D, 0x60, 0x73), 16));
    const ButtonShape chip{12, QStringLiteral("3px 10px")};
    const QPalette& colours = palette();
    _timeChip->setStyleSheet(_v.time ? filledButtonSheet(QColor(0xD9, 0xEC, 0xF8), colours, chip)
                                     : outlinedButtonSheet(colours.color(QPalette::WindowText), colours, chip, QColor(),
                                                           colours.color(QPalette::Midlight)));
    _clearTime->setVisible(bool(_v.time));
    _alarmBox->setVisible(bool(_v.time));
    {
        // Setting the box from code would emit toggled and call setAlarm again. The blocker ends
        // with this block, so clicks by the user still get through.
        const QSignalBlocker block(_alarmSwitch);
        _alarmSwitch->setChecked(_v.alarm);
    }
    _againLine->setVisible(_v.alarm);
}

// The picker keeps its own selection, so cancelling changes nothing. It lives on the stack and
// owns the calendar, so the date has to be read before the function returns.
void CommunityEventEditor::_pickDate() {
    QDialog picker(this);
    auto* col = new QVBoxLayout(&picker);
    auto* cal = new QCalendarWidget(&picker);
    cal->setDateRange(QDate(2000, 1, 1), QDate(2100, 1, 1));
    cal->setSelectedDate(_v.date);
    col->addWidget(cal);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &picker);
    connect(buttons, &QDialogButtonBox::accepted, &picker, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &picker, &QDialog::reject);
    connect(cal, &QCalendarWidget::activated, &picker, &QDialog::accept);
    col->addWidget(buttons);
    if (picker.exec() == QDialog::Accepted) setDate(cal->selectedDate());
}

// Starts at the current time, or at 10:00 when there is none. That default reaches _v only through
// OK, so cancelling leaves an event without a time as it was.
void CommunityEventEditor::_pickTime() {
    QDialog picker(this);
    auto* col = new QVBoxLayout(&picker);
    auto* edit = new QTimeEdit(_v.time.value_or(QTime(10, 0)), &picker);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    col->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &picker);
    connect(buttons, &QDialogButtonBox::accepted, &picker, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &picker, &QDialog::reject);
    col->addWidget(buttons);
    if (picker.exec() == QDialog::Accepted) setTime(edit->time());
}

} // namespace zelvora
