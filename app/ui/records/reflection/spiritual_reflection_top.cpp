// The top of the dashboard: the header with the period switch and the records backup button, the
// figures, the activity chart and the prayer strip.
#include "ui/records/reflection/spiritual_reflection_screen.h"

#include "services/library/bilingual_text.h"
#include "services/reading/daily_reading_service.h"
#include "services/records/activity_log.h"
#include "services/records/json_list_store.h"
#include "services/records/reflection/reflection_figures.h"
#include "ui/common/flow_layout.h"
#include "ui/common/plain_label.h"
#include "ui/icons/icon_painter.h"
#include "ui/records/my_records_sheet.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {
namespace {

const QColor kTopInk(0x26, 0x32, 0x38);
const QColor kTopGrey(0x6B, 0x7C, 0x85);
const QColor kTopAccent(0x55, 0x70, 0x5F);
const QColor kTopPrayer(0x3F, 0x6E, 0x8C);

QString topRgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// One figure: its icon, the value in its colour (smaller until it fits) and the label.
class ReflectKpiTile : public QWidget {
  public:
    ReflectKpiTile(QString icon, QString value, QString label, QColor colour, QWidget* parent = nullptr)
        : QWidget(parent), _icon(std::move(icon)), _value(std::move(value)), _label(std::move(label)),
          _colour(std::move(colour)) {
        // The value and label are painted by hand, so no child label holds them. These properties
        // and the accessible name are how other code and screen readers get at the text. They read
        // the members, because the constructor's parameters have already been moved from.
        setObjectName(QStringLiteral("reflectKpi"));
        setProperty("value", _value);
        setProperty("label", _label);
        setAccessibleName(_label + QLatin1Char(' ') + _value);
        setFixedHeight(86);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the centre of the one-pixel outline on pixel centres, so the
        // border comes out sharp and is not cut off at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(QColor(0xE1, 0xE8, 0xE4), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(r, 14, 14);
        p.drawPixmap(12, 10, IconPainter::icon(IconFamily::line, _icon, _colour, 18, 2).pixmap(18, 18));
        QFont f = font();
        f.setBold(true);
        // Tries 18 pixels, then one less each time down to 9, and stops at the first size at which
        // the value fits. A tile 120 wide leaves room for 96 pixels of text. If even 9 is too
        // wide, the loop ends with px at 8.
        int px = 18;
        const int room = width() - 24;
        for (; px > 8; --px) {
            f.setPixelSize(px);
            if (QFontMetrics(f).horizontalAdvance(_value) <= room) break;
        }
        // Needed after the loop as well: when nothing fitted, the font still has size 9 while px
        // is already 8. At that size the text may still be too wide, which is why it is elided
        // when drawn.
        f.setPixelSize(px);
        p.setFont(f);
        p.setPen(_colour);
        p.drawText(QRect(12, 32, room, 24), Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(_value, Qt::ElideRight, room));
        QFont l = font();
        l.setPixelSize(11);
        p.setFont(l);
        p.setPen(kTopGrey);
        p.drawText(QRect(12, 58, room, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(l).elidedText(_label, Qt::ElideRight, room));
    }

  private:
    QString _icon;
    QString _value;
    QString _label;
    QColor _colour;
};

} // namespace

std::optional<QDate> SpiritualReflectionScreen::_prayDate(const QString& mark) {
    return ReflectionFigures::prayDate(mark);
}

// The result is a set of dates, so several prayers marked on one day count as a single prayer day.
// The activity chart and the prayer summary both start from it.
QSet<QDate> SpiritualReflectionScreen::_prayDays() const {
    return ReflectionFigures::prayDays(_data.prayDone);
}

void SpiritualReflectionScreen::_setPeriod(ReflectionPeriod period) {
    // A click on the button that is already checked still arrives here. Returning early spares a
    // full rebuild that would show the same thing.
    if (_period == period) return;
    _period = period;
    _rebuild();
}

QCoro::Task<> SpiritualReflectionScreen::_backup() {
    // The screen can be destroyed while the coroutine waits for the sheet, so the guarded pointer
    // is taken before the wait and tested after it. Touching this directly after the wait would be
    // a use of a dead object in that case.
    QPointer<SpiritualReflectionScreen> self(this);
    auto sheet = showMyRecordsBackup(this);
    co_await std::move(sheet);
    // The sheet can restore records, so what the screen holds may be stale by now. The outcome of
    // the sheet is not looked at: closing it without a change reloads too.
    if (self) co_await self->_load(true);
}

// Builds back button, icon, titles and backup button in one row. A null periodSwitch means the
// caller places the switch itself; otherwise the layout makes it a child of the row. The row is
// returned without a parent, so the caller has to put it into a layout or take care of it.
QWidget* SpiritualReflectionScreen::_headerRow(QWidget* periodSwitch) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("reflectHeaderRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    auto* back = new QToolButton(row);
    back->setObjectName(QStringLiteral("reflectionBack"));
    back->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), kTopInk, 24, 2));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    QPointer<SpiritualReflectionScreen> self(this);
    connect(back, &QToolButton::clicked, this, [self] {
        if (self) (void)self->_back();
    });
    h->addWidget(back);
    auto* tile = new QLabel(row);
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background:%1;border-radius:12px;").arg(topRgba(kTopAccent, 0.13)));
    tile->setPixmap(IconPainter::icon(IconFamily::line, QStringLiteral("lightbulb"), kTopAccent, 22, 2).pixmap(22, 22));
    h->addWidget(tile);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    QLabel* title = plainTintedLabel(row, QStringLiteral("reflectionTitle"), 20, kTopInk, true);
    // The class name is needed here, because the local label called title hides the method of the
    // same name.
    title->setText(SpiritualReflectionScreen::title());
    titles->addWidget(title);
    QLabel* sub = plainTintedLabel(row, QStringLiteral("reflectionSubtitle"), 12, kTopGrey);
    sub->setText(_t(QStringLiteral("나의 기록을 한눈에"), QStringLiteral("My journey at a glance")));
    titles->addWidget(sub);
    // Only the titles have a stretch factor. They take the spare width and so push the backup
    // button, and the switch if there is one, to the right edge.
    h->addLayout(titles, 1);
    auto* backup = new QToolButton(row);
    backup->setObjectName(QStringLiteral("reflectBackup"));
    backup->setToolTip(_t(QStringLiteral("나의 기록 백업 · 불러오기"), QStringLiteral("My Records backup · restore")));
    backup->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("settings_backup_restore"), kTopAccent, 22, 2));
    backup->setIconSize(QSize(22, 22));
    backup->setAutoRaise(true);
    connect(backup, &QToolButton::clicked, this, [self] {
        // The task is dropped on purpose: a QCoro task starts running when it is called and
        // carries on after its Task object is gone.
        if (self) (void)self->_backup();
    });
    h->addWidget(backup);
    if (periodSwitch) h->addWidget(periodSwitch);
    return row;
}

