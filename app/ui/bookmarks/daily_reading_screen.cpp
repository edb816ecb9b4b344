#include "ui/bookmarks/daily_reading_screen.h"

#include "repositories/tavir_calendar_repository.h"
#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "ui/bookmarks/daily_reading_card.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/text/elided_label.h"
#include "ui/common/gestures/long_press.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/reader/daily_reading_chip.h"
#include "ui/reader/daily_reading_schedule.h"
#include "ui/theme/app_theme.h"
#include "util/debug_log.h"

#include "ui/theme/palette.h"
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>

namespace zelvora {

namespace {
using palette::kGold;
using palette::kInk;
using palette::kMutedRed;

const QColor kPast(0x8A, 0x9B, 0xA8);
const QColor kOutline(0xE3, 0xE3, 0xE3);

QLabel* textLabel(QWidget* parent, const QString& text, int px, bool bold, const QColor& colour = {}) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    if (colour.isValid()) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, colour);
        l->setPalette(p);
    }
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// The expand arrow of a month header, turned half a turn while the group is open.
class ExpandArrow : public QWidget {
  public:
    ExpandArrow(bool open, bool animate, QWidget* parent) : QWidget(parent), _angle(open && !animate ? 180 : 0) {
        setFixedSize(20, 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        if (animate) {
            auto* a = new QVariantAnimation(this);
            a->setDuration(200);
            a->setStartValue(open ? 0.0 : 180.0);
            a->setEndValue(open ? 180.0 : 0.0);
            connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                _angle = v.toDouble();
                update();
            });
            a->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(10, 10);
        p.rotate(_angle);
        QPen pen(kPast, 2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        const QPointF pts[] = {{-5, -2.5}, {0, 2.5}, {5, -2.5}};
        p.drawPolyline(pts, 3);
    }

  private:
    double _angle;
};

// A clickable box with soft corners for the day rows.
class DayCard : public QAbstractButton {
  public:
    DayCard(bool today, QWidget* parent) : QAbstractButton(parent), _today(today) {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(200, 40); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.setPen(QPen(_today ? kGold : kOutline, _today ? 1.5 : 1));
        p.setBrush(isDown() ? QColor(0xF6, 0xF6, 0xF6) : QColor(Qt::white));
        p.drawRoundedRect(box, 12, 12);
    }

  private:
    bool _today;
};

QString todayText(const QDate& today) {
    const QString dow = DailyReadingService::dow(today);
    if (koreanUi())
        return QStringLiteral("%1. %2. %3. (%4)").arg(today.year()).arg(today.month()).arg(today.day()).arg(dow);
    return L10nService::instance().fullDate(today, true);
}

QWidget* menuSheet() {
    auto* sheet = new QWidget();
    sheet->setObjectName(QStringLiteral("dailyReadingMenu"));
    const AppTheme theme = mobileTheme();
    applyTheme(sheet, theme);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(0);
    const QColor text = theme.bodyText.isValid() ? theme.bodyText : kInk;
    const auto row = [&](const char* name, const QString& icon, const QString& label, const QColor& colour,
                         const QString& result) {
        auto* b = new QToolButton(sheet);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(IconPainter::icon(IconFamily::line, icon, colour, 20, 1.7));
        b->setIconSize(QSize(20, 20));
        b->setText(label);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setStyleSheet(QStringLiteral("QToolButton{color:%1;border:none;padding:12px 16px;text-align:left;"
                                        "font-size:15px;background:transparent;}"
                                        "QToolButton:hover{background:rgba(127,127,127,30);}")
                             .arg(colour.name()));
        QObject::connect(b, &QToolButton::clicked, sheet, [sheet, result] { ModalOverlay::finishFrom(sheet, result); });
        column->addWidget(b);
    };
    row("dailyReadingMenuDate", QStringLiteral("calendar_month"), koOrE("날짜 바꾸기", "Change date"), text,
        QStringLiteral("date"));
    row("dailyReadingMenuDelete", QStringLiteral("close"), koOrE("지우기", "Delete"), kMutedRed, QStringLiteral("del"));
    return sheet;
}

} // namespace

