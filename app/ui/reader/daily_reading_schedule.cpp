/*
 * Runs the dialogue that schedules a paragraph as a daily reading, or moves or cancels one that
 * exists. scheduleDailyReading wraps scheduleImpl, which sorts the stored readings into those of
 * this paragraph and the others, then opens either the sheet of the existing reading or the day
 * picker. Two stores are kept in step: the calendar events in the repository, and the service's
 * set of scheduled keys that the chips ask about. The page may vanish during any wait, so a
 * StillShownGuard is asked before the page is used again, while the stored changes do not depend
 * on it.
 */
#include "ui/reader/daily_reading_schedule.h"

#include "repositories/tavir_calendar_repository.h"
#include "services/library/bilingual_text.h"
#include "services/reading/daily_reading_service.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "ui/reader/daily_reading_chip.h"
#include "ui/theme/app_theme.h"
#include "util/debug_log.h"

#include "ui/theme/palette.h"
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {
using palette::kMutedRed;

// The calendar and cross icons below are drawn with coordinates meant for an 18-unit square, so
// changing this value alone would not rescale them.
constexpr int kRowIconPx = 18;



// "3월 5일 (목)" in Korean, else the month-and-day of the UI language and the weekday.
QString dayWithWeekday(const QDate& day) {
    const QString dow = DailyReadingService::dow(day);
    if (koreanUi()) return QStringLiteral("%1월 %2일 (%3)").arg(day.month()).arg(day.day()).arg(dow);
    return L10nService::instance().monthDay(day.month(), day.day()) + QStringLiteral(" (") + dow + QLatin1Char(')');
}

QIcon eventIcon(const QColor& colour) {
    QPixmap pm(kRowIconPx * 2, kRowIconPx * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2.5, 4, 13, 12), 2, 2);
    p.drawLine(QPointF(2.5, 8), QPointF(15.5, 8));
    p.drawLine(QPointF(6, 2), QPointF(6, 5));
    p.drawLine(QPointF(12, 2), QPointF(12, 5));
    p.setBrush(colour);
    p.drawRect(QRectF(10, 11, 3, 2.5));
    return QIcon(pm);
}

QIcon closeIcon(const QColor& colour) {
    QPixmap pm(kRowIconPx * 2, kRowIconPx * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(4.5, 4.5), QPointF(13.5, 13.5));
    p.drawLine(QPointF(13.5, 4.5), QPointF(4.5, 13.5));
    return QIcon(pm);
}

// A click closes the whole sheet with `result`, the string that scheduleImpl compares with "date"
// and "del"; the two places must use the same words.
QToolButton* sheetRow(QWidget* sheet, const QString& name, const QIcon& icon, const QString& text,
                      const QColor& colour, const QString& result) {
    auto* row = new QToolButton(sheet);
    row->setObjectName(name);
    row->setIcon(icon);
    row->setIconSize(QSize(kRowIconPx, kRowIconPx));
    row->setText(text);
    row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(QStringLiteral("QToolButton{color:%1;border:none;padding:12px 16px;text-align:left;"
                                      "font-size:15px;background:transparent;}"
                                      "QToolButton:hover{background:rgba(127,127,127,30);}")
                           .arg(colour.name()));
    QObject::connect(row, &QToolButton::clicked, sheet, [sheet, result] { ModalOverlay::finishFrom(sheet, result); });
    return row;
}

// The sheet of an existing reading: its day as the title, then change-date and cancel.
QWidget* readingSheet(const DailyReading& reading) {
    // Made without a parent; scheduleImpl passes it straight to BottomSheet::open.
    auto* sheet = new QWidget();
    sheet->setObjectName(QStringLiteral("dailyReadingSheet"));
    const AppTheme theme = mobileTheme();
    applyTheme(sheet, theme);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(0);

    const QDate day = reading.event.date.date();
    const QString title = koreanUi() ? QStringLiteral("오늘의 말씀 — ") + dayWithWeekday(day)
                                     : L10nService::instance().tF(QStringLiteral("Daily Reading — {0}"),
                                                                  {dayWithWeekday(day)});
    auto* head = new QWidget(sheet);
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(16, 10, 16, 10);
    headRow->setSpacing(12);
    auto* sun = new QLabel(head);
    sun->setPixmap(drSunIcon(DailyReadingChip::kFilled, true, kRowIconPx).pixmap(kRowIconPx, kRowIconPx));
    auto* titleLabel = new QLabel(title, head);
    titleLabel->setObjectName(QStringLiteral("dailyReadingSheetTitle"));
    QFont tf = titleLabel->font();
    tf.setPixelSize(15);
    tf.setBold(true);
    titleLabel->setFont(tf);
    headRow->addWidget(sun);
    headRow->addWidget(titleLabel, 1);
    column->addWidget(head);

    // A theme may leave its body colour unset; the sheet's palette then supplies the text colour.
    const QColor text = theme.bodyText.isValid() ? theme.bodyText : sheet->palette().color(QPalette::WindowText);
    column->addWidget(sheetRow(sheet, QStringLiteral("dailyReadingChangeDate"), eventIcon(text),
                               koOrE("날짜 바꾸기", "Change date"), text, QStringLiteral("date")));
    column->addWidget(sheetRow(sheet, QStringLiteral("dailyReadingCancel"), closeIcon(kMutedRed),
                               koOrE("오늘의 말씀 취소", "Cancel this reading"), kMutedRed, QStringLiteral("del")));
    return sheet;
}