// Builds the period switch and picks its place by the available width. From 600 pixels on it sits
// in the header row; at 599 it moves to a line of its own below, aligned right. The checked button
// is taken from _period at build time, so the header has to be rebuilt when the period changes by
// any way other than a click.
QWidget* SpiritualReflectionScreen::_header(int width) {
    auto* seg = new QWidget;
    seg->setObjectName(QStringLiteral("reflectPeriodSwitch"));
    auto* sh = new QHBoxLayout(seg);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->setSpacing(0);
    auto* group = new QButtonGroup(seg);
    group->setExclusive(true);
    const std::pair<ReflectionPeriod, QString> periods[] = {
        {ReflectionPeriod::d30, _t(QStringLiteral("30일"), QStringLiteral("30 days"))},
        {ReflectionPeriod::year, _t(QStringLiteral("올해"), QStringLiteral("This year"))},
        {ReflectionPeriod::all, _t(QStringLiteral("전체"), QStringLiteral("All"))},
    };
    QPointer<SpiritualReflectionScreen> self(this);
    int i = 0;
    for (const auto& [period, label] : periods) {
        auto* b = new QToolButton(seg);
        b->setObjectName(QStringLiteral("reflectPeriod"));
        b->setProperty("period", int(period));
        b->setText(label);
        b->setCheckable(true);
        b->setChecked(period == _period);
        // The buttons touch, so only the outer corners of the strip are rounded: the left ones on
        // the first button and the right ones on the third. The index 2 stands for the last entry
        // of periods and has to change with the length of that list.
        const QString radius = i == 0 ? QStringLiteral("border-top-left-radius:14px;border-bottom-left-radius:14px;")
                               : i == 2 ? QStringLiteral("border-top-right-radius:14px;border-bottom-right-radius:14px;")
                                        : QString();
        b->setStyleSheet(QStringLiteral("QToolButton{border:1px solid #C9D3CD;padding:5px 12px;background:white;color:#263238;%1}"
                                        "QToolButton:checked{background:%2;}")
                             .arg(radius, topRgba(kTopAccent, 0.16)));
        group->addButton(b);
        sh->addWidget(b);
        // A copy for the handler: period refers into the local array periods, which no longer
        // exists when the button is clicked.
        const ReflectionPeriod p = period;
        connect(b, &QToolButton::clicked, this, [self, p] {
            if (self) self->_setPeriod(p);
        });
        ++i;
    }
    if (width >= 600) return _headerRow(seg);
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(_headerRow(nullptr));
    v->addWidget(seg, 0, Qt::AlignRight);
    return box;
}

