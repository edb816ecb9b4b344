/*
 * Builds the form for adding or changing a prayer intention and reports the outcome by closing the
 * overlay that holds it. The starting values fill the fields; on Save or Delete _finish reads them
 * back into a map, while Cancel closes with an empty value. The date is not read from a widget:
 * _date holds it, the button only shows it, and setDate keeps the two together.
 */
#include "ui/prayer/prayer_intent_dialog.h"

#include "services/library/bilingual_text.h"
#include "services/records/json_list_store.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/prayer/prayer_ui.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

using prayerui::kPrayerInk;
using prayerui::kPrayerRed;

// The order here is also the order of the combo box items, which the constructor relies on to
// select the starting rule.
const QStringList& PrayerIntentDialog::repeats() {
    static const QStringList all = {QStringLiteral("none"), QStringLiteral("daily"), QStringLiteral("weekly"),
                                    QStringLiteral("monthly")};
    return all;
}

// "none" and unknown rules share the last line: a list gets no label for them, the combo box gets
// "Once".
QString PrayerIntentDialog::repeatLabel(const QString& repeat, bool forList) {
    if (repeat == QLatin1String("daily")) return koOrE("매일", "Daily");
    if (repeat == QLatin1String("weekly")) return koOrE("매주", "Weekly");
    if (repeat == QLatin1String("monthly")) return koOrE("매월", "Monthly");
    return forList ? QString() : koOrE("한 번", "Once");
}

PrayerIntentDialog::PrayerIntentDialog(bool existing, Values start, QWidget* parent) : QWidget(parent), _date(start.date) {
    setObjectName(QStringLiteral("prayerIntentEditor"));
    setFixedWidth(440);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#prayerIntentEditor{background:white;border-radius:14px;}"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 18, 20, 14);
    v->setSpacing(10);
    QLabel* title = prayerui::prayerLabel(
        this, existing ? koOrE("기도 제목", "Prayer intention") : koOrE("기도 제목 추가", "Add a prayer intention"), 17, true,
        kPrayerInk, true);
    title->setObjectName(QStringLiteral("prayerIntentTitle"));
    v->addWidget(title);
    v->addWidget(prayerui::prayerLabel(this, koOrE("누구를 · 무엇을 위해", "For whom · for what"), 12, false, kPrayerInk, false));
    _who = new QLineEdit(start.who, this);
    _who->setObjectName(QStringLiteral("prayerIntentWho"));
    v->addWidget(_who);
    v->addWidget(prayerui::prayerLabel(this, koOrE("메모", "Note"), 12, false, kPrayerInk, false));
    _note = new QPlainTextEdit(start.note, this);
    _note->setObjectName(QStringLiteral("prayerIntentNote"));
    // The height stays between two and six text lines plus 12 pixels: a line spacing of 16 gives
    // 44 to 108.
    const int line = _note->fontMetrics().lineSpacing();
    _note->setMinimumHeight(line * 2 + 12);
    _note->setMaximumHeight(line * 6 + 12);
    v->addWidget(_note);
    auto* row = new QHBoxLayout;
    _dateButton = new QPushButton(this);
    _dateButton->setObjectName(QStringLiteral("prayerIntentDate"));
    row->addWidget(_dateButton);
    _repeat = new QComboBox(this);
    _repeat->setObjectName(QStringLiteral("prayerIntentRepeat"));
    // The rule's key travels as item data and the label is for display only, so the UI language
    // does not affect the result. Positions match repeats(): "weekly" is item 2.
    for (const QString& r : repeats())
        _repeat->addItem(repeatLabel(r, false), r);
    // An unknown rule shows as no choice, which counts as "none".
    _repeat->setCurrentIndex(int(repeats().indexOf(start.repeat)));
    row->addWidget(_repeat, 1);
    v->addLayout(row);
    // Needs _dateButton, whose text it writes.
    setDate(_date);
    QPointer<PrayerIntentDialog> self(this);
    // QCoro starts the coroutine at once and lets it run on after the returned task is dropped, so
    // the click handler returns while the calendar is still open.
    connect(_dateButton, &QPushButton::clicked, this, [self] {
        if (self) (void)self->_pickDate();
    });

    auto* actions = new QHBoxLayout;
    if (existing) {
        auto* del = new QPushButton(koOrE("지우기", "Delete"), this);
        del->setObjectName(QStringLiteral("prayerIntentDelete"));
        del->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;padding:6px 10px;}").arg(kPrayerRed.name()));
        connect(del, &QPushButton::clicked, this, [this] { _finish(QStringLiteral("del")); });
        actions->addWidget(del);
    }
    actions->addStretch(1);
    QPushButton* cancel = prayerui::prayerButton(this, QStringLiteral("prayerIntentCancel"), koOrE("취소", "Cancel"), false);
    connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    actions->addWidget(cancel);
    QPushButton* save = prayerui::prayerButton(this, QStringLiteral("prayerIntentSave"), koOrE("저장", "Save"), true);
    connect(save, &QPushButton::clicked, this, [this] { _finish(QStringLiteral("ok")); });
    actions->addWidget(save);
    v->addLayout(actions);
    // Only a new intention puts the cursor in the name field. The request runs from the event
    // loop, after the constructor has returned, and lapses if the field is gone by then.
    if (!existing) QTimer::singleShot(0, _who, [w = QPointer<QLineEdit>(_who)] {
        if (w) w->setFocus();
    });
}

void PrayerIntentDialog::setDate(QDate date) {
    _date = date;
    _dateButton->setText(ymd(date));
}

// The dialog can be destroyed while the calendar is open, so after the wait its members are
// reached only through self.
QCoro::Task<> PrayerIntentDialog::_pickDate() {
    QPointer<PrayerIntentDialog> self(this);
    auto* cal = new QCalendarWidget;
    cal->setObjectName(QStringLiteral("prayerIntentPicker"));
    cal->setMinimumDate(QDate(1950, 1, 1));
    cal->setMaximumDate(QDate(2100, 1, 1));
    cal->setSelectedDate(_date);
    // activated covers the Enter key and clicked the mouse; either closes the calendar with the
    // date.
    connect(cal, &QCalendarWidget::activated, cal, [cal](const QDate& d) { ModalOverlay::finishFrom(cal, d); });
    connect(cal, &QCalendarWidget::clicked, cal, [cal](const QDate& d) { ModalOverlay::finishFrom(cal, d); });
    auto picked = ModalOverlay::open(this, cal);
    const QVariant answer = co_await std::move(picked);
    // A cancelled picker keeps the date.
    if (self && answer.isValid() && answer.toDate().isValid()) self->setDate(answer.toDate());
}

void PrayerIntentDialog::_finish(const QString& action) {
    QVariantMap out;
    out[QStringLiteral("action")] = action;
    out[QStringLiteral("who")] = _who->text();
    out[QStringLiteral("note")] = _note->toPlainText();
    out[QStringLiteral("date")] = _date;
    // With no current item the data is an invalid variant whose text is empty, so an unknown
    // starting rule is returned as "none" unless the user picks another.
    const QString repeat = _repeat->currentData().toString();
    out[QStringLiteral("repeat")] = repeat.isEmpty() ? QStringLiteral("none") : repeat;
    ModalOverlay::finishFrom(this, out);
}

} // namespace zelvora