DailyReadingScreen::DailyReadingScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dailyReadingScreen"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground, true);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("dailyReadingScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->viewport()->installEventFilter(this);
    layout->addWidget(_scroll);
    _rebuild();
    // Weekdays, month labels and the bilingual texts follow the UI language.
    connect(&L10nService::instance(), &L10nService::changed, this, [this] { _rebuild(); });
    (void)_load();
}

QString DailyReadingScreen::monthKey(const QDate& day) {
    return QStringLiteral("%1-%2").arg(day.year()).arg(day.month());
}

QString DailyReadingScreen::monthLabel(const QString& key) {
    const QStringList parts = key.split(QLatin1Char('-'));
    bool okYear = false, okMonth = false;
    const int year = parts.size() == 2 ? parts[0].toInt(&okYear, 10) : 0;
    const int month = parts.size() == 2 ? parts[1].toInt(&okMonth, 10) : 0;
    if (okYear && okMonth) return L10nService::instance().yearMonth(year, month);
    if (koreanUi()) return parts.value(0) + QStringLiteral("년 ") + parts.value(1) + QStringLiteral("월");
    return L10nService::instance().tE(key);
}

QCoro::Task<> DailyReadingScreen::_load() {
    QPointer<DailyReadingScreen> self(this);
    QList<DailyReading> list;
    try {
        list = DailyReadingService::allReadings();
    } catch (const std::exception& e) {
        // Shown as it was: the progress indicator or the previous list.
        debugLog("DRD", QStringLiteral("screen load failed: error=%1").arg(QString::fromUtf8(e.what())));
        co_return;
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const DailyReading& a, const DailyReading& b) { return a.event.date < b.event.date; });
    DailyReadingService::instance().setDrScheduled(DailyReadingService::drKeys(list));
    if (!self) co_return;
    _readings = std::move(list);
    _loading = false;
    if (_expanded.isEmpty()) _expanded.insert(monthKey(QDate::currentDate()));
    _rebuild();
    Q_EMIT loaded();
}