// Computes the figures for the current period and lays them out as a grid of equally wide tiles.
// The time is read here, so the bounds of the period move on only when the tiles are built again.
// The order of figs is the order on screen, filled row by row.
QWidget* SpiritualReflectionScreen::_kpis(int width) {
    const auto in = _inFilter();
    const ReflectionFigures::Kpis k = ReflectionFigures::kpis(_data, in, ReflectionLoad::dayFilter(_period, QDateTime::currentDateTime()),
                                                              dailyReadingService().drRead(), studyMeets().items(),
                                                              serviceActs().items(), activityLog());
    struct Fig {
        const char* icon;
        QString label;
        QString value;
        QColor colour;
    };
    const QString dot = QStringLiteral(" · ");
    // Two of the tiles show a pair of numbers joined by the dot, so 12 readings read out of 30
    // chosen appear as "12 · 30". A contribution of zero is shown as a dash instead of an amount
    // of money.
    const Fig figs[] = {
        {"spa", _t(QStringLiteral("기도한 날"), QStringLiteral("Prayer days")), QString::number(k.prayDays), kTopPrayer},
        {"wb_sunny", _t(QStringLiteral("읽은 말씀 · 선정"), QStringLiteral("Readings read · chosen")),
         QString::number(k.readingsRead) + dot + QString::number(k.readingsChosen), QColor(0xB0, 0x89, 0x3A)},
        {"diamond", _t(QStringLiteral("보석글"), QStringLiteral("Gems")), QString::number(k.gems), QColor(0x3B, 0x6F, 0xD8)},
        {"route", _t(QStringLiteral("연대기 본 사건"), QStringLiteral("Chronology events viewed")), QString::number(k.chrono),
         QColor(0x6A, 0x5A, 0xCD)},
        {"menu_book", _t(QStringLiteral("경전 읽은 시간"), QStringLiteral("Reading time")), _dur(k.readSeconds), QColor(0x2E, 0x7D, 0x32)},
        {"chrome_reader_mode", _t(QStringLiteral("책갈피 · 하이라이트"), QStringLiteral("Bookmarks · Highlights")),
         QString::number(k.bookmarks) + dot + QString::number(k.highlights), QColor(0x7A, 0x5C, 0x8E)},
        {"map", _t(QStringLiteral("성지 방문"), QStringLiteral("Holy places")), QString::number(k.visits), QColor(0x8C, 0x6D, 0x3F)},
        {"sticky_note_2", _t(QStringLiteral("나의 글"), QStringLiteral("My writings")), QString::number(k.writings), QColor(0x4E, 0x8A, 0x84)},
        {"people", _t(QStringLiteral("스터디 모임"), QStringLiteral("Study meetings")), QString::number(k.meets), QColor(0x5A, 0x6C, 0x86)},
        {"auto_awesome", _t(QStringLiteral("봉사 활동 중"), QStringLiteral("Active service")), QString::number(k.activeService),
         QColor(0x8A, 0x5A, 0x6E)},
        {"account_balance_wallet", _t(QStringLiteral("헌금"), QStringLiteral("Contribution")),
         k.contribution == 0 ? QStringLiteral("—") : _money(k.contribution), QColor(0x0F, 0x76, 0x6E)},
    };
    const int n = _kpiColumns(width);
    // The width left after the 10-pixel gaps is shared out and rounded down: 800 pixels and 4
    // columns give (800 - 30) / 4 = 192. The lower bound of 1 keeps the tile width positive when
    // the screen is very narrow or not laid out yet. The column count must be at least 1, as it is
    // a divisor here and below.
    const int tileWidth = std::max(1, (width - (n - 1) * 10) / n);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("reflectKpis"));
    box->setProperty("columns", n);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    int i = 0;
    for (const Fig& f : figs) {
        auto* tile = new ReflectKpiTile(QString::fromLatin1(f.icon), f.value, f.label, f.colour, box);
        tile->setFixedWidth(tileWidth);
        // With 4 columns the sixth tile, index 5, lands in row 1, column 1.
        grid->addWidget(tile, i / n, i % n, Qt::AlignLeft);
        ++i;
    }
    // The empty column after the last one takes up whatever width is left, so the tiles stay
    // packed to the left instead of drifting apart.
    grid->setColumnStretch(n, 1);
    return box;
}

