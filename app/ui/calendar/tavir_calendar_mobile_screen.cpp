/*
 * Shows a month calendar page made of a header, a day grid, a panel for the picked day and a list
 * for the month. Two values steer it: the focused month, held as its first day, and the selected
 * day. Events, place and prayer marks are loaded separately, and what arrives is drawn through
 * _rebuild or _refresh. User actions change that state first and then call _refresh with the
 * sections they touch, while _rebuild replaces the whole body. Coroutines that wait hold a guarded
 * pointer to the page and test it afterwards, because the page can be deleted meanwhile.
 */
#include "ui/calendar/tavir_calendar_mobile_screen.h"
#include "ui/calendar/calendar_tap_frame.h"

#include "platform/preferences.h"
#include "services/calendar/tavir_calendar.h"
#include "services/calendar/tavir_holy_days.h"
#include "services/reading/daily_reading_service.h"
#include "services/records/json_list_store.h"
#include "services/packages/wqm_box_service.h"
#include "services/records/prayer_collections.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "ui/bookmarks/daily_reading_card.h"
#include "ui/calendar/calendar_event_picker.h"
#include "ui/calendar/calendar_cards_view.h"
#include "ui/calendar/calendar_month_events_view.h"
#include "ui/calendar/chrono_day_section.h"
#include "ui/calendar/community_event_editor.h"
#include "services/calendar/phone_calendar_sync_service.h"
#include "ui/calendar/fast_place_sheet.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/flow_layout.h"
#include "ui/common/plain_label.h"
#include "ui/common/still_shown_guard.h"
#include "ui/common/text/elided_label.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/shell/wqm_share.h"
#include "ui/sync/xid_share_dialogs.h"
#include "ui/theme/button_style.h"
#include "util/debug_log.h"
#include "util/json_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Used for Sundays in the grid and weekday row and also for the load error text, so a change here
// shows in both.
const QColor kCalRed(0xB1, 0x3B, 0x45);
const QColor kCalTodayTint(0xD9, 0xEC, 0xF8);
// Tint and ink mark event days in the grid and colour the holy day icons in the month list as
// well.
const QColor kCalEventTint(0xFD, 0xF3, 0xE3);
const QColor kCalEventInk(0x9D, 0x6C, 0x1F);
const QColor kCalAccent(0x1D, 0x60, 0x73);
const QColor kCalFast(0xE0, 0x8A, 0x00);
const QColor kCalDark(0x22, 0x22, 0x22);
const QColor kCalGrey(0x80, 0x80, 0x80);

// One clock shared by all pages, created on first use. An empty function means the system time,
// which now() tests before calling it.
std::function<QDateTime()>& calendarClock() {
    static std::function<QDateTime()> clock;
    return clock;
}

// Asked afresh at each call rather than stored, so a section built after a language change comes
// out in the new language.
bool calIsKo() {
    return L10nService::instance().uiLanguage() == QLatin1String("ko");
}

QLabel* calText(const QString& text, QWidget* parent, int px, const QColor& colour, bool bold = false) {
    QLabel* l = plainTintedLabel(parent, QString(), px, colour, bold);
    l->setText(text);
    return l;
}

ElidedLabel* calElided(const QString& text, int lines, QWidget* parent, int px, const QColor& colour, bool bold = false) {
    auto* l = new ElidedLabel(QString(), lines, parent);
    plainTintedLabel(l, QString(), px, colour, bold);
    l->setWordWrap(lines > 1);
    // With the Ignored policy the layout does not reserve the text's full width, so the label can
    // be squeezed and shorten its text instead of widening the page. A caller that needs a certain
    // width has to set a minimum, as calUndoChip does.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->setFullText(text);
    return l;
}


// One day of the grid, painted.
class CalDayCell : public QWidget {
  public:
    // The tap callback must not be empty, since mouseReleaseEvent calls it without a test. Date,
    // today and event are fixed here; a change in them needs a new cell, and just the selection
    // can change later.
    CalDayCell(QWidget* parent, const QDate& date, bool today, bool event, bool selected, std::function<void()> onTap)
        : QWidget(parent), _date(date), _today(today), _event(event), _selected(selected), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("dayCell"));
        // The dynamic properties mirror the private fields so that the cell's state can be read
        // through QObject alone; setSelected has to keep "picked" in step with its field.
        setProperty("day", date.day());
        setProperty("today", today);
        setProperty("event", event);
        setProperty("picked", selected);
        setMinimumHeight(36);
        setCursor(Qt::PointingHandCursor);
    }
    // Today wins over an event. A today that also has an event gets the blue tint, and the dot
    // drawn in paintEvent still shows the event.
    QColor background() const { return _today ? kCalTodayTint : _event ? kCalEventTint : QColor(Qt::white); }
    const QDate& date() const { return _date; }
    // Returns early when nothing changes, so _refresh can call it on the whole grid and, on a
    // normal day tap, only the old and the new selected cell repaint.
    void setSelected(bool selected) {
        if (selected == _selected) return;
        _selected = selected;
        setProperty("picked", selected);
        update();
    }
    QSize sizeHint() const override { return {44, 44}; }
    bool hasHeightForWidth() const override { return true; }
    // Square between the limits: 50 wide gives 50 high, 30 wide gives 36 and 100 wide gives 64,
    // which keeps the grid low on a broad window.
    int heightForWidth(int w) const override { return std::clamp(w, 36, 64); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the 2.2 pixel selection outline, half of which lies outside
        // the box and would be cut at the widget's edge. It also makes the gap between cells, as
        // the grid itself has no spacing.
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(_selected ? QPen(kCalAccent, 2.2) : QPen(QColor(0xE2, 0xE2, 0xE2), 1));
        p.setBrush(background());
        p.drawRoundedRect(box, 8, 8);
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(14);
        p.setFont(f);
        // Qt numbers weekdays from Monday as 1, so 7 is Sunday.
        p.setPen(_date.dayOfWeek() == 7 ? kCalRed : kCalDark);
        // Taking 6 pixels off the bottom moves the centred number up by 3, clear of the event dot
        // below it.
        p.drawText(box.adjusted(0, 0, 0, -6), Qt::AlignCenter, QString::number(_date.day()));
        if (_event) {
            p.setPen(Qt::NoPen);
            p.setBrush(kCalEventInk);
            p.drawEllipse(QPointF(box.center().x(), box.bottom() - 6), 2.5, 2.5);
        }
    }
    // The tap counts on release and only inside the cell, so pressing and then sliding off cancels
    // it.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // Called through a local copy: the tap leads to _selectDay and a refresh, and the copy
            // keeps the callable alive even if the cell should go during the call.
            const auto tap = _onTap;
            tap();
        }
    }

  private:
    QDate _date;
    bool _today, _event, _selected;
    std::function<void()> _onTap;
};

QToolButton* calIconButton(QWidget* parent, IconFamily family, const QString& icon, const QString& name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIcon(IconPainter::icon(family, icon, kCalDark, 22));
    b->setIconSize(QSize(22, 22));
    return b;
}

// A chip with a label and an undo mark.
QWidget* calUndoChip(QWidget* parent, const QString& label, const QString& name, std::function<void()> undo) {
    auto* chip = new QFrame(parent);
    chip->setObjectName(name);
    // The name is both the object name and the selector, so the two must stay equal. Selecting by
    // name keeps the border and background off the label and button inside the chip.
    chip->setStyleSheet(QStringLiteral("QFrame#%1 { background: #EEF6EE; border: 1px solid #CFE3CF; border-radius: 12px; }").arg(name));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 2, 2, 2);
    row->setSpacing(2);
    ElidedLabel* text = calElided(label, 1, chip, 12, kCalDark);
    text->setObjectName(QStringLiteral("chipLabel"));
    text->setMaximumWidth(220);
    // The label's Ignored policy would let the flow layout shrink it to nothing, so it gets its
    // text width plus 4, capped at 220. A text 90 pixels wide gets 94; one of 400 gets 220 and is
    // shortened.
    text->setMinimumWidth(std::min(220, text->fontMetrics().horizontalAdvance(label) + 4));
    row->addWidget(text);
    auto* x = new QToolButton(chip);
    x->setObjectName(QStringLiteral("undo"));
    x->setAutoRaise(true);
    x->setText(QStringLiteral("✕"));
    x->setToolTip(calendarPair(QStringLiteral("되돌리기"), QStringLiteral("Undo")));
    // The chip is the connection's context, so the connection ends with it, and the lambda holds
    // its own copy of the undo function.
    QObject::connect(x, &QToolButton::clicked, chip, [undo] { undo(); });
    row->addWidget(x);
    return chip;
}