void DailyReadingScreen::_rebuild() {
    const int scrollY = _scroll->verticalScrollBar()->value();
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("dailyReadingContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(10);

    if (_loading) {
        auto* progress = new QProgressBar(content);
        progress->setObjectName(QStringLiteral("dailyReadingLoading"));
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumHeight(4);
        column->addStretch(1);
        column->addWidget(progress);
        column->addStretch(1);
        _setContent(content);
        return;
    }

    const QDate today = QDate::currentDate();
    const QDateTime todayMidnight(today, QTime(0, 0));
    column->addWidget(_header(today));

    QList<DailyReading> todays;
    for (const DailyReading& r : _readings)
        if (r.event.date == todayMidnight) todays << r;
    if (todays.isEmpty()) {
        auto* info = new QWidget(content);
        info->setObjectName(QStringLiteral("dailyReadingInfo"));
        info->setStyleSheet(QStringLiteral("#dailyReadingInfo{background:#FBF6EA;border:1px solid #EFE3C6;"
                                           "border-radius:14px;}"));
        info->setAttribute(Qt::WA_StyledBackground, true);
        auto* row = new QHBoxLayout(info);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(12);
        auto* sun = new QLabel(info);
        sun->setPixmap(drSunIcon(kGold, false, 26).pixmap(26, 26));
        row->addWidget(sun, 0, Qt::AlignTop);
        auto* text = textLabel(info,
                               koOrE("오늘의 말씀을 만들어 봅니다.\n경전 문단 옆 [오늘의 말씀]을 눌러 날짜를 고르세요.",
                                     "Let's make today's reading.\nTap [Daily Reading] beside a paragraph and pick a day."),
                               14, false, kInk);
        text->setObjectName(QStringLiteral("dailyReadingInfoText"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        column->addWidget(info);
    } else {
        for (const DailyReading& r : todays) {
            auto* card = new DailyReadingCard(r, true, false, {}, content);
            card->setObjectName(QStringLiteral("dailyReadingToday"));
            QPointer<DailyReadingScreen> self(this);
            new LongPress(card, [self, r] {
                if (self) (void)self->_menu(r);
            });
            column->addWidget(card);
        }
    }

    // Groups in the order of their first readings, which is date order.
    QStringList keys;
    QHash<QString, QList<DailyReading>> groups;
    for (const DailyReading& r : _readings) {
        const QString key = monthKey(r.event.date.date());
        if (!groups.contains(key)) keys << key;
        groups[key] << r;
    }
    column->addSpacing(6);
    for (const QString& key : keys) {
        const QList<DailyReading>& group = groups.value(key);
        column->addWidget(_monthHeader(key, int(group.size())));
        if (!_expanded.contains(key)) continue;
        auto* body = new QWidget(content);
        body->setObjectName(QStringLiteral("drMonthBody-") + key);
        auto* rows = new QVBoxLayout(body);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        for (const DailyReading& r : group)
            rows->addWidget(_dayRow(r, today));
        column->addWidget(body);
        if (key == _animateKey) {
            auto* grow = new QPropertyAnimation(body, "maximumHeight", body);
            grow->setDuration(250);
            grow->setEasingCurve(QEasingCurve::OutCubic);
            grow->setStartValue(0);
            grow->setEndValue(std::max(1, rows->sizeHint().height()));
            connect(grow, &QPropertyAnimation::finished, body, [body] { body->setMaximumHeight(QWIDGETSIZE_MAX); });
            grow->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    column->addStretch(1);
    _setContent(content);
    _scroll->verticalScrollBar()->setValue(scrollY);
    _animateKey.clear();
}

QWidget* DailyReadingScreen::_header(const QDate& today) {
    auto* head = new QWidget();
    head->setObjectName(QStringLiteral("dailyReadingHeader"));
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 4, 0, 8);
    row->setSpacing(6);
    auto* back = new QToolButton(head);
    back->setObjectName(QStringLiteral("dailyReadingBack"));
    back->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), kInk, 24, 2));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    back->setToolTip(L10nService::instance().tr(QStringLiteral("homePlainBack")));
    QPointer<DailyReadingScreen> self(this);
    connect(back, &QToolButton::clicked, this, [self] {
        if (self) (void)self->_back();
    });
    row->addWidget(back, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = textLabel(head, koOrE("오늘의 말씀", "Daily Reading"), 22, true, kInk);
    title->setObjectName(QStringLiteral("dailyReadingTitle"));
    titles->addWidget(title);
    QLabel* date = textLabel(head, todayText(today), 13, false, kPast);
    date->setObjectName(QStringLiteral("dailyReadingDate"));
    titles->addWidget(date);
    row->addLayout(titles, 1);
    return head;
}

QWidget* DailyReadingScreen::_monthHeader(const QString& key, int count) {
    const bool open = _expanded.contains(key);
    auto* header = new QToolButton();
    header->setObjectName(QStringLiteral("drMonth-") + key);
    header->setCursor(Qt::PointingHandCursor);
    header->setAutoRaise(true);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setMinimumHeight(40);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 6, 8, 6);
    row->setSpacing(8);
    auto* bar = new QWidget(header);
    bar->setFixedSize(4, 16);
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(kGold.name()));
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(bar);
    QLabel* label = textLabel(header, monthLabel(key), 15, true, kInk);
    label->setObjectName(QStringLiteral("drMonthLabel"));
    row->addWidget(label);
    QLabel* n = textLabel(header, QString::number(count), 13, false, kPast);
    n->setObjectName(QStringLiteral("drMonthCount"));
    row->addWidget(n);
    row->addStretch(1);
    row->addWidget(new ExpandArrow(open, key == _animateKey, header));
    QPointer<DailyReadingScreen> self(this);
    connect(header, &QToolButton::clicked, this, [self, key, header] {
        if (!self) return;
        if (!self->_expanded.contains(key)) {
            self->_expanded.insert(key);
            self->_animateKey = key;
            self->_rebuild();
            return;
        }
        self->_expanded.remove(key);
        QWidget* body = self->_scroll->widget()->findChild<QWidget*>(QStringLiteral("drMonthBody-") + key);
        if (!body) {
            self->_rebuild();
            return;
        }
        // The group shrinks away first; the list is built anew once it is closed.
        header->setEnabled(false);
        auto* shrink = new QPropertyAnimation(body, "maximumHeight", body);
        shrink->setDuration(250);
        shrink->setEasingCurve(QEasingCurve::OutCubic);
        shrink->setStartValue(body->height());
        shrink->setEndValue(0);
        connect(shrink, &QPropertyAnimation::finished, self, [self, key] {
            if (!self) return;
            self->_animateKey = key;
            self->_rebuild();
        });
        shrink->start(QAbstractAnimation::DeleteWhenStopped);
    });
    return header;
}