// Builds the stacked bar chart of twelve months and its legend. The selected period is not passed
// to the calculation, only today's date.
QWidget* SpiritualReflectionScreen::_activityCard() {
    const ReflectionFigures::Activity a = ReflectionFigures::activity(_data, _prayDays(), studyMeets().items(), activityLog(),
                                                                      QDate::currentDate());
    // The index into this table is the series number, shared with labels and a.counts; the three
    // must keep the same order, or the legend names the wrong colour. The table is static, so the
    // drawing lambda can use it without capturing it.
    static const QColor colours[ReflectionFigures::kSeries] = {
        kTopPrayer,           QColor(0xB0, 0x89, 0x3A), QColor(0x3B, 0x6F, 0xD8), QColor(0x8C, 0x6D, 0x3F),
        QColor(0x4E, 0x8A, 0x84), QColor(0x5A, 0x6C, 0x86), QColor(0x6A, 0x5A, 0xCD), QColor(0x2E, 0x7D, 0x32)};
    const QString labels[ReflectionFigures::kSeries] = {
        _t(QStringLiteral("기도한 날"), QStringLiteral("Prayer days")),
        _t(QStringLiteral("오늘의 말씀"), QStringLiteral("Daily readings")),
        _t(QStringLiteral("보석글"), QStringLiteral("Gems")),
        _t(QStringLiteral("성지 기록"), QStringLiteral("Pilgrimage notes")),
        _t(QStringLiteral("나의 글"), QStringLiteral("Writings")),
        _t(QStringLiteral("스터디 모임"), QStringLiteral("Study meetings")),
        _t(QStringLiteral("연대기"), QStringLiteral("Chronology")),
        _t(QStringLiteral("경전 읽기(분)"), QStringLiteral("Reading (min)")),
    };
    // The height is 120 pixels for the bars, a gap of 4 and 14 for the month numbers. The figures
    // are captured by value, because the chart outlives this function.
    auto* chart = new ReflectBlocks(120 + 4 + 14, [a](int w, QList<ReflectBlocks::Block>& blocks, QList<ReflectBlocks::Text>& texts) {
        const qreal col = w / 12.0;
        for (int m = 0; m < 12; ++m) {
            // Two pixels are left free on each side of a bar. At a width of 600 a column is 50
            // wide and its bar 46.
            const qreal x = m * col + 2;
            const qreal bw = std::max<qreal>(1, col - 4);
            qreal y = 120;
            for (int s = 0; s < ReflectionFigures::kSeries; ++s) {
                const qint64 n = a.counts[size_t(s)][size_t(m)];
                if (n <= 0) continue;
                // A count equal to a.scale is 96 pixels high, which leaves 24 of the 120 free
                // above it for the total. The stack grows upwards from y = 120: with a scale of
                // 40, counts of 10 and 20 add blocks of 24 and 48, y ends at 48 and the total is
                // written from 34.
                const qreal h = double(n) * 96.0 / double(a.scale);
                y -= h;
                blocks.append({QRectF(x, y, bw, h), colours[s], 2});
            }
            if (a.totals[size_t(m)] > 0)
                texts.append({QRectF(m * col, y - 14, col, 13), QString::number(a.totals[size_t(m)]), kTopGrey, 9});
            texts.append({QRectF(m * col, 124, col, 14), QString::number(a.months[size_t(m)].month()), kTopGrey, 10});
        }
        return 0;
    });
    chart->setObjectName(QStringLiteral("reflectActivityChart"));
    auto* legend = new QWidget;
    legend->setObjectName(QStringLiteral("reflectLegend"));
    auto* flow = new FlowLayout(legend, 10, 4);
    flow->setContentsMargins(0, 8, 0, 0);
    for (int s = 0; s < ReflectionFigures::kSeries; ++s) {
        auto* item = new QWidget(legend);
        auto* h = new QHBoxLayout(item);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        auto* sq = new QLabel(item);
        QPixmap px(9, 9);
        px.fill(colours[s]);
        sq->setPixmap(px);
        h->addWidget(sq);
        QLabel* l = plainTintedLabel(item, QString(), 11, kTopGrey);
        l->setWordWrap(false);
        l->setText(labels[s]);
        h->addWidget(l);
        flow->addWidget(item);
    }
    QWidget* card = _card({chart, legend}, kTopAccent, QStringLiteral("lightbulb"),
                          _t(QStringLiteral("최근 12달 활동"), QStringLiteral("Activity · last 12 months")));
    card->setProperty("card", QStringLiteral("activity"));
    return card;
}