// The chips are made under the panel before it is known whether a row is needed. They are moved
// under the row's own box here, so they are laid out in it and deleted with it.
QWidget* calDoneRow(QWidget* parent, const QString& name, const QString& head, const QList<QWidget*>& chips) {
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* flow = new FlowLayout(box, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    QLabel* h = calText(QStringLiteral("✔ ") + head, box, 13, QColor(0x2E, 0x7D, 0x32), true);
    h->setWordWrap(false);
    flow->addWidget(h);
    for (QWidget* c : chips) {
        c->setParent(box);
        flow->addWidget(c);
    }
    return box;
}

// A header that folds its body; the open flag lives in the screen so it survives rebuilds.
QWidget* calFoldTile(QWidget* parent, const QString& name, const QString& icon, const QString& title, const QString& subtitle,
                     bool& open, std::function<void()> rebuild, std::function<void(QVBoxLayout*, QWidget*)> fill) {
    auto* tile = new QFrame(parent);
    tile->setObjectName(name);
    tile->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid #E6E6E6; border-radius: 10px; }").arg(name));
    auto* col = new QVBoxLayout(tile);
    col->setContentsMargins(10, 8, 10, 8);
    // The flag is kept by address, so the bool passed in must outlive the tile. The screen's own
    // fields do, the tile being one of its descendants.
    bool* flag = &open;
    auto* head = new CalendarTapFrame(tile, [flag, rebuild] {
        *flag = !*flag;
        // Runs after the flip because the rebuilt tile reads the flag to choose its chevron and
        // body. This tile does not change itself; a new one takes its place. Section swaps delete
        // the old widgets later, so the header survives its own tap handler.
        rebuild();
    });
    head->setObjectName(name + QStringLiteral("Head"));
    auto* hrow = new QHBoxLayout(head);
    hrow->setContentsMargins(0, 0, 0, 0);
    auto* ic = new QLabel(head);
    ic->setPixmap(IconPainter::pixmap(IconFamily::line, icon, kCalAccent, 20));
    hrow->addWidget(ic);
    auto* texts = new QVBoxLayout;
    texts->addWidget(calText(title, head, 14, kCalDark, true));
    if (!subtitle.isEmpty()) {
        QLabel* s = calText(subtitle, head, 11, kCalGrey);
        s->setWordWrap(true);
        texts->addWidget(s);
    }
    hrow->addLayout(texts, 1);
    auto* chev = new QLabel(head);
    chev->setPixmap(IconPainter::pixmap(IconFamily::compact, open ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"),
                                        kCalGrey, 16));
    hrow->addWidget(chev);
    col->addWidget(head);
    // The body is made only when open, so the work in fill, such as a sun calculation for each row
    // of the timetable, costs nothing while the tile is folded.
    if (open) {
        auto* body = new QWidget(tile);
        body->setObjectName(name + QStringLiteral("Body"));
        auto* bl = new QVBoxLayout(body);
        bl->setContentsMargins(28, 4, 0, 0);
        bl->setSpacing(4);
        fill(bl, body);
        col->addWidget(body);
    }
    return tile;
}

} // namespace

// ---------------------------------------------------------------- cards

static QString calCardDate(const QDate& date) {
    return QStringLiteral("%1 (%2)").arg(L10nService::instance().numMd(date), TavirCalendarMobileScreen::_dow(date));
}

// No times give an empty string. The polar cases are answered first with a sentence, so sunrise
// and sunset are formatted just for days that have no polar state.
QString sunText(const std::optional<SunTimes>& t) {
    if (!t) return {};
    if (t->polar == SunPolar::noSet) return calendarPair(QStringLiteral("해가 지지 않는 날(백야)"), QStringLiteral("Sun does not set"));
    if (t->polar == SunPolar::noRise) return calendarPair(QStringLiteral("해가 뜨지 않는 날(극야)"), QStringLiteral("Sun does not rise"));
    const QString rise = SunTimes::hm(t->sunrise);
    const QString set = SunTimes::hmOn(t->sunset, t->day);
    if (calIsKo()) return QStringLiteral("일출 %1 · 일몰 %2").arg(rise, set);
    return L10nService::instance().tF(QStringLiteral("Sunrise {0} · Sunset {1}"), {rise, set});
}

// ---------------------------------------------------------------- the screen

void TavirCalendarMobileScreen::setClockForTests(std::function<QDateTime()> clock) {
    // The clock is static, so this affects pages already open as well, at their next call of
    // now(). Passing an empty function brings the system time back.
    calendarClock() = std::move(clock);
}

QDateTime TavirCalendarMobileScreen::now() {
    return calendarClock() ? calendarClock()() : QDateTime::currentDateTime();
}

// Builds the fixed frame of bar, divider and add button once. What _rebuild replaces later lives
// inside _bodyHolder, so the frame's widgets can be wired here for the life of the page.
TavirCalendarMobileScreen::TavirCalendarMobileScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tavirCalendarScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF6, 0xF6, 0xF4));
    setPalette(pal);
    // Lets the page itself hold the keyboard focus, so that Escape reaches keyPressEvent when no
    // child has it.
    setFocusPolicy(Qt::StrongFocus);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("calendarTopBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 8, 4);
    QToolButton* back = calIconButton(bar, IconFamily::line, QStringLiteral("chevron_left"), QStringLiteral("calendarBack"));
    connect(back, &QToolButton::clicked, this, [this] { _back(); });
    row->addWidget(back);
    QLabel* title = calText(L10nService::instance().tr(QStringLiteral("wqmTavirCalendar")), bar, 17, kCalDark, true);
    title->setObjectName(QStringLiteral("calendarTitle"));
    title->setWordWrap(false);
    row->addWidget(title, 1);
    // The callbacks handed out below test this guard before they touch the page, since a QPointer
    // turns null when its object is deleted.
    QPointer<TavirCalendarMobileScreen> self(this);
    QToolButton* import = wqmImportBoxButton(this, [self] {
        if (self) (void)self->_load();
    });
    import->setParent(bar);
    row->addWidget(import);
    QToolButton* share = calIconButton(bar, IconFamily::line, QStringLiteral("south_west"), QStringLiteral("calendarShare"));
    share->setToolTip(L10nService::instance().tr(QStringLiteral("wqmShareBox")));
    connect(share, &QToolButton::clicked, this, [self, share] {
        if (self) (void)self->_exportBox(share);
    });
    row->addWidget(share);
    outer->addWidget(bar);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    outer->addWidget(divider);

    _bodyHolder = new QVBoxLayout;
    _bodyHolder->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(_bodyHolder, 1);

    // Initial order: listeners, then the month and day, then the three loads.
    DailyReadingService& dr = DailyReadingService::instance();
    // Connected before loading, so a change signalled during the load is not missed. The page as
    // context object cuts the connection when it is destroyed, while the service lives on.
    connect(&dr, &DailyReadingService::readChanged, this, [this] { _drReadChanged(); });
    dr.loadDrRead();
    connect(&prayerIntents(), &JsonListStore::changed, this, [this] { _drReadChanged(); });
    prayerIntents().load();

    const QDate today = now().date();
    // _focused is kept on the first of its month throughout. Month steps, the grid and the year
    // and month comparisons build on that.
    _focused = QDate(today.year(), today.month(), 1);
    _selected = today;
    // Made once for the life of the page. _rebuild moves it into each new body and takes it back
    // out before the old one is deleted; until then it stays hidden.
    _chrono = new ChronoDaySection(today, this);
    _chrono->hide();
    // Has to be known before the first _rebuild, which picks the one or two column layout by it.
    _wide = _computeWide();
    // The button is a child of the page and in no layout, so it floats over the body. resizeEvent
    // places it, and it must be raised again whenever a newer sibling is put on top.
    auto* fab = new QToolButton(this);
    fab->setObjectName(QStringLiteral("calendarAdd"));
    fab->setText(QStringLiteral("+"));
    fab->setFixedSize(56, 56);
    fab->setStyleSheet(QStringLiteral("QToolButton { background: #1D6073; color: white; border-radius: 28px; font-size: 26px; }"));
    connect(fab, &QToolButton::clicked, this, [this] { (void)_editEvent(std::nullopt); });
    // Set before _rebuild, which raises the button over the body it has just made.
    _fab = fab;
    _rebuild();
    // The place and the marks first: when they are at hand, the events' load builds the page once with them.
    (void)_loadPlace();
    (void)_loadPray();
    (void)_load();
}

TavirCalendarMobileScreen::~TavirCalendarMobileScreen() {
    // The editor's wait ends inside its deletion: let it see the page going while the page is whole.
    _gone = true;
    // Left to the base class, the dialog would be deleted after this class's own members are gone,
    // and the resumed _editEvent would read a dead _gone. With no editor open the pointer is null
    // and delete does nothing.
    delete _editor.data();
}

// Null while no editor is open; the guarded pointer clears itself when the dialog is deleted.
CommunityEventEditor* TavirCalendarMobileScreen::editor() const {
    return _editor.data();
}

// Falls back to today when nothing is selected, so the panel, the list and the editor have a day
// to work with.
QDate TavirCalendarMobileScreen::theDay() const {
    return _selected ? *_selected : now().date();
}

// Does nothing when the page does not stand inside a navigator.
void TavirCalendarMobileScreen::_back() {
    if (DeskNavigator* nav = DeskNavigator::of(this)) nav->pop();
}

void TavirCalendarMobileScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        _back();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Judged by the shorter side of the whole window, not by the page's width, so turning the window
// on its side does not change the layout: 900 by 400 and 400 by 900 both count as 400.
bool TavirCalendarMobileScreen::_computeWide() const {
    const QWidget* w = window();
    return std::min(w->width(), w->height()) >= kWideSide;
}

void TavirCalendarMobileScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps the button 16 pixels from the right and bottom edges: on a page of 400 by 800 the 56
    // pixel button lands at 328, 728.
    _fab->move(width() - _fab->width() - 16, height() - _fab->height() - 16);
    _fab->raise();
    const bool wide = _computeWide();
    // A full rebuild just when the layout kind flips. Ordinary resizing is left to the layouts,
    // which keeps the body and its scroll position.
    if (wide != _wide) {
        _wide = wide;
        _rebuild();
    }
}

// Zeros stand for the blank cells before the first, with weeks starting on Sunday: the remainder
// by 7 turns Qt's Sunday, 7, into 0. A 31-day month starting on a Wednesday gives three zeros and
// then 1 to 31, 34 entries in all. No blanks are added at the end.
QList<int> TavirCalendarMobileScreen::gridCells(int year, int month) {
    const QDate first(year, month, 1);
    QList<int> cells(first.dayOfWeek() % 7, 0);
    for (int d = 1; d <= first.daysInMonth(); ++d) cells << d;
    return cells;
}

QList<CommunityEvent> TavirCalendarMobileScreen::monthEvents() const {
    QList<CommunityEvent> out;
    for (const CommunityEvent& e : _events)
        if (e.date.date().year() == _focused.year() && e.date.date().month() == _focused.month()) out << e;
    // The stable sort keeps events with equal dates in the order the repository gave them, so
    // their rows do not change places between builds.
    std::stable_sort(out.begin(), out.end(), [](const CommunityEvent& a, const CommunityEvent& b) { return a.date < b.date; });
    return out;
}

// Day numbers of the focused month that get a dot. If the holy day calendar throws, what was
// gathered so far stays and the community events are still added.
QSet<int> TavirCalendarMobileScreen::eventDays() const {
    QSet<int> days;
    try {
        for (const TavirEvent& e : TavirHolyDays::forMonth(_focused.year(), _focused.month()))
            days.insert(e.dateIn(_focused.year()).day());
    } catch (const std::exception&) {
    }
    for (const CommunityEvent& e : monthEvents()) days.insert(e.date.date().day());
    return days;
}

std::optional<int> TavirCalendarMobileScreen::faithYear() const {
    try {
        // The 15th stands for the whole month: where the calendar's year turns inside a month, the
        // header shows the year that holds in the middle of it.
        return TavirCalendar::fromGregorian(QDate(_focused.year(), _focused.month(), 15)).year;
    } catch (const std::exception&) {
        return std::nullopt; // outside the calendar's years
    }
}

QString TavirCalendarMobileScreen::_dow(const QDate& date) {
    static const char* ko[] = {"월", "화", "수", "목", "금", "토", "일"};
    static const char* en[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // Qt gives 0 for an invalid date, which becomes -1 here and returns an empty name instead of
    // reading before the array. Both arrays start on Monday, unlike the ones in _weekdayRow.
    const int i = date.dayOfWeek() - 1;
    if (i < 0) return {};
    if (calIsKo()) return QString::fromUtf8(ko[i]);
    return L10nService::instance().tE(QString::fromLatin1(en[i]));
}

// Month and day carry no leading zeros, so 5 March 2025 gives 2025-3-5|morning. These ids are
// stored and synced: another format would no longer match the marks already saved.
QString TavirCalendarMobileScreen::_prayId(const QDate& date, const QString& kind) {
    return QStringLiteral("%1-%2-%3|%4").arg(date.year()).arg(date.month()).arg(date.day()).arg(kind);
}

// Walks from the end backwards and prepends, so the newest lines are kept and their order stays.
// With a limit of 3, the lines a, b, blank, b, c are read as c, b and b, the a is not reached, and
// the result is b, c.
QStringList TavirCalendarMobileScreen::prayIdsOfText(const QString& text) {
    // Another device can write anything here: only the last lines count, and a line longer
    // than any id is no id.
    QStringList lines;
    qsizetype end = text.size();
    while (end > 0 && lines.size() < kPrayKeep) {
        // Searches from just before end, which stands on the newline found last time, so that one
        // is not found again. The loop's end > 0 matters here: a negative start would make Qt
        // count from the end of the text.
        const qsizetype nl = text.lastIndexOf(QLatin1Char('\n'), end - 1);
        const qsizetype start = nl < 0 ? 0 : nl + 1;
        const qsizetype len = end - start;
        // A blank line matches neither branch, so it takes up no place in the limit. The length is
        // tested before mid(), so an overlong line is not copied.
        if (len > 0 && len <= kPrayLineMax) lines.prepend(text.mid(start, len));
        else if (len > kPrayLineMax) lines.prepend(QString()); // counted as a line, taken as none
        end = nl < 0 ? 0 : nl;
    }
    QStringList out;
    // Ids must be unique: _togglePray takes out one entry, and with a second copy left the prayer
    // would still show as done after an undo.
    QSet<QString> seen;
    for (const QString& l : lines)
        if (!l.isEmpty() && !seen.contains(l)) {
            seen.insert(l);
            out << l;
        }
    return out;
}

QString TavirCalendarMobileScreen::placeLabel() const {
    if (!_place) return {};
    // The suffix tells the user that the place was not chosen but filled in by _loadPlace from the
    // device's time zone or the built-in city.
    return _place->name + (_placeIsDefault ? calendarPair(QStringLiteral(" (기본)"), QStringLiteral(" (default)")) : QString());
}

// Nothing until a place is known. The times are calculated for the place's own time zone, not the
// device's.
std::optional<SunTimes> TavirCalendarMobileScreen::_sunOf(const QDate& date) const {
    if (!_place) return std::nullopt;
    return SunTimes::of(date.year(), date.month(), date.day(), _place->tz, _place->lat, _place->lon);
}

// ---------------------------------------------------------------- loads

QCoro::Task<> TavirCalendarMobileScreen::_load() {
    QPointer<TavirCalendarMobileScreen> self(this);
    // Each run takes a new number, and only the run that still holds the latest one publishes its
    // result. An older run would otherwise overwrite newer events.
    const int gen = ++_loadGen;
    QList<CommunityEvent> events;
    QString error;
    try {
        TavirCalendarRepository& repo = TavirCalendarRepository::instance();
        // Comes before the read, so the tables are there on a first start too.
        repo.ensureTables();
        events = repo.allEvents();
    } catch (const std::exception& e) {
        debugLog("CAL", QStringLiteral("events load failed: error=") + QString::fromUtf8(e.what()));
        // The user sees a translated message, while the exception's own text goes to the debug log
        // just above.
        error = L10nService::instance().tr(QStringLiteral("wqmCalendarLoadFailed"));
    }
    if (!self || gen != self->_loadGen) co_return;
    self->_loadError = error;
    // After a failure the events from the last good load stay on the page, with the error line
    // above them.
    if (error.isEmpty()) self->_events = std::move(events);
    self->_loading = false;
    // A rebuild and not a refresh: the spinner and the error line are not among the sections that
    // _refresh can swap.
    self->_rebuild();
}

QCoro::Task<> TavirCalendarMobileScreen::_loadPlace() {
    QPointer<TavirCalendarMobileScreen> self(this);
    std::optional<FastPlace> place;
    bool isDefault = false;
    try {
        FastLocationService& svc = FastLocationService::instance();
        co_await svc.load();
        if (!self) co_return;
        // A saved place wins. The time zone is asked for only when there is none.
        place = svc.place();
        if (!place) {
            const std::optional<QString> tz = co_await FastLocationService::deviceTz();
            if (!self) co_return;
            // The fallback when the device gives no time zone or when no listed city has it.
            FastCity city{QStringLiteral("서울"), QStringLiteral("Seoul"), QStringLiteral("Asia/Seoul"), 37.5665, 126.978};
            if (tz && !tz->isEmpty())
                for (const FastCity& c : FastCity::all())
                    if (c.tz == *tz) {
                        // The first city with exactly the device's zone is taken, so where several
                        // share one, the order of the list decides.
                        city = c;
                        break;
                    }
            place = city.toPlace(calIsKo());
            isDefault = true;
        }
    } catch (const std::exception& e) {
        debugLog("CAL", QStringLiteral("place load failed: error=") + QString::fromUtf8(e.what()));
        // Leaves _place as it was. Without one, the panel drops the place line and the timetable
        // and shows the fast card without times.
        co_return;
    }
    if (!self) co_return;
    self->_place = place;
    self->_placeIsDefault = isDefault;
    // Of the sections, the day panel is the one that uses the place. While the events are still
    // loading this call returns at once, and the later build reads the fields set here.
    self->_refresh(secDay);
}

QCoro::Task<> TavirCalendarMobileScreen::_pickPlace() {
    QPointer<TavirCalendarMobileScreen> self(this);
    const std::optional<FastPlace> picked = co_await showFastPlaceSheet(this);
    // Closing the sheet without a choice gives nothing, and the former place stays.
    if (!self || !picked) co_return;
    self->_place = picked;
    self->_placeIsDefault = false;
    self->_refresh(secDay);
}

QCoro::Task<> TavirCalendarMobileScreen::_loadPray() {
    QPointer<TavirCalendarMobileScreen> self(this);
    QStringList ids;
    std::optional<QString> synced;
    QStringList prefs;
    try {
        prefs = Preferences::instance().getStringList(kPrayKey).value_or(QStringList());
        ListDbSyncService& store = ListDbSyncService::instance();
        // While the store is not ready, synced stays unset and the marks come from the local
        // preferences.
        if (store.isReady()) synced = store.get(kPrayKey);
        // A synced list that is not empty replaces the local one; the two are not merged.
        if (synced && !synced->isEmpty()) {
            ids = prayIdsOfText(*synced);
        } else {
            // The local copy is the device's own; bounded the same way all the same.
            ids = prayIdsOfText(prefs.join(QLatin1Char('\n')));
        }
    } catch (const std::exception&) {
        co_return;
    }
    if (!self) co_return;
    // Redraws only on a real difference, which spares a second build of the panel when the stored
    // marks match those shown.
    if (ids != self->_prayDone) {
        self->_prayDone = ids;
        self->_refresh(secDay); // the panel shows marks only
    }
    // Seeds the synced store from the local list when it holds nothing yet. If the store was
    // merely not ready, it is asked again below and nothing is written until it is. A failure here
    // is ignored, since the marks are on the page already.
    if ((!synced || synced->isEmpty()) && !prefs.isEmpty()) {
        try {
            ListDbSyncService& store = ListDbSyncService::instance();
            if (store.isReady()) store.put(kPrayKey, prefs.join(QLatin1Char('\n')));
        } catch (const std::exception&) {
        }
    }
}

// Flips one mark, so the same call serves the tick on a card and the undo on a chip.
QCoro::Task<> TavirCalendarMobileScreen::_togglePray(QDate date, QString kind) {
    const QString id = _prayId(date, kind);
    // removeOne returns false when the id is absent, and then it is appended. New marks therefore
    // stand at the end, which the trimming below and prayIdsOfText rely on.
    if (!_prayDone.removeOne(id)) _prayDone << id;
    // Redrawn before saving, so the tap shows at once, and the mark stays on the page even if a
    // write below throws.
    _refresh(secDay);
    QStringList keep = _prayDone;
    // Drops the oldest from the front: with two more than the limit, the first two go. _prayDone
    // itself keeps them until the marks are next loaded.
    if (keep.size() > kPrayKeep) keep = keep.mid(keep.size() - kPrayKeep);
    try {
        Preferences::instance().setStringList(kPrayKey, keep);
        ListDbSyncService& store = ListDbSyncService::instance();
        if (store.isReady()) store.put(kPrayKey, keep.join(QLatin1Char('\n')));
    } catch (const std::exception&) {
    }
    co_return;
}

void TavirCalendarMobileScreen::_drReadChanged() {
    // Both sections depend on the read marks: a reading changes between card and chip in the
    // panel, and once read it leaves the month list. The dots in the grid do not depend on them.
    if (StillShownGuard(this).alive()) _refresh(secDay | secMonth);
}

void TavirCalendarMobileScreen::_shiftMonth(int delta) {
    const QDate next = _focused.addMonths(delta);
    _focused = QDate(next.year(), next.month(), 1);
    const QDate today = now().date();
    if (today.year() == _focused.year() && today.month() == _focused.month()) {
        // Returning to the current month selects today, whatever day was selected before.
        _selected = today;
    } else {
        const int old = _selected ? _selected->day() : 1;
        // Keeps the day number where the month has it. From 31 January the next month selects 28
        // or 29 February, and one more step selects that same number in March, since the clamped
        // day is what is remembered.
        _selected = QDate(_focused.year(), _focused.month(), std::clamp(old, 1, _focused.daysInMonth()));
    }
    _refresh(secAll);
}

void TavirCalendarMobileScreen::_goToday() {
    const QDate today = now().date();
    _focused = QDate(today.year(), today.month(), 1);
    _selected = today;
    _refresh(secAll);
}

void TavirCalendarMobileScreen::_selectDay(const QDate& date) {
    // Read before _selected is overwritten, because the month list may have to bring back the
    // readings of the day being left.
    const QDate before = theDay();
    _selected = date;
    if (date.year() != _focused.year() || date.month() != _focused.month()) {
        _refresh(secAll);
        return;
    }
    // The month list leaves out the readings the day panel shows, so it changes only with them.
    _refresh(secGrid | secDay | (_dayHasReading(before) || _dayHasReading(date) ? secMonth : 0u));
}

bool TavirCalendarMobileScreen::_dayHasReading(const QDate& day) const {
    for (const CommunityEvent& e : _events)
        if (e.date.date() == day && DailyReading::of(e)) return true;
    return false;
}

// Replaces the sections a change touches in the body that stands; the scroll areas, their
// positions and the other sections stay. A day tap repaints the grid's cells in place.
void TavirCalendarMobileScreen::_refresh(unsigned sections) {
    if (_loading && _body) return; // the load's own build shows it
    // No body yet, or a body that still holds just the spinner: there are no sections to swap, so
    // the page is built whole.
    if (!_body || !_secHeader) {
        _rebuild();
        return;
    }
    const bool isKo = calIsKo();
    // Done whichever sections were asked for, so the history section follows the selected day
    // without a flag of its own.
    _chrono->setDay(theDay());
    if (sections & secHeader) _swapSection(_secHeader, _monthHeader(_secHeader->parentWidget(), isKo));
    if (sections & secGrid) {
        // A refreshed header means the month may have changed, so the cells are made anew. Without
        // it, the month stands and just the selection mark moves.
        if (sections & secHeader) {
            _swapSection(_secGrid, _dayGrid(_secGrid->parentWidget()));
        } else {
            // The cell has no meta-object of its own, so findChildren cannot tell it from the empty cells.
            for (QWidget* w : _secGrid->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (auto* cell = dynamic_cast<CalDayCell*>(w)) cell->setSelected(_selected && _sameDay(cell->date(), *_selected));
        }
    }
    if (sections & secDay) _swapSection(_secDay, _dayPanel(_secDay->parentWidget(), isKo));
    if (sections & secMonth) _swapSection(_secMonth, _monthList(_secMonth->parentWidget(), isKo));
    // Swapping also fills a slot that _rebuild left empty, so such a section is no longer pending
    // and _fillPending will not build it twice.
    _pending &= ~sections;
    if (_fab) _fab->raise();
}

void TavirCalendarMobileScreen::_fillPending() {
    // Passes the pending set itself; _refresh clears those bits once the sections stand.
    if (_pending) _refresh(_pending);
}

void TavirCalendarMobileScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_pending) return;
    // Laid out by now, the slots still empty: what the first frame would show of the day panel is
    // built before it, and everything else right after it.
    QWidget* viewport = _secDay->parentWidget()->parentWidget();
    // Compares the top of the day slot with the visible height: at 620 in a viewport 700 high it
    // would show in the first frame, so it is filled now; at 900 it waits for the first paint.
    if (!viewport || _secDay->mapTo(viewport, QPoint(0, 0)).y() < viewport->height()) {
        _fillPending();
        return;
    }
    // The scroll area's content covers its viewport: the content's own paint is the frame's.
    _secDay->parentWidget()->installEventFilter(this);
}