// In Korean the first non-blank text wins: finalText, then the Korean body, then the English one.
// In any other language finalText is ignored and the English body is used, even if it is empty.
QString sourceText(const Paragraph& paragraph, const QString& finalText) {
    if (koreanUi()) {
        if (!finalText.trimmed().isEmpty()) return finalText;
        if (!paragraph.bodyKo.trimmed().isEmpty()) return paragraph.bodyKo;
    }
    return paragraph.bodyEn;
}

QString eventTitle(const Book& book, const QString& number) {
    QString title = koOrE("오늘의 말씀", "Daily Reading") + QStringLiteral(" · ") +
                    L10nService::instance().bookTitle(book.titleKo.trimmed(), book.titleEn.trimmed());
    // With a number "12" the title ends in the book's title, a space and 12; without one, no
    // trailing space is left.
    if (!number.isEmpty()) title += QLatin1Char(' ') + number;
    return title;
}

void cancelReadings(const QList<DailyReading>& matches, const QList<DailyReading>& others,
                    const QStringList& ownKeys, const StillShownGuard& guard) {
    for (const DailyReading& r : matches)
        tavirCalendarRepository().removeEvent(r.event.id);
    // The removed readings' own keys go too (one found by its number has another id key), unless
    // a remaining reading still holds them.
    QSet<QString> gone = DailyReadingService::drKeys(matches);
    for (const QString& k : ownKeys)
        gone.insert(k);
    // Two readings can share a key. If a removed reading matched by number but has paragraph id 9,
    // the key for id 9 lands in `gone`; when a remaining reading also has id 9, that key is kept
    // and its chip stays filled.
    const QSet<QString> kept = DailyReadingService::drKeys(others) & gone;
    // Starts from the full current set, so keys of unrelated paragraphs pass through untouched.
    // Subtracting must come before uniting, or the kept keys would be removed again.
    QSet<QString> keys = DailyReadingService::instance().drScheduled();
    keys.subtract(gone);
    keys.unite(kept);
    DailyReadingService::instance().setDrScheduled(std::move(keys));
    // The cancellation is complete by now; a page that has gone only loses the message.
    if (guard) SnackBarHost::showMessage(guard.page(), koOrE("오늘의 말씀을 취소했습니다", "Reading cancelled"));
}

// Book, paragraph and text are taken by value because the coroutine outlives the caller's
// statement: its copies stay valid across each wait. The context is a bare pointer, which is what
// the guard is for.
QCoro::Task<> scheduleImpl(QWidget* context, Book book, Paragraph paragraph, QString finalText) {
    StillShownGuard guard(context);
    const QDate today = QDate::currentDate();
    // The choosable days run from 1 January of last year to 1 January three years ahead, both ends
    // included.
    const QDate first(today.year() - 1, 1, 1);
    const QDate last(today.year() + 3, 1, 1);
    // A paragraph without a number becomes an empty string, which the steps below treat as having
    // no number key.
    const QString number = paragraph.number.value_or(QString()).trimmed();

    QList<DailyReading> matches, others;
    for (const DailyReading& r : DailyReadingService::allReadings()) {
        // A reading belongs to this paragraph if the book agrees and either the id or the number
        // does. The test for an empty number matters: without it, an unnumbered paragraph would
        // match each unnumbered reading of the same book.
        const bool same = r.bookCode == book.code &&
                          (r.paraId == paragraph.id || (!number.isEmpty() && r.paraNumber.trimmed() == number));
        (same ? matches : others) << r;
    }
    QStringList ownKeys{DailyReadingService::idKey(book.code, paragraph.id)};
    if (!number.isEmpty()) ownKeys << DailyReadingService::numberKey(book.code, number);

    if (!matches.isEmpty()) {
        if (!guard) co_return;
        // With several matches the sheet shows the first in the order allReadings gives, and a
        // change of date moves only that one, while cancelling removes them all. A result other
        // than "del" or "date" changes nothing.
        const QVariant choice = co_await BottomSheet::open(context, readingSheet(matches.first()));
        if (choice.toString() == u"del") {
            // Needs no check of the guard first, since removing works without a page; changing the
            // date does, because it opens another dialogue on the context.
            cancelReadings(matches, others, ownKeys, guard);
        } else if (choice.toString() == u"date" && guard) {
            // The reference stays good across the next wait, as `matches` lives in the coroutine's
            // frame and is not changed.
            const DailyReading& earliest = matches.first();
            const auto day = co_await DrDayPicker::pick(context, first, earliest.event.date.date(), last);
            if (!day) co_return;
            // Just the event is rewritten, at midnight of the new day. The scheduled keys name the
            // paragraph and not the day, so they need no update.
            tavirCalendarRepository().upsertEvent(earliest.event.copyWith(QDateTime(*day, QTime(0, 0))));
        }
        co_return;
    }

    if (!guard) co_return;
    const auto day =
        co_await DrDayPicker::pick(context, first, today, last, koOrE("오늘의 말씀 — 읽을 날 고르기", "Daily Reading — pick a day"));
    // Leaving the picker without a day ends here, before anything is written.
    if (!day) co_return;
    // The tables must be there before the event is stored below.
    tavirCalendarRepository().ensureTables();
    const CommunityEvent event =
        CommunityEvent::make(QDateTime(*day, QTime(0, 0)), eventTitle(book, number),
                             DailyReadingService::noteOf(book.code, paragraph.id, number, sourceText(paragraph, finalText)));
    tavirCalendarRepository().upsertEvent(event);
    // Works on a copy and hands the whole set back in one call. Inserting a key that is already
    // there has no effect, so no check for duplicates is needed.
    QSet<QString> keys = DailyReadingService::instance().drScheduled();
    for (const QString& k : ownKeys)
        keys.insert(k);
    DailyReadingService::instance().setDrScheduled(std::move(keys));
    // The event and keys are stored even if the page went away during the picking; from here on
    // there is only the message to show.
    if (!guard) co_return;
    const QString message = koreanUi() ? dayWithWeekday(*day) + QStringLiteral(" 오늘의 말씀으로 넣었습니다")
                                       : L10nService::instance().tF(QStringLiteral("Added as Daily Reading for {0}"),
                                                                    {dayWithWeekday(*day)});
    SnackBarHost::showMessage(context, message);
}

} // namespace