QWidget* SpiritualReflectionScreen::_prayerCard() {
    // Read once, so that the strip, the count and the streak refer to the same day even if
    // midnight passes in between.
    const QDate today = QDate::currentDate();
    const QSet<QDate> days = _prayDays();
    const QSet<QString> marks = _data.prayDone;
    const char* kinds[] = {"obligatory", "morning", "evening"};
    const QString labels[] = {_t(QStringLiteral("필수"), QStringLiteral("Oblig.")), _t(QStringLiteral("아침"), QStringLiteral("Morning")),
                              _t(QStringLiteral("저녁"), QStringLiteral("Evening"))};
    QList<QStringList> rows;
    for (const char* kind : kinds) {
        QStringList row;
        // Runs from the oldest day to today: index 0 of a row is 34 days ago and index 34 is
        // today. Each entry is the mark that prayDone would hold for that day and kind, so drawing
        // needs only a set lookup.
        for (int i = 34; i >= 0; --i)
            row << ReflectionFigures::prayMark(today.addDays(-i), QString::fromLatin1(kind));
        rows << row;
    }
    auto* strip = new ReflectBlocks(3 * 14 + 2 * 4, [rows, marks, labels](int w, QList<ReflectBlocks::Block>& blocks,
                                                                            QList<ReflectBlocks::Text>& texts) {
        // The cells share the row beside the 58-pixel label box.
        const qreal cell = (w - 58 - 68) / 35.0;
        // Only the height is clamped. On a wide card the cells grow wider than they are high: at
        // 826 pixels they are 20 by 14.
        const qreal side = std::clamp<qreal>(cell, 6, 14);
        for (int r = 0; r < 3; ++r) {
            const qreal y = r * (side + 4);
            texts.append({QRectF(0, y - 2, 56, side + 4), labels[r], kTopGrey, 11, Qt::AlignLeft | Qt::AlignVCenter, true});
            // Below a width of 161 a cell would be narrower than one pixel, so the cells are left
            // out. The row's label is already added by then and stays.
            if (cell < 1) continue;
            for (int i = 0; i < 35; ++i) {
                const bool done = marks.contains(rows[r][i]);
                blocks.append({QRectF(58 + i * (cell + 2), y, cell, side), done ? kTopPrayer : QColor(0xE6, 0xEC, 0xEF), 3});
            }
        }
        // Three rows and the two gaps of 4 between them. At the largest side of 14 this gives 50,
        // the height passed to the constructor above.
        return int(std::ceil(3 * side + 8));
    });
    strip->setObjectName(QStringLiteral("reflectPrayerStrip"));
    const int n = ReflectionFigures::prayRecent(days, today);
    const int s = ReflectionFigures::prayStreak(days, today);
    QLabel* summary = plainTintedLabel(static_cast<QWidget*>(nullptr), QStringLiteral("reflectPrayerSummary"), 12, kTopInk);
    QFont f = summary->font();
    f.setWeight(QFont::DemiBold);
    summary->setFont(f);
    summary->setText(koreanUi() ? QStringLiteral("최근 30일 중 %1일 기도 · 연속 %2일").arg(n).arg(s)
                                : L10nService::instance().tF(QStringLiteral("{0} of the last 30 days · {1}-day streak"), {n, s}));
    summary->setContentsMargins(0, 6, 0, 0);
    QList<QWidget*> kids{strip, summary};
    // Tested on the raw marks. With none at all the strip is still drawn, all in grey, and the
    // hint below it says where prayers are entered.
    if (_data.prayDone.isEmpty())
        kids << _empty(_t(QStringLiteral("달력에서 그날 기도를 체크하면 여기에 쌓입니다"),
                          QStringLiteral("Check prayers in the calendar to see them here")));
    QWidget* card = _card(kids, kTopPrayer, QStringLiteral("spa"), _t(QStringLiteral("나의 기도 그래프"), QStringLiteral("My prayer graph")),
                          _t(QStringLiteral("달력"), QStringLiteral("Calendar")), nav.openCalendar);
    card->setProperty("card", QStringLiteral("prayer"));
    return card;
}

} // namespace zelvora