bool TavirCalendarMobileScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && _pending) {
        // Works once: the filter is removed at the first paint that finds something pending.
        watched->removeEventFilter(this);
        // Queued, so the sections are built after this paint has finished and not in the middle of
        // it. Qt drops the call if the page is deleted before it runs.
        QMetaObject::invokeMethod(this, &TavirCalendarMobileScreen::_fillPending, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Puts a fresh widget where the old one stood. The old one must lie in its parent's layout, and
// the fresh one is expected under the same parent. The slot is a reference to the page's pointer,
// so that pointer moves on with the swap.
void TavirCalendarMobileScreen::_swapSection(QWidget*& slot, QWidget* fresh) {
    QWidget* old = std::exchange(slot, fresh);
    // replaceWidget hands back the layout item of the old widget, and the caller owns it, hence
    // the delete. The widget itself is not deleted by this.
    delete old->parentWidget()->layout()->replaceWidget(old, fresh);
    old->hide();
    // Deleted later because the swap often starts from a click inside the old section, whose
    // handler is still running. It is hidden first so that it does not show beside its successor.
    old->deleteLater();
    // A child added to a parent that is already visible stays hidden until it is shown.
    fresh->show();
}

// ---------------------------------------------------------------- build

void TavirCalendarMobileScreen::_rebuild() {
    const bool isKo = calIsKo();
    // Scroll positions are kept by object name, since the new areas are new objects. When the
    // layout changes between wide and narrow the names differ, and the positions are dropped.
    QHash<QString, int> scrolls;
    if (_body) {
        for (QScrollArea* a : _body->findChildren<QScrollArea*>()) scrolls.insert(a->objectName(), a->verticalScrollBar()->value());
        // Taken out before the body goes, which would otherwise delete this widget along with its
        // children.
        _chrono->setParent(this);
        _chrono->hide();
        _body->hide();
        // Deleted later, because the rebuild can come from a control inside the body, such as the
        // retry button through _load.
        _body->deleteLater();
        _body = nullptr;
        // Cleared together with the body, so _refresh does not take a pointer to a dying section
        // for a live one.
        _secHeader = _secGrid = _secDay = _secMonth = nullptr;
    }
    _pending = 0;
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("calendarBody"));
    auto* bodyLayout = new QVBoxLayout(_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    _bodyHolder->addWidget(_body);

    // While loading, the body holds just the spinner and the section pointers stay null.
    if (_loading) {
        auto* spinner = new QProgressBar(_body);
        spinner->setObjectName(QStringLiteral("calendarSpinner"));
        // Equal minimum and maximum make the bar a busy indicator without a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setMaximumSize(120, 6);
        bodyLayout->addWidget(spinner, 0, Qt::AlignCenter);
        _body->show();
        return;
    }
    _chrono->setDay(theDay());

    // Makes a scroll area with a column inside. The name is also the key under which its scroll
    // position is restored at the end, so it must be unique within the body.
    auto makeScroll = [&](const QString& name) {
        auto* area = new QScrollArea(_body);
        area->setObjectName(name);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget(area);
        content->setObjectName(name + QStringLiteral("Content"));
        auto* col = new QVBoxLayout(content);
        // The wide bottom margin lets the last entry be scrolled clear of the floating add button.
        col->setContentsMargins(12, 8, 12, kFabRoom);
        col->setSpacing(8);
        area->setWidget(content);
        return std::pair{area, col};
    };
    auto addCalendarPart = [&](QVBoxLayout* col, QWidget* parent) {
        // Added to the column but kept out of the section pointers: the line changes only with a
        // load, and a load rebuilds the page.
        if (!_loadError.isEmpty()) col->addWidget(_errorLine(parent));
        col->addWidget(_secHeader = _monthHeader(parent, isKo));
        col->addWidget(_weekdayRow(parent, isKo));
        col->addWidget(_secGrid = _dayGrid(parent));
        // Changing the parent hides a widget, so it is shown again once it has its place in the
        // column.
        _chrono->setParent(parent);
        col->addWidget(_chrono);
        _chrono->show();
    };

    if (_wide) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        auto [left, leftCol] = makeScroll(QStringLiteral("calendarLeft"));
        addCalendarPart(leftCol, left->widget());
        leftCol->addStretch(1);
        row->addWidget(left, 1);
        auto* vline = new QFrame(_body);
        vline->setFrameShape(QFrame::VLine);
        vline->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
        row->addWidget(vline);
        auto [right, rightCol] = makeScroll(QStringLiteral("calendarRight"));
        // The fixed width belongs to the side column; the left one has the stretch and takes what
        // the window has left.
        right->setFixedWidth(kSideColumn);
        rightCol->addWidget(_secDay = _dayPanel(right->widget(), isKo));
        rightCol->addWidget(_secMonth = _monthList(right->widget(), isKo));
        rightCol->addStretch(1);
        row->addWidget(right);
        bodyLayout->addLayout(row, 1);
    } else {
        auto [list, col] = makeScroll(QStringLiteral("calendarList"));
        addCalendarPart(col, list->widget());
        if (!isVisible()) {
            // Opening: below the grid and the day's history the two sections are often out of
            // sight. They stand as empty slots until the page is laid out (showEvent).
            col->addWidget(_secDay = new QWidget(list->widget()));
            col->addWidget(_secMonth = new QWidget(list->widget()));
            // Notes which slots are empty. showEvent or an earlier _refresh fills them and clears
            // these bits.
            _pending = secDay | secMonth;
        } else {
            col->addWidget(_secDay = _dayPanel(list->widget(), isKo));
            col->addWidget(_secMonth = _monthList(list->widget(), isKo));
        }
        col->addStretch(1);
        bodyLayout->addWidget(list, 1);
    }
    _body->show();
    for (QScrollArea* a : _body->findChildren<QScrollArea*>())
        if (scrolls.contains(a->objectName())) {
            // The content must reach its new height first: setValue clamps to the bar's current
            // range, and before the layout has run the old position could be cut down.
            a->widget()->adjustSize();
            a->verticalScrollBar()->setValue(scrolls.value(a->objectName()));
        }
    if (_fab) _fab->raise();
}

QWidget* TavirCalendarMobileScreen::_errorLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("calendarLoadError"));
    line->setStyleSheet(QStringLiteral("QFrame#calendarLoadError { background: #FDECEC; border-radius: 8px; }"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(10, 6, 6, 6);
    QLabel* text = calText(_loadError, line, 13, kCalRed);
    text->setObjectName(QStringLiteral("calendarLoadErrorText"));
    row->addWidget(text, 1);
    auto* retry = new QPushButton(L10nService::instance().tr(QStringLiteral("wqmRetry")), line);
    retry->setObjectName(QStringLiteral("calendarRetry"));
    // A good load empties _loadError, and the rebuild that follows leaves this line out.
    connect(retry, &QPushButton::clicked, this, [this] { (void)_load(); });
    row->addWidget(retry);
    return line;
}

QWidget* TavirCalendarMobileScreen::_monthHeader(QWidget* parent, bool isKo) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("monthHeader"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    QToolButton* prev = calIconButton(box, IconFamily::compact, QStringLiteral("chevron_left"), QStringLiteral("monthPrev"));
    connect(prev, &QToolButton::clicked, this, [this] { _shiftMonth(-1); });
    row->addWidget(prev);
    auto* mid = new QVBoxLayout;
    mid->setSpacing(0);
    const int y = _focused.year(), m = _focused.month();
    QLabel* month = calText(isKo ? QStringLiteral("%1년 %2월").arg(y).arg(m) : L10nService::instance().yearMonth(y, m), box, 17,
                            kCalDark, true);
    month->setObjectName(QStringLiteral("monthTitle"));
    month->setAlignment(Qt::AlignCenter);
    mid->addWidget(month);
    // Outside the calendar's years the label is kept with no text rather than left out.
    const std::optional<int> te = faithYear();
    QLabel* faith = calText(!te ? QString()
                            : isKo ? QStringLiteral("%1 TE").arg(*te)
                                   : L10nService::instance().tF(QStringLiteral("{0} TE"), {*te}),
                            box, 12, kCalGrey);
    faith->setObjectName(QStringLiteral("faithYear"));
    faith->setAlignment(Qt::AlignCenter);
    mid->addWidget(faith);
    row->addLayout(mid, 1);
    auto* today = new QPushButton(IconPainter::icon(IconFamily::line, QStringLiteral("calendar_month"), kCalAccent, 16),
                                  calendarPair(QStringLiteral("오늘"), QStringLiteral("Today")), box);
    today->setObjectName(QStringLiteral("monthToday"));
    today->setStyleSheet(outlinedButtonSheet(kCalAccent, QApplication::palette(), {14, QStringLiteral("3px 10px")}));
    connect(today, &QPushButton::clicked, this, [this] { _goToday(); });
    row->addWidget(today);
    QToolButton* next = calIconButton(box, IconFamily::compact, QStringLiteral("chevron_right"), QStringLiteral("monthNext"));
    connect(next, &QToolButton::clicked, this, [this] { _shiftMonth(1); });
    row->addWidget(next);
    return box;
}

// Starts on Sunday to match gridCells. The names do not depend on the month, so the row is not one
// of the sections that _refresh swaps.
QWidget* TavirCalendarMobileScreen::_weekdayRow(QWidget* parent, bool isKo) {
    static const char* ko[] = {"일", "월", "화", "수", "목", "금", "토"};
    static const char* en[] = {"S", "M", "T", "W", "T", "F", "S"};
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("weekdayRow"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < 7; ++i) {
        QLabel* l = calText(QString::fromUtf8(isKo ? ko[i] : en[i]), box, 12, i == 0 ? kCalRed : kCalGrey, true);
        l->setAlignment(Qt::AlignCenter);
        // Equal stretch and no spacing, as in the day grid, keep the letters above their columns.
        row->addWidget(l, 1);
    }
    return box;
}

QWidget* TavirCalendarMobileScreen::_dayGrid(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("dayGrid"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (int c = 0; c < 7; ++c) grid->setColumnStretch(c, 1);
    // Worked out once for the whole month and then looked up for each cell.
    const QSet<int> days = eventDays();
    const QDate today = now().date();
    const QList<int> cells = gridCells(_focused.year(), _focused.month());
    for (int i = 0; i < cells.size(); ++i) {
        if (cells[i] == 0) {
            // An invisible filler that holds the place of a weekday before the first of the month.
            auto* empty = new QWidget(box);
            empty->setObjectName(QStringLiteral("emptyCell"));
            grid->addWidget(empty, i / 7, i % 7);
            continue;
        }
        const QDate date(_focused.year(), _focused.month(), cells[i]);
        auto* cell = new CalDayCell(box, date, _sameDay(date, today), days.contains(cells[i]), _selected && _sameDay(date, *_selected),
                                    [this, date] { _selectDay(date); });
        // Seven to a row: after three blanks, day 1 has index 3 and lands in row 0, column 3, and
        // day 5 has index 7 and starts row 1.
        grid->addWidget(cell, i / 7, i % 7);
    }
    return box;
}

// ---------------------------------------------------------------- day panel

namespace {

// One row of the prayer table. The strings are UTF-8 literals, so the Korean ones have to go
// through fromUtf8, as calPair does.
struct CalPrayKind {
    // Part of the stored mark ids, so changing a kind would orphan saved marks. The value "fast"
    // is also compared by name in _dayPanel.
    const char* kind;
    const char* icon;
    const char* titleKo;
    const char* titleEn;
    // Null where a prayer has no subtitle. Just this field is tested, so subEn must be set
    // whenever it is.
    const char* subKo;
    const char* subEn;
    // The short names label the undo chips of finished prayers; the cards use the full titles.
    const char* shortKo;
    const char* shortEn;
};

// The order here is the order of the cards and chips in the panel.
const CalPrayKind kCalPrayKinds[] = {
    {"obligatory", "spa", "필수 기도", "Obligatory prayer", "짧은(정오~일몰) · 중간(아침·정오·저녁) · 긴(하루 한 번) 중 하나",
     "Short (noon–sunset) · Medium (3×) · Long (once a day)", "필수 기도", "Obligatory"},
    {"morning", "wb_sunny", "아침 기도", "Morning prayer", nullptr, nullptr, "아침 기도", "Morning"},
    {"evening", "nights_stay", "저녁 기도", "Evening prayer", nullptr, nullptr, "저녁 기도", "Evening"},
    {"fast", "wb_twilight", "단식 기도", "Prayer for the Fast", nullptr, nullptr, "단식 기도", "Fast"},
};

QString calPair(const char* ko, const char* en) {
    return calendarPair(QString::fromUtf8(ko), QString::fromUtf8(en));
}

} // namespace

QWidget* TavirCalendarMobileScreen::_dayPanel(QWidget* parent, bool isKo) {
    L10nService& l10n = L10nService::instance();
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("dayPanel"));
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    const QDate day = theDay();
    // Stays 0 outside the fast and also when the calendar rejects the date. The place line, the
    // fast card and the fast prayer are shown from 1 upwards.
    int n = 0;
    try {
        n = TavirCalendar::fastDayOf(day);
    } catch (const std::exception&) {
    }
    QPointer<TavirCalendarMobileScreen> self(this);

    // 1. title
    QLabel* title = calText(isKo ? QStringLiteral("%1월 %2일 (%3) 일정").arg(day.month()).arg(day.day()).arg(_dow(day))
                                 : l10n.tF(QStringLiteral("Schedule — {0} ({1})"), {l10n.monthDay(day.month(), day.day()), _dow(day)}),
                            panel, 16, kCalDark, true);
    title->setObjectName(QStringLiteral("dayTitle"));
    col->addWidget(title);

    const std::optional<SunTimes> sun = _sunOf(day);
    // 2. place line
    if (_place && n >= 1) {
        // Tapping the line opens the place sheet. The guard is tested because the frame keeps this
        // callback.
        auto* line = new CalendarTapFrame(panel, [self] {
            if (self) (void)self->_pickPlace();
        });
        line->setObjectName(QStringLiteral("placeLine"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(4, 2, 4, 2);
        auto* pin = new QLabel(line);
        pin->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("place"), kCalAccent, 16));
        row->addWidget(pin);
        ElidedLabel* text = calElided(placeLabel() + QStringLiteral("  ·  ") + sunText(sun), 1, line, 12, kCalDark);
        text->setObjectName(QStringLiteral("placeLineText"));
        row->addWidget(text, 1);
        auto* edit = new QLabel(line);
        edit->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("edit"), kCalGrey, 14));
        row->addWidget(edit);
        col->addWidget(line);
    }
    // 3. fast card
    if (n >= 1) {
        CalendarCard a;
        a.name = QStringLiteral("itemCard");
        a.kind = QStringLiteral("fast");
        a.icon = QStringLiteral("wb_sunny");
        a.iconBg = QColor(0xFF, 0xF1, 0xDC);
        a.iconFg = kCalFast;
        a.badge = isKo ? QStringLiteral("단식 %1/19").arg(n) : l10n.tF(QStringLiteral("Fast {0}/19"), {n});
        a.date = day;
        a.dateText = calCardDate(day);
        // Times are shown only when both exist and the sun rises and sets that day. Otherwise the
        // card falls back to a plain title and stays, since the day is still a fast day.
        if (sun && sun->polar == SunPolar::none && sun->sunrise && sun->sunset) {
            const QString r = SunTimes::hm(sun->sunrise), s = SunTimes::hmOn(sun->sunset, day);
            a.title = isKo ? QStringLiteral("일출 %1 ~ 일몰 %2").arg(r, s) : l10n.tF(QStringLiteral("Sunrise {0} – Sunset {1}"), {r, s});
        } else {
            a.title = calPair("단식", "Fasting");
        }
        a.subtitle = isKo ? QStringLiteral("해 뜰 때부터 해 질 때까지 먹고 마시지 않습니다 · ") + placeLabel()
                          : l10n.tF(QStringLiteral("No food or drink from sunrise to sunset · {0}"), {placeLabel()});
        auto* view = new CalendarCardsView(panel);
        view->setObjectName(QStringLiteral("fastCards"));
        view->setCards({a});
        col->addWidget(view);
    }
    // 4, 5. daily readings of the day
    const auto& read = DailyReadingService::instance().drRead();
    QList<QWidget*> readChips;
    for (const CommunityEvent& e : _events) {
        // _events holds the events of all loaded dates, so the day is picked out here; events that
        // are no readings are skipped just below.
        if (e.date.date() != day) continue;
        const std::optional<DailyReading> r = DailyReading::of(e);
        if (!r) continue;
        // Copied for the callbacks: e refers into _events, which the next load replaces.
        const QString id = e.id;
        if (!read.contains(id)) {
            auto* card = new DailyReadingCard(*r, false, true, [id] { DailyReadingService::instance().setDrRead(id, true); }, panel);
            card->setObjectName(QStringLiteral("unreadReading"));
            // The card's texts come from rows other devices write: never markup here.
            for (QLabel* l : card->findChildren<QLabel*>()) l->setTextFormat(Qt::PlainText);
            col->addWidget(card);
        } else {
            // Read ones are gathered and shown as one row below the unread cards. A reading
            // without a text is named by its title.
            readChips << calUndoChip(panel, r->text.isEmpty() ? r->title : r->text, QStringLiteral("readChip"),
                                     [id] { DailyReadingService::instance().setDrRead(id, false); });
        }
    }
    if (!readChips.isEmpty()) col->addWidget(calDoneRow(panel, QStringLiteral("readRow"), calPair("읽은 말씀", "Read"), readChips));
    // 6, 7. prayers
    QList<QWidget*> doneChips;
    QList<CalendarCard> prayCards;
    for (const CalPrayKind& k : kCalPrayKinds) {
        const QString kind = QString::fromLatin1(k.kind);
        // The prayer for the fast is offered on fast days alone; the other kinds appear on each
        // day.
        if (kind == QLatin1String("fast") && n < 1) continue;
        // Holds day and kind by value, so the mark goes to the day this panel was built for and
        // not to whatever is selected later.
        auto toggle = [self, day, kind] {
            if (self) (void)self->_togglePray(day, kind);
        };
        if (_prayDone.contains(_prayId(day, kind))) {
            // A finished prayer leaves the cards and becomes a chip, and the same toggle takes the
            // mark back.
            doneChips << calUndoChip(panel, calPair(k.shortKo, k.shortEn), QStringLiteral("prayChip_") + kind, toggle);
            continue;
        }
        CalendarCard a;
        a.name = QStringLiteral("prayCard");
        a.kind = kind;
        a.icon = QString::fromLatin1(k.icon);
        a.iconBg = QColor(0xEF, 0xF4, 0xFB);
        a.iconFg = QColor(0x3A, 0x6E, 0xA5);
        a.badge = calPair("매일", "Daily");
        a.date = day;
        a.dateText = calCardDate(day);
        a.title = calPair(k.titleKo, k.titleEn);
        if (k.subKo) a.subtitle = calPair(k.subKo, k.subEn);
        a.trailing = CalendarCard::tick;
        a.trailingTip = calPair("마침 표시", "Mark as done");
        // The whole card and its tick do the same thing, so a tap anywhere on the card marks the
        // prayer.
        a.onTap = toggle;
        a.onTrailing = toggle;
        prayCards << a;
    }
    if (!prayCards.isEmpty()) {
        auto* view = new CalendarCardsView(panel);
        view->setObjectName(QStringLiteral("prayCards"));
        view->setCards(std::move(prayCards));
        col->addWidget(view);
    }
    if (!doneChips.isEmpty()) col->addWidget(calDoneRow(panel, QStringLiteral("doneRow"), calPair("마친 기도", "Done"), doneChips));
    // 8. intentions
    const QDateTime at(day, QTime(12, 0));
    QList<CalendarCard> intentCards;
    // Asked for at noon of the shown day, and toggled below with the same moment, so a mark set
    // here belongs to this day even when it is not today.
    for (const nlohmann::ordered_json& intent : intentsOn(at)) {
        CalendarCard a;
        a.name = QStringLiteral("intentCard");
        a.icon = QStringLiteral("spa");
        a.iconBg = QColor(0xEF, 0xF4, 0xFB);
        a.iconFg = QColor(0x6A, 0x5A, 0x8E);
        a.badge = calPair("기도 제목", "Intention");
        a.date = day;
        a.dateText = calCardDate(day);
        a.title = JsonText::field(intent, "who");
        a.subtitle = JsonText::field(intent, "note");
        auto run = [intent, at] { (void)toggleIntentDone(intent, at); };
        a.onTap = run;
        a.onTrailing = run;
        a.trailing = CalendarCard::tick;
        a.trailingTip = calPair("마침 표시", "Mark as done");
        const auto done = intent.find("done");
        const std::string key = ymd(day).toStdString();
        // Counts as done only if "done" is an object whose entry for this day is exactly true. The
        // key is tested before it is read, as the const subscript of the JSON library must not be
        // used with a missing key.
        a.checked = done != intent.end() && done->is_object() && done->contains(key) && (*done)[key] == true;
        intentCards << a;
    }
    if (!intentCards.isEmpty()) {
        auto* view = new CalendarCardsView(panel);
        view->setObjectName(QStringLiteral("intentCards"));
        view->setCards(std::move(intentCards));
        col->addWidget(view);
    }
    // 9. ten-year table
    if (_focused.month() == 2 || _focused.month() == 3) {
        // Counted from the clock's year, not the focused one: leafing to March of another year
        // still shows the ten years from now.
        const int thisYear = now().date().year();
        col->addWidget(calFoldTile(
            panel, QStringLiteral("tenYearTable"), QStringLiteral("date_range"), calPair("타비르 단식 기간 — 향후 10년", "Tavir Fast — next 10 years"),
            calPair("신앙의 최고 기관이 발표한 공식 날짜표를 따릅니다", "Dates from the official table of the faith's governing body"), _tenYearOpen,
            [self] {
                // Redraws the day panel alone. The open flag is a field of the page, so the new
                // tile comes up in the state just chosen.
                if (self) self->_refresh(secDay);
            },
            [thisYear, isKo, &l10n](QVBoxLayout* bl, QWidget* body) {
                for (int y = thisYear; y < thisYear + 10; ++y) {
                    auto [first, last] = TavirCalendar::fastRange(y);
                    // The new year's day follows directly on the last day of the fast.
                    const QDate nr = last.addDays(1);
                    const QString text =
                        isKo ? QStringLiteral("%1/%2 ~ %3/%4  ·  나우루즈 %3/%5")
                                   .arg(first.month()).arg(first.day()).arg(last.month()).arg(last.day()).arg(last.day() + 1)
                             : l10n.tF(QStringLiteral("{0} – {1}  ·  Naw-Rúz {2}"),
                                       {l10n.monthDay(first.month(), first.day()), l10n.monthDay(last.month(), last.day()),
                                        l10n.monthDay(nr.month(), nr.day())});
                    auto* row = new QHBoxLayout;
                    // The current year stands out in bold and in the colour of the fast.
                    QLabel* yl = calText(QString::number(y), body, 13, y == thisYear ? kCalFast : kCalDark, y == thisYear);
                    yl->setFixedWidth(48);
                    row->addWidget(yl);
                    QLabel* tl = calText(text, body, 13, kCalDark);
                    tl->setObjectName(QStringLiteral("tenYearRow"));
                    row->addWidget(tl, 1);
                    bl->addLayout(row);
                }
            }));
    }
    // 10. timetable
    if (_place) {
        // Goes through the focused month and not the fast as a whole, so where the fast crosses a
        // month end each month lists its own part. The tile is left out when no day qualifies.
        QList<std::pair<QDate, int>> fastDays;
        for (int d = 1; d <= _focused.daysInMonth(); ++d) {
            const QDate date(_focused.year(), _focused.month(), d);
            int f = 0;
            try {
                // Each date has its own try, so one that the calendar rejects does not lose the
                // rest of the month.
                f = TavirCalendar::fastDayOf(date);
            } catch (const std::exception&) {
            }
            if (f > 0) fastDays << std::pair{date, f};
        }
        if (!fastDays.isEmpty()) {
            // A copy, so the rows below do not depend on _place, which a pick or a load can
            // replace.
            const FastPlace place = *_place;
            col->addWidget(calFoldTile(
                panel, QStringLiteral("fastTimetable"), QStringLiteral("table_chart"), calPair("단식 시간표", "Fast timetable"), placeLabel(),
                _timetableOpen,
                [self] {
                    if (self) self->_refresh(secDay);
                },
                [fastDays, place](QVBoxLayout* bl, QWidget* body) {
                    for (const auto& [date, f] : fastDays) {
                        auto* row = new QHBoxLayout;
                        QLabel* dl = calText(QStringLiteral("%1/%2 (%3)").arg(date.month()).arg(date.day()).arg(_dow(date)), body, 12, kCalDark);
                        dl->setFixedWidth(70);
                        row->addWidget(dl);
                        QLabel* nl = calText(QStringLiteral("%1/19").arg(f), body, 12, kCalFast, true);
                        nl->setFixedWidth(40);
                        row->addWidget(nl);
                        QLabel* sl = calText(sunText(SunTimes::of(date.year(), date.month(), date.day(), place.tz, place.lat, place.lon)),
                                             body, 12, kCalGrey);
                        sl->setObjectName(QStringLiteral("timetableRow"));
                        row->addWidget(sl, 1);
                        bl->addLayout(row);
                    }
                }));
        }
    }
    return panel;
}