// Makes its own guard outside the try block, because the one in scheduleImpl is already destroyed
// when the handler runs. Only exceptions derived from std::exception are handled; another type
// would pass on into the task.
QCoro::Task<> scheduleDailyReading(QWidget* context, Book book, Paragraph paragraph, QString finalText) {
    StillShownGuard guard(context);
    try {
        co_await scheduleImpl(context, std::move(book), std::move(paragraph), std::move(finalText));
    } catch (const std::exception& e) {
        // The chip starts this without awaiting it: the failure is shown here or nowhere.
        if (guard.alive())
            SnackBarHost::showError(guard.page(), e);
        else
            debugLog("DRD", QStringLiteral("schedule failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

// ---------------------------------------------------------------- day picker

DrDayPicker::DrDayPicker(const QDate& first, const QDate& initial, const QDate& last, const QString& helpText,
                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dailyReadingDayPicker"));
    applyTheme(this, mobileTheme());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(10);
    if (!helpText.isEmpty()) {
        auto* help = new QLabel(helpText, this);
        help->setObjectName(QStringLiteral("dayPickerHelp"));
        QFont f = help->font();
        f.setPixelSize(14);
        f.setBold(true);
        help->setFont(f);
        column->addWidget(help);
    }
    _calendar = new QCalendarWidget(this);
    _calendar->setObjectName(QStringLiteral("dayPickerCalendar"));
    // Gives the month and weekday names in the app's language rather than the system's.
    _calendar->setLocale(QLocale(L10nService::instance().uiLanguage()));
    _calendar->setGridVisible(false);
    _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // `first` must not be later than `last`: std::clamp below has no defined result for reversed
    // bounds.
    _calendar->setDateRange(first, last);
    // A reading older than the range opens on the range's nearest day, still choosable.
    _calendar->setSelectedDate(std::clamp(initial, first, last));
    column->addWidget(_calendar);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(L10nService::instance().tr(QStringLiteral("commonCancel")), this);
    cancel->setObjectName(QStringLiteral("dayPickerCancel"));
    auto* ok = new QPushButton(L10nService::instance().tr(QStringLiteral("drPickerOk")), this);
    ok->setObjectName(QStringLiteral("dayPickerOk"));
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);

    // The empty QVariant is the sign for "no day", which pick turns into nullopt.
    connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    connect(ok, &QPushButton::clicked, this,
            [this] { ModalOverlay::finishFrom(this, QVariant(_calendar->selectedDate())); });
    // Double-clicking a day or pressing Enter on it finishes at once with that day; a single click
    // just selects it and leaves the choice to the OK button.
    connect(_calendar, &QCalendarWidget::activated, this,
            [this](QDate d) { ModalOverlay::finishFrom(this, QVariant(d)); });
}

// The dates and the help text come by reference and are read only while the picker is built,
// before the first wait. Code that used them after it would depend on the caller keeping them
// alive.
QCoro::Task<std::optional<QDate>> DrDayPicker::pick(QWidget* context, const QDate& first, const QDate& initial,
                                                    const QDate& last, const QString& helpText) {
    const QVariant picked = co_await ModalOverlay::open(context, new DrDayPicker(first, initial, last, helpText));
    // Covers both an overlay closed without a result and a result that does not convert to a real
    // date, so a caller that gets a value can use it without checking isValid.
    if (!picked.isValid() || !picked.toDate().isValid()) co_return std::nullopt;
    co_return picked.toDate();
}

} // namespace zelvora