QWidget* DailyReadingScreen::_dayRow(const DailyReading& reading, const QDate& today) {
    const QDateTime todayMidnight(today, QTime(0, 0));
    const bool isToday = reading.event.date == todayMidnight;
    const bool past = reading.event.date < todayMidnight;
    const QDate day = reading.event.date.date();

    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("drDay-") + reading.event.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* dayColumn = new QVBoxLayout;
    dayColumn->setSpacing(0);
    const QColor digits = isToday ? kGold : past ? kPast : kInk;
    QLabel* num = textLabel(row, QString::number(day.day()), 24, true, digits);
    num->setObjectName(QStringLiteral("drDayNumber"));
    num->setProperty("digitColour", digits.name());
    num->setAlignment(Qt::AlignHCenter);
    num->setMinimumWidth(40);
    dayColumn->addWidget(num);
    QLabel* dow = textLabel(row, DailyReadingService::dow(day), 12, false, kPast);
    dow->setAlignment(Qt::AlignHCenter);
    dayColumn->addWidget(dow);
    dayColumn->addStretch(1);
    line->addLayout(dayColumn);

    auto* card = new DayCard(isToday, row);
    card->setObjectName(QStringLiteral("drDayCard"));
    auto* texts = new QVBoxLayout(card);
    texts->setContentsMargins(14, 10, 14, 10);
    texts->setSpacing(4);
    const auto styled = [](QLabel* l, int px, bool bold, const QColor& colour) {
        QFont f = l->font();
        f.setPixelSize(px);
        f.setBold(bold);
        l->setFont(f);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, colour);
        l->setPalette(p);
    };
    auto* title = new ElidedLabel(reading.title, 1, card);
    title->setObjectName(QStringLiteral("drDayTitle"));
    styled(title, 14, true, kInk);
    texts->addWidget(title);
    if (!reading.text.isEmpty()) {
        auto* body = new ElidedLabel(reading.text, 3, card);
        body->setObjectName(QStringLiteral("drDayText"));
        styled(body, 13, false, past ? kPast : QColor(0x55, 0x55, 0x55));
        texts->addWidget(body);
    }
    line->addWidget(card, 1);
    const DailyReading copy = reading;
    connect(card, &QAbstractButton::clicked, this, [copy] { (void)copy.open(); });
    QPointer<DailyReadingScreen> self(this);
    new LongPress(card, [self, copy] {
        if (self) (void)self->_menu(copy);
    });
    return row;
}

QCoro::Task<> DailyReadingScreen::_menu(DailyReading reading) {
    StillShownGuard shown(this);
    try {
        const QVariant choice = co_await BottomSheet::open(this, menuSheet());
        if (!shown.alive()) co_return;
        if (choice.toString() == u"del") {
            // At once and without asking; the reading's read mark stays.
            tavirCalendarRepository().removeEvent(reading.event.id);
            co_await _load();
        } else if (choice.toString() == u"date") {
            const int year = reading.event.date.date().year();
            const auto day = co_await DrDayPicker::pick(this, QDate(year - 1, 1, 1), reading.event.date.date(),
                                                        QDate(year + 3, 1, 1));
            if (!day || !shown.alive()) co_return;
            tavirCalendarRepository().upsertEvent(reading.event.copyWith(QDateTime(*day, QTime(0, 0))));
            co_await _load();
        }
    } catch (const std::exception& e) {
        debugLog("DRD", QStringLiteral("menu failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<> DailyReadingScreen::_back() {
    if (ModalOverlay::finishFrom(this, {})) co_return;
    if (DeskNavigator* nav = DeskNavigator::of(this)) co_await nav->maybePop();
}

void DailyReadingScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5 || (event->matches(QKeySequence::Refresh))) {
        (void)_load();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool DailyReadingScreen::eventFilter(QObject* watched, QEvent* event) {
    // Pulling down at the top of the list reloads it.
    if (watched == _scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->angleDelta().y() > 0 && _scroll->verticalScrollBar()->value() == 0 && !_loading) {
            (void)_load();
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DailyReadingScreen::_setContent(QWidget* content) {
    // The old content may hold the button whose click led here: it goes after that click.
    if (QWidget* old = _scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    _scroll->setWidget(content);
}

} // namespace zelvora