// ---------------------------------------------------------------- month list

QString TavirCalendarMobileScreen::_badgeOf(TavirEventKind kind) {
    const L10nService& l10n = L10nService::instance();
    switch (kind) {
    case TavirEventKind::nawRuz: return l10n.tr(QStringLiteral("wqmNawRuz"));
    // Both kinds of holy day share one badge; whether work is suspended is not told apart here.
    case TavirEventKind::holyDayWorkSuspended:
    case TavirEventKind::holyDayObserved: return l10n.tr(QStringLiteral("wqmHolyDay"));
    case TavirEventKind::feast: return l10n.tr(QStringLiteral("wqmFeast"));
    }
    // Reached only by a value outside the listed kinds. With no default case, compilers that check
    // switches can point to a kind added later.
    return {};
}

QWidget* TavirCalendarMobileScreen::_monthList(QWidget* parent, bool isKo) {
    L10nService& l10n = L10nService::instance();
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("monthList"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(8);
    const int y = _focused.year(), m = _focused.month();
    QLabel* head = calText(isKo ? QStringLiteral("%1년 %2월 행사·성일").arg(y).arg(m)
                                : l10n.tF(QStringLiteral("Events & Holy Days — {0}"), {l10n.yearMonth(y, m)}),
                           box, 16, kCalDark, true);
    head->setObjectName(QStringLiteral("monthListTitle"));
    col->addWidget(head);
    QPointer<TavirCalendarMobileScreen> self(this);

    // Stays empty when the calendar does not cover the year. The month's own events are still
    // listed.
    QList<TavirEvent> holy;
    try {
        holy = TavirHolyDays::forMonth(y, m);
    } catch (const std::exception&) {
    }
    QList<CalendarCard> holyCards;
    for (const TavirEvent& e : holy) {
        const QDate date = e.dateIn(y);
        CalendarCard a;
        a.name = QStringLiteral("holyCard");
        a.icon = e.kind == TavirEventKind::nawRuz ? QStringLiteral("local_florist")
                 : e.kind == TavirEventKind::feast ? QStringLiteral("celebration")
                                                   : QStringLiteral("star_outline");
        a.iconBg = kCalEventTint;
        a.iconFg = kCalEventInk;
        a.badge = _badgeOf(e.kind);
        a.date = date;
        a.dateText = calCardDate(date);
        a.title = e.label();
        // Korean uses the Korean note. Other languages use the English note when it holds more
        // than blanks, passed through translation, and else fall back to the Korean one rather
        // than show nothing.
        std::optional<QString> note;
        if (isKo) note = e.noteKo;
        else if (e.noteEn && !e.noteEn->trimmed().isEmpty()) note = l10n.tE(e.noteEn->trimmed());
        else note = e.noteKo;
        if (note) a.subtitle = *note;
        a.trailing = CalendarCard::add;
        a.trailingTip = l10n.tr(QStringLiteral("wqmAddToMyEvents"));
        // A copy for the callback, since the list that e refers into ends with this method.
        const TavirEvent event = e;
        a.onTrailing = [self, event, date] {
            if (self) (void)self->_adoptTavirEvent(event, date);
        };
        holyCards << a;
    }
    if (!holyCards.isEmpty()) {
        auto* view = new CalendarCardsView(box);
        view->setObjectName(QStringLiteral("holyCards"));
        view->setCards(std::move(holyCards));
        col->addWidget(view);
    }

    const QDate day = theDay();
    const auto& read = DailyReadingService::instance().drRead();
    const QList<CommunityEvent> events = monthEvents();
    QList<CalendarMonthRow> rows;
    for (const CommunityEvent& e : events) {
        CalendarMonthRow row{e, DailyReading::of(e), {}, {}, {}, {}};
        row.date = l10n.numMd(e.date.date()) + QStringLiteral(" (") + _dow(e.date.date()) + QLatin1Char(')');
        if (row.reading) {
            // A reading is listed only while it is unread and belongs to another day than the
            // selected one. This is why _selectDay and _drReadChanged have this section redrawn.
            if (e.date.date() == day || read.contains(e.id)) continue; // the day panel has it
            row.badge = calPair("오늘의 말씀", "Daily reading");
            row.title = DailyReadingCard::compactTitle(*row.reading);
            row.subtitle = row.reading->text;
            rows << row;
            continue;
        }
        row.badge = l10n.tr(QStringLiteral("wqmEvent"));
        if (e.time && !e.time->isEmpty()) {
            row.title = *e.time + QStringLiteral("  ") + e.title;
            // The bell needs a time as well as a reminder; an event without a time shows its title
            // alone.
            if (!e.remindMinutes().isEmpty()) row.title += QStringLiteral("  🔔");
        } else {
            row.title = e.title;
        }
        // Collects just the parts that have text, so no separator is left over: a place and a note
        // give "Hall · Bring food", a place alone gives "Hall".
        QStringList sub;
        if (e.location && !e.location->isEmpty()) sub << *e.location;
        if (e.note && !e.note->isEmpty()) sub << *e.note;
        row.subtitle = sub.join(QStringLiteral(" · "));
        rows << row;
    }
    if (!rows.isEmpty()) {
        auto* view = new CalendarMonthEventsView(box);
        view->setRows(std::move(rows));
        view->onEdit = [self](const CommunityEvent& e) {
            if (self) (void)self->_editEvent(e);
        };
        // Needs no guard on the page, as it touches only the service. The page redraws when the
        // service reports the change.
        view->onMarkRead = [](const CommunityEvent& e) { DailyReadingService::instance().setDrRead(e.id, true); };
        col->addWidget(view);
    }
    // Tests the events and not the rows: a month whose readings are all read or shown in the day
    // panel has no rows, yet is not empty.
    if (holy.isEmpty() && events.isEmpty()) {
        QLabel* empty = calText(l10n.tr(QStringLiteral("wqmMonthEmpty")), box, 13, kCalGrey);
        empty->setObjectName(QStringLiteral("monthEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(0, 24, 0, 24);
        col->addWidget(empty);
    }
    return box;
}

// Names a shared selection by its first event: one event gives its title alone, three give the
// first title and 2 more. An empty list gives an empty title.
QString TavirCalendarMobileScreen::shareTitle(const QList<CommunityEvent>& events) {
    if (events.isEmpty()) return {};
    if (events.size() == 1) return events.first().title;
    const qsizetype more = events.size() - 1;
    return calIsKo() ? events.first().title + QStringLiteral(" 외 ") + QString::number(more) + QStringLiteral("개")
                     : L10nService::instance().tF(QStringLiteral("{0} and {1} more"), {events.first().title, more});
}

QCoro::Task<> TavirCalendarMobileScreen::_exportBox(QWidget* anchor) {
    QPointer<TavirCalendarMobileScreen> self(this);
    // The button is guarded separately, because the sharing step comes after several waits.
    QPointer<QWidget> at(anchor);
    L10nService& l10n = L10nService::instance();
    // Asked after the waits below, so that no dialog or notice is put on a page that is gone or no
    // longer counts as shown.
    const auto shown = [&self] { return self && StillShownGuard(self.data()).alive(); };
    try {
        const QList<CommunityEvent> all = TavirCalendarRepository::instance().allEvents();
        if (all.isEmpty()) {
            TimedSnackBar::showIn(this, l10n.tr(QStringLiteral("wqmMonthEmpty")));
            co_return;
        }
        // The task gets a name before it is awaited, for the same reason as the arguments further
        // down.
        auto picking = _pickEvents(all);
        const std::optional<QList<CommunityEvent>> chosen = co_await picking;
        // A cancelled picker and an empty choice both end the export without a message.
        if (!chosen || chosen->isEmpty() || !shown()) co_return;
        auto asking = askShareMode(self);
        const std::optional<QString> mode = co_await asking;
        if (!mode || !shown()) co_return;
        // This mode shares the ids of the chosen events and writes no box; the other one goes on
        // to export them into a file.
        if (*mode == QLatin1String("xid")) {
            QStringList ids;
            for (const CommunityEvent& e : *chosen) ids << e.id;
            // Every argument named: g++ 12 destroys an awaited call's temporaries twice.
            const QString noFolder, title = shareTitle(*chosen), kind = QStringLiteral("ce");
            auto sharing = showXidFolderShare(self, noFolder, title, kind, ids);
            const int changed = co_await sharing;
            if (changed > 0 && shown()) TimedSnackBar::showIn(self, l10n.tr(QStringLiteral("xid_offerDone")));
            co_return;
        }
        WqmBoxExportLists lists;
        lists.events = *chosen;
        const QString boxTitle = l10n.tr(QStringLiteral("wqmTavirCalendar"));
        auto exporting = WqmBoxService::instance().exportBox(boxTitle, lists);
        const QString path = co_await exporting;
        if (!shown()) co_return;
        // The subject is the box's file name (a path's last part; this desktop's separator is "/").
        const QList<ShareableFile> files{wqmBoxFileForShare(path)};
        const QString subject = QFileInfo(path).fileName();
        // The anchor may have gone during the waits, and the page itself then takes its place.
        auto sharingFile = wqmShareFiles(at ? at.data() : self.data(), files, subject);
        co_await sharingFile;
        // The share sheet may be dismissed or missing: the file stays, and the user is told where.
        if (shown())
            TimedSnackBar::showIn(self, l10n.t(QStringLiteral("wqmExportedTo"), {{QStringLiteral("n"), int(chosen->size())},
                                                                                {QStringLiteral("path"), QDir::toNativeSeparators(path)}}));
    } catch (const std::exception& e) {
        // Failures from any step above end here and are shown to the user, provided the page still
        // exists.
        if (self) TimedSnackBar::showIn(self, QString::fromUtf8(e.what()));
    }
}

QCoro::Task<std::optional<QList<CommunityEvent>>> TavirCalendarMobileScreen::_pickEvents(QList<CommunityEvent> events) {
    // Returns the picker's own task and is no coroutine itself, so the caller awaits the picker
    // directly.
    return pickCalendarEvents(this, std::move(events));
}

QCoro::Task<> TavirCalendarMobileScreen::_adoptTavirEvent(TavirEvent event, QDate date) {
    QPointer<TavirCalendarMobileScreen> self(this);
    try {
        // The holy day becomes an event of the user's own, dated at midnight and titled with its
        // label.
        TavirCalendarRepository::instance().upsertEvent(CommunityEvent::make(QDateTime(date, QTime(0, 0)), event.label()));
    } catch (const std::exception& e) {
        // Nothing has been awaited up to here, so the page is still there and needs no guard.
        TimedSnackBar::showIn(this, QString::fromUtf8(e.what()));
        co_return;
    }
    // Awaited so that the new event is on the page before the notice says it was added. The guard
    // is tested again afterwards.
    co_await _load();
    if (!self || !StillShownGuard(self).shown()) co_return;
    TimedSnackBarOptions o;
    o.duration = std::chrono::seconds(1);
    TimedSnackBar::showIn(self, L10nService::instance().tr(QStringLiteral("wqmAddedToMyEvents")), o);
}


QCoro::Task<> TavirCalendarMobileScreen::_editEvent(std::optional<CommunityEvent> event) {
    QPointer<TavirCalendarMobileScreen> self(this);
    if (_editor) co_return; // one editor at a time
    auto* dialog = new CommunityEventEditor(event, theDay(), this);
    _editor = dialog;
    // A second guard inside the coroutine: _editor belongs to the page and can vanish with it,
    // while this one can still be read after the wait.
    QPointer<CommunityEventEditor> guard(dialog);
    // Ends also when the page, and the dialog with it, goes while it is open.
    SignalWait closing;
    // Connected before the dialog opens, so its end cannot be missed.
    closing.endOn(dialog, &QDialog::finished);
    dialog->open();
    // Gone: resumed inside the dialog's deletion, where it must not be read any more.
    const bool finished = co_await closing == SignalWait::End::signal && guard;
    // A dialog that went away unfinished counts as closed, so nothing is saved from it.
    const int outcome = finished ? guard->result() : int(CommunityEventEditor::closed);
    const CommunityEventEditor::Values values = finished ? guard->values() : CommunityEventEditor::Values{};
    // Deleted later, since this code may be running inside the dialog's own finished signal.
    if (finished) guard->deleteLater();
    // Both tests are needed: while the page's destructor runs, the guarded pointer is not yet
    // null, and _gone is what tells that the page is going.
    if (!self || self->_gone) co_return;
    try {
        if (outcome == CommunityEventEditor::saved) {
            // Values that do not make an event give nothing, and then nothing is stored.
            if (const std::optional<CommunityEvent> rec = CommunityEventEditor::toEvent(values, event)) {
                TavirCalendarRepository::instance().upsertEvent(*rec);
                // Also taken when the former event had a start and the edited one has none, so
                // that removing a time reaches the phone's calendar too.
                if (rec->startAt() || (event && event->startAt())) {
                    const bool ok = co_await PhoneCalendarSyncService::pushAlarm(*rec);
                    // The notice appears only if the event has reminders; without them a failed
                    // push goes unmentioned. The page is tested again, as the push was awaited.
                    if (!ok && self && StillShownGuard(self).shown() && !rec->remindMinutes().isEmpty())
                        TimedSnackBar::showIn(self, calendarPair(QStringLiteral("알림을 넣지 못했습니다 — 설정에서 달력 권한을 허용해 주세요"),
                                                                 QStringLiteral("Could not set the alarm — allow calendar access")));
                }
            }
        }
    } catch (const std::exception& e) {
        // The dialog is closed already; the reason still reaches the user.
        if (self) TimedSnackBar::showIn(self, QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    // Reloads however the dialog ended, after a cancel or a failed save too, so the page shows
    // what the repository holds.
    co_await self->_load();
}

} // namespace zelvora
